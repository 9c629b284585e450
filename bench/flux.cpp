// One frame of multi-buffered data as the frame loop drives it: the
// sync completion, a write of 64 bytes, its completion, a read, the next
// flux frame; with one buffer (single-process default) and with three.
// The column "x_plain" is each case's time per frame divided by the same
// write and read into a plain struct; "allocs" counts heap allocations
// per frame after the first frames (the steady state), which must be 0.
//
// One change through graphs of fluxes of growing size, each flux computed
// by a sum engine from every flux before it ("dense": no cycles) or from
// every other flux ("complete"), the change marking the graph stale or
// evaluating every engine: "links" counts the engine sources, "paths" the
// ways a change could take from the first flux (what a walk along every
// path would cost), "ns_per_link" the time of one change per link, and
// "x_smallest" that time against the smallest graph of the same kind in
// the same run: it stays level when the cost grows with the links.
#include <ztFlux.h>
#include <ztEngine.h>
#include <qvInit.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

// Heap allocations made by this process while counting is on.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace {
bool counting = false;
long allocations = 0;
} // namespace

extern "C" void *malloc(size_t n)
{
    if (counting)
        allocations++;
    return __libc_malloc(n);
}

extern "C" void *calloc(size_t n, size_t size)
{
    if (counting)
        allocations++;
    return __libc_calloc(n, size);
}

extern "C" void *realloc(void *p, size_t n)
{
    if (counting)
        allocations++;
    return __libc_realloc(p, n);
}

namespace {

struct Payload {
    float v[16];
};

double plainNs = 0;

// Times `body` per iteration in ns; sets the allocation count and, unless
// `compare` is false, the ratio to the plain struct.
template <typename Body>
double timed(benchmark::State &state, Body body, bool baseline = false, bool compare = true)
{
    // Warm up: the first frames may grow the process frame table.
    for (int i = 0; i < 8; i++)
        body();
    allocations = 0;
    counting = true;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() -
                                                         start).count() /
                (double)state.iterations();
    counting = false;
    if (baseline)
        plainNs = ns;
    if (plainNs > 0 && compare)
        state.counters["x_plain"] = ns / plainNs;
    state.counters["allocs"] = (double)allocations / (double)state.iterations();
    return ns;
}

void PlainStruct(benchmark::State &state)
{
    static Payload src, dst;
    static int frame = 0;
    timed(state, [] {
        src.v[0] = (float)frame++;
        memcpy(&dst, &src, sizeof dst);
        benchmark::DoNotOptimize(dst.v[0]);
        benchmark::ClobberMemory();
    }, true);
}

void fluxFrames(benchmark::State &state, int buffers)
{
    if (!qvIsInited())
        qvInit();
    ztFlux *flux = new ztFlux(sizeof(Payload), buffers);
    static Payload src;
    int frame = ztFlux::getFrame();
    timed(state, [&] {
        ztFlux::syncComplete();
        src.v[0] = (float)frame;
        memcpy(flux->getWritableData(), &src, sizeof src);
        flux->writeComplete();
        benchmark::DoNotOptimize(((Payload *)flux->getCurData())->v[0]);
        ztFlux::setFrame(++frame);
    });
    flux->destroy();
}

void FluxOneBuffer(benchmark::State &state) { fluxFrames(state, 1); }
void FluxThreeBuffers(benchmark::State &state) { fluxFrames(state, 3); }

// Graph kinds: each flux from every flux before it, or from every other.
enum Kind { Dense = 0, Complete = 1 };
// What a change does: marks the graph stale, or evaluates its engines.
enum Spread { Mark = 0, Evaluate = 1 };

const int smallestSize[2] = {8, 4};

// Simple paths from the first flux to any other: 2^(n-1) - 1 in a dense
// graph, the sum over k of (n-1)!/(n-1-k)! in a complete one.
double paths(int n, Kind kind)
{
    if (kind == Dense)
        return std::pow(2.0, n - 1) - 1;
    double total = 0, run = 1;
    for (int k = 1; k < n; k++) {
        run *= (double)(n - k);
        total += run;
    }
    return total;
}

void Change(benchmark::State &state)
{
    if (!qvIsInited())
        qvInit();
    int n = (int)state.range(0);
    Kind kind = (Kind)state.range(1);
    Spread spread = (Spread)state.range(2);
    std::vector<ztFlux *> fluxes;
    for (int i = 0; i < n; i++) {
        fluxes.push_back(new ztFlux(sizeof(float), 1));
        fluxes.back()->setMode(ZTFLUX_EVALUATE_CLIENTS, spread == Evaluate);
    }
    long links = 0;
    for (int j = kind == Complete ? 0 : 1; j < n; j++) {
        ztEngine *e = new ztEngine(ZTENG_SUM);
        int k = 0;
        for (int i = 0; i < (kind == Complete ? n : j); i++)
            if (i != j)
                e->setSrc(k++, fluxes[(size_t)i], NULL, 0, 0, 1);
        e->setDst(fluxes[(size_t)j], NULL, 0, 1);
        links += k;
    }
    // Each change in a frame of its own: the marks of the last one are
    // this frame's no more.
    int frame = ztFlux::getFrame();
    double ns = timed(state, [&] {
        ztFlux::setFrame(++frame);
        *(float *)fluxes[0]->getWritableData() = (float)frame;
        fluxes[0]->writeComplete();
    }, false, false);
    double perLink = ns / (double)links;
    // The smallest graph of each kind runs first; its last run (the one
    // reported) leaves its figure here.
    static std::map<int, double> smallest; // per kind and spread
    int key = (int)kind * 2 + (int)spread;
    if (n == smallestSize[kind])
        smallest[key] = perLink;
    state.counters["links"] = (double)links;
    state.counters["paths"] = paths(n, kind);
    state.counters["ns_per_link"] = perLink;
    state.counters["x_smallest"] = perLink / smallest[key];

    for (ztFlux *f : fluxes)
        if (ztEngine *e = f->getSrcEngine(0))
            for (int k = 0; k < e->getNumSrcs(); k++)
                e->setSrc(k, NULL, NULL, 0, 0, 0);
    for (ztFlux *f : fluxes)
        f->destroy();
}

void changeSizes(benchmark::internal::Benchmark *b)
{
    for (int spread : {Mark, Evaluate}) {
        for (int n = smallestSize[Dense]; n <= 128; n *= 2)
            b->Args({n, Dense, spread});
        for (int n = smallestSize[Complete]; n <= 64; n *= 2)
            b->Args({n, Complete, spread});
    }
    b->ArgNames({"fluxes", "complete", "evaluate"});
}

} // namespace

BENCHMARK(PlainStruct);
BENCHMARK(FluxOneBuffer);
BENCHMARK(FluxThreeBuffers);
BENCHMARK(Change)->Apply(changeSizes);

BENCHMARK_MAIN();
