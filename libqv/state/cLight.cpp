// The flat C interface of lights: checks the light, then forwards.
#include <ztLight.h>

#include "runtime/capi.h"

// Gives C callers access to light objects through plain functions that take the light as their
// first argument. Each setter or getter tests that pointer against ztLight before it calls the
// matching method, and the values stay in the object, since nothing is stored here. Getters with
// several results write them through the caller's pointers; those with a single result return it,
// or a negative value when the check fails.
extern "C" ztLight *ztNewLight(void *arena) { return new (arena) ztLight(); }

extern "C" ztType *ztGetLightClassType(void) { return ztLight::getClassType(); }

// Only the light is checked here: which reaches setColor as the caller gave it.
extern "C" void ztLightColor(ztLight *lt, int which, float r, float g, float b)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->setColor(which, r, g, b);
}

extern "C" void ztGetLightColor(const ztLight *lt, int which, float *r, float *g, float *b)
{
    // A failed check skips the call below, so r, g and b are then not written; a caller who may
    // hold a wrong object should set them beforehand.
    ZT_CHECK_TYPE(lt, ztLight);
    lt->getColor(which, r, g, b);
}

extern "C" void ztLightAmbient(ztLight *lt, float r, float g, float b)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->setAmbient(r, g, b);
}

extern "C" void ztGetLightAmbient(const ztLight *lt, float *r, float *g, float *b)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->getAmbient(r, g, b);
}

extern "C" void ztLightPos(ztLight *lt, float x, float y, float z, float w)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->setPos(x, y, z, w);
}

extern "C" void ztGetLightPos(const ztLight *lt, float *x, float *y, float *z, float *w)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->getPos(x, y, z, w);
}

extern "C" void ztLightAtten(ztLight *lt, float constant, float linear, float quadratic)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->setAtten(constant, linear, quadratic);
}

extern "C" void ztGetLightAtten(const ztLight *lt, float *constant, float *linear,
                                float *quadratic)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->getAtten(constant, linear, quadratic);
}

extern "C" void ztSpotLightDir(ztLight *lt, float x, float y, float z)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->setSpotDir(x, y, z);
}

extern "C" void ztGetSpotLightDir(const ztLight *lt, float *x, float *y, float *z)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->getSpotDir(x, y, z);
}

extern "C" void ztSpotLightCone(ztLight *lt, float exponent, float cutoff)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->setSpotCone(exponent, cutoff);
}

extern "C" void ztGetSpotLightCone(const ztLight *lt, float *exponent, float *cutoff)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->getSpotCone(exponent, cutoff);
}

extern "C" void ztSpotLightCutoffDelta(ztLight *lt, float delta)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->setSpotCutoffDelta(delta);
}

extern "C" float ztGetSpotLightCutoffDelta(const ztLight *lt)
{
    // The third argument is what the function returns on a failed check, needed because the result
    // is not void.
    ZT_CHECK_TYPE(lt, ztLight, -1.0f);
    return lt->getSpotCutoffDelta();
}

extern "C" void ztLightOn(ztLight *lt)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->on();
}

extern "C" void ztLightOff(ztLight *lt)
{
    ZT_CHECK_TYPE(lt, ztLight);
    lt->off();
}

extern "C" int ztIsLightOn(const ztLight *lt)
{
    // The failure value -1 is non-zero and so counts as true in C: a caller has to compare the
    // result with -1 before using it as a yes or no.
    ZT_CHECK_TYPE(lt, ztLight, -1);
    return lt->isOn();
}
