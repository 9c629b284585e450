// Axis-aligned boxes: bounding, transforming, and the box containment and
// segment tests.
#include <ztBox.h>
#include <ztCylinder.h>
#include <ztMatrix.h>
#include <ztSeg.h>
#include <ztSphere.h>

#include "math/finite.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds axis-aligned boxes around other volumes, transforms them, and classifies points, volumes
// and segments against them. An empty box has its max below its min: the bounding methods fall
// back to that form when no usable input is left, and the volume and segment tests answer outside
// for it. Input that is not finite, or has a negative radius, is passed over while bounding. Test
// results are bit masks in which the bits for inside include those for crossing, so a test can
// start from the full set and clear bits.
const int kCrossing = ZTVOL_POSSIBLE | ZTVOL_CERTAIN;
const int kInside = ZTVOL_POSSIBLE | ZTVOL_CERTAIN | ZTVOL_INSIDE;

// Grows [min, max] by a point the way the point list does: min when
// smaller, else max when larger.
void mergePoint(ztBox &b, const ztVec3 &p)
{
    // The box must already hold a point. On an empty box the else would let the first point set
    // min and leave max inverted.
    for (int k = 0; k < 3; k++) {
        if (b.min[k] > p[k])
            b.min[k] = p[k];
        else if (p[k] > b.max[k])
            b.max[k] = p[k];
    }
}

} // namespace

ztBox *ztBox::makeEmpty()
{
    min.set(ZT_EMPTY_BOX_COORD, ZT_EMPTY_BOX_COORD, ZT_EMPTY_BOX_COORD);
    max.set(-ZT_EMPTY_BOX_COORD, -ZT_EMPTY_BOX_COORD, -ZT_EMPTY_BOX_COORD);
    return this;
}

void ztBox::extendBy(const ztVec3 &p)
{
    if (!qvfinite::point(p))
        return;
    // Two separate tests, unlike mergePoint(): the first point added to an empty box has to become
    // both its min and its max.
    for (int k = 0; k < 3; k++) {
        if (p[k] < min[k])
            min[k] = p[k];
        if (p[k] > max[k])
            max[k] = p[k];
    }
}

void ztBox::extendBy(const ztBox *b)
{
    if (!qvfinite::box(*b))
        return;
    for (int k = 0; k < 3; k++) {
        if (b->min[k] < min[k])
            min[k] = b->min[k];
        if (b->max[k] > max[k])
            max[k] = b->max[k];
    }
}

void ztBox::around(const ztVec3 *pts, int n)
{
    // From the first finite point on; none gives the empty box.
    int i = 0;
    while (i < n && !qvfinite::point(pts[i]))
        i++;
    if (i >= n) {
        makeEmpty();
        return;
    }
    min = max = pts[i];
    for (i++; i < n; i++)
        if (qvfinite::point(pts[i]))
            mergePoint(*this, pts[i]);
}

void ztBox::around(const ztBox **boxes, int n)
{
    int i = 0;
    while (i < n && !qvfinite::box(*boxes[i]))
        i++;
    if (i >= n) {
        makeEmpty();
        return;
    }
    // Gathers into a local box, so this box may itself be one of the inputs.
    ztBox b = *boxes[i];
    for (i++; i < n; i++)
        b.extendBy(boxes[i]);
    *this = b;
}

void ztBox::around(const ztSphere **spheres, int n)
{
    ztBox b;
    bool any = false;
    for (int i = 0; i < n; i++) {
        const ztSphere *s = spheres[i];
        if (s->radius < 0 || !qvfinite::sphere(*s))
            continue;
        ztVec3 r(s->radius, s->radius, s->radius);
        if (!any) {
            b.min = s->center - r;
            b.max = s->center + r;
            any = true;
        } else {
            // The two opposite corners of the sphere's own box carry its whole extent: centre 5
            // and radius 2 merge 3 and 7 on that axis.
            mergePoint(b, s->center - r);
            mergePoint(b, s->center + r);
        }
    }
    if (any)
        *this = b;
    else
        makeEmpty();
}

void ztBox::around(const ztCylinder **cyls, int n)
{
    ztBox b;
    bool any = false;
    for (int i = 0; i < n; i++) {
        const ztCylinder *c = cyls[i];
        if (c->radius < 0 || !qvfinite::cylinder(*c))
            continue;
        if (!any) {
            b.min = b.max = c->center;
            any = true;
        }
        for (int k = 0; k < 3; k++) {
            // The axis must have unit length for the root below. With centre 0, axis (1, 0, 0),
            // half length 3 and radius 2, x gets ends -3 and 3 with e = 0, while y gets ends 0 and
            // 0 with e = 2, so -2 to 2.
            float a = c->center[k] - c->halfLength * c->axis[k];
            float z = c->center[k] + c->halfLength * c->axis[k];
            float lo = std::min(a, z), hi = std::max(a, z);
            // The extent of the end discs along this axis.
            float e = c->radius * std::sqrt(1 - c->axis[k] * c->axis[k]);
            b.min[k] = std::min(b.min[k], lo - e);
            b.max[k] = std::max(b.max[k], hi + e);
        }
    }
    if (any)
        *this = b;
    else
        makeEmpty();
}

void ztBox::xform(const ztBox *b, const ztMatrix &m)
{
    // A copy, since b may be this box and min and max are overwritten axis by axis.
    const ztBox src = *b;
    for (int j = 0; j < 3; j++) {
        float lo = m.mat[3][j], hi = m.mat[3][j];
        // Taking the smaller and larger product per source axis bounds all eight transformed
        // corners without visiting them. For a factor of -2, a source range of 1 to 3 and a
        // translation of 10, lo becomes 4 and hi 8.
        for (int i = 0; i < 3; i++) {
            float e = m.mat[i][j] * src.min[i], f = m.mat[i][j] * src.max[i];
            lo += std::min(e, f);
            hi += std::max(e, f);
        }
        min[j] = lo;
        max[j] = hi;
    }
}

int ztBox::contains(const ztVec3 &p) const
{
    // Faces count as inside. The negated form also rejects a NaN coordinate, for which each
    // comparison is false.
    for (int k = 0; k < 3; k++)
        if (!(min[k] <= p[k] && p[k] <= max[k]))
            return 0;
    return 1;
}

int ztBox::contains(const ztBox *o)
{
    // One axis is enough, because makeEmpty() inverts all three.
    if (max[0] < min[0])
        return ZTVOL_OUTSIDE;
    // Strict comparisons: boxes that merely share a face are crossing, not outside.
    for (int k = 0; k < 3; k++)
        if (min[k] > o->max[k] || o->min[k] > max[k])
            return ZTVOL_OUTSIDE;
    for (int k = 0; k < 3; k++)
        if (!(min[k] <= o->min[k] && o->max[k] <= max[k]))
            return kCrossing;
    return kInside;
}

int ztBox::contains(const ztSphere *s) const
{
    const ztVec3 &c = s->center;
    float r = s->radius;
    if (max[0] < min[0])
        return ZTVOL_OUTSIDE;
    // A sphere of negative radius is empty and counts as inside a box that is not.
    if (r < 0)
        return kInside;
    for (int k = 0; k < 3; k++)
        if (min[k] - c[k] > r || c[k] - max[k] > r)
            return ZTVOL_OUTSIDE;
    if (contains(c)) {
        for (int k = 0; k < 3; k++)
            if (std::min(c[k] - min[k], max[k] - c[k]) < r)
                return kCrossing;
        return kInside;
    }
    // Squared distance from the centre to the nearest point of the box, which catches spheres near
    // an edge or corner that pass the axis tests. For a box from 0 to 1, centre (4, 5, 0.5) and
    // radius 4.5, d2 is 9 + 16 = 25 against 20.25: outside.
    float d2 = 0;
    for (int k = 0; k < 3; k++) {
        float d = c[k] < min[k] ? min[k] - c[k] : (c[k] > max[k] ? c[k] - max[k] : 0);
        d2 += d * d;
    }
    return d2 > r * r ? ZTVOL_OUTSIDE : kCrossing;
}

namespace {

// The slab of axis k narrows [entry, exit]; false on a miss.
bool narrow(const ztBox &b, const ztSeg *s, int k, float &entry, float &exit, int &result)
{
    // The caller must have ruled out a direction component close to zero.
    float t1 = (b.min[k] - s->pos[k]) / s->dir[k];
    float t2 = (b.max[k] - s->pos[k]) / s->dir[k];
    if (t1 > t2)
        std::swap(t1, t2);
    if (t1 > exit || t2 < entry)
        return false;
    // entry is at least 0, so a later t1 means that the segment starts outside this slab. In the
    // same way a t2 before exit means that it ends outside.
    if (t1 > entry) {
        entry = t1;
        result &= ~(ZTVOL_INSIDE | ZTVOL_BEGIN_INSIDE);
    }
    if (t2 < exit) {
        exit = t2;
        result &= ~(ZTVOL_INSIDE | ZTVOL_END_INSIDE);
    }
    return true;
}

bool startsWithin(const ztBox &b, const ztSeg *s, int k)
{
    return b.min[k] <= s->pos[k] && s->pos[k] <= b.max[k];
}

} // namespace

int ztBox::isect(const ztSeg *s, float *d1, float *d2) const
{
    const int all = kInside | ZTVOL_BEGIN_INSIDE | ZTVOL_END_INSIDE;
    if (s->length == 0 || max[0] < min[0])
        return ZTVOL_OUTSIDE;

    // Axes by the size of the direction's component.
    float ad[3] = {std::fabs(s->dir[0]), std::fabs(s->dir[1]), std::fabs(s->dir[2])};
    // Sorts the three axes with few comparisons. Sizes (1, 5, 3) first give dom = 2 and small = 0,
    // then axis 1 takes over: mid = 2, dom = 1.
    int dom = 2, small = 0, mid;
    if (!(ad[2] > ad[0]))
        dom = 0, small = 2;
    if (ad[1] < ad[small])
        mid = small, small = 1;
    else if (ad[1] > ad[dom])
        mid = dom, dom = 1;
    else
        mid = 1;

    // A segment without direction stands for its start point.
    if (!(ad[dom] > 0)) {
        if (!contains(s->pos))
            return ZTVOL_OUTSIDE;
        if (d1)
            *d1 = 0;
        if (d2)
            *d2 = s->length;
        return all;
    }

    // The largest component is above zero here, so this division needs no tolerance.
    float t1 = (min[dom] - s->pos[dom]) / s->dir[dom];
    float t2 = (max[dom] - s->pos[dom]) / s->dir[dom];
    if (t1 > t2)
        std::swap(t1, t2);
    if (t1 > s->length || t2 < 0)
        return ZTVOL_OUTSIDE;
    int result = all;
    float entry = 0, exit = s->length;
    if (t1 > 0) {
        result = ZTVOL_POSSIBLE | ZTVOL_CERTAIN | ZTVOL_END_INSIDE;
        entry = t1;
    }
    if (t2 < s->length) {
        result &= ~(ZTVOL_INSIDE | ZTVOL_END_INSIDE);
        exit = t2;
    }

    // small is no larger than mid, so neither axis moves noticeably along the segment and the
    // start point decides for both slabs.
    if (ad[mid] < ztEta) {
        if (!startsWithin(*this, s, mid) || !startsWithin(*this, s, small))
            return ZTVOL_OUTSIDE;
    } else {
        if (!narrow(*this, s, mid, entry, exit, result))
            return ZTVOL_OUTSIDE;
        if (ad[small] > ztEta) {
            if (!narrow(*this, s, small, entry, exit, result))
                return ZTVOL_OUTSIDE;
        } else if (!startsWithin(*this, s, small)) {
            return ZTVOL_OUTSIDE;
        }
    }
    // Distances run from the segment's start and are written on a hit only; either pointer may be
    // null.
    if (d1)
        *d1 = entry;
    if (d2)
        *d2 = exit;
    return result;
}

void ztBox::qv_calcNorm(const ztVec3 &p, ztVec3 &n) const
{
    n.set(0, 0, 0);
    for (int k = 0; k < 3; k++) {
        // The tolerance grows with the box: a width of 10 gives 0.001. A flat axis gives 0, which
        // the strict tests cannot meet. The first face that matches wins, and away from all faces
        // n stays zero.
        float tol = 0.0001f * (max[k] - min[k]);
        if (std::fabs(p[k] - min[k]) < tol) {
            n[k] = -1;
            return;
        }
        if (std::fabs(p[k] - max[k]) < tol) {
            n[k] = 1;
            return;
        }
    }
}
