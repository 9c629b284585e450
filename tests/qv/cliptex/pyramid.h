// A virtual image of several levels written as tile files for the
// clip-texture tests: level l holds (side >> l) x (side >> l) random RGB
// texels. The finest levels are cut into tiles for image caches, the
// others are one tile each, for image tiles.
#ifndef ZT_TESTS_QV_CLIPTEX_PYRAMID_H
#define ZT_TESTS_QV_CLIPTEX_PYRAMID_H

#include <ztClipTexture.h>

#include "tilefiles.h"

#include <memory>
#include <vector>

namespace cliptest {

using cachetest::TileImage;

struct Pyramid {
    std::vector<std::unique_ptr<imgtest::TempDir>> dirs;
    std::vector<TileImage> levels;
};

// Levels 0 .. count - 1 of a side x side image; levels below cacheLevels
// are cut into tiles of `tile` texels (the whole level when smaller).
Pyramid writePyramid(int side, int count, int cacheLevels, int tile, unsigned seed);

// A cache over a level (not referenced): a memory region of mem x mem
// tiles, a destination texture size of texSide.
ztImageCache *levelCache(const TileImage &img, int mem, int texSide);
// A tile holding a whole level, read (not referenced).
ztImageTile *levelTile(const TileImage &img);

// A clip texture of RGB texels (internal format GL_RGB8) over the
// pyramid: virtual size and clip size set; levels below cacheLevels image
// caches (a clipped level's with a memory region of mem x mem tiles, a
// pyramid level's holding its whole level), the others image tiles. Not
// referenced.
ztClipTexture *clipOver(const Pyramid &p, int clipSide, int cacheLevels, int mem);

} // namespace cliptest

#endif
