// What the clip texture's source files share: environment settings read
// safely (a value that is not wholly a number in range is ignored with a
// warning) and small helpers.
#ifndef QV_TEXTURE_CLIPTEX_H
#define QV_TEXTURE_CLIPTEX_H

#include <ztClipTexture.h>
#include <ztImageCache.h>
#include <ztImageTile.h>

namespace qvClip {

// The integer value of environment variable `name` in [lo, hi] (base as
// strtoll takes it; 0: its prefix decides). false when unset or refused
// (refused with a warning naming the variable).
bool envInteger(const char *name, int base, long long lo, long long hi, long long *value);
// The floating-point value of `name` (finite); false when unset or
// refused with a warning.
bool envReal(const char *name, double *value);

// The levels' objects by kind.
inline ztImageCache *asCache(void *p)
{
    return (p != NULL && ztMemory::isOfType(p, ztImageCache::getClassType())) ? (ztImageCache *)p
                                                                             : NULL;
}
inline ztImageTile *asTile(void *p)
{
    return (p != NULL && ztMemory::isOfType(p, ztImageTile::getClassType())) ? (ztImageTile *)p
                                                                            : NULL;
}

// The number of binary digits of x (0 for 0 or less).
inline int bits(long long x)
{
    int n = 0;
    while (x > 0) {
        n++;
        x >>= 1;
    }
    return n;
}

} // namespace qvClip

#endif
