// Geometry under each kind of coordinate system draws, in a whole frame,
// the pixels of the same quads moved by numpy and drawn by plain OpenGL;
// also after the transforms are flattened into the geometry, and after a
// new matrix is written into a flux with no other call.
#include "frametest.h"
#include "xformtest.h"

#include "support/gltest.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <functional>
#include <sstream>

using frametest::Quad;

namespace {

const int kScreenW = 1280, kScreenH = 1024;
const std::vector<Quad> kLocal = {{-1.0f, -1.0f, 1.0f, 0.5f, 0.0f},
                                  {0.25f, 0.5f, 1.5f, 1.25f, 1.0f}};

template <class M> void writeFlux(ztFlux *f, const M &m)
{
    *static_cast<M *>(f->getWritableData()) = m;
    f->writeComplete();
}

// The local quads as numpy moves them by m.
std::vector<Quad> moved(const ztMatrix4d &m)
{
    std::ostringstream line;
    line.precision(17);
    line << "M";
    for (int i = 0; i < 16; i++)
        line << ' ' << m.mat[i / 4][i % 4];
    walktest::Lines input = {line.str()};
    for (const Quad &q : kLocal) {
        std::ostringstream l;
        l.precision(9);
        l << "Q " << q.x0 << ' ' << q.z0 << ' ' << q.x1 << ' ' << q.z1 << ' ' << q.y;
        input.push_back(l.str());
    }
    std::vector<Quad> out;
    for (const std::string &a : xformtest::oracle(input, "quads")) {
        std::istringstream in(a);
        Quad q;
        in >> q.x0 >> q.z0 >> q.x1 >> q.z1 >> q.y;
        out.push_back(q);
    }
    return out;
}

} // namespace

TEST(XformPixels, EachKindDrawsWhatNumpyMoves)
{
    frametest::startLibrary();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    const float frustum[4] = {-0.8f, 0.8f, -0.64f, 0.64f};
    ztChanNearFar(chan, 1, 100);
    ztMakePerspChan(chan, frustum[0], frustum[1], frustum[2], frustum[3]);
    ztVec3 xyz(0.25f, -10, 0.5f), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    const float eye[3] = {0.25f, -10, 0.5f};

    ztFlux *flux = new ztFlux(sizeof(ztMatrix), 1);
    ztFlux *fluxd = new ztFlux(sizeof(ztMatrix4d), 1);
    // Each case: the transform node over the local quads, the matrix numpy
    // moves them by, and what to do before the frame.
    struct Case {
        const char *name;
        std::function<ztGroup *()> node;
        const char *ops;
        std::function<void(ztScene *)> before;
    };
    const auto none = [](ztScene *) {};
    const Case cases[] = {
        {"SCS",
         [] {
             const ztMatrix m = xformtest::single(xformtest::compose("S 2 2 2 T 1 2 -0.5"));
             return (ztGroup *)new ztSCS(&m);
         },
         "S 2 2 2 T 1 2 -0.5", none},
        {"SCS flattened",
         [] {
             const ztMatrix m = xformtest::single(xformtest::compose("S 2 2 2 T 1 2 -0.5"));
             return (ztGroup *)new ztSCS(&m);
         },
         "S 2 2 2 T 1 2 -0.5", [](ztScene *s) { ASSERT_EQ(ztFlatten((ztNode *)s, 0), 0); }},
        {"DCS",
         [] {
             ztDCS *d = new ztDCS;
             d->nb_setScale(0.5f);
             d->nb_setTrans(-1, 1, 0.25f);
             return (ztGroup *)d;
         },
         "S 0.5 0.5 0.5 T -1 1 0.25", none},
        {"DCS flattened (kept, wrapped)",
         [] {
             const ztMatrix m = xformtest::single(xformtest::compose("T 0.5 0 0"));
             ztSCS *s = new ztSCS(&m);
             ztDCS *d = new ztDCS;
             d->nb_setTrans(0, 1, 0);
             s->nb_addChild(d);
             return (ztGroup *)s;
         },
         "T 0.5 1 0", [](ztScene *s) { ztFlatten((ztNode *)s, 0); }},
        {"FCS",
         [&] {
             writeFlux(flux, xformtest::single(xformtest::compose("T 0.5 1 -0.5")));
             return (ztGroup *)new ztFCS(flux);
         },
         "T 0.5 1 -0.5", none},
        {"double SCS",
         [] {
             const ztMatrix4d m = xformtest::compose("S 2 2 2 T -1 3 0.5");
             return (ztGroup *)new ztDoubleSCS(&m);
         },
         "S 2 2 2 T -1 3 0.5", none},
        {"double DCS",
         [] {
             ztDoubleDCS *d = new ztDoubleDCS;
             d->nb_setScale(0.5);
             d->nb_setTrans(1, 0, -0.25);
             return (ztGroup *)d;
         },
         "S 0.5 0.5 0.5 T 1 0 -0.25", none},
        {"double FCS",
         [&] {
             writeFlux(fluxd, xformtest::compose("T -0.5 2 0.5"));
             return (ztGroup *)new ztDoubleFCS(fluxd);
         },
         "T -0.5 2 0.5", none},
    };
    ztPipeWindow *pw = nullptr;
    auto compare = [&](const std::string &name, const std::vector<Quad> &world) {
        EXPECT_EQ(ztFrame() >= 0, true) << name;
        EXPECT_NO_GL_ERROR(name.c_str());
        const std::vector<uint32_t> shown = frametest::readPixels(GL_BACK, kScreenW, kScreenH);
        frametest::drawPlain(world, eye, frustum, 1, 100, kScreenW, kScreenH);
        EXPECT_NO_GL_ERROR(name.c_str());
        const std::vector<uint32_t> plain = frametest::readPixels(GL_BACK, kScreenW, kScreenH);
        size_t differ = 0, lit = 0, first = 0;
        for (size_t i = 0; i < plain.size(); i++) {
            if (shown[i] != plain[i] && differ++ == 0)
                first = i;
            lit += (plain[i] & 0xffffff) != 0;
        }
        EXPECT_EQ(differ, 0u) << name << ": first at (" << first % kScreenW << ", "
                              << first / kScreenW << "): " << std::hex << shown[first]
                              << " against " << plain[first];
        EXPECT_GT(lit, (size_t)kScreenW * kScreenH / 400) << name << ": the quads are in view";
    };
    for (const Case &c : cases) {
        ztScene *scene = ztNewScene();
        ztGroup *node = c.node();
        ztGroup *leafParent = node;
        // The quads go below the innermost transform.
        while (leafParent->nb_getNumChildren() > 0)
            leafParent = static_cast<ztGroup *>(leafParent->nb_getChild(0));
        for (const Quad &q : kLocal)
            leafParent->nb_addChild(frametest::litGeode(q));
        scene->nb_addChild(node);
        c.before(scene);
        ztChanScene(chan, scene);
        compare(c.name, moved(xformtest::compose(c.ops)));
        if (pw == nullptr)
            pw = ztGetPipePWin(ztGetPipe(0), 0);
    }

    // A new matrix in the flux moves the children in the next frame.
    ztScene *scene = ztNewScene();
    writeFlux(flux, xformtest::single(xformtest::compose("T 0 0 0")));
    ztFCS *fcs = new ztFCS(flux);
    for (const Quad &q : kLocal)
        fcs->nb_addChild(frametest::litGeode(q));
    scene->nb_addChild(fcs);
    ztChanScene(chan, scene);
    compare("FCS before", moved(xformtest::compose("T 0 0 0")));
    writeFlux(flux, xformtest::single(xformtest::compose("T 0.75 0 -0.5")));
    compare("FCS after a new matrix in its flux", moved(xformtest::compose("T 0.75 0 -0.5")));
}

// A scene of double-precision transforms 10^8 units from the origin, seen
// by a double-precision view from close by, draws the pixels of the same
// scene at the origin: transform and view meet in double precision
// relative to the eye, and only what lies near the eye is rounded.
TEST(XformPixels, FarDoubleSceneDrawsAsNearTheOrigin)
{
    frametest::startLibrary();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztChanNearFar(chan, 1, 100);
    ztMakePerspChan(chan, -0.8f, 0.8f, -0.64f, 0.64f);
    const double kFar = 1e8;
    // The scene about an origin: a double DCS turned and moved 10 ahead,
    // holding the quads, and a double SCS beside it holding a DCS.
    auto scene = [](double ox, double oy) {
        ztScene *s = ztNewScene();
        ztDoubleDCS *d = ztNewDoubleDCS();
        ztDoubleDCSRot(d, 20, 10, 0);
        ztDoubleDCSTrans(d, ox + 0.5, oy + 10, 0.25);
        for (const Quad &q : kLocal)
            ztAddChild((ztGroup *)d, (ztNode *)frametest::litGeode(q));
        ztAddChild((ztGroup *)s, (ztNode *)d);
        const ztMatrix4d m = xformtest::compose("R -15 0 0 T " + std::to_string(ox - 2) + " " +
                                                std::to_string(oy + 12) + " -1");
        ztDoubleSCS *scs = ztNewDoubleSCS(&m);
        ztDCS *inner = ztNewDCS();
        ztDCSScale(inner, 0.5f);
        for (const Quad &q : kLocal)
            ztAddChild((ztGroup *)inner, (ztNode *)frametest::litGeode(q));
        ztAddChild((ztGroup *)scs, (ztNode *)inner);
        ztAddChild((ztGroup *)s, (ztNode *)scs);
        return s;
    };
    const ztVec3d hpr(8, -4, 2);
    auto frame = [&](const std::string &name) {
        EXPECT_GE(ztFrame(), 0) << name;
        EXPECT_NO_GL_ERROR(name.c_str());
        return frametest::readPixels(GL_BACK, kScreenW, kScreenH);
    };

    // At the origin.
    ztChanScene(chan, scene(0, 0));
    const ztVec3d nearEye(0.25, 0.5, 0.125);
    ztChanViewD(chan, &nearEye, &hpr);
    const std::vector<uint32_t> want = frame("at the origin");
    size_t lit = 0;
    for (uint32_t p : want)
        lit += (p & 0xffffff) != 0;
    EXPECT_GT(lit, (size_t)kScreenW * kScreenH / 50) << "the quads are in view";

    // Far out, the view set by position and angles, and as a matrix.
    ztChanScene(chan, scene(kFar, kFar));
    const ztVec3d farEye(kFar + 0.25, kFar + 0.5, 0.125);
    ztCoordd c;
    c.xyz = farEye;
    c.hpr = hpr;
    ztMatrix4d viewMat;
    viewMat.makeCoordd(&c);
    const struct {
        const char *name;
        std::function<void()> view;
    } views[] = {
        {"a view by position", [&] { ztChanViewD(chan, &farEye, &hpr); }},
        {"a view matrix", [&] { ztChanViewMatD(chan, &viewMat); }},
    };
    for (const auto &v : views) {
        v.view();
        ztVec3d xyz, angles;
        ztGetChanViewD(chan, &xyz, &angles);
        EXPECT_EQ(xyz[0], farEye[0]) << v.name;
        EXPECT_EQ(xyz[1], farEye[1]) << v.name;
        EXPECT_NEAR(angles[0], hpr[0], 1e-9) << v.name;
        ztMatrix4d got;
        ztGetChanViewMatD(chan, &got);
        EXPECT_EQ(got.mat[3][1], farEye[1]) << v.name;
        const std::vector<uint32_t> shown = frame(v.name);
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < shown.size(); i++)
            if (shown[i] != want[i] && differ++ == 0)
                first = i;
        EXPECT_EQ(differ, 0u) << v.name << ": first at (" << first % kScreenW << ", "
                              << first / kScreenW << ")";
    }
}
