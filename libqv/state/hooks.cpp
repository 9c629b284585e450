// The graphics state's table of tokens, its field access by token, the
// marking step of the setter protocol, and the defaults of what other
// subsystems provide (see hooks.h).
#include "state/hooks.h"
#include "state/glnames.h"

#include <ztModes.h>

#include <GL/gl.h>

// ---- defaults of the neighbours' services ----

namespace {

// What the graphics-type determination gives on this platform's OpenGL
// (above 1.0): polygon-offset decals, FAST decals by displacement, and
// the always-set bits. The window subsystem installs the real record.
unsigned int defaultGfxFeatures() { return 0x10u | 0x20u | 0x40u | 0x400u | 0x2000u | 0x800000u; }
// Answers 0 and writes neither output, so what the two pointers lead to stays as the caller left
// it.
int noWindow(float *, int *) { return 0; }
// This and the next function fill hook entries from the start, so a call through selectDrawFuncs
// or setWFDrawMode does nothing instead of jumping through NULL.
void nothing() {}
void nothingInt(int) {}
// The graphics type's constants for its default fog precision of 8 bits.
void defaultFogConstants(float *kExp, float *kExp2)
{
    *kExp = 5.5f;
    *kExp2 = 2.35f;
}

} // namespace

extern "C" {
// Indexed by token bit and all NULL at start. An entry left NULL is a valid state: qvApplyAttr and
// qvPublicApplyAttr then take their generic paths for that attribute.
qvAttrOps _qvAttrOps[ZTSTATE_LAST_BIT + 1];
// Entries without a default stay NULL until their class installs them.
qvStateHooks _qvStateHooks = {
    .gfxFeatures = defaultGfxFeatures,
    .curWindow = noWindow,
    .selectDrawFuncs = nothing,
    .setWFDrawMode = nothingInt,
    .materialColorMode = NULL,
    .materialSetSide = NULL,
    .materialColor = NULL,
    .textureTarget = NULL,
    .textureName = NULL,
    .texGenCoords = NULL,
    .applyDftTLODSettings = NULL,
    .applyIdentTMat = NULL,
    .computeLocalLighting = NULL,
    .colortableColors = NULL,
    .fogConstants = defaultFogConstants,
    .reclaimGLNames = qvGLNames::reclaimAllDead,
};
}

// ---- tokens ----

const qvTokenInfo qvTokens[ZTSTATE_LAST_BIT + 1] = {
    {QV_TOK_ENABLE, ZTEN_LIGHTING, "ENLIGHTING"},
    {QV_TOK_ATTR, 0, "FRONTMTL"},
    {QV_TOK_ENABLE, ZTEN_TEXTURE, "ENTEXTURE"},
    {QV_TOK_ATTR, 0, "TEXTURE"},
    {QV_TOK_MODE, 0, "TRANSPARENCY"},
    {QV_TOK_MODE, 0, "ALPHAFUNC"},
    {QV_TOK_ENABLE, ZTEN_FOG, "ENFOG"},
    {QV_TOK_ATTR, 0, "TEXENV"},
    {QV_TOK_MODE, 0, "ANTIALIAS"},
    {QV_TOK_MODE, 0, "CULLFACE"},
    {QV_TOK_ENABLE, ZTEN_COLORTABLE, "ENCOLORTABLE"},
    {QV_TOK_ATTR, 0, "COLORTABLE"},
    {QV_TOK_ATTR, 0, "BACKMTL"},
    {QV_TOK_ATTR, 0, "FOG"},
    {QV_TOK_MODE, 0, "DECAL"},
    {QV_TOK_MODE, 0, "SHADEMODEL"},
    {QV_TOK_ENABLE, ZTEN_WIREFRAME, "ENWIREFRAME"},
    {QV_TOK_ATTR, 0, "LIGHTMODEL"},
    {QV_TOK_NONE, 0, "ALPHAREF"},
    {QV_TOK_ATTR, 0, "LIGHTS"},
    {QV_TOK_ENABLE, ZTEN_HIGHLIGHTING, "ENHIGHLIGHTING"},
    {QV_TOK_ATTR, 0, "HIGHLIGHT"},
    {QV_TOK_ENABLE, ZTEN_LPOINTSTATE, "ENLPOINTSTATE"},
    {QV_TOK_ATTR, 0, "LPOINTSTATE"},
    {QV_TOK_ENABLE, ZTEN_TEXGEN, "ENTEXGEN"},
    {QV_TOK_ATTR, 0, "TEXGEN"},
    {QV_TOK_ENABLE, ZTEN_TEXMAT, "ENTEXMAT"},
    {QV_TOK_ATTR, 0, "TEXMAT"},
    {QV_TOK_ENABLE, ZTEN_TEXLOD, "ENTEXLOD"},
    {QV_TOK_ATTR, 0, "TEXLOD"},
    {QV_TOK_ATTR, 0, "DECAL_PLANE"},
    {QV_TOK_MULTI, 0, "FOGOFFSET"},
    {QV_TOK_VALUE, 0, "FOGSCALE"},
};

// Searches the token table for the row of an enable and answers the row's position as a one-bit
// mask: ZTEN_TEXTURE stands in row 2, so it gives qvBit(2). The kind is tested as well because
// rows of the other kinds hold 0 in en, and a plain comparison would let an argument of 0 match
// one of them.
unsigned long long qvEnableToken(unsigned long long en)
{
    for (int b = 0; b <= ZTSTATE_LAST_BIT; b++)
        if (qvTokens[b].kind == QV_TOK_ENABLE && qvTokens[b].en == en)
            return qvBit(b);
    // No row has this enable. The 0 is an empty mask, not bit 0, which is the lighting token.
    return 0;
}

// ---- field access by token bit ----

unsigned char qvGetEnable(const ztGeoState *g, int bit)
{
    // The bit number is turned into its mask so that the cases can be the ZTSTATE_ tokens
    // themselves. A bit that is not an enable answers 0, the same as an enable that is off.
    switch (qvBit(bit)) {
    case ZTSTATE_ENLIGHTING: return g->enLighting;
    case ZTSTATE_ENTEXTURE: return g->enTexture;
    case ZTSTATE_ENFOG: return g->enFog;
    case ZTSTATE_ENCOLORTABLE: return g->enColortable;
    case ZTSTATE_ENWIREFRAME: return g->enWireframe;
    case ZTSTATE_ENHIGHLIGHTING: return g->enHighlighting;
    case ZTSTATE_ENLPOINTSTATE: return g->enLPointState;
    case ZTSTATE_ENTEXGEN: return g->enTexGen;
    case ZTSTATE_ENTEXMAT: return g->enTexMat;
    case ZTSTATE_ENTEXLOD: return g->enTexLOD;
    }
    return 0;
}

// A bare store: nothing is marked, saved or sent to OpenGL here, and a bit that is no enable is
// ignored.
void qvSetEnable(ztGeoState *g, int bit, unsigned char v)
{
    switch (qvBit(bit)) {
    case ZTSTATE_ENLIGHTING: g->enLighting = v; break;
    case ZTSTATE_ENTEXTURE: g->enTexture = v; break;
    case ZTSTATE_ENFOG: g->enFog = v; break;
    case ZTSTATE_ENCOLORTABLE: g->enColortable = v; break;
    case ZTSTATE_ENWIREFRAME: g->enWireframe = v; break;
    case ZTSTATE_ENHIGHLIGHTING: g->enHighlighting = v; break;
    case ZTSTATE_ENLPOINTSTATE: g->enLPointState = v; break;
    case ZTSTATE_ENTEXGEN: g->enTexGen = v; break;
    case ZTSTATE_ENTEXMAT: g->enTexMat = v; break;
    case ZTSTATE_ENTEXLOD: g->enTexLOD = v; break;
    }
}

// Covers the six tokens of kind QV_TOK_MODE. The alpha reference, fog offset and fog scale have
// other kinds and answer 0 here.
unsigned short qvGetModeField(const ztGeoState *g, int bit)
{
    switch (qvBit(bit)) {
    case ZTSTATE_TRANSPARENCY: return g->transparency;
    case ZTSTATE_ALPHAFUNC: return g->alphaFunc;
    case ZTSTATE_ANTIALIAS: return g->antialias;
    case ZTSTATE_CULLFACE: return g->cullFace;
    case ZTSTATE_DECAL: return g->decal;
    case ZTSTATE_SHADEMODEL: return g->shadeModel;
    }
    return 0;
}

void qvSetModeField(ztGeoState *g, int bit, unsigned short v)
{
    switch (qvBit(bit)) {
    case ZTSTATE_TRANSPARENCY: g->transparency = v; break;
    case ZTSTATE_ALPHAFUNC: g->alphaFunc = v; break;
    case ZTSTATE_ANTIALIAS: g->antialias = v; break;
    case ZTSTATE_CULLFACE: g->cullFace = v; break;
    case ZTSTATE_DECAL: g->decal = v; break;
    case ZTSTATE_SHADEMODEL: g->shadeModel = v; break;
    }
}

// For the lights the answer is the array of light pointers, not one light. NULL means either an
// empty field or a bit that is no attribute.
void *qvGetAttrField(const ztGeoState *g, int bit)
{
    switch (qvBit(bit)) {
    case ZTSTATE_FRONTMTL: return g->frontMtl;
    case ZTSTATE_TEXTURE: return g->texture;
    case ZTSTATE_TEXENV: return g->texEnv;
    case ZTSTATE_COLORTABLE: return g->colortable;
    case ZTSTATE_BACKMTL: return g->backMtl;
    case ZTSTATE_FOG: return g->fog;
    case ZTSTATE_LIGHTMODEL: return g->lightModel;
    case ZTSTATE_LIGHTS: return g->lights;
    case ZTSTATE_HIGHLIGHT: return g->highlight;
    case ZTSTATE_LPOINTSTATE: return g->lpState;
    case ZTSTATE_TEXGEN: return g->texGen;
    case ZTSTATE_TEXMAT: return g->texMat;
    case ZTSTATE_TEXLOD: return g->texLOD;
    case ZTSTATE_DECAL_PLANE: return g->decalPlane;
    }
    return NULL;
}

// Stores the pointer without touching reference counts. The cast relies on v being of the class
// that belongs to the bit. There is no case for the lights: qvApplyAttr copies those slot by slot,
// and a call with their bit changes nothing.
void qvSetAttrField(ztGeoState *g, int bit, void *v)
{
    switch (qvBit(bit)) {
    case ZTSTATE_FRONTMTL: g->frontMtl = (ztMaterial *)v; break;
    case ZTSTATE_TEXTURE: g->texture = (ztTexture *)v; break;
    case ZTSTATE_TEXENV: g->texEnv = (ztTexEnv *)v; break;
    case ZTSTATE_COLORTABLE: g->colortable = (ztColortable *)v; break;
    case ZTSTATE_BACKMTL: g->backMtl = (ztMaterial *)v; break;
    case ZTSTATE_FOG: g->fog = (ztFog *)v; break;
    case ZTSTATE_LIGHTMODEL: g->lightModel = (ztLightModel *)v; break;
    case ZTSTATE_HIGHLIGHT: g->highlight = (ztHighlight *)v; break;
    case ZTSTATE_LPOINTSTATE: g->lpState = (ztLPointState *)v; break;
    case ZTSTATE_TEXGEN: g->texGen = (ztTexGen *)v; break;
    case ZTSTATE_TEXMAT: g->texMat = (ztMatrix *)v; break;
    case ZTSTATE_TEXLOD: g->texLOD = (ztTexLOD *)v; break;
    case ZTSTATE_DECAL_PLANE: g->decalPlane = (ztPlane *)v; break;
    }
}

// ---- the protocol ----

bool qvForcing = false;

// Must run before the field is written, since inside a geometry-state apply the value about to be
// replaced is saved here for the later restore.
void qvMark(unsigned long long t)
{
    // A token already in the saved mask is not saved again. Otherwise a second change before the
    // restore would overwrite the global value with the temporary one.
    if (ztInGStateFlag) {
        if (!(ztSaveGState->modifiedMask & t))
            ztGeoState::qv_saveState(t);
        // Noted on every change inside an apply, whether or not the value had to be saved this
        // time.
        ztCurModVec |= t;
    } else {
        qvMarkOutside(t);
    }
}

void qvMarkOutside(unsigned long long t)
{
    // The new value becomes the global one, so the saved copy no longer counts. With saved mask
    // 0xC and t 0x4 the mask drops to 0x8, and the next change of that token inside an apply saves
    // afresh.
    ztCurGState->modifiedMask |= t;
    ztSaveGState->modifiedMask &= ~t;
    // A value the last applied geometry state sets, set again outside it:
    // that state must be applied in full next time, not skipped as
    // unchanged (the global mask may have held the token already).
    ztState *st = ztCurState;
    // A state that does not set this token stays on record, as its own values are still in force.
    if (st != NULL && st->curGState != NULL && (st->curGState->modifiedMask & t))
        st->curGState = NULL;
}

// Applies an attribute at once, without looking for an open display list; qvPublicApplyAttr does
// that first. Only a class's own operation receives side; the generic path below ignores it.
void qvApplyAttr(int bit, void *attr, int side)
{
    if (ztCurGState == NULL)
        return;
    // An installed operation does the whole job, the marking included, so nothing below may run
    // after it.
    if (_qvAttrOps[bit].qvApply) {
        _qvAttrOps[bit].qvApply(attr, side);
        return;
    }
    unsigned long long t = qvBit(bit);
    // On false the field and everything derived from it stay as they are.
    if (!qvBegin(t))
        return;
    // Here attr is an array that must have ZT_MAX_LIGHTS entries, as all are read. The pointers
    // are copied into the current state's own slots, and a NULL array empties every slot.
    if (t == ZTSTATE_LIGHTS) {
        ztLight **src = (ztLight **)attr;
        for (int i = 0; i < ZT_MAX_LIGHTS; i++)
            ztCurGState->lights[i] = src ? src[i] : NULL;
        return;
    }
    qvSetAttrField(ztCurGState, bit, attr);
    // The current colour array follows the table. It becomes NULL when the table is removed or no
    // class has installed the hook that finds the colours.
    if (t == ZTSTATE_COLORTABLE)
        ztCurCtab = attr && _qvStateHooks.colortableColors
                        ? _qvStateHooks.colortableColors(attr)
                        : NULL;
}

// The class's operation comes first, even while a list is open, so recording is then up to it.
// Without one, an open list takes the attribute and the current state is left alone.
void qvPublicApplyAttr(int bit, void *attr, int side)
{
    if (_qvAttrOps[bit].apply)
        _qvAttrOps[bit].apply(attr, side);
    else if (qvListOpen())
        qvRecordAttr(bit, attr);
    else
        qvApplyAttr(bit, attr, side);
}

// The bit must be that of an enable: the other rows hold 0 in en, which would be passed on
// unchecked.
void qvApplyEnable(int bit, unsigned char on)
{
    if (on)
        _ztEnable(qvTokens[bit].en);
    else
        _ztDisable(qvTokens[bit].en);
}
