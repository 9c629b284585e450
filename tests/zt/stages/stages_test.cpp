// The cull and draw stages of channels in a pipe window: what they draw
// against plain OpenGL, the GL state the view application leaves, the
// order of the stage hooks, the calls inside CULL and DRAW callbacks, and
// scenes.
#include <zt.h>
#include <ztCalligraphic.h>
#include <ztDispList.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztLPointState.h>
#include <ztQuery.h>
#include <ztState.h>

#include "support/gltest.h"
#include "support/notifycapture.h"
#include "xtools.h"

#include <GL/gl.h>
#include <stdlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

typedef std::vector<std::string> Lines;

const int kW = 96, kH = 64;

void startLibrary()
{
    NotifyCapture quiet(ZT_NFY_FATAL);
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}

// A quad facing -Y (toward an eye looking along +Y) over [x0, x1] x
// [z0, z1] at y = 0, of one colour.
ztGeoSet *quad(float x0, float z0, float x1, float z1, const float rgba[4])
{
    float *coords = static_cast<float *>(ztMemory::malloc(12 * sizeof(float), NULL));
    const float c[12] = {x0, 0, z0, x1, 0, z0, x1, 0, z1, x0, 0, z1};
    for (int i = 0; i < 12; i++)
        coords[i] = c[i];
    float *colour = static_cast<float *>(ztMemory::malloc(4 * sizeof(float), NULL));
    for (int i = 0; i < 4; i++)
        colour[i] = rgba[i];
    ztGeoSet *gs = new ztGeoSet;
    ztMemory::ref(gs);
    gs->setPrimType(ZTGS_QUADS);
    gs->setNumPrims(1);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    gs->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, colour, NULL);
    gs->setGState(new ztGeoState);
    return gs;
}

// A geode of one geometry set.
ztGeode *geodeOf(ztGeoSet *gset)
{
    ztGeode *g = ztNewGeode();
    ztAddGSet(g, gset);
    return g;
}

// A quad over [x0, x1] x [z0, z1] at y = 0, of one colour.
struct Piece {
    float x0, z0, x1, z1;
    const float *rgba;
};

// A scene of a group over a geode per piece.
ztScene *sceneOf(const std::vector<Piece> &pieces)
{
    ztScene *s = ztNewScene();
    ztGroup *g = ztNewGroup();
    for (const Piece &p : pieces)
        ztAddChild(g, (ztNode *)geodeOf(quad(p.x0, p.z0, p.x1, p.z1, p.rgba)));
    ztAddChild((ztGroup *)s, (ztNode *)g);
    return s;
}

// The pieces in plain OpenGL seen from an eye looking along +Y, under the
// projection in force.
void drawPieces(const std::vector<Piece> &pieces, const float eye[3])
{
    // +Y forward, +Z up onto OpenGL's eye, then the eye's inverse.
    const float m[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, -eye[0], -eye[2], eye[1], 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
    for (const Piece &p : pieces) {
        glColor4fv(p.rgba);
        glBegin(GL_QUADS);
        glVertex3f(p.x0, 0, p.z0);
        glVertex3f(p.x1, 0, p.z0);
        glVertex3f(p.x1, 0, p.z1);
        glVertex3f(p.x0, 0, p.z1);
        glEnd();
    }
}

// Counts the node's cull visits (its CULL pre-callback).
int cullVisits = 0;
int countVisit(ztTraverser *, void *)
{
    cullVisits++;
    return ZTTRAV_NEXT;
}

// One frame as the frame loop runs it: APP callbacks, the cull stage of
// every channel, then the draw stage of every channel in the window.
void frame(ztPipe *pipe, ztPipeWindow *pw, int count, const std::vector<ztChannel *> &chans)
{
    _ztCurrentPipe = pipe;
    pipe->zt_setFrameCount(count);
    for (ztChannel *c : chans)
        c->zt_callAppFunc();
    for (ztChannel *c : chans)
        _ztDoCull(c, c);
    pw->nb_select();
    for (ztChannel *c : chans) {
        double slots[2];
        _ztDoDraw(c, pipe, slots);
        if (c->nb_getTravMode(ZTTRAV_DRAW))
            c->zt_callPostLPointFunc();
    }
    glFinish();
}

std::vector<uint32_t> readWindow()
{
    std::vector<uint32_t> px((size_t)kW * kH);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

ztPipeWindow *openWindow()
{
    ztPipeWindow *pw = ztNewPWin(ztGetPipe(0));
    ztPWinOriginSize(pw, 0, 0, kW, kH);
    ztOpenPWin(pw);
    pw->nb_select();
    return pw;
}

// A pixel rectangle of a normalized one, as the channels round it.
struct Rect {
    int x, y, w, h;
};
Rect rectOf(float l, float r, float b, float t)
{
    const int x0 = (int)(l * kW + 0.5f), x1 = (int)(r * kW + 0.5f);
    const int y0 = (int)(b * kH + 0.5f), y1 = (int)(t * kH + 0.5f);
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

// Two channels side by side, each with its own scene and view, draw the
// same pixels as plain OpenGL given the viewport, scissor, projection and
// view computed from each channel's settings.
TEST(Stages, TwoChannelsDrawAsPlainOpenGL)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = openWindow();
    ztChannel *left = ztNewChan(pipe), *right = ztNewChan(pipe);

    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1},
                white[4] = {1, 1, 1, 1};
    const std::vector<Piece> leftPieces = {{-3.3f, -2.1f, 0.7f, 1.9f, red},
                                           {1.2f, -3.7f, 3.1f, -0.3f, green}};
    const std::vector<Piece> rightPieces = {{2.2f, -1.6f, 4.9f, 3.3f, blue},
                                            {6.1f, -2.7f, 8.3f, 0.35f, white}};
    ztChanScene(left, sceneOf(leftPieces));
    ztChanScene(right, sceneOf(rightPieces));

    // Left: the left half, perspective, projection mode 0.
    ztChanViewport(left, 0, 0.5f, 0, 1);
    ztChanNearFar(left, 1, 100);
    ztMakePerspChan(left, -0.5f, 0.5f, -0.5f, 0.5f);
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(left, &xyz, &hpr);
    // Right: the right half drawn into a smaller output rectangle with
    // projection mode 1, orthographic, its eye offset sideways.
    ztChanViewport(right, 0.5f, 1, 0, 1);
    ztChanOutputViewport(right, 0.55f, 0.95f, 0.1f, 0.9f);
    ztChanProjMode(right, ZTCHAN_PROJ_CLIPPED);
    ztChanNearFar(right, 1, 100);
    ztMakeOrthoChan(right, -3, 3, -4, 4);
    ztVec3 rxyz(5, -10, 1), offset(0.5f, 0, 0);
    ztChanView(right, &rxyz, &hpr);
    ztChanViewOffsets(right, &offset, &hpr);

    // The window grey: what no channel draws stays so.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    frame(pipe, pw, 1, {left, right});
    EXPECT_NO_GL_ERROR("the channels' draw stage");
    const std::vector<uint32_t> got = readWindow();

    // The same in plain OpenGL.
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    struct View {
        Rect scissor, viewport;
        bool ortho;
        double l, r, b, t;
        float eye[3];
        const std::vector<Piece> *pieces;
    } views[] = {
        {rectOf(0, 0.5f, 0, 1), rectOf(0, 0.5f, 0, 1), false, -0.5, 0.5, -0.5, 0.5, {0, -10, 0},
         &leftPieces},
        {rectOf(0.55f, 0.95f, 0.1f, 0.9f), rectOf(0.5f, 1, 0, 1), true, -3, 3, -4, 4,
         {5.5f, -10, 1}, &rightPieces},
    };
    for (const View &v : views) {
        glScissor(v.scissor.x, v.scissor.y, v.scissor.w, v.scissor.h);
        glViewport(v.viewport.x, v.viewport.y, v.viewport.w, v.viewport.h);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (v.ortho)
            glOrtho(v.l, v.r, v.b, v.t, 1, 100);
        else
            glFrustum(v.l, v.r, v.b, v.t, 1, 100);
        drawPieces(*v.pieces, v.eye);
    }
    glFinish();
    EXPECT_NO_GL_ERROR("the plain drawing");
    const std::vector<uint32_t> want = readWindow();
    int differ = 0, lit = 0;
    for (size_t i = 0; i < want.size(); i++) {
        differ += got[i] != want[i];
        lit += (want[i] & 0xffffff) != 0 && (want[i] & 0xffffff) != 0x808080;
    }
    EXPECT_EQ(differ, 0) << "pixels that differ from plain OpenGL";
    EXPECT_GT(lit, 200) << "the quads are in view";
    // Outside the right channel's output rectangle the window is untouched.
    EXPECT_EQ(got[(size_t)2 * kW + 94] & 0xffffff, want[(size_t)2 * kW + 94] & 0xffffff);
}

// Dynamic video resize (video channels and video resize switched on in
// the graphics type, which Mesa lacks): the video channel's pixel scales
// shrink the channel's rectangle about the video output's origin, where
// the window stands. The output viewport answers that rectangle, the GL
// viewport and scissor follow it, so the frame draws there exactly what
// plain OpenGL draws at that viewport and leaves the rest of the window
// as it was; the pixel scale comes from the video scales within the
// channel's limits. The scales are set by hand (manual) or from a load
// (automatic).
TEST(Stages, DynamicVideoResizeDrawsIntoTheScaledArea)
{
    startLibrary();
    ztFeature(ZTFTR_VIDEO_CHANNELS, 1);
    ztFeature(ZTFTR_VIDEO_RESIZE, 1);
    ztVideoRate(64.0f);
    ztFrameRate(64.0f);
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = openWindow();
    ztPipeVideoChannel *pv = ztGetPWinPVChan(pw, 0);
    ASSERT_NE(pv, nullptr);
    int ox = -1, oy = -1, wx = -2, wy = -2;
    ztGetPVChanOrigin(pv, &ox, &oy);
    ztGetPWinScreenOrigin(pw, &wx, &wy);
    ASSERT_EQ(ox, wx);
    ASSERT_EQ(oy, wy);

    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    const std::vector<Piece> pieces = {{-4.5f, -3.1f, 0.7f, 1.9f, red},
                                       {1.2f, -4.7f, 3.1f, -0.3f, green},
                                       {-1.0f, 2.5f, 4.4f, 4.2f, blue}};
    ztScene *scene = sceneOf(pieces);
    ztChannel *chan = ztNewChan(pipe);
    ASSERT_EQ(ztGetChanPWin(chan), pw);
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 1, 100);
    ztMakePerspChan(chan, -0.5f, 0.5f, -0.5f, 0.5f);
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);

    struct Row {
        const char *name;
        int dvr;              // the video channel's mode
        float scale[2];       // manual: the video channel's scales
        float vp[4];          // the channel's viewport
        int projMode;
        float pix[3];         // the channel's pixel scale, minimum, maximum
        float wantPix;        // < 0: the larger video scale
    } rows[] = {
        {"off", ZTPVCHAN_DVR_OFF, {0.5f, 0.5f}, {0, 1, 0, 1}, 0, {-1, 0, -1}, 1},
        {"manual, half", ZTPVCHAN_DVR_MANUAL, {0.5f, 0.5f}, {0, 1, 0, 1}, 0, {-1, 0, -1}, 0.5f},
        {"manual, right half, uneven, a minimum", ZTPVCHAN_DVR_MANUAL, {0.75f, 0.625f},
         {0.5f, 1, 0, 1}, 0, {-1, 0.9f, -1}, 0.9f},
        {"manual, the channel's own scale", ZTPVCHAN_DVR_MANUAL, {0.75f, 0.625f},
         {0.25f, 0.75f, 0.5f, 1}, 0, {0.5f, 0.9f, -1}, 0.5f},
        {"manual, a maximum, clipped projection", ZTPVCHAN_DVR_MANUAL, {0.75f, 0.625f},
         {0, 0.5f, 0, 1}, 1, {-1, 0, 0.7f}, 0.7f},
        {"automatic", ZTPVCHAN_DVR_AUTO, {0, 0}, {0, 1, 0, 1}, 0, {-1, 0, -1}, -1},
        {"automatic, window projection", ZTPVCHAN_DVR_AUTO, {0, 0}, {0.25f, 0.75f, 0, 0.5f}, 2,
         {-1, 0, -1}, -1},
    };
    int frameCount = 1;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ztPVChanDVRMode(pv, row.dvr);
        if (row.dvr == ZTPVCHAN_DVR_AUTO) {
            // A frame drawn in 4/64 s at 64 Hz is a load of 4: a quarter
            // of the full area.
            ztPVChanFullRect(pv);
            ztPVChanStressFilter(pv, 1, 0.8f, 0.99f, 0, 0, 100);
            pv->zt_setLoad(4.0f / 64.0f);
            pv->zt_computeDVR();
        } else {
            ztPVChanScale(pv, row.scale[0], row.scale[1]);
        }
        ztChanViewport(chan, row.vp[0], row.vp[1], row.vp[2], row.vp[3]);
        ztChanProjMode(chan, row.projMode);
        ztChanPixScale(chan, row.pix[0]);
        ztChanMinPixScale(chan, row.pix[1]);
        ztChanMaxPixScale(chan, row.pix[2]);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        frame(pipe, pw, frameCount++, {chan});
        EXPECT_NO_GL_ERROR(row.name);
        const float pixScale = ztGetPixScale();
        GLint vp[4], sc[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        glGetIntegerv(GL_SCISSOR_BOX, sc);
        const std::vector<uint32_t> got = readWindow();

        float sx = 1, sy = 1;
        if (row.dvr != ZTPVCHAN_DVR_OFF)
            ztGetPVChanScale(pv, &sx, &sy);
        if (row.dvr == ZTPVCHAN_DVR_MANUAL) {
            EXPECT_EQ(sx, row.scale[0]);
            EXPECT_EQ(sy, row.scale[1]);
        } else if (row.dvr == ZTPVCHAN_DVR_AUTO) {
            EXPECT_EQ(sx, 0.5f);
            EXPECT_EQ(sy, 0.5f);
        }
        const float want[4] = {row.vp[0] * sx, row.vp[1] * sx, row.vp[2] * sy, row.vp[3] * sy};
        float out[4];
        ztGetChanOutputViewport(chan, &out[0], &out[1], &out[2], &out[3]);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(out[i], want[i], 1e-6f) << "output viewport " << i;
        EXPECT_FLOAT_EQ(pixScale, row.wantPix > 0 ? row.wantPix : std::max(sx, sy));
        const Rect r = rectOf(want[0], want[1], want[2], want[3]);
        EXPECT_EQ((std::vector<int>{sc[0], sc[1], sc[2], sc[3]}),
                  (std::vector<int>{r.x, r.y, r.w, r.h}));
        const Rect glvp = row.projMode == 2 ? Rect{0, 0, kW, kH} : r;
        EXPECT_EQ((std::vector<int>{vp[0], vp[1], vp[2], vp[3]}),
                  (std::vector<int>{glvp.x, glvp.y, glvp.w, glvp.h}));

        // The same in plain OpenGL at the scaled rectangle.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(r.x, r.y, r.w, r.h);
        glViewport(r.x, r.y, r.w, r.h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 100);
        const float eye[3] = {0, -10, 0};
        drawPieces(pieces, eye);
        glFinish();
        EXPECT_NO_GL_ERROR("the plain drawing");
        const std::vector<uint32_t> plain = readWindow();
        int differ = 0, grey = 0, lit = 0;
        for (size_t i = 0; i < plain.size(); i++) {
            differ += got[i] != plain[i];
            grey += (got[i] & 0xffffff) == 0x808080;
            lit += (plain[i] & 0xffffff) != 0 && (plain[i] & 0xffffff) != 0x808080;
        }
        EXPECT_EQ(differ, 0) << "pixels that differ from plain OpenGL";
        EXPECT_EQ(grey, kW * kH - r.w * r.h) << "pixels outside the rectangle keep the clear";
        EXPECT_GT(lit, r.w * r.h / 10) << "the quads are in view";
    }
}

// The viewport and scissor a channel's view application leaves, and a
// clear that stays inside the scissor.
TEST(Stages, ViewApplicationSetsViewportAndScissor)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    openWindow();
    ztChannel *chan = ztNewChan(pipe);
    struct Row {
        const char *name;
        float vp[4];
        float out[4]; // l < 0: none
        int mode;
        Rect scissor, viewport;
    } rows[] = {
        {"left half", {0, 0.5f, 0, 1}, {-1}, 0, {0, 0, 48, 64}, {0, 0, 48, 64}},
        {"thirds round", {0.3333f, 0.6667f, 0.25f, 0.75f}, {-1}, 0, {32, 16, 32, 32}, {32, 16, 32, 32}},
        {"output rectangle, mode 0", {0, 1, 0, 1}, {0.1f, 0.6f, 0.2f, 0.7f}, 0, {10, 13, 48, 32},
         {10, 13, 48, 32}},
        {"output rectangle, mode 1", {0, 1, 0, 1}, {0.1f, 0.6f, 0.2f, 0.7f}, 1, {10, 13, 48, 32},
         {0, 0, 96, 64}},
        {"mode 2: the whole window", {0.25f, 0.75f, 0, 0.5f}, {-1}, 2, {24, 0, 48, 32},
         {0, 0, 96, 64}},
    };
    for (const Row &row : rows) {
        ztChannel *c = ztNewChan(pipe);
        ztChanViewport(c, row.vp[0], row.vp[1], row.vp[2], row.vp[3]);
        if (row.out[0] >= 0)
            ztChanOutputViewport(c, row.out[0], row.out[1], row.out[2], row.out[3]);
        ztChanProjMode(c, row.mode);
        // The whole window grey, then the view application clears.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        c->zt_applyView(0);
        glFinish();
        EXPECT_NO_GL_ERROR(row.name);
        GLint vp[4], sc[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        glGetIntegerv(GL_SCISSOR_BOX, sc);
        EXPECT_EQ((std::vector<int>{sc[0], sc[1], sc[2], sc[3]}),
                  (std::vector<int>{row.scissor.x, row.scissor.y, row.scissor.w, row.scissor.h}))
            << row.name;
        EXPECT_EQ((std::vector<int>{vp[0], vp[1], vp[2], vp[3]}),
                  (std::vector<int>{row.viewport.x, row.viewport.y, row.viewport.w,
                                    row.viewport.h}))
            << row.name;
        const std::vector<uint32_t> px = readWindow();
        int inside = 0, outsideCleared = 0;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                const bool in = x >= row.scissor.x && x < row.scissor.x + row.scissor.w &&
                                y >= row.scissor.y && y < row.scissor.y + row.scissor.h;
                const bool black = (px[(size_t)y * kW + x] & 0xffffff) == 0;
                inside += in && black;
                outsideCleared += !in && black;
            }
        EXPECT_EQ(inside, row.scissor.w * row.scissor.h) << row.name;
        EXPECT_EQ(outsideCleared, 0) << row.name;
        ztDelete(c);
    }
    // A bad viewport is refused and changes nothing.
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztChanViewport(chan, 0.5f, 0.5f, 0, 1);
    EXPECT_EQ(cap.lines(), Lines{"2/1 ztChanViewport() Bad viewport (0.500000, 0.500000, "
                                 "0.000000, 1.000000)"});
    int x, y, w, h;
    ztChanViewport(chan, 0, 0.5f, 0, 1);
    ztGetChanOrigin(chan, &x, &y);
    ztGetChanSize(chan, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 48, 64}));
    // The origin truncates, the size rounds.
    ztChanViewport(chan, 0.6667f, 1, 0, 0.3333f);
    ztGetChanOrigin(chan, &x, &y);
    ztGetChanSize(chan, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{64, 0, 32, 21}));

    // Nor does one that is not finite, or whose width is not.
    const struct {
        float l, r, b, t;
        const char *warning;
    } bad[] = {
        {-INFINITY, 1, 0, 1, "ztChanViewport() Bad viewport (-inf, 1.000000, 0.000000, 1.000000)"},
        {0, 1, 0, INFINITY, "ztChanViewport() Bad viewport (0.000000, 1.000000, 0.000000, inf)"},
        {0, 1, NAN, 1, "ztChanViewport() Bad viewport (0.000000, 1.000000, nan, 1.000000)"},
        {-3e38f, 3e38f, 0, 1, nullptr},
    };
    for (const auto &v : bad) {
        NotifyCapture each(ZT_NFY_DEBUG);
        ztChanViewport(chan, v.l, v.r, v.b, v.t);
        ASSERT_EQ(each.lines().size(), 1u) << v.l << " " << v.r;
        if (v.warning) {
            EXPECT_EQ(each.lines()[0], "2/1 " + std::string(v.warning));
        }
        ztGetChanOrigin(chan, &x, &y);
        ztGetChanSize(chan, &w, &h);
        EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{64, 0, 32, 21}))
            << v.l << " " << v.r;
    }
    // A viewport far beyond its window gives pixels far beyond it, and
    // the largest rectangles OpenGL's 16 bits record.
    ztChanViewport(chan, 0, 1e30f, 0, 1);
    ztGetChanSize(chan, &w, &h);
    EXPECT_GT(w, 1000000);
    EXPECT_EQ(h, 64);
    chan->zt_applyView(0);
    EXPECT_NO_GL_ERROR("a viewport far beyond the window");
    GLint sc[4];
    glGetIntegerv(GL_SCISSOR_BOX, sc);
    EXPECT_EQ((std::vector<int>{sc[0], sc[1], sc[2], sc[3]}), (std::vector<int>{0, 0, 32767, 64}));
}

namespace {

std::vector<std::string> calls;

void appFunc(ztChannel *, void *) { calls.push_back("APP"); }
void cullFunc(ztChannel *, void *)
{
    calls.push_back("CULL");
    // Before ztCull: a bad path; the result calls answer.
    NotifyCapture cap(ZT_NFY_DEBUG);
    const int path = ztCullPath(NULL, NULL, 0);
    calls.push_back("path " + std::to_string(path) + " " +
                    (cap.lines() == Lines{"2/1 ztCullPath() Bad path"} ? "warned" : "silent"));
    ztCull();
    ztCullResult(4);
    calls.push_back("result " + std::to_string(ztGetCullResult()));
    ztCullResult(2);
    calls.push_back("result " + std::to_string(ztGetCullResult()));
    ztCullResult(1);
    calls.push_back("result " + std::to_string(ztGetCullResult()));
    calls.push_back("parent " + std::to_string(ztGetParentCullResult()));
}
void drawFunc(ztChannel *, void *)
{
    calls.push_back("DRAW");
    ztDrawBin(0);
    ztDrawBin(0);
    ztDrawBin(7);
    calls.push_back("culls " + std::to_string(cullVisits));
}
void postFunc(ztChannel *, void *) { calls.push_back("POSTLPOINT"); }

} // namespace

// The hooks run in order; the APP callback once per pipe frame; a second
// ztDrawBin in the frame culls nothing again; the cull-result calls.
TEST(Stages, HooksRunInOrderAndDrawBinCullsOnce)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = openWindow();
    ztChannel *chan = ztNewChan(pipe);
    ztScene *scene = ztNewScene();
    const float red[4] = {1, 0, 0, 1};
    ztGeode *counted = geodeOf(quad(-1, -1, 1, 1, red));
    ztNodeTravFuncs((ztNode *)counted, ZTTRAV_CULL, countVisit, NULL);
    ztAddChild((ztGroup *)scene, (ztNode *)counted);
    ztChanScene(chan, scene);
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    ztChanTravFunc(chan, ZTTRAV_APP, appFunc);
    ztChanTravFunc(chan, ZTTRAV_CULL, cullFunc);
    ztChanTravFunc(chan, ZTTRAV_DRAW, drawFunc);
    ztChanTravFunc(chan, ZTTRAV_POSTLPOINT, postFunc);

    // A channel never culled draws nothing from its lists.
    chan->zt_drawBin(-1);
    chan->zt_drawBin(0);
    chan->zt_drawScene();

    frame(pipe, pw, 1, {chan});
    chan->zt_callAppFunc(); // asked again in the same pipe frame
    EXPECT_EQ(calls, (Lines{"APP", "CULL", "path -1 warned", "result 7", "result 3", "result 1",
                            "parent 2", "DRAW", "culls 1", "POSTLPOINT"}));
    EXPECT_EQ(_ztDrawChannel, chan);
    EXPECT_NO_GL_ERROR("the frame");

    // The next frame culls again.
    calls.clear();
    frame(pipe, pw, 2, {chan});
    EXPECT_EQ(calls[0], "APP");
    EXPECT_EQ(cullVisits, 2);

    // A channel that does not draw is neither culled nor drawn.
    calls.clear();
    ztChanTravMode(chan, ZTTRAV_DRAW, 0);
    frame(pipe, pw, 3, {chan});
    EXPECT_EQ(calls, (Lines{"APP"}));
}

// The default callbacks: ztDraw draws the scene at once; the light list
// is replayed around the DRAW callback.
TEST(Stages, DefaultCallbacksDrawTheScene)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = openWindow();
    ztChannel *chan = ztNewChan(pipe);
    ztScene *scene = ztNewScene();
    const float green[4] = {0, 1, 0, 1};
    ztGeode *geode = geodeOf(quad(-100, -100, 100, 100, green));
    ztNodeTravFuncs((ztNode *)geode, ZTTRAV_CULL, countVisit, NULL);
    ztAddChild((ztGroup *)scene, (ztNode *)geode);
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 1, 100);
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    frame(pipe, pw, 1, {chan});
    EXPECT_NO_GL_ERROR("the frame");
    const std::vector<uint32_t> px = readWindow();
    EXPECT_EQ(px[(size_t)32 * kW + 48] & 0xffffff, 0x00ff00u);
    EXPECT_EQ(cullVisits, 1);
    // The light list holds the return of ztCull and ends the frame.
    EXPECT_EQ(chan->zt_getLightDList()->draw(), ZTDL_RETURN);
    EXPECT_EQ(chan->zt_getLightDList()->draw(), ZTDL_END_OF_FRAME);
}

// A scene refuses to become a child; its geometry state by pointer or
// index.
TEST(Stages, Scenes)
{
    startLibrary();
    ztScene *scene = ztNewScene();
    ztGroup *group = ztNewGroup();
    {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_EQ(ztAddChild(group, scene), 0);
        EXPECT_TRUE(cap.contains("is root node."));
    }
    EXPECT_EQ(ztGetNumChildren(group), 0);
    EXPECT_EQ(scene->nb_getNumParents(), 0);
    EXPECT_TRUE(ztGetSceneClassType()->getName() == std::string("ztScene"));

    ztGeoState *gs = new ztGeoState;
    ztSceneGState(scene, gs);
    EXPECT_EQ(ztGetSceneGState(scene), gs);
    EXPECT_EQ(ztGetSceneGStateIndex(scene), -1);
    EXPECT_EQ(gs->getRef(), 1);
    ztSceneGStateIndex(scene, 1);
    EXPECT_EQ(gs->getRef(), 0);
    EXPECT_EQ(ztGetSceneGStateIndex(scene), 1);
    EXPECT_EQ(ztGetSceneGState(scene), nullptr); // no table
    ztList *table = new ztList(sizeof(void *), 2);
    table->add(NULL);
    table->add(gs);
    ztApplyGStateTable(table);
    EXPECT_EQ(ztGetSceneGState(scene), gs);
    ztSceneGStateIndex(scene, 5);
    EXPECT_EQ(ztGetSceneGState(scene), nullptr);
    ztSceneGStateIndex(scene, -3);
    EXPECT_EQ(ztGetSceneGStateIndex(scene), -1);
    ztApplyGStateTable(NULL);
    ztMemory::checkDelete(table);
    ztMemory::checkDelete(gs);
    // Paths to the light sources (geodes stand in for them): one reached
    // through two groups, one directly, one not below the scene.
    ztGroup *a = ztNewGroup(), *b = ztNewGroup();
    ztGeode *twice = ztNewGeode(), *once = ztNewGeode(), *elsewhere = ztNewGeode();
    ztAddChild((ztGroup *)scene, (ztNode *)a);
    ztAddChild((ztGroup *)scene, (ztNode *)b);
    ztAddChild(a, (ztNode *)twice);
    ztAddChild(b, (ztNode *)twice);
    ztAddChild((ztGroup *)scene, (ztNode *)once);
    ztAddChild(group, (ztNode *)elsewhere);
    _ztLSourceList lsources;
    lsources.append(twice->zt_getztId());
    lsources.append(elsewhere->zt_getztId());
    lsources.append(once->zt_getztId());
    scene->zt_cleanLSources(&lsources);
    std::vector<std::vector<void *>> paths;
    for (int i = 0; i < scene->zt_getNumLSourcePaths(); i++) {
        ztPath *p = scene->zt_getLSourcePath(i);
        if (p->getNum() > 0)
            paths.push_back(std::vector<void *>(p->getArray(), p->getArray() + p->getNum()));
    }
    EXPECT_EQ(paths, (std::vector<std::vector<void *>>{
                         {scene, a, twice}, {scene, b, twice}, {scene, once}}));
    // Clean: nothing is rebuilt.
    scene->flags &= ~ztNode::LSOURCES_DIRTY;
    lsources.count = 0;
    scene->zt_cleanLSources(&lsources);
    EXPECT_EQ(scene->zt_getLSourcePath(0)->getNum(), 3);
}

namespace {

struct NullCall {
    const char *name;
    const char *cls;
    std::function<bool()> neutral; // true when the answer is the neutral one
};

} // namespace

// Each flat function refuses a NULL object with its exact message and
// neutral answer; the stage calls outside their stage do nothing.
TEST(Stages, NullObjectsAreRefused)
{
    startLibrary();
    float f[4] = {7, 7, 7, 7};
    int i[2] = {7, 7};
    const NullCall calls[] = {
        {"ztSceneGState", "ztScene", [&] { return ztSceneGState(NULL, NULL), true; }},
        {"ztGetSceneGState", "ztScene", [&] { return ztGetSceneGState(NULL) == NULL; }},
        {"ztSceneGStateIndex", "ztScene", [&] { return ztSceneGStateIndex(NULL, 1), true; }},
        {"ztGetSceneGStateIndex", "ztScene", [&] { return ztGetSceneGStateIndex(NULL) == -1; }},
        {"ztChanViewport", "ztChannel", [&] { return ztChanViewport(NULL, 0, 1, 0, 1), true; }},
        {"ztChanOutputViewport", "ztChannel",
         [&] { return ztChanOutputViewport(NULL, 0, 1, 0, 1), true; }},
        {"ztGetChanOutputViewport", "ztChannel",
         [&] { return ztGetChanOutputViewport(NULL, &f[0], &f[1], &f[2], &f[3]), f[0] == 7; }},
        {"ztGetChanOrigin", "ztChannel", [&] { return ztGetChanOrigin(NULL, &i[0], &i[1]), i[0] == 7; }},
        {"ztGetChanSize", "ztChannel", [&] { return ztGetChanSize(NULL, &i[0], &i[1]), i[0] == 7; }},
        {"ztGetChanOutputOrigin", "ztChannel",
         [&] { return ztGetChanOutputOrigin(NULL, &i[0], &i[1]), i[1] == 7; }},
        {"ztGetChanOutputSize", "ztChannel",
         [&] { return ztGetChanOutputSize(NULL, &i[0], &i[1]), i[1] == 7; }},
        {"ztChanPixScale", "ztChannel", [&] { return ztChanPixScale(NULL, 1), true; }},
        {"ztChanMinPixScale", "ztChannel", [&] { return ztChanMinPixScale(NULL, 1), true; }},
        {"ztChanMaxPixScale", "ztChannel", [&] { return ztChanMaxPixScale(NULL, 1), true; }},
        {"ztChanProjMode", "ztChannel", [&] { return ztChanProjMode(NULL, 1), true; }},
        {"ztChanCalligEnable", "ztChannel", [&] { return ztChanCalligEnable(NULL, 1), true; }},
        {"ztChanCallig", "ztChannel", [&] { return ztChanCallig(NULL, NULL), true; }},
        {"ztChanPWinPVChanIndex", "ztChannel", [&] { return ztChanPWinPVChanIndex(NULL, 1), true; }},
        {"ztGetChanPVChan", "ztChannel", [&] { return ztGetChanPVChan(NULL) == NULL; }},
        {"ztGetChanFramePVChan", "ztChannel", [&] { return ztGetChanFramePVChan(NULL) == NULL; }},
        {"ztClearChan", "ztChannel", [&] { return ztClearChan(NULL), true; }},
        {"_ztDoCull", "ztChannel", [&] { return _ztDoCull(NULL, NULL), true; }},
        {"_ztDoDraw", "ztChannel", [&] {
             double slots[2] = {7, 7};
             return _ztDoDraw(NULL, NULL, slots), slots[0] == 7;
         }},
    };
    for (const NullCall &c : calls) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(c.name) + "() NULL " + c.cls + "*."})
            << c.name;
    }
    // Outside a channel's stages.
    const struct {
        const char *name;
        std::function<bool()> neutral;
        const char *stage;
    } outside[] = {
        {"ztCull", [] { return ztCull(), true; }, "cull"},
        {"ztCullResult", [] { return ztCullResult(4), true; }, "cull"},
        {"ztGetCullResult", [] { return ztGetCullResult() == 0; }, "cull"},
        {"ztGetParentCullResult", [] { return ztGetParentCullResult() == 0; }, "cull"},
        {"ztCullPath", [] { return ztCullPath(NULL, NULL, 0) == -1; }, "cull"},
        {"ztDraw", [] { return ztDraw(), true; }, "draw"},
        {"ztDrawBin", [] { return ztDrawBin(0), true; }, "draw"},
        {"ztDrawScene", [] { return ztDrawScene(), true; }, "draw"},
    };
    for (const auto &c : outside) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{"2/1 " + std::string(c.name) +
                                                 "() Called outside a channel's " + c.stage +
                                                 " stage."})
            << c.name;
    }
}

// The flat functions are exported.
TEST(Stages, FlatFunctionsAreExported)
{
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    ASSERT_FALSE(table.empty());
    const char *names[] = {
        "ztNewScene", "ztGetSceneClassType", "ztSceneGState", "ztGetSceneGState",
        "ztSceneGStateIndex", "ztGetSceneGStateIndex", "ztApp", "ztCull", "ztDraw", "ztDrawBin",
        "ztDrawScene", "ztLPoint", "ztCullResult", "ztGetCullResult", "ztGetParentCullResult",
        "ztCullPath", "_ztDoCull", "_ztDoDraw", "ztChanViewport", "ztChanOutputViewport",
        "ztGetChanOutputViewport", "ztGetChanOrigin", "ztGetChanSize", "ztGetChanOutputOrigin",
        "ztGetChanOutputSize", "ztChanPixScale", "ztChanMinPixScale", "ztChanMaxPixScale",
        "ztChanProjMode", "ztChanCalligEnable", "ztChanCallig", "ztChanPWinPVChanIndex",
        "ztGetChanPVChan", "ztGetChanFramePVChan", "ztClearChan",
    };
    for (const char *n : names)
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
    EXPECT_NE(table.find(" B _ztDrawChannel\n"), std::string::npos);
}

namespace {

// a x b of column-major 4 x 4 matrices, in double precision.
std::vector<double> mult(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> c(16, 0.0);
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++)
            for (int k = 0; k < 4; k++)
                c[col * 4 + row] += a[k * 4 + row] * b[col * 4 + k];
    return c;
}

std::vector<double> readMatrix(GLenum which)
{
    float m[16];
    glGetFloatv(which, m);
    return std::vector<double>(m, m + 16);
}

void expectNear(const std::vector<double> &got, const std::vector<double> &want, const char *what)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(got[i], want[i], 1e-5 * std::max(1.0, std::fabs(want[i])))
            << what << ": element " << i;
}

// +Y forward, +Z up onto OpenGL's eye.
const std::vector<double> eyeRotation = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};

} // namespace

// The matrices the view application loads: the projection of mode 2
// places the channel's rectangle in the whole window; a view matrix that
// is not orthonormal is inverted whole; the graphics state gets the
// inverse view and the frustum's projection.
TEST(Stages, ViewApplicationMatrices)
{
    startLibrary();
    openWindow();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztChanViewport(chan, 0.25f, 0.75f, 0.5f, 1);
    ztChanNearFar(chan, 2, 50);
    ztMakePerspChan(chan, -1, 1, -0.5f, 0.5f);
    ztChanProjMode(chan, ZTCHAN_PROJ_WINDOW);
    // A view that scales by 2 and moves the eye to (3, -4, 5).
    ztMatrix view;
    view.makeScale(2, 2, 2);
    view.mat[3][0] = 3;
    view.mat[3][1] = -4;
    view.mat[3][2] = 5;
    ztChanViewMat(chan, &view);
    chan->zt_applyView(0);
    EXPECT_NO_GL_ERROR("zt_applyView");

    // Projection: translate(2l - 1, 2b - 1), scale(w, h), translate(1, 1),
    // then the frustum.
    const double n = 2, f = 50, l = -1, r = 1, b = -0.5, t = 0.5;
    const std::vector<double> frustum = {2 * n / (r - l), 0, 0, 0, 0, 2 * n / (t - b), 0, 0,
                                         (r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1,
                                         0, 0, -2 * f * n / (f - n), 0};
    const std::vector<double> place1 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5, 0, 0, 1};
    const std::vector<double> scale = {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::vector<double> place2 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1};
    expectNear(readMatrix(GL_PROJECTION_MATRIX),
               mult(mult(mult(place1, scale), place2), frustum), "projection");
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    // Model-view: the rotation, then the view's whole inverse.
    const std::vector<double> inverse = {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0,
                                         -1.5, 2, -2.5, 1};
    expectNear(readMatrix(GL_MODELVIEW_MATRIX), mult(eyeRotation, inverse), "model-view");
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(_ztInvViewMat_.mat[i / 4][i % 4], inverse[i], 1e-6) << "element " << i;
    // The graphics state's projection, which light points are placed by:
    // the channel's frustum, without the window placement.
    expectNear(std::vector<double>(&_ztProjMat_.mat[0][0], &_ztProjMat_.mat[0][0] + 16), frustum,
               "the graphics state's projection");
}

namespace {

// The points the calligraphic pre-pass found in view, as its callback
// was handed them.
int boardCalls = 0, boardPoints = -1;
void takeBoardPoints(void *p)
{
    boardCalls++;
    boardPoints = *static_cast<ztCalligData *>(p)->count;
}

ztGeoSet *boardPointSet = NULL;
ztCalligraphic *boardChannel = NULL;

// The scene, then the light points recorded into a list and preprocessed
// into another with the board's channel selected.
void drawToBoard(ztChannel *chan, void *)
{
    ztClearChan(chan);
    ztDraw();
    ztDispList *src = ztNewDList(ZTDL_FLAT, 256, NULL), *box = ztNewDList(ZTDL_FLAT, 256, NULL);
    ztSelectCallig(boardChannel);
    ztOpenDList(src);
    ztDrawGSet(boardPointSet);
    ztCloseDList();
    ztOpenDList(box);
    EXPECT_GE(ztPreprocessDList(src, 1), 0);
    ztCloseDList();
    ztSelectCallig(NULL);
    ztDelete(box);
    ztDelete(src);
}

} // namespace

// Light points preprocessed from a channel's DRAW callback reach a board
// placed by the channel's view and projection: of four points, the two in
// its view (10 units ahead, one a little off-centre), not the one behind
// the eye or the one far to its right.
TEST(Stages, LightPointsReachABoardFromTheDrawCallback)
{
    setenv("ZT_LPOINT_BOARD", "1", 1);
    startLibrary();
    ztPipeWindow *pw = openWindow();
    ASSERT_EQ(ztCalligInitBoard(0), 1);
    boardChannel = ztNewCallig(NULL);
    ASSERT_EQ(ztCalligChannel(boardChannel, 0, 0), 1);

    ztLPointState *lps = ztNewLPState(NULL);
    ztLPStateMode(lps, ZTLPS_BOARD, 1);
    ztLPStateMode(lps, ZTLPS_HOOK, 1);
    ztCalligFunc(lps, takeBoardPoints, NULL);
    ztGeoState *gst = ztNewGState(NULL);
    ztGStateAttr(gst, ZTSTATE_LPOINTSTATE, lps);
    ztGStateMode(gst, ZTSTATE_ENLPOINTSTATE, 1);
    const float at[12] = {0, 0, 0, 1, 0, 0.5f, 0, -20, 0, 30, 0, 0};
    float *coords = static_cast<float *>(ztMemory::malloc(sizeof at, NULL));
    std::copy(at, at + 12, coords);
    boardPointSet = ztNewGSet(NULL);
    ztGSetPrimType(boardPointSet, ZTGS_POINTS);
    ztGSetNumPrims(boardPointSet, 4);
    ztGSetAttr(boardPointSet, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    ztGSetGState(boardPointSet, gst);

    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztAddChan(pw, chan);
    ztChanScene(chan, ztNewScene());
    ztChanNearFar(chan, 1, 100);
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    ztChanTravFunc(chan, ZTTRAV_DRAW, drawToBoard);
    ztFrame();
    EXPECT_NO_GL_ERROR("the frame");
    EXPECT_EQ(boardCalls, 1);
    EXPECT_EQ(boardPoints, 2);
}

// A viewport too small for a pixel keeps the channel's pixel quantities.
TEST(Stages, SubPixelViewportKeepsPixelQuantities)
{
    startLibrary();
    openWindow();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztChanViewport(chan, 0, 0.5f, 0, 1);
    const float dist = chan->zt_getNearPixDist();
    ztChanViewport(chan, 0, 0.001f, 0, 1);
    EXPECT_EQ(chan->zt_getNearPixDist(), dist);
    int w, h;
    ztGetChanSize(chan, &w, &h);
    EXPECT_EQ(w, 0);
}

namespace {

int appVisits = 0;
int countApp(ztTraverser *, void *)
{
    appVisits++;
    return ZTTRAV_NEXT;
}

} // namespace

// Two channels of a share group that share the scene and the APP
// callback: the first one's APP traversal serves both for the pipe frame;
// outside a group each runs its own.
TEST(Stages, ShareGroupRunsTheAppTraversalOnce)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztScene *scene = ztNewScene();
    ztGroup *g = ztNewGroup();
    ztNodeTravFuncs((ztNode *)g, ZTTRAV_APP, countApp, NULL);
    ztAddChild((ztGroup *)scene, (ztNode *)g);
    _ztCurrentPipe = pipe;
    for (bool grouped : {true, false}) {
        ztChannel *a = ztNewChan(pipe), *b = ztNewChan(pipe);
        ASSERT_EQ(ztGetChanShare(a) & (ZTCHAN_SHARE_SCENE | ZTCHAN_SHARE_APP_FUNC),
                  (unsigned)(ZTCHAN_SHARE_SCENE | ZTCHAN_SHARE_APP_FUNC));
        if (grouped) {
            a->zt_getShareGroup().append(b);
            b->zt_getShareGroup().append(a);
        }
        ztChanScene(a, scene);
        ztChanScene(b, scene);
        appVisits = 0;
        pipe->zt_setFrameCount(pipe->zt_getFrameCount() + 1);
        // The frame's clean of the scenes, before the APP callbacks.
        scene->nb_clean(0x7100, _ztCleanCountPtr);
        a->zt_callAppFunc();
        b->zt_callAppFunc();
        EXPECT_EQ(appVisits, grouped ? 1 : 2) << (grouped ? "grouped" : "apart");
    }
}

namespace {

int pathResult = 0, rootResult = 0;
std::vector<ztNode *> culledNodes;
ztPath *givenPath = nullptr;
ztScene *pathScene = nullptr;

int noteCull(ztTraverser *trav, void *)
{
    culledNodes.push_back(trav->node);
    return ZTTRAV_NEXT;
}

void cullAlongPaths(ztChannel *, void *)
{
    ztCull();
    culledNodes.clear();
    pathResult = ztCullPath(givenPath, (ztNode *)pathScene, 0);
    rootResult = ztCullPath(NULL, (ztNode *)pathScene, 0);
}

} // namespace

// ztCullPath reaches a path that starts below the root through every
// path from the root down to it.
TEST(Stages, CullPathFromTheRoot)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = openWindow();
    ztChannel *chan = ztNewChan(pipe);
    pathScene = ztNewScene();
    ztGroup *a = ztNewGroup(), *b = ztNewGroup(), *inner = ztNewGroup();
    const float red[4] = {1, 0, 0, 1};
    ztGeode *leaf = geodeOf(quad(-1, -1, 1, 1, red));
    ztAddChild((ztGroup *)pathScene, (ztNode *)a);
    ztAddChild((ztGroup *)pathScene, (ztNode *)b);
    ztAddChild(a, (ztNode *)inner);
    ztAddChild(b, (ztNode *)inner);
    ztAddChild(inner, (ztNode *)leaf);
    ztNodeTravFuncs((ztNode *)leaf, ZTTRAV_CULL, noteCull, NULL);
    ztChanScene(chan, pathScene);
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    givenPath = new ztPath(sizeof(void *), 2);
    givenPath->add(inner);
    givenPath->add(leaf);
    ztChanTravFunc(chan, ZTTRAV_CULL, cullAlongPaths);
    ztChanTravFunc(chan, ZTTRAV_DRAW, [](ztChannel *, void *) {});
    frame(pipe, pw, 1, {chan});
    EXPECT_EQ(pathResult, 1);
    // Through a and through b, then the whole scene: the leaf twice more.
    EXPECT_EQ(culledNodes, (std::vector<ztNode *>{(ztNode *)leaf, (ztNode *)leaf,
                                                   (ztNode *)leaf, (ztNode *)leaf}));
    EXPECT_GE(rootResult, 0);
    ztMemory::checkDelete(givenPath);
}

namespace {

std::vector<int> preResults;
std::vector<std::string> postLines;

int preCull(ztTraverser *, void *)
{
    preResults.push_back(ztGetCullResult());
    preResults.push_back(ztGetCullResult());
    preResults.push_back(ztGetParentCullResult());
    return ZTTRAV_NEXT;
}

int postCull(ztTraverser *, void *)
{
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztCullResult(4);
    postLines = cap.lines();
    return ZTTRAV_NEXT;
}

} // namespace

// Inside a node's cull callbacks: the pre-cull callback reads the node's
// cull test (computed once), the post-cull callback cannot set a result.
TEST(Stages, CullResultsInNodeCallbacks)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = openWindow();
    ztChannel *chan = ztNewChan(pipe);
    ztScene *scene = ztNewScene();
    const float red[4] = {1, 0, 0, 1};
    ztGeode *inside = geodeOf(quad(-0.5f, -0.5f, 0.5f, 0.5f, red));
    ztNodeName((ztNode *)inside, "inside");
    ztNodeTravFuncs((ztNode *)inside, ZTTRAV_CULL, preCull, postCull);
    ztAddChild((ztGroup *)scene, (ztNode *)inside);
    ztChanScene(chan, scene);
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    frame(pipe, pw, 1, {chan});
    ASSERT_EQ(preResults.size(), 3u);
    EXPECT_EQ(preResults[0], preResults[1]);
    EXPECT_EQ(preResults[0] & 0x7, 0x7) << "wholly inside";
    char want[160];
    snprintf(want, sizeof want,
             "2/1 ztCullResult() Cannot call in postCull callback Node type = ztGeode, id = %d, "
             "name = inside.\n",
             ((ztNode *)inside)->zt_getztId());
    EXPECT_EQ(postLines, Lines{want});
}
