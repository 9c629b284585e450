// How a geometry set is drawn: at once through the active draw table, or
// recorded into the open display list; compiled into its GL list; with
// its highlight; through the pass filter; as raster light points; and
// the light-point hook of display-list preprocessing.
#include "draw/gsruns.h"
#include "geoset/drawpaths.h"
#include "geoset/drawindex.h"
#include "geoset/drawtables.h"
#include "geoset/gsprivate.h"
#include "display/statscount.h"
#include "state/hooks.h"

#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztLPointState.h>
#include <ztMaterial.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztState.h>

namespace {

void drawActive(ztGeoSet *g)
{
    _ztGSetDrawFuncs[g->drawIndex](g, static_cast<char *>(g->coordList),
                                   static_cast<char *>(g->normalList),
                                   static_cast<char *>(g->colorList),
                                   static_cast<char *>(g->texCoordList));
}

// Records the set into dl: with its geometry state through the state's
// recording, else the bare draw token.
void record(ztGeoSet *g, ztGeoState *gs, ztDispList *dl)
{
    if (gs)
        gs->qv_dlApply(g, dl);
    else
        dl->qv_recordPointer(DL_DRAW_GSET, g);
}

// The base of a decal: a base method (as requested or as resolved for
// this machine) without layer or reference-plane bits.
bool isDecalBase(unsigned int word)
{
    switch (word) {
    case ZTDECAL_BASE:
    case ZTDECAL_BASE_FAST:
    case ZTDECAL_BASE_HIGH_QUALITY:
    case ZTDECAL_BASE_STENCIL:
    case ZTDECAL_BASE_DISPLACE:
        return true;
    default:
        return false;
    }
}

bool emissive(const ztMaterial *m) { return m && m->isEmissive(); }

} // namespace

void ztGeoSet::draw()
{
    qvStatsCountGSet(this);
    if (ztDispList *dl = ztCurDList) {
        record(this, qv_getGState(), dl);
        return;
    }
    ztGeoState *gs = qv_getGState();
    if ((flags & ZTGS_F_GSTATE_INDEX) && ztCurGStateTable != NULL)
        qvStatsCountGStateIndex();
    if (gs)
        gs->qv_imApply();
    qv::gsVideoStep();
    drawActive(this);
}

void ztGeoSet::qv_drawSets(void *const *first, size_t stride, int n)
{
    const char *p = reinterpret_cast<const char *>(first);
    ztDispList *dl = ztCurDList;
    if (dl == NULL && ztCurGeomStats == NULL && !qvDefiningGLList()) {
        qvDrawSetRuns(p, stride, n);
        return;
    }
    if (dl == NULL || ztCurGeomStats != NULL) {
        for (int i = 0; i < n; i++, p += stride)
            static_cast<ztGeoSet *>(*reinterpret_cast<void *const *>(p))->draw();
        return;
    }
    // A draw token leaves the list's state as it was: once a state is
    // found recorded, the sets of that state that follow need no test.
    const ztGeoState *recorded = NULL;
    for (int i = 0; i < n; i++, p += stride) {
        ztGeoSet *g = static_cast<ztGeoSet *>(*reinterpret_cast<void *const *>(p));
        ztGeoState *gs = (g->flags & ZTGS_F_GSTATE_INDEX) ? g->qv_getGState() : g->gstate.ptr;
        if (gs != NULL && (gs == recorded || qvGStateRecorded(gs, dl))) {
            dl->qv_recordPointer(DL_DRAW_GSET, g);
            recorded = gs;
        } else {
            record(g, gs, dl);
            recorded = NULL;
        }
    }
}

void ztGeoSet::qv_draw(ztGeoState *gs, ztDispList *dl, ztStatsValGeom *stats)
{
    if (stats != NULL && ztCurStats != NULL)
        ztCurStats->qv_count(this);
    if (dl) {
        record(this, gs, dl);
        return;
    }
    qv::gsVideoStep();
    if (gs)
        gs->qv_imApply();
    qv::gsVideoStep();
    drawActive(this);
}

void ztGeoSet::qv_draw()
{
    qv::gsVideoStep();
    drawActive(this);
}

void ztGeoSet::compile()
{
    if (ztCurDList) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztCompileGSet is not display listable");
        return;
    }
    flags |= ZTGS_F_COMPILE | ZTGS_F_COMPILE_PENDING;
    if (flags & ZTGS_F_NO_GLID) {
        flags &= ~ZTGS_F_NO_GLID;
        glId = qv::gsNewGLId(&glStamp);
    }
    qv_computeIndex();
    // Through the normal table this reaches the object entry, which builds
    // the list without drawing it; any other entry draws the set now.
    qv::gsVideoStep();
    drawActive(this);
    // Drawn at once instead of built: a newer stamp has the next draw
    // through the list build it from the data as it is then.
    if (flags & ZTGS_F_COMPILE_PENDING)
        glStamp++;
    flags &= ~ZTGS_F_COMPILE_PENDING;
    qv_computeIndex();
}

/* ---------------- highlights ---------------- */

void ztGeoSet::drawHlightOnly()
{
    if (ztDispList *dl = ztCurDList) {
        dl->qv_recordPointer(DL_DRAW_HL_GSET, this);
        return;
    }
    qv_drawHlightOnly(qv::gsResolveHlight(this));
}

void ztGeoSet::qv_drawHlightOnly(ztHighlight *h)
{
    if (h == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoSet::qv_drawHlighted() Current ztHighlight is NULL.\n");
        return;
    }
    qvStatsCountHlight();
    qv::gsDrawHlight(h, this);
}

void ztGeoSet::qv_drawHlighted(char *coords, char *normals, char *colors, char *texCoords)
{
    ztHighlight *h = qv::gsResolveHlight(this);
    if (h == NULL) {
        qv_drawDirect(coords, normals, colors, texCoords);
        return;
    }
    // The mode changes below belong to a geometry-state apply: highlighting
    // itself is off while the set and its highlight are drawn.
    ztInGStateFlag = 1;
    bool disabled = false, lifted = false;
    if (ztCurGState && ztCurGState->enHighlighting) {
        if (ztGetOverride() & ZTSTATE_ENHIGHLIGHTING) {
            _ztOverride(ZTSTATE_ENHIGHLIGHTING, 0);
            lifted = true;
        }
        _ztDisable(ZTEN_HIGHLIGHTING);
        disabled = true;
    }
    if (!qv::gsHlightAlone(h))
        qv_drawDirect(coords, normals, colors, texCoords);
    qv_drawHlightOnly(h);
    ztInGStateFlag = 1;
    if (disabled) {
        _ztEnable(ZTEN_HIGHLIGHTING);
        if (lifted)
            _ztOverride(ZTSTATE_ENHIGHLIGHTING, 1);
    }
    ztInGStateFlag = 0;
}

/* ---------------- pass filter ---------------- */

void ztGeoSet::setPassFilter(unsigned int mask)
{
    if (ztDispList *dl = ztCurDList) {
        dl->qv_recordI32(DL_GSETFILTER, static_cast<int>(mask));
        return;
    }
    qv_setPassFilter(mask);
}

void ztGeoSet::qv_setPassFilter(unsigned int mask)
{
    if (mask == filterMask)
        return;
    filterMask = mask;
    qv_selectDrawFuncs();
}

int ztGeoSet::qv_filter()
{
    const unsigned int f = filterMask;
    const ztGeoState *gs = ztCurGState;
    if (f == 0 || gs == NULL)
        return 0;
    const bool textured = gs->enTexture && gs->texture && gs->texEnv;
    const bool selfLit = gs->enLPointState ||
                         (gs->enLighting && gs->lightModel &&
                          (emissive(gs->frontMtl) || emissive(gs->backMtl)));
    const bool base = isDecalBase(gs->decal);
    return ((f & ZTGS_FILTER_TEXTURED) && !textured) ||
           ((f & ZTGS_FILTER_UNTEXTURED) && textured) ||
           ((f & ZTGS_FILTER_EMISSIVE) && !selfLit) ||
           ((f & ZTGS_FILTER_NONEMISSIVE) && selfLit) ||
           ((f & ZTGS_FILTER_DECAL_BASE) && !base) ||
           ((f & ZTGS_FILTER_NOT_DECAL_BASE) && base);
}

/* ---------------- light points ---------------- */

void ztGeoSet::qv_drawRaster(float *sizes, float *alphas)
{
    _ztLPointRasterAlphaFactors = alphas;
    _ztLPointRasterSizes = sizes;
    if (drawIndex < SizeOfRasterDrawFuncs()) {
        char *colors = static_cast<char *>(colorList);
        if (activeModeMask == QV_MODE_COLORTABLE)
            colors = qv::gsTableColors(this, colors);
        _ztGSetRasterDrawFuncs[drawIndex](this, static_cast<char *>(coordList),
                                          static_cast<char *>(normalList), colors,
                                          static_cast<char *>(texCoordList));
    } else if (drawIndex == GetGenDrawIndex()) {
        if (objIndex < SizeOfRasterDrawFuncs())
            _ztGSetRasterDrawFuncs[objIndex](
                this, static_cast<char *>(qv_getList(ZTGS_COORD3)),
                static_cast<char *>(qv_getList(ZTGS_NORMAL3)),
                static_cast<char *>(qv_getList(ZTGS_COLOR4)),
                static_cast<char *>(qv_getList(ZTGS_TEXCOORD2)));
    } else {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_INTERNAL, "Illegal drawIndex(%d) in qv_drawRaster()",
                 drawIndex);
    }
}

int ztGeoSet::qv_preprocess(int mode)
{
    if (!(mode & 0x1) || !(drawIndex < SizeOfRasterDrawFuncs() || drawIndex == GetGenDrawIndex()))
        return 0;
    ztGeoState *gs = qv_getGState();
    if (gs == NULL)
        gs = ztCurGState;
    if (gs == NULL || gs->lpState == NULL)
        return 0;
    // With the list open, the pre-pass records the RASTER token into it.
    return gs->lpState->qv_pre(this, NULL, NULL);
}
