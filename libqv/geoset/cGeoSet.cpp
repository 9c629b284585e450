// Flat interface of ztGeoSet: each function checks its set, then forwards.
#include <ztGeoSet.h>
#include <ztHighlight.h>

#include "runtime/capi.h"

// Gives ztGeoSet a C interface: each function tests its set pointer with GSET_CHECK, then makes
// one call on the set and hands back its result, keeping no state here. The macro's extra argument
// is what a function with a result answers when the check fails, and void functions pass none.
// That answer follows the return type: -1 for int, -1.0f for float, NULL for pointers and 0 for
// unsigned values. Where other pointers are checked too, the set is tested first.
#define GSET_CHECK(gset, ...) ZT_CHECK_TYPE(gset, ztGeoSet, __VA_ARGS__)

extern "C" void ztGSetNumPrims(ztGeoSet *gset, int n)
{
    GSET_CHECK(gset);
    gset->setNumPrims(n);
}

extern "C" int ztGetGSetNumPrims(const ztGeoSet *gset)
{
    // A failed check gives -1, not 0, which keeps it apart from a set with no primitives. A loop
    // counting from 0 up to it runs no pass, but converted to unsigned it becomes a huge count.
    GSET_CHECK(gset, -1);
    return gset->getNumPrims();
}

extern "C" void ztGSetPrimType(ztGeoSet *gset, int type)
{
    GSET_CHECK(gset);
    gset->setPrimType(type);
}

extern "C" int ztGetGSetPrimType(const ztGeoSet *gset)
{
    GSET_CHECK(gset, -1);
    return gset->getPrimType();
}

extern "C" void ztGSetPrimLengths(ztGeoSet *gset, int *lengths)
{
    GSET_CHECK(gset);
    gset->setPrimLengths(lengths);
}

extern "C" int *ztGetGSetPrimLengths(const ztGeoSet *gset)
{
    GSET_CHECK(gset, NULL);
    return gset->getPrimLengths();
}

extern "C" int ztGetGSetPrimLength(const ztGeoSet *gset, int i)
{
    GSET_CHECK(gset, -1);
    return gset->getPrimLength(i);
}

extern "C" void ztHideGSetStripPrim(ztGeoSet *gset, int i)
{
    GSET_CHECK(gset);
    gset->hideStripPrim(i);
}

extern "C" void ztUnhideGSetStripPrim(ztGeoSet *gset, int i)
{
    GSET_CHECK(gset);
    gset->unhideStripPrim(i);
}

extern "C" int ztIsGSetStripPrimHidden(const ztGeoSet *gset, int i)
{
    // The failure answer is nonzero, so a caller that tests the result for plain truth takes a bad
    // set for a hidden strip. Compare with -1 first.
    GSET_CHECK(gset, -1);
    return gset->isStripPrimHidden(i);
}

extern "C" void ztGSetAttr(ztGeoSet *gset, int attr, int binding, void *list,
                           unsigned short *indexList)
{
    GSET_CHECK(gset);
    gset->setAttr(attr, binding, list, indexList);
}

extern "C" int ztGetGSetAttrBind(const ztGeoSet *gset, int attr)
{
    GSET_CHECK(gset, -1);
    return gset->getAttrBind(attr);
}

extern "C" void ztGetGSetAttrLists(const ztGeoSet *gset, int attr, void **list,
                                   unsigned short **indexList)
{
    // There is no return value to carry a failure: when the check fails, nothing is written
    // through list or indexList, so a caller should set both before the call.
    GSET_CHECK(gset);
    gset->getAttrLists(attr, list, indexList);
}

extern "C" int ztGetGSetAttrRange(const ztGeoSet *gset, int attr, int *min, int *max)
{
    GSET_CHECK(gset, -1);
    return gset->getAttrRange(attr, min, max);
}

extern "C" void ztGSetDrawMode(ztGeoSet *gset, int mode, int value)
{
    GSET_CHECK(gset);
    gset->setDrawMode(mode, value);
}

extern "C" int ztGetGSetDrawMode(const ztGeoSet *gset, int mode)
{
    GSET_CHECK(gset, -1);
    return gset->getDrawMode(mode);
}

extern "C" void ztGSetGState(ztGeoSet *gset, ztGeoState *gstate)
{
    GSET_CHECK(gset);
    // The state is checked against its own class after the set, and both tests come before
    // setGState, so a failed one leaves the set's present state in place.
    ZT_CHECK_ARG(gstate, ztGeoState);
    gset->setGState(gstate);
}

extern "C" ztGeoState *ztGetGSetGState(const ztGeoSet *gset)
{
    GSET_CHECK(gset, NULL);
    return gset->getGState();
}

extern "C" void ztGSetGStateIndex(ztGeoSet *gset, int i)
{
    GSET_CHECK(gset);
    gset->setGStateIndex(i);
}

extern "C" int ztGetGSetGStateIndex(const ztGeoSet *gset)
{
    GSET_CHECK(gset, -1);
    return gset->getGStateIndex();
}

extern "C" void ztGSetHlight(ztGeoSet *gset, ztHighlight *hlight)
{
    GSET_CHECK(gset);
    ZT_CHECK_ARG(hlight, ztHighlight);
    gset->setHlight(hlight);
}

extern "C" ztHighlight *ztGetGSetHlight(const ztGeoSet *gset)
{
    GSET_CHECK(gset, NULL);
    return gset->getHlight();
}

extern "C" void ztGSetDecalPlane(ztGeoSet *gset, ztPlane *plane)
{
    GSET_CHECK(gset);
    gset->setDecalPlane(plane);
}

extern "C" ztPlane *ztGetGSetDecalPlane(const ztGeoSet *gset)
{
    GSET_CHECK(gset, NULL);
    return gset->getDecalPlane();
}

extern "C" void ztGSetLineWidth(ztGeoSet *gset, float width)
{
    GSET_CHECK(gset);
    gset->setLineWidth(width);
}

extern "C" float ztGetGSetLineWidth(const ztGeoSet *gset)
{
    GSET_CHECK(gset, -1.0f);
    return gset->getLineWidth();
}

extern "C" void ztGSetPntSize(ztGeoSet *gset, float size)
{
    GSET_CHECK(gset);
    gset->setPntSize(size);
}

extern "C" float ztGetGSetPntSize(const ztGeoSet *gset)
{
    GSET_CHECK(gset, -1.0f);
    return gset->getPntSize();
}

extern "C" void ztGSetIsectMask(ztGeoSet *gset, unsigned int mask, int setMode, int bitOp)
{
    GSET_CHECK(gset);
    gset->setIsectMask(mask, setMode, bitOp);
}

extern "C" unsigned int ztGetGSetIsectMask(const ztGeoSet *gset)
{
    // 0 is also a mask a set can hold, so this answer alone does not tell a failed check from a
    // mask with no bits.
    GSET_CHECK(gset, 0);
    return gset->getIsectMask();
}

// The bin is narrowed to short at the call, before this body runs: an int of 70000 arrives as 4464
// where short has 16 bits. The getter widens the bin to int again.
extern "C" void ztGSetDrawBin(ztGeoSet *gset, short bin)
{
    GSET_CHECK(gset);
    gset->setDrawBin(bin);
}

extern "C" int ztGetGSetDrawBin(const ztGeoSet *gset)
{
    GSET_CHECK(gset, -1);
    return gset->getDrawBin();
}

extern "C" void ztGSetDrawOrder(ztGeoSet *gset, unsigned int order)
{
    GSET_CHECK(gset);
    gset->setDrawOrder(order);
}

extern "C" unsigned int ztGetGSetDrawOrder(const ztGeoSet *gset)
{
    GSET_CHECK(gset, 0);
    return gset->getDrawOrder();
}

extern "C" void ztGSetBBox(ztGeoSet *gset, ztBox *box, int mode)
{
    GSET_CHECK(gset);
    gset->setBound(box, mode);
}

extern "C" int ztGetGSetBBox(ztGeoSet *gset, ztBox *box)
{
    // The result is the int that getBound answers, and the box itself comes back through the
    // pointer. On -1 from this check the box has not been touched.
    GSET_CHECK(gset, -1);
    return gset->getBound(box);
}

extern "C" void ztGSetBBoxFlux(ztGeoSet *gset, ztFlux *flux)
{
    GSET_CHECK(gset);
    ZT_CHECK_ARG(flux, ztFlux);
    gset->setBoundFlux(flux);
}

extern "C" ztFlux *ztGetGSetBBoxFlux(const ztGeoSet *gset)
{
    GSET_CHECK(gset, NULL);
    return gset->getBoundFlux();
}

extern "C" int ztQueryGSet(ztGeoSet *gset, unsigned int token, void *dst)
{
    GSET_CHECK(gset, -1);
    ZT_CHECK(dst, void, -1);
    return gset->query(token, dst);
}

extern "C" int ztMQueryGSet(ztGeoSet *gset, unsigned int *tokens, void *dst)
{
    GSET_CHECK(gset, -1);
    ZT_CHECK(dst, void, -1);
    return gset->mQuery(tokens, dst);
}

extern "C" int ztGSetIsectSegs(ztGeoSet *gset, ztSegSet *segSet, ztHit **hits[])
{
    GSET_CHECK(gset, -1);
    // All three pointers are tested before isect runs, each with the same -1, so that answer does
    // not say which of them was bad.
    ZT_CHECK(segSet, ztSegSet, -1);
    ZT_CHECK(hits, ztHit **, -1);
    return gset->isect(segSet, hits);
}
