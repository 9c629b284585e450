// Bounding spheres and cylinders: the worked numbers, and randomized checks
// that every bound holds what it was built around (input points, box
// corners, points on input spheres and on the rims of input cylinders).
#include <qv.h>

#include "qv/math/volumes.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace zttest;

namespace {

// Slack for rounding: a point may lie this far (relative and absolute)
// beyond a bound's surface and still count as held.
const double kSlack = 4e-6;

// Random inputs from a given seed, so a failing trial comes back when the test is run again.
// Positions and sizes depend on the current scene, so nextScene() is called at the start of each
// trial.
class Rng {
public:
    explicit Rng(unsigned seed) : rng_(seed) {}
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    // A whole number from 0 to n - 1. The distribution includes both its ends, hence the n - 1; n
    // must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // The order in which the three draws are made is left to the compiler, so the same seed may
    // give other points under another compiler.
    ztVec3 point(float range) { return ztVec3(uniform(-range, range), uniform(-range, range), uniform(-range, range)); }
    ztVec3 unit()
    {
        ztVec3 v;
        // Points outside the unit ball are drawn again, which spreads the directions evenly
        // instead of crowding them towards the cube's corners. Points very near the centre are
        // dropped too, as normalizing them would magnify rounding.
        do
            v = point(1);
        while (v.dot(v) > 1 || v.dot(v) < 1e-3f);
        v.normalize();
        return v;
    }
    // Scenes at several scales and spreads: clustered, spread out, far
    // from the origin.
    ztVec3 place() { return point(spread_) + offset_; }
    void nextScene()
    {
        // The spread is 10 to a power between -1 and 2, so 0.1 to 100, with small scales as likely
        // as large ones. About one scene in three is moved by up to 1000 along each axis, where
        // floats have fewer digits left for the shapes themselves.
        spread_ = std::pow(10.0f, uniform(-1, 2));
        offset_ = point(below(3) == 0 ? 1000 : 0);
    }
    // Between 1% and 50% of the spread, so always above 0: the random shapes are neither empty nor
    // degenerate, and they overlap in some scenes and lie apart in others.
    float size() { return spread_ * uniform(0.01f, 0.5f); }
    ztBox box()
    {
        // The extents are positive, so the upper corner lies above the lower on each axis and the
        // box is not empty.
        ztVec3 lo = place(), ext(size(), size(), size());
        return zttest::box(lo[0], lo[1], lo[2], lo[0] + ext[0], lo[1] + ext[1], lo[2] + ext[2]);
    }
    ztSphere sphere()
    {
        ztVec3 c = place();
        return zttest::sphere(c[0], c[1], c[2], size());
    }
    ztCylinder cylinder() { return zttest::cylinder(place(), size(), unit(), size()); }
    ztSeg seg() { return zttest::seg(place(), unit(), size() * 4); }

private:
    std::mt19937 rng_;
    float spread_ = 1;
    ztVec3 offset_{0, 0, 0};
};

// Points that a bound of each input must hold: the corners of boxes,
// points spread over spheres, the rims of cylinders' end discs and their
// side lines, the ends of segments.
std::vector<ztVec3> witnesses(const ztBox &b)
{
    std::vector<ztVec3> out;
    // The three low bits of i choose between min and max on x, y and z: i = 5, binary 101, is the
    // corner with max x, min y and max z. All corners held means the whole box is held, since
    // spheres and cylinders are convex.
    for (int i = 0; i < 8; i++)
        out.emplace_back(i & 1 ? b.max[0] : b.min[0], i & 2 ? b.max[1] : b.min[1],
                         i & 4 ? b.max[2] : b.min[2]);
    return out;
}

std::vector<ztVec3> witnesses(const ztSphere &s)
{
    std::vector<ztVec3> out;
    for (int i = 0; i < 64; i++) {
        // The cosine of theta, the height on the sphere, falls in 64 even steps from 0.984 to
        // -0.984. Bands of equal height have equal area on a sphere, so the points are spread
        // evenly and do not crowd at the poles; phi turns by a fixed angle from one to the next.
        double theta = std::acos(1 - 2 * (i + 0.5) / 64), phi = i * 2.399963;
        ztVec3 d((float)(std::sin(theta) * std::cos(phi)), (float)(std::sin(theta) * std::sin(phi)),
                 (float)std::cos(theta));
        out.push_back(s.center + d * s.radius);
    }
    return out;
}

std::vector<ztVec3> witnesses(const ztCylinder &c)
{
    // The cross product with the axis needs a helper that is not nearly parallel to it, or it
    // would be close to zero. X serves unless the axis leans strongly along x, and then Y does.
    ztVec3 u, w, helper = std::fabs(c.axis[0]) < 0.9f ? ztVec3(1, 0, 0) : ztVec3(0, 1, 0);
    u.cross(c.axis, helper);
    u.normalize();
    // The axis and u are perpendicular unit vectors, so w comes out with length 1 and needs no
    // normalizing.
    w.cross(c.axis, u);
    std::vector<ztVec3> out;
    for (int i = 0; i < 48; i++) {
        float a = (float)(i * 2 * M_PI / 48);
        ztVec3 rim = u * (c.radius * std::cos(a)) + w * (c.radius * std::sin(a));
        // Both end rims and the circle halfway between them, 48 points each and 144 in all.
        for (float h : {-1.0f, 0.0f, 1.0f})
            out.push_back(c.center + c.axis * (h * c.halfLength) + rim);
    }
    return out;
}

std::vector<ztVec3> witnesses(const ztSeg &s)
{
    // The two ends are enough: a convex bound that holds both holds the whole segment.
    return {s.pos, s.pos + s.dir * s.length};
}

// The difference is taken in double even for float vectors, so that far from the origin the
// measuring adds no rounding of its own to that of the bound.
template <class V> double gap(const V &a, const ztVec3 &p)
{
    double sum = 0;
    for (int k = 0; k < 3; k++)
        sum += ((double)a[k] - p[k]) * ((double)a[k] - p[k]);
    return std::sqrt(sum);
}

template <class S> ::testing::AssertionResult holds(const S &s, const ztVec3 &p)
{
    double d = gap(s.center, p), r = s.radius;
    // The slack grows with the radius and with the distance from the origin, as float rounding
    // does: a unit sphere at the origin gets 4e-6 * (1 + 1) = 8e-6.
    double scale = r + std::fabs((double)s.center[0]) + std::fabs((double)s.center[1]) +
                   std::fabs((double)s.center[2]);
    // An empty sphere has radius -1 and must hold nothing, hence the test of the radius. A
    // distance that is not a number fails the comparison and so counts as a failure too.
    if (r >= 0 && d <= r + kSlack * (scale + 1))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "point (" << p[0] << ", " << p[1] << ", " << p[2]
                                         << ") lies " << d - r << " beyond the sphere of radius " << r;
}

::testing::AssertionResult holds(const ztCylinder &c, const ztVec3 &p)
{
    ztVec3 w = p - c.center;
    // The offset from the centre is split into its length along the axis, h, and the rest at right
    // angles to it. This holds only for an axis of unit length, which the tests check separately.
    double h = w.dot(c.axis);
    ztVec3 off;
    off.addScaled(w, (float)-h, c.axis);
    double d = off.length();
    double scale = c.radius + c.halfLength + std::fabs(c.center[0]) + std::fabs(c.center[1]) +
                   std::fabs(c.center[2]);
    double slack = kSlack * (scale + 1);
    // A cylinder holds a point if it lies between the end planes and within the radius. The two
    // are tested apart, with the same slack.
    if (c.radius >= 0 && std::fabs(h) <= c.halfLength + slack && d <= c.radius + slack)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "point (" << p[0] << ", " << p[1] << ", " << p[2]
                                         << ") at axial " << h << " radial " << d
                                         << " is outside half length " << c.halfLength
                                         << " radius " << c.radius;
}

template <class B, class In> void expectHolds(const B &bound, const In &input, const char *what, int trial)
{
    // An ASSERT leaves this helper only, not the test that called it: the first point that sticks
    // out ends the check of this input, and the trial goes on with the next.
    for (const ztVec3 &p : witnesses(input))
        ASSERT_TRUE(holds(bound, p)) << what << ", trial " << trial;
}

// The sphere types in their own precision.
template <class S> struct SphereOf;
// The general template is declared without a body, so a sphere type that is not listed here fails
// to compile instead of quietly getting the wrong point type.
template <> struct SphereOf<ztSphere> { using V = ztVec3; };
template <> struct SphereOf<ztSpheredf> { using V = ztVec3d; };
template <> struct SphereOf<ztSpheredd> { using V = ztVec3d; };

// S appears only in the result, so callers have to name the sphere type.
template <class S> typename SphereOf<S>::V vec(const ztVec3 &p)
{
    typename SphereOf<S>::V v;
    v.set(p[0], p[1], p[2]);
    return v;
}

// The same sphere in the type under test. The fields are copied with no check, so an infinite size
// or one that is not a number comes through, as the tests of such inputs need.
template <class S> S make(const ztSphere &s)
{
    S out;
    out.center.set(s.center[0], s.center[1], s.center[2]);
    out.radius = s.radius;
    return out;
}

template <class S> class SphereBound : public ::testing::Test {};
using SphereTypes = ::testing::Types<ztSphere, ztSpheredf, ztSpheredd>;
TYPED_TEST_SUITE(SphereBound, SphereTypes);

TYPED_TEST(SphereBound, GrowsFromEmptyByPoints)
{
    TypeParam s;
    s.makeEmpty();
    s.extendBy(vec<TypeParam>(ztVec3(1, 2, 3)));
    // The first point replaces the empty sphere by one of radius 0 on that point. The values are
    // small whole numbers, so they are compared exactly.
    EXPECT_EQ(s.radius, 0);
    EXPECT_EQ(s.center[0], 1);
    EXPECT_EQ(s.center[2], 3);
    s.extendBy(vec<TypeParam>(ztVec3(1, 2, 7)));
    // The new point is 4 away from the old centre at z = 3. The smallest sphere touching both runs
    // from z = 3 to z = 7: radius 2, centre 5.
    EXPECT_FLOAT_EQ(s.radius, 2);
    EXPECT_FLOAT_EQ(s.center[2], 5);
    // A point already inside changes nothing.
    s.extendBy(vec<TypeParam>(ztVec3(1, 2, 4)));
    EXPECT_FLOAT_EQ(s.radius, 2);
    EXPECT_FLOAT_EQ(s.center[2], 5);
}

TYPED_TEST(SphereBound, AroundSpheresWorkedCases)
{
    TypeParam a = make<TypeParam>(sphere(0, 0, 0, 1)), b = make<TypeParam>(sphere(4, 0, 0, 1));
    TypeParam big = make<TypeParam>(sphere(0, 0, 0, 5)), small = make<TypeParam>(sphere(1, 1, 0, 2));
    TypeParam empty;
    empty.makeEmpty();
    TypeParam s;

    const TypeParam *one[] = {&small};
    // A lone sphere must come back as it is, not as the larger sphere around its box.
    s.around(one, 1);
    EXPECT_EQ(s.radius, 2);
    EXPECT_EQ(s.center[0], 1);

    const TypeParam *same[] = {&a, &a};
    s.around(same, 2);
    EXPECT_EQ(s.radius, 1);
    EXPECT_EQ(s.center[0], 0);

    const TypeParam *apart[] = {&a, &b};
    s.around(apart, 2);
    // The two reach from x = -1 to x = 5 together, so the radius is 3 and the centre lies at 2.
    EXPECT_FLOAT_EQ(s.radius, 3);
    EXPECT_FLOAT_EQ(s.center[0], 2);
    EXPECT_FLOAT_EQ(s.center[1], 0);

    // Two or more outside the largest: centred on the box around them all,
    // radius half its longest side, grown by any sphere still sticking out.
    TypeParam left = make<TypeParam>(sphere(-2, 0, 0, 1)), right = make<TypeParam>(sphere(2, 0, 0, 1));
    TypeParam mid = make<TypeParam>(sphere(0, 0, 0, 1)), up = make<TypeParam>(sphere(0, 2.5f, 2.5f, 1));
    const TypeParam *row[] = {&left, &right, &mid};
    // The box around these runs from -3 to 3 on x and from -1 to 1 on y and z. Half its longest
    // side, 3, already holds all three spheres, so nothing grows.
    s.around(row, 3);
    EXPECT_FLOAT_EQ(s.radius, 3);
    EXPECT_FLOAT_EQ(s.center[0], 0);
    const TypeParam *spread[] = {&left, &right, &up};
    s.around(spread, 3);
    // The box is 6 by 4.5 by 4.5, centred on (0, 1.25, 1.25), so the radius starts at 3. The
    // centres of left and right are sqrt(4 + 1.5625 + 1.5625) = sqrt(7.125), about 2.67, away;
    // adding their radius of 1 gives 3.67, and the sphere grows to that without moving.
    EXPECT_FLOAT_EQ(s.radius, 1 + std::sqrt(7.125f));
    EXPECT_FLOAT_EQ(s.center[1], 1.25f);
    EXPECT_FLOAT_EQ(s.center[2], 1.25f);

    const TypeParam *inside[] = {&small, &a, &big, &empty};
    // The small sphere reaches sqrt(2) + 2, about 3.41, from the big one's centre, well inside its
    // 5. The largest sphere holds all the others and must come back unchanged, although it is not
    // first in the list.
    s.around(inside, 4);
    EXPECT_EQ(s.radius, 5);
    EXPECT_EQ(s.center[0], 0);

    // An empty sphere never enlarges a bound, wherever it lies first.
    const TypeParam *withEmpty[] = {&empty, &a, &b};
    s.around(withEmpty, 3);
    EXPECT_FLOAT_EQ(s.radius, 3);
    s.extendBy(&empty);
    EXPECT_FLOAT_EQ(s.radius, 3);

    // With a count of 0 the pointers do not matter: the bound becomes empty and keeps nothing of
    // the radius of 3 it had.
    s.around(apart, 0);
    EXPECT_EQ(s.radius, -1);
}

TYPED_TEST(SphereBound, EmptyInputsGiveTheEmptySphere)
{
    ztBox emptyB = emptyBox();
    const ztBox *boxes[] = {&emptyB};
    ztCylinder emptyC;
    emptyC.makeEmpty();
    const ztCylinder *cyls[] = {&emptyC};
    TypeParam s;
    s.around(boxes, 1);
    EXPECT_EQ(s.radius, -1);
    s.around(cyls, 1);
    EXPECT_EQ(s.radius, -1);
    // The cast chooses the form taking points; a bare nullptr would fit the forms for boxes,
    // spheres and cylinders as well.
    s.around((const typename SphereOf<TypeParam>::V *)nullptr, 0);
    EXPECT_EQ(s.radius, -1);
    // An empty cylinder leaves a sphere as it was.
    s = make<TypeParam>(sphere(1, 2, 3, 4));
    s.extendBy(&emptyC);
    EXPECT_EQ(s.radius, 4);
    EXPECT_EQ(s.center[0], 1);
}

TYPED_TEST(SphereBound, AroundBoxesTakesTheHalfDiagonal)
{
    ztBox a = box(0, 0, 0, 2, 2, 2), b = box(2, 2, 2, 4, 6, 4);
    const ztBox *boxes[] = {&a, &b};
    TypeParam s;
    s.around(boxes, 2);
    EXPECT_FLOAT_EQ(s.center[0], 2);
    EXPECT_FLOAT_EQ(s.center[1], 3);
    // The box around both runs from 0 to 4, 0 to 6 and 0 to 4. Its half sides 2, 3 and 2 give the
    // half diagonal sqrt(17), about 4.12.
    EXPECT_FLOAT_EQ(s.radius, std::sqrt(4.0f + 9 + 4));
}

TYPED_TEST(SphereBound, EveryFormHoldsItsInputs)
{
    Rng rng(7);
    for (int trial = 0; trial < 300; trial++) {
        rng.nextScene();
        int n = 1 + rng.below(6);
        std::vector<ztSphere> spheres;
        std::vector<ztBox> boxes;
        std::vector<ztCylinder> cyls;
        std::vector<ztVec3> pts;
        for (int i = 0; i < n; i++) {
            spheres.push_back(rng.sphere());
            boxes.push_back(rng.box());
            cyls.push_back(rng.cylinder());
            pts.push_back(rng.place());
        }
        // The spheres and points are turned into the type under test, while the witnesses below
        // come from the float originals. The conversion from float to double is exact, so both
        // describe the same shapes.
        std::vector<TypeParam> own;
        std::vector<typename SphereOf<TypeParam>::V> ownPts;
        for (int i = 0; i < n; i++) {
            own.push_back(make<TypeParam>(spheres[i]));
            ownPts.push_back(vec<TypeParam>(pts[i]));
        }
        std::vector<const TypeParam *> sp;
        std::vector<const ztBox *> bp;
        std::vector<const ztCylinder *> cp;
        // Pointers are taken only once the vectors are full: an earlier push_back could move the
        // elements and leave the pointers dangling.
        for (int i = 0; i < n; i++) {
            sp.push_back(&own[i]);
            bp.push_back(&boxes[i]);
            cp.push_back(&cyls[i]);
        }

        TypeParam s;
        s.around(ownPts.data(), n);
        for (const ztVec3 &p : pts)
            ASSERT_TRUE(holds(s, p)) << "around points, trial " << trial;
        s.around(bp.data(), n);
        for (const ztBox &b : boxes)
            expectHolds(s, b, "around boxes", trial);
        s.around(sp.data(), n);
        for (const ztSphere &o : spheres)
            expectHolds(s, o, "around spheres", trial);
        s.around(cp.data(), n);
        for (const ztCylinder &c : cyls)
            expectHolds(s, c, "around cylinders", trial);

        // Grown one input at a time, of every kind.
        s.makeEmpty();
        // The kinds take turns, so the sphere grows by each of them from a state the others have
        // left. The checks wait until all the growing is done, to show that later growth does not
        // let go of earlier inputs.
        for (int i = 0; i < n; i++) {
            s.extendBy(ownPts[i]);
            s.extendBy(sp[i]);
            s.extendBy(cp[i]);
        }
        for (int i = 0; i < n; i++) {
            ASSERT_TRUE(holds(s, pts[i])) << "extended by points, trial " << trial;
            expectHolds(s, spheres[i], "extended by spheres", trial);
            expectHolds(s, cyls[i], "extended by cylinders", trial);
        }
    }
}

TEST(CylinderBound, AroundBoxesPicksTheSmallerCylinder)
{
    ztCylinder c;
    // Extents 1, 2, 4 (on y, x, z): 2^2 <= 1 * 4, so along the longest.
    ztBox b = box(0, 0, 0, 2, 1, 4);
    const ztBox *boxes[] = {&b};
    c.around(boxes, 1);
    EXPECT_EQ(c.axis[2], 1);
    // The end faces measure 2 by 1, so the radius is half their diagonal, sqrt(5) / 2, and the
    // half length is half of 4.
    EXPECT_FLOAT_EQ(c.radius, std::sqrt(5.0f) / 2);
    EXPECT_FLOAT_EQ(c.halfLength, 2);
    EXPECT_FLOAT_EQ(c.center[0], 1);
    // Extents 1, 3, 4 (on z, x, y): 3^2 > 1 * 4, so along the shortest.
    b = box(0, 0, 0, 3, 4, 1);
    // The array still points at b, so it sees the new box without being filled again.
    c.around(boxes, 1);
    EXPECT_EQ(c.axis[2], 1);
    // The axis is again z, but now because z is the thinnest side: the 3 by 4 face has the half
    // diagonal 2.5, and the half length is half of 1.
    EXPECT_FLOAT_EQ(c.radius, 2.5f);
    EXPECT_FLOAT_EQ(c.halfLength, 0.5f);
    EXPECT_FLOAT_EQ(c.center[1], 2);

    ztBox empty = emptyBox();
    boxes[0] = &empty;
    c.around(boxes, 1);
    EXPECT_LT(c.radius, 0);
}

TEST(CylinderBound, MergedCylindersFarApartStillHoldBoth)
{
    // Along their common axis, across it, and crossed at right angles: the
    // blended axis and sizes alone could hold none of these.
    struct Case {
        const char *what;
        ztCylinder a, b;
    } cases[] = {
        {"apart along the axis", cylinder(ztVec3(0, 0, 0), 1, ztVec3(0, 0, 1), 1),
         cylinder(ztVec3(0, 0, 10), 1, ztVec3(0, 0, 1), 1)},
        {"apart across the axis", cylinder(ztVec3(0, 0, 0), 1, ztVec3(0, 0, 1), 1),
         cylinder(ztVec3(10, 0, 0), 1, ztVec3(0, 0, 1), 1)},
        {"a rod and a wide disc at right angles", cylinder(ztVec3(0, 0, 0), 0.1f, ztVec3(1, 0, 0), 1),
         cylinder(ztVec3(0, 0, 0), 2, ztVec3(0, 1, 0), 0.1f)},
        {"opposite axes", cylinder(ztVec3(1, 2, 3), 1, ztVec3(0, 0, 1), 2),
         cylinder(ztVec3(1, 2, 3), 1, ztVec3(0, 0, -1), 2)},
    };
    for (const Case &k : cases) {
        ztCylinder c = k.a;
        c.extendBy(&k.b);
        expectHolds(c, k.a, k.what, 0);
        expectHolds(c, k.b, k.what, 0);
        // The axis must stay a unit vector. The opposite axes are the hard case: simply added they
        // cancel to zero and leave no direction at all.
        EXPECT_NEAR(c.axis.length(), 1, 1e-6) << k.what;
    }
    // Concentric parallel cylinders merge to the larger reach of each.
    ztCylinder c = cases[3].a;
    c.extendBy(&cases[3].b);
    // The two are the same solid described with opposite axes, so the merged one must be no larger
    // than either: radius 1, half length 2.
    EXPECT_FLOAT_EQ(c.radius, 1);
    EXPECT_FLOAT_EQ(c.halfLength, 2);
    EXPECT_FLOAT_EQ(c.center[2], 3);
    // The first two: the tight bound of two unit cylinders.
    c = cases[0].a;
    c.extendBy(&cases[0].b);
    // Along z the two cover -1 to 1 and 9 to 11. The bound runs from -1 to 11, so its half length
    // is 6 and its centre 5.
    EXPECT_FLOAT_EQ(c.halfLength, 6);
    EXPECT_FLOAT_EQ(c.center[2], 5);
    c = cases[1].a;
    c.extendBy(&cases[1].b);
    // Across the axis the sums are the same on x: discs of radius 1 around 0 and 10 need a radius
    // of 6 around 5.
    EXPECT_FLOAT_EQ(c.radius, 6);
    EXPECT_FLOAT_EQ(c.center[0], 5);
}

TEST(CylinderBound, GrowsByPointsAndEmptyInputs)
{
    ztCylinder c;
    c.makeEmpty();
    c.extendBy(ztVec3(1, 2, 3));
    // From empty, the first point gives a cylinder of no size at that point. It has no direction
    // of its own yet, so the second point can lie along any axis.
    EXPECT_EQ(c.radius, 0);
    EXPECT_EQ(c.halfLength, 0);
    EXPECT_EQ(c.center[1], 2);
    // Along the axis (1, 0, 0) to x = 5, then across it to y = 6.
    c.extendBy(ztVec3(5, 2, 3));
    // The axis now runs from x = 1 to x = 5, so the half length is 2 and the centre lies at 3.
    EXPECT_FLOAT_EQ(c.halfLength, 2);
    EXPECT_FLOAT_EQ(c.center[0], 3);
    c.extendBy(ztVec3(3, 6, 3));
    // The third point is level with the centre but 4 away from the axis. The axis moves halfway
    // towards it, from y = 2 to y = 4, and a radius of 2 then reaches both the old line and the
    // point.
    EXPECT_FLOAT_EQ(c.radius, 2);
    EXPECT_FLOAT_EQ(c.center[1], 4);

    // A copy to compare with exactly: growing by something empty must not even round the sizes.
    ztCylinder before = c, empty;
    empty.makeEmpty();
    c.extendBy(&empty);
    ztSphere emptyS;
    emptyS.makeEmpty();
    c.extendBy(&emptyS);
    EXPECT_EQ(c.radius, before.radius);
    EXPECT_EQ(c.halfLength, before.halfLength);

    const ztSphere *noSpheres[] = {&emptyS};
    c.around(noSpheres, 1);
    EXPECT_LT(c.radius, 0);
    c.around((const ztSeg **)nullptr, 0);
    EXPECT_EQ(c.radius, -1);
    // An empty cylinder still has a proper axis, z, so code that reads it does not meet a zero
    // vector.
    EXPECT_EQ(c.axis[2], 1);
}

TEST(CylinderBound, AroundSegmentsFollowsTheirDirection)
{
    // Parallel segments side by side: the axis runs along them.
    ztSeg a = seg(ztVec3(0, 0, 0), ztVec3(0, 1, 0), 10), b = seg(ztVec3(1, 0, 0), ztVec3(0, 1, 0), 10);
    const ztSeg *segs[] = {&a, &b};
    ztCylinder c;
    c.around(segs, 2);
    // The two segments run up y from 0 to 10 at x = 0 and x = 1, so the axis lies midway between
    // them, with half length 5 and radius 0.5.
    EXPECT_NEAR(c.axis[1], 1, 1e-6);
    EXPECT_NEAR(c.halfLength, 5, 1e-3);
    EXPECT_NEAR(c.radius, 0.5f, 1e-3);
    // Crossed segments in a plane: a flat disc across that plane.
    ztSeg x = seg(ztVec3(-1, 0, 0), ztVec3(1, 0, 0), 2), y = seg(ztVec3(0, -1, 0), ztVec3(0, 1, 0), 2);
    const ztSeg *crossed[] = {&x, &y};
    c.around(crossed, 2);
    // The axis may point to either side of the plane, as both describe the same disc, hence the
    // absolute value.
    EXPECT_NEAR(std::fabs(c.axis[2]), 1, 1e-6);
    EXPECT_NEAR(c.radius, 1, 1e-4);
    EXPECT_LT(c.halfLength, 1e-4);
    // A single point-like segment still gives a (tiny) cylinder.
    ztSeg dot = seg(ztVec3(3, 3, 3), ztVec3(0, 0, 0), 0);
    // This segment has neither direction nor length, so there is nothing to take an axis from; the
    // result must still be a usable cylinder and not an empty one.
    const ztSeg *dots[] = {&dot};
    c.around(dots, 1);
    EXPECT_GT(c.radius, 0);
    EXPECT_TRUE(holds(c, ztVec3(3, 3, 3)));
}

TEST(CylinderBound, EveryFormHoldsItsInputs)
{
    Rng rng(11);
    for (int trial = 0; trial < 300; trial++) {
        rng.nextScene();
        int n = 1 + rng.below(6);
        std::vector<ztSphere> spheres;
        std::vector<ztBox> boxes;
        std::vector<ztCylinder> cyls;
        std::vector<ztSeg> segs;
        std::vector<ztVec3> pts;
        for (int i = 0; i < n; i++) {
            spheres.push_back(rng.sphere());
            boxes.push_back(rng.box());
            cyls.push_back(rng.cylinder());
            segs.push_back(rng.seg());
            pts.push_back(rng.place());
        }
        // As in the sphere test, the pointers are gathered after the vectors have stopped growing.
        std::vector<const ztSphere *> sp;
        std::vector<const ztBox *> bp;
        std::vector<const ztSeg *> gp;
        for (int i = 0; i < n; i++) {
            sp.push_back(&spheres[i]);
            bp.push_back(&boxes[i]);
            gp.push_back(&segs[i]);
        }
        ztCylinder c;
        c.around(pts.data(), n);
        for (const ztVec3 &p : pts)
            ASSERT_TRUE(holds(c, p)) << "around points, trial " << trial;
        c.around(bp.data(), n);
        for (const ztBox &b : boxes)
            expectHolds(c, b, "around boxes", trial);
        // The spheres are bounded starting from a random axis in the cylinder, not the one left by
        // the boxes, so the bound has to hold whatever direction was there before.
        c.axis = rng.unit();
        c.around(sp.data(), n);
        for (const ztSphere &s : spheres)
            expectHolds(c, s, "around spheres", trial);
        c.around(gp.data(), n);
        for (const ztSeg &s : segs)
            expectHolds(c, s, "around segments", trial);
        // Checked once the points, boxes, spheres and segments have all been through the same
        // cylinder. The axial distances in holds() mean nothing unless the axis has unit length.
        EXPECT_NEAR(c.axis.length(), 1, 1e-5);

        c.makeEmpty();
        // Cylinders are put in here alone, as no around() above takes them. Points, spheres and
        // cylinders take turns, and the checks follow after the last of them.
        for (int i = 0; i < n; i++) {
            c.extendBy(pts[i]);
            c.extendBy(&spheres[i]);
            c.extendBy(&cyls[i]);
        }
        for (int i = 0; i < n; i++) {
            ASSERT_TRUE(holds(c, pts[i])) << "extended by points, trial " << trial;
            expectHolds(c, spheres[i], "extended by spheres", trial);
            expectHolds(c, cyls[i], "extended by cylinders", trial);
        }
    }
}

TEST(CylinderBound, CInterfaceForwardsAndChecks)
{
    ztCylinder c;
    ztMakeEmptyCyl(&c);
    ztVec3 p(1, 2, 3);
    ztCylExtendByBox(&c, &p); // takes a point
    EXPECT_EQ(c.radius, 0);
    EXPECT_EQ(c.center[2], 3);

    // The capture has to exist before the calls whose messages it is to record.
    NotifyCapture capture;
    ztCylExtendByCyl(nullptr, &c);
    ztSphereAroundPts(nullptr, &p, 1);
    // With both pointers null, the one named is the bound to be grown, so it is checked first.
    ztSphereddExtendBySpheredd(nullptr, nullptr);
    EXPECT_TRUE(capture.has("ztCylExtendByCyl() NULL ztCylinder*."));
    EXPECT_TRUE(capture.has("ztSphereAroundPts() NULL ztSphere*."));
    EXPECT_TRUE(capture.has("ztSphereddExtendBySpheredd() NULL ztSpheredd*."));
}

} // namespace

namespace {

// Inputs that are not finite, as a bad vertex, position or matrix makes
// them: one coordinate (or size) infinite or not a number.
const float kNotFinite[] = {NAN, INFINITY, -INFINITY};

// The field() overloads give a writable reference to the i-th number of an input. Each wraps i to
// its own count, so the caller can draw from 0 to 7 for any type without knowing how many numbers
// it has.
float &field(ztVec3 &p, int i) { return p[i % 3]; }
// The first three are min and the next three max: i = 4 is max y, and i = 7 wraps round to 1, min
// y.
float &field(ztBox &b, int i) { return i % 6 < 3 ? b.min[i % 3] : b.max[i % 3]; }
float &field(ztSphere &s, int i) { return i % 4 < 3 ? s.center[i % 4] : s.radius; }
float &field(ztCylinder &c, int i)
{
    // The centre is 0 to 2, the axis 3 to 5, then radius and half length: with eight numbers, a
    // draw from 0 to 7 reaches each of them equally often.
    switch (i % 8) {
    case 0: case 1: case 2: return c.center[i % 8];
    case 3: case 4: case 5: return c.axis[i % 8 - 3];
    case 6: return c.radius;
    default: return c.halfLength;
    }
}

// The finite inputs, and the same with spoilt copies put first, between
// and last (in the same order otherwise); every bound of every kind built
// over the mixture is, to the bit, the one built over the finite inputs.
template <class T> struct Mixed {
    std::vector<T> finite, mixed;
    std::vector<const T *> finitePtrs() const { return ptrs(finite); }
    std::vector<const T *> mixedPtrs() const { return ptrs(mixed); }
    // The pointers lead into v itself, so v must outlive them and must not grow while they are in
    // use.
    static std::vector<const T *> ptrs(const std::vector<T> &v)
    {
        std::vector<const T *> out;
        for (const T &x : v)
            out.push_back(&x);
        return out;
    }
};

// The callers name T, as it cannot be worked out from the arguments. Their make draws from this
// same generator, so the spoilt inputs are new shapes from the same scene and not copies of the
// finite ones. For n = 2 the mixture has 4 to 6 entries.
template <class T, class Make> Mixed<T> mix(Rng &rng, int n, Make make)
{
    Mixed<T> m;
    for (int i = 0; i < n; i++)
        m.finite.push_back(make());
    auto spoilt = [&] {
        T x = make();
        // One number of an otherwise good input is spoilt, so the rest looks usable and it takes a
        // check of that very field to leave the input out.
        field(x, rng.below(8)) = kNotFinite[rng.below(3)];
        return x;
    };
    // A spoilt input comes first on purpose: a bound that simply started from its first input
    // would carry the bad value through everything after it.
    m.mixed.push_back(spoilt());
    for (const T &x : m.finite) {
        m.mixed.push_back(x);
        if (rng.below(2))
            m.mixed.push_back(spoilt());
    }
    m.mixed.push_back(spoilt());
    return m;
}

::testing::AssertionResult same(const ztBox &a, const ztBox &b)
{
    // Written as a negated equality, so that a value that is not a number, which equals nothing,
    // counts as a difference and does not slip through.
    for (int k = 0; k < 3; k++)
        if (!(a.min[k] == b.min[k] && a.max[k] == b.max[k]))
            return ::testing::AssertionFailure() << "box differs on axis " << k << ": ["
                                                 << a.min[k] << ", " << a.max[k] << "] against ["
                                                 << b.min[k] << ", " << b.max[k] << "]";
    return ::testing::AssertionSuccess();
}

// Serves the three sphere types. For boxes and cylinders the plain functions fit as well and are
// preferred over the template.
template <class S> ::testing::AssertionResult same(const S &a, const S &b)
{
    if (a.radius == b.radius && a.center[0] == b.center[0] && a.center[1] == b.center[1] &&
        a.center[2] == b.center[2])
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sphere of radius " << a.radius << " at ("
                                         << a.center[0] << ", " << a.center[1] << ", "
                                         << a.center[2] << ") against radius " << b.radius;
}

::testing::AssertionResult same(const ztCylinder &a, const ztCylinder &b)
{
    bool eq = a.radius == b.radius && a.halfLength == b.halfLength;
    // The axis counts with its sign here: the same solid with its axis turned round is reported as
    // different, since leaving out inputs must not alter even that.
    for (int k = 0; k < 3; k++)
        eq = eq && a.center[k] == b.center[k] && a.axis[k] == b.axis[k];
    if (eq)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cylinder of radius " << a.radius << ", half length "
                                         << a.halfLength << " against " << b.radius << ", "
                                         << b.halfLength;
}

// Builds a bound of type B over the finite inputs and over the mixture,
// with `around` and grown one input at a time from empty with `extend`,
// and checks that both ways agree.
template <class B, class T, class Around, class Extend>
void checkMixed(const Mixed<T> &m, Around around, Extend extend, const std::string &what)
{
    // Each way of building is compared with itself, mixture against finite inputs. The result of
    // around is not compared with the grown one, as the two may differ while both are right
    // bounds. B is named by the caller; the rest is worked out.
    B want, got;
    want.makeEmpty();
    got.makeEmpty();
    around(want, m.finite);
    around(got, m.mixed);
    EXPECT_TRUE(same(got, want)) << what << " around";
    B grown, grownFinite;
    grown.makeEmpty();
    grownFinite.makeEmpty();
    for (const T &x : m.mixed)
        extend(grown, x);
    for (const T &x : m.finite)
        extend(grownFinite, x);
    EXPECT_TRUE(same(grown, grownFinite)) << what << " extended";
}

} // namespace

template <class S> class NotFiniteBound : public ::testing::Test {};
TYPED_TEST_SUITE(NotFiniteBound, SphereTypes);

TYPED_TEST(NotFiniteBound, SpheresLeaveOutWhatIsNotFinite)
{
    using S = TypeParam;
    using V = typename SphereOf<S>::V;
    Rng rng(29);
    for (int trial = 0; trial < 100; trial++) {
        rng.nextScene();
        const int n = 1 + rng.below(5);
        const std::string t = "trial " + std::to_string(trial);
        const Mixed<ztVec3> pts = mix<ztVec3>(rng, n, [&] { return rng.place(); });
        // The points are spoilt as floats and converted afterwards, so all three sphere types meet
        // the same bad values in the same places.
        std::vector<V> fin, mixd;
        for (const ztVec3 &p : pts.finite)
            fin.push_back(vec<S>(p));
        for (const ztVec3 &p : pts.mixed)
            mixd.push_back(vec<S>(p));
        S want, got;
        want.makeEmpty();
        got.makeEmpty();
        want.around(fin.data(), (int)fin.size());
        got.around(mixd.data(), (int)mixd.size());
        EXPECT_TRUE(same(got, want)) << t << ", around points";
        S grown, grownFinite;
        grown.makeEmpty();
        grownFinite.makeEmpty();
        for (const V &p : mixd)
            grown.extendBy(p);
        for (const V &p : fin)
            grownFinite.extendBy(p);
        EXPECT_TRUE(same(grown, grownFinite)) << t << ", extended by points";

        checkMixed<S>(mix<ztBox>(rng, n, [&] { return rng.box(); }),
                      [](S &s, const std::vector<ztBox> &v) {
                          auto p = Mixed<ztBox>::ptrs(v);
                          s.around(p.data(), (int)p.size());
                      },
                      [](S &s, const ztBox &b) {
                          const ztBox *one = &b;
                          // The sphere is grown by a box through a sphere built around that box
                          // alone. For a spoilt box that sphere must be empty, and growing by it
                          // must then change nothing.
                          S o;
                          o.around(&one, 1);
                          s.extendBy(&o);
                      },
                      t + ", boxes");
        const Mixed<ztSphere> sph = mix<ztSphere>(rng, n, [&] { return rng.sphere(); });
        // Both lists are converted in their order, so the finite spheres still follow one another
        // as they do in the mixture.
        Mixed<S> own;
        for (const ztSphere &s : sph.finite)
            own.finite.push_back(make<S>(s));
        for (const ztSphere &s : sph.mixed)
            own.mixed.push_back(make<S>(s));
        checkMixed<S>(own,
                      [](S &s, const std::vector<S> &v) {
                          auto p = Mixed<S>::ptrs(v);
                          s.around(p.data(), (int)p.size());
                      },
                      [](S &s, const S &o) { s.extendBy(&o); }, t + ", spheres");
        checkMixed<S>(mix<ztCylinder>(rng, n, [&] { return rng.cylinder(); }),
                      [](S &s, const std::vector<ztCylinder> &v) {
                          auto p = Mixed<ztCylinder>::ptrs(v);
                          s.around(p.data(), (int)p.size());
                      },
                      [](S &s, const ztCylinder &c) { s.extendBy(&c); }, t + ", cylinders");
    }
}

TEST(NotFiniteBoxAndCylinder, LeaveOutWhatIsNotFinite)
{
    Rng rng(31);
    for (int trial = 0; trial < 100; trial++) {
        rng.nextScene();
        const int n = 1 + rng.below(5);
        const std::string t = "trial " + std::to_string(trial);
        // All four mixtures are drawn up front and shared, so boxes and cylinders are built from
        // the very same good and bad inputs.
        const auto pts = mix<ztVec3>(rng, n, [&] { return rng.place(); });
        const auto boxes = mix<ztBox>(rng, n, [&] { return rng.box(); });
        const auto spheres = mix<ztSphere>(rng, n, [&] { return rng.sphere(); });
        const auto cyls = mix<ztCylinder>(rng, n, [&] { return rng.cylinder(); });

        // Takes either kind of bound: the points are handed over as one array, unlike the other
        // inputs, which go as arrays of pointers.
        auto pointsAround = [](auto &b, const std::vector<ztVec3> &v) {
            b.around(v.data(), (int)v.size());
        };
        auto pointExtend = [](auto &b, const ztVec3 &p) { b.extendBy(p); };
        checkMixed<ztBox>(pts, pointsAround, pointExtend, t + ", box of points");
        checkMixed<ztBox>(boxes,
                          [](ztBox &b, const std::vector<ztBox> &v) {
                              auto p = Mixed<ztBox>::ptrs(v);
                              b.around(p.data(), (int)p.size());
                          },
                          [](ztBox &b, const ztBox &o) { b.extendBy(&o); }, t + ", box of boxes");
        auto boxAround = [](auto &bound, const auto &v) {
            // v[0] is a reference to a const element; decay strips both, leaving the plain input
            // type that Mixed needs.
            auto p = Mixed<std::decay_t<decltype(v[0])>>::ptrs(v);
            bound.around(p.data(), (int)p.size());
        };
        // A box has no growth by spheres or cylinders: one around each.
        auto boxExtend = [](ztBox &b, const auto &o) {
            // around() takes an array of pointers, so the address of a single pointer serves as an
            // array of one.
            const auto *one = &o;
            ztBox around;
            around.around(&one, 1);
            b.extendBy(&around);
        };
        checkMixed<ztBox>(spheres, boxAround, boxExtend, t + ", box of spheres");
        checkMixed<ztBox>(cyls, boxAround, boxExtend, t + ", box of cylinders");

        checkMixed<ztCylinder>(pts, pointsAround, pointExtend, t + ", cylinder of points");
        auto cylExtend = [](ztCylinder &c, const auto &o) { c.extendBy(&o); };
        checkMixed<ztCylinder>(boxes, boxAround,
                               [](ztCylinder &c, const ztBox &b) {
                                   const ztBox *one = &b;
                                   ztCylinder o;
                                   // A spoilt box gives an empty cylinder here, which must then
                                   // leave c as it was.
                                   o.around(&one, 1);
                                   c.extendBy(&o);
                               },
                               t + ", cylinder of boxes");
        checkMixed<ztCylinder>(spheres, boxAround, cylExtend, t + ", cylinder of spheres");
        Mixed<ztCylinder> cylOnly = cyls;
        checkMixed<ztCylinder>(cylOnly,
                               [](ztCylinder &c, const std::vector<ztCylinder> &v) {
                                   // No around() is used for a cylinder of cylinders, so this pass
                                   // grows one from empty instead, in the order of the list.
                                   c.makeEmpty();
                                   for (const ztCylinder &o : v)
                                       c.extendBy(&o);
                               },
                               cylExtend, t + ", cylinder of cylinders");
    }

    // Nothing finite: every bound is empty.
    const ztVec3 bad[] = {ztVec3(NAN, 0, 0), ztVec3(0, INFINITY, 0)};
    ztBox b;
    b.around(bad, 2);
    // An empty box is known by its max lying below its min.
    EXPECT_LT(b.max[0], b.min[0]);
    ztSphere s;
    s.around(bad, 2);
    EXPECT_EQ(s.radius, -1);
    // The centre is finite and only the radius is bad, yet the sphere must be left out whole, not
    // kept as a point at its centre.
    ztSphere nan = sphere(0, 0, 0, NAN);
    const ztSphere *onlyBad[] = {&nan};
    s.around(onlyBad, 1);
    EXPECT_EQ(s.radius, -1);
    ztCylinder c;
    c.around(bad, 2);
    EXPECT_LT(c.radius, 0);
}
