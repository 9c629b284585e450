// Materials applied in a GL context, read back with glGetMaterialfv: the
// sides, colour tracking, what a lazy apply leaves unsent (a value written
// behind the toolkit's back survives an apply that sends nothing),
// overrides, statistics, and destroyed materials.
#include "qv/lighting/lighttest.h"

#include "support/notifycapture.h"

#include <ztWindow.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using lighttest::F4;
using lighttest::f4;
using lighttest::material;

const F4 kGarbage = {0.123f, 0.456f, 0.789f, 0.5f};

class MaterialGL : public lighttest::LitGLTest {};

// What GL should hold on `face` after `m` was applied there with colour
// tracking `mode` in force on that face.
void expectFace(GLenum face, const ztMaterial *m, int mode, const std::string &what)
{
    const float *tracked = m->qv_getTrackedColor(face == GL_BACK ? ZTMTL_BACK : ZTMTL_FRONT);
    auto want = [&](bool isTracked, const float *own) { return f4(isTracked ? tracked : own); };
    bool ad = mode == GL_AMBIENT_AND_DIFFUSE;
    EXPECT_EQ(material(face, GL_AMBIENT), want(ad || mode == GL_AMBIENT, m->ambient)) << what;
    EXPECT_EQ(material(face, GL_DIFFUSE), want(ad || mode == GL_DIFFUSE, m->diffuse)) << what;
    EXPECT_EQ(material(face, GL_SPECULAR), want(mode == GL_SPECULAR, m->sentSpecular)) << what;
    EXPECT_EQ(material(face, GL_EMISSION), want(mode == GL_EMISSION, m->emission)) << what;
    EXPECT_EQ(material(face, GL_SHININESS)[0], m->getShininess()) << what;
}

ztMaterial *newMaterial(float base, int mode)
{
    ztMaterial *m = ztNewMtl(NULL);
    m->setColorMode(ZTMTL_BOTH, mode);
    m->setColor(ZTMTL_AMBIENT, base, 0.1f, 0.2f);
    m->setColor(ZTMTL_DIFFUSE, 0.3f, base, 0.4f);
    m->setColor(ZTMTL_SPECULAR, 0.5f, 0.6f, base);
    m->setColor(ZTMTL_EMISSION, base / 2, 0.05f, 0.15f);
    m->setShininess(base * 100);
    m->setAlpha(0.75f);
    return m;
}

// Sides and colour modes, one after another so that each apply starts
// from what the one before left: what reaches GL on each face, the
// colour-material face and parameter, and the face not applied kept.
TEST_F(MaterialGL, SidesAndColourModesReachOpenGL)
{
    struct Case {
        const char *what;
        int side;
        int frontMode, backMode;
        float base;
    };
    const Case cases[] = {
        // First: a fresh context tracks nothing, so ambient and diffuse go out.
        {"front, no tracking", ZTMTL_FRONT, 0, 0, 0.9f},
        {"back, no tracking", ZTMTL_BACK, 0, 0, 0.8f},
        {"both, no tracking", ZTMTL_BOTH, 0, 0, 0.7f},
        {"front, ambient and diffuse", ZTMTL_FRONT, GL_AMBIENT_AND_DIFFUSE, 0, 0.6f},
        {"both, emission tracked", ZTMTL_BOTH, GL_EMISSION, GL_EMISSION, 0.5f},
        {"back, specular tracked", ZTMTL_BACK, 0, GL_SPECULAR, 0.4f},
        {"both, front diffuse, back ambient", ZTMTL_BOTH, GL_DIFFUSE, GL_AMBIENT, 0.3f},
        {"front, no tracking again", ZTMTL_FRONT, 0, 0, 0.2f},
        {"both, no shininess", ZTMTL_BOTH, 0, 0, 0.0f},
    };
    std::vector<ztMaterial *> made;
    for (const Case &c : cases) {
        ztMaterial *m = newMaterial(c.base, 0);
        made.push_back(m);
        m->setColorMode(ZTMTL_FRONT, c.frontMode);
        m->setColorMode(ZTMTL_BACK, c.backMode);
        m->setSide(c.side);
        F4 keptFront[4], keptBack[4];
        const GLenum pnames[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
        for (int i = 0; i < 4; i++) {
            keptFront[i] = material(GL_FRONT, pnames[i]);
            keptBack[i] = material(GL_BACK, pnames[i]);
        }
        m->apply();
        EXPECT_NO_GL_ERROR(c.what);
        // The tracking GL applies after the apply, per face.
        int front = ztCurState->colorMtlEnabled ? ztCurState->colorMtlFront : 0;
        int back = ztCurState->colorMtlEnabled ? ztCurState->colorMtlBack : 0;
        if (c.side & ZTMTL_FRONT) {
            EXPECT_EQ(ztGetCurMtl(ZTMTL_FRONT), m) << c.what;
            EXPECT_EQ(front, c.frontMode) << c.what;
            expectFace(GL_FRONT, m, c.frontMode, c.what + std::string(" (front)"));
        }
        if (c.side & ZTMTL_BACK) {
            EXPECT_EQ(ztGetCurMtl(ZTMTL_BACK), m) << c.what;
            expectFace(GL_BACK, m, back, c.what + std::string(" (back)"));
        }
        // GL tracks what the state says, on the faces it says.
        EXPECT_EQ(glIsEnabled(GL_COLOR_MATERIAL) != 0, ztCurState->colorMtlEnabled != 0)
            << c.what;
        if (ztCurState->colorMtlEnabled) {
            GLenum face = front && front == back ? GL_FRONT_AND_BACK : (front ? GL_FRONT : GL_BACK);
            EXPECT_EQ(lighttest::glInt(GL_COLOR_MATERIAL_FACE), (GLint)face) << c.what;
            EXPECT_EQ(lighttest::glInt(GL_COLOR_MATERIAL_PARAMETER), front ? front : back)
                << c.what;
        }
        for (int i = 0; i < 4; i++) {
            if (!(c.side & ZTMTL_BACK) && !back) {
                EXPECT_EQ(material(GL_BACK, pnames[i]), keptBack[i]) << c.what << " back kept";
            }
            if (!(c.side & ZTMTL_FRONT) && !front) {
                EXPECT_EQ(material(GL_FRONT, pnames[i]), keptFront[i])
                    << c.what << " front kept";
            }
        }
    }
    for (ztMaterial *m : made)
        qvDelete(m);
}

// An unchanged material applied again sends nothing; a change, or the
// other side, sends again.
TEST_F(MaterialGL, ApplyingAgainSendsOnlyAfterAChange)
{
    ztMaterial *m = newMaterial(0.9f, 0);
    m->apply();
    glMaterialfv(GL_FRONT, GL_DIFFUSE, kGarbage.data());
    m->apply();
    EXPECT_EQ(material(GL_FRONT, GL_DIFFUSE), kGarbage) << "unchanged: nothing sent";
    m->setColor(ZTMTL_EMISSION, 0.01f, 0.02f, 0.03f);
    m->apply();
    expectFace(GL_FRONT, m, 0, "after a change, everything again");
    // Applied again on the back, unchanged since: nothing sent.
    m->setShininess(7);
    m->qv_apply(ZTMTL_BACK);
    glMaterialfv(GL_FRONT, GL_SPECULAR, kGarbage.data());
    m->qv_apply(ZTMTL_BACK);
    EXPECT_EQ(material(GL_FRONT, GL_SPECULAR), kGarbage);
    expectFace(GL_BACK, m, 0, "back");
    qvDelete(m);
}

// Against a previous material of equal values a one-sided apply sends
// only what differs; a both-sided apply sends everything.
TEST_F(MaterialGL, OnlyComponentsThatDifferFromThePreviousMaterialAreSent)
{
    ztMaterial *a = newMaterial(0.9f, 0), *b = newMaterial(0.9f, 0);
    a->apply();
    glMaterialfv(GL_FRONT, GL_AMBIENT, kGarbage.data());
    glMaterialfv(GL_FRONT, GL_DIFFUSE, kGarbage.data());
    b->setColor(ZTMTL_DIFFUSE, 0.3f, 0.9f, 0.41f);
    b->apply();
    EXPECT_EQ(ztGetCurMtl(ZTMTL_FRONT), b);
    EXPECT_EQ(material(GL_FRONT, GL_AMBIENT), kGarbage) << "equal ambient not sent";
    EXPECT_EQ(material(GL_FRONT, GL_DIFFUSE), f4(b->diffuse)) << "differing diffuse sent";

    // Both sides: everything, whatever the previous material held.
    glMaterialfv(GL_FRONT, GL_EMISSION, kGarbage.data());
    glMaterialfv(GL_BACK, GL_EMISSION, kGarbage.data());
    a->setColor(ZTMTL_DIFFUSE, 0.3f, 0.9f, 0.41f);
    a->setSide(ZTMTL_BOTH);
    b->qv_apply(ZTMTL_BACK);
    a->apply();
    expectFace(GL_FRONT, a, 0, "front");
    expectFace(GL_BACK, a, 0, "back");
    qvDelete(a);
    qvDelete(b);
}

// A component the previous material's colour tracking drove holds the
// last colour, not that material's value: it is sent even when the two
// materials agree on it.
TEST_F(MaterialGL, ComponentsThePreviousMaterialTrackedAreSentAgain)
{
    const float colour[4] = {0.31f, 0.62f, 0.93f, 1};
    for (int mode : {GL_AMBIENT, GL_DIFFUSE, GL_AMBIENT_AND_DIFFUSE, GL_SPECULAR, GL_EMISSION}) {
        ztMaterial *prev = newMaterial(0.9f, mode), *m = ztNewMtl(NULL);
        m->copy(prev);
        m->setColorMode(ZTMTL_BOTH, 0);
        prev->apply();
        glColor4fv(colour); // what tracking puts into GL
        m->apply();
        expectFace(GL_FRONT, m, 0, "after mode " + std::to_string(mode));
        qvDelete(prev);
        qvDelete(m);
    }
}

// A colour mode OpenGL does not know is kept as given but tracks nothing:
// no OpenGL error, tracking off, every component sent.
TEST_F(MaterialGL, AnUnknownColourModeTracksNothing)
{
    ztMaterial *tracking = newMaterial(0.5f, GL_AMBIENT_AND_DIFFUSE), *m = newMaterial(0.9f, 0);
    m->setColorMode(ZTMTL_FRONT, 12345);
    EXPECT_EQ(m->getColorMode(ZTMTL_FRONT), 12345);
    tracking->apply();
    ASSERT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    m->apply();
    EXPECT_NO_GL_ERROR("apply");
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    glColor3f(0.1f, 0.2f, 0.3f);
    expectFace(GL_FRONT, m, 0, "unknown mode");
    qvDelete(tracking);
    qvDelete(m);
}

// With ambient and diffuse tracked, only shininess, specular and emission
// go out through glMaterial: the tracked values come from the colour.
TEST_F(MaterialGL, TrackedComponentsAreNeverSent)
{
    ztMaterial *m = newMaterial(0.9f, GL_AMBIENT_AND_DIFFUSE);
    m->apply();
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    F4 current = lighttest::glFloats(GL_CURRENT_COLOR);
    EXPECT_EQ(current, f4(m->diffuse)) << "the tracked colour is loaded";
    expectFace(GL_FRONT, m, GL_AMBIENT_AND_DIFFUSE, "tracked");
    // The material's own ambient never reaches GL.
    EXPECT_NE(material(GL_FRONT, GL_AMBIENT), f4(m->ambient));
    qvDelete(m);
}

// The back side is sent on its own when a both-sided material finds its
// front already current and unchanged.
TEST_F(MaterialGL, BothSidesWithTheFrontCurrentSendTheBack)
{
    ztMaterial *m = newMaterial(0.6f, 0);
    m->apply();
    glMaterialfv(GL_FRONT, GL_AMBIENT, kGarbage.data());
    m->qv_apply(ZTMTL_BOTH);
    EXPECT_EQ(ztGetCurMtl(ZTMTL_BACK), m);
    expectFace(GL_BACK, m, 0, "back sent");
    EXPECT_EQ(material(GL_FRONT, GL_AMBIENT), kGarbage) << "front not sent again";
    qvDelete(m);
}

// A material current on both faces that changes reaches both faces
// however it is applied next: one side at a time (as a geometry state
// holding it for both sides does), one side only, or replayed from a
// list that recorded a both-sided apply.
TEST_F(MaterialGL, AChangedMaterialCurrentOnBothFacesReachesBoth)
{
    ztMaterial *m = newMaterial(0.9f, 0);
    ztGeoState *g = ztNewGState(NULL), *other = ztNewGState(NULL);
    g->setAttr(ZTSTATE_FRONTMTL, m);
    g->setAttr(ZTSTATE_BACKMTL, m);
    other->setMode(ZTSTATE_SHADEMODEL, GL_FLAT);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    dl->open();
    m->qv_applySide(ZTMTL_BOTH);
    ztDispList::close();
    const struct {
        const char *what;
        std::function<void()> applyAgain;
    } cases[] = {
        {"front, then back", [&] { m->qv_apply(ZTMTL_FRONT); m->qv_apply(ZTMTL_BACK); }},
        {"back, then front", [&] { m->qv_apply(ZTMTL_BACK); m->qv_apply(ZTMTL_FRONT); }},
        {"front only", [&] { m->qv_apply(ZTMTL_FRONT); }},
        {"back only", [&] { m->qv_apply(ZTMTL_BACK); }},
        {"a geometry state holding it for both sides", [&] { g->apply(); other->apply(); }},
        {"replayed", [&] { dl->draw(); }},
    };
    float k = 0.1f;
    for (const auto &c : cases) {
        m->qv_apply(ZTMTL_BOTH);
        m->setColor(ZTMTL_DIFFUSE, k, 0.5f, 0.5f);
        m->setShininess(k * 10);
        k += 0.1f;
        c.applyAgain();
        EXPECT_EQ(ztGetCurMtl(ZTMTL_FRONT), m) << c.what;
        EXPECT_EQ(ztGetCurMtl(ZTMTL_BACK), m) << c.what;
        expectFace(GL_FRONT, m, 0, c.what + std::string(" (front)"));
        expectFace(GL_BACK, m, 0, c.what + std::string(" (back)"));
    }
    EXPECT_NO_GL_ERROR("applies");
    qvDelete(dl);
    qvDelete(g);
    qvDelete(other);
}

// A material that changed after it was sent describes nothing GL holds:
// the next material is sent in full, not compared against it.
TEST_F(MaterialGL, APreviousMaterialChangedSinceItWasSentIsNotTrusted)
{
    ztMaterial *p = newMaterial(0.5f, 0), *m = newMaterial(0.5f, 0);
    p->setColor(ZTMTL_DIFFUSE, 1, 0, 0);
    p->apply();
    p->setColor(ZTMTL_DIFFUSE, 0, 0, 1);
    m->setColor(ZTMTL_DIFFUSE, 0, 0, 1);
    m->apply();
    EXPECT_EQ(material(GL_FRONT, GL_DIFFUSE), f4(m->diffuse));
    qvDelete(p);
    qvDelete(m);
}

TEST_F(MaterialGL, OverriddenSidesAreLeftAlone)
{
    ztMaterial *a = newMaterial(0.9f, 0), *b = newMaterial(0.4f, 0);
    a->setSide(ZTMTL_BOTH);
    a->apply();
    ztOverride(ZTSTATE_FRONTMTL, 1);
    b->setSide(ZTMTL_BOTH);
    b->apply();
    EXPECT_EQ(ztGetCurMtl(ZTMTL_FRONT), a);
    EXPECT_EQ(ztGetCurMtl(ZTMTL_BACK), b);
    expectFace(GL_FRONT, a, 0, "front overridden");
    expectFace(GL_BACK, b, 0, "back applied");
    ztOverride(ZTSTATE_BACKMTL, 1);
    a->apply();
    EXPECT_EQ(ztGetCurMtl(ZTMTL_BACK), b) << "nothing left to apply";
    expectFace(GL_BACK, b, 0, "back overridden");
    ztOverride(ZTSTATE_FRONTMTL | ZTSTATE_BACKMTL, 0);
    qvDelete(a);
    qvDelete(b);
}

// Applies count every call and, when GL is sent to, one change per side.
TEST_F(MaterialGL, StatisticsCountCallsAndChanges)
{
    float change[44] = {}, call[44] = {}, st[6] = {}, xf[8] = {};
    _ztStateCounters counters = {change, call, st, xf};
    ztCurStateStats = &counters;
    ztMaterial *m = newMaterial(0.9f, 0);
    m->apply();
    m->apply();
    m->qv_apply(ZTMTL_BOTH);
    ztOverride(ZTSTATE_FRONTMTL | ZTSTATE_BACKMTL, 1);
    m->qv_apply(ZTMTL_BOTH);
    ztCurStateStats = NULL;
    EXPECT_EQ(call[25], 4.0f);
    EXPECT_EQ(change[25], 2.0f) << "front once, back once";
    ztOverride(ZTSTATE_FRONTMTL | ZTSTATE_BACKMTL, 0);
    qvDelete(m);
}

// A destroyed material leaves no level of the state pointing at it; the
// next material is sent in full.
TEST_F(MaterialGL, DestroyedMaterialsAreForgotten)
{
    ztMaterial *a = newMaterial(0.9f, 0), *b = newMaterial(0.3f, 0);
    a->setSide(ZTMTL_BOTH);
    a->apply();
    ztPushState();
    ztMaterial *c = newMaterial(0.1f, 0);
    c->apply();
    qvDelete(a);
    qvDelete(c);
    EXPECT_EQ(ztGetCurMtl(ZTMTL_FRONT), nullptr);
    EXPECT_EQ(ztGetCurMtl(ZTMTL_BACK), nullptr);
    ztPopState();
    EXPECT_EQ(ztGetCurMtl(ZTMTL_BACK), nullptr) << "the level below forgot it too";
    b->setSide(ZTMTL_BOTH);
    b->apply();
    expectFace(GL_FRONT, b, 0, "front");
    expectFace(GL_BACK, b, 0, "back");
    EXPECT_NO_GL_ERROR("applies after destruction");
    qvDelete(b);
}

// A geometry state's materials come and go with it; the side a geometry
// state holds a material for is the side it is applied to.
TEST_F(MaterialGL, GeometryStatesApplyAndRestoreMaterials)
{
    ztMaterial *global = newMaterial(0.9f, 0), *front = newMaterial(0.5f, 0),
               *back = newMaterial(0.2f, 0);
    global->setSide(ZTMTL_BOTH);
    global->apply();
    ztEnable(ZTEN_LIGHTING);
    ztGeoState *g = ztNewGState(NULL);
    g->setAttr(ZTSTATE_FRONTMTL, front);
    g->setAttr(ZTSTATE_BACKMTL, back);
    EXPECT_EQ(back->getSide(), ZTMTL_BACK);
    g->apply();
    expectFace(GL_FRONT, front, 0, "geometry state front");
    expectFace(GL_BACK, back, 0, "geometry state back");
    ztGeoState *other = ztNewGState(NULL);
    other->setMode(ZTSTATE_SHADEMODEL, GL_FLAT);
    other->apply();
    EXPECT_EQ(ztGetCurMtl(ZTMTL_FRONT), global) << "restored with lighting on";
    expectFace(GL_FRONT, global, 0, "restored front");
    expectFace(GL_BACK, global, 0, "restored back");
    qvDelete(g);
    qvDelete(other);
    qvDelete(global);
}

// A newly initialised context gets a default light model and a material
// tracking ambient and diffuse on the front; every context the same pair.
TEST_F(MaterialGL, NewContextsGetTheDefaultLightModelAndMaterial)
{
    _ztInitGfxModes();
    ztMaterial *m = ztGetCurMtl(ZTMTL_FRONT);
    ztLightModel *lm = ztGetCurLModel();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(lm, nullptr);
    EXPECT_EQ(m->getColorMode(ZTMTL_FRONT), GL_AMBIENT_AND_DIFFUSE);
    EXPECT_EQ(m->getColorMode(ZTMTL_BACK), GL_AMBIENT_AND_DIFFUSE);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_EQ(lighttest::glInt(GL_COLOR_MATERIAL_FACE), GL_FRONT);
    EXPECT_EQ(lighttest::glInt(GL_COLOR_MATERIAL_PARAMETER), GL_AMBIENT_AND_DIFFUSE);
    EXPECT_EQ(lighttest::glFloats(GL_LIGHT_MODEL_AMBIENT), (F4{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(lighttest::glFloats(GL_CURRENT_COLOR), f4(m->diffuse));
    // An application deleting them does not pull them from under later
    // contexts.
    qvDelete(m);
    ztState *other = ztNewState(NULL);
    ztLoadState(other);
    _ztInitGfxModes();
    EXPECT_EQ(ztGetCurMtl(ZTMTL_FRONT), m);
    EXPECT_EQ(ztGetCurLModel(), lm);
    EXPECT_NO_GL_ERROR("initial modes");
    qvDelete(other);
    ztSelectState(state_);
}

} // namespace
