// Light points: their settings and refusals, the facing numpy turns +Y
// to, bounds and flattening, and their points drawn as plain OpenGL draws
// points of the same sizes and colours.
#include "lighttest.h"

#include "frametest.h"
#include "support/gltest.h"
#include "support/heap.h"
#include "support/notifycapture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdio.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using zttest::NotifyCapture;
// Each test sets the library's answers against a reference made some other way: exact warning
// lines, the numpy oracle, plain OpenGL, or the heap's size. Tests that only read nodes begin with
// frametest::startLibrary(), while those that run frames begin with lighttest::start() and need
// its channel. Making a light point logs a warning, so each test has a NotifyCapture open before
// its first ztNewLPoint(). The helpers turn text into something comparable: numbers() splits the
// oracle's answer lines and written() catches what a node prints about itself.
typedef std::vector<std::string> Lines;

namespace {

// Reading stops at the first word that is not a number, so a malformed line gives a short vector.
// Callers index the result without checking its size: the facing test needs three numbers in a
// line, the bound test four.
std::vector<float> numbers(const std::string &line)
{
    std::istringstream in(line);
    std::vector<float> v;
    for (float x; in >> x;)
        v.push_back(x);
    return v;
}

// What nb_write prints for the node.
std::string written(ztLightPoint *lp, unsigned int verbose)
{
    char *text = NULL;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    ztTraverser trav;
    trav.writeFile = f;
    lp->nb_write(&trav, 0, verbose);
    // The stream must be closed before text and size are read, as open_memstream settles both only
    // on a flush or close. The buffer then belongs to the caller, hence the free() once the string
    // has copied it.
    fclose(f);
    std::string s(text, size);
    free(text);
    return s;
}

} // namespace

TEST(LightPoint, SettingsAndRefusals)
{
    frametest::startLibrary();
    NotifyCapture made(ZT_NFY_WARN);
    ztLightPoint *lp = ztNewLPoint(0);
    EXPECT_EQ(made.lines(), Lines{"2/1 ztLightPoint is an obsolete node type. See the "
                                  "ztLPointState man page instead.\n"});
    // A count of 0 is raised to one point.
    EXPECT_EQ(ztGetNumLPoints(lp), 1);
    int mode = -1;
    float h, v, falloff, onset, opaque;
    ztGetLPointShape(lp, &mode, &h, &v, &falloff);
    EXPECT_EQ(mode, ZTLP_OMNIDIRECTIONAL);
    ztGetLPointFogScale(lp, &onset, &opaque);
    EXPECT_EQ(onset, 4.0f);
    EXPECT_EQ(opaque, 4.0f);

    // A count whose arrays would not fit a block (its bytes past 32 bits,
    // or past a block's largest size) makes one point.
    for (int n : {0x10000001, 0x08000000, INT_MAX}) {
        // At 16 bytes a colour, 0x10000001 points need 0x100000010 bytes, which 32 bits would cut
        // to 16, while 0x08000000 points need 0x80000000, which 32 unsigned bits still hold. The
        // capture is new for each count because its lines are compared whole, the refusal first
        // and the obsolete-node warning after it.
        NotifyCapture huge(ZT_NFY_WARN);
        ztLightPoint *many = ztNewLPoint(n);
        char cannot[96];
        snprintf(cannot, sizeof cannot, "2/1 ztLightPoint() Cannot make %d points; making 1.", n);
        EXPECT_EQ(huge.lines(), (Lines{cannot, "2/1 ztLightPoint is an obsolete node type. See the "
                                               "ztLPointState man page instead.\n"}))
            << n;
        EXPECT_EQ(ztGetNumLPoints(many), 1) << n;
        const ztVec3 far(1, 2, 3);
        // Index 0 must be usable after the fallback: a write here would go astray if the array had
        // been sized from the refused count.
        ztLPointPos(many, 0, &far);
    }

    ztLightPoint *four = ztNewLPoint(4);
    const ztVec4 red(1, 0, 0, 1), green(0, 1, 0, 0.5f);
    // Index -1 colours all the points, so it has to come before the call for point 2; the other
    // way round green would be painted over.
    ztLPointColor(four, -1, &red);
    ztLPointColor(four, 2, &green);
    ztVec4 c;
    for (int i = 0; i < 4; i++) {
        ztGetLPointColor(four, i, &c);
        EXPECT_TRUE(c == (i == 2 ? green : red)) << i;
    }
    // Reading a colour takes a negative index too, without a warning being asked for here.
    // Positions differ: the table below expects -1 to be refused.
    ztGetLPointColor(four, -3, &c);
    EXPECT_TRUE(c == red);

    const ztVec3 p(1, 2, 3);
    ztVec3 q;
    // The calls capture by reference and run in the loop below, on the same light point and in
    // table order. The accepted opaque range of 8 stands last because its value is read back after
    // the loop; its empty list means that no warning may appear.
    const struct {
        const char *what;
        std::function<void()> call;
        Lines warnings;
    } cases[] = {
        {"position 4", [&] { ztLPointPos(four, 4, &p); }, {"2/1 ztLPointPos() Bad index 4"}},
        {"position -1", [&] { ztLPointPos(four, -1, &p); }, {"2/1 ztLPointPos() Bad index -1"}},
        {"get position 9", [&] { ztGetLPointPos(four, 9, &q); },
         {"2/1 ztGetLPointPos() Bad index 9"}},
        {"colour 4", [&] { ztLPointColor(four, 4, &red); }, {"2/1 ztLPointColor() Bad index 4"}},
        {"get colour 5", [&] { ztGetLPointColor(four, 5, &c); },
         {"2/1 ztGetLPointColor() Bad index 5"}},
        {"opaque range 0", [&] { ztLPointFogScale(four, 1, 0); },
         {"2/1 ztLPointFogScale() Opaque range 0.000000 must be above 0 and finite."}},
        {"opaque range -2", [&] { ztLPointFogScale(four, 1, -2); },
         {"2/1 ztLPointFogScale() Opaque range -2.000000 must be above 0 and finite."}},
        {"opaque range 8", [&] { ztLPointFogScale(four, 1, 8); }, {}},
    };
    for (const auto &k : cases) {
        NotifyCapture cap(ZT_NFY_WARN);
        k.call();
        EXPECT_EQ(cap.lines(), k.warnings) << k.what;
    }
    ztGetLPointFogScale(four, &onset, &opaque);
    EXPECT_FLOAT_EQ(opaque, 8.0f);

    // The horizontal envelope is given as -30 and read back as 30: the sign is dropped.
    ztLPointShape(four, 2, -30, 20, 1);
    ztGetLPointShape(four, &mode, &h, &v, &falloff);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(h, 30.0f);
    EXPECT_EQ(v, 20.0f);
    EXPECT_EQ(falloff, 1.0f);
    EXPECT_NE(written(four, 0).find("Shape: dir=dirMode == ZTLP_UNIDIRECTIONAL henv=30.000000 "
                                    "venv=20.000000 falloff=1.000000\n"),
              std::string::npos)
        << written(four, 0);
    ztLPointShape(four, 1, 10, 10, 1);
    // NULL is accepted for the values the caller does not want.
    ztGetLPointShape(four, &mode, NULL, NULL, NULL);
    EXPECT_EQ(mode, ZTLP_UNIDIRECTIONAL);
    ztLPointSize(four, 5.5f);
    EXPECT_EQ(ztGetLPointSize(four), 5.5f);
    // Both printed scales are 0.125, that is 1/8, the reciprocal of the opaque range of 8 set by
    // the table's last row. The onset of 1 passed with it does not show in either.
    EXPECT_NE(written(four, 3).find("Num Points: 4, Size: 5.500000 FogScales: 0.125000 0.125000"),
              std::string::npos);
}

// The facing is the row of the rotation that +Y turns to, as numpy turns
// it (heading about Z, pitch about X, roll about Y).
TEST(LightPoint, FacingFollowsTheRotation)
{
    frametest::startLibrary();
    NotifyCapture quiet(ZT_NFY_WARN);
    ztLightPoint *lp = ztNewLPoint(1);
    // The turns are tried one at a time and then mixed. Roll is about Y itself, so {0, 0, 60} must
    // leave the facing at (0, 1, 0), as no rotation does; a pitch of 45 splits it evenly between Y
    // and Z.
    const float rots[][3] = {{0, 0, 0},   {90, 0, 0},    {0, 45, 0},   {0, 0, 60},
                             {30, 20, 10}, {-135, 80, -40}, {200, -30, 170}};
    Lines input;
    for (const auto &r : rots)
        input.push_back(std::to_string(r[0]) + " " + std::to_string(r[1]) + " " +
                        std::to_string(r[2]));
    const Lines want = lighttest::oracle("euler", input);
    // This has to stop the test, since the loop indexes want by the input's positions.
    ASSERT_EQ(want.size(), input.size());
    for (size_t i = 0; i < input.size(); i++) {
        ztLPointRot(lp, rots[i][0], rots[i][1], rots[i][2]);
        float a, e, r;
        ztGetLPointRot(lp, &a, &e, &r);
        EXPECT_EQ(a, rots[i][0]);
        // The facing is kept as the normal of the light point's geometry set, and it is read again
        // after each ztLPointRot() because that call is what updates it.
        const ztVec3 *n = (const ztVec3 *)ztGetLPointGSet(lp)->qv_getList(ZTGS_NORMAL3);
        const std::vector<float> w = numbers(want[i]);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR((*n)[k], w[k], 1e-5f) << input[i] << " component " << k;
    }
}

// The bound is the sphere around the points' box; flattening moves the
// points of a light point with one parent in place, and makes a copy with
// the moved points (and its own bound) for one with two.
TEST(LightPoint, BoundsAndFlattening)
{
    frametest::startLibrary();
    NotifyCapture quiet(ZT_NFY_WARN);
    // The box of these points runs from (-4, -3, -1) to (2.5, 7, 3), so its centre is (-0.75, 2,
    // 1) and the sphere's radius is half the diagonal, sqrt(3.25² + 5² + 2²), about 6.29.
    const float pts[][3] = {{1, 2, 3}, {-4, 0.5f, 2}, {0, 7, -1}, {2.5f, -3, 0}};
    ztLightPoint *lp = ztNewLPoint(4);
    Lines input, moved;
    for (int i = 0; i < 4; i++) {
        ztVec3 p(pts[i][0], pts[i][1], pts[i][2]);
        ztLPointPos(lp, i, &p);
        input.push_back(std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                        std::to_string(p[2]));
        // The shift of (5, 0, -2) is written out here and again in the matrix m below; the two
        // must stay equal.
        moved.push_back(std::to_string(p[0] + 5) + " " + std::to_string(p[1]) + " " +
                        std::to_string(p[2] - 2));
    }
    auto expectBound = [](ztNode *n, const Lines &points, const char *what) {
        const std::vector<float> w = numbers(lighttest::oracle("bound", points).at(0));
        ztSphere s;
        ztGetNodeBSphere(n, &s);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(s.center[k], w[k], 1e-5f) << what;
        EXPECT_NEAR(s.radius, w[3], 1e-4f) << what;
    };
    expectBound((ztNode *)lp, input, "the points");

    // One parent: flattened in place.
    ztMatrix m;
    m.makeTrans(5, 0, -2);
    ztSCS *scs = ztNewSCS(&m);
    ztAddChild((ztGroup *)scs, (ztNode *)lp);
    ztFlatten((ztNode *)scs, 0);
    ASSERT_EQ(ztGetNumChildren((ztGroup *)scs), 1);
    EXPECT_EQ(ztGetChild((ztGroup *)scs, 0), (ztNode *)lp);
    expectBound((ztNode *)lp, moved, "moved in place");
    ztBox box;
    // The geometry set has a box of its own beside the node's sphere, and flattening must move
    // both. The lowest x goes from -4 to 1, while the highest y stays 7 because the shift has no y
    // part.
    ztGetLPointGSet(lp)->getBound(&box);
    EXPECT_NEAR(box.min[0], -4 + 5, 1e-5f);
    EXPECT_NEAR(box.max[1], 7, 1e-5f);

    // Two parents: the shared node keeps its points.
    ztLightPoint *shared = ztNewLPoint(4);
    for (int i = 0; i < 4; i++) {
        ztVec3 p(pts[i][0], pts[i][1], pts[i][2]);
        ztLPointPos(shared, i, &p);
    }
    ztSCS *a = ztNewSCS(&m);
    ztGroup *b = ztNewGroup();
    ztAddChild((ztGroup *)a, (ztNode *)shared);
    ztAddChild(b, (ztNode *)shared);
    ztFlatten((ztNode *)a, 0);
    ztNode *copy = ztGetChild((ztGroup *)a, 0);
    // Both checks end the test on failure, because the code below casts the child to a light point
    // and reads its set.
    ASSERT_NE(copy, (ztNode *)shared);
    ASSERT_TRUE(copy->isOfType(ztGetLPointClassType()));
    expectBound((ztNode *)shared, input, "the shared node");
    expectBound(copy, moved, "the copy");
    ztGetLPointGSet((ztLightPoint *)copy)->getBound(&box);
    EXPECT_NEAR(box.min[0], 1, 1e-5f) << "the copy's set has its own bound";
    EXPECT_NEAR(box.max[0], 7.5f, 1e-5f);
}

// A frame draws the points as plain OpenGL points of the same sizes and
// colours.
TEST(LightPoint, DrawnAsPlainPoints)
{
    ztChannel *chan = lighttest::start();
    NotifyCapture quiet(ZT_NFY_WARN);
    struct Set {
        float size;
        std::vector<ztVec3> pos;
        std::vector<ztVec4> colour;
    };
    const std::vector<Set> sets = {
        {1, {ztVec3(-3, 0, 2), ztVec3(0, 0, 0)}, {ztVec4(1, 1, 1, 1), ztVec4(1, 0, 0, 1)}},
        {4, {ztVec3(2, 0, -2), ztVec3(5, 5, 1)}, {ztVec4(0, 1, 0, 1), ztVec4(0.2f, 0.4f, 1, 1)}},
        {7, {ztVec3(-5, 3, -3)}, {ztVec4(1, 1, 0, 1)}},
    };
    ztGroup *group = ztNewGroup();
    for (const Set &s : sets) {
        ztLightPoint *lp = ztNewLPoint((int)s.pos.size());
        ztLPointSize(lp, s.size);
        for (size_t i = 0; i < s.pos.size(); i++) {
            ztLPointPos(lp, (int)i, &s.pos[i]);
            ztLPointColor(lp, (int)i, &s.colour[i]);
        }
        ztAddChild(group, (ztNode *)lp);
    }
    ztChanScene(chan, lighttest::sceneOf((ztNode *)group));
    ztFrame();
    EXPECT_NO_GL_ERROR("the light points' frame");
    // The picture must be read before plainView(), which clears the same window for the reference
    // drawing.
    const std::vector<uint32_t> shown =
        frametest::readPixels(GL_BACK, lighttest::kW, lighttest::kH);

    lighttest::plainView();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    // plainView() leaves blending off. With these factors and an alpha of 1 in every colour, a
    // point simply replaces what is behind it.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const Set &s : sets) {
        glPointSize(s.size);
        glBegin(GL_POINTS);
        for (size_t i = 0; i < s.pos.size(); i++) {
            glColor4fv(&s.colour[i][0]);
            glVertex3fv(&s.pos[i][0]);
        }
        glEnd();
    }
    glPopAttrib();
    EXPECT_NO_GL_ERROR("the plain points");
    const std::vector<uint32_t> plain =
        frametest::readPixels(GL_BACK, lighttest::kW, lighttest::kH);
    size_t differ = 0, lit = 0, first = 0;
    for (size_t i = 0; i < plain.size(); i++) {
        if (shown[i] != plain[i] && differ++ == 0)
            first = i;
        // The mask leaves out the top byte, so a black pixel does not count as lit whatever its
        // alpha.
        lit += (plain[i] & 0xffffff) != 0;
    }
    EXPECT_EQ(differ, 0u) << "first at (" << first % lighttest::kW << ", "
                          << first / lighttest::kW << "): " << std::hex << shown[first]
                          << " against " << plain[first];
    // A point of size n covers about n x n pixels: 1, 1, 16, 16 and 49 make 83, less 8 to spare.
    // Without this check two black pictures would pass as equal.
    EXPECT_GE(lit, 1u + 1 + 16 + 16 + 49 - 8);
}

// Light points whose sets were given another geometry state, drawn and
// then deleted, release the geometry state and light-point state they
// made: rounds of ten leave the heap as it was, and nothing unreachable
// for the leak checker.
TEST(LightPoint, DeletedAfterTheirSetsStateWasReplacedLeaveNothing)
{
    ztChannel *chan = lighttest::start();
    NotifyCapture quiet(ZT_NFY_WARN);
    ztGroup *group = ztNewGroup();
    ztChanScene(chan, lighttest::sceneOf((ztNode *)group));
    ztGeoState *other = ztNewGState(NULL);
    // This reference keeps the shared state alive while the sets using it come and go. The count
    // must be back at 1 at the end, which shows that each deleted set gave up its own.
    ztRef(other);
    auto round = [&] {
        std::vector<ztLightPoint *> made;
        for (int i = 0; i < 10; i++) {
            ztLightPoint *lp = ztNewLPoint(3);
            ztGSetGState(ztGetLPointGSet(lp), other);
            ztAddChild(group, (ztNode *)lp);
            made.push_back(lp);
        }
        ztFrame();
        for (ztLightPoint *lp : made) {
            // The node leaves the group before it is deleted, so the frames that follow do not
            // meet a deleted child.
            ztRemoveChild(group, (ztNode *)lp);
            EXPECT_EQ(ztDelete(lp), 1);
        }
        // Deletions wait for the frames that may still use the nodes.
        for (int f = 0; f < 4; f++)
            ztFrame();
        // Ten warnings a round would otherwise pile up in the capture and count as heap growth.
        quiet.clear(); // the obsolete-node warnings
    };
    // What grows once in the first frames (some 30), grown.
    for (int r = 0; r < 6; r++)
        round();
    // Measured only after six rounds of five frames each. The eight rounds that follow make 80
    // light points, so the 4096 bytes allowed are about 51 for each: a larger loss per light point
    // fails the test.
    const size_t before = zttest::heapInUse();
    for (int r = 0; r < 8; r++)
        round();
    // Eight rounds would leave some 40 KB of states behind.
    EXPECT_LT(zttest::heapInUse(), before + 4096);
#if defined(__SANITIZE_ADDRESS__)
    // This form of the leak check reports and returns instead of ending the process, so the
    // remaining checks still run.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
    EXPECT_EQ(ztGetRef(other), 1);
    ztUnrefDelete(other);
}
