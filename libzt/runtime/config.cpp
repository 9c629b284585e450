// Configuration: ztConfig turns the settings gathered since ztInit into
// the running pipeline. Here that is always one process and one pipe.
#include <ztBuffer.h>
#include <ztCycleBuffer.h>
#include <ztFlux.h>
#include <ztInit.h>
#include <ztNotify.h>
#include <ztPipe.h>
#include <ztShims.h>

#include "libqv/runtime/envread.h"
#include "runtime/process.h"

#include <cfloat>
#include <stdlib.h>
#include <unistd.h>

ztBuffer **_ztCurDrawBuffer = NULL;
int _ztAppPID = 0;

namespace {

// Cycle-buffer copies the mode needs (its light-point bit aside).
int cycleBufferCopies(const zt::Runtime &rt)
{
    const int pipes = rt.numDrawPipes;
    int copies;
    switch (_ztPlineConfig & ~ZTMP_FORK_LPOINT) {
    case ZTMP_FORK_CULL: copies = 2 * pipes + 1; break;
    case ZTMP_FORK_DRAW: copies = 3 * pipes + 1; break;
    case ZTMP_FORK_CULL | ZTMP_FORK_DRAW: copies = 4 * pipes + 1; break;
    default: copies = 1; break;
    }
    return copies + (rt.forkIsect ? 1 : 0);
}

// Flux buffers: one per stage that may hold a frame of its own.
int fluxBuffers(const zt::Runtime &rt)
{
    const int mode = _ztPlineConfig & ~ZTMP_FORK_LPOINT;
    int n = (_ztMPBitmask & ZTMP_FORK_DRAW) ? 2 : 1;
    n += (_ztMPBitmask & ZTMP_FORK_CULL) ? 1 : 0;
    n += rt.forkIsect + rt.forkCompute;
    if (n > 1)
        n++;
    if (mode == ZTMP_FORK_DRAW)
        n++;
    if (getenv("_ZT_OLD_ZTFLUX_DEFAULT_NUM_BUFFERS") == NULL)
        return n;
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
             "Not using new ZTFLUX_DEFAULT_NUM_BUFFERS calculation: %d", n);
    if (mode == ZTMP_FORK_CULL || mode == ZTMP_FORK_DRAW)
        n = rt.numDrawPipes + 2;
    else if (mode == (ZTMP_FORK_CULL | ZTMP_FORK_DRAW))
        n = rt.numDrawPipes + 3;
    else
        n = 1;
    n += rt.forkIsect + rt.forkCompute;
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Using old ZTFLUX_DEFAULT_NUM_BUFFERS calculation: %d",
             n);
    return n;
}

// Without a video clock the rate comes from ZTVIDEORATE, else 60 Hz; a
// value that is not a rate above 0 (as a float) is reported and 60 Hz
// taken.
void fixVideoRate()
{
    double rate = 0.0;
    const char *text = getenv("ZTVIDEORATE");
    if (text != NULL && qvEnvReal("ZTVIDEORATE", &rate)) {
        if (rate > 0.0 && rate <= FLT_MAX) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ZTVIDEORATE environment variable is set.  Overriding VSYNC to %fHz\n", rate);
            _ztVideoRate = _ztSwapRate = (float)rate;
            zt::applyDelayedFrameRate();
            return;
        }
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ZTVIDEORATE=\"%s\" is not a video rate; ignored",
                 text);
    }
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
             "No hardware support for VSYNC, frame sync may vary.Assuming 60Hz.\n");
    _ztVideoRate = _ztSwapRate = 60.0f;
    zt::applyDelayedFrameRate();
}

// The handler told of ended child processes comes with exit handling.
void installChildExitHandler() {}

} // namespace

// Terrain evaluation comes with the terrain node.
extern "C" void _ztASDConfig(void) {}

extern "C" int ztConfig(void)
{
    zt::Runtime &rt = zt::runtime;
    if (_ztConfiged) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztConfig() Cannot config more than once.");
        return -1;
    }
    if (!rt.inited) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztConfig() Must call after ztInit.");
        return -1;
    }
    _ztConfiged = 1;
    rt.numCPUs = 1;
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Linux: Forcing numCPUs to 1 [%s:%d]", "ztProcess", 2213);

    // With one processor for one pipe every stage runs in the
    // application's process.
    if (_ztPlineConfig == ZTMP_DEFAULT)
        _ztPlineConfig = ZTMP_APP_CULL_DRAW;
    rt.cullDirect = (_ztPlineConfig & ZTMP_FORK_DRAW) ? 0 : 1;
    _ztMPBitmask = _ztPlineConfig | (rt.forkIsect ? ZTMP_FORK_ISECT : 0) |
                   (rt.forkDBase ? ZTMP_FORK_DBASE : 0) | (rt.forkLPoint ? ZTMP_FORK_LPOINT : 0) |
                   (rt.forkCompute ? ZTMP_FORK_COMPUTE : 0) | (rt.forkSync ? ZTMP_FORK_SYNC : 0);
    _ztASDConfig();

    rt.numCullDrawBuffers = _ztRingFlag ? 1 : 3;
    rt.totalPipes = rt.numDrawPipes + (rt.forkIsect ? 1 : 0);
    rt.isectPipe = rt.forkIsect ? rt.totalPipes - 1 : -1;
    rt.numProcs = 1 + rt.forkIsect + rt.forkDBase + rt.forkCompute;

    // The registry, the application process first.
    rt.procs.clear();
    rt.procs.reserve((size_t)rt.numProcs + 4);
    _ztAppPID = (int)getpid();
    unsigned int appStages = ZTPROC_APP;
    appStages |= rt.forkIsect ? 0 : ZTPROC_ISECT;
    appStages |= rt.forkDBase ? 0 : ZTPROC_DBASE;
    appStages |= rt.forkSync ? 0 : ZTPROC_SYNC;
    appStages |= rt.forkCompute ? 0 : ZTPROC_COMPUTE;
    appStages |= rt.forkLPoint ? 0 : ZTPROC_LPOINT;
    appStages |= (_ztMPBitmask & ZTMP_FORK_DRAW) ? 0 : ZTPROC_DRAW;
    appStages |= (_ztMPBitmask & ZTMP_FORK_CULL) ? 0 : ZTPROC_CULL;
    zt::addProcess(_ztAppPID, -1, appStages);
    zt::callCreateProcessFunc(rt.numDrawPipes > 1 ? -1 : 0, ZTPROC_APP, _ztAppPID);
    zt::makeProcState();
    zt::makeStageTable();

    rt.numCBuf = cycleBufferCopies(rt);
    rt.cBufRefCounts.assign((size_t)rt.numCBuf, 0);
    ztCycleBuffer::config(rt.numCBuf);
    ztFlux::setDefaultNumBuffers(fluxBuffers(rt));

    rt.numBuffers = rt.forkIsect + ((_ztMPBitmask & ZTMP_FORK_CULL) ? rt.numDrawPipes : 0);
    rt.pipes = new _ztPipePList(rt.numDrawPipes);
    _ztAppBuffer = new ztBuffer(NULL, rt.numBuffers, _ztUpdateListSize, 1);
    _ztCurrentBuffer = _ztAppBuffer;
    _ztBufferList = new _ztVoidList(1);

    rt.lastPipeFrame.assign((size_t)rt.totalPipes, -1);
    rt.lastPipeCount.assign((size_t)rt.totalPipes, 0);
    rt.drawDone.assign((size_t)rt.numDrawPipes, 1);
    rt.asyncDeleteList = new _ztVoidList(1);
    rt.deleteList = new _ztVoidList(1);

    // The pipe.
    rt.pipeNum = 0;
    _ztCurDrawBuffer = new ztBuffer *[(size_t)rt.totalPipes]();
    ztPipe *pipe = new ztPipe(_ztAppBuffer, rt.semaArena);
    _ztCurrentPipe = pipe;
    rt.pipes->append(pipe);
    pipe->zt_setPhase(rt.mpPhase & 0xf);
    rt.cullThreadsActive = 0;
    _ztCurDrawBuffer[0] = _ztAppBuffer;
    rt.lpointThreadsActive = 0;

    _ztCurrentBuffer = _ztAppBuffer;
    _ztCurrentPipe = zt::pipe(0);
    for (int p = 0; p < rt.pipes->count; p++)
        zt::pipe(p)->zt_setFrameCount(rt.frameCount);
    installChildExitHandler();

    if (!rt.vclockAvail)
        fixVideoRate();
    if (ztGetNotifyLevel() > ZT_NFY_NOTICE)
        ztPrintProcessState(stderr);
    if (_ztMPBitmask & ZTMP_FORK_CULL)
        rt.pipeNum = -1;
    _qvInitSprocFunc(_ztSproc);
    _qvInitForkFunc(_ztFork);
    return 1;
}

extern "C" int ztIsConfiged(void) { return _ztConfiged; }
