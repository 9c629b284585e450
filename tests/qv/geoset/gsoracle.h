// An independent walk over a geometry set's primitives, as a drawing
// would visit them: every primitive a strip, fan or polygon breaks into,
// with the vertex slots it uses. Counts, ranges and bounds are checked
// against what this walk produces.
#ifndef ZT_TESTS_QV_GEOSET_GSORACLE_H
#define ZT_TESTS_QV_GEOSET_GSORACLE_H

#include <ztGeoSet.h>

#include <cstdlib>
#include <vector>

namespace gstest {

struct Walk {
    int slots = 0;                      // vertex slots the primitives own
    std::vector<std::vector<int>> prims; // points, segments or triangles
};

// Triangles for triangle types, segments for line types, points for
// points; hidden strips (negative lengths) are walked like the others.
inline Walk walk(int type, int n, const int *lengths)
{
    Walk w;
    int &s = w.slots;
    auto strip = [&](int i) { return lengths ? std::abs(lengths[i]) : 0; };
    for (int i = 0; i < n; i++) {
        switch (type) {
        case ZTGS_POINTS:
            w.prims.push_back({s});
            s += 1;
            break;
        case ZTGS_LINES:
            w.prims.push_back({s, s + 1});
            s += 2;
            break;
        case ZTGS_TRIS:
        case ZTGS_WF_TRIS:
            w.prims.push_back({s, s + 1, s + 2});
            s += 3;
            break;
        case ZTGS_QUADS:
        case ZTGS_WF_QUADS:
            w.prims.push_back({s, s + 1, s + 2});
            w.prims.push_back({s, s + 2, s + 3});
            s += 4;
            break;
        case ZTGS_LINESTRIPS:
        case ZTGS_FLAT_LINESTRIPS: {
            int l = strip(i);
            for (int j = 1; j < l; j++)
                w.prims.push_back({s + j - 1, s + j});
            s += l;
            break;
        }
        case ZTGS_TRIFANS:
        case ZTGS_FLAT_TRIFANS:
        case ZTGS_WF_TRIFANS:
        case ZTGS_FLAT_WF_TRIFANS:
        case ZTGS_POLYS:
        case ZTGS_WF_POLYS: {
            int l = strip(i);
            for (int j = 2; j < l; j++)
                w.prims.push_back({s, s + j - 1, s + j});
            s += l;
            break;
        }
        default: { // triangle strips
            int l = strip(i);
            for (int j = 2; j < l; j++)
                w.prims.push_back({s + j - 2, s + j - 1, s + j});
            s += l;
            break;
        }
        }
    }
    return w;
}

inline bool isLineOrPointType(int type)
{
    return type == ZTGS_POINTS || type == ZTGS_LINES || type == ZTGS_LINESTRIPS ||
           type == ZTGS_FLAT_LINESTRIPS;
}

inline bool isFlatType(int type)
{
    return type == ZTGS_FLAT_LINESTRIPS || type == ZTGS_FLAT_TRISTRIPS ||
           type == ZTGS_FLAT_TRIFANS || type == ZTGS_FLAT_WF_TRISTRIPS ||
           type == ZTGS_FLAT_WF_TRIFANS;
}

} // namespace gstest

#endif
