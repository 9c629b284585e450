// The global mode functions: each public function records into an open
// display list or calls its internal function, which applies to OpenGL
// under the state protocol (count the call, honour overrides, save or
// mark, then call OpenGL only when the value changes).
#include <ztModes.h>
#include <ztState.h>
#include <ztNotify.h>
#include <ztWSConnection.h>
#include <ztWindow.h>

#include "state/hooks.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <string.h>

// The underscored setters compare a request with the value held in the current ztGeoState and send
// OpenGL the difference, so that state must mirror what OpenGL holds; while qvForcing is set they
// send the value regardless. Transparency and decal requests are first resolved to a method that
// the hardware, the window and the overrides allow, and the resolved method is what gets stored.
// Some modes share OpenGL state, such as blending, used by both transparency and smooth
// antialiasing, so each looks at the other before switching it off. Without a current state the
// setters do nothing and most getters answer -1.
ZT_EXTERN_C_BEGIN
float _ztDisplaceScale = -0.1f;
// Used by displace() when the window hook supplies no unit of its own. Its sign has no effect,
// since displace() takes the magnitude and picks the direction from the method.
float _ztDisplaceOffset = 6.0e-5f;
float _ztDisplaceOGLfactor = 0.0f;
float _ztDisplaceOGLunits = 0.0f;
// While nonzero, ztGetEnable(ZTEN_FOG) answers with qvLightPointFogOn() instead of the plain
// enable flag.
int _ztLPointFogEnableBit = 0;
ZT_EXTERN_C_END

// The reference-plane capability of plane decals.
#define QV_GL_REFERENCE_PLANE 0x817D

namespace {

// Forcing makes each value count as changed, for times when the stored value cannot be relied on
// to match OpenGL.
bool changed(unsigned int now, unsigned int wanted) { return qvForcing || now != wanted; }

void setCap(GLenum cap, bool on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// The public form of a shadowed mode: recorded when a list is open,
// else the internal setter.
void publicMode(int op, unsigned long long token, int value, void (*internal)(int))
{
    if (qvListOpen())
        qvRecordShadowed(op, token, value);
    else
        internal(value);
}

} // namespace

/* ---------------- clear ---------------- */

extern "C" void _ztClear(int flags, const float colour[4])
{
    // Collects the buffers for a single glClear at the end; with QV_GFX_DEPTH_NOSCISSOR the depth
    // buffer is cleared by itself first, because colour and stencil must still obey the scissor.
    GLbitfield mask = 0;
    unsigned int features = qvGfxFeatures();
    if (flags & ZTCL_DEPTH) {
        glClearDepth(1.0);
        if (features & QV_GFX_DEPTH_NOSCISSOR) {
            // The whole depth buffer; the scissor test is left as found.
            GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
            if (scissor)
                glDisable(GL_SCISSOR_TEST);
            glClear(GL_DEPTH_BUFFER_BIT);
            if (scissor)
                glEnable(GL_SCISSOR_TEST);
        } else {
            mask |= GL_DEPTH_BUFFER_BIT;
        }
    }
    bool dither = false;
    if (flags & ZTCL_COLOR) {
        mask |= GL_COLOR_BUFFER_BIT;
        float unit = 0.0f;
        int colorIndex = 0;
        _qvStateHooks.curWindow(&unit, &colorIndex);
        // In a colour-index window the first component is the index to clear to, and the other
        // three are ignored.
        if (colorIndex)
            glClearIndex(colour ? colour[0] : 0.0f);
        else if (colour)
            glClearColor(colour[0], colour[1], colour[2], colour[3]);
        else
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        dither = (flags & ZTCL_DITHER) != 0;
    }
    if (flags & ZTCL_STENCIL) {
        // Zero means that no decal base has been marked yet: stencilBase() writes 1 and
        // stencilLayer() draws where it finds 1.
        glClearStencil(0);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // The multisample buffer (flag 0x4) is never in use here.
    if (flags & ZTCL_COLOR)
        setCap(GL_DITHER, dither);
    if (mask)
        glClear(mask);
    // Dithering is taken to be on outside this function, so it comes back on after a clear that
    // ran without it.
    if ((flags & ZTCL_COLOR) && !dither)
        glEnable(GL_DITHER);
}

extern "C" void ztClear(int flags, const ztVec4 *colour)
{
    // The recorder needs real values, so a null colour is recorded as the same opaque black that
    // _ztClear uses for null.
    static const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float *c = colour ? &colour->vec[0] : NULL;
    if (qvListOpen()) {
        qvRecordClear(flags, c ? c : black);
        return;
    }
    _ztClear(flags, c);
}

/* ---------------- shade model ---------------- */

extern "C" void _ztShadeModel(int model)
{
    qvCountCall(QV_STAT_SHADEMODEL);
    // Refused before qvBegin, so a bad model neither marks nor alters the state.
    if (model != ZTSM_FLAT && model != ZTSM_GOURAUD) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztShadeModel - bad mode: %d", model);
        return;
    }
    ztGeoState *g = ztCurGState;
    if (g == NULL || !qvBegin(ZTSTATE_SHADEMODEL))
        return;
    if (changed(g->shadeModel, (unsigned int)model)) {
        g->shadeModel = (unsigned short)model;
        glShadeModel((GLenum)model);
        qvCountChange(QV_STAT_SHADEMODEL);
    }
    // Runs even when the model is unchanged, so each call that gets this far clears the
    // ZTSHADE_DRAW_SET flag and brings ZTSHADE_FLAT in line with the model.
    g->shadeFlags &= ~ZTSHADE_DRAW_SET;
    if (model == ZTSM_FLAT)
        g->shadeFlags |= ZTSHADE_FLAT;
    else
        g->shadeFlags &= ~ZTSHADE_FLAT;
}

extern "C" void ztShadeModel(int model) { publicMode(DL_SHADEMODEL, ZTSTATE_SHADEMODEL, model, _ztShadeModel); }

extern "C" int ztGetShadeModel(void) { return ztCurGState ? ztCurGState->shadeModel : -1; }

/* ---------------- cull face ---------------- */

extern "C" void _ztCullFace(int mode)
{
    qvCountCall(QV_STAT_CULLFACE);
    ztGeoState *g = ztCurGState;
    if (g == NULL || !qvBegin(ZTSTATE_CULLFACE))
        return;
    if (!changed(g->cullFace, (unsigned int)mode))
        return;
    if (mode == ZTCF_OFF) {
        glDisable(GL_CULL_FACE);
    } else if (mode == GL_FRONT || mode == GL_BACK || mode == GL_FRONT_AND_BACK) {
        // Culling needs enabling only when it was off. Going from GL_FRONT to GL_BACK, for
        // example, costs just the glCullFace call.
        if (g->cullFace == ZTCF_OFF || qvForcing)
            glEnable(GL_CULL_FACE);
        glCullFace((GLenum)mode);
    } else {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztCullFace - bad mode: %d", mode);
        // Leaves before the store, so the state still describes what OpenGL has.
        return;
    }
    g->cullFace = (unsigned short)mode;
    qvCountChange(QV_STAT_CULLFACE);
}

extern "C" void ztCullFace(int mode) { publicMode(DL_CULLFACE, ZTSTATE_CULLFACE, mode, _ztCullFace); }

extern "C" int ztGetCullFace(void) { return ztCurGState ? ztCurGState->cullFace : -1; }

/* ---------------- transparency ---------------- */

extern "C" int _ztResolveTransp(int type, int multisample, int override)
{
    // Type 0 stays off whatever the override says, so an override cannot make opaque geometry
    // transparent.
    if (type == 0)
        return 0;
    int method = 4;
    if (multisample) {
        switch (type) {
        case 3: case 4: method = 4; break;
        case 6: method = 6; break;
        case 1: case 2: case 5: method = 5; break;
        default:
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTransparency() Unknown tranparency type %d",
                     type);
            method = 4;
        }
    }
    if (override == 0)
        return method;
    // Forced sample coverage without multisampling yields 0, so the geometry is drawn opaque. With
    // it, type 6 stays 6 and the rest become 5: type 3 resolves to 4 and then to 5.
    if (override == ZTGL_TRANSPARENCY_MSALPHA)
        return multisample ? (method == 6 ? 6 : 5) : 0;
    return 4;
}

extern "C" void _ztTransparency(int mode)
{
    qvCountCall(QV_STAT_TRANSPARENCY);
    ztGeoState *g = ztCurGState;
    if (g == NULL || !qvBegin(ZTSTATE_TRANSPARENCY))
        return;
    // The comparison below uses the resolved method, so two types that resolve alike, such as 1
    // and 2, cause no OpenGL calls when one follows the other.
    int c = _ztResolveTransp(mode & 0xf, _ztGetMultisample(),
                             ztCurState ? ztCurState->transpOverride : 0);
    int n = mode & ZTTR_NO_OCCLUDE;
    int stored = g->transparency, p = stored & 0xf;
    if (!changed((unsigned int)stored, (unsigned int)(c | n)))
        return;
    if (c == 4) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else if (qvForcing) {
        // Smooth antialiasing needs blending as well, so a forced non-blending method leaves it on
        // for that mode.
        setCap(GL_BLEND, g->antialias == ZTAA_SMOOTH);
    } else if (p == 4) {
        // On leaving method 4, blending stays on only when transparency goes fully off while
        // smooth antialiasing still depends on it.
        if (c != 0 || g->antialias != ZTAA_SMOOTH)
            glDisable(GL_BLEND);
    }
    // The multisample methods: the fragment's alpha picks its share of
    // the samples; the plain one also writes an opaque alpha.
    const bool ms = c == 5 || c == 6, wasMs = p == 5 || p == 6;
    // Going between 5 and 6 leaves alpha-to-coverage on; only alpha-to-one below changes.
    if (ms != wasMs || (qvForcing && ms))
        setCap(GL_SAMPLE_ALPHA_TO_COVERAGE, ms);
    if ((c == 5) != (p == 5) || (qvForcing && c == 5))
        setCap(GL_SAMPLE_ALPHA_TO_ONE, c == 5);
    // Geometry that must not occlude is drawn without depth writes, whichever method was chosen,
    // even 0.
    if (n != (stored & ZTTR_NO_OCCLUDE) || qvForcing)
        glDepthMask(n == 0);
    g->transparency = (unsigned short)(c | n);
    qvCountChange(QV_STAT_TRANSPARENCY);
}

extern "C" void ztTransparency(int mode) { publicMode(DL_TRANSP, ZTSTATE_TRANSPARENCY, mode, _ztTransparency); }

extern "C" int ztGetTransparency(void)
{
    if (ztCurGState == NULL)
        return -1;
    // The resolved method is not handed out: any nonzero method reads as 1, with the no-occlude
    // flag kept. A stored 5 with that flag comes back as 1 with the flag.
    int t = ztCurGState->transparency;
    return (t & ZTTR_NO_OCCLUDE) | ((t & 0xf) != 0);
}

/* ---------------- alpha function ---------------- */

extern "C" void _ztAlphaFunc(float ref, int func)
{
    qvCountCall(QV_STAT_ALPHAFUNC);
    // The eight comparison functions have consecutive values from GL_NEVER to GL_ALWAYS, so a
    // range check is enough.
    if (func < GL_NEVER || func > GL_ALWAYS) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztAlphaFunc - bad function: %d", func);
        return;
    }
    ztGeoState *g = ztCurGState;
    if (g == NULL)
        return;
    // The function and the reference are overridden separately. With one locked the other may
    // still change, and the call ends early only when both are locked. Forcing ignores the
    // overrides.
    unsigned long long ov = qvForcing ? 0 : g->overrideMask;
    if ((ov & ZTSTATE_ALPHAFUNC) && (ov & ZTSTATE_ALPHAREF))
        return;
    if (!qvForcing)
        qvMark(ZTSTATE_ALPHAFUNC);
    bool any = qvForcing;
    // The alpha test is kept enabled exactly when the function is not GL_ALWAYS, so it is switched
    // only on passing into or out of GL_ALWAYS.
    if (!(ov & ZTSTATE_ALPHAFUNC) && changed(g->alphaFunc, (unsigned int)func)) {
        if (qvForcing)
            setCap(GL_ALPHA_TEST, func != GL_ALWAYS);
        else if (g->alphaFunc == GL_ALWAYS)
            glEnable(GL_ALPHA_TEST);
        else if (func == GL_ALWAYS)
            glDisable(GL_ALPHA_TEST);
        g->alphaFunc = (unsigned short)func;
        any = true;
    }
    if (!(ov & ZTSTATE_ALPHAREF) && ref != g->alphaRef) {
        g->alphaRef = ref;
        any = true;
    }
    if (!any)
        return;
    // Read back from the state rather than from the arguments, since an overridden half keeps its
    // old value and must be sent together with the new one.
    int f = g->alphaFunc;
    float r = g->alphaRef;
    // Without QV_GFX_ALPHAFUNC such thresholds are reduced to "alpha is not 0". GL_GREATER with
    // 0.5 then also passes a fragment of alpha 0.1. GL_GEQUAL with 0 passes everything and is sent
    // as it is.
    if (!(qvGfxFeatures() & QV_GFX_ALPHAFUNC) &&
        ((f == GL_GEQUAL && r > 0.0f) || (f == GL_GREATER && r >= 0.0f)))
        glAlphaFunc(GL_NOTEQUAL, 0.0f);
    else
        glAlphaFunc((GLenum)f, r);
    qvCountChange(QV_STAT_ALPHAFUNC);
}

extern "C" void ztAlphaFunc(float ref, int func)
{
    if (qvListOpen())
        qvRecordAlphaFunc(ref, func);
    else
        _ztAlphaFunc(ref, func);
}

extern "C" void ztGetAlphaFunc(float *ref, int *func)
{
    ztGeoState *g = ztCurGState;
    // The reference is reported on a 0..255 scale although it is set and stored as given to
    // OpenGL: a stored 0.5 reads as 127.5, and must be divided by 255 before it goes back into
    // ztAlphaFunc.
    if (ref)
        *ref = g ? g->alphaRef * 255.0f : -1.0f;
    if (func)
        *func = g ? g->alphaFunc : -1;
}

/* ---------------- antialiasing ---------------- */

extern "C" void _ztAntialias(int mode)
{
    qvCountCall(QV_STAT_ANTIALIAS);
    ztGeoState *g = ztCurGState;
    if (g == NULL || !qvBegin(ZTSTATE_ANTIALIAS))
        return;
    // Resolved before the comparison, so asking for ZTAA_ON twice in a row changes nothing the
    // second time.
    if (mode == ZTAA_ON)
        mode = (qvGfxFeatures() & QV_GFX_MULTISAMPLE) ? ZTAA_MSPOINT : ZTAA_SMOOTH;
    int prev = g->antialias;
    if (!changed((unsigned int)prev, (unsigned int)mode))
        return;
    // Transparency method 4 already has blending on with the same blend function. Smooth
    // antialiasing then neither sets it up nor, on leaving, takes it away.
    bool blending = (g->transparency & 0xf) == 4;
    if (mode == ZTAA_SMOOTH) {
        if (!blending) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_POINT_SMOOTH);
        glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
        glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
        qvCountChange(QV_STAT_ANTIALIAS);
    } else if (prev == ZTAA_SMOOTH || qvForcing) {
        // Leaving smooth antialiasing, for off or for a multisample mode:
        // smoothing and its blending go.
        if (!blending)
            glDisable(GL_BLEND);
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_POINT_SMOOTH);
        // The multisample modes make no OpenGL calls of their own here; the mode is stored, and
        // the only work is undoing smooth antialiasing.
        qvCountChange(QV_STAT_ANTIALIAS);
    } else if (mode >= ZTAA_MSPOINT && mode <= ZTAA_MSCENTER_POINT) {
        qvCountChange(QV_STAT_ANTIALIAS);
    }
    g->antialias = (unsigned short)mode;
}

extern "C" void ztAntialias(int mode) { publicMode(DL_AA, ZTSTATE_ANTIALIAS, mode, _ztAntialias); }

extern "C" int ztGetAntialias(void) { return ztCurGState ? ztCurGState->antialias : -1; }

/* ---------------- decals ---------------- */

extern "C" int _ztResolveDecal(int value, int override)
{
    unsigned int f = qvGfxFeatures();
    int plane = value & ZTDECAL_PLANE;
    int m;
    switch (value & ZTDECAL_MODE_MASK) {
    case ZTDECAL_OFF: m = 0; break;
    case ZTDECAL_LAYER:
        // A layer has to use the technique of the base under it, so the current decal is consulted
        // here; the result depends on the base having been set before the layer.
        if (ztCurGState && (ztCurGState->decal & ZTDECAL_MODE_MASK) == ZTDECAL_BASE_STENCIL)
            m = ZTDECAL_LAYER_STENCIL;
        else
            m = (f & QV_GFX_DISPLACE_FAST) ? ZTDECAL_LAYER_DISPLACE : ZTDECAL_LAYER_STENCIL;
        break;
    case ZTDECAL_LAYER_FAST:
        m = (f & QV_GFX_DISPLACE_FAST) ? ZTDECAL_LAYER_DISPLACE : ZTDECAL_LAYER_STENCIL;
        break;
    case ZTDECAL_LAYER_HIGH_QUALITY:
    case ZTDECAL_LAYER_STENCIL: m = ZTDECAL_LAYER_STENCIL; break;
    case ZTDECAL_BASE:
    case ZTDECAL_BASE_FAST:
        m = (f & QV_GFX_DISPLACE_FAST) ? ZTDECAL_BASE_DISPLACE : ZTDECAL_BASE_STENCIL;
        break;
    case ZTDECAL_BASE_HIGH_QUALITY:
    case ZTDECAL_BASE_STENCIL: m = ZTDECAL_BASE_STENCIL; break;
    case ZTDECAL_BASE_DISPLACE:
        m = (f & QV_GFX_DISPLACE) ? ZTDECAL_BASE_DISPLACE : ZTDECAL_BASE_STENCIL;
        break;
    case ZTDECAL_LAYER_DISPLACE:
        m = (f & QV_GFX_DISPLACE) ? ZTDECAL_LAYER_DISPLACE : ZTDECAL_LAYER_STENCIL;
        break;
    case ZTDECAL_LAYER_DISPLACE_AWAY:
        m = (f & QV_GFX_DISPLACE) ? ZTDECAL_LAYER_DISPLACE_AWAY : 0;
        break;
    default: m = value & ZTDECAL_MODE_MASK;
    }
    // Off (0) has to stay off under the override. The range test below relies on the layer methods
    // being numbered from stencil up to displace-away.
    if (override == ZTGL_DECAL_STENCIL && m > 5) {
        if (m == ZTDECAL_BASE_STENCIL || m == ZTDECAL_BASE_DISPLACE)
            m = ZTDECAL_BASE_STENCIL;
        else if (m >= ZTDECAL_LAYER_STENCIL && m <= ZTDECAL_LAYER_DISPLACE_AWAY)
            m = ZTDECAL_LAYER_STENCIL;
    } else if (override == ZTGL_DECAL_DISPLACE) {
        if (m == ZTDECAL_BASE_STENCIL)
            m = ZTDECAL_BASE_DISPLACE;
        else if (m == ZTDECAL_LAYER_STENCIL)
            m = ZTDECAL_LAYER_DISPLACE;
    }
    // The reference plane only where the hardware has it.
    if (plane && (f & QV_GFX_REFPLANE))
        m |= ZTDECAL_PLANE;
    return m;
}

namespace {

// Marks where the base is visible: 1 where it passes the depth test, 0 where it fails. The layer
// is then drawn only on the marked pixels.
void stencilBase()
{
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_ZERO, GL_ZERO, GL_REPLACE);
    glDepthFunc(GL_LEQUAL);
}

// Depth is not compared, because the stencil has already settled visibility, and coplanar depths
// would flicker. The marks are kept so that further layers can use them.
void stencilLayer()
{
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDepthFunc(GL_ALWAYS);
}

// The polygon offset of displacement layer `layer`: toward the viewer for
// method 11, away for 12.
void displace(int method, int layer)
{
    float o = _ztDisplaceOffset;
    int colorIndex = 0;
    float unit = 0.0f;
    if (_qvStateHooks.curWindow(&unit, &colorIndex))
        o = unit;
    // Layer 0 already needs an offset from its base, hence the + 1. With the default globals layer
    // 2 gives k = 3: a factor of -0.3 and units of -0.00018 toward the viewer, or both positive
    // for the away method.
    float k = (float)(layer + 1);
    float mag = k * (o < 0.0f ? -o : o);
    if (method == ZTDECAL_LAYER_DISPLACE)
        glPolygonOffset(_ztDisplaceScale * k, -mag);
    else
        glPolygonOffset(-_ztDisplaceScale * k, mag);
}

bool isDisplace(int m) { return m == ZTDECAL_LAYER_DISPLACE || m == ZTDECAL_LAYER_DISPLACE_AWAY; }
bool isStencil(int m) { return m == ZTDECAL_BASE_STENCIL || m == ZTDECAL_LAYER_STENCIL; }

} // namespace

extern "C" void _ztDecal(int value)
{
    qvCountCall(QV_STAT_DECAL);
    ztGeoState *g = ztCurGState;
    if (g == NULL || !qvBegin(ZTSTATE_DECAL))
        return;
    // The override is applied to the request before the comparison, so a new override takes effect
    // at the next decal call and not earlier.
    int b = _ztResolveDecal(value, ztCurState ? ztCurState->decalOverride : 0);
    int stored = g->decal;
    if ((b & ZTDECAL_PLANE) != (stored & ZTDECAL_PLANE))
        setCap(QV_GL_REFERENCE_PLANE, (b & ZTDECAL_PLANE) != 0);
    int layerBits = value & ZTDECAL_LAYER_MASK;
    // The state keeps the decal in 16 bits, so a request carrying 0x10000 never equals the stored
    // value and always goes on to the set-up below.
    if (!changed((unsigned int)stored, (unsigned int)(layerBits | b | (value & 0x10000))))
        return;
    int nm = b & ZTDECAL_MODE_MASK;
    int p = qvForcing ? -1 : (stored & ZTDECAL_MODE_MASK);
    int layer = layerBits >> ZTDECAL_LAYER_SHIFT;
    // OpenGL is brought to the state of no decal and p is set to match, so the switch below sets
    // the new method up in full even if it equals the stored one.
    if (qvForcing) {
        // Whatever GL holds: the set-up of the new method from scratch.
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_STENCIL_TEST);
        glDepthFunc(GL_LEQUAL);
        p = 0;
    }
    switch (nm) {
    // A displaced base is drawn like ordinary geometry, since only its layers are offset. Both
    // cases just undo what the previous method left on.
    case ZTDECAL_OFF:
    case ZTDECAL_BASE_DISPLACE:
        if (isStencil(p)) {
            glDepthFunc(GL_LEQUAL);
            glDisable(GL_STENCIL_TEST);
        } else if (isDisplace(p)) {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        break;
    case ZTDECAL_BASE_STENCIL:
    case ZTDECAL_LAYER_STENCIL: {
        GLenum depth = nm == ZTDECAL_BASE_STENCIL ? GL_LEQUAL : GL_ALWAYS;
        // Staying with the same stencil method needs no OpenGL work, because the layer number
        // plays no part in it.
        bool from = p == 0 || p == ZTDECAL_BASE_DISPLACE || isDisplace(p) ||
                    (isStencil(p) && p != nm);
        if (!from)
            break;
        if (isDisplace(p))
            glDisable(GL_POLYGON_OFFSET_FILL);
        glDepthFunc(depth);
        if (nm == ZTDECAL_BASE_STENCIL)
            stencilBase();
        else
            stencilLayer();
        qvCountChange(QV_STAT_STENCIL_DECAL);
        break;
    }
    case ZTDECAL_LAYER_DISPLACE:
    case ZTDECAL_LAYER_DISPLACE_AWAY: {
        int prevLayer = (stored & ZTDECAL_LAYER_MASK) >> ZTDECAL_LAYER_SHIFT;
        if (p == 0 || p == ZTDECAL_BASE_DISPLACE || (isDisplace(p) && p != nm)) {
            glEnable(GL_POLYGON_OFFSET_FILL);
        } else if (isStencil(p)) {
            // stencilLayer() leaves the depth test at GL_ALWAYS. Displacement depends on the depth
            // comparison, so GL_LEQUAL has to be restored.
            glDepthFunc(GL_LEQUAL);
            glDisable(GL_STENCIL_TEST);
            glEnable(GL_POLYGON_OFFSET_FILL);
        } else if (p == nm) {
            if (layer != prevLayer)
                glEnable(GL_POLYGON_OFFSET_FILL);
        } else {
            break;
        }
        // The offset grows with the layer, so it is sent again even when the method stays the
        // same.
        displace(nm, layer);
        qvCountChange(QV_STAT_DISPLACE_DECAL);
        break;
    }
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztDecal() unknown decal token %d\n", nm);
    }
    g->decal = (unsigned short)(layerBits | b);
    qvCountChange(QV_STAT_DECAL);
    // Called after the store, so that the hook finds the new plane bit in the state.
    if ((b & ZTDECAL_PLANE) != (stored & ZTDECAL_PLANE))
        _qvStateHooks.selectDrawFuncs();
}

extern "C" void ztDecal(int mode) { publicMode(DL_DECAL, ZTSTATE_DECAL, mode, _ztDecal); }

extern "C" int ztGetDecal(void) { return ztCurGState ? ztCurGState->decal : -1; }

// Keeps the pointer and not a copy, so the plane must outlive its use as the current one. Null is
// ignored and does not clear the plane, and no OpenGL call is made here.
extern "C" void _ztApplyDecalPlane(ztPlane *plane, int)
{
    ztGeoState *g = ztCurGState;
    if (plane == NULL || g == NULL)
        return;
    qvCountCall(QV_STAT_DECAL_PLANE);
    if (g->overrideMask & ZTSTATE_DECAL_PLANE)
        return;
    if (!(qvGfxFeatures() & QV_GFX_REFPLANE))
        return;
    qvMark(ZTSTATE_DECAL_PLANE);
    if (g->decalPlane != plane)
        qvCountChange(QV_STAT_DECAL_PLANE);
    g->decalPlane = plane;
}

extern "C" void ztApplyDecalPlane(ztPlane *plane)
{
    if (qvListOpen())
        qvRecordPtr(DL_DECALPLANE, plane);
    else
        _ztApplyDecalPlane(plane, 1);
}

extern "C" ztPlane *ztGetCurDecalPlane(void) { return ztCurGState ? ztCurGState->decalPlane : NULL; }

/* ---------------- enables ---------------- */

namespace {

int enableStatWord(unsigned long long t)
{
    switch (t) {
    case ZTSTATE_ENLIGHTING: return QV_STAT_LIGHTING;
    case ZTSTATE_ENTEXTURE: return QV_STAT_TEXTURE;
    case ZTSTATE_ENFOG: return QV_STAT_FOG;
    case ZTSTATE_ENCOLORTABLE: return QV_STAT_COLORTABLE;
    case ZTSTATE_ENWIREFRAME: return QV_STAT_WIREFRAME;
    case ZTSTATE_ENHIGHLIGHTING: return QV_STAT_HIGHLIGHTING;
    case ZTSTATE_ENLPOINTSTATE: return QV_STAT_LPOINTSTATE;
    case ZTSTATE_ENTEXGEN: return QV_STAT_TEXGEN;
    case ZTSTATE_ENTEXMAT: return QV_STAT_TEXMAT;
    case ZTSTATE_ENTEXLOD: return QV_STAT_TEXLOD;
    }
    return 0;
}

// The feature's bit in enableWord, which setEnabled keeps in step with the separate enable flags.
// Wireframe has none and yields 0, since it is held in shadeFlags.
unsigned short enableWordBit(unsigned long long t)
{
    switch (t) {
    case ZTSTATE_ENTEXTURE: return ZTENW_TEXTURE;
    case ZTSTATE_ENLIGHTING: return ZTENW_LIGHTING;
    case ZTSTATE_ENCOLORTABLE: return ZTENW_COLORTABLE;
    case ZTSTATE_ENHIGHLIGHTING: return ZTENW_HIGHLIGHT;
    case ZTSTATE_ENLPOINTSTATE: return ZTENW_LPOINTSTATE;
    case ZTSTATE_ENTEXGEN: return ZTENW_TEXGEN;
    case ZTSTATE_ENFOG: return ZTENW_FOG;
    case ZTSTATE_ENTEXMAT: return ZTENW_TEXMAT;
    case ZTSTATE_ENTEXLOD: return ZTENW_TEXLOD;
    }
    return 0;
}

// OpenGL work of switching one feature.
void switchFeature(ztGeoState *g, unsigned long long t, bool on)
{
    ztState *st = ztCurState;
    switch (t) {
    case ZTSTATE_ENLIGHTING:
        setCap(GL_LIGHTING, on);
        if (on) {
            _ztConfigColorMode(1);
            if (g->frontMtl && _qvStateHooks.materialColorMode &&
                _qvStateHooks.materialColorMode(g->frontMtl, 1) && _qvStateHooks.materialColor)
                glColor4fv(_qvStateHooks.materialColor(g->frontMtl, 1));
        }
        break;
    case ZTSTATE_ENTEXTURE:
        if (on) {
            // With no texture set there is no target to enable, so nothing is switched on and
            // texTarget keeps its value.
            unsigned int target = g->texture && _qvStateHooks.textureTarget
                                      ? _qvStateHooks.textureTarget(g->texture)
                                      : 0;
            if (target) {
                glEnable(target);
                if (st)
                    st->texTarget = (unsigned short)target;
            }
        } else if (st && st->texTarget) {
            // Disables the target that was actually enabled, which need not be that of the texture
            // now in the state.
            glDisable(st->texTarget);
            st->texTarget = 0;
        }
        break;
    case ZTSTATE_ENFOG:
        // Fog enabled without a fog fogs nothing; forced, OpenGL is told.
        if (on && g->fog)
            glEnable(GL_FOG);
        else if (!on || qvForcing)
            glDisable(GL_FOG);
        break;
    case ZTSTATE_ENWIREFRAME:
        g->shadeFlags &= ~0x20;
        if (on)
            g->shadeFlags |= ZTSHADE_WIREFRAME;
        else
            g->shadeFlags &= ~ZTSHADE_WIREFRAME;
        _qvStateHooks.setWFDrawMode(on);
        break;
    case ZTSTATE_ENTEXGEN: {
        static const GLenum coords[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                                         GL_TEXTURE_GEN_Q};
        unsigned int gen = 0;
        // Bit i of the mask stands for coords[i]: a mask of 3 enables S and T. Switching off
        // clears all four, whichever were on.
        if (on && g->texGen && _qvStateHooks.texGenCoords)
            gen = _qvStateHooks.texGenCoords(g->texGen);
        for (int i = 0; i < 4; i++)
            if (!on)
                glDisable(coords[i]);
            else if (gen & (1u << i))
                glEnable(coords[i]);
        break;
    }
    case ZTSTATE_ENTEXMAT:
        // Switching on makes no call here; switching off must bring back the identity, or the last
        // matrix would go on moving texture coordinates.
        if (!on && _qvStateHooks.applyIdentTMat)
            _qvStateHooks.applyIdentTMat();
        break;
    case ZTSTATE_ENTEXLOD:
        if (on) {
            if (g->texture && g->texLOD) {
                ztTexLOD *lod = g->texLOD;
                // The same object is applied again, with the state's pointer cleared first so that
                // it differs from the one being applied.
                g->texLOD = NULL;
                qvApplyAttr(qvTokenBit(ZTSTATE_TEXLOD), lod, 0);
            }
        } else if (_qvStateHooks.applyDftTLODSettings) {
            _qvStateHooks.applyDftTLODSettings();
        }
        break;
    }
}

// Common path of the enable and disable calls. With gl false it updates the flags without
// switching OpenGL features or counting; wireframe still updates its shade flags and draw mode.
// Order matters: an override ends the call before anything is marked, and the mark comes before
// the test for an unchanged value.
void setEnabled(unsigned long long en, bool on, bool gl)
{
    unsigned long long t = qvEnableToken(en);
    if (t == 0)
        return;
    // Switching off the texture matrix or the texture LOD is neither counted nor marked as a
    // modification, though it still takes effect.
    bool quiet = !on && (t == ZTSTATE_ENTEXMAT || t == ZTSTATE_ENTEXLOD);
    if (!quiet && gl)
        qvCountCall(enableStatWord(t));
    ztGeoState *g = ztCurGState;
    if (g == NULL)
        return;
    if (!qvForcing) {
        if (g->overrideMask & t)
            return;
        if (!quiet)
            qvMark(t);
    }
    int bit = qvTokenBit(t);
    // The mark above has already been made, so setting a feature to the value it has still records
    // it as modified.
    if (!qvForcing && (qvGetEnable(g, bit) != 0) == on)
        return;
    if (gl) {
        switchFeature(g, t, on);
    } else if (t == ZTSTATE_ENWIREFRAME) {
        g->shadeFlags &= ~0x20;
        if (on)
            g->shadeFlags |= ZTSHADE_WIREFRAME;
        else
            g->shadeFlags &= ~ZTSHADE_WIREFRAME;
        _qvStateHooks.setWFDrawMode(on);
    }
    qvSetEnable(g, bit, on ? 1 : 0);
    if (on)
        g->enableWord |= enableWordBit(t);
    else
        g->enableWord &= ~enableWordBit(t);
    // The draw tables follow the colour table and highlighting once the
    // flag holds its new value.
    if (t == ZTSTATE_ENCOLORTABLE || t == ZTSTATE_ENHIGHLIGHTING)
        _qvStateHooks.selectDrawFuncs();
    if (!quiet && gl)
        qvCountChange(enableStatWord(t));
}

} // namespace

extern "C" void _ztEnable(unsigned long long token) { setEnabled(token, true, true); }
extern "C" void _ztDisable(unsigned long long token) { setEnabled(token, false, true); }
extern "C" void _ztPreprocessEnable(unsigned long long token) { setEnabled(token, true, false); }
extern "C" void _ztPreprocessDisable(unsigned long long token) { setEnabled(token, false, false); }

namespace {

void publicEnable(unsigned long long token, bool on)
{
    if (!qvListOpen()) {
        setEnabled(token, on, true);
        return;
    }
    // The translated token is what gets recorded. An unknown one brings a warning here, while the
    // immediate path ignores it silently.
    unsigned long long t = qvEnableToken(token);
    if (t == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 on ? "ztEnable() Unknown token %llx\n" : "ztDisable() Unknown token %llx\n",
                 token);
        return;
    }
    qvRecordShadowed(on ? DL_ENABLE : DL_DISABLE, t, on ? 1 : 0);
}

} // namespace

extern "C" void ztEnable(unsigned long long token) { publicEnable(token, true); }
extern "C" void ztDisable(unsigned long long token) { publicEnable(token, false); }

// Light points count as fogged when fog is on now, or when the saved state has it on and marks the
// fog enable as modified, which covers fog switched off only for the moment. Either way the
// current state must hold a fog.
bool qvLightPointFogOn()
{
    const ztGeoState *g = ztCurGState, *s = ztSaveGState;
    if (g == NULL || g->fog == NULL)
        return false;
    return g->enFog || (s && (s->modifiedMask & ZTSTATE_ENFOG) && s->enFog);
}

extern "C" int ztGetEnable(unsigned long long token)
{
    ztGeoState *g = ztCurGState;
    // The range check also rejects 0 and other numbers that are not enable tokens, so the lookup
    // below gets a token inside the range.
    if (g == NULL || token < ZTEN_LIGHTING || token > ZTEN_TEXMAT)
        return -1;
    if (token == ZTEN_FOG && _ztLPointFogEnableBit)
        return qvLightPointFogOn();
    return qvGetEnable(g, qvTokenBit(qvEnableToken(token)));
}

/* ---------------- GL overrides, normalisation, multisampling ---------------- */

extern "C" void _ztGLOverride(int mode, float value)
{
    ztState *st = ztCurState;
    int v = (int)value;
    if (mode == ZTGL_TRANSPARENCY) {
        if (v == 0 || v == ZTGL_TRANSPARENCY_MSALPHA || v == ZTGL_TRANSPARENCY_BLEND) {
            if (st)
                st->transpOverride = v;
        } else {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGLOverride() Bad value %f for ZTGL_TRANSPARENCY",
                     value);
        }
    } else if (mode == ZTGL_DECAL) {
        if (v == 0 || v == ZTGL_DECAL_STENCIL || v == ZTGL_DECAL_DISPLACE) {
            if (st)
                st->decalOverride = v;
        } else {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGLOverride() Bad value %f for ZTGL_DECAL", value);
        }
    } else {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGLOverride() Bad mode value %d. Only ZTGL_TRANSPARENCY and ZTGL_DECAL "
                 "currently supported",
                 mode);
    }
}

extern "C" void ztGLOverride(int mode, float value)
{
    if (qvListOpen())
        qvRecordIntFloat(DL_GLOVERRIDE, mode, value);
    else
        _ztGLOverride(mode, value);
}

extern "C" float ztGetGLOverride(int mode)
{
    ztState *st = ztCurState;
    if (mode == ZTGL_TRANSPARENCY)
        return st ? (float)st->transpOverride : 0.0f;
    if (mode == ZTGL_DECAL)
        return st ? (float)st->decalOverride : 0.0f;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
             "ztGetGLOverride() Bad mode value %d. Only ZTGL_TRANSPARENCY and ZTGL_DECAL "
             "currently supported",
             mode);
    return -1.0f;
}

extern "C" void __ztGLNormalize(int on) { setCap(GL_NORMALIZE, on != 0); }

// Here the single underscore marks the form that can record and the double underscore the
// immediate one, one underscore more than for the modes above; _ztMSMask follows the same pattern.
extern "C" void _ztGLNormalize(int on)
{
    if (qvListOpen())
        qvRecordInt(DL_GLNORMALIZE, on);
    else
        __ztGLNormalize(on);
}

// A LOD fade's share of the samples: a fraction f covers that share of
// each pixel's samples, -f the complement of that share (the samples the
// incoming child of the same fade leaves), 1 every sample.
extern "C" void __ztMSMask(float mask)
{
    qvGfxFeatures();
    if (!_ztGetMultisample())
        return;
    // Full coverage is the same as no mask, so the feature is switched off. A NaN is treated this
    // way too, which keeps it from reaching OpenGL.
    if (mask >= 1.0f || mask <= -1.0f || isnan(mask)) {
        glSampleCoverage(1.0f, GL_FALSE);
        glDisable(GL_SAMPLE_COVERAGE);
        return;
    }
    glEnable(GL_SAMPLE_COVERAGE);
    // The sign bit is tested rather than mask < 0, so that -0.0 is the complement of 0.0: it
    // covers every sample, and 0.0 covers none. With four samples, 0.25 stands for one of them and
    // -0.25 for the other three.
    if (signbit(mask))
        glSampleCoverage(-mask, GL_TRUE);
    else
        glSampleCoverage(mask, GL_FALSE);
}

extern "C" void _ztMSMask(float mask)
{
    if (qvListOpen())
        qvRecordFloats(DL_MSMASK, 1, &mask);
    else
        __ztMSMask(mask);
}

extern "C" void _ztMultisample(void) {}

// Multisampling is in use where the current window's frame buffer has
// samples.
extern "C" int _ztGetMultisample(void)
{
    qvGfxFeatures();
    const ztWindow *w = ztCurWindow;
    return w != NULL && w->qv_getMS() > 0 ? 1 : 0;
}

extern "C" void _ztPolygonOffsetOGLglobals(float factor, float units)
{
    _ztDisplaceOGLfactor = factor;
    _ztDisplaceOGLunits = units;
}

/* ---------------- colour material ---------------- */

extern "C" void _ztConfigColorMode(int gl)
{
    ztState *st = ztCurState;
    ztGeoState *g = ztCurGState;
    if (st == NULL || g == NULL)
        return;
    int (*mode)(void *, int) = _qvStateHooks.materialColorMode;
    const float *(*colour)(void *, int) = _qvStateHooks.materialColor;
    int a = g->frontMtl && mode ? mode(g->frontMtl, 1) : 0;
    int b = g->backMtl && mode ? mode(g->backMtl, 2) : 0;
    if (a) {
        if (gl && colour)
            glColor4fv(colour(g->frontMtl, 1));
        // One glColorMaterial setting holds at a time. Equal properties are tracked on both faces;
        // if they differ, the front wins and the back is not tracked. Front GL_DIFFUSE with back
        // GL_AMBIENT thus tracks the front's diffuse colour alone.
        if (a == b) {
            if (st->colorMtlFront != b || st->colorMtlBack != b) {
                if (gl)
                    glColorMaterial(GL_FRONT_AND_BACK, (GLenum)b);
                st->colorMtlFront = st->colorMtlBack = (unsigned short)b;
            }
        } else if (st->colorMtlFront != a || st->colorMtlBack != 0) {
            if (gl)
                glColorMaterial(GL_FRONT, (GLenum)a);
            st->colorMtlFront = (unsigned short)a;
            st->colorMtlBack = 0;
        }
    } else if (!b) {
        // Neither face tracks the colour, so tracking goes off and the remembered faces are
        // cleared, which makes the next use send glColorMaterial again.
        if (st->colorMtlEnabled) {
            if (gl)
                glDisable(GL_COLOR_MATERIAL);
            st->colorMtlFront = st->colorMtlBack = 0;
            st->colorMtlEnabled = 0;
        }
        return;
    } else {
        if (gl && colour)
            glColor4fv(colour(g->backMtl, 2));
        if (st->colorMtlBack != b || st->colorMtlFront != 0) {
            if (gl)
                glColorMaterial(GL_BACK, (GLenum)b);
            st->colorMtlBack = (unsigned short)b;
            st->colorMtlFront = 0;
        }
    }
    // Enabled last: on enabling, OpenGL copies the current colour into the tracked property at
    // once, so both the colour and the property have to be in place by then.
    if (!st->colorMtlEnabled) {
        if (gl)
            glEnable(GL_COLOR_MATERIAL);
        st->colorMtlEnabled = 1;
    }
}

/* ---------------- fog scale and offset ---------------- */

extern "C" void _ztFogScale(float scale)
{
    ztGeoState *g = ztCurGState;
    if (g == NULL)
        return;
    // While forcing, the value is being put back rather than newly set, so it is not marked as
    // modified.
    if (!qvForcing)
        qvMark(ZTSTATE_FOGSCALE);
    g->fogScale = scale;
}

extern "C" void _ztFogOffset(const float offset[4])
{
    ztGeoState *g = ztCurGState;
    if (g == NULL || offset == NULL)
        return;
    if (!qvForcing)
        qvMark(ZTSTATE_FOGOFFSET);
    memcpy(g->fogOffset, offset, sizeof g->fogOffset);
}

extern "C" void ztFogScale(float scale)
{
    if (qvListOpen())
        qvRecordFloats(DL_FOGSCALE, 1, &scale);
    else
        _ztFogScale(scale);
}

extern "C" void ztFogOffset(const float offset[4])
{
    if (offset == NULL) // no offsets: nothing to set, now or recorded
        return;
    if (qvListOpen())
        qvRecordFloats(DL_FOGOFFSET, 4, offset);
    else
        _ztFogOffset(offset);
}

extern "C" float ztGetFogScale(void) { return ztCurGState ? ztCurGState->fogScale : -1.0f; }

extern "C" void ztGetFogOffset(float offset[4])
{
    // Without a current state the caller's array is left as it was, so it should hold sensible
    // values beforehand.
    if (ztCurGState && offset)
        memcpy(offset, ztCurGState->fogOffset, sizeof ztCurGState->fogOffset);
}
