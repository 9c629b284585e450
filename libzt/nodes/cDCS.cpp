// The flat C interface of dynamic coordinate systems: each function
// resolves the node to the current buffer's copy and forwards.
#include <ztDCS.h>

#include "runtime/capi.h"

// Lets C callers create a dynamic coordinate system and read or replace its transform. The
// transform can be set whole, from a matrix or a coordinate, or by rotation, translation and
// scale. Pointer arguments are checked after the node is resolved and before they are used.
extern "C" ztDCS *ztNewDCS(void) { return new ztDCS(); }

extern "C" ztType *ztGetDCSClassType(void) { return ztDCS::getClassType(); }

extern "C" void ztGetDCSMat(ztDCS *dcs, ztMatrix *matrix)
{
    ZT_RESOLVE(dcs, ztDCS);
    ZT_CHECK(matrix, ztMatrix);
    dcs->nb_getMat(*matrix);
}

// Unlike ztGetDCSMat, which fills the caller's matrix, this hands out a pointer obtained from the
// copy current at the call, so ask again once the current buffer changes.
extern "C" ztMatrix *ztGetDCSMatPtr(ztDCS *dcs)
{
    ZT_RESOLVE(dcs, ztDCS, NULL);
    return dcs->nb_getMatPtr();
}

extern "C" void ztDCSMatType(ztDCS *dcs, unsigned int type)
{
    ZT_RESOLVE(dcs, ztDCS);
    dcs->nb_setMatType(type);
}

extern "C" unsigned int ztGetDCSMatType(ztDCS *dcs)
{
    ZT_RESOLVE(dcs, ztDCS, 0);
    return dcs->nb_getMatType();
}

extern "C" void ztDCSMat(ztDCS *dcs, const ztMatrix *matrix)
{
    ZT_RESOLVE(dcs, ztDCS);
    ZT_CHECK(matrix, ztMatrix);
    dcs->nb_setMat(*matrix);
}

extern "C" void ztDCSCoord(ztDCS *dcs, const ztCoord *coord)
{
    ZT_RESOLVE(dcs, ztDCS);
    ZT_CHECK(coord, ztCoord);
    dcs->nb_setCoord(coord);
}

extern "C" void ztDCSRot(ztDCS *dcs, float h, float p, float r)
{
    ZT_RESOLVE(dcs, ztDCS);
    dcs->nb_setRot(h, p, r);
}

extern "C" void ztDCSTrans(ztDCS *dcs, float x, float y, float z)
{
    ZT_RESOLVE(dcs, ztDCS);
    dcs->nb_setTrans(x, y, z);
}

extern "C" void ztDCSScale(ztDCS *dcs, float s)
{
    ZT_RESOLVE(dcs, ztDCS);
    dcs->nb_setScale(s);
}

extern "C" void ztDCSScaleXYZ(ztDCS *dcs, float x, float y, float z)
{
    ZT_RESOLVE(dcs, ztDCS);
    // Three factors select the per-axis overload of nb_setScale; ztDCSScale calls the one-factor
    // form.
    dcs->nb_setScale(x, y, z);
}
