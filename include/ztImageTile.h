/* ztImageTile: one rectangular block of texels of a larger image, held in
 * memory that starts on an alignment boundary and filled from a tile file
 * at a computed byte offset, either at once or through a read queue.
 *
 * Tile files hold the tiles of one image back to back, each size s x t x r
 * texels of the file texel size, behind an optional header of the header
 * offset's bytes. Tile (fs, ft, fr) of a file of (ns, nt, nr) tiles starts
 * at texel ((fr * nt + ft) * ns + fs) * s * t * r; offsets are 64-bit. A
 * read continues where the previous partial read stopped, and its texels
 * land after the ones already read. Texels are read as they are: a file
 * texel larger than the memory texel is refused.
 *
 * Read queues: nothing serves a queue on its own on this platform. The
 * application serves one by removing its elements and calling
 * ProcessOneRead on each (ztProcessOneReadImageTile); getValidSubTile on a
 * tile whose read is still queued reads it at once. Nothing ever waits for
 * a tile.
 *
 * Compiles as C and as C++ (in C a ztImageTile is an opaque struct). */
#ifndef ZT_IMAGETILE_H
#define ZT_IMAGETILE_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztQueue.h>

#include <stdio.h>

#ifndef ZT_MAXSTRING
#define ZT_MAXSTRING 256
#endif

/* Dirty mask bits (setDirty also sets ZTIT_DIRTY_SET). */
#define ZTIT_DIRTY_ORIGIN    0x1
#define ZTIT_DIRTY_SIZE      0x2  /* size or memory information */
#define ZTIT_DIRTY_MEMFORMAT 0x4  /* memory format or type */
#define ZTIT_DIRTY_NAME      0x8
#define ZTIT_DIRTY_FILENAME  0x10
#define ZTIT_DIRTY_FILEFORMAT 0x20 /* file format or type */
#define ZTIT_DIRTY_MEM       0x40 /* memory block */
#define ZTIT_DIRTY_READFUNC  0x80
#define ZTIT_DIRTY_SET       0x100

#ifdef __cplusplus
class ztImageTile;
#ifndef ZT_IMAGECACHE_TYPEDEF
#define ZT_IMAGECACHE_TYPEDEF
class ztImageCache;
#endif
#else
typedef struct ztImageTile ztImageTile;
#ifndef ZT_IMAGECACHE_TYPEDEF
#define ZT_IMAGECACHE_TYPEDEF
typedef struct ztImageCache ztImageCache;
#endif
#endif

ZT_EXTERN_C_BEGIN

/* Reads n texels into the tile; answers the number read. */
typedef int (*ztImageTileReadFuncType)(ztImageTile *tile, int n);
/* Fills in the tile's file name before a read. */
typedef void (*ztImageTileFileNameFuncType)(ztImageTile *tile);

ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztImageTile : public ztObject {
public:
    /* 128 x 128 x 1 texels of GL_RGB, GL_UNSIGNED_BYTE in memory and in
     * the file, aligned to the page size, every dirty bit set, read by
     * ReadDirect. */
    ztImageTile();
    /* Releases the read queue, the default tile and (unrefDelete) the
     * memory block; the memory queue's reference stays with its owner. */
    ~ztImageTile() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- geometry (getters skip NULL outputs) ---- */
    void setSize(int s, int t, int r);
    void getSize(int *s, int *t, int *r) const;
    void setOrigin(int s, int t, int r);
    void getOrigin(int *s, int *t, int *r) const;
    void setFileTile(int s, int t, int r);
    void getFileTile(int *s, int *t, int *r) const;
    void setNumFileTiles(int s, int t, int r);
    void getNumFileTiles(int *s, int *t, int *r) const;
    void setTileIndex(int s, int t, int r);
    void getTileIndex(int *s, int *t, int *r) const;

    /* ---- formats ---- */
    void setMemImageFormat(int format);
    int getMemImageFormat() const { return memFormat; }
    void setMemImageType(int type);
    int getMemImageType() const { return memType; }
    void setFileImageFormat(int format);
    int getFileImageFormat() const { return fileFormat; }
    void setFileImageType(int type);
    int getFileImageType() const { return fileType; }
    /* Components of the memory format: 1, 2, 3 or 4. */
    int getNumImageComponents() const;
    /* Bytes of a texel of a format (GL format or component count) and a
     * GL type. */
    static int texelSize(int format, int type);
    int getMemImageTexelSize() const { return texelSize(memFormat, memType); }
    int getFileImageTexelSize() const { return texelSize(fileFormat, fileType); }

    /* ---- memory ---- */
    /* Alignment in bytes (1 or more) and whether to pin the texels. */
    void setMemInfo(int alignment, int lock);
    void getMemInfo(int *alignment, int *lock) const;
    /* Installs a ztMemory block (NULL: none); the old one goes to the
     * memory queue (when the tile uses one and no other holder references
     * the block) or is released. The usable
     * size is the block's, or nbytes (never more than the block holds). */
    void setMem(void *block);
    void setMem(void *block, int nbytes);
    void freeMem() { setMem(NULL); }
    /* The aligned texels. */
    void *getMem() const { return alignedMem; }
    void *getUnalignedMem() const { return unalignedMem; }
    void setMemQueue(ztQueue *queue);
    ztQueue *getMemQueue() const { return memQueue; }
    void setUseMemQueue(short use) { useMemQueue = use; }
    short getUseMemQueue() const { return useMemQueue; }

    /* ---- files and reading ---- */
    /* At most ZT_MAXSTRING - 1 characters; a longer name is ignored with a
     * warning, NULL empties the name. */
    void setName(const char *name);
    const char *getName() const { return name; }
    void setFileName(const char *name);
    const char *getFileName() const { return fileName; }
    /* Bytes before the first tile of the file (0 or more). */
    void setHeaderOffset(int bytes);
    int getHeaderOffset() const { return headerOffset; }
    void setReadFunc(ztImageTileReadFuncType fn);
    ztImageTileReadFuncType getReadFunc() const { return readFunc; }
    void setFileNameFunc(ztImageTileFileNameFuncType fn) { fileNameFunc = fn; }
    ztImageTileFileNameFuncType getFileNameFunc() const { return fileNameFunc; }
    /* The queue that serves this tile's loads (sortFunc becomes its sort
     * function); NULL or (ztQueue *)-1: none. */
    void setReadQueue(ztQueue *queue);
    ztQueue *getReadQueue() const { return readQueue; }
    void setPriority(int priority) { this->priority = priority; }
    int getPriority() const { return priority; }

    /* ---- default tile ---- */
    void setDefaultTile(ztImageTile *tile);
    ztImageTile *getDefaultTile() const { return defaultTile; }
    /* Above 0: the default tile's texels stand in while this tile is
     * invalid and nothing is pending (a failed read sets 1). */
    void setDefaultTileMode(int mode) { defaultTileMode = mode; }
    int getDefaultTileMode() const { return defaultTileMode; }

    /* ---- image cache ---- */
    void setImageCache(ztImageCache *cache) { imageCache = cache; }
    ztImageCache *getImageCache() const { return imageCache; }

    /* ---- state ---- */
    void setDirty(int bits) { dirty |= bits | ZTIT_DIRTY_SET; }
    int getDirty() const { return dirty; }
    int isDirty() const { return dirty; }
    /* Sets the valid flag when n is the tile's texel count. */
    void setValidTexels(int n);
    int getValidTexels() const { return validTexels; }
    int isValid() const { return valid; }
    /* Texels of the pending load, 0 when none. */
    int isLoading() const { return texelsToLoad; }
    /* Drops the pending load: a queued element is then dropped unread
     * (sortFunc) or served without a read (ProcessOneRead). */
    void qv_cancelLoad() { texelsToLoad = 0; }
    long long getNumTexels() const;
    long long getTotalBytes() const;
    long long getValidBytes() const;

    /* ---- texels ---- */
    /* Texel (s, t, r) in image coordinates; unchecked (NULL without
     * memory). */
    void *getSubTile(int s, int t, int r) const;
    /* The same once the tile is valid; a tile whose read is pending is
     * read now; an invalid tile falls back to its default tile when the
     * default tile mode allows, else NULL with a warning. */
    void *getValidSubTile(int s, int t, int r);

    /* ---- loading ---- */
    /* Loads the whole tile, or n texels after those already read: at once
     * without a read queue (answers the valid texels), else queued with a
     * reference the queue holds (answers 0); that reference goes when the
     * element is served or the queue destroyed (which also drops the load
     * unless the tile has turned to another read queue since), so a caller
     * keeping the tile holds its own. A read queue that cannot grow to
     * take the load leaves it to be read at once. */
    int load();
    int load(int n);
    int load(const char *fileName);
    int load(const char *fileName, int n);
    /* Reads now: cleans, calls the read function, answers valid texels. */
    int qv_load();
    /* Restarts the tile at texel 0 and provides memory when it has too
     * little. */
    void qv_clean();
    void qv_alignAndLockMem();
    /* Has no effect. */
    void halveTile() {}

    /* What a texture load reads: serves a pending read first; the tile's
     * own memory when valid, else the default tile's when the default
     * tile mode allows, else the own memory with the texels it holds.
     * `usable` receives the bytes from the returned base that hold texels:
     * to the end of the memory of a valid tile, else to the end of the
     * texels read so far (0 when nothing was read); NULL when there is no
     * memory. */
    const unsigned char *qv_texelBase(long long *usable);

    /* ---- read functions and queue callbacks ---- */
    static int ReadNormal(ztImageTile *tile, int n);
    /* The same read as ReadNormal (the unbuffered reader of other
     * platforms does not exist here). */
    static int ReadDirect(ztImageTile *tile, int n);
    /* The service function of read queues: runs a pending load, releases
     * the queue's reference (unrefDelete), answers the bytes read; NULL
     * and the stop element (ZT_QUEUE_STOP) answer 0. */
    static int ProcessOneRead(void *tile);
    /* The sort function of read queues: drops tiles with nothing to load
     * (and NULL), then orders by priority, highest first. Stop elements
     * (ZT_QUEUE_STOP) end the list, where the queue serves first. */
    static void sortFunc(ztQueueSortFuncData *data);

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

protected:
    static ztType *classType;

private:
    /* usable < 0: the block's size. */
    void qv_setMem(void *block, long long usable);
    bool installMem(void *block, long long usable);
    void giveUpMem();
    long long usableBytes() const;
    long long texelOffset(int s, int t, int r) const;

    int size[3];
    int memFormat;
    int memType;
    void *unalignedMem;  /* ztMemory block, referenced */
    void *alignedMem;
    int alignment;
    int lockFlag;
    short pinned;
    short useMemQueue;
    long long memSize;   /* usable bytes of the block */
    int texelsToLoad;
    int validTexels;
    int valid;
    ztQueue *readQueue;  /* referenced */
    ztQueue *memQueue;   /* referenced */
    ztImageTile *defaultTile; /* referenced */
    int dirty;
    int origin[3];
    int fileFormat;
    int fileType;
    int fileTile[3];
    int numFileTiles[3];
    char fileName[ZT_MAXSTRING];
    char name[ZT_MAXSTRING];
    ztImageTileReadFuncType readFunc;
    int headerOffset;
    int defaultTileMode;
    int priority;
    int cleanInProgress;
    ztImageCache *imageCache; /* not referenced */
    ztImageTileFileNameFuncType fileNameFunc;
    int tileIndex[3];
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* The process-wide read queue (NULL until asked for). */
extern ZTDLLEXPORT ztQueue *ztCurReadQueue;
/* Bytes allocated for tile memory, counted while the notification
 * threshold is above Info. */
extern ZTDLLEXPORT long long _ztImageTile_totalBytes;

/* The global read queue, made on first use with ProcessOneRead as its
 * service function. */
extern ZTDLLEXPORT ztQueue *ztGetGlobalReadQueue(void);
/* Releases it; the next ztGetGlobalReadQueue makes a new one. */
extern ZTDLLEXPORT void ztDeleteGlobalReadQueue(void);

extern ZTDLLEXPORT ztImageTile *ztNewImageTile(void *arena);
extern ZTDLLEXPORT ztType *ztGetImageTileClassType(void);
extern ZTDLLEXPORT void ztImageTileSize(ztImageTile *tile, int s, int t, int r);
extern ZTDLLEXPORT void ztGetImageTileSize(ztImageTile *tile, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztImageTileOrigin(ztImageTile *tile, int s, int t, int r);
extern ZTDLLEXPORT void ztGetImageTileOrigin(ztImageTile *tile, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztImageTileMem(ztImageTile *tile, void *block, int nbytes);
extern ZTDLLEXPORT void *ztGetImageTileMem(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileMemQueue(ztImageTile *tile, ztQueue *queue);
extern ZTDLLEXPORT ztQueue *ztGetImageTileMemQueue(ztImageTile *tile);
extern ZTDLLEXPORT int ztGetImageTileNumImageComponents(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileMemImageFormat(ztImageTile *tile, int format);
extern ZTDLLEXPORT int ztGetImageTileMemImageFormat(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileMemImageType(ztImageTile *tile, int type);
extern ZTDLLEXPORT int ztGetImageTileMemImageType(ztImageTile *tile);
extern ZTDLLEXPORT int ztGetImageTileMemImageTexelSize(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileMemInfo(ztImageTile *tile, int alignment, int lock);
extern ZTDLLEXPORT void ztGetImageTileMemInfo(ztImageTile *tile, int *alignment, int *lock);
extern ZTDLLEXPORT void ztImageTileName(ztImageTile *tile, const char *name);
extern ZTDLLEXPORT const char *ztGetImageTileName(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileFileName(ztImageTile *tile, const char *name);
extern ZTDLLEXPORT const char *ztGetImageTileFileName(ztImageTile *tile);
extern ZTDLLEXPORT int ztGetImageTileFileImageTexelSize(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileFileTile(ztImageTile *tile, int s, int t, int r);
extern ZTDLLEXPORT void ztGetImageTileFileTile(ztImageTile *tile, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztImageTileNumFileTiles(ztImageTile *tile, int s, int t, int r);
extern ZTDLLEXPORT void ztGetImageTileNumFileTiles(ztImageTile *tile, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztImageTileFileImageFormat(ztImageTile *tile, int format);
extern ZTDLLEXPORT int ztGetImageTileFileImageFormat(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileFileImageType(ztImageTile *tile, int type);
extern ZTDLLEXPORT int ztGetImageTileFileImageType(ztImageTile *tile);
extern ZTDLLEXPORT void *ztGetImageTileSubTile(ztImageTile *tile, int s, int t, int r);
extern ZTDLLEXPORT void *ztGetImageTileValidSubTile(ztImageTile *tile, int s, int t, int r);
extern ZTDLLEXPORT void ztImageTileReadQueue(ztImageTile *tile, ztQueue *queue);
extern ZTDLLEXPORT ztQueue *ztGetImageTileReadQueue(ztImageTile *tile);
extern ZTDLLEXPORT long long ztGetImageTileTotalBytes(ztImageTile *tile);
extern ZTDLLEXPORT long long ztGetImageTileValidBytes(ztImageTile *tile);
extern ZTDLLEXPORT int ztGetImageTileValidTexels(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileValidTexels(ztImageTile *tile, int n);
extern ZTDLLEXPORT int ztImageTileIsValid(ztImageTile *tile);
extern ZTDLLEXPORT int ztImageTileIsLoading(ztImageTile *tile);
extern ZTDLLEXPORT int ztImageTileIsDirty(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileReadFunc(ztImageTile *tile, ztImageTileReadFuncType fn);
extern ZTDLLEXPORT ztImageTileReadFuncType ztGetImageTileReadFunc(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileDefaultTile(ztImageTile *tile, ztImageTile *dflt);
extern ZTDLLEXPORT ztImageTile *ztGetImageTileDefaultTile(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileDefaultTileMode(ztImageTile *tile, int mode);
extern ZTDLLEXPORT int ztGetImageTileDefaultTileMode(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileHeaderOffset(ztImageTile *tile, int bytes);
extern ZTDLLEXPORT int ztGetImageTileHeaderOffset(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTilePriority(ztImageTile *tile, int priority);
extern ZTDLLEXPORT int ztGetImageTilePriority(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileImageCache(ztImageTile *tile, ztImageCache *cache);
extern ZTDLLEXPORT ztImageCache *ztGetImageTileImageCache(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileTileIndex(ztImageTile *tile, int s, int t, int r);
extern ZTDLLEXPORT void ztGetImageTileTileIndex(ztImageTile *tile, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztImageTileFileNameFunc(ztImageTile *tile,
                                                ztImageTileFileNameFuncType fn);
extern ZTDLLEXPORT ztImageTileFileNameFuncType ztGetImageTileFileNameFunc(ztImageTile *tile);
extern ZTDLLEXPORT int ztLoadImageTile(ztImageTile *tile);
extern ZTDLLEXPORT int ztLoadPartialImageTile(ztImageTile *tile, int n);
extern ZTDLLEXPORT int ztLoadImageTileFile(ztImageTile *tile, const char *fileName);
extern ZTDLLEXPORT int ztLoadPartialImageTileFile(ztImageTile *tile, const char *fileName,
                                                  int n);
extern ZTDLLEXPORT void ztFreeImageTileMem(ztImageTile *tile);
extern ZTDLLEXPORT void *ztGetImageTileUnalignedMem(ztImageTile *tile);
extern ZTDLLEXPORT short ztGetImageTileUseMemQueue(ztImageTile *tile);
extern ZTDLLEXPORT void ztImageTileUseMemQueue(ztImageTile *tile, short use);
/* The read functions and queue callbacks (no NULL warning). */
extern ZTDLLEXPORT int ztReadDirectImageTile(ztImageTile *tile, int n);
extern ZTDLLEXPORT int ztReadNormalImageTile(ztImageTile *tile, int n);
extern ZTDLLEXPORT int ztProcessOneReadImageTile(void *tile);
extern ZTDLLEXPORT void ztImageTileSortFunc(ztQueueSortFuncData *data);

ZT_EXTERN_C_END

#endif /* ZT_IMAGETILE_H */
