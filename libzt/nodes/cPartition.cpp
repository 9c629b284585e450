// The flat C interface of partitions: each function resolves the
// partition to the current buffer's copy and forwards.
#include <ztPartition.h>

#include "runtime/capi.h"

// Creates partitions, returns their class type, and passes values, attributes, build and update
// requests to the object. The macro leaves the resolved copy in part, so the forwarding call must
// come after it.
extern "C" ztPartition *ztNewPart(void) { return new ztPartition(); }

extern "C" ztType *ztGetPartClassType(void) { return ztPartition::getClassType(); }

extern "C" void ztPartVal(ztPartition *part, int which, float val)
{
    ZT_RESOLVE(part, ztPartition);
    part->nb_setVal(which, val);
}

extern "C" float ztGetPartVal(ztPartition *part, int which)
{
    // The last argument is what the caller gets when part cannot be resolved.
    ZT_RESOLVE(part, ztPartition, -1.0f);
    return part->nb_getVal(which);
}

extern "C" void ztPartAttr(ztPartition *part, int which, void *attr)
{
    ZT_RESOLVE(part, ztPartition);
    part->nb_setAttr(which, attr);
}

extern "C" void *ztGetPartAttr(ztPartition *part, int which)
{
    ZT_RESOLVE(part, ztPartition, NULL);
    // C callers get a plain void pointer, so the const is cast away; the data is not copied.
    return const_cast<void *>(part->nb_getAttr(which));
}

extern "C" void ztBuildPart(ztPartition *part)
{
    ZT_RESOLVE(part, ztPartition);
    part->nb_build();
}

extern "C" void ztUpdatePart(ztPartition *part)
{
    ZT_RESOLVE(part, ztPartition);
    part->nb_update();
}
