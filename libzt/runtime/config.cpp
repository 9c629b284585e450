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

// Flux buffers: one, as no stage holds a frame of its own; the older
// count (asked for through the environment) comes to the same.
int fluxBuffers()
{
    if (getenv("_ZT_OLD_ZTFLUX_DEFAULT_NUM_BUFFERS") != NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "Not using new ZTFLUX_DEFAULT_NUM_BUFFERS calculation: %d", 1);
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "Using old ZTFLUX_DEFAULT_NUM_BUFFERS calculation: %d", 1);
    }
    return 1;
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

} // namespace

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
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Linux: Forcing numCPUs to 1 [%s:%d]", "ztProcess", 2213);

    // One processor for one pipe: every stage runs in the application's
    // process, whatever model was asked for.
    _ztPlineConfig = ZTMP_APP_CULL_DRAW;
    _ztMPBitmask = _ztPlineConfig;
    _ztASDConfig();
    rt.numCullDrawBuffers = _ztRingFlag ? 1 : 3;

    rt.procs.clear();
    _ztAppPID = (int)getpid();
    zt::addProcess(_ztAppPID, -1, zt::appStages);
    zt::callCreateProcessFunc(0, ZTPROC_APP, _ztAppPID);
    zt::makeProcState();
    zt::makeStageTable();

    rt.numCBuf = 1;
    rt.cBufRefCounts.assign((size_t)rt.numCBuf, 0);
    ztCycleBuffer::config(rt.numCBuf);
    ztFlux::setDefaultNumBuffers(fluxBuffers());

    // The application buffer has no client buffers.
    const int pipes = rt.numDrawPipes;
    rt.pipes = new _ztPipePList(pipes);
    _ztAppBuffer = new ztBuffer(NULL, 0, _ztUpdateListSize, 1);
    _ztCurrentBuffer = _ztAppBuffer;
    _ztBufferList = new _ztVoidList(1);
    rt.lastPipeFrame.assign((size_t)pipes, -1);
    rt.lastPipeCount.assign((size_t)pipes, 0);
    rt.drawDone.assign((size_t)pipes, 1);
    if (rt.asyncDeleteList == NULL)
        rt.asyncDeleteList = new _ztVoidList(1);
    rt.deleteList = new _ztVoidList(1);

    // The pipe, with the phase chosen before; the pipe list holds it for
    // the life of the process, so no deletion request destroys it.
    ztPipe *pipe = new ztPipe(_ztAppBuffer, _ztSemaArena);
    pipe->ref();
    rt.pipes->append(pipe);
    _ztCurrentPipe = pipe;
    pipe->zt_setPhase(rt.mpPhase & 0xf);
    pipe->zt_setFrameCount(rt.frameCount);
    _ztCurDrawBuffer = new ztBuffer *[(size_t)pipes]();
    _ztCurDrawBuffer[0] = _ztAppBuffer;
    zt::installChildExitHandler();

    if (!rt.vclockAvail)
        fixVideoRate();
    if (ztGetNotifyLevel() > ZT_NFY_NOTICE)
        ztPrintProcessState(stderr);
    _qvInitSprocFunc(_ztSproc);
    _qvInitForkFunc(_ztFork);
    return 1;
}

extern "C" int ztIsConfiged(void) { return _ztConfiged; }
