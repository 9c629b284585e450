// A virtual image cut into tile files the way image caches name them, for
// the image-cache tests: the image is random bytes held in the test, and
// each tile file holds the bytes of its place in it.
#ifndef ZT_TESTS_QV_IMAGECACHE_TILEFILES_H
#define ZT_TESTS_QV_IMAGECACHE_TILEFILES_H

#include <ztImageCache.h>

#include "imagetest.h"

#include <string>
#include <vector>

namespace cachetest {

using Bytes = std::vector<unsigned char>;

struct TileImage {
    int w = 0, h = 0;   // image texels
    int ts = 0, tt = 0; // tile size
    int fs = 1, ft = 1; // tiles per file (s, t)
    std::string name;   // the cache name: the folder and a file prefix
    Bytes image;        // RGB, s fastest, row 0 first

    int tilesS() const { return w / ts; }
    int tilesT() const { return h / tt; }
    const unsigned char *texel(int x, int y) const
    {
        return &image[((size_t)y * w + x) * 3];
    }
    // The file holding tile (s, t): with one tile per file the cache's
    // default pattern; else "<name>.<s / fs>.<t / ft>.tiles".
    std::string fileOf(int s, int t) const;
    // The bytes of tile (s, t) as the tile holds them.
    Bytes tileBytes(int s, int t) const;
};

// Writes a w x h RGB image in tiles of ts x tt texels, fs x ft tiles per
// file; tiles listed in `missing` get no file.
TileImage writeTiles(const imgtest::TempDir &dir, int w, int h, int ts, int tt, int fs, int ft,
                     unsigned seed, const std::vector<std::pair<int, int>> &missing = {});

// A new cache (referenced) over the image: name, image size, proto tile
// size and tiles per file (with the matching name pattern), a memory
// region of ms x mt tiles.
ztImageCache *cacheOver(const TileImage &img, int ms, int mt);

// Destroys a cache the test referenced, and the objects it owns.
void drop(ztImageCache *cache);

} // namespace cachetest

#endif
