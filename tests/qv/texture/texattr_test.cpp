// Texture environments, coordinate generators and LOD objects as values:
// setters that advance the change count only on a change, the refused
// coordinates, compare orders and copies.
#include <ztTexEnv.h>
#include <ztTexGen.h>
#include <ztTexLOD.h>
#include <qvInit.h>

#include "qv/runtime/printed.h"
#include "support/notifycapture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using zttest::NotifyCapture;
using zttest::printed;

// Fixture for the three tests below. qvInit() runs before each one, so the objects they create
// with the ztNew functions come after the library's start.
class TexAttrTest : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
};

TEST_F(TexAttrTest, EnvironmentSettings)
{
    ztTexEnv *env = ztNewTEnv(NULL);
    ASSERT_NE(env, nullptr);
    EXPECT_TRUE(env->isOfType(ztTexEnv::getClassType()));
    EXPECT_EQ(ztGetTEnvMode(env), GL_MODULATE);
    EXPECT_EQ(ztGetTEnvComponent(env), 0);
    float c[4] = {};
    ztGetTEnvBlendColor(env, &c[0], &c[1], &c[2], &c[3]);
    // Four components of 1 add up to 4, so one comparison covers the default blend colour.
    EXPECT_EQ(c[0] + c[1] + c[2] + c[3], 4.0f);
    EXPECT_EQ(env->getGLHandle(), env->glId);

    // Later counts are relative to n: repeating the current mode and component adds nothing,
    // GL_BLEND and component 3 add one each, and the two blend colour calls add two, giving n + 4.
    int n = env->changeCount;
    ztTEnvMode(env, GL_MODULATE);
    ztTEnvComponent(env, 0);
    EXPECT_EQ(env->changeCount, n);
    ztTEnvMode(env, GL_BLEND);
    ztTEnvComponent(env, 3);
    EXPECT_EQ(env->changeCount, n + 2);
    ztTEnvBlendColor(env, 0.5f, 0.25f, 0, 1);
    ztTEnvBlendColor(env, 0.5f, 0.25f, 0, 1); // always counted
    EXPECT_EQ(env->changeCount, n + 4);
    // NULL outputs are skipped.
    ztGetTEnvBlendColor(env, NULL, &c[1], NULL, NULL);
    // c[1] still held 1 from the default colour, so reading 0.25 shows that the one output given
    // was written.
    EXPECT_EQ(c[1], 0.25f);

    ztTexEnv *other = ztNewTEnv(NULL);
    ASSERT_EQ(other->copy(env), 1);
    EXPECT_EQ(other->compare(env), 0);
    EXPECT_EQ(ztGetTEnvComponent(other), 3);
    // Mode smaller first; blend colour larger first; component smaller first.
    other->setMode(GL_DECAL);
    // The sign is worked out from the GL constants themselves. GL_DECAL is 0x2101 and GL_BLEND
    // 0x0BE2, so the changed texture environment sorts second and the answer is 1.
    EXPECT_EQ(other->compare(env), GL_DECAL < GL_BLEND ? -1 : 1);
    // The mode is put back so that the next comparison gets as far as the blend colour, where 0.75
    // against 0.5 sorts first. The colour is put back below for the same reason before the
    // component is tested.
    other->setMode(GL_BLEND);
    other->setBlendColor(0.75f, 0.25f, 0, 1);
    EXPECT_EQ(other->compare(env), -1);
    other->setBlendColor(0.5f, 0.25f, 0, 1);
    other->setComponent(1);
    EXPECT_EQ(other->compare(env), -1);
    // The expected pointer goes through the same fprintf format as the real one, because the text
    // %p produces depends on the C library.
    EXPECT_EQ(printed([&](FILE *f) { env->print(0, 0, "# ", f); }),
              "# ztTexEnv: " + printed([&](FILE *f) { fprintf(f, "%p\n", (void *)env); }));
    qvDelete(other);
    qvDelete(env);

    NotifyCapture capture;
    EXPECT_EQ(ztGetTEnvMode(NULL), -1);
    EXPECT_TRUE(capture.has("ztGetTEnvMode() NULL ztTexEnv*."));
}

TEST_F(TexAttrTest, GeneratorModesAndTheEyeLinearFlag)
{
    ztTexGen *gen = ztNewTGen(NULL);
    // The default planes form an identity matrix: coordinate i has 1 at index i and 0 elsewhere,
    // and its mode reads as 0 while it is disabled.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(ztGetTGenMode(gen, i), 0);
        float p[4];
        ztGetTGenPlane(gen, i, &p[0], &p[1], &p[2], &p[3]);
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(p[j], i == j ? 1.0f : 0.0f);
    }
    int n = gen->changeCount;
    ztTGenMode(gen, 2, GL_EYE_LINEAR);
    ztTGenMode(gen, 0, GL_OBJECT_LINEAR);
    EXPECT_EQ(gen->changeCount, n + 2);
    EXPECT_EQ(gen->flags & ZTTG_FLAG_EYE_LINEAR, ZTTG_FLAG_EYE_LINEAR);
    // The enabled coordinates are a bit mask, so coordinates 0 and 2 give 1 + 4 = 0x5. Disabling 2
    // below leaves 0x1.
    EXPECT_EQ(gen->getEnabledCoords(), 0x5u);
    // Mode 0 disables without a change and keeps the mode.
    ztTGenMode(gen, 2, 0);
    EXPECT_EQ(gen->changeCount, n + 2);
    EXPECT_EQ(ztGetTGenMode(gen, 2), 0);
    // getMode answers 0 for a disabled coordinate, while qv_getMode still answers the stored mode.
    EXPECT_EQ(gen->qv_getMode(2), GL_EYE_LINEAR);
    EXPECT_EQ(gen->flags & ZTTG_FLAG_EYE_LINEAR, 0);
    EXPECT_EQ(gen->getEnabledCoords(), 0x1u);
    // Another eye-linear coordinate keeps the flag when one is disabled.
    ztTGenMode(gen, 1, GL_EYE_LINEAR);
    ztTGenMode(gen, 3, GL_EYE_LINEAR);
    ztTGenMode(gen, 1, 0);
    // Coordinate 3 is still enabled as eye-linear after 1 is switched off, so the flag has to
    // depend on all the coordinates and not just on the one being changed.
    EXPECT_EQ(gen->flags & ZTTG_FLAG_EYE_LINEAR, ZTTG_FLAG_EYE_LINEAR);

    ztTGenPlane(gen, 1, 1, 2, 3, 4);
    ztTGenPoint(gen, 3, 5, 6, 7, 0, 0, 1);
    // Since n + 2, enabling coordinates 1 and 3 added two, disabling 1 added nothing, and the
    // plane and the point added one each.
    EXPECT_EQ(gen->changeCount, n + 6);
    float a = 0, b = 0, c = 0, d = 0;
    ztGetTGenPlane(gen, 1, &a, NULL, &c, &d);
    // The plane is 1, 2, 3, 4 and the second output is NULL, so the sum is 1 + 3 + 4 = 8.
    EXPECT_EQ(a + c + d, 8.0f);
    ztGetTGenPoint(gen, 3, &a, &b, NULL);
    EXPECT_EQ(a, 5.0f);
    EXPECT_EQ(b, 6.0f);
    // A point takes eight floats: the position in 0 to 2, the direction in 4 to 6, and a 1 stored
    // after each in 3 and 7. Index 6 is 1 here because the direction given is 0, 0, 1.
    EXPECT_EQ(gen->point[3][3], 1.0f);
    EXPECT_EQ(gen->point[3][6], 1.0f);
    EXPECT_EQ(gen->point[3][7], 1.0f);

    NotifyCapture capture;
    // Pairs a call that uses a coordinate outside 0 to 3 with the notice it must raise. The
    // getMode entry also checks its -1 answer inside the call.
    struct Bad {
        std::function<void()> call;
        const char *message;
    } bad[] = {
        {[&] { gen->setMode(4, GL_EYE_LINEAR); },
         "ztTexGen::setMode() - bad texture coordinate 4. Must be in range 0-3."},
        {[&] { EXPECT_EQ(gen->getMode(-1), -1); },
         "ztTexGen::getMode() - Bad texture coordinate -1. Must be in range 0-3."},
        {[&] { gen->setPlane(5, 0, 0, 0, 0); },
         "ztTexGen::setPlane() - Bad texture coordinate 5. Must be in range 0-3."},
        {[&] { gen->getPlane(5, &a, &b, &c, &d); },
         "ztTexGen::getPlane() - Bad texture coordinate 5. Must be in range 0-3."},
        {[&] { gen->setPoint(9, 0, 0, 0, 0, 0, 0); },
         "ztTexGen::setPoint() - Bad texture coordinate 9. Must be in range 0-3."},
        {[&] { gen->getPoint(9, &a, &b, &c); },
         "ztTexGen::getPoint() - Bad texture coordinate 9. Must be in range 0-3."},
    };
    int before = gen->changeCount;
    for (const Bad &x : bad) {
        // Cleared for each entry, so a notice from an earlier call cannot satisfy the check.
        capture.clear();
        x.call();
        EXPECT_TRUE(capture.has(x.message)) << x.message;
    }
    // None of the refused setters may advance the change count.
    EXPECT_EQ(gen->changeCount, before);

    // Copy takes modes, enables, planes and the flag, not the points.
    ztTexGen *copy = ztNewTGen(NULL);
    ASSERT_EQ(copy->copy(gen), 1);
    EXPECT_EQ(copy->compare(gen), 0);
    EXPECT_EQ(copy->flags, gen->flags);
    // The point of coordinate 3 starts with 5 in the source and stays at 0 in the copy.
    EXPECT_EQ(copy->point[3][0], 0.0f);
    // Per coordinate: mode, enable, then plane (larger first).
    copy->setPlane(1, 1, 2, 3, 5);
    EXPECT_EQ(copy->compare(gen), -1);
    copy->setPlane(1, 1, 2, 3, 4);
    copy->setMode(1, GL_SPHERE_MAP);
    // With the plane put back, the mode decides: GL_SPHERE_MAP (0x2402) is above the GL_EYE_LINEAR
    // (0x2400) that the source keeps for its disabled coordinate 1.
    EXPECT_EQ(copy->compare(gen), 1);
    qvDelete(copy);
    qvDelete(gen);
}

TEST_F(TexAttrTest, LODRangeBiasAndOrder)
{
    ztTexLOD *lod = ztNewTLOD(NULL);
    float lo = 0, hi = 0, b[3] = {};
    ztGetTLODRange(lod, &lo, &hi);
    // 32767 stands for an unset limit, and the getter turns it into -1000 or 1000.
    EXPECT_EQ(lo, -1000.0f);
    EXPECT_EQ(hi, 1000.0f);
    int n = lod->changeCount;
    ztTLODRange(lod, 32767.0f, 32767.0f); // the defaults again: no change
    ztTLODBias(lod, 32767.0f, 0, 32767.0f);
    // An explicit bias of 0 equals what an unset bias resolves to, so it does not count as a
    // change either.
    EXPECT_EQ(lod->changeCount, n);
    ztTLODBias(lod, 32767.0f, 1, 32767.0f);
    ztGetTLODBias(lod, &b[0], &b[1], &b[2]);
    EXPECT_EQ(b[0], 0.0f);
    EXPECT_EQ(b[1], 1.0f);
    EXPECT_EQ(b[2], 0.0f);
    ztTLODRange(lod, 2, 32767.0f);
    ztGetTLODRange(lod, &lo, &hi);
    EXPECT_EQ(lo, 2.0f);
    EXPECT_EQ(hi, 1000.0f);
    // One change for the t bias of 1 and one for the minimum of 2; the maximum stays unset and
    // still reads 1000.
    EXPECT_EQ(lod->changeCount, n + 2);
    // A range that is infinite or not a number is refused, the range
    // set before kept.
    const struct {
        float min, max;
        const char *shown;
    } bad[] = {{NAN, 4, "min=nan max=4"}, {2, INFINITY, "min=2 max=inf"},
               {-INFINITY, 32767.0f, "min=-inf max=32767"}};
    for (const auto &r : bad) {
        // A new capture for each range, so lines() must hold exactly the one line that this call
        // raised.
        NotifyCapture cap(ZT_NFY_WARN);
        ztTLODRange(lod, r.min, r.max);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"2/1 ztTexLOD::setRange - range " +
                                                        std::string(r.shown) +
                                                        " is not finite: ignored."});
        ztGetTLODRange(lod, &lo, &hi);
        EXPECT_EQ(lo, 2.0f) << r.shown;
        EXPECT_EQ(hi, 1000.0f) << r.shown;
        EXPECT_EQ(lod->changeCount, n + 2) << r.shown;
    }

    ztTexLOD *other = ztNewTLOD(NULL);
    lod->flags = ZTTLOD_OWN_RANGE;
    ASSERT_EQ(other->copy(lod), 1);
    EXPECT_EQ(other->compare(lod), 0);
    EXPECT_EQ(other->flags, ZTTLOD_OWN_RANGE);
    other->setBias(0, 0.5f, 0);
    EXPECT_EQ(other->compare(lod), -1);
    other->setRange(3, 4);
    // The range is compared before the bias: the minimum of 3 against 2 gives 1, although the bias
    // of 0.5 against 1 would still give -1.
    EXPECT_EQ(other->compare(lod), 1);
    std::string out = printed([&](FILE *f) { other->print(0, 0, "> ", f); });
    EXPECT_NE(out.find("> \tRange: 3.000000 4.000000\n> \tBias: s=0.000000 t=0.500000 "
                       "r=0.000000\n"),
              std::string::npos)
        << out;
    qvDelete(other);
    qvDelete(lod);
}

} // namespace
