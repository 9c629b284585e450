// The frame-statistics object: defaults, classes, modes and attributes,
// clearing, copying, the channel's own statistics and ztCopy.
#include <zt.h>

#include "cull/hooks.h"
#include "fstats.h"
#include "support/child.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

using zttest::NotifyCapture;

namespace {

// Each test configures the library, then works on objects from make() or on the statistics a
// channel brings with it, and reads back fields, answers and captured warnings. Tables drive the
// attribute, class and clearing tests; their rows share one object, so a row starts from what the
// rows before it left, and their order is part of the test. Planted values, such as a ring index
// of 2 or a time of 7, tell a field that was left alone from one that was rewritten. The Kavel
// tests also depend on the process: its user id and its environment.
ztFrameStats *make()
{
    ztFrameStats *fs = new ztFrameStats();
    EXPECT_NE(fs, nullptr);
    return fs;
}

} // namespace

TEST(FrameStats, NewObjectCollectsStageTimesWithHistory)
{
    zttest::configure();
    ztFrameStats *fs = make();
    EXPECT_EQ(fs->getType(), ztFrameStats::getClassType());
    EXPECT_STREQ(ztFrameStats::getClassType()->getName(), "ztFrameStats");
    EXPECT_EQ(fs->nb_getClass(0xffffff), 0x80000u);
    EXPECT_EQ(fs->nb_getOpen(0xffffff), 0x80000u);
    // Modes are kept apart from the enabled classes: 0x80000 is the one class that is on, yet 101
    // and 102 already answer non-zero modes.
    EXPECT_EQ(fs->nb_getClassMode(104), 0x3000000u);
    EXPECT_EQ(fs->nb_getClassMode(101), 0xf0000u);
    EXPECT_EQ(fs->nb_getClassMode(102), 0x1u);
    EXPECT_EQ(fs->nb_getAttr(ZTFSTATS_UPDATE_SECS), 2.0f);
    EXPECT_EQ(fs->nb_getAttr(ZTFSTATS_HIST_FRAMES), 6.0f);
    EXPECT_EQ(fs->nb_getAttr(ZTFSTATS_UPDATE_FRAMES), 0.0f);
    EXPECT_EQ(fs->nb_getAttr(ZTFSTATS_ATTR_8), 0.0f);
    EXPECT_EQ(fs->parent, -1);
    EXPECT_EQ(fs->processModel, 0u);
    EXPECT_STREQ(fs->processModelName, " APPCULLDRAW ");
    EXPECT_EQ(fs->dirty & 0x7u, 0x7u);
    // An index of -1 means the ring has no entry yet; 0 would already name its first entry.
    for (int r = 0; r < ZTFSTATS_NUM_HIST; r++)
        EXPECT_EQ(fs->hist.index[r], -1) << "ring " << r;
    // Each block owns a statistics object of its own.
    ztStats *seen[4] = {fs->cur.stats, fs->avg.stats, fs->cum.stats, fs->prev.stats};
    // Comparing each pointer with those before it covers all six pairs. A reference count of 1
    // shows that one holder has the object, so no two blocks write into the same statistics.
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(seen[i], nullptr);
        EXPECT_EQ(ztMemory::getRef(seen[i]), 1);
        for (int j = 0; j < i; j++)
            EXPECT_NE(seen[i], seen[j]);
    }
    EXPECT_EQ(fs->zt_getQVStats(), fs->cur.stats);
}

TEST(FrameStats, AttributesAndTheirRefusals)
{
    zttest::configure();
    ztFrameStats *fs = make();
    NotifyCapture cap;
    // The field histAfter is the value of attribute 4000 after the row, also for rows that set
    // another attribute. The rows for 8 and 77 thus show that the history length is left alone.
    struct Case {
        int attr;
        float value;
        float histAfter;
        const char *warning; // NULL: none
    };
    // Traced on the one object: 0, -3, 0.5 and NaN are refused and leave the default 6, where 0.5
    // fails because its whole part is 0. Then 25 is cut to 10, 3.7 becomes 3, and the last two
    // rows keep that 3.
    const Case cases[] = {
        {4000, 0.0f, 6, "ztFrameStats::setAttr() - bad val of 0.000000 for num hist frames - ignoring.\n"},
        {4000, -3.0f, 6, "ztFrameStats::setAttr() - bad val of -3.000000 for num hist frames - ignoring.\n"},
        {4000, 0.5f, 6, "ztFrameStats::setAttr() - bad val of 0.500000 for num hist frames - ignoring.\n"},
        {4000, NAN, 6, "ztFrameStats::setAttr() - bad val of nan for num hist frames - ignoring.\n"},
        {4000, 25.0f, 10, "ztFrameStats::setAttr() - 25.000000 too large for hist frames. using max of 10.\n"},
        {4000, 3.7f, 3, NULL},
        {8, 5.0f, 3, NULL},
        {77, 5.0f, 3, "ztFrameStats::setAttr() - unknown ztFrameStats attribute 77"},
    };
    for (const Case &c : cases) {
        // Emptied for each row, so that the size of 1 below counts this row's warning alone.
        cap.clear();
        fs->nb_setAttr(c.attr, c.value);
        EXPECT_EQ(fs->nb_getAttr(4000), c.histAfter) << c.attr << " " << c.value;
        if (c.warning) {
            ASSERT_EQ(cap.messages().size(), 1u) << c.value;
            EXPECT_EQ(cap.messages()[0].text, c.warning);
            EXPECT_EQ(cap.messages()[0].severity, ZT_NFY_WARN);
        } else {
            EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u) << c.attr << " " << c.value;
        }
    }
    // A new length empties the rings; the same length leaves them.
    fs->hist.index[0] = 2;
    // The table left the length at 3, so this call changes nothing and the planted index 2
    // survives. The following 4 is a real change and puts the index back to -1.
    fs->nb_setAttr(4000, 3.0f);
    EXPECT_EQ(fs->hist.index[0], 2);
    fs->nb_setAttr(4000, 4.0f);
    EXPECT_EQ(fs->hist.index[0], -1);

    // Attributes 2000 and 3000 exclude each other: setting 2000 to 30 makes 3000 read 0, and
    // setting 3000 to 1.5 takes 2000 back to 0.
    fs->nb_setAttr(2000, 30.0f);
    EXPECT_EQ(fs->nb_getAttr(2000), 30.0f);
    EXPECT_EQ(fs->nb_getAttr(3000), 0.0f);
    fs->nb_setAttr(3000, 1.5f);
    EXPECT_EQ(fs->nb_getAttr(2000), 0.0f);
    EXPECT_EQ(fs->nb_getAttr(3000), 1.5f);
    // Frames from a float an int cannot hold are clamped.
    const float frames[][2] = {{NAN, 0}, {-5, 0}, {1e20f, 2147483520.0f}, {INFINITY, 2147483520.0f},
                               {7.9f, 7}};
    // The upper limit 2147483520 is the largest float below 2 to the power 31; the next float,
    // 2147483648, no longer fits an int. NaN and negative values come back as 0, and 7.9 loses its
    // fraction.
    for (const auto &f : frames) {
        fs->nb_setAttr(2000, f[0]);
        EXPECT_EQ(fs->nb_getAttr(2000), f[1]) << f[0];
    }
    cap.clear();
    EXPECT_EQ(fs->nb_getAttr(5), 0.0f);
    EXPECT_TRUE(cap.has("ztFrameStats::getAttr() - unknown ztFrameStats attribute 5"));
}

// Classes, modes, enable and open words: one table of steps on one object.
TEST(FrameStats, ClassesModesClearAndCopy)
{
    zttest::configure();
    NotifyCapture cap;
    // One call and what it must leave behind. An enableAfter of 0 means the enable word is not
    // checked, so the row that turns times off is judged by its answer alone. A NULL warning
    // demands that no warning appears at all.
    struct Step {
        const char *what;
        std::function<unsigned int(ztFrameStats *)> call;
        unsigned int answer;
        unsigned int enableAfter;
        const char *warning;
    };
    // Class bits traced through the first rows: 0x80000 at the start, 0x90000 with db on, 0x80000
    // again when db goes to its default, and 0 with times off. Asking for the default of both
    // brings back times alone. ZTSTATS_SET replaces where ZTSTATS_ON adds, so setting cull leaves
    // 0x40000 by itself. The mask 0xdf0000 leaves out 0x200000, the Kavel class, which needs root.
    const Step steps[] = {
        {"bad value", [](ztFrameStats *f) { return f->nb_setClass(0x10000, 4); }, 0, 0x80000,
         "ztFrameStats::setClass() - bad val 4."},
        {"db on", [](ztFrameStats *f) { return f->nb_setClass(0x10000, ZTSTATS_ON); }, 0x90000,
         0x90000, NULL},
        {"default of db only disables it",
         [](ztFrameStats *f) { return f->nb_setClass(0x10000, ZTSTATS_DEFAULT); }, 0x80000, 0x80000,
         NULL},
        {"times off", [](ztFrameStats *f) { return f->nb_setClass(0x80000, ZTSTATS_OFF); }, 0, 0,
         NULL},
        {"db and times to default: times back",
         [](ztFrameStats *f) { return f->nb_setClass(0x90000, ZTSTATS_DEFAULT) & 0xff0000; },
         0x80000, 0x80000, NULL},
        {"set cull alone", [](ztFrameStats *f) { return f->nb_setClass(0x40000, ZTSTATS_SET); },
         0x40000, 0x40000, NULL},
        {"every class", [](ztFrameStats *f) { return f->nb_setClass(0xdf0000, ZTSTATS_ON) & 0xff0000; },
         0xdf0000, 0xdf0000, NULL},
        {"getClass asks groups one at a time",
         [](ztFrameStats *f) { return f->nb_getClass(0x50000); }, 0x50000, 0, NULL},
        {"mode of class 107 refused",
         [](ztFrameStats *f) { return f->nb_setClassMode(107, 1, ZTSTATS_ON); }, 0, 0,
         "ztFrameStats::setClassMode() - bad class 107."},
        {"mode of class 50 refused",
         [](ztFrameStats *f) { return f->nb_setClassMode(50, 1, ZTSTATS_ON); }, 0, 0,
         "ztFrameStats::setClassMode() - bad class 50."},
        {"mode bad value", [](ztFrameStats *f) { return f->nb_setClassMode(101, 1, 9); }, 0, 0,
         "ztFrameStats::setClassMode() - bad val 9."},
        {"getClassMode(0) refused", [](ztFrameStats *f) { return f->nb_getClassMode(0); }, 0, 0,
         "ztFrameStats::getClassMode() - bad mode 0."},
        {"getClassMode(50)", [](ztFrameStats *f) { return f->nb_getClassMode(50); }, 0, 0, NULL},
        {"all classes on answers the value",
         [](ztFrameStats *f) { return f->nb_setClassMode(100, 0xffffffff, ZTSTATS_ON); }, 1, 0,
         NULL},
        {"class 102 keeps its bit", [](ztFrameStats *f) { return f->nb_getClassMode(102); }, 1, 0,
         NULL},
        {"class 104 all bits", [](ztFrameStats *f) { return f->nb_getClassMode(104); }, 0x3000000,
         0, NULL},
        {"db mode off", [](ztFrameStats *f) { return f->nb_setClassMode(101, 0x30000, ZTSTATS_OFF); },
         0xc0000, 0, NULL},
        {"db mode set keeps allowed bits",
         [](ztFrameStats *f) { return f->nb_setClassMode(101, 0xff0001, ZTSTATS_SET); }, 0xf0000, 0,
         NULL},
        {"db mode default", [](ztFrameStats *f) { return f->nb_setClassMode(101, 0x10000, ZTSTATS_DEFAULT); },
         0xf0000, 0, NULL},
        {"db enabled mode follows",
         [](ztFrameStats *f) { return f->zt_getEMode(101); }, 0xf0000, 0, NULL},
        {"open refuses frame classes: nothing opened",
         [](ztFrameStats *f) { return f->nb_open(0x10000); }, 0, 0, NULL},
    };
    // The mode rows build on each other too. Class 101 holds 0xf0000; switching 0x30000 off leaves
    // 0xc0000, and setting 0xff0001 stores just the allowed bits, 0xf0000 again. Reordering the
    // rows changes the expected answers.
    ztFrameStats *fs = make();
    for (const Step &s : steps) {
        cap.clear();
        EXPECT_EQ(s.call(fs), s.answer) << s.what;
        if (s.enableAfter) {
            EXPECT_EQ(fs->enable & 0xff0000, s.enableAfter) << s.what;
        }
        if (s.warning)
            EXPECT_TRUE(cap.has(s.warning)) << s.what;
        else
            EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u) << s.what;
    }
}

// Clearing and copying by class and block select.
TEST(FrameStats, ClearAndCopyByClassAndBlock)
{
    zttest::configure();
    ztFrameStats *a = make();
    ztFrameStats *b = make();
    zttest::Values32 g(7);
    _ztFrameStatsData *blocks[4] = {&a->cur, &a->avg, &a->cum, &a->prev};
    // fillBlock writes values of at least 0.5 and does not touch frame, numFrames, numUpdates or
    // calligData, so those are set by hand. With no zero among the checked fields, a zero found
    // later must come from clearing.
    for (_ztFrameStatsData *blk : blocks) {
        zttest::fillBlock(blk, g);
        blk->frame = 42;
        blk->numFrames = 3;
        blk->numUpdates = 5;
        blk->calligData[2] = 9;
    }
    // Clearing blanks a block's values but must not take away its statistics object. The current
    // block's pointer is compared after the table has run; the cumulative block, cleared in full,
    // must still have one.
    ztStats *keep = a->cur.stats;

    // The mask joins a block select with class bits; without a select the current block is meant.
    // Each flag covers a pair of fields or a single one, and false on a pair says that the two are
    // not both zero.
    struct Case {
        const char *what;
        unsigned int mask;
        _ztFrameStatsData *block;
        bool timesZero, nodesZero, cullZero, calligZero, frameZero;
    };
    // The cumulative block appears twice, and its partial clear has to come first: after the full
    // clear its times, nodes and cull values would already be zero, against the false flags of the
    // callig row.
    const Case cases[] = {
        {"times of the current block", 0x80000, &a->cur, true, false, false, false, false},
        {"db of the average block", ZTFSTATS_BUF_AVG | 0x10000, &a->avg, false, true, false, false, false},
        {"cull of the previous block", ZTFSTATS_BUF_PREV | 0x40000, &a->prev, false, false, true, false, false},
        {"callig of the cumulative block", ZTFSTATS_BUF_CUM | 0x80, &a->cum, false, false, false, true, false},
        {"everything", ZTFSTATS_BUF_CUM | 0xffffff, &a->cum, true, true, true, true, true},
    };
    for (const Case &c : cases) {
        a->nb_clear(c.mask);
        EXPECT_EQ(c.block->times[2] == 0.0f && c.block->counts[1] == 0.0f, c.timesZero) << c.what;
        EXPECT_EQ(c.block->nodeCounts[4].w[7] == 0.0f && c.block->numDrawCallbacks == 0.0f,
                  c.nodesZero)
            << c.what;
        EXPECT_EQ(c.block->cullTraversed.w[3] == 0.0f && c.block->numSortedGSets == 0.0f,
                  c.cullZero)
            << c.what;
        EXPECT_EQ(c.block->calligData[2] == 0, c.calligZero) << c.what;
        EXPECT_EQ(c.block->frame == 0 && c.block->numUpdates == 0, c.frameZero) << c.what;
    }
    EXPECT_EQ(a->cur.stats, keep);
    EXPECT_NE(a->cum.stats, nullptr);
    // The history goes with the frame-times class: APP, CULL and DRAW
    // empty, the others at entry 0.
    a->hist.index[0] = 3;
    a->hist.app[3].appStart = 1.5;
    a->hist.frameNumber = 77;
    // Entry 3 is wiped with the class, while the history's frame number stays at 77.
    a->nb_clear(0x80000);
    EXPECT_EQ(a->hist.app[3].appStart, 0.0);
    EXPECT_EQ(a->hist.frameNumber, 77);
    const int rings[7] = {-1, -1, -1, 0, 0, 0, 0};
    for (int r = 0; r < 7; r++)
        EXPECT_EQ(a->hist.index[r], rings[r]) << r;

    // Copies: every frame class, db alone (four records), times alone.
    zttest::fillBlock(&a->prev, g);
    a->prev.frame = 12;
    // The first select names the block of b that is written, the second the block of a that is
    // read. The comparison covers the bytes ahead of numUpdates. The stats pointers must still
    // differ, or both objects would share one set of statistics.
    b->nb_copy(a, ZTFSTATS_BUF_AVG, ZTFSTATS_BUF_PREV, 0xff0000);
    EXPECT_EQ(memcmp(&b->avg, &a->prev, offsetof(_ztFrameStatsData, numUpdates)), 0);
    EXPECT_NE(b->avg.stats, a->prev.stats);
    zttest::fillBlock(&a->cur, g);
    // Two zero selects mean current to current. Since a's block was just refilled, records that
    // are not copied still differ from b's, which is what the loop expects of 2, 4, 6, 7 and 8.
    b->nb_copy(a, 0, 0, 0x10000);
    for (int r = 0; r < 9; r++) {
        const bool copied = r == 0 || r == 1 || r == 3 || r == 5;
        EXPECT_EQ(memcmp(&b->cur.nodeCounts[r], &a->cur.nodeCounts[r], 104) == 0, copied) << r;
    }
    EXPECT_NE(b->cur.times[1], a->cur.times[1]);
    // With the history, only the destination's length of entries.
    a->hist.numHistFrames = 10;
    // Entry k holds k + 1, so a copied value tells which entry it came from. With b's length set
    // to 4, entry 3 arrives as 4.0 and entry 4 stays 0.
    for (int k = 0; k < 10; k++)
        a->hist.draw[k].drawBegin = k + 1;
    a->hist.index[ZTFSTATS_HIST_DRAW] = 9;
    b->nb_setAttr(4000, 4);
    b->nb_copy(a, 0, 0, 0x80000);
    EXPECT_EQ(memcmp(b->cur.times, a->cur.times, sizeof b->cur.times), 0);
    EXPECT_EQ(b->hist.index[ZTFSTATS_HIST_DRAW], 9);
    EXPECT_EQ(b->hist.draw[3].drawBegin, 4.0);
    EXPECT_EQ(b->hist.draw[4].drawBegin, 0.0);
    // Refusals.
    NotifyCapture cap;
    // Besides the NULL sources, 0x30000000 is refused as a select because it does not name a
    // single block. All lines are compared as one list, so the five calls must stay in the order
    // of the five messages. The default source is CUR when accumulating and CUM when averaging.
    b->nb_copy(NULL, 0, 0, 0x80000);
    b->nb_accumulate(NULL, 0);
    b->nb_average(NULL, 0, 0);
    b->nb_accumulate(a, 0x30000000);
    b->nb_average(a, 0x30000000, 0);
    EXPECT_EQ(cap.lines(),
              (std::vector<std::string>{
                  "2/1 ztCopyFStats - NULL cur ztFrameStats.",
                  "2/1 ztAccumulateFStats - NULL cur ztFrameStats.",
                  "2/1 ztAverageStats - NULL cum ztStats.",
                  "2/1 ztAccumulateStats(ztFrameStats*, ztFrameStats*) - Must select one of CUR, "
                  "CUM, AVG, or PREV for src ztFrameStats. Default(=0) is CUR.",
                  "2/1 ztAverageStats(ztFrameStats*, ztFrameStats*) - Must select one of CUR, CUM, "
                  "AVG, or PREV for cum ztFrameStats. Default(=0) is CUM."}));
}

TEST(FrameStats, ResetAndGenericCopy)
{
    zttest::configure();
    ztFrameStats *a = make();
    ztFrameStats *b = make();
    zttest::Values32 g(3);
    zttest::fillBlock(&a->cur, g);
    a->nb_setAttr(2000, 12);
    a->nb_setClass(0x10000, ZTSTATS_ON);
    // Planted to show that the generic copy takes the history's ring index along as well.
    a->hist.index[0] = 1;
    // The generic copy takes the classes and the current block.
    EXPECT_EQ(ztMemory::copy(b, a), 1);
    EXPECT_EQ(b->enable, a->enable);
    EXPECT_EQ(b->nb_getAttr(2000), 12.0f);
    EXPECT_EQ(memcmp(b->cur.nodeCounts, a->cur.nodeCounts, sizeof a->cur.nodeCounts), 0);
    EXPECT_EQ(b->hist.index[0], 1);
    ztStats *plain = ztNewStats(NULL);
    // A plain ztStats, passed as its base type ztMemory, is not a source a ztFrameStats can copy
    // from, and the answer is -1.
    EXPECT_EQ(b->copy(static_cast<ztMemory *>(plain)), -1);
    ztMemory::checkDelete(plain);

    // Reset goes further than clearing: the attributes return to their defaults (2000 from 12 to
    // 0, 3000 to 2), newStats has all its bits set, and the rings that nb_clear leaves at entry 0
    // go to -1 too.
    a->nb_reset();
    EXPECT_EQ(a->nb_getAttr(2000), 0.0f);
    EXPECT_EQ(a->nb_getAttr(3000), 2.0f);
    EXPECT_EQ(a->open, 0u);
    EXPECT_EQ(a->newStats, 0xffffffffu);
    EXPECT_EQ(a->cur.nodeCounts[0].w[5], 0.0f);
    for (int r = 0; r < ZTFSTATS_NUM_HIST; r++)
        EXPECT_EQ(a->hist.index[r], -1) << r;
}

TEST(FrameStats, AveragingEdgeCases)
{
    zttest::configure();
    ztFrameStats *a = make();
    NotifyCapture cap;
    zttest::Values32 g(11);
    zttest::fillBlock(&a->cum, g);
    // A stage count is the divisor of its stage's average, and the three stages answer a zero
    // differently. DRAW warns and gives 0 for itself and for TOTAL, APP keeps the average it had,
    // and ISECT goes to 0 together with its misses. The averages of APP and ISECT are planted
    // first, so that kept and zeroed can be told apart.
    a->cum.counts[ZTFSTATS_STAGE_DRAW] = 0;
    a->cum.counts[ZTFSTATS_STAGE_APP] = 0;
    a->cum.counts[ZTFSTATS_STAGE_ISECT] = 0;
    a->avg.times[ZTFSTATS_STAGE_APP] = 0.25f;
    a->avg.times[ZTFSTATS_STAGE_ISECT] = 0.25f;
    a->avg.misses[ZTFSTATS_STAGE_ISECT] = 3;
    // Overlay time is averaged over its own draws, not over frames: 0.5 / 4 gives 0.125, and the
    // averaged number of draws becomes 1.
    a->cum.statsDrawTime = 0.5f;
    a->cum.numStatsDraws = 4;
    // Source and destination are the same object: the call reads its cum block, the default
    // select, and writes its avg block.
    a->nb_average(a, 0x80001, 0);
    EXPECT_EQ(a->avg.times[ZTFSTATS_STAGE_TOTAL], 0.0f);
    EXPECT_EQ(a->avg.times[ZTFSTATS_STAGE_DRAW], 0.0f);
    EXPECT_EQ(a->avg.times[ZTFSTATS_STAGE_APP], 0.25f); // kept
    EXPECT_EQ(a->avg.times[ZTFSTATS_STAGE_ISECT], 0.0f);
    EXPECT_EQ(a->avg.misses[ZTFSTATS_STAGE_ISECT], 0.0f);
    EXPECT_EQ(a->avg.statsDrawTime, 0.125f);
    EXPECT_EQ(a->avg.numStatsDraws, 1);
    EXPECT_TRUE(cap.has("ztFrameStats::average() - total frames drawn is <= 0: 0"));
    // No overlay draws: the time stays as it was, no division.
    a->cum.numStatsDraws = 0;
    a->avg.statsDrawTime = 7;
    a->nb_average(a, 0x80000, 0);
    EXPECT_EQ(a->avg.statsDrawTime, 7.0f);
    // Accumulate adds the frame counts whatever the mask.
    const float before = a->cum.counts[ZTFSTATS_STAGE_CULL];
    a->cur.counts[ZTFSTATS_STAGE_CULL] = 2;
    a->cur.times[ZTFSTATS_STAGE_CULL] = 1;
    const float cullTime = a->cum.times[ZTFSTATS_STAGE_CULL];
    a->nb_accumulate(a, 0);
    EXPECT_EQ(a->cum.counts[ZTFSTATS_STAGE_CULL], before + 2);
    EXPECT_EQ(a->cum.times[ZTFSTATS_STAGE_CULL], cullTime);
}

// A channel's own statistics: made with it, parented, stage times on, the
// graphics-pipe mode set; open refused; ztCopy of its statistics.
TEST(FrameStats, ChannelStatisticsAndObjectCopy)
{
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ASSERT_NE(chan, nullptr);
    ztFrameStats *fs = ztGetChanFStats(chan);
    ASSERT_NE(fs, nullptr);
    // The parent is stored as an id, and zt_getParent turns that id into the channel's pointer.
    EXPECT_EQ(fs->parent, ztGetId(chan));
    EXPECT_EQ(fs->zt_getParent(), (ztUpdatable *)chan);
    EXPECT_EQ(fs->nb_getClass(0xffffff) & 0xff0000, 0x80000u);
    EXPECT_EQ(fs->nb_getClassMode(104), 0x3000000u);
    EXPECT_EQ(fs->nb_getClassMode(3), (unsigned int)ZTSTATS_GFXPIPE_TIMES);
    EXPECT_EQ(fs->nb_getAttr(3000), 2.0f);
    NotifyCapture cap;
    EXPECT_EQ(fs->nb_open(0x1), 0u);
    EXPECT_TRUE(cap.has("ztFrameStats::open() - can't do open on a parented ztFrameStats*."));
    // A parentless object opens low-level classes.
    ztFrameStats *own = make();
    own->nb_setClass(ZTSTATS_GEOMETRY, ZTSTATS_ON);
    EXPECT_EQ(own->nb_open(ZTSTATS_GEOMETRY) & ZTSTATS_GEOMETRY, (unsigned int)ZTSTATS_GEOMETRY);
    // Opening a class makes the object's current block the target of ztCurStats. The nb_close
    // below names no object, yet own's statistics show the class closed.
    EXPECT_EQ(ztCurStats, own->cur.stats);
    ztFrameStats::nb_close(ZTSTATS_GEOMETRY);
    EXPECT_EQ(own->cur.stats->getOpen(ZTSTATS_GEOMETRY), 0u);

    // ztCopy: the frame statistics' current statistics into a ztStats.
    fs->cur.stats->geom.w[ZTSG_TRIS] = 17;
    ztStats *plain = ztNewStats(NULL);
    // The destination comes first. The 17 planted in the channel's current statistics has to turn
    // up in plain; the opposite direction is refused with -1 and a warning.
    EXPECT_EQ(ztCopy(plain, fs), 1);
    EXPECT_EQ(plain->geom.w[ZTSG_TRIS], 17.0f);
    cap.clear();
    EXPECT_EQ(ztCopy(fs, plain), -1);
    EXPECT_TRUE(cap.has("ztCopy() Cannot copy type ztStats to ztFrameStats\n"));
    ztMemory::checkDelete(plain);

    // The channel's last copy hands its statistics to deferred deletion;
    // they name no channel any more, not the one that takes its id.
    const int id = ztGetId(chan);
    ztDelete(chan);
    EXPECT_TRUE(fs->zt_isDeletionQueued());
    ztChannel *next = ztNewChan(ztGetPipe(0));
    // Asserted because the check below depends on it: the new channel must hold the old id,
    // otherwise a lookup by a stale id could also come back as nullptr.
    ASSERT_EQ(ztGetId(next), id);
    EXPECT_EQ(fs->zt_getParent(), nullptr);
}

// The Kavel class needs an effective user id of 0: the refusal runs as an
// unprivileged user (setpriv), the acceptance as root.
TEST(FrameStats, KavelClassIsForRootOnly)
{
    zttest::configure();
    ztFrameStats *fs = make();
    NotifyCapture cap;
    // Kavel is not among the default classes, so asking for its default enables nothing and raises
    // no warning, whatever the user.
    EXPECT_EQ(fs->nb_setClass(0x200000, ZTSTATS_DEFAULT) & 0x200000, 0u);
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);
    // Both requests below are refused with the same text, hence a vector of two equal lines. The
    // return also ends the child process's run of this test before it reaches the code that starts
    // a child.
    if (geteuid() != 0) {
        EXPECT_EQ(fs->nb_setClass(0x280000, ZTSTATS_ON) & 0x200000, 0u);
        EXPECT_EQ(fs->nb_setClass(0x200000, ZTSTATS_SET) & 0x200000, 0u);
        EXPECT_EQ(cap.lines(), std::vector<std::string>(
                                   2, "2/1 ztFrameStats::setClass() - KAVEL stats could not be "
                                      "enabled root permission required."));
        return;
    }
    EXPECT_EQ(fs->nb_setClass(0x200000, ZTSTATS_ON) & 0x200000, 0x200000u);
    EXPECT_EQ(fs->zt_KavelStatsEnabled(), 1);
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);
    // The same test as an unprivileged user.
    const char *filter = "--gtest_filter=FrameStats.KavelClassIsForRootOnly";
    // /proc/<pid>/exe is this very test binary; /proc/self would name whichever process opens it.
    // The filter limits the child to this test, and the echo adds its exit status after its
    // output, so a crash shows even if some text was printed.
    const std::string out = zttest::run(
        "setpriv --reuid=65534 --regid=65534 --clear-groups /proc/" + std::to_string(getpid()) +
        "/exe " + filter + " 2>&1; echo exit=$?");
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
}

// Stamps print only with _ZTSTATS_KAVEL_TRACE in the environment, looked
// up once per process.
TEST(FrameStats, KavelStampsTraced)
{
    // Set before the library is configured and before the first stamp asks for it.
    zttest::setEnv("_ZTSTATS_KAVEL_TRACE", "1");
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ASSERT_NE(chan, nullptr);
    ztFrameStats *own = make();
    NotifyCapture cap;
    // An object without a channel stamps with pipe and channel -1, while the channel's own
    // statistics fill in both ids. ztKavelTStamp takes the ids from its caller and prints them as
    // passed. Its event numbers are decimal here and hexadecimal in the output: 1450 is 0x5aa, and
    // 2015 is 0x7df, which has no name.
    own->nb_KavelTStamp(0x100001); // APP, start
    own->nb_KavelTStamp(0);
    ztGetChanFStats(chan)->nb_KavelTStamp(0x300002); // DRAW, channel start
    EXPECT_EQ(ztKavelTStamp(1450, 0, 3), 1);
    ztKavelTStamp(2015, -1, -1);
    const std::string chanIds = "pipe=" + std::to_string(ztGetId(ztGetPipe(0))) +
                                " chan=" + std::to_string(ztGetId(chan));
    EXPECT_EQ(cap.lines(ZT_NFY_NOTICE),
              (std::vector<std::string>{
                  "3/5 kavel_log_user_tstamp of 0x4ba=APP_ZTFRAME_START_FRAME pipe=-1 chan=-1",
                  "3/5 kavel_log_user_tstamp of 0xc7f=UNKNOWN pipe=-1 chan=-1",
                  "3/5 kavel_log_user_tstamp of 0x668=DRAW_CHAN_DRAW_START " + chanIds,
                  "3/5 kavel_log_user_tstamp of 0x5aa=CULL_CHAN_START_ZTCULL pipe=0 chan=3",
                  "3/5 kavel_log_user_tstamp of 0x7df=UNKNOWN pipe=-1 chan=-1"}));
}

TEST(FrameStats, KavelStampsSilentWithoutTrace)
{
    zttest::setEnv("_ZTSTATS_KAVEL_TRACE", NULL);
    zttest::configure();
    ztFrameStats *fs = make();
    NotifyCapture cap;
    // Without tracing a stamp answers 0, where the traced ztKavelTStamp answered 1.
    EXPECT_EQ(fs->nb_KavelTStamp(0x100001), 0);
    EXPECT_EQ(ztKavelTStamp(1210, 0, 0), 0);
    EXPECT_EQ(cap.messages().size(), 0u);
}

// The culler reads the counting classes the channel's statistics have
// open.
TEST(FrameStats, CullerReadsTheOpenCountingClasses)
{
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztFrameStats *fs = ztGetChanFStats(chan);
    ASSERT_NE(_ztCullHooks.statsMode, nullptr);
    // A new channel's statistics already have stage times enabled, yet the culler sees 0, as no
    // counting class is open.
    EXPECT_EQ(_ztCullHooks.statsMode(chan), 0u);
    fs->nb_setClass(ZTFSTATS_ENCULL, ZTSTATS_ON);
    // nb_setClass enables the class and zt_open opens it. Times are opened along with it to show
    // that the hook answers with the counting class alone.
    fs->zt_open(ZTFSTATS_ENCULL | ZTFSTATS_ENTIMES);
    EXPECT_EQ(_ztCullHooks.statsMode(chan), ZTFSTATS_ENCULL);
}
