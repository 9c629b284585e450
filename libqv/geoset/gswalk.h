// The triangle walk of intersection and of the triangle cache: every
// triangle of a set in order, as positions into its coordinate list.
#ifndef QV_GEOSET_GSWALK_H
#define QV_GEOSET_GSWALK_H

#include <ztGeoSet.h>

#include <stdlib.h>

namespace qv {

// Coordinate v of a coordinate list (3 floats each).
inline ztVec3 gsCoord(const float *coords, long long v)
{
    ztVec3 p;
    p.set(coords[3 * v], coords[3 * v + 1], coords[3 * v + 2]);
    return p;
}

// Calls f(prim, tri, v0, v1, v2) for every triangle of the walk with the
// coordinate positions of its corners in the walk's order (through the
// coordinate index list of an indexed set); the walk stops when f answers
// false. Triangles and quads take their fixed vertex counts; strips take
// (j, j+1, j+2) for even j and (j+1, j, j+2) for odd j; fans and polygons
// (0, j+1, j+2). Hidden strips are walked like the others, every
// primitive moves the walk on by its own vertices, and a strip type
// without lengths has no triangles. Points and lines have none.
template <typename F>
void gsWalkTris(const ztGeoSet *g, F f)
{
    const int n = g->numPrims;
    if (n <= 0)
        return;
    const unsigned short *index = g->qv_isIndexed() ? g->coordIndex : NULL;
    auto at = [index](long long v) { return index != NULL ? (long long)index[v] : v; };
    auto tri = [&](int prim, int t, long long a, long long b, long long c) {
        return f(prim, t, at(a), at(b), at(c));
    };
    switch (g->primType) {
    case ZTGS_TRIS:
    case ZTGS_WF_TRIS:
        for (int i = 0; i < n; i++) {
            long long b = 3LL * i;
            if (!tri(i, 0, b, b + 1, b + 2))
                return;
        }
        return;
    case ZTGS_QUADS:
    case ZTGS_WF_QUADS:
        for (int i = 0; i < n; i++) {
            long long b = 4LL * i;
            if (!tri(i, 0, b, b + 1, b + 3) || !tri(i, 1, b + 3, b + 1, b + 2))
                return;
        }
        return;
    case ZTGS_TRISTRIPS:
    case ZTGS_FLAT_TRISTRIPS:
    case ZTGS_WF_TRISTRIPS:
    case ZTGS_FLAT_WF_TRISTRIPS:
    case ZTGS_POLYS:
    case ZTGS_TRIFANS:
    case ZTGS_FLAT_TRIFANS:
    case ZTGS_WF_POLYS:
    case ZTGS_WF_TRIFANS:
    case ZTGS_FLAT_WF_TRIFANS: {
        const int *lengths = g->primLengths;
        if (lengths == NULL)
            return;
        const int t = g->primType;
        const bool strip = t == ZTGS_TRISTRIPS || t == ZTGS_FLAT_TRISTRIPS ||
                           t == ZTGS_WF_TRISTRIPS || t == ZTGS_FLAT_WF_TRISTRIPS;
        long long first = 0;
        for (int i = 0; i < n; i++) {
            long long len = llabs((long long)lengths[i]);
            for (long long j = 0; j + 3 <= len; j++) {
                long long v = first + j;
                bool go = !strip  ? tri(i, (int)j, first, v + 1, v + 2)
                          : j & 1 ? tri(i, (int)j, v + 1, v, v + 2)
                                  : tri(i, (int)j, v, v + 1, v + 2);
                if (!go)
                    return;
            }
            first += len;
        }
        return;
    }
    default:
        return;
    }
}

} // namespace qv

#endif
