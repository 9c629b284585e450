// The output stage: a coarse face split at its finer neighbours'
// refinement vertices by the pattern of its split mask, strips chained by
// strip id and cut at block ends, the 27 draw routines against numpy's
// values and the bindings of their table, the tree records of one or
// several evaluations and the changes of structure that rebuild them, the
// face state the queries read, and the debugging aids.
#include "forest.h"

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztList.h>
#include <ztPolytope.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

using namespace terraintest;
using zttest::NotifyCapture;

namespace {

// Weights the evaluation function gives refinement vertices (1 unless
// listed): a face refines when one of them is below 1.
std::map<int, float> weights;

float weightOf(ztTerrain *, ztVec3, int, int vertex)
{
    auto it = weights.find(vertex);
    return it == weights.end() ? 1.0f : it->second;
}

// A forest written by hand on the plane z = 0.
struct Hand {
    std::vector<ztTerrainVert> verts;
    std::vector<ztTerrainFace> faces;
    std::map<std::pair<int, int>, int> mids;

    int vert(float x, float y)
    {
        ztTerrainVert v = {};
        v.v0.set(x, y, 0);
        v.nbr[0] = v.nbr[1] = -1;
        verts.push_back(v);
        return (int)verts.size() - 1;
    }
    int mid(int a, int b)
    {
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        auto it = mids.find(key);
        if (it != mids.end())
            return it->second;
        const ztVec3 &p = verts[a].v0, &q = verts[b].v0;
        return mids[key] = vert((p[0] + q[0]) / 2, (p[1] + q[1]) / 2);
    }
    int face(int level, int tsid, int a, int b, int c)
    {
        faces.push_back(makeFace(level, tsid, a, b, c));
        return (int)faces.size() - 1;
    }
    // Refinement vertices at the edge midpoints.
    void splitEdges(int f)
    {
        for (int i = 0; i < 3; i++)
            faces[f].ref[i] = faces[f].refAttr[i] =
                mid(faces[f].vert[i], faces[f].vert[(i + 1) % 3]);
    }
    // Edges split and four children, with the strip ids given.
    void refine(int f, const int tsids[4])
    {
        splitEdges(f);
        const ztTerrainFace p = faces[f];
        const int a = p.vert[0], b = p.vert[1], c = p.vert[2];
        const int m0 = p.ref[0], m1 = p.ref[1], m2 = p.ref[2];
        const int kids[4][3] = {{a, m0, m2}, {m0, b, m1}, {m2, m1, c}, {m2, m0, m1}};
        for (int k = 0; k < 4; k++)
            faces[f].child[k] = face(p.level + 1, tsids[k], kids[k][0], kids[k][1], kids[k][2]);
    }
    TerrainPtr install(int baseFaces) const
    {
        TerrainPtr t = newTerrain();
        ztTerrainLODRange lods[2] = {{100, 1}, {100, 1}};
        t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 2, lods);
        void *v = ztMalloc((unsigned)(verts.size() * sizeof(ztTerrainVert)), NULL);
        memcpy(v, verts.data(), verts.size() * sizeof(ztTerrainVert));
        void *f = ztMalloc((unsigned)(faces.size() * sizeof(ztTerrainFace)), NULL);
        memcpy(f, faces.data(), faces.size() * sizeof(ztTerrainFace));
        t->setAttr(ZTASD_ATTR_VERTICES, 0, (int)verts.size(), v);
        t->setAttr(ZTASD_ATTR_FACES, 0, (int)faces.size(), f);
        t->setNumBaseFaces(baseFaces);
        t->reconfig();
        t->setEvalMethod(ZTASD_EVAL_CALLBACK);
        t->setEvalFunc(weightOf);
        return t;
    }
};

// A geoset's strips as vertex ids (found by their x, y).
std::vector<std::vector<int>> strips(ztGeoSet *g, const ztTerrain *t)
{
    void *list;
    unsigned short *index;
    g->getAttrLists(ZTGS_COORD3, &list, &index);
    const float *c = (const float *)list;
    std::vector<std::vector<int>> out;
    int at = 0;
    for (int p = 0; p < g->getNumPrims(); p++) {
        std::vector<int> s;
        for (int k = 0; k < g->getPrimLength(p); k++, at++) {
            const float *xy = c + 3 * index[at];
            int id = -1;
            for (int v = 0; v < t->numVerts && id < 0; v++)
                if (t->verts[v].v0[0] == xy[0] && t->verts[v].v0[1] == xy[1])
                    id = v;
            s.push_back(id);
        }
        out.push_back(s);
    }
    return out;
}

std::vector<int> lengths(ztGeoSet *g)
{
    std::vector<int> out;
    for (int p = 0; p < g->getNumPrims(); p++)
        out.push_back(g->getPrimLength(p));
    return out;
}

ztGeoSet *gsetAt(ztTerrain *t, int i)
{
    const ztASDDataList *entry = t->getOutputList();
    return i < entry->gsets->num ? (ztGeoSet *)entry->gsets->array[i] : NULL;
}

double twiceArea(const ztTerrain *t, int a, int b, int c)
{
    const ztVec3 &p = t->verts[a].v0, &q = t->verts[b].v0, &r = t->verts[c].v0;
    return ((double)q[0] - p[0]) * ((double)r[1] - p[1]) -
           ((double)q[1] - p[1]) * ((double)r[0] - p[0]);
}

} // namespace

TEST(TerrainEmission, SplitPatternsAndStripChaining)
{
    // A face F = (A, B, C) between three neighbours, neighbour i across
    // F's edge i; F has refinement vertices but no children, so it stays
    // coarse and takes the vertices of the neighbours that refine.
    Hand h;
    const int A = h.vert(0, 0), B = h.vert(4, 0), C = h.vert(0, 4);
    const int D = h.vert(2, -4), E = h.vert(4, 4), G = h.vert(-4, 2);
    const int lone[4] = {11, 13, 15, 17};
    const int n0 = h.face(0, 3, B, A, D), n1 = h.face(0, 5, C, B, E), n2 = h.face(0, 7, A, C, G);
    const int F = h.face(0, 1, A, B, C);
    for (int n : {n0, n1, n2})
        h.refine(n, lone);
    h.splitEdges(F);
    const int corners[3] = {A, B, C};
    const int refs[3] = {h.faces[F].ref[0], h.faces[F].ref[1], h.faces[F].ref[2]};
    const TerrainPtr t = h.install(4);
    const int triangles[8] = {1, 2, 2, 3, 2, 3, 3, 4};
    for (int mask = 0; mask < 8; mask++) {
        SCOPED_TRACE(testing::Message() << "split mask " << mask);
        weights.clear();
        const int neighbours[3] = {n0, n1, n2};
        for (int i = 0; i < 3; i++)
            if (mask & (1 << i))
                for (int r : h.faces[neighbours[i]].ref)
                    weights[r] = 0;
        evaluateFrame(t.get(), {View{ztVec3(0, 0, 10), {}, 1}});
        ztGeoSet *g = gsetAt(t.get(), 0);
        ASSERT_NE(g, nullptr);
        const auto s = strips(g, t.get());
        // F's strips come first (level 0, strip id 1): two for mask 7.
        std::vector<std::array<int, 3>> tris;
        for (size_t p = 0; p < (mask == 7 ? 2u : 1u); p++)
            for (size_t j = 0; j + 2 < s[p].size(); j++) {
                std::array<int, 3> tri = {s[p][j], s[p][j + 1], s[p][j + 2]};
                if (j % 2)
                    std::swap(tri[0], tri[1]);
                tris.push_back(tri);
            }
        ASSERT_EQ((int)tris.size(), triangles[mask]);
        // Every triangle faces the way F does, and together they cover F
        // once: F's edges (cut at their split vertices) once each in F's
        // direction, every inner edge twice, once each way.
        double area = 0;
        std::map<std::pair<int, int>, int> uses;
        for (const auto &tri : tris) {
            EXPECT_GT(twiceArea(t.get(), tri[0], tri[1], tri[2]), 0);
            area += twiceArea(t.get(), tri[0], tri[1], tri[2]);
            for (int k = 0; k < 3; k++)
                uses[{tri[k], tri[(k + 1) % 3]}]++;
        }
        EXPECT_EQ(area, twiceArea(t.get(), A, B, C));
        std::set<std::pair<int, int>> border;
        for (int i = 0; i < 3; i++) {
            const int a = corners[i], b = corners[(i + 1) % 3];
            if (mask & (1 << i)) {
                border.insert({a, refs[i]});
                border.insert({refs[i], b});
            } else {
                border.insert({a, b});
            }
        }
        for (const auto &u : uses) {
            EXPECT_EQ(u.second, 1) << u.first.first << "-" << u.first.second;
            const bool outer = border.count(u.first) > 0;
            EXPECT_EQ(uses.count({u.first.second, u.first.first}) > 0, !outer)
                << u.first.first << "-" << u.first.second;
        }
        for (const auto &b : border)
            EXPECT_EQ(uses.count(b), 1u) << b.first << "-" << b.second;
    }
}

TEST(TerrainEmission, StripsRunOverConsecutiveStripIds)
{
    // Faces with strip ids 4, 5, 6 (and 7) along a zigzag a b c d e f;
    // a neighbour N below face 5's edge b-d splits it when N refines.
    struct Case {
        const char *name;
        bool seven, split;
        int firstChildTsid;
        std::vector<int> lengths;
    };
    const Case cases[] = {
        {"4, 5, 6", false, false, 21, {3, 5}},
        {"4, 5, 6, 7", true, false, 21, {3, 6}},
        {"5 split", false, true, 21, {3, 4, 3, 3, 3, 3, 3}},
        {"5 split, 7 after 6", true, true, 21, {3, 4, 4, 3, 3, 3, 3}},
        {"6 before strip id 7 of the next level", false, true, 7, {3, 4, 3, 3, 3, 3, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Hand h;
        const int a = h.vert(0, 1), b = h.vert(0, 0), cc = h.vert(1, 1), d = h.vert(1, 0),
                  e = h.vert(2, 1), f = h.vert(2, 0), g = h.vert(0.5f, -1);
        const int n = h.face(0, 1, d, b, g);
        h.face(0, 4, a, b, cc);
        const int five = h.face(0, 5, cc, b, d);
        h.face(0, 6, cc, d, e);
        if (c.seven)
            h.face(0, 7, e, d, f);
        const int base = (int)h.faces.size();
        const int tsids[4] = {c.firstChildTsid, 23, 25, 27};
        h.refine(n, tsids);
        h.faces[five].ref[1] = h.faces[five].refAttr[1] = h.mid(b, d);
        const TerrainPtr t = h.install(base);
        weights.clear();
        if (c.split)
            for (int r : h.faces[n].ref)
                weights[r] = 0;
        evaluateFrame(t.get(), {View{ztVec3(0, 0, 10), {}, 1}});
        ztGeoSet *gs = gsetAt(t.get(), 0);
        ASSERT_NE(gs, nullptr);
        EXPECT_EQ(lengths(gs), c.lengths);
        const auto s = strips(gs, t.get());
        if (!c.split) {
            std::vector<int> run = {a, b, cc, d, e};
            if (c.seven)
                run.push_back(f);
            EXPECT_EQ(s[1], run);
        } else {
            EXPECT_EQ(s[0], (std::vector<int>{a, b, cc}));
            EXPECT_EQ(s[1], (std::vector<int>{d, cc, h.mid(b, d), b})); // mask 2: 2, 0, 4, 1
            EXPECT_EQ(s[2], c.seven ? (std::vector<int>{cc, d, e, f})
                                    : (std::vector<int>{cc, d, e}));
        }
    }
}

TEST(TerrainEmission, AStripEndsWithItsBlock)
{
    // 9248 faces in pairs of strip ids 4q, 4q + 1, one lone face first:
    // the face at the end of the first block has an even strip id whose
    // successor opens the next block, and stands alone.
    Forest fr = buildGrid(Grid{68, 1});
    fr.faces[0].tsid = -1;
    fr.faces[1].tsid = 4 * 68 * 68 + 7;
    TerrainPtr t = newTerrain();
    install(t.get(), fr);
    t->reconfig();
    evaluateFrame(t.get(), {View{ztVec3(1, 1, 5), {}, 1}});
    ASSERT_EQ(t->getOutputList()->gsets->num, 2);
    const std::vector<int> first = lengths(gsetAt(t.get(), 0));
    ASSERT_EQ(first.size(), 4501u);
    EXPECT_EQ(first.front(), 3);
    EXPECT_EQ(first.back(), 3);
    EXPECT_EQ(std::count(first.begin(), first.end(), 4), 4499);
    const std::vector<int> second = lengths(gsetAt(t.get(), 1));
    EXPECT_EQ(second.front(), 3);
    EXPECT_EQ(second.back(), 3);
    int entries = 0;
    for (int n : second)
        entries += n;
    EXPECT_EQ(entries, 3 + 4 * ((9248 - 9000 - 2) / 2) + 3);
}

TEST(TerrainOutput, TheDrawRoutinesAndTheirTable)
{
    typedef ztTerrain::DrawRoutine R;
    const std::map<int, R> table = {
        {0, &ztTerrain::Draw_V},          {1, &ztTerrain::Draw_VoT},
        {2, &ztTerrain::Draw_VT},         {10, &ztTerrain::Draw_VoC},
        {11, &ztTerrain::Draw_VoCoT},     {12, &ztTerrain::Draw_VoCT},
        {20, &ztTerrain::Draw_VC},        {21, &ztTerrain::Draw_VCoT},
        {22, &ztTerrain::Draw_VCT},       {100, &ztTerrain::Draw_VoN},
        {101, &ztTerrain::Draw_VoNoT},    {102, &ztTerrain::Draw_VoNT},
        {110, &ztTerrain::Draw_VoNoC},    {111, &ztTerrain::Draw_VoNoCoT},
        {112, &ztTerrain::Draw_VoNoCT},   {120, &ztTerrain::Draw_VoNC},
        {121, &ztTerrain::Draw_VoNCoT},   {122, &ztTerrain::Draw_VoNCT},
        {200, &ztTerrain::Draw_VN},       {201, &ztTerrain::Draw_VNoT},
        {202, &ztTerrain::Draw_VNT},      {210, &ztTerrain::Draw_VNoC},
        {211, &ztTerrain::Draw_VNoCoT},   {212, &ztTerrain::Draw_VNoCT},
        {220, &ztTerrain::Draw_VNC},      {221, &ztTerrain::Draw_VNCoT},
        {222, &ztTerrain::Draw_VNCT},
    };
    for (int code = -1; code < 1000; code++) {
        auto it = table.find(code);
        EXPECT_TRUE(ztTerrain::drawRoutine(code) == (it == table.end() ? R(NULL) : it->second))
            << "code " << code;
    }

    // Each code from the morph mask and the bindings; a kind with digit 0
    // is bound in turn not at all, overall or per vertex (left out of the
    // mask, or in it when it is bound nowhere).
    const int attrs[3] = {ZTGS_NORMAL3, ZTGS_COLOR4, ZTGS_TEXCOORD2};
    SurfaceCheck check;
    int i = 0;
    for (const auto &entry : table) {
        const int code = entry.first;
        const int digits[3] = {code / 100, code / 10 % 10, code % 10};
        SCOPED_TRACE(testing::Message() << "code " << code);
        int perVertex = 0, overall = 0, mask = 0;
        for (int k = 0; k < 3; k++) {
            const int bit = ZTASD_NORMALS << k;
            const int unmasked = (i + k) % 3;
            if (digits[k] == 2 || (digits[k] == 0 && unmasked == 2))
                perVertex |= bit;
            if (digits[k] == 1 || (digits[k] == 0 && unmasked == 1))
                overall |= bit;
            if (digits[k] != 0 || (unmasked == 0 && i % 2))
                mask |= bit;
        }
        i++;
        Forest fr = buildGrid(Grid{2, 3, 1.0f, 1, perVertex});
        fr.overallKinds = overall;
        fr.lods = {{2, 1}, {1.5f, 1}, {0.8f, 0.5f}};
        TerrainPtr t = newTerrain();
        install(t.get(), fr);
        t->reconfig();
        t->setMorphAttrs(mask);
        const View view{ztVec3(0.7f, 1.1f, 0.4f), {}, 1};
        evaluateFrame(t.get(), {view});
        check.add(t.get(), view, 0, "code " + std::to_string(code));
        ztGeoSet *g = gsetAt(t.get(), 0);
        ASSERT_NE(g, nullptr);
        void *list;
        unsigned short *coordIndex, *index;
        g->getAttrLists(ZTGS_COORD3, &list, &coordIndex);
        for (int k = 0; k < 3; k++) {
            g->getAttrLists(attrs[k], &list, &index);
            if (digits[k] == 1) {
                EXPECT_EQ(index, coordIndex) << "kind " << k;
            }
            if (digits[k] == 2) {
                EXPECT_NE(index, coordIndex) << "kind " << k;
            }
        }
    }
    check.run();
}

TEST(TerrainOutput, TreeRecordsOfOneAndOfSeveralEvaluations)
{
    // 20000 faces, no states, no rings: geosets of 9000, 9000 and 2000
    // faces; a vertex of two blocks is placed in both.
    {
        TerrainPtr t = newTerrain();
        install(t.get(), buildGrid(Grid{100, 1}));
        t->reconfig();
        evaluateFrame(t.get(), {View{ztVec3(1, 1, 5), {}, 1}});
        EXPECT_EQ(treeRecords(t.get()), (std::vector<std::pair<int, int>>{{3, 1}, {1, 3}, {2, 0}}));
        ASSERT_EQ(t->getOutputList()->gsets->num, 3);
        std::set<std::vector<float>> placed[3];
        for (int k = 0; k < 3; k++) {
            ztGeoSet *g = gsetAt(t.get(), k);
            int faces = 0;
            for (int n : lengths(g))
                faces += n - 2;
            EXPECT_EQ(faces, k < 2 ? 9000 : 2000);
            void *list;
            unsigned short *index;
            g->getAttrLists(ZTGS_COORD3, &list, &index);
            const float *c = (const float *)list;
            int entries = 0;
            for (int n : lengths(g))
                entries += n;
            for (int e = 0; e < entries; e++)
                placed[k].insert({c[3 * index[e]], c[3 * index[e] + 1], c[3 * index[e] + 2]});
        }
        std::vector<std::vector<float>> shared;
        std::set_intersection(placed[0].begin(), placed[0].end(), placed[1].begin(),
                              placed[1].end(), std::back_inserter(shared));
        EXPECT_GT(shared.size(), 0u);
    }

    // Two channels whose evaluations give 10 and 4 geosets; the next frame
    // updates the same records in place; a third channel, then one alone,
    // make records for exactly the frame's evaluations.
    TerrainPtr t = newTerrain();
    install(t.get(), buildGrid(Grid{212, 1}));
    t->reconfig();
    const View all{ztVec3(1, 1, 5), {}, 1}, part{ztVec3(1, 1, 5), {plane(1, 0, 0, 75.5f)}, 1};
    evaluateFrame(t.get(), {all, part});
    typedef std::vector<std::pair<int, int>> Records;
    EXPECT_EQ(treeRecords(t.get()), (Records{{3, 1}, {1, 10}, {2, 0}, {3, 1}, {1, 4}, {2, 10}}));
    EXPECT_EQ(t->getOutputList()->gsets->num, 14);
    std::vector<void *> before(t->getOutputList()->treeRecords->array,
                               t->getOutputList()->treeRecords->array + 6);
    const int serial = t->getOutputList()->changeCount;
    evaluateFrame(t.get(), {part, all});
    EXPECT_EQ(treeRecords(t.get()), (Records{{3, 1}, {1, 4}, {2, 0}, {3, 1}, {1, 10}, {2, 4}}));
    EXPECT_EQ(std::vector<void *>(t->getOutputList()->treeRecords->array,
                                  t->getOutputList()->treeRecords->array + 6),
              before);
    EXPECT_EQ(t->getOutputList()->changeCount, serial);
    evaluateFrame(t.get(), {part, all, part});
    EXPECT_EQ(treeRecords(t.get()), (Records{{3, 1}, {1, 4}, {2, 0}, {3, 1}, {1, 10}, {2, 4},
                                             {3, 1}, {1, 4}, {2, 14}}));
    EXPECT_GT(t->getOutputList()->changeCount, serial);
    const int three = t->getOutputList()->changeCount;
    evaluateFrame(t.get(), {part});
    EXPECT_EQ(treeRecords(t.get()), (Records{{3, 1}, {1, 4}, {2, 0}}));
    EXPECT_GT(t->getOutputList()->changeCount, three);
    EXPECT_EQ(t->getOutputList()->numEvals, 1);
    EXPECT_EQ(t->getOutputList()->gsets->num, 4);
}

TEST(TerrainOutput, RingsStatesAndChangesOfStructure)
{
    TerrainPtr t = newTerrain();
    Forest fr = buildGrid(Grid{4, 3, 1.0f, 2});
    for (int k = 0; k < 3; k++)
        fr.lods[k] = {3.0f - k, 0.5f};
    install(t.get(), fr);
    t->reconfig();
    giveStates(t.get(), 2);
    t->enableClipRings();
    const View near{ztVec3(0.3f, 0.4f, 0.2f), {}, 1}, far{ztVec3(40, 40, 5), {}, 1};
    evaluateFrame(t.get(), {near});

    // Per ring a count covering both states and the index of its first
    // geoset; the geosets of ring r in state order, bound by ring box r
    // (grown to hold them).
    typedef std::vector<std::pair<int, int>> Records;
    Records records = treeRecords(t.get());
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0], std::make_pair(3, 3));
    int first = 0;
    for (int r = 0; r < 3; r++) {
        SCOPED_TRACE(testing::Message() << "ring " << r);
        EXPECT_EQ(records[1 + 2 * r].first, 1);
        EXPECT_EQ(records[2 + 2 * r], std::make_pair(2, first));
        const int n = records[1 + 2 * r].second;
        EXPECT_GE(n, 1);
        int lastState = 0;
        for (int k = first; k < first + n; k++) {
            ztGeoSet *g = gsetAt(t.get(), k);
            const int state = g->getGState() == t->getGStates()[0] ? 0 : 1;
            EXPECT_EQ(g->getGState(), t->getGStates()[state]);
            EXPECT_GE(state, lastState);
            lastState = state;
            ztBox bound;
            ASSERT_EQ(g->getBound(&bound), 1);
            EXPECT_EQ(bound.contains(&t->getRingBoxes()[r]) & 4, 4);
        }
        first += n;
    }
    ztBox whole;
    t->getBBox(&whole);
    EXPECT_EQ(memcmp(&t->getRingBoxes()[0], &whole, sizeof whole), 0);

    // Far away every face is of level 0: the finer rings hold no geosets
    // and keep their pairs.
    const int serial = t->getOutputList()->changeCount;
    evaluateFrame(t.get(), {far});
    records = treeRecords(t.get());
    const int n0 = records[1].second;
    EXPECT_EQ(records, (Records{{3, 3}, {1, n0}, {2, 0}, {1, 0}, {2, n0}, {1, 0}, {2, n0}}));
    EXPECT_EQ(t->getOutputList()->changeCount, serial);

    // A change of the state count, of the LOD count or of the ring count
    // rebuilds the groups and the records.
    struct Change {
        const char *what;
        void (*apply)(ztTerrain *);
        Records want;
    };
    // A node's ring-box array, which the node keeps.
    static ztBox *nodeBoxes;
    nodeBoxes = (ztBox *)ztCalloc(2, sizeof(ztBox), NULL);
    const Change changes[] = {
        {"one state", [](ztTerrain *t) { t->setNumGStates(1); }, {{3, 3}, {1, 1}, {2, 0},
                                                                  {1, 0}, {2, 1}, {1, 0}, {2, 1}}},
        {"two LODs",
         [](ztTerrain *t) {
             ztTerrainLODRange lods[2] = {{3, 0.5f}, {2, 0.5f}};
             t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 2, lods);
         },
         {{3, 2}, {1, 1}, {2, 0}, {1, 0}, {2, 1}}},
        {"a node's two rings",
         [](ztTerrain *t) {
             t->setNumClipRings(1);
             t->setRingBoxes(nodeBoxes);
         },
         {{3, 1}, {1, 1}, {2, 0}}},
    };
    NotifyCapture notes(ZT_NFY_WARN);
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        const int before = t->getOutputList()->changeCount;
        c.apply(t.get());
        evaluateFrame(t.get(), {far});
        EXPECT_EQ(treeRecords(t.get()), c.want);
        EXPECT_GT(t->getOutputList()->changeCount, before);
        int count = 0;
        t->getFaceGroups(&count);
        EXPECT_EQ(count, c.want[0].second);
    }
    // The faces of the second state went to the first, with a warning for
    // each configuration of the groups.
    const std::string moved = "2/1 ztTerrain::groupFaces() face 2 gsid 1 is not below the 1 "
                              "geometry states; state 0 is used.";
    EXPECT_EQ(notes.lines(), (std::vector<std::string>{moved, moved, moved}));
    // The ring boxes a node hands over stay the node's: the terrain goes
    // without freeing them, and they are freed once, by their owner.
    t.reset();
    ztFree(nodeBoxes);
    EXPECT_EQ(notes.lines().size(), 3u);
}

TEST(TerrainOutput, FaceStatesAndFacesNotDrawn)
{
    Forest fr = buildGrid(Grid{2, 2});
    fr.faces[1].m = ZTASD_FACE_NODRAW;
    TerrainPtr t = newTerrain();
    install(t.get(), fr);
    t->reconfig();
    // Faces with x below 1 are in view, the others dropped at level 0.
    evaluateFrame(t.get(), {View{ztVec3(50, 50, 5), {plane(1, 0, 0, 0.99f)}, 1}});
    auto state = [&](int f) {
        int out = -5, seen = -5;
        float w[3] = {-5, -5, -5};
        t->getFaceState(f, &out, &seen, w);
        return std::vector<float>{(float)seen, (float)out, w[0], w[1], w[2]};
    };
    EXPECT_EQ(state(0), (std::vector<float>{1, 1, 0, 0, 0}));
    EXPECT_EQ(state(1), (std::vector<float>{1, 1, 0, 0, 0})); // output, though not drawn
    EXPECT_EQ(state(2), (std::vector<float>{1, 0, 0, 0, 0})); // dropped by the view
    EXPECT_EQ(state(t->faces[0].child[0]), (std::vector<float>{0, 0, 0, 0, 0}));
    ztGeoSet *g = gsetAt(t.get(), 0);
    ASSERT_NE(g, nullptr);
    // Face 0 alone (face 1 is not drawn), faces 4 and 5 in a strip.
    EXPECT_EQ(lengths(g), (std::vector<int>{3, 4}));
    EXPECT_EQ(state(4), (std::vector<float>{1, 1, 0, 0, 0}));

    NotifyCapture notes(ZT_NFY_WARN);
    int out = -5, seen = -5;
    float w[3] = {-5, -5, -5};
    t->getFaceState(-1, &out, &seen, w);
    t->getFaceState(t->numFaces, &out, &seen, w);
    EXPECT_EQ(out, -5);
    EXPECT_EQ(seen, -5);
    EXPECT_EQ(w[0], -5);
    EXPECT_EQ(notes.lines(), (std::vector<std::string>{
                                 "2/5 getFaceState:_faceid -1 is not valid.\n",
                                 "2/5 getFaceState:_faceid " + std::to_string(t->numFaces) +
                                     " is not valid.\n"}));
}

TEST(TerrainOutput, DebuggingAids)
{
    TerrainPtr t = newTerrain();
    install(t.get(), buildGrid(Grid{1, 2}));
    t->reconfig();
    evaluateFrame(t.get(), {View{ztVec3(5, 5, 5), {}, 1}});
    ztGeoSet *g = gsetAt(t.get(), 0);
    ASSERT_NE(g, nullptr);
    testing::internal::CaptureStdout();
    myprintGSet(g);
    myprintGSet(NULL);
    fflush(stdout);
    const std::string text = testing::internal::GetCapturedStdout();
    void *list;
    unsigned short *index;
    g->getAttrLists(ZTGS_COORD3, &list, &index);
    const float *c = (const float *)list;
    char line[160];
    snprintf(line, sizeof line, "print gset %p\nnumprims %d\n", (void *)g, g->getNumPrims());
    std::string want = line;
    for (int p = 0, e = 0; p < g->getNumPrims(); p++) {
        snprintf(line, sizeof line, "primLength %p, %d\n", (void *)g->getPrimLengths(),
                 g->getPrimLength(p));
        want += line;
        for (int k = 0; k < g->getPrimLength(p); k++, e++) {
            snprintf(line, sizeof line, "vindex %d, v(%f %f %f)\n", index[e], c[3 * index[e]],
                     c[3 * index[e] + 1], c[3 * index[e] + 2]);
            want += line;
        }
    }
    EXPECT_GT(g->getNumPrims(), 1);
    snprintf(line, sizeof line, "print gset %p\n", (void *)NULL);
    EXPECT_EQ(text, want + line);

    EXPECT_EQ(leaffaces(3, 1), 3);
    EXPECT_EQ(leaffaces(3, 3), 48);
    EXPECT_EQ(leaffaces(1, 40), INT_MAX);

    // The frustum's planes drawn as quadrilaterals on them.
    ztPolytope ptope;
    const ztPlane planes[6] = {plane(1, 0, 0, 5), plane(-1, 0, 0, 5), plane(0, 1, 0, 5),
                               plane(0, -1, 0, 5), plane(0, 0, 1, 5), plane(0, 0, -1, 5)};
    for (int p = 0; p < 6; p++)
        ptope.setFacet(p, &planes[p]);
    t->setPtope(&ptope);
    ztGeoSet *frame = new ztGeoSet;
    ztMemory::ref(frame);
    frame->setPrimType(ZTGS_QUADS);
    ztVec3 *coords = (ztVec3 *)ztMalloc(24 * sizeof(ztVec3), NULL);
    ztMemory::ref(coords);
    t->drawfrust(frame, coords);
    EXPECT_EQ(frame->getNumPrims(), 6);
    EXPECT_EQ(frame->getPrimType(), ZTGS_QUADS);
    for (int p = 0; p < 24; p++)
        EXPECT_NEAR(planes[p / 4].normal.dot(coords[p]), planes[p / 4].offset, 1e-2f) << p;
    qvUnrefDelete(frame);
    qvUnrefDelete(coords);

    t->setDrawCode(3);
    t->setStats();
    EXPECT_EQ(t->getDrawCode(), 11);
}
