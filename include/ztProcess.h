/* The process model of the frame pipeline: its stages, the processes that
 * would run them, the per-stage configuration callbacks, and the rates
 * and phase that pace the frames.
 *
 * The pipeline keeps its multiprocess shape, but here every stage runs in
 * the application's process, inside the frame loop: the only process
 * model in force is ZTMP_APP_CULL_DRAW with one pipe, and no process is
 * ever created.
 *
 * Compiles as C and as C++. */
#ifndef ZT_PROCESS_H
#define ZT_PROCESS_H

#include <ztBase.h>
#include <ztShims.h>

#include <stdio.h>

/* Stage bits. Bits 12-15 of a stage mask carry a thread number (0: the
 * stage's main process; 1-15: an extra cull or light-point thread). */
#define ZTPROC_APP     0x1
#define ZTPROC_CULL    0x2
#define ZTPROC_DRAW    0x4
#define ZTPROC_ISECT   0x8
#define ZTPROC_DBASE   0x10
#define ZTPROC_CLOCK   0x20
#define ZTPROC_SYNC    0x40
#define ZTPROC_LPOINT  0x80
#define ZTPROC_COMPUTE 0x100
#define ZTPROC_THREAD_SHIFT 12
#define ZTPROC_THREAD_MASK  0xf000

/* Process models (ztMultiprocess): -1 lets configuration choose; the
 * fork bits say which stages would have a process of their own. */
#define ZTMP_DEFAULT        (-1)
#define ZTMP_APP_CULL_DRAW  0
#define ZTMP_FORK_ISECT     0x1
#define ZTMP_FORK_CULL      0x2
#define ZTMP_FORK_DRAW      0x4
#define ZTMP_FORK_DBASE     0x8
#define ZTMP_FORK_LPOINT    0x10
#define ZTMP_FORK_COMPUTE   0x20
#define ZTMP_FORK_SYNC      0x40
#define ZTMP_CULLoDRAW      0x10000
#define ZTMP_CULL_DL_DRAW   0x20000

/* Frame phases, in the low four bits of a phase value. */
#define ZTPHASE_FLOAT    0
#define ZTPHASE_LOCK     1
#define ZTPHASE_FREE_RUN 2
#define ZTPHASE_LIMIT    3

#ifdef __cplusplus
class ztPipe;
#else
typedef struct ztPipe ztPipe;
#endif

ZT_EXTERN_C_BEGIN

/* A stage configuration callback: receives the pipe index of its stage
 * (-1 for the application, database, intersection and compute stages)
 * and the stage mask. */
typedef void (*ztStageFuncType)(int pipe, unsigned int stage);
/* The pipe form of a draw-stage configuration callback (ztInitPipe). */
typedef void (*ztPipeFuncType)(ztPipe *pipe);
/* Told of every process the pipeline creates: its pipe, its stage mask
 * and its process id. */
typedef void (*ztProcessFuncType)(int pipe, unsigned int stage, int pid);

/* ---- process model (before ztConfig) ---- */
/* 0 and -1 are accepted; any other mode is reported and taken as 0.
 * Answers 1, or -1 after ztConfig. */
extern ZTDLLEXPORT int ztMultiprocess(int mode);
/* -1 while no mode is chosen, else ztGetMPBitmask(). */
extern ZTDLLEXPORT int ztGetMultiprocess(void);
/* The process-model bits in force (-1 before ztConfig). */
extern ZTDLLEXPORT int ztGetMPBitmask(void);
/* One pipe only: 1 for one pipe, else 0 with a warning. */
extern ZTDLLEXPORT int ztMultipipe(int pipes);
extern ZTDLLEXPORT int ztGetMultipipe(void);
/* Always refused: 0. */
extern ZTDLLEXPORT int ztQuorbpipe(int pipes);
/* The size of the quorbpipe group holding the pipe: 0. */
extern ZTDLLEXPORT int ztGetQuorbpipe(ztPipe *pipe);
/* Always refused: -1. */
extern ZTDLLEXPORT int ztMultithread(int pipe, unsigned int stage, int threads);
/* A pipe's extra cull or light-point threads (0), before ztConfig. */
extern ZTDLLEXPORT int ztGetMultithread(int pipe, unsigned int stage);

/* Settings for stage processes to read the shared arena with (none here):
 * stored before ztConfig, refused with a warning after it. */
extern ZTDLLEXPORT void ztExerciseArena(int mask, int times);

/* ---- ended child processes ----
 * ztConfig installs _ztParentExit for SIGCHLD in the application process;
 * it only notes that a child ended. _ztReportChildExits, which the frame
 * loop calls, reports each ended child once ("Caught SIGCHLD of process
 * with pid %d") without collecting it, so the application's own waitpid
 * or pclose still gets its status; a registered stage process that ended
 * ends the library (ztExit). _ztChildExit is the SIGHUP handler a stage
 * process would install. */
extern ZTDLLEXPORT void _ztParentExit(int signal);
extern ZTDLLEXPORT void _ztChildExit(int signal);
extern ZTDLLEXPORT void _ztReportChildExits(void);

/* ---- processes (after ztConfig) ---- */
/* The process running a stage of a pipe, or -1. */
extern ZTDLLEXPORT int ztGetPID(int pipe, unsigned int stage);
/* The stages of process pid (0 or below: the caller), with its pipe
 * through `pipe` when not NULL; 0 (pipe -1) for an unknown process. */
extern ZTDLLEXPORT unsigned int ztGetStage(int pid, int *pipe);
/* The name of a registered process, or NULL. */
extern ZTDLLEXPORT const char *ztGetPIDName(int pid);
/* The name of the process a stage of a pipe has of its own, or NULL
 * (always NULL here: no stage has one). */
extern ZTDLLEXPORT const char *ztGetStageName(int pipe, unsigned int stage);
/* Prints the processes of every stage (NULL: the standard error). */
extern ZTDLLEXPORT void ztPrintProcessState(FILE *file);
/* The process-creation functions installed into libqv: _ztSproc creates
 * nothing and answers 0; _ztFork forks and registers the child. */
extern ZTDLLEXPORT int _ztSproc(int pipe, unsigned int stage, ztProcEntryFuncType entry,
                                void *arg, void *stackBase, int stackSize);
extern ZTDLLEXPORT int _ztFork(int pipe, unsigned int stage);

/* ---- stage configuration callbacks (after ztConfig) ---- */
/* Sets the callback of every stage the pipe and mask name (pipe -1 with
 * a per-pipe stage: that stage of every pipe). */
extern ZTDLLEXPORT void ztStageConfigFunc(int pipe, unsigned int stage, ztStageFuncType func);
/* The callback of the one stage of that pipe with exactly that mask. */
extern ZTDLLEXPORT ztStageFuncType ztGetStageConfigFunc(int pipe, unsigned int stage);
/* Asks for one run of the callbacks of the stages named, in the next
 * frame: 1, or 0 when one of them has a run pending. */
extern ZTDLLEXPORT int ztConfigStage(int pipe, unsigned int stage);
/* Runs the pending callback of the first stage of the pipe sharing a bit
 * with `stage`, once the frame count has reached its request. */
extern ZTDLLEXPORT void _ztRunStageConfigFunc(int pipe, unsigned int stage);
/* The same for every stage that runs in the application's process. */
extern ZTDLLEXPORT void _ztRunStageConfigFuncs(void);

/* ---- rates, phase and frame count ---- */
/* A phase whose low four bits are 0-3 is stored whole, and given to every
 * pipe after ztConfig; any other is refused. */
extern ZTDLLEXPORT void ztPhase(int phase);
/* The current pipe's phase (the default phase before ztConfig). */
extern ZTDLLEXPORT int ztGetPhase(void);
/* ZTPROC_APP: the auto-cull value; ZTPROC_CULL: view extrapolation. */
extern ZTDLLEXPORT void ztOverload(unsigned int stage, int value);
extern ZTDLLEXPORT int ztGetOverloadResult(unsigned int stage);
/* Video fields per second. A rate of 0 or one that is not finite is
 * refused; a negative rate makes the rate unknown again. */
extern ZTDLLEXPORT void ztVideoRate(float rate);
/* The video rate, or -1 with a warning while it is unknown. */
extern ZTDLLEXPORT float ztGetVideoRate(void);
/* Asks for a frame rate: frames last a whole number of video fields (at
 * least one). Answers the rate in force, or -1 while the video rate is
 * unknown (the request then waits for it). */
extern ZTDLLEXPORT float ztFrameRate(float rate);
extern ZTDLLEXPORT float ztGetFrameRate(void);
/* Video fields per frame, after ztConfig: 1, or -1. */
extern ZTDLLEXPORT int ztFieldRate(int fields);
extern ZTDLLEXPORT int ztGetFieldRate(void);
/* Frames finished since start-up. */
extern ZTDLLEXPORT int ztGetFrameCount(void);
/* The frame count the first pipe holds (-1 before ztConfig). */
extern ZTDLLEXPORT int _ztGetAppFrameCount(void);
/* Whether the application's video clock is set up. */
extern ZTDLLEXPORT int _ztIsVClockInited(void);

/* ---- process-wide settings ---- */
/* Ring display lists between cull and draw (0 here). */
extern ZTDLLEXPORT int _ztRingFlag;
/* The chosen process model (-1 until chosen, ZTMP_ bits), and the model
 * in force with the forked stages folded in (-1 until ztConfig). */
extern ZTDLLEXPORT int _ztPlineConfig;
extern ZTDLLEXPORT int _ztMPBitmask;
/* Process id of the application process (set by ztConfig). */
extern ZTDLLEXPORT int _ztAppPID;
/* Video and swap rates in Hz (below 0: unknown), and the time of the
 * last video frame boundary (-1 before the first). */
extern ZTDLLEXPORT float _ztVideoRate;
extern ZTDLLEXPORT float _ztSwapRate;
extern ZTDLLEXPORT double _ztVideoBoundary;

ZT_EXTERN_C_END

#endif /* ZT_PROCESS_H */
