// Sequences: the timelines of cycles and swings driven by the frame time
// stamp through the frame loop's sequence pass, speeds, holds, late
// frames, and the hostile cases (negative frames, one-child swings,
// removed children, bad indexes).
#include "kinds.h"

#include <ztSequence.h>

#include <climits>
#include <functional>
#include <string>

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
