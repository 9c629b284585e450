// Spheres in three precisions: transforms, the sphere containment tests,
// the segment test of the single-precision sphere, and the bounds built
// around other volumes.
#include <ztSphere.h>
#include <ztSpheredd.h>
#include <ztSpheredf.h>
#include <ztBox.h>
#include <ztCylinder.h>
#include <ztSeg.h>

#include "math/finite.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

const int kCrossing = ZTVOL_POSSIBLE | ZTVOL_CERTAIN;
const int kInside = ZTVOL_POSSIBLE | ZTVOL_CERTAIN | ZTVOL_INSIDE;

// The centre of any sphere as single-precision values.
template <class V> ztVec3 toFloat(const V &c)
{
    return ztVec3((float)c[0], (float)c[1], (float)c[2]);
}

// The centre difference a - b, squared and summed, in the centre's
// precision (double for the double-centred spheres).
template <class V, class P> auto sqrDist(const V &a, const P &b)
{
    using T = std::remove_cv_t<std::remove_reference_t<decltype(a[0])>>;
    T sum = 0;
    for (int k = 0; k < 3; k++) {
        T d = a[k] - (T)b[k];
        sum += d * d;
    }
    return sum;
}

} // namespace

template <class D, class V, class R, class M> D *ztSphereBase<D, V, R, M>::makeEmpty()
{
    center.set(0, 0, 0);
    radius = -1;
    return static_cast<D *>(this);
}

template <class D, class V, class R, class M>
void ztSphereBase<D, V, R, M>::orthoXform(const D *src, const M &m)
{
    R r = src->radius;
    center.xformPt(src->center, m);
    const auto &row = m.mat[0];
    radius = (R)(r * std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]));
}

template <class D, class V, class R, class M>
int ztSphereBase<D, V, R, M>::contains(const V &p) const
{
    return (radius >= 0 && sqrDist(p, center) <= radius * radius) ? 1 : 0;
}

template <class D, class V, class R, class M>
int ztSphereBase<D, V, R, M>::contains(const D *o) const
{
    auto d2 = sqrDist(o->center, center);
    R sum = radius + o->radius, diff = radius - o->radius;
    if (sum * sum < d2 || radius < 0 || o->radius < 0)
        return ZTVOL_OUTSIDE;
    if (radius < o->radius || diff * diff < d2)
        return kCrossing;
    return kInside;
}

template <class D, class V, class R, class M>
int ztSphereBase<D, V, R, M>::contains(const ztCylinder *c) const
{
    if constexpr (!std::is_same_v<D, ztSphere>) {
        // The double forms run the single-precision test.
        ztSphere s;
        s.center = toFloat(center);
        s.radius = (float)radius;
        return s.contains(c);
    } else {
        ztVec3 w = center - c->center;
        float a = w.dot(c->axis);
        ztVec3 radial;
        radial.addScaled(w, -a, c->axis);
        float p2 = radial.dot(radial), r = radius;
        float sideGap = c->radius + r, endGap = c->halfLength + r;
        if (sideGap * sideGap < p2 || endGap * endGap < a * a || r < 0 || c->radius < 0)
            return ZTVOL_OUTSIDE;
        // Wholly inside when the cylinder's farthest point from the centre,
        // on the rim of its farther cap, is within the radius.
        float axial = std::fabs(a) + c->halfLength, radialFar = std::sqrt(p2) + c->radius;
        if (axial * axial + radialFar * radialFar <= r * r)
            return kInside;
        return kCrossing;
    }
}

template <class D, class V, class R, class M>
int ztSphereBase<D, V, R, M>::contains(const ztBox *b) const
{
    using T = std::remove_cv_t<std::remove_reference_t<decltype(center[0])>>;
    const V &c = center;
    T r = radius;
    if (r < 0)
        return ZTVOL_OUTSIDE;
    if (b->min[0] > b->max[0])
        return kInside; // an empty box lies inside every sphere
    for (int k = 0; k < 3; k++)
        if (b->min[k] - c[k] > r || c[k] - b->max[k] > r)
            return ZTVOL_OUTSIDE;
    T nearest = 0, farthest = 0;
    bool outside = false;
    for (int k = 0; k < 3; k++) {
        T lo = b->min[k], hi = b->max[k];
        T d = c[k] < lo ? lo - c[k] : (c[k] > hi ? c[k] - hi : 0);
        outside |= c[k] < lo || c[k] > hi;
        nearest += d * d;
        T f = std::fabs(c[k] - lo) > std::fabs(hi - c[k]) ? c[k] - lo : hi - c[k];
        farthest += f * f;
    }
    if (outside && nearest > r * r)
        return ZTVOL_OUTSIDE;
    return farthest <= r * r ? kInside : kCrossing;
}

int ztSphere::isect(const ztSeg *s, float *d1, float *d2) const
{
    const int all = kInside | ZTVOL_BEGIN_INSIDE | ZTVOL_END_INSIDE;
    auto answer = [d1, d2](int result, float entry, float exit) {
        if (d1)
            *d1 = entry;
        if (d2)
            *d2 = exit;
        return result;
    };
    // A segment without direction stands for its start point.
    if (s->dir.dot(s->dir) == 0)
        return contains(s->pos) ? answer(all, 0, s->length) : ZTVOL_OUTSIDE;

    // The closest approach along the segment, in double precision: the
    // squared distance of the nearest point of the line from the centre,
    // then the half chord about it. Unlike the roots of the expanded
    // quadratic, which cancel terms of the order of the start's squared
    // distance, this keeps its precision however far away the segment
    // starts.
    if (radius < 0)
        return ZTVOL_OUTSIDE;
    double v[3], d[3];
    for (int k = 0; k < 3; k++) {
        v[k] = (double)s->pos[k] - (double)center[k];
        d[k] = s->dir[k];
    }
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double tc = -(v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / dd;
    double q2 = 0;
    for (int k = 0; k < 3; k++) {
        const double q = v[k] + tc * d[k];
        q2 += q * q;
    }
    const double r2 = (double)radius * radius;
    if (!(q2 <= r2)) // a NaN anywhere misses
        return ZTVOL_OUTSIDE;
    const double h = std::sqrt((r2 - q2) / dd);
    const float t1 = (float)(tc - h);
    if (t1 > s->length)
        return ZTVOL_OUTSIDE;
    const float t2 = (float)(tc + h);
    if (t2 < 0)
        return ZTVOL_OUTSIDE;
    if (t1 <= 0)
        return s->length <= t2 ? answer(all, 0, s->length)
                               : answer(kCrossing | ZTVOL_BEGIN_INSIDE, 0, t2);
    return s->length <= t2 ? answer(kCrossing | ZTVOL_END_INSIDE, t1, s->length)
                           : answer(kCrossing, t1, t2);
}

// ---------------------------------------------------------------------
// Bounds: spheres built around other volumes and grown to hold them.

namespace {

// The squared distance between two centres as the bounds measure it: in
// the centre's precision, except that the double-centred sphere with a
// float radius rounds each difference to float first.
template <class D, class V> auto boundSqrDist(const V &a, const V &b)
{
    if constexpr (std::is_same_v<D, ztSpheredf>) {
        float sum = 0;
        for (int k = 0; k < 3; k++) {
            float d = (float)(a[k] - b[k]);
            sum += d * d;
        }
        return sum;
    } else {
        return sqrDist(a, b);
    }
}

// The sphere around the box [lo, hi] (any precision), radius -1 when the
// box is empty. The half diagonal is taken to the farther of the two
// corners, so that rounding of the centre never leaves a corner outside.
template <class D, class T> void sphereAroundBox(D &s, const T *lo, const T *hi)
{
    using C = std::remove_cv_t<std::remove_reference_t<decltype(s.center[0])>>;
    using R = decltype(s.radius);
    C sum = 0;
    for (int k = 0; k < 3; k++) {
        s.center[k] = ((C)lo[k] + (C)hi[k]) * (C)0.5;
        C h = std::max((C)hi[k] - s.center[k], s.center[k] - (C)lo[k]);
        sum += h * h;
    }
    s.radius = hi[0] < lo[0] ? (R)-1 : (R)std::sqrt(sum);
}

// The sphere around one cylinder (same centre); empty for an empty one.
template <class D> D sphereAroundCyl(const ztCylinder *c)
{
    D s;
    if (c->radius < 0) {
        s.makeEmpty();
        return s;
    }
    for (int k = 0; k < 3; k++)
        s.center[k] = c->center[k];
    s.radius = std::sqrt(c->radius * c->radius + c->halfLength * c->halfLength);
    return s;
}

} // namespace

template <class D, class V, class R, class M>
void ztSphereBase<D, V, R, M>::around(const V *pts, int n)
{
    // The box around the finite points, in the points' precision.
    int i = 0;
    while (i < n && !qvfinite::point(pts[i]))
        i++;
    if (i >= n) {
        makeEmpty();
        return;
    }
    V lo = pts[i], hi = pts[i];
    for (i++; i < n; i++) {
        if (!qvfinite::point(pts[i]))
            continue;
        for (int k = 0; k < 3; k++) {
            if (lo[k] > pts[i][k])
                lo[k] = pts[i][k];
            else if (pts[i][k] > hi[k])
                hi[k] = pts[i][k];
        }
    }
    sphereAroundBox(static_cast<D &>(*this), lo.vec, hi.vec);
}

template <class D, class V, class R, class M>
void ztSphereBase<D, V, R, M>::around(const ztBox **boxes, int n)
{
    ztBox b;
    b.around(boxes, n);
    sphereAroundBox(static_cast<D &>(*this), b.min.vec, b.max.vec);
}

template <class D, class V, class R, class M>
void ztSphereBase<D, V, R, M>::around(const D **spheres, int n)
{
    using T = std::remove_cv_t<std::remove_reference_t<decltype(center[0])>>;
    // Spheres that are not finite take no part.
    int largest = -1;
    for (int i = 0; i < n; i++)
        if (qvfinite::sphere(*spheres[i]) &&
            (largest < 0 || spheres[i]->radius > spheres[largest]->radius))
            largest = i;
    if (largest < 0) {
        makeEmpty();
        return;
    }
    D result = *spheres[largest];
    // While the others lie inside the largest, it is the answer. From the
    // first that does not, keep the box around those outside it.
    const D *firstOut = NULL;
    int outside = 0;
    T lo[3], hi[3];
    auto boxExtend = [&lo, &hi](const D *s) {
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], s->center[k] - (T)s->radius);
            hi[k] = std::max(hi[k], s->center[k] + (T)s->radius);
        }
    };
    for (int i = 0; i < n; i++) {
        const D *s = spheres[i];
        if (i == largest || s->radius < 0 || !qvfinite::sphere(*s))
            continue;
        if (!firstOut) {
            R gap = result.radius - s->radius;
            if (boundSqrDist<D>(s->center, result.center) <= gap * gap)
                continue;
            firstOut = s;
            for (int k = 0; k < 3; k++) {
                lo[k] = result.center[k] - (T)result.radius;
                hi[k] = result.center[k] + (T)result.radius;
            }
        }
        boxExtend(s);
        outside++;
    }
    if (outside == 1) {
        result.extendBy(firstOut);
    } else if (outside > 1) {
        T side = 0;
        for (int k = 0; k < 3; k++) {
            result.center[k] = (lo[k] + hi[k]) * (T)0.5;
            side = std::max(side, hi[k] - lo[k]);
        }
        result.radius = (R)(side * (T)0.5);
        for (int i = 0; i < n; i++) {
            const D *s = spheres[i];
            if (s->radius < 0 || !qvfinite::sphere(*s))
                continue;
            auto d2 = boundSqrDist<D>(s->center, result.center);
            R gap = s->radius - result.radius;
            if (d2 > gap * gap)
                result.radius = (R)(s->radius + std::sqrt(d2));
        }
    }
    *static_cast<D *>(this) = result;
}

template <class D, class V, class R, class M>
void ztSphereBase<D, V, R, M>::around(const ztCylinder **cyls, int n)
{
    makeEmpty();
    for (int i = 0; i < n; i++)
        extendBy(cyls[i]);
}

template <class D, class V, class R, class M>
void ztSphereBase<D, V, R, M>::extendBy(const V &p)
{
    using T = std::remove_cv_t<std::remove_reference_t<decltype(center[0])>>;
    if (!qvfinite::point(p))
        return;
    if (radius < 0) {
        center = p;
        radius = 0;
        return;
    }
    auto d2 = boundSqrDist<D>(center, p);
    if (d2 <= radius * radius)
        return;
    // The new sphere spans from p to the far side of the old one.
    auto d = std::sqrt(d2);
    for (int k = 0; k < 3; k++) {
        T far = center[k] + (T)radius * (center[k] - p[k]) / (T)d;
        center[k] = (far + p[k]) * (T)0.5;
    }
    radius = (R)((radius + d) * 0.5f);
}

template <class D, class V, class R, class M>
void ztSphereBase<D, V, R, M>::extendBy(const D *s)
{
    using T = std::remove_cv_t<std::remove_reference_t<decltype(center[0])>>;
    if (s->radius < 0 || !qvfinite::sphere(*s))
        return;
    if (radius < 0) {
        *static_cast<D *>(this) = *s;
        return;
    }
    auto d2 = boundSqrDist<D>(s->center, center);
    if (d2 <= ztEta) {
        radius = std::max(radius, s->radius);
        return;
    }
    R gap = radius - s->radius;
    if (gap * gap >= d2) { // one holds the other
        if (radius < s->radius)
            *static_cast<D *>(this) = *s;
        return;
    }
    auto d = std::sqrt(d2);
    for (int k = 0; k < 3; k++) {
        T u = (s->center[k] - center[k]) / (T)d;
        center[k] = ((center[k] - (T)radius * u) + (s->center[k] + (T)s->radius * u)) * (T)0.5;
    }
    radius = (R)((radius + d + s->radius) * 0.5f);
}

template <class D, class V, class R, class M>
void ztSphereBase<D, V, R, M>::extendBy(const ztCylinder *c)
{
    if (!qvfinite::cylinder(*c))
        return;
    D s = sphereAroundCyl<D>(c);
    extendBy(&s);
}

template class ztSphereBase<ztSphere, ztVec3, float, ztMatrix>;
template class ztSphereBase<ztSpheredf, ztVec3d, float, ztMatrix4d>;
template class ztSphereBase<ztSpheredd, ztVec3d, double, ztMatrix4d>;
