// The primitives of a geometry set, one at a time, as vertex numbers into
// its coordinate (and texture-coordinate) lists, whatever its primitive
// type, strip lengths and index lists.
#ifndef ZTU_PRIMS_H
#define ZTU_PRIMS_H

#include <ztGeoSet.h>
#include <ztVec2.h>
#include <ztVec3.h>

#include <functional>

namespace ztu {

struct GSetGeometry {
    const ztVec3 *coords = nullptr;
    const unsigned short *coordIndex = nullptr;
    const ztVec2 *texCoords = nullptr; // per vertex only, else NULL
    const unsigned short *texIndex = nullptr;
};

// Reads the lists of gset; false when it has no coordinates.
bool gsetGeometry(ztGeoSet *gset, GSetGeometry &geom);

// Calls point(v), line(v0, v1) or tri(v0, v1, v2) with vertex numbers
// (positions in the vertex sequence; map them through the index lists
// with coordAt and texIndex) for every primitive of gset.
void forEachPrim(ztGeoSet *gset, const std::function<void(int)> &point,
                 const std::function<void(int, int)> &line,
                 const std::function<void(int, int, int)> &tri);

inline const ztVec3 &coordAt(const GSetGeometry &g, int v)
{
    return g.coords[g.coordIndex ? g.coordIndex[v] : v];
}

} // namespace ztu

#endif
