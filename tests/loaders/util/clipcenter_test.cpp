// Clip-centre nodes: the C interface and the references it holds, the
// centring rules case by case, and in real frames under a transform the
// centre following a moving eye where numpy puts it.
#include <ztu.h>
#include <zt.h>
#include <ztDCS.h>
#include <ztGeoState.h>
#include <ztGeode.h>

#include "loaders/toolkit.h"
#include "loaders/util/oracle.h"
#include "support/gltest.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>
#include <GL/gl.h>

#include <math.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

using loadertest::configure;

ztClipTexture *clipTexture(int width, int height)
{
    ztClipTexture *ct = ztNewClipTexture(NULL);
    ztClipTextureVirtualSize(ct, width, height, 1);
    return ct;
}

// A geode of triangles given as x, y, z, s, t per corner, textured with tex.
ztGeode *texturedGeode(const std::vector<float> &corners, ztTexture *tex)
{
    const int n = (int)corners.size() / 5;
    float *coords = (float *)ztMalloc((unsigned int)(3 * n * sizeof(float)), NULL);
    float *st = (float *)ztMalloc((unsigned int)(2 * n * sizeof(float)), NULL);
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < 3; j++)
            coords[3 * i + j] = corners[5 * i + j];
        st[2 * i] = corners[5 * i + 3];
        st[2 * i + 1] = corners[5 * i + 4];
    }
    ztGeoSet *g = ztNewGSet(NULL);
    ztGSetPrimType(g, ZTGS_TRIS);
    ztGSetNumPrims(g, n / 3);
    ztGSetAttr(g, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    ztGSetAttr(g, ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, st, NULL);
    ztGeoState *gs = ztNewGState(NULL);
    ztGStateAttr(gs, ZTSTATE_TEXTURE, tex);
    ztGSetGState(g, gs);
    ztGeode *geode = ztNewGeode();
    ztAddGSet(geode, g);
    return geode;
}

// A texture generator with planes S, T, R, Q.
ztTexGen *texGen(const float planes[4][4])
{
    ztTexGen *tg = ztNewTGen(NULL);
    for (int i = 0; i < 4; i++)
        ztTGenPlane(tg, i, planes[i][0], planes[i][1], planes[i][2], planes[i][3]);
    return tg;
}

} // namespace

// The C functions: types, what each node holds (with a reference, given
// back when replaced), clones, the texgen variant's refusals and NULLs.
TEST(ClipCenterNode, CInterfaceAndReferences)
{
    configure();
    ztuInit();
    ztuClipCenterNode *plain = ztuNewClipCenterNode();
    ztuClipCenterNode *gen = ztuNewTexGenClipCenterNode();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(gen, nullptr);
    EXPECT_NE(ztIsOfType(plain, ztGetGroupClassType()), 0);
    EXPECT_NE(ztIsOfType(gen, ztuGetClipCenterNodeClassType()), 0);
    EXPECT_EQ(ztIsOfType(plain, ztuGetTexGenClipCenterNodeClassType()), 0);
    EXPECT_STREQ(ztGetTypeName(gen), "ztuTexGenClipCenterNode");

    ztClipTexture *a = clipTexture(1024, 1024), *b = clipTexture(2048, 2048);
    ztGeode *ref = ztNewGeode();
    ztTexGen *tg = ztNewTGen(NULL);
    ztuClipCenterNodeClipTexture(plain, a);
    ztuClipCenterNodeRefNode(plain, (ztNode *)ref);
    ztuClipCenterNodeClipTexture(gen, a);
    ztuTexGenClipCenterNodeTexGen(gen, tg);
    EXPECT_EQ(ztuGetClipCenterNodeClipTexture(plain), a);
    EXPECT_EQ(ztuGetClipCenterNodeRefNode(plain), (ztNode *)ref);
    EXPECT_EQ(ztuGetTexGenClipCenterNodeTexGen(gen), tg);
    EXPECT_EQ(ztGetRef(a), 2);
    EXPECT_EQ(ztGetRef(ref), 1);
    EXPECT_EQ(ztGetRef(tg), 1);
    ztuClipCenterNodeClipTexture(plain, b);
    ztuClipCenterNodeClipTexture(plain, b);
    EXPECT_EQ(ztGetRef(a), 1);
    EXPECT_EQ(ztGetRef(b), 1);

    // A clone centres the same texture from the same reference, and holds
    // them too.
    ztNode *clone = ztClone((ztNode *)gen, 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(ztGetType(clone), ztuGetTexGenClipCenterNodeClassType());
    EXPECT_EQ(ztuGetClipCenterNodeClipTexture((ztuClipCenterNode *)clone), a);
    EXPECT_EQ(ztuGetTexGenClipCenterNodeTexGen((ztuClipCenterNode *)clone), tg);
    EXPECT_EQ(ztGetRef(a), 2);
    EXPECT_EQ(ztGetRef(tg), 2);
    ztuTexGenClipCenterNodeTexGen((ztuClipCenterNode *)clone, NULL);
    EXPECT_EQ(ztGetRef(tg), 1);

    NotifyCapture cap(ZT_NFY_DEBUG);
    ztuTexGenClipCenterNodeTexGen(plain, tg);
    EXPECT_EQ(ztuGetTexGenClipCenterNodeTexGen(plain), nullptr);
    EXPECT_EQ(ztGetRef(tg), 1);
    ztuClipCenterNodeClipTexture(NULL, a);
    ztuClipCenterNodeRefNode(NULL, NULL);
    ztuTexGenClipCenterNodeTexGen(NULL, tg);
    EXPECT_EQ(ztuGetClipCenterNodeClipTexture(NULL), nullptr);
    EXPECT_EQ(ztuGetClipCenterNodeRefNode(NULL), nullptr);
    EXPECT_EQ(ztuGetTexGenClipCenterNodeTexGen(NULL), nullptr);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                               "2/1 ztuTexGenClipCenterNodeTexGen() The node does not centre "
                               "through a texture generator.",
                               "2/1 ztuGetTexGenClipCenterNodeTexGen() The node does not centre "
                               "through a texture generator.",
                               "2/1 ztuClipCenterNodeClipTexture() NULL ztuClipCenterNode*.",
                               "2/1 ztuClipCenterNodeRefNode() NULL ztuClipCenterNode*.",
                               "2/1 ztuTexGenClipCenterNodeTexGen() NULL ztuClipCenterNode*.",
                               "2/1 ztuGetClipCenterNodeClipTexture() NULL ztuClipCenterNode*.",
                               "2/1 ztuGetClipCenterNodeRefNode() NULL ztuClipCenterNode*.",
                               "2/1 ztuGetTexGenClipCenterNodeTexGen() NULL ztuClipCenterNode*."}));

    // An argument of another type is refused with a warning, and the node
    // keeps what it held (a cull would otherwise read a plain texture as
    // a clip texture).
    ztTexture *plainTex = ztNewTex(NULL);
    const struct {
        const char *function, *is, *cls;
        void *arg;
        std::function<void()> call;
        std::function<void *()> held;
    } wrong[] = {
        {"ztuClipCenterNodeClipTexture", "ztTexture", "ztClipTexture", plainTex,
         [&] { ztuClipCenterNodeClipTexture(plain, (ztClipTexture *)(void *)plainTex); },
         [&] { return (void *)ztuGetClipCenterNodeClipTexture(plain); }},
        {"ztuTexGenClipCenterNodeTexGen", "ztTexture", "ztTexGen", plainTex,
         [&] { ztuTexGenClipCenterNodeTexGen(gen, (ztTexGen *)plainTex); },
         [&] { return (void *)ztuGetTexGenClipCenterNodeTexGen(gen); }},
        {"ztuClipCenterNodeRefNode", "ztTexGen", "ztNode", tg,
         [&] { ztuClipCenterNodeRefNode(plain, (ztNode *)tg); },
         [&] { return (void *)ztuGetClipCenterNodeRefNode(plain); }},
    };
    for (const auto &w : wrong) {
        void *before = w.held();
        cap.clear();
        w.call();
        char text[160];
        snprintf(text, sizeof text, "2/1 %s() %p is a %s, not a %s*.", w.function, w.arg, w.is,
                 w.cls);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{text});
        EXPECT_EQ(w.held(), before) << w.function;
    }
    EXPECT_EQ(ztGetRef(plainTex), 0);
    qvDelete(plainTex);

    ztuClipCenterNodeClipTexture(plain, NULL);
    ztuClipCenterNodeRefNode(plain, NULL);
    EXPECT_EQ(ztGetRef(b), 0);
    EXPECT_EQ(ztGetRef(ref), 0);
}

// The centre for an eye in the node's coordinates, rule by rule: the
// texture coordinates of the reference geometry's closest point or of the
// planes (divided by Q), held in [0, 1], times the virtual size; nothing
// without a clip texture, reference, generator, matching geometry or a
// finite result.
TEST(ClipCenterNode, CentreRules)
{
    configure();
    ztClipTexture *ct = clipTexture(1000, 500), *other = clipTexture(1000, 500);
    // The square 0..10 x 0..10 at z = 0, s = x / 10, t = y / 10.
    const std::vector<float> square = {0, 0, 0, 0, 0, 10, 0, 0, 1, 0, 10, 10, 0, 1, 1,
                                       0, 0, 0, 0, 0, 10, 10, 0, 1, 1, 0, 10, 0, 0, 1};
    ztGeode *onCt = texturedGeode(square, ct);
    ztGeode *onOther = texturedGeode(square, other);
    const float linear[4][4] = {{1 / 64.0f, 0, 0, 0.5f}, {0, 1 / 32.0f, 0, 0.25f},
                                {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float projective[4][4] = {{1 / 128.0f, 0, 0, 0}, {0, 1 / 128.0f, 0, 0},
                                    {0, 0, 1, 0}, {0, 0, 1 / 256.0f, 0}};
    const float nan = NAN;
    const float notFinite[4][4] = {{nan, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    struct Case {
        const char *name;
        bool byTexGen;
        ztClipTexture *clip;
        ztGeode *ref;
        const float (*planes)[4];
        float eye[3];
        int found, s, t;
    } cases[] = {
        {"above the square", false, ct, onCt, NULL, {2.5f, 3.75f, 50}, 1, 250, 187},
        {"below a corner", false, ct, onCt, NULL, {10, 10, -5}, 1, 1000, 500},
        {"beside an edge", false, ct, onCt, NULL, {-40, 5, 1}, 1, 0, 250},
        {"no clip texture", false, NULL, onCt, NULL, {2, 3, 50}, 0, 0, 0},
        {"no reference", false, ct, NULL, NULL, {2, 3, 50}, 0, 0, 0},
        {"geometry of another texture", false, ct, onOther, NULL, {2, 3, 50}, 0, 0, 0},
        {"planes", true, ct, NULL, linear, {16, 4, 7}, 1, 750, 187},
        {"planes held in 0..1", true, ct, NULL, linear, {-80, 60, 7}, 1, 0, 500},
        {"planes over Q", true, ct, NULL, projective, {32, 16, 128}, 1, 500, 125},
        {"Q zero", true, ct, NULL, projective, {32, 16, 0}, 0, 0, 0},
        {"not finite", true, ct, NULL, notFinite, {1, 1, 1}, 0, 0, 0},
        {"no generator", true, ct, NULL, NULL, {16, 4, 7}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        ztuClipCenterNode *node = c.byTexGen ? ztuNewTexGenClipCenterNode()
                                             : ztuNewClipCenterNode();
        node->setClipTexture(c.clip);
        node->setRefNode((ztNode *)c.ref);
        if (c.planes != NULL)
            static_cast<ztuTexGenClipCenterNode *>(node)->setTexGen(texGen(c.planes));
        int centre[3] = {-7, -7, -7};
        EXPECT_EQ(node->centerFor(c.eye, centre), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(std::vector<int>(centre, centre + 3), (std::vector<int>{c.s, c.t, 0}))
                << c.name;
        }
    }
}

// In real frames, a plain node under a transform centres its clip texture
// on the closest point of a curved reference surface, and a texgen node
// below it centres another through projective planes, both where numpy
// puts them as the eye moves over, off and far beyond the surface; their
// child is drawn all along. A deleted node gives back its clip texture.
TEST(ClipCenterNode, FollowsAMovingEye)
{
    configure();
    const int kW = 32, kH = 32;
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinOriginSize(pw, 0, 0, kW, kH);
    ztConfigPWin(pw);
    ztChannel *chan = ztNewChan(pipe);
    ztAddChan(pw, chan);
    ztChanNearFar(chan, 1, 1000);
    ztMakePerspChan(chan, -0.5f, 0.5f, -0.5f, 0.5f);

    ztClipTexture *byRef = clipTexture(65536, 32768), *byGen = clipTexture(16384, 16384);
    std::vector<std::string> in;
    // The reference: a curved grid over -100..100 x -50..50 whose texture
    // coordinates bend (s = u^1.3, t = v^0.8), so the closest point's
    // triangle matters.
    std::vector<float> corners;
    char line[512];
    const int n = 4;
    auto corner = [&](int i, int j) {
        const float x = -100 + 200.0f * i / n, y = -50 + 100.0f * j / n;
        const float v[5] = {x, y, 6 * sinf(x / 40) * cosf(y / 25), powf((float)i / n, 1.3f),
                            powf((float)j / n, 0.8f)};
        corners.insert(corners.end(), v, v + 5);
    };
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            const int tri[2][3][2] = {{{i, j}, {i + 1, j}, {i + 1, j + 1}},
                                      {{i, j}, {i + 1, j + 1}, {i, j + 1}}};
            for (const auto &t : tri) {
                std::string u = "U";
                for (const auto &c : t) {
                    corner(c[0], c[1]);
                    for (int k = 5; k > 0; k--) {
                        snprintf(line, sizeof line, " %.9g", corners[corners.size() - k]);
                        u += line;
                    }
                }
                in.push_back(u);
            }
        }
    ztGeode *proxy = texturedGeode(corners, (ztTexture *)byRef);
    const float planes[4][4] = {{0.004f, 0.0005f, 0, 0.45f}, {-0.0003f, 0.0083f, 0, 0.5f},
                                {0, 0, 1, 0}, {0, 0, 0.004f, 1}};
    std::string g = "G 16384 16384";
    for (const auto &p : planes)
        for (float x : p) {
            snprintf(line, sizeof line, " %.9g", x);
            g += line;
        }
    in.push_back(g);

    ztScene *scene = ztNewScene();
    ztDCS *dcs = ztNewDCS();
    ztDCSRot(dcs, 30, 0, 0);
    ztDCSTrans(dcs, 10, -20, 3);
    ztuClipCenterNode *refNode = ztuNewClipCenterNode();
    ztuClipCenterNodeClipTexture(refNode, byRef);
    ztuClipCenterNodeRefNode(refNode, (ztNode *)proxy);
    ztuClipCenterNode *genNode = ztuNewTexGenClipCenterNode();
    ztuClipCenterNodeClipTexture(genNode, byGen);
    ztuTexGenClipCenterNodeTexGen(genNode, texGen(planes));
    // The child: an untextured green floor under every eye.
    float *coords = (float *)ztMalloc(12 * sizeof(float), NULL);
    const float f[12] = {-2000, -2000, -30, 2000, -2000, -30, 2000, 2000, -30, -2000, 2000, -30};
    for (int i = 0; i < 12; i++)
        coords[i] = f[i];
    float *green = (float *)ztMalloc(4 * sizeof(float), NULL);
    green[0] = green[2] = 0, green[1] = green[3] = 1;
    ztGeoSet *quad = ztNewGSet(NULL);
    ztGSetPrimType(quad, ZTGS_QUADS);
    ztGSetNumPrims(quad, 1);
    ztGSetAttr(quad, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    ztGSetAttr(quad, ZTGS_COLOR4, ZTGS_OVERALL, green, NULL);
    ztGSetGState(quad, ztNewGState(NULL));
    ztGeode *child = ztNewGeode();
    ztAddGSet(child, quad);
    ztAddChild((ztGroup *)genNode, (ztNode *)child);
    ztAddChild((ztGroup *)refNode, (ztNode *)genNode);
    ztAddChild((ztGroup *)dcs, (ztNode *)refNode);
    ztAddChild((ztGroup *)scene, (ztNode *)dcs);
    ztChanScene(chan, scene);

    ztMatrix m;
    ztGetDCSMat(dcs, &m);
    std::string x = "X 65536 32768";
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            snprintf(line, sizeof line, " %.9g", m.mat[i][j]);
            x += line;
        }
    in.insert(in.begin(), x);

    // Over the surface, over its edges, off it and far beyond.
    const float eyes[][3] = {{-60, -30, 20}, {-20, -10, 25}, {0, 0, 12},    {35, 15, 40},
                             {80, 40, 8},    {95, -45, 60},  {-99, 49, 15}, {150, 10, 30},
                             {-300, -200, 50}, {400, 300, 30}, {10, 200, 20}, {0, -500, 70}};
    std::vector<std::vector<int>> shown;
    for (const auto &e : eyes) {
        ztVec3 xyz(e[0], e[1], e[2]), hpr(0, -90, 0);
        ztChanView(chan, &xyz, &hpr);
        ztFrame();
        EXPECT_NO_GL_ERROR("a frame");
        unsigned char px[4];
        glReadBuffer(GL_BACK);
        glReadPixels(kW / 2, kH / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_EQ(std::vector<int>(px, px + 3), (std::vector<int>{0, 255, 0}))
            << "eye " << e[0] << ' ' << e[1] << ' ' << e[2];
        int c[6];
        ztGetClipTextureCenter(byRef, &c[0], &c[1], &c[2]);
        ztGetClipTextureCenter(byGen, &c[3], &c[4], &c[5]);
        EXPECT_EQ(c[2], 0);
        EXPECT_EQ(c[5], 0);
        shown.push_back({c[0], c[1], c[3], c[4]});
        snprintf(line, sizeof line, "E %.9g %.9g %.9g", e[0], e[1], e[2]);
        in.push_back(line);
    }
    const auto expect = utiltest::oracle(in);
    ASSERT_EQ(expect.size(), shown.size());
    for (size_t i = 0; i < shown.size(); i++) {
        ASSERT_EQ(expect[i].size(), 4u);
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(shown[i][k], expect[i][k], 1.0)
                << "eye " << eyes[i][0] << ' ' << eyes[i][1] << ' ' << eyes[i][2] << ", value "
                << k;
    }

    // Deleted, a node gives back the reference on its clip texture.
    ztuClipCenterNode *gone = ztuNewClipCenterNode();
    ztuClipCenterNodeClipTexture(gone, byGen);
    EXPECT_EQ(ztGetRef(byGen), 2);
    EXPECT_EQ(ztDelete(gone), 1);
    for (int i = 0; i < 4; i++)
        ztFrame();
    EXPECT_EQ(ztGetRef(byGen), 1);
}
