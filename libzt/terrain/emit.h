// Crack-free emission, shared by the draw routines of the output: the
// value functions that place a face's vertices and attribute values into
// the current geoset, morphed with each vertex's weight, and the one
// emission routine (instantiated per set of index lists) that appends the
// face to the geoset's triangle strips. A coarse face takes the
// refinement vertices of its finer neighbours into its own triangles,
// split by a fixed pattern of its 3-bit split mask; faces not split are
// chained into strips by their strip ids.
#ifndef ZT_TERRAIN_EMIT_H
#define ZT_TERRAIN_EMIT_H

#include "terrain/terrainpriv.h"

namespace zt_terrain {

// base + w * delta, component by component; a weight of exactly 0 copies
// the base.
template <int Width>
inline void morphValue(const float *pair, float w, float *out)
{
    if (w == 0.0f) {
        for (int k = 0; k < Width; k++)
            out[k] = pair[k];
    } else {
        for (int k = 0; k < Width; k++)
            out[k] = pair[k] + w * pair[Width + k];
    }
}

// The strips of a split face: slots 0-2 the corners, 3 + i the
// refinement vertex of edge i; a second strip only for mask 7. Read with
// the strip rule (every second triangle turned), every triangle keeps
// the face's winding and the triangles cover the face once.
struct SplitPattern {
    int count;
    unsigned char slots[5];
    int count2;
    unsigned char slots2[3];
};
constexpr SplitPattern splitPatterns[8] = {
    {0, {}, 0, {}},
    {4, {1, 2, 3, 0}, 0, {}},
    {4, {2, 0, 4, 1}, 0, {}},
    {5, {1, 4, 3, 2, 0}, 0, {}},
    {4, {0, 1, 5, 2}, 0, {}},
    {5, {0, 3, 5, 1, 2}, 0, {}},
    {5, {2, 5, 4, 0, 1}, 0, {}},
    {5, {0, 3, 5, 4, 2}, 3, {3, 1, 4}},
};

} // namespace zt_terrain

inline int ztTerrain::compV(int v, int &count, unsigned short &slot, float w)
{
    ztTerrainVertState &state = vertState[v];
    if (state.stamp == outPass && (state.flags & zt_terrain::vertPlaced)) {
        slot = vertOutIndex[v];
        return 0;
    }
    const ztTerrainVert &x = verts[v];
    float *c = curCoords + 3 * (size_t)count;
    if (w == 0.0f) {
        c[0] = x.v0[0];
        c[1] = x.v0[1];
        c[2] = x.v0[2];
    } else {
        c[0] = x.v0[0] + w * x.vd[0];
        c[1] = x.v0[1] + w * x.vd[1];
        c[2] = x.v0[2] + w * x.vd[2];
    }
    vertOutIndex[v] = slot = (unsigned short)count;
    state.flags |= zt_terrain::vertPlaced;
    state.stamp = outPass;
    count++;
    return 1;
}

inline void ztTerrain::compN(int record, int &count, unsigned short &slot, float w)
{
    zt_terrain::morphValue<3>(perVertexAttrs + (size_t)record * vertexStride + vertexOffset[0], w,
                              curNormals + 3 * (size_t)count);
    slot = (unsigned short)count++;
}

inline void ztTerrain::compC(int record, int &count, unsigned short &slot, float w)
{
    zt_terrain::morphValue<4>(perVertexAttrs + (size_t)record * vertexStride + vertexOffset[1], w,
                              curColors + 4 * (size_t)count);
    slot = (unsigned short)count++;
}

inline void ztTerrain::compT(int record, int &count, unsigned short &slot, float w)
{
    zt_terrain::morphValue<2>(perVertexAttrs + (size_t)record * vertexStride + vertexOffset[2], w,
                              curTexCoords + 2 * (size_t)count);
    slot = (unsigned short)count++;
}

inline void ztTerrain::compoN(int &count, float w)
{
    zt_terrain::morphValue<3>(overallAttrs + overallOffset[0], w, curNormals + 3 * (size_t)count);
    count++;
}

inline void ztTerrain::compoC(int &count, float w)
{
    zt_terrain::morphValue<4>(overallAttrs + overallOffset[1], w, curColors + 4 * (size_t)count);
    count++;
}

inline void ztTerrain::compoT(int &count, float w)
{
    zt_terrain::morphValue<2>(overallAttrs + overallOffset[2], w, curTexCoords + 2 * (size_t)count);
    count++;
}

template <bool N, bool C, bool T>
inline void ztTerrain::emitFace(int p, int f, int mask, int *stripOpen, long long *expected,
                                const ztTerrainSlots &s)
{
    unsigned short *const vi = curIndex[0], *const ni = curIndex[1], *const ci = curIndex[2],
                          *const ti = curIndex[3];
    int n = numIndex;
    int prims = cursor.numPrims;
    auto put = [&](int slot) {
        vi[n] = s.v[slot];
        if (N)
            ni[n] = s.n[slot];
        if (C)
            ci[n] = s.c[slot];
        if (T)
            ti[n] = s.t[slot];
        n++;
        curLengths[prims]++;
    };
    auto strip = [&](const unsigned char *slots, int count) {
        curLengths[prims] = 0;
        for (int k = 0; k < count; k++)
            put(slots[k]);
        prims++;
    };
    const ztTerrainFace &face = faces[f];
    if (mask != 0) {
        if (*stripOpen) {
            prims++;
            *stripOpen = 0;
        }
        const zt_terrain::SplitPattern &pattern = zt_terrain::splitPatterns[mask];
        strip(pattern.slots, pattern.count);
        if (pattern.count2)
            strip(pattern.slots2, pattern.count2);
    } else if (*stripOpen && face.tsid == *expected &&
               faces[curFaces[p - 1]].level == face.level) {
        // The next triangle of the open strip.
        put(2);
        ++*expected;
    } else {
        if (*stripOpen) {
            prims++;
            *stripOpen = 0;
        }
        // A strip runs on only to the face with the next strip id of the
        // same level, when it comes next in the list.
        const int next = curFaces[p + 1];
        static const unsigned char corners[3] = {0, 1, 2};
        curLengths[prims] = 0;
        for (int k = 0; k < 3; k++)
            put(corners[k]);
        if ((face.tsid & 1) || next == -1 || faces[next].tsid != face.tsid + 1 ||
            faces[next].level != face.level) {
            prims++;
        } else {
            *stripOpen = 1;
            *expected = face.tsid + 1LL;
        }
    }
    numIndex = n;
    cursor.numPrims = prims;
}

#endif
