// ztGenericMatStack as an object: storage, type, compare, copy and print.
#include <ztGenericMatStack.h>
#include <ztMatStack.h>

#include "math/matstackobject.h"

QV_MATSTACK_OBJECT(ztGenericMatStack, ztGenericMatrix, QV_CLASS_GENERIC_MAT_STACK)

int ztGenericMatStack::copy(const ztMemory *src)
{
    int r = parentCopy(src, 0);
    if (r != 2) {
        _fix_2_2_compatibility_sp();
        return r;
    }
    return copyEntries(*static_cast<const ztGenericMatStack *>(src));
}
