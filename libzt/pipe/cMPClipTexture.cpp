// The flat C interface of multiprocess clip textures.
#include <ztMPClipTexture.h>

#include "runtime/capi.h"

// Gives C callers flat functions over multiprocess clip textures. A wrapper that takes an object
// first passes it through ZT_RESOLVE and then makes a single call on the matching nb_ method, so
// no state is kept at this level. The macro's third argument goes with the return type: empty for
// void, NULL for pointers, -1 or -1.0f for signed numbers and 0 for unsigned ones. Object
// arguments besides the first also pass through ZT_CHECK_ARG. C linkage rules out overloading, so
// each function needs a name of its own.
extern "C" ztMPClipTexture *ztNewMPClipTexture(void) { return new ztMPClipTexture(); }

// This answers for the class as a whole, so there is no object to resolve.
extern "C" ztType *ztGetMPClipTextureClassType(void) { return ztMPClipTexture::getClassType(); }

extern "C" void ztMPClipTextureClipTexture(ztMPClipTexture *mpct, ztClipTexture *ct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    // This check comes after mpct is resolved and before the setter sees the pointer. It is given
    // no return value, and both of its uses are in void functions.
    ZT_CHECK_ARG(ct, ztClipTexture);
    mpct->nb_setClipTexture(ct);
}

extern "C" ztClipTexture *ztGetMPClipTextureClipTexture(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, NULL);
    // The wrapper takes no reference on the caller's behalf.
    return mpct->nb_getClipTexture();
}

extern "C" void ztMPClipTextureCenter(ztMPClipTexture *mpct, int s, int t, int r)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    // The coordinates are passed on as they come; any limit on them is up to the method.
    mpct->nb_setCenter(s, t, r);
}

extern "C" void ztGetMPClipTextureCenter(const ztMPClipTexture *mpct, int *s, int *t, int *r)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    // The output pointers are handed on untested, and this wrapper writes nothing through them
    // itself.
    mpct->nb_getCenter(s, t, r);
}

extern "C" void ztMPClipTextureInvalidBorder(ztMPClipTexture *mpct, int border)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_setInvalidBorder(border);
}

extern "C" int ztGetMPClipTextureInvalidBorder(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, -1);
    return mpct->nb_getInvalidBorder();
}

extern "C" void ztMPClipTextureVirtualLODOffset(ztMPClipTexture *mpct, int offset)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_setVirtualLODOffset(offset);
}

extern "C" int ztGetMPClipTextureVirtualLODOffset(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, -1);
    // The setter's wrapper passes negative offsets on, so a result of -1 cannot be taken for a
    // failure by its value alone.
    return mpct->nb_getVirtualLODOffset();
}

extern "C" void ztMPClipTextureNumEffectiveLevels(ztMPClipTexture *mpct, int levels)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_setNumEffectiveLevels(levels);
}

extern "C" int ztGetMPClipTextureNumEffectiveLevels(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, -1);
    return mpct->nb_getNumEffectiveLevels();
}

extern "C" void ztMPClipTextureMaster(ztMPClipTexture *mpct, ztMPClipTexture *master)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    // The master must be of the same class as the texture it is given to, hence the same type name
    // in both macros.
    ZT_CHECK_ARG(master, ztMPClipTexture);
    mpct->nb_setMaster(master);
}

extern "C" ztMPClipTexture *ztGetMPClipTextureMaster(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, NULL);
    return mpct->nb_getMaster();
}

extern "C" ztList *ztGetMPClipTextureSlaves(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, NULL);
    // No copy of the list is made here: the caller gets the very pointer that the method returns.
    return mpct->nb_getSlaves();
}

extern "C" void ztMPClipTextureShareMask(ztMPClipTexture *mpct, unsigned int mask)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_setShareMask(mask);
}

extern "C" unsigned int ztGetMPClipTextureShareMask(const ztMPClipTexture *mpct)
{
    // The fallback is 0, a mask with no bits, because -1 would become a mask with every bit set in
    // an unsigned result.
    ZT_RESOLVE(mpct, ztMPClipTexture, 0);
    return mpct->nb_getShareMask();
}

extern "C" void ztMPClipTextureLODRange(ztMPClipTexture *mpct, float min, float max)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    // The order is minimum, then maximum; a reversed pair is not swapped here.
    mpct->nb_setLODRange(min, max);
}

extern "C" void ztGetMPClipTextureLODRange(const ztMPClipTexture *mpct, float *min, float *max)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_getLODRange(min, max);
}

extern "C" ztPipe *ztGetMPClipTexturePipe(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, NULL);
    // The pipe can only be read through this interface, which has no function to set it.
    return mpct->nb_getPipe();
}

extern "C" void ztMPClipTextureDTRMode(ztMPClipTexture *mpct, unsigned int mode)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_setDTRMode(mode);
}

extern "C" unsigned int ztGetMPClipTextureDTRMode(const ztMPClipTexture *mpct)
{
    // Zero is also a mode that the setter's wrapper passes on, so it does not by itself tell a
    // caller that something went wrong.
    ZT_RESOLVE(mpct, ztMPClipTexture, 0);
    return mpct->nb_getDTRMode();
}

extern "C" void ztMPClipTextureLODBias(ztMPClipTexture *mpct, float s, float t, float r)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_setLODBias(s, t, r);
}

extern "C" void ztGetMPClipTextureLODBias(const ztMPClipTexture *mpct, float *s, float *t, float *r)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_getLODBias(s, t, r);
}

extern "C" void ztMPClipTextureMagFilter(ztMPClipTexture *mpct, unsigned int filter)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    // The C side deals in unsigned values while the method takes an int, so the cast makes the
    // conversion explicit. Values up to 2147483647 keep their meaning.
    mpct->nb_setMagFilter((int)filter);
}

extern "C" unsigned int ztGetMPClipTextureMagFilter(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, 0);
    // This reverses the setter's cast, so a filter value stored unchanged comes back as the same
    // unsigned number.
    return (unsigned int)mpct->nb_getMagFilter();
}

extern "C" void ztMPClipTextureDTRFadeCount(ztMPClipTexture *mpct, int count)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_setDTRFadeCount(count);
}

extern "C" int ztGetMPClipTextureDTRFadeCount(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, -1);
    return mpct->nb_getDTRFadeCount();
}

extern "C" void ztMPClipTextureDTRBlurMargin(ztMPClipTexture *mpct, float margin)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_setDTRBlurMargin(margin);
}

extern "C" float ztGetMPClipTextureDTRBlurMargin(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, -1.0f);
    return mpct->nb_getDTRBlurMargin();
}

extern "C" void ztMPClipTextureTexLoadTime(ztMPClipTexture *mpct, float t)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_setTexLoadTime(t);
}

extern "C" float ztGetMPClipTextureTexLoadTime(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, -1.0f);
    return mpct->nb_getTexLoadTime();
}

extern "C" void ztMPClipTextureTexLoadTimeFrac(ztMPClipTexture *mpct, float f)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_setTexLoadTimeFrac(f);
}

extern "C" float ztGetMPClipTextureTexLoadTimeFrac(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, -1.0f);
    return mpct->nb_getTexLoadTimeFrac();
}

extern "C" float ztGetMPClipTextureCurTexLoadTime(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, -1.0f);
    // This value has a getter only; the settable ones are the load time and its fraction above.
    return mpct->nb_getCurTexLoadTime();
}

extern "C" void ztMPClipTextureBeginRecord(ztMPClipTexture *mpct, const char *name)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    // The name is passed on as a bare pointer, neither copied nor tested in this wrapper.
    mpct->nb_beginRecord(name);
}

extern "C" void ztMPClipTextureEndRecord(ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    // Nothing here checks that a recording was begun; a call without one goes to the method all
    // the same.
    mpct->nb_endRecord();
}

extern "C" int ztMPClipTextureIsRecording(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, -1);
    // The -1 given to the macro counts as true in a C condition, so a caller who wants to know
    // that recording is really under way should test for a value above 0.
    return mpct->nb_isRecording();
}

extern "C" void ztMPClipTextureBeginPlay(ztMPClipTexture *mpct, const char *name)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_beginPlay(name);
}

extern "C" void ztMPClipTextureEndPlay(ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_endPlay();
}

extern "C" int ztMPClipTextureIsPlaying(const ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, -1);
    // As with the recording query, -1 is not the same as yes, so a bare truth test is not enough.
    return mpct->nb_isPlaying();
}

extern "C" void ztMPClipTextureLODOffsetLimit(ztMPClipTexture *mpct, int low, int high)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    // The low limit comes before the high one, as in the other limit functions here.
    mpct->nb_setLODOffsetLimit(low, high);
}

extern "C" void ztGetMPClipTextureLODOffsetLimit(const ztMPClipTexture *mpct, int *low, int *high)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_getLODOffsetLimit(low, high);
}

extern "C" void ztMPClipTextureNumEffectiveLevelsLimit(ztMPClipTexture *mpct, int low, int high)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_setNumEffectiveLevelsLimit(low, high);
}

extern "C" void ztGetMPClipTextureNumEffectiveLevelsLimit(const ztMPClipTexture *mpct, int *low, int *high)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_getNumEffectiveLevelsLimit(low, high);
}

extern "C" void ztMPClipTextureMinLODLimit(ztMPClipTexture *mpct, float low, float high)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_setMinLODLimit(low, high);
}

extern "C" void ztGetMPClipTextureMinLODLimit(const ztMPClipTexture *mpct, float *low, float *high)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_getMinLODLimit(low, high);
}

extern "C" void ztMPClipTextureMaxLODLimit(ztMPClipTexture *mpct, float low, float high)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_setMaxLODLimit(low, high);
}

extern "C" void ztGetMPClipTextureMaxLODLimit(const ztMPClipTexture *mpct, float *low, float *high)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    mpct->nb_getMaxLODLimit(low, high);
}

extern "C" void ztMPClipTextureLODBiasLimit(ztMPClipTexture *mpct, float sLow, float sHigh, float tLow, float tHigh, float rLow, float rHigh)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    // The six limits run as low and high pairs for s, then t, then r. They are all floats, so the
    // compiler will not notice two that are exchanged.
    mpct->nb_setLODBiasLimit(sLow, sHigh, tLow, tHigh, rLow, rHigh);
}

extern "C" void ztGetMPClipTextureLODBiasLimit(const ztMPClipTexture *mpct, float *sLow, float *sHigh, float *tLow, float *tHigh, float *rLow, float *rHigh)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    // The pointers follow the same pairwise order as the setter's values, so a set of limits can
    // be read back and passed on position by position.
    mpct->nb_getLODBiasLimit(sLow, sHigh, tLow, tHigh, rLow, rHigh);
}

extern "C" void ztApplyMPClipTexture(ztMPClipTexture *mpct)
{
    ZT_RESOLVE(mpct, ztMPClipTexture, );
    // Nothing is returned, so the caller learns no outcome from this call.
    mpct->nb_apply();
}
