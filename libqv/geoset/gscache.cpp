// The triangle cache of intersection: its storage. Entries live in the
// set's arena, or on the heap without one.
#include <ztGeoSet.h>
#include <ztArena.h>
#include <ztNotify.h>
#include <ztShims.h>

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
    // ISECT-CACHE: the cache is built here from the triangle walk of
    // intersection. Until then a set has no cache and intersection
    // computes every triangle's plane as it goes.
}
