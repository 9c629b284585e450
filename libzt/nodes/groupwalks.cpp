// Groups: the walks over the children (application, terrain, generic,
// cull, intersection), the traversal masks, flattening and writing.
#include <ztCuller.h>
#include <ztGroup.h>
#include <ztIsector.h>
#include <ztNotify.h>
#include <ztSCS.h>
#include <ztTraverser.h>

#include "nodes/cullvisit.h"
#include "nodes/parentdrops.h"
#include "nodes/walk.h"

namespace {

// Carries each walk from a group to its children and brings the answers back up. The application,
// generic and cull visits take the child loop as a function, so the steps around it stay the same
// whichever loop is passed in. Each recursive walk counts its depth in a guard of its own per
// thread, and a refused level leaves the children out. Shared traverser, culler and isector
// fields, such as the current node and index, are overwritten by children, so they are restored
// before the group's own later steps.
thread_local zt::WalkDepth appWalk("ztGroup::app()", "visited");
thread_local zt::WalkDepth asdWalk("ztGroup::ASDtrav()", "visited");
thread_local zt::WalkDepth travWalk("ztGroup::nb_traverse()", "visited");
thread_local zt::WalkDepth cullWalk("ztGroup::nb_cull()", "culled");
thread_local zt::WalkDepth maskWalk("ztGroup::nb_setTravMask()", "changed");
thread_local zt::WalkDepth flattenWalk("ztGroup::nb_flatten()", "flattened");
thread_local zt::WalkDepth writeWalk("ztGroup::nb_write()", "written");

// A callback's answer as its caller sees it: ZTTRAV_SKIP reads as
// ZTTRAV_NEXT.
int seen(int r) { return r == ZTTRAV_SKIP ? ZTTRAV_NEXT : r; }

} // namespace

int ztGroup::app(ztTraverser *trav) { return zt_appVisit(trav, appChildren); }

// The first answer other than ZTTRAV_NEXT ends the loop, ZTTRAV_SKIP included. If the second of
// three children answers ZTTRAV_SKIP, the third is not visited, yet the group's caller sees
// ZTTRAV_NEXT, because zt_appVisit passes the result through seen().
int ztGroup::appChildren(ztGroup *group, ztTraverser *trav)
{
    int c = ZTTRAV_NEXT;
    for (int i = 0; i < group->children.count && c == ZTTRAV_NEXT; i++)
        if (ztNode *child = group->zt_child(i))
            c = child->app(trav) & 0xf;
    return c;
}

// A nonzero pre answer ends the visit before the children and the post callback. A child's answer
// does not: post still runs, and its own nonzero answer replaces the child's. With post answering
// 0, a child's ZTTRAV_STOP is returned.
int ztGroup::zt_appVisit(ztTraverser *trav, ChildWalk walk)
{
    if (!(trav->travMask[ZTTRAV_APP] & travMask[ZTTRAV_APP]) || !(flags & NEEDS_APP))
        return ZTTRAV_NEXT;
    trav->node = this;
    trav->appVisits++;
    const _ztCallback::Entry *cb = callbacks ? &callbacks->trav[ZTTRAV_APP] : NULL;
    if (cb && (trav->statsMode & ZTTRAV_COUNT_CALLBACKS))
        trav->callbackCount += (cb->pre != NULL) + (cb->post != NULL);
    if (cb && cb->pre) {
        const int r = cb->pre(trav, cb->data) & 0xf;
        if (r)
            return seen(r);
    }
    // Stays ZTTRAV_NEXT when the depth guard refuses, so post then runs as after an uneventful
    // walk.
    int c = ZTTRAV_NEXT;
    if (zt::WalkLevel level{appWalk})
        c = walk(this, trav);
    trav->node = this;
    if (cb && cb->post) {
        const int p = cb->post(trav, cb->data) & 0xf;
        if (p)
            return seen(p);
    }
    return seen(c);
}

// No masks or callbacks here: the NEEDS_ASD flag alone decides whether the children are visited.
int ztGroup::ASDtrav(ztTraverser *trav)
{
    if (!(flags & NEEDS_ASD))
        return ZTTRAV_NEXT;
    zt::WalkLevel level(asdWalk);
    if (!level)
        return ZTTRAV_NEXT;
    for (int i = 0; i < children.count; i++)
        if (ztNode *child = zt_child(i))
            if (const int r = child->ASDtrav(trav) & 0xf)
                return seen(r);
    return ZTTRAV_NEXT;
}

int ztGroup::nb_traverse(ztTraverser *trav) { return zt_traverseVisit(trav, traverseChildren); }

int ztGroup::traverseChildren(ztGroup *group, ztTraverser *trav)
{
    for (int i = 0; i < group->children.count; i++)
        if (ztNode *child = group->zt_child(i))
            if (const int r = child->nb_traverse(trav) & 0xf)
                return r;
    return ZTTRAV_NEXT;
}

// In contrast to the application visit, a child's nonzero answer returns at once and postNodeFunc
// is not called for this group.
int ztGroup::zt_traverseVisit(ztTraverser *trav, ChildWalk walk)
{
    if (trav->preNodeFunc) {
        trav->node = this;
        if (const int r = trav->preNodeFunc(trav) & 0xf)
            return seen(r);
    }
    // The level lasts only for this statement, so it is released before the post function runs.
    if (zt::WalkLevel level{travWalk})
        if (const int r = walk(this, trav))
            return seen(r);
    if (trav->postNodeFunc) {
        trav->node = this;
        const int p = trav->postNodeFunc(trav) & 0xf;
        return p <= ZTTRAV_SKIP ? ZTTRAV_NEXT : p;
    }
    return ZTTRAV_NEXT;
}

int ztGroup::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    return zt_cullGroup(mode, parentResult, culler, ZTSTATS_NODE_GROUP, NULL);
}

namespace {

// Culls child (of the given id) in the parent's mode and test result,
// with the culler's path holding it, as the application's copy when there
// is one. The path is kept in place without a call per child while it
// has room and holds no references.
inline int cullInPath(ztNode *child, int id, int mode, int result, _ztCuller *culler)
{
    ztUpdatable *appCopy = _ztIdLookup(_ztAppBuffer, id);
    ztList &path = culler->path;
    const int saved = path.num;
    void *entry = appCopy ? appCopy : child;
    // With arrayLen 4, a path of 3 entries is written in place at slot 3, while a path of 4 has no
    // free slot and goes through add().
    if (saved < path.arrayLen && !path.holdsRefs())
        path.array[path.num++] = entry;
    else
        path.add(entry);
    const int r = child->nb_cull(mode, result, culler);
    if (saved <= path.arrayLen)
        path.num = saved;
    else
        path.setNum(saved);
    return r;
}

} // namespace

// Answers true only when a child answered ZTTRAV_STOP.
bool ztGroup::cullChildren(ztGroup *group, const CullVisit &v, _ztCuller *culler)
{
    // While following a path, only the child it names is culled; an index outside the list culls
    // none and does not stop the walk.
    if (culler->following) {
        const int i = culler->zt_nextInPath(group);
        return i >= 0 && i < group->children.count &&
               group->zt_cullChild(i, v, culler) == ZTTRAV_STOP;
    }
    // The slower route through zt_cullChild keeps the culler's index and node right for this
    // group's callbacks.
    if (v.special) {
        for (int i = 0; i < group->children.count; i++)
            if (group->zt_cullChild(i, v, culler) == ZTTRAV_STOP)
                return true;
        return false;
    }
    // A group without callbacks keeps no index or node for its children.
    for (int i = 0; i < group->children.count; i++) {
        const int id = group->children.getId(i);
        if (ztNode *child = zt::resolveNode(id))
            if (cullInPath(child, id, v.mode, v.result, culler) == ZTTRAV_STOP)
                return true;
    }
    return false;
}

int ztGroup::zt_cullVisit(int mode, int parentResult, _ztCuller *culler, int statsEntry,
                          CullWalk walk, const CullXform *xform)
{
    CullVisit v;
    v.xform = xform;
    const int entered = zt_cullEnterInline(mode, parentResult, culler, statsEntry, v);
    // An answer of 0 or more means the node is already settled and no transform was pushed by the
    // inline enter, so leave must not run. Only -1 goes on, with v filled in.
    if (entered >= 0)
        return entered;
    // Bit 2 of the mode asks for sorting: mode 3 gives 1, mode 1 gives 0.
    const int sort = (v.mode & 2) ? 1 : 0;
    culler->setSortEnable(sort);
    bool stopped = false;
    zt::WalkLevel level(cullWalk);
    // The culler's path holds the levels the walk may reach.
    if (level && culler->path.getNum() >= ZTTRAV_MAX_DEPTH)
        cullWalk.report();
    else if (level)
        stopped = walk(this, v, culler);
    // Children set the sort switch for themselves, so the group's own value is put back before
    // leaving.
    culler->setSortEnable(sort);
    // Reached even when the depth limits kept the walk from running, so that a transform pushed on
    // entry is popped again.
    return zt_cullLeaveInline(culler, v, stopped);
}

// The index is not checked here: callers must pass one inside the child list.
int ztGroup::zt_cullChild(int i, const CullVisit &v, _ztCuller *culler)
{
    const int id = children.getId(i);
    ztNode *child = zt::resolveNode(id);
    if (child == NULL)
        return ZTTRAV_NEXT;
    int savedIndex = 0;
    if (v.special) {
        savedIndex = culler->index;
        culler->index = i;
    }
    const int r = cullInPath(child, id, v.mode, v.result, culler);
    if (v.special) {
        culler->index = savedIndex;
        // The child may have left itself as the node; callbacks that follow belong to this group.
        culler->node = this;
    }
    return r;
}

int ztGroup::nb_intersect(_ztIsector *isector)
{
    int level;
    int r = zt_isectEnter(isector, false, &level);
    // A negative answer from enter means go on; any other is final and returns without
    // zt_isectLeave.
    if (r >= 0)
        return r;
    // r doubles as the loop's condition: it stays negative until a child stops the walk, and leave
    // learns from it which of the two happened.
    for (int i = 0; i < children.count && r < 0; i++)
        if (zt_isectChild(i, isector))
            r = ZTTRAV_STOP;
    return zt_isectLeave(isector, level, r);
}

bool ztGroup::zt_isectChild(int i, _ztIsector *isector)
{
    ztNode *child = zt_child(i);
    if (child == NULL)
        return false;
    const int savedIndex = isector->index;
    isector->index = i;
    const bool stop = child->nb_intersect(isector) == ZTTRAV_STOP;
    // Index and node are put back even after a stop, because the group's leave step still follows.
    isector->index = savedIndex;
    isector->node = this;
    return stop;
}

// Changes the children first and the group last, so that ZTTRAV_SET_FROM_CHILDREN combines masks
// that this same call has already updated.
void ztGroup::nb_setTravMask(int which, unsigned int mask, int setMode, int bitOp)
{
    if ((setMode & ZTTRAV_IS_CACHE) && which != ZTTRAV_ISECT) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGroup::setTravMask() ZTTRAV_IS_CACHE only valid when setting ZTTRAV_ISECT");
        setMode &= ~ZTTRAV_IS_CACHE;
    }
    const bool descend = (setMode & ZTTRAV_SET_DESCEND) != 0;
    if (descend || (setMode & (ZTTRAV_IS_CACHE | 256))) {
        zt::WalkLevel level(maskWalk);
        if (level) {
            // A descending call may leave out the group itself, but everything below must change,
            // so ZTTRAV_SET_SELF is added for the children.
            const int childMode = descend ? setMode | ZTTRAV_SET_SELF : setMode;
            for (int i = 0; i < children.count; i++)
                if (ztNode *child = zt_child(i))
                    child->nb_setTravMask(which, mask, childMode, bitOp);
        }
    }
    if (!(setMode & ZTTRAV_SET_SELF))
        return;
    if (!(setMode & ZTTRAV_SET_FROM_CHILDREN)) {
        ztNode::nb_setTravMask(which, mask, ZTTRAV_SET_SELF, bitOp);
        return;
    }
    // The first mask is taken as it is, since an AND starting from 0 could only give 0. Child
    // masks 0x3 and 0x6 combine to 0x7 with ZTBITOP_OR, to 0x6 with ZTBITOP_SET, where the last
    // child wins, and to 0x2 otherwise.
    bool first = true;
    unsigned int combined = 0;
    for (int i = 0; i < children.count; i++) {
        const ztNode *child = zt_child(i);
        if (child == NULL)
            continue;
        const unsigned int m = child->nb_getTravMask(which);
        if (first)
            combined = m;
        else if (bitOp == ZTBITOP_SET)
            combined = m;
        else if (bitOp == ZTBITOP_OR)
            combined |= m;
        else
            combined &= m;
        first = false;
    }
    // Without a single resolved child the group's mask stays unchanged. The combined value is
    // stored with ZTBITOP_SET because bitOp has already been applied.
    if (!first)
        ztNode::nb_setTravMask(which, combined, ZTTRAV_SET_SELF, ZTBITOP_SET);
}

// Each child's answer decides its slot: nonzero means it kept its own coordinates, and 0 means it
// is flattened, with trav->node naming the node that should stand there.
int ztGroup::nb_flatten(ztTraverser *trav)
{
    zt::WalkLevel level(flattenWalk);
    if (level) {
        for (int i = 0; i < children.count; i++) {
            ztNode *child = zt_child(i);
            if (child == NULL)
                continue;
            // A group shared with other parents is flattened in a copy of
            // its own, so theirs stays as it is. Each change is made in
            // slot i, where the child is.
            if (child->isOfType(classType) && zt::parentsLeft(child) >= 2) {
                ztNode *clone = child->nb_clone();
                // Only a clone that really took the slot is flattened in place of the child.
                if (clone && clone != child && zt_replaceChildAt(i, clone))
                    child = clone;
            }
            const int r = child->nb_flatten(trav);
            // With an empty matrix stack there is no transform above the child to preserve, so no
            // wrapper is needed.
            if (r != 0 && trav->matDepth >= 1) {
                // The child keeps its own coordinates under a transform
                // node holding what lies above it.
                ztMatrix m;
                trav->getMat(m);
                ztSCS *scs = new ztSCS(&m);
                // Replacing the slot may give up the last hold on the child; this reference keeps
                // it alive until the new node has taken it.
                child->ref();
                if (zt_replaceChildAt(i, scs))
                    scs->nb_addChild(child);
                child->unref();
            } else if (r == 0 && trav->node && trav->node != child) {
                zt_replaceChildAt(i, trav->node);
            }
        }
    }
    // Names the group as its own result, so a parent group's test against its child finds them
    // equal and leaves the slot alone.
    trav->node = this;
    return 0;
}

void ztGroup::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt_preWrite(trav, which, verbose);
    zt_writeChildren(trav, which, verbose);
    zt_postWrite(trav, which, verbose);
}

void ztGroup::zt_writeChildren(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    if (trav->writeFile) {
        trav->zt_indent(0);
        // Counts list entries, including those whose child cannot be resolved, and is printed even
        // when the children themselves are not written.
        fprintf(trav->writeFile, "Num Children: %d\n", children.count);
    }
    if (which & 32) {
        zt::WalkLevel level(writeWalk);
        if (level) {
            const int saved = trav->writeIndex;
            for (int i = 0; i < children.count; i++) {
                // Set from the slot, so a missing child leaves a gap: with slot 1 unresolved, the
                // others are written under 0 and 2.
                trav->writeIndex = i;
                if (ztNode *child = zt_child(i))
                    child->nb_write(trav, which, verbose);
            }
            // The group's own index is needed again by zt_postWrite and by its parent.
            trav->writeIndex = saved;
        }
    }
}
