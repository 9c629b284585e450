// Lights and light models applied in a GL context, read back with
// glIsEnabled, glGetLightfv and glGetFloatv: slots taken and reused,
// positions under the model-view of the moment, the ninth light, arrays
// of lights, the per-vertex lighting bit, overrides, statistics, destroyed
// lights, and lights in geometry states.
#include "qv/lighting/lighttest.h"

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lighttest::F4;
using lighttest::f4;
using lighttest::light;
using lighttest::slotOf;

const F4 kGarbage = {0.123f, 0.456f, 0.789f, 0.5f};

class LightGL : public lighttest::LitGLTest {
protected:
    void TearDown() override
    {
        for (ztLight *l : lights_)
            qvDelete(l);
        LitGLTest::TearDown();
    }
    ztLight *newLight(float k)
    {
        ztLight *l = ztNewLight(NULL);
        l->setColor(ZTLT_AMBIENT, k, 0.1f, 0.2f);
        l->setColor(ZTLT_DIFFUSE, 0.3f, k, 0.4f);
        l->setColor(ZTLT_SPECULAR, 0.5f, 0.6f, k);
        l->setPos(k, 1, 2, 0);
        l->setSpotDir(0, k, -1);
        l->setSpotCone(k * 10, 45);
        l->setAtten(1, k, k / 2);
        lights_.push_back(l);
        return l;
    }
    std::vector<ztLight *> lights_;
};

bool slotOn(int slot) { return glIsEnabled((GLenum)(GL_LIGHT0 + slot)) != 0; }

// Every parameter of `l` in `slot`, with the model-view identity.
void expectSent(const ztLight *l, int slot, const char *what)
{
    ASSERT_GE(slot, 0) << what;
    EXPECT_TRUE(slotOn(slot)) << what;
    EXPECT_EQ(light(slot, GL_AMBIENT), f4(l->ambient)) << what;
    EXPECT_EQ(light(slot, GL_DIFFUSE), f4(l->diffuse)) << what;
    EXPECT_EQ(light(slot, GL_SPECULAR), f4(l->specular)) << what;
    EXPECT_EQ(light(slot, GL_POSITION), f4(l->position)) << what;
    F4 dir = light(slot, GL_SPOT_DIRECTION);
    EXPECT_EQ((F4{dir[0], dir[1], dir[2], 0}), (F4{l->spotDir[0], l->spotDir[1], l->spotDir[2], 0}))
        << what;
    EXPECT_EQ(light(slot, GL_SPOT_EXPONENT)[0], l->spotExponent) << what;
    EXPECT_EQ(light(slot, GL_SPOT_CUTOFF)[0], l->spotCutoff) << what;
    EXPECT_EQ(light(slot, GL_CONSTANT_ATTENUATION)[0], l->atten[0]) << what;
    EXPECT_EQ(light(slot, GL_LINEAR_ATTENUATION)[0], l->atten[1]) << what;
    EXPECT_EQ(light(slot, GL_QUADRATIC_ATTENUATION)[0], l->atten[2]) << what;
}

// Lights switched on and off take slots: the first free one no light has
// held, and their own slot again when they come back.
TEST_F(LightGL, LightsTakeSlotsAndComeBackToTheirOwn)
{
    ztLight *a = newLight(0.9f), *b = newLight(0.8f), *c = newLight(0.7f);
    a->on();
    b->on();
    EXPECT_EQ(slotOf(a), 0);
    EXPECT_EQ(slotOf(b), 1);
    expectSent(a, 0, "a");
    expectSent(b, 1, "b");
    EXPECT_TRUE(a->isOn());
    a->off();
    EXPECT_FALSE(a->isOn());
    EXPECT_FALSE(slotOn(0));
    EXPECT_EQ(slotOf(a), -1);
    c->on();
    EXPECT_EQ(slotOf(c), 2) << "slot 0 is still a's";
    a->on();
    EXPECT_EQ(slotOf(a), 0) << "back to its own slot though slot 3 is free";
    expectSent(a, 0, "a again");
    ztLight *cur[ZT_MAX_LIGHTS];
    ASSERT_EQ(ztGetCurLights(cur), 3);
    EXPECT_EQ(cur[0], a);
    EXPECT_EQ(cur[1], b);
    EXPECT_EQ(cur[2], c);
    EXPECT_NO_GL_ERROR("on and off");
}

// Turning on a light already on sends all its parameters again, to the
// same slot; turning off a light that is off does nothing.
TEST_F(LightGL, OnAgainResendsEverything)
{
    ztLight *a = newLight(0.5f), *b = newLight(0.4f);
    a->on();
    glLightfv(GL_LIGHT0, GL_DIFFUSE, kGarbage.data());
    a->on();
    expectSent(a, 0, "resent");
    b->off();
    EXPECT_TRUE(slotOn(0));
    EXPECT_EQ(ztGetCurLights(NULL), 1);
}

// A slot a light owned, but that another light of this state holds now
// (a state sharing this context's slots gave it away), stays with the
// light holding it: the owner neither takes it back nor turns it off.
TEST_F(LightGL, ASlotAnotherLightHoldsIsLeftToIt)
{
    ztLight *a = newLight(0.9f), *x = newLight(0.3f);
    a->on();
    a->off();
    x->on();
    ASSERT_EQ(slotOf(x), 1);
    ztCurGLNames->lights[0] = x;
    ztCurGLNames->lights[1] = a;
    a->on();
    EXPECT_EQ(slotOf(a), 2);
    EXPECT_EQ(slotOf(x), 1);
    expectSent(x, 1, "x kept");

    // On in another state, a is turned off here where its slot is x's.
    a->off();
    a->onFlag = 1;
    ztCurGLNames->lights[2] = NULL;
    ztCurGLNames->lights[1] = a;
    a->off();
    EXPECT_FALSE(a->isOn());
    EXPECT_EQ(slotOf(x), 1);
    EXPECT_TRUE(slotOn(1)) << "x still lit";
    EXPECT_NO_GL_ERROR("slots held by another light");
}

TEST_F(LightGL, PositionAndDirectionAreTakenUnderTheModelViewOfTheMoment)
{
    ztLight *l = newLight(0.5f);
    l->setPos(1, 0, 0, 1);
    l->setSpotDir(1, 0, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glRotatef(90, 0, 0, 1);
    l->on();
    glLoadIdentity();
    F4 pos = light(0, GL_POSITION), dir = light(0, GL_SPOT_DIRECTION);
    const F4 wantPos = {1, 3, 3, 1}, wantDir = {0, 1, 0, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(pos[i], wantPos[i], 1e-6) << i;
        if (i < 3) {
            EXPECT_NEAR(dir[i], wantDir[i], 1e-6) << i;
        }
    }
    // Moved and on again: the new model-view.
    glTranslatef(0, 0, -10);
    l->on();
    glLoadIdentity();
    EXPECT_NEAR(light(0, GL_POSITION)[2], -10, 1e-6);
}

// Spot and attenuation values OpenGL refuses are replaced, with a note,
// by the nearest it accepts: the light sends them without an error, and
// its slot never keeps the value of the light that held it before.
TEST_F(LightGL, ValuesOutsideOpenGLsRangeAreClampedIntoIt)
{
    const struct {
        float exponent, cutoff, constant, linear, quadratic; // given
        float wantExponent, wantCutoff, wantConstant, wantLinear, wantQuadratic;
        size_t notes;
    } cases[] = {
        {0, 180, 1, 0, 0, 0, 180, 1, 0, 0, 0},
        {128, 90, 0, 2, 3, 128, 90, 0, 2, 3, 0},
        {129, 95, 1, 0, 0, 128, 90, 1, 0, 0, 2},
        {-1, -5, -1, -0.5f, -2, 0, 0, 0, 0, 0, 5},
        {1e6f, 200, 1, 0, 0, 128, 180, 1, 0, 0, 2},
        {2, 179.9f, 1, 0, 0, 2, 90, 1, 0, 0, 1},
    };
    // Each case starts from what the one before left in the light's slot.
    ztLight *l = newLight(0.5f);
    l->setSpotCone(7, 33);
    l->setAtten(2, 0.25f, 0.125f);
    l->on();
    for (const auto &c : cases) {
        std::string what = "exponent " + std::to_string(c.exponent) + ", cutoff " +
                           std::to_string(c.cutoff) + ", constant " + std::to_string(c.constant);
        zttest::NotifyCapture nfy;
        l->setSpotCone(c.exponent, c.cutoff);
        l->setAtten(c.constant, c.linear, c.quadratic);
        EXPECT_EQ(nfy.count(ZT_NFY_INFO), c.notes) << what;
        float e, co, k0, k1, k2;
        l->getSpotCone(&e, &co);
        l->getAtten(&k0, &k1, &k2);
        EXPECT_EQ((F4{e, co, 0, 0}), (F4{c.wantExponent, c.wantCutoff, 0, 0})) << what;
        EXPECT_EQ((F4{k0, k1, k2, 0}), (F4{c.wantConstant, c.wantLinear, c.wantQuadratic, 0}))
            << what;
        l->on();
        EXPECT_NO_GL_ERROR(what.c_str());
        expectSent(l, slotOf(l), what.c_str());
    }
    zttest::NotifyCapture nfy;
    l->setSpotCone(200, -1);
    ASSERT_EQ(nfy.messages().size(), 2u);
    EXPECT_EQ(nfy.messages()[0].text,
              "ztLight::setSpotCone() - exponent of 200.000000 out of range. Using 128.");
    EXPECT_EQ(nfy.messages()[1].text,
              "ztLight::setSpotCone() - cutoff of -1.000000 out of range. Using 0.");
    EXPECT_EQ(nfy.messages()[0].severity, ZT_NFY_INFO);
    EXPECT_EQ(nfy.messages()[0].errorClass, ZT_NFY_USAGE);
}

TEST_F(LightGL, TheNinthLightIsRefused)
{
    zttest::NotifyCapture nfy;
    for (int i = 0; i < ZT_MAX_LIGHTS; i++)
        newLight(0.1f * (float)i)->on();
    ztLight *ninth = newLight(1);
    int count = ninth->changeCount;
    ninth->on();
    ASSERT_TRUE(nfy.has("ztLight::on() Too many lights active\n"));
    EXPECT_EQ(nfy.messages().back().severity, ZT_NFY_WARN);
    EXPECT_EQ(nfy.messages().back().errorClass, ZT_NFY_RESOURCE);
    EXPECT_FALSE(ninth->isOn());
    EXPECT_EQ(slotOf(ninth), -1);
    EXPECT_GT(ninth->changeCount, count);
    for (int i = 0; i < ZT_MAX_LIGHTS; i++)
        EXPECT_EQ(ztCurGState->lights[i], lights_[i]) << i;
    // One off: the ninth takes that slot.
    lights_[3]->off();
    ninth->on();
    EXPECT_EQ(slotOf(ninth), 3);
    expectSent(ninth, 3, "ninth");
}

// An array of lights replaces the lights on: those left out go off first.
TEST_F(LightGL, ArraysOfLightsTurnOffWhatTheyLeaveOut)
{
    ztLight *a = newLight(0.9f), *b = newLight(0.8f), *c = newLight(0.7f);
    ztLight *first[ZT_MAX_LIGHTS] = {NULL, a, NULL, b};
    ztLight::apply(first);
    EXPECT_EQ(slotOf(a), 0);
    EXPECT_EQ(slotOf(b), 1);
    ztLight *second[ZT_MAX_LIGHTS] = {c, NULL, NULL, NULL, NULL, NULL, NULL, b};
    ztLight::apply(second);
    EXPECT_FALSE(a->isOn());
    EXPECT_FALSE(slotOn(0));
    EXPECT_EQ(slotOf(c), 2) << "a's slot is kept for a";
    EXPECT_EQ(slotOf(b), 1);
    expectSent(c, 2, "c");
    ztLight *cur[ZT_MAX_LIGHTS] = {};
    ASSERT_EQ(ztGetCurLights(cur), 2);
    EXPECT_EQ(cur[0], b) << "packed, in slot order";
    EXPECT_EQ(cur[1], c);
    ztLight *none[ZT_MAX_LIGHTS] = {};
    ztLight::apply(none);
    EXPECT_EQ(ztGetCurLights(NULL), 0);
    for (int i = 0; i < ZT_MAX_LIGHTS; i++)
        EXPECT_FALSE(slotOn(i)) << i;
    zttest::NotifyCapture nfy;
    ztLight::apply(NULL);
    EXPECT_TRUE(nfy.has("ztLight::apply() Null ztLight array."));
}

// Per-vertex lighting: a positional light, or a local-viewer light model.
TEST_F(LightGL, PerVertexLightingBit)
{
    ztLight *l = newLight(0.5f);
    ztLightModel *lm = ztNewLModel(NULL);
    struct Case {
        const char *what;
        float w;
        int on;
        int local;
        bool bit;
    };
    const Case cases[] = {
        {"directional", 0, 1, 0, false},     {"positional", 1, 1, 0, true},
        {"positional, off", 1, 0, 0, false}, {"negative w", -1, 1, 0, false},
        {"local viewer, no light", 0, 0, 1, true}, {"local viewer, directional", 0, 1, 1, true},
        {"infinite viewer, directional", 0, 1, 0, false},
    };
    for (const Case &c : cases) {
        l->setPos(0, 0, 1, c.w);
        if (c.on)
            l->on();
        else
            l->off();
        // The light alone decides, under the model of the case before.
        bool modelLocal = ztCurGState->lightModel && ztCurGState->lightModel->local;
        EXPECT_EQ((ztCurGState->shadeFlags & ZTSHADE_LOCAL) != 0,
                  modelLocal || (c.on && c.w > 0))
            << c.what << " (light)";
        lm->setLocal(c.local);
        lm->apply();
        EXPECT_EQ((ztCurGState->shadeFlags & ZTSHADE_LOCAL) != 0, c.bit) << c.what;
        EXPECT_EQ(lighttest::glInt(GL_LIGHT_MODEL_LOCAL_VIEWER), c.local) << c.what;
    }
    qvDelete(lm);
}

// A light model goes out when it becomes current or changed; applied
// again unchanged it sends nothing but still recomputes the bit.
TEST_F(LightGL, LightModelsAreSentWhenNewOrChanged)
{
    ztLightModel *a = ztNewLModel(NULL), *b = ztNewLModel(NULL);
    a->setAmbient(0.1f, 0.2f, 0.3f);
    a->setTwoSide(1);
    a->setLocal(1);
    a->apply();
    EXPECT_EQ(ztGetCurLModel(), a);
    EXPECT_EQ(lighttest::glFloats(GL_LIGHT_MODEL_AMBIENT), (F4{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(lighttest::glInt(GL_LIGHT_MODEL_TWO_SIDE), 1);
    EXPECT_EQ(lighttest::glInt(GL_LIGHT_MODEL_LOCAL_VIEWER), 1);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kGarbage.data());
    ztCurGState->shadeFlags &= ~ZTSHADE_LOCAL;
    a->apply();
    EXPECT_EQ(lighttest::glFloats(GL_LIGHT_MODEL_AMBIENT), kGarbage);
    EXPECT_TRUE(ztCurGState->shadeFlags & ZTSHADE_LOCAL);
    a->setAtten(1, 0, 0); // stored only, but a change
    a->apply();
    EXPECT_EQ(lighttest::glFloats(GL_LIGHT_MODEL_AMBIENT), (F4{0.1f, 0.2f, 0.3f, 1}));
    b->apply();
    EXPECT_EQ(ztGetCurLModel(), b);
    EXPECT_EQ(lighttest::glFloats(GL_LIGHT_MODEL_AMBIENT), (F4{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(lighttest::glInt(GL_LIGHT_MODEL_TWO_SIDE), 0);
    EXPECT_EQ(lighttest::glInt(GL_LIGHT_MODEL_LOCAL_VIEWER), 0);
    EXPECT_FALSE(ztCurGState->shadeFlags & ZTSHADE_LOCAL);
    qvDelete(a);
    EXPECT_EQ(ztGetCurLModel(), b);
    b->setLocal(1);
    b->apply();
    ASSERT_TRUE(ztCurGState->shadeFlags & ZTSHADE_LOCAL);
    qvDelete(b);
    EXPECT_EQ(ztGetCurLModel(), nullptr);
    EXPECT_FALSE(ztCurGState->shadeFlags & ZTSHADE_LOCAL) << "no model, no local viewer";
}

TEST_F(LightGL, OverriddenLightsAndModelsAreLeftAlone)
{
    ztLight *a = newLight(0.5f), *b = newLight(0.6f);
    ztLightModel *lm = ztNewLModel(NULL);
    a->on();
    ztOverride(ZTSTATE_LIGHTS | ZTSTATE_LIGHTMODEL, 1);
    b->on();
    a->off();
    ztLight *arr[ZT_MAX_LIGHTS] = {b};
    ztLight::apply(arr);
    lm->apply();
    EXPECT_EQ(ztGetCurLights(NULL), 1);
    EXPECT_EQ(slotOf(a), 0);
    EXPECT_TRUE(a->isOn());
    EXPECT_FALSE(b->isOn());
    EXPECT_FALSE(slotOn(1));
    EXPECT_EQ(ztGetCurLModel(), nullptr);
    ztOverride(ZTSTATE_LIGHTS | ZTSTATE_LIGHTMODEL, 0);
    qvDelete(lm);
}

// On and off calls count as directional or positional; sends and turns
// off count as changes; light models count their kinds.
TEST_F(LightGL, StatisticsCountLightsAndModels)
{
    float change[44] = {}, call[44] = {}, st[6] = {}, xf[8] = {};
    _ztStateCounters counters = {change, call, st, xf};
    ztLight *dir = newLight(0.5f), *pos = newLight(0.5f);
    pos->setPos(0, 0, 0, 1);
    ztLightModel *lm = ztNewLModel(NULL);
    lm->setLocal(1);
    lm->setTwoSide(1);
    ztCurStateStats = &counters;
    dir->on();
    pos->on();
    pos->off();
    pos->off();
    lm->apply();
    lm->apply();
    ztCurStateStats = NULL;
    EXPECT_EQ(call[26], 4.0f);
    EXPECT_EQ(call[27], 1.0f);
    EXPECT_EQ(call[28], 3.0f);
    EXPECT_EQ(change[26], 3.0f);
    EXPECT_EQ(change[27], 1.0f);
    EXPECT_EQ(change[28], 2.0f);
    EXPECT_EQ(call[29], 2.0f);
    EXPECT_EQ(call[30], 2.0f);
    EXPECT_EQ(call[31], 2.0f);
    EXPECT_EQ(change[29], 1.0f);
    EXPECT_EQ(change[30], 1.0f);
    EXPECT_EQ(change[31], 1.0f);
    qvDelete(lm);
}

// A light destroyed while on goes dark and leaves no slot, level or
// saved level pointing at it.
TEST_F(LightGL, DestroyedLightsGoDarkAndAreForgotten)
{
    ztLight *a = newLight(0.5f);
    ztLight *b = ztNewLight(NULL);
    b->setPos(0, 0, 0, 1);
    a->on();
    ztPushState();
    b->on();
    EXPECT_TRUE(ztCurGState->shadeFlags & ZTSHADE_LOCAL);
    qvDelete(b);
    EXPECT_FALSE(slotOn(1));
    EXPECT_EQ(ztCurGLNames->lights[1], nullptr);
    EXPECT_FALSE(ztCurGState->shadeFlags & ZTSHADE_LOCAL);
    ztPopState();
    ztLight *c = newLight(0.2f);
    c->on();
    EXPECT_EQ(slotOf(c), 1) << "the freed slot is free again";
    ztLight *arr[ZT_MAX_LIGHTS] = {c};
    ztLight::apply(arr);
    EXPECT_FALSE(a->isOn());
    EXPECT_NO_GL_ERROR("lights after a destruction");

    // The level below and another state lose their per-vertex bit with the
    // positional light or local-viewer model they held.
    ztLight *p = ztNewLight(NULL);
    p->setPos(0, 0, 0, 1);
    ztLightModel *lm = ztNewLModel(NULL);
    lm->setLocal(1);
    p->on();
    ztPushState();
    ztState *other = ztNewState(NULL);
    ztLoadState(other);
    p->on();
    lm->apply();
    ztSelectState(state_);
    qvDelete(p);
    EXPECT_FALSE(ztCurGState->shadeFlags & ZTSHADE_LOCAL);
    ztPopState();
    EXPECT_FALSE(ztCurGState->shadeFlags & ZTSHADE_LOCAL) << "the level below";
    EXPECT_TRUE(other->geoStack[0].shadeFlags & ZTSHADE_LOCAL) << "its light model is left";
    qvDelete(lm);
    EXPECT_FALSE(other->geoStack[0].shadeFlags & ZTSHADE_LOCAL) << "another state";
    qvDelete(other);
    ztSelectState(state_);
}

// A light destroyed while another context is current stays lit in the
// context that had it on until that context's state is selected again:
// then its slot goes dark, and the lights still on there stay on. With no
// context current at all, the state's next load or select turns it off.
TEST_F(LightGL, ALightDestroyedInAnotherContextGoesDarkThereWhenSelected)
{
    ztLight *kept = newLight(0.4f), *gone = ztNewLight(NULL);
    kept->on();
    gone->on();
    ztPushState(); // the lights of the level in force are those lit
    ASSERT_EQ(slotOf(gone), 1);
    ASSERT_TRUE(slotOn(1));

    GLXContext second = secondContext();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(glXMakeCurrent(display_, window_, second));
    ztState *state2 = ztNewState(NULL);
    ztLoadState(state2);
    ztLight *there = ztNewLight(NULL);
    there->on();
    ASSERT_EQ(slotOf(there), 0);
    qvDelete(gone);
    EXPECT_TRUE(slotOn(0)) << "the current context's own light";

    ASSERT_TRUE(glXMakeCurrent(display_, window_, context_));
    EXPECT_TRUE(slotOn(1)) << "nothing is sent to a context that is not current";
    ztSelectState(state_);
    EXPECT_FALSE(slotOn(1)) << "selected again";
    EXPECT_TRUE(slotOn(0));
    EXPECT_TRUE(kept->isOn());
    ztPopState();
    EXPECT_FALSE(slotOn(1)) << "the level below";
    EXPECT_NO_GL_ERROR("selecting the state again");

    // No context current: the light of the current state goes dark when
    // the state is loaded, or selected although it stayed current (as a
    // window selected again after its context was released does).
    ASSERT_TRUE(glXMakeCurrent(display_, window_, second));
    ztSelectState(state2);
    for (bool load : {true, false}) {
        SCOPED_TRACE(load ? "load" : "select");
        ztLight *lit = ztNewLight(NULL);
        lit->on();
        int k = slotOf(lit);
        ASSERT_GE(k, 1);
        ASSERT_TRUE(glXMakeCurrent(display_, None, nullptr));
        qvDelete(lit);
        ASSERT_TRUE(glXMakeCurrent(display_, window_, second));
        EXPECT_TRUE(slotOn(k));
        if (load)
            ztLoadState(state2);
        else
            ztSelectState(state2);
        EXPECT_FALSE(slotOn(k)) << "dark again";
        EXPECT_TRUE(slotOn(0)) << "the light still on";
        EXPECT_NO_GL_ERROR("the state again");
    }
    qvDelete(there);

    qvDelete(state2);
    glXMakeCurrent(display_, window_, context_);
    glXDestroyContext(display_, second);
    ztSelectState(state_);
}

// A geometry state's lights come with it; what it replaced comes back at
// a flush. Applied again after the model-view changed, its lights are
// sent again under the new matrix.
TEST_F(LightGL, GeometryStatesApplyAndRestoreLights)
{
    // The geometry state owns its light and light model.
    ztLight *global = newLight(0.9f), *mine = ztNewLight(NULL);
    mine->setPos(0, 0, 0, 1);
    global->on();
    ztEnable(ZTEN_LIGHTING);
    ztLightModel *lm = ztNewLModel(NULL);
    lm->setTwoSide(1);
    ztGeoState *g = ztNewGState(NULL);
    ztLight *arr[ZT_MAX_LIGHTS] = {NULL, NULL, mine};
    g->setAttr(ZTSTATE_LIGHTS, arr);
    g->setAttr(ZTSTATE_LIGHTMODEL, lm);
    g->apply();
    EXPECT_FALSE(global->isOn());
    EXPECT_EQ(slotOf(mine), 1);
    EXPECT_EQ(ztGetCurLModel(), lm);
    EXPECT_EQ(lighttest::glInt(GL_LIGHT_MODEL_TWO_SIDE), 1);
    EXPECT_TRUE(ztCurGState->shadeFlags & ZTSHADE_LOCAL);

    ztTranslate(0, 0, -5);
    g->apply();
    glLoadIdentity();
    EXPECT_EQ(light(1, GL_POSITION), (F4{0, 0, -5, 1}));

    ztFlushState();
    EXPECT_TRUE(global->isOn());
    EXPECT_FALSE(mine->isOn());
    EXPECT_EQ(slotOf(global), 0);
    EXPECT_TRUE(slotOn(0));
    EXPECT_FALSE(slotOn(1));
    EXPECT_FALSE(ztCurGState->shadeFlags & ZTSHADE_LOCAL);
    qvDelete(g);

    // An empty array applied by the application is its own, even when it
    // turns nothing off: the next restore does not bring back the lights
    // a geometry state's empty array had put out.
    ztGeoState *dark = ztNewGState(NULL), *other = ztNewGState(NULL);
    ztLight *none[ZT_MAX_LIGHTS] = {};
    dark->setAttr(ZTSTATE_LIGHTS, none);
    other->setMode(ZTSTATE_SHADEMODEL, GL_FLAT);
    dark->apply();
    ASSERT_FALSE(global->isOn());
    ztLight::apply(none);
    other->apply();
    EXPECT_FALSE(global->isOn());
    EXPECT_FALSE(slotOn(0));
    qvDelete(dark);
    qvDelete(other);
}

} // namespace
