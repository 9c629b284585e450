// The frame loop's pacing and its allocations, over a small static scene
// in a pipe window.
//
// Pacing: 600 frames at 60 Hz in phase FLOAT (no video clock here: the
// frame loop sleeps to each boundary), timed at each return of ztFrame:
// the mean interval against 1/60 s ("mean_err_pct", goal 0.1), and the
// 99th percentile of each interval's distance from 1/60 s ("p99_ms")
// beside the same figure for a plain absolute sleep to a 1/60-s grid in
// the same run ("sleep_p99_ms"); "excess_ms" is their difference (goal:
// at most 1), so that the machine's own jitter is not charged to the
// frame loop.
//
// Allocations: frames of the same static scene in phase FREE_RUN after
// warm-up, counted per frame ("allocs_per_frame"), of which the OpenGL
// driver and the X client libraries make some as they draw and swap
// ("driver_allocs_per_frame", told by the library that calls malloc);
// the rest are the toolkit's own ("own_allocs_per_frame", goal 0).
#include "smallscene.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <time.h>
#include <vector>

#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}

namespace {

long allocations = 0, driverAllocations = 0;

// Whether code at `caller` belongs to the OpenGL driver or the X client
// libraries; answers are kept per call site (a table that never grows).
bool fromDriver(void *caller)
{
    static struct {
        void *site;
        bool driver;
    } seen[4096];
    static thread_local bool asking = false;
    size_t h = ((uintptr_t)caller >> 3) % 4096;
    for (size_t i = 0; i < 4096; i++, h = (h + 1) % 4096) {
        if (seen[h].site == caller)
            return seen[h].driver;
        if (seen[h].site == NULL)
            break;
    }
    if (asking)
        return false;
    asking = true;
    Dl_info info;
    bool driver = false;
    if (dladdr(caller, &info) && info.dli_fname) {
        for (const char *lib : {"/dri/", "libGL", "libglapi", "libX11", "libxcb", "libLLVM",
                                "libgallium", "libdrm", "libexpat", "libz"})
            driver = driver || strstr(info.dli_fname, lib) != NULL;
    }
    asking = false;
    if (seen[h].site == NULL)
        seen[h] = {caller, driver};
    return driver;
}

void count(void *caller)
{
    allocations++;
    if (fromDriver(caller))
        driverAllocations++;
}

} // namespace

extern "C" void *malloc(size_t n)
{
    count(__builtin_return_address(0));
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t s)
{
    count(__builtin_return_address(0));
    return __libc_calloc(n, s);
}
extern "C" void *realloc(void *p, size_t n)
{
    count(__builtin_return_address(0));
    return __libc_realloc(p, n);
}
extern "C" void free(void *p) { __libc_free(p); }

namespace {

const int kFrames = 600;
const double kPeriod = 1.0 / 60.0;

double now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

ztPipeWindow *pwin = NULL;

// The library, a window with one channel, and a scene of 16 geodes.
void setUp()
{
    if (pwin)
        return;
    ztInit();
    ztConfig();
    ztChannel *chan = smallbench::windowChannel(160, 120);
    pwin = ztGetChanPWin(chan);
    ztChanScene(chan, smallbench::scene16());
    ztVec3 xyz(0, -8, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    ztFrameRate(60.0f);
    for (int i = 0; i < 10; i++)
        ztFrame();
}

// The 99th percentile of |interval - period| over successive times.
double p99Distance(const std::vector<double> &t)
{
    std::vector<double> d;
    for (size_t i = 1; i < t.size(); i++)
        d.push_back(std::fabs(t[i] - t[i - 1] - kPeriod));
    std::sort(d.begin(), d.end());
    return d[(size_t)((double)(d.size() - 1) * 0.99)];
}

void BM_Pacing(benchmark::State &state)
{
    setUp();
    std::vector<double> frames, sleeps;
    frames.reserve(kFrames + 1);
    sleeps.reserve(kFrames + 1);
    for (auto _ : state) {
        ztPhase(ZTPHASE_FLOAT);
        frames.clear();
        ztFrame();
        frames.push_back(now());
        for (int i = 0; i < kFrames; i++) {
            ztFrame();
            frames.push_back(now());
        }
        ztPhase(ZTPHASE_FREE_RUN);

        // A plain absolute sleep to a grid of the same period.
        sleeps.clear();
        struct timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (int i = 0; i <= kFrames; i++) {
            next.tv_nsec += 16666667;
            if (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                next.tv_sec++;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
            sleeps.push_back(now());
        }
    }
    const double mean = (frames.back() - frames.front()) / kFrames;
    const double p99 = p99Distance(frames), sleepP99 = p99Distance(sleeps);
    state.counters["mean_ms"] = mean * 1e3;
    state.counters["mean_err_pct"] = std::fabs(mean - kPeriod) / kPeriod * 100.0;
    state.counters["p99_ms"] = p99 * 1e3;
    state.counters["sleep_p99_ms"] = sleepP99 * 1e3;
    state.counters["excess_ms"] = (p99 - sleepP99) * 1e3;
}
BENCHMARK(BM_Pacing)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StaticSceneAllocations(benchmark::State &state)
{
    setUp();
    ztPhase(ZTPHASE_FREE_RUN);
    for (int i = 0; i < 100; i++)
        ztFrame();
    long frames = 0;
    const long before = allocations, driverBefore = driverAllocations;
    for (auto _ : state) {
        ztFrame();
        frames++;
    }
    const double all = (double)(allocations - before) / (double)frames;
    const double driver = (double)(driverAllocations - driverBefore) / (double)frames;
    state.counters["allocs_per_frame"] = all;
    state.counters["driver_allocs_per_frame"] = driver;
    state.counters["own_allocs_per_frame"] = all - driver;
}
BENCHMARK(BM_StaticSceneAllocations)->Iterations(300)->Unit(benchmark::kMicrosecond);

// A frame with the channel's statistics collecting every frame class
// (node counts, cull counts, stage times with history) against the same
// frame with collection off, alternating in one run ("x_off" the ratio),
// and the toolkit's own allocations per collecting frame after warm-up
// (goal 0).
void BM_StatsCollection(benchmark::State &state)
{
    setUp();
    ztPhase(ZTPHASE_FREE_RUN);
    ztChannel *chan = ztGetPipe(0)->nb_getChan(0);
    ztFrameStats *fs = ztGetChanFStats(chan);
    const unsigned int classes = ZTFSTATS_ENDB | ZTFSTATS_ENCULL | ZTFSTATS_ENTIMES;
    ztFStatsClassMode(fs, ZTFSTATS_DB, ZTFSTATS_DB_VISIBLE, ZTSTATS_ON);
    ztFStatsClassMode(fs, ZTFSTATS_CULL, ZTFSTATS_CULL_TRAV, ZTSTATS_ON);
    auto run = [&](bool on, int n, long *own) {
        ztFStatsClass(fs, classes, on ? ZTSTATS_ON : ZTSTATS_OFF);
        for (int i = 0; i < 20; i++)
            ztFrame();
        const long before = allocations - driverAllocations;
        const double t0 = now();
        for (int i = 0; i < n; i++)
            ztFrame();
        if (own)
            *own += allocations - driverAllocations - before;
        return now() - t0;
    };
    double on = 0.0, off = 0.0;
    long own = 0, frames = 0;
    for (auto _ : state) {
        on += run(true, 50, &own);
        off += run(false, 50, NULL);
        frames += 50;
    }
    state.counters["on_us_per_frame"] = on / (double)frames * 1e6;
    state.counters["off_us_per_frame"] = off / (double)frames * 1e6;
    state.counters["x_off"] = on / off;
    state.counters["own_allocs_per_frame"] = (double)own / (double)frames;
}
BENCHMARK(BM_StatsCollection)->Iterations(6)->Unit(benchmark::kMillisecond);

// A frame with the statistics overlay drawn over the channel, every
// class shown, against the same frame without the overlay, alternating
// in one run ("x_without" the ratio).
void BM_StatsOverlay(benchmark::State &state)
{
    setUp();
    ztPhase(ZTPHASE_FREE_RUN);
    ztChannel *chan = ztGetPipe(0)->nb_getChan(0);
    ztFrameStats *fs = ztGetChanFStats(chan);
    ztFStatsClass(fs, ZTFSTATS_ENALL, ZTSTATS_ON);
    ztFStatsClassMode(fs, ZTFSTATS_TIMES, ZTFSTATS_TIMES_HIST, ZTSTATS_ON);
    ztChanStatsMode(chan, 1, 0xffffffu);
    auto run = [&](bool overlay, int n) {
        for (int i = 0; i < 20; i++)
            ztFrame();
        const double t0 = now();
        for (int i = 0; i < n; i++) {
            if (overlay)
                ztDrawChanStats(chan);
            ztFrame();
        }
        return now() - t0;
    };
    double with = 0.0, without = 0.0;
    long frames = 0;
    for (auto _ : state) {
        with += run(true, 50);
        without += run(false, 50);
        frames += 50;
    }
    state.counters["with_us_per_frame"] = with / (double)frames * 1e6;
    state.counters["without_us_per_frame"] = without / (double)frames * 1e6;
    state.counters["x_without"] = with / without;
}
BENCHMARK(BM_StatsOverlay)->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
