// The flat C interface of terrain nodes: each function checks its node
// and forwards to the current buffer's copy.
#include <ztASD.h>
#include <ztChannel.h>

#include "runtime/capi.h"

// Gives C callers the node's methods as plain functions that keep no state of their own. A call
// that takes a node runs ZT_ASD first, then any checks of object arguments, and only then calls
// the nb_ method on asd. The parameter therefore has to be named asd. The macro's argument is what
// the function returns when the node check fails: empty for void functions, otherwise a value that
// fits the return type, such as -1 or NULL.
#define ZT_ASD(neutral) ZT_RESOLVE(asd, ztASD, neutral)

extern "C" ztASD *ztNewASD(void) { return new ztASD(); }

extern "C" ztType *ztGetASDClassType(void) { return ztASD::getClassType(); }

extern "C" void ztASDAttr(ztASD *asd, int which, int kinds, int size, void *data)
{
    ZT_ASD();
    asd->nb_setAttr(which, kinds, size, data);
}

// A failed check returns before the forward, so kinds, size and data keep what the caller had in
// them.
extern "C" void ztGetASDAttr(const ztASD *asd, int which, int *kinds, int *size, void **data)
{
    ZT_ASD();
    asd->nb_getAttr(which, kinds, size, data);
}

extern "C" void ztASDMorphAttrs(ztASD *asd, int mask)
{
    ZT_ASD();
    asd->nb_setMorphAttrs(mask);
}

extern "C" int ztGetASDMorphAttrs(const ztASD *asd)
{
    ZT_ASD(-1);
    return asd->nb_getMorphAttrs();
}

// nb_getActiveGeom empties the list before filling it, and only warns when list is NULL. A NULL
// chan yields the internal group's first child; a channel with attached ones can add one entry for
// each of them.
extern "C" void ztGetASDActiveGeom(ztASD *asd, ztChannel *chan, ztList *list)
{
    ZT_ASD();
    ZT_CHECK_ARG(chan, ztChannel);
    ZT_CHECK_ARG(list, ztList);
    asd->nb_getActiveGeom(chan, list);
}

extern "C" void ztASDNumBaseFaces(ztASD *asd, int n)
{
    ZT_ASD();
    asd->nb_setNumBaseFaces(n);
}

extern "C" int ztGetASDNumBaseFaces(const ztASD *asd)
{
    ZT_ASD(-1);
    return asd->nb_getNumBaseFaces();
}

// Order matters: clip rings read only the first state, and their parameters depend on its clip
// texture and texture generation planes.
extern "C" void ztASDGStates(ztASD *asd, ztGeoState **gstates, int n)
{
    ZT_ASD();
    ZT_CHECK_ARGS(gstates, n, ztGeoState);
    asd->nb_setGStates(gstates, n);
}

extern "C" void ztGetASDGStates(const ztASD *asd, ztGeoState ***gstates, int *n)
{
    ZT_ASD();
    asd->nb_getGStates(gstates, n);
}

extern "C" ztGeoState *ztGetASDGState(const ztASD *asd, int i)
{
    ZT_ASD(NULL);
    return asd->nb_getGState(i);
}

extern "C" int ztGetASDNumGStates(const ztASD *asd)
{
    ZT_ASD(-1);
    return asd->nb_getNumGStates();
}

extern "C" void ztASDSyncGroup(ztASD *asd, unsigned int group)
{
    ZT_ASD();
    asd->nb_setSyncGroup(group);
}

// The result is unsigned, so a failed check answers 0; -1 would turn into the largest unsigned
// value.
extern "C" unsigned int ztGetASDSyncGroup(const ztASD *asd)
{
    ZT_ASD(0);
    return asd->nb_getSyncGroup();
}

extern "C" void ztASDEnableClipRings(ztASD *asd)
{
    ZT_ASD();
    asd->nb_enableClipRings();
}

// With a count above 0, zt_assignTree attaches a ring record to each geode it builds, using the
// geode's position under its parent as the ring number. A remap that keeps the tree swaps geosets
// only and attaches none.
extern "C" void ztASDNumClipRings(ztASD *asd, int n)
{
    ZT_ASD();
    asd->nb_setNumClipRings(n);
}

extern "C" void ztASDClipRings(ztASD *asd, float *radii)
{
    ZT_ASD();
    asd->nb_setClipRings(radii);
}

extern "C" float *ztGetASDClipRings(const ztASD *asd)
{
    ZT_ASD(NULL);
    return asd->nb_getClipRings();
}

extern "C" int ztGetASDNumClipRings(const ztASD *asd)
{
    ZT_ASD(-1);
    return asd->nb_getNumClipRings();
}

extern "C" void ztASDFaceBBoxes(ztASD *asd, ztBox *boxes)
{
    ZT_ASD();
    asd->nb_setFaceBBoxes(boxes);
}

extern "C" ztBox *ztGetASDFaceBBoxes(ztASD *asd)
{
    ZT_ASD(NULL);
    return asd->nb_getFaceBBoxes();
}

extern "C" void ztASDFaceBBox(ztASD *asd, const ztBox *box, int id)
{
    ZT_ASD();
    asd->nb_setFaceBBox(box, id);
}

extern "C" void ztGetASDFaceBBox(ztASD *asd, ztBox *box, int id)
{
    ZT_ASD();
    asd->nb_getFaceBBox(box, id);
}

extern "C" void ztASDBBox(ztASD *asd, const ztBox *box)
{
    ZT_ASD();
    asd->nb_setBBox(box);
}

extern "C" void ztGetASDBBox(ztASD *asd, ztBox *box)
{
    ZT_ASD();
    asd->nb_getBBox(box);
}

extern "C" void ztASDConfig(ztASD *asd)
{
    ZT_ASD();
    asd->nb_config();
}

extern "C" void ztASDMaxMorphDepth(ztASD *asd, int depth, float floor)
{
    ZT_ASD();
    asd->nb_setMaxMorphDepth(depth, floor);
}

extern "C" void ztGetASDMaxMorphDepth(const ztASD *asd, int *depth, float *floor)
{
    ZT_ASD();
    asd->nb_getMaxMorphDepth(depth, floor);
}

// computeLODScale combines this state with the channel's own and returns a reciprocal: LOD scale
// 2, view factor 1, both state scales 1 and both offsets 0 give 1 / 2 = 0.5. A product of 0 gives
// 1, which avoids dividing by zero.
extern "C" void ztASDLODState(ztASD *asd, ztLODState *state)
{
    ZT_ASD();
    ZT_CHECK_ARG(state, ztLODState);
    asd->nb_setLODState(state);
}

extern "C" ztLODState *ztGetASDLODState(const ztASD *asd)
{
    ZT_ASD(NULL);
    return asd->nb_getLODState();
}

extern "C" void ztASDLODStateIndex(ztASD *asd, int index)
{
    ZT_ASD();
    asd->nb_setLODStateIndex(index);
}

extern "C" int ztGetASDLODStateIndex(const ztASD *asd)
{
    ZT_ASD(-1);
    return asd->nb_getLODStateIndex();
}

extern "C" void ztASDEvalMethod(ztASD *asd, int method)
{
    ZT_ASD();
    asd->nb_setEvalMethod(method);
}

extern "C" int ztGetASDEvalMethod(const ztASD *asd)
{
    ZT_ASD(-1);
    return asd->nb_getEvalMethod();
}

extern "C" void ztASDEvalFunc(ztASD *asd, ztTerrainEvalFuncType fn)
{
    ZT_ASD();
    asd->nb_setEvalFunc(fn);
}

extern "C" ztTerrainEvalFuncType ztGetASDEvalFunc(const ztASD *asd)
{
    ZT_ASD(NULL);
    return asd->nb_getEvalFunc();
}

extern "C" void ztASDMask(ztASD *asd, int mode, int mask, int vertex)
{
    ZT_ASD();
    asd->nb_setMask(mode, mask, vertex);
}

// The evaluation frustum adds the node's enlargement to the channel's horizontal angle and
// multiplies its near and far distances: 45 degrees enlarged by 10 becomes 55, and a near distance
// of 2 scaled by 0.5 becomes 1.
extern "C" void ztASDCullEnlarge(ztASD *asd, float fov, float nearScale, float farScale)
{
    ZT_ASD();
    asd->nb_setCullEnlarge(fov, nearScale, farScale);
}

extern "C" void ztASDMorphWeight(ztASD *asd, int vertex, float weight)
{
    ZT_ASD();
    asd->nb_setMorphWeight(vertex, weight);
}

extern "C" void ztASDUnsetMorphWeight(ztASD *asd, int vertex)
{
    ZT_ASD();
    asd->nb_unsetMorphWeight(vertex);
}

extern "C" void ztASDInitMask(ztASD *asd, int mode)
{
    ZT_ASD();
    asd->nb_initMask(mode);
}

extern "C" void ztASDClearAllMasks(ztASD *asd, int mode)
{
    ZT_ASD();
    asd->nb_clearAllMasks(mode);
}

// The ring's pre-cull callback leaves the clip texture alone when the function is NULL. Otherwise
// fn has to write the LOD offset, because an offset still at INT_MIN counts as no parameters and
// nothing is applied.
extern "C" void ztASDCalcVirtualClipTexParamsFunc(ztASD *asd, ztASDCalcVirtualClipTexParamsFuncType fn)
{
    ZT_ASD();
    asd->nb_setCalcVirtualClipTexParamsFunc(fn);
}

extern "C" ztASDCalcVirtualClipTexParamsFuncType ztGetASDCalcVirtualClipTexParamsFunc(const ztASD *asd)
{
    ZT_ASD(NULL);
    return asd->nb_getCalcVirtualClipTexParamsFunc();
}

// A failed check gives -1, which C also takes as true, so callers have to tell it apart from a
// yes.
extern "C" int ztASDIsPaging(const ztASD *asd)
{
    ZT_ASD(-1);
    return asd->nb_isPaging();
}

// Tiles are paged only for a node that is both paging and page master, and only with the first
// recorded channel of an evaluation.
extern "C" int ztASDIsPageMaster(const ztASD *asd)
{
    ZT_ASD(-1);
    return asd->nb_isPageMaster();
}

extern "C" void ztASDInitPaging(ztASD *asd)
{
    ZT_ASD();
    asd->nb_initPaging();
}

extern "C" void ztASDTileSize(ztASD *asd, float (*size)[2])
{
    ZT_ASD();
    asd->nb_setTileSize(size);
}

// The declarator reads as a function returning a pointer to float[2], the same type the setter
// takes.
extern "C" float (*ztGetASDTileSize(const ztASD *asd))[2]
{
    ZT_ASD(NULL);
    return asd->nb_getTileSize();
}

extern "C" void ztASDPageSize(ztASD *asd, short (*size)[2])
{
    ZT_ASD();
    asd->nb_setPageSize(size);
}

extern "C" short (*ztGetASDPageSize(const ztASD *asd))[2]
{
    ZT_ASD(NULL);
    return asd->nb_getPageSize();
}

extern "C" void ztASDTotalTiles(ztASD *asd, short (*tiles)[2])
{
    ZT_ASD();
    asd->nb_setTotalTiles(tiles);
}

extern "C" short (*ztGetASDTotalTiles(const ztASD *asd))[2]
{
    ZT_ASD(NULL);
    return asd->nb_getTotalTiles();
}

extern "C" void ztASDMaxTileMemSize(ztASD *asd, int faces, int verts)
{
    ZT_ASD();
    asd->nb_setMaxTileMemSize(faces, verts);
}

extern "C" void ztGetASDMaxTileMemSize(const ztASD *asd, int *faces, int *verts)
{
    ZT_ASD();
    asd->nb_getMaxTileMemSize(faces, verts);
}

extern "C" void ztASDOrigin(ztASD *asd, ztVec3 *origins)
{
    ZT_ASD();
    asd->nb_setOrigin(origins);
}

extern "C" ztVec3 *ztGetASDOrigin(const ztASD *asd)
{
    ZT_ASD(NULL);
    return asd->nb_getOrigin();
}

extern "C" void ztASDPageFname(ztASD *asd, char *prefix)
{
    ZT_ASD();
    asd->nb_setPageFname(prefix);
}

extern "C" char *ztGetASDPageFname(const ztASD *asd)
{
    ZT_ASD(NULL);
    return asd->nb_getPageFname();
}
