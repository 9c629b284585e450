// What the benchmarks that load textures share: a small window with an
// RGB context made current and a context state of the toolkit selected,
// a clock, a scratch folder for tile files, and a plain texture for the
// bare uploads their figures compare with.
#ifndef ZT_BENCH_BENCHGL_H
#define ZT_BENCH_BENCHGL_H

#include <qv.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

inline double benchNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A new folder "<TMPDIR or /tmp>/<name>.<pid>"; "" when it cannot be made.
inline std::string benchScratchDir(const char *name)
{
    const char *base = getenv("TMPDIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/" + name + "." +
                      std::to_string(getpid());
    return system(("mkdir -p '" + dir + "'").c_str()) == 0 ? dir : std::string();
}

inline void benchRemoveDir(const std::string &dir)
{
    if (!dir.empty() && system(("rm -rf '" + dir + "'").c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", dir.c_str());
}

// A side x side RGB texture of 8-bit texels with nearest filtering, bound.
inline GLuint benchPlainTexture(int side)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    return name;
}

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
