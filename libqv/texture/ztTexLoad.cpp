// Texture loads: a box of texels copied out of an image tile into a
// texture, at once, in parts, or replayed from a display list.
#include <ztTexLoad.h>
#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztClock.h>
#include <ztImageTile.h>
#include <ztNotify.h>
#include <ztState.h>
#include <ztTexture.h>

#include "display/statscount.h"
#include "runtime/classes.h"
#include "texture/triples.h"
#include "state/hooks.h"
#include "texture/texdraw.h"

#include <GL/gl.h>
#include <limits.h>

// Copies a box of texels from an image tile into one level of a texture with glTexSubImage calls.
// The setters store the box and raise dirty bits; qv_clean turns those into a restart of the
// progress and fills in sizes left at -1. Applying records into an open display list or runs at
// once: qv_apply checks destination and source, borrows a neighbouring tile through scratchTile
// when the source does not hold the box, and calls transfer. Progress lives in loadedTexels and
// completed, so a load can be spread over several partial applies.
ztType *ztTexLoad::classType = NULL;

void ztTexLoad::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_TEX_LOAD);
}

QV_CLASS_INIT(QV_CLASS_TEX_LOAD, ztTexLoad::init)

using qvTex::get3;
using qvTex::set3;

namespace {

// Rounds v down to a multiple of m (m > 0).
long long floorTo(int v, int m)
{
    long long q = v / m;
    if (v % m != 0 && v < 0)
        q--;
    return q * m;
}

// The remainder is brought into 0 to m - 1 for negative v too: -1 with m = 4 gives 3.
long long floorMod(long long v, long long m)
{
    long long r = v % m;
    return r < 0 ? r + m : r;
}

// The warning of a destination box that does not fit `room` texels (box
// ends in 64 bits).
void dstTooLarge(const int org[3], const int size[3], const int room[3])
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
             "Load (%d,%d,%d) of size (%d,%d,%d)\nInvalid Load Tile: tile dst (%lld,%lld,%lld)is "
             "larger than dst Texture size (%d,%d,%d)",
             org[0], org[1], org[2], size[0], size[1], size[2], (long long)org[0] + size[0],
             (long long)org[1] + size[1], (long long)org[2] + size[2], room[0], room[1], room[2]);
}

} // namespace

// ---------------------------------------------------------------- construction

ztTexLoad::ztTexLoad()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    set3(srcOrg, 0, 0, 0);
    srcLevel = 0;
    set3(dstOrg, 0, 0, 0);
    dstLevel = 0;
    srcType = ZTTLOAD_SRC_IMAGETILE;
    dstType = ZTTLOAD_DST_TEXTURE;
    // -1 on an axis means the size of the source tile, filled in by qv_clean.
    set3(size, -1, -1, -1);
    loadedTexels = 0;
    completed = 0;
    // All bits set, so the first apply or getStatus cleans.
    dirty = 0xffff;
    frame = 0;
    mode2 = 1;
    mode4 = 1;
    refMode = 1;
    src = dst = NULL;
}

// src and dst are plain pointers on which no reference is taken, so there is nothing to release;
// the caller must keep both objects alive for as long as the load may be applied.
ztTexLoad::~ztTexLoad() {}

// ---------------------------------------------------------------- settings

void ztTexLoad::setAttr(int which, void *p)
{
    // Goes through the setters so that the dirty bits are raised. The object's type is not checked
    // here but in qv_apply.
    switch (which) {
    case ZTTLOAD_SOURCE: setSrc(p); break;
    case ZTTLOAD_DEST: setDst(p); break;
    default:
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "Invalid Texload Attr (0x%x) on %p", which,
                 (void *)this);
    }
}

void *ztTexLoad::getAttr(int which) const
{
    switch (which) {
    case ZTTLOAD_SOURCE: return src;
    case ZTTLOAD_DEST: return dst;
    default:
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "Invalid Texload Attr (0x%x) on %p", which,
                 (const void *)this);
        return NULL;
    }
}

void ztTexLoad::setMode(int which, int value)
{
    // None of these restart a load in progress: qv_clean resets the progress for the source,
    // destination and size bits only. refMode needs no bit, as apply reads it while recording.
    switch (which) {
    case ZTTLOAD_SOURCE_TYPE: srcType = value; dirty |= ZTTLOAD_DIRTY_SRCTYPE; break;
    case ZTTLOAD_DEST_TYPE: dstType = value; dirty |= ZTTLOAD_DIRTY_DSTTYPE; break;
    case ZTTLOAD_MODE2: mode2 = value; dirty |= ZTTLOAD_DIRTY_MODE2; break;
    case ZTTLOAD_REF_MODE: refMode = value; break;
    case ZTTLOAD_MODE4: mode4 = value; break;
    default:
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "Invalid Texload Mode (%d) on %p", which,
                 (void *)this);
    }
}

int ztTexLoad::getMode(int which) const
{
    switch (which) {
    case ZTTLOAD_SOURCE_TYPE: return srcType;
    case ZTTLOAD_DEST_TYPE: return dstType;
    case ZTTLOAD_MODE2: return mode2;
    case ZTTLOAD_REF_MODE: return refMode;
    case ZTTLOAD_MODE4: return mode4;
    default:
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "Invalid Texload Mode (%d) on %p", which,
                 (const void *)this);
        return -1;
    }
}

void ztTexLoad::setVal(int which, float value)
{
    // The fraction is dropped towards zero. A float holds whole numbers exactly only up to
    // 16777216, so larger origins need the integer setters.
    const int v = (int)value;
    if (which >= ZTTLOAD_SRC_S && which <= ZTTLOAD_SRC_R) {
        // The token itself is the index, here and in getVal, so the three source tokens must stay
        // 0, 1 and 2; the other groups subtract their first token.
        srcOrg[which] = v;
        dirty |= ZTTLOAD_DIRTY_SRC;
    } else if (which >= ZTTLOAD_DST_S && which <= ZTTLOAD_DST_R) {
        dstOrg[which - ZTTLOAD_DST_S] = v;
        dirty |= ZTTLOAD_DIRTY_DST;
    } else if (which >= ZTTLOAD_SIZE_S && which <= ZTTLOAD_SIZE_R) {
        size[which - ZTTLOAD_SIZE_S] = v;
        dirty |= ZTTLOAD_DIRTY_SIZE;
    } else if (which == ZTTLOAD_DST_LEVEL) {
        setDstLevel(v);
    } else if (which == ZTTLOAD_SRC_LEVEL) {
        setSrcLevel(v);
    } else {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "Invalid Texload Val (%d) on %p", which,
                 (void *)this);
    }
}

float ztTexLoad::getVal(int which) const
{
    if (which >= ZTTLOAD_SRC_S && which <= ZTTLOAD_SRC_R)
        return (float)srcOrg[which];
    if (which >= ZTTLOAD_DST_S && which <= ZTTLOAD_DST_R)
        return (float)dstOrg[which - ZTTLOAD_DST_S];
    if (which >= ZTTLOAD_SIZE_S && which <= ZTTLOAD_SIZE_R)
        return (float)size[which - ZTTLOAD_SIZE_S];
    if (which == ZTTLOAD_DST_LEVEL)
        return (float)dstLevel;
    if (which == ZTTLOAD_SRC_LEVEL)
        return (float)srcLevel;
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "Invalid Texload Val (%d) on %p", which,
             (const void *)this);
    // Also what a size reads as while it still waits for the tile's size.
    return -1.0f;
}

void ztTexLoad::setSrcOrg(int s, int t, int r)
{
    set3(srcOrg, s, t, r);
    dirty |= ZTTLOAD_DIRTY_SRC;
}

void ztTexLoad::getSrcOrg(int *s, int *t, int *r) const { get3(srcOrg, s, t, r); }

void ztTexLoad::setDstOrg(int s, int t, int r)
{
    set3(dstOrg, s, t, r);
    dirty |= ZTTLOAD_DIRTY_DST;
}

void ztTexLoad::getDstOrg(int *s, int *t, int *r) const { get3(dstOrg, s, t, r); }

void ztTexLoad::setSize(int s, int t, int r)
{
    set3(size, s, t, r);
    dirty |= ZTTLOAD_DIRTY_SIZE;
}

void ztTexLoad::getSize(int *s, int *t, int *r) const { get3(size, s, t, r); }

// A new source restarts the load but does not bring back sizes already filled in from the previous
// tile; set them to -1 again to take the new tile's.
void ztTexLoad::setSrc(void *p)
{
    src = p;
    dirty |= ZTTLOAD_DIRTY_SRC;
}

void ztTexLoad::setDst(void *p)
{
    dst = p;
    dirty |= ZTTLOAD_DIRTY_DST;
}

void ztTexLoad::setSrcLevel(int level)
{
    srcLevel = level;
    dirty |= ZTTLOAD_DIRTY_SRC;
}

void ztTexLoad::setDstLevel(int level)
{
    // Changing the level counts as a new destination, so texels already loaded into the old level
    // are not credited to the new one.
    dstLevel = level;
    dirty |= ZTTLOAD_DIRTY_DST;
}

void ztTexLoad::setFrame(int f)
{
    frame = f;
    dirty |= ZTTLOAD_DIRTY_FRAME;
}

// ---------------------------------------------------------------- cleaning, status

namespace {

// The type is checked before the cast. NULL comes back both for no object and for one of another
// type, so callers who need to tell them apart test the pointer as well.
ztImageTile *asTile(void *p)
{
    return (p != NULL && ztMemory::isOfType(p, ztImageTile::getClassType()))
               ? (ztImageTile *)p
               : NULL;
}

ztTexture *asTexture(void *p)
{
    return (p != NULL && ztMemory::isOfType(p, ztTexture::getClassType())) ? (ztTexture *)p
                                                                           : NULL;
}

} // namespace

void ztTexLoad::qv_clean()
{
    // Must be looked at before dirty is cleared below, or a changed box would carry on from the
    // old box's position.
    if (dirty & (ZTTLOAD_DIRTY_SRC | ZTTLOAD_DIRTY_DST | ZTTLOAD_DIRTY_SIZE)) {
        loadedTexels = 0;
        completed = 0;
    }
    dirty = 0;
    if ((size[0] == -1 || size[1] == -1 || size[2] == -1) &&
        srcType == ZTTLOAD_SRC_IMAGETILE) {
        ztImageTile *tile = asTile(src);
        // The size stays -1; setting a source later raises a dirty bit, and the next clean fills
        // it in.
        if (tile == NULL)
            return;
        // The tile is cleaned first so that getSize gives its settled size.
        if (tile->isDirty())
            tile->qv_clean();
        int ts[3];
        tile->getSize(&ts[0], &ts[1], &ts[2]);
        for (int a = 0; a < 3; a++)
            if (size[a] == -1)
                size[a] = ts[a];
    }
}

// Gives 1 when the box is complete, 2 when part of it is loaded and 0 when nothing is. Cleaning
// first makes a finished load whose origin was just changed report 0 rather than 1.
int ztTexLoad::getStatus()
{
    if (dirty)
        qv_clean();
    if (completed)
        return 1;
    return loadedTexels > 0 ? 2 : 0;
}

// ---------------------------------------------------------------- apply

int ztTexLoad::apply()
{
    // The list receives this object's address, not its settings, so the object must outlive the
    // list's use of it.
    if (qvListOpen()) {
        if (refMode)
            ztCurDList->qv_recordReferenced(DL_APPLYTLOAD, this, 0);
        else
            ztCurDList->qv_recordPointer(DL_APPLYTLOAD, this);
    } else {
        qv_apply();
    }
    // The result is 0 whatever happened; getStatus tells how far the load has got.
    return 0;
}

int ztTexLoad::apply(int n)
{
    if (qvListOpen()) {
        ztDispList *dl = ztCurDList;
        dl->qv_forceCmdFit(3);
        if (refMode) {
            dl->qv_recordReferenced(DL_APPLYTLOAD_PARTIAL, this, n);
        } else {
            dl->qv_cmd(DL_APPLYTLOAD_PARTIAL);
            dl->qv_appendPointer(this);
            dl->qv_appendI32(n);
            dl->qv_endCmd();
        }
    } else {
        qv_apply(n);
    }
    return 0;
}

int ztTexLoad::qv_apply()
{
    // Has to come before the product, which would otherwise use sizes of -1.
    if (dirty)
        qv_clean();
    // The whole box (a box too large for any texture is refused there).
    long long n;
    // A 64 x 64 x 1 box asks for 4096 texels. Asking for the whole box after a partial apply is
    // harmless, as transfer stops at the end of the box.
    if (__builtin_mul_overflow((long long)size[0] * size[1], (long long)size[2], &n))
        n = INT_MAX;
    return qv_apply(n < 0 ? 0 : (n > INT_MAX ? INT_MAX : (int)n));
}

bool ztTexLoad::boxInside(const ztImageTile *tile) const
{
    int o[3], s[3];
    tile->getOrigin(&o[0], &o[1], &o[2]);
    tile->getSize(&s[0], &s[1], &s[2]);
    // The end is exclusive: in a tile at 0 of size 256, a box at 200 may be 56 wide but not 57.
    // The sums are 64-bit so that large origins cannot wrap.
    for (int a = 0; a < 3; a++)
        if (srcOrg[a] < o[a] || (long long)srcOrg[a] + size[a] > (long long)o[a] + s[a])
            return false;
    return true;
}

// A tile holding the box: the source tile's copy moved to the tile of
// the same image that holds the source origin (same tile size), which
// reads its own texels: its file tile (and tile index) move with it, so
// it reads the tile at that place of the file, or of the file its file
// name function names. NULL (with a warning) when the texels cannot be
// placed.
ztImageTile *ztTexLoad::scratchTile(ztImageTile *tile)
{
    int o[3], s[3], ft[3], nft[3], idx[3];
    tile->getOrigin(&o[0], &o[1], &o[2]);
    tile->getSize(&s[0], &s[1], &s[2]);
    tile->getFileTile(&ft[0], &ft[1], &ft[2]);
    tile->getNumFileTiles(&nft[0], &nft[1], &nft[2]);
    tile->getTileIndex(&idx[0], &idx[1], &idx[2]);
    const bool named = tile->getFileNameFunc() != NULL;
    int org[3];
    for (int a = 0; a < 3; a++) {
        bool ok = s[a] > 0 && nft[a] > 0;
        if (ok) {
            // Worked on one axis: with a tile of size 256 at 256 and a source origin of 600, first
            // is 512, d is 256 and step is 1, so the copy stands one tile further along.
            const long long first = floorTo(srcOrg[a], s[a]);
            const long long d = first - o[a];
            const long long step = d / s[a];
            const long long index = idx[a] + step;
            // With a file name function the tile index runs on across files, and its remainder
            // picks the tile inside one: index 5 with 4 tiles per file is file tile 1. Without
            // one, the step must stay inside the same file.
            const long long inFile = named ? floorMod(index, nft[a]) : ft[a] + step;
            // A remainder in d means the tile does not sit on the grid of its own size, so no
            // whole number of steps reaches the box. first needs no upper test, since it never
            // exceeds srcOrg.
            ok = d % s[a] == 0 && first >= INT_MIN && index >= INT_MIN && index <= INT_MAX &&
                 inFile >= 0 && inFile < nft[a];
            org[a] = (int)first;
            idx[a] = (int)index;
            ft[a] = (int)inFile;
        }
        if (!ok) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "ztTexLoad %p - texels at (%d,%d,%d) lie in no tile of file %s; nothing "
                     "loaded",
                     (void *)this, srcOrg[0], srcOrg[1], srcOrg[2], tile->getFileName());
            return NULL;
        }
    }
    ztImageTile *scratch = new (getArena()) ztImageTile;
    if (scratch == NULL)
        return NULL;
    // This reference passes to the caller, who gives it up through releaseScratch.
    scratch->ref();
    // The copy comes first so that the place set below replaces the source tile's, and load comes
    // last because it reads from that place.
    scratch->copy(tile);
    scratch->setOrigin(org[0], org[1], org[2]);
    scratch->setTileIndex(idx[0], idx[1], idx[2]);
    scratch->setFileTile(ft[0], ft[1], ft[2]);
    scratch->setImageCache(tile->getImageCache());
    scratch->setFileNameFunc(tile->getFileNameFunc());
    scratch->load();
    return scratch;
}

namespace {

// A scratch tile goes once the transfer is done: its memory back to the
// memory queue (when it uses one), its reference on that queue, then the
// tile (a read still queued keeps it until served).
void releaseScratch(ztImageTile *scratch)
{
    if (scratch == NULL)
        return;
    // The memory goes while the tile still has its queue to return it to.
    scratch->setMem(NULL);
    scratch->setMemQueue(NULL);
    scratch->unrefDelete();
}

} // namespace

// Loads up to n more texels. The checks run from destination to source, and each refusal returns
// before transfer touches OpenGL or the progress, so a corrected load can simply be applied again.
int ztTexLoad::qv_apply(int n)
{
    if (dirty)
        qv_clean();
    ztTexture *tex = asTexture(dst);
    if (dstType != ZTTLOAD_DST_TEXTURE || (dst != NULL && tex == NULL)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Illegal DEST on ztTexLoad - %p\n", (void *)this);
        return 0;
    }
    if (tex == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Null destination for ztTexLoad - %p\n",
                 (void *)this);
        return 0;
    }
    // The box must lie in the destination level (a size still -1 has no
    // source tile, refused below).
    int lvl[3];
    // Tested before the shift below, since shifting an int by a negative count or by its full
    // width is undefined.
    const bool level = dstLevel >= 0 && dstLevel < 31;
    bool fits = level;
    for (int a = 0; a < 3; a++) {
        lvl[a] = level ? tex->size[a] >> dstLevel : 0;
        // Mipmap sizes stop at 1: a 256 x 64 texture at level 7 is 2 x 1, not 2 x 0.
        if (lvl[a] < 1)
            lvl[a] = 1;
        fits = fits && dstOrg[a] >= 0 && size[a] >= -1 &&
               (long long)dstOrg[a] + size[a] <= lvl[a];
    }
    if (!fits) {
        dstTooLarge(dstOrg, size, lvl);
        return 0;
    }
    ztImageTile *tile = asTile(src);
    if (srcType != ZTTLOAD_SRC_IMAGETILE || (src != NULL && tile == NULL)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Illegal SOURCE on ztTexLoad - %p\n",
                 (void *)this);
        return 0;
    }
    if (tile == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Null source for ztTexLoad - %p\n", (void *)this);
        return 0;
    }
    ztImageTile *scratch = NULL;
    if (!boxInside(tile)) {
        int o[3], s[3];
        tile->getOrigin(&o[0], &o[1], &o[2]);
        tile->getSize(&s[0], &s[1], &s[2]);
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "Source Tile (%d,%d,%d) of size (%d,%d,%d) Does not contain (%d,%d,%d) to "
                 "(%d,%d,%d)\nAttempting to clone tile and load data",
                 o[0], o[1], o[2], s[0], s[1], s[2], srcOrg[0], srcOrg[1], srcOrg[2], size[0],
                 size[1], size[2]);
        scratch = scratchTile(tile);
        if (scratch == NULL)
            return 0;
        // The copy covers a single tile, so a box that crosses a tile edge still fails: with tiles
        // of 256, texels 200 to 300 fit in neither neighbour.
        if (!boxInside(scratch)) {
            int so[3];
            scratch->getOrigin(&so[0], &so[1], &so[2]);
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "Load (%d,%d,%d) of size (%d,%d,%d)\nTile Org = (%d,%d,%d) size "
                     "(%d,%d,%d)Invalid Load Tile: tile src (%lld,%lld,%lld)is larger than src "
                     "image (%d,%d,%d)",
                     srcOrg[0], srcOrg[1], srcOrg[2], size[0], size[1], size[2], so[0], so[1],
                     so[2], s[0], s[1], s[2], (long long)srcOrg[0] + size[0],
                     (long long)srcOrg[1] + size[1], (long long)srcOrg[2] + size[2], s[0], s[1],
                     s[2]);
            releaseScratch(scratch);
            return 0;
        }
        tile = scratch;
    }
    transfer(tile, tex, n);
    // Only after transfer, which reads the scratch tile's memory; does nothing when no scratch
    // tile was made.
    releaseScratch(scratch);
    return 0;
}

// Formats and binds the texture, then copies texels [loaded, loaded + n)
// of the box, in rows (s fastest, then t, then r).
bool ztTexLoad::transfer(ztImageTile *tile, ztTexture *tex, long long n)
{
    ztGeoState *g = ztCurGState;
    if (g == NULL || ztCurState == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztTexLoad %p - no current graphics state; nothing loaded", (void *)this);
        return false;
    }
    int o[3], ts[3];
    tile->getOrigin(&o[0], &o[1], &o[2]);
    tile->getSize(&ts[0], &ts[1], &ts[2]);
    const long long ms = tile->getMemImageTexelSize();
    long long usable = 0;
    const unsigned char *base = tile->qv_texelBase(&usable);
    const long long total = (long long)size[0] * size[1] * size[2];
    // The box's first and one-past-last bytes in the tile's memory.
    const long long bs = srcOrg[0] - o[0], bt = srcOrg[1] - o[1], br = srcOrg[2] - o[2];
    // Byte offset by the tile's own strides: a box 16 texels across and 8 rows down a 256-wide
    // tile of 4-byte texels starts at (8 * 256 + 16) * 4 = 8256.
    const long long first = ((br * ts[1] + bt) * ts[0] + bs) * ms;
    // One past the last byte read, not first plus the box's bytes, because the rows of the box lie
    // a tile width apart. With 32 x 32 x 1 texels the example above ends at (39 * 256 + 48) * 4 =
    // 40128.
    const long long end =
        total == 0 ? first
                   : (((br + size[2] - 1) * ts[1] + bt + size[1] - 1) * ts[0] + bs + size[0]) * ms;
    if (total > 0 && (base == NULL || end > usable)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztTexLoad %p - source tile %s holds %lld bytes of texels, fewer than the %lld "
                 "the load reads; nothing loaded",
                 (void *)this, tile->getFileName(), base ? usable : 0LL, end);
        return false;
    }
    // glTexSubImage writes only into levels already defined, so a changed texture is formatted
    // before it is bound and measured.
    if (_ztSharedIsDirty(tex->glId, tex->changeCount))
        tex->qv_format(-1, ZTTEX_LEVEL_ALL);
    const bool wasCurrent = g->texture == tex;
    tex->qv_bind(tex->glId, g, NULL);
    // A load applied again after it completed starts over (a refused apply
    // leaves it as it was).
    long long k = completed ? 0 : loadedTexels;
    // Clamped to the box: with 4000 of 4096 texels loaded, n = 200 stops at 4096. An n of zero or
    // less leaves nothing to copy.
    const long long stop = n < total - k ? k + n : total;
    const int target = tex->qv_getBindTarget();
    // The level as OpenGL holds it (its texels may differ from the
    // texture's size: a border, a level image of its own). Levels beyond
    // those OpenGL can hold are not asked about (asking is an error): they
    // are not defined.
    GLint held[3] = {0, 1, 1}, border = 0;
    if (target != 0 && dstLevel <= qvTex::topLevel(target)) {
        glGetTexLevelParameteriv((GLenum)target, dstLevel, GL_TEXTURE_WIDTH, &held[0]);
        glGetTexLevelParameteriv((GLenum)target, dstLevel, GL_TEXTURE_HEIGHT, &held[1]);
        glGetTexLevelParameteriv((GLenum)target, dstLevel, GL_TEXTURE_DEPTH, &held[2]);
        glGetTexLevelParameteriv((GLenum)target, dstLevel, GL_TEXTURE_BORDER, &border);
    }
    bool refused = false;
    // Zero width is what OpenGL reports for an undefined level, and also the starting value when
    // the level was not asked about.
    if (k < stop && held[0] <= 0) {
        refused = true;
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztTexLoad %p - level %d of texture %s is not defined; nothing loaded",
                 (void *)this, dstLevel, qvTex::printName(tex));
    } else if (k < stop) {
        // OpenGL takes texels up to its size less the border on the axes
        // of the target.
        const int axes = target == GL_TEXTURE_1D ? 1 : (target == GL_TEXTURE_2D ? 2 : 3);
        int room[3];
        for (int a = 0; a < 3; a++) {
            // The held width counts the border on both sides, while offsets start at the first
            // interior texel: 66 with a border of 1 leaves room up to 65. Axes the target lacks
            // have room for one texel.
            room[a] = a < axes ? held[a] - border : 1;
            if ((long long)dstOrg[a] + size[a] > room[a])
                refused = true;
        }
        if (refused)
            dstTooLarge(dstOrg, size, room);
    }
    if (refused) {
        // The bind above displaced the texture the state named, so the state must not go on
        // claiming it is bound.
        if (!wasCurrent)
            g->texture = NULL;
        return false;
    }
    const double start = ztCurTexLoadStats != NULL ? ztGetTime() : 0.0;
    const long long from = k;
    const GLenum format = qvTex::memFormatGL(tile->getMemImageFormat());
    const GLenum type = (GLenum)tile->getMemImageType();
    {
        // Lives for the copying loop only. Rows in memory are as wide as the tile, not the box,
        // which matters as soon as one call moves several rows.
        qvTex::UnpackRows rows(ts[0], 0, 0, ts[1]);
        const long long w = size[0], plane = (long long)size[0] * size[1];
        while (k < stop) {
            // Splits the running count into slice, row and column: in a box 100 x 50 x 2, texel
            // 5230 is r = 1, t = 2, s = 30. The divisors cannot be zero here, since k < stop needs
            // a box with texels in it.
            const int r = (int)(k / plane), t = (int)(k % plane / w), s = (int)(k % w);
            int runW, runH;
            // Takes a piece of a row when starting inside one or when less than a row is left,
            // else as many whole rows as the slice still has. At width 100, going from 30 to 350
            // takes 70 texels, two full rows, then 50.
            if (s != 0 || stop - k < w) {
                runW = (int)(w - s < stop - k ? w - s : stop - k);
                runH = 1;
            } else {
                runW = (int)w;
                runH = (int)((stop - k) / w < size[1] - t ? (stop - k) / w : size[1] - t);
            }
            const unsigned char *at =
                base + first + (((long long)r * ts[1] + t) * ts[0] + s) * ms;
            const int x = dstOrg[0] + s, y = dstOrg[1] + t, z = dstOrg[2] + r;
            if (target == GL_TEXTURE_1D)
                glTexSubImage1D(GL_TEXTURE_1D, dstLevel, x, runW, format, type, at);
            else if (target == GL_TEXTURE_2D)
                glTexSubImage2D(GL_TEXTURE_2D, dstLevel, x, y, runW, runH, format, type, at);
            else if (target == GL_TEXTURE_3D)
                glTexSubImage3D(GL_TEXTURE_3D, dstLevel, x, y, z, runW, runH, 1, format, type,
                                at);
            k += (long long)runW * runH;
        }
    }
    loadedTexels = (int)k;
    // An empty box counts as complete at once, since k and total are both 0.
    completed = k == total ? 1 : 0;
    // The texture-load statistics: the box when loaded whole, else the
    // rows of box width the texels moved would fill.
    if (ztCurTexLoadStats != NULL && k > from) {
        const long long moved = k - from;
        const int w = (int)(moved < size[0] ? moved : size[0]);
        const bool whole = moved == total;
        // A partial load is rounded up to whole rows: 250 texels moved at box width 100 are
        // recorded as 100 x 3.
        qvStatsRecordTexLoad(w, whole ? size[1] : (int)((moved + w - 1) / w),
                             whole ? size[2] : 1, (float)((ztGetTime() - start) * 1000.0));
    }
    if (!wasCurrent)
        g->texture = NULL;
    return true;
}

// ---------------------------------------------------------------- object operations

int ztTexLoad::compare(const ztMemory *other) const
{
    int c = ztObject::parentCompare(other);
    if (c != 0)
        return c;
    const ztTexLoad *o = (const ztTexLoad *)other;
    // The order of the entries is the order of significance, and both arrays must list the same
    // members in step. Progress is left out, so two loads with equal settings match however far
    // each has got; src and dst compare by address.
    const long long a[] = {srcOrg[0], srcOrg[1], srcOrg[2], srcLevel, dstOrg[0], dstOrg[1],
                           dstOrg[2], dstLevel, srcType, dstType, size[0], size[1], size[2],
                           frame, mode2, mode4, (long long)(intptr_t)src,
                           (long long)(intptr_t)dst, refMode};
    const long long b[] = {o->srcOrg[0], o->srcOrg[1], o->srcOrg[2], o->srcLevel,
                           o->dstOrg[0], o->dstOrg[1], o->dstOrg[2], o->dstLevel,
                           o->srcType, o->dstType, o->size[0], o->size[1], o->size[2],
                           o->frame, o->mode2, o->mode4, (long long)(intptr_t)o->src,
                           (long long)(intptr_t)o->dst, o->refMode};
    for (size_t i = 0; i < sizeof a / sizeof a[0]; i++)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

int ztTexLoad::copy(const ztMemory *from)
{
    int c = ztObject::parentCopy(from, 1);
    if (c != 2)
        return c;
    const ztTexLoad *s = (const ztTexLoad *)from;
    set3(srcOrg, s->srcOrg[0], s->srcOrg[1], s->srcOrg[2]);
    srcLevel = s->srcLevel;
    set3(dstOrg, s->dstOrg[0], s->dstOrg[1], s->dstOrg[2]);
    dstLevel = s->dstLevel;
    srcType = s->srcType;
    dstType = s->dstType;
    set3(size, s->size[0], s->size[1], s->size[2]);
    // Progress and pending dirty bits come along, so a copy of a half-finished load carries on at
    // the same texel, into the same destination object.
    loadedTexels = s->loadedTexels;
    completed = s->completed;
    dirty = s->dirty;
    frame = s->frame;
    mode2 = s->mode2;
    mode4 = s->mode4;
    refMode = s->refMode;
    src = s->src;
    dst = s->dst;
    return 1;
}

int ztTexLoad::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    if (file == NULL)
        file = stderr;
    if (prefix == NULL)
        prefix = "";
    fprintf(file, "%sztTexLoad: %p\n", prefix, (const void *)this);
    fprintf(file, "%sztTexLoad: completed = %d (%d)\n", prefix, completed, loadedTexels);
    fprintf(file, "%sztTexLoad: load frame = %d\n", prefix, frame);
    fprintf(file, "%sztTexLoad: source = %p, sourceLevel = %d\n", prefix, src, srcLevel);
    fprintf(file, "%sztTexLoad: dst = %p, dstLevel = %d\n", prefix, dst, dstLevel);
    // Shows the stored sizes without cleaning, so an axis may still read -1.
    fprintf(file, "%sztTexLoad: size = (%d,%d,%d)\n", prefix, size[0], size[1], size[2]);
    fprintf(file, "%sztTexLoad: srcOrg = (%d,%d,%d)\n", prefix, srcOrg[0], srcOrg[1], srcOrg[2]);
    fprintf(file, "%sztTexLoad: dstOrg = (%d,%d,%d)\n", prefix, dstOrg[0], dstOrg[1], dstOrg[2]);
    return 1;
}
