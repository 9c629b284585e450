// What the intersection tests share: random geometry sets of every
// primitive type that intersections walk, with the lines that describe
// them to the oracle, and segment sets.
#ifndef ZT_TESTS_ZT_ISECT_ISECTTEST_H
#define ZT_TESTS_ZT_ISECT_ISECTTEST_H

#include "walks.h"

#include <random>
#include <string>
#include <vector>

namespace isecttest {

using walktest::Lines;

// A set of `type` (ZTGS_TRIS, _QUADS, _TRISTRIPS, _TRIFANS or _POLYS) of
// nprims primitives near `centre`, within `size` of it; quads and polygons
// are convex and flat. The oracle's description (mapped to the world by
// m) is appended to lines.
ztGeoSet *randomSet(int type, int nprims, const ztVec3 &centre, float size, std::mt19937 &rng,
                    const ztMatrix &m, Lines *lines);

// A set of one triangle.
ztGeoSet *triangle(const ztVec3 &a, const ztVec3 &b, const ztVec3 &c);
// A geode holding an axis-aligned square at height z over [lo, hi]^2 in
// x and y (two triangles).
ztGeode *square(float lo, float hi, float z, const char *name = nullptr);

using walktest::request;
using walktest::segment;

// "G px py pz dx dy dz len" for the oracle.
std::string segLine(const ztSeg &seg);

// The oracle's answer lines for `mode`.
Lines oracle(const std::string &mode, const Lines &input);

} // namespace isecttest

#endif
