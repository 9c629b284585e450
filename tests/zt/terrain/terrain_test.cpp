// The terrain's data and parameters: what setAttr installs and getAttr
// answers, the attribute layouts, the LOD-change flag, the parameter flux,
// the morph mask after update, the output pool's capacities and growth,
// and the object operations.
#include "forest.h"

#include <ztGeoSet.h>
#include <ztMemory.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

using namespace terraintest;
using zttest::NotifyCapture;

namespace {

void *floats(int n)
{
    return ztCalloc((unsigned int)n, sizeof(float), NULL);
}

struct Answer {
    int kinds, size;
    void *data;
};

Answer ask(ztTerrain *t, int which)
{
    Answer a = {-7, -7, (void *)&a};
    t->getAttr(which, &a.kinds, &a.size, &a.data);
    return a;
}

} // namespace

TEST(TerrainData, SetAttrAndGetAttr)
{
    TerrainPtr t = newTerrain();
    NotifyCapture notes(ZT_NFY_WARN);
    std::vector<ztTerrainLODRange> ranges(60);
    for (int i = 0; i < 60; i++)
        ranges[i] = {100.0f - i, 10.0f + i};
    void *verts = ztCalloc(10, sizeof(ztTerrainVert), NULL);
    void *faces = ztCalloc(4, sizeof(ztTerrainFace), NULL);
    void *overall = floats(18), *records = floats(12 * 5);

    // A step, then what getAttr answers for its `which`: kinds (-7 when
    // not written), count, array; the LOD-change flag; the layout.
    struct Step {
        const char *what;
        int which, kinds, size;
        void *data;
        Answer want;
        int lodChanged;
        int overallStride, overallOffsets[3], vertexStride, vertexOffsets[3];
    };
    ztTerrainParams *p = (ztTerrainParams *)t->getParams();
    const Step steps[] = {
        {"3 LOD ranges", ZTASD_ATTR_LOD_RANGES, 0, 3, ranges.data(), {-7, 3, p->lods}, 1,
         0, {0, 0, 0}, 0, {0, 0, 0}},
        {"3 again", ZTASD_ATTR_LOD_RANGES, 0, 3, ranges.data(), {-7, 3, p->lods}, 0,
         0, {0, 0, 0}, 0, {0, 0, 0}},
        {"60 are 50", ZTASD_ATTR_LOD_RANGES, 0, 60, ranges.data(), {-7, 50, p->lods}, 1,
         0, {0, 0, 0}, 0, {0, 0, 0}},
        {"-4 are 0", ZTASD_ATTR_LOD_RANGES, 0, -4, ranges.data(), {-7, 0, p->lods}, 1,
         0, {0, 0, 0}, 0, {0, 0, 0}},
        {"vertices", ZTASD_ATTR_VERTICES, 0, 10, verts, {-7, 10, verts}, 0,
         0, {0, 0, 0}, 0, {0, 0, 0}},
        {"faces", ZTASD_ATTR_FACES, 0, 4, faces, {-7, 4, faces}, 0, 0, {0, 0, 0}, 0, {0, 0, 0}},
        {"normals and colours overall", ZTASD_ATTR_OVERALL, ZTASD_NORMALS | ZTASD_COLORS, 1,
         overall, {12, 1, overall}, 0, 14, {0, 6, 14}, 0, {0, 0, 0}},
        {"colours and texture per vertex", ZTASD_ATTR_PER_VERTEX,
         ZTASD_COLORS | ZTASD_TEXCOORDS, 5, records, {24, 5, records}, 0,
         14, {0, 6, 14}, 12, {0, 0, 8}},
        {"texture overall again", ZTASD_ATTR_OVERALL, ZTASD_TEXCOORDS, 1, overall,
         {16, 1, overall}, 0, 4, {0, 0, 0}, 12, {0, 0, 8}},
    };
    t->lodChanged = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        t->setAttr(s.which, s.kinds, s.size, s.data);
        const Answer a = ask(t.get(), s.which);
        EXPECT_EQ(a.kinds, s.want.kinds);
        EXPECT_EQ(a.size, s.want.size);
        EXPECT_EQ(a.data, s.want.data);
        EXPECT_EQ(t->lodChanged, s.lodChanged);
        t->lodChanged = 0;
        EXPECT_EQ(t->overallStride, s.overallStride);
        EXPECT_EQ(t->vertexStride, s.vertexStride);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(t->overallOffset[k], s.overallOffsets[k]) << k;
            EXPECT_EQ(t->vertexOffset[k], s.vertexOffsets[k]) << k;
        }
    }
    // The first 50 ranges were copied; the kinds moved between bindings.
    EXPECT_EQ(memcmp(p->lods, ranges.data(), sizeof p->lods), 0);
    EXPECT_EQ(ask(t.get(), ZTASD_ATTR_PER_VERTEX).kinds, ZTASD_COLORS);
    EXPECT_EQ(t->binding[0], 0);
    EXPECT_EQ(t->binding[1], 128);
    EXPECT_EQ(t->binding[2], 64);

    // Work arrays: zeroed stamps, the closed face list, pass 0.
    EXPECT_EQ(t->faceList[0], -1);
    EXPECT_EQ(t->vertState[9].stamp, 0);
    EXPECT_EQ(t->faceChildCount[3], 0);
    EXPECT_EQ(t->evalPass, 0);

    // Another `which` installs nothing and takes no reference; getAttr
    // warns about it.
    void *other = floats(4);
    t->setAttr(4, 0, 1, other);
    EXPECT_EQ(ztGetRef(other), 0);
    ztFree(other);
    Answer a = ask(t.get(), 4);
    EXPECT_EQ(a.size, -7);
    EXPECT_TRUE(notes.has("getAttr: _which is not valid 4\n"));
}

TEST(TerrainData, InstallingAgainReleasesTheOldArray)
{
    TerrainPtr t = newTerrain();
    void *first = ztCalloc(8, sizeof(ztTerrainVert), NULL);
    void *second = ztCalloc(20, sizeof(ztTerrainVert), NULL);
    ztRef(first); // the test's own hold, to watch the terrain's go
    t->setAttr(ZTASD_ATTR_VERTICES, 0, 8, first);
    EXPECT_EQ(ztGetRef(first), 2);
    t->setAttr(ZTASD_ATTR_VERTICES, 0, 8, first);
    EXPECT_EQ(ztGetRef(first), 2);
    t->setAttr(ZTASD_ATTR_VERTICES, 0, 20, second);
    EXPECT_EQ(ztGetRef(first), 1);
    EXPECT_EQ(ztGetRef(second), 1);
    // The work arrays are the new count's: the last entry is there.
    t->vertState[19].stamp = 5;
    t->vertMorphLevel[19] = 5;
    qvUnrefDelete(first);
}

TEST(TerrainData, AFailedAllocationLeavesTheDataOut)
{
    TerrainPtr t = newTerrain();
    NotifyCapture notes(ZT_NFY_WARN);
    void *verts = ztCalloc(4, sizeof(ztTerrainVert), NULL);
    ztRef(verts);
    t->setAttr(ZTASD_ATTR_VERTICES, 0, INT_MAX, verts);
    ASSERT_EQ(notes.messages().size(), 1u);
    EXPECT_EQ(notes.messages()[0].errorClass, ZT_NFY_RESOURCE);
    EXPECT_EQ(notes.messages()[0].text,
              "ztTerrain::setAttr() cannot allocate the work arrays of 2147483647 vertices; the "
              "vertices are left out.");
    const Answer a = ask(t.get(), ZTASD_ATTR_VERTICES);
    EXPECT_EQ(a.size, 0);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(ztGetRef(verts), 1);
    qvUnrefDelete(verts);
}

TEST(TerrainParameters, DefaultsWritesAndUpdate)
{
    TerrainPtr t = newTerrain();
    int depth = 0;
    float floor = -1.0f;
    t->getMaxMorphDepth(&depth, &floor);
    EXPECT_EQ(t->getMorphAttrs(), -1);
    EXPECT_EQ(t->getEvalMethod(), ZTASD_EVAL_DIST);
    EXPECT_EQ(depth, 99999999);
    EXPECT_EQ(floor, 0.0f);
    EXPECT_EQ(t->getParams()->numLODs, 0);
    EXPECT_EQ(t->getParams()->clipRings, 0);
    EXPECT_EQ(t->getLoadRatio(), 0.5f);
    EXPECT_EQ(t->gstateChange, 1);
    EXPECT_EQ(t->lodChanged, 1);
    EXPECT_EQ(t->changeCount, 0);

    // Setters of one frame write one record, keeping each other's fields.
    t->setAttr(ZTASD_ATTR_PER_VERTEX, ZTASD_NORMALS | ZTASD_COLORS, 1, floats(14));
    t->setEvalMethod(ZTASD_EVAL_DIST2);
    t->setMaxMorphDepth(3, 0.25f);
    t->enableClipRings();
    const ztTerrainParams *written = t->getParams();
    t->update();
    t->getMaxMorphDepth(&depth, &floor);
    EXPECT_EQ(t->getEvalMethod(), ZTASD_EVAL_DIST2);
    EXPECT_EQ(depth, 3);
    EXPECT_EQ(floor, 0.25f);
    EXPECT_EQ(t->getParams()->clipRings, 1);
    EXPECT_EQ(t->getParams(), written); // one buffer in one process

    // An unset mask became the kinds bound per vertex at update; a set
    // one stays.
    EXPECT_EQ(t->getMorphAttrs(), ZTASD_NORMALS | ZTASD_COLORS);
    t->setMorphAttrs(ZTASD_TEXCOORDS);
    t->update();
    EXPECT_EQ(t->getMorphAttrs(), ZTASD_TEXCOORDS);
    // The evaluation reads its own copy, taken at its start.
    t->setEvalMethod(ZTASD_EVAL_CALLBACK);
    EXPECT_EQ(t->getSnapshot().evalMethod, ZTASD_EVAL_DIST);
    t->zt_takeSnapshot();
    EXPECT_EQ(t->getSnapshot().evalMethod, ZTASD_EVAL_CALLBACK);

    // Counters: states add to the state change count, rings and state
    // counts to the general one.
    ztGeoState **states = (ztGeoState **)ztCalloc(2, sizeof(ztGeoState *), NULL);
    t->setGStates(states);
    t->setGStates(states);
    t->setNumGStates(2);
    float radii[3] = {1, 2, 3};
    t->setClipRings(radii);
    t->setNumClipRings(3);
    EXPECT_EQ(t->gstateChange, 4);
    EXPECT_EQ(t->changeCount, 3);
    EXPECT_EQ(ztGetRef(states), 1);
    EXPECT_EQ(t->getGStates(), states);
    EXPECT_EQ(t->getNumGStates(), 2);
    EXPECT_EQ(t->getClipRings(), radii);
    EXPECT_EQ(t->getNumClipRings(), 3);
    t->setLoadRatio(0.75f);
    EXPECT_EQ(t->getLoadRatio(), 0.75f);
}

TEST(TerrainPool, CapacitiesAndGrowth)
{
    TerrainPtr t = newTerrain();
    t->setAttr(ZTASD_ATTR_FACES, 0, 3, ztCalloc(3, sizeof(ztTerrainFace), NULL));
    // Each request: the morph mask, the binding of normals and colours
    // (overall or not), n; then the pool position handed out and the index
    // capacities of coordinates, normals, colours and texture coordinates.
    struct Request {
        int mask;
        bool overall;
        int n;
        int position;
        int capacity[4];
    };
    const Request requests[] = {
        {0, false, 100, 0, {100, 0, 0, 0}},
        {ZTASD_NORMALS, false, 100, 1, {100, 300, 0, 0}},
        {-1, false, 50, 2, {50, 150, 150, 150}},
        // Next frame: the same geosets again; more than they hold grows to
        // the larger of n and twice the old room.
        {0, false, 150, 0, {200, 0, 0, 0}},
        {ZTASD_NORMALS | ZTASD_TEXCOORDS, true, 700, 1, {700, 2100, 0, 2100}},
        {ZTASD_COLORS, true, 60, 2, {100, 150, 300, 150}},
        {0, false, 10, 3, {10, 0, 0, 0}},
    };
    ztGeoSet *previous[4] = {};
    int frame = 0;
    for (const Request &r : requests) {
        SCOPED_TRACE(testing::Message() << "request " << (&r - requests));
        if (r.position == 0 && &r != requests) {
            t->resetMorphGSets();
            frame++;
        }
        t->setMorphAttrs(r.mask);
        t->zt_takeSnapshot();
        t->setAttr(ZTASD_ATTR_OVERALL, r.overall ? ZTASD_NORMALS | ZTASD_COLORS : 0, 1,
                   floats(14));
        ztGeoSet *g = t->getNewGSet(r.n, ZTGS_PER_VERTEX, ZTGS_TRISTRIPS);
        ASSERT_NE(g, nullptr);
        if (frame > 0 && r.position < 3) {
            EXPECT_EQ(g, previous[r.position]);
        }
        previous[r.position] = g;
        EXPECT_EQ(g->getPrimType(), ZTGS_TRISTRIPS);
        EXPECT_EQ(g->getAttrBind(ZTGS_COORD3), ZTGS_PER_VERTEX);
        // Kinds the mask leaves out: the default normal and colour bound
        // overall, unless the terrain binds them overall itself.
        void *list = NULL;
        unsigned short *index = NULL;
        for (int k = 0; k < 2; k++) {
            const int attr = k == 0 ? ZTGS_NORMAL3 : ZTGS_COLOR4;
            if (r.mask & (ZTASD_NORMALS << k)) {
                EXPECT_EQ(g->getAttrBind(attr), ZTGS_PER_VERTEX) << k;
                continue;
            }
            g->getAttrLists(attr, &list, &index);
            if (r.overall)
                continue;
            EXPECT_EQ(g->getAttrBind(attr), ZTGS_OVERALL) << k;
            ASSERT_NE(list, nullptr);
            ASSERT_NE(index, nullptr);
            EXPECT_EQ(index[0], 0);
            const float *v = (const float *)list;
            if (k == 0) {
                EXPECT_EQ(v[2], 1.0f);
            } else {
                EXPECT_EQ(v[0], 0.8f);
                EXPECT_EQ(v[3], 1.0f);
            }
        }
        // Capacities, seen through the index lists' block sizes.
        const int attrs[4] = {ZTGS_COORD3, ZTGS_NORMAL3, ZTGS_COLOR4, ZTGS_TEXCOORD2};
        for (int k = 0; k < 4; k++) {
            if (k > 0 && !(r.mask & (ZTASD_NORMALS << (k - 1))))
                continue;
            g->getAttrLists(attrs[k], &list, &index);
            EXPECT_GE(ztGetSize(index), (unsigned)r.capacity[k] * 2) << k;
            EXPECT_LT(ztGetSize(index), (unsigned)r.capacity[k] * 2 + 16) << k;
            EXPECT_GE(ztGetSize(list), 65000u * (k == 0 ? 12 : k == 1 ? 12 : k == 2 ? 16 : 8))
                << k;
        }
    }
}

TEST(TerrainObject, TypeCompareAndPrint)
{
    TerrainPtr a = newTerrain(), b = newTerrain();
    ASSERT_NE(ztTerrain::getClassType(), nullptr);
    EXPECT_STREQ(ztGetTypeName(a.get()), "ztTerrain");
    EXPECT_NE(ztIsOfType(a.get(), ztObject::getClassType()), 0);
    EXPECT_EQ(a->compare(a.get()), 0);
    EXPECT_EQ(a->compare(b.get()), a.get() < b.get() ? -1 : 1);
    EXPECT_EQ(b->compare(a.get()), -a->compare(b.get()));

    char *text = NULL;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    EXPECT_EQ(a->print(0, 0, "  ", out), 1);
    fclose(out);
    char want[64];
    snprintf(want, sizeof want, "  ztTerrain: %p\n", (void *)a.get());
    EXPECT_STREQ(text, want);
    free(text);
}
