// Tile files written by tilefile.py (plain Python): a random image and
// the same image cut into tiles stored one after another, so that a tile
// read by the library can be compared with its place in the image.
#ifndef ZT_TESTS_QV_TEXLOAD_TILEGRID_H
#define ZT_TESTS_QV_TEXLOAD_TILEGRID_H

#include <ztImageTile.h>

#include "imagetest.h"

#include <string>
#include <vector>

namespace tiletest {

using Bytes = std::vector<unsigned char>;

struct Grid {
    int w, h, d;    // tile size in texels
    int ns, nt, nr; // tiles in the file
    int bytes;      // texel size
    int header;     // bytes before the first tile
    std::string tiles; // the tile file
    Bytes image;       // the whole image, s fastest, then t, then r

    int width() const { return w * ns; }
    int height() const { return h * nt; }
    // Texel (x, y, z) of the image.
    const unsigned char *texel(int x, int y, int z) const
    {
        return &image[(((size_t)z * height() + y) * width() + x) * bytes];
    }
    // The texels of tile (fs, ft, fr) as a tile holds them.
    Bytes tileBytes(int fs, int ft, int fr) const;
};

// Writes a grid of tiles with random texels into `dir` (files named after
// `name`).
Grid makeGrid(const imgtest::TempDir &dir, const std::string &name, int w, int h, int d,
              int ns, int nt, int nr, int bytes, int header, int seed);

// A new tile (count 0) set up to read tile (fs, ft, fr) of the grid, in
// the memory format given (whose texel size must be the grid's), with
// its origin at that tile's place in the image.
ztImageTile *tileOf(const Grid &g, int fs, int ft, int fr, int format, int type);

// The tile's texels as bytes (its memory from the aligned start).
Bytes memOf(ztImageTile *tile, long long bytes);

// What an object prints behind `prefix`.
std::string printed(const ztObject *object, const char *prefix);

} // namespace tiletest

#endif
