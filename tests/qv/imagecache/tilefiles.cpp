/*
 * Cuts a random RGB image into tile files and sets up an image cache over them. writeTiles fills
 * the TileImage the other functions work from: fileOf gives the path to write, tileBytes the
 * contents. cacheOver hands the same name, sizes and tiles per file to the cache, so its file
 * names must keep matching fileOf. The cache comes back referenced, and drop ends it.
 */
#include "tilefiles.h"

#include <ztMemory.h>

#include <cstdio>
#include <random>

namespace cachetest {

std::string TileImage::fileOf(int s, int t) const
{
    char text[512];
    // The row comes before the column here: width 64 with tile s=2, t=1 ends in
    // ".64.r001.c002.raw888".
    if (fs == 1 && ft == 1)
        snprintf(text, sizeof text, "%s%s.%d.r%03d.c%03d.raw888", "", name.c_str(), w, t, s);
    else
        snprintf(text, sizeof text, "%s.%d.%d.tiles", name.c_str(), s / fs, t / ft);
    return text;
}

Bytes TileImage::tileBytes(int s, int t) const
{
    Bytes b;
    // Tile rows lie a whole image row apart: with ts=4 and s=2 each pass copies texels 8 to 11, 12
    // bytes.
    for (int y = 0; y < tt; y++)
        b.insert(b.end(), texel(s * ts, t * tt + y), texel(s * ts, t * tt + y) + ts * 3);
    return b;
}

TileImage writeTiles(const imgtest::TempDir &dir, int w, int h, int ts, int tt, int fs, int ft,
                     unsigned seed, const std::vector<std::pair<int, int>> &missing)
{
    TileImage img;
    img.w = w;
    img.h = h;
    img.ts = ts;
    img.tt = tt;
    img.fs = fs;
    img.ft = ft;
    img.name = dir.path("img");
    std::mt19937 rng(seed);
    img.image.resize((size_t)w * h * 3);
    for (unsigned char &b : img.image)
        b = (unsigned char)(rng() >> 24);
    auto isMissing = [&](int s, int t) {
        for (const auto &m : missing)
            if (m.first == s && m.second == t)
                return true;
        return false;
    };
    // Files of fs x ft tiles, the tiles one after another (s fastest).
    for (int t0 = 0; t0 < img.tilesT(); t0 += ft)
        for (int s0 = 0; s0 < img.tilesS(); s0 += fs) {
            const std::string path = img.fileOf(s0, t0);
            Bytes file;
            bool any = false;
            for (int t = t0; t < t0 + ft; t++)
                for (int s = s0; s < s0 + fs; s++) {
                    // In a file of several tiles a missing tile becomes zeros, so the tiles after
                    // it keep their offsets. The file is left out only when all its tiles are
                    // missing.
                    Bytes b = isMissing(s, t) ? Bytes() : img.tileBytes(s, t);
                    any = any || !b.empty();
                    if (b.empty())
                        b.assign((size_t)ts * tt * 3, 0);
                    file.insert(file.end(), b.begin(), b.end());
                }
            if (any)
                imgtest::writeFile(path, file);
        }
    return img;
}

ztImageCache *cacheOver(const TileImage &img, int ms, int mt)
{
    ztImageCache *c = new ztImageCache;
    c->ref();
    c->setName(img.name.c_str());
    c->setImageSize(img.w, img.h, 1);
    ztImageTile *proto = new ztImageTile;
    proto->setSize(img.ts, img.tt, 1);
    proto->setNumFileTiles(img.fs, img.ft, 1);
    c->setProtoTile(proto);
    delete proto;
    if (img.fs != 1 || img.ft != 1) {
        static const int codes[] = {ZTIC_ARG_NAME, ZTIC_ARG_FILEINDEX_S, ZTIC_ARG_FILEINDEX_T};
        c->setTileFileNameFormat("%s.%d.%d.tiles", 3, codes);
    }
    c->setMemRegionSize(ms, mt, 1);
    return c;
}

void drop(ztImageCache *cache) { cache->unrefDelete(); }

} // namespace cachetest
