// The flat C interface of texture-coordinate generators.
#include <ztTexGen.h>
#include <ztGeoState.h>

#include "runtime/capi.h"

// Puts C linkage on ztTexGen, whose settings are kept per texture coordinate: the coord argument
// picks the one to set or read, and goes on to the class without a range test here. Calls on a
// generator check its type before they forward. Apply takes no coord and acts on the object as a
// whole.
extern "C" ztTexGen *ztNewTGen(void *arena) { return new (arena) ztTexGen(); }

extern "C" ztType *ztGetTGenClassType(void) { return ztTexGen::getClassType(); }

extern "C" void ztTGenMode(ztTexGen *tgen, int coord, int mode)
{
    ZT_CHECK_TYPE(tgen, ztTexGen);
    tgen->setMode(coord, mode);
}

// Answers -1 when the type check fails, otherwise what getMode gives for coord.
extern "C" int ztGetTGenMode(const ztTexGen *tgen, int coord)
{
    ZT_CHECK_TYPE(tgen, ztTexGen, -1);
    return tgen->getMode(coord);
}

extern "C" void ztTGenPoint(ztTexGen *tgen, int coord, float x, float y, float z, float dx,
                            float dy, float dz)
{
    ZT_CHECK_TYPE(tgen, ztTexGen);
    tgen->setPoint(coord, x, y, z, dx, dy, dz);
}

// Hands back x, y and z; the dx, dy and dz that ztTGenPoint takes have no outputs here.
extern "C" void ztGetTGenPoint(const ztTexGen *tgen, int coord, float *x, float *y, float *z)
{
    ZT_CHECK_TYPE(tgen, ztTexGen);
    tgen->getPoint(coord, x, y, z);
}

extern "C" void ztTGenPlane(ztTexGen *tgen, int coord, float a, float b, float c, float d)
{
    ZT_CHECK_TYPE(tgen, ztTexGen);
    tgen->setPlane(coord, a, b, c, d);
}

extern "C" void ztGetTGenPlane(const ztTexGen *tgen, int coord, float *a, float *b, float *c,
                               float *d)
{
    ZT_CHECK_TYPE(tgen, ztTexGen);
    tgen->getPlane(coord, a, b, c, d);
}

extern "C" void ztApplyTGen(ztTexGen *tgen)
{
    ZT_CHECK_TYPE(tgen, ztTexGen);
    tgen->apply();
}

// NULL when no geometry state is current, else that state's texGen pointer as it stands.
extern "C" ztTexGen *ztGetCurTGen(void) { return ztCurGState ? ztCurGState->texGen : NULL; }
