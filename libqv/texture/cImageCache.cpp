// Flat interface of ztImageCache.
#include <ztImageCache.h>

#include "runtime/capi.h"

// Gives C code access to ztImageCache: naming and configuring a cache, describing its texture and
// memory regions, attaching file name functions and stream servers, then querying and applying it.
// Wrappers that take a cache check it and forward to a single member; the answer for NULL is -1 or
// NULL according to the return type, and void wrappers have none. Configuration is held by the
// cache object, not here. Texture and memory regions are handled by parallel sets of calls, each
// with a settable origin and size and a current origin and size that can only be read.
extern "C" ztImageCache *ztNewImageCache(void *arena) { return new (arena) ztImageCache; }

extern "C" ztType *ztGetImageCacheClassType(void) { return ztImageCache::getClassType(); }

extern "C" void ztImageCacheName(ztImageCache *ic, const char *name)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->setName(name);
}

// The wrapper returns what getName gives and allocates nothing itself. The result is const, so
// callers may read the text but not edit it through this pointer.
extern "C" const char *ztGetImageCacheName(ztImageCache *ic)
{
    ZT_CHECK_TYPE(ic, ztImageCache, NULL);
    return ic->getName();
}

extern "C" void ztImageCacheProtoTile(ztImageCache *ic, ztImageTile *tile)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ZT_CHECK_ARG(tile, ztImageTile);
    ic->setProtoTile(tile);
}

extern "C" ztImageTile *ztGetImageCacheProtoTile(ztImageCache *ic)
{
    ZT_CHECK_TYPE(ic, ztImageCache, NULL);
    return ic->getProtoTile();
}

// Origin and size are handed over in two calls. A caller that changes both passes through a point
// where only one of them has been given to the cache, so finish both calls before applying it.
extern "C" void ztImageCacheTexRegionOrg(ztImageCache *ic, int s, int t, int r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->setTexRegionOrg(s, t, r);
}

extern "C" void ztImageCacheTexRegionSize(ztImageCache *ic, int s, int t, int r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->setTexRegionSize(s, t, r);
}

extern "C" void ztGetImageCacheTexRegionOrg(ztImageCache *ic, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->getTexRegionOrg(s, t, r);
}

extern "C" void ztGetImageCacheTexRegionSize(ztImageCache *ic, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->getTexRegionSize(s, t, r);
}

// The current origin comes from a different member than the origin set above and has no setter
// here. Comparing the two getters shows a difference between the request and the current state.
extern "C" void ztGetImageCacheCurTexRegionOrg(ztImageCache *ic, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->getCurTexRegionOrg(s, t, r);
}

extern "C" void ztGetImageCacheCurTexRegionSize(ztImageCache *ic, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->getCurTexRegionSize(s, t, r);
}

// The memory region is set independently of the texture region. Nothing in the wrapper checks that
// one contains or matches the other.
extern "C" void ztImageCacheMemRegionOrg(ztImageCache *ic, int s, int t, int r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->setMemRegionOrg(s, t, r);
}

extern "C" void ztImageCacheMemRegionSize(ztImageCache *ic, int s, int t, int r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->setMemRegionSize(s, t, r);
}

extern "C" void ztGetImageCacheMemRegionOrg(ztImageCache *ic, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->getMemRegionOrg(s, t, r);
}

extern "C" void ztGetImageCacheMemRegionSize(ztImageCache *ic, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->getMemRegionSize(s, t, r);
}

extern "C" void ztGetImageCacheCurMemRegionOrg(ztImageCache *ic, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->getCurMemRegionOrg(s, t, r);
}

extern "C" void ztGetImageCacheCurMemRegionSize(ztImageCache *ic, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->getCurMemRegionSize(s, t, r);
}

extern "C" void ztImageCacheTexSize(ztImageCache *ic, int s, int t, int r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->setTexSize(s, t, r);
}

extern "C" void ztGetImageCacheTexSize(ztImageCache *ic, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->getTexSize(s, t, r);
}

// There is no setter for this offset in the interface; it can only be queried.
extern "C" void ztGetImageCacheTexRegionOffset(ztImageCache *ic, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->getTexRegionOffset(s, t, r);
}

// After the texture come level and then type, both int, so the compiler does not catch a swap.
// ztGetImageCacheTex returns them in the same order.
extern "C" void ztImageCacheTex(ztImageCache *ic, ztTexture *tex, int level, int type)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ZT_CHECK_ARG(tex, ztTexture);
    ic->setTex(tex, level, type);
}

// One call yields three results: the texture as return value, level and type through pointers.
// With a NULL cache the answer is NULL and neither int is written, so test the returned texture
// before reading them.
extern "C" ztTexture *ztGetImageCacheTex(ztImageCache *ic, int *level, int *type)
{
    ZT_CHECK_TYPE(ic, ztImageCache, NULL);
    return ic->getTex(level, type);
}

extern "C" void ztImageCacheImageSize(ztImageCache *ic, int s, int t, int r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->setImageSize(s, t, r);
}

extern "C" void ztGetImageCacheImageSize(ztImageCache *ic, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->getImageSize(s, t, r);
}

extern "C" void ztImageCacheReadQueueFunc(ztImageCache *ic, ztImageCacheReadQueueFuncType fn)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->setReadQueueFunc(fn);
}

// The callback type is the one ztImageTileFileNameFunc takes too, so the same function can be
// installed on a cache or on a single tile.
extern "C" void ztImageCacheTileFileNameFunc(ztImageCache *ic, ztImageTileFileNameFuncType fn)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->setTileFileNameFunc(fn);
}

extern "C" ztImageCacheReadQueueFuncType ztGetImageCacheReadQueueFunc(ztImageCache *ic)
{
    ZT_CHECK_TYPE(ic, ztImageCache, NULL);
    return ic->getReadQueueFunc();
}

extern "C" ztImageTileFileNameFuncType ztGetImageCacheTileFileNameFunc(ztImageCache *ic)
{
    ZT_CHECK_TYPE(ic, ztImageCache, NULL);
    return ic->getTileFileNameFunc();
}

// A server name is addressed by the pair dim and index. The same pair is used for its queue in
// ztImageCacheStreamServerQueue, so both calls must use matching numbers to describe one server.
extern "C" void ztImageCacheFileStreamServer(ztImageCache *ic, int dim, int index, const char *name)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->setFileStreamServer(dim, index, name);
}

extern "C" const char *ztGetImageCacheFileStreamServer(ztImageCache *ic, int dim, int index)
{
    ZT_CHECK_TYPE(ic, ztImageCache, NULL);
    return ic->getFileStreamServer(dim, index);
}

extern "C" void ztImageCacheStreamServerQueue(ztImageCache *ic, int dim, int index, ztQueue *queue)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ZT_CHECK_ARG(queue, ztQueue);
    ic->setStreamServerQueue(dim, index, queue);
}

extern "C" ztQueue *ztGetImageCacheStreamServerQueue(ztImageCache *ic, int dim, int index)
{
    ZT_CHECK_TYPE(ic, ztImageCache, NULL);
    return ic->getStreamServerQueue(dim, index);
}

// Finds the queue from a name instead of the dim and index pair, for callers that do not know the
// position.
extern "C" ztQueue *ztGetImageCacheStreamServerQueueByName(ztImageCache *ic, const char *name)
{
    ZT_CHECK_TYPE(ic, ztImageCache, NULL);
    return ic->getStreamServerQueueByName(name);
}

// codes is a bare pointer, so only nargs can tell how many ints it points to. With codes holding
// {4, 7}, pass 2; a larger count would claim entries that are not there.
extern "C" void ztImageCacheTileFileNameFormat(ztImageCache *ic, const char *format, int nargs, const int *codes)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->setTileFileNameFormat(format, nargs, codes);
}

// Format and codes come back as pointers to const data, so the caller supplies pointer variables
// rather than buffers. Use nargs as the length of codes.
extern "C" void ztGetImageCacheTileFileNameFormat(ztImageCache *ic, const char **format, int *nargs, const int **codes)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->getTileFileNameFormat(format, nargs, codes);
}

// With the NULL answer of -1, a signed loop from 0 while i < n runs zero times. Do not use the
// result as an allocation size unchecked, since -1 converted to an unsigned type becomes a huge
// number.
extern "C" int ztGetImageCacheNumStreamServers(ztImageCache *ic, int dim)
{
    ZT_CHECK_TYPE(ic, ztImageCache, -1);
    return ic->getNumStreamServers(dim);
}

// mode selects which setting to change and value is what it becomes. The DTR mode has its own pair
// of functions further down.
extern "C" void ztImageCacheMode(ztImageCache *ic, int mode, int value)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->setMode(mode, value);
}

extern "C" int ztGetImageCacheMode(ztImageCache *ic, int mode)
{
    ZT_CHECK_TYPE(ic, ztImageCache, -1);
    return ic->getMode(mode);
}

// ic is the cache that receives the master. Both pointers have the same type, so their order is
// the only thing that tells the roles apart.
extern "C" void ztImageCacheMaster(ztImageCache *ic, ztImageCache *master)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ZT_CHECK_ARG(master, ztImageCache);
    ic->setMaster(master);
}

extern "C" ztImageCache *ztGetImageCacheMaster(ztImageCache *ic)
{
    ZT_CHECK_TYPE(ic, ztImageCache, NULL);
    return ic->getMaster();
}

extern "C" ztList *ztGetImageCacheSlaves(ztImageCache *ic)
{
    ZT_CHECK_TYPE(ic, ztImageCache, NULL);
    return ic->getSlaves();
}

extern "C" void ztImageCacheDTRMode(ztImageCache *ic, int mode)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->setDTRMode(mode);
}

extern "C" int ztGetImageCacheDTRMode(ztImageCache *ic)
{
    ZT_CHECK_TYPE(ic, ztImageCache, -1);
    return ic->getDTRMode();
}

extern "C" ztImageTile *ztGetImageCacheTile(ztImageCache *ic, int s, int t, int r)
{
    ZT_CHECK_TYPE(ic, ztImageCache, NULL);
    return ic->getTile(s, t, r);
}

extern "C" ztList *ztGetImageCacheLoadUpdates(ztImageCache *ic)
{
    ZT_CHECK_TYPE(ic, ztImageCache, NULL);
    return ic->getLoadUpdates();
}

// The outputs are the whole origin first, then the whole size: s, t, r and again s, t, r. The
// wrapper passes no input region, so the result depends on what the cache already holds.
extern "C" void ztImageCacheCalcTexRegion(ztImageCache *ic, int *orgS, int *orgT, int *orgR, int *sizeS, int *sizeT, int *sizeR)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->calcTexRegion(orgS, orgT, orgR, sizeS, sizeT, sizeR);
}

extern "C" void ztImageCacheCalcMemRegion(ztImageCache *ic, int *orgS, int *orgT, int *orgR, int *sizeS, int *sizeT, int *sizeR)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->calcMemRegion(orgS, orgT, orgR, sizeS, sizeT, sizeR);
}

// Tests the region given by the six numbers, origin before size. C linkage allows no overloading,
// so the two isValid members need different C names, and only the word order sets this one apart
// from ztIsValidImageCache.
extern "C" int ztIsImageCacheValid(ztImageCache *ic, int orgS, int orgT, int orgR, int sizeS, int sizeT, int sizeR)
{
    ZT_CHECK_TYPE(ic, ztImageCache, -1);
    return ic->isValid(orgS, orgT, orgR, sizeS, sizeT, sizeR);
}

extern "C" int ztIsValidImageCache(ztImageCache *ic)
{
    ZT_CHECK_TYPE(ic, ztImageCache, -1);
    return ic->isValid();
}

// As with the validity tests, a NULL cache gives -1, which counts as true in a plain if.
extern "C" int ztIsImageCacheTexRegChanged(ztImageCache *ic)
{
    ZT_CHECK_TYPE(ic, ztImageCache, -1);
    return ic->isTexRegChanged();
}

// The variant with a caller-supplied time; ztApplyImageCache calls the overload without one. Both
// return a float, with -1.0f for a NULL cache.
extern "C" float ztDTRApplyImageCache(ztImageCache *ic, float time)
{
    ZT_CHECK_TYPE(ic, ztImageCache, -1.0f);
    return ic->apply(time);
}

extern "C" float ztApplyImageCache(ztImageCache *ic)
{
    ZT_CHECK_TYPE(ic, ztImageCache, -1.0f);
    return ic->apply();
}

extern "C" void ztInvalidateImageCache(ztImageCache *ic)
{
    ZT_CHECK_TYPE(ic, ztImageCache);
    ic->invalidate();
}

// Calls a static member and takes a tile, not a cache, despite the name. With no cache object
// involved, only the tile argument is checked.
extern "C" void ztAutoConfigFileNameImageCache(ztImageTile *tile)
{
    ZT_CHECK_ARG(tile, ztImageTile);
    ztImageCache::autoConfigFileName(tile);
}
