// Groups: the child list and its operations, the bound around the
// children, cleaning, copies and clones.
#include <ztGroup.h>
#include <ztNotify.h>
#include <ztSequence.h>
#include <ztTraverser.h>

#include "nodes/parentdrops.h"
#include "nodes/slots.h"
#include "nodes/walk.h"
#include "runtime/classes.h"
#include "runtime/merge.h"

#include <limits.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

// Holds an ordered list of children by id and keeps it in step with the children's own parent
// lists. An edit first has the child accept the group as parent, then changes the list, marks the
// group dirty and queues the list for other buffers. Cleaning runs from the children upward, since
// a group's bound and its app and ASD flags derive from theirs. Buffer copies carry the same ids
// but do not own the children, so their destruction leaves them alone. Deletion works through an
// explicit stack, while cleaning, cloning and finding recurse under a depth guard.
ztType *ztGroup::classType = NULL;

namespace {

// One guard for each kind of recursive walk and each thread, so walks of different kinds or
// threads do not count against each other.
thread_local zt::WalkDepth cleanWalk("ztGroup::nb_clean()", "cleaned");
thread_local zt::WalkDepth cloneWalk("ztGroup::nb_clone()", "cloned");
thread_local zt::WalkDepth findWalk("ztGroup::nb_find()", "searched");

// What a change of the child list marks dirty on the group.
constexpr uint64_t childChange =
    ztNode::SUBTREE_DIRTY | ztNode::BOUND_DIRTY | ztNode::LSOURCES_DIRTY | ztNode::CACHES_DIRTY;

// A deletion releasing a subgraph: per group being released, the index of
// its next child. The release keeps this stack instead of recursing, so a
// graph of any depth, or one holding a cycle, is released.
struct Release {
    ztGroup *group;
    int index;
};
// Non-NULL while a release runs on this thread. A checkDelete called meanwhile adds its group to
// this stack and returns.
thread_local std::vector<Release> *releasing = NULL;

// The group's child operations as a merge applies them.
ztGroup *group(void *p) { return static_cast<ztGroup *>(p); }
ztNode *node(void *p) { return static_cast<ztNode *>(p); }

const _ztMergeOps groupMergeOps = {
    [](void *g, int i, void *c) { return group(g)->nb_insertChild(i, node(c)); },
    [](void *g, void *c) { return group(g)->nb_removeChild(node(c)); },
    [](void *g, void *c) { return group(g)->nb_addChild(node(c)); },
    [](void *g, void *o, void *n) { return group(g)->nb_replaceChild(node(o), node(n)); },
};

} // namespace

void ztGroup::init()
{
    if (classType)
        return;
    ztNode::init();
    classType = _ztClassType(ZT_CLASS_GROUP);
    _ztSetMergeOps(ZT_MERGE_GROUP, &groupMergeOps);
}

ZT_CLASS_INIT(ZT_CLASS_GROUP, ztGroup::init)

ztGroup::ztGroup() : ztGroup(_ztCurrentBuffer) {}

// A group made this way owns its children, and its destructor lets go of them.
ztGroup::ztGroup(ztBuffer *buffer) : ztNode(buffer), children(2), ownsChildren(1)
{
    if (classType == NULL)
        init();
    setType(classType);
}

// A buffer copy lists the same children without owning them, so its destructor must not remove any
// parent entry.
ztGroup::ztGroup(const ztGroup *src, ztBuffer *buffer)
    : ztNode(src, buffer), children(2), ownsChildren(0)
{
    setType(classType);
    zt_copy(src, 0);
}

ztGroup::~ztGroup()
{
    if (!ownsChildren)
        return;
    for (int i = children.count - 1; i >= 0; i--) {
        ztNode *child = zt_child(i);
        // The entry leaves the list before its child is released, so nothing called from the
        // release finds it there. Going from the end means no other entry has to move.
        children.count = i;
        if (child && child->zt_removeParent(this) && child->getRef() <= 0)
            child->checkDelete();
    }
}

/* ---------------- children ---------------- */

ztNode *ztGroup::zt_child(int i) const { return zt::resolveNode(children.getId(i)); }

ztNode *ztGroup::nb_getChild(int i) const
{
    if (i < 0 || i >= children.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetChild() index %ld out of range %ld,%ld.\n",
                 (long)i, 0L, (long)children.count - 1);
        return NULL;
    }
    return children.getApp(i);
}

int ztGroup::zt_getChildRef(int i) const
{
    if (i < 0 || i >= children.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetChildRef() index %ld out of range %ld,%ld.\n",
                 (long)i, 0L, (long)children.count - 1);
        return 0;
    }
    return children.getId(i);
}

// NULL, or the group itself (any buffer's copy of it), cannot be a child.
bool ztGroup::zt_isBadChild(const ztNode *child) const
{
    return child == NULL || child->zt_getztId() == zt_getztId();
}

// Common end of the operations that add a child.
void ztGroup::zt_childAdded(const ztNode *child)
{
    // Bits 8 to 14 of the child's flags are passed up to the group. Child flags of 0x8300 shift to
    // 0x83, are masked to 0x03 and return as 0x300, bit 15 being dropped.
    zt_dirty((((child->flags >> 8) & 0x7f) << 8) | childChange);
    zt_addUpdate(UPDATE_CHILDREN);
}

int ztGroup::nb_addChild(ztNode *child)
{
    if (zt_isBadChild(child)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztAddChild: Bad child %p.", (void *)child);
        return 0;
    }
    // The child is asked first; if it refuses, the list has not been touched.
    if (child->zt_addParent(this) <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztAddChild: Child %p is root node.", (void *)child);
        return 0;
    }
    children.append(child);
    zt_childAdded(child);
    return 1;
}

int ztGroup::nb_insertChild(int index, ztNode *child)
{
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > children.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztInsertChild: Bad index %ld.", (long)index);
        return 0;
    }
    if (zt_isBadChild(child)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztInsertChild: Bad child %p", (void *)child);
        return 0;
    }
    if (child->zt_addParent(this) <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztInsertChild: Child %p is root node.",
                 (void *)child);
        return 0;
    }
    children.insert(index, child);
    zt_childAdded(child);
    return 1;
}

// Fails without a message. An index equal to the count appends and any lower one overwrites that
// slot.
int ztGroup::nb_setChild(int index, ztNode *child)
{
    if (zt_isBadChild(child) || index < 0 || index > children.count)
        return 0;
    if (child->zt_addParent(this) <= 0)
        return 0;
    // Read before the slot is overwritten; -1 stands for no earlier child.
    const int previous = index < children.count ? children.getId(index) : -1;
    children.set(index, child);
    // The old link goes after the new one was made. If the slot already held this child, it
    // briefly lists the group twice and ends with the single entry it had.
    if (previous >= 0)
        if (ztNode *old = zt::resolveNode(previous))
            old->zt_removeParent(this);
    zt_childAdded(child);
    return 1;
}

int ztGroup::nb_searchChild(const ztNode *node) const
{
    if (node == NULL)
        return -1;
    // An entry met from the back is the node's only one when the node
    // lists this group once among its parents.
    const int id = node->zt_getztId(), self = zt_getztId();
    // Parents are read from the copy that the id resolves to, or from the node passed in when
    // there is none.
    const ztNode *copy = zt::resolveNode(id);
    const _ztGroupList &parents = (copy ? copy : node)->parents;
    return zt::firstSlot(children, id, parents.count, [&] {
        // Counting stops at the second entry, since all that matters is whether there is exactly
        // one.
        int entries = 0, i = 0;
        for (; i < parents.count && entries < 2; i++)
            entries += parents.getId(i) == self;
        _ztCountListWork(i);
        return entries == 1;
    });
}

int ztGroup::nb_removeChild(ztNode *child)
{
    if (zt_isBadChild(child)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztRemoveChild: Bad child %p.", (void *)child);
        return 0;
    }
    // Only the first matching entry goes; a child listed twice keeps its other entry and one
    // parent link.
    const int i = nb_searchChild(child);
    if (i < 0)
        return 0;
    children.zt_orderedRemoveIndex(i);
    child->zt_removeParent(this);
    zt_dirty(childChange);
    zt_addUpdate(UPDATE_CHILDREN);
    return 1;
}

// Removes the entries whose byte in drop is nonzero, in one pass. Returns how many went, or -1 for
// a sequence, whose times have to move along with its children.
int ztGroup::zt_removeChildrenAt(const unsigned char *drop, int n)
{
    if (ztIsOfType(this, ztSequence::getClassType()))
        return -1;
    if (drop == NULL)
        return 0;
    // drop covers only the first n entries; those after it are kept.
    if (n > children.count)
        n = children.count;
    // Kept ids slide down over dropped ones. Five children with drop bytes 0,1,0,1 keep entries 0,
    // 2 and 4, giving kept 3 and removed 2.
    int kept = 0, removed = 0;
    for (int i = 0; i < children.count; i++) {
        const int id = children.getId(i);
        if (i < n && drop[i]) {
            // An id that no longer resolves has no parent link to undo, but its entry is still
            // removed.
            if (ztNode *old = zt::resolveNode(id))
                old->zt_removeParent(this);
            removed++;
            continue;
        }
        children.elements[kept++] = id;
    }
    _ztCountListWork(children.count);
    // No change, so nothing is marked dirty and no update is queued.
    if (removed == 0)
        return 0;
    children.count = kept;
    zt_dirty(childChange);
    zt_addUpdate(UPDATE_CHILDREN);
    return removed;
}

// Inserts the accepted nodes in their given order and returns their number, which may be less than
// n. Sequences are refused with -1.
int ztGroup::zt_insertChildrenAt(int index, ztNode *const *nodes, int n)
{
    if (ztIsOfType(this, ztSequence::getClassType()))
        return -1;
    if (index < 0 || index > children.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztInsertChild: Bad index %ld.", (long)index);
        return 0;
    }
    if (nodes == NULL || n <= 0)
        return 0;
    const int before = children.count;
    // Added as long long, because the sum could overflow an int before the test.
    if ((long long)before + n >= INT_MAX) {
        _ztListOutOfBounds();
        return 0;
    }
    // Room for them all first: the list is moved once, not once a node.
    children.setNum(before + n);
    // The list did not grow to the size asked for, so the old count is put back and nothing is
    // inserted.
    if (children.count != before + n) {
        children.count = before;
        return 0;
    }
    // The old count returns while the new ids are written behind it, so the list reads as
    // unchanged until the last step.
    children.count = before;
    int added = 0;
    for (int k = 0; k < n; k++) {
        ztNode *child = nodes[k];
        // A bad node is passed over and the others still go in.
        if (zt_isBadChild(child)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztInsertChild: Bad child %p", (void *)child);
            continue;
        }
        if (child->zt_addParent(this) <= 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztInsertChild: Child %p is root node.",
                     (void *)child);
            continue;
        }
        // Past the count until they all go in.
        children.elements[before + added++] = child->zt_getztId();
        zt_childAdded(child);
    }
    // Brings the new ids from the end to their place. With A B C and X Y inserted at 1, the
    // elements A B C X Y become A X Y B C.
    std::rotate(children.elements + index, children.elements + before,
                children.elements + before + added);
    _ztCountListWork(before + added - index);
    children.count = before + added;
    return added;
}

int ztGroup::nb_replaceChild(ztNode *oldChild, ztNode *newChild)
{
    if (zt_isBadChild(oldChild)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztReplaceChild: Bad old child %p.", (void *)oldChild);
        return 0;
    }
    if (zt_isBadChild(newChild)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztReplaceChild: Bad new child %p.", (void *)newChild);
        return 0;
    }
    const int i = nb_searchChild(oldChild);
    return i < 0 ? 0 : zt_replaceSlot(i, oldChild, newChild);
}

int ztGroup::zt_replaceChildAt(int i, ztNode *newChild)
{
    if (i < 0 || i >= children.count)
        return 0;
    if (zt_isBadChild(newChild)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztReplaceChild: Bad new child %p.", (void *)newChild);
        return 0;
    }
    // zt_child gives NULL for an id that no longer resolves, which zt_replaceSlot allows for.
    return zt_replaceSlot(i, zt_child(i), newChild);
}

int ztGroup::zt_replaceSlot(int i, ztNode *oldChild, ztNode *newChild)
{
    // The new child is linked first, so a refusal leaves the old one in its slot with its parent
    // entry intact.
    if (newChild->zt_addParent(this) <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztReplaceChild: Child %p is root node.",
                 (void *)newChild);
        return 0;
    }
    // A flattening under way drops the old entry when it ends.
    if (oldChild)
        zt::dropParent(oldChild, this);
    children.set(i, newChild);
    zt_childAdded(newChild);
    return 1;
}

// Only queues the operation with the current buffer; neither the group nor the child is changed
// here. Returns 1 when queued, and 0 for a bad child, no current buffer or a refused request.
int ztGroup::zt_onBehalfOfBuffer(ztNode *child, const char *op, int code)
{
    if (zt_isBadChild(child)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Bad child %p.", op, (void *)child);
        return 0;
    }
    if (_ztCurrentBuffer == NULL || _ztCurrentBuffer->zt_addMergeUpdate(code, this, child) < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Bad current ztBuffer %p\n", op,
                 (void *)_ztCurrentBuffer);
        return 0;
    }
    return 1;
}

int ztGroup::nb_bufferAddChild(ztNode *child)
{
    return zt_onBehalfOfBuffer(child, "ztBufferAddChild", 10);
}

int ztGroup::nb_bufferRemoveChild(ztNode *child)
{
    return zt_onBehalfOfBuffer(child, "ztBufferRemoveChild", 11);
}

/* ---------------- deletion ---------------- */

int ztGroup::checkDelete()
{
    if (getRef() > 0)
        return 0;
    if (zt_isDeletionQueued())
        return 1;
    ztNode::checkDelete();
    // A release is already running, so the group joins its stack. The outer loop then takes up
    // this group before going on with its parent.
    if (releasing) {
        try {
            releasing->push_back({this, 0});
        } catch (const std::bad_alloc &) {
            // Its children stay listed: its destruction releases them.
        }
        return 1;
    }
    // Each child is let go of in order, its list entry left in place until
    // the group is done, so that a wide group costs what its children do;
    // the parent entries of shared children go when the release ends.
    zt::ParentDrops drops;
    std::vector<Release> stack;
    try {
        stack.push_back({this, 0});
    } catch (const std::bad_alloc &) {
        return 1;
    }
    // Points at a local vector, so it has to be NULL again before this call returns.
    releasing = &stack;
    while (!stack.empty()) {
        // Group and index are copied out and the index advanced beforehand: checkDelete below may
        // push onto the stack and move its storage, which would invalidate a reference into it.
        ztGroup *group = stack.back().group;
        const int i = stack.back().index++;
        if (i >= group->children.count) {
            // The list is tidied only now, after its last child, because the indexes on the stack
            // count on entries staying where they are.
            group->zt_endRelease();
            stack.pop_back();
            continue;
        }
        ztNode *child = group->zt_child(i);
        if (child == NULL)
            continue;
        // This group is the last parent and holds the last reference, so the child is about to go
        // and its pending update is dropped.
        if (zt::parentsLeft(child) == 1 && child->getRef() <= 1)
            child->flags &= ~NEEDS_UPDATE;
        // The group's hold goes first, since checkDelete keeps any node that still has references.
        zt::releaseParent(child, group);
        // A child group pushes its own children, released before the
        // rest of this group's.
        child->checkDelete();
    }
    releasing = NULL;
    return 1;
}

void ztGroup::zt_endRelease()
{
    // Entry k of those left, when the entries before it have gone, was at
    // index k as nb_removeChild took it; a sequence's time there went when
    // its times outnumbered the children left, as nb_removeChild has it.
    ztSequence *seq = ztIsOfType(this, ztSequence::getClassType())
                          ? static_cast<ztSequence *>(this)
                          : NULL;
    const int n = children.count, times = seq ? seq->times.count : 0;
    // kept is both the write position and the index an entry would have had once those before it
    // were gone; left counts the entries remaining at that moment.
    int kept = 0, left = n;
    int read = 0, written = 0; // the times passed and the times kept
    for (int i = 0; i < n; i++) {
        const int id = children.getId(i);
        // An id that does not resolve was never released by the loop, so it stays, together with
        // its time if it has one.
        if (zt::resolveNode(id) == NULL) {
            children.elements[kept++] = id;
            if (read < times)
                seq->times.elements[written++] = seq->times.elements[read++];
            continue;
        }
        left--;
        // Times not yet dropped. For three released children and two times, the first removal
        // leaves 2 children and 2 times and drops none; the second and third drop one each.
        const int timesLeft = written + times - read;
        if (kept < timesLeft && timesLeft > left)
            read++;
    }
    _ztCountListWork(n);
    if (kept == n)
        return;
    children.count = kept;
    zt_dirty(childChange);
    zt_addUpdate(UPDATE_CHILDREN);
    if (read > written) {
        // Closes the gap between the times kept and those not read. The two ranges can overlap,
        // hence memmove.
        memmove(seq->times.elements + written, seq->times.elements + read,
                sizeof(float) * (size_t)(times - read));
        seq->times.count = written + times - read;
        seq->zt_addUpdate(ztSequence::UPDATE_TIMES);
    }
}

/* ---------------- bound and cleaning ---------------- */

void ztGroup::zt_calcChildBSphere(ztSphere *sphere) const
{
    // The children's spheres are gathered into storage kept for the next
    // bound, so that a steady scene allocates nothing.
    thread_local std::vector<const ztSphere *> spheres;
    // Clearing keeps the capacity. The children's bounds must already be up to date, which
    // nb_clean sees to by cleaning them first.
    spheres.clear();
    for (int i = 0; i < children.count; i++)
        if (const ztNode *child = zt_child(i))
            spheres.push_back(&child->bound);
    // A child's sphere that is not finite takes no part (around leaves it
    // out, even when it is the only one).
    sphere->around(spheres.data(), (int)spheres.size());
}

void ztGroup::zt_cleanChildren(uint64_t bits, float *stats)
{
    zt::WalkLevel level(cleanWalk);
    // The guard refused another level, so this branch is left as it is.
    if (!level)
        return;
    for (int i = children.count - 1; i >= 0; i--) {
        ztNode *child = zt_child(i);
        // A child without any of the bits is skipped along with all that is below it.
        if (child && (child->flags & bits))
            child->nb_clean(bits, stats);
    }
}

void ztGroup::nb_clean(uint64_t bits, float *stats)
{
    if (!(flags & bits))
        return;
    if (stats)
        stats[ZTSTATS_NODE_GROUP] += 1.0f;
    // Children go first: the bound below is made from theirs, and needsApp and needsASD read their
    // flags.
    zt_cleanChildren(bits, stats);
    uint64_t rest = bits;
    if (bits & (SUBTREE_DIRTY | BOUND_DIRTY)) {
        // A static bound is not recomputed, though its dirty bits are cleared all the same.
        if ((flags & BOUND_DIRTY) && !(flags & STATIC_BOUND)) {
            zt_calcChildBSphere(&bound);
            zt_addUpdate(UPDATE_BOUND);
        }
        flags &= ~(SUBTREE_DIRTY | BOUND_DIRTY);
        rest &= ~(SUBTREE_DIRTY | BOUND_DIRTY);
    }
    if (bits & CACHES_DIRTY) {
        if (flags & CACHES_DIRTY) {
            // The flag is set or cleared afresh, so it also goes away when the last child needing
            // an app visit has left.
            flags = needsApp() ? flags | NEEDS_APP : flags & ~NEEDS_APP;
            flags = needsASD() ? flags | NEEDS_ASD : flags & ~NEEDS_ASD;
            flags &= ~CACHES_DIRTY;
        }
        rest &= ~CACHES_DIRTY;
    }
    // Only bits not handled above are passed on, and no stats, as the group was already counted.
    ztNode::nb_clean(rest, NULL);
}

// Whether a child carries `bit`.
bool ztGroup::zt_childHas(uint64_t bit) const
{
    for (int i = 0; i < children.count; i++) {
        const ztNode *child = zt_child(i);
        if (child && (child->flags & bit))
            return true;
    }
    return false;
}

int ztGroup::needsApp() { return ztNode::needsApp() || zt_childHas(NEEDS_APP); }

int ztGroup::needsASD() { return ztNode::needsASD() || zt_childHas(NEEDS_ASD); }

/* ---------------- copies and clones ---------------- */

void ztGroup::zt_copy(const ztGroup *src, int mode)
{
    // Mode 1 begins a clone and copies node state only; the children follow through
    // zt_cloneChildren.
    if (mode == 1) {
        ztNode::zt_copy(src, 1);
        return;
    }
    children = src->children;
    bound = src->bound;
    // A buffer copy keeps the bound it was given instead of computing one; new bounds come to it
    // as updates.
    flags |= STATIC_BOUND;
}

ztUpdatable *ztGroup::zt_bufferClone(ztBuffer *buffer) { return new ztGroup(this, buffer); }

void ztGroup::zt_applyUpdate(const ztUpdatable *src, int code)
{
    // The whole list is replaced. Parent entries are not touched, since the edit that queued the
    // update dealt with them.
    if (code == UPDATE_CHILDREN)
        children = static_cast<const ztGroup *>(src)->children;
    else
        ztNode::zt_applyUpdate(src, code);
}

ztNode *ztGroup::nb_clone()
{
    ztGroup *clone = new ztGroup();
    if (clone == NULL)
        return NULL;
    clone->zt_copy(this, 1);
    zt_cloneChildren(clone);
    return clone;
}

void ztGroup::zt_cloneChildren(ztGroup *dst)
{
    zt::WalkLevel level(cloneWalk);
    if (!level)
        return;
    ztBuffer *current = _ztCurrentBuffer;
    // No second buffer is involved, so each child clones itself directly. A child that returns
    // itself from nb_clone, as a geode can, ends up shared.
    if (_ztCloneBuffer == NULL || _ztCloneBuffer == current || current == NULL) {
        for (int i = 0; i < children.count; i++)
            if (ztNode *child = zt_child(i))
                if (ztNode *clone = child->nb_clone())
                    dst->nb_addChild(clone);
        return;
    }
    // A buffer clone: each child is cloned from the clone buffer's copy,
    // entered in the current buffer meanwhile; the entry the current
    // buffer had is put back afterwards.
    for (int i = 0; i < children.count; i++) {
        const int id = children.getId(i);
        // The child as the clone buffer knows it, which can differ from the current buffer's copy.
        ztUpdatable *copy = _ztIdLookup(_ztCloneBuffer, id);
        if (copy == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztBufferClone() Child %d of group %p (name = %s) is not found in ztBuffer "
                     "%p.\n",
                     i, (void *)this, name ? name : "", (void *)_ztCloneBuffer);
            // Stops at the first child not found; the clones added so far stay.
            return;
        }
        ztUpdatable *held = _ztIdLookup(current, id);
        // While the child clones itself, its id leads to the clone buffer's copy in the current
        // buffer too.
        current->zt_setId(id, copy);
        ztNode *clone = static_cast<ztNode *>(copy)->nb_clone();
        if (clone)
            dst->nb_addChild(clone);
        // Done whether or not a clone came back, otherwise the current buffer would go on
        // resolving the id to the other copy.
        current->zt_setId(id, held);
    }
}

// Searches depth first, in list order, and returns the first match. A path component that matches
// this group's name is used up here; otherwise the whole path is passed down, so a path may start
// at any depth.
ztNode *ztGroup::nb_find(const char *path, ztType *type)
{
    if (path == NULL || type == NULL)
        return ztNode::nb_find(path, type);
    const char *below = path;
    if (name) {
        const char *p = path;
        while (*p == '/')
            p++;
        const size_t length = strcspn(p, "/");
        // Both length and characters must agree, so the component "car" does not match a group
        // named "cart".
        if (length == strlen(name) && strncmp(p, name, length) == 0) {
            // The last component matched, which settles the search here: a group of the wrong type
            // gives NULL and its children are not tried.
            if (p[length] != '/')
                return isOfType(type) != 0 ? this : NULL;
            // For the path "car/wheel", a group named "car" passes "wheel" to its children, while
            // one named "world" passes on "car/wheel".
            below = p + length + 1;
        }
    }
    zt::WalkLevel level(findWalk);
    if (!level)
        return NULL;
    for (int i = 0; i < children.count; i++)
        if (ztNode *child = zt_child(i))
            if (ztNode *found = child->nb_find(below, type))
                return found;
    return NULL;
}
