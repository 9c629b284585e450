// Image caches, each apply: the regions computed from the requests, the
// structures allocated once, tiles and loads recycled, and the memory
// region moved (tiles leaving go to the free tiles, tiles entering come
// from the tile heap, are configured and read).
#include <ztImageCache.h>
#include <ztGfxType.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include "texture/imagecache.h"
#include "texture/triples.h"

#include <math.h>
#include <stdlib.h>

using namespace qvCache;

// ---------------------------------------------------------------- regions computed

void ztImageCache::setAlignment()
{
    // The result is kept until something raises alignPending again, so calcTexRegion(), DTR() and
    // apply() can each call this without working it out anew.
    if (!alignPending)
        return;
    // The alignments read below belong to the current graphics type, so that type has to be
    // determined first.
    if (_ztGfxTypeUndetermined())
        _ztGetGfxType();
    for (int a = 0; a < 3; a++) {
        // A texture smaller than the load alignment lowers it: with loadAlign 8 and a texture of 6
        // texels, v becomes 6 and floorPow2() makes it 4. An unset texture size (0 or less) leaves
        // the graphics type's value.
        int v = _ztCurGfxType.loadAlign[a];
        if (texSize[a] > 0 && texSize[a] < v)
            v = texSize[a];
        // Masks need a power of two.
        align[a] = v < 1 ? 1 : floorPow2(v);
        // An alignment of 8 gives the mask 7; an alignment of 1 gives 0, which masks nothing.
        alignMask[a] = align[a] - 1;
    }
    alignPending = 0;
}

// Fits a requested memory region, counted in tiles, to the image and to tilesSize, changing the
// arguments in place. The origin is moved back first and the size cut afterwards. With 8 tiles
// across the image, origin 6 and size 4 overshoot by 2, so the region becomes origin 4, size 4. A
// NULL argument leaves everything as it was.
void ztImageCache::calcMemRegion(int *orgS, int *orgT, int *orgR, int *sizeS, int *sizeT,
                                 int *sizeR)
{
    int *org[3] = {orgS, orgT, orgR}, *size[3] = {sizeS, sizeT, sizeR};
    for (int a = 0; a < 3; a++)
        if (org[a] == NULL || size[a] == NULL)
            return;
    // The tile sizes are divisors below, so they have to pass this check first.
    if (!protoSizeOk("ztImageCache::calcMemRegion"))
        return;
    int tile[3], count[3];
    protoTile->getSize(&tile[0], &tile[1], &tile[2]);
    for (int a = 0; a < 3; a++) {
        // The division drops a partial tile at the end: 1000 texels in tiles of 128 count as 7. An
        // unset image size counts as 0 tiles, which empties the region in the last step.
        count[a] = imageSize[a] > 0 ? imageSize[a] / tile[a] : 0;
        // Computed in 64 bits, since origin plus size may exceed an int. The size here is still
        // the requested one: origin 3, size 20 and 8 tiles overshoot by 15, so the origin ends at
        // 0 whatever the size is cut to later.
        const long long excess = (long long)*org[a] + *size[a] - count[a];
        if (excess > 0)
            *org[a] = (int)(*org[a] - excess);
        if (*org[a] < 0)
            *org[a] = 0;
    }
    if (*sizeS < 0 || *sizeT < 0 || *sizeR < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztImageCache::calcMemRegion: negative size components (%d, %d, %d) clamping "
                 "to zero.",
                 *sizeS, *sizeT, *sizeR);
        for (int a = 0; a < 3; a++)
            if (*size[a] < 0)
                *size[a] = 0;
    }
    if (*sizeS > tilesSize[0] || *sizeT > tilesSize[1] || *sizeR > tilesSize[2]) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Requested MemRegion Size (%d, %d, %d) exceeds maximum allowed size (%d, %d, "
                 "%d)\nClamping MemRegion size to maximum",
                 *sizeS, *sizeT, *sizeR, tilesSize[0], tilesSize[1], tilesSize[2]);
        for (int a = 0; a < 3; a++)
            *size[a] = imin(*size[a], tilesSize[a]);
    }
    // An image with fewer tiles than tilesSize limits the region further. This cut comes without a
    // warning.
    for (int a = 0; a < 3; a++)
        *size[a] = imin(*size[a], count[a]);
}

// Fits a requested texture region, counted in texels, to the image and the texture, then widens it
// to the load alignment, in place. With an image of 1001, a texture of 512 and alignment 8, origin
// 600 and size 500 first move back to 501..1001; the origin then rounds down to 496 and the end
// stays at the image's edge, giving size 505.
void ztImageCache::calcTexRegion(int *orgS, int *orgT, int *orgR, int *sizeS, int *sizeT,
                                 int *sizeR)
{
    int *org[3] = {orgS, orgT, orgR}, *size[3] = {sizeS, sizeT, sizeR};
    for (int a = 0; a < 3; a++)
        if (org[a] == NULL || size[a] == NULL)
            return;
    setAlignment();
    for (int a = 0; a < 3; a++) {
        // An unset size (texture or image still -1) holds nothing.
        const int limit = imax(0, imin(texSize[a], imageSize[a]));
        int n = imax(0, imin(*size[a], limit));
        // Held in 64 bits so that adding the size to a large requested origin cannot overflow.
        long long o = *org[a];
        if (o + n > imageSize[a])
            o -= o + n - imageSize[a];
        // Moving back cannot go below 0, because the size is no larger than the image. This
        // catches negative requests, which keep their size and start at 0.
        if (o < 0)
            o = 0;
        if (n > 0) {
            // The end rounds up, but never past the image: an image whose
            // size is off the alignment has its last texels there.
            const long long end = imin(roundUp((int)(o + n), align[a]), imageSize[a]);
            o = roundDown((int)o, align[a]);
            // Rounding both ends outward can exceed the limit, and the size is then cut at the
            // end. With a limit of 512 and alignment 8, origin 4 and size 512 widen to 0..520 and
            // are cut to 0..512.
            n = (int)imin((int)(end - o), limit);
        } else {
            // An empty region still gets an aligned origin, so the origin is a multiple of the
            // alignment in both cases.
            o = roundDown((int)o, align[a]);
        }
        *org[a] = (int)o;
        *size[a] = n;
    }
}

// ---------------------------------------------------------------- apply

float ztImageCache::apply() { return apply(-1.0f); }

// Brings the cache up to date with its requests and returns what is left of `time`. A negative
// time, as apply() passes, skips DTR() and comes back unchanged. The steps depend on their order:
// qv_clean() computes the new regions and makes the grid, updateMemRegion() makes tiles resident,
// and updateTexRegion() then builds loads from those tiles.
float ztImageCache::apply(float time)
{
    setAlignment();
    if (isSlave()) {
        // A slave asks for the region its master holds now, after the master's own clamping. The
        // master therefore has to be applied first for the slave to follow it in the same round.
        setMemRegionOrg(master->curMemRegOrg[0], master->curMemRegOrg[1], master->curMemRegOrg[2]);
        setMemRegionSize(master->curMemRegSize[0], master->curMemRegSize[1],
                         master->curMemRegSize[2]);
    }
    if (!protoSizeOk("ztImageCache::apply"))
        return time;
    // Has to come before the test below, since the grid and the load list are made in here on the
    // first pass.
    qv_clean();
    if (grid == NULL || loadUpdates == NULL)
        return time; // could not allocate (reported)
    if (verbose() && (applyMemReg || applyTexReg))
        preUpdateCheck();
    // Ahead of the texture region, because DTR() and setupLoad() judge tiles by the current memory
    // region, which this call moves.
    if (applyMemReg)
        updateMemRegion();
    if (applyTexReg) {
        // The copy of the destination in this context's name space may
        // lack texels the region holds elsewhere.
        int was[4];
        // The result and `was` are handed to noteHeldRegion() after the loads, so the two calls
        // enclose the whole change of the texture region.
        const bool here = catchUpHere(was);
        // DTR() may shrink the new texture region, so it has to run before updateTexRegion() turns
        // that region into loads.
        if (time >= 0.0f)
            time = DTR(time);
        updateTexRegion();
        // Walked from the end so that removing an entry leaves the ones still to come at their
        // indices. Applied loads go to freeLoaders and not straight to the heap, because something
        // may still reference them; recycleFreeLoaders() sorts that out in a later qv_clean().
        for (int i = loadUpdates->getNum() - 1; i >= 0; i--) {
            ztTexLoad *load = (ztTexLoad *)loadUpdates->get(i);
            load->apply();
            loadUpdates->removeIndex(i);
            freeLoaders->add(load);
        }
        dirty |= ZTIC_DIRTY_FREELOADS;
        noteHeldRegion(here, was);
    }
    if (verbose() && (applyMemReg || applyTexReg))
        postUpdateCheck();
    return time;
}

// Turns the dirty bits into up-to-date state before an update. The regions are computed before
// allocate(), which takes the number of tiles from the new memory region, and recycling comes
// before the update, so that returned tiles and loads can be used again in it.
void ztImageCache::qv_clean()
{
    // A slave borrows its master's tiles: unsetTile() drops the slave's reference and puts nothing
    // on a free list, so there is nothing here to recycle.
    if (isSlave())
        dirty &= ~ZTIC_DIRTY_FREETILES;
    // The clear flags outlast this call. Each stays up until the matching region update runs, even
    // if applyMemReg or applyTexReg is off this time.
    if (dirty & ZTIC_DIRTY_INVALID)
        clearFlags |= ZTIC_CLEAR_MEMREGION | ZTIC_CLEAR_TEXREGION;
    // A new image size moves both regions' limits.
    if (dirty & (ZTIC_DIRTY_TEXORG | ZTIC_DIRTY_TEXSIZE | ZTIC_DIRTY_IMAGESIZE)) {
        // Starts again from the request and not from the last result. DTR() marks the texture bits
        // dirty when it shrinks a region, so the next pass tries the full size again.
        for (int a = 0; a < 3; a++) {
            newTexRegOrg[a] = texRegOrg[a];
            newTexRegSize[a] = texRegSize[a];
        }
        calcTexRegion(&newTexRegOrg[0], &newTexRegOrg[1], &newTexRegOrg[2], &newTexRegSize[0],
                      &newTexRegSize[1], &newTexRegSize[2]);
    }
    if (dirty & (ZTIC_DIRTY_MEMORG | ZTIC_DIRTY_MEMSIZE | ZTIC_DIRTY_IMAGESIZE)) {
        for (int a = 0; a < 3; a++) {
            newMemRegOrg[a] = memRegOrg[a];
            newMemRegSize[a] = memRegSize[a];
        }
        calcMemRegion(&newMemRegOrg[0], &newMemRegOrg[1], &newMemRegOrg[2], &newMemRegSize[0],
                      &newMemRegSize[1], &newMemRegSize[2]);
    }
    if (dirty & ZTIC_DIRTY_ALLOC)
        allocate();
    // Runs before the loads are recycled, so a tile whose last outside reference is a load's
    // source gets free below and is collected on the next pass.
    if (dirty & ZTIC_DIRTY_FREETILES)
        recycleFreeTiles();
    if (dirty & ZTIC_DIRTY_FREELOADS)
        recycleFreeLoaders();
    // Slaves follow a changed proto tile here, when the master is cleaned and not when they are
    // applied themselves.
    if ((dirty & ZTIC_DIRTY_PROTO) && slaves != NULL)
        for (int i = 0; i < slaves->getNum(); i++) {
            ztImageCache *s = (ztImageCache *)slaves->get(i);
            if (s != NULL && s->protoTile != NULL)
                s->protoTile->copy(protoTile);
        }
    // Entries still referenced elsewhere stay on the free lists, and their bits stay up so that
    // the next pass tries again. The other bits drop, ZTIC_DIRTY_ALLOC among them even if
    // allocate() found no memory.
    int keep = 0;
    if (freeTiles != NULL && freeTiles->getNum() > 0)
        keep |= ZTIC_DIRTY_FREETILES;
    if (freeLoaders != NULL && freeLoaders->getNum() > 0)
        keep |= ZTIC_DIRTY_FREELOADS;
    dirty &= keep;
}

namespace {

// A new list with room for n elements, referenced.
ztList *newList(int n, void *arena)
{
    ztList *l = new (arena) ztList(ZTLIST_ELT_SIZE, n < 2 ? 2 : n);
    if (l != NULL)
        l->ref();
    return l;
}

// Reports the running sum in units of 1024 * 1024 bytes, so 3145728 bytes print as 3 MB.
// allocate() adds to the sum only when verbose() is on.
void totalLine()
{
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "*** Total ztImageTile Mem Bytes = %f MB ***",
             (double)_ztImageTile_totalBytes / (1024.0 * 1024.0));
}

} // namespace

// The grid, and for a master the tiles and their memory, made once so
// that updates allocate nothing.
void ztImageCache::allocate()
{
    void *arena = getArena();
    // Each mask is one less than the slots along its axis: masks 7, 7 and 0 give 8 * 8 * 1 = 64
    // slots. The product is 64-bit so that the size test below sees its true value.
    const long long slots = (long long)(gridMask[0] + 1) * (gridMask[1] + 1) * (gridMask[2] + 1);
    // A grid beyond what one block holds is refused (its slot count would
    // not even fit the allocation's argument).
    grid = slots * (long long)sizeof(void *) > (long long)ZT_MEMORY_MAX_SIZE
               ? NULL
               : (ztImageTile **)ztMemory::calloc((unsigned int)slots,
                                                  (unsigned int)sizeof(void *), arena);
    // Returning here leaves the lists unmade as well; apply() checks for this and skips the
    // updates.
    if (grid == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztImageCache %p - no memory for a tile grid of %lld slots", (void *)this, slots);
        return;
    }
    ztMemory::ref(grid);
    // A slave gets a grid and loads but no tiles or tile memory, as its grid points at the
    // master's tiles.
    if (!isSlave()) {
        // One tile for each place in the computed region, plus the configured extra. A region of 8
        // x 8 x 1 with 4 extra makes 68 tiles. This is a starting stock: qv_getUsedImageTile()
        // makes more when the heap runs out.
        const int region = newMemRegSize[0] * newMemRegSize[1] * newMemRegSize[2];
        const int extra = _ztInitialNumTiles > 0 ? _ztInitialNumTiles : 0;
        tileHeap = newList(2 * region, arena);
        freeTiles = newList(region, arena);
        memQueue = new (arena) ztQueue;
        if (memQueue != NULL)
            memQueue->ref();
        // The tile's bytes plus its alignment, so that an aligned start inside the block still
        // leaves room for the whole tile: 65536 bytes at alignment 16 ask for 65552. The alignment
        // counts as 1 unless getMemInfo() changes it.
        const long long bytes = protoTile->getTotalBytes() + [&] {
            int al = 1, lock = 0;
            protoTile->getMemInfo(&al, &lock);
            return (long long)al;
        }();
        for (int i = 0; i < region + extra && tileHeap != NULL; i++) {
            ztImageTile *tile = new (arena) ztImageTile;
            if (tile == NULL)
                break;
            tile->ref(); // the cache's own, for the tile's life
            tileHeap->add(tile);
            // The tile stays in the heap even when no block is made for it. The size test also
            // keeps the cast to unsigned int below from cutting off high bits.
            if (memQueue == NULL || bytes > (long long)ZT_MEMORY_MAX_SIZE)
                continue;
            void *block = ztMemory::malloc((unsigned int)bytes, arena);
            if (block == NULL)
                continue;
            memQueue->insert(block);
            if (verbose()) {
                _ztImageTile_totalBytes += bytes;
                if (i < region)
                    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY,
                             "Mallocing prod ImageTile Memory of size %ld", (long)bytes);
                else
                    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                             "Mallocing initial ImageTile Memory of size %ld", (long)bytes);
                totalLine();
            }
        }
        // A memory queue already set on the proto tile stays in force.
        if (protoTile->getMemQueue() == NULL && memQueue != NULL)
            protoTile->setMemQueue(memQueue);
    }
    const int loads = _ztInitialNumLoaders > 0 ? _ztInitialNumLoaders : 0;
    // A load moves round these three lists: qv_getUsedTexLoad() takes it from loaderHeap,
    // setupLoad() puts it on loadUpdates, apply() passes it to freeLoaders, and
    // recycleFreeLoaders() returns it to loaderHeap.
    loadUpdates = newList(loads, arena);
    loaderHeap = newList(loads, arena);
    freeLoaders = newList(loads, arena);
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY,
             "Initially allocating %d ztTexLoads for ImageCache %p", loads, (void *)this);
    // With no initial loads configured the heap starts empty, and qv_getUsedTexLoad() creates them
    // as they are needed.
    for (int i = 0; i < loads && loaderHeap != NULL; i++) {
        ztTexLoad *load = new (arena) ztTexLoad;
        if (load == NULL)
            break;
        load->ref(); // the cache's own, for the load's life
        loaderHeap->add(load);
    }
}

// Tiles that left the memory region and that nothing references any more
// (no grid, queued read or load) give their memory back and return to the
// tile heap.
void ztImageCache::recycleFreeTiles()
{
    if (freeTiles == NULL || tileHeap == NULL)
        return;
    for (int i = freeTiles->getNum() - 1; i >= 0; i--) {
        ztImageTile *tile = (ztImageTile *)freeTiles->get(i);
        // A count of 1 is the cache's own reference. Anything above it means a slave's grid, a
        // read or a load still uses the tile, so it waits on the list for a later pass.
        if (tile->getRef() > 1)
            continue;
        void *data = tile->getUserData();
        if (data != NULL) {
            // The tile's pointer is cleared first, so the tile does not go on pointing at data
            // that the next call may delete.
            tile->setUserData(NULL);
            ztMemory::checkDelete(data);
        }
        tile->setMem(NULL);
        freeTiles->removeIndex(i);
        tileHeap->add(tile);
    }
}

// Applied loads that nothing else references any more (a recorded one
// until its replay) give back their source tile and return to the loader
// heap.
void ztImageCache::recycleFreeLoaders()
{
    if (freeLoaders == NULL || loaderHeap == NULL)
        return;
    for (int i = freeLoaders->getNum() - 1; i >= 0; i--) {
        ztTexLoad *load = (ztTexLoad *)freeLoaders->get(i);
        // As with tiles, 1 is the cache's own reference and a higher count keeps the load waiting.
        if (load->getRef() > 1)
            continue;
        // The source is read before it is cleared, because the reference setupLoad() took on the
        // tile still has to be given back. Until that happens the tile's count stays above 1 and
        // recycleFreeTiles() passes it over.
        void *src = load->getSrc();
        load->setSrc(NULL);
        if (src != NULL)
            ztMemory::unrefDelete(src);
        freeLoaders->removeIndex(i);
        loaderHeap->add(load);
    }
}

// ---------------------------------------------------------------- the grid

int ztImageCache::qv_getCurTileIndex(int s, int t, int r) const
{
    // Unsigned: a capacity whose grid could never be allocated must not
    // overflow here either.
    return (int)(((unsigned)(r & gridMask[2]) << gridShift[1]) |
                 ((unsigned)(t & gridMask[1]) << gridShift[0]) | (unsigned)(s & gridMask[0]));
}

// Looks up a slot without checking whose tile is in it. Indices wrap: with masks of 7 and a first
// shift of 3, tiles (9,2,0) and (1,2,0) both use slot 17. Callers have to test the region first,
// or compare the tile's origin as isValid() does.
ztImageTile *ztImageCache::qv_getCurCacheTile(int s, int t, int r) const
{
    return grid ? grid[qv_getCurTileIndex(s, t, r)] : NULL;
}

// The region is half open: origin 2 and size 4 hold tiles 2 to 5. A size of 0 along any axis holds
// none.
bool ztImageCache::inCurMemRegion(int s, int t, int r) const
{
    const int p[3] = {s, t, r};
    for (int a = 0; a < 3; a++)
        if (p[a] < curMemRegOrg[a] || p[a] >= curMemRegOrg[a] + curMemRegSize[a])
            return false;
    return true;
}

// The same test against the region being moved to. The two regions can differ from qv_clean()
// until the end of updateMemRegion(), and the update relies on telling them apart.
bool ztImageCache::inNewMemRegion(int s, int t, int r) const
{
    const int p[3] = {s, t, r};
    for (int a = 0; a < 3; a++)
        if (p[a] < newMemRegOrg[a] || p[a] >= newMemRegOrg[a] + newMemRegSize[a])
            return false;
    return true;
}

// Checks the region before the slot, because the slot of a tile outside it may hold a different
// one. NULL can also come back for a tile inside the region, if none could be obtained when it
// entered.
ztImageTile *ztImageCache::getTile(int s, int t, int r)
{
    if (grid == NULL)
        return NULL;
    if (!inCurMemRegion(s, t, r)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Attempt to get cache tile that isn't resident - (%d,%d,%d)", s, t, r);
        return NULL;
    }
    return qv_getCurCacheTile(s, t, r);
}

// Takes the centre in texels, as updateMemRegion() compares it with tile centres in texels. Once
// set, it replaces the default centre of the memory region, and it takes effect at the next update
// of that region.
void ztImageCache::qv_setPriorityCenter(int s, int t, int r)
{
    prioCenter[0] = s;
    prioCenter[1] = t;
    prioCenterR = (short)r;
    centerSet = 1;
}

void ztImageCache::qv_maxValidCenter(int *s, int *t, int *r) const
{
    static const int zero[3] = {0, 0, 0};
    qvTex::get3(zero, s, t, r);
}

// Empties grid slot `index`, which holds `tile`: a master keeps the tile
// among its free tiles; the grid's reference goes; a master's tile that
// nothing else holds gives its memory back, and the pending read of a
// tile only its read queue still holds is dropped.
void ztImageCache::unsetTile(int index, ztImageTile *tile)
{
    grid[index] = NULL;
    // The master keeps its own reference to the tile, so a slave has only its grid's reference to
    // drop.
    if (isSlave()) {
        tile->unrefDelete();
        return;
    }
    if (freeTiles != NULL)
        freeTiles->add(tile);
    dirty |= ZTIC_DIRTY_FREETILES;
    tile->unref();
    // After the grid's reference has gone, 1 means only the cache holds the tile, and its memory
    // is given up now without waiting for recycleFreeTiles(). A count of 2 on a loading tile is
    // the cache plus the read queue. A tile also in a slave's grid that is still loading counts 3,
    // so its read goes on.
    if (tile->getRef() <= 1)
        tile->setMem(NULL);
    else if (tile->getRef() == 2 && tile->isLoading())
        tile->qv_cancelLoad();
}

void ztImageCache::qv_unsetCurCachedTile(int s, int t, int r)
{
    if (grid == NULL)
        return;
    // Outside the current region the slot may belong to another tile, which must not be dropped by
    // mistake.
    if (!inCurMemRegion(s, t, r)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Warning unsetting cache tile thatisn't set - (%d,%d,%d)", s, t, r);
        return;
    }
    const int index = qv_getCurTileIndex(s, t, r);
    ztImageTile *tile = grid[index];
    // A place in the region can be empty if no tile could be had when it entered.
    if (tile == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Warning tile that should be resident is NULL - (%d,%d,%d)", s, t, r);
        return;
    }
    unsetTile(index, tile);
}

// Puts a tile in its slot and takes the grid's reference. Setting the tile already there changes
// nothing, so its count does not grow. A NULL tile leaves the slot empty once a previous one has
// been given up.
void ztImageCache::qv_setNewCachedTile(int s, int t, int r, ztImageTile *tile)
{
    if (grid == NULL)
        return;
    const int index = qv_getCurTileIndex(s, t, r);
    ztImageTile *old = grid[index];
    if (old != NULL && old != tile) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT,
                 "ztImageCache::qv_setNewCachedTile %dx%d level: tile was already set to %p "
                 "(ref count = %d), new tile = %p",
                 imageSize[0], imageSize[1], (void *)old, old->getRef(), (void *)tile);
        // The tile it held is given up as if it had left the region.
        unsetTile(index, old);
    }
    // Tested against the new region, since updateMemRegion() calls this before the current region
    // moves. It only warns; the tile is set all the same.
    if (!inNewMemRegion(s, t, r))
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Warning setting cache tile that should not be resident - (%d,%d,%d)", s, t, r);
    if (old != tile && tile != NULL) {
        tile->ref();
        grid[index] = tile;
    }
}

// Hands out a tile from the heap, or a new one when the heap is empty, carrying just the cache's
// own reference. The caller has to configure it, load it and put it in the grid. NULL means no
// memory.
ztImageTile *ztImageCache::qv_getUsedImageTile()
{
    ztImageTile *tile = tileHeap != NULL ? (ztImageTile *)tileHeap->rem() : NULL;
    if (tile == NULL) {
        tile = new (getArena()) ztImageTile;
        if (tile == NULL)
            return NULL;
        tile->ref(); // the cache's own, for the tile's life
    }
    // Without this a recycled tile could still count as valid for the texels of its former place.
    tile->copy(protoTile); // clears the valid flag
    return tile;
}

// Hands out a load from the heap, or a new one, with its destination filled in. setupLoad() adds
// the source, origins and size. The destination is set on every use, so a recycled load follows
// the cache's present texture and level.
ztTexLoad *ztImageCache::qv_getUsedTexLoad()
{
    ztTexLoad *load = loaderHeap != NULL ? (ztTexLoad *)loaderHeap->rem() : NULL;
    if (load == NULL) {
        load = new (getArena()) ztTexLoad;
        if (load == NULL)
            return NULL;
        load->ref(); // the cache's own, for the load's life
    }
    load->setDst(tex);
    load->setDstLevel(texLevel);
    load->setMode(ZTTLOAD_SOURCE_TYPE, ZTTLOAD_SRC_IMAGETILE);
    load->setMode(ZTTLOAD_DEST_TYPE, dstType);
    return load;
}

void ztImageCache::qv_configureTile(ztImageTile *tile, int s, int t, int r)
{
    int size[3], files[3];
    protoTile->getSize(&size[0], &size[1], &size[2]);
    protoTile->getNumFileTiles(&files[0], &files[1], &files[2]);
    // The origin is in texels: index 3 with tiles of 128 starts at 384. isValid() compares it with
    // the expected origin to recognise the tile.
    tile->setOrigin(s * size[0], t * size[1], r * size[2]);
    tile->setImageCache(this);
    tile->setTileIndex(s, t, r);
    // The file tiles repeat across the image: with 4 of them, index 5 maps to 1 and index -1 to 3.
    // The lower bound of 1 prevents a modulo by zero.
    tile->setFileTile(floorMod(s, imax(files[0], 1)), floorMod(t, imax(files[1], 1)),
                      floorMod(r, imax(files[2], 1)));
    // Called once origin and index are set, so the function can use them, and before
    // updateMemRegion() starts the read.
    if (readQueueFunc != NULL)
        readQueueFunc(tile);
    // Fills in a file name function only where the tile has none, so one already set is kept.
    if (modes[2] && tile->getFileNameFunc() == NULL)
        tile->setFileNameFunc(autoConfigFileName);
}

// ---------------------------------------------------------------- memory region

void ztImageCache::updateMemRegion()
{
    // Moves the memory region in four steps: tiles that leave are unset, tiles that enter are
    // fetched, priorities are renewed, and the new region becomes the current one. Leaving comes
    // first because an entering tile may wrap to the slot of a leaving one.
    if (grid == NULL)
        return;
    // A slave told to clear drops its whole region.
    if (isSlave() && (clearFlags & ZTIC_CLEAR_MEMREGION)) {
        ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "CLEARING mem region of image cache %dx%d",
                 imageSize[0], imageSize[1]);
        for (int r = curMemRegOrg[2]; r < curMemRegOrg[2] + curMemRegSize[2]; r++)
            for (int t = curMemRegOrg[1]; t < curMemRegOrg[1] + curMemRegSize[1]; t++)
                for (int s = curMemRegOrg[0]; s < curMemRegOrg[0] + curMemRegSize[0]; s++)
                    qv_unsetCurCachedTile(s, t, r);
        // With its size at 0 the region holds nothing, so the loop over entering tiles takes the
        // master's tiles afresh.
        for (int a = 0; a < 3; a++)
            curMemRegSize[a] = 0;
    }
    clearFlags &= ~ZTIC_CLEAR_MEMREGION;

    // Tiles that leave.
    for (int r = curMemRegOrg[2]; r < curMemRegOrg[2] + curMemRegSize[2]; r++)
        for (int t = curMemRegOrg[1]; t < curMemRegOrg[1] + curMemRegSize[1]; t++)
            for (int s = curMemRegOrg[0]; s < curMemRegOrg[0] + curMemRegSize[0]; s++)
                if (!inNewMemRegion(s, t, r))
                    qv_unsetCurCachedTile(s, t, r);

    // Without a centre given, read priorities are measured from the
    // centre of the region being loaded.
    int tileSize[3];
    protoTile->getSize(&tileSize[0], &tileSize[1], &tileSize[2]);
    if (!isSlave() && !centerSet)
        for (int a = 0; a < 3; a++) {
            // The middle of the region in texels: origin 2, size 4 and tiles of 128 give (4 * 0.5
            // + 2) * 128 = 512.
            const int c = (int)((newMemRegSize[a] * 0.5 + newMemRegOrg[a]) * tileSize[a]);
            if (a < 2)
                prioCenter[a] = c;
            else
                prioCenterR = (short)c;
        }

    // Tiles that enter.
    for (int r = newMemRegOrg[2]; r < newMemRegOrg[2] + newMemRegSize[2]; r++)
        for (int t = newMemRegOrg[1]; t < newMemRegOrg[1] + newMemRegSize[1]; t++)
            for (int s = newMemRegOrg[0]; s < newMemRegOrg[0] + newMemRegSize[0]; s++) {
                // Tiles in both regions keep their slots and texels and are not read again.
                if (inCurMemRegion(s, t, r))
                    continue;
                ztImageTile *tile;
                if (isSlave()) {
                    // The slave shares the master's tile and starts no read of its own;
                    // qv_setNewCachedTile() adds a reference for the slave's grid.
                    tile = master->qv_getCurCacheTile(s, t, r);
                    if (tile == NULL) {
                        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                                 "Warning tile that should be resident is NULL - (%d,%d,%d)", s,
                                 t, r);
                        continue;
                    }
                } else {
                    tile = qv_getUsedImageTile();
                    // The slot stays empty although the place will count as part of the current
                    // region, so users of the grid have to expect NULL inside it.
                    if (tile == NULL)
                        continue;
                    // Has to precede load(), which needs the tile to know its place, file tile and
                    // read queue.
                    qv_configureTile(tile, s, t, r);
                    tile->load();
                }
                qv_setNewCachedTile(s, t, r, tile);
            }

    // Read priorities, measured from the priority centre.
    if (!isSlave()) {
        // Limited to 0..31 so that it fits the five bits it takes up in the priority.
        const int level = imin(imax(texLevel, 0), 31);
        const bool depthFirst = _ztsortqueue_depth_first != NULL && *_ztsortqueue_depth_first;
        for (int t = newMemRegOrg[1]; t < newMemRegOrg[1] + newMemRegSize[1]; t++)
            for (int s = newMemRegOrg[0]; s < newMemRegOrg[0] + newMemRegSize[0]; s++) {
                // The distance from tile centre to priority centre, in tiles. With tiles of 128
                // and the centre at 512, tile 3 has its middle at 448 and lies 0.5 away. The
                // larger of the two axes counts, so tiles rank in square rings.
                const double ds =
                    fabs((s + 0.5) * tileSize[0] - prioCenter[0]) / (double)tileSize[0];
                const double dt =
                    fabs((t + 0.5) * tileSize[1] - prioCenter[1]) / (double)tileSize[1];
                // Capped before it becomes an integer: a far centre
                // (any int) must not wrap the distance negative.
                const double far = fmax(ds, dt);
                // The cap is 26 bits wide, which together with five bits for the level fills the
                // 31 value bits of an int. Halves round away from zero, so 0.5 becomes 1.
                const long long d = far >= 0x3ffffff ? 0x3ffffff : llround(far);
                // The part in the high bits decides and the other breaks ties. For distance 2 and
                // level 1, depth first gives 2 << 5 | 30 = 94, where distance leads; otherwise the
                // level leads, with 30 << 26 | 2 = 2013265922.
                const int p = depthFirst ? (int)(d << 5 | (31 - level))
                                         : (int)(d | (long long)(31 - level) << 26);
                // Tiles along r share one priority. Tiles that were already resident get a new one
                // too, since the centre may have moved.
                for (int r = newMemRegOrg[2]; r < newMemRegOrg[2] + newMemRegSize[2]; r++) {
                    ztImageTile *tile = qv_getCurCacheTile(s, t, r);
                    if (tile != NULL)
                        tile->setPriority(p);
                }
            }
    }
    // Comes last because the loops above tell leaving and entering tiles by the old region. From
    // here on DTR() and setupLoad() see the new one.
    for (int a = 0; a < 3; a++) {
        curMemRegOrg[a] = newMemRegOrg[a];
        curMemRegSize[a] = newMemRegSize[a];
    }
    // Follows the priorities and the region change, as sorting depends on the former and
    // sortReadQueues() walks the current region.
    if (!isSlave())
        sortReadQueues(true, true);
}

// Matches the sort mode of the read queues to ZT_DTR_SORTREADS. With onlyOn set it may turn
// sorting on but not off; with `pass` set it also notifies the sort process. Queues are gathered
// first and handled afterwards, so one shared by many tiles is normally notified once.
void ztImageCache::sortReadQueues(bool onlyOn, bool pass)
{
    // The distinct queues: a few at most in practice; one beyond the
    // table's room is handled each time it follows another.
    ztQueue *seen[16];
    int n = 0;
    ztQueue *last = NULL;
    const int want = dtrMode & ZT_DTR_SORTREADS;
    auto sortOne = [&](ztQueue *q) {
        // Changes the mode only where it differs: wanted and off turns it on, unwanted and on
        // turns it off unless onlyOn forbids it.
        if (want ? !q->getSortMode() : (q->getSortMode() && !onlyOn))
            q->setSortMode(want);
        if (pass)
            q->notifySortProc();
    };
    auto visit = [&](ztQueue *q) {
        // Neighbouring tiles often share a queue, so comparing with the last one saves a search of
        // the table.
        if (q == NULL || q == last)
            return;
        last = q;
        for (int i = 0; i < n; i++)
            if (seen[i] == q)
                return;
        if (n < (int)(sizeof seen / sizeof seen[0]))
            seen[n++] = q;
        else
            sortOne(q);
    };
    // The proto tile's queue is included even when the grid holds no tiles.
    visit(protoTile ? protoTile->getReadQueue() : NULL);
    // A slave's tiles are its master's, read through its master's queues.
    if (!isSlave() && grid != NULL)
        for (int r = curMemRegOrg[2]; r < curMemRegOrg[2] + curMemRegSize[2]; r++)
            for (int t = curMemRegOrg[1]; t < curMemRegOrg[1] + curMemRegSize[1]; t++)
                for (int s = curMemRegOrg[0]; s < curMemRegOrg[0] + curMemRegSize[0]; s++)
                    if (ztImageTile *tile = qv_getCurCacheTile(s, t, r))
                        visit(tile->getReadQueue());
    for (int i = 0; i < n; i++)
        sortOne(seen[i]);
}

// ---------------------------------------------------------------- consistency checks

namespace {

// A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64. Zero and negative values
// are refused first.
bool pow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

} // namespace

// Reports doubtful set-ups and changes nothing. apply() calls it when verbose, after qv_clean()
// and before the updates, so the new regions can be compared with the current ones.
void ztImageCache::preUpdateCheck()
{
    const int is = imageSize[0], it = imageSize[1];
    int ts[3];
    protoTile->getSize(&ts[0], &ts[1], &ts[2]);
    if (ts[0] <= 0 || ts[1] <= 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "preUpdateCheck: cache (%d,%d) uninitialized proto tile!",
                 is, it);
    if (!pow2(ts[0]) || !pow2(ts[1]))
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "preUpdateCheck: cache (%d,%d) image tiles (%d, %d) do not have power of two "
                 "dimensions",
                 is, it, ts[0], ts[1]);
    if (!pow2(is) || !pow2(it))
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "preUpdateCheck: image cache (%d, %d) does not have power of two dimensions", is,
                 it);
    // The tile sizes are tested first because a size of zero would make the modulo undefined.
    if (ts[0] > 0 && ts[1] > 0 && (is % ts[0] != 0 || it % ts[1] != 0))
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "preUpdateCheck: tilesize (%d, %d) does not divide evenly into image cache size "
                 "(%d, %d)",
                 ts[0], ts[1], is, it);
    if (isSlave() && (master->slaves == NULL || master->slaves->search(this) < 0))
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "preUpdateCheck: cache (%d, %d) slave %p isn't in master %p's slavelist", is, it,
                 (void *)this, (void *)master);
    const int *nts = newTexRegSize, *nms = newMemRegSize;
    if (nts[0] > is || nts[1] > it)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "preUpdateCheck: cache (%d, %d) texregion (%d, %d) is larger than image cache "
                 "(%d, %d)",
                 is, it, nts[0], nts[1], is, it);
    if (nts[0] > texSize[0] || nts[1] > texSize[1])
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "preUpdateCheck: cache (%d, %d) texregion (%d, %d) is larger than destination "
                 "texture (%d, %d)",
                 is, it, nts[0], nts[1], texSize[0], texSize[1]);
    // Tiles are turned into texels in 64 bits for comparison with the image size.
    if ((long long)nms[0] * ts[0] > is || (long long)nms[1] * ts[1] > it)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "preUpdateCheck: cache (%d, %d) memRegion (%lld, %lld) is bigger than icache "
                 "(%d, %d)",
                 is, it, (long long)nms[0] * ts[0], (long long)nms[1] * ts[1], is, it);
    if ((nms[0] == 1 && (long long)ts[0] < is) || (nms[1] == 1 && (long long)ts[1] < it)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "preUpdateCheck: cache (%d, %d) a memRegion of size one in any dimension should "
                 "span the image cache image in that dimension.",
                 is, it);
        ztNotify(ZT_NFY_WARN, ZT_NFY_MORE, "memRegionSize (%d, %d), image cache size (%d, %d) tiles",
                 nms[0], nms[1], ts[0] > 0 ? is / ts[0] : 0, ts[1] > 0 ? it / ts[1] : 0);
    }
    // The remaining checks concern a texture region about to move or change size; one that stays
    // put needs no spare tiles.
    const bool moved = newTexRegOrg[0] != curTexRegOrg[0] || newTexRegOrg[1] != curTexRegOrg[1] ||
                       nts[0] != curTexRegSize[0] || nts[1] != curTexRegSize[1];
    if (!moved)
        return;
    // A dimension whose memory region is smaller than the image must hold
    // the texture region with a tile (better two) to spare.
    bool tooSmall = false, noLookahead = false;
    for (int a = 0; a < 2; a++) {
        // An axis whose memory region spans the image has no tiles left to bring in, so it needs
        // no spare.
        if ((long long)nms[a] * ts[a] >= (a == 0 ? is : it))
            continue;
        // With 4 tiles of 128, a texture region over 384 is too large, and one over 256 leaves no
        // lookahead. The spare tile is needed because a region of 384 that starts between tile
        // edges touches 4 tiles.
        tooSmall = tooSmall || nts[a] > (long long)(nms[a] - 1) * ts[a];
        noLookahead = noLookahead || nts[a] > (long long)(nms[a] - 2) * ts[a];
    }
    if (tooSmall)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "preUpdateCheck: cache (%d, %d) memRegion dimensions (%d , %d) too small to "
                 "properly update a moving texRegion of this size (%d, %d)",
                 is, it, nms[0], nms[1], nts[0], nts[1]);
    else if (noLookahead)
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                 "preUpdateCheck: cache (%d, %d) memRegion dimensions (%d , %d) too small (%lld, "
                 "%lld) for effective lookahead of texRegion (%d, %d).Provide a minimum 2 tile "
                 "boundary around texRegion",
                 is, it, nms[0], nms[1], (long long)nms[0] * ts[0], (long long)nms[1] * ts[1],
                 nts[0], nts[1]);
    if (applyTexReg && ts[0] > 0 && ts[1] > 0) {
        const long long m0 = (long long)newMemRegOrg[0] * ts[0], m1 = (long long)newMemRegOrg[1] * ts[1];
        const long long m2 = m0 + (long long)nms[0] * ts[0], m3 = m1 + (long long)nms[1] * ts[1];
        // Pieces outside the memory region have no resident tile; setupLoad() would leave them out
        // of the loads.
        if (newTexRegOrg[0] < m0 || newTexRegOrg[1] < m1 || newTexRegOrg[0] + nts[0] > m2 ||
            newTexRegOrg[1] + nts[1] > m3)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "preUpdateCheck: cache (%d,%d) texRegion (%d, %d)->(%lld, %lld) not "
                     "completely enclosed by memRegion (%lld, %lld)->(%lld, %lld)",
                     is, it, newTexRegOrg[0], newTexRegOrg[1], (long long)newTexRegOrg[0] + nts[0],
                     (long long)newTexRegOrg[1] + nts[1], m0, m1, m2, m3);
    }
}

// Reports where a slave has drifted from its master, and changes nothing. It is meaningful only
// after updateMemRegion(), hence the test of applyMemReg.
void ztImageCache::postUpdateCheck()
{
    if (!isSlave() || !applyMemReg)
        return;
    const int is = imageSize[0], it = imageSize[1];
    if (curMemRegOrg[0] != master->curMemRegOrg[0] || curMemRegOrg[1] != master->curMemRegOrg[1] ||
        curMemRegSize[0] != master->curMemRegSize[0] ||
        curMemRegSize[1] != master->curMemRegSize[1])
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "postUpdateCheck: cache (%d, %d) slave's memReg org (%d, %d) size (%d, %d) "
                 "doesn't match master's org (%d, %d) size (%d, %d)",
                 is, it, curMemRegOrg[0], curMemRegOrg[1], curMemRegSize[0], curMemRegSize[1],
                 master->curMemRegOrg[0], master->curMemRegOrg[1], master->curMemRegSize[0],
                 master->curMemRegSize[1]);
    // Compares the tile pointers themselves, as a slave shares its master's tiles and holds no
    // copies. A slot empty in both grids counts as a match.
    int differ = 0;
    for (int r = curMemRegOrg[2]; r < curMemRegOrg[2] + curMemRegSize[2]; r++)
        for (int t = curMemRegOrg[1]; t < curMemRegOrg[1] + curMemRegSize[1]; t++)
            for (int s = curMemRegOrg[0]; s < curMemRegOrg[0] + curMemRegSize[0]; s++)
                if (qv_getCurCacheTile(s, t, r) != master->qv_getCurCacheTile(s, t, r))
                    differ++;
    if (differ > 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "postUpdateCheck: cache (%d, %d) %d of slave's image tiles didn't match master's",
                 is, it, differ);
}
