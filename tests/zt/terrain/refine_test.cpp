// Refinement: the weights of the distance rules (the cases they are made
// of, and numpy over a whole forest), the floor and the deepest level, the
// evaluation function, masks and fixed weights; faces without children;
// culling that does not test a face inside every plane again; evaluations
// spread over pieces; the pass numbers coming round; a child listed by
// several parents; runs of a level sorted on their own; levels at the end
// of the LOD table; the refusals.
#include "forest.h"

#include <ztGeoSet.h>
#include <ztList.h>
#include <ztPolytope.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

using namespace terraintest;
using zttest::NotifyCapture;

namespace {

// A terrain of the grid forest, preprocessed.
TerrainPtr gridTerrain(const Grid &g, void (*adjust)(Forest &) = nullptr)
{
    Forest fr = buildGrid(g);
    if (adjust != nullptr)
        adjust(fr);
    TerrainPtr t = newTerrain();
    install(t.get(), fr);
    t->reconfig();
    return t;
}

struct FaceState {
    int output = -1, visited = -1;
    float w[3] = {-1, -1, -1};
};

FaceState stateOf(ztTerrain *t, int f)
{
    FaceState s;
    t->getFaceState(f, &s.output, &s.visited, s.w);
    return s;
}

// Whether any child of f took part in the pass.
bool childrenVisited(ztTerrain *t, int f)
{
    for (int c : t->faces[f].child)
        if (c != -1 && stateOf(t, c).visited == 1)
            return true;
    return false;
}

// The output list of the last pass, up to its -1.
std::vector<int> outputList(ztTerrain *t)
{
    std::vector<int> out;
    for (int p = 0; p <= t->numFaces && t->faceList[p] != -1; p++)
        out.push_back(t->faceList[p]);
    return out;
}

// Every vertex's weight after the last pass.
std::vector<float> weights(ztTerrain *t)
{
    std::vector<float> out;
    for (int v = 0; v < t->numVerts; v++)
        out.push_back(t->vertState[v].weight);
    return out;
}

// The frame's triangles, each as the bytes of its corners (rotated to
// start at the smallest), in order.
std::vector<std::string> frameTriangles(ztTerrain *t)
{
    std::vector<std::string> out;
    const ztASDDataList *entry = t->getOutputList();
    for (int i = 0; entry != NULL && i < entry->gsets->num; i++) {
        ztGeoSet *g = (ztGeoSet *)entry->gsets->array[i];
        void *list;
        unsigned short *index;
        g->getAttrLists(ZTGS_COORD3, &list, &index);
        const float *coords = (const float *)list;
        int at = 0;
        for (int p = 0; p < g->getNumPrims(); p++) {
            const int n = g->getPrimLength(p);
            for (int j = 0; j + 2 < n; j++) {
                int k[3] = {at + j, at + j + 1, at + j + 2};
                if (j % 2)
                    std::swap(k[0], k[1]);
                std::string c[3];
                for (int m = 0; m < 3; m++)
                    c[m].assign((const char *)(coords + 3 * index[k[m]]), 3 * sizeof(float));
                const int first = (int)(std::min_element(c, c + 3) - c);
                out.push_back(c[first] + c[(first + 1) % 3] + c[(first + 2) % 3]);
            }
            at += n;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(TerrainWeights, TheDistanceRulesCases)
{
    // Vertices on the x axis (and one off it) at known distances from the
    // eye at the origin.
    TerrainPtr t = newTerrain();
    const float xs[] = {10, 6, 5, 8, 12, 0, 9};
    const int n = (int)(sizeof xs / sizeof xs[0]);
    ztTerrainVert *verts = (ztTerrainVert *)ztCalloc(n + 1, sizeof(ztTerrainVert), NULL);
    for (int i = 0; i < n; i++)
        verts[i].v0.set(xs[i], 0, 0);
    verts[n].v0.set(9, 3, 0); // squared distance 90
    t->setAttr(ZTASD_ATTR_VERTICES, 0, n + 1, verts);
    t->setEyePoint(ztVec3(0, 0, 0), ztVec3(0, 0, 0));
    // Switch range 10, morph range 4: weight 1 from 10 on, 0 within 6,
    // 0.5 at 8 (switch range - morph / 2).
    const ztTerrainLODRange lin = {10, 4}, sq = {100, 16};
    const float method1[] = {1, 0, 0, 0.5f, 1, 0, 0.75f};
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(t->distEval(lin, sq, i), method1[i]) << "distance " << xs[i];
        EXPECT_EQ(t->vertDist2[i], xs[i] * xs[i]);
    }
    // Squared units: weight 1 from 100 on, 0 within 100 - 20, linear between.
    const ztTerrainLODRange sq2 = {100, 20};
    const float method2[] = {1, 0, 0, 0, 1, 0, 1 - 19.0f / 20, 0.5f};
    for (int i = 0; i <= n; i++)
        EXPECT_EQ(t->dist2Eval(lin, sq2, i), method2[i]) << "vertex " << i;
}

TEST(TerrainWeights, EveryVertexAsNumpysRuleOfItsLevel)
{
    for (int method : {ZTASD_EVAL_DIST, ZTASD_EVAL_DIST2}) {
        SCOPED_TRACE(method);
        TerrainPtr t = gridTerrain(Grid{4, 4});
        ztTerrainLODRange lods[4] = {{9, 3}, {6.5f, 2.5f}, {4, 1.5f}, {2.5f, 2}};
        if (method == ZTASD_EVAL_DIST2)
            for (ztTerrainLODRange &r : lods)
                r = {r.range * r.range, r.morph * r.morph * 3};
        t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 4, lods);
        t->setEvalMethod(method);
        const View view{ztVec3(1.3f, 2.9f, 0.4f), {}, 0.8f};
        evaluateFrame(t.get(), {view});
        const std::vector<float> want = numpyWeights(t.get(), view);
        ASSERT_EQ(want.size(), (size_t)t->numVerts);
        int morphing = 0;
        for (int v = 0; v < t->numVerts; v++) {
            const int level = t->getVertexMorphLevel(v);
            if (level == 0)
                continue;
            const float w = method == ZTASD_EVAL_DIST
                                ? t->distEval(t->lodLin[level], t->lodSq[level], v)
                                : t->dist2Eval(t->lodLin[level], t->lodSq[level], v);
            EXPECT_EQ(w, want[v]) << "vertex " << v << " of level " << level;
            morphing += w > 0 && w < 1;
        }
        EXPECT_GT(morphing, 20);
    }
}

TEST(TerrainWeights, TheDeepestLevelAndItsFloor)
{
    // Faces of the max morph depth are not refined; the weights of the
    // refinement vertices one level above are at least the floor.
    TerrainPtr t = gridTerrain(Grid{2, 4});
    ztTerrainLODRange lods[4] = {{50, 1}, {50, 40}, {50, 40}, {50, 40}};
    t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 4, lods);
    t->setMaxMorphDepth(2, 0.6f);
    evaluateFrame(t.get(), {View{ztVec3(1, 1, 0.5f), {}, 1}});
    int floored = 0;
    for (int f = 0; f < t->numFaces; f++) {
        const ztTerrainFace &face = t->faces[f];
        const FaceState s = stateOf(t.get(), f);
        if (face.level > 2) {
            EXPECT_EQ(s.visited, 0) << "face " << f;
        }
        if (face.level == 2 && s.visited) {
            EXPECT_EQ(s.output, 1) << "face " << f;
        }
        if (face.level == 1 && childrenVisited(t.get(), f))
            for (int r : face.ref) {
                EXPECT_GE(t->vertState[r].weight, 0.6f) << "vertex " << r;
                floored += t->vertState[r].weight == 0.6f;
            }
    }
    EXPECT_GT(floored, 0);
}

namespace {

struct Call {
    int face, vertex;
    ztVec3 eye;
};
std::vector<Call> calls;
std::map<int, float> answers;

float answer(ztTerrain *, ztVec3 eye, int face, int vertex)
{
    calls.push_back({face, vertex, eye});
    auto it = answers.find(vertex);
    return it == answers.end() ? 0.0f : it->second;
}

} // namespace

TEST(TerrainWeights, TheEvaluationFunction)
{
    TerrainPtr t = gridTerrain(Grid{1, 3});
    t->setEvalMethod(ZTASD_EVAL_CALLBACK);
    const ztVec3 eye(0.25f, 0.5f, 2);
    const View view{eye, {}, 1};

    // Without a function every vertex stays on the coarse surface.
    evaluateFrame(t.get(), {view});
    EXPECT_EQ(outputList(t.get()), (std::vector<int>{0, 1}));

    // The function is asked for each refinement vertex of a face being
    // refined, with that face and the eye; its answers are clamped, NaN
    // read as the coarse surface.
    t->setEvalFunc(answer);
    const ztTerrainFace &base = t->faces[0];
    answers = {{base.ref[0], -0.5f},
               {base.ref[1], 1.5f},
               {base.ref[2], std::numeric_limits<float>::quiet_NaN()}};
    calls.clear();
    evaluateFrame(t.get(), {view});
    std::map<int, int> asked;
    for (const Call &c : calls) {
        asked[c.vertex]++;
        EXPECT_EQ(memcmp(&c.eye, &eye, sizeof eye), 0);
        bool owns = false;
        for (int r : t->faces[c.face].ref)
            owns |= r == c.vertex;
        EXPECT_TRUE(owns) << "face " << c.face << " vertex " << c.vertex;
    }
    for (const auto &a : asked)
        EXPECT_EQ(a.second, 1) << "vertex " << a.first << " asked again in one pass";
    EXPECT_EQ(t->vertState[base.ref[0]].weight, 0.0f);
    EXPECT_EQ(t->vertState[base.ref[1]].weight, 1.0f);
    EXPECT_EQ(t->vertState[base.ref[2]].weight, 1.0f);
    EXPECT_TRUE(childrenVisited(t.get(), 0));

    // The floor of the function's weights is applied at the max morph depth
    // itself, whose faces are not refined.
    answers.clear();
    t->setMaxMorphDepth(1, 0.3f);
    evaluateFrame(t.get(), {view});
    int floored = 0;
    for (int f = 0; f < t->numFaces; f++) {
        const FaceState s = stateOf(t.get(), f);
        if (t->faces[f].level == 0 && s.visited) {
            for (int r : t->faces[f].ref)
                EXPECT_EQ(t->vertState[r].weight, 0.0f);
        }
        if (t->faces[f].level == 1 && s.visited) {
            EXPECT_EQ(s.output, 1);
            for (int r : t->faces[f].ref)
                floored += t->vertState[r].weight == 0.3f;
        }
    }
    EXPECT_GT(floored, 0);
}

TEST(TerrainWeights, MasksAndFixedWeights)
{
    TerrainPtr t = gridTerrain(Grid{2, 4});
    // A deep refinement vertex: one of a level-2 face's.
    int deep = -1, owner = -1;
    for (int f = 0; f < t->numFaces && deep < 0; f++)
        if (t->faces[f].level == 2) {
            owner = f;
            deep = t->faces[f].ref[0];
        }
    ASSERT_GE(deep, 0);
    ztTerrainLODRange lods[4] = {{3, 1}, {2, 1}, {1, 0.5f}, {0.5f, 0.25f}};
    t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 4, lods);
    const View far{ztVec3(40, 40, 10), {}, 1};
    evaluateFrame(t.get(), {far});
    EXPECT_EQ(stateOf(t.get(), owner).visited, 0);

    // Mask 0: full detail on the vertex and on every corner of the faces
    // above it, up to the base faces; the faces holding it refine even far
    // away.
    t->setMask(1, 0, deep);
    ASSERT_NE(t->vertMask, nullptr);
    EXPECT_EQ(t->maskInUse, 1);
    EXPECT_EQ(t->vertMask[deep] & 2, 2);
    for (int f = owner; f >= 0;) {
        for (int v : t->faces[f].vert)
            EXPECT_EQ(t->vertMask[v] & 2, 2) << "corner " << v << " of face " << f;
        int parent = -1;
        for (int p = 0; p < f; p++)
            for (int c : t->faces[p].child)
                if (c == f)
                    parent = p;
        f = parent;
    }
    evaluateFrame(t.get(), {far});
    EXPECT_EQ(t->vertState[deep].weight, 0.0f);
    EXPECT_TRUE(childrenVisited(t.get(), owner));

    // Back to evaluated weights.
    t->clearAllMasks(1);
    EXPECT_EQ(t->maskInUse, 0);
    EXPECT_EQ(t->vertMask[deep], 0);
    evaluateFrame(t.get(), {far});
    EXPECT_EQ(stateOf(t.get(), owner).visited, 0);

    // Mask 1 fixes the coarse surface; a fixed weight survives evaluation
    // only while a mask has the switch on.
    const View near{ztVec3(1, 1, 0.2f), {}, 1};
    const int base = t->faces[0].ref[0], other = t->faces[0].ref[1];
    t->setMorphWeight(other, 0.25f);
    evaluateFrame(t.get(), {near});
    EXPECT_EQ(t->vertState[other].weight, 0.0f);
    t->setMorphWeight(other, 0.25f);
    t->setMask(1, 1, base);
    evaluateFrame(t.get(), {near});
    EXPECT_EQ(t->vertState[base].weight, 1.0f);
    EXPECT_EQ(t->vertState[other].weight, 0.25f);
    t->unsetMorphWeight(other);
    evaluateFrame(t.get(), {near});
    EXPECT_EQ(t->vertState[other].weight, 0.0f);

    // Refusals.
    NotifyCapture notes(ZT_NFY_WARN);
    const int nv = t->numVerts;
    std::vector<unsigned char> before(t->vertMask, t->vertMask + nv);
    t->setMask(1, 1, nv);
    t->setMask(1, 0, -1);
    t->setMorphWeight(nv, 0.5f);
    t->unsetMorphWeight(-3);
    t->setMask(2, 0, 0);
    t->initMask(2);
    EXPECT_EQ(std::vector<unsigned char>(t->vertMask, t->vertMask + nv), before);
    t->setMask(1, 4, 0);
    t->clearAllMasks(3);
    EXPECT_EQ(t->maskInUse, 0);
    const std::string total = " is out of range. Total vertices " + std::to_string(nv);
    EXPECT_EQ(notes.lines(),
              (std::vector<std::string>{
                  "2/1 ztTerrain setMask _id " + std::to_string(nv) + total,
                  "2/1 ztTerrain setMask _id -1" + total,
                  "2/1 ztTerrain setMorphWeight _id " + std::to_string(nv) + " is out of range",
                  "2/1 ztTerrain unsetMorphWeight _id -3 is out of range",
                  "2/1 ztTerrain setMask _mask has invalid value",
                  "2/1 ztTerrain clearAllMasks has invalid mode"}));
}

TEST(TerrainRefine, FacesWithoutChildren)
{
    // Face 0 has no refinement vertices: output as it is; face 1 has them
    // but no children: output with them on its coarse edges.
    TerrainPtr t = newTerrain();
    ztTerrainVert *v = (ztTerrainVert *)ztCalloc(7, sizeof(ztTerrainVert), NULL);
    const float xy[7][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0.5f}, {1, 0.5f}, {0.5f, 1}};
    for (int i = 0; i < 7; i++) {
        v[i].v0.set(xy[i][0], xy[i][1], 0);
        v[i].vd.set(0, 0, i >= 4 ? 0.5f : 0);
        v[i].nbr[0] = v[i].nbr[1] = -1;
    }
    ztTerrainFace *f = (ztTerrainFace *)ztCalloc(2, sizeof(ztTerrainFace), NULL);
    const int corners[2][3] = {{0, 1, 2}, {2, 1, 3}}, refs[2][3] = {{-1, -1, -1}, {4, 5, 6}};
    for (int i = 0; i < 2; i++) {
        f[i].tsid = 2 * i + 1;
        for (int k = 0; k < 3; k++) {
            f[i].vert[k] = corners[i][k];
            f[i].ref[k] = refs[i][k];
        }
        for (int &c : f[i].child)
            c = -1;
    }
    ztTerrainLODRange lods[2] = {{100, 10}, {100, 10}};
    t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 2, lods);
    t->setAttr(ZTASD_ATTR_VERTICES, 0, 7, v);
    t->setAttr(ZTASD_ATTR_FACES, 0, 2, f);
    t->setNumBaseFaces(2);
    t->reconfig();
    evaluateFrame(t.get(), {View{ztVec3(0.5f, 0.5f, 0.1f), {}, 1}});
    EXPECT_EQ(outputList(t.get()), (std::vector<int>{0, 1}));
    for (int r = 4; r < 7; r++) {
        EXPECT_EQ(t->vertState[r].weight, 1.0f);
        EXPECT_EQ(t->vertState[r].flags & (2 | 4 | 16), 2 | 4 | 16);
    }
    // Two lone triangles, the refinement vertices placed but not used.
    const ztASDDataList *entry = t->getOutputList();
    ASSERT_EQ(entry->gsets->num, 1);
    ztGeoSet *g = (ztGeoSet *)entry->gsets->array[0];
    EXPECT_EQ(g->getNumPrims(), 2);
    EXPECT_EQ(g->getPrimLength(0), 3);
    EXPECT_EQ(g->getPrimLength(1), 3);
}

TEST(TerrainRefine, AFaceInsideEveryPlaneIsNotTestedAgain)
{
    // A child's box is moved off the view: under a parent inside every
    // plane it is not tested and stays; under a parent that crosses a
    // plane it is tested and dropped.
    for (bool crossing : {false, true}) {
        SCOPED_TRACE(crossing ? "parent crossing a plane" : "parent inside every plane");
        TerrainPtr t = gridTerrain(Grid{2, 3});
        ztTerrainLODRange lods[3] = {{50, 1}, {50, 1}, {50, 1}};
        t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 3, lods);
        const int child = t->faces[0].child[0];
        ztBox off;
        off.min.set(100, 100, 100);
        off.max.set(101, 101, 101);
        t->getFaceBBoxes();
        t->setFaceBBox(&off, child);
        std::vector<ztPlane> planes = {plane(1, 0, 0, 3), plane(0, 1, 0, 3), plane(-1, 0, 0, 1),
                                       plane(0, -1, 0, 1), plane(0, 0, 1, 10),
                                       plane(0, 0, -1, 10)};
        if (crossing)
            planes[0] = plane(1, 0, 0, 0.9f);
        evaluateFrame(t.get(), {View{ztVec3(0.3f, 0.3f, 1), planes, 1}});
        const FaceState parent = stateOf(t.get(), 0), kid = stateOf(t.get(), child);
        EXPECT_EQ(parent.visited, 1);
        EXPECT_EQ(t->faceFlags[0] & 0xBF, crossing ? 0x3E : 0xBF);
        EXPECT_EQ(kid.visited, 1);
        EXPECT_EQ(kid.output || childrenVisited(t.get(), child), !crossing);
    }
}

TEST(TerrainRefine, PiecesGiveTheOutputOfOnePass)
{
    TerrainPtr one = gridTerrain(Grid{4, 4}), three = gridTerrain(Grid{4, 4});
    ztTerrainLODRange lods[4] = {{6, 2}, {4, 1}, {2.5f, 1}, {1.5f, 1}};
    for (ztTerrain *t : {one.get(), three.get()})
        t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 4, lods);
    const View view{ztVec3(1.2f, 2.6f, 0.3f), {}, 1};
    evaluateFrame(one.get(), {view});
    evaluateFrame(three.get(), {view});
    const int visited = three->cursor.prevVisited;
    EXPECT_GT(visited, 100);

    // A piece other than the last takes at most load ratio times the
    // faces of the previous frame.
    three->setLoadRatio(0.25f);
    three->update();
    three->beginMesh();
    three->setEyePoint(view.eye, view.eye);
    three->evaluateMesh(0, 3, 1);
    EXPECT_EQ(three->cursor.read, (int)(0.25f * (float)visited));
    three->evaluateMesh(1, 3, 1);
    EXPECT_EQ(three->cursor.read, 2 * (int)(0.25f * (float)visited));
    three->evaluateMesh(3, 3, 1); // piece == pieces: nothing
    EXPECT_EQ(three->cursor.read, 2 * (int)(0.25f * (float)visited));
    three->evaluateMesh(2, 3, 1);
    three->endMesh();
    EXPECT_EQ(three->cursor.prevVisited, visited);
    // The same faces, weights and triangles (each call sorts the faces of
    // the level it ends in, so strips may be cut elsewhere).
    std::vector<int> a = outputList(three.get()), b = outputList(one.get());
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    EXPECT_EQ(weights(three.get()), weights(one.get()));
    EXPECT_EQ(frameTriangles(three.get()), frameTriangles(one.get()));
    EXPECT_GT(frameTriangles(one.get()).size(), 300u);
}

TEST(TerrainRefine, PassNumbersComingRoundClearTheStamps)
{
    // A face output in one pass, then left alone for 65536 passes, is not
    // taken for one of the current pass.
    TerrainPtr t = gridTerrain(Grid{1, 2});
    ztTerrainLODRange lods[2] = {{50, 1}, {50, 1}};
    t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 2, lods);
    evaluateFrame(t.get(), {View{ztVec3(0.5f, 0.5f, 1), {}, 1}});
    const int child = t->faces[0].child[0];
    ASSERT_EQ(stateOf(t.get(), child).output, 1);
    const View blind{ztVec3(0.5f, 0.5f, 1), {plane(1, 0, 0, -5)}, 1};
    for (int pass = 0; pass < 65536; pass++)
        evaluateFrame(t.get(), {blind});
    EXPECT_EQ(stateOf(t.get(), 0).visited, 1);
    EXPECT_EQ(stateOf(t.get(), child).visited, 0);
    // And refinement goes on as before.
    evaluateFrame(t.get(), {View{ztVec3(0.5f, 0.5f, 1), {}, 1}});
    EXPECT_EQ(stateOf(t.get(), child).output, 1);
}

TEST(TerrainRefine, AChildListedByEveryParentIsQueuedOnce)
{
    // Faces 0 and 1 list face 2 in every slot: the queue, one entry per
    // face, holds it once.
    TerrainPtr t = newTerrain();
    ztTerrainVert *v = (ztTerrainVert *)ztCalloc(4, sizeof(ztTerrainVert), NULL);
    const float xy[4][2] = {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0}};
    for (int i = 0; i < 4; i++) {
        v[i].v0.set(xy[i][0], xy[i][1], 0);
        v[i].nbr[0] = v[i].nbr[1] = -1;
    }
    ztTerrainFace *f = (ztTerrainFace *)ztCalloc(3, sizeof(ztTerrainFace), NULL);
    for (int i = 0; i < 3; i++) {
        for (int k = 0; k < 3; k++) {
            f[i].vert[k] = k;
            f[i].ref[k] = -1;
        }
        for (int &c : f[i].child)
            c = i < 2 ? 2 : -1;
        f[i].level = i < 2 ? 0 : 1;
        f[i].ref[0] = i < 2 ? 3 : -1;
    }
    ztTerrainLODRange lods[2] = {{50, 1}, {50, 1}};
    t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 2, lods);
    t->setAttr(ZTASD_ATTR_VERTICES, 0, 4, v);
    t->setAttr(ZTASD_ATTR_FACES, 0, 3, f);
    t->setNumBaseFaces(2);
    t->reconfig();
    evaluateFrame(t.get(), {View{ztVec3(0, 0, 1), {}, 1}});
    EXPECT_EQ(outputList(t.get()), (std::vector<int>{2}));
}

TEST(TerrainRefine, EachRunOfALevelIsSortedOnItsOwn)
{
    // Forty base faces refine into children whose levels go 1, 1, 2, 2
    // in the queue, 80 changes of level in one pass; the level-2 children
    // have the smaller strip ids. Each run of one level is sorted by strip
    // id on its own: sorting runs together would move every level-2 face
    // to the front.
    const int parents = 40, faces = parents * 5;
    TerrainPtr t = newTerrain();
    ztTerrainVert *v = (ztTerrainVert *)ztCalloc(parents * 6, sizeof(ztTerrainVert), NULL);
    ztTerrainFace *f = (ztTerrainFace *)ztCalloc(faces, sizeof(ztTerrainFace), NULL);
    for (int p = 0; p < parents; p++) {
        const float x = (float)p;
        const float xy[6][2] = {{x, 0},        {x + 1, 0},          {x, 1},
                                {x + 0.5f, 0}, {x + 0.5f, 0.5f}, {x, 0.5f}};
        for (int i = 0; i < 6; i++) {
            v[6 * p + i].v0.set(xy[i][0], xy[i][1], 0);
            v[6 * p + i].nbr[0] = v[6 * p + i].nbr[1] = -1;
        }
        ztTerrainFace &base = f[p];
        for (int k = 0; k < 3; k++) {
            base.vert[k] = 6 * p + k;
            base.ref[k] = 6 * p + 3 + k;
        }
        for (int c = 0; c < 4; c++) {
            const int id = parents + 4 * p + c;
            base.child[c] = id;
            ztTerrainFace &child = f[id];
            child.level = c < 2 ? 1 : 2;
            child.tsid = c < 2 ? 1000 + 2 * p + (1 - c) : 2 * p + (3 - c);
            for (int k = 0; k < 3; k++) {
                child.vert[k] = 6 * p + k;
                child.ref[k] = -1;
            }
            for (int &g : child.child)
                g = -1;
        }
    }
    ztTerrainLODRange lods[3] = {{500, 10}, {500, 10}, {500, 10}};
    t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 3, lods);
    t->setAttr(ZTASD_ATTR_VERTICES, 0, parents * 6, v);
    t->setAttr(ZTASD_ATTR_FACES, 0, faces, f);
    t->setNumBaseFaces(parents);
    t->reconfig();
    evaluateFrame(t.get(), {View{ztVec3(20, 0.5f, 0.1f), {}, 1}});
    std::vector<int> expected;
    for (int p = 0; p < parents; p++)
        for (int c : {1, 0, 3, 2})
            expected.push_back(parents + 4 * p + c);
    EXPECT_EQ(outputList(t.get()), expected);
}

TEST(TerrainRefine, LevelsPastTheLODTableDoNotRefine)
{
    // Faces that say they are of level 49 (their children too) read no LOD
    // range past the table: they stay as they are.
    TerrainPtr t = gridTerrain(Grid{1, 4}, [](Forest &fr) {
        for (ztTerrainFace &face : fr.faces)
            if (face.level >= 2)
                face.level = ZTASD_MAX_LODS - 1;
    });
    ztTerrainLODRange lods[ZTASD_MAX_LODS];
    for (ztTerrainLODRange &r : lods)
        r = {50, 1};
    t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, ZTASD_MAX_LODS, lods);
    evaluateFrame(t.get(), {View{ztVec3(0.5f, 0.5f, 0.5f), {}, 1}});
    int deep = 0;
    for (int f : outputList(t.get())) {
        EXPECT_EQ(t->faces[f].level, ZTASD_MAX_LODS - 1) << "face " << f;
        EXPECT_FALSE(childrenVisited(t.get(), f)) << "face " << f;
        deep++;
    }
    EXPECT_EQ(deep, 32);
}

TEST(TerrainRefine, RefusalsAndBadMethods)
{
    NotifyCapture notes(ZT_NFY_WARN);
    {
        TerrainPtr t = newTerrain();
        t->beginMesh();
        t->evaluateMesh(0, 1, 1);
        t->endMesh();
    }
    EXPECT_EQ(notes.lines(), (std::vector<std::string>{"2/5 ztTerrain:there is no data\n"}));
    notes.clear();
    // An unknown method refines nothing, yet the output stage runs: the
    // evaluation has its tree records and no geosets.
    for (int method : {0, 4}) {
        TerrainPtr t = gridTerrain(Grid{1, 2});
        t->setEvalMethod(method);
        evaluateFrame(t.get(), {View{ztVec3(0.5f, 0.5f, 1), {}, 1}});
        EXPECT_EQ(treeRecords(t.get()),
                  (std::vector<std::pair<int, int>>{{3, 1}, {1, 0}, {2, 0}}));
        EXPECT_EQ(t->getOutputList()->gsets->num, 0);
        EXPECT_EQ(outputList(t.get()), std::vector<int>());
    }
    EXPECT_EQ(notes.lines(),
              (std::vector<std::string>{"2/5 terrain eval method has invalid bitmask\n",
                                        "2/5 terrain eval method has invalid bitmask\n"}));
}
