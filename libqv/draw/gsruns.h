// The sets of a bucket drawn at once: consecutive plain triangle sets of
// one geometry state in one vertex-array draw.
#ifndef QV_DRAW_GSRUNS_H
#define QV_DRAW_GSRUNS_H

#include <ztGeoSet.h>

#include <cstddef>

// Draws the n sets whose pointers stand `stride` bytes apart from `first`
// as draw() on each would, at once (no display list open, no geometry
// statistics, no GL list being defined). A run of two or more
// consecutive sets that the plain triangle routine would draw with the
// same geometry state, the same shading and the same overall colour and
// normal goes to OpenGL as one array of their vertices: the driver then
// draws it as one primitive list instead of gathering the sets' separate
// glBegin / glEnd pairs, and no call per vertex is made. Same vertices,
// same attributes, same GL state after it.
void qvDrawSetRuns(const char *first, size_t stride, int n);

#endif
