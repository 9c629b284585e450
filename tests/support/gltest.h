// A GLX window on the test display with its context current, for draw
// tests that run before (or beside) the toolkit's own windows.
#ifndef ZT_TESTS_SUPPORT_GLTEST_H
#define ZT_TESTS_SUPPORT_GLTEST_H

#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <vector>

namespace zttest {

// The process's one connection to the X server, opened on first use and
// kept open until the process ends (closing it would unload the GL driver
// under the leak checker's feet).
Display *testDisplay();

// Asserts that OpenGL has no pending error, naming the call under test.
#define EXPECT_NO_GL_ERROR(what)                                            \
    EXPECT_EQ(static_cast<GLenum>(glGetError()),                            \
              static_cast<GLenum>(GL_NO_ERROR))                             \
        << "OpenGL error after " << (what)

struct Rgba {
    unsigned char r, g, b, a;
};

// The pixels of a region of the current window's back buffer as a viewer
// sees them once swapped, rows bottom up: a multisampled buffer is
// resolved through a blit into a single-sampled framebuffer first (Mesa's
// software renderer reads only the first sample of a multisampled
// window).
std::vector<Rgba> readResolved(int x, int y, int w, int h);

class GLWindowTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;

    void SetUp() override;
    void TearDown() override;

    // The pixel at (x, y) of the back buffer, origin bottom left.
    Rgba readPixel(int x, int y);
    // Every pixel of the back buffer, rows bottom up.
    std::vector<Rgba> readAll();

    // Stencil bits the visual must have (set before SetUp runs).
    int stencilBits_ = 0;
    Display *display_ = nullptr;
    Window window_ = 0;
    GLXContext context_ = nullptr;
};

} // namespace zttest

#endif
