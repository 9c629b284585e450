// Pipe video channels: construction and copies, the pipe and pipe window
// they belong to, and the video channel's screen, id, X window and
// binding.
#include <ztPipeVideoChannel.h>
#include <ztBuffer.h>
#include <ztPipe.h>
#include <ztPipeWindow.h>
#include <ztVideoChannel.h>

#include "runtime/classes.h"

#include <mutex>

ztType *ztPipeVideoChannel::classType = NULL;

// Shared by every copy of a pipe video channel: what its draw side hands
// back to its application side. The last copy frees it.
struct _ztPVChanUpstream {
    std::mutex lock;
    int changeFrame = 0;
    int marker = -1; // -1: nothing handed back
    float load = 0.0f, drawTime = 0.0f, stress = 0.0f;
    ztVideoChannel *vchan = NULL;
    int copies = 1;
};

namespace {

// Update code carrying the video channel's state.
enum { UPDATE_VCHAN = 145 };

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

template <class T>
T *current(int id)
{
    return id < 0 ? NULL : static_cast<T *>(_ztIdLookup(_ztCurrentBuffer, id));
}

ztVideoChannel *newVChan()
{
    ztVideoChannel *v = new (_ztSharedArena) ztVideoChannel();
    v->ref();
    return v;
}

} // namespace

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
    if (_ztCurrentBuffer)
        _ztCurrentBuffer->zt_updateList(this, 1);
}

ztPipeVideoChannel::ztPipeVideoChannel(ztBuffer *buffer, ztPipe *pipe) : ztUpdatable(buffer)
{
    construct(pipe);
}

void ztPipeVideoChannel::construct(ztPipe *pipe)
{
    init();
    setType(classType);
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
    maxIncScale[0] = maxIncScale[1] = -1.0f;
    minDecScale[0] = minDecScale[1] = 0.0f;
    maxDecScale[0] = maxDecScale[1] = -1.0f;
    load = prevLoad = drawTime = 0.0f;
    stressLow = 0.8f;
    stressHigh = 0.99f;
    stressMax = 100.0f;
    loadFrac = 1.0f;
    stressScale = 0.0f;
    stress = 1.0f;
    stressSet = 0;
    pipeLoadBlend = 1.0f;
    upstream = new _ztPVChanUpstream;
    upstream->vchan = newVChan();
    pendingMask = 0;
}

ztPipeVideoChannel::ztPipeVideoChannel(const ztPipeVideoChannel *src, ztBuffer *buffer)
    : ztUpdatable(src, buffer), pipeId(src->pipeId), pwinId(src->pwinId), vchan(newVChan()),
      changeFrame(src->changeFrame), dvrMode(src->dvrMode), handBack(src->handBack),
      pipeIndex(src->pipeIndex), load(src->load), prevLoad(src->prevLoad),
      drawTime(src->drawTime), stressLow(src->stressLow), stressHigh(src->stressHigh),
      stressMax(src->stressMax), loadFrac(src->loadFrac), stressScale(src->stressScale),
      stress(src->stress), stressSet(src->stressSet), pipeLoadBlend(src->pipeLoadBlend),
      upstream(src->upstream), pendingMask(src->pendingMask)
{
    setType(classType);
    for (int i = 0; i < 2; i++) {
        minIncScale[i] = src->minIncScale[i];
        maxIncScale[i] = src->maxIncScale[i];
        minDecScale[i] = src->minDecScale[i];
        maxDecScale[i] = src->maxDecScale[i];
    }
    vchan->copy(src->vchan);
    std::lock_guard<std::mutex> guard(upstream->lock);
    upstream->copies++;
}

ztPipeVideoChannel::~ztPipeVideoChannel()
{
    vchan->unrefDelete();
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
    if (ztPipe *pipe = zt_getParentPipe())
        if (pipe->zt_getFrameCount() > changeFrame)
            changeFrame = pipe->zt_getFrameCount();
    zt_addUpdate(UPDATE_VCHAN);
}

/* ---------------- pipe and pipe window ---------------- */

void ztPipeVideoChannel::zt_setPWin(ztPipeWindow *pwin)
{
    pwinId = pwin ? pwin->zt_getztId() : -1;
    nb_setWSWindow(pwin ? pwin->zt_getPRWin()->getWSWindow() : 0);
}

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
    ztPipe *pipe = zt_getParentPipe();
    zt_setWSWindow(pipe ? pipe->zt_getAppWSConnection() : NULL, window);
}

void ztPipeVideoChannel::zt_setWSWindow(ztXDisplay *dsp, ztXID window)
{
    if (window != vchan->getWSWindow())
        vchan->qv_setWSWindow(dsp, window);
    stamp();
}

ztXID ztPipeVideoChannel::nb_getWSWindow() const { return vchan->getWSWindow(); }

void ztPipeVideoChannel::nb_setId(int id)
{
    vchan->setId(id);
    stamp();
}

int ztPipeVideoChannel::nb_getId() const { return vchan->getId(); }

int ztPipeVideoChannel::nb_getScreen() const { return vchan->getScreen(); }

void ztPipeVideoChannel::zt_setScreen(int screen) { vchan->setScreen(screen); }

int ztPipeVideoChannel::nb_isActive()
{
    const unsigned int before = vchan->qv_getDirty();
    const int active = vchan->isActive();
    if (vchan->qv_getDirty() != before && _ztCurrentBuffer == _ztAppBuffer)
        stamp();
    return active;
}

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
