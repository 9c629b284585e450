/* The clock: ztGetTime, the toolkit's one time source (seconds as a
 * double, for frame pacing, statistics and time-outs), and the video
 * clock, which counts video retraces where the display offers them.
 *
 * The clock reads a source that never steps backwards, so a change of the
 * wall-clock time cannot stall frame pacing or make intervals negative.
 * Its record lives in a data pool under id ZT_CLOCK_DPOOL_ID.
 *
 * Compiles as C and as C++. */
#ifndef ZT_CLOCK_H
#define ZT_CLOCK_H

#include <ztBase.h>

/* Id of the clock record in its data pool. */
#define ZT_CLOCK_DPOOL_ID 666
/* Characters of a clock name that are kept. */
#define ZT_CLOCK_NAME_MAX 256

/* Clock types. */
#define ZT_CLOCK_COUNTER        1 /* cycle counter with a wrap handler */
#define ZT_CLOCK_TIME_OF_DAY    2 /* the system's time source */
#define ZT_CLOCK_COUNTER_NOWRAP 3 /* cycle counter without a wrap handler */

ZT_EXTERN_C_BEGIN

/* Seconds since the epoch ztInitClock set; -1 before the first call. */
extern ZTDLLEXPORT double ztGetTime(void);
/* Makes ztGetTime() read t now (creating the clock on the first call);
 * answers the wrap process (0 here), or -1. */
extern ZTDLLEXPORT int ztInitClock(double t);
extern ZTDLLEXPORT void ztClockName(const char *name);
extern ZTDLLEXPORT const char *ztGetClockName(void);
/* How a counter clock's wrap handler runs: 2 (its own process, also what
 * 0 selects), 3 (none), others a timer signal. Answers mode. */
extern ZTDLLEXPORT int ztClockMode(int mode);
extern ZTDLLEXPORT int ztGetClockMode(void);
/* A counter clock's wrap handler; nothing on the time-of-day clock. */
extern ZTDLLEXPORT void ztWrapClock(void);

/* ---- video clock ---- */
extern ZTDLLEXPORT int ztStartVClock(void);
extern ZTDLLEXPORT void ztStopVClock(void);
/* The retrace counter plus the offset (-1 plus the offset without video
 * sync on the current display, 0 plus the offset when the GL library
 * lacks the video-sync functions). */
extern ZTDLLEXPORT int ztGetVClock(void);
/* Sets the offset so that ztGetVClock() reads v now; answers the raw
 * counter. */
extern ZTDLLEXPORT int ztInitVClock(int v);
extern ZTDLLEXPORT int ztVClockOffset(int offset);
extern ZTDLLEXPORT int ztGetVClockOffset(void);
/* Waits until the retrace counter modulo rate reaches offset; answers
 * ztGetVClock() after the wait, or -1. */
extern ZTDLLEXPORT int ztVClockSync(int rate, int offset);

ZT_EXTERN_C_END

#endif /* ZT_CLOCK_H */
