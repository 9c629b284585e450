// The calligraphic light-point pre-pass: the records a small scene gives
// (positions in the board's window, intensities, colours, times and
// defocus), worked out here from the rules; single points of known
// values; merging; chunks of several channels through the fake board
// device; what the board cannot take; the calligraphic callback; and the
// answers without a board.
#include "calligscene.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace calligtest;

constexpr int kFloats = 65535;

// How far a 16-bit value worked out here in double precision may lie from
// the one computed in single precision: one unit, and a fog table step
// for a fogged point.
constexpr int kNear = 1;
constexpr int kFogStep = 65535 / 4095 + 2;

// The light-point state of the scene: a round lobe of 60 degrees with a
// falloff exponent of 2 and an ambient intensity of 0.1, lit from both
// sides (the back in the back colour), fogged at its own distances,
// intensity 0.8, quality bits 2, defocus at most 0.5.
void sceneState(ztLPointState *s)
{
    s->setShape(60, 60, 0, 2, 0.1f);
    s->setMode(ZTLPS_DIRECTIONALITY, 1);
    s->setMode(ZTLPS_BACKSIDE, 2);
    s->setMode(ZTLPS_BOARD_GRADE, 2);
    s->setVal(ZTLPS_INTENSITY, 0.8f);
    s->setVal(ZTLPS_FOG_DISTANCE_SCALE, 1);
    s->setVal(ZTLPS_DEFOCUS_MAX, 0.5f);
    s->setBackColor(0.2f, 0.4f, 0.9f, 0.5f);
}
constexpr double kFogOnset = 20, kFogOpaque = 120;

// The scene's points: where they are from the eye (right, forward, up),
// the angle of their normal from the direction back to the eye, their
// colour.
struct ScenePoint {
    V3 at;
    double angle;
    V4 color;
};
const ScenePoint kScene[] = {
    {{0, 20, 0}, 0, {1, 0.5, 0.25, 1}},        // in the lobe's axis
    {{3, 15, 1}, 20, {0.2, 0.9, 0.3, 0.8}},    // in the lobe
    {{-4, 30, -2}, 40, {0.6, 0.6, 0.1, 1}},    // outside the lobe: ambient, fogged
    {{2, 10, 2}, 170, {0.3, 0.3, 0.3, 1}},     // seen from behind: back colour
    {{0, -5, 0}, 0, {1, 1, 1, 1}},             // behind the eye
    {{50, 20, 0}, 0, {1, 1, 1, 1}},            // right of the view
    {{1, 250, 0}, 0, {1, 1, 1, 1}},            // past the far plane
    {{-1, 50, 1}, 25, {0.9, 0.1, 0.7, 0.6}},   // in the lobe, fogged
    {{0.5, 5, -0.5}, 10, {0.1, 0.2, 0.3, 1}},  // near, in the lobe
    {{6, 25, 3}, 90, {0.5, 1, 0.5, 1}},        // side on: ambient, fogged
    {{0, 150, 0}, 0, {1, 1, 1, 1}},            // visible but fogged out
};

struct Expected {
    int point;
    V3 ndc;
    int x, y, g, r, b;
    int tolerance;
};

struct SceneModel {
    std::vector<V3> coords, normals;
    std::vector<V4> colors;
    int visible = 0;
    std::vector<Expected> kept;
};

// The records the rules give for the scene, in double precision.
SceneModel sceneModel(const Placement &pl)
{
    SceneModel m;
    for (const ScenePoint &p : kScene) {
        // The point and its normal, as the set holds them (in floats).
        V3 at = pl.fromEye(p.at[0], p.at[1], p.at[2]);
        const double l = std::sqrt(dot(p.at, p.at));
        const V3 toEye = {-p.at[0] / l, -p.at[1] / l, -p.at[2] / l};
        V3 side = {toEye[1], -toEye[0], 0}; // toEye x up
        const double sl = std::sqrt(dot(side, side));
        const double a = p.angle * M_PI / 180;
        V3 n = pl.dirFromEye(std::cos(a) * toEye[0] + std::sin(a) * side[0] / sl,
                             std::cos(a) * toEye[1] + std::sin(a) * side[1] / sl,
                             std::cos(a) * toEye[2] + std::sin(a) * side[2] / sl);
        for (int k = 0; k < 3; k++) {
            at[k] = (float)at[k];
            n[k] = (float)n[k];
        }
        m.coords.push_back(at);
        m.normals.push_back(n);
        V4 col;
        for (int k = 0; k < 4; k++)
            col[k] = (float)p.color[k];
        m.colors.push_back(col);
    }
    const M4 toClip = pl.toClip();
    const V3 eye = pl.eyeInModel();
    const double cone = std::cos(M_PI / 6), ambient = (float)0.1;
    for (int i = 0; i < (int)m.coords.size(); i++) {
        const V4 q = xform(m.coords[i], toClip);
        const double w = q[3];
        if (!(w > 0) || std::fabs(q[0]) > w || std::fabs(q[1]) > w || std::fabs(q[2]) > w)
            continue;
        m.visible++;
        const V3 ndc = {q[0] / w, q[1] / w, q[2] / w};
        V3 d;
        for (int k = 0; k < 3; k++)
            d[k] = eye[k] - m.coords[i][k];
        const double r = std::sqrt(dot(d, d));
        const double c = dot(d, m.normals[i]) / r;
        double sign, t;
        if (c < 0) {
            sign = -1;
            t = (c + cone) / (cone - 1);
        } else {
            sign = 1;
            t = c < cone ? -1 : (c - cone) / (1 - cone);
        }
        double v = t >= 1 ? sign : t >= 0 ? (t * t * (1 - ambient) + ambient) * sign : ambient;
        // The fog's table of a linear fog: entry k holds 1 - k / 4095.
        bool fogged = false;
        if (r >= kFogOpaque) {
            v = 0;
        } else if (r > kFogOnset) {
            v *= 1 - std::floor((r - kFogOnset) * 4095 / (kFogOpaque - kFogOnset)) / 4095;
            fogged = true;
        }
        if (v == 0)
            continue;
        v = std::max(-1.0, std::min(1.0, v * (float)0.8));
        Expected e;
        e.point = i;
        e.ndc = ndc;
        e.x = (int)(8 + 32760 - 32760 * ndc[0]);
        e.y = (int)(8 + 32760 + 32760 * ndc[1]);
        const double *col = m.colors[i].data();
        const double back[4] = {(float)0.2, (float)0.4, (float)0.9, 0.5};
        const double s = v > 0 ? v * kFloats * col[3] : kFloats * back[3] * -v;
        if (v <= 0)
            col = back;
        e.g = (int)(s * col[1]);
        e.r = (int)(s * col[0]);
        e.b = (int)(s * col[2]);
        e.tolerance = fogged ? kFogStep : kNear;
        m.kept.push_back(e);
    }
    return m;
}

::testing::AssertionResult near(int got, int want, int tolerance)
{
    if (std::abs(got - want) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " where " << want << " (+-" << tolerance << ")";
}

class CalligPre : public CalligTest {};

// The scene through the light-point state's pre-pass, on a debug board:
// every visible point with an intensity, in order, its record as the
// rules give it; the header, the terminator, the slots, the counters and
// the raster side's command. In order, indexed, and with the board's X
// and Y exchanged.
TEST_F(CalligPre, ASmallSceneSendsThePointsTheRulesGive)
{
    debugBoard(0);
    const Placement pl = standardPlacement();
    const SceneModel model = sceneModel(pl);
    // What the scene is there to show.
    ASSERT_EQ(model.visible, 8);
    ASSERT_EQ(model.kept.size(), 7u);
    ztFog *fog = ztNewFog(nullptr);
    fog->setFogType(ZTFOG_LINEAR);
    fog->setRange((float)kFogOnset, (float)kFogOpaque);
    fog->apply();
    ztEnable(ZTEN_FOG);
    sceneState(lps);
    c->setDefocus(0.7f);

    const struct {
        const char *name;
        bool indexed;
        int swap;
    } cases[] = {{"in order", false, 0}, {"indexed", true, 0}, {"X and Y exchanged", false, 1}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ztCalligraphic::swapVME(0); // a new frame
        c->setXYSwap(k.swap);
        auto set = makeSet(model.coords, model.normals, model.colors, k.indexed);
        pl.use();
        dl->reset();
        dl->open();
        float *sizes = nullptr, *alphas = nullptr;
        EXPECT_EQ(lps->qv_pre(set->set, &sizes, &alphas), 1);
        ztDispList::close();

        const std::vector<Record> recs = written(0);
        ASSERT_EQ(recs.size(), model.kept.size() + 1);
        const Record &h = recs[0];
        EXPECT_EQ(h.slot(), 2);
        EXPECT_EQ(h.flags(), 0);
        EXPECT_EQ(h.mode(), 4);
        EXPECT_EQ(h.y(), 32764);
        EXPECT_EQ(h.x(), 32764);
        EXPECT_EQ(h.w[4], 0);
        EXPECT_EQ(h.w[5], 0);
        EXPECT_EQ(h.w[6], 25);
        EXPECT_EQ(h.w[7], 0);
        for (size_t j = 0; j < model.kept.size(); j++) {
            const Expected &e = model.kept[j];
            const Record &p = recs[j + 1];
            SCOPED_TRACE("point " + std::to_string(e.point));
            EXPECT_EQ(p.slot(), 4 + 2 * (int)j);
            EXPECT_EQ(p.flags(), 2 << 6);
            EXPECT_EQ(p.mode(), 4);
            EXPECT_TRUE(near(p.x(), k.swap ? e.y : e.x, kNear));
            EXPECT_TRUE(near(p.y(), k.swap ? e.x : e.y, kNear));
            EXPECT_TRUE(near(p.g(), e.g, e.tolerance));
            EXPECT_TRUE(near(p.r(), e.r, e.tolerance));
            EXPECT_TRUE(near(p.b(), e.b, e.tolerance));
            EXPECT_EQ(p.time(), 7);      // 300 / 40
            EXPECT_EQ(p.defocus(), 127); // 0.7 held to 0.5
        }
        // The terminator, on which the channel's next chunk starts.
        const char zeros[8] = {};
        EXPECT_EQ(memcmp(part().write, zeros, 8), 0);
        EXPECT_EQ(part().write - part().start, 16 * (long)recs.size());
        const float *n = _LPB[0].counters[0];
        EXPECT_EQ(n[QV_LPB_OFFERED], 11.0f);
        EXPECT_EQ(n[QV_LPB_WRITTEN], 8.0f);
        EXPECT_EQ(_LPB[0].channelMask, 1u);
        EXPECT_EQ(_LPB[0].slotCounter, 2 + 2 * 8);

        // The raster side's command, and no raster light points.
        const auto cells = cellsOf(dl);
        ASSERT_EQ(cells.size(), 1u);
        ASSERT_EQ(cells[0].size(), 6u);
        EXPECT_EQ(cells[0][0], (uint64_t)DL_CALLIGRAPHIC);
        EXPECT_EQ(cells[0][1], (uint64_t)(uintptr_t)c);
        EXPECT_EQ((int32_t)cells[0][4], 4);
        ASSERT_EQ((int32_t)cells[0][5], (int)model.kept.size());
        const ztVec3 *clip = (const ztVec3 *)(uintptr_t)cells[0][2];
        const unsigned short *index = (const unsigned short *)(uintptr_t)cells[0][3];
        for (size_t j = 0; j < model.kept.size(); j++) {
            EXPECT_EQ(index[j], model.kept[j].point);
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(clip[index[j]].vec[a], model.kept[j].ndc[a], 1e-5);
        }
    }
    ztDisable(ZTEN_FOG);
    qvDelete(fog);
}

// Single points of known values on a debug board, with the viewer at the
// origin looking along Y and the set in place.
TEST_F(CalligPre, SinglePointsOfKnownValues)
{
    debugBoard(0);
    fromOrigin();
    lps->setMode(ZTLPS_DIRECTIONALITY, 0);

    // Intensities a callback gives, in point order.
    static std::vector<float> given;
    const ztCalligFuncType give = [](void *p) {
        ztCalligData *d = (ztCalligData *)p;
        for (int k = 0; k < *d->count; k++)
            d->intensity[d->visible[k]] = given[d->visible[k]];
    };
    // Three units apart on the board at 20 ahead, and farther.
    const V3 centre = {0, 20, 0}, near3 = {-0.0011, 20, 0}, far28 = {-0.01, 20, 0};
    struct Case {
        const char *name;
        std::vector<V3> points;
        std::function<void()> configure;
        std::vector<float> intensities; // by a callback; empty: none
        // Expected records: point, X, time byte, defocus byte.
        std::vector<std::array<int, 4>> want;
    };
    const std::vector<Case> cases = {
        {"the centre of the window; 300 over 40", {centre}, [] {}, {}, {{0, 32768, 7, 0}}},
        {"exposure ratio 0: the longest time, the defocus kept",
         {centre},
         [&] {
             c->setExposureRatio(0);
             c->setDefocus(0.4f);
         },
         {},
         {{0, 32768, 255, 102}}},
        {"a draw time past a byte: the longest time, the defocus kept",
         {centre},
         [&] {
             c->setDrawTime(30000);
             c->setDefocus(0.4f);
         },
         {},
         {{0, 32768, 255, 102}}},
        {"a negative draw time", {centre}, [&] { c->setDrawTime(-50); }, {}, {{0, 32768, 0, 0}}},
        {"the defocus held to the state's least",
         {centre},
         [&] {
             c->setDefocus(0.2f);
             lps->setVal(ZTLPS_DEFOCUS_MIN, 0.4f);
         },
         {},
         {{0, 32768, 7, 102}}},
        {"three units apart with a filter of 4: the brighter second point",
         {centre, near3},
         [&] { c->setFilterSize(4, 4); },
         {0.5f, 0.8f},
         {{1, 32771, 7, 0}}},
        {"any second point brighter than 0 replaces the first",
         {centre, near3},
         [&] { c->setFilterSize(4, 4); },
         {0.8f, 0.5f},
         {{1, 32771, 7, 0}}},
        {"a point seen from behind does not",
         {centre, near3},
         [&] { c->setFilterSize(4, 4); },
         {0.8f, -0.5f},
         {{0, 32768, 7, 0}}},
        {"farther than the filter: a point of its own",
         {centre, near3, far28},
         [&] { c->setFilterSize(4, 1); },
         {0.5f, 0.8f, 0.3f},
         {{1, 32771, 7, 0}, {2, 32796, 7, 0}}},
        {"the state's filter flag off",
         {centre, near3},
         [&] {
             c->setFilterSize(4, 4);
             lps->setMode(ZTLPS_BOARD_FILTERING, 0);
         },
         {0.5f, 0.8f},
         {{0, 32768, 7, 0}, {1, 32771, 7, 0}}},
        {"a filter size of 1", {centre, near3}, [] {}, {0.5f, 0.8f},
         {{0, 32768, 7, 0}, {1, 32771, 7, 0}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ztCalligraphic::swapVME(0);
        c->setExposureRatio(40);
        c->setDrawTime(300);
        c->setDefocus(0);
        c->setFilterSize(1, 1);
        lps->setVal(ZTLPS_DEFOCUS_MIN, 0);
        lps->setMode(ZTLPS_BOARD_FILTERING, 1);
        lps->setMode(ZTLPS_HOOK, k.intensities.empty() ? 0 : 1);
        lps->setCalligFunc(k.intensities.empty() ? nullptr : give, nullptr);
        given = k.intensities;
        k.configure();
        auto set = makeSet(k.points, {}, {}, false);
        EXPECT_EQ(offer(set->set), 1);
        const std::vector<Record> recs = written(0);
        ASSERT_EQ(recs.size(), k.want.size() + 1);
        EXPECT_EQ(recs[0].x(), 32764);
        EXPECT_EQ(recs[0].y(), 32764);
        for (size_t j = 0; j < k.want.size(); j++) {
            const Record &p = recs[j + 1];
            const int point = k.want[j][0];
            EXPECT_EQ(p.x(), k.want[j][1]) << j;
            EXPECT_EQ(p.y(), 32768) << j;
            EXPECT_EQ(p.time(), k.want[j][2]) << j;
            EXPECT_EQ(p.defocus(), k.want[j][3]) << j;
            // White at the point's intensity (its own when merged).
            const float v = k.intensities.empty() ? 1.0f : k.intensities[point];
            EXPECT_EQ(p.r(), (int)(v * 65535.0f)) << j;
        }
        const auto cells = cellsOf(dl);
        ASSERT_EQ(cells.size(), 1u);
        ASSERT_EQ((int32_t)cells[0][5], (int)k.want.size());
        const unsigned short *index = (const unsigned short *)(uintptr_t)cells[0][3];
        for (size_t j = 0; j < k.want.size(); j++)
            EXPECT_EQ(index[j], k.want[j][0]);
    }
}

// Sets offered in a frame count whether or not they are visible; the
// counters start again with the next frame.
TEST_F(CalligPre, EveryPointOfferedInAFrameIsCounted)
{
    debugBoard(0);
    fromOrigin();
    lps->setMode(ZTLPS_DIRECTIONALITY, 0);
    auto behind = makeSet({{0, -5, 0}, {1, -5, 0}, {0, 300, 0}}, {}, {}, false);
    auto seen = makeSet({{0, 20, 0}, {1, 20, 0}}, {}, {}, false);
    const float *n = _LPB[0].counters[0];
    dl->open();
    // Nothing visible: nothing written, and the set is taken.
    EXPECT_EQ(c->qv_pre(lps, behind->set), 1);
    EXPECT_EQ(part().write, part().start);
    EXPECT_EQ(_LPB[0].channelMask, 0u);
    EXPECT_EQ(_LPB[0].slotCounter, 2);
    EXPECT_EQ(n[QV_LPB_OFFERED], 3.0f);
    EXPECT_EQ(c->qv_pre(lps, seen->set), 1);
    EXPECT_EQ(c->qv_pre(lps, behind->set), 1);
    ztDispList::close();
    EXPECT_EQ(n[QV_LPB_OFFERED], 8.0f);
    EXPECT_EQ(n[QV_LPB_WRITTEN], 3.0f);
    ztCalligraphic::swapVME(0);
    EXPECT_EQ(_LPB[0].stats[0][QV_LPB_OFFERED], 8.0f);
    EXPECT_EQ(_LPB[0].stats[0][QV_LPB_WRITTEN], 3.0f);
    EXPECT_EQ(offer(seen->set), 1);
    EXPECT_EQ(n[QV_LPB_OFFERED], 2.0f);
    EXPECT_EQ(n[QV_LPB_WRITTEN], 3.0f);
}

// Through the board device: chunks of two channels with their slots and
// transfers, a later chunk of a channel continuing on its terminator, no
// raster command for a board without a raster pass; a board that takes a
// raster pass gets the raster flag, mode 0 and colours spread over the
// footprint, and the raster command.
TEST_F(CalligPre, ChunksOfTwoChannelsGoToTheBoard)
{
    fakeBoard(zttest::boardInfo(8, 0xff), 0);
    ztCalligraphic *c1 = ztNewCallig(nullptr);
    ASSERT_EQ(c1->setChannel(0, 1), 1);
    fromOrigin();
    lps->setMode(ZTLPS_DIRECTIONALITY, 0);
    auto two = makeSet({{0, 20, 0}, {1, 20, 0}}, {}, {{1, 1, 1, 1}}, false);
    auto three = makeSet({{0, 20, 1}, {1, 20, 1}, {2, 20, 1}}, {}, {{1, 1, 1, 1}}, false);
    const uint32_t p0 = 72, p1 = 72 + 131056;

    dl->open();
    EXPECT_EQ(c->qv_pre(lps, two->set), 1);
    EXPECT_EQ(c1->qv_pre(lps, three->set), 1);
    EXPECT_EQ(c->qv_pre(lps, two->set), 1);
    ztDispList::close();
    std::vector<std::vector<uint32_t>> dma;
    for (const zttest::LPBRequest &r : fake->requests)
        if (r.request == QV_LPB_DMA)
            dma.push_back(r.words);
    const std::vector<std::vector<uint32_t>> wantDMA = {
        {p0, 16 * 3 + 8}, {p1, 16 * 4 + 8}, {p0 + 16 * 3, 16 * 2 + 8}};
    EXPECT_EQ(dma, wantDMA);
    std::vector<int> slots0, slots1;
    for (const Record &r : written(0))
        slots0.push_back(r.slot());
    for (const Record &r : written(1))
        slots1.push_back(r.slot());
    EXPECT_EQ(slots0, (std::vector<int>{2, 4, 6, 16, 18}));
    EXPECT_EQ(slots1, (std::vector<int>{8, 10, 12, 14}));
    EXPECT_EQ(written(0)[3].mode(), 4);
    EXPECT_EQ(written(0)[3].flags(), 0);
    EXPECT_EQ(written(0)[3].r(), 65535);
    EXPECT_EQ(_LPB[0].channelMask, 3u);
    EXPECT_EQ(_LPB[0].slotCounter, 20);
    EXPECT_EQ(_LPB[0].counters[0][QV_LPB_WRITTEN], 5.0f);
    EXPECT_EQ(_LPB[0].counters[1][QV_LPB_WRITTEN], 4.0f);
    EXPECT_EQ(_LPB[0].counters[1][QV_LPB_OFFERED], 3.0f);
    EXPECT_TRUE(cellsOf(dl).empty());

    // The swap passes the channels with points, and the next frame starts
    // each partition with a header again.
    ztCalligraphic::swapVME(0);
    ASSERT_FALSE(fake->requests.empty());
    EXPECT_EQ(fake->requests.back().words, std::vector<uint32_t>{3u});

    // A board that takes a raster pass.
    _LPB[0].info.nb_rms = 1;
    c->setZFootPrintSize(3);
    c->setMultisample(2);
    lps->setMode(ZTLPS_BOARD_GRADE, 1);
    EXPECT_EQ(offer(two->set), 1);
    const std::vector<Record> recs = written(0);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].slot(), 2);
    EXPECT_EQ(recs[0].mode(), 4);
    // 9 pi 2 / 4 + 0.5 gives 14 samples; a = 3.5.
    for (int j = 1; j < 3; j++) {
        EXPECT_EQ(recs[j].flags(), 0x2 | 1 << 6);
        EXPECT_EQ(recs[j].mode(), 0);
        EXPECT_EQ(recs[j].r(), (int)(65535 / 3.5));
        EXPECT_EQ(recs[j].g(), (int)(65535 / 3.5));
        EXPECT_EQ(recs[j].b(), (int)(65535 / 3.5));
    }
    const auto cells = cellsOf(dl);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0][0], (uint64_t)DL_CALLIGRAPHIC);
    EXPECT_EQ((int32_t)cells[0][4], 4);
    EXPECT_EQ((int32_t)cells[0][5], 2);
    // The footprint of the edge case: 4, one sample: 13 samples, a = 3.25.
    c->setZFootPrintSize(4);
    c->setMultisample(1);
    dl->open();
    EXPECT_EQ(c->qv_pre(lps, two->set), 1);
    ztDispList::close();
    EXPECT_EQ(written(0).back().r(), (int)(65535 / 3.25));
    qvDelete(c1);
}

// What the board cannot take: the pass answers 0 with its warning and
// leaves board memory, slots, the channel mask, the counters and the
// list as they were (a chunk the board refused leaves its bytes, but
// nothing else); the light-point state then records its own raster light
// points.
TEST_F(CalligPre, WhatTheBoardCannotTakeLeavesEverythingAsItWas)
{
    LPB_info info = zttest::boardInfo(8, 0xff);
    info.nb_rms = 1; // a raster command would be recorded
    fakeBoard(info, 0);
    fromOrigin();
    auto pointsAt = [](int n) {
        std::vector<V3> v;
        for (int i = 0; i < n; i++)
            v.push_back({(i % 200) * 0.01, 20, (i / 200) * 0.01});
        return v;
    };
    const std::string full = "ztCalligraphic::preprocess, Exceeded partition limit for board 0, channel 0";
    const std::string slots = "ztCalligraphic::preprocess, Exceeded point slots for board 0, channel 0";
    struct Case {
        const char *name;
        std::function<void()> before; // a fresh frame, then this
        int points;
        std::string message; // empty: taken
        bool memoryKept;
    };
    unsigned int small[8] = {64, 131056, 131056, 131056, 131056, 131056, 131056, 131056};
    const std::vector<Case> cases = {
        {"a chunk larger than the partition",
         [&] { ASSERT_EQ(ztCalligraphic::partition(0, small, 8), 1); }, 4, full, true},
        {"a chunk as large as the partition",
         [&] { ASSERT_EQ(ztCalligraphic::partition(0, small, 8), 1); }, 2, "", false},
        {"a second chunk that no longer fits",
         [&] {
             ASSERT_EQ(ztCalligraphic::partition(0, small, 8), 1);
             auto one = pointsAt(1);
             auto s = makeSet(one, {}, {}, false);
             dl->open();
             ASSERT_EQ(c->qv_pre(lps, s->set), 1);
             ztDispList::close();
             dl->reset();
         },
         2, full, true},
        {"point slots past 16 bits", [&] { _LPB[0].slotCounter = 65530; }, 3, slots, true},
        {"the last point slot", [&] { _LPB[0].slotCounter = 65530; }, 2, "", false},
        {"more points than a chunk takes", [] {}, 65537,
         "ztCalligraphic::preprocess, 65537 points are more than a chunk takes for board 0, "
         "channel 0",
         true},
        {"the board refuses the chunk", [&] { fake->error[QV_LPB_DMA] = EIO; }, 2,
         std::string("ztCalligraphic::SendDmaBuffer() ioctl error - ") + strerror(EIO), false},
        {"the board stays busy", [&] { fake->busy[QV_LPB_DMA] = 2 * QV_LPB_MAX_TRIES; }, 2,
         "ztCalligraphic::SendDmaBuffer() repeated 1000000 times with no succes", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        fake->error[QV_LPB_DMA] = 0;
        fake->busy[QV_LPB_DMA] = 0;
        unsigned int even[8];
        for (unsigned int &s : even)
            s = 131056;
        ASSERT_EQ(ztCalligraphic::partition(0, even, 8), 1);
        ztCalligraphic::swapVME(0);
        k.before();
        auto set = makeSet(pointsAt(k.points), {}, {}, false);
        const std::vector<char> memory = fake->memory;
        const _ztLPBBoard before = _LPB[0];
        const int dmaBefore = fake->count(QV_LPB_DMA);
        cap.clear();
        dl->reset();
        dl->open();
        EXPECT_EQ(lps->qv_pre(set->set, nullptr, nullptr), 1);
        ztDispList::close();
        const auto cells = cellsOf(dl);
        ASSERT_EQ(cells.size(), 1u);
        if (k.message.empty()) {
            EXPECT_EQ(cells[0][0], (uint64_t)DL_CALLIGRAPHIC);
            continue;
        }
        EXPECT_TRUE(cap.has(k.message));
        EXPECT_EQ(cells[0][0], (uint64_t)DL_RASTER) << "the state's own light points";
        EXPECT_EQ(_LPB[0].channelMask, before.channelMask);
        EXPECT_EQ(_LPB[0].part[0].write, before.part[0].write);
        EXPECT_EQ(_LPB[0].counters[0][QV_LPB_WRITTEN], (float)written(0).size());
        if (k.memoryKept) {
            EXPECT_TRUE(fake->memory == memory);
            EXPECT_EQ(_LPB[0].slotCounter, before.slotCounter);
            EXPECT_EQ(fake->count(QV_LPB_DMA), dmaBefore);
        }
    }

    // After a refused chunk the channel's next chunk starts its frame.
    fake->error[QV_LPB_DMA] = 0;
    fake->busy[QV_LPB_DMA] = 0;
    auto two = makeSet(pointsAt(2), {}, {}, false);
    EXPECT_EQ(offer(two->set), 1);
    const std::vector<Record> recs = written(0);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].mode(), 4) << "a header";
    EXPECT_EQ(recs[1].slot(), recs[0].slot() + 2);
}

// The calligraphic callback: instead of the intensities, it sees the
// record (state, set, data, the visible points and their clip
// coordinates, the fog enable answering for light points) and gives
// intensities, per-point defocus and draw times, and may send fewer
// points; after them, it sees only the points kept, at their intensities.
struct Seen {
    ztCalligData rec{};
    std::vector<unsigned short> visible;
    std::vector<float> intensity;
    int fogBit = -1;
    int count = 0;
    // What it gives.
    std::vector<float> intensities, defocus, times;
    int newCount = -1;
    std::vector<unsigned short> newVisible; // written over the first indices
};
Seen *gSeen = nullptr;

void seeAndGive(void *p)
{
    ztCalligData *d = (ztCalligData *)p;
    Seen &s = *gSeen;
    s.rec = *d;
    s.count = *d->count;
    s.fogBit = _ztLPointFogEnableBit;
    s.visible.assign(d->visible, d->visible + *d->count);
    for (int k = 0; k < *d->count; k++)
        s.intensity.push_back(d->intensity[d->visible[k]]);
    for (size_t i = 0; i < s.intensities.size(); i++)
        d->intensity[i] = s.intensities[i];
    if (!s.defocus.empty())
        *d->defocus = s.defocus.data();
    if (!s.times.empty())
        *d->drawTime = s.times.data();
    if (s.newCount >= 0)
        *d->count = s.newCount;
    for (size_t k = 0; k < s.newVisible.size(); k++)
        d->visible[k] = s.newVisible[k];
}

TEST_F(CalligPre, TheCallbackGivesOrAdjustsIntensities)
{
    debugBoard(0);
    fromOrigin();
    int data = 0;
    lps->setCalligFunc(seeAndGive, &data);
    lps->setBackColor(1, 0, 0, 1);
    // Points 0, 2 and 3 visible; 1 behind the eye.
    auto set = makeSet({{0, 20, 0}, {0, -20, 0}, {2, 20, 0}, {-2, 20, 0}}, {}, {}, false);

    lps->setMode(ZTLPS_HOOK, 1);
    Seen s;
    gSeen = &s;
    s.intensities = {1.0f, 7.0f, -0.5f, 0.25f};
    s.defocus = {0.0f, 9.0f, 0.5f, 2.0f};
    s.times = {80, 0, 400, 20000};
    s.newCount = 2;
    dl->open();
    EXPECT_EQ(c->qv_pre(lps, set->set), 1);
    ztDispList::close();
    EXPECT_EQ(s.rec.lpstate, lps);
    EXPECT_EQ(s.rec.gset, set->set);
    EXPECT_EQ(s.rec.data, &data);
    EXPECT_EQ(s.visible, (std::vector<unsigned short>{0, 2, 3}));
    EXPECT_EQ(s.fogBit, 1);
    EXPECT_EQ(_ztLPointFogEnableBit, 0);
    EXPECT_EQ(s.intensity, (std::vector<float>{1, 1, 1})) << "the full intensity unless given";
    EXPECT_NEAR(s.rec.coords[2].vec[0], 2 / 20.0 / std::tan(M_PI / 6), 1e-6);
    EXPECT_NEAR(s.rec.coords[2].vec[1], 0, 1e-6);
    std::vector<Record> recs = written(0);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[1].r(), 65535);
    EXPECT_EQ(recs[1].time(), 2);
    EXPECT_EQ(recs[1].defocus(), 0);
    // Seen from behind: the back colour at half intensity.
    EXPECT_EQ(recs[2].r(), 32767);
    EXPECT_EQ(recs[2].g(), 0);
    EXPECT_EQ(recs[2].time(), 10);
    EXPECT_EQ(recs[2].defocus(), 127);

    // A count raised past the points there are is the points there are.
    ztCalligraphic::swapVME(0);
    s = Seen();
    s.newCount = 1000;
    s.times = {0, 0, 0, 20000};
    s.defocus = {0, 0, 0, 2.0f};
    EXPECT_EQ(offer(set->set), 1);
    recs = written(0);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[3].time(), 255);
    EXPECT_EQ(recs[3].defocus(), 255);

    // Indices past the set's points are dropped, each with a warning;
    // the others are sent.
    ztCalligraphic::swapVME(0);
    s = Seen();
    s.newVisible = {4, 2, 65535};
    {
        zttest::NotifyCapture cap;
        EXPECT_EQ(offer(set->set), 1);
        for (int i : {4, 65535})
            EXPECT_TRUE(cap.has("ztCalligraphic::preprocess, Callback index " + std::to_string(i) +
                                " is past the 4 points of the set; the point is dropped."))
                << i;
    }
    recs = written(0);
    ASSERT_EQ(recs.size(), 2u) << "the header and point 2";
    EXPECT_EQ(recs[1].slot(), recs[0].slot() + 2);

    // After the intensities: only the points kept, already scaled.
    ztCalligraphic::swapVME(0);
    s = Seen();
    lps->setMode(ZTLPS_HOOK, 2);
    lps->setVal(ZTLPS_INTENSITY, 0.5f);
    // A lobe of 20 degrees without ambient: points 2 and 3 (normals
    // towards the eye, the eye 5.7 degrees off them) in it, point 0
    // (normal side on) outside it.
    lps->setShape(20, 20, 0, 1, 0);
    auto lit = makeSet({{0, 20, 0}, {0, -20, 0}, {2, 20, 0}, {-2, 20, 0}},
                       {{1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, -1, 0}}, {}, false);
    EXPECT_EQ(offer(lit->set), 1);
    EXPECT_EQ(s.visible, (std::vector<unsigned short>{2, 3}));
    ASSERT_EQ(s.intensity.size(), 2u);
    EXPECT_GT(s.intensity[0], 0.0f);
    EXPECT_LE(s.intensity[0], 0.5f);
    EXPECT_EQ(s.fogBit, 1);
    EXPECT_EQ(written(0).size(), 3u);
    gSeen = nullptr;
}

// Without a board, or with a board gone, the pass takes nothing and the
// light-point state records its raster light points; it takes the set
// only while the state hands its points to a board, a list records and
// the channel's stress is within the state's limit.
TEST_F(CalligPre, WithoutABoardTheStateDrawsItsOwnPoints)
{
    fromOrigin();
    auto set = makeSet({{0, 20, 0}, {1, 20, 0}}, {}, {}, false);
    auto recorded = [&]() -> int {
        dl->reset();
        dl->open();
        float *sizes = nullptr, *alphas = nullptr;
        EXPECT_EQ(lps->qv_pre(set->set, &sizes, &alphas), 1);
        ztDispList::close();
        const auto cells = cellsOf(dl);
        return cells.size() == 1 ? (int)cells[0][0] : -1;
    };

    // No board on this machine: the channel cannot be set.
    EXPECT_EQ(c->setChannel(0, 0), 0);
    _ztSelectCallig(c);
    EXPECT_EQ(recorded(), DL_RASTER);
    dl->open();
    EXPECT_EQ(c->qv_pre(lps, set->set), 0);
    ztDispList::close();
    const ztVec3 at[1] = {};
    const unsigned short first[1] = {0};
    c->qv_sendToGFX(at, first, 4, 1);
    EXPECT_NO_GL_ERROR("qv_sendToGFX without a board");

    debugBoard(0);
    EXPECT_EQ(recorded(), DL_CALLIGRAPHIC);
    c->setStress(0.6f);
    EXPECT_EQ(recorded(), DL_RASTER) << "stress above the state's limit";
    c->setStress(0.5f);
    EXPECT_EQ(recorded(), DL_CALLIGRAPHIC) << "stress at the state's limit";
    lps->setMode(ZTLPS_BOARD, 0);
    EXPECT_EQ(recorded(), DL_RASTER) << "points not handed to a board";
    lps->setMode(ZTLPS_BOARD, 1);
    EXPECT_EQ(c->qv_pre(lps, set->set), 0) << "no list recording";

    // The board closed under a channel that still names it.
    ASSERT_EQ(ztCalligraphic::closeBoard(0), 1);
    EXPECT_EQ(c->isInited(), 1);
    EXPECT_EQ(recorded(), DL_RASTER);
}

// Copies and appends of a list give its calligraphic and raster commands
// arrays of their own: the source recorded anew and destroyed, they
// still hold the points and values the source recorded.
TEST_F(CalligPre, CopiedListsHoldTheirOwnPoints)
{
    debugBoard(0);
    fromOrigin();
    auto set = makeSet({{0, -20, 0}, {1, 20, 0}, {-1, 20, 0}, {2, 20, 1}}, {}, {}, false);
    ztLPointState *plain = ztNewLPState(nullptr); // raster light points
    plain->setVal(ZTLPS_INTENSITY, 0.5f);
    dl->open();
    ASSERT_EQ(lps->qv_pre(set->set, nullptr, nullptr), 1);
    ASSERT_EQ(plain->qv_pre(set->set, nullptr, nullptr), 1);
    ztDispList::close();
    const auto src = cellsOf(dl);
    ASSERT_EQ(src.size(), 2u);
    ASSERT_EQ(src[0][0], (uint64_t)DL_CALLIGRAPHIC);
    ASSERT_EQ(src[1][0], (uint64_t)DL_RASTER);
    const int count = (int)src[0][5];
    ASSERT_EQ(count, 3);
    const ztVec3 *clip = (const ztVec3 *)(uintptr_t)src[0][2];
    const unsigned short *index = (const unsigned short *)(uintptr_t)src[0][3];
    std::vector<unsigned short> wantIndex(index, index + count);
    std::vector<float> wantCoords;
    for (unsigned short i : wantIndex)
        for (int a = 0; a < 3; a++)
            wantCoords.push_back(clip[i].vec[a]);
    const float *alphas = (const float *)(uintptr_t)src[1][3];
    const std::vector<float> wantAlphas(alphas, alphas + 4);

    ztDispList *copy = ztNewDList(ZTDL_FLAT, 256, nullptr);
    ztDispList *flat = ztNewDList(ZTDL_FLAT, 256, nullptr);
    ztDispList *ring = ztNewDList(ZTDL_RING, 256, nullptr);
    copy->copy(dl);
    flat->append(dl);
    ring->append(dl);
    // The source recorded anew over its scratch memory, then gone.
    auto other = makeSet({{5, 20, 5}, {6, 20, 6}, {7, 20, 7}, {8, 20, 8}}, {}, {}, false);
    dl->reset();
    dl->open();
    plain->setVal(ZTLPS_INTENSITY, 0.25f);
    ASSERT_EQ(lps->qv_pre(other->set, nullptr, nullptr), 1);
    ASSERT_EQ(plain->qv_pre(other->set, nullptr, nullptr), 1);
    ztDispList::close();
    qvDelete(dl);
    dl = nullptr;

    for (ztDispList *d : {copy, flat, ring}) {
        SCOPED_TRACE(d == copy ? "copy" : d == flat ? "append" : "ring append");
        const auto cells = cellsOf(d);
        ASSERT_GE(cells.size(), 2u);
        ASSERT_EQ(cells[0][0], (uint64_t)DL_CALLIGRAPHIC);
        ASSERT_EQ((int)cells[0][5], count);
        const ztVec3 *cc = (const ztVec3 *)(uintptr_t)cells[0][2];
        const unsigned short *ci = (const unsigned short *)(uintptr_t)cells[0][3];
        std::vector<float> coords;
        for (int k = 0; k < count; k++)
            for (int a = 0; a < 3; a++)
                coords.push_back(cc[ci[k]].vec[a]);
        EXPECT_EQ(std::vector<unsigned short>(ci, ci + count), wantIndex);
        EXPECT_EQ(coords, wantCoords);
        ASSERT_EQ(cells[1][0], (uint64_t)DL_RASTER);
        const float *a = (const float *)(uintptr_t)cells[1][3];
        EXPECT_EQ(std::vector<float>(a, a + 4), wantAlphas);
    }
    qvDelete(copy);
    qvDelete(flat);
    qvDelete(ring);
    qvDelete(plain);
}

} // namespace
