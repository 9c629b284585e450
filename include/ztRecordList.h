/* Record lists: small fixed-size records held by value. Each record type
 * gives its empty record (R::empty()) and the equality of search
 * (R::same(a, b)). The buffers' merge-update and delete records are
 * declared here; the hash table's entries with the table.
 *
 * C++ only. */
#ifndef ZT_RECORD_LIST_H
#define ZT_RECORD_LIST_H

#include <ztSList.h>

#ifdef __cplusplus

class ztMemory;

template <typename R>
struct _ztRecordFamily {
    static constexpr const char *name = "SList";
    static R empty() { return R::empty(); }
    static bool same(const R &a, const R &b) { return R::same(a, b); }
};

template <typename R>
class _ztRecordList : public _ztSList<R, _ztRecordFamily<R>> {
    typedef _ztSList<R, _ztRecordFamily<R>> Base;

public:
    explicit _ztRecordList(int n = 1) : Base(n) {}

    R &operator[](int i) { return this->elements[i]; }
    const R &operator[](int i) const { return this->elements[i]; }

    /* Stores r at i; answers the stored record, or NULL when refused. */
    R *set(int i, R r)
    {
        R previous;
        return this->zt_set(i, r, &previous);
    }
    void insert(int i, R r) { this->zt_insert(i, r); }
    int move(int i, R r) { return this->zt_move(i, r); }

    /* Removes index i (0 <= i < count, unchecked): the last record takes
     * its place. */
    void removeIndex(int i) { this->zt_removeIndex(i); }
    /* Removes index i keeping the order: 1, or 0 (nothing changed)
     * outside 0 .. count - 1. */
    int orderedRemove(int i)
    {
        if (i < 0 || i >= this->count)
            return 0;
        this->zt_orderedRemoveIndex(i);
        return 1;
    }
};

/* A change of a container's children waiting for a merge. */
struct _ztMergeUp {
    int code;          /* what to do; -1 in an empty slot */
    int index;         /* position of insert and set requests; -1 when empty */
    void *object;      /* the container */
    void *child;       /* the child added, inserted, removed or replaced */
    void *replacement; /* the new child of a replace */

    static _ztMergeUp empty() { return {-1, -1, NULL, NULL, NULL}; }
    static bool same(const _ztMergeUp &a, const _ztMergeUp &b)
    {
        return a.code == b.code && a.object == b.object && a.child == b.child &&
               a.replacement == b.replacement && a.index == b.index;
    }
};

/* A block waiting for deferred deletion. */
struct _ztDelUp {
    ztMemory *object; /* the block to destroy */
    int frame;        /* application frame of the request; -2 when empty */
    int pipeMask;     /* pipes yet to draw a later frame; 0 when empty */

    static _ztDelUp empty() { return {NULL, -2, 0}; }
    static bool same(const _ztDelUp &a, const _ztDelUp &b)
    {
        return a.object == b.object && a.frame == b.frame;
    }
};

typedef _ztRecordList<_ztMergeUp> _ztMergeUpdateList;
typedef _ztRecordList<_ztDelUp> _ztDeleteList;

#endif /* __cplusplus */

#endif /* ZT_RECORD_LIST_H */
