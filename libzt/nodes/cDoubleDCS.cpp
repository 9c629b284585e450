// The flat C interface of double-precision dynamic coordinate systems: each
// function resolves the node to the current buffer's copy and forwards.
#include <ztDoubleDCS.h>

#include "runtime/capi.h"

// Offers C callers the transform of a double-precision coordinate system, with matrices,
// coordinates and scalars passed in double throughout. A transform can be replaced whole or
// through its rotation, translation and scale. Matrix and coordinate pointers are checked between
// resolving the node and forwarding the call, so a refused argument leaves the transform as it
// was.
extern "C" ztDoubleDCS *ztNewDoubleDCS(void) { return new ztDoubleDCS(); }

extern "C" ztType *ztGetDoubleDCSClassType(void) { return ztDoubleDCS::getClassType(); }

extern "C" void ztGetDoubleDCSMat(ztDoubleDCS *doubledcs, ztMatrix4d *matrix)
{
    ZT_RESOLVE(doubledcs, ztDoubleDCS);
    ZT_CHECK(matrix, ztMatrix4d);
    doubledcs->nb_getMat(*matrix);
}

// The pointer is obtained from the copy current at the call; use ztGetDoubleDCSMat for values that
// must outlast a change of buffer.
extern "C" ztMatrix4d *ztGetDoubleDCSMatPtr(ztDoubleDCS *doubledcs)
{
    ZT_RESOLVE(doubledcs, ztDoubleDCS, NULL);
    return doubledcs->nb_getMatPtr();
}

extern "C" void ztDoubleDCSMatType(ztDoubleDCS *doubledcs, unsigned int type)
{
    ZT_RESOLVE(doubledcs, ztDoubleDCS);
    doubledcs->nb_setMatType(type);
}

extern "C" unsigned int ztGetDoubleDCSMatType(ztDoubleDCS *doubledcs)
{
    // A refused node gives 0, so the result alone does not tell a failure from a matrix type of 0.
    ZT_RESOLVE(doubledcs, ztDoubleDCS, 0);
    return doubledcs->nb_getMatType();
}

extern "C" void ztDoubleDCSMat(ztDoubleDCS *doubledcs, const ztMatrix4d *matrix)
{
    ZT_RESOLVE(doubledcs, ztDoubleDCS);
    ZT_CHECK(matrix, ztMatrix4d);
    doubledcs->nb_setMat(*matrix);
}

extern "C" void ztDoubleDCSCoordd(ztDoubleDCS *doubledcs, const ztCoordd *coord)
{
    ZT_RESOLVE(doubledcs, ztDoubleDCS);
    ZT_CHECK(coord, ztCoordd);
    doubledcs->nb_setCoordd(coord);
}

extern "C" void ztDoubleDCSRot(ztDoubleDCS *doubledcs, double h, double p, double r)
{
    ZT_RESOLVE(doubledcs, ztDoubleDCS);
    doubledcs->nb_setRot(h, p, r);
}

extern "C" void ztDoubleDCSTrans(ztDoubleDCS *doubledcs, double x, double y, double z)
{
    ZT_RESOLVE(doubledcs, ztDoubleDCS);
    doubledcs->nb_setTrans(x, y, z);
}

extern "C" void ztDoubleDCSScale(ztDoubleDCS *doubledcs, double s)
{
    ZT_RESOLVE(doubledcs, ztDoubleDCS);
    doubledcs->nb_setScale(s);
}

extern "C" void ztDoubleDCSScaleXYZ(ztDoubleDCS *doubledcs, double x, double y, double z)
{
    ZT_RESOLVE(doubledcs, ztDoubleDCS);
    // Picks the three-factor overload of nb_setScale, where ztDoubleDCSScale passes a single
    // factor.
    doubledcs->nb_setScale(x, y, z);
}
