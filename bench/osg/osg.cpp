// Side by side with OpenSceneGraph 3.6 in one run: the frustum sphere test
// against osg::Polytope::contains on the same million spheres (the sets
// of the frustum benchmark), the reference pair of a block (ref, then
// unref) against osg::Referenced's, and the cull of the same scene of
// 10^3 transforms over 10^5 leaves (cullscene.h): the channel's culler
// recording its display lists against osgUtil::CullVisitor building its
// state graph and render stage. Each iteration times both, their order
// swapped every other iteration; "x_osg" is our time over
// OpenSceneGraph's. Built only where OpenSceneGraph's development package
// is installed.
#include <ztMemory.h>

#include <benchmark/benchmark.h>
#include <osg/BoundingSphere>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Plane>
#include <osg/Polytope>
#include <osg/Referenced>
#include <osg/StateSet>
#include <osg/Viewport>
#include <osgUtil/CullVisitor>
#include <osgUtil/RenderStage>
#include <osgUtil/StateGraph>

#include <vector>

#include "cullscene.h"
#include "sidebyside.h"
#include "spheresets.h"

namespace {

// Runs `ours` and `theirs` once per iteration, alternately first, and
// reports each one's time per item and their ratio.
template <typename Ours, typename Theirs>
void sideBySide(benchmark::State &state, double items, Ours ours, Theirs theirs)
{
    double spent[2]; // ours, theirs
    alternate(state, ours, theirs, spent);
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

osg::Matrixd osgMatrix(const ztMatrix &m)
{
    // Both keep row vectors with the translation in row 3.
    return osg::Matrixd(&m.mat[0][0]);
}

// The leaves a state graph holds.
size_t leavesOf(const osgUtil::StateGraph *sg)
{
    size_t n = sg->_leaves.size();
    for (const auto &child : sg->_children)
        n += leavesOf(child.second.get());
    return n;
}

void Cull(benchmark::State &state)
{
    using namespace cullbench;
    Scene &s = scene();
    cullbench::Cull ours;

    // The same scene: a transform per 100 quads, each quad a drawable with
    // one of 8 state sets.
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    corners->push_back(osg::Vec3(0, 0, 0));
    corners->push_back(osg::Vec3(1, 0, 0));
    corners->push_back(osg::Vec3(1, 1, 0));
    corners->push_back(osg::Vec3(0, 1, 0));
    osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array;
    colour->push_back(osg::Vec4(0.5f, 0.5f, 0.5f, 1));
    std::vector<osg::ref_ptr<osg::StateSet>> stateSets;
    for (int i = 0; i < kStates; i++)
        stateSets.push_back(new osg::StateSet);
    for (int t = 0; t < kTransforms; t++) {
        osg::ref_ptr<osg::MatrixTransform> mt = new osg::MatrixTransform(osgMatrix(s.matrices[t]));
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        for (int k = 0; k < kPerTransform; k++) {
            osg::ref_ptr<osg::Geometry> quad = new osg::Geometry;
            quad->setVertexArray(corners.get());
            quad->setColorArray(colour.get(), osg::Array::BIND_OVERALL);
            quad->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
            quad->setStateSet(stateSets[k * kStates / kPerTransform].get());
            geode->addDrawable(quad.get());
        }
        mt->addChild(geode.get());
        root->addChild(mt.get());
    }
    // The channel's view and frustum: OpenSceneGraph's eye looks along -Z
    // with +Y up, the channel's along +Y with +Z up.
    const ztMatrix view = viewOf();
    const osg::Matrixd modelView = osg::Matrixd::lookAt(
        osg::Vec3d(view.mat[3][0], view.mat[3][1], view.mat[3][2]),
        osg::Vec3d(view.mat[3][0], view.mat[3][1] + 1, view.mat[3][2]), osg::Vec3d(0, 0, 1));
    const osg::Matrixd projection = osg::Matrixd::perspective(45, 1, 1, 1000);
    osg::ref_ptr<osgUtil::CullVisitor> cv = new osgUtil::CullVisitor;
    osg::ref_ptr<osgUtil::StateGraph> graph = new osgUtil::StateGraph;
    osg::ref_ptr<osgUtil::RenderStage> stage = new osgUtil::RenderStage;
    osg::ref_ptr<osg::Viewport> viewport = new osg::Viewport(0, 0, 1024, 1024);
    osg::ref_ptr<osg::StateSet> global = new osg::StateSet;
    osg::ref_ptr<osg::RefMatrix> proj = new osg::RefMatrix(projection);
    osg::ref_ptr<osg::RefMatrix> mv = new osg::RefMatrix(modelView);
    size_t theirLeaves = 0;
    auto theirs = [&] {
        cv->reset();
        stage->reset();
        graph->clean();
        cv->setStateGraph(graph.get());
        cv->setRenderStage(stage.get());
        cv->pushStateSet(global.get());
        cv->pushViewport(viewport.get());
        cv->pushProjectionMatrix(proj.get());
        cv->pushModelViewMatrix(mv.get(), osg::Transform::ABSOLUTE_RF);
        root->accept(*cv);
        cv->popModelViewMatrix();
        cv->popProjectionMatrix();
        cv->popViewport();
        cv->popStateSet();
        stage->sort();
        graph->prune();
    };
    sideBySide(state, kLeaves, [&] { ours(); }, [&] {
        theirs();
        theirLeaves = leavesOf(graph.get());
    });
    state.counters["leaves"] = kLeaves;
    state.counters["visible"] = ours.root->visible * kPerTransform;
    state.counters["osg_leaves"] = (double)theirLeaves;
}

} // namespace

// 0: wholly inside, 1: wholly outside, 2: mixed.
BENCHMARK(SphereTest)->Arg(kInside)->Arg(kOutside)->Arg(kMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(RefPair)->Unit(benchmark::kMillisecond);
BENCHMARK(Cull)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
