// Printing frame statistics: every block and frame class, against the
// text Python's %-formatting makes of the same values.
#include <zt.h>

#include "fstats.h"
#include "support/child.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Each line starts with block and field joined by a dot, such as "avg.times" followed by 8
// numbers. The stream's precision is the caller's business and has to be set before the first
// call.
void writeValues(std::ostream &out, const char *block, const _ztFrameStatsData *b)
{
    auto line = [&](const char *name, const float *w, int n) {
        out << block << '.' << name;
        for (int i = 0; i < n; i++)
            out << ' ' << w[i];
        out << '\n';
    };
    line("times", b->times, 8);
    line("counts", b->counts, 8);
    line("misses", b->misses, 8);
    line("visible", b->nodeCounts[0].w, 26);
    line("eval1", b->nodeCounts[3].w, 26);
    line("eval3", b->nodeCounts[5].w, 26);
    line("cullTraversed", b->cullTraversed.w, 26);
    line("nodeCull", b->nodeCull, 7);
    line("gsetCull", b->gsetCull, 7);
    line("sorted", &b->numSortedGSets, 1);
    out << block << ".missFlags " << b->missFlags << '\n';
    out << block << ".frame " << b->frame << '\n';
    out << block << ".numFrames " << b->numFrames << '\n';
}

} // namespace

TEST(FrameStatsPrint, EveryBlockAndClassAsPythonFormatsThem)
{
    zttest::configure();
    ztFrameStats *fs = new ztFrameStats();
    zttest::Values32 g(99);
    _ztFrameStatsData *blocks[4] = {&fs->avg, &fs->prev, &fs->cur, &fs->cum};
    const char *names[4] = {"avg", "prev", "cur", "cum"};
    zttest::TempDir dir;
    {
        // The inner scope closes this stream, which flushes the file before the oracle opens it.
        std::ofstream out(dir.path("values.txt"));
        // Nine significant digits bring a 32-bit float back exactly, so the oracle formats the
        // same values the block holds.
        out.precision(9);
        for (int i = 0; i < 4; i++) {
            zttest::fillBlock(blocks[i], g);
            // Stage times in seconds with fractions of a millisecond.
            for (float &t : blocks[i]->times)
                t *= 0.00137f;
            // A frame number of its own for each block (avg 30, prev 31, cur 32, cum 33) makes a
            // printout of the wrong block show up.
            blocks[i]->frame = 30 + i;
            blocks[i]->numFrames = 60 + i;
            // Alternates 2, 1, 2, 1 over the four blocks, so both flag values get printed.
            blocks[i]->missFlags = i % 2 ? 1 : 2;
            writeValues(out, names[i], blocks[i]);
        }
        // The object and the oracle's file get this value separately, so the two have to change
        // together.
        fs->nb_setAttr(ZTFSTATS_UPDATE_SECS, 1.25f);
        out << "updateSecs 1.25\n";
    }
    const std::string want = zttest::oracle("print", dir.path("values.txt"));
    const std::string got = zttest::printed([fs](FILE *f) {
        EXPECT_EQ(fs->zt_print(0xf00d0000, 0, "> ", f), 0);
    });
    EXPECT_EQ(got, want);
    // No block bit prints the current block; no class bit only the frame.
    const std::string current = zttest::printed([fs](FILE *f) { fs->print(0, 0, "", f); });
    // Frame 32 is 30 + 2, cur being entry 2 of blocks.
    EXPECT_EQ(current,
              "*------------------------------------------------------------------------------*\n"
              "***\n*** Current Frame Stats: \n*** ---------------------\n"
              "Frame = 32\n"
              "*------------------------------------------------------------------------------*\n\n");
}
