// Bounds built over finite values only, against the plain loop without
// that test: a geometry set's box recomputed over 65,536 vertices (as the
// terrain's output sets are every frame), and a box grown point by point
// (as the terrain's ring boxes are). The two are timed alternately in each
// iteration; "x_plain" is the toolkit's time over the plain loop's.
#include <ztBox.h>
#include <ztGeoSet.h>
#include <ztMemory.h>
#include <qvInit.h>

#include "sidebyside.h"

#include <random>
#include <vector>

namespace {

const int kVerts = 65536;

std::vector<float> randomCoords()
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1000.0f, 1000.0f);
    std::vector<float> v(3 * (size_t)kVerts);
    for (float &c : v)
        c = u(rng);
    return v;
}

// The box of the first n vertices as the bound was computed before it
// left out values that are not finite.
ztBox plainBox(const float *v, int n)
{
    ztBox b;
    b.min.set(v[0], v[1], v[2]);
    b.max.set(v[0], v[1], v[2]);
    for (int k = 1; k < n; k++)
        for (int a = 0; a < 3; a++) {
            const float x = v[3 * k + a];
            if (x < b.min[a])
                b.min[a] = x;
            if (x > b.max[a])
                b.max[a] = x;
        }
    return b;
}

void report(benchmark::State &state, const double spent[2])
{
    const double n = (double)state.iterations() * kVerts;
    state.counters["ns_vertex"] = spent[0] * 1e9 / n;
    state.counters["plain_ns_vertex"] = spent[1] * 1e9 / n;
    state.counters["x_plain"] = spent[0] / spent[1];
}

void GeoSetBoxAgainstPlainLoop(benchmark::State &state)
{
    static const bool started = (qvInit(), true);
    (void)started;
    const std::vector<float> src = randomCoords();
    float *coords = (float *)ztMemory::malloc((unsigned int)(src.size() * sizeof(float)));
    std::copy(src.begin(), src.end(), coords);
    ztGeoSet *g = new ztGeoSet;
    g->setPrimType(ZTGS_TRIS);
    g->setNumPrims(kVerts / 3);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    ztBox a, b;
    double spent[2];
    alternate(
        state,
        [&] {
            g->setBound(NULL, 2);
            g->getBound(&a);
            benchmark::DoNotOptimize(a);
        },
        [&] {
            b = plainBox(coords, kVerts / 3 * 3);
            benchmark::DoNotOptimize(b);
        },
        spent);
    report(state, spent);
    g->checkDelete();
}
BENCHMARK(GeoSetBoxAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

void BoxGrownByPointsAgainstPlainLoop(benchmark::State &state)
{
    const std::vector<float> src = randomCoords();
    ztBox a, b;
    double spent[2];
    alternate(
        state,
        [&] {
            a.makeEmpty();
            for (int k = 0; k < kVerts; k++)
                a.extendBy(ztVec3(src[3 * k], src[3 * k + 1], src[3 * k + 2]));
            benchmark::DoNotOptimize(a);
        },
        [&] {
            b = plainBox(src.data(), kVerts);
            benchmark::DoNotOptimize(b);
        },
        spent);
    report(state, spent);
}
BENCHMARK(BoxGrownByPointsAgainstPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
