// Texture environments, coordinate generation, texture LOD and the texture
// matrix applied in a GL context, read back with glGet*. To see that an
// apply sends nothing, the test changes OpenGL behind the state's back and
// checks that the change survives the apply.
#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztGfxType.h>
#include <ztModes.h>
#include <ztState.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>
#include <ztTexLOD.h>
#include <ztTexMat.h>
#include <ztTexture.h>
#include <qvInit.h>

#include "support/gltest.h"
#include "support/notifycapture.h"
#include "qv/texture/featurebits.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using zttest::NotifyCapture;

class TexApplyTest : public zttest::GLWindowTest {
protected:
    void SetUp() override
    {
        zttest::GLWindowTest::SetUp();
        qvInit();
        state_ = ztNewState(NULL);
        ASSERT_EQ(ztGetCurState(), state_);
        glGenTextures(1, &glTex_);
        glBindTexture(GL_TEXTURE_2D, glTex_);
    }
    void TearDown() override
    {
        glDeleteTextures(1, &glTex_);
        qvDelete(state_);
        zttest::GLWindowTest::TearDown();
    }

    static int envMode()
    {
        GLint m = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &m);
        return m;
    }
    static std::string envColor()
    {
        GLfloat c[4];
        glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
        char buf[64];
        snprintf(buf, sizeof buf, "%g %g %g %g", c[0], c[1], c[2], c[3]);
        return buf;
    }
    static float texParam(GLenum p)
    {
        GLfloat v = 0;
        glGetTexParameterfv(GL_TEXTURE_2D, p, &v);
        return v;
    }

    ztState *state_ = nullptr;
    GLuint glTex_ = 0;
};

TEST_F(TexApplyTest, EnvironmentsSendWhatChanged)
{
    ztTexEnv *mod = ztNewTEnv(NULL), *blendA = ztNewTEnv(NULL), *blendB = ztNewTEnv(NULL),
             *add = ztNewTEnv(NULL);
    ztTEnvMode(blendA, GL_BLEND);
    ztTEnvBlendColor(blendA, 0.25f, 0.5f, 0.75f, 1.0f);
    ztTEnvMode(blendB, GL_BLEND);
    ztTEnvBlendColor(blendB, 0.25f, 0.5f, 0.75f, 1.0f);
    ztTEnvMode(add, GL_ADD);
    ztTEnvBlendColor(add, 0.25f, 0.5f, 0.75f, 1.0f);

    // Each apply leaves OpenGL with the environment's mode and colour.
    struct Step {
        ztTexEnv *env;
        int mode;
        const char *color;
    } steps[] = {
        {mod, GL_MODULATE, "0 0 0 0"},
        {blendA, GL_BLEND, "0.25 0.5 0.75 1"},
        {mod, GL_MODULATE, "0.25 0.5 0.75 1"},
        {add, GL_ADD, "0.25 0.5 0.75 1"},
    };
    for (const Step &s : steps) {
        ztApplyTEnv(s.env);
        EXPECT_EQ(envMode(), s.mode);
        EXPECT_EQ(envColor(), s.color);
        EXPECT_EQ(ztGetCurTEnv(), s.env);
    }
    EXPECT_NO_GL_ERROR("environment applies");

    // A clean blend environment after another blend environment of the
    // same colour sends the mode only when the modes differ, never the
    // colour.
    ztApplyTEnv(blendB);
    ztApplyTEnv(blendA);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    GLfloat odd[4] = {0.125f, 0, 0, 0};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, odd);
    ztApplyTEnv(blendB);
    EXPECT_EQ(envMode(), GL_DECAL);
    EXPECT_EQ(envColor(), "0.125 0 0 0");
    ztApplyTEnv(add);
    EXPECT_EQ(envMode(), GL_ADD);
    EXPECT_EQ(envColor(), "0.125 0 0 0");
    // The same object again, unchanged: nothing.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    ztApplyTEnv(add);
    EXPECT_EQ(envMode(), GL_REPLACE);
    // Changed: its new colour is sent though it is the one in force.
    ztTEnvBlendColor(add, 1, 0, 0, 1);
    ztApplyTEnv(add);
    EXPECT_EQ(envMode(), GL_ADD);
    EXPECT_EQ(envColor(), "1 0 0 1");
    // A clean blend environment after one of another colour sends its
    // colour; after a non-blending environment too, whatever colour that
    // one stores (it never sent it).
    ztApplyTEnv(blendA);
    EXPECT_EQ(envMode(), GL_BLEND);
    EXPECT_EQ(envColor(), "0.25 0.5 0.75 1");
    ztTexEnv *white = ztNewTEnv(NULL);
    ztTEnvMode(white, GL_BLEND);
    ztApplyTEnv(white);
    ztApplyTEnv(blendA);
    ztApplyTEnv(mod); // stores the colour 1 1 1 1
    ztApplyTEnv(white);
    EXPECT_EQ(envColor(), "1 1 1 1");
    qvDelete(white);
    // An environment in force that changed since it was sent no longer
    // says what OpenGL holds: a clean one equal to its new values is sent.
    ztApplyTEnv(mod);
    ztTEnvMode(mod, GL_BLEND);
    ztTEnvBlendColor(mod, 0.25f, 0.5f, 0.75f, 1.0f);
    ztApplyTEnv(blendB);
    EXPECT_EQ(envMode(), GL_BLEND);
    EXPECT_EQ(envColor(), "0.25 0.5 0.75 1");
    ztTEnvMode(mod, GL_MODULATE);
    ztApplyTEnv(add);

    // An overridden environment stays.
    ztOverride(ZTSTATE_TEXENV, 1);
    ztApplyTEnv(mod);
    EXPECT_EQ(envMode(), GL_ADD);
    EXPECT_EQ(ztGetCurTEnv(), add);
    ztOverride(ZTSTATE_TEXENV, 0);
    EXPECT_NO_GL_ERROR("environment applies");

    // A destroyed environment is forgotten by the state.
    qvDelete(add);
    EXPECT_EQ(ztGetCurTEnv(), nullptr);
    ztApplyTEnv(mod);
    EXPECT_EQ(envMode(), GL_MODULATE);

    // A mode OpenGL does not know is reported when set, kept, and never
    // sent; every mode OpenGL knows is.
    NotifyCapture capture;
    ztTexEnv *unknown = ztNewTEnv(NULL);
    ztTEnvMode(unknown, 0x1234);
    EXPECT_TRUE(capture.has("ztTexEnv::setMode() - unknown texture environment mode 0x1234."));
    EXPECT_EQ(ztGetTEnvMode(unknown), 0x1234);
    ztApplyTEnv(unknown);
    EXPECT_NO_GL_ERROR("an unknown environment mode");
    EXPECT_EQ(envMode(), GL_MODULATE);
    for (int m : {GL_DECAL, GL_BLEND, GL_REPLACE, GL_ADD, GL_COMBINE, GL_MODULATE}) {
        ztTEnvMode(unknown, m);
        ztApplyTEnv(unknown);
        EXPECT_EQ(envMode(), m);
    }
    EXPECT_EQ(capture.count(ZT_NFY_WARN), 1u);
    EXPECT_NO_GL_ERROR("the environment modes");
    qvDelete(unknown);
    qvDelete(mod);
    qvDelete(blendA);
    qvDelete(blendB);
}

TEST_F(TexApplyTest, GeometryStatesRestoreTheEnvironment)
{
    ztTexEnv *global = ztNewTEnv(NULL), *local = ztNewTEnv(NULL);
    ztTEnvMode(local, GL_DECAL);
    ztEnable(ZTEN_TEXTURE);
    ztApplyTEnv(global);
    ztGeoState *a = ztNewGState(NULL), *b = ztNewGState(NULL);
    ztGStateAttr(a, ZTSTATE_TEXENV, local);
    ztGStateMode(b, ZTSTATE_SHADEMODEL, ZTSM_FLAT);
    ztApplyGState(a);
    EXPECT_EQ(envMode(), GL_DECAL);
    ztApplyGState(b); // b sets no environment: the global one comes back
    EXPECT_EQ(envMode(), GL_MODULATE);
    EXPECT_EQ(ztGetCurTEnv(), global);
    ztApplyGState(a);
    ztFlushState();
    EXPECT_EQ(envMode(), GL_MODULATE);
    EXPECT_NO_GL_ERROR("geometry-state applies");
    qvDelete(a);
    qvDelete(b);
    qvDelete(local);
    qvDelete(global);
}

// The generation state of one coordinate as OpenGL holds it.
struct GenState {
    GLint mode;
    GLfloat eye[4], object[4];
};

GenState readGen(GLenum coord)
{
    GenState g = {};
    glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &g.mode);
    glGetTexGenfv(coord, GL_EYE_PLANE, g.eye);
    glGetTexGenfv(coord, GL_OBJECT_PLANE, g.object);
    return g;
}

void expectPlane(const GLfloat *got, const GLfloat *want, const char *what)
{
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(got[i], want[i]) << what << " element " << i;
}

// A generator with S eye-linear on p and T on q under the identity.
ztTexGen *eyeAndIdentityGen(const GLfloat *p, const GLfloat *q)
{
    ztTexGen *gen = ztNewTGen(NULL);
    ztTGenMode(gen, 0, GL_EYE_LINEAR);
    ztTGenPlane(gen, 0, p[0], p[1], p[2], p[3]);
    ztTGenMode(gen, 1, ZTTG_EYE_PLANE_IDENT);
    ztTGenPlane(gen, 1, q[0], q[1], q[2], q[3]);
    return gen;
}

void expectModelView(const GLfloat *want, const char *what)
{
    GLfloat now[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, now);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(now[i], want[i]) << what << " element " << i;
}

TEST_F(TexApplyTest, GeneratorsAgainstPlainOpenGL)
{
    // A model-view that is not the identity: OpenGL stores an eye plane
    // multiplied by its inverse.
    const GLfloat mv[16] = {0, 1, 0, 0, -2, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(mv);
    const GLfloat p[4] = {1, 2, 3, 4}, q[4] = {-1, 0.5f, 0.25f, 2};

    // The reference: plain OpenGL on coordinate Q under the same matrix.
    glTexGenfv(GL_Q, GL_EYE_PLANE, p);
    GenState refEye = readGen(GL_Q);
    glPushMatrix();
    glLoadIdentity();
    glTexGenfv(GL_Q, GL_EYE_PLANE, q);
    glPopMatrix();
    GenState refIdent = readGen(GL_Q);
    ASSERT_NE(refEye.eye[0], p[0]); // the matrix does change the plane

    ztEnable(ZTEN_TEXGEN);
    ztTexGen *gen = eyeAndIdentityGen(p, q);
    ztTGenMode(gen, 2, GL_OBJECT_LINEAR);
    ztTGenPlane(gen, 2, q[0], q[1], q[2], q[3]);
    ztTGenMode(gen, 3, GL_OBJECT_LINEAR);
    ztTGenPlane(gen, 3, p[0], p[1], p[2], p[3]);
    ztTGenMode(gen, 3, 0); // mode kept, coordinate disabled
    ztApplyTGen(gen);
    EXPECT_NO_GL_ERROR("generator apply");

    GenState s = readGen(GL_S), t = readGen(GL_T), r = readGen(GL_R), qq = readGen(GL_Q);
    EXPECT_EQ(s.mode, GL_EYE_LINEAR);
    expectPlane(s.eye, refEye.eye, "eye-linear plane");
    EXPECT_EQ(t.mode, GL_EYE_LINEAR);
    expectPlane(t.eye, refIdent.eye, "eye plane under the identity");
    EXPECT_EQ(r.mode, GL_OBJECT_LINEAR);
    expectPlane(r.object, q, "object plane");
    EXPECT_EQ(qq.mode, GL_OBJECT_LINEAR);
    expectPlane(qq.object, p, "object plane of a disabled coordinate");
    // The model-view and the matrix mode are as they were.
    expectModelView(mv, "model-view");
    GLint mm = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mm);
    EXPECT_EQ(mm, GL_MODELVIEW);
    // With generation enabled, each coordinate by its own flag.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_R));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_Q));
    EXPECT_EQ(ztGetCurTGen(), gen);
    // An eye-linear coordinate after one given under the identity takes
    // the model-view in force.
    ztTexGen *swapped = ztNewTGen(NULL);
    ztTGenMode(swapped, 0, ZTTG_EYE_PLANE_IDENT);
    ztTGenPlane(swapped, 0, q[0], q[1], q[2], q[3]);
    ztTGenMode(swapped, 1, GL_EYE_LINEAR);
    ztTGenPlane(swapped, 1, p[0], p[1], p[2], p[3]);
    ztApplyTGen(swapped);
    expectPlane(readGen(GL_S).eye, refIdent.eye, "eye plane under the identity, first");
    expectPlane(readGen(GL_T).eye, refEye.eye, "eye-linear plane after it");
    ztApplyTGen(gen);
    qvDelete(swapped);

    // Applied again while current: the eye-linear plane is sent again
    // (under the model-view in force now), the object plane is not.
    glLoadIdentity();
    GLfloat zero[4] = {0, 0, 0, 0};
    glTexGenfv(GL_R, GL_OBJECT_PLANE, zero);
    glTexGenfv(GL_T, GL_EYE_PLANE, zero);
    ztApplyTGen(gen);
    expectPlane(readGen(GL_S).eye, p, "eye-linear plane resent");
    expectPlane(readGen(GL_R).object, zero, "object plane not resent");
    expectPlane(readGen(GL_T).eye, zero, "unchanged identity plane not resent");
    // A change sends everything.
    ztTGenPlane(gen, 2, 1, 1, 1, 1);
    ztApplyTGen(gen);
    const GLfloat ones[4] = {1, 1, 1, 1};
    expectPlane(readGen(GL_R).object, ones, "changed object plane");
    expectPlane(readGen(GL_T).eye, q, "identity plane with the change");

    // A generator without eye-linear coordinates, already current and
    // unchanged, sends nothing but the enables.
    ztTexGen *obj = ztNewTGen(NULL);
    ztTGenMode(obj, 0, GL_SPHERE_MAP);
    ztApplyTGen(obj);
    EXPECT_EQ(readGen(GL_S).mode, GL_SPHERE_MAP);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_T);
    ztApplyTGen(obj);
    EXPECT_EQ(readGen(GL_S).mode, GL_OBJECT_LINEAR);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    // A sphere-map coordinate after another generator's sphere map is not
    // sent again.
    ztApplyTGen(gen);
    ztTexGen *sphere = ztNewTGen(NULL);
    ztTGenMode(sphere, 0, GL_SPHERE_MAP);
    ztApplyTGen(sphere); // new to this context: sent
    ztApplyTGen(obj);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    ztApplyTGen(sphere);
    EXPECT_EQ(readGen(GL_S).mode, GL_OBJECT_LINEAR);
    qvDelete(sphere);

    // Without generation enabled the enables are left alone.
    ztDisable(ZTEN_TEXGEN);
    glEnable(GL_TEXTURE_GEN_T);
    ztApplyTGen(gen);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_NO_GL_ERROR("generator applies");
    qvDelete(obj);
    qvDelete(gen);
    EXPECT_EQ(ztGetCurTGen(), nullptr);
}

TEST_F(TexApplyTest, GeneratorsUnderTheIdentityKeepAFullModelViewStack)
{
    // With the model-view stack full nothing can be pushed: the matrix on
    // top, and those below it, stay the caller's.
    const GLfloat mv[16] = {0, 1, 0, 0, -2, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    const GLfloat below[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
    const GLfloat p[4] = {1, 2, 3, 4}, q[4] = {-1, 0.5f, 0.25f, 2};
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTexGenfv(GL_T, GL_EYE_PLANE, q);
    const GenState refIdent = readGen(GL_T);
    glLoadMatrixf(mv);
    glTexGenfv(GL_S, GL_EYE_PLANE, p);
    const GenState refEye = readGen(GL_S);

    GLint max = 0, depth = 0;
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &max);
    glLoadMatrixf(below);
    for (int d = 1; d < max; d++)
        glPushMatrix();
    glLoadMatrixf(mv);
    EXPECT_NO_GL_ERROR("filling the stack");

    ztEnable(ZTEN_TEXGEN);
    ztTexGen *gen = eyeAndIdentityGen(p, q);
    ztApplyTGen(gen);
    EXPECT_NO_GL_ERROR("generator apply at a full stack");
    expectPlane(readGen(GL_S).eye, refEye.eye, "eye-linear plane");
    expectPlane(readGen(GL_T).eye, refIdent.eye, "eye plane under the identity");
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, max);
    expectModelView(mv, "top");
    glPopMatrix();
    expectModelView(below, "below the top");
    for (int d = 2; d < max; d++)
        glPopMatrix();
    glLoadIdentity();
    EXPECT_NO_GL_ERROR("emptying the stack");
    qvDelete(gen);
}

TEST_F(TexApplyTest, GeneratorsSendWhatTheOneInForceDoesNotHold)
{
    const GLfloat p[4] = {1, 2, 3, 4}, q[4] = {4, 3, 2, 1};
    auto make = [](int mode, const GLfloat *pl) {
        ztTexGen *g = ztNewTGen(NULL);
        ztTGenMode(g, 0, mode);
        ztTGenPlane(g, 0, pl[0], pl[1], pl[2], pl[3]);
        return g;
    };
    ztTexGen *objP = make(GL_OBJECT_LINEAR, p), *objQ = make(GL_OBJECT_LINEAR, q),
             *identQ = make(ZTTG_EYE_PLANE_IDENT, q), *sphere = make(GL_SPHERE_MAP, p);
    for (ztTexGen *g : {objP, objQ, identQ, sphere})
        ztApplyTGen(g); // each sent once: clean from now on

    // Each generator differs from the one in force in one respect.
    ztApplyTGen(objP);
    ztApplyTGen(objQ); // the plane
    EXPECT_EQ(readGen(GL_S).mode, GL_OBJECT_LINEAR);
    expectPlane(readGen(GL_S).object, q, "another object plane");
    ztApplyTGen(identQ); // the mode
    EXPECT_EQ(readGen(GL_S).mode, GL_EYE_LINEAR);
    expectPlane(readGen(GL_S).eye, q, "the same plane in another mode");
    ztApplyTGen(sphere);
    EXPECT_EQ(readGen(GL_S).mode, GL_SPHERE_MAP);

    // A generator in force that changed since it was sent no longer says
    // what OpenGL holds.
    ztApplyTGen(objP);
    ztTGenPlane(objP, 0, q[0], q[1], q[2], q[3]);
    ztApplyTGen(objQ);
    expectPlane(readGen(GL_S).object, q, "after a changed generator");
    // Nor does an object of another class kept for the token.
    ztTexEnv *env = ztNewTEnv(NULL);
    ztCurGState->texGen = (ztTexGen *)env;
    glTexGenfv(GL_S, GL_OBJECT_PLANE, p);
    ztApplyTGen(objQ);
    expectPlane(readGen(GL_S).object, q, "after an object of another class");
    qvDelete(env);
    EXPECT_NO_GL_ERROR("generator applies");
    for (ztTexGen *g : {objP, objQ, identQ, sphere})
        qvDelete(g);
}

TEST_F(TexApplyTest, PointAndLineGenerationSendsNothingWithoutTheFeature)
{
    ASSERT_EQ(_ztGetGfxType() & 0x100, 0) << "this machine has point and line generation";
    ztEnable(ZTEN_TEXGEN);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    ztTexGen *gen = ztNewTGen(NULL);
    ztTGenMode(gen, 0, ZTTG_EYE_LINE_IDENT);
    ztTGenMode(gen, 1, ZTTG_EYE_DISTANCE_TO_LINE);
    ztTGenMode(gen, 2, ZTTG_OBJECT_DISTANCE_TO_LINE);
    ztTGenPoint(gen, 0, 1, 2, 3, 0, 0, 1);
    ztApplyTGen(gen);
    EXPECT_NO_GL_ERROR("point and line generation");
    for (GLenum c : {GL_S, GL_T, GL_R})
        EXPECT_EQ(readGen(c).mode, GL_OBJECT_LINEAR);
    // The coordinates are still enabled as the generator says.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_Q));
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    qvDelete(gen);

    // Sphere mapping exists for S and T only: on R or Q it is reported
    // when set and never sent.
    NotifyCapture capture;
    ztTexGen *sphere = ztNewTGen(NULL);
    ztTGenMode(sphere, 1, GL_SPHERE_MAP);
    ztTGenMode(sphere, 2, GL_SPHERE_MAP);
    ztTGenMode(sphere, 3, GL_SPHERE_MAP);
    EXPECT_FALSE(capture.has("ztTexGen::setMode() - sphere mapping is for texture coordinates "
                             "0 and 1 only, not 1."));
    EXPECT_TRUE(capture.has("ztTexGen::setMode() - sphere mapping is for texture coordinates "
                            "0 and 1 only, not 2."));
    EXPECT_TRUE(capture.has("ztTexGen::setMode() - sphere mapping is for texture coordinates "
                            "0 and 1 only, not 3."));
    EXPECT_EQ(ztGetTGenMode(sphere, 3), GL_SPHERE_MAP); // stored as given
    ztApplyTGen(sphere);
    EXPECT_NO_GL_ERROR("sphere mapping on R and Q");
    EXPECT_EQ(readGen(GL_T).mode, GL_SPHERE_MAP);
    EXPECT_EQ(readGen(GL_R).mode, GL_OBJECT_LINEAR);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_Q));
    qvDelete(sphere);
}

TEST_F(TexApplyTest, LODRangeReachesTheBoundTexture)
{
    ztTexture *tex = ztNewTex(NULL);
    ztGeoState *g = ztCurGState;
    ztEnable(ZTEN_TEXLOD);
    ztTexLOD *lod = ztNewTLOD(NULL);
    ztTLODRange(lod, 1.5f, 5);
    ztTLODBias(lod, 0.5f, 0.5f, 0.5f);

    // Without a current texture nothing is sent.
    ztApplyTLOD(lod);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), -1000.0f);
    EXPECT_EQ(ztGetCurTLOD(), lod);
    // With one, the range reaches the bound texture object; the
    // three-axis bias, which this driver lacks, sends nothing.
    g->texture = tex;
    ztTLODRange(lod, 2, 6);
    ztApplyTLOD(lod);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), 2.0f);
    EXPECT_EQ(texParam(GL_TEXTURE_MAX_LOD), 6.0f);
    EXPECT_NO_GL_ERROR("LOD apply");
    // Current and unchanged: nothing.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, -3);
    ztApplyTLOD(lod);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), -3.0f);

    // The bound texture's own LOD object, applied last, already carries
    // a range: an equal one is not sent again, a different one is.
    ztTexLOD *own = ztNewTLOD(NULL), *other = ztNewTLOD(NULL);
    ztTLODRange(own, 0, 4);
    own->qv_texApply(ZTTLOD_OWN_RANGE);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), 0.0f);
    EXPECT_EQ(g->texOwnLOD, own);
    EXPECT_EQ(own->flags, ZTTLOD_OWN_RANGE);
    ztTLODRange(other, 0, 4);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, 9);
    ztApplyTLOD(other);
    EXPECT_EQ(texParam(GL_TEXTURE_MAX_LOD), 9.0f);
    ztTLODRange(other, 0, 3);
    ztApplyTLOD(other);
    EXPECT_EQ(texParam(GL_TEXTURE_MAX_LOD), 3.0f);
    // Applied as a texture's own with texturing on: sent unless it is
    // already both the current and the own LOD object.
    ztEnable(ZTEN_TEXTURE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, -7);
    own->qv_texApply(ZTTLOD_OWN_RANGE);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), 0.0f);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, -7);
    own->qv_texApply(ZTTLOD_OWN_RANGE);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), -7.0f);
    // Without the range flag (only the bias is the texture's) a clean
    // object sends no range.
    other->qv_texApply(ZTTLOD_OWN_BIAS);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), -7.0f);
    EXPECT_EQ(other->flags, ZTTLOD_OWN_BIAS);

    // The texture's query of the LOD in force.
    float lo = 0, hi = 0;
    tex->getCurLODRange(&lo, &hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 3.0f);
    ztDisable(ZTEN_TEXLOD); // the defaults go to the bound texture
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), -1000.0f);
    EXPECT_EQ(texParam(GL_TEXTURE_MAX_LOD), 1000.0f);
    tex->getCurLODRange(&lo, &hi);
    EXPECT_EQ(lo, -1000.0f);
    float bs = 9;
    tex->getCurLODBias(&bs, NULL, NULL);
    EXPECT_EQ(bs, 0.0f);
    tex->setLODRange(1, 2);
    tex->getCurLODRange(&lo, &hi);
    EXPECT_EQ(hi, 2.0f);
    EXPECT_NO_GL_ERROR("LOD applies");

    // Destroyed LOD objects are forgotten by the state.
    EXPECT_EQ(g->texOwnLOD, other);
    qvDelete(other);
    EXPECT_EQ(g->texOwnLOD, nullptr);
    EXPECT_EQ(ztGetCurTLOD(), nullptr);
    qvDelete(own);
    qvDelete(lod);
    qvDelete(tex);
    EXPECT_EQ(ztGetCurTex(), nullptr);
}

TEST_F(TexApplyTest, LODObjectsSendWhatTheBoundTextureDoesNotHold)
{
    ztTexture *tex = ztNewTex(NULL);
    ztGeoState *g = ztCurGState;
    ztEnable(ZTEN_TEXLOD);
    ztEnable(ZTEN_TEXTURE);
    g->texture = tex;
    auto make = [](float lo, float hi) {
        ztTexLOD *l = ztNewTLOD(NULL);
        ztTLODRange(l, lo, hi);
        return l;
    };
    ztTexLOD *own = make(0, 4), *a = make(1, 3), *b = make(0, 4), *c = make(0, 5);
    for (ztTexLOD *l : {a, b, c})
        ztApplyTLOD(l); // each sent once: clean from now on
    auto sabotage = [] { glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, -9); };

    own->qv_texApply(ZTTLOD_OWN_RANGE);
    EXPECT_EQ(texParam(GL_TEXTURE_MAX_LOD), 4.0f);
    // Another range replaces the texture's own on the bound texture: the
    // own range no longer tells what it holds.
    ztApplyTLOD(a);
    EXPECT_EQ(texParam(GL_TEXTURE_MAX_LOD), 3.0f);
    ztApplyTLOD(b);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), 0.0f);
    EXPECT_EQ(texParam(GL_TEXTURE_MAX_LOD), 4.0f);
    // Nor does an own LOD object changed since it was sent.
    own->qv_texApply(ZTTLOD_OWN_RANGE);
    ztTLODRange(own, 0, 5);
    ztApplyTLOD(c);
    EXPECT_EQ(texParam(GL_TEXTURE_MAX_LOD), 5.0f);
    // Nor one whose range is not the texture's own.
    own->qv_texApply(ZTTLOD_OWN_BIAS); // changed: sends its range
    EXPECT_EQ(own->flags, ZTTLOD_OWN_BIAS);
    sabotage();
    ztApplyTLOD(c);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), 0.0f);

    // A texture's own LOD object goes to its texture with texturing
    // disabled too: the texture keeps the range for when it is on.
    GLuint other = 0;
    glGenTextures(1, &other);
    ztTexLOD *own2 = make(2, 6);
    own->qv_texApply(ZTTLOD_OWN_RANGE);
    ztApplyTLOD(a); // to the texture of own
    glBindTexture(GL_TEXTURE_2D, other);
    own2->qv_texApply(ZTTLOD_OWN_RANGE);
    ztDisable(ZTEN_TEXTURE);
    glBindTexture(GL_TEXTURE_2D, glTex_);
    own->qv_texApply(ZTTLOD_OWN_RANGE);
    EXPECT_EQ(texParam(GL_TEXTURE_MAX_LOD), 5.0f);
    ztEnable(ZTEN_TEXTURE);
    glDeleteTextures(1, &other);
    qvDelete(own2);

    // Applied as a texture's own while it is only the current LOD object:
    // sent.
    ztApplyTLOD(c);
    ASSERT_EQ(ztGetCurTLOD(), c);
    sabotage();
    c->qv_texApply(ZTTLOD_OWN_RANGE);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), 0.0f);
    // Overridden: nothing, and the current one stays.
    ztOverride(ZTSTATE_TEXLOD, 1);
    sabotage();
    ztApplyTLOD(a);
    a->qv_texApply(ZTTLOD_OWN_RANGE);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), -9.0f);
    EXPECT_EQ(ztGetCurTLOD(), c);
    ztOverride(ZTSTATE_TEXLOD, 0);
    // Texture LOD disabled: nothing is sent, the object becomes current.
    ztDisable(ZTEN_TEXLOD);
    sabotage();
    ztApplyTLOD(a);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), -9.0f);
    EXPECT_EQ(ztGetCurTLOD(), a);
    EXPECT_NO_GL_ERROR("LOD applies");
    for (ztTexLOD *l : {own, a, b, c})
        qvDelete(l);
    qvDelete(tex);
}

TEST_F(TexApplyTest, ATexturesLODRangeIsNotAnothersOwn)
{
    // Another texture's own LOD object, applied last, is not what applies
    // to a texture without its own range: the texture LOD of the state is.
    ztTexture *tex = ztNewTex(NULL);
    ztEnable(ZTEN_TEXLOD);
    ztCurGState->texture = tex;
    ztTexLOD *inForce = ztNewTLOD(NULL), *othersOwn = ztNewTLOD(NULL);
    ztTLODRange(inForce, -5, 5);
    ztTLODRange(othersOwn, 1, 2);
    ztTLODBias(inForce, 0.5f, 0.5f, 0.5f);
    ztTLODBias(othersOwn, 2, 2, 2);
    const int own = ZTTLOD_OWN_RANGE | ZTTLOD_OWN_BIAS;
    float lo = 0, hi = 0, bias = 0;
    struct Case {
        const char *what;
        std::function<void()> step;
        float lo, hi, bias;
    } cases[] = {
        {"the state's", [&] { ztApplyTLOD(inForce); }, -5, 5, 0.5f},
        {"after another's own", [&] { othersOwn->qv_texApply(own); }, -5, 5, 0.5f},
        {"that own again", [&] { othersOwn->qv_texApply(own); }, -5, 5, 0.5f},
        {"the state's again", [&] { ztApplyTLOD(inForce); }, -5, 5, 0.5f},
        {"none in force", [&] {
             ztCurGState->texLOD = NULL;
             othersOwn->qv_texApply(own);
         }, -1000, 1000, 0},
    };
    for (const Case &c : cases) {
        c.step();
        tex->getCurLODRange(&lo, &hi);
        tex->getCurLODBias(&bias, NULL, NULL);
        EXPECT_EQ(lo, c.lo) << c.what;
        EXPECT_EQ(hi, c.hi) << c.what;
        EXPECT_EQ(bias, c.bias) << c.what;
    }
    // Its own range when it has one.
    tex->setLODRange(3, 4);
    tex->getCurLODRange(&lo, &hi);
    EXPECT_EQ(lo, 3.0f);
    EXPECT_EQ(hi, 4.0f);
    EXPECT_NO_GL_ERROR("LOD queries");
    qvDelete(othersOwn);
    qvDelete(inForce);
    qvDelete(tex);
}

TEST_F(TexApplyTest, TextureMatrix)
{
    auto textureMatrix = [] {
        std::array<GLfloat, 16> m;
        glGetFloatv(GL_TEXTURE_MATRIX, m.data());
        return m;
    };
    auto sabotage = [] {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glScalef(7, 7, 7);
        glMatrixMode(GL_MODELVIEW);
    };
    ztMatrix m;
    m.makeRot(30, 0, 0, 1);
    m.postTrans(m, 1, 2, 3);
    std::array<GLfloat, 16> want;
    memcpy(want.data(), &m.mat[0][0], sizeof want);
    std::array<GLfloat, 16> ident;
    memcpy(ident.data(), &ztIdentMat.mat[0][0], sizeof ident);

    // Disabled: nothing.
    ztApplyTMat(&m);
    EXPECT_EQ(textureMatrix(), ident);
    ztEnable(ZTEN_TEXMAT);
    ztApplyTMat(&m);
    EXPECT_EQ(textureMatrix(), want);
    GLint mm = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mm);
    EXPECT_EQ(mm, GL_MODELVIEW);
    EXPECT_EQ(ztCurGState->texMat, &m);
    // The same matrix again: nothing.
    sabotage();
    ztApplyTMat(&m);
    EXPECT_NE(textureMatrix(), want);
    // NULL loads the identity on every call and makes it current; the
    // identity matrix itself then sends nothing.
    ztApplyTMat(NULL);
    EXPECT_EQ(textureMatrix(), ident);
    EXPECT_EQ(ztCurGState->texMat, &ztIdentMat);
    sabotage();
    ztApplyTMat(NULL);
    EXPECT_EQ(textureMatrix(), ident);
    sabotage();
    ztApplyTMat(const_cast<ztMatrix *>(&ztIdentMat));
    EXPECT_NE(textureMatrix(), ident);
    // Disabling loads the identity unless it is the matrix in force.
    ztApplyTMat(&m);
    ztDisable(ZTEN_TEXMAT);
    EXPECT_EQ(textureMatrix(), ident);
    ztEnable(ZTEN_TEXMAT);
    sabotage();
    ztDisable(ZTEN_TEXMAT);
    EXPECT_NE(textureMatrix(), ident);
    EXPECT_NO_GL_ERROR("texture matrix");
}

TEST_F(TexApplyTest, GeometryStatesRestoreTheTextureMatrix)
{
    // Texture matrices on in a context that has never applied one: a
    // geometry state's matrix is undone by the next geometry state and by
    // a flush, and the global state does not keep pointing at it.
    ztEnable(ZTEN_TEXMAT);
    EXPECT_EQ(ztCurGState->texMat, &ztIdentMat);
    ztMatrix *m = new ztMatrix();
    m->makeScale(2, 2, 2);
    ztGeoState *a = ztNewGState(NULL), *b = ztNewGState(NULL);
    ztGStateAttr(a, ZTSTATE_TEXMAT, m);
    ztGStateMode(b, ZTSTATE_SHADEMODEL, ZTSM_FLAT);
    auto scale = [] {
        GLfloat tm[16];
        glGetFloatv(GL_TEXTURE_MATRIX, tm);
        return tm[0];
    };
    ztApplyGState(a);
    EXPECT_EQ(scale(), 2.0f);
    ztApplyGState(b);
    EXPECT_EQ(scale(), 1.0f);
    EXPECT_NE(ztCurGState->texMat, m);
    ztApplyGState(a);
    ztFlushState();
    EXPECT_EQ(scale(), 1.0f);
    EXPECT_NE(ztCurGState->texMat, m);
    EXPECT_NO_GL_ERROR("texture matrices of geometry states");
    qvDelete(a);
    qvDelete(b);
    delete m;
}

// A texture matrix freed by its geometry state while the global level
// held it leaves that level without a matrix. What a geometry state then
// replaced comes back as the identity, the matrix a new context state
// starts with, whether the next geometry state, a flush or a pop undoes it.
TEST_F(TexApplyTest, AForgottenGlobalTextureMatrixComesBackAsTheIdentity)
{
    ztEnable(ZTEN_TEXMAT);
    auto forgetGlobalMatrix = [] {
        ztMatrix *freed = (ztMatrix *)ztMemory::malloc(sizeof(ztMatrix), NULL);
        freed->makeTrans(4, 5, 6);
        ztGeoState *owner = ztNewGState(NULL);
        ztGStateAttr(owner, ZTSTATE_TEXMAT, freed);
        ztApplyTMat(freed);
        qvDelete(owner);
        return ztCurGState->texMat == NULL;
    };
    auto loaded = [] {
        GLfloat tm[16];
        glGetFloatv(GL_TEXTURE_MATRIX, tm);
        return std::vector<GLfloat>(tm, tm + 16);
    };
    const std::vector<GLfloat> identity(&ztIdentMat.mat[0][0], &ztIdentMat.mat[0][0] + 16);
    ztMatrix m;
    m.makeScale(2, 2, 2);
    ztGeoState *a = ztNewGState(NULL), *b = ztNewGState(NULL);
    ztGStateAttr(a, ZTSTATE_TEXMAT, &m);
    ztGStateMode(b, ZTSTATE_SHADEMODEL, ZTSM_FLAT);
    const struct {
        const char *name;
        void (*apply)(ztGeoState *), (*undo)(ztGeoState *);
    } cases[] = {
        {"the next geometry state", ztApplyGState, ztApplyGState},
        {"a flush", ztApplyGState, [](ztGeoState *) { ztFlushState(); }},
        {"a pop",
         [](ztGeoState *g) {
             ztPushState();
             ztApplyTMat(g->texMat);
         },
         [](ztGeoState *) { ztPopState(); }},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(forgetGlobalMatrix()) << c.name;
        c.apply(a);
        ASSERT_EQ(loaded()[0], 2.0f) << c.name;
        c.undo(b);
        EXPECT_EQ(loaded(), identity) << c.name;
        // (A pop gives back the level below, whose NULL stands for it.)
        EXPECT_TRUE(ztCurGState->texMat == &ztIdentMat || ztCurGState->texMat == NULL)
            << c.name;
        // The identity is in force: a matrix applied next is sent.
        ztApplyTMat(&m);
        EXPECT_EQ(loaded()[0], 2.0f) << c.name;
        ztApplyTMat(NULL);
        EXPECT_NO_GL_ERROR(c.name);
    }
    qvDelete(a);
    qvDelete(b);
}

TEST_F(TexApplyTest, TexturesKeepTheirContextData)
{
    NotifyCapture capture;
    ztTexture *tex = ztNewTex(NULL);
    int slot1 = 1, slot0 = 0;
    ztTexLoadVal(tex, 1, &slot1);
    ztTexLoadVal(tex, 0, &slot0);
    ztTexLoadVal(tex, 4, &slot0); // ignored
    EXPECT_EQ(ztGetTexLoadVal(tex, 1), &slot1);
    EXPECT_EQ(ztGetTexLoadVal(tex, 0), &slot0);
    EXPECT_EQ(ztGetTexLoadVal(tex, 2), nullptr);
    EXPECT_EQ(ztGetTexLoadVal(tex, 4), nullptr);
    void **record = tex->qv_getStateTexData(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[0], &slot1); // slots 1, 2, 3, 0
    EXPECT_EQ(record[3], &slot0);
    EXPECT_EQ(capture.count(ZT_NFY_WARN), 0u);

    // The GL texture name the context stores for the texture's id.
    EXPECT_EQ(tex->getGLHandle(), -1);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    ztCurGLNames->texNames->set(tex->glId - ZT_FIRST_GL_ID, (void *)(uintptr_t)name);
    EXPECT_EQ(tex->getGLHandle(), (int)name);
    int before = tex->changeCount;
    tex->deleteGLHandle();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(tex->getGLHandle(), -1);
    EXPECT_EQ(tex->changeCount, before + 1);
    tex->deleteGLHandle(); // nothing left to delete
    EXPECT_EQ(tex->changeCount, before + 1);
    EXPECT_NO_GL_ERROR("GL handles");
    // Without texture objects the handle is the display list.
    ztCurGLNames->dlNames->set(tex->glId - ZT_FIRST_GL_ID, (void *)(uintptr_t)77);
    zttest::setTexFeatures(zttest::driverTexFeatures() & ~0x10);
    EXPECT_EQ(tex->getGLHandle(), 77);
    zttest::setTexFeatures(zttest::driverTexFeatures());

    // Destroying the texture clears its entries in the current context:
    // its load values are freed (the leak checker watches) and no
    // bound-texture entry names it any more.
    ztTexture *other = ztNewTex(NULL);
    state_->texIdLists[0]->set(other->glId - ZT_FIRST_GL_ID, tex);
    state_->texIdLists[0]->set(tex->glId - ZT_FIRST_GL_ID, tex);
    ztCurGState->texture = tex;
    int id = tex->glId;
    qvDelete(tex);
    EXPECT_EQ(ztGetCurTex(), nullptr);
    EXPECT_EQ(state_->texIdLists[0]->get(other->glId - ZT_FIRST_GL_ID), nullptr);
    EXPECT_EQ(state_->texIdLists[0]->get(id - ZT_FIRST_GL_ID), nullptr);
    EXPECT_EQ(state_->texIdLists[1]->get(id - ZT_FIRST_GL_ID), nullptr);
    EXPECT_EQ(ztCurGLNames->dlNames->get(id - ZT_FIRST_GL_ID), nullptr);

    // A context state destroyed first frees the records it holds.
    ztTexLoadVal(other, 3, &slot1);
    qvDelete(state_);
    state_ = nullptr;
    capture.clear();
    EXPECT_EQ(ztGetTexLoadVal(other, 3), nullptr);
    ztTexLoadVal(other, 3, &slot1);
    EXPECT_TRUE(capture.has("ztTexture::setLoadVal - Could not get texture data off ztState. Is "
                            "this the draw process?  Has ztState been initalized?"));
    float lo = 5;
    other->getCurLODRange(&lo, NULL);
    EXPECT_EQ(lo, 5.0f);
    EXPECT_TRUE(capture.has("ztTexture::getCurLODRange - Range values are not set on the "
                            "ztTexture and the current state pointer is NULL!"));
    qvDelete(other);
}

// The opcodes of a list's tokens, in order (a list of one chunk).
std::vector<int> opcodes(const ztDispList *dl)
{
    std::vector<int> ops;
    for (const DLElt *c = dl->headChunk->cells; c < dl->writePos; c += ztDispList::qv_tokenLength(c))
        ops.push_back(c->i);
    return ops;
}

TEST_F(TexApplyTest, RecordedAppliesReplayLikeImmediateOnes)
{
    ztTexture *tex = ztNewTex(NULL);
    ztTexEnv *env = ztNewTEnv(NULL);
    ztTEnvMode(env, GL_BLEND);
    ztTEnvBlendColor(env, 0, 0.5f, 1, 1);
    ztTexGen *gen = ztNewTGen(NULL);
    ztTGenMode(gen, 0, GL_OBJECT_LINEAR);
    ztTGenPlane(gen, 0, 2, 0, 0, 1);
    ztTexLOD *lod = ztNewTLOD(NULL);
    ztTLODRange(lod, 1, 3);
    ztMatrix m;
    m.makeScale(2, 3, 4);

    ztDispList *dl = ztNewDList(ZTDL_FLAT, 0, NULL);
    dl->open();
    ztApplyTEnv(env);
    ztApplyTEnv(env); // the shadow holds it
    ztApplyTGen(gen);
    ztApplyTMat(&m);
    ztApplyTMat(&m);
    ztApplyTLOD(lod);
    ztApplyTLOD(lod); // no shadow: recorded again
    ztDispList::close();
    EXPECT_EQ(opcodes(dl), (std::vector<int>{DL_APPLYTEV, DL_ORFLAG, DL_APPLYTGEN, DL_APPLYTEXMAT,
                                             DL_ORFLAG, DL_APPLY_TEXLOD, DL_APPLY_TEXLOD}));
    // Recording sent nothing.
    EXPECT_EQ(envMode(), GL_MODULATE);
    EXPECT_EQ(ztGetCurTEnv(), nullptr);

    ztEnable(ZTEN_TEXGEN);
    ztEnable(ZTEN_TEXMAT);
    ztEnable(ZTEN_TEXLOD);
    ztCurGState->texture = tex;
    dl->draw();
    EXPECT_NO_GL_ERROR("replay");
    EXPECT_EQ(envMode(), GL_BLEND);
    EXPECT_EQ(envColor(), "0 0.5 1 1");
    EXPECT_EQ(ztGetCurTEnv(), env);
    EXPECT_EQ(readGen(GL_S).mode, GL_OBJECT_LINEAR);
    const GLfloat plane[4] = {2, 0, 0, 1};
    expectPlane(readGen(GL_S).object, plane, "replayed object plane");
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    GLfloat tm[16];
    glGetFloatv(GL_TEXTURE_MATRIX, tm);
    EXPECT_EQ(tm[0], 2.0f);
    EXPECT_EQ(tm[5], 3.0f);
    EXPECT_EQ(tm[10], 4.0f);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_LOD), 1.0f);
    EXPECT_EQ(texParam(GL_TEXTURE_MAX_LOD), 3.0f);

    // A geometry state recorded into a list carries its texture attributes.
    ztFlushState();
    ztTexEnv *dec = ztNewTEnv(NULL);
    ztTEnvMode(dec, GL_DECAL);
    ztGeoState *gs = ztNewGState(NULL);
    ztGStateAttr(gs, ZTSTATE_TEXENV, dec);
    ztEnable(ZTEN_TEXTURE);
    ztDispList *dl2 = ztNewDList(ZTDL_FLAT, 0, NULL);
    dl2->open();
    ztApplyGState(gs);
    ztDispList::close();
    std::vector<int> ops = opcodes(dl2);
    EXPECT_NE(std::find(ops.begin(), ops.end(), DL_APPLYTEV), ops.end());
    dl2->draw();
    EXPECT_EQ(envMode(), GL_DECAL);
    EXPECT_NO_GL_ERROR("replayed geometry state");

    qvDelete(dl2);
    qvDelete(dl);
    qvDelete(gs);
    qvDelete(dec);
    qvDelete(env);
    qvDelete(gen);
    qvDelete(lod);
    qvDelete(tex);
}

} // namespace
