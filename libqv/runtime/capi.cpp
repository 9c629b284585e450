#include "runtime/capi.h"

extern "C" void _ztNullObject(const char *function, const char *className)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() NULL %s*.", function, className);
}
