// Levels of detail: the evaluation of 1024 LODs for a channel whose LOD
// state is neutral (the channel's precomputed products) against one whose
// state acts (the attribute formulas), side by side; the cull of 10^4 LODs
// of two geodes each against the cull of 10^4 groups holding the geode
// the LOD shows, with and without cross-fades. Allocations per
// evaluation pass and per cull after warm-up (goal: 0).
#include <zt.h>
#include <ztDispList.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztGfxType.h>
#include <ztNotify.h>

#include <benchmark/benchmark.h>

#include "alloccount.h"
#include "nodebench.h"
#include "sidebyside.h"

#include <vector>

namespace {

// Both benchmarks call this first, and the flag makes later calls return at once. The notify level
// is set before ztInit, so it already holds while the library starts and configures.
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

// Four ranges bound three children: child 0 from 0 to 300, child 1 from 300 to 430, child 2 from
// 430 to 2000. From the eye of channel(), a centre at (200, 0, 200) is 400 away and falls to child
// 1, while one at (0, 0, 0) is about 490 away and falls to child 2.
ztLOD *newLOD(const ztVec3 &at)
{
    ztLOD *lod = new ztLOD;
    const float ranges[] = {0, 300, 430, 2000};
    for (int i = 0; i < 4; i++)
        lod->nb_setRange(i, ranges[i]);
    lod->nb_setCenter(at);
    return lod;
}

ztChannel *channel(bool activeState)
{
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    chan->nb_setFOV(60, 60);
    chan->nb_setNearFar(1, 5000);
    // The whole grid in view, its LODs showing children 1 and 2.
    chan->nb_setView(ztVec3(200, -400, 200), ztVec3(0, 0, 0));
    chan->nb_setTravMode(ZTTRAV_CULL, 1);
    // The neutral channel is given no LOD state. The active one gets a scale other than 1 and an
    // offset other than 0, so the attributes have an effect on the result.
    if (activeState) {
        ztLODState *s = new ztLODState;
        s->nb_setAttr(ZTLODSTATE_RANGE_SCALE, 1.25f);
        s->nb_setAttr(ZTLODSTATE_FOV_OFFSET, 0.1f);
        chan->nb_setLODState(s);
    }
    return chan;
}

ztGeode *geodeAt(const ztVec3 &at, ztGeoState *gstate)
{
    ztGeode *g = new ztGeode;
    g->nb_addGSet(boxSet(at, at + ztVec3(0.5f, 0.5f, 0.5f), gstate));
    return g;
}

// The sum runs on over all passes and is handed to DoNotOptimize, which keeps the evaluations from
// being dropped as unused.
struct Evaluate {
    ztChannel *chan;
    std::vector<ztLOD *> *lods;
    float sum = 0;
    void operator()()
    {
        for (ztLOD *lod : *lods)
            sum += lod->nb_evaluate(chan, NULL);
        benchmark::DoNotOptimize(sum);
    }
};

} // namespace

void EvaluateLOD(benchmark::State &state)
{
    start();
    static std::vector<ztLOD *> lods;
    // The list is static, so repeated calls of the benchmark reuse the same 1024 LODs. They stand
    // 12 apart in 32 columns: i = 33 lies at x = 12, z = 12.
    if (lods.empty())
        for (int i = 0; i < 1024; i++)
            lods.push_back(newLOD(ztVec3((float)(i % 32) * 12, 0, (float)(i / 32) * 12)));
    Evaluate neutral{channel(false), &lods}, active{channel(true), &lods};
    for (int i = 0; i < 3; i++) {
        neutral();
        active();
    }
    // One pass of each kind is counted outside the timed loop, hence the division by 2 below.
    const long before = allocations;
    neutral();
    active();
    const long allocs = allocations - before;
    double spent[2];
    alternate(state, neutral, active, spent);
    const double n = (double)state.iterations() * (double)lods.size();
    state.counters["ns_neutral"] = spent[0] * 1e9 / n;
    state.counters["ns_active"] = spent[1] * 1e9 / n;
    state.counters["x_active"] = spent[1] / spent[0];
    state.counters["allocs_pass"] = (double)allocs / 2;
}
BENCHMARK(EvaluateLOD)->Unit(benchmark::kMicrosecond);

// Arg: the fade range (0: none).
void CullLODs(benchmark::State &state)
{
    start();
    const float fade = (float)state.range(0);
    _ztSetGfxTypeBit(ZTGFX_MULTISAMPLE, fade > 0);
    static ztGeoState *gstate = new ztGeoState;
    ztGroup *lodRoot = new ztGroup, *groupRoot = new ztGroup;
    const int count = 10000;
    // A grid of 100 by 100, 4 apart: i = 101 lies at x = 4, z = 4. Each LOD has a child for each
    // of its three ranges, and the group at the same place has a single geode.
    for (int i = 0; i < count; i++) {
        const ztVec3 at((float)(i % 100) * 4, 0, (float)(i / 100) * 4);
        ztLOD *lod = newLOD(at);
        lod->nb_addChild(geodeAt(at, gstate));
        lod->nb_addChild(geodeAt(at, gstate));
        lod->nb_addChild(geodeAt(at, gstate));
        lodRoot->nb_addChild(lod);
        ztGroup *g = new ztGroup;
        g->nb_addChild(geodeAt(at, gstate));
        groupRoot->nb_addChild(g);
    }
    // Both trees are cleaned here, so the culls that follow do not pay for the first clean.
    lodRoot->nb_clean(ztNode::DIRTY_BITS, NULL);
    groupRoot->nb_clean(ztNode::DIRTY_BITS, NULL);
    // Both culls share one channel and so one view. Each Cull sets its own root before culling and
    // records into its own display list.
    ztChannel *chan = channel(false);
    chan->nb_setLODAttr(ZTCHANLOD_FADE_RANGE, fade);
    Cull lods{chan, lodRoot}, groups{chan, groupRoot};
    for (int i = 0; i < 3; i++) {
        lods();
        groups();
    }
    const long before = allocations;
    lods();
    const long allocs = allocations - before;
    double spent[2];
    alternate(state, lods, groups, spent);
    const double n = (double)state.iterations() * count;
    state.counters["ns_lod"] = spent[0] * 1e9 / n;
    state.counters["ns_group"] = spent[1] * 1e9 / n;
    // LOD time over group time: a value above 1 is what choosing a child adds.
    state.counters["x_group"] = spent[0] / spent[1];
    state.counters["allocs_cull"] = (double)allocs;
}
BENCHMARK(CullLODs)->Arg(0)->Arg(2)->ArgNames({"fade"})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
