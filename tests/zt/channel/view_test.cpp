// A channel's view and frustum against numpy: for a table of positions,
// orientations, view offsets, fields of view, near and far distances and
// frustum kinds, the offset view matrix, the world frustum's corners,
// planes and fields of view, the near pixel distance and the squared
// field-of-view factor equal what view_oracle.py computes from their
// definitions. And the setters' own rules: snapping, the field-of-view
// classification, the offsets flag, the cull polytope.
#include <zt.h>
#include <ztCoord.h>

#include "support/notifycapture.h"
#include "support/tempdir.h"
#include "zt/runtime/updatables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdio.h>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

struct ViewCase {
    const char *name;
    const char *kind; // fov, persp, ortho, simple
    float a, b, c, d;
    float n, f;
    int W, H;   // the pixel size the channel follows; 0 0: no pipe window
    int autoAspect; // set last; -1: not set
    float xyz[3], hpr[3];
    float offXYZ[3], offHPR[3];
    const char *view; // hpr: nb_setView; mat: nb_setViewMat of a rotation
    float axis[3], angle;
};

// The cases without a pipe window: the pixel quantities keep the values a
// new channel has.
const ViewCase noWindowCases[] = {
    {"default", "fov", 45, -1, 0, 0, 1, 1000, 0, 0, -1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"moved", "fov", 45, -1, 0, 0, 1, 1000, 0, 0, -1, {10, -20, 5}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"heading", "fov", 60, -1, 0, 0, 2, 500, 0, 0, -1, {1, 2, 3}, {90, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"hpr", "fov", 30, 20, 0, 0, 0.5f, 2000, 0, 0, -1, {-5, 7, 100}, {35, -20, 10}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"vertical-only", "fov", 0, 30, 0, 0, 1, 1000, 0, 0, -1, {0, 0, 0}, {-120, 45, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"neither", "fov", 180, 0, 0, 0, 1, 1000, 0, 0, -1, {0, 0, 0}, {0, 0, 30}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"offsets", "fov", 50, 40, 0, 0, 1, 800, 0, 0, -1, {3, 4, 5}, {10, 20, 30}, {0.5f, 0, 0}, {90, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"offset-only", "simple", 70, 0, 0, 0, 1, 100, 0, 0, -1, {0, 0, 0}, {0, 0, 0}, {-1, 2, 0.25f}, {-30, 5, 15}, "hpr", {0, 0, 1}, 0},
    {"persp-offcentre", "persp", -1, 3, -0.5f, 2, 2, 300, 0, 0, -1, {0, 50, 0}, {180, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"ortho", "ortho", -10, 10, -5, 5, 0.1f, 50, 0, 0, -1, {1, 1, 1}, {45, 45, 45}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"ortho-offcentre", "ortho", 0, 4, -1, 3, 2, 20, 0, 0, -1, {0, 0, 0}, {0, 90, 0}, {1, 1, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"simple", "simple", 90, 0, 0, 0, 1, 10, 0, 0, -1, {0, 0, 2}, {0, -90, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"matrix", "fov", 45, 45, 0, 0, 1, 1000, 0, 0, -1, {5, 6, 7}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "mat", {1, 2, 3}, 40},
    {"matrix-offsets", "fov", 40, -1, 0, 0, 3, 30, 0, 0, -1, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 45, 0}, "mat", {0, 0, 1}, -60},
    {"snapped", "fov", 45, -1, 0, 0, 1, 1000, 0, 0, -1, {1e-8f, 2, -5e-8f}, {9e-8f, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
};

// In pipe windows of several sizes: the frustum follows the window's
// aspect as the auto aspect says, and the pixel quantities its size.
const ViewCase windowCases[] = {
    {"1024x768", "fov", 45, -1, 0, 0, 1, 1000, 1024, 768, -1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"512x768", "fov", 45, -1, 0, 0, 1, 1000, 512, 768, -1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"vertical-800x600", "fov", 0, 30, 0, 0, 2, 300, 800, 600, -1, {1, 2, 3}, {20, 10, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"both-1280x1024", "fov", 60, 40, 0, 0, 1, 1000, 1280, 1024, -1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"simple-640x480", "simple", 60, 0, 0, 0, 1, 500, 640, 480, -1, {0, -5, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"auto-vertical-300x900", "fov", 50, -1, 0, 0, 1, 1000, 300, 900, 1, {0, 0, 0}, {45, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"auto-horizontal-after-both", "fov", 50, 50, 0, 0, 1, 1000, 1600, 900, 2, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"neither-333x777", "fov", 0, 0, 0, 0, 1, 1000, 333, 777, -1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {30, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"ortho-400x200", "ortho", -2, 2, -1, 1, 1, 100, 400, 200, -1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"ortho-auto-400x300", "ortho", -2, 2, -1, 1, 1, 100, 400, 300, 2, {5, 5, 5}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"offcentre-1920x1080", "persp", -1, 3, -0.5f, 2, 2, 300, 1920, 1080, -1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "mat", {1, 1, 0}, 30},
    {"offcentre-auto-1920x1080", "persp", -1, 3, -0.5f, 2, 2, 300, 1920, 1080, 1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
    {"one-pixel", "fov", 45, -1, 0, 0, 1, 1000, 1, 1, -1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, "hpr", {0, 0, 1}, 0},
};

void writeCase(std::ostream &out, const ViewCase &c)
{
    out << c.name << ' ' << c.kind << ' ' << c.a << ' ' << c.b << ' ' << c.c << ' ' << c.d << ' '
        << c.n << ' ' << c.f << ' ' << c.W << ' ' << c.H << ' ' << c.autoAspect;
    for (float v : c.xyz)
        out << ' ' << v;
    for (float v : c.hpr)
        out << ' ' << v;
    for (float v : c.offXYZ)
        out << ' ' << v;
    for (float v : c.offHPR)
        out << ' ' << v;
    out << ' ' << c.view;
    for (float v : c.axis)
        out << ' ' << v;
    out << ' ' << c.angle << '\n';
}

// The oracle's values of each case, by name.
std::vector<std::vector<double>> oracle(const std::vector<ViewCase> &cases)
{
    zttest::TempDir dir;
    {
        std::ofstream out(dir.path("cases.txt"));
        out.precision(9);
        for (const ViewCase &c : cases)
            writeCase(out, c);
    }
    const std::string command = "/usr/bin/python3 " ZT_CHANNEL_ORACLE " " + dir.path("cases.txt");
    std::vector<std::vector<double>> values;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == NULL) {
        ADD_FAILURE() << "cannot run " << command;
        return values;
    }
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        text.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << command << " (python3-numpy: scripts/setup.sh)";
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        std::vector<double> v;
        for (double x; fields >> x;)
            v.push_back(x);
        values.push_back(v);
    }
    return values;
}

// Applies a case to a new channel of the pipe, in the oracle's order.
ztChannel *applyCase(const ViewCase &c)
{
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    if (c.W > 0) {
        ztPipeWindow *pw = ztNewPWin(ztGetPipe(0));
        ztPWinSize(pw, c.W, c.H);
        ztAddChan(pw, chan);
    }
    chan->nb_setNearFar(c.n, c.f);
    const std::string kind = c.kind;
    if (kind == "fov")
        chan->nb_setFOV(c.a, c.b);
    else if (kind == "persp")
        chan->nb_makePersp(c.a, c.b, c.c, c.d);
    else if (kind == "ortho")
        chan->nb_makeOrtho(c.a, c.b, c.c, c.d);
    else
        chan->nb_makeSimple(c.a);
    if (c.autoAspect >= 0)
        chan->nb_setAutoAspect(c.autoAspect);
    const ztVec3 xyz(c.xyz[0], c.xyz[1], c.xyz[2]);
    if (std::string(c.view) == "hpr") {
        chan->nb_setView(xyz, ztVec3(c.hpr[0], c.hpr[1], c.hpr[2]));
    } else {
        ztMatrix m;
        m.makeRot(c.angle, c.axis[0], c.axis[1], c.axis[2]);
        m.setRow(3, xyz);
        chan->nb_setViewMat(m);
    }
    chan->nb_setViewOffsets(ztVec3(c.offXYZ[0], c.offXYZ[1], c.offXYZ[2]),
                            ztVec3(c.offHPR[0], c.offHPR[1], c.offHPR[2]));
    return chan;
}

// What the channel gives, in the oracle's order.
std::vector<double> channelValues(const ztChannel *chan)
{
    std::vector<double> v;
    ztMatrix m;
    chan->nb_getOffsetViewMat(m);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            v.push_back(m.mat[i][j]);
    ztVec3 corners[8];
    chan->nb_getNear(corners[0], corners[1], corners[2], corners[3]);
    chan->nb_getFar(corners[4], corners[5], corners[6], corners[7]);
    for (const ztVec3 &p : corners)
        for (int k = 0; k < 3; k++)
            v.push_back(p[k]);
    ztPolytope ptope;
    chan->nb_getPtope(&ptope);
    for (int i = 0; i < 6; i++) {
        ztPlane p;
        ptope.getFacet(i, &p);
        const double len = std::sqrt(p.normal.dot(p.normal));
        for (int k = 0; k < 3; k++)
            v.push_back(p.normal[k] / len);
        v.push_back(p.offset / len);
    }
    float fh, fv;
    chan->nb_getFOV(&fh, &fv);
    v.push_back(fh);
    v.push_back(fv);
    v.push_back(chan->zt_getNearPixDist());
    v.push_back(chan->zt_getLODFovFactorSq());
    return v;
}

const char *const valueNames[] = {"offset view matrix", "world corner", "plane", "fov",
                                  "near pixel distance", "LOD fov factor"};

const char *valueName(size_t i)
{
    if (i < 16)
        return valueNames[0];
    if (i < 40)
        return valueNames[1];
    if (i < 64)
        return valueNames[2];
    if (i < 66)
        return valueNames[3];
    return valueNames[i == 66 ? 4 : 5];
}

void expectCases(const std::vector<ViewCase> &cases)
{
    const auto expected = oracle(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t k = 0; k < cases.size(); k++) {
        ztChannel *chan = applyCase(cases[k]);
        const std::vector<double> got = channelValues(chan);
        ASSERT_EQ(expected[k].size(), got.size()) << cases[k].name;
        for (size_t i = 0; i < got.size(); i++) {
            // Single precision against double: relative to the value's
            // size (corners reach the far plane).
            const double tol = 2e-5 * std::max(1.0, std::fabs(expected[k][i]));
            EXPECT_NEAR(got[i], expected[k][i], tol)
                << cases[k].name << ": " << valueName(i) << " [" << i << "]";
        }
    }
}

} // namespace

TEST(ChannelView, MatricesFrustaAndPlanesAgreeWithNumpy)
{
    zttest::configure();
    expectCases(std::vector<ViewCase>(std::begin(noWindowCases), std::end(noWindowCases)));
}

TEST(ChannelView, AutoAspectAndPixelQuantitiesInWindowsAgreeWithNumpy)
{
    zttest::configure();
    expectCases(std::vector<ViewCase>(std::begin(windowCases), std::end(windowCases)));
}

// Components below 1e-7 in magnitude are stored as 0, of the view and of
// the view matrix.
TEST(ChannelView, TinyComponentsSnapToZero)
{
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    chan->nb_setView(ztVec3(1e-8f, 2, -5e-8f), ztVec3(-9.9e-8f, 1e-7f, 0));
    ztVec3 xyz, hpr;
    chan->nb_getView(xyz, hpr);
    EXPECT_EQ(xyz, ztVec3(0, 2, 0));
    EXPECT_EQ(hpr, ztVec3(0, 1e-7f, 0)); // 1e-7 itself is kept

    ztMatrix m;
    m.makeTrans(5e-8f, 3, 0);
    m.mat[0][1] = -1e-9f;
    chan->nb_setViewMat(m);
    ztMatrix got;
    chan->nb_getViewMat(got);
    EXPECT_EQ(got.mat[0][1], 0.0f);
    EXPECT_EQ(got.mat[3][0], 0.0f);
    chan->nb_getView(xyz, hpr);
    EXPECT_EQ(xyz, ztVec3(0, 3, 0));
}

// The field-of-view requests: which are given decides the frustum and the
// auto aspect; an unchanged request changes nothing.
TEST(ChannelView, FieldOfViewRequestsSetTheAutoAspect)
{
    zttest::configure();
    struct {
        float h, v;
        int frustType, autoAspect;
        float fovH, fovV; // stored afterwards
        float wantH, wantV; // the frustum's fields of view without a window
    } rows[] = {
        {45, 45, ZTFRUST_SYMMETRIC, ZTCHAN_AUTO_ASPECT_NONE, 45, 45, 45, 45},
        {60, 30, ZTFRUST_SYMMETRIC, ZTCHAN_AUTO_ASPECT_NONE, 60, 30, 60, 30},
        {0, 30, ZTFRUST_SYMMETRIC, ZTCHAN_AUTO_ASPECT_VERTICAL, 0, 30, 30, 30},
        {50, 180, ZTFRUST_SYMMETRIC, ZTCHAN_AUTO_ASPECT_HORIZONTAL, 50, 180, 50, 50},
        {180, 0, ZTFRUST_SYMMETRIC, ZTCHAN_AUTO_ASPECT_VERTICAL, 180, 45, 45, 45},
        {NAN, -5, ZTFRUST_SYMMETRIC, ZTCHAN_AUTO_ASPECT_VERTICAL, NAN, 45, 45, 45},
    };
    for (const auto &r : rows) {
        ztChannel *chan = ztNewChan(ztGetPipe(0));
        chan->nb_setFOV(r.h, r.v);
        const std::string row = std::to_string(r.h) + ", " + std::to_string(r.v);
        EXPECT_EQ(chan->nb_getFrustType(), r.frustType) << row;
        EXPECT_EQ(chan->nb_getAutoAspect(), r.autoAspect) << row;
        float fh, fv;
        chan->nb_getFOV(&fh, &fv);
        EXPECT_NEAR(fh, r.wantH, 1e-4) << row;
        EXPECT_NEAR(fv, r.wantV, 1e-4) << row;
    }

    // An unchanged request: nothing is recomputed, so the frustum a
    // projection change made stays.
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    chan->nb_setFOV(45, 45);
    chan->nb_makeOrtho(-1, 1, -1, 1);
    chan->nb_setFOV(45, 45);
    EXPECT_EQ(chan->nb_getFrustType(), ZTFRUST_ORTHO);
    chan->nb_setFOV(45, 46);
    EXPECT_EQ(chan->nb_getFrustType(), ZTFRUST_SYMMETRIC);
}

// View offsets set their flag unless all six are 0; the offset view
// matrix is the offset applied in eye space before the view.
TEST(ChannelView, OffsetsTurnTheEyeRelativeToTheView)
{
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    chan->nb_setView(ztVec3(1, 2, 3), ztVec3(30, 0, 0));
    chan->nb_setViewOffsets(ztVec3(0, 0, 0), ztVec3(90, 0, 0));
    ztMatrix view, offset, expected;
    chan->nb_getViewMat(view);
    chan->nb_getOffsetViewMat(offset);
    ztCoord turned;
    turned.xyz.set(1, 2, 3);
    turned.hpr.set(120, 0, 0);
    expected.makeCoord(&turned);
    EXPECT_TRUE(offset.almostEqual(expected, 1e-6f));
    // The eye looks along the offset view's second row, from its fourth.
    ztVec3 dir = chan->zt_getOffsetViewVec(), lod = chan->zt_getLODViewPoint();
    EXPECT_NEAR(dir[0], -std::sin(120 * M_PI / 180), 1e-6);
    EXPECT_NEAR(dir[1], std::cos(120 * M_PI / 180), 1e-6);
    EXPECT_EQ(lod, ztVec3(1, 2, 3));

    chan->nb_setViewOffsets(ztVec3(0, 0, 0), ztVec3(0, 0, 0));
    chan->nb_getOffsetViewMat(offset);
    EXPECT_EQ(offset, view);
    ztVec3 xyz, hpr;
    chan->nb_getViewOffsets(xyz, hpr);
    EXPECT_EQ(hpr, ztVec3(0, 0, 0));
}

// Three displays of one eye that climbs and banks (heading 30, pitch 20,
// roll 10): the left display's offset heading is +45, the centre's 0,
// the right's -45. Each offset turns about the eye's own up, after its
// pitch and roll: the display's up stays the eye's, and its direction
// lies between the eye's forward and right, on the left for +45.
TEST(ChannelView, OffsetHeadingsTurnAboutTheEyesOwnUp)
{
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    chan->nb_setView(ztVec3(1, 2, 3), ztVec3(30, 20, 10));
    ztMatrix view;
    chan->nb_getViewMat(view);
    ztVec3 right, forward, up;
    view.getRow(0, right);
    view.getRow(1, forward);
    view.getRow(2, up);
    struct Display {
        const char *name;
        float heading;
    } displays[] = {{"left", 45}, {"centre", 0}, {"right", -45}};
    for (const Display &d : displays) {
        SCOPED_TRACE(d.name);
        chan->nb_setViewOffsets(ztVec3(0, 0, 0), ztVec3(d.heading, 0, 0));
        ztMatrix m;
        chan->nb_getOffsetViewMat(m);
        ztVec3 dir, dirUp;
        m.getRow(1, dir);
        m.getRow(2, dirUp);
        // Toward the eye's left (-right) for a positive heading.
        const float a = d.heading * (float)M_PI / 180;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(dir[k], std::cos(a) * forward[k] - std::sin(a) * right[k], 1e-6) << k;
            EXPECT_NEAR(dirUp[k], up[k], 1e-6) << k;
        }
    }
}

// A cull polytope culls in place of the frustum, in world space.
TEST(ChannelView, CullPolytopeReplacesTheFrustum)
{
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztPolytope eye, got;
    // Without one, the eye-space frustum.
    EXPECT_EQ(chan->nb_getCullPtope(&got, ZTCHAN_EYE_SPACE), 0);
    ztFrustum base;
    chan->nb_getBaseFrust(&base);
    EXPECT_EQ(got.getNumFacets(), 6);
    for (int i = 0; i < 6; i++) {
        ztPlane a, b;
        got.getFacet(i, &a);
        base.getFacet(i, &b);
        EXPECT_EQ(a.normal, b.normal) << i;
        EXPECT_EQ(a.offset, b.offset) << i;
    }

    // A box -1 < x < 1, 1 < y < 2 in front of the eye: a point at y = 1.5
    // is inside, one at y = 10 (inside the frustum) is not.
    const float facets[4][4] = {{0, -1, 0, -1}, {0, 1, 0, 2}, {-1, 0, 0, 1}, {1, 0, 0, 1}};
    for (int i = 0; i < 4; i++) {
        ztPlane p;
        p.normal.set(facets[i][0], facets[i][1], facets[i][2]);
        p.offset = facets[i][3];
        eye.setFacet(i, &p);
    }
    chan->nb_setView(ztVec3(100, 0, 0), ztVec3(0, 0, 0));
    EXPECT_NE(chan->nb_contains(ztVec3(100, 10, 0)), 0);
    chan->nb_setCullPtope(&eye);
    EXPECT_NE(chan->nb_contains(ztVec3(100, 1.5f, 0)), 0);
    EXPECT_EQ(chan->nb_contains(ztVec3(100, 10, 0)), 0);
    EXPECT_EQ(chan->nb_contains(ztVec3(0, 1.5f, 0)), 0);
    // Moving the view moves the world polytope.
    chan->nb_setView(ztVec3(0, 0, 0), ztVec3(0, 0, 0));
    EXPECT_NE(chan->nb_contains(ztVec3(0, 1.5f, 0)), 0);
    EXPECT_EQ(chan->nb_getCullPtope(&got, ZTCHAN_WORLD_SPACE), 1);
    EXPECT_EQ(got.getNumFacets(), 4);
    chan->nb_setCullPtope(NULL);
    EXPECT_EQ(chan->nb_getCullPtope(&got, ZTCHAN_WORLD_SPACE), 0);
    EXPECT_NE(chan->nb_contains(ztVec3(0, 10, 0)), 0);
}

// The double-precision forms keep the view in double precision, silently:
// read back as given, rounded for the single-precision readers, replaced
// by a single-precision setter, and passed whole to a group sharing the
// view.
TEST(ChannelView, DoublePrecisionFormsKeepDoublePrecision)
{
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztChannel *other = ztNewChan(ztGetPipe(0));
    NotifyCapture cap(ZT_NFY_DEBUG);
    chan->nb_setViewD(ztVec3d(1.0000001, 1e8 + 0.5, 3), ztVec3d(90, 1e-9, 0));
    ztVec3d xyz, hpr;
    chan->nb_getViewD(xyz, hpr);
    EXPECT_EQ(xyz[0], 1.0000001);
    EXPECT_EQ(xyz[1], 1e8 + 0.5);
    EXPECT_EQ(hpr[0], 90.0);
    EXPECT_EQ(hpr[1], 0.0) << "below 1e-7: stored as 0";
    ztVec3 fxyz, fhpr;
    chan->nb_getView(fxyz, fhpr);
    EXPECT_EQ(fxyz[0], 1.0000001f);
    EXPECT_EQ(fxyz[1], (float)(1e8 + 0.5));
    ztMatrix f;
    chan->nb_getViewMat(f);
    EXPECT_EQ(f.mat[3][1], (float)(1e8 + 0.5));

    ztMatrix4d m;
    m.makeTrans(4, 5e9 + 0.25, 6);
    chan->nb_setViewMatD(m);
    ztMatrix4d got;
    chan->nb_getViewMatD(got);
    EXPECT_EQ(got.mat[3][1], 5e9 + 0.25);
    chan->nb_getViewD(xyz, hpr);
    EXPECT_EQ(xyz[1], 5e9 + 0.25);

    // Joining a group sharing the view gives the other channel the view in
    // double precision.
    chan->nb_attach(other);
    other->nb_getViewMatD(got);
    EXPECT_EQ(got.mat[3][1], 5e9 + 0.25);
    chan->nb_setViewD(ztVec3d(7, 1e8 + 0.25, 0), ztVec3d(0, 0, 0));
    other->nb_getViewD(xyz, hpr);
    EXPECT_EQ(xyz[1], 1e8 + 0.25);

    // A single-precision setter replaces the view.
    chan->nb_setView(ztVec3(1, 2, 3), ztVec3(0, 0, 0));
    chan->nb_getViewD(xyz, hpr);
    EXPECT_EQ(xyz[1], 2.0);
    EXPECT_TRUE(cap.lines(ZT_NFY_DEBUG).empty()) << cap.lines(ZT_NFY_DEBUG).front();
}

// The world frustum can be set apart from the view until the next view or
// frustum change; the eye-space frustum stays.
TEST(ChannelView, OrthoXformSetsTheWorldFrustumOnly)
{
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztFrustum src;
    src.makeOrtho(-1, 1, -1, 1);
    ztMatrix m;
    m.makeTrans(0, 50, 0);
    chan->nb_orthoXform(&src, m);
    EXPECT_EQ(chan->nb_getFrustType(), ZTFRUST_ORTHO);
    EXPECT_NE(chan->nb_contains(ztVec3(0, 60, 0)), 0);
    EXPECT_EQ(chan->nb_contains(ztVec3(0, 20, 0)), 0);
    ztFrustum base;
    chan->nb_getBaseFrust(&base);
    EXPECT_EQ(base.getFrustType(), ZTFRUST_SYMMETRIC);
    chan->nb_setView(ztVec3(0, 0, 0), ztVec3(0, 0, 0));
    EXPECT_EQ(chan->nb_getFrustType(), ZTFRUST_SYMMETRIC);
    EXPECT_NE(chan->nb_contains(ztVec3(0, 20, 0)), 0);
}
