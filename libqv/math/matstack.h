// The stack discipline shared by ztMatStack and ztGenericMatStack, written
// once over any stack S with the members
//   E *entries; E *top; int depth; int capacity;
// and a static S::makeBottom(E &) that sets an entry to the identity.
// A stack without storage (entries NULL, capacity 0, depth 1) stays safe:
// nothing here writes through a NULL array.
#ifndef QV_MATH_MATSTACK_H
#define QV_MATH_MATSTACK_H

#include <ztNotify.h>

#include <cstdio>

namespace zt_matstack {

// Uses `memory` for `capacity` entries (none when memory is NULL or the
// capacity is below 1) and resets to one identity entry.
template <class S, class E> void setStorage(S &s, E *memory, int capacity)
{
    if (!memory || capacity < 1) {
        memory = nullptr;
        capacity = 0;
    }
    s.entries = memory;
    s.capacity = capacity;
    s.top = memory;
    s.depth = 1;
    if (memory)
        S::makeBottom(memory[0]);
}

template <class S> void reset(S &s)
{
    s.depth = 1;
    s.top = s.entries;
    if (s.entries)
        S::makeBottom(s.entries[0]);
}

// A push never fills the last entry: a stack of capacity n holds at most
// n - 1 entries.
template <class S> int push(S &s, const char *fullMessage)
{
    if (s.depth + 1 >= s.capacity) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s", fullMessage);
        return 0;
    }
    s.top[1] = s.top[0];
    s.top++;
    s.depth++;
    return 1;
}

// Popping the last entry resets the stack to one identity entry.
template <class S> int pop(S &s, const char *emptyMessage)
{
    if (s.depth - 1 >= 1) {
        s.depth--;
        s.top--;
        return 1;
    }
    reset(s);
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s", emptyMessage);
    return 0;
}

// Copies src's entries in use into dst's own array; dst keeps its array
// and capacity. Refused when dst's capacity is smaller than src's.
template <class S> int copyEntries(S &dst, const S &src, const char *smallMessage)
{
    if (dst.capacity < src.capacity) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s", smallMessage);
        return 0;
    }
    if (!src.entries || !dst.entries) // no storage on either side: nothing to copy
        return 1;
    for (int i = 0; i < src.depth; i++)
        dst.entries[i] = src.entries[i];
    dst.depth = src.depth;
    dst.top = dst.entries + dst.depth - 1;
    return 1;
}

// "<prefix><name>: <self> <depth> mats of <capacity> depth", then each
// entry in use under its number.
template <class S>
int print(const S &s, const void *self, const char *name, const char *prefix, FILE *file)
{
    if (!file)
        file = stderr;
    if (!prefix)
        prefix = "";
    fprintf(file, "%s%s: %p %d mats of %d depth\n", prefix, name, self, s.depth,
            s.capacity);
    if (!s.entries)
        return 1;
    for (int i = 0; i < s.depth; i++) {
        fprintf(file, "%s%d:\n", prefix, i);
        s.entries[i].print(0, 0, prefix, file);
    }
    return 1;
}

} // namespace zt_matstack

#endif
