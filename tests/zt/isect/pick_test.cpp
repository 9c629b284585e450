// Picking against OpenGL itself: for a table of frusta (centred,
// off-centre, orthographic, turned view with offsets) and window points,
// the pick segment runs between gluUnProject of the point at depths 0 and
// 1 under the matrices the channel's draw left in GL, the nearest hit lies
// at the depth read back under the point, and selection with
// gluPickMatrix names the same quad. Also all-hits picks past the pool's
// first ten elements, a channel without a scene, the mode bits without
// which nothing is hit, and hit points in the geometry's coordinates.
#include "frametest.h"
#include "isecttest.h"

#include "support/gltest.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <functional>
#include <map>

using frametest::Quad;

namespace {

const int kW = 1280, kH = 1024;

// What the channel's draw left in GL, and the depth it drew.
struct Drawn {
    GLint viewport[4];
    GLdouble proj[16], view[16];
    std::vector<float> depth;
} drawn;

void drawAndRead(ztChannel *chan, void *)
{
    ztClearChan(chan);
    glGetIntegerv(GL_VIEWPORT, drawn.viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, drawn.proj);
    glGetDoublev(GL_MODELVIEW_MATRIX, drawn.view);
    ztDraw();
    drawn.depth.assign((size_t)kW * kH, 0.0f);
    glReadPixels(0, 0, kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, drawn.depth.data());
}

// The quad whose fragments selection finds nearest around window point
// (wx, wy), in a region a hundredth of a pixel wide (so that an edge
// passing through the pixel beside the point does not count): -1 for
// none.
int selectNearest(const std::vector<Quad> &quads, double wx, double wy)
{
    GLuint buffer[4 * 64];
    glSelectBuffer(sizeof buffer / sizeof buffer[0], buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPickMatrix(wx, wy, 0.01, 0.01, drawn.viewport);
    glMultMatrixd(drawn.proj);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixd(drawn.view);
    for (size_t i = 0; i < quads.size(); i++) {
        const Quad &q = quads[i];
        glLoadName((GLuint)i);
        glBegin(GL_QUADS);
        glVertex3f(q.x0, q.y, q.z0);
        glVertex3f(q.x1, q.y, q.z0);
        glVertex3f(q.x1, q.y, q.z1);
        glVertex3f(q.x0, q.y, q.z1);
        glEnd();
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    const GLint n = glRenderMode(GL_RENDER);
    int best = -1;
    GLuint bestZ = 0;
    for (GLint h = 0, at = 0; h < n; h++) {
        const GLuint names = buffer[at], zmin = buffer[at + 1];
        if (names > 0 && (best < 0 || zmin < bestZ)) {
            best = (int)buffer[at + 3];
            bestZ = zmin;
        }
        at += 3 + (int)names;
    }
    return best;
}

} // namespace

TEST(Pick, SegmentsDepthsAndNamesAgreeWithOpenGL)
{
    frametest::startLibrary();
    // Quads facing the eye at several depths, overlapping on the screen,
    // in front of a wall that fills every view.
    const std::vector<Quad> quads = {
        {-60, -60, 60, 60, 60}, {-3, -2, 1, 2, 12}, {-1, -1, 3, 3, 9},
        {0.5f, -3, 4, -0.5f, 15}, {-4, 0.5f, -1, 4, 7}, {-2, -4, 2, -2.5f, 20},
    };
    ztScene *scene = frametest::litScene(quads);
    std::map<const void *, int> nameOf;
    {
        ztGroup *group = static_cast<ztGroup *>(scene->nb_getChild(0));
        for (int i = 0; i < group->nb_getNumChildren(); i++)
            nameOf[group->nb_getChild(i)] = i;
    }
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 1, 100);
    ztChanTravFunc(chan, ZTTRAV_DRAW, drawAndRead);

    struct Case {
        const char *name;
        std::function<void()> frustum;
        ztVec3 xyz, hpr, offsetHpr;
    };
    const Case cases[] = {
        {"centred", [&] { ztMakePerspChan(chan, -0.5f, 0.5f, -0.4f, 0.4f); },
         ztVec3(0, -5, 0), ztVec3(0, 0, 0), ztVec3(0, 0, 0)},
        {"off-centre", [&] { ztMakePerspChan(chan, -0.2f, 0.7f, -0.6f, 0.15f); },
         ztVec3(-1, -5, 0.5f), ztVec3(0, 0, 0), ztVec3(0, 0, 0)},
        {"orthographic", [&] { ztMakeOrthoChan(chan, -6, 5, -4, 4.8f); },
         ztVec3(0.5f, -5, 0), ztVec3(0, 0, 0), ztVec3(0, 0, 0)},
        {"turned, with offsets", [&] { ztMakePerspChan(chan, -0.45f, 0.35f, -0.3f, 0.4f); },
         ztVec3(1, -6, -1), ztVec3(8, -4, 3), ztVec3(-3, 2, 0)},
    };
    const float points[][2] = {{0.5f, 0.5f}, {0.31f, 0.66f}, {0.77f, 0.23f}, {0.12f, 0.9f},
                               {0.6f, 0.45f}, {0.95f, 0.05f}, {0.42f, 0.38f}};
    for (const Case &c : cases) {
        c.frustum();
        ztChanView(chan, &c.xyz, &c.hpr);
        const ztVec3 zero(0, 0, 0);
        ztChanViewOffsets(chan, &zero, &c.offsetHpr);
        ASSERT_GE(ztFrame(), 0) << c.name;
        EXPECT_NO_GL_ERROR(c.name);
        for (const auto &pt : points) {
            const std::string where = std::string(c.name) + " at (" + std::to_string(pt[0]) +
                                      ", " + std::to_string(pt[1]) + ")";
            const GLint *vp = drawn.viewport;
            // The middle of a pixel.
            const double wx = vp[0] + floor(pt[0] * vp[2]) + 0.5;
            const double wy = vp[1] + floor(pt[1] * vp[3]) + 0.5;
            const float x = (float)((wx - vp[0]) / vp[2]), y = (float)((wy - vp[1]) / vp[3]);

            // Every hit: the first holds the whole segment.
            ztHit **all = NULL;
            const int n = ztChanPick(chan, ZTCHAN_PICK_ALL | ZTSS_TRIS, x, y, 0, &all);
            ASSERT_GE(n, 1) << where;
            const ztSeg &seg = all[0]->seg;
            GLdouble a[3], b[3];
            ASSERT_TRUE(gluUnProject(wx, wy, 0, drawn.view, drawn.proj, vp, &a[0], &a[1], &a[2]));
            ASSERT_TRUE(gluUnProject(wx, wy, 1, drawn.view, drawn.proj, vp, &b[0], &b[1], &b[2]));
            const ztVec3 end = seg.pos + seg.dir * seg.length;
            const double far = sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                    (b[2] - a[2]) * (b[2] - a[2]));
            for (int k = 0; k < 3; k++) {
                EXPECT_NEAR(seg.pos[k], a[k], 1e-4 + 1e-5 * far) << where << " start " << k;
                EXPECT_NEAR(end[k], b[k], 1e-3 + 1e-5 * far) << where << " end " << k;
            }

            // The nearest: its depth is the depth drawn under the point.
            ztHit **nearest = NULL;
            ASSERT_EQ(ztChanPick(chan, ZTSS_TRIS, x, y, 0, &nearest), 1) << where;
            const ztHit *h = nearest[0];
            ASSERT_TRUE(h->status & ZTHITF_HIT) << where;
            EXPECT_EQ(h->node, all[0]->node) << where;
            GLdouble px, py, pz;
            gluProject(h->point[0], h->point[1], h->point[2], drawn.view, drawn.proj, vp, &px,
                       &py, &pz);
            const float shown = drawn.depth[(size_t)floor(wy) * kW + (size_t)floor(wx)];
            EXPECT_NEAR(pz, shown, 2e-5) << where;
            EXPECT_EQ(selectNearest(quads, wx, wy), nameOf[h->node]) << where;
            EXPECT_NO_GL_ERROR(where.c_str());
        }
    }
}

TEST(Pick, AllHitsSortedPastTheFirstTenElements)
{
    walktest::configure();
    // Fifteen squares stacked under a vertical view, found in a scrambled
    // order; a pick of every hit answers them nearest first.
    ztScene *scene = walktest::kept(new ztScene);
    std::vector<ztGeode *> squares;
    const int order[] = {7, 2, 11, 0, 14, 5, 9, 3, 12, 1, 8, 13, 6, 4, 10};
    for (int i : order) {
        ztGeode *g = isecttest::square(-1, 1, 10.0f - (float)i * 0.5f);
        scene->nb_addChild(g);
        squares.push_back(g);
    }
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 1, 100);
    ztMakePerspChan(chan, -0.5f, 0.5f, -0.5f, 0.5f);
    const ztVec3 eye(0.1f, 0.2f, 20), down(0, -90, 0);
    ztChanView(chan, &eye, &down);
    for (int round = 0; round < 3; round++) {
        ztHit **hits = NULL;
        ASSERT_EQ(ztChanPick(chan, ZTCHAN_PICK_ALL | ZTSS_TRIS, 0.5f, 0.5f, 0, &hits), 15);
        float last = -1;
        for (int k = 0; k < 15; k++) {
            const ztHit *h = hits[k];
            const float d = 20.0f - h->point[2];
            EXPECT_GT(d, last) << "round " << round << " hit " << k;
            last = d;
            EXPECT_EQ(h->node, squares[std::find(order, order + 15, k) - order])
                << "round " << round << " hit " << k;
        }
    }

    // A radius other than 0 picks through a cylinder; nearest first.
    ztHit **hits = NULL;
    ASSERT_EQ(ztChanPick(chan, ZTSS_TRIS, 0.5f, 0.5f, 0.25f, &hits), 1);
    EXPECT_NEAR(hits[0]->point[2], 10.0f, 1e-4);

    // Without a scene: 0, the answer untouched.
    ztChannel *empty = ztNewChan(ztGetPipe(0));
    ztHit **untouched = reinterpret_cast<ztHit **>(&hits);
    ztHit **answer = untouched;
    EXPECT_EQ(ztChanPick(empty, ZTSS_TRIS, 0.5f, 0.5f, 0, &answer), 0);
    EXPECT_EQ(answer, untouched);

    // Pick setup opens masks narrowed below a node to the pick.
    ztNodeTravMask((ztNode *)scene, ZTTRAV_ISECT, 0x1, ZTTRAV_SET_SELF | ZTTRAV_SET_DESCEND, ZTBITOP_SET);
    EXPECT_EQ(ztChanPick(chan, ZTSS_TRIS, 0.5f, 0.5f, 0, &hits), 0);
    ztNodePickSetup((ztNode *)scene);
    EXPECT_EQ(ztChanPick(chan, ZTSS_TRIS, 0.5f, 0.5f, 0, &hits), 1);
    EXPECT_EQ(ztGetNodeTravMask(squares[0], ZTTRAV_ISECT), 0x80000001u);
}

// The mode names what the line meets: without ZTSS_TRIS, ZTSS_BOX or
// ZTSS_BOUND_HITS nothing is hit, whatever else it holds. A hit's point
// is in the coordinates of the geometry hit; its matrix carries it to the
// world.
TEST(Pick, ModeNamesWhatIsMetAndPointsAreTheGeometrys)
{
    walktest::configure();
    // A square of side 2 at height 2 of its own coordinates, placed at
    // (100, 200, 5): in the world at height 7.
    ztScene *scene = walktest::kept(new ztScene);
    ztDCS *place = new ztDCS;
    place->nb_setTrans(100, 200, 5);
    place->nb_addChild(isecttest::square(-1, 1, 2));
    scene->nb_addChild(place);
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 1, 100);
    ztMakePerspChan(chan, -0.5f, 0.5f, -0.5f, 0.5f);
    const ztVec3 eye(100.25f, 200.5f, 50), down(0, -90, 0);
    ztChanView(chan, &eye, &down);

    // The point under the line of sight, in the square's coordinates: on
    // the square, or on its geode's bounding sphere (centre (0, 0, 2),
    // radius the square's half diagonal).
    const float onSphere = 2.0f + sqrtf(2.0f - 0.25f * 0.25f - 0.5f * 0.5f);
    struct Case {
        const char *name;
        int mode, hits;
        float z;
    };
    const Case cases[] = {
        {"mode 0", 0, 0, 0},
        {"every hit, nothing named", ZTCHAN_PICK_ALL, 0, 0},
        {"normals alone", ZTSS_NORMALS | ZTSS_PATHS, 0, 0},
        {"triangles", ZTSS_TRIS, 1, 2},
        {"every triangle", ZTCHAN_PICK_ALL | ZTSS_TRIS, 1, 2},
        {"boxes", ZTSS_BOX, 1, 2},
        {"bounding spheres", ZTSS_BOUND_HITS, 1, onSphere},
    };
    for (const Case &c : cases) {
        ztHit **hits = reinterpret_cast<ztHit **>(&hits);
        ASSERT_EQ(ztChanPick(chan, c.mode, 0.5f, 0.5f, 0, &hits), c.hits) << c.name;
        if (c.hits == 0) {
            EXPECT_EQ(hits, nullptr) << c.name;
            continue;
        }
        ztVec3 p, world;
        ztMatrix m;
        unsigned int status = 0;
        ASSERT_EQ(ztQueryHit(hits[0], ZTQHIT_STATUS, &status), 4) << c.name;
        ASSERT_EQ(ztQueryHit(hits[0], ZTQHIT_POINT, &p), 12) << c.name;
        ASSERT_EQ(ztQueryHit(hits[0], ZTQHIT_MATRIX, &m), 64) << c.name;
        EXPECT_TRUE(status & ZTHITF_MATRIX) << c.name;
        EXPECT_NEAR(p[0], 0.25f, 1e-4) << c.name;
        EXPECT_NEAR(p[1], 0.5f, 1e-4) << c.name;
        EXPECT_NEAR(p[2], c.z, 1e-4) << c.name;
        ztXformPt3(&world, &p, &m);
        EXPECT_NEAR(world[0], 100.25f, 1e-4) << c.name;
        EXPECT_NEAR(world[1], 200.5f, 1e-4) << c.name;
        EXPECT_NEAR(world[2], 5 + c.z, 1e-4) << c.name;
    }
}
