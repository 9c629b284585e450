// Pipe video channels: construction and copies, the pipe and pipe window
// they belong to, the video channel's settings and binding, its apply
// before drawing, and dynamic video resolution.
#include <ztPipeVideoChannel.h>
#include <ztBuffer.h>
#include <ztNotify.h>
#include <ztPipe.h>
#include <ztPipeWindow.h>
#include <ztProcess.h>
#include <ztVideoChannel.h>

#include "runtime/classes.h"
#include "runtime/process.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

// Wraps a ztVideoChannel in a buffered object, so that each buffer holds its own copy of the
// settings. A setter changes the wrapped channel and calls stamp(), which raises changeFrame and
// queues an update; zt_applyUpdate() takes that update in another copy and zt_copyToDraw() moves
// the modified settings over. Before drawing, nb_apply() picks up late application changes and
// applies a dirty origin or size. For dynamic resolution, zt_setLoad() has to run before
// zt_computeDVR(), which turns load and stress into new scales. Copies share one upstream record,
// counted under its lock.
ztType *ztPipeVideoChannel::classType = NULL;

// Shared by every copy of a pipe video channel: what its draw side hands
// back to its application side. The last copy frees it.
struct _ztPVChanUpstream {
    // Held while a clone or a destructor changes copies, so that two copies going at once cannot
    // both see zero or both miss it.
    std::mutex lock;
    int changeFrame = 0;
    int marker = -1; // -1: nothing handed back
    float load = 0.0f, drawTime = 0.0f, stress = 0.0f;
    // Holds one reference, taken through newVChan() in construct() and given back by the last
    // copy's destructor.
    ztVideoChannel *vchan = NULL;
    // Starts at 1 for the object construct() is building; the cloning constructor adds one and the
    // destructor takes one off.
    int copies = 1;
};

namespace {

// Update codes: the video channel's state, the step limits, the stress
// filter, and the DVR state.
enum { UPDATE_VCHAN = 145, UPDATE_STEPS = 146, UPDATE_FILTER = 147, UPDATE_DVR = 148 };

// The video channel's pending bits that an apply or select passes on.
const unsigned int APPLY_BITS = 0x37;

// Looks in the application buffer first and falls back on the current one, so the application's
// copy is preferred wherever it exists. The cast is unchecked: T must be the class that the id was
// taken from. Gives NULL for a negative id or one found in neither buffer.
template <class T>
T *appOrCurrent(int id)
{
    if (id < 0)
        return NULL;
    ztUpdatable *obj = _ztIdLookup(_ztAppBuffer, id);
    if (obj == NULL)
        obj = _ztIdLookup(_ztCurrentBuffer, id);
    return static_cast<T *>(obj);
}

// Stays in the current buffer, with no fallback, for code that needs the copy belonging to the
// buffer it works on.
template <class T>
T *current(int id)
{
    return id < 0 ? NULL : static_cast<T *>(_ztIdLookup(_ztCurrentBuffer, id));
}

// The reference taken here belongs to the caller, who gives it back with unrefDelete().
ztVideoChannel *newVChan()
{
    ztVideoChannel *v = new (_ztSharedArena) ztVideoChannel();
    v->ref();
    return v;
}

} // namespace

// The classes this one builds on are initialised before its own type is fetched. A set classType
// ends repeated calls at once, so construct() can call this for each object.
void ztPipeVideoChannel::init()
{
    if (classType)
        return;
    ztUpdatable::init();
    ztVideoChannel::init();
    classType = _ztClassType(ZT_CLASS_PIPE_VIDEO_CHANNEL);
}

ZT_CLASS_INIT(ZT_CLASS_PIPE_VIDEO_CHANNEL, ztPipeVideoChannel::init)

ztPipeVideoChannel::ztPipeVideoChannel(ztPipe *pipe) : ztUpdatable(_ztCurrentBuffer)
{
    construct(pipe);
    // The object is listed only after construct() has filled it; with no current buffer it stays
    // unlisted.
    if (_ztCurrentBuffer)
        _ztCurrentBuffer->zt_updateList(this, 1);
}

// Builds for the given buffer and, unlike the constructor above, does not list the object there;
// zt_updateBufferList() is the separate step for that.
ztPipeVideoChannel::ztPipeVideoChannel(ztBuffer *buffer, ztPipe *pipe) : ztUpdatable(buffer)
{
    construct(pipe);
}

// Sets the defaults that the constructors without a source copy share. init() has to come before
// setType(), because classType is NULL until it has run.
void ztPipeVideoChannel::construct(ztPipe *pipe)
{
    init();
    setType(classType);
    // The pipe is kept by id rather than by pointer, so that each buffer can resolve it to its own
    // copy; -1 stands for no pipe.
    pipeId = pipe ? pipe->zt_getztId() : -1;
    pwinId = -1;
    vchan = newVChan();
    vchan->setScreen(pipe ? pipe->nb_getScreen() : -1);
    vchan->setId(-1);
    changeFrame = 0;
    dvrMode = 0;
    handBack = 0;
    pipeIndex = pipeId;
    minIncScale[0] = minIncScale[1] = 0.0f;
    // -1 means that a step has no upper limit: zt_computeDVR() clamps only when the limit is above
    // -1, so 0 here would hold the scale where it is.
    maxIncScale[0] = maxIncScale[1] = -1.0f;
    minDecScale[0] = minDecScale[1] = 0.0f;
    maxDecScale[0] = maxDecScale[1] = -1.0f;
    load = prevLoad = drawTime = 0.0f;
    stressLow = 0.8f;
    stressHigh = 0.99f;
    stressMax = 100.0f;
    loadFrac = 1.0f;
    // Zero switches the stress filter off: zt_computeStress() then yields a stress of 0, which
    // zt_computeDVR() leaves out of its division.
    stressScale = 0.0f;
    stress = 1.0f;
    stressSet = 0;
    pipeLoadBlend = 1.0f;
    upstream = new _ztPVChanUpstream;
    upstream->vchan = newVChan();
    pendingMask = 0;
    idGiven = 0;
}

// Clones for another buffer. Plain values are taken over, the wrapped video channel is a new
// object filled by copy(), and the upstream record is shared instead of duplicated.
ztPipeVideoChannel::ztPipeVideoChannel(const ztPipeVideoChannel *src, ztBuffer *buffer)
    : ztUpdatable(src, buffer), pipeId(src->pipeId), pwinId(src->pwinId), vchan(newVChan()),
      changeFrame(src->changeFrame), dvrMode(src->dvrMode), handBack(src->handBack),
      pipeIndex(src->pipeIndex), load(src->load), prevLoad(src->prevLoad),
      drawTime(src->drawTime), stressLow(src->stressLow), stressHigh(src->stressHigh),
      stressMax(src->stressMax), loadFrac(src->loadFrac), stressScale(src->stressScale),
      stress(src->stress), stressSet(src->stressSet), pipeLoadBlend(src->pipeLoadBlend),
      upstream(src->upstream), pendingMask(src->pendingMask), idGiven(src->idGiven)
{
    setType(classType);
    for (int i = 0; i < 2; i++) {
        minIncScale[i] = src->minIncScale[i];
        maxIncScale[i] = src->maxIncScale[i];
        minDecScale[i] = src->minDecScale[i];
        maxDecScale[i] = src->maxDecScale[i];
    }
    vchan->copy(src->vchan);
    // While src lives it holds its own share, so the count cannot reach zero before this copy has
    // been added.
    std::lock_guard<std::mutex> guard(upstream->lock);
    upstream->copies++;
}

// Makes a separate object on a window, not a buffer copy: it gets its own upstream record and
// takes the pipe from the window. From src come only the tuning values, that is the resolution
// mode, step limits and stress settings; its output area, id and measured load are left behind. A
// NULL src leaves the defaults.
ztPipeVideoChannel::ztPipeVideoChannel(const ztPipeVideoChannel *src, ztPipeWindow *pwin)
    : ztUpdatable(_ztCurrentBuffer)
{
    construct(pwin ? pwin->nb_getPipe() : NULL);
    if (_ztCurrentBuffer)
        _ztCurrentBuffer->zt_updateList(this, 1);
    zt_setPWin(pwin);
    if (src == NULL)
        return;
    dvrMode = src->dvrMode;
    for (int i = 0; i < 2; i++) {
        minIncScale[i] = src->minIncScale[i];
        maxIncScale[i] = src->maxIncScale[i];
        minDecScale[i] = src->minDecScale[i];
        maxDecScale[i] = src->maxDecScale[i];
    }
    stressLow = src->stressLow;
    stressHigh = src->stressHigh;
    stressMax = src->stressMax;
    loadFrac = src->loadFrac;
    stressScale = src->stressScale;
    stress = src->stress;
    stressSet = src->stressSet;
    pipeLoadBlend = src->pipeLoadBlend;
}

ztPipeVideoChannel::~ztPipeVideoChannel()
{
    vchan->unrefDelete();
    // The count is decided under the lock but the record is deleted after the guard has gone,
    // because the mutex is part of the record.
    bool last;
    {
        std::lock_guard<std::mutex> guard(upstream->lock);
        last = --upstream->copies == 0;
    }
    if (last) {
        upstream->vchan->unrefDelete();
        delete upstream;
    }
}

ztUpdatable *ztPipeVideoChannel::zt_bufferClone(ztBuffer *buffer)
{
    return new (_ztSharedArena) ztPipeVideoChannel(this, buffer);
}

void ztPipeVideoChannel::zt_updateBufferList(ztBuffer *buffer, int add)
{
    buffer->zt_updateList(this, add);
}

// A change of this copy: the change frame catches up with the pipe's.
void ztPipeVideoChannel::stamp()
{
    // changeFrame is only raised, never set back: with changeFrame 15, a pipe at frame 12 leaves
    // 15. The copying code compares these frames to tell which side is newer.
    if (ztPipe *pipe = zt_getParentPipe())
        if (pipe->zt_getFrameCount() > changeFrame)
            changeFrame = pipe->zt_getFrameCount();
    zt_addUpdate(UPDATE_VCHAN);
}

/* ---------------- pipe and pipe window ---------------- */

void ztPipeVideoChannel::zt_setPWin(ztPipeWindow *pwin)
{
    // The window id is stored first, since the next call ends in stamp() and the queued update
    // carries pwinId. A NULL window stores -1 and passes handle 0.
    pwinId = pwin ? pwin->zt_getztId() : -1;
    nb_setWSWindow(pwin ? pwin->zt_getPRWin()->getWSWindow() : 0);
}

// The nb_ forms of these lookups prefer the application's copy; the zt_ forms below stay in the
// current buffer, which stamp(), nb_bind() and nb_apply() rely on.
ztPipe *ztPipeVideoChannel::nb_getPipe() const { return appOrCurrent<ztPipe>(pipeId); }

ztPipeWindow *ztPipeVideoChannel::nb_getPWin() const { return appOrCurrent<ztPipeWindow>(pwinId); }

ztPipe *ztPipeVideoChannel::zt_getParentPipe() const { return current<ztPipe>(pipeId); }

ztPipeWindow *ztPipeVideoChannel::zt_getPWin() const { return current<ztPipeWindow>(pwinId); }

int ztPipeVideoChannel::nb_getPWinIndex() const
{
    const ztPipeWindow *pwin = zt_getPWin();
    return pwin ? pwin->zt_getPVChanIndex(this) : -1;
}

/* ---------------- the video channel ---------------- */

void ztPipeVideoChannel::nb_setWSWindow(ztXID window)
{
    // The display connection comes from the pipe; without one, the window goes on with a NULL
    // connection.
    ztPipe *pipe = zt_getParentPipe();
    zt_setWSWindow(pipe ? pipe->zt_getAppWSConnection() : NULL, window);
}

void ztPipeVideoChannel::zt_setWSWindow(ztXDisplay *dsp, ztXID window)
{
    // An unchanged handle is not handed to the video channel again, but the call is stamped all
    // the same.
    if (window != vchan->getWSWindow())
        vchan->qv_setWSWindow(dsp, window);
    stamp();
}

ztXID ztPipeVideoChannel::nb_getWSWindow() const { return vchan->getWSWindow(); }

// An id from the program is marked as given, and ztPipeWindow::zt_assignPVChanIds() then leaves it
// alone. A negative id removes the mark, so the window may number the channel again.
void ztPipeVideoChannel::nb_setId(int id)
{
    zt_assignId(id);
    idGiven = id >= 0;
}

// Sets the id without marking it as given; this is the entry the pipe window uses for its own
// numbering.
void ztPipeVideoChannel::zt_assignId(int id)
{
    vchan->setId(id);
    stamp();
}

int ztPipeVideoChannel::nb_getId() const { return vchan->getId(); }

int ztPipeVideoChannel::nb_getScreen() const { return vchan->getScreen(); }

void ztPipeVideoChannel::zt_setScreen(int screen) { vchan->setScreen(screen); }

// The question itself may change the video channel's dirty bits, so they are compared before and
// after. Only a change seen in the application buffer is stamped.
int ztPipeVideoChannel::nb_isActive()
{
    const unsigned int before = vchan->qv_getDirty();
    const int active = vchan->isActive();
    if (vchan->qv_getDirty() != before && _ztCurrentBuffer == _ztAppBuffer)
        stamp();
    return active;
}

// Binding needs a window that is open in the current buffer; otherwise the call does nothing.
// nb_unbind() keeps the same condition, and both stamp only when the dirty bits moved.
void ztPipeVideoChannel::nb_bind()
{
    const ztPipeWindow *pwin = zt_getPWin();
    if (pwin == NULL || !pwin->zt_isOpen())
        return;
    const unsigned int before = vchan->qv_getDirty();
    vchan->bind();
    if (vchan->qv_getDirty() != before)
        stamp();
}

void ztPipeVideoChannel::nb_unbind()
{
    const ztPipeWindow *pwin = zt_getPWin();
    if (pwin == NULL || !pwin->zt_isOpen())
        return;
    const unsigned int before = vchan->qv_getDirty();
    vchan->unbind();
    if (vchan->qv_getDirty() != before)
        stamp();
}

int ztPipeVideoChannel::nb_isBound() const { return vchan->isBound(); }

/* ---------------- settings of the video channel ---------------- */

template <class F>
void ztPipeVideoChannel::watched(F change, bool appOnly)
{
    // Runs the call and stamps when the dirty bits differ afterwards; a bit that was already set
    // before does not count as a change. With appOnly, a difference arising outside the
    // application buffer is not stamped.
    const unsigned int before = vchan->qv_getDirty();
    change();
    if (vchan->qv_getDirty() != before && (!appOnly || _ztCurrentBuffer == _ztAppBuffer))
        stamp();
}

template <class F>
void ztPipeVideoChannel::outputChange(F change)
{
    // The change is made on this copy and queued first. If the video channel applies itself
    // automatically, it is then repeated on the pipe's draw copy, which has it without waiting for
    // the update.
    change(this);
    stamp();
    const _ztPipePList *pipes = zt::runtime.pipes;
    // The direct path needs the application buffer, auto apply and a draw buffer array. pipeIndex
    // is checked against the pipe count because it indexes that array next. When a condition
    // fails, the queued update alone carries the change.
    if (_ztCurrentBuffer != _ztAppBuffer || !vchan->qv_isAutoApply() || _ztCurDrawBuffer == NULL ||
        pipes == NULL || pipeIndex < 0 || pipeIndex >= pipes->count)
        return;
    ztBuffer *draw = _ztCurDrawBuffer[pipeIndex];
    ztPipeVideoChannel *copy =
        draw ? static_cast<ztPipeVideoChannel *>(_ztIdLookup(draw, zt_getztId())) : NULL;
    // When the draw buffer resolves the id to this same object, the change has already been made
    // and must not run twice.
    if (copy && copy != this)
        change(copy);
}

void ztPipeVideoChannel::nb_setCallig(ztCalligraphic *callig)
{
    vchan->setCallig(callig);
    stamp();
}

ztCalligraphic *ztPipeVideoChannel::nb_getCallig() const { return vchan->getCallig(); }

void ztPipeVideoChannel::nb_setMode(int mode, int value)
{
    vchan->setMode(mode, value);
    // Mode 0 is also reported to the parent pipe; other modes concern the video channel alone.
    if (mode == 0)
        if (ztPipe *pipe = zt_getParentPipe())
            pipe->zt_changeDVRSync(value);
    stamp();
}

int ztPipeVideoChannel::nb_getMode(int mode) const { return vchan->getMode(mode); }

int ztPipeVideoChannel::zt_isAutoApply() const { return vchan->qv_isAutoApply(); }

void *ztPipeVideoChannel::nb_getInfo() { return vchan->getInfo(); }

void ztPipeVideoChannel::nb_setOutputOrigin(int x, int y)
{
    outputChange([x, y](ztPipeVideoChannel *p) { p->vchan->setOutputOrigin(x, y); });
}

void ztPipeVideoChannel::nb_setOutputSize(int w, int h)
{
    outputChange([w, h](ztPipeVideoChannel *p) { p->vchan->setOutputSize(w, h); });
}

void ztPipeVideoChannel::nb_setAreaScale(float a)
{
    outputChange([a](ztPipeVideoChannel *p) { p->vchan->setAreaScale(a); });
}

void ztPipeVideoChannel::nb_setScale(float x, float y)
{
    outputChange([x, y](ztPipeVideoChannel *p) { p->vchan->setScale(x, y); });
}

void ztPipeVideoChannel::nb_setFullRect()
{
    outputChange([](ztPipeVideoChannel *p) { p->vchan->setFullRect(); });
}

void ztPipeVideoChannel::nb_setMinScale(float x, float y)
{
    vchan->setMinScale(x, y);
    stamp();
}

void ztPipeVideoChannel::nb_setMaxScale(float x, float y)
{
    vchan->setMaxScale(x, y);
    stamp();
}

// This getter and the three after it run through watched(), because reading may make the video
// channel update its own state. On the application side such a change has to reach the other
// copies.
void ztPipeVideoChannel::nb_getOutputOrigin(int *x, int *y)
{
    watched([&] { vchan->getOutputOrigin(x, y); }, true);
}

void ztPipeVideoChannel::nb_getOrigin(int *x, int *y)
{
    watched([&] { vchan->getOrigin(x, y); }, true);
}

void ztPipeVideoChannel::nb_getSize(int *w, int *h)
{
    watched([&] { vchan->getSize(w, h); }, true);
}

void ztPipeVideoChannel::nb_getOutputSize(int *w, int *h)
{
    watched([&] { vchan->getOutputSize(w, h); }, true);
}

void ztPipeVideoChannel::nb_getScreenOutputOrigin(int *x, int *y)
{
    vchan->getScreenOutputOrigin(x, y);
}

void ztPipeVideoChannel::nb_getMinDeltas(int *x, int *y) const { vchan->getMinDeltas(x, y); }
void ztPipeVideoChannel::nb_getScale(float *x, float *y) const { vchan->getScale(x, y); }
void ztPipeVideoChannel::nb_getMinScale(float *x, float *y) const { vchan->getMinScale(x, y); }
void ztPipeVideoChannel::nb_getMaxScale(float *x, float *y) const { vchan->getMaxScale(x, y); }
float ztPipeVideoChannel::nb_getAreaScale() const { return vchan->getAreaScale(); }

/* ---------------- drawing ---------------- */

void ztPipeVideoChannel::nb_select()
{
    // Passing false stamps a change in whichever buffer it happens, unlike the getters above.
    watched([&] { vchan->select(); }, false);
}

void ztPipeVideoChannel::nb_apply()
{
    const ztPipeWindow *pwin = zt_getPWin();
    if (pwin == NULL || !pwin->zt_isOpen())
        return;
    // With dynamic resolution off, a scale left over from earlier would keep the picture reduced,
    // so the full rectangle is restored before the apply.
    if (dvrMode == ZTPVCHAN_DVR_OFF && vchan->getAreaScale() != 1.0f)
        nb_setFullRect();

    // A draw copy takes what the application copy changed since.
    bool copied = false;
    ztPipeVideoChannel *app =
        static_cast<ztPipeVideoChannel *>(_ztIdLookup(_ztAppBuffer, zt_getztId()));
    // The application's settings are taken here only with sync on field and when that copy is at
    // least as new. An older one would overwrite what this side has set since.
    if (app && app != this && vchan->qv_isSyncOnField() && app->changeFrame >= changeFrame) {
        if (unsigned int modified = app->vchan->qv_getModified()) {
            vchan->qv_copyModified(app->vchan, modified);
            // Cleared once copied, so that the next apply does not take the same changes again.
            app->vchan->qv_setModified(0);
        }
        if (app->changeFrame > changeFrame)
            changeFrame = app->changeFrame;
        copied = true;
    }
    vchan->qv_setModified(0);
    if (vchan->qv_getDirty() & (ZTVCHAN_DIRTY_ORIGIN | ZTVCHAN_DIRTY_SIZE)) {
        // Changes that came from the application copy are applied without a stamp, since sending
        // them back would report them twice. Without a copy, watched() stamps on the application
        // side.
        if (copied)
            vchan->apply();
        else
            watched([&] { vchan->apply(); }, true);
    }
}

/* ---------------- dynamic video resolution ---------------- */

void ztPipeVideoChannel::nb_setDVRMode(int mode)
{
    if (mode == dvrMode)
        return;
    dvrMode = mode;
    // Without this, a bound channel would keep the last reduced scale after the mode is switched
    // off.
    if (mode == ZTPVCHAN_DVR_OFF && vchan->isBound())
        nb_setFullRect();
    if (ztPipe *pipe = zt_getParentPipe())
        pipe->zt_changeDVRMode(mode);
    stamp();
}

namespace {
// Either output may be NULL, so a caller can ask for one axis alone.
void put2(const float v[2], float *x, float *y)
{
    if (x)
        *x = v[0];
    if (y)
        *y = v[1];
}
} // namespace

// Generates a setter and getter pair for one per-axis step limit. The setter queues UPDATE_STEPS
// without stamping, so changeFrame stays and the video channel's own settings are not copied
// along.
#define ZT_PVCHAN_STEP(Name, field)                                                              \
    void ztPipeVideoChannel::nb_set##Name(float x, float y)                                      \
    {                                                                                            \
        field[0] = x;                                                                            \
        field[1] = y;                                                                            \
        zt_addUpdate(UPDATE_STEPS);                                                              \
    }                                                                                            \
    void ztPipeVideoChannel::nb_get##Name(float *x, float *y) const { put2(field, x, y); }
// These limit how far one zt_computeDVR() call moves a scale. A maximum of -1 or less sets no
// limit, and a minimum of 0 or less has no effect.
ZT_PVCHAN_STEP(MinIncScale, minIncScale)
ZT_PVCHAN_STEP(MaxIncScale, maxIncScale)
ZT_PVCHAN_STEP(MinDecScale, minDecScale)
ZT_PVCHAN_STEP(MaxDecScale, maxDecScale)
#undef ZT_PVCHAN_STEP

void ztPipeVideoChannel::nb_setStressFilter(float frac, float low, float high, float blend,
                                            float scale, float max)
{
    // Written as a negation so that NaN is refused along with zero and negative values;
    // zt_setLoad() divides by this fraction.
    if (!(frac > 0.0f)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztPipeVideoChannel::setStressFilter() Bad load fraction %f.", (double)frac);
        return;
    }
    loadFrac = frac;
    // Bounds given in reverse are swapped: low 0.9 and high 0.5 are stored as 0.5 and 0.9. The
    // tests against the band need the lower value in stressLow.
    stressLow = low < high ? low : high;
    stressHigh = low < high ? high : low;
    pipeLoadBlend = blend;
    stressScale = scale;
    stressMax = max;
    zt_addUpdate(UPDATE_FILTER);
}

void ztPipeVideoChannel::nb_getStressFilter(float *frac, float *low, float *high, float *blend,
                                            float *scale, float *max) const
{
    const float v[6] = {loadFrac, stressLow, stressHigh, pipeLoadBlend, stressScale, stressMax};
    float *out[6] = {frac, low, high, blend, scale, max};
    for (int i = 0; i < 6; i++)
        if (out[i])
            *out[i] = v[i];
}

// Overrides the computed stress for one round: stressSet makes the next zt_computeStress() keep
// this value, and that call then clears the flag.
void ztPipeVideoChannel::nb_setStress(float s)
{
    stress = s;
    stressSet = 1;
    zt_addUpdate(UPDATE_DVR);
}

// The load is the draw time as a share of the allowed part of a frame. A time of 0.008 at a rate
// of 60 with loadFrac 0.8 gives 0.6; 1 means that the allowance is used up.
void ztPipeVideoChannel::zt_setLoad(float t)
{
    drawTime = t;
    load = t * ztGetFrameRate() / loadFrac;
    zt_computeStress();
}

void ztPipeVideoChannel::zt_computeStress()
{
    if (!stressSet) {
        if (stressScale == 0.0f) {
            stress = 0.0f;
        } else {
            // Stress grows and shrinks by a proportion of itself: with stressScale 0.5, repeated
            // overload takes it from 1 to 1.5 and then 2.25. A load inside the band resets it to
            // 1.
            if (load > stressHigh)
                stress += stressScale * stress;
            else if (load < stressLow)
                stress -= stressScale * stress;
            else
                stress = 1.0f;
            // The floor also revives the filter after it was off: a stress of 0 multiplied by
            // anything would stay 0, and this lifts it to 1.
            if (stress < 1.0f)
                stress = 1.0f;
            // Tested last, so a stressMax below 1 wins over the floor.
            if (stress > stressMax)
                stress = stressMax;
        }
    }
    stressSet = 0;
    prevLoad = load;
}

// Aims at a load of 1 by changing the draw area, then limits how far each axis moves in this call.
// Only the automatic mode gets past the first test.
void ztPipeVideoChannel::zt_computeDVR()
{
    if (dvrMode != ZTPVCHAN_DVR_AUTO)
        return;
    float x0, y0;
    vchan->getScale(&x0, &y0);
    const float pipeLoad = _ztCurrentPipe ? _ztCurrentPipe->nb_getLoad() : 0.0f;
    // A blend of 1 uses the pipe's load and 0 the channel's own. Channel load 0.5, pipe load 0.9
    // and blend 0.25 give 0.6.
    const float l = load + pipeLoadBlend * (pipeLoad - load);

    // A load that is not finite (a draw time or blend gone wrong) asks for
    // no area: the scales stay.
    const bool finite = std::isfinite(l);
    const bool settled = l > 0.0f && stressLow < l && l < stressHigh;
    if (finite && !settled) {
        // A load of zero or less asks for the full area. f stays 1 in that case, so the step
        // limits below are skipped.
        float area = 1.0f, f = 1.0f;
        if (l > 0.0f) {
            // Drawing cost is treated as proportional to area. At area scale 1, a load of 1.25
            // gives 0.8; a stress of 2 divides by a further 4 and gives 0.2.
            f = (stress > 0.0f && stress != 1.0f) ? 1.0f / (stress * stress * l) : 1.0f / l;
            area = f * vchan->getAreaScale();
        }
        if (area > 0.0f) {
            // The video channel splits the area into two axis scales itself. They are read back
            // and compared with the old ones, and setScale() corrects them only when a limit was
            // hit.
            vchan->setAreaScale(area);
            float x1, y1;
            vchan->getScale(&x1, &y1);
            const float from[2] = {x0, y0};
            float to[2] = {x1, y1};
            bool hit = false;
            if (f != 1.0f) {
                // A factor below 1 shrinks the picture, so the Dec limits apply and a limited step
                // goes downwards; a larger one uses the Inc limits upwards.
                const float sign = f < 1.0f ? -1.0f : 1.0f;
                const float *most = f < 1.0f ? maxDecScale : maxIncScale;
                const float *least = f < 1.0f ? minDecScale : minIncScale;
                for (int i = 0; i < 2; i++) {
                    // Going from 1.0 to 0.7 with a maximum of 0.1 stops at 0.9.
                    if (most[i] > -1.0f && most[i] < std::fabs(from[i] - to[i])) {
                        to[i] = from[i] + sign * most[i];
                        hit = true;
                    }
                    // Measured against the result of the maximum test, so a minimum larger than
                    // the maximum wins: starting at 1.0, limits of 0.1 and 0.2 end at 0.8.
                    if (least[i] > std::fabs(from[i] - to[i])) {
                        to[i] = from[i] + sign * least[i];
                        hit = true;
                    }
                }
            }
            if (hit)
                vchan->setScale(to[0], to[1]);
        }
        vchan->getOutputSize(NULL, NULL);
    } else if (settled) {
        stress = 1.0f;
    }
    // Dates this copy without queuing an update. nb_apply() and zt_copyToDraw() then see its
    // scales as newer than application changes of earlier frames.
    if (ztPipe *pipe = zt_getParentPipe())
        if (pipe->zt_getFrameCount() > changeFrame)
            changeFrame = pipe->zt_getFrameCount();
}

/* ---------------- copies ---------------- */

void ztPipeVideoChannel::zt_copyToDraw(const ztUpdatable *srcU)
{
    if (srcU == NULL)
        return;
    // The source is looked up again by id, so the application's copy is used where it exists,
    // whichever copy the update named.
    ztPipeVideoChannel *app =
        static_cast<ztPipeVideoChannel *>(_ztIdLookup(_ztAppBuffer, srcU->zt_getztId()));
    if (app == NULL)
        app = static_cast<ztPipeVideoChannel *>(_ztIdLookup(_ztCurrentBuffer, srcU->zt_getztId()));
    // Copying an object onto itself is pointless, and a channel is taken only while its own pipe
    // is current. With no current pipe, just a channel without a pipe passes.
    if (app == NULL || app == this ||
        pipeId != (_ztCurrentPipe ? _ztCurrentPipe->zt_getztId() : -1))
        return;
    // pendingMask holds the bits sent at the previous call, so each change is offered in two
    // successive calls.
    const unsigned int mask = app->vchan->qv_getModified() | app->pendingMask;
    const unsigned int mine = vchan->qv_getModified();
    if (changeFrame < app->changeFrame) {
        // A newer application copy supplies everything this side has not changed, and its own
        // changes win over local ones: mine 0x3 and mask 0x2 copy 0xffe.
        vchan->qv_copyModified(app->vchan, (~mine & 0xfffu) | mask);
        changeFrame = app->changeFrame;
        vchan->qv_setModified(mine | mask);
    } else {
        // At an equal or older application frame the local changes win: mask 0x6 with mine 0x2
        // copies 0x4 alone.
        vchan->qv_copyModified(app->vchan, mask & ~mine);
    }
    app->pendingMask = app->vchan->qv_getModified();
    app->vchan->qv_setModified(0);
    pendingMask = 0;
}

void ztPipeVideoChannel::zt_applyUpdate(const ztUpdatable *srcU, int code)
{
    const ztPipeVideoChannel *src = static_cast<const ztPipeVideoChannel *>(srcU);
    if (src == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
                 "ztPipeVideoChannel::zt_applyUpdate called on NULL PVChan.");
        return;
    }
    switch (code) {
    case UPDATE_VCHAN:
        // Video channel state is taken only while the channel's own pipe is current; the other
        // codes are applied whatever the current pipe is.
        if (_ztCurrentPipe == NULL || _ztCurrentPipe->zt_getztId() != pipeId)
            break;
        pwinId = src->pwinId;
        dvrMode = src->dvrMode;
        idGiven = src->idGiven;
        zt_copyToDraw(src);
        break;
    case UPDATE_STEPS:
        for (int i = 0; i < 2; i++) {
            minIncScale[i] = src->minIncScale[i];
            maxIncScale[i] = src->maxIncScale[i];
            minDecScale[i] = src->minDecScale[i];
            maxDecScale[i] = src->maxDecScale[i];
        }
        break;
    case UPDATE_FILTER:
        stressLow = src->stressLow;
        stressHigh = src->stressHigh;
        stressMax = src->stressMax;
        loadFrac = src->loadFrac;
        stressScale = src->stressScale;
        break;
    case UPDATE_DVR:
        dvrMode = src->dvrMode;
        // The flag travels with the value, so that the receiving copy's next zt_computeStress()
        // keeps the stress the program set.
        stressSet = src->stressSet;
        stress = src->stress;
        load = src->load;
        pipeLoadBlend = src->pipeLoadBlend;
        break;
    default:
        ztUpdatable::zt_applyUpdate(srcU, code);
        break;
    }
}

int ztPipeVideoChannel::print(unsigned int which, unsigned int verbose, const char *prefix,
                              FILE *file) const
{
    const ztPipeVideoChannel *self = this;
    // Prints the current buffer's copy when there is one, whichever copy the call was made on.
    if (ztUpdatable *copy = _ztIdLookup(_ztCurrentBuffer, zt_getztId()))
        self = static_cast<const ztPipeVideoChannel *>(copy);
    FILE *out = file ? file : stderr;
    const char *p = prefix ? prefix : "";
    fprintf(out, "%sztPipeVideoChannel: 0x%lx\n", p, (unsigned long)(uintptr_t)self);
    fprintf(out, "%s\tPipe: %d\n", p, self->pipeId);
    const std::string inner = std::string(p) + "    ";
    self->vchan->print(which, verbose, inner.c_str(), out);
    return 0;
}
