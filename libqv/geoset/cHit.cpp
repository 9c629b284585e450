// Flat interface of hit records and the hit pools.
#include <ztHit.h>

#include "runtime/capi.h"

// Checks the pointers it is given, then forwards: a query goes to the hit record itself, while the
// pool calls go to static functions of ztHits, so no pool object is passed. A failed check answers
// -1 from the queries and 0 from the pool calls that return an int.
extern "C" int ztQueryHit(const ztHit *hit, unsigned int token, void *dst)
{
    ZT_CHECK_TYPE(hit, ztHit, -1);
    ZT_CHECK(dst, void, -1);
    return hit->query(token, dst);
}

extern "C" int ztMQueryHit(const ztHit *hit, const unsigned int *tokens, void *dst)
{
    ZT_CHECK_TYPE(hit, ztHit, -1);
    ZT_CHECK(tokens, unsigned int, -1);
    ZT_CHECK(dst, void, -1);
    return hit->mQuery(tokens, dst);
}

extern "C" ztType *ztGetHitsClassType(void) { return ztHits::getClassType(); }

extern "C" int ztHitsCheckNewProcess(int *index)
{
    ZT_CHECK(index, int, 0);
    return ztHits::checkNewProcess(index);
}

extern "C" void ztHitsReset(ztSegSet *segSet, ztHit **hits[])
{
    ZT_CHECK(segSet, ztSegSet);
    ZT_CHECK(hits, ztHit **);
    ztHits::reset(segSet, hits);
}

extern "C" void ztHitsAdd(ztSegSet *segSet, ztHit **hits[], ztHit *hit, int index)
{
    ZT_CHECK_TYPE(hit, ztHit);
    ZT_CHECK(segSet, ztSegSet);
    ZT_CHECK(hits, ztHit **);
    ztHits::add(segSet, hits, hit, index);
}

extern "C" int ztGetHitsNofHits(ztSegSet *segSet, ztHit **hits[])
{
    // A failed check gives the same 0 as a count of no hits, so callers cannot tell the two apart.
    ZT_CHECK(segSet, ztSegSet, 0);
    ZT_CHECK(hits, ztHit **, 0);
    return ztHits::getNofHits(segSet, hits);
}

extern "C" ztHit *ztGetHitsSpareHitAtom(void) { return ztHits::getSpareHitAtom(); }
