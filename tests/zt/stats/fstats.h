// Helpers of the frame-statistics tests: objects in a configured library,
// block values from a seed, and the Python oracle.
#ifndef ZT_TESTS_ZT_STATS_FSTATS_H
#define ZT_TESTS_ZT_STATS_FSTATS_H

#include <ztFrameStats.h>

#include "support/tempdir.h"
#include "xtools.h"
#include "zt/runtime/updatables.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zttest {

typedef std::map<std::string, std::vector<double>> Values;

// "name v0 v1 ..." lines, by name.
inline Values parseValues(const std::string &text)
{
    Values v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        if (!(fields >> name))
            continue;
        for (std::string w; fields >> w;)
            v[name].push_back(std::stod(w));
    }
    return v;
}

// What the oracle answers for a file.
inline std::string oracle(const std::string &mode, const std::string &path)
{
    return run("/usr/bin/python3 " ZT_FSTATS_ORACLE " " + mode + " " + path +
               " || echo \"ORACLE-FAILED: python3-numpy, scripts/setup.sh\"");
}

// Small positive whole numbers and halves, so that float sums stay exact.
class Values32 {
public:
    explicit Values32(unsigned seed) : gen_(seed) {}
    float next() { return (float)std::uniform_int_distribution<int>(1, 40)(gen_) * 0.5f; }
    void fill(float *w, int n)
    {
        for (int i = 0; i < n; i++)
            w[i] = next();
    }

private:
    std::mt19937 gen_;
};

// Fills every class of a block with values; stage counts are whole
// numbers of at least 1 (the averaging divides by them).
inline void fillBlock(_ztFrameStatsData *b, Values32 &g)
{
    for (ztFStatsValNode &r : b->nodeCounts)
        g.fill(r.w, ZTFSTATS_NODE_TYPES);
    b->numAppTraversed = g.next();
    b->numCullCallbacks = g.next();
    b->numDrawCallbacks = g.next();
    g.fill(b->cullTraversed.w, ZTFSTATS_NODE_TYPES);
    g.fill(b->nodeCull, 7);
    g.fill(b->gsetCull, 7);
    b->numSortedGSets = g.next();
    g.fill(b->times, 8);
    g.fill(b->misses, 8);
    for (float &c : b->counts)
        c = (float)(int)(g.next() + 1.0f);
    g.fill(b->lastFrame, 8);
}

// A block's fields as oracle lines.
inline void writeBlock(std::ostream &out, const _ztFrameStatsData *b)
{
    auto line = [&out](const char *name, const float *w, int n) {
        out << name;
        for (int i = 0; i < n; i++)
            out << ' ' << w[i];
        out << '\n';
    };
    out.precision(9);
    line("nodeCounts", b->nodeCounts[0].w, 9 * ZTFSTATS_NODE_TYPES);
    line("dbExtra", &b->numAppTraversed, 3);
    line("cullTraversed", b->cullTraversed.w, ZTFSTATS_NODE_TYPES);
    line("nodeCull", b->nodeCull, 7);
    line("gsetCull", b->gsetCull, 7);
    line("sorted", &b->numSortedGSets, 1);
    line("times", b->times, 8);
    line("misses", b->misses, 8);
    line("counts", b->counts, 8);
}

} // namespace zttest

#endif
