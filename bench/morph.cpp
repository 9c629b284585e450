// Morphing: 10^6 floats (250,000 elements of 4 floats) blended from 4
// dense sources, against a memcpy of the same 4 MB, both timed in the
// same iterations. "x_memcpy" is the blend's time over the copy's;
// "allocs" counts heap allocations per evaluation after warm-up, which
// must be 0. Argument 0 weighs the sources 0.25 each, argument 1 gives
// them weight 1 (the first becomes a plain copy, the others plain adds).
#include <zt.h>
#include <ztNotify.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string.h>
#include <vector>

#include "alloccount.h"

namespace {

const int kFloatsPerElt = 4, kElts = 250000, kFloats = kFloatsPerElt * kElts, kSrcs = 4;

void MorphAgainstMemcpy(benchmark::State &state)
{
    static bool started = [] {
        ztNotifyLevel(ZT_NFY_FATAL);
        ztInit();
        ztConfig();
        return true;
    }();
    (void)started;
    std::vector<std::vector<float>> sources(kSrcs, std::vector<float>(kFloats));
    for (int s = 0; s < kSrcs; s++)
        for (int i = 0; i < kFloats; i++)
            sources[(size_t)s][(size_t)i] = (float)(i % 97) * 0.5f + (float)s;
    std::vector<float> dst(kFloats), copy(kFloats);
    float *srcs[kSrcs];
    for (int s = 0; s < kSrcs; s++)
        srcs[s] = sources[(size_t)s].data();
    ztMorph *morph = ztNewMorph();
    ztMorphAttr(morph, 0, kFloatsPerElt, kElts, dst.data(), kSrcs, srcs, NULL, NULL);
    float weights[kSrcs];
    for (float &w : weights)
        w = state.range(0) ? 1.0f : 0.25f;
    ztMorphWeights(morph, 0, weights);
    ztEvaluateMorph(morph);
    using clock = std::chrono::steady_clock;
    double blend = 0, plain = 0;
    const long before = allocations;
    for (auto _ : state) {
        const auto t0 = clock::now();
        ztEvaluateMorph(morph);
        const auto t1 = clock::now();
        memcpy(copy.data(), sources[0].data(), sizeof(float) * kFloats);
        benchmark::ClobberMemory();
        const auto t2 = clock::now();
        blend += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = (double)state.iterations();
    state.counters["allocs"] = (double)(allocations - before) / n;
    state.counters["x_memcpy"] = blend / plain;
    state.counters["ms_blend"] = 1e3 * blend / n;
    state.counters["ms_memcpy"] = 1e3 * plain / n;
    benchmark::DoNotOptimize(dst.data());
    benchmark::DoNotOptimize(copy.data());
}

} // namespace

BENCHMARK(MorphAgainstMemcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
