/* Traversers: the state of one walk over a scene graph. The node being
 * visited and the path to it from the root, a matrix stack with the
 * accumulated transform, the channel the walk serves, the masks that
 * select nodes, a path to follow, the write state of printing and
 * per-class node counters. The culler and the intersection traverser
 * derive from it; node classes read and change it during their visits.
 *
 * The matrix stack stays balanced: a push refused because the stack is
 * full is remembered, and the transforms and the pop that belong to it are
 * skipped, so the levels above keep their matrices.
 *
 * Compiles as C and as C++ (in C a ztTraverser is an opaque struct). */
#ifndef ZT_TRAVERSER_H
#define ZT_TRAVERSER_H

#include <ztBase.h>
#include <ztGenericMatStack.h>
#include <ztInit.h>
#include <ztMatrix.h>
#include <ztMatrix4d.h>
#include <ztNode.h>
#include <ztPath.h>
#include <ztPipe.h>

#include <stdio.h>

/* Entries of the per-class node counter tables (ZT_NUM_STATS_COUNTERS
 * floats): the traverser's, the culler's and the clean and update
 * counters. */
enum ztNodeStatsEntry {
    ZTSTATS_NODE_ALL,
    ZTSTATS_NODE_ASD,
    ZTSTATS_NODE_BILLBOARD,
    ZTSTATS_NODE_BILLBOARD_GSET,
    ZTSTATS_NODE_GEODE,
    ZTSTATS_NODE_GROUP,
    ZTSTATS_NODE_SWITCH,
    ZTSTATS_NODE_LOD,
    ZTSTATS_NODE_LOD_FADE,
    ZTSTATS_NODE_SEQUENCE,
    ZTSTATS_NODE_LAYER,
    ZTSTATS_NODE_DCS,
    ZTSTATS_NODE_FCS,
    ZTSTATS_NODE_SCS,
    ZTSTATS_NODE_LPOINT,
    ZTSTATS_NODE_LPOINT_OMNI,
    ZTSTATS_NODE_LPOINT_UNI,
    ZTSTATS_NODE_LPOINT_BI,
    ZTSTATS_NODE_LPOINT_POINTS,
    ZTSTATS_NODE_LPOINT_OMNI_POINTS,
    ZTSTATS_NODE_LPOINT_UNI_POINTS,
    ZTSTATS_NODE_LPOINT_BI_POINTS,
    ZTSTATS_NODE_LSOURCE,
    ZTSTATS_NODE_OTHER, /* nodes counted by the base node's clean */
    ZTSTATS_NODE_PARTITION,
    ZTSTATS_NODE_TEXT
};

/* Bits of a traverser's statistics mode. */
#define ZTTRAV_COUNT_CALLBACKS  0x10000 /* callbacks and visible nodes */
#define ZTTRAV_COUNT_NODE_STATS 0x40000 /* traversed nodes and test totals */

/* Characters of a traverser's name path, terminator included. */
#define ZTTRAV_NAME_PATH_SIZE 256

ZT_EXTERN_C_BEGIN
/* A generic traversal's per-node function. */
typedef int (*ztTravNodeFuncType)(ztTraverser *trav);
ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztTraverser : public ztStruct {
public:
    /* A traverser with a matrix stack and a path of ZTTRAV_MAX_DEPTH
     * levels. */
    ztTraverser();
    /* The same on its creator's storage (`levels` matrices and path
     * elements), which is never grown or freed. */
    ztTraverser(ztGenericMatrix *matrices, void **pathArray, int levels);
    virtual ~ztTraverser();
    ztTraverser(const ztTraverser &) = delete;
    ztTraverser &operator=(const ztTraverser &) = delete;

    /* ---- virtual operations ---- */
    /* Zeroes both counter tables, the callback count and the APP
     * visits. */
    virtual void zt_resetStatsCounts();

    /* ---- what a visit reads ---- */
    /* The channel and the current node, the application buffer's copies
     * first, else the current buffer's; NULL when neither holds them. */
    ztChannel *getChan() const;
    ztNode *getNode() const;
    /* The top of the matrix stack in single and in double precision. */
    void getMat(ztMatrix &m) const { matStack.get4f(m); }
    void getMatD(ztMatrix4d &m) const { matStack.get4d(m); }
    int getIndex() const { return index; }
    ztPath *getPath() { return &path; }

    /* ---- roots and paths ---- */
    /* Follows nothing: node becomes current, the path [node]. */
    void zt_setRoot(ztNode *node);
    /* Follows path (one node: zt_setRoot of it); its first node becomes
     * current. An empty or NULL path is refused with a warning. */
    void zt_setPath(ztPath *path, int mode);
    /* The next step of the followed path: the index of the next path node
     * among node's children ("Bad ztPath!": 0 when it is none of them),
     * -1 for a node without children or that is no group, or when no path
     * is followed. Following ends with the path's last node. */
    int zt_nextInPath(ztNode *node);

    /* ---- the matrix stack ---- */
    void zt_pushMStack();
    void zt_popMStack();
    void zt_pushIdentMStack();
    /* top = m x top. */
    void zt_preMultMStack(const ztMatrix &m);
    void zt_preMultMStackd(const ztMatrix4d &m);
    void zt_preMultMStack(const ztGenericMatrix &m);
    /* The inverse transpose of the top (for normals), computed once per
     * top. */
    const ztMatrix &zt_getInvTranspose();

    /* ---- writing ---- */
    /* Two spaces per write level, then with `tag` "[level:writeIndex]",
     * else two spaces more; nothing without a write file. */
    void zt_indent(int tag);

    /* ---- statistics ---- */
    void zt_setCountStats(unsigned int mode) { statsMode = mode; }
    unsigned int zt_getCountStats() const { return statsMode; }
    float *zt_getNodesTraversed() { return nodesTraversed; }
    float *zt_getNodesEvaluated() { return nodesEvaluated; }

    /* ---- the layout other code reads ---- */
    unsigned int mode;       /* the derived traversal's mode bits */
    ztChannel *chan;
    ztNode *node;            /* being visited */
    ztPath path;             /* root to the current node */
    ztNode **nodeStack;      /* the derived traversal's visited nodes */
    int nodeStackDepth;
    int writeIndex;
    int index;               /* of the current node among its parent's children */
    FILE *writeFile;
    int writeLevel;
    ztGenericMatStack matStack;
    int matDepth;            /* pushes minus pops made here */
    int invTransposeValid;
    ztMatrix invTranspose;
    ztPath *followPath;
    int followIndex;
    int following;
    int followMode;
    ztTravNodeFuncType preNodeFunc;
    ztTravNodeFuncType postNodeFunc;
    uint32_t travMask[4];    /* by selector; all ones at construction */
    char namePath[ZTTRAV_NAME_PATH_SIZE];
    int namePathCut;         /* named levels left out of namePath ("/..." ends it) */
    unsigned int statsMode;
    int callbackCount;
    int appVisits;           /* nodes the APP visits entered (past their masks) */
    float nodesTraversed[ZT_NUM_STATS_COUNTERS];
    float nodesEvaluated[ZT_NUM_STATS_COUNTERS];

private:
    void zt_construct();
    /* One level pushed: false when the stack is full (or was already). */
    bool zt_pushLevel();

    int refusedPushes; /* pushes refused since the stack filled up */
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztChannel *ztGetTravChan(const ztTraverser *trav);
extern ZTDLLEXPORT ztNode *ztGetTravNode(const ztTraverser *trav);
extern ZTDLLEXPORT void ztGetTravMat(const ztTraverser *trav, ztMatrix *matrix);
extern ZTDLLEXPORT void ztGetTravMatD(const ztTraverser *trav, ztMatrix4d *matrix);
extern ZTDLLEXPORT int ztGetTravIndex(const ztTraverser *trav);
extern ZTDLLEXPORT ztPath *ztGetTravPath(ztTraverser *trav);

ZT_EXTERN_C_END

#endif /* ZT_TRAVERSER_H */
