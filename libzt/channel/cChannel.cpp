// The flat C interface of channels: each function resolves the channel to
// the current buffer's copy, checks its other pointers and forwards.
#include <ztCalligraphic.h>
#include <ztChannel.h>
#include <ztEarthSky.h>
#include <ztGeoState.h>
#include <ztList.h>
#include <ztLODState.h>
#include <ztNode.h>
#include <ztScene.h>

#include "runtime/capi.h"

// Gives C callers plain functions over the methods of ztChannel. Control enters with the caller's
// channel pointer, ZT_CHAN swaps it for the copy to work on or returns the neutral value, and the
// method gets the checked arguments. Resolution comes first, since the later lines use the swapped
// pointer. No state is kept here: it lives in the channel's copies, apart from the sort bins,
// which one storage block holds for all copies. The macro relies on the parameter being named
// chan, and an empty neutral value serves the void functions.
#define ZT_CHAN(neutral) ZT_RESOLVE(chan, ztChannel, neutral)

/* ---------------- the object ---------------- */

extern "C" ztChannel *ztNewChan(ztPipe *pipe)
{
    // The pipe is checked before anything is built, so a refused pipe returns NULL and no channel
    // is allocated.
    ZT_CHECK_TYPE(pipe, ztPipe, NULL);
    return new ztChannel(pipe);
}

extern "C" ztType *ztGetChanClassType(void) { return ztChannel::getClassType(); }

extern "C" ztPipe *ztGetChanPipe(const ztChannel *chan)
{
    ZT_CHAN(NULL);
    return chan->nb_getPipe();
}

// The method looks for the window in the application buffer first and then in the current one. It
// gives NULL for a negative id, and also for an id that a destroyed window left to another kind of
// object.
extern "C" ztPipeWindow *ztGetChanPWin(const ztChannel *chan)
{
    ZT_CHAN(NULL);
    return chan->nb_getPWin();
}

// A result of -1 covers two cases: the channel did not resolve, or it has no window. Otherwise the
// window is asked for this channel's place in it.
extern "C" int ztGetChanPWinIndex(const ztChannel *chan)
{
    ZT_CHAN(-1);
    return chan->nb_getPWinIndex();
}

// This index selects the window's video channel when ztGetChanCurCallig has to look past the
// channel's own board.
extern "C" int ztGetChanPWinPVChanIndex(const ztChannel *chan)
{
    ZT_CHAN(-1);
    return chan->nb_getPWinPVChanIndex();
}

extern "C" void ztGetChanViewport(const ztChannel *chan, float *l, float *r, float *b, float *t)
{
    ZT_CHAN();
    // The four checks all run before the method writes, so one refused address leaves the other
    // three outputs untouched.
    ZT_CHECK(l, float, );
    ZT_CHECK(r, float, );
    ZT_CHECK(b, float, );
    ZT_CHECK(t, float, );
    chan->nb_getViewport(l, r, b, t);
}

extern "C" int ztGetChanProjMode(const ztChannel *chan)
{
    ZT_CHAN(-1);
    return chan->nb_getProjMode();
}

extern "C" float ztGetChanPixScale(const ztChannel *chan)
{
    ZT_CHAN(-1.0f);
    return chan->nb_getPixScale();
}

extern "C" float ztGetChanMinPixScale(const ztChannel *chan)
{
    ZT_CHAN(-1.0f);
    return chan->nb_getMinPixScale();
}

extern "C" float ztGetChanMaxPixScale(const ztChannel *chan)
{
    ZT_CHAN(-1.0f);
    return chan->nb_getMaxPixScale();
}

extern "C" int ztGetChanCalligEnable(const ztChannel *chan)
{
    ZT_CHAN(-1);
    return chan->nb_getCalligEnable();
}

extern "C" ztCalligraphic *ztGetChanCallig(const ztChannel *chan)
{
    ZT_CHAN(NULL);
    return chan->nb_getCallig();
}

// The channel's own board comes first. Without one the search goes from the window to its video
// channel entry at pwinPVChanIndex, then to that entry's video channel and its board. A missing
// link on the way ends the search with NULL.
extern "C" ztCalligraphic *ztGetChanCurCallig(const ztChannel *chan)
{
    ZT_CHAN(NULL);
    return chan->nb_getCurCallig();
}

extern "C" unsigned int ztGetChanShare(const ztChannel *chan)
{
    // The result is a mask, so the neutral value is 0 and not -1, which would read as every share
    // bit being set.
    ZT_CHAN(0);
    return chan->nb_getShare();
}

/* ---------------- view ---------------- */

extern "C" void ztChanView(ztChannel *chan, const ztVec3 *xyz, const ztVec3 *hpr)
{
    ZT_CHAN();
    ZT_CHECK(xyz, ztVec3, );
    ZT_CHECK(hpr, ztVec3, );
    // Both pointers are dereferenced here, so their checks have to stay above this call.
    chan->nb_setView(*xyz, *hpr);
}

extern "C" void ztGetChanView(const ztChannel *chan, ztVec3 *xyz, ztVec3 *hpr)
{
    ZT_CHAN();
    ZT_CHECK(xyz, ztVec3, );
    ZT_CHECK(hpr, ztVec3, );
    chan->nb_getView(*xyz, *hpr);
}

// The double precision calls differ from the float ones in the checked type as well as in the
// method. Both must change together if one is copied to make another.
extern "C" void ztChanViewD(ztChannel *chan, const ztVec3d *xyz, const ztVec3d *hpr)
{
    ZT_CHAN();
    ZT_CHECK(xyz, ztVec3d, );
    ZT_CHECK(hpr, ztVec3d, );
    chan->nb_setViewD(*xyz, *hpr);
}

extern "C" void ztGetChanViewD(const ztChannel *chan, ztVec3d *xyz, ztVec3d *hpr)
{
    ZT_CHAN();
    ZT_CHECK(xyz, ztVec3d, );
    ZT_CHECK(hpr, ztVec3d, );
    chan->nb_getViewD(*xyz, *hpr);
}

extern "C" void ztChanViewMat(ztChannel *chan, const ztMatrix *m)
{
    ZT_CHAN();
    ZT_CHECK(m, ztMatrix, );
    chan->nb_setViewMat(*m);
}

extern "C" void ztGetChanViewMat(const ztChannel *chan, ztMatrix *m)
{
    ZT_CHAN();
    ZT_CHECK(m, ztMatrix, );
    chan->nb_getViewMat(*m);
}

extern "C" void ztChanViewMatD(ztChannel *chan, const ztMatrix4d *m)
{
    ZT_CHAN();
    ZT_CHECK(m, ztMatrix4d, );
    chan->nb_setViewMatD(*m);
}

extern "C" void ztGetChanViewMatD(const ztChannel *chan, ztMatrix4d *m)
{
    ZT_CHAN();
    ZT_CHECK(m, ztMatrix4d, );
    chan->nb_getViewMatD(*m);
}

// The offset view travels between buffers with the view under ZTCHAN_UPDATE_VIEW, while the
// offsets themselves have a code of their own, ZTCHAN_UPDATE_OFFSETS.
extern "C" void ztGetChanOffsetViewMat(const ztChannel *chan, ztMatrix *m)
{
    ZT_CHAN();
    ZT_CHECK(m, ztMatrix, );
    chan->nb_getOffsetViewMat(*m);
}

extern "C" void ztChanViewOffsets(ztChannel *chan, const ztVec3 *xyz, const ztVec3 *hpr)
{
    ZT_CHAN();
    ZT_CHECK(xyz, ztVec3, );
    ZT_CHECK(hpr, ztVec3, );
    chan->nb_setViewOffsets(*xyz, *hpr);
}

extern "C" void ztGetChanViewOffsets(const ztChannel *chan, ztVec3 *xyz, ztVec3 *hpr)
{
    ZT_CHAN();
    ZT_CHECK(xyz, ztVec3, );
    ZT_CHECK(hpr, ztVec3, );
    chan->nb_getViewOffsets(*xyz, *hpr);
}

/* ---------------- frustum ---------------- */

extern "C" void ztChanFOV(ztChannel *chan, float horiz, float vert)
{
    // The field of view also matters to levels of detail. For 1024 pixels and 45 degrees the image
    // plane lies 512 / tan(22.5 degrees) = 1236.08 pixels away, the distance at which the
    // field-of-view factor of LOD ranges is 1 (ztChanRefPixDist).
    ZT_CHAN();
    chan->nb_setFOV(horiz, vert);
}

extern "C" void ztGetChanFOV(const ztChannel *chan, float *horiz, float *vert)
{
    ZT_CHAN();
    ZT_CHECK(horiz, float, );
    ZT_CHECK(vert, float, );
    chan->nb_getFOV(horiz, vert);
}

extern "C" void ztChanNearFar(ztChannel *chan, float n, float f)
{
    ZT_CHAN();
    chan->nb_setNearFar(n, f);
}

extern "C" void ztGetChanNearFar(const ztChannel *chan, float *n, float *f)
{
    ZT_CHAN();
    ZT_CHECK(n, float, );
    ZT_CHECK(f, float, );
    chan->nb_getNearFar(n, f);
}

// The ratio is width over height, so a 1280 by 1024 image has 1.25. Neither argument is tested
// before the method gets it.
extern "C" void ztChanAspect(ztChannel *chan, int which, float widthToHeight)
{
    ZT_CHAN();
    chan->nb_setAspect(which, widthToHeight);
}

extern "C" float ztGetChanAspect(const ztChannel *chan)
{
    ZT_CHAN(-1.0f);
    return chan->nb_getAspect();
}

extern "C" void ztChanAutoAspect(ztChannel *chan, int which)
{
    ZT_CHAN();
    chan->nb_setAutoAspect(which);
}

extern "C" int ztGetChanAutoAspect(const ztChannel *chan)
{
    ZT_CHAN(-1);
    return chan->nb_getAutoAspect();
}

extern "C" void ztMakePerspChan(ztChannel *chan, float l, float r, float b, float t)
{
    ZT_CHAN();
    chan->nb_makePersp(l, r, b, t);
}

extern "C" void ztMakeOrthoChan(ztChannel *chan, float l, float r, float b, float t)
{
    ZT_CHAN();
    chan->nb_makeOrtho(l, r, b, t);
}

extern "C" void ztMakeSimpleChan(ztChannel *chan, float fov)
{
    ZT_CHAN();
    chan->nb_makeSimple(fov);
}

extern "C" void ztOrthoXformChan(ztChannel *chan, const ztFrustum *src, const ztMatrix *m)
{
    ZT_CHAN();
    ZT_CHECK_TYPE(src, ztFrustum, );
    ZT_CHECK(m, ztMatrix, );
    chan->nb_orthoXform(src, *m);
}

extern "C" int ztGetChanFrustType(const ztChannel *chan)
{
    ZT_CHAN(-1);
    return chan->nb_getFrustType();
}

extern "C" void ztGetChanNear(const ztChannel *chan, ztVec3 *ll, ztVec3 *lr, ztVec3 *ul,
                              ztVec3 *ur)
{
    // The method takes all four corners at once, so a caller interested in one corner still has to
    // supply storage for four.
    ZT_CHAN();
    ZT_CHECK(ll, ztVec3, );
    ZT_CHECK(lr, ztVec3, );
    ZT_CHECK(ul, ztVec3, );
    ZT_CHECK(ur, ztVec3, );
    chan->nb_getNear(*ll, *lr, *ul, *ur);
}

extern "C" void ztGetChanFar(const ztChannel *chan, ztVec3 *ll, ztVec3 *lr, ztVec3 *ul,
                             ztVec3 *ur)
{
    ZT_CHAN();
    ZT_CHECK(ll, ztVec3, );
    ZT_CHECK(lr, ztVec3, );
    ZT_CHECK(ul, ztVec3, );
    ZT_CHECK(ur, ztVec3, );
    chan->nb_getFar(*ll, *lr, *ul, *ur);
}

// A bad channel and a bad output pointer both return -1. Any other result is the method's own, and
// eye is passed on only after both checks.
extern "C" int ztGetChanEye(const ztChannel *chan, ztVec3 *eye)
{
    ZT_CHAN(-1);
    ZT_CHECK(eye, ztVec3, -1);
    return chan->nb_getEye(*eye);
}

extern "C" void ztGetChanPtope(const ztChannel *chan, ztPolytope *dst)
{
    ZT_CHAN();
    ZT_CHECK_TYPE(dst, ztPolytope, );
    chan->nb_getPtope(dst);
}

extern "C" void ztGetChanBaseFrust(const ztChannel *chan, ztFrustum *dst)
{
    ZT_CHAN();
    ZT_CHECK_TYPE(dst, ztFrustum, );
    chan->nb_getBaseFrust(dst);
}

extern "C" void ztApplyChan(ztChannel *chan)
{
    ZT_CHAN();
    chan->nb_apply();
}

/* ---------------- cull volume ---------------- */

extern "C" void ztChanCullPtope(ztChannel *chan, const ztPolytope *ptope)
{
    ZT_CHAN();
    ZT_CHECK_ARG(ptope, ztPolytope);
    chan->nb_setCullPtope(ptope);
}

extern "C" int ztGetChanCullPtope(const ztChannel *chan, ztPolytope *dst, int space)
{
    ZT_CHAN(-1);
    ZT_CHECK_TYPE(dst, ztPolytope, -1);
    return chan->nb_getCullPtope(dst, space);
}

// The containment tests answer -1 for a bad argument. That is nonzero and has all bits set, so
// compare with -1 before using the result as a truth value or testing bits in it.
extern "C" int ztChanContainsPt(const ztChannel *chan, const ztVec3 *p)
{
    ZT_CHAN(-1);
    ZT_CHECK(p, ztVec3, -1);
    return chan->nb_contains(*p);
}

// C has no overloading, so each kind of volume needs a name of its own here. The sphere, box and
// cylinder calls then pick their nb_contains overload by the pointer type.
extern "C" int ztChanContainsSphere(const ztChannel *chan, const ztSphere *s)
{
    ZT_CHAN(-1);
    ZT_CHECK(s, ztSphere, -1);
    return chan->nb_contains(s);
}

extern "C" int ztChanContainsBox(const ztChannel *chan, const ztBox *b)
{
    ZT_CHAN(-1);
    ZT_CHECK(b, ztBox, -1);
    return chan->nb_contains(b);
}

extern "C" int ztChanContainsCyl(const ztChannel *chan, const ztCylinder *c)
{
    ZT_CHAN(-1);
    ZT_CHECK(c, ztCylinder, -1);
    return chan->nb_contains(c);
}

/* ---------------- channel data ---------------- */

extern "C" void *ztAllocChanData(ztChannel *chan, int size)
{
    ZT_CHAN(NULL);
    return chan->nb_allocChanData(size);
}

extern "C" void ztChanData(ztChannel *chan, void *data, unsigned int size)
{
    ZT_CHAN();
    // A void pointer has no type to check, so data goes on as given, along with the size the
    // caller states for it.
    chan->nb_setChanData(data, size);
}

extern "C" void *ztGetChanData(const ztChannel *chan)
{
    ZT_CHAN(NULL);
    return chan->nb_getChanData();
}

// A result of 0 does not tell an unresolved channel from one whose data size is 0.
extern "C" unsigned int ztGetChanDataSize(const ztChannel *chan)
{
    ZT_CHAN(0);
    return chan->nb_getChanDataSize();
}

extern "C" void ztPassChanData(ztChannel *chan)
{
    ZT_CHAN();
    chan->nb_passChanData();
}

/* ---------------- stages ---------------- */

extern "C" void ztChanTravFunc(ztChannel *chan, int which, ztChanFuncType func)
{
    ZT_CHAN();
    chan->nb_setTravFunc(which, func);
}

// The function pointer comes back as NULL when the channel does not resolve, so test it before
// calling through it.
extern "C" ztChanFuncType ztGetChanTravFunc(const ztChannel *chan, int which)
{
    ZT_CHAN(NULL);
    return chan->nb_getTravFunc(which);
}

extern "C" void ztChanTravMode(ztChannel *chan, int which, int mode)
{
    ZT_CHAN();
    chan->nb_setTravMode(which, mode);
}

extern "C" int ztGetChanTravMode(const ztChannel *chan, int which)
{
    ZT_CHAN(-1);
    return chan->nb_getTravMode(which);
}

extern "C" void ztChanTravMask(ztChannel *chan, int which, unsigned int mask)
{
    ZT_CHAN();
    chan->nb_setTravMask(which, mask);
}

// As a mask the neutral value is 0, in which no bit matches, where -1 would match every bit.
extern "C" unsigned int ztGetChanTravMask(const ztChannel *chan, int which)
{
    ZT_CHAN(0);
    return chan->nb_getTravMask(which);
}

extern "C" void ztChanScene(ztChannel *chan, ztScene *scene)
{
    ZT_CHAN();
    ZT_CHECK_ARG(scene, ztScene);
    chan->nb_setScene(scene);
}

extern "C" ztScene *ztGetChanScene(const ztChannel *chan)
{
    ZT_CHAN(NULL);
    return chan->nb_getScene();
}

extern "C" void ztChanESky(ztChannel *chan, ztEarthSky *esky)
{
    ZT_CHAN();
    ZT_CHECK_ARG(esky, ztEarthSky);
    chan->nb_setESky(esky);
}

extern "C" ztEarthSky *ztGetChanESky(const ztChannel *chan)
{
    ZT_CHAN(NULL);
    return chan->nb_getESky();
}

// The hit list comes back through pickList, hence the three levels of pointer: the caller passes
// the address of its own ztHit ** variable. A channel that does not resolve returns -1 and leaves
// that variable as it was.
extern "C" int ztChanPick(ztChannel *chan, int mode, float x, float y, float radius,
                          ztHit ***pickList)
{
    ZT_CHAN(-1);
    return chan->nb_pick(mode, x, y, radius, pickList);
}

extern "C" int ztChanNodeIsectSegs(ztChannel *chan, ztNode *node, ztSegSet *segs, ztHit ***hits,
                                   ztMatrix *m)
{
    ZT_CHAN(-1);
    // The node is checked here, while segs, hits and m go to the method as the caller gave them.
    ZT_CHECK_ARG(node, ztNode, -1);
    return chan->nb_isect(node, segs, hits, m);
}

// Works on a node, not a channel, so it resolves the node itself instead of using ZT_CHAN. It
// prepares a scene for ztChanPick.
extern "C" void ztNodePickSetup(ztNode *node)
{
    ZT_RESOLVE(node, ztNode);
    // ZTBITOP_OR adds the pick bits and keeps the intersection bits already set: a mask of 0x1
    // joined with a bit 0x8 would become 0x9. The two flags reach the node itself and everything
    // below it.
    node->nb_setTravMask(ZTTRAV_ISECT, ZTCHAN_PICK_MASK, ZTTRAV_SET_SELF | ZTTRAV_SET_DESCEND,
                         ZTBITOP_OR);
}

extern "C" void ztChanGState(ztChannel *chan, ztGeoState *gstate)
{
    ZT_CHAN();
    ZT_CHECK_ARG(gstate, ztGeoState);
    chan->nb_setGState(gstate);
}

extern "C" ztGeoState *ztGetChanGState(const ztChannel *chan)
{
    ZT_CHAN(NULL);
    return chan->nb_getGState();
}

extern "C" void ztChanGStateTable(ztChannel *chan, ztList *table)
{
    ZT_CHAN();
    ZT_CHECK_ARG(table, ztList);
    chan->nb_setGStateTable(table);
}

extern "C" ztList *ztGetChanGStateTable(const ztChannel *chan)
{
    ZT_CHAN(NULL);
    return chan->nb_getGStateTable();
}

/* ---------------- stress ---------------- */

extern "C" void ztChanStressFilter(ztChannel *chan, float frac, float low, float high,
                                   float scale, float max)
{
    ZT_CHAN();
    chan->nb_setStressFilter(frac, low, high, scale, max);
}

extern "C" void ztGetChanStressFilter(const ztChannel *chan, float *frac, float *low,
                                      float *high, float *scale, float *max)
{
    ZT_CHAN();
    ZT_CHECK(frac, float, );
    ZT_CHECK(low, float, );
    ZT_CHECK(high, float, );
    ZT_CHECK(scale, float, );
    ZT_CHECK(max, float, );
    chan->nb_getStressFilter(frac, low, high, scale, max);
}

extern "C" void ztChanStress(ztChannel *chan, float stress)
{
    ZT_CHAN();
    chan->nb_setStress(stress);
}

extern "C" float ztGetChanStress(const ztChannel *chan)
{
    ZT_CHAN(-1.0f);
    return chan->nb_getStress();
}

extern "C" float ztGetChanLoad(const ztChannel *chan)
{
    ZT_CHAN(-1.0f);
    return chan->nb_getLoad();
}

/* ---------------- levels of detail ---------------- */

extern "C" void ztChanLODAttr(ztChannel *chan, int attr, float value)
{
    ZT_CHAN();
    chan->nb_setLODAttr(attr, value);
}

extern "C" float ztGetChanLODAttr(const ztChannel *chan, int attr)
{
    ZT_CHAN(-1.0f);
    return chan->nb_getLODAttr(attr);
}

extern "C" void ztChanLODState(ztChannel *chan, const ztLODState *state)
{
    ZT_CHAN();
    ZT_CHECK_ARG(state, ztLODState);
    chan->nb_setLODState(state);
}

// The state is an output here: the caller supplies the object and the method fills it, so nothing
// is returned.
extern "C" void ztGetChanLODState(const ztChannel *chan, ztLODState *state)
{
    ZT_CHAN();
    ZT_CHECK_ARG(state, ztLODState);
    chan->nb_getLODState(state);
}

extern "C" void ztChanLODStateList(ztChannel *chan, ztList *list)
{
    ZT_CHAN();
    ZT_CHECK_ARG(list, ztList);
    chan->nb_setLODStateList(list);
}

extern "C" ztList *ztGetChanLODStateList(const ztChannel *chan)
{
    ZT_CHAN(NULL);
    return chan->nb_getLODStateList();
}

/* ---------------- share groups ---------------- */

extern "C" void ztChanShare(ztChannel *chan, unsigned int mask)
{
    // The mask decides what a channel passes to its share group. zt_forShared tests one bit of it
    // and visits no member when that bit is clear, so with mask 0x5 a change under bit 0x2 stays
    // in this channel.
    ZT_CHAN();
    chan->nb_setShare(mask);
}

extern "C" int ztAttachChan(ztChannel *chan, ztChannel *other)
{
    ZT_CHAN(-1);
    ZT_CHECK_ARG(other, ztChannel, -1);
    return chan->nb_attach(other);
}

extern "C" int ztDetachChan(ztChannel *chan, ztChannel *other)
{
    ZT_CHAN(-1);
    ZT_CHECK_ARG(other, ztChannel, -1);
    return chan->nb_detach(other);
}

// These two calls manage a group apart from the share group of ztAttachChan. Each group has its
// own update code, ZTCHAN_UPDATE_ASD_GROUP and ZTCHAN_UPDATE_GROUP.
extern "C" int ztASDattachChan(ztChannel *chan, ztChannel *other)
{
    ZT_CHAN(-1);
    ZT_CHECK_ARG(other, ztChannel, -1);
    return chan->nb_ASDattach(other);
}

extern "C" int ztASDdetachChan(ztChannel *chan, ztChannel *other)
{
    ZT_CHAN(-1);
    ZT_CHECK_ARG(other, ztChannel, -1);
    return chan->nb_ASDdetach(other);
}

/* ---------------- sort bins ---------------- */

extern "C" void ztChanBinSort(ztChannel *chan, int bin, int sortType, const uint64_t *sortOrders)
{
    ZT_CHAN();
    // Tokens are read only for sort mode 1, up to ZTSORT_END_OF_TOKENS or ZTSORT_MAX_TOKENS, and a
    // NULL list counts as empty. A bin below 0 or above SHRT_MAX gets a warning and changes
    // nothing. The descriptor is rewritten in the storage all copies share, so no update code
    // carries it.
    chan->nb_setBinSort(bin, sortType, sortOrders);
}

// Returns the sort mode, or ZTSORT_NO_SORT for a bin without a descriptor, in which case
// sortOrders is not written. A NULL sortOrders asks for the mode alone. Otherwise the array needs
// room for the tokens and the end mark: three tokens take four words.
extern "C" int ztGetChanBinSort(const ztChannel *chan, int bin, uint64_t *sortOrders)
{
    ZT_CHAN(-1);
    return chan->nb_getBinSort(bin, sortOrders);
}

// A bin goes after those of equal order. From the initial list 0, 1 with orders 0 and 1, giving
// bin 5 order 0 yields 0, 5, 1. Bin 4, passed over as the list grows, gets -1, and bin 5 gets sort
// 0 if it had no sort yet.
extern "C" void ztChanBinOrder(ztChannel *chan, int bin, int order)
{
    ZT_CHAN();
    chan->nb_setBinOrder(bin, order);
}

// Bins 2 and 3 report -1 until they are given an order. A bin outside the list reports 0, which is
// also the first order of bin 0, so 0 alone does not show that a bin is drawn.
extern "C" int ztGetChanBinOrder(const ztChannel *chan, int bin)
{
    ZT_CHAN(-1);
    return chan->nb_getBinOrder(bin);
}

// The search starts at the larger of 3 and the number of drawn bins plus one, then steps past
// drawn bins. With bins 0 and 1 drawn it gives 3. Nothing is reserved: the same number comes back
// until ztChanBinOrder puts that bin in the drawn list.
extern "C" int ztGetChanFreeBin(const ztChannel *chan)
{
    ZT_CHAN(-1);
    return chan->nb_getFreeBin();
}

/* ---------------- viewport and output ---------------- */

extern "C" void ztChanViewport(ztChannel *chan, float l, float r, float b, float t)
{
    ZT_CHAN();
    chan->nb_setViewport(l, r, b, t);
}

extern "C" void ztChanOutputViewport(ztChannel *chan, float l, float r, float b, float t)
{
    ZT_CHAN();
    chan->nb_setOutputViewport(l, r, b, t);
}

extern "C" void ztGetChanOutputViewport(const ztChannel *chan, float *l, float *r, float *b,
                                        float *t)
{
    ZT_CHAN();
    ZT_CHECK(l, float, );
    ZT_CHECK(r, float, );
    ZT_CHECK(b, float, );
    ZT_CHECK(t, float, );
    chan->nb_getOutputViewport(l, r, b, t);
}

// The pixel getters: the pair of outputs checked, then the method.
#define ZT_CHAN_PIXELS(fn, method)                                          \
    extern "C" void fn(const ztChannel *chan, int *a, int *b)               \
    {                                                                       \
        ZT_CHAN();                                                          \
        ZT_CHECK(a, int, );                                                 \
        ZT_CHECK(b, int, );                                                 \
        chan->method(a, b);                                                 \
    }
// Each line expands to a complete function definition, so no semicolon follows. A getter with
// another output type or count does not fit the macro, which checks exactly two int pointers.
ZT_CHAN_PIXELS(ztGetChanOrigin, nb_getOrigin)
ZT_CHAN_PIXELS(ztGetChanSize, nb_getSize)
ZT_CHAN_PIXELS(ztGetChanOutputOrigin, nb_getOutputOrigin)
ZT_CHAN_PIXELS(ztGetChanOutputSize, nb_getOutputSize)

extern "C" void ztChanPixScale(ztChannel *chan, float s)
{
    ZT_CHAN();
    chan->nb_setPixScale(s);
}

extern "C" void ztChanMinPixScale(ztChannel *chan, float s)
{
    ZT_CHAN();
    chan->nb_setMinPixScale(s);
}

extern "C" void ztChanMaxPixScale(ztChannel *chan, float s)
{
    ZT_CHAN();
    chan->nb_setMaxPixScale(s);
}

extern "C" void ztChanProjMode(ztChannel *chan, int mode)
{
    ZT_CHAN();
    chan->nb_setProjMode(mode);
}

// The flag is also read when the channel joins a window: if it is set and the share mask holds
// neither locked pipes nor swap group, zt_setPWin sets the window's swap barrier to -1.
extern "C" void ztChanCalligEnable(ztChannel *chan, int enable)
{
    ZT_CHAN();
    chan->nb_setCalligEnable(enable);
}

extern "C" void ztChanCallig(ztChannel *chan, ztCalligraphic *callig)
{
    ZT_CHAN();
    ZT_CHECK_ARG(callig, ztCalligraphic);
    chan->nb_setCallig(callig);
}

// The index is not compared with the window's entries here. It matters to ztGetChanCurCallig when
// the channel has no board of its own.
extern "C" void ztChanPWinPVChanIndex(ztChannel *chan, int index)
{
    ZT_CHAN();
    chan->nb_setPWinPVChanIndex(index);
}

extern "C" ztPipeVideoChannel *ztGetChanPVChan(const ztChannel *chan)
{
    ZT_CHAN(NULL);
    return chan->nb_getPVChan();
}

extern "C" ztPipeVideoChannel *ztGetChanFramePVChan(const ztChannel *chan)
{
    ZT_CHAN(NULL);
    return chan->nb_getFramePVChan();
}

extern "C" void ztClearChan(ztChannel *chan)
{
    ZT_CHAN();
    chan->nb_clear();
}
