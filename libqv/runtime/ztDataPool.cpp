// Data pools held in the creating process's heap.
#include <ztDataPool.h>
#include <ztNotify.h>
#include <ztShims.h>

#include "runtime/classes.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// The record every ztDataPool object of one pool shares.
struct _ztDPoolRecord {
    char *name;
    char *path;            // "<dir>/<name>.ztdpool"; NULL after release
    void *arena;           // always the heap
    int attachCount;
    unsigned int size;     // bytes of the pool, at least the minimum
    unsigned char *memory; // size + blockHeader bytes
    size_t freePos;        // offset of the header of the next block to carve
    size_t end;            // offset one past the memory
    ulock_t lock;          // guards carving blocks and making lock cells
    int version;           // 2
};

// The header in front of every block's data.
struct _ztDPoolBlock {
    int id;
    int flags;
    unsigned int size;     // data size asked for when the block was carved
    _ztDPoolRecord *pool;
    _ztDPoolBlock *next;   // header of the following block
    ulock_t lock;          // made by the first lock of the block, or NULL
};

namespace {

// Block flag: the block's lock is held (a single process takes a block
// lock at once; the flag lets test() say whether it is taken).
constexpr int lockedFlag = 0x4;

constexpr size_t roundUp16(size_t n) { return (n + 15) & ~(size_t)15; }

constexpr size_t headerBytes = roundUp16(sizeof(_ztDPoolBlock));

// The pools alive in this process, to tell whether a data pointer handed
// to a static lock operation is a block of one of them.
std::vector<_ztDPoolRecord *> &livePools()
{
    static std::vector<_ztDPoolRecord *> pools;
    return pools;
}

std::mutex &livePoolsLock()
{
    static std::mutex lock;
    return lock;
}

// Attach addresses: the default (-1, no shared arena) and the one set.
void *const defaultAttachAddr = (void *)~(uintptr_t)0;
void *attachAddr = NULL;

std::string poolPath(const char *name)
{
    const char *dir = getenv("ZTTMPDIR");
    if (dir == NULL)
        dir = "/usr/tmp";
    std::string path(dir);
    path += "/";
    path += name ? name : "";
    path += ".ztdpool";
    return path;
}

inline _ztDPoolBlock *blockAt(const _ztDPoolRecord *pool, size_t offset)
{
    return reinterpret_cast<_ztDPoolBlock *>(pool->memory + offset);
}

// The block whose data is `data` in `pool`, walking the chain; NULL when
// data is no block's data address. A block of no bytes carved into the
// last room has its data at the very end of the pool memory.
_ztDPoolBlock *findBlock(const _ztDPoolRecord *pool, const void *data)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    if (pool == NULL || p < pool->memory + headerBytes || p > pool->memory + pool->end)
        return NULL;
    const _ztDPoolBlock *freeBlock = blockAt(pool, pool->freePos);
    for (_ztDPoolBlock *b = blockAt(pool, 0); b != freeBlock; b = b->next)
        if ((const unsigned char *)b + headerBytes == p)
            return b;
    return NULL;
}

// The block of any live pool whose data is `data`, or NULL.
_ztDPoolBlock *findLiveBlock(const void *data)
{
    std::lock_guard<std::mutex> guard(livePoolsLock());
    for (_ztDPoolRecord *pool : livePools())
        if (_ztDPoolBlock *b = findBlock(pool, data))
            return b;
    return NULL;
}

// The block of a live pool holding the record `data`, or NULL after a
// warning naming `function`.
_ztDPoolBlock *recordBlock(const void *data, const char *function)
{
    _ztDPoolBlock *b = findLiveBlock(data);
    if (b == NULL)
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s: %p is not a record of any datapool in PID %d",
                 function, data, (int)getpid());
    return b;
}

void freeRecord(_ztDPoolRecord *pool)
{
    if (pool == NULL)
        return;
    ::free(pool->memory);
    ::free(pool->name);
    ::free(pool->path);
    ::free(pool);
}

} // namespace

const size_t ztDataPoolLayout::blockHeader = headerBytes;

size_t ztDataPoolLayout::blockStride(unsigned int size) { return headerBytes + roundUp16(size); }

ztType *ztDataPool::classType = NULL;

void ztDataPool::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_DATA_POOL);
}

QV_CLASS_INIT(QV_CLASS_DATA_POOL, ztDataPool::init)

ztDataPool::ztDataPool(_ztDPoolRecord *record) : pool(record) { setType(classType); }

/* ---------------- creation ---------------- */

ztDataPool *ztDataPool::create(unsigned int size, const char *name)
{
    init();
    if (size < ZT_DPOOL_MIN_SIZE)
        size = ZT_DPOOL_MIN_SIZE;
    std::string path = poolPath(name);

    _ztDPoolRecord *record = (_ztDPoolRecord *)::calloc(1, sizeof(_ztDPoolRecord));
    if (record != NULL) {
        record->memory = (unsigned char *)::calloc(1, (size_t)size + headerBytes);
        record->name = ::strdup(name ? name : "");
        record->path = ::strdup(path.c_str());
    }
    ztDataPool *dp = NULL;
    if (record != NULL && record->memory != NULL && record->name != NULL &&
        record->path != NULL)
        dp = new ztDataPool(record);
    if (dp == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztDataPool::create() could not malloc arena shared memory for %s.",
                 path.c_str());
        freeRecord(record);
        return NULL;
    }
    record->arena = NULL;
    record->attachCount = 1;
    record->size = size;
    record->freePos = 0;
    record->end = (size_t)size + headerBytes;
    record->lock = usnewlock(NULL);
    record->version = 2;
    {
        std::lock_guard<std::mutex> guard(livePoolsLock());
        livePools().push_back(record);
    }
    return dp;
}

ztDataPool *ztDataPool::attach(const char *)
{
    // Pools live in their creator's heap: there is nothing to map, whether
    // or not a file of the pool's name exists.
    init();
    return NULL;
}

ztDataPool::~ztDataPool()
{
    release();
    if (pool == NULL)
        return;
    ussetlock(pool->lock);
    int wasLast = pool->attachCount-- == 1;
    usunsetlock(pool->lock);
    if (!wasLast)
        return;
    {
        std::lock_guard<std::mutex> guard(livePoolsLock());
        std::vector<_ztDPoolRecord *> &pools = livePools();
        pools.erase(std::remove(pools.begin(), pools.end(), pool), pools.end());
    }
    const _ztDPoolBlock *freeBlock = blockAt(pool, pool->freePos);
    for (_ztDPoolBlock *b = blockAt(pool, 0); b != freeBlock; b = b->next)
        if ((b->flags & ZT_DPOOL_INUSE) && b->lock != NULL)
            usfreelock(b->lock, pool->arena);
    usfreelock(pool->lock, pool->arena);
    freeRecord(pool);
    pool = NULL;
}

int ztDataPool::release()
{
    // The pool never had a file on this platform; its name is dropped and
    // nothing is removed, so no path built from the environment and a
    // caller's name can delete a file.
    if (pool == NULL || pool->path == NULL)
        return 0;
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Linux: ztDataPool not supported\n");
    ::free(pool->path);
    pool->path = NULL;
    return 0;
}

/* ---------------- blocks ---------------- */

void *ztDataPool::alloc(unsigned int size, int id)
{
    if (pool == NULL)
        return NULL;
    ussetlock(pool->lock);
    _ztDPoolBlock *block = NULL;
    if (pool->freePos + headerBytes + (size_t)size <= pool->end) {
        block = blockAt(pool, pool->freePos);
        size_t next = pool->freePos + ztDataPoolLayout::blockStride(size);
        block->lock = NULL;
        block->pool = pool;
        block->flags = ZT_DPOOL_INUSE;
        block->size = size;
        // The following header may lie past the end (the pool is full);
        // it is only ever compared, never read, until it is carved.
        block->next = (_ztDPoolBlock *)((unsigned char *)block +
                                        ztDataPoolLayout::blockStride(size));
        pool->freePos = next;
    } else {
        const _ztDPoolBlock *freeBlock = blockAt(pool, pool->freePos);
        for (_ztDPoolBlock *b = blockAt(pool, 0); b != freeBlock; b = b->next)
            if (!(b->flags & ZT_DPOOL_INUSE) && b->size >= size) {
                b->flags = ZT_DPOOL_INUSE;
                block = b;
                break;
            }
    }
    if (block != NULL)
        block->id = id;
    usunsetlock(pool->lock);
    return block ? (unsigned char *)block + headerBytes : NULL;
}

void *ztDataPool::find(int id)
{
    if (pool == NULL)
        return NULL;
    const _ztDPoolBlock *freeBlock = blockAt(pool, pool->freePos);
    for (_ztDPoolBlock *b = blockAt(pool, 0); b != freeBlock; b = b->next)
        if ((b->flags & ZT_DPOOL_INUSE) && b->id == id)
            return (unsigned char *)b + headerBytes;
    return NULL;
}

_ztDPoolBlock *ztDataPool::qv_blockOf(const void *data) const { return findBlock(pool, data); }

int ztDataPool::free(void *data)
{
    _ztDPoolBlock *b = qv_blockOf(data);
    if (b == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztDataPool::free() %p is not a block of datapool %s",
                 data, getName());
        return 0;
    }
    if (!(b->flags & ZT_DPOOL_INUSE))
        return 0;
    if (b->lock != NULL)
        usfreelock(b->lock, pool->arena);
    b->lock = NULL;
    b->flags = 0;
    return 1;
}

int ztDataPool::lock(void *data, int spins, int)
{
    if (data == NULL)
        return 1;
    // A freed block holds no record to lock.
    _ztDPoolBlock *b = recordBlock(data, "ztDataPool::lock()");
    if (b == NULL)
        return -1;
    if (!(b->flags & ZT_DPOOL_INUSE)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztDataPool::lock() - %p is a free block", data);
        return -1;
    }
    _ztDPoolRecord *pool = b->pool;
    if (b->lock == NULL) {
        ussetlock(pool->lock);
        b->lock = usnewlock(pool->arena);
        usunsetlock(pool->lock);
        if (b->lock == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztDataPool::lock() - Could not allocate lock for %p in DP %s in PID %d",
                     data, pool->name, (int)getpid());
            return -1;
        }
    }
    int r = spins < 0 ? ussetlock(b->lock) : uscsetlock(b->lock, (unsigned int)spins);
    if (r < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "dpCreateLock: Error locking %p in DP %s in PID %d",
                 data, pool->name, (int)getpid());
        return r;
    }
    b->flags |= lockedFlag;
    return 1;
}

int ztDataPool::unlock(void *data)
{
    if (data == NULL)
        return 0;
    _ztDPoolBlock *b = recordBlock(data, "ztDPoolUnlock");
    if (b == NULL)
        return -1;
    if (b->lock == NULL)
        return 0;
    usunsetlock(b->lock);
    b->flags &= ~lockedFlag;
    return 1;
}

int ztDataPool::test(void *data)
{
    if (data == NULL)
        return 0;
    _ztDPoolBlock *b = recordBlock(data, "ztDPoolTest");
    if (b == NULL)
        return -1;
    if (b->lock == NULL)
        return 0;
    return (b->flags & lockedFlag) ? 1 : 0;
}

/* ---------------- queries ---------------- */

const char *ztDataPool::getName() const { return pool ? pool->name : NULL; }

const char *ztDataPool::getPath() const { return pool ? pool->path : NULL; }

unsigned int ztDataPool::getDPoolSize() const { return pool ? pool->size : 0; }

void *ztDataPool::getMemoryStart() const { return pool ? pool->memory : NULL; }

void ztDataPool::setAttachAddr(void *address)
{
    init();
    attachAddr = address;
}

void *ztDataPool::getAttachAddr()
{
    init();
    return attachAddr ? attachAddr : defaultAttachAddr;
}

/* ---------------- object operations ---------------- */

int ztDataPool::compare(const ztMemory *other) const
{
    if (int r = parentCompare(other))
        return r;
    if (other == this)
        return 0;
    return (const void *)this < (const void *)other ? -1 : 1;
}

int ztDataPool::copy(const ztMemory *src)
{
    int r = parentCopy(src, 1);
    if (r != 2)
        return r;
    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztDataPool::copy() not implemented.");
    return 0;
}

int ztDataPool::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    if (prefix == NULL)
        prefix = "";
    if (file == NULL)
        file = stderr;
    const char *path = getPath();
    fprintf(file, "%sztDataPool: %p (%s)\n", prefix, (const void *)this, path ? path : "nil");
    return 1;
}
