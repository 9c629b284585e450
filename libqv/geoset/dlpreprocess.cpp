// Display-list preprocessing: a flat list replayed into the list being
// recorded (the container) instead of into OpenGL. Each token brings the
// global state up to date as it would at draw time, without OpenGL, runs
// what needs that state now, and writes itself (or what replaces it) into
// the container. Nested lists are flattened into the container.
#include <ztDispList.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztMaterial.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztState.h>

#include "geoset/dlhandlers.h"
#include "state/hooks.h"
#include "state/tokenapply.h"
#include "display/statscount.h"

#include <string.h>

int ztDispList::_flag = 0;

namespace {

const char *const recursivePreprocess = "ztDispList::preprocess() - Recursive display list";

// Writes a token into the container with the recording protocol: its
// opcode and `cells` argument cells as they are. Answers where the
// container holds the argument cells.
const DLElt *copyToken(int op, const DLElt *a, int cells)
{
    ztDispList *c = ztCurDList;
    c->qv_cmd(op);
    DLElt *args = c->writePos;
    memcpy((void *)args, a, (size_t)cells * sizeof(DLElt));
    c->writePos += cells;
    c->qv_endCmd();
    return args;
}

// A geometry state that carries one token's value into the state code's
// own preprocess forms (the setters' protocol without OpenGL).
ztGeoState *carrier()
{
    static ztGeoState *g = NULL;
    if (g == NULL) {
        g = new ztGeoState;
        g->qv_makeEmbedded();
    }
    return g;
}

int bitOf(unsigned long long t) { return __builtin_ctzll(t); }

// The preprocess apply of a mode token: the override, the save inside a
// geometry state or the mark outside one, then the value.
void trackMode(unsigned long long t, int value)
{
    ztGeoState *g = carrier();
    qvSetModeField(g, bitOf(t), (unsigned short)value);
    qvApplyTokenValue(g, bitOf(t), false);
}

void trackAttr(unsigned long long t, void *attr)
{
    ztGeoState *g = carrier();
    qvSetAttrField(g, bitOf(t), attr);
    qvApplyAttrValue(g, bitOf(t), false);
}

// The alpha function: its function and reference each stored unless
// overridden on its own; skipped only when both are.
void trackAlphaFunc(float ref, int func)
{
    ztGeoState *g = carrier();
    g->alphaRef = ref;
    g->alphaFunc = (unsigned short)func;
    qvApplyTokenValue(g, bitOf(ZTSTATE_ALPHAFUNC), false);
}

// The end of a geometry state's apply in the state values: what it
// replaced and did not set itself comes back (unless overridden), when
// anything of it survives the enables in force. No callback runs now.
void restoreGState()
{
    ztInGStateFlag = 0;
    ztGeoState *g = ztCurGState, *s = ztSaveGState;
    if (g == NULL || s == NULL)
        return;
    unsigned long long r = s->modifiedMask & ~ztCurModVec & ~g->overrideMask;
    if (r & ztGeoState::enableMaskTable[g->enableWord & 0x1ff])
        ztGeoState::qv_preprocessRestoreState(r);
}

// The beginning: the elements set outside any geometry state and not yet
// saved are saved, and all of them count as set by this one. The masks
// are the global state's, and no callback runs.
void saveGState()
{
    ztInGStateFlag = 1;
    ztGeoState *g = ztCurGState, *s = ztSaveGState;
    if (g == NULL || s == NULL)
        return;
    unsigned long long fresh = g->modifiedMask & ~s->modifiedMask;
    if (fresh & ztGeoState::enableMaskTable[g->enableWord & 0x1ff])
        ztGeoState::qv_saveState(fresh);
    ztCurModVec = g->modifiedMask;
}

// A set drawn: offered to its light-point pre-pass under flag bit 0x1,
// written into the container unless the pre-pass recorded its drawing.
void drawGSet(ztGeoSet *gset)
{
    // Under flag bit 0x1, the light-point pre-pass of a point set whose
    // geometry state holds a light-point state answers nonzero when it
    // recorded the set's drawing (RASTER or CALLIGRAPHIC).
    const int flag = ztDispList::_flag;
    if (!((flag & 0x1) && gset->qv_preprocess(flag)))
        ztCurDList->qv_recordPointer(DL_DRAW_GSET, gset);
}

// A token holding a reference on its object (texture loads): the copy
// holds one of its own while the source's still holds one.
void copyReferenced(int op, const DLElt *a)
{
    ztDispList *c = ztCurDList;
    int extra = op == DL_APPLYTLOAD_PARTIAL ? a[1].i : 0;
    if (ztDispList::qv_holdsReference(a)) {
        c->qv_recordReferenced(op, ztDispList::qv_referencedObject(a), extra);
        return;
    }
    copyToken(op, a, op == DL_APPLYTLOAD_PARTIAL ? 2 : 1);
}

// Variable-length tokens: the object, then the data cells copied again
// (the sprite records as their recorders write them, at most what the
// source holds). Answers the argument cells of the source token.
int copyData(int op, const DLElt *a, int recordBytes)
{
    const int n = _qvDLDataCells(a, op);
    if (n < 0)
        return -1;
    int bytes = n * (int)sizeof(DLElt);
    if (recordBytes > 0 && recordBytes < bytes)
        bytes = recordBytes;
    ztDispList *c = ztCurDList;
    c->qv_cmd(op);
    c->qv_appendPointer(a[0].p);
    c->qv_appendData(bytes, &a[2], 2);
    c->qv_endCmd();
    return n + 2;
}

void cannotPrepare(const char *what)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "Cannot preprocess a %s DRAW TOKEN !", what);
}

} // namespace

/* ---------------- the entry and the interpreter ---------------- */

int ztDispList::preprocess(int flag)
{
    _flag = flag;
    if (ztCurDList == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztDispList::preprocess -  Cannot preprocess a Display List outside a "
                 "container Display List.");
        return -1;
    }
    if (ztCurDList == this) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s", recursivePreprocess);
        return -1;
    }
    qvStatsCountDList();
    if (type == ZTDL_RING) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztDispList::preprocess -  Cannot preprocess a RING Display List.");
        return -1;
    }
    // The tokens written into the container change state its shadow does
    // not follow, as a nested list does.
    ztDispList *container = ztCurDList;
    container->qv_invalidateState();
    int r = qv_preprocess();
    container->qv_invalidateState();
    return r;
}

int ztDispList::qv_preprocess() { return qv_replay(&ztDispList::qv_runPreprocess, recursivePreprocess); }

int ztDispList::qv_runPreprocess() { return qv_runFlatWith(dlPreprocess); }

/* ---------------- the handlers ---------------- */

// A handler: its statements, then its argument-cell count.
#define ZTDL_PREPROCESS(name, ...)                                          \
    int ztDispList::qv_preprocessDL_##name(const DLElt *a)                  \
    {                                                                       \
        (void)a;                                                            \
        __VA_ARGS__;                                                        \
        return ZTDL_CELLS_##name;                                           \
    }
// The token copied into the container unchanged.
#define ZTDL_COPY(name) ZTDL_PREPROCESS(name, copyToken(DL_##name, a, ZTDL_CELLS_##name))
// The statements run now, then the copy.
#define ZTDL_RUN(name, ...)                                                 \
    ZTDL_PREPROCESS(name, __VA_ARGS__; copyToken(DL_##name, a, ZTDL_CELLS_##name))
// The draw-time handler's effect now, then the copy.
#define ZTDL_RUN_DRAW(name) ZTDL_RUN(name, qv_caseDL_##name(a))

// Attributes followed in the state values. A material on its own side
// records its side's token (or ORFLAG) into the container, as any
// material apply does while a list records.
ZTDL_PREPROCESS(APPLYMTL, if (ztMaterial *m = (ztMaterial *)a[0].p) m->qv_applySide(m->getSide()))
ZTDL_RUN(APPLYLM, trackAttr(ZTSTATE_LIGHTMODEL, a[0].p))
ZTDL_RUN(APPLYTEX, trackAttr(ZTSTATE_TEXTURE, a[0].p))
ZTDL_RUN(APPLYTEV, trackAttr(ZTSTATE_TEXENV, a[0].p))
ZTDL_RUN_DRAW(APPLYCTAB)
ZTDL_RUN(APPLYFOG, trackAttr(ZTSTATE_FOG, a[0].p))
ZTDL_RUN(APPLYFRONTMTL, trackAttr(ZTSTATE_FRONTMTL, a[0].p))
ZTDL_RUN(APPLYBACKMTL, trackAttr(ZTSTATE_BACKMTL, a[0].p))
ZTDL_RUN(APPLYHL, trackAttr(ZTSTATE_HIGHLIGHT, a[0].p))
ZTDL_COPY(APPLYFRUST)
ZTDL_RUN_DRAW(APPLYLPSTATE)
ZTDL_RUN(APPLYTGEN, trackAttr(ZTSTATE_TEXGEN, a[0].p))

// The eight lights: the container keeps its own copy of the array (the
// source's copy lives in the source's scratch memory).
int ztDispList::qv_preprocessDL_APPLYLIGHTS(const DLElt *a)
{
    const size_t bytes = ZT_MAX_LIGHTS * sizeof(void *);
    void *own = a[0].p != NULL ? ztCurDList->_getTmpMemory((int)bytes) : NULL;
    if (own != NULL)
        memcpy(own, a[0].p, bytes);
    ztCurDList->qv_recordPointer(DL_APPLYLIGHTS, own != NULL ? own : a[0].p);
    return ZTDL_CELLS_APPLYLIGHTS;
}

ZTDL_COPY(LIGHTON)
ZTDL_COPY(LIGHTOFF)
ZTDL_PREPROCESS(APPLYTLOAD, copyReferenced(DL_APPLYTLOAD, a))
ZTDL_PREPROCESS(APPLYTLOAD_PARTIAL, ztCurDList->qv_forceCmdFit(3);
                copyReferenced(DL_APPLYTLOAD_PARTIAL, a))
ZTDL_COPY(APPLYCLIPTEX)
ZTDL_COPY(APPLYVIRTUALCLIP)
ZTDL_COPY(APPLYCLIPCENTER)
ZTDL_COPY(CLEAR)

// A nested list is flattened into the container; one that is the
// container, or is being preprocessed already, is skipped.
int ztDispList::qv_preprocessDL_DRAWDL(const DLElt *a)
{
    ztDispList *nested = (ztDispList *)qv_referencedObject(a);
    if (nested == ztCurDList)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s", recursivePreprocess);
    else
        nested->qv_preprocess();
    return ZTDL_CELLS_DRAWDL;
}

// RESTOREGS, then the set as DRAW_GSET.
ZTDL_PREPROCESS(DRAW_GSET_GSTATE, ztCurDList->qv_recordOp(DL_RESTOREGS); restoreGState();
                drawGSet((ztGeoSet *)a[0].p))
ZTDL_PREPROCESS(DRAW_GSET, drawGSet((ztGeoSet *)a[0].p))
ZTDL_COPY(DRAWGLOBJ)
ZTDL_COPY(DRAW_HL_GSET)
ZTDL_COPY(DRAWSTRING)

// Matrices and sprites are copied.
ZTDL_COPY(PUSHMATID)
ZTDL_COPY(SCALE)
ZTDL_COPY(TRANS)
ZTDL_COPY(ROT)
ZTDL_COPY(PUSHMAT)
ZTDL_COPY(POPMAT)
ZTDL_COPY(MULTMAT)
ZTDL_COPY(LOADMAT)
ZTDL_COPY(BEGINSPRITE)
ZTDL_COPY(ENDSPRITE)
ZTDL_COPY(SPRITETRANS)
int ztDispList::qv_preprocessDL_BEGINSPRITE_SINCOS(const DLElt *a)
{
    return copyData(DL_BEGINSPRITE_SINCOS, a, 20);
}
int ztDispList::qv_preprocessDL_BEGINSPRITE_MAT(const DLElt *a)
{
    return copyData(DL_BEGINSPRITE_MAT, a, 76);
}

// Modes.
ZTDL_RUN(CULLFACE, trackMode(ZTSTATE_CULLFACE, a[0].i))
ZTDL_RUN(TRANSP, trackMode(ZTSTATE_TRANSPARENCY, a[0].i))
ZTDL_RUN(AA, trackMode(ZTSTATE_ANTIALIAS, a[0].i))
ZTDL_RUN(DECAL, trackMode(ZTSTATE_DECAL, a[0].i))
ZTDL_RUN(DECALPLANE, _ztApplyDecalPlane((ztPlane *)a[0].p, 0))
ZTDL_RUN(AFUNC, trackAlphaFunc(a[0].f, a[1].i))
ZTDL_RUN(ENABLE, _ztPreprocessEnable(a[0].u64))
ZTDL_RUN(DISABLE, _ztPreprocessDisable(a[0].u64))
ZTDL_RUN(SHADEMODEL, trackMode(ZTSTATE_SHADEMODEL, a[0].i))
ZTDL_COPY(MSMASK)
ZTDL_COPY(GLNORMALIZE)

// Geometry states and the state stack.
ZTDL_RUN(SAVEGS, saveGState())
ZTDL_RUN(RESTOREGS, restoreGState())
ZTDL_RUN(FLUSHSTATE, _ztPreprocessFlushState())
ZTDL_RUN_DRAW(OVERRIDE)
ZTDL_RUN_DRAW(ORFLAG)
ZTDL_RUN(LOADGSTATE, ((ztGeoState *)a[0].p)->qv_preprocess())
ZTDL_RUN(LOADSTATE, ((ztState *)a[0].p)->qv_load(0))
ZTDL_RUN_DRAW(GSETFILTER)
ZTDL_RUN_DRAW(GLOVERRIDE)
ZTDL_RUN_DRAW(GSTATE_TABLE)
ZTDL_RUN(PUSHSTATE, _ztPreprocessPushState())
ZTDL_RUN(POPSTATE, _ztPreprocessPopState())
ZTDL_RUN_DRAW(SELECTSTATE)
ZTDL_RUN(BASICSTATE, _ztPreprocessBasicState())

// Statistics and textures.
ZTDL_COPY(TIMESTAMP)
ZTDL_COPY(OPEN_GFXSTATS)
ZTDL_COPY(CLOSE_GFXSTATS)
ZTDL_COPY(ENABLE_STATSHW)
ZTDL_COPY(DISABLE_STATSHW)
ZTDL_COPY(FORMAT_TEX)
ZTDL_COPY(LOAD_TEX)
ZTDL_COPY(FILL_TEX)
ZTDL_COPY(APPLY_TEX_LOD_BIAS)
ZTDL_COPY(APPLY_TEX_MIN_LOD)
ZTDL_COPY(APPLY_TEX_MAX_LOD)
ZTDL_RUN(APPLY_TEXLOD, trackAttr(ZTSTATE_TEXLOD, a[0].p))
ZTDL_COPY(LOAD_MTEXTURE)

// Prepared light points cannot be prepared again. A raster command's
// arrays are copied into the container's own scratch memory.
ZTDL_PREPROCESS(RASTER, cannotPrepare("RASTER");
                ztCurDList->qv_adoptToken(
                    const_cast<DLElt *>(copyToken(DL_RASTER, a, ZTDL_CELLS_RASTER)) - 1,
                    qv_replayingList()))
ZTDL_PREPROCESS(CALLIGRAPHIC, cannotPrepare("CALLIGRAPHIC");
                copyToken(DL_CALLIGRAPHIC, a, ZTDL_CELLS_CALLIGRAPHIC))
// What the pre-passes read runs now and is not written: the calligraphic
// channel and the near-pixel distance.
ZTDL_PREPROCESS(SELECT_CALLIGRAPHIC, qv_caseDL_SELECT_CALLIGRAPHIC(a))
ZTDL_PREPROCESS(NPDIST, qv_caseDL_NPDIST(a))

// Matrices of the current state.
ZTDL_RUN_DRAW(MODELMAT)
ZTDL_RUN_DRAW(INVMODELMAT)
ZTDL_RUN_DRAW(VIEWMAT)
ZTDL_RUN_DRAW(INVVIEWMAT)
ZTDL_RUN_DRAW(PROJMAT)
// The global texture-matrix value becomes the matrix as the container
// holds it (the source's cells may be reset before the container is).
int ztDispList::qv_preprocessDL_TEXMAT(const DLElt *a)
{
    const DLElt *copy = copyToken(DL_TEXMAT, a, ZTDL_CELLS_TEXMAT);
    if (ztCurGState != NULL)
        ztCurGState->texMat = (ztMatrix *)copy;
    return ZTDL_CELLS_TEXMAT;
}
ZTDL_COPY(APPLYTEXMAT)
ZTDL_COPY(IDLETEX)
// The pixel scale records its own token into the container as well.
ZTDL_RUN(PIXSCALE, ztPixScale(a[0].f))
int ztDispList::qv_preprocessDL_CALLBACK(const DLElt *a) { return copyData(DL_CALLBACK, a, 0); }
ZTDL_RUN(FOGSCALE, _ztFogScale(a[0].f))
ZTDL_RUN(FOGOFFSET, _ztFogOffset(&a[0].f))

#define ZTDL_PREPROCESS_ROW(name, op, cells) &ztDispList::qv_preprocessDL_##name,
int (*const ztDispList::dlPreprocess[DL_NUM_HANDLED])(const DLElt *) = {
    ZTDL_TOKENS(ZTDL_PREPROCESS_ROW)
};
#undef ZTDL_PREPROCESS_ROW
