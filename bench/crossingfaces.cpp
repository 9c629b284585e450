// Loads of faces that cross themselves beside loads of as many corners
// that do not, in processor time and in the splitter's work, one run:
// - a bpoly file of one polygon of 131,072 corners drawn at random from 16
//   places beside one of a star (random depths at even turns) and one of
//   a thin crescent of as many corners (time_ratio_star and
//   time_ratio_crescent, work_ratio_*; goal: times within 10; before the
//   splitter found such outlines to cross themselves the polygon ran to
//   its work bound of 256 n log2 n: 17 s, 39 times the crescent);
// - a DXF drawing of a block of one such face of 65,536 corners drawn by
//   32 INSERTs beside one drawn by one MINSERT of 32 copies, the same
//   triangles (time_ratio, work_ratio; goal: within 3; the INSERTs took
//   15 times as long, and 32 times the work, when each split the block's
//   face anew).
// Each iteration loads every file once, in an order turned by one each
// time, and the seconds of one load of each are printed.
#include <benchmark/benchmark.h>

#include "loaders/fuzzload.h"
#include "loaders/polygons.h"
#include "tempfile.h"

#include <zt.h>
#include <ztNotify.h>
#include <ztdplugins.h>
#include <ztdu.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

void quiet(ztNotifyData *) {}

void start()
{
    static bool once = (ztNotifyHandler(quiet), ztInit(), ztConfig(), true);
    (void)once;
}

double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// A bpoly file (32-bit counts and indices) of the one polygon, in the
// plane z = 0, a vertex for each place its corners lie at.
struct Bpoly : TempFile {
    explicit Bpoly(const polytest::Ring &ring) : TempFile("zt_crossing", ".bpoly")
    {
        std::map<std::pair<double, double>, int32_t> index;
        std::vector<float> verts;
        std::vector<int32_t> corners;
        for (const polytest::P2 &c : ring) {
            const auto at = index.emplace(std::make_pair(c.x, c.y), (int32_t)index.size() + 1);
            if (at.second)
                verts.insert(verts.end(), {(float)c.x, (float)c.y, 0.0f});
            corners.push_back(at.first->second);
        }
        const uint32_t magic = 0x62706f32;
        const int32_t counts[2] = {(int32_t)index.size(), 1}, n = (int32_t)corners.size();
        const uint16_t flags = 0;
        const unsigned char unused = 0;
        FILE *f = fopen(path.c_str(), "wb");
        const bool ok = f != NULL && fwrite(&magic, 4, 1, f) == 1 && fwrite(counts, 4, 2, f) == 2 &&
                        fwrite(&flags, 2, 1, f) == 1 &&
                        fwrite(verts.data(), 4, verts.size(), f) == verts.size() &&
                        fwrite(&unused, 1, 1, f) == 1 && fwrite(&n, 4, 1, f) == 1 &&
                        fwrite(corners.data(), 4, corners.size(), f) == corners.size();
        if (f != NULL)
            fclose(f);
        if (!ok)
            path.clear();
    }
};

// The tests' ezdxf drawing of the block of one crossing face of
// `corners` corners drawn `copies` times, by INSERTs or one MINSERT.
struct Drawing : TempFile {
    Drawing(int corners, int copies, bool array) : TempFile("zt_crossing", ".dxf")
    {
        const std::string cmd = "/usr/bin/python3 " ZT_DXF_ORACLE " crossing " + path + " " +
                                std::to_string(corners) + " " + std::to_string(copies) +
                                (array ? " 1" : " 0");
        if (system(cmd.c_str()) != 0)
            path.clear();
    }
};

// The files loaded in turn by the entry, each once an iteration (the
// first one first in the first iteration, the second in the next, ...):
// the processor seconds and the splitter's work of each over all
// iterations. A load that answers nothing ends the benchmark.
void inTurn(benchmark::State &state, ztNode *(*entry)(const char *),
            const std::vector<const TempFile *> &files, std::vector<double> &spent,
            std::vector<double> &work)
{
    const size_t k = files.size();
    spent.assign(k, 0);
    work.assign(k, 0);
    for (const TempFile *f : files)
        if (f->path.empty()) {
            state.SkipWithError("a file was not written");
            return;
        }
    size_t round = 0;
    for (auto _ : state) {
        for (size_t pass = 0; pass < k; pass++) {
            const size_t which = (pass + round) % k;
            const unsigned long long before = _ztdGetSplitWork();
            const double t0 = cpuSeconds();
            ztNode *root = entry(files[which]->path.c_str());
            spent[which] += cpuSeconds() - t0;
            work[which] += (double)(_ztdGetSplitWork() - before);
            if (root == NULL) {
                state.SkipWithError("a file was refused");
                return;
            }
            ztDelete(root);
            loadertest::settle();
        }
        round++;
    }
}

void BM_PolygonThatCrossesItself(benchmark::State &state)
{
    start();
    const int n = 131072;
    const Bpoly crossing(polytest::fromPlaces(n, 16, 120)), star(polytest::star(n, 7)),
        crescent(polytest::crescent(n));
    std::vector<double> spent, work;
    inTurn(state, ztdLoadFile_bpoly, {&crossing, &star, &crescent}, spent, work);
    const double iterations = (double)state.iterations();
    state.counters["corners"] = n;
    state.counters["time_ratio_star"] = spent[0] / spent[1];
    state.counters["time_ratio_crescent"] = spent[0] / spent[2];
    state.counters["work_ratio_star"] = work[0] / work[1];
    state.counters["work_ratio_crescent"] = work[0] / work[2];
    state.counters["seconds_crossing"] = spent[0] / iterations;
    state.counters["seconds_star"] = spent[1] / iterations;
    state.counters["seconds_crescent"] = spent[2] / iterations;
}

void BM_BlockReferencesOfACrossingFace(benchmark::State &state)
{
    start();
    const Drawing inserts(65536, 32, false), array(65536, 32, true);
    std::vector<double> spent, work;
    inTurn(state, ztdLoadFile_dxf, {&inserts, &array}, spent, work);
    const double iterations = (double)state.iterations();
    state.counters["time_ratio"] = spent[0] / spent[1];
    state.counters["work_ratio"] = work[0] / work[1];
    state.counters["seconds_inserts"] = spent[0] / iterations;
    state.counters["seconds_minsert"] = spent[1] / iterations;
}

} // namespace

BENCHMARK(BM_PolygonThatCrossesItself)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BlockReferencesOfACrossingFace)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
