// Flat interface of ztDataPool.
#include <ztDataPool.h>

#include "runtime/capi.h"

// Gives C callers creation, attachment, locking and allocation on ztDataPool by forwarding to its
// static and member functions. A pool comes from create or attach; the calls that take one test it
// first and answer NULL or -1 when it is NULL or of another class. The lock calls take a data
// address instead of a pool, so no class test happens here.
extern "C" ztDataPool *ztCreateDPool(unsigned int size, const char *name)
{
    return ztDataPool::create(size, name);
}

extern "C" ztDataPool *ztAttachDPool(const char *name) { return ztDataPool::attach(name); }

extern "C" ztType *ztGetDPoolClassType(void) { return ztDataPool::getClassType(); }

extern "C" void ztDPoolAttachAddr(void *address) { ztDataPool::setAttachAddr(address); }

extern "C" void *ztGetDPoolAttachAddr(void) { return ztDataPool::getAttachAddr(); }

// Same as ztDPoolSpinLock(data, -1, 1): the spin count and the blocking flag are fixed.
extern "C" int ztDPoolLock(void *data) { return ztDataPool::lock(data, -1, 1); }

extern "C" int ztDPoolSpinLock(void *data, int spins, int block)
{
    return ztDataPool::lock(data, spins, block);
}

extern "C" int ztDPoolUnlock(void *data) { return ztDataPool::unlock(data); }

extern "C" int ztDPoolTest(void *data) { return ztDataPool::test(data); }

extern "C" const char *ztGetDPoolName(ztDataPool *pool)
{
    ZT_CHECK_TYPE(pool, ztDataPool, NULL);
    return pool->getName();
}

extern "C" int ztGetDPoolSize(ztDataPool *pool)
{
    ZT_CHECK_TYPE(pool, ztDataPool, -1);
    // The int result leaves room for -1 as the answer for a bad pool.
    return (int)pool->getDPoolSize();
}

extern "C" void *ztDPoolAlloc(ztDataPool *pool, unsigned int size, int id)
{
    ZT_CHECK_TYPE(pool, ztDataPool, NULL);
    return pool->alloc(size, id);
}

extern "C" void *ztDPoolFind(ztDataPool *pool, int id)
{
    ZT_CHECK_TYPE(pool, ztDataPool, NULL);
    return pool->find(id);
}

extern "C" int ztDPoolFree(ztDataPool *pool, void *data)
{
    ZT_CHECK_TYPE(pool, ztDataPool, -1);
    return pool->free(data);
}

extern "C" int ztReleaseDPool(ztDataPool *pool)
{
    ZT_CHECK_TYPE(pool, ztDataPool, -1);
    return pool->release();
}
