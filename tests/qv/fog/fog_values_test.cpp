// A fog's values without OpenGL: the visibility table of each type
// against OpenGL's formulas computed here, the density between the
// effective ranges, the ramp and its conversion, the spline form of the
// ramp, the fog value from the parameters, and compare, copy and print.
#include "fogtest.h"
#include "support/notifycapture.h"

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using fogtest::GfxType;
using fogtest::visibility;
using zttest::NotifyCapture;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

class FogValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qvIsInited())
            qvInit();
    }
};

const char *typeName(int type)
{
    switch (type) {
    case ZTFOG_EXP: return "EXP";
    case ZTFOG_EXP2: return "EXP2";
    case ZTFOG_LINEAR: return "LINEAR";
    case ZTFOG_SPLINE: return "SPLINE";
    }
    return "?";
}

TEST_F(FogValues, NewFogHasTheDefaultsAndItsTable)
{
    ztFog *fog = ztNewFog(NULL);
    ASSERT_NE(fog, nullptr);
    EXPECT_TRUE(fog->isOfType(ztFog::getClassType()));
    EXPECT_STREQ(fog->getTypeName(), "ztFog");
    EXPECT_EQ(fog->getFogType(), ZTFOG_EXP2);
    float a = -1, b = -1, c = -1;
    fog->getRange(&a, &b);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 25000.0f);
    fog->getOffsets(&a, &b);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    fog->getColor(&a, &b, &c);
    EXPECT_EQ(a, 0.8f);
    EXPECT_EQ(b, 0.8f);
    EXPECT_EQ(c, 0.8f);
    int n = 0;
    float ranges[ZTFOG_MAX_RAMP], values[ZTFOG_MAX_RAMP], bias = -1;
    fog->getRamp(&n, ranges, values, &bias);
    ASSERT_EQ(n, 4);
    const float wantR[4] = {0, 1 / 3.0f, 2 / 3.0f, 1}, wantV[4] = {1, 2 / 3.0f, 1 / 3.0f, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(ranges[i], wantR[i]) << i;
        EXPECT_FLOAT_EQ(values[i], wantV[i]) << i;
    }
    EXPECT_EQ(bias, 0.0f);
    EXPECT_GE(fog->getGLHandle(), ZT_FIRST_GL_ID);
    EXPECT_GE(fog->qv_getDirty(), 1);

    EXPECT_EQ(fog->getDensity(0.0f), 0.0f);
    EXPECT_EQ(fog->getDensity(25000.0f), 1.0f);
    EXPECT_NEAR(fog->getDensity(12500.0f), 1.0 - visibility(ZTFOG_EXP2, 2047 / 4095.0), 1e-6);
    EXPECT_EQ(ztGetFogDensity(fog, 12500.0f), fog->getDensity(12500.0f));
    qvDelete(fog);
}

// Every entry of the table is OpenGL's visibility at i / 4095, with the
// graphics type's constants as they are when the table is built.
TEST_F(FogValues, TableOfEachTypeFollowsItsFormula)
{
    const struct {
        float kExp, kExp2;
    } constants[] = {{5.5f, 2.35f}, {4.0f, 1.5f}};
    for (const auto &k : constants) {
        GfxType gfx(false, k.kExp, k.kExp2);
        for (int type : {ZTFOG_EXP, ZTFOG_LINEAR, ZTFOG_EXP2}) {
            SCOPED_TRACE(std::string(typeName(type)) + " with constants " +
                         std::to_string(k.kExp) + ", " + std::to_string(k.kExp2));
            ztFog fog;
            // (The default type's table is built by the constructor.)
            fog.setFogType(type);
            int worst = -1;
            double worstErr = 0;
            for (int i = 0; i < ZTFOG_TABLE_SIZE; i++) {
                double err = std::fabs(fog.table[i] - visibility(type, i / 4095.0, k.kExp, k.kExp2));
                if (err > worstErr)
                    worstErr = err, worst = i;
            }
            EXPECT_LT(worstErr, 1e-6) << "entry " << worst;
        }
    }
}

// Between the effective onset and opaque ranges the density is 1 minus
// the table entry of the truncated normalised distance; outside, 0 or 1;
// a distance that is no number reads the first entry.
TEST_F(FogValues, DensityReadsTheTableBetweenTheEffectiveRanges)
{
    const struct {
        int type;
        float onset, opaque, onsetOffset, opaqueOffset;
    } cases[] = {
        {ZTFOG_EXP2, 0, 25000, 0, 0},   {ZTFOG_EXP, 100, 1100, 0, 0},
        {ZTFOG_LINEAR, 10, 60, 5, -20}, {ZTFOG_EXP2, -50, 50, 25, 100},
    };
    for (const auto &c : cases) {
        ztFog fog;
        fog.setFogType(c.type);
        fog.setRange(c.onset, c.opaque);
        fog.setOffsets(c.onsetOffset, c.opaqueOffset);
        const double on = c.onset + c.onsetOffset, op = c.opaque + c.opaqueOffset;
        SCOPED_TRACE(std::string(typeName(c.type)) + " from " + std::to_string(on) + " to " +
                     std::to_string(op));
        // The middle of table bins, so that rounding cannot pick a
        // neighbour.
        for (int k : {0, 1, 7, 2047, 3000, 4094}) {
            float d = (float)(on + (k + 0.5) / 4095.0 * (op - on));
            EXPECT_NEAR(fog.getDensity(d), 1.0 - visibility(c.type, k / 4095.0), 1e-6)
                << "bin " << k;
        }
        EXPECT_EQ(fog.getDensity((float)on), 0.0f);
        EXPECT_EQ(fog.getDensity((float)on - 1), 0.0f);
        EXPECT_EQ(fog.getDensity(-kInf), 0.0f);
        EXPECT_EQ(fog.getDensity((float)op), 1.0f);
        EXPECT_EQ(fog.getDensity((float)op + 1000), 1.0f);
        EXPECT_EQ(fog.getDensity(kInf), 1.0f);
        EXPECT_EQ(fog.getDensity(kNaN), 1.0f - fog.table[0]);
    }

    // Onset at the opaque range: clear below, opaque from there on.
    ztFog wall;
    wall.setRange(300, 300);
    EXPECT_EQ(wall.getDensity(299.9f), 0.0f);
    EXPECT_EQ(wall.getDensity(300.0f), 1.0f);
    EXPECT_EQ(wall.getDensity(1e9f), 1.0f);
    EXPECT_EQ(wall.getDensity(kNaN), 0.0f);
    // An opaque range before the onset never reaches the table.
    ztFog inverted;
    inverted.setRange(500, 100);
    EXPECT_EQ(inverted.getDensity(50), 0.0f);
    EXPECT_EQ(inverted.getDensity(300), 1.0f);
}

TEST_F(FogValues, RangesAndOffsetsGiveTheEffectiveRangeAndSpan)
{
    ztFog fog;
    const float before = fog.table[1000];
    int count = fog.qv_getDirty();
    fog.setRange(100, 900);
    EXPECT_EQ(fog.qv_getDirty(), count + 1);
    fog.setOffsets(-40, 60);
    EXPECT_EQ(fog.qv_getDirty(), count + 2);
    EXPECT_EQ(fog.effOnset, 60.0f);
    EXPECT_EQ(fog.effOpaque, 960.0f);
    EXPECT_EQ(fog.invSpan, 1.0f / 900.0f);
    // The stored values come back, not the effective ones.
    float a = 0, b = 0;
    fog.getRange(&a, &b);
    EXPECT_EQ(a, 100.0f);
    EXPECT_EQ(b, 900.0f);
    fog.getOffsets(&a, &b);
    EXPECT_EQ(a, -40.0f);
    EXPECT_EQ(b, 60.0f);
    fog.getRange(nullptr, &b);
    fog.getOffsets(&a, nullptr);
    // The same values change nothing.
    fog.setRange(100, 900);
    fog.setOffsets(-40, 60);
    fog.setColor(0.8f, 0.8f, 0.8f);
    EXPECT_EQ(fog.qv_getDirty(), count + 2);
    fog.setColor(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(fog.qv_getDirty(), count + 3);
    float r, g, bl;
    fog.getColor(&r, &g, &bl);
    EXPECT_EQ(r, 0.1f);
    EXPECT_EQ(g, 0.2f);
    EXPECT_EQ(bl, 0.3f);
    // The table does not depend on the ranges.
    EXPECT_EQ(fog.table[1000], before);
}

// The effective type is the requested one, but a spline where the
// graphics type has no fog function is exponential squared; an unknown
// type is kept as requested and changes nothing else.
TEST_F(FogValues, FogTypesTakeEffectAsTheGraphicsTypeAllows)
{
    const struct {
        bool fogFunction;
        int request;
        int effective;
        bool changes;
        const char *warning;
    } steps[] = {
        {false, ZTFOG_EXP, ZTFOG_EXP, true, nullptr},
        {false, ZTFOG_EXP, ZTFOG_EXP, false, nullptr},
        {false, ZTFOG_SPLINE, ZTFOG_EXP2, true, nullptr},
        {false, ZTFOG_SPLINE, ZTFOG_EXP2, false, nullptr},
        {false, ZTFOG_LINEAR, ZTFOG_LINEAR, true, nullptr},
        {false, 1234, ZTFOG_LINEAR, false, "ztFog::setType() Invalid type 1234."},
        {false, 1234, ZTFOG_LINEAR, false, nullptr},
        {true, ZTFOG_SPLINE, ZTFOG_SPLINE, true, nullptr},
        {true, -1, ZTFOG_SPLINE, false, "ztFog::setType() Invalid type -1."},
        {true, ZTFOG_EXP2, ZTFOG_EXP2, true, nullptr},
    };
    ztFog fog;
    int step = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE("step " + std::to_string(step++) + ": " + typeName(s.request));
        GfxType gfx(s.fogFunction);
        NotifyCapture notes;
        const int count = fog.qv_getDirty();
        fog.setFogType(s.request);
        EXPECT_EQ(fog.getFogType(), s.request);
        EXPECT_EQ(ztGetFogType(&fog), s.request);
        EXPECT_EQ(fog.type, s.effective);
        EXPECT_EQ(fog.qv_getDirty(), count + (s.changes ? 1 : 0));
        if (s.warning) {
            ASSERT_EQ(notes.messages().size(), 1u);
            EXPECT_EQ(notes.messages()[0].text, s.warning);
            EXPECT_EQ(notes.messages()[0].severity, ZT_NFY_WARN);
        } else {
            EXPECT_TRUE(notes.messages().empty());
        }
        // The table always matches the effective type.
        if (s.effective != ZTFOG_SPLINE) {
            EXPECT_NEAR(fog.table[1500], visibility(s.effective, 1500 / 4095.0), 1e-6);
        }
    }
}

// Visibilities decreasing from clear to opaque are kept; values that rise
// (judged by the last neighbours that differ) are converted with one
// warning; refused ramps change nothing.
TEST_F(FogValues, RampIsStoredConvertedOrRefused)
{
    const float r12[13] = {0, .1f, .2f, .3f, .4f, .5f, .6f, .7f, .8f, .85f, .9f, .95f, 1};
    const float v12[13] = {1, .9f, .8f, .7f, .6f, .5f, .4f, .3f, .2f, .15f, .1f, .05f, 0};
    const struct {
        const char *name;
        std::vector<float> values;
        std::vector<float> stored;
        bool converts;
    } cases[] = {
        {"rising", {0, 0.5f, 1}, {1, 0.5f, 0}, true},
        {"falling", {1, 0.5f, 0}, {1, 0.5f, 0}, false},
        {"one point", {0.3f}, {0.3f}, false},
        {"all equal", {0.4f, 0.4f, 0.4f}, {0.4f, 0.4f, 0.4f}, false},
        {"rising at the end", {1, 0.2f, 0.2f, 0.5f}, {0, 0.8f, 0.8f, 0.5f}, true},
        {"falling at the end", {0, 0.8f, 0.3f, 0.3f}, {0, 0.8f, 0.3f, 0.3f}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ztFog fog;
        NotifyCapture notes;
        const int count = fog.qv_getDirty();
        const int n = (int)c.values.size();
        fog.setRamp(n, r12, c.values.data(), 0.25f);
        int got = 0;
        float ranges[ZTFOG_MAX_RAMP] = {}, values[ZTFOG_MAX_RAMP] = {}, bias = 0;
        fog.getRamp(&got, ranges, values, &bias);
        ASSERT_EQ(got, n);
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(ranges[i], r12[i]);
            EXPECT_FLOAT_EQ(values[i], c.stored[i]) << "point " << i;
        }
        EXPECT_EQ(bias, 0.25f);
        EXPECT_EQ(fog.qv_getDirty(), count + 1);
        if (c.converts) {
            ASSERT_EQ(notes.messages().size(), 1u);
            EXPECT_EQ(notes.messages()[0].text,
                      "ztFog::setRamp() OndraGL-style ramp values: converting\n");
            EXPECT_EQ(notes.messages()[0].severity, ZT_NFY_WARN);
            EXPECT_EQ(notes.messages()[0].errorClass, ZT_NFY_PRINTONLY);
        } else {
            EXPECT_TRUE(notes.messages().empty());
        }
    }

    ztFog fog;
    NotifyCapture notes;
    fog.setRamp(13, r12, v12, 0);
    EXPECT_TRUE(notes.has("ztFog::setRamp() Too many points."));
    EXPECT_EQ(fog.rampCount, 12);
    EXPECT_EQ(fog.rampValues[11], v12[11]);
    // Each output may be left out.
    int n = 0;
    fog.getRamp(&n, nullptr, nullptr, nullptr);
    EXPECT_EQ(n, 12);

    const int count = fog.qv_getDirty();
    const struct {
        int n;
        const float *ranges, *values;
        const char *warning;
    } refused[] = {
        {3, nullptr, v12, "ztFog::setRamp() Null arguments."},
        {3, r12, nullptr, "ztFog::setRamp() Null arguments."},
        {0, r12, v12, "ztFog::setRamp() No points specified."},
        {-4, r12, v12, "ztFog::setRamp() No points specified."},
    };
    for (const auto &r : refused) {
        notes.clear();
        fog.setRamp(r.n, r.ranges, r.values, 9);
        EXPECT_TRUE(notes.has(r.warning)) << r.warning;
        EXPECT_EQ(fog.rampCount, 12);
        EXPECT_EQ(fog.rampBias, 0.0f);
    }
    EXPECT_EQ(fog.qv_getDirty(), count);
}

// With a fog function the spline type draws its table from the ramp
// (clear before the first point, linear between points, the last value
// after it) and keeps the ramp in eye distances as the ranges move.
TEST_F(FogValues, SplineFogFollowsItsRamp)
{
    GfxType gfx(true);
    const float ranges[3] = {0.2f, 0.5f, 0.9f}, values[3] = {0.9f, 0.4f, 0.1f};
    ztFog fog;
    fog.setRange(100, 1100);
    fog.setRamp(3, ranges, values, 0);
    fog.setFogType(ZTFOG_SPLINE);
    ASSERT_EQ(fog.type, ZTFOG_SPLINE);

    auto expected = [&](double u) {
        if (u < 0.2)
            return 1.0;
        if (u >= 0.9)
            return 0.1;
        if (u < 0.5)
            return 0.9 + (0.4 - 0.9) * (u - 0.2) / 0.3;
        return 0.4 + (0.1 - 0.4) * (u - 0.5) / 0.4;
    };
    for (int i : {0, 500, 818, 820, 1000, 2047, 3000, 3685, 3686, 4095}) {
        double u = i / 4095.0;
        EXPECT_NEAR(fog.table[i], expected(u), 1e-5) << "entry " << i;
    }
    EXPECT_NEAR(fog.getDensity(100 + 0.35f * 1000), 1 - expected(0.35), 1e-3);

    auto checkPoints = [&](float on, float span) {
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(fog.splinePoints[i][0], on + ranges[i] * span) << "point " << i;
            EXPECT_EQ(fog.splinePoints[i][1], values[i]) << "point " << i;
        }
    };
    checkPoints(100, 1000);
    fog.setRange(0, 500);
    checkPoints(0, 500);
    fog.setOffsets(50, 50);
    checkPoints(50, 500);
    // An opaque range before the onset puts every point at the onset.
    fog.setRange(900, 100);
    checkPoints(950, 0);
    fog.setRange(0, 500);

    // The fog value interpolates the points, the first value before them.
    EXPECT_FLOAT_EQ(fog.qv_getVal(0), 0.9f);
    EXPECT_FLOAT_EQ(fog.qv_getVal(50 + 0.35f * 500), 0.65f);
    EXPECT_FLOAT_EQ(fog.qv_getVal(50 + 0.7f * 500), 0.25f);
    EXPECT_FLOAT_EQ(fog.qv_getVal(50 + 0.9f * 500), 0.1f);
    EXPECT_FLOAT_EQ(fog.qv_getVal(1e6f), 0.1f);

    // A new ramp rebuilds the points and the table.
    const float r2[2] = {0, 1}, v2[2] = {1, 0};
    fog.setRamp(2, r2, v2, 0);
    EXPECT_NEAR(fog.table[1000], 1 - 1000 / 4095.0, 1e-6);
    EXPECT_FLOAT_EQ(fog.splinePoints[1][0], 550.0f);
    // A ramp already foggy at its first point is still clear up to the
    // onset itself.
    const float v3[2] = {0.5f, 0};
    fog.setRamp(2, r2, v3, 0);
    EXPECT_EQ(fog.getDensity(50), 0.0f);
    EXPECT_FLOAT_EQ(fog.getDensity(50.01f), 0.5f);
}

TEST_F(FogValues, FogValueComesFromTheParameters)
{
    ztFog fog;
    fog.setRange(20, 220);
    fog.setOffsets(-10, 30); // effective 10 to 250
    const struct {
        int type;
        float d;
        double want;
    } cases[] = {
        {ZTFOG_EXP, 0, 0},
        {ZTFOG_EXP, 50, 1 - std::exp(-5.5 * 50 / 250)},
        {ZTFOG_EXP, 250, 1 - std::exp(-5.5)},
        {ZTFOG_EXP2, 100, 1 - std::exp(-(2.35 * 100 / 250) * (2.35 * 100 / 250))},
        {ZTFOG_LINEAR, 5, 0},
        {ZTFOG_LINEAR, 70, 60 / 240.0},
        {ZTFOG_LINEAR, 400, 1},
    };
    for (const auto &c : cases) {
        fog.setFogType(c.type);
        EXPECT_NEAR(fog.qv_getVal(c.d), c.want, 1e-6) << typeName(c.type) << " at " << c.d;
    }
    // No span and no opaque range: a wall, never a value that is no number.
    fog.setOffsets(0, 0);
    fog.setRange(0, 0);
    for (int type : {ZTFOG_EXP, ZTFOG_EXP2, ZTFOG_LINEAR}) {
        fog.setFogType(type);
        EXPECT_EQ(fog.qv_getVal(0), 1.0f) << typeName(type);
        EXPECT_EQ(fog.qv_getVal(-1), 0.0f) << typeName(type);
    }
}

TEST_F(FogValues, CompareCopyAndPrint)
{
    GfxType gfx(true);
    const float ranges[3] = {0, 0.5f, 1}, values[3] = {1, 0.3f, 0};
    ztFog a;
    a.setFogType(ZTFOG_SPLINE);
    a.setRange(5, 500);
    a.setOffsets(1, 2);
    a.setColor(0.25f, 0.5f, 0.75f);
    a.setRamp(3, ranges, values, 0.5f);

    ztFog b;
    const int id = b.getGLHandle(), count = b.qv_getDirty();
    EXPECT_NE(a.compare(&b), 0);
    EXPECT_EQ(b.copy(&a), 1);
    EXPECT_EQ(b.compare(&a), 0);
    EXPECT_EQ(b.getGLHandle(), id);
    EXPECT_EQ(b.qv_getDirty(), count + 1);
    EXPECT_EQ(b.effOpaque, 502.0f);
    EXPECT_EQ(b.invSpan, a.invSpan);
    for (int i = 0; i < ZTFOG_TABLE_SIZE; i++)
        ASSERT_EQ(b.table[i], a.table[i]) << i;
    // Copying what already compares equal does nothing.
    EXPECT_EQ(b.copy(&a), 1);
    EXPECT_EQ(b.qv_getDirty(), count + 1);

    // The first field that differs decides, in the order of the fields.
    const struct {
        const char *field;
        void (*change)(ztFog *);
        int order; // of the changed fog against the original
    } fields[] = {
        {"effective type", [](ztFog *f) { f->setFogType(ZTFOG_LINEAR); }, -1},
        {"requested type", [](ztFog *f) { f->requestedType = ZTFOG_SPLINE + 1; }, 1},
        {"colour", [](ztFog *f) { f->setColor(0.25f, 0.5f, 0.8f); }, 1},
        {"onset", [](ztFog *f) { f->setRange(4, 1000); }, -1},
        {"onset offset", [](ztFog *f) { f->setOffsets(2, 0); }, 1},
        {"opaque", [](ztFog *f) { f->setRange(5, 501); }, 1},
        {"opaque offset", [](ztFog *f) { f->setOffsets(1, 1); }, -1},
        {"ramp bias", [](ztFog *f) { f->rampBias = 1; }, 1},
        {"ramp count", [](ztFog *f) { f->rampCount = 2; }, -1},
        {"ramp range", [](ztFog *f) { f->rampRanges[2] = 2; }, 1},
        {"ramp value", [](ztFog *f) { f->rampValues[1] = 0.2f; }, -1},
        {"spline point", [](ztFog *f) { f->splinePoints[2][1] = 0.5f; }, 1},
    };
    for (const auto &f : fields) {
        ztFog c;
        c.copy(&a);
        f.change(&c);
        EXPECT_EQ(c.compare(&a), f.order) << f.field;
        EXPECT_EQ(a.compare(&c), -f.order) << f.field;
    }

    EXPECT_EQ(fogtest::printedLine(a, "  "), fogtest::nameLine("  ", "ztFog", &a));
}

TEST_F(FogValues, FlatInterfaceRefusesNoFog)
{
    NotifyCapture notes;
    float f = 0;
    int n = 0;
    ztFogType(nullptr, ZTFOG_EXP);
    EXPECT_EQ(ztGetFogType(nullptr), -1);
    ztFogRange(nullptr, 1, 2);
    ztGetFogRange(nullptr, &f, &f);
    ztFogOffsets(nullptr, 1, 2);
    ztGetFogOffsets(nullptr, &f, &f);
    ztFogRamp(nullptr, 1, &f, &f, 0);
    ztGetFogRamp(nullptr, &n, &f, &f, &f);
    ztFogColor(nullptr, 1, 1, 1);
    ztGetFogColor(nullptr, &f, &f, &f);
    EXPECT_EQ(ztGetFogDensity(nullptr, 5), -1.0f);
    ztApplyFog(nullptr);
    for (const char *fn : {"ztFogType", "ztGetFogType", "ztFogRange", "ztGetFogRange",
                           "ztFogOffsets", "ztGetFogOffsets", "ztFogRamp", "ztGetFogRamp",
                           "ztFogColor", "ztGetFogColor", "ztGetFogDensity", "ztApplyFog"})
        EXPECT_TRUE(notes.has(std::string(fn) + "() NULL ztFog*.")) << fn;
    EXPECT_EQ(notes.count(ZT_NFY_WARN), 12u);
    EXPECT_EQ(ztGetFogClassType(), ztFog::getClassType());
    // Without a graphics state there is no current fog.
    EXPECT_EQ(ztGetCurFog(), nullptr);
}

} // namespace
