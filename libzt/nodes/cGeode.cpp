// The flat C interface of geodes: each function resolves the geode to the
// current buffer's copy and forwards.
#include <ztFlux.h>
#include <ztGeode.h>
#include <ztGeoSet.h>

#include "runtime/capi.h"

namespace {

// A geometry set argument: a geometry set, or the flux that holds one.
bool gsetArg(const void *g, const char *function)
{
    return g == NULL || ztMemory::isOfType(g, ztFlux::getClassType()) ||
           _ztCheckType(g, ztGeoSet::getClassType(), function, "ztGeoSet", 0);
}

} // namespace

// Leaves the calling function with `neutral` when gset is neither.
#define ZT_CHECK_GSET(gset, ...)                                            \
    do {                                                                    \
        if (!gsetArg((gset), __func__))                                     \
            return __VA_ARGS__;                                             \
    } while (0)

extern "C" ztGeode *ztNewGeode(void) { return new ztGeode(); }

extern "C" ztType *ztGetGeodeClassType(void) { return ztGeode::getClassType(); }

extern "C" int ztAddGSet(ztGeode *geode, ztGeoSet *gset)
{
    ZT_RESOLVE(geode, ztGeode, -1);
    ZT_CHECK_GSET(gset, -1);
    return geode->nb_addGSet(gset);
}

extern "C" int ztInsertGSet(ztGeode *geode, int index, ztGeoSet *gset)
{
    ZT_RESOLVE(geode, ztGeode, -1);
    ZT_CHECK_GSET(gset, -1);
    return geode->nb_insertGSet(index, gset);
}

extern "C" int ztReplaceGSet(ztGeode *geode, ztGeoSet *oldGSet, ztGeoSet *newGSet)
{
    ZT_RESOLVE(geode, ztGeode, -1);
    ZT_CHECK_GSET(oldGSet, -1);
    ZT_CHECK_GSET(newGSet, -1);
    return geode->nb_replaceGSet(oldGSet, newGSet);
}

extern "C" int ztRemoveGSet(ztGeode *geode, ztGeoSet *gset)
{
    ZT_RESOLVE(geode, ztGeode, -1);
    ZT_CHECK_GSET(gset, -1);
    return geode->nb_removeGSet(gset);
}

extern "C" ztGeoSet *ztGetGSet(const ztGeode *geode, int i)
{
    ZT_RESOLVE(geode, ztGeode, NULL);
    return geode->nb_getGSet(i);
}

extern "C" int ztGetNumGSets(const ztGeode *geode)
{
    ZT_RESOLVE(geode, ztGeode, -1);
    return geode->nb_getNumGSets();
}
