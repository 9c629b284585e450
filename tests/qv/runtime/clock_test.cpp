// The clock (epoch, readings against a sleep, period, name and mode, the
// counter arithmetic across a wrap) and the video clock's paths.
#include <ztClock.h>
#include <qvInit.h>

#include "runtime/clockrec.h"
#include "support/notifycapture.h"
#include "qv/runtime/tmpdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using zttest::NotifyCapture;

class Clock : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
};

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST_F(Clock, AnswersMinusOneBeforeInit)
{
    EXPECT_EQ(ztGetTime(), -1.0);
    EXPECT_EQ(_ztGetClockRecord(), nullptr);
    EXPECT_EQ(_ztGetClockPool(), nullptr);
}

TEST_F(Clock, StartsAtZeroAndKeepsPaceWithASteadySleep)
{
    NotifyCapture cap(ZT_NFY_WARN);
    const auto init = std::chrono::steady_clock::now();
    EXPECT_EQ(ztInitClock(0), 0);
    double start = ztGetTime();
    const double sinceInit = secondsSince(init);
    ASSERT_EQ(cap.messages().size(), 1u);
    EXPECT_EQ(cap.messages()[0].text, "Using gettimeofday() clock");
    EXPECT_EQ(cap.messages()[0].severity, ZT_NFY_WARN);
    EXPECT_EQ(cap.messages()[0].errorClass, 5);
    EXPECT_GE(start, 0.0);
    EXPECT_LE(start, sinceInit + 0.001);

    // Each reading is bracketed by steady-clock readings, so a pause of
    // the process between two readings widens the bracket instead of
    // failing the comparison.
    auto t0 = std::chrono::steady_clock::now();
    double a = ztGetTime();
    double afterA = secondsSince(t0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double beforeB = secondsSince(t0);
    double b = ztGetTime();
    double afterB = secondsSince(t0);
    EXPECT_GT(b - a, 0.195);
    EXPECT_GE(b - a, beforeB - afterA - 0.001);
    EXPECT_LE(b - a, afterB + 0.001);

    // Readings never decrease.
    double last = ztGetTime();
    for (int i = 0; i < 10000; i++) {
        double t = ztGetTime();
        ASSERT_GE(t, last);
        last = t;
    }
}

TEST_F(Clock, InitSetsTheReadingExactly)
{
    // First call and later calls alike: ztGetTime() reads t at once,
    // fractional seconds included.
    const double cases[][2] = {{5.0, 100.0}, {0.0, 100.25}, {7.5, -3.75}, {1e6, 0.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c[1]);
        // The reading may run ahead of t by the time the calls took.
        for (double t : {c[0], c[1]}) {
            auto t0 = std::chrono::steady_clock::now();
            EXPECT_EQ(ztInitClock(t), 0);
            double read = ztGetTime();
            double took = secondsSince(t0);
            EXPECT_GE(read, t - 1e-6);
            EXPECT_LE(read, t + took + 1e-6);
        }
        const _ztClockRecord *r = _ztGetClockRecord();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->type, ZT_CLOCK_TIME_OF_DAY);
        // Both bases agree after the move, whichever is current.
        EXPECT_EQ(r->base[0].timeBase, c[1]);
        EXPECT_EQ(r->base[1].timeBase, c[1]);
    }
}

TEST_F(Clock, PeriodFromTheEnvironmentIsReported)
{
    setenv("ZTCLOCKPERIOD", "21000", 1);
    NotifyCapture cap(ZT_NFY_NOTICE);
    ztInitClock(0);
    unsetenv("ZTCLOCKPERIOD");
    EXPECT_TRUE(cap.has("ztInitClock: Using ZTCLOCKPERIOD 21000 picoseconds\n"));
    const _ztClockRecord *r = _ztGetClockRecord();
    ASSERT_NE(r, nullptr);
    EXPECT_DOUBLE_EQ(r->period, 21000e-12);
    EXPECT_EQ(r->type, ZT_CLOCK_TIME_OF_DAY);
    // The clock keeps the pool that holds its record.
    ztDataPool *pool = _ztGetClockPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(ztDPoolFind(pool, ZT_CLOCK_DPOOL_ID), (const void *)r);
}

TEST_F(Clock, NameIsMadeFromTheProcessAndLeavesNoFile)
{
    zttest::TmpDir tmp;
    setenv("ZTTMPDIR", tmp.path().c_str(), 1);
    EXPECT_STREQ(ztGetClockName(), "");
    ztInitClock(0);
    EXPECT_EQ(std::string(ztGetClockName()), "ztClock." + std::to_string(getpid()));
    // The pool holding the clock record makes no file under ZTTMPDIR.
    DIR *d = opendir(tmp.path().c_str());
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (dirent *e = readdir(d))
        entries += strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
    closedir(d);
    EXPECT_EQ(entries, 0);
    unsetenv("ZTTMPDIR");
}

TEST_F(Clock, NameKeepsAtMost256CharactersAndModeZeroMeansTwo)
{
    std::string longName(300, 'n');
    ztClockName(longName.c_str());
    EXPECT_EQ(std::string(ztGetClockName()), longName.substr(0, ZT_CLOCK_NAME_MAX));
    ztClockName(NULL);
    EXPECT_EQ(strlen(ztGetClockName()), (size_t)ZT_CLOCK_NAME_MAX);
    ztClockName("simclock");
    EXPECT_EQ(ztInitClock(0), 0);
    EXPECT_STREQ(ztGetClockName(), "simclock");

    EXPECT_EQ(ztGetClockMode(), 2);
    EXPECT_EQ(ztClockMode(3), 3);
    EXPECT_EQ(ztGetClockMode(), 3);
    EXPECT_EQ(ztClockMode(0), 0);
    EXPECT_EQ(ztGetClockMode(), 2);
}

TEST_F(Clock, WrapHandlerDoesNotMoveTheTimeOfDayClock)
{
    ztInitClock(50.0);
    auto t0 = std::chrono::steady_clock::now();
    double before = ztGetTime();
    ztWrapClock();
    double after = ztGetTime();
    double took = secondsSince(t0);
    EXPECT_GE(after, before);
    EXPECT_LE(after - before, took + 1e-6);
}

TEST(ClockCounter, ReadingAndWrapStepAreContinuousAcrossTheCounterWrap)
{
    // A 16-bit counter ticking every millisecond, based at 0xfff0 = 10 s.
    _ztClockRecord r = {};
    r.type = ZT_CLOCK_COUNTER;
    r.wrapMask = 0xffff;
    r.period = 1e-3;
    r.base[0] = {0xfff0, 0, 10.0};
    r.base[1] = r.base[0];
    r.curBase = 0;

    const struct {
        uint64_t counter;
        double time;
    } readings[] = {{0xfff0, 10.0}, {0xffff, 10.015}, {0x0000, 10.016}, {0x0010, 10.032}};
    for (const auto &c : readings)
        EXPECT_NEAR(_qvClockCounterTime(r, c.counter), c.time, 1e-9) << c.counter;

    // The handler, run past the wrap, moves the base without a jump, and
    // later readings count from the new base.
    _qvClockWrapStep(r, 0x0010);
    EXPECT_EQ(r.curBase, 1);
    EXPECT_EQ(r.base[1].counter, 0x0010);
    EXPECT_NEAR(_qvClockCounterTime(r, 0x0010), 10.032, 1e-9);
    EXPECT_NEAR(_qvClockCounterTime(r, 0x8010), 10.032 + 32.768, 1e-9);
    _qvClockWrapStep(r, 0x8010);
    EXPECT_EQ(r.curBase, 0);
    EXPECT_NEAR(_qvClockCounterTime(r, 0x0005), 10.032 + 65.525, 1e-9);
}

/* ---------------- video clock ---------------- */

// A stand-in for the process's symbols: the graphics-type query and the
// two video-sync functions, each present or absent.
struct FakeGlx {
    bool typeQuery = false;
    int glxType = 0;
    bool getFunc = false;
    bool waitFunc = false;
    unsigned int counter = 0;
    int getError = 0;
    int waitCalls = 0;
    int waitDivisor = -1;
    int waitRemainder = -1;
};
FakeGlx fake;

int fakeGlxType() { return fake.glxType; }

int fakeGetVideoSync(unsigned int *count)
{
    *count = fake.counter;
    return fake.getError;
}

int fakeWaitVideoSync(int divisor, int remainder, unsigned int *count)
{
    fake.waitCalls++;
    fake.waitDivisor = divisor;
    fake.waitRemainder = remainder;
    *count = fake.counter;
    return 0;
}

void *fakeLookup(const char *name)
{
    if (strcmp(name, "_ztGetGlxType") == 0 && fake.typeQuery)
        return (void *)fakeGlxType;
    if (strcmp(name, "glXGetVideoSyncOru") == 0 && fake.getFunc)
        return (void *)fakeGetVideoSync;
    if (strcmp(name, "glXWaitVideoSyncOru") == 0 && fake.waitFunc)
        return (void *)fakeWaitVideoSync;
    return nullptr;
}

class VClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = FakeGlx();
        _qvVClockLookupFunc(fakeLookup);
    }
    void TearDown() override { _qvVClockLookupFunc(NULL); }
};

TEST(VClockProcess, WithoutVideoSyncWarnsOnceAndReadsMinusOnePlusOffset)
{
    // The process as it is: no graphics-type query answers video sync.
    NotifyCapture cap;
    EXPECT_EQ(ztStartVClock(), 1);
    EXPECT_EQ(ztGetVClock(), -1);
    EXPECT_EQ(ztVClockOffset(10), 10);
    EXPECT_EQ(ztGetVClockOffset(), 10);
    EXPECT_EQ(ztGetVClock(), 9);
    EXPECT_EQ(ztGetVClock(), 9);
    size_t warnings = 0;
    for (const auto &m : cap.messages())
        warnings += m.text == "ztGetVClock() not supported for this context.\n";
    EXPECT_EQ(warnings, 1u);

    cap.clear();
    EXPECT_EQ(ztVClockSync(2, 3), -1);
    ASSERT_EQ(cap.messages().size(), 1u);
    EXPECT_EQ(cap.messages()[0].text, "ztVClockSync() not supported for this context.\n");
    ztStopVClock();
}

TEST_F(VClock, FeatureWithoutFunctionsReadsZeroAndDoesNotWait)
{
    fake.typeQuery = true;
    fake.glxType = 2;
    NotifyCapture cap;
    EXPECT_EQ(ztGetVClock(), 0);
    EXPECT_EQ(ztInitVClock(25), 0);
    EXPECT_EQ(ztGetVClock(), 25);
    EXPECT_EQ(ztVClockSync(2, 1), 25);
    EXPECT_TRUE(cap.messages().empty());

    // Other bits of the graphics type do not stand for video sync.
    fake.glxType = 1 | 4;
    EXPECT_EQ(ztGetVClock(), -1 + 25);
}

TEST_F(VClock, CounterOffsetErrorsAndSyncArguments)
{
    fake.typeQuery = true;
    fake.glxType = 2;
    fake.getFunc = true;
    fake.waitFunc = true;
    fake.counter = 41;
    NotifyCapture cap;

    EXPECT_EQ(ztGetVClock(), 41);
    EXPECT_EQ(ztInitVClock(100), 41);
    EXPECT_EQ(ztGetVClockOffset(), 59);
    EXPECT_EQ(ztGetVClock(), 100);

    fake.getError = 5;
    EXPECT_EQ(ztGetVClock(), -1 + 59);
    EXPECT_TRUE(cap.has("ztGetVClock: failed with GLX error 0x5."));
    fake.getError = 0;

    struct {
        int rate, offset, vOffset;
        int answer; // -1 for a refused call
        const char *message;
        int remainder; // passed to the wait, when one happens
    } cases[] = {
        {0, 0, 0, -1, "ztVClockSync() Bad rate value 0.\n", -1},
        {-3, 0, 0, -1, "ztVClockSync() Bad rate value -3.\n", -1},
        {2, 2, 0, -1, "ztVClockSync() Bad offset value 2.\n", -1},
        {2, -1, 0, -1, "ztVClockSync() Bad offset value -1.\n", -1},
        {4, 1, 5, 46, NULL, 0},  // (1 - 5) mod 4, made non-negative
        {4, 3, 2, 43, NULL, 1},
        {1, 0, 7, 48, NULL, 0},  // rate 1 takes the offset as it is
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.offset));
        cap.clear();
        fake.waitCalls = 0;
        ztVClockOffset(c.vOffset);
        EXPECT_EQ(ztVClockSync(c.rate, c.offset), c.answer);
        if (c.message) {
            ASSERT_EQ(cap.messages().size(), 1u);
            EXPECT_EQ(cap.messages()[0].text, c.message);
            EXPECT_EQ(fake.waitCalls, 0);
        } else {
            EXPECT_TRUE(cap.messages().empty());
            EXPECT_EQ(fake.waitCalls, 1);
            EXPECT_EQ(fake.waitDivisor, c.rate);
            EXPECT_EQ(fake.waitRemainder, c.remainder);
        }
    }
}

} // namespace
