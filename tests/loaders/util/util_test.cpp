// The utility library: the list that references what it holds, walks
// (order, pruning, ending, the depth bound), common ancestors, and bounds
// and closest points through single- and double-precision transforms,
// checked against a brute-force computation (numpy).
#include <ztu.h>
#include <ztASD.h>
#include <ztClipTexture.h>
#include <ztDCS.h>
#include <ztDoubleDCS.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztInit.h>
#include <ztSCS.h>
#include <ztTexture.h>
#include <zt.h>

#include "loaders/toolkit.h"
#include "loaders/util/oracle.h"
#include "zt/terrain/brute.h"
#include "zt/terrain/grid.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

using loadertest::configure;

// Triangles (9 floats each) with texture coordinates (x, y) of each vertex.
ztGeoSet *triangles(const std::vector<float> &xyz)
{
    // Counts vertices, not triangles: nine floats give n = 3 and, below, one primitive.
    const int n = (int)xyz.size() / 3;
    // The set gets arrays of its own, so it doesn't depend on xyz, which may be a temporary, as
    // with the halves of triB in scene().
    float *coords = (float *)ztMalloc((unsigned int)(xyz.size() * sizeof(float)), NULL);
    float *tex = (float *)ztMalloc((unsigned int)(2 * n * sizeof(float)), NULL);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < 3; j++)
            coords[3 * i + j] = xyz[3 * i + j];
        // Each vertex's texture coordinates repeat its local x and y, so the right answer of a
        // closest-point query is known without a second table: the vertex (1, 0, 0) has (1, 0).
        tex[2 * i] = xyz[3 * i];
        tex[2 * i + 1] = xyz[3 * i + 1];
    }
    ztGeoSet *g = ztNewGSet(NULL);
    ztGSetPrimType(g, ZTGS_TRIS);
    ztGSetNumPrims(g, n / 3);
    ztGSetAttr(g, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    ztGSetAttr(g, ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, tex, NULL);
    return g;
}

// Names a node and hands it back, so that making, naming and storing fit in one expression. The
// void pointer takes any node class without a cast at the call, but the cast inside is unchecked:
// pass nodes only. The names are what record() and the ancestor tests go by.
ztNode *named(void *node, const char *name)
{
    ztNodeName((ztNode *)node, name);
    return (ztNode *)node;
}

// The graph that the walk tests share: root holds dcs1 over a, scs2 over dcs3 over b, and ddcs
// over c. The tri vectors keep each geode's vertices in local coordinates, for the oracle. Copying
// a Scene copies pointers to the same nodes, not the graph.
struct Scene {
    ztGroup *root;
    ztDCS *dcs1;
    ztSCS *scs2;
    ztDCS *dcs3;
    ztDoubleDCS *ddcs;
    ztGeode *a, *b, *c;
    ztTexture *texA;
    std::vector<float> triA, triB, triC;
};

// Builds the graph with a different kind of transform above each geode: rotation and translation
// over a, an unequal scale with a nested uniform one over b, and a double-precision transform over
// c. The tests call configure() before it.
Scene scene()
{
    Scene s;
    s.root = (ztGroup *)named(ztNewGroup(), "root");
    s.dcs1 = (ztDCS *)named(ztNewDCS(), "dcs1");
    ztDCSRot(s.dcs1, 30.0f, 10.0f, -20.0f);
    ztDCSTrans(s.dcs1, 5.0f, 0.0f, 0.0f);
    ztMatrix m;
    ztMakeScaleMat(&m, 2.0f, 1.0f, 0.5f);
    // Goes into the fourth row, where the translation is, and after ztMakeScaleMat: m holds
    // nothing defined until that call has filled it.
    m.mat[3][2] = 3.0f;
    s.scs2 = (ztSCS *)named(ztNewSCS(&m), "scs2");
    s.dcs3 = (ztDCS *)named(ztNewDCS(), "dcs3");
    ztDCSTrans(s.dcs3, 0.0f, -4.0f, 1.0f);
    ztDCSScale(s.dcs3, 1.5f);
    s.ddcs = (ztDoubleDCS *)named(ztNewDoubleDCS(), "ddcs");
    ztDoubleDCSRot(s.ddcs, 0.0, 90.0, 0.0);
    ztDoubleDCSTrans(s.ddcs, -3.0, 2.0, 0.0);
    s.a = (ztGeode *)named(ztNewGeode(), "a");
    s.b = (ztGeode *)named(ztNewGeode(), "b");
    s.c = (ztGeode *)named(ztNewGeode(), "c");
    s.triA = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // A bent quad cut along the diagonal from (0, 0, 0) to (2, 2, 1): nine floats for each
    // triangle.
    s.triB = {0, 0, 0, 2, 0, 0, 2, 2, 1, 0, 0, 0, 2, 2, 1, 0, 2, 1};
    s.triC = {-1, -1, 0, 1, -1, 0, 0, 1, 2};
    ztGeoSet *ga = triangles(s.triA);
    ztGeoState *gs = ztNewGState(NULL);
    s.texA = ztNewTex(NULL);
    // Only a's set gets a geometry state, so a search filtered by texA must leave out b and c.
    ztGStateAttr(gs, ZTSTATE_TEXTURE, s.texA);
    ztGSetGState(ga, gs);
    ztAddGSet(s.a, ga);
    // b gets its two triangles as two sets. CommonAncestors depends on it: it asks for b's set 1
    // and counts four sets in the whole scene.
    ztAddGSet(s.b, triangles(std::vector<float>(s.triB.begin(), s.triB.begin() + 9)));
    ztAddGSet(s.b, triangles(std::vector<float>(s.triB.begin() + 9, s.triB.end())));
    ztAddGSet(s.c, triangles(s.triC));
    // The order of the root's children is the order in which the Walks test expects them to be
    // visited.
    ztAddChild(s.root, (ztNode *)s.dcs1);
    ztAddChild((ztGroup *)s.dcs1, (ztNode *)s.a);
    ztAddChild(s.root, (ztNode *)s.scs2);
    ztAddChild((ztGroup *)s.scs2, (ztNode *)s.dcs3);
    ztAddChild((ztGroup *)s.dcs3, (ztNode *)s.b);
    ztAddChild(s.root, (ztNode *)s.ddcs);
    ztAddChild((ztGroup *)s.ddcs, (ztNode *)s.c);
    return s;
}

// The 16 numbers row by row, each with a space before it, so that the result can be appended
// straight to a line or to another matrix. std::to_string keeps six decimals: 0.5 becomes "
// 0.500000".
std::string matrix(const ztMatrix &m)
{
    std::string s;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            s += " " + std::to_string(m.mat[i][j]);
    return s;
}

// As for the single-precision matrix, but with 17 significant digits, enough to read back the same
// double. The longest such number has 24 characters, so the buffer holds it with its space and
// terminator.
std::string matrix(const ztMatrix4d &m)
{
    char buf[64];
    std::string s;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            snprintf(buf, sizeof buf, " %.17g", m.mat[i][j]);
            s += buf;
        }
    return s;
}

// One line for each triangle: T, the number of matrices k, the matrices, then nine coordinates.
// mats must hold exactly 16 * k numbers, or the reader would take matrix elements for coordinates.
std::vector<std::string> triLines(const std::vector<float> &xyz, int k, const std::string &mats)
{
    std::vector<std::string> out;
    // Steps by whole triangles: fewer than nine floats left at the end are dropped, and an empty
    // vector gives no lines.
    for (size_t t = 0; t + 9 <= xyz.size(); t += 9) {
        std::string line = "T " + std::to_string(k) + mats;
        for (size_t i = t; i < t + 9; i++)
            line += " " + std::to_string(xyz[i]);
        out.push_back(line);
    }
    return out;
}

// The oracle's lines of the scene's triangles through their transforms:
// geode a's first, then b's and c's.
std::vector<std::string> sceneTriangles(const Scene &s)
{
    ztMatrix m1, m2, m3;
    ztMatrix4d md;
    // The matrices are read back from the nodes, so the oracle starts from the library's own
    // matrices and the comparison is about how the walks combine and apply them.
    ztGetDCSMat(s.dcs1, &m1);
    ztGetSCSMat(s.scs2, &m2);
    ztGetDCSMat(s.dcs3, &m3);
    ztGetDoubleDCSMat(s.ddcs, &md);
    std::vector<std::string> all = triLines(s.triA, 1, matrix(m1));
    // b lies under two transforms, given innermost first: dcs3's matrix, then that of scs2 above
    // it, hence k = 2.
    for (const std::string &l : triLines(s.triB, 2, matrix(m3) + matrix(m2)))
        all.push_back(l);
    for (const std::string &l : triLines(s.triC, 1, matrix(md)))
        all.push_back(l);
    return all;
}

// Appends the oracle's line of each query point to every list.
template <size_t N>
void addQueries(const float (&queries)[N][3], const std::vector<std::vector<std::string> *> &to)
{
    for (const auto &q : queries) {
        char line[96];
        // Nine significant digits are enough to read back the same float, so the oracle and the
        // library are asked about the same point.
        snprintf(line, sizeof line, "Q %.9g %.9g %.9g", q[0], q[1], q[2]);
        for (std::vector<std::string> *l : to)
            l->push_back(line);
    }
}

// The walk's box of node against the oracle's box line.
void expectBox(ztNode *node, const std::vector<double> &b)
{
    ztBox box;
    // A failed ASSERT leaves this helper only; the calling test goes on, with the failure
    // recorded.
    ASSERT_EQ(ztuTravCalcBBox(node, &box), 1);
    ASSERT_EQ(b.size(), 6u);
    // The oracle's box line holds the three minima first, then the three maxima, so the maximum of
    // axis j is at 3 + j.
    for (int j = 0; j < 3; j++) {
        EXPECT_NEAR(box.min.vec[j], b[(size_t)j], 1e-4) << j;
        EXPECT_NEAR(box.max.vec[j], b[(size_t)(3 + j)], 1e-4) << j;
    }
}

using utiltest::oracle;

// Filled by record(), which has no other way here to hand its notes to the test. Clear it before
// each walk.
std::vector<std::string> visits;

// Notes each node as name@depth and steers the walk by name: scs2 is pruned, so dcs3 and b below
// it must stay unvisited, c ends the walk, and any other node lets it go on. Each node visited
// needs a name.
int record(_ztuTraverser *t)
{
    visits.push_back(std::string(ztGetNodeName(t->node)) + "@" + std::to_string(t->depth));
    const std::string name = ztGetNodeName(t->node);
    return name == "scs2" ? ZTU_TRAV_PRUNE : name == "c" ? ZTU_TRAV_TERM : ZTU_TRAV_CONT;
}

} // namespace

// The list answers -1 for a search or an add that fails and NULL for an index outside it. Its
// references are checked through the count of gs: none before, 1 while held, 0 after the list is
// gone.
TEST(Util, AutoList)
{
    configure();
    ztuInit();
    ztuAutoList *list = ztuNewAutoList(1, NULL);
    ASSERT_NE(list, nullptr);
    EXPECT_NE(ztIsOfType(list, ztuGetAutoListClassType()), 0);
    EXPECT_NE(ztIsOfType(list, ztGetListClassType()), 0);
    ztGeoSet *gs = ztNewGSet(NULL);
    ztSCS *scs = ztNewSCS(NULL);
    EXPECT_EQ(ztuSearchForType(list, ztGetGroupClassType()), -1);
    EXPECT_EQ(ztuGet(list, 0), nullptr);
    EXPECT_EQ(ztuAdd(list, gs), 0);
    EXPECT_EQ(ztuAdd(list, scs), 1);
    EXPECT_EQ(ztuAdd(list, NULL), -1);
    // The refused NULL took no place in the list.
    EXPECT_EQ(ztuGetNum(list), 2);
    EXPECT_EQ(ztGetRef(gs), 1);
    EXPECT_EQ(ztuSearchForType(list, ztGetGroupClassType()), 1); // an SCS is a group
    EXPECT_EQ(ztuSearchForType(list, ztGetGSetClassType()), 0);
    EXPECT_EQ(ztuSearchForType(list, ztGetGeodeClassType()), -1);
    EXPECT_EQ(ztuGet(list, 1), scs);
    EXPECT_EQ(ztuGet(list, 2), nullptr);
    EXPECT_EQ(ztuGet(list, -1), nullptr);
    // The capture starts here, so that the comparison below sees the warning of the next call and
    // nothing from earlier ones.
    NotifyCapture cap(ZT_NFY_DEBUG);
    EXPECT_EQ(ztuAdd(NULL, gs), -1);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"2/1 ztuAdd() NULL ztuAutoList*."});
    // Deleting the list releases what it held.
    EXPECT_EQ(qvDelete(list), 1);
    // Losing its last reference this way doesn't delete the set: it can still be asked for its
    // count, and the test deletes it itself.
    EXPECT_EQ(ztGetRef(gs), 0);
    qvDelete(gs);
}

TEST(Util, Walks)
{
    configure();
    Scene s = scene();
    _ztuTraverser t;
    ztuInitTraverser(&t);
    t.preFunc = record;
    visits.clear();
    EXPECT_EQ(ztuTraverse((ztNode *)s.root, &t), ZTU_TRAV_TERM);
    // Parents come before their children and siblings in the order they were added, the root at
    // depth 0. dcs3 and b are missing because scs2 was pruned; the walk reaches ddcs all the same,
    // as pruning cuts one branch only.
    EXPECT_EQ(visits, (std::vector<std::string>{"root@0", "dcs1@1", "a@2", "scs2@1", "ddcs@1",
                                                 "c@2"}));

    // The depth bound: a chain of 300 groups is walked to level 256, with
    // one warning.
    ztGroup *top = ztNewGroup(), *g = top;
    // With top the chain has 301 groups at depths 0 to 300, so it runs past the bound.
    for (int i = 0; i < 300; i++) {
        ztGroup *next = ztNewGroup();
        ztAddChild(g, (ztNode *)next);
        g = next;
    }
    // Starts the traverser afresh, so that nothing of the first walk carries over into this one.
    ztuInitTraverser(&t);
    // Static, so that the lambda below can use them without a capture; one with a capture wouldn't
    // convert to a plain function pointer.
    static int deepest;
    static int count;
    deepest = count = 0;
    t.preFunc = [](_ztuTraverser *tr) {
        count++;
        deepest = tr->depth > deepest ? tr->depth : deepest;
        return ZTU_TRAV_CONT;
    };
    NotifyCapture cap(ZT_NFY_DEBUG);
    // Reaching the bound isn't an ending: the walk still answers CONT.
    EXPECT_EQ(ztuTraverse((ztNode *)top, &t), ZTU_TRAV_CONT);
    EXPECT_EQ(deepest, ZTU_MAX_DEPTH);
    // Levels 0 to 256 are visited, one group on each, which makes 257.
    EXPECT_EQ(count, ZTU_MAX_DEPTH + 1);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{
                               "2/2 ztuTraverse() Scene deeper than 256 levels: the walk "
                               "stops there."});
    EXPECT_EQ(ztuTraverse(NULL, &t), -1);
}

TEST(Util, CommonAncestors)
{
    configure();
    Scene s = scene();
    // Static for the lambda's sake: without captures it converts to the callback's function
    // pointer. Each case sets the list before its search.
    static std::vector<std::string> accept;
    auto byName = [](ztNode *n, void *) -> int {
        for (const std::string &a : accept)
            if (a == ztGetNodeName(n))
                return 1;
        return 0;
    };
    // Names accepted and the node expected. A node counts as its own ancestor: b alone gives b,
    // and dcs3 with b gives dcs3. Accepting nothing gives no ancestor.
    const struct {
        std::vector<std::string> accepted;
        const char *ancestor;
    } cases[] = {
        {{"a", "b"}, "root"}, {{"b"}, "b"},       {{"dcs3", "b"}, "dcs3"},
        {{"scs2", "b"}, "scs2"}, {{}, NULL},      {{"c", "ddcs"}, "ddcs"},
    };
    for (const auto &c : cases) {
        accept = c.accepted;
        ztNode *n = ztuLowestCommonAncestor((ztNode *)s.root, byName, NULL, ZTU_SEARCH_ALL);
        // EXPECT_STREQ takes two NULLs as equal, so the empty case passes only if the search found
        // nothing.
        EXPECT_STREQ(n ? ztGetNodeName(n) : NULL, c.ancestor) << c.accepted.size();
    }
    // Over geometry sets: every set is offered once; the sets of b and a
    // meet at the root, those of b alone at b.
    static int offered;
    static ztGeoSet *wanted[2];
    offered = 0;
    wanted[0] = ztGetGSet(s.b, 1);
    // Matches no set while it is NULL, so the first search accepts b's second set alone.
    wanted[1] = NULL;
    auto bySet = [](ztGeoSet *g, void *) -> int {
        offered++;
        return g == wanted[0] || g == wanted[1];
    };
    EXPECT_EQ(ztuLowestCommonAncestorOfGeoSets((ztNode *)s.root, bySet, NULL, ZTU_SEARCH_ALL),
              (ztNode *)s.b);
    // One set of a, two of b and one of c: the search goes on to c after its match in b. Checked
    // before the second search, which adds to the same counter.
    EXPECT_EQ(offered, 4);
    wanted[1] = ztGetGSet(s.a, 0);
    EXPECT_EQ(ztuLowestCommonAncestorOfGeoSets((ztNode *)s.root, bySet, NULL, ZTU_SEARCH_ALL),
              (ztNode *)s.root);
}

TEST(Util, BoundsAndClosestPoints)
{
    configure();
    Scene s = scene();
    ztMatrix m1;
    ztGetDCSMat(s.dcs1, &m1);
    std::vector<std::string> all = sceneTriangles(s);
    // The expectation for the search filtered by texA: a's triangle alone.
    std::vector<std::string> linesA = triLines(s.triA, 1, matrix(m1));
    const float queries[][3] = {{0, 0, 0}, {10, 10, 10}, {-5, 3, 1}, {5.2f, 0.3f, 0.1f},
                                {1, -4, 5}};
    addQueries(queries, {&all, &linesA});
    const auto expect = oracle(all);
    const auto expectA = oracle(linesA);
    // One box line for all triangles together, then one line for each of the five queries, so the
    // answer to query i is at 1 + i. The sizes are asserted first because the loop indexes by
    // them.
    ASSERT_EQ(expect.size(), 6u);
    ASSERT_EQ(expectA.size(), 6u);

    expectBox((ztNode *)s.root, expect[0]);
    for (int i = 0; i < 5; i++) {
        const auto &q = queries[i];
        float p[3], st[2], d;
        ASSERT_EQ(ztuGetClosestPoint((ztNode *)s.root, q[0], q[1], q[2], NULL, ZTU_SEARCH_ALL,
                                     &p[0], &p[1], &p[2], &st[0], &st[1], &d),
                  1);
        // An answer line holds the point's x, y and z, then the distance at index 3.
        EXPECT_NEAR(d, expect[1 + i][3], 1e-4) << i;
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(p[j], expect[1 + i][j], 1e-3) << i;
        // Only the geometry textured with texA: geode a.
        ASSERT_EQ(ztuGetClosestPoint((ztNode *)s.root, q[0], q[1], q[2], s.texA, ZTU_SEARCH_ALL,
                                     &p[0], &p[1], &p[2], &st[0], &st[1], &d),
                  1);
        EXPECT_NEAR(d, expectA[1 + i][3], 1e-4) << i;
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(p[j], expectA[1 + i][j], 1e-3) << i;
    }
    // Far out along the local x axis of a: the corner (1, 0, 0), whose
    // texture coordinates are (1, 0).
    ztVec3 corner(1, 0, 0), far(60, 0, 0), w, wf;
    // dcs1 only rotates and moves, so what is nearest in local coordinates is nearest in the world
    // too: from local (60, 0, 0) that is the corner at (1, 0, 0), and not a point on an edge or
    // inside.
    ztFullXformPt3(&w, &corner, &m1);
    ztFullXformPt3(&wf, &far, &m1);
    float p[3], st[2];
    ASSERT_EQ(ztuGetClosestPoint((ztNode *)s.root, wf.vec[0], wf.vec[1], wf.vec[2], s.texA,
                                 ZTU_SEARCH_ALL, &p[0], &p[1], &p[2], &st[0], &st[1], NULL),
              1);
    EXPECT_NEAR(p[0], w.vec[0], 1e-4);
    EXPECT_NEAR(st[0], 1.0f, 1e-5);
    EXPECT_NEAR(st[1], 0.0f, 1e-5);

    // Nothing with an unused texture, nothing in an empty group.
    ztTexture *other = ztNewTex(NULL);
    // The texture belongs to no geometry state of the scene, so the search answers 0. The distance
    // pointer may be NULL, as here.
    EXPECT_EQ(ztuGetClosestPoint((ztNode *)s.root, 0, 0, 0, other, ZTU_SEARCH_ALL, p, p + 1,
                                 p + 2, st, st + 1, NULL),
              0);
    qvDelete(other);
    ztGroup *empty = ztNewGroup();
    ztBox box;
    EXPECT_EQ(ztuTravCalcBBox((ztNode *)empty, &box), 0);
    // The box of nothing is inside out, its minimum above its maximum, so it can be told from a
    // box of a single point.
    EXPECT_GT(box.min.vec[0], box.max.vec[0]);
}

// A terrain under a transform: its box joins the walk's, its finest
// surface offers closest points (numpy's, over every triangle of the scene)
// with its texture coordinates, filtered by the texture of each face's
// geometry state; a clip-centre node over it finds a centre.
TEST(Util, WalksSeeTerrains)
{
    configure();
    Scene s = scene();
    terraintest::Grid grid; // 2 x 2 quads of side 0.25, the odd ones clip-textured
    grid.size = 0.25f;
    grid.gstates = 2;
    const terraintest::Forest forest = terraintest::buildGrid(grid);
    ztASD *asd = terraintest::nodeOf(forest);
    ztTexture *texB = ztNewTex(NULL);
    ztClipTexture *clip = ztNewClipTexture(NULL);
    ztClipTextureVirtualSize(clip, 1024, 1024, 1);
    // The position in this table is what a face's gsid refers to: 0 for the plain texture, 1 for
    // the clip texture.
    ztGeoState *states[2] = {ztNewGState(NULL), ztNewGState(NULL)};
    ztGStateAttr(states[0], ZTSTATE_TEXTURE, texB);
    ztGStateAttr(states[1], ZTSTATE_TEXTURE, clip);
    ztASDGStates(asd, states, 2);
    ztDCS *place = (ztDCS *)named(ztNewDCS(), "place");
    // A local point p goes to 3 * p + (2, -1, 0.5). The checks of texture coordinates and of the
    // clip centre below undo just this, so they must change with it.
    ztDCSTrans(place, 2.0f, -1.0f, 0.5f);
    ztDCSScale(place, 3.0f);
    ztAddChild((ztGroup *)place, (ztNode *)asd);
    ztAddChild(s.root, (ztNode *)place);
    ztMatrix pm;
    ztGetDCSMat(place, &pm);

    // The terrain's finest triangles, and those of the clip texture's
    // state (odd quads).
    std::vector<std::string> all, clipped;
    const ztTerrain *terrain = asd->zt_getTerrain();
    const std::vector<terraintest::Tri> finest = terraintest::finestTriangles(terrain);
    ASSERT_FALSE(finest.empty());
    for (const terraintest::Tri &t : finest) {
        std::vector<float> xyz;
        for (const terraintest::D3 &p : t)
            xyz.insert(xyz.end(), {(float)p.x, (float)p.y, (float)p.z});
        for (const std::string &l : triLines(xyz, 1, matrix(pm)))
            all.push_back(l);
    }
    // Faces without a first child are the finest ones; of those, state 1 keeps the clip-textured
    // triangles. Each face gives one triangle and so one line.
    for (const ztTerrainFace &f : forest.faces)
        if (f.child[0] < 0 && f.gsid == 1) {
            std::vector<float> xyz;
            for (int v : f.vert)
                xyz.insert(xyz.end(), forest.verts[(size_t)v].v0.vec,
                           forest.verts[(size_t)v].v0.vec + 3);
            clipped.push_back(triLines(xyz, 1, matrix(pm))[0]);
        }
    // Asked before the scene's triangles join the list, so the first line is the box of the
    // terrain alone.
    const auto terrainBox = oracle(all);
    ASSERT_FALSE(terrainBox.empty());
    expectBox((ztNode *)place, terrainBox[0]);

    // With the scene's geodes, through their transforms.
    for (const std::string &l : sceneTriangles(s))
        all.push_back(l);
    const float queries[][3] = {{3.5f, 0.5f, 4}, {9, 6, -2}, {0, 0, 0}, {4.4f, 2.8f, 0.3f}};
    // The queries go last, after every triangle of both lists.
    addQueries(queries, {&all, &clipped});
    const auto expect = oracle(all), expectClip = oracle(clipped);
    ASSERT_EQ(expect.size(), 5u);
    ASSERT_EQ(expectClip.size(), 5u);
    expectBox((ztNode *)s.root, expect[0]);
    for (int i = 0; i < 4; i++) {
        const auto &q = queries[i];
        float p[3], st[2], d;
        ASSERT_EQ(ztuGetClosestPoint((ztNode *)s.root, q[0], q[1], q[2], NULL, ZTU_SEARCH_ALL,
                                     &p[0], &p[1], &p[2], &st[0], &st[1], &d),
                  1)
            << i;
        EXPECT_NEAR(d, expect[1 + i][3], 1e-4) << i;
        ASSERT_EQ(ztuGetClosestPoint((ztNode *)s.root, q[0], q[1], q[2], (ztTexture *)clip,
                                     ZTU_SEARCH_ALL, &p[0], &p[1], &p[2], &st[0], &st[1], &d),
                  1)
            << i;
        EXPECT_NEAR(d, expectClip[1 + i][3], 1e-4) << i;
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(p[j], expectClip[1 + i][j], 1e-3) << i;
        // The grid's texture coordinates are its own x and y.
        EXPECT_NEAR(st[0], (p[0] - 2.0f) / 3.0f, 1e-4) << i;
        // The way back through the transform: the local y = 0.25 lies at 3 * 0.25 - 1 = -0.25 in
        // the world, and (-0.25 + 1) / 3 gives 0.25 again.
        EXPECT_NEAR(st[1], (p[1] + 1.0f) / 3.0f, 1e-4) << i;
    }

    // A clip-centre node whose reference node holds the terrain centres
    // the clip texture on it.
    ztuClipCenterNode *centre = ztuNewClipCenterNode();
    ztuClipCenterNodeClipTexture(centre, clip);
    ztuClipCenterNodeRefNode(centre, (ztNode *)place);
    // The same point as queries[0], so expectClip[1] holds the closest point the centre is derived
    // from.
    const float eye[3] = {3.5f, 0.5f, 4};
    int c[3] = {-1, -1, -1};
    ASSERT_EQ(centre->centerFor(eye, c), 1);
    // The centre is counted in texels of the 1024-wide virtual texture: a closest point at world x
    // = 2.75 has s = (2.75 - 2) / 3 = 0.25, so the centre is at 256. One texel either way allows
    // for rounding to an integer.
    EXPECT_NEAR(c[0], 1024 * (expectClip[1][0] - 2.0) / 3.0, 1.0);
    EXPECT_NEAR(c[1], 1024 * (expectClip[1][1] + 1.0) / 3.0, 1.0);
    ztDelete(centre);
}

// The same seed must give the same colour, and the range bounds red, green and blue but not alpha.
TEST(Util, RandomColours)
{
    float a[4], b[4];
    ztuRandomize(1234);
    ztuRandomColor(a, 0.2f, 0.7f);
    ztuRandomize(1234);
    ztuRandomColor(b, 0.2f, 0.7f);
    // Compares all four floats bit for bit, with no tolerance.
    EXPECT_EQ(memcmp(a, b, sizeof a), 0);
    for (int i = 0; i < 1000; i++) {
        ztuRandomColor(a, 0.2f, 0.7f);
        for (int j = 0; j < 3; j++) {
            EXPECT_GE(a[j], 0.2f);
            EXPECT_LE(a[j], 0.7f);
        }
        // Alpha stays at 1, though that is above the upper bound asked for.
        EXPECT_EQ(a[3], 1.0f);
    }
}
