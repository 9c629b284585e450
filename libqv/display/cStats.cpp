// The flat C interface of statistics: checks the object, then forwards.
#include <ztStats.h>

#include "runtime/capi.h"

// Exposes statistics to C in two groups. Functions that take a ztStats pointer work on that one
// object: modes, classes and attributes are set, collection is opened, and the results are reset,
// cleared, combined with another object's, queried or printed. The hardware functions and the
// closing call take no object and go to static methods, so their effect is not tied to one
// ztStats. Masks, tokens and buffers pass through unread.
extern "C" ztStats *ztNewStats(void *arena) { return new (arena) ztStats(); }

extern "C" ztType *ztGetStatsClassType(void) { return ztStats::getClassType(); }

extern "C" unsigned int ztStatsClassMode(ztStats *s, int c, unsigned int mask, int val)
{
    // Mask-valued functions answer 0 on a failed check, since -1 as an unsigned would be a mask
    // with every bit set.
    ZT_CHECK_TYPE(s, ztStats, 0);
    return s->setClassMode(c, mask, val);
}

extern "C" unsigned int ztGetStatsClassMode(const ztStats *s, int c)
{
    ZT_CHECK_TYPE(s, ztStats, 0);
    return s->getClassMode(c);
}

extern "C" void ztStatsAttr(ztStats *s, int attr, float v)
{
    ZT_CHECK_TYPE(s, ztStats);
    s->setAttr(attr, v);
}

extern "C" float ztGetStatsAttr(const ztStats *s, int attr)
{
    ZT_CHECK_TYPE(s, ztStats, -1.0f);
    return s->getAttr(attr);
}

extern "C" unsigned int ztStatsClass(ztStats *s, unsigned int m, int val)
{
    ZT_CHECK_TYPE(s, ztStats, 0);
    return s->setClass(m, val);
}

extern "C" unsigned int ztGetStatsClass(const ztStats *s, unsigned int m)
{
    ZT_CHECK_TYPE(s, ztStats, 0);
    return s->getClass(m);
}

extern "C" unsigned int ztGetStatsGfxPipeTimestampStatus(const ztStats *s, unsigned int marker)
{
    // Here the unsigned failure value is -1 converted, 0xffffffff with a 32-bit int, so it differs
    // from the 0 that the mask getters give.
    ZT_CHECK_TYPE(s, ztStats, (unsigned int)-1);
    return s->getGfxPipeTimestampStatus(marker);
}

extern "C" int ztGetStatsNumGfxPipeTimestamp(const ztStats *s)
{
    ZT_CHECK_TYPE(s, ztStats, -1);
    return s->getNumGfxPipeTimestamps();
}

extern "C" unsigned int ztGetOpenStats(const ztStats *s, unsigned int m)
{
    ZT_CHECK_TYPE(s, ztStats, 0);
    return s->getOpen(m);
}

extern "C" int ztOpenStats(ztStats *s, unsigned int m)
{
    ZT_CHECK_TYPE(s, ztStats, 0);
    return s->open(m);
}

// Closing is static: m alone says what to close, and there is no object to check, although opening
// needs one.
extern "C" int ztCloseStats(unsigned int m) { return ztStats::close(m); }

extern "C" int ztCollectGfxPipeStats(ztStats *s, unsigned int m)
{
    ZT_CHECK_TYPE(s, ztStats, 0);
    return s->collectGfxPipe(m);
}

extern "C" void ztResetStats(ztStats *s)
{
    ZT_CHECK_TYPE(s, ztStats);
    s->reset();
}

extern "C" void ztClearStats(ztStats *s, unsigned int m)
{
    ZT_CHECK_TYPE(s, ztStats);
    s->clear(m);
}

extern "C" void ztAccumulateStats(ztStats *s, const ztStats *src, unsigned int m)
{
    ZT_CHECK_TYPE(s, ztStats);
    // The source is checked as well as the destination, and both checks come before the call, so a
    // rejected source leaves the destination unaltered.
    ZT_CHECK_ARG(src, ztStats);
    s->accumulate(src, m);
}

extern "C" void ztAverageStats(ztStats *s, const ztStats *src, unsigned int m, int n)
{
    ZT_CHECK_TYPE(s, ztStats);
    ZT_CHECK_ARG(src, ztStats);
    // n is forwarded as given; a zero or negative n is not filtered out here.
    s->average(src, m, n);
}

extern "C" void ztCopyStats(ztStats *s, const ztStats *src, unsigned int m)
{
    ZT_CHECK_TYPE(s, ztStats);
    ZT_CHECK_ARG(src, ztStats);
    s->copy(src, m);
}

extern "C" void ztStatsCountGSet(ztStats *s, ztGeoSet *g)
{
    ZT_CHECK_TYPE(s, ztStats);
    ZT_CHECK_ARG(g, ztGeoSet);
    s->count(g);
}

extern "C" int ztQueryStats(ztStats *s, unsigned int token, void *dst, int size)
{
    // A failed check gives -1 here, while opening, collecting and printing give 0, so callers
    // cannot use one failure test for all of them.
    ZT_CHECK_TYPE(s, ztStats, -1);
    return s->query(token, dst, size);
}

extern "C" int ztMQueryStats(ztStats *s, const unsigned int *tokens, void *dst, int size)
{
    ZT_CHECK_TYPE(s, ztStats, -1);
    return s->mQuery(tokens, dst, size);
}

extern "C" int ztPrintStats(const ztStats *s, unsigned int which, unsigned int verbose,
                            const char *prefix, FILE *file)
{
    ZT_CHECK_TYPE(s, ztStats, 0);
    return s->print(which, verbose, prefix, file);
}

extern "C" void ztStatsHwAttr(int attr, float v) { ztStats::setHwAttr(attr, v); }

extern "C" float ztGetStatsHwAttr(int attr) { return ztStats::getHwAttr(attr); }

extern "C" void ztEnableStatsHw(unsigned int m) { ztStats::enableHw(m); }

extern "C" void ztDisableStatsHw(unsigned int m) { ztStats::disableHw(m); }

extern "C" unsigned int ztGetStatsHwEnable(unsigned int m) { return ztStats::getHwEnable(m); }
