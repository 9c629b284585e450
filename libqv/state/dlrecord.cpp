// The recorded half of the state apply protocol: what the state, mode,
// matrix and attribute functions write into the open display list, the
// list's state shadow that turns a value already current into a short
// ORFLAG (or nothing inside a geometry-state record), and the recorded
// apply of a geometry state.
#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztModes.h>
#include <ztState.h>

#include "state/hooks.h"
#include "display/statscount.h"

#include <string.h>


/* ---------------- plain recorders ---------------- */

namespace {

// The state token of an opcode the shadow keeps no value for.
unsigned long long unshadowedToken(int op)
{
    switch (op) {
    case DL_FOGSCALE: return ZTSTATE_FOGSCALE;
    case DL_FOGOFFSET: return ZTSTATE_FOGOFFSET;
    case DL_LIGHTON:
    case DL_LIGHTOFF: return ZTSTATE_LIGHTS;
    case DL_APPLY_TEXLOD: return ZTSTATE_TEXLOD;
    }
    return 0;
}

// A state token recorded without a shadow value still counts as set
// where it was recorded, outside or inside a geometry state's record, as
// a shadowed one does: a geometry state that sets it is recorded again
// after it was set outside. Its value is not known.
void markUnshadowed(ztDispList *dl, int op)
{
    unsigned long long t = unshadowedToken(op);
    if (t == 0)
        return;
    dl->qv_shadowHolds(t, 0);
    dl->shadowValidMask &= ~t;
}

} // namespace

void qvRecord(int op) { ztCurDList->qv_recordOp(op); }

void qvRecordInt(int op, int v) { ztCurDList->qv_recordI32(op, v); }

// One float takes a cell; more are packed two per cell.
void qvRecordFloats(int op, int n, const float *v)
{
    ztDispList *dl = ztCurDList;
    dl->qv_cmd(op);
    dl->qv_appendNF32(n, v);
    dl->qv_endCmd();
    markUnshadowed(dl, op);
}

void qvRecordIntFloat(int op, int i, float f)
{
    ztDispList *dl = ztCurDList;
    dl->qv_cmd(op);
    dl->qv_appendI32(i);
    dl->qv_appendF32(f);
    dl->qv_endCmd();
    // Transparency and decal values resolve to their methods under the GL
    // overrides: after a change the same value may mean another method, so
    // the shadow no longer answers for them.
    if (op == DL_GLOVERRIDE)
        dl->shadowValidMask &= ~(uint64_t)(ZTSTATE_TRANSPARENCY | ZTSTATE_DECAL);
}

void qvRecordPtr(int op, const void *p)
{
    ztDispList *dl = ztCurDList;
    switch (op) {
    case DL_DECALPLANE:
        // The plane is shadowed; NULL changes nothing now or at replay.
        if (p != NULL) {
            if (dl->qv_shadowHolds(ZTSTATE_DECAL_PLANE, dl->shadowGState.decalPlane == p))
                return;
            dl->shadowGState.decalPlane = (ztPlane *)p;
        }
        break;
    case DL_GSTATE_TABLE:
        dl->gstateTable = (ztList *)p;
        // Deleted while the frame runtime draws, the table waits for the
        // frame's end: the frame may still replay this token.
        if (p != NULL)
            dl->gstateTable->flags = (short)(dl->gstateTable->flags | ZTLIST_GSTATE_TABLE);
        break;
    }
    dl->qv_recordPointer(op, p);
    markUnshadowed(dl, op);
    // Loading or selecting a whole state changes what the shadow cannot
    // follow.
    if (op == DL_LOADGSTATE || op == DL_LOADSTATE || op == DL_SELECTSTATE)
        dl->qv_invalidateState();
}

void qvRecordOverride(unsigned long long mask, int on)
{
    ztDispList *dl = ztCurDList;
    dl->qv_cmd(DL_OVERRIDE);
    dl->qv_appendUI64(mask);
    dl->qv_appendI32(on);
    dl->qv_endCmd();
    // Values recorded while a token is overridden are dropped at replay:
    // the shadow no longer knows what those tokens hold, and the next
    // geometry state is recorded in full.
    dl->shadowValidMask &= ~(uint64_t)mask;
    if (mask != 0)
        dl->lastGState = NULL;
}

void qvRecordClear(int flags, const float colour[4])
{
    ztDispList *dl = ztCurDList;
    dl->qv_cmd(DL_CLEAR);
    dl->qv_appendI32(flags);
    dl->qv_appendNF32(4, colour);
    dl->qv_endCmd();
}

void qvRecordStateOp(int op)
{
    ztDispList *dl = ztCurDList;
    dl->qv_recordOp(op);
    dl->qv_invalidateState();
}

/* ---------------- matrices ---------------- */

void qvRecordMatrixOp(int op, int n, const float *v)
{
    ztDispList *dl = ztCurDList;
    dl->matrixChanged = 1;
    dl->qv_cmd(op);
    if (n == 16) {
        // Two values to a cell in order: the cells hold the matrix's
        // bytes as they are.
        static_assert(sizeof(DLElt) == 2 * sizeof(float), "two values to a cell");
        memcpy((void *)dl->writePos, v, 16 * sizeof(float));
        dl->writePos += 8;
    } else {
        for (int i = 0; i < n; i++)
            dl->qv_appendF32(v[i]);
    }
    dl->qv_endCmd();
}

void qvRecordRotate(int axis, float degrees)
{
    ztDispList *dl = ztCurDList;
    dl->matrixChanged = 1;
    dl->qv_cmd(DL_ROT);
    dl->qv_appendI32(axis);
    dl->qv_appendF32(degrees);
    dl->qv_endCmd();
}

/* ---------------- shadowed tokens ---------------- */

void qvRecordShadowed(int op, unsigned long long token, int v)
{
    ztDispList *dl = ztCurDList;
    ztGeoState *sh = &dl->shadowGState;
    int bit = qvTokenBit(token);
    bool enable = op == DL_ENABLE || op == DL_DISABLE;
    int cur = enable ? qvGetEnable(sh, bit) : qvGetModeField(sh, bit);
    if (dl->qv_shadowHolds(token, cur == v))
        return;
    if (enable) {
        qvSetEnable(sh, bit, (unsigned char)v);
        dl->qv_recordUI64(op, qvTokens[bit].en);
    } else {
        qvSetModeField(sh, bit, (unsigned short)v);
        dl->qv_recordI32(op, v);
    }
}

// Two slots: the reference (bit 18) and the function (bit 5), each by the
// shadow's rule; the token is recorded once when either changed.
void qvRecordAlphaFunc(float ref, int func)
{
    ztDispList *dl = ztCurDList;
    ztGeoState *sh = &dl->shadowGState;
    bool refHeld = dl->qv_shadowHolds(ZTSTATE_ALPHAREF, sh->alphaRef == ref);
    bool funcHeld = dl->qv_shadowHolds(ZTSTATE_ALPHAFUNC, sh->alphaFunc == func);
    if (refHeld && funcHeld)
        return;
    sh->alphaRef = ref;
    sh->alphaFunc = (unsigned short)func;
    dl->qv_cmd(DL_AFUNC);
    dl->qv_appendF32(ref);
    dl->qv_appendI32(func);
    dl->qv_endCmd();
}

namespace {

// The token that applies each attribute.
int attrOpcode(unsigned long long t)
{
    switch (t) {
    case ZTSTATE_FRONTMTL: return DL_APPLYFRONTMTL;
    case ZTSTATE_BACKMTL: return DL_APPLYBACKMTL;
    case ZTSTATE_TEXTURE: return DL_APPLYTEX;
    case ZTSTATE_TEXENV: return DL_APPLYTEV;
    case ZTSTATE_COLORTABLE: return DL_APPLYCTAB;
    case ZTSTATE_FOG: return DL_APPLYFOG;
    case ZTSTATE_LIGHTMODEL: return DL_APPLYLM;
    case ZTSTATE_LIGHTS: return DL_APPLYLIGHTS;
    case ZTSTATE_HIGHLIGHT: return DL_APPLYHL;
    case ZTSTATE_LPOINTSTATE: return DL_APPLYLPSTATE;
    case ZTSTATE_TEXGEN: return DL_APPLYTGEN;
    case ZTSTATE_TEXMAT: return DL_APPLYTEXMAT;
    case ZTSTATE_TEXLOD: return DL_APPLY_TEXLOD;
    }
    return -1;
}

} // namespace

void qvRecordAttr(int bit, void *attr)
{
    ztDispList *dl = ztCurDList;
    ztGeoState *sh = &dl->shadowGState;
    unsigned long long t = qvBit(bit);
    int op = attrOpcode(t);
    if (op < 0)
        return;
    if (t == ZTSTATE_LIGHTS) {
        // The list keeps its own copy of the eight lights: a later change
        // of the geometry state's lights cannot free what it reads.
        ztLight *const *src = (ztLight *const *)attr;
        ztLight *lights[ZT_MAX_LIGHTS];
        for (int i = 0; i < ZT_MAX_LIGHTS; i++)
            lights[i] = src ? src[i] : NULL;
        // Always recorded: turning a light on sends its position under the
        // model-view matrix of that moment, so the same lights applied
        // again are not redundant.
        dl->qv_shadowHolds(t, 0);
        if (sh->lights != NULL)
            memcpy(sh->lights, lights, sizeof lights);
        else
            dl->shadowValidMask &= ~t;
        void *copy = dl->_getTmpMemory((int)sizeof lights);
        if (copy != NULL)
            memcpy(copy, lights, sizeof lights);
        dl->qv_recordPointer(op, copy != NULL ? copy : attr);
        return;
    }
    if (dl->qv_shadowHolds(t, qvGetAttrField(sh, bit) == attr))
        return;
    qvSetAttrField(sh, bit, attr);
    dl->qv_recordPointer(op, attr);
}

/* ---------------- geometry states ---------------- */

void qvRecordGState(ztGeoState *g) { g->qv_dlApply(NULL, ztCurDList); }

namespace {

// Records g's state tokens into dl, with the draw of gset when given;
// kept out of line, so that the draw of an unchanged state is a short
// call.
[[gnu::noinline]] void recordGState(ztGeoState *g, ztGeoSet *gset, ztDispList *dl)
{
    qvCountState(QV_STAT_GSTATES);
    qvStatsCountGState();
    dl->lastGState = g;
    dl->matrixChanged = 0;
    dl->inGStateRecord = 1;
    dl->qv_recordPointer(DL_SAVEGS, g);
    // The public functions record into the current list.
    ztDispList *cur = ztCurDList;
    ztCurDList = dl;
    g->qv_unwind();
    ztCurDList = cur;
    if (gset != NULL)
        dl->qv_recordPointer(DL_DRAW_GSET_GSTATE, gset);
    else
        dl->qv_recordOp(DL_RESTOREGS);
    if (g->dlUncached) {
        dl->qv_invalidateState();
    } else {
        // After the restore at replay only this state's tokens are known.
        dl->shadowValidMask &= g->modifiedMask;
        dl->shadowGState.modifiedMask &= ~g->modifiedMask;
    }
    // Taken after the record, which cleared this state's tokens: any of
    // them recorded outside from now on makes the state recorded again.
    dl->lastOutsideMask = dl->shadowGState.modifiedMask;
    dl->inGStateRecord = 0;
}

} // namespace

void ztGeoState::qv_dlApply(ztGeoSet *gset, ztDispList *dl)
{
    if (dl == NULL)
        return;
    // Unchanged since it was recorded last: the draw alone.
    if (qvGStateRecorded(this, dl)) {
        if (gset != NULL)
            dl->qv_recordPointer(DL_DRAW_GSET, gset);
        return;
    }
    recordGState(this, gset, dl);
}

