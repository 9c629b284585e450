// The flat C interface of colour tables: checks the table, then forwards.
#include <ztColortable.h>
#include <ztGeoState.h>

#include "runtime/capi.h"

extern "C" ztColortable *ztNewCtab(int n, void *arena) { return new (arena) ztColortable(n); }

extern "C" ztType *ztGetCtabClassType(void) { return ztColortable::getClassType(); }

extern "C" int ztGetCtabSize(const ztColortable *ctab)
{
    ZT_CHECK_TYPE(ctab, ztColortable, -1);
    return ctab->getCtabSize();
}

// The NULL colour has to be caught here because rgba is dereferenced for the call; index goes on
// as given.
extern "C" int ztCtabColor(ztColortable *ctab, int index, const ztVec4 *rgba)
{
    ZT_CHECK_TYPE(ctab, ztColortable, 0);
    return rgba != NULL ? ctab->setColor(index, *rgba) : 0;
}

extern "C" int ztGetCtabColor(const ztColortable *ctab, int index, ztVec4 *rgba)
{
    ZT_CHECK_TYPE(ctab, ztColortable, 0);
    return rgba != NULL ? ctab->getColor(index, *rgba) : 0;
}

// Makes no copy: the caller gets the very pointer that getColors returns.
extern "C" ztVec4 *ztGetCtabColors(const ztColortable *ctab)
{
    ZT_CHECK_TYPE(ctab, ztColortable, NULL);
    return ctab->getColors();
}

extern "C" void ztApplyCtab(ztColortable *ctab)
{
    ZT_CHECK_TYPE(ctab, ztColortable);
    ctab->apply();
}

// Gives NULL both before there is a global state and when that state holds no colour table.
extern "C" ztColortable *ztGetCurCtab(void) { return ztCurGState ? ztCurGState->colortable : NULL; }
