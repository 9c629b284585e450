// The flat C interface of a terrain node's query arrays and projections:
// each function checks its node and forwards to the current buffer's copy.
#include <ztASD.h>

#include "runtime/capi.h"

// Lets C callers register points, triangles or geosets as queries on the terrain, change or drop
// them by index, and project single points. Registered queries are answered during the node's
// evaluation, which first applies query changes and then runs the arrays for each channel view it
// could set up. The projections instead answer within the call.
#define ZT_ASD(neutral) ZT_RESOLVE(asd, ztASD, neutral)

// The node and the results flux are both checked before the forward, so a failure of either
// returns -1 with nothing registered.
extern "C" int ztASDAddQueryArray(ztASD *asd, float *points, float *downs, int n,
                                  unsigned int mask, ztFlux *results)
{
    ZT_ASD(-1);
    ZT_CHECK_ARG(results, ztFlux, -1);
    return asd->nb_addQueryArray(points, downs, n, mask, results);
}

extern "C" int ztASDAddQueryTriangles(ztASD *asd, float *v, float *t, float *c, int n,
                                      float *base, float *down, float *projection,
                                      float *heading, unsigned int mode, unsigned int mask,
                                      ztFlux *results)
{
    ZT_ASD(-1);
    ZT_CHECK_ARG(results, ztFlux, -1);
    return asd->nb_addQueryTriangles(v, t, c, n, base, down, projection, heading, mode, mask,
                                     results);
}

extern "C" int ztASDAddQueryGeoSet(ztASD *asd, ztGeoSet *gset, float *down, unsigned int mask,
                                   ztFlux *results)
{
    ZT_ASD(-1);
    ZT_CHECK_ARG(gset, ztGeoSet, -1);
    ZT_CHECK_ARG(results, ztFlux, -1);
    return asd->nb_addQueryGeoSet(gset, down, mask, results);
}

// A failed node check answers 0 here, not -1, so it reads as not contained when tested as a truth
// value.
extern "C" int ztASDContainsQueryArray(ztASD *asd, float *points, float *downs, int n)
{
    ZT_ASD(0);
    return asd->nb_containsQueryArray(points, downs, n);
}

extern "C" void ztASDDeleteQueryArray(ztASD *asd, int index)
{
    ZT_ASD();
    asd->nb_deleteQueryArray(index);
}

extern "C" void ztASDQueryArrayElement(ztASD *asd, int index, int element, float *point,
                                       float *down)
{
    ZT_ASD();
    asd->nb_setQueryArrayElement(index, element, point, down);
}

extern "C" void ztASDDeleteQueryGeoSet(ztASD *asd, int index)
{
    ZT_ASD();
    asd->nb_deleteQueryGeoSet(index);
}

// The function is void, so the geoset check takes no return value, unlike the checks in the add
// functions.
extern "C" void ztASDReplaceQueryGeoSet(ztASD *asd, int index, ztGeoSet *gset, float *down)
{
    ZT_ASD();
    ZT_CHECK_ARG(gset, ztGeoSet);
    asd->nb_replaceQueryGeoSet(index, gset, down);
}

extern "C" void ztASDGetQueryArrayPositionSpan(ztASD *asd, int index, ztBox *box)
{
    ZT_ASD();
    asd->nb_getQueryArrayPositionSpan(index, box);
}

// 0 is also the answer when the node check fails; position and normal are then left unwritten, so
// test the result before reading them.
extern "C" int ztASDProjectPointFinestPositionNormal(ztASD *asd, float *point, float *down,
                                                    unsigned int mode, float *position,
                                                    float *normal)
{
    ZT_ASD(0);
    return asd->nb_projectPointFinestPositionNormal(point, down, mode, position, normal);
}

extern "C" int ztASDProjectPointFinestPosition(ztASD *asd, float *point, float *down,
                                              unsigned int mode, float *position)
{
    ZT_ASD(0);
    return asd->nb_projectPointFinestPosition(point, down, mode, position);
}
