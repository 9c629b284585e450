// Two ways of doing the same work timed in one run: each iteration runs
// both, the one first that went second the time before, so that drift on
// a shared machine falls on both alike.
#ifndef ZT_BENCH_SIDEBYSIDE_H
#define ZT_BENCH_SIDEBYSIDE_H

#include <benchmark/benchmark.h>

#include <chrono>

// Seconds spent in `first` and in `second` over the benchmark's
// iterations, in spent[0] and spent[1].
template <typename First, typename Second>
void alternate(benchmark::State &state, First first, Second second, double spent[2])
{
    spent[0] = spent[1] = 0;
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            const int which = (pass + round) & 1;
            const auto t0 = std::chrono::steady_clock::now();
            if (which == 0)
                first();
            else
                second();
            spent[which] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        round++;
    }
}

#endif
