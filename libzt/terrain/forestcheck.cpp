// The terrain's forest check: every walk, the output and the queries index
// arrays with the ids a face holds, so a forest is checked once before any
// of them runs (after each change of data), and each tile before it is
// copied in.
#include "terrain/terrainpriv.h"

#include <ztNotify.h>

#include <stdio.h>

namespace zt_terrain {

// Checks ids in order and stops at the first bad one, with its reason in why; why is left alone
// when the face passes. With no vertices lastVert is -1, so the first corner is refused.
bool faceIsSound(const ztTerrainFace &face, int id, const ForestLimits &limits, char *why,
                 size_t size)
{
    const int lastVert = limits.numVerts - 1;
    for (int i = 0; i < 3; i++) {
        if (face.vert[i] < 0 || face.vert[i] > lastVert) {
            snprintf(why, size, "face %d vert[%d] %d is not in 0 to %d", id, i, face.vert[i],
                     lastVert);
            return false;
        }
        if (face.ref[i] != -1 && (face.ref[i] < 0 || face.ref[i] > lastVert)) {
            snprintf(why, size, "face %d ref[%d] %d is not -1 or in 0 to %d", id, i, face.ref[i],
                     lastVert);
            return false;
        }
    }
    for (int j = 0; j < 4; j++) {
        const int c = face.child[j];
        // Children must have higher ids than their parent, as the message's range says, so a
        // descent through them cannot loop.
        if (c != -1 && !followChild(id, c, limits.numFaces)) {
            snprintf(why, size, "face %d child[%d] %d is not -1 or in %d to %d", id, j, c, id + 1,
                     limits.numFaces - 1);
            return false;
        }
    }
    if (face.level < 0 || face.level >= ZTASD_MAX_LODS) {
        snprintf(why, size, "face %d level %d is not in 0 to %d", id, face.level,
                 ZTASD_MAX_LODS - 1);
        return false;
    }
    if (id < limits.numBase && face.level != 0) {
        snprintf(why, size, "base face %d level %d is not 0", id, face.level);
        return false;
    }
    // Record ids matter only when some kind is bound per vertex; otherwise they may hold anything.
    if (limits.attrs) {
        const int lastRecord = limits.numRecords - 1;
        for (int i = 0; i < 3; i++) {
            if (face.cornerAttr[i] < 0 || face.cornerAttr[i] > lastRecord) {
                snprintf(why, size, "face %d cornerAttr[%d] %d is not in 0 to %d", id, i,
                         face.cornerAttr[i], lastRecord);
                return false;
            }
            // An edge without a refinement vertex never has its record read, so its refAttr is not
            // checked.
            if (face.ref[i] != -1 && (face.refAttr[i] < 0 || face.refAttr[i] > lastRecord)) {
                snprintf(why, size, "face %d refAttr[%d] %d is not in 0 to %d", id, i,
                         face.refAttr[i], lastRecord);
                return false;
            }
        }
    }
    return true;
}

// Both entries may be -1 for none; any other value must index the face array.
bool vertIsSound(const ztTerrainVert &vert, int id, int numFaces, char *why, size_t size)
{
    for (int k = 0; k < 2; k++) {
        const int f = vert.nbr[k];
        if (f != -1 && (f < 0 || f >= numFaces)) {
            snprintf(why, size, "vertex %d nbr[%d] %d is not -1 or in 0 to %d", id, k, f,
                     numFaces - 1);
            return false;
        }
    }
    return true;
}

// Zero is a valid id, so the zeroed face needs -1 in its refs and children to link to nothing. The
// two flags keep it out of the strips and the intersection.
ztTerrainFace placeholderFace()
{
    ztTerrainFace face = {};
    for (int i = 0; i < 3; i++)
        face.ref[i] = -1;
    for (int &c : face.child)
        c = -1;
    face.m = ZTASD_FACE_NODRAW | ZTASD_FACE_NOQUERY;
    return face;
}

void *allocArray(long long n, size_t size, void *arena)
{
    // Dividing the limit rather than multiplying n by size keeps the test itself from overflowing,
    // and it runs before the casts to unsigned int could cut a large count short.
    if (n < 0 || size == 0 || (unsigned long long)n > ZT_MEMORY_MAX_SIZE / size)
        return NULL;
    return ztMemory::calloc((unsigned int)n, (unsigned int)size, arena);
}

} // namespace zt_terrain

using namespace zt_terrain;

int ztTerrain::zt_checkForest()
{
    // The verdict is kept: 0 is unchecked, 1 sound, -1 refused. A refused terrain therefore warns
    // once, not at each call, and a change of data must set the state back to 0.
    if (forestState != 0)
        return forestState > 0;
    char why[160] = "";
    bool sound = true;
    if (numVerts < 0 || numFaces < 0 || numPerVertex < 0) {
        const char *what = numVerts < 0 ? "vertex" : numFaces < 0 ? "face" : "attribute record";
        const int n = numVerts < 0 ? numVerts : numFaces < 0 ? numFaces : numPerVertex;
        snprintf(why, sizeof why, "%s count %d is negative", what, n);
        sound = false;
    } else if (numFaces == 0) {
        // A terrain without faces has no data: nothing to refuse.
        forestState = -1;
        // Refused without a warning, unlike the cases below.
        return 0;
    } else if (faces == NULL || (verts == NULL && numVerts > 0)) {
        // A missing vertex array passes here when the count is 0, but then every face fails on its
        // first corner.
        snprintf(why, sizeof why, "its %s array is missing", faces == NULL ? "face" : "vertex");
        sound = false;
    } else if (numBaseFaces < 1 || numBaseFaces > numFaces) {
        snprintf(why, sizeof why, "base face count %d is not in 1 to %d", numBaseFaces, numFaces);
        sound = false;
    } else {
        const bool attrs = binding[0] == bindPerVertex || binding[1] == bindPerVertex || binding[2] == bindPerVertex;
        if (attrs && perVertexAttrs == NULL && numPerVertex > 0) {
            snprintf(why, sizeof why, "its attribute record array is missing");
            sound = false;
        }
        const ForestLimits limits = {numFaces, numVerts, numBaseFaces, numPerVertex, attrs};
        // Skipped when the record array was missing, so that reason stays in why.
        for (int f = 0; sound && f < numFaces; f++)
            sound = faceIsSound(faces[f], f, limits, why, sizeof why);
    }
    if (!sound)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTerrain: %s; the terrain is refused.", why);
    forestState = sound ? 1 : -1;
    return sound;
}
