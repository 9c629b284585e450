// The single-process platform layer: every lock and semaphore call returns
// at once, arena allocation is heap allocation, and process creation goes
// through hooks that the frame runtime installs.
#include <ztShims.h>
#include <ztNotify.h>

#include <dlfcn.h>
#include <errno.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

// While a hook is NULL, _qvSproc creates no process and _qvFork falls back to plain fork.
_qvSprocFuncType sprocHook = NULL;
_qvForkFuncType forkHook = NULL;

// An all-ones address marks the base as not chosen yet, which leaves NULL free to be a real
// choice.
void *const unchosenBase = (void *)~(uintptr_t)0;

} // namespace

// Stack settings for share-group processes; the frame runtime reads and
// sets them through the accessors.
void *_qvSprocStackBase = unchosenBase;
// -1 marks the size as not chosen yet, since 0 is a valid setting.
int _qvSprocStackSize = -1;

/* ---------------- process creation ---------------- */

extern "C" _qvSprocFuncType _qvInitSprocFunc(_qvSprocFuncType hook)
{
    sprocHook = hook;
    return hook;
}

extern "C" _qvForkFuncType _qvInitForkFunc(_qvForkFuncType hook)
{
    forkHook = hook;
    return hook;
}

// Without a hook the entry routine is not run: the call settles the stack settings and returns 0.
extern "C" int _qvSproc(int stage, unsigned int flags, ztProcEntryFuncType entry,
                        void *arg, void *stackBase, int stackSize)
{
    if (sprocHook)
        return sprocHook(stage, flags, entry, arg, stackBase, stackSize);
    _qvChooseSprocStack();
    return 0;
}

// Each setting is read from the environment only while it still has its unchosen mark, so a value
// set through the accessors wins and repeated calls change nothing.
extern "C" void _qvChooseSprocStack(void)
{
    if (_qvSprocStackBase == unchosenBase) {
        void *base = NULL;
        const char *env = getenv("ZTSPROCSTACKBASE");
        // The literal 0x in the format must match first, so "0x7f000000" is read as that address,
        // while text without the prefix gives NULL.
        if (env == NULL || sscanf(env, "0x%p", &base) != 1)
            base = NULL;
        _qvSprocStackBase = base;
    }
    if (_qvSprocStackSize == -1) {
        const char *env = getenv("ZTSPROCSTACKSIZE");
        // 0 stands for the process's stack resource limit.
        _qvSprocStackSize = env ? (int)strtol(env, NULL, 10) : 0;
    }
}

// Without a hook the result is that of fork: 0 in the child, the child's id in the parent, -1 on
// failure.
extern "C" int _qvFork(int stage, unsigned int flags)
{
    if (forkHook)
        return forkHook(stage, flags);
    return (int)fork();
}

extern "C" void *_ztSprocStackBase(void *p)
{
    _qvSprocStackBase = p;
    return p;
}

extern "C" void *_ztGetSprocStackBase(void) { return _qvSprocStackBase; }

extern "C" int _ztSprocStackSize(int n)
{
    _qvSprocStackSize = n;
    return n;
}

extern "C" int _ztGetSprocStackSize(void) { return _qvSprocStackSize; }

extern "C" unsigned int _qvGetFrameCount(void)
{
    // Looked up by name in the process so that libqv records no need of
    // the scene library; a program without it reads frame 0.
    typedef int (*FrameCountFunc)(void);
    // Only a successful lookup is remembered. A failed one is repeated at the next call, so a
    // scene library loaded later is still found.
    static FrameCountFunc fn = NULL;
    static bool looked = false;
    if (!looked) {
        fn = (FrameCountFunc)dlsym(RTLD_DEFAULT, "ztGetFrameCount");
        looked = fn != NULL;
    }
    return fn ? (unsigned int)fn() : 0u;
}

/* ---------------- locks, semaphores, arenas ---------------- */

extern "C" void _ztuslockstub(int *) {}
extern "C" void _ztussemastub(int *) {}

// Arena information is not stored anywhere: what is put here is dropped, and usgetinfo answers
// NULL.
extern "C" void usconfig(int, ...) {}
extern "C" void usdetach(usptr_t *) {}
extern "C" void usadd(usptr_t *) {}
extern "C" void usputinfo(usptr_t *, void *) {}
extern "C" void uscasinfo(usptr_t *, void *, void *) {}

extern "C" usptr_t *usinit(const char *)
{
    // The arena has no contents; the byte only provides a non-null handle, and the allocation
    // calls below ignore it.
    return malloc(1);
}

extern "C" void *usgetinfo(usptr_t *) { return NULL; }
// These are the plain heap calls, so blocks from usmalloc, amalloc and malloc can be released by
// any of the matching free routines.
extern "C" void *usmalloc(size_t size, usptr_t *) { return malloc(size); }
extern "C" void usfree(void *p, usptr_t *) { free(p); }
extern "C" void *usrealloc(void *p, size_t size, usptr_t *) { return realloc(p, size); }
extern "C" void uscalloc(size_t, size_t, usptr_t *) {}
extern "C" void usrecalloc(void *, size_t, size_t, usptr_t *) {}
extern "C" void usmemalign(size_t, size_t, usptr_t *) {}
extern "C" void usmallopt(int, int, usptr_t *) {}
extern "C" void usmallocblksize(void *, usptr_t *) {}
extern "C" struct mallinfo *usmallinfo(struct mallinfo *result, usptr_t *) { return result; }

// The handle is a constant that is never dereferenced. It is not null, so a caller testing for a
// lock, as ztNotifyLock does, sees one.
extern "C" ulock_t usnewlock(usptr_t *) { return (ulock_t)(uintptr_t)1; }
extern "C" void usinitlock(ulock_t) {}
extern "C" void usfreelock(ulock_t, usptr_t *) {}
// Returns without waiting, so holding a lock excludes no other thread.
extern "C" int ussetlock(ulock_t) { return 0; }
extern "C" int uscsetlock(ulock_t, unsigned int) { return 0; }
extern "C" void uswsetlock(ulock_t, unsigned int) {}
extern "C" void usunsetlock(ulock_t) {}
extern "C" void ustestlock(ulock_t) {}
extern "C" void usctllock(ulock_t, int, ...) {}
extern "C" void usdumplock(ulock_t, FILE *, const char *) {}
extern "C" void uscas(void *, ptrdiff_t, ptrdiff_t, usptr_t *) {}
extern "C" void uscas32(void *, int32_t, int32_t, usptr_t *) {}

extern "C" usema_t *usnewsema(usptr_t *, int)
{
    // Gives a distinct zeroed block as the handle. The initial count is ignored, and since uspsema
    // never blocks, a semaphore cannot be used to wait for anything.
    return calloc(1, 4);
}

extern "C" void usinitsema(usema_t *, int) {}
extern "C" void uspsema(usema_t *) {}
extern "C" void usvsema(usema_t *) {}
extern "C" void uscpsema(usema_t *) {}
extern "C" void usfreesema(usema_t *, usptr_t *) {}
extern "C" void ustestsema(usema_t *) {}
extern "C" void usctlsema(usema_t *, int, ...) {}
extern "C" void usdumpsema(usema_t *, FILE *, const char *) {}
extern "C" void usnewpollsema(usptr_t *, int) {}
extern "C" void usfreepollsema(usema_t *, usptr_t *) {}
extern "C" void usopenpollsema(usema_t *, int) {}
extern "C" void usclosepollsema(usema_t *) {}

extern "C" void *amalloc(size_t size, void *) { return malloc(size); }
extern "C" void *arealloc(void *p, size_t size, void *) { return realloc(p, size); }
extern "C" void afree(void *p, void *) { free(p); }

/* ---------------- other process calls ---------------- */

extern "C" int sproc(ztProcEntryFuncType, unsigned int, void *) { return 0; }
// Like sproc, returns 0 without running the entry routine.
extern "C" int sprocsp(ztProcEntryFuncType, unsigned int, void *, void *, size_t) { return 0; }
extern "C" void blockproc(int) {}
extern "C" void unblockproc(int) {}
extern "C" int mpin(void *, size_t) { return 0; }
extern "C" int munpin(void *, size_t) { return 0; }
// Answers 0 whatever errno holds; read errno itself for the error.
extern "C" int oserror(void) { return 0; }
extern "C" int m_get_myid(void) { return (int)getpid(); }
extern "C" void m_sync(void) {}
extern "C" int set_fpc_csr(int) { return 0; }
extern "C" void get_fpc_csr(void) {}
extern "C" int HAVE_CURWIN(void) { return 1; }
extern "C" void linuxSTUB(void) {}

/* ---------------- atomics (one thread) ---------------- */

extern "C" int test_then_add32(int *p, int delta)
{
    // The sum is formed unsigned so that overflow wraps: INT_MAX plus 1 gives INT_MIN instead of
    // undefined behaviour. The load and store are separate plain accesses, so this is atomic only
    // with one thread.
    int old = *p;
    *p = (int)((unsigned int)old + (unsigned int)delta);
    return old;
}

extern "C" int test_then_add(int *p, int delta) { return test_then_add32(p, delta); }

// Returns the new value, where test_then_add32 returns the old: from 5 with a delta of 3 this
// gives 8, the other 5.
extern "C" int add_then_test32(int *p, int delta)
{
    *p = (int)((unsigned int)*p + (unsigned int)delta);
    return *p;
}

extern "C" int test_and_set32(int *p, int value)
{
    int old = *p;
    *p = value;
    return old;
}

/* ---------------- nap ---------------- */

extern "C" int orunap(int ticks)
{
    // Zero or negative ticks only give up the processor once.
    if (ticks <= 0) {
        if (sched_yield() != 0)
            perror("orunap");
        return 0;
    }
    // A tick is 10 ms and the whole wait is shortened by 10 microseconds: 150 ticks make
    // 1,499,990,000 ns, split into 1 s and 499,990,000 ns. The 64-bit type is needed because more
    // than 214 ticks would overflow an int.
    int64_t ns = (int64_t)ticks * 10000000LL - 10000LL;
    struct timespec ts;
    ts.tv_sec = (time_t)(ns / 1000000000LL);
    ts.tv_nsec = (long)(ns % 1000000000LL);
    // A signal ends the sleep early, and the rest is not slept.
    nanosleep(&ts, NULL);
    return 0;
}

/* ---------------- big-endian readers ---------------- */

extern "C" unsigned short fget16(FILE *fp)
{
    // Separate statements fix the order of the two reads. End of file masks to 0xff, so it looks
    // like data; use ztFGet16 where a short file must be noticed.
    unsigned int hi = (unsigned int)getc(fp) & 0xffu;
    unsigned int lo = (unsigned int)getc(fp) & 0xffu;
    return (unsigned short)((hi << 8) | lo);
}

extern "C" unsigned int fget32(FILE *fp)
{
    unsigned int v = 0;
    for (int i = 0; i < 4; i++)
        v = (v << 8) | ((unsigned int)getc(fp) & 0xffu);
    return v;
}

namespace {

// bytes may be at most 4, the size of the buffer. On a short read the value is left alone, but the
// bytes that were read stay consumed.
int readBigEndian(FILE *fp, int bytes, uint32_t *value)
{
    unsigned char b[4];
    if (fp == NULL || fread(b, 1, (size_t)bytes, fp) != (size_t)bytes)
        return -1;
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++)
        v = (v << 8) | b[i];
    *value = v;
    return 0;
}

} // namespace

extern "C" int ztFGet16(FILE *fp, uint16_t *value)
{
    // The temporary gives the 32-bit reader a full word to write, and the caller's value changes
    // only on success.
    uint32_t v;
    if (readBigEndian(fp, 2, &v) < 0)
        return -1;
    *value = (uint16_t)v;
    return 0;
}

extern "C" int ztFGet32(FILE *fp, uint32_t *value)
{
    return readBigEndian(fp, 4, value);
}

/* ---------------- sort ---------------- */

extern "C" void _ztQSort(_ztSortEl *a, int n)
{
    // Keys closer to the pivot than this count as equal, and so does a NaN difference, which fails
    // both tests below. Equal elements may end up in a different order.
    const float tolerance = 1e-7f;
    int lo = 0, hi = n - 1;
    while (hi - lo >= 1) {
        // The middle element as pivot splits already sorted input evenly: for indices 0 to 4 it is
        // index 2.
        float pivot = a[lo + (hi - lo + 1) / 2].key;
        // Three-way partition: [lo, lt) smaller, [lt, gt] equal, (gt, hi] greater.
        int lt = lo, i = lo, gt = hi;
        while (i <= gt) {
            float d = a[i].key - pivot;
            if (d < -tolerance) {
                // What comes back from lt is already known to be equal to the pivot, or is the
                // element itself, so i can move on.
                _ztSortEl t = a[lt]; a[lt] = a[i]; a[i] = t;
                lt++; i++;
            } else if (d >= tolerance) {
                // The element swapped in from gt has not been compared yet, so i stays where it
                // is.
                _ztSortEl t = a[gt]; a[gt] = a[i]; a[i] = t;
                gt--;
            } else {
                i++;
            }
        }
        // Recurse into the smaller outer part, loop on the larger one.
        if (lt - lo < hi - gt) {
            // The recursive call gets at most half of the range, which keeps the stack depth near
            // log2 of n even for bad pivots.
            _ztQSort(a + lo, lt - lo);
            lo = gt + 1;
        } else {
            _ztQSort(a + gt + 1, hi - gt);
            hi = lt - 1;
        }
    }
}
