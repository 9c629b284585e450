// The flat C interface of light-point states: checks the state, then
// forwards.
#include <ztLPointState.h>
#include <ztGeoState.h>

#include "runtime/capi.h"

extern "C" ztLPointState *ztNewLPState(void *arena) { return new (arena) ztLPointState; }

extern "C" ztType *ztGetLPStateClassType(void) { return ztLPointState::getClassType(); }

extern "C" void ztLPStateMode(ztLPointState *lps, int mode, int value)
{
    ZT_CHECK_TYPE(lps, ztLPointState);
    lps->setMode(mode, value);
}

// A failed check returns -1 before mode is looked at.
extern "C" int ztGetLPStateMode(const ztLPointState *lps, int mode)
{
    ZT_CHECK_TYPE(lps, ztLPointState, -1);
    return lps->getMode(mode);
}

extern "C" void ztLPStateVal(ztLPointState *lps, int attr, float value)
{
    ZT_CHECK_TYPE(lps, ztLPointState);
    lps->setVal(attr, value);
}

extern "C" float ztGetLPStateVal(const ztLPointState *lps, int attr)
{
    ZT_CHECK_TYPE(lps, ztLPointState, -1.0f);
    return lps->getVal(attr);
}

// The five shape values are passed together, so changing one means reading the others with
// ztGetLPStateShape first.
extern "C" void ztLPStateShape(ztLPointState *lps, float h, float v, float roll, float falloff,
                               float ambient)
{
    ZT_CHECK_TYPE(lps, ztLPointState);
    lps->setShape(h, v, roll, falloff, ambient);
}

// If the check fails no output is written; give the five variables starting values when that can
// happen.
extern "C" void ztGetLPStateShape(const ztLPointState *lps, float *h, float *v, float *roll,
                                  float *falloff, float *ambient)
{
    ZT_CHECK_TYPE(lps, ztLPointState);
    lps->getShape(h, v, roll, falloff, ambient);
}

extern "C" void ztLPStateBackColor(ztLPointState *lps, float r, float g, float b, float a)
{
    ZT_CHECK_TYPE(lps, ztLPointState);
    lps->setBackColor(r, g, b, a);
}

extern "C" void ztGetLPStateBackColor(const ztLPointState *lps, float *r, float *g, float *b,
                                      float *a)
{
    ZT_CHECK_TYPE(lps, ztLPointState);
    lps->getBackColor(r, g, b, a);
}

// Function and data are handed over in one call, so a new function is not paired by accident with
// the data meant for the old one.
extern "C" void ztRasterFunc(ztLPointState *lps, ztRasterFuncType fn, void *data)
{
    ZT_CHECK_TYPE(lps, ztLPointState);
    lps->setRasterFunc(fn, data);
}

extern "C" void ztGetRasterFunc(const ztLPointState *lps, ztRasterFuncType *fn, void **data)
{
    ZT_CHECK_TYPE(lps, ztLPointState);
    lps->getRasterFunc(fn, data);
}

extern "C" void ztCalligFunc(ztLPointState *lps, ztCalligFuncType fn, void *data)
{
    ZT_CHECK_TYPE(lps, ztLPointState);
    lps->setCalligFunc(fn, data);
}

extern "C" void ztGetCalligFunc(const ztLPointState *lps, ztCalligFuncType *fn, void **data)
{
    ZT_CHECK_TYPE(lps, ztLPointState);
    lps->getCalligFunc(fn, data);
}

extern "C" void ztApplyLPState(ztLPointState *lps)
{
    ZT_CHECK_TYPE(lps, ztLPointState);
    lps->apply();
}

// lps, tex and fog are tested before makeRangeTex starts, so an object of the wrong class cannot
// leave the texture half made. size is passed on unchanged.
extern "C" void ztMakeLPStateRangeTex(ztLPointState *lps, ztTexture *tex, int size, ztFog *fog)
{
    ZT_CHECK_TYPE(lps, ztLPointState);
    ZT_CHECK_ARG(tex, ztTexture);
    ZT_CHECK_ARG(fog, ztFog);
    lps->makeRangeTex(tex, size, fog);
}

// Takes no fog, unlike ztMakeLPStateRangeTex: makeShapeTex is given only the texture and the size.
extern "C" void ztMakeLPStateShapeTex(ztLPointState *lps, ztTexture *tex, int size)
{
    ZT_CHECK_TYPE(lps, ztLPointState);
    ZT_CHECK_ARG(tex, ztTexture);
    lps->makeShapeTex(tex, size);
}

extern "C" ztLPointState *ztGetCurLPState(void)
{
    // Tests the global state first, so the call is allowed before one exists and then gives NULL,
    // as it also does when no light-point state is set.
    return ztCurGState ? ztCurGState->lpState : NULL;
}
