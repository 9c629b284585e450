/*
 * Turns generated tile files into clip textures for the tests. The levels are written first;
 * clipOver then takes the virtual size from level 0 and fills each level with a cache or a tile.
 * Both come unreferenced, so setLevel's reference is the only one.
 */
#include "pyramid.h"

#include <GL/gl.h>

namespace cliptest {

// The count must keep side >> l above zero: side 64 allows 7 levels, the last 1 texel wide.
Pyramid writePyramid(int side, int count, int cacheLevels, int tile, unsigned seed)
{
    Pyramid p;
    for (int l = 0; l < count; l++) {
        const int w = side >> l;
        const int ts = l < cacheLevels && tile < w ? tile : w;
        p.dirs.push_back(std::make_unique<imgtest::TempDir>());
        p.levels.push_back(cachetest::writeTiles(*p.dirs.back(), w, w, ts, ts, 1, 1, seed + l));
    }
    return p;
}

ztImageCache *levelCache(const TileImage &img, int mem, int texSide)
{
    ztImageCache *c = cachetest::cacheOver(img, mem, mem);
    c->setTexSize(texSide, texSide, 1);
    // Drops the count without deleting, leaving the cache for setLevel to hold.
    c->unref();
    return c;
}

ztImageTile *levelTile(const TileImage &img)
{
    ztImageTile *t = new ztImageTile;
    t->setSize(img.w, img.h, 1);
    t->setFileName(img.fileOf(0, 0).c_str());
    t->load();
    return t;
}

ztClipTexture *clipOver(const Pyramid &p, int clipSide, int cacheLevels, int mem)
{
    ztClipTexture *ct = new ztClipTexture;
    const int side = p.levels[0].w;
    ct->setVirtualSize(side, side, 1);
    ct->setClipSize(clipSide);
    ct->setImage(NULL, 3, clipSide, clipSide, 1);
    ct->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
    // Follows from both sizes set above: 64 over 16 gives 2.
    const int clipped = ct->getNumClippedLevels();
    for (int l = 0; l < (int)p.levels.size(); l++) {
        const TileImage &img = p.levels[l];
        if (l >= cacheLevels) {
            ct->setLevel(l, levelTile(img));
        } else if (l < clipped) {
            ct->setLevel(l, levelCache(img, mem, clipSide));
        } else {
            // A pyramid level kept whole.
            ztImageCache *c = levelCache(img, img.tilesS(), img.w);
            // Fixed at the origin, the region covers the level and needs no centre.
            c->setTexRegionOrg(0, 0, 0);
            c->setTexRegionSize(img.w, img.h, 1);
            ct->setLevel(l, c);
        }
    }
    return ct;
}

} // namespace cliptest
