/* Nodes: the base of every scene-graph node. A node has an optional name
 * entered in the process-wide name table, the groups that hold it as a
 * child (its parents), a bounding sphere kept up to date lazily through
 * dirty bits, a 64-bit flag word, four traversal masks and, per
 * traversal, a pre- and a post-callback with their data.
 *
 * Bounds are lazy: a change marks the node and its ancestors dirty
 * (zt_dirty), and the next clean (nb_clean) recomputes what the dirty bits
 * guard, once, before a traversal needs it. A static bound is fixed: it is
 * never recomputed, and changes below it no longer move it.
 *
 * A node is an updatable: it exists once per buffer under one id, and its
 * C functions act on the current buffer's copy.
 *
 * Compiles as C and as C++ (in C a ztNode is an opaque struct). */
#ifndef ZT_NODE_H
#define ZT_NODE_H

#include <ztBase.h>
#include <ztBuffer.h>
#include <ztHit.h>
#include <ztMathTypes.h>
#include <ztSegSet.h>
#include <ztSphere.h>
#include <ztType.h>
#include <ztUpdatable.h>

/* Traversal selectors: the index of a node's masks, callbacks and data. */
#define ZTTRAV_ISECT 0
#define ZTTRAV_APP   1
#define ZTTRAV_CULL  2
#define ZTTRAV_DRAW  3

/* Visit results; only the low four bits of an answer count. */
#define ZTTRAV_NEXT 0 /* go on */
#define ZTTRAV_SKIP 1 /* skip this subtree; the caller sees ZTTRAV_NEXT */
#define ZTTRAV_STOP 2 /* end the traversal */

/* Mask-setting modes of ztNodeTravMask, and its bit operations. */
#define ZTTRAV_SET_SELF          16
#define ZTTRAV_SET_DESCEND       32
#define ZTTRAV_SET_FROM_CHILDREN 64
#ifndef ZTTRAV_IS_CACHE
#define ZTTRAV_IS_CACHE          0x80
#endif
#define ZTBITOP_SET 1
#define ZTBITOP_OR  2
#define ZTBITOP_AND 3

/* Bound modes. */
#define ZTNODE_BOUND_STATIC  1
#define ZTNODE_BOUND_DYNAMIC 2

/* Traversal mode of the cull traversal, and its values. */
#define ZTN_CULL_SORT           0
#define ZTN_CULL_SORT_OFF       0
#define ZTN_CULL_SORT_CONTAINED 1

/* Buffer mode: automatic cloning into other buffers (0 off, else on). */
#define ZTN_BUFFER_AUTO_CLONE 0

/* The levels a walk down a scene graph descends at most. */
#define ZTTRAV_MAX_DEPTH 256

#ifdef __cplusplus
class ztNode;
class ztGroup;
class ztTraverser;
class _ztCuller;
class _ztIsector;
#else
#ifndef ZT_NODE_TYPEDEF
#define ZT_NODE_TYPEDEF
typedef struct ztNode ztNode;
#endif
#ifndef ZT_GROUP_TYPEDEF
#define ZT_GROUP_TYPEDEF
typedef struct ztGroup ztGroup;
#endif
#ifndef ZT_TRAVERSER_TYPEDEF
#define ZT_TRAVERSER_TYPEDEF
typedef struct ztTraverser ztTraverser;
#endif
#endif

ZT_EXTERN_C_BEGIN
/* A traversal callback: called with the traverser and the callback's
 * data, answers a visit result. */
typedef int (*ztTravFuncType)(ztTraverser *trav, void *data);
ZT_EXTERN_C_END

#ifdef __cplusplus

#include <ztIdList.h>

/* The callbacks of a node: per traversal, in selector order, the pre- and
 * post-callback and their data. */
struct _ztCallback {
    struct Entry {
        ztTravFuncType pre;
        ztTravFuncType post;
        void *data;
    } trav[4];
};

class ZTDLLEXPORT ztNode : public ztUpdatable {
public:
    /* ---- the flag word ---- */
    static constexpr uint64_t STATIC_BOUND = 1ull << 0;   /* the bound is fixed */
    static constexpr uint64_t NEEDS_ASD = 1ull << 4;      /* a terrain node at or below */
    static constexpr uint64_t SUBTREE_DIRTY = 1ull << 8;  /* a bound at or below changed */
    static constexpr uint64_t BOUND_DIRTY = 1ull << 9;    /* recompute this node's bound */
    static constexpr uint64_t XFORM_DIRTY = 1ull << 12;   /* transform nodes' matrices */
    static constexpr uint64_t LSOURCES_DIRTY = 1ull << 13; /* scenes' light-source paths */
    static constexpr uint64_t CACHES_DIRTY = 1ull << 14;  /* bits 4 and 29 to recompute */
    static constexpr uint64_t DIRTY_BITS = 0x7full << 8;  /* bits 8-14, propagated upward */
    static constexpr uint64_t CALLBACK_BITS = 0xffull << 16; /* pre 16 + 2s, post 17 + 2s */
    static constexpr uint64_t XFORM_TRANSLATE = 1ull << 24; /* transform nodes' matrix type */
    static constexpr uint64_t XFORM_IDENTITY = 1ull << 25;
    static constexpr uint64_t BUFFER_CLONED = 1ull << 26; /* a copy exists in another buffer */
    static constexpr uint64_t NEEDS_UPDATE = 1ull << 27;  /* changes are recorded as updates */
    static constexpr uint64_t SPECIAL_CULL = 1ull << 28;  /* CULL or DRAW callbacks, cull sort */
    static constexpr uint64_t NEEDS_APP = 1ull << 29;     /* an APP callback at or below */
    static constexpr uint64_t MORPH_STATE = 1ull << 30;
    static constexpr uint64_t NO_AUTO_CLONE = 1ull << 31;
    static constexpr uint64_t CULL_SORT = 1ull << 32;     /* the culler sorts the subtree */

    /* The presence bits of traversal `which`'s callbacks. */
    static constexpr uint64_t preBit(int which) { return 1ull << (16 + 2 * which); }
    static constexpr uint64_t postBit(int which) { return 1ull << (17 + 2 * which); }

    /* ---- update codes ---- */
    enum {
        UPDATE_TRAV_DATA = 41,  /* ISECT, CULL and DRAW callback data */
        UPDATE_FLAGS = 42,
        UPDATE_PARENTS = 43,
        UPDATE_BOUND = 44,
        UPDATE_NAME = 46,
        UPDATE_TRAV_MASK = 47,  /* ISECT, CULL and DRAW masks */
        UPDATE_TRAV_FUNCS = 48, /* ISECT, CULL and DRAW callbacks, then the flags */
    };

    /* A node in `buffer`, with a node id: unnamed, without parents, an
     * empty bound, flags 0, every mask all ones and no callbacks. */
    explicit ztNode(ztBuffer *buffer);
    /* The copy of src for `buffer` (same id); src is marked as cloned and
     * needing updates. */
    ztNode(const ztNode *src, ztBuffer *buffer);
    /* Releases the callbacks and the name; the name leaves the name table
     * when this node is the one entered under it. */
    ~ztNode() override;
    ztNode(const ztNode &) = delete;
    ztNode &operator=(const ztNode &) = delete;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- names ----
     * The name is a reference-counted copy shared by the node's buffer
     * copies. nb_setName answers 1 when this node alone carries the name,
     * 0 when other nodes carry it too (NULL removes the name: 1). */
    int nb_setName(const char *name);
    const char *nb_getName() const { return name; }
    /* The node carrying the first "/"-separated component of `name`, when
     * exactly one node carries it, asked for the whole name (nb_find).
     * NULL name or type, or a component longer than 255 characters:
     * warning and NULL. */
    static ztNode *nb_lookup(const char *name, ztType *type);
    /* The name-table key: 32-bit fold of the bytes, bit 31 clear; -1 for
     * NULL. */
    static int zt_getNameKey(const char *name);
    /* Takes this node out of the name table (its name stays). */
    void zt_removeName();

    /* ---- parents ---- */
    /* Parent i, the application buffer's copy first; out of range:
     * warning and NULL. */
    ztGroup *nb_getParent(int i) const;
    int nb_getNumParents() const { return parents.count; }
    /* Parent i through the current buffer; out of range: warning, NULL. */
    ztGroup *zt_getParentRef(int i) const;
    /* Removes the first entry of group: 1 (one reference released, the
     * node never deleted), or 0 when the group is no parent. */
    int zt_removeParent(ztGroup *group);
    /* The same keeping the reference, which the caller has released. */
    int zt_removeParentEntry(ztGroup *group);

    /* ---- callbacks, masks and modes ----
     * Selectors are ZTTRAV_ISECT to ZTTRAV_DRAW. */
    void nb_setTravFuncs(int which, ztTravFuncType pre, ztTravFuncType post);
    void nb_getTravFuncs(int which, ztTravFuncType &pre, ztTravFuncType &post) const;
    void nb_setTravData(int which, void *data);
    void *nb_getTravData(int which) const;
    /* A selector outside ZTTRAV_ISECT..ZTTRAV_DRAW: warning and 0. */
    unsigned int nb_getTravMask(int which) const;
    /* Only (ZTTRAV_CULL, ZTN_CULL_SORT) with ZTN_CULL_SORT_OFF or
     * ZTN_CULL_SORT_CONTAINED; anything else is reported. */
    void nb_setTravMode(int which, int mode, int value);
    int nb_getTravMode(int which, int mode) const;
    /* ZTN_BUFFER_AUTO_CLONE only: nonzero asks the current buffer to clone
     * the node, 0 marks it shared (too late once cloned). */
    void nb_setBufferMode(int mode, int value);
    /* 1 auto clone on, 0 off, -1 (warning) for another mode. */
    int nb_getBufferMode(int mode) const;

    /* ---- bound ----
     * nb_setBound(sphere, mode): mode ZTNODE_BOUND_STATIC fixes the bound,
     * ZTNODE_BOUND_DYNAMIC lets cleaning recompute it. A given sphere
     * becomes the bound (a dynamic one until the next recomputation); NULL
     * recomputes it now (a node made static first takes its up-to-date
     * bound). Either way the ancestors' bounds follow at their next
     * clean. */
    void nb_setBound(const ztSphere *sphere, int mode);
    /* The up-to-date bound into sphere (when not NULL); answers the mode. */
    int nb_getBound(ztSphere *sphere);
    /* ORs bits into the flags and carries them up to every ancestor that
     * lacks one of them. A static-bound node drops bits 8 and 9 of its
     * own; a static-bound ancestor stops bit 9 only, so its subtree still
     * gets cleaned. */
    void zt_dirty(uint64_t bits);

    int zt_noClone() const { return (flags & NO_AUTO_CLONE) != 0; }

    /* ---- copies ---- */
    /* Mode 0 (a buffer copy): shares src's name, copies its parents. Any
     * other mode (a clone): names this node as src is (entering the name
     * table) and copies the user data; no parents. Both copy the flags,
     * the bound, the ISECT, CULL and DRAW masks and the callbacks. */
    void zt_copy(const ztNode *src, int mode);
    /* The node's clone (the virtual nb_clone); the mode is not used. */
    ztNode *nb_clone(int mode);
    /* The clone made from `buffer`'s copies (_ztCloneBuffer set meanwhile). */
    ztNode *nb_bufferClone(int mode, ztBuffer *buffer);
    /* The virtual nb_flatten run with a traverser of ZTTRAV_MAX_DEPTH
     * levels; the mode is not used. */
    int nb_flatten(int mode);

    /* ---- what the walks share ----
     * Every walk descends at most ZTTRAV_MAX_DEPTH levels: below that it
     * visits nothing, with one warning per walk, so a graph holding a
     * cycle or a chain of any length ends there. */
    /* The bound against the culler's view (the cull polytope, else the
     * frustum over the planes whose bit is clear in planeMask): a volume
     * code whose bits 24-29 name the planes the bound lies wholly inside. */
    int zt_cullTest(int mode, _ztCuller *culler, unsigned int planeMask);
    /* 1 when no active segment can meet the bound (misses leave the
     * active mask), 0 at the first one that does. */
    int zt_isectBoundTest(_ztIsector *isector);
    /* The bound's entry and exit points recorded as hits: 0, or the
     * discriminator's 1 or 2 given with ZTDISC_ALL. */
    int zt_isectFullTest(_ztIsector *isector);
    /* The hit's normal: from the bound's centre through its point. */
    void zt_hitCalcNorm(ztHit *hit) const;
    /* Intersects the active segments of segset with the subgraph: hits[i]
     * becomes segment i's hit list (NULL for an inactive segment below
     * the highest active one), whose first record holds the nearest hit
     * the discriminator kept. chan is the channel the walk serves (or
     * NULL), m a transform of the subgraph (or NULL). Answers the number
     * of segments hit. */
    int zt_isect(ztSegSet *segset, ztHit **hits[], ztChannel *chan, const ztMatrix *m);
    int nb_isect(ztSegSet *segset, ztHit **hits[]) { return zt_isect(segset, hits, NULL, NULL); }
    /* Appends to paths every path from group (NULL: from the roots) down
     * to this node, both included; answers their number. Paths past the
     * list's count are reused. */
    int zt_findParentPaths(ztGroup *group, ztList *paths);
    /* Prints the subgraph to file (stderr when NULL), indented by the
     * length of prefix; answers 0. */
    using ztObject::print;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    /* The opening and closing lines of a node's printout. */
    void zt_preWrite(ztTraverser *trav, unsigned int which, unsigned int verbose);
    void zt_postWrite(ztTraverser *trav, unsigned int which, unsigned int verbose);

    /* ---- overrides ---- */
    /* Unreferenced: its name leaves the name table and it is queued, once,
     * for deferred deletion in the current buffer (1); referenced: 0. */
    int checkDelete() override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    int zt_needsUpdate() override { return (flags & NEEDS_UPDATE) != 0; }
    int zt_isBufferCloned() override { return (flags & BUFFER_CLONED) != 0; }

    /* ---- virtual operations after ztUpdatable's, in slot order ---- */
    /* Records group as a parent: 1. A node that takes no parent answers
     * 0 or less, and the group refuses it as a child. */
    virtual int zt_addParent(ztGroup *group);
    /* Whether the node itself has APP callbacks (groups: or below). */
    virtual int needsApp();
    /* Whether the node is or holds a terrain node (flag bit 4). */
    virtual int needsASD();
    /* Recomputes what the bits guard and clears them; counts the node in
     * stats (a table of ZT_NUM_STATS_COUNTERS floats) when given. */
    virtual void nb_clean(uint64_t bits, float *stats);
    /* The node itself: a node class without a clone of its own is shared
     * by the clones. */
    virtual ztNode *nb_clone();
    /* The walks of a leaf: masks, the node's callbacks (or the generic
     * walk's functions) and the bound tests; the terrain walk answers
     * ZTTRAV_NEXT. */
    virtual int app(ztTraverser *trav);
    virtual int ASDtrav(ztTraverser *trav);
    virtual int nb_cull(int mode, int parentResult, _ztCuller *culler);
    /* A node class that cannot take a transform into its data: the node
     * becomes current, a warning, and 1. */
    virtual int nb_flatten(ztTraverser *trav);
    virtual int nb_intersect(_ztIsector *isector);
    /* With ZTTRAV_SET_SELF: mask `which` replaced (ZTBITOP_SET), ORed
     * (ZTBITOP_OR) or ANDed (any other) with mask. */
    virtual void nb_setTravMask(int which, unsigned int mask, int setMode, int bitOp);
    /* This node when `name` (leading "/" skipped) is its name and it is of
     * `type`, else NULL; a NULL type is refused with a warning. */
    virtual ztNode *nb_find(const char *name, ztType *type);
    virtual int nb_traverse(ztTraverser *trav);
    virtual void nb_write(ztTraverser *trav, unsigned int which, unsigned int verbose);

    /* ---- the layout other code reads ---- */
    char *name;            /* shared memory block, or NULL */
    _ztGroupList parents;  /* ids of the groups holding the node, in order */
    ztSphere bound;        /* in the node's own coordinates */
    uint64_t flags;
    uint32_t travMask[4];  /* by selector */
    _ztCallback *callbacks; /* NULL until a callback or data is set */

protected:
    static ztType *classType;

    /* The callbacks, made on first use (zero-filled). */
    _ztCallback *zt_makeCallbacks();
    /* Bit 28 from the CULL and DRAW callbacks and the cull sort. */
    void zt_updateSpecialCull();
    /* Carries bits up from this node's parents (zt_dirty's walk). */
    void zt_dirtyParents(uint64_t bits);

    /* A transform the culler holds around the children of a node whose
     * cull test passed (a transform node's), pushed before its DRAW
     * callbacks and popped after them. */
    struct CullXform {
        const ztMatrix *m;    /* single precision, or NULL */
        const ztMatrix4d *md; /* double precision, or NULL */
        float scale;
        int hasScale;
        int translateOnly;
        bool popOnStop; /* popped too when a child ends the walk */
    };
    /* The cull visit around a leaf's or group's own step: zt_cullEnter
     * makes the tests, callbacks and pushes before it and answers -1 to go
     * on (mode and the visit filled in), else the visit's answer;
     * zt_cullLeave pops and runs the post-callback, answering for the
     * node (stopped: a child ended the walk). */
    struct CullVisit {
        int result;
        int mode;
        bool special;
        bool sorted;
        bool funcs;
        const CullXform *xform = NULL;
    };
    int zt_cullEnter(int mode, int parentResult, _ztCuller *culler, int statsEntry,
                     CullVisit &v);
    int zt_cullLeave(_ztCuller *culler, const CullVisit &v, bool stopped);
    /* The same, with the visit of a plain node inside its parent's
     * bound (no callbacks, sort, transform or counting: nothing to test
     * or push) made in line; defined in libzt's nodes/cullvisit.h. */
    inline int zt_cullEnterInline(int mode, int parentResult, _ztCuller *culler,
                                  int statsEntry, CullVisit &v);
    inline int zt_cullLeaveInline(_ztCuller *culler, const CullVisit &v, bool stopped);
    /* The intersection visit around a node's own step: zt_isectEnter
     * makes the mask test, enters the node's level, runs the pre-callback
     * and the bound test (hits on the bound for a leaf when asked) and
     * answers -1 to go on (*level the depth to restore), else the visit's
     * answer; zt_isectLeave runs the post-callback unless the step gave an
     * answer (r >= 0), restores the level and answers. */
    int zt_isectEnter(_ztIsector *isector, bool leaf, int *level);
    int zt_isectLeave(_ztIsector *isector, int level, int r);
    /* The visit of a leaf with geometry of its own (geodes, text nodes):
     * zt_isectEnter, then, when the request's mode has one of `modeBits`
     * and segments of `segs` remain, body(set, ctx) with the segment set
     * prepared as ztGeode::zt_isectPrepared prepares it, then
     * zt_isectLeave; ZTTRAV_STOP when every segment has terminated. */
    int zt_isectGeometry(_ztIsector *isector, uint32_t segs, unsigned int modeBits,
                         void (*body)(ztSegSet *set, void *ctx), void *ctx);
    /* A callback's answer: -1 for none or ZTTRAV_NEXT, else the answer
     * (ZTTRAV_SKIP read as ZTTRAV_NEXT). */
    int zt_isectCallback(_ztIsector *isector, bool post);
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* The buffer whose copies a buffer clone is made from (NULL otherwise). */
extern ZTDLLEXPORT ztBuffer *_ztCloneBuffer;

extern ZTDLLEXPORT ztType *ztGetNodeClassType(void);
extern ZTDLLEXPORT void ztNodeTravMask(ztNode *node, int which, unsigned int mask, int setMode,
                                       int bitOp);
extern ZTDLLEXPORT unsigned int ztGetNodeTravMask(const ztNode *node, int which);
extern ZTDLLEXPORT ztNode *ztFindNode(ztNode *node, const char *name, ztType *type);
extern ZTDLLEXPORT ztNode *ztLookupNode(const char *name, ztType *type);
extern ZTDLLEXPORT int ztNodeName(ztNode *node, const char *name);
extern ZTDLLEXPORT const char *ztGetNodeName(const ztNode *node);
extern ZTDLLEXPORT void ztNodeTravFuncs(ztNode *node, int which, ztTravFuncType pre,
                                        ztTravFuncType post);
/* Fills the outputs that are not NULL. */
extern ZTDLLEXPORT void ztGetNodeTravFuncs(const ztNode *node, int which, ztTravFuncType *pre,
                                           ztTravFuncType *post);
extern ZTDLLEXPORT void ztNodeTravData(ztNode *node, int which, void *data);
extern ZTDLLEXPORT void *ztGetNodeTravData(const ztNode *node, int which);
extern ZTDLLEXPORT void ztNodeTravMode(ztNode *node, int which, int mode, int value);
extern ZTDLLEXPORT int ztGetNodeTravMode(const ztNode *node, int which, int mode);
extern ZTDLLEXPORT void ztNodeBufferMode(ztNode *node, int mode, int value);
extern ZTDLLEXPORT int ztGetNodeBufferMode(const ztNode *node, int mode);
extern ZTDLLEXPORT ztGroup *ztGetParent(const ztNode *node, int i);
extern ZTDLLEXPORT int ztGetNumParents(const ztNode *node);
extern ZTDLLEXPORT void ztNodeBSphere(ztNode *node, const ztSphere *sphere, int mode);
extern ZTDLLEXPORT int ztGetNodeBSphere(ztNode *node, ztSphere *sphere);
extern ZTDLLEXPORT ztNode *ztClone(ztNode *node, int mode);
extern ZTDLLEXPORT ztNode *ztBufferClone(ztNode *node, int mode, ztBuffer *buffer);
extern ZTDLLEXPORT int ztFlatten(ztNode *node, int mode);
/* segs intersected with node's subgraph (ztNode::zt_isect without a
 * channel). hits is an array of one hit list per segment, room for
 * ZT_MAX_SEGS lists (or up to the highest active segment): hits[i] is set
 * for every segment i up to the highest active one (NULL for an inactive
 * one), and hits[i][0] is an active segment's record, whose status
 * (ZTQHIT_STATUS) is 0 when it hit nothing:
 *     ztHit **hits[ZT_MAX_SEGS];
 *     int n = ztNodeIsectSegs(node, &segs, hits);
 * not a single list as ztChanPick answers (a caller that passes the
 * address of one ztHit ** has it written past for every segment after
 * the first). The mode must hold ZTSS_TRIS (or ZTSS_BOX, or
 * ZTSS_BOUND_HITS) for anything to be hit, and segIsectMask must meet the
 * nodes' and sets' intersection masks (0xffffffff meets everything; a set
 * cleared with memset and left at 0 hits nothing). A hit's point is in the
 * coordinates of the geometry hit; its matrix (ZTQHIT_MATRIX) carries it
 * to the segments' coordinates. The answer is the number of segments
 * hit. */
extern ZTDLLEXPORT int ztNodeIsectSegs(ztNode *node, ztSegSet *segs, ztHit ***hits);

ZT_EXTERN_C_END

#endif /* ZT_NODE_H */
