// A channel seen through its view offsets (an eye displaced and turned
// from the view, as one display of several) shows what the same channel
// shows when given its offset view as a plain matrix, without offsets:
// a terrain, earth/sky with and without a cloud layer, billboards of the
// toolkit's own and of an OpenFlight file written by OpenSceneGraph, and
// half-transparent quads in bins sorted back to front and front to back;
// and a double-precision view far from the origin turned by its offsets
// shows what its offset view composed in double precision shows, and
// what the same scene and view show at the origin.
#include "multiwin.h"

#include "../terrain/grid.h"
#include "frametest.h"
#include "support/child.h"
#include "support/tempdir.h"

#include <zt.h>
#include <ztBillboard.h>
#include <ztEarthSky.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztdu.h>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using frametest::block;

namespace {

const int kW = 160, kH = 120;

// A geode of one unlit quad in the x-z plane at depth y, facing -Y, of
// colour rgba; half transparent quads blend.
ztGeode *quad(float x0, float z0, float x1, float z1, float y, const float rgba[4])
{
    ztGeoState *state = new ztGeoState;
    state->setMode(ZTSTATE_ENLIGHTING, 0);
    if (rgba[3] < 1.0f)
        state->setMode(ZTSTATE_TRANSPARENCY, ZTTR_BLEND_ALPHA);
    ztGeoSet *set = new ztGeoSet;
    set->setPrimType(ZTGS_QUADS);
    set->setNumPrims(1);
    set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX,
                 block<float>({x0, y, z0, x1, y, z0, x1, y, z1, x0, y, z1}), NULL);
    set->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, block<float>({rgba[0], rgba[1], rgba[2], rgba[3]}),
                 NULL);
    set->setGState(state);
    ztGeode *geode = ztNewGeode();
    ztAddGSet(geode, set);
    return geode;
}

ztScene *sceneOf(std::initializer_list<ztNode *> nodes)
{
    ztScene *scene = ztNewScene();
    for (ztNode *n : nodes)
        ztAddChild((ztGroup *)scene, n);
    return scene;
}

// A terrain 20000 units wide of coloured faces, four levels deep.
ztScene *terrainScene()
{
    terraintest::Grid g;
    g.quads = 8;
    g.levels = 4;
    g.kinds = ZTASD_COLORS;
    terraintest::Forest forest = terraintest::buildGrid(g);
    terraintest::scale(forest, 2500.0f);
    return sceneOf({(ztNode *)terraintest::nodeOf(forest)});
}

// An axial billboard and one turned about its point (viewer's up kept),
// 6 ahead of the origin.
ztGroup *billboards()
{
    const float orange[4] = {1, 0.5f, 0, 1}, blue[4] = {0.1f, 0.7f, 1, 1};
    ztBillboard *axial = ztNewBboard(), *point = ztNewBboard();
    ztAddGSet((ztGeode *)axial, ztGetGSet(quad(-1.5f, -1, 0.5f, 1, 0, orange), 0));
    ztAddGSet((ztGeode *)point, ztGetGSet(quad(-0.5f, -1.25f, 1.5f, 0.25f, 0, blue), 0));
    ztBboardMode(point, ZTBB_ROT, ZTSPRITE_FACE_VIEWER_UP);
    ztVec3 a(-1, 6, 0), p(1.5f, 6, 0.5f);
    ztBboardPos(axial, 0, &a);
    ztBboardPos(point, 0, &p);
    ztGroup *g = ztNewGroup();
    ztAddChild(g, (ztNode *)axial);
    ztAddChild(g, (ztNode *)point);
    return g;
}

ztScene *billboardScene() { return sceneOf({(ztNode *)billboards()}); }

// The billboards of an OpenFlight file that OpenSceneGraph's writer made
// (an axial one and one turned about its point), 6 ahead of the origin.
ztScene *fltBillboardScene(const zttest::TempDir &dir)
{
    const std::string path = dir.path("billboards.flt");
    zttest::commandOutput("ASAN_OPTIONS=detect_leaks=0 OSG_NOTIFY_LEVEL=FATAL " ZT_MAKE_FLT_OSG
                          " " + path + " 16.1 billboards");
    ztNode *root = ztdLoadFile(path.c_str());
    if (root == NULL)
        return NULL;
    ztDCS *at = ztNewDCS();
    ztDCSTrans(at, 0, 6, 0);
    ztAddChild((ztGroup *)at, root);
    return sceneOf({(ztNode *)at});
}

// Two half-transparent quads, red in front at y = 0 and green behind at
// y = 1, overlapping in x from -1 to 1.
ztGroup *binQuads()
{
    const float red[4] = {1, 0, 0, 0.5f}, green[4] = {0, 1, 0, 0.5f};
    ztGroup *g = ztNewGroup();
    ztAddChild(g, (ztNode *)quad(-3, -1.5f, 1, 1.5f, 0, red));
    ztAddChild(g, (ztNode *)quad(-1, -1, 3, 1, 1, green));
    return g;
}

ztScene *binScene() { return sceneOf({(ztNode *)binQuads()}); }

// A tent of sky, horizon and ground; with a cloud layer from 1000 to
// 1400 (no blend zones), the sky under it tinted.
ztEarthSky *tent(bool clouds)
{
    ztEarthSky *e = ztNewESky();
    ztESkyMode(e, ZTESKY_CLEAR_METHOD, ZTESKY_CLEAR_FULL_TENT);
    if (clouds) {
        ztESkyAttr(e, ZTESKY_CLOUD_BOTTOM, 1000);
        ztESkyAttr(e, ZTESKY_CLOUD_TOP, 1400);
        ztESkyAttr(e, ZTESKY_LOWER_BLEND_BOTTOM, 1000);
        ztESkyAttr(e, ZTESKY_UPPER_BLEND_TOP, 1400);
        ztESkyColor(e, ZTESKY_CLOUD_BOTTOM, 0.6f, 0.6f, 0.65f, 1);
    }
    return e;
}

// What a case draws: its scene, its earth/sky, the sort of the
// transparent bin, its near and far and its frustum's half width at the
// near plane (the height three quarters of it).
struct Kind {
    const char *name;
    ztScene *scene;
    ztEarthSky *esky;
    int binSort;
    float nearD, farD, halfWidth;
};

struct Case {
    const Kind *kind;
    ztVec3 xyz, hpr;       // the view
    ztVec3 offXyz, offHpr; // its offsets
};

void setUp(ztChannel *chan, const Kind &k)
{
    ztChanScene(chan, k.scene);
    ztChanESky(chan, k.esky);
    ztChanBinSort(chan, 1, k.binSort, NULL);
    ztChanNearFar(chan, k.nearD, k.farD);
    const float w = k.halfWidth * k.nearD;
    ztMakePerspChan(chan, -w, w, -0.75f * w, 0.75f * w);
}

std::string describe(const Case &c)
{
    char s[256];
    snprintf(s, sizeof s, "%s: view (%g %g %g, %g %g %g), offsets (%g %g %g, %g %g %g)",
             c.kind->name, c.xyz[0], c.xyz[1], c.xyz[2], c.hpr[0], c.hpr[1], c.hpr[2],
             c.offXyz[0], c.offXyz[1], c.offXyz[2], c.offHpr[0], c.offHpr[1], c.offHpr[2]);
    return s;
}

const uint32_t kMagenta = 0xff00ffu;

// Both of the window's buffers magenta, so that what a frame leaves
// undrawn shows as such.
void fillMagenta(ztPipeWindow *pw)
{
    ztSelectPWin(pw);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glDrawBuffer(GL_FRONT_AND_BACK);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
}

// The pixels a picture shows of its subject: neither black nor magenta.
int shown(const std::vector<uint32_t> &picture)
{
    int n = 0;
    for (uint32_t p : picture)
        n += (p & 0xffffffu) != 0 && (p & 0xffffffu) != kMagenta;
    return n;
}

} // namespace

// Each case's picture through the view and its offsets against the
// picture of the same channel given the composed offset view
// (ztGetChanOffsetViewMat) as its view matrix, with no offsets: they
// agree in every pixel.
TEST(ViewOffsets, EveryKindShowsWhatItsOffsetViewShowsAsAMatrix)
{
    multiwin::startLibrary();
    zttest::TempDir dir;
    ztScene *flt = fltBillboardScene(dir);
    ASSERT_NE(flt, nullptr) << "the OpenFlight billboards load";

    ztEarthSky *black = ztNewESky();
    const Kind terrain = {"terrain", terrainScene(), black, ZTSORT_BACK_TO_FRONT, 10, 60000, 0.5f};
    const Kind sky = {"earth/sky", sceneOf({}), tent(false), ZTSORT_BACK_TO_FRONT, 1, 1000, 0.5f};
    const Kind clouds = {"earth/sky under a cloud layer", sceneOf({}), tent(true),
                         ZTSORT_BACK_TO_FRONT, 1, 100000, 0.5f};
    const Kind boards = {"billboards", billboardScene(), black, ZTSORT_BACK_TO_FRONT, 1, 100,
                         1.0f};
    const Kind fltBoards = {"OpenFlight billboards", flt, black, ZTSORT_BACK_TO_FRONT, 1, 100,
                            1.0f};
    const Kind backToFront = {"bin sorted back to front", binScene(), black,
                              ZTSORT_BACK_TO_FRONT, 1, 100, 0.5f};
    const Kind frontToBack = {"bin sorted front to back", binScene(), black,
                              ZTSORT_FRONT_TO_BACK, 1, 100, 0.5f};

    const ztVec3 zero(0, 0, 0);
    const std::vector<Case> cases = {
        {&terrain, {10000, 10000, 2000}, {45, -18, 0}, zero, {-30, 0, 0}},
        {&terrain, {1000, 1000, 2000}, {-45, -18, 0}, zero, {30, 0, 0}},
        {&terrain, {1000, 1000, 1000}, {-45, -5, 0}, {-3000, 2000, 1000}, zero},
        {&terrain, {3000, 3000, 1500}, {-30, -10, 5}, {400, -200, 300}, {20, -10, 8}},
        {&sky, {0, 0, 100}, {10, -5, 3}, zero, {45, 20, 10}},
        {&sky, {0, 0, 100}, {0, 8, 0}, {0, 0, 60}, {-30, 0, 15}},
        {&clouds, {0, 0, 960}, {0, 5, 10}, zero, {30, 10, 0}},
        {&clouds, {0, 0, 960}, {-10, 3, -5}, {0, 0, 5}, {0, -10, 5}},
        {&clouds, {0, 0, 960}, {20, 5, -4}, {0, 10, 80}, {0, 0, 0}},
        {&boards, zero, zero, {5, -2, 1}, {30, 0, 0}},
        {&boards, zero, {10, 0, 0}, {-4, 1, -1}, {-20, 5, 10}},
        {&fltBoards, zero, zero, {5, -2, 1}, {30, 0, 0}},
        {&fltBoards, zero, zero, {-5, -1, 2}, {-30, 0, 20}},
        {&backToFront, {8, -10, 0}, zero, {-8, 0, 0}, zero},
        {&backToFront, {8, -10, 0}, {5, 0, 0}, {-8, 0, 0}, {-5, 0, 0}},
        {&frontToBack, {8, -10, 0}, {-5, 0, 0}, {-8, 0, 0}, {5, 0, 0}},
        {&frontToBack, {8, -10, 0}, zero, {-8, 0, 0}, zero},
    };

    multiwin::Rig rig(multiwin::kAlone, terrain.scene, kW, kH);
    ztChannel *chan = rig.channel(0);
    // A terrain is first drawn some frames after it is first met.
    rig.frames(4);
    for (const Case &c : cases) {
        const std::string name = describe(c);
        setUp(chan, *c.kind);
        ztChanView(chan, &c.xyz, &c.hpr);
        ztChanViewOffsets(chan, &c.offXyz, &c.offHpr);
        fillMagenta(rig.window(0));
        rig.frames(3);
        const std::vector<uint32_t> seen = rig.pixels(0);

        ztMatrix m;
        ztGetChanOffsetViewMat(chan, &m);
        ztChanViewOffsets(chan, &zero, &zero);
        ztChanViewMat(chan, &m);
        fillMagenta(rig.window(0));
        rig.frames(3);
        const std::vector<uint32_t> want = rig.pixels(0);

        EXPECT_EQ(multiwin::differing(seen, want), 0) << name;
        EXPECT_GT(shown(want), kW * kH / 40) << name << ": something is in view";
    }
    multiwin::expectNoGLError("the frames");
}

namespace {

// A far case's scene: `inner` carried to `origin` by a double-precision
// transform.
ztScene *carried(ztNode *inner, const ztVec3d &origin)
{
    ztDoubleDCS *at = ztNewDoubleDCS();
    ztDoubleDCSTrans(at, origin[0], origin[1], origin[2]);
    ztAddChild((ztGroup *)at, inner);
    return sceneOf({(ztNode *)at});
}

// A red quad near and a green one far, the LOD switching from one to the
// other 10 from its centre, 6 ahead of the origin.
ztNode *lodNode()
{
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    ztLOD *lod = ztNewLOD();
    ztLODRange(lod, 0, 0);
    ztLODRange(lod, 1, 10);
    ztLODRange(lod, 2, 1000);
    const ztVec3 centre(0, 6, 0);
    ztLODCenter(lod, &centre);
    ztAddChild((ztGroup *)lod, (ztNode *)quad(-2, -1.5f, 2, 1.5f, 6, red));
    ztAddChild((ztGroup *)lod, (ztNode *)quad(-2, -1.5f, 2, 1.5f, 6, green));
    return (ztNode *)lod;
}

// The offset view a double view and its offsets compose, in double
// precision: the offsets' turn and move (as single-precision values give
// them) applied in the eye's frame before the view.
ztMatrix4d composedOffsetView(ztChannel *chan, const ztVec3 &offXyz, const ztVec3 &offHpr)
{
    ztMatrix off;
    off.makeEuler(offHpr[0], offHpr[1], offHpr[2]);
    off.setRow(3, offXyz);
    ztMatrix4d offD, view, composed;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            offD.mat[i][j] = off.mat[i][j];
    ztGetChanViewMatD(chan, &view);
    composed.mult(offD, view);
    return composed;
}

} // namespace

// A view held in double precision far from the origin, turned and moved
// by its offsets, draws what the same channel draws given the offset view
// composed in double precision as its view matrix, and what the same
// scene and view draw moved to the origin: billboards, a LOD switching
// with the offset eye's distance, and bins sorted by it. The view comes
// by ztChanViewD 10^7 out; by ztChanViewMatD of a single-precision turn
// at a whole-metre position (a view single precision holds exactly),
// 10^6 and 10^7 out; and to a member of the leader's share group, which
// turns and moves it by offsets of its own.
TEST(ViewOffsets, FarDoubleViewShowsWhatItsDoubleOffsetViewShows)
{
    multiwin::startLibrary();
    // Each kind's scene about an origin, the sort of its transparent bin,
    // its frustum's half width at the near plane, and how far back of the
    // cases' views its eye stands.
    struct FarKind {
        const char *name;
        std::function<ztNode *()> inner;
        int binSort;
        float halfWidth, back;
    };
    const FarKind kinds[] = {
        {"billboards", [] { return (ztNode *)billboards(); }, ZTSORT_BACK_TO_FRONT, 0.5f, 0},
        {"LOD", lodNode, ZTSORT_BACK_TO_FRONT, 0.5f, 0},
        {"bin sorted back to front", [] { return (ztNode *)binQuads(); }, ZTSORT_BACK_TO_FRONT,
         0.5f, 6},
        {"bin sorted front to back", [] { return (ztNode *)binQuads(); }, ZTSORT_FRONT_TO_BACK,
         0.5f, 6},
    };
    // The view about a scene's origin, and its offsets: a move alone, a
    // heading, a pitch, a roll, and all of them with a move. The LOD's
    // offset eyes stand 7 or at least 14 from its centre: the near and
    // the far child, clear of the switch even where single precision
    // rounds the eye.
    const ztVec3 zero(0, 0, 0);
    const struct {
        const char *name;
        ztVec3 xyz, hpr, offXyz, offHpr;
    } offsets[] = {
        {"a move", {0.25f, -6, 0.5f}, {3, -2, 1}, {-1.5f, -5, 0.75f}, zero},
        {"a heading", {0.25f, -1, 0.5f}, {3, -2, 1}, zero, {15, 0, 0}},
        {"a pitch", {0.25f, -1, 1.5f}, {-4, 0, 2}, zero, {0, -12, 0}},
        {"a roll", {0.25f, -1, 0.5f}, {3, 5, 1}, zero, {0, 0, 25}},
        {"a turn and a move", {8, -10, 0.5f}, {5, 2, -1}, {-8, 0, 1}, {-6, 3, 4}},
        {"a turn and a move away", {2, -2, 1}, {-2, 1, 0}, {3, -6, -0.5f}, {15, -5, 10}},
    };
    // How the view is given: as a position and angles in double
    // precision, or as a double matrix of a single-precision turn at the
    // case's position rounded to whole metres; to the channel drawn, or
    // to the leader of its share group.
    enum Given { kViewD, kWholeMetreMatD };
    const struct {
        const char *name;
        Given given;
        bool member;
        double out;
    } forms[] = {
        {"ztChanViewD 10^7 out", kViewD, false, 1e7},
        {"ztChanViewMatD, whole metres, 10^6 out", kWholeMetreMatD, false, 1e6},
        {"ztChanViewMatD, whole metres, 10^7 out", kWholeMetreMatD, false, 1e7},
        {"a share-group member, whole metres, 10^7 out", kWholeMetreMatD, true, 1e7},
    };
    const ztVec3d nearOrigin(3, 2, 1);

    // Two channels side by side, the second in the first's share group
    // (view, projection, near and far, scene and earth/sky; not the
    // offsets).
    const multiwin::Setup twoChannels = {"two channels", 1, false, -1, -1, {}, 2};
    multiwin::Rig rig(twoChannels, sceneOf({}), 2 * kW, kH);
    ztChannel *leader = rig.channel(0), *member = rig.channel(1);
    ASSERT_EQ(ztAttachChan(leader, member), 1);
    ztChanESky(leader, ztNewESky());
    ztChanNearFar(leader, 1, 100);
    for (ztChannel *c : {leader, member})
        // LOD ranges as given, whatever the window's size.
        ztChanLODAttr(c, ZTCHANLOD_FOV_WEIGHT, 0);
    int lodNear = 0, lodFar = 0;
    for (const auto &form : forms) {
        const ztVec3d farOrigin(form.out + 3, form.out + 2, 1);
        ztChannel *drawn = form.member ? member : leader;
        const int column = form.member ? 1 : 0;
        for (const FarKind &k : kinds) {
            ztScene *nearScene = carried(k.inner(), nearOrigin);
            ztScene *farScene = carried(k.inner(), farOrigin);
            for (ztChannel *c : {leader, member})
                ztChanBinSort(c, 1, k.binSort, NULL);
            ztMakePerspChan(leader, -k.halfWidth, k.halfWidth, -0.75f * k.halfWidth,
                            0.75f * k.halfWidth);
            for (const auto &o : offsets) {
                const std::string name =
                    std::string(form.name) + ", " + k.name + ", " + o.name;
                auto picture = [&](ztScene *scene, const ztVec3d &origin) {
                    ztChanScene(leader, scene);
                    ztVec3d xyz(o.xyz[0], o.xyz[1] - k.back, o.xyz[2]);
                    if (form.given == kViewD) {
                        const ztVec3d hpr(o.hpr[0], o.hpr[1], o.hpr[2]);
                        xyz += origin;
                        ztChanViewD(leader, &xyz, &hpr);
                    } else {
                        ztMatrix turn;
                        turn.makeEuler(o.hpr[0], o.hpr[1], o.hpr[2]);
                        ztMatrix4d m;
                        for (int i = 0; i < 4; i++)
                            for (int j = 0; j < 4; j++)
                                m.mat[i][j] = turn.mat[i][j];
                        m.setRow(3, ztVec3d(origin[0] + std::round(xyz[0]), origin[1] + std::round(xyz[1]),
                                            origin[2] + std::round(xyz[2])));
                        ztChanViewMatD(leader, &m);
                    }
                    ztChanViewOffsets(leader, form.member ? &zero : &o.offXyz,
                                      form.member ? &zero : &o.offHpr);
                    ztChanViewOffsets(member, form.member ? &o.offXyz : &zero,
                                      form.member ? &o.offHpr : &zero);
                    fillMagenta(rig.window(0));
                    rig.frames(2);
                    return rig.columnPixels(0, column);
                };
                const std::vector<uint32_t> atOrigin = picture(nearScene, nearOrigin);
                const std::vector<uint32_t> far = picture(farScene, farOrigin);

                const ztMatrix4d composed = composedOffsetView(drawn, o.offXyz, o.offHpr);
                ztChanViewOffsets(drawn, &zero, &zero);
                ztChanViewMatD(drawn, &composed);
                fillMagenta(rig.window(0));
                rig.frames(2);
                const std::vector<uint32_t> asMatrix = rig.columnPixels(0, column);

                EXPECT_EQ(multiwin::differing(far, asMatrix), 0)
                    << name << ": against the offset view as a double matrix";
                EXPECT_EQ(multiwin::differing(far, atOrigin), 0)
                    << name << ": against the same scene and view at the origin";
                EXPECT_GT(shown(atOrigin), kW * kH / 40) << name << ": something is in view";
                if (std::string(k.name) != "LOD")
                    continue;
                const bool red = multiwin::exactly(atOrigin, 0x0000ffu) > 0;
                const bool green = multiwin::exactly(atOrigin, 0x00ff00u) > 0;
                EXPECT_NE(red, green) << name << ": one child of the LOD shows";
                lodNear += red;
                lodFar += green;
            }
        }
    }
    EXPECT_GT(lodNear, 0) << "some offset eye sees the LOD's near child";
    EXPECT_GT(lodFar, 0) << "some offset eye sees the LOD's far child";
    multiwin::expectNoGLError("the frames");
}
