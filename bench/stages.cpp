// The cull and draw stages of two channels in a pipe window, frame after
// frame, over a static scene of 10^3 geodes under 10 groups: the APP
// callbacks, the cull stage (light list) and the draw stage (view, clear,
// the scene culled and drawn at once by ztDraw, or recorded into the
// display lists and replayed by ztDrawScene, or recorded and not
// replayed). Counted: allocations per frame after warm-up (goal: 0; the
// OpenGL driver allocates as it draws, so the frames that draw are also
// given as the allocations beyond those of the culler alone drawing the
// same), and the frame's time against the culler alone ("x_culler").
#include <zt.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "alloccount.h"

namespace {

const int kGroups = 10, kPerGroup = 100;

ztGeoSet *quad(float x, float z)
{
    float *coords = static_cast<float *>(ztMemory::malloc(12 * sizeof(float), NULL));
    const float c[12] = {x, 0, z, x + 0.5f, 0, z, x + 0.5f, 0, z + 0.5f, x, 0, z + 0.5f};
    for (int i = 0; i < 12; i++)
        coords[i] = c[i];
    float *colour = static_cast<float *>(ztMemory::malloc(4 * sizeof(float), NULL));
    colour[0] = colour[3] = 1;
    colour[1] = colour[2] = 0.5f;
    ztGeoSet *gs = new ztGeoSet;
    ztMemory::ref(gs);
    gs->setPrimType(ZTGS_QUADS);
    gs->setNumPrims(1);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    gs->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, colour, NULL);
    return gs;
}

struct Setup {
    ztPipe *pipe;
    ztPipeWindow *pwin;
    std::vector<ztChannel *> chans;
    ztScene *scene;
    int frame = 0;

    Setup()
    {
        ztInit();
        ztConfig();
        pipe = ztGetPipe(0);
        pwin = ztNewPWin(pipe);
        ztPWinOriginSize(pwin, 0, 0, 256, 128);
        ztOpenPWin(pwin);
        scene = ztNewScene();
        ztGeoState *states[4];
        for (ztGeoState *&s : states)
            s = new ztGeoState;
        for (int g = 0; g < kGroups; g++) {
            ztGroup *group = ztNewGroup();
            for (int k = 0; k < kPerGroup; k++) {
                ztGeode *geode = ztNewGeode();
                ztGeoSet *gs = quad((float)(k % 10) - 5, (float)(g * 10 + k / 10) / 10 - 5);
                gs->setGState(states[k % 4]);
                ztAddGSet(geode, gs);
                ztAddChild(group, (ztNode *)geode);
            }
            ztAddChild((ztGroup *)scene, (ztNode *)group);
        }
        for (int i = 0; i < 2; i++) {
            ztChannel *c = ztNewChan(pipe);
            ztChanViewport(c, 0.5f * i, 0.5f * (i + 1), 0, 1);
            ztChanScene(c, scene);
            ztVec3 xyz(0, -12, 0), hpr(0, 0, 0);
            ztChanView(c, &xyz, &hpr);
            chans.push_back(c);
        }
    }

    // One frame as the frame loop runs it.
    void run()
    {
        _ztCurrentPipe = pipe;
        pipe->zt_setFrameCount(++frame);
        for (ztChannel *c : chans)
            c->zt_callAppFunc();
        for (ztChannel *c : chans)
            _ztDoCull(c, c);
        pwin->nb_select();
        double slots[2];
        for (ztChannel *c : chans) {
            _ztDoDraw(c, pipe, slots);
            c->zt_callPostLPointFunc();
        }
        glFinish();
    }

    // The culler alone: the same scene culled and drawn at once for each
    // channel, after the same clear in plain OpenGL.
    void cullerOnly()
    {
        pwin->nb_select();
        for (ztChannel *c : chans) {
            int x, y, w, h;
            ztGetChanOrigin(c, &x, &y);
            ztGetChanSize(c, &w, &h);
            glScissor(x, y, w, h);
            glViewport(x, y, w, h);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            _ztCuller *cull = c->zt_getCuller();
            cull->setChans(c, c);
            cull->zt_setRoot((ztNode *)scene);
            cull->nb_cull();
            cull->nb_draw(0);
        }
        glFinish();
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

void drawScene(ztChannel *, void *) { ztDrawScene(); }
// Culls and records the scene, replays nothing.
void recordOnly(ztChannel *, void *) { ztDrawBin(99); }

double seconds(void (Setup::*f)(), Setup &s)
{
    const auto t0 = std::chrono::steady_clock::now();
    (s.*f)();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void StageFrame(benchmark::State &state)
{
    Setup &s = setup();
    for (ztChannel *c : s.chans)
        ztChanTravFunc(c, ZTTRAV_DRAW,
                       state.range(0) == 0 ? NULL : state.range(0) == 1 ? drawScene : recordOnly);
    for (int i = 0; i < 5; i++)
        s.run();
    // The OpenGL driver allocates as it draws: the reference frame does
    // the same drawing without the stages.
    long before = allocations;
    s.run();
    const long frameAllocations = allocations - before;
    s.cullerOnly();
    before = allocations;
    s.cullerOnly();
    const long referenceAllocations = allocations - before;
    double spent[2] = {0, 0};
    for (auto _ : state) {
        spent[0] += seconds(&Setup::run, s);
        spent[1] += seconds(&Setup::cullerOnly, s);
    }
    state.counters["allocs_frame"] = (double)frameAllocations;
    if (state.range(0) < 2) {
        state.counters["allocs_extra"] = (double)(frameAllocations - referenceAllocations);
        state.counters["x_culler"] = spent[0] / spent[1];
    }
    state.counters["ms_frame"] = spent[0] * 1e3 / (double)state.iterations();
}

// 0: ztDraw, 1: ztDrawScene, 2: recorded and not replayed.
BENCHMARK(StageFrame)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"draw"})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
