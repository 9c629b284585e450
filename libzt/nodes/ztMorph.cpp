// Morphs: the attribute records with their checks, ownership and copies,
// and the blending pass the application traversal runs.
#include <ztCycleBuffer.h>
#include <ztGeoSet.h>
#include <ztGeode.h>
#include <ztMorph.h>
#include <ztNotify.h>

#include "nodes/choose.h"
#include "nodes/setindex.h"
#include "runtime/classes.h"

#include <limits.h>
#include <string.h>

#include <unordered_set>
#include <vector>

// Blends weighted source arrays into destination arrays, such as the coordinates of geometry sets
// below the node. nb_setAttr() checks and stores one record per index, with its destination,
// sources, index lists and weights; nb_setWeights() changes the weights, and app() runs
// nb_evaluate(), which writes the destinations. Records are copied by pointer with a reference for
// each block, so copies of a node share weights and data. The blending loops do no range checks
// and rely on those made in nb_setAttr().
ztType *ztMorph::classType = NULL;

void ztMorph::init()
{
    if (classType)
        return;
    ztGroup::init();
    classType = _ztClassType(ZT_CLASS_MORPH);
}

ZT_CLASS_INIT(ZT_CLASS_MORPH, ztMorph::init)

ztMorph::ztMorph() : ztGroup(_ztCurrentBuffer), attrs(2)
{
    if (classType == NULL)
        init();
    setType(classType);
}

ztMorph::ztMorph(const ztMorph *src, ztBuffer *buffer) : ztGroup(src, buffer), attrs(2)
{
    setType(classType);
    // Takes the source's records over and counts their blocks, so this copy releases them in its
    // destructor like an original.
    zt_copy(src, 0);
}

ztMorph::~ztMorph() { zt_releaseRecords(); }

ztUpdatable *ztMorph::zt_bufferClone(ztBuffer *buffer) { return new ztMorph(this, buffer); }

/* ---------------- ownership ---------------- */

namespace {

// Every block a record holds, each once per copy of the node that holds
// the record: the destination, weights and arrays, each source and each
// index list (plain arrays that are no blocks are not counted).
template <class Op> void eachHeld(const _MorphAttr &a, Op op)
{
    // op() is also handed pointers that are NULL, so each caller tests for that itself.
    op(a.dst);
    op(a.weights);
    // A source listed twice is visited twice, so hold() and release() stay balanced as long as
    // both go through here.
    for (int s = 0; a.srcs && s < a.numSrcs; s++) {
        op(a.srcs[s]);
        if (a.indexLists)
            op(a.indexLists[s]);
    }
    op(a.srcs);
    op(a.indexLists);
    op(a.counts);
}

void hold(const _MorphAttr &a)
{
    eachHeld(a, [](void *p) {
        if (p)
            ztMemory::ref(p);
    });
}

void release(const _MorphAttr &a)
{
    // The arrays last: the sources are read from them.
    void *arrays[3] = {a.srcs, a.indexLists, a.counts};
    eachHeld(a, [&](void *p) {
        if (p && p != arrays[0] && p != arrays[1] && p != arrays[2])
            ztMemory::unrefDelete(p);
    });
    for (void *p : arrays)
        if (p)
            ztMemory::unrefDelete(p);
}

// The float target of a record's destination.
float *target(const _MorphAttr &a)
{
    // Asked anew at each evaluation, because a cycle buffer's current data can change from frame
    // to frame; the pointer must not be kept.
    return a.dstIsCBuf ? static_cast<float *>(static_cast<ztCycleBuffer *>(a.dst)->getCurData())
                       : static_cast<float *>(a.dst);
}

// Bytes a block holds, or -1 for memory that is no block.
long long blockBytes(const void *p)
{
    // Callers test for 0 or more before comparing, so plain memory, whose size cannot be known,
    // passes without a size check.
    return ztMemory::getMemory(p) ? (long long)ztMemory::getSize(p) : -1;
}

// The geometry sets below `morph` that draw `dst` as their coordinates
// keep the bound they have now: the blending rewrites those coordinates
// in place on every application walk, which a bound computed from them
// would follow only by chance. Each set's bound is made static (computed
// now when it was dynamic) and its geode's bound recomputed from it.
void holdBoundsOf(ztMorph *morph, void *dst)
{
    std::vector<ztNode *> stack = {morph};
    std::unordered_set<ztNode *> seen;
    while (!stack.empty()) {
        ztNode *n = stack.back();
        stack.pop_back();
        // A node reached through several parents is handled once, which also keeps shared subtrees
        // from being walked repeatedly.
        if (n == NULL || !seen.insert(n).second)
            continue;
        if (n->isOfType(ztGeode::getClassType())) {
            ztGeode *geode = static_cast<ztGeode *>(n);
            for (int i = 0; i < geode->nb_getNumGSets(); i++) {
                ztGeoSet *gset = geode->nb_getGSet(i);
                void *coords = NULL;
                unsigned short *index = NULL;
                if (gset)
                    gset->getAttrLists(ZTGS_COORD3, &coords, &index);
                // Sets whose bound is static already are left alone. Only sets below the node at
                // the time of nb_setAttr() are found; geometry added later is not covered.
                if (coords == dst && gset->getBound(NULL) != 1) {
                    gset->setBound(NULL, 1);
                    geode->zt_dirty(ztNode::SUBTREE_DIRTY | ztNode::BOUND_DIRTY);
                }
            }
        } else if (n->isOfType(ztGroup::getClassType())) {
            const ztGroup *group = static_cast<ztGroup *>(n);
            for (int i = 0; i < group->nb_getNumChildren(); i++)
                stack.push_back(group->nb_getChild(i));
        }
    }
}

} // namespace

void ztMorph::zt_releaseRecords()
{
    for (int i = 0; i < attrs.count; i++)
        release(attrs.elements[i]);
    // The slots stay allocated but count as empty, so a second call releases nothing twice.
    attrs.count = 0;
}

void ztMorph::zt_takeRecords(const ztMorph *src)
{
    if (src == this)
        return;
    // Hold first, release second: both nodes may share blocks, and releasing first could delete a
    // block that is about to be taken over.
    for (int i = 0; i < src->attrs.count; i++)
        hold(src->attrs.elements[i]);
    zt_releaseRecords();
    attrs = src->attrs;
}

/* ---------------- attributes ---------------- */

int ztMorph::nb_setAttr(int index, int fpe, int numElts, void *dst, int numSrcs, float *srcs[],
                        unsigned short *indexLists[], int counts[])
{
    if (index < 0 || index > zt::maxSetterIndex) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMorphAttr() Index %d out of bounds.", index);
        return -1;
    }
    // Each size is bounded before any product of them is formed: the
    // destination's bytes and the sources array fit a block's size.
    if (fpe < 0 || numElts < 0 || numSrcs < 0 ||
        (numElts > 0 && (unsigned int)fpe > UINT_MAX / sizeof(float) / (unsigned int)numElts) ||
        (unsigned int)numSrcs > UINT_MAX / sizeof(void *) || (numSrcs > 0 && srcs == NULL)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztMorphAttr() Bad sizes: %d floats per element, %d elements, %d sources.", fpe,
                 numElts, numSrcs);
        return -1;
    }
    // The check above keeps the byte count within an unsigned int: with 1000 elements, up to
    // 1073741 floats each are accepted. The 64-bit type keeps the byte products below from
    // overflowing an int.
    const long long floats = (long long)fpe * numElts;
    const int cbuf = dst && ztMemory::isExactType(dst, ztCycleBuffer::getClassType());
    // For a cycle buffer the size that counts is that of its data, not of the buffer object. NULL
    // gives -1, as a destination of the right size is made further down.
    const long long dstBytes = dst == NULL ? -1
                               : cbuf ? blockBytes(static_cast<ztCycleBuffer *>(dst)->getCurData())
                                      : blockBytes(dst);
    if (dstBytes >= 0 && dstBytes < floats * (long long)sizeof(float)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztMorphAttr() Destination of %lld bytes holds no %lld floats.", dstBytes, floats);
        return -1;
    }
    for (int s = 0; s < numSrcs; s++) {
        // Without counts each source covers the full element range; with them a source may be
        // shorter but not longer than the destination.
        const int n = counts ? counts[s] : numElts;
        if (n < 0 || n > numElts) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztMorphAttr() Source %d has %d elements, outside 0 .. %d.", s, n, numElts);
            return -1;
        }
        // For example, 100 elements of 3 floats need 1200 bytes, so a block of 1000 is refused. A
        // NULL source is accepted and skipped when blending.
        const long long bytes = srcs[s] ? blockBytes(srcs[s]) : -1;
        if (bytes >= 0 && bytes < (long long)n * fpe * (long long)sizeof(float)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztMorphAttr() Source %d of %lld bytes holds no %d elements.", s, bytes, n);
            return -1;
        }
        const unsigned short *list = indexLists ? indexLists[s] : NULL;
        const long long listBytes = list ? blockBytes(list) : -1;
        if (listBytes >= 0 && listBytes < (long long)n * (long long)sizeof(unsigned short)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztMorphAttr() Index list %d of %lld bytes holds no %d indexes.", s,
                     listBytes, n);
            return -1;
        }
        // scatter() writes to these positions untested, so each index has to lie below numElts; a
        // list altered afterwards must keep to that.
        for (int k = 0; list && k < n; k++) {
            if (list[k] >= numElts) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                         "ztMorphAttr() Source %d index %d names element %d of %d.", s, k,
                         (int)list[k], numElts);
                return -1;
            }
        }
    }
    // Room for the record before anything is made or held.
    if (index >= attrs.capacity && (attrs.setSize(index + 1), index >= attrs.capacity))
        return -1;
    // The checks are over: up to here a refused call has left the node's records as they were.
    flags |= MORPH_STATE;
    _MorphAttr a;
    a.floatsPerElt = fpe;
    a.numElts = numElts;
    // A buffer made here belongs to the record alone, and its reference comes from hold() below.
    a.dst = dst ? dst : new ztCycleBuffer((unsigned int)(floats * (long long)sizeof(float)));
    a.dstIsCBuf = ztMemory::isExactType(a.dst, ztCycleBuffer::getClassType());
    a.numSrcs = numSrcs;
    // (At least one entry each, so that a record without sources is one
    // like any other.)
    const unsigned int slots = numSrcs > 0 ? (unsigned int)numSrcs : 1u;
    // At least one slot is requested even without sources. Weights start at 0, so sources nobody
    // has weighted add nothing.
    a.weights = static_cast<float *>(ztMemory::malloc(sizeof(float) * slots));
    if (a.weights)
        memset(a.weights, 0, sizeof(float) * slots);
    a.srcs = static_cast<float **>(ztMemory::malloc((unsigned int)sizeof(void *) * slots));
    a.indexLists = indexLists ? static_cast<unsigned short **>(
                                    ztMemory::malloc((unsigned int)sizeof(void *) * slots))
                              : NULL;
    a.counts = counts ? static_cast<int *>(ztMemory::malloc(sizeof(int) * slots)) : NULL;
    // On failure the blocks made so far are deleted directly, as nothing has counted them yet. A
    // destination passed in by the caller is left alone; one made above goes too.
    if (a.srcs == NULL || a.weights == NULL || (indexLists && a.indexLists == NULL) ||
        (counts && a.counts == NULL)) {
        for (void *p : {(void *)a.srcs, (void *)a.weights, (void *)a.indexLists, (void *)a.counts})
            ztMemory::checkDelete(p);
        if (dst == NULL)
            ztMemory::checkDelete(a.dst);
        return -1;
    }
    // The pointers are copied, so the caller's arrays of pointers need not outlive the call; the
    // data they point to is not copied and is read at each evaluation.
    for (int s = 0; s < numSrcs; s++) {
        a.srcs[s] = srcs[s];
        if (a.indexLists)
            a.indexLists[s] = indexLists[s];
        if (a.counts)
            a.counts[s] = counts[s];
    }
    // The new record is held before the old one is released, since a replacement often names the
    // same destination or sources, which could otherwise be deleted in between.
    hold(a);
    if (index < attrs.count)
        release(attrs.elements[index]);
    attrs.set(index, a);
    // Writing through a reaches the stored record as well, because both point to the same weights.
    // Until weights are set, the destination thus becomes a plain copy of the first source.
    if (numSrcs > 0)
        a.weights[0] = 1.0f;
    holdBoundsOf(this, a.dst);
    zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
    // Copies of the node receive the whole set of records through zt_applyUpdate().
    zt_addUpdate(UPDATE_ATTRS);
    return 1;
}

int ztMorph::nb_getNumSrcs(int index) const
{
    if (index < 0 || index >= attrs.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetMorphNumSrcs() Index %d out of bounds.", index);
        return -1;
    }
    return attrs.elements[index].numSrcs;
}

int ztMorph::nb_getSrc(int index, int s, float **src, unsigned short **indexList, int *count) const
{
    if (index < 0 || index >= attrs.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetMorphSrc() Index %d out of bounds.", index);
        return -1;
    }
    const _MorphAttr &a = attrs.elements[index];
    if (s < 0 || s >= a.numSrcs) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetMorphSrc() Source %d out of bounds.", s);
        return -1;
    }
    // Each output may be NULL if the caller does not want it. The pointers handed out are the
    // record's own, not copies.
    if (src)
        *src = a.srcs[s];
    if (indexList)
        *indexList = a.indexLists ? a.indexLists[s] : NULL;
    // Without stored counts the source covers numElts elements, the same rule blend() follows.
    if (count)
        *count = a.counts ? a.counts[s] : a.numElts;
    return a.floatsPerElt;
}

void *ztMorph::nb_getDst(int index) const
{
    if (index < 0 || index >= attrs.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetMorphDst() Index %d out of bounds.", index);
        return NULL;
    }
    return attrs.elements[index].dst;
}

int ztMorph::nb_setWeights(int index, const float weights[])
{
    // Only the upper end is an error: a negative index addresses every record that has sources.
    if (index >= attrs.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztMorphWeights() Index %d out of bounds.", index);
        return -1;
    }
    flags |= MORPH_STATE;
    auto copy = [&](_MorphAttr &a) {
        // A cycle buffer is told of the change here, when the weights are set; nb_evaluate()
        // writes the data without telling it.
        if (a.dstIsCBuf)
            static_cast<ztCycleBuffer *>(a.dst)->changed();
        // With NULL the old weights stay, but the buffer is still marked. No update is queued for
        // the weights, as copies of the record share this block.
        if (a.numSrcs > 0 && weights)
            memcpy(a.weights, weights, sizeof(float) * (size_t)a.numSrcs);
    };
    if (index < 0) {
        // Each record reads its own number of weights from the start of the same array, so the
        // array must be as long as the largest one needs: with records of 2 and 3 sources, 3
        // weights.
        for (int i = 0; i < attrs.count; i++)
            if (attrs.elements[i].numSrcs > 0)
                copy(attrs.elements[i]);
        return 1;
    }
    _MorphAttr &a = attrs.elements[index];
    // Returns 0, not an error, for a record that has no sources to weight.
    if (a.numSrcs <= 0)
        return 0;
    copy(a);
    return 1;
}

int ztMorph::nb_getWeights(int index, float weights[]) const
{
    if (index < 0 || index >= attrs.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetMorphWeights()  Index %d out of bounds.", index);
        return -1;
    }
    // The caller's array must have room for numSrcs weights; that number is the result, so a call
    // with NULL can ask for it beforehand.
    const _MorphAttr &a = attrs.elements[index];
    if (a.numSrcs <= 0)
        return 0;
    if (weights)
        memcpy(weights, a.weights, sizeof(float) * (size_t)a.numSrcs);
    return a.numSrcs;
}

/* ---------------- evaluation ---------------- */

namespace {

// The loops over one source, for F floats per element (F = 0: f of them).
// All forms compute target = w * src (or src when w is 1) for the first
// source and target += w * src (or src) for the others.
template <int F>
void scatter(float *dst, const float *src, const unsigned short *list, int n, int f, float w,
             bool first)
{
    // With F set, the element size is a compile-time constant and the inner loop can be unrolled;
    // f matters only for F = 0.
    const int ff = F ? F : f;
    const bool one = w == 1.0f;
    for (int k = 0; k < n; k++) {
        // Sources are packed: entry k goes to element list[k]. With 3 floats and list[0] = 5,
        // source floats 0 to 2 land in destination floats 15 to 17.
        float *d = dst + (size_t)list[k] * ff;
        const float *s = src + (size_t)k * ff;
        for (int c = 0; c < ff; c++) {
            const float v = one ? s[c] : w * s[c];
            // If a list repeats an element, the last entry wins for the first source, while for
            // later sources the entries add up.
            d[c] = first ? v : d[c] + v;
        }
    }
}

template <int F>
void dense(float *dst, const float *src, int n, int f, float w, bool first)
{
    const size_t total = (size_t)n * (F ? F : f);
    if (w == 1.0f) {
        // memcpy() requires that source and destination do not overlap, so a source must not be
        // the destination itself.
        if (first)
            memcpy(dst, src, total * sizeof(float));
        else
            for (size_t i = 0; i < total; i++)
                dst[i] += src[i];
    } else if (first) {
        for (size_t i = 0; i < total; i++)
            dst[i] = w * src[i];
    } else {
        for (size_t i = 0; i < total; i++)
            dst[i] += w * src[i];
    }
}

template <int F> void blend(const _MorphAttr &a, float *t)
{
    // Stays true until a source has really been blended, so the old contents are overwritten and
    // not added to. Weights 0.25 and 0.75 on the values 4 and 8 give 1, then 1 + 6 = 7; weights 0
    // and 1 make the second source the first one.
    bool first = true;
    const int f = a.floatsPerElt;
    for (int s = 0; s < a.numSrcs; s++) {
        const float w = a.weights[s];
        const float *src = a.srcs[s];
        // Skipped sources leave first as it is; if every source is skipped, the destination keeps
        // its previous values.
        if (w == 0.0f || src == NULL)
            continue;
        const int n = a.counts ? a.counts[s] : a.numElts;
        const unsigned short *list = a.indexLists ? a.indexLists[s] : NULL;
        if (list) {
            // A first list that is shorter than the destination leaves elements unnamed; zeroing
            // gives them a defined start, so later sources do not add to the previous frame's
            // values. A list of full length is taken to name each element.
            if (first && n != a.numElts)
                memset(t, 0, sizeof(float) * (size_t)a.numElts * f);
            scatter<F>(t, src, list, n, f, w, first);
        } else {
            dense<F>(t, src, n, f, w, first);
        }
        first = false;
    }
}

} // namespace

void ztMorph::nb_evaluate()
{
    // The flag is cleared without being tested, so a call blends whether or not weights or records
    // have changed.
    flags &= ~MORPH_STATE;
    const int n = attrs.count;
    for (int i = 0; i < n; i++) {
        const _MorphAttr &a = attrs.elements[i];
        // Records without sources are left alone, and their destination keeps what the application
        // put there.
        if (a.numSrcs <= 0 || a.dst == NULL)
            continue;
        float *t = target(a);
        if (t == NULL)
            continue;
        // The element sizes 1 to 4 get loops of their own; 0 and larger sizes take the general
        // form.
        switch (a.floatsPerElt) {
        case 1: blend<1>(a, t); break;
        case 2: blend<2>(a, t); break;
        case 3: blend<3>(a, t); break;
        case 4: blend<4>(a, t); break;
        default: blend<0>(a, t);
        }
    }
}

/* ---------------- the application visit ---------------- */

int ztMorph::app(ztTraverser *trav)
{
    // The blend stands in place of the children.
    return zt::walkChosen(this, &ztNode::app, trav, [this]() {
        // Blending on the visit, with no look at MORPH_STATE, lets sources that the application
        // edits in place show up without a call to nb_setWeights().
        nb_evaluate();
        return -1;
    });
}

/* ---------------- copies and updates ---------------- */

void ztMorph::zt_copy(const ztMorph *src, int mode)
{
    // In mode 0 the copy constructor has already copied the group part, so just the records remain
    // to be taken.
    if (mode == 1)
        ztGroup::zt_copy(src, 1);
    zt_takeRecords(src);
}

void ztMorph::zt_applyUpdate(const ztUpdatable *src, int code)
{
    // An update replaces the full set of records, not only the one that changed; the old
    // references are given back in zt_takeRecords().
    if (code == UPDATE_ATTRS)
        zt_takeRecords(static_cast<const ztMorph *>(src));
    else
        ztGroup::zt_applyUpdate(src, code);
}

ztNode *ztMorph::nb_clone()
{
    ztMorph *clone = new ztMorph();
    if (clone == NULL)
        return NULL;
    // The clone names the same blocks as this node, destination and weights included, so weights
    // set on one are seen by the other. A blend of its own needs new records through nb_setAttr().
    clone->zt_copy(this, 1);
    zt_cloneChildren(clone);
    return clone;
}
