// Segments: construction, clipping, closest points, and the segment
// against triangle test.
#include <ztSeg.h>

#include <cmath>

namespace {

const float kPi = 3.1415927f;

float radians(float degrees) { return degrees * kPi / 180.0f; }

float clampTo(float v, float length)
{
    if (v < 0)
        return 0;
    return v > length ? length : v;
}

} // namespace

void ztSeg::makePts(const ztVec3 &p1, const ztVec3 &p2)
{
    ztVec3 d = p2 - p1;
    pos = p1;
    length = d.normalize();
    dir = d;
}

void ztSeg::makePolar(const ztVec3 &p, float azimuth, float elevation, float len)
{
    float a = radians(azimuth), e = radians(elevation);
    float ce = std::cos(e);
    pos = p;
    dir.set(-std::sin(a) * ce, std::cos(a) * ce, std::sin(e));
    length = len;
}

void ztSeg::clip(const ztSeg *seg, float d1, float d2)
{
    ztVec3 start, direction = seg->dir;
    start.addScaled(seg->pos, d1, direction);
    pos = start;
    dir = direction;
    length = d2 - d1;
}

int ztSeg::closestPtsOn(const ztSeg *other, ztVec3 &onThis, ztVec3 &onOther) const
{
    const ztVec3 &d1 = dir, &d2 = other->dir;
    ztVec3 r = pos - other->pos;
    float a = d1.dot(d1), b = d1.dot(d2), c = d2.dot(d2);
    float e = d1.dot(r), f = d2.dot(r);
    float det = b * b - a * c;
    if (std::fabs(det) < ztEta)
        return 0; // parallel lines
    float s = clampTo((c * e - b * f) / det, length);
    float t = clampTo((b * e - a * f) / det, other->length);
    onThis.addScaled(pos, s, d1);
    onOther.addScaled(other->pos, t, d2);
    return 1;
}

int ztTriIsectSeg(const ztVec3 &p1, const ztVec3 &p2, const ztVec3 &p3, const ztSeg *s,
                  float *t)
{
    ztVec3 e1 = p2 - p1, e2 = p3 - p1, n;
    n.cross(e1, e2);
    float k = n.dot(s->dir);
    if (std::fabs(k) < ztEta) {
        *t = 0;
        return 0;
    }
    *t = (n.dot(p1) - n.dot(s->pos)) / k;
    if (*t < 0 || *t > s->length)
        return 0;

    // Project onto the two axes that drop n's largest component.
    float nx = std::fabs(n[0]), ny = std::fabs(n[1]), nz = std::fabs(n[2]);
    int u, v;
    if (nx <= ny) {
        u = 0;
        v = (ny > nz) ? 2 : 1;
    } else if (nx > nz) {
        u = 1;
        v = 2;
    } else {
        u = 0;
        v = 1;
    }
    ztVec3 hit;
    hit.addScaled(s->pos, *t, s->dir);
    ztVec3 q = hit - p1;
    float f = e1[u] * e2[v] - e1[v] * e2[u];
    float a = (q[u] * e2[v] - q[v] * e2[u]) / f;
    float b = (q[v] * e1[u] - q[u] * e1[v]) / f;
    return (a >= 0 && a <= 1 && b >= 0 && a + b <= 1) ? 1 : 0;
}
