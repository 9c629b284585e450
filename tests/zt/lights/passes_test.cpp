// The multipass draw as a viewer sees it: with one plain light beside a
// shadow light that is off, the same image as one lit, textured pass of
// plain OpenGL; a projected texture lighting the floor where numpy
// projects it; a shadow where the occluder stands between the light and
// the floor; a spot cone turned with its light's frame, a frustum taken
// away in a DRAW callback, the transparent bin in every multipass mode.
#include "lighttest.h"

#include "frametest.h"
#include "support/gltest.h"
#include "support/notifycapture.h"

#include <ztTexture.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <sstream>

using zttest::NotifyCapture;
typedef std::vector<std::string> Lines;

namespace {

using frametest::block;

const int W = lighttest::kW, H = lighttest::kH;

// A 4 x 4 texture of four colours, and the same texels for plain OpenGL.
unsigned int kTexels[16];
ztTexture *checker()
{
    const unsigned int c[4] = {0xff40c0ffu, 0xffffffffu, 0xff8080ffu, 0xff20ff60u};
    for (int i = 0; i < 16; i++)
        kTexels[i] = c[((i / 4) / 2) * 2 + (i % 4) / 2];
    ztTexture *t = new ztTexture;
    t->setImage(kTexels, 4, 4, 4, 1);
    t->setFilter(ZTTEX_MINFILTER, ZTTEX_POINT);
    t->setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT);
    t->setRepeat(ZTTEX_WRAP, GL_CLAMP);
    return t;
}

using lighttest::kDiffuse;
using lighttest::quad;

int channelOf(uint32_t px, int c) { return (int)((px >> (8 * c)) & 0xff); }

// The world point of the floor (y = 0) under pixel (i, j) of the start()
// channel: eye (eyeX, -10, 0), frustum (-1, 1, -0.75, 0.75) at near 1.
ztVec3 floorPoint(int i, int j, float eyeX = 0)
{
    const float x = ((float)i + 0.5f) / W * 2 - 1, z = ((float)j + 0.5f) / H * 2 - 1;
    return ztVec3(eyeX + 10 * x, 0, 7.5f * z);
}

} // namespace

TEST(Multipass, OnePlainLightAsOnePassOfOpenGL)
{
    ztChannel *chan = lighttest::start();
    ztTexture *tex = checker();
    ztGroup *root = ztNewGroup();
    ztAddChild(root, (ztNode *)quad(-6, -4, 2, 4, 0, tex));
    ztAddChild(root, (ztNode *)quad(1, -2, 5, 3, -2, tex));
    ztLightSource *plain = ztNewLSource();
    ztLSourcePos(plain, 0.3f, -1, 0.6f, 0);
    ztLSourceColor(plain, ZTLT_AMBIENT, 0, 0, 0);
    ztLSourceColor(plain, ZTLT_SPECULAR, 0, 0, 0);
    ztAddChild(root, (ztNode *)plain);
    // A shadow light that is off: its passes add nothing, but make the
    // draw multipass.
    ztMatrix at;
    at.makeTrans(0, -6, 0);
    lighttest::Placed off = lighttest::placedLight(at, 1);
    ztLSourceMode(off.ls, ZTLSOURCE_SHADOW, 1);
    ztLSourceOff(off.ls);
    ztAddChild(root, (ztNode *)off.scs);
    ztChanScene(chan, lighttest::sceneOf((ztNode *)root));
    NotifyCapture quiet(ZT_NFY_WARN);
    ztFrame();
    ztFrame();
    EXPECT_NO_GL_ERROR("the multipass frame");
    EXPECT_EQ(chan->zt_isMultipass(), 1);
    const std::vector<uint32_t> shown = frametest::readPixels(GL_BACK, W, H);

    lighttest::plainView();
    glEnable(GL_LIGHTING);
    for (int s = 0; s < 8; s++)
        glDisable((GLenum)(GL_LIGHT0 + s));
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, pos[4] = {0.3f, -1, 0.6f, 0};
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glLightfv(GL_LIGHT0, GL_POSITION, pos);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glDisable(GL_COLOR_MATERIAL);
    const float diffuse[4] = {kDiffuse[0], kDiffuse[1], kDiffuse[2], 1};
    glMaterialfv(GL_FRONT, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT, GL_EMISSION, black);
    GLuint name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBegin(GL_QUADS);
    const float quads[2][5] = {{-6, -4, 2, 4, 0}, {1, -2, 5, 3, -2}};
    for (const auto &q : quads) {
        glNormal3f(0, -1, 0);
        glTexCoord2f(0, 0);
        glVertex3f(q[0], q[4], q[1]);
        glTexCoord2f(1, 0);
        glVertex3f(q[2], q[4], q[1]);
        glTexCoord2f(1, 1);
        glVertex3f(q[2], q[4], q[3]);
        glTexCoord2f(0, 1);
        glVertex3f(q[0], q[4], q[3]);
    }
    glEnd();
    glDeleteTextures(1, &name);
    glPopAttrib();
    EXPECT_NO_GL_ERROR("the plain pass");
    const std::vector<uint32_t> want = frametest::readPixels(GL_BACK, W, H);
    int worst = 0, lit = 0;
    size_t at_ = 0;
    for (size_t i = 0; i < want.size(); i++) {
        for (int c = 0; c < 3; c++) {
            const int d = std::abs(channelOf(shown[i], c) - channelOf(want[i], c));
            if (d > worst) {
                worst = d;
                at_ = i;
            }
        }
        lit += (want[i] & 0xffffff) != 0;
    }
    // The base pass doubles the grey of 0.5 (128/255): a few levels off.
    EXPECT_LE(worst, 4) << "at (" << at_ % W << ", " << at_ / W << "): " << std::hex
                        << shown[at_] << " against " << want[at_];
    EXPECT_GT(lit, W * H / 4);

    // With the shadow light gone the next frame is drawn in one pass.
    ztRemoveChild(root, (ztNode *)off.scs);
    ztFrame();
    EXPECT_EQ(chan->zt_isMultipass(), 0);
}

// A projected texture lights the floor where numpy's projection puts its
// inner texels, and nowhere outside it.
TEST(Multipass, ProjectedTextureWhereNumpyPutsIt)
{
    ztChannel *chan = lighttest::start();
    // 8 x 8 texels: white inside a black border, clamped.
    static unsigned int texels[64];
    for (int i = 0; i < 64; i++) {
        const int x = i % 8, y = i / 8;
        texels[i] = (x == 0 || y == 0 || x == 7 || y == 7) ? 0xff000000u : 0xffffffffu;
    }
    ztTexture *tex = new ztTexture;
    tex->setImage(texels, 4, 8, 8, 1);
    tex->setFilter(ZTTEX_MINFILTER, ZTTEX_POINT);
    tex->setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT);
    tex->setRepeat(ZTTEX_WRAP, GL_CLAMP);
    ztMatrix at, move;
    at.makeRot(15, 0, 0, 1);
    move.makeTrans(1, -5, 0.5f);
    at.postMult(move);
    lighttest::Placed p = lighttest::placedLight(at, 0.5f);
    ztSpotLSourceDir(p.ls, 0.1f, 1, 0.05f);
    ztLSourceAttr(p.ls, ZTLSOURCE_PROJ_TEXTURE, tex);
    ztLSourceMode(p.ls, ZTLSOURCE_PROJECTION, 1);
    ztGroup *root = ztNewGroup();
    ztAddChild(root, (ztNode *)quad(-12, -10, 12, 10, 0, NULL));
    ztAddChild(root, (ztNode *)p.scs);
    ztChanScene(chan, lighttest::sceneOf((ztNode *)root));
    ztFrame();
    ztFrame();
    EXPECT_NO_GL_ERROR("the projector's frame");
    const std::vector<uint32_t> shown = frametest::readPixels(GL_BACK, W, H);

    ztMatrix eye;
    ztGetChanOffsetViewMat(chan, &eye);
    const float spot[3] = {0.1f, 1, 0.05f}, frust[6] = {-0.5f, 0.5f, -0.5f, 0.5f, 1, 30};
    const float zero = 0;
    std::ostringstream in;
    in.precision(9);
    auto put = [&](const char *tag, const float *v, int n) {
        in << tag;
        for (int i = 0; i < n; i++)
            in << ' ' << v[i];
        in << '\n';
    };
    put("EYE", &eye.mat[0][0], 16);
    put("LIGHT", &at.mat[0][0], 16);
    put("SPOT", spot, 3);
    put("FRUST", frust, 6);
    put("BIAS", &zero, 1);
    put("EYEGL", lighttest::kGLView, 16);
    std::vector<std::pair<int, int>> pixels;
    for (int j = 1; j < H; j += 3)
        for (int i = 1; i < W; i += 3) {
            const ztVec3 w = floorPoint(i, j);
            put("P", &w[0], 3);
            pixels.push_back({i, j});
        }
    Lines input;
    std::istringstream lines(in.str());
    for (std::string l; std::getline(lines, l);)
        input.push_back(l);
    const Lines st = lighttest::oracle("project", input);
    ASSERT_EQ(st.size(), pixels.size());
    int inside = 0, outside = 0;
    for (size_t k = 0; k < pixels.size(); k++) {
        std::istringstream v(st[k]);
        float s, t;
        v >> s >> t;
        const uint32_t px = shown[(size_t)pixels[k].second * W + pixels[k].first];
        const int r = channelOf(px, 0);
        const bool in1 = s > 0.15f && s < 0.85f && t > 0.15f && t < 0.85f;
        const bool out = s < 0.1f || s > 0.9f || t < 0.1f || t > 0.9f;
        if (in1) {
            inside++;
            EXPECT_GT(r, 10) << "pixel (" << pixels[k].first << ", " << pixels[k].second
                             << ") at texture (" << s << ", " << t << ")";
        } else if (out) {
            outside++;
            EXPECT_EQ(px & 0xffffff, 0u) << "pixel (" << pixels[k].first << ", "
                                         << pixels[k].second << ") at texture (" << s << ", "
                                         << t << ")";
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_GT(outside, 20);
}

namespace {

// A shadow light's set-up: its frame (heading, pitch, roll, then the
// position of its origin), its spot direction in the frame, and its
// square frustum: half-width `half` when orthographic, else `half` at a
// distance of 1 (whatever its near distance).
struct ShadowCase {
    const char *name;
    float hpr[3];
    float pos[3];
    float spot[3];
    bool ortho;
    float half;
    float nearDist;
};

// The eye stands to the left of the occluder, so that shadows cast
// straight down onto the floor show beside the occluder.
const float kEyeX = -6;

ztMatrix frameOf(const ShadowCase &c)
{
    ztMatrix m, t;
    m.makeEuler(c.hpr[0], c.hpr[1], c.hpr[2]);
    t.makeTrans(c.pos[0], c.pos[1], c.pos[2]);
    m.postMult(t);
    return m;
}

lighttest::Placed shadowLight(const ShadowCase &c)
{
    lighttest::Placed p = lighttest::placedLight(frameOf(c), c.half);
    ztSpotLSourceDir(p.ls, c.spot[0], c.spot[1], c.spot[2]);
    // A perspective frustum keeps its field of view at another near.
    ztFrustum *f = (ztFrustum *)ztGetLSourceAttr(p.ls, ZTLSOURCE_PROJ_FRUSTUM);
    if (c.ortho)
        f->makeOrtho(-c.half, c.half, -c.half, c.half);
    f->setNearFar(c.nearDist, 30);
    ztLSourceVal(p.ls, ZTLSOURCE_SHADOW_SIZE, 64);
    ztLSourceMode(p.ls, ZTLSOURCE_SHADOW, 1);
    return p;
}

// The floor and a 2 x 2 occluder 3 above it, both facing the light.
ztGroup *floorAndOccluder()
{
    ztGroup *root = ztNewGroup();
    ztAddChild(root, (ztNode *)quad(-20, -10, 12, 10, 0, NULL));
    ztAddChild(root, (ztNode *)quad(-1, -1, 1, 1, -3, NULL));
    return root;
}

// The frame against a ray-cast model of the occluder's shadow: every
// floor pixel well inside the light's frustum and clear of the shadow's
// edge (a band of 0.2 around the occluder's outline: over a texel of the
// map, two to three pixels of the floor) is black in the shadow and lit
// outside it. Answers the number of pixels that are not, and counts the
// shadowed and lit pixels checked.
int checkShadow(const ShadowCase &c, const std::vector<uint32_t> &shown, int *dark, int *bright)
{
    const ztMatrix frame = frameOf(c);
    const ztVec3 light(c.pos[0], c.pos[1], c.pos[2]);
    ztVec3 axis(c.spot[0], c.spot[1], c.spot[2]);
    if (axis.length() == 0)
        axis.set(0, 1, 0);
    axis.xformVec(axis, frame);
    axis.normalize();
    int wrong = 0;
    *dark = *bright = 0;
    for (int j = 0; j < H; j++)
        for (int i = 0; i < W; i++) {
            const ztVec3 f = floorPoint(i, j, kEyeX);
            // Pixels of the occluder itself: the eye's ray meets y = -3
            // inside it (0.1 to spare).
            if (std::fabs(kEyeX + (f[0] - kEyeX) * 0.7f) < 1.1f && std::fabs(f[2] * 0.7f) < 1.1f)
                continue;
            // Inside the light's frustum, whatever its roll about the axis.
            ztVec3 d = f - light;
            const float depth = d.dot(axis);
            ztVec3 side = d - axis * depth;
            const float reach = 0.85f * c.half * (c.ortho ? 1 : depth);
            if (!(depth > c.nearDist && depth < 29 && side.length() < reach))
                continue;
            // Where the light's ray to the floor point crosses y = -3:
            // from the light's position, or along the axis when the
            // frustum is orthographic.
            ztVec3 cross = c.ortho ? f - axis * (3 / axis[1])
                                   : light + (f - light) * ((-3 - light[1]) / -light[1]);
            const float m = std::max(std::fabs(cross[0]), std::fabs(cross[2]));
            const uint32_t px = shown[(size_t)j * W + i];
            bool ok = true;
            if (m < 0.8f) {
                ++*dark;
                ok = (px & 0xffffff) == 0;
            } else if (m > 1.2f) {
                ++*bright;
                ok = channelOf(px, 0) > 10;
            }
            if (!ok && wrong++ == 0)
                ADD_FAILURE() << c.name << ": pixel (" << i << ", " << j << ") "
                              << (m < 0.8f ? "in the shadow" : "lit") << " shows " << std::hex
                              << px << std::dec;
        }
    return wrong;
}

} // namespace

// A shadow falls on the floor where the occluder stands between the light
// and the floor, and nowhere else, however the light's frame, its spot
// direction and its frustum point it at the floor.
TEST(Multipass, ShadowWhereTheOccluderHidesTheLight)
{
    const ShadowCase cases[] = {
        {"frame unturned, spot +Y", {0, 0, 0}, {0.5f, -6, 0.25f}, {0, 1, 0}, false, 1.5f, 1},
        {"frame unturned, no spot direction", {0, 0, 0}, {0.5f, -6, 0.25f}, {0, 0, 0}, false,
         1.5f, 1},
        {"frame pitched 90, spot -Z", {0, 90, 0}, {0.5f, -6, 0.25f}, {0, 0, -1}, false, 1.5f, 1},
        {"frame pitched 90, spot (0, 0.2, -1)", {0, 90, 0}, {0.5f, -6, 0.25f}, {0, 0.2f, -1},
         false, 1.5f, 1},
        {"frame headed -90, spot -X", {-90, 0, 0}, {0.5f, -6, 0.25f}, {-1, 0, 0}, false, 1.5f, 1},
        {"frame headed 30 and rolled 20, spot (0.3, 1, 0.1)", {30, 0, 20}, {0.5f, -6, 0.25f},
         {0.3f, 1, 0.1f}, false, 1.5f, 1},
        {"frame pitched 90, spot -Z, near 2.5", {0, 90, 0}, {0.5f, -6, 0.25f}, {0, 0, -1}, false,
         1.5f, 2.5f},
        {"orthographic, near 0", {0, 0, 0}, {0, -3.7f, 0}, {0, 1, 0}, true, 3, 0},
        {"orthographic, near 0.5", {0, 0, 0}, {0, -3.7f, 0}, {0, 1, 0}, true, 3, 0.5f},
        {"orthographic, near 0, frame pitched 90, spot (0.25, 0, -1)", {0, 90, 0},
         {-0.17f, -3.68f, 0}, {0.25f, 0, -1}, true, 3, 0},
    };
    ztChannel *chan = lighttest::start();
    ztVec3 xyz(kEyeX, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    ztGroup *root = floorAndOccluder();
    ztChanScene(chan, lighttest::sceneOf((ztNode *)root));
    ztFrame();
    NotifyCapture cap(ZT_NFY_NOTICE);
    ztSCS *last = NULL;
    for (const ShadowCase &c : cases) {
        if (last)
            ztRemoveChild(root, (ztNode *)last);
        lighttest::Placed p = shadowLight(c);
        ztAddChild(root, (ztNode *)p.scs);
        last = p.scs;
        ztFrame();
        EXPECT_NO_GL_ERROR(c.name);
        int dark, bright;
        EXPECT_EQ(checkShadow(c, frametest::readPixels(GL_BACK, W, H), &dark, &bright), 0)
            << c.name << ": of " << dark << " shadowed and " << bright << " lit pixels";
        EXPECT_GT(dark, 60) << c.name;
        EXPECT_GT(bright, 300) << c.name;
    }
    EXPECT_EQ(cap.lines(), Lines{});
}

// A shadow light whose shadow texture is taken away lights the scene as
// it does with its shadow mode off, frame after frame, with one warning;
// a new texture brings its shadow back.
TEST(Multipass, ShadowLightWithoutItsTexture)
{
    const ShadowCase c = {"", {0, 90, 0}, {0.5f, -6, 0.25f}, {0, 0, -1}, false, 1.5f, 1};
    ztChannel *chan = lighttest::start();
    ztVec3 xyz(kEyeX, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    ztGroup *root = floorAndOccluder();
    lighttest::Placed p = shadowLight(c);
    ztAddChild(root, (ztNode *)p.scs);
    ztChanScene(chan, lighttest::sceneOf((ztNode *)root));
    NotifyCapture cap(ZT_NFY_NOTICE);
    ztFrame();
    int dark, bright;
    EXPECT_EQ(checkShadow(c, frametest::readPixels(GL_BACK, W, H), &dark, &bright), 0);

    ztLSourceAttr(p.ls, ZTLSOURCE_SHADOW_TEXTURE, NULL);
    std::vector<uint32_t> without;
    for (int frame = 0; frame < 3; frame++) {
        ztFrame();
        EXPECT_NO_GL_ERROR("frame " + std::to_string(frame) + " without a shadow texture");
        EXPECT_EQ(chan->zt_isMultipass(), 0);
        without = frametest::readPixels(GL_BACK, W, H);
    }
    char text[200];
    snprintf(text, sizeof text,
             "2/1 ztChannel::addLSource() Light source %p casts shadows without a shadow "
             "texture: it is drawn without its shadow.\n",
             (void *)p.ls);
    EXPECT_EQ(cap.lines(), Lines{text});

    ztLSourceMode(p.ls, ZTLSOURCE_SHADOW, 0);
    ztFrame();
    EXPECT_TRUE(frametest::readPixels(GL_BACK, W, H) == without)
        << "the same light with its shadow mode off";
    int lit = 0;
    for (uint32_t px : without)
        lit += channelOf(px, 0) > 10;
    EXPECT_GT(lit, W * H / 2);

    // Shadow mode on again makes a new texture.
    ztLSourceMode(p.ls, ZTLSOURCE_SHADOW, 1);
    ztFrame();
    EXPECT_EQ(checkShadow(c, frametest::readPixels(GL_BACK, W, H), &dark, &bright), 0);
    EXPECT_GT(dark, 300);
    EXPECT_EQ(cap.lines().size(), 1u);
}

namespace {

// Two pictures compared: the pixels whose colour differs by more than
// `tolerance` levels in a channel, the first of them, and the pixels lit
// in the reference.
struct Compared {
    int differ = 0, lit = 0;
    std::string first;
};
Compared compare(const std::vector<uint32_t> &shown, const std::vector<uint32_t> &ref,
                 int tolerance)
{
    Compared r;
    for (size_t i = 0; i < ref.size() && i < shown.size(); i++) {
        r.lit += channelOf(ref[i], 0) > 10;
        int d = 0;
        for (int c = 0; c < 3; c++)
            d = std::max(d, std::abs(channelOf(shown[i], c) - channelOf(ref[i], c)));
        if (d > tolerance && r.differ++ == 0) {
            std::ostringstream s;
            s << "(" << i % W << ", " << i / W << "): " << std::hex << shown[i] << " against "
              << ref[i];
            r.first = s.str();
        }
    }
    return r;
}

// A 2 x 2 white texture, clamped.
ztTexture *white()
{
    static unsigned int texels[4] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
    ztTexture *t = new ztTexture;
    t->setImage(texels, 4, 2, 2, 1);
    t->setRepeat(ZTTEX_WRAP, GL_CLAMP);
    return t;
}

enum LightKind { PLAIN, SHADOW, PROJECTOR };
const char *const kKindNames[] = {"a plain light", "a shadow light", "a projected-texture light"};

// A light of that kind whose frame is turned by hpr and placed at `at`,
// its spot direction given so that it points along `spot` in the world.
lighttest::Placed kindOfLight(LightKind kind, const float hpr[3], const ztVec3 &at,
                              const ztVec3 &spot, float cutoff)
{
    ztMatrix turn, frame, move;
    turn.makeEuler(hpr[0], hpr[1], hpr[2]);
    move.makeTrans(at[0], at[1], at[2]);
    frame = turn;
    frame.postMult(move);
    lighttest::Placed p = lighttest::placedLight(frame, 1);
    ztMatrix back;
    back.transpose(turn);
    ztVec3 d;
    d.xformVec(spot, back);
    ztSpotLSourceDir(p.ls, d[0], d[1], d[2]);
    ztSpotLSourceCone(p.ls, 0, cutoff);
    if (kind == SHADOW) {
        ztLSourceVal(p.ls, ZTLSOURCE_SHADOW_SIZE, 64);
        ztLSourceMode(p.ls, ZTLSOURCE_SHADOW, 1);
    } else if (kind == PROJECTOR) {
        ztLSourceAttr(p.ls, ZTLSOURCE_PROJ_TEXTURE, white());
        ztLSourceMode(p.ls, ZTLSOURCE_PROJECTION, 1);
    }
    return p;
}

// A wall facing the eye and a small occluder 3 in front of it, with `light`.
ztScene *wallWith(const lighttest::Placed &light)
{
    ztGroup *root = ztNewGroup();
    ztAddChild(root, (ztNode *)quad(-12, -10, 12, 10, 0, NULL, 1, 48));
    ztAddChild(root, (ztNode *)quad(0, -0.25f, 1, 0.75f, -3, NULL, 1, 4));
    ztAddChild(root, (ztNode *)light.scs);
    return lighttest::sceneOf((ztNode *)root);
}

} // namespace

// A spot light with a 30-degree cone, its frame turned, lights, shadows
// and projects what the same light with its frame unturned and its spot
// direction given in the world does: the passes turn the cone with the
// light's frame as the plain pass does.
TEST(Multipass, SpotConeTurnedWithTheLightsFrame)
{
    const struct {
        const char *name;
        float hpr[3];
    } turns[] = {{"pitched -90", {0, -90, 0}},
                 {"pitched 90", {0, 90, 0}},
                 {"headed 30 and rolled 20", {30, 0, 20}},
                 {"rolled 180", {0, 0, 180}}};
    const float unturned[3] = {0, 0, 0};
    const ztVec3 at(0.5f, -6, 0.25f), spot(0, 1, 0.05f);
    ztChannel *chan = lighttest::start();
    NotifyCapture quiet(ZT_NFY_WARN);
    for (LightKind kind : {PLAIN, SHADOW, PROJECTOR}) {
        ztChanScene(chan, wallWith(kindOfLight(kind, unturned, at, spot, 30)));
        ztFrame();
        const std::vector<uint32_t> want = frametest::readPixels(GL_BACK, W, H);
        for (const auto &t : turns) {
            ztChanScene(chan, wallWith(kindOfLight(kind, t.hpr, at, spot, 30)));
            ztFrame();
            const std::string name = std::string(kKindNames[kind]) + ", frame " + t.name;
            EXPECT_NO_GL_ERROR(name);
            EXPECT_EQ(chan->zt_isMultipass(), kind == PLAIN ? 0 : 1) << name;
            const Compared r = compare(frametest::readPixels(GL_BACK, W, H), want, 8);
            EXPECT_LE(r.differ, W * H / 100) << name << ": first at " << r.first;
            EXPECT_GT(r.lit, 1000) << name;
        }
    }
}

namespace {

// The light source whose projection frustum the next DRAW callback takes
// away (and deletes, when asked) before it draws.
ztLightSource *frustumOf = NULL;
bool deleteFrustum = false;
void *detached = NULL;
void detachingDraw(ztChannel *chan, void *)
{
    ztClearChan(chan);
    if (frustumOf) {
        detached = ztGetLSourceAttr(frustumOf, ZTLSOURCE_PROJ_FRUSTUM);
        ztLSourceAttr(frustumOf, ZTLSOURCE_PROJ_FRUSTUM, NULL);
        if (deleteFrustum) {
            EXPECT_EQ(ztDelete(detached), 1);
            detached = NULL;
        }
        frustumOf = NULL;
    }
    ztDraw();
}

} // namespace

// A frustum taken away (and deleted) in the DRAW callback leaves its
// light's pass out of that frame; the frames after draw the light as a
// plain one.
TEST(Multipass, FrustumTakenAwayInADrawCallback)
{
    const float unturned[3] = {0, 0, 0};
    const ztVec3 at(0.5f, -6, 0.25f), spot(0, 1, 0.05f);
    ztChannel *chan = lighttest::start();
    ztChanTravFunc(chan, ZTTRAV_DRAW, detachingDraw);
    NotifyCapture quiet(ZT_NFY_WARN);
    ztChanScene(chan, wallWith(kindOfLight(PLAIN, unturned, at, spot, 30)));
    ztFrame();
    const std::vector<uint32_t> plain = frametest::readPixels(GL_BACK, W, H);
    for (LightKind kind : {SHADOW, PROJECTOR})
        for (bool del : {false, true}) {
            const std::string name =
                std::string(kKindNames[kind]) + (del ? ", its frustum deleted" : "");
            lighttest::Placed p = kindOfLight(kind, unturned, at, spot, 30);
            ztChanScene(chan, wallWith(p));
            ztFrame();
            EXPECT_EQ(chan->zt_isMultipass(), 1) << name;
            frustumOf = p.ls;
            deleteFrustum = del;
            ztFrame();
            EXPECT_NO_GL_ERROR(name);
            ztFrame();
            EXPECT_EQ(chan->zt_isMultipass(), 0) << name;
            const Compared r = compare(frametest::readPixels(GL_BACK, W, H), plain, 2);
            EXPECT_EQ(r.differ, 0) << name << ": first at " << r.first;
            // The application's own frustum.
            if (detached)
                ztDelete(detached);
            detached = NULL;
        }
}

// A half-transparent quad in the transparent bin, over a shadowed floor
// under one shadow light, drawn in the multipass modes without the
// depth-only pass as in mode 0.
TEST(Multipass, TransparentBinBlendedInEveryMode)
{
    const ShadowCase light = {"", {0, 90, 0}, {0.5f, -6, 0.25f}, {0, 0, -1}, false, 1.5f, 1};
    const struct {
        const char *name;
        bool quad, textured;
        std::vector<int> modes;
    } cases[] = {{"a plain quad", true, false, {0x04, 0x08}},
                 {"a textured quad", true, true, {0x08}},
                 {"no quad", false, false, {0x04, 0x08}}};
    ztChannel *chan = lighttest::start();
    ztVec3 xyz(kEyeX, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    NotifyCapture quiet(ZT_NFY_WARN);
    for (const auto &c : cases) {
        ztGroup *root = floorAndOccluder();
        ztAddChild(root, (ztNode *)shadowLight(light).scs);
        if (c.quad)
            ztAddChild(root, (ztNode *)quad(-9, -3, 3, 3, -5, c.textured ? checker() : NULL, 0.5f));
        ztChanScene(chan, lighttest::sceneOf((ztNode *)root));
        ztChanTravMode(chan, ZTTRAV_MULTIPASS, 0);
        ztFrame();
        const std::vector<uint32_t> want = frametest::readPixels(GL_BACK, W, H);
        for (int mode : c.modes) {
            ztChanTravMode(chan, ZTTRAV_MULTIPASS, mode);
            ztFrame();
            char name[80];
            snprintf(name, sizeof name, "%s, mode 0x%02x", c.name, mode);
            EXPECT_NO_GL_ERROR(name);
            const Compared r = compare(frametest::readPixels(GL_BACK, W, H), want, 3);
            EXPECT_LE(r.differ, W * H / 100) << name << ": first at " << r.first;
            EXPECT_GT(r.lit, W * H / 4) << name;
        }
    }
}
