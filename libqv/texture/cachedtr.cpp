// Image caches: which regions their resident tiles can serve, and
// dynamic texture resolution, which shrinks this update's texture region
// when its loads would not fit the time budget or its tiles are not there.
#include <ztImageCache.h>
#include <ztNotify.h>

#include "texture/imagecache.h"

using namespace qvCache;

int ztImageCache::isValid()
{
    return isValid(newTexRegOrg[0], newTexRegOrg[1], newTexRegOrg[2], newTexRegSize[0],
                   newTexRegSize[1], newTexRegSize[2]);
}

int ztImageCache::isValid(int orgS, int orgT, int orgR, int sizeS, int sizeT, int sizeR)
{
    const int size[3] = {sizeS, sizeT, sizeR};
    if (sizeS <= 0 || sizeT <= 0 || sizeR <= 0)
        return 1;
    if (curMemRegSize[0] <= 0 || curMemRegSize[1] <= 0 || curMemRegSize[2] <= 0 || grid == NULL)
        return 0;
    int tile[3];
    protoTile->getSize(&tile[0], &tile[1], &tile[2]);
    if (tile[0] <= 0 || tile[1] <= 0 || tile[2] <= 0)
        return 0;
    int org[3] = {orgS, orgT, orgR}, first[3], last[3];
    for (int a = 0; a < 3; a++) {
        org[a] = imax(0, imin(org[a], imageSize[a] - size[a]));
        first[a] = org[a] / tile[a];
        last[a] = (int)(((long long)org[a] + size[a] - 1) / tile[a]);
    }
    for (int r = first[2]; r <= last[2]; r++)
        for (int t = first[1]; t <= last[1]; t++)
            for (int s = first[0]; s <= last[0]; s++) {
                if (!inCurMemRegion(s, t, r))
                    return 0;
                ztImageTile *tl = qv_getCurCacheTile(s, t, r);
                if (tl == NULL || !tl->isValid())
                    return 0;
                int o[3];
                tl->getOrigin(&o[0], &o[1], &o[2]);
                if (o[0] != s * tile[0] || o[1] != t * tile[1] || o[2] != r * tile[2])
                    return 0;
            }
    return 1;
}

// Whether the region [org, end) may be loaded this update: its tiles are
// resident and valid and, with ZT_DTR_LOADTIME, its loads fit the time.
// `load` receives the loads' time when it was estimated.
bool ztImageCache::regionPasses(const int org[2], const int end[2], float time, float *load)
{
    if (!isValid(org[0], org[1], 0, end[0] - org[0], end[1] - org[1], 1))
        return false;
    if (!(dtrMode & ZT_DTR_LOADTIME)) {
        *load = 0.0f;
        return true;
    }
    loadTimeOf(org, end, load);
    return *load <= time;
}

float ztImageCache::DTR(float time)
{
    if (!(dtrMode & (ZT_DTR_LOADTIME | ZT_DTR_RESIDENT)))
        return time;
    setAlignment();
    int org[2], end[2], in0[2], in1[2];
    // An invalidated cache has nothing loaded to keep.
    const bool cleared = (clearFlags & ZTIC_CLEAR_TEXREGION) != 0;
    bool empty = false;
    for (int a = 0; a < 2; a++) {
        org[a] = newTexRegOrg[a];
        end[a] = newTexRegOrg[a] + newTexRegSize[a];
        in0[a] = imax(org[a], curTexRegOrg[a]);
        in1[a] = imin(end[a], curTexRegOrg[a] + curTexRegSize[a]);
        empty = empty || cleared || in1[a] <= in0[a];
    }
    if (empty)
        for (int a = 0; a < 2; a++)
            in0[a] = in1[a] = roundDown(org[a] + (end[a] - org[a]) / 2, align[a]);
    texRegChanged = 0;
    float load = 0.0f;
    if (regionPasses(org, end, time, &load))
        return time - load;

    texRegChanged = 1;
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "ztImageCache::DTR -- shrinking levels");
    // The edges in turn (end t, origin t, end s, origin s), each halving
    // its way toward the intersection from where the others left it.
    struct Edge {
        int *at;
        int target;
        bool isEnd;
        int axis;
    } edges[4] = {{&end[1], in1[1], true, 1},
                  {&org[1], in0[1], false, 1},
                  {&end[0], in1[0], true, 0},
                  {&org[0], in0[0], false, 0}};
    for (Edge &e : edges) {
        while (*e.at != e.target) {
            int cand = (int)(((long long)*e.at + e.target) / 2);
            cand = e.isEnd ? roundDown(cand, align[e.axis]) : roundUp(cand, align[e.axis]);
            // Never past the intersection; no progress settles on it.
            if (e.isEnd ? cand < e.target : cand > e.target)
                cand = e.target;
            if (cand == *e.at) {
                *e.at = e.target;
                break;
            }
            *e.at = cand;
            if (regionPasses(org, end, time, &load))
                break;
        }
    }
    for (int a = 0; a < 2; a++) {
        newTexRegOrg[a] = org[a];
        newTexRegSize[a] = imax(0, end[a] - org[a]);
    }
    dirty |= ZTIC_DIRTY_TEXORG | ZTIC_DIRTY_TEXSIZE;
    return time - ((dtrMode & ZT_DTR_LOADTIME) ? load : 0.0f);
}
