// The flat C interface of geometry states: checks the geometry state,
// then forwards.
#include <ztColortable.h>
#include <ztFog.h>
#include <ztGeoState.h>
#include <ztHighlight.h>
#include <ztLight.h>
#include <ztLightModel.h>
#include <ztLPointState.h>
#include <ztMaterial.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>
#include <ztTexLOD.h>
#include <ztTexture.h>

#include "runtime/capi.h"

namespace {

// The class of the object each attribute token takes; the texture matrix
// and the decal plane are plain values, the lights an array.
struct AttrClass {
    // An entry matches only a token equal to it, not a mask holding several bits.
    unsigned long long token;
    const char *name;
    // A function rather than a type pointer: the type is fetched when an attribute is checked, so
    // the table does not depend on class types being set up first.
    ztType *(*type)();
};
// Both material tokens share one class, so the same material passes as front or back. A token
// missing here, other than ZTSTATE_LIGHTS, goes through attrFits without a class check.
const AttrClass attrClasses[] = {
    {ZTSTATE_FRONTMTL, "ztMaterial", ztMaterial::getClassType},
    {ZTSTATE_BACKMTL, "ztMaterial", ztMaterial::getClassType},
    {ZTSTATE_TEXTURE, "ztTexture", ztTexture::getClassType},
    {ZTSTATE_TEXENV, "ztTexEnv", ztTexEnv::getClassType},
    {ZTSTATE_COLORTABLE, "ztColortable", ztColortable::getClassType},
    {ZTSTATE_FOG, "ztFog", ztFog::getClassType},
    {ZTSTATE_LIGHTMODEL, "ztLightModel", ztLightModel::getClassType},
    {ZTSTATE_HIGHLIGHT, "ztHighlight", ztHighlight::getClassType},
    {ZTSTATE_LPOINTSTATE, "ztLPointState", ztLPointState::getClassType},
    {ZTSTATE_TEXGEN, "ztTexGen", ztTexGen::getClassType},
    {ZTSTATE_TEXLOD, "ztTexLOD", ztTexLOD::getClassType},
};

// Whether attr is NULL or an object of the class its token takes (the
// light array: each of its eight entries a light or NULL); otherwise the
// class warning.
bool attrFits(unsigned long long token, void *attr, const char *function)
{
    // NULL has no class to test and is accepted for any token, so ztGStateAttr can hand it on to
    // setAttr.
    if (attr == NULL)
        return true;
    if (token == ZTSTATE_LIGHTS) {
        ztLight **lights = static_cast<ztLight **>(attr);
        // Reads eight entries whatever the number of lights in use, so the caller's array must be
        // that long, with NULL in the unused places.
        for (int i = 0; i < 8; i++)
            if (lights[i] &&
                !_ztCheckType(lights[i], ztLight::getClassType(), function, "ztLight", 0))
                return false;
        return true;
    }
    // The matching entry decides: with ZTSTATE_FOG, attr is tested against the type of ztFog, and
    // a failed test returns false.
    for (const AttrClass &c : attrClasses)
        if (c.token == token)
            return _ztCheckType(attr, c.type(), function, c.name, 0) != 0;
    return true;
}

} // namespace

extern "C" ztGeoState *ztNewGState(void *arena) { return new (arena) ztGeoState(); }

extern "C" ztType *ztGetGStateClassType(void) { return ztGeoState::getClassType(); }

extern "C" void ztGStateMode(ztGeoState *gstate, unsigned long long token, int value)
{
    ZT_CHECK_TYPE(gstate, ztGeoState);
    gstate->setMode(token, value);
}

extern "C" int ztGetGStateMode(const ztGeoState *gstate, unsigned long long token)
{
    ZT_CHECK_TYPE(gstate, ztGeoState, -1);
    return gstate->getMode(token);
}

extern "C" int ztGetGStateCurMode(const ztGeoState *gstate, unsigned long long token)
{
    ZT_CHECK_TYPE(gstate, ztGeoState, -1);
    return gstate->getCurMode(token);
}

// Both geometry states are checked before the call, since getCombinedMode works from the two
// together.
extern "C" int ztGetGStateCombinedMode(const ztGeoState *gstate, unsigned long long token,
                                       const ztGeoState *other)
{
    ZT_CHECK_TYPE(gstate, ztGeoState, -1);
    ZT_CHECK_ARG(other, ztGeoState, -1);
    return gstate->getCombinedMode(token, other);
}

extern "C" void ztGStateVal(ztGeoState *gstate, unsigned long long token, float value)
{
    ZT_CHECK_TYPE(gstate, ztGeoState);
    gstate->setVal(token, value);
}

extern "C" float ztGetGStateVal(const ztGeoState *gstate, unsigned long long token)
{
    ZT_CHECK_TYPE(gstate, ztGeoState, -1.0f);
    return gstate->getVal(token);
}

extern "C" float ztGetGStateCurVal(const ztGeoState *gstate, unsigned long long token)
{
    ZT_CHECK_TYPE(gstate, ztGeoState, -1.0f);
    return gstate->getCurVal(token);
}

extern "C" float ztGetGStateCombinedVal(const ztGeoState *gstate, unsigned long long token,
                                        const ztGeoState *other)
{
    ZT_CHECK_TYPE(gstate, ztGeoState, -1.0f);
    ZT_CHECK_ARG(other, ztGeoState, -1.0f);
    return gstate->getCombinedVal(token, other);
}

// The number of floats is not passed, so values must hold as many as the token needs.
extern "C" void ztGStateMultiVal(ztGeoState *gstate, unsigned long long token,
                                 const float *values)
{
    ZT_CHECK_TYPE(gstate, ztGeoState);
    ZT_CHECK(values, float);
    gstate->setMultiVal(token, values);
}

extern "C" int ztGetGStateMultiVal(const ztGeoState *gstate, unsigned long long token,
                                   float *values)
{
    ZT_CHECK_TYPE(gstate, ztGeoState, -1);
    ZT_CHECK(values, float, -1);
    return gstate->getMultiVal(token, values);
}

// A failed check returns -1 and leaves the values array untouched.
extern "C" int ztGetGStateCurMultiVal(const ztGeoState *gstate, unsigned long long token,
                                      float *values)
{
    ZT_CHECK_TYPE(gstate, ztGeoState, -1);
    ZT_CHECK(values, float, -1);
    return gstate->getCurMultiVal(token, values);
}

extern "C" void ztGStateInherit(ztGeoState *gstate, unsigned long long mask)
{
    ZT_CHECK_TYPE(gstate, ztGeoState);
    gstate->setInherit(mask);
}

// The 0 from a failed check looks the same as an empty mask.
extern "C" unsigned long long ztGetGStateInherit(const ztGeoState *gstate)
{
    ZT_CHECK_TYPE(gstate, ztGeoState, 0);
    return gstate->getInherit();
}

extern "C" void ztGStateAttr(ztGeoState *gstate, unsigned long long token, void *attr)
{
    ZT_CHECK_TYPE(gstate, ztGeoState);
    // attr comes in as a void pointer, so the compiler cannot catch a wrong class. On a mismatch
    // the geometry state keeps the attribute it had; __func__ tells the check which entry point
    // was called.
    if (!attrFits(token, attr, __func__))
        return;
    gstate->setAttr(token, attr);
}

// The result must be cast to the class its token takes, such as ztFog for ZTSTATE_FOG. NULL comes
// back for a failed check as well.
extern "C" void *ztGetGStateAttr(const ztGeoState *gstate, unsigned long long token)
{
    ZT_CHECK_TYPE(gstate, ztGeoState, NULL);
    return gstate->getAttr(token);
}

extern "C" void *ztGetGStateCurAttr(const ztGeoState *gstate, unsigned long long token)
{
    ZT_CHECK_TYPE(gstate, ztGeoState, NULL);
    return gstate->getCurAttr(token);
}

extern "C" void *ztGetGStateCombinedAttr(const ztGeoState *gstate, unsigned long long token,
                                         const ztGeoState *other)
{
    ZT_CHECK_TYPE(gstate, ztGeoState, NULL);
    ZT_CHECK_ARG(other, ztGeoState, NULL);
    return gstate->getCombinedAttr(token, other);
}

// One data pointer serves both callbacks. They run at different times: the apply code calls pre at
// the end of an apply and keeps post pending until later, so data must last that long.
extern "C" void ztGStateFuncs(ztGeoState *gstate, ztGStateFuncType pre, ztGStateFuncType post,
                              void *data)
{
    ZT_CHECK_TYPE(gstate, ztGeoState);
    gstate->setFuncs(pre, post, data);
}

extern "C" void ztGetGStateFuncs(const ztGeoState *gstate, ztGStateFuncType *pre,
                                 ztGStateFuncType *post, void **data)
{
    ZT_CHECK_TYPE(gstate, ztGeoState);
    gstate->getFuncs(pre, post, data);
}

extern "C" void ztLoadGState(ztGeoState *gstate)
{
    ZT_CHECK_TYPE(gstate, ztGeoState);
    gstate->load();
}

extern "C" void ztApplyGState(ztGeoState *gstate)
{
    ZT_CHECK_TYPE(gstate, ztGeoState);
    gstate->apply();
}

extern "C" void ztMakeBasicGState(ztGeoState *gstate)
{
    ZT_CHECK_TYPE(gstate, ztGeoState);
    gstate->makeBasic();
}

// Works on no single geometry state, so the list is the only argument to check and the call goes
// to a static method.
extern "C" void ztApplyGStateTable(ztList *table)
{
    ZT_CHECK_ARG(table, ztList);
    ztGeoState::applyTable(table);
}
