// Segment sets against the finest resident surface, checked by numpy's
// Moller-Trumbore over the finest resident triangles: flat, hilly (at
// scales 1 and 10^5) and partly resident paged terrains; the
// discriminator's answers and the refused modes.
#include "forest.h"

#include <ztHit.h>
#include <ztSegSet.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

using namespace terraintest;

namespace {

// Writes the forest, its residency and the segments for the oracle; its
// answer per segment.
std::vector<std::string> finestOracle(ztTerrain *t, const ztSegSet &ss)
{
    Scratch dir;
    writeResidency(dir, t);
    // Seven floats go out for each segment, active or not, so a segment's number is also the index
    // of its answer line.
    std::vector<float> segs;
    for (const ztSeg &s : ss.segments)
        segs.insert(segs.end(), {s.pos[0], s.pos[1], s.pos[2], s.dir[0], s.dir[1], s.dir[2],
                                 s.length});
    writeBytes(dir.path("segs.bin"), segs.data(), segs.size() * sizeof(float));
    return oracle("segments " + dir.dir() + " " + std::to_string(t->getNumBaseFaces()));
}

// 32 segments over the box: most start above and point down, some
// start below and point up, some lie outside.
ztSegSet randomSegments(std::mt19937 &rng, const ztBox &box)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    ztSegSet ss = {};
    ss.segMode = ZTSS_TRIS | ZTSS_NORMALS;
    ss.activeSegs = 0xffffffffu;
    // The added 1 gives a flat terrain, whose box has no height, some depth to place the starts
    // in.
    const float w = box.max[0] - box.min[0], h = box.max[1] - box.min[1],
                dz = box.max[2] - box.min[2] + 1.0f;
    for (int i = 0; i < ZT_MAX_SEGS; i++) {
        ztSeg &s = ss.segments[i];
        const bool up = i % 5 == 4;
        // With 0.1 the start lies between 0.1 and 0.9 of the box's side. With -0.3 the factor 1 -
        // 2 * margin is 1.6 and the range is -0.3 to 1.3, so such a start may still fall inside.
        const float margin = i % 7 == 6 ? -0.3f : 0.1f; // some start outside
        // C++ does not fix the order in which these arguments draw from u, so one seed may give
        // other segments with another compiler; the oracle is sent the segments actually drawn.
        s.pos.set(box.min[0] + w * (margin + (1 - 2 * margin) * u(rng)),
                  box.min[1] + h * (margin + (1 - 2 * margin) * u(rng)),
                  up ? box.min[2] - dz * u(rng) : box.max[2] + dz * u(rng));
        s.dir.set(0.6f * (u(rng) - 0.5f), 0.6f * (u(rng) - 0.5f), up ? 1.0f : -1.0f);
        s.dir.normalize();
        // The far side of the box is at most 2 * dz away in height, and over 0.9 of the length is
        // vertical, so 4 * dz runs right through.
        s.length = 4 * dz;
    }
    return ss;
}

// Each record against the oracle's line: the face, point, normal and the
// face's final corners.
void expectNearest(ztTerrain *t, const ztSegSet &ss, ztHit **hits[], int answered,
                   const std::vector<std::string> &want, float tolerance, const std::string &name)
{
    ASSERT_EQ(want.size(), (size_t)ZT_MAX_SEGS) << name;
    int count = 0;
    for (int i = 0; i < ZT_MAX_SEGS; i++) {
        const ztHit *h = hits[i][0];
        const std::string at = name + " segment " + std::to_string(i);
        if (want[i] == "miss") {
            EXPECT_FALSE(h->status & ZTHITF_HIT) << at;
            continue;
        }
        count++;
        // The status is compared whole, so an extra flag fails just as a missing one does.
        ASSERT_EQ(h->status, (unsigned)(59 | ZTHITF_NORMAL)) << at;
        EXPECT_EQ(h->segIndex, i) << at;
        EXPECT_EQ(h->segSet, &ss) << at;
        // After the four characters skipped here, v[0] is the face, v[1] to v[3] the point and
        // v[4] to v[6] the normal.
        const std::vector<float> v = floats(want[i].substr(4));
        EXPECT_EQ(h->reserved, (int)v[0]) << at;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(h->point[k], v[1 + k], tolerance) << at;
            EXPECT_NEAR(h->normal[k], v[4 + k], 1e-4f) << at;
        }
        const int f = h->reserved;
        // The index is checked before it reaches the face array. The corners are then compared
        // exactly, since they must equal the stored v0 values, while the point gets a tolerance.
        ASSERT_TRUE(f >= 0 && f < t->numFaces) << at;
        for (int c = 0; c < 3; c++)
            EXPECT_TRUE(h->triVerts[c] == t->verts[t->faces[f].vert[c]].v0) << at;
    }
    EXPECT_EQ(answered, count) << name;
}

} // namespace

TEST(TerrainIsect, NearestFinestTriangle)
{
    std::mt19937 rng(6601);
    struct Case {
        const char *name;
        bool flat;
        float scale;
    } cases[] = {{"flat", true, 1}, {"hilly", false, 1}, {"hilly at 10^5", false, 1e5f}};
    for (const Case &c : cases) {
        // Four quads of side 4 make a surface 16 wide; its 32 base faces, split three times, give
        // 2048 finest triangles.
        Forest fr = buildGrid(Grid{4, 4, 4.0f});
        if (c.flat)
            flatten(fr);
        scale(fr, c.scale);
        TerrainPtr t = terrainOf(fr);
        ztBox box;
        t->getBBox(&box);
        for (int round = 0; round < 3; round++) {
            ztSegSet ss = randomSegments(rng, box);
            ztHit **hits[ZT_MAX_SEGS];
            const int n = t->isect(&ss, hits);
            // The tolerance follows the surface's width of 16 * scale: 3.2e-4 at scale 1, and 32
            // at 10^5, where the terrain is 1.6 million wide.
            expectNearest(t.get(), ss, hits, n, finestOracle(t.get(), ss), 2e-5f * c.scale * 16,
                          std::string(c.name) + " round " + std::to_string(round));
        }
    }
}

TEST(TerrainIsect, PartlyResidentPagedTerrain)
{
    PagedForest pf(Grid{2, 3, 4.0f, 1});
    TerrainPtr t = pf.load();
    // LOD 2's tile (1, 1) and LOD 1's tile (0, 1) leave: the faces above
    // them are the finest resident surface there.
    for (const auto &tile : {std::array<short, 3>{2, 1, 1}, std::array<short, 3>{1, 0, 1}}) {
        short cell[2];
        const short xy[2] = {tile[1], tile[2]};
        t->cachemap(xy, cell, tile[0]);
        TerrainTile request = {t.get(), xy[0], xy[1], cell[0], cell[1], tile[0]};
        t->invalidateTile(&request);
    }
    int held = 0;
    // Counts faces whose children exist but are not all paged in; with none, the rounds below
    // would not reach the partly resident case.
    for (int f = 0; f < t->numFaces; f++)
        held += t->faces[f].child[0] != -1 && !t->areChildrenPagedIn(f);
    ASSERT_GT(held, 0);
    ztBox box;
    t->getBBox(&box);
    std::mt19937 rng(6602);
    for (int round = 0; round < 3; round++) {
        ztSegSet ss = randomSegments(rng, box);
        ztHit **hits[ZT_MAX_SEGS];
        const int n = t->isect(&ss, hits);
        expectNearest(t.get(), ss, hits, n, finestOracle(t.get(), ss), 1e-4f,
                      "round " + std::to_string(round));
    }
}

namespace {

// The discriminator receives only the hit, so the test steers it and counts its calls through
// these globals, which have to be set before each isect that relies on them.
int calls = 0;
int answer = 0;
int judge(ztHit *)
{
    calls++;
    return answer;
}

} // namespace

TEST(TerrainIsect, DiscriminatorAnswers)
{
    Forest fr = buildGrid(Grid{4, 4, 4.0f});
    TerrainPtr t = terrainOf(fr);
    ztBox box;
    t->getBBox(&box);
    // Segments following the mean slope of the hills, each crossing the
    // waves more than once.
    ztSegSet ss = {};
    ss.segMode = ZTSS_TRIS;
    ss.discriminator = judge;
    ss.activeSegs = 0xfu;
    for (int i = 0; i < 4; i++) {
        const float y = 1.3f + 4.0f * i;
        // The start lies on 0.15x - 0.05y, the height field without its waves, and the direction
        // stays on that plane. A length of 15 ends near x = 15.3, still over the 16-wide surface.
        ss.segments[i].pos.set(0.5f, y, 0.075f - 0.05f * y);
        ss.segments[i].dir.set(1.0f, 0.0f, 0.15f);
        ss.segments[i].dir.normalize();
        ss.segments[i].length = 15.0f;
    }
    ztHit **hits[ZT_MAX_SEGS];
    // Reversed, the nearest crossing is the farthest along the segment.
    ztSegSet back = ss;
    for (int i = 0; i < 4; i++) {
        ztSeg &s = back.segments[i];
        // The start moves to the far end while the direction still points there; negating first
        // would send it the other way.
        s.pos.addScaled(s.pos, s.length, s.dir);
        s.dir.negate(s.dir);
    }
    const std::vector<std::string> nearest = finestOracle(t.get(), ss),
                                    farthest = finestOracle(t.get(), back);
    int crossings = 0;
    for (int i = 0; i < 4; i++) {
        // The cases below parse these lines as hits, so a miss has to end the test here.
        ASSERT_NE(nearest[i], "miss") << i;
        crossings += nearest[i] != farthest[i];
    }
    ASSERT_GT(crossings, 0) << "no segment crosses twice";

    struct Case {
        const char *name;
        int answer;
        int hit;        // segments with a record
        int calls;      // discriminator calls, -1: any
        const std::vector<std::string> *want;
    } cases[] = {
        {"0x800 keeps the nearest", ZTDISC_CLIP_END, 4, -1, &nearest},
        {"0x400 keeps the farthest", ZTDISC_CLIP_START, 4, -1, &farthest},
        {"0x100 rejects every hit", ZTDISC_IGNORE | ZTDISC_CLIP_END, 0, -1, NULL},
        {"2 stops each segment at its first hit", ZTDISC_STOP, 4, 4, NULL},
        {"2 with 0x200 stops them all", ZTDISC_STOP | ZTDISC_ALL, 1, 1, NULL},
    };
    for (const Case &c : cases) {
        answer = c.answer;
        calls = 0;
        const int n = t->isect(&ss, hits);
        EXPECT_EQ(n, c.hit) << c.name;
        if (c.calls >= 0) {
            EXPECT_EQ(calls, c.calls) << c.name;
        }
        // Cases without a wanted list check the counts alone.
        for (int i = 0; c.want != NULL && i < 4; i++) {
            const std::vector<float> v = floats((*c.want)[i].substr(4));
            EXPECT_EQ(hits[i][0]->reserved, (int)v[0]) << c.name << " segment " << i;
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(hits[i][0]->point[k], v[1 + k], 1e-4f) << c.name << " segment " << i;
        }
    }

    // Refused modes leave the records alone.
    answer = ZTDISC_CLIP_END;
    // This run fills the records first, so a hit flag still set after the refused calls shows that
    // they did not clear it.
    ASSERT_EQ(t->isect(&ss, hits), 4);
    for (const int mode : {0, ZTSS_NORMALS, ZTSS_TRIS | ZTSS_CULL_BACK | ZTSS_CULL_FRONT}) {
        ztSegSet refused = ss;
        refused.segMode = mode;
        calls = 0;
        EXPECT_EQ(t->isect(&refused, hits), 0) << mode;
        EXPECT_EQ(calls, 0) << mode;
        EXPECT_TRUE(hits[0][0]->status & ZTHITF_HIT) << mode;
    }
}
