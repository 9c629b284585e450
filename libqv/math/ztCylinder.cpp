// Cylinders: transforms, point and cylinder containment and the segment
// test.
#include <ztCylinder.h>
#include <ztMatrix.h>
#include <ztPlane.h>
#include <ztSeg.h>
#include <ztSphere.h>

#include <cmath>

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
