// Materials, lights and light models as values: defaults, which setters
// advance the change count, refusals with their messages, the derived
// values (tracked colours, sent specular, emissive flag), compare, copy,
// print, and the NULL checks of the flat interface.
#include <qv.h>

#include "support/notifycapture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using zttest::NotifyCapture;

class LightingValues : public ::testing::Test {
protected:
    // Initialises the toolkit once per process, whichever test runs first. No OpenGL context is
    // made here, so the tests keep to calls that work without one.
    void SetUp() override
    {
        if (!qvIsInited())
            qvInit();
    }
};

// print writes to a FILE, so the output is caught in a memory stream that grows a malloc'd buffer,
// which this helper has to free after copying it.
std::string printed(const ztObject *o, unsigned int verbose, const char *prefix)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    o->print(0, verbose, prefix, f);
    // buf and len can be relied on only once the stream is flushed or closed, so the string is
    // built after this.
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

std::vector<float> rgb(const ztMaterial *m, int which)
{
    // No material colour here is -9, so a refused getColor would show up in the result.
    float r = -9, g = -9, b = -9;
    m->getColor(which, &r, &g, &b);
    return {r, g, b};
}

std::vector<float> v4(const float *f) { return {f[0], f[1], f[2], f[3]}; }

TEST_F(LightingValues, MaterialDefaults)
{
    ztMaterial *m = ztNewMtl(NULL);
    EXPECT_TRUE(m->isOfType(ztGetMtlClassType()));
    EXPECT_GE(m->getGLHandle(), ZT_FIRST_GL_ID);
    EXPECT_EQ(m->getSide(), ZTMTL_FRONT);
    EXPECT_EQ(m->getColorMode(ZTMTL_FRONT), GL_AMBIENT_AND_DIFFUSE);
    EXPECT_EQ(m->getColorMode(ZTMTL_BACK), GL_AMBIENT_AND_DIFFUSE);
    // The modes are held per side, so there is no one answer for both, even while the two agree as
    // here.
    EXPECT_EQ(m->getColorMode(ZTMTL_BOTH), -1);
    EXPECT_EQ(m->getAlpha(), 1.0f);
    EXPECT_EQ(m->getShininess(), 0.0f);
    EXPECT_EQ(v4(m->ambient), (std::vector<float>{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(v4(m->diffuse), (std::vector<float>{0.8f, 0.8f, 0.8f, 1}));
    EXPECT_EQ(v4(m->emission), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(v4(m->specular), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(v4(m->sentSpecular), (std::vector<float>{0, 0, 0, 1}));
    // The address is compared, not the colour: the result points into the material and so follows
    // later setColor calls.
    EXPECT_EQ(m->qv_getTrackedColor(ZTMTL_FRONT), m->diffuse);
    EXPECT_FALSE(m->isEmissive());
    qvDelete(m);
}

// Each setter with the value already held leaves the change count as it
// was; with a new value it advances it.
TEST_F(LightingValues, MaterialSettersAdvanceTheChangeCountOnlyOnAChange)
{
    NotifyCapture nfy;
    struct Case {
        const char *what;
        std::function<void(ztMaterial *)> set;
        bool advances;
    };
    // Sides are written as numbers here: 1 front, 2 back, 3 both. Whether a row advances the count
    // depends on the value a new material holds, such as alpha 1 or diffuse 0.8.
    const Case cases[] = {
        {"setSide to the side held", [](ztMaterial *m) { m->setSide(1); }, false},
        {"setSide to another side", [](ztMaterial *m) { m->setSide(3); }, true},
        {"qv_setSide", [](ztMaterial *m) { m->qv_setSide(2); }, false},
        {"setColorMode same (front)",
         [](ztMaterial *m) { m->setColorMode(1, GL_AMBIENT_AND_DIFFUSE); }, false},
        {"setColorMode same (both)",
         [](ztMaterial *m) { m->setColorMode(3, GL_AMBIENT_AND_DIFFUSE); }, false},
        {"setColorMode back", [](ztMaterial *m) { m->setColorMode(2, GL_DIFFUSE); }, true},
        {"setColorMode both, one differs",
         [](ztMaterial *m) {
             // Front goes to GL_EMISSION while back stays at the default, then the count is put
             // back to 100. The call for both sides still has the back to change, so one differing
             // side is enough to advance it.
             m->setColorMode(1, GL_EMISSION);
             m->changeCount = 100;
             m->setColorMode(3, GL_EMISSION);
         },
         true},
        {"setAlpha same", [](ztMaterial *m) { m->setAlpha(1.0f); }, false},
        {"setAlpha", [](ztMaterial *m) { m->setAlpha(0.5f); }, true},
        {"setShininess same", [](ztMaterial *m) { m->setShininess(0.0f); }, false},
        {"setShininess", [](ztMaterial *m) { m->setShininess(10.0f); }, true},
        {"setColor same", [](ztMaterial *m) { m->setColor(ZTMTL_DIFFUSE, 0.8f, 0.8f, 0.8f); },
         false},
        {"setColor one component",
         [](ztMaterial *m) { m->setColor(ZTMTL_DIFFUSE, 0.8f, 0.8f, 0.7f); }, true},
        {"setColor unknown token", [](ztMaterial *m) { m->setColor(GL_SHININESS, 1, 1, 1); },
         false},
        {"setSide unknown token", [](ztMaterial *m) { m->setSide(4); }, false},
        {"setColorMode unknown side", [](ztMaterial *m) { m->setColorMode(0, GL_DIFFUSE); },
         false},
    };
    for (const Case &c : cases) {
        ztMaterial *m = ztNewMtl(NULL);
        // A new object may take a recycled id and start with a higher count, so a known value is
        // written in.
        m->changeCount = 100;
        c.set(m);
        if (c.advances)
            EXPECT_GT(m->changeCount, 100) << c.what;
        else
            EXPECT_EQ(m->changeCount, 100) << c.what;
        qvDelete(m);
    }
}

TEST_F(LightingValues, MaterialRefusalsWarnAndChangeNothing)
{
    NotifyCapture nfy;
    ztMaterial *m = ztNewMtl(NULL);
    m->setSide(0);
    m->qv_setSide(7);
    m->setColorMode(4, GL_DIFFUSE);
    // 0x1203 is 4611, the value of GL_POSITION, which names a light parameter and no material
    // colour. The getColor call below uses the same token.
    m->setColor(0x1203, 1, 1, 1);
    float r = -1, g = -1, b = -1;
    m->getColor(GL_POSITION, &r, &g, &b);
    EXPECT_TRUE(nfy.has("ztMaterial::setSide() Unknown side token 0\n"));
    EXPECT_TRUE(nfy.has("ztMaterial::qv_setSide() Unknown side token 7\n"));
    EXPECT_TRUE(nfy.has("ztMaterial::setColorMode() Unknown side token 4\n"));
    EXPECT_TRUE(nfy.has("ztMaterial::setColor() Unknown color token 4611\n"));
    EXPECT_TRUE(nfy.has("ztMaterial::getColor() Unknown color token 4611\n"));
    // One for each of the five calls above; ztGetCurMtl adds its own message later, after this
    // count.
    EXPECT_EQ(nfy.count(ZT_NFY_WARN), 5u);
    for (const auto &msg : nfy.messages())
        EXPECT_EQ(msg.errorClass, ZT_NFY_USAGE) << msg.text;
    EXPECT_EQ(r, -1.0f);
    EXPECT_EQ(m->getSide(), ZTMTL_FRONT);
    EXPECT_EQ(m->getColorMode(ZTMTL_FRONT), GL_AMBIENT_AND_DIFFUSE);
    // There is one current material for each side, so 3, both sides, cannot be asked for.
    EXPECT_EQ(ztGetCurMtl(3), nullptr);
    EXPECT_TRUE(nfy.has("ztGetCurMtl() Unknown side token 3\n"));
    qvDelete(m);
}

// The side given to setSide also becomes the apply side; the apply side
// set alone leaves the side.
TEST_F(LightingValues, MaterialSideAndApplySide)
{
    ztMaterial *m = ztNewMtl(NULL);
    m->setSide(ZTMTL_BOTH);
    EXPECT_EQ(m->getSide(), ZTMTL_BOTH);
    m->qv_setSide(ZTMTL_BACK);
    // getSide answers with the apply side, so the side itself has to be read from the field on the
    // next line.
    EXPECT_EQ(m->getSide(), ZTMTL_BACK);
    EXPECT_EQ(m->side, ZTMTL_BOTH);
    // setSide compares with the side, not the apply side.
    m->setSide(ZTMTL_BOTH);
    EXPECT_EQ(m->getSide(), ZTMTL_BACK);
    qvDelete(m);
}

TEST_F(LightingValues, ShininessIsClampedToTheRangeOpenGLAccepts)
{
    NotifyCapture nfy;
    ztMaterial *m = ztNewMtl(NULL);
    const char *high = "ztMaterial::setShininess() - shininess of 500.000000 too high. Using "
                       "max of 128.";
    m->setShininess(500);
    // 128 is the largest GL_SHININESS that glMaterial accepts; more would raise GL_INVALID_VALUE.
    EXPECT_EQ(m->getShininess(), 128.0f);
    ASSERT_TRUE(nfy.has(high));
    // An out-of-range shininess is corrected and reported as information, unlike the unknown
    // tokens, which are refused with a warning.
    EXPECT_EQ(nfy.messages().back().severity, ZT_NFY_INFO);
    EXPECT_EQ(nfy.messages().back().errorClass, ZT_NFY_USAGE);
    // 500 differs from the 128 held: reported again, but nothing changed.
    int count = m->changeCount;
    nfy.clear();
    m->setShininess(500);
    EXPECT_TRUE(nfy.has(high));
    EXPECT_EQ(m->changeCount, count);
    m->setShininess(-3);
    EXPECT_EQ(m->getShininess(), 0.0f);
    EXPECT_TRUE(
        nfy.has("ztMaterial::setShininess() - shininess of -3.000000 too low. Using min of 0."));
    qvDelete(m);
}

// Specular goes out only with a shininess; alpha reaches the four colours
// but the sent specular only at its next refresh.
TEST_F(LightingValues, SentSpecularFollowsShininessAndSpecular)
{
    ztMaterial *m = ztNewMtl(NULL);
    m->setColor(ZTMTL_SPECULAR, 0.5f, 0.6f, 0.7f);
    EXPECT_EQ(v4(m->sentSpecular), (std::vector<float>{0, 0, 0, 1}));
    m->setShininess(20);
    EXPECT_EQ(v4(m->sentSpecular), (std::vector<float>{0.5f, 0.6f, 0.7f, 1}));
    m->setAlpha(0.25f);
    for (const float *c : {m->ambient, m->diffuse, m->emission, m->specular})
        EXPECT_EQ(c[3], 0.25f);
    EXPECT_EQ(m->sentSpecular[3], 1.0f);
    m->setColor(ZTMTL_SPECULAR, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(v4(m->sentSpecular), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.25f}));
    m->setShininess(0);
    // With no shininess the sent colour is the fixed 0, 0, 0, 1, not a black with the material's
    // alpha of 0.25.
    EXPECT_EQ(v4(m->sentSpecular), (std::vector<float>{0, 0, 0, 1}));
    // The specular itself survives, so a later shininess can bring the sent colour back.
    EXPECT_EQ(rgb(m, ZTMTL_SPECULAR), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    qvDelete(m);
}

TEST_F(LightingValues, TrackedColourAndEmissiveFlagFollowTheModes)
{
    ztMaterial *m = ztNewMtl(NULL);
    // Each row names the array inside m that a front mode must lead to. Mode 0 tracks nothing yet
    // still answers with diffuse, and ambient-and-diffuse answers with diffuse as well.
    const struct {
        int mode;
        const float *tracked;
        bool emissive;
    } cases[] = {
        {GL_AMBIENT, m->ambient, false},     {GL_DIFFUSE, m->diffuse, false},
        {GL_SPECULAR, m->specular, false},   {GL_EMISSION, m->emission, true},
        {GL_AMBIENT_AND_DIFFUSE, m->diffuse, false}, {0, m->diffuse, false},
    };
    for (const auto &c : cases) {
        m->setColorMode(ZTMTL_FRONT, c.mode);
        EXPECT_EQ(m->qv_getTrackedColor(ZTMTL_FRONT), c.tracked) << c.mode;
        // Only the front mode changes in the loop; the back keeps its default ambient-and-diffuse.
        // This shows that the two sides are derived apart.
        EXPECT_EQ(m->qv_getTrackedColor(ZTMTL_BACK), m->diffuse) << c.mode;
        EXPECT_EQ(m->isEmissive(), c.emissive) << c.mode;
    }
    m->setColorMode(ZTMTL_BACK, GL_EMISSION);
    EXPECT_EQ(m->qv_getTrackedColor(ZTMTL_BACK), m->emission);
    EXPECT_TRUE(m->isEmissive());
    m->setColorMode(ZTMTL_BACK, 0);
    // Both modes are 0 by now, the front from the last row of the table, so the flag hangs on the
    // emission colour alone, and one component above zero sets it.
    m->setColor(ZTMTL_EMISSION, 0, 0, 0.01f);
    EXPECT_TRUE(m->isEmissive());
    m->setColor(ZTMTL_EMISSION, 0, 0, 0);
    EXPECT_FALSE(m->isEmissive());
    qvDelete(m);
}

// compare skips the colours a side tracks and the sides not used;
// copy makes the two compare equal and advances the change count, except
// between materials already equal.
TEST_F(LightingValues, MaterialCompareAndCopy)
{
    ztMaterial *a = ztNewMtl(NULL), *b = ztNewMtl(NULL);
    EXPECT_EQ(a->compare(b), 0);
    // Tracked by both sides' ambient-and-diffuse mode: no difference.
    b->setColor(ZTMTL_DIFFUSE, 1, 0, 0);
    EXPECT_EQ(a->compare(b), 0);
    // With no tracking on the front, diffuse counts. The sign is that of the first differing
    // value, and swapping the two materials swaps it.
    b->setColorMode(ZTMTL_FRONT, 0);
    a->setColorMode(ZTMTL_FRONT, 0);
    EXPECT_GT(b->compare(a), 0) << "diffuse red 1 against grey 0.8";
    EXPECT_LT(a->compare(b), 0);
    // The back mode is compared, but the back colours only for a back side.
    b->setColor(ZTMTL_DIFFUSE, 0.8f, 0.8f, 0.8f);
    // Both back modes go to 0 so that the back has no tracking to hide the emission difference
    // once ZTMTL_BOTH brings that side into the comparison.
    a->setColorMode(ZTMTL_BACK, 0);
    b->setColorMode(ZTMTL_BACK, 0);
    b->setColor(ZTMTL_EMISSION, 0.5f, 0, 0);
    a->setColorMode(ZTMTL_FRONT, GL_EMISSION);
    b->setColorMode(ZTMTL_FRONT, GL_EMISSION);
    EXPECT_EQ(a->compare(b), 0) << "emission tracked on the front, back unused";
    a->setSide(ZTMTL_BOTH);
    b->setSide(ZTMTL_BOTH);
    EXPECT_LT(a->compare(b), 0) << "the back side tracks nothing";
    b->setShininess(3);
    // With the emission equal again, shininess 0 against 3 is what decides.
    b->setColor(ZTMTL_EMISSION, 0, 0, 0);
    EXPECT_LT(a->compare(b), 0) << "shininess last";
    a->setSide(ZTMTL_FRONT);
    EXPECT_LT(a->compare(b), 0) << "side first";

    // Derived values are recomputed from what was copied.
    a->setColorMode(ZTMTL_FRONT, GL_AMBIENT);
    // a starts out not emissive (its front tracks ambient and its emission is black), so the flag
    // found set after the copy must come from b's GL_EMISSION mode.
    ASSERT_FALSE(a->isEmissive());
    int before = a->changeCount;
    EXPECT_EQ(a->copy(b), 1);
    EXPECT_EQ(a->compare(b), 0);
    EXPECT_GT(a->changeCount, before);
    EXPECT_EQ(a->getSide(), ZTMTL_BOTH);
    // Copying b's pointer would leave a pointing into b, and dangling once b is deleted.
    EXPECT_EQ(a->qv_getTrackedColor(ZTMTL_FRONT), a->emission) << "derived from a's own fields";
    EXPECT_TRUE(a->isEmissive());
    EXPECT_EQ(v4(a->sentSpecular), v4(b->sentSpecular));
    before = a->changeCount;
    EXPECT_EQ(a->copy(b), 1);
    // The return value is 1 with or without a change, so the count is what tells that nothing was
    // taken over.
    EXPECT_EQ(a->changeCount, before) << "copy between equal materials";
    qvDelete(a);
    qvDelete(b);
}

// A NaN is a value of its own: it differs from every number in compare
// (so copy takes it over), equals a NaN, and a setter given the NaN held
// changes nothing.
TEST_F(LightingValues, NaNDiffersFromNumbersAndEqualsItself)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *what;
        // The functions take a ztMemory so that one table and one loop can serve both materials
        // and lights; the light field tells which type the casts may assume.
        std::function<void(ztMemory *, float)> set;
        std::function<float(const ztMemory *)> get;
        bool light;
        bool countsOnce; // setting the same value again leaves the count
    };
    const bool mtl = false, lt = true;
    auto M = [](const ztMemory *o) { return (ztMaterial *)o; };
    auto L = [](const ztMemory *o) { return (ztLight *)o; };
    // The shininess row also needs the clamp to let a NaN through. The last row has countsOnce
    // false because a light's setColor counts each call, whatever the value.
    const Case cases[] = {
        {"material alpha", [&](ztMemory *o, float v) { M(o)->setAlpha(v); },
         [&](const ztMemory *o) { return M(o)->alpha; }, mtl, true},
        {"material shininess", [&](ztMemory *o, float v) { M(o)->setShininess(v); },
         [&](const ztMemory *o) { return M(o)->shininess; }, mtl, true},
        {"material specular",
         [&](ztMemory *o, float v) { M(o)->setColor(ZTMTL_SPECULAR, 0, v, 0); },
         [&](const ztMemory *o) { return M(o)->specular[1]; }, mtl, true},
        {"light position", [&](ztMemory *o, float v) { L(o)->setPos(0, 0, v, 1); },
         [&](const ztMemory *o) { return L(o)->position[2]; }, lt, true},
        {"light ambient",
         [&](ztMemory *o, float v) { L(o)->setColor(ZTLT_AMBIENT, v, 0, 0); },
         [&](const ztMemory *o) { return L(o)->ambient[0]; }, lt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto make = [&]() -> ztMemory * {
            if (c.light)
                return ztNewLight(NULL);
            return ztNewMtl(NULL);
        };
        ztMemory *a = make(), *b = make();
        c.set(a, 0.5f);
        c.set(b, nan);
        // Plain < and > are both false with a NaN, which would make a number and a NaN compare as
        // equal. Both directions are taken to check that the order has one meaning: the results
        // must be opposite and non-zero.
        int ab = a->compare(b), ba = b->compare(a);
        EXPECT_NE(ab, 0) << "a number against a NaN";
        EXPECT_EQ(ab, -ba) << "the order is kept both ways";
        int *count = c.light ? &L(b)->changeCount : &M(b)->changeCount;
        *count = 100;
        c.set(b, nan);
        EXPECT_EQ(*count, c.countsOnce ? 100 : 101) << "the same NaN again";
        EXPECT_EQ(a->copy(b), 1);
        EXPECT_TRUE(std::isnan(c.get(a))) << "copy takes the NaN over";
        EXPECT_EQ(a->compare(b), 0) << "a NaN against a NaN";
        qvDelete(a);
        qvDelete(b);
    }
}

TEST_F(LightingValues, MaterialPrint)
{
    ztMaterial *m = ztNewMtl(NULL);
    m->setColor(ZTMTL_SPECULAR, 0.25f, 0.5f, 1);
    // The prefix "pre " is four characters long, so head + 4 below is the same line without it, as
    // expected with a NULL prefix.
    char head[64];
    snprintf(head, sizeof head, "pre ztMaterial: %p\n", (void *)m);
    EXPECT_EQ(printed(m, 0, "pre "), head);
    EXPECT_EQ(printed(m, 1, NULL),
              std::string(head + 4) +
                  "\tAMBIENT: r=0.200000 g=0.200000 b=0.200000\n"
                  "\tDIFFUSE: r=0.800000 g=0.800000 b=0.800000\n"
                  "\tEMISSION: r=0.000000 g=0.000000 b=0.000000\n"
                  "\tSPECULAT: r=0.250000 g=0.500000 b=1.000000\n");
    qvDelete(m);
}

TEST_F(LightingValues, LightDefaultsAndSetters)
{
    NotifyCapture nfy;
    ztLight *l = ztNewLight(NULL);
    EXPECT_TRUE(l->isOfType(ztGetLightClassType()));
    EXPECT_FALSE(l->isOn());
    EXPECT_EQ(v4(l->ambient), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(v4(l->diffuse), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(v4(l->specular), (std::vector<float>{1, 1, 1, 1}));
    // The fourth component is 0, so a new light is directional, shining from +z.
    EXPECT_EQ(v4(l->position), (std::vector<float>{0, 0, 1, 0}));
    float x, y, z, w;
    l->getSpotDir(&x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), (std::vector<float>{0, 0, -1}));
    // A cutoff of 180 switches the cone off, and the attenuation of 1, 0, 0 read next makes the
    // factor 1 at any distance.
    l->getSpotCone(&x, &y);
    EXPECT_EQ(std::vector<float>({x, y}), (std::vector<float>{0, 180}));
    l->getAtten(&x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(l->getSpotCutoffDelta(), 0.0f);

    struct Case {
        const char *what;
        std::function<void(ztLight *)> set;
        bool advances;
    };
    // Among the setters in this table only setPos compares first; the others count even a value
    // already held, and setColor counts a token it refuses.
    const Case cases[] = {
        {"setPos same", [](ztLight *t) { t->setPos(0, 0, 1, 0); }, false},
        {"setPos", [](ztLight *t) { t->setPos(0, 0, 1, 1); }, true},
        {"setAtten same", [](ztLight *t) { t->setAtten(1, 0, 0); }, true},
        {"setSpotDir same", [](ztLight *t) { t->setSpotDir(0, 0, -1); }, true},
        {"setSpotCone same", [](ztLight *t) { t->setSpotCone(0, 180); }, true},
        {"setSpotCutoffDelta same", [](ztLight *t) { t->setSpotCutoffDelta(0); }, true},
        {"setColor same", [](ztLight *t) { t->setColor(ZTLT_DIFFUSE, 1, 1, 1); }, true},
        {"setColor unknown", [](ztLight *t) { t->setColor(GL_EMISSION, 1, 1, 1); }, true},
    };
    for (const Case &c : cases) {
        ztLight *t = ztNewLight(NULL);
        t->changeCount = 50;
        c.set(t);
        EXPECT_EQ(t->changeCount, c.advances ? 51 : 50) << c.what;
        qvDelete(t);
    }
    // 5632 is the GL_EMISSION of the last row, a material parameter that lights do not have.
    EXPECT_TRUE(nfy.has("ztLightColor() Unknown color token 5632.\n"));

    l->setColor(ZTLT_SPECULAR, 0.1f, 0.2f, 0.3f);
    l->getColor(ZTLT_SPECULAR, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z, l->specular[3]}),
              (std::vector<float>{0.1f, 0.2f, 0.3f, 1}));
    x = -5;
    // Token 0 is refused, so x keeps the -5 put in it beforehand.
    l->getColor(0, &x, &y, &z);
    EXPECT_EQ(x, -5.0f);
    EXPECT_TRUE(nfy.has("ztGetLightColor() Unknown color token 0.\n"));
    l->setPos(1, 2, 3, 4);
    l->getPos(&x, &y, &z, &w);
    EXPECT_EQ(std::vector<float>({x, y, z, w}), (std::vector<float>{1, 2, 3, 4}));

    // Clearing first makes the two messages counted below those of the obsolete pair alone. The
    // old calls still do their work: the value set is read back.
    nfy.clear();
    l->setAmbient(0.3f, 0.2f, 0.1f);
    l->getAmbient(&x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), (std::vector<float>{0.3f, 0.2f, 0.1f}));
    ASSERT_EQ(nfy.messages().size(), 2u);
    EXPECT_EQ(nfy.messages()[0].text,
              "ztLightAmbient() is obsolete -- use ztLightColor(lt, ZTLT_AMBIENT, r, g, b)");
    EXPECT_EQ(nfy.messages()[1].text,
              "ztGetLightAmbient() is obsolete -- use ztGetLightColor(lt, ZTLT_AMBIENT, r, g, "
              "b)");
    EXPECT_EQ(nfy.messages()[1].severity, ZT_NFY_INFO);
    qvDelete(l);
}

TEST_F(LightingValues, LightCompareCopyPrint)
{
    ztLight *a = ztNewLight(NULL), *b = ztNewLight(NULL);
    EXPECT_EQ(a->compare(b), 0);
    // Fields in order: a difference in an earlier one decides.
    b->setSpotCutoffDelta(-1);
    EXPECT_GT(a->compare(b), 0);
    a->setAtten(1, 0, 0.5f);
    EXPECT_GT(a->compare(b), 0);
    b->setPos(0, 0, 1, 1);
    EXPECT_LT(a->compare(b), 0) << "position before attenuation";
    a->setColor(ZTLT_AMBIENT, 0.5f, 0, 0);
    EXPECT_GT(a->compare(b), 0) << "ambient first";
    // The flag is written as a field, since on() acts on OpenGL and no context is set up here. b's
    // ambient 0.9 beats a's 0.5, so the positive result has to come from the flag.
    a->onFlag = 1;
    b->setColor(ZTLT_AMBIENT, 0.9f, 0, 0);
    EXPECT_GT(a->compare(b), 0) << "the on flag before the colours";
    a->onFlag = 0;

    int before = a->changeCount;
    EXPECT_EQ(a->copy(b), 1);
    EXPECT_EQ(a->compare(b), 0);
    EXPECT_GT(a->changeCount, before);
    // The on flag is not copied.
    b->onFlag = 1;
    // The new diffuse gives copy something to take over while b's flag is set.
    a->setColor(ZTLT_DIFFUSE, 0, 0, 0);
    a->copy(b);
    EXPECT_EQ(a->onFlag, 0);
    // With both flags 0 again the equality shows that the diffuse was copied, black replaced by
    // b's white.
    b->onFlag = 0;
    EXPECT_EQ(a->compare(b), 0);

    char head[64];
    snprintf(head, sizeof head, "ztLight: %p\n", (void *)a);
    EXPECT_EQ(printed(a, 1, NULL), head);
    qvDelete(a);
    qvDelete(b);
}

TEST_F(LightingValues, LightModelValuesCompareCopyPrint)
{
    ztLightModel *a = ztNewLModel(NULL), *b = ztNewLModel(NULL);
    EXPECT_TRUE(a->isOfType(ztGetLModelClassType()));
    EXPECT_EQ(a->getLocal(), 0);
    EXPECT_EQ(a->getTwoSide(), 0);
    EXPECT_EQ(a->getColorControl(), 0);
    float r, g, bl;
    a->getAmbient(&r, &g, &bl);
    EXPECT_EQ(std::vector<float>({r, g, bl, a->ambient[3]}),
              (std::vector<float>{0.2f, 0.2f, 0.2f, 1}));
    a->getAtten(&r, &g, &bl);
    EXPECT_EQ(std::vector<float>({r, g, bl}), (std::vector<float>{1, 0, 0}));

    // Every setter advances the change count, even with the value held.
    int c = a->changeCount;
    a->setLocal(0);
    a->setTwoSide(0);
    a->setColorControl(0);
    a->setAmbient(0.2f, 0.2f, 0.2f);
    a->setAtten(1, 0, 0);
    EXPECT_EQ(a->changeCount, c + 5);
    EXPECT_EQ(a->compare(b), 0);

    // Attenuation 1 against 2 gives less; then ambient 0.2 against 0 turns that to greater, though
    // the attenuation still differs the other way.
    b->setAtten(2, 0, 0);
    EXPECT_LT(a->compare(b), 0);
    b->setAmbient(0, 0, 0);
    EXPECT_GT(a->compare(b), 0) << "ambient before attenuation";
    a->setLocal(1);
    EXPECT_GT(a->compare(b), 0);
    b->setColorControl(1);
    EXPECT_LT(a->compare(b), 0) << "colour control before local viewer";
    a->setTwoSide(1);
    EXPECT_GT(a->compare(b), 0) << "two-side first";

    c = a->changeCount;
    EXPECT_EQ(a->copy(b), 1);
    EXPECT_EQ(a->compare(b), 0);
    EXPECT_EQ(a->getColorControl(), 1);
    EXPECT_GT(a->changeCount, c);

    char head[64];
    snprintf(head, sizeof head, "  ztLightModel: %p\n", (void *)a);
    EXPECT_EQ(printed(a, 1, "  "), head);
    qvDelete(a);
    qvDelete(b);
}

// Ids come from one counter per class; a freed id goes to the next
// object of the same class, with a stamp above any a context has seen.
TEST_F(LightingValues, GLIdsAreRecycledPerClass)
{
    ztMaterial *m = ztNewMtl(NULL);
    int id = m->getGLHandle();
    qvDelete(m);
    ztLight *l = ztNewLight(NULL);
    EXPECT_NE(l->getGLHandle(), id);
    ztMaterial *again = ztNewMtl(NULL);
    // Other tests in the same run delete materials as well, so several ids may be free here; the
    // expectation then needs the one freed last to be handed out first.
    EXPECT_EQ(again->getGLHandle(), id);
    EXPECT_GE(again->changeCount, 1);
    qvDelete(l);
    qvDelete(again);
}

TEST_F(LightingValues, FlatInterfaceRefusesNullObjects)
{
    NotifyCapture nfy;
    float f = 0;
    // The getters answer -1 in their own return type, and the void calls just report. There is no
    // object to send, so no context is needed even for apply and on.
    EXPECT_EQ(ztGetMtlSide(NULL), -1);
    EXPECT_EQ(ztGetMtlAlpha(NULL), -1.0f);
    EXPECT_EQ(ztGetMtlShininess(NULL), -1.0f);
    EXPECT_EQ(ztGetMtlColorMode(NULL, 1), -1);
    ztMtlColor(NULL, ZTMTL_DIFFUSE, 1, 1, 1);
    ztApplyMtl(NULL);
    EXPECT_EQ(ztGetSpotLightCutoffDelta(NULL), -1.0f);
    EXPECT_EQ(ztIsLightOn(NULL), -1);
    ztLightOn(NULL);
    ztGetLightPos(NULL, &f, &f, &f, &f);
    EXPECT_EQ(ztGetLModelLocal(NULL), -1);
    EXPECT_EQ(ztGetLModelTwoSide(NULL), -1);
    EXPECT_EQ(ztGetLModelColorControl(NULL), -1);
    ztApplyLModel(NULL);
    // One message for each call above, in call order: the checks below pair them by index.
    const char *expected[] = {
        "ztGetMtlSide() NULL ztMaterial*.",        "ztGetMtlAlpha() NULL ztMaterial*.",
        "ztGetMtlShininess() NULL ztMaterial*.",   "ztGetMtlColorMode() NULL ztMaterial*.",
        "ztMtlColor() NULL ztMaterial*.",          "ztApplyMtl() NULL ztMaterial*.",
        "ztGetSpotLightCutoffDelta() NULL ztLight*.", "ztIsLightOn() NULL ztLight*.",
        "ztLightOn() NULL ztLight*.",              "ztGetLightPos() NULL ztLight*.",
        "ztGetLModelLocal() NULL ztLightModel*.",  "ztGetLModelTwoSide() NULL ztLightModel*.",
        "ztGetLModelColorControl() NULL ztLightModel*.", "ztApplyLModel() NULL ztLightModel*.",
    };
    // The sizes are asserted, not just expected, since a longer message list would make the loop
    // read past the end of expected.
    ASSERT_EQ(nfy.messages().size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < nfy.messages().size(); i++)
        EXPECT_EQ(nfy.messages()[i].text, expected[i]);
}

} // namespace
