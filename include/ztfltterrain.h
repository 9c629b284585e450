/* The OpenFlight loader's terrain and clip-texture set-up: level-of-detail
 * tables and clip rings for terrain nodes, clip-centre nodes placed above
 * the geometry that uses a clip texture, and a pipe's clip texture
 * centred on a point. Included by ztflt.h. Compiles as C and as C++. */
#ifndef ZTFLTTERRAIN_H
#define ZTFLTTERRAIN_H

#include <ztASD.h>
#include <ztBase.h>
#include <ztBox.h>
#include <ztChannel.h>
#include <ztGeoState.h>
#include <ztList.h>
#include <ztNode.h>
#include <ztVec3.h>

ZT_EXTERN_C_BEGIN

/* A new terrain node (NULL before ztConfig). */
extern ZTDLLEXPORT ztASD *ztdTerrainNode(void);
/* The largest of the box's three extents (max - min); negative for an
 * empty box. */
extern ZTDLLEXPORT double ztdMaxDimensionOfBox(const ztBox *box);
/* The number of levels of the terrain's level-of-detail table; 0 for
 * NULL. */
extern ZTDLLEXPORT int ztdGetNumTerrainLOD(const ztASD *asd);
/* Fills the terrain's level-of-detail table from the largest terrain
 * dimension seen so far in the process (the box's, when larger): level 0
 * switches at that dimension times `factor`, level 1 too with a morph range
 * of 0.6 of it, each further level at half the one before. An empty box
 * changes nothing that was seen; a table without levels is left. */
extern ZTDLLEXPORT void ztdSetTerrainLOD(ztASD *asd, const ztBox *box, double factor);
/* Configures every terrain node of the list: ztASDConfig, the table for
 * factor 2 from its box, and the clip rings _ZTASD_CLIPRINGS asks for
 * (unset: none; empty: one per level; else that decimal number as
 * ztdASDClipring takes it: 0 none, a negative number one per level; one
 * that is not a number warns and asks for none). */
extern ZTDLLEXPORT void ztdConfigASDs(ztList *list);
/* For each distinct clip-textured geometry state of the table (a ztList of
 * ztGeoState*), puts a texture-generation clip-centre node above the
 * lowest common ancestor of the geodes and terrain nodes under root that
 * use it (below root, holding root's children, when that ancestor is root
 * itself). */
extern ZTDLLEXPORT void ztdFindClipTextureHome(ztNode *root, ztList *geostateTable);
/* Centres the channel's pipe's copy of the geometry state's clip texture
 * on the texel its texture generation gives the point (s and t held in
 * 0..1); makes that copy, and attaches it to the pipe, the first time. */
extern ZTDLLEXPORT void ztdDoClipTexture(ztChannel *chan, ztGeoState *geostate,
                                         const ztVec3 *point);

ZT_EXTERN_C_END

#endif /* ZTFLTTERRAIN_H */
