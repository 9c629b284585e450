// Intersection of a geode's geometry: the sets against the active
// segments, and the discriminator that turns every candidate hit into the
// segment's hit record after the request's own discriminator has judged it
// (text nodes meet their strings' characters through it too); and the
// billboard's visit, which meets only its bound.
#include <ztBillboard.h>
#include <ztGeoSet.h>
#include <ztGeode.h>
#include <ztHit.h>
#include <ztIsector.h>
#include <ztNotify.h>

namespace {

constexpr uint32_t bit(int s) { return 1u << s; }

// What the segment set's user data points at while a geode's sets are
// intersected: per segment, the request's user data and the isector, so
// that the discriminator, which is handed only a hit, finds both.
struct Pair {
    void *saved;
    _ztIsector *isector;
};

} // namespace

int ztGeode::zt_discFunc(ztHit *hit)
{
    const int s = hit->segIndex;
    Pair *pairs = static_cast<Pair *>(hit->getUserData());
    if (pairs == NULL || s < 0 || s >= ZT_MAX_SEGS)
        return ZTDISC_IGNORE;
    Pair &pair = pairs[s];
    _ztIsector *isector = pair.isector;

    if (isector->matDepth < 1) {
        hit->status &= ~(unsigned int)ZTHITF_MATRIX;
        hit->matrix.makeIdent();
    } else {
        hit->status |= ZTHITF_MATRIX;
        isector->getMat(hit->matrix);
    }
    if (isector->pathHolder && !isector->pathCopied) {
        isector->pathHolder->reset();
        for (int i = 0; i < isector->nodeStackDepth; i++)
            isector->pathHolder->add(isector->nodeAtDepth[i]);
        isector->pathCopied = 1;
    }
    // The candidate belongs to the geometry sets' pool: it lends its path
    // slot to the request's discriminator and gets it back.
    ztList *ownPath = hit->path;
    hit->path = isector->pathHolder;
    ztNode *node = static_cast<ztNode *>(isector->node);
    hit->node = node;
    hit->nodeName = node ? node->name : NULL;

    hit->setUserData(pair.saved);
    const uint32_t r = isector->discFunc ? (uint32_t)isector->discFunc(hit) : ZTDISC_CLIP_END;
    pair.saved = hit->getUserData();
    hit->setUserData(pairs);
    hit->path = ownPath;

    if (!(r & ZTDISC_IGNORE)) {
        ztSeg &cur = isector->segSetTop->segments[s];
        const float t =
            cur.length > 0 ? (hit->point - hit->seg.pos).dot(hit->seg.dir) / cur.length : 0.0f;
        isector->updateSegStack(r, t, hit);
        ztHit *record = isector->hits[s];
        if (record) {
            record->setUserData(pair.saved);
            record->qv_copyResult(hit);
            // A text node's hits lie on a character of a string.
            record->charIndex = hit->string ? hit->charIndex : 0;
            record->seg = cur;
            if (!(isector->segsTagged & bit(s))) {
                record->node = hit->node;
                record->nodeName = hit->nodeName;
                record->matrix = hit->matrix;
                if (record->path) {
                    if (isector->pathHolder)
                        record->path->copy(isector->pathHolder);
                    else
                        record->path->reset();
                }
                isector->segsTagged |= bit(s);
            }
        }
    }
    if ((r & 0xf) == ZTDISC_STOP) {
        if (r & ZTDISC_ALL)
            isector->zt_clearAllLevels(0xffffffffu);
        else
            isector->zt_clearAllLevels(bit(s));
    }
    return (int)r;
}

int ztGeode::zt_isectPrepared(_ztIsector *isector, uint32_t segs,
                              void (*body)(ztSegSet *set, void *ctx), void *ctx)
{
    ztSegSet *set = isector->segSetTop;
    const int savedMode = set->segMode;
    void *const savedUserData = set->segUserData;
    const uint32_t savedActive = set->activeSegs, savedMask = set->segIsectMask;
    ztCylinder *const savedBound = set->segBound;
    const ztSegSetDiscFunc savedDisc = set->discriminator;

    set->segMode = (int)isector->mode;
    set->activeSegs = segs;
    set->segIsectMask = isector->isectMask;
    set->segBound = (isector->mode & ZTSS_CYLINDER) ? isector->cylTop : NULL;
    set->discriminator = zt_discFunc;
    Pair pairs[ZT_MAX_SEGS];
    for (int i = 0; i < ZT_MAX_SEGS; i++) {
        ztHit *record = (segs & bit(i)) ? isector->hits[i] : NULL;
        pairs[i].saved = record ? record->getUserData() : NULL;
        pairs[i].isector = isector;
    }
    set->segUserData = pairs;

    body(set, ctx);

    for (int i = 0; i < ZT_MAX_SEGS; i++)
        if ((segs & bit(i)) && isector->hits[i])
            isector->hits[i]->setUserData(pairs[i].saved);
    set->segMode = savedMode;
    set->segUserData = savedUserData;
    set->activeSegs = savedActive;
    set->segIsectMask = savedMask;
    set->segBound = savedBound;
    set->discriminator = savedDisc;
    return *isector->activeTop == 0 ? ZTTRAV_STOP : ZTTRAV_NEXT;
}

int ztGeode::zt_isectVisit(_ztIsector *isector, uint32_t segs, ztGeoSet *only)
{
    struct Context {
        ztGeode *geode;
        _ztIsector *isector;
        ztGeoSet *only;
    } ctx = {this, isector, only};
    return zt_isectGeometry(
        isector, segs, ZTSS_TRIS | ZTSS_BOX,
        [](ztSegSet *set, void *p) {
            const Context &c = *static_cast<Context *>(p);
            ztHit **scratch[ZT_MAX_SEGS];
            if (c.only) {
                c.only->isect(set, scratch);
                return;
            }
            c.geode->zt_refresh();
            for (int i = 0; i < c.geode->gsets.count && *c.isector->activeTop != 0; i++)
                if (ztGeoSet *gset = c.geode->nb_getGSet(i))
                    gset->isect(set, scratch);
        },
        &ctx);
}

int ztGeode::nb_intersect(_ztIsector *isector) { return zt_isectVisit(isector, ~0u, NULL); }

int ztGeode::zt_isect(_ztIsector *isector, int segment, ztGeoSet *gset)
{
    if (segment < 0 || segment >= ZT_MAX_SEGS) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeode::zt_isect() Segment %d is not 0-%d.",
                 segment, ZT_MAX_SEGS - 1);
        return ZTTRAV_NEXT;
    }
    return gset ? zt_isectVisit(isector, bit(segment), gset) : ZTTRAV_NEXT;
}

/* ---------------- billboards ---------------- */

// The mask, callbacks and bound of any leaf: a billboard's sets stand at
// its positions turned toward whoever looks, so their coordinates are no
// place a segment could meet.
int ztBillboard::nb_intersect(_ztIsector *isector) { return ztNode::nb_intersect(isector); }
