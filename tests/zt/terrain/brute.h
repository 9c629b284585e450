// The queries' brute force in double: triangles of the finest surface or
// of an evaluation's output, and the crossings of a line with them.
#ifndef ZT_TESTS_ZT_TERRAIN_BRUTE_H
#define ZT_TESTS_ZT_TERRAIN_BRUTE_H

#include <ztTerrain.h>

#include <array>
#include <vector>

namespace terraintest {

struct D3 {
    double x, y, z;
    D3 operator+(const D3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    D3 operator-(const D3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    D3 operator*(double k) const { return {x * k, y * k, z * k}; }
    double dot(const D3 &o) const { return x * o.x + y * o.y + z * o.z; }
    D3 cross(const D3 &o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
};
inline D3 d3(const float *v) { return {v[0], v[1], v[2]}; }

using Tri = std::array<D3, 3>;

// The faces without resident children under the base faces, those left
// out of queries (and their descendants) left out, at their final
// corners.
std::vector<Tri> finestTriangles(const ztTerrain *terrain);

// The triangles evaluation k drew, corners as drawn.
std::vector<Tri> displayedTriangles(ztTerrain *terrain, int k);

// Where the line o + t d crosses the triangle, edges widened by `slack` in
// barycentric units; false where it passes beside it or along it.
bool crossing(const Tri &tri, const D3 &o, const D3 &d, double slack, double *t);

// The unit normal of the triangle, turned against d.
D3 facing(const Tri &tri, const D3 &d);

} // namespace terraintest

#endif
