// The draw-time handlers of the state, mode, matrix and attribute tokens:
// each calls the internal function of its token with the recorded cells.
#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztModes.h>
#include <ztState.h>

#include "geoset/dlhandlers.h"
#include "state/hooks.h"
#include "state/xformops.h"

#include <GL/gl.h>

/* ---------------- matrices ---------------- */

QV_DL_MATRIX_TOKENS(ZTDL_HANDLER)
ZTDL_HANDLER(MODELMAT, _ztModelMat((const ztMatrix *)a))
ZTDL_HANDLER(INVMODELMAT, _ztInvModelMat((const ztMatrix *)a))
ZTDL_HANDLER(VIEWMAT, _ztViewMat((const ztMatrix *)a))
ZTDL_HANDLER(INVVIEWMAT, _ztInvViewMat((const ztMatrix *)a))
ZTDL_HANDLER(PROJMAT, _ztProjMat((const ztMatrix *)a))
ZTDL_HANDLER(TEXMAT, _ztTexMat((const ztMatrix *)a))

namespace {

// The texture matrix loaded by LOAD_MTEXTURE is no matrix object: the
// global state holds this mark, so the next texture-matrix apply finds
// its value changed.
void loadTextureMatrix(const DLElt *a)
{
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(&a[0].f);
    glMatrixMode(GL_MODELVIEW);
    if (ztCurGState)
        ztCurGState->texMat = ZTDL_TEXMAT_UNKNOWN;
}

} // namespace

ZTDL_HANDLER(LOAD_MTEXTURE, loadTextureMatrix(a))

/* ---------------- modes ---------------- */

// The colour's four floats lie in two cells.
ZTDL_HANDLER(CLEAR, _ztClear(a[0].i, &a[1].f))
ZTDL_HANDLER(CULLFACE, _ztCullFace(a[0].i))
ZTDL_HANDLER(TRANSP, _ztTransparency(a[0].i))
ZTDL_HANDLER(AA, _ztAntialias(a[0].i))
ZTDL_HANDLER(DECAL, _ztDecal(a[0].i))
ZTDL_HANDLER(DECALPLANE, _ztApplyDecalPlane((ztPlane *)a[0].p, 1))
ZTDL_HANDLER(AFUNC, _ztAlphaFunc(a[0].f, a[1].i))
ZTDL_HANDLER(ENABLE, _ztEnable(a[0].u64))
ZTDL_HANDLER(DISABLE, _ztDisable(a[0].u64))
ZTDL_HANDLER(SHADEMODEL, _ztShadeModel(a[0].i))
ZTDL_HANDLER(MSMASK, __ztMSMask(a[0].f))
ZTDL_HANDLER(GLNORMALIZE, __ztGLNormalize(a[0].i))
ZTDL_HANDLER(GLOVERRIDE, _ztGLOverride(a[0].i, a[1].f))
ZTDL_HANDLER(NPDIST, _ztNearPixDist(a[0].f))
ZTDL_HANDLER(PIXSCALE, ztPixScale(a[0].f))
ZTDL_HANDLER(FOGSCALE, _ztFogScale(a[0].f))
ZTDL_HANDLER(FOGOFFSET, _ztFogOffset(&a[0].f))

/* ---------------- the state and its stack ---------------- */

ZTDL_HANDLER(FLUSHSTATE, _ztFlushState())
ZTDL_HANDLER(PUSHSTATE, _ztPushState())
ZTDL_HANDLER(POPSTATE, _ztPopState())
ZTDL_HANDLER(BASICSTATE, _ztBasicState())
ZTDL_HANDLER(OVERRIDE, _ztOverride(a[0].u64, a[1].i))
ZTDL_HANDLER(LOADGSTATE, ((ztGeoState *)a[0].p)->qv_load())
ZTDL_HANDLER(LOADSTATE, ((ztState *)a[0].p)->qv_load(1))
ZTDL_HANDLER(SELECTSTATE, ((ztState *)a[0].p)->qv_select())
ZTDL_HANDLER(GSTATE_TABLE, ztGeoState::qv_applyTable((ztList *)a[0].p))

namespace {

// A value the recorder found already current: marked as set outside any
// geometry state, as a setter would, without OpenGL.
void markSet(uint64_t mask)
{
    ztGeoState *g = ztCurGState;
    if (g == NULL || (g->overrideMask & mask))
        return;
    qvMarkOutside(mask);
}

} // namespace

ZTDL_HANDLER(ORFLAG, markSet(a[0].u64))

/* ---------------- geometry states ----------------
 * SAVEGS begins a geometry state's apply (the tokens after it run with
 * ztInGStateFlag set, saving the global values they replace);
 * RESTOREGS or DRAW_GSET_GSTATE completes it. */

namespace {

ztGeoState *dlGState = NULL;

void completeGState()
{
    ztGeoState *g = dlGState;
    dlGState = NULL;
    if (g != NULL && ztCurGState != NULL)
        g->qv_restore();
}

// The context remembers a replayed geometry state as the one last
// applied, as an immediate apply does: a later immediate apply of another
// state then sees it changed.
void beginGState(ztGeoState *g)
{
    ztState *st = ztCurState;
    if (st == NULL || ztCurGState == NULL)
        return;
    st->curGState = g;
    st->lastMatrixVersion = st->matrixVersion;
    st->lastGlobalMask = ztCurGState->modifiedMask;
    dlGState = g;
    g->qv_save();
}

} // namespace

ZTDL_HANDLER(SAVEGS, beginGState((ztGeoState *)a[0].p))
ZTDL_HANDLER(RESTOREGS, completeGState())
ZTDL_HANDLER(DRAW_GSET_GSTATE, completeGState(); _qvDLDrawGSet(a))

/* ---------------- attributes ----------------
 * Each calls its class's internal apply (registered with the state
 * code), or, before the class exists, keeps the global pointer. */

namespace {

inline void applyAttr(unsigned long long token, const DLElt *a, int side)
{
    qvApplyAttr(__builtin_ctzll(token), a[0].p, side);
}

} // namespace

ZTDL_HANDLER(APPLYLM, applyAttr(ZTSTATE_LIGHTMODEL, a, 0))
ZTDL_HANDLER(APPLYTEX, applyAttr(ZTSTATE_TEXTURE, a, 0))
ZTDL_HANDLER(APPLYTEV, applyAttr(ZTSTATE_TEXENV, a, 0))
ZTDL_HANDLER(APPLYCTAB, applyAttr(ZTSTATE_COLORTABLE, a, 0))
ZTDL_HANDLER(APPLYFOG, applyAttr(ZTSTATE_FOG, a, 0))
ZTDL_HANDLER(APPLYFRONTMTL, applyAttr(ZTSTATE_FRONTMTL, a, 1))
ZTDL_HANDLER(APPLYBACKMTL, applyAttr(ZTSTATE_BACKMTL, a, 2))
ZTDL_HANDLER(APPLYHL, applyAttr(ZTSTATE_HIGHLIGHT, a, 0))
ZTDL_HANDLER(APPLYLPSTATE, applyAttr(ZTSTATE_LPOINTSTATE, a, 0))
ZTDL_HANDLER(APPLYTGEN, applyAttr(ZTSTATE_TEXGEN, a, 0))
// The eight lights: the list's own copy of the array.
ZTDL_HANDLER(APPLYLIGHTS, applyAttr(ZTSTATE_LIGHTS, a, 0))
ZTDL_HANDLER(APPLYTEXMAT, applyAttr(ZTSTATE_TEXMAT, a, 0))
ZTDL_HANDLER(APPLY_TEXLOD, applyAttr(ZTSTATE_TEXLOD, a, 0))
