// The terrain's queries, each figure a ratio within one run:
//  - PointQueriesAgainstBruteForce: registered points queried after each
//    evaluation of an eye moving over a grid showing about 10^5
//    triangles, against a plain loop that finds the displayed triangle
//    under each point among all of them (goal: at least 100x), with the
//    share of queries the last leaf answers;
//  - SegmentsAgainstGeoSet: 32 segments against the finest surface of
//    about 10^5 faces, through the terrain's descent against the same
//    triangles intersected as one geometry set (goal: at least 10x);
//  - AllocationsPerQuery: allocations of queries after registration
//    (goal: 0);
//  - QueryArrayAgainstBruteForce: a terrain node's query pass answering
//    an array of 10^4 registered points after each evaluation (positions
//    and normals written into its results), against the plain loop over
//    the displayed triangles (goal: at least 50x);
//  - TriangleQueriesByMorphShare: triangle queries per second for eyes
//    that leave 0, some or most displayed faces morphing, with the share;
//  - QueryArrayAllocationsPerFrame: allocations of the query pass for a
//    point array and a triangle array after warm-up (goal: 0).
#include "benchgl.h"

#include "grid.h"

#include <zt.h>
#include <ztASD.h>
#include <ztFlux.h>
#include <ztGeoSet.h>
#include <ztHit.h>
#include <ztList.h>
#include <ztPolytope.h>
#include <ztSegSet.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "alloccount.h"

using namespace terraintest;

namespace {

// The library started as an application starts it (terrain nodes need
// the configured library).
void start()
{
    static const bool started = (ztInit(), ztConfig(), true);
    (void)started;
}

// A terrain whose evaluations take every face in one piece.
TerrainPtr benchTerrain(const Forest &fr)
{
    start();
    TerrainPtr t = terrainOf(fr);
    t->setLoadRatio(1e9f);
    return t;
}

void evaluate(ztTerrain *t, const ztVec3 &eye)
{
    t->update();
    t->beginMesh();
    ztPolytope all;
    t->setPtope(&all);
    t->setEyePoint(eye, eye);
    t->evaluateMesh(0, 1, 1.0f);
    t->endMesh();
}

// The triangles of the frame's output geosets, corners as displayed.
void displayed(ztTerrain *t, std::vector<float> &tris)
{
    tris.clear();
    const ztASDDataList *entry = t->getOutputList();
    for (int i = 0; i < entry->gsets->num; i++) {
        ztGeoSet *g = (ztGeoSet *)entry->gsets->array[i];
        void *list;
        unsigned short *index;
        g->getAttrLists(ZTGS_COORD3, &list, &index);
        const float *c = (const float *)list;
        for (int p = 0, at = 0; p < g->getNumPrims(); at += g->getPrimLength(p), p++)
            for (int j = 0; j + 2 < g->getPrimLength(p); j++)
                for (int k = 0; k < 3; k++) {
                    const float *v = c + 3 * index[at + j + k];
                    tris.insert(tris.end(), v, v + 3);
                }
    }
}

// The plain answer: the first displayed triangle holding the point in
// x, y, and the height of its plane there.
bool bruteForce(const std::vector<float> &tris, const float *p, float *z)
{
    for (size_t at = 0; at + 9 <= tris.size(); at += 9) {
        const float *a = &tris[at], *b = a + 3, *c = a + 6;
        const float d1 = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
        const float d2 = (c[0] - b[0]) * (p[1] - b[1]) - (c[1] - b[1]) * (p[0] - b[0]);
        const float d3 = (a[0] - c[0]) * (p[1] - c[1]) - (a[1] - c[1]) * (p[0] - c[0]);
        if ((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0))
            continue;
        const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
        const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        if (nz == 0)
            continue;
        *z = a[2] - (nx * (p[0] - a[0]) + ny * (p[1] - a[1])) / nz;
        return true;
    }
    return false;
}

// A grid of 32 by 32 quads of side 8, five levels, ranges that show
// about 10^5 triangles around an eye over its middle ...
Forest pointForest()
{
    Forest fr = buildGrid(Grid{32, 5, 8.0f, 1, ZTASD_NORMALS});
    fr.lods = {{230, 28}, {170, 20}, {125, 14}, {85, 10}, {50, 6}};
    return fr;
}

// ... and an eye circling low over its middle.
ztVec3 circlingEye(int step)
{
    const float a = 0.02f * step;
    return ztVec3(128 + 40 * std::cos(a), 128 + 40 * std::sin(a), 12.0f);
}

struct PointBench {
    Forest forest;
    TerrainPtr terrain;
    std::vector<_ztTerrainRegisteredVertex *> points;

    PointBench()
    {
        forest = pointForest();
        terrain = benchTerrain(forest);
        std::mt19937 rng(66);
        std::uniform_real_distribution<float> u(16.0f, 240.0f);
        for (int i = 0; i < 2000; i++) {
            const float p[3] = {u(rng), u(rng), 100.0f};
            points.push_back(terrain->registerVertex(p, NULL, 0));
        }
    }
    ztVec3 eye(int step) const { return circlingEye(step); }
};

PointBench &pointBench()
{
    static PointBench b;
    return b;
}

void PointQueriesAgainstBruteForce(benchmark::State &state)
{
    PointBench &b = pointBench();
    ztTerrain *t = b.terrain.get();
    std::vector<float> tris;
    double queryTime = 0, bruteTime = 0;
    long long queries = 0, brute = 0, answered = 0, lastLeaf = 0, triangles = 0, frames = 0;
    int step = 0;
    for (auto _ : state) {
        evaluate(t, b.eye(step++));
        displayed(t, tris);
        triangles += (long long)tris.size() / 9;
        frames++;
        ztTerrain::frame();
        double start = benchNow();
        for (_ztTerrainRegisteredVertex *rv : b.points) {
            _ztAlignSupplierReport r;
            answered += t->queryVertex(rv, 3, &r);
        }
        queryTime += benchNow() - start;
        queries += (long long)b.points.size();
        lastLeaf += ztTerrain::getLastLeafHit();
        start = benchNow();
        for (size_t i = 0; i < b.points.size(); i += 50) {
            float z = 0;
            benchmark::DoNotOptimize(bruteForce(tris, b.points[i]->point, &z));
            benchmark::DoNotOptimize(z);
            brute++;
        }
        bruteTime += benchNow() - start;
    }
    const double perQuery = queryTime / queries, perBrute = bruteTime / brute;
    state.counters["displayed_triangles"] = (double)triangles / frames;
    state.counters["ns_per_query"] = 1e9 * perQuery;
    state.counters["ns_per_brute_query"] = 1e9 * perBrute;
    state.counters["ratio"] = perBrute / perQuery;
    state.counters["answered"] = (double)answered / queries;
    state.counters["last_leaf_rate"] = (double)lastLeaf / queries;
}
BENCHMARK(PointQueriesAgainstBruteForce)->Unit(benchmark::kMillisecond)->Iterations(20);

void AllocationsPerQuery(benchmark::State &state)
{
    PointBench &b = pointBench();
    ztTerrain *t = b.terrain.get();
    long long counted = 0, queries = 0;
    int step = 100;
    for (auto _ : state) {
        evaluate(t, b.eye(step++));
        const long long before = allocations;
        for (_ztTerrainRegisteredVertex *rv : b.points) {
            _ztAlignSupplierReport r;
            t->queryVertex(rv, 3, &r);
        }
        counted += allocations - before;
        queries += (long long)b.points.size();
    }
    state.counters["allocations_per_query"] = (double)counted / queries;
}
BENCHMARK(AllocationsPerQuery)->Unit(benchmark::kMillisecond)->Iterations(5);

// 16 by 16 quads, five levels: 131 072 finest faces.
struct SegmentBench {
    Forest forest = buildGrid(Grid{16, 5, 4.0f, 1, ZTASD_NORMALS});
    TerrainPtr terrain;
    ztGeoSet *gset = NULL;
    std::vector<ztSegSet> sets;

    SegmentBench()
    {
        terrain = benchTerrain(forest);
        // The finest faces as one set of separate triangles.
        std::vector<float> coords;
        for (const ztTerrainFace &f : forest.faces)
            if (f.child[0] == -1)
                for (int v : f.vert)
                    coords.insert(coords.end(), forest.verts[v].v0.vec, forest.verts[v].v0.vec + 3);
        const int n = (int)coords.size() / 9;
        float *list = (float *)ztMalloc((unsigned)(coords.size() * sizeof(float)), NULL);
        std::copy(coords.begin(), coords.end(), list);
        gset = new ztGeoSet;
        ztMemory::ref(gset);
        gset->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, list, NULL);
        gset->setPrimType(ZTGS_TRIS);
        gset->setNumPrims(n);
        std::mt19937 rng(6606);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int s = 0; s < 16; s++) {
            ztSegSet ss = {};
            ss.segMode = ZTSS_TRIS | ZTSS_NORMALS;
            ss.activeSegs = 0xffffffffu;
            ss.segIsectMask = 0xffffffffu;
            for (ztSeg &seg : ss.segments) {
                seg.pos.set(64 * u(rng), 64 * u(rng), 30);
                seg.dir.set(0.4f * (u(rng) - 0.5f), 0.4f * (u(rng) - 0.5f), -1);
                seg.dir.normalize();
                seg.length = 60;
            }
            sets.push_back(ss);
        }
    }
};

void SegmentsAgainstGeoSet(benchmark::State &state)
{
    static SegmentBench b;
    double terrainTime = 0, gsetTime = 0;
    long long hits = 0, gsetHits = 0, calls = 0;
    for (auto _ : state) {
        for (ztSegSet &ss : b.sets) {
            ztHit **h[ZT_MAX_SEGS];
            double start = benchNow();
            hits += b.terrain->isect(&ss, h);
            terrainTime += benchNow() - start;
            start = benchNow();
            gsetHits += b.gset->isect(&ss, h);
            gsetTime += benchNow() - start;
            calls++;
        }
    }
    state.counters["finest_faces"] = (double)b.gset->getNumPrims();
    state.counters["us_per_set"] = 1e6 * terrainTime / calls;
    state.counters["gset_us_per_set"] = 1e6 * gsetTime / calls;
    state.counters["ratio"] = gsetTime / terrainTime;
    state.counters["hits_agree"] = hits == gsetHits ? 1 : 0;
}
BENCHMARK(SegmentsAgainstGeoSet)->Unit(benchmark::kMillisecond)->Iterations(5);

// The point grid as a terrain node carrying an array of 10^4 points and
// an array of 64 triangles, answered after each evaluation (the pass's
// time holds both; the triangles take a small share of it).
struct ArrayBench {
    Forest forest;
    ztASD *asd;
    ztTerrain *terrain;
    std::vector<float> points;
    ztFlux *pointResults, *triResults;

    ArrayBench()
    {
        start();
        forest = pointForest();
        asd = nodeOf(forest);
        terrain = asd->zt_getTerrain();
        terrain->setLoadRatio(1e9f);
        std::mt19937 rng(67);
        std::uniform_real_distribution<float> u(16.0f, 240.0f), d(-2.0f, 2.0f);
        for (int i = 0; i < 10000; i++)
            points.insert(points.end(), {u(rng), u(rng), 100.0f});
        pointResults = new ztFlux((unsigned)(points.size() * 2 * sizeof(float)), 1);
        asd->nb_addQueryArray(points.data(), NULL, 10000,
                              ZTASD_QUERY_POSITION | ZTASD_QUERY_NORMAL, pointResults);
        std::vector<float> tris;
        for (int i = 0; i < 64; i++) {
            const float x = u(rng), y = u(rng);
            tris.insert(tris.end(), {x, y, 100, x + 6 + d(rng), y + d(rng), 100, x + d(rng),
                                     y + 6 + d(rng), 100});
        }
        triResults = new ztFlux(4 * (1 + 9 * 4096), 1);
        asd->nb_addQueryTriangles(tris.data(), NULL, NULL, 64, NULL, NULL, NULL, NULL, 0, 0,
                                  triResults);
    }
    ztVec3 eye(int step) const { return circlingEye(step); }
};

ArrayBench &arrayBench()
{
    static ArrayBench b;
    return b;
}

void QueryArrayAgainstBruteForce(benchmark::State &state)
{
    ArrayBench &b = arrayBench();
    std::vector<float> tris;
    double passTime = 0, bruteTime = 0;
    long long brute = 0, frames = 0, triangles = 0;
    int step = 0;
    for (auto _ : state) {
        evaluate(b.terrain, b.eye(step));
        displayed(b.terrain, tris);
        triangles += (long long)tris.size() / 9;
        double start = benchNow();
        b.asd->zt_answerQueryArrays(NULL, 0.0, step++);
        passTime += benchNow() - start;
        frames++;
        start = benchNow();
        for (size_t i = 0; i < b.points.size(); i += 3 * 100) {
            float z = 0;
            benchmark::DoNotOptimize(bruteForce(tris, &b.points[i], &z));
            benchmark::DoNotOptimize(z);
            brute++;
        }
        bruteTime += benchNow() - start;
    }
    const double perPoint = passTime / ((double)frames * (double)b.points.size());
    const double perBrute = bruteTime / (double)brute;
    state.counters["displayed_triangles"] = (double)triangles / (double)frames;
    state.counters["ms_per_pass"] = 1e3 * passTime / (double)frames;
    state.counters["ns_per_point_in_pass"] = 1e9 * perPoint;
    state.counters["ns_per_brute_point"] = 1e9 * perBrute;
    state.counters["ratio"] = perBrute / perPoint;
}
BENCHMARK(QueryArrayAgainstBruteForce)->Unit(benchmark::kMillisecond)->Iterations(20);

// The share of displayed faces whose corners morph (some weight not 0).
double morphShare(ztTerrain *t)
{
    long long shown = 0, morphing = 0;
    for (int f = 0; f < t->numFaces; f++) {
        int out = 0, seen = 0;
        float w[3];
        t->getFaceState(f, &out, &seen, w);
        if (!out)
            continue;
        shown++;
        morphing += w[0] + w[1] + w[2] > 0.0f;
    }
    return shown ? (double)morphing / (double)shown : 0.0;
}

void TriangleQueriesByMorphShare(benchmark::State &state)
{
    ArrayBench &b = arrayBench();
    // Eyes far above (nothing morphs), high, and low over the middle.
    const float heights[3] = {5000.0f, 120.0f, 12.0f};
    evaluate(b.terrain, ztVec3(128, 128, heights[state.range(0)]));
    std::mt19937 rng(671);
    std::uniform_real_distribution<float> u(64.0f, 192.0f);
    std::vector<_ztTerrainRegisteredTriangle *> tris;
    for (int i = 0; i < 256; i++) {
        const float x = u(rng), y = u(rng);
        const float v[9] = {x, y, 100, x + 8, y, 100, x, y + 8, 100};
        tris.push_back(b.terrain->registerTriangle(v, NULL, NULL, NULL, NULL));
    }
    ztTerrainTriangleQueryResult r;
    ztTerrain::initTriangleQueryResult(&r);
    long long queries = 0, polygons = 0;
    double time = 0;
    for (auto _ : state) {
        const double start = benchNow();
        for (_ztTerrainRegisteredTriangle *tri : tris) {
            b.terrain->queryTriangle(tri, &r);
            polygons += r.count;
        }
        time += benchNow() - start;
        queries += (long long)tris.size();
    }
    state.counters["morphing_share"] = morphShare(b.terrain);
    state.counters["queries_per_s"] = (double)queries / time;
    state.counters["polygons_per_query"] = (double)polygons / (double)queries;
    for (_ztTerrainRegisteredTriangle *tri : tris)
        b.terrain->unregisterTriangle(tri);
    ztTerrain::freeTriangleQueryResult(&r);
}
BENCHMARK(TriangleQueriesByMorphShare)->Unit(benchmark::kMillisecond)->DenseRange(0, 2)
    ->Iterations(20);

void QueryArrayAllocationsPerFrame(benchmark::State &state)
{
    ArrayBench &b = arrayBench();
    int step = 500;
    for (int i = 0; i < 5; i++) {
        evaluate(b.terrain, b.eye(step));
        b.asd->zt_answerQueryArrays(NULL, 0.0, step++);
    }
    long long counted = 0, frames = 0;
    for (auto _ : state) {
        evaluate(b.terrain, b.eye(step));
        const long long before = allocations;
        b.asd->zt_answerQueryArrays(NULL, 0.0, step++);
        counted += allocations - before;
        frames++;
    }
    state.counters["allocations_per_frame"] = (double)counted / (double)frames;
}
BENCHMARK(QueryArrayAllocationsPerFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
