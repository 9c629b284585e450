// What the clear, the decal methods and the matrix functions leave in
// the frame buffer and on the model-view stack, against plain OpenGL in
// the same context.
#include "statetest.h"

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using zttest::GfxScope;
using zttest::glInt;
using zttest::glOn;
using zttest::NotifyCapture;
using zttest::Rgba;
using zttest::StateGLTest;

namespace {

// Fixture for comparing toolkit calls with the pixels, matrices and enables that OpenGL itself
// reports. The read helpers go straight to glReadPixels, so the expectations do not rest on the
// toolkit's own record of its state.
class PixelsGLTest : public StateGLTest {
protected:
    // Set in the constructor because googletest runs it before SetUp(). The clear and stencil
    // decal checks need a stencil buffer.
    PixelsGLTest() { stencilBits_ = 8; }

    // Makes one unit one pixel, so the quad's corners are window coordinates. With z from -10 to
    // 10, the quad's z of 0.3 lands at depth 0.485, well inside the range. The modelview matrix is
    // left current.
    void ortho()
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, 0, kHeight, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // A quad over the middle of the window, facing the viewer (so that
    // the polygon-offset units alone decide), drawn alike twice: exactly
    // coplanar.
    void quad(float r, float g, float b)
    {
        glColor3f(r, g, b);
        glBegin(GL_QUADS);
        glVertex3f(8, 8, 0.3f);
        glVertex3f(56, 8, 0.3f);
        glVertex3f(56, 56, 0.3f);
        glVertex3f(8, 56, 0.3f);
        glEnd();
    }

    float depthAt(int x, int y)
    {
        // Depths lie between 0 and 1, so a read that writes nothing cannot pass for a real depth.
        float d = -1;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    }

    int stencilAt(int x, int y)
    {
        // Differs from both stencil values the tests expect, 7 and 0, so a failed read shows.
        GLubyte s = 0xff;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
        return s;
    }
};

} // namespace

TEST_F(PixelsGLTest, ClearSetsColourDepthAndStencil)
{
    ASSERT_GE(glInt(GL_STENCIL_BITS), 1);
    // Fills the buffers with values the toolkit's clear should replace: white and depth 0.25. The
    // stencil's 7 should survive until a clear asks for the stencil.
    glClearColor(1, 1, 1, 1);
    glClearDepth(0.25);
    glClearStencil(7);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // With no colour given the clear is expected to use opaque black.
    ztClear(ZTCL_COLOR | ZTCL_DEPTH, NULL);
    Rgba p = readPixel(5, 5);
    EXPECT_EQ(p.r + p.g + p.b, 0) << "black";
    EXPECT_EQ(p.a, 255);
    EXPECT_EQ(depthAt(5, 5), 1.0f);
    EXPECT_EQ(stencilAt(5, 5), 7) << "stencil not asked for";
    EXPECT_TRUE(glOn(GL_DITHER)) << "dithering back on";

    ztVec4 colour(0, 1, 0, 1);
    // The stencil must end at 0 although OpenGL's clear value was last set to 7 here.
    ztClear(ZTCL_COLOR | ZTCL_STENCIL | ZTCL_DITHER, &colour);
    p = readPixel(60, 60);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(stencilAt(60, 60), 0);
    EXPECT_TRUE(glOn(GL_DITHER));

    // This changes only OpenGL's clear value, not the buffer. Reading 1.0 afterwards shows that
    // the toolkit did not clear with the 0.5.
    glClearDepth(0.5);
    ztClear(ZTCL_DEPTH, NULL);
    EXPECT_EQ(depthAt(30, 30), 1.0f);
    EXPECT_EQ(readPixel(30, 30).g, 255) << "colour untouched";

    // Depth cleared on its own with the scissor test off.
    GfxScope gfx(0x70 | 0x8000);
    glClearDepth(0.5);
    // Here the buffer really holds 0.5, so 1.0 at (40, 40), outside the 4 by 4 scissor box, can
    // only come from the toolkit's clear.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 4);
    ztClear(ZTCL_DEPTH, NULL);
    EXPECT_TRUE(glOn(GL_SCISSOR_TEST));
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(depthAt(40, 40), 1.0f) << "outside the scissor box as well";

    // The scissor test stays as the clear found it: off stays off.
    glClearDepth(0.5);
    // Filled with 0.5 again, because the previous clear left 1.0 everywhere it is read.
    glClear(GL_DEPTH_BUFFER_BIT);
    ztClear(ZTCL_DEPTH, NULL);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "scissor test left off";
    EXPECT_EQ(depthAt(40, 40), 1.0f);
    EXPECT_NO_GL_ERROR("clears");
}

TEST_F(PixelsGLTest, EveryDecalMethodShowsTheLayerOverTheBase)
{
    ortho();
    GfxScope gfx(0x70, true, -1.0f); // a window, polygon-offset unit -1
    struct Method {
        const char *name;
        int base, layer;
        bool layerShows;
    } methods[] = {
        {"no decal: the coplanar layer fails the depth test", ZTDECAL_OFF, ZTDECAL_OFF, false},
        {"stencil", ZTDECAL_BASE_STENCIL, ZTDECAL_LAYER_STENCIL, true},
        {"displacement", ZTDECAL_BASE_DISPLACE, ZTDECAL_LAYER_DISPLACE, true},
        {"FAST, resolved by the graphics type", ZTDECAL_BASE_FAST, ZTDECAL_LAYER_FAST, true},
        {"HIGH_QUALITY", ZTDECAL_BASE_HIGH_QUALITY, ZTDECAL_LAYER_HIGH_QUALITY, true},
        {"plain BASE and LAYER", ZTDECAL_BASE, ZTDECAL_LAYER, true},
        {"displaced layer 3", ZTDECAL_BASE_DISPLACE,
         ZTDECAL_LAYER_DISPLACE | (3 << ZTDECAL_LAYER_SHIFT), true},
    };
    for (const Method &m : methods) {
        SCOPED_TRACE(m.name);
        glEnable(GL_DEPTH_TEST);
        // Under GL_LESS a second quad at equal depth fails, so the layer shows only if the decal
        // method lets it through. The first row proves that.
        glDepthFunc(GL_LESS);
        // Each row starts from empty buffers, so neither depth nor stencil marks from the row
        // before can decide the result.
        ztClear(ZTCL_COLOR | ZTCL_DEPTH | ZTCL_STENCIL, NULL);
        ztDecal(m.base);
        quad(1, 0, 0);
        ztDecal(m.layer);
        quad(0, 1, 0);
        ztDecal(ZTDECAL_OFF);
        // All three columns lie inside the quad, which spans 8 to 56. Checking red as well as
        // green shows that the layer replaced the base rather than blending with it.
        for (int x : {12, 32, 52}) {
            Rgba p = readPixel(x, 32);
            EXPECT_EQ(p.g, m.layerShows ? 255 : 0) << "x " << x;
            EXPECT_EQ(p.r, m.layerShows ? 0 : 255) << "x " << x;
        }
        EXPECT_EQ(readPixel(2, 2).r + readPixel(2, 2).g, 0) << "outside the quads";
        EXPECT_NO_GL_ERROR(m.name);
    }
}

TEST_F(PixelsGLTest, MatrixFunctionsMatchPlainOpenGL)
{
    ztMatrix m;
    m.makeEuler(30, -15, 60);
    // Row 3 holds the translation, as elements 12 to 14 of the array OpenGL takes, so the multiply
    // step moves as well as rotates.
    m.mat[3][0] = 4;
    m.mat[3][1] = -2;
    ztMatrix load;
    load.makeScale(2, 3, 4);
    // One operation in both forms. A plain push leaves the top matrix as it was and so keeps the
    // version, while pushing an identity or popping changes the top and raises it by one.
    struct Step {
        const char *name;
        std::function<void()> zt, gl;
        bool versioned; // raises the state's matrix version
    } steps[] = {
        {"translate", [] { ztTranslate(1, 2, 3); }, [] { glTranslatef(1, 2, 3); }, true},
        {"rotate X", [] { ztRotate(0, 30); }, [] { glRotatef(30, 1, 0, 0); }, true},
        {"push", [] { ztPushMatrix(); }, [] { glPushMatrix(); }, false},
        {"rotate Y", [] { ztRotate(1, -45); }, [] { glRotatef(-45, 0, 1, 0); }, true},
        {"scale", [] { ztScale(1, 2, 3); }, [] { glScalef(1, 2, 3); }, true},
        {"multiply", [&] { ztMultMatrix(m); }, [&] { glMultMatrixf(&m.mat[0][0]); }, true},
        {"push identity", [] { ztPushIdentMatrix(); },
         [] {
             glPushMatrix();
             glLoadIdentity();
         },
         true},
        {"rotate Z", [] { ztRotate(2, 90); }, [] { glRotatef(90, 0, 0, 1); }, true},
        {"pop", [] { ztPopMatrix(); }, [] { glPopMatrix(); }, true},
        {"pop", [] { ztPopMatrix(); }, [] { glPopMatrix(); }, true},
        {"load", [&] { ztLoadMatrix(load); }, [&] { glLoadMatrixf(&load.mat[0][0]); }, true},
        {"translate", [] { ztTranslate(-5, 0, 0.5f); }, [] { glTranslatef(-5, 0, 0.5f); }, true},
    };
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::vector<std::vector<float>> ours;
    // The toolkit's pass runs first and keeps the matrix after each step. The same steps in plain
    // OpenGL follow from a fresh identity, so an error is reported at the step where it first
    // appears.
    for (const Step &s : steps) {
        int version = state_->matrixVersion;
        s.zt();
        EXPECT_EQ(state_->matrixVersion, version + (s.versioned ? 1 : 0)) << s.name;
        std::vector<float> mv(16);
        glGetFloatv(GL_MODELVIEW_MATRIX, mv.data());
        ours.push_back(mv);
    }
    // The two pushes and two pops balance, so this resets the same stack level on which the first
    // pass began.
    glLoadIdentity();
    for (size_t i = 0; i < ours.size(); i++) {
        steps[i].gl();
        std::vector<float> mv(16);
        glGetFloatv(GL_MODELVIEW_MATRIX, mv.data());
        // Compares all sixteen floats exactly, with no tolerance.
        EXPECT_EQ(mv, ours[i]) << "after step " << i << " (" << steps[i].name << ")";
    }
    EXPECT_EQ(glInt(GL_MODELVIEW_STACK_DEPTH), 1);
    EXPECT_NO_GL_ERROR("matrix functions");
}

TEST_F(PixelsGLTest, RotationsRefuseAnAxisOutsideTheMap)
{
    NotifyCapture notes;
    float transform[8] = {};
    // Only the transform counters are supplied; the other three groups stay NULL.
    _ztStateCounters counters = {NULL, NULL, NULL, transform};
    ztCurStateStats = &counters;
    glLoadIdentity();
    int version = state_->matrixVersion;
    // Axes 0, 1 and 2 are X, Y and Z, so 3 and -1 are the nearest values past either end.
    ztRotate(3, 45);
    ztRotate(-1, 45);
    EXPECT_TRUE(notes.has("ztRotate() Bad axis 3"));
    EXPECT_TRUE(notes.has("ztRotate() Bad axis -1"));
    EXPECT_EQ(state_->matrixVersion, version);
    GLfloat mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    // Elements 0 and 5 are enough: a 45 degree turn about X, Y or Z would bring at least one of
    // them down to about 0.707.
    EXPECT_EQ(mv[0], 1.0f);
    EXPECT_EQ(mv[5], 1.0f);
    ztRotate(2, 45);
    ztTranslate(1, 1, 1);
    ztPushMatrix();
    ztPopMatrix();
    // The global pointer must be cleared before the local counters go out of scope.
    ztCurStateStats = NULL;
    // One, not three: the two refused rotations are not counted.
    EXPECT_EQ(transform[QV_STAT_ROTATE], 1.0f);
    EXPECT_EQ(transform[QV_STAT_TRANSLATE], 1.0f);
    EXPECT_EQ(transform[QV_STAT_MPUSH], 1.0f);
    EXPECT_EQ(transform[QV_STAT_MPOP], 1.0f);
}
