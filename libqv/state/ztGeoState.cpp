// Geometry states: the token vocabulary, queries, attributes and their
// references, comparison, copy and print. How a geometry state reaches
// OpenGL is in apply.cpp.
#include <ztGeoState.h>
#include <ztState.h>
#include <ztModes.h>
#include <ztNotify.h>

#include "runtime/classes.h"
#include "runtime/heldback.h"
#include "state/hooks.h"
#include "state/live.h"

#include <GL/gl.h>
#include <string.h>

// Holds per-state copies of drawing settings, where modifiedMask says which tokens a state sets
// itself and which it inherits. The setters write a field, mark its bit and report the change
// through qvGStateChanged; the getCur family looks at the state itself first, then at the shared
// globals ztSaveGState and ztCurGState. Attributes are reference counted by the holder unless
// noRefs is set, and copy, the destructor and the setters have to keep those counts balanced. The
// apply and load calls either record into an open display list or act at once.
ztType *ztGeoState::classType = NULL;

ZT_EXTERN_C_BEGIN
ztGeoState *ztCurGState = NULL;
ztGeoState *ztSaveGState = NULL;
unsigned long long ztCurModVec = 0;
unsigned long long ztInGStateFlag = 0;
// Written by applyTable and qv_applyTable, and read by the two table getters at the end, which
// therefore follow the table applied or recorded last.
ztList *ztCurGStateTable = NULL;
ZT_EXTERN_C_END

void ztGeoState::init()
{
    // A second call finds classType set and leaves, so init may be reached both from class
    // registration and from a constructor that runs early.
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_GEO_STATE);
}

QV_CLASS_INIT(QV_CLASS_GEO_STATE, ztGeoState::init)

namespace {

// Gives ztMemory::ref the same signature as dropRef, so that qv_refGState can take or release a
// whole state's references with one walk.
int holdRef(void *p) { return ztMemory::ref(p); }

// Releases a held attribute. The attribute classes forget themselves in
// every context state when they are destroyed; texture matrices and decal
// planes are plain objects that cannot, so the holder that destroyed one
// makes every state forget it.
int dropRef(void *p)
{
    int gone = ztMemory::unrefDelete(p);
    if (gone == 1)
        _ztStateForgetAttr(p);
    return gone;
}

const char *const onoff[] = {"OFF", "ON"};
// nameOf uses the mode value itself as the index, so the entries of these tables must stay in the
// numeric order of their constants.
const char *const aaModes[] = {"ZTAA_OFF",    "ZTAA_ON",             "ZTAA_MSPOINT",
                               "ZTAA_MSAREA", "ZTAA_MSCENTER_POINT", "ZTAA_SMOOTH"};
const char *const transpModes[] = {"ZTTR_OFF",         "ZTTR_ON",       "ZTTR_FAST",
                                   "ZTTR_HIGH_QUALITY", "ZTTR_BLEND_ALPHA", "ZTTR_MS_ALPHA",
                                   "ZTTR_MS_ALPHA_MASK"};
const char *const transpModesNoOcclude[] = {
    "ZTTR_OFF | ZTTR_NO_OCCLUDE",          "ZTTR_ON | ZTTR_NO_OCCLUDE",
    "ZTTR_FAST | ZTTR_NO_OCCLUDE",         "ZTTR_HIGH_QUALITY | ZTTR_NO_OCCLUDE",
    "ZTTR_BLEND_ALPHA | ZTTR_NO_OCCLUDE",  "ZTTR_MS_ALPHA | ZTTR_NO_OCCLUDE",
    "ZTTR_MS_ALPHA_MASK | ZTTR_NO_OCCLUDE"};
// Value 1 has no name of its own; its filler entry keeps the later names at the index equal to
// their value.
const char *const decalModes[] = {"ZTDECAL_OFF",
                                  "UNKNOWN",
                                  "ZTDECAL_LAYER",
                                  "ZTDECAL_BASE",
                                  "ZTDECAL_BASE_FAST",
                                  "ZTDECAL_BASE_HIGH_QUALITY",
                                  "ZTDECAL_BASE_STENCIL",
                                  "ZTDECAL_BASE_DISPLACE",
                                  "ZTDECAL_LAYER_FAST",
                                  "ZTDECAL_LAYER_HIGH_QUALITY",
                                  "ZTDECAL_LAYER_STENCIL",
                                  "ZTDECAL_LAYER_DISPLACE",
                                  "ZTDECAL_LAYER_DISPLACE_AWAY"};

// N comes from the array type, so a longer table widens the check by itself. A value equal to N or
// above gives "UNKNOWN" instead of reading past the table.
template <size_t N> const char *nameOf(const char *const (&names)[N], unsigned int v)
{
    return v < N ? names[v] : "UNKNOWN";
}

const char *cullName(unsigned int v)
{
    switch (v) {
    case ZTCF_OFF: return "ZTCF_OFF";
    case ZTCF_FRONT: return "ZTCF_FRONT";
    case ZTCF_BACK: return "ZTCF_BACK";
    }
    return "UNKNOWN";
}

const char *shadeName(unsigned int v)
{
    switch (v) {
    case ZTSM_FLAT: return "ZTSM_FLAT";
    case ZTSM_GOURAUD: return "ZTSM_GOURAUD";
    }
    return "UNKNOWN";
}

// The level whose value is in force for a token this geometry state
// does not set: the saved level while it holds the token, else the
// global state; NULL without a current context.
const ztGeoState *levelInForce(unsigned long long bits)
{
    // This test comes before the one for the saved level, so a saved level alone never supplies a
    // value.
    if (ztCurGState == NULL)
        return NULL;
    if (ztSaveGState && (ztSaveGState->modifiedMask & bits))
        return ztSaveGState;
    return ztCurGState;
}

// Values that are neither less nor greater than each other, a NaN among them, give 0.
int cmpFloat(float a, float b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Orders two attributes by content where it can: the same pointer gives 0, NULL sorts before any
// object, and distinct objects with equal content also give 0 through their own compare.
int cmpObjects(const void *a, const void *b)
{
    if (a == b)
        return 0;
    if (a == NULL)
        return -1;
    if (b == NULL)
        return 1;
    const ztMemory *ma = ztMemory::getMemory(a), *mb = ztMemory::getMemory(b);
    // A pointer that getMemory does not recognise has no compare to call, so the address decides
    // and such a pair never counts as equal.
    if (ma == NULL || mb == NULL)
        return a < b ? -1 : 1;
    int r = ma->compare(mb);
    // Narrows the result to -1, 0 or 1, so callers can return it unchanged whatever size of number
    // the class's compare gives.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

} // namespace

/* ---------------- construction ---------------- */

void ztGeoState::qv_construct()
{
    // A state built before its class was set up sets it up here, but only when the parent class is
    // ready. Otherwise classType stays NULL and that is what setType receives.
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    // With no bit set, every token inherits. The defaults below are still what getMode and getVal
    // return, as those read the fields without looking at the mask.
    modifiedMask = 0;
    overrideMask = 0;
    lights = NULL;
    lightModel = NULL;
    frontMtl = backMtl = NULL;
    texture = NULL;
    texEnv = NULL;
    texGen = NULL;
    texLOD = NULL;
    texOwnLOD = NULL;
    texStateLOD = NULL;
    detailTex = NULL;
    texMat = NULL;
    lpState = NULL;
    colortable = NULL;
    fog = NULL;
    highlight = NULL;
    gstateTable = NULL;
    decalPlane = NULL;
    alphaRef = 0.0f;
    shadeFlags = 0;
    dlUncached = 0;
    noRefs = 0;
    cullFace = transparency = decal = antialias = 0;
    shadeModel = ZTSM_GOURAUD;
    alphaFunc = GL_ALWAYS;
    enLighting = enLPointState = enFog = 0;
    fogScale = 1.0f;
    fogOffset[0] = fogOffset[1] = fogOffset[2] = fogOffset[3] = 0.0f;
    enWireframe = enHighlighting = enColortable = enTexture = enTexGen = enTexLOD = enTexMat = 0;
    enableWord = 0;
    preFunc = postFunc = NULL;
    funcData = NULL;
}

ztGeoState::ztGeoState() { qv_construct(); }

ztGeoState::~ztGeoState()
{
    // This runs while the fields are still intact. The references are dropped next, and the light
    // array is freed last because qv_refGState walks it.
    qvForgetGState(this);
    if (!noRefs)
        qv_refGState(dropRef);
    ztMemory::free(lights);
    lights = NULL;
}

// A state deleted from a callback of the frame loop may still be named
// by what the frame has culled and not yet drawn.
void ztGeoState::destroy()
{
    // When the destruction is held back, this call deletes nothing and the object stays valid for
    // the frame that still names it.
    if (!qvDestructionHeld(this))
        ztObject::destroy();
}

// Turns the state into one that borrows its attributes: with noRefs set, neither the setters nor
// the destructor touch a count. Call it before any attribute is set, since references taken
// earlier would no longer be released.
void ztGeoState::qv_makeEmbedded()
{
    qv_setArenaIndex(ZT_ARENA_FIXED);
    noRefs = 1;
    // The array is made up front so that qv_copyLevel, which never allocates, has somewhere to put
    // the lights.
    if (lights == NULL)
        lights = (ztLight **)ztMemory::calloc(ZT_MAX_LIGHTS, sizeof(ztLight *), NULL);
}

// Copies the value fields as one block of memory and changes no reference count. A caller that
// owns references must settle them itself, as copy does before it comes here.
void ztGeoState::qv_copyLevel(const ztGeoState *src)
{
    if (src == this)
        return;
    // The block copy overwrites these two members as well. Without saving them, both states would
    // own one light array and this one would take over the source's rule for counting.
    ztLight **own = lights;
    unsigned char embedded = noRefs;
    // The value fields lie from modifiedMask to funcData, in that order.
    char *first = (char *)&modifiedMask;
    // The length runs to the end of funcData, so a field declared inside that range is copied
    // without further work. One that must stay private to each state has to be saved and restored
    // like lights.
    size_t n = (size_t)((char *)(&funcData + 1) - first);
    memcpy(first, (const char *)&src->modifiedMask, n);
    noRefs = embedded;
    lights = own;
    // A source without an array clears each slot, so no light of the previous contents stays
    // behind. If this state has no array, the lights are left out.
    if (lights) {
        for (int i = 0; i < ZT_MAX_LIGHTS; i++)
            lights[i] = src->lights ? src->lights[i] : NULL;
    }
}

void ztGeoState::qv_updateUncached()
{
    // Either callback sets the mark; without one, it depends on the highlight token alone. It is a
    // stored result, so whatever changes the callbacks or that token has to call this again, as
    // setAttr, setInherit and setFuncs do.
    dlUncached = (preFunc || postFunc) ? 1 : ((modifiedMask & ZTSTATE_HIGHLIGHT) != 0);
}

// Applies fn to each attribute the state holds, going by the pointers and not by modifiedMask. For
// example, setInherit on the fog token clears the bit but leaves the fog pointer and its
// reference, and a walk by mask would then never release it.
void ztGeoState::qv_refGState(int (*fn)(void *))
{
    if (lights)
        for (int i = 0; i < ZT_MAX_LIGHTS; i++)
            if (lights[i])
                fn(lights[i]);
    // A new counted attribute must be added to this list, or copy and the destructor will leave
    // its count alone. texOwnLOD, texStateLOD and detailTex are not in it, so this walk takes no
    // reference for them.
    void *attrs[] = {lightModel, frontMtl, backMtl, texture, texEnv, colortable, fog,
                     highlight,  lpState,  texGen,  texMat,  texLOD, decalPlane};
    for (void *a : attrs)
        if (a)
            fn(a);
}

/* ---------------- modes ---------------- */

void ztGeoState::setMode(unsigned long long token, int value)
{
    int kind = qvTokenKind(token);
    if (kind == QV_TOK_ENABLE) {
        qvSetEnable(this, qvTokenBit(token), (unsigned char)value);
    } else if (kind == QV_TOK_MODE) {
        qvSetModeField(this, qvTokenBit(token), (unsigned short)value);
    } else if (token == ZTSTATE_ALPHAREF) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoState::setMode of ZTSTATE_ALPHAREF is obsolete -- use ztGStateVal "
                 "with float in [0,1].");
        // The old integer form runs from 0 to 255, so 51 becomes 0.2. The token is then replaced
        // because the reference has no mask bit of its own in use here: it is in force together
        // with the alpha function.
        alphaRef = (float)value / 255.0f;
        token = ZTSTATE_ALPHAFUNC;
    } else {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoState::setMode() Unknown mode 0x%llx.", token);
        return;
    }
    modifiedMask |= token;
    qvGStateChanged(this);
}

// Reads a mode from its enable or mode field. The token must be a valid one, since its bit number
// indexes qvTokens without a check; the callers test isModeToken first or pass tokens from a fixed
// list.
static int modeOf(const ztGeoState *g, unsigned long long token)
{
    int b = qvTokenBit(token);
    return qvTokens[b].kind == QV_TOK_ENABLE ? qvGetEnable(g, b) : qvGetModeField(g, b);
}

static bool isModeToken(unsigned long long token)
{
    int kind = qvTokenKind(token);
    return kind == QV_TOK_ENABLE || kind == QV_TOK_MODE;
}

// Returns the stored value even when the token is inherited; getCurMode is the one that looks
// further.
int ztGeoState::getMode(unsigned long long token) const
{
    if (isModeToken(token))
        return modeOf(this, token);
    if (token == ZTSTATE_ALPHAREF) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoSate::getMode of ZTSTATE_ALPHAREF is obsolete -- use ztGetGStateVal.");
        // The conversion cuts off the fraction, so a reference of 0.5 gives 127.5 and returns 127.
        return (int)(alphaRef * 255.0f);
    }
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoState::getMode() Unknown mode 0x%llx.", token);
    return -1;
}

int ztGeoState::getCurMode(unsigned long long token) const
{
    if (token == ZTSTATE_ALPHAREF) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoSate::getCurMode of ZTSTATE_ALPHAREF is obsolete -- use ztGetGStateVal.");
        float ref = getCurVal(ZTSTATE_ALPHAREF);
        // getCurVal reports a missing value as -1.0, which has to be caught before scaling or it
        // would come back as -255.
        return ref < 0.0f ? -1 : (int)(ref * 255.0f);
    }
    if (!isModeToken(token)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoState::getCurMode() Unknown mode 0x%llx.",
                 token);
        return -1;
    }
    // This state's own value wins over both global levels. The result is -1 when the token is
    // inherited and there is no current state to ask.
    if (modifiedMask & token)
        return modeOf(this, token);
    const ztGeoState *g = levelInForce(token);
    return g ? modeOf(g, token) : -1;
}

// Answers what the pair would give without looking at the global levels: this state's value if it
// sets the token, else the one set by other, else -1. A NULL other counts as setting nothing.
int ztGeoState::getCombinedMode(unsigned long long token, const ztGeoState *other) const
{
    if (token == ZTSTATE_ALPHAREF) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoSate::getCombinedMode of ZTSTATE_ALPHAREF is obsolete -- use "
                 "ztGetGStateVal.");
        if (modifiedMask & ZTSTATE_ALPHAFUNC)
            return (int)(alphaRef * 255.0f);
        if (other && (other->modifiedMask & ZTSTATE_ALPHAREF))
            return (int)(other->alphaRef * 255.0f);
        return -1;
    }
    if (!isModeToken(token)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoState::getCombinedMode() Unknown mode 0x%llx.", token);
        return -1;
    }
    if (modifiedMask & token)
        return modeOf(this, token);
    if (other && (other->modifiedMask & token))
        return modeOf(other, token);
    return -1;
}

/* ---------------- values ---------------- */

void ztGeoState::setVal(unsigned long long token, float value)
{
    if (token == ZTSTATE_ALPHAREF) {
        alphaRef = value;
        // The alpha function's bit covers both fields, so setting only a reference also puts the
        // stored alphaFunc in force, which is GL_ALWAYS in a state where it was never set.
        modifiedMask |= ZTSTATE_ALPHAFUNC;
    } else if (token == 0) {
        // Token 0 means the fog scale in the single-value calls, while the multi-value calls use
        // the same 0 for the fog offset.
        fogScale = value;
        modifiedMask |= ZTSTATE_FOGSCALE;
    } else {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoState::setVal() Unknown mode 0x%llx.", token);
        return;
    }
    qvGStateChanged(this);
}

float ztGeoState::getVal(unsigned long long token) const
{
    if (token == ZTSTATE_ALPHAREF)
        return alphaRef;
    if (token == 0)
        return fogScale;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoState::getVal() Unknown mode 0x%llx.", token);
    return -1.0f;
}

float ztGeoState::getCurVal(unsigned long long token) const
{
    // Finds the mask bit that governs the value, since neither accepted token is itself the bit to
    // test: the reference goes by ZTSTATE_ALPHAFUNC and token 0 by ZTSTATE_FOGSCALE.
    unsigned long long bit;
    if (token == ZTSTATE_ALPHAREF)
        bit = ZTSTATE_ALPHAFUNC;
    else if (token == 0)
        bit = ZTSTATE_FOGSCALE;
    else {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoState::getCurVal() Unknown mode 0x%llx.",
                 token);
        return -1.0f;
    }
    // The same search as for modes: this state if it sets the bit, else the saved level, else the
    // current one.
    const ztGeoState *g = (modifiedMask & bit) ? this : levelInForce(bit);
    if (g == NULL)
        return -1.0f;
    return token == 0 ? g->fogScale : g->alphaRef;
}

float ztGeoState::getCombinedVal(unsigned long long token, const ztGeoState *other) const
{
    if (token == ZTSTATE_ALPHAREF) {
        if (modifiedMask & ZTSTATE_ALPHAFUNC)
            return alphaRef;
        if (other && (other->modifiedMask & ZTSTATE_ALPHAREF))
            return other->alphaRef;
        return -1.0f;
    }
    if (token == 0)
        return (modifiedMask & ZTSTATE_FOGSCALE) ? fogScale : -1.0f;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoState::getCombinedVal() Unknown mode 0x%llx.",
             token);
    return -1.0f;
}

/* ---------------- multi-values ---------------- */

void ztGeoState::setMultiVal(unsigned long long token, const float *values)
{
    if (token != 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoState::setMultiVal() Unknown attribute 0x%llx.", token);
        return;
    }
    // Copies the whole fogOffset array, so values must point to four floats.
    memcpy(fogOffset, values, sizeof fogOffset);
    modifiedMask |= ZTSTATE_FOGOFFSET;
    qvGStateChanged(this);
}

int ztGeoState::getMultiVal(unsigned long long token, float *values) const
{
    if (token != 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoState::getMultiVal() Unknown attribute 0x%llx.", token);
        return -1;
    }
    memcpy(values, fogOffset, sizeof fogOffset);
    // The result is the number of floats written. On an unknown token it is -1 and the caller's
    // array is left as it was.
    return 4;
}

int ztGeoState::getCurMultiVal(unsigned long long token, float *values) const
{
    if (token != 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoState::getCurMultiVal() Unknown attribute 0x%llx.", token);
        return -1;
    }
    const ztGeoState *g =
        (modifiedMask & ZTSTATE_FOGOFFSET) ? this : levelInForce(ZTSTATE_FOGOFFSET);
    // With no level to ask, values is not written, so the caller must check for -1 before using
    // the array.
    if (g == NULL)
        return -1;
    memcpy(values, g->fogOffset, sizeof fogOffset);
    return 4;
}

// Only this state's own offset counts: the other state is accepted but not consulted, and an
// inherited offset gives -1.
int ztGeoState::getCombinedMultiVal(unsigned long long token, float *values,
                                    const ztGeoState *) const
{
    if (token != 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoState::getCombinedMultiVal() Unknown attribute 0x%llx.", token);
        return -1;
    }
    if (!(modifiedMask & ZTSTATE_FOGOFFSET))
        return -1;
    memcpy(values, fogOffset, sizeof fogOffset);
    return 4;
}

/* ---------------- attributes ---------------- */

void ztGeoState::qv_setLights(ztLight **array)
{
    if (array == NULL) {
        if (lights && !noRefs)
            for (int i = 0; i < ZT_MAX_LIGHTS; i++)
                if (lights[i])
                    dropRef(lights[i]);
        ztMemory::free(lights);
        lights = NULL;
        modifiedMask &= ~ZTSTATE_LIGHTS;
        return;
    }
    // The new lights are referenced before the held ones are released,
    // so a light in both arrays survives.
    ztLight *fresh[ZT_MAX_LIGHTS];
    // Working from a local copy keeps the list intact even if the caller passes this state's own
    // array. A light held once that is in both sets goes from one reference to two and back to
    // one.
    memcpy(fresh, array, sizeof fresh);
    if (!noRefs) {
        for (ztLight *l : fresh)
            if (l)
                holdRef(l);
        // The array's lights are held whenever the array exists, even
        // after the token was made to inherit.
        if (lights)
            for (int i = 0; i < ZT_MAX_LIGHTS; i++)
                if (lights[i])
                    dropRef(lights[i]);
    }
    if (lights == NULL) {
        lights = (ztLight **)ztMemory::calloc(ZT_MAX_LIGHTS, sizeof(ztLight *), getArena());
        // There was no old array in this case, so no old light was released. Handing back the
        // references just taken leaves the counts as they were before the call.
        if (lights == NULL) {
            if (!noRefs)
                for (ztLight *l : fresh)
                    if (l)
                        dropRef(l);
            modifiedMask &= ~ZTSTATE_LIGHTS;
            return;
        }
    }
    memcpy(lights, fresh, sizeof fresh);
    modifiedMask |= ZTSTATE_LIGHTS;
}

// Replaces one attribute and moves the reference with it. NULL clears the field and makes the
// token inherit, so a set bit always comes with a non-NULL attribute here.
void ztGeoState::setAttr(unsigned long long token, void *attr)
{
    if (qvTokenKind(token) != QV_TOK_ATTR) {
        if (__builtin_popcount((unsigned int)token) > 1)
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztGeoState::setAttr() Attribute 0x%llx is invalid.Only one attribute "
                     "allowed per call.",
                     token);
        else
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoState::setAttr() Unknown attribute 0x%llx.",
                     token);
        return;
    }
    int bit = qvTokenBit(token);
    // Reported before the light branch, which returns early and would otherwise leave the change
    // unannounced.
    qvGStateChanged(this);
    if (token == ZTSTATE_LIGHTS) {
        qv_setLights((ztLight **)attr);
        return;
    }
    void *old = qvGetAttrField(this, bit);
    // The new attribute is held before the old one is dropped. Setting the same object again when
    // this state has its only reference takes the count from 1 to 2 and back to 1; the other order
    // would delete it in between.
    if (!noRefs) {
        if (attr)
            holdRef(attr);
        if (old)
            dropRef(old);
    }
    qvSetAttrField(this, bit, attr);
    if (attr)
        modifiedMask |= token;
    else
        modifiedMask &= ~token;
    // Tells the material which side it now serves, 1 for front and 2 for back. The hook may be
    // absent, and clearing a material calls nothing.
    if (token == ZTSTATE_FRONTMTL || token == ZTSTATE_BACKMTL) {
        if (attr && _qvStateHooks.materialSetSide)
            _qvStateHooks.materialSetSide(attr, token == ZTSTATE_FRONTMTL ? 1 : 2);
    } else if (token == ZTSTATE_HIGHLIGHT) {
        qv_updateUncached();
    }
}

// Returns the field whether or not the token is set, so after setInherit it still gives the
// attribute this state keeps holding.
void *ztGeoState::getAttr(unsigned long long token) const
{
    if (qvTokenKind(token) != QV_TOK_ATTR) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoState::getAttr() Unknown attribute %llx.", token);
        return NULL;
    }
    return qvGetAttrField(this, qvTokenBit(token));
}

void *ztGeoState::getCurAttr(unsigned long long token) const
{
    if (qvTokenKind(token) != QV_TOK_ATTR) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoState::getCurAttr() Unknown attribute 0x%llx.",
                 token);
        return NULL;
    }
    const ztGeoState *g = (modifiedMask & token) ? this : levelInForce(token);
    // NULL can mean that there is no current state or that the level in force has no such
    // attribute; the caller cannot tell the two apart.
    return g ? qvGetAttrField(g, qvTokenBit(token)) : NULL;
}

void *ztGeoState::getCombinedAttr(unsigned long long token, const ztGeoState *other) const
{
    if (qvTokenKind(token) != QV_TOK_ATTR) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoState::getCombinedAttr() Unknown attribute 0x%llx.", token);
        return NULL;
    }
    int bit = qvTokenBit(token);
    if (modifiedMask & token)
        return qvGetAttrField(this, bit);
    if (other && (other->modifiedMask & token))
        return qvGetAttrField(other, bit);
    return NULL;
}

// Clears bits only. Values and attributes stay in their fields, and the references stay held until
// the attribute is replaced or the state is destroyed.
void ztGeoState::setInherit(unsigned long long mask)
{
    modifiedMask &= ~mask;
    qv_updateUncached();
    qvGStateChanged(this);
}

// The callbacks have no token, so setInherit does not remove them; passing NULL for both does. The
// data pointer is stored as given and is not freed by the destructor.
void ztGeoState::setFuncs(ztGStateFuncType pre, ztGStateFuncType post, void *data)
{
    preFunc = pre;
    postFunc = post;
    funcData = data;
    qv_updateUncached();
    qvGStateChanged(this);
}

// Each output pointer may be NULL when the caller does not want that part.
void ztGeoState::getFuncs(ztGStateFuncType *pre, ztGStateFuncType *post, void **data) const
{
    if (pre)
        *pre = preFunc;
    if (post)
        *post = postFunc;
    if (data)
        *data = funcData;
}

// Makes a state that sets the plain modes explicitly and inherits every attribute. Attributes set
// earlier are not released: their pointers and references stay, only their bits are gone.
void ztGeoState::makeBasic()
{
    modifiedMask = 0;
    static const unsigned long long offs[] = {
        ZTSTATE_ENFOG,          ZTSTATE_ENLIGHTING,    ZTSTATE_ENTEXTURE, ZTSTATE_ENWIREFRAME,
        ZTSTATE_ENCOLORTABLE,   ZTSTATE_ENHIGHLIGHTING, ZTSTATE_ENLPOINTSTATE,
        ZTSTATE_ENTEXGEN,       ZTSTATE_ENTEXLOD,      ZTSTATE_ENTEXMAT};
    for (unsigned long long t : offs)
        setMode(t, 0);
    setMode(ZTSTATE_SHADEMODEL, ZTSM_GOURAUD);
    setMode(ZTSTATE_ALPHAFUNC, GL_ALWAYS);
    setMode(ZTSTATE_CULLFACE, ZTCF_OFF);
    setMode(ZTSTATE_TRANSPARENCY, ZTTR_OFF);
    setMode(ZTSTATE_DECAL, ZTDECAL_OFF);
    // With multisampling available the antialias token stays unset, so the mode already in force
    // goes on applying.
    if (!(qvGfxFeatures() & QV_GFX_MULTISAMPLE))
        setMode(ZTSTATE_ANTIALIAS, ZTAA_OFF);
    setVal(ZTSTATE_ALPHAREF, 0.0f);
    setVal(0, 1.0f);
}

/* ---------------- compare and copy ---------------- */

int ztGeoState::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztGeoState *o = static_cast<const ztGeoState *>(other);
    // States that set different tokens differ at once. Past this point one mask describes both
    // sides, which is why the tests below look only at m.
    if (modifiedMask != o->modifiedMask)
        return modifiedMask < o->modifiedMask ? -1 : 1;
    unsigned long long m = modifiedMask;

    // Lights are compared as a set, without regard to their slots, so A, B in one state matches B,
    // A in the other. A missing array counts as zero lights.
    if ((m & ZTSTATE_LIGHTS) && lights != o->lights) {
        int na = 0, nb = 0;
        for (int i = 0; i < ZT_MAX_LIGHTS; i++) {
            na += lights && lights[i];
            nb += o->lights && o->lights[i];
        }
        if (na != nb)
            return na < nb ? -1 : 1;
        // Each light of the other state can be matched once. Without these marks A, A would pass
        // against A, B, as both hold two lights and A is found both times.
        bool used[ZT_MAX_LIGHTS] = {};
        for (int i = 0; lights && i < ZT_MAX_LIGHTS; i++) {
            if (!lights[i])
                continue;
            bool found = false;
            for (int j = 0; o->lights && j < ZT_MAX_LIGHTS && !found; j++)
                if (!used[j] && o->lights[j] && cmpObjects(lights[i], o->lights[j]) == 0)
                    used[j] = found = true;
            if (!found)
                return this < o ? -1 : 1;
        }
    }
    const unsigned long long objs1[] = {ZTSTATE_LIGHTMODEL, ZTSTATE_FRONTMTL, ZTSTATE_BACKMTL};
    for (unsigned long long t : objs1)
        if ((m & t) && (r = cmpObjects(qvGetAttrField(this, qvTokenBit(t)),
                                       qvGetAttrField(o, qvTokenBit(t)))) != 0)
            return r;
    if ((m & ZTSTATE_TEXTURE) && texture != o->texture) {
        if (o->texture == NULL)
            return 1;
        if (texture == NULL)
            return -1;
        ztType *ta = ztMemory::getType(texture), *tb = ztMemory::getType(o->texture);
        if (ta != tb)
            return ta < tb ? -1 : 1; // type records lie in registration order
        if ((r = cmpObjects(texture, o->texture)) != 0)
            return r;
    }
    const unsigned long long objs2[] = {ZTSTATE_TEXENV,     ZTSTATE_TEXGEN, ZTSTATE_TEXLOD,
                                        ZTSTATE_LPOINTSTATE, ZTSTATE_COLORTABLE, ZTSTATE_FOG,
                                        ZTSTATE_HIGHLIGHT};
    for (unsigned long long t : objs2)
        if ((m & t) && (r = cmpObjects(qvGetAttrField(this, qvTokenBit(t)),
                                       qvGetAttrField(o, qvTokenBit(t)))) != 0)
            return r;
    if ((m & ZTSTATE_TEXMAT) && texMat != o->texMat) {
        // NULL sorts below any matrix, and the mark sorts above any real one. Both have to be
        // ruled out before mat is read; two equal pointers never get this far.
        if (!texMat || !o->texMat)
            return texMat ? 1 : -1;
        // The mark of a loaded texture matrix has no values to compare.
        if (texMat == ZTDL_TEXMAT_UNKNOWN || o->texMat == ZTDL_TEXMAT_UNKNOWN)
            return texMat == ZTDL_TEXMAT_UNKNOWN ? 1 : -1;
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                if ((r = cmpFloat(texMat->mat[i][j], o->texMat->mat[i][j])) != 0)
                    return r;
    }
    if ((m & ZTSTATE_DECAL_PLANE) && decalPlane != o->decalPlane) {
        if (!decalPlane || !o->decalPlane)
            return decalPlane ? 1 : -1;
        const float a[4] = {decalPlane->normal[0], decalPlane->normal[1], decalPlane->normal[2],
                            decalPlane->offset};
        const float b[4] = {o->decalPlane->normal[0], o->decalPlane->normal[1],
                            o->decalPlane->normal[2], o->decalPlane->offset};
        for (int i = 0; i < 4; i++)
            if ((r = cmpFloat(a[i], b[i])) != 0)
                return r;
    }
    // The reference belongs to the alpha function: states that differ
    // only in their reference draw differently, so they never compare
    // equal.
    if ((m & (ZTSTATE_ALPHAREF | ZTSTATE_ALPHAFUNC)) && (r = cmpFloat(alphaRef, o->alphaRef)))
        return r;
    const unsigned long long modes[] = {ZTSTATE_ALPHAFUNC, ZTSTATE_CULLFACE, ZTSTATE_TRANSPARENCY,
                                        ZTSTATE_DECAL,     ZTSTATE_ANTIALIAS, ZTSTATE_SHADEMODEL,
                                        ZTSTATE_ENTEXTURE, ZTSTATE_ENLIGHTING, ZTSTATE_ENFOG,
                                        ZTSTATE_ENWIREFRAME, ZTSTATE_ENHIGHLIGHTING,
                                        ZTSTATE_ENCOLORTABLE, ZTSTATE_ENLPOINTSTATE,
                                        ZTSTATE_ENTEXGEN,  ZTSTATE_ENTEXLOD, ZTSTATE_ENTEXMAT};
    for (unsigned long long t : modes) {
        if (!(m & t))
            continue;
        int a = modeOf(this, t), b = modeOf(o, t);
        if (a != b)
            return a < b ? -1 : 1;
    }
    // No token governs the callbacks and their data, so they are compared whatever the mask says.
    // The casts to integers give unrelated pointers a defined way to be ordered.
    if (preFunc != o->preFunc)
        return (uintptr_t)preFunc < (uintptr_t)o->preFunc ? -1 : 1;
    if (postFunc != o->postFunc)
        return (uintptr_t)postFunc < (uintptr_t)o->postFunc ? -1 : 1;
    if (funcData != o->funcData)
        return (uintptr_t)funcData < (uintptr_t)o->funcData ? -1 : 1;
    return 0;
}

int ztGeoState::copy(const ztMemory *src)
{
    int r = parentCopy(src, 0);
    // Only a result of 2 asks for the fields to be copied here; any other result goes straight
    // back to the caller.
    if (r != 2)
        return r;
    ztGeoState *s = const_cast<ztGeoState *>(static_cast<const ztGeoState *>(src));
    // The source's attributes are referenced before this one's are
    // released, so an attribute both hold survives.
    if (!noRefs) {
        // Holding first matters for a shared attribute: with this state as its only other holder,
        // dropping first could delete what the source is about to hand over.
        s->qv_refGState(holdRef);
        qv_refGState(dropRef);
    }
    // These two belong to this state and not to the copied settings, so they are put back after
    // the block copy.
    unsigned long long keepOverride = overrideMask;
    ztList *keepTable = gstateTable;
    // The light array is brought in line with the source before the copy, because qv_copyLevel
    // fills an array but does not make one. The old lights were already released above, so the
    // array itself can go.
    if (s->lights == NULL) {
        ztMemory::free(lights);
        lights = NULL;
    } else if (lights == NULL) {
        lights = (ztLight **)ztMemory::calloc(ZT_MAX_LIGHTS, sizeof(ztLight *), getArena());
    }
    qv_copyLevel(s); // keeps this state's own light array, copies the lights
    overrideMask = keepOverride;
    gstateTable = keepTable;
    if (s->lights && lights == NULL) {
        // No room for the lights: they are not held.
        if (!noRefs)
            for (int i = 0; i < ZT_MAX_LIGHTS; i++)
                if (s->lights[i])
                    dropRef(s->lights[i]);
        // This must follow qv_copyLevel, which has just brought in the source's mask with the
        // light bit possibly set.
        modifiedMask &= ~ZTSTATE_LIGHTS;
    }
    qvGStateChanged(this);
    return 1;
}

/* ---------------- print ---------------- */

namespace {

// Label and padding of one printed line: labels of eight characters or
// more take one tab, shorter ones two; the longest take a space.
void printLine(FILE *f, const char *prefix, const char *label, const char *value)
{
    size_t n = strlen(label) + 1;
    // n counts the colon. With an empty prefix and tab stops of eight, the label starts at column
    // 8: "ENFOG" ends at 14 and needs two tabs to reach 24, "ALPHAFUNC" ends at 18 and needs one,
    // and "ENHIGHLIGHTING" ends at 23, where a space is enough.
    const char *pad = n >= 15 ? " " : (n >= 8 ? "\t" : "\t\t");
    fprintf(f, "%s\t%s:%s%s\n", prefix, label, pad, value);
}

} // namespace

int ztGeoState::print(unsigned int, unsigned int, const char *prefix, FILE *f) const
{
    if (prefix == NULL)
        prefix = "";
    if (f == NULL)
        f = stderr;
    unsigned long long m = modifiedMask;
    fprintf(f, "%sztGeoState: %p\n", prefix, (const void *)this);
    fprintf(f, "%s    Modified mask: 0x%llx\n", prefix, m);
    fprintf(f, "%s    Modes: \n", prefix);
    if (m & ZTSTATE_ALPHAFUNC)
        fprintf(f, "%s\tALPHAFUNC:\tfunc=0x%x ref=%.2f\n", prefix, alphaFunc, alphaRef);
    else
        printLine(f, prefix, "ALPHAFUNC", "Inherited");
    // The value's name is looked up before the mask is tested, so the name functions also see
    // fields that are inherited and must cope with whatever number is stored there.
    auto mode = [&](unsigned long long t, const char *value) {
        printLine(f, prefix, qvTokenName(t), (m & t) ? value : "Inherited");
    };
    mode(ZTSTATE_ANTIALIAS, nameOf(aaModes, antialias));
    mode(ZTSTATE_CULLFACE, cullName(cullFace));
    // The mask leaves only the mode part of decal, so that other bits in the field do not push the
    // index out of the table.
    mode(ZTSTATE_DECAL, nameOf(decalModes, decal & ZTDECAL_MODE_MASK));
    mode(ZTSTATE_SHADEMODEL, shadeName(shadeModel));
    mode(ZTSTATE_ENWIREFRAME, nameOf(onoff, enWireframe));
    mode(ZTSTATE_ENCOLORTABLE, nameOf(onoff, enColortable));
    mode(ZTSTATE_ENFOG, nameOf(onoff, enFog));
    mode(ZTSTATE_ENHIGHLIGHTING, nameOf(onoff, enHighlighting));
    mode(ZTSTATE_ENLPOINTSTATE, nameOf(onoff, enLPointState));
    mode(ZTSTATE_ENLIGHTING, nameOf(onoff, enLighting));
    mode(ZTSTATE_ENTEXTURE, nameOf(onoff, enTexture));
    mode(ZTSTATE_ENTEXGEN, nameOf(onoff, enTexGen));
    mode(ZTSTATE_ENTEXLOD, nameOf(onoff, enTexLOD));
    mode(ZTSTATE_ENTEXMAT, nameOf(onoff, enTexMat));
    // The no-occlude bit selects the second table, and the low four bits then pick the entry.
    mode(ZTSTATE_TRANSPARENCY, (transparency & ZTTR_NO_OCCLUDE)
                                   ? nameOf(transpModesNoOcclude, transparency & 0xf)
                                   : nameOf(transpModes, transparency));
    fprintf(f, "%s    Attrs: \n", prefix);
    const unsigned long long attrs[] = {ZTSTATE_FRONTMTL,   ZTSTATE_BACKMTL, ZTSTATE_LIGHTS,
                                        ZTSTATE_LIGHTMODEL, ZTSTATE_LPOINTSTATE, ZTSTATE_FOG,
                                        ZTSTATE_HIGHLIGHT,  ZTSTATE_TEXTURE, ZTSTATE_TEXENV,
                                        ZTSTATE_TEXGEN,     ZTSTATE_TEXLOD,  ZTSTATE_TEXMAT,
                                        ZTSTATE_DECAL_PLANE};
    for (unsigned long long t : attrs) {
        const char *label = qvTokenName(t);
        void *a = qvGetAttrField(this, qvTokenBit(t));
        if (!(m & t)) {
            printLine(f, prefix, label, "Inherited");
        } else if (t == ZTSTATE_TEXTURE) {
            // The name hook is optional; without it, or when it returns NULL, the line shows just
            // the pointer and the type.
            const char *name = texture && _qvStateHooks.textureName
                                   ? _qvStateHooks.textureName(texture)
                                   : NULL;
            fprintf(f, "%s\tTEXTURE:\t%p    %s %s\n", prefix, a,
                    texture ? ztMemory::getTypeName(texture) : "", name ? name : "");
        } else {
            char value[32];
            snprintf(value, sizeof value, "%p", a);
            printLine(f, prefix, label, value);
        }
    }
    return 1;
}

/* ---------------- apply, load, tables ---------------- */

void ztGeoState::apply()
{
    if (qvListOpen()) {
        qvRecordGState(this);
        return;
    }
    qv_imApply();
}

void ztGeoState::load()
{
    if (qvListOpen()) {
        qvRecordPtr(DL_LOADGSTATE, this);
        return;
    }
    qv_load();
}

void ztGeoState::applyTable(ztList *table)
{
    if (qvListOpen()) {
        qvRecordPtr(DL_GSTATE_TABLE, table);
        // Set during recording too, so that ztGetCurIndexedGState finds the new table while the
        // list is still being built. The current state's own gstateTable is left alone in this
        // case.
        ztCurGStateTable = table;
        return;
    }
    qv_applyTable(table);
}

// Keeps the global pointer and the current state's copy in step. Without a current state only the
// global changes.
void ztGeoState::qv_applyTable(ztList *table)
{
    ztCurGStateTable = table;
    if (ztCurGState)
        ztCurGState->gstateTable = table;
}

// Reads the state through ztCurState and not from ztCurGState, and gives NULL when there is no
// current state object.
extern "C" ztGeoState *ztGetCurGState(void) { return ztCurState ? ztCurState->curGState : NULL; }

extern "C" ztList *ztGetCurGStateTable(void) { return ztCurGStateTable; }

extern "C" ztGeoState *ztGetCurIndexedGState(int i)
{
    ztList *t = ztCurGStateTable;
    // No table, a negative index or one at or past num gives NULL. An entry inside the range is
    // returned as stored, so it can itself be NULL if the table holds one.
    if (t == NULL || i < 0 || i >= t->num)
        return NULL;
    return (ztGeoState *)t->array[i];
}
