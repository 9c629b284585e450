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

// How a face holds a registered point, from best to worst: exactly (the
// line crosses it, edges included, computed in double without
// tolerance), only within a tolerance band around its edges, not at all.
// Where two faces pass, the one that holds the point exactly answers.
enum Holding { HoldsNot = 0, HoldsInBand = 1, HoldsExactly = 2 };

// lineInTriangle, told apart as exact or within the predicates' band.
int holding(const float *a, const float *b, const float *c, const float *point,
            const float *down, int vertical);

// The same for the signed edge measures of a face (cross products in x,
// y, or triple products along down, all of one orientation when the
// face holds the point): the smallest against zero and against -band.
int holdingOf(double smallest, double band);

// The band of a face, in the units of its edge measures: a fixed part of
// the square of its longest side (in x, y for a vertical point) over its
// final and coarse corners.
float faceBand(const float fin[3][3], const float coarse[3][3], int vertical);

// The smallest edge measure of the preprocessed inclusion test of a
// node's face displayed with the weights, without its band.
double inclusionMargin(const _ztTerrainPtFaceTree *node, const float *w);

// Whether face f is usable by the queries: an id of the forest not marked
// ZTASD_FACE_NOQUERY.
inline bool queryable(const ztTerrain &t, int f)
{
    return f >= 0 && f < t.numFaces && !(t.faces[f].m & ZTASD_FACE_NOQUERY);
}

} // namespace zt_terrain

#endif
