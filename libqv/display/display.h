// What the window code shares inside libqv: the display of an operation,
// the live-display registry, the visual choosers and built-in attribute
// lists, GL initialisation, and the calls into the graphics state and the
// classes that come later (statistics, calligraphic boards).
#ifndef QV_DISPLAY_DISPLAY_H
#define QV_DISPLAY_DISPLAY_H

#include <ztWindow.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include <set>
#include <vector>

// The record of the X error protection (one per process).
struct _ztWSThread {
    XErrorHandler prevHandler;
    XID id;
    unsigned long serial;
    int errorCode;
    XWindowAttributes attrs;
};

// Ordering of two field values for compare: -1, 0 or 1.
template <typename T> int qvCmp(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Writes a pair of values to the places given (either may be NULL).
template <typename T> void qvPutPair(const T (&v)[2], T *x, T *y)
{
    if (x)
        *x = v[0];
    if (y)
        *y = v[1];
}

// A window's visual as Xlib's type.
inline XVisualInfo *qvVis(void *v) { return (XVisualInfo *)v; }

class ztState;

// Operations on a window's fields shared by the window code's files.
struct ztWindowOps {
    // Puts `other` into `self`'s group (the list in field g): both in
    // groups, the other's members move over with their references; only
    // one in a group, the other window joins it (at the front when it is
    // `self`); neither, a new list holds self then other. Every member
    // holds one reference on its list. `joined` is told of each window
    // that joined (moved: it came from another group).
    static bool joinGroups(ztWindow *self, ztWindow *other, ztList *ztWindow::*g,
                           void (*joined)(ztWindow *w, bool moved));
    // Reads an adopted X window's attributes: its screen becomes the
    // window's (a different screen already in use is only reported with
    // `mismatch` when checkScreen), with the screen's size. False when the
    // X window cannot be read.
    static bool adoptScreen(ztWindow *self, Display *dsp, Window w, bool checkScreen,
                            const char *mismatch, XWindowAttributes *wa);
    // Whether X can place the window at origin (x, y) with height h: the
    // origin fits X's 16-bit coordinates, and so does, for a lower-left
    // origin, the upper-left y X receives (the screen's height - y - h)
    // once that height is known.
    static bool originFits(const ztWindow *w, int x, int y, int h);
    // Stores w in a child-window slot: the new child is referenced and the
    // old one released, except where either is the window itself (which
    // never holds itself). `destroy` releases with unrefDelete, else unref.
    static void setChild(ztWindow *self, ztWindow *&slot, ztWindow *w, bool destroy);
    // Another window's child as seen from this window: a child slot that
    // holds that window itself means this window.
    static ztWindow *childOf(const ztWindow *src, ztWindow *child, ztWindow *self)
    {
        return child == src ? self : child;
    }
    // Stores a referenced object (state, list), taking the new one's
    // reference before releasing the old.
    template <typename T> static void setHeld(T *&slot, T *v, void (*release)(T *))
    {
        if (v == slot)
            return;
        if (v)
            ztMemory::ref((void *)v);
        T *old = slot;
        slot = v;
        if (old)
            release(old);
    }
    // setOverlayWin and setStatsWin.
    static void setChildWin(ztWindow *self, ztWindow *&slot, ztWindow *w, unsigned int modeBit,
                            unsigned int shareFlag, unsigned int change);
    // A window's own copy of another window's visual.
    static void copyVisual(ztWindow *self, const ztWindow *src);
    // A window's own copy of another window's attribute lists.
    static void copyLists(ztWindow *self, const ztWindow *src);

    static int *newList(ztWindow *w);
    static void dropLists(ztWindow *w);
    static void setVisual(ztWindow *w, XVisualInfo *vi, unsigned char owned);
    static void readBits(ztWindow *w, Display *dsp);
    // The window's copy of the graphics type (and the current record when
    // the window is current) says whether its frame buffer has samples,
    // unless the application decided the multisample bit itself.
    static void noteSamples(ztWindow *w);

    // The windows alive in the process. A context or an X window that one
    // window created may be in use by another: a copy of it, or a member
    // of its share group.
    static std::set<ztWindow *> &live();
    // Whether a live window other than `self` uses `v` (in its field
    // `use`). When one does and `self` created `v` (field `own`), the first
    // such window free to take it over becomes its creator, so that it is
    // destroyed once, when nothing uses it any more.
    template <typename T> static bool passOn(ztWindow *self, T v, T ztWindow::*use, T ztWindow::*own)
    {
        bool used = false;
        for (ztWindow *w : live()) {
            if (w == self || w->*use != v)
                continue;
            used = true;
            if (self->*own == v && !(w->*own)) {
                w->*own = v;
                self->*own = T();
            }
        }
        return used;
    }
    // Destroys a context no window uses any more (released first when it
    // is current); no window keeps it as its own.
    static void destroyContext(Display *dsp, GLXContext c);
    // `self` lets go of the context it made: a window that still uses it
    // takes it over, or it is destroyed on `dsp` (only forgotten when
    // `dsp` is NULL, the connection being closed). When the windows that
    // still use it all hold one of their own, it is kept as an orphan.
    static void dropOwnContext(ztWindow *self, Display *dsp);
    // The same for an X window `self` made, held in its field `own` and
    // used by other windows in their field `use`.
    static void dropOwnXWindow(ztWindow *self, Display *dsp, ztXID ztWindow::*use,
                               ztXID ztWindow::*own);
    // A context or an X window (the other field 0) that its maker let go
    // of while windows still used it, none of which could take it over.
    struct Orphan {
        Display *dsp;
        GLXContext cxt;
        ztXID win;
    };
    static std::vector<Orphan> &orphans();
    static void keepOrphan(Display *dsp, GLXContext c, ztXID win);
    // Whether a live window uses (or owns) the orphan's resource.
    static bool orphanInUse(const Orphan &e);
    // Before a connection closes: the windows on it are closed, their
    // contexts destroyed, and they forget their X windows, visual and
    // graphics state there, so that they open again afresh on the next
    // connection. Answers whether any of them was open.
    static bool dropDisplay(Display *dsp);
    // Destroys the orphans no live window uses any more, and forgets those
    // whose connection is closed.
    static void reapOrphans();
};

// The current display, opened as the shared connection when there is
// none; NULL when no display can be had.
ZT_HIDDEN Display *qvCurDisplay();
// The given display, or the current one for NULL.
inline Display *qvDisplayOr(Display *dsp) { return dsp ? dsp : qvCurDisplay(); }
// Whether a display opened through the connection layer is still open.
ZT_HIDDEN bool qvDisplayAlive(Display *dsp);

// Built-in frame-buffer attribute lists (full ZT_FB_ATTR_MAX-int arrays).
extern ZT_HIDDEN const int qvAttrMs8[ZT_FB_ATTR_MAX];
extern ZT_HIDDEN const int qvAttrMs4[ZT_FB_ATTR_MAX];
extern ZT_HIDDEN const int qvAttrNoms[ZT_FB_ATTR_MAX];
extern ZT_HIDDEN const int qvAttrMin[ZT_FB_ATTR_MAX];
extern ZT_HIDDEN const int qvAttrNostencil[ZT_FB_ATTR_MAX];
extern ZT_HIDDEN const int qvAttrNoport[ZT_FB_ATTR_MAX];
extern ZT_HIDDEN const int qvFBOverlayAttr[ZT_FB_ATTR_MAX];

// The choosers: a visual or NULL; outList receives the list used; with an
// arena the visual is copied into a block of it (free with
// qvFreeVisual(vi, true)), else Xlib's copy is answered.
ZT_HIDDEN XVisualInfo *qvChooseWSGLFBConfig(Display *dsp, int screen, const int *list,
                                            int *outList, void *arena);
ZT_HIDDEN XVisualInfo *qvWSGLChooseStatsFBConfig(Display *dsp, int screen, const int *list,
                                                 int *outList, void *arena);
ZT_HIDDEN XVisualInfo *qvMakeVisualInfo(Display *dsp, int screen, int visualId, void *arena);
// A copy of vi in a block of arena (heap for NULL).
ZT_HIDDEN XVisualInfo *qvCopyVisual(const void *vi, void *arena);
ZT_HIDDEN void qvFreeVisual(void *vi, bool block);

// GL initialisation of the current window; `force` re-reads its buffers.
ZT_HIDDEN void qvInitGfxFlag(int force);

// Installs, once, the X error report that sends errors no protected
// section claims to ztNotify instead of ending the process.
ZT_HIDDEN void qvInstallXErrorReport();

// The window-manager decoration of an X window (Motif hints).
ZT_HIDDEN void qvSetXWindowDecoration(Display *dsp, Window w, int on);
// Maps a window (only an unmapped one with the flag) and flushes.
ZT_HIDDEN void qvMapWindow(Display *dsp, Window w, int onlyIfUnmapped);
// Colormap for a GL window of the visual; *created tells whether it is a
// new one the caller owns.
ZT_HIDDEN Colormap qvGetColormap(Display *dsp, const XVisualInfo *vi, bool *created);

// The graphics state of a window's context (see winstate.cpp).
ZT_HIDDEN ztState *qvStateNew(void *arena);
ZT_HIDDEN void qvStateAttach(ztState *state, ztState *to);
ZT_HIDDEN void qvStateSelect(ztState *state);
ZT_HIDDEN void qvStateLoad(ztState *state);
// Releases one reference; clears the process's current state when the
// released state was current.
ZT_HIDDEN void qvStateRelease(ztState *state);

// Classes that come later.
ZT_HIDDEN int qvStatsDepthComplexityBits();
class ztStats;
// The calligraphic block (five floats) of a statistics object; NULL when
// it has none.
ZT_HIDDEN float *qvStatsCalligBlock(ztStats *stats);

// The record of a window opened for the duration of a query (NULL when a
// window or a context is current and none is needed), and its end.
ZT_HIDDEN ztWindow *qvQueryWindowBegin(const char *name, bool contextIsEnough);
ZT_HIDDEN void qvQueryWindowEnd(ztWindow *win);

// Largest value of a GLX attribute over the TrueColor GL visuals of the
// current display's default screen that meet the (attribute, 0 or 1)
// requirements (ended by attribute 0; NULL for none).
ZT_HIDDEN int qvFrameBufferMax(int attribute, const int *requirements);

#endif
