// Shadow maps and the multipass draw: the depth a map holds against the
// depth rendered, its sealed border and its place in a small channel; the
// texture matrices of the passes against numpy's; and a multipass frame
// against the same scene drawn in one pass by plain OpenGL.
#include "lighttest.h"

#include "frametest.h"
#include "support/gltest.h"
#include "support/notifycapture.h"

#include <ztFrameStats.h>
#include <ztGeoState.h>
#include <ztState.h>
#include <ztStats.h>
#include <ztTexture.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using zttest::NotifyCapture;
typedef std::vector<std::string> Lines;

namespace {

const char *kNotice =
    "3/2 ztChannel's viewport is not large enough for shadow texture. Shadows may be clipped.\n";

std::string row(const char *tag, const float *v, int n)
{
    std::ostringstream out;
    out.precision(9);
    out << tag;
    for (int i = 0; i < n; i++)
        out << ' ' << v[i];
    return out.str();
}

std::vector<float> numbers(const std::string &line)
{
    std::istringstream in(line);
    std::vector<float> v;
    for (float x; in >> x;)
        v.push_back(x);
    return v;
}

// A shadow-casting light source placed by xform, its map `size` texels
// wide.
lighttest::Placed shadowLight(const ztMatrix &xform, int size)
{
    lighttest::Placed s = lighttest::placedLight(xform, 1);
    ztLSourceVal(s.ls, ZTLSOURCE_SHADOW_SIZE, (float)size);
    ztLSourceMode(s.ls, ZTLSOURCE_SHADOW, 1);
    return s;
}

// A floor and an occluder between it and the light, lit quads.
ztGroup *floorAndOccluder()
{
    ztGroup *g = ztNewGroup();
    ztAddChild(g, (ztNode *)frametest::litGeode({-4, -4, 4, 4, 0}));
    ztAddChild(g, (ztNode *)frametest::litGeode({-1, -1, 1, 1, -3}));
    return g;
}

// The cull of the channel as the frame loop runs it, leaving the light
// records of this cull active, then the shadow maps drawn.
void cullAndDrawShadows(ztChannel *chan)
{
    ztPipe *pipe = ztGetPipe(0);
    _ztCurrentPipe = pipe;
    _ztDoCull(chan, chan);
    ztGetPipePWin(pipe, 0)->nb_select();
    chan->zt_drawShadows();
    glFinish();
}

// The depth the map holds against the depth of the window's rectangle
// (x, y, n, n) the map was rendered into.
void compareMap(ztTexture *map, int size, int x, int y, int n, const std::string &what)
{
    std::vector<float> window((size_t)n * n);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, n, n, GL_DEPTH_COMPONENT, GL_FLOAT, window.data());
    std::vector<float> tex((size_t)size * size);
    glBindTexture(GL_TEXTURE_2D, (GLuint)map->getGLHandle());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, tex.data());
    EXPECT_NO_GL_ERROR(what);
    int differ = 0, nearer = 0;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const float w = window[(size_t)j * n + i], t = tex[(size_t)j * size + i];
            if (std::fabs(w - t) > 1.0f / 65535 && differ++ == 0)
                ADD_FAILURE() << what << ": texel (" << i << ", " << j << ") " << t
                              << " against the window's " << w;
            nearer += t < 0.999f;
        }
    EXPECT_EQ(differ, 0) << what;
    EXPECT_GT(nearer, n * n / 8) << what << ": the scene is in the map";
    // The border is sealed at the far depth.
    for (int k = 0; k < n; k++) {
        for (float t : {tex[(size_t)k], tex[(size_t)k * size], tex[(size_t)(n - 1) * size + k],
                        tex[(size_t)k * size + n - 1]})
            if (t != 1.0f) {
                ADD_FAILURE() << what << ": border texel " << k << " holds " << t;
                return;
            }
    }
}

} // namespace

TEST(ShadowMap, HoldsTheRenderedDepth)
{
    ztChannel *chan = lighttest::start();
    ztMatrix at;
    at.makeTrans(0.25f, -6, 0.5f);
    lighttest::Placed s = shadowLight(at, 64);
    ztGroup *root = floorAndOccluder();
    ztAddChild(root, (ztNode *)s.scs);
    ztChanScene(chan, lighttest::sceneOf((ztNode *)root));
    NotifyCapture cap(ZT_NFY_NOTICE);
    ztFrame();
    cullAndDrawShadows(chan);
    EXPECT_EQ(cap.lines(ZT_NFY_NOTICE), Lines{});
    ztTexture *map = (ztTexture *)ztGetLSourceAttr(s.ls, ZTLSOURCE_SHADOW_TEXTURE);
    compareMap(map, 64, 0, 0, 64, "a 64-texel map");
}

// A channel at (10, 10) of 256 x 256 pixels renders a map of 256 at
// (32, 32), clipped to 234 x 234, with the notice; one too narrow for the
// alignment keeps its map and draws nothing.
TEST(ShadowMap, PlacedInsideTheChannel)
{
    ztChannel *chan = lighttest::start(512, 512);
    ztChanViewport(chan, 10.0f / 512, 266.0f / 512, 10.0f / 512, 266.0f / 512);
    ztMatrix at;
    at.makeTrans(0, -6, 0);
    lighttest::Placed s = shadowLight(at, 256);
    ztGroup *root = floorAndOccluder();
    ztAddChild(root, (ztNode *)s.scs);
    ztChanScene(chan, lighttest::sceneOf((ztNode *)root));
    ztFrame();
    int x, y, w, h;
    ztGetChanOrigin(chan, &x, &y);
    ztGetChanSize(chan, &w, &h);
    ASSERT_EQ(x, 10);
    ASSERT_EQ(w, 256);
    NotifyCapture cap(ZT_NFY_NOTICE);
    cullAndDrawShadows(chan);
    EXPECT_EQ(cap.lines(ZT_NFY_NOTICE), Lines{kNotice});
    ztTexture *map = (ztTexture *)ztGetLSourceAttr(s.ls, ZTLSOURCE_SHADOW_TEXTURE);
    compareMap(map, 256, 32, 32, 234, "the clipped map");

    // Narrower than the alignment: no map, no GL error.
    ztChanViewport(chan, 40.0f / 512, 60.0f / 512, 10.0f / 512, 266.0f / 512);
    ztFrame();
    cap.clear();
    cullAndDrawShadows(chan);
    EXPECT_EQ(cap.lines(ZT_NFY_NOTICE), Lines{kNotice});
    EXPECT_NO_GL_ERROR("a channel too narrow for the map");
}

namespace {

// The texture matrices in force while the floor was drawn with texture
// coordinates generated (the projected-texture and shadow passes).
std::vector<std::vector<float>> passMatrices;
int recordPass(ztTraverser *, void *)
{
    if (glIsEnabled(GL_TEXTURE_GEN_S)) {
        std::vector<float> m(16);
        glGetFloatv(GL_TEXTURE_MATRIX, m.data());
        passMatrices.push_back(m);
    }
    return ZTTRAV_NEXT;
}

} // namespace

// The passes' texture matrices are numpy's: eye to world, world to
// light, the spot direction onto +Y, the light's frustum and the bias
// (for a shadow, its depth biased by the depth near value).
TEST(Multipass, TextureMatricesAsNumpyComputesThem)
{
    ztChannel *chan = lighttest::start();
    ztVec3 xyz(0.5f, -10, 1), hpr(5, -3, 2);
    ztChanView(chan, &xyz, &hpr);
    const int frustType = ztGetChanFrustType(chan);
    ztMatrix at, turn;
    at.makeRot(20, 0, 0, 1);
    turn.makeTrans(0.5f, -6, 0.25f);
    at.postMult(turn);
    lighttest::Placed s = shadowLight(at, 64);
    ztSpotLSourceDir(s.ls, 0.2f, 1, -0.1f);
    ztLSourceVal(s.ls, ZTLSOURCE_DEPTH_NEAR, 0.01f);
    // The same light also projects a texture.
    ztTexture *tex = new ztTexture;
    static unsigned int texels[4] = {0xffffffffu, 0xff0000ffu, 0xff00ff00u, 0xffff0000u};
    tex->setImage(texels, 4, 2, 2, 1);
    ztLSourceAttr(s.ls, ZTLSOURCE_PROJ_TEXTURE, tex);
    ztLSourceMode(s.ls, ZTLSOURCE_PROJECTION, 1);
    ztGroup *root = floorAndOccluder();
    ztGeode *floor = (ztGeode *)ztGetChild(root, 0);
    ztNodeTravFuncs((ztNode *)floor, ZTTRAV_DRAW, recordPass, NULL);
    ztAddChild(root, (ztNode *)s.scs);
    ztChanScene(chan, lighttest::sceneOf((ztNode *)root));
    NotifyCapture quiet(ZT_NFY_WARN);
    ztFrame();
    passMatrices.clear();
    ztFrame();
    EXPECT_NO_GL_ERROR("the multipass frame");
    // Culling from the light left the channel's view as it was.
    ztVec3 xyz2, hpr2;
    ztGetChanView(chan, &xyz2, &hpr2);
    EXPECT_TRUE(xyz2 == xyz && hpr2 == hpr);
    EXPECT_EQ(ztGetChanFrustType(chan), frustType);
    float l, r, b, t;
    ztGetChanFOV(chan, &l, &r);
    ztGetChanNearFar(chan, &b, &t);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(t, 100.0f);

    ztMatrix eye;
    ztGetChanOffsetViewMat(chan, &eye);
    const float spot[3] = {0.2f, 1, -0.1f}, frust[6] = {-1, 1, -1, 1, 1, 30};
    Lines input = {row("EYE", &eye.mat[0][0], 16), row("LIGHT", &at.mat[0][0], 16),
                   row("SPOT", spot, 3), row("FRUST", frust, 6)};
    for (float d : {0.0f, 0.01f}) {
        Lines in = input;
        in.push_back(row("BIAS", &d, 1));
        const std::vector<float> want = numbers(lighttest::oracle("texmat", in).at(0));
        ASSERT_EQ(want.size(), 16u);
        bool found = false;
        for (const std::vector<float> &m : passMatrices) {
            bool same = true;
            for (int i = 0; i < 16; i++)
                same &= std::fabs(m[i] - want[i]) <= 1e-4f * (1 + std::fabs(want[i]));
            found |= same;
        }
        EXPECT_TRUE(found) << (d == 0 ? "the projected texture's" : "the shadow's")
                           << " matrix among " << passMatrices.size() << " passes: "
                           << lighttest::oracle("texmat", in).at(0) << "\nfirst seen: "
                           << (passMatrices.empty() ? std::string("none")
                                                    : row("", passMatrices[0].data(), 16));
    }
}

namespace {

// The shade model OpenGL holds against the one the graphics state
// records, read in the DRAW callback after ztDraw.
struct ShadeReading {
    GLint gl;
    int record;
};
std::vector<ShadeReading> afterDraw;
void readingDraw(ztChannel *, void *)
{
    ztDraw();
    GLint gl = 0;
    glGetIntegerv(GL_SHADE_MODEL, &gl);
    afterDraw.push_back({gl, ztCurGState->shadeModel});
}

} // namespace

// With the statistics on, the fill statistics hold the shade model flat
// while a set lit per vertex by a positional light is drawn smooth inside
// the passes' pushed levels: after ztDraw and after the statistics the
// graphics state records what OpenGL holds.
TEST(Multipass, StateRecordAgreesWithOpenGLAfterThePasses)
{
    struct Case {
        const char *name;
        bool stats, shadow;
    } cases[] = {{"the statistics and a shadow light", true, true},
                 {"the statistics and a plain light", true, false},
                 {"a shadow light", false, true}};
    ztChannel *chan = lighttest::start();
    ztChanTravFunc(chan, ZTTRAV_DRAW, readingDraw);
    NotifyCapture quiet(ZT_NFY_WARN);
    for (const Case &c : cases) {
        // A quad with one normal: drawn smooth while a positional light
        // is on.
        ztGeode *quad = lighttest::quad(-4, -4, 4, 4, 0, NULL, 1, 1, true);
        ztMatrix at;
        at.makeTrans(0.25f, -6, 0.5f);
        lighttest::Placed s = shadowLight(at, 64);
        if (!c.shadow)
            ztLSourceMode(s.ls, ZTLSOURCE_SHADOW, 0);
        ztGroup *root = ztNewGroup();
        ztAddChild(root, (ztNode *)quad);
        ztAddChild(root, (ztNode *)s.scs);
        ztChanScene(chan, lighttest::sceneOf((ztNode *)root));
        ztFStatsClass(ztGetChanFStats(chan), ZTFSTATS_ENALL | ZTSTATS_ALL_CLASSES,
                      c.stats ? ZTSTATS_ON : ZTSTATS_OFF);
        for (int frame = 0; frame < 2; frame++) {
            afterDraw.clear();
            ztFrame();
            EXPECT_EQ(chan->zt_isMultipass(), c.shadow ? 1 : 0) << c.name;
            ASSERT_EQ(afterDraw.size(), 1u) << c.name;
            EXPECT_EQ(afterDraw[0].gl, afterDraw[0].record) << c.name << ": after ztDraw";
            ztGetPipePWin(ztGetPipe(0), 0)->nb_select();
            GLint gl = 0;
            glGetIntegerv(GL_SHADE_MODEL, &gl);
            EXPECT_EQ(gl, ztCurGState->shadeModel)
                << c.name << ": after the statistics";
        }
        EXPECT_NO_GL_ERROR(c.name);
    }
}
