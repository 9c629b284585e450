// The flat C interface of flux coordinate systems: each function resolves
// the node to the current buffer's copy and forwards.
#include <ztFCS.h>

#include "runtime/capi.h"

extern "C" ztFCS *ztNewFCS(ztFlux *flux)
{
    ZT_CHECK_ARG(flux, ztFlux, NULL);
    return new ztFCS(flux);
}

extern "C" ztType *ztGetFCSClassType(void) { return ztFCS::getClassType(); }

extern "C" void ztGetFCSMat(ztFCS *fcs, ztMatrix *matrix)
{
    ZT_RESOLVE(fcs, ztFCS);
    ZT_CHECK(matrix, ztMatrix);
    fcs->nb_getMat(*matrix);
}

extern "C" ztMatrix *ztGetFCSMatPtr(ztFCS *fcs)
{
    ZT_RESOLVE(fcs, ztFCS, NULL);
    return fcs->nb_getMatPtr();
}

extern "C" void ztFCSMatType(ztFCS *fcs, unsigned int type)
{
    ZT_RESOLVE(fcs, ztFCS);
    fcs->nb_setMatType(type);
}

extern "C" unsigned int ztGetFCSMatType(ztFCS *fcs)
{
    ZT_RESOLVE(fcs, ztFCS, 0);
    return fcs->nb_getMatType();
}

extern "C" void ztFCSFlux(ztFCS *fcs, ztFlux *flux)
{
    ZT_RESOLVE(fcs, ztFCS);
    ZT_CHECK_ARG(flux, ztFlux);
    fcs->nb_setFlux(flux);
}

extern "C" ztFlux *ztGetFCSFlux(ztFCS *fcs)
{
    ZT_RESOLVE(fcs, ztFCS, NULL);
    return fcs->nb_getFlux();
}
