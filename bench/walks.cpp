// The node walks: the cull of a tree of 10^5 nodes (groups of groups down
// to geodes of one set each) timed per node, with and without a CULL
// callback on every node and with everything in view against half of it
// out; geodes per second culled with 1 and 8 geometry sets, with and
// without the per-set box test; intersections per second of 32 segments
// with a scene of spheres (hits on bounds). Pairs are timed alternately in
// one run and given as ratios; allocations per cull and per intersection
// after warm-up (goal: 0).
#include <zt.h>
#include <ztDispList.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztNotify.h>

#include <benchmark/benchmark.h>

#include "alloccount.h"
#include "nodebench.h"
#include "sidebyside.h"

#include <random>
#include <vector>

namespace {

void start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ztNotifyLevel(ZT_NFY_FATAL);
    ztInit();
    ztConfig();
}

int passCallback(ztTraverser *, void *) { return ZTTRAV_NEXT; }

// 1 + 10 + 100 + 1000 groups over 10^5 geodes of one set, the geodes on a
// 320 x 320 grid (spacing 1) in the plane y = 0.
struct Tree {
    ztGroup *root;
    int nodes = 0;
};

Tree makeTree(bool callbacks)
{
    static ztGeoState *gstate = new ztGeoState;
    Tree t;
    auto mark = [&](ztNode *n) {
        t.nodes++;
        if (callbacks)
            n->nb_setTravFuncs(ZTTRAV_CULL, passCallback, NULL);
    };
    t.root = new ztGroup;
    mark(t.root);
    int leaf = 0;
    for (int a = 0; a < 10; a++) {
        ztGroup *ga = new ztGroup;
        mark(ga);
        t.root->nb_addChild(ga);
        for (int b = 0; b < 10; b++) {
            ztGroup *gb = new ztGroup;
            mark(gb);
            ga->nb_addChild(gb);
            for (int c = 0; c < 10; c++) {
                ztGroup *gc = new ztGroup;
                mark(gc);
                gb->nb_addChild(gc);
                for (int d = 0; d < 100; d++, leaf++) {
                    const ztVec3 at((float)(leaf % 320), 0, (float)(leaf / 320));
                    ztGeode *g = new ztGeode;
                    mark(g);
                    g->nb_addGSet(boxSet(at, at + ztVec3(0.5f, 0.5f, 0.5f), gstate));
                    gc->nb_addChild(g);
                }
            }
        }
    }
    return t;
}

// A channel looking along +Y at the grid: from far enough to hold it
// whole, or turned so that half of it lies outside.
ztChannel *gridChannel(bool half)
{
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    chan->nb_setFOV(60, 60);
    chan->nb_setNearFar(1, 5000);
    // The grid spans 30 degrees; pitched up by half the field of view the
    // lower edge of the view runs through its middle, between its groups.
    chan->nb_setView(ztVec3(160, -600, 160), ztVec3(0, half ? 30.0f : 0.0f, 0));
    chan->nb_setTravMode(ZTTRAV_CULL, 1);
    return chan;
}


long allocationsOf(Cull &a, Cull &b)
{
    for (int i = 0; i < 3; i++) {
        a();
        b();
    }
    const long before = allocations;
    a();
    b();
    return allocations - before;
}

// Arg: 0 everything in view, 1 half of it out. Plain tree against the
// same tree with a CULL callback on every node.
void CullTree(benchmark::State &state)
{
    start();
    static Tree plain = makeTree(false), called = makeTree(true);
    ztChannel *chan = gridChannel(state.range(0) != 0);
    Cull a{chan, plain.root}, b{chan, called.root};
    const long allocs = allocationsOf(a, b);
    double spent[2];
    alternate(state, a, b, spent);
    const double n = (double)state.iterations() * plain.nodes;
    state.counters["ns_node"] = spent[0] * 1e9 / n;
    state.counters["ns_node_callbacks"] = spent[1] * 1e9 / n;
    state.counters["x_callbacks"] = spent[1] / spent[0];
    state.counters["allocs_cull"] = (double)allocs / 2;
}
BENCHMARK(CullTree)->Arg(0)->Arg(1)->ArgNames({"half_out"})->Unit(benchmark::kMillisecond);

// The plain tree with everything in view against half of it out.
void CullViews(benchmark::State &state)
{
    start();
    static Tree plain = makeTree(false);
    Cull a{gridChannel(false), plain.root}, b{gridChannel(true), plain.root};
    allocationsOf(a, b);
    double spent[2];
    alternate(state, a, b, spent);
    const double n = (double)state.iterations() * plain.nodes;
    state.counters["ns_node_inside"] = spent[0] * 1e9 / n;
    state.counters["ns_node_half_out"] = spent[1] * 1e9 / n;
    state.counters["x_half_out"] = spent[1] / spent[0];
}
BENCHMARK(CullViews)->Unit(benchmark::kMillisecond);

// 10^4 geodes of `sets` sets each, the sets of a geode 800 apart in depth
// so that the far plane cuts through every geode of several sets: the
// per-set box test (cull mode 5) against none (mode 1), side by side.
void CullGeodes(benchmark::State &state)
{
    start();
    const int sets = (int)state.range(0);
    static ztGeoState *gstate = new ztGeoState;
    ztGroup *root = new ztGroup;
    const int geodes = 10000;
    for (int i = 0; i < geodes; i++) {
        ztGeode *g = new ztGeode;
        const float x = (float)(i % 100) * 4, z = (float)(i / 100) * 4;
        for (int k = 0; k < sets; k++) {
            const ztVec3 at(x, (float)k * 800, z);
            g->nb_addGSet(boxSet(at, at + ztVec3(0.3f, 0.3f, 0.3f), gstate));
        }
        root->nb_addChild(g);
    }
    ztChannel *boxes = gridChannel(false), *spheres = gridChannel(false);
    boxes->nb_setView(ztVec3(200, -700, 200), ztVec3(0, 0, 0));
    spheres->nb_setView(ztVec3(200, -700, 200), ztVec3(0, 0, 0));
    boxes->nb_setTravMode(ZTTRAV_CULL, 5);
    Cull a{spheres, root}, b{boxes, root};
    const long allocs = allocationsOf(a, b);
    double spent[2];
    alternate(state, a, b, spent);
    const double n = (double)state.iterations() * geodes;
    state.counters["geodes_s"] = n / spent[0];
    state.counters["geodes_s_boxtest"] = n / spent[1];
    state.counters["x_boxtest"] = spent[1] / spent[0];
    state.counters["allocs_cull"] = (double)allocs / 2;
}
BENCHMARK(CullGeodes)->Arg(1)->Arg(8)->ArgNames({"sets"})->Unit(benchmark::kMillisecond);

// 32 random segments against 1000 spheres under 8 groups, hits recorded
// on the bounds.
void Intersect(benchmark::State &state)
{
    start();
    static ztGeoState *gstate = new ztGeoState;
    std::mt19937 rng(49);
    std::uniform_real_distribution<float> at(0, 100), radius(1, 6), unit(-1, 1);
    ztGroup *root = new ztGroup;
    for (int g = 0; g < 8; g++) {
        ztGroup *group = new ztGroup;
        root->nb_addChild(group);
        for (int i = 0; i < 125; i++) {
            const ztVec3 c(at(rng), at(rng), at(rng));
            ztGeode *geode = new ztGeode;
            geode->nb_addGSet(boxSet(c, c + ztVec3(1, 1, 1), gstate));
            ztSphere s;
            s.center = c;
            s.radius = radius(rng);
            geode->nb_setBound(&s, ZTNODE_BOUND_STATIC);
            group->nb_addChild(geode);
        }
    }
    ztSegSet request;
    memset(&request, 0, sizeof request);
    request.segMode = ZTSS_BOUND_HITS | ZTSS_NORMALS;
    request.activeSegs = 0xffffffffu;
    request.segIsectMask = 0xffffffffu;
    for (ztSeg &s : request.segments) {
        ztVec3 d(unit(rng), unit(rng), unit(rng));
        d.normalize();
        s.pos = ztVec3(50, 50, 50) + d * 200.0f;
        ztVec3 dir = ztVec3(at(rng), at(rng), at(rng)) - s.pos;
        dir.normalize();
        s.dir = dir;
        s.length = 400;
    }
    ztHit **hits[ZT_MAX_SEGS];
    int hit = 0;
    auto isect = [&] {
        ztSegSet set = request;
        hit = root->nb_isect(&set, hits);
    };
    for (int i = 0; i < 3; i++)
        isect();
    const long before = allocations;
    isect();
    const long allocs = allocations - before;
    for (auto _ : state)
        isect();
    state.counters["isects_s"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["segments_hit"] = hit;
    state.counters["allocs_isect"] = (double)allocs;
}
BENCHMARK(Intersect)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
