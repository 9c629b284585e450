// Update lists: one record per (id, code) pair per frame, pooled for
// reuse.
#include <ztNotify.h>
#include <ztUpdateList.h>

#include <stdint.h>

namespace {

// Collects a frame's updates, new objects and deleted ids. Update records live in a pool and are
// entered in the base hash table, which drops repeated (id, code) pairs; nb_reset empties the
// lists but keeps the pool.
constexpr int defaultBuckets = 577;

// The hash key: id x 256 + code in unsigned arithmetic, so that no id
// overflows it; pairs whose keys meet are told apart by sameRecord.
long recordKey(int id, int code)
{
    // Id 3 with code 7 gives 775. Ids 1 and 16777217 share a key for the same code, since the
    // shift drops the top bits.
    return (long)(((uint32_t)id << 8) | ((uint32_t)code & 0xffu));
}

int sameRecord(void *data, void *value)
{
    const _ztUpdateList::Record *a = (const _ztUpdateList::Record *)data;
    const _ztUpdateList::Record *b = (const _ztUpdateList::Record *)value;
    return a->id == b->id && a->code == b->code;
}

} // namespace

_ztUpdateList::_ztUpdateList() : _ztUpdateList(defaultBuckets) {}

_ztUpdateList::_ztUpdateList(int buckets)
    : _ztHashTable(buckets), newObjects(1), deletedIds(1), pool(1), inUse(0)
{
}

_ztUpdateList::~_ztUpdateList()
{
    // Frees unused records too; the base table never frees its values.
    for (int i = 0; i < pool.count; i++)
        ztStruct::free(pool[i]);
}

int _ztUpdateList::append(int id, int code)
{
    Record *r;
    if (inUse == pool.count) {
        r = (Record *)ztStruct::malloc(sizeof(Record));
        pool.append(r);
    } else {
        r = (Record *)pool[inUse];
    }
    r->id = id;
    r->code = code;
    // A refused record stays at pool[inUse] and is overwritten by the next append.
    if (!enter(recordKey(id, code), sameRecord, r))
        return 0;
    inUse++;
    return 1;
}

void _ztUpdateList::addNew(int client, ztUpdatable *obj)
{
    // Each object takes two places, client first, so the pairs must stay together.
    newObjects.append((ztUpdatable *)(intptr_t)client);
    newObjects.append(obj);
}

int _ztUpdateList::addDelete(int id)
{
    deletedIds.append(id);
    return id;
}

void _ztUpdateList::nb_reset()
{
    reset();
    newObjects.count = 0;
    deletedIds.count = 0;
    inUse = 0;
}

void _ztUpdateList::nb_merge(const _ztUpdateList *src)
{
    newObjects.append(src->newObjects);
    deletedIds.append(src->deletedIds);
    // Copies into this list's own records, skipping pairs already present.
    for (int i = 0; i < src->getNumRecords(); i++)
        append(src->getRecord(i).id, src->getRecord(i).code);
}

void _ztUpdateList::print() const
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Update List Summary:\n");
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "\tNew = %d\n", newObjects.count);
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "\tDelete = %d\n", deletedIds.count);
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_MORE, "\tUpdate = %d\n", getNumRecords());
}
