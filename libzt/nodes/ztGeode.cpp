// Geodes: the geometry-set list with its flux-held entries, the bound,
// the cull visit, flattening, masks, writing, copies and deletion.
#include <ztBox.h>
#include <ztChannel.h>
#include <ztCuller.h>
#include <ztFlux.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztNotify.h>
#include <ztTexGen.h>
#include <ztTraverser.h>

#include "nodes/cullvisit.h"
#include "nodes/parentdrops.h"
#include "nodes/gsetlists.h"
#include "runtime/classes.h"
#include "runtime/merge.h"

#include <string.h>
#include <vector>

// Keeps an ordered list of geometry sets and carries it through cleaning, culling, flattening and
// printing. An entry may belong to a flux; fluxCount says how many do, and while it is zero the
// flux checks are skipped. Edits resolve the set given to them, adjust its reference and
// fluxCount, then mark the bound dirty and queue the list for other buffers. Cleaning later
// rebuilds the bound from the sets' boxes, and the cull visit passes the sets that survive its box
// test to the culler.
ztType *ztGeode::classType = NULL;

namespace {

// Texture-coordinate generation in object space cannot follow a transform
// taken into the coordinates.
bool generatesInObjectSpace(const ztGeoSet *gset)
{
    const ztGeoState *gstate = gset->getGState();
    const ztTexGen *tgen =
        gstate ? static_cast<const ztTexGen *>(gstate->getAttr(ZTSTATE_TEXGEN)) : NULL;
    if (tgen == NULL)
        return false;
    // One coordinate in such a mode is enough to keep the whole geode from being flattened.
    for (int c = 0; c < 4; c++) {
        const int m = tgen->getMode(c);
        if (m == 0x2401 || m == ZTTG_OBJECT_DISTANCE_TO_LINE || m == 0x81F7)
            return true;
    }
    return false;
}

// The arguments of setIsectMask in one block, because a flux's data function receives a single
// user pointer.
struct IsectMaskArgs {
    unsigned int mask;
    int setMode;
    int bitOp;
};

void setIsectMaskOf(void *data, void *user)
{
    const IsectMaskArgs *a = static_cast<const IsectMaskArgs *>(user);
    static_cast<ztGeoSet *>(data)->setIsectMask(a->mask, a->setMode, a->bitOp);
}

// The geode's set operations as a merge applies them (a billboard takes
// them as the geode it is).
ztGeode *geode(void *p) { return static_cast<ztGeode *>(p); }
ztGeoSet *gset(void *p) { return static_cast<ztGeoSet *>(p); }

// The order is insert, remove, add, replace. The lambdas capture nothing, so each converts to a
// plain function pointer.
const _ztMergeOps geodeMergeOps = {
    [](void *g, int i, void *s) { return geode(g)->nb_insertGSet(i, gset(s)); },
    [](void *g, void *s) { return geode(g)->nb_removeGSet(gset(s)); },
    [](void *g, void *s) { return geode(g)->nb_addGSet(gset(s)); },
    [](void *g, void *o, void *n) { return geode(g)->nb_replaceGSet(gset(o), gset(n)); },
};

} // namespace

void ztGeode::init()
{
    if (classType)
        return;
    ztNode::init();
    classType = _ztClassType(ZT_CLASS_GEODE);
    _ztSetMergeOps(ZT_MERGE_GEODE, &geodeMergeOps);
}

ZT_CLASS_INIT(ZT_CLASS_GEODE, ztGeode::init)

ztGeode::ztGeode() : ztGeode(_ztCurrentBuffer) {}

ztGeode::ztGeode(ztBuffer *buffer) : ztNode(buffer), gsets(2), fluxCount(0)
{
    if (classType == NULL)
        init();
    setType(classType);
}

ztGeode::ztGeode(const ztGeode *src, ztBuffer *buffer) : ztNode(src, buffer), gsets(2), fluxCount(0)
{
    setType(classType);
    zt_copy(src, 0);
}

ztGeode::~ztGeode() = default;

/* ---------------- the geometry sets ---------------- */

ztGeoSet *ztGeode::zt_resolve(ztGeoSet *g, bool *fluxHeld)
{
    // Callers may pass a flux in place of a set. What gets listed is then the flux's current data,
    // which can be NULL, so callers that store the result check it first.
    if (ztMemory::isOfType(g, ztFlux::getClassType())) {
        *fluxHeld = true;
        return static_cast<ztGeoSet *>(reinterpret_cast<ztFlux *>(g)->getCurData());
    }
    *fluxHeld = ztMemory::isFluxed(g) != 0;
    return g;
}

// Looks up a flux's current data for the caller without rewriting the entry, as the method is
// const. An index out of range gives NULL.
ztGeoSet *ztGeode::nb_getGSet(int i) const
{
    if (i < 0 || i >= gsets.count)
        return NULL;
    void *g = gsets[i];
    if (fluxCount > 0 && ztMemory::isFluxed(g))
        return static_cast<ztGeoSet *>(ztFlux::getCurData(g));
    return static_cast<ztGeoSet *>(g);
}

// Moves each flux-held entry on to its flux's current data. Searches by pointer depend on this,
// because an entry may still name data that was current earlier.
void ztGeode::zt_getCurGsetList()
{
    for (int i = 0; i < gsets.count; i++)
        if (ztMemory::isFluxed(gsets[i]))
            gsets[i] = ztFlux::getCurData(gsets[i]);
}

void ztGeode::zt_changed()
{
    zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
    zt_addUpdate(UPDATE_GSETS);
}

// Adding is storing at the end: 1 when stored, -1 when refused.
int ztGeode::nb_addGSet(ztGeoSet *gset)
{
    if (gset == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeode::addGSet(): Bad ztGeoSet.\n");
        return -1;
    }
    return zt_store(gsets.count, gset);
}

int ztGeode::nb_insertGSet(int index, ztGeoSet *gset)
{
    if (gset == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeode::insertGSet(): Bad ztGeoSet.\n");
        return -1;
    }
    // An index equal to the count appends. With 3 sets, 0 to 3 are accepted and 4 is refused.
    if (index < 0 || index > gsets.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztInsertGSet: Bad index %ld.", (long)index);
        return -1;
    }
    return zt_store(index, gset);
}

// Shared tail of add and insert. A flux without current data is refused before any count or list
// changes.
int ztGeode::zt_store(int index, ztGeoSet *gset)
{
    bool held;
    ztGeoSet *entry = zt_resolve(gset, &held);
    if (entry == NULL)
        return -1;
    // held counts as 0 or 1.
    fluxCount += held;
    ztMemory::ref(entry);
    gsets.insert(index, entry);
    zt_changed();
    return 1;
}

// Returns 1 when replaced, 0 when the old set is not listed and -1 for a bad argument.
int ztGeode::nb_replaceGSet(ztGeoSet *oldGSet, ztGeoSet *newGSet)
{
    if (oldGSet == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeode::replaceGSet() Bad old ztGeoSet %p.",
                 (void *)oldGSet);
        return -1;
    }
    if (newGSet == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeode::replaceGSet() Bad new ztGeoSet %p.",
                 (void *)newGSet);
        return -1;
    }
    bool oldHeld, newHeld;
    ztGeoSet *oldEntry = zt_resolve(oldGSet, &oldHeld);
    ztGeoSet *newEntry = zt_resolve(newGSet, &newHeld);
    if (newEntry == NULL)
        return -1;
    // The old set was resolved to current data, so the list has to be brought to current data too
    // or the search would miss it.
    if (oldHeld && fluxCount > 0 && gsets.count > 0)
        zt_getCurGsetList();
    const int i = gsets.search(oldEntry);
    if (i < 0)
        return 0;
    // The net change: a flux-held set in place of a plain one gives +1, the reverse -1, like for
    // like 0.
    fluxCount += (int)newHeld - (int)oldHeld;
    // Referencing the new entry first keeps the count above zero when old and new are the same
    // set.
    ztMemory::ref(newEntry);
    ztMemory::unref(oldEntry);
    gsets[i] = newEntry;
    zt_changed();
    return 1;
}

int ztGeode::nb_removeGSet(ztGeoSet *gset)
{
    if (gset == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeode::removeGSet(): Bad ztGeoSet.\n");
        return -1;
    }
    bool held;
    ztGeoSet *entry = zt_resolve(gset, &held);
    // As in nb_replaceGSet, the entries must name current data before the pointer is looked for.
    if (held && fluxCount > 0 && gsets.count > 0)
        zt_getCurGsetList();
    if (!gsets.orderedRemove(entry))
        return 0;
    fluxCount -= held;
    ztMemory::unref(entry);
    zt_changed();
    return 1;
}

/* ---------------- the bound ---------------- */

void ztGeode::nb_clean(uint64_t bits, float *stats)
{
    if (!(flags & bits))
        return;
    if (stats)
        stats[ZTSTATS_NODE_GEODE] += 1.0f;
    uint64_t rest = bits;
    if (bits & (SUBTREE_DIRTY | BOUND_DIRTY)) {
        // A static bound is left as it is, yet its dirty bits are still cleared below.
        if ((flags & BOUND_DIRTY) && !(flags & STATIC_BOUND)) {
            if (gsets.count == 0) {
                bound.makeEmpty();
            } else {
                zt_refresh();
                thread_local std::vector<ztBox> boxes;
                thread_local std::vector<const ztBox *> pointers;
                // Sized in full before addresses are taken: a later resize could move the boxes
                // and leave the pointers dangling. Being thread-local, both vectors keep their
                // storage between cleans.
                boxes.resize((size_t)gsets.count);
                pointers.resize((size_t)gsets.count);
                for (int i = 0; i < gsets.count; i++) {
                    static_cast<ztGeoSet *>(gsets[i])->getBound(&boxes[(size_t)i]);
                    pointers[(size_t)i] = &boxes[(size_t)i];
                }
                bound.around(pointers.data(), gsets.count);
            }
            // Queued only when the bound was really recomputed.
            zt_addUpdate(UPDATE_BOUND);
        }
        flags &= ~(SUBTREE_DIRTY | BOUND_DIRTY);
        // The bits dealt with here are taken out, so that the base class cleans just the others.
        // It gets no stats, which keeps the geode from being counted twice.
        rest &= ~(SUBTREE_DIRTY | BOUND_DIRTY);
    }
    ztNode::nb_clean(rest, NULL);
}

/* ---------------- the cull visit ---------------- */

int ztGeode::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    CullVisit v;
    const int entered = zt_cullEnterInline(mode, parentResult, culler, ZTSTATS_NODE_GEODE, v);
    // A result of zero or more settles the visit at entry; a negative one means the sets are to be
    // walked.
    if (entered >= 0)
        return entered;
    const bool counting = (culler->statsMode & ZTTRAV_COUNT_NODE_STATS) != 0;
    int first = 0, last = gsets.count;
    if (culler->following) {
        // A path names children of groups: a geode reached by one culls
        // the set whose index the path gives, if any.
        first = culler->zt_nextInPath(this);
        // A path index of 2 gives the range 2 to 3, a single set. An index outside the list
        // empties the range, and the visit still ends through the leave step.
        last = first + 1;
        if (first < 0 || first >= gsets.count)
            first = last = 0;
        else if (fluxCount > 0 && ztMemory::isFluxed(gsets[first]))
            gsets[first] = ztFlux::getCurData(gsets[first]);
    } else {
        zt_refresh();
    }
    // The channel test below is given no matrix, so boxes are tested only while no transform is on
    // the stack.
    const bool testBoxes = (v.mode & 0x5) == 0x5 && culler->matDepth == 0 && culler->chan;
    // Bits 24 to 29 of the geode's result, so 0x05000001 gives 0x05. The cast to unsigned comes
    // first so that the shift brings in no sign bits.
    const unsigned int planes = ((unsigned int)v.result >> 24) & 0x3f;
    // A callback run meanwhile (a draw callback when sets are drawn at
    // once, a cull callback) may have deleted the geode or taken sets out:
    // the walk keeps to the sets still listed.
    for (int i = first; i < last && i < gsets.count; i++) {
        ztGeoSet *gset = static_cast<ztGeoSet *>(gsets[i]);
        // checkDelete blanks entries but leaves the count, so a deletion during this loop shows up
        // as NULL here.
        if (gset == NULL)
            continue;
        // A set not tested shares the geode's containment: wholly inside
        // (trivially accepted) or only partly.
        int result = v.result;
        if (testBoxes) {
            // A set without a box is added untested.
            if (const ztBox *box = gset->qv_getBBoxP()) {
                if (counting)
                    culler->gsetIsectCounts[1] += 1.0f;
                result = culler->chan->zt_cull(box, planes);
                // Zero means that nothing of the box is in view, and the set is dropped.
                if (result == 0) {
                    if (counting)
                        culler->gsetIsectCounts[5] += 1.0f;
                    continue;
                }
            }
        }
        culler->add(gset);
        if (counting)
            culler->gsetIsectCounts[(result & ZTVOL_INSIDE) ? 4 : 6] += 1.0f;
    }
    return zt_cullLeaveInline(culler, v, false);
}

/* ---------------- flattening ---------------- */

int ztGeode::nb_flatten(ztTraverser *trav)
{
    // With no matrix on the stack or no sets there is nothing to transform, which counts as
    // success (0). A result of 1 means the geode could not take the transform into its
    // coordinates.
    if (trav->matDepth == 0 || gsets.count == 0) {
        trav->node = this;
        return 0;
    }
    if (fluxCount > 0) {
        trav->node = this;
        return 1;
    }
    for (int i = 0; i < gsets.count; i++)
        if (generatesInObjectSpace(static_cast<ztGeoSet *>(gsets[i])))
            return 1;
    // Other parents must not see the coordinates move, so a copy is flattened instead. On success
    // trav->node names the copy, which is how the caller learns of it.
    if (zt::parentsLeft(this) > 1) {
        ztGeode *copy = new ztGeode();
        if (copy == NULL)
            return 1;
        copy->zt_copy(this, 1);
        return copy->nb_flatten(trav);
    }
    return zt_flattenSets(trav);
}

int ztGeode::zt_flattenSets(ztTraverser *trav)
{
    // Every range is checked before anything changes.
    for (int i = 0; i < gsets.count; i++) {
        const ztGeoSet *gset = static_cast<ztGeoSet *>(gsets[i]);
        int lo, hi;
        if (!zt::attrRange(gset, ZTGS_COORD3, &lo, &hi))
            return 1;
        if (gset->getAttrBind(ZTGS_NORMAL3) != ZTGS_OFF && gset->qv_getList(ZTGS_NORMAL3) &&
            !zt::attrRange(gset, ZTGS_NORMAL3, &lo, &hi))
            return 1;
    }
    ztMatrix m;
    trav->getMat(m);
    // Normals need the inverse transpose to stay perpendicular. Under a scale of 2 in x, the
    // direction (1,-1,0) becomes (2,-1,0) and its normal (1,1,0) becomes (0.5,1,0), whose product
    // is still 0.
    const ztMatrix &normalMat = trav->zt_getInvTranspose();
    for (int i = 0; i < gsets.count; i++) {
        ztGeoSet *gset = static_cast<ztGeoSet *>(gsets[i]);
        // A set with other references is copied into the same arena, and the copy takes its place
        // in the list. A set listed twice has a count of at least 2, so its entries do not both
        // transform the same coordinates.
        if (ztMemory::getRef(gset) > 1) {
            ztGeoSet *copy = new (ztMemory::getArena(gset)) ztGeoSet();
            if (copy == NULL)
                return 1;
            copy->copy(gset);
            nb_replaceGSet(gset, copy);
            gset = copy;
        }
        int lo, hi;
        // Asked again because gset may now be the copy. A range with hi below lo is empty and is
        // passed over.
        zt::attrRange(gset, ZTGS_COORD3, &lo, &hi);
        if (hi >= lo) {
            if (ztVec3 *coords = zt::ownList(gset, ZTGS_COORD3, lo, hi))
                for (int k = lo; k <= hi; k++)
                    coords[k].xformPt(coords[k], m);
        }
        if (gset->getAttrBind(ZTGS_NORMAL3) != ZTGS_OFF && gset->qv_getList(ZTGS_NORMAL3)) {
            zt::attrRange(gset, ZTGS_NORMAL3, &lo, &hi);
            if (hi >= lo) {
                if (ztVec3 *normals = zt::ownList(gset, ZTGS_NORMAL3, lo, hi))
                    for (int k = lo; k <= hi; k++) {
                        normals[k].xformVec(normals[k], normalMat);
                        // The matrix may scale, so the unit length is restored.
                        normals[k].normalize();
                    }
            }
        }
        // The bound held so far was for the untransformed coordinates.
        gset->setBound(NULL, 2);
    }
    zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
    trav->node = this;
    return 0;
}

/* ---------------- masks and writing ---------------- */

void ztGeode::nb_setTravMask(int which, unsigned int mask, int setMode, int bitOp)
{
    zt_refresh();
    if (which == ZTTRAV_ISECT) {
        const bool below = (setMode & ZTTRAV_SET_DESCEND) != 0;
        if (below || (setMode & (ZTTRAV_IS_CACHE | 256))) {
            // When descending, the self flag is added, because for a set the change is to its own
            // mask.
            IsectMaskArgs args{mask, below ? setMode | ZTTRAV_SET_SELF : setMode, bitOp};
            for (int i = 0; i < gsets.count; i++) {
                // The list names only one of a flux's data, so the change goes through the flux.
                if (ztMemory::isFluxed(gsets[i]))
                    ztFlux::getFlux(gsets[i])->callDataFunc(setIsectMaskOf, &args);
                else
                    setIsectMaskOf(gsets[i], &args);
            }
        }
    }
    // Without the self flag the sets may have changed, but the geode's own mask stays.
    if (!(setMode & ZTTRAV_SET_SELF))
        return;
    // Runs after the sets were updated above, so it combines their new masks. Without sets the
    // geode's mask is left alone.
    if (which == ZTTRAV_ISECT && (setMode & ZTTRAV_SET_FROM_CHILDREN)) {
        if (gsets.count == 0)
            return;
        unsigned int combined = static_cast<ztGeoSet *>(gsets[0])->getIsectMask();
        for (int i = 1; i < gsets.count; i++) {
            const unsigned int m = static_cast<ztGeoSet *>(gsets[i])->getIsectMask();
            // For masks 1 and 2, OR gives 3, the set operation keeps the last one, 2, and any
            // other operation ANDs them to 0.
            combined = bitOp == ZTBITOP_SET ? m : bitOp == ZTBITOP_OR ? combined | m : combined & m;
        }
        // The combining is done, so the result is stored outright; using bitOp again would mix in
        // the old mask.
        ztNode::nb_setTravMask(ZTTRAV_ISECT, combined, ZTTRAV_SET_SELF, ZTBITOP_SET);
        return;
    }
    ztNode::nb_setTravMask(which, mask, ZTTRAV_SET_SELF, bitOp);
}

void ztGeode::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt_preWrite(trav, which, verbose);
    FILE *f = trav->writeFile;
    if (f) {
        // At write level 1 this makes 6 blanks; the extra element holds the terminating zero.
        const int blanks = 2 * (trav->writeLevel + 2);
        std::vector<char> prefix((size_t)blanks + 1, ' ');
        prefix[(size_t)blanks] = '\0';
        trav->zt_indent(0);
        fprintf(f, "Num ztGeoSets: %d\n", gsets.count);
        if (which & 32) {
            zt_refresh();
            // writeIndex belongs to the caller's walk, so it is borrowed for numbering the sets
            // and then put back.
            const int saved = trav->writeIndex;
            for (int i = 0; i < gsets.count; i++) {
                trav->writeIndex = i;
                trav->zt_indent(1);
                fputs("\n", f);
                static_cast<ztGeoSet *>(gsets[i])->print(which, verbose, prefix.data(), f);
                trav->zt_indent(1);
                fputs("\n", f);
            }
            trav->writeIndex = saved;
        }
    }
    zt_postWrite(trav, which, verbose);
}

/* ---------------- copies, updates and deletion ---------------- */

void ztGeode::zt_copy(const ztGeode *src, int mode)
{
    // Mode 0 fills a buffer copy: the list is taken without new references, and the bound only
    // when it is static.
    if (mode == 0) {
        gsets = src->gsets;
        fluxCount = src->fluxCount;
        if (src->flags & STATIC_BOUND) {
            bound = src->bound;
            flags |= STATIC_BOUND;
        }
    } else if (mode == 1) {
        ztNode::zt_copy(src, 1);
        gsets = src->gsets;
        fluxCount = src->fluxCount;
        // A clone shares the sets themselves but holds a reference of its own for each entry.
        for (int i = 0; i < gsets.count; i++)
            ztMemory::ref(gsets[i]);
    }
}

ztNode *ztGeode::nb_clone()
{
    // Outside a buffer clone the geode stands for its own clone, so the cloned graph shares it.
    if (_ztCloneBuffer == NULL)
        return this;
    ztGeode *clone = new ztGeode();
    if (clone)
        clone->zt_copy(this, 1);
    return clone;
}

ztUpdatable *ztGeode::zt_bufferClone(ztBuffer *buffer) { return new ztGeode(this, buffer); }

void ztGeode::zt_applyUpdate(const ztUpdatable *src, int code)
{
    // Takes the list and its flux count together, as one is meaningless without the other.
    // References were settled by the edit that queued the update.
    if (code == UPDATE_GSETS) {
        const ztGeode *from = static_cast<const ztGeode *>(src);
        gsets = from->gsets;
        fluxCount = from->fluxCount;
    } else {
        ztNode::zt_applyUpdate(src, code);
    }
}

int ztGeode::checkDelete()
{
    if (getRef() > 0)
        return 0;
    // Already queued: returning here keeps the sets from being released twice.
    if (zt_isDeletionQueued())
        return 1;
    ztNode::checkDelete();
    const int n = gsets.count;
    for (int i = 0; i < n; i++) {
        if (gsets[i])
            ztBuffer::unrefDelete(gsets[i]);
        // The entry is blanked and the count kept, which lets a cull under way skip it.
        gsets[i] = NULL;
    }
    return 1;
}
