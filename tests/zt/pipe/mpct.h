// What the tests of multiprocess clip textures share: a small clip
// texture with levels, and applies made as the pipe's draw stage makes
// them (into an open display list) at a given frame.
#ifndef ZT_TESTS_ZT_PIPE_MPCT_H
#define ZT_TESTS_ZT_PIPE_MPCT_H

#include "zt/delete/frames.h"

#include <ztDispList.h>

namespace zttest {

// 64 x 64 texels, a clip size of 16: two clipped levels and a pyramid
// level, image caches over tiles without files.
template <class T = ztClipTexture>
T *clipTexture()
{
    T *ct = new ((void *)NULL) T();
    ztClipTextureVirtualSize(ct, 64, 64, 1);
    ztClipTextureClipSize(ct, 16);
    ztTexImage((ztTexture *)ct, NULL, 3, 16, 16, 1);
    ztImageTile *proto = ztNewImageTile(NULL);
    ztImageTileSize(proto, 4, 4, 1);
    for (int l = 0; l < 3; l++) {
        ztImageCache *c = ztNewImageCache(NULL);
        ztImageCacheImageSize(c, 64 >> l, 64 >> l, 1);
        ztImageCacheProtoTile(c, proto);
        ztImageCacheTexSize(c, 16, 16, 1);
        ztImageCacheMemRegionSize(c, 4, 4, 1);
        ztClipTextureLevel(ct, l, (ztObject *)c);
    }
    qvDelete(proto);
    return ct;
}

// An apply at `frame` (the current frame count when negative).
inline void apply(ztMPClipTexture *mp, int frame = -1)
{
    static ztDispList *list = new ztDispList(ZTDL_FLAT, 8192);
    if (frame >= 0)
        zt::runtime.frameCount = frame;
    list->reset();
    list->open();
    ztApplyMPClipTexture(mp);
    ztDispList::close();
}

} // namespace zttest

#endif
