// What the terrain's point, projection and containment queries share:
// the corners of a face at its final, coarse and morphed positions, down
// directions and unit normals.
#ifndef ZT_TERRAIN_QUERIES_H
#define ZT_TERRAIN_QUERIES_H

#include <ztTerrain.h>

namespace zt_terrain {

// Corner i of face f at its final position.
inline const float *finalCorner(const ztTerrain &t, int f, int i)
{
    return t.verts[t.faces[f].vert[i]].v0.vec;
}

// The three final corners of face f, copied.
void finalCorners(const ztTerrain &t, int f, float q[3][3]);

// The morph deltas of face f's corners: a corner's vd when it morphs at
// the face's level, else zero.
void faceDeltas(const ztTerrain &t, int f, float d[3][3]);

// The coarse corners: final plus delta.
void coarseCorners(const ztTerrain &t, int f, float q[3][3]);

// The corners as displayed with the weights: v0 + w vd.
void morphedCorners(const ztTerrain &t, int f, const float *weights, float q[3][3]);

// A query's down direction: NULL is (0, 0, -1); one of squared length
// below 0.01 prints "<who> : down vector for query point is too small\n"
// and becomes (0, 0, -1); one more than 1% from unit length is divided by
// its length. Answers 1 when the result is vertical (x and y exactly 0).
int normaliseDown(const float *down, float out[3], const char *who);

// The unit normal of the three corners turned against `down` (its dot
// product with down not positive); (0, 0, 1) when they lie on a line.
void facingNormal(const float *a, const float *b, const float *c, const float *down,
                  float out[3]);

// Whether the point's query line crosses the triangle: in x, y for a
// vertical point, else along down; never for a triangle parallel to down.
bool lineInTriangle(const float *a, const float *b, const float *c, const float *point,
                    const float *down, int vertical);

// Whether face f is usable by the queries: an id of the forest not marked
// ZTASD_FACE_NOQUERY.
inline bool queryable(const ztTerrain &t, int f)
{
    return f >= 0 && f < t.numFaces && !(t.faces[f].m & ZTASD_FACE_NOQUERY);
}

} // namespace zt_terrain

#endif
