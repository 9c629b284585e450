// Light-point states: how point geometry is drawn as light points. The
// settings live here; the pre-pass that turns them into a size and an
// alpha factor per point runs in lpprepass.cpp, the two textures of the
// texture-based variant are built in lptextures.cpp.
#include <ztLPointState.h>
#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztNotify.h>
#include <ztState.h>
#include <ztStats.h>
#include <ztTolerance.h>

#include "runtime/classes.h"
#include "state/attrclass.h"
#include "state/lpstate.h"

#include <math.h>
#include <stdint.h>

// Keeps the settings of a light-point state and a flags word that sums up the work they call for.
// setMode, setVal, setShape and copy all end in qv_updateFlags, so the flags follow the settings
// whatever the order of calls. apply either records the state in the open display list and its
// shadow, or goes to qv_apply, which makes it the current geometry state's light-point state.
// Values such as the lobe coefficients and the inverse fog scale are worked out when their inputs
// are set, not when the state is applied.
ztType *ztLPointState::classType = NULL;

float *_ztLPointSizes = NULL;
float *_ztLPointAlphaFactors = NULL;

void ztLPointState::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_LPOINT_STATE);
}

QV_CLASS_INIT(QV_CLASS_LPOINT_STATE, ztLPointState::init)

namespace {

const qvAttrClass<ztLPointState> lpointStateClass(ZTSTATE_LPOINTSTATE);

// True on both sides of 1, below as well as above; only a value within ztEpsilon of 1 gives false.
bool beyondOne(float v) { return v < 1.0f - ztEpsilon || v > 1.0f + ztEpsilon; }

} // namespace

/* ---------------- construction ---------------- */

ztLPointState::ztLPointState()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    flags = 0;
    distanceMode = 0;
    sizingMode = 0;
    fadingMode = 0;
    foggingMode = 1;
    // Mode 1 is the single lobe that qv_updateFlags tests for, so a new state starts with the
    // one-lobe, per-point and alpha flags set.
    directionalityMode = 1;
    backsideMode = 0;
    fadeTexStart = 0.0f;
    fadeTexScale = 0.0f;
    minPixels = 0.25f;
    maxPixels = 4.0f;
    realSize = 0.25f;
    sizeStep = 0.1f;
    fadePixels = 0.25f;
    fadeScale = 1.0f;
    fadeExponent = 1.0f;
    fadeFloor = 0.0f;
    fogScale = 0.25f;
    // The reciprocal of fogScale, 1 / 0.25 = 4; setVal keeps the pair in step afterwards.
    invFogScale = 4.0f;
    for (float &c : backColor)
        c = 1.0f;
    roll = 0.0f;
    intensity = 1.0f;
    shapeMat.makeIdent();
    hSpread = vSpread = 90.0f;
    hCoef = vCoef = 1.0f;
    coneCos = cosf(45.0f * (float)M_PI / 180.0f);
    falloff = 1.0f;
    ambient = 0.0f;
    lobeRange = 1.0f;
    rasterFunc = NULL;
    rasterData = NULL;
    calligFunc = NULL;
    calligData = NULL;
    hookMode = 0;
    boardFiltering = 1;
    boardMode = 0;
    boardGrade = 0;
    boardThreshold = 0.5f;
    defocusMin = 0.0f;
    defocusMax = 1.0f;
    popTexMat = 0;
    // Called last because it ends in qv_updateFlags, which reads the modes, the intensity and the
    // fade exponent set above. Equal spreads of 90 degrees give equal coefficients, so the
    // elliptical flag stays off.
    setShape(90.0f, 90.0f, 0.0f, 1.0f, 0.0f);
}

// Geometry states hold this object by plain pointer, as qv_apply stores it without a reference, so
// they are told before it goes.
ztLPointState::~ztLPointState() { _ztStateForgetAttr(this); }

/* ---------------- settings ---------------- */

namespace {

// The field of a mode token, NULL for another token.
int *modeField(ztLPointState *s, int token)
{
    // setMode and getMode both look a token up here, so a mode added to this switch can be set and
    // read at once. It must also be added to compare, and to qv_updateFlags if it changes the work
    // per point.
    switch (token) {
    case ZTLPS_SIZING: return &s->sizingMode;
    case ZTLPS_FADING: return &s->fadingMode;
    case ZTLPS_FOGGING: return &s->foggingMode;
    case ZTLPS_DISTANCE: return &s->distanceMode;
    case ZTLPS_DIRECTIONALITY: return &s->directionalityMode;
    case ZTLPS_BACKSIDE: return &s->backsideMode;
    case ZTLPS_BOARD: return &s->boardMode;
    case ZTLPS_BOARD_GRADE: return &s->boardGrade;
    case ZTLPS_HOOK: return &s->hookMode;
    case ZTLPS_BOARD_FILTERING: return &s->boardFiltering;
    default: return NULL;
    }
}

// The field of a value token, NULL for another token.
float *valField(ztLPointState *s, int token)
{
    // Shared by setVal and getVal in the same way. Derived values have no token, so they cannot be
    // set apart from their inputs.
    switch (token) {
    case ZTLPS_MIN_PIXELS: return &s->minPixels;
    case ZTLPS_REAL_SIZE: return &s->realSize;
    case ZTLPS_MAX_PIXELS: return &s->maxPixels;
    case ZTLPS_FADE_PIXELS: return &s->fadePixels;
    case ZTLPS_FADE_EXPONENT: return &s->fadeExponent;
    case ZTLPS_FADE_SCALE: return &s->fadeScale;
    case ZTLPS_FADE_FLOOR: return &s->fadeFloor;
    case ZTLPS_FOG_DISTANCE_SCALE: return &s->fogScale;
    case ZTLPS_INTENSITY: return &s->intensity;
    case ZTLPS_SIZE_STEP: return &s->sizeStep;
    case ZTLPS_BOARD_THRESHOLD: return &s->boardThreshold;
    case ZTLPS_DEFOCUS_MIN: return &s->defocusMin;
    case ZTLPS_DEFOCUS_MAX: return &s->defocusMax;
    default: return NULL;
    }
}

// 1 / tan^2(spread / 2), 0 for a spread of 180 degrees (a flat lobe).
float spreadCoef(float spread)
{
    // At 180 degrees the half angle is 90, where the tangent has no finite value; the limit 0 is
    // returned directly.
    if (fabsf(spread - 180.0f) < ztEta)
        return 0.0f;
    // Dividing by 360 halves the spread and turns it into radians in one step. A spread of 90
    // gives tan 45 = 1 and a coefficient of 1; a spread of 60 gives tan 30 = 0.577 and a
    // coefficient of 3, so narrower lobes have larger coefficients.
    const double t = tan(spread * M_PI / 360.0);
    return (float)(1.0 / (t * t));
}

} // namespace

void ztLPointState::setMode(int token, int value)
{
    if (int *f = modeField(this, token))
        *f = value;
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLPointState::setMode() Unrecognized  mode type %d\n",
                 token);
    // Also reached after an unknown token; no field has changed then, so the flags come out the
    // same.
    qv_updateFlags();
}

int ztLPointState::getMode(int token) const
{
    // The cast only lets the shared lookup be used from a const method; the field is read and not
    // written.
    if (const int *f = modeField(const_cast<ztLPointState *>(this), token))
        return *f;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLPointState::getMode() Unrecognized mode type %d\n",
             token);
    // A mode can be set to -1 as well, since setMode does not check values, so this result alone
    // does not prove a bad token.
    return -1;
}

void ztLPointState::setVal(int token, float value)
{
    if (float *f = valField(this, token)) {
        *f = value;
        // The inverse has to follow each change of the scale: setting 0.5 stores 2 beside it.
        if (token == ZTLPS_FOG_DISTANCE_SCALE)
            invFogScale = 1.0f / value;
    } else {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztLPointState::setVal() Unrecognized attribute type %d\n", token);
    }
    // Needed because the intensity and the fade exponent feed the flags; an intensity going from 1
    // to 0.5 turns on the per-point and alpha work.
    qv_updateFlags();
}

float ztLPointState::getVal(int token) const
{
    if (const float *f = valField(const_cast<ztLPointState *>(this), token))
        return *f;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLPointState::getVal() Unrecognized attribute type %d\n",
             token);
    return -1.0f;
}

void ztLPointState::setShape(float h, float v, float r, float fall, float amb)
{
    falloff = fall;
    ambient = amb;
    // What is left above the ambient part: an ambient of 0.2 leaves a range of 0.8, so the two add
    // up to 1.
    lobeRange = 1.0f - amb;
    hSpread = h;
    vSpread = v;
    // The cosine of half the horizontal spread, about 0.707 for 90 degrees. The vertical spread
    // does not enter into it.
    coneCos = (float)cos(h * M_PI / 360.0);
    roll = r;
    shapeMat.makeRot(r, 0.0f, 1.0f, 0.0f);
    // Both coefficients must be ready before qv_updateFlags, which compares them to tell a round
    // lobe from an elliptical one.
    hCoef = spreadCoef(h);
    vCoef = spreadCoef(v);
    qv_updateFlags();
}

void ztLPointState::getShape(float *h, float *v, float *r, float *fall, float *amb) const
{
    // Gives back the values as they were passed to setShape, not the coefficients derived from
    // them. A NULL argument skips that value.
    if (h)
        *h = hSpread;
    if (v)
        *v = vSpread;
    if (r)
        *r = roll;
    if (fall)
        *fall = falloff;
    if (amb)
        *amb = ambient;
}

void ztLPointState::setBackColor(float r, float g, float b, float a)
{
    // No flags update is needed: whether a back colour costs work per point depends on the modes
    // alone, not on the colour.
    backColor[0] = r;
    backColor[1] = g;
    backColor[2] = b;
    backColor[3] = a;
}

void ztLPointState::getBackColor(float *r, float *g, float *b, float *a) const
{
    if (r)
        *r = backColor[0];
    if (g)
        *g = backColor[1];
    if (b)
        *b = backColor[2];
    if (a)
        *a = backColor[3];
}

void ztLPointState::setRasterFunc(ztRasterFuncType fn, void *data)
{
    // Installing a function sets no flag. The hook flags come from the ZTLPS_HOOK mode, which is
    // set separately through setMode. The data pointer is kept as given and is not freed by this
    // class.
    rasterFunc = fn;
    rasterData = data;
}

void ztLPointState::getRasterFunc(ztRasterFuncType *fn, void **data) const
{
    if (fn)
        *fn = rasterFunc;
    if (data)
        *data = rasterData;
}

void ztLPointState::setCalligFunc(ztCalligFuncType fn, void *data)
{
    // Stored apart from the raster pair, so setting one leaves the other in place. No flag depends
    // on it.
    calligFunc = fn;
    calligData = data;
}

void ztLPointState::getCalligFunc(ztCalligFuncType *fn, void **data) const
{
    if (fn)
        *fn = calligFunc;
    if (data)
        *data = calligData;
}

void ztLPointState::qv_updateFlags()
{
    const bool oneLobe = directionalityMode == 1;
    // Directionality 2 lights front and back, unless backside mode 1 takes the back away.
    const bool frontBack = directionalityMode == 2 && backsideMode != 1;
    // A back side of its own (the ambient or the back colour of a
    // front/back light, or a lobe's back colour) is work per point.
    const bool backSide = frontBack || (directionalityMode != 0 && backsideMode == 2);
    // An exact test, unlike the tolerance used for falloff and fade exponent: the slightest
    // departure from 1 counts as dimmed.
    const bool dimmed = intensity != 1.0f;
    // Built from zero in a local and stored whole at the end, so no bit survives from earlier
    // settings.
    unsigned int f = 0;
    if (hookMode == 1)
        f |= ZTLPS_F_HOOK_REPLACE;
    if (hookMode == 2)
        f |= ZTLPS_F_HOOK_AFTER;
    // Any one of these makes the result differ from point to point or need a factor for each. With
    // all modes at 0 and an intensity of 0.5, dimming alone sets this flag and the alpha flag, but
    // not the sizes flag.
    if (sizingMode != 0 || fadingMode == 1 || oneLobe || backSide || dimmed)
        f |= ZTLPS_F_PER_POINT;
    // Both conditions are also in the test above, so sizes are not asked for without per-point
    // work.
    if (fadingMode == 1 || sizingMode != 0)
        f |= ZTLPS_F_SIZES;
    if (beyondOne(falloff))
        f |= ZTLPS_F_FALLOFF;
    // Fogging mode 1 sets the alpha flag without the per-point one, so the two must be tested
    // separately.
    if (foggingMode == 1 || fadingMode == 1 || oneLobe || backSide || dimmed)
        f |= ZTLPS_F_ALPHA;
    if (beyondOne(fadeExponent))
        f |= ZTLPS_F_FADE_EXPONENT;
    if (oneLobe)
        f |= ZTLPS_F_ONE_LOBE;
    if (frontBack)
        f |= ZTLPS_F_FRONT_BACK;
    // Compares the coefficients, not the spreads: 90 by 90 gives 1 and 1, a round lobe, while 90
    // by 60 gives 1 and 3 and sets the flag.
    if (fabsf(hCoef - vCoef) >= ztEpsilon)
        f |= ZTLPS_F_ELLIPTICAL;
    flags = f;
}

/* ---------------- apply ---------------- */

// Always recorded: the shadow takes the state as known (inside a geometry
// state's record it leaves the list's own mask, outside it joins it).
void ztLPointState::apply()
{
    if (!qvListOpen()) {
        qv_apply();
        return;
    }
    ztDispList *dl = ztCurDList;
    dl->qv_shadowHolds(ZTSTATE_LPOINTSTATE, 0);
    // The shadow must name the same state as the command recorded next, since it stands for what
    // the list will have applied up to this point.
    dl->shadowGState.lpState = this;
    dl->qv_recordPointer(DL_APPLYLPSTATE, this);
}

void ztLPointState::qv_apply()
{
    // Counted before the tests below, so calls that change nothing still show in the statistics.
    qvCountCall(ZTSM_LPSTATES);
    ztGeoState *g = ztCurGState;
    if (g == NULL || !qvBegin(ZTSTATE_LPOINTSTATE))
        return;
    // While qvForcing is set, a state that is already current is stored and counted as a change
    // again.
    if (g->lpState != this || qvForcing) {
        g->lpState = this;
        qvCountChange(ZTSM_LPSTATES);
    }
}

/* ---------------- compare, copy, print ---------------- */

int ztLPointState::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztLPointState *o = static_cast<const ztLPointState *>(other);
    // The two arrays are compared by position, so a mode added to one must go into the other at
    // the same place. The first difference settles the order, with modes ranking before callbacks,
    // values, back colour and shape.
    const int modes[] = {distanceMode, sizingMode,   fadingMode,     foggingMode, directionalityMode,
                         backsideMode, hookMode,     boardFiltering, boardMode,   boardGrade};
    const int omodes[] = {o->distanceMode, o->sizingMode, o->fadingMode,     o->foggingMode,
                          o->directionalityMode, o->backsideMode, o->hookMode, o->boardFiltering,
                          o->boardMode,    o->boardGrade};
    for (size_t i = 0; i < sizeof modes / sizeof modes[0]; i++)
        if ((r = qvIntOrder(modes[i], omodes[i])) != 0)
            return r;
    // Converted to integers because C++ gives no dependable order for function pointers or
    // unrelated data pointers under <. The order holds only within one run.
    const uintptr_t calls[] = {(uintptr_t)rasterFunc, (uintptr_t)rasterData,
                               (uintptr_t)calligFunc, (uintptr_t)calligData};
    const uintptr_t ocalls[] = {(uintptr_t)o->rasterFunc, (uintptr_t)o->rasterData,
                                (uintptr_t)o->calligFunc, (uintptr_t)o->calligData};
    for (int i = 0; i < 4; i++)
        if (calls[i] != ocalls[i])
            return calls[i] < ocalls[i] ? -1 : 1;
    const float vals[] = {minPixels, maxPixels,    realSize,  sizeStep,       fadePixels,
                          fadeScale, fadeExponent, fadeFloor, fogScale,       intensity,
                          boardThreshold, defocusMin, defocusMax};
    const float ovals[] = {o->minPixels, o->maxPixels,    o->realSize,  o->sizeStep,
                           o->fadePixels, o->fadeScale,   o->fadeExponent, o->fadeFloor,
                           o->fogScale,  o->intensity,    o->boardThreshold, o->defocusMin,
                           o->defocusMax};
    // The count comes from vals alone, so ovals must have as many entries, in the same order.
    if ((r = qvCompareFloats(vals, ovals, (int)(sizeof vals / sizeof vals[0]))) != 0)
        return r;
    if ((r = qvCompareFloats(backColor, o->backColor, 4)) != 0)
        return r;
    // Only the inputs of setShape are compared; the coefficients, the cone cosine and the lobe
    // range follow from them.
    const float shape[] = {hSpread, vSpread, roll, falloff, ambient};
    const float oshape[] = {o->hSpread, o->vSpread, o->roll, o->falloff, o->ambient};
    return qvCompareFloats(shape, oshape, 5);
}

int ztLPointState::copy(const ztMemory *src)
{
    int r = parentCopy(src, 0);
    // A 2 from parentCopy means the fields are still to be copied; other results are returned
    // unchanged.
    if (r != 2)
        return r;
    const ztLPointState *s = static_cast<const ztLPointState *>(src);
    if (s == this)
        return 1;
    distanceMode = s->distanceMode;
    sizingMode = s->sizingMode;
    fadingMode = s->fadingMode;
    foggingMode = s->foggingMode;
    directionalityMode = s->directionalityMode;
    backsideMode = s->backsideMode;
    fadeTexStart = s->fadeTexStart;
    fadeTexScale = s->fadeTexScale;
    minPixels = s->minPixels;
    maxPixels = s->maxPixels;
    realSize = s->realSize;
    sizeStep = s->sizeStep;
    fadePixels = s->fadePixels;
    fadeScale = s->fadeScale;
    fadeExponent = s->fadeExponent;
    fadeFloor = s->fadeFloor;
    fogScale = s->fogScale;
    // Derived values are copied beside their inputs and not worked out again, so a new derived
    // field needs a line here too.
    invFogScale = s->invFogScale;
    intensity = s->intensity;
    roll = s->roll;
    shapeMat = s->shapeMat;
    for (int i = 0; i < 4; i++)
        backColor[i] = s->backColor[i];
    hSpread = s->hSpread;
    vSpread = s->vSpread;
    hCoef = s->hCoef;
    vCoef = s->vCoef;
    coneCos = s->coneCos;
    falloff = s->falloff;
    ambient = s->ambient;
    lobeRange = s->lobeRange;
    // The derived flags follow what was copied, and this state's own hook
    // mode (which is not copied).
    qv_updateFlags();
    return 1;
}

int ztLPointState::print(unsigned int, unsigned int, const char *prefix, FILE *f) const
{
    // A NULL file prints to stderr and a NULL prefix prints as nothing.
    fprintf(f ? f : stderr, "%sztLPointState: %p\n", prefix ? prefix : "", (const void *)this);
    return 1;
}
