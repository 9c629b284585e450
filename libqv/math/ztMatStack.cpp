// ztMatStack as an object: storage, type, compare, copy and print.
#include <ztMatStack.h>

#include "math/matstackobject.h"

QV_MATSTACK_OBJECT(ztMatStack, ztMatrix, QV_CLASS_MAT_STACK)

int ztMatStack::copy(const ztMemory *src)
{
    int r = parentCopy(src, 0);
    if (r != 2)
        return r;
    return copyEntries(*static_cast<const ztMatStack *>(src));
}
