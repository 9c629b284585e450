// The primitive volumes themselves: empty values, construction, bounding,
// transforming and clipping.
#include <qv.h>

#include "qv/math/mathprint.h"
#include "qv/math/volumes.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace zttest;

namespace {

// Unit vectors along the axes, used below as directions and normals and also as exact expected
// results.
const ztVec3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// Copies the bytes of the float so that the empty box can be compared bit for bit, where a float
// comparison would call 0 and -0 equal. memcpy is the well-defined way to do this; reading through
// a cast pointer is not.
uint32_t bits(float f)
{
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

} // namespace

TEST(Primitives, EmptyValues)
{
    // Each volume starts with ordinary values, so the test fails if emptying leaves a checked
    // field as it was.
    ztBox b = box(1, 2, 3, 4, 5, 6);
    ztMakeEmptyBox(&b);
    for (int k = 0; k < 3; k++) {
        // The two patterns differ only in the top bit, the sign, so max is exactly -min and lies
        // below it on each axis. That order is what marks a box as empty.
        EXPECT_EQ(bits(b.min[k]), 0x7dccccccu);
        EXPECT_EQ(bits(b.max[k]), 0xfdccccccu);
    }
    ztSphere s = sphere(1, 2, 3, 4);
    ztMakeEmptySphere(&s);
    EXPECT_EQ(s.center, ztVec3(0, 0, 0));
    EXPECT_EQ(s.radius, -1.0f);
    ztCylinder c = cylinder(ztVec3(1, 2, 3), 4, kZ, 5);
    ztMakeEmptyCyl(&c);
    EXPECT_EQ(c.axis, kX);
    EXPECT_EQ(c.radius, -1.0f);
    EXPECT_EQ(c.halfLength, -1.0f);
    ztSpheredf df;
    EXPECT_EQ(df.makeEmpty(), &df);
    EXPECT_EQ(df.radius, -1.0f);
}

TEST(Primitives, SegmentsFromPointsAnglesAndClips)
{
    ztSeg s;
    ztVec3 p1(1, 1, 1), p2(1, 4, 5);
    // The difference is (0, 3, 4) with length 5, which gives the direction (0, 0.6, 0.8). Two
    // equal points have no direction, and the call below must then store zeros and not the result
    // of a division by zero.
    ztMakePtsSeg(&s, &p1, &p2);
    EXPECT_EQ(s.pos, p1);
    EXPECT_EQ(s.dir, ztVec3(0, 0.6f, 0.8f));
    EXPECT_EQ(s.length, 5.0f);
    ztMakePtsSeg(&s, &p1, &p1);
    EXPECT_EQ(s.dir, ztVec3(0, 0, 0));
    EXPECT_EQ(s.length, 0.0f);

    // Azimuth 0 points along +y and grows counter-clockwise seen from +z, so 90 gives -x.
    // Elevation lifts the direction towards +z. Hence dir = (-sin az · cos el, cos az · cos el,
    // sin el), and 180 with 45 gives (0, -0.7071, 0.7071).
    struct Polar {
        float azimuth, elevation;
        ztVec3 dir;
    } polars[] = {{0, 0, kY}, {90, 0, ztVec3(-1, 0, 0)}, {0, 90, kZ}, {-90, 0, kX}, {180, 45, ztVec3(0, -0.70710677f, 0.70710677f)}};
    for (const Polar &p : polars) {
        ztMakePolarSeg(&s, &p1, p.azimuth, p.elevation, 3);
        EXPECT_TRUE(s.dir.almostEqual(p.dir, 1e-6f)) << p.azimuth << " " << p.elevation;
        EXPECT_EQ(s.length, 3.0f);
    }

    s = seg(ztVec3(0, 0, 0), kX, 10);
    ztClipSeg(&s, &s, 2, 7); // in place
    // The clip limits are distances along the segment: the start moves forward by 2 and the length
    // becomes 7 - 2 = 5. The direction does not change.
    EXPECT_EQ(s.pos, ztVec3(2, 0, 0));
    EXPECT_EQ(s.dir, kX);
    EXPECT_EQ(s.length, 5.0f);
}

TEST(Primitives, ClosestPointsOfTwoSegmentsAreClamped)
{
    ztVec3 a, b;
    // The first segment lies on the x axis and the second runs along y one unit above it, and they
    // cross in the middle of both. Neither result needs clamping here.
    ztSeg s1 = seg(ztVec3(-1, 0, 0), kX, 2), s2 = seg(ztVec3(0, -1, 1), kY, 2);
    EXPECT_EQ(ztClosestPtsOnSeg(&s1, &s2, &a, &b), 1);
    EXPECT_TRUE(a.almostEqual(ztVec3(0, 0, 0), 1e-6f));
    EXPECT_TRUE(b.almostEqual(ztVec3(0, 0, 1), 1e-6f));

    // The lines meet beyond both ends: each point clamps to its segment.
    ztSeg s3 = seg(ztVec3(2, 0, 0), kX, 1), s4 = seg(ztVec3(0, -5, 0), kY, 2);
    // The lines cross at the origin, which is at distance -2 along s3 and 5 along s4. Clamped to
    // 0..1 and 0..2 these become 0 and 2, the points (2,0,0) and (0,-3,0).
    EXPECT_EQ(s3.closestPtsOn(&s4, a, b), 1);
    EXPECT_EQ(a, ztVec3(2, 0, 0));
    EXPECT_EQ(b, ztVec3(0, -3, 0));

    // Parallel segments have no unique closest pair. The call returns 0 and must not write to its
    // outputs, so a caller has to look at the return value before using the points.
    ztVec3 untouched(7, 7, 7);
    a = b = untouched;
    ztSeg parallel = seg(ztVec3(0, 1, 0), kX, 3);
    EXPECT_EQ(s1.closestPtsOn(&parallel, a, b), 0);
    EXPECT_EQ(a, untouched);
    EXPECT_EQ(b, untouched);
}

TEST(Primitives, PlanesFromPointsNormalsAndTransforms)
{
    ztPlane p;
    ztVec3 a(0, 0, 2), b(1, 0, 2), c(0, 1, 2);
    ztMakePtsPlane(&p, &a, &b, &c); // counter-clockwise seen from +z
    // The order of the points sets the side: (b - a) x (c - a) is +z here. With b and c exchanged
    // the same plane would have normal -z and offset -2, and would keep the other half of space.
    EXPECT_EQ(p.normal, kZ);
    EXPECT_EQ(p.offset, 2.0f);

    ztVec3 n(0, 3, 4), q(0, 5, 0), out;
    // The normal is scaled from length 5 to 1 before the offset is taken: 0.6 · 5 = 3. Because it
    // then has unit length, offsets are true distances, and displacing the plane by 2 simply adds
    // 2.
    ztMakeNormPtPlane(&p, &n, &q);
    EXPECT_EQ(p.normal, ztVec3(0, 0.6f, 0.8f));
    EXPECT_EQ(p.offset, 3.0f);
    ztDisplacePlane(&p, 2);
    EXPECT_EQ(p.offset, 5.0f);
    ztVec3 far(1, 10, 0);
    ztClosestPtOnPlane(&p, &far, &out);
    EXPECT_NEAR(p.normal.dot(out), 5.0f, 1e-5f);
    ztVec3 back = far - out;
    EXPECT_TRUE(back.almostEqual(p.normal * 1.0f, 1e-5f)); // 6 - 5 along the normal

    // z = 2 turned 90 degrees about x and moved up y by 3: y = 1.
    ztMatrix m;
    // The rotation must come first and the shift after it. The point (0,0,2) turns to (0,-2,0) and
    // moves to (0,1,0), and with the normal (0,-1,0) that makes the offset -1. In the other order
    // the plane would end at y = -2.
    m.makeRot(90, 1, 0, 0);
    m.postTrans(m, 0, 3, 0);
    p = plane(kZ, 2);
    ztOrthoXformPlane(&p, &p, &m);
    EXPECT_TRUE(p.normal.almostEqual(ztVec3(0, -1, 0), 1e-6f));
    EXPECT_NEAR(p.offset, -1.0f, 1e-5f);

    FILE *f = tmpfile();
    ztPlane printed = plane(kY, 0.5f);
    _print(&printed, f);
    rewind(f);
    char buf[128] = {};
    size_t got = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, got), "ztPlane: normal 0 1 0\noffset 0.5\n");
}

TEST(Primitives, ClipConvexPolygonKeepsTheInsidePart)
{
    const ztPlane left = plane(kX, 0); // keeps x <= 0
    // result is the number of vertices kept, 0 when nothing is left, or -1 when the polygon is
    // refused. A vertex on the plane counts as outside in these answers. The square that only
    // touches the plane therefore vanishes, and the concave quad, whose second vertex is on the
    // plane, has two separate inside runs and is refused just like the bow tie.
    struct Case {
        const char *what;
        std::vector<ztVec3> verts;
        int result;
        std::vector<ztVec3> kept;
    } cases[] = {
        {"square across the plane",
         {ztVec3(-1, -1, 0), ztVec3(1, -1, 0), ztVec3(1, 1, 0), ztVec3(-1, 1, 0)},
         4,
         {ztVec3(-1, -1, 0), ztVec3(0, -1, 0), ztVec3(0, 1, 0), ztVec3(-1, 1, 0)}},
        {"square wholly inside",
         {ztVec3(-2, -1, 0), ztVec3(-1, -1, 0), ztVec3(-1, 1, 0), ztVec3(-2, 1, 0)},
         4,
         {ztVec3(-2, -1, 0), ztVec3(-1, -1, 0), ztVec3(-1, 1, 0), ztVec3(-2, 1, 0)}},
        {"square wholly outside", {ztVec3(1, -1, 0), ztVec3(2, -1, 0), ztVec3(2, 1, 0), ztVec3(1, 1, 0)}, 0, {}},
        {"triangle with one vertex inside",
         {ztVec3(-1, 0, 0), ztVec3(1, -1, 0), ztVec3(1, 1, 0)},
         3, // exit, entry, then the in run
         {ztVec3(0, -0.5f, 0), ztVec3(0, 0.5f, 0), ztVec3(-1, 0, 0)}},
        {"concave quad dipping to the plane",
         {ztVec3(-1, -1, 0), ztVec3(0, 0, 0), ztVec3(-1, 1, 0), ztVec3(1, 3, 0)},
         -1,
         {}},
        {"diamond with vertices on the plane",
         {ztVec3(0, -1, 0), ztVec3(1, 0, 0), ztVec3(0, 1, 0), ztVec3(-1, 0, 0)},
         3,
         {ztVec3(0, -1, 0), ztVec3(0, 1, 0), ztVec3(-1, 0, 0)}},
        {"square touching from outside", {ztVec3(0, -1, 0), ztVec3(1, -1, 0), ztVec3(1, 1, 0), ztVec3(0, 1, 0)}, 0, {}},
        {"bow tie",
         {ztVec3(-1, -1, 0), ztVec3(1, -1, 0), ztVec3(-1, 1, 0), ztVec3(1, 1, 0)},
         -1,
         {}},
    };
    for (Case &c : cases) {
        int n = (int)c.verts.size();
        std::vector<ztVec3> v = c.verts;
        // One plane can add a vertex, since cutting a single corner removes one and puts two in
        // its place. The array must therefore have room for n + 1, even though the count passed in
        // is n.
        v.resize(n + 1, ztVec3(9, 9, 9));
        int got = left.clipConvexPolygon(n, v.data(), 0, nullptr);
        EXPECT_EQ(got, c.result) << c.what;
        // When nothing is kept or the polygon is refused, the caller's vertices must come back
        // unchanged, so the work cannot be done in the array before the outcome is known.
        if (c.result <= 0) {
            for (int i = 0; i < n; i++)
                EXPECT_EQ(v[i], c.verts[i]) << c.what << " vertex " << i << " untouched";
        }
        if (c.result > 0) {
            for (int i = 0; i < c.result; i++)
                EXPECT_TRUE(v[i].almostEqual(c.kept[i], 1e-6f)) << c.what << " vertex " << i;
        }
    }
}

TEST(Primitives, ClipConvexPolygonCarriesTextureCoordinates)
{
    // The in run wraps past the end of the arrays: 0..Ia, exit, entry, Ib..n-1.
    const ztPlane right = plane(ztVec3(-1, 0, 0), 0); // keeps x >= 0
    // Both arrays have a spare place: 5 vertices and 5 pairs of texture coordinates for a polygon
    // of 4. Each cut falls halfway along its edge, so the first new pair lies midway between (1,0)
    // and (0,0), at (0.5, 0).
    ztVec3 v[5] = {ztVec3(1, -1, 0), ztVec3(-1, -1, 0), ztVec3(-1, 1, 0), ztVec3(1, 1, 0)};
    float tex[10] = {1, 0, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(ztClipConvexPolygonPlane(&right, 4, v, 2, tex), 4);
    const ztVec3 kept[4] = {ztVec3(1, -1, 0), ztVec3(0, -1, 0), ztVec3(0, 1, 0), ztVec3(1, 1, 0)};
    const float keptTex[8] = {1, 0, 0.5f, 0, 0.5f, 1, 1, 1};
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(v[i].almostEqual(kept[i], 1e-6f)) << i;
    for (int i = 0; i < 8; i++)
        EXPECT_FLOAT_EQ(tex[i], keptTex[i]) << i;

    NotifyCapture capture;
    EXPECT_EQ(right.clipConvexPolygon(4, v, 11, tex), -1);
    EXPECT_TRUE(capture.has("ztPlane::clipConvexPolygon() called with 11-dimensional texture "
                            "coords (max is 10)"));
    EXPECT_EQ(right.clipConvexPolygon(4, v, -2, tex), -1);
    EXPECT_EQ(right.clipConvexPolygon(0, v, 0, nullptr), 0);
    EXPECT_EQ(v[1], kept[1]);
}

TEST(Primitives, BoxesGrowAroundPointsBoxesSpheresAndCylinders)
{
    // An empty box extended by one point must collapse onto it, and extending by an empty box must
    // change nothing. Together these let a caller start from empty and add volumes without
    // treating the first one differently.
    ztBox b = emptyBox();
    ztVec3 p(1, -2, 3);
    ztBoxExtendByPt(&b, &p);
    EXPECT_EQ(b.min, p);
    EXPECT_EQ(b.max, p);
    ztBox before = b, empty = emptyBox();
    ztBoxExtendByBox(&b, &empty);
    EXPECT_EQ(b.min, before.min);
    EXPECT_EQ(b.max, before.max);

    ztVec3 pts[3] = {ztVec3(1, 5, 0), ztVec3(-1, 2, 4), ztVec3(0, 7, -3)};
    ztBoxAroundPts(&b, pts, 3);
    EXPECT_EQ(b.min, ztVec3(-1, 2, -3));
    EXPECT_EQ(b.max, ztVec3(1, 7, 4));
    // Around starts over instead of adding to the old box, so a count of 0 replaces the filled box
    // with an empty one.
    ztBoxAroundPts(&b, pts, 0);
    EXPECT_LT(b.max[0], b.min[0]);

    ztBox b1 = box(0, 0, 0, 1, 1, 1), b2 = box(-1, 0.5f, 0, 0.5f, 2, 0.5f);
    const ztBox *boxes[] = {&b1, &empty, &b2};
    ztBoxAroundBoxes(&b, boxes, 3);
    EXPECT_EQ(b.min, ztVec3(-1, 0, 0));
    EXPECT_EQ(b.max, ztVec3(1, 2, 1));

    ztSphere none = sphere(0, 0, 0, -1), s1 = sphere(1, 1, 1, 1), s2 = sphere(5, 0, 0, 0.5f);
    const ztSphere *spheres[] = {&none, &s1, &s2};
    ztBoxAroundSpheres(&b, spheres, 3); // the first, empty, sphere is skipped
    EXPECT_EQ(b.min, ztVec3(0, -0.5f, -0.5f));
    EXPECT_EQ(b.max, ztVec3(5.5f, 2, 2));
    const ztSphere *onlyEmpty[] = {&none, &none};
    ztBoxAroundSpheres(&b, onlyEmpty, 2);
    EXPECT_LT(b.max[0], b.min[0]);

    // Upright: radius across, half length along z. Lying along x at 45
    // degrees in xy: the end discs reach radius / sqrt(2) further out.
    ztCylinder up = cylinder(ztVec3(0, 0, 0), 1, kZ, 2);
    // With the axis at unit length the centre line reaches 1 in x and y, as 1.4142 · 0.7071 = 1.
    // An end disc adds radius · sqrt(1 - axis²) = 0.7071, so x ends at 10 + 1 + 0.7071 = 11.7071.
    // The upright cylinder supplies the limits in z and the low end in x.
    ztCylinder slant = cylinder(ztVec3(10, 0, 0), 1, ztVec3(1, 1, 0), 1.4142135f);
    ztCylinder noCyl;
    noCyl.makeEmpty();
    const ztCylinder *cyls[] = {&noCyl, &up, &slant};
    ztBoxAroundCyls(&b, cyls, 3);
    EXPECT_TRUE(b.min.almostEqual(ztVec3(-1, -1.7071068f, -2), 1e-5f)) << testing::PrintToString(b.min);
    EXPECT_TRUE(b.max.almostEqual(ztVec3(11.707107f, 1.7071068f, 2), 1e-5f)) << testing::PrintToString(b.max);
    const ztCylinder *onlyEmptyCyl[] = {&noCyl};
    ztBoxAroundCyls(&b, onlyEmptyCyl, 1);
    EXPECT_LT(b.max[0], b.min[0]);
}

TEST(Primitives, TransformedBoxBoundsTheTransformedCorners)
{
    ztMatrix m;
    m.makeRot(30, 1, 2, 3);
    m.postScale(m, 2, 1, 0.5f);
    m.postTrans(m, 5, -1, 2);
    ztBox src = box(-1, 0, 2, 3, 1, 4), out;
    ztXformBox(&out, &src, &m);

    // An independent answer: the bits of i pick the low or high side on each axis, and all eight
    // corners are transformed. The uneven scale and slanted rotation make sure that transforming
    // just the two extreme corners would not be enough.
    ztBox corners = emptyBox();
    for (int i = 0; i < 8; i++) {
        ztVec3 c(i & 1 ? src.max[0] : src.min[0], i & 2 ? src.max[1] : src.min[1],
                 i & 4 ? src.max[2] : src.min[2]);
        c.xformPt(c, m);
        corners.extendBy(c);
    }
    EXPECT_TRUE(out.min.almostEqual(corners.min, 1e-5f));
    EXPECT_TRUE(out.max.almostEqual(corners.max, 1e-5f));

    // The in-place result must match exactly, which fails if any part of src is overwritten while
    // it is still needed.
    src.xform(&src, m); // in place
    EXPECT_EQ(src.min, out.min);
    EXPECT_EQ(src.max, out.max);
}

TEST(Primitives, FaceNormalOfABox)
{
    ztBox b = box(0, 0, 0, 2, 4, 8);
    struct Case {
        ztVec3 p, n;
    } cases[] = {
        {ztVec3(0, 1, 1), ztVec3(-1, 0, 0)}, {ztVec3(2, 1, 1), ztVec3(1, 0, 0)},
        {ztVec3(1, 4, 1), ztVec3(0, 1, 0)},  {ztVec3(1, 1, 8), ztVec3(0, 0, 1)},
        {ztVec3(1, 0, 8), ztVec3(0, -1, 0)}, {ztVec3(1, 1, 1), ztVec3(0, 0, 0)},
        {ztVec3(0.0001f, 2, 4), ztVec3(-1, 0, 0)},
    };
    for (const Case &c : cases) {
        // The start value shows that a point on no face has a zero normal written for it. A point
        // on an edge gets a single face: (1,0,8) is on both y = 0 and z = 8 and takes -y. A point
        // 0.0001 inside still counts as on the face.
        ztVec3 n(9, 9, 9);
        b.qv_calcNorm(c.p, n);
        EXPECT_EQ(n, c.n) << testing::PrintToString(c.p);
    }
}

TEST(Primitives, SpheresAndCylindersMoveWithAnOrthonormalMatrix)
{
    ztMatrix m;
    // The scale is the same on all axes, so a sphere stays a sphere and lengths grow by 3. The
    // centre (1,0,0) turns to (0,1,0), scales to (0,3,0) and moves to (1,5,3). The cylinder's axis
    // is only turned and keeps unit length, while its radius and half length are tripled.
    m.makeRot(90, 0, 0, 1);
    m.postScale(m, 3, 3, 3);
    m.postTrans(m, 1, 2, 3);

    ztSphere s = sphere(1, 0, 0, 2);
    ztOrthoXformSphere(&s, &s, &m);
    EXPECT_TRUE(s.center.almostEqual(ztVec3(1, 5, 3), 1e-5f));
    EXPECT_FLOAT_EQ(s.radius, 6);

    ztCylinder c = cylinder(ztVec3(1, 0, 0), 0.5f, kX, 2), out;
    ztOrthoXformCyl(&out, &c, &m);
    EXPECT_TRUE(out.center.almostEqual(ztVec3(1, 5, 3), 1e-5f));
    EXPECT_TRUE(out.axis.almostEqual(ztVec3(0, 1, 0), 1e-6f));
    EXPECT_FLOAT_EQ(out.radius, 1.5f);
    EXPECT_FLOAT_EQ(out.halfLength, 6);

    // preScale applies before the translation, giving 0.25 · 2 + 1e9. Neighbouring floats near 1e9
    // are 64 apart, so the exact comparison fails if any step passes through single precision.
    ztMatrix4d md;
    md.makeTrans(1e9, 0, 0);
    md.preScale(2, 2, 2, md);
    ztSpheredd dd;
    dd.center.set(0.25, 0, 0);
    dd.radius = 1;
    ztOrthoXformSpheredd(&dd, &dd, &md);
    EXPECT_EQ(dd.center[0], 1e9 + 0.5);
    EXPECT_EQ(dd.radius, 2.0);
}
