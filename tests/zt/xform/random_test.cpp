// Random scenes (fixed seed) of quads under chains of every kind of
// coordinate system, set by random setter sequences over matrices with
// non-uniform scales, shears and reflections, and billboards in every mode
// whose sets lie off their positions, draw the same pixels with view
// culling on and off: every bound holds what its node draws.
// ZT_RANDOM_STEPS sets the number of scenes (60 by default;
// scripts/random.sh runs more in an optimised build).
#include "frametest.h"
#include "xformtest.h"

#include <ztBillboard.h>

#include "support/gltest.h"
#include "support/notifycapture.h"

#include <GL/gl.h>

#include <cstdlib>
#include <random>
#include <sstream>

using frametest::Quad;

namespace {

const int kW = 160, kH = 120;
const float kFar = 30;

struct Rand {
    std::mt19937 gen;
    explicit Rand(unsigned seed) : gen(seed) {}
    double uniform(double lo, double hi)
    {
        return std::uniform_real_distribution<double>(lo, hi)(gen);
    }
    int below(int n) { return (int)(gen() % (unsigned)n); }
};

// A random matrix as compose words: turns, per-axis scales (negative ones
// reflect), shears and a move.
std::string randomOps(Rand &r)
{
    std::ostringstream o;
    const int n = 1 + r.below(3);
    for (int i = 0; i < n; i++) {
        switch (r.below(4)) {
        case 0:
            o << "R " << r.uniform(-180, 180) << ' ' << r.uniform(-90, 90) << ' '
              << r.uniform(-180, 180) << ' ';
            break;
        case 1:
            o << "S " << r.uniform(0.3, 3) * (r.below(5) ? 1 : -1) << ' ' << r.uniform(0.3, 3)
              << ' ' << r.uniform(0.3, 3) << ' ';
            break;
        case 2:
            o << "H " << r.uniform(-1, 1) << ' ' << r.uniform(-1, 1) << ' ' << r.uniform(-1, 1)
              << ' ';
            break;
        default:
            o << "T " << r.uniform(-3, 3) << ' ' << r.uniform(-3, 3) << ' ' << r.uniform(-3, 3)
              << ' ';
        }
    }
    return o.str();
}

// A dynamic node's random setter sequence, in the words xformtest::make
// takes.
std::string randomSetters(Rand &r)
{
    std::ostringstream o;
    // Often a whole matrix first: scaled unevenly and sheared, then
    // changed by the other setters.
    const bool whole = r.below(2) == 0;
    if (whole)
        o << "mat S " << r.uniform(0.5, 4) << ' ' << r.uniform(0.5, 4) << ' '
          << r.uniform(0.5, 4) << ' ' << randomOps(r);
    const int n = 1 + r.below(4);
    for (int i = 0; i < n; i++) {
        if (i || whole)
            o << " ; ";
        switch (r.below(6)) {
        case 0:
            o << "mat " << randomOps(r);
            break;
        case 1:
            o << "rot " << r.uniform(-180, 180) << ' ' << r.uniform(-90, 90) << ' '
              << r.uniform(-180, 180);
            break;
        case 2:
            o << "trans " << r.uniform(-3, 3) << ' ' << r.uniform(-3, 3) << ' '
              << r.uniform(-3, 3);
            break;
        case 3:
            o << "scale " << r.uniform(0.3, 3);
            break;
        case 4:
            o << "scalexyz " << r.uniform(0.3, 3) << ' ' << r.uniform(0.3, 3) << ' '
              << r.uniform(0.3, 3);
            break;
        default:
            o << "get";
        }
    }
    return o.str();
}

ztGroup *randomXform(Rand &r, std::string *what)
{
    const char *prec = r.below(2) ? "f" : "d";
    std::string c;
    switch (r.below(3)) {
    case 0:
        c = std::string("scs ") + prec + " mat " + randomOps(r);
        break;
    default:
        c = std::string("dcs ") + prec + " " + randomSetters(r);
    }
    *what += "[" + c + "] ";
    return xformtest::make(c);
}

Quad randomQuad(Rand &r)
{
    const float x = (float)r.uniform(-3, 3), z = (float)r.uniform(-3, 3);
    return {x, z, x + (float)r.uniform(0.5, 3), z + (float)r.uniform(0.5, 3),
            (float)r.uniform(-3, 3)};
}

// A billboard of two sets well off their positions: narrow across and
// far along the line of sight, mostly toward the eye. Its positions lie
// round `centre`.
ztBillboard *randomBillboard(Rand &r, const ztVec3 &centre, std::string *what)
{
    ztBillboard *bb = ztNewBboard();
    const int mode = r.below(3);
    for (int i = 0; i < 2; i++) {
        const float x = (float)r.uniform(-1, 1), z = (float)r.uniform(-1, 1);
        Quad q = {x, z, x + 0.5f, z + 0.5f, (float)r.uniform(3, 8) * (r.below(4) ? -1 : 1)};
        ztGeode *g = frametest::litGeode(q);
        ztAddGSet((ztGeode *)bb, ztGetGSet(g, 0));
        ztVec3 p(centre[0] + (float)r.uniform(-1.5, 1.5), centre[1] + (float)r.uniform(-1.5, 1.5),
                 centre[2] + (float)r.uniform(-1, 1));
        ztBboardPos(bb, i, &p);
    }
    ztBboardMode(bb, ZTBB_ROT, mode);
    *what += "[billboard mode " + std::to_string(mode) + "] ";
    return bb;
}

std::vector<uint32_t> drawn()
{
    EXPECT_GE(ztFrame(), 0);
    EXPECT_NO_GL_ERROR("frame");
    return frametest::readPixels(GL_BACK, kW, kH);
}

} // namespace

TEST(XformRandom, ScenesDrawTheSameWithAndWithoutViewCulling)
{
    frametest::startLibrary();
    zttest::NotifyCapture quiet(ZT_NFY_WARN);
    ztChannel *chan = frametest::windowChannel(kW, kH);
    ztChanNearFar(chan, 1, kFar);
    ztMakePerspChan(chan, -0.6f, 0.6f, -0.45f, 0.45f);
    const int cullMode = ztGetChanTravMode(chan, ZTTRAV_CULL);

    Rand r(96);
    size_t lit = 0;
    const char *env = getenv("ZT_RANDOM_STEPS");
    const int kScenes = env ? atoi(env) : 60;
    for (int k = 0; k < kScenes; k++) {
        std::string what;
        // An eye at a random place round the scene, looking across it.
        const double a = r.uniform(0, 2 * M_PI), dist = r.uniform(4, 14);
        ztVec3 xyz((float)(dist * sin(a)), (float)(-dist * cos(a)), (float)r.uniform(-3, 3));
        ztVec3 hpr((float)(a * 180 / M_PI + r.uniform(-30, 30)), (float)r.uniform(-15, 15), 0);
        ztScene *scene = ztNewScene();
        for (int i = 0; i < 10; i++) {
            // A chain of one to three transforms over a quad.
            ztGroup *top = randomXform(r, &what), *at = top;
            for (int d = r.below(3); d > 0; d--) {
                ztGroup *next = randomXform(r, &what);
                ztAddChild(at, (ztNode *)next);
                at = next;
            }
            ztAddChild(at, (ztNode *)frametest::litGeode(randomQuad(r)));
            ztAddChild((ztGroup *)scene, (ztNode *)top);
        }
        for (int i = 0; i < 3; i++) {
            // Round the scene's middle, or just beyond the far plane (the
            // sets reach back into the view).
            const double h = hpr[0] * M_PI / 180, beyond = kFar + r.uniform(0.5, 4);
            const ztVec3 far((float)(xyz[0] - beyond * sin(h)), (float)(xyz[1] + beyond * cos(h)),
                             xyz[2]);
            ztBillboard *bb = randomBillboard(r, i ? ztVec3(0, 0, 0) : far, &what);
            if (r.below(2)) {
                ztGroup *x = randomXform(r, &what);
                ztAddChild(x, (ztNode *)bb);
                ztAddChild((ztGroup *)scene, (ztNode *)x);
            } else {
                ztAddChild((ztGroup *)scene, (ztNode *)bb);
            }
        }
        ztChanScene(chan, scene);
        ztChanView(chan, &xyz, &hpr);

        ztChanTravMode(chan, ZTTRAV_CULL, cullMode);
        const std::vector<uint32_t> culled = drawn();
        ztChanTravMode(chan, ZTTRAV_CULL, cullMode & ~1);
        const std::vector<uint32_t> all = drawn();
        ztChanTravMode(chan, ZTTRAV_CULL, cullMode);
        size_t differ = 0;
        for (size_t i = 0; i < all.size(); i++) {
            differ += culled[i] != all[i];
            lit += (all[i] & 0xffffff) != 0;
        }
        EXPECT_EQ(differ, 0u) << "scene " << k << ": " << what;
    }
    EXPECT_GT(lit, (size_t)kScenes * kW * kH / 100) << "the scenes are in view";
}
