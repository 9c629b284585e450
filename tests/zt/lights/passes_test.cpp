// The multipass draw as a viewer sees it: with one plain light beside a
// shadow light that is off, the same image as one lit, textured pass of
// plain OpenGL; a projected texture lighting the floor where numpy
// projects it; a shadow where the occluder stands between the light and
// the floor.
#include "lighttest.h"

#include "frametest.h"
#include "support/gltest.h"
#include "support/notifycapture.h"

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztLightModel.h>
#include <ztMaterial.h>
#include <ztTexEnv.h>
#include <ztTexture.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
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

const float kDiffuse[3] = {0.8f, 0.7f, 0.6f};

// A lit quad facing -Y at depth y, textured when tex is given, grey.
ztGeode *quad(float x0, float z0, float x1, float z1, float y, ztTexture *tex)
{
    ztMaterial *mtl = ztNewMtl(NULL);
    mtl->setColorMode(ZTMTL_BOTH, 0);
    mtl->setColor(ZTMTL_AMBIENT, 0, 0, 0);
    mtl->setColor(ZTMTL_DIFFUSE, kDiffuse[0], kDiffuse[1], kDiffuse[2]);
    mtl->setColor(ZTMTL_SPECULAR, 0, 0, 0);
    mtl->setColor(ZTMTL_EMISSION, 0, 0, 0);
    mtl->setSide(ZTMTL_FRONT);
    ztLightModel *model = ztNewLModel(NULL);
    model->setAmbient(0, 0, 0);
    ztGeoState *gs = new ztGeoState;
    gs->setMode(ZTSTATE_ENLIGHTING, 1);
    gs->setAttr(ZTSTATE_FRONTMTL, mtl);
    gs->setAttr(ZTSTATE_LIGHTMODEL, model);
    if (tex) {
        ztTexEnv *env = new ztTexEnv;
        env->setMode(GL_MODULATE);
        gs->setMode(ZTSTATE_ENTEXTURE, 1);
        gs->setAttr(ZTSTATE_TEXTURE, tex);
        gs->setAttr(ZTSTATE_TEXENV, env);
    }
    ztGeoSet *set = new ztGeoSet;
    set->setPrimType(ZTGS_QUADS);
    set->setNumPrims(1);
    set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX,
                 block<float>({x0, y, z0, x1, y, z0, x1, y, z1, x0, y, z1}), NULL);
    set->setAttr(ZTGS_NORMAL3, ZTGS_PER_PRIM, block<float>({0, -1, 0}), NULL);
    set->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, block<float>({0.5f, 0.5f, 0.5f, 1}), NULL);
    if (tex)
        set->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, block<float>({0, 0, 1, 0, 1, 1, 0, 1}),
                     NULL);
    set->setGState(gs);
    ztGeode *g = ztNewGeode();
    ztAddGSet(g, set);
    return g;
}

int channelOf(uint32_t px, int c) { return (int)((px >> (8 * c)) & 0xff); }

// The world point of the floor (y = 0) under pixel (i, j) of the start()
// channel: eye (0, -10, 0), frustum (-1, 1, -0.75, 0.75) at near 1.
ztVec3 floorPoint(int i, int j)
{
    const float x = ((float)i + 0.5f) / W * 2 - 1, z = ((float)j + 0.5f) / H * 2 - 1;
    return ztVec3(10 * x, 0, 7.5f * z);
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

// A shadow falls on the floor where the occluder stands between the light
// and the floor, and nowhere else.
TEST(Multipass, ShadowWhereTheOccluderHidesTheLight)
{
    ztChannel *chan = lighttest::start();
    ztMatrix at;
    at.makeTrans(0.5f, -6, 0.25f);
    lighttest::Placed p = lighttest::placedLight(at, 1.5f);
    ztLSourceMode(p.ls, ZTLSOURCE_SHADOW, 1);
    ztLSourceVal(p.ls, ZTLSOURCE_SHADOW_SIZE, 64);
    ztGroup *root = ztNewGroup();
    ztAddChild(root, (ztNode *)quad(-12, -10, 12, 10, 0, NULL));
    ztAddChild(root, (ztNode *)quad(-1, -1, 1, 1, -3, NULL));
    ztAddChild(root, (ztNode *)p.scs);
    ztChanScene(chan, lighttest::sceneOf((ztNode *)root));
    NotifyCapture quiet(ZT_NFY_NOTICE);
    ztFrame();
    ztFrame();
    EXPECT_NO_GL_ERROR("the shadow's frame");
    const std::vector<uint32_t> shown = frametest::readPixels(GL_BACK, W, H);
    const ztVec3 light(0.5f, -6, 0.25f);
    int dark = 0, bright = 0;
    for (int j = 1; j < H; j += 2)
        for (int i = 1; i < W; i += 2) {
            const ztVec3 f = floorPoint(i, j);
            // The occluder's own pixels: the eye's ray meets y = -3 inside it.
            if (std::fabs(f[0] * 0.7f) < 1.1f && std::fabs(f[2] * 0.7f) < 1.1f)
                continue;
            // Where the light's ray to the floor point crosses y = -3.
            const float k = 3.0f / 6.0f;
            const float cx = light[0] + (f[0] - light[0]) * k, cz = light[2] + (f[2] - light[2]) * k;
            const float m = std::max(std::fabs(cx), std::fabs(cz));
            const uint32_t px = shown[(size_t)j * W + i];
            if (m < 0.9f) {
                dark++;
                EXPECT_EQ(px & 0xffffff, 0u) << "pixel (" << i << ", " << j << ") in the shadow";
            } else if (m > 1.1f && std::fabs(f[0]) < 9 && std::fabs(f[2]) < 7) {
                // Inside the light's frustum (half-width 1.5 at near 1).
                if (std::fabs(f[0] - light[0]) < 8 && std::fabs(f[2] - light[2]) < 8) {
                    bright++;
                    EXPECT_GT(channelOf(px, 0), 10) << "pixel (" << i << ", " << j << ") lit";
                }
            }
        }
    EXPECT_GT(dark, 10);
    EXPECT_GT(bright, 50);
}
