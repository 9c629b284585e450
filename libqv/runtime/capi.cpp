// The NULL and class tests of the flat C interface's check-and-forward.
#include <ztMemory.h>

#include "runtime/capi.h"

// Does the reporting for the check macros: one function warns of a NULL object, the other answers
// 1 or 0 for an object's class and warns on 0.
extern "C" void _ztNullObject(const char *function, const char *className)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() NULL %s*.", function, className);
}

extern "C" int _ztCheckType(const void *obj, ztType *type, const char *function,
                            const char *className, int orDead)
{
    const ztMemory *m = ztMemory::getMemory(obj);
    // With orDead, a pointer that does not resolve to itself passes without a class test.
    if (orDead && m != obj)
        return 1;
    // A NULL type matches nothing, so the call falls through to a warning.
    if (type != NULL && m != NULL && m->isOfType(type))
        return 1;
    if (m != NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() %p is a %s, not a %s*.", function, obj,
                 m->getTypeName() ? m->getTypeName() : "memory block", className);
    else
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() %p is not a %s*.", function, obj, className);
    return 0;
}
