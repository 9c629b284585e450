// A frame with a terrain node against a frame with a static geode of the
// same triangles. Two channels side by side fly over a 32 by 32 grid
// terrain; the terrain frame evaluates it for both (refinement, output,
// the internal group's rebind), culls the channels' own children and
// draws them. The static frame draws, through the same frame loop, one
// geode per channel holding copies of the geosets the terrain gave that
// channel. Counted: time per frame as a ratio ("x_static", goal at most
// 1.5); allocations per frame after warm-up in each (the OpenGL driver
// allocates as it draws) and in the terrain frames' compute stage, the
// evaluations and the rebind (goal 0).
#include <zt.h>
#include <ztASD.h>
#include <ztGeoSet.h>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "alloccount.h"
#include "grid.h"

namespace {

void *block(const void *data, size_t bytes)
{
    void *p = ztMemory::malloc((unsigned int)bytes, NULL);
    memcpy(p, data, bytes);
    return p;
}

// A static copy of an output geoset: its strips as they stand.
ztGeoSet *copyOf(ztGeoSet *g)
{
    void *list;
    unsigned short *index;
    g->getAttrLists(ZTGS_COORD3, &list, &index);
    std::vector<float> coords, colours;
    std::vector<int> lengths;
    int at = 0;
    for (int p = 0; p < g->getNumPrims(); p++) {
        const int n = g->getPrimLength(p);
        lengths.push_back(n);
        for (int e = at; e < at + n; e++) {
            const float *v = (const float *)list + 3 * index[e];
            coords.insert(coords.end(), v, v + 3);
        }
        at += n;
    }
    void *clist;
    unsigned short *cindex;
    g->getAttrLists(ZTGS_COLOR4, &clist, &cindex);
    for (int e = 0; e < at && clist; e++) {
        const float *c = (const float *)clist + 4 * cindex[e];
        colours.insert(colours.end(), c, c + 4);
    }
    ztGeoSet *copy = new ztGeoSet;
    ztMemory::ref(copy);
    copy->setPrimType(ZTGS_TRISTRIPS);
    copy->setNumPrims((int)lengths.size());
    copy->setPrimLengths((int *)block(lengths.data(), lengths.size() * sizeof(int)));
    copy->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, block(coords.data(), coords.size() * 4), NULL);
    if (clist)
        copy->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, block(colours.data(), colours.size() * 4),
                      NULL);
    return copy;
}

struct Setup {
    ztPipe *pipe;
    ztChannel *chans[2];
    ztScene *terrainScene, *staticScene;
    ztASD *asd;

    Setup()
    {
        ztInit();
        ztConfig();
        ztPhase(ZTPHASE_FREE_RUN);
        pipe = ztGetPipe(0);
        ztPipeWindow *pwin = ztNewPWin(pipe);
        ztPWinOriginSize(pwin, 0, 0, 512, 256);
        ztOpenPWin(pwin);

        terraintest::Grid g;
        g.quads = 32;
        g.levels = 5;
        g.kinds = ZTASD_COLORS;
        asd = terraintest::nodeOf(terraintest::buildGrid(g));

        terrainScene = ztNewScene();
        ztAddChild((ztGroup *)terrainScene, (ztNode *)asd);
        for (int i = 0; i < 2; i++) {
            chans[i] = ztNewChan(pipe);
            ztChanViewport(chans[i], 0.5f * (float)i, 0.5f * (float)(i + 1), 0, 1);
            ztChanFOV(chans[i], 70, -1);
            ztChanNearFar(chans[i], 0.5f, 2000);
            ztChanScene(chans[i], terrainScene);
        }
        view(0);
        for (int f = 0; f < 6; f++)
            ztFrame();

        // The static scene: one geode per channel, a copy of what the
        // terrain gave it, shown to that channel alone through its mask.
        staticScene = ztNewScene();
        for (int i = 0; i < 2; i++) {
            ztList *list = ztNewList(sizeof(void *), 2, NULL);
            ztGetASDActiveGeom(asd, chans[i], list);
            ztGeode *geode = ztNewGeode();
            std::vector<ztNode *> stack{(ztNode *)ztGet(list, 0)};
            while (!stack.empty()) {
                ztNode *n = stack.back();
                stack.pop_back();
                if (ztIsOfType(n, ztGetGeodeClassType()))
                    for (int k = 0; k < ztGetNumGSets((ztGeode *)n); k++)
                        ztAddGSet(geode, copyOf(ztGetGSet((ztGeode *)n, k)));
                else if (ztIsOfType(n, ztGetGroupClassType()))
                    for (int k = 0; k < ztGetNumChildren((ztGroup *)n); k++)
                        stack.push_back(ztGetChild((ztGroup *)n, k));
            }
            ztNodeTravMask((ztNode *)geode, ZTTRAV_DRAW, 1u << i, ZTTRAV_SET_SELF, ZTBITOP_SET);
            ztAddChild((ztGroup *)staticScene, (ztNode *)geode);
            ztChanTravMask(chans[i], ZTTRAV_DRAW, 1u << i);
        }
    }

    // Both channels over the middle of the terrain; t moves them along.
    void view(int t)
    {
        for (int i = 0; i < 2; i++) {
            ztVec3 xyz(10.0f + 6.0f * (float)i + 0.01f * (float)(t % 200), 12, 6),
                hpr(0, -60, 0);
            ztChanView(chans[i], &xyz, &hpr);
        }
    }

    void show(ztScene *scene)
    {
        for (ztChannel *c : chans)
            ztChanScene(c, scene);
    }
};

// Allocations inside the compute stage (the evaluations and the rebind
// of the node's geodes).
long evalAllocs = 0;

void countedCompute(void *)
{
    const long a = allocations;
    ztCompute();
    evalAllocs += allocations - a;
}

Setup &setup()
{
    static Setup *s = new Setup;
    return *s;
}

double frameTime(Setup &s, int &t)
{
    const auto a = std::chrono::steady_clock::now();
    s.view(t++);
    ztFrame();
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

void TerrainFrame(benchmark::State &state)
{
    Setup &s = setup();
    ztComputeFunc(countedCompute);
    int t = 0;
    double terrain = 0, still = 0;
    long terrainAllocs = 0, stillAllocs = 0, frames = 0;
    // Runs of each kind of frame in turn, the same load on the machine for
    // both; the first frames of a run settle (a terrain frame evaluates
    // what was recorded two frames earlier).
    long evaluation = 0;
    auto run = [&](ztScene *scene, double &time, long &allocs) {
        s.show(scene);
        for (int f = 0; f < 3; f++)
            frameTime(s, t);
        evalAllocs = 0;
        for (int f = 0; f < 10; f++) {
            const long a = allocations;
            time += frameTime(s, t);
            allocs += allocations - a;
        }
        if (scene == s.terrainScene)
            evaluation += evalAllocs;
    };
    for (auto _ : state) {
        run(s.terrainScene, terrain, terrainAllocs);
        run(s.staticScene, still, stillAllocs);
        frames += 10;
    }
    state.counters["terrain_ms"] = 1e3 * terrain / (double)frames;
    state.counters["static_ms"] = 1e3 * still / (double)frames;
    state.counters["x_static"] = terrain / still;
    state.counters["allocs_terrain"] = (double)terrainAllocs / (double)frames;
    state.counters["allocs_static"] = (double)stillAllocs / (double)frames;
    state.counters["allocs_compute"] = (double)evaluation / (double)frames;
}

} // namespace

BENCHMARK(TerrainFrame)->Iterations(30)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
