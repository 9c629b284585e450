/*
 * Turns a tile file and the image it was cut from into byte vectors that tests can compare. One
 * script run in makeGrid() writes both files, so the image serves as reference for whatever a tile
 * from tileOf() loads.
 */
#include "tilegrid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tiletest {

// Gathers the tile row by row, since only the texels of one row are adjacent in the image. With w
// 4 and h 2, tile (1, 1, 0) takes x 4 to 7 of rows 2 and 3.
Bytes Grid::tileBytes(int fs, int ft, int fr) const
{
    Bytes out;
    for (int z = 0; z < d; z++)
        for (int y = 0; y < h; y++) {
            const unsigned char *row = texel(fs * w, ft * h + y, fr * d + z);
            out.insert(out.end(), row, row + (size_t)w * bytes);
        }
    return out;
}

Grid makeGrid(const imgtest::TempDir &dir, const std::string &name, int w, int h, int d,
              int ns, int nt, int nr, int bytes, int header, int seed)
{
    Grid g{w, h, d, ns, nt, nr, bytes, header, dir.path(name + ".tiles"), {}};
    const std::string image = dir.path(name + ".image");
    const std::string cmd = std::string("python3 ") + ZT_TILEFILE_SCRIPT + " grid " + g.tiles +
                            " " + image + " " + std::to_string(w) + " " + std::to_string(h) +
                            " " + std::to_string(d) + " " + std::to_string(ns) + " " +
                            std::to_string(nt) + " " + std::to_string(nr) + " " +
                            std::to_string(bytes) + " " + std::to_string(header) + " " +
                            std::to_string(seed);
    EXPECT_EQ(imgtest::run(cmd), 0) << cmd;
    g.image = imgtest::readFile(image);
    EXPECT_EQ(g.image.size(), (size_t)g.width() * g.height() * d * nr * bytes) << cmd;
    return g;
}

ztImageTile *tileOf(const Grid &g, int fs, int ft, int fr, int format, int type)
{
    ztImageTile *tile = new ztImageTile;
    tile->setSize(g.w, g.h, g.d);
    tile->setMemImageFormat(format);
    tile->setMemImageType(type);
    tile->setFileImageFormat(format);
    tile->setFileImageType(type);
    tile->setNumFileTiles(g.ns, g.nt, g.nr);
    tile->setFileTile(fs, ft, fr);
    tile->setHeaderOffset(g.header);
    tile->setOrigin(fs * g.w, ft * g.h, fr * g.d);
    tile->setFileName(g.tiles.c_str());
    return tile;
}

// Empty when the tile has no memory; otherwise the tile must hold at least `bytes` bytes.
Bytes memOf(ztImageTile *tile, long long bytes)
{
    const unsigned char *m = (const unsigned char *)tile->getMem();
    return m ? Bytes(m, m + bytes) : Bytes();
}

std::string printed(const ztObject *object, const char *prefix)
{
    char *text = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&text, &len);
    object->print(0, 0, prefix, f);
    // Closing flushes the stream and settles text and len, so it must come before they are read;
    // the buffer is then ours to free.
    fclose(f);
    std::string out(text, len);
    free(text);
    return out;
}

} // namespace tiletest
