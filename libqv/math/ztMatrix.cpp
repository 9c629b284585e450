// The operations of the 4x4 matrices, written once for both precisions.
#include <ztMatrix.h>
#include <ztMatrix4d.h>
#include <ztNotify.h>

#include "math/euler.h"
#include "math/fptraits.h"
#include "math/matindex.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Implements the arithmetic, construction, classification, inversion and printing of 4x4 matrices
// as templates, instantiated at the end for float and double. Vectors are rows multiplied from the
// left, so translation sits in row 3 and the left factor of a product acts first. Products end in
// multInto, which needs a separate result; mult, preMult and postMult make the copies that let an
// operand be the result. The inverses also work on a copy of their source, and range from a
// general LU solution to a plain transpose, each relying on more about the matrix than the one
// before.
extern "C" const ztMatrix ztIdentMat(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                     0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);

namespace {

// True when v is +0 by its bit pattern (a negative zero is not).
template <class T> bool isPlusZero(T v)
{
    using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    Bits b;
    memcpy(&b, &v, sizeof b);
    return b == 0;
}

// Column 3 is exactly (0, 0, 0, 1): the product may skip it.
template <class T> bool isAffine(const T m[4][4])
{
    // A negative zero in column 3 sends the product down the full path, since the short one writes
    // +0 there.
    return isPlusZero(m[0][3]) && isPlusZero(m[1][3]) && isPlusZero(m[2][3]) &&
           m[3][3] == (T)1;
}

// r = a b; r must be neither a nor b.
template <class T> void multInto(T r[4][4], const T a[4][4], const T b[4][4])
{
    if (isAffine(a) && isAffine(b)) {
        // a[i][3] is 0 in these rows, so the term with b's row 3 drops out.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        // a[3][3] is 1, so b's translation is added unscaled.
        for (int j = 0; j < 3; j++)
            r[3][j] = a[3][0] * b[0][j] + a[3][1] * b[1][j] + a[3][2] * b[2][j] + b[3][j];
        r[0][3] = r[1][3] = r[2][3] = 0;
        r[3][3] = 1;
        return;
    }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] +
                      a[i][3] * b[3][j];
}

template <class T> void copyMat(T dst[4][4], const T src[4][4])
{
    memcpy(dst, src, 16 * sizeof(T));
}

// Row 3 and column 3 of an affine matrix without translation.
template <class T> void clearRow3Col3(T m[4][4])
{
    m[0][3] = m[1][3] = m[2][3] = 0;
    m[3][0] = m[3][1] = m[3][2] = 0;
    m[3][3] = 1;
}

// The rotation about the unit axis (x, y, z) with cosine c and sine s.
template <class T> void axisRotation(T m[4][4], T x, T y, T z, T c, T s)
{
    // For the z axis with c = 0 and s = 1 this gives m[0][1] = 1 and m[1][0] = -1, so the row
    // vector (1, 0, 0) goes to (0, 1, 0): a positive turn from x to y.
    T t = 1 - c;
    m[0][0] = t * x * x + c;
    m[0][1] = t * x * y + s * z;
    m[0][2] = t * x * z - s * y;
    m[1][0] = t * x * y - s * z;
    m[1][1] = t * y * y + c;
    m[1][2] = t * y * z + s * x;
    m[2][0] = t * x * z + s * y;
    m[2][1] = t * y * z - s * x;
    m[2][2] = t * z * z + c;
    clearRow3Col3(m);
}

template <class T> T radians(T degrees) { return degrees * ztFP<T>::pi / (T)180; }

// Determinant of the upper 3x3 by cofactors along row 0.
template <class T> T det3(const T a[4][4])
{
    return a[0][0] * (a[1][1] * a[2][2] - a[2][1] * a[1][2]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Row 3 of an affine inverse from the source translation t and the
// inverse's upper 3x3.
template <class T> void inverseTranslation(T r[4][4], const T t[4])
{
    // The upper 3x3 of r must be finished, and t must not be row 3 of r, which is overwritten
    // element by element. Undoing a scale of 2 and a translation of 4 in x gives -(4 * 0.5) = -2.
    for (int i = 0; i < 3; i++)
        r[3][i] = -(t[0] * r[0][i] + t[1] * r[1][i] + t[2] * r[2][i]);
    r[0][3] = r[1][3] = r[2][3] = 0;
    r[3][3] = 1;
}

// Reports a near-zero determinant and answers the determinant to use.
template <class T> T checkedDet(T det, const char *message)
{
    T eta = ztFP<T>::eta();
    if (-eta < det && det < eta) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s", message);
        // After the warning the callers go on with 1, so their results are left undivided.
        return 1;
    }
    return det;
}

// LU decomposition with implicit scaled partial pivoting (Crout). Answers
// false for a singular matrix: a row whose largest element is below the
// epsilon tolerance, or a pivot column that is exactly zero.
template <class T> bool luDecompose(T a[4][4], int index[4])
{
    T rowScale[4];
    for (int i = 0; i < 4; i++) {
        T big = 0;
        for (int j = 0; j < 4; j++)
            if (std::fabs(a[i][j]) > big)
                big = std::fabs(a[i][j]);
        if (big < ztFP<T>::epsilon())
            return false;
        // Scaling by the row's largest element keeps a row of big numbers from winning the pivot
        // through size alone: 10 in a row with maximum 1000 weighs 0.01, while 1 in a row with
        // maximum 1 weighs 1.
        rowScale[i] = 1 / big;
    }
    for (int j = 0; j < 4; j++) {
        // Elements above the diagonal belong to U and are final after this loop; the next one
        // reduces the rest of the column and looks for the pivot.
        for (int i = 0; i < j; i++) {
            T sum = a[i][j];
            for (int k = 0; k < i; k++)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        T big = 0;
        int pivot = j;
        for (int i = j; i < 4; i++) {
            T sum = a[i][j];
            for (int k = 0; k < j; k++)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            T weight = rowScale[i] * std::fabs(sum);
            // On equal weights the later row wins.
            if (weight >= big) {
                big = weight;
                pivot = i;
            }
        }
        if (pivot != j) {
            // Whole rows are exchanged, with the multipliers already stored in them, so that L
            // stays in step with the row order.
            for (int k = 0; k < 4; k++) {
                T tmp = a[pivot][k];
                a[pivot][k] = a[j][k];
                a[j][k] = tmp;
            }
            // Row j is done as a pivot candidate, so only the scale of the row moved down has to
            // be kept.
            rowScale[pivot] = rowScale[j];
        }
        // luSolve repeats the exchanges from this record, in the same order.
        index[j] = pivot;
        if (a[j][j] == 0)
            return false;
        // L has an implied diagonal of 1; the multipliers take the place of the eliminated
        // elements.
        for (int i = j + 1; i < 4; i++)
            a[i][j] /= a[j][j];
    }
    return true;
}

// Solves lu x = b in place, b permuted by index.
template <class T> void luSolve(const T lu[4][4], const int index[4], T b[4])
{
    // Index of the first nonzero element of b. Until it is found the sums need no subtraction,
    // which saves work on the unit columns invertFull passes.
    int first = -1;
    for (int i = 0; i < 4; i++) {
        int ip = index[i];
        T sum = b[ip];
        // Undoes the row exchange for step i while b is being solved, so b needs no separate
        // permutation.
        b[ip] = b[i];
        if (first >= 0) {
            for (int j = first; j < i; j++)
                sum -= lu[i][j] * b[j];
        } else if (sum != 0) {
            first = i;
        }
        b[i] = sum;
    }
    // Back substitution through U. The division is defined because luDecompose refuses a zero
    // pivot.
    for (int i = 3; i >= 0; i--) {
        T sum = b[i];
        for (int j = i + 1; j < 4; j++)
            sum -= lu[i][j] * b[j];
        b[i] = sum / lu[i][i];
    }
}

} // namespace

template <class D, class T, class V> int ztMatBase<D, T, V>::equal(const D &m) const
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (!(mat[i][j] == m.mat[i][j]))
                return 0;
    return 1;
}

template <class D, class T, class V>
int ztMatBase<D, T, V>::almostEqual(const D &m, T tol) const
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (!(m.mat[i][j] - tol <= mat[i][j] && mat[i][j] <= m.mat[i][j] + tol))
                return 0;
    return 1;
}

template <class D, class T, class V> void ztMatBase<D, T, V>::makeIdent()
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            mat[i][j] = (i == j) ? 1 : 0;
}

template <class D, class T, class V> void ztMatBase<D, T, V>::makeTrans(T x, T y, T z)
{
    makeIdent();
    mat[3][0] = x;
    mat[3][1] = y;
    mat[3][2] = z;
}

template <class D, class T, class V> void ztMatBase<D, T, V>::makeScale(T x, T y, T z)
{
    makeIdent();
    mat[0][0] = x;
    mat[1][1] = y;
    mat[2][2] = z;
}

template <class D, class T, class V> void ztMatBase<D, T, V>::makeEuler(T h, T p, T r)
{
    // An angle of exactly 0 takes sine 0 and cosine 1 as they are.
    T sh = 0, ch = 1, sp = 0, cp = 1, sr = 0, cr = 1;
    if (h != 0) {
        sh = std::sin(radians(h));
        ch = std::cos(radians(h));
    }
    if (p != 0) {
        sp = std::sin(radians(p));
        cp = std::cos(radians(p));
    }
    if (r != 0) {
        sr = std::sin(radians(r));
        cr = std::cos(radians(r));
    }
    eulerRotation(mat, sh, ch, sp, cp, sr, cr);
    // Only the rotation part comes from the angles; this sets the rest to no translation and no
    // projection.
    clearRow3Col3(mat);
}

template <class D, class T, class V>
void ztMatBase<D, T, V>::makeRot(T degrees, T x, T y, T z)
{
    // Squared length of the axis. It is also 0 when tiny components underflow: a float axis
    // (1e-30, 0, 0) takes the identity branch.
    T m = x * x + y * y + z * z;
    // A zero axis names no rotation: the identity, rather than NaNs that
    // would spread through every product that uses the matrix.
    if (m == 0) {
        makeIdent();
        return;
    }
    T k;
    // Near 1, 1 / sqrt(m) is about 1.5 - 0.5 m: m = 1.0004 gives k = 0.9998. Other lengths take
    // the square root, so the axis (0, 0, 2) has m = 4 and k = 0.5.
    if ((T)0.9996f < m && m < (T)1.001f)
        k = (T)1.5 - (T)0.5 * m; // first-order correction of a nearly unit axis
    else
        k = 1 / std::sqrt((T)(float)m);
    T rad = radians(degrees);
    axisRotation(mat, x * k, y * k, z * k, std::cos(rad), std::sin(rad));
}

template <class D, class T, class V>
void ztMatBase<D, T, V>::makeVecRotVec(const V &from, const V &to)
{
    // The dot product and the length of the cross product serve directly as cosine and sine, which
    // holds only when from and to are unit vectors.
    T c = from.dot(to);
    V axis;
    axis.cross(from, to);
    T s = axis.length();
    T eta = ztFP<T>::eta();
    if (!(-eta < s && s < eta)) {
        // s is the axis length as well as the sine, so dividing by it makes the axis a unit
        // vector.
        axis.set(axis[0] / s, axis[1] / s, axis[2] / s);
    } else if (c >= 0) {
        // The vectors point the same way, so there is nothing to turn and no axis to be had from
        // them.
        makeIdent();
        return;
    } else {
        // Opposite vectors: turn about an axis perpendicular to from, built
        // on from's smallest absolute component (ties to the lower index).
        T ax = std::fabs(from[0]), ay = std::fabs(from[1]), az = std::fabs(from[2]);
        // For from = (1, 0, 0) this picks 1, and the cross product with (0, 1, 0) gives the z
        // axis; with c = -1 the result is a half turn about it. The smallest component keeps the
        // cross product well away from zero.
        int pick = (ay >= ax) ? (ax <= az ? 0 : 2) : (ay <= az ? 1 : 2);
        V unit(0, 0, 0);
        unit[pick] = 1;
        axis.cross(from, unit);
        axis.normalize();
    }
    axisRotation(mat, axis[0], axis[1], axis[2], c, s);
}

namespace {

// The name of a matrix method in its warnings: "ztMatrix::setRow" or
// "ztMatrix4d::setRow".
template <class T> const char *methodName(const char *single, const char *twin)
{
    // The element size tells the two instantiations apart, so the warning names the class the
    // caller used.
    return sizeof(T) == sizeof(float) ? single : twin;
}

} // namespace

void qv::badMatIndex(const char *function, const char *what, int i)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() %s %d out of range 0-3.", function, what, i);
}

// Gets the first three elements of the row; v keeps its value when the index is refused.
template <class D, class T, class V> void ztMatBase<D, T, V>::getRow(int i, V &v) const
{
    if (!qv::matIndexFits(i, methodName<T>("ztMatrix::getRow", "ztMatrix4d::getRow"), "Row"))
        return;
    v.set(mat[i][0], mat[i][1], mat[i][2]);
}

// Column 3 of the row keeps its value.
template <class D, class T, class V> void ztMatBase<D, T, V>::setRow(int i, const V &v)
{
    if (!qv::matIndexFits(i, methodName<T>("ztMatrix::setRow", "ztMatrix4d::setRow"), "Row"))
        return;
    mat[i][0] = v[0];
    mat[i][1] = v[1];
    mat[i][2] = v[2];
}

template <class D, class T, class V> void ztMatBase<D, T, V>::getCol(int j, V &v) const
{
    if (!qv::matIndexFits(j, methodName<T>("ztMatrix::getCol", "ztMatrix4d::getCol"), "Column"))
        return;
    v.set(mat[0][j], mat[1][j], mat[2][j]);
}

// Row 3 of the column keeps its value, so the translation is not touched.
template <class D, class T, class V> void ztMatBase<D, T, V>::setCol(int j, const V &v)
{
    if (!qv::matIndexFits(j, methodName<T>("ztMatrix::setCol", "ztMatrix4d::setCol"), "Column"))
        return;
    mat[0][j] = v[0];
    mat[1][j] = v[1];
    mat[2][j] = v[2];
}

// Scales all sixteen elements, mat[3][3] included, unlike makeScale, which builds a scaling
// transform. Working element by element lets m be this matrix.
template <class D, class T, class V> void ztMatBase<D, T, V>::scale(T s, const D &m)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            mat[i][j] = s * m.mat[i][j];
}

template <class D, class T, class V> void ztMatBase<D, T, V>::add(const D &a, const D &b)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            mat[i][j] = a.mat[i][j] + b.mat[i][j];
}

template <class D, class T, class V> void ztMatBase<D, T, V>::sub(const D &a, const D &b)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            mat[i][j] = a.mat[i][j] - b.mat[i][j];
}

template <class D, class T, class V> D &ztMatBase<D, T, V>::operator*=(T s)
{
    scale(s, self());
    return self();
}

template <class D, class T, class V> D &ztMatBase<D, T, V>::operator+=(const D &m)
{
    add(self(), m);
    return self();
}

template <class D, class T, class V> D &ztMatBase<D, T, V>::operator-=(const D &m)
{
    sub(self(), m);
    return self();
}

template <class D, class T, class V> D &ztMatBase<D, T, V>::operator/=(T s)
{
    // One division and sixteen products; the results can differ in the last bit from dividing each
    // element.
    scale(1 / s, self());
    return self();
}

template <class D, class T, class V> void ztMatBase<D, T, V>::transpose(const D &m)
{
    // The copy lets a matrix be transposed into itself.
    T src[4][4];
    copyMat(src, m.mat);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            mat[i][j] = src[j][i];
}

template <class D, class T, class V> void ztMatBase<D, T, V>::mult(const D &a, const D &b)
{
    // multInto must not write over an operand. If both operands are this matrix the first branch
    // takes it, and postMult handles the second alias.
    if (&a.mat == &mat)
        postMult(b);
    else if (&b.mat == &mat)
        preMult(a);
    else
        multInto(mat, a.mat, b.mat);
}

template <class D, class T, class V> void ztMatBase<D, T, V>::postMult(const D &m)
{
    T left[4][4];
    copyMat(left, mat);
    // For a matrix squared in place, m is being overwritten too, so the saved copy stands in for
    // both factors.
    multInto(mat, left, &m.mat == &mat ? left : m.mat);
}

template <class D, class T, class V> void ztMatBase<D, T, V>::preMult(const D &m)
{
    T right[4][4];
    copyMat(right, mat);
    multInto(mat, &m.mat == &mat ? right : m.mat, right);
}

template <class D, class T, class V>
void ztMatBase<D, T, V>::preTrans(T x, T y, T z, const D &m)
{
    for (int j = 0; j < 4; j++) {
        // Row 3 is computed before anything in this column changes, so m may be this matrix. Under
        // a scale of 2, x = 3 adds 6 to mat[3][0], because the translation passes through m.
        mat[3][j] = x * m.mat[0][j] + y * m.mat[1][j] + z * m.mat[2][j] + m.mat[3][j];
        for (int i = 0; i < 3; i++)
            mat[i][j] = m.mat[i][j];
    }
}

template <class D, class T, class V>
void ztMatBase<D, T, V>::postTrans(const D &m, T x, T y, T z)
{
    for (int i = 0; i < 4; i++) {
        // w is 0 in rows 0 to 2 of an affine matrix and 1 in row 3, so there only the translation
        // changes. Under a scale of 2, x = 3 adds just 3, in contrast to preTrans.
        T w = m.mat[i][3];
        mat[i][0] = m.mat[i][0] + x * w;
        mat[i][1] = m.mat[i][1] + y * w;
        mat[i][2] = m.mat[i][2] + z * w;
        mat[i][3] = w;
    }
}

template <class D, class T, class V>
void ztMatBase<D, T, V>::preRot(T degrees, T x, T y, T z, const D &m)
{
    D r, product;
    r.makeRot(degrees, x, y, z);
    // The product is formed in a local, so m may be this matrix. A zero axis gives the identity
    // for r and leaves m's value as the result.
    product.mult(r, m);
    *this = product;
}

template <class D, class T, class V>
void ztMatBase<D, T, V>::postRot(const D &m, T degrees, T x, T y, T z)
{
    D r, product;
    r.makeRot(degrees, x, y, z);
    product.mult(m, r);
    *this = product;
}

template <class D, class T, class V>
void ztMatBase<D, T, V>::preScale(T x, T y, T z, const D &m)
{
    const T factor[3] = {x, y, z};
    for (int j = 0; j < 4; j++) {
        // Scaling from the left multiplies rows 0 to 2 and leaves the translation in row 3 alone.
        for (int i = 0; i < 3; i++)
            mat[i][j] = factor[i] * m.mat[i][j];
        mat[3][j] = m.mat[3][j];
    }
}

template <class D, class T, class V>
void ztMatBase<D, T, V>::postScale(const D &m, T x, T y, T z)
{
    for (int i = 0; i < 4; i++) {
        // Scaling from the right multiplies columns 0 to 2, translation included: a translation of
        // 1 in x becomes 2 under a scale of 2, where preScale keeps 1.
        mat[i][0] = m.mat[i][0] * x;
        mat[i][1] = m.mat[i][1] * y;
        mat[i][2] = m.mat[i][2] * z;
        mat[i][3] = m.mat[i][3];
    }
}

// Builds a set of flags from the elements, with epsilon as the tolerance; the identity gives 0.
// The tests are independent, so several flags can be set together.
template <class D, class T, class V> int ztMatBase<D, T, V>::getMatType() const
{
    const T eps = ztFP<T>::epsilon();
    const auto &a = mat;
    int type = 0;

    if (std::fabs(a[0][1]) > eps || std::fabs(a[0][2]) > eps || std::fabs(a[1][0]) > eps ||
        std::fabs(a[1][2]) > eps || std::fabs(a[2][0]) > eps || std::fabs(a[2][1]) > eps) {
        type = ZTMTX_ROTATE;
    } else {
        // Without off-diagonal elements the signs decide: diag(-1, -1, 1) is a half turn about z,
        // while one or three negatives reverse handedness.
        int negatives = (a[0][0] < 0) + (a[1][1] < 0) + (a[2][2] < 0);
        if (negatives == 2)
            type = ZTMTX_ROTATE;
        else if (negatives == 1 || negatives == 3)
            type = ZTMTX_MIRROR;
    }

    for (int r = 0; r < 3; r++) {
        T len2 = a[r][0] * a[r][0] + a[r][1] * a[r][1] + a[r][2] * a[r][2];
        // One row whose length is not 1 is enough, so the search stops there.
        if (std::fabs(len2 - 1) > eps) {
            type |= ZTMTX_SCALE;
            break;
        }
    }

    auto colDot = [&a](int i, int j) {
        return a[0][i] * a[0][j] + a[1][i] * a[1][j] + a[2][i] * a[2][j];
    };
    bool nonOrtho = false;
    for (int j = 0; j < 3 && !nonOrtho; j++)
        for (int i = 0; i <= j && !nonOrtho; i++) {
            // Columns must be perpendicular and as long as column 0. A uniform scale of 2 passes,
            // but diag(2, 1, 1) gives 1 - 4 = -3 and is flagged as both scaled and non-orthogonal.
            T d = (i == j) ? colDot(j, j) - colDot(0, 0) : colDot(j, i);
            nonOrtho = std::fabs(d) > eps;
        }
    if (nonOrtho)
        type |= ZTMTX_NONORTHO;

    if (std::fabs(a[3][0]) > eps || std::fabs(a[3][1]) > eps || std::fabs(a[3][2]) > eps)
        type |= ZTMTX_TRANSLATE;
    if (std::fabs(a[3][3] - 1) > eps)
        type |= ZTMTX_HOMOGENEOUS;
    if (std::fabs(a[0][3]) > eps || std::fabs(a[1][3]) > eps || std::fabs(a[2][3]) > eps)
        type |= ZTMTX_PROJECTIVE;

    // Catches mirrors combined with a rotation, which the sign count above did not look at. The
    // factor a[3][3] matters because dividing by a negative w negates all three axes.
    if (!(type & ZTMTX_MIRROR) && a[3][3] * det3(a) < 0)
        type |= ZTMTX_MIRROR;
    return type;
}

// Inverts any nonsingular matrix, projective ones included, by solving for one column of the
// inverse at a time. The decomposition runs on a copy, so m may be this matrix. A singular source
// gives the identity and 0, without a warning.
template <class D, class T, class V> int ztMatBase<D, T, V>::invertFull(const D &m)
{
    T lu[4][4];
    int index[4];
    copyMat(lu, m.mat);
    if (!luDecompose(lu, index)) {
        makeIdent();
        return 0;
    }
    for (int c = 0; c < 4; c++) {
        T column[4] = {0, 0, 0, 0};
        column[c] = 1;
        luSolve(lu, index, column);
        for (int r = 0; r < 4; r++)
            mat[r][c] = column[r];
    }
    return 1;
}

// Takes column 3 as (0, 0, 0, 1) without looking at it and inverts the upper 3x3 by cofactors over
// the determinant. A near-zero determinant brings a warning, and the cofactors are then stored
// undivided.
template <class D, class T, class V> void ztMatBase<D, T, V>::invertAff(const D &m)
{
    T a[4][4];
    copyMat(a, m.mat);
    T det = checkedDet(det3(a), "No inverse: singular matrix\n");
    mat[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    mat[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    mat[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    mat[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
    mat[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    mat[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    mat[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
    mat[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    mat[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    inverseTranslation(mat, a[3]);
}

template <class D, class T, class V> void ztMatBase<D, T, V>::invertOrtho(const D &m)
{
    T a[4][4];
    copyMat(a, m.mat);
    T det = checkedDet(det3(a), "singular matrix\n");
    // det = k^3 for a uniform scale k, so this is 1 / k^2. The magnitude
    // keeps a mirror (negative determinant) defined.
    T s = std::pow(std::fabs(det), ztFP<T>::orthoPower);
    // The inverse of a rotation scaled by k is its transpose over k^2. For k = 2 the determinant
    // is 8 and s is 0.25, so an element 2 becomes 0.5. Unequal axis scales do not satisfy this.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            mat[i][j] = s * a[j][i];
    inverseTranslation(mat, a[3]);
}

// For rotations and mirrors without scale, where the transpose is already the inverse; no
// determinant is taken and nothing is checked.
template <class D, class T, class V> void ztMatBase<D, T, V>::invertOrthoN(const D &m)
{
    T a[4][4];
    copyMat(a, m.mat);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            mat[i][j] = a[j][i];
    // Reads the source's rows, which are the columns of the new upper 3x3, so this is the same sum
    // as in inverseTranslation.
    for (int i = 0; i < 3; i++)
        mat[3][i] = -(a[3][0] * a[i][0] + a[3][1] * a[i][1] + a[3][2] * a[i][2]);
    mat[0][3] = mat[1][3] = mat[2][3] = 0;
    mat[3][3] = 1;
}

// The source is taken to be the identity and is not read.
template <class D, class T, class V> void ztMatBase<D, T, V>::invertIdent(const D &)
{
    makeIdent();
}

template <class D, class T, class V>
int ztMatBase<D, T, V>::print(unsigned, unsigned, const char *prefix, FILE *file) const
{
    constexpr bool single = std::is_same_v<T, float>;
    if (!file)
        file = stderr;
    fprintf(file, "%s%s:  %p\n", prefix ? prefix : "", single ? "ztMatrix" : "ztMatrix4d",
            (const void *)this);
    // Seventeen significant digits let a double be read back exactly; the float form is rounded to
    // four decimals for reading.
    const char *row = single ? "\t%9.4f %9.4f %9.4f %9.4f\n" : "\t%.17g %.17g %.17g %.17g\n";
    for (int i = 0; i < 4; i++)
        fprintf(file, row, (double)mat[i][0], (double)mat[i][1], (double)mat[i][2],
                (double)mat[i][3]);
    return 1;
}

// The member definitions are in this source file, so these lines generate the code other files
// link to; a further element type would need its own line.
template class ztMatBase<ztMatrix, float, ztVec3>;
template class ztMatBase<ztMatrix4d, double, ztVec3d>;

// Sixteen elements with no padding or hidden members, so a matrix can be handled as a plain array
// of its element type.
static_assert(sizeof(ztMatrix) == 16 * sizeof(float) && std::is_standard_layout_v<ztMatrix>);
static_assert(sizeof(ztMatrix4d) == 16 * sizeof(double) &&
              std::is_standard_layout_v<ztMatrix4d>);
