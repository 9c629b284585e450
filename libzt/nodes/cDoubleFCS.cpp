// The flat C interface of double-precision flux coordinate systems: each
// function resolves the node to the current buffer's copy and forwards.
#include <ztDoubleFCS.h>

#include "runtime/capi.h"

// Creates coordinate systems tied to a flux and gives C callers access to their matrix, matrix
// type and flux. The matrix can be read here but has no setter; what a caller can replace is the
// flux. A flux argument is checked before it reaches the node.
extern "C" ztDoubleFCS *ztNewDoubleFCS(ztFlux *flux)
{
    // Checked before the allocation, so a flux of the wrong type returns NULL without leaving a
    // node behind.
    ZT_CHECK_ARG(flux, ztFlux, NULL);
    return new ztDoubleFCS(flux);
}

extern "C" ztType *ztGetDoubleFCSClassType(void) { return ztDoubleFCS::getClassType(); }

extern "C" void ztGetDoubleFCSMat(ztDoubleFCS *doublefcs, ztMatrix4d *matrix)
{
    ZT_RESOLVE(doublefcs, ztDoubleFCS);
    ZT_CHECK(matrix, ztMatrix4d);
    doublefcs->nb_getMat(*matrix);
}

extern "C" ztMatrix4d *ztGetDoubleFCSMatPtr(ztDoubleFCS *doublefcs)
{
    ZT_RESOLVE(doublefcs, ztDoubleFCS, NULL);
    return doublefcs->nb_getMatPtr();
}

extern "C" void ztDoubleFCSMatType(ztDoubleFCS *doublefcs, unsigned int type)
{
    ZT_RESOLVE(doublefcs, ztDoubleFCS);
    doublefcs->nb_setMatType(type);
}

extern "C" unsigned int ztGetDoubleFCSMatType(ztDoubleFCS *doublefcs)
{
    ZT_RESOLVE(doublefcs, ztDoubleFCS, 0);
    return doublefcs->nb_getMatType();
}

extern "C" void ztDoubleFCSFlux(ztDoubleFCS *doublefcs, ztFlux *flux)
{
    ZT_RESOLVE(doublefcs, ztDoubleFCS);
    // A refused flux returns here, and the node keeps the one it had.
    ZT_CHECK_ARG(flux, ztFlux);
    doublefcs->nb_setFlux(flux);
}

extern "C" ztFlux *ztGetDoubleFCSFlux(ztDoubleFCS *doublefcs)
{
    ZT_RESOLVE(doublefcs, ztDoubleFCS, NULL);
    return doublefcs->nb_getFlux();
}
