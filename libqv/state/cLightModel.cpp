// The flat C interface of light models: checks the light model, then
// forwards.
#include <ztLightModel.h>
#include <ztGeoState.h>

#include "runtime/capi.h"

// Lets C code create light models, set and read their values, apply them and ask for the current
// one. The functions that take a light model check its type and then call one method on it.
// ztGetCurLModel takes no object and reads the global geometry state instead, so it has nothing to
// check.
extern "C" ztLightModel *ztNewLModel(void *arena) { return new (arena) ztLightModel(); }

extern "C" ztType *ztGetLModelClassType(void) { return ztLightModel::getClassType(); }

extern "C" void ztLModelLocal(ztLightModel *lm, int local)
{
    ZT_CHECK_TYPE(lm, ztLightModel);
    lm->setLocal(local);
}

extern "C" int ztGetLModelLocal(const ztLightModel *lm)
{
    // A failed check returns -1, as in the other int getters here, so a caller can tell it from a
    // setting of 0.
    ZT_CHECK_TYPE(lm, ztLightModel, -1);
    return lm->getLocal();
}

extern "C" void ztLModelTwoSide(ztLightModel *lm, int twoSide)
{
    ZT_CHECK_TYPE(lm, ztLightModel);
    lm->setTwoSide(twoSide);
}

extern "C" int ztGetLModelTwoSide(const ztLightModel *lm)
{
    ZT_CHECK_TYPE(lm, ztLightModel, -1);
    return lm->getTwoSide();
}

extern "C" void ztLModelColorControl(ztLightModel *lm, int control)
{
    ZT_CHECK_TYPE(lm, ztLightModel);
    lm->setColorControl(control);
}

extern "C" int ztGetLModelColorControl(const ztLightModel *lm)
{
    ZT_CHECK_TYPE(lm, ztLightModel, -1);
    return lm->getColorControl();
}

extern "C" void ztLModelAmbient(ztLightModel *lm, float r, float g, float b)
{
    ZT_CHECK_TYPE(lm, ztLightModel);
    lm->setAmbient(r, g, b);
}

extern "C" void ztGetLModelAmbient(const ztLightModel *lm, float *r, float *g, float *b)
{
    ZT_CHECK_TYPE(lm, ztLightModel);
    lm->getAmbient(r, g, b);
}

extern "C" void ztLModelAtten(ztLightModel *lm, float constant, float linear, float quadratic)
{
    ZT_CHECK_TYPE(lm, ztLightModel);
    lm->setAtten(constant, linear, quadratic);
}

extern "C" void ztGetLModelAtten(const ztLightModel *lm, float *constant, float *linear,
                                 float *quadratic)
{
    ZT_CHECK_TYPE(lm, ztLightModel);
    lm->getAtten(constant, linear, quadratic);
}

extern "C" void ztApplyLModel(ztLightModel *lm)
{
    ZT_CHECK_TYPE(lm, ztLightModel);
    lm->apply();
}

// Returns the pointer held by the current geometry state, not a copy, so changes made through it
// reach the same light model. NULL means either that there is no current geometry state or that
// its field is NULL.
extern "C" ztLightModel *ztGetCurLModel(void)
{
    return ztCurGState ? ztCurGState->lightModel : NULL;
}
