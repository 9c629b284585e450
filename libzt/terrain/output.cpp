// ztTerrain's output: the faces refinement left, grouped by clip ring and
// geometry state, become pooled triangle-strip geosets, a block of at
// most 9000 faces each, with their vertices at their morphed positions
// and normals, colours and texture coordinates as the bindings and the
// morph-attribute mask ask; the output entry's tree records say which
// geosets belong to which evaluation and ring. Also the face state the
// queries read and the debugging aids.
#include <ztTerrain.h>

#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztList.h>
#include <ztNotify.h>
#include <ztPlane.h>
#include <ztPolytope.h>

#include "runtime/capi.h"
#include "terrain/emit.h"

#include <algorithm>
#include <climits>
#include <stdio.h>

using namespace zt_terrain;

/* ---------------- draw routines ---------------- */

template <int N, int C, int T>
void ztTerrain::drawFaces(ztGeoSet *gset)
{
    // Fills one geoset from the face list in curFaces. The four counters run separately, because
    // coordinates are shared between faces while values taken per record are not.
    int numV = 0, numN = 0, numC = 0, numT = 0;
    numIndex = 0;
    int stripOpen = 0;
    long long expected = -1;
    ztTerrainSlots s;
    // Places vertex v (its attribute record `record`) in `slot` at weight w.
    auto place = [&](int v, int record, int slot, float w) {
        // compV answers 1 only the first time a vertex is placed in this geoset, and that first
        // weight fixes its position. Adding the overall values only then keeps their counts equal
        // to numV, so entry i of each belongs to coordinate i.
        const int placed = compV(v, numV, s.v[slot], w);
        if (N == 1 && placed)
            compoN(numN, w);
        if (C == 1 && placed)
            compoC(numC, w);
        if (T == 1 && placed)
            compoT(numT, w);
        // Values per record are appended at every use, even when the vertex is already placed,
        // because two faces may give the same vertex different records. They need index lists of
        // their own.
        if (N == 2)
            compN(record, numN, s.n[slot], w);
        if (C == 2)
            compC(record, numC, s.c[slot], w);
        if (T == 2)
            compT(record, numT, s.t[slot], w);
    };
    // The list ends at a negative id. emitFace also looks one entry ahead, so the end mark must be
    // there even after the last face.
    for (int p = 0;; p++) {
        const int f = curFaces[p];
        if (f < 0)
            break;
        // Marked before the no-draw test, so getFaceState reports such a face as output although
        // it adds no triangles.
        faceStamp[f] = evalPass;
        faceFlags[f] |= faceOutput;
        const ztTerrainFace &face = faces[f];
        if (face.m & ZTASD_FACE_NODRAW)
            continue;
        // Each corner, then the vertex of the edge it starts: refinement
        // vertices sit on the coarse edge, and a split one cuts it.
        int mask = 0;
        for (int i = 0; i < 3; i++) {
            const int v = face.vert[i];
            place(v, face.cornerAttr[i], i, shownWeight(vertState[v]));
            const int r = face.ref[i];
            // With paging on, an edge's refinement vertex is used only when the face's valid bit
            // for that edge is set.
            if (r == -1 || (paging && !(faceFlags[f] & (ZTASD_FACE_VALID0 << i))))
                continue;
            // Bit i stands for edge i and the result indexes splitPatterns, so vertSplit has to be
            // bit 0. With edges 0 and 2 split the mask is 1 + 4 = 5, whose strip 0 3 5 1 2 makes
            // three triangles.
            mask |= (vertState[r].flags & vertSplit) << i;
            place(r, face.refAttr[i], 3 + i, 1.0f);
        }
        emitFace<N == 2, C == 2, T == 2>(p, f, mask, &stripOpen, &expected, s);
    }
    // emitFace counts a strip only when it closes, so one still open at the end of the list is
    // counted here.
    if (stripOpen)
        cursor.numPrims++;
    // EVTRT_Draw grows the ring's box by this many coordinates.
    numPlaced = numV;
    // Kinds from the overall record go with the coordinates' indices.
    float *lists[3] = {curNormals, curColors, curTexCoords};
    const int digits[3] = {N, C, T};
    // These kinds hold one value per placed vertex, in the same order, so they can share the
    // coordinates' index list. Kinds with digit 2 keep the lists that emitFace filled.
    for (int k = 0; k < 3; k++)
        if (digits[k] == 1)
            gset->setAttr(kindAttr[k], ZTGS_PER_VERTEX, lists[k], curIndex[0]);
}

// The same list of routines builds the table in drawRoutine, so a variant added there gets both
// its definition and its entry.
#define ZTASD_DEFINE_DRAW(name, n, c, t)                                                  \
    void ztTerrain::Draw_##name(ztGeoSet *gset) { drawFaces<n, c, t>(gset); }
ZTASD_DRAW_ROUTINES(ZTASD_DEFINE_DRAW)
#undef ZTASD_DEFINE_DRAW

ztTerrain::DrawRoutine ztTerrain::drawRoutine(int code)
{
    // The code has the normals' digit in the hundreds, colours in the tens and texture coordinates
    // in the units: normals per vertex, colours not morphed and texture coordinates overall give
    // 201. A code with no entry gives NULL.
    static const struct {
        int code;
        DrawRoutine routine;
    } table[] = {
#define ZTASD_DRAW_ENTRY(name, n, c, t) {100 * n + 10 * c + t, &ztTerrain::Draw_##name},
        ZTASD_DRAW_ROUTINES(ZTASD_DRAW_ENTRY)
#undef ZTASD_DRAW_ENTRY
    };
    for (const auto &entry : table)
        if (entry.code == code)
            return entry.routine;
    return NULL;
}

/* ---------------- the output stage ---------------- */

void ztTerrain::dropTree(const char *who)
{
    // A NULL name drops the record without a warning.
    if (who != NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztTerrain::%s() cannot allocate a tree record.",
                 who);
    // The frame's entry is left as it is; the next frame builds it again.
    if (outRecord != NULL)
        outRecord->rings = 0;
    // With no entry the rest of EVTRT_Draw still fills geosets but records none of them.
    outEntry = NULL;
}

void ztTerrain::bindKinds(ztGeoSet *gset, const int digits[3])
{
    // Handles only kinds the draw routine does not write. A kind that is not morphed but bound
    // overall gets the base value alone, without its delta; a kind with a nonzero digit is left as
    // it is.
    for (int k = 0; k < 3; k++) {
        const bool masked = snapshot.morphAttrs & kindBit(k);
        if (masked && digits[k] == 0) {
            // Morphed but bound neither way: nothing fills the arrays.
            gset->setAttr(kindAttr[k], ZTGS_OFF, NULL, NULL);
        } else if (!masked && binding[k] == bindOverall && overallAttrs != NULL) {
            const float *base = overallAttrs + overallOffset[k];
            std::copy(base, base + valueWidth[k], overallBase[k]);
            gset->setAttr(kindAttr[k], ZTGS_OVERALL, overallBase[k], oneIndex);
        }
    }
}

// Works in a fixed order: group the faces, write the tree records from the block counts, choose
// the draw variant once, then turn each block into one geoset. The records come first, so they
// rely on the blocks being drawn in the same ring and state order.
void ztTerrain::EVTRT_Draw()
{
    if (faceList == NULL || faces == NULL)
        return;
    groupFaces();
    if (groups == NULL) {
        dropTree(NULL);
        return;
    }
    const int states = groupStates, rings = groupRings;

    // Tree records: a pair per ring, appended or updated in place.
    for (int r = 0; outEntry != NULL && r < rings; r++) {
        // Each block becomes one geoset, so the ring's block count is its geoset count.
        int n = 0;
        for (int g = 0; g < states; g++)
            n += groups[r * states + g].numBlocks;
        ztList *records = outEntry->treeRecords;
        // A ring's pair is {1, count} and {2, first geoset}. From numGSets 0, rings of 3 and 2
        // blocks give {1, 3}, {2, 0} and {1, 2}, {2, 3}, and leave numGSets at 5.
        if (treeAppend) {
            int32_t *pair[2];
            pair[0] = (int32_t *)allocArray(1, 2 * sizeof(int32_t), getArena());
            pair[1] = (int32_t *)allocArray(1, 2 * sizeof(int32_t), getArena());
            // Either allocation may have succeeded alone, so both are released before the record
            // is dropped.
            if (pair[0] == NULL || pair[1] == NULL) {
                ztMemory::free(pair[0]);
                ztMemory::free(pair[1]);
                dropTree("EVTRT_Draw");
                break;
            }
            pair[0][0] = 1;
            pair[0][1] = n;
            pair[1][0] = 2;
            pair[1][1] = outEntry->numGSets;
            records->add(pair[0]);
            records->add(pair[1]);
        } else {
            // Two records per ring, counted from where this evaluation's records start. Both must
            // already be in the list, as only their second numbers are rewritten.
            const int at = outEntry->treeCursor + 2 * r;
            if (at + 1 >= records->num) {
                dropTree(NULL);
                break;
            }
            ((int32_t *)records->array[at])[1] = n;
            ((int32_t *)records->array[at + 1])[1] = outEntry->numGSets;
        }
        outEntry->numGSets += n;
    }
    // Moves past this evaluation's pairs, so the next one using the entry starts at its own.
    if (outEntry != NULL)
        outEntry->treeCursor += 2 * rings;

    // The variant: a digit per kind in the mask, 1 bound overall, 2 per vertex.
    int digits[3];
    // A morphed kind whose value array is missing gets digit 0, and bindKinds then switches it
    // off.
    for (int k = 0; k < 3; k++) {
        const bool masked = snapshot.morphAttrs & kindBit(k);
        digits[k] = !masked                                                   ? 0
                    : binding[k] == bindPerVertex && perVertexAttrs != NULL ? 2
                    : binding[k] == bindOverall && overallAttrs != NULL     ? 1
                                                                            : 0;
    }
    const DrawRoutine draw = drawRoutine(100 * digits[0] + 10 * digits[1] + digits[2]);
    // The array's real size, when it can be found, limits the index; otherwise numGStates does.
    const int gstateRoom = gstates && ztMemory::getMemory(gstates)
                               ? (int)(ztMemory::getSize(gstates) / sizeof(ztGeoState *))
                               : numGStates;

    for (int r = 0; r < rings; r++)
        for (int g = 0; g < states; g++) {
            const ztTerrainFaceGroup &group = groups[r * states + g];
            for (int b = 0; b < group.numBlocks; b++) {
                // The draw routine and emitFace read faces through curFaces, so it points at the
                // block for now and goes back to faceList on every way out.
                curFaces = group.blocks[b];
                cursor.numPrims = 0;
                ztGeoSet *gset = getNewGSet(poolIndices, ZTGS_PER_VERTEX, ZTGS_TRISTRIPS);
                if (gset == NULL) {
                    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "can't allocate more gsets for Terrain");
                    curFaces = faceList;
                    return;
                }
                // Every geoset its own number, below none in use.
                const int next = outPass == 0 ? 65535 : outPass - 1;
                // Numbers run down from 65535 and must stay above evalPass. When they meet, the
                // remaining blocks are given up.
                if (next <= evalPass) {
                    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                             "ztTerrain: an evaluation writes more than %d geosets; the rest of "
                             "its faces are not drawn.",
                             65534 - evalPass);
                    curFaces = faceList;
                    return;
                }
                // The new number makes the placed marks of the previous geoset stale for compV, so
                // every vertex is placed afresh without clearing vertState.
                outPass = (unsigned short)next;
                bindKinds(gset, digits);
                void *list;
                unsigned short *index;
                // emitFace expects the coordinates' indices at 0 and those of normals, colours and
                // texture coordinates at 1 to 3.
                gset->getAttrLists(ZTGS_COORD3, &list, &curIndex[0]);
                curCoords = (float *)list;
                float **arrays[3] = {&curNormals, &curColors, &curTexCoords};
                for (int k = 0; k < 3; k++) {
                    *arrays[k] = NULL;
                    curIndex[k + 1] = NULL;
                    if (digits[k] != 0) {
                        gset->getAttrLists(kindAttr[k], &list, &index);
                        *arrays[k] = (float *)list;
                        curIndex[k + 1] = index;
                    }
                }
                curLengths = gset->getPrimLengths();
                (this->*draw)(gset);
                // Known only after drawing, since strips of different lengths come out of the face
                // list.
                gset->setNumPrims(cursor.numPrims);
                if (gstates != NULL)
                    gset->setGState(g < gstateRoom ? gstates[g] : NULL);
                if (numClipRings > 0) {
                    // The ring's box, grown to hold what sticks out of it.
                    ztBox box = ringBoxes[r];
                    // Morphed vertices can lie outside the ring's box. The box here is a copy, so
                    // ringBoxes keeps its values.
                    for (int v = 0; v < numPlaced; v++)
                        box.extendBy(ztVec3(curCoords[3 * v], curCoords[3 * v + 1],
                                            curCoords[3 * v + 2]));
                    gset->setBound(&box, 1);
                } else if (gset->flags & ZTGS_F_STATIC_BOUND) {
                    gset->setBound(NULL, 0);
                }
                if (outEntry != NULL)
                    outEntry->gsets->add(gset);
            }
        }
    curFaces = faceList;
}

/* ---------------- face state ---------------- */

void ztTerrain::getFaceState(int face, int *output, int *visited, float weights[3]) const
{
    // A bad id returns before anything is written, so the caller's variables keep their old
    // values.
    if (face < 0 || face >= numFaces) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "getFaceState:_faceid %d is not valid.\n", face);
        return;
    }
    int out = 0, seen = 0;
    float w[3] = {0.0f, 0.0f, 0.0f};
    // An evalPass of 0 counts as no evaluation, so a stamp of 0 is not taken for a visit.
    if (faceStamp != NULL && evalPass != 0 && faceStamp[face] == evalPass) {
        seen = 1;
        // Weights are given only for an output face; a face that was visited but not output
        // reports zeros.
        if (faceFlags[face] & faceOutput) {
            out = 1;
            for (int i = 0; i < 3; i++) {
                const int v = faces[face].vert[i];
                w[i] = shownWeight(vertState[v]);
            }
        }
    }
    if (output != NULL)
        *output = out;
    if (visited != NULL)
        *visited = seen;
    if (weights != NULL)
        std::copy(w, w + 3, weights);
}

/* ---------------- debugging aids ---------------- */

void ztTerrain::drawfrust(ztGeoSet *gset, ztVec3 *coords) const
{
    // Fills 24 points, four for each of six facets, so coords must have room for that many.
    if (gset == NULL || coords == NULL)
        return;
    static const float offsets[2][4][3] = {
        {{0, 30000, 10000}, {0, -30000, 10000}, {0, -30000, -10000}, {0, 30000, -10000}},
        {{10000, 30000, 0}, {-10000, 30000, 0}, {-10000, -30000, 0}, {10000, -30000, 0}}};
    for (int p = 0; p < 6; p++) {
        ztPlane plane;
        // A facet the polytope lacks keeps its corners unprojected around the eye.
        const bool have = p < ptope->getNumFacets() && ptope->getFacet(p, &plane);
        for (int k = 0; k < 4; k++) {
            // The first four facets start from a rectangle at the eye's x, the last two from one
            // at its z; each corner then moves to the nearest point on its plane.
            const float *o = offsets[p < 4 ? 0 : 1][k];
            ztVec3 at(eye[0] + o[0], eye[1] + o[1], eye[2] + o[2]);
            if (have)
                plane.closestPtOn(at, coords[4 * p + k]);
            else
                coords[4 * p + k] = at;
        }
    }
    gset->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    gset->setNumPrims(6);
}

extern "C" void myprintGSet(ztGeoSet *gset)
{
    ZT_CHECK_ARG(gset, ztGeoSet);
    printf("print gset %p\n", (void *)gset);
    if (gset == NULL)
        return;
    const int prims = gset->getNumPrims();
    printf("numprims %d\n", prims);
    void *list;
    unsigned short *index;
    gset->getAttrLists(ZTGS_COORD3, &list, &index);
    if (index == NULL) {
        printf("index list is NULL\n");
        return;
    }
    if (list == NULL) {
        printf("coordslist is NULL\n");
        return;
    }
    const float *coords = (const float *)list;
    const int *lengths = gset->getPrimLengths();
    // Within the index list's block when it is one.
    const unsigned int bytes = ztMemory::getSize(index);
    // The block's size in indices; when no size is known the limit is out of reach and the strip
    // lengths alone end the loop.
    const long long room = bytes ? bytes / sizeof *index : LLONG_MAX;
    long long at = 0;
    for (int i = 0; lengths != NULL && i < prims; i++) {
        // A negative length is counted by its magnitude, while the line below prints it as stored.
        const int length = lengths[i] < 0 ? -lengths[i] : lengths[i];
        printf("primLength %p, %d\n", (const void *)lengths, lengths[i]);
        for (int k = 0; k < length && at < room; k++, at++) {
            const int v = index[at];
            printf("vindex %d, v(%f %f %f)\n", v, coords[3 * v], coords[3 * v + 1],
                   coords[3 * v + 2]);
        }
    }
}

extern "C" int leaffaces(int n, int level)
{
    // n shifted left by 2 level - 2 bits, saturated; to the right below 1.
    const long long shift = 2LL * level - 2;
    // Level 0 gives shift -2, so n 8 becomes 2. Shifts of 31 or more are answered directly, since
    // shifting an int by its full width is undefined.
    if (shift < 0)
        return shift <= -31 ? (n < 0 ? -1 : 0) : n >> (int)-shift;
    long long faces = n;
    // Each round multiplies by 4: n 2 at level 3 has shift 4, two rounds, and gives 32. Testing
    // the range after every round keeps the product within long long, and any nonzero n saturates
    // within 16 rounds, however high the level.
    for (long long s = 0; s < shift && faces != 0; s += 2) {
        faces *= 4;
        if (faces > INT_MAX)
            return INT_MAX;
        if (faces < INT_MIN)
            return INT_MIN;
    }
    return (int)faces;
}
