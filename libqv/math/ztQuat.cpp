// Quaternions and coordinate records, and their conversions to and from
// matrices, written once for both precisions. The double forms keep the
// single-precision roundings that the toolkit's results have always had
// at a few named steps (see single() below).
#include <ztCoord.h>
#include <ztCoordd.h>
#include <ztMatrix.h>
#include <ztMatrix4d.h>
#include <ztQuat.h>
#include <ztQuatd.h>

#include "math/euler.h"
#include "math/fptraits.h"

#include <cmath>
#include <type_traits>

namespace {

// v rounded to single precision and widened again; nothing for a float.
template <class T> T single(T v) { return (T)(float)v; }

template <class T> T radians(T degrees) { return degrees * ztFP<T>::pi / (T)180; }
template <class T> T degrees(T radians) { return radians * (T)180 / ztFP<T>::pi; }

// atan2 in degrees. The single form rounds the angle to float before the
// conversion, as its results always have.
template <class T> T atan2Degrees(T y, T x)
{
    if constexpr (std::is_same_v<T, float>)
        return degrees((float)std::atan2((double)y, (double)x));
    else
        return degrees(std::atan2(y, x));
}

// Squared norms below this single-precision constant have no inverse, in
// both precisions.
constexpr float kInvertFloor = 0.00001f;

// inv = the inverse of q, or zero. roundParts rounds the four components
// of the inverse to single precision (the double division does).
template <class D, class T> void inverse(D &inv, const D &q, bool roundParts)
{
    T x = q[0], y = q[1], z = q[2], w = q[3];
    T n = single(x * x + y * y + z * z + w * w);
    if (n < (T)kInvertFloor) {
        inv.set(0, 0, 0, 0);
        return;
    }
    T r[4] = {-x / n, -y / n, -z / n, w / n};
    if (roundParts)
        for (T &v : r)
            v = single(v);
    inv.set(r[0], r[1], r[2], r[3]);
}

} // namespace

template <class D, class T, class V4>
void ztQuatBase<D, T, V4>::makeRot(T deg, T x, T y, T z)
{
    T len = std::sqrt(x * x + y * y + z * z);
    // A zero axis names no rotation: the identity, rather than NaNs that
    // would spread through every product and interpolation that uses it.
    if (len == 0) {
        this->set(0, 0, 0, 1);
        return;
    }
    T half = (T)0.5 * radians(deg);
    T f = std::sin(half) / len;
    this->set(x * f, y * f, z * f, std::cos(half));
}

template <class D, class T, class V4>
void ztQuatBase<D, T, V4>::getRot(T *deg, T *x, T *y, T *z) const
{
    T qx = this->vec[0], qy = this->vec[1], qz = this->vec[2], qw = this->vec[3];
    T n = std::sqrt(qx * qx + qy * qy + qz * qz);
    if (n >= ztFP<T>::epsilon()) {
        // A slightly long quaternion must not turn the sine into a NaN.
        T s2 = 1 - qw * qw;
        if (s2 < 0)
            s2 = 0;
        *deg = 2 * degrees(std::atan2(std::sqrt(s2), qw));
        *x = qx / n;
        *y = qy / n;
        *z = qz / n;
    } else {
        *deg = 0;
        *x = 0;
        *y = 0;
        *z = 1;
    }
}

template <class D, class T, class V4>
void ztQuatBase<D, T, V4>::mult(const D &a, const D &b)
{
    T ax = a[0], ay = a[1], az = a[2], aw = a[3];
    T bx = b[0], by = b[1], bz = b[2], bw = b[3];
    this->set(single(aw * bx + ax * bw + az * by - ay * bz),
              single(aw * by + ay * bw + ax * bz - az * bx),
              single(aw * bz + az * bw + ay * bx - ax * by),
              single(aw * bw - ax * bx - ay * by - az * bz));
}

template <class D, class T, class V4> void ztQuatBase<D, T, V4>::invert(const D &q)
{
    inverse<D, T>(static_cast<D &>(*this), q, false);
}

template <class D, class T, class V4>
void ztQuatBase<D, T, V4>::div(const D &a, const D &b)
{
    D inv;
    inverse<D, T>(inv, b, true);
    mult(a, inv);
}

template <class D, class T, class V4> void ztQuatBase<D, T, V4>::exp(const D &q)
{
    T x = q[0], y = q[1], z = q[2];
    T a = std::sqrt(x * x + y * y + z * z);
    T f = (a >= ztFP<T>::epsilon()) ? std::sin(a) / a : (T)1;
    this->set(f * x, f * y, f * z, std::cos(a));
}

template <class D, class T, class V4> void ztQuatBase<D, T, V4>::log(const D &q)
{
    T x = q[0], y = q[1], z = q[2], w = q[3];
    T n = std::sqrt(x * x + y * y + z * z);
    T a = std::atan2(n, w);
    // Below the tolerance the factor is the vector's length, which makes
    // the logarithm of a near-identity quaternion practically zero.
    T f = (n >= ztFP<T>::epsilon()) ? a / n : n;
    this->set(f * x, f * y, f * z, 0);
}

template <class D, class T, class V4>
void ztQuatBase<D, T, V4>::slerp(T t, const D &a, const D &b)
{
    T qa[4] = {a[0], a[1], a[2], a[3]};
    T qb[4] = {b[0], b[1], b[2], b[3]};
    T c = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    if (c < 0) { // take the shorter arc
        for (T &v : qb)
            v = -v;
        c = -c;
    }
    T wa, wb;
    if (1 - c >= ztFP<T>::epsilon()) {
        T angle = std::atan2(std::sqrt(1 - c * c), c);
        T s = std::sin(angle);
        wa = std::sin((1 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    } else {
        wa = 1 - t;
        wb = t;
    }
    this->set(wa * qa[0] + wb * qb[0], wa * qa[1] + wb * qb[1], wa * qa[2] + wb * qb[2],
              wa * qa[3] + wb * qb[3]);
}

template <class D, class T, class V4>
void ztQuatBase<D, T, V4>::squad(T t, const D &a, const D &b, const D &c, const D &d)
{
    D ab, cd;
    ab.slerp(t, a, b);
    cd.slerp(t, c, d);
    slerp(2 * t * (1 - t), ab, cd);
}

template <class D, class T, class V4>
void ztQuatBase<D, T, V4>::meanTangent(const D &a, const D &b, const D &c)
{
    D inv, toC, toA, p, q, s, e;
    inv.invert(b);
    toC.mult(inv, c);
    p.log(toC);
    toA.mult(inv, a);
    q.log(toA);
    for (int i = 0; i < 4; i++)
        s[i] = (T)-0.25 * (p[i] + q[i]);
    e.exp(s);
    mult(b, e);
}

template class ztQuatBase<ztQuat, float, ztVec4>;
template class ztQuatBase<ztQuatd, double, ztVec4d>;

namespace {

template <class T, class Q> void quatToMatrix(T m[4][4], const Q &q)
{
    T x = q[0], y = q[1], z = q[2], w = q[3];
    T n = x * x + y * y + z * z + w * w;
    T s = (n >= ztFP<T>::epsilon()) ? 2 / n : n;
    m[0][0] = 1 - s * (y * y + z * z);
    m[0][1] = s * (x * y + w * z);
    m[0][2] = s * (x * z - w * y);
    m[1][0] = s * (x * y - w * z);
    m[1][1] = 1 - s * (x * x + z * z);
    m[1][2] = s * (y * z + w * x);
    m[2][0] = s * (x * z + w * y);
    m[2][1] = s * (y * z - w * x);
    m[2][2] = 1 - s * (x * x + y * y);
    m[0][3] = m[1][3] = m[2][3] = 0;
    m[3][0] = m[3][1] = m[3][2] = 0;
    m[3][3] = 1;
}

template <class T, class Q> void matrixToQuat(const T m[4][4], Q &q)
{
    T r[4];
    T trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0) {
        T root = std::sqrt(single(trace + 1));
        T f = (T)0.5 / root;
        r[3] = root / 2;
        r[0] = (m[1][2] - m[2][1]) * f;
        r[1] = (m[2][0] - m[0][2]) * f;
        r[2] = (m[0][1] - m[1][0]) * f;
    } else {
        // Work from the largest diagonal element, which keeps the root
        // well away from zero.
        int i = 0;
        if (m[1][1] > m[0][0])
            i = 1;
        if (m[2][2] > m[i][i])
            i = 2;
        int j = (i + 1) % 3, k = (j + 1) % 3;
        T root = std::sqrt(single(m[i][i] - (m[j][j] + m[k][k]) + 1));
        T f = (T)0.5 / root;
        r[i] = root / 2;
        r[j] = (m[i][j] + m[j][i]) * f;
        r[k] = (m[i][k] + m[k][i]) * f;
        r[3] = (m[j][k] - m[k][j]) * f;
    }
    q.set(r[0], r[1], r[2], r[3]);
}

// Sine and cosine of an angle in degrees; an angle within the eta
// tolerance of zero is taken as zero without evaluation.
template <class T> void sinCos(T deg, T &s, T &c)
{
    T eta = ztFP<T>::eta();
    if (-eta < deg && deg < eta) {
        s = 0;
        c = 1;
    } else {
        s = std::sin(radians(deg));
        c = std::cos(radians(deg));
    }
}

template <class T, class C> void coordToMatrix(T m[4][4], const C &coord)
{
    T sh, ch, sp, cp, sr, cr;
    sinCos(coord.hpr[0], sh, ch);
    sinCos(coord.hpr[1], sp, cp);
    sinCos(coord.hpr[2], sr, cr);
    eulerRotation(m, sh, ch, sp, cp, sr, cr);
    m[0][3] = m[1][3] = m[2][3] = 0;
    m[3][0] = coord.xyz[0];
    m[3][1] = coord.xyz[1];
    m[3][2] = coord.xyz[2];
    m[3][3] = 1;
}

template <class T, class C> void matrixToCoord(const T m[4][4], C &coord)
{
    T roll, x, y, p;
    if (m[0][2] != 0) {
        roll = atan2Degrees(-m[0][2], m[2][2]);
        T cr = std::cos(radians(roll)), sr = std::sin(radians(roll));
        x = cr * m[0][0] + sr * m[2][0];
        y = cr * m[0][1] + sr * m[2][1];
        p = cr * m[2][2] - sr * m[0][2];
    } else if (m[2][2] < 0) {
        roll = 180;
        x = -m[0][0];
        y = -m[0][1];
        p = -m[2][2];
    } else {
        roll = 0;
        x = m[0][0];
        y = m[0][1];
        p = m[2][2];
    }
    T heading = (x == 0 && y == 0) ? 0 : atan2Degrees(y, x);
    T pitch = (m[1][2] == 0 && p == 0) ? 0 : atan2Degrees(m[1][2], p);
    coord.xyz.set(m[3][0], m[3][1], m[3][2]);
    coord.hpr.set(heading, pitch, roll);
}

} // namespace

void ztMatrix::makeQuat(const ztQuat &q) { quatToMatrix(mat, q); }
void ztMatrix::getOrthoQuat(ztQuat &q) const { matrixToQuat(mat, q); }
void ztMatrix::makeCoord(const ztCoord *c) { coordToMatrix(mat, *c); }
void ztMatrix::getOrthoCoord(ztCoord *c) const { matrixToCoord(mat, *c); }

void ztMatrix4d::makeQuat(const ztQuatd &q) { quatToMatrix(mat, q); }
void ztMatrix4d::getOrthoQuat(ztQuatd &q) const { matrixToQuat(mat, q); }
void ztMatrix4d::makeCoordd(const ztCoordd *c) { coordToMatrix(mat, *c); }
void ztMatrix4d::getOrthoCoordd(ztCoordd *c) const { matrixToCoord(mat, *c); }

static_assert(sizeof(ztQuat) == 4 * sizeof(float) && std::is_standard_layout_v<ztQuat>);
static_assert(sizeof(ztQuatd) == 4 * sizeof(double) && std::is_standard_layout_v<ztQuatd>);
static_assert(sizeof(ztCoord) == 6 * sizeof(float) && std::is_standard_layout_v<ztCoord>);
static_assert(sizeof(ztCoordd) == 6 * sizeof(double) && std::is_standard_layout_v<ztCoordd>);
