// The hash table's reset after 500 keys, in 577 buckets and in 40,000:
// the reset visits only the buckets in use, so "x_577" (the time of a
// reset against the 577-bucket table's, in the same run) stays near 1,
// where emptying every bucket of the large table ("EveryBucket") costs
// what its size says. "allocs" counts heap allocations per fill-and-reset
// cycle after the first cycle (the steady state), which must be 0.
#include <ztHashTable.h>

#include <benchmark/benchmark.h>

#include <chrono>

#include "alloccount.h"

namespace {

constexpr int numKeys = 500;
int cells[numKeys];
double smallNs = 0;

// Keys k * 40577 land in 500 different buckets of either table, spread
// over the whole of the large one.
void fill(_ztHashTable &t)
{
    for (int k = 0; k < numKeys; k++)
        t.enter((long)k * 40577, &cells[k]);
}

// Times `empty` after each fill (the table filled and emptied once
// before), counting the allocations of both.
template <typename Empty>
void timed(benchmark::State &state, _ztHashTable &table, Empty empty)
{
    fill(table);
    empty();
    double ns = 0;
    long allocated = 0;
    for (auto _ : state) {
        long before = allocations;
        fill(table);
        auto start = std::chrono::steady_clock::now();
        empty();
        auto end = std::chrono::steady_clock::now();
        allocated += allocations - before;
        double d = std::chrono::duration<double, std::nano>(end - start).count();
        state.SetIterationTime(d * 1e-9);
        ns += d;
    }
    ns /= (double)state.iterations();
    if (state.range(0) == 577)
        smallNs = ns;
    if (smallNs > 0)
        state.counters["x_577"] = ns / smallNs;
    state.counters["allocs"] = (double)allocated / (double)state.iterations();
}

void Reset(benchmark::State &state)
{
    _ztHashTable table((int)state.range(0));
    timed(state, table, [&table] { table.reset(); });
}

// What a reset proportional to the table would cost: every bucket emptied.
void EveryBucket(benchmark::State &state)
{
    _ztHashTable table((int)state.range(0));
    timed(state, table, [&table] {
        for (int i = 0; i < table.getNumBuckets(); i++)
            table.getBucket(i)->count = 0;
        table.reset();
    });
}

} // namespace

BENCHMARK(Reset)->Arg(577)->Arg(40000)->UseManualTime();
BENCHMARK(EveryBucket)->Arg(40000)->UseManualTime();

BENCHMARK_MAIN();
