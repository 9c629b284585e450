// Vectors: normalisation, tolerant equality, distances, cross products and
// transforms by a matrix, checked against hand-worked values.
#include <qv.h>

#include "qv/math/mathprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A matrix with distinct, exactly representable elements everywhere.
ztMatrix sampleMatrix()
{
    // The last column is not 0, 0, 0, 1, so a transform that wrongly used or dropped w would give
    // different numbers. The last row holds the translation (-1, -2, -3).
    return ztMatrix(1, 2, 3, 0.5f, 4, 5, 6, 0.25f, 7, 8, 10, 0.125f, -1, -2, -3, 2);
}

} // namespace

TEST(Vector, NormalizeScalesToUnitLengthAndAnswersTheOldLength)
{
    ztVec3 v(3, 4, 0);
    EXPECT_EQ(v.normalize(), 5.0f);
    EXPECT_EQ(v, ztVec3(0.6f, 0.8f, 0));

    ztVec4d w(0, 0, -2, 0);
    EXPECT_EQ(ztNormalizeVec4d(&w), 2.0);
    EXPECT_EQ(w, ztVec4d(0, 0, -1, 0));

    // A zero vector has no direction: it answers length 0 and stays zero instead of turning into
    // NaN.
    ztVec2 z(0, 0);
    EXPECT_EQ(z.normalize(), 0.0f);
    EXPECT_EQ(z, ztVec2(0, 0));
}

TEST(Vector, NormalizeBelowEtaScalesByTheHugeFactor)
{
    // The length 1e-16 lies below ztEta (1e-15), so the vector is multiplied by a fixed large
    // factor instead of 1 / length and does not come out at unit length. The factor is finite,
    // which keeps the zero components at 0; infinity times 0 would be NaN.
    ztVec3 v(1e-16f, 0, 0);
    EXPECT_EQ(v.normalize(), 1e-16f);
    EXPECT_EQ(v[0], 1e-16f * 3.4028235e37f); // about 3.4e21
    EXPECT_EQ(v[1], 0.0f);

    // The double forms use the same single-precision factor, widened.
    ztVec3d d(1e-31, 0, 0);
    // 1e-31 is below the double threshold ztEtad (1e-30), not merely below the float one.
    EXPECT_EQ(d.normalize(), 1e-31);
    EXPECT_EQ(d[0], 1e-31 * 3.4028234663852886e37);

    // Exactly at eta the ordinary factor applies.
    ztVec2 e(1e-15f, 0);
    e.normalize();
    EXPECT_FLOAT_EQ(e[0], 1.0f);
}

TEST(Vector, DoubleDistanceRoundsTheSquaredSumToFloat)
{
    // 4097 squared is 16785409, an odd number above 2^24, where floats are 2 apart. Rounded to
    // float it becomes 16785408, whose root is just under 4097. The length and the squared
    // distance do not take this rounding and stay exact.
    ztVec3d origin(0, 0, 0), p(4097, 0, 0);
    EXPECT_NEAR(origin.distance(p), 4096.99987795948, 1e-10);
    EXPECT_EQ(ztDistancePt3d(&origin, &p), std::sqrt(16785408.0));
    EXPECT_EQ(p.length(), 4097.0);
    EXPECT_EQ(ztSqrDistancePt3d(&origin, &p), 16785409.0);

    ztVec3 fo(0, 0, 0), fp(3, 4, 12);
    EXPECT_EQ(ztDistancePt3(&fo, &fp), 13.0f);
}

TEST(Vector, AlmostEqualHasInclusiveBoundsAndFailsOnNaN)
{
    // The offsets and the tolerance 0.5 are exact in binary, so the cases at the bound really test
    // equality with it. The NaN cases use huge tolerances to show that no tolerance lets NaN
    // through.
    ztVec3 a(1, 2, 3);
    struct Case {
        ztVec3 other;
        float tol;
        int expected;
    } cases[] = {
        {ztVec3(1, 2, 3), 0, 1},
        {ztVec3(1, 2, 3.5f), 0, 0},
        {ztVec3(1, 2, 3.5f), 0.5f, 1},  // difference exactly the tolerance
        {ztVec3(1, 2, 2.5f), 0.5f, 1},
        {ztVec3(1, 2, 3.75f), 0.5f, 0},
        {ztVec3(1.75f, 2, 3), 0.5f, 0},
        {ztVec3(1, std::numeric_limits<float>::quiet_NaN(), 3), 100, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ztAlmostEqualVec3(&a, &c.other, c.tol), c.expected)
            << c.other[0] << " " << c.other[1] << " " << c.other[2] << " tol " << c.tol;
    }
    ztVec4d b(1, 2, 3, 4), nan(1, 2, 3, std::nan(""));
    EXPECT_EQ(nan.almostEqual(b, 1e9), 0);
    EXPECT_EQ(ztEqualVec4d(&b, &b), 1);
    // Comparing a vector with itself must still fail on NaN, so equal addresses cannot be taken as
    // a shortcut to equality.
    EXPECT_EQ(ztEqualVec4d(&nan, &nan), 0);
}

TEST(Vector, CrossIsRightHandedAndAllowsAliasing)
{
    ztVec3 x(1, 0, 0), y(0, 1, 0), r;
    ztCrossVec3(&r, &x, &y);
    EXPECT_EQ(r, ztVec3(0, 0, 1));

    ztVec3 a(1, 2, 3), b(-4, 5, 0.5f), separate;
    separate.cross(a, b);
    EXPECT_EQ(separate, ztVec3(2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4));
    // Each operand in turn is also the destination. Storing the first component before the others
    // are computed would spoil them, since each component of a cross product reads two components
    // of both operands.
    ztVec3 a2 = a, b2 = b;
    a2.cross(a2, b);
    b2.cross(a, b2);
    EXPECT_EQ(a2, separate);
    EXPECT_EQ(b2, separate);

    ztVec3d ad(1, 2, 3), bd(-4, 5, 0.5);
    ztCrossVec3d(&ad, &ad, &bd);
    EXPECT_EQ(ad, ztVec3d(-14, -12.5, 13));
}

TEST(Vector, TransformsAreRowVectorsTimesTheMatrix)
{
    // For p = (1, -1, 2) the three rows sum to (11, 13, 17). A vector stops there, while a point
    // adds the translation row and gives (10, 11, 14). Neither divides by w, which would be 2.5
    // for this point.
    ztMatrix m = sampleMatrix();
    ztVec3 p(1, -1, 2), r;

    r.xformVec(p, m);
    EXPECT_EQ(r, ztVec3(1 - 4 + 14, 2 - 5 + 16, 3 - 6 + 20));
    r.xformPt(p, m);
    EXPECT_EQ(r, ztVec3(1 - 4 + 14 - 1, 2 - 5 + 16 - 2, 3 - 6 + 20 - 3));

    // With w = 0.5 only half of the translation row is added: x is 11 - 0.5 = 10.5.
    ztVec4 v(1, -1, 2, 0.5f), r4;
    ztXformVec4(&r4, &v, &m);
    EXPECT_EQ(r4, ztVec4(11 - 0.5f, 13 - 1, 17 - 1.5f, 0.5f - 0.25f + 0.25f + 1));

    // The destination may be the source.
    ztVec3 alias = p;
    ztXformPt3(&alias, &alias, &m);
    EXPECT_EQ(alias, ztVec3(10, 11, 14));
    ztVec4 alias4 = v;
    alias4.xform(alias4, m);
    EXPECT_EQ(alias4, r4);

    ztMatrix4d md(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 10, 0, -1, -2, -3, 1);
    ztVec3d pd(1, -1, 2), rd;
    ztXformPt3d(&rd, &pd, &md);
    EXPECT_EQ(rd, ztVec3d(10, 11, 14));
    ztXformVec3d(&rd, &pd, &md);
    EXPECT_EQ(rd, ztVec3d(11, 13, 17));
}

TEST(Vector, FullXformPtDividesOnlyWhenWIsClearlyNotOne)
{
    // w comes from column 3: w = p . column 3 + m[3][3].
    auto withW = [](float w) {
        // With the origin as the point, the undivided result is the translation (1, 2, 3) and w is
        // just m[3][3], so each expected value below shows the divisor directly.
        ztMatrix m;
        m.makeTrans(1, 2, 3);
        m[3][3] = w;
        return m;
    };
    ztVec3 p(0, 0, 0), r;

    // Epsilon is widened to 0.25 because 1.25 - 1 is then exactly the bound, with no rounding to
    // blur the comparison.
    ztFPConfig(ZTFP_EPSILON, 0.25f);
    r.fullXformPt(p, withW(1.25f)); // |w - 1| equals epsilon: no division
    EXPECT_EQ(r, ztVec3(1, 2, 3));
    r.fullXformPt(p, withW(2.0f));
    EXPECT_EQ(r, ztVec3(0.5f, 1, 1.5f));
    r.fullXformPt(p, withW(-0.5f)); // negative w divides with its sign
    EXPECT_EQ(r, ztVec3(-2, -4, -6));
    // The default goes back before the remaining checks, which are meant to run with the usual
    // epsilon.
    ztFPConfig(ZTFP_EPSILON, 1e-5f);

    // w = 0 (and any |w| below eta) divides by +eta.
    ztMatrix zero = withW(0.0f), tinyNegative = withW(-1e-16f);
    ztFullXformPt3(&r, &p, &zero);
    EXPECT_EQ(r, ztVec3(1 * (1 / 1e-15f), 2 * (1 / 1e-15f), 3 * (1 / 1e-15f)));
    // The sign of a tiny w is dropped: -1e-16 gives a large positive x, unlike -0.5 above, which
    // keeps its sign.
    ztFullXformPt3(&r, &p, &tinyNegative);
    EXPECT_EQ(r[0], 1 / 1e-15f);

    // w from the point: p = (2, 0, 0) with [0][3] = 0.5 gives w = 2.
    ztMatrix4d md;
    md.makeIdent();
    md[0][3] = 0.5;
    ztVec3d pd(2, 0, 0), rd;
    // w is 2 * 0.5 + 1 = 2, so x comes out as 2 / 2 = 1.
    ztFullXformPt3d(&rd, &pd, &md);
    EXPECT_EQ(rd, ztVec3d(1, 0, 0));
    rd = pd;
    rd.fullXformPt(rd, md); // aliasing reads the point before storing
    EXPECT_EQ(rd, ztVec3d(1, 0, 0));
}

TEST(Vector, FlatArithmeticForwards)
{
    ztVec3 a, b, r;
    ztSetVec3(&a, 1, 2, 3);
    ztSetVec3(&b, -2, 0.5f, 4);
    EXPECT_EQ(ztDotVec3(&a, &b), -2 + 1 + 12.0f);
    // The factor applies to the second vector: a + 2b = (1 - 4, 2 + 1, 3 + 8).
    ztAddScaledVec3(&r, &a, 2, &b);
    EXPECT_EQ(r, ztVec3(-3, 3, 11));
    ztCombineVec3(&r, 3, &a, -1, &b);
    EXPECT_EQ(r, ztVec3(5, 5.5f, 5));
    ztSubVec3(&r, &a, &b);
    EXPECT_EQ(r, ztVec3(3, 1.5f, -1));
    // Source and destination are the same here and in the negation below, which leaves r at (6, 3,
    // -2). Its differences from a are 5, 1 and -5, hence the squared distance of 51.
    ztScaleVec3(&r, -2, &r);
    EXPECT_EQ(r, ztVec3(-6, -3, 2));
    ztNegateVec3(&r, &r);
    EXPECT_EQ(ztSqrDistancePt3(&r, &a), 25 + 1 + 25.0f);

    ztVec2d u, v;
    ztSetVec2d(&u, 3, 4);
    ztCopyVec2d(&v, &u);
    EXPECT_EQ(ztLengthVec2d(&v), 5.0);
    ztVec4 q, s;
    ztSetVec4(&q, 1, 2, 3, 4);
    ztAddVec4(&s, &q, &q);
    EXPECT_EQ(s, ztVec4(2, 4, 6, 8));
}
