// Elevation grids of 1000 x 1000 posts (padded to whole blocks by the
// terrain builder) against grids of 1025 x 1025 (no padding), as the dem
// plug-in hands them to ztdBuildASD: ten levels asked for, posts 30 m
// apart. One channel of 320 x 240 flies over each in turn, the same
// path; counted: the levels each gets, the faces each holds, the time a
// frame takes with each and their ratio ("x_1025", goal about 1), and
// the time each takes to build.
#include <zt.h>
#include <ztASD.h>
#include <ztdu.h>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A DEM-like relief over n x n posts 30 m apart: hills of a few hundred
// metres and a rougher ripple.
std::vector<ztVec3> relief(int n)
{
    std::vector<ztVec3> p((size_t)n * n);
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const float x = 30.0f * (float)i, y = 30.0f * (float)j;
            const float z = 300.0f * std::sin(x / 2300.0f) * std::cos(y / 1700.0f) +
                            40.0f * std::sin(x / 310.0f + y / 270.0f) + 0.01f * x;
            p[(size_t)j * n + i] = ztVec3(x, y, z);
        }
    return p;
}

// The count of an attribute of the node (levels, faces).
int countOf(ztASD *asd, int which)
{
    int kinds = 0, n = 0;
    void *data = NULL;
    ztGetASDAttr(asd, which, &kinds, &n, &data);
    return n;
}

struct Terrain {
    ztScene *scene;
    ztASD *asd;
    double build;
};

struct Setup {
    ztChannel *chan;
    Terrain grids[2];

    Setup()
    {
        ztInit();
        ztConfig();
        ztPhase(ZTPHASE_FREE_RUN);
        ztPipe *pipe = ztGetPipe(0);
        ztPipeWindow *pwin = ztNewPWin(pipe);
        ztPWinOriginSize(pwin, 0, 0, 320, 240);
        ztOpenPWin(pwin);
        const int sides[2] = {1000, 1025};
        for (int k = 0; k < 2; k++) {
            const std::vector<ztVec3> p = relief(sides[k]);
            const auto start = Clock::now();
            ztASD *asd = ztdBuildASD(sides[k], sides[k], p.data(), 0, 10, 0, 0, 0, 0, 0);
            grids[k].build = seconds(start);
            ztASDEvalMethod(asd, ZTASD_EVAL_DIST);
            grids[k].asd = asd;
            grids[k].scene = ztNewScene();
            ztAddChild((ztGroup *)grids[k].scene, (ztNode *)asd);
        }
        chan = ztNewChan(pipe);
        ztChanFOV(chan, 60, -1);
        ztChanNearFar(chan, 1, 60000);
        ztChanScene(chan, grids[0].scene);
        view(0);
        for (int f = 0; f < 4; f++)
            ztFrame();
    }

    // Low over the grid's south-west quarter, looking north-east and down;
    // t moves the eye along.
    void view(int t)
    {
        ztVec3 xyz(6000.0f + 20.0f * (float)(t % 300), 5000.0f + 15.0f * (float)(t % 300), 900),
            hpr(-45, -20, 0);
        ztChanView(chan, &xyz, &hpr);
    }
};

Setup &setup()
{
    static Setup *s = new Setup;
    return *s;
}

double frameTime(Setup &s, int &t)
{
    const auto a = Clock::now();
    s.view(t++);
    ztFrame();
    glFinish();
    return seconds(a);
}

void PaddedAgainstWholeBlocks(benchmark::State &state)
{
    Setup &s = setup();
    int t = 0;
    double times[2] = {0, 0};
    long frames = 0;
    for (auto _ : state) {
        // Runs of each grid in turn along the same path, the machine's
        // load the same for both; the first frames of a run settle (an
        // evaluation uses what was recorded two frames earlier).
        for (int k = 0; k < 2; k++) {
            int path = t;
            ztChanScene(s.chan, s.grids[k].scene);
            for (int f = 0; f < 3; f++)
                frameTime(s, path);
            for (int f = 0; f < 10; f++)
                times[k] += frameTime(s, path);
        }
        t += 13;
        frames += 10;
    }
    for (int k = 0; k < 2; k++) {
        const char *side = k == 0 ? "1000" : "1025";
        state.counters[std::string("levels_") + side] = countOf(s.grids[k].asd, ZTASD_ATTR_LOD_RANGES);
        state.counters[std::string("faces_") + side] = countOf(s.grids[k].asd, ZTASD_ATTR_FACES);
        state.counters[std::string("ms_") + side] = 1e3 * times[k] / (double)frames;
        state.counters[std::string("build_s_") + side] = s.grids[k].build;
    }
    state.counters["x_1025"] = times[0] / times[1];
}

} // namespace

BENCHMARK(PaddedAgainstWholeBlocks)->Iterations(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
