/*
 * Wraps the two GLX context calls: each forwards to the next definition that dlsym finds, and the
 * shared count moves with it.
 */
#include "glxcontexts.h"

#include <GL/glx.h>
#include <dlfcn.h>

static int liveContexts = 0;

extern "C" GLXContext glXCreateContext(Display *dpy, XVisualInfo *vis, GLXContext share,
                                       Bool direct)
{
    typedef GLXContext (*Fn)(Display *, XVisualInfo *, GLXContext, Bool);
    static Fn next = (Fn)dlsym(RTLD_NEXT, "glXCreateContext");
    GLXContext c = next(dpy, vis, share, direct);
    if (c)
        liveContexts++;
    return c;
}

extern "C" void glXDestroyContext(Display *dpy, GLXContext ctx)
{
    typedef void (*Fn)(Display *, GLXContext);
    static Fn next = (Fn)dlsym(RTLD_NEXT, "glXDestroyContext");
    // Creation counts only non-null contexts, so a null one must not lower the count.
    if (ctx)
        liveContexts--;
    next(dpy, ctx);
}

namespace zttest {

int liveGLXContexts() { return liveContexts; }

} // namespace zttest
