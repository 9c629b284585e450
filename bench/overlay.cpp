// The statistics overlay's cost, in an 800 x 600 pipe window over a scene
// like the example viewer's (a chequered ground of 144 tile geodes and 18
// boxes), with the classes the example viewer shows: stage times with
// their graph, visible geometry and node counts.
//
// Frame: whole frames in phase FREE_RUN with the overlay asked for every
// frame, and without it, in alternating batches of the same run:
// "with_ms" and "without_ms" per frame, "added_ms" their difference (goal:
// at most 1.5) and "ratio" the one over the other; "cpu_added_ms" the
// processor time the overlay adds to the process, the renderer's threads
// included (a busy machine delays those threads but charges them no more
// time). "stats_ms" is the overlay's own draw time as the frame
// statistics measure it (the time its calls take to return, without the
// rasterising that the swap waits for).
//
// Overlay alone: the overlay drawn over the finished picture and waited
// for (glFinish), beside a glFinish alone, in the same run.
//
// Graphics-pipe times: two channels side by side in a window of their
// own, each drawing quads over its half, with the graphics-pipe class on;
// each channel's time as the frame statistics read it (the least of 8
// frames), both drawing 150 quads and then the second 1,200:
// "own_ratio" the second's time of 1,200 over its time of 150 (above 1:
// a channel's time follows its own drawing), "other_ratio" the first's
// time beside 1,200 over its time beside 150 (near 1: the other's drawing
// is not counted).
#include "benchgl.h"
#include "zt/overlay/quads.h"
#include "sidebyside.h"
#include "smallscene.h"

#include <zt.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

const int kWidth = 800, kHeight = 600;

ztNode *geode(ztGeoSet *gs)
{
    ztGeode *g = ztNewGeode();
    ztAddGSet(g, gs);
    return (ztNode *)g;
}

// A box of half-size s and height h standing at (x, y): four sides and
// the top.
ztGeoSet *box(float x, float y, float s, float h, float r, float g, float b)
{
    const float x0 = x - s, x1 = x + s, y0 = y - s, y1 = y + s;
    return smallbench::quads({x0, y0, 0, x1, y0, 0, x1, y0, h, x0, y0, h,  //
                  x1, y0, 0, x1, y1, 0, x1, y1, h, x1, y0, h,  //
                  x1, y1, 0, x0, y1, 0, x0, y1, h, x1, y1, h,  //
                  x0, y1, 0, x0, y0, 0, x0, y0, h, x0, y1, h,  //
                  x0, y0, h, x1, y0, h, x1, y1, h, x0, y1, h},
                 r, g, b);
}

ztScene *exampleScene()
{
    ztScene *scene = ztNewScene();
    ztGroup *root = ztNewGroup();
    for (int i = 0; i < 12; i++)
        for (int j = 0; j < 12; j++) {
            const float x = 2.0f * (float)i - 12.0f, y = 2.0f * (float)j - 12.0f;
            const float shade = (i + j) % 2 ? 0.7f : 0.55f;
            ztAddChild(root, geode(smallbench::quads({x, y, 0, x + 2, y, 0, x + 2, y + 2, 0, x, y + 2, 0},
                                         0.4f, shade, 0.3f)));
        }
    for (int r = 0; r < 3; r++)
        for (int i = 0; i < 6; i++)
            ztAddChild(root, geode(box(-7.5f + 3.0f * (float)i, -4.0f + 4.0f * (float)r, 0.6f,
                                       0.8f + 0.3f * (float)r, 0.8f, 0.45f + 0.15f * (float)r,
                                       0.3f)));
    ztAddChild((ztGroup *)scene, (ztNode *)root);
    return scene;
}

// CPU seconds of the whole process, every thread of the renderer's too.
double cpuNow()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + (double)u.ru_stime.tv_sec +
           u.ru_stime.tv_usec * 1e-6;
}

ztChannel *chan = NULL;
ztFrameStats *stats = NULL;

void setUp()
{
    if (chan)
        return;
    ztInit();
    ztConfig();
    chan = smallbench::windowChannel(kWidth, kHeight);
    ztChanScene(chan, exampleScene());
    ztChanNearFar(chan, 0.5f, 200.0f);
    ztChanFOV(chan, 60.0f, -1.0f);
    ztVec3 xyz(-6.0f, -20.0f, 7.0f), hpr(-17.0f, -17.0f, 0.0f);
    ztChanView(chan, &xyz, &hpr);

    // The example viewer's overlay.
    stats = ztGetChanFStats(chan);
    const unsigned int shown = ZTFSTATS_ENTIMES | ZTSTATS_GEOMETRY | ZTFSTATS_ENDB;
    ztFStatsClass(stats, shown, ZTSTATS_ON);
    ztFStatsClassMode(stats, ZTSTATS_CLASS_GEOMETRY, ZTSTATS_GEOM_GSETS, ZTSTATS_SET);
    ztFStatsClassMode(stats, ZTFSTATS_DB, ZTFSTATS_DB_VISIBLE | ZTFSTATS_DB_EVAL, ZTSTATS_ON);
    ztChanStatsMode(chan, 1, shown);

    ztFrameRate(60.0f);
    ztPhase(ZTPHASE_FREE_RUN);
    for (int i = 0; i < 60; i++) {
        ztDrawChanStats(chan);
        ztFrame();
    }
}

void BM_FrameWithAndWithoutOverlay(benchmark::State &state)
{
    setUp();
    const int batch = 20;
    double with = 0, without = 0, cpuWith = 0, cpuWithout = 0;
    long frames = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            const bool overlay = pass == (int)(frames / batch) % 2;
            if (overlay)
                ztDrawChanStats(chan);
            ztFrame();
            const double t0 = benchNow(), c0 = cpuNow();
            for (int i = 0; i < batch; i++) {
                if (overlay)
                    ztDrawChanStats(chan);
                ztFrame();
            }
            (overlay ? with : without) += benchNow() - t0;
            (overlay ? cpuWith : cpuWithout) += cpuNow() - c0;
        }
        frames += batch;
    }
    const double n = (double)frames;
    state.counters["with_ms"] = with / n * 1e3;
    state.counters["without_ms"] = without / n * 1e3;
    state.counters["added_ms"] = (with - without) / n * 1e3;
    state.counters["ratio"] = with / without;
    state.counters["cpu_added_ms"] = (cpuWith - cpuWithout) / n * 1e3;
    state.counters["stats_ms"] = stats->avg.statsDrawTime * 1e3;
}
BENCHMARK(BM_FrameWithAndWithoutOverlay)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_OverlayAlone(benchmark::State &state)
{
    setUp();
    // A finished frame with the overlay's figures in place; the overlay is
    // drawn over it again and again.
    ztDrawChanStats(chan);
    ztFrame();
    ztPipeWindow *pwin = ztGetChanPWin(chan);
    ztSelectPWin(pwin);
    glFinish();
    double spent[2];
    alternate(
        state,
        [] {
            stats->zt_drawChannel(chan);
            glFinish();
        },
        [] { glFinish(); }, spent);
    const double n = (double)state.iterations();
    state.counters["overlay_ms"] = spent[0] / n * 1e3;
    state.counters["finish_ms"] = spent[1] / n * 1e3;
    state.counters["added_ms"] = (spent[0] - spent[1]) / n * 1e3;
}
BENCHMARK(BM_OverlayAlone)->Iterations(200)->Unit(benchmark::kMillisecond);

// Quads each channel of the graphics-pipe benchmark draws over its half.
std::map<ztChannel *, int> quadsOf;

void drawQuads(ztChannel *c, void *) { overlaytest::drawQuads(c, quadsOf[c]); }

// The least graphics-pipe time of each channel over 8 frames (after 3 to
// settle) with the counts of quads given.
std::vector<double> leastPipeTimes(const std::vector<ztChannel *> &chans,
                                   const std::vector<int> &quads)
{
    for (size_t i = 0; i < chans.size(); i++)
        quadsOf[chans[i]] = quads[i];
    for (int k = 0; k < 3; k++)
        ztFrame();
    std::vector<double> least(chans.size(), 1e30);
    for (int k = 0; k < 8; k++) {
        ztFrame();
        for (size_t i = 0; i < chans.size(); i++) {
            float draw = 0, pipe = 0, p1 = 0, p2 = 0;
            ztGetChanFStats(chans[i])->zt_getDrawTimes(&draw, &pipe, &p1, &p2);
            least[i] = std::min(least[i], (double)pipe);
        }
    }
    return least;
}

void BM_GraphicsPipeTimes(benchmark::State &state)
{
    setUp();
    static std::vector<ztChannel *> pair;
    if (pair.empty()) {
        ztPipe *pipe = ztGetPipe(0);
        ztPipeWindow *pwin = ztNewPWin(pipe);
        ztPWinOriginSize(pwin, kWidth + 10, 0, 256, 128);
        ztConfigPWin(pwin);
        for (int i = 0; i < 2; i++) {
            ztChannel *c = ztNewChan(pipe);
            ztAddChan(pwin, c);
            ztChanScene(c, ztNewScene());
            ztChanTravFunc(c, ZTTRAV_DRAW, drawQuads);
            ztChanViewport(c, 0.5f * (float)i, 0.5f * (float)(i + 1), 0, 1);
            ztFStatsClass(ztGetChanFStats(c), ZTSTATS_GFXPIPE, ZTSTATS_ON);
            pair.push_back(c);
        }
    }
    double own = 0, other = 0;
    for (auto _ : state) {
        const std::vector<double> few = leastPipeTimes(pair, {150, 150});
        const std::vector<double> mixed = leastPipeTimes(pair, {150, 1200});
        own += mixed[1] / few[1];
        other += mixed[0] / few[0];
    }
    const double n = (double)state.iterations();
    state.counters["own_ratio"] = own / n;
    state.counters["other_ratio"] = other / n;
}
BENCHMARK(BM_GraphicsPipeTimes)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace


BENCHMARK_MAIN();
