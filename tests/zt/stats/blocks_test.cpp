// Accumulating and averaging frame-statistics blocks over frames of set
// values, against numpy's sums and means.
#include <zt.h>

#include "fstats.h"

#include <gtest/gtest.h>

#include <fstream>

// Twelve seeded frames go two ways: through nb_accumulate into period's cum block, and as text
// into a file for the oracle. One nb_average then derives period's avg block from cum. Both blocks
// pass through the same writeBlock and parseValues as the oracle's answer, so the two sides meet
// as lists of numbers by name.
TEST(FrameStatsBlocks, AccumulateAndAverageMatchNumpy)
{
    zttest::configure();
    ztFrameStats *frames = new ztFrameStats();
    ztFrameStats *period = new ztFrameStats();
    zttest::Values32 g(2024);
    zttest::TempDir dir;
    // The mask works out to 0xff0000: the classes in bits 16 to 23, without the low sixteen.
    const unsigned int every = 0xffffff & ~0xffffu;
    {
        // The braces end the stream's life, which flushes and closes the file before the oracle
        // opens it.
        std::ofstream out(dir.path("frames.txt"));
        for (int f = 0; f < 12; f++) {
            zttest::fillBlock(&frames->cur, g);
            out << "frame\n";
            zttest::writeBlock(out, &frames->cur);
            period->nb_accumulate(frames, every);
        }
    }
    period->nb_average(period, every, 0);
    zttest::Values want = zttest::parseValues(zttest::oracle("blocks", dir.path("frames.txt")));
    ASSERT_FALSE(want.empty());

    std::ostringstream got;
    got << "frame\n";
    zttest::writeBlock(got, &period->cum);
    zttest::Values cum = zttest::parseValues(got.str());
    std::ostringstream averaged;
    zttest::writeBlock(averaged, &period->avg);
    zttest::Values avg = zttest::parseValues(averaged.str());
    auto compare = [](const std::vector<double> &a, const std::vector<double> &b,
                      const std::string &name) {
        ASSERT_EQ(a.size(), b.size()) << name;
        for (size_t i = 0; i < a.size(); i++)
            EXPECT_NEAR(a[i], b[i], 1e-5 * (1 + std::abs(b[i]))) << name << "[" << i << "]";
    };
    for (const char *name : {"nodeCounts", "dbExtra", "cullTraversed", "nodeCull", "gsetCull",
                             "sorted", "times", "misses", "counts"}) {
        compare(cum[name], want[std::string("cum.") + name], std::string("cum.") + name);
        compare(avg[name], want[std::string("avg.") + name], std::string("avg.") + name);
    }
}
