// The list that references what it holds, and its C interface.
#include <ztu.h>

#include "libqv/runtime/capi.h"

// Gives the list its class type and a C interface that checks the handle before using it. The type
// is made on first need by init(), which the constructor, ztuInit() and the class type getter
// call, so a list may be created before ztuInit() has run. Indices handed out by the add and
// search functions are the ones ztuGet() takes.
ztType *ztuAutoList::classType = NULL;

ztuAutoList::ztuAutoList(int n) : ztList(ZTLIST_ELT_SIZE, n > 0 ? n : 1)
{
    init();
    setType(classType);
    setHoldsRefs(1);
}

void ztuAutoList::init()
{
    if (classType == NULL)
        classType = ztNewType(ztList::getClassType(), "ztuAutoList");
}

extern "C" void ztuInit(void)
{
    ztuAutoList::init();
    ztuClipCenterNode::init();
    ztuTexGenClipCenterNode::init();
}

extern "C" ztuAutoList *ztuNewAutoList(int n, void *arena) { return new (arena) ztuAutoList(n); }

extern "C" ztType *ztuGetAutoListClassType(void)
{
    ztuAutoList::init();
    return ztuAutoList::getClassType();
}

// Returns the new last index, so a first add to an empty list gives 0; a NULL object is refused
// with -1.
extern "C" int ztuAdd(ztuAutoList *list, void *obj)
{
    ZT_CHECK(list, ztuAutoList, -1);
    if (obj == NULL)
        return -1;
    list->add(obj);
    return list->getNum() - 1;
}

extern "C" int ztuSearchForType(ztuAutoList *list, ztType *type)
{
    ZT_CHECK(list, ztuAutoList, -1);
    for (int i = 0; i < list->getNum(); i++)
        if ((*list)[i] != NULL && ztIsOfType((*list)[i], type) != 0)
            return i;
    return -1;
}

extern "C" void *ztuGet(ztuAutoList *list, int index)
{
    ZT_CHECK(list, ztuAutoList, NULL);
    return index >= 0 && index < list->getNum() ? (*list)[index] : NULL;
}

extern "C" int ztuGetNum(ztuAutoList *list)
{
    ZT_CHECK(list, ztuAutoList, -1);
    return list->getNum();
}
