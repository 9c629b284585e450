// The flat C interface of static coordinate systems: each function resolves
// the node to the current buffer's copy and forwards.
#include <ztSCS.h>

#include "runtime/capi.h"

extern "C" ztSCS *ztNewSCS(const ztMatrix *matrix) { return new ztSCS(matrix); }

extern "C" ztType *ztGetSCSClassType(void) { return ztSCS::getClassType(); }

extern "C" void ztGetSCSMat(ztSCS *scs, ztMatrix *matrix)
{
    ZT_RESOLVE(scs, ztSCS);
    ZT_CHECK(matrix, ztMatrix);
    scs->nb_getMat(*matrix);
}

extern "C" ztMatrix *ztGetSCSMatPtr(ztSCS *scs)
{
    ZT_RESOLVE(scs, ztSCS, NULL);
    return scs->nb_getMatPtr();
}
