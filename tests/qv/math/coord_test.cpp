// Coordinate records: the matrix of a position with heading, pitch and
// roll, checked against the product of the three axis rotations, and the
// way back from a matrix, away from gimbal lock.
#include <qv.h>

#include "qv/math/mathprint.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

template <class C> struct CoordTraits;
template <> struct CoordTraits<ztCoord> {
    using T = float;
    using M = ztMatrix;
    static void make(M &m, const ztCoord &c) { ztMakeCoordMat(&m, &c); }
    static void get(const M &m, ztCoord &c) { ztGetOrthoMatCoord(&m, &c); }
};
template <> struct CoordTraits<ztCoordd> {
    using T = double;
    using M = ztMatrix4d;
    static void make(M &m, const ztCoordd &c) { ztMakeCoorddMat4d(&m, &c); }
    static void get(const M &m, ztCoordd &c) { ztGetOrthoMat4dCoordd(&m, &c); }
};

template <class C> class Coord : public ::testing::Test {
protected:
    using Tr = CoordTraits<C>;
    using T = typename Tr::T;
    using M = typename Tr::M;

    static C coord(double x, double y, double z, double h, double p, double r)
    {
        C c;
        c.xyz.set((T)x, (T)y, (T)z);
        c.hpr.set((T)h, (T)p, (T)r);
        return c;
    }
    // Roll about Y first, then pitch about X, then heading about Z, then
    // the move: built from separate rotations.
    static M reference(const C &c)
    {
        M m, r;
        m.makeRot(c.hpr[2], 0, 1, 0);
        r.makeRot(c.hpr[1], 1, 0, 0);
        m.postMult(r);
        r.makeRot(c.hpr[0], 0, 0, 1);
        m.postMult(r);
        m.postTrans(m, c.xyz[0], c.xyz[1], c.xyz[2]);
        return m;
    }
};

struct Hpr {
    double h, p, r;
};
// Every quadrant of heading and roll, pitch up and down, none at +-90.
const Hpr kOrientations[] = {
    {30, 20, 10},   {0, 0, 0},      {-150, 45, 170}, {179, -89, -60},   {90, 0, 0},
    {-90.5, 60, -179}, {10, 89.5, 30}, {0, -30, 0},  {120, 0, 95}, {45, 10, -95},
};

} // namespace

using CoordTypes = ::testing::Types<ztCoord, ztCoordd>;
TYPED_TEST_SUITE(Coord, CoordTypes);

TYPED_TEST(Coord, MatrixIsRollThenPitchThenHeadingThenMove)
{
    for (const Hpr &o : kOrientations) {
        TypeParam c = this->coord(1.5, -2, 1000, o.h, o.p, o.r);
        typename TestFixture::M m;
        TestFixture::Tr::make(m, c);
        EXPECT_TRUE(m.almostEqual(this->reference(c), (typename TestFixture::T)2e-4))
            << o.h << " " << o.p << " " << o.r << "\n" << testing::PrintToString(m);
        EXPECT_EQ(m.mat[0][3], 0);
        EXPECT_EQ(m.mat[3][3], 1);
    }
}

TYPED_TEST(Coord, AnglesWithinEtaOfZeroAreExactlyZero)
{
    // sin(1e-16 degrees) is about 1.7e-18, not 0: below the eta tolerance
    // (1e-15, or 1e-30 in double) no sine is taken and the rotation is
    // exactly the identity.
    double tiny = std::is_same_v<TypeParam, ztCoord> ? 1e-16 : 1e-31;
    TypeParam c = this->coord(0, 0, 0, tiny, -tiny, 9 * tiny);
    typename TestFixture::M m, ident;
    TestFixture::Tr::make(m, c);
    ident.makeIdent();
    EXPECT_EQ(m, ident);
}

TYPED_TEST(Coord, MatrixBackToCoordinates)
{
    for (const Hpr &o : kOrientations) {
        TypeParam c = this->coord(7, -8, 9.25, o.h, o.p, o.r), back;
        typename TestFixture::M m;
        TestFixture::Tr::make(m, c);
        TestFixture::Tr::get(m, back);
        EXPECT_EQ(back.xyz[0], 7);
        EXPECT_EQ(back.xyz[1], -8);
        EXPECT_EQ(back.xyz[2], 9.25);
        // Single-precision matrices hold the angles to a few 1e-5 degrees;
        // nearer pitch 90 the heading and roll lose more.
        double tol = std::is_same_v<TypeParam, ztCoord> ? (o.p > 89 || o.p < -88 ? 3e-2 : 1e-3)
                                                        : 1e-9;
        EXPECT_NEAR(back.hpr[0], o.h, tol) << o.h << " " << o.p << " " << o.r;
        EXPECT_NEAR(back.hpr[1], o.p, tol) << o.h << " " << o.p << " " << o.r;
        EXPECT_NEAR(back.hpr[2], o.r, tol) << o.h << " " << o.p << " " << o.r;
    }
}

TYPED_TEST(Coord, ExactZeroCornerOfTheMatrix)
{
    // A half turn of roll: m[0][2] is exactly 0 and m[2][2] negative.
    typename TestFixture::M m;
    m.makeScale(-1, 1, -1);
    m.mat[3][0] = 4;
    TypeParam c;
    TestFixture::Tr::get(m, c);
    EXPECT_EQ(c.hpr[0], 0);
    EXPECT_EQ(c.hpr[1], 0);
    EXPECT_EQ(c.hpr[2], 180);
    EXPECT_EQ(c.xyz[0], 4);

    // m[0][2] exactly 0 with a positive m[2][2]: roll 0, heading and
    // pitch from the matrix as it stands.
    TypeParam in = this->coord(0, 0, 0, 35, 0, 0);
    TestFixture::Tr::make(m, in);
    TestFixture::Tr::get(m, c);
    EXPECT_EQ(c.hpr[2], 0);
    EXPECT_NEAR(c.hpr[0], 35, 1e-4);
    EXPECT_EQ(c.hpr[1], 0);

    // Pitch straight up: heading and roll are one freedom; whatever the
    // split, the angles rebuild the same matrix.
    in = this->coord(0, 0, 0, 20, 90, 30);
    TestFixture::Tr::make(m, in);
    TestFixture::Tr::get(m, c);
    typename TestFixture::M again;
    TestFixture::Tr::make(again, c);
    EXPECT_TRUE(again.almostEqual(m, (typename TestFixture::T)1e-5))
        << c.hpr[0] << " " << c.hpr[1] << " " << c.hpr[2];
}
