// Containment tests between the primitive volumes: a table of cases for
// every pair, outside, touching, overlapping, containing and degenerate.
// The codes are what culling decides on: 0 outside, 3 overlapping, 7 (or 5
// for cylinders) wholly inside.
#include <qv.h>

#include "qv/math/volumes.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

using namespace zttest;

namespace {

// The normal points out of the half space, so a volume that is wholly contained lies on the -z
// side.
const ztPlane kFloor = plane(ztVec3(0, 0, 1), 0); // inside: z <= 0
const ztVec3 kZ(0, 0, 1), kX(1, 0, 0);

} // namespace

// Point tests answer plain 1 or 0 rather than the volume codes, and a point exactly on a surface
// counts as inside. The smallest step off a surface tried here is 1e-6 above the plane, which
// already gives 0.
TEST(Containment, PointsInsideEachVolumeIncludeTheSurface)
{
    ztBox b = box(0, 0, 0, 2, 2, 2), empty = emptyBox();
    // A negative radius marks a sphere as empty, so even its own centre is not contained. For the
    // unit sphere, (0.6, 0.6, 0.6) is outside because the squared distance is 1.08, although each
    // coordinate is below 1.
    ztSphere s = sphere(0, 0, 0, 1), noSphere = sphere(0, 0, 0, -1);
    // The last argument is half the length: the caps lie at z = -2 and z = 2. The point (0.8, 0.8,
    // 0) fails on the side, as 0.64 + 0.64 = 1.28 exceeds the squared radius 1.
    ztCylinder c = cylinder(ztVec3(0, 0, 0), 1, kZ, 2);
    struct Case {
        const char *what;
        // The calls run while the table is being built, so the loop below only compares stored
        // results.
        int got, expected;
    } cases[] = {
        {"below the plane", kFloor.contains(ztVec3(5, 5, -1)), 1},
        {"on the plane", kFloor.contains(ztVec3(5, 5, 0)), 1},
        {"above the plane", kFloor.contains(ztVec3(0, 0, 1e-6f)), 0},
        {"in the box", b.contains(ztVec3(1, 1, 1)), 1},
        {"on a box corner", b.contains(ztVec3(2, 0, 2)), 1},
        {"beside the box", b.contains(ztVec3(1, 2.001f, 1)), 0},
        {"in the empty box", empty.contains(ztVec3(0, 0, 0)), 0},
        {"on the sphere", s.contains(ztVec3(0, 1, 0)), 1},
        {"outside the sphere", s.contains(ztVec3(0.6f, 0.6f, 0.6f)), 0},
        {"at the centre of an empty sphere", noSphere.contains(ztVec3(0, 0, 0)), 0},
        {"on the cylinder side", c.contains(ztVec3(1, 0, 1.5f)), 1},
        {"on the cylinder cap", c.contains(ztVec3(0, 0.5f, -2)), 1},
        {"past the cap", c.contains(ztVec3(0, 0, 2.01f)), 0},
        {"outside the side", c.contains(ztVec3(0.8f, 0.8f, 0)), 0},
    };
    // EXPECT rather than ASSERT lets the remaining rows report after one has failed.
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    ztSpheredd dd;
    dd.center.set(1e9, 0, 0);
    dd.radius = 0.5;
    ztVec3d onSurface(1e9, 0.5, 0);
    EXPECT_EQ(ztSphereddContainsPt(&dd, &onSurface), 1);
    // Neighbouring floats near 1e9 are 64 apart, so in single precision this point would collapse
    // onto the centre and count as inside. Only double arithmetic sees that 0.6 exceeds the radius
    // 0.5.
    ztVec3d far(1e9 + 0.6, 0, 0);
    EXPECT_EQ(dd.contains(far), 0);
    ztSpheredf df;
    df.center.set(1e9, 0, 0);
    df.radius = 0.5f;
    ztVec3d near(1e9, 0, 0.25);
    EXPECT_EQ(ztSpheredfContainsPt(&df, &near), 1); // the difference is taken in double
}

// Touching is not treated alike for each shape. A sphere resting against the plane from inside
// gives 3, while a box whose top face lies in the plane gives 7. From outside, both give 3.
TEST(Containment, HalfSpaceAgainstVolumes)
{
    // The plane x + y + z = 0 leans on all three axes, so the box corners along the normal decide.
    // The box from 0.1 to 1 has its lowest corner sum at 0.3 and is outside; the one from -1 to
    // 0.5 runs from -3 to 1.5 and crosses.
    const ztPlane tilted = plane(ztVec3(1, 1, 1), 0);
    // Taking the volume by value gives a temporary an address for the pointer overloads of
    // contains; the copy lives until the call returns.
    auto floor = [](auto volume) { return kFloor.contains(&volume); };
    auto slope = [&tilted](auto volume) { return tilted.contains(&volume); };
    struct Case {
        const char *what;
        // For the tilted cylinders the vertical reach is 2 * 0.8 from the axis plus 1 * 0.6 from
        // the cap's rim, 2.2 in all. A centre at z = 2 therefore dips to -0.2 and crosses, while
        // 2.22 clears the plane by 0.02, even though the bounding sphere of radius 2.236 still
        // reaches it.
        int got, expected;
    } cases[] = {
        {"sphere above", floor(sphere(0, 0, 5, 1)), 0},
        {"sphere touching from outside", floor(sphere(0, 0, 1, 1)), 3},
        {"sphere touching from inside", floor(sphere(0, 0, -1, 1)), 3},
        {"sphere crossing", floor(sphere(0, 0, 0.5f, 1)), 3},
        {"sphere below", floor(sphere(0, 0, -5, 1)), 7},
        {"empty sphere below", floor(sphere(0, 0, -5, -1)), 0},
        {"box above", floor(box(-1, -1, 1, 1, 1, 2)), 0},
        {"box touching from outside", floor(box(-1, -1, 0, 1, 1, 1)), 3},
        {"box crossing", floor(box(-1, -1, -1, 1, 1, 1)), 3},
        {"box touching from inside", floor(box(-1, -1, -1, 1, 1, 0)), 7},
        {"box below", floor(box(-1, -1, -3, 1, 1, -2)), 7},
        {"empty box", floor(emptyBox()), 0},
        {"box past a tilted plane", slope(box(0.1f, 0.1f, 0.1f, 1, 1, 1)), 0},
        {"box behind a tilted plane", slope(box(-1, -1, -1, -0.1f, -0.1f, -0.1f)), 7},
        {"box across a tilted plane", slope(box(-1, -1, -1, 0.5f, 0.5f, 0.5f)), 3},
        {"cylinder above", floor(cylinder(ztVec3(0, 0, 5), 1, kZ, 1)), 0},
        {"cylinder below", floor(cylinder(ztVec3(0, 0, -5), 1, kZ, 1)), 7},
        {"cylinder crossing", floor(cylinder(ztVec3(0, 0, 0.5f), 1, kZ, 1)), 3},
        {"lying cylinder above", floor(cylinder(ztVec3(0, 0, 1.5f), 1, kX, 3)), 0},
        {"lying cylinder crossing", floor(cylinder(ztVec3(0, 0, 0.9f), 1, kX, 3)), 3},
        {"wide cylinder just above", floor(cylinder(ztVec3(0, 0, 1.5f), 3, kZ, 1)), 0},
        {"wide cylinder crossing", floor(cylinder(ztVec3(0, 0, 0.9f), 3, kZ, 1)), 3},
        {"tilted cylinder crossing", floor(cylinder(ztVec3(0, 0, 2), 1, ztVec3(0, 0.6f, 0.8f), 2)), 3},
        {"tilted cylinder above", floor(cylinder(ztVec3(0, 0, 2.5f), 1, ztVec3(0, 0.6f, 0.8f), 2)), 0},
        // Within reach of the bounding sphere: the end nearest the plane
        // decides, whichever way the axis points.
        {"tilted cylinder just above, axis up", floor(cylinder(ztVec3(0, 0, 2.22f), 1, ztVec3(0, 0.6f, 0.8f), 2)), 0},
        {"tilted cylinder just above, axis down", floor(cylinder(ztVec3(0, 0, 2.22f), 1, ztVec3(0, -0.6f, -0.8f), 2)), 0},
        {"tall cylinder reaching down through, axis up", floor(cylinder(ztVec3(0, 0, 2), 1, kZ, 3)), 3},
        {"tall cylinder reaching down through, axis down", floor(cylinder(ztVec3(0, 0, 2), 1, -kZ, 3)), 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

// The code describes the argument as seen from the receiver, so a box that encloses the receiver
// is merely overlapping, 3. An equal box counts as inside.
TEST(Containment, BoxAgainstBoxAndSphere)
{
    ztBox b = box(0, 0, 0, 2, 2, 2), empty = emptyBox();
    auto inBox = [&b](auto volume) { return b.contains(&volume); };
    struct Case {
        const char *what;
        // Distance to a corner or edge is measured diagonally. The sphere at (3, 3, 3) is sqrt(3)
        // = 1.732 from the corner, beyond its radius 1.5, so 0; at (3, 3, 1) the edge is 1.414
        // away, so 3. An empty sphere gives 7 wherever it is, whereas an empty box gives 0.
        int got, expected;
    } cases[] = {
        {"box apart", inBox(box(3, 0, 0, 4, 2, 2)), 0},
        {"box apart on z only", inBox(box(0, 0, -3, 2, 2, -1)), 0},
        {"box touching a face", inBox(box(2, 0, 0, 3, 2, 2)), 3},
        {"box overlapping", inBox(box(1, 1, 1, 3, 3, 3)), 3},
        {"box enclosing", inBox(box(-1, -1, -1, 3, 3, 3)), 3},
        {"box inside", inBox(box(0.5f, 0.5f, 0.5f, 1.5f, 1.5f, 1.5f)), 7},
        {"equal box", inBox(b), 7},
        {"empty box", inBox(empty), 0},
        {"in the empty box", empty.contains(&b), 0},
        {"sphere inside", inBox(sphere(1, 1, 1, 0.5f)), 7},
        {"sphere touching every face inside", inBox(sphere(1, 1, 1, 1)), 7},
        {"sphere crossing a face", inBox(sphere(1, 1, 1, 1.5f)), 3},
        {"sphere apart on x", inBox(sphere(4, 1, 1, 1)), 0},
        {"sphere near a corner only", inBox(sphere(3, 3, 3, 1.5f)), 0},
        {"sphere reaching past an edge", inBox(sphere(3, 3, 1, 1.5f)), 3},
        {"sphere touching a face outside", inBox(sphere(3, 1, 1, 1)), 3},
        {"empty sphere", inBox(sphere(50, 50, 50, -1)), 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    // The same sphere scores 7 against the full box above, so the 0 comes from the receiver being
    // empty.
    ztSphere s = sphere(1, 1, 1, 0.5f);
    EXPECT_EQ(empty.contains(&s), 0);
}

// Unlike the half space, a sphere accepts another that touches it from inside as contained: centre
// distance 1 plus radius 1 equals 2, giving 7.
TEST(Containment, SphereAgainstSphereBoxAndCylinder)
{
    ztSphere s = sphere(0, 0, 0, 2);
    auto inSphere = [&s](auto volume) { return s.contains(&volume); };
    struct Case {
        const char *what;
        // The farthest point decides between 3 and 7: box corners at 1.5 are 2.598 from the centre
        // and cylinder rims at 1.5 by 1.5 are 2.12, both beyond 2. The diagonal box is apart
        // because its nearest corner is also 2.598 away, though 1.5 on each axis. Empty arguments
        // differ by type: a box gives 7, a sphere or cylinder 0.
        int got, expected;
    } cases[] = {
        {"sphere apart", inSphere(sphere(5, 0, 0, 1)), 0},
        {"sphere touching outside", inSphere(sphere(3, 0, 0, 1)), 3},
        {"sphere touching inside", inSphere(sphere(1, 0, 0, 1)), 7},
        {"sphere inside", inSphere(sphere(0.5f, 0, 0, 1)), 7},
        {"larger concentric sphere", inSphere(sphere(0, 0, 0, 3)), 3},
        {"equal sphere", inSphere(s), 7},
        {"empty sphere", inSphere(sphere(0, 0, 0, -1)), 0},
        {"box inside", inSphere(box(-1, -1, -1, 1, 1, 1)), 7},
        {"box with corners out", inSphere(box(-1.5f, -1.5f, -1.5f, 1.5f, 1.5f, 1.5f)), 3},
        {"box apart on an axis", inSphere(box(3, -1, -1, 4, 1, 1)), 0},
        {"box apart diagonally", inSphere(box(1.5f, 1.5f, 1.5f, 3, 3, 3)), 0},
        {"box crossing", inSphere(box(1, 0, 0, 3, 1, 1)), 3},
        {"empty box", inSphere(emptyBox()), 7},
        {"cylinder inside", inSphere(cylinder(ztVec3(0, 0, 0), 1, kZ, 1)), 7},
        // Radius and half length each fit, but the rim of the caps does not.
        {"cylinder with its rims out", inSphere(cylinder(ztVec3(0, 0, 0), 1.5f, kZ, 1.5f)), 3},
        {"cylinder apart sideways", inSphere(cylinder(ztVec3(4, 0, 0), 1, kZ, 5)), 0},
        {"cylinder apart along its axis", inSphere(cylinder(ztVec3(0, 0, 4), 5, kZ, 1)), 0},
        {"cylinder crossing", inSphere(cylinder(ztVec3(2, 0, 0), 1, kZ, 1)), 3},
        {"empty cylinder", inSphere(cylinder(ztVec3(0, 0, 0), -1, kX, -1)), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    // All three arguments surround the empty sphere's centre, so position alone cannot explain the
    // 0.
    ztSphere empty = sphere(0, 0, 0, -1), small = sphere(0, 0, 0, 1);
    ztBox b = box(-1, -1, -1, 1, 1, 1);
    ztCylinder cyl = cylinder(ztVec3(0, 0, 0), 0.1f, kZ, 0.1f);
    EXPECT_EQ(empty.contains(&small), 0);
    EXPECT_EQ(empty.contains(&b), 0);
    EXPECT_EQ(empty.contains(&cyl), 0);
}

TEST(Containment, DoubleSpheresTestInTheirPrecision)
{
    // Two spheres 1e-9 apart near 1e8: the difference survives in double.
    ztSpheredd a, b;
    a.center.set(1e8, 0, 0);
    a.radius = 1;
    // The centres are 1e-6 farther apart than the radii's sum of 2. Doubles near 1e8 are about
    // 1.5e-8 apart, so the gap survives; without it, below, the spheres touch and give 3.
    b.center.set(1e8 + 2 + 1e-6, 0, 0);
    b.radius = 1;
    EXPECT_EQ(ztSphereddContainsSpheredd(&a, &b), 0);
    b.center.set(1e8 + 2, 0, 0);
    EXPECT_EQ(a.contains(&b), 3);

    ztSpheredf f, g;
    f.center.set(1e8, 0, 0);
    f.radius = 2;
    g.center.set(1e8 + 1, 0, 0);
    g.radius = 1;
    EXPECT_EQ(ztSpheredfContainsSpheredf(&f, &g), 7);
    // Floats near 1e8 are 8 apart, so both x bounds round to 1e8 and the box is flat in x. Its
    // corners are then 1.414 from the centre, within the radius 2.
    ztBox inside = box(1e8f - 1, -1, -1, 1e8f + 1, 1, 1);
    EXPECT_EQ(ztSpheredfContainsBox(&f, &inside), 7);
    ztCylinder c = cylinder(ztVec3(1e8f, 0, 0), 1, kZ, 1);
    EXPECT_EQ(ztSpheredfContainsCyl(&f, &c), 7);
    // Emptying sets the radius to -1, and the pair that touched with 3 above now gives 0.
    ztMakeEmptySpheredd(&a);
    EXPECT_EQ(a.radius, -1.0);
    EXPECT_EQ(a.contains(&b), 0);
}

// With a cylinder as receiver the codes are 0, 1 and 5, and they speak only for its bounding
// sphere. The small cylinder at x = 1.5 lies wholly beyond the radius 1 yet gives 5, since its
// farthest point is about 1.71 from the centre. A 5 is therefore no proof of lying inside the
// cylinder itself.
TEST(Containment, CylinderAgainstCylinderUsesItsBoundingSphere)
{
    // The sphere around c has radius sqrt(1 + 4) = 2.236.
    ztCylinder c = cylinder(ztVec3(0, 0, 0), 1, kZ, 2);
    auto inCyl = [&c](auto volume) { return c.qv_contains(&volume); };
    struct Case {
        const char *what;
        int got, expected;
    } cases[] = {
        {"inside the bound", inCyl(cylinder(ztVec3(0, 0, 0), 0.5f, kX, 1)), 5},
        {"inside the bound, outside the cylinder", inCyl(cylinder(ztVec3(1.5f, 0, 0), 0.2f, kZ, 0.2f)), 5},
        {"crossing the bound", inCyl(cylinder(ztVec3(2, 0, 0), 1, kZ, 1)), 1},
        {"apart", inCyl(cylinder(ztVec3(5, 0, 0), 1, kZ, 1)), 0},
        {"empty", inCyl(cylinder(ztVec3(0, 0, 0), -1, kX, -1)), 0},
    };
    for (const Case &cs : cases)
        EXPECT_EQ(cs.got, cs.expected) << cs.what;
    ztCylinder empty;
    empty.makeEmpty();
    EXPECT_EQ(empty.qv_contains(&c), 0);
}

// Queries answer -1 for a null volume, which is distinct from 0 for outside but still true in a
// plain condition.
TEST(Containment, FlatFunctionsWarnOnANullVolume)
{
    NotifyCapture capture;
    ztVec3 p(0, 0, 0);
    ztSphere s = sphere(0, 0, 0, 1);
    EXPECT_EQ(ztHalfSpaceContainsPt(nullptr, &p), -1);
    EXPECT_EQ(ztBoxContainsSphere(nullptr, &s), -1);
    // With several null arguments, only the volume is reported: one message per call.
    EXPECT_EQ(ztSpheredfContainsPt(nullptr, nullptr), -1);
    EXPECT_EQ(ztCylIsectSeg(nullptr, nullptr, nullptr, nullptr), -1);
    // These two calls return nothing to check, so their warnings are the evidence that they
    // noticed the null.
    ztMakeEmptyBox(nullptr);
    ztClipSeg(nullptr, nullptr, 0, 1);
    // Six calls must leave exactly six messages; an extra warning from any of them would fail here
    // and end the test.
    ASSERT_EQ(capture.messages().size(), 6u);
    EXPECT_TRUE(capture.has("ztHalfSpaceContainsPt() NULL ztPlane*."));
    EXPECT_TRUE(capture.has("ztBoxContainsSphere() NULL ztBox*."));
    EXPECT_TRUE(capture.has("ztSpheredfContainsPt() NULL ztSpheredf*."));
    EXPECT_TRUE(capture.has("ztCylIsectSeg() NULL ztCylinder*."));
    EXPECT_TRUE(capture.has("ztMakeEmptyBox() NULL ztBox*."));
    EXPECT_TRUE(capture.has("ztClipSeg() NULL ztSeg*."));
    for (const auto &m : capture.messages()) {
        EXPECT_EQ(m.severity, ZT_NFY_WARN);
        EXPECT_EQ(m.errorClass, ZT_NFY_USAGE);
    }
}
