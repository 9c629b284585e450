// Valid maps against a model that knows only which virtual quanta of a
// level are valid: a load makes its box valid, everything that left the
// map range invalid, and every other position sharing storage with the box
// (the box moved by whole periods) invalid.
#include <ztTextureValidMap.h>
#include <qvInit.h>

#include "qv/runtime/printed.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using zttest::NotifyCapture;
using zttest::printed;

struct Config {
    int vs, vt, ms, mt, ps, pt, qs, qt;
};

int minI(int a, int b) { return a < b ? a : b; }
int maxI(int a, int b) { return a > b ? a : b; }

class LevelModel {
public:
    LevelModel(const Config &c, int level)
    {
        const int v[2] = {c.vs, c.vt}, m[2] = {c.ms, c.mt}, p[2] = {c.ps, c.pt},
                  q[2] = {c.qs, c.qt};
        for (int a = 0; a < 2; a++) {
            size[a] = maxI(v[a] >> level, 1);
            map[a] = minI(size[a], m[a]);
            period[a] = minI(size[a], p[a]);
            quantum[a] = minI(period[a], q[a]);
            cells[a] = size[a] / quantum[a];
            origin[a] = 0;
        }
        valid.assign((size_t)cells[0] * cells[1], false);
    }

    // A load of an aligned box [b0, b1) in texels.
    void load(const int b0[2], const int b1[2])
    {
        for (int a = 0; a < 2; a++) {
            if (b0[a] < origin[a])
                origin[a] = b0[a];
            if (b1[a] > origin[a] + map[a])
                origin[a] = b1[a] - map[a];
        }
        for (int y = 0; y < cells[1]; y++) {
            for (int x = 0; x < cells[0]; x++) {
                const int c[2] = {x * quantum[0], y * quantum[1]};
                bool inBox = true, shared = true, inRange = true;
                for (int a = 0; a < 2; a++) {
                    inBox = inBox && c[a] >= b0[a] && c[a] < b1[a];
                    int w = b1[a] - b0[a];
                    int d = ((c[a] - b0[a]) % period[a] + period[a]) % period[a];
                    shared = shared && (w >= period[a] || d < w);
                    inRange = inRange && c[a] >= origin[a] && c[a] < origin[a] + map[a];
                }
                auto v = valid[(size_t)y * cells[0] + x];
                if (inBox)
                    v = true;
                else if (shared || !inRange)
                    v = false;
            }
        }
    }

    // Every quantum the box [s, s + ws) x [t, t + wt) touches is valid and
    // the box lies in the map range.
    int isValid(int s, int t, int ws, int wt) const
    {
        if (ws == 0 || wt == 0)
            return 1;
        if (s < origin[0] || t < origin[1] || s + ws > origin[0] + map[0] ||
            t + wt > origin[1] + map[1])
            return 0;
        for (int y = t / quantum[1]; y <= (t + wt - 1) / quantum[1]; y++)
            for (int x = s / quantum[0]; x <= (s + ws - 1) / quantum[0]; x++)
                if (!valid[(size_t)y * cells[0] + x])
                    return 0;
        return 1;
    }

    int size[2], map[2], period[2], quantum[2], cells[2], origin[2];
    std::vector<bool> valid;
};

class ValidMapTest : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
};

TEST_F(ValidMapTest, LevelRecordsFollowTheRequestedSizes)
{
    ztTextureValidMap *map = ztNewTextureValidMap(8192, 8192, 1024, 1024, 512, 512, 8, 8, NULL);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getNumLevels(), 14);
    const ztTextureValidMapLevel *l0 = map->getLevel(0);
    EXPECT_EQ(l0->levelSize[0], 8192);
    EXPECT_EQ(l0->mapSize[1], 1024);
    EXPECT_EQ(l0->period[0], 512);
    EXPECT_EQ(l0->quantum[0], 8);
    EXPECT_EQ(l0->log2Quantum[1], 3);
    EXPECT_EQ(l0->mapMask[0], 1023);
    EXPECT_EQ(l0->levelMask[0], 8191);
    const ztTextureValidMapLevel *l4 = map->getLevel(4); // 512 wide
    EXPECT_EQ(l4->mapSize[0], 512);
    EXPECT_EQ(l4->period[0], 512);
    const ztTextureValidMapLevel *l13 = map->getLevel(13);
    for (int a = 0; a < 2; a++) {
        EXPECT_EQ(l13->levelSize[a], 1);
        EXPECT_EQ(l13->mapSize[a], 1);
        EXPECT_EQ(l13->period[a], 1);
        EXPECT_EQ(l13->quantum[a], 1);
    }
    EXPECT_EQ(map->getLevel(14), nullptr);

    // A non-square virtual size takes its level count from the larger side.
    ztTextureValidMap *wide = ztNewTextureValidMap(256, 16, 64, 64, 64, 64, 1, 1, NULL);
    EXPECT_EQ(wide->getNumLevels(), 9);
    EXPECT_EQ(wide->getLevel(5)->levelSize[1], 1);
    qvDelete(wide);
    qvDelete(map);

    EXPECT_EQ(ztTextureValidMap::floorlog2int(0), -1);
    EXPECT_EQ(ztTextureValidMap::floorlog2int(-4), -1);
    EXPECT_EQ(ztTextureValidMap::floorlog2int(1), 0);
    EXPECT_EQ(ztTextureValidMap::floorlog2int(1023), 9);
    EXPECT_EQ(ztTextureValidMap::floorlog2int(1024), 10);
}

TEST_F(ValidMapTest, LoadsAgainstTheModel)
{
    // Map equal to the period, map wider than the period, period of one
    // quantum, quanta of one texel, non-square levels.
    const Config configs[] = {
        {64, 64, 16, 16, 16, 16, 4, 4},
        {64, 32, 32, 16, 8, 8, 2, 4},
        {32, 32, 16, 16, 4, 4, 4, 4},
        {16, 64, 8, 16, 8, 4, 1, 1},
        {128, 128, 64, 64, 16, 32, 8, 8},
    };
    for (const Config &c : configs) {
        ztTextureValidMap *map = ztNewTextureValidMap(c.vs, c.vt, c.ms, c.mt, c.ps, c.pt, c.qs,
                                                      c.qt, NULL);
        ASSERT_NE(map, nullptr);
        std::vector<LevelModel> model;
        for (int i = 0; i < map->getNumLevels(); i++)
            model.emplace_back(c, i);
        std::mt19937 rng(1234u + (unsigned)c.vs * 7u + (unsigned)c.ps);
        for (int step = 0; step < 600; step++) {
            int level = (int)(rng() % (unsigned)map->getNumLevels());
            LevelModel &m = model[level];
            int b0[2], b1[2];
            for (int a = 0; a < 2; a++) {
                int q = m.quantum[a];
                int w = q * (int)(rng() % (unsigned)(m.map[a] / q + 1));
                int s = q * (int)(rng() % (unsigned)((m.size[a] - w) / q + 1));
                b0[a] = s;
                b1[a] = s + w;
            }
            ASSERT_EQ(map->recordTexLoad(level, b0[0], b0[1], b1[0] - b0[0], b1[1] - b0[1]), 1);
            if (b1[0] > b0[0] && b1[1] > b0[1])
                m.load(b0, b1);
            const ztTextureValidMapLevel *l = map->getLevel(level);
            ASSERT_EQ(l->origin[0], m.origin[0]) << "step " << step;
            ASSERT_EQ(l->origin[1], m.origin[1]) << "step " << step;
            // Every quantum of the level, then boxes of any alignment.
            for (int y = 0; y < m.cells[1]; y++)
                for (int x = 0; x < m.cells[0]; x++)
                    ASSERT_EQ(map->isValid(level, x * m.quantum[0], y * m.quantum[1],
                                           m.quantum[0], m.quantum[1]),
                              m.isValid(x * m.quantum[0], y * m.quantum[1], m.quantum[0],
                                        m.quantum[1]))
                        << "config " << c.vs << "x" << c.vt << " period " << c.ps
                        << " step " << step << " level " << level << " quantum " << x << ","
                        << y;
            for (int k = 0; k < 20; k++) {
                int s = (int)(rng() % (unsigned)m.size[0]);
                int t = (int)(rng() % (unsigned)m.size[1]);
                int ws = (int)(rng() % (unsigned)(m.size[0] - s + 1));
                int wt = (int)(rng() % (unsigned)(m.size[1] - t + 1));
                ASSERT_EQ(map->isValid(level, s, t, ws, wt), m.isValid(s, t, ws, wt))
                    << "step " << step << " level " << level << " box " << s << "," << t
                    << " " << ws << "x" << wt;
            }
        }
        qvDelete(map);
    }
}

TEST_F(ValidMapTest, RangeMovesClearWhatTheyTakeOver)
{
    ztTextureValidMap *map = ztNewTextureValidMap(2048, 1024, 1024, 1024, 1024, 1024, 256, 256,
                                                  NULL);
    // Fill the whole range [0, 1024) of level 0.
    ASSERT_EQ(map->recordTexLoad(0, 0, 0, 1024, 1024), 1);
    EXPECT_EQ(map->isValid(0, 0, 0, 1024, 1024), 1);
    // A load of [1024, 1536) x [0, 512) moves the range to [512, 1536):
    // map columns 0-511 now stand for [1024, 1536) and are cleared except
    // for the load itself.
    ASSERT_EQ(map->recordTexLoad(0, 1024, 0, 512, 512), 1);
    const ztTextureValidMapLevel *l = map->getLevel(0);
    EXPECT_EQ(l->origin[0], 512);
    EXPECT_EQ(l->origin[1], 0);
    EXPECT_EQ(map->isValid(0, 512, 0, 512, 1024), 1);   // kept
    EXPECT_EQ(map->isValid(0, 1024, 0, 512, 512), 1);   // the load
    EXPECT_EQ(map->isValid(0, 1024, 512, 512, 512), 0); // taken over, cleared
    EXPECT_EQ(map->isValid(0, 0, 0, 256, 256), 0);      // left the range
    qvDelete(map);

    // With period 1024 and map 2048, a load at s = 0 also clears its
    // storage twin [1024, 1024 + ws).
    map = ztNewTextureValidMap(2048, 2048, 2048, 2048, 1024, 1024, 128, 128, NULL);
    ASSERT_EQ(map->recordTexLoad(0, 1024, 0, 256, 128), 1);
    EXPECT_EQ(map->isValid(0, 1024, 0, 256, 128), 1);
    ASSERT_EQ(map->recordTexLoad(0, 0, 0, 128, 128), 1);
    EXPECT_EQ(map->isValid(0, 1024, 0, 128, 128), 0);
    EXPECT_EQ(map->isValid(0, 1152, 0, 128, 128), 1);
    EXPECT_EQ(map->isValid(0, 0, 0, 128, 128), 1);
    qvDelete(map);
}

TEST_F(ValidMapTest, UnalignedLoadsAndEmptyBoxes)
{
    ztTextureValidMap *map = ztNewTextureValidMap(64, 64, 32, 32, 32, 32, 8, 8, NULL);
    testing::internal::CaptureStderr();
    ASSERT_EQ(map->recordTexLoad(0, 4, 0, 8, 8), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "zt WARNING: 64x64 level: load s0=4,t0=0,s1=12,t1=8 not aligned to quanta "
                   "8,8, not setting bits\n");
    EXPECT_EQ(map->isValid(0, 0, 0, 16, 8), 0);

    // A load crossing a multiple of the map size is set in two pieces.
    ASSERT_EQ(map->recordTexLoad(0, 16, 0, 32, 8), 1); // range moves to [16, 48)
    EXPECT_EQ(map->isValid(0, 16, 0, 32, 8), 1);

    // Empty boxes are valid anywhere; boxes partly outside the range not.
    EXPECT_EQ(map->isValid(0, 60, 60, 0, 4), 1);
    EXPECT_EQ(map->isValid(0, 8, 0, 16, 8), 0);
    EXPECT_EQ(map->recordTexLoad(0, 60, 60, 0, 4), 1);
    EXPECT_EQ(map->getLevel(0)->origin[0], 16);

    testing::internal::CaptureStderr();
    map->setTracing(1);
    map->recordTexLoad(1, 0, 0, 8, 8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "32x32 tex load 0,0 .. 8,8\n");
    qvDelete(map);
}

TEST_F(ValidMapTest, RefusedCallsLeaveTheMapAsItWas)
{
    NotifyCapture capture;
    ztTextureValidMap *map = ztNewTextureValidMap(64, 64, 32, 32, 32, 32, 8, 8, NULL);
    ASSERT_EQ(map->recordTexLoad(0, 0, 0, 32, 32), 1);
    struct Bad {
        int level, s, t, ws, wt;
    } bad[] = {
        {-1, 0, 0, 8, 8}, {7, 0, 0, 8, 8},   {0, -8, 0, 8, 8}, {0, 0, 0, 40, 8},
        {0, 56, 0, 16, 8}, {0, 0, 0, -8, 8}, {0, 0, 60, 8, 8}, {0, 0x7ffffff0, 0, 32, 8},
    };
    for (const Bad &b : bad) {
        capture.clear();
        EXPECT_EQ(map->recordTexLoad(b.level, b.s, b.t, b.ws, b.wt), 0)
            << b.level << " " << b.s << "," << b.t << " " << b.ws << "x" << b.wt;
        EXPECT_EQ(capture.count(ZT_NFY_WARN), 1u);
    }
    EXPECT_EQ(map->isValid(0, 0, 0, 32, 32), 1);
    EXPECT_EQ(map->getLevel(0)->origin[0], 0);
    capture.clear();
    EXPECT_EQ(map->isValid(9, 0, 0, 1, 1), 0);
    EXPECT_TRUE(capture.has("ztTextureValidMapIsValid() Level 9 out of range: the map has 7 "
                            "levels."));
    EXPECT_EQ(map->isValid(0, 0, 0, -1, 4), 0);

    // Sizes that are not powers of two, and a quantum wider than its map,
    // are refused; the map keeps its levels.
    capture.clear();
    EXPECT_EQ(ztTextureValidMapConstruct(map, 100, 64, 32, 32, 32, 32, 8, 8, NULL), 0);
    EXPECT_TRUE(capture.has("ztTextureValidMap::construct() Sizes must be powers of two: "
                            "virtual 100x64, map 32x32, period 32x32, quantum 8x8."));
    EXPECT_EQ(ztTextureValidMapConstruct(map, 64, 64, 8, 8, 64, 64, 16, 16, NULL), 0);
    EXPECT_EQ(map->getNumLevels(), 7);
    EXPECT_EQ(map->isValid(0, 0, 0, 32, 32), 1);

    // Construct again on a live map starts it again (the old levels are
    // released: the leak checker watches); destruct leaves no levels.
    EXPECT_EQ(ztTextureValidMapConstruct(map, 16, 16, 16, 16, 16, 16, 4, 4, NULL), 1);
    EXPECT_EQ(map->getNumLevels(), 5);
    EXPECT_EQ(map->isValid(0, 0, 0, 4, 4), 0);
    ztTextureValidMapDestruct(map);
    EXPECT_EQ(ztGetTextureValidMapNumLevels(map), 0);
    EXPECT_EQ(map->recordTexLoad(0, 0, 0, 4, 4), 0);
    EXPECT_EQ(map->isValidCenter(0, 0, 0, 0), 1);
    qvDelete(map);

    capture.clear();
    EXPECT_EQ(ztTextureValidMapIsValid(NULL, 0, 0, 0, 1, 1), -1);
    EXPECT_TRUE(capture.has("ztTextureValidMapIsValid() NULL ztTextureValidMap*."));
    ztTextureValidMapTracing(NULL, 1);
    EXPECT_TRUE(capture.has("ztTextureValidMapTracing() NULL ztTextureValidMap*."));
}

TEST_F(ValidMapTest, CenterRegionsPerLevel)
{
    // 256 virtual, map and period 64, quantum 16: levels 0 and 1 hold a
    // 64-texel window around the centre, levels 2-8 are needed whole.
    ztTextureValidMap *map = ztNewTextureValidMap(256, 256, 64, 64, 64, 64, 16, 16, NULL);
    ASSERT_EQ(map->getNumLevels(), 9);
    for (int i = 3; i < 9; i++) {
        int n = map->getLevel(i)->levelSize[0];
        ASSERT_EQ(map->recordTexLoad(i, 0, 0, n, n), 1);
    }
    // Level 0 around (128, 128): [96, 160); level 1: (64 - 32) -> [32, 96);
    // level 2: 32 - 32 = 0 -> [0, 64).
    ASSERT_EQ(map->recordTexLoad(0, 96, 96, 64, 64), 1);
    ASSERT_EQ(map->recordTexLoad(1, 32, 32, 64, 64), 1);
    EXPECT_EQ(map->isValidCenter(128, 128, 0, 0), 0); // level 2 missing
    testing::internal::CaptureStdout();
    map->isValidCenter(128, 128, 0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Levels 2 invalid at center=128,128, iborder=0\n");
    ASSERT_EQ(map->recordTexLoad(2, 0, 0, 64, 64), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(map->isValidCenter(128, 128, 0, 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "All levels valid at center=128,128, iborder=0\n");

    // Moving the centre by 8 texels rounds down to the same quantum at
    // level 0; by 16 it needs the next quantum column, unless the border
    // keeps the region inside what is loaded.
    EXPECT_EQ(map->isValidCenter(136, 128, 0, 0), 1);
    EXPECT_EQ(map->isValidCenter(144, 128, 0, 0), 0);
    EXPECT_EQ(map->isValidCenter(144, 128, 16, 0), 1);
    // Two levels invalid are listed with a comma.
    ASSERT_EQ(map->recordTexLoad(0, 0, 0, 16, 16), 1); // range moves to [0, 64): level 0 invalid
    ASSERT_EQ(map->recordTexLoad(1, 0, 0, 16, 16), 1); // level 1 range moves to [0, 64)
    testing::internal::CaptureStdout();
    EXPECT_EQ(map->isValidCenter(128, 128, 0, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Levels 0, 1 invalid at center=128,128, iborder=0\n");
    qvDelete(map);

    // A level whose period is its size is needed whole, not only the
    // window around the centre.
    map = ztNewTextureValidMap(64, 64, 64, 64, 64, 64, 16, 16, NULL);
    for (int i = 1; i < map->getNumLevels(); i++) {
        int n = map->getLevel(i)->levelSize[0];
        ASSERT_EQ(map->recordTexLoad(i, 0, 0, n, n), 1);
    }
    ASSERT_EQ(map->recordTexLoad(0, 0, 0, 32, 32), 1);
    EXPECT_EQ(map->isValidCenter(0, 0, 0, 0), 0);
    ASSERT_EQ(map->recordTexLoad(0, 0, 0, 64, 64), 1);
    EXPECT_EQ(map->isValidCenter(0, 0, 0, 0), 1);
    qvDelete(map);
}

TEST_F(ValidMapTest, PicturesOfLevels)
{
    ztTextureValidMap *map = ztNewTextureValidMap(16, 16, 8, 8, 8, 8, 2, 2, NULL);
    // Level 0: 4 x 4 quanta. Valid: column 0 rows 0-1, column 1 row 2,
    // column 3 row 3; a text line shows rows 2 (lower) and 3 (upper), then
    // rows 0 and 1.
    ASSERT_EQ(map->recordTexLoad(0, 0, 0, 2, 4), 1);
    ASSERT_EQ(map->recordTexLoad(0, 6, 6, 2, 2), 1);
    ASSERT_EQ(map->recordTexLoad(0, 2, 4, 2, 2), 1);
    std::string out = printed([&](FILE *f) { ztTextureValidMapPrint(map, f, 16, 16); });
    EXPECT_EQ(out, "16x16 level 0:\n"
                   "   Map range = 0,0 .. 8,8 of 0,0 .. 16,16\n"
                   "   +----+\n"
                   "   | . \"|\n"
                   "   |:   |\n"
                   "   +----+\n");
    // Level 4 is 1 x 1: one row of quanta, shown on the first text line as
    // its lower half. The header comes first in print.
    ASSERT_EQ(map->recordTexLoad(4, 0, 0, 1, 1), 1);
    out = printed([&](FILE *f) { map->print(0, 1, "> ", f); });
    char head[64];
    snprintf(head, sizeof head, "> ztTextureValidMap: %p\n", (void *)map);
    EXPECT_EQ(out, std::string(head) + "1x1 level 4:\n"
                                       "   Map range = 0,0 .. 1,1 of 0,0 .. 1,1\n"
                                       "   +-+\n"
                                       "   |.|\n"
                                       "   +-+\n");
    // The size window selects levels 1 and 2 only.
    out = printed([&](FILE *f) { ztTextureValidMapPrint(map, f, 4, 8); });
    EXPECT_NE(out.find("8x8 level 1:"), std::string::npos);
    EXPECT_NE(out.find("4x4 level 2:"), std::string::npos);
    EXPECT_EQ(out.find("level 0"), std::string::npos);
    EXPECT_EQ(out.find("level 3"), std::string::npos);
    qvDelete(map);
}

} // namespace
