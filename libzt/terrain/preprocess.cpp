// ztTerrain's preprocessing: the owners of refinement vertices (and the
// face adjacency and morph levels that follow from them), child counts,
// the strip order of output faces, the face groups of the output and the
// printed face tree.
#include <ztTerrain.h>

#include <ztNotify.h>

#include "terrain/terrainpriv.h"

#include <algorithm>
#include <string.h>

using namespace zt_terrain;

namespace {

// One walk counter per face, for a walk of the forest; NULL (after a
// warning) when it cannot be had.
unsigned char *walkCounters(int numFaces, void *arena, const char *who)
{
    // At least one counter is requested even for zero faces, so a NULL result means the allocation
    // failed and not that there was nothing to walk. The caller owns the array and releases it
    // with ztMemory::free.
    unsigned char *walks = (unsigned char *)allocArray(std::max(numFaces, 1), 1, arena);
    if (walks == NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztTerrain::%s() cannot walk %d faces.", who,
                 numFaces);
    return walks;
}

} // namespace

// Must run after the face tables change, since neighbour queries and groupFaces read what it
// derives. Nothing is derived unless the forest check passes, because the steps after it index the
// tables directly.
void ztTerrain::reconfig()
{
    gsidWarned = 0;
    if (!zt_checkForest())
        return;
    preprocessFaceNeighbors();
    // The counts below are increments, so they have to start from zero on each call. A count of 0
    // is what later tells groupFaces that a face has no finer faces beneath it.
    memset(faceChildCount, 0, (size_t)numFaces * sizeof *faceChildCount);
    for (int f = 0; f < numFaces; f++)
        for (int c : faces[f].child)
            if (c != -1)
                faceChildCount[f]++;
}

namespace {

// Records each face walked from faces first .. last - 1 as an owner of its
// refinement vertices; a third owner is refused.
void walkOwners(ztTerrain &t, int first, int last, unsigned char *walks)
{
    // The first owner goes into slot 0 and the second into slot 1, in walk order. Nothing is
    // cleared here: slots must hold -1 beforehand, and a face recorded twice for the same vertex
    // would take both slots itself.
    auto owners = [&t](int f, int) {
        for (int r : t.faces[f].ref) {
            if (r < 0 || r >= t.numVerts)
                continue;
            int *nbr = t.verts[r].nbr;
            if (nbr[0] == -1)
                nbr[0] = f;
            else if (nbr[1] == -1)
                nbr[1] = f;
            else
                ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY,
                         "DFSCalcRefVertNeighbors:\n ref-vert point has more than 2 neighbors. "
                         "some face must have listed the same child face more than once\n");
        }
    };
    for (int f = first; f < last; f++)
        walkForest(t.faces, t.numFaces, f, 0, walks, owners);
}

// Gives each refinement vertex of a face walked the level below it.
void walkMorphLevels(ztTerrain &t, int first, int last, int level, unsigned char *walks)
{
    // The depth reached by the walk decides the value, not the level stored in the face; a
    // mismatch is only reported. A base face walked at level 0 gives its refinement vertices 1,
    // and its children, walked at 1, give theirs 2. Vertices that are not refinement vertices of a
    // walked face keep their old entry.
    auto levels = [&t](int f, int at) {
        if (t.faces[f].level != at)
            ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY,
                     "DFSVertexMorphLevel: level = %d, face -> level = %d\n", at,
                     t.faces[f].level);
        for (int r : t.faces[f].ref)
            if (r >= 0 && r < t.numVerts)
                t.vertMorphLevel[r] = at + 1;
    };
    for (int f = first; f < last; f++)
        walkForest(t.faces, t.numFaces, f, level, walks, levels);
}

} // namespace

void ztTerrain::preprocessFaceNeighbors()
{
    if (faces == NULL || verts == NULL)
        return;
    // Old owners must go first, or walkOwners would find both slots taken and treat the rightful
    // owners as a third.
    for (int v = 0; v < numVerts; v++)
        verts[v].nbr[0] = verts[v].nbr[1] = -1;
    if (unsigned char *walks = walkCounters(numFaces, getArena(), "preprocessFaceNeighbors")) {
        // Base faces occupy the start of the face array, so walking from each of them covers the
        // forest. The smaller count guards against a base count larger than the array.
        walkOwners(*this, 0, std::min(numBaseFaces, numFaces), walks);
        ztMemory::free(walks);
    }
}

// Adds the owners found below one face without resetting any slot, unlike preprocessFaceNeighbors,
// so it suits vertices whose owners have not been recorded yet.
void ztTerrain::DFSCalcRefVertNeighbors(int f)
{
    if (faces == NULL || verts == NULL || f < 0 || f >= numFaces)
        return;
    if (unsigned char *walks = walkCounters(numFaces, getArena(), "DFSCalcRefVertNeighbors")) {
        walkOwners(*this, f, f + 1, walks);
        ztMemory::free(walks);
    }
}

void ztTerrain::preprocessVertexMorphLevels()
{
    if (faces == NULL || vertMorphLevel == NULL)
        return;
    if (unsigned char *walks = walkCounters(numFaces, getArena(), "preprocessVertexMorphLevels")) {
        walkMorphLevels(*this, 0, std::min(numBaseFaces, numFaces), 0, walks);
        ztMemory::free(walks);
    }
}

// The caller supplies the level of face f itself; its refinement vertices then receive level + 1.
void ztTerrain::DFSVertexMorphLevel(int f, int level)
{
    if (faces == NULL || vertMorphLevel == NULL || f < 0 || f >= numFaces)
        return;
    if (unsigned char *walks = walkCounters(numFaces, getArena(), "DFSVertexMorphLevel")) {
        walkMorphLevels(*this, f, f + 1, level, walks);
        ztMemory::free(walks);
    }
}

// Two faces that share an edge list the same refinement vertex for it, so the neighbour across
// edge i is the other owner of ref[i]. This relies on the slots filled by preprocessFaceNeighbors.
void ztTerrain::getFaceNeighbors(int f, int out[3]) const
{
    for (int i = 0; i < 3; i++) {
        // Set before any test, so that all three entries are defined even when the face or its
        // tables are invalid; -1 means no neighbour.
        out[i] = -1;
        if (faces == NULL || verts == NULL || f < 0 || f >= numFaces)
            continue;
        const int r = faces[f].ref[i];
        if (r < 0 || r >= numVerts)
            continue;
        for (int owner : verts[r].nbr)
            if (owner != f && owner >= 0 && owner < numFaces) {
                out[i] = owner;
                break;
            }
    }
}

// Derives the level from an owner's stored level and does not read vertMorphLevel. A vertex that
// no face owns, such as a corner of the base mesh, gets 0.
int ztTerrain::getVertexMorphLevel(int v) const
{
    if (verts == NULL || faces == NULL || v < 0 || v >= numVerts)
        return 0;
    for (int owner : verts[v].nbr)
        if (owner >= 0 && owner < numFaces)
            return faces[owner].level + 1;
    return 0;
}

// Loads the strip ids of the faces not yet sorted, then sorts. The keys must match faceList entry
// by entry before sortOutputByKeys runs, as its insertion pass compares only the keys.
void ztTerrain::SortFacesForTStripping()
{
    if (faceList == NULL || faceKeys == NULL || faces == NULL)
        return;
    const int end = std::min(cursor.numOut, numFaces);
    for (int i = std::max(cursor.sortedTo, 0); i < end; i++)
        faceKeys[i] = faces[faceList[i]].tsid;
    sortOutputByKeys();
}

void ztTerrain::sortOutputByKeys()
{
    if (faceList == NULL || faceKeys == NULL || faces == NULL)
        return;
    // Entries before sortedTo were ordered by an earlier call and are left alone, so each call
    // orders only its own stretch and does not merge it with the previous one.
    const int end = std::min(cursor.numOut, numFaces);
    const int n = end - cursor.sortedTo;
    if (n >= 2) {
        int *const list = faceList + cursor.sortedTo, *const key = faceKeys + cursor.sortedTo;
        // Faces come out nearly in order (children in their parents'
        // order): sorted by insertion while that stays cheap, else in full.
        // The strip ids move with the faces, so no face record is read.
        long long moves = 0;
        // The budget grows linearly with the count: 100 faces may cost 800 shifts before the
        // insertion pass gives up.
        const long long allowed = 8LL * n;
        int p = 1;
        // Holds the largest key of the sorted prefix. A key at or above it is already in place;
        // inserting a smaller one leaves the largest at the end, so top stays valid. With keys 3,
        // 5, 4, the 4 is below top 5, moves one place, and gives 3, 4, 5.
        int top = key[0];
        while (p < n) {
            const int tsid = key[p];
            if (tsid >= top) {
                top = tsid;
                p++;
                continue;
            }
            const int id = list[p];
            int q = p;
            // The strict comparison keeps faces with equal strip ids in their output order.
            for (; q > 0 && key[q - 1] > tsid; q--) {
                list[q] = list[q - 1];
                key[q] = key[q - 1];
            }
            list[q] = id;
            key[q] = tsid;
            moves += p - q;
            p++;
            // Tested after p has advanced, so a budget exceeded on the very last face leaves p
            // equal to n and skips the full sort.
            if (moves > allowed)
                break;
        }
        // The full sort reads the ids from the face records because it moves only the list;
        // faceKeys no longer lines up with faceList over this stretch afterwards. Equal ids may
        // end up in either order.
        if (p < n) {
            const ztTerrainFace *f = faces;
            std::sort(list, list + n, [f](int a, int b) { return f[a].tsid < f[b].tsid; });
        }
    }
    cursor.sortedTo = end;
}

/* ---------------- face groups ---------------- */

void ztTerrain::freeFaceGroups()
{
    // Also used to undo a partly finished build, hence the tests for missing groups and missing
    // block tables.
    for (int g = 0; groups != NULL && g < groupRings * groupStates; g++) {
        if (groups[g].blocks == NULL)
            continue;
        // Goes through the whole table and not just numBlocks, since blocks from a busier earlier
        // pass stay allocated beyond the current count.
        for (int b = 0; b < groupRoom; b++)
            ztMemory::free(groups[g].blocks[b]);
        ztMemory::free(groups[g].blocks);
    }
    ztMemory::free(groups);
    groups = NULL;
    groupRings = groupStates = groupRoom = 0;
}

void ztTerrain::zt_rebuildFaceGroups()
{
    freeFaceGroups();
    gsidWarned = 0;
    const int rings = std::max(numClipRings, 1), states = std::max(numGStates, 1);
    void *arena = getArena();
    groups = (ztTerrainFaceGroup *)allocArray((long long)rings * states,
                                              sizeof(ztTerrainFaceGroup), arena);
    bool ok = groups != NULL;
    if (ok) {
        // The dimensions are recorded before the block tables are allocated, so that
        // freeFaceGroups can release whatever exists if one of those allocations fails. This
        // depends on unset block pointers reading as NULL.
        groupRings = rings;
        groupStates = states;
        groupRoom = std::max(numFaces, 0) / groupBlockFaces + 10;
    }
    for (int g = 0; ok && g < rings * states; g++)
        ok = (groups[g].blocks = (int **)allocArray(groupRoom, sizeof(int *), arena)) != NULL;
    if (!ok) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztTerrain: cannot allocate %d by %d face groups.", rings, states);
        freeFaceGroups();
    }
}

const ztTerrainFaceGroup *ztTerrain::getFaceGroups(int *count) const
{
    if (count != NULL)
        *count = groups ? groupRings * groupStates : 0;
    return groups;
}

// Finds the ring for a face from its farthest corner. dist2 and the ranges are compared directly,
// so both must be in the same measure.
int ztTerrain::locateRing(int face, const float *dist2, int n, const ztTerrainLODRange *sq) const
{
    if (faces == NULL || face < 0 || face >= numFaces)
        return 0;
    float d = 0.0f;
    for (int v : faces[face].vert)
        d = std::max(d, dist2[v]);
    n = std::min(n, ZTASD_MAX_LODS);
    // Starting at the face's own level means the result is never coarser than that. For level 1,
    // four LODs, distance 30 and ranges of 100 and 25 for rings 2 and 3, the search enters ring 2
    // and stops there.
    int ring = std::max(faces[face].level, 0);
    while (ring + 1 < n && d < sq[ring + 1].range)
        ring++;
    return ring;
}

void ztTerrain::groupFaces()
{
    const int states = std::max(numGStates, 1), rings = std::max(numClipRings, 1);
    // The group array is laid out for a fixed number of rings and states, so a change in either
    // one requires a rebuild.
    if (groups == NULL || groupStates != states || groupRings != rings)
        zt_rebuildFaceGroups();
    if (groups == NULL || !zt_checkForest())
        return;
    // Only the counts are reset; the blocks stay allocated and are filled again in this pass.
    for (int g = 0; g < groupRings * groupStates; g++)
        groups[g].lastCount = groups[g].numBlocks = 0;
    const int lods = snapshot.numLODs;
    for (int p = 0; p < numFaces; p++) {
        // The list is closed by an entry that is not a valid face, which ends the loop before
        // numFaces when fewer faces are displayed.
        const int f = faceList[p];
        if (f < 0 || f >= numFaces)
            break;
        const ztTerrainFace &face = faces[f];
        int gs = numGStates > 0 ? face.gsid : 0;
        if (gs >= groupStates) {
            if (!gsidWarned)
                ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                         "ztTerrain::groupFaces() face %d gsid %d is not below the %d geometry "
                         "states; state 0 is used.",
                         f, gs, groupStates);
            // Limits the warning to one until reconfig or a rebuild clears the flag.
            gsidWarned = 1;
            gs = 0;
        }
        int ring = 0;
        if (numClipRings > 0) {
            ring = face.level;
            // A face without children stands in for finer levels wherever it is near, so its ring
            // comes from distance. Other faces take the ring of their level.
            if (faceChildCount[f] == 0 && face.level < lods - 1)
                ring = locateRing(f, vertDist2, lods, lodSq);
            ring = std::min(std::max(ring, 0), groupRings - 1);
        }
        // Groups are stored ring by ring: with 3 states, ring 2 and state 1 give index 7.
        ztTerrainFaceGroup &group = groups[ring * groupStates + gs];
        if (group.numBlocks == 0)
            group.numBlocks = 1;
        int **block = &group.blocks[group.numBlocks - 1];
        // lastCount describes the last block only, and the blocks before it are full. A group
        // therefore holds (numBlocks - 1) * groupBlockFaces + lastCount faces.
        if (*block != NULL && group.lastCount == groupBlockFaces) {
            if (group.numBlocks == groupRoom)
                continue;
            block = &group.blocks[group.numBlocks++];
            group.lastCount = 0;
        }
        // Blocks are allocated on first use. groupBlockRoom must exceed groupBlockFaces, because a
        // -1 is written after the newest face even when the block is full.
        if (*block == NULL) {
            *block = (int *)allocArray(groupBlockRoom, sizeof(int), getArena());
            group.lastCount = 0;
            if (*block == NULL) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                         "ztTerrain::groupFaces() cannot allocate a block of faces.");
                return;
            }
        }
        (*block)[group.lastCount++] = f;
        (*block)[group.lastCount] = -1;
    }
}

/* ---------------- printing ---------------- */

void ztTerrain::printSubtree(FILE *file, int f, int depth, unsigned char *walks) const
{
    // The walk depth is ignored, and the level printed is the one stored in the face.
    auto line = [this, file](int id, int) {
        const ztTerrainFace &x = faces[id];
        fprintf(file,
                "f:%d(%d); c:%d %d %d %d; v:%d %d %d; r:%d %d %d; tsid %d; m: %d; gsid %d\n", id,
                x.level, x.child[0], x.child[1], x.child[2], x.child[3], x.vert[0], x.vert[1],
                x.vert[2], x.ref[0], x.ref[1], x.ref[2], x.tsid, x.m, x.gsid);
    };
    walkForest(faces, numFaces, f, depth, walks, line);
}

void ztTerrain::printTree(FILE *file, int f, int depth) const
{
    if (faces == NULL || f < 0 || f >= numFaces)
        return;
    if (unsigned char *walks = walkCounters(numFaces, getArena(), "printTree")) {
        printSubtree(file ? file : stderr, f, depth, walks);
        ztMemory::free(walks);
    }
}

int ztTerrain::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    FILE *out = file ? file : stderr;
    fprintf(out, "%sztTerrain: %p\n", prefix ? prefix : "", (const void *)this);
    const int bases = faces ? std::min(numBaseFaces, numFaces) : 0;
    if (bases <= 0)
        return 1;
    // All base faces share one set of counters. Without it only the heading is printed, and the
    // result is still 1.
    if (unsigned char *walks = walkCounters(numFaces, getArena(), "print")) {
        for (int f = 0; f < bases; f++)
            printSubtree(out, f, 0, walks);
        ztMemory::free(walks);
    }
    return 1;
}

// Writes to stdout, whereas print and printTree default to stderr. The pointer is printed before
// the NULL test, so a NULL face still leaves a line.
void ztTerrain::printFace(const ztTerrainFace *face)
{
    printf("print face %p\n", (const void *)face);
    if (face == NULL)
        return;
    printf("\tverts: %d %d %d\n", face->vert[0], face->vert[1], face->vert[2]);
    printf("\tsplits: %d %d %d\n", face->ref[0], face->ref[1], face->ref[2]);
    printf("\tchild: %d %d %d %d\n", face->child[0], face->child[1], face->child[2],
           face->child[3]);
}

// v0 is the position at morph weight 0, and vd is the offset added in proportion to the weight.
void ztTerrain::printVert(const ztTerrainVert *vert)
{
    printf("print vert %p\n", (const void *)vert);
    if (vert == NULL)
        return;
    printf("\t v0 (%f, %f %f)\n", vert->v0[0], vert->v0[1], vert->v0[2]);
    printf("\t vd (%f, %f %f)\n", vert->vd[0], vert->vd[1], vert->vd[2]);
}
