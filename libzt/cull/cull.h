// What the culler's sources share: a sort level's record lists and quick
// tables, and the hash key of a pointer.
#ifndef ZT_CULL_CULL_H
#define ZT_CULL_CULL_H

#include <ztCuller.h>
#include <ztGeoState.h>
#include <ztHashTable.h>
#include <ztValueList.h>

#include <stdint.h>

// Buckets of a level's quick tables and room of its billboard list.
constexpr int ztCullQuickGSetBuckets = 1021;
constexpr int ztCullQuickStringBuckets = 1024;
constexpr int ztCullQuickBBoards = 1024;
// Records and groups are made this many at a time.
constexpr int ztCullPoolBlock = 128;
// Levels whose quick tables are made with the culler.
constexpr int ztCullEarlyQuickLevels = 4;

struct _ztCuller::Level : public ztStruct {
    _ztVoidList bins{1};           // per bin: _ztVoidList* of its records
    int recordCount = 0;           // records its bins' lists hold
    _ztHashTable *gsets = NULL;    // geometry sets by geometry state
    _ztVoidList *bboards = NULL;   // (geometry state, billboard, index) triples
    _ztHashTable *strings = NULL;  // strings by geometry state
    // The bucket the last set of `gsets` went into, with its geometry
    // state: sets of one state culled in a row go straight there.
    ztGeoState *lastGState = NULL;
    _ztHashBucket *lastBucket = NULL;
    // The opaque bin's sort descriptor when that set was opaque, else
    // NULL: while the opaque bin still draws first and by state, opaque
    // sets of that state go straight to the bucket (zt_addQuick).
    const uint64_t *lastOpaqueSort = NULL;

    ~Level();
    void makeQuick();
};

// A hash key of all eight bytes of a pointer (the tables hash 32 bits).
inline long ztCullPtrKey(const void *p)
{
    const uintptr_t u = (uintptr_t)p;
    return (long)(uint32_t)(u ^ (u >> 32));
}

// The bucket merge(key, ...) put the key's entries in: its first bucket
// when that begins with the key, else its second.
inline _ztHashBucket *ztCullMergedBucket(_ztHashTable *t, long key)
{
    const uint32_t mixed = _ztHashTable::_hashKey(key);
    const uint32_t n = (uint32_t)t->getNumBuckets();
    _ztHashBucket *first = t->getBucket((int)(mixed % n));
    if (first->count > 0 && first->elements[0].key == (int32_t)(uint32_t)key)
        return first;
    return t->getBucket((int)((mixed * 16381u) % n));
}

// The transparency a set of gstate is drawn with (0: opaque, the
// opaque bin).
inline int ztCullTransparency(const ztGeoState *gstate, int globalTransparency)
{
    return (gstate->modifiedMask & ZTSTATE_TRANSPARENCY) ? (gstate->transparency & 15)
                                                         : globalTransparency;
}

// Ints kept in pointer lists and hash values.
inline void *ztCullIntPtr(int i) { return (void *)(intptr_t)i; }
inline int ztCullPtrInt(const void *p) { return (int)(intptr_t)p; }

#endif
