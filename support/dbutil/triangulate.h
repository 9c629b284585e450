// Polygons split into triangles: the geometry builder's splitting of one
// polygon, seen along its normal.
#ifndef ZTDU_TRIANGULATE_H
#define ZTDU_TRIANGULATE_H

#include <math.h>

#include <vector>

namespace ztdu {

struct V3 {
    double x, y, z;
};

inline V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double len(V3 a) { return sqrt(dot(a, a)); }

// Twice the signed area of triangle abc seen along the normal.
inline double turn(const std::vector<V3> &p, int a, int b, int c, V3 normal)
{
    return dot(cross(sub(p[b], p[a]), sub(p[c], p[a])), normal);
}

// The triangles of the polygon p (counter-clockwise about normal) as
// corner triples, each wound as the polygon; sets concave when some
// corner turns against the normal. Corners at the place of the corner
// before them (zero-length edges) are left out first. A convex polygon is
// a fan from its first corner. A concave one is clipped ear by ear: while
// more than three corners are left, an ear (a corner that turns left and
// whose triangle holds no other corner left, on its edges included, and
// no corner at the place of one of its own with an edge leaving into it)
// is cut off, the one of the smallest index in a polygon of up to 1,024
// corners, the one whose new side is the shortest in a larger one; a
// corner where the outline turns back to where it came from goes without
// a triangle. An outline that passes one place twice (a keyhole: a hole
// reached by a slit of no width; a corner given twice, or lying on
// another edge) is split into triangles that cover exactly what it
// bounds: where no ear is left, corners on a triangle's sides bar it only
// by an edge leaving into it. What has still no ear left (a polygon that
// crosses itself) goes as a fan of the corners left, in their order. A
// simple polygon takes time about n log n; any polygon takes work bounded
// by a multiple of that, past which the corners left are fanned.
std::vector<int> splitPolygon(const std::vector<V3> &p, V3 normal, bool &concave);

} // namespace ztdu

#endif
