// One token's value applied to the global state (see tokenapply.h).
#include "state/tokenapply.h"

#include <ztModes.h>
#include <ztState.h>

#include "state/hooks.h"

#include <GL/gl.h>

namespace {

// A mode stored on the state values alone, under protocol steps 2-3.
void preprocessMode(const ztGeoState *src, int bit)
{
    // The value is stored in ztCurGState's own fields and nothing is sent to OpenGL. The caller
    // has already checked that ztCurGState is not NULL.
    ztGeoState *g = ztCurGState;
    unsigned long long t = qvBit(bit);
    if (t == ZTSTATE_ALPHAFUNC) {
        // This token carries two fields, each locked by its own override bit, so it cannot share
        // the single qvBegin test below. With only ZTSTATE_ALPHAFUNC overridden, the token is
        // still marked and alphaRef is stored while alphaFunc keeps its value; only both bits
        // together stop it.
        unsigned long long ov = g->overrideMask;
        if ((ov & ZTSTATE_ALPHAFUNC) && (ov & ZTSTATE_ALPHAREF))
            return;
        qvMark(t);
        if (!(ov & ZTSTATE_ALPHAFUNC))
            g->alphaFunc = src->alphaFunc;
        if (!(ov & ZTSTATE_ALPHAREF))
            g->alphaRef = src->alphaRef;
        return;
    }
    if (!qvBegin(t))
        return;
    unsigned short v = qvGetModeField(src, bit);
    // Decal and transparency are stored as resolved against the current state's override, or
    // against 0 when there is no current state. Bits that are not part of the mode have to be put
    // back: the layer bits for a decal, ZTTR_NO_OCCLUDE for transparency, whose mode is the low
    // four bits.
    if (t == ZTSTATE_DECAL)
        v = (unsigned short)((v & ZTDECAL_LAYER_MASK) |
                             _ztResolveDecal(v, ztCurState ? ztCurState->decalOverride : 0));
    else if (t == ZTSTATE_TRANSPARENCY)
        v = (unsigned short)(_ztResolveTransp(v & 0xf, _ztGetMultisample(),
                                              ztCurState ? ztCurState->transpOverride : 0) |
                             (v & ZTTR_NO_OCCLUDE));
    qvSetModeField(g, bit, v);
    if (t == ZTSTATE_SHADEMODEL) {
        // shadeFlags repeats the shade model as one bit, so it must change together with the mode.
        // Any value other than ZTSM_FLAT clears that bit.
        g->shadeFlags &= ~ZTSHADE_DRAW_SET;
        if (v == ZTSM_FLAT)
            g->shadeFlags |= ZTSHADE_FLAT;
        else
            g->shadeFlags &= ~ZTSHADE_FLAT;
    }
}

} // namespace

// Dispatches on the token's kind. An attribute token matches no case and does nothing here;
// qvApplyAttrValue takes those.
void qvApplyTokenValue(const ztGeoState *src, int bit, bool gl)
{
    if (ztCurGState == NULL)
        return;
    unsigned long long t = qvBit(bit);
    switch (qvTokens[bit].kind) {
    case QV_TOK_ENABLE: {
        unsigned char on = qvGetEnable(src, bit);
        if (gl)
            qvApplyEnable(bit, on);
        else if (on)
            _ztPreprocessEnable(qvTokens[bit].en);
        else
            _ztPreprocessDisable(qvTokens[bit].en);
        return;
    }
    case QV_TOK_MODE:
        if (!gl) {
            preprocessMode(src, bit);
            return;
        }
        // These setters get the raw values of src, whereas preprocessMode resolves decal and
        // transparency itself before storing them.
        switch (t) {
        case ZTSTATE_TRANSPARENCY: _ztTransparency(src->transparency); break;
        case ZTSTATE_ALPHAFUNC: _ztAlphaFunc(src->alphaRef, src->alphaFunc); break;
        case ZTSTATE_ANTIALIAS: _ztAntialias(src->antialias); break;
        case ZTSTATE_CULLFACE: _ztCullFace(src->cullFace); break;
        case ZTSTATE_DECAL: _ztDecal(src->decal); break;
        case ZTSTATE_SHADEMODEL: _ztShadeModel(src->shadeModel); break;
        }
        return;
    case QV_TOK_MULTI:
        // The two fog tokens have no separate preprocess form: gl is not looked at, and the same
        // setter runs either way.
        _ztFogOffset(src->fogOffset);
        return;
    case QV_TOK_VALUE:
        _ztFogScale(src->fogScale);
        return;
    }
}

void qvApplyAttrValue(const ztGeoState *src, int bit, bool gl)
{
    ztGeoState *g = ztCurGState;
    if (g == NULL)
        return;
    unsigned long long t = qvBit(bit);
    void *a = qvGetAttrField(src, bit);
    // A level without a texture matrix (it lost the one it held) stands
    // for the identity, the matrix OpenGL starts with.
    if (t == ZTSTATE_TEXMAT && a == NULL)
        a = (void *)&ztIdentMat;
    // A NULL attribute is passed on only for the decal plane and the lights; any other NULL leaves
    // things as they are. The last argument of qvApplyAttr tells the materials apart: 1 for front,
    // 2 for back, 0 for everything else.
    if (gl) {
        if (t == ZTSTATE_DECAL_PLANE)
            _ztApplyDecalPlane((ztPlane *)a, 1);
        else if (a != NULL || t == ZTSTATE_LIGHTS)
            qvApplyAttr(bit, a, t == ZTSTATE_FRONTMTL ? 1 : (t == ZTSTATE_BACKMTL ? 2 : 0));
        return;
    }
    switch (t) {
    case ZTSTATE_TEXMAT:
        g->texMat = (ztMatrix *)a;
        return;
    case ZTSTATE_COLORTABLE:
    case ZTSTATE_LPOINTSTATE:
        // Storing g->colortable alone would leave ztCurCtab on the previous table's colours, since
        // ztColortable::qv_apply sets the two together.
        if (a)
            qvApplyAttr(bit, a, 0);
        return;
    case ZTSTATE_DECAL_PLANE:
        _ztApplyDecalPlane((ztPlane *)a, 0);
        return;
    case ZTSTATE_LIGHTS:
        // No light field is stored here, and the answer of qvBegin is not needed because the case
        // ends either way.
        qvBegin(t);
        return;
    }
    if (!qvBegin(t))
        return;
    // NULL is stored too, so a level without this attribute replaces the one held before.
    qvSetAttrField(g, bit, a);
    // The hook is handed the whole state, so it has to run after the new light model is in place.
    if (t == ZTSTATE_LIGHTMODEL && _qvStateHooks.computeLocalLighting)
        _qvStateHooks.computeLocalLighting(g);
}

void qvPublicTokenValue(const ztGeoState *g, int bit)
{
    unsigned long long t = qvBit(bit);
    switch (qvTokens[bit].kind) {
    case QV_TOK_ENABLE:
        if (qvGetEnable(g, bit))
            ztEnable(qvTokens[bit].en);
        else
            ztDisable(qvTokens[bit].en);
        return;
    case QV_TOK_MODE:
        switch (t) {
        case ZTSTATE_TRANSPARENCY: ztTransparency(g->transparency); break;
        case ZTSTATE_ALPHAFUNC: ztAlphaFunc(g->alphaRef, g->alphaFunc); break;
        case ZTSTATE_ANTIALIAS: ztAntialias(g->antialias); break;
        case ZTSTATE_CULLFACE: ztCullFace(g->cullFace); break;
        case ZTSTATE_DECAL: ztDecal(g->decal); break;
        case ZTSTATE_SHADEMODEL: ztShadeModel(g->shadeModel); break;
        }
        return;
    case QV_TOK_ATTR: {
        // Unlike qvApplyAttrValue, a NULL texture matrix is skipped here, not replaced by the
        // identity, and NULL lights are skipped as well. Only the decal plane is passed on when
        // NULL.
        void *a = qvGetAttrField(g, bit);
        if (t == ZTSTATE_DECAL_PLANE)
            ztApplyDecalPlane((ztPlane *)a);
        else if (a != NULL)
            qvPublicApplyAttr(bit, a, t == ZTSTATE_FRONTMTL ? 1 : (t == ZTSTATE_BACKMTL ? 2 : 0));
        return;
    }
    case QV_TOK_MULTI:
        ztFogOffset(g->fogOffset);
        return;
    case QV_TOK_VALUE:
        ztFogScale(g->fogScale);
        return;
    }
}
