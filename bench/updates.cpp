// A frame's update list as a queue carries it: each frame opens a list,
// records 1000 changes (1000 objects, one update each), lets its client
// take the list and recycles the lists the client has passed. One
// iteration is 1000 frames. "allocs" counts heap allocations per 1000
// frames after the first 1000 (the warm-up, which makes the links and the
// records), which must be 0. "x_enter" is the time per recorded change
// against entering the same keys into a bare hash table that is reset
// each frame, in the same run.
#include <ztBuffer.h>
#include <ztHashTable.h>
#include <ztInit.h>
#include <ztNotify.h>
#include <ztUpdateQueue.h>

#include <benchmark/benchmark.h>

#include <chrono>

#include "alloccount.h"

namespace {

constexpr int numFrames = 1000;
constexpr int numChanges = 1000;
constexpr int firstId = 128;
constexpr int code = 44;

double enterNs = 0;

void configure()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ztNotifyLevel(ZT_NFY_FATAL);
    ztInit();
    ztConfig();
}

// Runs `frame` numFrames times per iteration, after one warm-up run.
template <typename Frame>
void frames(benchmark::State &state, Frame frame, bool baseline)
{
    for (int f = 0; f < numFrames; f++)
        frame();
    long allocated = 0;
    double ns = 0;
    for (auto _ : state) {
        const long before = allocations;
        auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < numFrames; f++)
            frame();
        auto end = std::chrono::steady_clock::now();
        allocated += allocations - before;
        const double d = std::chrono::duration<double, std::nano>(end - start).count();
        state.SetIterationTime(d * 1e-9);
        ns += d;
    }
    ns /= (double)state.iterations() * numFrames * numChanges;
    if (baseline)
        enterNs = ns;
    state.counters["ns_per_change"] = ns;
    state.counters["allocs"] = (double)allocated / (double)state.iterations();
    if (enterNs > 0)
        state.counters["x_enter"] = ns / enterNs;
}

void BareHashTable(benchmark::State &state)
{
    _ztHashTable table(1021);
    static int cell;
    frames(
        state,
        [&table] {
            table.reset();
            for (int i = 0; i < numChanges; i++)
                table.enter(((long)(firstId + i) << 8) | code, &cell);
        },
        true);
}

void QueuedFrames(benchmark::State &state)
{
    configure();
    ztUpdateQueue *queue = ztNewUpdateQueue(1, NULL);
    ztBuffer *dst = _ztAppBuffer, *src = _ztAppBuffer;
    frames(
        state,
        [queue, dst, src] {
            queue->startUpdate();
            _ztUpdateList *list = queue->getCurrentUpdateList();
            for (int i = 0; i < numChanges; i++)
                list->append(firstId + i, code);
            queue->executeUpdates(0, dst, src);
            queue->cleanUpdates();
        },
        false);
    queue->destroy();
}

} // namespace

BENCHMARK(BareHashTable)->UseManualTime();
BENCHMARK(QueuedFrames)->UseManualTime();

BENCHMARK_MAIN();
