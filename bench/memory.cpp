// Reference counting and getMemory against a bare atomic increment and
// decrement of a counter, measured in the same run. The column
// "x_atomic" is each case's time per iteration divided by the bare pair's.
#include <ztMemory.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace {

double bareNs = 0; // time of one bare atomic pair, set by the first case

// Runs body once per iteration and records the ratio to the bare pair.
template <typename Body>
void timed(benchmark::State &state, Body body, bool baseline = false)
{
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    double ns = std::chrono::duration<double, std::nano>(
                    std::chrono::steady_clock::now() - start).count() /
                (double)state.iterations();
    if (baseline)
        bareNs = ns;
    if (bareNs > 0)
        state.counters["x_atomic"] = ns / bareNs;
}

std::atomic<int> counter{0};

void BareAtomicPair(benchmark::State &state)
{
    timed(state, [] {
        counter.fetch_add(1, std::memory_order_relaxed);
        counter.fetch_sub(1, std::memory_order_acq_rel);
    }, true);
}

struct Blocks {
    void *data;     // a raw block's data pointer
    ztMemory *block; // its block (an object pointer is the block itself)
    std::vector<double> foreign;
    Blocks()
    {
        ztMemory::init();
        data = ztMemory::malloc(64);
        block = ztMemory::getMemory(data);
        foreign.resize(4096);
    }
};

Blocks &blocks()
{
    static Blocks b;
    return b;
}

void MemberPair(benchmark::State &state)
{
    ztMemory *m = blocks().block;
    benchmark::DoNotOptimize(m);
    timed(state, [m] {
        m->ref();
        m->unref();
    });
}

void StaticPairOnObject(benchmark::State &state)
{
    void *p = blocks().block;
    benchmark::DoNotOptimize(p);
    timed(state, [p] {
        ztMemory::ref(p);
        ztMemory::unref(p);
    });
}

void StaticPairOnData(benchmark::State &state)
{
    void *p = blocks().data;
    benchmark::DoNotOptimize(p);
    timed(state, [p] {
        ztMemory::ref(p);
        ztMemory::unref(p);
    });
}

void GetMemoryOnBlock(benchmark::State &state)
{
    void *p = blocks().data;
    timed(state, [p] { benchmark::DoNotOptimize(ztMemory::getMemory(p)); });
}

void GetMemoryOnForeign(benchmark::State &state)
{
    // A plain array of the application: every candidate is examined.
    void *p = blocks().foreign.data() + 2048;
    timed(state, [p] { benchmark::DoNotOptimize(ztMemory::getMemory(p)); });
}

void GetMemoryOnForeignBesideBlock(benchmark::State &state)
{
    // Plain data on a page that holds a live header: the candidates are
    // read and rejected by their type word.
    // Allocated right after a block, from the same run of the heap.
    static void *neighbour = ztMemory::malloc(16);
    static double *beside = new double[2]();
    benchmark::DoNotOptimize(neighbour);
    void *p = beside;
    timed(state, [p] { benchmark::DoNotOptimize(ztMemory::getMemory(p)); });
}

} // namespace

BENCHMARK(BareAtomicPair);
BENCHMARK(MemberPair);
BENCHMARK(StaticPairOnObject);
BENCHMARK(StaticPairOnData);
BENCHMARK(GetMemoryOnBlock);
BENCHMARK(GetMemoryOnForeign);
BENCHMARK(GetMemoryOnForeignBesideBlock);

BENCHMARK_MAIN();
