// The evt loader: a precomputed continuous level-of-detail terrain mesh
// (LOD ranges, vertices with morph deltas, a face hierarchy) in big-endian
// 32-bit words, returned as a terrain node whose faces are coloured by
// their level.
#include <ztdplugins.h>
#include <ztASD.h>
#include <ztdu.h>
#include <ztFilePath.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztBuffer.h>

#include "common/plugin.h"
#include "support/dbutil/cliprings.h"
#include "support/dbutil/openfile.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

const char *const kEntry = "ztdLoadFile_evt";
// A face is 19 words: the level in word 0, tsid in 1, vert in 2 to 4, ref in 8 to 10 and child in
// 14 to 17. Words 5 to 7, 11 to 13 and 18 are read with the rest but not used.
const int kFaceWords = 19;
const int kLevelColours = 13;
const int kColourRoom = 20;
const int kRecordFloats = 8; // a colour and its delta

// Level i's colour, in 255ths.
const float kLevelRGB[kLevelColours][3] = {
    {200, 53, 156}, {211, 255, 87},  {255, 255, 121}, {255, 0, 186},   {255, 104, 108},
    {139, 255, 108}, {139, 0, 108},  {255, 119, 204}, {139, 182, 255}, {255, 34, 0},
    {255, 0, 255},  {255, 0, 127.5f}, {255, 255, 127.5f}};

// The colour record of a level: levels past the table take its last
// (a negative level stays, for the terrain to refuse).
int colourOf(long long level)
{
    // Level 12 gives record 12, level 13 also gives 12, and -1 stays -1. The parameter is long
    // long so that a caller can pass level + 1 without overflowing at the largest 32-bit level.
    return (int)(level < kLevelColours ? level : kLevelColours - 1);
}

} // namespace

// Works in two stages: the whole file is first read into local vectors and closed, and only then
// are the shared arrays allocated and filled, so a bad file is refused with no shared array to
// release.
static ztNode *loadEvt(const char *fileName)
{
    if (!ztplugin::begin(kEntry))
        return NULL;
    if (fileName == NULL)
        return NULL;
    // The file's own message, alone, whatever stops it opening.
    std::string path;
    FILE *f = ztdu::openOnPath(fileName, path);
    if (f == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "can't open inputfile %s", fileName);
        return NULL;
    }
    ztplugin::CheckedReader in{kEntry, fileName, f};
    int32_t numLODs = 0, numVerts = 0, numDiscard = 0, numFaces = 0, numBase = 0;
    std::vector<ztTerrainLODRange> lods;
    std::vector<float> pos, delta, discard;
    std::vector<int32_t> words;

    // Setting in.failed by hand sends this error through the same test after fclose as a failed
    // read.
    if (in.int32(numLODs, "LOD count") && numLODs > ZTASD_MAX_LODS) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s: LOD count %d is above the terrain's %d",
                 kEntry, fileName, (int)numLODs, ZTASD_MAX_LODS);
        in.failed = true;
    }
    // The ranges are read as 2 * numLODs four-byte words straight into the structs, so
    // ztTerrainLODRange must stay exactly two packed 32-bit values.
    if (in.fits(numLODs, sizeof(ztTerrainLODRange), "LOD count")) {
        lods.resize((size_t)numLODs);
        in.read(lods.data(), 4, 2 * (size_t)numLODs, "LOD ranges");
    }
    // A first range below 0.05 means the stored table is replaced by one that halves at each
    // level: 262144, 131072, 65536 and so on. The morph is 0 for the first and 0.6 of the range
    // after it, such as 78643.2 for 131072.
    if (!in.failed && numLODs > 0 && lods[0].range < 0.05f) {
        lods[0].range = 262144.0f;
        lods[0].morph = 0.0f;
        for (int i = 1; i < numLODs; i++) {
            lods[i].range = lods[i - 1].range / 2.0f;
            lods[i].morph = 0.6f * lods[i].range;
        }
    }
    // The 24 bytes are six floats per vertex, but they are not interleaved: all positions come
    // first, then all deltas.
    if (in.int32(numVerts, "vertex count") && in.fits(numVerts, 24, "vertex count")) {
        printf("numverts %d\n", (int)numVerts);
        pos.resize(3 * (size_t)numVerts);
        delta.resize(3 * (size_t)numVerts);
        in.read(pos.data(), 4, pos.size(), "vertex positions");
        in.read(delta.data(), 4, delta.size(), "vertex deltas");
    }
    // These vectors are read only to bring the file position to the face count.
    if (in.int32(numDiscard, "count of unused vectors") &&
        in.fits(numDiscard, 24, "count of unused vectors")) {
        discard.resize(6 * (size_t)numDiscard);
        in.read(discard.data(), 4, discard.size(), "unused vectors");
    }
    // Both counts stand before the face data, so numBase must be read before the faces are.
    if (in.int32(numFaces, "face count") && in.int32(numBase, "base face count") &&
        in.fits(numFaces, 4 * kFaceWords, "face count")) {
        printf("numfaces %d numfaces0 %d\n", (int)numFaces, (int)numBase);
        words.resize((size_t)numFaces * kFaceWords);
        in.read(words.data(), 4, words.size(), "faces");
    }
    fclose(f);
    if (in.failed)
        return NULL;
    if (numFaces == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s holds no faces", kEntry, fileName);
        return NULL;
    }

    ztTerrainVert *verts = ztplugin::sharedArray<ztTerrainVert>((size_t)numVerts);
    float *colours = ztplugin::sharedArray<float>((size_t)kColourRoom * kRecordFloats);
    ztTerrainFace *faces = ztplugin::sharedArray<ztTerrainFace>((size_t)numFaces);
    if (verts == NULL || colours == NULL || faces == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: cannot allocate the terrain of %s", kEntry,
                 fileName);
        ztFree(verts);
        ztFree(colours);
        ztFree(faces);
        return NULL;
    }
    for (int32_t v = 0; v < numVerts; v++) {
        ztTerrainVert &t = verts[v];
        memset(&t, 0, sizeof t);
        // This has to follow the memset, which would turn the -1 back into 0.
        t.nbr[0] = t.nbr[1] = -1;
        memcpy(&t.v0, &pos[3 * (size_t)v], 3 * sizeof(float));
        memcpy(&t.vd, &delta[3 * (size_t)v], 3 * sizeof(float));
    }
    // Zeroing leaves floats 4 to 7 of each record, the delta, at 0, so a level's colour has no
    // change of its own to morph through.
    memset(colours, 0, (size_t)kColourRoom * kRecordFloats * sizeof(float));
    for (int i = 0; i < kLevelColours; i++) {
        float *r = colours + i * kRecordFloats;
        for (int c = 0; c < 3; c++)
            r[c] = kLevelRGB[i][c] / 255.0f;
        r[3] = 1.0f;
    }
    for (int32_t i = 0; i < numFaces; i++) {
        const int32_t *w = &words[(size_t)i * kFaceWords];
        ztTerrainFace &t = faces[i];
        memset(&t, 0, sizeof t);
        t.level = w[0];
        t.tsid = w[1];
        for (int k = 0; k < 3; k++) {
            t.vert[k] = w[2 + k];
            t.ref[k] = w[8 + k];
            t.cornerAttr[k] = colourOf(t.level);
            // The reference points take the next level's colour: a level 3 face uses record 3 at
            // its corners and 4 here, while a level 12 face uses 12 for both.
            t.refAttr[k] = colourOf(t.level + 1LL);
        }
        for (int k = 0; k < 4; k++)
            t.child[k] = w[14 + k];
    }

    ztASD *asd = ztNewASD();
    ztASDAttr(asd, ZTASD_ATTR_LOD_RANGES, 0, numLODs, lods.data());
    ztASDAttr(asd, ZTASD_ATTR_VERTICES, 0, numVerts, verts);
    // Only the 13 filled records are declared, not the 20 allocated.
    ztASDAttr(asd, ZTASD_ATTR_PER_VERTEX, ZTASD_COLORS, kLevelColours, colours);
    ztASDMorphAttrs(asd, ZTASD_COLORS);
    ztASDAttr(asd, ZTASD_ATTR_FACES, 0, numFaces, faces);
    ztASDNumBaseFaces(asd, numBase);
    ztASDConfig(asd);
    // A forest the terrain refuses has had its warning.
    ztTerrain *terrain = asd->zt_getTerrain();
    // Levels, indices and the base count were passed on as read, so it is this check that decides
    // whether the terrain is returned or deleted.
    if (terrain == NULL || !terrain->zt_checkForest()) {
        ztDelete(asd);
        return NULL;
    }
    int rings = 0;
    if (ztdu::clipRingsAsked(&rings))
        ztdASDClipring(asd, rings);
    return asd;
}

// No exception leaves the entry: one ends the load as a failure.
extern "C" ztNode *ztdLoadFile_evt(const char *fileName)
{
    return ztplugin::guarded(kEntry, fileName, loadEvt);
}
