// The intersection traverser: its active-mask and segment-set stacks and
// the clipping of every stacked copy of a segment at an accepted hit.
#include <ztIsector.h>
#include <ztNotify.h>

// Keeps two independent stacks for an intersection traversal: active masks paired with the visited
// nodes, and segment sets paired with cylinders. The caller supplies the storage for sets,
// cylinders and nodes through zt_setStacks, and pushSegSet refuses until it has. A push that
// returns false has moved nothing, so it must not be matched by a pop. An accepted hit goes to
// updateSegStack, which clips the segment from the base set up to the top one, so the clip
// outlasts later pops.
ztList *_ztHitPIDList = NULL;
ztList *_ztHitList = NULL;
ztList *_ztHitListList = NULL;

_ztIsector::_ztIsector(ztGenericMatrix *matrices, void **pathArray, int levels)
    : ztTraverser(matrices, pathArray, levels), userData(NULL), isectMask(0xffffffffu),
      discFunc(NULL), hits(), activeMasks(), activeTop(activeMasks), segSetDepth(0),
      segSetBase(NULL), segSetTop(NULL), cylBase(NULL), cylTop(NULL), numSegs(0),
      scratch(NULL), pathHolder(NULL), pathCopied(0), segsTagged(0), nodeAtDepth(NULL),
      overflowReported(false), segSetOverflowReported(false)
{
    nodeStackDepth = 0;
}

_ztIsector::~_ztIsector() = default;

void _ztIsector::zt_setStacks(ztSegSet *segSets, ztCylinder *cyls, ztNode **nodes)
{
    segSetBase = segSetTop = segSets;
    cylBase = cylTop = cyls;
    nodeAtDepth = nodes;
    nodeStack = nodes;
    segSetDepth = 0;
}

bool _ztIsector::pushActiveMask(ztNode *visited)
{
    // Level 0 lies beneath the pushes, so one slot is held back: with a limit of 64, 63 pushes
    // succeed and the top ends at index 63.
    if (nodeStackDepth >= ZTTRAV_MAX_DEPTH - 1) {
        if (!overflowReported) {
            overflowReported = true;
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "_ztIsector:: active stack overflow.  Hierarchy deeper than %d",
                     ZTTRAV_MAX_DEPTH);
        }
        return false;
    }
    if (nodeAtDepth)
        nodeAtDepth[nodeStackDepth] = visited;
    // The new level inherits its parent's mask and can then change it without touching the
    // parent's.
    activeTop[1] = activeTop[0];
    activeTop++;
    nodeStackDepth++;
    return true;
}

void _ztIsector::popActiveMask()
{
    if (activeTop <= activeMasks) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "_ztIsector:: emtpy active stack.  Hierarchy deeper than %d", ZTTRAV_MAX_DEPTH);
        return;
    }
    activeTop--;
    nodeStackDepth--;
}

bool _ztIsector::pushSegSet()
{
    if (segSetBase == NULL || segSetDepth >= ZTTRAV_MAX_DEPTH - 1) {
        if (!segSetOverflowReported) {
            segSetOverflowReported = true;
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "_ztIsector::pushSegSet deeper than %d",
                     ZTTRAV_MAX_DEPTH);
        }
        return false;
    }
    // Nothing is copied into the new level: the caller has to fill the set before updateSegStack
    // walks over it.
    segSetTop++;
    cylTop++;
    segSetDepth++;
    return true;
}

void _ztIsector::popSegSet()
{
    if (segSetDepth <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "_ztIsector::popSegSet can't pop an empty stack");
        return;
    }
    segSetTop--;
    cylTop--;
    segSetDepth--;
}

void _ztIsector::updateSegStack(uint32_t answer, float t, ztHit *hit)
{
    if (!(answer & (ZTDISC_CLIP_END | ZTDISC_CLIP_START)) || hit == NULL || segSetBase == NULL)
        return;
    const int s = hit->segIndex;
    if (s < 0 || s >= ZT_MAX_SEGS)
        return;
    for (ztSegSet *set = segSetBase; set <= segSetTop; set++) {
        ztSeg &seg = set->segments[s];
        // t is a fraction of the length, so one value suits copies of different lengths: t = 0.25
        // ends lengths 8 and 4 at 2 and 1.
        if (answer & ZTDISC_CLIP_END)
            seg.clip(&seg, 0.0f, t * seg.length);
        if (answer & ZTDISC_CLIP_START) {
            // After an end clip the hit lies at the end: the start clip
            // then keeps the hit point alone.
            const float at = (answer & ZTDISC_CLIP_END) ? seg.length : t * seg.length;
            seg.clip(&seg, at, seg.length);
        }
    }
}

// Clears the bits below the top as well, so that a pop cannot bring them back.
void _ztIsector::zt_clearAllLevels(uint32_t bits)
{
    for (uint32_t *m = activeMasks; m <= activeTop; m++)
        *m &= ~bits;
}
