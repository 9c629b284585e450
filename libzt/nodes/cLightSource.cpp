// The flat C interface of light sources: each function resolves the light
// source to the current buffer's copy and forwards.
#include <ztLightSource.h>

#include "runtime/capi.h"

// Creates light sources and forwards their colours, position, attenuation, spot settings, switch,
// modes, values and attributes for C callers. Setters return nothing, so a refused light source
// gives no sign through the call itself. Queries either return a value, with a fixed one for
// failure, or write through the caller's pointers. Selectors such as which and mode are forwarded
// without a range check.
extern "C" ztLightSource *ztNewLSource(void) { return new ztLightSource(); }

extern "C" ztType *ztGetLSourceClassType(void) { return ztLightSource::getClassType(); }

extern "C" void ztLSourceColor(ztLightSource *ls, int which, float r, float g, float b)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_setColor(which, r, g, b);
}

extern "C" void ztGetLSourceColor(const ztLightSource *ls, int which, float *r, float *g,
                                  float *b)
{
    // A refused light source returns here with r, g and b unwritten; the other queries with output
    // pointers behave alike.
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_getColor(which, r, g, b);
}

extern "C" void ztLSourceAmbient(ztLightSource *ls, float r, float g, float b)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_setAmbient(r, g, b);
}

extern "C" void ztGetLSourceAmbient(ztLightSource *ls, float *r, float *g, float *b)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_getAmbient(r, g, b);
}

extern "C" void ztLSourcePos(ztLightSource *ls, float x, float y, float z, float w)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_setPos(x, y, z, w);
}

extern "C" void ztGetLSourcePos(const ztLightSource *ls, float *x, float *y, float *z, float *w)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_getPos(x, y, z, w);
}

extern "C" void ztLSourceAtten(ztLightSource *ls, float c, float l, float q)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_setAtten(c, l, q);
}

extern "C" void ztGetLSourceAtten(const ztLightSource *ls, float *c, float *l, float *q)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_getAtten(c, l, q);
}

extern "C" void ztSpotLSourceCutoffDelta(ztLightSource *ls, float d)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_setSpotCutoffDelta(d);
}

extern "C" float ztGetSpotLSourceCutoffDelta(const ztLightSource *ls)
{
    // The failure value is -1.0f, so a caller can take it for a delta unless it tests for it.
    ZT_RESOLVE(ls, ztLightSource, -1.0f);
    return ls->nb_getSpotCutoffDelta();
}

extern "C" void ztSpotLSourceDir(ztLightSource *ls, float x, float y, float z)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_setSpotDir(x, y, z);
}

extern "C" void ztGetSpotLSourceDir(const ztLightSource *ls, float *x, float *y, float *z)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_getSpotDir(x, y, z);
}

extern "C" void ztSpotLSourceCone(ztLightSource *ls, float a, float b)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_setSpotCone(a, b);
}

extern "C" void ztGetSpotLSourceCone(const ztLightSource *ls, float *a, float *b)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_getSpotCone(a, b);
}

extern "C" void ztLSourceOn(ztLightSource *ls)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_on();
}

extern "C" void ztLSourceOff(ztLightSource *ls)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_off();
}

extern "C" int ztIsLSourceOn(const ztLightSource *ls)
{
    // The answer has three states: -1 marks a refused light source and counts as true in C, so
    // test for a value above 0 rather than for nonzero.
    ZT_RESOLVE(ls, ztLightSource, -1);
    return ls->nb_isOn();
}

extern "C" void ztLSourceMode(ztLightSource *ls, int mode, int value)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_setMode(mode, value);
}

extern "C" int ztGetLSourceMode(const ztLightSource *ls, int mode)
{
    // Modes are integers, so failure is -1 here and -1.0f in ztGetLSourceVal.
    ZT_RESOLVE(ls, ztLightSource, -1);
    return ls->nb_getMode(mode);
}

extern "C" void ztLSourceVal(ztLightSource *ls, int which, float value)
{
    ZT_RESOLVE(ls, ztLightSource);
    ls->nb_setVal(which, value);
}

extern "C" float ztGetLSourceVal(const ztLightSource *ls, int which)
{
    ZT_RESOLVE(ls, ztLightSource, -1.0f);
    return ls->nb_getVal(which);
}

extern "C" void ztLSourceAttr(ztLightSource *ls, int which, void *attr)
{
    ZT_RESOLVE(ls, ztLightSource);
    // attr is untyped and its meaning hangs on which, so no type check is made here; the caller
    // has to pair the two correctly.
    ls->nb_setAttr(which, attr);
}

extern "C" void *ztGetLSourceAttr(const ztLightSource *ls, int which)
{
    // The pointer comes back untyped: cast it according to the same which that was used to set it.
    ZT_RESOLVE(ls, ztLightSource, NULL);
    return ls->nb_getAttr(which);
}
