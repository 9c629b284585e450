// The terrain's hot path, on a grid forest of 700 000 faces seen from
// its middle, each figure a ratio within one run:
//  - RefinementAgainstPlainWalk: refinement (culling, weights, flags and
//    the breadth-first queue) per face it visits, against a plain
//    recursive walk of the same forest that picks faces by distance alone
//    (goal: at most 2x);
//  - EmissionAgainstDrawing: triangles the output stage emits per second
//    (grouping, placing, morphing, strips) against triangles drawn per
//    second from static geometry sets of the same triangles in the same
//    window (goal: emission at least 2x the draw rate);
//  - AllocationsPerFrame: allocations of a frame of two channels after a
//    warm-up, with the eye moving (goal: 0).
#include "benchgl.h"

#include "grid.h"

#include <qvInit.h>
#include <ztGeoSet.h>
#include <ztList.h>
#include <ztPolytope.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "alloccount.h"

using namespace terraintest;

namespace {

struct Bench {
    Forest forest;
    TerrainPtr terrain;
    ztVec3 eye{16.3f, 15.7f, 1.5f};
    bool window = false;
    std::vector<ztGeoSet *> copies; // the output of one frame, static
    long long triangles = 0;        // in that output
    std::vector<int> plainOut;

    Bench()
    {
        qvInit();
        window = benchGLWindow();
        forest = buildGrid(Grid{32, 5, 1.0f, 1, ZTASD_NORMALS});
        forest.lods = {{24, 4}, {12, 3}, {6, 2}, {3.5f, 1.5f}, {2, 1}};
        terrain = newTerrain();
        install(terrain.get(), forest);
        terrain->reconfig();
        // The first piece of a frame takes every face: the output stage
        // alone runs in the second.
        terrain->setLoadRatio(1e9f);
        frame(0, 2);
        frame(0, 2);
        copyOutput();
        if (window) {
            glViewport(0, 0, 64, 64);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, 32, 0, 32, -10, 10);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
        }
    }

    // One frame of one channel seeing everything; answers the time of
    // piece `timed`.
    double frame(int timed, int pieces)
    {
        ztTerrain *t = terrain.get();
        t->update();
        t->beginMesh();
        ztPolytope all;
        t->setPtope(&all);
        t->setEyePoint(eye, eye);
        double spent = 0;
        for (int piece = 0; piece < pieces; piece++) {
            const double start = benchNow();
            t->evaluateMesh(piece, pieces, 1.0f);
            if (piece == timed)
                spent = benchNow() - start;
        }
        t->endMesh();
        return spent;
    }

    // The output geosets copied into geosets of their own.
    void copyOutput()
    {
        const ztASDDataList *entry = terrain->getOutputList();
        for (int i = 0; i < entry->gsets->num; i++) {
            ztGeoSet *g = (ztGeoSet *)entry->gsets->array[i];
            ztGeoSet *copy = new ztGeoSet;
            ztMemory::ref(copy);
            int entries = 0;
            const int prims = g->getNumPrims();
            int *lengths = (int *)ztMalloc(prims * sizeof(int), NULL);
            for (int p = 0; p < prims; p++) {
                lengths[p] = g->getPrimLength(p);
                entries += lengths[p];
                triangles += lengths[p] - 2;
            }
            const int attrs[3] = {ZTGS_COORD3, ZTGS_NORMAL3, ZTGS_COLOR4};
            const int widths[3] = {3, 3, 4};
            for (int a = 0; a < 3; a++) {
                void *list;
                unsigned short *index;
                g->getAttrLists(attrs[a], &list, &index);
                const int bind = g->getAttrBind(attrs[a]);
                const int n = bind == ZTGS_PER_VERTEX ? entries : 1;
                int values = 0;
                for (int e = 0; e < n; e++)
                    values = std::max(values, index[e] + 1);
                float *v = (float *)ztMalloc(values * widths[a] * sizeof(float), NULL);
                memcpy(v, list, values * widths[a] * sizeof(float));
                unsigned short *x = (unsigned short *)ztMalloc(n * sizeof(unsigned short), NULL);
                memcpy(x, index, n * sizeof(unsigned short));
                copy->setAttr(attrs[a], bind, v, x);
            }
            copy->setPrimLengths(lengths);
            copy->setNumPrims(prims);
            copy->setPrimType(ZTGS_TRISTRIPS);
            copies.push_back(copy);
        }
    }

    // Faces by distance alone: a face whose refinement vertices are within
    // its children's switch range gives way to its children.
    long long walk(int f)
    {
        const ztTerrain *t = terrain.get();
        const ztTerrainFace &face = t->faces[f];
        long long visited = 1;
        bool refine = false;
        if (face.child[0] != -1 && face.level + 1 < ZTASD_MAX_LODS) {
            const float range = t->lodSq[face.level + 1].range;
            for (int r : face.ref)
                if (r != -1) {
                    const ztVec3 &p = t->verts[r].v0;
                    const float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
                    refine |= dx * dx + dy * dy + dz * dz < range;
                }
        }
        if (!refine) {
            plainOut.push_back(f);
            return visited;
        }
        for (int c : face.child)
            if (c != -1)
                visited += walk(c);
        return visited;
    }
};

Bench &bench()
{
    static Bench b;
    return b;
}

void RefinementAgainstPlainWalk(benchmark::State &state)
{
    Bench &b = bench();
    double refineTime = 0, plainTime = 0;
    long long refineFaces = 0, plainFaces = 0;
    for (auto _ : state) {
        refineTime += b.frame(0, 2);
        refineFaces += b.terrain->cursor.prevVisited;
        const double start = benchNow();
        b.plainOut.clear();
        long long visited = 0;
        for (int f = 0; f < b.terrain->getNumBaseFaces(); f++)
            visited += b.walk(f);
        benchmark::DoNotOptimize(b.plainOut.data());
        plainTime += benchNow() - start;
        plainFaces += visited;
    }
    const double refine = 1e9 * refineTime / refineFaces, plain = 1e9 * plainTime / plainFaces;
    state.counters["visited"] = (double)refineFaces / state.iterations();
    state.counters["plain_visited"] = (double)plainFaces / state.iterations();
    state.counters["ns_per_face"] = refine;
    state.counters["plain_ns_per_face"] = plain;
    state.counters["ratio"] = refine / plain;
}
BENCHMARK(RefinementAgainstPlainWalk)->Unit(benchmark::kMillisecond);

void EmissionAgainstDrawing(benchmark::State &state)
{
    Bench &b = bench();
    if (!b.window) {
        state.SkipWithError("no display");
        return;
    }
    double emitTime = 0, drawTime = 0;
    for (auto _ : state) {
        emitTime += b.frame(1, 2);
        const double start = benchNow();
        for (ztGeoSet *g : b.copies)
            g->draw();
        glFinish();
        drawTime += benchNow() - start;
    }
    const double emitted = (double)b.triangles * state.iterations() / emitTime;
    const double drawn = (double)b.triangles * state.iterations() / drawTime;
    state.counters["triangles"] = (double)b.triangles;
    state.counters["emitted_per_s"] = emitted;
    state.counters["drawn_per_s"] = drawn;
    state.counters["ratio"] = emitted / drawn;
}
BENCHMARK(EmissionAgainstDrawing)->Unit(benchmark::kMillisecond);

void AllocationsPerFrame(benchmark::State &state)
{
    Bench &b = bench();
    ztTerrain *t = b.terrain.get();
    t->setLoadRatio(0.5f);
    // Two channels looking across the terrain in opposite directions, the
    // eye going round a circle.
    const int steps = 24;
    ztPolytope views[2];
    auto frame = [&](int step) {
        const float a = 6.2831853f * step / steps;
        const ztVec3 eye(16 + 6 * std::cos(a), 16 + 6 * std::sin(a), 1.5f);
        t->update();
        t->beginMesh();
        for (int v = 0; v < 2; v++) {
            const float s = v ? -1.0f : 1.0f;
            ztPlane p;
            p.normal.set(-s, 0, 0);
            p.offset = -s * eye[0] + 2;
            views[v].setFacet(0, &p);
            t->setPtope(&views[v]);
            t->setEyePoint(eye, eye);
            t->evaluateMesh(0, 1, 1.0f);
        }
        t->endMesh();
    };
    for (int step = 0; step < steps; step++)
        frame(step);
    long long frames = 0, counted = 0;
    for (auto _ : state) {
        for (int step = 0; step < steps; step++) {
            const long long before = allocations;
            frame(step);
            counted += allocations - before;
            frames++;
        }
    }
    state.counters["allocations_per_frame"] = (double)counted / frames;
}
BENCHMARK(AllocationsPerFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
