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
