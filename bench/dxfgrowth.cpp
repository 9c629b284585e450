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

#include <zt.h>
#include <ztNotify.h>
#include <ztdplugins.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

void quiet(ztNotifyData *) {}

// A drawing of `copies` copies (columns x rows as near square as they
// divide), written by the tests' ezdxf script; removed at exit.
struct Drawing {
    std::string path;
    explicit Drawing(int copies)
    {
        int rows = (int)sqrt((double)copies);
        while (copies % rows != 0)
            rows--;
        char name[] = "/tmp/zt_dxfgrowth_XXXXXX";
        close(mkstemp(name));
        unlink(name);
        path = std::string(name) + ".dxf";
        const std::string cmd = "/usr/bin/python3 " ZT_DXF_ORACLE " array " + path + " 700 " +
                                std::to_string(copies / rows) + " " + std::to_string(rows);
        if (system(cmd.c_str()) != 0)
            path.clear();
    }
    ~Drawing()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
};

// A load of the drawing, and a frame's deletion run after it.
void load(const Drawing &d, benchmark::State &state)
{
    ztNode *root = ztdLoadFile_dxf(d.path.c_str());
    if (root == NULL)
        state.SkipWithError("the drawing was refused");
    else
        ztDelete(root);
    loadertest::settle();
}

void BM_BlockCopies(benchmark::State &state)
{
    static bool once = (ztNotifyHandler(quiet), ztInit(), ztConfig(), true);
    (void)once;
    const int n = (int)state.range(0);
    const Drawing quarter(n / 4), whole(n);
    if (quarter.path.empty() || whole.path.empty()) {
        state.SkipWithError("ezdxf did not write the drawings");
        return;
    }
    double spent[2];
    alternate(
        state, [&] { load(quarter, state); }, [&] { load(whole, state); }, spent);
    state.counters["growth_exponent"] = log(spent[1] / spent[0]) / log(4.0);
    state.counters["seconds_quarter"] = spent[0] / (double)state.iterations();
    state.counters["seconds_per_load"] = spent[1] / (double)state.iterations();
}

// A drawing of n kinds of entity that are not drawn, each met twice;
// removed at exit.
struct Kinds {
    std::string path;
    explicit Kinds(int n)
    {
        char name[] = "/tmp/zt_dxfkinds_XXXXXX";
        close(mkstemp(name));
        unlink(name);
        path = std::string(name) + ".dxf";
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
    ~Kinds()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
};

void BM_KindsNotDrawn(benchmark::State &state)
{
    static bool once = (ztNotifyHandler(quiet), ztInit(), ztConfig(), true);
    (void)once;
    const int n = (int)state.range(0);
    const Kinds quarter(n / 4), whole(n);
    if (quarter.path.empty() || whole.path.empty()) {
        state.SkipWithError("the drawings were not written");
        return;
    }
    auto loadKinds = [&](const Kinds &k) {
        ztNode *root = ztdLoadFile_dxf(k.path.c_str());
        if (root != NULL)
            ztDelete(root);
        loadertest::settle();
    };
    double spent[2];
    alternate(
        state, [&] { loadKinds(quarter); }, [&] { loadKinds(whole); }, spent);
    state.counters["growth_exponent"] = log(spent[1] / spent[0]) / log(4.0);
    state.counters["seconds_quarter"] = spent[0] / (double)state.iterations();
    state.counters["seconds_per_load"] = spent[1] / (double)state.iterations();
}

} // namespace

BENCHMARK(BM_BlockCopies)->Arg(3000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KindsNotDrawn)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
