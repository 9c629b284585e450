// The frame loop: ztSync, ztAppFrame and ztFrame run every stage of a
// frame in the application's process, in a fixed order, and pace the
// frames; the frame time stamp follows the clock.
#include <ztChannel.h>
#include <ztClock.h>
#include <ztCullDraw.h>
#include <ztCycleBuffer.h>
#include <ztFrame.h>
#include <ztFrameStats.h>
#include <ztGfxType.h>
#include <ztInit.h>
#include <ztNotify.h>
#include <ztPipe.h>
#include <ztPipeWindow.h>
#include <ztScene.h>
#include <ztSequence.h>
#include <ztState.h>
#include <ztStats.h>
#include <ztWindow.h>

#include "runtime/culldraw.h"
#include "runtime/deletion.h"
#include "runtime/frame.h"
#include "runtime/process.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <algorithm>
#include <climits>
#include <errno.h>
#include <math.h>
#include <time.h>
#include <utility>
#include <vector>

zt::FrameLoop &zt::frameLoop = *new zt::FrameLoop;

namespace {

using zt::frameLoop;

bool configured(const char *function)
{
    if (_ztConfiged)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Must call after ztConfig.", function);
    return false;
}

// f(pipe) for every configured pipe.
template <class F>
void forEachPipe(F f)
{
    const _ztPipePList *pipes = zt::runtime.pipes;
    for (int p = 0; pipes && p < pipes->count; p++)
        f((*pipes)[p]);
}

// f(channel) for every channel of every pipe, in channel-list order.
template <class F>
void forEachChannel(F f)
{
    forEachPipe([&f](ztPipe *pipe) {
        for (int i = 0; i < pipe->nb_getNumChans(); i++) {
            ztChannel *chan = pipe->nb_getChan(i);
            if (chan && !zt::deletedInPass(chan))
                f(chan);
        }
    });
}

// Every scene of the current buffer cleans its bounds and dirty flags,
// rebuilding its light-source paths when light sources came or went (the
// scene's clean does, whoever cleans it).
void clean()
{
    ztBuffer *buffer = _ztCurrentBuffer;
    if (buffer == NULL || buffer->sceneList == NULL)
        return;
    for (int i = 0; i < buffer->sceneList->count; i++)
        if (ztScene *scene = buffer->sceneList->get(i))
            scene->nb_clean(0x7100, _ztCleanCountPtr);
}

// Steps every running sequence of the current buffer to the frame time
// stamp.
void evalSeqs()
{
    ztBuffer *buffer = _ztCurrentBuffer;
    if (buffer == NULL || buffer->sequenceList == NULL)
        return;
    for (int i = 0; i < buffer->sequenceList->count; i++) {
        ztSequence *seq = buffer->sequenceList->get(i);
        if (seq && seq->zt_isRunning())
            seq->zt_doFrame(frameLoop.frameTimeStamp);
    }
}

/* ---------------- frame pacing ---------------- */

int64_t monotonicNow()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

void sleepUntil(int64_t t)
{
    struct timespec ts;
    ts.tv_sec = (time_t)(t / 1000000000);
    ts.tv_nsec = (long)(t % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL) == EINTR) {
    }
}

// Whether the frame loop paces the frames: in the phases FLOAT and LOCK;
// FREE_RUN and LIMIT leave pacing to the pipe's swap.
bool pacedPhase()
{
    const int phase = zt::runtime.mpPhase & 0xf;
    return phase == ZTPHASE_FLOAT || phase == ZTPHASE_LOCK;
}

// Without a video clock: one sleep to the boundary, which lies a frame
// period after the previous one. The first wait ends at once; a frame
// ending more than a whole period late counts the next boundary from
// its end.
void paceWithoutClock()
{
    const int fields = zt::runtime.vsyncArgs[0];
    if (!(_ztVideoRate > 0.0f) || fields < 1)
        return;
    const int64_t period = llround(1e9 * fields / (double)_ztVideoRate);
    int64_t &next = frameLoop.nextBoundary;
    int64_t now = monotonicNow();
    if (next >= 0 && now < next) {
        sleepUntil(next);
        now = next;
    }
    if (next < 0 || now - next > period)
        next = now + period;
    else
        next += period;
}

} // namespace

void zt::kavel(unsigned int event, int pipe)
{
    if (_ztKavelStatsEnable > 0)
        ztFrameStats::zt_KavelTStamp(event, pipe, -1);
}

void zt::kavelChan(unsigned int event, int pipe, ztChannel *chan)
{
    if (chan->zt_KavelStatsEnabled())
        ztFrameStats::zt_KavelTStamp(event, pipe, chan->zt_getztId());
}

void zt::swapAtBoundary()
{
    if (zt::runtime.vclockAvail || !pacedPhase())
        return;
    const int64_t next = frameLoop.nextBoundary;
    if (next < 0 || monotonicNow() >= next)
        return;
    // The drawing is finished before the wait, so that only the swap
    // itself lies between the boundary and the frame's end.
    if (glXGetCurrentContext())
        glFinish();
    sleepUntil(next);
}

namespace {

// With a video clock: retraces until one whose count modulo the fields
// per frame is the field remainder.
void waitOnClock()
{
    const zt::Runtime &rt = zt::runtime;
    if (glXGetCurrentContext() == NULL || !rt.appVClockInited)
        return;
    const int fields = rt.vsyncArgs[0] > 0 ? rt.vsyncArgs[0] : 1;
    zt::VClockWatch watch("ztSync", fields);
    for (;;) {
        const int v = ztVClockSync(1, 0);
        if (!watch.counting(v))
            return;
        if (v % fields == rt.vsyncArgs[1])
            break;
    }
    watch.reached();
}

// The frame-boundary wait of the paced phases.
void boundaryWait()
{
    if (!pacedPhase())
        return;
    if (zt::runtime.vclockAvail)
        waitOnClock();
    else
        paceWithoutClock();
}

/* ---------------- the video clock of the application ---------------- */

// From the frame after the first draw: the application side of the video
// clock, with a context of its own when none is current.
void initAppVClock()
{
    const zt::Runtime &rt = zt::runtime;
    if (rt.pipes == NULL || rt.pipes->count == 0)
        return;
    ztPipe *master = zt::pipe(0);
    if (master->nb_getScreen() < 0 || !master->zt_isVClockInited())
        return;
    if ((_ztGetGlxType() & ZTGLX_VIDEO_SYNC) && glXGetCurrentContext() == NULL)
        ztWindow::openNewNoPort("AppVClock", master->nb_getScreen());
    _ztCalcVideoRate();
    ztVClockOffset(master->zt_getVClockOffset());
    zt::runtime.appVClockInited = 1;
}

/* ---------------- cull and draw ---------------- */

// The GL name space of a pipe window's context as it stands (NULL before
// the window has a graphics state).
const void *namesOf(ztPipeWindow *pwin)
{
    ztWindow *win = pwin->zt_getPRWin();
    ztState *st = win ? win->getCurState() : NULL;
    return st ? st->glNames : NULL;
}

// Before which channel each GL name space (a share group, or a context
// that shares nothing) replays the pipe's incremental state in this
// frame: the pipe's incremental-state channel where the name space draws
// it; else the channel at that position among the pipe's channels the
// name space draws, or the last of them when the number is negative or
// beyond. Planned when the name space is first drawn in the frame, over
// the windows open then; a window that opens later in the frame joins no
// plan made before it, and a name space that misses the frame's replay
// catches up at its next one.
class IncStatePlan {
public:
    explicit IncStatePlan(ztPipe *pipe) : pipe(pipe) {}

    const ztChannel *chanFor(int w, const void *names)
    {
        for (const auto &p : plans)
            if (p.first == names)
                return p.second;
        // The pipe's channels this name space draws, by their positions.
        std::vector<int> mine;
        auto take = [this, &mine](ztPipeWindow *pw) {
            for (int j = 0; j < pw->nb_getNumChans(); j++) {
                ztChannel *chan = pw->nb_getChan(j);
                if (chan == NULL || zt::deletedInPass(chan))
                    continue;
                for (int i = 0; i < pipe->nb_getNumChans(); i++)
                    if (pipe->nb_getChan(i) == chan)
                        mine.push_back(i);
            }
        };
        take(pipe->nb_getPWin(w));
        for (int v = w + 1; v < pipe->nb_getNumPWins(); v++) {
            ztPipeWindow *pw = pipe->nb_getPWin(v);
            if (pw && !zt::deletedInPass(pw) && pw->zt_isOpen() && namesOf(pw) == names)
                take(pw);
        }
        std::sort(mine.begin(), mine.end());
        mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
        const int n = pipe->nb_getIncrementalStateChanNum();
        const int pipeChan = pipe->zt_getIncStateChanPos();
        const ztChannel *at = NULL;
        if (std::binary_search(mine.begin(), mine.end(), pipeChan))
            at = pipe->nb_getChan(pipeChan);
        else if (!mine.empty())
            at = pipe->nb_getChan(n >= 0 && n < (int)mine.size() ? mine[(size_t)n] : mine.back());
        plans.emplace_back(names, at);
        return at;
    }

private:
    ztPipe *pipe;
    std::vector<std::pair<const void *, const ztChannel *>> plans;
};

// The cull of every channel of the pipe, then the draw of every open pipe
// window, and the pipe's frame end with its swap. A channel or window
// that callbacks delete meanwhile is not culled or drawn after that; it
// goes, as what else they delete, when the frame's pass ends.
void appCullDraw(int vclock)
{
    zt::Runtime &rt = zt::runtime;
    ztPipe *pipe = _ztCurrentPipe;
    if (pipe == NULL)
        return;
    const int pipeNum = frameLoop.pipeNum;
    zt::pipe(0)->zt_initVClock();
    zt::kavel(1410, pipeNum);

    for (int i = 0; i < pipe->nb_getNumChans(); i++) {
        ztChannel *chan = pipe->nb_getChan(i);
        if (chan && !zt::deletedInPass(chan)) {
            zt::kavelChan(1440, pipeNum, chan);
            _ztDoCull(chan, chan);
            zt::kavelChan(1470, pipeNum, chan);
        }
    }
    zt::kavel(1480, pipeNum);
    _ztCurDrawBuffer[pipeNum] = _ztCurrentBuffer;
    pipe->zt_preDraw(ztGetTime());

    // k counts the pipe's channels over every window, drawn or not.
    const bool instruments = (_ztGetGfxType() & ZTGFX_INSTRUMENTS) != 0;
    const int lastChan = pipe->nb_getNumChans() - 1;
    bool selected = false, incStateApplied = false;
    IncStatePlan incPlan(pipe);
    ztChannel *lastDrawn = NULL;
    int k = 0;
    for (int w = 0; w < pipe->nb_getNumPWins(); w++) {
        ztPipeWindow *pwin = pipe->nb_getPWin(w);
        if (pwin == NULL)
            continue;
        // A window deleted in this pass serves no request (its
        // configuration callback may delete it) and draws nothing.
        if (!zt::deletedInPass(pwin))
            pwin->zt_updateOpenStatus();
        if (!pwin->zt_isOpen() || zt::deletedInPass(pwin)) {
            k += pwin->nb_getNumChans();
            continue;
        }
        pwin->nb_select();
        // Every context starts its frame with the default normal, so
        // geometry without normals is lit alike in every window.
        glNormal3f(0.0f, 1.0f, 0.0f);
        if (!selected) {
            selected = true;
            _ztVideoBoundary = ztGetTime();
        }
        zt::kavel(1610, pipeNum);
        for (int j = 0; j < pwin->nb_getNumChans(); j++, k++) {
            ztChannel *chan = pwin->nb_getChan(j);
            if (chan == NULL || zt::deletedInPass(chan) || zt::deletedInPass(pwin))
                continue;
            const double drawStart = ztGetTime();
            zt::kavelChan(1640, pipeNum, chan);
            if (!incStateApplied && pipe->zt_hasIncState()) {
                const double incStart = ztGetTime();
                pipe->zt_applyIncrementalState();
                chan->zt_updateCullIncStats(incStart, ztGetTime());
                incStateApplied = true;
            }
            double slots[2];
            zt::stage.incStatePlanned = pipe->zt_hasIncState() != 0;
            zt::stage.incStateChan =
                zt::stage.incStatePlanned ? incPlan.chanFor(w, ztCurGLNames) : NULL;
            _ztDoDraw(chan, pipe, slots);
            zt::stage.incStatePlanned = false;
            zt::stage.incStateChan = NULL;
            if (instruments)
                ztGfxPipeTimestamp(k == lastChan ? 0xfffd0000u : 0xfffc0000u);
            chan->zt_updateDrawStatsPreSwap(NULL, pipe->zt_getAfterSwap(), drawStart, ztGetTime(),
                                            slots[0], slots[1], 0.0);
            chan->zt_callPostLPointFunc();
            zt::kavelChan(1670, pipeNum, chan);
            lastDrawn = chan;
        }
    }
    // A draw time that counts is measured to the end of the drawing.
    if (lastDrawn && lastDrawn->zt_needsFinish()) {
        glFinish();
        lastDrawn->zt_drawPreSwapTime(ztGetTime());
    }

    if (glXGetCurrentContext()) {
        zt::kavel(1672, pipeNum);
        pipe->zt_syncDraw(vclock == frameLoop.lastV ? vclock + 1 : vclock, 0);
        if (rt.vclockAvail && rt.appVClockInited)
            frameLoop.lastV = ztGetVClock();
    }
    rt.lastPipeFrame[(size_t)pipeNum] = pipe->zt_getFrameCount();
    rt.lastPipeCount[(size_t)pipeNum]++;
    zt::kavel(1680, pipeNum);
}

// The first frame starts where its application stage does: no frame
// ended before it.
void markFirstFrameStart()
{
    if (frameLoop.wakeUp == 0.0)
        frameLoop.wakeUp = ztGetTime();
}

void writeStampFlux()
{
    ztFlux *flux = frameLoop.frameTimeFlux;
    if (flux == NULL)
        return;
    if (float *f = static_cast<float *>(flux->getWritableData())) {
        *f = (float)frameLoop.frameTimeStamp;
        flux->writeComplete();
    }
}

} // namespace

/* ---------------- the frame loop ---------------- */

extern "C" void ztAppFrame(void)
{
    if (!configured("ztAppFrame"))
        return;
    const zt::FrameScope scope;
    markFirstFrameStart();
    frameLoop.appFlag = 1;
    evalSeqs();
    clean();
    forEachChannel([](ztChannel *chan) {
        zt::stage.appChan = chan;
        if (chan->nb_getTravMode(ZTTRAV_APP))
            chan->zt_callAppFunc();
    });
}

extern "C" int ztSync(void)
{
    if (!configured("ztSync"))
        return -1;
    const zt::FrameScope scope;
    _ztReportChildExits();
    markFirstFrameStart();
    const double syncStart = ztGetTime();
    zt::kavel(1270);
    frameLoop.syncFlag = 1;
    _ztAppBuffer->zt_prepareNewUpdatables(0);
    _ztAppBuffer->zt_mergeBuffers();
    if (!frameLoop.appFlag)
        ztAppFrame();
    zt::kavel(1271);
    clean();
    ztCycleBuffer::frame();
    frameLoop.appFlag = 0;
    const double appEnd = ztGetTime();
    zt::kavel(1272);
    zt::updatePWins();
    const ztBuffer *buffer = _ztCurrentBuffer;
    const int sequences = buffer && buffer->sequenceList ? buffer->sequenceList->count : 0;
    forEachChannel([syncStart, appEnd, sequences](ztChannel *chan) {
        chan->zt_updateAppStats(frameLoop.wakeUp, syncStart, appEnd, sequences);
        chan->zt_callASDFunc();
    });
    zt::kavel(1273);
    boundaryWait();
    const double afterSync = ztGetTime();
    const int frame = zt::runtime.frameCount;
    forEachChannel(
        [frame, afterSync](ztChannel *chan) { chan->zt_updateAftSync(frame, afterSync); });
    zt::kavel(1274);
    return frame;
}

extern "C" int ztFrame(void)
{
    if (!configured("ztFrame"))
        return -1;
    const zt::FrameScope scope;
    zt::Runtime &rt = zt::runtime;
    int vclock = 0;
    zt::kavel(1250);
    if (glXGetCurrentContext() && rt.vclockAvail && rt.appVClockInited)
        vclock = ztGetVClock();
    if (!frameLoop.syncFlag)
        ztSync();
    frameLoop.syncFlag = 0;
    const double frameStart = ztGetTime();
    clean();
    zt::kavel(1251);

    if (frameLoop.initPipes) {
        forEachPipe([](ztPipe *pipe) { pipe->zt_appInit(); });
        zt::updatePWins();
        frameLoop.initPipes = 0;
    }
    if (!rt.appVClockInited)
        initAppVClock();
    zt::kavel(1230);
    _ztASDFrame();

    _ztAppBuffer->cycleBufferIndex = frameLoop.cBufIndex;
    _ztAppBuffer->zt_prepareNewUpdatables(0);
    forEachChannel([&rt](ztChannel *chan) { chan->zt_computeLODMult(rt.frameCount); });
    _ztRunStageConfigFuncs();
    frameLoop.afterFrame = ztGetTime();
    zt::kavel(1231);
    zt::kavel(1210);

    zt::inlineProc(ZTPROC_ISECT, frameLoop.isectStats);
    zt::inlineProc(ZTPROC_COMPUTE, frameLoop.computeStats);
    zt::inlineProc(ZTPROC_DBASE, frameLoop.dbaseStats);
    forEachChannel([frameStart](ztChannel *chan) {
        const zt::ProcStats &i = frameLoop.isectStats, &c = frameLoop.computeStats,
                            &d = frameLoop.dbaseStats;
        chan->zt_frameTimes(frameStart, frameLoop.afterFrame, i.reportFrame, i.beginTime,
                            i.endTime, c.reportFrame, c.beginTime, c.endTime, d.reportFrame,
                            d.beginTime, d.endTime);
    });
    ztFlux::syncComplete();

    appCullDraw(vclock);

    frameLoop.wakeUp = ztGetTime();
    rt.frameCount++;
    ztFlux::setFrame(rt.frameCount);
    forEachPipe([&rt](ztPipe *pipe) {
        pipe->zt_setFrameCount(rt.frameCount);
        pipe->zt_updatePipe();
    });
    frameLoop.frameTimeStamp = ztGetTime() - frameLoop.frameTimeOffset;
    writeStampFlux();
    zt::kavel(1260);
    return rt.frameCount - 1;
}

/* ---------------- the frame time stamp ---------------- */

extern "C" double ztGetFrameTimeStamp(void) { return frameLoop.frameTimeStamp; }

extern "C" void ztFrameTimeStamp(double t)
{
    frameLoop.frameTimeOffset += frameLoop.frameTimeStamp - t;
    frameLoop.frameTimeStamp = t;
    writeStampFlux();
}

extern "C" ztFlux *ztGetFrameTimeFlux(void)
{
    if (frameLoop.frameTimeFlux == NULL) {
        ztFlux *flux = new ztFlux(sizeof(float), ZTFLUX_DEFAULT_NUM_BUFFERS);
        flux->ref();
        const float stamp = (float)frameLoop.frameTimeStamp;
        flux->initData(&stamp);
        flux->setMode(ZTFLUX_EVALUATE_CLIENTS, 1);
        frameLoop.frameTimeFlux = flux;
    }
    return frameLoop.frameTimeFlux;
}

/* ---------------- the video rate ---------------- */

extern "C" void _ztCalcVideoRate(void)
{
    if (_ztVideoRate < 0.0f) {
        _ztVideoRate = _ztSwapRate = 60.0f;
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "No VClock.  Assuming %dHz video rate", 60);
    }
    zt::applyDelayedFrameRate();
}

/* ---------------- waits on the video clock ---------------- */

namespace {
// A wait ended early was reported, and no wait has reached its boundary
// since.
bool clockFailureReported = false;
} // namespace

zt::VClockWatch::VClockWatch(const char *who_, int fields)
    : who(who_), limit(2.0 * fields / (_ztVideoRate > 0.0f ? (double)_ztVideoRate : 60.0)),
      last(INT_MIN), since(ztGetTime())
{
}

bool zt::VClockWatch::counting(int v)
{
    if (v < 0) {
        if (!clockFailureReported)
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_RESOURCE,
                     "%s() The video clock answered %d: the wait for the frame boundary ends.",
                     who, v);
        clockFailureReported = true;
        return false;
    }
    const double now = ztGetTime();
    if (v != last) {
        last = v;
        since = now;
        return true;
    }
    if (now - since < limit)
        return true;
    if (!clockFailureReported)
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_RESOURCE,
                 "%s() The video clock stopped at %d for two frame periods: the wait for the "
                 "frame boundary ends.",
                 who, v);
    clockFailureReported = true;
    return false;
}

void zt::VClockWatch::reached() { clockFailureReported = false; }
