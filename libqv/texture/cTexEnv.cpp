// The flat C interface of texture environments.
#include <ztTexEnv.h>
#include <ztGeoState.h>

#include "runtime/capi.h"

// Gives ztTexEnv a set of functions with C linkage, so that callers work through a plain pointer.
// The setters, getters and apply check the pointer's type first, then pass their arguments on
// unchanged. A getter that returns an int hands the check -1 as its answer on failure. Nothing is
// stored here: the current environment is read out of ztCurGState.
extern "C" ztTexEnv *ztNewTEnv(void *arena) { return new (arena) ztTexEnv(); }

extern "C" ztType *ztGetTEnvClassType(void) { return ztTexEnv::getClassType(); }

extern "C" void ztTEnvMode(ztTexEnv *tenv, int mode)
{
    ZT_CHECK_TYPE(tenv, ztTexEnv);
    tenv->setMode(mode);
}

extern "C" int ztGetTEnvMode(const ztTexEnv *tenv)
{
    ZT_CHECK_TYPE(tenv, ztTexEnv, -1);
    return tenv->getMode();
}

extern "C" void ztTEnvComponent(ztTexEnv *tenv, int component)
{
    ZT_CHECK_TYPE(tenv, ztTexEnv);
    tenv->setComponent(component);
}

extern "C" int ztGetTEnvComponent(const ztTexEnv *tenv)
{
    ZT_CHECK_TYPE(tenv, ztTexEnv, -1);
    return tenv->getComponent();
}

extern "C" void ztTEnvBlendColor(ztTexEnv *tenv, float r, float g, float b, float a)
{
    ZT_CHECK_TYPE(tenv, ztTexEnv);
    tenv->setBlendColor(r, g, b, a);
}

// When the check fails, the four outputs keep whatever the caller had in them.
extern "C" void ztGetTEnvBlendColor(const ztTexEnv *tenv, float *r, float *g, float *b, float *a)
{
    ZT_CHECK_TYPE(tenv, ztTexEnv);
    tenv->getBlendColor(r, g, b, a);
}

extern "C" void ztApplyTEnv(ztTexEnv *tenv)
{
    ZT_CHECK_TYPE(tenv, ztTexEnv);
    tenv->apply();
}

// NULL while no geometry state is current; the test keeps texEnv from being read through a null
// pointer.
extern "C" ztTexEnv *ztGetCurTEnv(void) { return ztCurGState ? ztCurGState->texEnv : NULL; }
