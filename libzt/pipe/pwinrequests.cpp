// The life of a pipe window around its X window: open, close and configure
// requests and the draw stage's step that serves them, what the X events
// of the window do to it, the application stage's window update, and the
// watch on X errors that closes a window whose X window is gone.
#include <ztPipeWindow.h>
#include <ztInit.h>
#include <ztNotify.h>
#include <ztPipe.h>
#include <ztPipeVideoChannel.h>

#include "pipe/pwin.h"

#include <X11/Xlib.h>
#include <set>

namespace {

// The pipe windows alive, and the X ids of windows known to be destroyed
// (what the X server says of them later is of no interest).
std::set<ztPipeWindow *> &liveWindows()
{
    static std::set<ztPipeWindow *> *s = new std::set<ztPipeWindow *>;
    return *s;
}

std::set<ztXID> &goneIds()
{
    static std::set<ztXID> *s = new std::set<ztXID>;
    return *s;
}

XErrorHandler chained = NULL;
bool watching = false;

void reportLost(ztPipeWindow *pw, Display *dsp, ztXID id, int code)
{
    char text[256] = "";
    XGetErrorText(dsp, code, text, sizeof text);
    ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR,
             "ztPipeWindow - X error on window 0x%lx of %s: %s. The window is closed.",
             (unsigned long)id, pw->nb_getName(), text);
}

// Errors on a pipe window's X windows mark the window, which closes at its
// next step (nothing can be asked of the server here); the others go on
// to the handler in force before.
int watchErrors(Display *dsp, XErrorEvent *ev)
{
    const ztXID id = ev->resourceid;
    if (id != 0) {
        for (ztPipeWindow *pw : liveWindows())
            if (ztPWinOps::holds(pw, id)) {
                if (ztPWinOps::markLost(pw, id))
                    reportLost(pw, dsp, id, ev->error_code);
                return 0;
            }
        if (goneIds().count(id))
            return 0;
    }
    return chained ? chained(dsp, ev) : 0;
}

// Put in front of the handler in force once a window has opened (by then
// the connection layer's report of X errors is in place behind it).
void watchXErrors()
{
    if (watching)
        return;
    chained = XSetErrorHandler(watchErrors);
    watching = true;
}

// The window-manager protocol atoms of a display, looked up until they
// exist (a server without a window manager may have neither).
bool deleteProtocol(Display *dsp, Atom *del, Atom *protocolsOut = NULL)
{
    static Display *atomsOf = NULL;
    static Atom protocols = None, deleteWindow = None;
    if (atomsOf != dsp || protocols == None || deleteWindow == None) {
        atomsOf = dsp;
        protocols = XInternAtom(dsp, "WM_PROTOCOLS", True);
        deleteWindow = XInternAtom(dsp, "WM_DELETE_WINDOW", True);
    }
    *del = deleteWindow;
    if (protocolsOut)
        *protocolsOut = protocols;
    return protocols != None && deleteWindow != None;
}

// The window a geometry event (configure, reparent, gravity) tells of.
ztXID geometryWindow(const XEvent *ev)
{
    switch (ev->type) {
    case ConfigureNotify:
        return ev->xconfigure.window;
    case ReparentNotify:
        return ev->xreparent.window;
    case GravityNotify:
        return ev->xgravity.window;
    default:
        return 0;
    }
}

// XCheckIfEvent's test: a geometry event of the window `arg` points to.
Bool isGeometryEvent(Display *, XEvent *ev, XPointer arg)
{
    return geometryWindow(ev) == *reinterpret_cast<const ztXID *>(arg) ? True : False;
}

} // namespace

void ztPWinOps::enter(ztPipeWindow *pw) { liveWindows().insert(pw); }

void ztPWinOps::leave(ztPipeWindow *pw) { liveWindows().erase(pw); }

bool ztPWinOps::holds(const ztPipeWindow *pw, ztXID id)
{
    return id == pw->xWin || id == pw->eventWin || id == pw->drawWin ||
           id == pw->win->getWSWindow() || id == pw->win->getWSDrawable();
}

bool ztPWinOps::markLost(ztPipeWindow *pw, ztXID id)
{
    if (pw->lostId != 0)
        return false;
    pw->lostId = id;
    return true;
}

void ztPipeWindow::checkXErrors()
{
    const ztXID id = lostId;
    if (id == 0)
        return;
    lostId = 0;
    lostXWindow(id);
}

// X window `gone` of the window was destroyed: the window forgets it (and
// the GL window inside it), releases its context without a request on
// them, and counts as closed.
void ztPipeWindow::lostXWindow(ztXID gone)
{
    Display *dsp = win->qv_getDisplay();
    const ztXID parent = win->getWSWindow(), drawable = win->getWSDrawable();
    bool parentGone = gone == parent || gone == xWin || gone == eventWin;
    const bool drawableGone = parentGone || gone == drawable || gone == drawWin;
    if (!parentGone && parent && dsp)
        parentGone = _ztGetXWindowType(dsp, parent, win->getScreen()) == 0;
    for (ztXID id : {gone, xWin, eventWin, drawWin})
        if (id && (parentGone || id == gone))
            goneIds().insert(id);
    if (dsp) {
        if (drawableGone && drawable) {
            goneIds().insert(drawable);
            win->setWSDrawable(dsp, 0);
        }
        if (parentGone && parent) {
            goneIds().insert(parent);
            win->setWSWindow(dsp, 0);
        }
        win->close();
    }
    zt_closeEvent();
}

/* ---------------- requests ---------------- */

void ztPipeWindow::nb_config() { zt_config(); }

void ztPipeWindow::nb_open() { zt_open(); }

void ztPipeWindow::nb_close() { zt_close(); }

void ztPipeWindow::nb_closeGL() { zt_closeGL(); }

void ztPipeWindow::zt_config() { zt_request(ZTPWIN_REQ_CONFIG); }

// Whether cull or draw runs in a process of its own and the caller is the
// application: requests then wait for the draw stage.
static bool deferred(unsigned int mpBits)
{
    return (int)getpid() == _ztAppPID && (mpBits & (ZTPROC_CULL | ZTPROC_DRAW)) != 0;
}

void ztPipeWindow::zt_open()
{
    if (deferred(mpBits))
        zt_request(ZTPWIN_REQ_OPEN);
    else
        zt_openWin();
}

void ztPipeWindow::zt_close()
{
    zt_closeEvent();
    if (deferred(mpBits))
        zt_request(ZTPWIN_REQ_CLOSE);
    else
        zt_closeWin();
}

void ztPipeWindow::zt_closeGL()
{
    if (deferred(mpBits))
        zt_request(ZTPWIN_REQ_CLOSE_GL);
    else
        zt_closeWinGL();
}

void ztPipeWindow::zt_request(int r)
{
    if (r != ZTPWIN_REQ_CONFIG && r == request)
        return;
    request = r;
    requestFrame = pipeFrame();
    if (r == ZTPWIN_REQ_OPEN)
        if (ztPipe *pipe = zt_getParentPipe())
            pipe->zt_initScreenApp();
    zt_addUpdate(ZTPWIN_UPDATE_REQUEST);
}

void ztPipeWindow::zt_updateOpenStatus()
{
    checkXErrors();
    if (requestFrame <= shared->served)
        return;
    switch (request) {
    case ZTPWIN_REQ_CONFIG:
        zt_callConfigFunc();
        break;
    case ZTPWIN_REQ_OPEN:
        dftInitFunc(this);
        break;
    case ZTPWIN_REQ_CLOSE:
        zt_closeWin();
        break;
    case ZTPWIN_REQ_CLOSE_GL:
        zt_closeWinGL();
        break;
    default:
        return;
    }
    request = 0;
    const int frame = pipeFrame();
    shared->served = frame < 0 ? 0 : frame;
}

void ztPipeWindow::zt_callConfigFunc()
{
    if (win->isOpen())
        win->select();
    ztPipeWindow *app = ztPWinOps::appCopy(this);
    if (configFunc)
        configFunc(app);
    else
        dftInitFunc(app);
    changeBits |= ZTPWIN_DIRTY_IDS;
}

void ztPipeWindow::dftInitFunc(ztPipeWindow *pwin)
{
    if (pwin)
        pwin->zt_openWin();
}

void ztPipeWindow::zt_openWin()
{
    // A window that opened and was not closed since stays as it is; one
    // whose open failed, or whose X window was lost, opens again.
    if (zt_isOpen())
        return;
    ztPipe *pipe = zt_getParentPipe();
    int chosen = -1;
    if (win->getScreen() < 0 && pipe) {
        if (pipe->nb_getScreen() >= 0)
            chosen = pipe->nb_getScreen();
        else if (ztGetMultipipe() > 1)
            chosen = pipe->zt_getztId();
    }
    if (pipe && (typeBits & ZTPWIN_TYPE_SHARE))
        if (ztPipeWindow *first = pipe->nb_getPWin(0))
            if (first != this)
                first->zt_attach(this);
    if (chosen >= 0)
        nb_setScreen(chosen);
    watchXErrors();
    win->open();
    catchUp();
    if (chosen < 0)
        nb_setScreen(win->getScreen());
    openFlag = win->isOpen();
    if (openFlag)
        _ztInitGfxModes();
    if (pipe)
        pipe->zt_addOpenPWin(this);
    setState(ZTPWIN_STATE_OPEN);
    if (pipe)
        pipe->zt_openPWinsChanged();
    typeBits = (typeBits & ~0x3f00u) | (win->getWinType() & 0x33f00u);
    xWin = win->getWSWindow();
    win->getSize(&width, &height);
    changeBits |= 0x1ff;
}

void ztPipeWindow::zt_closeWin()
{
    if (state() == ZTPWIN_STATE_CLOSED)
        return;
    openFlag = 0;
    width = height = -1;
    setState(ZTPWIN_STATE_CLOSED);
    win->close();
    changeBits |= ZTPWIN_DIRTY_IDS;
    catchUp();
    if (ztPipe *pipe = zt_getParentPipe())
        pipe->zt_openPWinsChanged();
}

void ztPipeWindow::zt_closeWinGL()
{
    if (state() == ZTPWIN_STATE_CLOSED || state() == ZTPWIN_STATE_GL_CLOSED)
        return;
    win->closeGL();
    setState(ZTPWIN_STATE_GL_CLOSED);
    changeBits |= ZTPWIN_DIRTY_IDS;
    catchUp();
    if (ztPipe *pipe = zt_getParentPipe())
        pipe->zt_openPWinsChanged();
}

/* ---------------- X events ---------------- */

void ztPipeWindow::zt_closeEvent()
{
    const bool wasOpen = zt_isOpen();
    xWin = eventWin = drawWin = 0;
    width = height = -1;
    openFlag = 0;
    changeBits |= ZTPWIN_DIRTY_IDS;
    if (wasOpen)
        if (ztPipe *pipe = zt_getParentPipe())
            pipe->zt_openPWinsChanged();
}

int ztPipeWindow::zt_handleXEvent(const XEvent *ev)
{
    if (!zt_haveXEvents())
        return 0;
    Display *dsp = ev->xany.display;
    XEvent more;
    switch (ev->type) {
    case Expose:
        if (drawWin == 0 || ev->xexpose.window != drawWin)
            return 0;
        if (drawWin != xWin) {
            zt_sendRedraw(dsp);
            while (XCheckTypedWindowEvent(dsp, drawWin, Expose, &more)) {
            }
        }
        return 1;
    case DestroyNotify: {
        // Only the server tells of a destruction: one another client sent
        // is not believed.
        const ztXID w = ev->xdestroywindow.window;
        if (ev->xany.send_event || w == 0 || (w != eventWin && w != xWin))
            return 0;
        lostXWindow(w);
        return 1;
    }
    case ConfigureNotify:
    case ReparentNotify:
    case GravityNotify: {
        ztXID w = geometryWindow(ev);
        if (w == 0 || (w != eventWin && w != xWin))
            return 0;
        zt_orgSizeEvent();
        // The window's further geometry events say nothing more; anything
        // else of it (its destruction) stays queued for the next pass.
        while (XCheckIfEvent(dsp, &more, isGeometryEvent, reinterpret_cast<XPointer>(&w))) {
        }
        return 1;
    }
    case ClientMessage: {
        // A window manager's close button: the window closes as at its
        // destruction, and can be opened again.
        Atom del, protocols;
        const XClientMessageEvent &m = ev->xclient;
        if (m.window == 0 || (m.window != eventWin && m.window != xWin) || m.format != 32 ||
            !deleteProtocol(dsp, &del, &protocols) || m.message_type != protocols ||
            (Atom)m.data.l[0] != del)
            return 0;
        zt_close();
        return 1;
    }
    default:
        return 0;
    }
}

void ztPipeWindow::zt_updateWindow()
{
    checkXErrors();
    shared->marker = -1;
    if (openFlag) {
        const unsigned int modified = win->qv_getModified();
        if (changeBits & ZTPWIN_DIRTY_IDS)
            zt_initWindowIds();
        if (changeBits & ZTPWIN_DIRTY_GEOMETRY)
            zt_updateWindowOriginSize();
        if (changeFrame == 0 || modified != 0)
            catchUp();
    }
    if (!openFlag && (changeBits & ZTPWIN_DIRTY_IDS))
        zt_addUpdate(ZTPWIN_UPDATE_WINDOW);
    for (int i = 0; i < pvchans.count; i++)
        if (ztPipeVideoChannel *pv = pvchans.get(i))
            pv->zt_updateApp();
}

void ztPipeWindow::zt_initWindowIds()
{
    // The application connection is the one the window's X windows live
    // on, so that their events (a window manager's delete message, the
    // destruction of a window by another client) reach the event pass.
    ztPipe *pipe = zt_getParentPipe();
    Display *dsp = pipe ? pipe->zt_getAppWSConnection() : NULL;
    if (pipe && win->qv_getDisplay() && win->qv_getDisplay() != dsp) {
        dsp = win->qv_getDisplay();
        pipe->zt_setAppWSConnection(dsp);
    }
    long mask = StructureNotifyMask;
    bool mapped = false;
    const bool selecting = win->isManaged() && !(typeBits & ZTPWIN_TYPE_NOXEVENTS);
    if (changeBits & ZTPWIN_DIRTY_XWIN)
        xWin = win->getWSWindow();
    if (changeBits & ZTPWIN_DIRTY_DRAWABLE) {
        const ztXID d = win->qv_isWindow() ? win->getWSDrawable() : 0;
        for (int i = 0; i < pvchans.count; i++)
            if (ztPipeVideoChannel *pv = pvchans.get(i))
                pv->zt_setWSWindow(dsp, d);
        if (selecting && dsp && (typeBits & ZTWIN_TYPE_X) && d) {
            if (d != xWin && d != drawWin) {
                if (drawWin)
                    XUnmapWindow(dsp, drawWin);
                drawWin = d;
                XSelectInput(dsp, drawWin, ExposureMask);
                XMapWindow(dsp, drawWin);
                mapped = true;
            } else {
                mask |= ExposureMask;
            }
        }
        zt_addUpdate(ZTPWIN_UPDATE_WINDOW);
    }
    if (!(changeBits & ZTPWIN_DIRTY_XWIN)) {
        changeBits &= ~(unsigned int)ZTPWIN_DIRTY_IDS;
        return;
    }
    if (dsp == NULL || !(typeBits & ZTWIN_TYPE_X) || win->getWSWindow() == 0)
        return;
    if (selecting && eventWin != xWin) {
        if (eventWin)
            XUnmapWindow(dsp, eventWin);
        eventWin = xWin;
        Atom del;
        if (deleteProtocol(dsp, &del))
            XSetWMProtocols(dsp, eventWin, &del, 1);
        XSelectInput(dsp, eventWin, mask);
        XMapWindow(dsp, eventWin);
        mapped = true;
        if (pipe)
            pipe->zt_selectXEvents();
    }
    changeBits = (changeBits & ~(unsigned int)ZTPWIN_DIRTY_IDS) | ZTPWIN_DIRTY_GEOMETRY;
    zt_addUpdate(ZTPWIN_UPDATE_WINDOW);
    if (mapped)
        XSync(dsp, False);
}

void ztPipeWindow::zt_updateWindowOriginSize()
{
    ztPipe *pipe = zt_getParentPipe();
    Display *dsp = pipe ? pipe->zt_getAppWSConnection() : NULL;
    // A size or origin the program asked for goes to X at the window's
    // next select; until then X still has the old one, which must not be
    // read back over it. X's answer comes as a configure event.
    const bool asked = (win->qv_getPending() & (ZTWIN_PEND_SIZE | ZTWIN_PEND_ORIGIN)) != 0;
    if (eventWin && dsp && !asked) {
        win->qv_updateScreenOrigin(dsp);
        // Where the window sits on its screen (the window manager's frame
        // may hold it), measured as the window's origin mode says.
        Window root = 0, child;
        int x = 0, y = 0;
        unsigned int w = 0, h = 0, border, depth;
        _ztStartXErrorProtectedSection(dsp, eventWin);
        const Status ok = XGetGeometry(dsp, eventWin, &root, &x, &y, &w, &h, &border, &depth);
        if (ok)
            XTranslateCoordinates(dsp, eventWin, root, 0, 0, &x, &y, &child);
        const int error = _ztEndXErrorProtectedSection(dsp, 1);
        if (error || !ok) {
            const ztXID gone = eventWin;
            reportLost(this, dsp, gone, error ? error : BadWindow);
            lostXWindow(gone);
            return;
        }
        if (win->getMode(ZTWIN_ORIGIN_LL))
            y = win->qv_getParentHeight(dsp) - y - (int)h;
        zt_matchWinOriginSize(dsp, x, y, (int)w, (int)h);
    }
    changeBits &= ~(unsigned int)ZTPWIN_DIRTY_GEOMETRY;
    zt_addUpdate(ZTPWIN_UPDATE_WINDOW);
}

void ztPipeWindow::zt_matchWinOriginSize(ztXDisplay *dsp, int x, int y, int w, int h)
{
    int wx, wy, ww, wh;
    win->getOrigin(&wx, &wy);
    win->getSize(&ww, &wh);
    const bool sized = w != ww || h != wh || w != width || h != height;
    if (sized) {
        width = w;
        height = h;
        if (w > 0 && h > 0)
            calcChannelFrusta();
        changeBits |= ZTPWIN_DIRTY_GEOMETRY;
    }
    if (!sized && x == wx && y == wy)
        return;
    win->qv_matchOriginSize(dsp, x, y, w, h);
    zt_addUpdate(ZTPWIN_UPDATE_WINDOW);
    if (sized)
        catchUp();
}

/* ---------------- selection ---------------- */

ztWindow *ztPipeWindow::nb_select()
{
    checkXErrors();
    const unsigned int modified = win->qv_getModified();
    ztWindow *t = win->select();
    if (win->qv_getModified() != modified)
        catchUp();
    return t;
}

ztWindow *ztPipeWindow::zt_fastSelect()
{
    checkXErrors();
    if (!win->isManaged())
        return NULL;
    win->qv_select();
    return win->getSelect();
}

void ztPipeWindow::zt_fillUpstreamBuffer()
{
    checkXErrors();
    openFlag = win->isOpen();
}
