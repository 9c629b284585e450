// Text nodes: the string list with its references, the bound around the
// strings' boxes, the cull, masks, writing and copies.
#include <ztCuller.h>
#include <ztIsector.h>
#include <ztNotify.h>
#include <ztText.h>
#include <ztTraverser.h>

#include "runtime/classes.h"
#include "runtime/merge.h"

#include <vector>

// Implements a leaf node that holds an ordered list of strings and owns one reference for each
// entry. Edits to the list go through zt_changed, which marks the node dirty and queues
// UPDATE_STRINGS; the cleaning pass then rebuilds the bound from the strings' boxes, and
// zt_applyUpdate brings another copy's list in line. The cull hands strings to the culler,
// intersection lets each string test the segments, and masks can be pushed down to the strings or
// gathered from them. The same edit methods also serve merges through a table of operations.
ztType *ztText::classType = NULL;

namespace {

// The text's string operations as a merge applies them.
ztText *text(void *p) { return static_cast<ztText *>(p); }
ztString *str(void *p) { return static_cast<ztString *>(p); }

// The lambdas capture nothing, so they convert to plain function pointers. Each calls the node's
// own edit method, so a merged edit keeps the reference counts and queues updates just as a direct
// call does.
const _ztMergeOps textMergeOps = {
    [](void *t, int i, void *s) { return text(t)->nb_insertString(i, str(s)); },
    [](void *t, void *s) { return text(t)->nb_removeString(str(s)); },
    [](void *t, void *s) { return text(t)->nb_addString(str(s)); },
    [](void *t, void *o, void *n) { return text(t)->nb_replaceString(str(o), str(n)); },
};

} // namespace

void ztText::init()
{
    if (classType)
        return;
    ztNode::init();
    classType = _ztClassType(ZT_CLASS_TEXT);
    // The table has static storage, so the pointer registered here stays valid for the whole run.
    _ztSetMergeOps(ZT_MERGE_TEXT, &textMergeOps);
}

ZT_CLASS_INIT(ZT_CLASS_TEXT, ztText::init)

ztText::ztText() : ztNode(_ztCurrentBuffer), strings(2)
{
    if (classType == NULL)
        init();
    setType(classType);
}

ztText::ztText(const ztText *src, ztBuffer *buffer) : ztNode(src, buffer), strings(2)
{
    setType(classType);
    // The list starts empty, and mode 0 fills it with the source's strings, taking a reference on
    // each.
    zt_copy(src, 0);
}

ztText::~ztText()
{
    for (int i = 0; i < strings.count; i++)
        ztMemory::unrefDelete(strings[i]);
    strings.count = 0;
}

ztUpdatable *ztText::zt_bufferClone(ztBuffer *buffer) { return new ztText(this, buffer); }

/* ---------------- the string list ---------------- */

void ztText::zt_changed()
{
    zt_dirty(SUBTREE_DIRTY | BOUND_DIRTY);
    zt_addUpdate(UPDATE_STRINGS);
}

int ztText::nb_addString(ztString *str)
{
    if (str == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztAddString(): Bad ztString.\n");
        return -1;
    }
    // The reference belongs to the list entry, so a string added twice is counted twice and needs
    // two removals.
    ztMemory::ref(str);
    strings.append(str);
    zt_changed();
    return 1;
}

int ztText::nb_insertString(int i, ztString *str)
{
    if (str == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztInsertString(): Bad ztString.\n");
        return -1;
    }
    // An index equal to the count is accepted and puts the string at the end: with three strings,
    // 0 to 3 are valid and 4 is refused.
    if (i < 0 || i > strings.count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztInsertString: Bad index %ld.", (long)i);
        return -1;
    }
    ztMemory::ref(str);
    strings.insert(i, str);
    zt_changed();
    return 1;
}

int ztText::nb_replaceString(ztString *oldStr, ztString *newStr)
{
    if (oldStr == NULL || newStr == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 oldStr == NULL ? "ztReplaceString() Bad old ztString 0x%x."
                                : "ztReplaceString() Bad new ztString 0x%x.",
                 0);
        return -1;
    }
    const int i = strings.search(oldStr);
    // An old string that is not in the list is no error: the result is 0 and nothing is marked
    // dirty.
    if (i < 0)
        return 0;
    // The new string is referenced first, so replacing a string by itself never drops its count in
    // between.
    ztMemory::ref(newStr);
    ztMemory::unref(oldStr);
    strings[i] = newStr;
    zt_changed();
    return 1;
}

int ztText::nb_removeString(ztString *str)
{
    if (str == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztRemoveString(): Bad ztString.\n");
        return -1;
    }
    // The list's reference is given back only if an entry was really taken out; otherwise the
    // count would fall below the number of holders.
    if (!strings.orderedRemove(str))
        return 0;
    ztMemory::unref(str);
    zt_changed();
    return 1;
}

/* ---------------- the bound ---------------- */

void ztText::nb_clean(uint64_t bits, float *stats)
{
    if (stats)
        stats[ZTSTATS_NODE_TEXT] += 1.0f;
    uint64_t rest = bits;
    if (bits & (SUBTREE_DIRTY | BOUND_DIRTY)) {
        // A static bound is left as it stands, yet the dirty bits are still cleared below.
        if ((flags & BOUND_DIRTY) && !(flags & STATIC_BOUND)) {
            if (strings.count == 0) {
                bound.makeEmpty();
            } else {
                // A string's box that is not finite adds nothing.
                ztBox box;
                // The box has to start empty, since extending it only ever grows it.
                box.makeEmpty();
                for (int i = 0; i < strings.count; i++)
                    box.extendBy(static_cast<ztString *>(strings[i])->getBBox());
                // The bound is built around an array of box pointers, here an array of one.
                const ztBox *one = &box;
                bound.around(&one, 1);
            }
            zt_addUpdate(UPDATE_BOUND);
        }
        flags &= ~(SUBTREE_DIRTY | BOUND_DIRTY);
        // The bits dealt with here are taken out before the base class sees the rest, and it gets
        // NULL for the statistics so that this node is not counted twice.
        rest &= ~(SUBTREE_DIRTY | BOUND_DIRTY);
    }
    ztNode::nb_clean(rest, NULL);
}

/* ---------------- the walks ---------------- */

int ztText::nb_cull(int mode, int parentResult, _ztCuller *culler)
{
    CullVisit v;
    const int entered = zt_cullEnter(mode, parentResult, culler, ZTSTATS_NODE_TEXT, v);
    if (entered >= 0)
        return entered;
    int first = 0, last = strings.count;
    if (culler->following) {
        // A path names children of groups: a text reached by one hands on
        // the string whose index the path gives, if any.
        first = culler->zt_nextInPath(this);
        // Following a path narrows the range to one string. A negative index, which zt_nextInPath
        // gives for a node that is not a group, or one past the end empties it, so no string is
        // handed on.
        last = first + 1;
        if (first < 0 || first >= strings.count)
            first = last = 0;
    }
    // A draw callback run meanwhile may have taken strings out.
    for (int i = first; i < last && i < strings.count; i++)
        culler->nb_addString(static_cast<ztString *>(strings[i]), v.mode);
    return zt_cullLeave(culler, v, false);
}

int ztText::nb_flatten(ztTraverser *trav)
{
    trav->node = this;
    return 1;
}

int ztText::nb_intersect(_ztIsector *isector)
{
    // The characters are met as a geode's sets are: the strings' own
    // intersection hands every hit to the discriminator the geode
    // installs, which records it with this node.
    struct Context {
        // The callback below captures nothing, so the node and the isector reach it through this
        // struct. It lives on the stack and is good only until nb_intersect returns.
        ztText *text;
        _ztIsector *isector;
    } ctx = {this, isector};
    return zt_isectGeometry(
        isector, ~0u, ZTSS_TRIS | ZTSS_BOX | 0x4,
        [](ztSegSet *set, void *p) {
            const Context &c = *static_cast<Context *>(p);
            ztHit **scratch[ZT_MAX_SEGS];
            // The walk over the strings ends early once the isector's active mask is zero, as no
            // segment is then left to test. Hits in scratch are not read here.
            for (int i = 0; i < c.text->strings.count && *c.isector->activeTop != 0; i++)
                static_cast<ztString *>(c.text->strings[i])->isect(set, scratch);
        },
        &ctx);
}

void ztText::nb_setTravMask(int which, unsigned int mask, int setMode, int bitOp)
{
    if (which == ZTTRAV_ISECT) {
        // When descending, the strings are told to set their own masks even if the caller did not
        // ask for this node's mask to change.
        if (setMode & ZTTRAV_SET_DESCEND) {
            for (int i = 0; i < strings.count; i++)
                static_cast<ztString *>(strings[i])
                    ->setIsectMask(mask, setMode | ZTTRAV_SET_SELF, bitOp);
        } else if (setMode & (ZTTRAV_IS_CACHE | 256)) {
            for (int i = 0; i < strings.count; i++)
                static_cast<ztString *>(strings[i])->setIsectMask(mask, setMode, bitOp);
        }
    }
    // From here on only the node's own mask is concerned.
    if (!(setMode & ZTTRAV_SET_SELF))
        return;
    if (which == ZTTRAV_ISECT && (setMode & ZTTRAV_SET_FROM_CHILDREN)) {
        if (strings.count == 0)
            return;
        // The first mask seeds the result, so neither operation needs a neutral start value. Masks
        // 0x3 and 0x6 give 0x7 with OR, 0x2 with AND, and 0x6 with SET, where the last string
        // wins.
        unsigned int combined = static_cast<ztString *>(strings[0])->getIsectMask();
        for (int i = 1; i < strings.count; i++) {
            const unsigned int m = static_cast<ztString *>(strings[i])->getIsectMask();
            combined = bitOp == ZTBITOP_SET ? m : bitOp == ZTBITOP_OR ? combined | m : combined & m;
        }
        // bitOp has already been used to combine the strings, so the result replaces the node's
        // mask outright.
        ztNode::nb_setTravMask(ZTTRAV_ISECT, combined, ZTTRAV_SET_SELF, ZTBITOP_SET);
        return;
    }
    ztNode::nb_setTravMask(which, mask, ZTTRAV_SET_SELF, bitOp);
}

void ztText::nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose)
{
    zt_preWrite(trav, which, verbose);
    if (FILE *f = trav->writeFile) {
        // The strings' lines are indented two levels deeper than the node: at level 1 the prefix
        // is six blanks, plus one place for the terminator.
        const int blanks = 2 * (trav->writeLevel + 2);
        std::vector<char> prefix((size_t)blanks + 1, ' ');
        prefix[(size_t)blanks] = '\0';
        trav->zt_indent(0);
        fprintf(f, "Num ztStrings: %d\n", strings.count);
        // zt_indent(1) prints writeIndex in its tag, so it is lent to the string loop and put back
        // for the nodes written afterwards.
        const int saved = trav->writeIndex;
        for (int i = 0; i < strings.count; i++) {
            trav->writeIndex = i;
            trav->zt_indent(1);
            fputs("\n", f);
            static_cast<ztString *>(strings[i])->print(which, verbose, prefix.data(), f);
            trav->zt_indent(1);
            fputs("\n", f);
        }
        trav->writeIndex = saved;
    }
    zt_postWrite(trav, which, verbose);
}

/* ---------------- copies and updates ---------------- */

void ztText::zt_releaseStrings()
{
    for (int i = 0; i < strings.count; i++)
        ztMemory::unref(strings[i]);
    strings.count = 0;
}

void ztText::zt_takeStrings(const ztText *src)
{
    // Without this return, releasing the node's own strings would empty the very list about to be
    // copied.
    if (src == this)
        return;
    // The source's strings are referenced before the old ones are released, so a string in both
    // lists never loses its last reference midway. The assignment then copies entries already paid
    // for.
    for (int i = 0; i < src->strings.count; i++)
        ztMemory::ref(src->strings[i]);
    zt_releaseStrings();
    strings = src->strings;
}

void ztText::zt_copy(const ztText *src, int mode)
{
    // Other modes leave the string list untouched.
    if (mode == 0)
        zt_takeStrings(src);
}

void ztText::zt_applyUpdate(const ztUpdatable *src, int code)
{
    if (code == UPDATE_STRINGS)
        zt_takeStrings(static_cast<const ztText *>(src));
    else
        ztNode::zt_applyUpdate(src, code);
}
