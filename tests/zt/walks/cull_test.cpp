// The cull walk over groups and geodes: a grid of boxes culled for a table
// of views against the oracle's spheres and boxes (the geometry-set box
// test off, then on), the tests a wholly inside group saves, and the
// masks and callbacks of the visit in one table.
#include "walks.h"

#include <ztCuller.h>

#include "cull/hooks.h"

#include <map>
#include <random>
#include <sstream>

using walktest::Lines;

namespace {

// Culls small scenes and checks which geometry sets were drawn. The grid builder feeds two tests:
// one sends the frustum and the boxes as text to an oracle and compares the drawn sets with its
// verdicts, the other reads the culler's own counters to see which nodes were tested. The last
// test keeps one five-node graph and runs it through a table of masks and callbacks, comparing the
// answer, the drawn geodes and the visit log. The statistics hook and the visit log are shared
// state, so a test has to clear what it uses.
struct Grid {
    ztGroup *root;
    std::vector<ztGeode *> geodes;
    std::vector<ztVec3> lo, hi;
};

// rows x cols boxes of random sizes on the plane z = 0, one group per row.
Grid makeGrid(int rows, int cols)
{
    std::mt19937 rng(49);
    std::uniform_real_distribution<float> size(0.2f, 3.0f), jitter(-1.0f, 1.0f);
    Grid g;
    g.root = new ztGroup;
    for (int r = 0; r < rows; r++) {
        ztGroup *row = new ztGroup;
        g.root->nb_addChild(row);
        for (int c = 0; c < cols; c++) {
            const ztVec3 centre(c * 4.0f + jitter(rng), r * 4.0f + jitter(rng), jitter(rng));
            const ztVec3 h(size(rng), size(rng), size(rng));
            ztGeode *geode = walktest::boxGeode(centre - h, centre + h);
            row->nb_addChild(geode);
            // The three vectors grow together: the box at row r and column c is entry r * cols + c
            // in each, and GridAgainstTheFrustum relies on that match.
            g.geodes.push_back(geode);
            g.lo.push_back(centre - h);
            g.hi.push_back(centre + h);
        }
    }
    return g;
}

std::string frustumLine(ztChannel *chan)
{
    ztVec3 c[8];
    chan->nb_getNear(c[0], c[1], c[2], c[3]);
    chan->nb_getFar(c[4], c[5], c[6], c[7]);
    std::ostringstream out;
    // Nine significant digits are enough for a float to come back unchanged from its decimal text,
    // so the oracle can work on the same values as the culler.
    out.precision(9);
    out << "F";
    for (const ztVec3 &v : c)
        out << ' ' << v[0] << ' ' << v[1] << ' ' << v[2];
    return out.str();
}

struct View {
    const char *name;
    float fovH, fovV, nearD, farD;
    ztVec3 xyz, hpr;
};

// The last view stands where the first one does with the heading turned by 180 degrees, and the
// test finds it by its name to expect an empty result.
const View views[] = {
    {"along the rows", 60, 40, 1, 500, ztVec3(60, -30, 5), ztVec3(0, 0, 0)},
    {"down from above", 50, 50, 1, 500, ztVec3(80, 60, 120), ztVec3(0, -90, 0)},
    {"narrow", 8, 6, 1, 500, ztVec3(-20, -20, 3), ztVec3(-45, 0, 0)},
    {"near and far cut", 90, 60, 30, 60, ztVec3(100, -10, 0), ztVec3(20, 5, 0)},
    {"oblique and rolled", 70, 45, 2, 150, ztVec3(0, 0, 30), ztVec3(-60, -25, 30)},
    {"looking away", 60, 40, 1, 500, ztVec3(60, -30, 5), ztVec3(180, 0, 0)},
};

unsigned int countingStats(ztChannel *) { return ZTTRAV_COUNT_NODE_STATS | ZTTRAV_COUNT_CALLBACKS; }

} // namespace

TEST(CullWalk, GridAgainstTheFrustum)
{
    walktest::configure();
    Grid grid = makeGrid(40, 60);
    const size_t n = grid.geodes.size();
    for (const View &v : views) {
        ztChannel *chan = walktest::newChannel(v.fovH, v.fovV, v.nearD, v.farD, v.xyz, v.hpr);
        Lines input{frustumLine(chan)};
        for (size_t i = 0; i < n; i++) {
            std::ostringstream line;
            line.precision(9);
            line << "B " << grid.lo[i][0] << ' ' << grid.lo[i][1] << ' ' << grid.lo[i][2] << ' '
                 << grid.hi[i][0] << ' ' << grid.hi[i][1] << ' ' << grid.hi[i][2];
            input.push_back(line.str());
        }
        const Lines expect = walktest::oracle("cull", input);
        // Stops here on a short answer, because the loop below reads expect[i] for every geode.
        ASSERT_EQ(expect.size(), n) << v.name << " (python3-numpy: scripts/setup.sh)";
        for (int mode : {1, 5}) {
            int result = -1;
            const std::set<const void *> drawn = walktest::cull(chan, grid.root, mode, &result);
            EXPECT_EQ(result, ZTTRAV_NEXT) << v.name;
            int meets = 0, outside = 0, recorded = 0;
            for (size_t i = 0; i < n; i++) {
                std::istringstream e(expect[i]);
                int sphereMeets, sphereOut, boxMeets, boxOut;
                float cx, cy, cz, r;
                e >> sphereMeets >> sphereOut >> boxMeets >> boxOut >> cx >> cy >> cz >> r;
                const ztSphere &b = grid.geodes[i]->bound;
                // The spheres must agree first; otherwise a different draw decision could come
                // from a different bound instead of from the cull.
                ASSERT_NEAR(b.center[0], cx, 1e-4) << v.name << " geode " << i;
                ASSERT_NEAR(b.center[1], cy, 1e-4) << v.name << " geode " << i;
                ASSERT_NEAR(b.center[2], cz, 1e-4) << v.name << " geode " << i;
                ASSERT_NEAR(b.radius, r, 1e-4) << v.name << " geode " << i;
                const bool got = drawn.count(grid.geodes[i]->nb_getGSet(0)) != 0;
                // The two verdicts are not opposites. A box for which neither holds may be drawn
                // or not, which leaves room for a test that keeps something near the frustum's
                // edge. A box whose sphere meets the view while the box itself is outside must be
                // drawn in mode 1 and must be absent in mode 5.
                const bool mustDraw = mode == 1 ? sphereMeets : boxMeets;
                const bool mustNot = mode == 1 ? sphereOut : sphereOut || boxOut;
                if (mustDraw) {
                    EXPECT_TRUE(got) << v.name << " mode " << mode << " geode " << i;
                }
                if (mustNot) {
                    EXPECT_FALSE(got) << v.name << " mode " << mode << " geode " << i;
                }
                meets += mustDraw;
                outside += mustNot;
                recorded += got;
            }
            if (std::string(v.name) == "looking away") {
                EXPECT_EQ(recorded, 0);
            } else {
                // Both kinds have to occur in numbers, or a cull that draws everything or nothing
                // could pass this view.
                EXPECT_GT(meets, 20) << v.name;
                EXPECT_GT(outside, 20) << v.name;
            }
        }
    }
}

// A group wholly inside the view tests no child; one partly inside tests
// its children, and a child outside is not entered.
TEST(CullWalk, WhollyInsideTestsNoChild)
{
    walktest::configure();
    _ztCullHooks.statsMode = countingStats;
    Grid grid = makeGrid(4, 5);
    // From y = -200 the half width of a 60 degree view is about 200 * tan(30) = 115, far more than
    // the grid's extent of roughly 16 by 12, so the root's sphere lies wholly inside.
    ztChannel *chan =
        walktest::newChannel(60, 60, 1, 1000, ztVec3(8, -200, 6), ztVec3(0, 0, 0));
    _ztCuller *culler = chan->zt_getCuller();
    EXPECT_EQ(walktest::cull(chan, grid.root, 1).size() >= grid.geodes.size(), true);
    // The root is the one node tested. The 25 below is the whole graph: 1 root, 4 rows and 20
    // geodes.
    EXPECT_EQ(culler->nodeIsectCounts[1], 1.0f);
    // Below it every node is taken as wholly inside, untested.
    EXPECT_EQ(culler->nodeIsectCounts[4], 25.0f);
    EXPECT_EQ(culler->nodesTraversed[ZTSTATS_NODE_GEODE], 20.0f);
    EXPECT_EQ(culler->nodesVisible[ZTSTATS_NODE_GEODE], 20.0f);
    for (ztGeode *g : grid.geodes)
        EXPECT_EQ(walktest::cull(chan, grid.root, 1).count(g->nb_getGSet(0)), 1u);

    // Looking at the first row's first box only: the root and the rows are
    // partly in or out, and only the rows that meet the view are entered.
    ztChannel *close = walktest::newChannel(10, 10, 1, 1000, ztVec3(0, -100, 0), ztVec3(0, 0, 0));
    culler = close->zt_getCuller();
    culler->zt_resetStatsCounts();
    for (float &c : culler->nodeIsectCounts)
        c = 0;
    const std::set<const void *> drawn = walktest::cull(close, grid.root, 5);
    // At a distance of 100 a 10 degree view reaches about 8.7 to either side. Geode 0 stands near
    // x = 0, while geode 4 is centred near 16 and reaches down to about 12 at the least, so it
    // must be left out.
    EXPECT_TRUE(drawn.count(grid.geodes[0]->nb_getGSet(0)));
    EXPECT_FALSE(drawn.count(grid.geodes[4]->nb_getGSet(0)));
    EXPECT_GT(culler->nodeIsectCounts[1], 1.0f);
    EXPECT_GT(culler->nodeIsectCounts[5], 0.0f);
    _ztCullHooks.statsMode = NULL;
}

namespace {

// What a pre-callback does through ztCullResult: sets the node's result.
template <int Result> int giveResult(ztTraverser *trav, void *)
{
    _ztCuller *culler = static_cast<_ztCuller *>(trav);
    walktest::visits.push_back(std::string(trav->node->nb_getName()) + " result");
    culler->cullResult = Result;
    // Goes with the result: the table expects a given 7 to draw a2 although it lies outside, and a
    // given 0 to drop the whole of a while its post-callback still runs.
    culler->callbackPhase = 1;
    return ZTTRAV_NEXT;
}

// A post-callback logging the result it is given.
int logResult(ztTraverser *trav, void *)
{
    const _ztCuller *culler = static_cast<_ztCuller *>(trav);
    walktest::visits.push_back(std::string(trav->node->nb_getName()) + " post " +
                               std::to_string(culler->cullResult & 0xff));
    return ZTTRAV_NEXT;
}

} // namespace

// r holds group a (geodes a1, a2) and geode b; a2 lies outside the view.
TEST(CullWalk, MasksAndCallbacks)
{
    walktest::configure();
    std::map<std::string, ztNode *> nodes;
    ztGroup *r = new ztGroup, *a = new ztGroup;
    r->nb_setName("r");
    a->nb_setName("a");
    ztGeode *a1 = walktest::boxGeode(ztVec3(-1, 9, -1), ztVec3(1, 11, 1), "a1");
    // About 20 from the eye the view reaches some 11.5 to either side, so x = 500 is far out while
    // a1 and b are within.
    ztGeode *a2 = walktest::boxGeode(ztVec3(499, 9, -1), ztVec3(501, 11, 1), "a2");
    ztGeode *b = walktest::boxGeode(ztVec3(2, 9, -1), ztVec3(3, 11, 1), "b");
    a->nb_addChild(a1);
    a->nb_addChild(a2);
    r->nb_addChild(a);
    r->nb_addChild(b);
    nodes = {{"r", r}, {"a", a}, {"a1", a1}, {"a2", a2}, {"b", b}};
    ztChannel *chan = walktest::newChannel(60, 60, 1, 100, ztVec3(0, -10, 0), ztVec3(0, 0, 0));

    using walktest::Answers;
    auto log = [&](const char *name, int which = ZTTRAV_CULL) {
        nodes[name]->nb_setTravFuncs(which, walktest::logPre, walktest::logPost);
    };
    const struct Case {
        const char *name;
        std::function<void()> setup;
        int answer;
        Lines drawn;
        Lines visits;
    } cases[] = {
        {"plain", [] {}, 0, {"a1", "b"}, {}},
        {"pre and post around the subtree",
         [&] {
             log("a");
             log("b");
         },
         0, {"a1", "b"}, {"a pre", "a post", "b pre", "b post"}},
        {"pre skip: no children, no post, siblings go on",
         [&] {
             log("a");
             log("b");
             walktest::setAnswers("a", {ZTTRAV_SKIP, 0});
         },
         0, {"b"}, {"a pre", "b pre", "b post"}},
        {"child stop: the posts above still run",
         [&] {
             log("r");
             log("a");
             log("a1");
             log("b");
             // The stop from a1 reaches r through a, so b is not visited, yet a and r were entered
             // already and get their post calls.
             walktest::setAnswers("a1", {ZTTRAV_STOP, 0});
         },
         2, {}, {"r pre", "a pre", "a1 pre", "a post", "r post"}},
        {"a post of 1 cancels the stop",
         [&] {
             log("a");
             log("a1");
             log("b");
             walktest::setAnswers("a1", {ZTTRAV_STOP, 0});
             // The post answer of a replaces the stop that came up from a1, so r goes on to b; a1
             // itself stays undrawn.
             walktest::setAnswers("a", {0, ZTTRAV_SKIP});
         },
         0, {"b"}, {"a pre", "a1 pre", "a post", "b pre", "b post"}},
        {"only exactly 2 stops the cull",
         [&] {
             log("a1");
             walktest::setAnswers("a1", {3, 0});
         },
         0, {"b"}, {"a1 pre"}},
        {"a post's own answer, and a child's 3 goes on",
         [&] {
             log("r");
             log("a");
             walktest::setAnswers("a", {0, 3});
             // What r's post returns becomes the answer of the cull, 3 here, while a's 3 does not
             // keep b from being drawn.
             walktest::setAnswers("r", {0, 3});
         },
         3, {"a1", "b"}, {"r pre", "a pre", "a post", "r post"}},
        {"CULL mask apart: drawn untested",
         [&] { a->nb_setTravMask(ZTTRAV_CULL, 0, ZTTRAV_SET_SELF, ZTBITOP_SET); }, 0,
         {"a1", "a2", "b"}, {}},
        {"DRAW mask apart: nothing below is drawn",
         [&] { a->nb_setTravMask(ZTTRAV_DRAW, 0, ZTTRAV_SET_SELF, ZTBITOP_SET); }, 0, {"b"},
         {}},
        {"a result given as all inside",
         [&] { a->nb_setTravFuncs(ZTTRAV_CULL, giveResult<7>, logResult); }, 0,
         {"a1", "a2", "b"}, {"a result", "a post 7"}},
        {"a result given as outside",
         [&] { a->nb_setTravFuncs(ZTTRAV_CULL, giveResult<0>, logResult); }, 0, {"b"},
         {"a result", "a post 0"}},
        {"an outside node's post sees 0",
         [&] { a2->nb_setTravFuncs(ZTTRAV_CULL, NULL, logResult); }, 0, {"a1", "b"},
         {"a2 post 0"}},
        {"a geode's post answer",
         [&] {
             log("a1");
             // The post runs after a1 has been recorded, so a1 is drawn and the stop then cuts off
             // b.
             walktest::setAnswers("a1", {0, ZTTRAV_STOP});
         },
         2, {"a1"}, {"a1 pre", "a1 post"}},
    };
    for (const Case &c : cases) {
        // The cases share one graph, so callbacks, masks and answers are put back before each
        // setup; otherwise one case would leak into the next.
        for (auto &[name, node] : nodes) {
            node->nb_setTravFuncs(ZTTRAV_CULL, NULL, NULL);
            for (int w = 0; w < 4; w++)
                node->nb_setTravMask(w, 0xffffffffu, ZTTRAV_SET_SELF, ZTBITOP_SET);
            walktest::setAnswers(name, Answers{});
        }
        c.setup();
        walktest::visits.clear();
        int answer = -1;
        const std::set<const void *> drawn = walktest::cull(chan, r, 1, &answer);
        Lines names;
        // Asks in a set order, since the drawn set is sorted by address and could not be compared
        // with the names directly.
        for (const char *g : {"a1", "a2", "b"})
            if (drawn.count(static_cast<ztGeode *>(nodes[g])->nb_getGSet(0)))
                names.push_back(g);
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(names, c.drawn) << c.name;
        EXPECT_EQ(walktest::visits, c.visits) << c.name;
    }
}
