// Paths: a list of node pointers with a class of its own.
#include <ztPath.h>

#include "runtime/classes.h"

ztType *ztPath::classType = NULL;

void ztPath::init()
{
    if (classType)
        return;
    ztList::init();
    classType = _ztClassType(ZT_CLASS_PATH);
}

ZT_CLASS_INIT(ZT_CLASS_PATH, ztPath::init)

ztPath::ztPath(int eltSize, int n) : ztList(eltSize, n)
{
    if (classType == NULL)
        init();
    setType(classType);
}

ztPath::ztPath(int eltSize, int n, void *memory) : ztList(eltSize, n, memory)
{
    if (classType == NULL)
        init();
    setType(classType);
}

ztPath::~ztPath() = default;
