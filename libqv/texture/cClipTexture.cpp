// Flat interface of ztClipTexture. A NULL clip texture: value getters
// answer -1, pointer getters NULL, outputs are left as they were.
#include <ztClipTexture.h>

#include "runtime/capi.h"

// Lets C code create, configure and drive ztClipTexture objects through plain functions. Each
// wrapper that takes a clip texture first runs ZT_CHECK_TYPE on it, then makes one member call
// with the arguments in the order they were given. The last macro argument, where there is one, is
// the answer for a NULL object and matches the return type; void wrappers leave it out. No state
// is kept here, so whatever one call stores and a later one reads lives in the object. Apply,
// update and invalidate are separate entry points, and no wrapper calls another, so their sequence
// is up to the caller.
extern "C" ztClipTexture *ztNewClipTexture(void *arena) { return new (arena) ztClipTexture; }

// A static query that needs no clip texture, so there is no object to check and no NULL answer.
extern "C" ztType *ztGetClipTextureClassType(void) { return ztClipTexture::getClassType(); }

extern "C" void ztClipTextureLevel(ztClipTexture *ct, int level, ztObject *object)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    // The level's content is declared only as ztObject, so the C signature does not tell the
    // caller which kinds of object setLevel accepts.
    ZT_CHECK_ARG(object, ztObject);
    ct->setLevel(level, object);
}

// The result is the base type ztObject, so a caller has to establish the real type before casting
// it. No range check on level happens here; the index reaches getLevel as given.
extern "C" ztObject *ztGetClipTextureLevel(ztClipTexture *ct, int level)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, NULL);
    return ct->getLevel(level);
}

extern "C" void ztClipTextureCenter(ztClipTexture *ct, int s, int t, int r)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setCenter(s, t, r);
}

// For a NULL clip texture nothing is written and nothing is returned to say so. A caller with s =
// 5 still sees 5 afterwards, so variables that start uninitialised must not be read unless ct is
// known to be non-NULL.
extern "C" void ztGetClipTextureCenter(ztClipTexture *ct, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getCenter(s, t, r);
}

// Asks for the current center, a different query from ztGetClipTextureCenter. This interface has
// no setter under the same name, so the value can only be read.
extern "C" void ztGetClipTextureCurCenter(ztClipTexture *ct, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getCurCenter(s, t, r);
}

extern "C" void ztClipTextureClipSize(ztClipTexture *ct, int n)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setClipSize(n);
}

extern "C" int ztGetClipTextureClipSize(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, -1);
    return ct->getClipSize();
}

extern "C" void ztClipTextureVirtualLODOffset(ztClipTexture *ct, int n)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setVirtualLODOffset(n);
}

// -1 is also an ordinary int, so where an offset of -1 is possible the answer for NULL looks the
// same. Test the pointer rather than the result.
extern "C" int ztGetClipTextureVirtualLODOffset(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, -1);
    return ct->getVirtualLODOffset();
}

extern "C" void ztClipTextureNumEffectiveLevels(ztClipTexture *ct, int n)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setNumEffectiveLevels(n);
}

extern "C" int ztGetClipTextureNumEffectiveLevels(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, -1);
    return ct->getNumEffectiveLevels();
}

// A setting of its own beside the effective level count. The wrapper neither compares the two nor
// adjusts one when the other changes.
extern "C" void ztClipTextureNumAllocatedLevels(ztClipTexture *ct, int n)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setNumAllocatedLevels(n);
}

extern "C" int ztGetClipTextureNumAllocatedLevels(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, -1);
    return ct->getNumAllocatedLevels();
}

extern "C" void ztClipTextureVirtualSize(ztClipTexture *ct, int s, int t, int r)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setVirtualSize(s, t, r);
}

extern "C" void ztGetClipTextureVirtualSize(ztClipTexture *ct, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getVirtualSize(s, t, r);
}

extern "C" void ztClipTextureInvalidBorder(ztClipTexture *ct, int n)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setInvalidBorder(n);
}

extern "C" int ztGetClipTextureInvalidBorder(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, -1);
    return ct->getInvalidBorder();
}

// Both numbers are int, so swapping them still compiles. The level comes first: (ct, 3, 16) asks
// for a margin of 16 on level 3, not a margin of 3 on level 16.
extern "C" void ztClipTextureLevelPhaseMargin(ztClipTexture *ct, int level, int margin)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setLevelPhaseMargin(level, margin);
}

extern "C" int ztGetClipTextureLevelPhaseMargin(ztClipTexture *ct, int level)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, -1);
    return ct->getLevelPhaseMargin(level);
}

// The shift is given per level with one value for each axis, whereas the margin above is a single
// value per level.
extern "C" void ztClipTextureLevelPhaseShift(ztClipTexture *ct, int level, int s, int t, int r)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setLevelPhaseShift(level, s, t, r);
}

extern "C" void ztGetClipTextureLevelPhaseShift(ztClipTexture *ct, int level, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getLevelPhaseShift(level, s, t, r);
}

// Read-only through this interface, which has no matching call to set the offset.
extern "C" void ztGetClipTextureOffset(ztClipTexture *ct, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getOffset(s, t, r);
}

extern "C" void ztClipTextureTexLoadTime(ztClipTexture *ct, float time)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setTexLoadTime(time);
}

extern "C" float ztGetClipTextureTexLoadTime(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, -1.0f);
    return ct->getTexLoadTime();
}

// The first argument is the clip texture that receives a master, the second is the master itself.
// Both have the same type, so swapped arguments compile and make the link the wrong way round.
extern "C" void ztClipTextureMaster(ztClipTexture *ct, ztClipTexture *master)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ZT_CHECK_ARG(master, ztClipTexture);
    ct->setMaster(master);
}

extern "C" ztClipTexture *ztGetClipTextureMaster(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, NULL);
    return ct->getMaster();
}

// Hands on the list pointer from getSlaves without copying it here. No function in this interface
// adds a slave directly; the link is made from the other end with ztClipTextureMaster.
extern "C" ztList *ztGetClipTextureSlaves(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, NULL);
    return ct->getSlaves();
}

extern "C" void ztClipTextureMinClipSizeRatio(ztClipTexture *ct, float ratio)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setMinClipSizeRatio(ratio);
}

extern "C" float ztGetClipTextureMinClipSizeRatio(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, -1.0f);
    return ct->getMinClipSizeRatio();
}

extern "C" void ztClipTextureDTRMode(ztClipTexture *ct, int mode)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setDTRMode(mode);
}

extern "C" int ztGetClipTextureDTRMode(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, -1);
    return ct->getDTRMode();
}

// Has no setter beside it, unlike the DTR mode, fade count and blur margin.
extern "C" float ztGetClipTextureMinDTRLOD(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, -1.0f);
    return ct->getMinDTRLOD();
}

extern "C" void ztClipTextureDTRFadeCount(ztClipTexture *ct, int n)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setDTRFadeCount(n);
}

extern "C" int ztGetClipTextureDTRFadeCount(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, -1);
    return ct->getDTRFadeCount();
}

extern "C" void ztClipTextureDTRBlurMargin(ztClipTexture *ct, float fraction)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setDTRBlurMargin(fraction);
}

extern "C" float ztGetClipTextureDTRBlurMargin(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, -1.0f);
    return ct->getDTRBlurMargin();
}

// Low goes before high, and the wrapper does not compare or swap them, so a reversed pair reaches
// setLODOffsetLimit reversed.
extern "C" void ztClipTextureLODOffsetLimit(ztClipTexture *ct, int low, int high)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setLODOffsetLimit(low, high);
}

extern "C" void ztGetClipTextureLODOffsetLimit(ztClipTexture *ct, int *low, int *high)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getLODOffsetLimit(low, high);
}

extern "C" void ztClipTextureNumEffectiveLevelsLimit(ztClipTexture *ct, int low, int high)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setNumEffectiveLevelsLimit(low, high);
}

extern "C" void ztGetClipTextureNumEffectiveLevelsLimit(ztClipTexture *ct, int *low, int *high)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getNumEffectiveLevelsLimit(low, high);
}

// The minimum LOD has a low and a high limit of its own, and the maximum LOD has another such
// pair. Limiting both therefore takes two calls with four numbers, while ztClipTextureLODRange
// takes just one min and one max.
extern "C" void ztClipTextureMinLODLimit(ztClipTexture *ct, float low, float high)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setMinLODLimit(low, high);
}

extern "C" void ztGetClipTextureMinLODLimit(ztClipTexture *ct, float *low, float *high)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getMinLODLimit(low, high);
}

extern "C" void ztClipTextureMaxLODLimit(ztClipTexture *ct, float low, float high)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setMaxLODLimit(low, high);
}

extern "C" void ztGetClipTextureMaxLODLimit(ztClipTexture *ct, float *low, float *high)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getMaxLODLimit(low, high);
}

// The six floats are grouped by axis, not by low and high. For example (-1, 1, -2, 2, 0, 0) gives
// s the limits -1 to 1, t the limits -2 to 2 and r the limits 0 to 0. Passing the three lows first
// would compile and mix up the axes.
extern "C" void ztClipTextureLODBiasLimit(ztClipTexture *ct, float sLow, float sHigh, float tLow, float tHigh, float rLow, float rHigh)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setLODBiasLimit(sLow, sHigh, tLow, tHigh, rLow, rHigh);
}

// The outputs follow the same axis by axis order as the setter, so values read here can be passed
// back unchanged in position.
extern "C" void ztGetClipTextureLODBiasLimit(ztClipTexture *ct, float *sLow, float *sHigh, float *tLow, float *tHigh, float *rLow, float *rHigh)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getLODBiasLimit(sLow, sHigh, tLow, tHigh, rLow, rHigh);
}

extern "C" void ztClipTextureLODRange(ztClipTexture *ct, float min, float max)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setLODRange(min, max);
}

extern "C" void ztGetClipTextureLODRange(ztClipTexture *ct, float *min, float *max)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getLODRange(min, max);
}

extern "C" void ztClipTextureLODBias(ztClipTexture *ct, float s, float t, float r)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->setLODBias(s, t, r);
}

extern "C" void ztGetClipTextureLODBias(ztClipTexture *ct, float *s, float *t, float *r)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getLODBias(s, t, r);
}

// Queries the current range through its own member, apart from the range given with
// ztClipTextureLODRange. Use ztGetClipTextureLODRange to read the setting and this one to read the
// current value.
extern "C" void ztGetClipTextureCurLODRange(ztClipTexture *ct, float *min, float *max)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getCurLODRange(min, max);
}

extern "C" void ztGetClipTextureCurLODBias(ztClipTexture *ct, float *s, float *t, float *r)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->getCurLODBias(s, t, r);
}

extern "C" void ztApplyClipTexture(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->apply();
}

// The memory region and the texture region each have their own apply call, next to
// ztApplyClipTexture for the object as a whole. This wrapper leaves the texture region call to the
// caller.
extern "C" void ztApplyClipTextureMemReg(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->applyMemReg();
}

extern "C" void ztApplyClipTextureTexReg(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->applyTexReg();
}

extern "C" void ztUpdateClipTextureMemReg(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->updateMemReg();
}

extern "C" void ztUpdateClipTextureTexReg(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->updateTexReg();
}

extern "C" void ztUpdateClipTexture(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->update();
}

extern "C" void ztInvalidateClipTexture(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->invalidate();
}

// The offset and level count come from the caller as arguments, while ztApplyClipTexture passes
// nothing but the object. Offset comes first; both are int, so a swap goes unnoticed by the
// compiler.
extern "C" void ztApplyClipTextureVirtualParams(ztClipTexture *ct, int offset, int n)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->applyVirtualParams(offset, n);
}

// Takes the center as arguments and calls applyCenter alone; the wrapper does not go through
// setCenter first.
extern "C" void ztApplyClipTextureCenter(ztClipTexture *ct, int s, int t, int r)
{
    ZT_CHECK_TYPE(ct, ztClipTexture);
    ct->applyCenter(s, t, r);
}

// The -1 for a NULL clip texture is non-zero, so a bare if on the result takes the virtual branch.
// Callers that may hold NULL must test the pointer first.
extern "C" int ztIsClipTextureVirtual(ztClipTexture *ct)
{
    ZT_CHECK_TYPE(ct, ztClipTexture, -1);
    return ct->isVirtual();
}
