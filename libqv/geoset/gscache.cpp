// The triangle cache of intersection: the plane of every triangle of the
// intersection walk, kept so that the tests skip the cross product, the
// normalisation and the division. Entries live in the set's arena, or on
// the heap without one.
#include <ztGeoSet.h>
#include <ztArena.h>
#include <ztNotify.h>
#include <ztShims.h>

#include "geoset/gswalk.h"

#include <limits.h>
#include <stdlib.h>

void ztGeoSet::qv_freeCache()
{
    if (triCache == NULL)
        return;
    void *arena = getArena();
    if (arena != NULL)
        afree(triCache, arena);
    else
        ::free(triCache);
    triCache = NULL;
    triCacheCount = 0;
}

void ztGeoSet::qv_mallCache(int count)
{
    if (count <= 0)
        return;
    size_t bytes = (size_t)count * sizeof(_ztTriCache);
    void *arena = getArena();
    void *p = arena != NULL ? amalloc(bytes, arena) : ::malloc(bytes);
    if (p == NULL) {
        if (arena != NULL)
            ztNotify(ZT_NFY_FATAL, ZT_NFY_RESOURCE,
                     "ztMalloc() Unable to allocate %lu bytes from arena %p.\nIf using the libzt "
                     "shared memory arena,\ntry using a filesystem bigger than (%.2fKbytes).\nUse "
                     "the ZTTMPDIR environment variable or ztTmpDir\n",
                     (unsigned long)bytes, arena, ztGetSharedArenaSize() / 1024.0);
        else
            ztNotify(ZT_NFY_FATAL, ZT_NFY_RESOURCE,
                     "ztMalloc() Unable to allocate %lu bytes from the heap.", (unsigned long)bytes);
        return;
    }
    triCache = (_ztTriCache *)p;
    triCacheCount = count;
}

void ztGeoSet::qv_computeCache()
{
    // The cache is not refreshed when the geometry changes: the
    // application rebuilds it. Intersection computes the planes of
    // triangles past its end.
    const float *coords = (const float *)qv_getList(ZTGS_COORD3);
    if (coords == NULL)
        return;
    int count = 0;
    qv::gsWalkTris(this, [&count](int, int, long long, long long, long long) {
        return ++count < INT_MAX;
    });
    qv_mallCache(count);
    if (triCache == NULL)
        return;
    _ztTriCache *entry = triCache;
    qv::gsWalkTris(this, [&](int, int, long long a, long long b, long long c) {
        ztVec3 T0 = qv::gsCoord(coords, a), T1 = qv::gsCoord(coords, b),
               T2 = qv::gsCoord(coords, c);
        cacheTri(entry++, T0, T1, T2);
        return entry < triCache + triCacheCount;
    });
}
