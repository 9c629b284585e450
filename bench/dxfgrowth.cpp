// How a DXF load's time grows with the copies of a block: one concave
// polygon of 700 corners (a thin crescent, a polyface mesh) inserted once
// as an array, drawings written by ezdxf; and with the kinds of entity a
// drawing holds that are not drawn (n kinds, each met twice). Each
// benchmark loads the drawing of n and the one of n / 4 in turn and
// reports the growth exponent log(t(n) / t(n / 4)) / log(4) (1: the time
// follows n) and the seconds of one load of each (3,000 copies took 28.6 s
// when every copy was split anew; a search of the kinds seen before made
// 50,000 kinds grow with an exponent of 2).
#include <benchmark/benchmark.h>

#include "loaders/fuzzload.h"
#include "sidebyside.h"
#include "tempfile.h"

#include <zt.h>
#include <ztNotify.h>
#include <ztdplugins.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

void quiet(ztNotifyData *) {}

// A drawing of `copies` copies (columns x rows as near square as they
// divide), written by the tests' ezdxf script.
struct Drawing : TempFile {
    explicit Drawing(int copies) : TempFile("zt_dxfgrowth", ".dxf")
    {
        int rows = (int)sqrt((double)copies);
        while (copies % rows != 0)
            rows--;
        const std::string cmd = "/usr/bin/python3 " ZT_DXF_ORACLE " array " + path + " 700 " +
                                std::to_string(copies / rows) + " " + std::to_string(rows);
        if (system(cmd.c_str()) != 0)
            path.clear();
    }
};

// A drawing of n kinds of entity that are not drawn, each met twice.
struct Kinds : TempFile {
    explicit Kinds(int n) : TempFile("zt_dxfkinds", ".dxf")
    {
        std::string d = "  0\nSECTION\n  2\nENTITIES\n";
        for (int twice = 0; twice < 2; twice++)
            for (int i = 0; i < n; i++)
                d += "  0\nK" + std::to_string(i) + "\n";
        d += "  0\nENDSEC\n  0\nEOF\n";
        FILE *f = fopen(path.c_str(), "w");
        if (f == NULL || fwrite(d.data(), 1, d.size(), f) != d.size())
            path.clear();
        if (f != NULL)
            fclose(f);
    }
};

// A load of the drawing, and a frame's deletion run after it; a drawing
// that should draw something and is refused ends the benchmark.
void load(const std::string &path, bool draws, benchmark::State &state)
{
    ztNode *root = ztdLoadFile_dxf(path.c_str());
    if (root != NULL)
        ztDelete(root);
    else if (draws)
        state.SkipWithError("the drawing was refused");
    loadertest::settle();
}

// The drawings D(n / 4) and D(n) loaded in turn, and how the time grows.
template <class D>
void growth(benchmark::State &state, bool draws)
{
    static bool once = (ztNotifyHandler(quiet), ztInit(), ztConfig(), true);
    (void)once;
    const int n = (int)state.range(0);
    const D quarter(n / 4), whole(n);
    if (quarter.path.empty() || whole.path.empty()) {
        state.SkipWithError("the drawings were not written");
        return;
    }
    double spent[2];
    alternate(
        state, [&] { load(quarter.path, draws, state); },
        [&] { load(whole.path, draws, state); }, spent);
    state.counters["growth_exponent"] = log(spent[1] / spent[0]) / log(4.0);
    state.counters["seconds_quarter"] = spent[0] / (double)state.iterations();
    state.counters["seconds_per_load"] = spent[1] / (double)state.iterations();
}

void BM_BlockCopies(benchmark::State &state) { growth<Drawing>(state, true); }

void BM_KindsNotDrawn(benchmark::State &state) { growth<Kinds>(state, false); }

} // namespace

BENCHMARK(BM_BlockCopies)->Arg(3000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KindsNotDrawn)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
