// The draw-time handlers of the list, matrix, frustum, geometry-set and
// attribute tokens, and the handler table. The handlers of the state
// tokens are with the state code (state/dlstate.cpp).
#include <ztCalligraphic.h>
#include <ztDispList.h>
#include <ztFrustum.h>
#include <ztGeoSet.h>
#include <ztLight.h>
#include <ztMaterial.h>
#include <ztNotify.h>
#include <ztStats.h>
#include <ztString.h>
#include <ztVideoChannel.h>

#include "geoset/dlhandlers.h"
#include "geoset/drawpaths.h"
#include "geoset/drawtables.h"

#include <GL/gl.h>
#include <limits.h>

#define ZTDL_SWITCH_ROW(name, op, cells) &ztDispList::qv_caseDL_##name,
int (*const ztDispList::dlSwitch[DL_NUM_HANDLED])(const DLElt *) = {
    ZTDL_TOKENS(ZTDL_SWITCH_ROW)
};
#undef ZTDL_SWITCH_ROW

/* ---------------- the list's own tokens ---------------- */

// A nested list replays from its own read position (one in GL mode calls
// its GL display list); one being replayed already (a list drawn inside
// itself) is skipped with a warning.
ZTDL_HANDLER(DRAWDL, ((ztDispList *)qv_referencedObject(a))->qv_drawNested())
ZTDL_HANDLER(DRAWGLOBJ, glCallList((GLuint)a[0].i))

int _qvDLDataCells(const DLElt *a, int opcode)
{
    const int n = a[1].i;
    if (n >= 0 && n <= ZTDL_MAX_DATA_CELLS)
        return n;
    ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "ztDispList::draw() Bad DL Command: %d (%d data cells)",
             opcode, n);
    return -1;
}

int ztDispList::qv_caseDL_CALLBACK(const DLElt *a)
{
    const int n = _qvDLDataCells(a, DL_CALLBACK);
    if (n < 0)
        return -1;
    ((ztDListFuncType)a[0].p)((void *)&a[2]);
    return n + 2;
}

/* ---------------- geometry sets ---------------- */

namespace {

void drawHighlightOnly(ztGeoSet *g) { g->qv_drawHlightOnly(qv::gsResolveHlight(g)); }

} // namespace

// Draws a set through the active draw table at its draw index; the
// tokens before it have set the state.
void _qvDLDrawGSet(const DLElt *a)
{
    ztGeoSet *gs = (ztGeoSet *)a[0].p;
    qv::gsVideoStep();
    _ztGSetDrawFuncs[gs->drawIndex](gs, (char *)gs->coordList, (char *)gs->normalList,
                                    (char *)gs->colorList, (char *)gs->texCoordList);
}

ZTDL_HANDLER(DRAW_GSET, _qvDLDrawGSet(a))
ZTDL_HANDLER(GSETFILTER, ztGeoSet::qv_setPassFilter((unsigned int)a[0].i))
ZTDL_HANDLER(DRAW_HL_GSET, drawHighlightOnly((ztGeoSet *)a[0].p))
namespace {

// A raster command draws no more points than its arrays were recorded
// with: the set may have grown since.
void drawRaster(const DLElt *a)
{
    const ztDispList *dl = ztDispList::qv_replayingList();
    long limit = INT_MAX;
    for (int k = 1; k <= 2; k++) {
        const long n = dl != NULL && a[k].p != NULL ? dl->qv_countedLength(a[k].p) : -1;
        if (n >= 0 && n < limit)
            limit = n;
    }
    qvRasterPointLimit = (int)limit;
    ((ztGeoSet *)a[0].p)->qv_drawRaster((float *)a[1].p, (float *)a[2].p);
    qvRasterPointLimit = INT_MAX;
}

} // namespace

ZTDL_HANDLER(RASTER, drawRaster(a))

/* ---------------- frustum ---------------- */

ZTDL_HANDLER(APPLYFRUST, ((const ztFrustum *)a[0].p)->qv_apply())

/* ---------------- lights, textures, display services ----------------
 * Filled in with their classes (the attribute applies are with the state
 * handlers). */

namespace {

// APPLYMTL: the material on its own apply side.
void applyMaterial(ztMaterial *m)
{
    if (m)
        m->qv_apply(m->getSide());
}

void lightOnOff(ztLight *l, bool on)
{
    if (l == NULL)
        return;
    if (on)
        l->qv_on();
    else
        l->qv_off();
}

} // namespace

ZTDL_HANDLER(APPLYMTL, applyMaterial((ztMaterial *)a[0].p))
ZTDL_HANDLER(LIGHTON, lightOnOff((ztLight *)a[0].p, true))
ZTDL_HANDLER(LIGHTOFF, lightOnOff((ztLight *)a[0].p, false))
// The texture tokens (texture loads and clip textures among them) are
// with the texture code (texture/texdl.cpp).
// A string draws at once; a NULL one is nothing.
ZTDL_HANDLER(DRAWSTRING, if (a[0].p) static_cast<ztString *>(a[0].p)->qv_draw())
ZTDL_HANDLER(TIMESTAMP, ztGfxPipeTimestamp(a[0].u))
ZTDL_HANDLER(OPEN_GFXSTATS, if (a[0].p) ((ztStats *)a[0].p)->qv_open(a[1].u))
ZTDL_HANDLER(CLOSE_GFXSTATS, ztStats::qv_close(a[0].u))
ZTDL_HANDLER(ENABLE_STATSHW, ztStats::qv_enableHw(a[0].u))
ZTDL_HANDLER(DISABLE_STATSHW, ztStats::qv_disableHw(a[0].u))
ZTDL_HANDLER(CALLIGRAPHIC, if (a[0].p) ((ztCalligraphic *)a[0].p)
                                 ->qv_sendToGFX((const ztVec3 *)a[1].p,
                                                (const uint16_t *)a[2].p, a[3].i, a[4].i))
ZTDL_HANDLER(SELECT_CALLIGRAPHIC, _ztSelectCallig((ztCalligraphic *)a[0].p))

// The sprite tokens are with the sprite code (state/ztSprite.cpp).
