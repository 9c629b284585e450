// The traversal protocol every node follows: the leaf forms of the
// application, generic, cull and intersection visits, the bound tests of
// the cull and the intersection, hits on bounding spheres, and the entries
// built on walks (intersection, parent paths, printing).
#include <ztChannel.h>
#include <ztCuller.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztIsector.h>
#include <ztNode.h>
#include <ztNotify.h>
#include <ztTraverser.h>

#include "nodes/walk.h"
#include "runtime/classes.h"

#include <string.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Segments no longer than this can hit nothing.
constexpr float isectEta = 1e-20f;

constexpr uint32_t bit(int s) { return 1u << s; }

// Calls f(s) for every segment slot whose bit is not above *mask, reading
// the mask again after each (the walk may clear bits).
template <class F> void forSlots(const uint32_t *mask, F f)
{
    // The slot limit is tested before the shift, so bit() never gets a slot of ZT_MAX_SEGS or
    // more. With *mask 0b101, slots 0 and 2 are called, and the loop ends at slot 3 because 8 > 5.
    // An f that returns false ends the loop at once.
    for (int s = 0; s < ZT_MAX_SEGS && bit(s) <= *mask; s++)
        if (*mask & bit(s))
            if (!f(s))
                return;
}

const _ztCallback::Entry *callbackOf(const ztNode *node, int which)
{
    // NULL means the node has no callback block at all. A non-NULL entry may still have an empty
    // pre or post, so callers test each one.
    return node->callbacks ? &node->callbacks->trav[which] : NULL;
}

// The callbacks of `which` present, for the counters.
int callbackCount(const ztNode *node, int which)
{
    const _ztCallback::Entry *cb = callbackOf(node, which);
    return cb ? (cb->pre != NULL) + (cb->post != NULL) : 0;
}

thread_local zt::WalkDepth pathsWalk("ztNode::zt_findParentPaths()", "searched");

// ---- the per-process hit pools ----

std::mutex hitLock;

// The calling process's position in the pools, registering it (33 records
// with their paths, 32 hit lists) on its first intersection.
int hitSlot()
{
    // Held over both the search and the registration, so that two threads cannot create the lists
    // twice or enter the same process twice.
    std::lock_guard<std::mutex> hold(hitLock);
    if (_ztHitList == NULL) {
        _ztHitList = new ztList(ZTLIST_ELT_SIZE, ZTISECT_RECORDS_PER_PROCESS);
        _ztHitListList = new ztList(ZTLIST_ELT_SIZE, ZTISECT_LISTS_PER_PROCESS);
        _ztHitPIDList = new ztList(ZTLIST_ELT_SIZE, 1);
    }
    void *pid = (void *)(intptr_t)getpid();
    const int n = _ztHitPIDList->getNum();
    for (int p = 0; p < n; p++)
        if ((*_ztHitPIDList)[p] == pid)
            return p;
    // The process id goes in at index n, and the records and lists made below use the same n. The
    // position of a process in the id list is thus its position in all three pools.
    _ztHitPIDList->set(n, pid);
    for (int j = 0; j < ZTISECT_RECORDS_PER_PROCESS; j++) {
        ztPath *path = new ztPath(ZTLIST_ELT_SIZE, 32);
        path->ref();
        // Each process owns a consecutive block. With 33 records per process, the process at
        // position 1 has records 33 to 65.
        _ztHitList->set(n * ZTISECT_RECORDS_PER_PROCESS + j, new ztHit(path));
    }
    for (int j = 0; j < ZTISECT_LISTS_PER_PROCESS; j++)
        _ztHitListList->set(n * ZTISECT_LISTS_PER_PROCESS + j, new ztList(ZTLIST_ELT_SIZE, 2));
    return n;
}

// Records below the last one belong to the segment slots of the same number; the last,
// ZTISECT_RECORDS_PER_PROCESS - 1, is the scratch record.
ztHit *hitRecord(int p, int j)
{
    return (ztHit *)(*_ztHitList)[p * ZTISECT_RECORDS_PER_PROCESS + j];
}

// The stacks of one intersection: made once per nesting level of each
// thread (an intersection may run inside another's callback) and reused.
struct IsectStorage {
    ztGenericMatrix matrices[ZTTRAV_MAX_DEPTH];
    void *path[ZTTRAV_MAX_DEPTH];
    ztSegSet segSets[ZTTRAV_MAX_DEPTH];
    ztCylinder cyls[ZTTRAV_MAX_DEPTH];
    ztNode *nodes[ZTTRAV_MAX_DEPTH];
};
thread_local std::vector<std::unique_ptr<IsectStorage>> isectStorage;
thread_local size_t isectNesting = 0;

struct StorageLevel {
    IsectStorage *storage;
    StorageLevel()
    {
        // This depth is reached for the first time on this thread. The storage is held by pointer,
        // so when the vector grows for a nested intersection, the arrays in use by the outer ones
        // keep their addresses.
        if (isectStorage.size() <= isectNesting)
            isectStorage.emplace_back(new IsectStorage());
        storage = isectStorage[isectNesting++].get();
    }
    // Only the nesting count goes back. The storage stays for the next intersection at this depth,
    // with its old contents, so each intersection must set what it reads.
    ~StorageLevel() { isectNesting--; }
};

void copyPath(ztList *dst, const ztList *src)
{
    // The destination is emptied before the source is read, so the two must be different lists.
    dst->reset();
    for (int i = 0; i < src->getNum(); i++)
        dst->add((*src)[i]);
}

} // namespace

/* ---------------- application and generic visits ---------------- */

int ztNode::app(ztTraverser *trav)
{
    // Both the traverser's and the node's mask must share a bit, and the node must be flagged
    // NEEDS_APP; otherwise nothing is counted or called.
    if (!(trav->travMask[ZTTRAV_APP] & travMask[ZTTRAV_APP]) || !(flags & NEEDS_APP))
        return ZTTRAV_NEXT;
    trav->node = this;
    trav->appVisits++;
    const _ztCallback::Entry *cb = callbackOf(this, ZTTRAV_APP);
    if (trav->statsMode & ZTTRAV_COUNT_CALLBACKS)
        trav->callbackCount += callbackCount(this, ZTTRAV_APP);
    if (cb && cb->pre) {
        // Only the low four bits of the answer count. A nonzero answer ends the visit without the
        // post callback, and a skip becomes ZTTRAV_NEXT because a leaf has nothing below it to
        // skip.
        const int r = cb->pre(trav, cb->data) & 0xf;
        if (r)
            return r == ZTTRAV_SKIP ? ZTTRAV_NEXT : r;
    }
    // Set again because the pre callback had the traverser in its hands and may have changed the
    // node.
    trav->node = this;
    if (cb == NULL || cb->post == NULL)
        return ZTTRAV_NEXT;
    const int p = cb->post(trav, cb->data) & 0xf;
    return p == ZTTRAV_SKIP ? ZTTRAV_NEXT : p;
}

int ztNode::nb_traverse(ztTraverser *trav)
{
    if (trav->preNodeFunc) {
        trav->node = this;
        const int r = trav->preNodeFunc(trav) & 0xf;
        if (r)
            return r == ZTTRAV_SKIP ? ZTTRAV_NEXT : r;
    }
    if (trav->postNodeFunc) {
        trav->node = this;
        const int p = trav->postNodeFunc(trav) & 0xf;
        // Every answer up to ZTTRAV_SKIP means go on; only higher ones are passed to the caller.
        return p <= ZTTRAV_SKIP ? ZTTRAV_NEXT : p;
    }
    return ZTTRAV_NEXT;
}

/* ---------------- the cull visit ---------------- */

int ztNode::zt_cullEnter(int mode, int parentResult, _ztCuller *culler, int statsEntry,
                         CullVisit &v)
{
    // Returns -1 when the node is to be drawn, with v filled in for zt_cullLeave. Any result of 0
    // or more is the final answer of the visit: whatever was pushed has been popped again, and
    // zt_cullLeave must not be called. v.xform is only read here, never set.
    const unsigned int stats = culler->statsMode;
    if (stats & ZTTRAV_COUNT_NODE_STATS)
        culler->nodesTraversed[statsEntry] += 1.0f;
    if (!(culler->travMask[ZTTRAV_DRAW] & travMask[ZTTRAV_DRAW]))
        return ZTTRAV_NEXT;
    v.special = (flags & SPECIAL_CULL) != 0;
    v.sorted = v.funcs = false;
    const _ztCallback::Entry *cull = callbackOf(this, ZTTRAV_CULL);
    bool given = false;
    int result = 0;
    if (v.special) {
        culler->node = this;
        // The sort is opened before the pre callback runs, so each early return below has to close
        // it.
        if (flags & CULL_SORT) {
            culler->pushSort();
            v.sorted = true;
        }
        if (stats & ZTTRAV_COUNT_CALLBACKS)
            culler->counters[2] += callbackCount(this, ZTTRAV_CULL);
        culler->parentCullResult = parentResult;
        if (cull && cull->pre) {
            // The phase tells the culler that a pre callback is running. If it has become 1 when
            // the callback returns, the callback has supplied a cull result of its own, which is
            // taken from culler->cullResult and replaces the bound test.
            culler->callbackPhase = 2;
            const int r = cull->pre(culler, cull->data) & 0xf;
            given = culler->callbackPhase == 1;
            culler->callbackPhase = 0;
            if (r) {
                // zt_cullLeave will not run for this node, so the sort is closed here. The post
                // callback is not called either.
                if (v.sorted)
                    culler->popSort();
                return r == ZTTRAV_SKIP ? ZTTRAV_NEXT : r;
            }
            result = culler->cullResult;
        }
    }
    // Bit 0 of mode asks for bound tests. A node whose cull mask does not match loses it and gets
    // the untested result 7, which is nonzero and so keeps the node.
    if (!(culler->travMask[ZTTRAV_CULL] & travMask[ZTTRAV_CULL]))
        mode &= ~1;
    // The plane mask travels in bits 24 to 29 of the parent's result: a parentResult of 0x05000007
    // gives the mask 0x05.
    if (!given)
        result = (mode & 1) ? zt_cullTest(mode, culler, ((unsigned int)parentResult >> 24) & 0x3f)
                            : 7;
    // Below a node that is wholly inside, further bound tests would tell nothing new, so bit 0 is
    // cleared and the reduced mode is handed on in v.mode.
    if (result & ZTVOL_INSIDE) {
        mode &= ~1;
        if (stats & ZTTRAV_COUNT_NODE_STATS)
            culler->nodeIsectCounts[4] += 1.0f;
    } else if (result == 0) {
        // A node that is culled still gets its post callback, with a cull result of 0. No matrix
        // or draw function has been pushed yet, so only the sort has to be undone.
        if (v.special && cull && cull->post) {
            culler->callbackPhase = 3;
            culler->cullResult = 0;
            const int p = cull->post(culler, cull->data) & 0xf;
            culler->callbackPhase = 0;
            if (v.sorted)
                culler->popSort();
            if (p)
                return p == ZTTRAV_SKIP ? ZTTRAV_NEXT : p;
        } else if (v.sorted) {
            culler->popSort();
        }
        if (stats & ZTTRAV_COUNT_NODE_STATS)
            culler->nodeIsectCounts[5] += 1.0f;
        return ZTTRAV_NEXT;
    } else if (stats & ZTTRAV_COUNT_NODE_STATS) {
        culler->nodeIsectCounts[6] += 1.0f;
    }
    if (stats & ZTTRAV_COUNT_CALLBACKS)
        culler->nodesVisible[statsEntry] += 1.0f;
    // The matrix goes on after the bound test, because the node's bound is tested with the matrix
    // that was on top when the visit began. The double precision matrix is used when there is one.
    if (const CullXform *x = v.xform) {
        if (x->md)
            culler->pushXformd(*x->md, x->scale, x->hasScale, x->translateOnly);
        else
            culler->pushXform(*x->m, x->scale, x->hasScale, x->translateOnly);
    }
    if (v.special) {
        if (stats & ZTTRAV_COUNT_CALLBACKS)
            culler->counters[1] += callbackCount(this, ZTTRAV_DRAW);
        const _ztCallback::Entry *draw = callbackOf(this, ZTTRAV_DRAW);
        // One of the two draw callbacks is enough to push the pair. v.funcs remembers the push, so
        // that zt_cullLeave pops only what was really pushed.
        if (draw && (draw->pre || draw->post)) {
            culler->pushFunc(draw->pre, draw->post, draw->data);
            v.funcs = true;
        }
    }
    v.result = result;
    v.mode = mode;
    return -1;
}

// Undoes zt_cullEnter in reverse order: draw functions, matrix, then the sort, with the post
// callback called before the sort closes. It must follow an enter that returned -1.
int ztNode::zt_cullLeave(_ztCuller *culler, const CullVisit &v, bool stopped)
{
    int answer = stopped ? ZTTRAV_STOP : ZTTRAV_NEXT;
    if (v.funcs)
        culler->popFunc();
    // When the walk below was stopped, the matrix is popped only if the visit asks for it with
    // popOnStop.
    if (v.xform && (!stopped || v.xform->popOnStop))
        culler->popXform();
    // Without SPECIAL_CULL no sort or draw function was pushed and no callback is due.
    if (!v.special)
        return answer;
    const _ztCallback::Entry *cull = callbackOf(this, ZTTRAV_CULL);
    if (cull && cull->post) {
        culler->node = this;
        culler->callbackPhase = 3;
        // Nodes visited in between may have overwritten the culler's result, so this node's own is
        // put back for the callback.
        culler->cullResult = v.result;
        const int p = cull->post(culler, cull->data) & 0xf;
        culler->callbackPhase = 0;
        // A nonzero answer from the callback also replaces a stop from below; an answer of 0
        // leaves it standing.
        if (p)
            answer = p == ZTTRAV_SKIP ? ZTTRAV_NEXT : p;
    }
    if (v.sorted)
        culler->popSort();
    return answer;
}

int ztNode::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    CullVisit v;
    const int r = zt_cullEnter(mode, parentResult, culler, ZTSTATS_NODE_OTHER, v);
    return r >= 0 ? r : zt_cullLeave(culler, v, false);
}

int ztNode::zt_cullTest(int mode, _ztCuller *culler, unsigned int planeMask)
{
    // With bit 28 set, only light sources with a bound radius of 0 or more go on to the test. All
    // other nodes count as inside.
    if (mode & (1 << 28)) {
        const ztType *lsource = _ztClassType(ZT_CLASS_LIGHT_SOURCE);
        if (lsource == NULL || !isOfType(const_cast<ztType *>(lsource)) || bound.radius < 0)
            return ZTVOL_INSIDE;
    }
    const bool counting = (culler->statsMode & ZTTRAV_COUNT_NODE_STATS) != 0;
    if (counting)
        culler->nodeIsectCounts[1] += 1.0f;
    const ztChannel *chan = culler->chan;
    if (chan == NULL)
        return 3;
    // With no matrix pushed, the bound can be tested as it is, without a transformed copy.
    if (culler->matDepth == 0)
        return chan->zt_cull(&bound, planeMask);
    const ztGenericMatrix *top = culler->matStack.getTopGenericMatrix();
    // Only a top matrix of type ZTGM_SS is applied to the bound. For other types the node is kept
    // untested, with the nonzero answer 3.
    if (top->type != ZTGM_SS) {
        if (counting)
            culler->nodeIsectCounts[2] += 1.0f;
        return 3;
    }
    ztSphere s;
    s.center.xformPt(bound.center, top->mat4f);
    // Transforming the centre does not change the radius, so the scale of the current level is
    // applied to it separately: at scale 2, a radius of 3 becomes 6.
    s.radius = bound.radius * culler->zt_getLevelScale();
    const int r = chan->zt_cull(&s, planeMask);
    if (counting)
        culler->nodeIsectCounts[r == 2 ? 2 : 3] += 1.0f;
    return r;
}

/* ---------------- the intersection visit ---------------- */

int ztNode::zt_isectCallback(_ztIsector *isector, bool post)
{
    // The result -1 means go on, both for a missing callback and for one that answers 0. Results
    // of 0 or more are final answers, a convention zt_isectEnter and zt_isectLeave share.
    const _ztCallback::Entry *cb = callbackOf(this, ZTTRAV_ISECT);
    ztTravFuncType f = cb ? (post ? cb->post : cb->pre) : NULL;
    if (f == NULL)
        return -1;
    const int r = f(isector, cb->data) & 0xf;
    if (r == 0)
        return -1;
    return r == ZTTRAV_SKIP ? ZTTRAV_NEXT : r;
}

// Returns -1 when the visit goes on, and the caller must then end it by zt_isectLeave or by
// restoring *level. On any other result the stacks are already back and the caller just returns
// it. *level is set only once the mask test has passed.
int ztNode::zt_isectEnter(_ztIsector *isector, bool leaf, int *level)
{
    if (!(isector->isectMask & travMask[ZTTRAV_ISECT]))
        return ZTTRAV_NEXT;
    isector->node = this;
    *level = isector->zt_getLevel();
    // The level was read before this push, so restoring it also takes the node's own active mask
    // off again.
    if (!isector->pushActiveMask(this))
        return ZTTRAV_NEXT;
    int r = zt_isectCallback(isector, false);
    if (r < 0) {
        // In ZTSS_BOUND_HITS mode a leaf reports hits on its bounding sphere. All other visits
        // only ask whether some segment meets the bound.
        const int t = leaf && (isector->mode & ZTSS_BOUND_HITS) ? zt_isectFullTest(isector)
                                                                : zt_isectBoundTest(isector);
        if (t)
            r = t == ZTTRAV_SKIP ? ZTTRAV_NEXT : t;
    }
    if (r < 0)
        return -1;
    isector->zt_restoreLevel(*level);
    return r;
}

// A negative r lets the post callback decide; any other r is final and skips the callback. The
// level is restored after the callback, so the callback still sees this node's active segments.
int ztNode::zt_isectLeave(_ztIsector *isector, int level, int r)
{
    if (r < 0)
        r = zt_isectCallback(isector, true);
    isector->zt_restoreLevel(level);
    return r < 0 ? ZTTRAV_NEXT : r;
}

int ztNode::zt_isectGeometry(_ztIsector *isector, uint32_t segs, unsigned int modeBits,
                             void (*body)(ztSegSet *set, void *ctx), void *ctx)
{
    // Both marks belong to one visit. Left over from the node before, they would make this node's
    // hits pass as already having their path and tags.
    isector->pathCopied = 0;
    isector->segsTagged = 0;
    int level;
    const int r = zt_isectEnter(isector, true, &level);
    if (r >= 0)
        return r;
    // Segments already terminated, or missing the bound, meet nothing.
    segs &= *isector->activeTop;
    // The body runs only if the mode asks for this kind of geometry and a segment is left. A stop
    // leaves at once, without the post callback.
    if ((isector->mode & modeBits) && segs &&
        ztGeode::zt_isectPrepared(isector, segs, body, ctx) == ZTTRAV_STOP) {
        isector->zt_restoreLevel(level);
        return ZTTRAV_STOP;
    }
    return zt_isectLeave(isector, level, -1);
}

int ztNode::nb_intersect(_ztIsector *isector)
{
    int level;
    const int r = zt_isectEnter(isector, true, &level);
    return r >= 0 ? r : zt_isectLeave(isector, level, -1);
}

// Returns 0 as soon as one segment meets the bound, leaving later ones untested in the mask. With
// mask 0b111, segment 0 missing and segment 1 hitting, the mask becomes 0b110 and segment 2 is
// never looked at. The answer 1 means that nothing is left to intersect.
int ztNode::zt_isectBoundTest(_ztIsector *isector)
{
    // The cylinder stands for the whole set of segments, so one test against it can spare the
    // single ones.
    if ((isector->mode & ZTSS_CYLINDER) && isector->cylTop &&
        bound.contains(isector->cylTop) == ZTVOL_OUTSIDE)
        return 1;
    uint32_t *mask = isector->activeTop;
    const ztSegSet *set = isector->segSetTop;
    int answer = 1;
    forSlots(mask, [&](int s) {
        const ztSeg &seg = set->segments[s];
        if (seg.length <= isectEta) {
            // A segment clipped down to nothing is cleared on every level, so it stays out for the
            // rest of the walk. A segment that only misses this bound is cleared on the top level
            // and is back for the next node.
            isector->zt_clearAllLevels(bit(s));
            return true;
        }
        if (bound.isect(&seg, NULL, NULL)) {
            answer = 0;
            return false;
        }
        *mask &= ~bit(s);
        return true;
    });
    return answer;
}

void ztNode::zt_hitCalcNorm(ztHit *hit) const
{
    // On a sphere the outward normal runs from the centre through the hit point.
    hit->normal = hit->point - bound.center;
    hit->normal.normalize();
    hit->status |= ZTHITF_NORMAL;
}

// Makes hit records for the points where segments enter and leave the bounding sphere. The answer
// is 0 to go on, 1 to be done with this node and 2 to stop the whole walk. Unlike in
// zt_isectBoundTest, a segment that misses keeps its bit.
int ztNode::zt_isectFullTest(_ztIsector *isector)
{
    if ((isector->mode & ZTSS_CYLINDER) && isector->cylTop &&
        bound.contains(isector->cylTop) == ZTVOL_OUTSIDE)
        return 1;
    ztHit *scratch = isector->scratch;
    if (scratch == NULL)
        return 0;
    const unsigned int mode = isector->mode;
    uint32_t *mask = isector->activeTop;
    // The path of this visit's hits, copied once per visit.
    isector->pathCopied = 0;
    int answer = 0;
    forSlots(mask, [&](int s) {
        ztSeg &seg = isector->segSetTop->segments[s];
        if (seg.length <= isectEta) {
            isector->zt_clearAllLevels(bit(s));
            return true;
        }
        float d[2];
        const int r = bound.isect(&seg, &d[0], &d[1]);
        if (r == ZTVOL_OUTSIDE)
            return true;
        // Both distances in d are measured along the segment as it was at the test. The copy keeps
        // them valid when an accepted entry point changes the segment on the stack.
        const ztSeg original = seg;
        scratch->status = ZTHITF_HIT | ZTHITF_POINT;
        if (isector->matDepth > 0) {
            scratch->status |= ZTHITF_MATRIX;
            isector->getMat(scratch->matrix);
        } else {
            scratch->matrix.makeIdent();
        }
        scratch->segSet = isector->segSetBase;
        scratch->seg = original;
        scratch->segIndex = s;
        scratch->node = this;
        scratch->nodeName = name;
        if (isector->pathHolder && !isector->pathCopied) {
            isector->pathHolder->reset();
            for (int i = 0; i < isector->nodeStackDepth; i++)
                isector->pathHolder->add(isector->nodeAtDepth[i]);
            isector->pathCopied = 1;
        }
        ztHit *record = isector->hits[s];
        scratch->setUserData(record ? record->getUserData() : NULL);
        // End 0 is the entry point, end 1 the exit. A segment of length 10 starting at x = -5
        // along x, through a sphere of radius 2 at the origin, has d = 3 and 7, so the points are
        // at x = -2 and x = 2. A segment that begins or ends inside has no such crossing at that
        // end.
        for (int end = 0; end < 2; end++) {
            if (end == 0 && ((mode & ZTSS_NO_ENTRY) || (r & ZTVOL_BEGIN_INSIDE)))
                continue;
            if (end == 1 && ((mode & ZTSS_NO_EXIT) || (r & ZTVOL_END_INSIDE)))
                continue;
            const float t = d[end];
            scratch->status &= ~ZTHITF_NORMAL;
            scratch->point = original.pos + original.dir * t;
            if (mode & ZTSS_NORMALS)
                zt_hitCalcNorm(scratch);
            // Without a discriminator each hit clips the segment's end, so the entry point is kept
            // if there is one. In the example above the fraction passed on is 3 / 10 = 0.3.
            const uint32_t a =
                isector->discFunc ? (uint32_t)isector->discFunc(scratch) : ZTDISC_CLIP_END;
            // An ignored hit changes neither the segment nor its record; the other end is still
            // tried.
            if (a & ZTDISC_IGNORE)
                continue;
            // The fraction is taken before the clip shortens the segment.
            isector->updateSegStack(a, original.length > 0 ? t / original.length : 0, scratch);
            // Each accepted hit overwrites the segment's record, so the record holds the last one
            // accepted.
            if (record) {
                record->status = scratch->status;
                record->seg = scratch->seg;
                record->segIndex = s;
                record->point = scratch->point;
                record->normal = scratch->normal;
                record->node = this;
                record->nodeName = name;
                record->matrix = scratch->matrix;
                if (record->path) {
                    if (isector->pathHolder)
                        copyPath(record->path, isector->pathHolder);
                    else
                        record->path->reset();
                }
            }
            // The low four bits say what ends, and ZTDISC_ALL says for whom. With it, 1 ends this
            // node and 2 the whole walk, for all segments. Without it, 1 drops this segment at the
            // current level and 2 drops it at every level.
            const uint32_t code = a & 0xf;
            if (a & ZTDISC_ALL) {
                if (code == 1) {
                    *mask = 0;
                    answer = 1;
                    return false;
                }
                if (code == 2) {
                    answer = 2;
                    return false;
                }
            } else if (code == 1) {
                *mask &= ~bit(s);
            } else if (code == 2) {
                isector->zt_clearAllLevels(bit(s));
            }
            // The exit point lies beyond the new end of the segment, so it is no longer a hit.
            if (a & ZTDISC_CLIP_END)
                break;
        }
        return true;
    });
    return answer;
}

/* ---------------- the intersection entry ---------------- */

int ztNode::zt_isect(ztSegSet *segset, ztHit **hits[], ztChannel *chan, const ztMatrix *m)
{
    if (segset == NULL || hits == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::isect() NULL %s.",
                 segset == NULL ? "ztSegSet*" : "hit array");
        return 0;
    }
    StorageLevel level;
    IsectStorage &st = *level.storage;
    _ztIsector isector(st.matrices, st.path, ZTTRAV_MAX_DEPTH);
    isector.zt_setStacks(st.segSets, st.cyls, st.nodes);
    isector.index = -1;

    // The bound tests below read the nodes' bounds, so pending changes are dealt with before the
    // walk starts.
    nb_clean(SUBTREE_DIRTY | XFORM_DIRTY, _ztCleanCountPtr);

    const int p = hitSlot();
    // Candidate hits are built in the process's last record, which belongs to no segment. A hit
    // the discriminator ignores thus leaves the segment's record untouched.
    ztHit *scratch = hitRecord(p, ZTISECT_RECORDS_PER_PROCESS - 1);
    scratch->path->reset();
    isector.scratch = scratch;
    isector.pathHolder = (segset->segMode & ZTSS_PATHS) ? static_cast<ztPath *>(scratch->path)
                                                         : NULL;
    const uint32_t active = segset->activeSegs;
    int slots = 0;
    // slots ends up as the highest active slot plus one: for active = 0b101 it is 3, and hits[1]
    // is set to NULL. Entries of hits from slots on are not written.
    for (int i = 0; i < ZT_MAX_SEGS && bit(i) <= active; i++, slots++) {
        if (!(active & bit(i))) {
            hits[i] = NULL;
            isector.hits[i] = NULL;
            continue;
        }
        // The caller gets a pointer into the pool's own list, one record followed by NULL. The
        // pool keeps ownership, and the next intersection by the same process that uses this slot
        // rewrites the record.
        ztList *list = (ztList *)(*_ztHitListList)[p * ZTISECT_LISTS_PER_PROCESS + i];
        ztHit *record = hitRecord(p, i);
        list->set(0, record);
        list->set(1, NULL);
        hits[i] = (ztHit **)list->getArray();
        // The record may hold a hit from an earlier call; a status of 0 marks the segment as
        // having hit nothing.
        record->status = 0;
        record->segSet = segset;
        record->segIndex = i;
        record->node = NULL;
        record->nodeName = NULL;
        record->path->reset();
        record->setUserData(segset->segUserData);
        isector.hits[i] = record;
    }
    isector.numSegs = slots;

    st.segSets[0] = *segset;
    isector.discFunc = segset->discriminator;
    isector.isectMask = segset->segIsectMask;
    isector.userData = segset->segUserData;
    isector.activeMasks[0] = active;
    isector.mode = (unsigned int)segset->segMode & ~(unsigned int)ZTSS_TRAV_KIND;
    if (chan == NULL)
        isector.mode |= ZTSS_NO_CHANNEL;
    isector.chan = chan;
    // Without a cylinder from the caller the flag is dropped, since the reused storage may still
    // hold one from an earlier intersection and the bound tests would rely on it.
    if ((isector.mode & ZTSS_CYLINDER) && segset->segBound)
        st.cyls[0] = *segset->segBound;
    else
        isector.mode &= ~(unsigned int)ZTSS_CYLINDER;

    // The segments are taken into the node's coordinates by the inverse of m, while m itself goes
    // on the matrix stack, where a hit record's matrix is read from.
    if (m) {
        isector.zt_pushMStack();
        isector.zt_preMultMStack(*m);
        ztMatrix inverse;
        inverse.invertAff(*m);
        if (isector.mode & ZTSS_CYLINDER)
            st.cyls[0].orthoXform(&st.cyls[0], inverse);
        ztSegSet &set = st.segSets[0];
        for (int i = 0; i < slots; i++) {
            if (!(active & bit(i)))
                continue;
            ztSeg &seg = set.segments[i];
            ztVec3 dir;
            seg.pos.xformPt(seg.pos, inverse);
            dir.xformVec(seg.dir, inverse);
            // The direction is made unit length again and its scale moves into the length, so the
            // end point stays the same. If m scales by 2, a segment of length 10 gets a direction
            // of length 0.5 and becomes 5 long. A direction that collapses to zero gives length 0,
            // which the bound tests drop.
            const float scale = dir.length();
            if (scale > 0)
                dir *= 1.0f / scale;
            seg.dir = dir;
            seg.length *= scale;
        }
    }

    nb_intersect(&isector);

    // Counts the segments that hit something, not the hits. The walk's own answer is not needed,
    // because the records carry the result.
    int n = 0;
    for (int i = 0; i < slots; i++)
        if (hits[i] && hits[i][0]->status != 0)
            n++;
    return n;
}

/* ---------------- parent paths ---------------- */

namespace {

// The path at paths[slot], reused or made, added to the count and empty.
ztPath *preparePath(ztList *paths, int slot)
{
    ztPath *path = static_cast<ztPath *>(paths->get(slot));
    if (path == NULL) {
        path = new ztPath(ZTLIST_ELT_SIZE, 4);
        paths->set(slot, path);
    } else {
        // The path at this slot already exists, so setting the count to slot + 1 makes it the last
        // one in the list.
        paths->setNum(slot + 1);
    }
    path->reset();
    return path;
}

// Climbs from node towards top, collecting ancestors in paths[slot]. Returns the slot of the next
// path to fill, so a result equal to slot means that no path was found. Each finished path leaves
// an empty one prepared behind it.
int recurParentPaths(ztNode *node, ztGroup *top, ztList *paths, int slot)
{
    ztPath *path = static_cast<ztPath *>(paths->get(slot));
    const int numParents = node->nb_getNumParents();
    // A path is complete at top or, when top is NULL, at any node without parents.
    if (node == top || (numParents == 0 && top == NULL)) {
        const int n = path->getNum();
        // The ancestors were added from the bottom up; swapping the ends turns them into
        // root-first order. A then Root becomes Root then A.
        for (int i = 0; i < n / 2; i++) {
            void *a = (*path)[i];
            (*path)[i] = (*path)[n - 1 - i];
            (*path)[n - 1 - i] = a;
        }
        preparePath(paths, slot + 1);
        return slot + 1;
    }
    // A root other than the group searched for: this branch yields no path.
    if (numParents == 0)
        return slot;
    zt::WalkLevel level(pathsWalk);
    if (!level)
        return slot;
    // The path so far, kept to start again from at each parent.
    std::vector<void *> saved(path->getArray(), path->getArray() + path->getNum());
    auto restore = [&](ztPath *p) {
        p->reset();
        for (void *e : saved)
            p->add(e);
    };
    for (int i = 0; i < numParents; i++) {
        ztGroup *parent = node->zt_getParentRef(i);
        if (parent == NULL)
            continue;
        // Fetched again for each parent, since slot moves on with every path found.
        ztPath *current = static_cast<ztPath *>(paths->get(slot));
        current->add(parent);
        const int next = recurParentPaths(parent, top, paths, slot);
        // After a failed branch the path holds that branch's ancestors, and after a successful one
        // the next path is empty. Both need the saved beginning before another parent is tried. A
        // sole parent that succeeded leaves nothing to try here, and a caller with more parents
        // restores its own beginning.
        if (next == slot || numParents >= 2)
            restore(static_cast<ztPath *>(paths->get(next)));
        slot = next;
    }
    return slot;
}

} // namespace

int ztNode::zt_findParentPaths(ztGroup *group, ztList *paths)
{
    if (paths == NULL || this == group || parents.count == 0)
        return 0;
    // New paths are appended after those already in the list, which stay as they are.
    const int first = paths->getNum();
    preparePath(paths, first);
    const int last = recurParentPaths(this, group, paths, first);
    const int n = last - first;
    if (n > 0) {
        // Drops the empty path prepared behind the last one found. The climb records ancestors
        // only, so this node is then added as the end of each new path.
        paths->setNum(paths->getNum() - 1);
        for (int i = first; i < last; i++)
            static_cast<ztPath *>(paths->get(i))->add(this);
    }
    return n;
}

/* ---------------- printing ---------------- */

int ztNode::print(unsigned int which, unsigned int verbose, const char *prefix, FILE *file) const
{
    // Cleaning and writing are not const, though printing is offered on a const node.
    ztNode *self = const_cast<ztNode *>(this);
    ztTraverser trav;
    trav.writeFile = file ? file : stderr;
    // Only the length of the prefix is used, as the starting indentation level; its text is not
    // printed.
    trav.writeLevel = prefix ? (int)strlen(prefix) : 0;
    trav.writeIndex = 0;
    trav.namePath[0] = '\0';
    self->nb_clean(SUBTREE_DIRTY | XFORM_DIRTY, _ztCleanCountPtr);
    self->nb_write(&trav, which, verbose);
    fflush(trav.writeFile);
    return 0;
}

namespace {

const char *typeNameOf(const ztNode *node)
{
    const char *n = node->getTypeName();
    return n ? n : "XXX";
}

// Appends "/name" to the traverser's name path. A name that would not
// fit (with room kept for the marker) is left out, and "/..." ends the
// path until the levels left out are written.
constexpr size_t cutMarkerLength = 4; // "/..."

void pushName(ztTraverser *trav, const char *name)
{
    char *path = trav->namePath;
    const size_t used = strlen(path);
    const size_t need = 1 + strlen(name);
    // The limit keeps room for the marker and the terminating zero after every name that goes in.
    // While one level is left out, deeper names are left out too, even short ones, so that the
    // pops match in reverse order.
    if (trav->namePathCut == 0 && used + need + cutMarkerLength < ZTTRAV_NAME_PATH_SIZE) {
        path[used] = '/';
        // need counts the slash but not the terminator, so copying need bytes from name brings
        // exactly its characters and the closing zero.
        memcpy(path + used + 1, name, need);
        return;
    }
    // The marker is written only for the first level left out; deeper ones are just counted.
    if (trav->namePathCut++ == 0)
        memcpy(path + used, "/...", cutMarkerLength + 1);
}

void popName(ztTraverser *trav, const char *name)
{
    char *path = trav->namePath;
    const size_t used = strlen(path);
    if (trav->namePathCut > 0) {
        // The marker goes when the last level left out is popped: "/a/b/..." becomes "/a/b" again.
        if (--trav->namePathCut == 0 && used >= cutMarkerLength)
            path[used - cutMarkerLength] = '\0';
        return;
    }
    // The name is taken off by its length, not by searching for a slash, so names that contain
    // slashes come off whole. It must be the name pushed last.
    const size_t need = 1 + strlen(name);
    if (used >= need)
        path[used - need] = '\0';
}

} // namespace

void ztNode::zt_preWrite(ztTraverser *trav, unsigned int, unsigned int)
{
    FILE *f = trav->writeFile;
    if (f == NULL)
        return;
    trav->zt_indent(1);
    fprintf(f, "%s ztId=%ld %p {\n", typeNameOf(this), (long)zt_getztId(), (void *)this);
    // zt_postWrite pops under the same condition, so the name must not change between the two
    // calls.
    if (name && name[0]) {
        pushName(trav, name);
        trav->zt_indent(0);
        fprintf(f, "%spath: %s\n", "  ", trav->namePath);
    }
    trav->zt_indent(0);
    fprintf(f, "%strav masks: cull=0x%x draw=0x%x isect=0x%x\n", "  ", travMask[ZTTRAV_CULL],
            travMask[ZTTRAV_DRAW], travMask[ZTTRAV_ISECT]);
    trav->zt_indent(0);
    fprintf(f, "%sbsphere: ctr(%f, %f, %f) rad=%f\n", "  ", bound.center[0], bound.center[1],
            bound.center[2], bound.radius);
    trav->zt_indent(0);
    fprintf(f, "%sNum Parents : %d\n", "  ", parents.count);
    for (int i = 0; i < parents.count; i++) {
        const ztGroup *parent = parents.get(i);
        trav->zt_indent(0);
        fprintf(f, "%s  \"%s\"=%p\n", "  ", parent && parent->name ? parent->name : "",
                (const void *)parent);
    }
    // Raised only after the node's own lines, so that what is written before zt_postWrite is
    // indented deeper. zt_postWrite lowers it before printing the closing line.
    trav->writeLevel++;
    fflush(f);
}

void ztNode::zt_postWrite(ztTraverser *trav, unsigned int, unsigned int)
{
    FILE *f = trav->writeFile;
    // Both halves return here without a file before touching the level or the name path, so the
    // two stay paired.
    if (f == NULL)
        return;
    trav->writeLevel--;
    trav->zt_indent(1);
    fprintf(f, "} %s %ld %p\n", typeNameOf(this), (long)zt_getztId(), (void *)this);
    if (name && name[0])
        popName(trav, name);
    fflush(f);
}

// The leaf form: nothing is written between the opening and the closing part.
void ztNode::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt_preWrite(trav, which, verbose);
    zt_postWrite(trav, which, verbose);
}
