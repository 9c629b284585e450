// The flat C interface of billboards.
#include <ztBillboard.h>

#include "runtime/capi.h"

// Creates billboards and passes their axis, modes, positions and position flux between C callers
// and the C++ node. Accessors run ZT_RESOLVE first, and the nb_ method is then called on the
// result. Where a value is returned, the macro's last argument is what the caller gets if the
// billboard is refused.
extern "C" ztBillboard *ztNewBboard(void) { return new ztBillboard(); }

extern "C" ztType *ztGetBboardClassType(void) { return ztBillboard::getClassType(); }

extern "C" void ztBboardAxis(ztBillboard *bboard, ztVec3 *axis)
{
    // Resolving comes before the test of axis; a NULL axis then leaves the billboard unchanged.
    ZT_RESOLVE(bboard, ztBillboard);
    if (axis)
        bboard->nb_setAxis(*axis);
}

extern "C" void ztGetBboardAxis(const ztBillboard *bboard, ztVec3 *axis)
{
    ZT_RESOLVE(bboard, ztBillboard);
    if (axis)
        bboard->nb_getAxis(*axis);
}

extern "C" void ztBboardMode(ztBillboard *bboard, int mode, int value)
{
    ZT_RESOLVE(bboard, ztBillboard);
    bboard->nb_setMode(mode, value);
}

extern "C" int ztGetBboardMode(const ztBillboard *bboard, int mode)
{
    ZT_RESOLVE(bboard, ztBillboard, -1);
    // The mode is not checked here; -1 stands for a refused billboard.
    return bboard->nb_getMode(mode);
}

extern "C" void ztBboardPos(ztBillboard *bboard, int i, ztVec3 *pos)
{
    ZT_RESOLVE(bboard, ztBillboard);
    if (pos)
        bboard->nb_setPos(i, *pos);
}

extern "C" void ztGetBboardPos(ztBillboard *bboard, int i, ztVec3 *pos)
{
    ZT_RESOLVE(bboard, ztBillboard);
    if (pos)
        bboard->nb_getPos(i, *pos);
}

extern "C" void ztBboardPosFlux(ztBillboard *bboard, ztFlux *flux)
{
    ZT_RESOLVE(bboard, ztBillboard);
    ZT_CHECK_ARG(flux, ztFlux);
    bboard->nb_setPosFlux(flux);
}

extern "C" ztFlux *ztGetBboardPosFlux(const ztBillboard *bboard)
{
    ZT_RESOLVE(bboard, ztBillboard, NULL);
    return bboard->nb_getPosFlux();
}
