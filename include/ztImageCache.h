/* ztImageCache: one very large (virtual) image cut into tiles of one size.
 * Each apply keeps two regions of it up to date: the memory region, a box
 * of whole tiles resident in memory as ztImageTiles (a toroidal grid, so
 * tiles never move), and the texture region, a box of texels kept loaded
 * into a destination texture through texture loads, which copy only the
 * texels that newly entered the region to their toroidal place:
 * image texel (x, y) lands at ((x + offset s) mod texture size s,
 * (y + offset t) mod texture size t), the offset being half the texture
 * size where the texture is smaller than the image, else 0.
 *
 * A master owns and reads its tiles; a slave uses its master's tiles and
 * memory region and loads only its own destination texture.
 *
 * Each GL name space (a context, or the contexts of a share group) holds
 * a copy of the destination texture of its own, and an apply loads into
 * the copy of the context current then. An apply in a context whose copy
 * lacks texels of the region (a new context, a window opened again, a
 * share group begun afresh, or a context that missed earlier applies)
 * loads what the copy lacks there: from the region the copy holds when
 * the cache still knows it (one of its last few regions), else the whole
 * region. Loads recorded into a display list go wherever the list is
 * drawn; applies recorded so leave every copy to be caught up later.
 *
 * Tiles, tile memory and texture loads are made once and recycled: the
 * cache holds a reference of its own on every tile and load it makes, for
 * their life, and takes one back into its heaps when nothing else holds
 * it any more (the grid, a queued read, a load, a display list that
 * recorded the load). A tile that leaves the memory region while only its
 * read queue still holds it has its read dropped. Tiles and loads still
 * held elsewhere when the cache goes are left to their holders, cut loose
 * from the cache.
 *
 * Tile file names (mode 3) come from a pattern whose conversions take,
 * in order, the values the argument codes name (0-2 image size s, t, r;
 * 3-5 tile index; 6-8 tile origin; 9 stream-server name; 10 cache name;
 * 11-13 tile index / tiles per file). The pattern is parsed, never handed
 * to printf as it is: integer codes take d, i, u, x, X or o (flags and a
 * width), the string codes s (a '-' flag and a width), at most 16
 * conversions, "%%" for a percent sign; a conversion past the codes
 * takes 0 (integers only). Anything else is refused with a warning.
 *
 * Reading on this platform: a tile without a read queue is read at once.
 * Read queues are served by the application in its own process:
 *     while ((e = q->remove())) ztImageTile::ProcessOneRead(e);
 * With ZT_DTR_SORTREADS every read queue the cache hands tiles to (the
 * proto tile's, and those the read-queue function gives) is in sort mode:
 * it hands out its tiles after a sort pass, which the cache runs
 * (notifySortProc) after each memory-region update, for each of those
 * queues, and the application may run again for more:
 * tiles come out lowest priority value first, that is nearest the
 * priority centre and coarsest level first. Nothing waits for a tile.
 *
 * Compiles as C and as C++ (in C a ztImageCache is an opaque struct). */
#ifndef ZT_IMAGECACHE_H
#define ZT_IMAGECACHE_H

#include <ztBase.h>
#include <ztImageTile.h>
#include <ztList.h>
#include <ztObject.h>
#include <ztQueue.h>
#include <ztTexLoad.h>
#include <ztTexture.h>

#include <stdio.h>

#ifdef __cplusplus
#ifndef ZT_IMAGECACHE_TYPEDEF
#define ZT_IMAGECACHE_TYPEDEF
class ztImageCache;
#endif
#else
#ifndef ZT_IMAGECACHE_TYPEDEF
#define ZT_IMAGECACHE_TYPEDEF
typedef struct ztImageCache ztImageCache;
#endif
#endif

/* Dynamic texture resolution (DTR) mode bits. */
#define ZT_DTR_LOADTIME  0x1 /* keep the estimated load time within the budget */
#define ZT_DTR_RESIDENT  0x2 /* use only tiles that are resident and valid */
#define ZT_DTR_SORTREADS 0x4 /* read queues sort their tiles by priority */
#define ZT_DTR_TEXSIZE   0x8 /* obsolete */

/* Dirty mask bits. */
#define ZTIC_DIRTY_INVALID   0x2     /* invalidated */
#define ZTIC_DIRTY_TEX       0x4     /* destination texture set */
#define ZTIC_DIRTY_PROTO     0x10    /* proto tile changed or slave added */
#define ZTIC_DIRTY_NAME      0x20
#define ZTIC_DIRTY_FREETILES 0x200   /* free tiles to recycle */
#define ZTIC_DIRTY_FREELOADS 0x400   /* applied loads to recycle */
#define ZTIC_DIRTY_MEMORG    0x800
#define ZTIC_DIRTY_MEMSIZE   0x1000
#define ZTIC_DIRTY_TEXORG    0x2000
#define ZTIC_DIRTY_TEXSIZE   0x4000
#define ZTIC_DIRTY_ALLOC     0x8000  /* structures to allocate */
#define ZTIC_DIRTY_IMAGESIZE 0x10000

/* Clear flags. */
#define ZTIC_CLEAR_MEMREGION 0x1 /* slaves drop their memory region */
#define ZTIC_CLEAR_TEXREGION 0x2 /* the whole texture region reloads */

/* Tile-name argument codes. */
#define ZTIC_ARG_IMAGE_S      0
#define ZTIC_ARG_IMAGE_T      1
#define ZTIC_ARG_IMAGE_R      2
#define ZTIC_ARG_INDEX_S      3
#define ZTIC_ARG_INDEX_T      4
#define ZTIC_ARG_INDEX_R      5
#define ZTIC_ARG_ORIGIN_S     6
#define ZTIC_ARG_ORIGIN_T     7
#define ZTIC_ARG_ORIGIN_R     8
#define ZTIC_ARG_SERVER       9
#define ZTIC_ARG_NAME         10
#define ZTIC_ARG_FILEINDEX_S  11
#define ZTIC_ARG_FILEINDEX_T  12
#define ZTIC_ARG_FILEINDEX_R  13
#define ZTIC_MAX_NAME_ARGS    16

ZT_EXTERN_C_BEGIN

/* The texture-subload cost table (the application's, installed with
 * ztPerf, becomes _ztTexSubloadCostTable): entry column + row x numCols
 * of costs[texel bytes - 1] is the time of loading a piece of
 * (column + 1) x stepS by (row + 1) x stepT texels, in the unit of the
 * time budget. */
typedef struct ztTexSubloadCostTable {
    int32_t numCols;
    int32_t numRows;
    int32_t stepS;
    int32_t stepT;
    int32_t reserved;
    float *costs[4];
} ztTexSubloadCostTable;

/* Configures each new cache tile (typically its read queue). */
typedef void (*ztImageCacheReadQueueFuncType)(ztImageTile *tile);

/* The grid capacity given to new caches (tiles; powers of two). */
extern ZTDLLEXPORT int _ztMaxMemRegSizeS;
extern ZTDLLEXPORT int _ztMaxMemRegSizeT;
extern ZTDLLEXPORT int _ztMaxMemRegSizeR;
/* Extra tiles (and tile memory blocks) made at allocation. */
extern ZTDLLEXPORT int _ztInitialNumTiles;
/* Texture loads made at allocation. */
extern ZTDLLEXPORT int _ztInitialNumLoaders;
/* When it points to a nonzero int, read priorities put the distance above
 * the level. */
extern ZTDLLEXPORT int *_ztsortqueue_depth_first;

ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztImageCache : public ztObject {
public:
    ztImageCache();
    ~ztImageCache() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- image and destination ---- */
    void setImageSize(int s, int t, int r);
    void getImageSize(int *s, int *t, int *r) const;
    void setTexSize(int s, int t, int r);
    void getTexSize(int *s, int *t, int *r) const;
    /* The cache keeps the reference its caller took on the texture before
     * the call, and releases the texture it replaces when it holds a
     * reference on it (a clip texture's level cache holds none on the
     * clip texture it loads into). */
    void setTex(ztTexture *tex, int level, int destType);
    ztTexture *getTex(int *level = NULL, int *destType = NULL) const;
    /* Whether the cache holds a reference on its destination texture. */
    int qv_holdsTex() const { return texHeld; }
    /* Gives back the reference the cache holds on its destination,
     * keeping the destination (never destroyed here): for a clip
     * texture's level cache, which must not keep its clip texture alive. */
    void qv_giveBackTex();
    /* Forgets the destination texture; a reference held on it is given
     * back as qv_giveBackTex does. */
    void qv_forgetTex();
    void getTexRegionOffset(int *s, int *t, int *r) const;

    /* ---- regions (getters skip NULL outputs) ---- */
    void setMemRegionOrg(int s, int t, int r);   /* tiles */
    void setMemRegionSize(int s, int t, int r);
    void getMemRegionOrg(int *s, int *t, int *r) const;
    void getMemRegionSize(int *s, int *t, int *r) const;
    void getCurMemRegionOrg(int *s, int *t, int *r) const;
    void getCurMemRegionSize(int *s, int *t, int *r) const;
    void setTexRegionOrg(int s, int t, int r);   /* texels */
    void setTexRegionSize(int s, int t, int r);
    void getTexRegionOrg(int *s, int *t, int *r) const;
    void getTexRegionSize(int *s, int *t, int *r) const;
    void getCurTexRegionOrg(int *s, int *t, int *r) const;
    void getCurTexRegionSize(int *s, int *t, int *r) const;
    /* The region the next texture update loads (after clamping and DTR). */
    void getNewTexRegion(int org[3], int size[3]) const;
    void getNewMemRegion(int org[3], int size[3]) const;
    /* Grid capacity in tiles. */
    void getTilesSize(int *s, int *t, int *r) const;

    /* ---- settings ---- */
    void setName(const char *name);
    const char *getName() const { return name; }
    /* The proto tile copies `tile` (a tile with a size of 0 is refused). */
    void setProtoTile(ztImageTile *tile);
    ztImageTile *getProtoTile() const { return protoTile; }
    void setReadQueueFunc(ztImageCacheReadQueueFuncType fn) { readQueueFunc = fn; }
    ztImageCacheReadQueueFuncType getReadQueueFunc() const { return readQueueFunc; }
    void setTileFileNameFunc(ztImageTileFileNameFuncType fn);
    ztImageTileFileNameFuncType getTileFileNameFunc() const { return tileFileNameFunc; }
    /* A refused pattern (see above) changes nothing. NULL format or codes
     * release them. */
    void setTileFileNameFormat(const char *format, int nargs, const int *codes);
    void getTileFileNameFormat(const char **format, int *nargs, const int **codes) const;

    /* ---- file stream servers (dim 0 s, 1 t, 2 r) ---- */
    void setFileStreamServer(int dim, int index, const char *name);
    const char *getFileStreamServer(int dim, int index) const;
    void setStreamServerQueue(int dim, int index, ztQueue *queue);
    ztQueue *getStreamServerQueue(int dim, int index) const;
    ztQueue *getStreamServerQueueByName(const char *name) const;
    int getNumStreamServers(int dim) const;

    /* ---- modes ---- */
    void setMode(int mode, int value);
    int getMode(int mode) const;
    void setDTRMode(int mode);
    int getDTRMode() const { return dtrMode; }
    void setDirty(int bits) { dirty |= bits; }
    int getDirty() const { return dirty; }
    void setApplyMemRegion(int on) { applyMemReg = on; }
    int getApplyMemRegion() const { return applyMemReg; }
    void setApplyTexRegion(int on) { applyTexReg = on; }
    int getApplyTexRegion() const { return applyTexReg; }

    /* ---- masters and slaves ---- */
    void setMaster(ztImageCache *master);
    ztImageCache *getMaster() const { return master; }
    ztList *getSlaves() const { return slaves; }
    void copySlave(const ztImageCache *master);

    /* ---- tiles, loads, validity ---- */
    /* The tile at tile index (s, t, r) of the current memory region. */
    ztImageTile *getTile(int s, int t, int r);
    ztList *getLoadUpdates() const { return loadUpdates; }
    int isValid();
    int isValid(int orgS, int orgT, int orgR, int sizeS, int sizeT, int sizeR);
    int isTexRegChanged() const { return texRegChanged; }

    /* ---- regions computed ---- */
    void calcTexRegion(int *orgS, int *orgT, int *orgR, int *sizeS, int *sizeT, int *sizeR);
    void calcMemRegion(int *orgS, int *orgT, int *orgR, int *sizeS, int *sizeT, int *sizeR);
    void setAlignment();
    void getAlignment(int *s, int *t, int *r) const;

    /* ---- updating ---- */
    /* apply() = apply(-1.0): no DTR. Answers the time left. */
    float apply();
    float apply(float time);
    void invalidate() { dirty |= ZTIC_DIRTY_INVALID; }
    /* Obsolete: a warning, nothing done. */
    void update();
    static void autoConfigFileName(ztImageTile *tile);

    /* Region updates, load set-up and dynamic texture resolution. */
    void updateMemRegion();
    void updateTexRegion();
    float DTR(float time);
    void setupLoads(int doLoads, float *cost, int oldS0, int oldT0, int oldS1, int oldT1,
                    int newS0, int newT0, int newS1, int newT1, int tileS, int tileT, int offS,
                    int offT, int texS, int texT);
    int setupLoadsNoWrap(int doLoads, float *cost, int oldS0, int oldT0, int oldS1, int oldT1,
                         int newS0, int newT0, int newS1, int newT1, int tileS, int tileT,
                         int offS, int offT, int texS, int texT);
    void setupLoad(int doLoads, float *cost, int tileS, int tileT, int s0, int t0, int s1, int t1,
                   int offS, int offT, int texS, int texT, int *texels);
    /* Loads the current texture region whole from the resident tiles, at
     * once, into the destination texture of the current context: for a
     * context that missed the loads of earlier updates. */
    void qv_loadCurTexRegion();

    /* ---- internal ---- */
    void qv_clean();
    void preUpdateCheck();
    void postUpdateCheck();
    void qv_addSlave(ztImageCache *slave);
    ztImageTile *qv_getCurCacheTile(int s, int t, int r) const;
    int qv_getCurTileIndex(int s, int t, int r) const;
    void qv_setPriorityCenter(int s, int t, int r);
    void qv_maxValidCenter(int *s, int *t, int *r) const;
    void qv_configureTile(ztImageTile *tile, int s, int t, int r);
    ztImageTile *qv_getUsedImageTile();
    ztTexLoad *qv_getUsedTexLoad();
    void qv_setNewCachedTile(int s, int t, int r, ztImageTile *tile);
    void qv_unsetCurCachedTile(int s, int t, int r);
    float qv_calcLoadTime();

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
    bool isSlave() const { return master != NULL; }
    ztList *serverList(ztList **lists, int dim, int index, const char *who);
    static void *serverEntry(ztList *const *lists, int dim, int index);
    bool protoSizeOk(const char *who) const;
    void setCapacity(int s, int t, int r);
    void allocate();
    void recycleFreeTiles();
    void recycleFreeLoaders();
    void releaseStructures(bool destroying);
    void detachTile(ztImageTile *tile);
    void destroyOwnTile(ztImageTile *tile);
    void unsetTile(int index, ztImageTile *tile);
    void offsets(int off[2]) const;
    float pieceCost(int w, int h) const;
    bool regionPasses(const int org[2], const int end[2], float time, float *load);
    void loadTimeOf(const int org[2], const int end[2], float *load);
    bool inCurMemRegion(int s, int t, int r) const;
    bool inNewMemRegion(int s, int t, int r) const;
    struct HeldCopies;
    bool catchUpHere(int was[4]);
    void noteHeldRegion(bool here, const int was[4]);
    void forgetCopies();
    /* The read queues the cache hands tiles to (the proto tile's, and
     * those of the memory region's tiles, which the read-queue function
     * may have given them) put in sort mode as the DTR mode asks (with
     * `onlyOn`, none is taken out of it); with `pass`, each gets a sort
     * pass. */
    void sortReadQueues(bool onlyOn, bool pass);

    char *name;                 /* string block, referenced */
    int memRegOrg[3], memRegSize[3];       /* requested, tiles */
    int curMemRegOrg[3], curMemRegSize[3];
    int newMemRegOrg[3], newMemRegSize[3];
    int tilesSize[3];                      /* grid capacity */
    int texRegOrg[3], texRegSize[3];       /* requested, texels */
    int curTexRegOrg[3], curTexRegSize[3];
    int newTexRegOrg[3], newTexRegSize[3];
    int texSize[3];
    int texRegOffset[3];
    int imageSize[3];
    int gridMask[3];
    int gridShift[2];
    int alignMask[3], align[3];
    ztImageTile *protoTile;     /* referenced */
    ztImageTile **grid;         /* memory block of tile pointers, referenced */
    ztList *tileHeap;           /* spare tiles (master) */
    ztList *freeTiles;          /* tiles that left the memory region (master) */
    ztQueue *memQueue;          /* spare tile memory blocks (master) */
    ztList *loadUpdates;        /* loads set up, not yet applied */
    ztList *loaderHeap;         /* spare loads */
    ztList *freeLoaders;        /* applied loads */
    int modes[4];
    int clearFlags;
    ztTexture *tex;             /* the caller's reference, while texHeld */
    int texHeld;                /* the cache holds a reference on tex */
    int texLevel;
    int dstType;
    int dirty;
    int applyMemReg, applyTexReg;
    int prioCenter[2];
    short prioCenterR;
    short centerSet;
    ztList *ssQueues[3];        /* per dimension, read queues (referenced) */
    ztList *ssNames[3];         /* per dimension, name blocks */
    char *nameFormat;           /* string block, referenced */
    int *nameCodes;             /* int block, referenced */
    int nameArgs;
    ztImageCacheReadQueueFuncType readQueueFunc;
    ztImageTileFileNameFuncType tileFileNameFunc;
    ztImageCache *master;       /* not referenced */
    ztList *slaves;             /* referenced; each slave holds a reference on itself */
    int alignPending;
    int dtrMode;
    int texRegChanged;
    /* Pieces the texture-region update in progress left out: 0x1 outside
     * the memory region, 0x2 not set up otherwise. */
    int piecesLeftOut;
    /* What the name spaces' copies of the destination hold (made at the
     * first apply). */
    HeldCopies *copies;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztImageCache *ztNewImageCache(void *arena);
extern ZTDLLEXPORT ztType *ztGetImageCacheClassType(void);
extern ZTDLLEXPORT void ztImageCacheName(ztImageCache *ic, const char *name);
extern ZTDLLEXPORT const char *ztGetImageCacheName(ztImageCache *ic);
extern ZTDLLEXPORT void ztImageCacheProtoTile(ztImageCache *ic, ztImageTile *tile);
extern ZTDLLEXPORT ztImageTile *ztGetImageCacheProtoTile(ztImageCache *ic);
extern ZTDLLEXPORT void ztImageCacheTexRegionOrg(ztImageCache *ic, int s, int t, int r);
extern ZTDLLEXPORT void ztImageCacheTexRegionSize(ztImageCache *ic, int s, int t, int r);
extern ZTDLLEXPORT void ztGetImageCacheTexRegionOrg(ztImageCache *ic, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztGetImageCacheTexRegionSize(ztImageCache *ic, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztGetImageCacheCurTexRegionOrg(ztImageCache *ic, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztGetImageCacheCurTexRegionSize(ztImageCache *ic, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztImageCacheMemRegionOrg(ztImageCache *ic, int s, int t, int r);
extern ZTDLLEXPORT void ztImageCacheMemRegionSize(ztImageCache *ic, int s, int t, int r);
extern ZTDLLEXPORT void ztGetImageCacheMemRegionOrg(ztImageCache *ic, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztGetImageCacheMemRegionSize(ztImageCache *ic, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztGetImageCacheCurMemRegionOrg(ztImageCache *ic, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztGetImageCacheCurMemRegionSize(ztImageCache *ic, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztImageCacheTexSize(ztImageCache *ic, int s, int t, int r);
extern ZTDLLEXPORT void ztGetImageCacheTexSize(ztImageCache *ic, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztGetImageCacheTexRegionOffset(ztImageCache *ic, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztImageCacheTex(ztImageCache *ic, ztTexture *tex, int level, int type);
extern ZTDLLEXPORT ztTexture *ztGetImageCacheTex(ztImageCache *ic, int *level, int *type);
extern ZTDLLEXPORT void ztImageCacheImageSize(ztImageCache *ic, int s, int t, int r);
extern ZTDLLEXPORT void ztGetImageCacheImageSize(ztImageCache *ic, int *s, int *t, int *r);
extern ZTDLLEXPORT void ztImageCacheReadQueueFunc(ztImageCache *ic,
                                                  ztImageCacheReadQueueFuncType fn);
extern ZTDLLEXPORT void ztImageCacheTileFileNameFunc(ztImageCache *ic,
                                                     ztImageTileFileNameFuncType fn);
extern ZTDLLEXPORT ztImageCacheReadQueueFuncType ztGetImageCacheReadQueueFunc(ztImageCache *ic);
extern ZTDLLEXPORT ztImageTileFileNameFuncType ztGetImageCacheTileFileNameFunc(ztImageCache *ic);
extern ZTDLLEXPORT void ztImageCacheFileStreamServer(ztImageCache *ic, int dim, int index,
                                                     const char *name);
extern ZTDLLEXPORT const char *ztGetImageCacheFileStreamServer(ztImageCache *ic, int dim,
                                                              int index);
extern ZTDLLEXPORT void ztImageCacheStreamServerQueue(ztImageCache *ic, int dim, int index,
                                                      ztQueue *queue);
extern ZTDLLEXPORT ztQueue *ztGetImageCacheStreamServerQueue(ztImageCache *ic, int dim,
                                                             int index);
extern ZTDLLEXPORT ztQueue *ztGetImageCacheStreamServerQueueByName(ztImageCache *ic,
                                                                   const char *name);
extern ZTDLLEXPORT void ztImageCacheTileFileNameFormat(ztImageCache *ic, const char *format,
                                                       int nargs, const int *codes);
extern ZTDLLEXPORT void ztGetImageCacheTileFileNameFormat(ztImageCache *ic, const char **format,
                                                          int *nargs, const int **codes);
extern ZTDLLEXPORT int ztGetImageCacheNumStreamServers(ztImageCache *ic, int dim);
extern ZTDLLEXPORT void ztImageCacheMode(ztImageCache *ic, int mode, int value);
extern ZTDLLEXPORT int ztGetImageCacheMode(ztImageCache *ic, int mode);
extern ZTDLLEXPORT void ztImageCacheMaster(ztImageCache *ic, ztImageCache *master);
extern ZTDLLEXPORT ztImageCache *ztGetImageCacheMaster(ztImageCache *ic);
extern ZTDLLEXPORT ztList *ztGetImageCacheSlaves(ztImageCache *ic);
extern ZTDLLEXPORT void ztImageCacheDTRMode(ztImageCache *ic, int mode);
extern ZTDLLEXPORT int ztGetImageCacheDTRMode(ztImageCache *ic);
extern ZTDLLEXPORT ztImageTile *ztGetImageCacheTile(ztImageCache *ic, int s, int t, int r);
extern ZTDLLEXPORT ztList *ztGetImageCacheLoadUpdates(ztImageCache *ic);
extern ZTDLLEXPORT void ztImageCacheCalcTexRegion(ztImageCache *ic, int *orgS, int *orgT,
                                                  int *orgR, int *sizeS, int *sizeT,
                                                  int *sizeR);
extern ZTDLLEXPORT void ztImageCacheCalcMemRegion(ztImageCache *ic, int *orgS, int *orgT,
                                                  int *orgR, int *sizeS, int *sizeT,
                                                  int *sizeR);
extern ZTDLLEXPORT int ztIsImageCacheValid(ztImageCache *ic, int orgS, int orgT, int orgR,
                                           int sizeS, int sizeT, int sizeR);
extern ZTDLLEXPORT int ztIsValidImageCache(ztImageCache *ic);
extern ZTDLLEXPORT int ztIsImageCacheTexRegChanged(ztImageCache *ic);
extern ZTDLLEXPORT float ztDTRApplyImageCache(ztImageCache *ic, float time);
extern ZTDLLEXPORT float ztApplyImageCache(ztImageCache *ic);
extern ZTDLLEXPORT void ztInvalidateImageCache(ztImageCache *ic);
/* No NULL warning: the file name function of mode 3. */
extern ZTDLLEXPORT void ztAutoConfigFileNameImageCache(ztImageTile *tile);

ZT_EXTERN_C_END

#endif /* ZT_IMAGECACHE_H */
