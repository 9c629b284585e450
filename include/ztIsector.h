/* The intersection traverser: the walk of one node intersection
 * (ztNode::zt_isect), which builds one on its own frame per call. Beside
 * the traverser's state it carries the request's intersection mask, user
 * data and discriminator, a hit record per segment, a stack of
 * active-segment masks (one level per node depth, so a subtree can switch
 * segments off without touching its siblings) and a stack of segment sets
 * and bounding cylinders (one level per transform, the segments in the
 * coordinates of the subtree being visited). An accepted hit clips every
 * stacked copy of its segment.
 *
 * The stacks hold ZTTRAV_MAX_DEPTH levels. A push refused because a stack
 * is full is reported once per walk and answers false; the visit then
 * descends no further, and every visit restores the levels it found
 * (zt_getLevel / zt_restoreLevel), so a refused push never leaves a
 * parent's level.
 *
 * The hit records answered by an intersection belong to per-process pools
 * (_ztHitPIDList, _ztHitList, _ztHitListList), made on a process's first
 * intersection and reused by every later one; an answer stays valid until
 * the same process's next intersection.
 *
 * C++ only, apart from the pools' names. */
#ifndef ZT_ISECTOR_H
#define ZT_ISECTOR_H

#include <ztBase.h>
#include <ztList.h>

/* Segment-set mode bits read by the scene graph's intersection (beside
 * ZTSS_NORMALS, which gives hits on bounds their normals). */
#define ZTSS_NO_EXIT      0x10     /* hits on bounds: no exit points */
#define ZTSS_NO_ENTRY     0x20     /* hits on bounds: no entry points */
#define ZTSS_CYLINDER     0x40     /* the bounding cylinder is used */
#define ZTSS_BOUND_HITS   0x100    /* leaves record hits on their bounding spheres */
#define ZTSS_PATHS        0x400    /* hits record their node paths */
#define ZTSS_TRAV_KIND    0x70000  /* the entry clears it; 0x10000 without a channel */
#define ZTSS_NO_CHANNEL   0x10000

/* Records and hit lists per process in the pools. */
#define ZTISECT_RECORDS_PER_PROCESS 33
#define ZTISECT_LISTS_PER_PROCESS   32

ZT_EXTERN_C_BEGIN
extern ZTDLLEXPORT ztList *_ztHitPIDList;
extern ZTDLLEXPORT ztList *_ztHitList;
extern ZTDLLEXPORT ztList *_ztHitListList;
ZT_EXTERN_C_END

#ifdef __cplusplus

#include <ztCylinder.h>
#include <ztHit.h>
#include <ztPath.h>
#include <ztSegSet.h>
#include <ztTraverser.h>

class ZTDLLEXPORT _ztIsector : public ztTraverser {
public:
    /* A traverser on its creator's storage (`levels` matrices and path
     * elements); the segment-set, cylinder and node stacks are given by
     * zt_setStacks. */
    _ztIsector(ztGenericMatrix *matrices, void **pathArray, int levels);
    ~_ztIsector() override;

    /* Gives the stacks' storage: ZTTRAV_MAX_DEPTH segment sets, cylinders
     * and node pointers, never freed here. */
    void zt_setStacks(ztSegSet *segSets, ztCylinder *cyls, ztNode **nodes);

    /* ---- the active-segment masks ---- */
    /* Enters a node's level: records the node at the current depth and
     * duplicates the top mask. False, reported once per walk, when the
     * stack is full. */
    bool pushActiveMask(ztNode *node);
    /* Leaves a level; reports an empty stack and changes nothing. */
    void popActiveMask();
    /* The depth a visit restores when it ends. */
    int zt_getLevel() const { return nodeStackDepth; }
    void zt_restoreLevel(int depth)
    {
        nodeStackDepth = depth;
        activeTop = activeMasks + depth;
    }

    /* ---- the segment sets of transformed subtrees ---- */
    /* A new top of the segment-set and cylinder stacks for the caller to
     * fill from the level below; false, reported once per walk, when
     * full. */
    bool pushSegSet();
    /* Leaves a level; reports an empty stack and changes nothing. */
    void popSegSet();
    int zt_getSegSetLevel() const { return segSetDepth; }
    void zt_restoreSegSetLevel(int depth)
    {
        segSetDepth = depth;
        segSetTop = segSetBase + depth;
        cylTop = cylBase + depth;
    }

    /* Clips segment s of every stacked segment set at fraction t of its
     * length: at the end side with ZTDISC_CLIP_END, at the start side with
     * ZTDISC_CLIP_START (the end first when both are given). */
    void updateSegStack(uint32_t answer, float t, ztHit *hit);

    /* Clears segment bits in the top mask and every mask below it. */
    void zt_clearAllLevels(uint32_t bits);

    /* ---- the layout the visits read ---- */
    void *userData;
    uint32_t isectMask;
    ztSegSetDiscFunc discFunc;
    ztHit *hits[ZT_MAX_SEGS];
    uint32_t activeMasks[ZTTRAV_MAX_DEPTH];
    uint32_t *activeTop;
    int segSetDepth;
    ztSegSet *segSetBase;
    ztSegSet *segSetTop;
    ztCylinder *cylBase;
    ztCylinder *cylTop;
    int numSegs;
    ztHit *scratch;          /* the record a candidate hit is judged in */
    ztPath *pathHolder;
    int pathCopied;
    uint32_t segsTagged;
    ztNode **nodeAtDepth;

private:
    bool overflowReported;
    bool segSetOverflowReported;
};

#endif /* __cplusplus */

#endif /* ZT_ISECTOR_H */
