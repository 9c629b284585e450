// What the image cache's source files share.
#ifndef QV_TEXTURE_IMAGECACHE_H
#define QV_TEXTURE_IMAGECACHE_H

#include <ztNotify.h>

namespace qvCache {

// Messages shown only above the Info threshold (the cache's consistency
// checks and byte counts).
inline bool verbose() { return ztGetNotifyLevel() > ZT_NFY_INFO; }

// Largest power of two not above v (v >= 1).
inline int floorPow2(int v)
{
    int p = 1;
    while (p <= v / 2)
        p *= 2;
    return p;
}

// v rounded down / up to a multiple of the power of two m.
inline int roundDown(int v, int m) { return v & ~(m - 1); }
inline int roundUp(int v, int m) { return (int)(((long long)v + m - 1) & ~(long long)(m - 1)); }

inline int imin(int a, int b) { return a < b ? a : b; }
inline int imax(int a, int b) { return a > b ? a : b; }

// a / m rounded down, and up (m > 0).
inline long long floorDiv(long long a, long long m) { return a >= 0 ? a / m : -((m - 1 - a) / m); }
inline long long ceilDiv(long long a, long long m) { return -floorDiv(-a, m); }

// a mod m in 0 .. m - 1 (m > 0).
inline int floorMod(long long a, int m)
{
    long long r = a % m;
    return (int)(r < 0 ? r + m : r);
}

} // namespace qvCache

#endif
