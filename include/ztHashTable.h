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
 * Removal costs no more than the search of the key's bucket: an entry
 * knows its place in the values, and a bucket its place in the list of
 * buckets in use. A table made with an index (the name tables, where one
 * key may be shared by as many entries as there are copies of a named
 * node) also finds {key, value} and the entries of a key without reading
 * the bucket: enterValue, removeValue and findUnique then cost the same
 * whatever the number of entries sharing the key.
 *
 * C++ only. */
#ifndef ZT_HASH_TABLE_H
#define ZT_HASH_TABLE_H

#include <ztRecordList.h>
#include <ztValueList.h>

#ifdef __cplusplus

/* One entry; {-1, NULL} when empty. `slot` is the entry's place in the
 * table's values (-1: none, as for merge and add). */
struct _ztHashElt {
    int32_t key;
    int32_t slot;
    void *value;

    _ztHashElt() = default;
    _ztHashElt(int32_t k, void *v, int32_t s = -1) : key(k), slot(s), value(v) {}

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

struct _ztHashIndex;

class ZTDLLEXPORT _ztHashTable : public ztStruct {
public:
    /* 577 buckets. */
    _ztHashTable();
    /* n buckets (a count below 1 is taken as 1). */
    explicit _ztHashTable(int n);
    /* n buckets, with the index of entries when `indexed`. */
    _ztHashTable(int n, bool indexed);
    virtual ~_ztHashTable();
    _ztHashTable(const _ztHashTable &) = delete;
    _ztHashTable &operator=(const _ztHashTable &) = delete;

    /* Adds {key, value} unless the key's bucket holds the key: 1, or 0. */
    int enter(long key, void *value);
    /* Adds {key, data} unless the bucket holds the key with a value that
     * cmp(data, value) accepts: 1, or 0. */
    int enter(long key, _ztHashCmpFunc cmp, void *data);
    /* enter(key, cmp, value) with a test that accepts the value itself. */
    int enterValue(long key, void *value);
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
    /* remove(key, cmp, value) with a test that accepts the value itself. */
    int removeValue(long key, void *value);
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
    /* Where the entry holding a value lies. */
    struct Place {
        int bucket;
        int index;
    };

    void construct(int n, bool indexed);
    bool appendEntry(_ztHashBucket *bucket, int32_t key, void *value, bool listed);
    void removeEntry(_ztHashBucket *bucket, int index);
    int firstEntry(const _ztHashBucket &bucket, int32_t key, void *value) const;

    _ztHashBucket *buckets;
    _ztHashBucket **nonEmpty;
    int numNonEmpty;
    int numBuckets;
    _ztVoidList values;
    int *listedAt;        /* per bucket, its place among the buckets in use */
    Place *placeOfSlot;   /* per value, the entry that holds it */
    int slotRoom;
    _ztHashIndex *byKey; /* the index; NULL without one */
};

#endif /* __cplusplus */

#endif /* ZT_HASH_TABLE_H */
