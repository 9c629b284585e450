// Hostile graphs: a chain of 10^5 groups, two groups holding each other and
// a group of 10^6 geodes go through every walk (application, generic,
// masks, cull, intersection, find, parent paths, write, clone, flatten)
// with warnings only, one per walk at most.
#include "walks.h"

#include <map>

using walktest::Lines;
using zttest::NotifyCapture;

namespace {

int appVisits = 0;
int countVisit(ztTraverser *, void *) { return appVisits++, ZTTRAV_NEXT; }
int countNode(ztTraverser *) { return appVisits++, ZTTRAV_NEXT; }

// Each group: an APP callback, flagged as needing the walk (cleaning stops
// at the depth limit too), and a static bound around the origin.
ztGroup *hostileGroup()
{
    ztGroup *g = new ztGroup;
    g->nb_setTravFuncs(ZTTRAV_APP, countVisit, NULL);
    g->flags |= ztNode::NEEDS_APP;
    ztSphere s;
    s.center.set(0, 10, 0);
    s.radius = 1;
    g->nb_setBound(&s, ZTNODE_BOUND_STATIC);
    return g;
}

// Every walk once over root; answers the warnings each gave, by walk.
std::map<std::string, Lines> walkAll(ztNode *root, ztNode *deepest)
{
    std::map<std::string, Lines> warned;
    auto run = [&](const char *walk, const std::function<void()> &f) {
        NotifyCapture cap(ZT_NFY_WARN);
        f();
        EXPECT_EQ(cap.count(ZT_NFY_FATAL), 0u) << walk;
        warned[walk] = cap.lines();
    };
    ztChannel *chan = walktest::newChannel(60, 60, 1, 1000, ztVec3(0, 0, 0), ztVec3(0, 0, 0));
    run("app", [&] {
        ztTraverser trav;
        appVisits = 0;
        EXPECT_EQ(root->app(&trav), ZTTRAV_NEXT);
    });
    run("traverse", [&] {
        ztTraverser trav;
        trav.preNodeFunc = countNode;
        EXPECT_EQ(root->nb_traverse(&trav), ZTTRAV_NEXT);
    });
    run("masks", [&] {
        root->nb_setTravMask(ZTTRAV_DRAW, ~0u, ZTTRAV_SET_SELF | ZTTRAV_SET_DESCEND, ZTBITOP_OR);
    });
    run("cull untested", [&] { walktest::cull(chan, root, 0); });
    run("cull", [&] { walktest::cull(chan, root, 5); });
    run("isect", [&] {
        ztSegSet set;
        memset(&set, 0, sizeof set);
        set.segMode = ZTSS_BOUND_HITS | ZTSS_PATHS;
        set.activeSegs = 1;
        set.segIsectMask = ~0u;
        set.segments[0].pos.set(0, 0, 0);
        set.segments[0].dir.set(0, 1, 0);
        set.segments[0].length = 100;
        ztHit **hits[ZT_MAX_SEGS];
        root->nb_isect(&set, hits);
    });
    run("find", [&] { EXPECT_EQ(root->nb_find("none", ztNode::getClassType()), nullptr); });
    run("paths", [&] {
        ztList *paths = new ztList(ZTLIST_ELT_SIZE, 1);
        deepest->zt_findParentPaths(NULL, paths);
        for (int i = 0; i < paths->getArrayLen(); i++)
            if (paths->get(i))
                static_cast<ztPath *>(paths->get(i))->destroy();
        paths->destroy();
    });
    run("write", [&] {
        FILE *f = fopen("/dev/null", "w");
        root->print(32, 1, "", f);
        fclose(f);
    });
    run("clone", [&] { EXPECT_NE(ztClone(root, 0), nullptr); });
    run("flatten", [&] { EXPECT_EQ(ztFlatten(root, 0), 0); });
    return warned;
}

std::string depthWarning(const char *walk, const char *done)
{
    return std::string("2/2 ") + walk + " Scene graph deeper than 256 levels: the nodes below are "
                                        "not " + done + ".";
}

// What each walk over a graph deeper than the limit reports, once.
void expectDepthWarnings(const std::map<std::string, Lines> &w)
{
    const std::string clean = depthWarning("ztGroup::nb_clean()", "cleaned");
    EXPECT_EQ(w.at("app"), Lines{depthWarning("ztGroup::app()", "visited")});
    EXPECT_EQ(w.at("traverse"), Lines{depthWarning("ztGroup::nb_traverse()", "visited")});
    EXPECT_EQ(w.at("masks"), Lines{depthWarning("ztGroup::nb_setTravMask()", "changed")});
    for (const char *cull : {"cull untested", "cull"}) {
        const Lines &got = w.at(cull);
        EXPECT_EQ(got.back(), depthWarning("ztGroup::nb_cull()", "culled")) << cull;
        EXPECT_LE(got.size(), 2u) << cull;
        if (got.size() == 2) {
            EXPECT_EQ(got.front(), clean) << cull;
        }
    }
    Lines isect = w.at("isect");
    EXPECT_EQ(isect.back(), "2/2 _ztIsector:: active stack overflow.  Hierarchy deeper than 256");
    EXPECT_LE(isect.size(), 2u);
    if (isect.size() == 2) {
        EXPECT_EQ(isect.front(), clean);
    }
    EXPECT_EQ(w.at("find"), Lines{depthWarning("ztGroup::nb_find()", "searched")});
    EXPECT_EQ(w.at("paths"), Lines{depthWarning("ztNode::zt_findParentPaths()", "searched")});
    EXPECT_EQ(w.at("write"), Lines{depthWarning("ztGroup::nb_write()", "written")});
    EXPECT_EQ(w.at("clone"), Lines{depthWarning("ztGroup::nb_clone()", "cloned")});
    EXPECT_EQ(w.at("flatten"), Lines{depthWarning("ztGroup::nb_flatten()", "flattened")});
}

} // namespace

TEST(HostileGraphs, ChainOfGroups)
{
    walktest::configure();
    ztGroup *root = hostileGroup();
    ztGroup *at = root;
    for (int i = 1; i < 100000; i++) {
        ztGroup *g = hostileGroup();
        at->nb_addChild(g);
        at = g;
    }
    ztGeode *leaf = walktest::sphereGeode(ztVec3(0, 10, 0), 1);
    at->nb_addChild(leaf);
    expectDepthWarnings(walkAll(root, leaf));
    // The application walk visited the levels the limit holds, no more.
    ztTraverser trav;
    appVisits = 0;
    root->app(&trav);
    EXPECT_EQ(appVisits, 257);
}

TEST(HostileGraphs, GroupsHoldingEachOther)
{
    walktest::configure();
    ztGroup *a = hostileGroup(), *b = hostileGroup();
    EXPECT_EQ(a->nb_addChild(b), 1);
    EXPECT_EQ(b->nb_addChild(a), 1);
    b->nb_addChild(walktest::sphereGeode(ztVec3(0, 10, 0), 1));
    expectDepthWarnings(walkAll(a, b));
}

TEST(HostileGraphs, GroupOfAMillionGeodes)
{
    walktest::configure();
    // Empty geodes with bounds in view (each is tested and written, with
    // no set of its own to print), and one holding a set.
    ztGroup *root = new ztGroup;
    const int n = 1000000;
    ztSphere s;
    s.center.set(0, 10, 0);
    s.radius = 1;
    for (int i = 0; i < n - 1; i++) {
        ztGeode *g = new ztGeode;
        g->nb_setBound(&s, ZTNODE_BOUND_STATIC);
        root->nb_addChild(g);
    }
    root->nb_addChild(walktest::boxGeode(ztVec3(-1, 9, -1), ztVec3(1, 11, 1)));
    const std::map<std::string, Lines> w = walkAll(root, root->nb_getChild(n - 1));
    for (const auto &[walk, lines] : w)
        EXPECT_EQ(lines, Lines{}) << walk;
    EXPECT_EQ(root->nb_getNumChildren(), n);
}

// A chain deeper than the limit, of groups and transforms, switches,
// levels of detail and layers, in the frame loop: its first frame prepares
// thousands of new nodes, each cleaning what lies below it, and every frame
// cleans and culls the scene. Each pass warns once, not once per node.
TEST(HostileGraphs, ChainInTheFrameLoopWarnsOncePerWalk)
{
    walktest::configure();
    ztScene *scene = ztNewScene();
    ztGroup *at = (ztGroup *)scene;
    for (int i = 0; i < 5000; i++) {
        ztGroup *g = NULL;
        switch (i % 6) {
        case 0:
            g = new ztGroup;
            break;
        case 1: {
            ztDCS *d = new ztDCS;
            d->nb_setTrans(0, 0.0001f, 0);
            g = d;
            break;
        }
        case 2: {
            ztMatrix m;
            m.makeTrans(0, 0.0001f, 0);
            g = new ztSCS(&m);
            break;
        }
        case 3: {
            ztSwitch *s = new ztSwitch;
            s->nb_setVal(ZTSW_ALL);
            g = s;
            break;
        }
        case 4: {
            ztLOD *l = new ztLOD;
            l->nb_setRange(0, 0);
            l->nb_setRange(1, 1e6f);
            g = l;
            break;
        }
        default:
            g = new ztLayer;
        }
        at->nb_addChild(g);
        at = g;
    }
    at->nb_addChild(walktest::sphereGeode(ztVec3(0, 10, 0), 1));
    ztChannel *chan = walktest::newChannel(60, 60, 1, 1000, ztVec3(0, 0, 0), ztVec3(0, 0, 0));
    ztChanScene(chan, scene);
    NotifyCapture cap(ZT_NFY_WARN);
    const int kFrames = 3;
    for (int f = 0; f < kFrames; f++)
        ztFrame();
    const Lines got = cap.lines();
    EXPECT_FALSE(got.empty());
    EXPECT_LE(got.size(), (size_t)2 * kFrames) << got.front();
    for (const std::string &l : got)
        EXPECT_NE(l.find("Scene graph deeper than 256 levels"), std::string::npos) << l;
}
