// Intersection of up to 32 segments with a geometry set: the bounding box
// first, then every triangle of the set, each accepted hit recorded in
// the segment's pooled record and, by default, shortening the segment so
// that the record left at the end is the nearest hit.
#include <ztGeoSet.h>
#include <ztHit.h>
#include <ztTolerance.h>

#include "geoset/gsprivate.h"
#include "geoset/gswalk.h"
#include "geoset/hitpool.h"
#include "runtime/capi.h"

#include <math.h>

namespace {

const int bothCulls = ZTSS_CULL_BACK | ZTSS_CULL_FRONT;

// What a candidate is answered with: the request's discriminator, or a
// clip of the segment to end at the hit.
int judge(const _qvIsectTrav *trav, ztHit *candidate)
{
    ztSegSetDiscFunc disc = trav->segSet->discriminator;
    return disc != NULL ? disc(candidate) : ZTDISC_CLIP_END;
}

// The candidate's first fields for slot k: the segment as it stands, the
// slot's user data, the status.
void startCandidate(_qvIsectTrav *trav, int k, unsigned int status)
{
    ztHit *c = trav->candidate;
    c->status = status;
    c->segIndex = k;
    c->segSet = trav->segSet;
    c->seg = *trav->curSegs[k];
    c->setUserData(trav->curHits[k]->getUserData());
}

// Copies the candidate into slot k's record; a later one overwrites it.
void record(_qvIsectTrav *trav, int k)
{
    ztHit *r = trav->curHits[k];
    r->qv_copyResult(trav->candidate);
    r->setUserData(trav->candidate->getUserData());
}

// Calls f(k, segment) for the slots, in order, that hold a segment, until
// as many have been seen as were active on entry. f answers -1 to go on;
// any other answer ends the walk and is answered. Answers -1 otherwise.
template <typename F>
int forActiveSlots(_qvIsectTrav *trav, F f)
{
    const int todo = trav->numActive;
    for (int k = 0, seen = 0; k < ZT_MAX_SEGS && seen < todo; k++) {
        ztSeg *s = trav->curSegs[k];
        if (s == NULL)
            continue;
        seen++;
        int r = f(k, s);
        if (r >= 0)
            return r;
    }
    return -1;
}

// Slot k is done for the rest of the request.
void retire(_qvIsectTrav *trav, int k)
{
    trav->curSegs[k] = NULL;
    trav->numActive--;
}

} // namespace

void cacheTri(_ztTriCache *entry, const ztVec3 &T0, const ztVec3 &T1, const ztVec3 &T2)
{
    ztVec3 e1 = T1 - T0, e2 = T2 - T0;
    entry->normal.cross(e1, e2);
    entry->normal.normalize();
    entry->offset = entry->normal.dot(T0);
    float X = fabsf(entry->normal[0]), Y = fabsf(entry->normal[1]), Z = fabsf(entry->normal[2]);
    int i = 0, j = 1;
    if (X > Y && X > Z)
        i = 1, j = 2;
    else if (X <= Y && Y > Z)
        i = 0, j = 2;
    entry->axis0 = (unsigned short)i;
    entry->axis1 = (unsigned short)j;
    float det = e1[i] * e2[j] - e1[j] * e2[i];
    if (det > -ztEta && det < ztEta)
        det = ztEta;
    entry->invDet = 1.0f / det;
}

int ztGeoSet::isect(ztSegSet *segSet, ztHit **hits[])
{
    if ((segSet->segMode & bothCulls) == bothCulls)
        return 0;
    int p;
    qv::hitPoolsFor(getArena(), &p);

    _qvIsectTrav trav;
    int slots = qv::startIsect(&trav, segSet, p, hits);
    for (int i = 0; i < slots; i++) {
        if (trav.curHits[i] != NULL) {
            trav.curSegs[i] = &segSet->segments[i];
            trav.numActive++;
        }
    }
    qv_isect(&trav);

    int count = 0;
    for (int i = 0; i < slots; i++) {
        ztHit *r = trav.curHits[i];
        if (r == NULL)
            continue;
        r->segSet = segSet;
        r->gset = this;
        r->string = NULL;
        if (r->status & ZTHITF_HIT)
            count++;
    }
    return count;
}

int ztGeoSet::qv_isect(_qvIsectTrav *trav)
{
    const ztSegSet *ss = trav->segSet;
    const int mode = ss->segMode;
    if ((isectMask & ss->segIsectMask) == 0 || trav->numActive <= 0 ||
        !(mode & (ZTSS_TRIS | ZTSS_BOX)) || (mode & bothCulls) == bothCulls)
        return 0;

    // The bound: its flux's current box, else the set's own, computed
    // first when it is stale (a dynamic bound not computed since the
    // geometry changed is the empty box, which nothing would hit).
    ztBox none;
    const ztBox *box = &bbox;
    if (flags & ZTGS_F_BOUND_FLUX) {
        box = (const ztBox *)boundFlux->getCurData();
        if (box == NULL)
            box = none.makeEmpty();
    } else if (!(flags & ZTGS_F_BOUND_VALID)) {
        qv_computeBBox();
    }

    ztHit *cand = trav->candidate;
    cand->gset = this;
    cand->string = NULL;

    // Box tests: segments that miss the box leave the request.
    int boxed = forActiveSlots(trav, [&](int k, ztSeg *s) -> int {
        float tIn = 0, tOut = 0;
        int code = box->isect(s, &tIn, &tOut);
        if (code == 0) {
            retire(trav, k);
            return trav->numActive == 0 ? 0 : -1;
        }
        if (!(mode & ZTSS_BOX))
            return -1;
        startCandidate(trav, k, ZTHITF_HIT | ZTHITF_POINT);
        // Both points are measured on the segment as the box test saw it;
        // `start` is how far a clip has since moved its start.
        const ztSeg seg = *s;
        float start = 0;
        bool stopped = false, clippedEnd = false;
        auto testPoint = [&](float t) -> int {
            cand->point.addScaled(seg.pos, t, seg.dir);
            if (mode & ZTSS_NORMALS) {
                cand->status |= ZTHITF_NORMAL;
                box->qv_calcNorm(cand->point, cand->normal);
            }
            int answer = judge(trav, cand);
            if (!(answer & ZTDISC_IGNORE)) {
                record(trav, k);
                if (answer & ZTDISC_CLIP_END) {
                    s->clip(s, 0, t - start);
                    clippedEnd = true;
                } else if (answer & ZTDISC_CLIP_START) {
                    s->clip(s, t - start, s->length);
                    start = t;
                }
            }
            int c = answer & 0xf;
            if (c == ZTDISC_STOP && (answer & ZTDISC_ALL))
                return 2;
            if (c == ZTDISC_STOP) {
                retire(trav, k);
                stopped = true;
                if (trav->numActive == 0)
                    return 2;
            } else if ((c & 1) && (answer & ZTDISC_ALL)) {
                return 0;
            }
            return -1;
        };
        if (!(mode & ZTSS_CULL_FRONT) && !(code & ZTVOL_BEGIN_INSIDE)) {
            int r = testPoint(tIn);
            if (r >= 0)
                return r;
        }
        if (!(mode & ZTSS_CULL_BACK) && !(code & ZTVOL_END_INSIDE) && !stopped && !clippedEnd)
            return testPoint(tOut);
        return -1;
    });
    if (boxed >= 0)
        return boxed;

    if (!(mode & ZTSS_TRIS))
        return 0;
    trav->useCache = triCache != NULL;
    trav->cacheCursor = triCache;
    trav->cacheEnd = triCache != NULL ? triCache + triCacheCount : NULL;
    const float *coords = (const float *)qv_getList(ZTGS_COORD3);
    if (coords == NULL)
        return 0;
    int result = 0;
    qv::gsWalkTris(this, [&](int prim, int tri, long long a, long long b, long long c) {
        if (trav->numActive == 0)
            return false;
        cand->primIndex = prim;
        cand->triIndex = tri;
        ztVec3 T0 = qv::gsCoord(coords, a), T1 = qv::gsCoord(coords, b),
               T2 = qv::gsCoord(coords, c);
        int r = _pitIsectTri(trav, T0, T1, T2);
        if (trav->cacheCursor != NULL)
            trav->cacheCursor++;
        if (r == 2) {
            result = 2;
            return false;
        }
        return true;
    });
    return result;
}

int ztGeoSet::_pitIsectTri(_qvIsectTrav *trav, ztVec3 &T0, ztVec3 &T1, ztVec3 &T2)
{
    // The plane from the cache, or computed now for a set without one (or
    // a triangle past the end of a cache built for fewer triangles).
    _ztTriCache own;
    const _ztTriCache *plane = trav->cacheCursor;
    if (!trav->useCache || plane == NULL || plane >= trav->cacheEnd) {
        cacheTri(&own, T0, T1, T2);
        plane = &own;
    }
    const int mode = trav->segSet->segMode;
    const float facing = (mode & ZTSS_CULL_BACK) ? 1.0f : (mode & ZTSS_CULL_FRONT) ? -1.0f : 0.0f;
    const int i = plane->axis0, j = plane->axis1;
    const float E1i = T1[i] - T0[i], E1j = T1[j] - T0[j];
    const float E2i = T2[i] - T0[i], E2j = T2[j] - T0[j];
    ztHit *cand = trav->candidate;

    int r = forActiveSlots(trav, [&](int k, ztSeg *s) -> int {
        const ztVec3 &P = s->pos, &D = s->dir;
        const float L = s->length;
        float d = plane->normal.dot(D);
        if (facing != 0 && !(facing * d < 0))
            return -1;
        if (d > -ztEta && d < ztEta)
            return -1;
        float t = (plane->offset - plane->normal.dot(P)) / d;
        if (!(t >= 0 && t <= L))
            return -1;
        float Pi = P[i] + t * D[i] - T0[i], Pj = P[j] + t * D[j] - T0[j];
        float u = (Pi * E2j - Pj * E2i) * plane->invDet;
        if (!(u >= 0 && u <= 1))
            return -1;
        float w = (Pj * E1i - Pi * E1j) * plane->invDet;
        if (!(w >= 0 && u + w <= 1))
            return -1;

        startCandidate(trav, k, ZTHITF_HIT | ZTHITF_POINT | ZTHITF_PRIM | ZTHITF_TRI |
                                    ZTHITF_VERTS);
        cand->point.addScaled(P, t, D);
        cand->triVerts[0] = T0;
        cand->triVerts[1] = T1;
        cand->triVerts[2] = T2;
        if (mode & ZTSS_NORMALS) {
            cand->status |= ZTHITF_NORMAL;
            cand->normal = plane->normal;
        }
        int answer = judge(trav, cand);
        if (answer & ZTDISC_IGNORE)
            return -1;
        record(trav, k);
        // Triangle hits clip the slot's working copy, never the caller's
        // segment.
        if (answer & (ZTDISC_CLIP_END | ZTDISC_CLIP_START)) {
            ztSeg *copy = &trav->segCopies[k];
            if (answer & ZTDISC_CLIP_END)
                copy->clip(s, 0, t);
            else
                copy->clip(s, t, L);
            trav->curSegs[k] = copy;
        }
        int code = answer & 0xf;
        if (code == ZTDISC_STOP && (answer & ZTDISC_ALL))
            return 2;
        if (code == ZTDISC_STOP)
            retire(trav, k);
        return -1;
    });
    return r >= 0 ? r : 0;
}

extern "C" int ztFluxedGSetInit(ztFluxMemory *mem)
{
    ZT_CHECK_ARG(mem, ztFluxMemory, -1);
    if (mem == NULL)
        return (int)sizeof(ztGeoSet);
    new (mem) ztGeoSet;
    return 0;
}
