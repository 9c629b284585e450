// Pieces the terrain's source files share: the fault check of faces and
// vertices (the whole forest and every tile use the same rules), the
// arrays the terrain allocates in its arena, and the walk of the forest.
#ifndef ZT_TERRAIN_TERRAINPRIV_H
#define ZT_TERRAIN_TERRAINPRIV_H

#include <ztGeoSet.h>
#include <ztMemory.h>
#include <ztTerrain.h>

#include <stddef.h>

namespace zt_terrain {

// Faces per block of a face group, and the room a block has.
constexpr int groupBlockFaces = 9000;
constexpr int groupBlockRoom = 9010;

// Bindings of the attribute kinds.
constexpr int bindOverall = 64;
constexpr int bindPerVertex = 128;

// Per kind (normal, colour, texture coordinate): its bit, the floats of
// its base-and-delta pair, the floats of one output value, its geoset
// attribute.
constexpr int kindBit(int k) { return ZTASD_NORMALS << k; }
constexpr int pairWidth[3] = {6, 8, 4};
constexpr int valueWidth[3] = {3, 4, 2};
constexpr int kindAttr[3] = {ZTGS_NORMAL3, ZTGS_COLOR4, ZTGS_TEXCOORD2};

// Vertices each array of an output geoset holds, and the index entries
// a geoset is asked for: a block of 9000 faces places at most 6 vertices
// and emits at most 8 entries per face.
constexpr int poolVertices = 65000;
constexpr int poolIndices = 72030;

// A vertex's flags, valid while its stamp is the pass's.
constexpr unsigned char vertSplit = 1;     // a face owning it as refinement vertex was refined
constexpr unsigned char vertEvaluated = 2; // its weight is this pass's
constexpr unsigned char vertCoarse = 4;    // on an edge of a face output unrefined, or morphing
constexpr unsigned char vertZero = 8;      // weight exactly 0
constexpr unsigned char vertOne = 16;      // weight exactly 1
constexpr unsigned char vertPlaced = 32;   // in the geoset its stamp names
constexpr unsigned char vertHeld = 64;     // on an edge of a face output unrefined

// The weight a vertex is shown with: a split vertex held by a coarse face
// sits on the coarse edge, for every face that uses it.
inline float shownWeight(const ztTerrainVertState &state)
{
    return (state.flags & (vertSplit | vertHeld)) == (vertSplit | vertHeld) ? 1.0f : state.weight;
}

// faceFlags bits, valid while the face's stamp is the pass's: box inside
// plane i (1 << i), inside every plane, output in the pass.
constexpr unsigned short faceInside = 0x80;
constexpr unsigned short faceOutput = 0x40;
constexpr unsigned short faceValid = ZTASD_FACE_VALID0 | ZTASD_FACE_VALID1 | ZTASD_FACE_VALID2;

// The limits a face of the forest must keep.
struct ForestLimits {
    int numFaces;   // faces the ids may name
    int numVerts;   // vertices the ids may name
    int numBase;    // base faces: their level is 0
    int numRecords; // per-vertex attribute records
    bool attrs;     // some kind is bound per vertex
};

// Writes the first fault of face `id` into why and answers false; true
// when the face keeps every limit: corners in range, refinement vertices
// -1 or in range, children -1 or after the face and in range, level 0 to
// 49 (0 for a base face), attribute records in range when some kind is
// bound per vertex.
bool faceIsSound(const ztTerrainFace &face, int id, const ForestLimits &limits, char *why,
                 size_t size);

// The same for the owners of a vertex read from a tile: -1 or a face.
bool vertIsSound(const ztTerrainVert &vert, int id, int numFaces, char *why, size_t size);

// A face that draws nothing, has no children or refinement vertices and
// is ignored by the queries: what a block holds until a tile fills it.
ztTerrainFace placeholderFace();

// n elements of `size` bytes, zeroed, in `arena`; NULL when the bytes do
// not fit a memory block or cannot be had.
void *allocArray(long long n, size_t size, void *arena);

// Child c of face f, when the walks follow it: after f and in range.
inline bool followChild(int f, int c, int numFaces)
{
    return c > f && c < numFaces;
}

// Depth-first walk from face f at `level`: visit(f, level) runs for every
// face reached, in the order of the child lists, a face listed twice being
// reached twice. The walk follows only children with larger ids, stops at
// the deepest level and walks on from any face at most twice (`walks`,
// one counter per face, counts), which bounds a forest whose children are
// shared without changing what two visits already decided.
template <class Visit>
void walkForest(const ztTerrainFace *faces, int numFaces, int f, int level, unsigned char *walks,
                Visit &visit)
{
    visit(f, level);
    if (walks[f] >= 2 || level + 1 >= ZTASD_MAX_LODS)
        return;
    walks[f]++;
    for (int c : faces[f].child)
        if (followChild(f, c, numFaces))
            walkForest(faces, numFaces, c, level + 1, walks, visit);
}

} // namespace zt_terrain

#endif
