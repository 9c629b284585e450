// Terrain nodes: the node's own settings, the channels a frame records and
// when they are evaluated, the evaluation frustum and LOD scale, what two
// channels side by side draw, and channels the tables were never sized
// for.
#include "../terrain/forest.h"

#include "support/gltest.h"
#include "support/notifycapture.h"

#include <zt.h>
#include <ztASD.h>
#include <ztFrustum.h>
#include <ztGeoSet.h>
#include <ztList.h>
#include <ztMemory.h>
#include <ztPolytope.h>

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

using terraintest::attrValue;
using terraintest::Forest;
using terraintest::Grid;
using terraintest::nodeOf;

namespace {

const int kScreenW = 1280, kScreenH = 1024;

void startLibrary()
{
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}

Forest colourGrid(int quads)
{
    Grid g;
    g.quads = quads;
    g.levels = 4;
    g.kinds = ZTASD_COLORS;
    return terraintest::buildGrid(g);
}

// A scene holding a DCS over the node.
ztDCS *sceneFor(ztASD *asd, ztChannel *const *chans, int n)
{
    ztScene *scene = ztNewScene();
    ztDCS *dcs = ztNewDCS();
    ztAddChild((ztGroup *)scene, (ztNode *)dcs);
    ztAddChild((ztGroup *)dcs, (ztNode *)asd);
    for (int i = 0; i < n; i++)
        ztChanScene(chans[i], scene);
    return dcs;
}

// The number of children the channel's cull would draw.
int activeCount(ztASD *asd, ztChannel *chan)
{
    ztList *list = ztNewList(sizeof(void *), 4, NULL);
    ztGetASDActiveGeom(asd, chan, list);
    const int n = ztGetNum(list);
    ztDelete(list);
    return n;
}

} // namespace

// The node's own settings and their warnings, in one table.
TEST(ASDNode, SettingsAndTheirWarnings)
{
    startLibrary();
    ztASD *asd = nodeOf(colourGrid(2));
    ztGeoState *states[2] = {ztNewGState(NULL), ztNewGState(NULL)};
    ztASDGStates(asd, states, 2);
    ztTerrainLODRange lods[5] = {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}};
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    struct Case {
        const char *name;
        std::function<void()> run;
        std::string warning; // "" for none
    };
    const std::vector<Case> cases = {
        {"geometry state 1", [&] { EXPECT_EQ(ztGetASDGState(asd, 1), states[1]); }, ""},
        {"geometry state at the count",
         [&] { EXPECT_EQ(ztGetASDGState(asd, 2), nullptr); },
         "ztASD:getGState() bad index 2, max is 1"},
        {"geometry state -1", [&] { EXPECT_EQ(ztGetASDGState(asd, -1), nullptr); },
         "ztASD:getGState() bad index -1, max is 1"},
        {"5 LOD ranges give 5 rings and 6 boxes",
         [&] {
             ztASDAttr(asd, ZTASD_ATTR_LOD_RANGES, 0, 5, lods);
             ztASDEnableClipRings(asd);
             EXPECT_EQ(ztGetASDNumClipRings(asd), 5);
             EXPECT_EQ(ztMemory::getSize(asd->zt_getRingBoxes()), 6 * sizeof(ztBox));
         },
         ""},
        {"INT_MAX clip rings: the count asked, the rings kept",
         [&] {
             ztASDNumClipRings(asd, INT_MAX);
             EXPECT_EQ(ztGetASDNumClipRings(asd), 5);
         },
         "ztASD::setNumClipRings() cannot allocate 2147483648 boxes for 2147483647 clip rings."},
        {"sync group 0",
         [&] {
             const unsigned int g = ztGetASDSyncGroup(asd);
             ztASDSyncGroup(asd, 0);
             EXPECT_EQ(ztGetASDSyncGroup(asd), g);
             EXPECT_STREQ(ztGetFluxSyncGroupName(g), "ztASD");
             EXPECT_EQ(ztGetFluxSyncGroup(asd->zt_getOutputFlux()), g);
         },
         "ztASD::setSyncGroup() - A ztASD can not belong to sync group 0."},
        {"an unnamed sync group",
         [&] { ztASDSyncGroup(asd, 100000); },
         "ztASD::setSyncGroup() - 100000 is not a named sync group."},
        {"cull enlargement",
         [&] {
             ztASDCullEnlarge(asd, 20, 0.25f, 2);
             float f, n, r;
             asd->nb_getCullEnlarge(&f, &n, &r);
             EXPECT_EQ(f, 20.0f);
             EXPECT_EQ(n, 0.25f);
             EXPECT_EQ(r, 2.0f);
         },
         ""},
        {"clone outside a clone buffer",
         [&] { EXPECT_EQ(asd->nb_clone(), (ztNode *)asd); }, ""},
        {"update 152 reaches a copy",
         [&] {
             ztBuffer *other = ztNewBuffer();
             ztASD *copy = static_cast<ztASD *>(asd->zt_bufferClone(other));
             EXPECT_EQ(copy->zt_getTerrain(), asd->zt_getTerrain());
             ztASDLODStateIndex(asd, 3);
             EXPECT_EQ(copy->nb_getLODStateIndex(), -1);
             copy->zt_applyUpdate(asd, ztASD::UPDATE_LOD_STATE_INDEX);
             EXPECT_EQ(copy->nb_getLODStateIndex(), 3);
             delete copy;
             EXPECT_NE(asd->zt_getTerrain(), nullptr) << "the source keeps the terrain";
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cap.clear();
        c.run();
        if (c.warning.empty())
            EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);
        else
            EXPECT_TRUE(cap.has(c.warning)) << "warnings: " << cap.messages().size();
    }
}

// Inside a clone operation the clone carries a terrain of its own on the
// source's data, configured: it evaluates to the source's triangles.
TEST(ASDNode, CloneSharesTheTerrainData)
{
    startLibrary();
    ztASD *asd = nodeOf(colourGrid(2));
    _ztCloneBuffer = _ztCurrentBuffer;
    ztASD *clone = static_cast<ztASD *>(asd->nb_clone());
    _ztCloneBuffer = NULL;
    ASSERT_NE(clone, asd);
    ztTerrain *a = asd->zt_getTerrain(), *b = clone->zt_getTerrain();
    ASSERT_NE(a, b);
    EXPECT_EQ(a->verts, b->verts);
    EXPECT_EQ(a->faces, b->faces);
    EXPECT_EQ(a->getNumBaseFaces(), b->getNumBaseFaces());
    ztBox ba, bb;
    a->getBBox(&ba);
    b->getBBox(&bb);
    EXPECT_EQ(ba.min, bb.min);
    EXPECT_EQ(ba.max, bb.max);
    for (ztTerrain *t : {a, b}) {
        t->beginMesh();
        t->setEyePoint(ztVec3(0.5f, 0.5f, 1), ztVec3(0, 0, 0));
        t->evaluateMesh(0, 1, 1.0f);
        t->endMesh();
    }
    EXPECT_EQ(a->cursor.numOut, b->cursor.numOut);
    EXPECT_GT(b->cursor.numOut, 2 * 2 * 2) << "the clone refines";
}

// The frame loop's latency and what a frame records: frame 4 from the
// start evaluates frame 2's record, later frames the record of two frames
// earlier; two channels get children 0 and 1; a channel walked twice in a
// row is recorded once; a channel with attached channels records nothing
// and culls their children.
TEST(ASDFrame, LatencyAndRecordedChannels)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztChannel *chans[3] = {ztNewChan(pipe), ztNewChan(pipe), ztNewChan(pipe)};
    ztASD *asd = nodeOf(colourGrid(4));
    sceneFor(asd, chans, 2);
    ztVec3 xyz(2, -10, 3), hpr(0, -10, 0);
    for (ztChannel *c : chans)
        ztChanView(c, &xyz, &hpr);
    ztGroup *group = asd->zt_getGroup();

    // Channel 1 sees the terrain in some frames only: each frame from the
    // fourth shows what was recorded two frames earlier.
    ztScene *scene = ztGetChanScene(chans[0]);
    struct Row {
        int frame;
        bool second;  // channel 1 walks the scene
        int children; // of the internal group after the frame
    };
    const Row rows[] = {{1, false, 0}, {2, true, 0}, {3, false, 0}, {4, false, 2},
                        {5, true, 1},  {6, true, 1}, {7, true, 2},  {8, true, 2}};
    for (const Row &r : rows) {
        SCOPED_TRACE("frame " + std::to_string(r.frame));
        ztChanScene(chans[1], r.second ? scene : NULL);
        ztFrame();
        EXPECT_EQ(group->nb_getNumChildren(), r.children);
        EXPECT_EQ(asd->zt_getChannelChild(ztGetId(chans[0])), 0);
        EXPECT_EQ(asd->zt_getChannelChild(ztGetId(chans[1])), r.second ? 1 : -1);
        EXPECT_EQ(activeCount(asd, chans[0]), r.children > 0 ? 1 : 0);
    }
    EXPECT_EQ(activeCount(asd, chans[2]), 0) << "channel 2 sees no terrain";

    // Channel 2 takes the scene in frame 9: its child comes in frame 11.
    ztChanScene(chans[2], scene);
    for (int f = 9; f <= 11; f++) {
        ztFrame();
        EXPECT_EQ(asd->zt_getChannelChild(ztGetId(chans[2])), 2);
        EXPECT_EQ(group->nb_getNumChildren(), f < 11 ? 2 : 3) << "frame " << f;
    }

    // A channel walked twice in a row is recorded once.
    ztSync();
    chans[2]->zt_callASDFunc();
    const int l = asd->zt_getRecord(0)->numChans == 3 ? 0 : 1;
    EXPECT_EQ(asd->zt_getRecord(l)->numChans, 3);
    EXPECT_EQ(asd->zt_getChannelChild(ztGetId(chans[2])), 2);
    ztFrame();

    // Channel 0 attached to 1 and 2: records nothing, culls their
    // children in that order.
    ztASDattachChan(chans[0], chans[1]);
    ztASDattachChan(chans[0], chans[2]);
    ztFrame();
    EXPECT_EQ(asd->zt_getChannelChild(ztGetId(chans[0])), -1);
    ztList *list = ztNewList(sizeof(void *), 4, NULL);
    ztGetASDActiveGeom(asd, chans[0], list);
    ASSERT_EQ(ztGetNum(list), 2);
    EXPECT_EQ(ztGet(list, 0), group->nb_getChild(asd->zt_getChannelChild(ztGetId(chans[1]))));
    EXPECT_EQ(ztGet(list, 1), group->nb_getChild(asd->zt_getChannelChild(ztGetId(chans[2]))));
    ztDelete(list);
}

// The evaluation frustum of a 45-degree channel with near 1 and far 1000:
// 55 degrees, near 0.5, far 1000, its apex 800 behind the eye; and the
// LOD scale: 0.5 for a view resolution factor of 16, 1 for LOD scale 0.
TEST(ASDFrame, EvaluationFrustumAndLODScale)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztChannel *chan = ztNewChan(pipe);
    ztASD *asd = nodeOf(colourGrid(2));
    ztDCS *dcs = sceneFor(asd, &chan, 1);
    ztDCSTrans(dcs, 3, 4, 0);
    ztChanFOV(chan, 45, 45);
    ztChanNearFar(chan, 1, 1000);
    // Small enough in pixels for a view resolution factor of 16 at a
    // field-of-view weight between 0 and 1.
    ztChanViewport(chan, 0, 0.1f, 0, 0.1f);
    ztVec3 xyz(1, -20, 2), hpr(30, 0, 0);
    ztChanView(chan, &xyz, &hpr);
    for (int f = 0; f < 4; f++)
        ztFrame();

    // The eye and frustum in terrain coordinates: the DCS moved the
    // terrain by (3, 4, 0); heading 30 turns +Y towards -X.
    ztTerrain *t = asd->zt_getTerrain();
    const double h = 30.0 * M_PI / 180.0;
    const double dir[3] = {-std::sin(h), std::cos(h), 0}, side[3] = {std::cos(h), std::sin(h), 0};
    const double eye[3] = {1 - 3, -20 - 4, 2};
    EXPECT_NEAR(t->getEyePoint()[0], eye[0], 1e-4);
    EXPECT_NEAR(t->getEyePoint()[1], eye[1], 1e-4);
    EXPECT_NEAR(t->getEyePoint()[2], eye[2], 1e-4);
    ztPolytope *p = ztNewPtope(NULL);
    t->getPtope(p);
    auto inside = [&](double along, double across) {
        const double a = along - 800.0; // from the eye
        ztVec3 q((float)(eye[0] + a * dir[0] + across * side[0]),
                 (float)(eye[1] + a * dir[1] + across * side[1]), (float)eye[2]);
        ztSphere s;
        s.center = q;
        s.radius = 0.0f;
        return p->contains(&s) != 0;
    };
    const double tan55 = std::tan(27.5 * M_PI / 180.0);
    struct Point {
        const char *name;
        double along, across; // from the apex
        bool in;
    };
    const Point points[] = {
        {"just beyond near", 0.52, 0, true},      {"just before near", 0.48, 0, false},
        {"just before far", 999.0, 0, true},      {"just beyond far", 1001.0, 0, false},
        {"inside the right edge", 800, 0.99 * 800 * tan55, true},
        {"outside the right edge", 800, 1.01 * 800 * tan55, false},
        {"inside the left edge", 400, -0.99 * 400 * tan55, true},
        {"outside the left edge", 400, -1.01 * 400 * tan55, false},
    };
    for (const Point &q : points)
        EXPECT_EQ(inside(q.along, q.across), q.in) << q.name;
    ztDelete(p);

    // No node LOD state, the channel's own at its defaults.
    // A view resolution factor of 16: the field-of-view weight that makes
    // the channel's factor 4 (squared 16) for its size in pixels.
    ztChanLODAttr(chan, ZTCHANLOD_FOV_WEIGHT, 1.0f);
    const float r = 1236.0773f / chan->zt_getNearPixDist();
    ztChanLODAttr(chan, ZTCHANLOD_FOV_WEIGHT, 3.0f / (r - 1.0f));
    ASSERT_NEAR(chan->zt_getLODFovFactorSq(), 16.0f, 1e-3f) << "near pixel distance "
                                                             << chan->zt_getNearPixDist();
    EXPECT_NEAR(asd->computeLODScale(chan), 0.5f, 1e-5f);
    ztChanLODAttr(chan, ZTCHANLOD_RANGE_SCALE, 0.0f);
    EXPECT_EQ(asd->computeLODScale(chan), 1.0f);
}

// Channel ids above 127, twelve channels on one terrain and a channel
// deleted with its evaluation pending.
TEST(ASDFrame, ManyChannelsHighIdsAndADeletedChannel)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    // Objects enough to push the channel ids past the old table: beyond
    // 127 they come from the node counter.
    for (int i = 0; i < 130; i++)
        ztNewLODState();
    std::vector<ztChannel *> chans;
    for (int i = 0; i < 12; i++)
        chans.push_back(ztNewChan(pipe));
    EXPECT_GT(ztGetId(chans[0]), 127);
    ztASD *asd = nodeOf(colourGrid(2));
    sceneFor(asd, chans.data(), (int)chans.size());
    for (size_t i = 0; i < chans.size(); i++) {
        ztVec3 xyz((float)i, -10, 3), hpr(0, -10, 0);
        ztChanView(chans[i], &xyz, &hpr);
    }
    for (int f = 0; f < 4; f++)
        ztFrame();
    EXPECT_EQ(asd->zt_getGroup()->nb_getNumChildren(), 12);
    for (size_t i = 0; i < chans.size(); i++)
        EXPECT_EQ(asd->zt_getChannelChild(ztGetId(chans[i])), (int)i);
    // Deleted between its record and its evaluation: skipped.
    ztFrame();
    ztChanScene(chans[11], NULL);
    ztRemoveChan(ztGetPipePWin(pipe, 0), chans[11]);
    ztDelete(chans[11]);
    for (int f = 0; f < 4; f++)
        ztFrame();
    EXPECT_EQ(asd->zt_getChannelChild(ztGetId(chans[0])), 0);
    EXPECT_GE(activeCount(asd, chans[10]), 1);
}

namespace {

// A triangle of an output strip: its three corners, in strip order, with
// their colours.
struct Tri {
    float v[3][3];
    float c[3][4];
    bool operator<(const Tri &o) const { return memcmp(this, &o, sizeof(Tri)) < 0; }
    bool operator==(const Tri &o) const { return memcmp(this, &o, sizeof(Tri)) == 0; }
};

// Every geoset under a node (groups and geodes).
void gsetsUnder(ztNode *node, std::vector<ztGeoSet *> &out)
{
    if (ztIsOfType(node, ztGetGeodeClassType())) {
        for (int i = 0; i < ztGetNumGSets((ztGeode *)node); i++)
            out.push_back(ztGetGSet((ztGeode *)node, i));
    } else if (ztIsOfType(node, ztGetGroupClassType())) {
        for (int i = 0; i < ztGetNumChildren((ztGroup *)node); i++)
            gsetsUnder(ztGetChild((ztGroup *)node, i), out);
    }
}

std::vector<Tri> trianglesOf(const std::vector<ztGeoSet *> &gsets)
{
    std::vector<Tri> tris;
    for (ztGeoSet *g : gsets) {
        int at = 0;
        for (int p = 0; p < g->getNumPrims(); p++) {
            const int n = g->getPrimLength(p);
            for (int j = 0; j + 2 < n; j++) {
                Tri t{};
                for (int k = 0; k < 3; k++) {
                    memcpy(t.v[k], attrValue(g, ZTGS_COORD3, 3, at + j + k), sizeof t.v[k]);
                    if (const float *c = attrValue(g, ZTGS_COLOR4, 4, at + j + k))
                        memcpy(t.c[k], c, sizeof t.c[k]);
                }
                tris.push_back(t);
            }
            at += n;
        }
    }
    std::sort(tris.begin(), tris.end());
    return tris;
}

// The geosets' strips drawn by plain OpenGL in the channel's viewport
// with its projection and view, under the terrain's matrix.
void drawPlain(ztChannel *chan, const ztMatrix &terrainMat, const std::vector<ztGeoSet *> &gsets)
{
    int x, y, w, h;
    ztGetChanOrigin(chan, &x, &y);
    ztGetChanSize(chan, &w, &h);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glViewport(x, y, w, h);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    ztFrustum *frust = ztNewFrust(NULL);
    ztGetChanBaseFrust(chan, frust);
    ztVec3 ll, lr, ul, ur;
    frust->getNear(ll, lr, ul, ur);
    float n, f;
    frust->getNearFar(&n, &f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(ll[0], lr[0], ll[2], ul[2], n, f);
    // +Y forward, +Z up onto OpenGL's eye, the view's inverse, the
    // terrain's matrix.
    ztMatrix view, inv;
    ztGetChanOffsetViewMat(chan, &view);
    inv.invertOrthoN(view);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90.0f, 1, 0, 0);
    glMultMatrixf(&inv[0][0]);
    glMultMatrixf(&terrainMat[0][0]);
    for (ztGeoSet *g : gsets) {
        int at = 0;
        for (int p = 0; p < g->getNumPrims(); p++) {
            const int n = g->getPrimLength(p);
            glBegin(GL_TRIANGLE_STRIP);
            for (int e = at; e < at + n; e++) {
                if (const float *c = attrValue(g, ZTGS_COLOR4, 4, e))
                    glColor4fv(c);
                glVertex3fv(attrValue(g, ZTGS_COORD3, 3, e));
            }
            glEnd();
            at += n;
        }
    }
    ztDelete(frust);
    glPopAttrib();
}

std::vector<uint32_t> readRect(ztChannel *chan)
{
    int x, y, w, h;
    ztGetChanOrigin(chan, &x, &y);
    ztGetChanSize(chan, &w, &h);
    std::vector<uint32_t> px((size_t)w * h);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

} // namespace

// Two channels side by side over one terrain node under a DCS: each
// viewport shows the pixels of its own child's triangles drawn by plain
// OpenGL, and those triangles are the ones a direct evaluation of the
// terrain gives for the channel's eye in terrain coordinates.
TEST(ASDDraw, TwoChannelsSideBySideShowTheirOwnRefinement)
{
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztChannel *chans[2] = {ztNewChan(pipe), ztNewChan(pipe)};
    const Forest forest = colourGrid(8);
    ztASD *asd = nodeOf(forest);
    ztDCS *dcs = sceneFor(asd, chans, 2);
    ztDCSTrans(dcs, -3, -5, 0.5f);
    ztDCSRot(dcs, 30, 0, 0);
    const ztVec3 eyes[2] = {ztVec3(-4, -1, 7), ztVec3(1, 1, 5)};
    for (int i = 0; i < 2; i++) {
        ztChanViewport(chans[i], 0.5f * (float)i, 0.5f * (float)(i + 1), 0, 1);
        ztChanFOV(chans[i], 70, -1);
        ztChanNearFar(chans[i], 0.5f, 2000);
        ztVec3 hpr(0, -90, 0);
        ztChanView(chans[i], &eyes[i], &hpr);
    }
    ztMatrix dcsMat;
    ztGetDCSMat(dcs, &dcsMat);
    for (int f = 1; f <= 5; f++) {
        ztFrame();
        ASSERT_EQ(asd->zt_getGroup()->nb_getNumChildren(), f < 4 ? 0 : 2) << "frame " << f;
    }
    EXPECT_NO_GL_ERROR("the frames");

    ztMatrix inv;
    inv.invertFull(dcsMat);
    std::vector<Tri> seen[2];
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE("channel " + std::to_string(i));
        ztList *list = ztNewList(sizeof(void *), 4, NULL);
        ztGetASDActiveGeom(asd, chans[i], list);
        ASSERT_EQ(ztGetNum(list), 1);
        std::vector<ztGeoSet *> gsets;
        gsetsUnder((ztNode *)ztGet(list, 0), gsets);
        ztDelete(list);
        ASSERT_FALSE(gsets.empty());
        seen[i] = trianglesOf(gsets);

        // The pixels.
        const std::vector<uint32_t> shown = readRect(chans[i]);
        drawPlain(chans[i], dcsMat, gsets);
        EXPECT_NO_GL_ERROR("the plain drawing");
        const std::vector<uint32_t> plain = readRect(chans[i]);
        size_t differ = 0, lit = 0;
        for (size_t p = 0; p < plain.size(); p++) {
            differ += shown[p] != plain[p];
            lit += (plain[p] & 0xffffff) != 0;
        }
        EXPECT_EQ(differ, 0u);
        EXPECT_GT(lit, plain.size() / 4) << "the terrain fills much of the viewport";

        // A direct evaluation: the eye in terrain coordinates, the
        // channel's LOD scale, the whole terrain in the evaluation
        // frustum (its apex lies 800 behind the eye).
        terraintest::TerrainPtr t = terraintest::terrainOf(forest);
        t->setMorphAttrs(forest.kinds);
        t->update();
        ztVec3 eye;
        eye.xformPt(eyes[i], inv);
        t->beginMesh();
        t->setEyePoint(eye, eye);
        t->evaluateMesh(0, 1, asd->computeLODScale(chans[i]));
        t->endMesh();
        ztASDDataList *out = t->getOutputList();
        std::vector<ztGeoSet *> direct;
        for (int k = 0; k < out->numGSets; k++)
            direct.push_back((ztGeoSet *)out->gsets->array[k]);
        EXPECT_TRUE(trianglesOf(direct) == seen[i]) << "direct " << trianglesOf(direct).size()
                                                    << " triangles, node " << seen[i].size();
    }
    EXPECT_FALSE(seen[0] == seen[1]) << "two eyes, two refinements";
}

namespace {

// How an application sets up a paged terrain: its paging settings, then
// its box before the configuration, after it, or none; or the same forest
// given whole.
enum class Order { Whole, BoxBeforeConfig, BoxAfterConfig, NoBox };

ztASD *terrainNode(terraintest::PagedForest &pf, Order order, const ztBox &box)
{
    terraintest::Forest &fr = pf.paged.forest;
    if (order == Order::Whole)
        return nodeOf(fr);
    zttest::NotifyCapture quiet(ZT_NFY_FATAL); // the box's reports
    ztASD *asd = terraintest::pagedNode(pf);
    ztASDMorphAttrs(asd, fr.kinds);
    if (order == Order::BoxBeforeConfig)
        ztASDBBox(asd, &box);
    testing::internal::CaptureStdout(); // the layout's lines
    ztASDConfig(asd);
    fflush(stdout);
    testing::internal::GetCapturedStdout();
    if (order == Order::BoxAfterConfig)
        ztASDBBox(asd, &box);
    return asd;
}

} // namespace

// A paged terrain (tiles written with Python's struct, the finer levels
// paged around the eye) set up in each order an application may take
// draws and answers as the same forest given whole: from the fifth frame
// on no pixel shows the clear colour, the picture is the whole forest's
// pixel for pixel, and the finest surface under a grid of points is the
// whole forest's.
TEST(ASDDraw, APagedTerrainDrawsAndAnswersInEverySetUpOrder)
{
    unsetenv("ZTPAGELODS");
    startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinOriginSize(pw, 0, 0, 64, 64);
    ztConfigPWin(pw);
    ztChannel *chan = ztNewChan(pipe);
    ztAddChan(pw, chan);
    ztChanFOV(chan, 60, -1);
    ztChanNearFar(chan, 0.5f, 2000);
    // Over tile (1, 1) of LOD 1, (2, 2) of LOD 2 and (4, 4) of LOD 3,
    // whose windows hold every tile of their LOD.
    ztVec3 eye(4.3f, 4.6f, 3.0f), hpr(0, -90, 0);
    ztChanView(chan, &eye, &hpr);

    Grid grid;
    grid.quads = 8;
    grid.levels = 4;
    grid.kinds = ZTASD_COLORS;
    terraintest::PagedForest pf(grid);
    const struct {
        const char *name;
        Order order;
    } cases[] = {{"the forest given whole", Order::Whole},
                 {"box before the configuration", Order::BoxBeforeConfig},
                 {"box after the configuration", Order::BoxAfterConfig},
                 {"no box", Order::NoBox}};
    ztBox box;
    uint32_t clear = 0;
    std::vector<uint32_t> wholePixels;
    std::vector<float> wholeHeights;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ztASD *asd = terrainNode(pf, c.order, box);
        if (c.order == Order::Whole)
            ztGetASDBBox(asd, &box);
        ztScene *scene = ztNewScene();
        ztAddChild((ztGroup *)scene, (ztNode *)asd);
        ztChanScene(chan, scene);
        std::vector<uint32_t> pixels;
        for (int f = 1; f <= 6; f++) {
            ztFrame();
            pixels = readRect(chan);
            if (c.order == Order::Whole && f == 1)
                clear = pixels[0]; // nothing evaluated yet
            if (f >= 5) {
                EXPECT_EQ(std::count(pixels.begin(), pixels.end(), clear), 0) << "frame " << f;
            }
        }
        EXPECT_NO_GL_ERROR("the frames");

        // The height under 5 by 5 points over the middle of the terrain.
        std::vector<float> heights;
        int answered = 0;
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 5; j++) {
                float point[3] = {1.1f + 1.45f * (float)i, 1.3f + 1.4f * (float)j, 20};
                float position[3] = {0, 0, 0};
                answered += ztASDProjectPointFinestPosition(asd, point, NULL, 0, position);
                heights.push_back(position[2]);
            }
        EXPECT_EQ(answered, 25);
        if (c.order == Order::Whole) {
            wholePixels = pixels;
            wholeHeights = heights;
            continue;
        }
        size_t differ = 0;
        for (size_t p = 0; p < pixels.size(); p++)
            differ += pixels[p] != wholePixels[p];
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(heights, wholeHeights);
        ztBox now;
        ztGetASDBBox(asd, &now);
        EXPECT_EQ(memcmp(&now, &box, sizeof box), 0) << "the whole forest's box";
    }
}
