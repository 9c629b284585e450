// Window-system connections: the current, shared X display, private
// connections, screens, the DISPLAY variable and synchronous debugging;
// GL initialisation of a newly opened window.
#include <ztWindow.h>
#include <ztNotify.h>

#include "display/display.h"

#include <GL/gl.h>
#include <mutex>
#include <set>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Opens, selects and closes X connections and prepares OpenGL for the current window. A successful
// open records the connection in the set behind liveDisplays, and a shared one then goes through
// ztSelectWSConnection, which moves the current display, the DISPLAY variable and the cached
// graphics type together. Closing undoes this before the connection itself goes. Code that just
// needs a display asks qvCurDisplay, which opens one on demand. The display name helpers edit the
// screen suffix as text, and qvInitGfxFlag needs a current context for its GL part.
Display *ztCurXDisplay = NULL;
ztWindow *ztCurWindow = NULL;

namespace {

// -1 undecided, then 0 or 1.
int xDebug = -1;
// The DISPLAY assignment handed to putenv.
char displayEnv[256 + 16];

// The set is created on first use and never deleted, so it can be used from static constructors
// and destructors whatever order they run in.
std::set<Display *> &liveDisplays()
{
    static std::set<Display *> *s = new std::set<Display *>;
    return *s;
}

// Copies at most 255 characters of name into buf (256 bytes).
void copyName(char *buf, const char *name)
{
    // A longer name is cut and still terminated, and NULL becomes the empty string.
    snprintf(buf, 256, "%s", name ? name : "");
}

} // namespace

// Returns NULL when no display can be opened; nothing is remembered about the failure, so the next
// call tries again.
Display *qvCurDisplay()
{
    if (ztCurXDisplay)
        return ztCurXDisplay;
    return ztOpenWSConnection(NULL, 1);
}

// Only the pointer value is looked up and nothing is read through it, so a display that has
// already been closed may be asked about.
bool qvDisplayAlive(Display *dsp)
{
    return dsp != NULL && liveDisplays().count(dsp) != 0;
}

// Calling either switch before the first open overrides ZTXDEBUG, which is consulted only while
// the flag is still -1. Connections already open keep their mode, because XSynchronize is applied
// when a connection is opened.
extern "C" void _ztEnableWSDebug(void) { xDebug = 1; }
extern "C" void _ztDisableWSDebug(void) { xDebug = 0; }

extern "C" Display *ztOpenWSConnection(const char *name, int shared)
{
    if (xDebug < 0)
        xDebug = getenv("ZTXDEBUG") ? 1 : 0;
    Display *dsp = XOpenDisplay(name);
    // The fallback to the local display applies only when the caller named none; a named display
    // that fails is reported, not replaced by another.
    if (dsp == NULL && (name == NULL || name[0] == '\0'))
        dsp = XOpenDisplay(":0");
    if (dsp == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztOpenWSConnection - failed to open display \"%s\" for pid %d.",
                 name ? name : "", (int)getpid());
        return NULL;
    }
    liveDisplays().insert(dsp);
    qvInstallXErrorReport();
    if (xDebug) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY,
                 "ztOpenWSConnection() 0x%p - !!!! _ztXDebug is ON !!!!", (void *)dsp);
        // In synchronous mode Xlib waits for the server after each request, so an error surfaces
        // at the call that caused it, at the price of speed.
        XSynchronize(dsp, True);
    }
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "ztOpenWSConnection - opening %s display %s=0x%p for pid %d.",
             shared ? "shared" : "private", DisplayString(dsp), (void *)dsp, (int)getpid());
    // A private connection leaves the current display and DISPLAY untouched; the returned pointer
    // is then the caller's only handle for closing it.
    if (shared)
        ztSelectWSConnection(dsp);
    return dsp;
}

extern "C" void ztCloseWSConnection(Display *dsp)
{
    if (dsp == NULL)
        return;
    // Nothing the windows hold on the connection may outlive it.
    if (qvDisplayAlive(dsp) && ztWindowOps::dropDisplay(dsp))
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztCloseWSConnection() - windows still open on the display are closed first.");
    // Deselecting has to come before XCloseDisplay: a later selection reads the name of the
    // current display, which would then be freed memory. DISPLAY keeps its last value.
    if (dsp == ztCurXDisplay)
        ztSelectWSConnection(NULL);
    liveDisplays().erase(dsp);
    XCloseDisplay(dsp);
}

extern "C" void ztSelectWSConnection(Display *dsp)
{
    if (dsp == NULL) {
        if (ztCurXDisplay)
            _ztResetGfxType();
        ztCurXDisplay = NULL;
        return;
    }
    // The graphics type is kept when the new connection has the same name as the current one.
    // Going from ":0.0" to ":0.1" resets it. The previous display must still be open here, since
    // its name is read.
    if (ztCurXDisplay == NULL || strcmp(DisplayString(ztCurXDisplay), DisplayString(dsp)) != 0)
        _ztResetGfxType();
    ztCurXDisplay = dsp;
    // putenv keeps the pointer and does not copy, hence the static buffer. "DISPLAY=" takes 8
    // characters, the name at most 255 and the terminator 1, so 264 of the 272 bytes are used at
    // most.
    snprintf(displayEnv, sizeof displayEnv, "DISPLAY=%.255s", DisplayString(dsp));
    putenv(displayEnv);
}

extern "C" Display *ztGetCurWSConnection(void) { return qvCurDisplay(); }

extern "C" const char *ztGetWSConnectionName(Display *dsp)
{
    return dsp ? DisplayString(dsp) : NULL;
}

extern "C" Display *ztOpenScreen(int screen, int shared)
{
    // A negative screen means the default one: a private request opens a new connection, a shared
    // one reuses the current display if there is one.
    if (screen < 0) {
        if (!shared)
            return ztOpenWSConnection(NULL, 0);
        return ztCurXDisplay ? ztCurXDisplay : ztOpenWSConnection(NULL, 1);
    }
    Display *dsp = ztCurXDisplay;
    bool opened = false;
    if (dsp == NULL) {
        // Opened privately so that nothing global changes while its screens are examined. It is
        // later either selected, which makes it the shared display, or closed again.
        dsp = ztOpenWSConnection(NULL, 0);
        if (dsp == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztOpenScreen - failed to open screen %d for pid %d.",
                     screen, (int)getpid());
            return NULL;
        }
        opened = true;
    }
    if (shared && screen == DefaultScreen(dsp)) {
        if (opened)
            ztSelectWSConnection(dsp);
        return dsp;
    }
    int maxScreen = ScreenCount(dsp) - 1;
    if (screen > maxScreen) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_RESOURCE, "ztOpenScreen - screen %d too high - using max screen %d",
                 screen, maxScreen);
        screen = maxScreen;
        // Clamping may land on the default screen, so the test is repeated. With one screen,
        // asking for 3 gives 0, and a shared request can use the display at hand.
        if (shared && screen == DefaultScreen(dsp)) {
            if (opened)
                ztSelectWSConnection(dsp);
            return dsp;
        }
    }
    // The same server as the display at hand, another screen (keeping the
    // host part of its name).
    char name[256];
    // The name belongs to the connection, so it is copied before the connection may be closed
    // below.
    copyName(name, DisplayString(dsp));
    _ztSetWSConnectionScreen(name, screen, sizeof name);
    if (opened)
        ztCloseWSConnection(dsp);
    return ztOpenWSConnection(name, shared);
}

extern "C" void ztGetScreenSize(int screen, int *w, int *h)
{
    Display *dsp = qvCurDisplay();
    // Both sizes stay 0 when there is no display or the screen number is too high; the outputs are
    // written in those cases too.
    int sw = 0, sh = 0;
    if (dsp) {
        if (screen < 0)
            screen = DefaultScreen(dsp);
        if (screen < ScreenCount(dsp)) {
            sw = DisplayWidth(dsp, screen);
            sh = DisplayHeight(dsp, screen);
        } else {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetScreenSize() - bad screen %d (display has %d).",
                     screen, ScreenCount(dsp));
        }
    }
    if (w)
        *w = sw;
    if (h)
        *h = sh;
}

extern "C" ztWindow *ztGetCurWin(void) { return ztCurWindow; }

// ---------------------------------------------------------------------
// display names

namespace {

// Position of the '.' that starts the screen suffix of a display name:
// the last '.' after the last ':'; -1 when there is none.
int suffixDot(const char *name)
{
    // Searching from the last colon keeps dots in the host part out of it: "a.b:0.1" gives 5,
    // while "a.b:0" gives -1.
    const char *colon = strrchr(name, ':');
    if (colon == NULL)
        return -1;
    const char *dot = strrchr(colon, '.');
    return dot ? (int)(dot - name) : -1;
}

} // namespace

extern "C" int _ztGetWSConnectionScreen(const char *name)
{
    if (name == NULL)
        return -1;
    int d = suffixDot(name);
    if (d < 0)
        return -1;
    return atoi(name + d + 1);
}

extern "C" int _ztGetMaxWSConnectionScreen(const char *name)
{
    char cut[256];
    copyName(cut, name);
    // The suffix is cut so that a screen number beyond the range cannot get in the way of opening
    // the display just to count its screens.
    int d = suffixDot(cut);
    if (d >= 0)
        cut[d] = '\0';
    // The full name is compared, so a name that differs from the current display only in its
    // screen takes the slower path through a temporary connection.
    if (ztCurXDisplay && name && strcmp(DisplayString(ztCurXDisplay), name) == 0)
        return ScreenCount(ztCurXDisplay) - 1;
    Display *dsp = XOpenDisplay(cut[0] ? cut : NULL);
    // An unreachable display counts as having screen 0 only, so the clamp below then brings any
    // higher number down to 0.
    if (dsp == NULL)
        return 0;
    int n = ScreenCount(dsp) - 1;
    XCloseDisplay(dsp);
    return n;
}

// Replaces the screen suffix in place; a negative screen just removes it. For "a.b:0.1" and screen
// 12 the name is cut to "a.b:0" and becomes "a.b:0.12".
extern "C" void _ztSetWSConnectionScreen(char *name, int screen, size_t size)
{
    if (name == NULL || size == 0)
        return;
    int d = suffixDot(name);
    if (d >= 0)
        name[d] = '\0';
    if (screen >= 0) {
        char suffix[16];
        int n = snprintf(suffix, sizeof suffix, ".%d", screen);
        size_t len = strlen(name);
        // The strict comparison leaves room for the terminator, which the copy includes. If the
        // suffix does not fit, the name stays without one.
        if (len + (size_t)n < size)
            memcpy(name + len, suffix, (size_t)n + 1);
    }
}

// Returns the screen in effect, while asked receives the number before clamping. With two screens,
// ":0.5" becomes ":0.1", asked is 5 and the result is 1. A name without a suffix is left alone and
// gives -1.
extern "C" int _ztClampWSConnectionScreen(const char *cls, char *name, size_t size, int *asked)
{
    const int s = _ztGetWSConnectionScreen(name);
    if (asked)
        *asked = s;
    if (s < 0)
        return s;
    const int m = _ztGetMaxWSConnectionScreen(name);
    if (s <= m)
        return s;
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE,
             "%s::setWSConnectionName - selected screen %d istoo high - clamping to max %d", cls, s,
             m);
    // The last screen has no more digits than the one asked for: the name
    // never grows.
    _ztSetWSConnectionScreen(name, m, size);
    return m;
}

// ---------------------------------------------------------------------
// GL initialisation

void qvInitGfxFlag(int force)
{
    Display *dsp = qvCurDisplay();
    ztWindow *w = ztCurWindow;
    // A negative sample count marks a window whose values are still unknown, so without force they
    // are read only until they have been filled in.
    if (w && w->getFBConfig() && dsp && (force || w->qv_getMS() < 0)) {
        // The window keeps what its visual has (a visual given with
        // setFBConfig or derived from a drawable left them unknown): the
        // depth test, the window queries and the displacement bias read them.
        ztWindowOps::readBits(w, dsp);
        const int ms = w->qv_getMS();
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "ztInitGfx() - Window \"%s\" has %d bits of depth buffer.",
                 w->getName(), w->qv_getDepthBits());
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "ztInitGfx() - Window \"%s\" has %d bits of stencil.",
                 w->getName(), w->qv_getStencilBits());
        if (ms > 0)
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE,
                     "ztInitGfx() - Window \"%s\" has multisample context with %d samples.",
                     w->getName(), ms);
        _ztCalcZRange();
    }
    ztWindowOps::noteSamples(w);
    _ztGetZRange(NULL, NULL);
    // All that follows issues GL calls, which need a current context; the window's values above
    // are recorded even without one.
    if (glXGetCurrentContext() == NULL)
        return;
    if (w && w->qv_getDepthBits() > 0) {
        glEnable(GL_DEPTH_TEST);
        // Fragments at equal depth pass, unlike with OpenGL's default GL_LESS, so geometry drawn
        // again at the same depth shows.
        glDepthFunc(GL_LEQUAL);
    }
    glEnable(GL_SCISSOR_TEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, (_ztGetTexType() & ZTTEXT_FAST) ? GL_NICEST : GL_FASTEST);
    if (w) {
        int width = 0, height = 0;
        w->getSize(&width, &height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit is one pixel with the origin at the lower left: in a 640 by 480 window, x = 0
        // falls on the left edge and x = 640 on the right.
        glOrtho(0, width, 0, height, -1, 1);
    }
    // The modelview matrix is left selected, so matrix calls made afterwards do not alter the
    // projection.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

extern "C" void qvInitGfx(void) { qvInitGfxFlag(1); }

// ---------------------------------------------------------------------
// GLX entry points this platform lacks

extern "C" void _ztglXJoinSwapGroupORUX(Display *, GLXDrawable, GLXDrawable)
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Linux: _ztglXJoinSwapGroup not supported [%d %s]\n",
             __LINE__, "ztWindow");
}

extern "C" void _ztglXBindSwapBarrierORUX(Display *, GLXDrawable, int)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "_ztglXBindSwapBarrierORUX not supported [%d %s]\n",
             __LINE__, "ztWindow");
}

extern "C" int _ztMSConfig(void) { return 0; }

extern "C" void _enableLumbrecVertexChecking(void)
{
    // machType is read straight from the global record, so the type has to be determined first if
    // it has not been yet.
    if (_ztGfxTypeUndetermined())
        _ztGetGfxType();
    if (_ztCurGfxType.machType == 21)
        (void)getenv("GL_VERTEX_PRECLIP");
}
