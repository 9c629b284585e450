/* The entries of the format loader plug-ins (libzt<ext>.so). Each reads
 * one file into a new scene graph, owned by the caller, and answers its
 * root node (named after the file), or NULL after a Warning for a file
 * it cannot use. Applications normally reach them through ztdLoadFile;
 * they may also link a plug-in and call its entry. Usable only after
 * ztConfig; loads must not overlap.
 *
 * Compiles as C and as C++. */
#ifndef ZTDPLUGINS_H
#define ZTDPLUGINS_H

#include <ztBase.h>
#include <ztNode.h>

ZT_EXTERN_C_BEGIN

/* ASCII DXF drawings: 3DFACE, SOLID, TRACE and polyface meshes. */
extern ZTDLLEXPORT ztNode *ztdLoadFile_dxf(const char *fileName);
/* Text polygons: numbered points, then polygons by point number. */
extern ZTDLLEXPORT ztNode *ztdLoadFile_poly(const char *fileName);
/* Text triangles, quadrilaterals and strips with packed colours. */
extern ZTDLLEXPORT ztNode *ztdLoadFile_lsa(const char *fileName);
/* Binary indexed polygons in the host's byte order. */
extern ZTDLLEXPORT ztNode *ztdLoadFile_bpoly(const char *fileName);
/* Big-endian quadrilateral and triangle records with normals and
 * colours. */
extern ZTDLLEXPORT ztNode *ztdLoadFile_kvo(const char *fileName);
/* Big-endian quadrilaterals with normals. */
extern ZTDLLEXPORT ztNode *ztdLoadFile_bin(const char *fileName);
/* Big-endian terrain meshes, as a terrain node (ztASD) whose faces are
 * coloured by level; _ZTASD_CLIPRINGS set asks for clip rings (empty or
 * a negative number: one per LOD; 0 none). */
extern ZTDLLEXPORT ztNode *ztdLoadFile_evt(const char *fileName);
/* Big-endian grids of posts, as a tree of geodes of textured triangle
 * strips. Its settings: modes 0 colours, 1 normals and lighting (both
 * default 1), 2 posts per cell (2), 3 children per axis of a group (3);
 * attribute 1 the texture file's name ("tgen.rgb", at most 255
 * characters). */
extern ZTDLLEXPORT ztNode *ztdLoadFile_post(const char *fileName);
extern ZTDLLEXPORT void ztdInitConverter_post(void);
extern ZTDLLEXPORT void ztdConverterMode_post(int mode, int value);
extern ZTDLLEXPORT int ztdGetConverterMode_post(int mode);
extern ZTDLLEXPORT void ztdConverterAttr_post(int which, void *name);
extern ZTDLLEXPORT void *ztdGetConverterAttr_post(int which);

/* Elevation grids as terrain nodes (ztASD): USGS DEM text files
 * (geographic or planar) and DTED cells. A geographic grid (a DTED cell,
 * a geographic DEM) is converted to earth-centred Cartesian metres on the
 * WGS84 ellipsoid, each post at its height, and placed relative to its
 * first post's point on the ellipsoid (that post's latitude and
 * longitude at height 0), not the post itself: the node's origin lies on the
 * ellipsoid below the first post (800 m below a first post 800 m high),
 * and its axes are the earth-centred ones (only moved). A planar DEM is
 * placed relative to its first post's x and y at height 0. The node
 * records no origin (ztGetASDOrigin answers NULL). To put a cell where it
 * lies on the globe, place it under a double-precision transform by that
 * point (a ztDoubleDCS, say, and a view in double precision):
 *     double o[3];
 *     WGS84_to_Cartesian(firstLat, firstLon, 0.0, o);   (radians)
 * the first post being the grid's south-west corner (a DTED cell's
 * origin). */
extern ZTDLLEXPORT ztNode *ztdLoadFile_dem(const char *fileName);
extern ZTDLLEXPORT ztNode *ztdLoadFile_dted(const char *fileName);
/* Latitude, longitude (radians) and height (metres) on the WGS84
 * ellipsoid to earth-centred Cartesian metres, out[3]. Exported by the dem
 * and dted plug-ins only, which neither the pkg-config files nor the CMake
 * package link: a program that calls it links one of them itself,
 * `-lztdem` (or `-lztdted`) beside `$(pkg-config --libs zentro-ztdu)`,
 * or in CMake ${Zentro_LIBRARY_DIR}/libztdem.so beside Zentro::ztdu. */
extern ZTDLLEXPORT void WGS84_to_Cartesian(double latitude, double longitude, double height,
                                           double *out);

/* Pseudo-loaders: they read their parameters from the file name and load
 * the file named before them through ztdLoadFile. A malformed name gets
 * "<entry>: bad file name <name>" (a usage Warning) and NULL.
 * base.h,p,r.rot, base.x,y,z.trans, base.s.scale: the base under a
 * static coordinate system of that rotation (degrees), translation or
 * uniform scale; the double forms read double precision and make a
 * double-precision one. */
extern ZTDLLEXPORT ztNode *ztdLoadFile_rot(const char *fileName);
extern ZTDLLEXPORT ztNode *ztdLoadFile_trans(const char *fileName);
extern ZTDLLEXPORT ztNode *ztdLoadFile_scale(const char *fileName);
extern ZTDLLEXPORT ztNode *ztdLoadFile_doublerot(const char *fileName);
extern ZTDLLEXPORT ztNode *ztdLoadFile_doubletrans(const char *fileName);
extern ZTDLLEXPORT ztNode *ztdLoadFile_doublescale(const char *fileName);
/* base.lodfix: the base with ztuFixLODs applied. */
extern ZTDLLEXPORT ztNode *ztdLoadFile_lodfix(const char *fileName);
/* Multiplies the ranges and transitions of every LOD under node by the
 * scale of the transforms above it (the cube root of their determinant);
 * an LOD reached along several paths is scaled once. Exported by
 * libztlodfix. */
extern ZTDLLEXPORT void ztuFixLODs(ztNode *node);
/* base.vct: the base with each clip texture's effective levels set to
 * log2 of its largest virtual size (at most 16). */
extern ZTDLLEXPORT ztNode *ztdLoadFile_vct(const char *fileName);
/* app,cull,draw.proc: a group whose application, cull and draw callbacks
 * each spin for the given seconds, writing two lines on the standard
 * error stream per traversal. */
extern ZTDLLEXPORT ztNode *ztdLoadFile_proc(const char *fileName);

/* Pseudo-loader: the scene of the file name without its last suffix, with
 * textures replaced by the clip textures ZTSUBSTCLIP_TEXTURE names (at
 * most 100), each under a clip-centre node (ZTSUBSTCLIP_TEXTURE_I,
 * ZTSUBSTCLIP_NORMAL_AXIS). */
extern ZTDLLEXPORT ztNode *ztdLoadFile_substclip(const char *fileName);

ZT_EXTERN_C_END

#endif /* ZTDPLUGINS_H */
