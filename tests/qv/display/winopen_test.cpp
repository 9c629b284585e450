// Windows opened, selected, closed and reopened on a real X server: what
// the X tools and GLX report of them, shared contexts, the hidden no-port
// window, and that nothing leaks across many open/close cycles.
#include <gtest/gtest.h>

#include <qv.h>

#include "support/gltest.h"
#include "glxcontexts.h"
#include "support/notifycapture.h"
#include "xtools.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <link.h>
#include <set>
#include <stdlib.h>
#include <string.h>

using zttest::NotifyCapture;

// Calls that make a context current or send X events, counted the same way.
static int makeCurrentCalls = 0;
static int sendEventCalls = 0;

extern "C" Bool glXMakeCurrent(Display *dpy, GLXDrawable d, GLXContext ctx)
{
    typedef Bool (*Fn)(Display *, GLXDrawable, GLXContext);
    static Fn next = (Fn)dlsym(RTLD_NEXT, "glXMakeCurrent");
    makeCurrentCalls++;
    return next(dpy, d, ctx);
}

extern "C" Status XSendEvent(Display *dpy, Window w, Bool propagate, long mask, XEvent *ev)
{
    typedef Status (*Fn)(Display *, Window, Bool, long, XEvent *);
    static Fn next = (Fn)dlsym(RTLD_NEXT, "XSendEvent");
    sendEventCalls++;
    return next(dpy, w, propagate, mask, ev);
}

// Visuals glXChooseVisual answered that nobody has freed yet (the leak
// checker does not look inside the X and GL libraries).
static std::set<void *> *liveVisuals = new std::set<void *>;

extern "C" XVisualInfo *glXChooseVisual(Display *dpy, int screen, int *attrs)
{
    typedef XVisualInfo *(*Fn)(Display *, int, int *);
    static Fn next = (Fn)dlsym(RTLD_NEXT, "glXChooseVisual");
    XVisualInfo *v = next(dpy, screen, attrs);
    if (v)
        liveVisuals->insert(v);
    return v;
}

extern "C" int XFree(void *p)
{
    typedef int (*Fn)(void *);
    static Fn next = (Fn)dlsym(RTLD_NEXT, "XFree");
    liveVisuals->erase(p);
    return next(p);
}

namespace {

ztWindow *openWin(const char *name, int x, int y, int w, int h)
{
    static const bool started = (qvInit(), true);
    (void)started;
    ztWindow *win = new ztWindow();
    win->ref();
    win->setName(name);
    win->setOriginSize(x, y, w, h);
    win->open();
    return win;
}

int screenHeight()
{
    int w, h;
    ztGetScreenSize(-1, &w, &h);
    return h;
}

// The parent of an X window.
Window parentOf(Display *d, Window w)
{
    Window root, parent, *kids = NULL;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n))
        return 0;
    if (kids)
        XFree(kids);
    return parent;
}

// Keeps every OpenGL driver module loaded now mapped until the process
// ends. Closing the last connection to a display makes the driver unload
// them, and the leak checker then cannot name the module of what they
// left allocated, so the system-library suppressions miss it.
void keepGLDriversLoaded()
{
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *) {
            const char *path = info->dlpi_name;
            if (path != NULL && path[0] == '/' &&
                (strstr(path, "/dri/") || strstr(path, "mesa") || strstr(path, "gallium") ||
                 strstr(path, "LLVM") || strstr(path, "glapi")))
                dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        NULL);
}

} // namespace

TEST(WindowOpen, NameOriginSizeAndFrameBufferConfiguration)
{
    qvInit();
    ztWindow *w = new ztWindow();
    w->setName("zt-open-config");
    w->setOriginSize(30, 40, 160, 120);
    int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8, 0};
    w->setFBConfigAttrs(attrs);
    w->open();
    ASSERT_TRUE(w->isOpen());
    Display *d = ztGetCurWSConnection();
    Window parent = w->getWSWindow();
    Window child = w->getWSDrawable();
    ASSERT_NE(parent, 0u);
    ASSERT_NE(child, 0u);
    EXPECT_NE(parent, child);

    // Origin measured from the lower left of the screen (the default).
    EXPECT_EQ(zttest::xwininfoField(parent, "Absolute upper-left X"), 30);
    EXPECT_EQ(zttest::xwininfoField(parent, "Absolute upper-left Y"), screenHeight() - 40 - 120);
    EXPECT_EQ(zttest::xwininfoField(parent, "Width"), 160);
    EXPECT_EQ(zttest::xwininfoField(parent, "Height"), 120);
    EXPECT_EQ(zttest::mapState(parent), "IsViewable");
    EXPECT_EQ(parentOf(d, child), parent);
    EXPECT_EQ(zttest::xwininfoField(child, "Width"), 160);
    std::string props = zttest::xprop(parent, "WM_NAME WM_NORMAL_HINTS");
    EXPECT_NE(props.find("WM_NAME(STRING) = \"zt-open-config\""), std::string::npos) << props;
    EXPECT_NE(props.find("user specified location: 30, " + std::to_string(screenHeight() - 160)),
              std::string::npos)
        << props;
    EXPECT_NE(props.find("user specified size: 160 by 120"), std::string::npos) << props;

    // The context is current on the GL child, and its configuration is
    // what the window reports.
    EXPECT_EQ(glXGetCurrentContext(), w->getGLCxt());
    EXPECT_EQ(glXGetCurrentDrawable(), child);
    EXPECT_EQ(ztGetCurWin(), w);
    GLint depth = 0, stencil = 0, db = 0, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_DOUBLEBUFFER, &db);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_GE(depth, 16);
    EXPECT_GE(stencil, 8);
    EXPECT_EQ(db, 1);
    EXPECT_EQ(viewport[2], 160);
    EXPECT_EQ(viewport[3], 120);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint hint = 0, func = 0;
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &hint);
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(hint, (_ztGetTexType() & ZTTEXT_FAST) ? GL_NICEST : GL_FASTEST);
    EXPECT_EQ(func, GL_LEQUAL);

    XVisualInfo *vi = (XVisualInfo *)w->getFBConfig();
    ASSERT_NE(vi, nullptr);
    EXPECT_EQ((int)vi->visualid, w->getFBConfigId());
    XWindowAttributes wa;
    XGetWindowAttributes(d, child, &wa);
    EXPECT_EQ(XVisualIDFromVisual(wa.visual), vi->visualid);

    int v[4] = {0, 0, 0, 0};
    int toks[] = {ZTQWIN_DEPTH_SIZE, ZTQWIN_STENCIL_SIZE, ZTQWIN_DOUBLE_BUFFERED, 0};
    EXPECT_EQ(w->mQuery(toks, v), 12);
    EXPECT_EQ(v[0], depth);
    EXPECT_EQ(v[1], stencil);
    EXPECT_EQ(v[2], 1);
    GLint range[2];
    glGetIntegerv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(w->query(ZTQWIN_DEPTH_MAX, v), 4);
    EXPECT_EQ(v[0], range[1]);

    NotifyCapture cap;
    EXPECT_EQ(w->query(0x10010c, v), 0);
    EXPECT_TRUE(cap.has("ztWindow::query() - unknown query 0x10010c. Use a ZTQWIN_ token."));
    EXPECT_EQ(w->query(ZTQFTR_TEXTURE, v), 0);
    EXPECT_TRUE(cap.has("ztWindow::query() - bad query token 0x801210. Cannot accept ZTQFTR_ "
                        "queries; use a ZTQWIN_ token."));

    // The window's graphics state is current and was loaded into the
    // context.
    EXPECT_NE(w->getCurState(), nullptr);
    EXPECT_EQ((void *)ztCurState, (void *)w->getCurState());
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    qvDelete(w);
}

TEST(WindowOpen, WithoutSizeTheWindowIsOneByOneAsXReportsIt)
{
    qvInit();
    ztWindow *w = new ztWindow();
    w->setName("zt-open-nosize");
    w->open();
    ASSERT_TRUE(w->isOpen());
    int sw, sh;
    w->getSize(&sw, &sh);
    EXPECT_EQ(sw, 1);
    EXPECT_EQ(sh, 1);
    EXPECT_EQ(zttest::xwininfoField(w->getWSWindow(), "Width"), 1);
    // The open's select filled the window's copy of the graphics type.
    EXPECT_EQ(w->qv_getGfxTypeRec()->gfx, _ztCurGfxType.gfx);
    EXPECT_EQ(w->qv_getGfxTypeRec()->glExt, _ztCurGfxType.glExt);
    qvDelete(w);
}

TEST(WindowOpen, WindowManagerHints)
{
    struct Case {
        const char *name;
        int mode;      // a mode turned on, 0 for none
        bool full;     // screen-wide
        bool undecorated;
    } cases[] = {
        {"zt-hint-plain", 0, false, false},
        {"zt-hint-noborder", ZTWIN_NOBORDER, false, true},
        {"zt-hint-wide", 0, true, true},
        {"zt-hint-exit", ZTWIN_EXIT, false, false},
    };
    qvInit();
    int sw, sh;
    ztGetScreenSize(-1, &sw, &sh);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ztWindow *w = new ztWindow();
        w->setName(c.name);
        if (c.mode)
            w->setMode(c.mode, 1);
        w->setOriginSize(0, 0, c.full ? sw : 100, 50);
        w->setAspect(2, 1);
        w->open();
        ASSERT_TRUE(w->isOpen());
        std::string p = zttest::xprop(w->getWSWindow(), "_MOTIF_WM_HINTS WM_PROTOCOLS WM_NORMAL_HINTS");
        if (c.undecorated) {
            EXPECT_NE(p.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0"),
                      std::string::npos)
                << p;
            EXPECT_FALSE(w->qv_getStatus() & ZTWIN_ST_DECORATED);
        } else {
            EXPECT_EQ(p.find("_MOTIF_WM_HINTS("), std::string::npos) << p;
            EXPECT_TRUE(w->qv_getStatus() & ZTWIN_ST_DECORATED);
        }
        bool exitMode = c.mode == ZTWIN_EXIT;
        EXPECT_EQ(p.find("WM_DELETE_WINDOW") != std::string::npos, exitMode) << p;
        EXPECT_NE(p.find("program specified minimum aspect ratio: 2/1"), std::string::npos) << p;
        qvDelete(w);
    }
}

TEST(WindowOpen, SelectBetweenTwoWindowsKeepsEachContextAndBuffer)
{
    ztWindow *a = openWin("zt-select-a", 0, 0, 64, 64);
    ztWindow *b = openWin("zt-select-b", 100, 0, 64, 64);
    ASSERT_TRUE(a->isOpen() && b->isOpen());
    EXPECT_NE(a->getGLCxt(), b->getGLCxt());
    EXPECT_NE(a->getCurState(), b->getCurState());

    EXPECT_EQ(a->select(), a);
    EXPECT_EQ(glXGetCurrentContext(), a->getGLCxt());
    EXPECT_EQ(ztGetCurWin(), a);
    EXPECT_EQ((void *)ztCurState, (void *)a->getCurState());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    EXPECT_EQ(b->select(), b);
    EXPECT_EQ(glXGetCurrentContext(), b->getGLCxt());
    EXPECT_EQ(glXGetCurrentDrawable(), b->getWSDrawable());
    EXPECT_EQ((void *)ztCurState, (void *)b->getCurState());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    a->select();
    unsigned char px[4] = {0, 0, 0, 0};
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[2], 0);
    // A second select of the current, unchanged window makes no GLX or X
    // call.
    a->select();
    int mc = makeCurrentCalls, se = sendEventCalls;
    EXPECT_EQ(a->select(), a);
    EXPECT_EQ(makeCurrentCalls, mc);
    EXPECT_EQ(sendEventCalls, se);
    EXPECT_EQ(glXGetCurrentContext(), a->getGLCxt());
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // A pending size is applied by the next select: the parent, the GL
    // child and the viewport follow.
    a->setSize(80, 50);
    a->select();
    Display *d = ztGetCurWSConnection();
    XSync(d, False);
    EXPECT_EQ(zttest::xwininfoField(a->getWSWindow(), "Width"), 80);
    EXPECT_EQ(zttest::xwininfoField(a->getWSDrawable(), "Height"), 50);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 80);
    EXPECT_EQ(vp[3], 50);
    // A new origin moves the parent (lower-left origin).
    a->setOrigin(7, 9);
    a->select();
    XSync(d, False);
    EXPECT_EQ(zttest::xwininfoField(a->getWSWindow(), "Absolute upper-left X"), 7);
    EXPECT_EQ(zttest::xwininfoField(a->getWSWindow(), "Absolute upper-left Y"),
              screenHeight() - 9 - 50);
    int x, y, cw, ch;
    a->getCurOriginSize(&x, &y, &cw, &ch);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(cw, 80);
    EXPECT_EQ(ch, 50);
    a->unrefDelete();
    b->unrefDelete();
}

TEST(WindowOpen, CloseUnmapsAndReopenReusesTheXWindows)
{
    ztWindow *w = openWin("zt-reopen", 10, 10, 50, 40);
    ASSERT_TRUE(w->isOpen());
    Window parent = w->getWSWindow();
    Window child = w->getWSDrawable();
    int before = zttest::countTreeWindows("\"zt-reopen\"");
    EXPECT_EQ(before, 2);
    int contexts = zttest::liveGLXContexts();

    w->close();
    EXPECT_FALSE(w->isOpen());
    EXPECT_EQ(w->qv_getStatus() & ZTWIN_ST_OPEN_MASK, (unsigned)ZTWIN_ST_CLOSED);
    EXPECT_EQ(ztGetCurWin(), nullptr);
    EXPECT_EQ(w->getGLCxt(), nullptr);
    EXPECT_EQ(zttest::liveGLXContexts(), contexts - 1);
    EXPECT_EQ(zttest::mapState(parent), "IsUnMapped");

    w->open();
    ASSERT_TRUE(w->isOpen());
    EXPECT_EQ(w->getWSWindow(), parent);
    EXPECT_EQ(w->getWSDrawable(), child);
    EXPECT_EQ(zttest::mapState(parent), "IsViewable");
    EXPECT_EQ(zttest::mapState(child), "IsViewable");
    EXPECT_EQ(zttest::countTreeWindows("\"zt-reopen\""), before);
    EXPECT_EQ(zttest::liveGLXContexts(), contexts);
    EXPECT_EQ(glXGetCurrentContext(), w->getGLCxt());

    // closeGL keeps the parent; select opens again.
    w->closeGL();
    EXPECT_EQ(w->qv_getStatus() & ZTWIN_ST_OPEN_MASK, (unsigned)ZTWIN_ST_GL_CLOSED);
    EXPECT_EQ(w->getCurState(), nullptr);
    EXPECT_EQ(ztCurState, nullptr);
    EXPECT_EQ(zttest::mapState(parent), "IsViewable");
    EXPECT_EQ(w->select(), w);
    EXPECT_TRUE(w->isOpen());
    EXPECT_EQ(w->getWSWindow(), parent);
    w->unrefDelete();
}

// Another X client's connection, kept open until the process ends.
static Display *anotherClient()
{
    static Display *d = XOpenDisplay(NULL);
    return d;
}

// Another client resizes or moves the window's parent, and the window has
// not looked at X since.
static void outside(ztWindow *w, int x, int top, int width, int height)
{
    Display *d = anotherClient();
    if (x >= 0)
        XMoveResizeWindow(d, w->getWSWindow(), x, top, (unsigned)width, (unsigned)height);
    else
        XResizeWindow(d, w->getWSWindow(), (unsigned)width, (unsigned)height);
    XSync(d, False);
}

// A place or size asked of a window that has X windows already, open or
// closed, reaches them at the next select (or at the open that selects):
// the parent, the GL child and the viewport follow. So does one asked
// after another client moved or resized the window, also when it is the
// place or size the window had.
TEST(WindowOpen, AskedGeometryReachesTheXWindowsItHasAlready)
{
    ASSERT_NE(anotherClient(), nullptr);
    // Each window starts at (10, 20), 50 x 40; a move asks for (70, 90).
    const struct {
        const char *name;
        void (*ask)(ztWindow *);
        bool moved;
        int w, h;
        int glH = 0; // the GL child's height when not h
    } cases[] = {
        {"open, moved", [](ztWindow *w) { w->setOrigin(70, 90); }, true, 50, 40},
        {"closed, resized, opened",
         [](ztWindow *w) {
             w->close();
             w->setSize(90, 30);
             w->open();
         },
         false, 90, 30},
        {"closed, moved and resized, opened",
         [](ztWindow *w) {
             w->close();
             w->setOriginSize(70, 90, 90, 30);
             w->open();
         },
         true, 90, 30},
        {"GL closed, resized, selected",
         [](ztWindow *w) {
             w->closeGL();
             w->setSize(90, 30);
         },
         false, 90, 30},
        {"resized by another client, asked for its size again",
         [](ztWindow *w) {
             outside(w, -1, 0, 33, 11);
             w->setSize(50, 40);
         },
         false, 50, 40},
        {"moved by another client, asked for its place again",
         [](ztWindow *w) {
             outside(w, 200, 100, 50, 40);
             w->setOrigin(10, 20);
         },
         false, 50, 40},
        {"moved and resized by another client, asked for both again",
         [](ztWindow *w) {
             outside(w, 200, 100, 33, 11);
             w->setOriginSize(10, 20, 50, 40);
         },
         false, 50, 40},
        {"resized by another client, then moved",
         [](ztWindow *w) {
             outside(w, -1, 0, 50, 20);
             w->setOrigin(70, 90);
         },
         true, 50, 20, 40},
    };
    for (const auto &c : cases) {
        ztWindow *w = openWin("zt-asked", 10, 20, 50, 40);
        ASSERT_TRUE(w->isOpen()) << c.name;
        c.ask(w);
        EXPECT_EQ(w->select(), w) << c.name;
        XSync(ztGetCurWSConnection(), False);
        // Moved, the lower-left corner is where asked; only resized, the
        // upper-left corner stays.
        const Window parent = w->getWSWindow();
        const int top = c.moved ? screenHeight() - 90 - c.h : screenHeight() - 20 - 40;
        EXPECT_EQ(zttest::xwininfoField(parent, "Absolute upper-left X"), c.moved ? 70 : 10)
            << c.name;
        EXPECT_EQ(zttest::xwininfoField(parent, "Absolute upper-left Y"), top) << c.name;
        EXPECT_EQ(zttest::xwininfoField(parent, "Width"), c.w) << c.name;
        EXPECT_EQ(zttest::xwininfoField(parent, "Height"), c.h) << c.name;
        // The GL child and the viewport follow what the window asked (a
        // size another client gave it reaches them once the window reads
        // its geometry, as a pipe window does).
        const int glH = c.glH > 0 ? c.glH : c.h;
        EXPECT_EQ(zttest::xwininfoField(w->getWSDrawable(), "Width"), c.w) << c.name;
        EXPECT_EQ(zttest::xwininfoField(w->getWSDrawable(), "Height"), glH) << c.name;
        GLint vp[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(vp[2], c.w) << c.name;
        EXPECT_EQ(vp[3], glH) << c.name;
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << c.name;
        w->close();
        w->unrefDelete();
    }
}

TEST(WindowOpen, AHundredOpenCloseCyclesLeakNoWindowOrContext)
{
    // On a server of its own, so that other tests' windows do not count.
    zttest::PrivateServer server("-screen 0 640x480x24");
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.name().c_str(), 1);
    qvInit();
    ztGetCurWSConnection();
    int contexts = zttest::liveGLXContexts();
    int windows = zttest::countTreeWindows("0x");

    ztWindow *kept = new ztWindow();
    kept->setName("kept");
    kept->setOriginSize(0, 0, 32, 32);
    for (int i = 0; i < 100; i++) {
        kept->open();
        ASSERT_TRUE(kept->isOpen()) << "cycle " << i;
        kept->close();

        ztWindow *w = new ztWindow();
        w->setName("cycle");
        w->setOriginSize(0, 0, 16, 16);
        w->open();
        ASSERT_TRUE(w->isOpen()) << "cycle " << i;
        w->close();
        qvDelete(w);

        // Queries with no window current open a hidden window each time.
        int a = -1;
        ztQueryFeature(ZTQFTR_TEXTURE, &a);
        ASSERT_NE(a, -1);
    }
    EXPECT_EQ(zttest::liveGLXContexts(), contexts);
    // Only the kept window's parent and GL child remain.
    EXPECT_EQ(zttest::countTreeWindows("0x"), windows + 2);
    qvDelete(kept);
    XSync(ztGetCurWSConnection(), False);
    EXPECT_EQ(zttest::countTreeWindows("0x"), windows);
    EXPECT_EQ(zttest::liveGLXContexts(), contexts);
    EXPECT_TRUE(liveVisuals->empty()) << liveVisuals->size() << " visuals never freed";
}

TEST(WindowOpen, ShareGroupsShareGLObjectsAndContexts)
{
    ztWindow *a = openWin("zt-share-a", 0, 0, 32, 32);
    qvInit();
    ztWindow *b = new ztWindow();
    b->setName("zt-share-b");
    b->setOriginSize(40, 0, 32, 32);
    ASSERT_EQ(a->attach(b), 0);
    a->select();
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glEndList();
    b->open();
    ASSERT_TRUE(b->isOpen());
    EXPECT_NE(b->getGLCxt(), a->getGLCxt());
    EXPECT_EQ(glXGetCurrentContext(), b->getGLCxt());
    EXPECT_TRUE(glIsList(list)) << "display lists are shared within the group";

    // Sharing the context itself: closing either window keeps it.
    ztWindow *c = openWin("zt-share-c", 0, 40, 32, 32);
    qvInit();
    ztWindow *e = new ztWindow();
    e->setName("zt-share-e");
    c->setShare(0x282);
    c->attach(e);
    EXPECT_EQ(e->getGLCxt(), c->getGLCxt());
    int contexts = zttest::liveGLXContexts();
    e->setOriginSize(40, 40, 32, 32);
    e->open();
    EXPECT_EQ(zttest::liveGLXContexts(), contexts);
    e->closeGL();
    EXPECT_EQ(zttest::liveGLXContexts(), contexts);
    EXPECT_NE(c->getGLCxt(), nullptr);
    c->select();
    EXPECT_EQ(glXGetCurrentContext(), c->getGLCxt());
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    qvDelete(e);
    c->unrefDelete();
    qvDelete(b);
    a->unrefDelete();
}

TEST(WindowOpen, AContextInUseOutlivesTheWindowThatMadeIt)
{
    // A window that draws with a context another window made (a member of
    // its share group sharing the context, or a copy) keeps it whatever
    // becomes of the other: no context is destroyed twice or while in use.
    qvInit();
    int contexts = zttest::liveGLXContexts();
    NotifyCapture cap;
    struct Case {
        const char *name;
        bool copy;           // else a share-group member sharing the context
        bool creatorFirst;   // the creator is deleted first, else the user closes first
    } cases[] = {
        {"member, creator deleted first", false, true},
        {"copy, creator deleted first", true, true},
        {"copy closed, creator goes on", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cap.clear();
        ztWindow *maker = openWin("zt-maker", 0, 0, 32, 32);
        ASSERT_TRUE(maker->isOpen());
        maker->unref(); // held by nothing: qvDelete ends it
        ztWindow *user = new ztWindow();
        if (c.copy) {
            user->copy(maker);
        } else {
            maker->setShare(0x282);
            maker->attach(user);
            user->setName("zt-user");
            user->setOriginSize(40, 0, 32, 32);
            user->open();
        }
        ASSERT_EQ(user->getGLCxt(), maker->getGLCxt());
        EXPECT_EQ(zttest::liveGLXContexts(), contexts + 1);
        ztWindow *survivor;
        if (c.creatorFirst) {
            qvDelete(maker);
            survivor = user;
        } else {
            user->closeGL();
            qvDelete(user);
            survivor = maker;
        }
        EXPECT_EQ(zttest::liveGLXContexts(), contexts + 1);
        EXPECT_EQ(survivor->select(), survivor);
        EXPECT_EQ(glXGetCurrentContext(), survivor->getGLCxt());
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        survivor->closeGL();
        qvDelete(survivor);
        XSync(ztGetCurWSConnection(), False);
        EXPECT_EQ(zttest::liveGLXContexts(), contexts);
        EXPECT_FALSE(cap.contains("X error: ")) << "a context was used or destroyed after its end";
    }
}

TEST(WindowOpen, WhatNoUserCanTakeOverGoesWithItsLastUser)
{
    // A window that made its own context and X windows and then became a
    // copy of another draws with the other's. When the other goes first,
    // the copy cannot take those over (it holds its own): they must still
    // go once the copy, their last user, is gone.
    qvInit();
    Display *d = ztGetCurWSConnection();
    int contexts = zttest::liveGLXContexts();
    NotifyCapture cap;
    ztWindow *maker = openWin("zt-orphan-maker", 0, 0, 32, 32);
    ztWindow *user = openWin("zt-orphan-user", 40, 0, 32, 32);
    ASSERT_TRUE(maker->isOpen() && user->isOpen());
    Window parent = maker->getWSWindow(), child = maker->getWSDrawable();
    EXPECT_EQ(zttest::liveGLXContexts(), contexts + 2);
    user->copy(maker);
    ASSERT_EQ(user->getGLCxt(), maker->getGLCxt());
    maker->select();
    maker->unrefDelete();
    XSync(d, False);
    EXPECT_EQ(zttest::mapState(child), "IsViewable") << "still drawn into by the copy";
    EXPECT_EQ(user->select(), user);
    EXPECT_EQ(glXGetCurrentContext(), user->getGLCxt());
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    user->unrefDelete();
    XSync(d, False);
    EXPECT_EQ(zttest::liveGLXContexts(), contexts);
    EXPECT_NE(zttest::xwininfo(parent).find("No such window"), std::string::npos);
    EXPECT_NE(zttest::xwininfo(child).find("No such window"), std::string::npos);
    EXPECT_FALSE(cap.contains("X error: "));
}

TEST(WindowOpen, AContextTakenAwayIsNotLostWhenTheWindowOpensAgain)
{
    // A window whose own context was taken away (set to none) or replaced
    // by the application's makes a new one when it opens again: the one it
    // made before goes then, and nothing is left once the window is gone.
    qvInit();
    Display *d = ztGetCurWSConnection();
    int contexts = zttest::liveGLXContexts();
    NotifyCapture cap;
    struct Case {
        const char *name;
        bool noPort;
        bool replaced; // by the application's context, else set to none
    } cases[] = {
        {"set to none", false, false},
        {"replaced by the application's context", false, true},
        {"no-port window, set to none", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool replaced = c.replaced;
        cap.clear();
        ztWindow *w = c.noPort ? ztWindow::openNewNoPort("zt-retaken", -1)
                               : openWin("zt-retaken", 0, 0, 32, 32);
        if (c.noPort)
            w->ref();
        ASSERT_TRUE(w->isOpen());
        EXPECT_EQ(zttest::liveGLXContexts(), contexts + 1);
        GLXContext app = NULL;
        if (replaced) {
            int attrs[] = {GLX_RGBA, None};
            XVisualInfo *vi = glXChooseVisual(d, DefaultScreen(d), attrs);
            ASSERT_NE(vi, nullptr);
            app = glXCreateContext(d, vi, NULL, True);
            XFree(vi);
            ASSERT_NE(app, nullptr);
        }
        w->setGLCxt(app);
        w->close(); // a context of the application's goes with it, as close does
        w->open();
        ASSERT_TRUE(w->isOpen());
        EXPECT_EQ(glXGetCurrentContext(), w->getGLCxt());
        EXPECT_EQ(zttest::liveGLXContexts(), contexts + 1) << "one context for one window";
        w->unrefDelete();
        XSync(d, False);
        EXPECT_EQ(zttest::liveGLXContexts(), contexts);
        EXPECT_FALSE(cap.contains("X error: "));
    }
}

TEST(WindowOpen, ClosingTheConnectionClosesItsWindowsFirst)
{
    // Windows still on a connection being closed, open or not, let go of
    // everything they hold there first; they open again on the next one.
    qvInit();
    Display *d = ztGetCurWSConnection();
    int contexts = zttest::liveGLXContexts();
    ztWindow *shown = openWin("zt-conn-open", 0, 0, 32, 32);
    ztWindow *hidden = openWin("zt-conn-closed", 40, 0, 32, 32);
    ztWindow *noPort = ztWindow::openNewNoPort("zt-conn-noport", -1);
    ASSERT_TRUE(shown->isOpen() && hidden->isOpen() && noPort->isOpen());
    keepGLDriversLoaded();
    hidden->close();
    shown->select();
    NotifyCapture cap;
    ztCloseWSConnection(d);
    EXPECT_FALSE(shown->isOpen());
    EXPECT_FALSE(noPort->isOpen());
    EXPECT_EQ(ztGetCurWin(), nullptr);
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    EXPECT_EQ(zttest::liveGLXContexts(), contexts);
    EXPECT_TRUE(cap.has("ztCloseWSConnection() - windows still open on the display are closed "
                        "first."));
    for (ztWindow *w : {shown, hidden, noPort}) {
        SCOPED_TRACE(w->getName());
        EXPECT_EQ(w->getGLCxt(), nullptr);
        EXPECT_EQ(w->getWSWindow(), 0u);
        EXPECT_EQ(w->getWSDrawable(), 0u);
        w->open();
        ASSERT_TRUE(w->isOpen());
        EXPECT_EQ(w->select(), w);
        EXPECT_EQ(w->qv_getDisplay(), ztGetCurWSConnection());
        EXPECT_EQ(glXGetCurrentContext(), w->getGLCxt());
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        if (w != noPort) {
            EXPECT_EQ(zttest::mapState(w->getWSDrawable()), "IsViewable");
        }
    }
    EXPECT_EQ(zttest::liveGLXContexts(), contexts + 3);
    shown->unrefDelete();
    hidden->unrefDelete();
    qvDelete(noPort);
    XSync(ztGetCurWSConnection(), False);
    EXPECT_EQ(zttest::liveGLXContexts(), contexts);
    EXPECT_FALSE(cap.contains("X error: "));
}

TEST(WindowOpen, NoPortWindowIsHiddenCurrentAndGoesWithItsObject)
{
    qvInit();
    int contexts = zttest::liveGLXContexts();
    ztWindow *np = ztWindow::openNewNoPort("zt-noport", -1);
    ASSERT_NE(np, nullptr);
    EXPECT_TRUE(np->isOpen());
    EXPECT_EQ(ztGetCurWin(), np);
    EXPECT_EQ(np->getWinType(), (unsigned)(ZTWIN_TYPE_NOPORT | ZTWIN_TYPE_X));
    Window x = np->getWSWindow();
    EXPECT_EQ(np->getWSDrawable(), x);
    EXPECT_EQ(zttest::mapState(x), "IsUnMapped");
    EXPECT_EQ(zttest::xwininfoField(x, "Width"), 1);
    EXPECT_EQ(glXGetCurrentContext(), np->getGLCxt());
    EXPECT_FALSE(_ztGfxTypeUndetermined());
    EXPECT_EQ(zttest::liveGLXContexts(), contexts + 1);
    // Opened again, after a close or while open, it keeps its X window
    // and makes no context more than it holds.
    for (int i = 0; i < 3; i++) {
        np->close();
        EXPECT_FALSE(np->isOpen());
        EXPECT_EQ(zttest::liveGLXContexts(), contexts);
        np->open();
        ASSERT_TRUE(np->isOpen());
        EXPECT_EQ(np->select(), np);
        np->open();
        EXPECT_EQ(np->getWSWindow(), x);
        EXPECT_EQ(np->getWSDrawable(), x);
        EXPECT_EQ(zttest::liveGLXContexts(), contexts + 1);
        EXPECT_EQ(glXGetCurrentContext(), np->getGLCxt());
    }
    EXPECT_EQ(zttest::mapState(x), "IsUnMapped");
    qvDelete(np);
    XSync(ztGetCurWSConnection(), False);
    EXPECT_EQ(ztGetCurWin(), nullptr);
    EXPECT_EQ(zttest::liveGLXContexts(), contexts);
    EXPECT_NE(zttest::xwininfo(x).find("No such window"), std::string::npos);
}

TEST(WindowOpen, RefusedKindsAndBadDisplayStayClosed)
{
    qvInit();
    NotifyCapture cap;
    ztWindow *o = new ztWindow();
    o->setWinType(ZTWIN_TYPE_OVERLAY);
    o->open();
    EXPECT_FALSE(o->isOpen());
    EXPECT_TRUE(cap.has("Overlay windows not supported in Linux\n"));

    ztWindow *w = new ztWindow();
    w->setIndex(-1);
    cap.clear();
    // An unknown display: the connection's warning, and nothing else.
    ztWindow *bad = new ztWindow();
    bad->setWSConnectionName(":77");
    bad->setOriginSize(0, 0, 10, 10);
    bad->open();
    EXPECT_FALSE(bad->isOpen());
    EXPECT_TRUE(cap.contains("ztOpenWSConnection - failed to open display \":77\" for pid"));
    EXPECT_EQ(bad->getWSWindow(), 0u);

    ztWindow *pb = new ztWindow();
    pb->setWinType(ZTWIN_TYPE_PBUFFER);
    pb->setOriginSize(0, 0, 10, 10);
    cap.clear();
    pb->open();
    EXPECT_FALSE(pb->isOpen());
    EXPECT_TRUE(cap.has("ztWindow::open - window of type ZTWIN_TYPE_PBUFFER - required "
                        "GLXFBConfig is NULL - set with ::setFBConfig."));
    qvDelete(o);
    qvDelete(w);
    qvDelete(bad);
    qvDelete(pb);
}

TEST(WindowOpen, AdoptedDrawablesAndTheirKinds)
{
    qvInit();
    Display *d = ztGetCurWSConnection();
    int scr = DefaultScreen(d);
    int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, None};
    XVisualInfo *vi = glXChooseVisual(d, scr, attrs);
    ASSERT_NE(vi, nullptr);
    XSetWindowAttributes swa = {};
    swa.colormap = XCreateColormap(d, RootWindow(d, scr), vi->visual, AllocNone);
    Window mine = XCreateWindow(d, RootWindow(d, scr), 0, 0, 48, 36, 0, vi->depth, InputOutput,
                                vi->visual, CWColormap, &swa);
    Pixmap pm = XCreatePixmap(d, RootWindow(d, scr), 8, 8, (unsigned)vi->depth);
    XSync(d, False);
    EXPECT_EQ(_ztGetXWindowType(d, mine, scr), (unsigned)ZTWIN_KIND_XWIN);
    EXPECT_EQ(_ztGetXWindowType(d, pm, scr), (unsigned)ZTWIN_KIND_PIXMAP);
    EXPECT_EQ(_ztGetXWindowType(d, 0x7fffff0, scr), 0u);

    // An adopted parent with a size set takes the window's place, measured
    // from the lower left of the screen.
    Window parent = XCreateSimpleWindow(d, RootWindow(d, scr), 0, 0, 48, 36, 0, 0, 0);
    XMapWindow(d, parent);
    ztWindow *adopter = new ztWindow();
    adopter->setOriginSize(10, 20, 60, 40);
    adopter->setWSWindow(d, parent);
    XSync(d, False);
    EXPECT_EQ(zttest::xwininfoField(parent, "Absolute upper-left X"), 10);
    EXPECT_EQ(zttest::xwininfoField(parent, "Absolute upper-left Y"), screenHeight() - 20 - 40);
    EXPECT_EQ(zttest::xwininfoField(parent, "Height"), 40);
    int ox, oy;
    adopter->getOrigin(&ox, &oy);
    EXPECT_EQ(oy, 20);
    adopter->getCurOriginSize(&ox, &oy, NULL, NULL);
    EXPECT_EQ(oy, 20);
    qvDelete(adopter);
    XDestroyWindow(d, parent);

    ztWindow *w = new ztWindow();
    w->setName("zt-adopted");
    w->setWSDrawable(d, mine);
    w->open();
    ASSERT_TRUE(w->isOpen());
    EXPECT_EQ(w->getWSDrawable(), mine);
    EXPECT_EQ(w->getFBConfigId(), (int)vi->visualid);
    int sw, sh;
    w->getSize(&sw, &sh);
    EXPECT_EQ(sw, 48);
    EXPECT_EQ(sh, 36);
    EXPECT_EQ(glXGetCurrentDrawable(), mine);
    EXPECT_EQ(glXGetCurrentContext(), w->getGLCxt());
    // The window knows the depth and stencil bits of a visual it did not
    // choose itself (derived from the drawable, or given): the depth test,
    // the window queries and the displacement bias follow them.
    ztWindow *given = new ztWindow();
    given->setName("zt-given-visual");
    given->setOriginSize(60, 0, 16, 16);
    given->setFBConfig(vi);
    given->open();
    ASSERT_TRUE(given->isOpen());
    for (ztWindow *win : {w, given}) {
        SCOPED_TRACE(win->getName());
        win->select();
        GLint depth = 0, stencil = 0;
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
        ASSERT_GE(depth, 16);
        int v[2] = {-1, -1};
        int toks[] = {ZTQWIN_DEPTH_SIZE, ZTQWIN_STENCIL_SIZE, 0};
        EXPECT_EQ(win->mQuery(toks, v), 8);
        EXPECT_EQ(v[0], depth);
        EXPECT_EQ(v[1], stencil);
        EXPECT_FLOAT_EQ(win->qv_getDisplaceBias(), _ztDepthBias(depth));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    }
    qvDelete(given);
    w->select();
    // The application's window is the application's: it outlives ours.
    qvDelete(w);
    XSync(d, False);
    EXPECT_EQ(zttest::xwininfo(mine).find("No such window"), std::string::npos);

    // A pixmap is not managed here and cannot be resized.
    ztWindow *p = new ztWindow();
    p->setWSDrawable(d, pm);
    EXPECT_EQ(p->getMode(ZTWIN_AUTO_RESIZE), 0);
    EXPECT_EQ(p->isManaged(), 0);
    EXPECT_TRUE(p->getWinType() & ZTWIN_TYPE_PBUFFER);
    qvDelete(p);
    XFreePixmap(d, pm);
    XDestroyWindow(d, mine);
    XFree(vi);
}

TEST(WindowOpen, ADestroyedXWindowIsAnEventNotAnExit)
{
    ztWindow *w = openWin("zt-destroyed", 0, 0, 40, 40);
    ASSERT_TRUE(w->isOpen());
    Display *d = ztGetCurWSConnection();
    Window parent = w->getWSWindow();
    // Another client destroys the window, as a user or a window manager
    // would.
    Display *other = XOpenDisplay(NULL);
    ASSERT_NE(other, nullptr);
    XDestroyWindow(other, parent);
    XSync(other, False);
    XCloseDisplay(other);

    XSync(d, False);
    XEvent ev;
    bool seen = false;
    while (XPending(d)) {
        XNextEvent(d, &ev);
        if (ev.type == DestroyNotify && ev.xdestroywindow.window == parent)
            seen = true;
    }
    EXPECT_TRUE(seen);
    NotifyCapture cap;
    // Working on the lost window reports X errors and goes on.
    w->setSize(30, 30);
    w->select();
    w->swapBuffers();
    w->close();
    XSync(d, False);
    w->unrefDelete();
    XSync(d, False);
    EXPECT_TRUE(cap.contains("X error: ")) << "the lost window's errors are reported";
}

// Another client destroys the window's X window (and with it the GL
// child): opening again, after a close or without one, makes new X windows
// with a context current on them and reports no X error. A hundred such
// cycles leave no X window or context behind.
TEST(WindowOpen, AWindowWhoseXWindowsAreGoneOpensNewOnes)
{
    // On a server of its own, so that other tests' windows do not count.
    zttest::PrivateServer server("-screen 0 640x480x24");
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.name().c_str(), 1);
    qvInit();
    Display *d = ztGetCurWSConnection();
    Display *other = XOpenDisplay(server.name().c_str());
    ASSERT_NE(other, nullptr);
    const int contexts = zttest::liveGLXContexts();
    const int windows = zttest::countTreeWindows("0x");

    ztWindow *w = new ztWindow();
    w->setName("lost");
    w->setOriginSize(0, 0, 32, 24);
    w->open();
    ASSERT_TRUE(w->isOpen());
    for (int i = 0; i < 100; i++) {
        const bool close = i % 2 == 0;
        const std::string what =
            std::string(close ? "closed" : "left open") + ", cycle " + std::to_string(i);
        const Window parent = w->getWSWindow(), child = w->getWSDrawable();
        XDestroyWindow(other, parent);
        XSync(other, False);
        if (close)
            w->close();
        XSync(d, False);

        NotifyCapture cap(ZT_NFY_WARN);
        w->open();
        XSync(d, False);
        ASSERT_TRUE(w->isOpen()) << what;
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u) << what << ": " << cap.messages()[0].text;
        EXPECT_NE(w->getWSWindow(), parent) << what;
        EXPECT_NE(w->getWSDrawable(), child) << what;
        ASSERT_NE(w->getGLCxt(), nullptr) << what;
        EXPECT_EQ(glXGetCurrentContext(), w->getGLCxt()) << what;
        EXPECT_EQ(ztGetCurWin(), w) << what;
        const GLfloat red = (float)(i % 5) / 4.0f;
        glClearColor(red, 0.5f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        GLubyte px[4] = {0, 0, 0, 0};
        glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_EQ(px[0], (GLubyte)(red * 255 + 0.5f)) << what;
        EXPECT_EQ(px[2], 255) << what;
        EXPECT_NO_GL_ERROR(what);
        if (i < 2) {
            EXPECT_EQ(zttest::mapState(w->getWSWindow()), "IsViewable") << what;
            EXPECT_EQ(zttest::mapState(w->getWSDrawable()), "IsViewable") << what;
        }
    }
    // The window's own parent, GL child and context, and nothing else.
    EXPECT_EQ(zttest::countTreeWindows("0x"), windows + 2);
    EXPECT_EQ(zttest::liveGLXContexts(), contexts + 1);
    qvDelete(w);
    XSync(d, False);
    EXPECT_EQ(zttest::countTreeWindows("0x"), windows);
    EXPECT_EQ(zttest::liveGLXContexts(), contexts);

    // The hidden window of queries makes a new one as well.
    ztWindow *hidden = ztWindow::openNewNoPort("hidden", -1);
    ASSERT_TRUE(hidden->isOpen());
    const Window lost = hidden->getWSWindow();
    XDestroyWindow(other, lost);
    XSync(other, False);
    {
        NotifyCapture cap(ZT_NFY_WARN);
        hidden->open();
        XSync(d, False);
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);
    }
    EXPECT_TRUE(hidden->isOpen());
    EXPECT_NE(hidden->getWSWindow(), lost);
    EXPECT_EQ(glXGetCurrentContext(), hidden->getGLCxt());
    qvDelete(hidden);

    // A parent the application gave cannot be made again: the window is
    // left closed, with the warning, and no context current on nothing.
    Window given = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 20, 20, 0, 0, 0);
    ztWindow *adopted = new ztWindow();
    adopted->setName("adopted");
    adopted->setWSWindow(d, given);
    adopted->open();
    ASSERT_TRUE(adopted->isOpen());
    XDestroyWindow(other, given);
    XSync(other, False);
    {
        NotifyCapture cap(ZT_NFY_WARN);
        adopted->open();
        XSync(d, False);
        char text[128];
        snprintf(text, sizeof text,
                 "ztWindow::open() - X window 0x%lx of adopted no longer exists.",
                 (unsigned long)given);
        EXPECT_TRUE(cap.has(text));
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 1u);
    }
    EXPECT_FALSE(adopted->isOpen());
    EXPECT_EQ(ztGetCurWin(), nullptr);
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    qvDelete(adopted);
    XCloseDisplay(other);
}

TEST(WindowOpen, QueriesPutBackTheCallersContext)
{
    qvInit();
    Display *d = ztGetCurWSConnection();
    int scr = DefaultScreen(d);
    int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
    XVisualInfo *vi = glXChooseVisual(d, scr, attrs);
    ASSERT_NE(vi, nullptr);
    XSetWindowAttributes swa = {};
    swa.colormap = XCreateColormap(d, RootWindow(d, scr), vi->visual, AllocNone);
    Window mine = XCreateWindow(d, RootWindow(d, scr), 0, 0, 16, 16, 0, vi->depth, InputOutput,
                                vi->visual, CWColormap, &swa);
    GLXContext cx = glXCreateContext(d, vi, NULL, True);
    ASSERT_TRUE(glXMakeCurrent(d, mine, cx));

    int contexts = zttest::liveGLXContexts();
    int a = -1;
    EXPECT_TRUE(_ztGfxTypeUndetermined());
    _ztGetGfxType(); // no window current: a hidden one for the duration
    ztQueryFeature(ZTQFTR_MULTISAMPLE, &a);
    EXPECT_EQ(a, 0);
    ztQuerySys(ZTQSYS_DEPTH_BITS, &a);
    EXPECT_GT(a, 0);
    EXPECT_EQ(glXGetCurrentContext(), cx);
    EXPECT_EQ(glXGetCurrentDrawable(), mine);
    EXPECT_EQ(ztGetCurWin(), nullptr);
    EXPECT_EQ(zttest::liveGLXContexts(), contexts);

    // A window queried while another context is current, or none, answers
    // from its own context and puts back what was current.
    ztWindow *q = openWin("zt-queried", 0, 0, 16, 16);
    ASSERT_TRUE(q->isOpen());
    glDepthRange(0.25, 0.75);
    GLint range[2];
    glGetIntegerv(GL_DEPTH_RANGE, range);
    for (bool none : {false, true}) {
        SCOPED_TRACE(none ? "no context current" : "the caller's context current");
        if (none)
            glXMakeCurrent(d, None, NULL);
        else
            ASSERT_TRUE(glXMakeCurrent(d, mine, cx));
        q->qv_setZRange(-1, -1, q->qv_getDepthBits()); // read again from GL
        int v[2] = {-1, -1};
        int toks[] = {ZTQWIN_DEPTH_MIN, ZTQWIN_DEPTH_MAX, 0};
        EXPECT_EQ(q->mQuery(toks, v), 8);
        EXPECT_EQ(v[0], range[0]);
        EXPECT_EQ(v[1], range[1]);
        EXPECT_EQ(glXGetCurrentContext(), none ? nullptr : cx);
        EXPECT_EQ(glXGetCurrentDrawable(), none ? 0 : mine);
    }
    q->unrefDelete();

    glXMakeCurrent(d, None, NULL);
    glXDestroyContext(d, cx);
    XDestroyWindow(d, mine);
    XFree(vi);
}

TEST(WindowOpen, FullScreenTakesTheScreenAndGoesUndecorated)
{
    qvInit();
    ztWindow *w = new ztWindow();
    w->setScreen(0);
    w->setFullScreen();
    int sw, sh, x, y;
    w->getSize(&sw, &sh);
    w->getOrigin(&x, &y);
    int ssw, ssh;
    ztGetScreenSize(0, &ssw, &ssh);
    EXPECT_EQ(sw, ssw);
    EXPECT_EQ(sh, ssh);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    w->open();
    ASSERT_TRUE(w->isOpen());
    EXPECT_EQ(zttest::xwininfoField(w->getWSWindow(), "Width"), ssw);
    EXPECT_FALSE(w->qv_getStatus() & ZTWIN_ST_DECORATED);
    // A smaller size gives the decoration back.
    w->setSize(100, 100);
    w->select();
    EXPECT_TRUE(w->qv_getStatus() & ZTWIN_ST_DECORATED);
    qvDelete(w);
}

TEST(WindowOpen, InitGfxSetsTheDefaultModes)
{
    ztWindow *w = openWin("zt-initgfx", 0, 0, 32, 32);
    ASSERT_TRUE(w->isOpen());
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    ztInitGfx();
    GLint shade = 0, cull = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    glGetIntegerv(GL_CULL_FACE_MODE, &cull);
    EXPECT_EQ(shade, GL_SMOOTH);
    EXPECT_EQ(cull, GL_BACK);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // A default texture environment is in force.
    ASSERT_NE(ztGetCurTEnv(), nullptr);
    EXPECT_EQ(ztGetTEnvMode(ztGetCurTEnv()), GL_MODULATE);
    GLint env = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(env, GL_MODULATE);
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    w->unrefDelete();
}

TEST(WindowOpen, FrameBufferChoicesAndTheirFallBacks)
{
    qvInit();
    Display *d = ztGetCurWSConnection();
    NotifyCapture cap;
    // A list no visual meets: the exported chooser answers NULL.
    int impossible[] = {GLX_RGBA, GLX_RED_SIZE, 64, 0};
    EXPECT_EQ(ztChooseFBConfig(NULL, -1, impossible), nullptr);
    EXPECT_TRUE(cap.has("ztChooseFBConfig: failed to make configuration matching specified "
                        "attributes"));

    // A window falls back to the default choice and keeps its request.
    ztWindow *w = new ztWindow();
    XVisualInfo *vi = (XVisualInfo *)w->chooseFBConfig(impossible);
    ASSERT_NE(vi, nullptr);
    EXPECT_TRUE(cap.has("ztWindow::chooseFBConfig() failed to get requested framebuffer "
                        "configuration - using default."));
    int v = 0;
    glXGetConfig(d, vi, GLX_DOUBLEBUFFER, &v);
    EXPECT_EQ(v, 1);
    glXGetConfig(d, vi, GLX_DEPTH_SIZE, &v);
    EXPECT_GE(v, 1);
    EXPECT_EQ(v, w->qv_getDepthBits());
    EXPECT_EQ(w->qv_GetGLData()[2], 64);
    EXPECT_EQ(w->getFBConfigId(), (int)vi->visualid);

    // A described choice: the record receives the list used, the visual
    // lives in the arena's block.
    void *data = NULL;
    int want[] = {GLX_RGBA, GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, 0};
    XVisualInfo *dv = (XVisualInfo *)ztChooseFBConfigData(&data, d, -1, want, (void *)NULL);
    ASSERT_NE(dv, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(((int *)data)[2], 24);
    EXPECT_EQ(ztMemory::getSize(data), (unsigned)(ZT_FB_ATTR_MAX * sizeof(int)));
    glXGetConfig(d, dv, GLX_STENCIL_SIZE, &v);
    EXPECT_GE(v, 8);
    XFree(dv);
    ztMemory::free(data);

    // A statistics window gets the stencil bits its display needs.
    ztWindow *s = new ztWindow();
    s->setWinType(ZTWIN_TYPE_STATS);
    XVisualInfo *sv = (XVisualInfo *)s->chooseFBConfig(NULL);
    ASSERT_NE(sv, nullptr);
    EXPECT_GE(s->qv_getStencilBits(), 3);

    // With multisampling on, the default choices take the multisample
    // lists (eight samples, else four: four here), for statistics windows
    // too, and free what they do not keep.
    ztFeature(ZTFTR_MULTISAMPLE, 1);
    cap.clear();
    ztWindow *m = new ztWindow();
    vi = (XVisualInfo *)m->chooseFBConfig(NULL);
    ASSERT_NE(vi, nullptr);
    EXPECT_FALSE(cap.has("ztChooseFBConfig(ztWindow*) - not enough pixel depth for Multisample"));
    glXGetConfig(d, vi, GLX_SAMPLES, &v);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(m->qv_getMS(), 4);
    EXPECT_GE(m->qv_getDepthBits(), 1);
    const int *samples = _ztFindFBAttr(m->qv_GetGLData(), GLX_SAMPLES);
    ASSERT_NE(samples, nullptr) << "the list used asks for the samples";
    EXPECT_EQ(samples[1], 4);
    ztWindow *ms = new ztWindow();
    ms->setWinType(ZTWIN_TYPE_STATS);
    ASSERT_NE(ms->chooseFBConfig(NULL), nullptr);
    EXPECT_EQ(ms->qv_getMS(), 4);
    EXPECT_GE(ms->qv_getStencilBits(), 3);
    ztFeature(ZTFTR_MULTISAMPLE, 0);
    qvDelete(m);
    qvDelete(ms);
    qvDelete(w);
    qvDelete(s);
    EXPECT_TRUE(liveVisuals->empty()) << liveVisuals->size() << " visuals never freed";
}

TEST(WindowOpen, ChildWindowsAtOpen)
{
    qvInit();
    NotifyCapture cap;
    ztWindow *w = new ztWindow();
    w->setName("zt-children");
    w->setOriginSize(0, 0, 32, 32);
    w->setMode(ZTWIN_HAS_OVERLAY, 1);
    w->setMode(ZTWIN_HAS_STATS, 1);
    w->open();
    ASSERT_TRUE(w->isOpen());
    // The overlay child is made and refused; the statistics display fits
    // the window's own stencil, so the window is its own statistics window.
    ztWindow *o = w->getOverlayWin();
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->getName(), "zt-children - Overlay");
    EXPECT_TRUE(o->getWinType() & ZTWIN_TYPE_OVERLAY);
    EXPECT_FALSE(o->isOpen());
    EXPECT_TRUE(cap.has("Overlay windows not supported in Linux\n"));
    EXPECT_EQ(w->getStatsWin(), w);
    EXPECT_EQ(w->getShare() & 0x210, 0x210u);
    w->setIndex(ZTWIN_INDEX_STATS);
    EXPECT_EQ(w->getSelect(), w);
    EXPECT_EQ(w->select(), w);
    cap.clear();
    w->setIndex(ZTWIN_INDEX_OVERLAY); // refused
    EXPECT_EQ(w->getIndex(), ZTWIN_INDEX_STATS);
    qvDelete(w);
}
