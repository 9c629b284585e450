// Flat interface of ztType.
#include <ztType.h>

#include "runtime/capi.h"

// Exposes ztType to C: types are made under a parent, and the queries test their type for NULL
// only.
extern "C" ztType *ztNewType(ztType *parent, const char *name)
{
    return new ztType(parent, name);
}

extern "C" ztType *ztGetTypeParent(ztType *type)
{
    ZT_CHECK(type, ztType, NULL);
    return type->getParent();
}

extern "C" int ztIsDerivedFrom(ztType *type, ztType *base)
{
    ZT_CHECK(type, ztType, -1);
    // A NULL base answers 0 without a warning, while a NULL type warns and answers -1.
    if (base == NULL)
        return 0;
    return type->isDerivedFrom(base);
}

extern "C" int ztMaxTypes(int n) { return ztType::setMaxTypes(n); }
