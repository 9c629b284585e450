// How flattening grows with the copies it makes: ztFlatten over n shared
// instances (n static transforms over one shared group of one geode), over
// a transform holding n entries of one geode, and
// the load of an OpenFlight file whose group, holding one face, is
// replicated n times (the loader flattens the copies it makes; loaded
// with its clean pass on and off). And how taking wide groups apart grows
// with their children: the deletion of a group of n geodes and of a group
// of n groups sharing one geode (ztDelete and the frame's deferred
// deletion that destroys them), and n children removed one at a time by
// ztRemoveChild, from the front and from the back of the list. Each
// benchmark runs size n and a smaller size side by side and reports the
// growth exponent log(t(n) / t(small)) / log(n / small) (1 linear, 2
// quadratic; goal: at most 1.3) and the processor seconds at size n.
#include <benchmark/benchmark.h>

#include "fltbench.h"

#include <zt.h>
#include <ztNotify.h>
#include <ztflt.h>

#include <math.h>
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

// One triangle in a geode.
ztGeode *triangle()
{
    ztGeoSet *g = ztNewGSet(NULL);
    ztVec3 *v = (ztVec3 *)ztMalloc(3 * sizeof(ztVec3), NULL);
    v[0].set(0, 0, 0);
    v[1].set(1, 0, 0);
    v[2].set(0, 1, 0);
    ztGSetAttr(g, ZTGS_COORD3, ZTGS_PER_VERTEX, v, NULL);
    ztGSetPrimType(g, ZTGS_TRIS);
    ztGSetNumPrims(g, 1);
    ztGeode *geode = ztNewGeode();
    ztAddGSet(geode, g);
    return geode;
}

// n translations under the root, each holding the one shared group.
ztGroup *instances(int n)
{
    ztGroup *shared = ztNewGroup();
    ztAddChild(shared, (ztNode *)triangle());
    ztGroup *root = ztNewGroup();
    for (int k = 0; k < n; k++) {
        ztMatrix m;
        m.makeTrans((float)k, 0, 0);
        ztSCS *scs = ztNewSCS(&m);
        ztAddChild((ztGroup *)scs, (ztNode *)shared);
        ztAddChild(root, (ztNode *)scs);
    }
    return root;
}

// A translation over n entries of one geode: each entry becomes a
// transformed copy of its own, in its place.
ztGroup *wide(int n)
{
    ztMatrix m;
    m.makeTrans(1, 2, 3);
    ztSCS *root = ztNewSCS(&m);
    ztGeode *shared = triangle();
    for (int k = 0; k < n; k++)
        ztAddChild((ztGroup *)root, (ztNode *)shared);
    return (ztGroup *)root;
}

// A file whose group holds one face and is replicated n times, one
// unit along x each time.
Bytes replicated(int n)
{
    flttest::VertexPalette pal;
    const std::vector<int> v = {pal.add(flttest::Vtx(0, 0, 0)), pal.add(flttest::Vtx(1, 0, 0)),
                                pal.add(flttest::Vtx(0, 1, 0))};
    std::vector<Rec> recs{flttest::header()};
    flttest::append(recs, pal.recs);
    recs.insert(recs.end(),
                {flttest::named(Rec(2, 44), "top"), Rec(10, 4), flttest::named(Rec(2, 44), "r"),
                 flttest::translation(1, 0, 0),
                 Rec(60, 8).u16(4, (uint32_t)n), Rec(10, 4), flttest::face("f"), Rec(10, 4),
                 flttest::vertexList(v), Rec(11, 4), Rec(11, 4), Rec(11, 4)});
    return flttest::join(recs);
}

// Each iteration runs both sizes (the one first that went second the time
// before); run(k) answers the processor seconds of size k's timed part.
template <class Run> void sideBySide(benchmark::State &state, const int *sizes, Run run)
{
    double spent[2] = {0, 0};
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            const int which = (pass + round) & 1;
            spent[which] += run(which);
        }
        round++;
    }
    state.counters["growth_exponent"] =
        log(spent[1] / spent[0]) / log((double)sizes[1] / (double)sizes[0]);
    state.counters["cpu_seconds"] = spent[1] / (double)state.iterations();
}

// ztFlatten alone (building and deleting the graphs is not timed), the
// small and the large graph in turn.
void flattenGrowth(benchmark::State &state, ztGroup *(*build)(int))
{
    start();
    const int sizes[2] = {(int)state.range(0) / 2, (int)state.range(0)};
    sideBySide(state, sizes, [&](int which) {
        ztGroup *root = build(sizes[which]);
        const double t0 = cpuSeconds();
        ztFlatten((ztNode *)root, 0);
        const double spent = cpuSeconds() - t0;
        ztDelete(root);
        loadertest::settle();
        return spent;
    });
}

void SharedInstances(benchmark::State &state) { flattenGrowth(state, instances); }

void WideGroup(benchmark::State &state) { flattenGrowth(state, wide); }

// The whole load, flattening on, of 8,192 and of n copies; the loader's
// clean pass on (1) or off (0).
void ReplicatedGroup(benchmark::State &state)
{
    start();
    ztdConverterMode_flt(ZTFLT_CLEAN, (int)state.range(1));
    const int sizes[2] = {8192, (int)state.range(0)};
    const File files[2] = {File(replicated(sizes[0])), File(replicated(sizes[1]))};
    sideBySide(state, sizes, [&](int which) {
        return load(files[which], state);
    });
    ztdConverterMode_flt(ZTFLT_CLEAN, 1);
}

// n geodes, sharing one triangle, under one group.
ztGroup *geodes(int n)
{
    ztGroup *root = ztNewGroup();
    ztGeode *first = triangle();
    ztGeoSet *shared = ztGetGSet(first, 0);
    ztAddChild(root, (ztNode *)first);
    for (int k = 1; k < n; k++) {
        ztGeode *g = ztNewGeode();
        ztAddGSet(g, shared);
        ztAddChild(root, (ztNode *)g);
    }
    return root;
}

// n groups under one group, each holding the one shared geode (which has
// n parents).
ztGroup *instancedGeode(int n)
{
    ztGroup *root = ztNewGroup();
    ztGeode *shared = triangle();
    for (int k = 0; k < n; k++) {
        ztGroup *g = ztNewGroup();
        ztAddChild(g, (ztNode *)shared);
        ztAddChild(root, (ztNode *)g);
    }
    return root;
}

// ztDelete of the root and the frame's deletion that destroys the graph
// (building it is not timed), the small and the large graph in turn.
void deletionGrowth(benchmark::State &state, ztGroup *(*build)(int))
{
    start();
    const int sizes[2] = {(int)state.range(0) / 2, (int)state.range(0)};
    sideBySide(state, sizes, [&](int which) {
        ztGroup *root = build(sizes[which]);
        loadertest::settle();
        const double t0 = cpuSeconds();
        ztDelete(root);
        loadertest::settle();
        return cpuSeconds() - t0;
    });
}

void DeleteGeodes(benchmark::State &state) { deletionGrowth(state, geodes); }

void DeleteInstancedGeode(benchmark::State &state) { deletionGrowth(state, instancedGeode); }

// Every child of a group removed by ztRemoveChild and deleted, the first
// child each time (range 1: 0) or the last (1); the group holds n geodes
// (range 2: 0) or n groups sharing one geode (1), whose parent entries
// then go one by one, in the order they came or the reverse.
void RemoveChildren(benchmark::State &state)
{
    start();
    const bool fromBack = state.range(1) != 0;
    ztGroup *(*build)(int) = state.range(2) != 0 ? instancedGeode : geodes;
    const int sizes[2] = {(int)state.range(0) / 2, (int)state.range(0)};
    sideBySide(state, sizes, [&](int which) {
        ztGroup *root = build(sizes[which]);
        loadertest::settle();
        const double t0 = cpuSeconds();
        for (int left = ztGetNumChildren(root); left > 0; left--) {
            ztNode *child = ztGetChild(root, fromBack ? left - 1 : 0);
            ztRemoveChild(root, child);
            ztDelete(child);
        }
        const double spent = cpuSeconds() - t0;
        ztDelete(root);
        loadertest::settle();
        return spent;
    });
}

} // namespace

BENCHMARK(SharedInstances)->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(WideGroup)->Arg(40000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ReplicatedGroup)
    ->Args({32767, 1})
    ->Args({32767, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
// Sizes up to 160,000, each run three times beside the half.
BENCHMARK(DeleteGeodes)->Arg(40000)->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DeleteInstancedGeode)
    ->Arg(40000)
    ->Arg(80000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(RemoveChildren)
    ->ArgsProduct({{40000, 80000, 160000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_MAIN();
