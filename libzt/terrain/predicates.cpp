// The small geometric predicates every terrain query relies on. Inputs
// and results are float; intermediate values are double. Tolerances are
// absolute, in the units of the quantity tested (a length, a squared
// length, a cross or triple product).
#include <ztTerrain.h>

#include "terrain/predicates.h"

#include <algorithm>
#include <math.h>
#include <stdio.h>

namespace zt_terrain {

// Answers the axis of the component largest in magnitude; on a tie the later axis wins, so a zero
// vector gives 2. For (3, -5, 1), 3 <= 5 and 1 < 5, so the answer is 1.
int dropAxis(double x, double y, double z)
{
    x = fabs(x), y = fabs(y), z = fabs(z);
    if (x <= y)
        return z < y ? 1 : 2;
    return z < x ? 0 : 2;
}

// The two axes left come out in ascending order, so dropping axis 1 gives (0, 2) and mirrors the
// projection. The callers here can bear that: the inclusion test takes either winding, and the
// line solver does not depend on handedness.
void keptAxes(int drop, int *i, int *j)
{
    *i = drop == 0 ? 1 : 0;
    *j = drop == 2 ? 1 : 2;
}

// The sign rule of the inclusion tests: the first significant value fixes
// the orientation, a later one of the other sign rejects.
bool signsAgree(const double *values, int n, double significance)
{
    int orientation = 0;
    for (int k = 0; k < n; k++) {
        // A value within the significance has no say, so a point on an edge is not rejected by
        // rounding. With 0.01, {5, 0.005, -3} takes + from 5, skips 0.005 and fails at -3.
        if (fabs(values[k]) <= significance)
            continue;
        const int sign = values[k] > 0 ? 1 : -1;
        if (orientation == 0)
            orientation = sign;
        else if (sign != orientation)
            return false;
    }
    // Also reached when no value was significant; callers that must not accept that case have to
    // rule it out themselves.
    return true;
}

} // namespace zt_terrain

using namespace zt_terrain;

namespace {

// The edge rule of the 2D inclusion tests over n points (x at xy[2k], y
// at xy[2k + 1]).
int inPolygon2D(const double *xy, int n, const float *p)
{
    // Bounds n at 64; the callers pass 3 points or at most 32.
    double cross[64];
    int degenerate = 0;
    for (int k = 0; k < n; k++) {
        const double sx = xy[2 * k], sy = xy[2 * k + 1];
        const double ex = xy[2 * ((k + 1) % n)], ey = xy[2 * ((k + 1) % n) + 1];
        if (ex - sx == 0.0 && ey - sy == 0.0)
            degenerate++;
        // Twice the signed area of the edge and p, so the tolerance as a distance shrinks with
        // edge length: 0.01 on an edge of length 10 lets p lie 0.001 outside. The polygon must be
        // convex, in either winding.
        cross[k] = (p[0] - sx) * (ey - sy) - (p[1] - sy) * (ex - sx);
    }
    // When all points coincide every cross product is zero and the sign rule would accept any p.
    if (degenerate == n)
        return 0;
    return signsAgree(cross, n, 0.01) ? 1 : 0;
}

} // namespace

int isVertexInTriangle2D(const float *a, const float *b, const float *c, const float *p)
{
    const double xy[6] = {a[0], a[1], b[0], b[1], c[0], c[1]};
    return inPolygon2D(xy, 3, p);
}

int isVertexInFace2D(const float *poly, int n, const float *p)
{
    // The upper limit keeps 2 * n within xy; fewer than three points enclose nothing.
    if (poly == NULL || n < 3 || n > 32)
        return 0;
    double xy[64];
    for (int k = 0; k < 2 * n; k++)
        xy[k] = poly[k];
    return inPolygon2D(xy, n, p);
}

// Positive when c lies left of the line from a to b, negative when right, and twice the triangle's
// area in size: (0,0), (1,0), (0,1) gives 1. The casts make the subtractions run in double.
double turnDirection2D(const float *a, const float *b, const float *c)
{
    return ((double)c[1] - a[1]) * ((double)b[0] - a[0]) -
           ((double)c[0] - a[0]) * ((double)b[1] - a[1]);
}

// Moving p along d leaves the result unchanged, because the added term is perpendicular to d. It
// therefore tells on which side of the edge the whole line passes, and it scales with the length
// of d.
double turnDirection3D(const float *a, const float *b, const float *p, const float *d)
{
    const Vec3 ab = Vec3(b) - Vec3(a), ap = Vec3(p) - Vec3(a);
    return ab.cross(ap).dot(Vec3(d));
}

// Treats the line as infinite both ways, so a triangle behind p counts too. Either winding is
// accepted, since the line only has to pass all three edges on the same side.
int isLineIntersectsTriangle3D(const float *a, const float *b, const float *c, const float *p,
                               const float *d)
{
    const double t[3] = {turnDirection3D(a, b, p, d), turnDirection3D(b, c, p, d),
                         turnDirection3D(c, a, p, d)};
    return signsAgree(t, 3, 0.01) ? 1 : 0;
}

// Works relative to corner a, which keeps the numbers small for the tests. `out` may be null and
// is written only on a hit.
int isLineIntersectsTriangle3DwResult(const float *a, const float *b, const float *c,
                                      const float *p, const float *d, float *out, int minimum)
{
    const Vec3 A(a), u = Vec3(b) - A, v = Vec3(c) - A, D(d);
    const float zero[3] = {0, 0, 0};
    float uf[3], vf[3], nf[3];
    u.store(uf);
    v.store(vf);
    if (!getPlaneNormal(zero, uf, vf, nf)) {
        fprintf(stderr, "---->>> Degenerate triangle\n");
        return 0;
    }
    const Vec3 n(nf);
    const double nd = n.dot(D);
    if (fabs(nd) < 0.0001) {
        fprintf(stderr, "---->>> Parallel\n");
        return 0;
    }
    const Vec3 pa = Vec3(p) - A;
    // The plane passes through the origin here, so t solves n.(pa + D * t) = 0. The sign of n
    // cancels out in the quotient.
    const double t = -n.dot(pa) / nd;
    // With `minimum` set, hits behind p or less than 0.1 ahead are refused; without it a negative
    // t is a valid hit.
    if (minimum && t < 0.1)
        return 0;
    const Vec3 X = pa + D * t;
    int i, j;
    // Dropping the largest component of the normal keeps the projected triangle from collapsing to
    // a line.
    keptAxes(dropAxis(n.x[0], n.x[1], n.x[2]), &i, &j);
    const float o2[3] = {0, 0, 0}, u2[3] = {(float)u.x[i], (float)u.x[j], 0},
                v2[3] = {(float)v.x[i], (float)v.x[j], 0}, x2[3] = {(float)X.x[i], (float)X.x[j], 0};
    if (!isVertexInTriangle2D(o2, u2, v2, x2))
        return 0;
    if (out != NULL)
        (X + A).store(out);
    return 1;
}

// Solves the plane equation for z at p's x and y. For (0,0,0), (10,0,10), (0,10,0) the normal is
// (100,0,-100), and p = (4,7) gives -400 / -100 = 4.
float getPlanePointZ(const float *a, const float *b, const float *c, const float *p)
{
    const Vec3 A(a), B(b), u = A - B, v = Vec3(c) - B;
    if (u.isZero())
        printf("Singular triangle. \n");
    if (v.isZero())
        printf("Singular triangle. \n");
    const Vec3 n = u.cross(v);
    // A plane standing vertically has no height at a point: interpolate
    // along the first edge as for a degenerate one.
    if (n.dot(n) >= 0.05 && n.x[2] != 0.0)
        return (float)((n.dot(A) - n.x[0] * p[0] - n.x[1] * p[1]) / n.x[2]);
    printf("getPlanePointZ: normal too small (%f,%f,%f).\n", n.x[0], n.x[1], n.x[2]);
    double t;
    // Divides by the wider extent of edge a-b, which cannot be zero here. t is not clamped, so p
    // beyond the edge extrapolates; if a and b share x and y, the answer is the z of a.
    if (fabs((double)a[1] - b[1]) < fabs((double)a[0] - b[0]))
        t = ((double)p[0] - a[0]) / ((double)b[0] - a[0]);
    else if (a[1] != b[1])
        t = ((double)p[1] - a[1]) / ((double)b[1] - a[1]);
    else
        t = 0.0;
    return (float)(a[2] + t * ((double)b[2] - a[2]));
}

int getPlaneNormal(const float *a, const float *b, const float *c, float *out)
{
    const Vec3 B(b), u = Vec3(a) - B, v = Vec3(c) - B;
    if (u.isZero() || v.isZero())
        return 0;
    Vec3 n = u.cross(v);
    const double s = n.dot(n);
    // The squared length of the cross product is tested, so triangles with an area below 0.05 are
    // refused and `out` stays untouched.
    if (s < 0.01)
        return 0;
    // A normal whose squared length is already within 0.01 of one is stored as it is, so callers
    // get nearly, not exactly, unit length.
    if (fabs(s - 1.0) > 0.01)
        n = n * (1.0 / sqrt(s));
    n.store(out);
    return 1;
}

// `out` is written on every path, with corner a standing in on failure. describe() ignores the
// return value and depends on this. The hit may lie behind p.
int calcLinePlaneIntersection3D(const float *a, const float *b, const float *c, const float *p,
                                const float *d, float *out)
{
    const Vec3 A(a), B(b), u = A - B, v = Vec3(c) - B, D(d);
    if (u.isZero() || v.isZero()) {
        printf("calcLinePlaneIntersection3D: degenerate 3 points\n");
        A.store(out);
        return 0;
    }
    const Vec3 n = u.cross(v);
    const double nd = n.dot(D);
    // The normal is not normalised, so this limit grows stricter for small triangles as well as
    // for grazing directions.
    if (fabs(nd) < 0.001) {
        printf("calcLinePlaneIntersection3D: parallel\n");
        A.store(out);
        return 0;
    }
    const Vec3 P(p);
    const double t = (n.dot(A) - n.dot(P)) / nd;
    (P + D * t).store(out);
    return 1;
}

int isLineIntersectsConvexHull3D(const float *a0, const float *a1, const float *a2,
                                 const float *b0, const float *b1, const float *b2,
                                 const float *p, const float *d)
{
    // The two end triangles, then four triangles for each of the three sides. The four corners of
    // a side need not lie in one plane, so both ways of splitting it are tried.
    const float *const tris[14][3] = {
        {a0, a1, a2}, {b0, b1, b2}, {a0, a1, b1}, {a0, b0, b1}, {a0, b0, a1},
        {b1, b0, a1}, {a1, a2, b2}, {a1, b1, b2}, {a1, b1, a2}, {b2, b1, a2},
        {a2, a0, b0}, {a2, b2, b0}, {a2, b2, a0}, {b0, b2, a0}};
    for (const auto &t : tris)
        if (isLineIntersectsTriangle3D(t[0], t[1], t[2], p, d))
            return 1;
    return 0;
}

int compare2D(const float *a, const float *b)
{
    return a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0;
}

// Corners are read three floats apart with z ignored, so each triangle must be nine contiguous
// floats. `out` needs room for twelve floats. If all points lie on one line, both chains hold just
// the ends and n is 2, which needFaceInTree turns away.
void calcConvexHull2D(const float *t0, const float *t1, float *out, int *n)
{
    const float *pts[6] = {t0, t0 + 3, t0 + 6, t1, t1 + 3, t1 + 6};
    std::stable_sort(pts, pts + 6,
                     [](const float *a, const float *b) { return compare2D(a, b) < 0; });
    // One chain from point 0 to point 5 over the points strictly on one
    // side (side 1: left, -1: right) of the line to point 5.
    auto chain = [&pts](int side, const float **c) {
        int k = 0;
        c[k++] = pts[0];
        for (int i = 1; i <= 4; i++) {
            if (side * turnDirection2D(c[k - 1], pts[5], pts[i]) <= 0)
                continue;
            // Drops kept points that the new one leaves inside or on the chain. On side 1 with
            // (0,0), (1,1) kept, (2,3) gives a turn of 1, so (1,1) goes.
            while (k >= 2 && side * turnDirection2D(c[k - 2], c[k - 1], pts[i]) >= 0)
                k--;
            c[k++] = pts[i];
        }
        c[k++] = pts[5];
        return k;
    };
    const float *upper[6], *lower[6];
    const int nu = chain(1, upper), nl = chain(-1, lower);
    int m = 0;
    for (int i = 0; i < nu; i++, m++) {
        out[2 * m] = upper[i][0];
        out[2 * m + 1] = upper[i][1];
    }
    // The lower chain runs backwards without its two ends, which the upper chain already gave, so
    // the outline closes without duplicates.
    for (int i = nl - 2; i >= 1; i--, m++) {
        out[2 * m] = lower[i][0];
        out[2 * m + 1] = lower[i][1];
    }
    *n = m;
}

int isCollinear2D(const float *a, const float *b, const float *c)
{
    const double cross = ((double)b[0] - a[0]) * ((double)c[1] - a[1]) -
                         ((double)b[1] - a[1]) * ((double)c[0] - a[0]);
    return fabs(cross) < 0.05 ? 1 : 0;
}

// Gauss-Jordan elimination on the matrix with the identity beside it. `out` is written only at the
// end, so a singular input leaves it untouched and it may be the same array as `in`.
int invertMatrix3x3(float *out, const float *in)
{
    double m[3][6];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 6; c++)
            m[r][c] = c < 3 ? in[3 * r + c] : (c - 3 == r ? 1.0 : 0.0);
    auto usable = [&m](int r, int c) { return fabs(m[r][c]) >= 0.001; };
    auto pivot = [&m](int col, int row) {
        if (row != col)
            std::swap(m[row], m[col]);
        const double k = 1.0 / m[col][col];
        for (double &x : m[col])
            x *= k;
        for (int r = 0; r < 3; r++) {
            if (r == col)
                continue;
            // Saved first, because the loop clears m[r][col] on its way.
            const double f = m[r][col];
            for (int c = 0; c < 6; c++)
                m[r][c] -= f * m[col][c];
        }
    };
    // Takes the first usable row, not the largest: a column of 0, 2, 4 picks row 1.
    int row = usable(0, 0) ? 0 : usable(1, 0) ? 1 : usable(2, 0) ? 2 : -1;
    if (row < 0) {
        fprintf(stderr, "First column all zero\n");
        return 0;
    }
    pivot(0, row);
    row = usable(1, 1) ? 1 : usable(2, 1) ? 2 : -1;
    if (row < 0) {
        fprintf(stderr, "Second element of 2nd, 3rd rows is zero.\n");
        return 0;
    }
    pivot(1, row);
    if (!usable(2, 2)) {
        fprintf(stderr, "Third element of 3rd row is zero.\n");
        return 0;
    }
    pivot(2, 2);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out[3 * r + c] = (float)m[r][3 + c];
    return 1;
}

// Solves p0 + s * d0 = p1 + t * d1. For p0 = (0,0), d0 = (1,0), p1 = (3,-2), d1 = (0,1), det is
// -1, t is 2 and s is 3, meeting at (3,0).
int linesIntersect2D(const float *p0, const float *d0, const float *p1, const float *d1,
                     float *s, float *t)
{
    const double det = (double)d0[1] * d1[0] - (double)d0[0] * d1[1];
    if (fabs(det) < 0.01) {
        *s = *t = 0.0f;
        // Parallel lines count as meeting only when their start points nearly coincide, even if
        // they overlap elsewhere.
        return fabs((double)p0[0] - p1[0]) + fabs((double)p0[1] - p1[1]) < 0.01 ? 1 : 0;
    }
    const double qx = (double)p1[0] - p0[0], qy = (double)p1[1] - p0[1];
    double tt, ss;
    if (fabs(d0[0]) > 0.001) {
        tt = (qy * d0[0] - d0[1] * qx) / det;
        ss = (qx + d1[0] * tt) / d0[0];
    } else {
        tt = -qx / d1[0];
        ss = (qy + d1[1] * tt) / d0[1];
    }
    *s = (float)ss;
    *t = (float)tt;
    return 1;
}

int isLinesIntersect3D(const float *p0, const float *d0, const float *p1, const float *d1,
                       float *out)
{
    const Vec3 P0(p0), D0(d0), P1(p1), D1(d1);
    // Reads the dot product as a cosine, so both directions must have unit length.
    if (fabs(fabs(D0.dot(D1)) - 1.0) < 0.001) {
        if ((P1 - P0).length() > 0.01)
            return 0;
        P0.store(out);
        return 1;
    }
    float n[3], e[3];
    (P0 + D0).store(e);
    if (getPlaneNormal(p0, p1, e, n)) {
        if (fabs(Vec3(n).dot(P1 + D1) - Vec3(n).dot(P0)) > 0.1)
            return 0;
    } else {
        (P1 + D1).store(e);
        if (getPlaneNormal(p0, p1, e, n) && fabs(Vec3(n).dot(P0 + D0) - Vec3(n).dot(P0)) > 0.1)
            return 0;
    }
    const Vec3 c = D0.cross(D1);
    int i, j;
    // The dropped component of the cross product is, up to sign, the determinant of the 2D solve,
    // so taking the largest keeps that solve well conditioned.
    keptAxes(dropAxis(c.x[0], c.x[1], c.x[2]), &i, &j);
    const float a0[2] = {p0[i], p0[j]}, b0[2] = {d0[i], d0[j]}, a1[2] = {p1[i], p1[j]},
                b1[2] = {d1[i], d1[j]};
    float s, t;
    if (!linesIntersect2D(a0, b0, a1, b1, &s, &t))
        return 0;
    (P0 + D0 * s).store(out);
    return 1;
}

// The triple product also shrinks with the triangle, so tiny ones count as parallel. For a
// vertical unit d it is twice the ground area: anything under 0.005 is skipped by registerVertex.
int isVectorParallelToTriangle(const float *a, const float *b, const float *c, const float *d)
{
    const Vec3 B(b);
    return fabs((Vec3(a) - B).cross(Vec3(c) - B).dot(Vec3(d))) < 0.01 ? 1 : 0;
}

// Whether a comes before b along d, judged on d's dominant axis alone. With d = (0,0,-1), a at z
// 12 is in front of b at z 9. Equal coordinates answer 0, so callers keep the candidate found
// first.
int isVectorInFront(const float *a, const float *b, const float *d)
{
    int k = 0;
    if (fabsf(d[1]) >= fabsf(d[k]))
        k = 1;
    if (fabsf(d[2]) >= fabsf(d[k]))
        k = 2;
    return (b[k] > a[k] && d[k] > 0) || (b[k] < a[k] && d[k] < 0) ? 1 : 0;
}

float pointDistance3D(const float *a, const float *b)
{
    return (float)(Vec3(a) - Vec3(b)).length();
}

void selfNormalize3D(float *v)
{
    const Vec3 x(v);
    const double s = x.dot(x);
    // A zero vector stays zero instead of dividing by zero, and one already close to unit length
    // is not touched.
    if (s > 0.0 && fabs(s - 1.0) > 0.01)
        (x * (1.0 / sqrt(s))).store(v);
}
