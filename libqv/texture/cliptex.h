// What the clip texture's source files share: small helpers.
#ifndef QV_TEXTURE_CLIPTEX_H
#define QV_TEXTURE_CLIPTEX_H

#include <ztClipTexture.h>
#include <ztImageCache.h>
#include <ztImageTile.h>

#include "runtime/envread.h"

namespace qvClip {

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
