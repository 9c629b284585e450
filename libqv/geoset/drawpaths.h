// What the draw paths of a geometry set share: the real-time video step
// before a draw, what the general routine asks of highlights and sprites,
// the colour-table substitution and the test for a GL display list being
// built.
#ifndef QV_GEOSET_DRAWPATHS_H
#define QV_GEOSET_DRAWPATHS_H

#include <ztGeoSet.h>
#include <ztVideoChannel.h>

namespace qv {

// Before a set is drawn: a real-time video channel with pending changes
// brings them into effect.
inline void gsVideoStep() { ztVideoChannel::qv_applyCurRT(); }

// The highlight to draw a set with: the global geometry state's when it
// overrides the highlight, else the set's own, else the global one; NULL
// when there is none. The marker (ztHighlight *)1 is no highlight.
ztHighlight *gsResolveHlight(const ztGeoSet *g);
// Whether h is drawn without the base geometry under it.
bool gsHlightAlone(const ztHighlight *h);
// Draws h over the set's geometry.
void gsDrawHlight(ztHighlight *h, ztGeoSet *g);

// A sprite is current (between its begin and end, or made current by a
// precomputed rotation).
bool gsSpriteActive();
// The set's coordinates and normals turned to face the viewer by the
// current sprite (left as they are without one).
void gsSpriteTransform(ztGeoSet *g, char **coords, char **normals);

// The colours a set is drawn with while the colour table stands in for
// its own: the current table's colours when there is one and it holds
// every colour the set reads, else `own`.
char *gsTableColors(const ztGeoSet *g, char *own);

// 1 while a GL display list is being defined (by a set, a display list in
// GL mode, a display-list compile or the application): no other list may
// be begun then.
bool gsGLListBeingBuilt();

} // namespace qv

#endif
