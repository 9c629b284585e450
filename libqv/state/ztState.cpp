// The graphics state of a context: construction, selection, loading and
// the GL name space; the state stack (push, pop, flush, force, basic
// state, overrides) with its preprocess forms; the live-state registry
// through which destroyed objects are forgotten.
#include <ztState.h>
#include <ztDispList.h>
#include <ztModes.h>
#include <ztNotify.h>

#include "runtime/capi.h"
#include "runtime/classes.h"
#include "state/hooks.h"
#include "state/live.h"
#include "state/tokenapply.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <string.h>

#include <algorithm>
#include <vector>

ztType *ztState::classType = NULL;

ZT_EXTERN_C_BEGIN
ztState *ztCurState = NULL;
_ztGLNameSpace *ztCurGLNames = NULL;
ztVec4 *ztCurCtab = NULL;
_ztStateCounters *ztCurStateStats = NULL;
ZT_EXTERN_C_END

void ztState::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    ztGeoState::init();
    classType = _qvClassType(QV_CLASS_STATE);
}

QV_CLASS_INIT(QV_CLASS_STATE, ztState::init)

/* ---------------- live states ---------------- */

namespace {

std::vector<ztState *> &liveStates()
{
    static std::vector<ztState *> states;
    return states;
}

// Clears every attribute pointer of g equal to attr; answers whether one
// of its lights or its light model went.
bool forgetIn(ztGeoState *g, const void *attr)
{
    bool lighting = false;
    for (int bit = 0; bit <= ZTSTATE_LAST_BIT; bit++) {
        if (qvTokens[bit].kind != QV_TOK_ATTR)
            continue;
        if (qvBit(bit) == ZTSTATE_LIGHTS) {
            if (g->lights)
                for (int i = 0; i < ZT_MAX_LIGHTS; i++)
                    if (g->lights[i] == attr) {
                        g->lights[i] = NULL;
                        lighting = true;
                    }
        } else if (qvGetAttrField(g, bit) == attr) {
            qvSetAttrField(g, bit, NULL);
            lighting = lighting || qvBit(bit) == ZTSTATE_LIGHTMODEL;
        }
    }
    // The texture bookkeeping of the global levels.
    if (g->texOwnLOD == attr)
        g->texOwnLOD = NULL;
    if (g->texStateLOD == attr)
        g->texStateLOD = NULL;
    if (g->detailTex == attr)
        g->detailTex = NULL;
    return lighting;
}

} // namespace

void qvAddLiveState(ztState *s) { liveStates().push_back(s); }

const std::vector<ztState *> &qvLiveStates() { return liveStates(); }

void qvRemoveLiveState(ztState *s)
{
    std::vector<ztState *> &v = liveStates();
    v.erase(std::remove(v.begin(), v.end(), s), v.end());
}

void qvGStateChanged(const ztGeoState *g)
{
    for (ztState *s : liveStates())
        if (s->curGState == g)
            s->curGState = NULL;
    if (ztCurDList != NULL && ztCurDList->lastGState == g)
        ztCurDList->lastGState = NULL;
}

void qvForgetGState(const ztGeoState *g)
{
    for (ztState *s : liveStates()) {
        if (s->curGState == g)
            s->curGState = NULL;
        for (ztGeoState &saved : s->savedStack)
            if (saved.funcData == g) {
                saved.postFunc = NULL;
                saved.funcData = NULL;
            }
    }
}

void qvForgetGStateTable(const ztList *table)
{
    if (ztCurGStateTable == table)
        ztCurGStateTable = NULL;
    if (ztCurDList != NULL && ztCurDList->gstateTable == table)
        ztCurDList->gstateTable = NULL;
    for (ztState *s : liveStates())
        for (int i = 0; i < ZT_STATE_STACK_DEPTH; i++) {
            if (s->geoStack[i].gstateTable == table)
                s->geoStack[i].gstateTable = NULL;
            if (s->savedStack[i].gstateTable == table)
                s->savedStack[i].gstateTable = NULL;
        }
}

extern "C" void _ztStateForgetAttr(const void *attr)
{
    if (attr == NULL)
        return;
    bool wasCtab = ztCurGState && ztCurGState->colortable == attr;
    for (ztState *s : liveStates()) {
        for (int i = 0; i < ZT_STATE_STACK_DEPTH; i++) {
            // The per-vertex lighting bit of a level follows what is left.
            if (forgetIn(&s->geoStack[i], attr) && _qvStateHooks.computeLocalLighting)
                _qvStateHooks.computeLocalLighting(&s->geoStack[i]);
            forgetIn(&s->savedStack[i], attr);
        }
        if (s->glNames)
            for (int i = 0; i < ZT_MAX_LIGHTS; i++)
                if (s->glNames->lights[i] == attr)
                    s->glNames->lights[i] = NULL;
    }
    if (wasCtab)
        ztCurCtab = NULL;
}

/* ---------------- construction ---------------- */

namespace {

// ztCurCtab: the colours of the global state's colour table, or NULL.
void syncCurColours()
{
    ztGeoState *g = ztCurGState;
    ztCurCtab = g && g->colortable && _qvStateHooks.colortableColors
                    ? _qvStateHooks.colortableColors(g->colortable)
                    : NULL;
}

_ztGLNameSpace *newNameSpace()
{
    _ztGLNameSpace *ns = (_ztGLNameSpace *)ztMemory::calloc(1, sizeof(_ztGLNameSpace), NULL);
    if (ns == NULL)
        return NULL;
    ns->dlNames = new ((void *)NULL) ztList(ZTLIST_ELT_SIZE, 64);
    ns->texNames = new ((void *)NULL) ztList(ZTLIST_ELT_SIZE, 64);
    return ns;
}

// Every state using a name space holds a reference on it and on its two
// lists, so the last one to go frees all three.
void holdNameSpace(_ztGLNameSpace *ns)
{
    ztMemory::ref(ns);
    ztMemory::ref(ns->dlNames);
    ztMemory::ref(ns->texNames);
}

// Releases one holder's references; answers whether the name space is gone.
bool releaseNameSpace(_ztGLNameSpace *ns)
{
    if (ns == NULL)
        return false;
    ztList *dl = ns->dlNames, *tex = ns->texNames;
    ztMemory::unrefDelete(dl);
    ztMemory::unrefDelete(tex);
    if (ztMemory::getRef(ns) <= 1) {
        ztMemory::free(ns->objDirtyTable);
        ns->objDirtyTable = NULL;
        ns->objDirtySize = 0;
    }
    return ztMemory::unrefDelete(ns) == 1;
}

// Whether a live state other than st uses st's name space: another
// context of the share group, which keeps the group's GL objects.
bool nameSpaceShared(const ztState *st)
{
    for (const ztState *other : liveStates())
        if (other != st && other->glNames == st->glNames)
            return true;
    return false;
}

} // namespace

ztState::ztState()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    for (int i = 0; i < ZT_STATE_STACK_DEPTH; i++) {
        geoStack[i].qv_makeEmbedded();
        savedStack[i].qv_makeEmbedded();
    }
    // OpenGL starts with the identity texture matrix. Held as such by the
    // global state, it is what a geometry state's texture matrix is saved
    // against and restored to (a level that lost its matrix holds NULL,
    // which is restored as the identity too).
    geoStack[0].texMat = (ztMatrix *)&ztIdentMat;
    curGState = NULL;
    savedLevel = &savedStack[0];
    lastMatrixVersion = 0;
    lastGlobalMask = 0;
    depth = 0;
    dirtySize = ZT_DIRTY_TABLE_SIZE;
    dirtyTable = (int *)ztMemory::calloc(ZT_DIRTY_TABLE_SIZE, sizeof(int), NULL);
    lightDirtySize = ZT_DIRTY_TABLE_SIZE;
    lightDirtyTable = (int *)ztMemory::calloc(ZT_DIRTY_TABLE_SIZE, sizeof(int), NULL);
    if (dirtyTable == NULL)
        dirtySize = 0;
    if (lightDirtyTable == NULL)
        lightDirtySize = 0;
    matrixVersion = 1;
    transpOverride = 0;
    decalOverride = 0;
    pixScale = 1.0f;
    texIdLists[0] = new ((void *)NULL) ztList(ZTLIST_ELT_SIZE, 64);
    texIdLists[1] = new ((void *)NULL) ztList(ZTLIST_ELT_SIZE, 64);
    glNames = newNameSpace();
    if (glNames)
        holdNameSpace(glNames);
    colorMtlFront = colorMtlBack = GL_AMBIENT_AND_DIFFUSE;
    colorMtlEnabled = 0;
    texTarget = 0;
    lightsToDarken = 0;
    qvAddLiveState(this);
    ztCurState = this;
    ztCurGLNames = glNames;
    ztSaveGState = &savedStack[0];
    ztCurGState = &geoStack[0];
    ztCurCtab = NULL;
    ztCurGStateTable = NULL;
}

void ztState::qv_forgetCurrent()
{
    ztCurState = NULL;
    ztCurGState = NULL;
    ztSaveGState = NULL;
    ztCurCtab = NULL;
    ztCurGStateTable = NULL;
    ztInGStateFlag = 0;
    ztCurModVec = 0;
}

ztState::~ztState()
{
    qvRemoveLiveState(this);
    if (ztCurState == this) {
        qv_forgetCurrent();
        if (ztCurGLNames == glNames)
            ztCurGLNames = NULL;
    } else if (ztCurGState >= &geoStack[0] && ztCurGState < &geoStack[ZT_STATE_STACK_DEPTH]) {
        qv_forgetCurrent();
    }
    ztMemory::free(dirtyTable);
    ztMemory::free(lightDirtyTable);
    dirtyTable = lightDirtyTable = NULL;
    for (ztList *&l : texIdLists) {
        ztMemory::checkDelete(l);
        l = NULL;
    }
    _ztGLNameSpace *ns = glNames;
    glNames = NULL;
    if (releaseNameSpace(ns) && ztCurGLNames == ns)
        ztCurGLNames = NULL;
}

/* ---------------- selection ---------------- */

namespace {

// The GL lights of lights destroyed while this state's context could not
// be sent to go dark, unless a light of the state holds the slot now.
// This state is current; nothing is sent without a GL context.
void darkenLights(ztState *s)
{
    if (s->lightsToDarken == 0 || glXGetCurrentContext() == NULL)
        return;
    ztLight *const *lights = s->geoStack[s->depth].lights;
    for (int k = 0; k < ZT_MAX_LIGHTS; k++)
        if ((s->lightsToDarken & (1u << k)) && (lights == NULL || lights[k] == NULL))
            glDisable((GLenum)(GL_LIGHT0 + k));
    s->lightsToDarken = 0;
}

} // namespace

void ztState::qv_makeCurrent()
{
    ztCurState = this;
    ztCurGState = &geoStack[depth];
    ztSaveGState = savedLevel;
    ztCurGLNames = glNames;
    syncCurColours();
}

void ztState::select()
{
    if (qvListOpen()) {
        qvRecordPtr(DL_SELECTSTATE, this);
        return;
    }
    qv_select();
}

void ztState::qv_select()
{
    if (ztCurState == this) {
        // The context may have come back (a window selected again after
        // its context was released): lights destroyed meanwhile go dark.
        darkenLights(this);
        return;
    }
    qv_makeCurrent();
    darkenLights(this);
    if (_qvStateHooks.reclaimGLNames)
        _qvStateHooks.reclaimGLNames();
    ztGeoState::qv_applyTable(geoStack[depth].gstateTable);
    _qvStateHooks.selectDrawFuncs();
}

void ztState::load()
{
    if (qvListOpen()) {
        qvRecordPtr(DL_LOADSTATE, this);
        return;
    }
    qv_load(1);
}

void ztState::qv_load(int gl)
{
    qv_makeCurrent();
    if (gl) {
        darkenLights(this);
        if (_qvStateHooks.reclaimGLNames)
            _qvStateHooks.reclaimGLNames();
    }
    ztGeoState::qv_applyTable(geoStack[depth].gstateTable);
    _ztForceState(gl);
    _qvStateHooks.selectDrawFuncs();
}

void ztState::attach(ztState *other)
{
    if (other == NULL || other == this || glNames == NULL || other->glNames == glNames)
        return;
    holdNameSpace(glNames);
    _ztGLNameSpace *old = other->glNames;
    other->glNames = glNames;
    if (ztCurState == other)
        ztCurGLNames = glNames;
    if (releaseNameSpace(old) && ztCurGLNames == old)
        ztCurGLNames = NULL;
}

/* ---------------- object operations ---------------- */

int ztState::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    return this < other ? -1 : (this > other ? 1 : 0);
}

int ztState::copy(const ztMemory *)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "ztState::copy() - unimplemented\n");
    return 0;
}

extern "C" int _ztGState(ztGeoState *gstate)
{
    ZT_CHECK_ARG(gstate, ztGeoState, 0);
    if (ztCurState == NULL)
        return 0;
    return ztCurState->copy(gstate);
}

int ztState::print(unsigned int which, unsigned int level, const char *prefix, FILE *f) const
{
    if (prefix == NULL)
        prefix = "";
    if (f == NULL)
        f = stderr;
    char nested[256];
    snprintf(nested, sizeof nested, "%s        ", prefix);
    const ztGeoState *top = &geoStack[depth];
    fprintf(f, "%sztState: %p\n", prefix, (const void *)this);
    fprintf(f, "%s    stack depth: %d\n", prefix, depth);
    fprintf(f, "%s    pixel scale: %.2f\n", prefix, pixScale);
    fprintf(f, "%s    override: 0x%llx\n", prefix, top->overrideMask);
    fprintf(f, "%s    TopOfState GState: %p\n", prefix, (const void *)top);
    if (level)
        top->print(which, level, nested, f);
    fprintf(f, "%s    Current Applied GState: %p\n", prefix, (const void *)curGState);
    if (level && curGState)
        curGState->print(which, level, nested, f);
    if (level == 3) {
        fprintf(f, "%s    Saved State for Restore: %p\n", prefix, (const void *)savedLevel);
        savedLevel->print(which, level, nested, f);
    }
    return 1;
}

extern "C" ztState *ztGetCurState(void) { return ztCurState; }

/* ---------------- the state stack ---------------- */

namespace {

// Applies the values of level src for the tokens of mask, bits 0..last
// (the alpha reference alone and the highlight are not reapplied). A NULL
// attribute is skipped, or, with nullClears, cleared in the global state;
// a NULL texture matrix is applied as the identity. A NULL fog replacing
// a fog turns OpenGL's fog off: fog enabled without a fog fogs nothing.
void reapply(const ztGeoState *src, unsigned long long mask, int last, bool gl, bool nullClears)
{
    for (int bit = 0; bit <= last; bit++) {
        unsigned long long t = qvBit(bit);
        if (!(mask & t) || t == ZTSTATE_ALPHAREF || t == ZTSTATE_HIGHLIGHT)
            continue;
        if (qvTokens[bit].kind != QV_TOK_ATTR) {
            qvApplyTokenValue(src, bit, gl);
        } else if (qvGetAttrField(src, bit) != NULL || t == ZTSTATE_TEXMAT) {
            qvApplyAttrValue(src, bit, gl);
        } else if (ztCurGState) {
            if (gl && t == ZTSTATE_FOG && ztCurGState->fog != NULL)
                glDisable(GL_FOG);
            if (nullClears)
                qvSetAttrField(ztCurGState, bit, NULL);
        }
    }
}

// A draw routine switched the GL shade model: put back the one in force.
void fixShadeModel(ztGeoState *g, bool gl)
{
    if (!(g->shadeFlags & ZTSHADE_DRAW_SET))
        return;
    if (gl)
        _ztShadeModel((g->shadeFlags & ZTSHADE_FLAT) ? ZTSM_FLAT : ZTSM_GOURAUD);
    else
        g->shadeFlags &= ~ZTSHADE_DRAW_SET;
}

// A pop gives OpenGL back the shade model the level below records. Draw
// routines switch OpenGL's shade model outside the protocol, recording it
// in the level above only: flat for flat-shaded sets, smooth for sets lit
// per vertex (which marks nothing when the level asked for flat), and
// under an override of the shade model (the fill statistics force flat)
// the shade-model setter would refuse to put it back. The level above
// holds what OpenGL holds; the level below, what OpenGL held at the push.
void restoreShadeModel(const ztGeoState *upper, const ztGeoState *lower)
{
    if (upper->shadeModel == lower->shadeModel)
        return;
    glShadeModel((GLenum)lower->shadeModel);
    qvCountCall(QV_STAT_SHADEMODEL);
    qvCountChange(QV_STAT_SHADEMODEL);
}

void flushState(bool gl)
{
    ztState *st = ztCurState;
    if (st == NULL || ztCurGState == NULL)
        return;
    qvRunPendingPost(true);
    ztGeoState *g = ztCurGState, *s = ztSaveGState;
    // The fog offset and scale (bits 31, 32) come back too: the saved
    // level forgets them below, and the global state would keep the
    // geometry state's values for good.
    reapply(s, s->modifiedMask & ~g->overrideMask, ZTSTATE_LAST_BIT, gl, true);
    fixShadeModel(g, gl);
    s->modifiedMask &= g->overrideMask;
    st->curGState = NULL;
    syncCurColours();
}

void pushState(bool gl)
{
    ztState *st = ztCurState;
    if (st == NULL || ztCurGState == NULL)
        return;
    if (st->depth + 1 >= ZT_STATE_STACK_DEPTH) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztPushState() - Too many pushes.\n");
        return;
    }
    if (!ztInGStateFlag)
        flushState(gl);
    int d = st->depth;
    st->geoStack[d + 1].qv_copyLevel(&st->geoStack[d]);
    st->geoStack[d + 1].modifiedMask = 0;
    st->depth = d + 1;
    ztCurGState = &st->geoStack[d + 1];
    if (ztInGStateFlag) {
        qvRunPendingPost(true);
        ztInGStateFlag = 0;
        st->savedStack[d + 1].qv_copyLevel(&st->savedStack[d]);
    }
    st->savedLevel = ztSaveGState = &st->savedStack[d + 1];
    ztSaveGState->modifiedMask = 0;
}

void popState(bool gl)
{
    ztState *st = ztCurState;
    if (st == NULL || ztCurGState == NULL)
        return;
    if (st->depth == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztPopState() - Too many pops.\n");
        return;
    }
    if (!ztInGStateFlag)
        qvRunPendingPost(true);
    int d = st->depth;
    ztGeoState *upper = &st->geoStack[d], *lower = &st->geoStack[d - 1];
    unsigned long long mask = upper->modifiedMask | st->savedStack[d].modifiedMask;
    unsigned long long keepOverride = upper->overrideMask;
    upper->overrideMask = 0;
    reapply(lower, mask, 30, gl, false);
    upper->overrideMask = keepOverride;
    ztGeoState::qv_applyTable(lower->gstateTable);
    if (gl)
        restoreShadeModel(upper, lower);
    st->depth = d - 1;
    ztCurGState = lower;
    st->savedLevel = ztSaveGState = &st->savedStack[d - 1];
    st->curGState = NULL;
    syncCurColours();
}

void basicValues(ztGeoState *b)
{
    b->shadeModel = ZTSM_GOURAUD;
    b->alphaFunc = GL_ALWAYS;
    b->alphaRef = 0.0f;
    b->cullFace = ZTCF_OFF;
    b->transparency = ZTTR_OFF;
    b->antialias = ZTAA_OFF;
    b->decal = ZTDECAL_OFF;
}

} // namespace

extern "C" void _ztFlushState(void) { flushState(true); }
extern "C" void _ztPreprocessFlushState(void) { flushState(false); }
extern "C" void _ztPushState(void) { pushState(true); }
extern "C" void _ztPreprocessPushState(void) { pushState(false); }
extern "C" void _ztPopState(void) { popState(true); }
extern "C" void _ztPreprocessPopState(void) { popState(false); }

extern "C" void _ztBasicState(void)
{
    if (ztCurGState == NULL)
        return;
    static const int offs[] = {ZTEN_FOG,          ZTEN_LIGHTING,    ZTEN_TEXTURE,
                               ZTEN_WIREFRAME,    ZTEN_COLORTABLE,  ZTEN_HIGHLIGHTING,
                               ZTEN_LPOINTSTATE,  ZTEN_TEXGEN,      ZTEN_TEXLOD,
                               ZTEN_TEXMAT};
    for (int en : offs)
        _ztDisable(en);
    _ztShadeModel(ZTSM_GOURAUD);
    _ztAlphaFunc(0.0f, GL_ALWAYS);
    _ztCullFace(ZTCF_OFF);
    _ztTransparency(ZTTR_OFF);
    if (!(qvGfxFeatures() & QV_GFX_MULTISAMPLE))
        _ztAntialias(ZTAA_OFF);
    _ztDecal(ZTDECAL_OFF);
}

extern "C" void _ztPreprocessBasicState(void)
{
    if (ztCurGState == NULL)
        return;
    static const int offs[] = {ZTEN_FOG,        ZTEN_LIGHTING,   ZTEN_TEXTURE,
                               ZTEN_WIREFRAME,  ZTEN_COLORTABLE, ZTEN_HIGHLIGHTING,
                               ZTEN_LPOINTSTATE, ZTEN_TEXGEN};
    for (int en : offs)
        _ztPreprocessDisable(en);
    ztGeoState basic;
    basicValues(&basic);
    unsigned long long modes[] = {ZTSTATE_SHADEMODEL, ZTSTATE_ALPHAFUNC,   ZTSTATE_CULLFACE,
                                  ZTSTATE_TRANSPARENCY, ZTSTATE_ANTIALIAS, ZTSTATE_DECAL};
    for (unsigned long long t : modes)
        if (t != ZTSTATE_ANTIALIAS || !(qvGfxFeatures() & QV_GFX_MULTISAMPLE))
            qvApplyTokenValue(&basic, qvTokenBit(t), false);
    ztCurGState->shadeFlags &= ~(ZTSHADE_DRAW_SET | ZTSHADE_FLAT);
}

extern "C" void _ztForceState(int gl)
{
    ztState *st = ztCurState;
    if (st == NULL || ztCurGState == NULL)
        return;
    flushState(gl != 0);
    if (st->dirtyTable)
        memset(st->dirtyTable, 0, (size_t)st->dirtySize * sizeof(int));
    if (st->lightDirtyTable)
        memset(st->lightDirtyTable, 0, (size_t)st->lightDirtySize * sizeof(int));
    // The objects of the name space count as not yet defined too, unless
    // another context of the share group holds them (a window joining or
    // reopening in the group takes over what the group holds).
    _ztGLNameSpace *ns = st->glNames;
    if (gl && ns && ns->objDirtyTable && !nameSpaceShared(st))
        memset(ns->objDirtyTable, 0, (size_t)ns->objDirtySize * sizeof(int));
    ztGeoState *g = ztCurGState;
    unsigned long long mask = g->modifiedMask;
    g->modifiedMask = 0x7fffffffULL;
    if (gl) {
        qvForcing = true;
        g->qv_load();
        qvForcing = false;
    } else {
        g->qv_preprocess();
    }
    ztCurGState->modifiedMask = mask;
    if (!gl)
        return;
    if (st->colorMtlEnabled) {
        unsigned short fr = st->colorMtlFront, bk = st->colorMtlBack;
        if (fr && fr == bk)
            glColorMaterial(GL_FRONT_AND_BACK, fr);
        else if (fr)
            glColorMaterial(GL_FRONT, fr);
        else if (bk)
            glColorMaterial(GL_BACK, bk);
        glEnable(GL_COLOR_MATERIAL);
    } else {
        glDisable(GL_COLOR_MATERIAL);
    }
    if (st->texTarget)
        glEnable(st->texTarget);
}

extern "C" void _ztOverride(unsigned long long mask, int on)
{
    if (ztCurGState == NULL)
        return;
    if (on == 1)
        ztCurGState->overrideMask |= mask;
    else
        ztCurGState->overrideMask &= ~mask;
    // Values of the last applied geometry state may have been, or may now
    // be, kept out: it is applied in full next time (as a recorded
    // override makes the next geometry state recorded in full).
    if (mask != 0 && ztCurState != NULL)
        ztCurState->curGState = NULL;
}

extern "C" unsigned long long ztGetOverride(void)
{
    return ztCurGState ? ztCurGState->overrideMask : 0;
}

extern "C" void ztGetState(ztGeoState *dst)
{
    ZT_CHECK_ARG(dst, ztGeoState);
    if (dst && ztCurGState)
        dst->copy(ztCurGState);
}

/* ---------------- public forms ---------------- */

extern "C" void ztBasicState(void)
{
    if (qvListOpen())
        qvRecordStateOp(DL_BASICSTATE);
    else
        _ztBasicState();
    qvCountState(QV_STAT_BASIC);
}

extern "C" void ztPushState(void)
{
    if (qvListOpen())
        qvRecordStateOp(DL_PUSHSTATE);
    else
        _ztPushState();
    qvCountState(QV_STAT_PUSH);
}

extern "C" void ztPopState(void)
{
    if (qvListOpen())
        qvRecordStateOp(DL_POPSTATE);
    else
        _ztPopState();
    qvCountState(QV_STAT_POP);
}

extern "C" void ztFlushState(void)
{
    if (qvListOpen())
        qvRecordStateOp(DL_FLUSHSTATE);
    else
        _ztFlushState();
    qvCountState(QV_STAT_FLUSH);
}

extern "C" void ztOverride(unsigned long long mask, int on)
{
    if (qvListOpen())
        qvRecordOverride(mask, on);
    else
        _ztOverride(mask, on);
}
