// The apply protocol of geometry states: saving the global values a
// geometry state replaces, restoring them lazily, the immediate apply,
// loading a geometry state as the global state, and the same on the state
// values alone (display-list preprocessing).
#include <ztGeoState.h>
#include <ztState.h>
#include <ztModes.h>

#include "state/hooks.h"
#include "state/tokenapply.h"
#include "display/statscount.h"

#include <string.h>

/* ---------------- the enable mask table ---------------- */

unsigned long long ztGeoState::enableMaskTable[512];

namespace {

const unsigned long long kAttributes =
    ZTSTATE_FRONTMTL | ZTSTATE_TEXTURE | ZTSTATE_TEXENV | ZTSTATE_COLORTABLE | ZTSTATE_BACKMTL |
    ZTSTATE_FOG | ZTSTATE_LIGHTMODEL | ZTSTATE_LIGHTS | ZTSTATE_HIGHLIGHT | ZTSTATE_LPOINTSTATE |
    ZTSTATE_TEXGEN | ZTSTATE_TEXMAT | ZTSTATE_TEXLOD;

// Starts from the bits no enable governs and adds the attributes that each enabled feature needs.
// With only ZTENW_FOG set the result is ~kAttributes | ZTSTATE_FOG, so a saved material is left
// out.
unsigned long long enableMask(unsigned int word)
{
    unsigned long long m = ~kAttributes;
    if (word & ZTENW_TEXTURE)
        m |= ZTSTATE_TEXTURE | ZTSTATE_TEXENV;
    if (word & ZTENW_LIGHTING)
        m |= ZTSTATE_FRONTMTL | ZTSTATE_BACKMTL | ZTSTATE_LIGHTMODEL | ZTSTATE_LIGHTS;
    if (word & ZTENW_COLORTABLE)
        m |= ZTSTATE_COLORTABLE;
    if (word & ZTENW_HIGHLIGHT)
        m |= ZTSTATE_HIGHLIGHT;
    if (word & ZTENW_LPOINTSTATE)
        m |= ZTSTATE_LPOINTSTATE;
    if ((word & ZTENW_TEXGEN) && (word & (ZTENW_TEXTURE | ZTENW_TEXMAT | ZTENW_TEXLOD)))
        m |= ZTSTATE_TEXGEN;
    if (word & ZTENW_FOG)
        m |= ZTSTATE_FOG;
    if (word & ZTENW_TEXMAT)
        m |= ZTSTATE_TEXMAT | ZTSTATE_TEXTURE | ZTSTATE_TEXENV;
    if (word & ZTENW_TEXLOD)
        m |= ZTSTATE_TEXLOD | ZTSTATE_TEXTURE | ZTSTATE_TEXENV;
    return m;
}

// Fills the table during static construction; until then its entries are zero and would filter out
// everything. The 512 entries cover the nine low bits that lookups keep with & 0x1ff.
struct EnableMaskTableInit {
    EnableMaskTableInit()
    {
        for (unsigned int w = 0; w < 512; w++)
            ztGeoState::enableMaskTable[w] = enableMask(w);
    }
} enableMaskTableInit;

} // namespace

/* ---------------- saving ---------------- */

void ztGeoState::qv_saveState(unsigned long long mask)
{
    ztGeoState *g = ztCurGState, *s = ztSaveGState;
    if (g == NULL || s == NULL)
        return;
    // Only bits not yet marked are copied, so the first saved value survives later changes. With
    // mask 0110 and 0010 already marked, fresh is 0100.
    unsigned long long fresh = mask & ~s->modifiedMask;
    s->modifiedMask |= mask;
    for (unsigned long long m = fresh; m; m &= m - 1) {
        int bit = __builtin_ctzll(m);
        unsigned long long t = qvBit(bit);
        // These bits are marked as saved but copy nothing here: the alpha reference travels with
        // ZTSTATE_ALPHAFUNC below, and restore applies no highlight.
        if (bit > ZTSTATE_LAST_BIT || t == ZTSTATE_ALPHAREF || t == ZTSTATE_HIGHLIGHT)
            continue;
        switch (qvTokens[bit].kind) {
        case QV_TOK_ENABLE:
            if (t == ZTSTATE_ENWIREFRAME)
                s->enWireframe = (g->shadeFlags & ZTSHADE_WIREFRAME) ? 1 : 0;
            else
                qvSetEnable(s, bit, qvGetEnable(g, bit));
            break;
        case QV_TOK_MODE:
            if (t == ZTSTATE_SHADEMODEL)
                s->shadeModel = (g->shadeFlags & ZTSHADE_FLAT) ? ZTSM_FLAT : ZTSM_GOURAUD;
            else
                qvSetModeField(s, bit, qvGetModeField(g, bit));
            if (t == ZTSTATE_ALPHAFUNC)
                s->alphaRef = g->alphaRef;
            break;
        case QV_TOK_ATTR:
            if (t == ZTSTATE_LIGHTS) {
                if (s->lights && g->lights)
                    memcpy(s->lights, g->lights, ZT_MAX_LIGHTS * sizeof(ztLight *));
            } else {
                qvSetAttrField(s, bit, qvGetAttrField(g, bit));
            }
            break;
        case QV_TOK_MULTI:
            memcpy(s->fogOffset, g->fogOffset, sizeof s->fogOffset);
            break;
        case QV_TOK_VALUE:
            s->fogScale = g->fogScale;
            break;
        }
    }
}

// Must run before the caller overwrites the global value, because qv_saveState reads the old one
// from ztCurGState. Inside a geometry state the change is temporary and noted in ztCurModVec;
// outside, it becomes the new global value.
void ztGeoState::qv_updateModVec(unsigned long long mask)
{
    if (ztCurGState == NULL)
        return;
    if (ztInGStateFlag) {
        if (!(ztSaveGState->modifiedMask & mask))
            qv_saveState(mask);
        ztCurModVec |= mask;
    } else {
        ztCurGState->modifiedMask |= mask;
        // Forgets the saved copy, or a later restore would put the old value back over the new
        // global one.
        ztSaveGState->modifiedMask &= ~mask;
    }
}

/* ---------------- restoring ---------------- */

namespace {

void restore(unsigned long long mask, bool gl)
{
    ztGeoState *s = ztSaveGState;
    if (s == NULL || ztCurGState == NULL)
        return;
    unsigned long long remaining = mask;
    for (int bit = 0; bit <= ZTSTATE_LAST_BIT; bit++) {
        unsigned long long t = qvBit(bit);
        if (!(remaining & t))
            continue;
        switch (qvTokens[bit].kind) {
        case QV_TOK_ENABLE:
            // Applied before the mask lookup, which reads the resulting enable word. If fog goes
            // off here, a fog bit still ahead leaves remaining and keeps its mark.
            qvApplyTokenValue(s, bit, gl);
            // Attributes of a feature now disabled are not worth restoring.
            remaining &= ztGeoState::enableMaskTable[ztCurGState->enableWord & 0x1ff];
            break;
        case QV_TOK_ATTR: {
            // A texture matrix saved as NULL comes back as the identity.
            void *a = qvGetAttrField(s, bit);
            if (a == NULL && t != ZTSTATE_TEXMAT) {
                remaining &= ~t; // stays marked as saved
                break;
            }
            if (t != ZTSTATE_HIGHLIGHT)
                qvApplyAttrValue(s, bit, gl);
            break;
        }
        case QV_TOK_NONE:
            break;
        default:
            if (!gl && (t == ZTSTATE_FOGOFFSET || t == ZTSTATE_FOGSCALE)) {
                // Copied without touching any mask.
                if (t == ZTSTATE_FOGOFFSET)
                    memcpy(ztCurGState->fogOffset, s->fogOffset, sizeof s->fogOffset);
                else
                    ztCurGState->fogScale = s->fogScale;
                break;
            }
            qvApplyTokenValue(s, bit, gl);
            break;
        }
    }
    // Clears the marks of handled bits only; skipped attributes keep theirs, so a later qv_restore
    // can still return to their saved values.
    ztSaveGState->modifiedMask &= ~remaining;
}

} // namespace

void ztGeoState::qv_restoreState(unsigned long long mask) { restore(mask, true); }

void ztGeoState::qv_preprocessRestoreState(unsigned long long mask) { restore(mask, false); }

/* ---------------- the immediate apply ---------------- */

void ztGeoState::qv_unwind()
{
    qvForTokens(modifiedMask, [this](int bit) {
        if (qvBit(bit) != ZTSTATE_HIGHLIGHT)
            qvPublicTokenValue(this, bit);
    });
}

namespace {

// Runs and clears the post callback pending in the saved level.
void runPendingPost()
{
    ztGeoState *s = ztSaveGState;
    if (s == NULL || s->postFunc == NULL)
        return;
    ztGStateFuncType post = s->postFunc;
    // The saved level's funcData holds the geometry state that left the callback, not the user's
    // data, which is read from that owner at call time.
    ztGeoState *owner = (ztGeoState *)s->funcData;
    // Cleared before the call, so a callback that applies another geometry state does not start
    // itself again.
    s->postFunc = NULL;
    s->funcData = NULL;
    post(owner, owner ? owner->funcData : NULL);
}

} // namespace

void qvRunPendingPost(bool flagged)
{
    if (flagged) {
        unsigned long long was = ztInGStateFlag;
        ztInGStateFlag = 1;
        runPendingPost();
        ztInGStateFlag = was;
    } else {
        runPendingPost();
    }
}

void ztGeoState::qv_save()
{
    ztInGStateFlag = 1;
    runPendingPost();
    // Set again because the callback may have applied a geometry state, whose qv_restore leaves
    // the flag at 0.
    ztInGStateFlag = 1;
    unsigned long long fresh = modifiedMask & ~ztSaveGState->modifiedMask;
    if (fresh)
        qv_saveState(fresh);
    // Assigned, not merged: what the post callback changed drops out of ztCurModVec and can be
    // restored unless this geometry state sets it too.
    ztCurModVec = modifiedMask;
}

void ztGeoState::qv_restore()
{
    ztInGStateFlag = 0;
    ztGeoState *g = ztCurGState;
    // Saved values that this geometry state neither set nor overrides globally. With saved 1110,
    // set 0010 and overridden 1000, r is 0100.
    unsigned long long r = ztSaveGState->modifiedMask & ~ztCurModVec & ~g->overrideMask;
    // If r holds nothing but attributes of disabled features, the restore is put off and their
    // marks stay.
    if (r & enableMaskTable[g->enableWord & 0x1ff])
        qv_restoreState(r);
    // Runs once the geometry state's values are in place, with the flag set so that
    // qv_updateModVec treats the callback's changes as temporary.
    if (preFunc) {
        ztInGStateFlag = 1;
        preFunc(this, funcData);
        ztInGStateFlag = 0;
    }
    // The post callback waits here until qv_save or qvRunPendingPost runs it, so this geometry
    // state must still exist then.
    ztSaveGState->postFunc = postFunc;
    ztSaveGState->funcData = this;
}

int ztGeoState::qv_imApply()
{
    ztState *st = ztCurState;
    if (st == NULL || ztCurGState == NULL)
        return 1;
    // Skips the apply, callbacks included, when this geometry state is current, the global mask is
    // unchanged in the bits it sets, and no matrix change matters to it. A global mask going from
    // 0100 to 0110 counts only if this state sets 0010.
    if (st->curGState == this &&
        ((ztCurGState->modifiedMask ^ st->lastGlobalMask) & modifiedMask) == 0 &&
        (st->lastMatrixVersion == st->matrixVersion ||
         !(modifiedMask & ZTSTATE_MATRIX_DEPENDENT)))
        return 1;
    st->curGState = this;
    st->lastMatrixVersion = st->matrixVersion;
    st->lastGlobalMask = ztCurGState->modifiedMask;
    qvCountState(QV_STAT_GSTATES);
    qvStatsCountGState();
    // The order matters: old values are saved before qv_unwind replaces them, and qv_restore needs
    // ztCurModVec to know what was set.
    qv_save();
    qv_unwind();
    qv_restore();
    return 1;
}

/* ---------------- loading ---------------- */

void ztGeoState::qv_load()
{
    if (ztCurGState == NULL)
        return;
    qvForTokens(modifiedMask, [this](int bit) {
        if (qvTokens[bit].kind != QV_TOK_ATTR)
            qvApplyTokenValue(this, bit, true);
        else if (qvGetAttrField(this, bit) == NULL)
            return; // attributes only when set
        else if (qvBit(bit) == ZTSTATE_HIGHLIGHT)
            qvPublicApplyAttr(bit, highlight, 0);
        else
            qvApplyAttrValue(this, bit, true);
    });
    if (preFunc)
        preFunc(this, funcData);
    if (ztSaveGState) {
        ztSaveGState->postFunc = postFunc;
        ztSaveGState->funcData = this;
    }
}

void ztGeoState::qv_preprocess()
{
    if (ztCurGState == NULL)
        return;
    // Unlike qv_load this runs neither callback and does not filter out NULL attributes; false is
    // passed so that only state values change.
    qvForTokens(modifiedMask, [this](int bit) {
        if (qvTokens[bit].kind == QV_TOK_ATTR)
            qvApplyAttrValue(this, bit, false);
        else
            qvApplyTokenValue(this, bit, false);
    });
}
