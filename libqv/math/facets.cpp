// Containment over facet lists, and the feasibility test of two convex
// volumes given by their facets.
#include "math/facets.h"

#include <ztBox.h>
#include <ztCylinder.h>
#include <ztPlane.h>
#include <ztSphere.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qvfacets {

namespace {

const int kCrossing = ZTVOL_POSSIBLE | ZTVOL_CERTAIN;
const int kInside = ZTVOL_POSSIBLE | ZTVOL_CERTAIN | ZTVOL_INSIDE;

// The AND of a half-space test over every facet, stopping at 0; then 7
// when the volume is inside every facet, else 1.
template <class Vol> int andOverFacets(const ztPlane *facets, int n, const Vol *v)
{
    int code = kInside;
    for (int i = 0; i < n; i++) {
        code &= facets[i].contains(v);
        if (code == ZTVOL_OUTSIDE)
            return ZTVOL_OUTSIDE;
    }
    return code;
}

int settle(int code) { return (code & ZTVOL_INSIDE) ? kInside : (code & ~ZTVOL_CERTAIN); }

} // namespace

int containsPt(const ztPlane *facets, int n, const ztVec3 &p)
{
    for (int i = 0; i < n; i++)
        if (facets[i].normal.dot(p) > facets[i].offset)
            return 0;
    return 1;
}

int containsSphere(const ztPlane *facets, int n, const ztSphere *s)
{
    float r = s->radius;
    int code = kInside;
    for (int i = 0; i < n; i++) {
        float e = facets[i].normal.dot(s->center) - facets[i].offset;
        if (e > r)
            return ZTVOL_OUTSIDE;
        if (!(e < -r))
            code &= ZTVOL_POSSIBLE;
    }
    return r < 0 ? ZTVOL_OUTSIDE : code;
}

int containsBox(const ztPlane *facets, int n, const ztBox *b)
{
    int code = andOverFacets(facets, n, b);
    if (code == ZTVOL_OUTSIDE || b->max[0] < b->min[0])
        return ZTVOL_OUTSIDE;
    return settle(code);
}

int containsCyl(const ztPlane *facets, int n, const ztCylinder *c)
{
    int code = andOverFacets(facets, n, c);
    if (code == ZTVOL_OUTSIDE || c->radius < 0 || n == 0)
        return ZTVOL_OUTSIDE;
    return settle(code);
}

// ---------------------------------------------------------------------
// Feasibility of a set of half-spaces a . x <= b: an incremental method
// without an objective. The candidate starts at the origin; a constraint
// it violates moves it onto that constraint's plane, found by solving the
// earlier constraints restricted to the plane one dimension lower. When
// the constraints so far and the violated one admit a common point, the
// segment from the candidate to that point crosses the plane inside the
// earlier constraints, so an infeasible lower problem proves the whole
// set infeasible. Each constraint carries a tolerance by which it may be
// exceeded; restriction to a plane adds that plane's tolerance, scaled.

namespace {

// The limits of the one-dimensional search: the empty box's coordinate.
const double kHuge = 3.4028235e37;
// A coefficient this small (the inputs have unit normals) counts as zero.
const double kZero = 1e-12;

template <int N> struct Constraint {
    double a[N];
    double b;
    double tol;
};

template <int N> bool satisfied(const Constraint<N> &c, const double *x)
{
    double s = 0;
    for (int k = 0; k < N; k++)
        s += c.a[k] * x[k];
    return s <= c.b + c.tol;
}

// Work space for the lower dimensions: one array per dimension below N.
struct Work {
    std::vector<Constraint<2>> c2;
    std::vector<Constraint<1>> c1;
    Constraint<2> *lower(Constraint<3> *) { return c2.data(); }
    Constraint<1> *lower(Constraint<2> *) { return c1.data(); }
};

// The constraints 0..n-1 of one dimension: a point of [-huge, huge]
// satisfying all, the one nearest 0.
bool solve(Constraint<1> *c, int n, double *x, Work *)
{
    double lo = -kHuge, hi = kHuge;
    for (int i = 0; i < n; i++) {
        double a = c[i].a[0], b = c[i].b + c[i].tol;
        if (std::fabs(a) <= kZero) {
            if (b < 0)
                return false;
        } else if (a > 0) {
            hi = std::min(hi, b / a);
        } else {
            lo = std::max(lo, b / a);
        }
    }
    if (lo > hi)
        return false;
    x[0] = std::min(std::max(0.0, lo), hi);
    return true;
}

template <int N> bool solve(Constraint<N> *c, int n, double *x, Work *work)
{
    for (int k = 0; k < N; k++)
        x[k] = 0;
    Constraint<N - 1> *low = work->lower(c);
    for (int i = 0; i < n; i++) {
        const Constraint<N> &h = c[i];
        if (satisfied(h, x))
            continue;
        // Eliminate the coordinate of the largest coefficient: on the
        // plane, x_k = (b - sum of the others) / a_k.
        int k = 0;
        for (int j = 1; j < N; j++)
            if (std::fabs(h.a[j]) > std::fabs(h.a[k]))
                k = j;
        if (std::fabs(h.a[k]) <= kZero) {
            if (h.b + h.tol < 0)
                return false;
            continue;
        }
        for (int j = 0; j < i; j++) {
            double f = c[j].a[k] / h.a[k];
            for (int m = 0, o = 0; m < N; m++)
                if (m != k)
                    low[j].a[o++] = c[j].a[m] - f * h.a[m];
            low[j].b = c[j].b - f * h.b;
            low[j].tol = c[j].tol + std::fabs(f) * h.tol;
        }
        double y[N - 1];
        if (!solve(low, i, y, work))
            return false;
        double rest = h.b;
        for (int m = 0, o = 0; m < N; m++)
            if (m != k) {
                x[m] = y[o++];
                rest -= h.a[m] * x[m];
            }
        x[k] = rest / h.a[k];
    }
    return true;
}

} // namespace

int intersect(const ztPlane *a, int na, const ztPlane *b, int nb)
{
    int n = std::max(na, 0) + std::max(nb, 0);
    std::vector<Constraint<3>> c3;
    c3.reserve(n);
    for (int i = 0; i < n; i++) {
        const ztPlane &p = i < na ? a[i] : b[i - na];
        double nx = p.normal[0], ny = p.normal[1], nz = p.normal[2];
        double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        double tol = ztEpsilon * (1 + std::fabs((double)p.offset) / (len > 0 ? len : 1));
        if (!(len >= ztEta)) {
            // No normal: every point or none.
            if (p.offset + tol < 0)
                return ZTVOL_OUTSIDE;
            continue;
        }
        c3.push_back({{nx / len, ny / len, nz / len}, p.offset / len, tol});
    }
    Work work;
    work.c2.resize(c3.size());
    work.c1.resize(c3.size());
    double x[3];
    return solve(c3.data(), (int)c3.size(), x, &work) ? kCrossing : ZTVOL_OUTSIDE;
}

} // namespace qvfacets
