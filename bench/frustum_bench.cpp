// The frustum sphere test (plain and masked) against a plain six-plane
// test, over a million spheres: wholly inside, wholly outside one facet,
// or mixed (spread over and around the frustum, many near its edges and
// corners). The column "x_plain" is each case's time per sphere divided
// by PlainSixPlanes' on the same set in the same run.
#include <benchmark/benchmark.h>

#include <chrono>

#include "spheresets.h"

namespace {

double plainNs[3]; // per sphere, of the plain test on each set, this run

// Runs `test` over the set named by the argument; records its time per
// sphere as the plain test's (baseline) or reports the ratio to it.
template <typename Test>
void overSet(benchmark::State &state, Test test, bool baseline = false)
{
    const int mix = (int)state.range(0);
    const std::vector<ztSphere> &spheres = sphereSets().spheres[mix];
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int sum = 0;
        for (const ztSphere &s : spheres)
            sum += test(s);
        benchmark::DoNotOptimize(sum);
    }
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                    .count() /
                ((double)state.iterations() * (double)spheres.size());
    if (baseline)
        plainNs[mix] = ns;
    else if (plainNs[mix] > 0)
        state.counters["x_plain"] = ns / plainNs[mix];
    state.SetItemsProcessed(state.iterations() * (int64_t)spheres.size());
}

void PlainSixPlanes(benchmark::State &state)
{
    ztPlane planes[6];
    for (int i = 0; i < 6; i++)
        sphereSets().frustum->getFacet(i, &planes[i]);
    overSet(state, [&planes](const ztSphere &s) { return plainSixPlanes(planes, s); }, true);
}

// The same plain test reading the planes where the frustum keeps them, as
// a culler holding only the frustum would: shows how much of the gap is
// where the planes live rather than what the test does.
void PlainSixPlanesOnFacets(benchmark::State &state)
{
    const ztFrustum *f = sphereSets().frustum;
    overSet(state, [f](const ztSphere &s) { return plainSixPlanes(f->qv_getFacets(), s); });
}

void FrustumSphere(benchmark::State &state)
{
    const ztFrustum *f = sphereSets().frustum;
    overSet(state, [f](const ztSphere &s) { return f->contains(&s); });
}

void FrustumSphereMasked(benchmark::State &state)
{
    const ztFrustum *f = sphereSets().frustum;
    overSet(state, [f](const ztSphere &s) { return f->qv_contains(&s, 0); });
}

// 0: wholly inside, 1: wholly outside, 2: mixed.
BENCHMARK(PlainSixPlanes)->Arg(kInside)->Arg(kOutside)->Arg(kMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSixPlanesOnFacets)->Arg(kInside)->Arg(kOutside)->Arg(kMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(FrustumSphere)->Arg(kInside)->Arg(kOutside)->Arg(kMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(FrustumSphereMasked)->Arg(kInside)->Arg(kOutside)->Arg(kMixed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
