// How the geometry builder's splitting of one polygon grows with its
// corners, through the builder's C functions: k wedges meeting at one
// corner (the corner given once for each wedge) and, beside them, a thin
// crescent, a comb and holes reached one from another by slits of no
// width. Each benchmark splits the polygon of 8,000 corners and the one
// of 40,000 side by side and reports the ratio of their processor times
// (time_ratio) beside that of n log n (nlogn_ratio, 5.9) and of n^2 (25),
// the ratio of the work the splitter counts (work_ratio) and the seconds
// of one split of 40,000 corners. Goal: time and work ratios near
// nlogn_ratio for every family, far below 25 (the wedges took 37 times as
// long while every test looked at each corner at their one place).
#include <benchmark/benchmark.h>

#include "loaders/polygons.h"

#include <qv.h>
#include <zt.h>
#include <ztdu.h>

#include <math.h>
#include <time.h>

#include <string>
#include <vector>

namespace {

void start()
{
    static bool once = false;
    if (!once) {
        ztInit();
        ztConfig();
        once = true;
    }
}

double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// The polygon in a tilted plane, as a builder record.
ztdGeom *record(const polytest::Ring &ring)
{
    ztdGeom *g = ztdNewGeom((int)ring.size());
    for (size_t i = 0; i < ring.size(); i++) {
        const polytest::P2 &c = ring[i];
        g->coords[i].vec[0] = (float)(3 + 0.6 * c.x - 0.64 * c.y);
        g->coords[i].vec[1] = (float)(-2 + 0.6 * c.y);
        g->coords[i].vec[2] = (float)(5 + 0.8 * c.x + 0.48 * c.y);
    }
    g->numVerts = (int)ring.size();
    g->primtype = ZTD_POLYGON;
    return g;
}

// One split through a private builder: its processor seconds and the
// splitter's work.
double split(ztdGeom *g, unsigned long long &work)
{
    const unsigned long long before = _ztdGetSplitWork();
    const double t0 = cpuSeconds();
    ztdGeoBldr *b = ztdNewGeoBldr();
    ztdAddGeom(b, g, 1);
    ztList *gsets = ztdBuildGSets(b);
    const double spent = cpuSeconds() - t0;
    work = _ztdGetSplitWork() - before;
    for (int i = 0; i < ztGetNum(gsets); i++)
        qvDelete(ztGet(gsets, i));
    qvDelete(gsets);
    ztdDelGeoBldr(b);
    return spent;
}

// The two polygons side by side, each iteration splitting both (the one
// first that went second the time before).
void grow(benchmark::State &state, polytest::Ring (*shape)(int))
{
    start();
    ztdGeom *g[2] = {record(shape(8000)), record(shape(40000))};
    double spent[2] = {0, 0};
    unsigned long long work[2] = {0, 0};
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            const int which = (pass + round) & 1;
            spent[which] += split(g[which], work[which]);
        }
        round++;
    }
    const double n0 = g[0]->numVerts, n1 = g[1]->numVerts;
    state.counters["corners"] = n1;
    state.counters["time_ratio"] = spent[1] / spent[0];
    state.counters["nlogn_ratio"] = n1 * log2(n1) / (n0 * log2(n0));
    state.counters["work_ratio"] = (double)work[1] / (double)work[0];
    state.counters["seconds_per_split"] = spent[1] / (double)state.iterations();
    ztdDelGeom(g[0]);
    ztdDelGeom(g[1]);
}

void BM_WedgesAtOneCorner(benchmark::State &state)
{
    grow(state, [](int n) { return polytest::wedges(n / 3); });
}

void BM_Crescent(benchmark::State &state) { grow(state, polytest::crescent); }

void BM_Comb(benchmark::State &state)
{
    grow(state, [](int n) { return polytest::comb(n & ~1); });
}

void BM_HolesOneFromAnother(benchmark::State &state)
{
    grow(state, [](int n) { return polytest::keyholes(n, 3, polytest::kChain, 5); });
}

} // namespace

BENCHMARK(BM_WedgesAtOneCorner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crescent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Comb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HolesOneFromAnother)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
