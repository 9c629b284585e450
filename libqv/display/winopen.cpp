// Window open, close and select: the recorded state of a window becomes
// X windows and a GLX context and back; the hidden no-port window used for
// graphics queries; geometry application.
#include <ztWindow.h>
#include <ztVideoChannel.h>
#include <ztNotify.h>

#include "display/display.h"
#include "display/stats.h"

#include <GL/gl.h>
#include <X11/Xatom.h>
#include <stdlib.h>
#include <string.h>

namespace {

GLXContext createContext(Display *dsp, XVisualInfo *vi, GLXContext share)
{
    // The workaround this wrapper once guarded is never switched on.
    (void)getenv("_ZT_NO_PATCH2326_WAR");
    // The last argument asks for direct rendering, which GLX may answer with an indirect context.
    // A NULL share gives the context its own display lists and textures.
    return glXCreateContext(dsp, vi, share, True);
}

// The first window of the target's share group when it is not the target.
ztWindow *groupFirst(ztWindow *t)
{
    // NULL has two meanings here: there is no group with members, or the target leads its own
    // group. In both cases there are no settings to take over.
    ztList *g = t->getShareGroup();
    if (g == NULL || g->num < 1)
        return NULL;
    ztWindow *f = (ztWindow *)g->array[0];
    return f == t ? NULL : f;
}

int screenOf(Display *dsp, int s)
{
    // The Xlib screen macros index the screen array without a check, so a number out of range must
    // be replaced first. On a display with one screen, 1 and -1 both become the default screen.
    return (s >= 0 && s < ScreenCount(dsp)) ? s : DefaultScreen(dsp);
}

} // namespace

// The operations of this file reach the window's fields.
struct ztWindowOpen {
    static Display *chooseDisplay(ztWindow *w, bool copyName);
    static void statusOpen(ztWindow *w)
    {
        // The whole open field is cleared before the new state goes in, so that open, closed and
        // GL-closed never stand side by side. The other status bits stay as they are.
        w->status = (w->status & ~(unsigned int)ZTWIN_ST_OPEN_MASK) | ZTWIN_ST_OPEN;
    }
    static void statusSet(ztWindow *w, unsigned int state)
    {
        // The state must lie inside ZTWIN_ST_OPEN_MASK. A bit outside it would be set here and not
        // be cleared by the next change of state.
        w->status = (w->status & ~(unsigned int)ZTWIN_ST_OPEN_MASK) | state;
    }
    static ztWindow *shareWith(ztWindow *t, ztWindow *self);
    static ztWindow *groupHolder(ztWindow *t);
    static int yFlip(ztWindow *w, int screenHeight)
    {
        if (w->status & ZTWIN_ST_ORIGIN_LL)
            return screenHeight - w->origin[1] - w->size[1];
        return w->origin[1];
    }
    static void resizeDrawables(ztWindow *w, Display *dsp, bool move);
    static void makeCurrentFailed(ztWindow *t, Display *dsp);
    static bool createNoPortWindow(ztWindow *self, Display *dsp);
    static bool forgetGone(ztWindow *w, ztXID ztWindow::*use, ztXID ztWindow::*own,
                           Display *dsp, int screen);
    static bool forgetGoneXWindows(ztWindow *self, ztWindow *t, Display *dsp);
};

Display *ztWindowOpen::chooseDisplay(ztWindow *w, bool copyName)
{
    Display *dsp = NULL;
    // A window with a connection name tries three sources in turn: the current connection, the one
    // it opened on before, then a new one. Without a name it takes the current connection, or
    // opens one for its screen.
    if ((w->status & ZTWIN_ST_CONN_NAME) && w->connName[0]) {
        // The names are compared as plain text, so ":0" and ":0.0" count as different connections
        // even where they reach the same server.
        if (ztCurXDisplay && strcmp(DisplayString(ztCurXDisplay), w->connName) == 0) {
            dsp = ztCurXDisplay;
        } else if (w->dpy && qvDisplayAlive(w->dpy) &&
                   strcmp(DisplayString(w->dpy), w->connName) == 0) {
            // The connection the window opened on before (its X windows
            // live there) is made current again instead of opening one
            // more connection at every open.
            _ztResetGfxType();
            ztSelectWSConnection(w->dpy);
            dsp = w->dpy;
        } else {
            _ztResetGfxType();
            dsp = ztOpenWSConnection(w->connName, 1);
        }
    } else {
        dsp = ztCurXDisplay ? ztCurXDisplay : ztOpenScreen(w->screen, 1);
    }
    // The name is cut to the size of connName. Storing it does not set ZTWIN_ST_CONN_NAME, so a
    // window that asked for no connection still follows the current one at its next open. No-port
    // windows pass false and keep their recorded name.
    if (dsp && copyName)
        snprintf(w->connName, sizeof w->connName, "%s", DisplayString(dsp));
    return dsp;
}

// The window of the target's share group that holds the group's GL
// objects for a window opening in it: the first member other than the
// target with a usable context and a graphics state. The first window
// may be closed while others keep the objects (then a window reopening
// there, the first one included, joins them); with none, the group holds
// no GL objects any more and the target starts anew.
ztWindow *ztWindowOpen::groupHolder(ztWindow *t)
{
    ztList *g = t->getShareGroup();
    for (int i = 0; g != NULL && i < g->num; i++) {
        ztWindow *m = (ztWindow *)g->array[i];
        // Both the context and the state are needed: open() hands the context to GLX for sharing
        // and then attaches the new state to curState. A member whose context failed is passed
        // over, and the earliest fitting member in list order wins.
        if (m != NULL && m != t && m->glCxt && !m->cxtFailed && m->curState)
            return m;
    }
    return NULL;
}

// Takes the settings of the target's share group from its first window,
// and answers the window whose context (and GL objects) the new context
// shares, or NULL.
ztWindow *ztWindowOpen::shareWith(ztWindow *t, ztWindow *self)
{
    // Settings and GL objects may come from two different windows. The first member supplies the
    // settings even when it is closed, while the objects come from whichever member still holds a
    // live context.
    ztWindow *first = groupFirst(t);
    if (first != NULL)
        self->qv_applyShare(first);
    ztWindow *holder = ztWindowOpen::groupHolder(t);
    // Without the ZTWIN_SHARE_GL_OBJS bit a holder is ignored. The NULL answer then makes the
    // caller create a context with objects of its own.
    if ((t->shareMask & ZTWIN_SHARE_GL_OBJS) && holder != NULL) {
        ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "OPEN %s: shares GL OBJS with %s",
                 self->name, holder->name);
        return holder;
    }
    return NULL;
}

void ztWindowOpen::resizeDrawables(ztWindow *w, Display *dsp, bool move)
{
    // Resizes the GL drawables below the parent, not the parent itself: a drawable that is also
    // the parent X window is skipped, because the callers handle the parent. With move set, the
    // drawable also goes back to the parent's corner at 0,0.
    ztWindow *t = w->selectWin ? w->selectWin : w;
    // X refuses a width or height of zero, and a negative one would turn into a huge unsigned
    // number. A size of 0 by 300 is therefore sent as 1 by 300.
    unsigned int width = (unsigned)(w->size[0] > 0 ? w->size[0] : 1);
    unsigned int height = (unsigned)(w->size[1] > 0 ? w->size[1] : 1);
    if (t->glDrawable && t->glDrawable != t->xWin) {
        if (move)
            XMoveResizeWindow(dsp, t->glDrawable, 0, 0, width, height);
        else
            XResizeWindow(dsp, t->glDrawable, width, height);
    }
    // When another window is the target, this window may still have a drawable of its own. The
    // comparisons keep the same X window from being resized twice.
    if (t != w && w->glDrawable && w->glDrawable != t->glDrawable && w->glDrawable != w->xWin) {
        if (move)
            XMoveResizeWindow(dsp, w->glDrawable, 0, 0, width, height);
        else
            XResizeWindow(dsp, w->glDrawable, width, height);
    }
}

void ztWindowOpen::makeCurrentFailed(ztWindow *t, Display *dsp)
{
    // A context that cannot be made current is of no use: it is destroyed
    // and none is stored, so nothing invalid ever reaches GLX.
    if (t->ownCxt && t->ownCxt == t->glCxt) {
        // Only a context the window made itself is destroyed. One that was handed to it, or
        // belongs to another window, is merely let go by the assignment below.
        glXDestroyContext(dsp, t->ownCxt);
        t->ownCxt = NULL;
    }
    // With no context stored, step 14 of the next open() makes a fresh one and clears cxtFailed.
    // Until then the flag keeps groupHolder() from offering this window to others.
    t->glCxt = NULL;
    t->cxtFailed = 1;
}

// An X window the window would use again that another client destroyed:
// one the window made is forgotten, to be made again; one the application
// gave cannot be, and false says so after the warning.
bool ztWindowOpen::forgetGone(ztWindow *w, ztXID ztWindow::*use, ztXID ztWindow::*own,
                              Display *dsp, int screen)
{
    // The two member pointers name the pair to check: the handle in use and the handle the window
    // made. One routine thus serves both the parent and the GL drawable.
    const ztXID x = w->*use;
    if (x == 0 || _ztGetXWindowType(dsp, x, screen) != 0)
        return true;
    if (x != w->*own) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztWindow::open() - X window 0x%lx of %s no longer exists.", (unsigned long)x,
                 w->name);
        return false;
    }
    // Both handles go to zero together, since open() takes a zero handle as the sign to create the
    // X window again.
    w->*use = w->*own = 0;
    return true;
}

// The parent and GL drawable of a window opened before, checked before they
// are used again. A window whose own are gone makes new ones; one whose
// given ones are gone is left closed, and its context no longer current.
bool ztWindowOpen::forgetGoneXWindows(ztWindow *self, ztWindow *t, Display *dsp)
{
    // The old handle is read first because forgetGone() sets it to zero. Comparing before and
    // after tells a drawable that was just lost from one that never existed, and only the loss
    // clears the recorded kind.
    const ztXID drawable = t->glDrawable;
    bool ok = forgetGone(t, &ztWindow::glDrawable, &ztWindow::ownDrawable, dsp, t->screen);
    if (ok && drawable && t->glDrawable == 0)
        t->status &= ~(unsigned int)ZTWIN_ST_KIND_MASK;
    // The target may use the same parent. If that parent is gone, the target's copy is cleared
    // too, so that step 9 of open() can give it the new one; otherwise it would keep a dead
    // handle.
    const ztXID parent = self->xWin;
    ok = ok && forgetGone(self, &ztWindow::xWin, &ztWindow::ownXWin, dsp, t->screen);
    if (ok && t != self && parent && self->xWin == 0 && t->xWin == parent)
        t->xWin = 0;
    if (ok)
        return true;
    // The context is released before the windows are marked closed, because its drawable or parent
    // no longer exists. It is not destroyed here, and clearing ztCurWindow keeps a later select()
    // from taking the short way out.
    if (ztCurWindow == t || ztCurWindow == self) {
        glXMakeCurrent(dsp, None, NULL);
        ztCurWindow = NULL;
    }
    statusSet(self, ZTWIN_ST_CLOSED);
    statusSet(t, ZTWIN_ST_CLOSED);
    return false;
}

// ---------------------------------------------------------------------
// open

void ztWindow::open()
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "ztWindow::open [winType = %d]\n", (int)winType);
    // No-port windows have an opening of their own and use none of the steps below. The test comes
    // before the overlay test, so a window with both type bits opens as a no-port window.
    if (winType & ZTWIN_TYPE_NOPORT) {
        qv_openNewNoPort(1);
        return;
    }
    if (winType & ZTWIN_TYPE_OVERLAY) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Overlay windows not supported in Linux\n");
        return;
    }
    // Two windows can take part in an open: this one owns the parent X window, and the target t
    // holds the GL drawable, context and state. The geometry is copied over because the steps
    // below read it from t. Often both are the same window.
    ztWindow *t = selectWin ? selectWin : this;
    if (t != this) {
        t->screen = screen;
        t->size[0] = size[0];
        t->size[1] = size[1];
        t->origin[0] = origin[0];
        t->origin[1] = origin[1];
    }
    // The context to share is fixed before anything is created. createdSharing later records
    // whether the new context was really made with it, which step 19 needs before it may join the
    // two graphics states.
    ztWindow *holder = ztWindowOpen::shareWith(t, this);
    GLXContext shareCxt = holder != NULL ? holder->glCxt : NULL;
    ztWindow *first = groupFirst(t);
    bool createdSharing = false;

    ztWindow *prevWin = ztCurWindow;
    // The target's earlier connection is kept before dpy is overwritten, since a leftover context
    // must be dropped on the connection it was made on.
    Display *prevDsp = t->dpy && qvDisplayAlive(t->dpy) ? t->dpy : NULL;
    Display *dsp = ztWindowOpen::chooseDisplay(this, true);
    if (dsp == NULL)
        return; // the connection layer has reported it; the window stays closed
    dpy = dsp;
    t->dpy = dsp;

    // The value -1 marks the graphics type as not yet filled. Step 20 may copy it from the
    // previous window; failing that, select() sees the mark and queries the hardware.
    if (t->gfxType)
        t->gfxType->gfx = -1;
    if (t->screen < 0 || t->screen >= ScreenCount(dsp))
        t->screen = (int16_t)DefaultScreen(dsp);
    // The screen number has to be in range before these macros use it. The stored size is read
    // afresh at each open and then serves the y flips, the border rule and qv_getParentHeight().
    t->screenSize[0] = DisplayWidth(dsp, t->screen);
    t->screenSize[1] = DisplayHeight(dsp, t->screen);
    if (t != this) {
        screen = t->screen;
        screenSize[0] = t->screenSize[0];
        screenSize[1] = t->screenSize[1];
    }
    if (status & ZTWIN_ST_FULLSCREEN) {
        screen = t->screen;
        setFullScreen();
    }
    if (!ztWindowOpen::forgetGoneXWindows(this, t, dsp))
        return;

    // step 7: what the GL drawable is
    bool givenDrawable = t->glDrawable != 0;
    XWindowAttributes drawAttrs;
    bool haveDrawAttrs = false;
    if (givenDrawable) {
        // The kind is worked out once and kept. A pixmap cannot be resized by X, so it loses the
        // auto-resize bit and is from then on treated like a pbuffer.
        if ((t->status & ZTWIN_ST_KIND_MASK) == 0) {
            if (t->winType & ZTWIN_TYPE_PBUFFER) {
                t->status |= ZTWIN_KIND_PBUFFER;
            } else {
                unsigned int kind = _ztGetXWindowType(dsp, t->glDrawable, t->screen);
                if (kind == ZTWIN_KIND_PIXMAP) {
                    t->status &= ~ZTWIN_ST_AUTO_RESIZE;
                    t->winType |= ZTWIN_TYPE_UNMANAGED | ZTWIN_TYPE_PBUFFER;
                    t->status |= ZTWIN_KIND_PBUFFER;
                } else {
                    t->status |= ZTWIN_KIND_XWIN;
                }
            }
        }
        if ((t->status & ZTWIN_ST_KIND_MASK) == ZTWIN_KIND_XWIN) {
            // Another client may destroy the window at any time, and by default Xlib ends the
            // program on such an error. The closing call stands first in its expression so that it
            // runs even when the query itself has failed.
            _ztStartXErrorProtectedSection(dsp, t->glDrawable);
            haveDrawAttrs = XGetWindowAttributes(dsp, t->glDrawable, &drawAttrs) != 0;
            haveDrawAttrs = _ztEndXErrorProtectedSection(dsp, 1) == 0 && haveDrawAttrs;
        }
    } else {
        t->status &= ~ZTWIN_ST_KIND_MASK;
        t->status |= (t->winType & ZTWIN_TYPE_PBUFFER) ? ZTWIN_KIND_PBUFFER : ZTWIN_KIND_XWIN;
    }
    bool drawIsXWin = (t->status & ZTWIN_ST_KIND_MASK) == ZTWIN_KIND_XWIN;

    // step 8: size
    bool oneByOne = false;
    // The size comes from the first source that has one: the size asked for, the given drawable,
    // the existing parent, and last a 1 by 1 placeholder. A window with size 0 by 0 and a given
    // drawable of 640 by 480 opens at 640 by 480.
    if (size[0] > 0 && size[1] > 0) {
        t->size[0] = size[0];
        t->size[1] = size[1];
    } else if (givenDrawable && drawIsXWin && haveDrawAttrs) {
        size[0] = t->size[0] = drawAttrs.width;
        size[1] = t->size[1] = drawAttrs.height;
        t->origin[0] = origin[0];
        t->origin[1] = origin[1];
    } else if (xWin && (status & ZTWIN_ST_AUTO_RESIZE)) {
        Window root;
        int x, y;
        // The start values matter: if the query fails, it leaves them untouched and the window is
        // taken as 1 by 1.
        unsigned int w = 1, h = 1, bw, depth;
        _ztStartXErrorProtectedSection(dsp, xWin);
        XGetGeometry(dsp, xWin, &root, &x, &y, &w, &h, &bw, &depth);
        _ztEndXErrorProtectedSection(dsp, 1);
        size[0] = t->size[0] = (int)w;
        size[1] = t->size[1] = (int)h;
        origin[0] = origin[1] = 0;
    } else {
        // The recorded size stays unset, so no size hint goes to the window manager. Step 15 reads
        // back the size the window really got.
        oneByOne = true;
    }
    int width = oneByOne ? 1 : t->size[0];
    int height = oneByOne ? 1 : t->size[1];

    // step 9: the parent X window
    bool createdParent = false;
    // An existing parent is only mapped, not moved or resized. Geometry asked for while the window
    // was closed stays pending and is applied by the select further down.
    if (xWin) {
        if (isManaged())
            qvMapWindow(dsp, xWin, 1);
    } else {
        // Unset or negative origins count as 0. With a lower-left origin, a screen height of 1024,
        // an origin of 100 and a height of 300, y becomes 1024 - 100 - 300 = 624, since X counts
        // from the top.
        int x = t->origin[0] >= 0 ? t->origin[0] : 0;
        int y = t->origin[1];
        if (status & ZTWIN_ST_ORIGIN_LL)
            y = t->screenSize[1] - (t->origin[1] >= 0 ? t->origin[1] : 0) - height;
        else if (y < 0)
            y = 0;
        XSetWindowAttributes wa;
        memset(&wa, 0, sizeof wa);
        wa.background_pixel = 0;
        wa.border_pixel = 0;
        wa.event_mask = ExposureMask | StructureNotifyMask;
        _ztStartXErrorProtectedSection(dsp, 0);
        xWin = XCreateWindow(dsp, RootWindow(dsp, t->screen), x, y, (unsigned)width,
                             (unsigned)height, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel | CWBorderPixel | CWEventMask, &wa);
        _ztEndXErrorProtectedSection(dsp, 0);
        // Recording the window as its own lets forgetGone() make it again when it is lost, and
        // lets a later open tell a parent it made from one the application gave.
        ownXWin = xWin;
        createdParent = true;
        // The hints are set before the window is mapped, because that is when a window manager
        // reads them to place and size it.
        XSizeHints *hints = XAllocSizeHints();
        if (hints) {
            if (size[0] > 0 && size[1] > 0) {
                hints->flags |= USSize | PSize;
                hints->width = width;
                hints->height = height;
            }
            // An origin of -1 in either direction means no place was asked for, and the window
            // manager is left to choose. Otherwise the screen origin is recorded at once and the
            // pending bit for reading it is dropped.
            if (origin[0] != -1 && origin[1] != -1) {
                hints->flags |= USPosition | PPosition;
                hints->x = x;
                hints->y = y;
                screenOrigin[0] = t->screenOrigin[0] = origin[0];
                screenOrigin[1] = t->screenOrigin[1] = origin[1];
                pending &= ~0x8;
                t->pending &= ~0x8;
            }
            // Equal minimum and maximum fix the ratio exactly: 4 and 3 ask the window manager to
            // hold the window at 4:3.
            if (aspect[0] > 0 && aspect[1] > 0) {
                hints->flags |= PAspect;
                hints->min_aspect.x = hints->max_aspect.x = aspect[0];
                hints->min_aspect.y = hints->max_aspect.y = aspect[1];
            }
            XSetWMNormalHints(dsp, xWin, hints);
            XFree(hints);
        }
        // Matching the screen in one direction is enough to lose the border. On a screen of 1280
        // by 1024, a window of 1280 by 200 opens without one.
        if ((status & ZTWIN_ST_NOBORDER) || width == t->screenSize[0] ||
            height == t->screenSize[1])
            qvSetXWindowDecoration(dsp, xWin, 0);
        else
            status |= ZTWIN_ST_DECORATED;
        XStoreName(dsp, xWin, name);
        XMapWindow(dsp, xWin);
        XFlush(dsp);
        changeMask |= 0x204;
    }
    if (t->xWin == 0)
        t->xWin = xWin;

    // step 10: an X window given as the drawable
    int drawScreen = t->screen;
    // The visual and screen of the given drawable are noted here for the warnings in step 13; they
    // do not replace the target's screen.
    int drawVisualId = 0;
    if (givenDrawable && drawIsXWin && haveDrawAttrs) {
        drawVisualId = (int)XVisualIDFromVisual(drawAttrs.visual);
        visualId = drawVisualId;
        drawScreen = XScreenNumberOfScreen(drawAttrs.screen);
        if (isManaged()) {
            // The given drawable moves into the parent only when that parent was made in this
            // call. The second test matters because X cannot make a window its own parent.
            if (createdParent && t->glDrawable != xWin)
                XReparentWindow(dsp, t->glDrawable, xWin, 0, 0);
            qvMapWindow(dsp, t->glDrawable, 1);
            XRaiseWindow(dsp, t->glDrawable);
            if ((status & ZTWIN_ST_HAS_OVERLAY) && overlayWin && overlayWin->glDrawable)
                XRaiseWindow(dsp, overlayWin->glDrawable);
            status &= ~ZTWIN_ST_RAISE;
        }
        if (t->fbConfig == NULL) {
            XVisualInfo *vi = qvMakeVisualInfo(dsp, t->screen, drawVisualId, t->getArena());
            // Without an arena the visual info is copied and the first one goes back through
            // XFree, so that fbConfig holds a copy the window owns. With an arena the result is
            // kept as it is.
            if (vi && t->getArena() == NULL) {
                XVisualInfo *c = qvCopyVisual(vi, NULL);
                XFree(vi);
                vi = c;
            }
            if (vi) {
                t->fbConfig = vi;
                t->visualOwned = 1;
                t->visualId = drawVisualId;
            } else {
                ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                         "ztWindow::open - cannot derrive visual from provided drawable set one "
                         "with ztWindow::setFBConfig");
            }
        }
    }

    // step 11: the GL child window
    if (!givenDrawable) {
        // A pbuffer window without a drawable ends here whichever message is sent. It gets no
        // drawable or context and is not marked open.
        if (t->winType & ZTWIN_TYPE_PBUFFER) {
            status &= ~ZTWIN_ST_AUTO_RESIZE;
            changeMask |= 0x200;
            if (t->glxFBConfig == NULL)
                ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                         "ztWindow::open - window of type ZTWIN_TYPE_PBUFFER - required "
                         "GLXFBConfig is NULL - set with ::setFBConfig.");
            else
                ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE,
                         "ztWindow::open - window of type ZTWIN_TYPE_PBUFFER - not supported in "
                         "Linux.");
            return;
        }
        // The visual is made on demand and then tested again, since qvVis() below needs one to
        // work on.
        if (t->fbConfig == NULL)
            t->qv_createVInfo();
        if (t->fbConfig == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "ztWindow::open - null visual for \"%s\". returning...",
                     t->name);
            return;
        }
        XVisualInfo *vi = qvVis(t->fbConfig);
        bool created = false;
        // The flag tells whose colormap this is. One created for this window is recorded in
        // ownColormap and freed when another replaces it; one that already existed is used but not
        // recorded, so it is not freed here.
        Colormap cmap = qvGetColormap(dsp, vi, &created);
        // The GL visual can differ from the parent's. X then needs an explicit border pixel and a
        // colormap of the same visual; with the inherited defaults the creation fails with
        // BadMatch.
        XSetWindowAttributes wa;
        memset(&wa, 0, sizeof wa);
        wa.background_pixel = 0;
        wa.border_pixel = 0;
        wa.event_mask = ExposureMask | StructureNotifyMask;
        wa.colormap = cmap;
        Window child = XCreateWindow(dsp, t->xWin, 0, 0, (unsigned)width, (unsigned)height, 0,
                                     vi->depth, InputOutput, vi->visual,
                                     CWBackPixel | CWBorderPixel | CWEventMask | CWColormap, &wa);
        XStoreName(dsp, child, t->name);
        XMapWindow(dsp, child);
        XFlush(dsp);
        if (t->ownColormap && t->ownColormap != cmap)
            XFreeColormap(dsp, t->ownColormap);
        t->ownColormap = created ? cmap : 0;
        // From here on the window looks as if the drawable had been given. The flag taken in step
        // 7 still remembers that it was not, and ownDrawable marks the child as one that may be
        // made again.
        t->glDrawable = child;
        t->ownDrawable = child;
        t->visualId = (int)vi->visualid;
        drawVisualId = t->visualId;
        t->status = (t->status & ~(unsigned int)ZTWIN_ST_KIND_MASK) | ZTWIN_KIND_XWIN;
        changeMask |= 0x8;
    }

    // step 12
    if (t->fbConfig == NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztWindow::open() - no X VisualInfo.");
    if (t->status & ZTWIN_ST_EXIT) {
        // Announcing WM_DELETE_WINDOW makes the window manager send a message when the user closes
        // the window, instead of cutting the client's connection. It goes on the parent, which is
        // the window the manager handles.
        Atom del = XInternAtom(dsp, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(dsp, t->xWin ? t->xWin : xWin, &del, 1);
    }

    // step 13
    if (givenDrawable && t->fbConfig && drawVisualId &&
        (VisualID)drawVisualId != qvVis(t->fbConfig)->visualid)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztWindow::open() - visual ID 0x%x of provided gfx windowdoesn't match context "
                 "ID 0x%x.",
                 drawVisualId, (int)qvVis(t->fbConfig)->visualid);
    if (givenDrawable && haveDrawAttrs && drawScreen != t->screen)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztWindow::open() - screen* of gfx X win doesn't match context.");

    // step 14: the context
    if (t->glCxt == NULL && t->fbConfig) {
        // A context the window made before and no longer draws with (it
        // was taken away or replaced) goes first.
        ztWindowOps::dropOwnContext(t, prevDsp);
        _ztStartXErrorProtectedSection(dsp, 0);
        GLXContext cxt = createContext(dsp, qvVis(t->fbConfig), shareCxt);
        _ztEndXErrorProtectedSection(dsp, 1);
        // Sharing counts only if a context to share was offered and the creation succeeded. The
        // state is attached on this evidence in step 19.
        createdSharing = cxt != NULL && shareCxt != NULL;
        t->glCxt = cxt;
        t->ownCxt = cxt;
        t->cxtFailed = 0;
        changeMask |= 0x10;
    }

    // step 15
    if (oneByOne)
        qv_updateOriginSize();

    // step 16: children
    if ((status & ZTWIN_ST_HAS_OVERLAY) && overlayWin == NULL)
        qv_makeOverlay();
    if (!(winType & ZTWIN_TYPE_STATS) && (status & ZTWIN_ST_HAS_STATS) && statsWin == NULL)
        qv_makeStats();
    // The overlay is prepared with the target's screen and geometry. With its type bit set, its
    // own open() then stops at the overlay warning near the top, unless it is a no-port window.
    if (overlayWin && overlayWin != this && !overlayWin->isOpen()) {
        ztWindow *o = overlayWin;
        o->changeMask |= 0xc66;
        o->winType |= ZTWIN_TYPE_OVERLAY | (winType & ZTWIN_TYPE_X);
        o->screen = t->screen;
        if (o->xWin == 0)
            o->xWin = xWin;
        if (o->attrBuf == NULL)
            o->setFBConfigAttrs(const_cast<int *>(qvFBOverlayAttr));
        o->qv_matchOriginSize(dsp, t->origin[0], t->origin[1], t->size[0], t->size[1]);
        o->open();
    }

    // step 17: make current
    bool current = false;
    // Success needs both signs: GLX returned True and no X error was caught. A drawable destroyed
    // in the meantime may show up only as an X error.
    if (t->glCxt) {
        _ztStartXErrorProtectedSection(dsp, t->glDrawable);
        current = glXMakeCurrent(dsp, t->glDrawable, t->glCxt) == True;
        if (_ztEndXErrorProtectedSection(dsp, 1) != 0)
            current = false;
    }
    if (!current) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztWindow::open() - Can't make current on context for %s.",
                 t->name);
        ztWindowOpen::makeCurrentFailed(t, dsp);
    } else {
        ztCurWindow = t;
    }

    // step 18
    if (current && _ztGfxTypeUndetermined())
        _ztGetGfxType();
    // Both windows must be marked open before t->select() below. select() opens a window that is
    // not open, so without this the two methods would call each other again and again.
    ztWindowOpen::statusOpen(this);
    ztWindowOpen::statusOpen(t);

    // step 19: the graphics state of the context
    if (t->curState == NULL && current) {
        // The state is made only with the context current. The reference taken here is the one
        // closeGL() gives back through qvStateRelease().
        ztState *s = qvStateNew(getArena());
        if (s) {
            ztMemory::ref((void *)s);
            t->curState = s;
            // The state uses the name space of the window whose context
            // the new one shares objects with (and none other: names of
            // another context's objects name nothing here).
            if (holder != NULL && t->glCxt != NULL &&
                (t->glCxt == holder->glCxt || createdSharing))
                qvStateAttach(s, holder->curState);
            changeMask |= 0x2000;
        }
    }
    // A parent this window made at an earlier open kept its place and
    // size: what was asked since reaches it at the select below.
    const bool reusedOwnParent = !createdParent && xWin == ownXWin && isManaged();
    // For a reused parent only the screen-origin bit goes, so that the size and origin bits
    // survive until the select. A new parent was created with the geometry asked for, and the four
    // low bits can be dropped.
    if (reusedOwnParent && (pending & (ZTWIN_PEND_SIZE | ZTWIN_PEND_ORIGIN)))
        pending &= ~ZTWIN_PEND_SCREEN_ORIGIN;
    else
        pending &= ~0xf;

    // step 20
    if (prevWin && prevWin != t && prevWin->screen == t->screen && prevWin->dpy &&
        qvDisplayAlive(prevWin->dpy) &&
        strcmp(DisplayString(prevWin->dpy), DisplayString(dsp)) == 0 && prevWin->gfxType &&
        prevWin->gfxType->gfx != -1 && t->gfxType)
        _ztCopyGfxType(t->gfxType, prevWin->gfxType);
    // The target is selected first so that qvStateLoad() works on its context. Without a current
    // context both calls are left out, though the window still ends up marked open.
    if (current) {
        t->select();
        if (t->curState)
            qvStateLoad(t->curState);
    }
    if (t != this) {
        if (gfxType && t->gfxType)
            _ztCopyGfxType(gfxType, t->gfxType);
        if (xWin == 0)
            xWin = t->xWin;
    }
    if (current)
        qvInitGfxFlag(givenDrawable ? 0 : 1);

    // step 21
    if ((t->swapFlags & 0x1) && t->swapGroup)
        t->qv_attachSwapGroup();
    if (t->swapFlags & 0x2)
        t->qv_setSwapBarrier();
    changeMask |= 0x1940e52;
    if (first)
        qv_updateShareGroup(shareMask);
    ztWindowOpen::statusOpen(this);
    ztWindowOpen::statusOpen(t);
}

// ---------------------------------------------------------------------
// the hidden no-port window

// The hidden 1x1 X window of a no-port window and its visual; false when
// no visual can be had.
bool ztWindowOpen::createNoPortWindow(ztWindow *self, Display *dsp)
{
    int screen = self->screen;
    int list[ZT_FB_ATTR_MAX];
    // The list is copied because glXChooseVisual takes a writable array. Each table must hold at
    // least ZT_FB_ATTR_MAX integers, as that many are read. The three tables are tried in order
    // until one yields a visual.
    memcpy(list, qvAttrNoport, sizeof list);
    XVisualInfo *vi = glXChooseVisual(dsp, screen, list);
    if (vi == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Using attributes_min for query:  [%s:%d]\n",
                 "ztWindow", __LINE__);
        memcpy(list, qvAttrMin, sizeof list);
        vi = glXChooseVisual(dsp, screen, list);
    }
    if (vi == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Using attributes_nostencil for query:  [%s:%d]\n",
                 "ztWindow", __LINE__);
        memcpy(list, qvAttrNostencil, sizeof list);
        vi = glXChooseVisual(dsp, screen, list);
    }
    if (vi == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "ztWindow::openNewNoPort() - null visual.");
        ztNotify(ZT_NFY_WARN, ZT_NFY_MORE,
                 "    This can happen if TAMOD has placed the shared memory area too close to the "
                 "heap.");
        ztNotify(ZT_NFY_WARN, ZT_NFY_MORE, "    Try in your shell: setenv ZTSHAREDBASE 0x18000000");
        return false;
    }
    // The window keeps its own copy, so what Xlib returned is freed at once, also when the copy
    // fails.
    XVisualInfo *c = qvCopyVisual(vi, self->getArena());
    XFree(vi);
    if (c == NULL)
        return false;
    // The earlier visual is freed only if the window owned it; one set from outside belongs to
    // somebody else.
    if (self->fbConfig && self->visualOwned)
        qvFreeVisual(self->fbConfig, self->visualOwned == 1);
    self->fbConfig = c;
    self->visualOwned = 1;
    self->visualId = (int)c->visualid;

    bool created = false;
    Colormap cmap = qvGetColormap(dsp, c, &created);
    XSetWindowAttributes wa;
    memset(&wa, 0, sizeof wa);
    wa.border_pixel = 0;
    wa.colormap = cmap;
    // The window is not mapped, so it stays off the screen. It needs its own border pixel and
    // colormap for the same reason as the GL child in open().
    Window w = XCreateWindow(dsp, RootWindow(dsp, screen), 0, 0, 1, 1, 0, c->depth, InputOutput,
                             c->visual, CWBorderPixel | CWColormap, &wa);
    if (self->ownColormap && self->ownColormap != cmap)
        XFreeColormap(dsp, self->ownColormap);
    self->ownColormap = created ? cmap : 0;
    // One X window serves as both parent and drawable. It is recorded as the window's own once, in
    // ownXWin, and ownDrawable stays zero.
    self->xWin = self->glDrawable = w;
    self->ownXWin = w;
    self->ownDrawable = 0;
    self->status = (self->status & ~(unsigned int)ZTWIN_ST_KIND_MASK) | ZTWIN_KIND_XWIN;
    return true;
}

void ztWindow::qv_openNewNoPort(int determineGfxType)
{
    ztWindow *holder = ztWindowOpen::shareWith(this, this);
    GLXContext shareCxt = holder != NULL ? holder->glCxt : NULL;
    Display *prevDsp = dpy && qvDisplayAlive(dpy) ? dpy : NULL;
    Display *dsp = ztWindowOpen::chooseDisplay(this, false);
    if (dsp == NULL)
        return;
    // Opened again (after a close, or twice), the window keeps the hidden
    // X window it made and the context it still has.
    bool reuse = ownXWin && xWin == ownXWin && glDrawable == ownXWin && fbConfig && dpy == dsp &&
                 _ztGetXWindowType(dsp, ownXWin, screen) != 0;
    dpy = dsp;
    if (screen < 0 || screen >= ScreenCount(dsp))
        screen = (int16_t)DefaultScreen(dsp);
    origin[0] = origin[1] = 0;
    size[0] = size[1] = 1;
    if (!reuse && !ztWindowOpen::createNoPortWindow(this, dsp))
        return;
    Window w = xWin;

    // Only a context this window made is used again. With any other, a new one is made, after what
    // is left of the window's own context has been dropped on its earlier connection.
    GLXContext cxt = glCxt && glCxt == ownCxt ? glCxt : NULL;
    if (cxt == NULL) {
        ztWindowOps::dropOwnContext(this, prevDsp);
        _ztStartXErrorProtectedSection(dsp, 0);
        cxt = createContext(dsp, qvVis(fbConfig), shareCxt);
        _ztEndXErrorProtectedSection(dsp, 1);
    }
    bool ok = false;
    if (cxt) {
        _ztStartXErrorProtectedSection(dsp, w);
        ok = glXMakeCurrent(dsp, w, cxt) == True;
        if (_ztEndXErrorProtectedSection(dsp, 1) != 0)
            ok = false;
    }
    // Unlike open(), a failure here returns before the window is marked open. Callers can tell
    // from isOpen() that no context was had.
    if (!ok) {
        if (cxt)
            ztWindowOps::destroyContext(dsp, cxt);
        glCxt = NULL;
        cxtFailed = 1;
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztWindow::openNewNoPort() Can't make context for %s.",
                 name);
        return;
    }
    glCxt = cxt;
    ownCxt = cxt;
    cxtFailed = 0;
    ztWindowOpen::statusOpen(this);
    changeMask |= 0x21a;
    ztCurWindow = this;
    // The machine query comes last because the window's context is current by then.
    if (determineGfxType && gfxType) {
        _ztGetGfxMachInfo(dsp, screen, gfxType);
    }
}

namespace {

ztWindow *newNoPort(const char *n, int s, int determineGfxType)
{
    ztWindow *w = new ztWindow();
    if (w == NULL)
        return NULL;
    // The settings go in before the open, which reads them. A negative screen number leaves the
    // constructor's choice, and the type bit makes a later open() take the no-port way too.
    w->setName(n);
    if (s >= 0)
        w->setScreen(s);
    w->setWinType(ZTWIN_TYPE_NOPORT);
    w->qv_openNewNoPort(determineGfxType);
    // The window is handed back even if its open failed, so a result other than NULL does not
    // prove that a context is current.
    return w;
}

} // namespace

// This variant leaves out the machine query. qvQueryWindowBegin() opens its short-lived windows
// this way.
ztWindow *ztWindow::qv_openNewNoPortNoGfxType(const char *n, int s) { return newNoPort(n, s, 0); }

ztWindow *ztWindow::openNewNoPort(const char *n, int s) { return newNoPort(n, s, 1); }

// ---------------------------------------------------------------------
// close

void ztWindow::closeGL()
{
    // A second call ends here, so the context and the states are not released twice.
    if (!isOpen())
        return;
    ztWindow *t = selectWin ? selectWin : this;
    // If the connection has died, the X and GLX calls are skipped, but the states, flags and
    // status are still reset.
    Display *dsp = dpy && qvDisplayAlive(dpy) ? dpy : NULL;
    // In a group of two or more windows that share one context, the context stays for the others.
    // The target keeps its handle too, and the next open() goes on using it.
    bool sharedCxt = t->shareGroup && t->shareGroup->num >= 2 &&
                     (t->shareMask & ZTWIN_SHARE_GLCXT);
    if (t->glCxt && !sharedCxt && dsp) {
        // A context another window still draws with (a copy of this one)
        // stays for that window; this one lets it go.
        if (!ztWindowOps::passOn(t, t->glCxt, &ztWindow::glCxt, &ztWindow::ownCxt))
            ztWindowOps::destroyContext(dsp, t->glCxt);
        t->glCxt = NULL;
    }
    // The drawable is unmapped and not destroyed, so its handle stays valid and the next open()
    // only has to map it. No-port windows are left out, as their hidden window is not mapped when
    // made.
    if (dsp && !(t->winType & ZTWIN_TYPE_NOPORT) && t->glDrawable &&
        (t->status & ZTWIN_ST_KIND_MASK) == ZTWIN_KIND_XWIN)
        XUnmapWindow(dsp, t->glDrawable);
    if (overlayWin && overlayWin != this && overlayWin->isOpen())
        overlayWin->closeGL();
    if (dsp)
        XFlush(dsp);
    // open() stores the state on the target, so both windows are looked at. The cleared pointers
    // make step 19 of the next open() create a new state.
    if (curState) {
        qvStateRelease(curState);
        curState = NULL;
    }
    if (t != this && t->curState) {
        qvStateRelease(t->curState);
        t->curState = NULL;
    }
    if (ztCurWindow == t)
        ztCurWindow = NULL;
    // The bits 0x1 and 0x2, which ask for the swap group and the barrier, are kept. The next
    // open() reads them and sets both up again.
    swapFlags &= ~0xc;
    swapBarrier = 0;
    ztWindowOpen::statusSet(this, ZTWIN_ST_GL_CLOSED);
    if (t != this)
        ztWindowOpen::statusSet(t, ZTWIN_ST_GL_CLOSED);
    changeMask |= 0x840218;
}

void ztWindow::close()
{
    ztWindow *t = selectWin ? selectWin : this;
    Display *dsp = dpy && qvDisplayAlive(dpy) ? dpy : NULL;
    // The parent disappears before the GL part is taken down. It is only unmapped, which lets
    // open() show the same X window again.
    if (dsp && (t->winType & ZTWIN_TYPE_X) && !(t->winType & ZTWIN_TYPE_NOPORT) && t->xWin) {
        XUnmapWindow(dsp, t->xWin);
        XFlush(dsp);
    }
    closeGL();
    if (winList)
        for (int i = 0; i < winList->num; i++) {
            void *e = winList->array[i];
            // Entries are marked only if their type is exactly that of this window; an entry of a
            // derived class is passed over.
            if (e && ztMemory::isExactType(e, classType))
                ztWindowOpen::statusSet((ztWindow *)e, ZTWIN_ST_CLOSED);
        }
    if (statsWin)
        ztWindowOpen::statusSet(statsWin, ZTWIN_ST_CLOSED);
    if (overlayWin)
        ztWindowOpen::statusSet(overlayWin, ZTWIN_ST_CLOSED);
    // This has to follow closeGL(), which leaves the window in the GL-closed state; here that is
    // replaced by the fully closed one.
    ztWindowOpen::statusSet(this, ZTWIN_ST_CLOSED);
    if (ztCurWindow == this || ztCurWindow == t)
        ztCurWindow = NULL;
    changeMask |= 0x40214;
}

// ---------------------------------------------------------------------
// select

ztWindow *ztWindow::select()
{
    ztWindow *t;
    if (index == ZTWIN_INDEX_OVERLAY) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztWindow::select() ignored - Overlay Windows not supported in Linux");
        return NULL;
    }
    if (index == ZTWIN_INDEX_STATS) {
        // The statistics window is made the first time it is selected. If that fails, the window
        // itself is the target.
        if (statsWin == NULL)
            qv_makeStats();
        t = statsWin ? statsWin : this;
    } else {
        t = this;
    }
    bool targetChanged = false;
    // A new target has to be raised above the one shown before. The local flag also switches off
    // the short way out below and makes the geometry steps run for the new target.
    if (t != selectWin) {
        selectWin = t;
        status |= ZTWIN_ST_RAISE;
        changeMask |= 0x80000;
        targetChanged = true;
    }
    // A current real-time video channel applies its pending changes.
    ztVideoChannel::qv_applyCurRT();
    // A target whose copy of the graphics type is still to be filled (as
    // after its open, which made it current already) goes the whole way.
    if (selectWin == ztCurWindow && !targetChanged && (pending & 0x1f) == 0 &&
        (swapFlags & 0x3) == 0 && (status & 0x1fc000) == 0 &&
        !(t->gfxType && t->gfxType->gfx == -1))
        return t;
    if (swapFlags & 0x1)
        qv_attachSwapGroup();
    if (swapFlags & 0x2)
        qv_setSwapBarrier();
    if (selectWin == NULL)
        return NULL;
    // Selecting a closed window opens it. That has already set up and raised the drawable, so the
    // target no longer counts as changed; NULL is returned if the window is still not open.
    if (!isOpen() || !t->isOpen()) {
        open();
        targetChanged = false;
        if (!isOpen())
            return NULL;
    }
    // The connection is looked up after the possible open, which may have set or changed dpy.
    Display *dsp = dpy && qvDisplayAlive(dpy) ? dpy : qvCurDisplay();
    t->qv_select();

    // The raise bit is cleared only when the raise is really done. For an unmanaged window it
    // stays set.
    if ((winType & ZTWIN_TYPE_X) && index != ZTWIN_INDEX_OVERLAY &&
        (targetChanged || (status & ZTWIN_ST_RAISE)) && dsp) {
        qv_sendRedraw(dsp);
        ztWindow *sel = selectWin;
        if (sel->glDrawable && isManaged() && (sel->status & ZTWIN_ST_KIND_MASK) == ZTWIN_KIND_XWIN) {
            XRaiseWindow(dsp, sel->glDrawable);
            if ((status & ZTWIN_ST_HAS_OVERLAY) && overlayWin && overlayWin->glDrawable)
                XRaiseWindow(dsp, overlayWin->glDrawable);
            XFlush(dsp);
            status &= ~ZTWIN_ST_RAISE;
            changeMask |= 0x200;
        }
    }

    if (t->gfxType) {
        // qv_select() has run by now, so the query for an unfilled type finds the target's context
        // current. A filled type is only passed on.
        if (t->gfxType->gfx == -1) {
            _ztResetGfxType();
            _ztGetGfxMachInfo(dsp, screen, t->gfxType);
            ztWindowOps::noteSamples(t);
            changeMask |= 0x100000;
        } else {
            _ztGfxMachInfo(t->gfxType);
        }
    }

    ztWindow *sel = selectWin;
    if (dsp && (sel->status & ZTWIN_ST_KIND_MASK) == ZTWIN_KIND_XWIN &&
        ((pending & 0x1f) || targetChanged)) {
        // Bit 0x1 stands for a new size and 0x2 for a new origin. A value of 0x7 takes the first
        // branch, which clears the low five bits and leaves 0x10, so that the viewport is set
        // further down.
        if ((pending & 0x3) == 0x3)
            qv_applyOriginSize(dsp);
        else if (pending & 0x1)
            qv_applySize();
        else if (pending & 0x2)
            qv_applyOrigin();
        else if ((status & ZTWIN_ST_AUTO_RESIZE) && (winType & ZTWIN_TYPE_X) &&
                 (targetChanged || (pending & 0x7) || t->origin[0] != origin[0] ||
                  t->origin[1] != origin[1] || t->size[0] != size[0] || t->size[1] != size[1])) {
            // Neither a size nor an origin is pending here, but the target differs or is new. It
            // takes this window's geometry, and its drawables are put at the parent's corner with
            // that size.
            t->origin[0] = origin[0];
            t->origin[1] = origin[1];
            t->size[0] = size[0];
            t->size[1] = size[1];
            ztWindowOpen::resizeDrawables(this, dsp, true);
            t->pending &= ~0x1f;
            pending = 0x10;
            changeMask |= 0x1000c00;
        } else if ((pending & 0x4) && xWin) {
            int y = (status & ZTWIN_ST_ORIGIN_LL) ? qv_getParentHeight(dsp) - origin[1] - size[1]
                                                   : origin[1];
            XMoveResizeWindow(dsp, xWin, origin[0], y, (unsigned)(size[0] > 0 ? size[0] : 1),
                              (unsigned)(size[1] > 0 ? size[1] : 1));
            pending = (uint16_t)((pending & ~0x7) | 0x10);
            changeMask |= 0x1000c00;
        }
    }
    // Bit 0x10 means that the viewport does not match the size yet. Without a current context the
    // bit stays set, and since it also blocks the short way out above, a later select() tries
    // again.
    if ((pending & 0x10) && (status & ZTWIN_ST_AUTO_RESIZE) && glXGetCurrentContext()) {
        glViewport(0, 0, size[0], size[1]);
        glScissor(0, 0, size[0], size[1]);
        pending &= ~0x10;
        changeMask |= 0x1000000;
    }
    return t;
}

void ztWindow::qv_select()
{
    ztWindow *s = selectWin ? selectWin : this;
    // GLX itself is asked as well, because the application may have made another context current
    // behind ztCurWindow. A window with neither context nor drawable has nothing to bind and
    // counts as selected.
    if (s == ztCurWindow &&
        ((glXGetCurrentContext() == s->glCxt && glXGetCurrentDrawable() == s->glDrawable) ||
         (s->glCxt == NULL && s->glDrawable == 0))) {
        if (s->curState)
            qvStateSelect(s->curState);
        return;
    }
    // The current or a newly opened connection is a fallback; a live connection of the window
    // itself wins, since its context and drawable belong there.
    Display *dsp = ztCurXDisplay ? ztCurXDisplay : ztOpenWSConnection(NULL, 1);
    if (s->dpy && qvDisplayAlive(s->dpy))
        dsp = s->dpy;
    bool ok = false;
    if (dsp && s->glCxt && s->glDrawable) {
        _ztStartXErrorProtectedSection(dsp, s->glDrawable);
        ok = glXMakeCurrent(dsp, s->glDrawable, s->glCxt) == True;
        if (_ztEndXErrorProtectedSection(dsp, 1) != 0)
            ok = false;
    }
    if (!ok)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztWindow::select() could not make current on window.Trying default.");
    _enableLumbrecVertexChecking();
    // The window is recorded as current even after a failed attempt. The next qv_select() compares
    // with GLX, finds the mismatch and tries again.
    ztCurWindow = s;
    ztWindow *t = selectWin ? selectWin : this;
    if (t->curState)
        qvStateSelect(t->curState);
}

void ztWindow::swapBuffers()
{
    ztWindow *t = selectWin ? selectWin : this;
    Display *dsp = dpy && qvDisplayAlive(dpy) ? dpy : NULL;
    if (dsp && t->glDrawable && t->glCxt) {
        glXSwapBuffers(dsp, t->glDrawable);
        // Counts swaps that were really requested; a call without a live connection, drawable or
        // context leaves the count alone.
        qvSwapCount++;
    }
}

// ---------------------------------------------------------------------
// geometry application

void ztWindow::qv_updateOriginSize()
{
    Display *dsp = dpy && qvDisplayAlive(dpy) ? dpy : NULL;
    if (dsp == NULL || xWin == 0)
        return;
    Window root, child;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, bw, depth;
    _ztStartXErrorProtectedSection(dsp, xWin);
    Status ok = XGetGeometry(dsp, xWin, &root, &x, &y, &w, &h, &bw, &depth);
    // The origin is where the window sits on its screen (the parent may
    // live inside a window manager's frame), measured as the window's
    // origin mode says.
    if (ok)
        XTranslateCoordinates(dsp, xWin, root, 0, 0, &x, &y, &child);
    // The protected section is closed before the results are judged, so it ends on failure too.
    // After a failure the record keeps its old values.
    int err = _ztEndXErrorProtectedSection(dsp, 1);
    if (!ok || err)
        return;
    // X reports the distance from the top. On a screen 1024 high, a window at y 200 with height
    // 300 gets the lower-left origin 1024 - 200 - 300 = 524.
    if (status & ZTWIN_ST_ORIGIN_LL)
        y = qv_getParentHeight(dsp) - y - (int)h;
    ztWindow *sel = selectWin && selectWin != this ? selectWin : NULL;
    if (x != origin[0] || y != origin[1] || (int)w != size[0] || (int)h != size[1]) {
        origin[0] = x;
        origin[1] = y;
        size[0] = (int)w;
        size[1] = (int)h;
        if (sel) {
            sel->origin[0] = x;
            sel->origin[1] = y;
            sel->size[0] = (int)w;
            sel->size[1] = (int)h;
        }
        // What X reports replaces requests for size and origin that were not yet applied. The new
        // place also makes the stored screen origin stale, which bit 0x8 records for the call
        // below.
        pending |= 0x8;
        pending &= ~0x3;
        changeMask |= 0x1000c00;
    }
    if ((winType & ZTWIN_TYPE_X) && (pending & 0x8))
        qv_updateScreenOrigin(dsp);
}

void ztWindow::qv_updateScreenOrigin(Display *dsp)
{
    dsp = dsp ? dsp : (dpy && qvDisplayAlive(dpy) ? dpy : NULL);
    if (dsp == NULL || xWin == 0)
        return;
    int scr = screenOf(dsp, screen);
    int x = 0, y = 0;
    Window child;
    _ztStartXErrorProtectedSection(dsp, xWin);
    XTranslateCoordinates(dsp, xWin, RootWindow(dsp, scr), 0, 0, &x, &y, &child);
    // On an error bit 0x8 stays set, so the screen origin still counts as unread.
    if (_ztEndXErrorProtectedSection(dsp, 1))
        return;
    // The recorded height is used for the flip, so size must be up to date before this call;
    // qv_updateOriginSize() stores it first for that reason.
    if (status & ZTWIN_ST_ORIGIN_LL)
        y = DisplayHeight(dsp, scr) - size[1] - y;
    if (x != screenOrigin[0] || y != screenOrigin[1]) {
        screenOrigin[0] = x;
        screenOrigin[1] = y;
        changeMask |= 0x400;
    }
    pending &= ~0x8;
    changeMask |= 0x1000000;
}

int ztWindow::qv_getParentHeight(Display *dsp)
{
    // The answer is the height of the screen, read once and kept in screenSize until open()
    // refreshes it. Without any connection it is 0, and nothing is stored.
    if (screenSize[1] > 0)
        return screenSize[1];
    dsp = dsp ? dsp : qvCurDisplay();
    if (dsp == NULL)
        return 0;
    int scr = screenOf(dsp, screen);
    screenSize[1] = DisplayHeight(dsp, scr);
    return screenSize[1];
}

void ztWindow::qv_matchOriginSize(Display *dsp, int x, int y, int w, int h)
{
    dsp = qvDisplayOr(dsp);
    ztWindow *sel = selectWin ? selectWin : this;
    // The target is compared as well as this window, because the two records can drift apart and
    // either difference calls for a resize.
    bool same = origin[0] == x && origin[1] == y && size[0] == w && size[1] == h &&
                sel->origin[0] == x && sel->origin[1] == y && sel->size[0] == w &&
                sel->size[1] == h;
    // Without the auto-resize bit the geometry is not taken over, and only the pending size and
    // origin requests are dropped.
    if ((status & ZTWIN_ST_AUTO_RESIZE) && (pending || !same)) {
        origin[0] = x;
        origin[1] = y;
        size[0] = w;
        size[1] = h;
        pending |= 0x8;
        if (dsp && (winType & ZTWIN_TYPE_X) && sel->glDrawable && sel->glDrawable != xWin) {
            sel->origin[0] = x;
            sel->origin[1] = y;
            sel->size[0] = w;
            sel->size[1] = h;
            if (isManaged())
                ztWindowOpen::resizeDrawables(this, dsp, true);
        }
        if (dsp && isManaged() && (status & ZTWIN_ST_HAS_OVERLAY) && overlayWin &&
            overlayWin != this) {
            // The same geometry is passed down to the overlay. The test against this window keeps
            // the call from repeating itself without end.
            overlayWin->qv_matchOriginSize(dsp, x, y, w, h);
            XFlush(dsp);
        }
        // This follows the assignments above because the lower-left screen origin is worked out
        // from the new height.
        if (isOpen() && (pending & 0x8))
            qv_updateScreenOrigin(dsp);
        pending &= ~0x7;
        pending |= 0x10;
        changeMask |= 0x1000c00;
    }
    pending &= ~0x3;
    changeMask |= 0x1000000;
}

void ztWindow::qv_applyOriginSize(Display *dsp)
{
    dsp = qvDisplayOr(dsp);
    if (dsp && xWin && size[0] > 0 && size[1] > 0) {
        int y = (status & ZTWIN_ST_ORIGIN_LL) ? qv_getParentHeight(dsp) - origin[1] - size[1]
                                               : origin[1];
        // A window as wide or as high as the screen loses its border, and gets it back when it no
        // longer is. ZTWIN_ST_DECORATED remembers the present state, so that the decoration is set
        // only on a change.
        if (!(status & ZTWIN_ST_NOBORDER) &&
            (size[0] == screenSize[0] || size[1] == screenSize[1])) {
            if (status & ZTWIN_ST_DECORATED)
                qvSetXWindowDecoration(dsp, xWin, 0);
            status &= ~ZTWIN_ST_DECORATED;
        } else if (!(status & (ZTWIN_ST_NOBORDER | ZTWIN_ST_DECORATED))) {
            qvSetXWindowDecoration(dsp, xWin, 1);
            status |= ZTWIN_ST_DECORATED;
        }
        // The parent takes the new size with its new place, so that the GL
        // drawable is not clipped by a parent of the old size.
        if (pending & 0x4)
            XMoveResizeWindow(dsp, xWin, origin[0], y, (unsigned)size[0], (unsigned)size[1]);
        else
            XResizeWindow(dsp, xWin, (unsigned)size[0], (unsigned)size[1]);
        if (status & ZTWIN_ST_AUTO_RESIZE)
            ztWindowOpen::resizeDrawables(this, dsp, true);
        if ((status & ZTWIN_ST_HAS_OVERLAY) && overlayWin && overlayWin != this)
            overlayWin->qv_matchOriginSize(dsp, origin[0], origin[1], size[0], size[1]);
        XFlush(dsp);
    }
    // For example, 0x7 becomes 0x10: the requests are done and the viewport is left for select().
    // This also happens when the block above was skipped, as with a width of 0.
    pending = (uint16_t)((pending & ~0x1f) | 0x10);
    changeMask |= 0x1000c00;
}

void ztWindow::qv_applyOrigin()
{
    Display *dsp = dpy && qvDisplayAlive(dpy) ? dpy : NULL;
    if (isOpen() && dsp && xWin && (pending & 0x4)) {
        int y = origin[1];
        if (status & ZTWIN_ST_ORIGIN_LL) {
            // The lower-left corner is placed with the height X has: another
            // client may have resized the window since the record was read.
            int h = size[1];
            Window root;
            int gx, gy;
            unsigned int gw = 0, gh = 0, bw, depth;
            _ztStartXErrorProtectedSection(dsp, xWin);
            const Status ok = XGetGeometry(dsp, xWin, &root, &gx, &gy, &gw, &gh, &bw, &depth);
            // The recorded height is the fallback if X gives none. With a screen height of 1024,
            // an origin of 100 and a real height of 400, y is 524; a recorded height of 300 would
            // have put the window at 624, 100 too low.
            if (_ztEndXErrorProtectedSection(dsp, 0) == 0 && ok && gh > 0)
                h = (int)gh;
            y = qv_getParentHeight(dsp) - origin[1] - h;
        }
        XMoveWindow(dsp, xWin, origin[0], y);
        XFlush(dsp);
    }
    // Only the two origin bits are cleared; a pending size request is not touched.
    pending &= ~0x6;
    changeMask |= 0x1000400;
}

void ztWindow::qv_applySize()
{
    Display *dsp = dpy && qvDisplayAlive(dpy) ? dpy : NULL;
    if (isOpen() && dsp && xWin && size[0] > 0 && size[1] > 0) {
        Window root;
        int x, y;
        unsigned int w = 0, h = 0, bw, depth;
        _ztStartXErrorProtectedSection(dsp, xWin);
        // The size before the change is needed for the border rule below. If the query fails, w
        // and h stay 0 and do not match the screen.
        XGetGeometry(dsp, xWin, &root, &x, &y, &w, &h, &bw, &depth);
        _ztEndXErrorProtectedSection(dsp, 1);
        // The stored origin stays: the reply's x is relative to whatever
        // holds the parent (a window manager's frame).
        if (!(status & ZTWIN_ST_NOBORDER)) {
            if (size[0] == screenSize[0] || size[1] == screenSize[1]) {
                if (status & ZTWIN_ST_DECORATED)
                    qvSetXWindowDecoration(dsp, xWin, 0);
                // The border comes back only if the old size matched the screen in one direction,
                // as when 1280 by 1024 shrinks to 800 by 600 on a screen of that first size.
                // Otherwise the decoration is left alone.
                status &= ~ZTWIN_ST_DECORATED;
            } else if ((int)w == screenSize[0] || (int)h == screenSize[1]) {
                qvSetXWindowDecoration(dsp, xWin, 1);
                status |= ZTWIN_ST_DECORATED;
            }
        }
        XResizeWindow(dsp, xWin, (unsigned)size[0], (unsigned)size[1]);
        if (status & ZTWIN_ST_AUTO_RESIZE)
            ztWindowOpen::resizeDrawables(this, dsp, false);
        if ((status & ZTWIN_ST_HAS_OVERLAY) && overlayWin && overlayWin != this)
            overlayWin->qv_matchOriginSize(dsp, origin[0], origin[1], size[0], size[1]);
        XFlush(dsp);
    }
    // The target's own request is dropped too, or it would be applied a second time when the
    // target is selected.
    if (selectWin)
        selectWin->pending &= ~0x1;
    pending = (uint16_t)((pending & ~0x1) | 0x10);
    changeMask |= 0x1000800;
}

// ---------------------------------------------------------------------
// windows for the duration of a query

namespace {

// What was current before a query window opened: the GLX binding and the matching ztCurWindow,
// which have to be put back together.
struct SavedCurrent {
    Display *dsp;
    GLXContext cxt;
    GLXDrawable draw;
    ztWindow *win;
};

} // namespace

// A stack, with savedDepth as the next free slot. Begin and end calls must therefore be paired,
// the last window opened being the first one ended.
static SavedCurrent savedForQuery[8];
static int savedDepth = 0;

ztWindow *qvQueryWindowBegin(const char *name, bool contextIsEnough)
{
    // NULL means that the caller can work with the context already current, or that no window
    // could be made. Either way nothing is left on the stack, and the NULL may be passed to
    // qvQueryWindowEnd().
    if (ztCurWindow && glXGetCurrentContext())
        return NULL;
    if (contextIsEnough && glXGetCurrentContext())
        return NULL;
    if (savedDepth < 8) {
        SavedCurrent &s = savedForQuery[savedDepth];
        s.dsp = glXGetCurrentDisplay();
        s.cxt = glXGetCurrentContext();
        s.draw = glXGetCurrentDrawable();
        s.win = ztCurWindow;
    }
    // The depth counts on past the eight slots so that the pairs still match. A ninth window is
    // not saved: the depth goes from 8 to 9, and its end brings it back to 8 and restores nothing.
    savedDepth++;
    ztWindow *w = ztWindow::qv_openNewNoPortNoGfxType(name, -1);
    if (w == NULL) {
        savedDepth--;
        return NULL;
    }
    // This reference is the one unrefDelete() gives back at the end of the query.
    w->ref();
    return w;
}

void qvQueryWindowEnd(ztWindow *w)
{
    if (w == NULL)
        return;
    // The connection is read while the window still exists, because it is needed after the window
    // is deleted.
    Display *dsp = w->qv_getDisplay();
    w->unrefDelete(); // destroys its context and X window
    savedDepth--;
    if (savedDepth < 8) {
        SavedCurrent &s = savedForQuery[savedDepth];
        // The earlier binding returns only after the query window is gone. If nothing was current
        // before, the binding is released instead, which brings back that same situation.
        if (s.cxt && s.draw)
            glXMakeCurrent(s.dsp ? s.dsp : dsp, s.draw, s.cxt);
        else if (dsp && qvDisplayAlive(dsp))
            glXMakeCurrent(dsp, None, NULL);
        // Opening the query window had put it in ztCurWindow; the old value goes back so that the
        // pointer does not name a deleted window.
        ztCurWindow = s.win;
    }
}
