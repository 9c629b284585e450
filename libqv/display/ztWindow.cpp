// The window object: fields and defaults, types and modes, geometry
// setters, share groups, child windows, the window list and select index,
// adopted X resources, swap groups, queries, printing, comparing and
// copying. Open, close and select are in winopen.cpp; frame-buffer
// configurations in fbconfig.cpp.
#include <ztWindow.h>
#include <ztNotify.h>

#include "display/display.h"
#include "runtime/classes.h"

#include <GL/gl.h>
#include <string.h>

// Holds the settings of a window and keeps them in step with its X and GLX resources and with
// related windows. Setters change the record and raise bits in changeMask, which qv_copyModified()
// uses to pick fields, and in pending, which marks geometry still to be carried out. Windows in a
// share group take settings from one another through qv_applyShare(), and selectWin names the
// window whose drawable is used. ztWindowOps works across windows: it lists the live ones, passes
// on resources others still use, and keeps as orphans those without an owner. A window must leave
// live() before its resources are dropped.
ztType *ztWindow::classType = NULL;

// The set is allocated on first use and not destroyed at exit, so a window destroyed late, such as
// a static one, can still remove itself.
std::set<ztWindow *> &ztWindowOps::live()
{
    static std::set<ztWindow *> *s = new std::set<ztWindow *>;
    return *s;
}

void ztWindowOps::destroyContext(Display *dsp, GLXContext c)
{
    // GLX puts off destroying a context while it is current, so it is released first.
    if (glXGetCurrentContext() == c)
        glXMakeCurrent(dsp, None, NULL);
    glXDestroyContext(dsp, c);
    // A context must be destroyed once. Clearing ownCxt in the live windows and removing the
    // orphan entry leaves no record that would lead to a second destruction. Uses in glCxt are not
    // cleared here; dropDisplay() does that itself.
    for (ztWindow *w : live())
        if (w->ownCxt == c)
            w->ownCxt = NULL;
    std::vector<Orphan> &o = orphans();
    for (size_t i = 0; i < o.size(); i++)
        if (o[i].cxt == c) {
            o.erase(o.begin() + (long)i);
            break;
        }
}

// Contexts and X windows whose creator is gone while another window still uses them. Like live(),
// the list survives until the process ends.
std::vector<ztWindowOps::Orphan> &ztWindowOps::orphans()
{
    static std::vector<Orphan> *o = new std::vector<Orphan>;
    return *o;
}

// Looks through the fields for use and for ownership. The zero half of an entry is skipped, since
// an entry for an X window would otherwise match each window that has no context.
bool ztWindowOps::orphanInUse(const Orphan &e)
{
    for (ztWindow *w : live()) {
        if (e.cxt && (w->glCxt == e.cxt || w->ownCxt == e.cxt))
            return true;
        if (e.win && (w->xWin == e.win || w->glDrawable == e.win || w->ownXWin == e.win ||
                      w->ownDrawable == e.win))
            return true;
    }
    return false;
}

// An entry describes a context or an X window, with the other value zero. The same resource is not
// entered twice, which would destroy it twice.
void ztWindowOps::keepOrphan(Display *dsp, GLXContext c, ztXID win)
{
    for (const Orphan &e : orphans())
        if (e.dsp == dsp && e.cxt == c && e.win == win)
            return;
    orphans().push_back({dsp, c, win});
}

void ztWindowOps::reapOrphans()
{
    std::vector<Orphan> &o = orphans();
    // The index moves on only when an entry is kept; after an erase the next entry has slid into
    // the same place.
    for (size_t i = 0; i < o.size();) {
        // A copy, because the entry is erased before its resource is destroyed and
        // destroyContext() edits the same list.
        Orphan e = o[i];
        // When the connection is gone its resources went with it, so the entry is dropped without
        // calling X.
        bool alive = qvDisplayAlive(e.dsp);
        if (alive && orphanInUse(e)) {
            i++;
            continue;
        }
        o.erase(o.begin() + (long)i);
        if (!alive)
            continue;
        if (e.cxt)
            destroyContext(e.dsp, e.cxt);
        else
            XDestroyWindow(e.dsp, e.win);
    }
}

// Closes and cleans the windows that use this connection and returns whether one of them was open.
// The connection must still be usable, as contexts are destroyed on it here.
bool ztWindowOps::dropDisplay(Display *dsp)
{
    // The windows are gathered first because dpy, which selects them, is cleared further down.
    std::vector<ztWindow *> on;
    for (ztWindow *w : live())
        if (w->dpy == dsp)
            on.push_back(w);
    bool wasOpen = false;
    for (ztWindow *w : on)
        if (w->isOpen()) {
            wasOpen = true;
            w->close();
        }
    // Contexts a closed window still names (a copy, the share group's
    // context, one made and replaced), and the orphans of the connection.
    std::set<GLXContext> cxts;
    // A set, because several windows can name the same context and it must be destroyed once.
    for (ztWindow *w : on) {
        if (w->glCxt)
            cxts.insert(w->glCxt);
        if (w->ownCxt)
            cxts.insert(w->ownCxt);
    }
    std::vector<Orphan> &o = orphans();
    for (size_t i = 0; i < o.size();) {
        if (o[i].dsp != dsp) {
            i++;
            continue;
        }
        if (o[i].cxt)
            cxts.insert(o[i].cxt);
        o.erase(o.begin() + (long)i);
    }
    for (GLXContext c : cxts) {
        destroyContext(dsp, c);
        // Goes through all live windows, not just those gathered above, so that no glCxt keeps
        // naming a destroyed context.
        for (ztWindow *w : live())
            if (w->glCxt == c)
                w->glCxt = NULL;
    }
    // The X resources go with the connection.
    for (ztWindow *w : on) {
        w->xWin = w->glDrawable = 0;
        w->ownXWin = w->ownDrawable = w->ownColormap = 0;
        w->cxtFailed = 0;
        setVisual(w, NULL, 0);
        w->glxFBConfig = NULL;
        setHeld(w->curState, (ztState *)NULL, qvStateRelease);
        w->status = (w->status & ~(unsigned int)(ZTWIN_ST_OPEN_MASK | ZTWIN_ST_KIND_MASK)) |
                    ZTWIN_ST_CLOSED;
        w->dpy = NULL;
        // The bits for the X window, drawable, context, visual and state, the same ones that
        // qv_copyModified() reads: 0x4, 0x8, 0x10, 0x20 and 0x2000.
        w->changeMask |= 0x203c;
        if (ztCurWindow == w)
            ztCurWindow = NULL;
    }
    return wasOpen;
}

// Gives up the context this window created. If passOn() reports no other user, it is destroyed. If
// there is a user but ownership is still here, it becomes an orphan for reapOrphans(). Otherwise
// the other window now owns it.
void ztWindowOps::dropOwnContext(ztWindow *self, Display *dsp)
{
    GLXContext c = self->ownCxt;
    if (c == NULL)
        return;
    if (!passOn(self, c, &ztWindow::glCxt, &ztWindow::ownCxt)) {
        if (dsp)
            destroyContext(dsp, c);
    } else if (self->ownCxt == c && dsp) {
        keepOrphan(dsp, c, 0);
    }
    // The destructor has already taken self out of live(), so destroyContext() does not reach this
    // field and it is cleared here.
    if (self->ownCxt == c)
        self->ownCxt = NULL;
}

// The same three outcomes as dropOwnContext(), for an X window. The member pointers say which pair
// of fields is meant: xWin with ownXWin, or glDrawable with ownDrawable.
void ztWindowOps::dropOwnXWindow(ztWindow *self, Display *dsp, ztXID ztWindow::*use,
                                 ztXID ztWindow::*own)
{
    ztXID x = self->*own;
    if (x == 0)
        return;
    if (!passOn(self, x, use, own)) {
        if (dsp)
            XDestroyWindow(dsp, x);
    } else if (self->*own == x && dsp) {
        keepOrphan(dsp, NULL, x);
    }
    if (self->*own == x)
        self->*own = 0;
}

namespace {

// Status bit of each mode 1-6.
unsigned int modeBit(int mode)
{
    // Indexed by the mode number, so mode 3 gives 0x10. A result of 0 tells the callers that the
    // mode is unknown.
    static const unsigned int bits[7] = {0, 0x01, 0x04, 0x10, 0x40, 0x08, 0x80};
    return (mode >= 1 && mode <= 6) ? bits[mode] : 0;
}

// The target must have 256 bytes. Filling the tail with zeros matters to compare(), which looks at
// the whole array: after a shorter name no bytes of the longer one remain.
void copyName(char *dst, const char *src)
{
    if (src == NULL)
        src = "";
    // At most 255 characters, the rest of the 256 bytes zero.
    size_t n = strnlen(src, 255);
    memcpy(dst, src, n);
    memset(dst + n, 0, 256 - n);
}

// A new share or swap group list in the arena of `owner`.
ztList *newGroup(ztWindow *owner)
{
    ztList *l = new (owner->getArena()) ztList(ZTLIST_ELT_SIZE, 4);
    return l;
}

void releaseList(ztList *l) { l->unrefDelete(); }

bool isChildType(unsigned int type)
{
    return (type & (ZTWIN_TYPE_OVERLAY | ZTWIN_TYPE_STATS)) != 0;
}

} // namespace


// Puts two windows into one group, where g selects the share or the swap group. The rule kept in
// each branch is that a member holds one reference on its list. Returns false only if a new list
// could not be made.
bool ztWindowOps::joinGroups(ztWindow *self, ztWindow *other, ztList *ztWindow::*g,
                             void (*joined)(ztWindow *w, bool moved))
{
    ztList *mine = self->*g, *theirs = other->*g;
    if (mine && theirs) {
        theirs->ref(); // kept alive while its members move
        for (int i = 0; i < theirs->num; i++) {
            ztWindow *m = (ztWindow *)theirs->array[i];
            if (mine->search(m) >= 0)
                continue;
            // For a moved member the new list gains a reference and the old one loses it. The old
            // array is not edited, so the loop index stays valid.
            mine->add(m);
            mine->ref();
            m->*g = mine;
            theirs->unref();
            if (joined)
                joined(m, true);
        }
        // With two members and no other holder the old list had two references plus the extra one.
        // The two moves leave one, and releasing that deletes the list.
        theirs->unrefDelete();
    } else if (mine) {
        mine->add(other);
        mine->ref();
        other->*g = mine;
        if (joined)
            joined(other, false);
    } else if (theirs) {
        theirs->insert(0, self);
        theirs->ref();
        self->*g = theirs;
        if (joined)
            joined(self, false);
    } else {
        ztList *l = newGroup(self);
        if (l == NULL)
            return false;
        l->add(self);
        l->add(other);
        // One reference for each of the two members.
        l->ref();
        l->ref();
        self->*g = l;
        other->*g = l;
        if (joined) {
            joined(self, false);
            joined(other, false);
        }
    }
    return true;
}

bool ztWindowOps::adoptScreen(ztWindow *self, Display *dsp, Window w, bool checkScreen,
                              const char *mismatch, XWindowAttributes *wa)
{
    // The window comes from outside and may already be gone. An X error is caught here and
    // answered with false, before the record has been changed.
    _ztStartXErrorProtectedSection(dsp, w);
    Status ok = XGetWindowAttributes(dsp, w, wa);
    if (_ztEndXErrorProtectedSection(dsp, 1) != 0 || !ok)
        return false;
    int ws = XScreenNumberOfScreen(wa->screen);
    // On a conflict the recorded screen stays and the caller's message is printed with the
    // window's screen and then the recorded one. The screen size below is taken from the window's
    // real screen in either case.
    if (checkScreen && self->screen >= 0 && ws != self->screen)
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, mismatch, ws, (int)self->screen);
    else
        self->screen = (int16_t)ws;
    self->screenSize[0] = WidthOfScreen(wa->screen);
    self->screenSize[1] = HeightOfScreen(wa->screen);
    return true;
}

void ztWindowOps::setChild(ztWindow *self, ztWindow *&slot, ztWindow *w, bool destroy)
{
    if (w == slot)
        return;
    // A window can be its own child, as qv_makeStats() arranges. That link is not counted, because
    // a window holding itself would keep its count above zero for good.
    if (w && w != self)
        w->ref();
    ztWindow *old = slot;
    slot = w;
    if (old && old != self) {
        // With destroy set, an old child that nobody else holds is deleted; without it the count
        // merely goes down.
        if (destroy)
            old->unrefDelete();
        else
            old->unref();
    }
}

void ztWindow::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_WINDOW);
}

QV_CLASS_INIT(QV_CLASS_WINDOW, ztWindow::init)

ztWindow::ztWindow()
    : glHandle(-1), index(-1), winType(ZTWIN_TYPE_X), status(0x611), screen(-1), pending(0),
      shareMask(0x202), changeMask(0), swapBarrier(0), swapFlags(0), visualId(0),
      multisamples(-1), depthBits(-1), stencilBits(-1), displaceBias(-1.0f), gfxType(NULL),
      glCxt(NULL), xWin(0), glDrawable(0), curState(NULL), winList(NULL), fbConfig(NULL),
      glxFBConfig(NULL), overlayWin(NULL), statsWin(NULL), selectWin(this), shareGroup(NULL),
      swapGroup(NULL), attrBuf(NULL), attrInUse(NULL), dpy(NULL), ownXWin(0), ownDrawable(0),
      ownColormap(0), ownCxt(NULL), visualOwned(0), cxtFailed(0)
{
    init();
    setType(classType);
    // From here on the window counts as a user or owner when resources are handed over or reaped.
    ztWindowOps::live().insert(this);
    // Here -1 stands for not set. The size setters refuse such values, so -1 does not come from
    // them.
    origin[0] = origin[1] = -1;
    size[0] = size[1] = -1;
    screenOrigin[0] = screenOrigin[1] = -1;
    aspect[0] = aspect[1] = -1;
    screenSize[0] = screenSize[1] = -1;
    zRange[0] = zRange[1] = -1;
    name[0] = '\0';
    connName[0] = '\0';
    // Owned by this window and freed in the destructor. The allocation may fail, which is why
    // users of gfxType test it first.
    gfxType = (_ztGfxType *)ztMemory::malloc(sizeof(_ztGfxType), getArena());
    if (gfxType) {
        memset(gfxType, 0, sizeof *gfxType);
        gfxType->gfx = -1;
        gfxType->glExt = -1;
        gfxType->glTexExt = -1;
        gfxType->zMin = gfxType->zMax = gfxType->zBits = -1;
        gfxType->sysVal13 = gfxType->sysVal14 = gfxType->sysVal15 = -1;
        gfxType->statsDepthBits = 15;
        gfxType->reserved21 = 1;
    }
}

// ---------------------------------------------------------------------
// names, modes, types

void ztWindow::setName(const char *n)
{
    copyName(name, n);
    changeMask |= 0x1;
}

void ztWindow::setMode(int mode, int on)
{
    changeMask |= 0x200;
    // An overlay or stats window cannot have such windows itself. Only switching the mode on is
    // refused; switching it off goes through.
    if (mode == ZTWIN_HAS_OVERLAY && on && isChildType(winType)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztWindow::setMode() - can't have overlay on overlay or stats windows");
        return;
    }
    if (mode == ZTWIN_HAS_STATS && on && isChildType(winType)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztWindow::setMode() - can't do stats on overlay or stats windows");
        return;
    }
    unsigned int bit = modeBit(mode);
    if (bit == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztWindw::setMode() - - bad mode %d", mode);
        return;
    }
    if (on)
        status |= bit;
    else
        status &= ~bit;
}

// An unknown mode gives 0, the same answer as a mode that is off; just the warning tells them
// apart.
int ztWindow::getMode(int mode) const
{
    unsigned int bit = modeBit(mode);
    if (bit == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztWindow::getMode() - bad mode %d", mode);
        return 0;
    }
    return (status & bit) ? 1 : 0;
}

void ztWindow::setWinType(unsigned int type)
{
    if (type & ~(unsigned int)ZTWIN_TYPE_MASK)
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE,
                 "ztWindow::setWinType() -- possibly bad type mask 0x%x", type);
    // Bits outside the mask are dropped after the message, and the X bit is added whatever the
    // caller asked for.
    winType = (type & ZTWIN_TYPE_MASK) | ZTWIN_TYPE_X;
    changeMask |= 0x40;
}

// ---------------------------------------------------------------------
// geometry

// What X's window geometry holds: a width and height of 1 to 65535 and
// coordinates of 16 bits. A value beyond would wrap on its way to the
// server (and give channels a size the window never has).
static bool sizeFits(int w, int h) { return w > 0 && h > 0 && w <= 65535 && h <= 65535; }

// Takes a long long so that the caller can add and subtract int values without overflow before the
// range test.
static bool fits16(long long v) { return v >= -32768 && v <= 32767; }

bool ztWindowOps::originFits(const ztWindow *w, int x, int y, int h)
{
    if (!fits16(x) || !fits16(y))
        return false;
    const int screenHeight = w->screenSize[1];
    if (!(w->status & ZTWIN_ST_ORIGIN_LL) || screenHeight <= 0)
        return true;
    // With a lower-left origin X gets the flipped coordinate, so that one must fit as well. On a
    // screen 1080 high, y = 0 and h = 480 give 600; y = -32768 fits by itself but gives 33368 and
    // is refused.
    return fits16((long long)screenHeight - y - h);
}

// Refuses a bad size or origin before changing anything. When another window is selected, its
// record and pending bits are kept the same as those of this one.
void ztWindow::setOriginSize(int x, int y, int w, int h)
{
    if (!sizeFits(w, h)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztWindow::setOriginSize() - Bad window size [%d, %d]",
                 w, h);
        return;
    }
    if (!ztWindowOps::originFits(this, x, y, h)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztWindow::setOriginSize() - Bad window origin [%d, %d]", x, y);
        return;
    }
    ztWindow *sel = selectWin;
    bool same = origin[0] == x && origin[1] == y && size[0] == w && size[1] == h;
    if (same && sel && sel != this)
        same = sel->origin[0] == x && sel->origin[1] == y && sel->size[0] == w &&
               sel->size[1] == h;
    // The record of an open window may be stale (another client moved or
    // resized it, and its event is not read yet): the request goes to X
    // whatever the record says.
    if (same && !isOpen())
        return;
    origin[0] = x;
    origin[1] = y;
    size[0] = w;
    size[1] = h;
    pending |= 0x1f;
    if (sel && sel != this) {
        sel->origin[0] = x;
        sel->origin[1] = y;
        sel->size[0] = w;
        sel->size[1] = h;
        sel->pending |= 0x1f;
    }
    // Explicit geometry ends full screen; setFullScreen() therefore raises the flag again after
    // its call to this method.
    status &= ~ZTWIN_ST_FULLSCREEN;
    // Origin 0x400, size 0x800, status 0x200 and pending 0x1000000, as read by qv_copyModified().
    changeMask |= 0x1000e00;
}

void ztWindow::setOrigin(int x, int y)
{
    // The height already recorded enters the check, because flipping a lower-left origin depends
    // on it.
    if (!ztWindowOps::originFits(this, x, y, size[1])) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztWindow::setOrigin() - Bad window origin [%d, %d]",
                 x, y);
        return;
    }
    ztWindow *sel = selectWin;
    bool changed = origin[0] != x || origin[1] != y;
    // The selected window may have drifted from this record, so a difference there also counts as
    // a change.
    if (sel && sel != this && (sel->origin[0] != x || sel->origin[1] != y))
        changed = true;
    if (!changed && !isOpen())
        return;
    origin[0] = x;
    origin[1] = y;
    // The parent moves at the next select (an open window's too).
    pending |= ZTWIN_PEND_ORIGIN | ZTWIN_PEND_MOVE;
    if (sel && sel != this) {
        sel->origin[0] = x;
        sel->origin[1] = y;
    }
    status &= ~ZTWIN_ST_FULLSCREEN;
    changeMask |= 0x1000400;
}

// Like setOriginSize() for the size alone. The selected window gets the new size and its own
// pending bit 0x1.
void ztWindow::setSize(int w, int h)
{
    if (!sizeFits(w, h)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztWindow::setSize() - Bad window size [%d, %d]", w,
                 h);
        return;
    }
    ztWindow *sel = selectWin;
    bool changed = size[0] != w || size[1] != h;
    if (sel && sel != this && (sel->size[0] != w || sel->size[1] != h))
        changed = true;
    if (!changed && !isOpen())
        return;
    size[0] = w;
    size[1] = h;
    pending |= 0x5;
    if (sel && sel != this) {
        sel->size[0] = w;
        sel->size[1] = h;
        sel->pending |= 0x1;
    }
    status &= ~ZTWIN_ST_FULLSCREEN;
    changeMask |= 0x1000a00;
}

void ztWindow::setFullScreen()
{
    // The geometry needs a current display and a screen it has. Without them just the flag is set
    // and the recorded size stays.
    if (screen >= 0) {
        Display *d = qvCurDisplay();
        if (d && screen < ScreenCount(d)) {
            screenSize[0] = DisplayWidth(d, screen);
            screenSize[1] = DisplayHeight(d, screen);
            setOriginSize(0, 0, screenSize[0], screenSize[1]);
        }
    }
    // Comes after setOriginSize(), which clears this flag.
    status |= ZTWIN_ST_FULLSCREEN;
    changeMask |= 0x200;
}

void ztWindow::setAspect(int x, int y)
{
    aspect[0] = (int16_t)x;
    aspect[1] = (int16_t)y;
    changeMask |= 0x1000;
}

void ztWindow::getAspect(int *x, int *y) const
{
    if (x)
        *x = aspect[0];
    if (y)
        *y = aspect[1];
}

// Reports the record without asking X; getCurOriginSize() updates it first. Either pointer may be
// NULL.
void ztWindow::getOrigin(int *x, int *y) const
{
    if (x)
        *x = origin[0];
    if (y)
        *y = origin[1];
}

void ztWindow::getSize(int *w, int *h) const
{
    if (w)
        *w = size[0];
    if (h)
        *h = size[1];
}

void ztWindow::getScreenOrigin(int *x, int *y) const
{
    if (x)
        *x = screenOrigin[0];
    if (y)
        *y = screenOrigin[1];
}

void ztWindow::getCurOriginSize(int *x, int *y, int *w, int *h)
{
    qv_updateOriginSize();
    getOrigin(x, y);
    getSize(w, h);
}

// Gives the position on the screen instead of the one in the parent, by translating the window's
// corner to the root window. Without a live connection or an X window it falls back to the
// recorded origin.
void ztWindow::getCurScreenOriginSize(int *x, int *y, int *w, int *h)
{
    qv_updateOriginSize();
    getSize(w, h);
    Display *d = dpy && qvDisplayAlive(dpy) ? dpy : NULL;
    if ((winType & ZTWIN_TYPE_X) && xWin && d) {
        int scr = screen >= 0 && screen < ScreenCount(d) ? screen : DefaultScreen(d);
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(d, xWin, RootWindow(d, scr), 0, 0, &rx, &ry, &child);
        // Measures from the bottom edge instead of the top: a display height of 1080, a window
        // height of 480 and a top at 100 give 500.
        if (status & ZTWIN_ST_ORIGIN_LL)
            ry = DisplayHeight(d, scr) - size[1] - ry;
        screenOrigin[0] = rx;
        screenOrigin[1] = ry;
        pending &= ~0x8;
        changeMask |= 0x1000400;
        if (x)
            *x = rx;
        if (y)
            *y = ry;
        return;
    }
    getOrigin(x, y);
}

void ztWindow::setScreen(int s)
{
    if (s == screen)
        return;
    Display *d = qvCurDisplay();
    // A screen that is too high is lowered to the last one: on a display with two screens, 5
    // becomes 1. Without a display the number is stored unchecked.
    if (d && s > ScreenCount(d) - 1) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE,
                 "ztWindow::setScreen() - screen %d too high - using max screen %d", s,
                 ScreenCount(d) - 1);
        s = ScreenCount(d) - 1;
    }
    screen = (int16_t)s;
    changeMask |= 0x2;
}

void ztWindow::setWSConnectionName(const char *n)
{
    copyName(connName, n);
    // The screen number is worked out from the stored copy of the name, so the name has to be in
    // place first.
    screen = (int16_t)_ztClampWSConnectionScreen("ztWindow", connName, sizeof connName, NULL);
    status |= ZTWIN_ST_CONN_NAME;
    changeMask |= 0x202;
}

// ---------------------------------------------------------------------
// share groups

void ztWindow::setShare(unsigned int mask)
{
    // The mask has 16 bits. It is stored before the group is updated, because the members copy it
    // from here.
    mask &= 0xffff;
    if (mask == shareMask)
        return;
    shareMask = mask;
    if (shareGroup)
        qv_updateShareGroup(mask);
    changeMask |= 0x80;
}

// Makes other share the settings of this window and puts both into one share group. Returns 0 on
// success or when they already share a group, and -1 for NULL, for two known screens that differ,
// or when no list could be made.
int ztWindow::attach(ztWindow *other)
{
    if (other == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztWindow::attach() - Null ztWindow.");
        return -1;
    }
    if (other == this || (shareGroup && other->shareGroup == shareGroup))
        return 0;
    if (screen >= 0 && other->screen >= 0 && screen != other->screen) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztWindow::attach: window screens don't match: %d %d",
                 screen, other->screen);
        return -1;
    }
    // If one screen is unknown, it is taken from the window that knows it.
    if (screen < 0 && other->screen >= 0)
        screen = other->screen;
    else if (other->screen < 0 && screen >= 0)
        other->screen = screen;

    // The mask goes over first because qv_applyShare() looks at the receiver's own mask to decide
    // what to take. It also runs before the groups are joined, so that other passes the settings
    // on to its former group.
    other->shareMask = shareMask;
    other->qv_applyShare(this);

    if (!ztWindowOps::joinGroups(this, other, &ztWindow::shareGroup, NULL))
        return -1;
    changeMask |= 0x100;
    other->changeMask |= 0x100;
    return 0;
}

// Leaves `w`'s share group: removes it from the list and releases its
// reference on the list.
static void leaveGroup(ztList *&group, ztWindow *w)
{
    ztList *g = group;
    if (g == NULL)
        return;
    // The parameter refers to the member itself, which is cleared before the list may be deleted
    // by the release below.
    group = NULL;
    g->remove(w);
    g->unrefDelete();
}

// Takes other out of the group the two have in common. With NULL only this window is marked as
// changed. The result is 0 in each case.
int ztWindow::detach(ztWindow *other)
{
    changeMask |= 0x100;
    if (other) {
        other->changeMask |= 0x100;
        // The other window leaves this window's group (the design marks
        // both windows and changes no list, which kept it in the group).
        if (other != this && shareGroup && other->shareGroup == shareGroup) {
            leaveGroup(other->shareGroup, other);
            // A group of one is no group.
            if (shareGroup && shareGroup->num < 2)
                leaveGroup(shareGroup, this);
        }
    }
    return 0;
}

// Pulls settings from master into this window, chosen by the receiver's shareMask. The mask is
// read once at the start, since it may be replaced near the end.
void ztWindow::qv_applyShare(ztWindow *master)
{
    if (master == NULL || master == this)
        return;
    unsigned int m = shareMask;
    bool child = isChildType(winType);
    if (m & ZTWIN_SHARE_TYPE) {
        // The overlay and stats bits remain the receiver's own; otherwise a child window would
        // take on the kind of its parent.
        unsigned int own = winType & (ZTWIN_TYPE_OVERLAY | ZTWIN_TYPE_STATS);
        winType = (master->winType & ~(unsigned int)(ZTWIN_TYPE_OVERLAY | ZTWIN_TYPE_STATS)) |
                  own;
        changeMask |= 0x40;
    }
    if (m & ZTWIN_SHARE_MODE) {
        // A child takes fewer status bits. Mask 0x77 leaves out 0x08 and 0x80, which are the bits
        // of modes 5 and 6.
        if (child)
            status = (status & ~0x77u) | (master->status & 0x77u);
        else
            status = (status & ~0x700000ffu) | (master->status & 0x700000ffu);
        changeMask |= 0x200;
    }
    if (m & ZTWIN_SHARE_WSWIN) {
        xWin = master->xWin;
        changeMask |= 0x4;
    }
    if ((m & ZTWIN_SHARE_FBCONFIG) && master->fbConfig != fbConfig) {
        ztWindowOps::copyVisual(this, master);
        changeMask |= 0x20;
    }
    if (m & ZTWIN_SHARE_WSDRAWABLE) {
        glDrawable = master->glDrawable;
        changeMask |= 0x8;
    }
    if (m & ZTWIN_SHARE_GLCXT) {
        glCxt = master->glCxt;
        changeMask |= 0x10;
    }
    if ((m & ZTWIN_SHARE_STATE) && master->curState != curState) {
        ztWindowOps::setHeld(curState, master->curState, qvStateRelease);
        changeMask |= 0x2000;
    }
    if (m & ZTWIN_SHARE_FBCONFIG_ID) {
        visualId = master->visualId;
        changeMask |= 0x20;
    }
    if ((m & ZTWIN_SHARE_OVERLAY) && !child) {
        ztWindowOps::setChild(this, overlayWin,
                              ztWindowOps::childOf(master, master->overlayWin, this), false);
        changeMask |= 0x4000;
    }
    if ((m & ZTWIN_SHARE_STATS) && !child) {
        ztWindowOps::setChild(this, statsWin,
                              ztWindowOps::childOf(master, master->statsWin, this), false);
        changeMask |= 0x8000;
    }
    if (shareMask != master->shareMask) {
        shareMask = master->shareMask;
        changeMask |= 0x80;
    }
    // Passes the settings on only to a group that differs from the master's. Members of the same
    // group are already visited by the master's loop, and updating them from here as well would
    // send the calls round in circles.
    if (shareGroup && shareGroup != master->shareGroup)
        qv_updateShareGroup(shareMask);
}

void ztWindow::qv_updateShareGroup(unsigned int flags)
{
    // The flags serve only as a gate: zero means nothing to share. What is really taken depends on
    // the mask of each receiving member.
    if (shareGroup == NULL || shareGroup->num < 2 || flags == 0)
        return;
    for (int i = 0; i < shareGroup->num; i++) {
        ztWindow *m = (ztWindow *)shareGroup->array[i];
        if (m && m != this)
            m->qv_applyShare(this);
    }
}

// ---------------------------------------------------------------------
// child windows, window list, select index

void ztWindowOps::setChildWin(ztWindow *self, ztWindow *&slot, ztWindow *w,
                              unsigned int modeBit, unsigned int shareFlag, unsigned int change)
{
    // Setting the child that is already there changes nothing, neither the mode bit nor the group.
    if (w == slot)
        return;
    // The previous child is dropped without being deleted.
    setChild(self, slot, w, false);
    // Attaching gives the child the shared settings and the group before its geometry is looked at
    // below.
    if (w && w != self)
        self->attach(w);
    // An open parent already has its real geometry, so the record is brought up to date and the
    // child's size is marked as pending. A full-screen parent makes the child full screen too.
    if (w && self->isOpen() && self->glCxt && self->screen >= 0) {
        if (self->winType & ZTWIN_TYPE_X)
            self->qv_updateOriginSize();
        if (w != self) {
            w->pending |= 0x1;
            w->changeMask |= 0x1000000;
            if (self->status & ZTWIN_ST_FULLSCREEN) {
                if (modeBit == ZTWIN_ST_HAS_STATS)
                    w->setFullScreen();
                else
                    w->status |= ZTWIN_ST_FULLSCREEN;
            }
        }
    }
    if (w)
        self->status |= modeBit;
    else
        self->status &= ~modeBit;
    // The slot and the mode bit are final at this point, so the members see the finished state.
    self->qv_updateShareGroup(shareFlag);
    self->changeMask |= change;
}

void ztWindow::setOverlayWin(ztWindow *w)
{
    ztWindowOps::setChildWin(this, overlayWin, w, ZTWIN_ST_HAS_OVERLAY, ZTWIN_SHARE_OVERLAY,
                             0x4200);
}

void ztWindow::setStatsWin(ztWindow *w)
{
    ztWindowOps::setChildWin(this, statsWin, w, ZTWIN_ST_HAS_STATS, ZTWIN_SHARE_STATS, 0x8200);
}

void ztWindow::qv_makeOverlay()
{
    ztWindow *o = new (getArena()) ztWindow();
    if (o == NULL)
        return;
    char n[256];
    // The name is cut to 245 characters: with the 10 of the suffix and the final zero this fills
    // the 256 bytes exactly.
    snprintf(n, sizeof n, "%.245s - Overlay", name);
    o->setName(n);
    o->winType = (winType & ~(unsigned int)(ZTWIN_TYPE_STATS | ZTWIN_TYPE_OVERLAY)) |
                 ZTWIN_TYPE_OVERLAY;
    // The screen size is not among the shared settings, so it is copied by hand.
    o->screenSize[0] = screenSize[0];
    o->screenSize[1] = screenSize[1];
    // Widened before attach(), which copies the mask to the new window and shares by it.
    shareMask |= 0x210;
    ztWindowOps::setChild(this, overlayWin, o, false);
    attach(o);
    status |= ZTWIN_ST_HAS_OVERLAY;
    changeMask |= 0x4200;
}

void ztWindow::qv_makeStats()
{
    // Stays 0 without a configuration or a display, which then counts as having no stencil bits.
    int have = 0;
    Display *d = qvCurDisplay();
    if (fbConfig && d)
        glXGetConfig(d, qvVis(fbConfig), GLX_STENCIL_SIZE, &have);
    int need = qvStatsDepthComplexityBits();
    // With too few stencil bits a separate window is made for the statistics. Otherwise this
    // window serves itself: if 4 bits are needed and 8 are there, statsWin points to this window,
    // uncounted.
    if (have < need) {
        ztWindow *s = new (getArena()) ztWindow();
        if (s == NULL)
            return;
        char n[256];
        snprintf(n, sizeof n, "%.247s - Stats", name);
        s->setName(n);
        s->winType = winType | ZTWIN_TYPE_STATS;
        s->screenSize[0] = screenSize[0];
        s->screenSize[1] = screenSize[1];
        shareMask |= 0x210;
        ztWindowOps::setChild(this, statsWin, s, false);
        attach(s);
    } else {
        ztWindowOps::setChild(this, statsWin, this, false);
    }
    status |= ZTWIN_ST_HAS_STATS;
    changeMask |= 0x8200;
}

// Holds one reference on the list. The index and the selected window stay as they are until they
// are set again.
void ztWindow::setWinList(ztList *list)
{
    if (list == winList)
        return;
    ztWindowOps::setHeld(winList, list, releaseList);
    changeMask |= 0x10000;
}

ztWindow *ztWindow::getSelect()
{
    ztWindow *w = NULL;
    if (index == ZTWIN_INDEX_STATS)
        w = statsWin;
    else if (index == ZTWIN_INDEX_OVERLAY)
        w = overlayWin;
    else if (index == ZTWIN_INDEX_SELF)
        w = this;
    else if (index >= 0 && winList && index < winList->num) {
        void *e = winList->array[index];
        // The element must be exactly a ztWindow; one of a derived type is not accepted.
        if (e && ztMemory::isExactType(e, classType))
            w = (ztWindow *)e;
    }
    if (w == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztWindow::getSelect() - bad win index: %d", index);
        // A bad index keeps the current selection instead of returning NULL, so copy() has to put
        // a usable window into selectWin before it calls this.
        return selectWin;
    }
    return w;
}

void ztWindow::setIndex(int i)
{
    if (i == index)
        return;
    if (i == ZTWIN_INDEX_OVERLAY) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztWindow::setIndex() ignored - Overlay Windows not supported in Linux");
        return;
    }
    if (i >= 0) {
        if (winList == NULL)
            return;
        // An index beyond the end is let through. getSelect() below then warns and returns the
        // present selection.
        if (i < winList->num) {
            void *e = winList->array[i];
            if (e == NULL || !ztMemory::isExactType(e, classType)) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                         "ztWindow::setIndex() - list element %d is not a ztWindow - can't "
                         "select.",
                         i);
                return;
            }
        }
    }
    ztWindow *old = selectWin;
    index = i;
    ztWindow *sel;
    if (i == ZTWIN_INDEX_STATS) {
        // The stats window is made the first time it is selected. If that fails, the window falls
        // back to selecting itself.
        if (statsWin == NULL)
            qv_makeStats();
        sel = statsWin;
    } else if (i == ZTWIN_INDEX_SELF)
        sel = this;
    else
        sel = getSelect();
    if (sel == NULL)
        sel = this;
    selectWin = sel;
    // With auto resize the newly selected window takes the size of the one it replaces, so the
    // visible size does not jump. The size is only recorded here and left pending.
    if ((status & ZTWIN_ST_AUTO_RESIZE) && old && sel != old &&
        (sel->size[0] != old->size[0] || sel->size[1] != old->size[1])) {
        sel->size[0] = old->size[0];
        sel->size[1] = old->size[1];
        pending |= 0x1;
        changeMask |= 0x1000800;
    }
    status |= ZTWIN_ST_RAISE;
    changeMask |= 0x20200;
}

// ---------------------------------------------------------------------
// adopted X resources

void ztWindow::setWSWindow(Display *dsp, Window w)
{
    if (w == xWin)
        return;
    dsp = qvDisplayOr(dsp);
    xWin = w;
    if (dsp)
        dpy = dsp;
    XWindowAttributes wa;
    // The geometry is looked at only for an X window other than the drawable, with a display at
    // hand.
    if (dsp && (winType & ZTWIN_TYPE_X) && w && w != glDrawable) {
        if (ztWindowOps::adoptScreen(this, dsp, w, glDrawable != 0,
                                     "qvWinWSWindow() - screen of %d wsWin doesn't match "
                                     "existing screen %d.",
                                     &wa)) {
            bool unmanaged = (winType & ZTWIN_TYPE_UNMANAGED) ||
                             (selectWin && (selectWin->winType & ZTWIN_TYPE_UNMANAGED));
            // For a managed window with a known size the record wins and is sent to X. For others
            // the window wins and qv_updateOriginSize() reads its geometry.
            if (!unmanaged && size[0] > 0 && size[1] > 0 && (status & ZTWIN_ST_AUTO_RESIZE)) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "setWSWindow - Force size of WS Win");
                // A lower-left origin is flipped against the height of the
                // screen just read; the stored origin keeps its measure.
                int y = (status & ZTWIN_ST_ORIGIN_LL) ? qv_getParentHeight(dsp) - origin[1] - size[1]
                                                      : origin[1];
                XMoveResizeWindow(dsp, w, origin[0], y, (unsigned)size[0],
                                  (unsigned)size[1]);
                XFlush(dsp);
            } else {
                qv_updateOriginSize();
            }
        }
    }
    qv_updateShareGroup(ZTWIN_SHARE_WSWIN);
    changeMask |= 0x4;
}

void ztWindow::setWSDrawable(Display *dsp, Drawable d)
{
    if (d == glDrawable)
        return;
    dsp = qvDisplayOr(dsp);
    glDrawable = d;
    if (dsp)
        dpy = dsp;
    if (d) {
        status &= ~ZTWIN_ST_KIND_MASK;
        // The pbuffer type answers the question of the kind without asking X. Without a display
        // the drawable is taken for an X window.
        if (winType & ZTWIN_TYPE_PBUFFER) {
            status |= ZTWIN_KIND_PBUFFER;
        } else {
            unsigned int kind = dsp ? _ztGetXWindowType(dsp, d, screen) : ZTWIN_KIND_XWIN;
            // A pixmap cannot change its size, so auto resize goes off, and from here on it is
            // handled like an unmanaged pbuffer.
            if (kind == ZTWIN_KIND_PIXMAP) {
                status &= ~ZTWIN_ST_AUTO_RESIZE;
                winType |= ZTWIN_TYPE_UNMANAGED | ZTWIN_TYPE_PBUFFER;
                status |= ZTWIN_KIND_PBUFFER;
            } else {
                status |= ZTWIN_KIND_XWIN;
            }
        }
        changeMask |= 0x200;
        ztWindow *sel = selectWin ? selectWin : this;
        XWindowAttributes wa;
        // Only an X window that is not also the parent window is measured and resized; position 0,
        // 0 is relative to its parent.
        if (dsp && (sel->status & ZTWIN_ST_KIND_MASK) == ZTWIN_KIND_XWIN && d != xWin) {
            if (ztWindowOps::adoptScreen(this, dsp, d, true,
                                         "ztWindow::setWSDrawable() - screen of %d wsWin "
                                         "doesn'tmatch existing screen %d.",
                                         &wa)) {
                if (size[0] > 0 && size[1] > 0 && (status & ZTWIN_ST_AUTO_RESIZE)) {
                    XMoveResizeWindow(dsp, d, 0, 0, (unsigned)size[0], (unsigned)size[1]);
                    XFlush(dsp);
                }
            }
        }
        // Comes after the test above, which needs the old value: a drawable set without a parent
        // window serves as both.
        if (xWin == 0)
            xWin = d;
    }
    // The depth range belonged to the old drawable; negative values make qv_query() read it again.
    zRange[0] = zRange[1] = -1;
    qv_updateShareGroup(0x470);
    changeMask |= 0x8;
}

void ztWindow::setGLCxt(GLXContext cxt)
{
    // Takes the context into use without recording it in ownCxt, so it is not counted as created
    // by this window.
    glCxt = cxt;
    qv_updateShareGroup(ZTWIN_SHARE_GLCXT);
    changeMask |= 0x10;
}

Drawable ztWindow::getCurWSDrawable() const
{
    // Drawing goes to the selected window, which need not be this one.
    return selectWin ? selectWin->glDrawable : glDrawable;
}

void ztWindow::qv_sendRedraw(Display *dsp)
{
    dsp = qvDisplayOr(dsp);
    if (dsp == NULL || xWin == 0)
        return;
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xexpose.type = Expose;
    ev.xexpose.display = dsp;
    ev.xexpose.window = xWin;
    ev.xexpose.x = origin[0];
    ev.xexpose.y = origin[1];
    ev.xexpose.width = size[0];
    ev.xexpose.height = size[1];
    // A count of 0 says that no further expose events follow, which programs commonly wait for
    // before they redraw.
    ev.xexpose.count = 0;
    XSendEvent(dsp, xWin, True, ExposureMask, &ev);
    XFlush(dsp);
}

// ---------------------------------------------------------------------
// swap groups

void ztWindow::attachSwapGroup(ztWindow *other)
{
    if (other == NULL || other == this || (swapGroup && other->swapGroup == swapGroup))
        return;
    // A window newly put in a group has its joining pending; one moved
    // over from another group is only marked.
    ztWindowOps::joinGroups(this, other, &ztWindow::swapGroup, [](ztWindow *w, bool moved) {
        // Bit 0x1 in swapFlags marks the joining as still to be done, and 0xa00000 records the
        // changed flags and group for qv_copyModified().
        if (!moved) {
            w->swapFlags |= 0x1;
            w->changeMask |= 0xa00000;
        }
        w->changeMask |= 0x200000;
    });
    changeMask |= 0x200000;
}

void ztWindow::detachSwapGroup()
{
    if (glDrawable) {
        swapFlags |= 0x1;
        qv_detachSwapGroup();
    }
    leaveGroup(swapGroup, this);
    changeMask |= 0xa00000;
}

void ztWindow::setSwapBarrier(int b)
{
    if (b == swapBarrier)
        return;
    // A barrier can be set but not taken back: 0 is refused, a negative value such as -3 counts as
    // 1, and a window that already has a barrier keeps it.
    if (b == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "Detaching a SwapGroup from a barrier is not authorized");
        return;
    }
    if (b < 0)
        b = 1;
    if (swapBarrier != 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztWindow::setSwapBarrier - win %p is already attached to a group, itself "
                 "attached to the %d barrier\n So it is not possible to attach it to the %d "
                 "barrier",
                 (void *)this, swapBarrier, b);
        return;
    }
    if (swapGroup) {
        // An inconsistent group is reported with its members, and the work then goes on.
        if (swapGroup->search(this) < 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
                     "ztWindow::qv_setSwapBarrier win %s %p has a swapGroup, but is not in his "
                     "swap group !",
                     name, (void *)this);
            for (int i = 0; i < swapGroup->num; i++) {
                ztWindow *m = (ztWindow *)swapGroup->array[i];
                ztNotify(ZT_NFY_WARN, ZT_NFY_MORE, "%d: %s %p", i, m ? m->name : "",
                         (void *)m);
            }
        }
        for (int i = 0; i < swapGroup->num; i++) {
            ztWindow *m = (ztWindow *)swapGroup->array[i];
            if (m == NULL)
                continue;
            m->swapBarrier = (int16_t)b;
            m->swapFlags |= 0x2;
            m->changeMask |= 0xc00000;
        }
        // Set apart from the loop, so the window gets its barrier even if the list does not
        // contain it.
        swapBarrier = (int16_t)b;
        swapFlags |= 0x2;
        changeMask |= 0xc00000;
    } else {
        // Without a group the window starts one of its own and holds the single reference on it.
        // Flags 0x3 ask for both the joining and the barrier.
        ztList *l = newGroup(this);
        if (l == NULL)
            return;
        l->add(this);
        l->ref();
        swapGroup = l;
        swapBarrier = (int16_t)b;
        swapFlags |= 0x3;
        changeMask |= 0xe00000;
    }
}

void ztWindow::qv_attachSwapGroup()
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Linux: qv_attachSwapGroup not supported [%d %s]\n",
             __LINE__, "ztWindow");
}

void ztWindow::qv_setSwapBarrier()
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
             "Linux: ztWindow::qv_setSwapBarrier not supported [%d %s]\n", __LINE__, "ztWindow");
}

void ztWindow::qv_detachSwapGroup()
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Linux: qv_detachSwapGroup not supported [%d %s]\n",
             __LINE__, "ztWindow");
}

// ---------------------------------------------------------------------
// queries and small accessors

int ztWindow::isManaged()
{
    // Being unmanaged in either place is enough: the window itself or the one it has selected.
    if (winType & ZTWIN_TYPE_UNMANAGED)
        return 0;
    if (selectWin && (selectWin->winType & ZTWIN_TYPE_UNMANAGED))
        return 0;
    return 1;
}

int ztWindow::qv_isWindow()
{
    ztWindow *sel = selectWin ? selectWin : this;
    return (sel->status & ZTWIN_ST_KIND_MASK) == ZTWIN_KIND_XWIN;
}

namespace {

// Makes `win`'s context current for a query when another (or none) is;
// remembers what was current so that it can be put back.
struct QueryCurrent {
    Display *dsp = NULL;
    GLXContext prevCxt = NULL;
    GLXDrawable prevDraw = 0;
    Display *prevDsp = NULL;
    // Set only after a successful switch, so the destructor leaves the current context alone when
    // nothing was changed.
    bool switched = false;

    QueryCurrent(ztWindow *win, Display *d) : dsp(d)
    {
        GLXContext cur = glXGetCurrentContext();
        // No switch is needed if the context is already current, and none is possible without a
        // context or a display.
        if (cur == win->getGLCxt() || win->getGLCxt() == NULL || d == NULL)
            return;
        prevCxt = cur;
        prevDraw = glXGetCurrentDrawable();
        prevDsp = glXGetCurrentDisplay();
        // The context of this window is paired with the drawable of the selected one.
        Drawable dr = win->getCurWSDrawable();
        if (dr && glXMakeCurrent(d, dr, win->getGLCxt()))
            switched = true;
    }
    ~QueryCurrent()
    {
        if (!switched)
            return;
        // Puts back what was current before; releases the context when
        // nothing was.
        if (prevCxt && prevDraw)
            glXMakeCurrent(prevDsp ? prevDsp : dsp, prevDraw, prevCxt);
        else
            glXMakeCurrent(dsp, None, NULL);
    }
};

void badWinToken(const char *fn, int token)
{
    // The bits are tested from the highest down, so a token with several of them, such as
    // 0x600000, is reported by the higher one, here as a ZTFTR_ token.
    if (token & 0x800000)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "%s - bad query token 0x%x. Cannot accept ZTQFTR_ queries; use a ZTQWIN_ token.",
                 fn, token);
    else if (token & 0x400000)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "%s - bad query token 0x%x. Cannot accept ZTFTR_ queries; use a ZTQWIN_ token.",
                 fn, token);
    else if (token & 0x200000)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "%s - bad query token 0x%x. Cannot accept ZTQSYS_ queries; use a ZTQWIN_ token.",
                 fn, token);
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s - unknown query 0x%x. Use a ZTQWIN_ token.", fn,
                 token);
}

} // namespace

// Writes one int and returns its size in bytes, 4, or returns 0 for an unknown token and writes
// nothing. Some answers come from the record, the others from the visual by way of glxAttr.
int ztWindow::qv_query(int token, int *dst)
{
    Display *d = dpy && qvDisplayAlive(dpy) ? dpy : qvCurDisplay();
    int glxAttr = 0;
    int v = 0;
    switch (token) {
    case ZTQWIN_BLUE_SIZE: glxAttr = GLX_BLUE_SIZE; break;
    case ZTQWIN_ALPHA_SIZE: glxAttr = GLX_ALPHA_SIZE; break;
    case ZTQWIN_BUFFER_SIZE: glxAttr = GLX_BUFFER_SIZE; break;
    case ZTQWIN_DOUBLE_BUFFERED: glxAttr = GLX_DOUBLEBUFFER; break;
    case ZTQWIN_STEREO_BUFFERED: glxAttr = GLX_STEREO; break;
    case ZTQWIN_AUX_BUFFER_COUNT: glxAttr = GLX_AUX_BUFFERS; break;
    case ZTQWIN_ACCUM_BLUE_SIZE: glxAttr = GLX_ACCUM_BLUE_SIZE; break;
    case ZTQWIN_ACCUM_ALPHA_SIZE: glxAttr = GLX_ACCUM_ALPHA_SIZE; break;
    case ZTQWIN_DEPTH_SIZE: v = depthBits; break;
    case ZTQWIN_SAMPLE_COUNT: v = multisamples; break;
    case ZTQWIN_STENCIL_SIZE: v = stencilBits; break;
    case ZTQWIN_DEPTH_MIN:
    case ZTQWIN_DEPTH_MAX:
        // The depth range is read from GL on first need, which takes a current context, and is
        // then kept. GL maps 0 to 1 onto the integer range, so the default range reads as 0 and
        // 2147483647.
        if ((zRange[0] < 0 || zRange[1] < 0) && isOpen() && glXGetCurrentContext()) {
            GLint r[2] = {0, 0};
            glGetIntegerv(GL_DEPTH_RANGE, r);
            zRange[0] = r[0];
            zRange[1] = r[1];
        }
        v = token == ZTQWIN_DEPTH_MIN ? zRange[0] : zRange[1];
        break;
    default:
        badWinToken("ztWindow::query()", token);
        return 0;
    }
    if (glxAttr) {
        ztWindow *sel = selectWin ? selectWin : this;
        XVisualInfo *vi = qvVis(sel->fbConfig ? sel->fbConfig : fbConfig);
        // Without a visual or a display the answer stays 0.
        if (vi && d)
            glXGetConfig(d, vi, glxAttr, &v);
    }
    *dst = v;
    return 4;
}

int ztWindow::query(int token, int *dst)
{
    if (!isOpen()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztWindow::query - can't query an unopened window.");
        return 0;
    }
    if (dst == NULL)
        return 0;
    // Lives to the end of the function, so the earlier context comes back after the value has been
    // read.
    QueryCurrent cur(this, ztGetCurWSConnection());
    return qv_query(token, dst);
}

int ztWindow::mQuery(const int *tokens, int *dst)
{
    if (!isOpen()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztWindow::mQuery - can't query an unopened window.");
        return 0;
    }
    if (tokens == NULL || dst == NULL)
        return 0;
    QueryCurrent cur(this, ztGetCurWSConnection());
    int total = 0;
    // The token list ends with a 0.
    for (const int *t = tokens; *t; t++) {
        int n = qv_query(*t, dst);
        // Moves on by whole ints. An unknown token adds nothing, so later values close up: three
        // tokens with a bad one in the middle fill two ints and return 8.
        dst += n / 4;
        total += n;
    }
    return total;
}

void ztWindow::qv_getZRange(int *zmin, int *zmax) const
{
    if (zmin)
        *zmin = zRange[0];
    if (zmax)
        *zmax = zRange[1];
}

void ztWindow::qv_setZRange(int zmin, int zmax, int bits)
{
    zRange[0] = zmin;
    zRange[1] = zmax;
    depthBits = bits;
    changeMask |= 0x100000;
}

void ztWindow::qv_setGfxType(int t)
{
    if (gfxType)
        gfxType->gfx = (int64_t)t;
    changeMask |= 0x100000;
}

void ztWindow::qv_setTexType(int t)
{
    if (gfxType)
        gfxType->tex = (int64_t)t;
    changeMask |= 0x100000;
}

void ztWindow::qv_setLocalHwType(int t)
{
    if (gfxType)
        gfxType->localHwType = t;
    changeMask |= 0x100000;
}

void ztWindow::qv_setMachType(int t)
{
    if (gfxType)
        gfxType->machType = t;
    changeMask |= 0x100000;
}

// Passes the linked objects to fn. Links that are not set arrive as NULL, so fn has to cope with
// that.
void ztWindow::qv_refWin(void (*fn)(void *))
{
    if (fn == NULL)
        return;
    fn(overlayWin);
    fn(statsWin);
    fn(winList);
    fn(shareGroup);
}

// ---------------------------------------------------------------------
// object operations

ztWindow::~ztWindow()
{
    // Done first, so that the searches through live() below do not take this window for a user of
    // its own resources.
    ztWindowOps::live().erase(this);
    leaveGroup(shareGroup, this);
    ztWindowOps::setChild(this, overlayWin, NULL, true);
    ztWindowOps::setChild(this, statsWin, NULL, true);
    ztWindowOps::setHeld(winList, (ztList *)NULL, releaseList);
    leaveGroup(swapGroup, this);

    // X and GLX resources this window created go with it, so that a
    // window (a hidden query window above all) leaves nothing behind;
    // what another window still uses goes over to that window.
    Display *d = dpy && qvDisplayAlive(dpy) ? dpy : NULL;
    if (d) {
        // The context goes before the windows, so that it is no longer current on one that is
        // being destroyed.
        ztWindowOps::dropOwnContext(this, d);
        // If one X window plays both parts, the call below handles it; dropping it here as well
        // would destroy it twice.
        if (ownDrawable != ownXWin)
            ztWindowOps::dropOwnXWindow(this, d, &ztWindow::glDrawable, &ztWindow::ownDrawable);
        ztWindowOps::dropOwnXWindow(this, d, &ztWindow::xWin, &ztWindow::ownXWin);
        if (ownColormap)
            XFreeColormap(d, ownColormap);
        XFlush(d);
    }
    // What this window was the last to use, with nobody left to own it.
    ztWindowOps::reapOrphans();
    if (ztCurWindow == this)
        ztCurWindow = NULL;

    ztMemory::free(gfxType);
    gfxType = NULL;
    ztWindowOps::dropLists(this);
    ztWindowOps::setVisual(this, NULL, 0);
    ztWindowOps::setHeld(curState, (ztState *)NULL, qvStateRelease);
}


int ztWindow::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztWindow *o = (const ztWindow *)other;
#define ZT_CMP(a, b)                                                        \
    if ((r = qvCmp(a, b)) != 0)                                               \
        return r;
    ZT_CMP(index, o->index);
    ZT_CMP(winType, o->winType);
    ZT_CMP(status, o->status);
    ZT_CMP(shareMask, o->shareMask);
    ZT_CMP(origin[0], o->origin[0]);
    ZT_CMP(origin[1], o->origin[1]);
    ZT_CMP(screenOrigin[0], o->screenOrigin[0]);
    ZT_CMP(screenOrigin[1], o->screenOrigin[1]);
    ZT_CMP(size[0], o->size[0]);
    ZT_CMP(size[1], o->size[1]);
    // Pointers are compared by address: two windows with equal but separate configurations count
    // as different.
    ZT_CMP((uintptr_t)fbConfig, (uintptr_t)o->fbConfig);
    ZT_CMP((uintptr_t)glxFBConfig, (uintptr_t)o->glxFBConfig);
    ZT_CMP(xWin, o->xWin);
    ZT_CMP(glDrawable, o->glDrawable);
    ZT_CMP((uintptr_t)glCxt, (uintptr_t)o->glCxt);
    ZT_CMP((uintptr_t)overlayWin, (uintptr_t)o->overlayWin);
    ZT_CMP((uintptr_t)statsWin, (uintptr_t)o->statsWin);
    ZT_CMP((uintptr_t)shareGroup, (uintptr_t)o->shareGroup);
    ZT_CMP(screen, o->screen);
    ZT_CMP(aspect[0], o->aspect[0]);
    ZT_CMP(aspect[1], o->aspect[1]);
#undef ZT_CMP
    // The whole array is compared and the result reduced to -1, 0 or 1.
    r = memcmp(name, o->name, sizeof name);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int ztWindow::copy(const ztMemory *srcMem)
{
    int r = parentCopy(srcMem, 0);
    if (r != 2)
        return r;
    const ztWindow *src = (const ztWindow *)srcMem;
    // The values are copied into the record this window already owns; the pointer itself is not
    // shared.
    if (gfxType && src->gfxType)
        _ztCopyGfxType(gfxType, src->gfxType);
    winType = src->winType;
    // A copied child window takes only the bits in 0x77 and keeps the rest of its own status;
    // another window takes over the status whole.
    if (isChildType(src->winType))
        status = (status & ~0x77u) | (src->status & 0x77u);
    else
        status = src->status;
    shareMask = src->shareMask;
    index = src->index;
    selectWin = this; // recomputed below once the list is in place
    origin[0] = src->origin[0];
    origin[1] = src->origin[1];
    screenOrigin[0] = src->screenOrigin[0];
    screenOrigin[1] = src->screenOrigin[1];
    size[0] = src->size[0];
    size[1] = src->size[1];
    // The copy refers to the same X resources and context, but owns none of
    // them: only the window that created a resource destroys it.
    glCxt = src->glCxt == NULL || src->cxtFailed ? NULL : src->glCxt;
    xWin = src->xWin;
    glDrawable = src->glDrawable;
    dpy = src->dpy;
    // Held objects are shared, each with a reference of this window's own.
    ztWindowOps::setHeld(curState, src->curState, qvStateRelease);
    ztWindowOps::setHeld(winList, src->winList, releaseList);
    ztWindowOps::copyVisual(this, src);
    glxFBConfig = src->glxFBConfig;
    visualId = src->visualId;
    ztWindowOps::setChild(this, overlayWin, ztWindowOps::childOf(src, src->overlayWin, this),
                          true);
    ztWindowOps::setChild(this, statsWin, ztWindowOps::childOf(src, src->statsWin, this), true);
    swapFlags = src->swapFlags;
    swapBarrier = src->swapBarrier;
    // Attribute lists are duplicated, never shared between two windows.
    ztWindowOps::copyLists(this, src);
    screen = src->screen;
    screenSize[0] = src->screenSize[0];
    screenSize[1] = src->screenSize[1];
    aspect[0] = src->aspect[0];
    aspect[1] = src->aspect[1];
    zRange[0] = src->zRange[0];
    zRange[1] = src->zRange[1];
    displaceBias = src->displaceBias;
    depthBits = src->depthBits;
    multisamples = src->multisamples;
    stencilBits = src->stencilBits;
    memcpy(name, src->name, sizeof name);
    memcpy(connName, src->connName, sizeof connName);
    // Works from the index, the list and the child windows, so these have to be copied before it.
    selectWin = getSelect();
    if (selectWin != this) {
        // The selected window keeps its geometry, and a difference from the copied one is marked
        // as pending: 0x2 for the origin, 0x1 for the size.
        if (selectWin->origin[0] != origin[0] || selectWin->origin[1] != origin[1])
            pending |= 0x2;
        if (selectWin->size[0] != size[0] || selectWin->size[1] != size[1])
            pending |= 0x1;
    }
    return 1;
}

// Copies the groups of fields named by mask, whose bits mean the same as in changeMask. The order
// of the steps matters where a later one reads what an earlier one has copied.
void ztWindow::qv_copyModified(const ztWindow *src, unsigned int mask)
{
    if (src == NULL || src == this)
        return;
    if (mask & 0x1)
        memcpy(name, src->name, sizeof name);
    if (mask & 0x2) {
        screen = src->screen;
        screenSize[0] = src->screenSize[0];
        screenSize[1] = src->screenSize[1];
        memcpy(connName, src->connName, sizeof connName);
    }
    if (mask & 0x4)
        xWin = src->xWin;
    if (mask & 0x8)
        glDrawable = src->glDrawable;
    if (mask & 0x10) {
        glCxt = src->cxtFailed ? NULL : src->glCxt;
        // The open state and the kind belong to the context and travel with it; the other status
        // bits stay.
        status = (status & ~(ZTWIN_ST_OPEN_MASK | ZTWIN_ST_KIND_MASK)) |
                 (src->status & (ZTWIN_ST_OPEN_MASK | ZTWIN_ST_KIND_MASK));
    }
    if (mask & 0x20) {
        ztWindowOps::copyVisual(this, src);
        glxFBConfig = src->glxFBConfig;
        visualId = src->visualId;
        status = (status & ~ZTWIN_ST_KIND_MASK) | (src->status & ZTWIN_ST_KIND_MASK);
        if (src->attrInUse) {
            // The buffer is made on first need. If that fails, the attribute list in use stays as
            // it was.
            if (attrBuf == NULL)
                attrBuf = (int *)ztMemory::malloc(ZT_FB_ATTR_MAX * sizeof(int), getArena());
            if (attrBuf) {
                memcpy(attrBuf, src->attrInUse, ZT_FB_ATTR_MAX * sizeof(int));
                // Both pointers may name the same buffer; freeing it then would release the list
                // just written.
                if (attrInUse && attrInUse != attrBuf)
                    ztMemory::free(attrInUse);
                attrInUse = attrBuf;
            }
        }
    }
    if (mask & 0x40)
        winType = src->winType;
    if (mask & 0x80)
        shareMask = src->shareMask;
    if (mask & 0x100)
        ztWindowOps::setHeld(shareGroup, src->shareGroup, releaseList);
    if (mask & 0x200) {
        // Tests the type after it may have been replaced above. The two long masks are exact
        // complements, so each status bit comes from one side only.
        if (isChildType(winType))
            status = (status & ~0x77u) | (src->status & 0x77u);
        else
            status = (status & 0xfcd0ff00u) | (src->status & 0x032f00ffu);
    }
    // NULL when the window selects itself, so its geometry is not written twice.
    ztWindow *sel = selectWin && selectWin != this ? selectWin : NULL;
    if (mask & 0x400) {
        origin[0] = src->origin[0];
        origin[1] = src->origin[1];
        // The pending bits are added to those already here; only mask bit 0x1000000 at the end
        // replaces them.
        pending |= src->pending;
        if (sel) {
            sel->origin[0] = origin[0];
            sel->origin[1] = origin[1];
            sel->pending |= src->pending;
        }
    }
    if (mask & 0x800) {
        size[0] = src->size[0];
        size[1] = src->size[1];
        pending |= src->pending;
        if (sel) {
            sel->size[0] = size[0];
            sel->size[1] = size[1];
            sel->pending |= src->pending;
        }
    }
    if (mask & 0x1000) {
        aspect[0] = src->aspect[0];
        aspect[1] = src->aspect[1];
    }
    if (mask & 0x2000)
        ztWindowOps::setHeld(curState, src->curState, qvStateRelease);
    if (mask & 0x4000)
        ztWindowOps::setChild(this, overlayWin, ztWindowOps::childOf(src, src->overlayWin, this),
                              true);
    if (mask & 0x8000)
        ztWindowOps::setChild(this, statsWin, ztWindowOps::childOf(src, src->statsWin, this),
                              true);
    if (mask & 0x10000)
        setWinList(src->winList);
    if (mask & 0x20000)
        index = src->index;
    // Comes after the list, the index and the child windows, because getSelect() reads them.
    if (mask & 0x80000)
        selectWin = getSelect();
    if (mask & 0x100000) {
        if (gfxType && src->gfxType)
            _ztCopyGfxType(gfxType, src->gfxType);
        zRange[0] = src->zRange[0];
        zRange[1] = src->zRange[1];
        displaceBias = src->displaceBias;
        depthBits = src->depthBits;
        multisamples = src->multisamples;
        stencilBits = src->stencilBits;
        visualId = src->visualId;
    }
    if (mask & 0x200000)
        ztWindowOps::setHeld(swapGroup, src->swapGroup, releaseList);
    if (mask & 0x400000)
        swapBarrier = src->swapBarrier;
    if (mask & 0x800000)
        swapFlags = src->swapFlags;
    if (mask & 0x1000000)
        pending = src->pending;
}

int ztWindow::print(unsigned int which, unsigned int, const char *prefix, FILE *file) const
{
    if (prefix == NULL)
        prefix = "";
    if (file == NULL)
        file = stderr;
    fprintf(file, "%sztWindow: %p\n", prefix, (const void *)this);
    fprintf(file, "%s\tName: %s\n", prefix, name);
    fprintf(file, "%s\tWSConnection: %s\n", prefix, connName);
    fprintf(file, "%s\tScreen: %d\n", prefix, (int)screen);
    fprintf(file, "%s\tOrigin: %d, %d (screen: %d %d)\n", prefix, origin[0], origin[1],
            screenOrigin[0], screenOrigin[1]);
    fprintf(file, "%s\tSize: %d,  %d\n", prefix, size[0], size[1]);
    fprintf(file, "%s\tType: 0x%x", prefix, winType);
    if (winType) {
        fprintf(file, " =");
        if (winType & ZTWIN_TYPE_NOPORT)
            fprintf(file, " NOPORT");
        if (winType & ZTWIN_TYPE_X)
            fprintf(file, " X");
        if (winType & ZTWIN_TYPE_OVERLAY)
            fprintf(file, " OVERLAY");
        if (winType & ZTWIN_TYPE_STATS)
            fprintf(file, " STATS");
        fprintf(file, "\n");
    }
    fprintf(file, "%s\tShareMask: 0x%x\n", prefix, shareMask);
    fprintf(file, "%s\tModes: \n", prefix);
    fprintf(file, "%s\t\tNOBORDER: %d\n", prefix, (status & ZTWIN_ST_NOBORDER) ? 1 : 0);
    fprintf(file, "%s\t\tORIGIN_LL: %d\n", prefix, (status & ZTWIN_ST_ORIGIN_LL) ? 1 : 0);
    fprintf(file, "%s\t\tWIN_MODE_AUTO_RESIZE: %d\n", prefix,
            (status & ZTWIN_ST_AUTO_RESIZE) ? 1 : 0);
    fprintf(file, "%s\t\tEXIT: %d\n", prefix, (status & ZTWIN_ST_EXIT) ? 1 : 0);
    fprintf(file, "%s\t\tHAS_OVERLAY: %d\n", prefix, (status & ZTWIN_ST_HAS_OVERLAY) ? 1 : 0);
    fprintf(file, "%s\t\tHAS_STATS: %d\n", prefix, (status & ZTWIN_ST_HAS_STATS) ? 1 : 0);
    fprintf(file, "%s\tWinList: %d wins\n", prefix, winList ? winList->num : 0);
    // A non-zero first argument adds the frame-buffer details.
    if (which) {
        fprintf(file, "%s\tFramebuffer Configuration: \n", prefix);
        if (winType & ZTWIN_TYPE_X)
            fprintf(file, "%s\t\tX Visual Id: 0x%x\n", prefix, visualId);
        if (!(winType & 0x5)) {
            fprintf(file, "%s\t\tMultisamples: %d\n", prefix, multisamples);
            fprintf(file, "%s\t\tDepth: %d\n", prefix, depthBits);
            fprintf(file, "%s\t\tStencil: %d\n", prefix, stencilBits);
        }
    }
    return 1;
}
