// Matrices: classification, construction, products, the elementary pre and
// post transforms and the five inverses, checked against hand-worked values
// and against products formed independently in double precision.
#include <qv.h>

#include "qv/math/mathprint.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A projective matrix of small integers: every product with it is exact.
const ztMatrix kProjective(1, 2, 0, 1, -1, 3, 2, 0, 0, 1, 4, 2, 3, -2, 1, 5);

// a b formed element by element in double, then rounded.
ztMatrix reference(const ztMatrix &a, const ztMatrix &b)
{
    ztMatrix r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            // The product of two floats is exact in double, so only the additions and the final
            // narrowing can round.
            double sum = 0;
            for (int k = 0; k < 4; k++)
                sum += (double)a.mat[i][k] * b.mat[k][j];
            r.mat[i][j] = (float)sum;
        }
    return r;
}

// The tolerance is per element; 0 is passed where the result must not deviate at all.
template <class M> bool nearIdentity(const M &m, double tol)
{
    M ident;
    ident.makeIdent();
    return m.almostEqual(ident, tol);
}

// Scale, then rotation, then translation: each post operation applies after what the matrix
// already does, so the translation row stays (1, 2, 3) unscaled. Column three remains 0, 0, 0, 1,
// which makes the result affine, but the unequal scale rules it out for the ortho inverses.
ztMatrix trs()
{
    ztMatrix m;
    m.makeScale(2, 3, 4);
    m.postRot(m, 30, 1, 1, 0);
    m.postTrans(m, 1, 2, 3);
    return m;
}

} // namespace

TEST(Matrix, GetMatTypeClassifiesEachPart)
{
    // An identity with one element replaced, so that a case shows the effect of that element
    // alone.
    auto with = [](int row, int col, float v) {
        ztMatrix m;
        m.makeIdent();
        m[row][col] = v;
        return m;
    };
    auto scale = [](float x, float y, float z) {
        ztMatrix m;
        m.makeScale(x, y, z);
        return m;
    };
    ztMatrix rot90, rotTrans, rotMirror;
    rot90.makeRot(90, 0, 0, 1);
    rotTrans.makeRot(30, 1, 0, 0);
    rotTrans.postTrans(rotTrans, 0, 0, 5);
    rotMirror.makeRot(30, 0, 0, 1);
    // Negating z after a turn about z flips the handedness while all axes keep length 1, so
    // neither the scale nor the non-ortho bit is expected.
    rotMirror.postScale(rotMirror, 1, 1, -1);

    // Expected bits are compared as a whole, so an extra bit fails as well as a missing one. Two
    // negative axes make a half turn with determinant +1, hence rotate; one or three give
    // determinant -1, hence mirror. The negative w case has an identity 3x3 part, yet its sign
    // alone is expected to set the mirror bit.
    struct Case {
        const char *what;
        ztMatrix m;
        int type;
    } cases[] = {
        {"identity", ztIdentMat, 0},
        {"translate x", with(3, 0, 1), ZTMTX_TRANSLATE},
        {"translate below epsilon", with(3, 0, 1e-6f), 0},
        {"rotate 90 about z", rot90, ZTMTX_ROTATE},
        {"rotate and translate", rotTrans, ZTMTX_ROTATE | ZTMTX_TRANSLATE},
        {"uniform scale", scale(2, 2, 2), ZTMTX_SCALE},
        {"one negative axis", scale(-1, 1, 1), ZTMTX_MIRROR},
        {"two negative axes", scale(-1, -1, 1), ZTMTX_ROTATE},
        {"three negative axes", scale(-1, -1, -1), ZTMTX_MIRROR},
        {"stretched y", scale(1, 2, 1), ZTMTX_SCALE | ZTMTX_NONORTHO},
        {"shear", with(1, 0, 0.5f), ZTMTX_ROTATE | ZTMTX_SCALE | ZTMTX_NONORTHO},
        {"rotation with mirror", rotMirror, ZTMTX_ROTATE | ZTMTX_MIRROR},
        {"projective", with(0, 3, 0.5f), ZTMTX_PROJECTIVE},
        {"homogeneous", with(3, 3, 2), ZTMTX_HOMOGENEOUS},
        {"negative w", with(3, 3, -1), ZTMTX_HOMOGENEOUS | ZTMTX_MIRROR},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ztGetMatType(&c.m), c.type) << c.what;

    // The double form tests against the double epsilon.
    ztMatrix4d d;
    // The same 1e-6 that counts as no translation in the single table above is one here; 1e-11
    // falls below the double epsilon too.
    ztMakeTransMat4d(&d, 1e-6, 0, 0);
    EXPECT_EQ(ztGetMat4dType(&d), ZTMTX_TRANSLATE);
    ztMakeTransMat4d(&d, 1e-11, 0, 0);
    EXPECT_EQ(d.getMatType(), 0);
}

TEST(Matrix, MakeRotCorrectsANearlyUnitAxisToFirstOrder)
{
    // At 90 degrees, [0][1] = t x y + s z = z for an axis along z.
    ztMatrix m;
    // The squared length is 1.00080016. The first-order factor 1 - 0.00080016 / 2 = 0.99959992
    // times 1.0004 gives 0.99999976, where a true normalization would give 1.
    m.makeRot(90, 0, 0, 1.0004f);
    EXPECT_FLOAT_EQ(m[0][1], 0.99999976f);
    EXPECT_NE(m[0][1], 1.0f);
    // Length 2 is too far from 1 for the first-order correction, so the axis is fully normalized
    // and the sine term comes out as exactly 1.
    m.makeRot(90, 0, 0, 2);
    EXPECT_EQ(m[0][1], 1.0f);
    EXPECT_EQ(m[1][0], -1.0f);

    // The double form takes the root of the squared length rounded to float.
    ztMatrix4d d;
    // The square, about 9.000000006, rounds to 9 as a float, so the factor is 1/3 and the result
    // stays slightly above 1. The expected value repeats that arithmetic instead of assuming a
    // unit axis.
    double z = 3 + 1e-9;
    d.makeRot(90, 0, 0, z);
    EXPECT_EQ(d[0][1], z * (1 / std::sqrt(9.0)));
    EXPECT_NE(d[0][1], 1.0);
}

TEST(Matrix, MakeRotWithAZeroAxisIsTheIdentity)
{
    // Starting from a projective matrix proves that all sixteen elements are written, not just
    // left at identity values.
    ztMatrix m(kProjective);
    ztMakeRotMat(&m, 45, 0, 0, 0);
    EXPECT_EQ(m, ztIdentMat);
    ztMatrix4d d;
    d.makeRot(45, 0, 0, 0);
    EXPECT_TRUE(nearIdentity(d, 0));
}

TEST(Matrix, MakeVecRotVecTurnsFromOntoTo)
{
    // Opposite vectors turn about the axis built on the smallest component.
    struct Opposite {
        // The cross product of a vector and its opposite is zero and gives no axis, so one must be
        // chosen. The expected matrices are half turns about z, z and y, compared exactly.
        ztVec3 from;
        ztMatrix expected;
    } opposites[] = {
        {ztVec3(1, 0, 0), ztMatrix(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
        {ztVec3(0, 1, 0), ztMatrix(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
        {ztVec3(0, 0, 1), ztMatrix(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1)},
    };
    for (const Opposite &o : opposites) {
        ztMatrix m;
        ztVec3 to = -o.from;
        ztMakeVecRotVecMat(&m, &o.from, &to);
        EXPECT_EQ(m, o.expected) << o.from[0] << o.from[1] << o.from[2];
    }

    // Equal vectors also have a zero cross product, but here the answer is no turn at all.
    ztMatrix m(kProjective);
    ztVec3 same(0, 0.6f, 0.8f);
    m.makeVecRotVec(same, same);
    EXPECT_EQ(m, ztIdentMat);

    ztVec3 from(1, 2, 3), to(-2, 0.5f, 1), turned;
    // Both vectors are made unit length first, since a pure rotation cannot carry one length to
    // another and the dot product is the cosine only for unit vectors.
    from.normalize();
    to.normalize();
    m.makeVecRotVec(from, to);
    turned.xformVec(from, m);
    EXPECT_TRUE(turned.almostEqual(to, 1e-6f)) << turned[0] << " " << turned[1];
    // Reaching the target is not enough: the matrix must also be free of scale, mirror and
    // translation.
    EXPECT_EQ(m.getMatType(), ZTMTX_ROTATE);

    ztMatrix4d d;
    ztVec3d fd(0, 0, 1), td(1, 0, 0), turnedd;
    d.makeVecRotVec(fd, td);
    turnedd.xformVec(fd, d);
    EXPECT_TRUE(turnedd.almostEqual(td, 1e-15));
}

TEST(Matrix, MakeEulerIsRollThenPitchThenHeading)
{
    ztMatrix m;
    m.makeEuler(0, 0, 0);
    EXPECT_EQ(m, ztIdentMat); // zero angles use sine 0 and cosine 1 exactly

    // Heading turns +X towards +Y; pitch raises +Y towards +Z.
    ztVec3 r;
    // With row vectors, row 0 is the image of +X and row 1 that of +Y, so reading a row shows
    // where an axis goes. The tolerance covers the cosine of 90 degrees, which need not come out
    // as exactly 0.
    m.makeEuler(90, 0, 0);
    m.getRow(0, r);
    EXPECT_TRUE(r.almostEqual(ztVec3(0, 1, 0), 1e-7f));
    m.makeEuler(0, 90, 0);
    m.getRow(1, r);
    EXPECT_TRUE(r.almostEqual(ztVec3(0, 0, 1), 1e-7f));
    m.makeEuler(0, 0, 90);
    m.getRow(0, r);
    EXPECT_TRUE(r.almostEqual(ztVec3(0, 0, -1), 1e-7f));

    const float angles[][3] = {{30, 45, 60}, {-120, 10, 170}, {200, -80, -35}};
    for (const auto &a : angles) {
        ztMatrix euler, composed, step;
        ztMakeEulerMat(&euler, a[0], a[1], a[2]);
        // The roll is made first and pitch and heading are post-multiplied, because the rightmost
        // factor applies last to a row vector. Swapping two steps gives a different matrix for
        // these angles.
        composed.makeRot(a[2], 0, 1, 0);
        step.makeRot(a[1], 1, 0, 0);
        composed.postMult(step);
        step.makeRot(a[0], 0, 0, 1);
        composed.postMult(step);
        EXPECT_TRUE(euler.almostEqual(composed, 2e-7f)) << a[0] << " " << a[1] << " " << a[2];

        ztMatrix4d eulerd, composedd, stepd;
        eulerd.makeEuler(a[0], a[1], a[2]);
        composedd.makeRot(a[2], 0, 1, 0);
        stepd.makeRot(a[1], 1, 0, 0);
        composedd.postMult(stepd);
        stepd.makeRot(a[0], 0, 0, 1);
        composedd.postMult(stepd);
        EXPECT_TRUE(eulerd.almostEqual(composedd, 1e-15));
    }
}

TEST(Matrix, ProductsMatchAnIndependentProductWhateverTheOperands)
{
    ztMatrix affine = trs(), other, r;
    other.makeRot(-70, 0.2f, 1, 0.3f);
    other.postTrans(other, -4, 5, 0.5f);

    // The general path is needed as soon as either operand has a column three other than 0, 0, 0,
    // 1, so each side is tried alone and then both.
    struct Case {
        const char *what;
        ztMatrix a, b;
    } cases[] = {
        {"affine fast path", affine, other},
        {"projective left", kProjective, affine},
        {"projective right", affine, kProjective},
        {"both projective", kProjective, kProjective},
    };
    for (const Case &c : cases) {
        // Only the comparison with the reference has a tolerance, as the two sum in different
        // precisions. The aliased forms below must equal r exactly.
        ztMatrix expected = reference(c.a, c.b);
        ztMultMat(&r, &c.a, &c.b);
        EXPECT_TRUE(r.almostEqual(expected, 1e-5f)) << c.what;

        // Destination equal to either operand, and the in-place forms.
        ztMatrix left = c.a, right = c.b, post = c.a, pre = c.b;
        left.mult(left, c.b);
        right.mult(c.a, right);
        // The post form keeps the left operand in place and the pre form the right one, so both
        // compute a times b.
        ztPostMultMat(&post, &c.b);
        ztPreMultMat(&pre, &c.a);
        EXPECT_EQ(left, r) << c.what;
        EXPECT_EQ(right, r) << c.what;
        EXPECT_EQ(post, r) << c.what;
        EXPECT_EQ(pre, r) << c.what;
    }

    // Integer operands give exact products on the general path.
    ztMultMat(&r, &kProjective, &kProjective);
    // With integers this small nothing rounds, so equality is exact; element [0][0], for example,
    // is 1*1 + 2*(-1) + 0*0 + 1*3 = 2.
    EXPECT_EQ(r, reference(kProjective, kProjective));

    // A matrix times itself, in place.
    ztMatrix square = kProjective;
    // Destination and both operands are one object, so an element written before all its uses are
    // over would spoil later sums.
    square.mult(square, square);
    EXPECT_EQ(square, r);
    square = kProjective;
    square.postMult(square);
    EXPECT_EQ(square, r);
}

TEST(Matrix, NegativeZeroInColumnThreeTakesTheGeneralPathWithTheSameResult)
{
    ztMatrix a = trs(), signedZero = trs(), b, fast, general;
    // Negative zero compares equal to 0 but differs in its sign bit, so a bitwise look at column
    // three sees another value while the arithmetic is unchanged.
    signedZero[0][3] = -0.0f;
    b.makeRot(25, 1, -1, 2);
    b.postTrans(b, 3, 0, -1);
    fast.mult(a, b);
    general.mult(signedZero, b);
    EXPECT_EQ(general, fast);
    EXPECT_TRUE(general.almostEqual(reference(a, b), 1e-5f));
}

TEST(Matrix, PreAndPostTransformsEqualProductsWithTheElementaryMatrix)
{
    // The arguments given here must match the constants in the lambdas below, as each operation is
    // compared with a product that uses these matrices.
    ztMatrix t, s, r, expected, got;
    t.makeTrans(2, -3, 0.5f);
    s.makeScale(2, -1, 4);
    r.makeRot(40, 1, 2, 2);

    // The projective operand makes column three count: postTrans by (2, -3, 0.5) must turn row 0
    // from (1, 2, 0, 1) into (3, -1, 0.5, 1), and row 2, with w = 2, moves twice as far. The
    // operation then runs again with source and destination the same, and must give identical
    // elements.
    auto check = [&](const char *what, const ztMatrix &elementary, bool pre, auto op) {
        expected = pre ? reference(elementary, kProjective) : reference(kProjective, elementary);
        op(got, kProjective);
        EXPECT_TRUE(got.almostEqual(expected, 1e-5f)) << what;
        ztMatrix alias = kProjective;
        op(alias, alias);
        EXPECT_EQ(alias, got) << what << " in place";
    };
    check("preTrans", t, true, [](ztMatrix &d, const ztMatrix &m) { d.preTrans(2, -3, 0.5f, m); });
    check("postTrans", t, false, [](ztMatrix &d, const ztMatrix &m) { ztPostTransMat(&d, &m, 2, -3, 0.5f); });
    check("preScale", s, true, [](ztMatrix &d, const ztMatrix &m) { ztPreScaleMat(&d, 2, -1, 4, &m); });
    check("postScale", s, false, [](ztMatrix &d, const ztMatrix &m) { d.postScale(m, 2, -1, 4); });
    check("preRot", r, true, [](ztMatrix &d, const ztMatrix &m) { ztPreRotMat(&d, 40, 1, 2, 2, &m); });
    check("postRot", r, false, [](ztMatrix &d, const ztMatrix &m) { d.postRot(m, 40, 1, 2, 2); });
}

TEST(Matrix, RowAndColumnAccessLeaveTheFourthElement)
{
    ztMatrix m(kProjective);
    ztVec3 v(7, 8, 9), out;
    // Row 1 becomes (7, 8, 9, 0); its fourth element was 0 before and is not part of the
    // three-vector.
    ztSetMatRowVec3(&m, 1, &v);
    EXPECT_EQ(m[1][3], 0.0f);
    EXPECT_EQ(m[1][0], 7.0f);
    // Column 2 now holds 7, 8, 9 in rows 0 to 2, and row 3 keeps its old 1. Column 0 then reads 1,
    // 7, 0, the 7 coming from the row set before.
    ztSetMatColVec3(&m, 2, &v);
    EXPECT_EQ(m[3][2], 1.0f);
    ztGetMatColVec3(&m, 0, &out);
    EXPECT_EQ(out, ztVec3(1, 7, 0));

    // The four-value form does reach the last element: [3][3] changes from 5 to 4, while x is
    // still the original 3.
    ztSetMatCol(&m, 3, 1, 2, 3, 4);
    float x, y, z, w;
    ztGetMatRow(&m, 3, &x, &y, &z, &w);
    EXPECT_EQ(w, 4.0f);
    EXPECT_EQ(x, 3.0f);

    ztMatrix4d d;
    d.makeIdent();
    ztVec3d vd(1, 2, 3), outd;
    // Row 3 is the translation row, so the identity becomes a pure translation, as the type check
    // confirms.
    ztSetMat4dRowVec3(&d, 3, &vd);
    ztGetMat4dRowVec3d(&d, 3, &outd);
    EXPECT_EQ(outd, vd);
    EXPECT_EQ(d.getMatType(), ZTMTX_TRANSLATE);
}

namespace {

// One form of the row and column accessors: the name its warning gives,
// what it indexes, and the call, whose outputs (if any) go to out[0..3].
template <class M, class T> struct IndexForm {
    // The exact text before "()" in the warning.
    std::string name;
    const char *what;
    // Setters read their values from the T buffer and getters write to it, which gives all the
    // forms one signature to sweep.
    std::function<void(M *, int, T *)> call;
};

template <class M, class T, class V> std::vector<IndexForm<M, T>> indexForms(const char *cls)
{
    const std::string c(cls);
    auto vec = [](T *out) { return V(out[0], out[1], out[2]); };
    auto keep = [](T *out, const V &v) { out[0] = v[0], out[1] = v[1], out[2] = v[2]; };
    // The lambdas capture vec and keep by copy, because they are called after this function has
    // returned.
    return {
        {c + "::setRow", "Row", [=](M *m, int i, T *out) { m->setRow(i, vec(out)); }},
        {c + "::getRow", "Row",
         [=](M *m, int i, T *out) {
             // The vector starts with the present contents of out, so a refused get writes the
             // same values back. Left unset, it would change out and look like a stray write.
             V v = vec(out);
             m->getRow(i, v);
             keep(out, v);
         }},
        {c + "::setCol", "Column", [=](M *m, int i, T *out) { m->setCol(i, vec(out)); }},
        {c + "::getCol", "Column",
         [=](M *m, int i, T *out) {
             V v = vec(out);
             m->getCol(i, v);
             keep(out, v);
         }},
    };
}

// The eight flat forms of one precision, each with its name.
template <class F> struct Named {
    const char *name;
    F fn;
};
// Takes the name from the same token as the pointer, so the expected warning text cannot drift
// from the function called.
#define NAMED(fn)                                                                                  \
    {                                                                                              \
#fn, fn                                                                                    \
    }

template <class M, class T, class V> struct FlatForms {
    // Filled by position, so the NAMED lists must keep this order. Members of a pair share a
    // signature and a swap would compile, but the sweep would then expect "Row" from a column
    // function and fail.
    Named<void (*)(M *, int, const V *)> setRowVec, setColVec;
    Named<void (*)(M *, int, T, T, T, T)> setRow, setCol;
    Named<void (*)(const M *, int, V *)> getRowVec, getColVec;
    Named<void (*)(const M *, int, T *, T *, T *, T *)> getRow, getCol;

    std::vector<IndexForm<M, T>> forms() const
    {
        auto setVec = [](auto fn) {
            return [fn](M *m, int i, T *o) {
                V v(o[0], o[1], o[2]);
                fn(m, i, &v);
            };
        };
        auto set4 = [](auto fn) {
            return [fn](M *m, int i, T *o) { fn(m, i, o[0], o[1], o[2], o[3]); };
        };
        // Hands the output buffer over as a V, which relies on V being three consecutive T. The
        // function thus writes straight into the guarded memory, and an extra write shows.
        auto getVec = [](auto fn) { return [fn](M *m, int i, T *o) { fn(m, i, (V *)o); }; };
        auto get4 = [](auto fn) {
            return [fn](M *m, int i, T *o) { fn(m, i, o, o + 1, o + 2, o + 3); };
        };
        return {
            {setRowVec.name, "Row", setVec(setRowVec.fn)},
            {setRow.name, "Row", set4(setRow.fn)},
            {getRowVec.name, "Row", getVec(getRowVec.fn)},
            {getRow.name, "Row", get4(getRow.fn)},
            {setColVec.name, "Column", setVec(setColVec.fn)},
            {setCol.name, "Column", set4(setCol.fn)},
            {getColVec.name, "Column", getVec(getColVec.fn)},
            {getCol.name, "Column", get4(getCol.fn)},
        };
    }
};

// The memory around a matrix and its outputs, all of one pattern but the
// matrix: a refused call leaves every byte as it was.
template <class M, class T> struct Guarded {
    // Sixteen elements on each side catch near misses: row -3 would land at before[4] and row 5 at
    // after[4]. A bad column index mostly lands in another row of the matrix itself, which is
    // compared too.
    T before[16];
    M m;
    T after[16];
    T outBefore[8];
    T out[4];
    T outAfter[8];
};

// Runs each form with each bad index on fresh memory. The extreme integers lie far beyond any
// guard and are there for the range check itself, where arithmetic on the index could overflow.
template <class M, class T> void sweepBadIndexes(const std::vector<IndexForm<M, T>> &forms)
{
    for (const IndexForm<M, T> &f : forms)
        for (int i : {-1, -3, 4, 5, 9, INT_MIN, INT_MAX}) {
            SCOPED_TRACE(f.name + " index " + std::to_string(i));
            Guarded<M, T> g;
            // Fills the whole object, padding included, so that the byte comparison of two copies
            // is meaningful.
            memset((void *)&g, 0x5a, sizeof g);
            // Every element gets its own value from 0 to 15, and the outputs get -7, which is none
            // of them, so any element copied either way is visible.
            for (int k = 0; k < 16; k++)
                g.m.mat[k / 4][k % 4] = (T)k;
            for (T &o : g.out)
                o = (T)-7;
            Guarded<M, T> was;
            memcpy((void *)&was, (const void *)&g, sizeof g);
            // Made anew for each call, so the count below belongs to this form and index alone.
            zttest::NotifyCapture notes(ZT_NFY_WARN);
            f.call(&g.m, i, g.out);
            EXPECT_EQ(memcmp((const void *)&g, (const void *)&was, sizeof g), 0);
            // An assertion, since the next lines read element 0; a failure here ends the whole
            // sweep.
            ASSERT_EQ(notes.messages().size(), 1u);
            EXPECT_EQ(notes.messages()[0].errorClass, ZT_NFY_USAGE);
            // For example "ztMatrix::setRow() Row -1 out of range 0-3."
            EXPECT_EQ(notes.messages()[0].text,
                      f.name + "() " + f.what + " " + std::to_string(i) + " out of range 0-3.");
        }
}

} // namespace

// Every form of the row and column accessors, single and double, methods
// and flat functions, refuses an index outside 0..3 with a warning and
// touches nothing around the matrix or its outputs; indexes 0..3 work.
TEST(Matrix, RowAndColumnIndexesOutsideTheMatrixAreRefused)
{
    auto single = indexForms<ztMatrix, float, ztVec3>("ztMatrix");
    const FlatForms<ztMatrix, float, ztVec3> flat = {
        NAMED(ztSetMatRowVec3), NAMED(ztSetMatColVec3), NAMED(ztSetMatRow), NAMED(ztSetMatCol),
        NAMED(ztGetMatRowVec3), NAMED(ztGetMatColVec3), NAMED(ztGetMatRow), NAMED(ztGetMatCol),
    };
    // The flat functions join the method forms in one list, so both go through the same sweep.
    for (const auto &f : flat.forms())
        single.push_back(f);
    sweepBadIndexes(single);

    auto twin = indexForms<ztMatrix4d, double, ztVec3d>("ztMatrix4d");
    const FlatForms<ztMatrix4d, double, ztVec3d> flatd = {
        NAMED(ztSetMat4dRowVec3), NAMED(ztSetMat4dColVec3d), NAMED(ztSetMat4dRow),
        NAMED(ztSetMat4dCol),     NAMED(ztGetMat4dRowVec3d), NAMED(ztGetMat4dColVec3d),
        NAMED(ztGetMat4dRow),     NAMED(ztGetMat4dCol),
    };
    for (const auto &f : flatd.forms())
        twin.push_back(f);
    sweepBadIndexes(twin);

    // The edges of the range are taken, with no warning.
    zttest::NotifyCapture notes(ZT_NFY_WARN);
    ztMatrix m;
    m.makeIdent();
    ztSetMatRow(&m, 0, 1, 2, 3, 4);
    // Column 3 is set after row 0 and replaces its last element, 4, by 5; the row therefore sums
    // to 11.
    ztSetMatCol(&m, 3, 5, 6, 7, 8);
    float x, y, z, w;
    ztGetMatRow(&m, 0, &x, &y, &z, &w);
    EXPECT_EQ(x + y + z + w, 1 + 2 + 3 + 5.0f);
    ztVec3 v;
    m.getCol(3, v);
    EXPECT_EQ(v, ztVec3(5, 6, 7));
    EXPECT_TRUE(notes.messages().empty());
}

TEST(Matrix, ElementWiseOperations)
{
    ztMatrix a(kProjective), b, r;
    ztScaleMat(&b, 2, &a);
    ztSubMat(&r, &b, &a);
    EXPECT_EQ(r, a);
    ztAddMat(&r, &a, &a);
    EXPECT_EQ(r, b);
    // From 2a the steps give a, 3a and 4a, so the corner element 5 ends as 20.
    r -= a;
    r *= 3;
    r += a;
    EXPECT_EQ(r[3][3], 20.0f);
    r /= 3; // multiplies by 1 / 3
    // Written as a product with the reciprocal because a direct 4 / 3 may round differently, and
    // the comparison is exact.
    EXPECT_EQ(r[0][0], 4 * (1 / 3.0f));

    ztTransposeMat(&r, &a);
    EXPECT_EQ(r[0][3], a[3][0]);
    r.transpose(r);
    EXPECT_EQ(r, a);

    b = a;
    // One element differs by exactly 0.5: a tolerance equal to the difference still counts as
    // almost equal, half of it does not.
    b[2][1] += 0.5f;
    EXPECT_EQ(ztEqualMat(&a, &b), 0);
    EXPECT_EQ(ztAlmostEqualMat(&a, &b, 0.5f), 1);
    EXPECT_EQ(ztAlmostEqualMat(&a, &b, 0.25f), 0);
}

TEST(Matrix, InvertFullGivesTheInverseOfTheSourceAsOnEntry)
{
    // A unimodular matrix with a hand-worked integer inverse.
    ztMatrix a(2, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 2, 1, 0, 0, 1);
    // Checked by rows: row 2 of a is (0, 0, 1, 2), and (2, -2, 1, -2) + 2 * (-1, 1, 0, 1) = (0, 0,
    // 1, 0). Its 2 in column three means that an affine inverse would not do.
    ztMatrix expected(1, -1, 0, 0, -1, 2, 0, 0, 2, -2, 1, -2, -1, 1, 0, 1);
    ztMatrix inv;
    EXPECT_EQ(ztInvertFullMat(&inv, &a), 1);
    EXPECT_TRUE(inv.almostEqual(expected, 1e-6f)) << testing::PrintToString(inv);

    for (const ztMatrix &m : {trs(), kProjective}) {
        // The inverse is made in place on a copy, and the product uses the untouched m.
        ztMatrix in = m, product;
        EXPECT_EQ(in.invertFull(in), 1);
        product.mult(m, in);
        EXPECT_TRUE(nearIdentity(product, 1e-5)) << testing::PrintToString(product);
    }

    ztMatrix4d d;
    d.makeScale(1e-6, 2, 4); // small, but above the double epsilon
    d[3][0] = 5;
    ztMatrix4d di;
    EXPECT_EQ(ztInvertFullMat4d(&di, &d), 1);
    EXPECT_DOUBLE_EQ(di[0][0], 1e6);
    // The translation is undone after the scale is inverted: -5 * 1e6.
    EXPECT_DOUBLE_EQ(di[3][0], -5e6);
}

TEST(Matrix, InvertFullOfASingularMatrixAnswersZeroAndTheIdentity)
{
    zttest::NotifyCapture capture;
    ztMatrix tinyRow, equalRows(kProjective), inv;
    // A scale of 1e-6 is singular for the single form, although the double form inverts it in the
    // test before. The second matrix has row 2 equal to row 0, so its determinant is exactly zero
    // with no small element involved.
    tinyRow.makeScale(1e-6f, 1, 1);
    equalRows[2][0] = equalRows[0][0];
    equalRows[2][1] = equalRows[0][1];
    equalRows[2][2] = equalRows[0][2];
    equalRows[2][3] = equalRows[0][3];

    for (const ztMatrix &m : {tinyRow, equalRows}) {
        // Preset so that an identity found afterwards must have been written by the failed call.
        inv = kProjective;
        EXPECT_EQ(inv.invertFull(m), 0);
        EXPECT_EQ(inv, ztIdentMat);
    }
    // The zero return is the only sign of failure; unlike the affine and ortho inverses, this one
    // gives no warning.
    EXPECT_TRUE(capture.messages().empty());
}

TEST(Matrix, InvertAffAndOrthoInvertTheirKindsOfMatrix)
{
    zttest::NotifyCapture capture;
    ztMatrix rigid, uniform, mirror, inv, product;
    rigid.makeRot(33, 1, -2, 0.5f);
    rigid.postTrans(rigid, 4, -5, 6);
    // Equal scaling on all axes, even with one negated, keeps them perpendicular and equally long,
    // which is what the ortho inverse relies on. The orthonormal form gets only the rigid matrix,
    // as it also needs unit length.
    uniform.makeScale(2, 2, 2);
    uniform.postMult(rigid);
    mirror.makeScale(-3, 3, 3);
    mirror.postMult(rigid);

    struct Case {
        const char *what;
        // A reference, yet trs() may be passed directly: binding a temporary in this braced
        // initializer extends its life to that of the array.
        const ztMatrix &m;
        void (*invert)(ztMatrix *, const ztMatrix *);
    } cases[] = {
        {"affine", trs(), ztInvertAffMat},       {"affine, rigid", rigid, ztInvertAffMat},
        {"ortho, uniform", uniform, ztInvertOrthoMat}, {"ortho, rigid", rigid, ztInvertOrthoMat},
        {"ortho, mirror", mirror, ztInvertOrthoMat},   {"orthonormal", rigid, ztInvertOrthoNMat},
    };
    for (const Case &c : cases) {
        c.invert(&inv, &c.m);
        product.mult(c.m, inv);
        EXPECT_TRUE(nearIdentity(product, 2e-6)) << c.what << testing::PrintToString(product);
        ztMatrix alias = c.m;
        c.invert(&alias, &alias);
        EXPECT_EQ(alias, inv) << c.what << " in place";
    }
    // None of these matrices is singular, so no inverse may have warned, in place or not.
    EXPECT_TRUE(capture.messages().empty());

    ztMatrix4d d, di, dp;
    d.makeRot(33, 1, -2, 0.5);
    d.postScale(d, 5, 5, 5);
    d.postTrans(d, 4, -5, 6);
    ztInvertOrthoMat4d(&di, &d);
    dp.mult(d, di);
    EXPECT_TRUE(nearIdentity(dp, 1e-14));
}

TEST(Matrix, SingularAffineInversesWarnAndUseDeterminantOne)
{
    zttest::NotifyCapture capture;
    ztMatrix flat, inv;
    flat.makeScale(0, 1, 1);
    flat.postTrans(flat, 5, 6, 7);

    // With the determinant taken as 1, the 3x3 part is the adjugate diag(1, 0, 0), and the
    // translation is -(5, 6, 7) times it, which leaves (-5, 0, 0).
    ztInvertAffMat(&inv, &flat); // the adjugate
    EXPECT_EQ(inv, ztMatrix(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -5, 0, 0, 1));
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "No inverse: singular matrix\n");
    EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_WARN);
    EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_USAGE);

    capture.clear();
    // The transpose is diag(0, 1, 1), so the translation becomes -(0, 6, 7). The two inverses thus
    // give different results for the same singular matrix, and different texts.
    ztInvertOrthoMat(&inv, &flat); // scale 1: the transpose
    EXPECT_EQ(inv, ztMatrix(0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -6, -7, 1));
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "singular matrix\n");

    capture.clear();
    ztMatrix4d d, di;
    // The determinant is 1e-31, not zero, but is small enough to be treated as singular in double.
    d.makeScale(1, 1e-31, 1);
    di.invertAff(d);
    EXPECT_TRUE(capture.has("No inverse: singular matrix\n"));

    // The source is projective, yet the result is the identity: this form does not use the
    // source's values.
    ztInvertIdentMat(&inv, &kProjective);
    EXPECT_EQ(inv, ztIdentMat);
}

TEST(Matrix, PrintWritesTheHeaderAndRows)
{
    // Takes the matrix by reference because print writes its address, and a copy would have
    // another one. The checks inside are EXPECT, since ASSERT cannot be used in a function that
    // returns a value.
    auto printed = [](auto &m, const char *prefix) {
        FILE *f = tmpfile();
        EXPECT_EQ(m.print(0, 0, prefix, f), 1);
        // Also required by the C library between writing to a stream and reading from it.
        rewind(f);
        std::string out;
        char buf[256];
        while (fgets(buf, sizeof buf, f))
            out += buf;
        fclose(f);
        return out;
    };
    ztMatrix m;
    m.makeTrans(1.5f, -2, 1000);
    char header[64];
    // The address is known only at run time, so the expected header is formatted with the same
    // pointer.
    snprintf(header, sizeof header, "> ztMatrix:  %p\n", (void *)&m);
    EXPECT_EQ(printed(m, "> "), std::string(header) +
                                    "\t   1.0000    0.0000    0.0000    0.0000\n"
                                    "\t   0.0000    1.0000    0.0000    0.0000\n"
                                    "\t   0.0000    0.0000    1.0000    0.0000\n"
                                    "\t   1.5000   -2.0000 1000.0000    1.0000\n");

    ztMatrix4d d;
    // The double form prints enough digits to restore the value, so 0.1 shows as
    // 0.10000000000000001, while the single form has fixed columns with four decimals. A null
    // prefix prints as nothing.
    d.makeScale(0.1, 1, 1);
    snprintf(header, sizeof header, "ztMatrix4d:  %p\n", (void *)&d);
    EXPECT_EQ(printed(d, nullptr), std::string(header) + "\t0.10000000000000001 0 0 0\n"
                                                         "\t0 1 0 0\n\t0 0 1 0\n\t0 0 0 1\n");
}
