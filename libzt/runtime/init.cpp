// Start-up of libzt: ztInit and the library-wide settings it makes, the
// process-creation callback, the internal statistics switches, the
// graphics start-up of a newly opened window, and the pipes of the
// configured pipeline.
#include <ztArena.h>
#include <ztClock.h>
#include <ztGfxType.h>
#include <ztHashTable.h>
#include <ztInit.h>
#include <ztLightModel.h>
#include <ztMaterial.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztPipe.h>
#include <ztState.h>
#include <ztTexEnv.h>
#include <ztWSConnection.h>

#include "libqv/runtime/envread.h"
#include "pipe/rasterfont.h"
#include "runtime/capi.h"
#include "runtime/process.h"

#include <GL/gl.h>
#include <climits>
#include <string.h>

zt::Runtime &zt::runtime = *new zt::Runtime;

int _ztRingFlag = 0;
int _ztPlineConfig = -1;
int _ztMPBitmask = -1;
float _ztVideoRate = -1.0f;
float _ztSwapRate = -1.0f;
double _ztVideoBoundary = -1.0;
int _ztKavelStatsEnable = 0;
float *_ztCleanCountPtr = NULL;
float *_ztUpdateCountPtr = NULL;
int _ztNodeNameTableSize = 4091;
int _ztLODStateNameTableSize = 1021;
_ztHashTable *_ztNameTable = NULL;
_ztHashTable *_ztLODStateNameTable = NULL;
std::mutex _ztNodeNameTableLock;
std::mutex _ztLODStateNameTableLock;

namespace {

// The internal counters a statistics switch turns on: an enable count,
// the block and the pointer the counting code tests.
struct Counters {
    int enabled;
    float block[ZT_NUM_STATS_COUNTERS];
    float *&pointer;
};
Counters cleanStats{0, {}, _ztCleanCountPtr};
Counters updateStats{0, {}, _ztUpdateCountPtr};

void enableCounters(Counters &c, int on)
{
    if (on) {
        c.enabled++;
        if (c.pointer == NULL) {
            memset(c.block, 0, sizeof c.block);
            c.pointer = c.block;
        }
    } else if (c.enabled > 0 && --c.enabled == 0) {
        c.pointer = NULL;
    }
}

// Told of every process created: nothing can be placed on a CPU here.
void defaultCreateProcess(int, unsigned int stage, int)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "MUSTRUN of stage %d on CPU %d not available in Linux.",
             (int)stage, -1);
}

// The free-run semaphore scheme: _ZT_SEMA_NEW_PARADIGM unset keeps it,
// empty means 1, else its number.
void readSemaParadigm()
{
    const char *text = getenv("_ZT_SEMA_NEW_PARADIGM");
    long long v = 0;
    if (text != NULL && text[0] == '\0')
        zt::runtime.semaNewParadigm = 1;
    else if (qvEnvInteger("_ZT_SEMA_NEW_PARADIGM", 10, INT_MIN, INT_MAX, &v))
        zt::runtime.semaNewParadigm = (int)v;
    if (zt::runtime.semaNewParadigm) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_INTERNAL, "Using experimental new freeRunSema strategy");
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "    (setenv _ZT_SEMA_NEW_PARADIGM 0 to override)");
    } else {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_INTERNAL, "NOT using new freeRunSema strategy");
    }
}

} // namespace

extern "C" int ztInit(void)
{
    zt::Runtime &rt = zt::runtime;
    if (rt.inited) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztInit() Already initialized. Must call ztExit() before reinitialization.");
        return -1;
    }
    rt.inited = 1;
    rt.appVClockInited = 0;
    ztInitArenas();
    _ztInitClasses();
    rt.numDrawPipes = 1;
    rt.clockPID = ztInitClock(0.0);
    ztInitState(_ztSemaArena);

    _ztRingFlag = 0;
    rt.numCullDrawBuffers = 3;
    rt.delayedFrameRate = -1.0f;
    _ztVideoRate = -1.0f;
    _ztSwapRate = -1.0f;
    _ztKavelStatsEnable = 0;
    _ztPlineConfig = -1;
    rt.createProcessFunc = defaultCreateProcess;
    rt.miscCPU = -1;
    rt.frameCount = 0;
    rt.mpPhase = ZTPHASE_FREE_RUN;
    rt.autoCull = rt.extrapView = 0;
    _ztVideoBoundary = -1.0;
    rt.vsyncArgs[0] = 2;
    rt.vsyncArgs[1] = 1;
    _ztNodeNameTableSize = 4091;
    _ztLODStateNameTableSize = 1021;
    _ztUpdateListSize = 1021;
    // Every copy of a named node shares its name: the name tables index
    // their entries.
    _ztNameTable = new _ztHashTable(_ztNodeNameTableSize, true);
    _ztLODStateNameTable = new _ztHashTable(_ztLODStateNameTableSize, true);

    rt.vclockAvail = (_ztGetGlxType() & 0x2) ? 1 : 0;
    readSemaParadigm();
    return 1;
}

extern "C" int ztIsInited(void) { return zt::runtime.inited; }

/* ---------------- process-creation callback ---------------- */

extern "C" void ztCreateProcessFunc(ztProcessFuncType func) { zt::runtime.createProcessFunc = func; }

extern "C" ztProcessFuncType ztGetCreateProcessFunc(void) { return zt::runtime.createProcessFunc; }

void zt::callCreateProcessFunc(int pipe, unsigned int stage, int pid)
{
    if (runtime.createProcessFunc)
        runtime.createProcessFunc(pipe, stage, pid);
    else
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "No createProcessCallback given.");
}

extern "C" void ztProcessMiscCPU(int cpu) { zt::runtime.miscCPU = cpu; }

extern "C" int ztGetProcessMiscCPU(void) { return zt::runtime.miscCPU; }

/* ---------------- statistics switches ---------------- */

extern "C" void _ztEnableKavelStats(int on) { _ztKavelStatsEnable += on ? 1 : -1; }

extern "C" void _ztEnableCleanStats(int on) { enableCounters(cleanStats, on); }

extern "C" void _ztEnableUpdateStats(int on) { enableCounters(updateStats, on); }

/* ---------------- graphics start-up ---------------- */

extern "C" void ztInitGfx(void)
{
    qvInitGfx();
    _ztInitGfxModes();
}

// A default object that lives as long as the library.
template <class T> static T *held(T *obj)
{
    ztMemory::ref(obj);
    return obj;
}

extern "C" void _ztInitGfxModes(void)
{
    // One set of default objects serves every window: each is applied as
    // made and never changed. Each holds a reference of its own for the
    // library's lifetime: the states that copy the current state (a
    // channel's culler) reference what they copy and release it when
    // they end, which must never free these.
    static ztTexEnv *texEnv = held(new (_ztSharedArena) ztTexEnv());
    static ztLightModel *lightModel = held(new (_ztSharedArena) ztLightModel());
    static ztMaterial *material = [] {
        ztMaterial *m = held(new (_ztSharedArena) ztMaterial());
        m->setColorMode(ZTMTL_BOTH, GL_AMBIENT_AND_DIFFUSE);
        return m;
    }();
    if (_ztGetGfxType() & 0x1)
        ztAntialias(1);
    ztClear(ZTCL_COLOR | ZTCL_DEPTH, NULL);
    texEnv->apply();
    lightModel->apply();
    material->apply();
    ztCullFace(GL_BACK);
    ztShadeModel(GL_SMOOTH);
    // The font the application chose stays in use in the new context.
    zt::rasterFontForNewContext();
}

/* ---------------- pipes ---------------- */

extern "C" ztPipe *ztGetPipe(int i)
{
    if (i < 0 || i >= zt::runtime.numDrawPipes) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetPipe() Bad ztPipe identifier %ld.", (long)i);
        return NULL;
    }
    if (!_ztConfiged) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetPipe() Must configure first.");
        return NULL;
    }
    return zt::pipe(i);
}

extern "C" int ztInitPipe(ztPipe *pipe, ztPipeFuncType func)
{
    ZT_CHECK_ARG(pipe, ztPipe, -1);
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
             "ztInitPipe is now obsolete - use ztStageConfigFunc/ztConfigStage()");
    int index = -1;
    if (pipe != NULL) {
        index = zt::runtime.pipes ? zt::runtime.pipes->search(pipe) : -1;
        if (index < 0)
            return -1;
    }
    zt::setStageFunc(index, ZTPROC_DRAW, NULL, func);
    return ztConfigStage(index, ZTPROC_DRAW);
}
