/* Groups: nodes holding an ordered list of child nodes, the base of every
 * container node. The list holds ids (duplicates allowed), resolved
 * through the current buffer; the group holds one reference on the child
 * per entry, and the child lists the group among its parents once per
 * entry. A child change marks the group's bound and caches dirty up to the
 * root; cleaning recomputes the bound around the children's.
 *
 * Child operations answer 1 when done and 0 when refused (with a warning
 * for bad arguments). A node that takes no parent (a scene) is refused as
 * a child; a group refuses only itself, so a graph may hold cycles: the
 * walks over children stop at ZTTRAV_MAX_DEPTH levels with one warning.
 *
 * Compiles as C and as C++ (in C a ztGroup is an opaque struct). */
#ifndef ZT_GROUP_H
#define ZT_GROUP_H

#include <ztNode.h>

#ifdef __cplusplus

class ZTDLLEXPORT ztGroup : public ztNode {
public:
    /* Update code of the child list. */
    enum { UPDATE_CHILDREN = 73 };

    /* A group without children in the current buffer, or in `buffer`. */
    ztGroup();
    explicit ztGroup(ztBuffer *buffer);
    /* The copy of src for `buffer`: src's children and bound, the bound
     * made static (a copy takes its bound from src's updates). */
    ztGroup(const ztGroup *src, ztBuffer *buffer);
    /* A group (not a buffer's copy) releases the children it still holds;
     * those left unreferenced are handed to deletion. */
    ~ztGroup() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- children ---- */
    /* Child i, the application buffer's copy first; out of range: warning
     * and NULL. */
    ztNode *nb_getChild(int i) const;
    int nb_getNumChildren() const { return children.count; }
    /* Index of the first entry of node, or -1 (also for NULL). The list
     * is scanned from both ends, so that an entry near either is found at
     * once. */
    int nb_searchChild(const ztNode *node) const;
    /* The id of child i; out of range: warning and 0. */
    int zt_getChildRef(int i) const;
    /* Child i's copy in the current buffer, else in the application
     * buffer; NULL when neither holds it. i must be below the count. */
    ztNode *zt_child(int i) const;
    /* Removes the entries of the slots flagged in drop[0 .. n - 1]
     * (later slots stay), keeping the order of the others, in one pass
     * over the list: many removals cost what one does. Each removed
     * entry's node loses one parent entry and is not deleted. Answers the
     * entries removed; a sequence, whose frame times follow its children
     * through nb_removeChild, refuses with -1. */
    int zt_removeChildrenAt(const unsigned char *drop, int n);
    /* Inserts nodes[0 .. n - 1] in order at index (0 to count), later
     * children moving up, as that many nb_insertChild calls at index,
     * index + 1, ... would (a node refused is left out with its warning),
     * in one pass over the list. Answers the nodes inserted; a sequence,
     * whose times follow its children through nb_insertChild, refuses
     * with -1. */
    int zt_insertChildrenAt(int index, ztNode *const *nodes, int n);

    /* ---- bound and cleaning ---- */
    /* The sphere around the children's spheres (empty without children;
     * children no buffer holds are left out). */
    void zt_calcChildBSphere(ztSphere *sphere) const;
    /* Cleans the children that carry any of the bits, last child first. */
    void zt_cleanChildren(uint64_t bits, float *stats);

    /* ---- copies ---- */
    /* Mode 1: the node part; any other mode (a buffer copy): the child
     * list and the bound, which becomes static. */
    void zt_copy(const ztGroup *src, int mode);
    /* Adds a clone of each child of this group to dst, in order: each
     * child's own clone, or, in a buffer clone (_ztCloneBuffer set and not
     * current), the clone of the clone buffer's copy of it. */
    void zt_cloneChildren(ztGroup *dst);

    /* ---- overrides ---- */
    /* Unreferenced: queued for deferred deletion (once), then each child
     * is removed, in order, and asked to delete itself in turn, so the
     * subgraph referenced only through this group goes with it. Children
     * neither the current nor the application buffer holds are left. The
     * cost follows the nodes released, however wide a group or however
     * many parents a shared child has. */
    int checkDelete() override;
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    int needsApp() override;
    int needsASD() override;
    void nb_clean(uint64_t bits, float *stats) override;
    using ztNode::nb_clone;
    /* A new group in the current buffer: the node part, then a clone of
     * every child. */
    ztNode *nb_clone() override;
    /* The path's components matched group by group: a named group that
     * matches the first component searches its children for the rest; any
     * other group asks its children for the whole name. */
    ztNode *nb_find(const char *name, ztType *type) override;
    /* The walks over the children: masks and callbacks as for a leaf,
     * then the children in order. In the cull and intersection walks
     * only ZTTRAV_STOP (exactly) ends the walk; in the others any
     * nonzero answer does. */
    int app(ztTraverser *trav) override;
    int ASDtrav(ztTraverser *trav) override;
    int nb_traverse(ztTraverser *trav) override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    int nb_intersect(_ztIsector *isector) override;
    /* ZTTRAV_SET_DESCEND passes the call to every child (as
     * ZTTRAV_SET_SELF); ZTTRAV_SET_FROM_CHILDREN with ZTTRAV_SET_SELF
     * combines the children's masks into the group's. */
    void nb_setTravMask(int which, unsigned int mask, int setMode, int bitOp) override;
    using ztNode::nb_flatten;
    /* Flattens each child; a child that cannot take the transform is
     * wrapped in a transform node (once they exist), a group with other
     * parents is cloned first. */
    int nb_flatten(ztTraverser *trav) override;
    void nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose) override;

    /* ---- virtual operations after ztNode's, in slot order ---- */
    /* Stores child at index (index == count appends), releasing the node
     * that was there. Refused without a message. */
    virtual int nb_setChild(int index, ztNode *child);
    virtual int nb_addChild(ztNode *child);
    /* index 0 to count; later children move up. */
    virtual int nb_insertChild(int index, ztNode *child);
    /* The first entry of child; 0 without a message when absent. */
    virtual int nb_removeChild(ztNode *child);
    /* The first entry of oldChild becomes newChild. */
    virtual int nb_replaceChild(ztNode *oldChild, ztNode *newChild);
    /* Entry i becomes newChild as nb_replaceChild makes it, without a
     * search of the list; 0 for an index outside it. */
    int zt_replaceChildAt(int i, ztNode *newChild);
    /* nb_addChild or nb_removeChild on behalf of the current buffer: done
     * at once when it holds both the group and the child, else kept for
     * the current buffer's merge (1 either way); refused with a warning
     * without a current buffer or in one that merges nothing. */
    virtual int nb_bufferAddChild(ztNode *child);
    virtual int nb_bufferRemoveChild(ztNode *child);

    ztNodeList children;

protected:
    static ztType *classType;

    /* The cull visit of a group (masks, callbacks, bound test, sort
     * enable, the depth of the walk) counted in statsEntry, the children
     * under xform when given, around `walk` over its children, which
     * answers whether a child ended the walk. */
    typedef bool (*CullWalk)(ztGroup *group, const CullVisit &v, _ztCuller *culler);
    int zt_cullVisit(int mode, int parentResult, _ztCuller *culler, int statsEntry,
                     CullWalk walk, const CullXform *xform = NULL);
    /* The group's own walk: every child, or the followed path's. */
    int zt_cullGroup(int mode, int parentResult, _ztCuller *culler, int statsEntry,
                     const CullXform *xform)
    {
        return zt_cullVisit(mode, parentResult, culler, statsEntry, cullChildren, xform);
    }
    static bool cullChildren(ztGroup *group, const CullVisit &v, _ztCuller *culler);
    /* Culls child i as the group's cull does (its path entry and index):
     * the child's answer. */
    int zt_cullChild(int i, const CullVisit &v, _ztCuller *culler);
    /* Intersects child i as the group's intersection does: whether it
     * ended the walk. */
    bool zt_isectChild(int i, _ztIsector *isector);
    /* The application and generic visits of a group (masks, callbacks,
     * the traverser's functions, the depth of the walk) around `walk`
     * over its children, which answers the children's result. */
    typedef int (*ChildWalk)(ztGroup *group, ztTraverser *trav);
    int zt_appVisit(ztTraverser *trav, ChildWalk walk);
    int zt_traverseVisit(ztTraverser *trav, ChildWalk walk);
    static int appChildren(ztGroup *group, ztTraverser *trav);
    static int traverseChildren(ztGroup *group, ztTraverser *trav);
    /* What a group's dump writes between the node's header and its close:
     * the number of children and, with which bit 32, the children. */
    void zt_writeChildren(ztTraverser *trav, unsigned int which, unsigned int verbose);

private:
    bool zt_isBadChild(const ztNode *child) const;
    /* Slot i, holding oldChild, becomes newChild (checked by the caller). */
    int zt_replaceSlot(int i, ztNode *oldChild, ztNode *newChild);
    /* Marks the group dirty with the bits a new child brings. */
    void zt_childAdded(const ztNode *child);
    /* The change `code` recorded on behalf of the current buffer, or
     * refused with warnings that name `op`. */
    int zt_onBehalfOfBuffer(ztNode *child, const char *op, int code);
    bool zt_childHas(uint64_t bit) const;
    /* The end of a deletion's release of this group: the entries whose
     * node resolves go (their parents have let go of it already), the
     * others stay in order, and a sequence's times follow as
     * nb_removeChild has them follow. */
    void zt_endRelease();
    int ownsChildren; /* 0 in a buffer's copy: the children are its source's */
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztGroup *ztNewGroup(void);
extern ZTDLLEXPORT ztType *ztGetGroupClassType(void);
extern ZTDLLEXPORT int ztAddChild(ztGroup *group, ztNode *child);
extern ZTDLLEXPORT int ztInsertChild(ztGroup *group, int index, ztNode *child);
extern ZTDLLEXPORT int ztRemoveChild(ztGroup *group, ztNode *child);
extern ZTDLLEXPORT int ztReplaceChild(ztGroup *group, ztNode *oldChild, ztNode *newChild);
extern ZTDLLEXPORT int ztBufferAddChild(ztGroup *group, ztNode *child);
extern ZTDLLEXPORT int ztBufferRemoveChild(ztGroup *group, ztNode *child);
extern ZTDLLEXPORT ztNode *ztGetChild(const ztGroup *group, int i);
extern ZTDLLEXPORT int ztGetNumChildren(const ztGroup *group);
extern ZTDLLEXPORT int ztSearchChild(const ztGroup *group, const ztNode *child);

ZT_EXTERN_C_END

#endif /* ZT_GROUP_H */
