/* The frame loop and the stages that run beside cull and draw.
 *
 * An application calls ztSync (optional) and ztFrame once a frame; every
 * stage runs inside them, in the application's process:
 *
 *   ztSync   the application stage (ztAppFrame, unless the application
 *            called it since the last ztSync), the X events of the pipe
 *            windows, the terrain traversals, and the wait for the frame
 *            boundary in the phases FLOAT and LOCK;
 *   ztFrame  ztSync unless the application called it since the last
 *            ztFrame; on the first frame the pipes' display connections
 *            and default pipe windows; the due stage configuration
 *            callbacks; the intersection, compute and database stages, in
 *            that order; the cull and draw of every channel, and the
 *            swap. It answers the number of the frame it finished (0 for
 *            the first) and moves the frame count on by one.
 *
 * Without a video clock the frame boundaries lie fields-per-frame over
 * the video rate apart, counted from the previous boundary; a frame
 * that ends more than a whole period late starts the count afresh.
 *
 * The intersection stage runs only while it has a callback; the compute
 * and database stages run their callback, else their default work
 * (ztCompute, ztDBase). A database callback must call ztDBase for
 * deleted objects to be destroyed. Each callback receives its stage's
 * data block (NULL until one is allocated).
 *
 * Compiles as C and as C++. */
#ifndef ZT_FRAME_H
#define ZT_FRAME_H

#include <ztBase.h>
#include <ztFlux.h>

ZT_EXTERN_C_BEGIN

/* ---- the frame loop (after ztConfig) ---- */
/* Answers the frame count. */
extern ZTDLLEXPORT int ztSync(void);
/* Answers the number of the frame just finished. */
extern ZTDLLEXPORT int ztFrame(void);
/* The application stage: every channel's APP callback whose APP
 * traversal is on. */
extern ZTDLLEXPORT void ztAppFrame(void);

/* The frame time stamp: the clock at the end of each frame, less an
 * offset that ztFrameTimeStamp sets so that the stamp reads t now and
 * goes on at clock speed. */
extern ZTDLLEXPORT double ztGetFrameTimeStamp(void);
extern ZTDLLEXPORT void ztFrameTimeStamp(double t);
/* A flux of one float carrying the stamp, made at the first call. */
extern ZTDLLEXPORT ztFlux *ztGetFrameTimeFlux(void);
/* An unknown video rate becomes 60 Hz (with a warning), then a frame
 * rate asked for before takes effect. */
extern ZTDLLEXPORT void _ztCalcVideoRate(void);

/* ---- intersection, compute and database stages ---- */
typedef void (*ztStageDataFuncType)(void *data);

/* Callbacks (NULL: none; the compute and database stages then run
 * ztCompute and ztDBase); may be set before or after ztConfig. */
extern ZTDLLEXPORT void ztIsectFunc(ztStageDataFuncType func);
extern ZTDLLEXPORT ztStageDataFuncType ztGetIsectFunc(void);
extern ZTDLLEXPORT void ztComputeFunc(ztStageDataFuncType func);
extern ZTDLLEXPORT ztStageDataFuncType ztGetComputeFunc(void);
extern ZTDLLEXPORT void ztDBaseFunc(ztStageDataFuncType func);
extern ZTDLLEXPORT ztStageDataFuncType ztGetDBaseFunc(void);

/* A data block of at least `bytes` bytes (rounded up to a multiple of
 * 4): the same block, contents kept, while the rounded size stays; 0
 * bytes frees it (NULL). A negative count is refused with a warning
 * (NULL, nothing changes). */
extern ZTDLLEXPORT void *ztAllocIsectData(int bytes);
extern ZTDLLEXPORT void *ztGetIsectData(void);
extern ZTDLLEXPORT void *ztAllocComputeData(int bytes);
extern ZTDLLEXPORT void *ztGetComputeData(void);
extern ZTDLLEXPORT void *ztAllocDBaseData(int bytes);
extern ZTDLLEXPORT void *ztGetDBaseData(void);
/* Marks the block as handed to the stage; the stage runs in the
 * application's process and reads the block itself. */
extern ZTDLLEXPORT void ztPassIsectData(void);
extern ZTDLLEXPORT void ztPassComputeData(void);
extern ZTDLLEXPORT void ztPassDBaseData(void);

/* The default compute work: terrain evaluation. */
extern ZTDLLEXPORT void ztCompute(void);
/* The default database work: the destruction of deleted objects once
 * every pipe has drawn a later frame. */
extern ZTDLLEXPORT void ztDBase(void);

/* The frame count of the frame pipe `pipe` drew last (-1 before its
 * first), the application frame count for a negative pipe; -1 with a
 * warning for a pipe beyond the configured ones. */
extern ZTDLLEXPORT int ztGetLastPipeFrameCount(int pipe);
/* The number of frames pipe `pipe` has drawn; -1 with a warning for a
 * pipe outside the configured ones. */
extern ZTDLLEXPORT int ztGetPipeDrawCount(int pipe);
/* The pipe number of the calling process: 0. */
extern ZTDLLEXPORT int ztGetPipeNum(void);

ZT_EXTERN_C_END

#endif /* ZT_FRAME_H */
