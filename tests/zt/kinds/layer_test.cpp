// Layers: a coplanar base and decal show the decal's colour on every
// decal pixel for each decal method this graphics type offers; the walks
// visit decals before the base; a cull leaves the culler's mode stack as
// it found it.
#include "kinds.h"

#include <ztLayer.h>
#include <ztModes.h>

#include "support/gltest.h"

#include <GL/gl.h>

#include <functional>
#include <math.h>

using frametest::Quad;
using walktest::Lines;
using zttest::NotifyCapture;

namespace {

// The second decal overlaps the first for z from -1 to 0.5 and hangs below its lower edge down to
// z = -1.5, so its colour has to win over both the first decal and the bare base.
const Quad kBase = {-2.0f, -2.0f, 2.0f, 2.0f, 0.0f};
const Quad kDecal = {-1.0f, -1.0f, 1.0f, 1.0f, 0.0f};
const Quad kDecal2 = {-0.5f, -1.5f, 0.5f, 0.5f, 0.0f};

// The quads lie in a tilted plane, where coplanar drawing speckles.
const float kTilt = 0.7f;

// Pixel rectangles (inclusive) of a quad of the tilted plane under the
// test view: inside it, two pixels in from its edges, or (outer) around
// it, two pixels out.
struct Rect {
    int x0, y0, x1, y1;
};
// A point (x, z) of the plane lies at depth kTilt * z + 10, so the base's bottom edge at z = -2 is
// nearer (8.6) than its top edge at z = 2 (11.4) and the quad projects to a trapezoid. The inner
// rectangle takes the narrower end of each side, the outer one the wider: the left edge x = -2
// projects to -0.233 at the bottom and -0.175 at the top, so the inner starts from -0.175 and the
// outer from -0.233. Rows grow with z.
Rect screenOf(const Quad &q, bool outer = false)
{
    // The divisors 1.6 and 1.28 stand for the width and height of kinds::kFrustum at unit distance
    // and have to change along with it.
    auto sx = [](float x, float z) {
        return (x / (kTilt * z + 10.0f) - kinds::kFrustum[0]) / 1.6f * kinds::kW;
    };
    auto sy = [](float z) {
        return (z / (kTilt * z + 10.0f) - kinds::kFrustum[2]) / 1.28f * kinds::kH;
    };
    if (outer)
        return {(int)fminf(sx(q.x0, q.z0), sx(q.x0, q.z1)) - 2, (int)sy(q.z0) - 2,
                (int)fmaxf(sx(q.x1, q.z0), sx(q.x1, q.z1)) + 2, (int)sy(q.z1) + 2};
    return {(int)fmaxf(sx(q.x0, q.z0), sx(q.x0, q.z1)) + 2, (int)sy(q.z0) + 2,
            (int)fminf(sx(q.x1, q.z0), sx(q.x1, q.z1)) - 2, (int)sy(q.z1) - 2};
}

} // namespace

TEST(LayerPixels, DecalPixelsShowTheDecalForEveryMethod)
{
    frametest::startLibrary();
    ztChannel *chan = kinds::viewChannel();
    // The decal methods this graphics type offers, as layer modes.
    std::vector<std::pair<std::string, int>> methods = {{"stencil", ZTDECAL_BASE_STENCIL}};
    // A method that resolves to another would only repeat that one's run, so displacement joins
    // the list when it resolves to itself.
    if (_ztResolveDecal(ZTDECAL_BASE_DISPLACE, 0) == ZTDECAL_BASE_DISPLACE)
        methods.push_back({"displacement", ZTDECAL_BASE_DISPLACE});
    // Fast joins when it resolves to something other than what stencil resolves to.
    if (_ztResolveDecal(ZTDECAL_BASE_FAST, 0) != _ztResolveDecal(ZTDECAL_BASE_STENCIL, 0))
        methods.push_back({"fast", ZTDECAL_BASE_FAST});
    const uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff;
    for (const auto &m : methods) {
        ztScene *scene = ztNewScene();
        ztLayer *layer = ztNewLayer();
        ztLayerMode(layer, m.second);
        ztLayerBase(layer, (ztNode *)kinds::flatGeode(kBase, red, kTilt));
        ztLayerDecal(layer, (ztNode *)kinds::flatGeode(kDecal, green, kTilt));
        // A second decal over the first.
        ztAddChild((ztGroup *)layer, (ztNode *)kinds::flatGeode(kDecal2, blue, kTilt));
        ztAddChild((ztGroup *)scene, (ztNode *)layer);
        ztChanScene(chan, scene);
        const std::vector<uint32_t> shown = kinds::frame();
        EXPECT_NO_GL_ERROR(m.first.c_str());
        // Counts the differing pixels of r, leaving out those skip claims, and describes just the
        // first, so a broken method gives one message per region instead of thousands.
        auto expectColour = [&](const Rect &r, uint32_t rgb, const std::function<bool(int, int)> &skip,
                                const char *what) {
            // Pixels come back as little-endian RGBA words, so red and blue change places and
            // alpha must be 255: 0xff0000 is expected as 0xff0000ff, and 0x0000ff as 0xffff0000.
            const uint32_t want = 0xff000000u | ((rgb >> 16) & 0xff) | (rgb & 0xff00) |
                                  ((rgb & 0xff) << 16);
            size_t wrong = 0;
            std::string first;
            for (int y = r.y0; y <= r.y1; y++)
                for (int x = r.x0; x <= r.x1; x++)
                    if (!skip(x, y) && shown[(size_t)y * kinds::kW + x] != want && wrong++ == 0)
                        first = "first at (" + std::to_string(x) + ", " + std::to_string(y) +
                                "): " + std::to_string(shown[(size_t)y * kinds::kW + x]);
            EXPECT_EQ(wrong, 0u) << m.first << ": " << what << ", " << first;
        };
        const Rect d = screenOf(kDecal), d2 = screenOf(kDecal2), b = screenOf(kBase);
        // The outer rectangles mask what lies above: green is not expected near the second decal,
        // nor red near either. Pixels between a decal's inner and outer rectangle go unchecked,
        // since an edge may round to either side.
        const Rect d2o = screenOf(kDecal2, true), d1o = screenOf(kDecal, true);
        auto in = [](const Rect &r, int x, int y) {
            return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
        };
        expectColour(d2, blue, [](int, int) { return false; }, "second decal");
        expectColour(d, green, [&](int x, int y) { return in(d2o, x, y); }, "first decal");
        expectColour(b, red, [&](int x, int y) { return in(d1o, x, y) || in(d2o, x, y); },
                     "base");
    }
}

// The layer is walked directly for the visit order, then culled under a root to check its effect
// on the node that follows.
TEST(LayerWalks, DecalsBeforeTheBaseAndBalancedCulls)
{
    walktest::configure();
    ztLayer *layer = ztNewLayer();
    ztNodeName((ztNode *)layer, "layer");
    EXPECT_EQ(ztGetLayerBase(layer), nullptr);
    EXPECT_EQ(ztGetLayerDecal(layer), nullptr);
    // With no children both references are -1, and setting the base alone leaves the decal's at
    // -1.
    EXPECT_EQ(layer->zt_getBaseRef(), -1);
    EXPECT_EQ(layer->zt_getDecalRef(), -1);
    std::vector<ztGeode *> children;
    for (const char *n : {"base", "d1", "d2", "d3"}) {
        ztGeode *g = walktest::boxGeode(ztVec3(-1, 0, -1), ztVec3(1, 0.1f, 1), n);
        ztNodeTravFuncs((ztNode *)g, ZTTRAV_APP, walktest::logPre, NULL);
        children.push_back(g);
    }
    ztLayerBase(layer, (ztNode *)children[0]);
    EXPECT_EQ(layer->zt_getDecalRef(), -1);
    ztLayerDecal(layer, (ztNode *)children[1]);
    // Children added after the decal through the plain group call count as further decals, visited
    // in the order they were added.
    ztAddChild((ztGroup *)layer, (ztNode *)children[2]);
    ztAddChild((ztGroup *)layer, (ztNode *)children[3]);
    EXPECT_EQ(ztGetLayerBase(layer), (ztNode *)children[0]);
    EXPECT_EQ(ztGetLayerDecal(layer), (ztNode *)children[1]);
    layer->nb_clean(ztNode::DIRTY_BITS, NULL);
    ztTraverser trav;
    // The base is child 0 yet comes last in a full walk. The last mode visits no child at all, and
    // app() still answers ZTTRAV_NEXT.
    const struct {
        unsigned int mode;
        Lines visits;
    } cases[] = {
        {ZTTRAV_LAYER_ALL, {"d1 pre", "d2 pre", "d3 pre", "base pre"}},
        {ZTTRAV_LAYER_BASE, {"base pre"}},
        {ZTTRAV_LAYER_DECAL, {"d1 pre", "d2 pre", "d3 pre"}},
        {0x600000, {}},
    };
    for (const auto &c : cases) {
        walktest::visits.clear();
        trav.mode = c.mode;
        EXPECT_EQ(layer->app(&trav), ZTTRAV_NEXT);
        EXPECT_EQ(walktest::visits, c.visits) << c.mode;
    }

    // Every method culls every child and leaves the mode stack as it was
    // for the node culled next.
    ztChannel *chan = walktest::newChannel(90, 90, 1, 100, ztVec3(0, -10, 0), ztVec3(0, 0, 0));
    ztPlane *plane = walktest::kept(new ztPlane);
    // Static, because the cull callback below is passed as a plain function pointer, so its lambda
    // cannot capture a local.
    static int depthAfter;
    ztGroup *root = ztNewGroup();
    ztGroup *probe = ztNewGroup();
    ztAddChild(root, (ztNode *)layer);
    // The probe has to follow the layer among root's children, as its callback reads the depth the
    // layer's cull left behind.
    ztAddChild(root, (ztNode *)probe);
    ztAddChild(probe, (ztNode *)walktest::boxGeode(ztVec3(0, 0, 0), ztVec3(1, 1, 1)));
    ztNodeTravFuncs((ztNode *)probe, ZTTRAV_CULL,
                    [](ztTraverser *t, void *) {
                        depthAfter = static_cast<_ztCuller *>(t)->zt_getModeDepth();
                        return ZTTRAV_NEXT;
                    },
                    NULL);
    for (int mode : {ZTDECAL_BASE_STENCIL, ZTDECAL_BASE_DISPLACE, ZTDECAL_BASE_FAST,
                     ZTDECAL_BASE_STENCIL | ZTDECAL_PLANE}) {
        ztLayerMode(layer, mode);
        ztLayerPlane(layer, (mode & ZTDECAL_PLANE) ? plane : NULL);
        // The -1 makes a probe that was never reached fail the check for 0.
        depthAfter = -1;
        const std::set<const void *> drawn = walktest::cull(chan, (ztNode *)root, 1);
        for (ztGeode *g : children)
            EXPECT_EQ(drawn.count(ztGetGSet(g, 0)), 1u) << mode;
        EXPECT_EQ(depthAfter, 0) << mode;
    }
    // A layer with neither base nor decal must keep the stack balanced too.
    ztReplaceChild(root, (ztNode *)layer, (ztNode *)ztNewLayer());
    depthAfter = -1;
    walktest::cull(chan, (ztNode *)root, 1);
    EXPECT_EQ(depthAfter, 0);
}
