// The draw tables: every geometry set is drawn by one call through the
// active table at its draw index. Entries 0..1151 are 18 primitive blocks
// of 64 slots (slot = non-indexed*32 + colour*8 + normal*2 + texture);
// the six entries after them are the special routines.
#ifndef QV_GEOSET_DRAWTABLES_H
#define QV_GEOSET_DRAWTABLES_H

#include <ztDispList.h>
#include <ztGeoSet.h>
#include <GL/gl.h>

#include <array>

// Every entry of every table: the set, then its coordinate, normal, colour
// and texture-coordinate arrays.
typedef void (*ztGSetDrawFunc)(ztGeoSet *, char *, char *, char *, char *);

enum {
    QV_DRAW_BLOCK = 64,
    QV_DRAW_NUM_TYPES = 18,
    QV_DRAW_GENERAL = 1152,    // genDrawGSet
    QV_DRAW_VA_GENERAL = 1153, // vertArrayGenDrawGSet
    QV_DRAW_OBJECT = 1154,     // objDrawGSet / objWireDrawGSet
    QV_DRAW_VA = 1155,         // vertArrayDrawGSet / vertArrayWireDrawGSet
    QV_DRAW_VA_STRIPPED = 1156,
    QV_DRAW_ERROR = 1157,      // errDrawGSet
    QV_DRAW_TABLE_SIZE = 1158,
    QV_DRAW_VA_TABLE_SIZE = 48
};

// The three main tables and the side tables (constant).
typedef std::array<ztGSetDrawFunc, QV_DRAW_TABLE_SIZE> qvDrawTable;
extern ZTDLLEXPORT const qvDrawTable nonWFDrawFuncs;
extern ZTDLLEXPORT const qvDrawTable WFDrawFuncs;
extern ZTDLLEXPORT const qvDrawTable genDrawFuncs;
extern ZTDLLEXPORT const std::array<ztGSetDrawFunc, QV_DRAW_BLOCK> _ztGSetLPointDrawFuncs;
extern ZTDLLEXPORT const std::array<ztGSetDrawFunc, QV_DRAW_BLOCK> _ztGSetRasterDrawFuncs;
extern ZTDLLEXPORT const std::array<ztGSetDrawFunc, QV_DRAW_VA_TABLE_SIZE> _ztGSetVADrawFuncs;
extern ZTDLLEXPORT const std::array<ztGSetDrawFunc, QV_DRAW_VA_TABLE_SIZE> _ztGSetVASDrawFuncs;

// GL primitive of each primitive type for the vertex-array routines.
extern ZTDLLEXPORT const GLenum _ztGLPrimTypesNonWF[QV_DRAW_NUM_TYPES];
extern ZTDLLEXPORT const GLenum _ztGLPrimTypesWF[QV_DRAW_NUM_TYPES];

// The selection: the active table, the direct (non-general) table, the
// general table and the GL primitive table in force.
extern ZTDLLEXPORT const ztGSetDrawFunc *_ztGSetDrawFuncs;
extern ZTDLLEXPORT const ztGSetDrawFunc *_ztGSetDirectDrawFuncs;
extern ZTDLLEXPORT const ztGSetDrawFunc *const _ztGSetGenDrawFuncs;
extern ZTDLLEXPORT const GLenum *_ztGLPrimTypes;

// Non-zero while a set's GL list is being compiled: the shading functions
// then leave GL and the global GeoState alone.
extern ZTDLLEXPORT int _ztBuildingGSetObject;

// Non-zero while a display list's GL list is compiled from its cells.
extern ZT_HIDDEN int qvCompilingDispList;

// Whether the draw routines now send their calls into a GL display list
// the toolkit defines: a set's compiled list, a display list in GL mode
// or a display-list compile.
inline bool qvDefiningGLList()
{
    return _ztBuildingGSetObject || ztCurGLDList != 0 || qvCompilingDispList;
}

// The size and alpha-factor arrays of the raster light-point draw in
// progress, read by the raster-point routines.
extern ZTDLLEXPORT float *_ztLPointRasterSizes;
extern ZTDLLEXPORT float *_ztLPointRasterAlphaFactors;
// The points whose values those arrays hold (a recorded raster command's
// count; INT_MAX when the caller vouches for every point of the set).
extern ZTDLLEXPORT int qvRasterPointLimit;

// The special entries.
ZTDLLEXPORT void genDrawGSet(ztGeoSet *, char *, char *, char *, char *);
ZTDLLEXPORT void vertArrayGenDrawGSet(ztGeoSet *, char *, char *, char *, char *);
ZTDLLEXPORT void objDrawGSet(ztGeoSet *, char *, char *, char *, char *);
ZTDLLEXPORT void objWireDrawGSet(ztGeoSet *, char *, char *, char *, char *);
ZTDLLEXPORT void vertArrayDrawGSet(ztGeoSet *, char *, char *, char *, char *);
ZTDLLEXPORT void vertArrayStrippedDrawGSet(ztGeoSet *, char *, char *, char *, char *);
ZTDLLEXPORT void vertArrayWireDrawGSet(ztGeoSet *, char *, char *, char *, char *);
ZTDLLEXPORT void vertArrayStrippedWireDrawGSet(ztGeoSet *, char *, char *, char *, char *);
ZTDLLEXPORT void errDrawGSet(ztGeoSet *, char *, char *, char *, char *);
// The compile step of the object entry: the set's GL list built from the
// direct routine at objIndex; 0 when no GL list name could be had.
ZTDLLEXPORT int compileGSet(ztGeoSet *, char *, char *, char *, char *);

ZTDLLEXPORT int SizeOfRasterDrawFuncs();
ZTDLLEXPORT int GetGenDrawIndex();

// The name of a routine held by a table ("draw_TRIS_CpVv",
// "drawVAS_CpVp", "genDrawGSet", ...), or NULL for a pointer that is no
// routine of the tables. Serves the readable dumps and the table checks.
ZTDLLEXPORT const char *_qvDrawRoutineName(ztGSetDrawFunc f);

#endif
