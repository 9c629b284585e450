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

// Where the line through `pos` along `dir` meets the triangle, in the
// line's own frame: every corner is taken relative to pos and sheared
// along dir onto the plane that drops dir's largest axis, so the line
// becomes the origin and each edge function is twice the area the origin
// makes with an edge. Corners and edge functions are in double; an edge
// function counts as zero within a bound of its rounding error (relative
// to the size of its corners in that frame). A line through an edge or a
// corner shared by two triangles thus meets at least one of them, a line
// on the outer edge of a mesh meets it, and only a line within that
// rounding of an edge can meet a triangle it misses. Answers whether the
// line meets the triangle, edges included, with its distance along dir
// at the crossing (interpolated from the corners, so a line starting on
// a corner answers 0 exactly); NaN when the triangle is seen edge on.
static bool lineMeetsTriangle(const ztVec3 *corner[3], const ztVec3 &pos, const ztVec3 &dir,
                              double *t)
{
    int kz = 0;
    if (std::fabs(dir[1]) > std::fabs(dir[kz]))
        kz = 1;
    if (std::fabs(dir[2]) > std::fabs(dir[kz]))
        kz = 2;
    const int kx = (kz + 1) % 3, ky = (kz + 2) % 3;
    const double along = dir[kz], sx = dir[kx] / along, sy = dir[ky] / along;
    double x[3], y[3], z[3], size[3];
    for (int i = 0; i < 3; i++) {
        const ztVec3 &p = *corner[i];
        const double ax = (double)p[kx] - pos[kx], ay = (double)p[ky] - pos[ky],
                     az = (double)p[kz] - pos[kz];
        x[i] = ax - sx * az;
        y[i] = ay - sy * az;
        z[i] = az / along;
        size[i] = std::fabs(ax) + std::fabs(ay) + (std::fabs(sx) + std::fabs(sy)) * std::fabs(az);
    }
    // Rounding of the frame and of the products stays below 11 units of
    // 2^-53 of the product of the two corners' sizes.
    const double slack = 16.0 * std::ldexp(1.0, -52);
    double e[3], band[3];
    for (int i = 0; i < 3; i++) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        e[i] = x[j] * y[k] - y[j] * x[k];
        band[i] = slack * size[j] * size[k];
    }
    const bool ccw = e[0] >= -band[0] && e[1] >= -band[1] && e[2] >= -band[2];
    const bool cw = e[0] <= band[0] && e[1] <= band[1] && e[2] <= band[2];
    if (!ccw && !cw)
        return false;
    const double det = e[0] + e[1] + e[2];
    *t = det != 0.0 ? (e[0] * z[0] + e[1] * z[1] + e[2] * z[2]) / det : NAN;
    return true;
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
    const ztVec3 *corner[3] = {&p1, &p2, &p3};
    double along;
    const bool meets = lineMeetsTriangle(corner, s->pos, s->dir, &along);
    if (!meets || std::isnan(along)) {
        // The distance to the triangle's plane.
        double m[3], d = 0, q = 0;
        for (int i = 0; i < 3; i++) {
            const int j = (i + 1) % 3, l = (i + 2) % 3;
            m[i] = ((double)p2[j] - p1[j]) * ((double)p3[l] - p1[l]) -
                   ((double)p2[l] - p1[l]) * ((double)p3[j] - p1[j]);
            d += m[i] * s->dir[i];
            q += m[i] * ((double)p1[i] - s->pos[i]);
        }
        along = d != 0.0 ? q / d : 0.0;
    }
    *t = (float)along;
    if (*t < 0 || *t > s->length)
        return 0;
    return meets ? 1 : 0;
}
