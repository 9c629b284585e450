// The hash table: placement rules, entry and removal, reset.
#include <ztHashTable.h>
#include <ztNotify.h>
#include <ztSList.h>

#include <initializer_list>
#include <new>
#include <string.h>

namespace {

// Stores {key, value} entries in a fixed number of buckets and keeps several views of them in
// step: the buckets, the list of non-empty buckets, and the list of values. New entries pass
// through appendEntry and single removals through removeEntry; these two maintain the back
// references listedAt, placeOfSlot and slot that tie the views together. An indexed table also
// owns a _ztHashIndex, updated by the same two methods, which answers questions about an exact
// value or the values of a key without walking the bucket. Removal fills the gap with the last
// item, so insertion order is not kept.
constexpr int defaultBuckets = 577;
// Multiplier that gives merge its second choice of bucket when another key heads the first one.
constexpr uint32_t secondStep = 16381;

// Keys count only by their low 32 bits: where long has 64 bits, 5 and 0x100000005 are the same
// key.
inline uint32_t key32(long key) { return (uint32_t)key; }

} // namespace

// The index of an indexed table. A record stands for the entries of one
// bucket with one key and one value: their number and the place of one of
// them. Records are found by {bucket, key, value}, and the records of one
// bucket and key are linked in a list found by {bucket, key}; both sets
// are open-addressed arrays of record numbers + 1 (0: free).
struct _ztHashIndex {
    struct Record {
        void *value;
        int32_t bucket;
        int32_t key;
        int index;      // the place of one of the entries in the bucket
        int count;      // the number of entries
        int prev, next; // the records of the same bucket and key, or -1;
                        // for a free record, next is the next free one
    };
    // An open-addressed set of records, found by their hash.
    struct Set {
        int *slots = NULL;
        size_t mask = 0; // the number of slots - 1, when there are slots
        int used = 0;
        // Selects the hash in hashOf, so that insert, place and erase can serve both sets. It has
        // to agree with the hash that entrySlot or groupSlot starts probing from.
        bool byGroup;
    };

    Record *records = NULL;
    int recordCount = 0, recordRoom = 0, freeRecord = -1;
    Set entries{NULL, 0, 0, false}; // records by bucket, key and value
    Set groups{NULL, 0, 0, true};   // the first record of each bucket and key

    ~_ztHashIndex()
    {
        ztStruct::free(records);
        ztStruct::free(entries.slots);
        ztStruct::free(groups.slots);
    }

    // Slots are chosen by the low bits of the hash, so the shifts fold the upper half, where
    // groupHash puts the bucket number, down into them.
    static uint64_t mix(uint64_t x)
    {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        return x;
    }
    // The bucket is part of the hash because one key can lie in several buckets: merge does not
    // place entries by _hashFunc.
    static size_t groupHash(int bucket, int32_t key)
    {
        return (size_t)mix(((uint64_t)(uint32_t)bucket << 32) | (uint32_t)key);
    }
    static size_t entryHash(int bucket, int32_t key, void *value)
    {
        return (size_t)mix(groupHash(bucket, key) ^ (uint64_t)(uintptr_t)value);
    }
    size_t hashOf(const Set &set, int id) const
    {
        const Record &r = records[id];
        return set.byGroup ? groupHash(r.bucket, r.key) : entryHash(r.bucket, r.key, r.value);
    }

    // The slot of {bucket, key, value}, or the free slot where it would go.
    size_t entrySlot(int bucket, int32_t key, void *value) const
    {
        size_t i = entryHash(bucket, key, value) & entries.mask;
        long long probes = 1;
        // Ends at a free slot at the latest, which exists because insert keeps the set at most
        // half full. The slots must be allocated, which find checks before it calls this.
        for (int held; (held = entries.slots[i]) != 0; i = (i + 1) & entries.mask, probes++) {
            const Record &r = records[held - 1];
            if (r.value == value && r.key == key && r.bucket == bucket)
                break;
        }
        _ztCountListWork(probes);
        return i;
    }
    // Probes like entrySlot but ignores the value. Only the first record of a {bucket, key} list
    // is in this set, so at most one record can match.
    size_t groupSlot(int bucket, int32_t key) const
    {
        size_t i = groupHash(bucket, key) & groups.mask;
        long long probes = 1;
        for (int held; (held = groups.slots[i]) != 0; i = (i + 1) & groups.mask, probes++) {
            const Record &r = records[held - 1];
            if (r.key == key && r.bucket == bucket)
                break;
        }
        _ztCountListWork(probes);
        return i;
    }

    // Puts record `id`, which the set does not hold, into it; the set is
    // kept at most half full. False when memory is short.
    bool insert(Set &set, int id)
    {
        // With 16 slots the eighth record still fits (16 > 16 is false), while the ninth (18 > 16)
        // doubles the room to 32. Sizes stay powers of two, which masking with room - 1 depends
        // on.
        if ((size_t)(set.used + 1) * 2 > (set.slots ? set.mask + 1 : 0)) {
            const size_t room = set.slots ? (set.mask + 1) * 2 : 16;
            int *old = set.slots;
            const size_t oldRoom = old ? set.mask + 1 : 0;
            // Allocated before the set is touched, so a failure leaves the old slots in use. The
            // zeroed memory reads as all slots free.
            int *grown = (int *)ztStruct::calloc(room * sizeof(int));
            if (grown == NULL)
                return false;
            set.slots = grown;
            set.mask = room - 1;
            // The mask has changed, so each record is placed afresh from its hash instead of being
            // copied to the same slot.
            for (size_t i = 0; i < oldRoom; i++)
                if (old[i] != 0)
                    place(set, old[i] - 1);
            ztStruct::free(old);
        }
        place(set, id);
        set.used++;
        return true;
    }
    // Takes the first free slot from the record's home onward. It neither looks for duplicates nor
    // changes used, which lets insert call it for records already counted when the set grows.
    void place(Set &set, int id)
    {
        size_t i = hashOf(set, id) & set.mask;
        long long probes = 1;
        for (; set.slots[i] != 0; probes++)
            i = (i + 1) & set.mask;
        _ztCountListWork(probes);
        set.slots[i] = id + 1;
    }
    // Frees slot i, moving back the records after it that it kept from
    // their places.
    void erase(Set &set, size_t i)
    {
        long long probes = 1;
        // Lookups stop at the first free slot, so simply clearing slot i could hide records
        // further along the same run. The walk goes on to the end of the run, and the hole moves
        // along with each record shifted.
        for (size_t j = (i + 1) & set.mask; set.slots[j] != 0; j = (j + 1) & set.mask, probes++) {
            const size_t home = hashOf(set, set.slots[j] - 1) & set.mask;
            // A record may fill the hole only if its home is not after the hole. With the hole at
            // 3 and a record at 5, home 2 gives 3 >= 2 and it moves; home 4 gives 1 >= 2 and it
            // stays. Masking keeps the distances right across the end of the array.
            if (((j - home) & set.mask) >= ((j - i) & set.mask)) {
                set.slots[i] = set.slots[j];
                i = j;
            }
        }
        _ztCountListWork(probes);
        set.slots[i] = 0;
        set.used--;
    }

    // The record of {bucket, key, value}, or -1.
    int find(int bucket, int32_t key, void *value) const
    {
        return entries.slots ? entries.slots[entrySlot(bucket, key, value)] - 1 : -1;
    }
    // The first record of {bucket, key}, or -1.
    int first(int bucket, int32_t key) const
    {
        return groups.slots ? groups.slots[groupSlot(bucket, key)] - 1 : -1;
    }

    // An entry {key, value} joined the bucket at `index`. False when
    // memory is short (the index is then unchanged).
    bool added(int bucket, int32_t key, void *value, int index)
    {
        const int found = find(bucket, key, value);
        // An equal entry only raises the count; the record keeps pointing at the place it already
        // had.
        if (found >= 0) {
            records[found].count++;
            return true;
        }
        int id = freeRecord;
        // Freed records are reused first. The array grows only when none is free, and record
        // numbers stay valid because they are positions, not pointers.
        if (id < 0) {
            if (recordCount == recordRoom) {
                const int room = recordRoom ? recordRoom * 2 : 16;
                Record *grown = (Record *)ztStruct::malloc(sizeof(Record) * (size_t)room);
                if (grown == NULL)
                    return false;
                if (records)
                    memcpy(grown, records, sizeof(Record) * (size_t)recordCount);
                ztStruct::free(records);
                records = grown;
                recordRoom = room;
            }
            id = recordCount++;
            records[id].next = -1;
        }
        const int head = first(bucket, key);
        // Saved before the record is overwritten, since next links free records until then and
        // group records afterwards.
        const int nextFree = records[id].next;
        records[id] = {value, bucket, key, index, 1, -1, head};
        // The group set needs a new slot only for the first record of a {bucket, key}. If that
        // second insert fails, the entry slot already taken is given back, and the record goes to
        // the free list.
        if (!insert(entries, id) || (head < 0 && !insert(groups, id))) {
            if (find(bucket, key, value) == id)
                erase(entries, entrySlot(bucket, key, value));
            records[id].next = nextFree;
            freeRecord = id;
            return false;
        }
        freeRecord = id == freeRecord ? nextFree : freeRecord;
        // The new record becomes the head of its list, so the existing group slot is redirected to
        // it and the set does not grow.
        if (head >= 0) {
            records[head].prev = id;
            groups.slots[groupSlot(bucket, key)] = id + 1;
        }
        return true;
    }

    // The entry at `from` now lies at `to`.
    void moved(int bucket, int32_t key, void *value, int from, int to)
    {
        // The entry must be in the index, as find's result is used unchecked. A record pointing at
        // another equal entry is left alone.
        Record &r = records[find(bucket, key, value)];
        if (r.index == from)
            r.index = to;
    }

    // An entry {key, value} left the bucket (after any move).
    void removed(int b, const _ztHashBucket &bucket, int32_t key, void *value)
    {
        // Found before anything is unlinked. The slot stays valid until the erase below, because
        // the steps between touch only the group set.
        const size_t slot = entrySlot(b, key, value);
        const int id = entries.slots[slot] - 1;
        Record &r = records[id];
        if (--r.count > 0) {
            // The recorded place is still good if an equal entry lies there now, which also covers
            // the case where the bucket's last entry, equal to the removed one, was moved into the
            // gap.
            if (r.index < bucket.count && bucket.elements[r.index].key == key &&
                bucket.elements[r.index].value == value)
                return;
            // The entry it pointed at was the one removed: point at another.
            for (int i = 0; i < bucket.count; i++)
                if (bucket.elements[i].key == key && bucket.elements[i].value == value) {
                    _ztCountListWork(i + 1);
                    r.index = i;
                    return;
                }
            _ztCountListWork(bucket.count);
            return;
        }
        if (r.next >= 0)
            records[r.next].prev = r.prev;
        if (r.prev >= 0) {
            records[r.prev].next = r.next;
        } else {
            // The removed record headed its list, so the group slot passes to the next record, or
            // is freed when there is none. The slot is looked up while the record still holds its
            // bucket and key.
            const size_t g = groupSlot(b, key);
            if (r.next >= 0)
                groups.slots[g] = r.next + 1;
            else
                erase(groups, g);
        }
        erase(entries, slot);
        r.next = freeRecord;
        freeRecord = id;
    }

    void clear()
    {
        // Both arrays keep their memory. Record numbers start again from 0, so the old free list
        // must be dropped too, or a number could be handed out twice.
        recordCount = 0;
        freeRecord = -1;
        for (Set *set : {&entries, &groups}) {
            if (set->slots)
                memset(set->slots, 0, (set->mask + 1) * sizeof(int));
            set->used = 0;
        }
    }
};

_ztHashTable::_ztHashTable() : values(defaultBuckets) { construct(defaultBuckets, false); }

// At least one bucket is made, because _hashFunc divides by the number of buckets.
_ztHashTable::_ztHashTable(int n) : values(n < 1 ? 1 : n) { construct(n < 1 ? 1 : n, false); }

_ztHashTable::_ztHashTable(int n, bool indexed) : values(n < 1 ? 1 : n)
{
    construct(n < 1 ? 1 : n, indexed);
}

// The buckets are raw memory, so each is constructed in place here and destroyed by hand in the
// destructor. listedAt starts at -1, meaning the bucket has not been listed.
void _ztHashTable::construct(int n, bool indexed)
{
    numBuckets = n;
    numNonEmpty = 0;
    buckets = (_ztHashBucket *)ztStruct::malloc(sizeof(_ztHashBucket) * (size_t)n);
    nonEmpty = (_ztHashBucket **)ztStruct::malloc(sizeof(_ztHashBucket *) * (size_t)n);
    listedAt = (int *)ztStruct::malloc(sizeof(int) * (size_t)n);
    for (int i = 0; i < n; i++) {
        ::new (&buckets[i]) _ztHashBucket(1);
        listedAt[i] = -1;
    }
    slotRoom = n;
    placeOfSlot = (Place *)ztStruct::malloc(sizeof(Place) * (size_t)n);
    byKey = indexed ? new _ztHashIndex : NULL;
}

_ztHashTable::~_ztHashTable()
{
    for (int i = 0; i < numBuckets; i++)
        buckets[i].~_ztHashBucket();
    ztStruct::free(buckets);
    ztStruct::free(nonEmpty);
    ztStruct::free(listedAt);
    ztStruct::free(placeOfSlot);
    delete byKey;
}

// The unsigned remainder keeps negative keys in range: with 577 buckets, key -1 becomes 4294967295
// and lands in bucket 286.
int _ztHashTable::_hashFunc(long key) const { return (int)(key32(key) % (uint32_t)numBuckets); }

// Builds each byte of the result from the exclusive or of two key bytes. Key 5 has only b0 set, so
// it gives 5 * 16777216 = 83886080.
uint32_t _ztHashTable::_hashKey(long key)
{
    uint32_t k = key32(key);
    uint32_t b0 = k & 0xffu, b1 = (k >> 8) & 0xffu, b2 = (k >> 16) & 0xffu, b3 = k >> 24;
    return (b2 ^ b3) + 256u * (b1 ^ b3) + 65536u * (b1 ^ b2) + 16777216u * (b0 ^ b3);
}

// Maps the mixed key into size buckets starting at offset: key 5 with offset 100 and size 577
// gives 100 + 89 = 189. The range is not compared with the table's own size here.
int _ztHashTable::_hashFunc(long key, int offset, int size)
{
    if (size < 1)
        return -1;
    return offset + (int)(_hashKey(key) % (uint32_t)size);
}

// Appends {key, value} to the bucket, and the value to the values when
// `listed`; false, and nothing added, when memory for its place in the
// index or the values is short.
bool _ztHashTable::appendEntry(_ztHashBucket *bucket, int32_t key, void *value, bool listed)
{
    const int b = (int)(bucket - buckets);
    int slot = -1;
    if (listed) {
        // The value will be appended at this position. Entries that are not listed keep slot -1,
        // which tells removeEntry to leave the values alone.
        slot = values.count;
        if (slot == slotRoom) {
            const int room = slotRoom * 2;
            Place *grown = (Place *)ztStruct::malloc(sizeof(Place) * (size_t)room);
            if (grown == NULL)
                return false;
            memcpy(grown, placeOfSlot, sizeof(Place) * (size_t)slotRoom);
            ztStruct::free(placeOfSlot);
            placeOfSlot = grown;
            slotRoom = room;
        }
    }
    // The steps that can report failure come first, so a false return leaves buckets, values and
    // the non-empty list as they were. The bucket's count is the index the entry is about to get.
    if (byKey && !byKey->added(b, key, value, bucket->count))
        return false;
    if (listed) {
        values.append(value);
        placeOfSlot[slot] = {b, bucket->count};
    }
    // A bucket is listed only as it goes from empty to one entry, so it appears in nonEmpty once.
    if (bucket->count == 0) {
        listedAt[b] = numNonEmpty;
        nonEmpty[numNonEmpty++] = bucket;
    }
    bucket->append({key, value, slot});
    return true;
}

// Removes entry i of the bucket (the bucket's last entry takes its place)
// and its value (the last value takes its place).
void _ztHashTable::removeEntry(_ztHashBucket *bucket, int i)
{
    const int b = (int)(bucket - buckets);
    // Copied, because removing the entry overwrites its place, while its key, value and slot are
    // still needed below.
    const _ztHashElt gone = bucket->elements[i];
    const int last = bucket->count - 1;
    bucket->removeIndex(i);
    // The bucket's old last entry now lies at i, so its references are corrected first. The index
    // must learn of the move before removed checks its recorded place against the bucket.
    if (i != last) {
        const _ztHashElt &moved = bucket->elements[i];
        if (moved.slot >= 0)
            placeOfSlot[moved.slot].index = i;
        if (byKey)
            byKey->moved(b, moved.key, moved.value, last, i);
    }
    if (byKey)
        byKey->removed(b, *bucket, gone.key, gone.value);
    if (gone.slot >= 0) {
        const int lastSlot = values.count - 1;
        values.removeIndex(gone.slot);
        // The last value took the freed slot, so its entry must point there. With 5 values and
        // slot 1 freed, the value from slot 4 moves to 1, and its entry's slot changes from 4 to
        // 1. Its place was already corrected above if it was in this bucket.
        if (gone.slot != lastSlot) {
            const Place p = placeOfSlot[lastSlot];
            placeOfSlot[gone.slot] = p;
            buckets[p.bucket].elements[p.index].slot = gone.slot;
        }
    }
    if (bucket->count == 0)
        _emptyBucket(bucket);
}

// Takes the bucket off the non-empty list by moving the last listed bucket into its position. Its
// own listedAt is not cleared, so the check that nonEmpty[at] is this very bucket is what rejects
// an outdated position.
void _ztHashTable::_emptyBucket(_ztHashBucket *bucket)
{
    // Worked out on integers so that a pointer from outside the array can be tested: one below it
    // wraps to a huge offset and fails the range check.
    const uintptr_t offset = (uintptr_t)bucket - (uintptr_t)buckets;
    const uintptr_t b = offset / sizeof(_ztHashBucket);
    if (offset % sizeof(_ztHashBucket) == 0 && b < (uintptr_t)numBuckets) {
        const int at = listedAt[b];
        if (at >= 0 && at < numNonEmpty && nonEmpty[at] == bucket) {
            _ztHashBucket *moved = nonEmpty[--numNonEmpty];
            nonEmpty[at] = moved;
            listedAt[moved - buckets] = at;
            return;
        }
    }
    ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL, "Could not find empty bucket\n");
}

// The first entry {key, value} of the bucket, or -1.
int _ztHashTable::firstEntry(const _ztHashBucket &bucket, int32_t key, void *value) const
{
    for (int i = 0; i < bucket.count; i++)
        if (bucket.elements[i].key == key && bucket.elements[i].value == value) {
            _ztCountListWork(i + 1);
            return i;
        }
    _ztCountListWork(bucket.count);
    return -1;
}

// Allows one entry per key here: returns 0 if the key is already present, and also when
// appendEntry runs out of memory.
int _ztHashTable::enter(long key, void *value)
{
    int32_t k = (int32_t)key32(key);
    _ztHashBucket *bucket = &buckets[_hashFunc(key)];
    for (int i = bucket->count - 1; i >= 0; i--)
        if (bucket->elements[i].key == k) {
            _ztCountListWork(bucket->count - i);
            return 0;
        }
    _ztCountListWork(bucket->count);
    return appendEntry(bucket, k, value, true) ? 1 : 0;
}

// Refuses the entry if cmp matches data with a stored value of the same key. With a NULL cmp, find
// reports nothing, so the entry is added without any comparison.
int _ztHashTable::enter(long key, _ztHashCmpFunc cmp, void *data)
{
    void *found;
    if (find(key, cmp, data, found))
        return 0;
    return appendEntry(&buckets[_hashFunc(key)], (int32_t)key32(key), data, true) ? 1 : 0;
}

// Refuses only an exact {key, value} pair, so one key may hold several different values.
int _ztHashTable::enterValue(long key, void *value)
{
    const int32_t k = (int32_t)key32(key);
    const int b = _hashFunc(key);
    if (byKey ? byKey->find(b, k, value) >= 0 : firstEntry(buckets[b], k, value) >= 0)
        return 0;
    return appendEntry(&buckets[b], k, value, true) ? 1 : 0;
}

// Returns the first match in bucket order, which need not be the oldest: removing A from A, B, C
// leaves C, B. On 0, value is left untouched.
int _ztHashTable::find(long key, void *&value) const
{
    int32_t k = (int32_t)key32(key);
    const _ztHashBucket &bucket = buckets[_hashFunc(key)];
    for (int i = 0; i < bucket.count; i++) {
        if (bucket.elements[i].key == k) {
            _ztCountListWork(i + 1);
            value = bucket.elements[i].value;
            return 1;
        }
    }
    _ztCountListWork(bucket.count);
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
            _ztCountListWork(i + 1);
            value = e.value;
            return 1;
        }
    }
    _ztCountListWork(bucket.count);
    return 0;
}

// Succeeds only if exactly one entry matches; none or several give 0 and leave value untouched.
// The search stops once a second match is known.
int _ztHashTable::findUnique(long key, _ztHashCmpFunc cmp, void *data, void *&value) const
{
    if (cmp == NULL)
        return 0;
    int32_t k = (int32_t)key32(key);
    void *match = NULL;
    int matches = 0;
    if (byKey) {
        // Each value of the key once, with the number of its entries.
        long long looked = 0;
        for (int id = byKey->first(_hashFunc(key), k); id >= 0 && matches < 2;
             id = byKey->records[id].next, looked++) {
            const _ztHashIndex::Record &r = byKey->records[id];
            if (cmp(data, r.value)) {
                match = r.value;
                // Adds the number of entries, not 1, so a value entered twice under the key is not
                // unique, just as in the walk without an index.
                matches += r.count;
            }
        }
        _ztCountListWork(looked);
        if (matches != 1)
            return 0;
        value = match;
        return 1;
    }
    const _ztHashBucket &bucket = buckets[_hashFunc(key)];
    int i = 0;
    for (; i < bucket.count && matches < 2; i++) {
        const _ztHashElt &e = bucket.elements[i];
        if (e.key == k && cmp(data, e.value)) {
            match = e.value;
            matches++;
        }
    }
    _ztCountListWork(i);
    if (matches != 1)
        return 0;
    value = match;
    return 1;
}

// Removes at most one entry, the first that cmp accepts, and returns at once because removeEntry
// reorders the bucket.
int _ztHashTable::remove(long key, _ztHashCmpFunc cmp, void *data)
{
    if (cmp == NULL)
        return 0;
    int32_t k = (int32_t)key32(key);
    _ztHashBucket *bucket = &buckets[_hashFunc(key)];
    for (int i = 0; i < bucket->count; i++) {
        if (bucket->elements[i].key == k && cmp(data, bucket->elements[i].value)) {
            _ztCountListWork(i + 1);
            removeEntry(bucket, i);
            return 1;
        }
    }
    _ztCountListWork(bucket->count);
    return 0;
}

int _ztHashTable::remove(long key)
{
    int32_t k = (int32_t)key32(key);
    _ztHashBucket *bucket = &buckets[_hashFunc(key)];
    for (int i = 0; i < bucket->count; i++) {
        if (bucket->elements[i].key == k) {
            _ztCountListWork(i + 1);
            removeEntry(bucket, i);
            return 1;
        }
    }
    _ztCountListWork(bucket->count);
    return 0;
}

int _ztHashTable::removeValue(long key, void *value)
{
    const int32_t k = (int32_t)key32(key);
    const int b = _hashFunc(key);
    int i;
    if (byKey) {
        const int id = byKey->find(b, k, value);
        if (id < 0)
            return 0;
        const _ztHashIndex::Record &r = byKey->records[id];
        // With a single entry the recorded place is exact. With several equal ones it may be any
        // of them, so the bucket is scanned to remove the first, as a table without an index does.
        i = r.count == 1 ? r.index : firstEntry(buckets[b], k, value);
    } else {
        i = firstEntry(buckets[b], k, value);
        if (i < 0)
            return 0;
    }
    removeEntry(&buckets[b], i);
    return 1;
}

void _ztHashTable::merge(long key, void *value) { merge(key, 0, numBuckets, value); }

void _ztHashTable::merge(long key, int offset, int size, void *value)
{
    // The sum is taken in long long so that a large offset plus size cannot overflow int and slip
    // past the check.
    if (offset < 0 || size < 1 || (long long)offset + size > numBuckets) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "_ztHashTable::merge() Bucket range %d to %lld is not within 0 to %d.", offset,
                 (long long)offset + size - 1, numBuckets - 1);
        return;
    }
    int32_t k = (int32_t)key32(key);
    uint32_t mixed = _hashKey(key);
    _ztHashBucket *bucket = &buckets[offset + (int)(mixed % (uint32_t)size)];
    // Only the first entry's key is compared, and the second bucket is accepted whatever it holds,
    // so keys can share a bucket. For key 5 over all 577 buckets the first choice is 89 and the
    // second 20.
    if (bucket->count != 0 && bucket->elements[0].key != k)
        bucket = &buckets[offset + (int)((mixed * secondStep) % (uint32_t)size)];
    appendEntry(bucket, k, value, false);
}

void _ztHashTable::add(int index, void *value)
{
    if (index < 0 || index >= numBuckets) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "_ztHashTable::add() Bucket %d is not within 0 to %d.", index, numBuckets - 1);
        return;
    }
    // The index doubles as the key. Being below numBuckets, it is its own _hashFunc result, so
    // find(index, value) looks in this bucket.
    appendEntry(&buckets[index], index, value, false);
}

// Visits only the listed buckets, so the cost follows the buckets in use, apart from clearing the
// index. Old listedAt and placeOfSlot contents may stay, as they are written again before a bucket
// or slot is next used.
void _ztHashTable::reset()
{
    for (int i = 0; i < numNonEmpty; i++)
        nonEmpty[i]->count = 0;
    numNonEmpty = 0;
    values.count = 0;
    if (byKey)
        byKey->clear();
}
