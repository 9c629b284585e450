// The clock and the video clock.
#include <ztClock.h>
#include <ztDataPool.h>
#include <ztNotify.h>

#include "runtime/clockrec.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

// Both pointers are set together, and only once makeClock has a usable record. The record lives in
// the pool's memory, so it is valid only while the pool is kept. A NULL record is also what tells
// ztInitClock that the clock still has to be made.
_ztClockRecord *clockRecord = NULL;
ztDataPool *clockPool = NULL;
char clockName[ZT_CLOCK_NAME_MAX + 1] = "";
int clockMode = 2;

// Added to the raw sync count to give the reading callers see; ztVClockSync subtracts it again to
// get back to raw counts.
int vclockOffset = 0;
bool vclockWarned = false;

// Looking the GLX entry points up at run time means the library needs no link to them; a name
// absent from the process gives NULL, which callers must test.
void *globalLookup(const char *name) { return dlsym(RTLD_DEFAULT, name); }

// Never NULL, since _qvVClockLookupFunc puts globalLookup in place of a NULL argument, so callers
// use it unchecked.
_qvSymbolLookupFunc lookupFunc = globalLookup;

// Bit of the graphics type's GLX word: the display offers video sync.
constexpr int glxVideoSync = 2;

typedef int (*GetVideoSyncFunc)(unsigned int *count);
typedef int (*WaitVideoSyncFunc)(int divisor, int remainder, unsigned int *count);
typedef int (*GlxTypeFunc)(void);

// Whole seconds and microseconds of the monotonic source: it never steps
// backwards when the wall-clock time is set.
void now(int64_t *seconds, int64_t *micros)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    *seconds = (int64_t)ts.tv_sec;
    *micros = (int64_t)(ts.tv_nsec / 1000);
}

// A base that reads t at this moment.
_ztClockBase baseNow(double t)
{
    _ztClockBase b;
    now(&b.seconds, &b.counter);
    b.timeBase = t;
    return b;
}

// The counter period from ZTCLOCKPERIOD (picoseconds per tick), reported
// when set.
void readClockPeriod(_ztClockRecord *r)
{
    const char *env = getenv("ZTCLOCKPERIOD");
    if (env == NULL)
        return;
    long ps = strtol(env, NULL, 10);
    // 8000 picoseconds, for example, gives 8e-9 seconds per tick. Text that is not a number parses
    // as 0.
    r->period = (double)ps * 1e-12;
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_RESOURCE, "ztInitClock: Using ZTCLOCKPERIOD %d picoseconds\n",
             (int)ps);
}

// Attaches to an existing pool of the clock's name, or else creates one. When attaching, t is
// ignored and the base already in the record stays, so all processes on that pool read the same
// time. Returns the record's wrapProc, or -1 on failure; when no record was obtained, clockRecord
// stays NULL and a later ztInitClock tries again.
int makeClock(double t)
{
    bool nameMade = clockName[0] == '\0';
    if (nameMade)
        snprintf(clockName, sizeof clockName, "ztClock.%d", (int)getpid());

    if (ztDataPool *attached = ztDataPool::attach(clockName)) {
        _ztClockRecord *r = (_ztClockRecord *)attached->find(ZT_CLOCK_DPOOL_ID);
        if (r == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztInitClock: could not find clock in datapool named %s", clockName);
            return -1;
        }
        clockPool = attached;
        clockRecord = r;
        if (r->type != ZT_CLOCK_TIME_OF_DAY) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "Couldn't map clock (type %d) after attach to %s",
                     r->type, clockName);
            r->wrapProc = -1;
        }
        return r->wrapProc;
    }

    ztDataPool *pool = ztDataPool::create(sizeof(_ztClockRecord), clockName);
    if (pool == NULL) {
        ztNotify(ZT_NFY_FATAL, ZT_NFY_RESOURCE, "ztInitClock: can't create datapool for ztGetTime()");
        return -1;
    }
    _ztClockRecord *r = (_ztClockRecord *)pool->alloc(sizeof(_ztClockRecord), ZT_CLOCK_DPOOL_ID);
    if (r == NULL) {
        ztNotify(ZT_NFY_FATAL, ZT_NFY_RESOURCE,
                 "ztInitClock: can't allocate datapool for ztGetTime()");
        pool->checkDelete();
        return -1;
    }
    memset(r, 0, sizeof *r);
    r->wrapProc = 0;
    readClockPeriod(r);

    // No cycle counter can be mapped here: the clock is the system's time
    // source, read from its monotonic form.
    r->type = ZT_CLOCK_TIME_OF_DAY;
    r->curBase = 0;
    // Both bases start equal, so either value of curBase gives a valid reading.
    r->base[0] = r->base[1] = baseNow(t);
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Using gettimeofday() clock");

    clockPool = pool;
    clockRecord = r;
    if (nameMade)
        pool->release();
    return r->wrapProc;
}

bool videoSync()
{
    GlxTypeFunc glxType = (GlxTypeFunc)lookupFunc("_ztGetGlxType");
    return glxType != NULL && (glxType() & glxVideoSync) != 0;
}

// The count before vclockOffset is applied: -1 without video sync or on a GLX error, 0 when the
// query function cannot be found. The unsupported warning appears once per process, as this may be
// called every frame.
int rawVClock()
{
    if (!videoSync()) {
        if (!vclockWarned) {
            vclockWarned = true;
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetVClock() not supported for this context.\n");
        }
        return -1;
    }
    GetVideoSyncFunc get = (GetVideoSyncFunc)lookupFunc("glXGetVideoSyncOru");
    if (get == NULL)
        return 0;
    unsigned int count = 0;
    int err = get(&count);
    if (err != 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "ztGetVClock: failed with GLX error 0x%x.", err);
        return -1;
    }
    return (int)count;
}

} // namespace

/* ---------------- clock ---------------- */

extern "C" double ztGetTime(void)
{
    const _ztClockRecord *r = clockRecord;
    if (r == NULL)
        return -1.0;
    const _ztClockBase &b = r->base[r->curBase];
    int64_t seconds, micros;
    now(&seconds, &micros);
    // Subtracting as integers before converting keeps microsecond precision. The microsecond part
    // may be negative: from base 10 s 900000 to 12 s 100000 it is -0.8 + 2, or 1.2 s past
    // timeBase.
    return (double)(micros - b.counter) * 1e-6 + (double)(seconds - b.seconds) + b.timeBase;
}

extern "C" int ztInitClock(double t)
{
    if (clockRecord == NULL)
        return makeClock(t);
    _ztClockRecord *r = clockRecord;
    ztDataPool::lock(r);
    // With curBase 0, base 1 is filled and made current, then copied over base 0. The lock keeps
    // two resets from choosing the same slot.
    int next = 1 - r->curBase;
    r->base[next] = baseNow(t);
    r->curBase = next;
    r->base[1 - next] = r->base[next];
    ztDataPool::unlock(r);
    return r->wrapProc;
}

// Takes effect only before the clock is made, because makeClock alone reads the name. Longer names
// are cut to ZT_CLOCK_NAME_MAX characters, and strncpy adds no terminator to those, hence the
// explicit one.
extern "C" void ztClockName(const char *name)
{
    if (name == NULL)
        return;
    strncpy(clockName, name, ZT_CLOCK_NAME_MAX);
    clockName[ZT_CLOCK_NAME_MAX] = '\0';
}

extern "C" const char *ztGetClockName(void) { return clockName; }

// Mode 0 selects the default, 2, yet the return value is the argument as passed, so ztGetClockMode
// is the way to learn the mode in force.
extern "C" int ztClockMode(int mode)
{
    clockMode = mode ? mode : 2;
    return mode;
}

extern "C" int ztGetClockMode(void) { return clockMode; }

extern "C" void ztWrapClock(void)
{
    // Only a counter clock wraps, and none is mapped on this platform.
}

extern "C" _ztClockRecord *_ztGetClockRecord(void) { return clockRecord; }

extern "C" ztDataPool *_ztGetClockPool(void) { return clockPool; }

/* ---------------- video clock ---------------- */

extern "C" _qvSymbolLookupFunc _qvVClockLookupFunc(_qvSymbolLookupFunc fn)
{
    _qvSymbolLookupFunc old = lookupFunc;
    lookupFunc = fn ? fn : globalLookup;
    return old;
}

extern "C" int ztStartVClock(void) { return 1; }

extern "C" void ztStopVClock(void) {}

extern "C" int ztGetVClock(void) { return rawVClock() + vclockOffset; }

// Makes the current count read as v: at raw count 1000, v = 0 stores -1000, and raw 1060 then
// reads 60. Returns the raw count, not v.
extern "C" int ztInitVClock(int v)
{
    int raw = rawVClock();
    vclockOffset = v - raw;
    return raw;
}

extern "C" int ztVClockOffset(int offset)
{
    vclockOffset = offset;
    return offset;
}

extern "C" int ztGetVClockOffset(void) { return vclockOffset; }

extern "C" int ztVClockSync(int rate, int offset)
{
    if (!videoSync()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztVClockSync() not supported for this context.\n");
        return -1;
    }
    if (rate <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztVClockSync() Bad rate value %d.\n", rate);
        return -1;
    }
    if (offset < 0 || offset >= rate) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztVClockSync() Bad offset value %d.\n", offset);
        return -1;
    }
    int remainder = offset;
    if (rate > 1) {
        // Converts the phase from offset readings to raw counts. With rate 3, offset 1 and
        // vclockOffset -1000, 1001 % 3 is 2; raw 1001 has that remainder and reads 1, as asked.
        // The long long avoids int overflow, and since % keeps the sign, a negative result is
        // moved up into 0 .. rate - 1.
        remainder = (int)(((long long)offset - vclockOffset) % rate);
        if (remainder < 0)
            remainder += rate;
    }
    if (WaitVideoSyncFunc wait = (WaitVideoSyncFunc)lookupFunc("glXWaitVideoSyncOru")) {
        unsigned int count = 0;
        wait(rate, remainder, &count);
    }
    return ztGetVClock();
}
