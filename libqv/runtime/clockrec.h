// The clock record and the arithmetic of counter clocks, shared by the
// clock and its tests.
#ifndef QV_RUNTIME_CLOCKREC_H
#define QV_RUNTIME_CLOCKREC_H

#include <ztBase.h>
#include <ztDataPool.h>
#include <stdint.h>

// One base: the counter value (microseconds of the time-of-day clock),
// the seconds (time-of-day clock only) and the time the base stands for.
struct _ztClockBase {
    int64_t counter;
    int64_t seconds;
    double timeBase;
};

// The record shared by every reader of the clock. Writers fill the base
// that is not current and then flip curBase, so a reader always finds a
// complete base.
struct _ztClockRecord {
    int type;
    uint32_t wrapMask; // counter clocks: all ones in the counter's width
    double period;     // counter clocks: seconds per tick
    int wrapProc;      // process running the wrap handler; 0 without one
    _ztClockBase base[2];
    int curBase;
};

// Ticks from base to counter on a counter of wrapMask's width, counting a
// counter below the base as having wrapped once.
inline uint64_t _qvClockTicks(const _ztClockBase &base, uint64_t counter, uint32_t wrapMask)
{
    uint64_t from = (uint64_t)base.counter;
    if (counter >= from)
        return counter - from;
    return counter + (uint64_t)wrapMask + 1 - from;
}

// A counter clock's reading at `counter`.
inline double _qvClockCounterTime(const _ztClockRecord &r, uint64_t counter)
{
    const _ztClockBase &b = r.base[r.curBase];
    return (double)_qvClockTicks(b, counter, r.wrapMask) * r.period + b.timeBase;
}

// The wrap handler's step: the base that is not current moves up to
// `counter`, carrying the time elapsed since the current base, and
// becomes current. Run at least once per counter wrap.
inline void _qvClockWrapStep(_ztClockRecord &r, uint64_t counter)
{
    const _ztClockBase &cur = r.base[r.curBase];
    _ztClockBase &next = r.base[1 - r.curBase];
    next.timeBase = cur.timeBase + (double)_qvClockTicks(cur, counter, r.wrapMask) * r.period;
    next.counter = (int64_t)counter;
    next.seconds = 0;
    r.curBase = 1 - r.curBase;
}

ZT_EXTERN_C_BEGIN
// The clock record, NULL before the first ztInitClock.
extern ZTDLLEXPORT _ztClockRecord *_ztGetClockRecord(void);
// The data pool that holds the clock record (under ZT_CLOCK_DPOOL_ID),
// NULL before the first ztInitClock. The clock keeps it for the life of
// the process.
extern ZTDLLEXPORT ztDataPool *_ztGetClockPool(void);
// How the video clock finds the GLX video-sync functions and the
// graphics-type query by name (default: the process's global scope).
// Answers the previous function; NULL restores the default.
typedef void *(*_qvSymbolLookupFunc)(const char *name);
extern ZTDLLEXPORT _qvSymbolLookupFunc _qvVClockLookupFunc(_qvSymbolLookupFunc fn);
ZT_EXTERN_C_END

#endif
