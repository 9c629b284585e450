/* The shape every list of the frame runtime shares: a count, a capacity
 * and a header-less array of capacity elements from the shared arena (the
 * heap here). Value lists, id lists and record lists are this one set of
 * operations over their own element and empty value; slots that growth
 * makes, and the gap a set past the count opens, hold the empty value.
 *
 * Other code reads `count` and `elements` directly; operator[] is the
 * unchecked read of the hot paths, get the checked one.
 *
 * C++ only. */
#ifndef ZT_SLIST_H
#define ZT_SLIST_H

#include <ztBase.h>

#ifdef __cplusplus

#include <ztArena.h>

#include <limits.h>
#include <string.h>
#include <type_traits>

ZT_EXTERN_C_BEGIN
/* The entries that the runtime's lists and tables have looked at or
 * moved in their searches, insertions and removals while
 * _ztListWorkCounted is nonzero: the count of work that tests of their
 * cost compare (any thread may add to it). Off, as it starts, the lists
 * only read the switch, so their ordinary use pays nothing for it. */
extern ZTDLLEXPORT unsigned long long _ztListWork;
extern ZTDLLEXPORT int _ztListWorkCounted;
/* "List grown out of bounds": Fatal, resource class. */
extern ZTDLLEXPORT void _ztListOutOfBounds(void);
/* The warning of `family`'s ("ztList" or "SList") operation `op` refusing
 * index i: negative, or beyond `max`, the last index it takes. */
extern ZTDLLEXPORT void _ztListBadIndex(const char *family, const char *op, int i, int max);
ZT_EXTERN_C_END

/* Adds n entries looked at or moved to _ztListWork when counting is on. */
inline void _ztCountListWork(long long n)
{
    if (__builtin_expect(__atomic_load_n(&_ztListWorkCounted, __ATOMIC_RELAXED) != 0, 0))
        __atomic_fetch_add(&_ztListWork, (unsigned long long)n, __ATOMIC_RELAXED);
}

/* F supplies the element's empty value (F::empty()), the equality of
 * search (F::same(a, b)) and the family's name in messages (F::name). */
template <typename E, typename F>
class _ztSList : public ztStruct {
    static_assert(std::is_trivially_copyable<E>::value, "elements are copied as bytes");
    /* The largest capacity times the element size cannot overflow. */
    static_assert((unsigned long long)INT_MAX * sizeof(E) <= (size_t)-1 / 2,
                  "byte sizes fit");

public:
    int count;    /* elements in use: 0 .. count - 1 */
    int capacity; /* elements allocated */
    E *elements;

    /* n empty elements, count 0; a capacity below 1 is taken as 1. */
    explicit _ztSList(int n = 1) : count(0), capacity(0), elements(NULL)
    {
        reallocTo(n < 1 ? 1 : n);
    }
    ~_ztSList() { ztStruct::free(elements); }
    _ztSList(const _ztSList &other) : _ztSList(other.capacity) { *this = other; }

    /* This list := an element-by-element copy of `other`. */
    _ztSList &operator=(const _ztSList &other)
    {
        if (&other == this || !growTo(other.count))
            return *this;
        memcpy((void *)elements, (const void *)other.elements, sizeof(E) * (size_t)other.count);
        count = other.count;
        return *this;
    }

    int getNum() const { return count; }

    /* Index of the first element equal to e, or -1. */
    int search(const E &e) const
    {
        for (int i = 0; i < count; i++)
            if (F::same(elements[i], e)) {
                _ztCountListWork(i + 1);
                return i;
            }
        _ztCountListWork(count);
        return -1;
    }

    /* Doubles the capacity (a capacity of 0 becomes 1). */
    bool grow() { return growTo((long long)capacity + 1); }

    /* Grows until the capacity exceeds n, then the count is n. */
    void setNum(int n)
    {
        if (n < 0) {
            _ztListBadIndex(F::name, "setNum", n, INT_MAX - 1);
            return;
        }
        if (!growTo((long long)n + 1))
            return;
        fillEmpty(count, n);
        count = n;
    }

    /* Grows until the capacity is at least n; the count is unchanged. */
    void setSize(int n) { growTo(n); }

    /* Exchanges arrays, counts and capacities. */
    void swap(_ztSList &other)
    {
        int c = count, n = capacity;
        E *e = elements;
        count = other.count;
        capacity = other.capacity;
        elements = other.elements;
        other.count = c;
        other.capacity = n;
        other.elements = e;
    }

    /* Appends every element of `other`; growth is to exactly the sum. */
    void append(const _ztSList &other)
    {
        if (other.count == 0)
            return;
        long long total = (long long)count + other.count;
        int added = other.count;
        if (total > INT_MAX) {
            _ztListOutOfBounds();
            return;
        }
        if (total > capacity) {
            E *fresh = (E *)ztStruct::malloc(sizeof(E) * (size_t)total);
            if (fresh == NULL)
                return;
            memcpy((void *)fresh, (const void *)elements, sizeof(E) * (size_t)count);
            memcpy((void *)(fresh + count), (const void *)other.elements,
                   sizeof(E) * (size_t)added);
            ztStruct::free(elements);
            elements = fresh;
            capacity = (int)total;
        } else {
            memcpy((void *)(elements + count), (const void *)other.elements,
                   sizeof(E) * (size_t)added);
        }
        count = (int)total;
    }

    /* Appends one element. */
    void append(E e)
    {
        if (count < capacity || grow())
            elements[count++] = e;
    }

protected:
    /* Stores e at i, growing until the capacity exceeds i and filling the
     * gap past the count with the empty value. Answers the slot, or NULL
     * when refused. `previous` receives what the list held at i (the
     * empty value past the count). */
    E *zt_set(int i, E e, E *previous)
    {
        if (i < 0) {
            _ztListBadIndex(F::name, "set", i, INT_MAX - 1);
            return NULL;
        }
        if (!growTo((long long)i + 1))
            return NULL;
        if (i >= count) {
            fillEmpty(count, i);
            *previous = F::empty();
            count = i + 1;
        } else {
            *previous = elements[i];
        }
        elements[i] = e;
        return &elements[i];
    }

    /* Stores e at i (0 to count), moving the elements from i up. */
    bool zt_insert(int i, E e)
    {
        if (i < 0 || i > count) {
            _ztListBadIndex(F::name, "insert", i, count);
            return false;
        }
        if (count == capacity && !grow())
            return false;
        memmove((void *)(elements + i + 1), (const void *)(elements + i),
                sizeof(E) * (size_t)(count - i));
        _ztCountListWork(count - i);
        elements[i] = e;
        count++;
        return true;
    }

    /* Moves the element e, already in the list, to index i. */
    int zt_move(int i, E e)
    {
        if (i < 0 || i >= count) {
            _ztListBadIndex(F::name, "move", i, count - 1);
            return -1;
        }
        int p = search(e);
        if (p < 0)
            return -1;
        E held = elements[p];
        _ztCountListWork(p < i ? i - p : p - i);
        if (p < i)
            memmove((void *)(elements + p), (const void *)(elements + p + 1),
                    sizeof(E) * (size_t)(i - p));
        else if (p > i)
            memmove((void *)(elements + i + 1), (const void *)(elements + i),
                    sizeof(E) * (size_t)(p - i));
        elements[i] = held;
        return i;
    }

    /* Removes index i (unchecked): the last element takes its place. */
    void zt_removeIndex(int i) { elements[i] = elements[--count]; }

    /* Removes index i (unchecked), keeping the order. */
    void zt_orderedRemoveIndex(int i)
    {
        memmove((void *)(elements + i), (const void *)(elements + i + 1),
                sizeof(E) * (size_t)(count - i - 1));
        _ztCountListWork(count - i - 1);
        count--;
    }

private:
    void fillEmpty(int from, int to)
    {
        for (int k = from; k < to; k++)
            elements[k] = F::empty();
    }

    /* Doubles until the capacity is at least `need`; the bound is checked
     * before any doubling, so an overflow is reported, never made. */
    bool growTo(long long need)
    {
        if (need <= capacity)
            return true;
        long long n = capacity < 1 ? 1 : capacity;
        while (n < need) {
            if (n > INT_MAX / 2) {
                _ztListOutOfBounds();
                return false;
            }
            n *= 2;
        }
        return reallocTo((int)n);
    }

    bool reallocTo(int n)
    {
        E *fresh = (E *)ztStruct::malloc(sizeof(E) * (size_t)n);
        if (fresh == NULL)
            return false;
        if (elements)
            memcpy((void *)fresh, (const void *)elements, sizeof(E) * (size_t)capacity);
        ztStruct::free(elements);
        elements = fresh;
        int old = capacity;
        capacity = n;
        fillEmpty(old, n);
        return true;
    }
};

#endif /* __cplusplus */

#endif /* ZT_SLIST_H */
