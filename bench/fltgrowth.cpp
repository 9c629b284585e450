// How an OpenFlight load's time grows with what makes a small file costly:
// the corners of one concave face (a thin crescent), the copies of a face
// (a face replicate), sibling LODs (of one centre and one range; spread
// with one large member among them) and groups of one face each. Each
// benchmark loads the file of size n and the one of size n / 2 side by
// side and reports the growth exponent log2(t(n) / t(n / 2)) (1 linear,
// 2 quadratic, 3 cubic) and the processor seconds of one load of size n
// (goal: under a second for 4,095 copies and 4,000 siblings; an exponent
// of at most 1.3 for siblings and groups up to 160,000, and for corners
// up to 16,382, the most a vertex list holds, with under 0.25 s for
// 16,382). BM_Cleaning loads n one-face groups with cleaning on and off
// and reports the ratio of their times (goal: under 2 at 160,000);
// BM_ReplicatedFace loads a face of 2,000 corners copied 4,095 times
// (9 KB), which the load's triangle budget bounds, and reports its
// seconds and the process's peak memory (run it alone for that figure).
// BM_SwitchChildren loads a switch of n children, grouped by a mask that
// selects them all (range 1: 0), or each put under a switch of its own,
// as a node callback's data of -1 asks (1); goal: an exponent of at most
// 1.3 up to 160,000. Only the loads are timed, not the deletion of what
// they made.
#include <benchmark/benchmark.h>

#include "fltbench.h"

#include <zt.h>
#include <ztNotify.h>
#include <ztflt.h>

#include <math.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace fltbench;

using flttest::Bytes;
using flttest::Rec;

Rec push() { return Rec(10, 4); }
Rec pop() { return Rec(11, 4); }

// A thin crescent of n corners: an arc of radius 10 over half a turn and
// back along radius 9.9.
std::vector<flttest::Vtx> crescent(int n)
{
    std::vector<flttest::Vtx> v;
    const int outer = (n + 1) / 2, inner = n - outer;
    for (int i = 0; i < outer; i++) {
        const double a = M_PI * i / (outer - 1);
        v.push_back(flttest::Vtx(10 * cos(a), 10 * sin(a), 0));
    }
    for (int i = 0; i < inner; i++) {
        const double a = M_PI * (inner - 1 - i) / (inner - 1);
        v.push_back(flttest::Vtx(9.9 * cos(a), 9.9 * sin(a), 0));
    }
    return v;
}

// An object holding one crescent face of `corners`, copied `copies`
// times along z.
Bytes faceFile(int corners, int copies)
{
    flttest::VertexPalette pal;
    std::vector<int> v;
    for (const flttest::Vtx &c : crescent(corners))
        v.push_back(pal.add(c));
    std::vector<Rec> recs{flttest::header()};
    flttest::append(recs, pal.recs);
    recs.insert(recs.end(), {flttest::named(Rec(4, 28), "obj"), push(), flttest::face("c")});
    if (copies > 0) {
        recs.insert(recs.end(), {flttest::translation(0, 0, 0.5f), Rec(60, 8).u16(4, (uint32_t)copies)});
    }
    recs.insert(recs.end(), {push(), flttest::vertexList(v), pop(), pop()});
    return flttest::join(recs);
}

// n LOD records of one centre and one range under a group.
Bytes siblingsFile(int n)
{
    std::vector<Rec> recs{flttest::header(), flttest::named(Rec(2, 44), "g"), push()};
    for (int i = 0; i < n; i++)
        recs.push_back(Rec(73, 80).f64(16, 100.0).f64(24, 0.0).f64(40, 5.0));
    recs.push_back(pop());
    return flttest::join(recs);
}

// n groups of one triangle each under one group.
Bytes groupsFile(int n)
{
    flttest::VertexPalette pal;
    const std::vector<int> v{pal.add(flttest::Vtx(0, 0, 0)), pal.add(flttest::Vtx(1, 0, 0)),
                             pal.add(flttest::Vtx(0, 1, 0))};
    std::vector<Rec> recs{flttest::header()};
    flttest::append(recs, pal.recs);
    recs.insert(recs.end(), {flttest::named(Rec(2, 44), "top"), push()});
    const Rec group = flttest::named(Rec(2, 44), "g"), face = flttest::face("f"),
              list = flttest::vertexList(v);
    for (int i = 0; i < n; i++)
        recs.insert(recs.end(), {group, push(), face, push(), list, pop(), pop()});
    recs.push_back(pop());
    return flttest::join(recs);
}

// n sibling LODs of one range, each over a triangle of its own 100 apart
// on a square grid, and one LOD over a triangle as wide as the grid.
Bytes spreadLODsFile(int n)
{
    flttest::VertexPalette pal;
    const std::vector<int> small{pal.add(flttest::Vtx(0, 0, 0)), pal.add(flttest::Vtx(1, 0, 0)),
                                 pal.add(flttest::Vtx(0, 1, 0))};
    const int side = (int)ceil(sqrt((double)n));
    const double wide = 100.0 * side;
    const std::vector<int> large{pal.add(flttest::Vtx(0, 0, 0)), pal.add(flttest::Vtx(wide, 0, 0)),
                                 pal.add(flttest::Vtx(0, wide, 0))};
    std::vector<Rec> recs{flttest::header()};
    flttest::append(recs, pal.recs);
    recs.insert(recs.end(), {flttest::named(Rec(2, 44), "g"), push()});
    auto lod = [&](double x, double y, const std::vector<int> &v) {
        recs.insert(recs.end(), {Rec(73, 80).f64(16, 1000.0).f64(24, 0.0).f64(40, x).f64(48, y),
                                 push(), flttest::face("f"), push(), flttest::vertexList(v), pop(),
                                 pop()});
    };
    lod(wide / 2, wide / 2, large);
    for (int i = 0; i < n; i++)
        lod(100.0 * (i % side), 100.0 * (i / side), small);
    recs.push_back(pop());
    return flttest::join(recs);
}

// A switch over n groups and one mask that selects them all.
Bytes switchFile(int n)
{
    const int words = (n + 31) / 32;
    Rec sw(96, 28 + 4 * words);
    sw.u32(16, 0).u32(20, 1).u32(24, (uint32_t)words);
    for (int j = 0; j < words; j++)
        sw.u32(28 + 4 * j, j < n / 32 ? 0xffffffffu : (1u << (n % 32)) - 1);
    std::vector<Rec> recs{flttest::header(), flttest::named(sw, "sw"), push()};
    recs.insert(recs.end(), (size_t)n, flttest::named(Rec(2, 44), "g"));
    recs.push_back(pop());
    return flttest::join(recs);
}

// A face of 2,000 corners in a few bytes (a square's corners 500 times
// over) copied `copies` times.
Bytes squaresFile(int copies)
{
    flttest::VertexPalette pal;
    const int sq[4] = {pal.add(flttest::Vtx(0, 0, 0)), pal.add(flttest::Vtx(1, 0, 0)),
                       pal.add(flttest::Vtx(1, 1, 0)), pal.add(flttest::Vtx(0, 1, 0))};
    std::vector<int> v;
    for (int i = 0; i < 2000; i++)
        v.push_back(sq[i % 4]);
    std::vector<Rec> recs{flttest::header()};
    flttest::append(recs, pal.recs);
    recs.insert(recs.end(), {flttest::named(Rec(4, 28), "obj"), push(), flttest::face("s"),
                             flttest::translation(1, 0, 0),
                             Rec(60, 8).u16(4, (uint32_t)copies), push(), flttest::vertexList(v),
                             pop(), pop()});
    return flttest::join(recs);
}

// The two files side by side, each iteration loading both (the one first
// that went second the time before): the growth exponent and a load's
// processor seconds.
void grow(benchmark::State &state, const Bytes &small, const Bytes &large)
{
    start();
    const File files[2] = {File(small), File(large)};
    double spent[2] = {0, 0};
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            const int which = (pass + round) & 1;
            spent[which] += load(files[which], state);
        }
        round++;
    }
    state.counters["growth_exponent"] = log2(spent[1] / spent[0]);
    state.counters["cpu_seconds_per_load"] = spent[1] / (double)state.iterations();
}

void BM_Corners(benchmark::State &state)
{
    const int n = (int)state.range(0);
    grow(state, faceFile(n / 2, 0), faceFile(n, 0));
}

void BM_Copies(benchmark::State &state)
{
    const int n = (int)state.range(0);
    grow(state, faceFile(64, n / 2), faceFile(64, n));
}

void BM_Siblings(benchmark::State &state)
{
    const int n = (int)state.range(0);
    grow(state, siblingsFile(n / 2), siblingsFile(n));
}

void BM_OneFaceGroups(benchmark::State &state)
{
    const int n = (int)state.range(0);
    grow(state, groupsFile(n / 2), groupsFile(n));
}

void BM_SpreadLODs(benchmark::State &state)
{
    const int n = (int)state.range(0);
    grow(state, spreadLODsFile(n / 2), spreadLODsFile(n));
}

// The file of n one-face groups loaded with cleaning on and off in turn:
// the ratio of their times.
void BM_Cleaning(benchmark::State &state)
{
    start();
    const File file(groupsFile((int)state.range(0)));
    const int clean = ztdGetConverterMode_flt(ZTFLT_CLEAN);
    double spent[2] = {0, 0};
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            const int which = (pass + round) & 1;
            ztdConverterMode_flt(ZTFLT_CLEAN, which);
            spent[which] += load(file, state);
        }
        round++;
    }
    ztdConverterMode_flt(ZTFLT_CLEAN, clean);
    state.counters["clean_over_unclean"] = spent[1] / spent[0];
    state.counters["cpu_seconds_per_load"] = spent[1] / (double)state.iterations();
}

void noNodeCallback(ztNode *, int, void *, void *, void *) {}

void BM_SwitchChildren(benchmark::State &state)
{
    const int n = (int)state.range(0);
    const bool ownSwitches = state.range(1) != 0;
    fltRegisterNodeFuncType callback = noNodeCallback;
    int32_t data = -1;
    if (ownSwitches) {
        ztdConverterAttr_flt(ZTFLT_REGISTER_NODE, &callback);
        ztdConverterAttr_flt(ZTFLT_REGISTER_NODE_DATA, &data);
    }
    grow(state, switchFile(n / 2), switchFile(n));
    ztdConverterAttr_flt(ZTFLT_REGISTER_NODE, NULL);
    ztdConverterAttr_flt(ZTFLT_REGISTER_NODE_DATA, NULL);
}

void BM_ReplicatedFace(benchmark::State &state)
{
    start();
    const Bytes bytes = squaresFile(4095);
    const File file(bytes);
    double spent = 0;
    for (auto _ : state)
        spent += load(file, state);
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    state.counters["file_bytes"] = (double)bytes.size();
    state.counters["cpu_seconds_per_load"] = spent / (double)state.iterations();
    state.counters["peak_rss_mb"] = (double)u.ru_maxrss / 1024.0;
}

} // namespace

BENCHMARK(BM_Corners)
    ->Arg(1023)
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(8192)
    ->Arg(16382)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_Copies)->Arg(1023)->Arg(4095)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Siblings)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Sizes up to 160,000, each loaded three times beside the half.
BENCHMARK(BM_Siblings)->Arg(40000)->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpreadLODs)->Arg(40000)->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OneFaceGroups)->Arg(40000)->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SwitchChildren)
    ->Args({40000, 0})
    ->Args({80000, 0})
    ->Args({160000, 0})
    ->Args({40000, 1})
    ->Args({80000, 1})
    ->Args({160000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Cleaning)->Arg(160000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplicatedFace)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
