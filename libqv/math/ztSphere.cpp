// Spheres in three precisions: transforms and the sphere containment
// tests, and the segment test of the single-precision sphere.
#include <ztSphere.h>
#include <ztSpheredd.h>
#include <ztSpheredf.h>
#include <ztBox.h>
#include <ztCylinder.h>
#include <ztSeg.h>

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

    ztVec3 v = s->pos - center;
    float b = 2 * s->dir.dot(v);
    float disc = b * b - 4 * (v.dot(v) - radius * radius);
    if (disc < 0)
        return ZTVOL_OUTSIDE;
    float root = std::sqrt(disc);
    float t1 = (-b - root) * 0.5f;
    if (t1 > s->length)
        return ZTVOL_OUTSIDE;
    float t2 = (root - b) * 0.5f;
    if (t2 < 0 || radius < 0)
        return ZTVOL_OUTSIDE;
    if (t1 <= 0)
        return s->length <= t2 ? answer(all, 0, s->length)
                               : answer(kCrossing | ZTVOL_BEGIN_INSIDE, 0, t2);
    return s->length <= t2 ? answer(kCrossing | ZTVOL_END_INSIDE, t1, s->length)
                           : answer(kCrossing, t1, t2);
}

template class ztSphereBase<ztSphere, ztVec3, float, ztMatrix>;
template class ztSphereBase<ztSpheredf, ztVec3d, float, ztMatrix4d>;
template class ztSphereBase<ztSpheredd, ztVec3d, double, ztMatrix4d>;
