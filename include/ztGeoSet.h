/* ztGeoSet: the unit of drawable geometry. One primitive type, a primitive
 * count with optional strip lengths, four attribute lists (colours,
 * normals, texture coordinates, coordinates), each with a binding and an
 * optional 16-bit index list, an optional packed interleaved array for
 * vertex arrays, a geometry state given as a pointer or as an index into
 * the current GeoState table, a bounding box, an intersection mask, draw
 * modes and per-set sizes.
 *
 * A set holds one reference on every list, index list, length array,
 * GeoState, packed array, highlight and decal plane it stores. A list may
 * be held in a ztFlux or a ztCycleBuffer; every reader then takes its
 * current data. Counts and the bound are cached and recomputed lazily.
 *
 * Compiles as C and as C++ (in C a ztGeoSet is an opaque struct). */
#ifndef ZT_GEOSET_H
#define ZT_GEOSET_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztFlux.h>
#include <ztBox.h>
#include <ztPlane.h>
#include <ztVec3.h>
#include <ztGeoState.h>
#include <ztHit.h>
#include <ztSegSet.h>

/* Primitive types. 11-17 are internal: a set in wireframe mode holds
 * them, and getPrimType answers their public type. */
#define ZTGS_POINTS            0
#define ZTGS_LINES             1
#define ZTGS_LINESTRIPS        2
#define ZTGS_TRIS              3
#define ZTGS_QUADS             4
#define ZTGS_TRISTRIPS         5
#define ZTGS_FLAT_LINESTRIPS   6
#define ZTGS_FLAT_TRISTRIPS    7
#define ZTGS_POLYS             8
#define ZTGS_TRIFANS           9
#define ZTGS_FLAT_TRIFANS      10
#define ZTGS_WF_TRIS           11
#define ZTGS_WF_QUADS          12
#define ZTGS_WF_TRISTRIPS      13
#define ZTGS_FLAT_WF_TRISTRIPS 14
#define ZTGS_WF_POLYS          15
#define ZTGS_WF_TRIFANS        16
#define ZTGS_FLAT_WF_TRIFANS   17
/* The last primitive type there is. */
#define ZTGS_LAST_PRIM_TYPE    17

/* Attributes. */
#define ZTGS_COLOR4    0
#define ZTGS_NORMAL3   1
#define ZTGS_TEXCOORD2 2
#define ZTGS_COORD3    3
#define ZTGS_PACKED    5 /* the packed array; its "binding" is its format */
#define ZTGS_TEXCOORD3 6 /* only per vertex, with no list (vertex arrays) */

/* Bindings. */
#define ZTGS_OFF        0
#define ZTGS_OVERALL    1
#define ZTGS_PER_PRIM   2
#define ZTGS_PER_VERTEX 3

/* Draw modes of setDrawMode and getDrawMode. */
#define ZTGS_DRAW_FLAT    2
#define ZTGS_DRAW_WIRE    3
#define ZTGS_DRAW_COMPILE 4
#define ZTGS_DRAW_PACKED  5
#define ZTGS_DRAW_OBJECT  6

/* Query tokens of query and mQuery (each answer is a 32-bit int). */
#define ZTGS_QUERY_TRIS  1
#define ZTGS_QUERY_VERTS 2

/* Mode bits of setIsectMask. */
#define ZTGS_ISECT_SET_MASK   0x10  /* change the intersection mask */
#ifndef ZTTRAV_IS_CACHE
#define ZTTRAV_IS_CACHE       0x80  /* rebuild the triangle cache */
#endif
#define ZTGS_ISECT_FREE_CACHE 0x100 /* free the triangle cache */

/* The flags word. */
#define ZTGS_F_FLAT            0x1       /* flat shading */
#define ZTGS_F_NO_PER_VERTEX   0x2       /* no per-vertex colour or normal binding */
#define ZTGS_F_WIREFRAME       0x4       /* draw mode ZTGS_DRAW_WIRE */
#define ZTGS_F_COMPILE         0x8       /* drawn through a compiled GL list */
#define ZTGS_F_GENERAL         0x10      /* needs the general routine */
#define ZTGS_F_PACKED          0x20      /* drawn from the packed array */
#define ZTGS_F_CBUF_COLOR      0x40      /* the colour list is a ztCycleBuffer */
#define ZTGS_F_CBUF_NORMAL     0x80
#define ZTGS_F_CBUF_TEXCOORD   0x100
#define ZTGS_F_CBUF_COORD      0x200
#define ZTGS_F_CBUF_PACKED     0x400
#define ZTGS_F_NO_GLID         0x800     /* no GL id allocated yet */
#define ZTGS_F_STATIC_BOUND    0x1000    /* the application's bound, never recomputed */
#define ZTGS_F_BOUND_VALID     0x2000    /* bbox holds a valid box */
#define ZTGS_F_COUNTS_DIRTY    0x4000    /* numVerts and numGLPrims are stale */
#define ZTGS_F_STRIP_TYPE      0x8000    /* the type uses primLengths */
#define ZTGS_F_VA_COORDS       0x10000   /* vertex arrays: coordinates in the element */
#define ZTGS_F_VA_COLORS       0x20000   /* vertex arrays: per-vertex colours in the element */
#define ZTGS_F_VA_NORMALS      0x40000   /* vertex arrays: per-vertex normals */
#define ZTGS_F_VA_TEXCOORDS    0x80000   /* vertex arrays: texture coordinates in the element */
#define ZTGS_F_GSTATE_INDEX    0x100000  /* gstate holds a table index */
#define ZTGS_F_COMPILE_PENDING 0x200000  /* the GL list is being built */
#define ZTGS_F_FLUX_COLOR      0x400000  /* the colour list is a ztFlux */
#define ZTGS_F_FLUX_NORMAL     0x800000
#define ZTGS_F_FLUX_TEXCOORD   0x1000000
#define ZTGS_F_FLUX_COORD      0x2000000
#define ZTGS_F_FLUX_PACKED     0x4000000
#define ZTGS_F_BOUND_FLUX      0x8000000 /* the bound lives in a ztFlux */
/* The holder bits: lists held in cycle buffers, in fluxes, in either. */
#define ZTGS_F_CBUF_HOLDERS    0x7C0
#define ZTGS_F_FLUX_HOLDERS    0x7C00000
#define ZTGS_F_HOLDERS         (ZTGS_F_CBUF_HOLDERS | ZTGS_F_FLUX_HOLDERS)

/* The bindings word: bit 0 texture coordinates on, bits 1-2 the normal
 * binding, bits 3-4 the colour binding, bit 5 non-indexed. */
#define ZTGS_B_TEXCOORD      0x1
#define ZTGS_B_NORMAL_SHIFT  1
#define ZTGS_B_COLOR_SHIFT   3
#define ZTGS_B_NON_INDEXED   0x20

/* Draw index of the error entry: a set that cannot be drawn. */
#define ZTGS_ERROR_DRAW_INDEX 1157

/* Pass filter bits (setPassFilter): a set is dropped while the global
 * state meets the condition of any bit that is set. */
#define ZTGS_FILTER_TEXTURED       0x1  /* keep textured geometry */
#define ZTGS_FILTER_UNTEXTURED     0x2  /* keep untextured geometry */
#define ZTGS_FILTER_EMISSIVE       0x4  /* keep light-point and self-lit geometry */
#define ZTGS_FILTER_NONEMISSIVE    0x8  /* keep the rest */
#define ZTGS_FILTER_DECAL_BASE     0x10 /* keep the base of decals */
#define ZTGS_FILTER_NOT_DECAL_BASE 0x20 /* keep all but the base of decals */

#ifdef __cplusplus
class ztGeoSet;
class ztHighlight;
class ztDispList;
struct ztStatsValGeom;
#else
#ifndef ZT_GEOSET_TYPEDEF
#define ZT_GEOSET_TYPEDEF
typedef struct ztGeoSet ztGeoSet;
#endif
#ifndef ZT_HIGHLIGHT_TYPEDEF
#define ZT_HIGHLIGHT_TYPEDEF
typedef struct ztHighlight ztHighlight;
#endif
#endif

/* One entry of the triangle cache of intersection: the plane of a
 * triangle and what its 2-D containment test needs. */
typedef struct _ztTriCache {
    ztVec3 normal;         /* unit normal of (T1 - T0) x (T2 - T0) */
    float offset;          /* normal . T0 */
    unsigned short axis0;  /* the two axes the triangle is projected on */
    unsigned short axis1;
    float invDet;          /* 1 / determinant of the projected edges */
} _ztTriCache;

#ifdef __cplusplus

/* The traversal record of one intersection request, made on the stack by
 * ztGeoSet::isect (and by the text-string intersection, which drives
 * qv_isect over its character sets). */
struct _qvIsectTrav {
    ztSegSet *segSet;                /* the caller's request */
    ztSeg segCopies[ZT_MAX_SEGS];    /* working copies of clipped segments */
    ztSeg *curSegs[ZT_MAX_SEGS];     /* each slot's segment now; NULL: done */
    int numActive;                   /* non-NULL entries of curSegs */
    ztHit *curHits[ZT_MAX_SEGS];     /* each slot's record */
    ztHit *candidate;                /* where candidates are built */
    _ztTriCache *cacheCursor;        /* cache entry of the next triangle */
    int useCache;                    /* 1 when the set has a cache */
    _ztTriCache *cacheEnd;           /* past the set's last cache entry */
};

class ZTDLLEXPORT ztGeoSet : public ztObject {
public:
    ztGeoSet();
    ~ztGeoSet() override;
    /* Held until the frame's end when the frame runtime is drawing. */
    void destroy() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int getGLHandle() const override { return glId; }
    using ztObject::print;
    /* The readable dump: verbose 1 the summary, 2 also the list
     * pointers, 3 also every value. Dirty counts are recomputed first. */
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

    /* ---- primitives ---- */
    void setNumPrims(int n);
    int getNumPrims() const { return numPrims; }
    /* Types outside 0-17 are refused with a warning. */
    void setPrimType(int type);
    int getPrimType() const;
    void setPrimLengths(int *lengths);
    int *getPrimLengths() const { return primLengths; }
    /* Strip i (0 .. numPrims - 1; other indices are refused with a
     * warning and -1, or nothing for hide and unhide). */
    int getPrimLength(int i) const;
    void hideStripPrim(int i);
    void unhideStripPrim(int i);
    int isStripPrimHidden(int i) const;

    /* ---- attributes ---- */
    void setAttr(int attr, int binding, void *list, unsigned short *indexList);
    int getAttrBind(int attr) const;
    /* The list's current data and its index list. */
    void getAttrLists(int attr, void **list, unsigned short **indexList) const;
    /* The list's current data (through its flux or cycle buffer). */
    void *qv_getList(int attr) const;
    /* Number of elements of the attribute's list the binding uses; min
     * and max (either may be NULL) get the index list's range. */
    int getAttrRange(int attr, int *min, int *max) const;
    int qv_isIndexed() const { return (bindings & ZTGS_B_NON_INDEXED) == 0; }

    /* ---- draw modes ---- */
    void setDrawMode(int mode, int value);
    int getDrawMode(int mode) const;

    /* ---- geometry state ---- */
    void setGState(ztGeoState *gs);
    ztGeoState *getGState() const { return qv_getGState(); }
    ztGeoState *qv_getGState() const;
    void setGStateIndex(int i);
    int getGStateIndex() const;

    /* ---- highlight, decal plane, sizes, sorting, intersection ---- */
    /* The value (ztHighlight *)1 is a marker kept without a reference. */
    void setHlight(ztHighlight *h);
    ztHighlight *getHlight() const { return hlight; }
    void setDecalPlane(ztPlane *p);
    ztPlane *getDecalPlane() const { return decalPlane; }
    void setLineWidth(float w);
    float getLineWidth() const { return lineWidth; }
    void setPntSize(float s);
    float getPntSize() const { return pointSize; }
    void setDrawBin(short bin) { drawBin = bin; }
    int getDrawBin() const { return drawBin; }
    void setDrawOrder(unsigned int order) { drawOrder = order; }
    unsigned int getDrawOrder() const { return drawOrder; }
    void setIsectMask(unsigned int mask, int setMode, int bitOp);
    unsigned int getIsectMask() const { return isectMask; }

    /* ---- counts, bounds and queries ---- */
    void qv_computeCounts();
    int qv_getNumVerts() const;
    void qv_computeBBox();
    ztBox *qv_getBBoxP();
    /* mode 1: static bound; any other: dynamic. */
    void setBound(ztBox *box, int mode);
    /* 1 for a static bound, 2 for a dynamic one. */
    int getBound(ztBox *box);
    void setBoundFlux(ztFlux *flux);
    ztFlux *getBoundFlux() const;
    int query(unsigned int token, void *dst);
    int mQuery(unsigned int *tokens, void *dst);

    /* ---- derived fields ---- */
    void qv_computeFlat();
    /* Recomputes the internal wireframe type, the strip-type and
     * indexing bits and the draw indices from the fields. */
    void qv_computeIndex();

    /* ---- draw tables ---- */
    /* Entry directIndex of the direct table with the given lists. */
    void qv_drawDirect(char *coords, char *normals, char *colors, char *texCoords);
    /* The direct, GL primitive and active tables from the current
     * global GeoState's modes and the pass filter. */
    static void qv_selectDrawFuncs();
    /* The forced-wireframe tables on or off. */
    static void qv_setWFDrawMode(int on);
    /* Global draw-mode bits (0x1 sprite, 0x2 colour table, 0x4
     * highlighting, 0x8 pass filter, 0x10 decal plane) on or off. */
    static void qv_enableDrawMode(unsigned int bits);
    static void qv_disableDrawMode(unsigned int bits);
    /* GL_FLAT or GL_SMOOTH for a draw routine, recorded in the global
     * GeoState; nothing while a set's GL list is compiled. */
    static void qv_flatShade();
    static void qv_gourShade();
    static void qv_setupWireframe();
    /* The global draw modes in force, and the pass filter. */
    static unsigned int activeModeMask;
    static unsigned int filterMask;

    /* ---- drawing ---- */
    /* Records the set, with its geometry state, into the open display
     * list; with none open, applies its geometry state and draws it. */
    void draw();
    /* Draws n sets in turn, as draw() on each would; the set pointers lie
     * `stride` bytes apart from `first` (the values of a table's entries).
     * Recording, a set of the state recorded last costs its draw token. */
    static void qv_drawSets(void *const *first, size_t stride, int n);
    /* The culler's entry: gs, dl and stats are given instead of taken
     * from the set and the globals (each may be NULL). */
    void qv_draw(ztGeoState *gs, ztDispList *dl, ztStatsValGeom *stats);
    /* Draws through the active table now: no geometry state, no
     * statistics, no recording. */
    void qv_draw();
    /* Builds the set's GL display list now (drawn at once instead where
     * it cannot be built: under a global draw mode or forced wireframe,
     * or while another GL list is being built; then its next draw through
     * the list builds it). */
    void compile();
    /* Draws the set's highlight alone, or records that draw. */
    void drawHlightOnly();
    /* The highlight h over the set (a warning for NULL). */
    void qv_drawHlightOnly(ztHighlight *h);
    /* The set and, over it, its highlight. */
    void qv_drawHlighted(char *coords, char *normals, char *colors, char *texCoords);
    /* The pass filter (ZTGS_FILTER_ bits), set now or recorded. */
    static void setPassFilter(unsigned int mask);
    static void qv_setPassFilter(unsigned int mask);
    static unsigned int getPassFilter() { return filterMask; }
    /* 1 when the global state drops sets under the pass filter. */
    static int qv_filter();
    /* A points set through the raster light-point routines, with the
     * given per-point sizes and alpha factors. */
    void qv_drawRaster(float *sizes, float *alphas);
    /* The light-point pre-pass of a display-list preprocess (mode bit
     * 0x1); 1 when it took the set over. */
    int qv_preprocess(int mode);

    /* ---- intersection ---- */
    /* Intersects the active segments of segSet with the set; hits[i]
     * gets segment i's hit list (one record, NULL-terminated) for every
     * active segment. Answers the number of segments hit. */
    int isect(ztSegSet *segSet, ztHit **hits[]);
    /* The worker: 2 when a discriminator stopped the whole request or
     * the last segment was stopped in the box tests, else 0. */
    int qv_isect(_qvIsectTrav *trav);
    /* One triangle against every active segment of trav. */
    int _pitIsectTri(_qvIsectTrav *trav, ztVec3 &T0, ztVec3 &T1, ztVec3 &T2);

    /* ---- triangle cache of intersection ---- */
    void qv_freeCache();
    void qv_mallCache(int count);
    /* Rebuilds the cache from the current coordinates (one entry per
     * triangle of the intersection walk). */
    void qv_computeCache();

    /* ---- the fields, read directly by the draw routines ---- */
    unsigned short drawIndex;   /* entry of the active draw table */
    unsigned short directIndex; /* entry of the direct table */
    unsigned short objIndex;    /* block and slot compiled into the GL list */
    unsigned short baseIndex;   /* block and slot before any special */
    unsigned char vaIndex;      /* 0-47 into the vertex-array tables */
    unsigned char packedFormat; /* 0-14 */
    short drawBin;
    unsigned int drawOrder;
    unsigned int flags;         /* ZTGS_F_ bits */
    int numPrims;
    unsigned short primType;
    unsigned short bindings;    /* ZTGS_B_ layout */
    void *colorList;            /* 4 floats each (or their flux or cycle buffer) */
    void *normalList;           /* 3 floats each */
    void *texCoordList;         /* 2 floats each */
    void *coordList;            /* 3 floats each */
    unsigned short *colorIndex;
    unsigned short *normalIndex;
    unsigned short *texCoordIndex;
    unsigned short *coordIndex;
    int *primLengths;           /* one per primitive; negative: hidden strip */
    float lineWidth;
    float pointSize;
    union {
        ztGeoState *ptr;        /* pointer mode */
        intptr_t index;         /* index mode (ZTGS_F_GSTATE_INDEX) */
    } gstate;
    void *packedAttrs;          /* packed array (or its flux or cycle buffer) */
    int glStamp;                /* version of the compiled GL list */
    int glId;                   /* GL object id; -1 = none */
    ztBox bbox;
    ztFlux *boundFlux;          /* the bound's flux (ZTGS_F_BOUND_FLUX) */
    unsigned int isectMask;
    _ztTriCache *triCache;
    int triCacheCount;
    int numVerts;
    int numGLPrims;
    ztHighlight *hlight;
    ztPlane *decalPlane;

protected:
    static ztType *classType;

private:
    /* The cycle-buffer and flux bits of an attribute (0 for none). */
    static unsigned int qv_holderBits(int attr);
    void qv_boundChanged();
    int qv_checkStripIndex(const char *function, int i) const;
};

/* The packed-array listing of the readable dump. */
ZTDLLEXPORT void printPackedAttrArray(ztGeoSet *set, const char *prefix, FILE *file);

/* Fills one triangle-cache entry from the corners T0, T1, T2. */
ZTDLLEXPORT void cacheTri(_ztTriCache *entry, const ztVec3 &T0, const ztVec3 &T1,
                          const ztVec3 &T2);

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztGeoSet *ztNewGSet(void *arena);
extern ZTDLLEXPORT ztType *ztGetGSetClassType(void);

extern ZTDLLEXPORT void ztGSetNumPrims(ztGeoSet *gset, int n);
extern ZTDLLEXPORT int ztGetGSetNumPrims(const ztGeoSet *gset);
extern ZTDLLEXPORT void ztGSetPrimType(ztGeoSet *gset, int type);
extern ZTDLLEXPORT int ztGetGSetPrimType(const ztGeoSet *gset);
extern ZTDLLEXPORT void ztGSetPrimLengths(ztGeoSet *gset, int *lengths);
extern ZTDLLEXPORT int *ztGetGSetPrimLengths(const ztGeoSet *gset);
extern ZTDLLEXPORT int ztGetGSetPrimLength(const ztGeoSet *gset, int i);
extern ZTDLLEXPORT void ztHideGSetStripPrim(ztGeoSet *gset, int i);
extern ZTDLLEXPORT void ztUnhideGSetStripPrim(ztGeoSet *gset, int i);
extern ZTDLLEXPORT int ztIsGSetStripPrimHidden(const ztGeoSet *gset, int i);

extern ZTDLLEXPORT void ztGSetAttr(ztGeoSet *gset, int attr, int binding, void *list,
                                   unsigned short *indexList);
extern ZTDLLEXPORT int ztGetGSetAttrBind(const ztGeoSet *gset, int attr);
extern ZTDLLEXPORT void ztGetGSetAttrLists(const ztGeoSet *gset, int attr, void **list,
                                           unsigned short **indexList);
extern ZTDLLEXPORT int ztGetGSetAttrRange(const ztGeoSet *gset, int attr, int *min, int *max);

extern ZTDLLEXPORT void ztGSetDrawMode(ztGeoSet *gset, int mode, int value);
extern ZTDLLEXPORT int ztGetGSetDrawMode(const ztGeoSet *gset, int mode);

extern ZTDLLEXPORT void ztGSetGState(ztGeoSet *gset, ztGeoState *gstate);
extern ZTDLLEXPORT ztGeoState *ztGetGSetGState(const ztGeoSet *gset);
extern ZTDLLEXPORT void ztGSetGStateIndex(ztGeoSet *gset, int i);
extern ZTDLLEXPORT int ztGetGSetGStateIndex(const ztGeoSet *gset);

extern ZTDLLEXPORT void ztGSetHlight(ztGeoSet *gset, ztHighlight *hlight);
extern ZTDLLEXPORT ztHighlight *ztGetGSetHlight(const ztGeoSet *gset);
extern ZTDLLEXPORT void ztGSetDecalPlane(ztGeoSet *gset, ztPlane *plane);
extern ZTDLLEXPORT ztPlane *ztGetGSetDecalPlane(const ztGeoSet *gset);
extern ZTDLLEXPORT void ztGSetLineWidth(ztGeoSet *gset, float width);
extern ZTDLLEXPORT float ztGetGSetLineWidth(const ztGeoSet *gset);
extern ZTDLLEXPORT void ztGSetPntSize(ztGeoSet *gset, float size);
extern ZTDLLEXPORT float ztGetGSetPntSize(const ztGeoSet *gset);
extern ZTDLLEXPORT void ztGSetIsectMask(ztGeoSet *gset, unsigned int mask, int setMode,
                                        int bitOp);
extern ZTDLLEXPORT unsigned int ztGetGSetIsectMask(const ztGeoSet *gset);
extern ZTDLLEXPORT void ztGSetDrawBin(ztGeoSet *gset, short bin);
extern ZTDLLEXPORT int ztGetGSetDrawBin(const ztGeoSet *gset);
extern ZTDLLEXPORT void ztGSetDrawOrder(ztGeoSet *gset, unsigned int order);
extern ZTDLLEXPORT unsigned int ztGetGSetDrawOrder(const ztGeoSet *gset);

extern ZTDLLEXPORT void ztGSetBBox(ztGeoSet *gset, ztBox *box, int mode);
extern ZTDLLEXPORT int ztGetGSetBBox(ztGeoSet *gset, ztBox *box);
extern ZTDLLEXPORT void ztGSetBBoxFlux(ztGeoSet *gset, ztFlux *flux);
extern ZTDLLEXPORT ztFlux *ztGetGSetBBoxFlux(const ztGeoSet *gset);
extern ZTDLLEXPORT int ztQueryGSet(ztGeoSet *gset, unsigned int token, void *dst);
extern ZTDLLEXPORT int ztMQueryGSet(ztGeoSet *gset, unsigned int *tokens, void *dst);
extern ZTDLLEXPORT int ztGSetIsectSegs(ztGeoSet *gset, ztSegSet *segSet, ztHit **hits[]);

/* The set-up function of a ztFlux of geometry sets: with NULL the size of
 * a set, with a buffer a new set constructed in it (answer 0). */
extern ZTDLLEXPORT int ztFluxedGSetInit(ztFluxMemory *mem);

extern ZTDLLEXPORT void ztDrawGSet(ztGeoSet *gset);
extern ZTDLLEXPORT void ztCompileGSet(ztGeoSet *gset);
extern ZTDLLEXPORT void ztDrawHlightedGSet(ztGeoSet *gset);
extern ZTDLLEXPORT void ztGSetPassFilter(unsigned int mask);
extern ZTDLLEXPORT unsigned int ztGetGSetPassFilter(void);

ZT_EXTERN_C_END

#endif /* ZT_GEOSET_H */
