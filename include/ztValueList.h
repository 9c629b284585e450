/* Value lists: pointers, ints or floats held by value, empty value 0
 * (NULL, 0, 0.0); floats compare exactly, so a NaN is never found.
 *
 * C++ only. */
#ifndef ZT_VALUE_LIST_H
#define ZT_VALUE_LIST_H

#include <ztSList.h>

#ifdef __cplusplus

class ztUpdatable;
class ztPipe;

template <typename E>
struct _ztValueFamily {
    static constexpr const char *name = "ztList";
    static E empty() { return E(); }
    static bool same(E a, E b) { return a == b; }
};

template <typename E>
class _ztValueList : public _ztSList<E, _ztValueFamily<E>> {
    typedef _ztSList<E, _ztValueFamily<E>> Base;

public:
    explicit _ztValueList(int n = 1) : Base(n) {}

    E &operator[](int i) { return this->elements[i]; }
    E operator[](int i) const { return this->elements[i]; }

    /* Stores e at i; answers the element held there before (the empty
     * value past the count, and when refused). */
    E set(int i, E e)
    {
        E previous = E();
        this->zt_set(i, e, &previous);
        return previous;
    }
    void insert(int i, E e) { this->zt_insert(i, e); }
    int move(int i, E e) { return this->zt_move(i, e); }

    /* Removes index i (0 <= i < count, unchecked): the last element takes
     * its place. */
    void removeIndex(int i) { this->zt_removeIndex(i); }
    /* Removes the first element equal to e, the last taking its place. */
    int remove(E e)
    {
        int i = this->search(e);
        if (i < 0)
            return 0;
        this->zt_removeIndex(i);
        return 1;
    }
    /* Removes the first element equal to e, keeping the order. */
    int orderedRemove(E e)
    {
        int i = this->search(e);
        if (i < 0)
            return 0;
        this->zt_orderedRemoveIndex(i);
        return 1;
    }
    /* Removes index i keeping the order: 1, or 0 past the count. */
    int orderedRemoveIndex(int i)
    {
        if (i < 0) {
            _ztListBadIndex("ztList", "orderedRemoveIndex", i, this->count - 1);
            return 0;
        }
        if (i >= this->count)
            return 0;
        this->zt_orderedRemoveIndex(i);
        return 1;
    }
};

typedef _ztValueList<void *> _ztVoidList;
typedef _ztValueList<int> _ztIntList;
typedef _ztValueList<float> _ztFloatList;
typedef _ztValueList<ztUpdatable *> _ztUpdatablePList;
typedef _ztValueList<ztPipe *> _ztPipePList;

#endif /* __cplusplus */

#endif /* ZT_VALUE_LIST_H */
