// Pieces the terrain's source files share: the fault check of faces and
// vertices (the whole forest and every tile use the same rules), the
// arrays the terrain allocates in its arena, and the walk of the forest.
#ifndef ZT_TERRAIN_TERRAINPRIV_H
#define ZT_TERRAIN_TERRAINPRIV_H

#include <ztMemory.h>
#include <ztTerrain.h>

#include <stddef.h>

namespace zt_terrain {

// Faces per block of a face group, and the room a block has.
constexpr int groupBlockFaces = 9000;
constexpr int groupBlockRoom = 9010;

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
