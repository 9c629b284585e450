// Flat interface of ztObject. The static forms answer a NULL object
// themselves; any other must be an object.
#include <ztObject.h>

#include "runtime/capi.h"

// Exposes ztObject's static functions to C: class-wide copy, merge, delete and print callbacks,
// plus GL handles and user data on single objects. The callbacks come in two forms, with and
// without a slot number, and both forward to overloads of the same static name. Calls on an object
// let NULL through but turn away an object of another class with a warning and a neutral value.
extern "C" ztType *ztGetObjectClassType(void) { return ztObject::getClassType(); }

extern "C" ztCopyFuncType ztCopyFunc(ztCopyFuncType f) { return ztObject::setCopyFunc(f); }
extern "C" ztCopyFuncType ztGetCopyFunc(void) { return ztObject::getCopyFunc(); }
extern "C" ztMergeFuncType ztMergeFunc(ztMergeFuncType f) { return ztObject::setMergeFunc(f); }
extern "C" ztMergeFuncType ztGetMergeFunc(void) { return ztObject::getMergeFunc(); }
extern "C" ztDeleteFuncType ztDeleteFunc(ztDeleteFuncType f)
{
    return ztObject::setDeleteFunc(f);
}
extern "C" ztDeleteFuncType ztGetDeleteFunc(void) { return ztObject::getDeleteFunc(); }
extern "C" ztPrintFuncType ztPrintFunc(ztPrintFuncType f) { return ztObject::setPrintFunc(f); }
extern "C" ztPrintFuncType ztGetPrintFunc(void) { return ztObject::getPrintFunc(); }

// Functions with C linkage cannot be overloaded, so the slot form needs a name of its own. The
// slot number goes on untested.
extern "C" ztCopyFuncType ztCopyFuncSlot(int slot, ztCopyFuncType f)
{
    return ztObject::setCopyFunc(slot, f);
}
extern "C" ztCopyFuncType ztGetCopyFuncSlot(int slot) { return ztObject::getCopyFunc(slot); }
extern "C" ztMergeFuncType ztMergeFuncSlot(int slot, ztMergeFuncType f)
{
    return ztObject::setMergeFunc(slot, f);
}
extern "C" ztMergeFuncType ztGetMergeFuncSlot(int slot) { return ztObject::getMergeFunc(slot); }
extern "C" ztDeleteFuncType ztDeleteFuncSlot(int slot, ztDeleteFuncType f)
{
    return ztObject::setDeleteFunc(slot, f);
}
extern "C" ztDeleteFuncType ztGetDeleteFuncSlot(int slot)
{
    return ztObject::getDeleteFunc(slot);
}
extern "C" ztPrintFuncType ztPrintFuncSlot(int slot, ztPrintFuncType f)
{
    return ztObject::setPrintFunc(slot, f);
}
extern "C" ztPrintFuncType ztGetPrintFuncSlot(int slot) { return ztObject::getPrintFunc(slot); }

extern "C" int ztGetGLHandle(const ztObject *obj)
{
    // ZT_CHECK_ARG is used rather than ZT_CHECK_TYPE because NULL is allowed: it gives no warning
    // here and reaches getGLHandle. An object of another class answers -1.
    ZT_CHECK_ARG(obj, ztObject, -1);
    return ztObject::getGLHandle(obj);
}

extern "C" void ztDeleteGLHandle(ztObject *obj)
{
    ZT_CHECK_ARG(obj, ztObject);
    ztObject::deleteGLHandle(obj);
}

extern "C" int ztUserData(ztObject *obj, void *data)
{
    // 0 answers for an object of another class, and the data is then not stored.
    ZT_CHECK_ARG(obj, ztObject, 0);
    return ztObject::setUserData(obj, data);
}

extern "C" void *ztGetUserData(ztObject *obj)
{
    ZT_CHECK_ARG(obj, ztObject, NULL);
    return ztObject::getUserData(obj);
}

extern "C" int ztUserDataSlot(ztObject *obj, int slot, void *data)
{
    ZT_CHECK_ARG(obj, ztObject, 0);
    return ztObject::setUserData(obj, slot, data);
}

extern "C" void *ztGetUserDataSlot(ztObject *obj, int slot)
{
    ZT_CHECK_ARG(obj, ztObject, NULL);
    return ztObject::getUserData(obj, slot);
}

extern "C" int ztGetNumUserData(ztObject *obj)
{
    // 0 rather than -1, so a loop over the count does nothing for an object of another class.
    ZT_CHECK_ARG(obj, ztObject, 0);
    return ztObject::getNumUserData(obj);
}

// Returns a slot number of the type that ztUserDataSlot and ztGetUserDataSlot take;
// ztGetUserDataSlotName goes the other way, from number to name.
extern "C" int ztGetNamedUserDataSlot(const char *name)
{
    return ztObject::getNamedUserDataSlot(name);
}
extern "C" const char *ztGetUserDataSlotName(int slot)
{
    return ztObject::getUserDataSlotName(slot);
}
extern "C" int ztGetNumNamedUserDataSlots(void) { return ztObject::getNumNamedUserDataSlots(); }
