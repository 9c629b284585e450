// What the highlight's sources share: the statistics word it counts in
// and the holding of its texture objects. Each texture, environment and
// generator comes as a pair: the object in use and the user's. The pair
// holds one reference on each distinct object (the user's object is also
// the one in use; a private default is in use with no user object).
#ifndef QV_STATE_HIGHLIGHT_H
#define QV_STATE_HIGHLIGHT_H

#include <ztMemory.h>

// Word of the mode-call and mode-change blocks.
enum { QV_STAT_HIGHLIGHTS = 35 };

namespace qv {

template <typename T> void hlRelease(T *&inUse, T *&user)
{
    T *a = inUse, *b = user;
    inUse = user = nullptr;
    ztMemory::unrefDelete(a);
    if (b != a)
        ztMemory::unrefDelete(b);
}

// The pair becomes (inUse, user), taking references before releasing
// what it held (the same objects may come back).
template <typename T> void hlHoldPair(T *&inUse, T *&user, T *newInUse, T *newUser)
{
    ztMemory::ref(newInUse);
    if (newUser != newInUse)
        ztMemory::ref(newUser);
    hlRelease(inUse, user);
    inUse = newInUse;
    user = newUser;
}

// The user's object, also in use.
template <typename T> void hlSetUser(T *&inUse, T *&user, T *p) { hlHoldPair(inUse, user, p, p); }

} // namespace qv

#endif
