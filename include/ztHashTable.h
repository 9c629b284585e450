/* The bucketed hash table of {key, value} entries, with the list of the
 * buckets in use and the values in insertion order. A reset costs time in
 * proportion to the buckets in use, not to the size of the table, and a
 * table refilled to the same shape allocates nothing.
 *
 * Keys are unsigned 32-bit numbers (enter(-1) lands in bucket
 * 4294967295 mod n) whatever the width of long. Three placements:
 * - plain: bucket = key mod n (enter, find, remove);
 * - mixed: with b0 the key's least significant byte, the mixed key is
 *   (b2^b3) + 256(b1^b3) + 65536(b1^b2) + 16777216(b0^b3); merge takes
 *   bucket mixed mod size of its range when that bucket is empty or
 *   begins with the key, else bucket (mixed * 16381) mod size, all in
 *   32-bit arithmetic (offset added for a sub-range);
 * - direct: add puts the entry in the bucket it names.
 *
 * C++ only. */
#ifndef ZT_HASH_TABLE_H
#define ZT_HASH_TABLE_H

#include <ztRecordList.h>
#include <ztValueList.h>

#ifdef __cplusplus

/* One entry; {-1, NULL} when empty. */
struct _ztHashElt {
    int32_t key;
    void *value;

    static _ztHashElt empty() { return {-1, NULL}; }
    static bool same(const _ztHashElt &a, const _ztHashElt &b)
    {
        return a.key == b.key && a.value == b.value;
    }
};

typedef _ztRecordList<_ztHashElt> _ztHashBucket;

/* The test that tells apart entries sharing a key: nonzero when `value`
 * is the one `data` describes. */
typedef int (*_ztHashCmpFunc)(void *data, void *value);

class ZTDLLEXPORT _ztHashTable : public ztStruct {
public:
    /* 577 buckets. */
    _ztHashTable();
    /* n buckets (a count below 1 is taken as 1). */
    explicit _ztHashTable(int n);
    virtual ~_ztHashTable();
    _ztHashTable(const _ztHashTable &) = delete;
    _ztHashTable &operator=(const _ztHashTable &) = delete;

    /* Adds {key, value} unless the key's bucket holds the key: 1, or 0. */
    int enter(long key, void *value);
    /* Adds {key, data} unless the bucket holds the key with a value that
     * cmp(data, value) accepts: 1, or 0. */
    int enter(long key, _ztHashCmpFunc cmp, void *data);
    /* The first entry with the key: 1 and its value, or 0. */
    int find(long key, void *&value) const;
    /* The first entry with the key whose value cmp accepts (a NULL cmp
     * accepts nothing): 1 and its value, or 0. */
    int find(long key, _ztHashCmpFunc cmp, void *data, void *&value) const;
    /* 1 and the value when exactly one entry with the key is accepted. */
    int findUnique(long key, _ztHashCmpFunc cmp, void *data, void *&value) const;
    /* Removes the first entry with the key (and cmp's acceptance) and its
     * value: 1, or 0 when there is none. */
    int remove(long key, _ztHashCmpFunc cmp, void *data);
    int remove(long key);
    /* Adds {key, value} by the mixed placement, over the whole table or
     * over buckets offset to offset + size - 1 (a range that is empty or
     * leaves the table is refused with a warning); no duplicate test, and
     * the values are unchanged. */
    void merge(long key, void *value);
    void merge(long key, int offset, int size, void *value);
    /* Adds {index, value} to bucket `index` itself (refused with a warning
     * outside the table); the values are unchanged. */
    void add(int index, void *value);
    /* Empties the table; entry arrays keep their room. */
    void reset();
    /* Takes a bucket off the list of buckets in use. */
    void _emptyBucket(_ztHashBucket *bucket);

    /* The plain bucket of a key, the mixed placement's first bucket in a
     * range (-1 for an empty range), and the mixed key. */
    int _hashFunc(long key) const;
    static int _hashFunc(long key, int offset, int size);
    static uint32_t _hashKey(long key);

    int getNumBuckets() const { return numBuckets; }
    _ztHashBucket *getBucket(int i) { return &buckets[i]; }
    int getNumNonEmpty() const { return numNonEmpty; }
    _ztHashBucket *getNonEmpty(int i) { return nonEmpty[i]; }
    /* The values of enter, in insertion order (removal moves the last). */
    const _ztVoidList &getValues() const { return values; }

private:
    void construct(int n);
    void appendEntry(_ztHashBucket *bucket, int32_t key, void *value);
    void removeEntry(_ztHashBucket *bucket, int index);

    _ztHashBucket *buckets;
    _ztHashBucket **nonEmpty;
    int numNonEmpty;
    int numBuckets;
    _ztVoidList values;
};

#endif /* __cplusplus */

#endif /* ZT_HASH_TABLE_H */
