/*
 * Breaks a geometry set into points, lines and triangles, given as positions in its vertex
 * sequence. gsetGeometry() fetches the lists and forEachPrim() works out the positions without
 * reading a coordinate, so a caller uses the two together and looks positions up with coordAt().
 */
#include "prims.h"

namespace ztu {

bool gsetGeometry(ztGeoSet *gset, GSetGeometry &geom)
{
    void *list = nullptr;
    unsigned short *index = nullptr;
    ztGetGSetAttrLists(gset, ZTGS_COORD3, &list, &index);
    if (list == nullptr)
        return false;
    geom.coords = static_cast<const ztVec3 *>(list);
    geom.coordIndex = index;
    geom.texCoords = nullptr;
    geom.texIndex = nullptr;
    // With another binding there is no texture coordinate per vertex, and texCoords stays NULL for
    // callers to test.
    if (ztGetGSetAttrBind(gset, ZTGS_TEXCOORD2) == ZTGS_PER_VERTEX) {
        list = nullptr;
        index = nullptr;
        ztGetGSetAttrLists(gset, ZTGS_TEXCOORD2, &list, &index);
        geom.texCoords = static_cast<const ztVec2 *>(list);
        geom.texIndex = index;
    }
    return true;
}

void forEachPrim(ztGeoSet *gset, const std::function<void(int)> &point,
                 const std::function<void(int, int)> &line,
                 const std::function<void(int, int, int)> &tri)
{
    const int n = ztGetGSetNumPrims(gset);
    const int *lengths = ztGetGSetPrimLengths(gset);
    int v = 0;
    // A negative length counts by its size, so -5 means 5 vertices. Without a length list strips
    // and fans have length 0 and yield nothing.
    auto length = [&](int i) { return lengths ? (lengths[i] < 0 ? -lengths[i] : lengths[i]) : 0; };
    switch (ztGetGSetPrimType(gset)) {
    case ZTGS_POINTS:
        for (int i = 0; i < n; i++)
            point(v++);
        break;
    case ZTGS_LINES:
        for (int i = 0; i < n; i++, v += 2)
            line(v, v + 1);
        break;
    case ZTGS_LINESTRIPS:
    case ZTGS_FLAT_LINESTRIPS:
        for (int i = 0; i < n; i++) {
            const int len = length(i);
            for (int k = 0; k + 1 < len; k++)
                line(v + k, v + k + 1);
            v += len;
        }
        break;
    case ZTGS_TRIS:
    case ZTGS_WF_TRIS:
        for (int i = 0; i < n; i++, v += 3)
            tri(v, v + 1, v + 2);
        break;
    case ZTGS_QUADS:
    case ZTGS_WF_QUADS:
        // Vertices 0 to 3 give triangles (0, 1, 2) and (0, 2, 3), split along the diagonal from
        // the first corner.
        for (int i = 0; i < n; i++, v += 4) {
            tri(v, v + 1, v + 2);
            tri(v, v + 2, v + 3);
        }
        break;
    case ZTGS_TRISTRIPS:
    case ZTGS_FLAT_TRISTRIPS:
    case ZTGS_WF_TRISTRIPS:
    case ZTGS_FLAT_WF_TRISTRIPS:
        for (int i = 0; i < n; i++) {
            const int len = length(i);
            for (int k = 0; k + 2 < len; k++) {
                // Every second triangle of a strip runs the other way, so its first two vertices
                // are swapped to keep one winding: four vertices give (0, 1, 2) and (2, 1, 3).
                if (k & 1)
                    tri(v + k + 1, v + k, v + k + 2);
                else
                    tri(v + k, v + k + 1, v + k + 2);
            }
            v += len;
        }
        break;
    case ZTGS_POLYS:
    case ZTGS_WF_POLYS:
    case ZTGS_TRIFANS:
    case ZTGS_FLAT_TRIFANS:
    case ZTGS_WF_TRIFANS:
    case ZTGS_FLAT_WF_TRIFANS:
        // Polygons and fans alike share their first vertex: five vertices give (0, 1, 2), (0, 2,
        // 3) and (0, 3, 4).
        for (int i = 0; i < n; i++) {
            const int len = length(i);
            for (int k = 1; k + 1 < len; k++)
                tri(v, v + k, v + k + 1);
            v += len;
        }
        break;
    default:
        break;
    }
}

} // namespace ztu
