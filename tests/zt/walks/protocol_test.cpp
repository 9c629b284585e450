// The application and generic walks with their callbacks and masks, the
// setting of traversal masks over a subgraph, finding by name, parent
// paths, printing and flattening of groups.
#include "walks.h"

#include "support/child.h"

#include <map>

using walktest::Answers;
using walktest::Lines;
using zttest::NotifyCapture;

namespace {

// r holds group a (geodes a1, a2) and geode b.
struct Scene {
    ztGroup *r, *a;
    ztGeode *a1, *a2, *b;
    // Finds a node by the name its callbacks log and its answers are stored under, so a key must
    // match the name given to the node.
    std::map<std::string, ztNode *> nodes;

    // The order of the nb_addChild() calls is the order of the walks: a before b, and a1 before
    // a2. The expected visit lists below depend on it.
    Scene()
    {
        r = new ztGroup;
        a = new ztGroup;
        r->nb_setName("r");
        a->nb_setName("a");
        a1 = walktest::boxGeode(ztVec3(0, 0, 0), ztVec3(1, 1, 1), "a1");
        a2 = walktest::boxGeode(ztVec3(2, 0, 0), ztVec3(3, 1, 1), "a2");
        b = walktest::boxGeode(ztVec3(4, 0, 0), ztVec3(5, 1, 1), "b");
        a->nb_addChild(a1);
        a->nb_addChild(a2);
        r->nb_addChild(a);
        r->nb_addChild(b);
        nodes = {{"r", r}, {"a", a}, {"a1", a1}, {"a2", a2}, {"b", b}};
    }

    // Puts back the APP callbacks, the APP masks and the prepared answers, and empties the log.
    // Masks of other walks are left as they are. As the callbacks change, a test of the
    // application walk must clean the graph again before walking.
    void reset()
    {
        for (auto &[name, node] : nodes) {
            node->nb_setTravFuncs(ZTTRAV_APP, NULL, NULL);
            node->nb_setTravMask(ZTTRAV_APP, 0xffffffffu, ZTTRAV_SET_SELF, ZTBITOP_SET);
            walktest::setAnswers(name, Answers{});
        }
        walktest::visits.clear();
    }
};

// The traverser's node functions take one argument, the logging callbacks two; these wrappers let
// the generic walk use the same log and the same prepared answers.
int genericPre(ztTraverser *trav) { return walktest::logPre(trav, NULL); }
int genericPost(ztTraverser *trav) { return walktest::logPost(trav, NULL); }

} // namespace

TEST(AppWalk, CallbacksAndMasks)
{
    walktest::configure();
    Scene s;
    // Installs both logging callbacks on the named nodes. Nodes not named stay silent, so a2
    // appears in no list of this test although the walk may pass it.
    auto log = [&](std::initializer_list<const char *> names) {
        for (const char *n : names)
            s.nodes[n]->nb_setTravFuncs(ZTTRAV_APP, walktest::logPre, walktest::logPost);
    };
    // In each row the setup runs on a reset scene, travMask is the traverser's APP mask, and
    // answer is what app() must return for the root. The answers set are a pair, the pre
    // callback's first and the post callback's second.
    const struct Case {
        const char *name;
        std::function<void()> setup;
        unsigned int travMask;
        int answer;
        Lines visits;
    } cases[] = {
        {"no callbacks: nothing below needs the walk", [] {}, ~0u, 0, {}},
        {"pre and post in order",
         [&] { log({"r", "a", "a1", "b"}); }, ~0u, 0,
         {"r pre", "a pre", "a1 pre", "a1 post", "a post", "b pre", "b post", "r post"}},
        {"pre skip: no children, no post; siblings go on",
         [&] {
             // The skip costs a its post as well as its child a1, but is not handed on to r, which
             // goes on with b.
             log({"r", "a", "a1", "b"});
             walktest::setAnswers("a", {ZTTRAV_SKIP, 0});
         },
         ~0u, 0, {"r pre", "a pre", "b pre", "b post", "r post"}},
        {"child stop: the posts above still run",
         [&] {
             // The stop takes away a1's own post and the sibling b, yet the posts of a and r run
             // on the way up, and the 2 reaches the caller.
             log({"r", "a", "a1", "b"});
             walktest::setAnswers("a1", {ZTTRAV_STOP, 0});
         },
         ~0u, 2, {"r pre", "a pre", "a1 pre", "a post", "r post"}},
        {"a post of 1 lets the siblings go on",
         [&] {
             // The loop over a's children ends with 2, but a's post then answers 1, which r takes
             // as leave to go on with b, so the walk answers 0.
             log({"r", "a", "a1", "b"});
             walktest::setAnswers("a1", {ZTTRAV_STOP, 0});
             walktest::setAnswers("a", {0, ZTTRAV_SKIP});
         },
         ~0u, 0, {"r pre", "a pre", "a1 pre", "a post", "b pre", "b post", "r post"}},
        {"any nonzero child answer ends the loop and is answered",
         [&] {
             // The 3 shows that values other than the named answers travel up unchanged. Neither a
             // nor r has a post here that could replace it.
             log({"a1", "b"});
             walktest::setAnswers("a1", {3, 0});
         },
         ~0u, 3, {"a1 pre"}},
        {"a post's own answer replaces the children's",
         [&] {
             log({"r", "b"});
             walktest::setAnswers("r", {0, 5});
         },
         ~0u, 5, {"r pre", "b pre", "b post", "r post"}},
        {"APP masks apart: the subtree is not visited",
         [&] {
             log({"r", "a", "a1", "b"});
             // Mask 2 shares no bit with the traverser's 1, so a is passed over together with a1,
             // though a1's own mask has all bits set.
             s.a->nb_setTravMask(ZTTRAV_APP, 2, ZTTRAV_SET_SELF, ZTBITOP_SET);
         },
         1, 0, {"r pre", "b pre", "b post", "r post"}},
    };
    for (const Case &c : cases) {
        s.reset();
        c.setup();
        // Has to follow the setup: the walk leaves out branches in which nothing needs it, and
        // cleaning brings that knowledge up to date with the callbacks just set or removed.
        s.r->nb_clean(ztNode::CACHES_DIRTY, NULL);
        ztTraverser trav;
        trav.travMask[ZTTRAV_APP] = c.travMask;
        trav.zt_setCountStats(ZTTRAV_COUNT_CALLBACKS);
        EXPECT_EQ(s.r->app(&trav), c.answer) << c.name;
        EXPECT_EQ(walktest::visits, c.visits) << c.name;
    }
    // The callback counter counts the callbacks present at each visit.
    s.reset();
    log({"a", "b"});
    s.r->nb_clean(ztNode::CACHES_DIRTY, NULL);
    // A new traverser, so the counter does not carry on from the walks above.
    ztTraverser trav;
    trav.zt_setCountStats(ZTTRAV_COUNT_CALLBACKS);
    s.r->app(&trav);
    // Two nodes with a pre and a post each make 4.
    EXPECT_EQ(trav.callbackCount, 4);
}

TEST(GenericWalk, PreAndPostFunctions)
{
    walktest::configure();
    Scene s;
    // The functions belong to the traverser, so every node is visited, a2 included, without any
    // callback of its own. Unlike in the application walk, a nonzero answer from below drops the
    // posts above it: when a's post gives 4, b is not visited, r's post does not run and the
    // caller gets 4.
    const struct Case {
        const char *name;
        std::map<std::string, Answers> answers;
        int answer;
        Lines visits;
    } cases[] = {
        {"every node, pre before and post after its children",
         {},
         0,
         {"r pre", "a pre", "a1 pre", "a1 post", "a2 pre", "a2 post", "a post", "b pre",
          "b post", "r post"}},
        {"pre skip", {{"a", {ZTTRAV_SKIP, 0}}}, 0, {"r pre", "a pre", "b pre", "b post", "r post"}},
        {"pre stop ends the walk at once",
         {{"a1", {ZTTRAV_STOP, 0}}},
         2,
         {"r pre", "a pre", "a1 pre"}},
        {"a post of 1 reads as 0",
         {{"a1", {0, ZTTRAV_SKIP}}},
         0,
         {"r pre", "a pre", "a1 pre", "a1 post", "a2 pre", "a2 post", "a post", "b pre",
          "b post", "r post"}},
        {"a child's answer skips its parent's post",
         {{"a", {0, 4}}},
         4,
         {"r pre", "a pre", "a1 pre", "a1 post", "a2 pre", "a2 post", "a post"}},
    };
    for (const Case &c : cases) {
        // Clears the answers of the row before; those of this row must be set after it.
        s.reset();
        for (const auto &[name, a] : c.answers)
            walktest::setAnswers(name, a);
        ztTraverser trav;
        trav.preNodeFunc = genericPre;
        trav.postNodeFunc = genericPost;
        EXPECT_EQ(s.r->nb_traverse(&trav), c.answer) << c.name;
        EXPECT_EQ(walktest::visits, c.visits) << c.name;
    }
}

TEST(TravMasks, DescendFromChildrenAndCache)
{
    walktest::configure();
    Scene s;
    // With both flags the mask reaches all five nodes and also the geometry sets inside the
    // geodes, as the check on a1's set shows.
    s.r->nb_setTravMask(ZTTRAV_ISECT, 0x5, ZTTRAV_SET_SELF | ZTTRAV_SET_DESCEND, ZTBITOP_SET);
    for (auto &[name, node] : s.nodes)
        EXPECT_EQ(node->nb_getTravMask(ZTTRAV_ISECT), 0x5u) << name;
    EXPECT_EQ(s.a1->nb_getGSet(0)->getIsectMask(), 0x5u);

    // The bits 0x3 and 0x6 overlap in one place, so each way of combining gives its own result: OR
    // 0x7, AND 0x2, and SET the last child's 0x6.
    s.a1->nb_setTravMask(ZTTRAV_CULL, 0x3, ZTTRAV_SET_SELF, ZTBITOP_SET);
    s.a2->nb_setTravMask(ZTTRAV_CULL, 0x6, ZTTRAV_SET_SELF, ZTBITOP_SET);
    const struct {
        int op;
        unsigned int expect;
    } combine[] = {{ZTBITOP_OR, 0x7}, {ZTBITOP_AND, 0x2}, {ZTBITOP_SET, 0x6}};
    for (const auto &c : combine) {
        // The mask argument is 0 and takes no part, or AND would give 0. Without the descend flag
        // the children keep 0x3 and 0x6, so each round combines the same two values.
        s.a->nb_setTravMask(ZTTRAV_CULL, 0, ZTTRAV_SET_SELF | ZTTRAV_SET_FROM_CHILDREN, c.op);
        EXPECT_EQ(s.a->nb_getTravMask(ZTTRAV_CULL), c.expect) << c.op;
    }
    ztGroup *empty = new ztGroup;
    empty->nb_setTravMask(ZTTRAV_CULL, 0x9, ZTTRAV_SET_SELF, ZTBITOP_SET);
    // With no children to combine, the group keeps the mask it had instead of falling to 0.
    empty->nb_setTravMask(ZTTRAV_CULL, 0, ZTTRAV_SET_SELF | ZTTRAV_SET_FROM_CHILDREN, ZTBITOP_SET);
    EXPECT_EQ(empty->nb_getTravMask(ZTTRAV_CULL), 0x9u);

    // The cache flag belongs to the ISECT masks: elsewhere it is dropped.
    NotifyCapture cap(ZT_NFY_WARN);
    s.r->nb_setTravMask(ZTTRAV_CULL, 0x1, ZTTRAV_SET_SELF | ZTTRAV_IS_CACHE, ZTBITOP_SET);
    EXPECT_EQ(cap.lines(), Lines{"2/1 ztGroup::setTravMask() ZTTRAV_IS_CACHE only valid when "
                                 "setting ZTTRAV_ISECT"});
    // Dropping the flag does not drop the call: the mask itself is still set on r. Group a keeps
    // the 0x6 left by the last round above.
    EXPECT_EQ(s.r->nb_getTravMask(ZTTRAV_CULL), 0x1u);
    EXPECT_EQ(s.a->nb_getTravMask(ZTTRAV_CULL), 0x6u);
    // The cache flag alone reaches the sets' caches, no mask; passed on as
    // it is, with ZTTRAV_SET_SELF every node and set below takes the mask.
    s.r->nb_setTravMask(ZTTRAV_ISECT, 0x30, ZTTRAV_IS_CACHE, ZTBITOP_OR);
    // Were the mask changed by the cache flag, this would read 0x5 | 0x30 = 0x35, the value the
    // next call does produce.
    EXPECT_EQ(s.b->nb_getGSet(0)->getIsectMask(), 0x5u);
    EXPECT_EQ(s.r->nb_getTravMask(ZTTRAV_ISECT), 0x5u);
    s.r->nb_setTravMask(ZTTRAV_ISECT, 0x30, ZTTRAV_IS_CACHE | ZTTRAV_SET_SELF, ZTBITOP_OR);
    EXPECT_EQ(s.b->nb_getGSet(0)->getIsectMask(), 0x35u);
    EXPECT_EQ(s.a1->nb_getTravMask(ZTTRAV_ISECT), 0x35u);
    EXPECT_EQ(s.r->nb_getTravMask(ZTTRAV_ISECT), 0x35u);
    // A geode's ISECT mask from its sets'.
    s.b->nb_setTravMask(ZTTRAV_ISECT, 0, ZTTRAV_SET_SELF, ZTBITOP_SET);
    // The geode's own mask was set to 0 just before, so the 0x35 found can have come from its set
    // alone.
    s.b->nb_setTravMask(ZTTRAV_ISECT, 0, ZTTRAV_SET_SELF | ZTTRAV_SET_FROM_CHILDREN, ZTBITOP_SET);
    EXPECT_EQ(s.b->nb_getTravMask(ZTTRAV_ISECT), 0x35u);
}

TEST(FindAndPaths, NamesAndParentPaths)
{
    walktest::configure();
    Scene s;
    ztType *geode = ztGeode::getClassType();
    // A path with a leading slash starts with the name of the root itself; the paths without one
    // below match farther down in the graph.
    EXPECT_EQ(s.r->nb_find("/r/a/a1", geode), s.a1);
    EXPECT_EQ(s.r->nb_find("a/a2", geode), s.a2);
    EXPECT_EQ(s.r->nb_find("b", ztNode::getClassType()), s.b);
    // The names match, but a is a group and a geode was asked for. The type decides along with the
    // path.
    EXPECT_EQ(s.r->nb_find("r/a", geode), nullptr);
    EXPECT_EQ(s.r->nb_find("a", ztGroup::getClassType()), s.a);
    EXPECT_EQ(ztNode::nb_lookup("a/a1", geode), s.a1);
    EXPECT_EQ(s.r->nb_find(NULL, geode), nullptr);

    // x below two groups of one root, and a second root above one of them.
    ztGroup *g1 = new ztGroup, *g2 = new ztGroup, *other = new ztGroup;
    ztGeode *x = walktest::boxGeode(ztVec3(0, 0, 0), ztVec3(1, 1, 1));
    s.r->nb_addChild(g1);
    s.r->nb_addChild(g2);
    g1->nb_addChild(x);
    g2->nb_addChild(x);
    other->nb_addChild(g2);
    ztList *paths = new ztList(ZTLIST_ELT_SIZE, 1);
    // Copies path i into a vector, so that it can be compared as a whole, topmost node first.
    auto pathOf = [&](int i) {
        std::vector<void *> p;
        ztList *path = static_cast<ztList *>(paths->get(i));
        for (int k = 0; k < path->getNum(); k++)
            p.push_back((*path)[k]);
        return p;
    };
    // Parents are followed in the order they were added: x was put below g1 before g2, and g2
    // below r before other. As g2 has two parents, it accounts for two of the three paths.
    ASSERT_EQ(x->zt_findParentPaths(NULL, paths), 3);
    EXPECT_EQ(paths->getNum(), 3);
    EXPECT_EQ(pathOf(0), (std::vector<void *>{s.r, g1, x}));
    EXPECT_EQ(pathOf(1), (std::vector<void *>{s.r, g2, x}));
    EXPECT_EQ(pathOf(2), (std::vector<void *>{other, g2, x}));
    void *reused = paths->get(0);
    // Setting the count to 0 keeps the path objects in the array, and the next search fills them
    // again instead of making new ones, as the unchanged pointer shows.
    paths->setNum(0);
    ASSERT_EQ(x->zt_findParentPaths(s.r, paths), 2);
    EXPECT_EQ(paths->get(0), reused);
    EXPECT_EQ(pathOf(1), (std::vector<void *>{s.r, g2, x}));
    paths->setNum(0);
    // The search ends at the given node, which becomes the first entry, so r does not appear in
    // the path.
    EXPECT_EQ(x->zt_findParentPaths(g1, paths), 1);
    EXPECT_EQ(pathOf(0), (std::vector<void *>{g1, x}));
    // A node without parents yields no path at all, not one holding just itself.
    EXPECT_EQ(s.r->zt_findParentPaths(NULL, paths), 0);
    EXPECT_EQ(x->zt_findParentPaths(g1, NULL), 0);
    // Runs over the array's length, not its count: the last search that found a path left a count
    // of 1, while the array still holds the three paths made by the first. They have to be
    // destroyed before the list that leads to them.
    for (int i = 0; i < paths->getArrayLen(); i++)
        if (paths->get(i))
            static_cast<ztPath *>(paths->get(i))->destroy();
    paths->destroy();
}

namespace {

// The printout with each address and id replaced by "<p>" and "<id>".
std::string printedGraph(ztNode *root, const char *prefix, std::vector<ztNode *> nodes)
{
    std::string text =
        zttest::printed([&](FILE *f) { root->print(32, 0, prefix, f); });
    for (ztNode *n : nodes) {
        // Within a node the address goes first, as the closing pattern looks for the "<p>" it
        // leaves behind. For id 12, "ztId=12 " becomes "ztId=<id> " and " 12 <p>" becomes " <id>
        // <p>". The characters around the id keep 12 from matching inside 123. Each loop ends
        // because its replacement does not contain the pattern searched for.
        char p[32];
        snprintf(p, sizeof p, "%p", (void *)n);
        for (size_t at; (at = text.find(p)) != std::string::npos;)
            text.replace(at, strlen(p), "<p>");
        const std::string id = "=" + std::to_string(n->zt_getztId()) + " ";
        for (size_t at; (at = text.find(id)) != std::string::npos;)
            text.replace(at, id.size(), "=<id> ");
        const std::string closing = " " + std::to_string(n->zt_getztId()) + " <p>";
        for (size_t at; (at = text.find(closing)) != std::string::npos;)
            text.replace(at, closing.size(), " <id> <p>");
    }
    return text;
}

} // namespace

TEST(Printing, SubgraphWithPrefixAndNamePath)
{
    walktest::configure();
    ztGroup *r = new ztGroup;
    r->nb_setName("r");
    ztGeode *leaf = walktest::boxGeode(ztVec3(0, 0, 0), ztVec3(2, 2, 2), "leaf");
    r->nb_addChild(leaf);
    const std::string text = printedGraph(r, "abc", {r, leaf});
    // The prefix counts by its length, not its letters: three characters give level 3 and six
    // spaces, and each level below adds two more. The box from 0 to 2 has its centre at 1 and a
    // bounding radius of the square root of 3, printed as 1.732051.
    const std::string opening =
        "      [3:0]ztGroup ztId=<id> <p> {\n"
        "          path: /r\n"
        "          trav masks: cull=0xffffffff draw=0xffffffff isect=0xffffffff\n"
        "          bsphere: ctr(1.000000, 1.000000, 1.000000) rad=1.732051\n"
        "          Num Parents : 0\n"
        "          Num Children: 1\n"
        "        [4:0]ztGeode ztId=<id> <p> {\n"
        "            path: /r/leaf\n"
        "            trav masks: cull=0xffffffff draw=0xffffffff isect=0xffffffff\n"
        "            bsphere: ctr(1.000000, 1.000000, 1.000000) rad=1.732051\n"
        "            Num Parents : 1\n"
        "              \"r\"=<p>\n"
        "            Num ztGeoSets: 1\n"
        "          [5:0]\n";
    const std::string closing = "          [5:0]\n"
                                "        [4:0]} ztGeode <id> <p>\n"
                                "      [3:0]} ztGroup <id> <p>\n";
    // Guards the subtraction below, which is unsigned and would wrap around if the text were
    // shorter than the closing part.
    ASSERT_GT(text.size(), opening.size() + closing.size());
    EXPECT_EQ(text.substr(0, opening.size()), opening);
    EXPECT_EQ(text.substr(text.size() - closing.size()), closing);
    // Between them, the set's own printout indented below the geode.
    EXPECT_NE(text.find("\n              GeoSet: "), std::string::npos);
}

// A scene prints its geometry state before its children, and the state
// itself, indented below the scene, when verbose.
TEST(Printing, SceneWithItsGeometryState)
{
    walktest::configure();
    ztScene *scene = new ztScene;
    ztGeode *leaf = walktest::boxGeode(ztVec3(0, 0, 0), ztVec3(2, 2, 2));
    scene->nb_addChild(leaf);
    std::string text = printedGraph(scene, "", {scene, leaf});
    EXPECT_NE(text.find("    Num Parents : 0\n    ztGeoState: (nil)\n    Num Children: 1\n"),
              std::string::npos)
        << text;

    ztGeoState *gs = walktest::kept(new ztGeoState);
    // The same scene is printed again below, now with a state whose address takes the place of
    // "(nil)".
    scene->nb_setGState(gs);
    char p[32];
    snprintf(p, sizeof p, "%p", (void *)gs);
    for (unsigned int verbose : {0u, 1u}) {
        text = zttest::printed([&](FILE *f) { scene->print(32, verbose, "", f); });
        const std::string line = "    ztGeoState: " + std::string(p) + "\n";
        // The state's own printout, indented two spaces deeper, contains this line as well; find()
        // answers the first one, which is the scene's.
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << text;
        const std::string own = "      ztGeoState: " + std::string(p) + "\n          Modified mask: ";
        const size_t children = text.find("    Num Children: 1\n");
        ASSERT_NE(children, std::string::npos);
        // Verbose, the state's printout starts right after the scene's line and the children
        // follow it. Otherwise the children's line comes next with nothing in between.
        if (verbose) {
            EXPECT_EQ(text.find(own), at + line.size()) << text;
            EXPECT_GT(children, at + line.size() + own.size());
        } else {
            EXPECT_EQ(text.find(own), std::string::npos);
            EXPECT_EQ(children, at + line.size());
        }
    }
}

// A path of names longer than the traverser holds is cut with a marker,
// and the levels after it print their own paths again.
TEST(Printing, LongNamePathIsCut)
{
    walktest::configure();
    ztGroup *r = new ztGroup;
    r->nb_setName("r");
    ztGroup *at = r;
    // Names of 13 or 14 characters plus a slash add up over the 40 levels: the deepest path would
    // be 2 + 10 * 14 + 30 * 15 = 592 characters long.
    for (int i = 0; i < 40; i++) {
        ztGroup *g = new ztGroup;
        g->nb_setName(("level" + std::to_string(i) + "-abcdef").c_str());
        at->nb_addChild(g);
        at = g;
    }
    ztGeode *b = walktest::boxGeode(ztVec3(0, 0, 0), ztVec3(1, 1, 1), "b");
    // Added after the chain, so it is printed once the long path has been cut. Its short path
    // shows that the cut does not stay behind in the traverser.
    r->nb_addChild(b);
    const std::string text = zttest::printed([&](FILE *f) { r->print(32, 0, "", f); });
    size_t longest = 0;
    // Takes the length from after "path: ", six characters, to the end of the line, for each path
    // in the text.
    for (size_t pos = 0; (pos = text.find("path: ", pos)) != std::string::npos; pos++)
        longest = std::max(longest, text.find('\n', pos) - pos - 6);
    // Strictly less, which leaves room for the terminating zero in a buffer of that size.
    EXPECT_LT(longest, (size_t)ZTTRAV_NAME_PATH_SIZE);
    // The marker follows a complete name and a slash, so the cut falls between two names and not
    // inside one.
    EXPECT_NE(text.find("-abcdef/...\n"), std::string::npos);
    EXPECT_NE(text.find("path: /r/b\n"), std::string::npos);
}

// Flattening without a transform changes no geometry; a group shared with
// another parent is replaced by a copy under the flattened parent only.
TEST(Flatten, SharedGroupIsCopied)
{
    walktest::configure();
    ztGroup *r = new ztGroup, *other = new ztGroup, *shared = new ztGroup;
    ztGeode *g = walktest::boxGeode(ztVec3(0, 0, 0), ztVec3(1, 1, 1));
    shared->nb_addChild(g);
    r->nb_addChild(shared);
    other->nb_addChild(shared);
    EXPECT_EQ(ztFlatten(r, 0), 0);
    ASSERT_EQ(r->nb_getNumChildren(), 1);
    EXPECT_NE(r->nb_getChild(0), shared);
    EXPECT_EQ(other->nb_getChild(0), shared);
    // The shared group had two parents; flattening r takes it out from under r, and other remains.
    EXPECT_EQ(shared->nb_getNumParents(), 1);
    ztGroup *copy = static_cast<ztGroup *>(r->nb_getChild(0));
    // The copy stops at the group: it holds the very same geode, as there is no transform to apply
    // to its geometry.
    EXPECT_EQ(copy->nb_getChild(0), g);
}
