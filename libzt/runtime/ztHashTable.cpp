// The hash table: placement rules, entry and removal, reset.
#include <ztHashTable.h>
#include <ztNotify.h>

#include <new>

namespace {

constexpr int defaultBuckets = 577;
constexpr uint32_t secondStep = 16381;

inline uint32_t key32(long key) { return (uint32_t)key; }

} // namespace

_ztHashTable::_ztHashTable() : values(defaultBuckets) { construct(defaultBuckets); }

_ztHashTable::_ztHashTable(int n) : values(n < 1 ? 1 : n) { construct(n < 1 ? 1 : n); }

void _ztHashTable::construct(int n)
{
    numBuckets = n;
    numNonEmpty = 0;
    buckets = (_ztHashBucket *)ztStruct::malloc(sizeof(_ztHashBucket) * (size_t)n);
    nonEmpty = (_ztHashBucket **)ztStruct::malloc(sizeof(_ztHashBucket *) * (size_t)n);
    for (int i = 0; i < n; i++)
        ::new (&buckets[i]) _ztHashBucket(1);
}

_ztHashTable::~_ztHashTable()
{
    for (int i = 0; i < numBuckets; i++)
        buckets[i].~_ztHashBucket();
    ztStruct::free(buckets);
    ztStruct::free(nonEmpty);
}

int _ztHashTable::_hashFunc(long key) const { return (int)(key32(key) % (uint32_t)numBuckets); }

uint32_t _ztHashTable::_hashKey(long key)
{
    uint32_t k = key32(key);
    uint32_t b0 = k & 0xffu, b1 = (k >> 8) & 0xffu, b2 = (k >> 16) & 0xffu, b3 = k >> 24;
    return (b2 ^ b3) + 256u * (b1 ^ b3) + 65536u * (b1 ^ b2) + 16777216u * (b0 ^ b3);
}

int _ztHashTable::_hashFunc(long key, int offset, int size)
{
    if (size < 1)
        return -1;
    return offset + (int)(_hashKey(key) % (uint32_t)size);
}

void _ztHashTable::appendEntry(_ztHashBucket *bucket, int32_t key, void *value)
{
    if (bucket->count == 0)
        nonEmpty[numNonEmpty++] = bucket;
    bucket->append({key, value});
}

void _ztHashTable::removeEntry(_ztHashBucket *bucket, int index)
{
    void *value = bucket->elements[index].value;
    bucket->removeIndex(index);
    values.remove(value);
    if (bucket->count == 0)
        _emptyBucket(bucket);
}

void _ztHashTable::_emptyBucket(_ztHashBucket *bucket)
{
    for (int i = 0; i < numNonEmpty; i++) {
        if (nonEmpty[i] == bucket) {
            nonEmpty[i] = nonEmpty[--numNonEmpty];
            return;
        }
    }
    ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "Could not find empty bucket\n");
}

int _ztHashTable::enter(long key, void *value)
{
    int32_t k = (int32_t)key32(key);
    _ztHashBucket *bucket = &buckets[_hashFunc(key)];
    for (int i = bucket->count - 1; i >= 0; i--)
        if (bucket->elements[i].key == k)
            return 0;
    appendEntry(bucket, k, value);
    values.append(value);
    return 1;
}

int _ztHashTable::enter(long key, _ztHashCmpFunc cmp, void *data)
{
    void *found;
    if (find(key, cmp, data, found))
        return 0;
    appendEntry(&buckets[_hashFunc(key)], (int32_t)key32(key), data);
    values.append(data);
    return 1;
}

int _ztHashTable::find(long key, void *&value) const
{
    int32_t k = (int32_t)key32(key);
    const _ztHashBucket &bucket = buckets[_hashFunc(key)];
    for (int i = 0; i < bucket.count; i++) {
        if (bucket.elements[i].key == k) {
            value = bucket.elements[i].value;
            return 1;
        }
    }
    return 0;
}

int _ztHashTable::find(long key, _ztHashCmpFunc cmp, void *data, void *&value) const
{
    if (cmp == NULL)
        return 0;
    int32_t k = (int32_t)key32(key);
    const _ztHashBucket &bucket = buckets[_hashFunc(key)];
    for (int i = 0; i < bucket.count; i++) {
        const _ztHashElt &e = bucket.elements[i];
        if (e.key == k && cmp(data, e.value)) {
            value = e.value;
            return 1;
        }
    }
    return 0;
}

int _ztHashTable::findUnique(long key, _ztHashCmpFunc cmp, void *data, void *&value) const
{
    if (cmp == NULL)
        return 0;
    int32_t k = (int32_t)key32(key);
    const _ztHashBucket &bucket = buckets[_hashFunc(key)];
    void *match = NULL;
    int matches = 0;
    for (int i = 0; i < bucket.count && matches < 2; i++) {
        const _ztHashElt &e = bucket.elements[i];
        if (e.key == k && cmp(data, e.value)) {
            match = e.value;
            matches++;
        }
    }
    if (matches != 1)
        return 0;
    value = match;
    return 1;
}

int _ztHashTable::remove(long key, _ztHashCmpFunc cmp, void *data)
{
    if (cmp == NULL)
        return 0;
    int32_t k = (int32_t)key32(key);
    _ztHashBucket *bucket = &buckets[_hashFunc(key)];
    for (int i = 0; i < bucket->count; i++) {
        if (bucket->elements[i].key == k && cmp(data, bucket->elements[i].value)) {
            removeEntry(bucket, i);
            return 1;
        }
    }
    return 0;
}

int _ztHashTable::remove(long key)
{
    int32_t k = (int32_t)key32(key);
    _ztHashBucket *bucket = &buckets[_hashFunc(key)];
    for (int i = 0; i < bucket->count; i++) {
        if (bucket->elements[i].key == k) {
            removeEntry(bucket, i);
            return 1;
        }
    }
    return 0;
}

void _ztHashTable::merge(long key, void *value) { merge(key, 0, numBuckets, value); }

void _ztHashTable::merge(long key, int offset, int size, void *value)
{
    if (offset < 0 || size < 1 || (long long)offset + size > numBuckets) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "_ztHashTable::merge() Bucket range %d to %lld is not within 0 to %d.", offset,
                 (long long)offset + size - 1, numBuckets - 1);
        return;
    }
    int32_t k = (int32_t)key32(key);
    uint32_t mixed = _hashKey(key);
    _ztHashBucket *bucket = &buckets[offset + (int)(mixed % (uint32_t)size)];
    if (bucket->count != 0 && bucket->elements[0].key != k)
        bucket = &buckets[offset + (int)((mixed * secondStep) % (uint32_t)size)];
    appendEntry(bucket, k, value);
}

void _ztHashTable::add(int index, void *value)
{
    if (index < 0 || index >= numBuckets) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "_ztHashTable::add() Bucket %d is not within 0 to %d.", index, numBuckets - 1);
        return;
    }
    appendEntry(&buckets[index], index, value);
}

void _ztHashTable::reset()
{
    for (int i = 0; i < numNonEmpty; i++)
        nonEmpty[i]->count = 0;
    numNonEmpty = 0;
    values.count = 0;
}
