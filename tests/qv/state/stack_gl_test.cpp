// The state stack and the geometry-state apply against OpenGL: push, pop,
// flush, override, force and basic state leave exactly what was in force,
// read back with glGet*/glIsEnabled; lazy restore, the skip of an
// unchanged geometry state and the callbacks.
#include "statetest.h"

#include "support/notifycapture.h"

#include <ztGeoSet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zttest::AttrRecorder;
using zttest::glFloat;
using zttest::glInt;
using zttest::glOn;
using zttest::Held;
using zttest::NotifyCapture;
using zttest::StateGLTest;
using zttest::TestAttr;

namespace {

// What OpenGL holds of the modes the state code sets.
struct GLModes {
    bool cull, lighting, alphaTest, blend, depthWrite, stencil, offset, lineSmooth, fog;
    GLint cullMode, shade, alphaFunc, depthFunc;
    float alphaRef;

    static GLModes read()
    {
        GLModes m;
        m.cull = glOn(GL_CULL_FACE);
        m.lighting = glOn(GL_LIGHTING);
        m.alphaTest = glOn(GL_ALPHA_TEST);
        m.blend = glOn(GL_BLEND);
        m.depthWrite = glInt(GL_DEPTH_WRITEMASK) != 0;
        m.stencil = glOn(GL_STENCIL_TEST);
        m.offset = glOn(GL_POLYGON_OFFSET_FILL);
        m.lineSmooth = glOn(GL_LINE_SMOOTH);
        m.fog = glOn(GL_FOG);
        m.cullMode = glInt(GL_CULL_FACE_MODE);
        m.shade = glInt(GL_SHADE_MODEL);
        m.alphaFunc = glInt(GL_ALPHA_TEST_FUNC);
        m.depthFunc = glInt(GL_DEPTH_FUNC);
        m.alphaRef = glFloat(GL_ALPHA_TEST_REF);
        return m;
    }
    std::string diff(const GLModes &o) const
    {
        std::string d;
        auto cmp = [&](const char *n, double a, double b) {
            if (a != b)
                d += std::string(n) + " " + std::to_string(a) + " != " + std::to_string(b) + "; ";
        };
        cmp("cull", cull, o.cull);
        cmp("lighting", lighting, o.lighting);
        cmp("alphaTest", alphaTest, o.alphaTest);
        cmp("blend", blend, o.blend);
        cmp("depthWrite", depthWrite, o.depthWrite);
        cmp("stencil", stencil, o.stencil);
        cmp("offset", offset, o.offset);
        cmp("lineSmooth", lineSmooth, o.lineSmooth);
        cmp("fog", fog, o.fog);
        cmp("cullMode", cullMode, o.cullMode);
        cmp("shade", shade, o.shade);
        cmp("alphaFunc", alphaFunc, o.alphaFunc);
        cmp("depthFunc", depthFunc, o.depthFunc);
        cmp("alphaRef", alphaRef, o.alphaRef);
        return d;
    }
};

// A set of global modes made through the internal setters.
void setGlobals(int cull, int shade, bool lighting, float ref, int func, int transp)
{
    _ztCullFace(cull);
    _ztShadeModel(shade);
    if (lighting)
        _ztEnable(ZTEN_LIGHTING);
    else
        _ztDisable(ZTEN_LIGHTING);
    _ztAlphaFunc(ref, func);
    _ztTransparency(transp);
}

// A geometry state replacing every one of those modes.
ztGeoState *replacing()
{
    ztGeoState *g = ztNewGState(NULL);
    g->setMode(ZTSTATE_CULLFACE, ZTCF_FRONT);
    g->setMode(ZTSTATE_SHADEMODEL, ZTSM_FLAT);
    g->setMode(ZTSTATE_ENLIGHTING, 1);
    g->setMode(ZTSTATE_ALPHAFUNC, GL_GEQUAL);
    g->setVal(ZTSTATE_ALPHAREF, 0.75f);
    g->setMode(ZTSTATE_TRANSPARENCY, ZTTR_BLEND_ALPHA | ZTTR_NO_OCCLUDE);
    g->setMode(ZTSTATE_ANTIALIAS, ZTAA_SMOOTH);
    g->setMode(ZTSTATE_DECAL, ZTDECAL_LAYER_STENCIL);
    return g;
}

} // namespace

TEST_F(StateGLTest, PushAndPopRestoreWhatWasInForce)
{
    setGlobals(ZTCF_BACK, ZTSM_FLAT, true, 0.25f, GL_LESS, ZTTR_OFF);
    GLModes before = GLModes::read();
    EXPECT_TRUE(before.cull && before.lighting && before.alphaTest);
    EXPECT_NO_GL_ERROR("global modes");

    ztPushState();
    EXPECT_EQ(state_->depth, 1);
    // Changes at the new level, some made by the application, some by a
    // geometry state.
    setGlobals(ZTCF_OFF, ZTSM_GOURAUD, false, 0.0f, GL_ALWAYS, ZTTR_BLEND_ALPHA | ZTTR_NO_OCCLUDE);
    ztGeoState *g = replacing();
    g->apply();
    EXPECT_NE(GLModes::read().diff(before), "");
    ztOverride(ZTSTATE_CULLFACE, 1); // overrides of the upper level do not block the pop
    ztPopState();
    EXPECT_EQ(state_->depth, 0);
    EXPECT_EQ(ztGetOverride(), 0u);
    EXPECT_EQ(GLModes::read().diff(before), "");
    EXPECT_EQ(ztGetCullFace(), ZTCF_BACK);
    EXPECT_EQ(ztGetShadeModel(), ZTSM_FLAT);
    EXPECT_EQ(ztGetCurGState(), nullptr);
    EXPECT_NO_GL_ERROR("push and pop");
    qvDelete(g);
}

TEST_F(StateGLTest, FlushAndLaterApplyRestoreWhatGeometryStatesReplaced)
{
    setGlobals(ZTCF_BACK, ZTSM_GOURAUD, false, 0.0f, GL_ALWAYS, ZTTR_OFF);
    GLModes global = GLModes::read();
    ztGeoState *a = replacing(), *b = ztNewGState(NULL);
    b->setMode(ZTSTATE_CULLFACE, GL_FRONT_AND_BACK);

    a->apply();
    GLModes applied = GLModes::read();
    EXPECT_TRUE(applied.lighting && applied.blend && !applied.depthWrite && applied.stencil);
    EXPECT_EQ(applied.shade, GL_FLAT);
    EXPECT_EQ(ztGetCurGState(), a);

    // A geometry state that sets only the cull face brings the rest back.
    b->apply();
    GLModes afterB = GLModes::read();
    afterB.cullMode = global.cullMode;
    EXPECT_EQ(afterB.diff(global), "");
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);

    a->apply();
    ztFlushState();
    EXPECT_EQ(GLModes::read().diff(global), "");
    EXPECT_EQ(ztGetCurGState(), nullptr);
    EXPECT_EQ(ztSaveGState->modifiedMask, 0u);
    EXPECT_NO_GL_ERROR("apply and flush");
    qvDelete(a);
    qvDelete(b);
}

TEST_F(StateGLTest, OverriddenTokensKeepTheirGlobalValues)
{
    setGlobals(ZTCF_BACK, ZTSM_GOURAUD, false, 0.0f, GL_ALWAYS, ZTTR_OFF);
    GLModes global = GLModes::read();
    ztGeoState *g = replacing();
    AttrRecorder rec;
    TestAttr *fog = new TestAttr;
    g->setAttr(ZTSTATE_FOG, fog);
    const unsigned long long all = ZTSTATE_CULLFACE | ZTSTATE_SHADEMODEL | ZTSTATE_ENLIGHTING |
                                   ZTSTATE_ALPHAFUNC | ZTSTATE_ALPHAREF | ZTSTATE_TRANSPARENCY |
                                   ZTSTATE_ANTIALIAS | ZTSTATE_DECAL | ZTSTATE_FOG;
    ztOverride(all, 1);
    EXPECT_EQ(ztGetOverride(), all);
    g->apply();
    EXPECT_EQ(GLModes::read().diff(global), "");
    EXPECT_EQ(ztCurGState->fog, nullptr) << "the fog's own apply honours the override";

    // The override of the function alone keeps the function but lets the
    // reference through.
    ztFlushState();
    ztOverride(all & ~ZTSTATE_ALPHAREF, 1);
    ztOverride(ZTSTATE_ALPHAREF, 0);
    g->apply();
    EXPECT_EQ(glInt(GL_ALPHA_TEST_FUNC), GL_ALWAYS);
    EXPECT_FLOAT_EQ(glFloat(GL_ALPHA_TEST_REF), 0.75f);

    // Lifted, the geometry state goes through.
    ztFlushState();
    ztOverride(all, 0);
    g->apply();
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ((void *)ztCurGState->fog, (void *)fog);
    EXPECT_NO_GL_ERROR("overrides");
    qvDelete(g);
}

namespace {

// A value of each mode that its setter stores as given.
int modeValue(unsigned long long t)
{
    switch (t) {
    case ZTSTATE_SHADEMODEL: return ZTSM_FLAT;
    case ZTSTATE_ALPHAFUNC: return GL_LESS;
    case ZTSTATE_CULLFACE: return ZTCF_BACK;
    case ZTSTATE_TRANSPARENCY: return ZTTR_BLEND_ALPHA;
    case ZTSTATE_ANTIALIAS: return ZTAA_MSAREA;
    case ZTSTATE_DECAL: return ZTDECAL_BASE_STENCIL;
    }
    return 0;
}

} // namespace

TEST_F(StateGLTest, EveryTokenOverriddenIsLeftAlone)
{
    // Each token on its own: overridden, a geometry state setting it
    // leaves the global value; not overridden, it takes the state's.
    AttrRecorder rec;
    TestAttr *obj = new TestAttr;
    ztRef(obj);
    for (int bit = 0; bit <= ZTSTATE_LAST_BIT; bit++) {
        unsigned long long t = qvBit(bit);
        int kind = qvTokens[bit].kind;
        if (kind == QV_TOK_NONE || t == ZTSTATE_HIGHLIGHT || t == ZTSTATE_LIGHTS ||
            t == ZTSTATE_DECAL_PLANE || t == ZTSTATE_FOGOFFSET || t == ZTSTATE_FOGSCALE)
            continue;
        SCOPED_TRACE(qvTokens[bit].name);
        ztGeoState *g = ztNewGState(NULL);
        if (kind == QV_TOK_ENABLE)
            g->setMode(t, 1);
        else if (kind == QV_TOK_MODE)
            g->setMode(t, modeValue(t));
        else
            g->setAttr(t, obj);
        for (int on = 1; on >= 0; on--) {
            ztOverride(t, on);
            rec.clear();
            g->apply();
            bool changed = kind == QV_TOK_ATTR ? qvGetAttrField(ztCurGState, bit) == obj
                                               : (kind == QV_TOK_ENABLE
                                                      ? qvGetEnable(ztCurGState, bit) == 1
                                                      : qvGetModeField(ztCurGState, bit) ==
                                                            g->getMode(t));
            EXPECT_EQ(changed, on == 0) << "override " << on;
            ztFlushState();
        }
        qvDelete(g);
    }
    qvUnrefDelete(obj);
    EXPECT_NO_GL_ERROR("overrides");
}

TEST_F(StateGLTest, AnUnchangedGeometryStateIsSkipped)
{
    AttrRecorder rec;
    _ztStateCounters counters = {};
    float change[44] = {}, call[44] = {}, stack[6] = {};
    counters.modeChange = change;
    counters.modeCall = call;
    counters.state = stack;
    ztCurStateStats = &counters;

    ztGeoState *g = ztNewGState(NULL), *lit = ztNewGState(NULL);
    TestAttr *mtl = new TestAttr;
    g->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    g->setAttr(ZTSTATE_FRONTMTL, mtl);
    g->apply();
    EXPECT_EQ(stack[QV_STAT_GSTATES], 1.0f);
    EXPECT_EQ(call[QV_STAT_CULLFACE], 1.0f);
    EXPECT_EQ(rec.count(ZTSTATE_FRONTMTL), 1);
    ASSERT_EQ(rec.applies.back().side, 1) << "the front material";

    g->apply();
    EXPECT_EQ(stack[QV_STAT_GSTATES], 1.0f) << "skipped";
    EXPECT_EQ(call[QV_STAT_CULLFACE], 1.0f);
    EXPECT_EQ(rec.count(ZTSTATE_FRONTMTL), 1);
    _ztShadeModel(ZTSM_FLAT); // a token the state does not set
    g->apply();
    EXPECT_EQ(stack[QV_STAT_GSTATES], 1.0f) << "still skipped";

    // The application changed a token the state sets: applied again.
    _ztCullFace(ZTCF_FRONT);
    g->apply();
    EXPECT_EQ(stack[QV_STAT_GSTATES], 2.0f);
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_BACK);

    ztFlushState();
    g->apply();
    EXPECT_EQ(stack[QV_STAT_GSTATES], 3.0f) << "in full after a flush";
    EXPECT_EQ(rec.count(ZTSTATE_FRONTMTL), 3);

    // A matrix change re-applies only states with matrix-dependent tokens.
    ztLight *lights[8] = {};
    lit->setAttr(ZTSTATE_LIGHTS, lights);
    lit->apply();
    rec.clear();
    lit->apply();
    EXPECT_EQ(rec.count(ZTSTATE_LIGHTS), 0);
    state_->matrixVersion++;
    lit->apply();
    EXPECT_EQ(rec.count(ZTSTATE_LIGHTS), 1);
    g->apply();
    rec.clear();
    state_->matrixVersion++;
    g->apply();
    EXPECT_EQ(rec.count(ZTSTATE_FRONTMTL), 0);

    // A highlight is the draw routines' business: an apply never sends it.
    ztGeoState *hl = ztNewGState(NULL);
    hl->setAttr(ZTSTATE_HIGHLIGHT, mtl);
    rec.clear();
    hl->apply();
    EXPECT_EQ(rec.count(ZTSTATE_HIGHLIGHT), 0);
    EXPECT_EQ(ztCurGState->highlight, nullptr);
    qvDelete(hl);

    ztPushState();
    ztPopState();
    ztFlushState();
    EXPECT_EQ(stack[QV_STAT_PUSH], 1.0f);
    EXPECT_EQ(stack[QV_STAT_POP], 1.0f);
    EXPECT_EQ(stack[QV_STAT_FLUSH], 2.0f);
    ztCurStateStats = NULL;
    qvDelete(g);
    qvDelete(lit);
}

TEST_F(StateGLTest, AttributesOfADisabledFeatureAreNotRestored)
{
    AttrRecorder rec;
    TestAttr *globalFog = new TestAttr(1), *ownFog = new TestAttr(2);
    ztRef(globalFog);
    qvApplyAttr(qvTokenBit(ZTSTATE_FOG), globalFog, 0); // the application's fog
    ztGeoState *a = ztNewGState(NULL), *b = ztNewGState(NULL);
    a->setAttr(ZTSTATE_FOG, ownFog);
    a->setMode(ZTSTATE_ENFOG, 1);
    b->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);

    for (int enabled = 0; enabled <= 1; enabled++) {
        SCOPED_TRACE(enabled ? "fog enabled" : "fog disabled");
        if (enabled)
            _ztEnable(ZTEN_FOG);
        else
            _ztDisable(ZTEN_FOG);
        a->apply();
        EXPECT_TRUE(glOn(GL_FOG));
        EXPECT_EQ(b->getCurAttr(ZTSTATE_FOG), (void *)globalFog) << "the saved one is in force";
        rec.clear();
        b->apply();
        EXPECT_EQ(glOn(GL_FOG), enabled == 1) << "the enable is restored";
        EXPECT_EQ(rec.count(ZTSTATE_FOG), enabled) << "the fog only when enabled";
        EXPECT_EQ((void *)ztCurGState->fog, (void *)(enabled ? globalFog : ownFog));
        ztFlushState();
        EXPECT_EQ((void *)ztCurGState->fog, (void *)globalFog);
    }
    EXPECT_NO_GL_ERROR("fog restore");
    qvDelete(a);
    qvDelete(b);
    qvUnrefDelete(globalFog);
}

namespace {

ztGeoState *probe = nullptr;
int seenCull = 0;
std::vector<std::string> events;

int pre(ztGeoState *g, void *data)
{
    events.push_back(std::string("pre ") + (const char *)data);
    EXPECT_EQ(ztInGStateFlag, 1u);
    // An inherited token answers the saved global value, not the one the
    // applied state put in force.
    seenCull = probe->getCurMode(ZTSTATE_CULLFACE);
    (void)g;
    return 0;
}

int post(ztGeoState *g, void *data)
{
    events.push_back(std::string("post ") + (const char *)data);
    EXPECT_EQ(ztInGStateFlag, 1u);
    EXPECT_EQ(g->funcData, data);
    return 0;
}

} // namespace

TEST_F(StateGLTest, CallbacksRunAroundTheApply)
{
    _ztCullFace(ZTCF_BACK);
    ztGeoState *a = ztNewGState(NULL), *b = ztNewGState(NULL);
    probe = ztNewGState(NULL);
    a->setMode(ZTSTATE_CULLFACE, ZTCF_FRONT);
    a->setFuncs(pre, post, (void *)"a");
    b->setFuncs(NULL, post, (void *)"b");

    a->apply();
    EXPECT_EQ(seenCull, ZTCF_BACK);
    EXPECT_EQ(ztGetCullFace(), ZTCF_FRONT);
    EXPECT_EQ(probe->getCurMode(ZTSTATE_CULLFACE), ZTCF_BACK)
        << "until restored, the saved level holds the value in force";
    b->apply();   // a's post runs first
    ztFlushState(); // b's post
    ztPushState();
    a->apply();
    ztPopState(); // a's post
    EXPECT_EQ((std::vector<std::string>{"pre a", "post a", "post b", "pre a", "post a"}), events);
    events.clear();
    b->load();
    EXPECT_TRUE(events.empty());
    ztFlushState(); // a loaded state's post callback was left pending
    EXPECT_EQ((std::vector<std::string>{"post b"}), events);
    qvDelete(a);
    qvDelete(b);
    qvDelete(probe);
}

namespace {

int pushInPost(ztGeoState *, void *)
{
    ztPushState();
    return 0;
}

} // namespace

TEST_F(StateGLTest, APushInsideAPostCallbackCopiesTheSavedLevel)
{
    _ztCullFace(ZTCF_BACK);
    ztGeoState *a = ztNewGState(NULL), *b = ztNewGState(NULL);
    a->setMode(ZTSTATE_CULLFACE, ZTCF_FRONT);
    a->setFuncs(NULL, pushInPost, NULL);
    b->setMode(ZTSTATE_SHADEMODEL, ZTSM_FLAT);
    a->apply();
    b->apply(); // runs a's post, which pushes inside the apply
    EXPECT_EQ(state_->depth, 1);
    EXPECT_EQ(state_->savedStack[1].cullFace, ZTCF_BACK) << "the saved level was copied up";
    EXPECT_EQ(state_->savedStack[1].postFunc, nullptr);
    ztPopState();
    ztFlushState();
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(glInt(GL_SHADE_MODEL), GL_SMOOTH);
    qvDelete(a);
    qvDelete(b);
}

TEST_F(StateGLTest, ThirtyOnePushesAndNoMore)
{
    NotifyCapture notes;
    for (int i = 0; i < 31; i++)
        ztPushState();
    EXPECT_EQ(state_->depth, 31);
    EXPECT_EQ(notes.count(ZT_NFY_WARN), 0u);
    ztPushState();
    EXPECT_EQ(state_->depth, 31);
    EXPECT_TRUE(notes.has("ztPushState() - Too many pushes.\n"));
    for (int i = 0; i < 31; i++)
        ztPopState();
    EXPECT_EQ(ztCurGState, &state_->geoStack[0]);
    notes.clear();
    ztPopState();
    EXPECT_EQ(state_->depth, 0);
    EXPECT_TRUE(notes.has("ztPopState() - Too many pops.\n"));
    EXPECT_EQ(notes.messages()[0].errorClass, ZT_NFY_USAGE);
}

TEST_F(StateGLTest, LoadingForcesTheStateIntoOpenGL)
{
    setGlobals(ZTCF_BACK, ZTSM_FLAT, true, 0.5f, GL_LESS, ZTTR_BLEND_ALPHA | ZTTR_NO_OCCLUDE);
    _ztDecal(ZTDECAL_LAYER_STENCIL);
    _ztEnable(ZTEN_FOG); // no fog object: GL fog stays off
    _ztFogScale(2.0f);   // a token above the low word
    GLModes want = GLModes::read();
    ztOverride(ZTSTATE_CULLFACE, 1);
    unsigned long long mask = ztCurGState->modifiedMask;
    state_->dirtyTable[5] = 9;

    // OpenGL loses everything behind the state's back.
    glDisable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(GL_ALWAYS, 0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDepthFunc(GL_LESS);
    ASSERT_NE(GLModes::read().diff(want), "");

    // Selecting the current state again sends nothing.
    ztSelectState(state_);
    EXPECT_NE(GLModes::read().diff(want), "");

    ztLoadState(state_);
    EXPECT_EQ(GLModes::read().diff(want), "");
    EXPECT_EQ(ztCurGState->modifiedMask, mask) << "every mask bit kept";
    EXPECT_NE(mask & ZTSTATE_FOGSCALE, 0u);
    EXPECT_EQ(state_->dirtyTable[5], 0) << "every object counts as not yet sent";

    // The colour-material bookkeeping goes to OpenGL as well (with
    // lighting off, which would configure it from the materials).
    _ztDisable(ZTEN_LIGHTING);
    state_->colorMtlEnabled = 1;
    state_->colorMtlFront = state_->colorMtlBack = GL_DIFFUSE;
    _ztForceState(1);
    EXPECT_TRUE(glOn(GL_COLOR_MATERIAL));
    EXPECT_EQ(glInt(GL_COLOR_MATERIAL_FACE), GL_FRONT_AND_BACK);
    EXPECT_EQ(glInt(GL_COLOR_MATERIAL_PARAMETER), GL_DIFFUSE);
    state_->colorMtlBack = 0;
    state_->colorMtlFront = GL_AMBIENT;
    _ztForceState(1);
    EXPECT_EQ(glInt(GL_COLOR_MATERIAL_FACE), GL_FRONT);
    EXPECT_EQ(glInt(GL_COLOR_MATERIAL_PARAMETER), GL_AMBIENT);
    state_->colorMtlEnabled = 0;
    _ztForceState(1);
    EXPECT_FALSE(glOn(GL_COLOR_MATERIAL));
    EXPECT_NO_GL_ERROR("force");
}

TEST_F(StateGLTest, BasicStateSwitchesEverythingOff)
{
    ztGeoState *g = replacing();
    g->load();
    EXPECT_TRUE(glOn(GL_LIGHTING));
    EXPECT_EQ(ztGetCurGState(), nullptr) << "loading is no apply";
    EXPECT_EQ(ztCurGState->modifiedMask & g->modifiedMask, g->modifiedMask & ~ZTSTATE_ALPHAREF);
    ztBasicState();
    GLModes m = GLModes::read();
    EXPECT_FALSE(m.lighting || m.cull || m.alphaTest || m.blend || m.stencil || m.lineSmooth);
    EXPECT_TRUE(m.depthWrite);
    EXPECT_EQ(m.shade, GL_SMOOTH);
    EXPECT_EQ(ztGetDecal(), 0);
    {
        zttest::GfxScope multisampling(0x70 | 0x1);
        _ztAntialias(ZTAA_MSAREA);
        ztBasicState();
        EXPECT_EQ(ztGetAntialias(), ZTAA_MSAREA) << "left alone with multisampling";
    }
    ztGeoState copy;
    ztGetState(&copy);
    EXPECT_EQ(copy.enLighting, 0);
    EXPECT_EQ(copy.modifiedMask, ztCurGState->modifiedMask);
    EXPECT_NO_GL_ERROR("basic state");
    qvDelete(g);
}

TEST_F(StateGLTest, PreprocessFormsChangeOnlyTheStateValues)
{
    setGlobals(ZTCF_BACK, ZTSM_GOURAUD, false, 0.0f, GL_ALWAYS, ZTTR_OFF);
    GLModes gl = GLModes::read();
    _ztPreprocessPushState();
    EXPECT_EQ(state_->depth, 1);
    _ztPreprocessEnable(ZTEN_LIGHTING);
    ztGeoState *g = replacing();
    g->qv_preprocess();
    EXPECT_EQ(ztCurGState->enLighting, 1);
    EXPECT_EQ(ztCurGState->shadeModel, ZTSM_FLAT);
    EXPECT_EQ(ztCurGState->shadeFlags & ZTSHADE_FLAT, ZTSHADE_FLAT);
    EXPECT_EQ(ztCurGState->transparency, ZTTR_BLEND_ALPHA | ZTTR_NO_OCCLUDE);
    _ztPreprocessPopState();
    EXPECT_EQ(state_->depth, 0);
    EXPECT_EQ(ztCurGState->enLighting, 0);
    _ztPreprocessBasicState();
    EXPECT_EQ(ztCurGState->cullFace, 0);
    // Saved fog values come back as values alone, no token marked.
    ztSaveGState->modifiedMask |= ZTSTATE_FOGSCALE;
    ztSaveGState->fogScale = 3.0f;
    unsigned long long marked = ztCurGState->modifiedMask;
    ztGeoState::qv_preprocessRestoreState(ZTSTATE_FOGSCALE);
    EXPECT_EQ(ztCurGState->fogScale, 3.0f);
    EXPECT_EQ(ztCurGState->modifiedMask, marked);
    EXPECT_EQ(ztSaveGState->modifiedMask & ZTSTATE_FOGSCALE, 0u);
    state_->qv_load(0);
    EXPECT_EQ(GLModes::read().diff(gl), "") << "no OpenGL call";
    EXPECT_NO_GL_ERROR("preprocess");
    qvDelete(g);
}

TEST_F(StateGLTest, RestoresOweOnlyWhatGeometryStatesReplaced)
{
    _ztCullFace(ZTCF_BACK);
    ztGeoState *a = ztNewGState(NULL), *b = ztNewGState(NULL);
    a->setMode(ZTSTATE_CULLFACE, ZTCF_FRONT);
    b->setMode(ZTSTATE_SHADEMODEL, ZTSM_FLAT);
    auto owed = [] { return ztSaveGState->modifiedMask & ZTSTATE_CULLFACE; };

    // What a restore brings back is no longer owed.
    a->apply();
    EXPECT_EQ(owed(), ZTSTATE_CULLFACE);
    b->apply();
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(owed(), 0u);

    // The application's own change between two applies owes nothing.
    a->apply();
    _ztCullFace(GL_FRONT_AND_BACK);
    EXPECT_EQ(owed(), 0u);
    b->apply();
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK) << "not undone";

    // An overridden token stays owed, untouched by applies and flushes,
    // until the override is lifted.
    a->apply();
    ztOverride(ZTSTATE_CULLFACE, 1);
    b->apply();
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_FRONT);
    ztFlushState();
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(owed(), ZTSTATE_CULLFACE);
    ztOverride(ZTSTATE_CULLFACE, 0);
    ztFlushState();
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);

    // A push starts the new level from the restored values.
    a->apply();
    ztPushState();
    EXPECT_EQ(glInt(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);
    EXPECT_EQ(ztGetCullFace(), GL_FRONT_AND_BACK);
    ztPopState();
    EXPECT_NO_GL_ERROR("restores");
    qvDelete(a);
    qvDelete(b);
}

namespace {

// What a draw routine does when it switches to flat shading for a while.
void drawRoutineGoesFlat()
{
    glShadeModel(GL_FLAT);
    ztCurGState->shadeModel = GL_FLAT;
    ztCurGState->shadeFlags |= ZTSHADE_DRAW_SET;
}

} // namespace

TEST_F(StateGLTest, ADrawRoutinesShadeModelIsPutBack)
{
    _ztShadeModel(ZTSM_GOURAUD);
    drawRoutineGoesFlat();
    ztFlushState();
    EXPECT_EQ(glInt(GL_SHADE_MODEL), GL_SMOOTH) << "by a flush";
    EXPECT_EQ(ztCurGState->shadeFlags & ZTSHADE_DRAW_SET, 0);

    ztPushState();
    drawRoutineGoesFlat();
    ztPopState();
    EXPECT_EQ(glInt(GL_SHADE_MODEL), GL_SMOOTH) << "by a pop";

    // A geometry state going flat saves the application's model, not the
    // draw routine's, and the next one brings it back.
    ztGeoState *flat = ztNewGState(NULL), *other = ztNewGState(NULL);
    flat->setMode(ZTSTATE_SHADEMODEL, ZTSM_FLAT);
    other->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
    drawRoutineGoesFlat();
    flat->apply();
    EXPECT_EQ(ztSaveGState->shadeModel, ZTSM_GOURAUD);
    other->apply();
    EXPECT_EQ(glInt(GL_SHADE_MODEL), GL_SMOOTH) << "by a restore";
    EXPECT_NO_GL_ERROR("shade models");
    qvDelete(flat);
    qvDelete(other);
}

// Draw routines switch the shade model in the level above without the
// protocol: a set lit per vertex goes smooth where the level asked for
// flat (and marks nothing), and an override of the shade model (the fill
// statistics force flat) would block the setter. A pop gives OpenGL the
// model the level below records, so both agree again.
TEST_F(StateGLTest, APopGivesBackTheShadeModelTheLevelBelowRecords)
{
    struct Case {
        const char *name;
        int asked;          // the application's model at the level below
        bool overridden;    // the shade model overridden there
        bool drawnBelow;    // a set drawn flat at the level below first
        void (*above)();    // the draw routine's switch above
        int want;
    } cases[] = {
        {"flat asked, a set lit per vertex above", ZTSM_FLAT, false, false,
         ztGeoSet::qv_gourShade, GL_FLAT},
        {"flat asked and overridden, a set lit per vertex above", ZTSM_FLAT, true, false,
         ztGeoSet::qv_gourShade, GL_FLAT},
        {"smooth asked and overridden, a flat set above", ZTSM_GOURAUD, true, false,
         ztGeoSet::qv_flatShade, GL_SMOOTH},
        {"smooth asked, a flat set above", ZTSM_GOURAUD, false, false, ztGeoSet::qv_flatShade,
         GL_SMOOTH},
        {"smooth asked, a flat set below and above", ZTSM_GOURAUD, false, true,
         ztGeoSet::qv_flatShade, GL_SMOOTH},
    };
    for (const Case &c : cases) {
        _ztShadeModel(c.asked);
        ztOverride(ZTSTATE_SHADEMODEL, c.overridden ? 1 : 0);
        if (c.drawnBelow)
            ztGeoSet::qv_flatShade();
        ztPushState();
        c.above();
        ztPopState();
        EXPECT_EQ(glInt(GL_SHADE_MODEL), c.want) << c.name;
        EXPECT_EQ(ztCurGState->shadeModel, c.want) << c.name;
        ztOverride(ZTSTATE_SHADEMODEL, 0);
        ztFlushState();
    }
    EXPECT_NO_GL_ERROR("shade models");
}

TEST_F(StateGLTest, SavedAttributesComeBackAndMissingOnesAreCleared)
{
    AttrRecorder rec;
    Held held;
    ztLight *global[ZT_MAX_LIGHTS] = {(ztLight *)held.make(1)};
    ztLight *own[ZT_MAX_LIGHTS] = {(ztLight *)held.make(2)};
    TestAttr *fog = held.make(3);
    ztMatrix texMat = ztIdentMat;
    qvApplyAttr(qvTokenBit(ZTSTATE_LIGHTS), global, 0);
    _ztEnable(ZTEN_LIGHTING);
    _ztEnable(ZTEN_FOG);
    ztGeoState *a = ztNewGState(NULL), *b = ztNewGState(NULL);
    a->setAttr(ZTSTATE_LIGHTS, own);
    a->setAttr(ZTSTATE_FOG, fog);
    a->setAttr(ZTSTATE_TEXMAT, &texMat);
    b->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);

    // A flush clears what had no value: the texture matrix is the identity.
    a->apply();
    EXPECT_EQ(ztCurGState->lights[0], own[0]);
    ztFlushState();
    EXPECT_EQ(ztCurGState->fog, nullptr);
    EXPECT_EQ(ztCurGState->texMat, &ztIdentMat);
    EXPECT_EQ(ztCurGState->lights[0], global[0]);

    a->apply();
    rec.clear();
    b->apply();
    EXPECT_EQ(rec.count(ZTSTATE_LIGHTS), 1);
    EXPECT_EQ(ztCurGState->lights[0], global[0]) << "the saved lights came back";
    EXPECT_EQ(ztCurGState->texMat, &ztIdentMat);
    // No global fog to bring back: it stays owed.
    EXPECT_EQ(rec.count(ZTSTATE_FOG), 0);
    EXPECT_EQ(ztSaveGState->modifiedMask & (ZTSTATE_FOG | ZTSTATE_LIGHTS), ZTSTATE_FOG);
    ztFlushState();
    qvDelete(a);
    qvDelete(b);
}
