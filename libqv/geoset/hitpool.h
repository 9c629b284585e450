// The per-process hit pools as the intersections use them: making them
// and registering the calling process, and reaching its records and hit
// lists.
#ifndef QV_GEOSET_HITPOOL_H
#define QV_GEOSET_HITPOOL_H

#include <ztGeoSet.h>
#include <ztHit.h>

namespace qv {

// Makes the pools and registers the calling process when needed, in
// `arena` (NULL = the heap); *index gets the process's position. Answers
// 1 when anything was made, else 0.
int hitPoolsFor(void *arena, int *index);

// Record i (0-31: segment i, 32: the spare) of process position p.
inline ztHit *hitRecord(int p, int i)
{
    return (ztHit *)(*_qvHitList)[p * ZTHIT_RECORDS_PER_PROCESS + i];
}

// Segment i's hit list of process position p, set to {record i, NULL};
// answers its array.
ztHit **hitListOf(int p, int i);

// Calls f(i) for every segment slot up to the highest active one of
// `mask` and answers the number of slots walked.
template <typename F>
inline int forEachSlot(unsigned int mask, F f)
{
    int i = 0;
    for (; i < ZT_MAX_SEGS && (1u << i) <= mask; i++)
        f(i, (mask & (1u << i)) != 0);
    return i;
}

// Makes trav ready for the request segSet in process position p: no
// segment yet; for every active segment i, hits[i] its hit list and
// trav->curHits[i] its record, cleared and given the request's user data;
// the candidate the record after the last slot walked. Answers the number
// of slots walked.
inline int startIsect(_qvIsectTrav *trav, ztSegSet *segSet, int p, ztHit **hits[])
{
    trav->segSet = segSet;
    trav->numActive = 0;
    trav->cacheCursor = trav->cacheEnd = NULL;
    trav->useCache = 0;
    for (int i = 0; i < ZT_MAX_SEGS; i++) {
        trav->curSegs[i] = NULL;
        trav->curHits[i] = NULL;
    }
    int slots = forEachSlot(segSet->activeSegs, [&](int i, bool active) {
        if (!active)
            return;
        hits[i] = hitListOf(p, i);
        ztHit *r = hitRecord(p, i);
        trav->curHits[i] = r;
        r->status = 0;
        r->setUserData(segSet->segUserData);
    });
    trav->candidate = hitRecord(p, slots);
    return slots;
}

} // namespace qv

#endif
