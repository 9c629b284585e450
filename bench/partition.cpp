// Spatial partitions: segments per second through a partition of 100 x 100
// cells over 10^4 geodes (terrain tiles of two triangles) against the same
// partition intersected as a plain group, timed alternately in one run
// (height probes straight down, and lines of sight across the terrain);
// and the processor time a build takes (grid search, binning) for 10^3,
// 10^4 and 5 x 10^4 geometry sets, scattered at random or as the tiles of
// a regular terrain.
#include <zt.h>
#include <ztGeoSet.h>
#include <ztNotify.h>

#include <benchmark/benchmark.h>

#include "sidebyside.h"

#include <time.h>
#include <random>
#include <vector>

namespace {

void start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ztNotifyLevel(ZT_NFY_FATAL);
    ztInit();
    ztConfig();
}

// A set of two triangles over [x, x + s] x [y, y + s] at heights from h.
ztGeoSet *tile(float x, float y, float s, const float h[4])
{
    float *c = static_cast<float *>(ztMemory::malloc(18 * sizeof(float), NULL));
    const float corners[6][3] = {{x, y, h[0]},         {x + s, y, h[1]},     {x + s, y + s, h[2]},
                                 {x, y, h[0]},         {x + s, y + s, h[2]}, {x, y + s, h[3]}};
    for (int v = 0; v < 6; v++)
        for (int k = 0; k < 3; k++)
            c[3 * v + k] = corners[v][k];
    ztGeoSet *gs = new ztGeoSet;
    gs->setPrimType(ZTGS_TRIS);
    gs->setNumPrims(2);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, c, NULL);
    return gs;
}

// side x side tiles of size 10 over rolling ground, each in its own geode
// under the partition.
ztPartition *terrain(int side, std::mt19937 &rng)
{
    std::uniform_real_distribution<float> bump(-0.5f, 0.5f);
    auto height = [&](int i, int j) { return 5.0f * sinf(i * 0.07f) * cosf(j * 0.05f) + bump(rng); };
    ztPartition *part = new ztPartition;
    part->ref();
    for (int i = 0; i < side; i++) {
        for (int j = 0; j < side; j++) {
            const float h[4] = {height(i, j), height(i + 1, j), height(i + 1, j + 1),
                                height(i, j + 1)};
            ztGeode *g = new ztGeode;
            g->nb_addGSet(tile(10.0f * (float)i, 10.0f * (float)j, 10.0f, h));
            part->nb_addChild(g);
        }
    }
    return part;
}

void Segments(benchmark::State &state)
{
    start();
    std::mt19937 rng(6199);
    static ztPartition *part = nullptr;
    if (part == nullptr) {
        part = terrain(100, rng);
        const float spacing[3] = {10, 10, 10};
        part->nb_setAttr(ZTPART_MIN_SPACING, spacing);
        part->nb_setAttr(ZTPART_MAX_SPACING, spacing);
        part->nb_build();
    }
    const bool probes = state.range(0) == 0;
    std::uniform_real_distribution<float> at(0, 1000), unit(-1, 1);
    std::vector<ztSegSet> sets(8);
    for (ztSegSet &set : sets) {
        memset(&set, 0, sizeof set);
        set.segMode = ZTSS_TRIS;
        set.segIsectMask = 0xffffffffu;
        set.activeSegs = 0xffffffffu;
        for (ztSeg &s : set.segments) {
            ztVec3 a(at(rng), at(rng), 20), b;
            if (probes) {
                b = a;
                b[2] = -20;
            } else {
                b.set(at(rng), at(rng), -5);
            }
            s.makePts(a, b);
        }
    }
    ztHit **hits[ZT_MAX_SEGS];
    int hit = 0;
    auto run = [&](int extra) {
        return [&, extra] {
            for (ztSegSet set : sets) {
                set.segMode |= extra;
                hit = part->nb_isect(&set, hits);
            }
        };
    };
    double spent[2];
    alternate(state, run(0), run(ZTPART_ISECT_GROUP), spent);
    const double n = (double)state.iterations() * sets.size() * ZT_MAX_SEGS;
    const int *cells = part->zt_getNumCells();
    state.counters["cells"] = cells[0] * cells[1] * cells[2];
    state.counters["segs_s_grid"] = n / spent[0];
    state.counters["segs_s_group"] = n / spent[1];
    state.counters["x_grid_speedup"] = spent[1] / spent[0];
    state.counters["hits_last"] = hit;
}
BENCHMARK(Segments)->Arg(0)->Arg(1)->ArgNames({"lines_of_sight"})->Unit(benchmark::kMillisecond);

// The processor time of one build of `part` (grid search and binning)
// and the cells it chose.
void timeBuild(benchmark::State &state, ztPartition *part)
{
    // Processor time, so that other work on the machine does not count.
    auto cpu = [] {
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
    };
    double seconds = 0;
    for (auto _ : state) {
        const double t0 = cpu();
        part->nb_build();
        seconds += cpu() - t0;
    }
    const int *cells = part->zt_getNumCells();
    state.counters["cpu_s_build"] = seconds / (double)state.iterations();
    state.counters["cells"] = cells[0] * cells[1] * cells[2];
}

void Build(benchmark::State &state)
{
    start();
    const int sets = (int)state.range(0);
    std::mt19937 rng(6198);
    // Random small triangle sets over a square whose side grows with the
    // count, so that the density stays alike.
    const float side = 10.0f * sqrtf((float)sets);
    std::uniform_real_distribution<float> at(0, side), size(1, 12), z(0, 20);
    ztPartition *part = new ztPartition;
    part->ref();
    for (int i = 0; i < sets; i++) {
        const float x = at(rng), y = at(rng), s = size(rng);
        const float h[4] = {z(rng), z(rng), z(rng), z(rng)};
        ztGeode *g = new ztGeode;
        g->nb_addGSet(tile(x, y, s, h));
        part->nb_addChild(g);
    }
    timeBuild(state, part);
}
BENCHMARK(Build)->Arg(1000)->Arg(10000)->Arg(50000)->ArgNames({"sets"})->Iterations(1)
    ->Unit(benchmark::kSecond);

// The same counts as the tiles of a regular terrain (side x side tiles
// in a square), with no spacing given.
void BuildTerrain(benchmark::State &state)
{
    start();
    std::mt19937 rng(6197);
    ztPartition *part = terrain((int)state.range(0), rng);
    timeBuild(state, part);
}
BENCHMARK(BuildTerrain)->Arg(32)->Arg(100)->Arg(224)->ArgNames({"side"})->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
