// The flat C interface of frame statistics.
#include <ztChannel.h>
#include <ztFrameStats.h>

#include "runtime/capi.h"

// Exposes frame statistics to C callers by forwarding each call to a ztFrameStats method of
// matching purpose. Functions that take a statistics handle first pass it through ZT_RESOLVE,
// whose last argument is the result given back when the handle is rejected: 0 for masks, -1 for
// queries and attributes, empty for functions without a result. Other object arguments then go
// through ZT_CHECK_ARG before the method is called. No state is kept here, so an object from
// ztNewFStats is in the caller's hands.
extern "C" ztFrameStats *ztNewFStats(void) { return new ztFrameStats(); }

extern "C" ztType *ztGetFStatsClassType(void) { return ztFrameStats::getClassType(); }

extern "C" unsigned int ztFStatsClass(ztFrameStats *fstats, unsigned int mask, int val)
{
    ZT_RESOLVE(fstats, ztFrameStats, 0);
    return fstats->nb_setClass(mask, val);
}

extern "C" unsigned int ztGetFStatsClass(ztFrameStats *fstats, unsigned int mask)
{
    ZT_RESOLVE(fstats, ztFrameStats, 0);
    return fstats->nb_getClass(mask);
}

// cls names one class and mask the modes within it, while ztFStatsClass takes a mask of classes.
extern "C" unsigned int ztFStatsClassMode(ztFrameStats *fstats, int cls, unsigned int mask,
                                          int val)
{
    ZT_RESOLVE(fstats, ztFrameStats, 0);
    return fstats->nb_setClassMode(cls, mask, val);
}

extern "C" unsigned int ztGetFStatsClassMode(ztFrameStats *fstats, int cls)
{
    ZT_RESOLVE(fstats, ztFrameStats, 0);
    return fstats->nb_getClassMode(cls);
}

extern "C" void ztFStatsAttr(ztFrameStats *fstats, int attr, float val)
{
    ZT_RESOLVE(fstats, ztFrameStats, );
    fstats->nb_setAttr(attr, val);
}

extern "C" float ztGetFStatsAttr(ztFrameStats *fstats, int attr)
{
    // The fallback must be a float here, and -1.0f keeps it apart from an attribute of 0.
    ZT_RESOLVE(fstats, ztFrameStats, -1.0f);
    return fstats->nb_getAttr(attr);
}

extern "C" unsigned int ztGetOpenFStats(ztFrameStats *fstats, unsigned int mask)
{
    ZT_RESOLVE(fstats, ztFrameStats, 0);
    return fstats->nb_getOpen(mask);
}

extern "C" unsigned int ztOpenFStats(ztFrameStats *fstats, unsigned int mask)
{
    ZT_RESOLVE(fstats, ztFrameStats, 0);
    return fstats->nb_open(mask);
}

// nb_close is static, so there is no handle to resolve and the mask is all that is passed.
extern "C" void ztCloseFStats(unsigned int mask) { ztFrameStats::nb_close(mask); }

extern "C" void ztResetFStats(ztFrameStats *fstats)
{
    ZT_RESOLVE(fstats, ztFrameStats, );
    fstats->nb_reset();
}

extern "C" void ztClearFStats(ztFrameStats *fstats, unsigned int mask)
{
    ZT_RESOLVE(fstats, ztFrameStats, );
    fstats->nb_clear(mask);
}

// fstats is the destination and src is read, so a running sum is the first argument here but the
// second in ztAverageFStats.
extern "C" void ztAccumulateFStats(ztFrameStats *fstats, ztFrameStats *src, unsigned int mask)
{
    ZT_RESOLVE(fstats, ztFrameStats, );
    ZT_CHECK_ARG(src, ztFrameStats);
    fstats->nb_accumulate(src, mask);
}

extern "C" void ztAverageFStats(ztFrameStats *fstats, ztFrameStats *src, unsigned int mask,
                                int count)
{
    // A count of 0 is passed on as it is; the block averaging then takes its divisors from the
    // source's own cull and draw counts.
    ZT_RESOLVE(fstats, ztFrameStats, );
    ZT_CHECK_ARG(src, ztFrameStats);
    fstats->nb_average(src, mask, count);
}

extern "C" void ztKavelTStampFStats(ztFrameStats *fstats, unsigned int code)
{
    ZT_RESOLVE(fstats, ztFrameStats, );
    fstats->nb_KavelTStamp(code);
}

// Goes to a static method and identifies its target by pipe and channel number, whereas
// ztKavelTStampFStats stamps one given object.
extern "C" int ztKavelTStamp(unsigned int event, int pipe, int chan)
{
    return ztFrameStats::zt_KavelTStamp(event, pipe, chan);
}

extern "C" void ztFStatsCountGSet(ztFrameStats *fstats, ztGeoSet *gset)
{
    ZT_RESOLVE(fstats, ztFrameStats, );
    ZT_CHECK_ARG(gset, ztGeoSet);
    fstats->nb_count(gset);
}

extern "C" int ztQueryFStats(ztFrameStats *fstats, unsigned int token, void *dst, int size)
{
    ZT_RESOLVE(fstats, ztFrameStats, -1);
    return fstats->nb_query(token, dst, size);
}

// tokens, dst and size are handed on as given, so the caller must make them agree with one
// another.
extern "C" int ztMQueryFStats(ztFrameStats *fstats, unsigned int *tokens, void *dst, int size)
{
    ZT_RESOLVE(fstats, ztFrameStats, -1);
    return fstats->nb_mQuery(tokens, dst, size);
}

extern "C" void ztDrawFStats(ztFrameStats *fstats, ztChannel *chan)
{
    ZT_RESOLVE(fstats, ztFrameStats, );
    ZT_CHECK_ARG(chan, ztChannel);
    fstats->nb_draw(chan);
}

// The destination selector comes before the source selector, in the same order as the two objects.
extern "C" void ztCopyFStats(ztFrameStats *fstats, const ztFrameStats *src, unsigned int dstSel,
                             unsigned int srcSel, unsigned int mask)
{
    ZT_RESOLVE(fstats, ztFrameStats, );
    ZT_CHECK_ARG(src, ztFrameStats);
    fstats->nb_copy(src, dstSel, srcSel, mask);
}

extern "C" void ztFStatsCountNode(ztFrameStats *fstats, int cls, unsigned int mode, ztNode *node)
{
    ZT_RESOLVE(fstats, ztFrameStats, );
    ZT_CHECK_ARG(node, ztNode);
    fstats->nb_countNode(cls, mode, node);
}
