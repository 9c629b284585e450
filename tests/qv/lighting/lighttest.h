// Shared pieces of the lighting tests that use OpenGL: a window whose
// context has a loaded ztState, and reads of OpenGL's lighting state.
#ifndef ZT_TESTS_QV_LIGHTING_LIGHTTEST_H
#define ZT_TESTS_QV_LIGHTING_LIGHTTEST_H

#include <qv.h>

#include "support/gltest.h"

#include <GL/gl.h>

#include <array>

namespace lighttest {

using F4 = std::array<float, 4>;

inline F4 material(GLenum face, GLenum pname)
{
    F4 v = {-1, -1, -1, -1};
    glGetMaterialfv(face, pname, v.data());
    return v;
}

inline F4 light(int slot, GLenum pname)
{
    F4 v = {-1, -1, -1, -1};
    glGetLightfv((GLenum)(GL_LIGHT0 + slot), pname, v.data());
    return v;
}

inline F4 glFloats(GLenum pname)
{
    F4 v = {-1, -1, -1, -1};
    glGetFloatv(pname, v.data());
    return v;
}

inline GLint glInt(GLenum pname)
{
    GLint v = -1;
    glGetIntegerv(pname, &v);
    return v;
}

inline F4 f4(const float *v) { return {v[0], v[1], v[2], v[3]}; }

// The GL light slot a light holds in the current state, -1 when none.
inline int slotOf(const ztLight *l)
{
    for (int i = 0; i < ZT_MAX_LIGHTS; i++)
        if (ztCurGState->lights[i] == l)
            return i;
    return -1;
}

// Unit square seen head on (depth -5 to 5), cleared to black, lighting on:
// the view of the tests that compare lit pixels with plain OpenGL.
inline void litUnitView()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -5, 5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    ztEnable(ZTEN_LIGHTING);
}

// A window with a current context and a loaded ztState.
class LitGLTest : public zttest::GLWindowTest {
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!qvIsInited())
            qvInit();
        state_ = ztNewState(NULL);
        ztLoadState(state_);
    }
    void TearDown() override
    {
        ztDispList::close();
        if (state_)
            qvDelete(state_);
        GLWindowTest::TearDown();
    }

    // A second context on the same window (nullptr when none can be made);
    // the caller makes it current and destroys it.
    GLXContext secondContext()
    {
        int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                         GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 16, None};
        XVisualInfo *vi = glXChooseVisual(display_, DefaultScreen(display_), attribs);
        if (vi == nullptr)
            return nullptr;
        GLXContext c = glXCreateContext(display_, vi, nullptr, True);
        XFree(vi);
        return c;
    }

    // Runs fn(state) in a second context on the same window, current with
    // a graphics state of its own; then the test's context and state are
    // current again.
    template <typename F>
    void inSecondContext(F fn)
    {
        GLXContext second = secondContext();
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(glXMakeCurrent(display_, window_, second));
        ztState *state2 = ztNewState(NULL);
        ztLoadState(state2);
        fn(state2);
        qvDelete(state2);
        glXMakeCurrent(display_, window_, context_);
        glXDestroyContext(display_, second);
        ztSelectState(state_);
    }

    ztState *state_ = nullptr;
};

} // namespace lighttest

#endif
