// The corners, down directions and normals the terrain's point,
// projection and containment queries share.
#include "terrain/queries.h"

#include "terrain/predicates.h"

#include <algorithm>
#include <math.h>
#include <stdio.h>

using namespace zt_terrain;

namespace zt_terrain {

void finalCorners(const ztTerrain &t, int f, float q[3][3])
{
    for (int i = 0; i < 3; i++)
        std::copy(finalCorner(t, f, i), finalCorner(t, f, i) + 3, q[i]);
}

void faceDeltas(const ztTerrain &t, int f, float d[3][3])
{
    // A corner whose vertex morphs at another level than the face gets zero deltas, so
    // coarseCorners leaves it at its final position.
    const ztTerrainFace &face = t.faces[f];
    for (int i = 0; i < 3; i++) {
        const int v = face.vert[i];
        const bool morphs = t.getVertexMorphLevel(v) == face.level;
        for (int k = 0; k < 3; k++)
            d[i][k] = morphs ? t.verts[v].vd[k] : 0.0f;
    }
}

void coarseCorners(const ztTerrain &t, int f, float q[3][3])
{
    float d[3][3];
    finalCorners(t, f, q);
    faceDeltas(t, f, d);
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            q[i][k] += d[i][k];
}

void morphedCorners(const ztTerrain &t, int f, const float *w, float q[3][3])
{
    // Unlike faceDeltas this applies vd whatever the vertex's morph level, so a corner that must
    // stay at v0 needs a weight of 0.
    for (int i = 0; i < 3; i++) {
        const ztTerrainVert &v = t.verts[t.faces[f].vert[i]];
        for (int k = 0; k < 3; k++)
            q[i][k] = v.v0[k] + w[i] * v.vd[k];
    }
}

int normaliseDown(const float *down, float out[3], const char *who)
{
    static const float vertical[3] = {0.0f, 0.0f, -1.0f};
    if (down == NULL) {
        std::copy(vertical, vertical + 3, out);
    } else {
        const double s = Vec3(down).dot(Vec3(down));
        // Both limits are on the squared length: 0.01 means a length of 0.1. A vector of length
        // 1.004 has s = 1.008 and is copied unscaled, so the result is only nearly of unit length;
        // (0, 0, -2) has s = 4 and is halved.
        if (s < 0.01) {
            printf("%s : down vector for query point is too small\n", who);
            std::copy(vertical, vertical + 3, out);
        } else if (fabs(s - 1.0) > 0.01) {
            (Vec3(down) * (1.0 / sqrt(s))).store(out);
        } else {
            std::copy(down, down + 3, out);
        }
    }
    // The sign of z is not looked at, so (0, 0, 1) counts as vertical too.
    return out[0] == 0.0f && out[1] == 0.0f ? 1 : 0;
}

void facingNormal(const float *a, const float *b, const float *c, const float *down,
                  float out[3])
{
    Vec3 n = (Vec3(b) - Vec3(a)).cross(Vec3(c) - Vec3(a));
    // Corners on a line give a zero cross product, which must be caught before the division by its
    // length.
    if (n.length() == 0.0) {
        out[0] = out[1] = 0.0f;
        out[2] = 1.0f;
        return;
    }
    n = n * (1.0 / n.length());
    if (n.dot(Vec3(down)) > 0.0)
        n = n * -1.0;
    n.store(out);
}

bool lineInTriangle(const float *a, const float *b, const float *c, const float *point,
                    const float *down, int vertical)
{
    if (isVectorParallelToTriangle(a, b, c, down))
        return false;
    return vertical ? isVertexInTriangle2D(a, b, c, point) != 0
                    : isLineIntersectsTriangle3D(a, b, c, point, down) != 0;
}

int holding(const float *a, const float *b, const float *c, const float *point,
            const float *down, int vertical)
{
    if (!lineInTriangle(a, b, c, point, down, vertical))
        return HoldsNot;
    const float *corner[3] = {a, b, c};
    bool positive = true, negative = true;
    for (int i = 0; i < 3; i++) {
        const float *s = corner[i], *e = corner[(i + 1) % 3];
        // For the vertical case with corners (0,0), (1,0), (0,1) and point (0.25,0.25) the
        // measures are -0.25, -0.5 and -0.25: all negative, so the point is held exactly.
        const double m = vertical ? ((double)point[0] - s[0]) * ((double)e[1] - s[1]) -
                                        ((double)point[1] - s[1]) * ((double)e[0] - s[0])
                                  : turnDirection3D(s, e, point, down);
        // A measure of 0 leaves both flags standing, so a point on an edge is held exactly, and
        // either winding of the corners is accepted.
        positive = positive && m >= 0.0;
        negative = negative && m <= 0.0;
    }
    return positive || negative ? HoldsExactly : HoldsInBand;
}

int holdingOf(double smallest, double band)
{
    // With a band of 0.001, 0 is exact, -0.0005 is in the band and -0.01 is outside.
    return smallest >= 0.0 ? HoldsExactly : smallest >= -band ? HoldsInBand : HoldsNot;
}

float faceBand(const float fin[3][3], const float coarse[3][3], int vertical)
{
    // Far above the rounding of the measures (a few parts in 10^7 of the
    // square of the side), far below anything a viewer could see.
    const double part = 1e-5;
    double side = 0.0;
    for (const auto *q : {fin, coarse})
        for (int i = 0; i < 3; i++) {
            const Vec3 e = Vec3(q[(i + 1) % 3]) - Vec3(q[i]);
            // side is a squared length: a longest side of 100 gives 10000 and a band of 0.1.
            side = std::max(side, e.x[0] * e.x[0] + e.x[1] * e.x[1] +
                                      (vertical ? 0.0 : e.x[2] * e.x[2]));
        }
    return (float)(part * side);
}

} // namespace zt_terrain
