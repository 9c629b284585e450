// ztTerrain's refinement: each pass walks the face forest breadth-first
// from the base faces, drops faces outside the view polytope, replaces a
// face by its children while its refinement vertices are near enough,
// and gives every vertex on its way into the surface a morph weight. The
// leaves, ordered by level and strip id, go to the output stage.
//
// Nothing is cleared per pass: a vertex's or face's flags count only
// while its stamp is the pass's number. Pass numbers count up from 1 and
// the output's geoset numbers down from 65535; where the two would meet,
// every stamp is cleared once, so no stamp left from long ago reads as
// current and no geoset number is one in use.
#include <ztTerrain.h>

#include <ztFlux.h>
#include <ztList.h>
#include <ztNotify.h>
#include <ztPolytope.h>

#include "terrain/terrainpriv.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>
#include <immintrin.h>
#include <string.h>
#include <type_traits>
#include <vector>

using namespace zt_terrain;

namespace {

// The ranges of a level past the table: every weight 1, nothing refines.
const ztTerrainLODRange noRange = {0.0f, 0.0f};

// A weight of [0, 1]; NaN counts as the coarse surface.
inline float clampWeight(float w)
{
    if (!(w >= 0.0f))
        return w < 0.0f ? 0.0f : 1.0f;
    return w > 1.0f ? 1.0f : w;
}

// The squared distance from the eye, in the first three lanes of a
// vector, to a vertex's final position: dx * dx + dy * dy + dz * dz in
// that order, in few instructions (the walk's most frequent arithmetic).
// The load takes the position and the first float after it, which every
// vertex record has.
inline float eyeDist2(__m128 eye, const ztTerrainVert &v)
{
    static_assert(offsetof(ztTerrainVert, vd) == offsetof(ztTerrainVert, v0) + 3 * sizeof(float),
                  "a vertex's position is followed by a float");
    const __m128 d = _mm_sub_ps(_mm_loadu_ps(&v.v0[0]), eye);
    const __m128 sq = _mm_mul_ps(d, d);
    const __m128 xy = _mm_add_ss(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(_mm_add_ss(xy, _mm_movehl_ps(sq, sq)));
}

inline float eyeDist2(const ztVec3 &eye, const ztTerrainVert &v)
{
    return eyeDist2(_mm_setr_ps(eye[0], eye[1], eye[2], 0.0f), v);
}

// The weight of a vertex at squared distance d2 by distance (method 1)
// and in squared units (method 2): 1 from the switch range on, 0 within
// the switch range less the morph range, linear between.
inline float distanceRule(const ztTerrainLODRange &lin, const ztTerrainLODRange &sq, float d2)
{
    if (d2 >= sq.range)
        return 1.0f;
    // The square root without the library's error path for negative
    // input (d2 is a sum of squares): the same instruction, and no call in
    // the walk that holds it.
    const float t = lin.range - _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(d2)));
    if (t >= lin.morph)
        return 0.0f;
    return 1.0f - t / lin.morph;
}

inline float squaredRule(const ztTerrainLODRange &sq, float d2)
{
    if (d2 >= sq.range)
        return 1.0f;
    const float t = sq.range - d2;
    if (t >= sq.morph)
        return 0.0f;
    return 1.0f - t / sq.morph;
}

// A face with refinement vertices and no children cannot refine: its edge
// vertices are evaluated, coarse and at weight 1. Answers whether it is
// such a face.
inline bool insetNeighbor(const ztTerrainFace &face, ztTerrainVertState *state,
                          unsigned short pass)
{
    if ((face.ref[0] & face.ref[1] & face.ref[2]) == -1 ||
        (face.child[0] & face.child[1] & face.child[2] & face.child[3]) != -1)
        return false;
    const unsigned char inset = vertEvaluated | vertCoarse | vertOne;
    for (int r : face.ref) {
        if (r == -1)
            continue;
        ztTerrainVertState &s = state[r];
        if (s.stamp != pass) {
            s.stamp = pass;
            s.flags = inset;
        } else {
            s.flags |= inset;
        }
        s.weight = 1.0f;
    }
    return true;
}

} // namespace

/* ---------------- frame bracket ---------------- */

void ztTerrain::placeRingBoxes()
{
    // As many rings as LODs, never more than the ring-box array serves:
    // the node's holds its ring count plus one boxes, the terrain's own
    // the count plus two.
    int rings = snapshot.clipRings ? std::max(snapshot.numLODs, 0) : 0;
    if (rings > 0 && ringsOwned && ringBoxes != NULL &&
        (long long)ztMemory::getSize(ringBoxes) < (rings + 2LL) * (long long)sizeof(ztBox)) {
        ztMemory::free(ringBoxes);
        ringBoxes = NULL;
    }
    if (rings > 0 && ringBoxes == NULL) {
        ringBoxes = (ztBox *)allocArray(rings + 2LL, sizeof(ztBox), getArena());
        ringsOwned = 1;
        if (ringBoxes == NULL)
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztTerrain::beginMesh() cannot allocate %lld ring boxes; no clip rings.",
                     rings + 2LL);
    }
    if (rings > 0 && ringBoxes != NULL && !ringsOwned) {
        const unsigned int bytes = ztMemory::getSize(ringBoxes);
        const int room = bytes ? (int)(bytes / sizeof(ztBox)) : ringLimit + 1;
        rings = std::min(std::min(rings, ringLimit), room - 1);
    }
    numClipRings = ringBoxes ? std::max(rings, 0) : 0;
}

void ztTerrain::beginMesh()
{
    zt_takeSnapshot();
    outRecord = (ztTerrainOutput *)outFlux->getWritableData();
    outEntry = outRecord ? outRecord->entry : NULL;
    // The whole box, once there is something to bound.
    if (!bboxSet && faces != NULL && numFaces > 0)
        setBBox(NULL);
    resetMorphGSets();
    placeRingBoxes();
    if (outRecord == NULL)
        return;
    const int rings = std::max(numClipRings, 1);
    structChanged = outEntry == NULL || outRecord->gstateChange != gstateChange || lodChanged ||
                    outRecord->rings != rings;
    treeRebuilt = structChanged;
    if (structChanged) {
        void *arena = getArena();
        if (outEntry == NULL) {
            outEntry = (ztASDDataList *)allocArray(1, sizeof(ztASDDataList), arena);
            ztList *gsets = outEntry ? new (arena) ztList(sizeof(void *), 10) : NULL;
            ztList *records = gsets ? new (arena) ztList(sizeof(void *), 10) : NULL;
            if (records == NULL) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                         "ztTerrain::beginMesh() cannot allocate the output entry.");
                ztMemory::unrefDelete(gsets);
                ztMemory::free(outEntry);
                outEntry = NULL;
                return;
            }
            ztMemory::ref(gsets);
            ztMemory::ref(records);
            outEntry->gsets = gsets;
            outEntry->treeRecords = records;
            outEntry->changeCount = changeCount;
            outRecord->entry = outEntry;
        }
        retireTreeRecords(0);
        outRecord->rings = rings;
    }
    outEntry->treeCursor = outEntry->numEvals = outEntry->numGSets = outEntry->spare = 0;
    outEntry->gsets->reset();
}

void ztTerrain::retireTreeRecords(int from)
{
    ztList *records = outEntry ? outEntry->treeRecords : NULL;
    if (records == NULL)
        return;
    for (int k = std::max(from, 0); k < records->num; k++)
        ztMemory::free(records->array[k]);
    if (from < records->num)
        records->setNum(std::max(from, 0));
}

void ztTerrain::endMesh()
{
    if (outRecord == NULL)
        return;
    if (outEntry != NULL) {
        // The records describe exactly this frame's evaluations.
        if (outEntry->treeRecords->num > outEntry->treeCursor) {
            retireTreeRecords(outEntry->treeCursor);
            treeRebuilt = 1;
        }
        // A rebuilt tree gets a new serial number, so the node rebuilds
        // its groups instead of rebinding them.
        if (treeRebuilt)
            outEntry->changeCount = ++changeCount;
    }
    outRecord->gstateChange = gstateChange;
    outFlux->writeComplete();
    lodChanged = 0;
    outRecord = NULL;
    outEntry = NULL;
    structChanged = treeRebuilt = treeAppend = 0;
}

/* ---------------- passes ---------------- */

void ztTerrain::nextPass()
{
    // Geoset numbers this pass may take: a block per 9000 faces and a
    // part-filled one per group.
    const long long groupsMax =
        (long long)std::max(numClipRings, 1) * std::max(numGStates, 1);
    const long long reserve =
        std::min<long long>(numFaces / groupBlockFaces + groupsMax + 2, 30000);
    const long long lowestOut = outPass == 0 ? 65536 : outPass;
    if (evalPass == 0 || evalPass + 1 + reserve >= lowestOut) {
        // Only the stamps: fixed weights stay.
        for (int v = 0; vertState != NULL && v < numVerts; v++)
            vertState[v].stamp = 0;
        if (faceStamp != NULL)
            memset(faceStamp, 0, (size_t)numFaces * sizeof *faceStamp);
        evalPass = 0;
        outPass = 0;
    }
    evalPass++;
}

void ztTerrain::PrepMeshForCull()
{
    if (faceList == NULL || vertState == NULL || !zt_checkForest())
        return;
    cursor.read = 0;
    cursor.write = numBaseFaces;
    cursor.numOut = 0;
    cursor.sortedTo = 0;
    nextPass();
    for (int f = 0; f < numBaseFaces; f++) {
        faceList[f] = f;
        faceStamp[f] = evalPass;
        faceFlags[f] = 0;
        for (int v : faces[f].vert) {
            vertState[v].weight = 0.0f;
            vertState[v].flags = 0;
            vertState[v].stamp = evalPass;
            // Distances are kept for the clip rings, which place faces by them.
            if (numClipRings > 0)
                vertDist2[v] = eyeDist2(eye, verts[v]);
        }
    }
    if (outEntry == NULL)
        return;
    // An evaluation the records do not hold yet is appended: the frame
    // then has more evaluations than the records were made for.
    ztList *records = outEntry->treeRecords;
    treeAppend = structChanged || records->num <= outEntry->treeCursor;
    treeRebuilt |= treeAppend;
    if (treeAppend) {
        int32_t *record = (int32_t *)allocArray(1, 2 * sizeof(int32_t), getArena());
        if (record == NULL) {
            dropTree("PrepMeshForCull");
            return;
        }
        record[0] = 3;
        record[1] = std::max(numClipRings, 1);
        records->add(record);
    }
    outEntry->treeCursor++;
    outEntry->numEvals++;
}

int ztTerrain::InsetNeighbor(int f, int *canRefine)
{
    if (!insetNeighbor(faces[f], vertState, evalPass))
        return 0;
    *canRefine = 0;
    return 1;
}

/* ---------------- weights ---------------- */

float ztTerrain::distEval(const ztTerrainLODRange &lin, const ztTerrainLODRange &sq, int v)
{
    const float d2 = eyeDist2(eye, verts[v]);
    vertDist2[v] = d2;
    return distanceRule(lin, sq, d2);
}

float ztTerrain::dist2Eval(const ztTerrainLODRange &, const ztTerrainLODRange &sq, int v)
{
    const float d2 = eyeDist2(eye, verts[v]);
    vertDist2[v] = d2;
    return squaredRule(sq, d2);
}

/* ---------------- the traversal ---------------- */

template <int Method, bool Masked>
void ztTerrain::refine(int piece, int pieces)
{
    if (piece == 0)
        PrepMeshForCull();
    ztPlane planes[6];
    int numPlanes = 0;
    for (int i = 0; i < 6 && i < ptope->getNumFacets(); i++)
        if (ptope->getFacet(i, &planes[i]))
            numPlanes = i + 1;
    const bool last = piece == pieces - 1;
    const long long budget = last ? std::max<long long>(numFaces + 1LL, 1000000000LL)
                                  : (long long)(cursor.loadRatio * (float)cursor.prevVisited);
    const bool culling = faceBoxes != NULL && numFaceBoxes >= numFaces;
    // The flag a face needs to be left untested: none without boxes.
    const unsigned short cullTest = culling ? faceInside : 0;
    const long long depth = snapshot.maxMorphDepth;
    // The level whose weights the floor raises: the deepest refinable one
    // for the distance methods, the max morph depth itself for callbacks.
    const long long floorLevel = Method == ZTASD_EVAL_CALLBACK ? depth : depth - 1;
    const float floor = snapshot.depthFloor;
    int level = -1;
    ztTerrainLODRange lin = noRange, sq = noRange;
    // The current level's floor; minus infinity, which no weight is
    // below, off the floor's level.
    float levelFloor = -INFINITY;
    bool refinable = false;
    // Where each level's output begins: the faces output before it are
    // put in strip order once the walk stops (a call inside the walk would
    // keep its values out of registers).
    int levelEnds[64];
    int numLevelEnds = 0;
    auto sortLevels = [&]() {
        for (int k = 0; k < numLevelEnds; k++) {
            cursor.numOut = levelEnds[k];
            sortOutputByKeys();
        }
        numLevelEnds = 0;
    };

    // The walk works on copies of the fields it uses: its stores through
    // int and char pointers could otherwise change any of them.
    const unsigned short pass = evalPass;
    const ztTerrainFace *const fc = faces;
    const ztTerrainVert *const vx = verts;
    int *const list = faceList, *const keys = faceKeys;
    unsigned short *const fStamp = faceStamp, *const fFlags = faceFlags;
    ztTerrainVertState *const vs = vertState;
    const unsigned char *const vMask = vertMask;
    float *const vDist2 = vertDist2;
    const ztVec3 at = eye;
    const int nf = numFaces;
    const __m128 eyeLanes = _mm_setr_ps(at[0], at[1], at[2], 0.0f);
    // Distances are kept for the clip rings, which place faces by them.
    const bool rings = numClipRings > 0;
    int read = cursor.read, write = cursor.write, out = cursor.numOut;
    const int first = read;
    const int readLimit = (int)std::min<long long>((long long)read + budget, INT_MAX);

    auto walk = [&](auto paged, auto withRings) __attribute__((always_inline)) {
        constexpr bool pages = decltype(paged)::value;
        constexpr bool ringed = decltype(withRings)::value;
        // The queue ends at the budget or where the walk has written to;
        // children move the second end on.
        int end = std::min(write, readLimit);
        while (read < end) {
            const int f = list[read++];
            if ((unsigned)f >= (unsigned)nf)
                break;
            const int childrenResident = pages ? pageFace(f) : 1;
            unsigned short flags = fFlags[f];
            const ztTerrainFace &face = fc[f];

            // Two rare cases in one test: a face to cull, a face of another
            // level.
            if (__builtin_expect(((flags & cullTest) != cullTest) | (face.level != level), 0)) {
                // Culling: planes known to hold the face are not tested again,
                // a face inside all of them not at all.
                if ((flags & cullTest) != cullTest) {
                    int result = 7;
                    for (int i = 0; i < numPlanes && result; i++) {
                        if (flags & (1u << i))
                            continue;
                        const int r = planes[i].contains(&faceBoxes[f]);
                        if (r & 4)
                            flags |= (unsigned short)(1u << i);
                        result &= r;
                    }
                    if (result & 4)
                        flags |= faceInside;
                    fFlags[f] = flags;
                    if (result == 0)
                        continue;
                }
                if (face.level != level) {
                    level = face.level;
                    const bool ranged = level + 1 < ZTASD_MAX_LODS;
                    lin = ranged ? lodLin[level + 1] : noRange;
                    sq = ranged ? lodSq[level + 1] : noRange;
                    levelFloor = level == floorLevel ? floor : -INFINITY;
                    refinable = level < depth;
                    if (numLevelEnds == 64)
                        sortLevels();
                    levelEnds[numLevelEnds++] = out;
                }
            }

            // A face without refinement vertices has nothing to refine by.
            if ((face.ref[0] & face.ref[1] & face.ref[2]) == -1) {
                keys[out] = face.tsid;
                list[out++] = f;
                continue;
            }

            bool canRefine = refinable;
            // A refinement vertex met by the face: stale flags read as
            // cleared; a weight is evaluated once a pass, and its flags then
            // tell all there is to know. Answers the vertex's flags.
            auto meet = [&](int r) __attribute__((always_inline)) -> unsigned {
                ztTerrainVertState &s = vs[r];
                unsigned char vf = 0;
                if (s.stamp != pass) {
                    s.stamp = pass;
                } else {
                    vf = s.flags;
                    if (vf & vertEvaluated)
                        return vf;
                }
                float w;
                if (Masked && (vMask[r] & 2)) {
                    w = s.weight;
                } else {
                    if (Method == ZTASD_EVAL_CALLBACK) {
                        // Without a function nothing is known: the coarse surface.
                        w = evalFunc ? evalFunc(this, at, f, r) : 1.0f;
                    } else {
                        const float d2 = eyeDist2(eyeLanes, vx[r]);
                        if (ringed)
                            vDist2[r] = d2;
                        // Beyond the switch range: exactly 1, whatever the
                        // floor (at most 1 once clamped).
                        if (d2 >= sq.range) {
                            s.weight = 1.0f;
                            vf |= vertEvaluated | vertOne | vertCoarse;
                            s.flags = vf;
                            return vf;
                        }
                        w = Method == ZTASD_EVAL_DIST ? distanceRule(lin, sq, d2)
                                                      : squaredRule(sq, d2);
                    }
                    if (w < levelFloor)
                        w = levelFloor;
                    w = clampWeight(w);
                    s.weight = w;
                }
                vf |= vertEvaluated;
                if (w == 0.0f)
                    vf |= vertZero;
                else if (w == 1.0f)
                    vf |= vertOne;
                if (!(vf & vertZero))
                    vf |= vertCoarse;
                s.flags = vf;
                return vf;
            };
            // Every refinement vertex there (and resident): the common case,
            // without the checks per edge.
            const int r0 = face.ref[0], r1 = face.ref[1], r2 = face.ref[2];
            const bool full = (r0 | r1 | r2) >= 0 && (!pages || (flags & faceValid) == faceValid);
            // The flags every evaluated refinement vertex shares: without
            // vertOne, one of them asks the face to refine.
            unsigned common = 0xff;
            if (face.child[0] == -1 && insetNeighbor(face, vs, pass)) {
                canRefine = false;
            } else if (full) {
                common = meet(r0);
                common &= meet(r1);
                common &= meet(r2);
            } else {
                for (int i = 0; i < 3; i++) {
                    if (pages && !(flags & (ZTASD_FACE_VALID0 << i))) {
                        canRefine = false;
                        continue;
                    }
                    const int r = face.ref[i];
                    if (r != -1)
                        common &= meet(r);
                }
            }
            const bool needRefine = !(common & vertOne);
            // Flags on the refinement vertices the face has (in resident
            // tiles), once it is refined or output.
            auto markRefs = [&](unsigned char bits) __attribute__((always_inline)) {
                if (full) {
                    vs[r0].flags |= bits;
                    vs[r1].flags |= bits;
                    vs[r2].flags |= bits;
                    return;
                }
                for (int i = 0; i < 3; i++) {
                    const int r = face.ref[i];
                    if (r != -1 && !(pages && !(flags & (ZTASD_FACE_VALID0 << i))))
                        vs[r].flags |= bits;
                }
            };

            // A face with a corner on the edge of a coarser face output in this
            // pass, or still morphing, stays: its children would meet the coarser
            // face with two levels between them.
            if (canRefine && needRefine) {
                unsigned held = 0;
                for (int v : face.vert) {
                    const ztTerrainVertState &s = vs[v];
                    held |= s.stamp == pass ? s.flags : 0u;
                }
                canRefine = !(held & vertCoarse);
            }

            // The edge vertices were evaluated above, or held by the inset face.
            if (canRefine && needRefine && childrenResident) {
                // Each face is queued once per pass, however many parents list it.
                for (int c : face.child) {
                    if (c == -1 || fStamp[c] == pass)
                        continue;
                    fFlags[c] = flags;
                    fStamp[c] = pass;
                    list[write++] = c;
                }
                end = std::min(write, readLimit);
                markRefs(vertSplit);
            } else {
                keys[out] = face.tsid;
                list[out++] = f;
                // The face holds its edge vertices on the coarse surface: one a
                // neighbour splits is shown there by every geoset.
                markRefs(vertCoarse | vertHeld);
            }
        }
    };
    // Four copies of the walk: with and without tile paging, with and
    // without clip rings.
    if (paging && rings)
        walk(std::true_type(), std::true_type());
    else if (paging)
        walk(std::true_type(), std::false_type());
    else if (rings)
        walk(std::false_type(), std::true_type());
    else
        walk(std::false_type(), std::false_type());
    cursor.read = read;
    cursor.write = write;
    sortLevels();
    cursor.numOut = out;
    const long long taken = read - first;
    cursor.visited += (int)std::min<long long>(taken, INT_MAX - (long long)cursor.visited);
    if (last) {
        faceList[cursor.numOut] = -1;
        cursor.prevVisited = cursor.visited;
        cursor.visited = 0;
        sortOutputByKeys();
    }
}

void ztTerrain::EVTRT_Cull_d_nov(int piece, int pieces) { refine<ZTASD_EVAL_DIST, false>(piece, pieces); }
void ztTerrain::EVTRT_Cull_d_v(int piece, int pieces) { refine<ZTASD_EVAL_DIST, true>(piece, pieces); }
void ztTerrain::EVTRT_Cull_d2_nov(int piece, int pieces) { refine<ZTASD_EVAL_DIST2, false>(piece, pieces); }
void ztTerrain::EVTRT_Cull_d2_v(int piece, int pieces) { refine<ZTASD_EVAL_DIST2, true>(piece, pieces); }
void ztTerrain::EVTRT_Cull_cbk_nov(int piece, int pieces) { refine<ZTASD_EVAL_CALLBACK, false>(piece, pieces); }
void ztTerrain::EVTRT_Cull_cbk_v(int piece, int pieces) { refine<ZTASD_EVAL_CALLBACK, true>(piece, pieces); }

void ztTerrain::evaluateMesh(int piece, int pieces, float scale)
{
    if (piece == pieces)
        return;
    if (piece < 0 || piece > pieces)
        return;
    if (numVerts <= 0 || numFaces <= 0 || faces == NULL || verts == NULL || faceList == NULL ||
        vertState == NULL || !zt_checkForest()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "ztTerrain:there is no data\n");
        return;
    }
    if (faceBoxes == NULL)
        getFaceBBoxes();
    const int method = snapshot.evalMethod;
    if (method == ZTASD_EVAL_DIST || method == ZTASD_EVAL_DIST2) {
        const int lods = std::min(std::max(snapshot.numLODs, 0), ZTASD_MAX_LODS);
        for (int i = 0; i < ZTASD_MAX_LODS; i++) {
            const ztTerrainLODRange r = i < lods ? snapshot.lods[i] : noRange;
            lodLin[i].range = r.range * scale;
            lodLin[i].morph = r.morph * scale;
            lodSq[i].range = lodLin[i].range * lodLin[i].range;
            lodSq[i].morph = lodLin[i].morph * lodLin[i].morph;
        }
        if (numClipRings > 0 && ringBoxes != NULL)
            _computeRingBox(ringBoxes, bbox, lodLin, numClipRings, eye);
    }
    const bool masked = maskInUse && vertMask != NULL;
    switch (method) {
    case ZTASD_EVAL_DIST:
        masked ? EVTRT_Cull_d_v(piece, pieces) : EVTRT_Cull_d_nov(piece, pieces);
        break;
    case ZTASD_EVAL_DIST2:
        masked ? EVTRT_Cull_d2_v(piece, pieces) : EVTRT_Cull_d2_nov(piece, pieces);
        break;
    case ZTASD_EVAL_CALLBACK:
        masked ? EVTRT_Cull_cbk_v(piece, pieces) : EVTRT_Cull_cbk_nov(piece, pieces);
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "terrain eval method has invalid bitmask\n");
        // Nothing refined: the pass outputs no face.
        if (piece == 0)
            PrepMeshForCull();
        if (piece == pieces - 1 && faceList != NULL) {
            cursor.numOut = 0;
            faceList[0] = -1;
        }
        break;
    }
    if (piece == pieces - 1)
        EVTRT_Draw();
}

/* ---------------- masks and fixed weights ---------------- */

void ztTerrain::initMask(int mode)
{
    if (mode != 1 || vertMask != NULL || numVerts <= 0)
        return;
    vertMask = (unsigned char *)allocArray(numVerts, 1, getArena());
}

void ztTerrain::setMask(int mode, int mask, int v)
{
    if (mode != 1)
        return;
    if (v < 0 || v >= numVerts) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTerrain setMask _id %d is out of range. Total vertices %d", v, numVerts);
        return;
    }
    initMask(1);
    if (vertMask == NULL)
        return;
    maskInUse = 1;
    if (mask == 0) {
        mark_parent(v);
    } else if (mask == 1) {
        vertState[v].weight = 1.0f;
        vertMask[v] |= 2;
    } else {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTerrain setMask _mask has invalid value");
    }
}

void ztTerrain::mark_parent(int v)
{
    if (v < 0 || v >= numVerts || faces == NULL)
        return;
    initMask(1);
    if (vertMask == NULL)
        return;
    // The vertices still to mark (a list, not a recursion: data can chain
    // any number of them).
    std::vector<int> todo(1, v);
    while (!todo.empty()) {
        const int x = todo.back();
        todo.pop_back();
        if (vertMask[x] & 2)
            continue;
        vertMask[x] |= 2;
        vertState[x].weight = 0.0f;
        for (int owner : verts[x].nbr) {
            if (owner < 0 || owner >= numFaces)
                break;
            const ztTerrainFace &face = faces[owner];
            for (int i = 0; i < 3; i++)
                if (face.ref[i] == x)
                    for (int k = 0; k < 3; k++)
                        todo.push_back(face.vert[(i + k) % 3]);
        }
    }
}

void ztTerrain::clearAllMasks(int mode)
{
    maskInUse = 0;
    if (mode != 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTerrain clearAllMasks has invalid mode");
        return;
    }
    if (vertMask != NULL)
        memset(vertMask, 0, (size_t)numVerts);
}

void ztTerrain::setMorphWeight(int v, float w)
{
    if (v < 0 || v >= numVerts) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTerrain setMorphWeight _id %d is out of range", v);
        return;
    }
    initMask(1);
    if (vertMask == NULL)
        return;
    vertState[v].weight = clampWeight(w);
    vertMask[v] = 2;
}

void ztTerrain::unsetMorphWeight(int v)
{
    if (v < 0 || v >= numVerts) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTerrain unsetMorphWeight _id %d is out of range",
                 v);
        return;
    }
    if (vertMask != NULL)
        vertMask[v] = 0;
}

/* ---------------- clip rings ---------------- */

void ztTerrain::_computeRingBox(ztBox *boxes, const ztBox &whole, const ztTerrainLODRange *lin,
                                int n, const ztVec3 &at)
{
    if (boxes == NULL || n <= 0)
        return;
    // Ring 0 holds every face outside the finer rings: the whole terrain.
    boxes[0] = whole;
    for (int i = 1; i < n && i < ZTASD_MAX_LODS; i++)
        for (int k = 0; k < 3; k++) {
            boxes[i].min[k] = at[k] - lin[i].range;
            boxes[i].max[k] = at[k] + lin[i].range;
        }
}

int ztTerrain::ClipRingContainsBox(int face, unsigned char *lo, unsigned char *hi)
{
    if (face < 0 || face >= numFaces) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "in ClipRingContainsBox:_faceid %d is not valid.\n",
                 face);
        return 0;
    }
    if (lo == NULL || hi == NULL || ringBoxes == NULL || getFaceBBoxes() == NULL ||
        face >= numFaceBoxes)
        return 0;
    int result = 0;
    const int end = std::min<int>(*hi, numClipRings);
    for (int r = *lo; r < end; r++) {
        result = ringBoxes[r].contains(&faceBoxes[face]);
        if (result & 4) {
            *lo = (unsigned char)(r + 1);
        } else if (result == 0) {
            *hi = (unsigned char)r;
            break;
        }
    }
    return result;
}
