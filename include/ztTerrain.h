/* Terrain meshes: the data of one continuous level-of-detail terrain.
 *
 * The mesh is a forest of triangles. Each base face (level 0) is the root
 * of a tree; a refined face is replaced by its (up to four) children, one
 * level deeper, whose ids are larger than their parent's. Each edge of a
 * face may carry a refinement vertex, the vertex that splits it in the
 * children. A vertex is displayed at v0 + w * vd: weight 0 places it at its
 * final position, weight 1 on the coarser surface. Per-vertex attribute
 * records (chosen by the faces' cornerAttr and refAttr) and an overall
 * record carry normals, colours and texture coordinates, each as a base
 * value and a delta morphed with the same weight.
 *
 * A large terrain lives in tile files (".asd") paged into a fixed layout
 * of blocks around the eye: see the paging section of ztTerrain.
 *
 * The three records are byte-exact on every platform (36, 76 and 8
 * bytes, host byte order): they are also the records of tile files.
 *
 * Compiles as C and as C++ (in C a ztTerrain is an opaque struct). */
#ifndef ZT_TERRAIN_H
#define ZT_TERRAIN_H

#include <ztBase.h>
#include <ztBox.h>
#include <ztObject.h>
#include <ztSeg.h>
#include <ztVec3.h>

#include <stdint.h>
#include <stdio.h>

/* What setAttr installs and getAttr answers. */
#define ZTASD_ATTR_LOD_RANGES 1
#define ZTASD_ATTR_VERTICES   2
#define ZTASD_ATTR_FACES      32
#define ZTASD_ATTR_OVERALL    64
#define ZTASD_ATTR_PER_VERTEX 128

/* Attribute kinds (the kind bits of setAttr, the morph-attribute mask).
 * A record holds, for each kind it carries and in this order, a base
 * value and a delta: normal 3 + 3, colour 4 + 4, texture coordinate
 * 2 + 2 floats. */
#define ZTASD_NORMALS   4
#define ZTASD_COLORS    8
#define ZTASD_TEXCOORDS 16

/* Evaluation methods. */
#define ZTASD_EVAL_DIST     1
#define ZTASD_EVAL_DIST2    2
#define ZTASD_EVAL_CALLBACK 3

/* LOD ranges a terrain holds at most; faces have levels 0 to 49. */
#define ZTASD_MAX_LODS 50

/* Face mode bits (ztTerrainFace.m). */
#define ZTASD_FACE_NODRAW  0x1 /* the output draws nothing for the face */
#define ZTASD_FACE_NOQUERY 0x2 /* queries ignore the face and its children */

/* Face flag bits of paging: the refinement vertex of edge i lies in a
 * resident tile. */
#define ZTASD_FACE_VALID0 0x100
#define ZTASD_FACE_VALID1 0x200
#define ZTASD_FACE_VALID2 0x400

#ifdef __cplusplus
class ztTerrain;
class ztGeoSet;
class ztGeoState;
class ztPolytope;
class ztFlux;
class ztQueue;
class ztHit;
class ztSegSet;
struct ztTerrainSearch;
class ztList;
struct ztQueueSortFuncData;
#else
typedef struct ztTerrain ztTerrain;
#ifndef ZT_GEOSET_TYPEDEF
#define ZT_GEOSET_TYPEDEF
typedef struct ztGeoSet ztGeoSet;
#endif
#endif

ZT_EXTERN_C_BEGIN

/* A vertex (36 bytes). */
typedef struct ztTerrainVert {
    ztVec3 v0;        /* final position */
    ztVec3 vd;        /* morph delta: coarse position minus final position */
    int32_t nbr[2];   /* the faces owning it as a refinement vertex, -1 none */
    int32_t reserved; /* carried unchanged */
} ztTerrainVert;

/* A face (76 bytes). Edge i runs from corner i to corner (i + 1) mod 3. */
typedef struct ztTerrainFace {
    int32_t level;         /* 0 for a base face, parent's + 1 below */
    int32_t tsid;          /* triangle-strip id */
    int32_t vert[3];       /* corner vertex ids */
    int32_t cornerAttr[3]; /* per-vertex attribute record of corner i */
    int32_t ref[3];        /* refinement vertex of edge i, -1 when none */
    int32_t refAttr[3];    /* attribute record of that refinement vertex */
    int32_t child[4];      /* child face ids (larger than this face's), -1 */
    uint16_t gsid;         /* geometry-state index */
    uint16_t m;            /* ZTASD_FACE_NODRAW, ZTASD_FACE_NOQUERY */
} ztTerrainFace;

/* The switch range and the morph range of one level (8 bytes). */
typedef struct ztTerrainLODRange {
    float range;
    float morph;
} ztTerrainLODRange;

/* The tiles a face's neighbours must have resident (16 bytes in a tile
 * file): for each refinement vertex the tile (x, y) its block must hold,
 * then the tile its children's block must hold. */
typedef struct ztTerrainTileKey {
    uint16_t ref[3][2];
    uint16_t child[2];
} ztTerrainTileKey;

/* A paging request: one tile of one LOD and the cache cell it maps to. */
typedef struct TerrainTile {
    ztTerrain *owner;
    int16_t x, y;   /* tile */
    int16_t cx, cy; /* cache cell */
    int32_t lod;
} TerrainTile;

/* The evaluation parameters (kept in a flux). */
typedef struct ztTerrainParams {
    int32_t morphAttrs;  /* kinds given per-vertex output arrays, -1 unset */
    int32_t evalMethod;  /* ZTASD_EVAL_* */
    int32_t maxMorphDepth; /* faces of this level or deeper are not refined */
    float depthFloor;    /* lower bound of the deepest level's weights */
    int32_t numLODs;     /* valid LOD ranges, at most ZTASD_MAX_LODS */
    int32_t clipRings;   /* 1 once clip rings are enabled */
    ztTerrainLODRange lods[ZTASD_MAX_LODS];
} ztTerrainParams;

/* The output of one frame's evaluations, handed to the terrain node. */
typedef struct ztASDDataList {
    int32_t changeCount; /* the terrain's general change counter */
    int32_t treeCursor;  /* next tree record to update in place */
    int32_t numEvals;    /* evaluations written this frame */
    int32_t numGSets;    /* geosets in the list so far this frame */
    ztList *gsets;       /* this frame's output geosets */
    ztList *treeRecords; /* pointers to {kind, value} pairs */
    int32_t spare;
} ztASDDataList;

/* Method 3's weight of a refinement vertex of a face being refined. */
typedef float (*ztTerrainEvalFuncType)(ztTerrain *terrain, ztVec3 eye, int face, int vertex);

/* Debugging aids: prints a geoset's strips on the standard output; the
 * faces of a fully refined level under n faces of level 1
 * (n * 4^(level - 1), saturated). */
extern ZTDLLEXPORT void myprintGSet(ztGeoSet *gset);
extern ZTDLLEXPORT int leaffaces(int n, int level);

/* ---- queries ---- */

/* The answer of a point query: position, then normal. */
typedef struct _ztAlignSupplierReport {
    float position[3];
    float normal[3];
} _ztAlignSupplierReport;

/* One node of a registered point's face tree: a face whose surface may
 * lie under the point at some morph state, prepared so that a query
 * costs a few multiply-adds. */
typedef struct _ztTerrainPtFaceTree {
    int face;             /* face id; -1 in the root of a point on no base face */
    float normal[3];      /* unit normal of the final corners, facing against down */
    float proj[3];        /* the point carried onto the final corners' plane */
    int needInclusion;    /* a displayed, morphing face must be tested */
    float inclusion[12];  /* per edge k1, k2, k12, k0 of the inclusion test
                           * (k0 without tolerance) */
    int optCode;          /* 0 general, 1 vertical deltas, 2 parallel deltas, 3 pyramid */
    float zData[38];      /* 0-14 general height, 15-17 barycentric, 18-37 pyramid */
    int insideFinal;      /* the point lies in the face at its final position:
                           * 2 exactly, 1 only within the tolerance band of
                           * the predicates, 0 not */
    int insideCoarse;     /* ... at its coarse position */
    int maybeCollinear;   /* near-degenerate in x, y (vertical points) */
    int ownChild;         /* a child of the parent's face, not of a neighbour's */
    int depth;            /* 0 for the root */
    int numChildren;
    struct _ztTerrainPtFaceTree *children;
    int needsPopulate;    /* children were not resident when populated */
    float band;           /* the inclusion test's tolerance, in the units of
                           * its edge measures, from the face's size */
} _ztTerrainPtFaceTree;

/* A registered point. */
typedef struct _ztTerrainRegisteredVertex {
    float point[3];
    float down[3];        /* unit, or as given when within 1% of unit */
    int vertical;         /* down has x and y exactly 0 */
    unsigned int mode;    /* bit 1: prefer the crossing nearest the point */
    ztBox span;           /* box of the tree's projected points; zeros for none */
    _ztTerrainPtFaceTree root;
    _ztTerrainPtFaceTree *lastLeaf; /* the node that answered last, or NULL */
} _ztTerrainRegisteredVertex;

/* The state of one line search over the finest or the displayed surface. */
typedef struct ztTerrainQueryInfo {
    float point[3];
    float down[3];
    int found;
    float position[3];    /* the best crossing so far */
    float normal[3];
    int mask;
    ztSeg seg;            /* the search segment */
} ztTerrainQueryInfo;

/* A piece of a registered triangle on one face: its points, with the
 * texture coordinates and RGBA colours interpolated from the triangle's
 * corners (all three arrays have `capacity` entries). */
typedef struct ztTerrainPolygon {
    int count;
    int capacity;
    int hasTexCoords;
    int hasPointColors;
    float (*points)[3];
    float (*texCoords)[2];
    float (*pointColors)[4];
} ztTerrainPolygon;

/* One face of a registered triangle's tree, with the triangle's piece on
 * the face at its final position. */
typedef struct _ztTerrainTriFaceLeaf {
    int face;          /* face id, -1 none */
    int depth;         /* 0 for roots */
    int needsPopulate; /* the face's children were not resident */
    int numChildren;
    int childCapacity;
    struct _ztTerrainTriFaceLeaf *children;
    ztTerrainPolygon polygon;
} _ztTerrainTriFaceLeaf;

/* A registered triangle. */
typedef struct _ztTerrainRegisteredTriangle {
    float corners[3][3];      /* raised onto the finest surface when below it */
    int hasTexCoords;
    float texCoords[3][2];    /* zeros when none were given */
    int hasColors;
    float colors[3][4];       /* (1, 1, 1, 1) when none were given */
    float down[3];
    float projection[3];      /* down when none was given */
    float projCorners[3][3];  /* the corners carried onto the finest surface */
    _ztTerrainRegisteredVertex *vertices[3];
    int vertical;
    ztBox box;                /* union of the three vertices' spans */
    int numRoots;
    int rootCapacity;
    _ztTerrainTriFaceLeaf *roots;
} _ztTerrainRegisteredTriangle;

/* The pieces a triangle query found, reused from query to query. */
typedef struct ztTerrainTriangleQueryResult {
    int count;
    int capacity;
    ztTerrainPolygon *polygons;
} ztTerrainTriangleQueryResult;

/* Geometric predicates of the terrain queries. Points and directions are
 * 3 floats; "2D" predicates read x and y only (linesIntersect2D and the
 * hull take x, y pairs). Tolerances are absolute, in the units of the
 * quantity tested; arithmetic is in double precision. Degenerate input is
 * reported on the standard streams. */
extern ZTDLLEXPORT int isVertexInTriangle2D(const float *a, const float *b, const float *c,
                                            const float *p);
extern ZTDLLEXPORT int isVertexInFace2D(const float *poly, int n, const float *p);
extern ZTDLLEXPORT double turnDirection2D(const float *a, const float *b, const float *c);
extern ZTDLLEXPORT double turnDirection3D(const float *a, const float *b, const float *p,
                                          const float *d);
extern ZTDLLEXPORT int isLineIntersectsTriangle3D(const float *a, const float *b,
                                                  const float *c, const float *p,
                                                  const float *d);
extern ZTDLLEXPORT int isLineIntersectsTriangle3DwResult(const float *a, const float *b,
                                                         const float *c, const float *p,
                                                         const float *d, float *out,
                                                         int minimum);
extern ZTDLLEXPORT float getPlanePointZ(const float *a, const float *b, const float *c,
                                        const float *p);
extern ZTDLLEXPORT int getPlaneNormal(const float *a, const float *b, const float *c,
                                      float *out);
extern ZTDLLEXPORT int calcLinePlaneIntersection3D(const float *a, const float *b,
                                                   const float *c, const float *p,
                                                   const float *d, float *out);
extern ZTDLLEXPORT int isLineIntersectsConvexHull3D(const float *a0, const float *a1,
                                                    const float *a2, const float *b0,
                                                    const float *b1, const float *b2,
                                                    const float *p, const float *d);
/* The hull of two triangles' corners (9 floats each) into out (6 x, y
 * pairs), *n points. */
extern ZTDLLEXPORT void calcConvexHull2D(const float *t0, const float *t1, float *out, int *n);
extern ZTDLLEXPORT int compare2D(const float *a, const float *b);
extern ZTDLLEXPORT int isCollinear2D(const float *a, const float *b, const float *c);
/* 3 x 3 matrices as rows of three floats. */
extern ZTDLLEXPORT int invertMatrix3x3(float *out, const float *in);
extern ZTDLLEXPORT int isLinesIntersect3D(const float *p0, const float *d0, const float *p1,
                                          const float *d1, float *out);
extern ZTDLLEXPORT int linesIntersect2D(const float *p0, const float *d0, const float *p1,
                                        const float *d1, float *s, float *t);
extern ZTDLLEXPORT int isVectorParallelToTriangle(const float *a, const float *b,
                                                  const float *c, const float *d);
extern ZTDLLEXPORT int isVectorInFront(const float *a, const float *b, const float *d);
extern ZTDLLEXPORT float pointDistance3D(const float *a, const float *b);
extern ZTDLLEXPORT void selfNormalize3D(float *v);

ZT_EXTERN_C_END

#ifdef __cplusplus

/* One output geoset of the pool and what was allocated for it. */
struct ztTerrainPooledGSet {
    ztGeoSet *gset;
    int capacity[4];            /* index entries: coords, normals, colours, texture */
    void *lists[4];             /* 65000 entries each, or NULL */
    unsigned short *index[4];
    int *stripLengths;
    int stripCapacity;
};

/* The output flux's record. */
struct ztTerrainOutput {
    ztList *pool;          /* ztTerrainPooledGSet records */
    ztASDDataList *entry;  /* the current output entry */
    int gstateChange;      /* geometry-state change count of the last evaluation */
    int rings;             /* rings (at least 1) each evaluation's tree records hold */
};

/* One (clip ring, geometry state) group of output faces: blocks of at
 * most 9000 face ids, each ended by -1. */
struct ztTerrainFaceGroup {
    int lastCount; /* faces in the last block */
    int numBlocks; /* blocks in use */
    int **blocks;  /* room for face count / 9000 + 10 blocks */
};

/* What the current pass knows of a vertex: its flags count only while
 * its stamp is the pass's (or the output's geoset) number. The three lie
 * in one record, so a vertex is one cache line to refinement. */
struct ztTerrainVertState {
    float weight;          /* morph weight */
    unsigned short stamp;  /* the pass or geoset number the flags belong to */
    unsigned char flags;
    unsigned char spare;
};

/* The breadth-first queue and output list of refinement. */
struct ztTerrainCursor {
    int read;        /* queue read index in faceList */
    int write;       /* queue write index */
    int numOut;      /* output faces at the front of faceList */
    int sortedTo;    /* output faces already sorted by strip id */
    int visited;     /* faces taken this frame */
    int prevVisited; /* faces taken in the previous frame */
    int numPrims;    /* strips of the geoset being written */
    float loadRatio; /* share of the previous frame a partial pass takes */
};

/* The output slots of one face: corners 0-2, then the refinement vertex
 * of edge i in 3 + i; one set of indices for the coordinates and one for
 * each kind a geoset carries per vertex. */
struct ztTerrainSlots {
    unsigned short v[6];
    unsigned short n[6];
    unsigned short c[6];
    unsigned short t[6];
};

/* The 27 draw routines of the output, by variant code: a digit per kind
 * (normal, colour, texture coordinate), 0 not emitted per vertex, 1 from
 * the overall record, 2 from the per-vertex records. */
#define ZTASD_DRAW_ROUTINES(X)                                                       \
    X(V, 0, 0, 0) X(VoT, 0, 0, 1) X(VT, 0, 0, 2)                                     \
    X(VoC, 0, 1, 0) X(VoCoT, 0, 1, 1) X(VoCT, 0, 1, 2)                               \
    X(VC, 0, 2, 0) X(VCoT, 0, 2, 1) X(VCT, 0, 2, 2)                                  \
    X(VoN, 1, 0, 0) X(VoNoT, 1, 0, 1) X(VoNT, 1, 0, 2)                               \
    X(VoNoC, 1, 1, 0) X(VoNoCoT, 1, 1, 1) X(VoNoCT, 1, 1, 2)                         \
    X(VoNC, 1, 2, 0) X(VoNCoT, 1, 2, 1) X(VoNCT, 1, 2, 2)                            \
    X(VN, 2, 0, 0) X(VNoT, 2, 0, 1) X(VNT, 2, 0, 2)                                  \
    X(VNoC, 2, 1, 0) X(VNoCoT, 2, 1, 1) X(VNoCT, 2, 1, 2)                            \
    X(VNC, 2, 2, 0) X(VNCoT, 2, 2, 1) X(VNCT, 2, 2, 2)

/* The 8 emission routines, by the index lists they write besides the
 * coordinates' (normal, colour, texture coordinate). */
#define ZTASD_EMISSION_ROUTINES(X)                                                   \
    X(V, 0, 0, 0) X(VN, 1, 0, 0) X(VC, 0, 1, 0) X(VT, 0, 0, 1)                       \
    X(VNT, 1, 0, 1) X(VCT, 0, 1, 1) X(VNC, 1, 1, 0) X(VNCT, 1, 1, 1)

class ZTDLLEXPORT ztTerrain : public ztObject {
public:
    /* In the arena the object is made in (NULL: the heap):
     *     ztTerrain *t = new (arena) ztTerrain; */
    ztTerrain();
    ~ztTerrain() override;

    /* Registers the type "ztTerrain" under ztObject once; the first
     * terrain made calls it. */
    static void init();
    static ztType *getClassType() { return classType; }

    using ztObject::compare;
    using ztObject::print;
    /* ztObject's comparison, then the order of the addresses. */
    int compare(const ztMemory *other) const override;
    /* "%sztTerrain: %p" and the face tree of every base face; answers 1.
     * A NULL file is the standard error stream. */
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

    /* ---- data ----
     * setAttr takes a reference on `data` (LOD ranges are copied and the
     * reference given back); installing an array again releases the old
     * one. The forest is checked before anything walks it (zt_checkForest):
     * a bad one is refused with one warning and evaluates as a terrain
     * without data. */
    void setAttr(int which, int kinds, int size, void *data);
    void getAttr(int which, int *kinds, int *size, void **data) const;
    void setNumBaseFaces(int n);
    int getNumBaseFaces() const { return numBaseFaces; }
    /* 1 when the forest is usable; checks it once after every change of
     * data, warning once when it is refused. */
    int zt_checkForest();

    /* ---- parameters (in a flux: a setter claims this frame's record) ---- */
    void setMorphAttrs(int mask);
    int getMorphAttrs() const;
    void setEvalMethod(int method);
    int getEvalMethod() const;
    void setMaxMorphDepth(int depth, float floor);
    void getMaxMorphDepth(int *depth, float *floor) const;
    void enableClipRings();
    /* Ends the frame's parameter writes; an unset morph-attribute mask
     * becomes the kinds bound per vertex. */
    void update();
    /* The readable record (what getters answer). */
    const ztTerrainParams *getParams() const;
    /* The evaluation's copy of the parameters, taken at its start. */
    void zt_takeSnapshot();
    const ztTerrainParams &getSnapshot() const { return snapshot; }

    void setLoadRatio(float ratio) { cursor.loadRatio = ratio; }
    float getLoadRatio() const { return cursor.loadRatio; }
    void setEvalFunc(ztTerrainEvalFuncType fn) { evalFunc = fn; }
    ztTerrainEvalFuncType getEvalFunc() const { return evalFunc; }
    void setGStates(ztGeoState **array);
    void setNumGStates(int n);
    ztGeoState **getGStates() const { return gstates; }
    int getNumGStates() const { return numGStates; }
    void setClipRings(float *radii);
    void setNumClipRings(int n);
    /* The node's ring-box array (its ring count plus one boxes): an
     * evaluation uses no more rings than it holds. The array stays the
     * caller's, who frees it once the terrain no longer uses it; the
     * terrain frees only the array it made for itself. */
    void setRingBoxes(ztBox *boxes);
    float *getClipRings() const { return clipRings; }
    int getNumClipRings() const { return numClipRings; }
    /* The eye in terrain coordinates (the second point is not used). */
    void setEyePoint(const ztVec3 &eye, const ztVec3 &eye2);
    const ztVec3 &getEyePoint() const { return eye; }
    void setPtope(const ztPolytope *p);
    void getPtope(ztPolytope *p) const;

    /* ---- bounds ----
     * A face box holds every corner at both ends of its morph and the
     * boxes of its descendants. */
    void setFaceBBoxes(ztBox *boxes);
    ztBox *getFaceBBoxes();
    void getFaceBBox(ztBox *box, int id);
    void setFaceBBox(const ztBox *box, int id);
    /* The whole box: a box given is kept as it is (through configuration
     * and paging); NULL computes it from the base faces' boxes, and a
     * computed box follows the base faces a tile read brings in. */
    void setBBox(const ztBox *box);
    void getBBox(ztBox *box);
    /* Whether the whole box is one given to setBBox. */
    int isBBoxGiven() const { return bboxGiven; }
    /* Counts the changes of the whole box (each setBBox, given or
     * computed), so that a bound made from it can follow. */
    unsigned int getBBoxSerial() const { return bboxSerial; }
    /* Moves the terrain by m: positions, deltas, face boxes and per-vertex
     * normals (by the inverse transpose). */
    void flatten(const ztMatrix &m);

    /* ---- output pool ---- */
    ztGeoSet *getNewGSet(int n, int binding, int primType);
    void resetMorphGSets() { poolCursor = 0; }
    ztASDDataList *getOutputList() const;

    /* ---- preprocessing ----
     * The walks follow only children with larger ids, never deeper than
     * ZTASD_MAX_LODS levels. */
    void reconfig();
    void preprocessFaceNeighbors();
    void DFSCalcRefVertNeighbors(int f);
    void preprocessVertexMorphLevels();
    void DFSVertexMorphLevel(int f, int level);
    void getFaceNeighbors(int f, int out[3]) const;
    int getVertexMorphLevel(int v) const;
    /* Orders the output faces added since the last sort by strip id. */
    void SortFacesForTStripping();
    /* The same, their strip ids already beside them in faceKeys. */
    void sortOutputByKeys();
    /* Makes the (clip ring, geometry state) groups for the current counts,
     * releasing the old ones. */
    void zt_rebuildFaceGroups();
    void groupFaces();
    int locateRing(int face, const float *dist2, int n, const ztTerrainLODRange *lodSq) const;
    const ztTerrainFaceGroup *getFaceGroups(int *count) const;
    void printTree(FILE *file, int f, int depth) const;
    static void printFace(const ztTerrainFace *face);
    static void printVert(const ztTerrainVert *vert);

    /* ---- refinement ----
     * One evaluation of a frame: beginMesh, then per channel setPtope,
     * setEyePoint and evaluateMesh (the last piece writes the output),
     * and endMesh. Weights are 0 at a vertex's final position and 1 on
     * the coarser surface; per-vertex and per-face state is reset lazily
     * through the pass stamps. */
    void beginMesh();
    void evaluateMesh(int piece, int pieces, float scale);
    void endMesh();
    /* A new pass: the base faces queued, their corners at weight 0. */
    void PrepMeshForCull();
    /* 1 for a face with refinement vertices and no children: it cannot
     * refine and its edge vertices are pinned to the coarse surface. */
    int InsetNeighbor(int face, int *canRefine);
    /* A refinement vertex's weight by distance, and by squared distance. */
    float distEval(const ztTerrainLODRange &lin, const ztTerrainLODRange &sq, int vertex);
    float dist2Eval(const ztTerrainLODRange &lin, const ztTerrainLODRange &sq, int vertex);
    /* The traversals, by weight source, and with the masks in use. */
    void EVTRT_Cull_d_nov(int piece, int pieces);
    void EVTRT_Cull_d_v(int piece, int pieces);
    void EVTRT_Cull_d2_nov(int piece, int pieces);
    void EVTRT_Cull_d2_v(int piece, int pieces);
    void EVTRT_Cull_cbk_nov(int piece, int pieces);
    void EVTRT_Cull_cbk_v(int piece, int pieces);

    /* Masks and fixed weights (mode 1, per vertex). */
    void initMask(int mode);
    void setMask(int mode, int mask, int vertex);
    void clearAllMasks(int mode);
    void setMorphWeight(int vertex, float weight);
    void unsetMorphWeight(int vertex);
    /* Fixes full detail on the vertex and every corner of the faces above
     * it, up to the base faces. */
    void mark_parent(int vertex);

    /* Ring box i (0 < i < n) spans eye +- lodLin[i].range; ring box 0 is
     * the whole box. */
    static void _computeRingBox(ztBox *ringBoxes, const ztBox &wholeBox,
                                const ztTerrainLODRange *lodLin, int n, const ztVec3 &eye);
    /* Narrows the rings [lo, hi) that may hold the face; answers the last
     * containment result. */
    int ClipRingContainsBox(int face, unsigned char *lo, unsigned char *hi);
    ztBox *getRingBoxes() const { return ringBoxes; }

    /* ---- output ----
     * EVTRT_Draw writes the faces of each (ring, geometry state) group in
     * blocks of at most 9000 into pooled triangle-strip geosets, coarse
     * faces split at the refinement vertices of finer neighbours so that
     * no crack opens, and describes them in the output entry's tree
     * records: per evaluation {3, rings}, then per ring {1, geosets} and
     * {2, index of its first geoset}. */
    void EVTRT_Draw();
#define ZTASD_DECLARE_DRAW(name, n, c, t) void Draw_##name(ztGeoSet *gset);
    ZTASD_DRAW_ROUTINES(ZTASD_DECLARE_DRAW)
#undef ZTASD_DECLARE_DRAW
    /* The draw routine of a variant code (100 n + 10 c + t), NULL for
     * another code. */
    typedef void (ztTerrain::*DrawRoutine)(ztGeoSet *gset);
    static DrawRoutine drawRoutine(int code);
    /* Appends face f (at position p of the current face list) to the
     * current geoset's strips: split by its mask, or chained by strip id
     * onto the open strip. */
#define ZTASD_DECLARE_EMIT(name, n, c, t)                                            \
    void outTri_##name(int p, int f, int mask, int *stripOpen, long long *expected,   \
                       const ztTerrainSlots &slots);
    ZTASD_EMISSION_ROUTINES(ZTASD_DECLARE_EMIT)
#undef ZTASD_DECLARE_EMIT
    /* The value functions: each appends at `count` and advances it.
     * compV places vertex v at weight w unless the current geoset holds
     * it already (answers 1 when placed). */
    int compV(int v, int &count, unsigned short &slot, float w);
    void compN(int record, int &count, unsigned short &slot, float w);
    void compC(int record, int &count, unsigned short &slot, float w);
    void compT(int record, int &count, unsigned short &slot, float w);
    void compoN(int &count, float w);
    void compoC(int &count, float w);
    void compoT(int &count, float w);

    /* Whether the face took part in the last pass and was output, with
     * the weights its corners are shown with. */
    void getFaceState(int face, int *output, int *visited, float weights[3]) const;
    void setDrawCode(int code) { drawCode = code; }
    void setStats() { drawCode |= 8; }
    int getDrawCode() const { return drawCode; }
    void setDrawBox(int) {}
    void setDrawBoxLOD(int) {}
    /* Quadrilaterals on the six planes of the view polytope (24 points). */
    void drawfrust(ztGeoSet *gset, ztVec3 *coords) const;

    /* ---- segment intersection ----
     * The segments of the set meet the finest resident surface (every
     * face at its final position, faces marked ZTASD_FACE_NOQUERY and
     * their descendants left out), each hit judged by the set's
     * discriminator (by default clipping its segment to end there, so each
     * record ends with the nearest crossing). The hit's reserved word
     * (ZTQHIT_RESERVED) holds the face id. Answers the segments hit. */
    int isect(ztSegSet *segset, ztHit **hits[]);

    /* ---- point queries ----
     * A point registered with a down direction (NULL: (0, 0, -1)) follows
     * the displayed surface: registration builds the tree of every face
     * that may lie under it at some morph state; queryVertex answers, after
     * an evaluation, the position (mask 1) and normal (mask 2) on the face
     * displayed under it. The caller frees the record with
     * unregisterVertex. */
    _ztTerrainRegisteredVertex *registerVertex(const float *point, const float *down,
                                               unsigned int mode);
    void unregisterVertex(_ztTerrainRegisteredVertex *rv);
    int queryVertex(_ztTerrainRegisteredVertex *rv, int mask, _ztAlignSupplierReport *report);
    void getVertexPositionSpan(_ztTerrainRegisteredVertex *rv, ztBox *box) const;
    int getVertexFinestPositionNormal(_ztTerrainRegisteredVertex *rv, float *position,
                                      float *normal) const;
    /* The highest projected point of the point's tree at the level whose
     * switch range is within `distance`, and `levels` coarser; 0 for a
     * point on no base face. */
    void getSafeAltitude(const float *point, float distance, int levels, float *altitude,
                         float *altitudeBelow);
    /* Query counters (module-wide): last-leaf answers, full searches,
     * tree nodes visited. */
    static void frame();
    static void hitLastLeaf();
    static void fullQurey();
    static void VisitFace();
    static int getLastLeafHit();
    static int getFullQuery();
    static int getVisitFace();

    /* Preparation of one tree node of a registered point, and the
     * evaluators a query runs on it with the face's corner weights. */
    void populateFaceTree(_ztTerrainRegisteredVertex *rv, _ztTerrainPtFaceTree *node, int depth);
    void preprocessTriangle2DForInclusion(_ztTerrainRegisteredVertex *rv,
                                          _ztTerrainPtFaceTree *node) const;
    int isVertexInPreprocessedTriangle2D(const float *weights,
                                         const _ztTerrainPtFaceTree *node) const;
    int calcOptimizationCode(_ztTerrainRegisteredVertex *rv, _ztTerrainPtFaceTree *node) const;
    void preprocessTriangle2DForZcalculation(_ztTerrainRegisteredVertex *rv,
                                             _ztTerrainPtFaceTree *node) const;
    float getPreprocessedTriangleZ(const _ztTerrainPtFaceTree *node, const float *weights) const;
    int checkMaybeCollinearFace(int face) const;
    /* The position the node answers for the weights (the query's step
     * for a displayed face that contains the point). */
    void nodePosition(const _ztTerrainRegisteredVertex *rv, const _ztTerrainPtFaceTree *node,
                      const float *weights, float *position) const;

    /* ---- projection and containment ----
     * Crossings of the line through `point` along `down` (NULL: (0, 0,
     * -1)) with the finest surface (final corners of the finest resident
     * faces) or the surface displayed in the last pass; mode bit 1 looks
     * only along down, else both ways. The nearest crossing wins. */
    int searchPointFinestPositionNormal(const float *point, const float *down, float *position,
                                        float *normal, unsigned int mode);
    int projectPointFinestPosition(const float *point, const float *down, unsigned int mode,
                                   float *position);
    int projectPointFinestPositionNormal(const float *point, const float *down,
                                         unsigned int mode, float *position, float *normal);
    int projectVertexOnActiveFaces(const float *point, const float *down,
                                   _ztAlignSupplierReport *report, int mask, unsigned int mode);
    /* 0 on no base face, 1 on faces of some level but not of the finest
     * reached, 2 on faces all the way down. */
    int isContainsVertex(const float *point, const float *down);
    int isListContainsVertex(const float *point, const float *down, int vertical,
                             const int *list, int n);

    /* ---- triangle queries ----
     * A triangle (3 x 3 floats; texture coordinates 3 x 2, colours 3 x 4,
     * projection and down directions may each be NULL) registered once is
     * draped over the displayed surface by every query: one polygon per
     * displayed face under it, the triangle cast along down onto the
     * face's morphed plane and clipped to the face in plan. The caller
     * frees the record with unregisterTriangle. */
    _ztTerrainRegisteredTriangle *registerTriangle(const float *corners, const float *texCoords,
                                                   const float *colors, const float *projection,
                                                   const float *down);
    void unregisterTriangle(_ztTerrainRegisteredTriangle *tri);
    /* Empties result, then appends the triangle's polygons; 1 when at
     * least one point was produced. */
    int queryTriangle(_ztTerrainRegisteredTriangle *tri, ztTerrainTriangleQueryResult *result);
    static void initTriangleQueryResult(ztTerrainTriangleQueryResult *result);
    static void zeroTriangleQueryResult(ztTerrainTriangleQueryResult *result) { result->count = 0; }
    static void freeTriangleQueryResult(ztTerrainTriangleQueryResult *result);

    /* ---- paging ----
     * The parameters point into the application's arrays, one entry per
     * LOD: nothing is copied.
     *
     * Writing the tile files of a paged terrain. Per LOD i: the page size
     * P (x, y) is the half-width of the window of tiles kept around the
     * eye, T (x, y) the number of tiles, the tile size (x, y) and the
     * origin (x and y are used) place the grid: the eye's tile is
     * trunc((eye - origin) / tile size). F faces and V vertices per tile
     * (setMaxTileMemSize, both at least 1).
     *
     * The layout: LOD i has C (x, y) = (min(T.x, 2 P.x), min(T.y, 2 P.y))
     * cache cells; the cells are numbered over all LODs in order, then by
     * column x, then row y, and cell c is block c: faces c F to c F + F - 1
     * and vertices c V to c V + V - 1 of the terrain's arrays, which the
     * configuration makes when none are installed. Tile (x, y) of
     * LOD i is read into the block of its cell (x mod C.x, y mod C.y).
     *
     * A tile file is named by the prefix and "%02d%03d%03d.asd" of the
     * LOD, x and y (prefix "terr", LOD 2, tile (7, 15): terr02007015.asd)
     * and holds, in host byte order: int32 face count n (0 to F), int32
     * vertex count m (0 to V), n faces (ztTerrainFace, 76 bytes), n face
     * boxes (ztBox, 24 bytes: float min x, y, z, max x, y, z), m vertices
     * (ztTerrainVert, 36 bytes), n tile keys (ztTerrainTileKey, 16 bytes);
     * 8 + 116 n + 36 m bytes in all. They fill the first n faces and m
     * vertices of the block; the block's other faces hold nothing.
     *
     * Every id in a tile is an index into the layout's arrays: a face's
     * corners and refinement vertices name vertices, its children faces
     * after itself (level + 1), cornerAttr and refAttr the per-vertex
     * attribute records the application installs whole; a vertex's nbr
     * names the faces that own it as a refinement vertex, or -1. A face's
     * box holds its corners at both ends of their morph (v0 and v0 + vd)
     * and the boxes of all its descendants. Its tile key names, for each
     * refinement vertex, the tile whose block holds that vertex, then the
     * tile whose block holds its children (all in one tile); the keys of
     * absent vertices and children are not read. A face whose keys do not
     * match what the blocks hold is drawn unrefined.
     *
     * The base faces (level 0, setNumBaseFaces, at most F) come first in
     * block 0, the LOD 0 tile that maps to cell (0, 0); the vertices that
     * are no face's refinement vertex (the base faces' corners) go in LOD
     * 0's tiles. Faces of level k go in LOD k's tiles, a face's refinement
     * vertices with its children.
     *
     * LOD 0 is read once, at the node's first traversal, with the tiles of
     * x below C.x and y below C.y of each LOD below ZTPAGELODS (1 when
     * unset), and never paged again: all of it must fit that first window
     * (T at most 2 P on both axes). Each frame the finer LODs page the
     * window of tiles eye tile - P to eye tile + P - 1 (unless ZTPAGELODS
     * is set). A tile that cannot be read, is short, claims more than its
     * block holds or breaks the rules above is refused with one warning
     * and its block stays empty. */
    void setPageSize(short (*size)[2]) { pageSize = size; }
    short (*getPageSize() const)[2] { return pageSize; }
    void setTotalTiles(short (*tiles)[2]) { totalTiles = tiles; }
    short (*getTotalTiles() const)[2] { return totalTiles; }
    void setTileSize(float (*size)[2]) { tileSize = size; }
    float (*getTileSize() const)[2] { return tileSize; }
    void setOrigin(ztVec3 *origins) { tileOrigin = origins; }
    ztVec3 *getOrigin() const { return tileOrigin; }
    void setPageFname(char *prefix) { pageFname = prefix; }
    char *getPageFname() const { return pageFname; }
    void setMaxTileMemSize(int faces, int verts);
    void getMaxTileMemSize(int *faces, int *verts) const;

    /* Lays out one block per cache cell; allocates the arrays when the
     * terrain has no faces yet. Answers 1, or 0 when refused. */
    int configPaging();
    void cachemap(const short tile[2], short cell[2], int lod) const;
    void locateTile(short tiles[][2], const ztVec3 &eye) const;
    int tileInMemory(short tiles[][2], int dx, int dy, short last[][2], int lod) const;
    int pageOverlaps(short tiles[][2], int dx, int dy, short last[][2], int n) const;
    /* Reads one tile into its block: 1 when read, else 0 (a bad file
     * leaves its block empty and untouched, with one warning). */
    int readfile(TerrainTile *tile);
    void validateTile(TerrainTile *tile);
    void invalidateTile(TerrainTile *tile);
    /* Refinement's residency check: sets the VALID bits of face f and
     * answers whether its children are resident. */
    int pageFace(int f);
    int areChildrenPagedIn(int f) const;
    void initPaging(int n);
    /* Requests the tiles that enter the window around the eye, then reads
     * every request the page queue holds, whoever queued it: what earlier
     * sort passes moved to the output queue first, in its order, then the
     * rest sorted, newest first (in queue order with the sort mode off).
     * The stop element and NULL are dropped. */
    void pageTiles();
    /* Drops NULL and the stop element, puts the requests newest first and
     * keeps the newest of each LOD and cache cell. */
    static void sortPageQFunc(ztQueueSortFuncData *data);
    /* Reads one request and frees its holder; 0 for NULL and the stop
     * element. */
    static int TerrainPaging(void *tile);

    int isPaging() const { return paging; }
    void getCacheDim(int lod, unsigned short dim[2]) const;
    /* The eye tile a LOD was last paged for: answers 1, or 0 while nothing
     * has been paged for it since the layout was made (the tile then reads
     * -30000, -30000). */
    int getLastTile(int lod, short tile[2]) const;
    /* First face and vertex of a cell's block, -1 outside the layout. */
    int getFaceBase(int lod, int x, int y) const;
    int getVertBase(int lod, int x, int y) const;
    /* The tile block k holds: 1, or 0 when empty or outside the table. */
    int getBlockTile(int block, unsigned short tile[2]) const;
    const ztTerrainTileKey *getTileKeys() const { return tileKeys; }
    ztQueue *getPageQ() const { return pageQ; }
    ztQueue *getFreeHolderQ() const { return freeQ; }
    /* Tiles the per-frame requests have looked at, in all: per LOD whose
     * eye tile moved, the tiles of the new window (clipped to the tile
     * grid) that the last window does not hold, each of them requested. */
    long long getPageCandidates() const { return pageCandidates; }
    /* Steps of paging, in all: one for each tile looked at, one for each
     * element the sort looks at, each step of placing a request it drops,
     * and one for each element served. A change of tile costs steps in
     * proportion to the tiles it requests. */
    long long getPageWork() const { return pageWork; }

    /* ---- evaluation state, shared with refinement, output and queries ---- */
    ztTerrainVert *verts;
    ztTerrainFace *faces;
    float *perVertexAttrs;
    float *overallAttrs;
    int numVerts, numFaces, numPerVertex;
    int binding[3];        /* normals, colours, texture coordinates: 0, 64, 128 */
    int vertexStride, overallStride;
    int vertexOffset[3], overallOffset[3];

    float *vertDist2;
    unsigned short *vertOutIndex;
    ztTerrainVertState *vertState;
    int *vertMorphLevel;
    unsigned char *vertMask;
    int maskInUse;
    int *faceList;         /* numFaces + 1 entries */
    int *faceKeys;         /* strip ids of the output faces, beside faceList */
    unsigned short *faceFlags;
    unsigned short *faceStamp;
    unsigned short *faceChildCount;
    ztTerrainCursor cursor;
    unsigned short evalPass, outPass;
    ztTerrainLODRange lodLin[ZTASD_MAX_LODS]; /* LOD ranges times the evaluation's scale */
    ztTerrainLODRange lodSq[ZTASD_MAX_LODS];  /* their squares */

    ztTerrainSearch *search;     /* the searches' level lists, reused */

    unsigned short gstateChange; /* geometry-state change count */
    int lodChanged;              /* the LOD count changed */
    int changeCount;             /* general change counter */

protected:
    static ztType *classType;

private:
    ztTerrainParams *params() const;
    ztTerrainParams *writable();
    ztTerrainOutput *output() const;
    void dropVertexArrays();
    void dropFaceArrays();
    bool allocVertexArrays(int n);
    bool allocFaceArrays(int n);
    void computeFaceBoxes();
    void releaseGStates();
    void freeFaceGroups();
    void freePaging();
    void freeLayout();
    bool blockHolds(long long block, const uint16_t tile[2]) const;
    /* Whether face f's children are resident; `edges` gets the VALID bits
     * of its resident refinement vertices. */
    int residency(int f, int *edges) const;
    int cellIndex(int lod, int x, int y) const;
    int blockOf(const TerrainTile *tile) const;
    /* Every LOD's last tile back to -30000, -30000: nothing paged. */
    void forgetLastTiles();
    /* Makes the requests for the tiles of LOD i's window around `at` that
     * the last window does not hold. Answers whether it made any. */
    bool requestWindow(int i, const short at[2]);
    void servicePageQ();
    void printSubtree(FILE *file, int f, int depth, unsigned char *walks) const;

    /* refinement and output */
    template <int Method, bool Masked>
    void refine(int piece, int pieces);
    void nextPass();
    void placeRingBoxes();
    void retireTreeRecords(int from);
    template <int N, int C, int T>
    void drawFaces(ztGeoSet *gset);
    template <bool N, bool C, bool T>
    void emitFace(int p, int f, int mask, int *stripOpen, long long *expected,
                  const ztTerrainSlots &slots);
    void bindKinds(ztGeoSet *gset, const int digits[3]);
    /* Stops writing the frame's tree records (warning, when `who` is
     * given, that `who` could not allocate one); the next frame makes
     * them again. */
    void dropTree(const char *who);

    int numBaseFaces;
    int forestState;       /* 0 unchecked, 1 usable, -1 refused */
    ztGeoState **gstates;
    int numGStates;
    int poolCursor;
    ztVec3 eye;
    ztPolytope *ptope;
    ztFlux *paramFlux;
    ztTerrainParams *writeParams;
    ztTerrainParams snapshot;
    ztTerrainEvalFuncType evalFunc;
    float *clipRings;
    int numClipRings;
    ztBox *ringBoxes;
    ztTerrainFaceGroup *groups;
    int groupRings, groupStates, groupRoom; /* what the groups were made for */
    int gsidWarned;
    int ringLimit;   /* rings the node's ring-box array serves */
    int ringsOwned;  /* the ring boxes are the terrain's own */
    int drawCode;
    ztFlux *outFlux;
    ztTerrainOutput *outRecord;  /* claimed by beginMesh */
    ztASDDataList *outEntry;
    int structChanged;           /* this frame's output differs in shape */
    int treeAppend;              /* this evaluation appends its tree records */
    int treeRebuilt;             /* this frame's tree records were rebuilt */
    /* the geoset being written */
    const int *curFaces;
    float *curCoords, *curNormals, *curColors, *curTexCoords;
    unsigned short *curIndex[4];  /* coordinates, normals, colours, texture */
    int numIndex;
    int numPlaced;
    int *curLengths;
    float *overallBase[3];        /* base values of the kinds bound overall */
    float *defaultColor, *defaultNormal;
    unsigned short *oneIndex;
    ztBox *faceBoxes;
    int numFaceBoxes;
    ztBox bbox;
    int bboxSet;
    int bboxGiven;           /* the box is the application's */
    unsigned int bboxSerial; /* changes of the box */

    /* paging */
    short (*pageSize)[2];
    short (*totalTiles)[2];
    float (*tileSize)[2];
    ztVec3 *tileOrigin;
    char *pageFname;
    int facesPerTile, vertsPerTile;
    unsigned short cacheDim[ZTASD_MAX_LODS][2];
    short lastTile[ZTASD_MAX_LODS][2];
    unsigned char lastTileKnown[ZTASD_MAX_LODS]; /* 0: nothing paged for the LOD yet */
    int lodCells[ZTASD_MAX_LODS + 1]; /* first cell of each LOD */
    int *faceBaseTable, *vertBaseTable;
    int layoutFaces, layoutVerts;
    ztTerrainTileKey *tileKeys;
    uint16_t (*slots)[2];
    int numSlots;
    int paging;
    ztQueue *pageQ, *freeQ;
    int holdersMade;
    long long pageCandidates;
    long long pageWork;
    unsigned char *tileScratch;
};

#endif /* __cplusplus */

#endif /* ZT_TERRAIN_H */
