// Fog in a GL context: what each type sends, read back from OpenGL; a
// fogged quad against the same quad fogged by plain OpenGL and against
// OpenGL's fog formula; the lazy apply, overrides and statistics; fog in
// geometry states with its lazy restore; destroyed fogs forgotten by
// every level; fog recorded into a display list and replayed.
#include "fogtest.h"
#include "support/notifycapture.h"

#include <cmath>
#include <string>

using fogtest::Counters;
using fogtest::GfxType;
using fogtest::glFloat;
using fogtest::glInt;
using zttest::NotifyCapture;

namespace {

class FogGL : public fogtest::StateGL {
protected:
    // The fog OpenGL holds.
    struct GLFog {
        GLint mode;
        float density, start, end, color[4];
    };
    static GLFog glFog()
    {
        GLFog f = {};
        f.mode = glInt(GL_FOG_MODE);
        f.density = glFloat(GL_FOG_DENSITY);
        f.start = glFloat(GL_FOG_START);
        f.end = glFloat(GL_FOG_END);
        glGetFloatv(GL_FOG_COLOR, f.color);
        return f;
    }

    // A quad over the whole window at eye depth d, in colour c.
    static void drawQuadAt(float d, const float c[3])
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, d / 2, 2 * d);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3fv(c);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, -d);
        glVertex3f(1, -1, -d);
        glVertex3f(1, 1, -d);
        glVertex3f(-1, 1, -d);
        glEnd();
    }
};

struct FogCase {
    const char *name;
    int type;
    float onset, opaque, onsetOffset, opaqueOffset;
    float color[3];
    float depth;      // eye depth of the quad
    GLint glMode;     // the mode OpenGL holds after the apply
    double fogFactor; // OpenGL's f at that depth: the share of the quad's colour
};

// Densities and ranges as the cases state them, worked out by hand.
const FogCase kCases[] = {
    {"EXP", ZTFOG_EXP, 0, 90, 0, 10, {0.2f, 0.6f, 0.9f}, 20, GL_EXP,
     std::exp(-0.055 * 20)},
    {"EXP2", ZTFOG_EXP2, 0, 100, 0, 0, {1.0f, 1.0f, 1.0f}, 30, GL_EXP2,
     std::exp(-(0.0235 * 30) * (0.0235 * 30))},
    {"LINEAR", ZTFOG_LINEAR, 10, 60, 5, 5, {0.5f, 0.0f, 0.5f}, 30, GL_LINEAR,
     (65.0 - 30) / (65 - 15)},
    {"SPLINE without a fog function", ZTFOG_SPLINE, 0, 200, 0, 0, {0.3f, 0.3f, 0.3f}, 60,
     GL_EXP2, std::exp(-(0.01175 * 60) * (0.01175 * 60))},
};

ztFog *makeFog(const FogCase &c)
{
    ztFog *fog = ztNewFog(NULL);
    ztFogType(fog, c.type);
    ztFogRange(fog, c.onset, c.opaque);
    ztFogOffsets(fog, c.onsetOffset, c.opaqueOffset);
    ztFogColor(fog, c.color[0], c.color[1], c.color[2]);
    return fog;
}

// The fog of each type reaches OpenGL with the density, or the start and
// end, of its effective ranges and its colour, and fog is on while the
// global state enables it.
TEST_F(FogGL, EachTypeReadsBackAsOpenGLFog)
{
    for (const FogCase &c : kCases) {
        SCOPED_TRACE(c.name);
        ztFog *fog = makeFog(c);
        ztEnable(ZTEN_FOG);
        ztApplyFog(fog);
        EXPECT_NO_GL_ERROR("the fog's apply");
        EXPECT_TRUE(glIsEnabled(GL_FOG));
        EXPECT_EQ(ztGetCurFog(), fog);
        GLFog f = glFog();
        EXPECT_EQ(f.mode, c.glMode);
        const float opaque = c.opaque + c.opaqueOffset;
        if (c.glMode == GL_EXP) {
            EXPECT_FLOAT_EQ(f.density, 5.5f / opaque);
        } else if (c.glMode == GL_EXP2) {
            EXPECT_FLOAT_EQ(f.density, 2.35f / opaque);
        }
        if (c.glMode == GL_LINEAR) {
            EXPECT_EQ(f.start, c.onset + c.onsetOffset);
            EXPECT_EQ(f.end, opaque);
        }
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(f.color[i], c.color[i]) << "colour " << i;
        EXPECT_EQ(f.color[3], 1.0f);
        ztDisable(ZTEN_FOG);
        EXPECT_FALSE(glIsEnabled(GL_FOG));
        qvDelete(fog);
    }
}

// The exponential constants are the graphics type's, read when the table
// is built and when the fog is sent.
TEST_F(FogGL, ConstantsComeFromTheGraphicsType)
{
    _ztGetGfxType();
    EXPECT_EQ(_ztCurGfxType.fogExpScale, 5.5f);
    EXPECT_EQ(_ztCurGfxType.fogExp2Scale, 2.35f);
    const _ztGfxType saved = _ztCurGfxType;
    _ztCurGfxType.fogExpScale = 3.0f;
    _ztCurGfxType.fogExp2Scale = 1.5f;
    ztFog *fog = ztNewFog(NULL);
    EXPECT_NEAR(fog->table[2000], fogtest::visibility(ZTFOG_EXP2, 2000 / 4095.0, 3.0, 1.5), 1e-6);
    fog->setFogType(ZTFOG_EXP);
    EXPECT_NEAR(fog->table[2000], fogtest::visibility(ZTFOG_EXP, 2000 / 4095.0, 3.0, 1.5), 1e-6);
    fog->setRange(0, 300);
    fog->apply();
    EXPECT_FLOAT_EQ(glFloat(GL_FOG_DENSITY), 3.0f / 300);
    _ztCurGfxType = saved;
    qvDelete(fog);
}

// The quad fogged through the toolkit has exactly the pixel of the same
// quad fogged by plain OpenGL with the parameters computed here, and
// that pixel mixes the two colours by OpenGL's fog factor.
TEST_F(FogGL, FoggedQuadMatchesPlainOpenGL)
{
    const float quad[3] = {0.9f, 0.1f, 0.2f};
    for (const FogCase &c : kCases) {
        SCOPED_TRACE(c.name);
        ztFog *fog = makeFog(c);
        ztEnable(ZTEN_FOG);
        fog->apply();
        drawQuadAt(c.depth, quad);
        const zttest::Rgba toolkit = readPixel(kWidth / 2, kHeight / 2);
        ztDisable(ZTEN_FOG);

        // Plain OpenGL, from the case's own numbers.
        const float opaque = c.opaque + c.opaqueOffset;
        glFogi(GL_FOG_MODE, c.glMode);
        glFogf(GL_FOG_DENSITY, (c.glMode == GL_EXP ? 5.5f : 2.35f) / opaque);
        glFogf(GL_FOG_START, c.onset + c.onsetOffset);
        glFogf(GL_FOG_END, opaque);
        const float rgba[4] = {c.color[0], c.color[1], c.color[2], 1};
        glFogfv(GL_FOG_COLOR, rgba);
        glEnable(GL_FOG);
        drawQuadAt(c.depth, quad);
        const zttest::Rgba plain = readPixel(kWidth / 2, kHeight / 2);
        glDisable(GL_FOG);
        EXPECT_NO_GL_ERROR("the fogged quads");

        EXPECT_EQ(toolkit.r, plain.r);
        EXPECT_EQ(toolkit.g, plain.g);
        EXPECT_EQ(toolkit.b, plain.b);
        const unsigned char got[3] = {toolkit.r, toolkit.g, toolkit.b};
        for (int i = 0; i < 3; i++) {
            double want = 255 * (c.fogFactor * quad[i] + (1 - c.fogFactor) * c.color[i]);
            EXPECT_NEAR(got[i], want, 2.0) << "channel " << i;
        }
        qvDelete(fog);
    }
}

// A fog is sent when it is not the current fog or changed since this
// context saw it; applying the current unchanged fog sends nothing.
// Overridden, it changes nothing. Each apply counts, each send counts
// a change.
TEST_F(FogGL, ApplySendsOnlyWhatChanged)
{
    Counters counters;
    ztFog *a = makeFog(kCases[0]), *b = makeFog(kCases[1]);
    a->apply();
    EXPECT_EQ(ztCurGState->fog, a);
    EXPECT_TRUE(ztCurGState->modifiedMask & ZTSTATE_FOG);
    EXPECT_FALSE(glIsEnabled(GL_FOG)) << "fog is not enabled";

    // OpenGL changed behind the toolkit's back shows what was sent.
    glFogf(GL_FOG_DENSITY, 0.125f);
    a->apply();
    EXPECT_EQ(glFloat(GL_FOG_DENSITY), 0.125f) << "the current fog was sent again";

    a->setRange(0, 200); // effective opaque 210
    a->apply();
    EXPECT_FLOAT_EQ(glFloat(GL_FOG_DENSITY), 5.5f / 210);

    b->apply();
    EXPECT_EQ(glInt(GL_FOG_MODE), GL_EXP2);
    a->apply();
    EXPECT_EQ(glInt(GL_FOG_MODE), GL_EXP) << "a fog made current again is sent";

    EXPECT_EQ(counters.modeCall[32], 5.0f);
    EXPECT_EQ(counters.modeChange[32], 4.0f);

    ztOverride(ZTSTATE_FOG, 1);
    b->apply();
    EXPECT_EQ(ztCurGState->fog, a);
    EXPECT_EQ(glInt(GL_FOG_MODE), GL_EXP);
    EXPECT_EQ(counters.modeChange[32], 4.0f);
    ztOverride(ZTSTATE_FOG, 0);

    // A second context keeps its own record of what it was sent.
    ztState *other = ztNewState(NULL);
    ztLoadState(other);
    glFogf(GL_FOG_DENSITY, 0.125f);
    a->apply();
    EXPECT_FLOAT_EQ(glFloat(GL_FOG_DENSITY), 5.5f / 210);
    ztLoadState(state_);
    qvDelete(other);

    EXPECT_NO_GL_ERROR("the applies");
    qvDelete(a);
    qvDelete(b);
}

// A spline fog on a graphics type with a fog function is drawn as linear
// fog over its range, with a warning; a density from an opaque range
// that is not positive is not sent.
TEST_F(FogGL, FogsOpenGLCannotDrawAsGiven)
{
    GfxType gfx(true);
    NotifyCapture notes;
    ztFog *spline = ztNewFog(NULL);
    spline->setRange(20, 300);
    spline->setFogType(ZTFOG_SPLINE);
    spline->apply();
    EXPECT_TRUE(notes.has("ztFog::apply: Bad fog mode 33066"));
    EXPECT_EQ(glInt(GL_FOG_MODE), GL_LINEAR);
    EXPECT_EQ(glFloat(GL_FOG_START), 20.0f);
    EXPECT_EQ(glFloat(GL_FOG_END), 300.0f);

    glFogf(GL_FOG_DENSITY, 0.5f);
    for (float opaque : {0.0f, -100.0f}) {
        notes.clear();
        ztFog *bad = ztNewFog(NULL);
        bad->setFogType(ZTFOG_EXP);
        bad->setRange(0, opaque);
        bad->apply();
        EXPECT_EQ(notes.count(ZT_NFY_WARN), 1u) << opaque;
        EXPECT_EQ(glInt(GL_FOG_MODE), GL_EXP);
        EXPECT_EQ(glFloat(GL_FOG_DENSITY), 0.5f) << opaque;
        qvDelete(bad);
    }
    EXPECT_NO_GL_ERROR("fogs OpenGL cannot draw");
    qvDelete(spline);
}

// Geometry state A sets a fog and enables fog; B sets nothing about fog.
// After A then B the global enable comes back, and the global fog only
// where the restored state has fog on.
TEST_F(FogGL, GeometryStateFogIsRestoredLazily)
{
    for (bool globalFogOn : {false, true}) {
        SCOPED_TRACE(globalFogOn ? "global fog on" : "global fog off");
        ztFog *global = makeFog(kCases[1]), *fogA = makeFog(kCases[0]);
        ztGeoState *a = ztNewGState(NULL), *b = ztNewGState(NULL);
        a->setAttr(ZTSTATE_FOG, fogA);
        a->setMode(ZTSTATE_ENFOG, 1);
        b->setMode(ZTSTATE_CULLFACE, GL_BACK);

        if (globalFogOn)
            ztEnable(ZTEN_FOG);
        else
            ztDisable(ZTEN_FOG);
        global->apply();
        a->apply();
        EXPECT_TRUE(glIsEnabled(GL_FOG));
        EXPECT_EQ(glInt(GL_FOG_MODE), GL_EXP);
        EXPECT_EQ(ztCurGState->fog, fogA);
        EXPECT_EQ(ztSaveGState->fog, global);

        b->apply();
        EXPECT_EQ(glIsEnabled(GL_FOG), globalFogOn);
        if (globalFogOn) {
            EXPECT_EQ(ztCurGState->fog, global);
            EXPECT_EQ(glInt(GL_FOG_MODE), GL_EXP2);
        } else {
            EXPECT_EQ(ztCurGState->fog, fogA) << "a disabled feature's attribute is not restored";
        }
        ztFlushState();
        EXPECT_EQ(ztCurGState->fog, global);
        EXPECT_EQ(glIsEnabled(GL_FOG), globalFogOn);
        EXPECT_NO_GL_ERROR("the geometry states");

        // The geometry state holds the only reference on its fog.
        qvDelete(fogA);
        qvDelete(a);
        qvDelete(b);
        qvDelete(global);
    }
}

// A destroyed fog leaves no pointer behind in any level, saved level or
// stack entry: later pops, flushes and applies read no freed memory.
TEST_F(FogGL, DestroyedFogIsForgottenEverywhere)
{
    ztFog *f = makeFog(kCases[0]);
    ztEnable(ZTEN_FOG);
    f->apply();
    ztPushState();
    ASSERT_EQ(state_->geoStack[1].fog, f);
    qvDelete(f);
    EXPECT_EQ(state_->geoStack[0].fog, nullptr);
    EXPECT_EQ(state_->geoStack[1].fog, nullptr);
    EXPECT_EQ(ztGetCurFog(), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_FOG)) << "fog enabled without a fog fogs nothing";
    ztPopState();
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    ztFog *next = makeFog(kCases[1]);
    next->apply();
    EXPECT_TRUE(glIsEnabled(GL_FOG)) << "the next fog brings it back";
    qvDelete(next);
    ztDisable(ZTEN_FOG);

    // Saved by a geometry state's apply.
    ztFog *global = makeFog(kCases[1]), *own = makeFog(kCases[2]);
    ztGeoState *g = ztNewGState(NULL);
    g->setAttr(ZTSTATE_FOG, own);
    global->apply();
    g->apply();
    ASSERT_EQ(ztSaveGState->fog, global);
    qvDelete(global);
    EXPECT_EQ(ztSaveGState->fog, nullptr);
    ztFlushState();
    EXPECT_EQ(ztCurGState->fog, nullptr);
    qvDelete(own);
    qvDelete(g);
    EXPECT_NO_GL_ERROR("destroyed fogs");
}

// Recorded, a fog is one APPLYFOG token with the fog, and a fog the
// list's shadow already holds an ORFLAG of its token; replayed in a
// fresh state the fog reaches OpenGL as an immediate apply does.
TEST_F(FogGL, RecordedFogReplaysAsApplied)
{
    ztFog *fog = makeFog(kCases[2]);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    dl->open();
    ztEnable(ZTEN_FOG);
    fog->apply();
    fog->apply();
    ztDispList::close();
    const DLElt *cells = dl->headChunk->cells;
    // ENABLE (2 cells), APPLYFOG (2 cells), ORFLAG (2 cells).
    EXPECT_EQ(cells[2].i, DL_APPLYFOG);
    EXPECT_EQ(cells[3].p, (void *)fog);
    EXPECT_EQ(cells[4].i, DL_ORFLAG);
    EXPECT_EQ(cells[5].u64, (uint64_t)ZTSTATE_FOG);
    EXPECT_EQ(ztCurGState->fog, nullptr) << "recording applies nothing";

    dl->draw();
    EXPECT_EQ(ztCurGState->fog, fog);
    EXPECT_TRUE(ztCurGState->modifiedMask & ZTSTATE_FOG);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_EQ(glInt(GL_FOG_MODE), GL_LINEAR);
    EXPECT_EQ(glFloat(GL_FOG_START), 15.0f);
    EXPECT_EQ(glFloat(GL_FOG_END), 65.0f);
    EXPECT_NO_GL_ERROR("the replay");
    qvDelete(dl);
    qvDelete(fog);
}

} // namespace
