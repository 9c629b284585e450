// Lights: values with their change count, turning on and off in the GL
// light slots of the current context (a light prefers the slot it had
// before), the light array of a geometry state, the per-vertex lighting
// bit, comparison, copy and print.
#include <ztLight.h>
#include <ztDispList.h>
#include <ztLightModel.h>
#include <ztGeoState.h>
#include <ztNotify.h>
#include <ztState.h>

#include "runtime/classes.h"
#include "state/hooks.h"
#include "state/lighting.h"
#include "state/live.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <float.h>
#include <string.h>

ztType *ztLight::classType = NULL;

void ztLight::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_LIGHT);
}

QV_CLASS_INIT(QV_CLASS_LIGHT, ztLight::init)

namespace {

// The index of l in an array of eight, -1 when absent.
int indexIn(ztLight *const *array, const ztLight *l)
{
    if (array == NULL)
        return -1;
    for (int i = 0; i < ZT_MAX_LIGHTS; i++)
        if (array[i] == l)
            return i;
    return -1;
}

// One light on/off call, or one light sent or turned off: the light
// counter and the directional or positional one.
void countLight(void (*count)(int), const ztLight *l)
{
    count(QV_STAT_LIGHT);
    count(l->position[3] == 0.0f ? QV_STAT_LIGHT_INFINITE : QV_STAT_LIGHT_LOCAL);
}

void applyArrayNow(void *lights, int) { ztLight::qv_apply((ztLight **)lights); }

void applyArrayPublic(void *lights, int)
{
    if (lights)
        ztLight::apply((ztLight **)lights);
}

struct LightHooks {
    LightHooks()
    {
        int bit = qvTokenBit(ZTSTATE_LIGHTS);
        _qvAttrOps[bit].qvApply = applyArrayNow;
        _qvAttrOps[bit].apply = applyArrayPublic;
        _qvStateHooks.computeLocalLighting = ztLight::qv_computeLocalLighting;
    }
} lightHooks;

} // namespace

/* ---------------- construction ---------------- */

ztLight::ztLight()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    changeCount = 0;
    glId = _ztNewId(classType, &changeCount);
    onFlag = 0;
    qvSetFloats(ambient, 0.0f, 0.0f, 0.0f, 1.0f);
    qvSetFloats(diffuse, 1.0f, 1.0f, 1.0f, 1.0f);
    qvSetFloats(specular, 1.0f, 1.0f, 1.0f, 1.0f);
    qvSetFloats(position, 0.0f, 0.0f, 1.0f, 0.0f);
    qvSet3(spotDir, 0.0f, 0.0f, -1.0f);
    spotExponent = 0.0f;
    spotCutoff = 180.0f;
    qvSet3(atten, 1.0f, 0.0f, 0.0f);
    cutoffDelta = 0.0f;
}

ztLight::~ztLight()
{
    // A light on in the current context goes dark with it: no later
    // apply will find it to turn it off. A context that cannot be sent
    // to now (another state's, or none current) turns the slot off when
    // its state is next selected.
    ztGeoState *g = ztCurGState;
    const bool gl = glXGetCurrentContext() != NULL;
    int slot = g ? indexIn(g->lights, this) : -1;
    if (slot >= 0 && gl)
        glDisable((GLenum)(GL_LIGHT0 + slot));
    for (ztState *s : qvLiveStates()) {
        ztGeoState *top = &s->geoStack[s->depth];
        int k = indexIn(top->lights, this);
        if (k >= 0 && !(top == g && gl))
            s->lightsToDarken |= 1u << k;
    }
    _ztStateForgetAttr(this);
    _ztDelId(glId, classType);
}

/* ---------------- values ---------------- */

namespace {

float *colorOf(ztLight *l, int which)
{
    switch (which) {
    case ZTLT_AMBIENT: return l->ambient;
    case ZTLT_DIFFUSE: return l->diffuse;
    case ZTLT_SPECULAR: return l->specular;
    }
    return NULL;
}

} // namespace

void ztLight::setColor(int which, float r, float g, float b)
{
    float *c = colorOf(this, which);
    if (c == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLightColor() Unknown color token %d.\n", which);
    } else {
        qvSet3(c, r, g, b);
    }
    changeCount++;
}

void ztLight::getColor(int which, float *r, float *g, float *b) const
{
    const float *c = colorOf(const_cast<ztLight *>(this), which);
    if (c == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetLightColor() Unknown color token %d.\n",
                 which);
        return;
    }
    qvGet3(c, r, g, b);
}

void ztLight::setAmbient(float r, float g, float b)
{
    ztNotify(ZT_NFY_INFO, ZT_NFY_USAGE,
             "ztLightAmbient() is obsolete -- use ztLightColor(lt, ZTLT_AMBIENT, r, g, b)");
    setColor(ZTLT_AMBIENT, r, g, b);
}

void ztLight::getAmbient(float *r, float *g, float *b) const
{
    ztNotify(ZT_NFY_INFO, ZT_NFY_USAGE,
             "ztGetLightAmbient() is obsolete -- use ztGetLightColor(lt, ZTLT_AMBIENT, r, g, "
             "b)");
    qvGet3(ambient, r, g, b);
}

void ztLight::setPos(float x, float y, float z, float w)
{
    if (qvSameFloat(position[0], x) && qvSameFloat(position[1], y) &&
        qvSameFloat(position[2], z) && qvSameFloat(position[3], w))
        return;
    qvSetFloats(position, x, y, z, w);
    changeCount++;
}

void ztLight::getPos(float *x, float *y, float *z, float *w) const
{
    qvGet3(position, x, y, z);
    if (w)
        *w = position[3];
}

namespace {

// OpenGL refuses a light value outside its range, keeps what the slot
// held (another light's, perhaps) and leaves an error pending: such a
// value is replaced by the nearest one OpenGL accepts, with a note.
float inRange(float v, float lo, float hi, const char *func, const char *what)
{
    if (!(v < lo || v > hi))
        return v;
    float r = v < lo ? lo : hi;
    ztNotify(ZT_NFY_INFO, ZT_NFY_USAGE, "%s - %s of %f out of range. Using %g.", func, what,
             (double)v, (double)r);
    return r;
}

} // namespace

void ztLight::setAtten(float c, float l, float q)
{
    const char *f = "ztLight::setAtten()";
    qvSet3(atten, inRange(c, 0, FLT_MAX, f, "constant attenuation"),
           inRange(l, 0, FLT_MAX, f, "linear attenuation"),
           inRange(q, 0, FLT_MAX, f, "quadratic attenuation"));
    changeCount++;
}

void ztLight::getAtten(float *c, float *l, float *q) const { qvGet3(atten, c, l, q); }

void ztLight::setSpotDir(float x, float y, float z)
{
    qvSet3(spotDir, x, y, z);
    changeCount++;
}

void ztLight::getSpotDir(float *x, float *y, float *z) const { qvGet3(spotDir, x, y, z); }

void ztLight::setSpotCone(float exponent, float cutoff)
{
    const char *f = "ztLight::setSpotCone()";
    spotExponent = inRange(exponent, 0, 128, f, "exponent");
    // A cone opens at most 90 degrees from its axis; 180 is no cone.
    if (cutoff != 180.0f)
        cutoff = inRange(cutoff, 0, cutoff > 180.0f ? 180 : 90, f, "cutoff");
    spotCutoff = cutoff;
    changeCount++;
}

void ztLight::getSpotCone(float *exponent, float *cutoff) const
{
    if (exponent)
        *exponent = spotExponent;
    if (cutoff)
        *cutoff = spotCutoff;
}

void ztLight::setSpotCutoffDelta(float d)
{
    cutoffDelta = d;
    changeCount++;
}

/* ---------------- on and off ---------------- */

// Recorded, a light turned on or off makes the list's shadow forget which
// lights are on, as any state value recorded without a shadow value does
// (the recorder's rule): a geometry state with lights recorded after it
// is recorded again in full, to turn them back into its own.
void ztLight::on()
{
    if (qvListOpen()) {
        qvRecordPtr(DL_LIGHTON, this);
        return;
    }
    qv_on();
}

void ztLight::off()
{
    if (qvListOpen()) {
        qvRecordPtr(DL_LIGHTOFF, this);
        return;
    }
    qv_off();
}

void ztLight::apply(ztLight **lights)
{
    if (lights == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztLight::apply() Null ztLight array.");
        return;
    }
    if (qvListOpen()) {
        // The list keeps its own copy of the eight pointers.
        qvRecordAttr(qvTokenBit(ZTSTATE_LIGHTS), lights);
        return;
    }
    qv_apply(lights);
}

void ztLight::qv_on()
{
    countLight(qvCountCall, this);
    ztGeoState *g = ztCurGState;
    _ztGLNameSpace *ns = ztCurGLNames;
    if (g == NULL || g->lights == NULL || ns == NULL)
        return;
    if (!qvBegin(ZTSTATE_LIGHTS))
        return;
    int slot = indexIn(g->lights, this);
    if (slot < 0 || !onFlag) {
        if (slot < 0) {
            // The slot this light had last in this context, unless another
            // light that is on holds it now.
            for (int k = 0; k < ZT_MAX_LIGHTS && slot < 0; k++)
                if (ns->lights[k] == this && g->lights[k] == NULL)
                    slot = k;
        }
        if (slot < 0) {
            changeCount++;
            // A slot no light has used, else any slot free in the state.
            for (int k = 0; k < ZT_MAX_LIGHTS && slot < 0; k++)
                if (g->lights[k] == NULL && ns->lights[k] == NULL)
                    slot = k;
            for (int k = 0; k < ZT_MAX_LIGHTS && slot < 0; k++)
                if (g->lights[k] == NULL)
                    slot = k;
        }
        if (slot < 0) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztLight::on() Too many lights active\n");
            return;
        }
        onFlag = 1;
        g->lights[slot] = this;
        ns->lights[slot] = this;
    }
    _ztDirtCheck(glId, changeCount);
    _ztLightDirtCheck(glId);
    GLenum gl = (GLenum)(GL_LIGHT0 + slot);
    glEnable(gl);
    glLightfv(gl, GL_AMBIENT, ambient);
    glLightfv(gl, GL_DIFFUSE, diffuse);
    glLightfv(gl, GL_SPECULAR, specular);
    glLightfv(gl, GL_POSITION, position);
    glLightfv(gl, GL_SPOT_DIRECTION, spotDir);
    glLightf(gl, GL_SPOT_EXPONENT, spotExponent);
    glLightf(gl, GL_SPOT_CUTOFF, spotCutoff);
    glLightf(gl, GL_CONSTANT_ATTENUATION, atten[0]);
    glLightf(gl, GL_LINEAR_ATTENUATION, atten[1]);
    glLightf(gl, GL_QUADRATIC_ATTENUATION, atten[2]);
    countLight(qvCountChange, this);
    qv_computeLocalLighting(g);
}

void ztLight::qv_off()
{
    countLight(qvCountCall, this);
    ztGeoState *g = ztCurGState;
    if (g == NULL || g->lights == NULL)
        return;
    if (!qvBegin(ZTSTATE_LIGHTS))
        return;
    int i = indexIn(g->lights, this);
    if (onFlag || i >= 0) {
        onFlag = 0;
        int slot = i;
        if (slot < 0) {
            slot = ztCurGLNames ? indexIn(ztCurGLNames->lights, this) : -1;
            if (slot < 0) {
                ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_INTERNAL,
                         "ztLight::off - light %d was enabled but had no target.", glId);
                return;
            }
        }
        // A slot another light of this state holds now stays lit.
        if (g->lights[slot] == NULL || g->lights[slot] == this) {
            glDisable((GLenum)(GL_LIGHT0 + slot));
            g->lights[slot] = NULL;
            countLight(qvCountChange, this);
        }
    }
    qv_computeLocalLighting(g);
}

void ztLight::qv_apply(ztLight **lights)
{
    ztGeoState *g = ztCurGState;
    if (g == NULL || g->lights == NULL)
        return;
    if (!qvBegin(ZTSTATE_LIGHTS))
        return;
    // The array may be the global state's own, which the loops change.
    ztLight *want[ZT_MAX_LIGHTS] = {};
    if (lights)
        for (int i = 0; i < ZT_MAX_LIGHTS; i++)
            want[i] = lights[i];
    for (int i = 0; i < ZT_MAX_LIGHTS; i++) {
        ztLight *l = g->lights[i];
        if (l && indexIn(want, l) < 0)
            l->qv_off();
    }
    for (ztLight *l : want)
        if (l)
            l->qv_on();
}

void ztLight::qv_computeLocalLighting(ztGeoState *gs)
{
    if (gs == NULL)
        return;
    bool local = gs->lightModel && gs->lightModel->local;
    for (int i = 0; !local && gs->lights && i < ZT_MAX_LIGHTS; i++)
        local = gs->lights[i] && gs->lights[i]->position[3] > 0.0f;
    if (local)
        gs->shadeFlags |= ZTSHADE_LOCAL;
    else
        gs->shadeFlags &= ~ZTSHADE_LOCAL;
}

/* ---------------- object operations ---------------- */

int ztLight::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztLight *o = static_cast<const ztLight *>(other);
    if (onFlag != o->onFlag)
        return onFlag < o->onFlag ? -1 : 1;
    const struct {
        const float *a, *b;
        int n;
    } fields[] = {{ambient, o->ambient, 4},          {diffuse, o->diffuse, 4},
                  {specular, o->specular, 4},        {position, o->position, 4},
                  {spotDir, o->spotDir, 3},          {&spotExponent, &o->spotExponent, 1},
                  {&spotCutoff, &o->spotCutoff, 1},  {atten, o->atten, 3},
                  {&cutoffDelta, &o->cutoffDelta, 1}};
    for (const auto &f : fields)
        if ((r = qvCompareFloats(f.a, f.b, f.n)) != 0)
            return r;
    return 0;
}

int ztLight::copy(const ztMemory *src)
{
    int r = parentCopy(src, 1);
    if (r != 2)
        return r;
    const ztLight *s = static_cast<const ztLight *>(src);
    memcpy(ambient, s->ambient, sizeof ambient);
    memcpy(diffuse, s->diffuse, sizeof diffuse);
    memcpy(specular, s->specular, sizeof specular);
    memcpy(position, s->position, sizeof position);
    memcpy(spotDir, s->spotDir, sizeof spotDir);
    spotExponent = s->spotExponent;
    spotCutoff = s->spotCutoff;
    memcpy(atten, s->atten, sizeof atten);
    cutoffDelta = s->cutoffDelta;
    changeCount++;
    return 1;
}

int ztLight::print(unsigned int, unsigned int, const char *prefix, FILE *f) const
{
    fprintf(f ? f : stderr, "%sztLight: %p\n", prefix ? prefix : "", (const void *)this);
    return 1;
}

/* ---------------- C interface helpers ---------------- */

extern "C" int ztGetCurLights(ztLight **out)
{
    ztGeoState *g = ztCurGState;
    if (g == NULL || g->lights == NULL)
        return 0;
    int n = 0;
    for (int i = 0; i < ZT_MAX_LIGHTS; i++) {
        if (g->lights[i] == NULL)
            continue;
        if (out)
            out[n] = g->lights[i];
        n++;
    }
    return n;
}
