// Flat interface of the geometry-set draw paths: each function checks its
// set, then forwards.
#include <ztGeoSet.h>

#include "runtime/capi.h"

extern "C" void ztDrawGSet(ztGeoSet *gset)
{
    ZT_CHECK_TYPE(gset, ztGeoSet);
    gset->draw();
}

extern "C" void ztCompileGSet(ztGeoSet *gset)
{
    ZT_CHECK_TYPE(gset, ztGeoSet);
    gset->compile();
}

extern "C" void ztDrawHlightedGSet(ztGeoSet *gset)
{
    ZT_CHECK_TYPE(gset, ztGeoSet);
    gset->drawHlightOnly();
}

extern "C" void ztGSetPassFilter(unsigned int mask) { ztGeoSet::setPassFilter(mask); }

extern "C" unsigned int ztGetGSetPassFilter(void) { return ztGeoSet::getPassFilter(); }
