// One value that is infinite or not a number somewhere in a scene (a
// billboard position, a coordinate system's matrix, a vertex) leaves every
// other node visible to segments and picks: a setter refuses it with a
// warning, or the bounds leave it out, so that the scene's bound stays a
// finite sphere holding what is drawn.
#include "frametest.h"

#include "support/notifycapture.h"

#include <ztFlux.h>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using zttest::NotifyCapture;

namespace {

const int kW = 64, kH = 48;
const float kInf = std::numeric_limits<float>::infinity();

void drawScene(ztChannel *chan, void *)
{
    ztClearChan(chan);
    ztDrawScene();
}

// A geometry set of one triangle over [x, x + 1] at depth 5, with vertex
// `bad` (0-2, or -1 for none) given `value` on axis `axis`.
ztGeoSet *triangle(float x, int bad = -1, int axis = 0, float value = 0)
{
    float *v = (float *)ztMalloc(9 * sizeof(float), NULL);
    const float corners[9] = {x, 5, -0.5f, x + 1, 5, -0.5f, x + 0.5f, 5, 0.5f};
    for (int i = 0; i < 9; i++)
        v[i] = corners[i];
    if (bad >= 0)
        v[3 * bad + axis] = value;
    ztGeoSet *g = ztNewGSet(NULL);
    ztGSetPrimType(g, ZTGS_TRIS);
    ztGSetNumPrims(g, 1);
    ztGSetAttr(g, ZTGS_COORD3, ZTGS_PER_VERTEX, v, NULL);
    return g;
}

ztGeode *geodeOf(ztGeoSet *g)
{
    ztGeode *geode = ztNewGeode();
    ztAddGSet(geode, g);
    return geode;
}

// A billboard of one triangle about its position.
ztBillboard *billboard()
{
    ztBillboard *bb = ztNewBboard();
    ztAddGSet((ztGeode *)bb, triangle(-0.5f));
    return bb;
}

struct BadCase {
    const char *name;
    const char *warning; // the refusal's text; NULL when nothing is refused
    std::function<ztNode *()> make;
};

} // namespace

TEST(NotFinite, OneBadValueLeavesEveryOtherNodeHitAndPicked)
{
    frametest::startLibrary();
    ztChannel *chan = frametest::windowedChannel(ztNewScene(), drawScene);

    const BadCase cases[] = {
        {"billboard given an infinite position",
         "ztBillboard::nb_setPos() Values not finite: ignored.",
         [] {
             ztBillboard *bb = billboard();
             ztVec3 at(3, 0, 0), inf(kInf, 0, 0);
             ztBboardPos(bb, 0, &at);
             ztBboardPos(bb, 0, &inf);
             ztVec3 kept;
             ztGetBboardPos(bb, 0, &kept);
             EXPECT_EQ(kept[0], 3) << "the refused position is not taken";
             return (ztNode *)bb;
         }},
        {"billboard whose position flux holds infinity", NULL,
         [] {
             ztBillboard *bb = billboard();
             ztFlux *flux = ztNewFlux(sizeof(ztVec3), 1, NULL);
             *static_cast<ztVec3 *>(flux->getCurData()) = ztVec3(kInf, 0, 0);
             ztBboardPosFlux(bb, flux);
             return (ztNode *)bb;
         }},
        {"SCS made from an infinite matrix", "ztNewSCS() Matrix not finite: the identity is used.",
         [] {
             ztMatrix m;
             m.makeIdent();
             m.mat[3][0] = kInf;
             ztSCS *scs = ztNewSCS(&m);
             ztGetSCSMat(scs, &m);
             EXPECT_EQ(m.mat[3][0], 0) << "the bad matrix is not taken";
             ztAddChild((ztGroup *)scs, (ztNode *)geodeOf(triangle(3)));
             return (ztNode *)scs;
         }},
        {"double SCS made from a matrix that is no number",
         "ztNewDoubleSCS() Matrix not finite: the identity is used.",
         [] {
             ztMatrix4d m;
             m.makeIdent();
             m.mat[1][1] = NAN;
             ztDoubleSCS *scs = ztNewDoubleSCS(&m);
             ztAddChild((ztGroup *)scs, (ztNode *)geodeOf(triangle(3)));
             return (ztNode *)scs;
         }},
        {"double SCS beyond single precision", NULL,
         [] {
             ztMatrix4d m;
             m.makeIdent();
             m.mat[3][0] = 1e39; // its single-precision bound is infinite
             ztDoubleSCS *scs = ztNewDoubleSCS(&m);
             ztAddChild((ztGroup *)scs, (ztNode *)geodeOf(triangle(3)));
             return (ztNode *)scs;
         }},
        {"geometry set with a vertex that is no number", NULL,
         [] { return (ztNode *)geodeOf(triangle(3, 1, 1, NAN)); }},
        {"geometry set with an infinite vertex", NULL,
         [] { return (ztNode *)geodeOf(triangle(3, 0, 2, -kInf)); }},
    };

    ztScene *last = NULL;
    for (const BadCase &c : cases) {
        for (bool badFirst : {true, false}) {
            const std::string where =
                std::string(c.name) + (badFirst ? ", before the good geode" : ", after it");
            NotifyCapture notes(ZT_NFY_WARN);
            ztNode *bad = c.make();
            if (c.warning) {
                EXPECT_TRUE(notes.has(c.warning)) << where;
            } else {
                EXPECT_EQ(notes.count(ZT_NFY_WARN), 0u) << where;
            }
            // The good geode: a lit quad in the middle of the view.
            ztGeode *good = frametest::litGeode({-1, -1, 1, 1, 5});
            ztScene *scene = ztNewScene();
            ztGroup *group = ztNewGroup();
            ztAddChild((ztGroup *)scene, (ztNode *)group);
            ztAddChild(group, badFirst ? bad : (ztNode *)good);
            ztAddChild(group, badFirst ? (ztNode *)good : bad);
            ztChanScene(chan, scene);
            if (last)
                ztDelete(last);
            last = scene;

            ASSERT_GE(ztFrame(), 0) << where;
            const uint32_t centre =
                frametest::readPixels(GL_BACK, kW, kH)[(size_t)(kH / 2) * kW + kW / 2] & 0xffffff;
            EXPECT_NE(centre, 0u) << where << ": the good geode is drawn";

            ztSphere s;
            ztGetNodeBSphere((ztNode *)scene, &s);
            EXPECT_TRUE(std::isfinite(s.center[0]) && std::isfinite(s.center[1]) &&
                        std::isfinite(s.center[2]) && std::isfinite(s.radius) && s.radius > 0)
                << where << ": the scene's bound";

            // A segment along the line of sight through the good geode.
            ztSegSet ss = {};
            ss.segMode = ZTSS_TRIS;
            ss.segIsectMask = 0xffffffffu;
            ss.activeSegs = 1;
            ss.segments[0].pos.set(0.1f, -10, 0.2f);
            ss.segments[0].dir.set(0, 1, 0);
            ss.segments[0].length = 100;
            ztHit **hits[ZT_MAX_SEGS];
            ASSERT_EQ(ztNodeIsectSegs((ztNode *)scene, &ss, hits), 1) << where;
            EXPECT_EQ(hits[0][0]->node, (void *)good) << where;
            EXPECT_NEAR(hits[0][0]->point[1], 5, 1e-5) << where;

            ztHit **picked = NULL;
            ASSERT_EQ(ztChanPick(chan, ZTSS_TRIS, 0.5f, 0.5f, 0, &picked), 1) << where;
            EXPECT_EQ(picked[0]->node, (void *)good) << where;
        }
    }
}
