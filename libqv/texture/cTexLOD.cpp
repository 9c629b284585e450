// The flat C interface of texture LOD objects.
#include <ztTexLOD.h>
#include <ztGeoState.h>

#include "runtime/capi.h"

// Exposes ztTexLOD to C callers: range and bias are set and read on the object, and apply is a
// separate call. Methods on an object run after a type check, and their results come back through
// pointers.
extern "C" ztTexLOD *ztNewTLOD(void *arena) { return new (arena) ztTexLOD(); }

extern "C" ztType *ztGetTLODClassType(void) { return ztTexLOD::getClassType(); }

extern "C" void ztTLODRange(ztTexLOD *tlod, float min, float max)
{
    ZT_CHECK_TYPE(tlod, ztTexLOD);
    tlod->setRange(min, max);
}

// Both outputs are left alone when the check fails.
extern "C" void ztGetTLODRange(const ztTexLOD *tlod, float *min, float *max)
{
    ZT_CHECK_TYPE(tlod, ztTexLOD);
    tlod->getRange(min, max);
}

extern "C" void ztTLODBias(ztTexLOD *tlod, float s, float t, float r)
{
    ZT_CHECK_TYPE(tlod, ztTexLOD);
    tlod->setBias(s, t, r);
}

extern "C" void ztGetTLODBias(const ztTexLOD *tlod, float *s, float *t, float *r)
{
    ZT_CHECK_TYPE(tlod, ztTexLOD);
    tlod->getBias(s, t, r);
}

extern "C" void ztApplyTLOD(ztTexLOD *tlod)
{
    ZT_CHECK_TYPE(tlod, ztTexLOD);
    tlod->apply();
}

// NULL when no geometry state is current.
extern "C" ztTexLOD *ztGetCurTLOD(void) { return ztCurGState ? ztCurGState->texLOD : NULL; }
