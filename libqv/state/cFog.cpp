// The flat C interface of fogs: checks the fog, then forwards.
#include <ztFog.h>
#include <ztGeoState.h>

#include "runtime/capi.h"

extern "C" ztFog *ztNewFog(void *arena) { return new (arena) ztFog(); }

extern "C" ztType *ztGetFogClassType(void) { return ztFog::getClassType(); }

extern "C" void ztFogType(ztFog *fog, int type)
{
    ZT_CHECK_TYPE(fog, ztFog);
    fog->setFogType(type);
}

// Returns -1 when the check fails, so callers must test for it before using the result as a type.
extern "C" int ztGetFogType(const ztFog *fog)
{
    ZT_CHECK_TYPE(fog, ztFog, -1);
    return fog->getFogType();
}

extern "C" void ztFogRange(ztFog *fog, float onset, float opaque)
{
    ZT_CHECK_TYPE(fog, ztFog);
    fog->setRange(onset, opaque);
}

// When the check fails neither output is written, so a caller should give onset and opaque
// starting values.
extern "C" void ztGetFogRange(const ztFog *fog, float *onset, float *opaque)
{
    ZT_CHECK_TYPE(fog, ztFog);
    fog->getRange(onset, opaque);
}

extern "C" void ztFogOffsets(ztFog *fog, float onsetOffset, float opaqueOffset)
{
    ZT_CHECK_TYPE(fog, ztFog);
    fog->setOffsets(onsetOffset, opaqueOffset);
}

extern "C" void ztGetFogOffsets(const ztFog *fog, float *onsetOffset, float *opaqueOffset)
{
    ZT_CHECK_TYPE(fog, ztFog);
    fog->getOffsets(onsetOffset, opaqueOffset);
}

// One count describes both arrays, so ranges and values must be of matching length.
extern "C" void ztFogRamp(ztFog *fog, int n, const float *ranges, const float *values,
                          float bias)
{
    ZT_CHECK_TYPE(fog, ztFog);
    fog->setRamp(n, ranges, values, bias);
}

// The array lengths are not passed, so the caller must size ranges and values for the fog's ramp
// beforehand.
extern "C" void ztGetFogRamp(const ztFog *fog, int *n, float *ranges, float *values,
                             float *bias)
{
    ZT_CHECK_TYPE(fog, ztFog);
    fog->getRamp(n, ranges, values, bias);
}

extern "C" void ztFogColor(ztFog *fog, float r, float g, float b)
{
    ZT_CHECK_TYPE(fog, ztFog);
    fog->setColor(r, g, b);
}

extern "C" void ztGetFogColor(const ztFog *fog, float *r, float *g, float *b)
{
    ZT_CHECK_TYPE(fog, ztFog);
    fog->getColor(r, g, b);
}

// A result of -1.0f marks a failed check; d goes to the fog unchanged.
extern "C" float ztGetFogDensity(const ztFog *fog, float d)
{
    ZT_CHECK_TYPE(fog, ztFog, -1.0f);
    return fog->getDensity(d);
}

extern "C" void ztApplyFog(ztFog *fog)
{
    ZT_CHECK_TYPE(fog, ztFog);
    fog->apply();
}

// Reads the fog pointer of the global state directly, and gives NULL while there is no global
// state.
extern "C" ztFog *ztGetCurFog(void) { return ztCurGState ? ztCurGState->fog : NULL; }
