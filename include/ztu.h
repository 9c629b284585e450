/* The utility library (libztu.so): generic scene-graph walks, common
 * ancestors, bounds and closest points, a list that references what it
 * holds, a group that keeps a clip texture centred on the viewer, and a
 * random colour generator. The loaders and plug-ins call it;
 * it resolves the toolkit's symbols in the process that loaded it.
 *
 * Walks go through the transforms below the node they start from and
 * stop at the toolkit's traversal depth (ZTU_MAX_DEPTH levels), with one
 * Warning per walk.
 *
 * Compiles as C and as C++ (in C the list and the clip-centre node are
 * opaque structs). */
#ifndef ZTU_H
#define ZTU_H

#include <ztBase.h>
#include <ztBox.h>
#include <ztClipTexture.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztGroup.h>
#include <ztList.h>
#include <ztMatrix4d.h>
#include <ztNode.h>
#include <ztTexGen.h>
#include <ztTexture.h>

/* Deepest level a walk visits (the root is level 0). */
#define ZTU_MAX_DEPTH 256

/* Callback results of a walk. */
#define ZTU_TRAV_CONT  0 /* go on into the node's children */
#define ZTU_TRAV_PRUNE 1 /* skip the node's children */
#define ZTU_TRAV_TERM  2 /* end the walk */

/* Modes of the walks: every caller passes ZTU_SEARCH_ALL; without
 * ZTU_SEARCH_XFORMS the transforms are not applied (bounds and closest
 * points are then in the coordinates of each geode). */
#define ZTU_SEARCH_ALL    0x111
#define ZTU_SEARCH_XFORMS 0x010

#ifdef __cplusplus

/* A growable list of objects that holds a reference on each. */
class ZTDLLEXPORT ztuAutoList : public ztList {
public:
    explicit ztuAutoList(int n);
    static void init();
    static ztType *getClassType() { return classType; }

private:
    static ztType *classType;
};

/* A group that keeps a clip texture centred on the viewer: in each
 * channel's cull, before its children, it takes that channel's eye into
 * its own coordinates and sets the clip texture's centre to the texel
 * under the eye. The plain node finds that texel on its reference node:
 * the texture coordinates of the closest point of the reference node's
 * geometry that uses the clip texture (the reference node's coordinates
 * are the clip-centre node's; it need not be in the scene). The texgen
 * variant maps the eye through its texture generator's planes S, T and
 * Q (s / q, t / q). Either way s and t are held in [0, 1] and the centre
 * becomes (s x width, t x height, 0) of the clip texture's virtual size,
 * truncated; without a clip texture, a reference node (texture
 * generator), geometry using the clip texture, or with a result that is
 * not finite, the centre is left as it is. When several channels cull the
 * node, the last cull of the frame sets the centre.
 *
 * The node holds a reference on its clip texture, reference node and
 * texture generator; its buffer copies share them. A clone shares them
 * too (with references of its own) and clones the children. */
class ZTDLLEXPORT ztuClipCenterNode : public ztGroup {
public:
    ztuClipCenterNode();
    ztuClipCenterNode(const ztuClipCenterNode *src, ztBuffer *buffer);
    ~ztuClipCenterNode() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* NULL releases the one held. */
    void setRefNode(ztNode *node);
    ztNode *getRefNode() const { return refNode; }
    void setClipTexture(ztClipTexture *clipTexture);
    ztClipTexture *getClipTexture() const { return clipTex; }
    /* The centre for an eye in the node's coordinates: 1 with center
     * filled, 0 when there is none. */
    virtual int centerFor(const float eye[3], int center[3]);

    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    using ztNode::nb_clone;
    ztNode *nb_clone() override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;

protected:
    static ztType *classType;
    /* The centre of texture coordinates (s, t): 0 when not finite. */
    int centerAt(float s, float t, int center[3]) const;
    /* Fills a new node as this node's clone (the node part, the clip
     * texture and reference node with references, clones of the
     * children): the clone, or NULL for NULL. */
    ztNode *zt_fillClone(ztuClipCenterNode *clone);

    ztClipTexture *clipTex;
    ztNode *refNode;
    int ownsRefs; /* 0 in a buffer's copy: the references are its source's */
};

/* The texgen variant: centres through its texture generator's planes. */
class ZTDLLEXPORT ztuTexGenClipCenterNode : public ztuClipCenterNode {
public:
    ztuTexGenClipCenterNode();
    ztuTexGenClipCenterNode(const ztuTexGenClipCenterNode *src, ztBuffer *buffer);
    ~ztuTexGenClipCenterNode() override;

    static void init();
    static ztType *getClassType() { return classType; }

    void setTexGen(ztTexGen *texGen);
    ztTexGen *getTexGen() const { return texGen; }
    int centerFor(const float eye[3], int center[3]) override;

    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    using ztNode::nb_clone;
    ztNode *nb_clone() override;

protected:
    static ztType *classType;

private:
    ztTexGen *texGen;
};

#else
typedef struct ztuAutoList ztuAutoList;
typedef struct ztuClipCenterNode ztuClipCenterNode;
#endif

ZT_EXTERN_C_BEGIN

typedef struct _ztuTraverser _ztuTraverser;
typedef int (*ztuTravFuncType)(_ztuTraverser *trav);

/* The record of one walk. Callers may embed it at the start of a record
 * of their own and read their fields from the callback. */
struct _ztuTraverser {
    ztuTravFuncType preFunc; /* called for every node visited */
    ztNode *node;            /* the node being visited */
    ztNode *parent;          /* its parent on this path, NULL at the root */
    int depth;               /* the root is 0 */
    int mode;                /* ZTU_SEARCH_* bits */
    ztMatrix4d mat;          /* object to root coordinates of `node` */
    void *data;              /* the caller's */
};

/* Registers the utility library's run-time types (once). */
extern ZTDLLEXPORT void ztuInit(void);

extern ZTDLLEXPORT ztuAutoList *ztuNewAutoList(int n, void *arena);
extern ZTDLLEXPORT ztType *ztuGetAutoListClassType(void);
/* Appends obj (referenced); answers its index, -1 for NULL. */
extern ZTDLLEXPORT int ztuAdd(ztuAutoList *list, void *obj);
/* Index of the first object of exactly `type` or of a type derived from
 * it; -1 when none. */
extern ZTDLLEXPORT int ztuSearchForType(ztuAutoList *list, ztType *type);
extern ZTDLLEXPORT void *ztuGet(ztuAutoList *list, int index);
extern ZTDLLEXPORT int ztuGetNum(ztuAutoList *list);

/* Fills the walk's defaults: no callback, identity matrix,
 * ZTU_SEARCH_ALL. */
extern ZTDLLEXPORT void ztuInitTraverser(_ztuTraverser *trav);
/* Walks the subtree depth-first, parents before children in child order;
 * answers ZTU_TRAV_TERM when a callback ended it, else ZTU_TRAV_CONT,
 * -1 for a NULL argument. */
extern ZTDLLEXPORT int ztuTraverse(ztNode *node, _ztuTraverser *trav);

typedef int (*ztuNodeAcceptFuncType)(ztNode *node, void *data);
typedef int (*ztuGSetAcceptFuncType)(ztGeoSet *gset, void *data);
/* The deepest node under root whose subtree holds every node accepted;
 * NULL when none is accepted. */
extern ZTDLLEXPORT ztNode *ztuLowestCommonAncestor(ztNode *root, ztuNodeAcceptFuncType accept,
                                                   void *data, int mode);
/* The same over the geometry sets of the subtree's geodes: accept is
 * called once for every geometry set (of every geode holding it). */
extern ZTDLLEXPORT ztNode *ztuLowestCommonAncestorOfGeoSets(ztNode *root,
                                                            ztuGSetAcceptFuncType accept,
                                                            void *data, int mode);
/* The geometry-state table in which the walks below find the state of a
 * geometry set that carries a state index instead of a state
 * (ztGSetGStateIndex); an index outside the table finds none. NULL, the
 * default, reads the current table of the graphics state
 * (ztGetCurGStateTable). The OpenFlight loader sets its first render
 * map's table here when it gives geometry sets indices (converter mode
 * ZTFLT_GSTATE_TABLES). The library holds a reference on the table. */
extern ZTDLLEXPORT void ztuGStateTable(ztList *table);
extern ZTDLLEXPORT ztList *ztuGetGStateTable(void);
/* A geometry set's state as the walks see it: its own, or the entry of
 * that table at its index. */
extern ZTDLLEXPORT ztGeoState *ztuGetGSetGState(ztGeoSet *gset);
/* The box around the subtree's geometry and terrains (a terrain's own
 * box), through its transforms; answers 1, or 0 with an empty box (min
 * above max) when there is none. */
extern ZTDLLEXPORT int ztuTravCalcBBox(ztNode *node, ztBox *box);
/* The point of the geometry under node whose geostate uses texture (any
 * geometry for a NULL texture) closest to (x, y, z), in the node's
 * coordinates, with its interpolated texture coordinates (0 without
 * them). A terrain offers its finest resident surface, each face at its
 * final position with the geostate of its index in the terrain's array.
 * Answers 1, or 0 when no such geometry exists. */
extern ZTDLLEXPORT int ztuGetClosestPoint(ztNode *node, float x, float y, float z,
                                          ztTexture *texture, int mode, float *px, float *py,
                                          float *pz, float *s, float *t, float *distance);
/* Every geometry set under node whose state has texturing enabled and
 * oldTex as its texture draws newTex instead, and nothing else changes: a
 * state those sets alone hold is changed in place; one also held
 * elsewhere (by sets outside node, a loader's palette, a geometry-state
 * table) stays as it is, and the sets under node that use it get one new
 * copy of it with newTex. Answers the lowest common ancestor of the sets
 * that draw newTex afterwards, NULL when none does (or for a NULL
 * argument). A geometry set that is also under another node changes
 * there too. */
extern ZTDLLEXPORT ztNode *ztuReplaceTexture(ztNode *node, ztTexture *oldTex, ztTexture *newTex,
                                             int mode);

/* Clip-centre nodes (made after ztConfig; NULL before, as every node).
 * Setting a texture generator on a node made by ztuNewClipCenterNode is
 * refused with a warning. */
extern ZTDLLEXPORT ztuClipCenterNode *ztuNewClipCenterNode(void);
extern ZTDLLEXPORT ztuClipCenterNode *ztuNewTexGenClipCenterNode(void);
extern ZTDLLEXPORT ztType *ztuGetClipCenterNodeClassType(void);
extern ZTDLLEXPORT ztType *ztuGetTexGenClipCenterNodeClassType(void);
extern ZTDLLEXPORT void ztuClipCenterNodeClipTexture(ztuClipCenterNode *node,
                                                     ztClipTexture *clipTexture);
extern ZTDLLEXPORT ztClipTexture *ztuGetClipCenterNodeClipTexture(ztuClipCenterNode *node);
extern ZTDLLEXPORT void ztuClipCenterNodeRefNode(ztuClipCenterNode *node, ztNode *refNode);
extern ZTDLLEXPORT ztNode *ztuGetClipCenterNodeRefNode(ztuClipCenterNode *node);
extern ZTDLLEXPORT void ztuTexGenClipCenterNodeTexGen(ztuClipCenterNode *node, ztTexGen *texGen);
extern ZTDLLEXPORT ztTexGen *ztuGetTexGenClipCenterNodeTexGen(ztuClipCenterNode *node);

extern ZTDLLEXPORT void ztuRandomize(int seed);
/* rgba's red, green and blue uniform in [low, high]; alpha 1. */
extern ZTDLLEXPORT void ztuRandomColor(float *rgba, float low, float high);

ZT_EXTERN_C_END

#endif /* ZTU_H */
