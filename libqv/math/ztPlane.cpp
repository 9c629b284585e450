// Planes and half-spaces: construction, transforms, polygon clipping and
// the half-space containment and segment tests.
#include <ztPlane.h>
#include <ztBox.h>
#include <ztCylinder.h>
#include <ztMatrix.h>
#include <ztNotify.h>
#include <ztSeg.h>
#include <ztSphere.h>

#include <cmath>
#include <cstring>
#include <vector>

// Keeps a plane as a normal and an offset; the points p with normal.dot(p) <= offset form its
// half-space. makePts and makeNormPt normalize the normal, and the distance arithmetic elsewhere
// relies on that unit length. The signed distance normal.dot(p) - offset, negative inside, drives
// the clipping, the sphere and cylinder tests and the segment hit. The volume tests answer in
// ZTVOL bits: outside, crossing (possible and certain), or crossing plus inside.
void ztPlane::makePts(const ztVec3 &p1, const ztVec3 &p2, const ztVec3 &p3)
{
    ztVec3 n;
    n.cross(p2 - p1, p3 - p1);
    n.normalize();
    normal = n;
    offset = n.dot(p1);
}

void ztPlane::makeNormPt(const ztVec3 &n, const ztVec3 &p)
{
    ztVec3 unit = n;
    unit.normalize();
    normal = unit;
    offset = unit.dot(p);
}

ztPlane *ztPlane::displace(float d)
{
    offset += d;
    return this;
}

void ztPlane::closestPtOn(const ztVec3 &p, ztVec3 &q) const
{
    ztVec3 onPlane = normal * offset;
    // With normal (0, 0, 1), offset 2 and p (1, 1, 5), e is 3 and q becomes (1, 1, 2).
    float e = normal.dot(p - onPlane);
    q.addScaled(p, -e, normal);
}

void ztPlane::orthoXform(const ztPlane *src, const ztMatrix &m)
{
    // Both results go into locals before makeNormPt writes, so src may be this plane. The normal
    // is carried over as a plain vector, which stays perpendicular to the plane only if m
    // preserves angles.
    ztVec3 p, n;
    p.xformPt(src->normal * src->offset, m);
    n.xformVec(src->normal, m);
    makeNormPt(n, p);
}

namespace {

enum Side { IN, ON, OUT };

struct Transition {
    int index = -1;
    float s = 0;
    // Records a transition; false when this kind was already seen.
    bool set(int i, float value)
    {
        if (index >= 0)
            return false;
        index = i;
        s = value;
        return true;
    }
};

} // namespace

// Cuts the polygon in place and returns its new vertex count, 0 if nothing is left, or -1 for a
// bad k or a crossing pattern no convex polygon has. A triangle with one corner out becomes a
// quad, so verts needs room for n + 1 entries and texc for (n + 1) * k floats.
int ztPlane::clipConvexPolygon(int n, ztVec3 *verts, int k, float *texc) const
{
    if (k > ZT_CLIP_MAX_TEXCOORDS || k < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztPlane::clipConvexPolygon() called with %d-dimensional texture coords "
                 "(max is %d)",
                 k, ZT_CLIP_MAX_TEXCOORDS);
        return -1;
    }
    if (n <= 0)
        return n;
    if (!texc)
        k = 0;

    std::vector<float> s(n);
    std::vector<Side> side(n);
    for (int i = 0; i < n; i++) {
        s[i] = normal.dot(verts[i]) - offset;
        side[i] = s[i] < -ztEta ? IN : (s[i] > ztEta ? OUT : ON);
    }

    // Walk the edges once round: a convex polygon changes class at most
    // once into and once out of each of the in and out runs.
    Transition lastIn, firstIn, lastOut, firstOut;
    for (int i = 0, prev = n - 1; i < n; prev = i, i++) {
        if (side[prev] == side[i])
            continue;
        bool ok = true;
        if (side[prev] == IN)
            ok &= lastIn.set(prev, s[prev]);
        if (side[i] == IN)
            ok &= firstIn.set(i, s[i]);
        if (side[prev] == OUT)
            ok &= lastOut.set(prev, s[prev]);
        if (side[i] == OUT)
            ok &= firstOut.set(i, s[i]);
        if (!ok)
            return -1;
    }
    // No vertex enters the out class, so either all are out or none is; a polygon that touches the
    // plane from inside is returned unchanged.
    if (firstOut.index < 0)
        return side[n - 1] == OUT ? 0 : n;
    if (firstIn.index < 0)
        return 0;
    if (lastOut.index < 0 || lastIn.index < 0)
        return -1;

    // A crossing point: the on vertex two places after `from`, or the
    // interpolation between `from` and `to` when they are neighbours.
    std::vector<float> crossTex(2 * (k > 0 ? k : 1));
    auto crossing = [&](const Transition &from, const Transition &to, ztVec3 &point,
                        float *tex) {
        if ((from.index + 2) % n == to.index) {
            int on = (from.index + 1) % n;
            point = verts[on];
            if (k)
                memcpy(tex, texc + on * k, k * sizeof(float));
            return true;
        }
        if ((from.index + 1) % n != to.index)
            return false;
        // Weight of the `to` vertex: distances 3 and -1 give w = -3 / -4 = 0.75, three quarters of
        // the way along the edge.
        float w = (0 - from.s) / (to.s - from.s);
        point.combine(w, verts[to.index], 1 - w, verts[from.index]);
        for (int j = 0; j < k; j++)
            tex[j] = w * texc[to.index * k + j] + (1 - w) * texc[from.index * k + j];
        return true;
    };
    ztVec3 entry, exit;
    float *entryTex = crossTex.data(), *exitTex = crossTex.data() + k;
    if (!crossing(lastOut, firstIn, entry, entryTex) ||
        !crossing(lastIn, firstOut, exit, exitTex))
        return -1;

    // The kept polygon in cyclic order: in vertices Ib..Ia, exit, entry.
    int ib = firstIn.index, ia = lastIn.index;
    // The in run may wrap past index 0: n = 4, ib = 3, ia = 0 gives (4 + 0 - 3 + 1) % 4 = 2 in
    // vertices, plus the two crossings.
    int count = ((n + ia - ib + 1) % n) + 2;
    std::vector<ztVec3> outVerts;
    std::vector<float> outTex;
    auto keep = [&](const ztVec3 &v, const float *tex) {
        outVerts.push_back(v);
        outTex.insert(outTex.end(), tex, tex + k);
    };
    auto keepRun = [&](int from, int to) {
        for (int i = from; i <= to; i++)
            keep(verts[i], texc ? texc + i * k : nullptr);
    };
    if (ia < ib) {
        keepRun(0, ia);
        keep(exit, exitTex);
        keep(entry, entryTex);
        keepRun(ib, n - 1);
    } else {
        keep(exit, exitTex);
        keep(entry, entryTex);
        keepRun(ib, ia);
    }
    memcpy(verts, outVerts.data(), outVerts.size() * sizeof(ztVec3));
    if (k)
        memcpy(texc, outTex.data(), outTex.size() * sizeof(float));
    return count;
}

int ztPlane::contains(const ztVec3 &p) const { return normal.dot(p) <= offset ? 1 : 0; }

int ztPlane::contains(const ztBox *b) const
{
    // Corners as (x, y, z) choices, 0 = min, 1 = max, in the visiting order.
    static const int corners[8][3] = {{0, 0, 0}, {1, 1, 1}, {0, 0, 1}, {0, 1, 0},
                                      {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}};
    int inside = 0;
    for (const auto &c : corners) {
        ztVec3 p;
        bool nearest = true;
        for (int k = 0; k < 3; k++) {
            p[k] = c[k] ? b->max[k] : b->min[k];
            // The nearest corner takes min where the normal component is positive and max where it
            // is negative; a zero component accepts either.
            nearest &= c[k] ? normal[k] <= 0 : normal[k] >= 0;
        }
        if (normal.dot(p) <= offset)
            inside++;
        else if (nearest)
            return ZTVOL_OUTSIDE; // the corner deepest into the half-space is out
    }
    if (inside == 0 || b->max[0] < b->min[0])
        return ZTVOL_OUTSIDE;
    return inside < 8 ? (ZTVOL_POSSIBLE | ZTVOL_CERTAIN)
                      : (ZTVOL_POSSIBLE | ZTVOL_CERTAIN | ZTVOL_INSIDE);
}

int ztPlane::contains(const ztSphere *s) const
{
    float e = normal.dot(s->center) - offset;
    if (e > s->radius || s->radius < 0)
        return ZTVOL_OUTSIDE;
    if (e < -s->radius)
        return ZTVOL_POSSIBLE | ZTVOL_CERTAIN | ZTVOL_INSIDE;
    return ZTVOL_POSSIBLE | ZTVOL_CERTAIN;
}

int ztPlane::contains(const ztCylinder *c) const
{
    const int crossing = ZTVOL_POSSIBLE | ZTVOL_CERTAIN;
    float e = normal.dot(c->center) - offset;
    float r = c->radius, h = c->halfLength;
    if (e * e > r * r + h * h) // the bounding sphere does not reach the plane
        return e > 0 ? ZTVOL_OUTSIDE : (crossing | ZTVOL_INSIDE);
    // A ball of radius min(r, h) fits inside the cylinder, so a centre less than that beyond the
    // plane means contact. Negative e also ends here, so the inside bit comes solely from the
    // bounding sphere test.
    if (h > r ? e < r : e < h)
        return crossing;
    float k = normal.dot(c->axis);
    if (std::fabs(k) < ztEta)
        return (e >= r || -e >= r) ? ZTVOL_OUTSIDE : crossing;
    // g is the reach of an end cap's centre along the normal, q the squared reach of its rim.
    // Comparing squares avoids a root but needs the e > |g| guard below. With r = 1, h = 2 and k =
    // 1, g is 2 and q is 0, so e = 2.1 is outside.
    float g = h * k, q = r * r * (1 - k * k);
    if (g < 0 && e > -g && (e + g) * (e + g) > q)
        return ZTVOL_OUTSIDE;
    if (g > 0 && e > g && (e - g) * (e - g) > q)
        return ZTVOL_OUTSIDE;
    return crossing;
}

int ztPlane::isect(const ztSeg *s, float *t) const
{
    float k = normal.dot(s->dir);
    if (std::fabs(k) < ztEta) {
        *t = 0;
        return 0;
    }
    *t = -(normal.dot(s->pos) - offset) / k;
    return (*t >= 0 && *t <= s->length) ? 1 : 0;
}

// Clips the segment to the half-space: d1 and d2 receive the start and end of the part inside, and
// stay untouched when both ends are outside.
int ztPlane::isect(const ztSeg *s, float *d1, float *d2) const
{
    ztVec3 end;
    end.addScaled(s->pos, s->length, s->dir);
    int result = 0;
    if (contains(s->pos))
        result |= ZTVOL_BEGIN_INSIDE;
    if (contains(end))
        result |= ZTVOL_END_INSIDE;
    if (!result)
        return ZTVOL_OUTSIDE;
    if (d1)
        *d1 = 0;
    if (d2)
        *d2 = s->length;
    if (result == (ZTVOL_BEGIN_INSIDE | ZTVOL_END_INSIDE))
        return result | ZTVOL_POSSIBLE | ZTVOL_CERTAIN | ZTVOL_INSIDE;
    result |= ZTVOL_POSSIBLE | ZTVOL_CERTAIN;
    // Just the outer end moves to the crossing. With normal +z and offset 2, a segment of length 4
    // going straight down from z = 5 gets d1 = 3 and d2 = 4.
    float *crossed = (result & ZTVOL_BEGIN_INSIDE) ? d2 : d1;
    float t;
    if (crossed && isect(s, &t))
        *crossed = t;
    return result;
}

void _print(ztPlane *plane, FILE *file)
{
    if (!file)
        file = stderr;
    // Nine significant digits are enough to read a float back exactly.
    fprintf(file, "ztPlane: normal %.9g %.9g %.9g\noffset %.9g\n", (double)plane->normal[0],
            (double)plane->normal[1], (double)plane->normal[2], (double)plane->offset);
}
