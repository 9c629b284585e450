// How a DXF load's time grows with the copies of a block: one concave
// polygon of 700 corners (a thin crescent, a polyface mesh) inserted once
// as an array, drawings written by ezdxf. Each benchmark loads the
// drawing of n copies and the one of n / 4 in turn and reports the growth
// exponent log(t(n) / t(n / 4)) / log(4) (1: the time follows the copies)
// and the processor seconds of one load of each (3,000 copies took 28.6 s
// when every copy was split anew).
#include <benchmark/benchmark.h>

#include "loaders/fuzzload.h"

#include <zt.h>
#include <ztNotify.h>
#include <ztdplugins.h>

#include <math.h>
#include <stdlib.h>
#include <time.h>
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

double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

void BM_BlockCopies(benchmark::State &state)
{
    static bool once = (ztNotifyHandler(quiet), ztInit(), ztConfig(), true);
    (void)once;
    const int n = (int)state.range(0);
    const Drawing drawings[2] = {Drawing(n / 4), Drawing(n)};
    if (drawings[0].path.empty() || drawings[1].path.empty()) {
        state.SkipWithError("ezdxf did not write the drawings");
        return;
    }
    double spent[2] = {0, 0};
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            const int which = (pass + round) & 1;
            const double t0 = cpuSeconds();
            ztNode *root = ztdLoadFile_dxf(drawings[which].path.c_str());
            if (root == NULL)
                state.SkipWithError("the drawing was refused");
            else
                ztDelete(root);
            loadertest::settle();
            spent[which] += cpuSeconds() - t0;
        }
        round++;
    }
    state.counters["growth_exponent"] = log(spent[1] / spent[0]) / log(4.0);
    state.counters["cpu_seconds_quarter"] = spent[0] / (double)state.iterations();
    state.counters["cpu_seconds_per_load"] = spent[1] / (double)state.iterations();
}

} // namespace

BENCHMARK(BM_BlockCopies)->Arg(3000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
