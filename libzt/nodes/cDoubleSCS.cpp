// The flat C interface of double-precision static coordinate systems: each
// function resolves the node to the current buffer's copy and forwards.
#include <ztDoubleSCS.h>

#include "runtime/capi.h"

extern "C" ztDoubleSCS *ztNewDoubleSCS(const ztMatrix4d *matrix) { return new ztDoubleSCS(matrix); }

extern "C" ztType *ztGetDoubleSCSClassType(void) { return ztDoubleSCS::getClassType(); }

extern "C" void ztGetDoubleSCSMat(ztDoubleSCS *scs, ztMatrix4d *matrix)
{
    ZT_RESOLVE(scs, ztDoubleSCS);
    ZT_CHECK(matrix, ztMatrix4d);
    scs->nb_getMat(*matrix);
}

extern "C" ztMatrix4d *ztGetDoubleSCSMatPtr(ztDoubleSCS *scs)
{
    ZT_RESOLVE(scs, ztDoubleSCS, NULL);
    return scs->nb_getMatPtr();
}
