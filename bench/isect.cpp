// Geometry-set intersection: 32 segments through a set of 20,000 random
// triangles (a triangle strip pile), with and without the triangle cache.
// Compare the times of one run as the ratio Cached / Uncached. Also
// counts the heap allocations per call after the first (must be 0).
#include <qv.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "alloccount.h"

namespace {

const int kStrips = 1000, kStripLen = 22; // 20 triangles each

struct Scene {
    std::vector<float> coords;
    std::vector<int> lengths;
    ztSegSet segs;

    Scene()
    {
        qvInit();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> c(-1, 1), d(-0.05f, 0.05f);
        for (int s = 0; s < kStrips; s++) {
            float x = c(rng), y = c(rng), z = c(rng);
            for (int v = 0; v < kStripLen; v++)
                coords.insert(coords.end(), {x + 0.02f * (float)(v / 2) + d(rng),
                                             y + 0.05f * (float)(v % 2) + d(rng), z + d(rng)});
            lengths.push_back(kStripLen);
        }
        segs = ztSegSet();
        segs.segMode = ZTSS_TRIS | ZTSS_NORMALS;
        segs.segIsectMask = 0xffffffffu;
        segs.activeSegs = 0xffffffffu;
        for (int i = 0; i < 32; i++) {
            ztSeg &s = segs.segments[i];
            s.pos.set(c(rng), c(rng), 2);
            s.dir.set(0, 0, -1);
            s.length = 4;
        }
    }
    ztGeoSet *make(bool cached)
    {
        ztGeoSet *g = ztNewGSet(NULL);
        g->setPrimType(ZTGS_TRISTRIPS);
        g->setNumPrims(kStrips);
        g->setPrimLengths(lengths.data());
        g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords.data(), NULL);
        g->setIsectMask(0, cached ? ZTTRAV_IS_CACHE : 0, 0);
        return g;
    }
};

Scene &scene()
{
    static Scene s;
    return s;
}

void run(benchmark::State &state, bool cached)
{
    Scene &sc = scene();
    ztGeoSet *g = sc.make(cached);
    ztHit **hits[32];
    ztSegSet segs = sc.segs;
    int found = 0;
    for (auto _ : state) {
        segs = sc.segs;
        found = g->isect(&segs, hits);
        benchmark::DoNotOptimize(found);
    }
    // Calls after the first allocate nothing.
    long before = allocations;
    for (int k = 0; k < 10; k++) {
        segs = sc.segs;
        g->isect(&segs, hits);
    }
    double allocs = (double)(allocations - before) / 10.0;
    state.counters["hits"] = found;
    state.counters["allocs/call"] = allocs;
    g->checkDelete();
}

void Uncached(benchmark::State &state) { run(state, false); }
void Cached(benchmark::State &state) { run(state, true); }

BENCHMARK(Uncached);
BENCHMARK(Cached);

} // namespace

BENCHMARK_MAIN();
