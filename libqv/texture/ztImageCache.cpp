// Image caches: a virtual image cut into tiles, with a memory region of
// resident tiles and a texture region kept loaded into a texture. This
// file holds the object itself (settings, names, stream servers, masters
// and slaves, copy, print, destruction); the updates are in
// cacheupdate.cpp, the load set-up in cacheloads.cpp and the dynamic
// texture resolution in cachedtr.cpp.
#include <ztImageCache.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include "runtime/classes.h"
#include "texture/imagecache.h"
#include "texture/tilename.h"
#include "texture/triples.h"

#include <stdint.h>
#include <string.h>

#include <string>

using qvTex::get3;
using qvTex::set3;
using namespace qvCache;

ztType *ztImageCache::classType = NULL;

extern "C" {
ZTDLLEXPORT int _ztMaxMemRegSizeS = 128;
ZTDLLEXPORT int _ztMaxMemRegSizeT = 128;
ZTDLLEXPORT int _ztMaxMemRegSizeR = 1;
ZTDLLEXPORT int _ztInitialNumTiles = 0;
ZTDLLEXPORT int _ztInitialNumLoaders = 10;
ZTDLLEXPORT int *_ztsortqueue_depth_first = NULL;
}

void ztImageCache::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_IMAGE_CACHE);
}

QV_CLASS_INIT(QV_CLASS_IMAGE_CACHE, ztImageCache::init)

namespace {

const char *kDefaultFormat = "%s%s.%d.r%03d.c%03d.raw888";
const int kDefaultCodes[] = {ZTIC_ARG_SERVER, ZTIC_ARG_NAME, ZTIC_ARG_IMAGE_S, ZTIC_ARG_INDEX_T,
                             ZTIC_ARG_INDEX_S};
// The user-data mark of a stream-server queue the cache made.
void *const kCacheMadeQueue = (void *)(intptr_t)-1;
// Stream servers per dimension.
const int kMaxServers = 1 << 16;

void release(void *p)
{
    if (p != NULL)
        ztMemory::unrefDelete(p);
}

// A referenced copy of a string (NULL for NULL).
char *heldCopy(const char *s, void *arena)
{
    if (s == NULL)
        return NULL;
    char *c = ztMemory::strdup(s, arena);
    if (c != NULL)
        ztMemory::ref(c);
    return c;
}

// Whether n argument codes fit one memory block.
bool codesFit(int n) { return n <= 0 || (size_t)n <= ZT_MEMORY_MAX_SIZE / sizeof(int); }

int *heldCodes(const int *codes, int n, void *arena)
{
    if (codes == NULL || n <= 0 || !codesFit(n))
        return NULL;
    int *c = (int *)ztMemory::malloc((unsigned int)((size_t)n * sizeof(int)), arena);
    if (c == NULL)
        return NULL;
    memcpy(c, codes, (size_t)n * sizeof(int));
    ztMemory::ref(c);
    return c;
}

template <typename T> void share(T *&field, T *value)
{
    if (value != NULL)
        ztMemory::ref((void *)value);
    T *old = field;
    field = value;
    release((void *)old);
}

bool validDim(int dim) { return dim >= 0 && dim < 3; }

int cmp(long long a, long long b) { return a < b ? -1 : (a > b ? 1 : 0); }
int cmpp(const void *a, const void *b) { return cmp((long long)(intptr_t)a, (long long)(intptr_t)b); }

} // namespace

// ---------------------------------------------------------------- construction

ztImageCache::ztImageCache()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    name = NULL;
    for (int a = 0; a < 3; a++) {
        memRegOrg[a] = memRegSize[a] = 0;
        curMemRegOrg[a] = curMemRegSize[a] = 0;
        newMemRegOrg[a] = newMemRegSize[a] = 0;
        texRegOrg[a] = texRegSize[a] = -1;
        curTexRegOrg[a] = curTexRegSize[a] = 0;
        newTexRegOrg[a] = newTexRegSize[a] = 0;
        texSize[a] = -1;
        texRegOffset[a] = 0;
        imageSize[a] = -1;
        align[a] = 1;
        alignMask[a] = 0;
    }
    setCapacity(_ztMaxMemRegSizeS, _ztMaxMemRegSizeT, _ztMaxMemRegSizeR);
    protoTile = new (getArena()) ztImageTile;
    if (protoTile != NULL)
        protoTile->ref();
    grid = NULL;
    tileHeap = freeTiles = NULL;
    memQueue = NULL;
    loadUpdates = loaderHeap = freeLoaders = NULL;
    for (int &m : modes)
        m = 1;
    clearFlags = 0;
    tex = NULL;
    texHeld = 0;
    texLevel = 0;
    dstType = 0;
    dirty = ~0;
    applyMemReg = applyTexReg = 1;
    prioCenter[0] = prioCenter[1] = 0;
    prioCenterR = 0;
    centerSet = 0;
    for (int a = 0; a < 3; a++)
        ssQueues[a] = ssNames[a] = NULL;
    nameFormat = heldCopy(kDefaultFormat, getArena());
    nameArgs = (int)(sizeof kDefaultCodes / sizeof kDefaultCodes[0]);
    nameCodes = heldCodes(kDefaultCodes, nameArgs, getArena());
    readQueueFunc = NULL;
    tileFileNameFunc = NULL;
    master = NULL;
    slaves = NULL;
    alignPending = 1;
    dtrMode = 0;
    texRegChanged = 0;
    piecesLeftOut = 0;
    copies = NULL;
}

// The grid capacity: at least 1 per dimension; the grid itself is the
// next power of two, so that tiles are placed by masks.
void ztImageCache::setCapacity(int s, int t, int r)
{
    const int want[3] = {s, t, r};
    for (int a = 0; a < 3; a++) {
        int c = want[a] < 1 ? 1 : (want[a] > 4096 ? 4096 : want[a]);
        tilesSize[a] = c;
        int p = floorPow2(c);
        if (p < c)
            p *= 2;
        gridMask[a] = p - 1;
    }
    gridShift[0] = __builtin_ctz((unsigned)gridMask[0] + 1);
    gridShift[1] = gridShift[0] + __builtin_ctz((unsigned)gridMask[1] + 1);
}

// ---------------------------------------------------------------- destruction

ztImageCache::~ztImageCache()
{
    // Slaves go first: their grids hold references on this cache's tiles.
    if (slaves != NULL) {
        for (int i = slaves->getNum() - 1; i >= 0; i--) {
            ztImageCache *s = (ztImageCache *)slaves->get(i);
            slaves->removeIndex(i);
            if (s == NULL)
                continue;
            // A slave someone else still holds becomes a cache of its own
            // (with a memory queue of its own).
            s->releaseStructures(false);
            if (s->protoTile != NULL && memQueue != NULL && s->protoTile->getMemQueue() == memQueue)
                s->protoTile->setMemQueue(NULL);
            s->master = NULL;
            s->dirty |= ZTIC_DIRTY_ALLOC;
            for (int a = 0; a < 3; a++)
                s->curMemRegSize[a] = s->curTexRegSize[a] = 0;
            ztMemory::unrefDelete(s);
        }
    }
    if (master != NULL && master->slaves != NULL)
        master->slaves->remove(this);

    // Only the recycling is left to do.
    dirty &= ZTIC_DIRTY_FREETILES | ZTIC_DIRTY_FREELOADS;
    qv_clean();
    if (dirty != 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztImageCache::~ztImageCache() failed; image cache not clean (%x)", dirty);
    // Still a slave here: its grid holds only references on its master's
    // tiles, which stay the master's.
    releaseStructures(true);
    master = NULL;

    release(nameFormat);
    release(nameCodes);
    release(name);
    release(slaves);
    if (protoTile != NULL && protoTile->getRef() <= 1)
        protoTile->setMemQueue(NULL);
    release(protoTile);
    // The stream-server lists (a copy may share them) give up their
    // queues and names with their last holder.
    for (int a = 0; a < 3; a++)
        for (ztList *l : {ssQueues[a], ssNames[a]}) {
            if (l == NULL)
                continue;
            if (l->getRef() <= 1)
                for (int i = 0; i < l->getNum(); i++)
                    release(l->get(i));
            release(l);
        }
    if (texHeld)
        release(tex);
    tex = NULL;
    texHeld = 0;
    forgetCopies();
}

// A tile that outlives the cache (held by a queued read or a load) is
// cut loose: its pending read is dropped, it forgets the cache and gives
// up its reference on the memory queue.
void ztImageCache::detachTile(ztImageTile *tile)
{
    tile->qv_cancelLoad();
    if (tile->getImageCache() == this)
        tile->setImageCache(NULL);
    tile->setMemQueue(NULL);
}

// Drops the cache's own reference on one of its tiles: the tile goes
// unless someone else still holds it.
void ztImageCache::destroyOwnTile(ztImageTile *tile)
{
    if (tile->getRef() > 1)
        detachTile(tile);
    else
        tile->setMemQueue(NULL);
    tile->unrefDelete();
}

// Gives up the grid, heaps and lists. The cache holding the last
// reference on them (a copy may share them) also tears down their tiles
// and loads.
void ztImageCache::releaseStructures(bool destroying)
{
    const bool last = grid == NULL || ztMemory::getRef(grid) <= 1;
    if (last && grid != NULL) {
        const int n = (gridMask[0] + 1) * (gridMask[1] + 1) * (gridMask[2] + 1);
        for (int i = 0; i < n; i++) {
            ztImageTile *tile = grid[i];
            if (tile == NULL)
                continue;
            grid[i] = NULL;
            if (isSlave()) {
                tile->unrefDelete();
            } else {
                tile->unref();
                destroyOwnTile(tile);
            }
        }
    }
    if (last && freeTiles != NULL) {
        if (destroying && freeTiles->getNum() > 0)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "ztImageCache::~ztImageCache() failed; freetiles left");
        for (int i = freeTiles->getNum() - 1; i >= 0; i--)
            destroyOwnTile((ztImageTile *)freeTiles->get(i));
        freeTiles->reset();
    }
    if (last && tileHeap != NULL) {
        for (int i = tileHeap->getNum() - 1; i >= 0; i--) {
            ztImageTile *tile = (ztImageTile *)tileHeap->get(i);
            if (tile->getRef() > 1)
                ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                         "ztImageCache::~ztImageCache; tileHeap[%d] had non-zero refcount %d", i,
                         tile->getRef() - 1);
            destroyOwnTile(tile);
        }
        tileHeap->reset();
    }
    if (last && memQueue != NULL) {
        void *block;
        while ((block = memQueue->remove()) != NULL) {
            if (ztMemory::getRef(block) > 0)
                ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                         "ztImageCache::~ztImageCache; memHeap element %p had non-zero refcount "
                         "%d",
                         block, ztMemory::getRef(block));
            else
                ztMemory::checkDelete(block);
        }
    }
    // Loads (each carries the cache's own reference): each gives back its
    // source tile; one still held elsewhere (recorded, not yet replayed)
    // is left to its holder without a source or a destination (the
    // texture may go with the cache).
    auto dropLoads = [&](ztList *list, const char *left) {
        if (!last || list == NULL)
            return;
        if (destroying && left != NULL && list->getNum() > 0)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s", left);
        for (int i = list->getNum() - 1; i >= 0; i--) {
            ztTexLoad *load = (ztTexLoad *)list->get(i);
            release(load->getSrc());
            load->setSrc(NULL);
            load->setDst(NULL);
            if (left == NULL && load->getRef() > 1)
                ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                         "ztImageCache::~ztImageCache; loaderHeap[%d] had non-zero refcount %d",
                         i, load->getRef() - 1);
            load->unrefDelete();
        }
        list->reset();
    };
    dropLoads(loadUpdates, "ztImageCache::~ztImageCache() failed; updates left");
    dropLoads(freeLoaders, "ztImageCache::~ztImageCache() failed; freeLoaders left");
    dropLoads(loaderHeap, NULL);

    if (!last) {
        // A copy keeps the shared tiles: none of them may name this cache.
        auto forget = [&](ztImageTile *t) {
            if (t != NULL && t->getImageCache() == this)
                t->setImageCache(NULL);
        };
        if (grid != NULL)
            for (int i = 0, n = (gridMask[0] + 1) * (gridMask[1] + 1) * (gridMask[2] + 1); i < n;
                 i++)
                forget(grid[i]);
        for (ztList *l : {tileHeap, freeTiles})
            if (l != NULL)
                for (int i = 0; i < l->getNum(); i++)
                    forget((ztImageTile *)l->get(i));
    }
    if (last && memQueue != NULL && protoTile != NULL && protoTile->getMemQueue() == memQueue &&
        destroying)
        protoTile->setMemQueue(NULL);
    release(grid);
    grid = NULL;
    release(tileHeap);
    tileHeap = NULL;
    release(freeTiles);
    freeTiles = NULL;
    release(memQueue);
    memQueue = NULL;
    release(loadUpdates);
    loadUpdates = NULL;
    release(loaderHeap);
    loaderHeap = NULL;
    release(freeLoaders);
    freeLoaders = NULL;
}

// ---------------------------------------------------------------- image and destination

void ztImageCache::setImageSize(int s, int t, int r)
{
    set3(imageSize, s, t, r);
    dirty |= ZTIC_DIRTY_IMAGESIZE;
}

void ztImageCache::getImageSize(int *s, int *t, int *r) const { get3(imageSize, s, t, r); }

void ztImageCache::setTexSize(int s, int t, int r)
{
    set3(texSize, s, t, r);
    alignPending = 1;
    dirty |= ZTIC_DIRTY_TEXORG | ZTIC_DIRTY_TEXSIZE;
}

void ztImageCache::getTexSize(int *s, int *t, int *r) const { get3(texSize, s, t, r); }

void ztImageCache::setTex(ztTexture *t, int level, int type)
{
    ztTexture *old = tex;
    const bool held = texHeld != 0;
    tex = t;
    texHeld = t != NULL;
    texLevel = level;
    dstType = type;
    // Only a reference held goes: a level cache's clip texture lives on
    // while others hold it.
    if (held)
        release(old);
    dirty |= ZTIC_DIRTY_TEX;
}

void ztImageCache::qv_giveBackTex()
{
    if (texHeld && tex != NULL)
        tex->unref();
    texHeld = 0;
}

void ztImageCache::qv_forgetTex()
{
    qv_giveBackTex();
    tex = NULL;
    dirty |= ZTIC_DIRTY_TEX;
}

ztTexture *ztImageCache::getTex(int *level, int *type) const
{
    if (level)
        *level = texLevel;
    if (type)
        *type = dstType;
    return tex;
}

void ztImageCache::getTexRegionOffset(int *s, int *t, int *r) const
{
    get3(texRegOffset, s, t, r);
}

// ---------------------------------------------------------------- regions

namespace {

// Stores a requested triple; answers whether it changed.
bool store3(int *field, int s, int t, int r)
{
    if (field[0] == s && field[1] == t && field[2] == r)
        return false;
    set3(field, s, t, r);
    return true;
}

} // namespace

void ztImageCache::setMemRegionOrg(int s, int t, int r)
{
    if (store3(memRegOrg, s, t, r))
        dirty |= ZTIC_DIRTY_MEMORG;
}

void ztImageCache::setMemRegionSize(int s, int t, int r)
{
    if (store3(memRegSize, s, t, r))
        dirty |= ZTIC_DIRTY_MEMSIZE;
}

void ztImageCache::setTexRegionOrg(int s, int t, int r)
{
    if (store3(texRegOrg, s, t, r))
        dirty |= ZTIC_DIRTY_TEXORG;
}

void ztImageCache::setTexRegionSize(int s, int t, int r)
{
    if (store3(texRegSize, s, t, r))
        dirty |= ZTIC_DIRTY_TEXSIZE;
}

void ztImageCache::getMemRegionOrg(int *s, int *t, int *r) const { get3(memRegOrg, s, t, r); }
void ztImageCache::getMemRegionSize(int *s, int *t, int *r) const { get3(memRegSize, s, t, r); }
void ztImageCache::getCurMemRegionOrg(int *s, int *t, int *r) const
{
    get3(curMemRegOrg, s, t, r);
}
void ztImageCache::getCurMemRegionSize(int *s, int *t, int *r) const
{
    get3(curMemRegSize, s, t, r);
}
void ztImageCache::getTexRegionOrg(int *s, int *t, int *r) const { get3(texRegOrg, s, t, r); }
void ztImageCache::getTexRegionSize(int *s, int *t, int *r) const { get3(texRegSize, s, t, r); }
void ztImageCache::getCurTexRegionOrg(int *s, int *t, int *r) const
{
    get3(curTexRegOrg, s, t, r);
}
void ztImageCache::getCurTexRegionSize(int *s, int *t, int *r) const
{
    get3(curTexRegSize, s, t, r);
}

void ztImageCache::getNewTexRegion(int org[3], int size[3]) const
{
    for (int a = 0; a < 3; a++) {
        org[a] = newTexRegOrg[a];
        size[a] = newTexRegSize[a];
    }
}

void ztImageCache::getNewMemRegion(int org[3], int size[3]) const
{
    for (int a = 0; a < 3; a++) {
        org[a] = newMemRegOrg[a];
        size[a] = newMemRegSize[a];
    }
}

void ztImageCache::getTilesSize(int *s, int *t, int *r) const { get3(tilesSize, s, t, r); }

void ztImageCache::getAlignment(int *s, int *t, int *r) const { get3(align, s, t, r); }

// ---------------------------------------------------------------- settings

void ztImageCache::setName(const char *n)
{
    char *old = name;
    name = heldCopy(n, getArena());
    release(old);
    dirty |= ZTIC_DIRTY_NAME;
}

bool ztImageCache::protoSizeOk(const char *who) const
{
    int s, t, r;
    protoTile->getSize(&s, &t, &r);
    if (s > 0 && t > 0 && r > 0)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s - proto tile size (%d,%d,%d) has no texels", who, s,
             t, r);
    return false;
}

void ztImageCache::setProtoTile(ztImageTile *tile)
{
    if (isSlave()) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ztImageCache::setProtoTile(): operation not allowed for slave image caches");
        return;
    }
    if (tile == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztImageCache::setProtoTile() - NULL tile ignored");
        return;
    }
    int s, t, r;
    tile->getSize(&s, &t, &r);
    if (s <= 0 || t <= 0 || r <= 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztImageCache::setProtoTile() - tile size (%d,%d,%d) has no texels; refused", s,
                 t, r);
        return;
    }
    if (tile != protoTile)
        protoTile->copy(tile);
    if (protoTile->getMemQueue() == NULL && memQueue != NULL)
        protoTile->setMemQueue(memQueue);
    dirty |= ZTIC_DIRTY_PROTO;
}

void ztImageCache::setTileFileNameFunc(ztImageTileFileNameFuncType fn)
{
    if (isSlave()) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ztImageCache::setTileFileNameFunc(): operation not allowed for slave image "
                 "caches");
        return;
    }
    tileFileNameFunc = fn;
}

void ztImageCache::setTileFileNameFormat(const char *format, int nargs, const int *codes)
{
    const char *why = NULL;
    bool refused = false;
    if (codes != NULL && !codesFit(nargs)) {
        // Their size would not even fit the allocation's argument.
        why = "more argument codes than one block holds";
        refused = true;
    } else if (format != NULL) {
        refused = qvTileName::format(format, nargs, codes, NULL, NULL, 0, &why) < 0;
    }
    if (refused) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztImageCache::setTileFileNameFormat() - pattern \"%s\" refused: %s",
                 format ? format : "", why);
        return;
    }
    // New blocks each time: a copy of this cache may share the old ones.
    char *f = heldCopy(format, getArena());
    int *c = heldCodes(codes, nargs, getArena());
    release(nameFormat);
    release(nameCodes);
    nameFormat = f;
    nameCodes = c;
    nameArgs = nargs < 0 ? 0 : nargs;
}

void ztImageCache::getTileFileNameFormat(const char **format, int *nargs,
                                         const int **codes) const
{
    if (format)
        *format = nameFormat;
    if (nargs)
        *nargs = nameArgs;
    if (codes)
        *codes = nameCodes;
}

void ztImageCache::setMode(int mode, int value)
{
    if (mode < 1 || mode > 4) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Invalid ztImageCache mode set");
        return;
    }
    modes[mode - 1] = value;
}

int ztImageCache::getMode(int mode) const
{
    if (mode < 1 || mode > 4) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Invalid ztImageCache mode set");
        return -1;
    }
    return modes[mode - 1];
}

void ztImageCache::setDTRMode(int mode)
{
    dtrMode = mode;
    sortReadQueues(false, false);
}

void ztImageCache::update()
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "don't call update() no more!\n");
}

// ---------------------------------------------------------------- stream servers

// The server list of dimension `dim` for slot `index` (made on first
// use), or NULL when the call is refused: on a slave (notice naming
// `who`), for another dimension or an index out of range.
ztList *ztImageCache::serverList(ztList **lists, int dim, int index, const char *who)
{
    if (isSlave()) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "ztImageCache::%s(): operation not allowed for slave image caches", who);
        return NULL;
    }
    if (!validDim(dim) || index < 0 || index >= kMaxServers)
        return NULL;
    if (lists[dim] == NULL) {
        lists[dim] = new (getArena()) ztList(ZTLIST_ELT_SIZE, 2);
        if (lists[dim] != NULL)
            lists[dim]->ref();
    }
    return lists[dim];
}

// Entry `index` of dimension `dim`, NULL outside the lists.
void *ztImageCache::serverEntry(ztList *const *lists, int dim, int index)
{
    if (!validDim(dim) || lists[dim] == NULL || index < 0 || index >= lists[dim]->getNum())
        return NULL;
    return lists[dim]->get(index);
}

void ztImageCache::setFileStreamServer(int dim, int index, const char *n)
{
    ztList *names = serverList(ssNames, dim, index, "setFileStreamServer");
    if (names == NULL)
        return;
    // The queue of that name is looked for before the name is stored: a
    // renamed slot must not find itself and keep its old server's queue.
    ztQueue *q = modes[1] ? getStreamServerQueueByName(n) : NULL;
    char *copy = heldCopy(n, getArena());
    release(names->get(index));
    names->set(index, copy);
    if (modes[1]) {
        if (q == NULL) {
            q = new (getArena()) ztQueue;
            if (q == NULL)
                return;
            q->addServiceProc(ztImageTile::ProcessOneRead);
            q->setUserData(kCacheMadeQueue);
        }
        setStreamServerQueue(dim, index, q);
    }
}

const char *ztImageCache::getFileStreamServer(int dim, int index) const
{
    return (const char *)serverEntry(ssNames, dim, index);
}

void ztImageCache::setStreamServerQueue(int dim, int index, ztQueue *q)
{
    ztList *queues = serverList(ssQueues, dim, index, "setStreamServerQueue");
    if (queues == NULL)
        return;
    if (q != NULL)
        q->ref();
    ztQueue *old = (ztQueue *)queues->get(index);
    queues->set(index, q);
    if (old != NULL) {
        // A queue the cache made goes with its last slot; one the
        // application gave is only released.
        if (old->getUserData() == kCacheMadeQueue)
            old->unrefDelete();
        else
            old->unref();
    }
}

ztQueue *ztImageCache::getStreamServerQueue(int dim, int index) const
{
    return (ztQueue *)serverEntry(ssQueues, dim, index);
}

ztQueue *ztImageCache::getStreamServerQueueByName(const char *n) const
{
    if (n == NULL)
        return NULL;
    for (int d = 0; d < 3; d++) {
        if (ssNames[d] == NULL)
            continue;
        for (int i = 0; i < ssNames[d]->getNum(); i++) {
            const char *s = (const char *)ssNames[d]->get(i);
            if (s != NULL && strcmp(s, n) == 0)
                return getStreamServerQueue(d, i);
        }
    }
    return NULL;
}

int ztImageCache::getNumStreamServers(int dim) const
{
    if (!validDim(dim) || ssNames[dim] == NULL)
        return 0;
    return ssNames[dim]->getNum();
}

// ---------------------------------------------------------------- tile names

void ztImageCache::autoConfigFileName(ztImageTile *tile)
{
    if (tile == NULL)
        return;
    ztImageCache *ic = tile->getImageCache();
    if (ic == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztImageCache::autoConfigFileName() image cache pointer in image tile (%p) was "
                 "NULL; can't get image cache information. Aborting",
                 (void *)tile);
        tile->setFileName(NULL);
        return;
    }
    int idx[3], org[3], nft[3];
    tile->getTileIndex(&idx[0], &idx[1], &idx[2]);
    tile->getOrigin(&org[0], &org[1], &org[2]);
    tile->getNumFileTiles(&nft[0], &nft[1], &nft[2]);

    // The least-loaded stream-server queue among the dimensions that have
    // them (ties: the earlier dimension).
    int winDim = -1, winIndex = 0;
    ztQueue *win = NULL;
    for (int d = 0; d < 3; d++) {
        const ztList *qs = ic->ssQueues[d];
        if (qs == NULL || qs->getNum() == 0)
            continue;
        const int i = floorMod(idx[d], qs->getNum());
        ztQueue *q = (ztQueue *)qs->get(i);
        if (q != NULL && (win == NULL || q->getNum() < win->getNum())) {
            win = q;
            winDim = d;
            winIndex = i;
        }
    }
    if (win != NULL && ic->modes[3])
        tile->setReadQueue(win);
    const char *server = winDim >= 0 ? ic->getFileStreamServer(winDim, winIndex) : NULL;

    qvTileName::Values v;
    for (int a = 0; a < 3; a++) {
        v.ints[ZTIC_ARG_IMAGE_S + a] = ic->imageSize[a];
        v.ints[ZTIC_ARG_INDEX_S + a] = idx[a];
        v.ints[ZTIC_ARG_ORIGIN_S + a] = org[a];
        v.ints[ZTIC_ARG_FILEINDEX_S + a] = nft[a] > 0 ? idx[a] / nft[a] : idx[a];
    }
    v.ints[ZTIC_ARG_SERVER] = v.ints[ZTIC_ARG_NAME] = 0;
    v.server = server ? server : "";
    v.cacheName = ic->name ? ic->name : "";
    char text[ZT_MAXSTRING];
    const char *why = NULL;
    const int nargs = ic->nameCodes ? ic->nameArgs : 0;
    const long len = qvTileName::format(ic->nameFormat, nargs, ic->nameCodes, &v, text,
                                        sizeof text, &why);
    if (len < 0 || len >= (long)sizeof text) {
        if (len < 0)
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztImageCache::autoConfigFileName() - pattern \"%s\" refused: %s",
                     ic->nameFormat, why);
        else
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztImageCache::autoConfigFileName() - name of tile (%d,%d,%d) is %ld "
                     "characters, longer than %d; file name cleared",
                     idx[0], idx[1], idx[2], len, ZT_MAXSTRING - 1);
        tile->setFileName(NULL);
        return;
    }
    // Setting a name marks the tile dirty: only a new name is set.
    if (strcmp(tile->getFileName(), text) != 0)
        tile->setFileName(text);
}

// ---------------------------------------------------------------- masters and slaves

void ztImageCache::setMaster(ztImageCache *m)
{
    if (m == NULL || m == this || m == master) {
        if (m != master)
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztImageCache::setMaster() - %p refused",
                     (void *)m);
        return;
    }
    if (m->master != NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Can't use a slave ztImageCache as a master\n");
        return;
    }
    if (slaves != NULL && slaves->getNum() > 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Can't use a master ztImageCache as a slave\n");
        return;
    }
    if (master != NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztImageCache::setMaster() - %p is already the slave of %p", (void *)this,
                 (void *)master);
        return;
    }
    // Whatever this cache allocated as a master of its own goes; it
    // allocates a slave's structures at its next apply.
    releaseStructures(false);
    dirty |= ZTIC_DIRTY_ALLOC;
    master = m;
    ref(); // held by the master's slave list
    copySlave(m);
    // Its grid is empty and its texture holds nothing yet: its first
    // update takes every tile of its master's region and loads its whole
    // texture region (copySlave gave it the master's current regions).
    for (int a = 0; a < 3; a++)
        curMemRegSize[a] = curTexRegSize[a] = 0;
    m->qv_addSlave(this);
}

void ztImageCache::copySlave(const ztImageCache *m)
{
    for (int a = 0; a < 3; a++) {
        memRegOrg[a] = m->memRegOrg[a];
        memRegSize[a] = m->memRegSize[a];
        curMemRegOrg[a] = m->curMemRegOrg[a];
        curMemRegSize[a] = m->curMemRegSize[a];
        newMemRegOrg[a] = m->newMemRegOrg[a];
        newMemRegSize[a] = m->newMemRegSize[a];
        texRegOrg[a] = m->texRegOrg[a];
        texRegSize[a] = m->texRegSize[a];
        curTexRegOrg[a] = m->curTexRegOrg[a];
        curTexRegSize[a] = m->curTexRegSize[a];
        newTexRegOrg[a] = m->newTexRegOrg[a];
        newTexRegSize[a] = m->newTexRegSize[a];
        texSize[a] = m->texSize[a];
        imageSize[a] = m->imageSize[a];
    }
    // The grid capacity: the same tiles must land in the same slots.
    if (grid == NULL)
        setCapacity(m->tilesSize[0], m->tilesSize[1], m->tilesSize[2]);
    alignPending = 1;
    if (protoTile != NULL && m->protoTile != NULL)
        protoTile->copy(m->protoTile);
}

void ztImageCache::qv_addSlave(ztImageCache *slave)
{
    if (slaves == NULL) {
        slaves = new (getArena()) ztList(ZTLIST_ELT_SIZE, 2);
        if (slaves == NULL)
            return;
        slaves->ref();
    }
    slaves->add(slave);
    dirty |= ZTIC_DIRTY_PROTO;
}

// ---------------------------------------------------------------- object operations

int ztImageCache::compare(const ztMemory *other) const
{
    int c = ztObject::parentCompare(other);
    if (c != 0)
        return c;
    const ztImageCache *o = (const ztImageCache *)other;
    const long long a[] = {imageSize[0], imageSize[1], imageSize[2], applyMemReg, applyTexReg,
                           modes[2], modes[3], modes[0], modes[1]};
    const long long b[] = {o->imageSize[0], o->imageSize[1], o->imageSize[2], o->applyMemReg,
                           o->applyTexReg, o->modes[2], o->modes[3], o->modes[0], o->modes[1]};
    for (size_t i = 0; i < sizeof a / sizeof a[0]; i++)
        if ((c = cmp(a[i], b[i])) != 0)
            return c;
    if ((c = cmpp(tex, o->tex)) != 0 || (c = cmp(texLevel, o->texLevel)) != 0 ||
        (c = cmp(dstType, o->dstType)) != 0 || (c = cmp(nameArgs, o->nameArgs)) != 0 ||
        (c = cmpp((const void *)readQueueFunc, (const void *)o->readQueueFunc)) != 0 ||
        (c = cmpp((const void *)tileFileNameFunc, (const void *)o->tileFileNameFunc)) != 0)
        return c;
    return cmp(dirty, o->dirty);
}

int ztImageCache::copy(const ztMemory *from)
{
    int c = ztObject::parentCopy(from, 1);
    if (c != 2)
        return c;
    const ztImageCache *s = (const ztImageCache *)from;
    if (s == this)
        return 1;
    releaseStructures(false);
    copySlave(s);
    setCapacity(s->tilesSize[0], s->tilesSize[1], s->tilesSize[2]);
    share(name, s->name);
    const bool fromSlave = s->isSlave();
    if (!fromSlave) {
        share(grid, s->grid);
        share(tileHeap, s->tileHeap);
        share(freeTiles, s->freeTiles);
        share(memQueue, s->memQueue);
        share(loadUpdates, s->loadUpdates);
        share(loaderHeap, s->loaderHeap);
        share(freeLoaders, s->freeLoaders);
    }
    // The copy holds a reference of its own on the destination.
    if (s->tex != NULL)
        s->tex->ref();
    if (texHeld)
        release(tex);
    tex = s->tex;
    texHeld = tex != NULL;
    share(nameFormat, s->nameFormat);
    share(nameCodes, s->nameCodes);
    for (int a = 0; a < 3; a++) {
        // The lists are shared; so are the queues and names they hold.
        share(ssQueues[a], s->ssQueues[a]);
        share(ssNames[a], s->ssNames[a]);
    }
    applyMemReg = s->applyMemReg;
    applyTexReg = s->applyTexReg;
    for (int i = 0; i < 4; i++)
        modes[i] = s->modes[i];
    texLevel = s->texLevel;
    dstType = s->dstType;
    dirty = s->dirty;
    readQueueFunc = s->readQueueFunc;
    tileFileNameFunc = s->tileFileNameFunc;
    nameArgs = s->nameArgs;
    if (fromSlave) {
        // A slave's grid holds its master's tiles, which a copy (no
        // slave) would take for its own: the copy makes its own
        // structures at its first apply, with a memory queue of its own,
        // and holds nothing yet.
        dirty |= ZTIC_DIRTY_ALLOC;
        if (protoTile != NULL && s->master != NULL &&
            protoTile->getMemQueue() == s->master->memQueue)
            protoTile->setMemQueue(NULL);
        for (int a = 0; a < 3; a++)
            curMemRegSize[a] = curTexRegSize[a] = 0;
    }
    return 1;
}

int ztImageCache::print(unsigned int, unsigned int verbose, const char *prefix, FILE *file) const
{
    if (file == NULL)
        file = stderr;
    if (prefix == NULL)
        prefix = "";
    fprintf(file, "%sztImageCache: %p\n", prefix, (const void *)this);
    fprintf(file, "%sztImageCache: imageSize (S,T,R) = (%d,%d,%d)\n", prefix, imageSize[0],
            imageSize[1], imageSize[2]);
    const struct {
        const char *label;
        const int *org, *size;
    } regions[] = {{"memReg.Shad", memRegOrg, memRegSize},
                   {"memReg.Cur", curMemRegOrg, curMemRegSize},
                   {"memReg.New", newMemRegOrg, newMemRegSize},
                   {"texReg.Shad", texRegOrg, texRegSize},
                   {"texReg.Cur", curTexRegOrg, curTexRegSize},
                   {"texReg.New", newTexRegOrg, newTexRegSize}};
    for (const auto &g : regions) {
        fprintf(file, "%sztImageCache: %s.Org (S,T,R) = (%d,%d,%d)\n", prefix, g.label, g.org[0],
                g.org[1], g.org[2]);
        fprintf(file, "%sztImageCache: %s.Size (S,T,R) = (%d,%d,%d)\n", prefix, g.label,
                g.size[0], g.size[1], g.size[2]);
    }
    fprintf(file, "%sztImageCache: tilesSize (S,T,R) = (%d,%d,%d)\n", prefix, tilesSize[0],
            tilesSize[1], tilesSize[2]);
    fprintf(file, "%sztImageCache: file name format string = %s\n", prefix,
            nameFormat ? nameFormat : "(null)");
    if (verbose > 1) {
        fprintf(file, "%sztImageCache: Master's address = %p\n", prefix, (const void *)master);
        for (int i = 0; slaves != NULL && i < slaves->getNum(); i++)
            fprintf(file, "%sztImageCache: Slave %d's address = %p\n", prefix, i, slaves->get(i));
    }
    if (verbose >= 3) {
        std::string inner = std::string(prefix) + "    ";
        for (int r = curMemRegOrg[2]; r < curMemRegOrg[2] + curMemRegSize[2]; r++)
            for (int t = curMemRegOrg[1]; t < curMemRegOrg[1] + curMemRegSize[1]; t++)
                for (int s = curMemRegOrg[0]; s < curMemRegOrg[0] + curMemRegSize[0]; s++) {
                    fprintf(file, "\n%sztImageCache: Tile(%d, %d, %d)\n", prefix, s, t, r);
                    const ztImageTile *tile = qv_getCurCacheTile(s, t, r);
                    if (tile != NULL)
                        tile->print(0, verbose, inner.c_str(), file);
                    else
                        fprintf(file, "%sztImageCache: tile was NULL!\n", prefix);
                }
        fprintf(file, "%sztImageCache: Proto Tile Contents\n", prefix);
        if (protoTile != NULL)
            protoTile->print(0, verbose, inner.c_str(), file);
    }
    return 1;
}
