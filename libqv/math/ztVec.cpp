// The out-of-line operations of the six vector types.
#include <ztVec2.h>
#include <ztVec3.h>
#include <ztVec4.h>
#include <ztVec2d.h>
#include <ztVec3d.h>
#include <ztVec4d.h>
#include <ztMatrix.h>
#include <ztMatrix4d.h>

#include "math/fptraits.h"

#include <cmath>
#include <type_traits>

// Implements length, distance, comparison, cross product and matrix transforms once as templates,
// then instantiates them for the float and double vectors. Vectors are rows multiplied from the
// left, so matrix row 3 holds the translation. The cross product and transforms copy their inputs
// before writing, so the destination may also be an operand.
template <class D, class T, int N> T ztVecBase<D, T, N>::normalize()
{
    T len = length();
    // Below eta a fixed scale replaces the reciprocal, avoiding a division by zero; such a vector
    // generally does not end up with unit length. The caller still receives the length from before
    // scaling.
    T factor = (len < ztFP<T>::eta()) ? (T)ztHugeScale : (T)1 / len;
    for (int i = 0; i < N; i++)
        vec[i] *= factor;
    return len;
}

template <class D, class T, int N> T ztVecBase<D, T, N>::length() const
{
    return std::sqrt(this->dot(self()));
}

template <class D, class T, int N> T ztVecBase<D, T, N>::distance(const D &v) const
{
    T sum = sqrDistance(v);
    // The double forms keep single-precision accuracy here: the sum is
    // rounded to float before the square root.
    if constexpr (std::is_same_v<T, double>)
        sum = (double)(float)sum;
    return std::sqrt(sum);
}

template <class D, class T, int N>
int ztVecBase<D, T, N>::almostEqual(const D &v, T tol) const
{
    // Bounds are inclusive, and the negated test makes a NaN component compare unequal.
    for (int i = 0; i < N; i++)
        if (!(v.vec[i] - tol <= vec[i] && vec[i] <= v.vec[i] + tol))
            return 0;
    return 1;
}

template <class D, class T, class M>
void ztVec3Base<D, T, M>::cross(const D &a, const D &b)
{
    T ax = a.vec[0], ay = a.vec[1], az = a.vec[2];
    T bx = b.vec[0], by = b.vec[1], bz = b.vec[2];
    this->set(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
}

template <class D, class T, class M>
void ztVec3Base<D, T, M>::xformVec(const D &v, const M &m)
{
    T x = v.vec[0], y = v.vec[1], z = v.vec[2];
    // Row 3 is left out, so translation does not move a direction.
    for (int j = 0; j < 3; j++)
        this->vec[j] = x * m.mat[0][j] + y * m.mat[1][j] + z * m.mat[2][j];
}

template <class D, class T, class M>
void ztVec3Base<D, T, M>::xformPt(const D &p, const M &m)
{
    T x = p.vec[0], y = p.vec[1], z = p.vec[2];
    for (int j = 0; j < 3; j++)
        this->vec[j] = x * m.mat[0][j] + y * m.mat[1][j] + z * m.mat[2][j] + m.mat[3][j];
}

template <class D, class T, class M>
void ztVec3Base<D, T, M>::fullXformPt(const D &p, const M &m)
{
    T x = p.vec[0], y = p.vec[1], z = p.vec[2];
    // Must precede xformPt, which overwrites this vector and therefore p when both are the same
    // object.
    T w = x * m.mat[0][3] + y * m.mat[1][3] + z * m.mat[2][3] + m.mat[3][3];
    xformPt(p, m);
    if (std::fabs(w - (T)1) <= ztFP<T>::epsilon())
        return;
    T eta = ztFP<T>::eta();
    // Keeps the divisor away from zero. For an ordinary w of 2, (4, 6, 8) becomes (2, 3, 4).
    if (-eta < w && w < eta)
        w = eta;
    T inv = (T)1 / w;
    for (int j = 0; j < 3; j++)
        this->vec[j] *= inv;
}

template <class D, class T, class M>
void ztVec4Base<D, T, M>::xform(const D &v, const M &m)
{
    T x = v.vec[0], y = v.vec[1], z = v.vec[2], w = v.vec[3];
    // No division by w follows: w = 0 drops row 3, w = 1 adds it whole.
    for (int j = 0; j < 4; j++)
        this->vec[j] = x * m.mat[0][j] + y * m.mat[1][j] + z * m.mat[2][j] + w * m.mat[3][j];
}

// The template bodies live in this source file, so a further vector type needs its own
// instantiation here to link.
template class ztVecBase<ztVec2, float, 2>;
template class ztVecBase<ztVec3, float, 3>;
template class ztVecBase<ztVec4, float, 4>;
template class ztVecBase<ztVec2d, double, 2>;
template class ztVecBase<ztVec3d, double, 3>;
template class ztVecBase<ztVec4d, double, 4>;
template class ztVec2Base<ztVec2, float>;
template class ztVec2Base<ztVec2d, double>;
template class ztVec3Base<ztVec3, float, ztMatrix>;
template class ztVec3Base<ztVec3d, double, ztMatrix4d>;
template class ztVec4Base<ztVec4, float, ztMatrix>;
template class ztVec4Base<ztVec4d, double, ztMatrix4d>;

static_assert(sizeof(ztVec3) == 3 * sizeof(float) && std::is_standard_layout_v<ztVec3>);
static_assert(sizeof(ztVec4d) == 4 * sizeof(double) && std::is_standard_layout_v<ztVec4d>);
static_assert(std::is_trivially_copyable_v<ztVec2> && std::is_trivially_copyable_v<ztVec3d>);
