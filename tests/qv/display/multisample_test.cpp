// Multisampled windows: a window that asks for samples (by the feature or
// by its own list) gets them from the server, says so through the window
// query and the graphics type, and draws LOD coverage masks and the
// multisample transparency as plain OpenGL draws them in the same
// context.
#include <gtest/gtest.h>

#include <qv.h>

#include "support/gltest.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const int kW = 32, kH = 32;

ztWindow *openWin(const char *name, int *attrs)
{
    qvInit();
    ztWindow *win = new ztWindow();
    win->ref();
    win->setName(name);
    win->setOriginSize(0, 0, kW, kH);
    if (attrs)
        win->setFBConfigAttrs(attrs);
    win->open();
    return win;
}

int glInt(GLenum e)
{
    GLint v = -1;
    glGetIntegerv(e, &v);
    return v;
}

int feature(int token)
{
    int v = -1;
    ztQueryFeature(token, &v);
    return v;
}

std::vector<zttest::Rgba> readBack() { return zttest::readResolved(0, 0, kW, kH); }

bool same(const std::vector<zttest::Rgba> &a, const std::vector<zttest::Rgba> &b)
{
    return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

// Unlit, untextured drawing over the whole window.
void flatView()
{
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
}

} // namespace

TEST(Multisample, WindowsThatAskForSamplesGetThemAndSaySo)
{
    // Without multisampling asked for: no samples, as before.
    ztWindow *plain = openWin("plain", NULL);
    ASSERT_TRUE(plain->isOpen());
    EXPECT_EQ(glInt(GL_SAMPLE_BUFFERS), 0);
    EXPECT_EQ(plain->qv_getMS(), 0);
    EXPECT_EQ(_ztGetMultisample(), 0);
    EXPECT_EQ(feature(ZTQFTR_MULTISAMPLE), 0);

    // A window whose own list asks for four samples: its graphics type
    // says it is multisampled while it is the current window.
    int four[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, GLX_SAMPLE_BUFFERS, 1,
                  GLX_SAMPLES, 4, 0};
    ztWindow *own = openWin("own list", four);
    ASSERT_TRUE(own->isOpen());
    EXPECT_EQ(glInt(GL_SAMPLE_BUFFERS), 1);
    EXPECT_GE(glInt(GL_SAMPLES), 4);
    int count = 0;
    EXPECT_EQ(own->query(ZTQWIN_SAMPLE_COUNT, &count), 4);
    EXPECT_EQ(count, glInt(GL_SAMPLES));
    EXPECT_EQ(_ztGetMultisample(), 1);
    EXPECT_EQ(feature(ZTQFTR_MULTISAMPLE), 3);
    plain->select();
    EXPECT_EQ(_ztGetMultisample(), 0);
    EXPECT_EQ(feature(ZTQFTR_MULTISAMPLE), 0) << "the plain window's graphics type";
    own->select();
    EXPECT_EQ(feature(ZTQFTR_MULTISAMPLE), 3);

    // Multisampling asked for by the application: the default choice
    // takes the multisample lists.
    ztFeature(ZTFTR_MULTISAMPLE, 1);
    ztWindow *asked = openWin("asked", NULL);
    ASSERT_TRUE(asked->isOpen());
    EXPECT_EQ(glInt(GL_SAMPLE_BUFFERS), 1);
    EXPECT_GE(glInt(GL_SAMPLES), 4);
    EXPECT_EQ(asked->qv_getMS(), glInt(GL_SAMPLES));
    EXPECT_EQ(_ztGetMultisample(), 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // The server's multisampled configurations have depth and stencil.
    int ms[2] = {-1, -1};
    const int tokens[] = {ZTQSYS_MS_DEPTH_BITS, ZTQSYS_MS_STENCIL_BITS, 0};
    EXPECT_EQ(ztMQuerySys(tokens, ms), 8);
    EXPECT_GE(ms[0], 16);
    EXPECT_GE(ms[1], 8);
    for (ztWindow *w : {asked, own, plain})
        w->unrefDelete();
}

TEST(Multisample, CoverageMasksAndTransparencyAsPlainOpenGL)
{
    ztFeature(ZTFTR_MULTISAMPLE, 1);
    ztWindow *win = openWin("coverage", NULL);
    ASSERT_TRUE(win->isOpen());
    ASSERT_GE(glInt(GL_SAMPLES), 4);
    flatView();
    auto rect = [](float r, float g, float b, float a) {
        glColor4f(r, g, b, a);
        glRectf(-1, -1, 1, 1);
    };

    // A LOD fade: the outgoing child under the complement of the incoming
    // child's share, the incoming one under its share.
    for (float f : {0.25f, 0.5f, 0.75f}) {
        glClear(GL_COLOR_BUFFER_BIT);
        _ztMSMask(-f);
        rect(1, 0, 0, 1);
        _ztMSMask(f);
        rect(0, 1, 0, 1);
        _ztMSMask(1.0f);
        EXPECT_FALSE(glIsEnabled(GL_SAMPLE_COVERAGE)) << f;
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << f;
        const std::vector<zttest::Rgba> got = readBack();

        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SAMPLE_COVERAGE);
        glSampleCoverage(f, GL_TRUE);
        rect(1, 0, 0, 1);
        glSampleCoverage(f, GL_FALSE);
        rect(0, 1, 0, 1);
        glDisable(GL_SAMPLE_COVERAGE);
        const std::vector<zttest::Rgba> want = readBack();
        EXPECT_TRUE(same(got, want)) << "fade " << f;
        // Between the two children, nothing of the clear colour left.
        const zttest::Rgba c = got[(size_t)kW * kH / 2 + kW / 2];
        EXPECT_GT(c.r, 0) << f;
        EXPECT_GT(c.g, 0) << f;
        EXPECT_NEAR(c.r + c.g, 255, 2) << f;
    }

    // Transparency in a multisampled window: the fragment's alpha picks
    // its share of the samples, without blending.
    ztTransparency(ZTTR_ON);
    EXPECT_TRUE(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glClear(GL_COLOR_BUFFER_BIT);
    rect(1, 1, 1, 0.5f);
    const std::vector<zttest::Rgba> got = readBack();
    ztTransparency(ZTTR_OFF);
    EXPECT_FALSE(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE));
    EXPECT_FALSE(glIsEnabled(GL_SAMPLE_ALPHA_TO_ONE));
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glEnable(GL_SAMPLE_ALPHA_TO_ONE);
    rect(1, 1, 1, 0.5f);
    glDisable(GL_SAMPLE_ALPHA_TO_ONE);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    EXPECT_TRUE(same(got, readBack()));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    win->unrefDelete();
}
