// The culler: construction, the per-cull reset, the cull itself, the
// flush of the pending context and the leaves.
#include <ztCuller.h>
#include <ztChannel.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztInit.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztSprite.h>
#include <ztState.h>
#include <ztString.h>

#include "cull/cull.h"
#include "cull/hooks.h"

#include <string.h>

// An aggregate of NULL pointers is set up before dynamic initialization runs, so entries that a
// class fills from a static constructor in another file are not wiped afterwards.
ztCullHooks _ztCullHooks = {};

namespace {

// The base mode context: no decal, no fade.
const _ztModeState baseMode = {-1, 1.0f, 0, NULL};

// The matrix stack holds the base entry and a transform per depth
// beyond the first, plus the entry a push never fills.
const int matrixEntries = ZTCULL_MAX_XFORMS + 1;

} // namespace

// The level owns its bin lists and quick tables but not the records in them, which live in the
// culler's pool blocks. A bin slot or table that was not made is NULL, and deleting that does
// nothing.
_ztCuller::Level::~Level()
{
    for (int bin = 0; bin < bins.count; bin++)
        delete static_cast<_ztVoidList *>(bins[bin]);
    delete gsets;
    delete bboards;
    delete strings;
}

// Creates what is missing and keeps what exists, so calling it again for the same level is
// harmless.
void _ztCuller::Level::makeQuick()
{
    if (gsets == NULL)
        gsets = new _ztHashTable(ztCullQuickGSetBuckets);
    if (bboards == NULL)
        bboards = new _ztVoidList(ztCullQuickBBoards);
    if (strings == NULL)
        strings = new _ztHashTable(ztCullQuickStringBuckets);
}

/* ---------------- construction ---------------- */

_ztCuller::_ztCuller()
    : snapshots(1), binOutput(1), binGrouped(1), recordPool(128), groupPool(128),
      recordBlocks(8), groupBlocks(8), groupList(16)
{
    // The matrix stack of ZTCULL_MAX_XFORMS transforms.
    matrices = static_cast<ztGenericMatrix *>(
        ztStruct::malloc(ztGenericMatStackCore::getStackSize(matrixEntries)));
    // The stack works in storage the culler allocated and frees itself at the end of its
    // destructor.
    matStack.setStack(matrices, matrixEntries);

    drawChan = NULL;
    for (_ztFuncState &e : funcStack) {
        memset(&e, 0, sizeof e);
        e.mode = baseMode;
        e.xformIndex = -1;
    }
    for (_ztModeState &m : modeStack)
        m = baseMode;
    appliedMode = baseMode;
    for (Level *&level : levels)
        level = NULL;
    for (int l = 0; l < ztCullEarlyQuickLevels; l++)
        zt_level(l)->makeQuick();
    // Two tables, because zt_refine reads one while it fills the other. 1021 buckets serve bins of
    // up to 510 records; zt_prepareByState replaces them for larger ones.
    stateTables[0] = new _ztHashTable(1021);
    stateTables[1] = new _ztHashTable(1021);

    sema = static_cast<int *>(ztStruct::calloc(sizeof(int)));
    xformCapacity = 32;
    xformStates = static_cast<_ztXformState *>(
        ztStruct::malloc(sizeof(_ztXformState) * (size_t)xformCapacity));
    globalState = new ztGeoState;
    // The culler holds a reference of its own, given back by unrefDelete in the destructor.
    ztMemory::ref(globalState);

    sortEnable = 1;
    sortAllowed = 1;
    dirty = 0;
    multisample = 0;
    decalOverride = transparencyOverride = 0;
    globalTransparency = 0;
    globalLPointState = NULL;
    binOrders = NULL;
    worldEye.set(0, 0, 0);
    viewMat.makeIdent();
    worldEyeD.set(0, 0, 0);
    invViewD.makeIdent();
    levelXform[0] = -1;
    curXform = -1;
    callbackPhase = 0;
    parentCullResult = cullResult = 2;
    _ztCuller::resetStatsCounts();
    // Comes last and sets the depths, counts and applied indexes that the lines above leave alone,
    // the same way nb_cull does for a new cull.
    nb_reset();
}

_ztCuller::~_ztCuller()
{
    for (Level *level : levels)
        delete level;
    for (int bin = 0; bin < binOutput.count; bin++)
        delete static_cast<_ztVoidList *>(binOutput[bin]);
    // Freeing a block runs no destructors, so the lists that zt_getGStateState constructed in
    // place are destroyed first or their storage would leak. A block has its full number of lists
    // from the start, whether or not the groups were used.
    for (int i = 0; i < groupBlocks.count; i++) {
        _ztGStateState *groups = static_cast<_ztGStateState *>(groupBlocks[i]);
        for (int g = 0; g < ztCullPoolBlock; g++)
            groups[g].records.~_ztVoidList();
        ztStruct::free(groups);
    }
    for (int i = 0; i < recordBlocks.count; i++)
        ztStruct::free(recordBlocks[i]);
    for (int i = 0; i < snapshots.count; i++)
        ztStruct::free(snapshots[i]);
    delete stateTables[0];
    delete stateTables[1];
    ztStruct::free(sema);
    ztStruct::free(xformStates);
    ztMemory::unrefDelete(globalState);
    // The stack's own destructor leaves the storage alone.
    ztStruct::free(matrices);
}

void _ztCuller::nb_reset()
{
    threadId = -1;
    // sortLevel and funcDepth use -1 for nothing open, whereas matDepth and modeDepth use 0,
    // because their entry 0 is the base.
    sortLevel = -1;
    refusedSorts = 0;
    funcSerial = -1;
    matDepth = 0;
    invTransposeValid = 0;
    // The states stay allocated and are overwritten by the next cull. Their old indexes mean
    // nothing from here on, so the current, level and applied ones go back to -1 with them.
    numXforms = 0;
    levelXform[0] = -1;
    curXform = -1;
    refusedXforms = 0;
    funcDepth = -1;
    refusedFuncs = 0;
    numSnapshots = 0;
    curSnapshot = -1;
    snapshotCut = 0;
    modeSerial = -1;
    modeDepth = 0;
    refusedModes = 0;
    appliedMode = baseMode;
    appliedSnapshot = -1;
    appliedXform = -1;
    path.reset();
    index = -1;
    callbackPhase = 0;
    parentCullResult = 2;
    cullResult = 2;
    counters[0] = 0;
    cachedEye = NULL;
    modeStack[0].decalPlane = NULL;
    dirty = 0;
}

void _ztCuller::resetStatsCounts()
{
    ztTraverser::zt_resetStatsCounts();
    memset(nodesVisible, 0, sizeof nodesVisible);
    memset(nodeIsectCounts, 0, sizeof nodeIsectCounts);
    memset(gsetIsectCounts, 0, sizeof gsetIsectCounts);
    memset(counters, 0, sizeof counters);
    // Without a channel or hook the earlier mode is kept here; nb_cull sets it to 0 in that case.
    if (chan && _ztCullHooks.statsMode)
        statsMode = _ztCullHooks.statsMode(chan);
}

void _ztCuller::setChans(ztChannel *cull, ztChannel *draw)
{
    chan = cull;
    // Points at the channel's own list and is no copy, so the channel must outlive its use here.
    // Without a cull channel it is NULL.
    binOrders = cull ? &cull->zt_getBinOrders() : NULL;
    drawChan = draw;
}

void _ztCuller::zt_setSortAllowed(int allowed)
{
    sortAllowed = allowed ? 1 : 0;
    // Forbidding sorting also turns it off at once, but allowing it again does not turn it back
    // on; sortEnable has to be set separately.
    if (!sortAllowed)
        sortEnable = 0;
}

void _ztCuller::copyGlobalState()
{
    // Must come before the last two lines, which read the transparency and the light point state
    // out of the state filled here. Sort keys and bin choices of inheriting states depend on this
    // copy, so it has to be taken again when the global state changes.
    ztGetState(globalState);
    multisample = _ztGetMultisample();
    decalOverride = (int)ztGetGLOverride(ZTGL_DECAL);
    transparencyOverride = (int)ztGetGLOverride(ZTGL_TRANSPARENCY);
    globalTransparency = globalState->getMode(ZTSTATE_TRANSPARENCY) & 15;
    globalLPointState = static_cast<ztLPointState *>(globalState->getAttr(ZTSTATE_LPOINTSTATE));
}

/* ---------------- the cull ---------------- */

int _ztCuller::nb_cull()
{
    matStack.reset();
    matStack._fix_2_2_compatibility_sp();
    matDepth = 0;
    invTransposeValid = 0;
    if (chan) {
        travMask[ZTTRAV_CULL] = chan->nb_getTravMask(ZTTRAV_CULL);
        travMask[ZTTRAV_DRAW] = chan->nb_getTravMask(ZTTRAV_DRAW);
    }
    statsMode = chan && _ztCullHooks.statsMode ? _ztCullHooks.statsMode(chan) : 0;
    ztNode *root = node;
    // Both refusals return -1 before a sort level is opened, so nothing needs to be closed.
    if (root == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE, "Attempt to cull a NULL node.");
        return -1;
    }
    if (chan == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "_ztCuller::nb_cull() No channel to cull for.");
        return -1;
    }
    // The eye and axes of the view as the channel draws it, its offsets
    // applied: billboards turn toward this eye and bins sort by distance
    // from it.
    chan->nb_getOffsetViewMat(viewMat);
    // Row 3 of the view matrix is the eye's position in the world.
    worldEye.set(viewMat.mat[3][0], viewMat.mat[3][1], viewMat.mat[3][2]);
    zt_takeViewD();
    nb_reset();
    // What an earlier cull binned and no draw took is not this cull's.
    for (int bin = 0; bin < binOutput.count; bin++)
        zt_recycle(bin);
    const int mode = chan->nb_getTravMode(ZTTRAV_CULL);
    // Bit value 2 of the cull mode asks for sorting: mode 3 sorts, mode 1 draws leaves as they are
    // met.
    sortAllowed = sortEnable = (mode & 2) ? 1 : 0;

    root->nb_clean(0x7100, _ztCleanCountPtr);
    // Opens level 0, which collects what lies outside any transform. nb_reset left sortLevel at
    // -1, so the reset has to come before this.
    pushSort();
    const int result = root->nb_cull(mode, 2, this);
    // A walk that stopped leaves the levels it was in open: they close
    // here, so that what they collected is drawn in this cull and never
    // replayed by a later one.
    while (sortLevel > 0 || refusedSorts > 0)
        popSort();
    // Closes level 0, which the loop above leaves open. The return to the base context follows it,
    // because closing a level may still change what is applied.
    popSort();
    zt_baseContext();
    return result;
}

void _ztCuller::zt_baseContext()
{
    // -1 is the state without functions or transform. Context that is already at the base is left
    // alone, so a cull that applied nothing adds nothing here.
    if (appliedSnapshot != -1)
        zt_applyFuncs(-1);
    if (appliedXform != -1)
        zt_applyXform(-1);
    if (appliedMode.index != modeStack[0].index)
        zt_applyModes(&modeStack[0]);
}

void _ztCuller::zt_flushStackState()
{
    // The dirty bit says the stack moved, and -1 says no copy of its top exists yet. At depth 0 no
    // state is made and the index stays -1, which stands for the base.
    if ((dirty & ZTCULL_DIRTY_XFORM) && matDepth >= 1 && curXform == -1)
        zt_getXform();
    if ((dirty & ZTCULL_DIRTY_FUNCS) && funcDepth >= 0 && curSnapshot == -1)
        zt_getFuncs();
    // The transitions change the current indexes: the context is taken
    // first.
    const int xform = curXform;
    const int snap = curSnapshot;
    const _ztModeState mode = modeStack[modeDepth];
    // Just the parts that differ from what was last applied are changed, so a push and pop with
    // nothing drawn between them leaves no transition behind.
    if (appliedSnapshot != snap)
        zt_applyFuncs(snap);
    if (appliedXform != xform)
        zt_applyXform(xform);
    if (appliedMode.index != mode.index)
        zt_applyModes(&mode);
    // Leaves skip this function until the stack changes again and sets a bit.
    dirty = 0;
}

/* ---------------- leaves ---------------- */

namespace {

// A bucket's growth, kept out of the quick path.
__attribute__((noinline)) void appendGrown(_ztHashBucket *bucket, const _ztHashElt &e)
{
    bucket->append(e);
}

} // namespace

// Puts the set straight into the bucket last used for opaque sets when it has the same geometry
// state, skipping the full resolution. False means nothing was changed and the set must go through
// zt_addResolved, so a failed test costs time but no correctness.
bool _ztCuller::zt_addQuick(ztGeoSet *g)
{
    Level *level = sortLevel >= 0 ? levels[sortLevel] : NULL;
    if (level == NULL || level->lastOpaqueSort == NULL || !sortEnable)
        return false;
    // A set holding its state by pointer answers it without a call.
    ztGeoState *gstate = (g->flags & ZTGS_F_GSTATE_INDEX) ? g->getGState() : g->gstate.ptr;
    // The remembered bucket belongs to opaque sets without a bin of their own; a set with a draw
    // bin or a transparent one could land in the wrong bin.
    if (gstate != level->lastGState || g->getDrawBin() >= 0 ||
        ztCullTransparency(gstate, globalTransparency) != 0)
        return false;
    // The shortcut holds just while bin 0 comes first in the channel's order and its sort is by
    // geometry state, since the element is keyed by the state's pointer.
    if (binOrders->count == 0 || (*binOrders)[0] != 0 ||
        (int64_t)level->lastOpaqueSort[0] != ZTSORT_GSTATE_SORT)
        return false;
    _ztHashBucket *bucket = level->lastBucket;
    const _ztHashElt e = {(int32_t)(uint32_t)ztCullPtrKey(gstate), g};
    if (bucket->count < bucket->capacity)
        bucket->elements[bucket->count++] = e;
    else
        appendGrown(bucket, e);
    return true;
}

void _ztCuller::add(ztGeoSet *gset)
{
    if (gset != NULL && !zt_addQuick(gset))
        zt_addResolved(gset);
}

__attribute__((noinline)) void _ztCuller::zt_addResolved(ztGeoSet *gset)
{
    // A nonzero result means the set is dealt with and must not be drawn here. Otherwise it is
    // drawn at once, and the pending transform, functions and modes have to be applied before it.
    if (zt_getGSetState(gset, NULL, 0, NULL))
        return;
    if (dirty)
        zt_flushStackState();
    gset->draw();
}

void _ztCuller::nb_addString(ztString *str, int)
{
    if (str == NULL || zt_getGSetState(NULL, NULL, 0, str))
        return;
    if (dirty)
        zt_flushStackState();
    str->draw();
}

void _ztCuller::add(ztBillboard *bboard)
{
    const ztCullHooks &h = _ztCullHooks;
    // The first hook stands for the whole billboard group: the others used below are called
    // without a test, so a class has to fill them together.
    if (bboard == NULL || h.bboardNumGSets == NULL)
        return;
    const int n = h.bboardNumGSets(bboard);
    if (n <= 0)
        return;
    // Taken before the loop because bboardDraw needs the eye in local coordinates even when
    // nothing is dirty.
    zt_getXEye();
    bool begun = false;
    for (int i = 0; i < n; i++) {
        ztGeoSet *gset = h.bboardGSet(bboard, i);
        if (gset == NULL || zt_getGSetState(gset, bboard, i, NULL))
            continue;
        if (dirty) {
            zt_flushStackState();
            // Applying the context can drop the cached eye, so it is fetched again; a NULL would
            // otherwise reach bboardDraw.
            if (cachedEye == NULL)
                zt_getXEye();
        }
        // The sprite begins with the first set that has to be drawn at once. If the sets all went
        // into bins, none is begun here.
        if (!begun) {
            h.bboardBegin(bboard);
            begun = true;
        }
        h.bboardDraw(bboard, i, this, cachedEye);
    }
    if (begun)
        ztSprite::end();
}

void _ztCuller::add(ztLightSource *lsource)
{
    if (lsource == NULL)
        return;
    // Light sources are not binned. The pending context is applied first, then the light goes to
    // the draw channel with the matrix on top of the stack, which is the identity at depth 0.
    if (dirty)
        zt_flushStackState();
    if (_ztCullHooks.addLSource && drawChan)
        _ztCullHooks.addLSource(drawChan, lsource, *matStack.topMat);
}
