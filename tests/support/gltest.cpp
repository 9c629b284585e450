// Gives each test a small GLX window with a current context and reads pixels from its back buffer.
// SetUp makes visual, colormap, window and context in that order; TearDown destroys context and
// window but leaves the shared display connection open. The member functions read the window
// directly, while readResolved goes through a temporary framebuffer and then puts back the
// caller's framebuffer bindings and scissor test. The define makes glext.h declare the framebuffer
// functions, so it must precede the GL headers.
#define GL_GLEXT_PROTOTYPES 1
#include "support/gltest.h"

#include <GL/glext.h>

#include <cstdlib>

namespace zttest {

Display *testDisplay()
{
    static Display *display = XOpenDisplay(nullptr);
    return display;
}

void GLWindowTest::SetUp()
{
    display_ = testDisplay();
    ASSERT_NE(display_, nullptr) << "no X display (is DISPLAY set?)";

    // GLX_RGBA and GLX_DOUBLEBUFFER stand alone, the other names take a value, and None ends the
    // list. The sizes are minimums.
    int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,
                     GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                     GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, stencilBits_, None};
    int screen = DefaultScreen(display_);
    XVisualInfo *vi = glXChooseVisual(display_, screen, attribs);
    ASSERT_NE(vi, nullptr) << "no RGBA double-buffered visual";

    Window root = RootWindow(display_, screen);
    XSetWindowAttributes swa = {};
    // The chosen visual may differ from the root window's; without a matching colormap and a
    // border pixel of its own, XCreateWindow could then fail with BadMatch.
    swa.colormap = XCreateColormap(display_, root, vi->visual, AllocNone);
    swa.border_pixel = 0;
    window_ = XCreateWindow(display_, root, 0, 0, kWidth, kHeight, 0,
                            vi->depth, InputOutput, vi->visual,
                            CWColormap | CWBorderPixel, &swa);
    context_ = glXCreateContext(display_, vi, nullptr, True);
    XFree(vi);
    ASSERT_NE(context_, nullptr);
    XMapWindow(display_, window_);
    XSync(display_, False);
    ASSERT_TRUE(glXMakeCurrent(display_, window_, context_));
    glViewport(0, 0, kWidth, kHeight);
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_BACK);
}

void GLWindowTest::TearDown()
{
    // gtest calls TearDown even after a failed assertion in SetUp, so each handle may still be
    // unset.
    if (display_) {
        // A context that is still current would only be marked for destruction, so it is released
        // first.
        glXMakeCurrent(display_, None, nullptr);
        if (context_)
            glXDestroyContext(display_, context_);
        if (window_)
            XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
}

Rgba GLWindowTest::readPixel(int x, int y)
{
    Rgba p = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

std::vector<Rgba> GLWindowTest::readAll()
{
    std::vector<Rgba> px(kWidth * kHeight);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

std::vector<Rgba> readResolved(int x, int y, int w, int h)
{
    std::vector<Rgba> px((size_t)w * h);
    GLint readFb = 0, drawFb = 0, readBuf = GL_BACK;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
    glGetIntegerv(GL_READ_BUFFER, &readBuf);
    GLuint fb = 0, rb = 0;
    glGenFramebuffers(1, &fb);
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // The scissor test clips blits: off for the copy.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    // A resolving blit needs source and destination of equal size; pixel (x, y) lands at (0, 0).
    glBlitFramebuffer(x, y, x + w, y + h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    // Packs rows without padding: under an alignment of 8, a row of 3 pixels (12 bytes) would take
    // 16 and overrun px.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    // The read buffer setting belongs to the bound read framebuffer, so the bindings come back
    // before glReadBuffer.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)readFb);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawFb);
    glReadBuffer((GLenum)readBuf);
    glDeleteFramebuffers(1, &fb);
    glDeleteRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return px;
}

} // namespace zttest
