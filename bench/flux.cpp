// One frame of multi-buffered data as the frame loop drives it: the
// sync completion, a write of 64 bytes, its completion, a read, the next
// flux frame; with one buffer (single-process default) and with three.
// The column "x_plain" is each case's time per frame divided by the same
// write and read into a plain struct; "allocs" counts heap allocations
// per frame after the first frames (the steady state), which must be 0.
#include <ztFlux.h>
#include <qvInit.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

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

template <typename Body>
void timed(benchmark::State &state, Body body, bool baseline = false)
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
    if (plainNs > 0)
        state.counters["x_plain"] = ns / plainNs;
    state.counters["allocs"] = (double)allocations / (double)state.iterations();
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

} // namespace

BENCHMARK(PlainStruct);
BENCHMARK(FluxOneBuffer);
BENCHMARK(FluxThreeBuffers);

BENCHMARK_MAIN();
