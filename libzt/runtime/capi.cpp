// The type test of the flat C interface's check-and-forward.
#include <ztMemory.h>
#include <ztNotify.h>

#include "runtime/capi.h"

// Tests an object's class for the C interface, answering 1 on a match; otherwise it warns, with
// the actual type name if ztMemory knows the block, and answers 0.
extern "C" int _ztCheckType(const void *obj, ztType *type, const char *function,
                            const char *className)
{
    // A NULL type counts as a mismatch.
    if (type != NULL && ztMemory::isOfType(obj, type))
        return 1;
    if (const ztMemory *m = ztMemory::getMemory(obj))
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() %p is a %s, not a %s*.", function, obj,
                 m->getTypeName() ? m->getTypeName() : "memory block", className);
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() %p is not a %s*.", function, obj, className);
    return 0;
}
