// Billboards: turned about an axis and about a point, seen from several
// eyes, they draw the pixels of the same quads turned by numpy and drawn
// by plain OpenGL; flattening moves their positions by the transform
// (numpy); the positions are read and grown within bounds.
#include "kinds.h"

#include <ztBillboard.h>
#include <ztGeoSet.h>

#include "support/gltest.h"

#include <GL/gl.h>

#include <sstream>

using frametest::Quad;
using walktest::Lines;
using zttest::NotifyCapture;

namespace {

std::string vec(const float *v, int n)
{
    std::ostringstream s;
    s.precision(9);
    s << "[";
    for (int i = 0; i < n; i++)
        s << (i ? ", " : "") << v[i];
    s << "]";
    return s.str();
}

} // namespace

// Every mode and axis, turned on the processor (sets under the sprite's
// limit) and as a matrix (a limit of 2, and of 0, at or below which the
// sprite pushes its turn without a position).
TEST(BillboardPixels, TurnedQuadsDrawWhatNumpyTurns)
{
    frametest::startLibrary();
    ztChannel *chan = kinds::viewChannel();
    const Quad local = {-1.0f, -0.75f, 1.0f, 1.25f, 0.0f};
    const float positions[2][3] = {{-2.5f, 2.0f, 0.5f}, {2.0f, -1.0f, -0.5f}};
    const uint32_t colours[2] = {0xff8000, 0x20c0ff};
    const float eyes[][3] = {{0, -10, 0}, {5, -10, 1}, {-6, -9, -1.5f}, {2, -5, 2}};
    const float zAxis[3] = {0, 0, 1}, leaning[3] = {0.3f, 0.2f, 1};
    struct Mode {
        const char *name;
        int value;
        const float *axis; // NULL: about the point, Z up
    } modes[] = {{"about the Z axis", ZTSPRITE_ABOUT_AXIS, zAxis},
                 {"about a leaning axis", ZTSPRITE_ABOUT_AXIS, leaning},
                 {"about the point, the viewer's up", ZTSPRITE_FACE_VIEWER_UP, NULL},
                 {"about the point, Z up", ZTSPRITE_FACE_AXIS_UP, NULL}};
    const int limits[] = {10, 2, 0};
    // The window opens with the first frame.
    ztFrame();
    for (const Mode &m : modes) {
        ztScene *scene = ztNewScene();
        ztBillboard *bb = ztNewBboard();
        for (int i = 0; i < 2; i++) {
            ztGeode *g = kinds::flatGeode(local, colours[i]);
            ztAddGSet((ztGeode *)bb, ztGetGSet(g, 0));
            ztVec3 p(positions[i][0], positions[i][1], positions[i][2]);
            ztBboardPos(bb, i, &p);
        }
        ztBboardMode(bb, ZTBB_ROT, m.value);
        if (m.axis) {
            ztVec3 a(m.axis[0], m.axis[1], m.axis[2]);
            ztBboardAxis(bb, &a);
        }
        ztAddChild((ztGroup *)scene, (ztNode *)bb);
        ztChanScene(chan, scene);
        // The quads numpy turns toward every eye, two lines an eye.
        Lines input;
        const float quad[4] = {local.x0, local.z0, local.x1, local.z1};
        for (const auto &eye : eyes)
            for (int i = 0; i < 2; i++)
                input.push_back("{\"quad\": " + vec(quad, 4) + ", \"pos\": " +
                                vec(positions[i], 3) + ", \"axis\": " +
                                (m.axis ? vec(m.axis, 3) : "null") + ", \"eye\": " +
                                vec(eye, 3) + "}");
        const Lines turned = kinds::oracle("turn", input);
        ASSERT_EQ(turned.size(), input.size());
        for (size_t e = 0; e < sizeof eyes / sizeof eyes[0]; e++) {
            const float *eye = eyes[e];
            std::vector<kinds::Corners> quads;
            for (int i = 0; i < 2; i++) {
                kinds::Corners c;
                std::istringstream in(turned[2 * e + (size_t)i]);
                for (auto &v : c.v)
                    in >> v[0] >> v[1] >> v[2];
                c.rgb = colours[i];
                quads.push_back(c);
            }
            const std::vector<uint32_t> plain = kinds::plainCorners(quads, eye);
            size_t lit = 0;
            for (uint32_t p : plain)
                lit += (p & 0xffffff) != 0;
            ztVec3 xyz(eye[0], eye[1], eye[2]), hpr(0, 0, 0);
            ztChanView(chan, &xyz, &hpr);
            for (int limit : limits) {
                bb->sprite->setMode(ZTSPRITE_CPU_LIMIT, limit);
                const std::vector<uint32_t> shown = kinds::frame();
                std::ostringstream name;
                name << m.name << ", limit " << limit << ", eye " << vec(eye, 3);
                EXPECT_NO_GL_ERROR(name.str().c_str());
                std::string first;
                const size_t differ = kinds::differ(shown, plain, &first);
                // The turn's sine and cosine come from a table: at most the
                // pixels along the quads' edges may fall the other way.
                EXPECT_LE(differ, lit / 100) << name.str() << ": " << first;
                EXPECT_GT(lit, 2000u) << name.str();
            }
        }
    }
}

TEST(BillboardFlatten, PositionsMoveByTheTransform)
{
    walktest::configure();
    ztBillboard *bb = ztNewBboard();
    ztGeode *g = kinds::flatGeode({-1, -1, 1, 1, 0}, 0xffffff);
    ztAddGSet((ztGeode *)bb, ztGetGSet(g, 0));
    ztAddGSet((ztGeode *)bb, ztGetGSet(kinds::flatGeode({-2, -1, 2, 1, 0}, 0xffffff), 0));
    const ztVec3 p0(1, 2, 3), p1(-4, 0.5f, 2);
    ztBboardPos(bb, 0, const_cast<ztVec3 *>(&p0));
    ztBboardPos(bb, 1, const_cast<ztVec3 *>(&p1));
    ztMatrix m, s;
    m.makeRot(30, 0, 0, 1);
    s.makeScale(2, 2, 2);
    m.postMult(s);
    m.postTrans(m, 5, -1, 0.5f);
    ztGroup *root = ztNewGroup();
    ztSCS *scs = ztNewSCS(&m);
    ztAddChild(root, (ztNode *)scs);
    ztAddChild((ztGroup *)scs, (ztNode *)bb);
    ASSERT_EQ(ztFlatten((ztNode *)root, 0), 0);
    Lines input;
    for (const ztVec3 &p : {p0, p1}) {
        float mf[16];
        for (int i = 0; i < 16; i++)
            mf[i] = m.mat[i / 4][i % 4];
        input.push_back("{\"m\": " + vec(mf, 16) + ", \"p\": " + vec(p.vec, 3) + "}");
    }
    const Lines want = kinds::oracle("point", input);
    ASSERT_EQ(want.size(), 2u);
    for (int i = 0; i < 2; i++) {
        ztVec3 got;
        ztGetBboardPos(bb, i, &got);
        std::istringstream in(want[(size_t)i]);
        for (int c = 0; c < 3; c++) {
            double w;
            in >> w;
            EXPECT_NEAR(got[c], w, 1e-4) << i << " " << c;
        }
    }
    // The coordinates took the uniform scale only.
    const float *coords = static_cast<const float *>(ztGetGSet((ztGeode *)bb, 0)->qv_getList(ZTGS_COORD3));
    EXPECT_NEAR(coords[0], -2.0f, 1e-5);
    EXPECT_NEAR(coords[2], -2.0f, 1e-5);
    EXPECT_NEAR(coords[1], 0.0f, 1e-5);
}

TEST(BillboardPositions, ReadAndGrownWithinBounds)
{
    walktest::configure();
    ztBillboard *bb = ztNewBboard();
    const ztVec3 v(1, 2, 3);
    NotifyCapture cap(ZT_NFY_WARN);
    ztBboardPos(bb, -1, const_cast<ztVec3 *>(&v));
    ztBboardPos(bb, ZTBB_MAX_POSITIONS, const_cast<ztVec3 *>(&v));
    EXPECT_EQ(cap.lines(), (Lines{"2/1 ztBboardPos() position -1 out of range [0, 1048576) \n",
                                  "2/1 ztBboardPos() position 1048576 out of range [0, 1048576) \n"}));
    EXPECT_EQ(bb->capacity, 1);
    cap.clear();
    ztBboardPos(bb, 5, const_cast<ztVec3 *>(&v));
    EXPECT_EQ(bb->capacity, 8);
    for (int i = 1; i < 5; i++) {
        ztVec3 got(9, 9, 9);
        ztGetBboardPos(bb, i, &got);
        EXPECT_EQ(got, ztVec3(0, 0, 0));
    }
    ztVec3 got;
    ztGetBboardPos(bb, 5, &got);
    EXPECT_EQ(got, v);
    ztGetBboardPos(bb, 8, &got);
    EXPECT_EQ(got, ztVec3(0, 0, 0));
    EXPECT_EQ(cap.lines(), Lines{"2/1 ztGetBboardPos() position 8 out of range [0, 8) \n"});
    cap.clear();

    // Modes.
    ztBboardMode(bb, 0, 3);
    ztBboardMode(bb, 0, 20);
    ztBboardMode(bb, 1, 0);
    EXPECT_EQ(ztGetBboardMode(bb, 1), -1);
    EXPECT_EQ(ztGetBboardMode(bb, ZTBB_ROT), 0);
    EXPECT_EQ(cap.lines(), (Lines{"2/1 ztBboardMode() unknown value 3 for ZTBB_ROT",
                                  "2/1 ztBboardMode() unknown value 20 for ZTBB_ROT",
                                  "2/1 ztBboardMode() unknown mode: 1",
                                  "2/1 ztGetBboardMode() unknown mode: 1"}));
    cap.clear();

    // A flux of 4 positions holds no fifth; removing the flux keeps its
    // positions for the sets the billboard has.
    ztBillboard *fb = ztNewBboard();
    for (int i = 0; i < 6; i++)
        ztAddGSet((ztGeode *)fb, ztGetGSet(kinds::flatGeode({-1, -1, 1, 1, 0}, 0xffffff), 0));
    ztFlux *flux = walktest::kept(new ztFlux(4 * sizeof(ztVec3), 1));
    memset(flux->getWritableData(), 0, 4 * sizeof(ztVec3));
    flux->writeComplete();
    ztBboardPosFlux(fb, flux);
    EXPECT_EQ(cap.lines(),
              Lines{"2/1 ztBillboard::setPosFlux() flux is too small for number of gset children."});
    cap.clear();
    ztBboardPos(fb, 4, const_cast<ztVec3 *>(&v));
    EXPECT_EQ(cap.lines(),
              Lines{"2/1 ztBillboard::setPos() position 4 will not fit in position flux."});
    ztBboardPos(fb, 3, const_cast<ztVec3 *>(&v));
    // The sets past the flux are bounded at the origin, never read past it.
    fb->nb_clean(ztNode::DIRTY_BITS, NULL);
    ztSphere bound;
    ztGetNodeBSphere((ztNode *)fb, &bound);
    EXPECT_GT(bound.radius, 3.0f);
    // A billboard with a flux is not flattened.
    EXPECT_EQ(fb->nb_flatten((ztTraverser *)nullptr), 1);
    ztBboardPosFlux(fb, NULL);
    EXPECT_EQ(fb->capacity, 6);
    ztGetBboardPos(fb, 3, &got);
    EXPECT_EQ(got, v);
    ztGetBboardPos(fb, 5, &got);
    EXPECT_EQ(got, ztVec3(0, 0, 0));
}
