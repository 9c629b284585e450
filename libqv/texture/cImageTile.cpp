// Flat interface of ztImageTile.
#include <ztImageCache.h>
#include <ztImageTile.h>

#include "runtime/capi.h"

// Lets C code set up a ztImageTile, load it and look at the outcome. A caller describes the tile's
// size, memory, file layout and formats, may attach queues and callbacks, then uses one of four
// load functions and asks for the valid amount or the loading state. Member wrappers check the
// tile and forward to one method, with -1 or NULL as the answer when the tile is NULL. The
// functions at the end differ: they pass the tile or queue data on to static members, and two of
// them have signatures built on raw pointers with no check at all.
extern "C" ztImageTile *ztNewImageTile(void *arena) { return new (arena) ztImageTile; }

extern "C" ztType *ztGetImageTileClassType(void) { return ztImageTile::getClassType(); }

extern "C" void ztImageTileSize(ztImageTile *tile, int s, int t, int r)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setSize(s, t, r);
}

extern "C" void ztGetImageTileSize(ztImageTile *tile, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->getSize(s, t, r);
}

extern "C" void ztImageTileOrigin(ztImageTile *tile, int s, int t, int r)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setOrigin(s, t, r);
}

extern "C" void ztGetImageTileOrigin(ztImageTile *tile, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->getOrigin(s, t, r);
}

// nbytes is the size of block in bytes. It is an int, so where int has 32 bits a block described
// here cannot exceed 2147483647 bytes, although the byte counters further down return long long.
extern "C" void ztImageTileMem(ztImageTile *tile, void *block, int nbytes)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setMem(block, nbytes);
}

extern "C" void *ztGetImageTileMem(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, NULL);
    return tile->getMem();
}

// Only hands over the queue. The flag for using it is separate and is set with
// ztImageTileUseMemQueue, which this wrapper does not call.
extern "C" void ztImageTileMemQueue(ztImageTile *tile, ztQueue *queue)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    ZT_CHECK_ARG(queue, ztQueue);
    tile->setMemQueue(queue);
}

extern "C" ztQueue *ztGetImageTileMemQueue(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, NULL);
    return tile->getMemQueue();
}

extern "C" int ztGetImageTileNumImageComponents(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getNumImageComponents();
}

// Format and type exist twice, once for the image in memory and once for the image in the file.
// Setting this one does not call the file setter, so a caller that wants both the same must set
// both.
extern "C" void ztImageTileMemImageFormat(ztImageTile *tile, int format)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setMemImageFormat(format);
}

extern "C" int ztGetImageTileMemImageFormat(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getMemImageFormat();
}

extern "C" void ztImageTileMemImageType(ztImageTile *tile, int type)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setMemImageType(type);
}

extern "C" int ztGetImageTileMemImageType(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getMemImageType();
}

// The texel size can be read but not set here, and the file image has a separate query of its own.
extern "C" int ztGetImageTileMemImageTexelSize(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getMemImageTexelSize();
}

// Alignment comes before lock. Both are int, so reversed arguments compile without complaint.
extern "C" void ztImageTileMemInfo(ztImageTile *tile, int alignment, int lock)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setMemInfo(alignment, lock);
}

extern "C" void ztGetImageTileMemInfo(ztImageTile *tile, int *alignment, int *lock)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->getMemInfo(alignment, lock);
}

extern "C" void ztImageTileName(ztImageTile *tile, const char *name)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setName(name);
}

extern "C" const char *ztGetImageTileName(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, NULL);
    return tile->getName();
}

// The file name is set apart from the tile's name; ztImageTileName does not touch it through this
// interface.
extern "C" void ztImageTileFileName(ztImageTile *tile, const char *name)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setFileName(name);
}

extern "C" const char *ztGetImageTileFileName(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, NULL);
    return tile->getFileName();
}

extern "C" int ztGetImageTileFileImageTexelSize(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getFileImageTexelSize();
}

extern "C" void ztImageTileFileTile(ztImageTile *tile, int s, int t, int r)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setFileTile(s, t, r);
}

extern "C" void ztGetImageTileFileTile(ztImageTile *tile, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->getFileTile(s, t, r);
}

// Takes how many file tiles there are along each axis, while ztImageTileFileTile takes the s, t, r
// of one file tile. The signatures are identical, so only the function name keeps a count from
// being passed as a position.
extern "C" void ztImageTileNumFileTiles(ztImageTile *tile, int s, int t, int r)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setNumFileTiles(s, t, r);
}

extern "C" void ztGetImageTileNumFileTiles(ztImageTile *tile, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->getNumFileTiles(s, t, r);
}

extern "C" void ztImageTileFileImageFormat(ztImageTile *tile, int format)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setFileImageFormat(format);
}

extern "C" int ztGetImageTileFileImageFormat(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getFileImageFormat();
}

extern "C" void ztImageTileFileImageType(ztImageTile *tile, int type)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setFileImageType(type);
}

extern "C" int ztGetImageTileFileImageType(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getFileImageType();
}

extern "C" void *ztGetImageTileSubTile(ztImageTile *tile, int s, int t, int r)
{
    ZT_CHECK_TYPE(tile, ztImageTile, NULL);
    return tile->getSubTile(s, t, r);
}

// Has the same arguments as ztGetImageTileSubTile but calls the member that concerns valid data.
// Either can answer NULL, at least for a NULL tile, so check the pointer before reading through
// it.
extern "C" void *ztGetImageTileValidSubTile(ztImageTile *tile, int s, int t, int r)
{
    ZT_CHECK_TYPE(tile, ztImageTile, NULL);
    return tile->getValidSubTile(s, t, r);
}

extern "C" void ztImageTileReadQueue(ztImageTile *tile, ztQueue *queue)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    ZT_CHECK_ARG(queue, ztQueue);
    tile->setReadQueue(queue);
}

extern "C" ztQueue *ztGetImageTileReadQueue(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, NULL);
    return tile->getReadQueue();
}

// Byte totals are 64 bits wide because large tiles pass the int range: 2048 x 2048 x 512 texels of
// one byte are 2147483648 bytes, one more than a 32-bit int can hold. Storing the result in an int
// would lose that.
extern "C" long long ztGetImageTileTotalBytes(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getTotalBytes();
}

extern "C" long long ztGetImageTileValidBytes(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getValidBytes();
}

extern "C" int ztGetImageTileValidTexels(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getValidTexels();
}

// The valid amount can be set in texels only; ztGetImageTileValidBytes has no setter beside it.
extern "C" void ztImageTileValidTexels(ztImageTile *tile, int n)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setValidTexels(n);
}

// This and the next two state queries give -1 for a NULL tile. That is non-zero, so an unguarded
// if would treat a missing tile as valid, loading and dirty at once.
extern "C" int ztImageTileIsValid(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->isValid();
}

extern "C" int ztImageTileIsLoading(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->isLoading();
}

extern "C" int ztImageTileIsDirty(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->isDirty();
}

extern "C" void ztImageTileReadFunc(ztImageTile *tile, ztImageTileReadFuncType fn)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setReadFunc(fn);
}

extern "C" ztImageTileReadFuncType ztGetImageTileReadFunc(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, NULL);
    return tile->getReadFunc();
}

// tile is the one being configured and dflt is the tile it gets as default. They share a type, so
// swapping them compiles and configures the wrong tile.
extern "C" void ztImageTileDefaultTile(ztImageTile *tile, ztImageTile *dflt)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    ZT_CHECK_ARG(dflt, ztImageTile);
    tile->setDefaultTile(dflt);
}

extern "C" ztImageTile *ztGetImageTileDefaultTile(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, NULL);
    return tile->getDefaultTile();
}

extern "C" void ztImageTileDefaultTileMode(ztImageTile *tile, int mode)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setDefaultTileMode(mode);
}

extern "C" int ztGetImageTileDefaultTileMode(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getDefaultTileMode();
}

extern "C" void ztImageTileHeaderOffset(ztImageTile *tile, int bytes)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setHeaderOffset(bytes);
}

extern "C" int ztGetImageTileHeaderOffset(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getHeaderOffset();
}

extern "C" void ztImageTilePriority(ztImageTile *tile, int priority)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setPriority(priority);
}

extern "C" int ztGetImageTilePriority(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getPriority();
}

// Links the tile to a cache from the tile's side. The second argument is checked as a
// ztImageCache, which is why the cache header is included here.
extern "C" void ztImageTileImageCache(ztImageTile *tile, ztImageCache *cache)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    ZT_CHECK_ARG(cache, ztImageCache);
    tile->setImageCache(cache);
}

extern "C" ztImageCache *ztGetImageTileImageCache(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, NULL);
    return tile->getImageCache();
}

extern "C" void ztImageTileTileIndex(ztImageTile *tile, int s, int t, int r)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setTileIndex(s, t, r);
}

extern "C" void ztGetImageTileTileIndex(ztImageTile *tile, int *s, int *t, int *r)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->getTileIndex(s, t, r);
}

extern "C" void ztImageTileFileNameFunc(ztImageTile *tile, ztImageTileFileNameFuncType fn)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setFileNameFunc(fn);
}

extern "C" ztImageTileFileNameFuncType ztGetImageTileFileNameFunc(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, NULL);
    return tile->getFileNameFunc();
}

// The four load functions stand for the overloads of load: no argument, a count, a file name, or
// both. C linkage cannot overload, hence the separate names. A result of -1 may simply mean that
// the tile was NULL.
extern "C" int ztLoadImageTile(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->load();
}

// n is declared int, so the call selects the count overload even when n is 0, never the file name
// one.
extern "C" int ztLoadPartialImageTile(ztImageTile *tile, int n)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->load(n);
}

extern "C" int ztLoadImageTileFile(ztImageTile *tile, const char *fileName)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->load(fileName);
}

// File name first, then the count, matching the order of the two-argument load.
extern "C" int ztLoadPartialImageTileFile(ztImageTile *tile, const char *fileName, int n)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->load(fileName, n);
}

// Treat pointers fetched earlier with ztGetImageTileMem or ztGetImageTileUnalignedMem as stale
// after this call, and ask for them again once the tile has memory.
extern "C" void ztFreeImageTileMem(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->freeMem();
}

extern "C" void *ztGetImageTileUnalignedMem(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, NULL);
    return tile->getUnalignedMem();
}

// The flag is a short, and a NULL tile gives -1, which reads as set in a truth test.
extern "C" short ztGetImageTileUseMemQueue(ztImageTile *tile)
{
    ZT_CHECK_TYPE(tile, ztImageTile, -1);
    return tile->getUseMemQueue();
}

extern "C" void ztImageTileUseMemQueue(ztImageTile *tile, short use)
{
    ZT_CHECK_TYPE(tile, ztImageTile);
    tile->setUseMemQueue(use);
}

// The read functions and queue callbacks forward without a NULL warning.
extern "C" int ztReadDirectImageTile(ztImageTile *tile, int n)
{
    // The tile is an argument of a static member here, not the object of the call. The check is
    // given 0 where the other int wrappers give -1, so testing for a negative result does not
    // cover this case.
    ZT_CHECK_ARG(tile, ztImageTile, 0);
    return ztImageTile::ReadDirect(tile, n);
}

extern "C" int ztReadNormalImageTile(ztImageTile *tile, int n)
{
    ZT_CHECK_ARG(tile, ztImageTile, 0);
    return ztImageTile::ReadNormal(tile, n);
}

// The tile arrives as void *, so the compiler cannot verify its type and no check is made here.
// The caller must pass a pointer that really is an image tile.
extern "C" int ztProcessOneReadImageTile(void *tile) { return ztImageTile::ProcessOneRead(tile); }

// Returns nothing, so any answer for the queue has to travel through data, which is passed on
// unchecked.
extern "C" void ztImageTileSortFunc(ztQueueSortFuncData *data) { ztImageTile::sortFunc(data); }
