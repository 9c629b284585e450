// Nodes: construction and copies, names and the name table, parents,
// callbacks, masks and modes, and the bound with its dirty bits.
#include <ztNode.h>
#include <ztGroup.h>
#include <ztInit.h>
#include <ztNotify.h>
#include <ztTraverser.h>

#include "nodes/parentdrops.h"
#include "nodes/slots.h"
#include "nodes/walk.h"
#include "runtime/classes.h"
#include "runtime/deletion.h"
#include "runtime/names.h"

#include <cmath>
#include <string.h>
#include <utility>
#include <vector>

// Implements the base scene graph node: its name, its list of parent groups, per-traversal
// callbacks and masks, and a bounding sphere kept current through dirty bits. Setters change this
// copy and then record an update code with zt_addUpdate(); zt_applyUpdate() answers the same codes
// by pulling the changed fields from a source copy. Dirty bits climb from a node to its ancestors
// through zt_dirtyParents(), and nb_clean() clears them again when a bound or cached flag is
// wanted. Several bits in flags are derived from other state, so whatever changes the source must
// refresh them too.
ztType *ztNode::classType = NULL;
ztBuffer *_ztCloneBuffer = NULL;

namespace {

// The name table's test: a node carrying the name.
int _ztCompareName(void *name, void *node)
{
    // A node without a name matches nothing, so strcmp() is not reached with a null pointer.
    const char *own = static_cast<ztNode *>(node)->name;
    return own != NULL && strcmp(own, static_cast<const char *>(name)) == 0;
}

const _ztNames names{_ztNameTable, _ztNodeNameTableLock, _ztCompareName};

// A new node settles its bound and caches before a preparation pass
// enters it into other buffers.
void prepareNode(ztUpdatable *node)
{
    static_cast<ztNode *>(node)->nb_clean(ztNode::SUBTREE_DIRTY | ztNode::XFORM_DIRTY |
                                              ztNode::CACHES_DIRTY,
                                          _ztCleanCountPtr);
}

bool badSelector(int which) { return which < ZTTRAV_ISECT || which > ZTTRAV_DRAW; }

// The traversals whose masks, callbacks and data reach other buffers' copies:
// APP settings stay in the copy where they were made.
constexpr int copiedTravs[] = {ZTTRAV_ISECT, ZTTRAV_CULL, ZTTRAV_DRAW};

// Characters of the first component of a looked-up name, terminator
// included.
constexpr int lookupComponentSize = 256;

uint64_t withBit(uint64_t flags, uint64_t bit, bool on) { return on ? flags | bit : flags & ~bit; }

} // namespace

void ztNode::init()
{
    // Repeated calls return here, so constructors and class setup may both call this. The parent
    // class is set up before this class takes its type.
    if (classType)
        return;
    ztUpdatable::init();
    classType = _ztClassType(ZT_CLASS_NODE);
    _ztNodePrepareFunc = prepareNode;
}

ZT_CLASS_INIT(ZT_CLASS_NODE, ztNode::init)

ztNode::ztNode(ztBuffer *buffer)
    : ztUpdatable(buffer, 1), name(NULL), parents(1), flags(0), callbacks(NULL)
{
    // A node may be built before the class setup has run; without this the type set below would be
    // NULL.
    if (classType == NULL)
        init();
    setType(classType);
    bound.makeEmpty();
    for (uint32_t &m : travMask)
        m = 0xffffffffu;
}

ztNode::ztNode(const ztNode *src, ztBuffer *buffer)
    : ztUpdatable(src, buffer), name(NULL), parents(1), flags(0), callbacks(NULL)
{
    setType(classType);
    bound.makeEmpty();
    // zt_copy() leaves the APP mask out, so the copy's APP mask keeps this all-ones default
    // whatever the source has.
    for (uint32_t &m : travMask)
        m = 0xffffffffu;
    // The bits go onto the source before zt_copy() takes its flags, so both the source and the new
    // copy end up carrying them. BUFFER_CLONED is also what makes nb_setBufferMode() refuse to
    // turn cloning off later.
    const_cast<ztNode *>(src)->flags |= BUFFER_CLONED | NEEDS_UPDATE;
    // Mode 0 shares the name string and takes the parent list, without entering the copy in the
    // name table through nb_setName().
    zt_copy(src, 0);
}

ztNode::~ztNode()
{
    // Must come before the string is released: the name table finds entries by comparing the
    // node's own name.
    zt_removeName();
    ztMemory::free(callbacks);
    if (name)
        ztMemory::unrefDelete(name);
}

int ztNode::checkDelete()
{
    // Returns 0 while references remain and 1 once the node is queued for deletion. A second call
    // on a queued node also gives 1 but does not queue it again.
    if (getRef() > 0)
        return 0;
    if (zt_isDeletionQueued())
        return 1;
    // The name leaves the table before the node is queued, so a lookup can't hand out a node that
    // is waiting to be deleted.
    flags &= ~NEEDS_UPDATE;
    zt_removeName();
    zt::queueDeletion(this);
    return 1;
}

/* ---------------- names ---------------- */

int ztNode::zt_getNameKey(const char *s) { return _ztNames::key(s); }

void ztNode::zt_removeName() { names.remove(name, this); }

// The table changes the name field itself and is given UPDATE_NAME, the code on which
// zt_applyUpdate() shares the source's string with another copy.
int ztNode::nb_setName(const char *newName)
{
    bool held;
    return names.rename(name, newName, this, UPDATE_NAME, &held);
}

ztNode *ztNode::nb_lookup(const char *path, ztType *type)
{
    if (path == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::lookup(): Null name.");
        return NULL;
    }
    if (type == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::lookup(): Null type.");
        return NULL;
    }
    // Only the part before the first slash is looked up in the table. For "car/wheel" length is 3
    // and first becomes "car"; the node found then gets the whole path, not the remainder.
    const char *slash = strchr(path, '/');
    const size_t length = slash ? (size_t)(slash - path) : strlen(path);
    // Keeps room for the terminator: 255 characters fit the buffer, 256 are refused.
    if (length >= (size_t)lookupComponentSize) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztNode::lookup(): Name component of %ld characters is too long (at most %d).",
                 (long)length, lookupComponentSize - 1);
        return NULL;
    }
    char first[lookupComponentSize];
    memcpy(first, path, length);
    first[length] = '\0';
    ztNode *found = static_cast<ztNode *>(names.find(first));
    return found ? found->nb_find(path, type) : NULL;
}

ztNode *ztNode::nb_find(const char *path, ztType *type)
{
    if (path == NULL)
        return NULL;
    if (type == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::find(): Null type.");
        return NULL;
    }
    // Past this point the name can be compared directly; an unnamed node can't be found by path.
    if (name == NULL)
        return NULL;
    while (*path == '/')
        path++;
    // A plain node is the end of a path, so after leading slashes are skipped exactly one
    // component may remain. "/car" matches a node named "car"; "car/wheel" and "car/" do not.
    if (strchr(path, '/') != NULL || strcmp(path, name) != 0)
        return NULL;
    return isOfType(type) != 0 ? this : NULL;
}

/* ---------------- parents ---------------- */

ztGroup *ztNode::nb_getParent(int i) const
{
    // With no parents every index is refused, and the range in the message reads 0,-1.
    if (i < 0 || i >= parents.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::getParent() index %ld out of range %ld,%ld.\n",
                 (long)i, 0L, (long)parents.count - 1);
        return NULL;
    }
    return parents.getApp(i);
}

ztGroup *ztNode::zt_getParentRef(int i) const
{
    if (i < 0 || i >= parents.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztNode::zt_getParentRef() index %ld out of range %ld,%ld.\n", (long)i, 0L,
                 (long)parents.count - 1);
        return NULL;
    }
    return parents.get(i);
}

// Each entry in the parent list goes with one reference, so adding the node twice to a group
// counts twice. The dirty bits are set on this node alone; unlike zt_dirty(), nothing climbs to
// the ancestors here.
int ztNode::zt_addParent(ztGroup *group)
{
    parents.append(group);
    ref();
    flags |= LSOURCES_DIRTY | CACHES_DIRTY;
    zt_addUpdate(UPDATE_PARENTS);
    return 1;
}

int ztNode::zt_removeParent(ztGroup *group)
{
    // The reference is given back only if an entry was really removed, which keeps the count in
    // step with zt_addParent().
    if (!zt_removeParentEntry(group))
        return 0;
    unref();
    return 1;
}

// Drops one entry for the group and records the change, but leaves the reference count alone;
// zt_removeParent() is the variant that also releases the reference.
int ztNode::zt_removeParentEntry(ztGroup *group)
{
    if (group == NULL)
        return 0;
    // An entry met from the back is the group's only one here when the
    // group's list no longer holds this node: the entry being dropped was
    // its last (entries a pass has put off go too, in any order).
    const int self = zt_getztId();
    // The callback is how the search learns whether the group's child list still has this node: a
    // negative result from search() means it does not.
    const int i = zt::firstSlot(parents, group->zt_getztId(), group->children.count,
                                [&] { return group->children.search(self) < 0; });
    if (i < 0)
        return 0;
    // Ordered removal closes the gap, so the remaining parents keep their relative order while
    // those behind the slot move down one index.
    parents.zt_orderedRemoveIndex(i);
    zt_addUpdate(UPDATE_PARENTS);
    return 1;
}

/* ---------------- callbacks, masks and modes ---------------- */

_ztCallback *ztNode::zt_makeCallbacks()
{
    // The block is made on first use, since many nodes need none. calloc() leaves its functions
    // and data pointers null, and it comes from the node's own arena. The result can be NULL if
    // allocation fails, so callers test it.
    if (callbacks == NULL)
        callbacks = static_cast<_ztCallback *>(
            ztMemory::calloc(1, (unsigned int)sizeof(_ztCallback), getArena()));
    return callbacks;
}

// Recomputes SPECIAL_CULL, which is set while a cull or draw callback exists or CULL_SORT is on.
// Call it after changing one of those bits. Removing the last draw callback, for example, leaves
// SPECIAL_CULL set if CULL_SORT is still on.
void ztNode::zt_updateSpecialCull()
{
    const uint64_t cullDraw = preBit(ZTTRAV_CULL) | postBit(ZTTRAV_CULL) |
                              preBit(ZTTRAV_DRAW) | postBit(ZTTRAV_DRAW) | CULL_SORT;
    flags = withBit(flags, SPECIAL_CULL, (flags & cullDraw) != 0);
}

void ztNode::nb_setTravFuncs(int which, ztTravFuncType pre, ztTravFuncType post)
{
    _ztCallback *cb = zt_makeCallbacks();
    if (cb && !badSelector(which)) {
        cb->trav[which].pre = pre;
        cb->trav[which].post = post;
        // The pre and post bits mirror whether each pointer is set, so other code can test flags
        // without touching the callback block.
        flags = withBit(flags, preBit(which), pre != NULL);
        flags = withBit(flags, postBit(which), post != NULL);
        // An APP callback changes what needsApp() answers, so the cached flag is marked stale here
        // and up through the ancestors. Cull and draw callbacks feed SPECIAL_CULL instead;
        // intersection callbacks have no derived flag to refresh.
        if (which == ZTTRAV_APP)
            zt_dirty(CACHES_DIRTY);
        else if (which != ZTTRAV_ISECT)
            zt_updateSpecialCull();
    }
    zt_addUpdate(UPDATE_TRAV_FUNCS);
    zt_addUpdate(UPDATE_FLAGS);
}

void ztNode::nb_getTravFuncs(int which, ztTravFuncType &pre, ztTravFuncType &post) const
{
    // Cleared first so that the early returns below leave null functions in both results. Without
    // a callback block, a bad selector also returns here, with no warning.
    pre = post = NULL;
    if (callbacks == NULL)
        return;
    if (badSelector(which)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::getTravFuncs() Unknown traversal type %d",
                 which);
        return;
    }
    pre = callbacks->trav[which].pre;
    post = callbacks->trav[which].post;
}

void ztNode::nb_setTravData(int which, void *data)
{
    _ztCallback *cb = zt_makeCallbacks();
    if (cb && !badSelector(which))
        cb->trav[which].data = data;
    zt_addUpdate(UPDATE_TRAV_DATA);
}

// Gives NULL alike for no callback block, a bad selector and data that was never set, and warns
// about none of them.
void *ztNode::nb_getTravData(int which) const
{
    if (callbacks == NULL || badSelector(which))
        return NULL;
    return callbacks->trav[which].data;
}

unsigned int ztNode::nb_getTravMask(int which) const
{
    if (badSelector(which)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::getTravMask() Unknown traversal type %d",
                 which);
        return 0;
    }
    return travMask[which];
}

void ztNode::nb_setTravMask(int which, unsigned int mask, int setMode, int bitOp)
{
    // Without ZTTRAV_SET_SELF in the mode the node's own mask stays as it is, and no update is
    // recorded.
    if (!(setMode & ZTTRAV_SET_SELF))
        return;
    if (badSelector(which)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::setTravMask() Unknown traversal type %d",
                 which);
        return;
    }
    // An operation other than SET or OR is treated as AND. From the default 0xffffffff, AND with
    // 0x0f leaves 0x0f, and a following OR with 0xf0 gives 0xff.
    if (bitOp == ZTBITOP_SET)
        travMask[which] = mask;
    else if (bitOp == ZTBITOP_OR)
        travMask[which] |= mask;
    else
        travMask[which] &= mask;
    zt_addUpdate(UPDATE_TRAV_MASK);
}

void ztNode::nb_setTravMode(int which, int mode, int value)
{
    if (which != ZTTRAV_CULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::setTravMode(): invalid traversal %d", which);
    else if (mode != ZTN_CULL_SORT)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::setTravMode(): invalid node cull mode %d",
                 mode);
    else if (value != ZTN_CULL_SORT_OFF && value != ZTN_CULL_SORT_CONTAINED)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztNode::setTravMode(): invalid node cull sort mode value %d", value);
    else {
        // SPECIAL_CULL depends on CULL_SORT, so it is refreshed right after the bit changes.
        flags = withBit(flags, CULL_SORT, value == ZTN_CULL_SORT_CONTAINED);
        zt_updateSpecialCull();
    }
    zt_addUpdate(UPDATE_FLAGS);
}

int ztNode::nb_getTravMode(int which, int mode) const
{
    if (which != ZTTRAV_CULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::getTravMode(): invalid traversal %d", which);
        return 0;
    }
    if (mode != ZTN_CULL_SORT) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::getTravMode(): invalid node cull mode %d",
                 mode);
        return 0;
    }
    // Answers 1 or 0 for sorting on or off, not the tokens that nb_setTravMode() takes.
    return (flags & CULL_SORT) != 0;
}

void ztNode::nb_setBufferMode(int mode, int value)
{
    if (mode != ZTN_BUFFER_AUTO_CLONE) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::setBufferMode() Unknown mode %d\n", mode);
        return;
    }
    if (value) {
        // The copy already exists, so there is nothing left to request.
        if (flags & BUFFER_CLONED)
            return;
        if (_ztCurrentBuffer == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztNode::setBufferMode() NULL current ztBuffer. Can't auto clone.\n");
            return;
        }
        // The opt-out is cleared before the request, so the node no longer carries NO_AUTO_CLONE
        // when the buffer is asked to clone it.
        flags &= ~NO_AUTO_CLONE;
        _ztCurrentBuffer->zt_requestBufferClone(this);
    } else if (flags & BUFFER_CLONED) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztNode::setBufferMode() Too late! Node has already been auto-cloned.\n");
    } else {
        flags |= NO_AUTO_CLONE;
    }
}

int ztNode::nb_getBufferMode(int mode) const
{
    if (mode != ZTN_BUFFER_AUTO_CLONE) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::getBufferMode() Unknown mode %d\n", mode);
        return -1;
    }
    // The flag stores the opposite of the mode: auto clone counts as on until NO_AUTO_CLONE is
    // set. An unknown mode gives -1, which differs from both valid answers.
    return (flags & NO_AUTO_CLONE) ? 0 : 1;
}

/* ---------------- bound, dirty bits and cleaning ---------------- */

void ztNode::nb_setBound(const ztSphere *sphere, int mode)
{
    // Tested before anything changes, so a sphere with a NaN or infinite value leaves the mode
    // untouched as well as the bound.
    if (sphere && !(std::isfinite(sphere->center[0]) && std::isfinite(sphere->center[1]) &&
                    std::isfinite(sphere->center[2]) && std::isfinite(sphere->radius))) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztNode::nb_setBound() Sphere not finite: ignored.");
        return;
    }
    const bool wasStatic = (flags & STATIC_BOUND) != 0;
    const bool nowStatic = (mode & ZTNODE_BOUND_STATIC) != 0;
    // A node made static keeps the bound it has, brought up to date.
    if (sphere == NULL && nowStatic && !wasStatic)
        nb_clean(SUBTREE_DIRTY, _ztCleanCountPtr);
    // Must precede the zt_dirty() call below: while STATIC_BOUND is set, zt_dirty() strips the
    // bound bits, and a node turned dynamic would never be marked. It must also follow the clean
    // above, which brings the bound up to date while the node is still dynamic.
    if (nowStatic != wasStatic) {
        flags ^= STATIC_BOUND;
        zt_addUpdate(UPDATE_FLAGS);
    }
    if (sphere) {
        bound = *sphere;
        zt_addUpdate(UPDATE_BOUND);
    }
    if (!nowStatic) {
        // Recomputed at the next clean, or now when no sphere is given;
        // the ancestors follow at their next clean.
        zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
        if (sphere == NULL)
            nb_clean(SUBTREE_DIRTY, _ztCleanCountPtr);
    } else if (sphere || !wasStatic) {
        // A static node marks nothing of its own, but its new bound
        // reaches the ancestors.
        zt_dirtyParents(SUBTREE_DIRTY | BOUND_DIRTY);
    }
}

// Cleans first, so the sphere handed out reflects pending changes. A null sphere is accepted when
// only the static or dynamic mode is wanted.
int ztNode::nb_getBound(ztSphere *sphere)
{
    nb_clean(SUBTREE_DIRTY, _ztCleanCountPtr);
    if (sphere)
        *sphere = bound;
    return (flags & STATIC_BOUND) ? ZTNODE_BOUND_STATIC : ZTNODE_BOUND_DYNAMIC;
}

void ztNode::zt_dirty(uint64_t bits)
{
    // A static bound does not depend on what lies below, so these two bits neither mark the node
    // nor climb from it. Other bits, such as CACHES_DIRTY, still pass.
    if (flags & STATIC_BOUND)
        bits &= ~(SUBTREE_DIRTY | BOUND_DIRTY);
    if (bits == 0)
        return;
    flags |= bits;
    zt_dirtyParents(bits);
}

void ztNode::zt_dirtyParents(uint64_t bits)
{
    // Depth first up the parents, the last parent first, without
    // recursion: a chain of any length costs no stack, and an ancestor
    // that already carries the bits stops the climb (also around a cycle).
    // A static-bound ancestor stops bit 9 only.
    thread_local std::vector<std::pair<ztNode *, uint64_t>> pending;
    // The stack is kept per thread to reuse its storage. Draining only down to this mark leaves
    // alone entries that an outer call on the same thread may still have pending.
    const size_t base = pending.size();
    // Parents are resolved from their ids, and an id that yields no node is skipped.
    auto pushParents = [](const ztNode *node, uint64_t set) {
        for (int i = 0; i < node->parents.count; i++)
            if (ztNode *p = zt::resolveNode(node->parents.getId(i)))
                pending.emplace_back(p, set);
    };
    pushParents(this, bits);
    while (pending.size() > base) {
        // The pair is copied out before the pop, because pushing the node's own parents may
        // overwrite or reallocate that storage.
        auto [node, set] = pending.back();
        pending.pop_back();
        if ((node->flags & set) == set)
            continue;
        // The static ancestor still takes the other bits, and its parents receive the reduced set.
        // If BOUND_DIRTY was the only bit, the set becomes 0 and those parents drop out at the
        // test above.
        if (node->flags & STATIC_BOUND)
            set &= ~BOUND_DIRTY;
        node->flags |= set;
        pushParents(node, set);
    }
}

int ztNode::needsApp() { return (flags & (preBit(ZTTRAV_APP) | postBit(ZTTRAV_APP))) != 0; }

// Reads back the cached flag itself, so for a plain node the refresh in nb_clean() leaves
// NEEDS_ASD as it was.
int ztNode::needsASD() { return (flags & NEEDS_ASD) != 0; }

void ztNode::nb_clean(uint64_t bits, float *stats)
{
    // The cached flags are recomputed only when the caller asks for it and they are stale. A plain
    // node has no children, so cleaning its bound just clears the bits and leaves the sphere
    // alone.
    if ((bits & CACHES_DIRTY) && (flags & CACHES_DIRTY)) {
        flags = withBit(flags, NEEDS_APP, needsApp() != 0);
        flags = withBit(flags, NEEDS_ASD, needsASD() != 0);
        flags &= ~CACHES_DIRTY;
    }
    flags &= ~bits;
    // Callers that keep no statistics pass NULL.
    if (stats)
        stats[ZTSTATS_NODE_OTHER] += 1.0f;
}

/* ---------------- copies and updates ---------------- */

void ztNode::zt_copy(const ztNode *src, int mode)
{
    if (mode == 0) {
        // The new string is referenced before the old one is released; when both are the same
        // string, the other order could free it in between.
        if (src->name)
            ztMemory::ref(src->name);
        if (name)
            ztMemory::unrefDelete(name);
        name = src->name;
        parents = src->parents;
    } else {
        // A separate node, unlike a buffer copy, registers under the name itself and does not
        // inherit the source's parents.
        nb_setName(src->name);
        ztUpdatable::zt_copy(src);
    }
    flags = src->flags;
    bound = src->bound;
    for (int w : copiedTravs)
        travMask[w] = src->travMask[w];
    if (src->callbacks) {
        // The copy gets its own block holding the same contents, so later changes on one side
        // don't show on the other until an update is applied.
        if (zt_makeCallbacks())
            *callbacks = *src->callbacks;
    } else {
        ztMemory::free(callbacks);
        // Reset so that zt_makeCallbacks() allocates again instead of handing out the freed block.
        callbacks = NULL;
    }
}

ztNode *ztNode::nb_clone(int) { return nb_clone(); }

ztNode *ztNode::nb_bufferClone(int, ztBuffer *buffer)
{
    // nb_clone() takes no buffer argument, so the target is passed through this global, which is
    // set only for the duration of the call.
    _ztCloneBuffer = buffer;
    ztNode *clone = nb_clone();
    _ztCloneBuffer = NULL;
    return clone;
}

// A plain node is not duplicated: the caller gets this same node back, with no reference added.
// Classes that can be copied override this, as ztPartition does.
ztNode *ztNode::nb_clone() { return this; }

int ztNode::nb_flatten(int)
{
    // Declared before the traverser, so it outlives it and spans the whole flatten.
    zt::ParentDrops flattening;
    ztTraverser trav;
    return nb_flatten(&trav);
}

void ztNode::zt_applyUpdate(const ztUpdatable *from, int code)
{
    const ztNode *src = static_cast<const ztNode *>(from);
    switch (code) {
    case UPDATE_TRAV_DATA:
        // If the source has no callback block, the copied traversals get null data here while the
        // APP entry stays untouched.
        if (zt_makeCallbacks())
            for (int w : copiedTravs)
                callbacks->trav[w].data = src->callbacks ? src->callbacks->trav[w].data : NULL;
        break;
    case UPDATE_FLAGS:
        flags = src->flags;
        break;
    case UPDATE_PARENTS:
        // Only the list is replaced; no references are taken or released for the entries.
        parents = src->parents;
        break;
    case UPDATE_BOUND:
        bound = src->bound;
        break;
    case UPDATE_NAME:
        if (src->name)
            ztMemory::ref(src->name);
        if (name)
            ztMemory::unrefDelete(name);
        name = src->name;
        break;
    case UPDATE_TRAV_MASK:
        for (int w : copiedTravs)
            travMask[w] = src->travMask[w];
        break;
    case UPDATE_TRAV_FUNCS:
        if (zt_makeCallbacks())
            for (int w : copiedTravs) {
                callbacks->trav[w].pre = src->callbacks ? src->callbacks->trav[w].pre : NULL;
                callbacks->trav[w].post = src->callbacks ? src->callbacks->trav[w].post : NULL;
            }
        // The pre and post bits must agree with the pointers just copied, so flags come along with
        // them.
        flags = src->flags;
        break;
    default:
        ztUpdatable::zt_applyUpdate(from, code);
    }
}

/* ---------------- the walks of a plain node (more in protocol.cpp) ---------------- */

int ztNode::ASDtrav(ztTraverser *) { return ZTTRAV_NEXT; }

int ztNode::nb_flatten(ztTraverser *trav)
{
    // Leaves the traverser pointing at the node it reached, even though a plain node only reports
    // that it can't be flattened.
    if (trav)
        trav->node = this;
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Flatten not implemented yet for this node type %s\n",
             getTypeName());
    return 1;
}
