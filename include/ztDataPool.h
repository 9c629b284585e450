/* Data pools: a named block of memory in which records are allocated
 * under integer ids and found again by id, each record with its own lock.
 *
 * On this platform a pool lives in the heap of the process that creates
 * it: attaching to another process's pool never succeeds, no file is made
 * under the temporary directory, and release() never removes a file.
 *
 * Block layout inside the pool memory (offsets from ztDataPoolLayout):
 *     header (id, flags, size, pool, next, lock)   blockHeader bytes
 *     data                                         the size requested
 * The next block's header follows at blockHeader + the size rounded up to
 * 16 bytes, so every header and every data address is 16-byte aligned
 * relative to the pool memory.
 *
 * Compiles as C and as C++ (in C a ztDataPool is an opaque struct). */
#ifndef ZT_DATAPOOL_H
#define ZT_DATAPOOL_H

#include <ztBase.h>
#include <ztObject.h>

/* Smallest pool: a smaller size asked of create is raised to this. */
#define ZT_DPOOL_MIN_SIZE 16384u
/* Block flag: the block holds a record. */
#define ZT_DPOOL_INUSE 0x2

#ifdef __cplusplus

struct _ztDPoolRecord;
struct _ztDPoolBlock;

/* Sizes of the pool layout, derived from the block header in one place. */
struct ZTDLLEXPORT ztDataPoolLayout {
    /* Bytes from a block's header to its data. */
    static const size_t blockHeader;
    /* The stride rule: bytes a block of `size` data bytes takes. */
    static size_t blockStride(unsigned int size);
};

class ZTDLLEXPORT ztDataPool : public ztObject {
public:
    /* A new pool of at least ZT_DPOOL_MIN_SIZE bytes, or NULL with a
     * warning when its memory cannot be had. */
    static ztDataPool *create(unsigned int size, const char *name);
    /* Another process's pool: never available here (NULL). */
    static ztDataPool *attach(const char *name);
    ~ztDataPool() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* Drops the pool's file name (no file exists to remove); answers 0,
     * with a Debug notice the first time. */
    int release();

    /* A block of `size` bytes under `id`: carved from the free room, else
     * a free block at least that large is reused; NULL when neither. */
    void *alloc(unsigned int size, int id);
    /* The data of the first block in use under `id`, or NULL. */
    void *find(int id);
    /* Frees a block of this pool for reuse: 1, or 0 when the block is not
     * in use or `data` is no block of this pool. */
    int free(void *data);

    /* Locks on a block's record (data from any pool): negative answers
     * mean failure; a pointer that is no block of a live pool is one. */
    static int lock(void *data, int spins, int block);
    static int lock(void *data) { return lock(data, -1, 1); }
    static int unlock(void *data);
    static int test(void *data);

    const char *getName() const;
    /* The pool's file name, NULL after release. */
    const char *getPath() const;
    unsigned int getDPoolSize() const;
    /* Address of the pool memory (the first block's header). */
    void *getMemoryStart() const;

    static void setAttachAddr(void *address);
    static void *getAttachAddr();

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
    explicit ztDataPool(_ztDPoolRecord *record);
    _ztDPoolBlock *qv_blockOf(const void *data) const;

    _ztDPoolRecord *pool;
};

#else
typedef struct ztDataPool ztDataPool;
#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztDataPool *ztCreateDPool(unsigned int size, const char *name);
extern ZTDLLEXPORT ztDataPool *ztAttachDPool(const char *name);
extern ZTDLLEXPORT ztType *ztGetDPoolClassType(void);
extern ZTDLLEXPORT void ztDPoolAttachAddr(void *address);
extern ZTDLLEXPORT void *ztGetDPoolAttachAddr(void);
extern ZTDLLEXPORT int ztDPoolLock(void *data);
extern ZTDLLEXPORT int ztDPoolSpinLock(void *data, int spins, int block);
extern ZTDLLEXPORT int ztDPoolUnlock(void *data);
extern ZTDLLEXPORT int ztDPoolTest(void *data);
extern ZTDLLEXPORT const char *ztGetDPoolName(ztDataPool *pool);
extern ZTDLLEXPORT int ztGetDPoolSize(ztDataPool *pool);
extern ZTDLLEXPORT void *ztDPoolAlloc(ztDataPool *pool, unsigned int size, int id);
extern ZTDLLEXPORT void *ztDPoolFind(ztDataPool *pool, int id);
extern ZTDLLEXPORT int ztDPoolFree(ztDataPool *pool, void *data);
extern ZTDLLEXPORT int ztReleaseDPool(ztDataPool *pool);

ZT_EXTERN_C_END

#endif /* ZT_DATAPOOL_H */
