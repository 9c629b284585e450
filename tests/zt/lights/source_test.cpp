// Light source nodes: their settings and refusals, the lights a channel
// turns on for them in a frame, and where OpenGL holds those lights under
// transforms, before and after flattening.
#include "lighttest.h"

#include "frametest.h"
#include "support/gltest.h"
#include "support/notifycapture.h"

#include <ztTexture.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using zttest::NotifyCapture;
typedef std::vector<std::string> Lines;

TEST(LightSource, SettingsAndRefusals)
{
    frametest::startLibrary();
    ztLightSource *ls = ztNewLSource();
    ASSERT_NE(ls, nullptr);
    EXPECT_EQ(ztIsLSourceOn(ls), 1);
    for (int m = 0; m < 4; m++)
        EXPECT_EQ(ztGetLSourceMode(ls, m), 0) << m;
    EXPECT_EQ(ztGetLSourceVal(ls, ZTLSOURCE_SHADOW_SIZE), 256.0f);
    EXPECT_EQ(ztGetLSourceVal(ls, ZTLSOURCE_SHADOW_FILTER), (float)GL_LINEAR);
    EXPECT_EQ(ztGetLSourceVal(ls, ZTLSOURCE_OFFSET_FACTOR), 1.0f);
    EXPECT_EQ(ztGetLSourceVal(ls, ZTLSOURCE_DEPTH_NEAR), 1.0f / 512);
    EXPECT_EQ(ztGetLSourceVal(ls, ZTLSOURCE_INTENSITY), 1.0f);
    for (int a = 20; a < 24; a++)
        EXPECT_EQ(ztGetLSourceAttr(ls, a), nullptr) << a;

    // Setters and what they refuse, each with its exact warning.
    ztTexture *tex = new ztTexture;
    ztFrustum *frust = new ztFrustum;
    ztFog *fog = new ztFog;
    const float nan = std::nanf("");
    const struct {
        const char *what;
        std::function<void()> call;
        Lines warnings;
    } cases[] = {
        {"size 512", [&] { ztLSourceVal(ls, 12, 512); }, {}},
        {"size 300", [&] { ztLSourceVal(ls, 12, 300); },
         {"2/1 ztLightSource::setVal() Shadow size must be power of 2, not 300.00\n"}},
        {"size 0", [&] { ztLSourceVal(ls, 12, 0); },
         {"2/1 ztLightSource::setVal() Shadow size must be power of 2, not 0.00\n"}},
        {"size -256", [&] { ztLSourceVal(ls, 12, -256); },
         {"2/1 ztLightSource::setVal() Shadow size must be power of 2, not -256.00\n"}},
        {"size NaN", [&] { ztLSourceVal(ls, 12, nan); },
         {"2/1 ztLightSource::setVal() Value 12 must be a finite integer, not nan\n"}},
        {"size 2^40", [&] { ztLSourceVal(ls, 12, 1099511627776.0f); },
         {"2/1 ztLightSource::setVal() Value 12 must be a finite integer, not "
          "1099511627776.000000\n"}},
        {"filter infinite", [&] { ztLSourceVal(ls, 9, INFINITY); },
         {"2/1 ztLightSource::setVal() Value 9 must be a finite integer, not inf\n"}},
        {"value 14", [&] { ztLSourceVal(ls, 14, 1); },
         {"2/1 ztLightSource::setVal() Unknown value 14\n"}},
        {"get value 8", [&] { EXPECT_EQ(ztGetLSourceVal(ls, 8), -1.0f); },
         {"2/1 ztLightSource::getVal() Unknown value 8\n"}},
        {"mode 4", [&] { ztLSourceMode(ls, 4, 1); },
         {"2/1 ztLightSource::setMode() Unknown mode 4\n"}},
        {"get mode -1", [&] { EXPECT_EQ(ztGetLSourceMode(ls, -1), -1); },
         {"2/1 ztLightSource::getMode() Unknown mode -1\n"}},
        {"attribute 19", [&] { ztLSourceAttr(ls, 19, tex); },
         {"2/1 ztLightSource::setAttr() Unknown attribute 19\n"}},
        {"get attribute 24", [&] { EXPECT_EQ(ztGetLSourceAttr(ls, 24), nullptr); },
         {"2/1 ztLightSource::getAttr() Unknown attribute 24\n"}},
        {"a fog as the frustum", [&] { ztLSourceAttr(ls, ZTLSOURCE_PROJ_FRUSTUM, fog); },
         {"2/1 ztLightSource::setAttr() Attribute 23 must be a ztFrustum, not a ztFog\n"}},
        {"a frustum as the texture", [&] { ztLSourceAttr(ls, ZTLSOURCE_PROJ_TEXTURE, frust); },
         {"2/1 ztLightSource::setAttr() Attribute 21 must be a ztTexture, not a ztFrustum\n"}},
        {"a texture as the fog", [&] { ztLSourceAttr(ls, ZTLSOURCE_FOG_OBJECT, tex); },
         {"2/1 ztLightSource::setAttr() Attribute 22 must be a ztFog, not a ztTexture\n"}},
        {"the right kinds", [&] {
             ztLSourceAttr(ls, ZTLSOURCE_PROJ_TEXTURE, tex);
             ztLSourceAttr(ls, ZTLSOURCE_PROJ_FRUSTUM, frust);
             ztLSourceAttr(ls, ZTLSOURCE_FOG_OBJECT, fog);
         }, {}},
    };
    for (const auto &c : cases) {
        NotifyCapture cap(ZT_NFY_WARN);
        c.call();
        EXPECT_EQ(cap.lines(), c.warnings) << c.what;
    }
    EXPECT_EQ(ztGetLSourceVal(ls, ZTLSOURCE_SHADOW_SIZE), 512.0f);
    EXPECT_EQ(ztGetLSourceVal(ls, ZTLSOURCE_SHADOW_FILTER), (float)GL_LINEAR);
    EXPECT_EQ(ztGetLSourceAttr(ls, ZTLSOURCE_PROJ_TEXTURE), tex);
    EXPECT_EQ(ztGetLSourceAttr(ls, ZTLSOURCE_PROJ_FRUSTUM), frust);
    EXPECT_EQ(ztGetLSourceAttr(ls, ZTLSOURCE_FOG_OBJECT), fog);
    EXPECT_EQ(ztGetRef(tex), 1);
    // Replacing an attribute releases the old one.
    ztLSourceAttr(ls, ZTLSOURCE_PROJ_TEXTURE, NULL);
    EXPECT_EQ(ztGetRef(tex), 0);
    ztMemory::checkDelete(tex);

    // Shadows on make the map's depth texture once, of the map's size.
    NotifyCapture cap(ZT_NFY_WARN);
    ztLSourceMode(ls, ZTLSOURCE_SHADOW, 1);
    EXPECT_EQ(cap.lines(), Lines{});
    ztTexture *map = (ztTexture *)ztGetLSourceAttr(ls, ZTLSOURCE_SHADOW_TEXTURE);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getFormat(ZTTEX_INTERNAL_FORMAT), GL_DEPTH_COMPONENT);
    int w = 0, h = 0, r = 0, comps = 0;
    unsigned int *image;
    map->getImage(&image, &comps, &w, &h, &r);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    ztLSourceMode(ls, ZTLSOURCE_SHADOW, 1);
    ztLSourceMode(ls, ZTLSOURCE_SHADOW, 0);
    EXPECT_EQ(ztGetLSourceAttr(ls, ZTLSOURCE_SHADOW_TEXTURE), map);
    ztLSourceVal(ls, ZTLSOURCE_SHADOW_SIZE, 128);
    map->getImage(&image, &comps, &w, &h, &r);
    EXPECT_EQ(w, 128);

    // The position: the same position leaves the light's change count.
    ztLightSource *p = ztNewLSource();
    ztLSourcePos(p, 1, 2, 3, 1);
    const int count = p->zt_getLight()->changeCount;
    ztLSourcePos(p, 1, 2, 3, 1);
    EXPECT_EQ(p->zt_getLight()->changeCount, count);
    ztLSourcePos(p, 1, 2, 4, 1);
    EXPECT_GT(p->zt_getLight()->changeCount, count);
    float x, y, z, wv;
    ztGetLSourcePos(p, &x, &y, &z, &wv);
    EXPECT_EQ(z, 4.0f);
    ztLSourceOff(p);
    EXPECT_EQ(ztIsLSourceOn(p), 0);
}

namespace {

// A light source: a spot at (1, 2, 3) shining along (0.3, -1, 0.2), or a
// directional light from (0.2, 0.5, 1).
ztLightSource *spot()
{
    ztLightSource *ls = ztNewLSource();
    ztLSourcePos(ls, 1, 2, 3, 1);
    ztSpotLSourceDir(ls, 0.3f, -1, 0.2f);
    ztSpotLSourceCone(ls, 2, 30);
    return ls;
}

ztLightSource *directional()
{
    ztLightSource *ls = ztNewLSource();
    ztLSourcePos(ls, 0.2f, 0.5f, 1, 0);
    return ls;
}

// What OpenGL holds for the light of ls set by plain calls under
// drawModelView x m, in a slot no light uses.
lighttest::GLLight plain(ztLightSource *ls, const ztMatrix &m)
{
    GLenum slot = GL_LIGHT7;
    while (glIsEnabled(slot))
        slot--;
    const ztLight *l = ls->zt_getLight();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(lighttest::drawModelView);
    glMultMatrixf(&m.mat[0][0]);
    glLightfv(slot, GL_POSITION, l->position);
    glLightfv(slot, GL_SPOT_DIRECTION, l->spotDir);
    glPopMatrix();
    lighttest::GLLight g;
    glGetLightfv(slot, GL_POSITION, g.pos);
    glGetLightfv(slot, GL_SPOT_DIRECTION, g.dir);
    return g;
}

testing::AssertionResult near(const lighttest::GLLight &a, const lighttest::GLLight &b)
{
    for (int i = 0; i < 7; i++) {
        const float x = i < 4 ? a.pos[i] : a.dir[i - 4], y = i < 4 ? b.pos[i] : b.dir[i - 4];
        if (std::fabs(x - y) > 1e-4f * (1 + std::fabs(y)))
            return testing::AssertionFailure()
                   << "component " << i << ": " << x << " against OpenGL's " << y;
    }
    return testing::AssertionSuccess();
}

} // namespace

// A light under transforms (a non-uniform scale among them) is where
// OpenGL puts the same light set under the same model-view matrix, and
// stays there once the transforms are flattened into it.
TEST(LightSource, UnderTransformsWhereOpenGLPutsIt)
{
    ztChannel *chan = lighttest::start();
    ztChanTravFunc(chan, ZTTRAV_DRAW, lighttest::recordingDraw);
    struct Case {
        const char *name;
        std::vector<ztMatrix> mats; // outermost first
        bool directional;
    };
    auto rot = [](float deg, float x, float y, float z) {
        ztMatrix m;
        m.makeRot(deg, x, y, z);
        return m;
    };
    auto trans = [](float x, float y, float z) {
        ztMatrix m;
        m.makeTrans(x, y, z);
        return m;
    };
    auto scale = [](float x, float y, float z) {
        ztMatrix m;
        m.makeScale(x, y, z);
        return m;
    };
    ztMatrix sheared = rot(30, 0, 0, 1);
    sheared.postMult(scale(1, 3, 0.5f));
    sheared.postMult(trans(2, -1, 4));
    const Case cases[] = {
        {"translation", {trans(0, 0, 10)}, false},
        {"translation, directional", {trans(0, 0, 10)}, true},
        {"rotation", {rot(40, 1, 2, 3)}, false},
        {"non-uniform scale", {scale(2, 0.5f, 3)}, false},
        {"non-uniform scale, directional", {scale(2, 0.5f, 3)}, true},
        {"scale under rotation under translation",
         {trans(1, 2, 3), rot(-25, 0, 1, 0), scale(0.5f, 4, 1)}, false},
        {"rotated scale, directional", {sheared, rot(70, 1, 0, 0)}, true},
    };
    for (const Case &c : cases) {
        ztLightSource *ls = c.directional ? directional() : spot();
        ztNode *node = (ztNode *)ls;
        ztMatrix total;
        total.makeIdent();
        for (auto m = c.mats.rbegin(); m != c.mats.rend(); ++m) {
            ztSCS *scs = ztNewSCS(&*m);
            ztAddChild((ztGroup *)scs, node);
            node = (ztNode *)scs;
            total.postMult(*m);
        }
        ztScene *scene = lighttest::sceneOf(node);
        ztChanScene(chan, scene);
        ztFrame();
        EXPECT_NO_GL_ERROR(c.name);
        ASSERT_EQ(lighttest::lightsOn.size(), 1u) << c.name;
        const lighttest::GLLight unflat = lighttest::lightsOn[0];
        EXPECT_TRUE(near(unflat, plain(ls, total))) << c.name;

        const lighttest::GLLight expected = plain(ls, total);
        ztFlatten((ztNode *)scene, 0);
        ztFrame();
        ASSERT_EQ(lighttest::lightsOn.size(), 1u) << c.name << ", flattened";
        EXPECT_TRUE(near(lighttest::lightsOn[0], expected)) << c.name << ", flattened";
        // After the frame every light of the cull is off again.
        for (int i = 0; i < 8; i++)
            EXPECT_FALSE(glIsEnabled((GLenum)(GL_LIGHT0 + i))) << c.name << " light " << i;
    }
}

// Eight lights are the most a channel turns on; the ninth is refused. A
// light that is off is not turned on.
TEST(LightSource, AtMostEightLightsPerChannel)
{
    ztChannel *chan = lighttest::start();
    ztChanTravFunc(chan, ZTTRAV_DRAW, lighttest::recordingDraw);
    ztGroup *group = ztNewGroup();
    ztLightSource *off = ztNewLSource();
    ztLSourceOff(off);
    ztAddChild(group, (ztNode *)off);
    for (int i = 0; i < 9; i++) {
        ztLightSource *ls = ztNewLSource();
        ztLSourcePos(ls, (float)i, 0, 1, 0);
        ztAddChild(group, (ztNode *)ls);
    }
    ztChanScene(chan, lighttest::sceneOf((ztNode *)group));
    NotifyCapture cap(ZT_NFY_WARN);
    ztFrame();
    EXPECT_EQ(cap.lines(), Lines{"2/2 Too many lights: 9 > 8"});
    EXPECT_EQ(lighttest::lightsOn.size(), 8u);
    for (int i = 0; i < 8; i++)
        EXPECT_FALSE(glIsEnabled((GLenum)(GL_LIGHT0 + i))) << "light " << i;
    // The next frame turns them on again, and refuses the ninth again.
    cap.clear();
    ztFrame();
    EXPECT_EQ(cap.lines(), Lines{"2/2 Too many lights: 9 > 8"});
    EXPECT_EQ(lighttest::lightsOn.size(), 8u);
    EXPECT_NO_GL_ERROR("eight lights");
}

namespace {

const int W = lighttest::kW, H = lighttest::kH;

// A light shining on the wall from the eye's side, of diffuse colour
// (r, g, 0), under a transform of its own.
ztSCS *lightOnTheWall(float r, float g)
{
    ztLightSource *ls = ztNewLSource();
    ztLSourcePos(ls, 0, -1, 0, 0);
    ztLSourceColor(ls, ZTLT_AMBIENT, 0, 0, 0);
    ztLSourceColor(ls, ZTLT_DIFFUSE, r, g, 0);
    ztLSourceColor(ls, ZTLT_SPECULAR, 0, 0, 0);
    ztMatrix ident;
    ident.makeIdent();
    ztSCS *scs = ztNewSCS(&ident);
    ztAddChild((ztGroup *)scs, (ztNode *)ls);
    return scs;
}

// The stage in which the next frame removes `child` from `group`.
enum Stage { APP_STAGE, CULL_STAGE, DRAW_STAGE, LIGHT_PASS };
struct Removal {
    Stage stage;
    ztGroup *group = NULL;
    ztNode *child = NULL;
    void at(Stage s)
    {
        if (group && stage == s) {
            EXPECT_EQ(ztRemoveChild(group, child), 1);
            group = NULL;
        }
    }
} removal;

void removingCull(ztChannel *, void *)
{
    removal.at(CULL_STAGE);
    ztCull();
}

// A CULL callback of a light source: it runs in the pass that places the
// light sources.
int removingInTheLightPass(ztTraverser *, void *)
{
    removal.at(LIGHT_PASS);
    return ZTTRAV_NEXT;
}

void removingDraw(ztChannel *chan, void *)
{
    removal.at(DRAW_STAGE);
    ztClearChan(chan);
    ztDraw();
}

} // namespace

// Two lights over a wall; one of them taken out of the scene at frame 2
// in the application stage, in the channel's CULL callback or in its DRAW
// callback, or by a CULL callback of the other light while the light
// sources are placed: from frame 3 on the wall shows the other light
// alone, as the application stage's removal shows it, with no word of a
// bad path; the light taken out and then deleted in the application stage
// changes nothing more.
TEST(LightSource, TakenOutInACallbackGoneFromTheNextFrame)
{
    ztChannel *chan = lighttest::start();
    ztChanTravFunc(chan, ZTTRAV_CULL, removingCull);
    ztChanTravFunc(chan, ZTTRAV_DRAW, removingDraw);
    const struct {
        const char *name;
        Stage stage;
    } cases[] = {{"the application stage", APP_STAGE},
                 {"the CULL callback", CULL_STAGE},
                 {"the DRAW callback", DRAW_STAGE},
                 {"the other light's CULL callback", LIGHT_PASS}};
    NotifyCapture cap(ZT_NFY_NOTICE);
    std::vector<std::vector<uint32_t>> reference;
    for (const auto &c : cases) {
        ztGroup *root = ztNewGroup();
        ztSCS *a = lightOnTheWall(0.4f, 0), *b = lightOnTheWall(0, 0.4f);
        if (c.stage == LIGHT_PASS)
            ztNodeTravFuncs(ztGetChild((ztGroup *)a, 0), ZTTRAV_CULL, removingInTheLightPass,
                            NULL);
        ztAddChild(root, (ztNode *)a);
        ztAddChild(root, (ztNode *)b);
        ztAddChild(root, (ztNode *)lighttest::quad(-20, -20, 20, 20, 0, NULL));
        ztChanScene(chan, lighttest::sceneOf((ztNode *)root));
        std::vector<std::vector<uint32_t>> shown;
        for (int frame = 1; frame <= 6; frame++) {
            if (frame == 2) {
                removal.stage = c.stage;
                removal.group = root;
                removal.child = (ztNode *)b;
                removal.at(APP_STAGE);
            }
            if (frame == 6) {
                EXPECT_EQ(ztDelete(b), 1) << c.name;
            }
            ztFrame();
            if (frame >= 3)
                shown.push_back(frametest::readPixels(GL_BACK, W, H));
        }
        EXPECT_EQ(removal.group, nullptr) << c.name << ": the removal was made";
        EXPECT_EQ(cap.lines(ZT_NFY_NOTICE), Lines{}) << c.name;
        cap.clear();
        if (c.stage == APP_STAGE) {
            reference = shown;
            // The first light alone: red, no green.
            const uint32_t px = shown[0][(size_t)(H / 2) * W + W / 2];
            EXPECT_NEAR((int)(px & 0xff), 0.4f * lighttest::kDiffuse[0] * 255, 2);
            EXPECT_EQ((px >> 8) & 0xff, 0u);
            continue;
        }
        for (size_t f = 0; f < shown.size(); f++) {
            size_t differ = 0;
            for (size_t i = 0; i < shown[f].size(); i++)
                differ += (shown[f][i] & 0xffffff) != (reference[f][i] & 0xffffff);
            EXPECT_LE(differ, (size_t)(W * H / 100))
                << c.name << ", frame " << f + 3 << ": " << std::hex
                << shown[f][(size_t)(H / 2) * W + W / 2] << " in the middle against "
                << reference[f][(size_t)(H / 2) * W + W / 2];
        }
    }
}
