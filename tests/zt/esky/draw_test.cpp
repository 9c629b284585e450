// Earth/sky in a channel's draw stage: the clears and the tent against
// the same drawn in plain OpenGL, the colours a viewer sees at the top,
// the horizon and the bottom, the fog the clear leaves on, the fog
// texture as OpenGL holds it, and the layered fog pass drawn through it.
#include <zt.h>
#include <ztFog.h>
#include <ztQuery.h>

#include "frametest.h"
#include "multiwin.h"
#include "support/gltest.h"
#include "support/notifycapture.h"
#include "xtools.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

const int kW = 96, kH = 64;

typedef std::vector<std::string> Lines;

void startLibrary()
{
    NotifyCapture quiet(ZT_NFY_FATAL);
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}

ztPipeWindow *openWindow()
{
    ztPipeWindow *pw = ztNewPWin(ztGetPipe(0));
    ztPWinOriginSize(pw, 0, 0, kW, kH);
    ztOpenPWin(pw);
    pw->nb_select();
    return pw;
}

// One whole frame; the window's back buffer keeps what was drawn.
void frame()
{
    ztFrame();
    glFinish();
}

std::vector<uint32_t> readWindow()
{
    std::vector<uint32_t> px((size_t)kW * kH);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

uint32_t rgba(const std::vector<uint32_t> &px, int x, int y) { return px[(size_t)y * kW + x]; }
int red(uint32_t p) { return p & 0xff; }
int green(uint32_t p) { return (p >> 8) & 0xff; }
int blue(uint32_t p) { return (p >> 16) & 0xff; }

const uint32_t kMagenta = 0xffff00ff;

// Magenta, and the nearest depth, which hides whatever a frame draws
// where its clear leaves the depth.
void fillWindow()
{
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, kW, kH);
    glClearColor(1, 0, 1, 1);
    glClearDepth(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1);
    glEnable(GL_SCISSOR_TEST); // as the window keeps it
}

// The default tent colour slots and the parts' vertex and colour-slot
// lists, as the earth/sky is documented to draw them.
const float kSlots[7][4] = {{0, 0, 0.44f, 1}, {0, 0.4f, 0.7f, 1},   {0.8f, 0.8f, 1, 1},
                            {0.5f, 0.3f, 0, 1}, {0.4f, 0.2f, 0, 1}, {0.8f, 0.8f, 0.8f, 1},
                            {0.8f, 0.8f, 0.8f, 1}};
const int kParts[3][8] = {{0, 1, 2, 3, 1, 0, 8, 9}, {3, 2, 4, 5, 9, 8, 10, 11},
                          {6, 7, 5, 4, 11, 10, 7, 6}};
const int kPartColors[3][8] = {{0, 0, 1, 1, 0, 0, 1, 1}, {1, 1, 2, 2, 1, 1, 2, 2},
                               {3, 3, 4, 4, 4, 4, 3, 3}};

struct View {
    const char *name;
    int method;
    float z, pitch, roll;
};

// The tent of a view drawn with plain OpenGL into the channel's
// rectangle, with the projection the channel left (the GL state the
// toolkit keeps is saved and restored around it).
void drawTent(const View &v, const float fov[2], const GLfloat proj[16], const GLint scissor[4],
              const GLint viewport[4], const float clear[4])
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (v.method == ZTESKY_CLEAR_SKY_ONLY)
        glClear(GL_DEPTH_BUFFER_BIT);
    else
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (v.method == ZTESKY_CLEAR_PLAIN || v.method == ZTESKY_CLEAR_FAST)
        return;

    // The tent: the channel's fields of view, far 1000, horizon band 10
    // degrees, eye height z.
    const float rad = (float)M_PI / 180, F = 1000;
    const float w = std::tan(fov[0] / 2 * rad) * F;
    const float h = std::min(std::tan(fov[1] / 2 * rad) * F, F);
    const float hz = std::tan(10 * rad) * F, d = 0.95f * F, r = std::sqrt(w * w + h * h);
    const float a = d - v.z, b = d - hz - v.z;
    const float T = h + v.z, S = hz, H = 0;
    const float G = v.method == ZTESKY_CLEAR_FULL_TENT ? 0 : -(h + v.z);
    const float vert[12][3] = {{r, 0, T},  {-r, 0, T},  {-r, a, S},  {r, a, S},
                               {-r, b, H}, {r, b, H},   {-r, 0, G},  {r, 0, G},
                               {r, -a, S}, {-r, -a, S}, {r, -b, H},  {-r, -b, H}};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(proj);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90, 1, 0, 0);
    glRotatef(-v.roll, 0, 1, 0);
    glRotatef(-v.pitch, 1, 0, 0);
    glTranslatef(0, 0, -v.z);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(v.method == ZTESKY_CLEAR_FULL_TENT ? GL_ALWAYS : GL_LEQUAL);
    const int parts = v.method == ZTESKY_CLEAR_FULL_TENT ? 3 : 2;
    for (int p = 0; p < parts; p++) {
        glBegin(GL_QUADS);
        for (int i = 0; i < 8; i++) {
            glColor4fv(kSlots[kPartColors[p][i]]);
            glVertex3fv(vert[kParts[p][i]]);
        }
        glEnd();
    }
    glDepthFunc(GL_LEQUAL);
}

void drawReference(const View &v, const float fov[2], const GLfloat proj[16],
                   const GLint scissor[4], const GLint viewport[4], const float clear[4])
{
    fillWindow();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    drawTent(v, fov, proj, scissor, viewport, clear);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glFinish();
}

// What the fog pass leaves in OpenGL: no program (asked only of a
// context that has programs), the texture environment of the fog pass
// (modulate, its combiner at OpenGL's defaults), no texture generation,
// an identity texture matrix and the depth function GL_LEQUAL.
void expectPassLeftNoTrace(bool programs)
{
    GLint program = 0, mode = 0, combine = 0, source = 0, depthFunc = 0;
    if (programs)
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &combine);
    EXPECT_EQ(combine, GL_MODULATE);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_SOURCE0_RGB, &source);
    EXPECT_EQ(source, GL_TEXTURE);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    GLfloat texMat[16];
    glGetFloatv(GL_TEXTURE_MATRIX, texMat);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(texMat[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

} // namespace

// A table of views and clear methods: the pixels equal the same tent in
// plain OpenGL; the top holds the sky's colours, the horizon row the
// band's, the bottom the ground's (or the clear colour, or the old
// colour for the sky-only clear); nothing outside the channel changes.
TEST(EarthSkyDraw, ClearsAndTentAsPlainOpenGL)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    openWindow();
    ztChannel *chan = ztNewChan(pipe);
    ztChanScene(chan, ztNewScene());
    ztChanViewport(chan, 0.25f, 1, 0, 1); // the left quarter stays the window's own
    ztChanNearFar(chan, 1, 1000);
    ztChanFOV(chan, 60, 45);
    ztEarthSky *e = ztNewESky();
    ztChanESky(chan, e);
    EXPECT_EQ(ztGetChanESky(chan), e);
    const float clear[4] = {0.2f, 0.4f, 0.6f, 1};
    ztESkyColor(e, ZTESKY_COLOR_CLEAR, clear[0], clear[1], clear[2], clear[3]);

    const View views[] = {
        {"plain", ZTESKY_CLEAR_PLAIN, 10, 0, 0},
        {"fast", ZTESKY_CLEAR_FAST, 10, 0, 0},
        {"full tent, level", ZTESKY_CLEAR_FULL_TENT, 10, 0, 0},
        {"full tent, up", ZTESKY_CLEAR_FULL_TENT, 10, 15, 0},
        {"full tent, down and rolled", ZTESKY_CLEAR_FULL_TENT, 100, -12, 20},
        {"full tent, straight up", ZTESKY_CLEAR_FULL_TENT, 10, 90, 0},
        {"full tent, straight down", ZTESKY_CLEAR_FULL_TENT, 10, -90, 0},
        {"full tent, below the ground", ZTESKY_CLEAR_FULL_TENT, -50, 0, 0},
        {"full tent, below the ground, down", ZTESKY_CLEAR_FULL_TENT, -50, -5, 0},
        {"sky only, level", ZTESKY_CLEAR_SKY_ONLY, 10, 0, 0},
        {"sky over colour, level", ZTESKY_CLEAR_SKY_OVER_COLOR, 10, 0, 0},
        {"sky over colour, rolled", ZTESKY_CLEAR_SKY_OVER_COLOR, 10, 5, -30},
    };
    const uint32_t clearPixel = 0xff000000u | (153u << 16) | (102u << 8) | 51u;
    const int x0 = kW / 4, cx = (kW + x0) / 2, top = kH - 1, mid = kH / 2;
    for (const View &v : views) {
        SCOPED_TRACE(v.name);
        ztESkyMode(e, ZTESKY_CLEAR_METHOD, v.method);
        const ztVec3 xyz(0, 0, v.z), hpr(0, v.pitch, v.roll);
        ztChanView(chan, &xyz, &hpr);
        fillWindow();
        frame();
        EXPECT_NO_GL_ERROR("the channel's draw stage");
        const std::vector<uint32_t> got = readWindow();
        GLfloat proj[16];
        GLint scissor[4], viewport[4];
        glGetFloatv(GL_PROJECTION_MATRIX, proj);
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        if (v.method != ZTESKY_CLEAR_PLAIN && v.method != ZTESKY_CLEAR_FAST) {
            EXPECT_EQ(colour[0] + colour[1] + colour[2], 3.0f); // white after the tent
        }

        // Nothing outside the channel's rectangle; inside, nothing of
        // what was there before but the colour the sky-only clear keeps.
        std::vector<float> depth((size_t)kW * kH);
        glReadPixels(0, 0, kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                if (x < x0) {
                    ASSERT_EQ(rgba(got, x, y), kMagenta) << x << "," << y;
                    continue;
                }
                ASSERT_GT(depth[(size_t)y * kW + x], 0.0f) << x << "," << y;
                if (v.method != ZTESKY_CLEAR_SKY_ONLY) {
                    ASSERT_NE(rgba(got, x, y), kMagenta) << x << "," << y;
                }
            }

        // What a viewer sees.
        const uint32_t t = rgba(got, cx, top), m = rgba(got, cx, mid), b = rgba(got, cx, 0);
        switch (v.method) {
        case ZTESKY_CLEAR_PLAIN:
        case ZTESKY_CLEAR_FAST:
            for (int y = 0; y < kH; y++)
                for (int x = x0; x < kW; x++)
                    ASSERT_EQ(rgba(got, x, y), clearPixel) << x << "," << y;
            break;
        default:
            if (v.pitch == 90) {
                // Straight up: the zenith (0, 0, 0.44).
                EXPECT_LE(red(m) + green(m), 6);
                EXPECT_NEAR(blue(m), 112, 6);
                break;
            }
            if (v.pitch == -90) {
                // Straight down: the ground below the eye (0.5, 0.3, 0).
                EXPECT_NEAR(red(m), 128, 6);
                EXPECT_NEAR(green(m), 77, 6);
                EXPECT_EQ(blue(m), 0);
                break;
            }
            if (v.z < 0)
                break; // below the ground: seen only for what it leaves
            // The top, looking level or up: sky, blue above red.
            if (v.pitch >= 0) {
                EXPECT_GT(blue(t), red(t) + 60);
            }
            if (v.pitch == 0 && v.roll == 0) {
                // The horizon row lies in the band: from the low sky
                // (0, 0.4, 0.7) toward the horizon (0.8, 0.8, 1).
                EXPECT_GT(blue(m), 178);
                EXPECT_GT(green(m), 102);
                // The bottom: the ground, the old colour or the clear
                // colour.
                if (v.method == ZTESKY_CLEAR_FULL_TENT) {
                    EXPECT_EQ(blue(b), 0);
                    EXPECT_GT(red(b), green(b));
                } else if (v.method == ZTESKY_CLEAR_SKY_ONLY) {
                    EXPECT_EQ(b, kMagenta);
                } else {
                    EXPECT_EQ(b, clearPixel);
                }
            }
        }

        float fov[2];
        ztGetChanFOV(chan, &fov[0], &fov[1]);
        drawReference(v, fov, proj, scissor, viewport, clear);
        EXPECT_NO_GL_ERROR("the reference");
        const std::vector<uint32_t> want = readWindow();
        int diffs = 0, fx = -1, fy = -1;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                if (rgba(got, x, y) != rgba(want, x, y) && diffs++ == 0)
                    fx = x, fy = y;
        EXPECT_EQ(diffs, 0) << "first at " << fx << "," << fy << ": " << std::hex
                            << (diffs ? rgba(got, fx, fy) : 0) << " against "
                            << (diffs ? rgba(want, fx, fy) : 0);
    }
}

// The fog the visibility step chooses is on for the scene after the
// clear; without a layer the fog is off. The fog texture, once applied,
// is what OpenGL holds; the layered fog pass takes the fog's place where
// it draws.
TEST(EarthSkyDraw, FogStateTextureAndPass)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    openWindow();
    ztChannel *chan = ztNewChan(pipe);
    ztChanScene(chan, ztNewScene());
    ztChanNearFar(chan, 1, 1000);
    ztEarthSky *e = ztNewESky();
    ztChanESky(chan, e);

    // What GL holds once the channel is cleared, read in a DRAW callback.
    static GLboolean fogOn;
    static GLfloat fogEnd;
    ztChanTravFunc(chan, ZTTRAV_DRAW, [](ztChannel *c, void *) {
        ztClearChan(c);
        fogOn = glIsEnabled(GL_FOG);
        glGetFloatv(GL_FOG_END, &fogEnd);
    });
    ztFog *ground = new ztFog();
    ground->setFogType(GL_LINEAR);
    ground->setRange(0, 500);
    ztESkyFog(e, ZTESKY_GROUND_FOG, ground);
    struct Case {
        float z;
        bool on;
    } cases[] = {{300, true}, {2000, false}, {400, true}};
    for (const Case &c : cases) {
        const ztVec3 xyz(0, 0, c.z), hpr(0, 0, 0);
        ztChanView(chan, &xyz, &hpr);
        frame();
        EXPECT_EQ(fogOn, c.on ? GL_TRUE : GL_FALSE) << c.z;
        if (c.on) {
            EXPECT_EQ(fogEnd, 500) << c.z;
        }
    }
    EXPECT_NO_GL_ERROR("the fogged clears");

    // The texture: four slices, applied, then read back.
    const float elevs[4] = {0, 800, 5000, 9000};
    ztESkyFogTextureElevations(e, 4, elevs);
    ztESkyMakeFogTexture(e);
    int size = 0;
    const uint8_t *texels = e->zt_getFogImage(&size);
    ASSERT_EQ(size, 256 * 256 * 4);
    e->zt_getFogTex()->apply();
    EXPECT_NO_GL_ERROR("applying the fog texture");
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
    EXPECT_NE(bound, 0);
    std::vector<uint8_t> held((size_t)size);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_BYTE, held.data());
    EXPECT_NO_GL_ERROR("reading the fog texture");
    EXPECT_EQ(std::vector<uint8_t>(texels, texels + size), held);
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(internal, GL_INTENSITY);

    // The pass, drawn here with the vertex program: no notice, nothing
    // printed, the ordinary fog off for it, and afterwards the fixed
    // pipeline, the texture environment, texture generation, the texture
    // matrix and the depth function as the pass found them.
    ztESkyMode(e, ZTESKY_FOG_TEXTURE_PASS, 1);
    const ztVec3 inFog(0, 0, 300), level(0, 0, 0);
    ztChanView(chan, &inFog, &level);
    NotifyCapture cap(ZT_NFY_DEBUG);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; i++)
        frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(cap.lines(ZT_NFY_NOTICE), Lines{});
    EXPECT_EQ(fogOn, GL_FALSE);
    expectPassLeftNoTrace(true);
    EXPECT_NO_GL_ERROR("frames with the fog pass");

    // A texture of no depth range maps nothing: no pass, and the scene
    // keeps the ordinary fog.
    ztESkyAttr(e, ZTESKY_FOG_TEXTURE_FAR, 0);
    frame();
    EXPECT_EQ(fogOn, GL_TRUE);
    EXPECT_EQ(cap.lines(ZT_NFY_NOTICE), Lines{});
}

namespace {

// A scene of white walls facing the eye 100 ahead of it (at heights 100,
// 2500 and 5000) and a patch of white ground at height 50 where the eye
// at 5000 looking 60 degrees down sees it, each a flat quad placed by a
// transform. The fog texture's coordinates are made at the corners, as
// texture-coordinate generation makes them: the quads are small enough
// for the distance from the eye's vertical to change little across them.
ztScene *wallsAndGround()
{
    const float white[3] = {1, 1, 1};
    ztScene *scene = ztNewScene();
    for (float z : {100.0f, 2500.0f, 5000.0f}) {
        ztDCS *wall = ztNewDCS();
        ztDCSScale(wall, 20); // 40 wide, 120 high
        ztDCSTrans(wall, 0, 100, z);
        ztAddChild((ztGroup *)wall, (ztNode *)multiwin::flatQuad(-1, 1, white));
        ztAddChild((ztGroup *)scene, (ztNode *)wall);
    }
    ztDCS *ground = ztNewDCS();
    ztDCSScale(ground, 30); // 180 square
    ztDCSRot(ground, 0, -90, 0); // facing up
    ztDCSTrans(ground, 0, 4950 / std::tan(60 * (float)M_PI / 180), 50);
    ztAddChild((ztGroup *)ground, (ztNode *)multiwin::flatQuad(-3, 3, white));
    ztAddChild((ztGroup *)scene, (ztNode *)ground);
    return scene;
}

// Two channels side by side, each of `scene`, both with earth/sky e.
std::vector<ztChannel *> twoChannels(ztScene *scene, ztEarthSky *e)
{
    std::vector<ztChannel *> chans;
    for (int i = 0; i < 2; i++) {
        ztChannel *c = ztNewChan(ztGetPipe(0));
        ztChanViewport(c, 0.5f * (float)i, 0.5f * (float)(i + 1), 0, 1);
        ztChanScene(c, scene);
        ztChanNearFar(c, 1, 20000);
        ztChanFOV(c, 40, 40);
        ztChanESky(c, e);
        chans.push_back(c);
    }
    return chans;
}

// Layers: ground fog up to 1000 (linear, opaque at 500, colour 0.5 0.6
// 0.7), clouds from 2000 to 3000 (opaque at 100) with blend zones of 500,
// no distant fog; the fog texture in cells of 100 in height, with eye
// elevations on cell floors.
ztEarthSky *layeredSky()
{
    ztEarthSky *e = ztNewESky();
    ztFog *ground = new ztFog();
    ground->setFogType(GL_LINEAR);
    ground->setRange(0, 500);
    ground->setColor(0.5f, 0.6f, 0.7f);
    ztESkyFog(e, ZTESKY_GROUND_FOG, ground);
    ztFog *cloud = new ztFog();
    cloud->setRange(0, 100);
    ztESkyFog(e, ZTESKY_CLOUD_FOG, cloud);
    ztESkyAttr(e, ZTESKY_CLOUD_BOTTOM, 2000);
    ztESkyAttr(e, ZTESKY_CLOUD_TOP, 3000);
    ztESkyAttr(e, ZTESKY_LOWER_BLEND_BOTTOM, 1500);
    ztESkyAttr(e, ZTESKY_UPPER_BLEND_TOP, 3500);
    ztESkyAttr(e, ZTESKY_FOG_TEXTURE_TOP, 25600);
    const float elevs[4] = {0, 100, 2500, 5000};
    ztESkyFogTextureElevations(e, 4, elevs);
    ztESkyMakeFogTexture(e);
    return e;
}

struct FogCase {
    const char *name;
    float z, pitch;
    int off[3]; // the picture without the pass, -1: the picture with it
    int on[3];
    int tolerance;
};

// The middle of each channel's half of the window.
std::vector<uint32_t> channelMiddles()
{
    const std::vector<uint32_t> px = readWindow();
    return {rgba(px, kW / 4, kH / 2), rgba(px, 3 * kW / 4, kH / 2)};
}

void expectColour(uint32_t p, const int want[3], int tolerance, const char *what)
{
    const int got[3] = {red(p), green(p), blue(p)};
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << ", component " << i;
}

} // namespace

// A white wall 100 ahead in the ground fog is fogged by the pass as by
// the ordinary fog, and tinted toward the fog's colour; in the clouds it
// is lost in the fog; above the layers a wall at the eye's height stays
// white while the ground seen through the clouds is fogged, where the
// ordinary fog (none above the clouds) leaves it white. In both channels
// of the earth/sky, and again after the window is opened once more.
TEST(EarthSkyDraw, LayeredFogPassAtEveryHeight)
{
    startLibrary();
    ztPipeWindow *pw = openWindow();
    ztEarthSky *e = layeredSky();
    const std::vector<ztChannel *> chans = twoChannels(wallsAndGround(), e);
    const FogCase cases[] = {
        // Linear fog at 100 of 500: a fifth of the fog's colour.
        {"in the ground fog", 100, 0, {230, 235, 240}, {230, 235, 240}, 3},
        // 100 into a cloud opaque at 100: nine tenths the fog's colour
        // (the texture's rows are 100 high).
        {"in the clouds", 2500, 0, {-1}, {136, 160, 183}, 4},
        {"above the layers, level", 5000, 0, {255, 255, 255}, {255, 255, 255}, 2},
        {"above the layers, looking down", 5000, -60, {255, 255, 255}, {128, 153, 179}, 4},
    };
    NotifyCapture cap(ZT_NFY_DEBUG);
    auto sweep = [&](const char *when) {
        for (const FogCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + when);
            const ztVec3 xyz(0, 0, c.z), hpr(0, c.pitch, 0);
            for (ztChannel *chan : chans)
                ztChanView(chan, &xyz, &hpr);
            ztESkyMode(e, ZTESKY_FOG_TEXTURE_PASS, 0);
            frame();
            const std::vector<uint32_t> off = channelMiddles();
            ztESkyMode(e, ZTESKY_FOG_TEXTURE_PASS, 1);
            frame();
            const std::vector<uint32_t> on = channelMiddles();
            for (int k = 0; k < 2; k++) {
                SCOPED_TRACE(k == 0 ? "left channel" : "right channel");
                if (c.off[0] >= 0)
                    expectColour(off[(size_t)k], c.off, 2, "without the pass");
                expectColour(on[(size_t)k], c.on, c.tolerance, "with the pass");
            }
            EXPECT_NO_GL_ERROR("the frames");
        }
    };
    sweep("first opening");
    ztClosePWin(pw);
    frame();
    ztOpenPWin(pw);
    frame();
    sweep("opened again");
    EXPECT_EQ(cap.lines(ZT_NFY_NOTICE), Lines{});
}

// In a context without vertex programs (OpenGL 1.5 here) and without the
// generation of texture coordinates by distance from a line, the pass
// cannot draw: the scene keeps the ordinary fog, with one notice per
// channel however many frames. Where the driver claims that generation,
// the pass draws with it: it reports each OpenGL error it meets (Mesa
// refuses the mode) and that the fog's colour cannot reach the texels,
// and leaves OpenGL as it found it.
TEST(EarthSkyDraw, WithoutVertexProgramsTheOrdinaryFogStays)
{
    ASSERT_EQ(setenv("MESA_GL_VERSION_OVERRIDE", "1.5", 1), 0);
    startLibrary();
    openWindow();
    ASSERT_EQ(std::string((const char *)glGetString(GL_VERSION)).substr(0, 4), "1.5 ");
    ztEarthSky *e = layeredSky();
    const std::vector<ztChannel *> chans = twoChannels(wallsAndGround(), e);
    const ztVec3 xyz(0, 0, 100), hpr(0, 0, 0);
    for (ztChannel *c : chans)
        ztChanView(c, &xyz, &hpr);
    frame();
    const std::vector<uint32_t> off = channelMiddles();
    const int fogged[3] = {230, 235, 240};
    expectColour(off[0], fogged, 2, "without the pass");

    ztESkyMode(e, ZTESKY_FOG_TEXTURE_PASS, 1);
    NotifyCapture cap(ZT_NFY_DEBUG);
    for (int i = 0; i < 3; i++)
        frame();
    EXPECT_EQ(channelMiddles(), off);
    const std::string note = " needs vertex programs or texture coordinates generated by "
                             "distance from a line, which this graphics context lacks; the "
                             "channel is drawn in the ordinary fog.";
    Lines notes;
    for (ztChannel *c : chans)
        notes.push_back("3/5 ztEarthSky: the layered fog pass of channel " +
                        std::to_string(c->zt_getztId()) + note);
    EXPECT_EQ(cap.lines(ZT_NFY_NOTICE), notes);
    EXPECT_NO_GL_ERROR("frames with the fog pass asked for");

    ztFeature(ZTFTR_POINT_LINE_TEXGEN, 1);
    cap.clear();
    testing::internal::CaptureStdout();
    ztChanTravMode(chans[1], ZTTRAV_DRAW, 0);
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "got error 500 at line 1\n");
    EXPECT_EQ(cap.lines(ZT_NFY_NOTICE), Lines{"2/5 glColorTable not supported [1 ztEarthSky]\n"});
    expectPassLeftNoTrace(false);
    EXPECT_NO_GL_ERROR("the fog pass");
}

// Deleting an earth/sky leaves its channels clearing plainly; its id is
// never taken for another object's.
TEST(EarthSkyDraw, DeletedEarthSkyClearsToBlack)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    openWindow();
    ztChannel *chan = ztNewChan(pipe);
    ztChanScene(chan, ztNewScene());
    ztEarthSky *e = ztNewESky();
    ztESkyColor(e, ZTESKY_COLOR_CLEAR, 1, 1, 1, 1);
    ztChanESky(chan, e);
    frame();
    EXPECT_EQ(readWindow()[0], 0xffffffffu);
    EXPECT_EQ(ztDelete(e), 1);
    ztLODState *other = ztNewLODState(); // may take the freed id
    (void)other;
    EXPECT_EQ(ztGetChanESky(chan), nullptr);
    frame();
    EXPECT_EQ(readWindow()[0], 0xff000000u);
    EXPECT_NO_GL_ERROR("clears");
}
