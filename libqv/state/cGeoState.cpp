// The flat C interface of geometry states: checks the geometry state,
// then forwards.
#include <ztGeoState.h>

#include "runtime/capi.h"

extern "C" ztGeoState *ztNewGState(void *arena) { return new (arena) ztGeoState(); }

extern "C" ztType *ztGetGStateClassType(void) { return ztGeoState::getClassType(); }

extern "C" void ztGStateMode(ztGeoState *gstate, unsigned long long token, int value)
{
    ZT_CHECK(gstate, ztGeoState);
    gstate->setMode(token, value);
}

extern "C" int ztGetGStateMode(const ztGeoState *gstate, unsigned long long token)
{
    ZT_CHECK(gstate, ztGeoState, -1);
    return gstate->getMode(token);
}

extern "C" int ztGetGStateCurMode(const ztGeoState *gstate, unsigned long long token)
{
    ZT_CHECK(gstate, ztGeoState, -1);
    return gstate->getCurMode(token);
}

extern "C" int ztGetGStateCombinedMode(const ztGeoState *gstate, unsigned long long token,
                                       const ztGeoState *other)
{
    ZT_CHECK(gstate, ztGeoState, -1);
    return gstate->getCombinedMode(token, other);
}

extern "C" void ztGStateVal(ztGeoState *gstate, unsigned long long token, float value)
{
    ZT_CHECK(gstate, ztGeoState);
    gstate->setVal(token, value);
}

extern "C" float ztGetGStateVal(const ztGeoState *gstate, unsigned long long token)
{
    ZT_CHECK(gstate, ztGeoState, -1.0f);
    return gstate->getVal(token);
}

extern "C" float ztGetGStateCurVal(const ztGeoState *gstate, unsigned long long token)
{
    ZT_CHECK(gstate, ztGeoState, -1.0f);
    return gstate->getCurVal(token);
}

extern "C" float ztGetGStateCombinedVal(const ztGeoState *gstate, unsigned long long token,
                                        const ztGeoState *other)
{
    ZT_CHECK(gstate, ztGeoState, -1.0f);
    return gstate->getCombinedVal(token, other);
}

extern "C" void ztGStateMultiVal(ztGeoState *gstate, unsigned long long token,
                                 const float *values)
{
    ZT_CHECK(gstate, ztGeoState);
    ZT_CHECK(values, float);
    gstate->setMultiVal(token, values);
}

extern "C" int ztGetGStateMultiVal(const ztGeoState *gstate, unsigned long long token,
                                   float *values)
{
    ZT_CHECK(gstate, ztGeoState, -1);
    ZT_CHECK(values, float, -1);
    return gstate->getMultiVal(token, values);
}

extern "C" int ztGetGStateCurMultiVal(const ztGeoState *gstate, unsigned long long token,
                                      float *values)
{
    ZT_CHECK(gstate, ztGeoState, -1);
    ZT_CHECK(values, float, -1);
    return gstate->getCurMultiVal(token, values);
}

extern "C" void ztGStateInherit(ztGeoState *gstate, unsigned long long mask)
{
    ZT_CHECK(gstate, ztGeoState);
    gstate->setInherit(mask);
}

extern "C" unsigned long long ztGetGStateInherit(const ztGeoState *gstate)
{
    ZT_CHECK(gstate, ztGeoState, 0);
    return gstate->getInherit();
}

extern "C" void ztGStateAttr(ztGeoState *gstate, unsigned long long token, void *attr)
{
    ZT_CHECK(gstate, ztGeoState);
    gstate->setAttr(token, attr);
}

extern "C" void *ztGetGStateAttr(const ztGeoState *gstate, unsigned long long token)
{
    ZT_CHECK(gstate, ztGeoState, NULL);
    return gstate->getAttr(token);
}

extern "C" void *ztGetGStateCurAttr(const ztGeoState *gstate, unsigned long long token)
{
    ZT_CHECK(gstate, ztGeoState, NULL);
    return gstate->getCurAttr(token);
}

extern "C" void *ztGetGStateCombinedAttr(const ztGeoState *gstate, unsigned long long token,
                                         const ztGeoState *other)
{
    ZT_CHECK(gstate, ztGeoState, NULL);
    return gstate->getCombinedAttr(token, other);
}

extern "C" void ztGStateFuncs(ztGeoState *gstate, ztGStateFuncType pre, ztGStateFuncType post,
                              void *data)
{
    ZT_CHECK(gstate, ztGeoState);
    gstate->setFuncs(pre, post, data);
}

extern "C" void ztGetGStateFuncs(const ztGeoState *gstate, ztGStateFuncType *pre,
                                 ztGStateFuncType *post, void **data)
{
    ZT_CHECK(gstate, ztGeoState);
    gstate->getFuncs(pre, post, data);
}

extern "C" void ztLoadGState(ztGeoState *gstate)
{
    ZT_CHECK(gstate, ztGeoState);
    gstate->load();
}

extern "C" void ztApplyGState(ztGeoState *gstate)
{
    ZT_CHECK(gstate, ztGeoState);
    gstate->apply();
}

extern "C" void ztMakeBasicGState(ztGeoState *gstate)
{
    ZT_CHECK(gstate, ztGeoState);
    gstate->makeBasic();
}

extern "C" void ztApplyGStateTable(ztList *table) { ztGeoState::applyTable(table); }
