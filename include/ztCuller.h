/* The culler: the traverser of the cull stage. Each channel owns one. It
 * walks the channel's scene through the nodes' cull visits, carries the
 * context the nodes push on their way down (transforms, draw callbacks,
 * decal layers and multisample fade masks, sort levels), puts every
 * drawable leaf into one of the channel's sort bins or draws it at once
 * into the display list that is open while culling, and after the cull
 * records each bin, sorted, into the bin's own display list.
 *
 * Entry points of the nodes' cull visits (all inside nb_cull):
 *  - leaves: add(ztGeoSet*), add(ztBillboard*), nb_addString, add(ztLightSource*);
 *  - pushXform/pushXformd and popXform around a transform's subtree;
 *  - pushFunc and popFunc around the subtree of a node with DRAW callbacks;
 *  - pushSort and popSort around a subtree sorted on its own;
 *  - pushDecal/popDecal, pushMSMask/popMode around decal layers and fades,
 *    pushQuick/popQuick around pieces drawn together;
 *  - setSortEnable, the bound-test scale of the current transform
 *    (zt_getLevelScale) and the transform states (zt_getXform, ...).
 * Every stack keeps its capacity (256 transforms; 512 draw-callback, mode
 * and sort levels) and stays balanced: a push refused because its stack
 * is full is reported once, remembered, and its pop skipped, so the
 * levels around it keep their context.
 *
 * The recorded draw callbacks are replayed through _ztCallDrawFunc, which
 * is the one flat function here; the C declarations compile as C. */
#ifndef ZT_CULLER_H
#define ZT_CULLER_H

#include <ztBase.h>
#include <ztNode.h>
#include <ztPipe.h>

/* Sort modes of a bin (word 0 of its sort descriptor) and the brackets of
 * state tokens in a descriptor. */
#define ZTSORT_STATE_SORT   1 /* grouped by geometry state, ordered by state tokens */
#define ZTSORT_GSTATE_SORT  2 /* grouped by geometry state as culled */
#define ZTSORT_FRONT_TO_BACK 3
#define ZTSORT_BACK_TO_FRONT 4
#define ZTSORT_DRAW_ORDER   5 /* by the geometry sets' draw orders */
#define ZTSORT_STATE_BGN    10
#define ZTSORT_STATE_END    11

/* The record a draw callback is recorded with: the callback, the channel
 * whose lists replay it, and the node, data and child index it was pushed
 * with. It is copied whole into the display list (five cells). */
typedef struct _ztCallbackRecord {
    ztTravFuncType func;
    ztChannel *chan;
    ztNode *node;
    void *data;
    int index;
} _ztCallbackRecord;

ZT_EXTERN_C_BEGIN
/* Runs a recorded draw callback with a traverser of its own whose
 * channel, current node and child index are the record's. A NULL record
 * is reported and nothing runs. */
extern ZTDLLEXPORT void _ztCallDrawFunc(void *record);
ZT_EXTERN_C_END

#ifdef __cplusplus

#include <ztGenericMatrix.h>
#include <ztHashTable.h>
#include <ztMatrix.h>
#include <ztMatrix4d.h>
#include <ztTraverser.h>
#include <ztValueList.h>
#include <ztVec3.h>

class ztBillboard;
class ztDispList;
class ztGeoSet;
class ztGeoState;
class ztLightSource;
class ztLPointState;
class ztString;
class ztPlane;
struct ztStatsValGeom;

/* Capacities of the culler's stacks. */
#define ZTCULL_MAX_XFORMS    256
#define ZTCULL_MAX_FUNCS     512
#define ZTCULL_MAX_MODES     512
#define ZTCULL_MAX_SORTS     512
#define ZTCULL_SNAPSHOT_SIZE 64

/* Flags of a transform state. */
#define ZTCULL_XF_MATRIX    0x1  /* holds a matrix */
#define ZTCULL_XF_INVERSE   0x2  /* its inverse is made */
#define ZTCULL_XF_FULL_INV  0x4  /* its full inverse is made */
#define ZTCULL_XF_EYE       0x8  /* its local eye is made */
#define ZTCULL_XF_IDENTITY  0x10 /* made with no transform pushed */
#define ZTCULL_XF_NORMALIZE 0x20 /* normals need renormalising */

/* Dirty bits: context changes not yet brought into the display list. */
#define ZTCULL_DIRTY_XFORM 0x1
#define ZTCULL_DIRTY_FUNCS 0x2
#define ZTCULL_DIRTY_MODES 0x4

/* The mode context: decal layer and multisample fade mask. The index is
 * the serial number of the push that made it, -1 for the base context. */
struct _ztModeState {
    int index;
    float msMask;  /* 1.0: no fade */
    int decal;     /* a ZTDECAL_ mode, 0 none */
    ztPlane *decalPlane; /* used when the mode has ZTDECAL_PLANE */
};

/* One pushed pair of draw callbacks, on the stack and in snapshots. */
struct _ztFuncState {
    int serial;
    ztTravFuncType pre;
    ztTravFuncType post;
    _ztCallbackRecord record;
    int count;      /* in a snapshot: its number of entries */
    int xformIndex; /* the transform state at the push */
    _ztModeState mode;
};

/* A transform state: what recorded geometry refers to, by index. */
struct _ztXformState {
    int flags;              /* ZTCULL_XF_ */
    ztGenericMatrix matrix;
    ztGenericMatrix inverse;
    ztMatrix fullInverse;   /* view matrix x inverse: eye to local */
    ztVec3 localEye;
};

/* One binned leaf. */
struct _ztGSetState {
    ztGeoState *gstate;
    ztGeoSet *gset;          /* NULL for a string */
    ztString *string;        /* NULL for a geometry set */
    uint64_t inherit;        /* tokens the geometry state inherits */
    int32_t xformIndex;      /* -1: none */
    int32_t snapshotIndex;   /* -1: none */
    int gsetIndex;           /* within its billboard */
    float rangeKey;
    ztBillboard *billboard;  /* or NULL */
    _ztModeState mode;
};

/* The records of one geometry state in a bin sorted by state. */
struct _ztGStateState {
    ztGeoState *gstate;
    uint32_t inherit; /* the low word of its first record's inherit mask */
    _ztVoidList records;
};

class ZTDLLEXPORT _ztCuller : public ztTraverser {
public:
    _ztCuller();
    ~_ztCuller() override;
    _ztCuller(const _ztCuller &) = delete;
    _ztCuller &operator=(const _ztCuller &) = delete;

    /* ---- the cull ---- */
    /* The traverser's channel = cull, whose bins are used; draw's lists
     * receive the bins and its channel is the one draw callbacks see. */
    void setChans(ztChannel *cull, ztChannel *draw);
    ztChannel *getCullChan() const { return chan; }
    ztChannel *getDrawChan() const { return drawChan; }
    /* Takes the global graphics state, multisampling and GL overrides. */
    void copyGlobalState();
    /* Culls the root (zt_setRoot) for the cull channel and answers the
     * root's visit result; -1 with no root or no channel. The display
     * list open meanwhile receives what is drawn at once and the opaque
     * bin. */
    int nb_cull();
    /* Records every bin of the draw order into its own display list
     * (record 1) or draws them into whatever is open (record 0). */
    int nb_draw(int record);
    /* Sorts and emits one bin's leaves; answers how many it held. */
    int nb_drawBin(int bin);
    /* Empties the per-cull state (done by nb_cull). */
    void nb_reset();
    virtual void resetStatsCounts();

    /* ---- leaves ---- */
    void add(ztGeoSet *gset);
    void add(ztBillboard *bboard);
    void add(ztLightSource *lsource);
    void nb_addString(ztString *str, int unused);

    /* ---- sorting ---- */
    int getSortEnable() const { return sortEnable; }
    /* Sort enable = value != 0 while the channel allows sorting. */
    void setSortEnable(int value) { sortEnable = (value != 0 && sortAllowed) ? 1 : 0; }
    /* Whether the channel allows sorting (bit 0x2 of its CULL mode); 0
     * also clears sort enable. */
    void zt_setSortAllowed(int allowed);
    int zt_getSortAllowed() const { return sortAllowed; }
    void pushSort();
    void popSort();
    void pushQuick();
    void popQuick();
    /* 1 when the leaf was binned, 0 when the caller draws it at once: a
     * geometry set (b and i when it is set i of billboard b) or a
     * string. */
    int zt_getGSetState(ztGeoSet *g, ztBillboard *b, int i, ztString *s);

    /* ---- transforms ---- */
    void pushXform(const ztMatrix &m, float scale, int needsNormalize, int translateOnly);
    void pushXformd(const ztMatrix4d &m, float scale, int needsNormalize, int translateOnly);
    void popXform();
    /* The current transform state's matrix (NULL for none), its inverse
     * (NULL for none), the view matrix times the inverse (eye to local),
     * and the eye in local coordinates; each made once per state. */
    ztGenericMatrix *zt_getXform();
    ztGenericMatrix *zt_getInvXform();
    ztMatrix *zt_getFullInvXform();
    ztVec3 *zt_getXEye();
    /* The cumulative scale of the pushed transforms (1 with none). */
    float zt_getLevelScale() const { return matDepth > 0 ? levelScale[matDepth - 1] : 1.0f; }
    int zt_getXformIndex() const { return curXform; }
    /* A transform state by index (NULL outside the states of this cull). */
    const _ztXformState *zt_getXformState(int index) const;

    /* ---- draw callbacks and modes ---- */
    void pushFunc(ztTravFuncType pre, ztTravFuncType post, void *data);
    void popFunc();
    /* The snapshot of the current callback context, made on demand. */
    int zt_getFuncs();
    const _ztFuncState *zt_getSnapshot(int index) const;
    void pushMSMask(float mask);
    void pushDecal(int mode, ztPlane *plane);
    void popDecal();
    void popMode();
    const _ztModeState &zt_getModeState() const { return modeStack[modeDepth]; }
    int zt_getModeDepth() const { return modeDepth; }
    /* The decal method forced for this cull (ztGLOverride), 0 none. */
    int zt_getDecalOverride() const { return decalOverride; }

    /* ---- transitions of the open display list ---- */
    void zt_flushStackState();
    void zt_applyXform(int index);
    void zt_applyFuncs(int index);
    void zt_applyModes(const _ztModeState *m);
    void zt_applyFuncState(const _ztFuncState &e);
    void zt_applyState(int xform, int snapshot, const _ztModeState *m);

    /* ---- bin sorting ---- */
    _ztGStateState *zt_getGStateState(const _ztGSetState *r);
    /* The largest prime below the first power of two (2^2 .. 2^31) whose
     * prime is at least n; 2147483647 beyond. */
    static int zt_getHashSize(int n);
    /* Sort a[lo .. hi-1] by range key, and by draw order. */
    static void zt_qsortRangeBin(_ztGSetState **a, int lo, int hi);
    static void zt_qsortDrawOrderBin(_ztGSetState **a, int lo, int hi);

    /* ---- statistics ---- */
    float *getNodesVisible() { return nodesVisible; }
    float *getNodeIsectCounts() { return nodeIsectCounts; }
    float *getGSetIsectCounts() { return gsetIsectCounts; }
    int getThreadId() const { return threadId; }
    void setThreadId(int id) { threadId = id; }
    int *getSema() { return sema; }

    /* ---- what the nodes' cull visits read and write ---- */
    int callbackPhase;      /* 0 none, 1 a result was set, 2 in the pre-cull, 3 in the post-cull callback */
    int parentCullResult;
    int cullResult;
    float nodesVisible[ZT_NUM_STATS_COUNTERS];
    float nodeIsectCounts[7];
    float gsetIsectCounts[7];
    int counters[3];        /* unused, DRAW callbacks, CULL callbacks */

private:
    struct Level; /* a sort level's record lists and quick tables */

    /* Transform states. */
    int zt_newXformState();
    _ztXformState &xformState(int i) { return xformStates[i]; }
    const ztVec3 *zt_eyeOf(int xformIndex);
    bool zt_pushXformLevel();
    template <class M>
    void zt_pushXformOf(const M &m, float scale, int needsNormalize, int translateOnly);
    /* The new top of the mode stack, a copy of the one below; NULL when
     * the push is refused. */
    _ztModeState *zt_pushModeLevel();
    void zt_pushedXform(int depthBefore, float scale, int needsNormalize);
    /* The channel's eye and inverse view in double precision. */
    void zt_takeViewD();
    /* A transform level held in double precision, loaded relative to the
     * eye. */
    void zt_loadEyeRelative(const ztMatrix4d &m, int popFirst);
    /* Snapshots. */
    _ztFuncState *snapshot(int i) const;
    /* Brings the list to a callback level's context and records `func`
     * (its pre- or post-callback) with the level's record. */
    void zt_funcLevel(const _ztFuncState &e, ztTravFuncType func);
    /* Bins. */
    Level *zt_level(int l);
    /* Puts an opaque set of the sort level's last quick geometry state
     * straight into its bucket; false when the full resolution is
     * needed. */
    bool zt_addQuick(ztGeoSet *g);
    /* A set's state resolved in full, then recorded or drawn. */
    void zt_addResolved(ztGeoSet *gset);
    _ztVoidList *zt_levelRecords(Level *level, int bin);
    _ztGSetState *zt_newRecord();
    const uint64_t *zt_binSort(int bin) const;
    int64_t zt_binMode(int bin) const;
    void zt_rangeKeys(_ztVoidList *records, int64_t mode);
    void zt_prepareByState(_ztVoidList *records, _ztVoidList *out, const uint64_t *sort);
    void zt_refine(uint64_t token, int first, _ztHashTable *&prev, _ztHashTable *&next,
                   _ztVoidList *out);
    long zt_tokenKey(const _ztGStateState *g, uint64_t token) const;
    void zt_emit(_ztGSetState *r, ztDispList *dl, ztStatsValGeom *stats, ztBillboard *&sprite);
    _ztVoidList *zt_binOutput(int bin) const;
    /* Gives a bin's records and groups back to their pools and empties it. */
    void zt_recycle(int bin);
    void zt_baseContext();
    void zt_drawQuickBillboards(Level *level);

    ztChannel *drawChan;
    int sortAllowed;
    int sortEnable;
    int dirty;
    int multisample;
    int decalOverride;
    int transparencyOverride;
    /* The channel's offset view (the view as drawn) and its eye. */
    ztVec3 worldEye;
    ztMatrix viewMat;
    /* The eye and the inverse of the offset view that the draw loads, in
     * double precision: a transform held in double is drawn relative to
     * the eye (composed with this inverse in double), so that a scene far
     * from the origin keeps the precision of its distance from the eye. */
    ztVec3d worldEyeD;
    ztMatrix4d invViewD;
    ztVec3 *cachedEye;
    int threadId;
    int *sema;

    /* Transform stack: entry d-1 of the level arrays belongs to depth d. */
    float levelScale[ZTCULL_MAX_XFORMS];
    unsigned char levelNormalize[ZTCULL_MAX_XFORMS];
    int levelXform[ZTCULL_MAX_XFORMS + 1];
    int curXform;
    int numXforms;
    int xformCapacity;
    _ztXformState *xformStates;
    ztGenericMatrix *matrices; /* the matrix stack's storage */
    int refusedXforms;

    /* Draw callbacks. */
    int funcDepth;
    int funcSerial;
    int refusedFuncs;
    _ztFuncState funcStack[ZTCULL_MAX_FUNCS];
    _ztVoidList snapshots; /* blocks of ZTCULL_SNAPSHOT_SIZE entries */
    int numSnapshots;
    int curSnapshot;
    int snapshotCut;       /* a snapshot was cut this cull */

    /* Modes. */
    int modeDepth;
    int modeSerial;
    int refusedModes;
    _ztModeState modeStack[ZTCULL_MAX_MODES];

    /* What the display list reflects. */
    int appliedXform;
    int appliedSnapshot;
    _ztModeState appliedMode;

    /* Sort levels, bins and pools. */
    int sortLevel;
    int refusedSorts;
    Level *levels[ZTCULL_MAX_SORTS];
    _ztVoidList binOutput;   /* per bin: _ztVoidList* of records or groups */
    _ztIntList binGrouped;   /* per bin: 1 while its output holds groups */
    _ztVoidList recordPool;  /* free records */
    _ztVoidList groupPool;   /* free groups */
    _ztVoidList recordBlocks; /* the records' blocks */
    _ztVoidList groupBlocks;  /* the groups' blocks */
    _ztVoidList groupList;   /* scratch of a by-state preparation */
    _ztHashTable *stateTables[2];

    /* The global state. */
    ztGeoState *globalState;
    int globalTransparency;
    ztLPointState *globalLPointState;
    const _ztIntList *binOrders;
};

#endif /* __cplusplus */

#endif /* ZT_CULLER_H */
