// The frame runtime's process-wide state: the settings start-up makes,
// what configuration builds from them, and the entries into code that
// comes with other classes. Shared by start-up, configuration, the
// process model, the rates and the stage table, and read by the frame
// loop and deferred deletion.
#ifndef ZT_RUNTIME_PROCESS_H
#define ZT_RUNTIME_PROCESS_H

#include <ztBuffer.h>
#include <ztProcess.h>
#include <ztValueList.h>

#include <mutex>
#include <vector>

class ztPipe;

namespace zt {

// One process of the pipeline (registered, never removed).
struct ProcRecord {
    int pid;
    unsigned int stage;
    int pipe;
    char name[80];
};

// The stages the application process runs: all of them, here.
constexpr unsigned int appStages = ZTPROC_APP | ZTPROC_CULL | ZTPROC_DRAW | ZTPROC_ISECT |
                                   ZTPROC_DBASE | ZTPROC_SYNC | ZTPROC_LPOINT | ZTPROC_COMPUTE;

// Here every stage runs in the application's process: no stage is
// forked, one pipe is drawn, and no clock, sync or thread process exists.
struct Runtime {
    // ---- start-up ----
    int inited = 0;
    int appVClockInited = 0;
    int vclockAvail = 1;      // the display offers a video clock
    int semaNewParadigm = 1;  // free-run semaphore scheme (one process: no effect)
    int numDrawPipes = 1;
    int clockPID = 0;
    int numCullDrawBuffers = 3;
    float delayedFrameRate = -1.0f;  // asked for while the video rate was unknown
    ztProcessFuncType createProcessFunc = NULL;
    int miscCPU = -1;
    int frameCount = 0;
    int mpPhase = ZTPHASE_FREE_RUN;  // the default phase
    int autoCull = 0;
    int extrapView = 0;
    int cullSkipped = 0;  // kept by a cull stage of its own: 0 here
    int vsyncArgs[2] = {2, 1};  // fields per frame, field remainder

    // ---- configuration ----
    // Cycle-buffer copies and what each is held by.
    int numCBuf = 1;
    std::vector<int> cBufRefCounts;
    _ztPipePList *pipes = NULL;
    // Per pipe number: last frame drawn (-1), frames drawn, draw done.
    std::vector<int> lastPipeFrame, lastPipeCount, drawDone;
    // Blocks given to ztAsyncDelete (made at the first, or by
    // configuration), under their lock, and those the database stage
    // found still referenced, to be retried each frame.
    _ztVoidList *asyncDeleteList = NULL;
    std::mutex asyncDeleteLock;
    _ztVoidList *deleteList = NULL;
    // ztExerciseArena's settings, kept for stage processes (none here).
    int exerciseArenaMask = 0;
    int exerciseArenaTimes = 0;
    // The registry, the application process first.
    std::vector<ProcRecord *> procs;
};

// Made at load and never released: records it hands out (process names)
// live as long as the process.
extern ZTDLLEXPORT Runtime &runtime;

// The configured pipe list (NULL before configuration) and pipe p of it.
inline ztPipe *pipe(int p) { return (*runtime.pipes)[p]; }

// Registers a process (the one already registered with pid otherwise);
// the process state's slots of its stages take it.
ZT_HIDDEN ProcRecord *addProcess(int pid, int pipe, unsigned int stage);
// Builds the process-state record of the configured pipeline.
ZT_HIDDEN void makeProcState();
// Builds the stage table of the configured pipeline.
ZT_HIDDEN void makeStageTable();
// Gives every stage the pipe and mask name a configuration callback, of
// the stage form or the pipe form (the other NULL).
ZT_HIDDEN void setStageFunc(int pipe, unsigned int stage, ztStageFuncType stageFunc,
                            ztPipeFuncType pipeFunc);
// Tells the process-creation callback of a new process.
ZT_HIDDEN void callCreateProcessFunc(int pipe, unsigned int stage, int pid);
// The video rate is fixed: a frame rate asked for before takes effect.
ZT_HIDDEN void applyDelayedFrameRate();
// Installs the application process's SIGCHLD handler (_ztParentExit).
ZT_HIDDEN void installChildExitHandler();

} // namespace zt

// Per pipe number: the buffer its draw stage draws from.
extern "C" ZTDLLEXPORT ztBuffer **_ztCurDrawBuffer;
// Sets up terrain evaluation for the configured pipeline.
extern "C" ZTDLLEXPORT void _ztASDConfig(void);
// The frame's terrain steps: the eyes of the channels recorded for
// evaluation (after the first-frame pipe set-up), and the evaluation
// (the compute stage's default work).
extern "C" ZTDLLEXPORT void _ztASDFrame(void);
extern "C" ZTDLLEXPORT void terrainEval(void);

#endif
