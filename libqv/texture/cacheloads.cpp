// Image caches: the texture region turned into texture loads. Only the
// texels that entered the region are loaded, in pieces that never cross
// a tile or an edge of the toroidally addressed destination; the same
// decomposition without loads estimates their time from the
// texture-subload cost table.
#include <ztImageCache.h>
#include <ztGfxType.h>
#include <ztNotify.h>

#include "texture/imagecache.h"

using namespace qvCache;

namespace {

long long area(int s0, int t0, int s1, int t1)
{
    return (s1 > s0 && t1 > t0) ? ((long long)s1 - s0) * ((long long)t1 - t0) : 0;
}

void inconsistent(int line)
{
    ztNotify(ZT_NFY_FATAL, ZT_NFY_INTERNAL, "Assertion failed: %s in %s at line %d", "_exp",
             "ztImageCache", line);
}

} // namespace

void ztImageCache::offsets(int off[2]) const
{
    for (int a = 0; a < 2; a++)
        off[a] = texSize[a] < imageSize[a] ? texSize[a] / 2 : 0;
}

// The time of loading w x h texels of the proto tile's texel size.
float ztImageCache::pieceCost(int w, int h) const
{
    const int z = protoTile->getMemImageTexelSize();
    const float plain = (float)((double)w * h * z / 2000000.0);
    const ztTexSubloadCostTable *table = (const ztTexSubloadCostTable *)_ztTexSubloadCostTable;
    if (table == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ztImageCache::setupLoad(): no cost table for this machine");
        return plain;
    }
    int bytes = z;
    if (bytes < 1 || bytes > 4) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztImageCache::setupLoad(); invalid texel size %d. Defaulting to 4", z);
        bytes = 4;
    }
    const float *costs = table->costs[bytes - 1];
    if (costs == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "ztImageCache::setupLoad(); null cost array!");
        return plain;
    }
    const int ns = table->numCols, nt = table->numRows;
    if (ns < 1 || nt < 1 || table->stepS < 1 || table->stepT < 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztImageCache::setupLoad(); cost table of %d x %d entries in steps of %d x %d "
                 "unusable",
                 ns, nt, table->stepS, table->stepT);
        return plain;
    }
    const int u = (int)ceilDiv(w, table->stepS), v = (int)ceilDiv(h, table->stepT);
    if (u <= ns && v <= nt)
        return costs[(u - 1) + (v - 1) * ns];
    // Beyond the table: its largest entry for the piece, scaled.
    const int cu = imin(u, ns), cv = imin(v, nt);
    return costs[(cu - 1) + (cv - 1) * ns] * (float)v / (float)cv * (float)u / (float)cu;
}

void ztImageCache::setupLoad(int doLoads, float *cost, int tileS, int tileT, int s0, int t0,
                             int s1, int t1, int offS, int offT, int texS, int texT, int *texels)
{
    const int w = s1 - s0, h = t1 - t0;
    if (texels != NULL && w > 0 && h > 0)
        *texels += w * h;
    // A piece whose tile is not resident (its grid slot holds another
    // tile or none) or whose texels are not in the image loads nothing,
    // and the update leaves it out of the loaded region.
    if (!inCurMemRegion(tileS, tileT, 0) || w <= 0 || h <= 0 || s0 < 0 || t0 < 0 ||
        s1 > imageSize[0] || t1 > imageSize[1]) {
        if (doLoads)
            piecesLeftOut |= 0x1;
        ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
                 "Warning: failed trying to load texregion outside of memregion. Cache size %d X "
                 "%d\n",
                 imageSize[0], imageSize[1]);
        ztNotify(ZT_NFY_WARN, ZT_NFY_MORE,
                 "load %d,%d..%d,%d from tile (%d,%d) - memregion: origin (%d,%d), size (%d,%d) "
                 "tiles\n",
                 s0, t0, s1, t1, tileS, tileT, curMemRegOrg[0], curMemRegOrg[1], curMemRegSize[0],
                 curMemRegSize[1]);
        ztNotify(ZT_NFY_WARN, ZT_NFY_MORE, "texregion: origin (%d,%d), size (%d,%d)",
                 newTexRegOrg[0], newTexRegOrg[1], newTexRegSize[0], newTexRegSize[1]);
        return;
    }
    if (cost != NULL)
        *cost += pieceCost(w, h);
    if (!doLoads)
        return;
    if (loadUpdates == NULL) {
        piecesLeftOut |= 0x2;
        return;
    }
    ztImageTile *tile = qv_getCurCacheTile(tileS, tileT, 0);
    if (tile == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Warning tile that should be resident is NULL - (%d,%d,%d)", tileS, tileT, 0);
        piecesLeftOut |= 0x2;
        return;
    }
    ztTexLoad *load = qv_getUsedTexLoad();
    if (load == NULL) {
        piecesLeftOut |= 0x2;
        return;
    }
    tile->ref(); // given back when the load is recycled
    load->setSrc(tile);
    load->setSrcOrg(s0, t0, 0);
    load->setSize(w, h, 1);
    load->setDstOrg(floorMod((long long)s0 + offS, texS), floorMod((long long)t0 + offT, texT),
                    0);
    loadUpdates->add(load);
}

int ztImageCache::setupLoadsNoWrap(int doLoads, float *cost, int os0, int ot0, int os1, int ot1,
                                   int ns0, int nt0, int ns1, int nt1, int tileS, int tileT,
                                   int offS, int offT, int texS, int texT)
{
    if (ns1 <= ns0 || nt1 <= nt0 || tileS <= 0 || tileT <= 0 || texS <= 0 || texT <= 0)
        return 0;
    // Only the part of the old region inside the new one counts.
    os0 = imax(os0, ns0);
    ot0 = imax(ot0, nt0);
    os1 = imin(os1, ns1);
    ot1 = imin(ot1, nt1);
    if (os1 <= os0 || ot1 <= ot0) {
        os0 = os1 = ns0;
        ot0 = ot1 = nt0;
    } else if (os0 == ns0 && ot0 == nt0 && os1 == ns1 && ot1 == nt1) {
        return 0;
    }
    int texels = 0;
    // Tiles wholly inside the old region have nothing new. Tile rows and
    // columns round down, also left of and below 0.
    const long long inRow0 = ceilDiv(ot0, tileT), inRow1 = floorDiv(ot1, tileT) - 1;
    const long long inCol0 = ceilDiv(os0, tileS), inCol1 = floorDiv(os1, tileS) - 1;
    auto piece = [&](int tc, int tr, int s0, int t0, int s1, int t1) {
        if (s1 > s0 && t1 > t0)
            setupLoad(doLoads, cost, tc, tr, s0, t0, s1, t1, offS, offT, texS, texT, &texels);
    };
    // The tile's part of the new region, [lo, hi) of [from, to).
    auto span = [](long long tile, int size, int from, int to, int *lo, int *hi) {
        *lo = (int)(tile * size > from ? tile * size : from);
        *hi = (int)((tile + 1) * size < to ? (tile + 1) * size : to);
    };
    for (int tr = (int)floorDiv(nt0, tileT); tr <= (int)floorDiv(nt1 - 1, tileT); tr++)
        for (int tc = (int)floorDiv(ns0, tileS); tc <= (int)floorDiv(ns1 - 1, tileS); tc++) {
            if (tr >= inRow0 && tr <= inRow1 && tc >= inCol0 && tc <= inCol1)
                continue;
            int c0, c1, r0, r1;
            span(tc, tileS, ns0, ns1, &c0, &c1);
            span(tr, tileT, nt0, nt1, &r0, &r1);
            piece(tc, tr, c0, r0, c1, imin(r1, ot0));           // above the old region
            piece(tc, tr, c0, imax(r0, ot1), c1, r1);           // below it
            const int m0 = imax(r0, ot0), m1 = imin(r1, ot1);   // beside it
            piece(tc, tr, c0, m0, imin(c1, os0), m1);
            piece(tc, tr, imax(c0, os1), m0, c1, m1);
        }
    if (texels != area(ns0, nt0, ns1, nt1) - area(os0, ot0, os1, ot1))
        inconsistent(__LINE__);
    return texels;
}

void ztImageCache::setupLoads(int doLoads, float *cost, int os0, int ot0, int os1, int ot1,
                              int ns0, int nt0, int ns1, int nt1, int tileS, int tileT, int offS,
                              int offT, int texS, int texT)
{
    if (tileS <= 0 || tileT <= 0 || texS <= 0 || texT <= 0)
        return;
    auto inImage = [&](int s0, int t0, int s1, int t1) {
        return s0 >= 0 && t0 >= 0 && s1 >= 0 && t1 >= 0 && s0 <= imageSize[0] &&
               s1 <= imageSize[0] && t0 <= imageSize[1] && t1 <= imageSize[1];
    };
    if (!inImage(ns0, nt0, ns1, nt1)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztImageCache::setupLoads() - region (%d,%d)..(%d,%d) lies outside the image "
                 "(%d,%d); nothing loaded",
                 ns0, nt0, ns1, nt1, imageSize[0], imageSize[1]);
        return;
    }
    // An old region outside the image (the image changed) holds nothing.
    if (!inImage(os0, ot0, os1, ot1))
        os0 = ot0 = os1 = ot1 = 0;
    os0 = imax(os0, ns0);
    ot0 = imax(ot0, nt0);
    os1 = imin(os1, ns1);
    ot1 = imin(ot1, nt1);
    // The image coordinates where the destination wraps.
    const int S = ns0 + texS - floorMod((long long)ns0 + offS, texS);
    const int T = nt0 + texT - floorMod((long long)nt0 + offT, texT);
    int total = 0;
    for (int q = 0; q < 4; q++) {
        const bool hiS = (q & 1) != 0, hiT = (q & 2) != 0;
        const int qs0 = hiS ? imax(ns0, S) : ns0, qs1 = hiS ? ns1 : imin(ns1, S);
        const int qt0 = hiT ? imax(nt0, T) : nt0, qt1 = hiT ? nt1 : imin(nt1, T);
        const int ps0 = hiS ? imax(os0, S) : os0, ps1 = hiS ? os1 : imin(os1, S);
        const int pt0 = hiT ? imax(ot0, T) : ot0, pt1 = hiT ? ot1 : imin(ot1, T);
        total += setupLoadsNoWrap(doLoads, cost, ps0, pt0, ps1, pt1, qs0, qt0, qs1, qt1, tileS,
                                  tileT, offS, offT, texS, texT);
    }
    if (total != area(ns0, nt0, ns1, nt1) - area(os0, ot0, os1, ot1))
        inconsistent(__LINE__);
}

void ztImageCache::updateTexRegion()
{
    if (clearFlags & ZTIC_CLEAR_TEXREGION) {
        for (int a = 0; a < 3; a++)
            curTexRegSize[a] = 0;
        clearFlags &= ~ZTIC_CLEAR_TEXREGION;
    }
    if (texSize[0] <= 0 || texSize[1] <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Unknown destination texture size of ztImageCache %p\n",
                 (void *)this);
        return;
    }
    int tile[3], off[2];
    protoTile->getSize(&tile[0], &tile[1], &tile[2]);
    offsets(off);
    piecesLeftOut = 0;
    setupLoads(1, NULL, curTexRegOrg[0], curTexRegOrg[1], curTexRegOrg[0] + curTexRegSize[0],
               curTexRegOrg[1] + curTexRegSize[1], newTexRegOrg[0], newTexRegOrg[1],
               newTexRegOrg[0] + newTexRegSize[0], newTexRegOrg[1] + newTexRegSize[1], tile[0],
               tile[1], off[0], off[1], texSize[0], texSize[1]);
    for (int a = 0; a < 2; a++)
        if (imageSize[a] > 0)
            texRegOffset[a] =
                (int)(((long long)newTexRegSize[a] / 2 + newTexRegOrg[a] + imageSize[a] / 2 +
                       ((texSize[a] - newTexRegSize[a]) >> 1)) %
                      imageSize[a] % texSize[a]);
    for (int a = 0; a < 3; a++) {
        curTexRegOrg[a] = newTexRegOrg[a];
        curTexRegSize[a] = newTexRegSize[a];
    }
    // Texels left out were not loaded: the current region keeps only what
    // the resident tiles cover (nothing after any other failure), so that
    // a later update loads the rest.
    if (piecesLeftOut != 0) {
        const bool rResident = curMemRegOrg[2] <= 0 && curMemRegOrg[2] + curMemRegSize[2] > 0;
        for (int a = 0; a < 2; a++) {
            const long long lo = (long long)curMemRegOrg[a] * tile[a];
            const long long hi = lo + (long long)curMemRegSize[a] * tile[a];
            const long long s0 = curTexRegOrg[a] > lo ? curTexRegOrg[a] : lo;
            const long long end = (long long)curTexRegOrg[a] + curTexRegSize[a];
            const long long s1 = end < hi ? end : hi;
            const bool keep = s1 > s0 && rResident && !(piecesLeftOut & 0x2);
            curTexRegOrg[a] = keep ? (int)s0 : newTexRegOrg[a];
            curTexRegSize[a] = keep ? (int)(s1 - s0) : 0;
        }
        piecesLeftOut = 0;
    }
}

// The current texture region loaded whole, as an update from an empty
// region loads it, but at once and into the current context only: the
// cache's regions stay as they are.
void ztImageCache::qv_loadCurTexRegion()
{
    if (loadUpdates == NULL || freeLoaders == NULL || protoTile == NULL || texSize[0] <= 0 ||
        texSize[1] <= 0 || curTexRegSize[0] <= 0 || curTexRegSize[1] <= 0)
        return;
    int tile[3], off[2];
    protoTile->getSize(&tile[0], &tile[1], &tile[2]);
    offsets(off);
    const int first = loadUpdates->getNum();
    const int s0 = curTexRegOrg[0], t0 = curTexRegOrg[1];
    setupLoads(1, NULL, s0, t0, s0, t0, s0, t0, s0 + curTexRegSize[0], t0 + curTexRegSize[1],
               tile[0], tile[1], off[0], off[1], texSize[0], texSize[1]);
    piecesLeftOut = 0;
    for (int i = loadUpdates->getNum() - 1; i >= first; i--) {
        ztTexLoad *load = (ztTexLoad *)loadUpdates->get(i);
        load->qv_apply();
        loadUpdates->removeIndex(i);
        freeLoaders->add(load);
    }
    dirty |= ZTIC_DIRTY_FREELOADS;
}

// The time of the loads that would bring the texture region from the
// current one to [org, end).
void ztImageCache::loadTimeOf(const int org[2], const int end[2], float *load)
{
    *load = 0.0f;
    if (texSize[0] <= 0 || texSize[1] <= 0)
        return;
    int tile[3], off[2];
    protoTile->getSize(&tile[0], &tile[1], &tile[2]);
    offsets(off);
    // An invalidated cache reloads its whole region.
    const bool cleared = (clearFlags & ZTIC_CLEAR_TEXREGION) != 0;
    const int cs0 = curTexRegOrg[0], ct0 = curTexRegOrg[1];
    const int cs1 = cleared ? cs0 : cs0 + curTexRegSize[0];
    const int ct1 = cleared ? ct0 : ct0 + curTexRegSize[1];
    setupLoads(0, load, cs0, ct0, cs1, ct1, org[0], org[1], end[0], end[1], tile[0], tile[1],
               off[0], off[1], texSize[0], texSize[1]);
}

float ztImageCache::qv_calcLoadTime()
{
    const int org[2] = {newTexRegOrg[0], newTexRegOrg[1]};
    const int end[2] = {newTexRegOrg[0] + newTexRegSize[0], newTexRegOrg[1] + newTexRegSize[1]};
    float load;
    loadTimeOf(org, end, &load);
    return load;
}
