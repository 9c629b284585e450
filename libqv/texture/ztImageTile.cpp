// Image tiles: blocks of texels in aligned memory, read from tile files at
// once or through read queues that the caller serves.
#include <ztImageTile.h>
#include <ztList.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztShims.h>

#include "runtime/classes.h"
#include "runtime/queueheld.h"
#include "texture/triples.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

ztType *ztImageTile::classType = NULL;

extern "C" {
ZTDLLEXPORT ztQueue *ztCurReadQueue = NULL;
ZTDLLEXPORT long long _ztImageTile_totalBytes = 0;
}

namespace {

// A read queue destroyed with this tile still queued: the reference the
// load took goes back, and so does the load unless the tile has since
// turned to another read queue, which its latest load went to.
void giveBackQueued(void *element)
{
    ztImageTile *tile = (ztImageTile *)element;
    if (tile->getReadQueue() == NULL)
        tile->qv_cancelLoad();
    ztMemory::unrefDelete(tile);
}

} // namespace

void ztImageTile::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_IMAGE_TILE);
    qv_setQueueHeldRelease(sortFunc, giveBackQueued);
}

QV_CLASS_INIT(QV_CLASS_IMAGE_TILE, ztImageTile::init)

using qvTex::get3;
using qvTex::set3;

namespace {

const int kAllDirty = 0x1ff;

bool countingBytes() { return ztGetNotifyLevel() > ZT_NFY_INFO; }

void totalLine()
{
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "*** Total ztImageTile Mem Bytes = %f MB ***",
             (double)_ztImageTile_totalBytes / (1024.0 * 1024.0));
}

// Copies a name of at most ZT_MAXSTRING - 1 characters into `field`; a
// longer one is refused with `warning`.
void copyName(char *field, const char *value, const char *warning)
{
    if (value == NULL) {
        field[0] = '\0';
        return;
    }
    if (strlen(value) >= ZT_MAXSTRING) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, warning, value);
        return;
    }
    strcpy(field, value);
}

// Releases an object reference the tile held.
void release(void *obj)
{
    if (obj != NULL)
        ztMemory::unrefDelete(obj);
}

// Swaps a held reference: the new object is referenced first.
template <typename T> void hold(T *&field, T *value)
{
    if (value != NULL)
        ztMemory::ref(value);
    T *old = field;
    field = value;
    release(old);
}

int cmp(long long a, long long b) { return a < b ? -1 : (a > b ? 1 : 0); }
int cmp(const void *a, const void *b) { return cmp((long long)(intptr_t)a, (long long)(intptr_t)b); }

// a * b when it fits an int64_t and neither is negative, else -1.
long long mulChecked(long long a, long long b)
{
    long long r;
    if (a < 0 || b < 0 || __builtin_mul_overflow(a, b, &r))
        return -1;
    return r;
}

long long addChecked(long long a, long long b)
{
    long long r;
    if (a < 0 || b < 0 || __builtin_add_overflow(a, b, &r))
        return -1;
    return r;
}

} // namespace

// ---------------------------------------------------------------- construction

ztImageTile::ztImageTile()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    set3(size, 128, 128, 1);
    memFormat = GL_RGB;
    memType = GL_UNSIGNED_BYTE;
    unalignedMem = alignedMem = NULL;
    alignment = getpagesize();
    lockFlag = 1;
    pinned = 0;
    useMemQueue = 1;
    memSize = 0;
    texelsToLoad = validTexels = valid = 0;
    readQueue = memQueue = NULL;
    defaultTile = NULL;
    dirty = kAllDirty;
    set3(origin, 0, 0, 0);
    fileFormat = GL_RGB;
    fileType = GL_UNSIGNED_BYTE;
    set3(fileTile, 0, 0, 0);
    set3(numFileTiles, 1, 1, 1);
    fileName[0] = name[0] = '\0';
    readFunc = ReadDirect;
    headerOffset = 0;
    defaultTileMode = 0;
    priority = 0;
    cleanInProgress = 0;
    imageCache = NULL;
    fileNameFunc = NULL;
    set3(tileIndex, 0, 0, 0);
}

ztImageTile::~ztImageTile()
{
    release(readQueue);
    readQueue = NULL;
    release(defaultTile);
    defaultTile = NULL;
    void *block = unalignedMem;
    if (pinned)
        munpin(alignedMem, (size_t)getTotalBytes());
    unalignedMem = alignedMem = NULL;
    release(block);
}

// ---------------------------------------------------------------- geometry

void ztImageTile::setSize(int s, int t, int r)
{
    // Texel counts are ints: a tile holds at most INT_MAX texels.
    long long texels;
    if (s < 0 || t < 0 || r < 0 || __builtin_mul_overflow((long long)s * t, r, &texels) ||
        texels > INT_MAX) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztImageTile::setSize() - size (%d,%d,%d) refused",
                 s, t, r);
        return;
    }
    set3(size, s, t, r);
    setDirty(ZTIT_DIRTY_SIZE);
}

void ztImageTile::getSize(int *s, int *t, int *r) const { get3(size, s, t, r); }

void ztImageTile::setOrigin(int s, int t, int r)
{
    set3(origin, s, t, r);
    setDirty(ZTIT_DIRTY_ORIGIN);
}

void ztImageTile::getOrigin(int *s, int *t, int *r) const { get3(origin, s, t, r); }
void ztImageTile::setFileTile(int s, int t, int r) { set3(fileTile, s, t, r); }
void ztImageTile::getFileTile(int *s, int *t, int *r) const { get3(fileTile, s, t, r); }
void ztImageTile::setNumFileTiles(int s, int t, int r) { set3(numFileTiles, s, t, r); }
void ztImageTile::getNumFileTiles(int *s, int *t, int *r) const { get3(numFileTiles, s, t, r); }
void ztImageTile::setTileIndex(int s, int t, int r) { set3(tileIndex, s, t, r); }
void ztImageTile::getTileIndex(int *s, int *t, int *r) const { get3(tileIndex, s, t, r); }

// ---------------------------------------------------------------- formats

void ztImageTile::setMemImageFormat(int format)
{
    memFormat = format;
    setDirty(ZTIT_DIRTY_MEMFORMAT);
}

void ztImageTile::setMemImageType(int type)
{
    memType = type;
    setDirty(ZTIT_DIRTY_MEMFORMAT);
}

void ztImageTile::setFileImageFormat(int format)
{
    fileFormat = format;
    setDirty(ZTIT_DIRTY_FILEFORMAT);
}

void ztImageTile::setFileImageType(int type)
{
    fileType = type;
    setDirty(ZTIT_DIRTY_FILEFORMAT);
}

int ztImageTile::getNumImageComponents() const
{
    switch (memFormat) {
    case GL_RGB: case 3: return 3;
    case GL_LUMINANCE: case 1: return 1;
    case GL_LUMINANCE_ALPHA: case 2: return 2;
    default: return 4;
    }
}

int ztImageTile::texelSize(int format, int type)
{
    // A packed type: one word holds the texel.
    switch (type) {
    case GL_UNSIGNED_BYTE_3_3_2: case GL_UNSIGNED_BYTE_2_3_3_REV:
        return 1;
    case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_5_6_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_SHORT_1_5_5_5_REV:
        return 2;
    case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_8_8_8_8_REV: case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_10F_11F_11F_REV: case GL_UNSIGNED_INT_5_9_9_9_REV:
    case GL_UNSIGNED_INT_24_8:
        return 4;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
        return 8;
    default:
        break;
    }
    int component = 1;
    switch (type) {
    case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_HALF_FLOAT: component = 2; break;
    case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: component = 4; break;
    default: break;
    }
    int count;
    switch (format) {
    case GL_RGB: case 3: count = 3; break;
    case GL_LUMINANCE: case 0: case 1: count = 1; break;
    case GL_LUMINANCE_ALPHA: case 2: count = 2; break;
    default: count = 4; break;
    }
    return component * count;
}

// ---------------------------------------------------------------- sizes and state

long long ztImageTile::getNumTexels() const
{
    return (long long)size[0] * (long long)size[1] * (long long)size[2];
}

long long ztImageTile::getTotalBytes() const
{
    return getNumTexels() * getMemImageTexelSize();
}

long long ztImageTile::getValidBytes() const
{
    return (long long)validTexels * getMemImageTexelSize();
}

void ztImageTile::setValidTexels(int n)
{
    validTexels = n;
    if (n == getNumTexels())
        valid = 1;
}

// Bytes from the aligned texels to the end of the memory block.
long long ztImageTile::usableBytes() const
{
    if (alignedMem == NULL)
        return 0;
    long long skip = (char *)alignedMem - (char *)unalignedMem;
    return memSize > skip ? memSize - skip : 0;
}

// ---------------------------------------------------------------- memory

void ztImageTile::setMemInfo(int alignment, int lock)
{
    if (alignment < 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztImageTile::setMemInfo() - alignment %d refused", alignment);
        return;
    }
    this->alignment = alignment;
    lockFlag = lock;
    setDirty(ZTIT_DIRTY_SIZE);
}

void ztImageTile::getMemInfo(int *alignment, int *lock) const
{
    if (alignment)
        *alignment = this->alignment;
    if (lock)
        *lock = lockFlag;
}

void ztImageTile::qv_alignAndLockMem()
{
    if (pinned) {
        munpin(alignedMem, (size_t)getTotalBytes());
        pinned = 0;
    }
    if (unalignedMem == NULL) {
        alignedMem = NULL;
        return;
    }
    uintptr_t at = (uintptr_t)unalignedMem;
    alignedMem = (void *)(at + (uintptr_t)alignment - at % (uintptr_t)alignment);
    if (lockFlag) {
        if (mpin(alignedMem, (size_t)getTotalBytes()) != 0)
            ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY,
                     "Problem pinning memory - %p - errno=%d", alignedMem, errno);
        else
            pinned = 1;
    }
}

// The old block goes to the memory queue (when the tile uses one) or is
// released. A block another holder still references is only released: in
// the queue it would be handed to the next tile while its holder uses it.
// A block the queue cannot take is freed.
void ztImageTile::giveUpMem()
{
    if (pinned) {
        munpin(alignedMem, (size_t)getTotalBytes());
        pinned = 0;
    }
    void *old = unalignedMem;
    unalignedMem = alignedMem = NULL;
    memSize = 0;
    if (old == NULL)
        return;
    // A queue that cannot grow to take the block: the block is freed.
    if (memQueue != NULL && useMemQueue && ztMemory::getRef(old) <= 1 &&
        memQueue->insert(old) >= 0) {
        ztMemory::unref(old);
        return;
    }
    ztMemory::unrefDelete(old);
}

namespace {

// Usable bytes of a block: `usable`, never more than the block holds (< 0:
// all of it).
long long usableOf(void *block, long long usable)
{
    const long long real = block ? (long long)ztMemory::getSize(block) : 0;
    return usable < 0 || usable > real ? real : usable;
}

} // namespace

// Installs a block the tile already holds a reference on.
bool ztImageTile::installMem(void *block, long long usable)
{
    unalignedMem = block;
    memSize = usableOf(block, usable);
    qv_alignAndLockMem();
    setDirty(ZTIT_DIRTY_MEM);
    return true;
}

void ztImageTile::qv_setMem(void *block, long long usable)
{
    if (block == unalignedMem) {
        // The same block: only a usable size given anew changes.
        if (block != NULL && usable >= 0)
            memSize = usableOf(block, usable);
        return;
    }
    if (block != NULL && ztMemory::getMemory(block) == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztImageTile::setMem() - %p is not a memory block; ignored", block);
        return;
    }
    if (block != NULL)
        ztMemory::ref(block);
    giveUpMem();
    installMem(block, usable);
}

void ztImageTile::setMem(void *block, int nbytes) { qv_setMem(block, nbytes < 0 ? 0 : nbytes); }

void ztImageTile::setMem(void *block) { qv_setMem(block, -1); }

void ztImageTile::setMemQueue(ztQueue *queue) { hold(memQueue, queue); }

void ztImageTile::setReadQueue(ztQueue *queue)
{
    if (queue == (ztQueue *)(intptr_t)-1)
        queue = NULL;
    if (queue == readQueue)
        return;
    hold(readQueue, queue);
    if (readQueue != NULL)
        readQueue->setSortFunc(sortFunc);
}

void ztImageTile::setDefaultTile(ztImageTile *tile) { hold(defaultTile, tile); }

// ---------------------------------------------------------------- names

void ztImageTile::setName(const char *value)
{
    copyName(name, value, "ztImageTile::setName - name %s longer than ZT_MAXSTRING - ignored");
    setDirty(ZTIT_DIRTY_NAME);
}

void ztImageTile::setFileName(const char *value)
{
    copyName(fileName, value,
             "ztImageTile::setFileName - filename %s longer than ZT_MAXSTRING - ignored");
    setDirty(ZTIT_DIRTY_FILENAME);
}

void ztImageTile::setHeaderOffset(int bytes)
{
    if (bytes < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztImageTile::setHeaderOffset() - header offset %d refused", bytes);
        return;
    }
    headerOffset = bytes;
}

void ztImageTile::setReadFunc(ztImageTileReadFuncType fn)
{
    readFunc = fn;
    setDirty(ZTIT_DIRTY_READFUNC);
}

// ---------------------------------------------------------------- texels

// Bytes from the tile's first texel to texel (s, t, r) of the image;
// LLONG_MIN when the texel lies too far off for an offset.
long long ztImageTile::texelOffset(int s, int t, int r) const
{
    long long off;
    if (__builtin_mul_overflow((long long)r - origin[2], (long long)size[1], &off) ||
        __builtin_add_overflow(off, (long long)t - origin[1], &off) ||
        __builtin_mul_overflow(off, (long long)size[0], &off) ||
        __builtin_add_overflow(off, (long long)s - origin[0], &off) ||
        __builtin_mul_overflow(off, (long long)getMemImageTexelSize(), &off))
        return LLONG_MIN;
    return off;
}

void *ztImageTile::getSubTile(int s, int t, int r) const
{
    const long long off = texelOffset(s, t, r);
    if (alignedMem == NULL || off == LLONG_MIN)
        return NULL;
    // Unchecked: an address outside the tile for a texel outside it.
    return (void *)((uintptr_t)alignedMem + (uintptr_t)off);
}

void *ztImageTile::getValidSubTile(int s, int t, int r)
{
    // Nothing serves a queue behind the caller's back: a pending read is
    // done now (a queued element left behind only gives its reference
    // back when served).
    if (!valid && texelsToLoad > 0)
        qv_load();
    if (valid)
        return getSubTile(s, t, r);
    if (defaultTileMode > 0 && defaultTile != NULL && defaultTile->alignedMem != NULL &&
        texelsToLoad == 0) {
        // This tile's offset into the default tile, which must hold the
        // texel.
        const long long off = texelOffset(s, t, r);
        if (off >= 0 && off + getMemImageTexelSize() <= defaultTile->usableBytes())
            return (char *)defaultTile->alignedMem + off;
    }
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Giving up on tile read of tile %s - %d %d %d",
             fileName, s, t, r);
    return NULL;
}

const unsigned char *ztImageTile::qv_texelBase(long long *usable)
{
    if (!valid && texelsToLoad > 0)
        qv_load();
    const ztImageTile *from = this;
    if (!valid && defaultTileMode > 0 && defaultTile != NULL &&
        defaultTile->alignedMem != NULL && texelsToLoad == 0)
        from = defaultTile;
    // Texels are only what was read: the memory after them was never
    // written (or holds texels of the block's previous tile).
    const long long all = from->usableBytes();
    const long long read = from->getValidBytes();
    *usable = from->valid ? all : (read < all ? read : all);
    return (const unsigned char *)from->alignedMem;
}

// ---------------------------------------------------------------- loading

int ztImageTile::load() { return load((int)(getNumTexels() > INT_MAX ? INT_MAX : getNumTexels())); }

int ztImageTile::load(int n)
{
    if (n <= 0)
        n = (int)(getNumTexels() > INT_MAX ? INT_MAX : getNumTexels());
    texelsToLoad = n;
    if (readQueue == NULL)
        return qv_load();
    ref();
    if (readQueue->insert(this) >= 0)
        return 0;
    // The queue could not grow to take the load (it said so): its
    // reference goes back and the tile is read now, as without a queue.
    unref();
    return qv_load();
}

int ztImageTile::load(const char *file)
{
    setFileName(file);
    return load();
}

int ztImageTile::load(const char *file, int n)
{
    setFileName(file);
    return load(n);
}

int ztImageTile::qv_load()
{
    if (dirty)
        qv_clean();
    long long total = getNumTexels();
    int count = texelsToLoad > 0 ? texelsToLoad : (int)(total > INT_MAX ? INT_MAX : total);
    int got = readFunc ? readFunc(this, count) : 0;
    if (got < 0)
        got = 0;
    if (got > count)
        got = count;
    validTexels += got;
    valid = validTexels == total ? 1 : 0;
    texelsToLoad = 0;
    return validTexels;
}

void ztImageTile::qv_clean()
{
    validTexels = 0;
    valid = 0;
    // The texels start at the alignment in force (copy may have changed
    // it), and the block must hold every texel from there.
    if (unalignedMem != NULL)
        qv_alignAndLockMem();
    const long long total = getTotalBytes();
    if (usableBytes() < total || unalignedMem == NULL) {
        int was = test_and_set32(&cleanInProgress, 1);
        if (was != 0)
            ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
                     "starting ztImageTile::qv_clean: qv_clean_in_progress was %d, expected %d!",
                     was, 0);
        const long long needed = total + alignment;
        if (needed > (long long)ZT_MEMORY_MAX_SIZE) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztImageTile::qv_clean() - tile %s needs %lld bytes, more than a memory "
                     "block holds",
                     fileName, needed);
        } else {
            // The current block (its reference kept), a spare one from the
            // memory queue, or a new one.
            void *block = unalignedMem;
            bool held = block != NULL;
            if (held) {
                if (pinned) {
                    munpin(alignedMem, (size_t)total);
                    pinned = 0;
                }
                unalignedMem = alignedMem = NULL;
                memSize = 0;
            } else if (memQueue != NULL && useMemQueue) {
                block = memQueue->attemptRemove();
            }
            // Growing a block deletes it: one that another holder also
            // references is let go of instead, and a new one taken.
            if (block != NULL && (long long)ztMemory::getSize(block) < needed &&
                ztMemory::getRef(block) > (held ? 1 : 0)) {
                if (held)
                    ztMemory::unrefDelete(block);
                block = NULL;
                held = false;
            }
            if (block == NULL) {
                block = ztMemory::malloc((unsigned int)needed, getArena());
                if (block != NULL && countingBytes()) {
                    _ztImageTile_totalBytes += needed;
                    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY,
                             "ztImageTile %p - Mallocing ztImageTile Memory of size %ld",
                             (void *)this, (long)needed);
                    totalLine();
                }
            }
            if (block != NULL && (long long)ztMemory::getSize(block) < needed) {
                const long long had = ztMemory::getSize(block);
                // realloc moves the data and the count into a new block and
                // deletes the old one: the result is installed as it is.
                void *grown = ztMemory::realloc(block, (unsigned int)needed);
                if (grown != NULL) {
                    block = grown;
                    if (countingBytes()) {
                        _ztImageTile_totalBytes += needed - had;
                        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                                 "ztImageTile %p - Reallocing ztImageTile Memory of size %ld -> %ld",
                                 (void *)this, (long)had, (long)needed);
                        totalLine();
                    }
                }
            }
            if (block != NULL) {
                if (!held)
                    ztMemory::ref(block);
                installMem(block, -1);
            }
        }
        was = test_and_set32(&cleanInProgress, 0);
        if (was != 1)
            ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
                     "starting ztImageTile::qv_clean: qv_clean_in_progress was %d, expected %d!",
                     was, 1);
    }
    dirty = 0;
}

// ---------------------------------------------------------------- reading

namespace {

// Reads `bytes` at `offset` of the file into dst; answers the bytes read
// (short at the end of the file, -1 when it cannot be opened). Opening
// never waits (a pipe has no writer to wait for; it reads nothing).
long long readAt(const char *path, off_t offset, unsigned char *dst, long long bytes)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    long long done = 0;
    while (done < bytes) {
        ssize_t n = pread(fd, dst + done, (size_t)(bytes - done), offset + (off_t)done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    close(fd);
    return done;
}

} // namespace

int ztImageTile::ReadNormal(ztImageTile *tile, int n)
{
    if (tile == NULL)
        return 0;
    const int fs = tile->getFileImageTexelSize();
    const int ms = tile->getMemImageTexelSize();
    if (tile->fileNameFunc != NULL)
        tile->fileNameFunc(tile);
    if (tile->fileName[0] == '\0')
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "ztImageTile::ReadNormal(); read aborted, no filename");
    const long long texels = tile->getNumTexels();
    const long long have = tile->validTexels;
    if (fs > ms) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztImageTile::ReadNormal() - file texels of %d bytes do not fit memory texels "
                 "of %d bytes of tile %s; read refused",
                 fs, ms, tile->fileName);
        tile->defaultTileMode = 1;
        return 0;
    }
    if (n < 0 || have < 0 || have + n > texels) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztImageTile::ReadNormal() - %d texels after texel %lld do not fit tile %s of "
                 "%lld texels; read refused",
                 n, have, tile->fileName, texels);
        return 0;
    }
    const long long need = (have + n) * fs;
    if (n > 0 && (tile->alignedMem == NULL || need > tile->usableBytes())) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztImageTile::ReadNormal() - memory of tile %s holds %lld bytes, fewer than "
                 "the %lld the read needs; read refused",
                 tile->fileName, tile->usableBytes(), need);
        return 0;
    }
    // Byte offset: file texel size x (first texel of the tile + texels
    // already read) + header, in 64 bits; a position no file can have is
    // refused.
    const int *ft = tile->fileTile, *nt = tile->numFileTiles;
    long long first = mulChecked(
        addChecked(mulChecked(addChecked(mulChecked(ft[2], nt[1]), ft[1]), nt[0]), ft[0]),
        texels);
    const long long offset =
        addChecked(mulChecked(addChecked(first, have), fs), tile->headerOffset);
    if (offset < 0 || addChecked(offset, mulChecked(n, fs)) < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztImageTile::ReadNormal() - tile (%d,%d,%d) of (%d,%d,%d) in file %s has no "
                 "valid position; read refused",
                 ft[0], ft[1], ft[2], nt[0], nt[1], nt[2], tile->fileName);
        tile->defaultTileMode = 1;
        return 0;
    }
    if (n == 0)
        return 0;
    unsigned char *dst = (unsigned char *)tile->alignedMem + have * fs;
    long long got = readAt(tile->fileName, (off_t)offset, dst, (long long)n * fs);
    if (got < 0) {
        tile->defaultTileMode = 1;
        return 0;
    }
    const int read = (int)(got / fs);
    if (read < n) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Normal Read of file %s failed", tile->fileName);
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Only Read %d of %d Texels", read, n);
        tile->defaultTileMode = 1;
    }
    return read;
}

int ztImageTile::ReadDirect(ztImageTile *tile, int n) { return ReadNormal(tile, n); }

// ---------------------------------------------------------------- queues

int ztImageTile::ProcessOneRead(void *element)
{
    // The stop element is a message to the service, not a tile: nothing
    // to read.
    if (element == NULL || element == ZT_QUEUE_STOP)
        return 0;
    ztImageTile *tile = (ztImageTile *)element;
    long long bytes = 0;
    if (tile->texelsToLoad > 0) {
        tile->qv_load();
        bytes = tile->getValidBytes();
    }
    // The queue's reference: a tile only the queue still held goes now.
    ztMemory::unrefDelete(tile);
    return bytes > INT_MAX ? INT_MAX : (int)bytes;
}

void ztImageTile::sortFunc(ztQueueSortFuncData *data)
{
    if (data == NULL || data->list == NULL)
        return;
    ztList *list = data->list;
    // The stop element is no tile: it leaves the list here and comes back
    // at its end, which is served first, as the queue serves the stop
    // element before anything queued.
    int stops = 0;
    for (int i = list->getNum() - 1; i >= 0; i--) {
        void *e = list->get(i);
        if (e == ZT_QUEUE_STOP) {
            list->removeIndex(i);
            stops++;
            continue;
        }
        ztImageTile *tile = (ztImageTile *)e;
        if (tile == NULL || tile->texelsToLoad == 0) {
            list->removeIndex(i);
            release(tile);
        }
    }
    void **a = list->getArray();
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int i = 0; i + 1 < list->getNum(); i++)
            if (((ztImageTile *)a[i])->priority < ((ztImageTile *)a[i + 1])->priority) {
                void *e = a[i];
                a[i] = a[i + 1];
                a[i + 1] = e;
                swapped = true;
            }
    }
    while (stops-- > 0)
        list->add(ZT_QUEUE_STOP);
}

extern "C" ztQueue *ztGetGlobalReadQueue(void)
{
    if (ztCurReadQueue == NULL) {
        ztCurReadQueue = new ((void *)NULL) ztQueue;
        if (ztCurReadQueue == NULL)
            return NULL;
        ztCurReadQueue->addServiceProc(ztImageTile::ProcessOneRead);
        ztCurReadQueue->ref();
    }
    return ztCurReadQueue;
}

extern "C" void ztDeleteGlobalReadQueue(void)
{
    ztQueue *q = ztCurReadQueue;
    ztCurReadQueue = NULL;
    release(q);
}

// ---------------------------------------------------------------- object operations

int ztImageTile::compare(const ztMemory *other) const
{
    int c = ztObject::parentCompare(other);
    if (c != 0)
        return c;
    const ztImageTile *o = (const ztImageTile *)other;
    const long long a[] = {origin[0], origin[1], origin[2], size[0], size[1], size[2],
                           fileTile[0], fileTile[1], fileTile[2], numFileTiles[0],
                           numFileTiles[1], numFileTiles[2], fileFormat, fileType, memFormat,
                           memType, priority, valid, validTexels, texelsToLoad};
    const long long b[] = {o->origin[0], o->origin[1], o->origin[2], o->size[0], o->size[1],
                           o->size[2], o->fileTile[0], o->fileTile[1], o->fileTile[2],
                           o->numFileTiles[0], o->numFileTiles[1], o->numFileTiles[2],
                           o->fileFormat, o->fileType, o->memFormat, o->memType, o->priority,
                           o->valid, o->validTexels, o->texelsToLoad};
    for (size_t i = 0; i < sizeof a / sizeof a[0]; i++)
        if ((c = cmp(a[i], b[i])) != 0)
            return c;
    if ((c = cmp(readQueue, o->readQueue)) != 0 || (c = cmp(unalignedMem, o->unalignedMem)) != 0 ||
        (c = cmp(alignment, o->alignment)) != 0 || (c = cmp(defaultTile, o->defaultTile)) != 0 ||
        (c = cmp(defaultTileMode, o->defaultTileMode)) != 0 ||
        (c = cmp(headerOffset, o->headerOffset)) != 0 || (c = cmp(memQueue, o->memQueue)) != 0)
        return c;
    return cmp(useMemQueue, o->useMemQueue);
}

int ztImageTile::copy(const ztMemory *src)
{
    int c = ztObject::parentCopy(src, 1);
    if (c != 2)
        return c;
    const ztImageTile *s = (const ztImageTile *)src;
    texelsToLoad = validTexels = valid = 0;
    set3(size, s->size[0], s->size[1], s->size[2]);
    set3(origin, s->origin[0], s->origin[1], s->origin[2]);
    priority = s->priority;
    alignment = s->alignment;
    lockFlag = s->lockFlag;
    useMemQueue = s->useMemQueue;
    dirty = s->dirty;
    fileFormat = s->fileFormat;
    fileType = s->fileType;
    set3(fileTile, s->fileTile[0], s->fileTile[1], s->fileTile[2]);
    set3(numFileTiles, s->numFileTiles[0], s->numFileTiles[1], s->numFileTiles[2]);
    memFormat = s->memFormat;
    memType = s->memType;
    readFunc = s->readFunc;
    defaultTileMode = s->defaultTileMode;
    headerOffset = s->headerOffset;
    setReadQueue(s->readQueue);
    setMemQueue(s->memQueue);
    setDefaultTile(s->defaultTile);
    memcpy(name, s->name, sizeof name);
    memcpy(fileName, s->fileName, sizeof fileName);
    pinned = 0;
    dirty |= ZTIT_DIRTY_SIZE;
    return 1;
}

int ztImageTile::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    if (file == NULL)
        file = stderr;
    if (prefix == NULL)
        prefix = "";
    fprintf(file, "%sztImageTile: %p\n", prefix, (const void *)this);
    fprintf(file, "%sztImageTile: name = %s\n", prefix, name);
    fprintf(file, "%sztImageTile: tile origin = (%d,%d,%d)\n", prefix, origin[0], origin[1],
            origin[2]);
    fprintf(file, "%sztImageTile: tile size = (%d,%d,%d)\n", prefix, size[0], size[1], size[2]);
    fprintf(file, valid ? "%sztImageTile: image is Valid\n" : "%sztImageTile: image is NOT Valid\n",
            prefix);
    fprintf(file, "%sztImageTile: loaded texels bytes = %d\n", prefix, validTexels);
    fprintf(file, "%sztImageTile: filename = %s\n", prefix, fileName);
    fprintf(file, "%sztImageTile: origin in this file = (%d,%d,%d)\n", prefix, fileTile[0],
            fileTile[1], fileTile[2]);
    fprintf(file, "%sztImageTile: tiles in this file = (%d,%d,%d)\n", prefix, numFileTiles[0],
            numFileTiles[1], numFileTiles[2]);
    fprintf(file, "%sztImageTile: image ptr = %p\n", prefix, unalignedMem);
    fprintf(file, "%sztImageTile: default tile ptr = %p\n", prefix, (const void *)defaultTile);
    return 1;
}
