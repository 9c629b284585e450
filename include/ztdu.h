/* The database-utility library (libztdu.so): opens the loader plug-in that
 * serves a file's extension, finds and opens data files, and builds
 * geometry sets and scene graphs from polygons, lines and points. The
 * loaders and plug-ins call it; it resolves the toolkit's symbols in the
 * process that loaded it.
 *
 * Plug-in lookup: the extension is what follows the last '.' of the last
 * path component, letters, digits and '_' only. libzt<ext>.so is taken
 * from a copy already loaded, else from the folder of libztdu.so, else
 * from the folders of ZTPATH and of the file search list (ztFilePath),
 * else from the dynamic loader's own search; never from the current
 * folder by bare name. An extension with capitals is tried as written,
 * then in lower case. ztdInitConverter_<ext>, when the plug-in has one,
 * runs once before its first load; loads nest at most ZTD_MAX_NESTING
 * deep.
 *
 * Compiles as C and as C++. */
#ifndef ZTDU_H
#define ZTDU_H

#include <ztASD.h>
#include <ztBase.h>
#include <ztClipTexture.h>
#include <ztGeoSet.h>
#include <ztList.h>
#include <ztNode.h>
#include <ztType.h>
#include <ztVec2.h>
#include <ztVec3.h>
#include <ztVec4.h>

#include <stdio.h>

/* Deepest nesting of ztdLoadFile (pseudo-loaders call it again). */
#define ZTD_MAX_NESTING 32

/* Primitive types of a geometry record. */
#define ZTD_POINTS  0 /* every vertex a point */
#define ZTD_LINES   2 /* a line strip through the vertices */
#define ZTD_POLYGON 8 /* one polygon */

/* Bindings of a geometry record's normals, colours and texture
 * coordinates. */
#define ZTD_OFF       0
#define ZTD_PER_PRIM  2 /* the first element serves the whole primitive */
#define ZTD_PER_VERTEX 3

/* Flags of a geometry record. ZTD_GEOM_CONCAVE is set by the builders on
 * the caller's record. ZTD_GEOM_TURNED is the caller's: a polygon whose
 * triangles wind against its corners (a copy through a map that mirrors,
 * drawn to face the side the polygon faces), split as it would be
 * without, each triangle then taken the other way round. */
#define ZTD_GEOM_CONCAVE 0x1
#define ZTD_GEOM_TURNED  0x2

/* Builder modes. */
#define ZTD_COMPUTE_NORMALS 11  /* facet normals where none are bound */
#define ZTD_AUTO_ORIENT     13  /* reverse polygons that face against their normals */
#define ZTD_COLLAPSE        256 /* as few geometry sets as the bindings allow */

/* Global-builder state tokens (the geometry state's). */
#define ZTD_STATE_LIGHTING 0x1   /* mode */
#define ZTD_STATE_MATERIAL 0x2   /* attribute: ztMaterial */
#define ZTD_STATE_CULLFACE 0x200 /* mode */

ZT_EXTERN_C_BEGIN

/* One primitive: numVerts vertices of type primtype with their arrays
 * (room for maxVerts each). */
typedef struct ztdGeom {
    int flags;
    int nbind, cbind, tbind;
    int numVerts;
    short primtype;
    ztVec3 *coords;
    ztVec3 *norms;
    ztVec4 *colors;
    ztVec2 *texCoords;
    int maxVerts;
} ztdGeom;

typedef struct ztdGeoBldr ztdGeoBldr;

/* ---- loading and files ---- */
extern ZTDLLEXPORT ztNode *ztdLoadFile(const char *name);
/* The file found on the search path, opened for reading; the caller
 * closes it. NULL after a Warning (class Resource) naming the file when
 * it cannot be found or opened, or is a folder. */
extern ZTDLLEXPORT FILE *ztdOpenFile(const char *name);
/* The clip texture a configuration file describes (the format is in
 * docs/cliptexture-files.md), one image cache a level; NULL after a
 * Warning for a file that cannot be read or breaks the format. */
extern ZTDLLEXPORT ztClipTexture *ztdLoadClipTexture(const char *name);

/* ---- the output budget of a load ----
 * A load makes at most ZTD_LOAD_TRIANGLES triangles. The builders
 * (ztdAddGeom, ztdAddBldrGeom) count what they take: a polygon its
 * corners less two, a line strip its segments, points one each. Copies
 * are what a small file can multiply, so copies past the budget are left
 * out: ztdAddGeomCopy refuses them, and a loader that copies otherwise
 * (instances of a subgraph) takes their triangles with
 * ztdTakeLoadTriangles first. A loader that also bounds what its file
 * holds compares ztdGetLoadTriangles with the budget before adding.
 * ztdLoadFile runs every load between ztdBeginLoad and ztdEndLoad, and
 * the loader entries open their own pair, so that they are bounded when
 * called directly; nested loads share the outermost one's budget.
 * Outside a load nothing is counted or refused. */
#define ZTD_LOAD_TRIANGLES 2097152

extern ZTDLLEXPORT void ztdBeginLoad(void);
extern ZTDLLEXPORT void ztdEndLoad(void);
/* What the load under way has counted so far (0 outside a load). */
extern ZTDLLEXPORT long long ztdGetLoadTriangles(void);
/* Counts n more when they fit the budget and answers 1; else answers 0
 * and counts nothing. Outside a load: 1. */
extern ZTDLLEXPORT int ztdTakeLoadTriangles(long long n);

/* ---- geometry records ---- */
extern ZTDLLEXPORT ztdGeom *ztdNewGeom(int n);
extern ZTDLLEXPORT ztdGeom *ztdResizeGeom(ztdGeom *geom, int n);
extern ZTDLLEXPORT void ztdDelGeom(ztdGeom *geom);

/* ---- private builders ---- */
extern ZTDLLEXPORT ztdGeoBldr *ztdNewGeoBldr(void);
extern ZTDLLEXPORT void ztdDelGeoBldr(ztdGeoBldr *bldr);
extern ZTDLLEXPORT void ztdGeoBldrMode(ztdGeoBldr *bldr, int mode, int value);
extern ZTDLLEXPORT int ztdGetGeoBldrMode(ztdGeoBldr *bldr, int mode);
/* Copies the n records geoms[0 .. n-1]; answers the primitives kept. A
 * polygon is split into triangles, and each is kept that has area: only
 * one whose corners lie in line or at one place, as its own sides and
 * corners measure it, is left out, never one for being small beside the
 * polygon (a finely divided outline keeps all its thin triangles). */
extern ZTDLLEXPORT int ztdAddGeom(ztdGeoBldr *bldr, ztdGeom *geoms, int n);
/* Copies one record that holds the last polygon this builder took with
 * its corners moved (a face's copies): split into the triangles that one
 * was split into, without splitting it again. A record of another kind
 * or corner count is taken as ztdAddGeom takes it. Answers 1 when kept;
 * -1, with nothing kept, when the copy does not fit the budget of the
 * load under way (below). */
extern ZTDLLEXPORT int ztdAddGeomCopy(ztdGeoBldr *bldr, ztdGeom *geom);
/* New geometry sets holding all that was added since the last call, in a
 * new list (the caller's); the builder is left empty. */
extern ZTDLLEXPORT ztList *ztdBuildGSets(ztdGeoBldr *bldr);

/* The triangle-strip mesher's modes: stored and answered (no strips are
 * made). */
extern ZTDLLEXPORT void ztdMesherMode(int mode, int value);
extern ZTDLLEXPORT int ztdGetMesherMode(int mode);

/* The work the builders' splitting of concave polygons has done in the
 * process (corners tested against triangles and index cells visited),
 * and how many of those polygons it found to cross themselves, for tests
 * and benchmarks of how it grows with the corners. */
extern ZTDLLEXPORT unsigned long long _ztdGetSplitWork(void);
extern ZTDLLEXPORT unsigned long long _ztdGetSplitCrossings(void);

/* ---- the global builder ---- */
extern ZTDLLEXPORT void ztdResetBldrGeometry(void);
extern ZTDLLEXPORT void ztdResetBldrState(void);
/* The state's template object of a class (a ztMaterial), filled in place
 * by the caller. */
extern ZTDLLEXPORT void *ztdGetTemplateObject(ztType *classType);
extern ZTDLLEXPORT void ztdBldrStateAttr(unsigned long long attr, void *object);
extern ZTDLLEXPORT void ztdBldrStateMode(unsigned long long mode, int value);
extern ZTDLLEXPORT void ztdBldrMode(int mode, int value);
extern ZTDLLEXPORT int ztdGetBldrMode(int mode);
extern ZTDLLEXPORT int ztdAddBldrGeom(ztdGeom *geoms, int n);
/* Copies one record that holds the last polygon the global builder took,
 * under the same state, with its corners moved (the copies of a block):
 * split as that one was, as ztdAddGeomCopy does; taken as
 * ztdAddBldrGeom takes it otherwise. Answers 1 when kept. */
extern ZTDLLEXPORT int ztdAddBldrGeomCopy(ztdGeom *geom);
/* How a polygon was split into triangles, kept to draw moved copies of
 * it later (a block's faces at each of its references) without splitting
 * it again. */
typedef struct ztdSplit ztdSplit;
/* A new record of how the last polygon the global builder took was
 * split (the caller's, freed with ztdDelSplit); NULL when the last record
 * taken was no polygon of area. */
extern ZTDLLEXPORT ztdSplit *ztdNewBldrSplit(void);
extern ZTDLLEXPORT void ztdDelSplit(ztdSplit *split);
/* Copies one record that holds the polygon of `split` with its corners
 * moved, under the current state: split into the triangles that one was
 * split into (turned where the one faces its normals and the other does
 * not), as ztdAddGeomCopy does; a record of another kind or corner count
 * is taken as ztdAddBldrGeom takes it. It is then the last polygon the
 * global builder took. Answers 1 when kept; -1, with nothing kept, when
 * the copy does not fit the budget of the load under way. */
extern ZTDLLEXPORT int ztdAddBldrGeomSplit(ztdGeom *geom, const ztdSplit *split);
/* A group of one geode per distinct builder state, holding all the
 * primitives added since the last reset; NULL when there are none. */
extern ZTDLLEXPORT ztNode *ztdBuild(void);

/* ---- terrain ---- */
/* A terrain node over an nx x ny grid of points (both at least 2; point
 * (i, j) at index j * nx + i). The points are copied into the node: the
 * caller owns the array and may free or reuse it after the call. It has
 * k levels: those asked for (1 to ZTASD_MAX_LODS), up to the first whose
 * one block covers the grid's shorter side. The base faces are square
 * blocks of 2^(k-1) cells, two faces each, refined k - 1 times by
 * halving; the grid is padded to a whole number of blocks with posts
 * that repeat its last row and column. Faces
 * that stay in the padding at every morph weight are neither drawn nor
 * queried, so the finest faces drawn are the grid's cells (and, along its
 * last row and column, faces without area). Vertices 0 to nx * ny - 1 are
 * the grid's points; the padding's follow. Refinement vertices morph
 * towards the middle of the edge they split; normals are per vertex.
 * mode is not read (the dem and dted plug-ins pass 0), nor are the five
 * reserved arguments: pass 0. NULL after a Warning for a grid that cannot
 * be built. */
extern ZTDLLEXPORT ztASD *ztdBuildASD(int nx, int ny, const ztVec3 *points, int mode, int levels,
                                     int reserved0, int reserved1, int reserved2, int reserved3,
                                     int reserved4);
/* n clip rings on a terrain node (at most ZTASD_MAX_LODS); a negative n,
 * one ring per LOD; 0 none. */
extern ZTDLLEXPORT void ztdASDClipring(ztASD *asd, int n);

ZT_EXTERN_C_END

#endif /* ZTDU_H */
