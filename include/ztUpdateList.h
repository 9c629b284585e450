/* Update lists: what changed in one frame, for the buffers that copy the
 * application's objects. A list holds each (object id, update code) pair
 * once, in the order the pairs were first recorded, with the objects that
 * are new to a client buffer and the ids of deleted objects.
 *
 * Pairs are keyed by id x 256 + code in unsigned 32-bit arithmetic; two
 * pairs whose keys meet (ids of 2^24 and more) are still told apart by
 * their id and code. A reset list keeps its records, buckets and lists
 * for the next frame: refilled to the same shape it allocates nothing.
 *
 * C++ only. */
#ifndef ZT_UPDATE_LIST_H
#define ZT_UPDATE_LIST_H

#include <ztHashTable.h>
#include <ztValueList.h>

#ifdef __cplusplus

class ZTDLLEXPORT _ztUpdateList : public _ztHashTable {
public:
    /* One recorded change. */
    struct Record {
        int id;
        int code;
    };

    /* 577 buckets, or `buckets` (update queues use 1021). */
    _ztUpdateList();
    explicit _ztUpdateList(int buckets);
    ~_ztUpdateList() override;
    _ztUpdateList(const _ztUpdateList &) = delete;
    _ztUpdateList &operator=(const _ztUpdateList &) = delete;

    /* Records the pair: 1, or 0 when it was recorded since the last
     * reset. */
    int append(int id, int code);
    /* Object obj is to be entered in client buffer `client`. */
    void addNew(int client, ztUpdatable *obj);
    /* Records a deleted id; answers it. */
    int addDelete(int id);
    /* Empties the list for the next frame; its records are kept for
     * reuse. */
    void nb_reset();
    /* Takes over src's new objects and deleted ids, then its records in
     * src's order (pairs already here are not recorded twice). */
    void nb_merge(const _ztUpdateList *src);
    /* Debug summary of the counts. */
    void print() const;

    /* The records in the order they were first recorded. */
    int getNumRecords() const { return getValues().count; }
    const Record &getRecord(int i) const { return *(const Record *)getValues()[i]; }

    /* Pairs (client index, object): entry 2k holds the client index. */
    _ztUpdatablePList newObjects;
    _ztIntList deletedIds;

private:
    _ztVoidList pool; /* every record this list made */
    int inUse;        /* pool records in use since the last reset */
};

#endif /* __cplusplus */

#endif /* ZT_UPDATE_LIST_H */
