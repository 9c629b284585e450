// Moving dynamic coordinate systems: 10^4 of them (100 groups of 100 under
// one root, each over a geode of one box) turned every frame, then the
// clean that precedes a frame's walks, which rebuilds each matrix and
// moved bound once. "ns_per_dcs" is the frame's time per coordinate
// system; "allocs" counts heap allocations per frame after warm-up,
// which must be 0.
#include <zt.h>
#include <ztNotify.h>

#include <benchmark/benchmark.h>

#include <vector>

#include "alloccount.h"

namespace {

const int kGroups = 100, kPerGroup = 100, kDCSs = kGroups * kPerGroup;

struct Scene {
    ztGroup *root = NULL;
    std::vector<ztDCS *> dcss;
};

Scene &scene()
{
    static Scene s = [] {
        ztNotifyLevel(ZT_NFY_FATAL);
        ztInit();
        ztConfig();
        Scene made;
        made.root = ztNewGroup();
        static float coords[6] = {-1, -1, -1, 1, 1, 1};
        ztGeoSet *box = new ztGeoSet;
        box->setPrimType(ZTGS_POINTS);
        box->setNumPrims(2);
        box->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
        for (int g = 0; g < kGroups; g++) {
            ztGroup *group = ztNewGroup();
            made.root->nb_addChild(group);
            for (int k = 0; k < kPerGroup; k++) {
                ztDCS *d = new ztDCS;
                d->nb_setTrans((float)k * 3, (float)g * 3, 0);
                ztGeode *geode = ztNewGeode();
                geode->nb_addGSet(box);
                d->nb_addChild(geode);
                group->nb_addChild(d);
                made.dcss.push_back(d);
            }
        }
        made.root->nb_clean(ztNode::DIRTY_BITS, NULL);
        return made;
    }();
    return s;
}

void DCSRotations(benchmark::State &state)
{
    Scene &s = scene();
    const uint64_t cleanBits = ztNode::SUBTREE_DIRTY | ztNode::XFORM_DIRTY;
    float angle = 0;
    auto frame = [&] {
        angle += 1;
        for (ztDCS *d : s.dcss)
            d->nb_setRot(angle, 0, 0);
        s.root->nb_clean(cleanBits, NULL);
    };
    for (int i = 0; i < 3; i++)
        frame();
    const long before = allocations;
    for (auto _ : state)
        frame();
    const double frames = (double)state.iterations();
    state.counters["allocs"] = (double)(allocations - before) / frames;
    state.counters["ns_per_dcs"] =
        benchmark::Counter(frames * kDCSs, benchmark::Counter::kIsRate |
                                               benchmark::Counter::kInvert);
    ztSphere b;
    s.dcss.back()->nb_getBound(&b);
    benchmark::DoNotOptimize(b);
}

} // namespace

BENCHMARK(DCSRotations)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
