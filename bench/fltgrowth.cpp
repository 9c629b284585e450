// How an OpenFlight load's time grows with what makes a small file costly:
// the corners of one concave face (a thin crescent), the copies of a face
// (a face replicate) and the sibling LODs of one centre. Each benchmark
// loads the file of size n and the one of size n / 2 side by side and
// reports the growth exponent log2(t(n) / t(n / 2)) (1 linear, 2
// quadratic, 3 cubic) and the processor seconds of one load of size n
// (goal: under a second for 4,095 copies and 4,000 siblings; for corners,
// up to 16,382, the most a vertex list holds, an exponent of at most 1.3
// and under 0.25 s for 16,382).
#include <benchmark/benchmark.h>

#include "flt_files.h"
#include "loaders/fuzzload.h"

#include <zt.h>
#include <ztNotify.h>
#include <ztflt.h>

#include <math.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using flttest::Bytes;
using flttest::Rec;

Rec push() { return Rec(10, 4); }
Rec pop() { return Rec(11, 4); }

// A thin crescent of n corners: an arc of radius 10 over half a turn and
// back along radius 9.9.
std::vector<flttest::Vtx> crescent(int n)
{
    std::vector<flttest::Vtx> v;
    const int outer = (n + 1) / 2, inner = n - outer;
    for (int i = 0; i < outer; i++) {
        const double a = M_PI * i / (outer - 1);
        v.push_back(flttest::Vtx(10 * cos(a), 10 * sin(a), 0));
    }
    for (int i = 0; i < inner; i++) {
        const double a = M_PI * (inner - 1 - i) / (inner - 1);
        v.push_back(flttest::Vtx(9.9 * cos(a), 9.9 * sin(a), 0));
    }
    return v;
}

// An object holding one crescent face of `corners`, copied `copies`
// times along z.
Bytes faceFile(int corners, int copies)
{
    flttest::VertexPalette pal;
    std::vector<int> v;
    for (const flttest::Vtx &c : crescent(corners))
        v.push_back(pal.add(c));
    std::vector<Rec> recs{flttest::header()};
    flttest::append(recs, pal.recs);
    recs.insert(recs.end(), {flttest::named(Rec(4, 28), "obj"), push(), flttest::face("c")});
    if (copies > 0) {
        Rec m(49, 68);
        const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.5f, 1};
        for (int i = 0; i < 16; i++)
            m.f32(4 + 4 * i, rows[i]);
        recs.insert(recs.end(), {m, Rec(60, 8).u16(4, (uint32_t)copies)});
    }
    recs.insert(recs.end(), {push(), flttest::vertexList(v), pop(), pop()});
    return flttest::join(recs);
}

// n LOD records of one centre and one range under a group.
Bytes siblingsFile(int n)
{
    std::vector<Rec> recs{flttest::header(), flttest::named(Rec(2, 44), "g"), push()};
    for (int i = 0; i < n; i++)
        recs.push_back(Rec(73, 80).f64(16, 100.0).f64(24, 0.0).f64(40, 5.0));
    recs.push_back(pop());
    return flttest::join(recs);
}

// A file of the bytes, removed at exit.
struct File {
    std::string path;
    explicit File(const Bytes &bytes)
    {
        char name[] = "/tmp/zt_fltgrowth_XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        path = std::string(name) + ".flt";
        rename(name, path.c_str());
        std::ofstream(path, std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }
    ~File() { unlink(path.c_str()); }
};

void quiet(ztNotifyData *) {}

// Loads the file and lets a frame's deletion run free what it made.
void load(const File &f, benchmark::State &state)
{
    ztNode *root = ztdLoadFile_flt(f.path.c_str());
    if (root == NULL)
        state.SkipWithError("the file was refused");
    else
        ztDelete(root);
    loadertest::settle();
}

// The process's processor time: what a load costs, whatever else the
// shared machine runs.
double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

// The two files side by side, each iteration loading both (the one first
// that went second the time before): the growth exponent and a load's
// processor seconds.
void grow(benchmark::State &state, const Bytes &small, const Bytes &large)
{
    static bool once = (ztNotifyHandler(quiet), ztInit(), ztConfig(), ztdInitConverter_flt(), true);
    (void)once;
    const File files[2] = {File(small), File(large)};
    double spent[2] = {0, 0};
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            const int which = (pass + round) & 1;
            const double t0 = cpuSeconds();
            load(files[which], state);
            spent[which] += cpuSeconds() - t0;
        }
        round++;
    }
    state.counters["growth_exponent"] = log2(spent[1] / spent[0]);
    state.counters["cpu_seconds_per_load"] = spent[1] / (double)state.iterations();
}

void BM_Corners(benchmark::State &state)
{
    const int n = (int)state.range(0);
    grow(state, faceFile(n / 2, 0), faceFile(n, 0));
}

void BM_Copies(benchmark::State &state)
{
    const int n = (int)state.range(0);
    grow(state, faceFile(64, n / 2), faceFile(64, n));
}

void BM_Siblings(benchmark::State &state)
{
    const int n = (int)state.range(0);
    grow(state, siblingsFile(n / 2), siblingsFile(n));
}

} // namespace

BENCHMARK(BM_Corners)
    ->Arg(1023)
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(8192)
    ->Arg(16382)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_Copies)->Arg(1023)->Arg(4095)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Siblings)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
