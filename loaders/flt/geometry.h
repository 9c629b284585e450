// The geometry conversion: faces and light points into primitives, runs
// of them into geodes, billboards and layers.
#ifndef ZTFLT_GEOMETRY_H
#define ZTFLT_GEOMETRY_H

#include "hier.h"

// Converter modes the geometry reads.
extern int doComputeNormals;
extern int doAutoOrient;
extern int doCollapseGeom;
extern int doLayerMode;
extern int doUseAlignZoffset;

// Converts one face or light point (its look-ahead given, with the
// adapter that applies) with its vertices; adds no geometry when
// `suppress` is set or the face is hidden. Answers the position after
// its records.
const uint8_t *fltAddGeometry(VkFile *file, const uint8_t *face, Ahead lookAhead, int suppress);
// The same of a mesh (opcode 84) with its vertex pool and primitives.
const uint8_t *fltAddMesh(VkFile *file, const uint8_t *mesh, Ahead lookAhead, int suppress);

// The faces, mesh primitives and light points the load under way gave
// the builders (their copies left out), degenerate ones included.
long long fltPrimitivesGiven(void);

#endif
