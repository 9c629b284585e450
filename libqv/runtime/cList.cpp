// Flat interface of ztList.
#include <ztList.h>

#include "runtime/capi.h"

// Exposes ztList, an array of untyped elements, to C. Calls that take a list test it first; on a
// bad list they warn, change nothing and answer -1 for int results or NULL for pointers. Elements
// are void pointers and pass untested, and indices go on as given, so their limits are those of
// ztList's methods.
extern "C" ztList *ztNewList(int eltSize, int n, void *arena)
{
    return new (arena) ztList(eltSize, n);
}

extern "C" ztType *ztGetListClassType(void) { return ztList::getClassType(); }

extern "C" int ztGetListEltSize(const ztList *list)
{
    ZT_CHECK_TYPE(list, ztList, -1);
    return list->getEltSize();
}

extern "C" void **ztGetListArray(const ztList *list)
{
    ZT_CHECK_TYPE(list, ztList, NULL);
    return list->getArray();
}

extern "C" void ztListArrayLen(ztList *list, int n)
{
    ZT_CHECK_TYPE(list, ztList);
    list->setArrayLen(n);
}

extern "C" int ztGetListArrayLen(const ztList *list)
{
    ZT_CHECK_TYPE(list, ztList, -1);
    return list->getArrayLen();
}

extern "C" void ztNum(ztList *list, int n)
{
    ZT_CHECK_TYPE(list, ztList);
    list->setNum(n);
}

extern "C" int ztGetNum(const ztList *list)
{
    // Because -1 is below 0, a loop from 0 on i < ztGetNum(list) runs no times for a bad list.
    ZT_CHECK_TYPE(list, ztList, -1);
    return list->getNum();
}

extern "C" void ztSet(ztList *list, int i, void *e)
{
    ZT_CHECK_TYPE(list, ztList);
    list->set(i, e);
}

extern "C" void *ztGet(const ztList *list, int i)
{
    // A bad list answers NULL too, so a NULL result alone does not show that the element is NULL.
    ZT_CHECK_TYPE(list, ztList, NULL);
    return list->get(i);
}

extern "C" void ztResetList(ztList *list)
{
    ZT_CHECK_TYPE(list, ztList);
    list->reset();
}

extern "C" void ztCombineLists(ztList *list, const ztList *a, const ztList *b)
{
    ZT_CHECK_TYPE(list, ztList);
    // The sources may be NULL and go on to combine as such, but one of another class ends the call
    // before list is changed. list itself may not be NULL, since the method is called on it.
    ZT_CHECK_ARG(a, ztList);
    ZT_CHECK_ARG(b, ztList);
    list->combine(a, b);
}

extern "C" void ztAdd(ztList *list, void *e)
{
    ZT_CHECK_TYPE(list, ztList);
    list->add(e);
}

extern "C" void *ztRem(ztList *list)
{
    ZT_CHECK_TYPE(list, ztList, NULL);
    return list->rem();
}

extern "C" void ztInsert(ztList *list, int i, void *e)
{
    ZT_CHECK_TYPE(list, ztList);
    list->insert(i, e);
}

extern "C" int ztSearch(const ztList *list, const void *e)
{
    ZT_CHECK_TYPE(list, ztList, -1);
    return list->search(e);
}

extern "C" int ztRemove(ztList *list, const void *e)
{
    ZT_CHECK_TYPE(list, ztList, -1);
    return list->remove(e);
}

extern "C" void ztRemoveIndex(ztList *list, int i)
{
    ZT_CHECK_TYPE(list, ztList);
    list->removeIndex(i);
}

extern "C" int ztMove(ztList *list, int i, void *e)
{
    ZT_CHECK_TYPE(list, ztList, -1);
    return list->move(i, e);
}

extern "C" int ztFastRemove(ztList *list, const void *e)
{
    ZT_CHECK_TYPE(list, ztList, -1);
    return list->fastRemove(e);
}

extern "C" void *ztFastRemoveIndex(ztList *list, int i)
{
    ZT_CHECK_TYPE(list, ztList, NULL);
    return list->fastRemoveIndex(i);
}

extern "C" int ztReplace(ztList *list, void *old, void *e)
{
    // Both old and e go on untested, NULL included.
    ZT_CHECK_TYPE(list, ztList, -1);
    return list->replace(old, e);
}
