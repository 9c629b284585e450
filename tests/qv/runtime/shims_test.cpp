// The single-process platform layer: hooks, no-op locks, atomics, the nap,
// the big-endian readers and the sort.
#include <ztShims.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The sleeps asked of the system while recording, on their way to it.
bool recording = false;
// Grows only while recording is set, so other sleeps in the process stay out of it.
std::vector<timespec> naps;

} // namespace

// A definition in the program comes before the C library's in dynamic lookup, so sleeps made
// inside shared libraries arrive here too. C linkage is needed for the names to match.
extern "C" int nanosleep(const struct timespec *req, struct timespec *rem)
{
    typedef int (*Next)(const struct timespec *, struct timespec *);
    // RTLD_NEXT finds the definition after this one; looking the name up in the normal order would
    // lead back here and recurse.
    static const Next next = (Next)dlsym(RTLD_NEXT, "nanosleep");
    if (recording && req != NULL)
        naps.push_back(*req);
    return next(req, rem);
}

namespace {

int hookCalls = 0;
int lastStage = 0;
unsigned int lastFlags = 0;
void *lastArg = nullptr;

int sprocHook(int stage, unsigned int flags, ztProcEntryFuncType, void *arg,
              void *, int)
{
    hookCalls++;
    lastStage = stage;
    lastFlags = flags;
    lastArg = arg;
    // An unusual number, so the test can tell that the hook's own answer is handed back.
    return 4242;
}

int forkHook(int stage, unsigned int) { return 100 + stage; }

void entry(void *) {}

} // namespace

TEST(Sproc, WithoutHookCreatesNothingAndReadsTheEnvironmentOnce)
{
    setenv("ZTSPROCSTACKBASE", "0x7f001000", 1);
    setenv("ZTSPROCSTACKSIZE", "65536", 1);
    // All ones and -1 are the values before the environment has been read. They hold only until
    // the first _qvSproc() call, so this test needs a process in which none has been made.
    EXPECT_EQ(_ztGetSprocStackBase(), (void *)~(uintptr_t)0);
    EXPECT_EQ(_ztGetSprocStackSize(), -1);
    EXPECT_EQ(_qvSproc(-1, 1024, entry, nullptr, nullptr, 0), 0);
    EXPECT_EQ(_ztGetSprocStackBase(), (void *)(uintptr_t)0x7f001000);
    EXPECT_EQ(_ztGetSprocStackSize(), 65536);
    // Changed after the first call, so the size must stay at 65536.
    setenv("ZTSPROCSTACKSIZE", "1", 1);
    _qvSproc(-1, 512, entry, nullptr, nullptr, 0);
    EXPECT_EQ(_ztGetSprocStackSize(), 65536);
}

TEST(Sproc, UnsetOrUnreadableEnvironmentGivesZero)
{
    // Text that is no number and a variable that is missing both end as 0, not as the unread
    // values. This too must be the first _qvSproc() call in its process.
    setenv("ZTSPROCSTACKBASE", "nonsense", 1);
    unsetenv("ZTSPROCSTACKSIZE");
    EXPECT_EQ(_qvSproc(-1, 1024, entry, nullptr, nullptr, 0), 0);
    EXPECT_EQ(_ztGetSprocStackBase(), nullptr);
    EXPECT_EQ(_ztGetSprocStackSize(), 0);
    // An explicit setting replaces what the environment gave.
    EXPECT_EQ(_ztSprocStackSize(12), 12);
    EXPECT_EQ(_ztGetSprocStackSize(), 12);
}

TEST(Sproc, InstalledHooksReceiveTheArguments)
{
    int arg = 0;
    EXPECT_EQ(_qvInitSprocFunc(sprocHook), &sprocHook);
    EXPECT_EQ(_qvSproc(-1, 1024 | 512, entry, &arg, nullptr, 0), 4242);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(lastStage, -1);
    EXPECT_EQ(lastFlags, 1024u | 512u);
    EXPECT_EQ(lastArg, &arg);
    EXPECT_EQ(_qvInitForkFunc(forkHook), &forkHook);
    // Stage 3 gives 100 + 3, which shows that both the argument and the answer pass through.
    EXPECT_EQ(_qvFork(3, 0), 103);
}

// Defined by the test program so that libqv's run-time lookup finds it, as
// it finds the scene library's in an application.
extern "C" int ztGetFrameCount(void) { return 77; }

TEST(FrameCount, LibqvFindsTheFrameCounterInTheProcess)
{
    // The lookup is by name at run time, so the test program must export its symbols for 77 to
    // come back.
    EXPECT_EQ(_qvGetFrameCount(), 77u);
}

TEST(LockLayer, AnswersAsOnASingleProcess)
{
    ulock_t lock = usnewlock(nullptr);
    // The lock is a constant and not an allocation, so unlike the arena and the semaphore below it
    // is not freed.
    EXPECT_EQ(lock, (ulock_t)(uintptr_t)1);
    EXPECT_EQ(ussetlock(lock), 0);
    EXPECT_EQ(uscsetlock(lock, 10), 0);
    usunsetlock(lock);
    // The path need not exist for an arena to be given.
    usptr_t *arena = usinit("/nonexistent/file");
    EXPECT_NE(arena, nullptr);
    free(arena);
    EXPECT_EQ(usgetinfo(nullptr), nullptr);
    usema_t *sema = usnewsema(nullptr, 1);
    EXPECT_NE(sema, nullptr);
    uspsema(sema);
    usvsema(sema);
    free(sema);
    // The allocators take a null arena, and a block may be resized before it is released.
    void *p = usmalloc(16, nullptr);
    ASSERT_NE(p, nullptr);
    p = usrealloc(p, 64, nullptr);
    usfree(p, nullptr);
    p = amalloc(8, nullptr);
    p = arealloc(p, 32, nullptr);
    afree(p, nullptr);
    EXPECT_EQ(oserror(), 0);
    EXPECT_EQ(m_get_myid(), (int)getpid());
    EXPECT_EQ(HAVE_CURWIN(), 1);
    EXPECT_EQ(set_fpc_csr(5), 0);
    EXPECT_EQ(sproc(entry, 0, nullptr), 0);
    EXPECT_EQ(mpin(p, 0), 0);
}

TEST(Atomics, PlainReadModifyWrite)
{
    int cell = 5;
    // The name tells which value comes back: test_then_add answers the old one, 5, and
    // add_then_test the new one, 4.
    EXPECT_EQ(test_then_add32(&cell, -1), 5);
    EXPECT_EQ(cell, 4);
    cell = 5;
    EXPECT_EQ(add_then_test32(&cell, -1), 4);
    EXPECT_EQ(cell, 4);
    EXPECT_EQ(test_then_add(&cell, 10), 4);
    EXPECT_EQ(cell, 14);
    EXPECT_EQ(test_and_set32(&cell, 99), 14);
    EXPECT_EQ(cell, 99);
    cell = 0x7fffffff; // wraps rather than overflowing
    EXPECT_EQ(add_then_test32(&cell, 1), (int)0x80000000u);
}

// The thread's voluntary context switches so far: a sleep is one, a
// yield to other processes is not.
long voluntarySwitches()
{
    struct rusage u;
    // RUSAGE_THREAD is particular to Linux and leaves out switches made by other threads.
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

TEST(Nap, ZeroYieldsAtOnce)
{
    const long before = voluntarySwitches();
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(orunap(0), 0);
    EXPECT_EQ(voluntarySwitches(), before) << "a nap of no ticks never sleeps";
    EXPECT_EQ(orunap(1), 0);
    EXPECT_GT(voluntarySwitches(), before) << "a nap of a tick sleeps";
}

TEST(Nap, TicksSleepTenMillisecondsLessTenMicroseconds)
{
    for (int ticks : {1, 5, 20}) {
        // One tick asks for 9,990,000 ns, and 20 ticks ask for 199,990,000 ns.
        const double expected = ticks * 0.01 - 10e-6;
        naps.clear();
        recording = true;
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(orunap(ticks), 0);
        double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        recording = false;
        // Only a lower limit is put on the measured time, as a busy machine can lengthen any
        // sleep.
        EXPECT_GE(dt, expected) << ticks;
        // One sleep of that time asked of the system (a scheduling delay
        // may add to it, never a nap in the wrong unit).
        ASSERT_EQ(naps.size(), 1u) << ticks;
        EXPECT_EQ(naps[0].tv_sec * 1000000000LL + naps[0].tv_nsec,
                  ticks * 10000000LL - 10000LL)
            << ticks;
    }
}

TEST(BigEndianReaders, ReadHighByteFirstAndTellEndOfFile)
{
    const unsigned char bytes[] = {0x12, 0x34, 0xde, 0xad, 0xbe, 0xef, 0x01};
    FILE *fp = fmemopen((void *)bytes, sizeof bytes, "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fget16(fp), 0x1234);
    EXPECT_EQ(fget32(fp), 0xdeadbeefu);
    // All but one byte is read, and end of file is flagged only by a read that runs past the end.
    EXPECT_FALSE(feof(fp));
    // One byte left: the blind reader pads with ones and flags end of file.
    EXPECT_EQ(fget16(fp), 0x01ff);
    EXPECT_TRUE(feof(fp));
    fclose(fp);

    fp = fmemopen((void *)bytes, sizeof bytes, "rb");
    uint16_t s = 0;
    uint32_t w = 0;
    EXPECT_EQ(ztFGet16(fp, &s), 0);
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(ztFGet32(fp, &w), 0);
    EXPECT_EQ(w, 0xdeadbeefu);
    w = 7;
    // A read that comes up short answers -1 and leaves the caller's variable alone, so w keeps its
    // 7.
    EXPECT_EQ(ztFGet32(fp, &w), -1);
    EXPECT_EQ(w, 7u);
    EXPECT_EQ(ztFGet16(fp, &s), -1);
    fclose(fp);
}

TEST(QSort, SortsByKeyCarryingValues)
{
    _ztSortEl el[3];
    el[0].key = 3; el[0].value.i = 'a';
    el[1].key = 1; el[1].value.i = 'b';
    el[2].key = 2; el[2].value.i = 'c';
    _ztQSort(el, 3);
    EXPECT_EQ(el[0].key, 1); EXPECT_EQ(el[0].value.i, 'b');
    EXPECT_EQ(el[1].key, 2); EXPECT_EQ(el[1].value.i, 'c');
    EXPECT_EQ(el[2].key, 3); EXPECT_EQ(el[2].value.i, 'a');
}

TEST(QSort, LargeRandomArraysAreOrderedAndKeepTheirPairs)
{
    // Includes the empty array and a single element, where there is nothing to order.
    for (int n : {0, 1, 2, 17, 1000}) {
        std::vector<_ztSortEl> el(n);
        srand(n + 1);
        for (int i = 0; i < n; i++) {
            el[i].key = (float)(rand() % 50); // many equal keys
            // The element's starting address is a unique tag, telling apart elements with equal
            // keys.
            el[i].value.p = &el[i];
        }
        std::vector<std::pair<float, void *>> before;
        for (auto &e : el)
            before.push_back({e.key, e.value.p});
        _ztQSort(el.data(), n);
        std::vector<std::pair<float, void *>> after;
        for (int i = 0; i < n; i++) {
            if (i > 0) {
                EXPECT_LE(el[i - 1].key, el[i].key);
            }
            after.push_back({el[i].key, el[i].value.p});
        }
        // Equal keys may leave the sort in any order, so both lists are put in one fixed order
        // before comparing. That still reveals a lost, doubled or mismatched pair.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after);
    }
}

TEST(QSort, KeysWithinTheToleranceCountAsEqual)
{
    _ztSortEl el[4];
    float keys[] = {0.00000005f, 5.0f, 0.0f, -1.0f};
    for (int i = 0; i < 4; i++) {
        el[i].key = keys[i];
        el[i].value.i = i;
    }
    _ztQSort(el, 4);
    EXPECT_EQ(el[0].key, -1.0f);
    // 0.00000005 and 0 may come out either way round, so both places are only checked to be near
    // zero, while -1 and 5 must be exactly at the ends.
    EXPECT_LT(el[1].key, 1e-6f);
    EXPECT_LT(el[2].key, 1e-6f);
    EXPECT_EQ(el[3].key, 5.0f);
}
