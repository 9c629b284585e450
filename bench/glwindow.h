// A small window with an RGB context made current and a context state of
// the toolkit selected, for the benchmarks that load textures.
#ifndef ZT_BENCH_GLWINDOW_H
#define ZT_BENCH_GLWINDOW_H

#include <qv.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

// false when there is no display or no context.
inline bool benchGLWindow()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int attribs[] = {GLX_RGBA, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo *vi = glXChooseVisual(display, DefaultScreen(display), attribs);
    if (!vi)
        return false;
    Window root = RootWindow(display, DefaultScreen(display));
    XSetWindowAttributes swa = {};
    swa.colormap = XCreateColormap(display, root, vi->visual, AllocNone);
    Window w = XCreateWindow(display, root, 0, 0, 64, 64, 0, vi->depth, InputOutput, vi->visual,
                             CWColormap, &swa);
    GLXContext context = glXCreateContext(display, vi, nullptr, True);
    XFree(vi);
    XMapWindow(display, w);
    XSync(display, False);
    if (!context || !glXMakeCurrent(display, w, context))
        return false;
    ztNewState(nullptr);
    return true;
}

#endif
