// The terrain node's intersection: the segments meet the finest surface
// of its terrain, each hit judged and recorded as a geode's is (the
// request's discriminator, the clip of the stacked segments, node, name,
// path and transform in the segment's hit record).
#include <ztASD.h>
#include <ztGeode.h>
#include <ztHit.h>
#include <ztIsector.h>

int ztASD::nb_intersect(_ztIsector *isector)
{
    isector->pathCopied = 0;
    isector->segsTagged = 0;
    int level;
    // The bound test only: the terrain's faces give the hits.
    const int r = zt_isectEnter(isector, false, &level);
    if (r >= 0)
        return r;
    ztTerrain *t = zt_getTerrain();
    const uint32_t segs = *isector->activeTop;
    if (t && (isector->mode & (ZTSS_TRIS | ZTSS_BOX)) && segs &&
        ztGeode::zt_isectPrepared(
            isector, segs,
            [](ztSegSet *set, void *terrain) {
                ztHit **scratch[ZT_MAX_SEGS];
                static_cast<ztTerrain *>(terrain)->isect(set, scratch);
            },
            t) == ZTTRAV_STOP) {
        isector->zt_restoreLevel(level);
        return ZTTRAV_STOP;
    }
    return zt_isectLeave(isector, level, -1);
}
