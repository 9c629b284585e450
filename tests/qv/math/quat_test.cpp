// Quaternions in both precisions, checked against independent
// computations: rotation matrices built by ztMatrix::makeRot (itself checked
// against OpenGL), products of those matrices, closed forms of slerp and of
// the logarithm, and round trips through the exponential and the matrix.
#include <qv.h>

#include "qv/math/mathprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace {

const double kPi = 3.141592653589793;

template <class Q> struct QuatTraits;
template <> struct QuatTraits<ztQuat> {
    using T = float;
    using M = ztMatrix;
    static constexpr double tol = 2e-6;
};
// The double forms round their products to single precision, so their
// results agree with exact values only to about single precision.
template <> struct QuatTraits<ztQuatd> {
    using T = double;
    using M = ztMatrix4d;
    static constexpr double tol = 5e-7;
};

template <class Q> class Quat : public ::testing::Test {
protected:
    using T = typename QuatTraits<Q>::T;
    using M = typename QuatTraits<Q>::M;
    static constexpr double tol = QuatTraits<Q>::tol;

    static Q rot(double deg, double x, double y, double z)
    {
        Q q;
        q.makeRot((T)deg, (T)x, (T)y, (T)z);
        return q;
    }
    static M matOf(const Q &q)
    {
        M m;
        m.makeQuat(q);
        return m;
    }
    static M rotMat(double deg, double x, double y, double z)
    {
        M m;
        m.makeRot((T)deg, (T)x, (T)y, (T)z);
        return m;
    }
    // q and -q stand for the same rotation.
    static bool sameRotation(const Q &a, const Q &b, double tolerance)
    {
        Q neg;
        neg.negate(b);
        return a.almostEqual(b, (T)tolerance) || a.almostEqual(neg, (T)tolerance);
    }
};

struct Rotation {
    double degrees, x, y, z;
};
// Spread over every branch of the matrix-to-quaternion conversion: a
// positive trace, and a largest diagonal element in each of the three rows.
const Rotation kRotations[] = {
    {30, 0, 0, 1},  {90, 1, 0, 0},   {-75, 0, 1, 0},  {123.5, 1, 2, 3}, {170, 1, 0.1, 0.2},
    {175, 0.1, 1, -0.2}, {179, 0.2, -0.1, 1}, {180, 0, 0, 1}, {-200, 3, -4, 5}, {0, 1, 1, 1},
};

} // namespace

using QuatTypes = ::testing::Types<ztQuat, ztQuatd>;
TYPED_TEST_SUITE(Quat, QuatTypes);

TYPED_TEST(Quat, MakeRotGivesTheMatrixOfTheSameRotation)
{
    for (const Rotation &r : kRotations) {
        TypeParam q = this->rot(r.degrees, r.x, r.y, r.z);
        EXPECT_NEAR(q.dot(q), 1.0, 1e-6) << r.degrees;
        EXPECT_TRUE(this->matOf(q).almostEqual(this->rotMat(r.degrees, r.x, r.y, r.z),
                                               (typename TestFixture::T)2e-6))
            << r.degrees << " about " << r.x << " " << r.y << " " << r.z << "\n"
            << testing::PrintToString(this->matOf(q));
    }
    // The axis is normalised; a zero axis is no rotation at all.
    EXPECT_TRUE(this->rot(60, 0, 0, 5).almostEqual(this->rot(60, 0, 0, 1), 1e-7f));
    TypeParam zero = this->rot(45, 0, 0, 0);
    EXPECT_EQ(zero, TypeParam(0, 0, 0, 1));
}

TYPED_TEST(Quat, GetRotRecoversAngleAndAxis)
{
    using T = typename TestFixture::T;
    const Rotation cases[] = {{30, 0, 0, 1}, {123.5, 1, 2, 3}, {179, 0.2, -0.1, 1}, {-75, 0, 1, 0}};
    for (const Rotation &r : cases) {
        T deg, x, y, z;
        this->rot(r.degrees, r.x, r.y, r.z).getRot(&deg, &x, &y, &z);
        // A negative angle comes back positive about the opposite axis.
        double n = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z) * (r.degrees < 0 ? -1 : 1);
        EXPECT_NEAR(deg, std::fabs(r.degrees), 1e-4) << r.degrees;
        EXPECT_NEAR(x, r.x / n, 1e-6);
        EXPECT_NEAR(y, r.y / n, 1e-6);
        EXPECT_NEAR(z, r.z / n, 1e-6);
    }
    // No rotation: 0 degrees about +Z, through the C interface too.
    TypeParam ident(0, 0, 0, 1);
    T deg = -1, x = -1, y = -1, z = -1;
    ident.getRot(&deg, &x, &y, &z);
    EXPECT_EQ(deg, 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 1);
    // Slightly longer than unit (an unnormalised slerp result): a defined
    // angle, not a NaN.
    TypeParam longer = this->rot(2, 1, 0, 0);
    longer.scale((T)1.001, longer);
    longer.getRot(&deg, &x, &y, &z);
    EXPECT_FALSE(std::isnan(deg));
    EXPECT_NEAR(deg, 0, 3);
}

TYPED_TEST(Quat, MultComposesLikeTheMatrixProduct)
{
    using M = typename TestFixture::M;
    for (int i = 0; i + 1 < (int)(sizeof kRotations / sizeof kRotations[0]); i++) {
        const Rotation &ra = kRotations[i], &rb = kRotations[i + 1];
        TypeParam a = this->rot(ra.degrees, ra.x, ra.y, ra.z);
        TypeParam b = this->rot(rb.degrees, rb.x, rb.y, rb.z);
        TypeParam ab;
        ab.mult(a, b);
        M expect;
        expect.mult(this->matOf(a), this->matOf(b));
        EXPECT_TRUE(this->matOf(ab).almostEqual(expect, (typename TestFixture::T)4e-6))
            << "case " << i;
        // The destination may be either operand.
        TypeParam inPlace = a;
        inPlace.mult(inPlace, b);
        EXPECT_EQ(inPlace, ab);
        inPlace = b;
        inPlace.mult(a, inPlace);
        EXPECT_EQ(inPlace, ab);
    }
}

TYPED_TEST(Quat, InvertAndDivUndoTheRotation)
{
    using T = typename TestFixture::T;
    TypeParam a = this->rot(123.5, 1, 2, 3), b = this->rot(-40, 0, 1, 1);
    TypeParam inv, ident;
    inv.invert(b);
    ident.mult(b, inv);
    EXPECT_TRUE(ident.almostEqual(TypeParam(0, 0, 0, 1), (T)this->tol));

    // a / b applied after b gives a back.
    TypeParam q, back;
    q.div(a, b);
    back.mult(q, b);
    EXPECT_TRUE(back.almostEqual(a, (T)(4 * this->tol))) << testing::PrintToString(back);

    // A non-unit quaternion is divided by its squared norm.
    inv.invert(TypeParam(0, 0, 2, 0));
    EXPECT_TRUE(inv.almostEqual(TypeParam(0, 0, -0.5, 0), (T)1e-7));

    // The squared norm 0.00001 is the floor: just below it there is no
    // inverse, from it on there is.
    struct Case {
        double w;
        bool zero;
    };
    const Case floors[] = {{std::sqrt(0.000009), true}, {std::sqrt(0.0000101), false}};
    for (const Case &c : floors) {
        TypeParam small(0, 0, 0, (T)c.w);
        inv.invert(small);
        q.div(a, small);
        if (c.zero) {
            EXPECT_EQ(inv, TypeParam(0, 0, 0, 0));
            EXPECT_EQ(q, TypeParam(0, 0, 0, 0));
        } else {
            EXPECT_NEAR(inv[3], 1 / c.w, 1e-1);
            EXPECT_NE(q, TypeParam(0, 0, 0, 0));
        }
    }
}

TYPED_TEST(Quat, ExpAndLogAreInverseAndMatchTheirClosedForms)
{
    using T = typename TestFixture::T;
    for (const Rotation &r : kRotations) {
        if (r.degrees == 0 || std::fabs(r.degrees) >= 180)
            continue;
        TypeParam q = this->rot(r.degrees, r.x, r.y, r.z), l, e;
        l.log(q);
        // log of a unit rotation = (half angle in radians) * unit axis, 0.
        double n = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        double half = r.degrees * kPi / 360;
        TypeParam expect((T)(half * r.x / n), (T)(half * r.y / n), (T)(half * r.z / n), 0);
        EXPECT_TRUE(l.almostEqual(expect, (T)2e-6)) << testing::PrintToString(l);
        e.exp(l);
        EXPECT_TRUE(e.almostEqual(q, (T)2e-6)) << r.degrees;
    }
    // exp ignores the scalar part; below the epsilon tolerance (1e-5 or
    // 1e-10) the direction factor is 1.
    const T tiny = std::is_same_v<T, float> ? (T)0.000001 : (T)1e-12;
    TypeParam e;
    e.exp(TypeParam(0, 0, (T)(kPi / 4), 99));
    EXPECT_TRUE(e.almostEqual(this->rot(90, 0, 0, 1), (T)1e-6));
    e.exp(TypeParam(tiny, 0, 0, 5));
    EXPECT_EQ(e, TypeParam(tiny, 0, 0, 1));
    // Below it the log's factor is the vector length, not the angle ratio:
    // log(0.000001, 0, 0, 1) is about (1e-12, 0, 0, 0).
    TypeParam l;
    l.log(TypeParam(tiny, 0, 0, 1));
    EXPECT_NEAR(l[0], (double)tiny * tiny, 1e-6 * tiny * tiny);
    EXPECT_EQ(l[3], 0);
}

TYPED_TEST(Quat, SlerpFollowsTheShorterArc)
{
    using T = typename TestFixture::T;
    TypeParam ident(0, 0, 0, 1), q, r;
    // Halfway between no rotation and 90 degrees about Z: 45 degrees.
    q.slerp((T)0.5, ident, this->rot(90, 0, 0, 1));
    EXPECT_TRUE(q.almostEqual(this->rot(45, 0, 0, 1), (T)1e-6)) << testing::PrintToString(q);

    // Any halfway point is the normalised sum of the two ends; any point
    // on one axis turns by the fraction of the angle.
    TypeParam a = this->rot(20, 1, 2, 3), b = this->rot(140, -1, 0.5, 2);
    TypeParam sum;
    sum.add(a, b);
    sum.normalize();
    q.slerp((T)0.5, a, b);
    EXPECT_TRUE(q.almostEqual(sum, (T)2e-6));
    for (double t : {0.0, 0.25, 0.7, 1.0}) {
        q.slerp((T)t, this->rot(10, 0, 1, 0), this->rot(110, 0, 1, 0));
        EXPECT_TRUE(q.almostEqual(this->rot(10 + 100 * t, 0, 1, 0), (T)2e-6)) << t;
    }

    // The far way round is not taken: 350 degrees is -10, so the halfway
    // point of 0 and 350 is -5, not 175.
    q.slerp((T)0.5, ident, this->rot(350, 1, 0, 0));
    EXPECT_TRUE(this->sameRotation(q, this->rot(-5, 1, 0, 0), 1e-6));

    // q and -q are one rotation: every t answers q.
    TypeParam neg;
    neg.negate(a);
    for (double t : {0.0, 0.3, 1.0}) {
        q.slerp((T)t, a, neg);
        EXPECT_TRUE(q.almostEqual(a, (T)1e-6)) << t;
    }

    // The destination may be an input.
    r = a;
    r.slerp((T)0.5, r, b);
    EXPECT_TRUE(r.almostEqual(sum, (T)2e-6));
}

TYPED_TEST(Quat, SquadAndMeanTangentOnOneAxis)
{
    using T = typename TestFixture::T;
    // Rotations about one axis commute, so the tangent has a closed form:
    // through 10, 40 and 100 degrees it is 40 - ((100 - 40) + (10 - 40)) / 4
    // = 32.5.
    TypeParam a = this->rot(10, 0, 0, 1), b = this->rot(40, 0, 0, 1), c = this->rot(100, 0, 0, 1);
    TypeParam tb;
    tb.meanTangent(a, b, c);
    EXPECT_TRUE(tb.almostEqual(this->rot(32.5, 0, 0, 1), (T)(4 * this->tol)))
        << testing::PrintToString(tb);
    // Evenly spaced keys: the tangent is the key itself.
    TypeParam even;
    even.meanTangent(this->rot(-30, 1, 1, 0), this->rot(20, 1, 1, 0), this->rot(70, 1, 1, 0));
    EXPECT_TRUE(even.almostEqual(this->rot(20, 1, 1, 0), (T)(4 * this->tol)));

    // squad runs from a to b; with the ends as their own tangents it is
    // slerp.
    TypeParam p = this->rot(20, 1, 2, 3), q = this->rot(140, -1, 0.5, 2), s, l;
    s.squad(0, p, q, a, c);
    EXPECT_TRUE(s.almostEqual(p, (T)1e-6));
    s.squad(1, p, q, a, c);
    EXPECT_TRUE(s.almostEqual(q, (T)1e-6));
    for (double t : {0.2, 0.5, 0.9}) {
        s.squad((T)t, p, q, p, q);
        l.slerp((T)t, p, q);
        EXPECT_TRUE(s.almostEqual(l, (T)2e-6)) << t;
    }
    // Both tangents pulled the same way bend the middle of the curve.
    s.squad((T)0.5, p, q, a, a);
    l.slerp((T)0.5, p, q);
    EXPECT_FALSE(s.almostEqual(l, (T)1e-3));
}

TYPED_TEST(Quat, MatrixToQuaternionInEveryBranch)
{
    for (const Rotation &r : kRotations) {
        TypeParam q, expect = this->rot(r.degrees, r.x, r.y, r.z);
        this->rotMat(r.degrees, r.x, r.y, r.z).getOrthoQuat(q);
        EXPECT_TRUE(this->sameRotation(q, expect, 2e-6))
            << r.degrees << " got " << testing::PrintToString(q) << " want "
            << testing::PrintToString(expect);
    }
    // makeQuat of a non-unit quaternion is that of the unit one; of the
    // zero quaternion, the identity.
    TypeParam q = this->rot(123.5, 1, 2, 3);
    TypeParam big;
    big.scale(3, q);
    EXPECT_TRUE(this->matOf(big).almostEqual(this->matOf(q), 1e-6f));
    typename TestFixture::M ident;
    ident.makeIdent();
    EXPECT_EQ(this->matOf(TypeParam(0, 0, 0, 0)), ident);
}

TEST(QuatC, LengthIsTheSquaredNormAndConjNegatesTheVector)
{
    ztQuat q(1, 1, 1, 1), c;
    EXPECT_EQ(ztLengthQuat(&q), 4.0f);
    ztConjQuat(&c, &q);
    EXPECT_EQ(c, ztQuat(-1, -1, -1, 1));
    ztQuatd qd(1, 2, 2, 4), cd;
    EXPECT_EQ(ztLengthQuatd(&qd), 25.0);
    ztConjQuatd(&qd, &qd);
    EXPECT_EQ(qd, ztQuatd(-1, -2, -2, 4));
    (void)cd;
}

TEST(QuatC, ForwardsToTheMethods)
{
    ztQuat a, b, r, m;
    ztMakeRotQuat(&a, 30, 0, 0, 1);
    ztMakeRotQuat(&b, 60, 1, 0, 0);
    ztMultQuat(&r, &a, &b);
    m.mult(a, b);
    EXPECT_EQ(r, m);
    ztSlerpQuat(&r, 0.25f, &a, &b);
    m.slerp(0.25f, a, b);
    EXPECT_EQ(r, m);
    ztMatrix mat, want;
    ztMakeQuatMat(&mat, &a);
    want.makeRot(30, 0, 0, 1);
    EXPECT_TRUE(mat.almostEqual(want, 1e-6f));
    ztGetOrthoMatQuat(&want, &r);
    EXPECT_TRUE(r.almostEqual(a, 1e-6f));
    float deg, x, y, z;
    ztGetQuatRot(&a, &deg, &x, &y, &z);
    EXPECT_NEAR(deg, 30, 1e-4);
    EXPECT_EQ(z, 1);
}

// The double forms round to single precision at the named steps, so
// their results match the single forms' bit for bit where it matters.
TEST(Quatd, RoundsToSinglePrecisionWhereDocumented)
{
    // mult: each component.
    ztQuatd r, a(0, 0, 0, 1), b(0.1, 0, 0, 1);
    r.mult(a, b);
    EXPECT_EQ(r[0], (double)0.1f);
    EXPECT_EQ(r[0], 0.10000000149011612);

    // invert: the squared norm before the division.
    ztQuatd q(0, 0, 0, 0.1);
    r.invert(q);
    EXPECT_EQ(r[3], 0.1 / (double)(float)(0.1 * 0.1));
    EXPECT_NE(r[3], 0.1 / (0.1 * 0.1));

    // div: also the inverse's components, and the product.
    ztQuatd one(0, 0, 0, 1);
    r.div(one, q);
    EXPECT_EQ(r[3], (double)(float)(0.1 / (double)(float)(0.1 * 0.1)));

    // getOrthoQuat: the value under the square root.
    ztMatrix4d m;
    m.makeRot(1, 0, 0, 1);
    double trace1 = m.mat[0][0] + m.mat[1][1] + m.mat[2][2] + 1;
    ASSERT_NE((double)(float)trace1, trace1);
    m.getOrthoQuat(r);
    EXPECT_EQ(r[3], std::sqrt((double)(float)trace1) / 2);

    // makeRot, exp, log and slerp keep full double precision.
    r.makeRot(90, 0, 0, 1);
    EXPECT_EQ(r[3], std::cos(kPi / 4));
}
