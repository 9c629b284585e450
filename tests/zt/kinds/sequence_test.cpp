// Sequences: the timelines of cycles and swings driven by the frame time
// stamp through the frame loop's sequence pass, speeds, holds, late
// frames, and the hostile cases (negative frames, one-child swings,
// removed children, bad indexes).
#include "kinds.h"

#include <ztSequence.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using walktest::Lines;
using zttest::NotifyCapture;

namespace {

ztSequence *sequenceOf(int children, double time)
{
    ztSequence *seq = ztNewSeq();
    for (int i = 0; i < children; i++)
        ztAddChild((ztGroup *)seq, (ztNode *)ztNewGroup());
    ztSeqTime(seq, -1, time);
    return seq;
}

// The frame shown after the application stage of a frame stamped t.
int at(ztSequence *seq, double t)
{
    ztFrameTimeStamp(t);
    ztAppFrame();
    return ztGetSeqFrame(seq, NULL);
}

} // namespace

TEST(SequenceTimelines, FrameTimeStampDrivesTheSteps)
{
    walktest::configure();
    struct Case {
        const char *name;
        std::function<ztSequence *()> make;
        std::vector<std::pair<double, int>> timeline; // stamp, frame shown
    };
    const Case cases[] = {
        {"cycle of two repetitions halting at 16",
         [] {
             ztSequence *s = sequenceOf(3, 1.0);
             ztSeqDuration(s, 1.0f, 2);
             ztSeqMode(s, ZTSEQ_RUN);
             return s;
         },
         {{10, 0}, {10.5, 0}, {11, 1}, {12, 2}, {13, 0}, {14, 1}, {15, 2}, {16, -1}, {17, -1}}},
        {"swing 0..3",
         [] {
             ztSequence *s = sequenceOf(4, 1.0);
             ztSeqInterval(s, ZTSEQ_PINGPONG, 0, 3);
             ztSeqDuration(s, 1.0f, 100);
             ztSeqMode(s, ZTSEQ_RUN);
             return s;
         },
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}, {6, 0}, {7, 1}}},
        {"backwards 3..0",
         [] {
             ztSequence *s = sequenceOf(4, 1.0);
             ztSeqInterval(s, ZTSEQ_LOOP, 3, 0);
             ztSeqDuration(s, 1.0f, 5);
             ztSeqMode(s, ZTSEQ_RUN);
             return s;
         },
         {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {4, 3}}},
        {"speed 2 halves the times",
         [] {
             ztSequence *s = sequenceOf(3, 1.0);
             ztSeqDuration(s, 2.0f, 5);
             ztSeqMode(s, ZTSEQ_RUN);
             return s;
         },
         {{0, 0}, {0.5, 1}, {1.0, 2}, {1.5, 0}}},
        {"speed 0 counts as 1",
         [] {
             ztSequence *s = sequenceOf(3, 1.0);
             ztSeqDuration(s, 0.0f, 5);
             ztSeqMode(s, ZTSEQ_RUN);
             return s;
         },
         {{0, 0}, {0.5, 0}, {1, 1}}},
        {"a late frame steps over several children",
         [] {
             ztSequence *s = sequenceOf(5, 1.0);
             ztSeqDuration(s, 1.0f, 5);
             ztSeqMode(s, ZTSEQ_RUN);
             return s;
         },
         {{0, 0}, {3.5, 3}}},
        {"all-zero times step at most one pass a frame",
         [] {
             ztSequence *s = sequenceOf(3, 0.0);
             ztSeqDuration(s, 1.0f, 1000);
             ztSeqMode(s, ZTSEQ_RUN);
             return s;
         },
         {{0, 0}, {1, 1}, {2, 2}}},
        {"a negative count repeats forever",
         [] {
             ztSequence *s = sequenceOf(3, 1.0);
             ztSeqDuration(s, 1.0f, -1);
             ztSeqMode(s, ZTSEQ_RUN);
             return s;
         },
         {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {100, 1}, {1000000.5, 1}}},
        {"INT_MIN repeats forever, swinging",
         [] {
             ztSequence *s = sequenceOf(4, 1.0);
             ztSeqInterval(s, ZTSEQ_PINGPONG, 0, 3);
             ztSeqDuration(s, 1.0f, INT_MIN);
             ztSeqMode(s, ZTSEQ_RUN);
             return s;
         },
         {{0, 0}, {3, 3}, {4, 2}, {6, 0}, {7, 1}, {6000.5, 0}, {6004, 2}}},
        {"a count of 0 runs none",
         [] {
             ztSequence *s = sequenceOf(3, 1.0);
             ztSeqDuration(s, 1.0f, 0);
             ztSeqMode(s, ZTSEQ_RUN);
             return s;
         },
         {{0, -1}, {1, -1}, {5, -1}}},
        {"one-child swing stays on its child",
         [] {
             ztSequence *s = sequenceOf(4, 1.0);
             ztSeqInterval(s, ZTSEQ_PINGPONG, 2, 2);
             ztSeqDuration(s, 1.0f, 3);
             ztSeqMode(s, ZTSEQ_RUN);
             return s;
         },
         {{0, 2}, {1, 2}, {2, 2}, {3, -1}}},
    };
    for (const Case &c : cases) {
        ztSequence *seq = c.make();
        for (const auto &step : c.timeline)
            EXPECT_EQ(at(seq, step.first), step.second) << c.name << " at " << step.first;
        ztSeqMode(seq, ZTSEQ_HALT);
    }
}

TEST(SequenceTimelines, SwingRepetitionsAndHoldContinue)
{
    walktest::configure();
    ztSequence *seq = sequenceOf(4, 1.0);
    ztSeqInterval(seq, ZTSEQ_PINGPONG, 0, 3);
    ztSeqDuration(seq, 1.0f, 100);
    ztSeqMode(seq, ZTSEQ_RUN);
    at(seq, 0);
    int reps = -1;
    at(seq, 4);
    EXPECT_EQ(ztGetSeqFrame(seq, &reps), 2);
    EXPECT_EQ(reps, 1);
    int mode, begin, end;
    ztGetSeqInterval(seq, &mode, &begin, &end);
    EXPECT_EQ(mode, ZTSEQ_PINGPONG);
    EXPECT_EQ(begin, 3);
    EXPECT_EQ(end, 0);

    // Hold, then continue: the held child is left at the first step after.
    ztSeqMode(seq, ZTSEQ_HOLD);
    EXPECT_EQ(at(seq, 50), 2);
    ztSeqMode(seq, ZTSEQ_CONTINUE);
    EXPECT_EQ(ztGetSeqMode(seq), ZTSEQ_CONTINUE);
    EXPECT_EQ(at(seq, 60), 1);
    EXPECT_EQ(at(seq, 60.5), 1);
    EXPECT_EQ(at(seq, 61), 0);
    ztSeqMode(seq, ZTSEQ_HALT);
    EXPECT_EQ(ztGetSeqFrame(seq, NULL), -1);
}

TEST(SequenceHostile, BadFramesIndexesAndRemovedChildren)
{
    walktest::configure();
    // A sequence without children that begins at the last child: frame -1
    // is reported, never read.
    ztSequence *empty = ztNewSeq();
    ztSeqInterval(empty, ZTSEQ_LOOP, -1, -1);
    ztSeqMode(empty, ZTSEQ_RUN);
    {
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(at(empty, 0), -1);
        EXPECT_EQ(cap.lines(),
                  Lines{"2/1 ztSequence: Frame -1 indexes out of child array 0."});
    }
    ztSeqMode(empty, ZTSEQ_HALT);

    // Times set for one child only, then a removal: the later child gets
    // the default time, not a stale copy.
    ztSequence *seq = sequenceOf(3, 1.0);
    ztSeqTime(seq, 1, 5.0);
    ztSeqTime(seq, 2, 7.0);
    ztNode *first = ztGetChild((ztGroup *)seq, 0);
    EXPECT_EQ(ztRemoveChild((ztGroup *)seq, first), 1);
    EXPECT_EQ(ztGetSeqTime(seq, 0), 5.0);
    EXPECT_EQ(ztGetSeqTime(seq, 1), 7.0);
    ztAddChild((ztGroup *)seq, (ztNode *)ztNewGroup());
    EXPECT_EQ(ztGetSeqTime(seq, 2), 1.0);
    EXPECT_EQ(seq->times.count, 3);

    // Bad indexes warn and answer -1.
    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztGetSeqTime(seq, 3), -1.0);
    EXPECT_EQ(ztGetSeqTime(seq, -1), -1.0);
    EXPECT_EQ(cap.lines(), (Lines{"2/1 ztSequence::getTime() Index 3 out of range 0, 2.",
                                  "2/1 ztSequence::getTime() Index -1 out of range 0, 2."}));
    cap.clear();
    // A time for a child beyond 2^16 - 1 is refused at once (the list
    // would grow to the index); 2^16 - 1 is taken.
    for (int i : {65536, 1 << 28, INT_MAX}) {
        ztSeqTime(seq, i, 2.0);
        EXPECT_EQ(cap.lines(), Lines{"2/1 ztSeqTime: Bad index " + std::to_string(i) + "."});
        EXPECT_EQ(seq->times.count, 3) << i;
        cap.clear();
    }
    ztSequence *wide = sequenceOf(1, 1.0);
    ztSeqTime(wide, 65535, 2.0);
    EXPECT_EQ(wide->times.count, 65536);
    EXPECT_EQ(ztGetSeqTime(wide, 65535), 2.0);
    EXPECT_TRUE(cap.lines().empty());

    // A frame past the children (a child removed while shown) stops the
    // steps with the report, and the walks show nothing.
    ztSeqDuration(seq, 1.0f, 10);
    ztSeqInterval(seq, ZTSEQ_LOOP, 2, 2);
    ztSeqMode(seq, ZTSEQ_RUN);
    EXPECT_EQ(at(seq, 100), 2);
    ztRemoveChild((ztGroup *)seq, ztGetChild((ztGroup *)seq, 2));
    EXPECT_EQ(at(seq, 108), -1);
    EXPECT_EQ(cap.lines(), Lines{"2/1 ztSequence: Frame 2 indexes out of child array 2."});

    // A negative time holds the sequence at that child.
    ztSequence *held = sequenceOf(2, 1.0);
    ztSeqTime(held, 1, -1.0);
    ztSeqDuration(held, 1.0f, 3);
    ztSeqMode(held, ZTSEQ_RUN);
    EXPECT_EQ(at(held, 200), 0);
    EXPECT_EQ(at(held, 201), 1);
    EXPECT_EQ(ztGetSeqMode(held), ZTSEQ_HOLD);
    EXPECT_EQ(at(held, 205), 1);
}

namespace {

// The steps one child at a time, as the sequence pass has always taken
// them: the model that a late frame's arithmetic over whole periods must
// agree with. Times are the scaled display times per child.
struct StepModel {
    std::vector<double> times;
    int begin = 0, end = -1, reps = 1; // a negative count: forever
    bool swing = false;
    int frame = -1, repsDone = 0;
    double frameEnd = 0, startTime = -1;
    bool halted = false, held = false;
    long long steps = 0;

    int count() const { return (int)times.size(); }
    int last(int i) const { return i < 0 ? count() - 1 : i; }
    // 1, 0 (a negative time: held), -1 (no such child).
    int frameTime()
    {
        if (frame < 0 || frame >= count()) {
            frame = -1;
            return -1;
        }
        if (times[frame] < 0) {
            held = true;
            return 0;
        }
        frameEnd += times[frame];
        return 1;
    }
    void doFrame(double now)
    {
        if (halted || held || reps == 0)
            return;
        if (startTime < 0) {
            startTime = frameEnd = now;
            frame = last(begin);
            frameTime();
            return;
        }
        if (now < frameEnd)
            return;
        int b = last(begin), e = last(end), dir = e < b ? -1 : 1;
        if (swing && (repsDone & 1)) {
            std::swap(b, e);
            dir = -dir;
        }
        int n = 0;
        bool timed = false;
        do {
            const int next = frame + dir;
            if (dir * next > dir * e) {
                if (swing) {
                    frame = b == e ? b : e - dir;
                    std::swap(b, e);
                    dir = -dir;
                } else {
                    frame = b;
                }
                if (++repsDone >= reps && reps > 0) {
                    halted = true;
                    frame = -1;
                    repsDone = 0;
                    return;
                }
            } else {
                frame = next;
            }
            const double before = frameEnd;
            if (frameTime() < 1)
                return;
            n++;
            steps++;
            timed = timed || frameEnd != before;
            if (n > count() && !timed)
                return;
        } while (now >= frameEnd);
    }
};

// A running sequence of the model's children and times (speed 1/scale).
ztSequence *sequenceLike(const StepModel &m, const std::vector<float> &stored, float speed)
{
    ztSequence *seq = ztNewSeq();
    for (int i = 0; i < m.count(); i++) {
        ztAddChild((ztGroup *)seq, (ztNode *)ztNewGroup());
        ztSeqTime(seq, i, stored[i]);
    }
    ztSeqInterval(seq, m.swing ? ZTSEQ_PINGPONG : ZTSEQ_LOOP, m.begin, m.end);
    ztSeqDuration(seq, speed, m.reps);
    ztSeqMode(seq, ZTSEQ_RUN);
    return seq;
}

// At most this many child times read in one frame, late or not: a few
// passes over the children.
long long frameWork(int children) { return 8LL * (children + 1); }

} // namespace

// Random children, times (zeros and, rarely, a negative one among them),
// speeds, intervals, repetitions and frame gaps from a fraction of a child
// to thousands of passes, after a few cases of long runs of zero times:
// every frame the sequence shows the child, the passes, the end time and
// the mode that stepping one child at a time gives, and reads no more than
// a few passes' times however late the frame. Times in 64ths of a second
// keep every sum exact; a second run takes arbitrary times.
TEST(SequenceLateFrames, ArithmeticOverPeriodsMatchesSteppingChildByChild)
{
    walktest::configure();
    long long modelSteps = 0, nodeReads = 0;
    // Runs the model and a sequence like it through the frames at `nows`.
    auto compare = [&](StepModel m, const std::vector<float> &stored, float speed, bool exact,
                       const std::vector<double> &nows, const std::string &name) {
        ztSequence *seq = sequenceLike(m, stored, speed);
        for (double now : nows) {
            const long long before = seq->timesRead, stepsBefore = m.steps;
            seq->zt_doFrame(now);
            m.doFrame(now);
            const std::string at = name + " at " + std::to_string(now);
            ASSERT_EQ(seq->frame, m.frame) << at;
            ASSERT_EQ(seq->repsDone, m.repsDone) << at;
            ASSERT_EQ(seq->mode, m.halted ? ZTSEQ_HALT : m.held ? ZTSEQ_HOLD : ZTSEQ_RUN) << at;
            ASSERT_EQ(seq->zt_isRunning() != 0, !m.halted && !m.held && m.reps != 0) << at;
            if (!m.halted) {
                if (exact)
                    ASSERT_EQ(seq->frameEnd, m.frameEnd) << at;
                else
                    ASSERT_NEAR(seq->frameEnd, m.frameEnd, 1e-9 * std::fabs(now)) << at;
            }
            ASSERT_LE(seq->timesRead - before, frameWork(m.count())) << at;
            nodeReads += seq->timesRead - before;
            modelSteps += m.steps - stepsBefore;
        }
        ztSeqMode(seq, ZTSEQ_HALT);
    };

    // Runs of zero times longer than the children, which the steps stop
    // after one pass over the children in a frame.
    struct Fixed {
        std::vector<float> times;
        bool swing;
        int begin, end;
    };
    const Fixed fixed[] = {
        {{1, 0, 0, 0}, true, 0, 3},
        {{0, 0, 0, 1}, true, 0, 3},
        {{0, 0, 0, 0, 1}, true, 4, 0},
        {{0, 0, 1}, false, 0, 2},
        {{1, 0, 0, 0, 0, 0}, true, 1, 5},
    };
    for (const Fixed &c : fixed) {
        StepModel m;
        for (float t : c.times)
            m.times.push_back(t);
        m.swing = c.swing;
        m.begin = c.begin;
        m.end = c.end;
        m.reps = 1000000;
        compare(m, c.times, 1.0f, true, {0, 5, 10, 10.5, 20, 1000, 1001, 5000},
                "times " + std::to_string(c.times.size()) + (c.swing ? " swing" : " cycle"));
        if (HasFatalFailure())
            return;
    }

    std::mt19937 rng(108);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int speeds[] = {1, 2, 4}; // and their inverses
    for (int exact = 1; exact >= 0; exact--)
        for (int trial = 0; trial < 150; trial++) {
            StepModel m;
            const int n = pick(1, 6);
            const int sp = speeds[pick(0, 2)];
            const float speed = pick(0, 1) ? (float)sp : 1.0f / (float)sp;
            const float scale = 1.0f / speed;
            std::vector<float> stored(n);
            // Mostly zero times in some trials: long runs of them.
            const int zeros = pick(0, 2) ? 15 : 70;
            for (int i = 0; i < n; i++) {
                const int kind = pick(0, 99);
                if (kind < zeros)
                    stored[i] = 0.0f;
                else if (kind < zeros + 2)
                    stored[i] = -1.0f / 64;
                else if (exact)
                    stored[i] = (float)pick(1, 32) / 64;
                else
                    stored[i] = std::uniform_real_distribution<float>(1e-4f, 0.3f)(rng);
                m.times.push_back((double)stored[i] * scale);
            }
            m.begin = pick(-1, n - 1);
            m.end = pick(-1, n - 1);
            m.swing = pick(0, 1);
            const int repChoices[] = {1, 2, 3, 7, 50, 1000000, -1, INT_MIN, 0};
            m.reps = repChoices[pick(0, 8)];
            std::vector<double> nows;
            double now = pick(0, 800) / 8.0;
            for (int f = 0; f < 30; f++) {
                const int size = pick(0, 9);
                now += size < 4   ? pick(0, 16) / 256.0
                       : size < 7 ? pick(1, 80) / 8.0
                                  : (double)pick(1, 400);
                nows.push_back(now);
            }
            compare(m, stored, speed, exact, nows,
                    "trial " + std::to_string(trial) + (exact ? " exact" : " inexact"));
            if (HasFatalFailure())
                return;
        }
    // The late frames were late: stepping took far more steps than the
    // sequence read times.
    EXPECT_GT(modelSteps, 20 * nodeReads);
}

// Children of 1e-7 s and one frame 100 s late: one frame's work, to the
// child and passes stepping would reach (a billion steps, counted here
// exactly from the times as doubles), cycling and swinging; and the last
// repetition still halts the sequence.
TEST(SequenceLateFrames, TinyTimesAndALateFrameCostOneFramesWork)
{
    walktest::configure();
    const int n = 4;
    // Half way through a child's time, far from the rounding of a step.
    const double late = 100.00000003, t = 1e-7;
    // Steps completed by then, floor(late / t), from both as integer
    // mantissas and powers of two.
    int lateExp = 0, tExp = 0;
    const auto lateMant = (unsigned __int128)std::ldexp(std::frexp(late, &lateExp), 53);
    const auto tMant = (uint64_t)std::ldexp(std::frexp(t, &tExp), 53);
    const uint64_t done = (uint64_t)((lateMant << (lateExp - tExp)) / tMant);
    ASSERT_EQ(done, 1000000000ULL);

    struct Case {
        bool swing;
        int reps;
        int frame, repsDone, mode;
    };
    const int period = 2 * (n - 1);
    const int pos = (int)(done % period);
    const Case cases[] = {
        {false, INT_MAX, (int)(done % n), (int)(done / n), ZTSEQ_RUN},
        {true, INT_MAX, pos < n ? pos : period - pos, (int)((done - 1) / (n - 1)), ZTSEQ_RUN},
        {false, -1, (int)(done % n), (int)(done / n), ZTSEQ_RUN},
        {true, -1, pos < n ? pos : period - pos, (int)((done - 1) / (n - 1)), ZTSEQ_RUN},
        {false, 1000000, -1, 0, ZTSEQ_HALT},
        {true, 1000001, -1, 0, ZTSEQ_HALT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.swing ? "swing" : "cycle");
        ztSequence *seq = sequenceOf(n, 1e-7);
        ztSeqInterval(seq, c.swing ? ZTSEQ_PINGPONG : ZTSEQ_LOOP, 0, -1);
        ztSeqDuration(seq, 1.0f, c.reps);
        ztSeqMode(seq, ZTSEQ_RUN);
        seq->zt_doFrame(0.0);
        const long long before = seq->timesRead;
        seq->zt_doFrame(late);
        EXPECT_LE(seq->timesRead - before, frameWork(n));
        int reps = -1;
        EXPECT_EQ(ztGetSeqFrame(seq, &reps), c.frame);
        EXPECT_EQ(reps, c.repsDone);
        EXPECT_EQ(ztGetSeqMode(seq), c.mode);
        ztSeqMode(seq, ZTSEQ_HALT);
    }
}

// Sequences that repeat forever: a swing's count runs past an int's range
// modulo 2^30, keeping its direction, by steps and by a late frame's whole
// periods; times lost in the rounding of a late clock end a frame's steps
// instead of stepping on without end; a clone and a sequence made in a
// user buffer, merged into the application's, run as the original does.
TEST(SequenceForever, CountsPastAnIntAndCopiesRun)
{
    walktest::configure();
    ztSequence *seq = sequenceOf(4, 1.0);
    ztSeqInterval(seq, ZTSEQ_PINGPONG, 0, 3);
    ztSeqDuration(seq, 1.0f, -1);
    ztSeqMode(seq, ZTSEQ_RUN);
    EXPECT_EQ(at(seq, 0), 0);
    seq->repsDone = INT32_MAX - 1; // even: going up
    struct Step {
        double t;
        int frame;
        int32_t repsDone;
    } const steps[] = {{3, 3, INT32_MAX - 1}, {4, 2, INT32_MAX}, {6, 0, INT32_MAX},
                       {7, 1, 0},             {8, 2, 0}};
    for (const Step &st : steps) {
        int done = -1;
        EXPECT_EQ(at(seq, st.t), st.frame) << "at " << st.t;
        ztGetSeqFrame(seq, &done);
        EXPECT_EQ(done, st.repsDone) << "at " << st.t;
    }
    // 1.5e9 periods late (3e9 bounces): the same place of the period.
    const long long before = seq->timesRead;
    EXPECT_EQ(at(seq, 8.5 + 6 * 1.5e9), 2);
    EXPECT_LE(seq->timesRead - before, frameWork(4));
    int done = -1;
    ztGetSeqFrame(seq, &done);
    EXPECT_GE(done, 0);
    EXPECT_EQ(done % (1 << 30), (int32_t)(3000000000LL % (1 << 30)));
    EXPECT_EQ(at(seq, 9.5 + 6 * 1.5e9), 3);
    ztSeqMode(seq, ZTSEQ_HALT);

    // Times of 1e-10 s at a clock of 1e7 s, where a step cannot move the
    // end of the shown child's time.
    ztSequence *tiny = sequenceOf(4, 1e-10);
    ztSeqDuration(tiny, 1.0f, -1);
    ztSeqMode(tiny, ZTSEQ_RUN);
    for (double t : {1e7, 1e7 + 1, 1e7 + 2}) {
        const long long read = tiny->timesRead;
        tiny->zt_doFrame(t);
        EXPECT_LE(tiny->timesRead - read, frameWork(4)) << "at " << t;
        EXPECT_EQ(ztGetSeqMode(tiny), ZTSEQ_RUN);
    }
    // A clock stamped infinite: one frame's work, the sequence still running.
    const long long read = tiny->timesRead;
    tiny->zt_doFrame(INFINITY);
    EXPECT_LE(tiny->timesRead - read, frameWork(4));
    EXPECT_EQ(ztGetSeqMode(tiny), ZTSEQ_RUN);
    ztSeqMode(tiny, ZTSEQ_HALT);

    ztSequence *original = sequenceOf(3, 1.0);
    ztSeqDuration(original, 1.0f, -1);
    ztSeqMode(original, ZTSEQ_RUN);
    auto runs = [](ztSequence *s, double t0) {
        EXPECT_EQ(at(s, t0), 0);
        EXPECT_EQ(at(s, t0 + 1), 1);
        EXPECT_EQ(at(s, t0 + 2), 2);
        EXPECT_EQ(at(s, t0 + 3), 0);
        EXPECT_EQ(at(s, t0 + 3001.5), 1);
        EXPECT_EQ(ztGetSeqMode(s), ZTSEQ_RUN);
    };
    ztSequence *clone = (ztSequence *)ztClone((ztNode *)original, 0);
    ASSERT_NE(clone, nullptr);
    runs(clone, 500);
    ztBuffer *app = ztGetCurBuffer();
    ztBuffer *user = ztNewBuffer();
    ztSelectBuffer(user);
    ztSequence *made = sequenceOf(3, 1.0);
    ztSeqDuration(made, 1.0f, -1);
    ztSeqMode(made, ZTSEQ_RUN);
    ztMergeBuffer();
    ztSelectBuffer(app);
    runs(made, 5000);
}

TEST(SequenceWalks, CullShowsTheCurrentChild)
{
    walktest::configure();
    ztChannel *chan = walktest::newChannel(90, 90, 1, 100, ztVec3(0, -10, 0), ztVec3(0, 0, 0));
    ztSequence *seq = ztNewSeq();
    std::vector<ztGeode *> geodes;
    for (int i = 0; i < 3; i++) {
        geodes.push_back(walktest::boxGeode(ztVec3(i - 0.2f, 0, -0.2f), ztVec3(i + 0.2f, 0.4f, 0.2f)));
        ztAddChild((ztGroup *)seq, (ztNode *)geodes.back());
    }
    ztSeqTime(seq, -1, 1.0);
    ztSeqMode(seq, ZTSEQ_RUN);
    ztSeqDuration(seq, 1.0f, 10);
    auto shown = [&] {
        const std::set<const void *> drawn = walktest::cull(chan, (ztNode *)seq, 1);
        std::vector<int> which;
        for (int i = 0; i < 3; i++)
            if (drawn.count(ztGetGSet(geodes[(size_t)i], 0)))
                which.push_back(i);
        return which;
    };
    EXPECT_EQ(shown(), std::vector<int>{});
    at(seq, 0);
    at(seq, 1);
    EXPECT_EQ(shown(), std::vector<int>{1});
}
