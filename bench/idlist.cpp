// Resolving ids through an id list, the way every group reaches its
// children: 10^6 objects of the application buffer, read in list order
// through the current buffer's id table, against reading the same
// objects from a plain pointer array. The column "x_plain" is each case's
// time per access divided by the plain array's, measured in the same run.
#include <ztBuffer.h>
#include <ztIdList.h>
#include <ztInit.h>
#include <ztUpdatable.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int numObjects = 1000000;

class Item : public ztUpdatable {
public:
    explicit Item(ztBuffer *buffer) : ztUpdatable(buffer, 1) {}
    ztUpdatable *zt_bufferClone(ztBuffer *) override { return NULL; }
};

struct Objects {
    _ztUpdatableList list{numObjects};
    std::vector<ztUpdatable *> plain;
    Objects()
    {
        ztInit();
        ztConfig();
        for (int i = 0; i < numObjects; i++) {
            Item *item = new Item(_ztAppBuffer);
            list.append(item);
            plain.push_back(item);
        }
        _ztAppBuffer->zt_prepareNewUpdatables(0);
    }
};

Objects &objects()
{
    static Objects o;
    return o;
}

double plainNs = 0;

template <typename Body>
void timed(benchmark::State &state, Body body, bool baseline = false)
{
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() -
                                                         start).count() /
                ((double)state.iterations() * numObjects);
    if (baseline)
        plainNs = ns;
    if (plainNs > 0)
        state.counters["x_plain"] = ns / plainNs;
    state.counters["ns_per_access"] = ns;
}

void PlainArray(benchmark::State &state)
{
    ztUpdatable *const *p = objects().plain.data();
    timed(state, [p] {
        for (int i = 0; i < numObjects; i++)
            benchmark::DoNotOptimize(p[i]);
    }, true);
}

void IdListUnchecked(benchmark::State &state)
{
    const _ztUpdatableList &l = objects().list;
    timed(state, [&l] {
        for (int i = 0; i < numObjects; i++)
            benchmark::DoNotOptimize(l[i]);
    });
}

void IdListChecked(benchmark::State &state)
{
    const _ztUpdatableList &l = objects().list;
    timed(state, [&l] {
        for (int i = 0; i < numObjects; i++)
            benchmark::DoNotOptimize(l.get(i));
    });
}

} // namespace

BENCHMARK(PlainArray);
BENCHMARK(IdListUnchecked);
BENCHMARK(IdListChecked);

BENCHMARK_MAIN();
