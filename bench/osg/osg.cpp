// Side by side with OpenSceneGraph 3.6 in one run: the frustum sphere test
// against osg::Polytope::contains on the same million spheres (the sets
// of the frustum benchmark), the reference pair of a block (ref, then
// unref) against osg::Referenced's, and the cull of the same scene of
// 10^3 transforms over 10^5 leaves (cullscene.h): the channel's culler
// recording its display lists against osgUtil::CullVisitor building its
// state graph and render stage; and the cull of the comparison scene, 100
// rows of 100 transforms of 10 one-box geodes, the transforms ours as
// static and as dynamic coordinate systems, OpenSceneGraph's matrix
// transforms culled against the frustum only ("boxes" and "osg_boxes" the
// boxes each keeps); and the whole frame of that scene, with its boxes and
// with one triangle in each, ztFrame into a pipe window against
// OpenSceneGraph's viewer frame and against the least plain-OpenGL work
// that draws the same pixels (under an X display: scripts/xvfb.sh).
// Each iteration times both, their order swapped every other iteration;
// "x_osg" is our time over OpenSceneGraph's. Built only where
// OpenSceneGraph's development package is installed.
#include <ztMemory.h>
#include <ztProcess.h>
#include <ztWindow.h>

#include "cull/hooks.h"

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
#include <osgViewer/Viewer>

#include <GL/glx.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <stdlib.h>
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

// OpenSceneGraph's cull traversal of `root` under a fixed projection and
// model-view, into a state graph and render stage kept between frames.
struct OsgCull {
    osg::ref_ptr<osg::Node> root;
    osg::ref_ptr<osgUtil::CullVisitor> cv = new osgUtil::CullVisitor;
    osg::ref_ptr<osgUtil::StateGraph> graph = new osgUtil::StateGraph;
    osg::ref_ptr<osgUtil::RenderStage> stage = new osgUtil::RenderStage;
    osg::ref_ptr<osg::Viewport> viewport;
    osg::ref_ptr<osg::StateSet> global = new osg::StateSet;
    osg::ref_ptr<osg::RefMatrix> proj, mv;

    OsgCull(osg::Node *node, int width, int height, const osg::Matrixd &projection,
            const osg::Matrixd &modelView)
        : root(node), viewport(new osg::Viewport(0, 0, width, height)),
          proj(new osg::RefMatrix(projection)), mv(new osg::RefMatrix(modelView))
    {
    }
    void operator()()
    {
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
    }
};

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
    OsgCull theirs(root.get(), 1024, 1024, projection, modelView);
    size_t theirLeaves = 0;
    sideBySide(state, kLeaves, [&] { ours(); }, [&] {
        theirs();
        theirLeaves = leavesOf(theirs.graph.get());
    });
    state.counters["leaves"] = kLeaves;
    state.counters["visible"] = ours.root->visible * kPerTransform;
    state.counters["osg_leaves"] = (double)theirLeaves;
}

// ---- the comparison scene: 100 rows of 100 transforms of 10 boxes ----

const int kRows = 100, kCols = 100, kBoxes = 10;

// Box k of a transform: [0, 1]^2 x [k, k + 1] around the transform's
// origin, 12 triangles; the transform of row r, column c at (2c, 2r, 0).
std::vector<float> boxTriangles(int k)
{
    const float z0 = (float)k, z1 = (float)k + 1;
    const float v[8][3] = {{0, 0, z0}, {1, 0, z0}, {1, 1, z0}, {0, 1, z0},
                           {0, 0, z1}, {1, 0, z1}, {1, 1, z1}, {0, 1, z1}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<float> out;
    for (const auto &f : faces)
        for (int t : {0, 1, 2, 0, 2, 3})
            out.insert(out.end(), v[f[t]], v[f[t]] + 3);
    return out;
}

// The one triangle that stands in for box k: across its diagonal, from
// its lowest corner to the top of the opposite edge, so that its bounding
// box is the box's.
std::vector<float> spanTriangle(int k)
{
    const float z0 = (float)k, z1 = (float)k + 1;
    return {0, 0, z0, 1, 1, z0, 1, 1, z1};
}

// The colour of every box.
const float kGrey[4] = {0.8f, 0.8f, 0.8f, 1};

// What stands in each geode: the box, or the one triangle.
enum Shape { kBox, kTriangle };

std::vector<float> shapeTriangles(Shape shape, int k)
{
    return shape == kBox ? boxTriangles(k) : spanTriangle(k);
}

struct BoxScene {
    ztGroup *root;
    ztChannel *chan;
    _ztCuller *culler;
    ztDispList *sceneList;
};

// The eye of the comparison scene, the point it looks at, and its
// channel: 45 degrees high at 640 x 480, near 1, far 1000.
const float kEye[3] = {100, -60, 80}, kAt[3] = {100, 100, 0};
const int kWidth = 640, kHeight = 480;

void viewBoxes(ztChannel *chan)
{
    const double pitch =
        -std::atan2(kEye[2] - kAt[2], kAt[1] - kEye[1]) * 180 / M_PI;
    const double fovH =
        2 * std::atan(std::tan(22.5 * M_PI / 180) * kWidth / kHeight) * 180 / M_PI;
    chan->nb_setFOV((float)fovH, 45);
    chan->nb_setNearFar(1, 1000);
    chan->nb_setView(ztVec3(kEye[0], kEye[1], kEye[2]), ztVec3(0, (float)pitch, 0));
}

// The toolkit's scene of boxes or triangles with the transforms as static
// (dynamic: false) or dynamic coordinate systems.
ztGroup *ztBoxes(bool dynamic, Shape shape)
{
    static ztGroup *made[2][2];
    ztGroup *&root = made[dynamic][shape];
    if (root)
        return root;
    cullbench::scene(); // the library, started
    std::vector<ztGeoSet *> boxes;
    ztGeoState *state = new ztGeoState;
    float *grey = static_cast<float *>(ztMemory::malloc(4 * sizeof(float), NULL));
    std::copy(kGrey, kGrey + 4, grey);
    for (int k = 0; k < kBoxes; k++) {
        const std::vector<float> tris = shapeTriangles(shape, k);
        float *coords = static_cast<float *>(ztMemory::malloc((unsigned)(tris.size() * 4), NULL));
        std::copy(tris.begin(), tris.end(), coords);
        ztGeoSet *gs = new ztGeoSet;
        gs->setPrimType(ZTGS_TRIS);
        gs->setNumPrims((int)(tris.size() / 9));
        gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
        gs->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, grey, NULL);
        gs->setGState(state);
        boxes.push_back(gs);
    }
    root = ztNewGroup();
    for (int r = 0; r < kRows; r++) {
        ztGroup *row = ztNewGroup();
        root->nb_addChild(row);
        for (int c = 0; c < kCols; c++) {
            ztMatrix m;
            m.makeTrans(2.0f * c, 2.0f * r, 0);
            ztGroup *xf;
            if (dynamic) {
                ztDCS *d = new ztDCS;
                d->nb_setTrans(2.0f * c, 2.0f * r, 0);
                xf = d;
            } else {
                xf = new ztSCS(&m);
            }
            row->nb_addChild(xf);
            for (int k = 0; k < kBoxes; k++) {
                ztGeode *g = ztNewGeode();
                g->nb_addGSet(boxes[(size_t)k]);
                xf->nb_addChild(g);
            }
        }
    }
    root->nb_clean(ztNode::DIRTY_BITS, NULL);
    return root;
}

// The box scene and a channel of pipe 0 viewing it.
BoxScene &boxScene(bool dynamic)
{
    static BoxScene made[2];
    BoxScene &s = made[dynamic];
    if (s.root)
        return s;
    s.root = ztBoxes(dynamic, kBox);
    s.chan = ztNewChan(ztGetPipe(0));
    viewBoxes(s.chan);
    s.culler = s.chan->zt_getCuller();
    s.sceneList = new ztDispList(ZTDL_FLAT, 2048);
    return s;
}

void cullBoxes(BoxScene &s)
{
    s.culler->setChans(s.chan, s.chan);
    s.culler->zt_setRoot(s.root);
    s.sceneList->reset();
    s.sceneList->open();
    s.culler->nb_cull();
    ztDispList::addCmd(ZTDL_END_OF_FRAME);
    ztDispList::close();
    s.culler->nb_draw(1);
}

unsigned int countVisible(ztChannel *) { return ZTTRAV_COUNT_CALLBACKS; }

// The boxes one cull keeps (the geodes it finds visible).
int boxesDrawn(BoxScene &s)
{
    unsigned int (*saved)(ztChannel *) = _ztCullHooks.statsMode;
    _ztCullHooks.statsMode = countVisible;
    const float before = s.culler->nodesVisible[ZTSTATS_NODE_GEODE];
    cullBoxes(s);
    _ztCullHooks.statsMode = saved;
    return (int)(s.culler->nodesVisible[ZTSTATS_NODE_GEODE] - before);
}

// OpenSceneGraph's same scene of boxes or triangles with matrix
// transforms.
osg::ref_ptr<osg::Group> osgBoxes(Shape shape)
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    std::vector<osg::ref_ptr<osg::Geometry>> boxes;
    osg::ref_ptr<osg::Vec4Array> grey = new osg::Vec4Array;
    grey->push_back(osg::Vec4(kGrey[0], kGrey[1], kGrey[2], kGrey[3]));
    for (int k = 0; k < kBoxes; k++) {
        const std::vector<float> tris = shapeTriangles(shape, k);
        osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
        for (size_t i = 0; i < tris.size(); i += 3)
            v->push_back(osg::Vec3(tris[i], tris[i + 1], tris[i + 2]));
        osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
        g->setVertexArray(v.get());
        g->setColorArray(grey.get(), osg::Array::BIND_OVERALL);
        g->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, (GLsizei)v->size()));
        boxes.push_back(g);
    }
    for (int r = 0; r < kRows; r++) {
        osg::ref_ptr<osg::Group> row = new osg::Group;
        root->addChild(row.get());
        for (int c = 0; c < kCols; c++) {
            osg::ref_ptr<osg::MatrixTransform> mt =
                new osg::MatrixTransform(osg::Matrixd::translate(2.0 * c, 2.0 * r, 0));
            for (int k = 0; k < kBoxes; k++) {
                osg::ref_ptr<osg::Geode> geode = new osg::Geode;
                geode->addDrawable(boxes[(size_t)k].get());
                mt->addChild(geode.get());
            }
            row->addChild(mt.get());
        }
    }
    root->getBound();
    return root;
}

osg::Matrixd osgView()
{
    return osg::Matrixd::lookAt(osg::Vec3d(kEye[0], kEye[1], kEye[2]),
                                osg::Vec3d(kAt[0], kAt[1], kAt[2]), osg::Vec3d(0, 0, 1));
}

osg::Matrixd osgProjection()
{
    return osg::Matrixd::perspective(45, (double)kWidth / kHeight, 1, 1000);
}

// OpenSceneGraph's cull visitor over the box scene, culling against the
// frustum only.
struct OsgBoxes : OsgCull {
    OsgBoxes() : OsgCull(osgBoxes(kBox), kWidth, kHeight, osgProjection(), osgView())
    {
        cv->setCullingMode(osg::CullSettings::VIEW_FRUSTUM_CULLING);
        cv->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    }
};

// The cull per frame of the comparison scene (110,101 nodes): ours with
// the transforms as static (0) and as dynamic (1) coordinate systems,
// recording into display lists, against OpenSceneGraph's cull traversal.
// Goal: x_osg at most 1/3.
void CullBoxes(benchmark::State &state)
{
    BoxScene &s = boxScene(state.range(0) == 1);
    static OsgBoxes *theirs = new OsgBoxes;
    sideBySide(state, 1, [&] { cullBoxes(s); }, [&] { (*theirs)(); });
    state.counters["boxes"] = boxesDrawn(s);
    state.counters["osg_boxes"] = (double)leavesOf(theirs->graph.get());
}

} // namespace

BENCHMARK(CullBoxes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- the whole frame of the comparison scene ----

// The toolkit's frame: one channel filling a 640 x 480 pipe window, its
// scene the boxes or the triangles under static coordinate systems, the
// frame loop running free.
struct ZtFrames {
    ztPipeWindow *pwin = NULL;
    ztChannel *chan = NULL;
    ztScene *scenes[2] = {NULL, NULL};

    ZtFrames()
    {
        cullbench::scene(); // the library, started
        ztPipe *pipe = ztGetPipe(0);
        pwin = ztNewPWin(pipe);
        ztPWinOriginSize(pwin, 0, 0, kWidth, kHeight);
        ztConfigPWin(pwin);
        chan = ztNewChan(pipe);
        ztAddChan(pwin, chan);
        viewBoxes(chan);
        for (Shape shape : {kBox, kTriangle}) {
            scenes[shape] = ztNewScene();
            ztAddChild(scenes[shape], ztBoxes(false, shape));
        }
        ztPhase(ZTPHASE_FREE_RUN);
    }
    // A frame, the window's context made current first: the toolkit keeps
    // its window selected from one frame to the next, while the viewer
    // releases its own context at the end of its frame.
    void operator()()
    {
        if (ztWindow *w = pwin->zt_getPRWin())
            if (w->isOpen())
                glXMakeCurrent(w->qv_getDisplay(), w->getCurWSDrawable(), w->getGLCxt());
        ztFrame();
    }
};

// OpenSceneGraph's frame: a viewer of one 640 x 480 window, single
// threaded, its camera at the same eye culling against the frustum only,
// without lighting (the toolkit's boxes are unlit).
struct OsgFrames {
    osgViewer::Viewer viewer;
    osg::ref_ptr<osg::Group> scenes[2] = {osgBoxes(kBox), osgBoxes(kTriangle)};

    OsgFrames()
    {
        osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
        traits->readDISPLAY();
        traits->x = kWidth;
        traits->y = 0;
        traits->width = kWidth;
        traits->height = kHeight;
        traits->windowDecoration = false;
        traits->doubleBuffer = true;
        traits->vsync = false;
        osg::ref_ptr<osg::GraphicsContext> gc =
            osg::GraphicsContext::createGraphicsContext(traits.get());
        osg::Camera *camera = viewer.getCamera();
        camera->setGraphicsContext(gc.get());
        camera->setViewport(new osg::Viewport(0, 0, kWidth, kHeight));
        camera->setDrawBuffer(GL_BACK);
        camera->setReadBuffer(GL_BACK);
        camera->setClearColor(osg::Vec4(0, 0, 0, 1)); // the channel's
        camera->setProjectionMatrix(osgProjection());
        camera->setViewMatrix(osgView());
        camera->setCullingMode(osg::CullSettings::VIEW_FRUSTUM_CULLING);
        camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
        viewer.setThreadingModel(osgViewer::Viewer::SingleThreaded);
        viewer.setLightingMode(osg::View::NO_LIGHT);
        for (osg::ref_ptr<osg::Group> &scene : scenes)
            scene->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        viewer.setSceneData(scenes[kBox].get());
        viewer.realize();
    }
};

// The least OpenGL work that draws the frame's pixels, what no scene
// graph can avoid: in a context of its own on the toolkit's window, the
// triangles of every geode the frame keeps (its sphere not wholly outside
// the channel's frustum), moved into world coordinates beforehand (the
// transforms are whole-number translations, so the sums are exact), in
// one vertex array drawn by one call under the channel's projection and
// view, the colour set once, then the swap. With `perTransform`, the
// least work that keeps the transforms in OpenGL: per transform with a
// kept geode, its matrix pushed and multiplied in, its kept triangles in
// one vertex array drawn by one call, the matrix popped.
struct FloorFrames {
    // The kept triangles of one transform, in its own coordinates.
    struct Level {
        ztMatrix matrix;
        std::vector<float> coords;
    };
    std::vector<Level> levels;
    bool perTransform = false;
    Display *dpy = NULL;
    GLXDrawable drawable = 0;
    GLXContext cxt = NULL;
    std::vector<float> coords;
    GLfloat projection[16], view[16];
    GLboolean depthTest = GL_FALSE;
    GLint depthFunc = GL_LESS;

    // The toolkit's window after a frame: its context current, its
    // matrices at the channel's view.
    explicit FloorFrames(ztWindow *w)
        : dpy(w->qv_getDisplay()), drawable(w->getCurWSDrawable())
    {
        glXMakeCurrent(dpy, drawable, w->getGLCxt());
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, view);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        XWindowAttributes attrs;
        XGetWindowAttributes(dpy, drawable, &attrs);
        XVisualInfo want;
        want.visualid = XVisualIDFromVisual(attrs.visual);
        int n = 0;
        XVisualInfo *vi = XGetVisualInfo(dpy, VisualIDMask, &want, &n);
        if (vi) {
            cxt = glXCreateContext(dpy, vi, NULL, True);
            XFree(vi);
        }
    }
    // The triangles of `shape` in each geode of `root` (rows of
    // transforms of geodes) that `frustum` does not cull.
    void keep(ztGroup *root, Shape shape, const ztFrustum *frustum)
    {
        coords.clear();
        levels.clear();
        std::vector<std::vector<float>> shapes;
        for (int k = 0; k < kBoxes; k++)
            shapes.push_back(shapeTriangles(shape, k));
        for (int r = 0; r < root->nb_getNumChildren(); r++) {
            ztGroup *row = static_cast<ztGroup *>(root->nb_getChild(r));
            for (int c = 0; c < row->nb_getNumChildren(); c++) {
                ztSCS *xf = static_cast<ztSCS *>(row->nb_getChild(c));
                ztMatrix m;
                xf->nb_getMat(m);
                Level level{m, {}};
                for (int k = 0; k < xf->nb_getNumChildren(); k++) {
                    ztSphere s;
                    xf->nb_getChild(k)->nb_getBound(&s);
                    for (int i = 0; i < 3; i++)
                        s.center[i] += m.mat[3][i];
                    if (!frustum->contains(&s))
                        continue;
                    const std::vector<float> &tris = shapes[(size_t)k];
                    for (size_t i = 0; i < tris.size(); i++)
                        coords.push_back(tris[i] + m.mat[3][i % 3]);
                    level.coords.insert(level.coords.end(), tris.begin(), tris.end());
                }
                if (!level.coords.empty())
                    levels.push_back(std::move(level));
            }
        }
    }
    int triangles() const { return (int)(coords.size() / 9); }
    void operator()()
    {
        glXMakeCurrent(dpy, drawable, cxt);
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view);
        if (depthTest)
            glEnable(GL_DEPTH_TEST);
        glDepthFunc((GLenum)depthFunc);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor4fv(kGrey);
        glEnableClientState(GL_VERTEX_ARRAY);
        if (perTransform) {
            for (const Level &l : levels) {
                glPushMatrix();
                glMultMatrixf(&l.matrix.mat[0][0]);
                glVertexPointer(3, GL_FLOAT, 0, l.coords.data());
                glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(l.coords.size() / 3));
                glPopMatrix();
            }
        } else {
            glVertexPointer(3, GL_FLOAT, 0, coords.data());
            glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(coords.size() / 3));
        }
        glXSwapBuffers(dpy, drawable);
    }
};

// The back buffer of the current context's window, RGBA.
std::vector<unsigned char> backPixels()
{
    std::vector<unsigned char> px((size_t)kWidth * kHeight * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// The pixels of `a` and `b` that differ.
int pixelsDiffering(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return n;
}

// The whole frame per frame: ztFrame (cull, draw and swap) against
// OpenSceneGraph's viewer frame and against the floor (FloorFrames, in
// one draw and with a draw per transform), with the boxes (0) and with
// one triangle in each box (1), the four in turn, each first in every
// fourth iteration. "x_osg" is our time over OpenSceneGraph's,
// "floor_osg" the floor's over OpenSceneGraph's, "x_floor" ours over the
// floor's, "xffloor_osg" and "x_xffloor" the same for the floor with a
// draw per transform; "floor_diff" and "xffloor_diff" count the pixels
// where the floors' frames differ from ours (read once, untimed). Goals:
// x_osg below 1 with the boxes, at most 1/3 with the triangles. Needs an
// X display (scripts/xvfb.sh).
void FrameBoxes(benchmark::State &state)
{
    if (getenv("DISPLAY") == NULL) {
        state.SkipWithError("no X display");
        return;
    }
    const Shape shape = state.range(0) == 1 ? kTriangle : kBox;
    static ZtFrames *ours = new ZtFrames;
    static OsgFrames *theirs = new OsgFrames;
    ztChanScene(ours->chan, ours->scenes[shape]);
    theirs->viewer.setSceneData(theirs->scenes[shape].get());
    theirs->viewer.getCamera()->setViewMatrix(osgView());
    for (int i = 0; i < 3; i++) { // windows mapped, lists made
        (*ours)();
        theirs->viewer.frame();
    }
    ztWindow *w = ours->pwin->zt_getPRWin();
    if (w == NULL || !w->isOpen()) {
        state.SkipWithError("no pipe window");
        return;
    }
    static FloorFrames *floor = new FloorFrames(w);
    if (floor->cxt == NULL) {
        state.SkipWithError("no context for the floor");
        return;
    }
    floor->keep(ztBoxes(false, shape), shape, ours->chan->zt_getViewFrust());
    (*ours)();
    const std::vector<unsigned char> ourPixels = backPixels();
    int differing[2];
    for (int perTransform = 0; perTransform < 2; perTransform++) {
        floor->perTransform = perTransform;
        (*floor)();
        differing[perTransform] = pixelsDiffering(ourPixels, backPixels());
    }

    const int kWays = 4;
    std::function<void()> frames[kWays] = {
        [] { (*ours)(); }, [] { theirs->viewer.frame(); },
        [] {
            floor->perTransform = false;
            (*floor)();
        },
        [] {
            floor->perTransform = true;
            (*floor)();
        }};
    double spent[kWays] = {0, 0, 0, 0}; // ours, theirs, the floors'
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < kWays; pass++) {
            const int which = (pass + round) % kWays;
            const auto t0 = std::chrono::steady_clock::now();
            frames[which]();
            spent[which] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        round++;
    }
    const double n = (double)state.iterations();
    state.counters["ns"] = spent[0] * 1e9 / n;
    state.counters["osg_ns"] = spent[1] * 1e9 / n;
    state.counters["floor_ns"] = spent[2] * 1e9 / n;
    state.counters["x_osg"] = spent[0] / spent[1];
    state.counters["floor_osg"] = spent[2] / spent[1];
    state.counters["x_floor"] = spent[0] / spent[2];
    state.counters["xffloor_osg"] = spent[3] / spent[1];
    state.counters["x_xffloor"] = spent[0] / spent[3];
    state.counters["floor_tris"] = floor->triangles();
    state.counters["floor_diff"] = differing[0];
    state.counters["xffloor_diff"] = differing[1];
}

BENCHMARK(FrameBoxes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 0: wholly inside, 1: wholly outside, 2: mixed.
BENCHMARK(SphereTest)->Arg(kInside)->Arg(kOutside)->Arg(kMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(RefPair)->Unit(benchmark::kMillisecond);
BENCHMARK(Cull)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
