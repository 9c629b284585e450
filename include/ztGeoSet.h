/* Interim geometry set: the fields and members the draw tables and
 * routines read, until the full class arrives. */
#ifndef ZT_GEOSET_H
#define ZT_GEOSET_H

#include <ztBase.h>
#include <ztBox.h>

/* Primitive types. */
#define ZTGS_POINTS 0
#define ZTGS_LINES 1
#define ZTGS_LINESTRIPS 2
#define ZTGS_TRIS 3
#define ZTGS_QUADS 4
#define ZTGS_TRISTRIPS 5
#define ZTGS_FLAT_LINESTRIPS 6
#define ZTGS_FLAT_TRISTRIPS 7
#define ZTGS_POLYS 8
#define ZTGS_TRIFANS 9
#define ZTGS_FLAT_TRIFANS 10
#define ZTGS_WF_TRIS 11
#define ZTGS_WF_QUADS 12
#define ZTGS_WF_TRISTRIPS 13
#define ZTGS_FLAT_WF_TRISTRIPS 14
#define ZTGS_WF_POLYS 15
#define ZTGS_WF_TRIFANS 16
#define ZTGS_FLAT_WF_TRIFANS 17

/* Attributes. */
#define ZTGS_COLOR4 0
#define ZTGS_NORMAL3 1
#define ZTGS_TEXCOORD2 2
#define ZTGS_COORD3 3
#define ZTGS_PACKED 5
#define ZTGS_TEXCOORD3 6

/* Bindings. */
#define ZTGS_OFF 0
#define ZTGS_OVERALL 1
#define ZTGS_PER_PRIM 2
#define ZTGS_PER_VERTEX 3

/* Draw modes. */
#define ZTGS_DRAW_FLAT 2
#define ZTGS_DRAW_WIRE 3
#define ZTGS_DRAW_COMPILE 4
#define ZTGS_DRAW_PACKED 5
#define ZTGS_DRAW_OBJECT 6

#ifdef __cplusplus

class ztHighlight;
class ztPlane;

class ZTDLLEXPORT ztGeoSet {
public:
    enum {
        FLAT = 0x1, NO_PER_VERTEX = 0x2, WIREFRAME = 0x4, COMPILE = 0x8,
        GENERAL = 0x10, PACKED = 0x20, CBUF_COLORS = 0x40, CBUF_NORMALS = 0x80,
        CBUF_TEXCOORDS = 0x100, CBUF_COORDS = 0x200, CBUF_PACKED = 0x400,
        NO_GL_ID = 0x800, STATIC_BOUND = 0x1000, BOUND_VALID = 0x2000,
        COUNTS_DIRTY = 0x4000, STRIP_TYPE = 0x8000, VA_COORDS = 0x10000,
        VA_COLORS = 0x20000, VA_NORMALS = 0x40000, VA_TEXCOORDS = 0x80000,
        GSTATE_INDEX = 0x100000, COMPILE_PENDING = 0x200000,
        FLUX_COLORS = 0x400000, FLUX_NORMALS = 0x800000,
        FLUX_TEXCOORDS = 0x1000000, FLUX_COORDS = 0x2000000,
        FLUX_PACKED = 0x4000000, BOUND_FLUX = 0x8000000
    };

    ztGeoSet();

    void setNumPrims(int n);
    void setPrimType(int type);
    void setPrimLengths(int *lengths);
    void hideStripPrim(int i);
    void setAttr(int attr, int binding, void *list, unsigned short *indexList);
    void setDrawMode(int mode, int value);
    void setHlight(ztHighlight *h);
    void setLineWidth(float w) { lineWidth = w; }
    void setPntSize(float s) { pointSize = s; }
    void *qv_getList(int attr) const;
    void qv_computeCounts();
    void qv_computeFlat();

    /* draw index and tables */
    void qv_computeIndex();
    void qv_drawDirect(char *coords, char *normals, char *colors, char *texCoords);
    static void qv_selectDrawFuncs();
    static void qv_setWFDrawMode(int on);
    static void qv_enableDrawMode(unsigned int bits);
    static void qv_disableDrawMode(unsigned int bits);
    static void qv_flatShade();
    static void qv_gourShade();
    static void qv_setupWireframe();

    static unsigned int activeModeMask;
    static unsigned int filterMask;

    unsigned short drawIndex, directIndex, objIndex, baseIndex;
    unsigned char vaIndex, packedFormat;
    short drawBin;
    unsigned int drawOrder;
    unsigned int flags;
    int numPrims;
    unsigned short primType, bindings;
    void *colorList, *normalList, *texCoordList, *coordList;
    unsigned short *colorIndex, *normalIndex, *texCoordIndex, *coordIndex;
    int *primLengths;
    float lineWidth, pointSize;
    void *gstate;
    void *packedAttrs;
    int glStamp, glId;
    ztBox bbox;
    unsigned int isectMask;
    void *triCache;
    int triCacheCount;
    int numVerts, numGLPrims;
    ztHighlight *hlight;
    ztPlane *decalPlane;
};

#endif

#endif
