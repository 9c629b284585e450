// The frustum sphere test (plain and masked) against a plain six-plane
// test, over a million spheres: wholly inside, wholly outside one facet,
// or mixed (spread over and around the frustum, many near its edges and
// corners). Compare the times of
// one run as ratios: FrustumSphere/N and FrustumSphereMasked/N against
// PlainSixPlanes/N for the same N.
#include <qv.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

const int kSpheres = 1000000;

enum Mix { kInside = 0, kOutside = 1, kMixed = 2 };

// The plain test: one pass over the six planes, out at the first plane the
// sphere lies wholly outside of; 7 inside all, else 1.
int plainSixPlanes(const ztPlane *planes, const ztSphere &s)
{
    int code = 7;
    for (int i = 0; i < 6; i++) {
        float e = planes[i].normal.dot(s.center) - planes[i].offset;
        if (e > s.radius)
            return 0;
        if (e > -s.radius)
            code = 1;
    }
    return code;
}

struct Scene {
    ztFrustum *frustum;
    std::vector<ztSphere> spheres[3];

    Scene()
    {
        qvInit();
        frustum = new ztFrustum;
        frustum->setNearFar(1, 100);
        ztPlane planes[6];
        for (int i = 0; i < 6; i++)
            frustum->getFacet(i, &planes[i]);
        std::mt19937 rng(1);
        auto uni = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        for (int mix = 0; mix < 3; mix++) {
            std::vector<ztSphere> &out = spheres[mix];
            out.reserve(kSpheres);
            while ((int)out.size() < kSpheres) {
                ztSphere s;
                float y = uni(-20, 120), span = std::max(y, 1.0f) * 0.6f;
                s.center.set(uni(-span, span), y, uni(-span, span));
                s.radius = uni(0.05f, 3);
                int code = frustum->contains(&s);
                // Outside: beyond one facet's plane, so that both tests
                // answer 0 (the edge refinement's extra outside answers
                // are part of the mixed set).
                bool keep = mix == kMixed ||
                            (mix == kInside ? code == 7 : code == 0 && plainSixPlanes(planes, s) == 0);
                if (keep)
                    out.push_back(s);
            }
        }
    }
};

Scene &scene()
{
    static Scene s;
    return s;
}

void PlainSixPlanes(benchmark::State &state)
{
    Scene &sc = scene();
    ztPlane planes[6];
    for (int i = 0; i < 6; i++)
        sc.frustum->getFacet(i, &planes[i]);
    const std::vector<ztSphere> &spheres = sc.spheres[state.range(0)];
    for (auto _ : state) {
        int sum = 0;
        for (const ztSphere &s : spheres)
            sum += plainSixPlanes(planes, s);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)spheres.size());
}

// The same plain test reading the planes where the frustum keeps them, as
// a culler holding only the frustum would: shows how much of the gap is
// where the planes live rather than what the test does.
void PlainSixPlanesOnFacets(benchmark::State &state)
{
    Scene &sc = scene();
    const std::vector<ztSphere> &spheres = sc.spheres[state.range(0)];
    for (auto _ : state) {
        int sum = 0;
        for (const ztSphere &s : spheres)
            sum += plainSixPlanes(sc.frustum->qv_getFacets(), s);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)spheres.size());
}

void FrustumSphere(benchmark::State &state)
{
    Scene &sc = scene();
    const std::vector<ztSphere> &spheres = sc.spheres[state.range(0)];
    for (auto _ : state) {
        int sum = 0;
        for (const ztSphere &s : spheres)
            sum += sc.frustum->contains(&s);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)spheres.size());
}

void FrustumSphereMasked(benchmark::State &state)
{
    Scene &sc = scene();
    const std::vector<ztSphere> &spheres = sc.spheres[state.range(0)];
    for (auto _ : state) {
        int sum = 0;
        for (const ztSphere &s : spheres)
            sum += sc.frustum->qv_contains(&s, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)spheres.size());
}

// 0: wholly inside, 1: wholly outside, 2: mixed.
BENCHMARK(PlainSixPlanes)->Arg(kInside)->Arg(kOutside)->Arg(kMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSixPlanesOnFacets)->Arg(kInside)->Arg(kOutside)->Arg(kMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(FrustumSphere)->Arg(kInside)->Arg(kOutside)->Arg(kMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(FrustumSphereMasked)->Arg(kInside)->Arg(kOutside)->Arg(kMixed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
