// The flat C interface of geodes: each function resolves the geode to the
// current buffer's copy and forwards.
#include <ztGeode.h>

#include "runtime/capi.h"

extern "C" ztGeode *ztNewGeode(void) { return new ztGeode(); }

extern "C" ztType *ztGetGeodeClassType(void) { return ztGeode::getClassType(); }

extern "C" int ztAddGSet(ztGeode *geode, ztGeoSet *gset)
{
    ZT_RESOLVE(geode, ztGeode, -1);
    return geode->nb_addGSet(gset);
}

extern "C" int ztInsertGSet(ztGeode *geode, int index, ztGeoSet *gset)
{
    ZT_RESOLVE(geode, ztGeode, -1);
    return geode->nb_insertGSet(index, gset);
}

extern "C" int ztReplaceGSet(ztGeode *geode, ztGeoSet *oldGSet, ztGeoSet *newGSet)
{
    ZT_RESOLVE(geode, ztGeode, -1);
    return geode->nb_replaceGSet(oldGSet, newGSet);
}

extern "C" int ztRemoveGSet(ztGeode *geode, ztGeoSet *gset)
{
    ZT_RESOLVE(geode, ztGeode, -1);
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
