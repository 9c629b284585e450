// The preparation of a registered point's face-tree node: the displayed
// face's corners are v0 + w vd, so whether it contains the point and
// where the point's line meets it become short formulas in the three
// corner weights, computed once here and evaluated by every query.
#include <ztTerrain.h>

#include "terrain/predicates.h"
#include "terrain/queries.h"

#include <algorithm>
#include <math.h>
#include <stdio.h>

using namespace zt_terrain;

namespace {

// zData layout.
constexpr int generalN = 0, generalD = 8, bary = 15, pyramid = 18;

// Barycentric coordinates of (x, y) in the triangle (0, e1, e2) of the
// plane: (x, y, 1) times the inverse of the rows (0, 0, 1), (e1, 1),
// (e2, 1); 0.333 each when that cannot be inverted.
void barycentric(double e1x, double e1y, double e2x, double e2y, double x, double y, float *b)
{
    const float m[9] = {0, 0, 1, (float)e1x, (float)e1y, 1, (float)e2x, (float)e2y, 1};
    float inv[9];
    if (!invertMatrix3x3(inv, m)) {
        printf("Singular matrix\n");
        b[0] = b[1] = b[2] = 0.333f;
        return;
    }
    const double v[3] = {x, y, 1.0};
    for (int k = 0; k < 3; k++)
        b[k] = (float)(v[0] * inv[k] + v[1] * inv[3 + k] + v[2] * inv[6 + k]);
}

// A unit vector along v (zero stays zero).
Vec3 unit(const Vec3 &v)
{
    const double l = v.length();
    return l > 0.0 ? v * (1.0 / l) : v;
}

// The axes left after dropping the largest component of down, by the
// parallel preparation's rule (ties between x and y drop y).
void downAxes(const float *d, int *i, int *j)
{
    const double x = fabs(d[0]), y = fabs(d[1]), z = fabs(d[2]);
    int drop;
    if (y >= x)
        drop = z < y ? 1 : 2;
    else
        drop = z < x ? 0 : 2;
    keptAxes(drop, i, j);
}

// Where the query line meets the morph line of a morphing corner (its
// delta as a unit direction); false when they do not meet.
bool morphLineMeets(const float *corner, const float *delta, const float *point,
                    const float *down, float *out)
{
    float u[3];
    unit(Vec3(delta)).store(u);
    return isLinesIntersect3D(corner, u, point, down, out) != 0;
}

bool morphing(const float *d) { return d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f; }

} // namespace

void ztTerrain::preprocessTriangle2DForInclusion(_ztTerrainRegisteredVertex *rv,
                                                 _ztTerrainPtFaceTree *node) const
{
    float q[3][3], d[3][3], coarse[3][3];
    finalCorners(*this, node->face, q);
    faceDeltas(*this, node->face, d);
    coarseCorners(*this, node->face, coarse);
    const double orient = ((double)q[1][1] - q[0][1]) * ((double)q[2][0] - q[0][0]) -
                          ((double)q[1][0] - q[0][0]) * ((double)q[2][1] - q[0][1]);
    const double sigma = orient > 0 ? 1.0 : -1.0;
    for (int i = 0; i < 3; i++) {
        const float *S = q[i], *E = q[(i + 1) % 3], *dS = d[i], *dE = d[(i + 1) % 3];
        const double a = (double)rv->point[0] - S[0], b = (double)rv->point[1] - S[1];
        const double c = (double)E[0] - S[0], e = (double)E[1] - S[1];
        float *k = node->inclusion + 4 * i;
        k[0] = (float)(sigma * (b * dS[0] + c * dS[1] - a * dS[1] - e * dS[0]));
        k[1] = (float)(sigma * (a * dE[1] - b * dE[0]));
        k[2] = (float)(sigma * ((double)dE[0] * dS[1] - (double)dS[0] * dE[1]));
        k[3] = (float)(sigma * (a * e - c * b));
    }
    // The tolerance follows the face's size, not the units of the terrain.
    node->band = faceBand(q, coarse, rv->vertical);
}

namespace zt_terrain {

double inclusionMargin(const _ztTerrainPtFaceTree *node, const float *w)
{
    double smallest = HUGE_VAL;
    for (int i = 0; i < 3; i++) {
        const float *k = node->inclusion + 4 * i;
        const double ws = w[i], we = w[(i + 1) % 3];
        smallest = std::min(smallest, k[0] * ws + k[1] * we + k[2] * ws * we + k[3]);
    }
    return smallest;
}

} // namespace zt_terrain

int ztTerrain::isVertexInPreprocessedTriangle2D(const float *w,
                                                const _ztTerrainPtFaceTree *node) const
{
    return inclusionMargin(node, w) + node->band >= 0.0 ? 1 : 0;
}

int ztTerrain::calcOptimizationCode(_ztTerrainRegisteredVertex *rv,
                                    _ztTerrainPtFaceTree *node) const
{
    float q[3][3], d[3][3];
    finalCorners(*this, node->face, q);
    faceDeltas(*this, node->face, d);
    if (rv->vertical) {
        bool zOnly = true;
        for (auto &di : d)
            zOnly = zOnly && di[0] == 0.0f && di[1] == 0.0f;
        if (zOnly)
            return 1;
    }
    bool parallel = true;
    for (auto &di : d)
        if (morphing(di))
            parallel = parallel && fabs(fabs(Vec3(rv->down).dot(Vec3(di))) - 1.0) <= 0.01;
    if (parallel)
        return 2;
    if (rv->vertical)
        return 0;
    float meet[3][3];
    bool met[3] = {false, false, false}, all = true, any = false;
    for (int i = 0; i < 3; i++) {
        if (!morphing(d[i]))
            continue;
        met[i] = morphLineMeets(q[i], d[i], rv->point, rv->down, meet[i]);
        all = all && met[i];
        any = any || met[i];
    }
    if (!any)
        return 0;
    double spread = 0.0;
    for (int i = 0; i < 3; i++)
        for (int j = i + 1; j < 3; j++)
            if (met[i] && met[j])
                spread += pointDistance3D(meet[i], meet[j]);
    return all && spread < 0.01 ? 3 : 0;
}

// Code 3: the morph lines meet the query line in one apex O; the position
// follows from the distances of the morphed corners from O and the angles
// between fixed directions from O.
static int preparePyramid(const ztTerrain &t, const _ztTerrainRegisteredVertex *rv,
                          _ztTerrainPtFaceTree *node)
{
    float q[3][3], d[3][3], o[3];
    finalCorners(t, node->face, q);
    faceDeltas(t, node->face, d);
    int apex = -1;
    for (int i = 0; i < 3 && apex < 0; i++)
        if (morphing(d[i]) && morphLineMeets(q[i], d[i], rv->point, rv->down, o))
            apex = i;
    if (apex < 0) {
        printf("preprocessPyramid: Can't find the intersection ...\n");
        return 0;
    }
    const Vec3 O(o), P(rv->point);
    double r[3], delta[3];
    for (int i = 0; i < 3; i++) {
        r[i] = (Vec3(q[i]) - O).length();
        delta[i] = (Vec3(q[i]) + Vec3(d[i]) - O).length() - r[i];
    }
    float u[3], o2[3];
    unit(Vec3(q[2]) - P).store(u);
    O.store(o2);
    if (isVectorParallelToTriangle(q[0], q[1], o2, u))
        return 0;
    float x[3];
    calcLinePlaneIntersection3D(q[0], q[1], o2, rv->point, u, x);
    const Vec3 u0 = unit(Vec3(q[0]) - O), u1 = unit(Vec3(q[1]) - O), u2 = unit(Vec3(q[2]) - O),
               uX = unit(Vec3(x) - O), uP = unit(P - O);
    auto sine = [](double c) { return sqrt(std::max(0.0, 1.0 - c * c)); };
    const double c0X = uX.dot(u0), c1X = uX.dot(u1), c2P = uP.dot(u2), cXP = uP.dot(uX);
    const double values[14] = {r[0],      r[1],      r[2],      delta[0], delta[1],
                               delta[2],  sine(c0X), sine(c1X), c0X,      c1X,
                               sine(c2P), sine(cXP), c2P,       cXP};
    float *z = node->zData + pyramid;
    for (int k = 0; k < 14; k++)
        z[k] = (float)values[k];
    O.store(z + 14);
    uP.store(z + 17);
    return 1;
}

// Code 0 for a vertical point: the height z at P solves N(w) + z D(w) = 0,
// both multilinear in the weights (each corner moves with its own weight),
// so their coefficients follow from the values at the eight weight
// triples of {0, 1}^3.
static void prepareGeneralHeight(const ztTerrain &t, const _ztTerrainRegisteredVertex *rv,
                                 _ztTerrainPtFaceTree *node)
{
    float q[3][3], d[3][3];
    finalCorners(t, node->face, q);
    faceDeltas(t, node->face, d);
    double N[8], D[8];
    for (int s = 0; s < 8; s++) {
        Vec3 c[3];
        for (int i = 0; i < 3; i++)
            c[i] = Vec3(q[i]) + Vec3(d[i]) * ((s >> i) & 1);
        const Vec3 n = (c[1] - c[0]).cross(c[2] - c[0]);
        D[s] = n.x[2];
        N[s] = n.x[0] * (rv->point[0] - c[0].x[0]) + n.x[1] * (rv->point[1] - c[0].x[1]) -
               n.x[2] * c[0].x[2];
    }
    // Coefficient of the product of the weights in set S: the alternating
    // sum of the values over the subsets of S.
    auto coefficient = [](const double *f, int S) {
        double sum = 0.0;
        for (int T = 0; T < 8; T++)
            if ((T & ~S) == 0)
                sum += ((__builtin_popcount(S ^ T) & 1) ? -1.0 : 1.0) * f[T];
        return sum;
    };
    // w0 w1 w2, w1 w2, w0 w2, w0 w1, w0, w1, w2, constant.
    static const int order[8] = {7, 6, 5, 3, 1, 2, 4, 0};
    for (int k = 0; k < 8; k++)
        node->zData[generalN + k] = (float)coefficient(N, order[k]);
    for (int k = 0; k < 7; k++)
        node->zData[generalD + k] = (float)coefficient(D, order[k + 1]);
}

void ztTerrain::preprocessTriangle2DForZcalculation(_ztTerrainRegisteredVertex *rv,
                                                    _ztTerrainPtFaceTree *node) const
{
    int code = calcOptimizationCode(rv, node);
    float q[3][3];
    finalCorners(*this, node->face, q);
    if (code == 1) {
        barycentric((double)q[1][0] - q[0][0], (double)q[1][1] - q[0][1],
                    (double)q[2][0] - q[0][0], (double)q[2][1] - q[0][1],
                    (double)rv->point[0] - q[0][0], (double)rv->point[1] - q[0][1],
                    node->zData + bary);
    } else if (code == 2) {
        float e1[3], e2[3], p[3], x[3];
        const float zero[3] = {0, 0, 0};
        for (int k = 0; k < 3; k++) {
            e1[k] = q[1][k] - q[0][k];
            e2[k] = q[2][k] - q[0][k];
            p[k] = rv->point[k] - q[0][k];
        }
        calcLinePlaneIntersection3D(zero, e1, e2, p, rv->down, x);
        int i, j;
        downAxes(rv->down, &i, &j);
        barycentric(e1[i], e1[j], e2[i], e2[j], x[i], x[j], node->zData + bary);
    } else if (code == 3 && !preparePyramid(*this, rv, node)) {
        code = 0;
    }
    if (code == 0 && rv->vertical)
        prepareGeneralHeight(*this, rv, node);
    node->optCode = code;
}

float ztTerrain::getPreprocessedTriangleZ(const _ztTerrainPtFaceTree *node,
                                          const float *w) const
{
    const float *n = node->zData + generalN, *d = node->zData + generalD;
    const double w0 = w[0], w1 = w[1], w2 = w[2];
    const double N = n[0] * w0 * w1 * w2 + n[1] * w1 * w2 + n[2] * w0 * w2 + n[3] * w0 * w1 +
                     n[4] * w0 + n[5] * w1 + n[6] * w2 + n[7];
    const double D =
        d[0] * w1 * w2 + d[1] * w0 * w2 + d[2] * w0 * w1 + d[3] * w0 + d[4] * w1 + d[5] * w2 + d[6];
    if (fabs(D) < 0.01)
        printf("getPreprocessedTriangleZ: down is too small.\n");
    return (float)(-N / D);
}

int ztTerrain::checkMaybeCollinearFace(int face) const
{
    float q[3][3], c[3][3];
    finalCorners(*this, face, q);
    coarseCorners(*this, face, c);
    return isCollinear2D(q[0], q[1], q[2]) || isCollinear2D(c[0], c[1], c[2]) ? 1 : 0;
}

void ztTerrain::nodePosition(const _ztTerrainRegisteredVertex *rv,
                             const _ztTerrainPtFaceTree *node, const float *w,
                             float *position) const
{
    const float *P = rv->point;
    if (w[0] == 0.0f && w[1] == 0.0f && w[2] == 0.0f) {
        std::copy(node->proj, node->proj + 3, position);
        return;
    }
    const ztTerrainFace &face = faces[node->face];
    float m[3][3];
    if (node->maybeCollinear) {
        morphedCorners(*this, node->face, w, m);
        if (!rv->vertical)
            printf("Face maybe collinear but Z != down.\n");
        position[0] = P[0];
        position[1] = P[1];
        position[2] = getPlanePointZ(m[0], m[1], m[2], P);
        return;
    }
    const float *b = node->zData + bary;
    switch (node->optCode) {
    case 0:
        if (rv->vertical) {
            position[0] = P[0];
            position[1] = P[1];
            position[2] = getPreprocessedTriangleZ(node, w);
        } else {
            morphedCorners(*this, node->face, w, m);
            calcLinePlaneIntersection3D(m[0], m[1], m[2], P, rv->down, position);
        }
        return;
    case 1: {
        double z = 0.0;
        for (int i = 0; i < 3; i++) {
            const ztTerrainVert &v = verts[face.vert[i]];
            z += b[i] * ((double)v.v0[2] + (double)w[i] * v.vd[2]);
        }
        position[0] = P[0];
        position[1] = P[1];
        position[2] = (float)z;
        return;
    }
    case 2:
        for (int k = 0; k < 3; k++) {
            double x = 0.0;
            for (int i = 0; i < 3; i++) {
                const ztTerrainVert &v = verts[face.vert[i]];
                x += b[i] * ((double)v.v0[k] + (double)w[i] * v.vd[k]);
            }
            position[k] = (float)x;
        }
        return;
    case 3: {
        const float *z = node->zData + pyramid;
        double rho[3];
        for (int i = 0; i < 3; i++)
            rho[i] = (double)w[i] * z[3 + i] + z[i];
        const double s0X = z[6], s1X = z[7], c0X = z[8], c1X = z[9], s2P = z[10], sXP = z[11],
                     c2P = z[12], cXP = z[13];
        const double t = rho[0] * rho[1] * (c0X * s1X + c1X * s0X) / (rho[1] * s1X + rho[0] * s0X);
        const double s = rho[2] * t * (c2P * sXP + cXP * s2P) / (t * sXP + rho[2] * s2P);
        for (int k = 0; k < 3; k++)
            position[k] = (float)(z[14 + k] + s * z[17 + k]);
        return;
    }
    default:
        printf("Unknown face optimization (%d)\n", node->optCode);
        std::copy(node->proj, node->proj + 3, position);
    }
}
