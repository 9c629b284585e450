/* The utility library (libztu.so): generic scene-graph walks, common
 * ancestors, bounds and closest points, a list that references what it
 * holds, and a random colour generator. The loaders and plug-ins call it;
 * it resolves the toolkit's symbols in the process that loaded it.
 *
 * Walks go through the transforms below the node they start from and
 * stop at the toolkit's traversal depth (ZTU_MAX_DEPTH levels), with one
 * Warning per walk.
 *
 * Compiles as C and as C++ (in C the list is an opaque struct). */
#ifndef ZTU_H
#define ZTU_H

#include <ztBase.h>
#include <ztBox.h>
#include <ztGeoSet.h>
#include <ztList.h>
#include <ztMatrix4d.h>
#include <ztNode.h>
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

#else
typedef struct ztuAutoList ztuAutoList;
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
/* The box around the subtree's geometry, through its transforms; answers
 * 1, or 0 with an empty box (min above max) when there is no geometry. */
extern ZTDLLEXPORT int ztuTravCalcBBox(ztNode *node, ztBox *box);
/* The point of the geometry under node whose geostate uses texture (any
 * geometry for a NULL texture) closest to (x, y, z), in the node's
 * coordinates, with its interpolated texture coordinates (0 without
 * them). Answers 1, or 0 when no such geometry exists. */
extern ZTDLLEXPORT int ztuGetClosestPoint(ztNode *node, float x, float y, float z,
                                          ztTexture *texture, int mode, float *px, float *py,
                                          float *pz, float *s, float *t, float *distance);

extern ZTDLLEXPORT void ztuRandomize(int seed);
/* rgba's red, green and blue uniform in [low, high]; alpha 1. */
extern ZTDLLEXPORT void ztuRandomColor(float *rgba, float low, float high);

ZT_EXTERN_C_END

#endif /* ZTU_H */
