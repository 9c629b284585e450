// Pipes: the object and its copies, its screen and display connection,
// its lists of pipe windows, channels and multiprocess clip textures, the
// incremental state, the texture-load budget and the frame timing the
// frame runtime gives it.
#include <ztPipe.h>
#include <ztPipeWindow.h>
#include <ztBuffer.h>
#include <ztDispList.h>
#include <ztInit.h>
#include <ztNotify.h>
#include <ztState.h>

#include "pipe/hooks.h"
#include "pipe/upstream.h"
#include "runtime/classes.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>
#include <stdio.h>
#include <string.h>

// Keeps the settings and lists of a pipe and carries changes between the copies of it that
// different buffers hold. Most setters change their own copy and queue an update code;
// zt_applyUpdate copies that code's fields into another copy, and zt_copyToDraw runs a whole table
// of codes at once. The lists hold ids, not pointers, so a lookup yields the object that the
// current buffer has for an id. Screen facts found while drawing go the other way, through one
// locked upstream record shared by the copies. Incremental state is recorded by
// zt_applyIncrementalState and replayed per GL name space by zt_drawIncrementalState, while
// zt_incStateDue tells whether a replay is still owed.
ztType *ztPipe::classType = NULL;
ztPipe *_ztCurrentPipe = NULL;
// Starts with every hook null, so code that goes through a hook tests it first and does without
// the clip-texture step when it is not set.
ztPipeHooks _ztPipeHooks = {};

// The name of the pipe window a pipe makes when the application made none.
static const char *const defaultPWinName = "Ondra Zentro";

// Per GL name space, the last incremental-state record it replayed, for
// the name spaces that replayed the last record or the one before it (one
// missing from the table missed a record).
struct _ztIncStateReplays {
    // Number of the newest record, counted from 1; 0 means nothing has been recorded yet.
    int records = 0;
    std::vector<std::pair<const void *, int>> last;

    // Drops the entries that are now two or more records behind, which keeps the table short. With
    // a name space last at record 3, making record 4 keeps it (3 is not below 3), and making
    // record 5 erases it (3 is below 4).
    void newRecord()
    {
        records++;
        last.erase(std::remove_if(last.begin(), last.end(),
                                  [this](const std::pair<const void *, int> &e) {
                                      return e.second < records - 1;
                                  }),
                   last.end());
    }
    const std::pair<const void *, int> *find(const void *names) const
    {
        for (const auto &e : last)
            if (e.first == names)
                return &e;
        return NULL;
    }
    bool replayed(const void *names) const
    {
        const auto *e = find(names);
        return records > 0 && e != NULL && e->second == records;
    }
    // True when a record before the newest one was skipped. At record 5, a name space last at 4
    // has missed nothing, since the newest record is the one it is about to replay; one that is
    // absent from the table counts as having missed some.
    bool missedBefore(const void *names) const
    {
        const auto *e = find(names);
        return e == NULL || e->second < records - 1;
    }
    // Marks the newest record as replayed; a name space not seen before, or dropped by newRecord,
    // gets a fresh entry.
    void replay(const void *names)
    {
        for (auto &e : last)
            if (e.first == names) {
                e.second = records;
                return;
            }
        last.emplace_back(names, records);
    }
};

namespace {

// Update codes of a pipe: what each copies to another buffer's copy.
enum {
    UPDATE_PHASE = 3,
    UPDATE_SCREEN = 4,      // screen, connection, name, size, swap function
    UPDATE_DVR = 5,         // DVR mode and sync, load
    UPDATE_FIELDS = 6,      // frame rate, fields per frame, field offset
    UPDATE_CHANNELS = 7,
    UPDATE_LOCKED = 8,      // locked pipes, swap-group capability
    UPDATE_FRAME = 9,
    UPDATE_QUORB = 10,      // quorbpipe slot and members
    UPDATE_PWINS = 11,      // pipe windows, event windows
    UPDATE_MPCTS = 15,      // incremental state, clip textures
    UPDATE_TEXLOAD = 16,
    UPDATE_INCCHAN = 17,
};

// The frame rate of `fields` fields per frame; 0 while the video rate is
// unknown.
float frameRateOf(int fields)
{
    // At a video rate of 60, two fields per frame give 30 and three give 20. The tests also keep a
    // zero field count from dividing.
    return _ztVideoRate > 0.0f && fields > 0 ? _ztVideoRate / (float)fields : 0.0f;
}

template <class T>
T *lookup(const _ztIdList<T> &list, int i)
{
    // An index outside the list gives NULL, so callers may probe without checking the count first.
    if (i < 0 || i >= list.count)
        return NULL;
    return zt_element<T>(_ztIdLookup(_ztCurrentBuffer, list.getId(i)));
}

} // namespace

void ztPipe::init()
{
    // A set classType means the work is done, which makes repeated calls harmless; the constructor
    // relies on this and calls init each time. The base class is initialised before this class
    // takes its type.
    if (classType)
        return;
    ztUpdatable::init();
    classType = _ztClassType(ZT_CLASS_PIPE);
}

ZT_CLASS_INIT(ZT_CLASS_PIPE, ztPipe::init)

ztPipe::ztPipe(ztBuffer *buffer, void *)
    : ztUpdatable(buffer), screen(-1), appDisplay(NULL), wsName(), eventWindows(0),
      vclockInited(0), vclockPhase(0.0), pwins(1), chans(1), quorbId(-1), quorbMembers(1),
      quorbTurn(NULL), lockedPipes(1), swapGroupCapable(0), width(-1), height(-1),
      frameRate(frameRateOf(2)), fieldsPerFrame(2), fieldOffset(0), phase(ZTPHASE_FREE_RUN),
      swapFunc(NULL), afterSwap(0.0), frameCount(-1), drawStart(0.0), dvrMode(0), dvrSync(1),
      load(0.0f), upstream(new _ztPipeUpstream), mpcts(1), totalTexLoadTime(6.0f),
      hasIncState(0), incState(NULL), incStateChanNum(-1), incReplays(NULL)
{
    init();
    setType(classType);
    // Without a current buffer the new pipe is entered in no update list here.
    if (_ztCurrentBuffer)
        _ztCurrentBuffer->zt_updateList(this, 1);
}

// Copies the plain settings but starts the channel, quorbpipe member, locked pipe and clip texture
// lists afresh, and the size at -1; those arrive through update codes. The display list and replay
// table start null because each copy owns and deletes its own. The upstream record is shared
// instead, so it is counted under its lock.
ztPipe::ztPipe(const ztPipe *src, ztBuffer *buffer)
    : ztUpdatable(src, buffer), screen(src->screen), appDisplay(src->appDisplay), wsName(),
      eventWindows(src->eventWindows), vclockInited(0), vclockPhase(src->vclockPhase),
      pwins(src->pwins), chans(1), quorbId(src->quorbId), quorbMembers(1),
      quorbTurn(src->quorbTurn), lockedPipes(1), swapGroupCapable(src->swapGroupCapable),
      width(-1), height(-1), frameRate(src->frameRate), fieldsPerFrame(src->fieldsPerFrame),
      fieldOffset(src->fieldOffset), phase(src->phase), swapFunc(src->swapFunc),
      afterSwap(src->afterSwap), frameCount(src->frameCount), drawStart(0.0),
      dvrMode(src->dvrMode), dvrSync(src->dvrSync), load(src->load), upstream(src->upstream),
      mpcts(1), totalTexLoadTime(src->totalTexLoadTime), hasIncState(src->hasIncState),
      incState(NULL), incStateChanNum(src->incStateChanNum), incReplays(NULL)
{
    setType(classType);
    memcpy(wsName, src->wsName, sizeof wsName);
    std::lock_guard<std::mutex> guard(upstream->lock);
    upstream->copies++;
}

ztPipe::~ztPipe()
{
    if (incState)
        incState->unrefDelete();
    delete incReplays;
    // The count is decided under the lock, but the delete waits until the guard is gone: the mutex
    // lives inside the record, and unlocking it after the delete would touch freed memory.
    bool last;
    {
        std::lock_guard<std::mutex> guard(upstream->lock);
        last = --upstream->copies == 0;
    }
    if (last)
        delete upstream;
}

ztUpdatable *ztPipe::zt_bufferClone(ztBuffer *buffer)
{
    // The clone comes from the shared arena, not from the ordinary heap.
    return new (_ztSharedArena) ztPipe(this, buffer);
}

void ztPipe::zt_updateBufferList(ztBuffer *buffer, int add) { buffer->zt_updateList(this, add); }

void ztPipe::zt_applyUpdate(const ztUpdatable *srcObj, int code)
{
    // An update that comes back to the copy it started from has nothing to bring.
    if (srcObj == this)
        return;
    const ztPipe *src = static_cast<const ztPipe *>(srcObj);
    switch (code) {
    case UPDATE_PHASE:
        phase = src->phase;
        break;
    // These fields travel together, so a change to one of them, such as the swap function, also
    // overwrites the name, size and connection in the receiving copy.
    case UPDATE_SCREEN:
        screen = src->screen;
        appDisplay = src->appDisplay;
        memcpy(wsName, src->wsName, sizeof wsName);
        width = src->width;
        height = src->height;
        swapFunc = src->swapFunc;
        break;
    case UPDATE_DVR:
        dvrMode = src->dvrMode;
        dvrSync = src->dvrSync;
        load = src->load;
        break;
    case UPDATE_FIELDS:
        frameRate = src->frameRate;
        fieldsPerFrame = src->fieldsPerFrame;
        fieldOffset = src->fieldOffset;
        break;
    case UPDATE_CHANNELS:
        chans = src->chans;
        break;
    case UPDATE_LOCKED:
        lockedPipes = src->lockedPipes;
        swapGroupCapable = src->swapGroupCapable;
        break;
    case UPDATE_FRAME:
        frameCount = src->frameCount;
        break;
    case UPDATE_QUORB:
        quorbId = src->quorbId;
        quorbMembers = src->quorbMembers;
        break;
    case UPDATE_PWINS:
        pwins = src->pwins;
        eventWindows = src->eventWindows;
        break;
    case UPDATE_MPCTS:
        hasIncState = src->hasIncState;
        mpcts = src->mpcts;
        break;
    case UPDATE_TEXLOAD:
        totalTexLoadTime = src->totalTexLoadTime;
        break;
    case UPDATE_INCCHAN:
        incStateChanNum = src->incStateChanNum;
        break;
    default:
        // Codes not handled here belong to the base class, so a new code of this class needs a
        // case above or it ends up there.
        ztUpdatable::zt_applyUpdate(srcObj, code);
        break;
    }
}

void ztPipe::zt_copyToDraw(const ztUpdatable *srcObj)
{
    if (srcObj == this)
        return;
    // User data has no code in the table below, so it is copied separately.
    qv_copyUserDatas(srcObj, 1);
    static const int codes[] = {UPDATE_PHASE,  UPDATE_SCREEN, UPDATE_DVR,   UPDATE_FIELDS,
                                UPDATE_CHANNELS, UPDATE_LOCKED, UPDATE_FRAME, UPDATE_QUORB,
                                UPDATE_PWINS,  UPDATE_MPCTS,  UPDATE_INCCHAN};
    // Going through zt_applyUpdate keeps one definition of which fields belong to a code, for
    // single updates and for the full copy alike.
    for (int code : codes)
        zt_applyUpdate(srcObj, code);
}

/* ---------------- screen and display connection ---------------- */

void ztPipe::nb_setWSConnectionName(const char *name)
{
    if (name == NULL || name[0] == '\0') {
        wsName[0] = '\0';
        return;
    }
    const size_t length = strlen(name);
    // The terminating zero must fit too, so a name as long as the array is already too long. A
    // refused name leaves the old one in place.
    if (length >= sizeof wsName) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztPipe::setWSConnectionName() Connection name of %d characters is too long (at "
                 "most %d).",
                 (int)length, ZT_PIPE_NAME_SIZE - 1);
        return;
    }
    memcpy(wsName, name, length + 1);
    // The clamp call gets both the name buffer and s. If s is still -1 afterwards, nb_setScreen
    // returns at once and the pipe's screen stays as it was.
    int s = -1;
    _ztClampWSConnectionScreen("ztPipe", wsName, sizeof wsName, &s);
    nb_setScreen(s);
}

// Takes the screen number, checks it against a display and reads the size from that display. The
// display is the current one if the pipe has no name or the same name; otherwise a connection is
// opened for this call and closed at the end. A negative request is ignored.
void ztPipe::nb_setScreen(int s)
{
    if (s < 0)
        return;
    ztXDisplay *dsp = NULL;
    ztXDisplay *temporary = NULL;
    if (wsName[0] != '\0') {
        const char *current = ztGetWSConnectionName(ztCurXDisplay);
        if (current && strcmp(current, wsName) == 0) {
            dsp = ztCurXDisplay;
        } else {
            dsp = temporary = ztOpenWSConnection(wsName, 0);
            if (dsp == NULL) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                         "ztPipe::setScreen() Cannot open connection to %s for ztPipe %d.Defaulting "
                         "to screen 0\n",
                         wsName, zt_getztId());
                // With no connection there is no screen count or size to read, so screen 0 is
                // taken unchecked and width and height keep their values.
                s = 0;
            }
        }
    } else {
        dsp = ztGetCurWSConnection();
    }
    if (dsp) {
        // Screens are numbered from 0: on a display with 2 screens a request for 5 becomes 1. The
        // size is read after this, since the macros need a valid screen number.
        const int n = ScreenCount(dsp);
        if (s >= n) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztPipe::setScreen() ztPipe %d screen request of %d is greater than number of "
                     "available hardware screens (0 - %d). Clamping to screen %d\n",
                     zt_getztId(), s, n - 1, n - 1);
            s = n - 1;
        }
        width = DisplayWidth(dsp, s);
        height = DisplayHeight(dsp, s);
    }
    // The update is queued only when the number changes, so asking again for the same screen does
    // not send anything to the other copies.
    if (s != screen) {
        screen = s;
        zt_addUpdate(UPDATE_SCREEN);
    }
    if (temporary)
        ztCloseWSConnection(temporary);
}

// The application buffer's copy, else the current buffer's, else the
// pipe itself.
template <class P>
static P *appCopy(P *pipe)
{
    ztUpdatable *copy = _ztIdLookup(_ztAppBuffer, pipe->zt_getztId());
    if (copy == NULL)
        copy = _ztIdLookup(_ztCurrentBuffer, pipe->zt_getztId());
    return copy ? static_cast<P *>(copy) : pipe;
}

// Prefers this copy's own screen and asks the application's copy only while it is unset. Any
// negative value is returned as -1.
int ztPipe::nb_getScreen() const
{
    if (screen >= 0)
        return screen;
    const int s = appCopy(this)->screen;
    return s < 0 ? -1 : s;
}

// Reads the application's copy because a fresh clone holds -1 for both until an update brings the
// size. Either pointer may be NULL if the caller wants just one value.
void ztPipe::nb_getSize(int *w, int *h) const
{
    const ztPipe *copy = appCopy(this);
    if (w)
        *w = copy->width;
    if (h)
        *h = copy->height;
}

int ztPipe::nb_getHeight() const { return appCopy(this)->height; }

// Sets this copy only and queues no update. A height of 0 or more also makes zt_initScreenApp
// return early, so it will not replace a size set here.
void ztPipe::nb_setSize(int w, int h)
{
    width = w;
    height = h;
}

// The pipe's default pipe window: full-screen on the pipe's screen,
// holding every channel of the pipe, opened when its configure request is
// served in the draw stage.
static void fullScreen(ztPipe *pipe)
{
    ztPipeWindow *pwin = new ztPipeWindow(pipe);
    if (pwin == NULL)
        return;
    pwin->nb_setName(defaultPWinName);
    // A pipe whose screen is still unknown leaves the window's own screen setting alone.
    if (pipe->nb_getScreen() >= 0)
        pwin->nb_setScreen(pipe->nb_getScreen());
    pwin->nb_setFullScreen();
    pwin->nb_config();
    for (int i = 0; i < pipe->nb_getNumChans(); i++)
        if (ztChannel *chan = pipe->nb_getChan(i))
            pwin->nb_addChan(chan);
}

void ztPipe::zt_appInit()
{
    // The application connection is the one the pipe's windows open on, so
    // that their X events reach the event pass: the current display for a
    // pipe that names none or the same one; otherwise a shared connection
    // by the pipe's name, which becomes current, so that the pipe's
    // windows (which take the pipe's name) open on it.
    const char *current = ztGetWSConnectionName(ztCurXDisplay);
    if (wsName[0] == '\0' || (current && strcmp(current, wsName) == 0))
        appDisplay = ztGetCurWSConnection();
    else
        appDisplay = ztOpenWSConnection(wsName, 1);
    // The default window is made only for a pipe that has no window yet, and after the connection
    // has been chosen above.
    if (pwins.count == 0)
        fullScreen(this);
}

void ztPipe::zt_setAppWSConnection(ztXDisplay *dsp)
{
    appDisplay = dsp;
    zt_addUpdate(UPDATE_SCREEN);
}

// The count of event windows has no code of its own; it travels with the pipe window list.
void ztPipe::zt_selectXEvents()
{
    eventWindows++;
    zt_addUpdate(UPDATE_PWINS);
}

// The window itself is not looked at: an opened window just means that the screen and its size can
// now be settled from the pipe's first window.
void ztPipe::zt_addOpenPWin(ztPipeWindow *) { zt_initScreenDraw(); }

// The screen of the window the first pipe window draws into, or -1.
static int firstWindowScreen(const _ztPipeWindowList &pwins)
{
    const ztPipeWindow *first = pwins.get(0);
    return first ? first->zt_getPRWin()->getScreen() : -1;
}

// A height of 0 or more marks the size as known, so the work is done once. A pipe without a screen
// borrows that of its first window; if there is none either, nothing changes and a later call can
// try again.
void ztPipe::zt_initScreenApp()
{
    if (height >= 0)
        return;
    if (screen < 0) {
        const int s = firstWindowScreen(pwins);
        if (s >= 0)
            screen = s;
    }
    if (screen < 0)
        return;
    ztGetScreenSize(screen, &width, &height);
    zt_addUpdate(UPDATE_SCREEN);
}

void ztPipe::zt_initScreenDraw()
{
    if (screen < 0) {
        const int s = firstWindowScreen(pwins);
        // Goes through nb_setScreen instead of assigning, so that the number is clamped to the
        // display and the change is queued.
        if (s >= 0)
            nb_setScreen(s);
    }
    ztGetScreenSize(screen, &width, &height);
    if (screen < 0)
        return;
    // Hands the screen to the copy that nb_getScreen and nb_getSize read, which otherwise would
    // not learn what was found here.
    appCopy(this)->nb_setScreen(screen);
    // The record is shared by the copies of this pipe, so its four fields are written under one
    // lock and a reader that takes the lock sees a matching set.
    std::lock_guard<std::mutex> guard(upstream->lock);
    upstream->width = width;
    upstream->height = height;
    upstream->screen = screen;
    memcpy(upstream->name, wsName, sizeof upstream->name);
}

/* ---------------- pipe windows, channels ---------------- */

void ztPipe::zt_renumberPWins(int from, int to)
{
    for (int i = from; i <= to; i++)
        if (ztPipeWindow *pw = pwins.get(i))
            pw->zt_setPipeIndex(i);
}

void ztPipe::zt_addPWin(ztPipeWindow *pwin)
{
    if (pwin == NULL)
        return;
    const int id = pwin->zt_getztId();
    // A window already listed keeps its place, and no update is queued.
    if (pwins.search(id) >= 0)
        return;
    pwins.appendId(id);
    zt_renumberPWins(pwins.count - 1, pwins.count - 1);
    zt_addUpdate(UPDATE_PWINS);
}

int ztPipe::zt_removePWin(ztPipeWindow *pwin)
{
    const int i = pwin ? pwins.search(pwin->zt_getztId()) : -1;
    if (i < 0)
        return 0;
    pwins.zt_orderedRemoveIndex(i);
    // Removal keeps the order, so later windows move down by one. Taking index 1 out of four
    // leaves three, and positions 1 to 2 are renumbered; taking out the last leaves an empty
    // range.
    zt_renumberPWins(i, pwins.count - 1);
    zt_addUpdate(UPDATE_PWINS);
    return 1;
}

int ztPipe::zt_movePWin(int index, ztPipeWindow *pwin)
{
    if (pwin == NULL)
        return -1;
    const int id = pwin->zt_getztId();
    // The old position has to be read before moveId changes the list, because it bounds the
    // renumbering below.
    const int old = pwins.search(id);
    if (pwins.moveId(index, id) < 0)
        return -1;
    zt_addUpdate(UPDATE_PWINS);
    // Only windows between the two positions shift. Moving one from 3 to 1 renumbers 1 to 3, and
    // so does moving one from 1 to 3.
    zt_renumberPWins(old < index ? old : index, old < index ? index : old);
    return index;
}

int ztPipe::nb_movePWin(int index, ztPipeWindow *pwin)
{
    // Swaps the caller's pointer for the current buffer's copy, and gives -1 when that buffer has
    // none.
    ztUpdatable *copy = zt_indexUpdatable(_ztCurrentBuffer, pwin);
    if (copy == NULL)
        return -1;
    return zt_movePWin(index, static_cast<ztPipeWindow *>(copy));
}

ztPipeWindow *ztPipe::nb_getPWin(int i) const { return pwins.get(i); }

// Returns the channel's position, whether it was added now or was there already, so adding twice
// is harmless. The channel must not be NULL, unlike in zt_removeChan.
int ztPipe::zt_addChan(ztChannel *chan)
{
    const int id = zt_updatable(chan)->zt_getztId();
    const int i = chans.search(id);
    if (i >= 0)
        return i;
    chans.appendId(id);
    zt_addUpdate(UPDATE_CHANNELS);
    return chans.count - 1;
}

int ztPipe::zt_removeChan(ztChannel *chan)
{
    const int removed = chan ? chans.remove(zt_updatable(chan)->zt_getztId()) : 0;
    zt_addUpdate(UPDATE_CHANNELS);
    return removed;
}

ztChannel *ztPipe::nb_getChan(int i) const { return lookup(chans, i); }

void ztPipe::nb_bindPVChans()
{
    for (int i = 0; i < pwins.count; i++)
        if (ztPipeWindow *pw = pwins.get(i))
            pw->nb_bindPVChans();
}

void ztPipe::nb_unbindPVChans()
{
    for (int i = 0; i < pwins.count; i++)
        if (ztPipeWindow *pw = pwins.get(i))
            pw->nb_unbindPVChans();
}

/* ---------------- multiprocess clip textures ---------------- */

namespace {

const _ztMPClipTextureList *slavesOf(ztUpdatable *mpct)
{
    return _ztPipeHooks.mpctSlaves ? _ztPipeHooks.mpctSlaves(mpct) : NULL;
}

ztPipe *pipeOf(ztUpdatable *mpct)
{
    return _ztPipeHooks.mpctPipe ? _ztPipeHooks.mpctPipe(mpct) : NULL;
}

void setPipeOf(ztUpdatable *mpct, ztPipe *pipe)
{
    if (_ztPipeHooks.mpctSetPipe)
        _ztPipeHooks.mpctSetPipe(mpct, pipe);
}

} // namespace

// Attaches a clip texture unless it, or one of its slaves, is already on this pipe. A texture that
// belongs to another pipe is not moved: a new slave is made for this pipe, and from then on mpct
// means that slave, so its id is listed and its pipe is set. Without a slave nothing is attached.
void ztPipe::nb_addMPClipTexture(ztMPClipTexture *mpctIn)
{
    ztUpdatable *mpct = zt_updatable(mpctIn);
    if (mpct == NULL)
        return;
    if (mpcts.search(mpct->zt_getztId()) >= 0) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ztPipe::nb_addMPClipTexture: clip texture %p is already attached to pipe %p\n",
                 (void *)mpct, (void *)this);
        return;
    }
    if (const _ztMPClipTextureList *slaves = slavesOf(mpct)) {
        for (int i = 0; i < slaves->count; i++) {
            if (mpcts.search(slaves->getId(i)) < 0)
                continue;
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                     "ztPipe::nb_addMPClipTexture: slave of clip texture %p (%p) is already "
                     "attached to pipe %p\n",
                     (void *)mpct, (void *)_ztIdLookup(_ztCurrentBuffer, slaves->getId(i)),
                     (void *)this);
            return;
        }
    }
    ztPipe *other = pipeOf(mpct);
    if (other != NULL && other != this) {
        mpct = _ztPipeHooks.mpctNewSlave ? _ztPipeHooks.mpctNewSlave(mpct) : NULL;
        if (mpct == NULL)
            return;
    }
    mpcts.appendId(mpct->zt_getztId());
    // Must follow the append, so that the new texture gets its share of the load budget.
    zt_dirtyTexLoadTimes();
    setPipeOf(mpct, this);
    hasIncState = 1;
    zt_addUpdate(UPDATE_MPCTS);
}

// Detaches the texture and then its slaves, each from the pipe that holds it, by calling this
// method on that pipe. Removing a master here can therefore change the lists and budgets of other
// pipes too.
int ztPipe::nb_removeMPClipTexture(ztMPClipTexture *mpctIn)
{
    ztUpdatable *mpct = zt_updatable(mpctIn);
    if (mpct == NULL)
        return 0;
    const int removed = mpcts.remove(mpct->zt_getztId());
    // Run after the removal so that the remaining textures divide the whole budget again.
    zt_dirtyTexLoadTimes();
    setPipeOf(mpct, NULL);
    if (const _ztMPClipTextureList *slaves = slavesOf(mpct)) {
        for (int i = 0; i < slaves->count; i++) {
            ztUpdatable *slave = _ztIdLookup(_ztCurrentBuffer, slaves->getId(i));
            if (ztPipe *holder = slave ? pipeOf(slave) : NULL)
                holder->nb_removeMPClipTexture(zt_element<ztMPClipTexture>(slave));
        }
    }
    zt_addUpdate(UPDATE_MPCTS);
    return removed;
}

ztMPClipTexture *ztPipe::nb_getMPClipTexture(int i) const { return lookup(mpcts, i); }

// Shares the total load time among the textures by their fractions. The first pass sums the
// fractions, the second hands out the times: with a total of 6 and fractions 1 and 2, the sum is
// 3, the scale 2 and the shares 2 and 4. Needs both hooks, else it does nothing.
void ztPipe::zt_dirtyTexLoadTimes()
{
    if (_ztPipeHooks.mpctLoadTimes == NULL || _ztPipeHooks.mpctSetCurLoadTime == NULL)
        return;
    float sum = 0.0f;
    for (int i = 0; i < mpcts.count; i++) {
        float own, fraction;
        if (ztUpdatable *m = _ztIdLookup(_ztCurrentBuffer, mpcts.getId(i))) {
            _ztPipeHooks.mpctLoadTimes(m, &own, &fraction);
            sum += fraction;
        }
    }
    // A zero sum or total gives scale 0 instead of a division by zero, and the shares become 0.
    const float scale = sum > 0.0f && totalTexLoadTime > 0.0f ? totalTexLoadTime / sum : 0.0f;
    for (int i = 0; i < mpcts.count; i++) {
        float own, fraction;
        ztUpdatable *m = _ztIdLookup(_ztCurrentBuffer, mpcts.getId(i));
        if (m == NULL)
            continue;
        _ztPipeHooks.mpctLoadTimes(m, &own, &fraction);
        // A texture with its own time of 0 or more keeps it. Its fraction still counted in the
        // sum, so the others do not grow to take up its share.
        if (own < 0.0f)
            _ztPipeHooks.mpctSetCurLoadTime(m, fraction * scale);
    }
}

void ztPipe::nb_setTotalTexLoadTime(float t)
{
    if (t == totalTexLoadTime)
        return;
    totalTexLoadTime = t;
    zt_dirtyTexLoadTimes();
    zt_addUpdate(UPDATE_TEXLOAD);
}

/* ---------------- incremental state ---------------- */

void ztPipe::zt_initDLists()
{
    if (incState == NULL)
        incState = new ztDispList(_ztRingFlag ? ZTDL_RING : ZTDL_FLAT, 8192);
}

void ztPipe::zt_applyIncrementalStateNoDList()
{
    if (_ztPipeHooks.mpctApply == NULL)
        return;
    for (int i = 0; i < mpcts.count; i++)
        if (ztUpdatable *m = _ztIdLookup(_ztCurrentBuffer, mpcts.getId(i)))
            _ztPipeHooks.mpctApply(m);
}

// Records the clip textures' state into the display list, replacing the previous record. The state
// must be applied between open and close to land in the list. newRecord then makes the replay due
// again in every GL name space.
void ztPipe::zt_applyIncrementalState()
{
    zt_initDLists();
    incState->reset();
    incState->open();
    zt_applyIncrementalStateNoDList();
    ztDispList::close();
    if (incReplays == NULL)
        incReplays = new _ztIncStateReplays;
    incReplays->newRecord();
}

int ztPipe::zt_incStateDue() const
{
    // Also true before anything has been recorded, since there is no replay table then.
    return incReplays == NULL || !incReplays->replayed(ztCurGLNames);
}

void ztPipe::zt_drawIncrementalState()
{
    zt_initDLists();
    if (incReplays != NULL) {
        // What the records this name space missed loaded is loaded whole,
        // and so is a clip texture that the replay is about to define in
        // this context (which defines its cached levels empty); the first
        // record misses nothing.
        const bool missed = incReplays->missedBefore(ztCurGLNames);
        for (int i = 0; incReplays->records > 1 && i < mpcts.count; i++) {
            ztUpdatable *m = _ztIdLookup(_ztCurrentBuffer, mpcts.getId(i));
            ztClipTexture *ct =
                m && _ztPipeHooks.mpctClipTexture ? _ztPipeHooks.mpctClipTexture(m) : NULL;
            if (ct && (missed || !ct->qv_getTexture()->isFormatted()))
                ct->qv_loadLevels();
        }
        incReplays->replay(ztCurGLNames);
    }
    incState->draw();
}

// Limits the chosen channel number to the list. With three channels, -1 and 5 both give 2, the
// last one, while 1 stays 1. A pipe without channels gives -1.
int ztPipe::zt_getIncStateChanPos() const
{
    const int last = nb_getNumChans() - 1;
    return incStateChanNum < 0 || incStateChanNum > last ? last : incStateChanNum;
}

void ztPipe::nb_setIncrementalStateChanNum(int num)
{
    incStateChanNum = num;
    zt_addUpdate(UPDATE_INCCHAN);
}

/* ---------------- frame timing and other settings ---------------- */

void ztPipe::zt_setPhase(int p)
{
    phase = p;
    zt_addUpdate(UPDATE_PHASE);
}

void ztPipe::zt_setFieldsPerFrame(int fields)
{
    fieldsPerFrame = fields;
    // An offset set for the old frame length is cleared, and the rate is derived anew from the
    // field count.
    fieldOffset = 0;
    frameRate = frameRateOf(fields);
    zt_addUpdate(UPDATE_FIELDS);
}

// The stored rate is 0 if it was computed before the video rate was known, so it is worked out
// again here until it is positive. The result is queued for other copies only when the
// application's buffer is the current one.
float ztPipe::zt_getFrameRate()
{
    if (frameRate > 0.0f)
        return frameRate;
    frameRate = frameRateOf(fieldsPerFrame);
    if (_ztCurrentBuffer == _ztAppBuffer)
        zt_addUpdate(UPDATE_FIELDS);
    return frameRate;
}

void ztPipe::zt_setFrameCount(int frame)
{
    frameCount = frame;
    zt_addUpdate(UPDATE_FRAME);
}

// Reads the shared upstream record and not this copy's afterSwap member, which is filled just when
// the copy is made.
double ztPipe::zt_getAfterSwap() const { return upstream->afterSwap; }

void ztPipe::zt_getVClockArgs(int args[2]) const
{
    args[0] = fieldsPerFrame;
    args[1] = fieldOffset;
}

void ztPipe::nb_setSwapFunc(ztPipeSwapFuncType func)
{
    // The swap function is part of the screen code, so it needs no code of its own.
    swapFunc = func;
    zt_addUpdate(UPDATE_SCREEN);
}
