// Cylinders: transforms, point and cylinder containment, the segment test
// and the bounds built around other volumes.
#include <ztCylinder.h>
#include <ztBox.h>
#include <ztMatrix.h>
#include <ztPlane.h>
#include <ztSeg.h>
#include <ztSphere.h>

#include "math/finite.h"

#include <algorithm>
#include <cmath>
#include <vector>

ztCylinder *ztCylinder::makeEmpty()
{
    center.set(0, 0, 0);
    radius = -1;
    axis.set(1, 0, 0);
    halfLength = -1;
    return this;
}

void ztCylinder::orthoXform(const ztCylinder *src, const ztMatrix &m)
{
    ztVec3 c, a;
    c.xformPt(src->center, m);
    a.xformVec(src->axis, m);
    float scale = a.normalize();
    radius = src->radius * scale;
    halfLength = src->halfLength * scale;
    center = c;
    axis = a;
}

int ztCylinder::contains(const ztVec3 &p) const
{
    ztVec3 w = p - center;
    float h = w.dot(axis);
    if (h > halfLength || h < -halfLength)
        return 0;
    ztVec3 radial;
    radial.addScaled(w, -h, axis);
    return radial.dot(radial) <= radius * radius ? 1 : 0;
}

int ztCylinder::qv_contains(const ztCylinder *o) const
{
    if (radius < 0 || o->radius < 0)
        return ZTVOL_OUTSIDE;
    ztSphere bound;
    bound.center = center;
    bound.radius = std::sqrt(radius * radius + halfLength * halfLength);
    return bound.contains(o) & ~ZTVOL_CERTAIN;
}

int ztCylinder::isect(const ztSeg *s, float *d1, float *d2) const
{
    // Between the two end caps, each a half-space facing out of the
    // cylinder.
    ztPlane top, bottom;
    ztVec3 end;
    end.addScaled(center, halfLength, axis);
    top.makeNormPt(axis, end);
    end.addScaled(center, -halfLength, axis);
    bottom.makeNormPt(-axis, end);

    float a1, b1, a2, b2;
    int result = top.isect(s, &a1, &b1);
    if (!result)
        return ZTVOL_OUTSIDE;
    ztSeg clipped;
    clipped.clip(s, a1, b1);
    result &= bottom.isect(&clipped, &a2, &b2);
    if (!result)
        return ZTVOL_OUTSIDE;
    clipped.clip(&clipped, a2, b2);
    float offset = a1 + a2;
    if (radius < 0)
        return ZTVOL_OUTSIDE;

    // The parts of the start and the direction across the axis.
    auto across = [this](const ztVec3 &v) {
        ztVec3 r;
        r.addScaled(v, -v.dot(axis), axis);
        return r;
    };
    float r2 = radius * radius, len = clipped.length;
    ztVec3 w = across(clipped.pos - center), u = across(clipped.dir);
    float A = u.dot(u);
    float entry = 0, exit = len;
    if (std::fabs(A) < ztEpsilon) {
        // Along the axis: the middle of the clipped part decides.
        ztVec3 mid;
        mid.addScaled(clipped.pos, 0.5f * len, clipped.dir);
        ztVec3 off = across(mid - center);
        if (off.dot(off) > r2)
            return ZTVOL_OUTSIDE;
    } else {
        float b = 2 * w.dot(u);
        float disc = b * b - 4 * A * (w.dot(w) - r2);
        if (disc < 0)
            return ZTVOL_OUTSIDE;
        float root = std::sqrt(disc);
        float t1 = (0.5f / A) * (-b - root);
        if (t1 > len)
            return ZTVOL_OUTSIDE;
        float t2 = (0.5f / A) * (-b + root);
        if (t2 < 0)
            return ZTVOL_OUTSIDE;
        if (t1 <= 0) {
            if (w.dot(w) > r2)
                return ZTVOL_OUTSIDE;
            if (len > t2) {
                result &= ZTVOL_POSSIBLE | ZTVOL_CERTAIN | ZTVOL_BEGIN_INSIDE;
                exit = t2;
            }
        } else {
            entry = t1;
            if (len <= t2) {
                ztVec3 endOff = across(clipped.pos + clipped.dir * len - center);
                if (endOff.dot(endOff) > r2)
                    return ZTVOL_OUTSIDE;
                result &= ZTVOL_POSSIBLE | ZTVOL_CERTAIN | ZTVOL_END_INSIDE;
            } else {
                result &= ZTVOL_POSSIBLE | ZTVOL_CERTAIN;
                exit = t2;
            }
        }
    }
    if (d1)
        *d1 = offset + entry;
    if (d2)
        *d2 = offset + exit;
    return result;
}

// ---------------------------------------------------------------------
// Bounds: cylinders built around other volumes and grown to hold them.

namespace {

// A unit vector along v, or along `fallback` when v has no length.
ztVec3 unitOr(ztVec3 v, const ztVec3 &fallback)
{
    float len = v.length();
    if (!(len >= ztEta))
        return fallback;
    return v * (1.0f / len);
}

// Some unit vector across the unit vector a.
ztVec3 across(const ztVec3 &a)
{
    ztVec3 helper = std::fabs(a[0]) < 0.5f ? ztVec3(1, 0, 0) : ztVec3(0, 1, 0);
    ztVec3 c;
    c.cross(a, helper);
    c.normalize();
    return c;
}

// How far a cylinder reaches from its centre along a unit direction a
// (axial) and away from the line through its centre along a (radial).
// With c the cosine and s the sine of the angle between the axes, the
// axial reach is c h + s r. Across a, the cylinder shows its axis as a
// segment of half length s h and its end discs as ellipses of half axes
// c r and r; the farthest point is h s + r c when h c >= r s, else it lies
// on the ellipse side at sqrt(h^2 + r^2).
void reach(const ztCylinder &cyl, const ztVec3 &a, float &axial, float &radial)
{
    float c = std::min(std::fabs(a.dot(cyl.axis)), 1.0f);
    float s = std::sqrt(1 - c * c);
    float h = cyl.halfLength, r = cyl.radius;
    axial = c * h + s * r;
    radial = h * c >= r * s ? h * s + r * c : std::sqrt(h * h + r * r);
}

} // namespace

void ztCylinder::around(const ztVec3 *pts, int n)
{
    if (n < 1) {
        makeEmpty();
        return;
    }
    ztBox b;
    b.around(pts, n);
    const ztBox *one = &b;
    around(&one, 1);
}

void ztCylinder::around(const ztBox **boxes, int n)
{
    ztBox b;
    b.around(boxes, n);
    if (b.max[0] < b.min[0] || b.max[1] < b.min[1] || b.max[2] < b.min[2]) {
        makeEmpty();
        return;
    }
    float ext[3] = {b.max[0] - b.min[0], b.max[1] - b.min[1], b.max[2] - b.min[2]};
    // The axes of the smallest, middle and largest extents.
    int s, m, l;
    if (ext[0] <= ext[1]) {
        if (ext[1] <= ext[2])
            s = 0, m = 1, l = 2;
        else if (ext[2] <= ext[0])
            s = 2, m = 0, l = 1;
        else
            s = 0, m = 2, l = 1;
    } else {
        if (ext[2] <= ext[1])
            s = 2, m = 1, l = 0;
        else if (ext[0] <= ext[2])
            s = 1, m = 0, l = 2;
        else
            s = 1, m = 2, l = 0;
    }
    float S = ext[s], Mid = ext[m], L = ext[l];
    center = (b.min + b.max) * 0.5f;
    axis.set(0, 0, 0);
    // Of the cylinder along the largest extent and the one along the
    // smallest, the one of smaller volume.
    if (Mid * Mid <= S * L) {
        axis[l] = 1;
        radius = std::sqrt(S * S + Mid * Mid) * 0.5f;
        halfLength = L * 0.5f;
    } else {
        axis[s] = 1;
        radius = std::sqrt(L * L + Mid * Mid) * 0.5f;
        halfLength = S * 0.5f;
    }
}

void ztCylinder::around(const ztSphere **spheres, int n)
{
    // The first sphere keeps this cylinder's axis; the others are merged
    // in as cylinders along the axis reached so far.
    ztVec3 keep = unitOr(axis, ztVec3(1, 0, 0));
    makeEmpty();
    axis = keep;
    for (int i = 0; i < n; i++)
        extendBy(spheres[i]);
}

void ztCylinder::around(const ztSeg **segs, int n)
{
    if (n < 1) {
        radius = -1;
        halfLength = -1;
        axis.set(0, 0, 1);
        return;
    }
    // The end points relative to their mean, visited from the last
    // segment to the first, each start before its end.
    std::vector<ztVec3> q(2 * (size_t)n);
    ztVec3 sum(0, 0, 0);
    for (int i = 0; i < n; i++) {
        q[2 * i] = segs[n - 1 - i]->pos;
        q[2 * i + 1].addScaled(segs[n - 1 - i]->pos, segs[n - 1 - i]->length, segs[n - 1 - i]->dir);
        sum += q[2 * i] + q[2 * i + 1];
    }
    ztVec3 g = sum * (0.5f / n);
    for (ztVec3 &p : q)
        p -= g;

    // Main direction: the sum of the farthest points (within 1%), each
    // turned to agree with the sum so far.
    float d2 = 0;
    int count = 0;
    ztVec3 S(0, 0, 0);
    for (const ztVec3 &p : q) {
        float l2 = p.dot(p);
        if (!(l2 > 0.99f * d2))
            continue;
        if (count == 0 || l2 > 1.01f * d2) {
            S = p;
            count = 1;
        } else {
            if (S.dot(p) > 0)
                S += p;
            else
                S -= p;
            count++;
        }
        d2 = l2;
    }
    ztVec3 e[3];
    float M[3];
    e[2] = unitOr(S, unitOr(segs[0]->dir, ztVec3(0, 0, 1)));
    M[2] = d2;
    // Second direction: the largest part of a point across the first.
    M[1] = 0;
    e[1] = across(e[2]);
    for (const ztVec3 &p : q) {
        ztVec3 off;
        off.addScaled(p, -p.dot(e[2]), e[2]);
        float o2 = off.dot(off);
        if (o2 > M[1]) {
            M[1] = o2;
            e[1] = unitOr(off, e[1]);
        }
    }
    e[0].cross(e[2], e[1]);
    M[0] = 0;
    for (const ztVec3 &p : q) {
        float t = p.dot(e[0]);
        M[0] = std::max(M[0], t * t);
    }

    // Along the largest or the smallest spread, whichever leaves the
    // smaller cylinder; never the middle one.
    int hi = M[0] > M[2] ? 0 : 2, lo = 2 - hi, mid = 1;
    if (M[1] < M[lo]) {
        mid = lo;
        lo = 1;
    } else if (M[1] > M[hi]) {
        mid = hi;
        hi = 1;
    }
    float A = std::max(M[hi], M[mid]), B = std::max(M[mid], M[lo]);
    int pick = B + std::sqrt(B * M[hi]) < A + std::sqrt(A * M[lo]) ? hi : lo;
    axis = e[pick];
    if (axis.dot(segs[0]->dir) < 0)
        axis = -axis;

    // The reach of the end points along and away from that axis.
    float half = 0, r2 = 0;
    for (const ztVec3 &p : q) {
        float t = p.dot(axis);
        half = std::max(half, std::fabs(t));
        ztVec3 off;
        off.addScaled(p, -t, axis);
        r2 = std::max(r2, off.dot(off));
    }
    center = g;
    radius = std::max(std::sqrt(r2), ztEpsilon) * (1 + 2 * ztEpsilon);
    halfLength = std::max(half, ztEpsilon) * (1 + 2 * ztEpsilon);
}

void ztCylinder::extendBy(const ztSphere *s)
{
    if (s->radius < 0 || !qvfinite::sphere(*s))
        return;
    ztCylinder c;
    c.center = s->center;
    c.radius = c.halfLength = s->radius;
    c.axis = radius < 0 ? unitOr(axis, ztVec3(1, 0, 0)) : axis;
    extendBy(&c);
}

void ztCylinder::extendBy(const ztCylinder *o)
{
    if (o->radius < 0 || !qvfinite::cylinder(*o))
        return;
    if (radius < 0) {
        *this = *o;
        return;
    }
    // The axis leans towards the larger cylinder. An axis and its reverse
    // bound alike, so the other axis is first turned to agree.
    ztVec3 other = axis.dot(o->axis) < 0 ? -o->axis : o->axis;
    float w1 = 2 * radius + halfLength, w2 = 2 * o->radius + o->halfLength;
    ztVec3 a;
    a.combine(w1, axis, w2, other);
    a = unitOr(a, w1 >= w2 ? axis : other);

    float axial1, radial1, axial2, radial2;
    reach(*this, a, axial1, radial1);
    reach(*o, a, axial2, radial2);
    // Along the axis: the union of both reaches, measured from this centre.
    ztVec3 d = o->center - center;
    float t = d.dot(a);
    float lo = std::min(-axial1, t - axial2), hi = std::max(axial1, t + axial2);
    // Across it: the smallest disc holding both radial discs.
    ztVec3 off;
    off.addScaled(d, -t, a);
    float dist = off.length();
    ztVec3 shift(0, 0, 0);
    float r = radial1;
    if (dist + radial2 <= radial1) {
        r = radial1;
    } else if (dist + radial1 <= radial2) {
        r = radial2;
        shift = off;
    } else {
        r = (dist + radial1 + radial2) * 0.5f;
        shift = off * ((r - radial1) / dist);
    }
    center += shift;
    center.addScaled(center, (lo + hi) * 0.5f, a);
    axis = a;
    radius = r;
    halfLength = (hi - lo) * 0.5f;
}

void ztCylinder::extendBy(const ztVec3 &p)
{
    if (!qvfinite::point(p))
        return;
    if (radius < 0) {
        center = p;
        radius = halfLength = 0;
        axis = unitOr(axis, ztVec3(1, 0, 0));
        return;
    }
    ztVec3 w = p - center;
    float h = w.dot(axis);
    ztVec3 q;
    q.addScaled(w, -h, axis);
    float d = q.length();
    if (d * d > radius * radius) {
        center.addScaled(center, (d - radius) / (2 * d), q);
        radius = (radius + d) * 0.5f;
    }
    if (h >= halfLength || h <= -halfLength) {
        float lo = std::min(-halfLength, h), hi = std::max(halfLength, h);
        halfLength = (hi - lo) * 0.5f;
        center.addScaled(center, (lo + hi) * 0.5f, axis);
    }
}
