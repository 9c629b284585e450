/* Start-up of the scene and frame-pipeline library. An application calls
 * ztInit, chooses its process model, then calls ztConfig, which builds
 * the application buffer and the pipe; libzt objects can be made only
 * after it.
 *
 * ztInit registers libzt's classes after libqv's, in one fixed order,
 * and sets every library-wide setting to its default; ztConfig fixes the
 * process model (one process, one pipe here), the stage table and the
 * video rate.
 *
 * Compiles as C and as C++. */
#ifndef ZT_INIT_H
#define ZT_INIT_H

#include <ztBase.h>
#include <ztProcess.h>

/* Classes libzt registers at start-up. */
#define ZT_NUM_CLASS_TYPES 31
/* Counters in each block of the clean and update statistics. */
#define ZT_NUM_STATS_COUNTERS 26

ZT_EXTERN_C_BEGIN

/* 1, or -1 with a warning when already initialised. */
extern ZTDLLEXPORT int ztInit(void);
extern ZTDLLEXPORT int ztIsInited(void);
/* 1, or -1 with a warning before ztInit or when already configured. */
extern ZTDLLEXPORT int ztConfig(void);
extern ZTDLLEXPORT int ztIsConfiged(void);
/* Ends the library and the process with status 0: stops listening for
 * ended children and, after ztConfig, clears the initialised and
 * configured state and hangs up the other registered processes. Called
 * from a process other than the application's it warns and returns. */
extern ZTDLLEXPORT void ztExit(void);

/* Registers libqv's classes, then libzt's (each once), and runs their
 * set-up. */
extern ZTDLLEXPORT void _ztInitClasses(void);
/* The configured flag: libzt objects and user buffers can be made only
 * once it is set. */
extern ZTDLLEXPORT int _ztConfiged;

/* The callback told of every process the pipeline creates (NULL: none);
 * the default one reports that processes cannot be placed on a CPU. */
extern ZTDLLEXPORT void ztCreateProcessFunc(ztProcessFuncType func);
extern ZTDLLEXPORT ztProcessFuncType ztGetCreateProcessFunc(void);
/* The processor for processes without a stage; stored, not used here
 * (-1 until set). */
extern ZTDLLEXPORT void ztProcessMiscCPU(int cpu);
extern ZTDLLEXPORT int ztGetProcessMiscCPU(void);

/* Internal counters that frame statistics switch on (non-zero) and off:
 * Kavel time stamps of the frame loop while the enable count is not 0;
 * node cleaning and buffer updates count into a block of
 * ZT_NUM_STATS_COUNTERS zero-filled counters while their pointer is set
 * (NULL otherwise). */
extern ZTDLLEXPORT void _ztEnableKavelStats(int on);
extern ZTDLLEXPORT void _ztEnableCleanStats(int on);
extern ZTDLLEXPORT void _ztEnableUpdateStats(int on);
extern ZTDLLEXPORT int _ztKavelStatsEnable;
extern ZTDLLEXPORT float *_ztCleanCountPtr;
extern ZTDLLEXPORT float *_ztUpdateCountPtr;

/* Graphics start-up of the current window: libqv's, then the default
 * modes. */
extern ZTDLLEXPORT void ztInitGfx(void);
/* The default graphics modes of a newly opened window's context. */
extern ZTDLLEXPORT void _ztInitGfxModes(void);

/* Pipe i of the configured pipeline, or NULL with a warning. */
extern ZTDLLEXPORT ztPipe *ztGetPipe(int i);
/* Obsolete: registers a draw-stage configuration callback receiving the
 * pipe (NULL pipe: every pipe) and asks for its run; answers as
 * ztConfigStage, or -1 for a pipe not configured. */
extern ZTDLLEXPORT int ztInitPipe(ztPipe *pipe, ztPipeFuncType func);

/* Bucket counts of the node and LOD-state name tables. */
extern ZTDLLEXPORT int _ztNodeNameTableSize;
extern ZTDLLEXPORT int _ztLODStateNameTableSize;

ZT_EXTERN_C_END

#ifdef __cplusplus
#include <mutex>

class _ztHashTable;
/* The node and LOD-state name tables (made by ztInit) and their locks. */
extern ZTDLLEXPORT _ztHashTable *_ztNameTable;
extern ZTDLLEXPORT _ztHashTable *_ztLODStateNameTable;
extern ZTDLLEXPORT std::mutex _ztNodeNameTableLock;
extern ZTDLLEXPORT std::mutex _ztLODStateNameTableLock;
#endif

#endif /* ZT_INIT_H */
