// DEM loads of a thin grid against a square one of about as many posts:
// 2 x 240,000 posts and 693 x 693 (480,249), planar, metres, each loaded
// through ztdLoadFile in turn. Counted: the processor seconds and the
// peak of heap bytes in use during each load, and their ratios thin /
// square (goal: at most 2 each); once, the seconds and peak bytes of a
// terrain built over 2 x 1,000,000 posts (a profile of a million
// elevations does not fit the format's six-digit count, so the grid goes
// to the terrain builder as the plug-in would hand it over).
#include <zt.h>
#include <ztNotify.h>
#include <ztdu.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

// The heap bytes in use and their peak: the program's own malloc family
// comes first in symbol lookup.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}
static long long inUse = 0, peak = 0;
static void *counted(void *p)
{
    if (p != NULL) {
        inUse += (long long)malloc_usable_size(p);
        if (inUse > peak)
            peak = inUse;
    }
    return p;
}
extern "C" void *malloc(size_t n) { return counted(__libc_malloc(n)); }
extern "C" void *calloc(size_t n, size_t s) { return counted(__libc_calloc(n, s)); }
extern "C" void *realloc(void *p, size_t n)
{
    if (p != NULL)
        inUse -= (long long)malloc_usable_size(p);
    return counted(__libc_realloc(p, n));
}
extern "C" void free(void *p)
{
    if (p != NULL)
        inUse -= (long long)malloc_usable_size(p);
    __libc_free(p);
}

namespace {

// A planar DEM (metres) of nx profiles of ny elevations, 30 m apart, as
// the format's writers lay it out: a 1,024-byte header of fixed-width
// fields, then each profile padded to whole 1,024-byte blocks.
double height(double x, double y)
{
    return 300 * sin(x / 2300) * cos(y / 1700) + 40 * sin(x / 310 + y / 270) + 400;
}

std::string demFile(int nx, int ny)
{
    std::string header(1024, ' ');
    auto put = [&header](int at, int width, const std::string &value) {
        header.replace((size_t)(at + width) - value.size(), value.size(), value);
    };
    put(528, 6, "2");
    put(534, 6, "2");
    put(786, 24, "0.0");
    put(816, 12, "30.0");
    put(828, 12, "30.0");
    put(840, 12, "1.0");
    put(852, 6, "1");
    put(858, 6, std::to_string(nx));
    std::string out = header;
    char field[160];
    for (int i = 0; i < nx; i++) {
        snprintf(field, sizeof field, "%6d%6d%6d%6d %.1f %.1f %.1f %.1f %.1f", 1, i + 1, ny, 1,
                 500000.0 + 30.0 * i, 4400000.0, 0.0, 0.0, 0.0);
        std::string profile = field;
        for (int j = 0; j < ny; j++) {
            snprintf(field, sizeof field, "%6d", (int)height(30.0 * i, 30.0 * j));
            profile += field;
        }
        profile.resize((profile.size() + 1023) / 1024 * 1024, ' ');
        out += profile;
    }
    return out;
}

// A file of the bytes, removed at exit.
struct File {
    std::string path;
    explicit File(const std::string &bytes)
    {
        char name[] = "/tmp/zt_demload_XXXXXX";
        close(mkstemp(name));
        path = std::string(name) + ".dem";
        rename(name, path.c_str());
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    ~File() { unlink(path.c_str()); }
};

double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

void quiet(ztNotifyData *) {}

// One load: its processor seconds and its peak heap bytes above what was
// in use before it; the node is deleted at once (no frame runs).
void load(const File &f, benchmark::State &state, double &seconds, double &bytes)
{
    peak = inUse;
    const long long before = inUse;
    const double t0 = cpuSeconds();
    ztNode *node = ztdLoadFile(f.path.c_str());
    seconds = cpuSeconds() - t0;
    bytes = (double)(peak - before);
    if (node == NULL)
        state.SkipWithError("the file was refused");
    else
        ztDelete(node);
}

void ThinAgainstSquare(benchmark::State &state)
{
    static bool once = (ztNotifyHandler(quiet), ztInit(), ztConfig(), true);
    (void)once;
    const File files[2] = {File(demFile(2, 240000)), File(demFile(693, 693))};
    double seconds[2] = {0, 0}, bytes[2] = {0, 0};
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            const int which = (pass + round) & 1;
            double s, b;
            load(files[which], state, s, b);
            seconds[which] += s;
            bytes[which] = fmax(bytes[which], b);
        }
        round++;
    }
    const double n = (double)state.iterations();
    state.counters["thin_s"] = seconds[0] / n;
    state.counters["square_s"] = seconds[1] / n;
    state.counters["time_thin_over_square"] = seconds[0] / seconds[1];
    state.counters["thin_MB"] = bytes[0] / 1048576;
    state.counters["square_MB"] = bytes[1] / 1048576;
    state.counters["memory_thin_over_square"] = bytes[0] / bytes[1];
    const int rows = 1000000;
    std::vector<ztVec3> grid((size_t)2 * rows);
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < 2; i++)
            grid[(size_t)j * 2 + i] = ztVec3(30.0f * i, 30.0f * j, (float)height(30.0 * i, 30.0 * j));
    peak = inUse;
    const long long before = inUse;
    const double t0 = cpuSeconds();
    ztASD *asd = ztdBuildASD(2, rows, grid.data(), 0, 10, 0, 0, 0, 0, 0);
    state.counters["two_by_1M_s"] = cpuSeconds() - t0;
    state.counters["two_by_1M_MB"] = (double)(peak - before) / 1048576;
    if (asd == NULL)
        state.SkipWithError("2 x 1,000,000 posts were refused");
    else
        ztDelete(asd);
}

} // namespace

BENCHMARK(ThinAgainstSquare)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
