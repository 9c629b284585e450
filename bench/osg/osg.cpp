// Side by side with OpenSceneGraph 3.6 in one run: the frustum sphere test
// against osg::Polytope::contains on the same million spheres (the sets
// of the frustum benchmark), and the reference pair of a block (ref, then
// unref) against osg::Referenced's. Each iteration times both, their
// order swapped every other iteration; "x_osg" is our time over
// OpenSceneGraph's. Built only where OpenSceneGraph's development package
// is installed.
#include <ztMemory.h>

#include <benchmark/benchmark.h>
#include <osg/BoundingSphere>
#include <osg/Plane>
#include <osg/Polytope>
#include <osg/Referenced>

#include <chrono>
#include <vector>

#include "spheresets.h"

namespace {

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Runs `ours` and `theirs` once per iteration, alternately first, and
// reports each one's time per item and their ratio.
template <typename Ours, typename Theirs>
void sideBySide(benchmark::State &state, double items, Ours ours, Theirs theirs)
{
    double spent[2] = {0, 0}; // ours, theirs
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            const int which = (pass + round) & 1;
            auto t0 = std::chrono::steady_clock::now();
            if (which == 0)
                ours();
            else
                theirs();
            spent[which] += seconds(std::chrono::steady_clock::now() - t0);
        }
        round++;
    }
    const double n = (double)state.iterations() * items;
    state.counters["ns"] = spent[0] * 1e9 / n;
    state.counters["osg_ns"] = spent[1] * 1e9 / n;
    state.counters["x_osg"] = spent[0] / spent[1];
}

void SphereTest(benchmark::State &state)
{
    SphereSets &sets = sphereSets();
    const ztFrustum *frustum = sets.frustum;
    const std::vector<ztSphere> &spheres = sets.spheres[state.range(0)];
    // The same facets as a polytope of OpenSceneGraph, whose planes keep
    // the side where a x + b y + c z + d >= 0.
    osg::Polytope polytope;
    for (int i = 0; i < 6; i++) {
        ztPlane p;
        frustum->getFacet(i, &p);
        polytope.add(osg::Plane(-p.normal[0], -p.normal[1], -p.normal[2], p.offset));
    }
    std::vector<osg::BoundingSphere> bounds;
    bounds.reserve(spheres.size());
    for (const ztSphere &s : spheres)
        bounds.emplace_back(osg::Vec3(s.center[0], s.center[1], s.center[2]), s.radius);
    int kept = 0, osgKept = 0;
    sideBySide(
        state, (double)spheres.size(),
        [&] {
            int k = 0;
            for (const ztSphere &s : spheres)
                k += frustum->contains(&s) != 0;
            benchmark::DoNotOptimize(kept = k);
        },
        [&] {
            int k = 0;
            for (const osg::BoundingSphere &b : bounds)
                k += polytope.contains(b);
            benchmark::DoNotOptimize(osgKept = k);
        });
    state.counters["kept"] = kept;
    state.counters["osg_kept"] = osgKept;
}

const int kPairs = 1 << 20;

void RefPair(benchmark::State &state)
{
    ztMemory::init();
    ztMemory *block = ztMemory::getMemory(ztMemory::malloc(64));
    osg::Referenced *object = new osg::Referenced;
    object->ref(); // held here: the pairs never delete it
    benchmark::DoNotOptimize(block);
    benchmark::DoNotOptimize(object);
    sideBySide(
        state, kPairs,
        [block] {
            for (int i = 0; i < kPairs; i++) {
                block->ref();
                block->unref();
            }
        },
        [object] {
            for (int i = 0; i < kPairs; i++) {
                object->ref();
                object->unref();
            }
        });
    object->unref();
    ztMemory::free(block->getData());
}

} // namespace

// 0: wholly inside, 1: wholly outside, 2: mixed.
BENCHMARK(SphereTest)->Arg(kInside)->Arg(kOutside)->Arg(kMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(RefPair)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
