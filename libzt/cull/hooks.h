// What the culler needs of billboards, light sources and frame
// statistics, gathered in one place so that those classes can come later
// without the culler naming them: each class fills its entries when it
// loads. Until then no such object reaches the culler, and a NULL entry
// does nothing (the statistics mode is 0).
#ifndef ZT_CULL_HOOKS_H
#define ZT_CULL_HOOKS_H

#include <ztCuller.h>

struct ztCullHooks {
    // ---- billboards ----
    // The number of geometry sets, and set i.
    int (*bboardNumGSets)(ztBillboard *b);
    ztGeoSet *(*bboardGSet)(ztBillboard *b, int i);
    // Position i (the origin for a set without one).
    void (*bboardPos)(ztBillboard *b, int i, ztVec3 &pos);
    // Begins the billboard's sprite.
    void (*bboardBegin)(ztBillboard *b);
    // Draws set i turned toward eye (local coordinates) at once or into
    // the open list; ends the sprite after the last set.
    void (*bboardDraw)(ztBillboard *b, int i, _ztCuller *culler, ztVec3 *eye);
    // The same with a given geometry state into dl (NULL: at once),
    // counting into stats; the sprite stays begun.
    void (*bboardDrawInto)(ztBillboard *b, ztGeoState *gstate, ztDispList *dl,
                           ztStatsValGeom *stats, int i, _ztCuller *culler, ztVec3 *eye);

    // ---- light sources ----
    // Hands a visible light source and its transform to the channel.
    void (*addLSource)(ztChannel *chan, ztLightSource *lsource, const ztMatrix &m);

    // ---- frame statistics ----
    // The counting bits the channel's frame statistics have open
    // (0x50000 of them).
    unsigned int (*statsMode)(ztChannel *chan);
};
extern "C" ZTDLLEXPORT ztCullHooks _ztCullHooks;

#endif
