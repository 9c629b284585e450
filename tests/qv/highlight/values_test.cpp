// Highlights and sprites without drawing: defaults, setters and their
// refusals (exact messages), the references a highlight holds, copy,
// compare and print; the sprite's axis kinds, its sine and cosine from
// the square-root table, and copy.
#include <qvInit.h>
#include <ztGeoState.h>
#include <ztHighlight.h>
#include <ztSprite.h>
#include <ztState.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>
#include <ztTexture.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace {

using zttest::NotifyCapture;

class Values : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qvIsInited())
            qvInit();
    }
};

// Both default fill patterns: the foreground's every fourth row from 2
// holds E0 07 E0 07, the background's every fourth row from 3 holds 18 18
// 18 18; every other byte is 0.
TEST_F(Values, NewHighlightHasTheDefaults)
{
    ztHighlight *h = ztNewHlight(nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->getTypeName(), "ztHighlight");
    EXPECT_EQ(h->getMode(), (unsigned)ZTHL_FILL);
    float r, g, b;
    h->getColor(ZTHL_FG, &r, &g, &b);
    EXPECT_EQ(r + g + b, 3.0f);
    h->getColor(ZTHL_BG, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0.0f);
    EXPECT_EQ(h->getAlpha(), 1.0f);
    EXPECT_EQ(h->getPntSize(), 3.0f);
    EXPECT_EQ(h->getLineWidth(), 2.0f);
    float len, scale;
    h->getNormalLength(&len, &scale);
    EXPECT_EQ(len, 0.0f);
    EXPECT_EQ(scale, 0.1f);
    EXPECT_EQ(h->getLinePat(ZTHL_FG), 0x0FF0);
    EXPECT_EQ(h->getLinePat(ZTHL_BG), 0x1081);
    EXPECT_EQ(h->getGStateIndex(), -1);
    EXPECT_EQ(h->getGState(), nullptr);
    EXPECT_EQ(h->getTex(), nullptr);
    ASSERT_NE(h->gset, nullptr);
    EXPECT_EQ(h->gset->getLineWidth(), 2.0f);
    unsigned char pattern[128];
    for (int which : {ZTHL_FG, ZTHL_BG}) {
        h->getFillPat(which, reinterpret_cast<unsigned int *>(pattern));
        for (int row = 0; row < 32; ++row)
            for (int k = 0; k < 4; ++k) {
                unsigned char want = 0;
                if (which == ZTHL_FG && row % 4 == 2)
                    want = k % 2 ? 0x07 : 0xE0;
                if (which == ZTHL_BG && row % 4 == 3)
                    want = 0x18;
                EXPECT_EQ(pattern[4 * row + k], want) << which << " row " << row << " byte " << k;
            }
    }
    ztMemory::checkDelete(h);
}

// The mode keeps its low 14 bits; the stipple styles and the colour roles
// follow it; mode 0 is refused; the geometry-state index survives.
TEST_F(Values, ModeDerivesStylesAndColourRoles)
{
    ztHighlight *h = ztNewHlight(nullptr);
    struct Case {
        unsigned int mode;
        int fillStyle, outlineStyle;
        bool fillSwapped, outlineSwapped;
    };
    const Case cases[] = {
        {ZTHL_FILL, 0, 1, false, false},
        {ZTHL_OUTLINE, 1, 1, false, false},
        {ZTHL_FILL | ZTHL_FILL_STIPPLE, 1, 1, false, false},
        {ZTHL_FILL | ZTHL_FILL_STIPPLE2, 2, 1, false, false},
        {ZTHL_FILL | ZTHL_FILL_TEXTURE, 2, 1, false, false},
        {ZTHL_FILL | ZTHL_FILL_SWAPCOLORS, 0, 1, true, false},
        {ZTHL_OUTLINE | ZTHL_OUTLINE_STIPPLE2 | ZTHL_OUTLINE_SWAPCOLORS, 1, 2, false, true},
        {0xFFFF, 2, 2, true, true},
    };
    h->setGStateIndex(3);
    for (const Case &c : cases) {
        h->setMode(c.mode);
        EXPECT_EQ(h->getMode(), c.mode & 0x3FFF) << c.mode;
        EXPECT_EQ(h->fillStippleStyle, c.fillStyle) << c.mode;
        EXPECT_EQ(h->outlineStippleStyle, c.outlineStyle) << c.mode;
        EXPECT_EQ(h->fillColor, c.fillSwapped ? h->bgColor : h->fgColor) << c.mode;
        EXPECT_EQ(h->fillColor2, c.fillSwapped ? h->fgColor : h->bgColor) << c.mode;
        EXPECT_EQ(h->outlineColor, c.outlineSwapped ? h->bgColor : h->fgColor) << c.mode;
        EXPECT_EQ(h->getGStateIndex(), 3) << c.mode;
    }
    NotifyCapture capture;
    h->setMode(0);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "ztHighLight::setMode() - mode 0x0 is not supported");
    EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_DEBUG);
    EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_USAGE);
    EXPECT_EQ(h->getMode(), 0x3FFFu);
    ztMemory::checkDelete(h);
}

TEST_F(Values, ColoursAlphaAndPatterns)
{
    ztHighlight *h = ztNewHlight(nullptr);
    h->setColor(ZTHL_FG, 0.1f, 0.2f, 0.3f);
    h->setColor(ZTHL_BG, 0.4f, 0.5f, 0.6f);
    h->setColor(3, 9, 9, 9);
    h->setAlpha(0.25f);
    EXPECT_EQ(h->fgColor[0], 0.1f);
    EXPECT_EQ(h->fgColor[3], 0.25f);
    EXPECT_EQ(h->bgColor[2], 0.6f);
    EXPECT_EQ(h->bgColor[3], 0.25f);
    float r = -1, g = -1, b = -1;
    h->getColor(3, &r, &g, &b);
    EXPECT_EQ(r, -1.0f);

    h->setLinePat(ZTHL_FG, 0xAAAA);
    h->setLinePat(7, 0x1234);
    EXPECT_EQ(h->getLinePat(ZTHL_FG), 0xAAAA);
    EXPECT_EQ(h->getLinePat(ZTHL_BG), 0x1081);
    NotifyCapture capture;
    EXPECT_EQ(h->getLinePat(5), 0);
    EXPECT_TRUE(capture.has("ztGetLinePat - bad select token 5"));
    EXPECT_EQ(capture.count(ZT_NFY_WARN), 1u);

    unsigned int in[32], out[32];
    for (int i = 0; i < 32; ++i)
        in[i] = 0x01010101u * (unsigned)i;
    h->setFillPat(ZTHL_BG, in);
    h->getFillPat(ZTHL_BG, out);
    EXPECT_EQ(memcmp(in, out, sizeof in), 0);
    memset(out, 0x55, sizeof out);
    h->getFillPat(9, out);
    EXPECT_EQ(out[0], 0x55555555u);
    ztMemory::checkDelete(h);
}

// What a highlight holds: its geometry state (referenced before the old
// one is released, so the same state again survives), and the user's
// texture, environment and generator (each replaced one released).
TEST_F(Values, HeldObjectsAreReleasedOnceWhenReplacedOrDestroyed)
{
    ztHighlight *h = ztNewHlight(nullptr);
    ztGeoState *gs = new ztGeoState();
    h->setGState(gs);
    EXPECT_EQ(gs->getRef(), 1);
    h->setGState(gs); // the only reference: kept
    EXPECT_EQ(gs->getRef(), 1);
    EXPECT_EQ(h->getGState(), gs);
    gs->ref();
    h->setGStateIndex(0);
    EXPECT_EQ(gs->getRef(), 1);
    EXPECT_EQ(h->getGStateIndex(), 0);
    EXPECT_EQ(h->getGState(), nullptr); // no table
    h->setGStateIndex(-1);
    EXPECT_EQ(h->getGStateIndex(), -1);
    h->setGState(gs);
    EXPECT_EQ(gs->getRef(), 2);

    struct Slot {
        const char *name;
        std::function<ztMemory *()> make;
        std::function<void(ztMemory *)> set;
        std::function<ztMemory *()> get;
    };
    const Slot slots[] = {
        {"texture", [] { return (ztMemory *)ztNewTex(nullptr); },
         [h](ztMemory *p) { h->setTex((ztTexture *)p); }, [h] { return (ztMemory *)h->getTex(); }},
        {"environment", [] { return (ztMemory *)ztNewTEnv(nullptr); },
         [h](ztMemory *p) { h->setTEnv((ztTexEnv *)p); },
         [h] { return (ztMemory *)h->getTEnv(); }},
        {"generator", [] { return (ztMemory *)ztNewTGen(nullptr); },
         [h](ztMemory *p) { h->setTGen((ztTexGen *)p); },
         [h] { return (ztMemory *)h->getTGen(); }},
    };
    std::vector<ztMemory *> last;
    for (const Slot &s : slots) {
        ztMemory *a = s.make(), *b = s.make();
        a->ref();
        b->ref();
        s.set(a);
        EXPECT_EQ(a->getRef(), 2) << s.name;
        s.set(a);
        EXPECT_EQ(a->getRef(), 2) << s.name;
        s.set(b);
        EXPECT_EQ(a->getRef(), 1) << s.name << ": the replaced one is released";
        EXPECT_EQ(b->getRef(), 2) << s.name;
        EXPECT_EQ(s.get(), b) << s.name;
        a->unrefDelete();
        last.push_back(b);
    }
    ztMemory::checkDelete(h);
    EXPECT_EQ(gs->getRef(), 1);
    for (ztMemory *b : last) {
        EXPECT_EQ(b->getRef(), 1);
        b->unrefDelete();
    }
    gs->unrefDelete();
}

// Copy takes everything but the geometry state and the private material;
// distinct highlights never compare equal.
TEST_F(Values, CopyKeepsTheOwnGeometryStateAndCompareOrdersByAddress)
{
    ztHighlight *a = ztNewHlight(nullptr), *b = ztNewHlight(nullptr);
    ztGeoState *gsA = new ztGeoState(), *gsB = new ztGeoState();
    ztTexture *tex = ztNewTex(nullptr);
    a->setGState(gsA);
    b->setGState(gsB);
    a->setMode(ZTHL_OUTLINE | ZTHL_OUTLINE_SWAPCOLORS | ZTHL_FILL_STIPPLE2);
    a->setColor(ZTHL_BG, 0.3f, 0.2f, 0.1f);
    a->setAlpha(0.5f);
    a->setLinePat(ZTHL_FG, 0x3333);
    a->setLineWidth(4);
    a->setPntSize(6);
    a->setNormalLength(1, 2);
    a->setTex(tex);
    EXPECT_EQ(b->copy(a), 1);
    EXPECT_EQ(b->getMode(), a->getMode());
    EXPECT_EQ(b->outlineColor, b->bgColor);
    EXPECT_EQ(b->fillStippleStyle, 2);
    EXPECT_EQ(b->bgColor[0], 0.3f);
    EXPECT_EQ(b->fgColor[3], 0.5f);
    EXPECT_EQ(b->getLinePat(ZTHL_FG), 0x3333);
    EXPECT_EQ(b->getLineWidth(), 4.0f);
    EXPECT_EQ(b->getPntSize(), 6.0f);
    float l, s;
    b->getNormalLength(&l, &s);
    EXPECT_EQ(l + s, 3.0f);
    EXPECT_EQ(b->getTex(), tex);
    EXPECT_EQ(tex->getRef(), 2);
    EXPECT_EQ(b->getGState(), gsB);
    EXPECT_EQ(a->compare(a), 0);
    EXPECT_NE(a->compare(b), 0);
    EXPECT_EQ(a->compare(b), -b->compare(a));
    EXPECT_EQ(a->compare(b), a < b ? -1 : 1);

    char buf[128];
    FILE *f = fmemopen(buf, sizeof buf, "w");
    a->print(0, 0, "  ", f);
    fclose(f);
    char want[64];
    snprintf(want, sizeof want, "  ztHighlight: %p \n", (void *)a);
    EXPECT_STREQ(buf, want);

    ztMemory::checkDelete(a);
    EXPECT_EQ(tex->getRef(), 1);
    ztMemory::checkDelete(b);
}

/* ---------------- sprites ---------------- */

TEST_F(Values, NewSpriteTurnsAboutZ)
{
    ztSprite *s = ztNewSprite(nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->getTypeName(), "ztSprite");
    EXPECT_EQ(s->getMode(ZTSPRITE_ROTATION), ZTSPRITE_ABOUT_AXIS);
    EXPECT_EQ(s->getMode(ZTSPRITE_CPU_LIMIT), 10);
    float x, y, z;
    s->getAxis(&x, &y, &z);
    EXPECT_EQ(x + y, 0.0f);
    EXPECT_EQ(z, 1.0f);
    EXPECT_EQ(s->flags, ZTSPRITE_AXIS_Z);
    EXPECT_FALSE(s->qv_needMatrix());
    EXPECT_EQ(s->axisMat, nullptr);
    ztMemory::checkDelete(s);
}

// Axis kinds and the matrix form: exact axes are kinds 1, 2, 4; any other
// vector (even (0, 0, 2)) is normalised, kind 8, with a matrix taking Z to
// it; the matrix form also for rotations 1 and 2. Bad values warn and
// change nothing.
TEST_F(Values, AxisKindsAndTheMatrixForm)
{
    ztSprite *s = ztNewSprite(nullptr);
    struct Case {
        float axis[3];
        int rotation;
        unsigned short kind;
        bool matrix;
    };
    const Case cases[] = {
        {{1, 0, 0}, 0, ZTSPRITE_AXIS_X, false},  {{0, 1, 0}, 0, ZTSPRITE_AXIS_Y, false},
        {{0, 0, 1}, 0, ZTSPRITE_AXIS_Z, false},  {{0, 0, 2}, 0, ZTSPRITE_AXIS_OTHER, true},
        {{1, 1, 0}, 0, ZTSPRITE_AXIS_OTHER, true}, {{0, 0, 1}, 1, ZTSPRITE_AXIS_Z, true},
        {{1, 0, 0}, 2, ZTSPRITE_AXIS_X, true},
    };
    for (const Case &c : cases) {
        s->setMode(ZTSPRITE_ROTATION, c.rotation);
        s->setAxis(c.axis[0], c.axis[1], c.axis[2]);
        EXPECT_EQ(s->flags & ZTSPRITE_AXIS_MASK, c.kind) << c.axis[0] << c.axis[1] << c.axis[2];
        EXPECT_EQ(s->qv_needMatrix() != 0, c.matrix) << c.axis[0] << c.axis[1] << c.axis[2];
        float n = std::sqrt(c.axis[0] * c.axis[0] + c.axis[1] * c.axis[1] +
                            c.axis[2] * c.axis[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(s->axis[k], c.axis[k] / n, 1e-6f);
        if (c.kind == ZTSPRITE_AXIS_OTHER) {
            ASSERT_NE(s->axisMat, nullptr);
            // Row 2 is the image of Z: the axis.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(s->axisMat->mat[2][k], s->axis[k], 1e-6f);
        }
    }
    NotifyCapture capture;
    s->setAxis(0, 0, 0);
    EXPECT_TRUE(capture.has("ztSprite::setAxis() Bad axis 0.000000 0.000000 0.000000\n"));
    EXPECT_EQ(s->flags & ZTSPRITE_AXIS_MASK, ZTSPRITE_AXIS_X);
    // An axis too short to have a direction is no axis either.
    for (float tiny : {1e-30f, 3e-16f}) {
        capture.clear();
        s->setAxis(tiny, tiny, 0);
        EXPECT_TRUE(capture.has("ztSprite::setAxis() Bad axis 0.000000 0.000000 0.000000\n"))
            << tiny;
        EXPECT_EQ(s->flags & ZTSPRITE_AXIS_MASK, ZTSPRITE_AXIS_X) << tiny;
        EXPECT_EQ(s->axis[0], 1.0f) << tiny;
    }
    capture.clear();
    s->setMode(ZTSPRITE_ROTATION, 3);
    EXPECT_TRUE(capture.has("ztSprite::setMode() Invalid rotation 3."));
    EXPECT_EQ(s->getMode(ZTSPRITE_ROTATION), 2);
    s->setMode(7, 1);
    EXPECT_TRUE(capture.has("ztSprite::setMode() Invalid mode 7."));
    EXPECT_EQ(s->getMode(7), -1);
    EXPECT_TRUE(capture.has("ztSprite::getMode() Invalid mode 7."));
    EXPECT_EQ(capture.count(ZT_NFY_WARN), 3u);
    s->setMode(ZTSPRITE_CPU_LIMIT, -3);
    EXPECT_EQ(s->getMode(ZTSPRITE_CPU_LIMIT), -3);
    ztMemory::checkDelete(s);
}

// The sine and cosine of the turn about X, Y and Z from the square-root
// table: the geometry's -Y side turned toward the eye's projection, within
// the table's step; straight above the axis both are the table's first
// entry.
TEST_F(Values, SineAndCosineComeFromTheTable)
{
    ztSprite *s = ztNewSprite(nullptr);
    struct Case {
        float axis[3];
        float eye[3];
    };
    const Case cases[] = {
        {{0, 0, 1}, {3, -4, 7}},  {{0, 0, 1}, {-5, 2, 0}}, {{0, 0, 1}, {1, 6, -2}},
        {{1, 0, 0}, {9, -2, 3}},  {{1, 0, 0}, {0, 4, -4}}, {{0, 1, 0}, {-3, 5, 4}},
        {{0, 1, 0}, {2, -1, -6}},
    };
    for (const Case &c : cases) {
        s->setAxis(c.axis[0], c.axis[1], c.axis[2]);
        _ztBackDoorSpriteSinCos rec = {{0.5f, -0.25f, 1.0f}, 0, 0};
        s->qv_computeRot(&rec, c.eye);
        // The eye's direction across the axis, and where the turn takes
        // -Y (the table's rows: X takes z onto the axis and y to (0, c,
        // s); Y takes y to (-s, 0, -c); Z takes y to (-s, c, 0)).
        double d[3];
        for (int k = 0; k < 3; ++k)
            d[k] = c.eye[k] - rec.pos[k];
        double across[3], minusY[3];
        if (c.axis[0] == 1) {
            double r = std::hypot(d[1], d[2]);
            across[0] = 0, across[1] = d[1] / r, across[2] = d[2] / r;
            minusY[0] = 0, minusY[1] = -rec.cosine, minusY[2] = -rec.sine;
        } else if (c.axis[1] == 1) {
            double r = std::hypot(d[0], d[2]);
            across[0] = d[0] / r, across[1] = 0, across[2] = d[2] / r;
            minusY[0] = rec.sine, minusY[1] = 0, minusY[2] = rec.cosine;
        } else {
            double r = std::hypot(d[0], d[1]);
            across[0] = d[0] / r, across[1] = d[1] / r, across[2] = 0;
            minusY[0] = rec.sine, minusY[1] = -rec.cosine, minusY[2] = 0;
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(minusY[k], across[k], 0.02) << c.eye[0] << "," << c.eye[1] << ","
                                                    << c.eye[2] << " component " << k;
        // Exactly the table's entries: sqrt((i + 0.5) / 1024) at
        // i = the squared share times 1023, truncated.
        // The sine from z about X, else x; the cosine from z about Y, else y.
        const int sineAxis = c.axis[0] == 1 ? 2 : 0, cosineAxis = c.axis[1] == 1 ? 2 : 1;
        const double a2 = d[sineAxis] * d[sineAxis], b2 = d[cosineAxis] * d[cosineAxis];
        for (const auto &[value, share] : {std::pair<float, double>{rec.sine, a2 / (a2 + b2)},
                                           std::pair<float, double>{rec.cosine, b2 / (a2 + b2)}}) {
            const double i = std::floor(1023.0 * share);
            ASSERT_GT(1023.0 * share - i, 1e-3) << "a case on a step";
            EXPECT_FLOAT_EQ(std::fabs(value), std::sqrt(((float)i + 0.5f) / 1024.0f))
                << c.eye[0] << "," << c.eye[1] << "," << c.eye[2];
        }
    }
    s->setAxis(0, 0, 1);
    _ztBackDoorSpriteSinCos rec = {{1, 2, 3}, 0, 0};
    const float above[3] = {1, 2, 10};
    s->qv_computeRot(&rec, above);
    const float first = std::sqrt(0.5f / 1024.0f);
    EXPECT_FLOAT_EQ(rec.sine, first);
    EXPECT_FLOAT_EQ(rec.cosine, first);
    ztMemory::checkDelete(s);
}

// Copy takes the threshold too (compare leaves it out), the axis matrix
// is made or freed with the source's kind; compare orders the rotation,
// then the axis.
TEST_F(Values, SpriteCopyAndCompare)
{
    ztSprite *a = ztNewSprite(nullptr), *b = ztNewSprite(nullptr);
    a->setMode(ZTSPRITE_CPU_LIMIT, 4);
    EXPECT_EQ(a->compare(b), 0);
    EXPECT_EQ(b->copy(a), 1);
    EXPECT_EQ(b->getMode(ZTSPRITE_CPU_LIMIT), 4);
    a->setAxis(1, 2, 3);
    EXPECT_EQ(b->copy(a), 1);
    ASSERT_NE(b->axisMat, nullptr);
    EXPECT_NE(b->axisMat, a->axisMat);
    EXPECT_EQ(memcmp(b->axisMat, a->axisMat, sizeof(ztMatrix)), 0);
    EXPECT_EQ(b->compare(a), 0);
    ztSprite *plain = ztNewSprite(nullptr);
    EXPECT_EQ(b->copy(plain), 1);
    EXPECT_EQ(b->axisMat, nullptr);
    EXPECT_EQ(b->flags, plain->flags);
    ztMemory::checkDelete(plain);
    a->setAxis(0, 1, 0);
    b->setMode(ZTSPRITE_ROTATION, 1);
    EXPECT_EQ(a->compare(b), -1);
    EXPECT_EQ(b->compare(a), 1);
    b->setMode(ZTSPRITE_ROTATION, 0);
    b->setAxis(0, 0, 1);
    EXPECT_EQ(a->compare(b), 1); // axis x equal, y 1 > 0
    char buf[128];
    FILE *f = fmemopen(buf, sizeof buf, "w");
    a->print(0, 0, NULL, f);
    fclose(f);
    char want[64];
    snprintf(want, sizeof want, "ztSprite: %p\n", (void *)a);
    EXPECT_STREQ(buf, want);
    ztMemory::checkDelete(a);
    ztMemory::checkDelete(b);
}

// A full turn toward the eye stays a rotation, with -Y toward the eye,
// when the eye lies on the line of the up direction (straight above or
// below a sprite with an axis up, or along the viewer's up); with the eye
// at the position there is no direction to turn to, and no turn.
TEST_F(Values, FacingTurnsStayRotationsOnTheUpLine)
{
    ztSprite *s = ztNewSprite(nullptr);
    ztMatrix ident, tilted;
    ident.makeIdent();
    tilted.makeRot(30.0f, 1.0f, 0.0f, 0.0f);
    struct Case {
        const char *name;
        int rotation;
        float axis[3];
        float eye[3];
        const ztMatrix *viewer;
    };
    const Case cases[] = {
        {"Z up, eye straight above", ZTSPRITE_FACE_AXIS_UP, {0, 0, 1}, {1, 2, 9}, &ident},
        {"Z up, eye straight below", ZTSPRITE_FACE_AXIS_UP, {0, 0, 1}, {1, 2, -4}, &ident},
        {"X up, eye along X", ZTSPRITE_FACE_AXIS_UP, {1, 0, 0}, {-6, 2, 3}, &ident},
        {"the viewer's up, eye along it", ZTSPRITE_FACE_VIEWER_UP, {0, 0, 1},
         {1, 2 - 5 * tilted.mat[2][1], 3 - 5 * tilted.mat[2][2]}, &tilted},
        {"eye at the position", ZTSPRITE_FACE_AXIS_UP, {0, 0, 1}, {1, 2, 3}, &ident},
    };
    _ztModelMatType = 0;
    for (const Case &c : cases) {
        s->setMode(ZTSPRITE_ROTATION, c.rotation);
        s->setAxis(c.axis[0], c.axis[1], c.axis[2]);
        _ztBackDoorSpriteMat rec = {{1, 2, 3}, {}};
        rec.mat.makeIdent();
        s->qv_computeRot(&rec, c.eye, ident, *c.viewer);
        const float (*r)[4] = rec.mat.mat;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const float d = r[i][0] * r[j][0] + r[i][1] * r[j][1] + r[i][2] * r[j][2];
                EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-5f) << c.name << " rows " << i << j;
            }
        const float det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                          r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                          r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
        EXPECT_NEAR(det, 1.0f, 1e-5f) << c.name;
        float toEye[3], len = 0;
        for (int k = 0; k < 3; ++k) {
            toEye[k] = c.eye[k] - rec.pos[k];
            len += toEye[k] * toEye[k];
        }
        len = std::sqrt(len);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(-r[1][k], len > 0 ? toEye[k] / len : (k == 1 ? -1.0f : 0.0f), 1e-5f)
                << c.name << ": -Y toward the eye, component " << k;
    }
    ztMemory::checkDelete(s);
}

} // namespace
