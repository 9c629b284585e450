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
// a fan from its first corner. A concave one, or one that turns back on
// itself, is clipped ear by ear: while more than three corners are left,
// an ear (a corner that turns left whose triangle lies wholly in what the
// outline bounds: no corner inside it, no edge crossing into it, and the
// outline winding once about its inside) is cut off, the one of the
// smallest index in a polygon of up to 1,024 corners, the one whose new
// side is the shortest in a larger one; a corner where the outline turns
// back the way it came goes without a triangle. An outline that does not
// cross itself, however often it passes one place (keyholes of any
// nesting, slits and spikes of no width in line with corners, corners
// given twice or in line, many corners at one place), is split into
// triangles that cover exactly what it bounds, none turned back. The
// tests decide exactly where the corners lie first, then allow each
// corner what single precision may have moved it by (two steps of a
// float at its largest coordinate), then eight times that. What has still
// no ear left (a polygon that crosses itself) goes as a fan of the
// corners left, in their order. A polygon that does not cross itself
// takes time about n log n; any polygon takes work bounded by a multiple
// of that (256 n log2 n), past which the corners left are fanned, and one
// found to cross itself (two of its edges crossing, or the outline
// winding about a point three times or more, or twice the wrong way) a
// much smaller multiple (16 n log2 n). Among the triangles may be some
// whose corners lie in line seen along the normal but for the rounding
// of double precision there (which may turn them either way): the
// builder leaves out those that stand out of the polygon's plane by no
// more than single precision's rounding of their corners, and keeps
// every other triangle, however thin beside the polygon.
std::vector<int> splitPolygon(const std::vector<V3> &p, V3 normal, bool &concave);

} // namespace ztdu

#endif
