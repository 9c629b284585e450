// Frame pacing: the frame-boundary wait without a video clock, and the
// waits on a video clock (the pipe's phase waits, the application's
// wait) against a fake clock, including a clock that jumps, stops or
// fails; the nap of the phase waits.
#include <gtest/gtest.h>

#include "frametest.h"

#include <ztClock.h>
#include <ztGfxType.h>

#include "libqv/runtime/clockrec.h"
#include "runtime/frame.h"
#include "runtime/process.h"
#include "support/child.h"
#include "support/gltest.h"
#include "support/notifycapture.h"

#include <GL/glx.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

double monotonic()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

int64_t monotonicNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// A video clock answering the counts of a script, one per reading, the
// last one for ever; a wait for a retrace moves to the next count.
struct FakeClock {
    std::vector<int> counts;
    size_t reads = 0;
    int current() const { return counts[reads < counts.size() ? reads : counts.size() - 1]; }
    // The count of the last reading, -100 before any.
    int last() const { return reads > 0 ? counts[std::min(reads, counts.size()) - 1] : -100; }
};
FakeClock fake;

int fakeGlxType() { return ZTGLX_VIDEO_SYNC; }

int fakeGetVideoSync(unsigned int *count)
{
    const int v = fake.current();
    fake.reads++;
    *count = (unsigned int)v;
    return v < 0 ? 1 : 0;
}

int fakeWaitVideoSync(int, int, unsigned int *count)
{
    *count = (unsigned int)fake.current();
    return 0;
}

void *fakeLookup(const char *name)
{
    if (strcmp(name, "_ztGetGlxType") == 0)
        return (void *)fakeGlxType;
    if (strcmp(name, "glXGetVideoSyncOru") == 0)
        return (void *)fakeGetVideoSync;
    if (strcmp(name, "glXWaitVideoSyncOru") == 0)
        return (void *)fakeWaitVideoSync;
    return nullptr;
}

// A small open pipe window, current, and the graphics type offering
// video sync read through the fake clock.
ztPipeWindow *clockWindow(ztPipe *pipe)
{
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinOriginSize(pw, 0, 0, 32, 32);
    ztOpenPWin(pw);
    pw->nb_select();
    _ztCurGfxType.glx |= ZTGLX_VIDEO_SYNC;
    _qvVClockLookupFunc(fakeLookup);
    return pw;
}

const char *kStopped = "The video clock stopped at";
const char *kAnswered = "The video clock answered";

size_t notices(const zttest::NotifyCapture &cap)
{
    size_t n = 0;
    for (const auto &m : cap.messages())
        n += m.text.find(kStopped) != std::string::npos ||
             m.text.find(kAnswered) != std::string::npos;
    return n;
}

} // namespace

// The pipe's wait at the end of the draw stage, from the count at which
// the frame began: LOCK until the last field of a frame, FLOAT until a
// whole frame of fields has passed or the last field comes, LIMIT until
// all but one field have passed; FREE_RUN not at all. A clock that
// answers -1 or stops counting for two frame periods ends the wait with
// one notice per run of such ends.
TEST(PhaseWaits, PipeWaitsAgainstAFakeClock)
{
    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    clockWindow(pipe);
    ASSERT_NE(glXGetCurrentContext(), nullptr);
    ASSERT_GT(_ztVideoRate, 0.0f);

    struct Row {
        const char *name;
        int phase, fields, start;
        std::vector<int> counts;
        int endsAt;      // the count the wait stops at (-100: no reading)
        size_t reads;    // clock readings (0 for a stopped clock: many)
        size_t notices;  // of the wait ending early
    } rows[] = {
        {"FREE_RUN never waits", ZTPHASE_FREE_RUN, 2, 10, {10}, -100, 0, 0},
        {"LOCK, 1 field", ZTPHASE_LOCK, 1, 10, {10}, 10, 1, 0},
        {"LOCK, 2 fields: odd counts", ZTPHASE_LOCK, 2, 10, {10, 11}, 11, 2, 0},
        {"LOCK, 3 fields, start 12", ZTPHASE_LOCK, 3, 12, {12, 13, 14}, 14, 3, 0},
        {"LOCK, clock answers -1", ZTPHASE_LOCK, 2, 10, {-1}, -1, 1, 1},
        {"LOCK, a failure in a row is not told again", ZTPHASE_LOCK, 2, 10, {-1}, -1, 1, 0},
        {"FLOAT, 1 field", ZTPHASE_FLOAT, 1, 10, {10}, 10, 1, 0},
        {"FLOAT, 2 fields, start 10", ZTPHASE_FLOAT, 2, 10, {10, 11}, 11, 2, 0},
        {"FLOAT, 3 fields, start 10", ZTPHASE_FLOAT, 3, 10, {10, 11}, 11, 2, 0},
        {"FLOAT, 3 fields, start 12", ZTPHASE_FLOAT, 3, 12, {12, 13, 14}, 14, 3, 0},
        {"FLOAT, a clock that jumps 12 to 15", ZTPHASE_FLOAT, 3, 12, {12, 15}, 15, 2, 0},
        {"FLOAT, a clock that stops", ZTPHASE_FLOAT, 3, 12, {12}, 12, 0, 1},
        {"LIMIT, 1 field never waits", ZTPHASE_LIMIT, 1, 10, {10}, 10, 1, 0},
        {"LIMIT, 2 fields", ZTPHASE_LIMIT, 2, 10, {10, 10, 11}, 11, 3, 0},
        {"LIMIT, 3 fields, start 12", ZTPHASE_LIMIT, 3, 12, {12, 13, 14}, 14, 3, 0},
        {"LIMIT, a clock that jumps", ZTPHASE_LIMIT, 3, 10, {10, 13}, 13, 2, 0},
        {"LIMIT, a clock that stops", ZTPHASE_LIMIT, 2, 10, {10}, 10, 0, 1},
        {"LIMIT, clock answers -1", ZTPHASE_LIMIT, 2, 10, {-1}, -1, 1, 0},
        {"start 0: no wait", ZTPHASE_LOCK, 2, 0, {10}, -100, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        pipe->zt_setPhase(r.phase);
        pipe->zt_setFieldsPerFrame(r.fields);
        fake = FakeClock{r.counts};
        zttest::NotifyCapture cap;
        const double before = monotonic();
        pipe->zt_syncDraw(r.start, 0);
        const double waited = monotonic() - before;
        EXPECT_EQ(fake.last(), r.endsAt);
        if (r.reads > 0) {
            EXPECT_EQ(fake.reads, r.reads);
        } else if (r.notices > 0) {
            // Stopped: two frame periods of readings.
            EXPECT_GE(waited, 2.0 * r.fields / _ztVideoRate);
            EXPECT_GT(fake.reads, 1u);
        } else {
            EXPECT_EQ(fake.reads, 0u);
        }
        EXPECT_EQ(notices(cap), r.notices);
        EXPECT_NO_GL_ERROR(r.name);
    }
    _qvVClockLookupFunc(NULL);
}

// The application's wait in ztSync with a video clock: retraces until
// one whose count modulo the fields per frame is the field remainder; a
// clock that fails or stops ends it.
TEST(PhaseWaits, ApplicationWaitsOnTheClock)
{
    frametest::startLibrary();
    clockWindow(ztGetPipe(0));
    zt::Runtime &rt = zt::runtime;
    rt.vclockAvail = 1;
    rt.appVClockInited = 1;
    struct Row {
        const char *name;
        int phase, fields, remainder;
        std::vector<int> counts;
        int endsAt;
        size_t notices;
    } rows[] = {
        {"FREE_RUN does not wait", ZTPHASE_FREE_RUN, 2, 1, {10}, -100, 0},
        {"LIMIT does not wait here", ZTPHASE_LIMIT, 2, 1, {10}, -100, 0},
        {"LOCK, 2 fields, remainder 1", ZTPHASE_LOCK, 2, 1, {10, 11}, 11, 0},
        {"FLOAT, 3 fields, remainder 0", ZTPHASE_FLOAT, 3, 0, {10, 11, 12}, 12, 0},
        {"LOCK, clock answers -1", ZTPHASE_LOCK, 2, 1, {-1}, -1, 1},
        {"FLOAT, a stop right after is not told again", ZTPHASE_FLOAT, 2, 1, {10, 12}, 12, 0},
        {"LOCK, reaching the boundary again", ZTPHASE_LOCK, 2, 1, {12, 13}, 13, 0},
        {"LOCK, a clock that stops", ZTPHASE_LOCK, 2, 1, {10}, 10, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ztPhase(r.phase);
        rt.vsyncArgs[0] = r.fields;
        rt.vsyncArgs[1] = r.remainder;
        fake = FakeClock{r.counts};
        zttest::NotifyCapture cap;
        ztSync();
        EXPECT_EQ(fake.last(), r.endsAt);
        EXPECT_EQ(notices(cap), r.notices);
    }
    _qvVClockLookupFunc(NULL);
}

// Without a video clock, FLOAT and LOCK sleep to frame boundaries a
// frame period apart, counted from the previous boundary: the first wait
// ends at once; successive ztSync calls (also two in one frame) end a
// period apart; a frame more than a period late restarts the count from
// its end instead of catching up. FREE_RUN and LIMIT never sleep here.
TEST(Pacing, BoundariesWithoutAVideoClock)
{
    frametest::startLibrary();
    zt::FrameLoop &fl = zt::frameLoop;
    ASSERT_EQ(zt::runtime.vclockAvail, 0);
    ASSERT_EQ(_ztVideoRate, 60.0f);
    ASSERT_EQ(ztGetFieldRate(), 2);
    const int64_t period = 1000000000 / 30;
    // A ztSync from the boundary `due`: it returns after it, and the next
    // boundary lies a period on, unless this machine, busy with other work,
    // let the call come more than a period late, which restarts the count
    // from the call.
    auto syncFrom = [&](int64_t due, const std::string &what) {
        const int64_t before = monotonicNs();
        ztSync();
        const int64_t after = monotonicNs();
        EXPECT_GE(after, due) << what;
        if (fl.nextBoundary == due + period)
            return;
        EXPECT_GT(after - due, period) << what << ": the count restarted though on time";
        EXPECT_GE(fl.nextBoundary, before + period) << what;
        EXPECT_LE(fl.nextBoundary, after + period) << what;
    };

    ztPhase(ZTPHASE_FREE_RUN);
    ztSync();
    ztPhase(ZTPHASE_LIMIT);
    ztSync();
    EXPECT_EQ(fl.nextBoundary, -1) << "FREE_RUN and LIMIT keep no boundary";

    ztPhase(ZTPHASE_FLOAT);
    const int64_t t0 = monotonicNs();
    ztSync();
    const int64_t first = fl.nextBoundary;
    EXPECT_GE(first, t0 + period) << "the first wait counts from its own end";
    EXPECT_LE(first, monotonicNs() + period) << "the first wait counts from its own end";
    for (int i = 1; i <= 3; i++)
        syncFrom(fl.nextBoundary, "boundary " + std::to_string(i));
    // Late by more than a period: no wait, and the next boundary a period
    // after this frame's end.
    ztPhase(ZTPHASE_LOCK);
    const int64_t late = fl.nextBoundary + 2 * period;
    while (monotonicNs() < late)
        usleep(1000);
    ztSync();
    const int64_t restart = fl.nextBoundary;
    EXPECT_GE(restart, late + period);
    syncFrom(restart, "after the restart");
}

// Without a video clock, the swap of a FLOAT or LOCK frame waits for the
// boundary that ends the frame, as a swap locked to the retrace would:
// ztFrame returns after the boundary its ztSync counted, however short the
// cull and draw. Phases the frame loop does not pace swap at once.
TEST(Pacing, SwapWaitsForTheFrameBoundaryWithoutAVideoClock)
{
    frametest::startLibrary();
    zt::FrameLoop &fl = zt::frameLoop;
    ASSERT_EQ(zt::runtime.vclockAvail, 0);
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztChanScene(chan, frametest::litScene({{-1.0f, -1.0f, 1.0f, 1.0f, 0.0f}}));

    for (int phase : {ZTPHASE_FLOAT, ZTPHASE_LOCK}) {
        ztPhase(phase);
        for (int i = 0; i < 3; i++) {
            ztFrame();
            EXPECT_GE(monotonicNs(), fl.nextBoundary) << "phase " << phase << ", frame " << i;
        }
    }
    EXPECT_NO_GL_ERROR("paced frames");

    // Unpaced: a boundary an hour ahead holds no swap back (a frame that
    // waited for it would not end).
    for (int phase : {ZTPHASE_FREE_RUN, ZTPHASE_LIMIT}) {
        ztPhase(phase);
        fl.nextBoundary = monotonicNs() + 3600 * 1000000000LL;
        ztFrame();
        EXPECT_LT(monotonicNs(), fl.nextBoundary) << "phase " << phase;
    }
}

// ZTSPINCOUNT: unset, a nap is one 10-ms tick; 0 or more, a loop of
// yields until the time has passed; anything else is refused.
TEST(Pacing, NapFollowsTheSpinCount)
{
    struct Row {
        const char *name;
        const char *value;
        double atLeast;
        const char *warning;
    } rows[] = {
        {"unset: one tick", NULL, 0.0099, NULL},
        {"0: time checks", "0", 0.004, NULL},
        {"3: yields", "3", 0.004, NULL},
        {"not a number", "fast", 0.0099,
         "ZTSPINCOUNT=\"fast\" is not a number from -2147483648 to 2147483647; ignored"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(zttest::childOutcome([&r] {
                      zttest::setEnv("ZTSPINCOUNT", r.value);
                      ztInitClock(0.0);
                      zttest::NotifyCapture cap;
                      const double before = monotonic();
                      _ztNap(0.004);
                      EXPECT_GE(monotonic() - before, r.atLeast);
                      EXPECT_EQ(cap.has(r.warning ? r.warning : ""), r.warning != NULL);
                  }),
                  "");
    }
}
