// Pipe windows: the object and its copies, the attributes forwarded to
// the wrapped window, the channel list and the pipe-video-channel list.
#include <ztPipeWindow.h>
#include <ztBuffer.h>
#include <ztChannel.h>
#include <ztNotify.h>
#include <ztPipe.h>
#include <ztPipeVideoChannel.h>
#include <ztVideoChannel.h>

#include "nodes/setindex.h"
#include "pipe/pwin.h"
#include "runtime/classes.h"

#include <X11/Xlib.h>
#include <string>

// Wraps a ztWindow for one pipe and keeps the lists of channels and pipe video channels shown in
// it. Attribute setters pass values to the wrapped window, note dirty bits for some kinds of
// change, and mostly end in stamp(), which dates the change and queues it for other copies; list
// edits queue codes of their own. Copies share a counted record with the open state, and the last
// one to go closes the window and detaches its channels. Video channel ids depend on the screen,
// so zt_assignPVChanIds() does nothing before one is set and runs again when it is.
ztType *ztPipeWindow::classType = NULL;

void ztPipeWindow::init()
{
    // Later calls end here, so zt_construct() can call init() for each window.
    if (classType)
        return;
    ztUpdatable::init();
    ztWindow::init();
    classType = _ztClassType(ZT_CLASS_PIPE_WINDOW);
}

ZT_CLASS_INIT(ZT_CLASS_PIPE_WINDOW, ztPipeWindow::init)

/* ---------------- construction and copies ---------------- */

ztPipeWindow::ztPipeWindow(ztPipe *pipe)
    : ztUpdatable(_ztCurrentBuffer), chans(1), pvchans(1)
{
    zt_construct(pipe);
    // The window enters the buffer's list only after zt_construct() has filled it; without a
    // current buffer it is not listed.
    if (_ztCurrentBuffer)
        _ztCurrentBuffer->zt_updateList(this, 1);
}

// The int is ignored and only selects this overload.
ztPipeWindow::ztPipeWindow(ztPipe *pipe, int) : ztPipeWindow(pipe) {}

// Builds for a given buffer without listing the window in it; zt_updateBufferList() is the
// separate step for that.
ztPipeWindow::ztPipeWindow(ztBuffer *buffer, ztPipe *pipe)
    : ztUpdatable(buffer), chans(1), pvchans(1)
{
    zt_construct(pipe);
}

// Fills a window that is not a copy of another one. init() precedes setType() because classType is
// NULL before it.
void ztPipeWindow::zt_construct(ztPipe *pipe)
{
    init();
    setType(classType);
    const int screen = pipe ? pipe->nb_getScreen() : -1;
    pipeId = pipe ? pipe->zt_getztId() : -1;
    pipeIndex = -1;
    win = new (_ztSharedArena) ztWindow();
    win->ref();
    // The size record starts with the wrapped window's own size, since zt_setSize() later compares
    // a request with both.
    win->getSize(&width, &height);
    typeBits = win->getWinType();
    shareMask = 0;
    changeBits = 0;
    pendingChanges = 0;
    mpBits = (unsigned int)ztGetMPBitmask();
    changeFrame = -1;
    // Cloned copies take this same record over and count themselves in; the last destructor
    // deletes it.
    shared = new _ztPWinShared;
    request = 0;
    requestFrame = -1;
    openFlag = 0;
    xWin = eventWin = drawWin = 0;
    configFunc = NULL;
    shareList = swapList = NULL;
    lostId = 0;
    // Called once the fields have their starting values; the destructor's first step is the
    // matching leave().
    ztPWinOps::enter(this);
    // A window made in the application buffer starts with one pipe video channel in slot 0. In
    // another buffer the slot is left empty here.
    if (pipe && _ztCurrentBuffer == _ztAppBuffer) {
        ztPipeVideoChannel *pv = new (_ztSharedArena) ztPipeVideoChannel(pipe);
        // This reference belongs to the list slot and is given back when the window's last copy
        // goes or the slot is emptied.
        pv->ref();
        pv->zt_setPWin(this);
        pvchans.set(0, pv);
        // For a pipe with a display name, nb_setWSConnectionName() also sets the screen when the
        // pipe has one. Only an unnamed display needs the direct call.
        if (pipe->nb_getWSConnectionName()[0])
            nb_setWSConnectionName(pipe->nb_getWSConnectionName());
        else if (screen >= 0)
            nb_setScreen(screen);
    }
    if (pipe)
        pipe->zt_addPWin(this);
}

// The copy gets a new wrapped window and none of the native handles, and openFlag starts at 0.
// zt_isOpen() is therefore false for it even while the shared state says open.
ztPipeWindow::ztPipeWindow(const ztPipeWindow *src, ztBuffer *buffer)
    : ztUpdatable(src, buffer), pipeIndex(src->pipeIndex), typeBits(src->typeBits),
      shareMask(src->shareMask), changeBits(src->changeBits),
      pendingChanges(src->pendingChanges), width(-1), height(-1), mpBits(src->mpBits),
      changeFrame(src->changeFrame), shared(src->shared), request(src->request),
      requestFrame(src->requestFrame), openFlag(0), xWin(0), eventWin(0), drawWin(0),
      win(new (_ztSharedArena) ztWindow()), pipeId(src->pipeId), chans(src->chans),
      pvchans(src->pvchans), configFunc(src->configFunc), shareList(NULL), swapList(NULL),
      lostId(0)
{
    setType(classType);
    win->ref();
    {
        // Another copy may be leaving at the same moment, so the count changes only under the
        // lock.
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->copies++;
    }
    ztPWinOps::enter(this);
    // All bits are set, so every group of parameters is asked for and the new window does not
    // start from a partial set.
    zt_copyPRParams(src, ~0u);
    // The copy starts outside the swap list; bit 0x400 notes that its source is in one.
    if (src->swapList)
        changeBits |= 0x400;
}

ztPipeWindow::~ztPipeWindow()
{
    ztPWinOps::leave(this);
    // The count is decided under the lock, and the lock is released before the record that
    // contains it can be deleted.
    bool last;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        last = --shared->copies == 0;
    }
    // Has to run before the wrapped window and the shared record are released, because it still
    // closes the window and works through this object.
    if (last)
        ztPWinOps::leavePipe(this);
    win->unrefDelete();
    if (last)
        delete shared;
    // A window leaving its groups is taken out of their lists, so that
    // the other members never meet it again.
    ztPWinOps::leaveList(shareList, this);
    ztPWinOps::leaveList(swapList, this);
}

// The last copy of a window going: it closes when open; its channels
// live on without a window, as after their removal; its pipe video
// channels are detached and released; and its pipe's list drops it, so
// that no list resolves its id once another object takes it.
void ztPWinOps::leavePipe(ztPipeWindow *pw)
{
    pw->zt_closeWin();
    // Goes from the end and removes the id itself in each round. The loop therefore ends even when
    // the id resolves to nothing or the channel has already taken itself off the list.
    while (pw->chans.count > 0) {
        const int id = pw->chans.getId(pw->chans.count - 1);
        ztUpdatable *obj = _ztIdLookup(_ztCurrentBuffer, id);
        // The id may have passed to an object of another class, so the type is tested before the
        // cast.
        ztChannel *chan = obj && obj->isOfType(ztChannel::getClassType())
                              ? static_cast<ztChannel *>(obj)
                              : NULL;
        // A channel that has moved to another window keeps that window.
        if (chan && chan->nb_getPWin() == pw)
            chan->zt_setPWin(NULL);
        pw->chans.remove(id);
    }
    for (int i = 0; i < pw->pvchans.count; i++)
        if (ztPipeVideoChannel *pv = pw->pvchans.get(i)) {
            // The slot is emptied before the channel is detached and released, so a lookup made
            // during those calls no longer finds it here.
            pw->pvchans.elements[i] = -1;
            pv->zt_setPWin(NULL);
            // Gives back the reference that the list held.
            ztBuffer::unrefDelete(pv);
        }
    if (ztPipe *pipe = pw->zt_getParentPipe())
        pipe->zt_removePWin(pw);
}

ztUpdatable *ztPipeWindow::zt_bufferClone(ztBuffer *buffer)
{
    return new (_ztSharedArena) ztPipeWindow(this, buffer);
}

void ztPipeWindow::zt_updateBufferList(ztBuffer *buffer, int add)
{
    buffer->zt_updateList(this, add);
}

int ztPipeWindow::print(unsigned int which, unsigned int verbose, const char *prefix,
                        FILE *file) const
{
    // With no copy to print for the current buffer, nothing is written and the result is still 0.
    const ztPipeWindow *pw = ztPWinOps::current(this);
    if (pw == NULL)
        return 0;
    if (file == NULL)
        file = stderr;
    if (prefix == NULL)
        prefix = "";
    fprintf(file, "%sztPipeWindow: %p\n", prefix, (const void *)pw);
    fprintf(file, "%s\tPipe: %d\n", prefix, pw->pipeId);
    const std::string inner = std::string(prefix) + "    ";
    pw->win->print(which, verbose, inner.c_str(), file);
    return 0;
}

// -1 stands for a pipe that is absent or not in the current buffer, the same value a new window
// starts with.
int ztPipeWindow::pipeFrame() const
{
    const ztPipe *pipe = zt_getParentPipe();
    return pipe ? pipe->zt_getFrameCount() : -1;
}

// Takes the pipe's count as it is, so unlike the pipe video channel's stamp() it can also lower
// changeFrame.
void ztPipeWindow::catchUp() { changeFrame = pipeFrame(); }

// The frame is set before the update is queued, so that the change is already dated when another
// copy takes it.
void ztPipeWindow::stamp()
{
    catchUp();
    zt_addUpdate(ZTPWIN_UPDATE_WINDOW);
}

int ztPipeWindow::state() const { return shared->state; }

void ztPipeWindow::setState(int s) { shared->state = s; }

// Both parts are needed: openFlag belongs to this copy, while the state is common to all copies.
int ztPipeWindow::zt_isOpen() const { return openFlag && state() == ZTPWIN_STATE_OPEN; }

ztPipe *ztPipeWindow::zt_getParentPipe() const
{
    return pipeId < 0 ? NULL : static_cast<ztPipe *>(_ztIdLookup(_ztCurrentBuffer, pipeId));
}

// Prefers the application's copy of the pipe; zt_getParentPipe() looks in the current buffer
// alone.
ztPipe *ztPipeWindow::nb_getPipe() const
{
    if (pipeId < 0)
        return NULL;
    ztUpdatable *p = _ztIdLookup(_ztAppBuffer, pipeId);
    return static_cast<ztPipe *>(p ? p : _ztIdLookup(_ztCurrentBuffer, pipeId));
}

/* ---------------- attributes ---------------- */

void ztPipeWindow::nb_setName(const char *name)
{
    win->setName(name);
    stamp();
}

void ztPipeWindow::nb_setMode(int mode, int value)
{
    win->setMode(mode, value);
    stamp();
}

void ztPipeWindow::nb_setWinType(unsigned int type) { zt_setWinType(type); }

// The X bit is added whatever the caller asks for.
void ztPipeWindow::zt_setWinType(unsigned int type)
{
    type |= ZTWIN_TYPE_X;
    typeBits |= ZTWIN_TYPE_X;
    // These bits are recorded here and nb_getWinType() joins them to the window's own type. They
    // are only ever added: a later type without them does not take them off.
    if (type & ZTPWIN_TYPE_SHARE)
        typeBits |= ZTPWIN_TYPE_SHARE | ZTWIN_TYPE_X;
    if (type & ZTPWIN_TYPE_NOXEVENTS)
        typeBits |= ZTPWIN_TYPE_NOXEVENTS;
    // Only bits within 0x33f00 reach the window. From 0x40100, for instance, 0x40000 is dropped
    // with a debug notice and 0x100 is kept.
    if (type & ~0x33f00u)
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE,
                 "ztPipeWindow::nb_setWinType -- extra bits set in type bitmask are being "
                 "ignored.");
    win->setWinType(type & 0x33f00u);
    stamp();
}

unsigned int ztPipeWindow::nb_getWinType() const { return typeBits | win->getWinType(); }

void ztPipeWindow::nb_setAspect(int x, int y)
{
    win->setAspect(x, y);
    stamp();
}

// A request on an open window goes to its window whatever the record says:
// the record is stale until another client's change is read. A value the
// window refuses (with its warning) leaves the pipe window as it was.
void ztPipeWindow::nb_setOrigin(int x, int y)
{
    int wx, wy;
    win->getOrigin(&wx, &wy);
    // For a closed window an unchanged origin is neither sent nor marked dirty, though the call is
    // still stamped; zt_setSize() returns without a stamp in that case.
    if (wx != x || wy != y || win->isOpen()) {
        win->setOrigin(x, y);
        // Reading the origin back is how a refusal is noticed, since setOrigin() gives no result
        // here.
        win->getOrigin(&wx, &wy);
        if (wx != x || wy != y)
            return;
        changeBits |= ZTPWIN_DIRTY_GEOMETRY;
    }
    stamp();
}

void ztPipeWindow::nb_setSize(int w, int h) { zt_setSize(w, h); }

void ztPipeWindow::zt_setSize(int w, int h)
{
    int ww, wh;
    win->getSize(&ww, &wh);
    if (w == ww && h == wh && !win->isOpen())
        return;
    win->setSize(w, h);
    // Compared with both the window's old size and this record, before either is overwritten. An
    // open window of 800 by 600 with a record of 640 by 480, asked for 800 by 600, still
    // recomputes the frusta.
    const bool sized = w != ww || h != wh || w != width || h != height;
    win->getSize(&ww, &wh);
    if (w != ww || h != wh)
        return;
    // The record changes before the frusta are computed, so that a channel asking zt_getSize()
    // meanwhile gets the new size.
    width = w;
    height = h;
    if (sized)
        calcChannelFrusta();
    changeBits |= ZTPWIN_DIRTY_GEOMETRY;
    stamp();
}

void ztPipeWindow::nb_setOriginSize(int x, int y, int w, int h) { zt_setOriginSize(x, y, w, h); }

void ztPipeWindow::zt_setOriginSize(int x, int y, int w, int h)
{
    int wx, wy, ww, wh;
    win->getOrigin(&wx, &wy);
    win->getSize(&ww, &wh);
    // The position is left out, because a move alone does not change the channels' shape.
    const bool sized = w != ww || h != wh || w != width || h != height;
    if (w == ww && h == wh && x == wx && y == wy && !win->isOpen())
        return;
    win->setOriginSize(x, y, w, h);
    win->getOrigin(&wx, &wy);
    win->getSize(&ww, &wh);
    // The four values stand or fall together: if one was not taken, neither the record nor the
    // dirty bits change and nothing is queued.
    if (x != wx || y != wy || w != ww || h != wh)
        return;
    width = w;
    height = h;
    if (sized)
        calcChannelFrusta();
    changeBits |= ZTPWIN_DIRTY_GEOMETRY;
    stamp();
}

void ztPipeWindow::nb_setFullScreen()
{
    // The resulting size is known only after the call and is read straight into the record, so the
    // old one is saved here to tell whether it changed.
    const int w = width, h = height;
    win->setFullScreen();
    win->getSize(&width, &height);
    // The channels take the screen's shape now, as at any size asked.
    if ((width != w || height != h) && width > 0 && height > 0)
        calcChannelFrusta();
    changeBits |= ZTPWIN_DIRTY_GEOMETRY;
    stamp();
}

void ztPipeWindow::nb_setIndex(int index)
{
    // Setting the same index again must not mark anything dirty or queue an update.
    if (win->getIndex() == index)
        return;
    win->setIndex(index);
    // Another index can bring another drawable and context with it, so both are marked along with
    // the geometry.
    changeBits |= ZTPWIN_DIRTY_GEOMETRY | ZTPWIN_DIRTY_DRAWABLE | ZTPWIN_DIRTY_CONTEXT;
    stamp();
}

void ztPipeWindow::nb_setConfigFunc(ztPWinConfigFuncType func)
{
    configFunc = func;
    // Travels under the request code instead of the window code, and changeFrame is left alone.
    zt_addUpdate(ZTPWIN_UPDATE_REQUEST);
}

void ztPipeWindow::nb_setShare(unsigned int mask)
{
    shareMask = mask;
    win->setShare(mask);
    stamp();
}

void ztPipeWindow::nb_setScreen(int s)
{
    ztPipe *pipe = zt_getParentPipe();
    const int p = pipe ? pipe->nb_getScreen() : -1;
    // A screen that the pipe already has wins over the argument: with the pipe on screen 0, asking
    // for 1 gives 0. A window already there returns without an update.
    if (p >= 0) {
        if (win->getScreen() == p)
            return;
        s = p;
    }
    win->setScreen(s);
    catchUp();
    // The two differ only when the pipe had no screen yet; it then takes the window's.
    if (pipe && s != p)
        pipe->nb_setScreen(s);
    // A window without a display name takes the pipe's; a name it already has is kept.
    if (pipe && win->getWSConnectionName()[0] == '\0' && pipe->nb_getWSConnectionName()[0])
        win->setWSConnectionName(pipe->nb_getWSConnectionName());
    // The numbering asks the window for its screen, so it can run only after setScreen() above.
    if (s >= 0)
        zt_assignPVChanIds();
    zt_addUpdate(ZTPWIN_UPDATE_WINDOW);
}

void ztPipeWindow::nb_setWSConnectionName(const char *name)
{
    // A pipe that has a display name takes the new one, and the window
    // takes the pipe's (clamped) name; otherwise the window takes the name.
    const std::string given = name ? name : "";
    ztPipe *pipe = zt_getParentPipe();
    if (pipe && pipe->nb_getWSConnectionName()[0]) {
        pipe->nb_setWSConnectionName(given.c_str());
        // nb_setScreen() may return early when the window already has this screen, so the name is
        // handed over separately afterwards.
        if (pipe->nb_getScreen() >= 0)
            nb_setScreen(pipe->nb_getScreen());
        win->setWSConnectionName(pipe->nb_getWSConnectionName());
    } else {
        win->setWSConnectionName(given.c_str());
    }
    stamp();
}

void ztPipeWindow::nb_setOverlayWin(ztWindow *w)
{
    win->setOverlayWin(w);
    stamp();
}

void ztPipeWindow::nb_setStatsWin(ztWindow *w)
{
    win->setStatsWin(w);
    stamp();
}

void ztPipeWindow::nb_setWSWindow(ztXDisplay *dsp, ztXID window)
{
    // The handle is also kept in this record, and the window handle has a dirty bit of its own,
    // apart from the one for drawables.
    xWin = window;
    win->setWSWindow(dsp, window);
    changeBits |= ZTPWIN_DIRTY_XWIN;
    stamp();
}

void ztPipeWindow::nb_setWSDrawable(ztXDisplay *dsp, ztXID drawable)
{
    win->setWSDrawable(dsp, drawable);
    changeBits |= ZTPWIN_DIRTY_GEOMETRY | ZTPWIN_DIRTY_DRAWABLE;
    stamp();
}

void ztPipeWindow::nb_setFBConfigData(void *data)
{
    win->setFBConfigData(data);
    stamp();
}

void ztPipeWindow::nb_setFBConfigAttrs(int *attrs)
{
    win->setFBConfigAttrs(attrs);
    stamp();
}

void ztPipeWindow::nb_setFBConfig(ztXVisualInfo *vi)
{
    win->setFBConfig(vi);
    stamp();
}

void ztPipeWindow::nb_setFBConfig(struct __GLXFBConfigRec *config)
{
    win->setFBConfig(config);
    stamp();
}

void ztPipeWindow::nb_setFBConfigId(int id)
{
    win->setFBConfigId(id);
    stamp();
}

void ztPipeWindow::nb_setGLCxt(ztGLXContext cxt)
{
    // Marks the context dirty and dates the change, but queues no update, unlike most setters
    // here.
    changeBits |= ZTPWIN_DIRTY_CONTEXT;
    catchUp();
    win->setGLCxt(cxt);
}

void ztPipeWindow::nb_setWinList(ztList *list)
{
    win->setWinList(list);
    stamp();
}

ztXVisualInfo *ztPipeWindow::nb_chooseFBConfig(int *attrs)
{
    // A framebuffer configuration is chosen for a particular screen, so the window takes the
    // pipe's screen before it chooses.
    if (ztPipe *pipe = zt_getParentPipe())
        if (pipe->nb_getScreen() >= 0)
            nb_setScreen(pipe->nb_getScreen());
    ztXVisualInfo *vi = win->chooseFBConfig(attrs);
    zt_addUpdate(ZTPWIN_UPDATE_WINDOW);
    return vi;
}

// The process running the pipe's draw stage reads its own window while no
// share-group change is pending; any other reads the application's copy.
const ztPipeWindow *ztPWinOps::sizeSource(const ztPipeWindow *pw)
{
    if (ztGetPID(pw->pipeId, ZTPROC_DRAW) == (int)getpid() &&
        !(pw->changeBits & ZTPWIN_DIRTY_SHARE))
        return pw;
    return appCopy(pw);
}

void ztPipeWindow::nb_getSize(int *w, int *h) const
{
    ztPWinOps::sizeSource(this)->win->getSize(w, h);
}

void ztPipeWindow::nb_getOrigin(int *x, int *y) const
{
    ztPWinOps::sizeSource(this)->win->getOrigin(x, y);
}

void ztPipeWindow::nb_getScreenOrigin(int *x, int *y) const
{
    ztPWinOps::sizeSource(this)->win->getScreenOrigin(x, y);
}

// Reads the recorded width and height where nb_getSize() asks the wrapped window, so the two can
// differ while the record is behind. Either pointer may be NULL.
void ztPipeWindow::zt_getSize(int *w, int *h) const
{
    const ztPipeWindow *pw = ztPWinOps::sizeSource(this);
    if (w)
        *w = pw->width;
    if (h)
        *h = pw->height;
}

void ztPipeWindow::nb_swapBuffers()
{
    checkXErrors();
    win->swapBuffers();
}

/* ---------------- channels ---------------- */

void ztPipeWindow::calcChannelFrusta()
{
    // An id that gives no channel in the list is passed over.
    for (int i = 0; i < chans.count; i++)
        if (ztChannel *ch = chans.get(i))
            ch->zt_calcFrust();
}

// Whether a channel belongs to the window's pipe; warns with `refusal`
// when it does not.
bool ztPWinOps::samePipe(const ztPipeWindow *pw, ztChannel *chan, const char *refusal)
{
    const ztPipe *pipe = chan->nb_getPipe();
    // Compared by id, since the pointers may be copies from different buffers. A channel without a
    // pipe is refused as well.
    if (pipe && pipe->zt_getztId() == pw->pipeId)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s", refusal);
    return false;
}

static const char *const addChanRefusal =
    "ztAddPipeWinChan - ztPipes of ztPipeWin and ztChannel do not match.";
static const char *const insertChanRefusal =
    "ztAddPWinChan() ztPipes of ztPipeWin and ztChannel do not match.";

// The channel in the current buffer (NULL for NULL or none).
static ztChannel *currentChan(ztChannel *chan)
{
    if (chan == NULL)
        return NULL;
    // Callers may hold the copy from another buffer, while the window link and the list are to be
    // changed through this one.
    return static_cast<ztChannel *>(zt_indexUpdatable(_ztCurrentBuffer, chan));
}

int ztPipeWindow::nb_addChan(ztChannel *chan)
{
    chan = currentChan(chan);
    if (chan == NULL)
        return -1;
    // Tested before the window link is changed, so a refused channel keeps the window it had.
    if (!ztPWinOps::samePipe(this, chan, addChanRefusal))
        return -1;
    // The link from channel to window is set here; zt_addChan() deals with the list alone.
    chan->zt_setPWin(this);
    return zt_addChan(chan, 1);
}

// A check of 0 skips the pipe test. Returns the last index of the list after the append, or -1 on
// a refusal.
int ztPipeWindow::zt_addChan(ztChannel *chan, int check)
{
    if (check && !ztPWinOps::samePipe(this, chan, addChanRefusal))
        return -1;
    chans.appendId(chan->zt_getztId());
    zt_addUpdate(ZTPWIN_UPDATE_CHANNELS);
    return chans.count - 1;
}

void ztPipeWindow::nb_insertChan(int index, ztChannel *chan)
{
    chan = currentChan(chan);
    if (chan == NULL || !ztPWinOps::samePipe(this, chan, insertChanRefusal))
        return;
    chan->zt_setPWin(this);
    zt_insertChan(index, chan, 1);
}

void ztPipeWindow::zt_insertChan(int index, ztChannel *chan, int check)
{
    if (check && !ztPWinOps::samePipe(this, chan, insertChanRefusal))
        return;
    const int id = chan->zt_getztId();
    // An index outside the list, including one equal to the count, appends: with three channels,
    // both 3 and -1 do. Inside the range, a channel that is already listed keeps its place.
    if (index < 0 || index >= chans.count)
        chans.appendId(id);
    else if (chans.search(id) < 0)
        chans.insertId(index, id);
    zt_addUpdate(ZTPWIN_UPDATE_CHANNELS);
}

int ztPipeWindow::nb_moveChan(int index, ztChannel *chan)
{
    chan = currentChan(chan);
    if (chan == NULL)
        return -1;
    return zt_moveChan(index, chan, 1);
}

int ztPipeWindow::zt_moveChan(int index, ztChannel *chan, int check)
{
    if (check && !ztPWinOps::samePipe(this, chan, insertChanRefusal))
        return -1;
    const int moved = chans.moveId(index, chan->zt_getztId());
    // An update is queued only when the list reports a move; a negative result passes to the
    // caller unchanged.
    if (moved >= 0)
        zt_addUpdate(ZTPWIN_UPDATE_CHANNELS);
    return moved;
}

int ztPipeWindow::nb_removeChan(ztChannel *chan)
{
    chan = currentChan(chan);
    if (chan == NULL)
        return 0;
    // Looked up before the channel is detached, because detaching may take it off this list and
    // the result has to tell whether it was here.
    const int here = zt_getChanIndex(chan) >= 0;
    chan->zt_setPWin(NULL);
    return here;
}

int ztPipeWindow::zt_removeChan(ztChannel *chan)
{
    // By id: the channel leaving may live in another buffer than the
    // current one, or be on its way out of it.
    if (chan == NULL || !chans.remove(chan->zt_getztId()))
        return 0;
    zt_addUpdate(ZTPWIN_UPDATE_CHANNELS);
    return 1;
}

// Whether index names a channel of the list; warns when not.
static bool chanInRange(const _ztChannelList &chans, int index)
{
    if (index >= 0 && index < chans.count)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetPipeWinChan() index %ld out of range %ld,%ld.\n",
             (long)index, 0L, (long)chans.count - 1);
    return false;
}

ztChannel *ztPipeWindow::nb_getChan(int index) const
{
    if (!chanInRange(chans, index))
        return NULL;
    return chans.get(index);
}

// Gives the channel's id without resolving it, so it also works for an id with no object in the
// current buffer. Out of range gives 0, after the warning.
int ztPipeWindow::zt_getChanRef(int index) const
{
    return chanInRange(chans, index) ? chans.getId(index) : 0;
}

int ztPipeWindow::nb_getChanIndex(ztChannel *chan) const
{
    return zt_getChanIndex(currentChan(chan));
}

int ztPipeWindow::zt_getChanIndex(const ztChannel *chan) const
{
    // NULL, which is also what currentChan() gives for an unknown channel, counts as not found.
    return chan ? chans.search(chan->zt_getztId()) : -1;
}

/* ---------------- pipe video channels ---------------- */

static bool samePVChanPipe(const ztPipeWindow *pw, const ztPipeVideoChannel *pv,
                           const char *refusal)
{
    // Pipe ids are compared, so copies from different buffers match.
    if (pv->zt_getParentPipeRef() == pw->zt_getParentPipeRef())
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s", refusal);
    return false;
}

int ztPipeWindow::nb_addPVChan(ztPipeVideoChannel *pv)
{
    if (pv == NULL)
        return -1;
    if (!samePVChanPipe(this, pv,
                        "ztAddPWinPVChan - ztPipes of ztPipeWin and ztPipeVideoChannel do not "
                        "match."))
        return -1;
    // The list's reference, taken before the channel is linked and stored.
    pv->ref();
    pv->zt_setPWin(this);
    pvchans.append(pv);
    // Replaces the window handle that zt_setPWin() has just passed with the window's drawable.
    pv->nb_setWSWindow(win->getWSDrawable());
    zt_addUpdate(ZTPWIN_UPDATE_PVCHANS);
    // Runs after the append, because the numbering walks the list and would miss a channel that is
    // not in it yet.
    zt_assignPVChanIds();
    return pvchans.count - 1;
}

// Empties slot `index` of the list; the pipe video channel it held (if
// any) is released and detached.
void ztPWinOps::emptyPVChanSlot(ztPipeWindow *pw, int index)
{
    ztPipeVideoChannel *old = pw->zt_getPVChan(index);
    // The slot is marked empty and not closed up, so the other channels keep their indices.
    pw->pvchans.elements[index] = -1;
    if (old) {
        old->unref();
        old->zt_setPWin(NULL);
    }
}

void ztPipeWindow::nb_setPVChan(int index, ztPipeVideoChannel *pv)
{
    if (index < 0 || !zt::setterIndexFits(index, "ztPWinPVChan"))
        return;
    // Only a slot inside the list can hold a channel to let go. With a NULL pv, this emptying is
    // the whole change.
    if (index < pvchans.count)
        ztPWinOps::emptyPVChanSlot(this, index);
    if (pv) {
        samePVChanPipe(this, pv,
                       "ztPWinPVChan - ztPipes of ztPipeWin and ztPipeVideoChannel do not match.");
        pvchans.set(index, pv);
        pv->ref();
        pv->zt_setPWin(this);
    }
    // Filling or emptying a slot can shift the automatic ids, so they are worked out again.
    zt_assignPVChanIds();
    zt_addUpdate(ZTPWIN_UPDATE_PVCHANS);
}

void ztPipeWindow::nb_removePVChan(ztPipeVideoChannel *pv)
{
    const int index = zt_getPVChanIndex(pv);
    // A channel that is not in the list is passed over silently, whereas removal by index warns.
    if (index < 0)
        return;
    ztPWinOps::emptyPVChanSlot(this, index);
    // No renumbering follows a removal, so the remaining channels keep their video channel ids.
    zt_addUpdate(ZTPWIN_UPDATE_PVCHANS);
}

void ztPipeWindow::nb_removePVChanIndex(int index)
{
    if (index < 0 || index >= pvchans.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztPWinRemovePVChanIndex() index %ld out of range %ld,%ld.", (long)index, 0L,
                 (long)pvchans.count - 1);
        return;
    }
    ztPWinOps::emptyPVChanSlot(this, index);
    zt_addUpdate(ZTPWIN_UPDATE_PVCHANS);
}

ztPipeVideoChannel *ztPipeWindow::nb_getPVChan(int index) const { return pvchans.getApp(index); }

ztPipeVideoChannel *ztPipeWindow::zt_getPVChan(int index) const { return pvchans.get(index); }

int ztPipeWindow::nb_getPVChanIndex(const ztPipeVideoChannel *pv) const
{
    return zt_getPVChanIndex(pv);
}

int ztPipeWindow::zt_getPVChanIndex(const ztPipeVideoChannel *pv) const
{
    return pvchans.search(pv);
}

// Ids are not checked for duplicates; the first slot with a match wins, and empty slots are
// skipped.
ztPipeVideoChannel *ztPipeWindow::zt_getPVChanId(int id) const
{
    for (int i = 0; i < pvchans.count; i++) {
        ztPipeVideoChannel *pv = pvchans.get(i);
        if (pv && pv->nb_getId() == id)
            return pv;
    }
    return NULL;
}

ztPipeVideoChannel *ztPipeWindow::nb_getPVChanId(int id) const
{
    const ztPipeVideoChannel *pv = zt_getPVChanId(id);
    // The match is found with the list's own copies, then the same slot is read through getApp()
    // for the caller.
    return pv ? pvchans.getApp(pvchans.search(pv)) : NULL;
}

ztPipeVideoChannel *ztPipeWindow::nb_getPosPVChan(int x, int y) const
{
    for (int i = 0; i < pvchans.count; i++) {
        ztPipeVideoChannel *pv = pvchans.get(i);
        if (pv == NULL)
            continue;
        int ox, oy, w, h;
        // The video channel is read directly, not through nb_getOrigin() and nb_getSize(), so
        // asking for a position queues no update.
        pv->zt_getVChan()->getOrigin(&ox, &oy);
        pv->zt_getVChan()->getSize(&w, &h);
        // Both edges count as inside: origin 0 and width 100 accept x from 0 to 100. On a shared
        // edge the channel earlier in the list is returned.
        if (x >= ox && x <= ox + w && y >= oy && y <= oy + h)
            return pv;
    }
    return NULL;
}

void ztPipeWindow::nb_bindPVChans()
{
    for (int i = 0; i < pvchans.count; i++)
        if (ztPipeVideoChannel *pv = pvchans.get(i)) {
            // The drawable is passed again just before binding, as it may have changed since the
            // channel joined. nb_bind() then acts only on an open window.
            pv->nb_setWSWindow(win->getWSDrawable());
            pv->nb_bind();
        }
}

void ztPipeWindow::nb_unbindPVChans()
{
    for (int i = 0; i < pvchans.count; i++)
        if (ztPipeVideoChannel *pv = pvchans.get(i))
            pv->nb_unbind();
}

void ztPipeWindow::zt_assignPVChanIds()
{
    const int screen = win->getScreen();
    // The ids count the video channels of one screen, so without a screen there is nothing to
    // number.
    if (screen < 0)
        return;
    const int n = ztVideoChannel::getNumScreenVChans();
    // next is the id to try next; active counts the channels found active so far and is compared
    // with the screen's n.
    int next = 0, active = 0;
    for (int i = 0; i < pvchans.count; i++) {
        ztPipeVideoChannel *pv = pvchans.get(i);
        if (pv == NULL)
            continue;
        // Set before any activity test, since whether an id is active depends on the screen it
        // belongs to.
        pv->zt_setScreen(screen);
        // An active channel keeps its id and the numbering goes on behind it. With n = 2, active
        // ids 0 and 1 leave next at 1, because both video channels are then in use.
        if (pv->nb_getId() >= 0 && pv->nb_isActive()) {
            active++;
            next = pv->nb_getId() + (active < n ? 1 : 0);
            continue;
        }
        // An id the program set stays, and the numbering goes on after it.
        if (pv->zt_hasGivenId()) {
            next = pv->nb_getId() + 1;
            continue;
        }
        // An inactive channel tries the screen's further ids, each once;
        // it keeps the last one tried.
        for (;;) {
            // The id is assigned before nb_isActive() asks about it. With n = 3 and none active, a
            // first channel tries 0, 1 and 2 and stays at 2.
            pv->zt_assignId(next);
            const bool on = pv->nb_isActive() != 0;
            if (on)
                active++;
            if (active < n)
                next++;
            // Ends on success, once n channels are active, or when the ids run out. The test
            // follows the attempt, so a channel that enters this loop is assigned at least one id.
            if (on || active >= n || next >= n)
                break;
        }
    }
}
