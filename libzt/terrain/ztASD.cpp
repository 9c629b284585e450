// Terrain nodes: construction, copies and clones, the data and parameters
// forwarded to the terrain, the node's own settings, bounds, cleaning,
// flattening, writing and deletion.
#include <ztASD.h>
#include <ztEngine.h>
#include <ztFlux.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztLODState.h>
#include <ztList.h>
#include <ztNotify.h>
#include <ztTraverser.h>

#include "runtime/classes.h"
#include "terrain/asd.h"
#include "terrain/queryarrays.h"
#include "terrain/terrainpriv.h"

#include <stdint.h>

#include <algorithm>
#include <cmath>

ztType *ztASD::classType = NULL;

void ztASD::init()
{
    // A set classType marks the class as initialised, so init may be called again without effect.
    if (classType)
        return;
    ztNode::init();
    classType = _ztClassType(ZT_CLASS_ASD);
}

ZT_CLASS_INIT(ZT_CLASS_ASD, ztASD::init)

namespace {

// The named sync group of every terrain node's output flux.
unsigned int asdSyncGroup() { return ztFlux::getNamedSyncGroup("ztASD"); }

} // namespace

ztASD::ztASD() : ztASD(_ztCurrentBuffer) {}

// Makes a complete node with its own terrain, internal group, output flux and sync engine. Buffer
// copies come from the other constructor and have neither flux nor engine; the destructor tells
// the two apart by outFlux.
ztASD::ztASD(ztBuffer *buffer) : ztNode(buffer)
{
    if (classType == NULL)
        init();
    setType(classType);
    zt_construct();
    // The list starts with one holder, this node; zt_copy adds one for each node that comes to
    // share it.
    tlist = new ztASDTerrainList{new ((void *)NULL) ztTerrain, NULL, NULL, 0, NULL, 1, NULL};
    ztGroup *group = new ztGroup(buffer);
    // This reference keeps the group alive until the destructor gives it back. The node stores
    // only the id, so zt_getGroup can find the group in whichever buffer is current.
    group->ref();
    groupId = group->zt_getztId();
    for (int i = 0; i < 2; i++) {
        info[i]->owner = this;
        info[i]->changeFlag = info[0]->changeFlag;
    }
    outFlux = new ztFlux(2 * sizeof(void *), ZTFLUX_DEFAULT_NUM_BUFFERS);
    outFlux->ref();
    outFlux->setMode(ZTFLUX_EVALUATE_CLIENTS, 1);
    // Relies on zt_construct having set syncGroup; the flux is then the source of the engine made
    // below.
    outFlux->setSyncGroup(syncGroup);
    syncEngine = new ztEngine(ZTENG_USER_FUNCTION);
    syncEngine->ref();
    syncEngine->setUserFunction(zt::asdSyncEngine);
    syncEngine->setSrc(0, outFlux, NULL, 0, 0, 0);
}

ztASD::ztASD(const ztASD *src, ztBuffer *buffer) : ztNode(src, buffer)
{
    setType(classType);
    // Must come before zt_copy: it sets tlist to NULL, so that zt_copy has no old list to release,
    // joins the source's list and raises its holder count.
    zt_construct();
    zt_copy(src, 0);
}

// Allocates the infos and their flag without releasing earlier ones, so it runs once per object,
// from a constructor.
void ztASD::zt_construct()
{
    flags |= NEEDS_ASD;
    calcClipTexParams = _ztuCalcVirtualClipTexParams;
    groupId = -1;
    tlist = NULL;
    syncGroup = asdSyncGroup();
    lodState = NULL;
    lodStateIndex = -1;
    clipRings = NULL;
    numClipRings = 0;
    info[0] = new ztASDTerrainInfo();
    info[1] = new ztASDTerrainInfo();
    // One flag serves both infos, so a change noted through either is seen by both. The destructor
    // deletes it once, through info[0].
    info[0]->changeFlag = new int(0);
    info[1]->changeFlag = info[0]->changeFlag;
    nearScale = 0.5f;
    farScale = 1.0f;
    fovEnlarge = 10.0f;
    traversed = 0;
    boundSerial = 0;
    paging = pageMaster = 0;
    builtSerial = -1;
    lastAppFrame = -1;
    chansThisFrame = 0;
    highestChan = -1;
    lastChan = -1;
    lastAppList = -1;
    clipRingsRefused = 0;
    outFlux = NULL;
    syncEngine = NULL;
}

ztUpdatable *ztASD::zt_bufferClone(ztBuffer *buffer) { return new ztASD(this, buffer); }

void ztASD::zt_copy(const ztASD *src, int deep)
{
    groupId = src->groupId;
    // The test keeps a node that already shares the list from releasing it, perhaps as its last
    // holder, and then taking it back. A list with one holder goes to 2 on a copy; two releases
    // bring it to 0 and free it.
    if (src->tlist != tlist) {
        zt_releaseList();
        tlist = src->tlist;
        if (tlist)
            tlist->holders++;
    }
    flags |= NEEDS_ASD;
    traversed = src->traversed;
    boundSerial = src->boundSerial;
    calcClipTexParams = src->calcClipTexParams;
    // A deep copy gets a group of its own, filled from the source's, while the terrain list stays
    // shared.
    if (deep) {
        ztGroup *group = new ztGroup();
        if (ztGroup *from = src->zt_getGroup())
            group->zt_copy(from, 1);
        group->ref();
        groupId = group->zt_getztId();
    }
}

void ztASD::zt_releaseList()
{
    // The node lets go of the list in either case; only the last holder goes on to free it. The
    // NULL test comes first, so the count is not read without a list.
    if (tlist == NULL || --tlist->holders > 0) {
        tlist = NULL;
        return;
    }
    zt::asdFreeQueries(tlist);
    // The terrain releases the geometry-state copy it holds.
    delete tlist->terrain;
    delete tlist->lock;
    ztMemory::free(tlist->ringBoxes);
    delete tlist;
    tlist = NULL;
}

ztASD::~ztASD()
{
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "enter ~ztASD");
    zt::asdForget(this);
    if (outFlux) {
        // The node that made the output and group: the geodes let go of
        // the terrain's geosets before the terrain can go.
        zt_clearTree();
        // Gives back the constructor's reference. If something else still holds the group, it is
        // left alone and a warning is printed.
        if (ztGroup *group = zt_getGroup()) {
            group->unref();
            if (group->getRef() > 0 || !group->checkDelete())
                ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "ztASD, could not delete group");
        }
        ztMemory::unrefDelete(syncEngine);
        ztMemory::unrefDelete(outFlux);
    }
    delete info[0]->changeFlag;
    delete info[0];
    delete info[1];
    if (lodState)
        ztMemory::unrefDelete(lodState);
    // Comes after zt_clearTree has detached the terrain's geosets, and frees the terrain only if
    // no other copy of the node holds the list.
    zt_releaseList();
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "exit ~ztASD");
}

// Looks the id up in the current buffer and, failing that, in the application's. The result is
// NULL when neither has it or the object is not a group, so callers test it.
ztGroup *ztASD::zt_getGroup() const
{
    ztUpdatable *obj = _ztIdLookup(_ztCurrentBuffer, groupId);
    if (obj == NULL && _ztAppBuffer != _ztCurrentBuffer)
        obj = _ztIdLookup(_ztAppBuffer, groupId);
    return obj && obj->isOfType(ztGroup::getClassType()) ? static_cast<ztGroup *>(obj) : NULL;
}

void ztASD::zt_applyUpdate(const ztUpdatable *from, int code)
{
    const ztASD *src = static_cast<const ztASD *>(from);
    switch (code) {
    case UPDATE_CHANNELS:
        // The table grows to the source's size with -1 in the new entries, then takes entries 0 to
        // highestChan: with highestChan at 2, three entries are copied and the rest keep their
        // values.
        if (chanTable.size() < src->chanTable.size())
            chanTable.resize(src->chanTable.size(), -1);
        for (int i = 0; i <= src->highestChan && i < (int)src->chanTable.size(); i++)
            chanTable[(size_t)i] = src->chanTable[(size_t)i];
        break;
    case UPDATE_LOD_STATE:
        lodState = src->lodState;
        break;
    case UPDATE_LOD_STATE_INDEX:
        lodStateIndex = src->lodStateIndex;
        break;
    default:
        ztNode::zt_applyUpdate(src, code);
    }
}

/* ---------------- clones ---------------- */

ztNode *ztASD::nb_clone()
{
    // Without a clone buffer the node itself is returned, not a copy. Otherwise the clone gets a
    // terrain of its own, unlike a buffer copy, and is filled through the setters: data first,
    // then parameters, then bounds.
    if (_ztCloneBuffer == NULL)
        return this;
    ztASD *clone = new ztASD();
    if (clone == NULL)
        return NULL;
    ztTerrain *from = zt_getTerrain(), *to = clone->zt_getTerrain();
    if (from == NULL || to == NULL)
        return clone;
    // The clone's terrain shares the data arrays; the LOD ranges are
    // copied by the terrain.
    for (int which : {ZTASD_ATTR_LOD_RANGES, ZTASD_ATTR_OVERALL, ZTASD_ATTR_PER_VERTEX,
                      ZTASD_ATTR_VERTICES, ZTASD_ATTR_FACES}) {
        int kinds = 0, size = 0;
        void *data = NULL;
        from->getAttr(which, &kinds, &size, &data);
        if (data)
            to->setAttr(which, kinds, size, data);
    }
    to->setNumBaseFaces(from->getNumBaseFaces());
    if (from->getMorphAttrs() >= 0)
        to->setMorphAttrs(from->getMorphAttrs());
    to->setEvalMethod(from->getEvalMethod());
    to->setEvalFunc(from->getEvalFunc());
    int depth;
    float floor;
    from->getMaxMorphDepth(&depth, &floor);
    to->setMaxMorphDepth(depth, floor);
    to->update();
    // nb_setGStates copies the array, so the clone can later change its states without touching
    // the source's list.
    if (tlist && tlist->numGStates > 0)
        clone->nb_setGStates(tlist->gstates, tlist->numGStates);
    clone->nearScale = nearScale;
    clone->farScale = farScale;
    clone->fovEnlarge = fovEnlarge;
    clone->calcClipTexParams = calcClipTexParams;
    clone->lodStateIndex = lodStateIndex;
    // Going through the setter gives the clone its own reference, which its destructor gives back.
    if (lodState)
        clone->nb_setLODState(lodState);
    if (paging) {
        // A paged clone reads the master's tiles: it pages, but is not
        // the page master.
        clone->paging = 1;
        to->setTileSize(from->getTileSize());
        to->setPageSize(from->getPageSize());
        to->setTotalTiles(from->getTotalTiles());
        to->setOrigin(from->getOrigin());
        to->setPageFname(from->getPageFname());
        int f, v;
        from->getMaxTileMemSize(&f, &v);
        to->setMaxTileMemSize(f, v);
    }
    ztBox box;
    from->getBBox(&box);
    clone->nb_setBBoxQuiet(&box);
    if (!paging)
        to->reconfig();
    // nb_config makes a lock only when there is none, so a clone configured later keeps this one.
    clone->tlist->lock = new std::mutex;
    return clone;
}

/* ---------------- data and parameters ---------------- */

void ztASD::nb_setAttr(int which, int kinds, int size, void *data)
{
    // The node's buffer copies share the terrain through the list, so data set here reaches them
    // without a queued update.
    if (zt_getTerrain() == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD: new the node first\n");
        return;
    }
    zt_getTerrain()->setAttr(which, kinds, size, data);
}

void ztASD::nb_getAttr(int which, int *kinds, int *size, void **data) const
{
    // On this path the outputs stay as the caller left them, so they need values before the call.
    if (zt_getTerrain() == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD: new the node first\n");
        return;
    }
    zt_getTerrain()->getAttr(which, kinds, size, data);
}

// The forwarders from here on use the terrain without testing for it: they need a node that has
// its terrain list.
void ztASD::nb_setMorphAttrs(int mask) { zt_getTerrain()->setMorphAttrs(mask); }
int ztASD::nb_getMorphAttrs() const { return zt_getTerrain()->getMorphAttrs(); }
void ztASD::nb_setNumBaseFaces(int n) { zt_getTerrain()->setNumBaseFaces(n); }
int ztASD::nb_getNumBaseFaces() const { return zt_getTerrain()->getNumBaseFaces(); }
void ztASD::nb_setFaceBBoxes(ztBox *boxes) { zt_getTerrain()->setFaceBBoxes(boxes); }
ztBox *ztASD::nb_getFaceBBoxes() { return zt_getTerrain()->getFaceBBoxes(); }
void ztASD::nb_setFaceBBox(const ztBox *box, int id) { zt_getTerrain()->setFaceBBox(box, id); }
void ztASD::nb_getFaceBBox(ztBox *box, int id) { zt_getTerrain()->getFaceBBox(box, id); }
void ztASD::nb_getBBox(ztBox *box) { zt_getTerrain()->getBBox(box); }

void ztASD::nb_setMaxMorphDepth(int depth, float floor)
{
    zt_getTerrain()->setMaxMorphDepth(depth, floor);
}

void ztASD::nb_getMaxMorphDepth(int *depth, float *floor) const
{
    zt_getTerrain()->getMaxMorphDepth(depth, floor);
}

void ztASD::nb_setEvalMethod(int method) { zt_getTerrain()->setEvalMethod(method); }
int ztASD::nb_getEvalMethod() const { return zt_getTerrain()->getEvalMethod(); }
void ztASD::nb_setEvalFunc(ztTerrainEvalFuncType fn) { zt_getTerrain()->setEvalFunc(fn); }
ztTerrainEvalFuncType ztASD::nb_getEvalFunc() const { return zt_getTerrain()->getEvalFunc(); }

void ztASD::nb_setMask(int mode, int mask, int vertex)
{
    zt_getTerrain()->setMask(mode, mask, vertex);
}

void ztASD::nb_setMorphWeight(int vertex, float w) { zt_getTerrain()->setMorphWeight(vertex, w); }
void ztASD::nb_unsetMorphWeight(int vertex) { zt_getTerrain()->unsetMorphWeight(vertex); }
void ztASD::nb_initMask(int mode) { zt_getTerrain()->initMask(mode); }
void ztASD::nb_clearAllMasks(int mode) { zt_getTerrain()->clearAllMasks(mode); }

void ztASD::nb_setTileSize(float (*size)[2]) { zt_getTerrain()->setTileSize(size); }
float (*ztASD::nb_getTileSize() const)[2] { return zt_getTerrain()->getTileSize(); }
void ztASD::nb_setPageSize(short (*size)[2]) { zt_getTerrain()->setPageSize(size); }
short (*ztASD::nb_getPageSize() const)[2] { return zt_getTerrain()->getPageSize(); }
void ztASD::nb_setTotalTiles(short (*tiles)[2]) { zt_getTerrain()->setTotalTiles(tiles); }
short (*ztASD::nb_getTotalTiles() const)[2] { return zt_getTerrain()->getTotalTiles(); }

void ztASD::nb_setMaxTileMemSize(int faces, int verts)
{
    zt_getTerrain()->setMaxTileMemSize(faces, verts);
}

void ztASD::nb_getMaxTileMemSize(int *faces, int *verts) const
{
    zt_getTerrain()->getMaxTileMemSize(faces, verts);
}

void ztASD::nb_setOrigin(ztVec3 *origins) { zt_getTerrain()->setOrigin(origins); }
ztVec3 *ztASD::nb_getOrigin() const { return zt_getTerrain()->getOrigin(); }
void ztASD::nb_setPageFname(char *prefix) { zt_getTerrain()->setPageFname(prefix); }
char *ztASD::nb_getPageFname() const { return zt_getTerrain()->getPageFname(); }

/* ---------------- the node's own settings ---------------- */

void ztASD::nb_setGStates(ztGeoState **gstates, int n)
{
    if (tlist == NULL)
        return;
    // A negative count or a missing array clears the states: copy stays NULL and the terrain is
    // given a count of 0.
    if (n < 0 || (n > 0 && gstates == NULL))
        n = 0;
    // The terrain keeps the array it is given; the node's copy is the
    // one every buffer copy reads, and a new one replaces it.
    ztGeoState **copy = NULL;
    if (n > 0) {
        copy = (ztGeoState **)zt_terrain::allocArray(n, sizeof(ztGeoState *), NULL);
        // On failure the previous states stay in place, as neither the list nor the terrain has
        // been changed yet.
        if (copy == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztASD::setGStates() cannot allocate %d geometry states.", n);
            return;
        }
        for (int i = 0; i < n; i++)
            copy[i] = gstates[i];
    }
    // The terrain holds the copy and releases the previous one.
    tlist->gstates = copy;
    tlist->numGStates = n;
    ztTerrain *t = zt_getTerrain();
    t->setNumGStates(n);
    t->setGStates(copy);
}

// Hands out the live array, not a copy. It belongs to the terrain and the next nb_setGStates
// replaces it, so the caller must not free it or keep it past that.
void ztASD::nb_getGStates(ztGeoState ***gstates, int *n) const
{
    if (gstates)
        *gstates = tlist ? tlist->gstates : NULL;
    if (n)
        *n = tlist ? tlist->numGStates : 0;
}

ztGeoState *ztASD::nb_getGState(int i) const
{
    const int count = nb_getNumGStates();
    // With 3 states the valid indices are 0 to 2. Without a terrain list the count is 0 and every
    // index is refused here, which is why tlist needs no test below.
    if (i < 0 || i >= count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD:getGState() bad index %d, max is %d", i,
                 count - 1);
        return NULL;
    }
    return tlist->gstates[i];
}

int ztASD::nb_getNumGStates() const { return tlist ? tlist->numGStates : 0; }

void ztASD::nb_setSyncGroup(unsigned int group)
{
    if (group == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztASD::setSyncGroup() - A ztASD can not belong to sync group 0.");
        return;
    }
    // With 4 named groups, 1 to 3 are accepted; a refused value leaves the current group as it
    // was.
    if (group >= (unsigned int)ztFlux::getNumNamedSyncGroups()) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztASD::setSyncGroup() - %d is not a named sync group.",
                 (int)group);
        return;
    }
    syncGroup = group;
    if (outFlux)
        outFlux->setSyncGroup(group);
}

void ztASD::nb_setLODState(ztLODState *state)
{
    // The new state is referenced before the old one is released. Setting the state already held
    // takes its count from 1 to 2 and back; in the other order it would drop to 0 and be deleted
    // first.
    if (state)
        ztMemory::ref(state);
    if (lodState)
        ztMemory::unrefDelete(lodState);
    lodState = state;
    zt_addUpdate(UPDATE_LOD_STATE);
}

void ztASD::nb_setLODStateIndex(int index)
{
    lodStateIndex = index;
    zt_addUpdate(UPDATE_LOD_STATE_INDEX);
}

void ztASD::nb_setCullEnlarge(float fov, float nearS, float farS)
{
    fovEnlarge = fov;
    nearScale = nearS;
    farScale = farS;
}

void ztASD::nb_getCullEnlarge(float *fov, float *nearS, float *farS) const
{
    if (fov)
        *fov = fovEnlarge;
    if (nearS)
        *nearS = nearScale;
    if (farS)
        *farS = farScale;
}

void ztASD::nb_enableClipRings()
{
    ztTerrain *t = zt_getTerrain();
    t->enableClipRings();
    // The size of the LOD range attribute gives the number of rings, one for each range.
    int kinds = 0, count = 0;
    void *data = NULL;
    t->getAttr(ZTASD_ATTR_LOD_RANGES, &kinds, &count, &data);
    nb_setNumClipRings(count);
}

void ztASD::nb_setNumClipRings(int n)
{
    // n rings take n + 1 boxes, so 3 rings have boxes 0 to 3. The sum is made in long long, where
    // the largest int cannot overflow.
    if (n < 0)
        n = 0;
    // The terrain fills the boxes; the node's terrain list keeps them.
    ztBox *boxes = (ztBox *)zt_terrain::allocArray(n + 1LL, sizeof(ztBox), NULL);
    if (boxes == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztASD::setNumClipRings() cannot allocate %lld boxes for %d clip rings.", n + 1LL,
                 n);
        return;
    }
    for (int i = 0; i <= n; i++)
        boxes[i].makeEmpty();
    numClipRings = n;
    ztTerrain *t = zt_getTerrain();
    t->setNumClipRings(n);
    // The terrain is pointed at the new boxes before the old ones are freed, so it is not left
    // with a dangling pointer. The list owns the array, and zt_releaseList frees it.
    t->setRingBoxes(boxes);
    ztMemory::free(tlist->ringBoxes);
    tlist->ringBoxes = boxes;
}

void ztASD::nb_setClipRings(float *radii)
{
    // The node keeps the caller's pointer, not a copy, so the array must stay alive while it is
    // set. A non-NULL pointer also makes needsApp answer yes.
    clipRings = radii;
    zt_getTerrain()->setClipRings(radii);
    flags |= NEEDS_APP;
    zt_dirty(CACHES_DIRTY);
    zt_addUpdate(UPDATE_FLAGS);
}

/* ---------------- bounds and configuration ---------------- */

namespace {

// The sphere around the box rounds its centre and radius to single
// precision, and the intersection tests a segment against it exactly: a
// vertical segment through a corner of the box, where an outer corner of
// the finest surface lies, could then pass just outside. The radius is
// made the distance from the rounded centre to the farthest corner,
// measured in double precision, grown by a few parts in a million and by
// the rounding of single-precision coordinates as far out as the centre.
void holdCorners(ztSphere &sphere, const ztBox &box)
{
    // A negative radius marks an empty sphere, which has to stay empty.
    if (sphere.radius < 0)
        return;
    double far2 = 0, out = 0;
    for (int k = 0; k < 3; k++) {
        const double c = sphere.center[k];
        // The distance to the farther face on this axis. For a box from 0 to 10.2 and a centre at
        // 5, h is 5.2, not the half width 5.1; the three squares add up to the farthest corner's
        // squared distance.
        const double h = std::max((double)box.max[k] - c, c - (double)box.min[k]);
        far2 += h * h;
        out = std::max(out, std::fabs(c));
    }
    // 0x1p-22 is about 2.4e-7. With a radius of 1000 and a centre 1,000,000 out, the factor adds
    // 0.004 and the second term about 0.24, so far from the origin the second one decides.
    sphere.radius = (float)(std::sqrt(far2) * (1.0 + 4e-6) + out * 0x1p-22);
}

} // namespace

void ztASD::zt_setBound(bool report)
{
    ztBox box;
    ztTerrain *t = zt_getTerrain();
    t->getBBox(&box);
    // Records which state of the terrain's box this bound was made from.
    boundSerial = t->getBBoxSerial();
    ztSphere sphere;
    const ztBox *boxes[1] = {&box};
    sphere.around(boxes, 1);
    holdCorners(sphere, box);
    ztGroup *group = zt_getGroup();
    if (group)
        group->nb_setBound(&sphere, ZTNODE_BOUND_STATIC);
    if (report)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "setBBox group %p\n", (void *)group);
    nb_setBound(&sphere, ZTNODE_BOUND_STATIC);
    if (report)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "set bsphere for ASD c %f %f %f, r %f\n",
                 (double)sphere.center[0], (double)sphere.center[1], (double)sphere.center[2],
                 (double)sphere.radius);
}

void ztASD::nb_setBBox(const ztBox *box)
{
    zt_getTerrain()->setBBox(box);
    zt_setBound(true);
}

void ztASD::nb_setBBoxQuiet(const ztBox *box)
{
    zt_getTerrain()->setBBox(box);
    zt_setBound(false);
}

void ztASD::nb_config()
{
    ztTerrain *t = zt_getTerrain();
    // Only the page master configures paging; a paged clone has paging set but not pageMaster and
    // takes the other branch.
    if (paging && pageMaster)
        t->configPaging();
    else
        t->reconfig();
    // A box the application gave stays; any other is the box of the
    // configured data (reconfiguring computes the face boxes it is made
    // of). A paged terrain's base faces come with its first tile reads,
    // and its computed box and the bound with them.
    if (!t->isBBoxGiven())
        t->setBBox(NULL);
    zt_setBound(false);
    if (tlist->lock == NULL)
        tlist->lock = new std::mutex;
}

/* ---------------- cleaning, flattening, writing ---------------- */

void ztASD::nb_clean(uint64_t mask, float *stats)
{
    if (!(flags & mask & DIRTY_BITS))
        return;
    // Counts the node once; the base class is given NULL below, so it has no counter to raise
    // again.
    if (stats)
        stats[0] += 1.0f;
    if (mask & (SUBTREE_DIRTY | BOUND_DIRTY)) {
        // Without a static bound the node takes its sphere from the internal group, which must
        // therefore be cleaned before the sphere is copied.
        if ((flags & BOUND_DIRTY) && !(flags & STATIC_BOUND)) {
            if (ztGroup *group = zt_getGroup()) {
                group->nb_clean(mask, stats);
                ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "clean, group %p\n", (void *)group);
                bound = group->bound;
                ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "clean, setsphere group %p\n",
                         (void *)group);
                zt_addUpdate(UPDATE_BOUND);
            }
        }
        // The bits leave the mask as well as the flags, so the base class is not asked to work out
        // the bound again.
        flags &= ~(SUBTREE_DIRTY | BOUND_DIRTY);
        mask &= ~(SUBTREE_DIRTY | BOUND_DIRTY);
    }
    // The internal group's APP need (its ring geodes') before the node's.
    if ((mask & flags & CACHES_DIRTY) != 0)
        if (ztGroup *group = zt_getGroup())
            group->nb_clean(CACHES_DIRTY, stats);
    ztNode::nb_clean(mask, NULL);
    flags &= ~(mask & DIRTY_BITS);
}

int ztASD::needsApp()
{
    // Clip rings need the application traversal even when nothing in the group asks for it; the
    // group's flag covers the needs of the nodes below it.
    const ztGroup *group = zt_getGroup();
    return ztNode::needsApp() || clipRings != NULL || (group && (group->flags & NEEDS_APP));
}

int ztASD::nb_flatten(ztTraverser *trav)
{
    if (trav && trav->matDepth >= 1) {
        ztMatrix m;
        trav->getMat(m);
        ztTerrain *t = zt_getTerrain();
        t->flatten(m);
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE, "flatten, terrain %p\n", (void *)t);
        // A box given earlier describes the positions before the transform. NULL drops it for one
        // computed from the moved data, and only then can the bound be made.
        t->setBBox(NULL);
        zt_setBound(true);
        zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
    }
    if (trav)
        trav->node = this;
    return 0;
}

void ztASD::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt_preWrite(trav, which, verbose);
    // Without an output file nothing is printed, but the calls before and after still run as a
    // pair. The terrain follows the node's empty block as a section of its own.
    if (FILE *f = trav->writeFile) {
        trav->zt_indent(0);
        fputs("ztASD {\n", f);
        trav->zt_indent(0);
        fputs("}\n", f);
        fputs("ztTerrain Tree {\n", f);
        if (ztTerrain *t = zt_getTerrain())
            t->print(which, verbose, NULL, f);
        fputs("}\n", f);
    }
    zt_postWrite(trav, which, verbose);
}
