// The pipe's side of every frame: the start of its draw stage, the wait
// for the video-frame boundary its phase asks for, the swap of its open
// pipe windows, its load, and what the draw side hands back to the
// application side.
#include <ztChannel.h>
#include <ztClock.h>
#include <ztGfxType.h>
#include <ztPipe.h>
#include <ztPipeWindow.h>
#include <ztShims.h>
#include <ztWSConnection.h>
#include <ztWindow.h>

#include "libqv/runtime/envread.h"
#include "pipe/pwin.h"
#include "pipe/upstream.h"
#include "runtime/deletion.h"
#include "runtime/frame.h"
#include "runtime/process.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <climits>
#include <string.h>

namespace {

// ZTSPINCOUNT, read at the first nap: -1 (one tick a nap) unless set to
// a whole number.
int readSpinCount()
{
    long long count = -1;
    qvEnvInteger("ZTSPINCOUNT", 10, INT_MIN, INT_MAX, &count);
    return (int)count;
}

// The position of the pipe in the configured pipe list, or -1.
int pipeNumber(const ztPipe *pipe)
{
    const _ztPipePList *pipes = zt::runtime.pipes;
    for (int p = 0; pipes && p < pipes->count; p++)
        if ((*pipes)[p]->zt_getztId() == pipe->zt_getztId())
            return p;
    return -1;
}

bool videoSync() { return (_ztGetGlxType() & ZTGLX_VIDEO_SYNC) != 0; }

// Waits on the video clock until `done(v)` holds for its reading, napping
// between readings (field-synchronous video channels apply on each);
// gives up as the watch says.
template <class Done>
void waitFor(ztPipe *pipe, int fields, Done done)
{
    zt::VClockWatch watch("ztPipe::zt_syncDraw", fields);
    for (;;) {
        const int v = ztGetVClock();
        if (!watch.counting(v))
            return;
        if (done((long long)v))
            break;
        pipe->zt_checkFieldDVR();
        _ztNap(0.004);
    }
    watch.reached();
}

} // namespace

extern "C" void _ztNap(double seconds)
{
    static const int spinCount = readSpinCount();
    if (spinCount < 0) {
        orunap(1);
        return;
    }
    const double start = ztGetTime();
    do {
        for (int i = 0; i < spinCount; i++)
            orunap(0);
    } while (ztGetTime() - start < seconds);
}

int ztPipe::zt_initVClock()
{
    vclockInited = 1;
    return 1;
}

void ztPipe::zt_preDraw(double t)
{
    drawStart = t > 0.0 ? t : ztGetTime();
    zt_applyPVChans();
}

namespace {

// f(channel) for every channel of every pipe window (every open one), in
// window order, but those deleted during this pass of the frame loop.
template <class F>
void forEachWindowChannel(ztPipe *pipe, bool openOnly, F f)
{
    for (int i = 0; i < pipe->nb_getNumPWins(); i++) {
        ztPipeWindow *pwin = pipe->nb_getPWin(i);
        if (pwin == NULL || zt::deletedInPass(pwin) || (openOnly && !pwin->zt_isOpen()))
            continue;
        for (int j = 0; j < pwin->nb_getNumChans(); j++) {
            ztChannel *chan = pwin->nb_getChan(j);
            if (chan && !zt::deletedInPass(chan))
                f(chan);
        }
    }
}

} // namespace

void ztPipe::zt_syncDraw(int start, int flag)
{
    const double t = ztGetTime();

    // The statistics overlays asked for in this frame, each drawn into its
    // channel's window; the window current before them is current after.
    ztWindow *const current = ztCurWindow;
    forEachWindowChannel(this, true, [](ztChannel *chan) { chan->zt_drawDrawStats(); });
    if (ztCurWindow != current && current != NULL && current->isOpen())
        current->qv_select();

    // The phase wait, from the count at which the frame began.
    if (start != 0 && glXGetCurrentContext() && videoSync()) {
        const int f = fieldsPerFrame > 0 ? fieldsPerFrame : 1;
        const long long s = start, o = fieldOffset;
        switch (phase & 0xf) {
        case ZTPHASE_LOCK:
            waitFor(this, f, [f](long long v) { return v % f == f - 1; });
            break;
        case ZTPHASE_FLOAT:
            waitFor(this, f,
                    [f, s, o](long long v) { return v - s >= f || (v - o) % f == f - 1; });
            break;
        case ZTPHASE_LIMIT:
            waitFor(this, f, [f, s](long long v) { return v - s >= f - 1; });
            break;
        default:
            break;
        }
    } else {
        zt::swapAtBoundary();
    }

    const bool dvr = zt_isDVRActive();
    if (dvr)
        zt_checkFieldDVR();
    zt_swapBuffers();
    // The channels' draw times and loads, read by the next frame's
    // stress, and what each channel's draw hands back.
    forEachWindowChannel(this, false, [](ztChannel *chan) {
        chan->zt_updateDrawStatsPostSwap();
        chan->zt_computeLoad();
        chan->zt_fillUpstreamBuffer();
    });
    if (frameRate <= 0.0f)
        frameRate = _ztVideoRate > 0.0f ? _ztVideoRate / (float)fieldsPerFrame : 0.0f;
    load = frameRate * (float)(t - drawStart);
    if (dvr)
        zt_feedDVR();
    zt_fillUpstreamBuffer();
    const int p = pipeNumber(this);
    if (p >= 0 && (size_t)p < zt::runtime.drawDone.size())
        zt::runtime.drawDone[(size_t)p] = 1;
    if (flag && glXGetCurrentContext())
        glNormal3f(0.0f, 1.0f, 0.0f);
}

void ztPipe::zt_swapBuffers()
{
    for (int i = 0; i < pwins.count; i++) {
        ztPipeWindow *pwin = nb_getPWin(i);
        if (pwin == NULL || zt::deletedInPass(pwin) || !pwin->zt_isOpen())
            continue;
        const bool managed = pwin->zt_fastSelect() != NULL;
        if (swapFunc) {
            if (managed)
                pwin->nb_select();
            swapFunc(ztPWinOps::appCopy(this), ztPWinOps::appCopy(pwin));
        } else {
            pwin->nb_swapBuffers();
        }
    }
    afterSwap = ztGetTime();
    std::lock_guard<std::mutex> guard(upstream->lock);
    upstream->afterSwap = afterSwap;
}

void ztPipe::zt_fillUpstreamBuffer()
{
    for (int i = 0; i < pwins.count; i++)
        if (ztPipeWindow *pwin = nb_getPWin(i))
            pwin->zt_fillUpstreamBuffer();
    upstream->load = load;
    upstream->afterSwap = afterSwap;
}

void ztPipe::zt_updatePipe()
{
    std::lock_guard<std::mutex> guard(upstream->lock);
    if (upstream->screen >= 0) {
        width = upstream->width;
        height = upstream->height;
        memcpy(wsName, upstream->name, sizeof wsName);
        nb_setScreen(upstream->screen);
        upstream->screen = -1;
    }
    load = upstream->load;
    afterSwap = upstream->afterSwap;
}
