// ztTerrain: construction and destruction, the installed data and its
// attribute layout, the parameters, the bounds, flattening and the pool
// of output geosets.
#include <ztTerrain.h>

#include <ztFlux.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztList.h>
#include <ztMatrix.h>
#include <ztNotify.h>
#include <ztPolytope.h>
#include <ztQueue.h>

#include "terrain/terrainpriv.h"
#include "terrain/search.h"

#include <algorithm>
#include <limits.h>
#include <string.h>

using namespace zt_terrain;

// Made once by init() and shared by all terrains; NULL until ztObject has its own type.
ztType *ztTerrain::classType = NULL;

namespace {

// Set-up callback of paramFlux. It fills a buffer when given one and returns the record size
// either way, so a call with NULL only asks for the size.
int initParams(ztFluxMemory *buffer)
{
    if (buffer != NULL) {
        ztTerrainParams *p = (ztTerrainParams *)buffer->getData();
        memset(p, 0, sizeof *p);
        // -1 stands for "not chosen": update() replaces it with the kinds that are bound per
        // vertex at that time.
        p->morphAttrs = -1;
        p->evalMethod = ZTASD_EVAL_DIST;
        p->maxMorphDepth = 99999999;
    }
    return (int)sizeof(ztTerrainParams);
}

} // namespace

// The output record starts empty; the library's name for its set-up.
extern "C" ZTDLLEXPORT int _ztInitTerrainOutput(ztFluxMemory *buffer)
{
    if (buffer != NULL)
        memset(buffer->getData(), 0, sizeof(ztTerrainOutput));
    return (int)sizeof(ztTerrainOutput);
}

// Does nothing once the type exists, or while the parent type is still missing. The constructor
// calls it again, so a call that came too early does no harm.
void ztTerrain::init()
{
    if (classType != NULL || ztObject::getClassType() == NULL)
        return;
    classType = new ztType(ztObject::getClassType(), "ztTerrain");
}

// A new terrain holds no data; that comes through setAttr(). Pointers start at NULL because the
// setters and the destructor release whatever they find there. gstateChange and lodChanged start
// at 1, so the first look at them sees a change.
ztTerrain::ztTerrain()
    : verts(NULL), faces(NULL), perVertexAttrs(NULL), overallAttrs(NULL), numVerts(0),
      numFaces(0), numPerVertex(0), binding{0, 0, 0}, vertexStride(0), overallStride(0),
      vertexOffset{0, 0, 0}, overallOffset{0, 0, 0}, vertDist2(NULL), vertOutIndex(NULL),
      vertState(NULL), vertMorphLevel(NULL), vertMask(NULL),
      maskInUse(0), faceList(NULL), faceKeys(NULL), faceFlags(NULL), faceStamp(NULL),
      faceChildCount(NULL),
      cursor{0, 0, 0, 0, 0, 0, 0, 0.5f}, evalPass(0), outPass(0), lodLin{}, lodSq{},
      search(NULL), gstateChange(1),
      lodChanged(1), changeCount(0), numBaseFaces(0), forestState(0), gstates(NULL),
      numGStates(0), poolCursor(0), eye(0.0f, 0.0f, 0.0f), writeParams(NULL), evalFunc(NULL),
      clipRings(NULL), numClipRings(0), ringBoxes(NULL), groups(NULL), groupRings(0),
      groupStates(0), groupRoom(0), gsidWarned(0), ringLimit(0), ringsOwned(0), drawCode(0),
      outRecord(NULL), outEntry(NULL), structChanged(0), treeAppend(0), treeRebuilt(0),
      curFaces(NULL), curCoords(NULL), curNormals(NULL), curColors(NULL), curTexCoords(NULL),
      curIndex{}, numIndex(0), numPlaced(0), curLengths(NULL), overallBase{}, faceBoxes(NULL),
      numFaceBoxes(0), bboxSet(0), bboxGiven(0), bboxSerial(0),
      pageSize(NULL), totalTiles(NULL), tileSize(NULL), tileOrigin(NULL), pageFname(NULL),
      facesPerTile(0), vertsPerTile(0), cacheDim{}, lodCells{}, faceBaseTable(NULL),
      vertBaseTable(NULL), layoutFaces(0), layoutVerts(0), tileKeys(NULL), slots(NULL),
      numSlots(0), paging(0), pageQ(NULL), freeQ(NULL), holdersMade(0), pageCandidates(0),
      pageWork(0), tileScratch(NULL)
{
    init();
    setType(classType);
    void *arena = getArena();
    ptope = new (arena) ztPolytope;
    // Each reference taken in this constructor is matched by an unrefDelete() in the destructor.
    ztMemory::ref(ptope);
    paramFlux = new (arena) ztFlux(initParams, ZTFLUX_DEFAULT_NUM_BUFFERS);
    ztMemory::ref(paramFlux);
    // A setter stores only its own fields, so a fresh buffer has to begin as a copy of the
    // previous one; otherwise the other parameters would be lost at each change.
    paramFlux->setMode(ZTFLUX_COPY_PREVIOUS, 1);
    outFlux = new (arena) ztFlux(_ztInitTerrainOutput, ZTFLUX_DEFAULT_NUM_BUFFERS);
    ztMemory::ref(outFlux);
    initParams(NULL);
    // params() reads paramFlux here, as writeParams is still NULL, so the flux has to exist before
    // this line.
    snapshot = *params();
    bbox.makeEmpty();
    // The defaults an output geoset shows for kinds it does not morph.
    static const float color[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    static const float normal[3] = {0.0f, 0.0f, 1.0f};
    defaultColor = (float *)allocArray(4, sizeof(float), arena);
    defaultNormal = (float *)allocArray(3, sizeof(float), arena);
    oneIndex = (unsigned short *)allocArray(1, sizeof(unsigned short), arena);
    for (int k = 0; k < 3; k++)
        overallBase[k] = (float *)allocArray(valueWidth[k], sizeof(float), arena);
    ZT_ASSERT(ptope && paramFlux && outFlux && defaultColor && defaultNormal && oneIndex &&
              overallBase[0] && overallBase[1] && overallBase[2]);
    memcpy(defaultColor, color, sizeof color);
    memcpy(defaultNormal, normal, sizeof normal);
    for (void *p : {(void *)defaultColor, (void *)defaultNormal, (void *)oneIndex,
                    (void *)overallBase[0], (void *)overallBase[1], (void *)overallBase[2]})
        ztMemory::ref(p);
    forgetLastTiles();
}

// The records inside outFlux are plain memory that the flux does not know about, so they are taken
// apart buffer by buffer before the flux itself is released.
ztTerrain::~ztTerrain()
{
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "enter ztTerrain delete");
    freePaging();
    freeFaceGroups();
    freeSearch(search);
    // The pooled geosets and the output entries of every output buffer.
    const int n = outFlux->getNumBuffers(ZTFLUX_NUM_BUFFERS_ACTUAL);
    for (int i = 0; i < n; i++) {
        ztTerrainOutput *out = (ztTerrainOutput *)outFlux->getBufferData(i);
        if (out == NULL)
            continue;
        if (out->pool != NULL) {
            for (int k = 0; k < out->pool->num; k++) {
                ztTerrainPooledGSet *rec = (ztTerrainPooledGSet *)out->pool->array[k];
                // The geoset goes first, then the record's own hold on the arrays it was bound to.
                // The record is not reference counted and is freed directly, after its last member
                // was read.
                ztMemory::unrefDelete(rec->gset);
                for (int a = 0; a < 4; a++) {
                    ztMemory::unrefDelete(rec->lists[a]);
                    ztMemory::unrefDelete(rec->index[a]);
                }
                ztMemory::unrefDelete(rec->stripLengths);
                ztMemory::free(rec);
            }
            ztMemory::unrefDelete(out->pool);
        }
        if (ztASDDataList *entry = out->entry) {
            // The list holds bare pointers, so the records are freed one by one while the list can
            // still be read.
            if (entry->treeRecords != NULL)
                for (int k = 0; k < entry->treeRecords->num; k++)
                    ztMemory::free(entry->treeRecords->array[k]);
            ztMemory::unrefDelete(entry->treeRecords);
            ztMemory::unrefDelete(entry->gsets);
            ztMemory::free(entry);
        }
    }
    ztMemory::unrefDelete(outFlux);
    ztMemory::unrefDelete(paramFlux);
    ztMemory::unrefDelete(ptope);
    releaseGStates();
    dropVertexArrays();
    dropFaceArrays();
    for (void *data : {(void *)verts, (void *)faces, (void *)perVertexAttrs, (void *)overallAttrs})
        ztMemory::unrefDelete(data);
    for (void *p : {(void *)defaultColor, (void *)defaultNormal, (void *)oneIndex,
                    (void *)overallBase[0], (void *)overallBase[1], (void *)overallBase[2]})
        ztMemory::unrefDelete(p);
    // Only boxes that ztMemory knows as its own allocation are freed; an array from elsewhere that
    // was passed to setFaceBBoxes() is left alone.
    if (ztMemory::getMemory(faceBoxes) != NULL)
        ztMemory::free(faceBoxes);
    // Ring boxes a node handed over stay the node's: it frees them.
    if (ringsOwned && ztMemory::getMemory(ringBoxes) != NULL)
        ztMemory::free(ringBoxes);
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "exit ztTerrain delete");
}

// Objects that the base class finds equal are ordered by address, so two different terrains never
// compare as 0 and a sort gets a definite order.
int ztTerrain::compare(const ztMemory *other) const
{
    const int r = ztObject::compare(other);
    if (r != 0)
        return r;
    return this < other ? -1 : this > other ? 1 : 0;
}

/* ---------------- installed data ---------------- */

void ztTerrain::dropVertexArrays()
{
    for (void *p : {(void *)vertDist2, (void *)vertOutIndex, (void *)vertState,
                    (void *)vertMorphLevel, (void *)vertMask})
        ztMemory::free(p);
    // The pointers are cleared because this runs repeatedly: before new vertices, after a failed
    // allocation and at destruction. allocVertexArrays() also relies on it, since the arrays its
    // chain did not reach must be NULL when it cleans up.
    vertDist2 = NULL;
    vertOutIndex = NULL;
    vertState = NULL;
    vertMask = NULL;
    vertMorphLevel = NULL;
    maskInUse = 0;
}

// All or nothing: the && chain stops at the first failure and everything obtained so far is
// dropped. The old pointers are overwritten without being freed, so dropVertexArrays() has to run
// first. vertMask is not made here.
bool ztTerrain::allocVertexArrays(int n)
{
    // Widest first: a count too large is refused before anything is had.
    void *arena = getArena();
    if ((vertState = (ztTerrainVertState *)allocArray(n, sizeof(ztTerrainVertState), arena)) &&
        (vertDist2 = (float *)allocArray(n, sizeof(float), arena)) &&
        (vertMorphLevel = (int *)allocArray(n, sizeof(int), arena)) &&
        (vertOutIndex = (unsigned short *)allocArray(n, sizeof(unsigned short), arena)))
        return true;
    dropVertexArrays();
    return false;
}

void ztTerrain::dropFaceArrays()
{
    for (void *p : {(void *)faceList, (void *)faceKeys, (void *)faceFlags, (void *)faceStamp,
                    (void *)faceChildCount})
        ztMemory::free(p);
    faceList = faceKeys = NULL;
    faceFlags = faceStamp = faceChildCount = NULL;
}

// Works like allocVertexArrays(): all arrays or none, and only after dropFaceArrays().
bool ztTerrain::allocFaceArrays(int n)
{
    void *arena = getArena();
    // One entry more than there are faces, so that entry 0 can be written below even when n is 0.
    // The sum is done in long long because n + 1 would overflow an int at n = 2147483647.
    if ((faceList = (int *)allocArray(n + 1LL, sizeof(int), arena)) &&
        (faceKeys = (int *)allocArray(n, sizeof(int), arena)) &&
        (faceFlags = (unsigned short *)allocArray(n, sizeof(unsigned short), arena)) &&
        (faceStamp = (unsigned short *)allocArray(n, sizeof(unsigned short), arena)) &&
        (faceChildCount = (unsigned short *)allocArray(n, sizeof(unsigned short), arena))) {
        faceList[0] = -1;
        return true;
    }
    dropFaceArrays();
    return false;
}

namespace {

// Takes `data` as the array of `size` entries (releasing the old array)
// and makes its work arrays; when they cannot be had, warns and leaves
// the data out.
template <class T, class Make>
void keepArray(T *&array, int &count, void *data, int size, const char *what, Make make)
{
    // The new array is held before the old one is released, since both may be the same array and
    // it would otherwise be deleted here.
    ztMemory::ref(data);
    ztMemory::unrefDelete(array);
    array = (T *)data;
    // The count is kept as given, while the work arrays are sized from at least 0. A negative
    // count therefore makes loops over the entries run zero times.
    count = size;
    if (make(std::max(size, 0)))
        return;
    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
             "ztTerrain::setAttr() cannot allocate the work arrays of %d %s; the %s are left out.",
             size, what, what);
    // Array and count are cleared together, so that no later code walks entries for which there
    // are no work arrays.
    ztMemory::unrefDelete(array);
    array = NULL;
    count = 0;
}

} // namespace

// Installs one kind of input. Vertices, faces and attribute records are kept by reference, not
// copied, so the caller must not free them while they are installed. LOD ranges are copied into
// the parameters instead. An unknown value of `which` changes nothing.
void ztTerrain::setAttr(int which, int kinds, int size, void *data)
{
    switch (which) {
    case ZTASD_ATTR_LOD_RANGES: {
        // The ranges are only read, so the array is held during the copy and then let go with
        // unref(), which leaves it to the caller.
        ztMemory::ref(data);
        // The count is clamped to the fixed room of p->lods, which also bounds the memcpy below.
        // Ranges beyond ZTASD_MAX_LODS are dropped.
        const int n = std::min(std::max(size, 0), ZTASD_MAX_LODS);
        ztTerrainParams *p = writable();
        if (n != p->numLODs)
            lodChanged = 1;
        p->numLODs = n;
        if (data != NULL && n > 0)
            memcpy(p->lods, data, n * sizeof(ztTerrainLODRange));
        ztMemory::unref(data);
        return;
    }
    case ZTASD_ATTR_VERTICES:
        // This has to precede keepArray(), whose allocation step overwrites the work array
        // pointers.
        dropVertexArrays();
        keepArray(verts, numVerts, data, size, "vertices",
                  [this](int n) { return allocVertexArrays(n); });
        evalPass = 0;
        break;
    case ZTASD_ATTR_FACES:
        dropFaceArrays();
        keepArray(faces, numFaces, data, size, "faces",
                  [this](int n) { return allocFaceArrays(n); });
        // Boxes and groups made for another number of faces go.
        if (faceBoxes != NULL && numFaceBoxes != numFaces) {
            if (ztMemory::getMemory(faceBoxes) != NULL)
                ztMemory::free(faceBoxes);
            faceBoxes = NULL;
        }
        freeFaceGroups();
        break;
    case ZTASD_ATTR_OVERALL:
    case ZTASD_ATTR_PER_VERTEX: {
        // Held before the old records are released, as in keepArray().
        ztMemory::ref(data);
        const int bind = which == ZTASD_ATTR_OVERALL ? bindOverall : bindPerVertex;
        float *&records = bind == bindOverall ? overallAttrs : perVertexAttrs;
        ztMemory::unrefDelete(records);
        records = (float *)data;
        int &stride = bind == bindOverall ? overallStride : vertexStride;
        int *offset = bind == bindOverall ? overallOffset : vertexOffset;
        stride = 0;
        // Lays out one record as consecutive pairs in the order of k, skipping kinds that are not
        // bound here. With kinds 0 and 2 bound, offset[0] is 0, offset[2] is pairWidth[0] and the
        // stride is pairWidth[0] + pairWidth[2].
        for (int k = 0; k < 3; k++) {
            // Kinds held by the previous records of this binding are let go first, then the named
            // ones are claimed, even from the other binding. The other binding's stride and
            // offsets stay, because its array still has the old layout.
            if (binding[k] == bind)
                binding[k] = 0;
            if (kinds & kindBit(k))
                binding[k] = bind;
            offset[k] = stride;
            if (binding[k] == bind)
                stride += pairWidth[k];
        }
        if (bind == bindPerVertex)
            numPerVertex = size;
        break;
    }
    default:
        return;
    }
    // Reached only after a change of vertices, faces or attribute records; LOD ranges and unknown
    // values have returned above.
    forestState = 0;
}

// Reports what setAttr() installed. Each output pointer may be NULL. *kinds is written only for
// the two attribute records, and an unknown `which` leaves all outputs untouched.
void ztTerrain::getAttr(int which, int *kinds, int *size, void **data) const
{
    int n = 0, bound = 0;
    void *array = NULL;
    switch (which) {
    case ZTASD_ATTR_LOD_RANGES:
        n = params()->numLODs;
        // This points into the current parameter buffer, not to the array the caller once passed
        // in.
        array = params()->lods;
        break;
    case ZTASD_ATTR_VERTICES:
        n = numVerts;
        array = verts;
        break;
    case ZTASD_ATTR_FACES:
        n = numFaces;
        array = faces;
        break;
    case ZTASD_ATTR_OVERALL:
    case ZTASD_ATTR_PER_VERTEX:
        // There is a single overall record whatever size setAttr() was given, so 1 is reported.
        n = which == ZTASD_ATTR_OVERALL ? 1 : numPerVertex;
        array = which == ZTASD_ATTR_OVERALL ? overallAttrs : perVertexAttrs;
        for (int k = 0; k < 3; k++)
            if (binding[k] == which)
                bound |= kindBit(k);
        if (kinds != NULL)
            *kinds = bound;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "getAttr: _which is not valid %d\n", which);
        return;
    }
    if (size != NULL)
        *size = n;
    if (data != NULL)
        *data = array;
}

// The base faces are the first n entries of the face array; setBBox() joins just their boxes. The
// number is stored unchecked, and setBBox() limits it to the faces there are.
void ztTerrain::setNumBaseFaces(int n)
{
    numBaseFaces = n;
    forestState = 0;
}

/* ---------------- parameters ---------------- */

ztTerrainParams *ztTerrain::params() const
{
    // While a write buffer is open it is preferred to the flux's current data, so a getter called
    // straight after a setter returns the new value.
    return writeParams ? writeParams : (ztTerrainParams *)paramFlux->getCurData();
}

const ztTerrainParams *ztTerrain::getParams() const { return params(); }

// The first setter after an update() fetches a flux buffer. writeParams then keeps it, so all
// setters up to the next update() write into the same buffer instead of opening one each.
ztTerrainParams *ztTerrain::writable()
{
    if (writeParams == NULL) {
        writeParams = (ztTerrainParams *)paramFlux->getWritableData();
        paramFlux->writeComplete();
    }
    return writeParams;
}

void ztTerrain::setMorphAttrs(int mask) { writable()->morphAttrs = mask; }
int ztTerrain::getMorphAttrs() const { return params()->morphAttrs; }
void ztTerrain::setEvalMethod(int method) { writable()->evalMethod = method; }
int ztTerrain::getEvalMethod() const { return params()->evalMethod; }

void ztTerrain::setMaxMorphDepth(int depth, float floor)
{
    ztTerrainParams *p = writable();
    p->maxMorphDepth = depth;
    p->depthFloor = floor;
}

void ztTerrain::getMaxMorphDepth(int *depth, float *floor) const
{
    if (depth != NULL)
        *depth = params()->maxMorphDepth;
    if (floor != NULL)
        *floor = params()->depthFloor;
}

void ztTerrain::enableClipRings() { writable()->clipRings = 1; }

// Ends a round of parameter changes; the next setter starts a new buffer.
void ztTerrain::update()
{
    // With kinds 0 and 2 bound per vertex the mask becomes kindBit(0) | kindBit(2). The result
    // replaces the -1, so kinds bound later do not widen the mask unless setMorphAttrs(-1) is
    // called again.
    if (params()->morphAttrs == -1) {
        int kinds = 0;
        for (int k = 0; k < 3; k++)
            if (binding[k] == bindPerVertex)
                kinds |= kindBit(k);
        writable()->morphAttrs = kinds;
    }
    // This comes last because writable() above may itself have opened the buffer.
    writeParams = NULL;
}

// Copies the parameters by value, so later setter calls do not reach code that reads the snapshot.
// getNewGSet() takes its morph mask from it.
void ztTerrain::zt_takeSnapshot() { snapshot = *params(); }

void ztTerrain::releaseGStates()
{
    if (gstates == NULL)
        return;
    // The entries go with the array when nothing else holds them.
    const int room = (int)(ztMemory::getSize(gstates) / sizeof(ztGeoState *));
    // numGStates is set independently of the array, so it is limited to what the array can hold:
    // with room for 4 entries and a count of 10, only 4 are visited. An array that ztMemory does
    // not know has no entries visited.
    const int n = ztMemory::getMemory(gstates) ? std::min(numGStates, room) : 0;
    ztGeoState **array = gstates;
    gstates = NULL;
    // Another holder still uses the array, so its entries must stay as well.
    if (ztMemory::unrefGetRef(array) > 0)
        return;
    // The entries are handled before the array, which is needed to reach them. checkDelete()
    // spares those that are still referenced elsewhere.
    for (int i = 0; i < n; i++)
        ztMemory::checkDelete(array[i]);
    ztMemory::checkDelete(array);
}

void ztTerrain::setGStates(ztGeoState **array)
{
    // The new array is held before the old one goes: it may be the same.
    ztMemory::ref(array);
    if (array != gstates) {
        ztMemory::unrefDelete(gstates);
        gstates = array;
    } else {
        // The same array was passed again: the extra reference is undone, so that the terrain
        // still counts as one holder.
        ztMemory::unref(array);
    }
    // Counted for the same array too, since its entries may have been exchanged in place.
    gstateChange++;
}

void ztTerrain::setNumGStates(int n)
{
    numGStates = std::max(n, 0);
    gstateChange++;
    changeCount++;
}

// Only the pointer is stored and no reference is taken, so the radii must outlive their use by the
// terrain.
void ztTerrain::setClipRings(float *radii)
{
    clipRings = radii;
    changeCount++;
}

void ztTerrain::setNumClipRings(int n)
{
    numClipRings = ringLimit = std::max(n, 0);
    changeCount++;
}

// Takes over the pointer but not the ownership: boxes given here are not freed by the terrain,
// while boxes it made itself are freed when they are replaced.
void ztTerrain::setRingBoxes(ztBox *boxes)
{
    // Without this return, passing the terrain's own boxes back would free the very array being
    // installed.
    if (boxes == ringBoxes)
        return;
    if (ringsOwned && ztMemory::getMemory(ringBoxes) != NULL)
        ztMemory::free(ringBoxes);
    ringBoxes = boxes;
    ringsOwned = 0;
}

void ztTerrain::setEyePoint(const ztVec3 &eyePoint, const ztVec3 &) { eye = eyePoint; }
// The polytope is copied, so the caller may change or delete its own afterwards.
void ztTerrain::setPtope(const ztPolytope *p) { ptope->copy(p); }
void ztTerrain::getPtope(ztPolytope *p) const
{
    if (p != NULL)
        p->copy(ptope);
}

/* ---------------- bounds ---------------- */

void ztTerrain::computeFaceBoxes()
{
    // Emptied before the forest check, so that a forest that fails it leaves empty boxes and not
    // stale ones.
    for (int f = 0; f < numFaceBoxes; f++)
        faceBoxes[f].makeEmpty();
    if (!zt_checkForest())
        return;
    // Children have larger ids: from the last face down, each face's
    // children are done before it.
    for (int f = numFaces - 1; f >= 0; f--) {
        const ztTerrainFace &face = faces[f];
        ztBox &box = faceBoxes[f];
        for (int v : face.vert) {
            const ztTerrainVert &vert = verts[v];
            ztVec3 coarse;
            // v0 and v0 + vd are the two ends of a vertex's morph. A box holding both also holds
            // every position between them, so it stays valid at any morph weight from 0 to 1.
            coarse.add(vert.v0, vert.vd);
            box.extendBy(vert.v0);
            box.extendBy(coarse);
        }
        // A child's box already includes its own children, so one level is enough to cover the
        // whole subtree. -1 marks an absent child.
        for (int c : face.child)
            if (c != -1)
                box.extendBy(&faceBoxes[c]);
    }
}

// With an array, installs it in place of the present boxes. With NULL, computes the boxes from the
// vertices and faces, reusing the present array if there is one.
void ztTerrain::setFaceBBoxes(ztBox *boxes)
{
    if (boxes != NULL) {
        if (boxes != faceBoxes && ztMemory::getMemory(faceBoxes) != NULL)
            ztMemory::free(faceBoxes);
        faceBoxes = boxes;
        // The array carries no length, so it is taken to hold one box per installed face. The
        // faces must be set first.
        numFaceBoxes = std::max(numFaces, 0);
        return;
    }
    if (numFaces <= 0 || faces == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Specify terrain data first, such as numfaces0.");
        return;
    }
    if (faceBoxes == NULL) {
        faceBoxes = (ztBox *)allocArray(numFaces, sizeof(ztBox), getArena());
        if (faceBoxes == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztTerrain::setFaceBBoxes() cannot allocate the boxes of %d faces.",
                     numFaces);
            return;
        }
        numFaceBoxes = numFaces;
    }
    computeFaceBoxes();
}

// Computes the boxes on first use and afterwards returns them as they are; setFaceBBoxes(NULL)
// computes them anew. The result is NULL when there are no faces or no memory.
ztBox *ztTerrain::getFaceBBoxes()
{
    if (faceBoxes == NULL)
        setFaceBBoxes(NULL);
    return faceBoxes;
}

void ztTerrain::getFaceBBox(ztBox *box, int id)
{
    if (id < 0 || id >= numFaces) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "_faceid %d is not valid.\n", id);
        return;
    }
    // getFaceBBoxes() comes first in the condition because it may create the boxes and set
    // numFaceBoxes, which the next test reads. On failure *box is left untouched.
    if (getFaceBBoxes() != NULL && id < numFaceBoxes && box != NULL)
        *box = faceBoxes[id];
}

// Sets the box of one face only; the boxes of its ancestors are not extended.
void ztTerrain::setFaceBBox(const ztBox *box, int id)
{
    if (id < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "_faceid %d is not valid.\n", id);
        return;
    }
    if (id >= numFaces) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "_faceid %d is out of range. Terrain has %d faces.",
                 id, numFaces);
        return;
    }
    if (faceBoxes == NULL) {
        faceBoxes = (ztBox *)allocArray(numFaces, sizeof(ztBox), getArena());
        if (faceBoxes == NULL)
            return;
        numFaceBoxes = numFaces;
        // The new boxes start empty and are not computed, and since the array now exists
        // getFaceBBoxes() will not compute them either. A caller who begins this way has to set
        // each box it needs.
        for (int f = 0; f < numFaces; f++)
            faceBoxes[f].makeEmpty();
    }
    if (box != NULL && id < numFaceBoxes)
        faceBoxes[id] = *box;
}

// Stores the given box, or with NULL derives one from the face boxes. bboxGiven tells the two
// cases apart, and bboxSerial rises on each call, so a reader can notice a new box.
void ztTerrain::setBBox(const ztBox *box)
{
    bboxSet = 1;
    bboxGiven = box != NULL;
    bboxSerial++;
    if (box != NULL) {
        bbox = *box;
        return;
    }
    bbox.makeEmpty();
    if (getFaceBBoxes() == NULL)
        return;
    // Base faces are enough, since their boxes cover their descendants. The smallest of the three
    // counts keeps the loop inside the array: 8 base faces declared with 6 faces installed gives
    // 6.
    const int n = std::min(std::min(numBaseFaces, numFaces), numFaceBoxes);
    for (int f = 0; f < n; f++)
        bbox.extendBy(&faceBoxes[f]);
}

void ztTerrain::getBBox(ztBox *box)
{
    // The box is derived on the first request only; after that the stored one is returned until
    // setBBox() is called again.
    if (!bboxSet)
        setBBox(NULL);
    if (box != NULL)
        *box = bbox;
}

// Applies m permanently to the vertices, the face boxes and the per-vertex normals.
void ztTerrain::flatten(const ztMatrix &m)
{
    for (int v = 0; verts != NULL && v < numVerts; v++) {
        ztVec3 coarse, a, b;
        // vd is an offset, so it must not pick up the translation. Both ends are moved as points
        // and subtracted again: with a shift of 10 in x, v0 (1,0,0) and vd (0,0,2) give ends
        // (11,0,0) and (11,0,2), and vd remains (0,0,2).
        coarse.add(verts[v].v0, verts[v].vd);
        a.xformPt(verts[v].v0, m);
        b.xformPt(coarse, m);
        verts[v].v0 = a;
        verts[v].vd.sub(b, a);
    }
    // An empty box has min above max and no corners to move; transforming it could turn it into a
    // box that seems to hold something.
    for (int f = 0; faceBoxes != NULL && f < numFaceBoxes; f++)
        if (faceBoxes[f].min[0] <= faceBoxes[f].max[0])
            faceBoxes[f].xform(&faceBoxes[f], m);
    if (binding[0] != bindPerVertex || perVertexAttrs == NULL)
        return;
    // Normals move by the inverse transpose.
    ztMatrix inverse, it;
    // Take a scale of 2 in x and the normal (0.6, 0.8, 0). The inverse transpose gives (0.3, 0.8,
    // 0), still perpendicular to the surface direction (0.8, -0.6, 0), which has become (1.6,
    // -0.6, 0). The matrix itself would give (1.2, 0.8, 0), which is not.
    inverse.invertFull(m);
    it.transpose(inverse);
    for (int r = 0; r < numPerVertex; r++) {
        // The cast makes the product a size_t, so many records with a wide stride do not overflow
        // an int.
        float *pair = perVertexAttrs + (size_t)r * vertexStride + vertexOffset[0];
        ztVec3 base(pair[0], pair[1], pair[2]), tip;
        // A record stores the normal and its morph offset. The offset cannot be normalized by
        // itself, so the far normal is formed, both are moved and brought to unit length, and the
        // offset is taken anew from the results.
        tip.set(pair[0] + pair[3], pair[1] + pair[4], pair[2] + pair[5]);
        base.xformVec(base, it);
        tip.xformVec(tip, it);
        base.normalize();
        tip.normalize();
        for (int i = 0; i < 3; i++) {
            pair[i] = base[i];
            pair[3 + i] = tip[i] - base[i];
        }
    }
}

/* ---------------- output pool ---------------- */

ztTerrainOutput *ztTerrain::output() const
{
    // A record set in outRecord takes precedence over the flux's current buffer.
    return outRecord ? outRecord : (ztTerrainOutput *)outFlux->getCurData();
}

ztASDDataList *ztTerrain::getOutputList() const
{
    ztTerrainOutput *out = output();
    return out ? out->entry : NULL;
}

namespace {

// Makes room for n index entries of list k, keeping nothing: the larger of
// n and twice the old room. The old list is handed back in `retired`, to
// go once the geoset holds the new one.
bool indexRoom(ztTerrainPooledGSet *rec, int k, long long n, void *arena, void **retired)
{
    // Enough room already: the list stays, and nothing is put into `retired`.
    if (rec->index[k] != NULL && n <= rec->capacity[k])
        return true;
    // The first list gets just n entries; later growth at least doubles. A room of 100 asked for
    // 120 becomes 200, asked for 250 it becomes 250. Doubling keeps slowly rising requests from
    // allocating each time.
    const long long room = rec->index[k] ? std::max(n, 2LL * rec->capacity[k]) : n;
    // Capacities are ints, so a larger room is refused. On failure the record keeps its old list
    // and capacity.
    void *index = room <= INT_MAX ? allocArray(std::max(room, 1LL), sizeof(unsigned short), arena)
                                  : NULL;
    if (index == NULL)
        return false;
    *retired = rec->index[k];
    rec->index[k] = (unsigned short *)index;
    ztMemory::ref(index);
    rec->capacity[k] = (int)room;
    return true;
}

// Makes the value list once, with a fixed poolVertices entries of `width` floats. It does not
// grow, so the vertices placed in one geoset must stay within that number.
bool listRoom(ztTerrainPooledGSet *rec, int k, size_t width, void *arena)
{
    if (rec->lists[k] != NULL)
        return true;
    rec->lists[k] = allocArray(poolVertices, width * sizeof(float), arena);
    ztMemory::ref(rec->lists[k]);
    return rec->lists[k] != NULL;
}

} // namespace

// Hands out the pooled geoset at poolCursor, making one only when the cursor is at the end of the
// pool, and sees that its arrays have room for n coordinate indices. The cursor moves only on
// success, so after a failure the next call tries the same record again.
ztGeoSet *ztTerrain::getNewGSet(int n, int bind, int primType)
{
    ztTerrainOutput *out = output();
    if (out == NULL || n < 0)
        return NULL;
    void *arena = getArena();
    if (out->pool == NULL) {
        out->pool = new (arena) ztList(sizeof(void *), 4);
        if (out->pool == NULL)
            return NULL;
        ztMemory::ref(out->pool);
    }
    ztList *pool = out->pool;
    // The pool belongs to the output buffer but the cursor to the terrain, so the cursor is
    // checked against this pool. It may be one past the last record, which means "make a new one",
    // but no further.
    if (poolCursor > pool->num)
        return NULL;
    if (poolCursor == pool->num) {
        // A new geoset goes into the arena of the last pooled one, so a pool stays together; the
        // first uses the terrain's arena.
        void *where = pool->num
                          ? ((ztTerrainPooledGSet *)pool->array[pool->num - 1])->gset->getArena()
                          : arena;
        ztTerrainPooledGSet *rec =
            (ztTerrainPooledGSet *)allocArray(1, sizeof(ztTerrainPooledGSet), arena);
        ztGeoSet *gset = rec ? new (where) ztGeoSet : NULL;
        if (gset == NULL) {
            ztMemory::free(rec);
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztTerrain::getNewGSet() cannot make a geoset.");
            return NULL;
        }
        ztMemory::ref(gset);
        rec->gset = gset;
        pool->add(rec);
    }
    ztTerrainPooledGSet *rec = (ztTerrainPooledGSet *)pool->array[poolCursor];
    ztGeoSet *gset = rec->gset;
    // A face of a block of 9000 starts at most two strips.
    const int strips = 2 * std::min(std::max(numFaces, 1), groupBlockFaces);
    const int mask = snapshot.morphAttrs;
    // Lists replaced by larger ones, released once the geoset is rebound.
    void *retired[5] = {};
    bool ok = listRoom(rec, 0, 3, arena) && indexRoom(rec, 0, n, arena, &retired[0]);
    // The room needed follows the number of faces, so a record made for a smaller terrain may be
    // short here: 10 faces need 20 lengths.
    if (ok && rec->stripCapacity < strips) {
        int *lengths = (int *)allocArray(strips, sizeof(int), arena);
        ok = lengths != NULL;
        if (ok) {
            retired[4] = rec->stripLengths;
            rec->stripLengths = lengths;
            ztMemory::ref(lengths);
            rec->stripCapacity = strips;
        }
    }
    // Only the morphed kinds get lists. Each may need three index entries per coordinate index,
    // and the product is formed in long long so that indexRoom() can refuse it rather than see an
    // overflowed value.
    for (int k = 0; ok && k < 3; k++)
        if (mask & kindBit(k))
            ok = listRoom(rec, k + 1, valueWidth[k], arena) &&
                 indexRoom(rec, k + 1, 3LL * n, arena, &retired[k + 1]);
    // Lists that were already replaced stay in the record with their new capacities. The next call
    // finds them large enough and binds them.
    if (!ok) {
        for (void *old : retired)
            ztMemory::unrefDelete(old);
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztTerrain::getNewGSet() cannot allocate the arrays of an output geoset.");
        return NULL;
    }
    // The geoset is reused, so each call binds its attributes anew. Morphed kinds use the record's
    // lists. Otherwise normals and colors fall back to the shared defaults, unless they are bound
    // overall and so left alone here, and texture coordinates are switched off.
    for (int k = 0; k < 3; k++) {
        if (mask & kindBit(k))
            gset->setAttr(kindAttr[k], bind, rec->lists[k + 1], rec->index[k + 1]);
        else if (k == 0 && binding[0] != bindOverall)
            gset->setAttr(ZTGS_NORMAL3, ZTGS_OVERALL, defaultNormal, oneIndex);
        else if (k == 1 && binding[1] != bindOverall)
            gset->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, defaultColor, oneIndex);
        else if (k == 2)
            gset->setAttr(ZTGS_TEXCOORD2, ZTGS_OFF, NULL, NULL);
    }
    gset->setAttr(ZTGS_COORD3, bind, rec->lists[0], rec->index[0]);
    gset->setPrimLengths(rec->stripLengths);
    gset->setPrimType(primType);
    for (void *old : retired)
        ztMemory::unrefDelete(old);
    poolCursor++;
    return gset;
}
