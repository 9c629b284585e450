// Image caches under Xvfb: over tile files the test wrote, a cache keeps
// the region around a moving centre loaded into its texture. After every
// move glGetTexImage holds each texel of the region at its toroidal place
// (compared with the image rolled by the test), the texture-load
// statistics count only the newly exposed texels, and texels kept from
// the region before are not loaded again (the test changes them in the
// resident tiles first). Dynamic texture resolution shrinks a region to
// its valid tiles and to its time budget; recorded loads wait for their
// replay; a slave loads its own texture from its master's tiles.
#include <ztDispList.h>
#include <ztImageCache.h>
#include <ztMemory.h>

#include "texfixture.h"
#include "tilefiles.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace cachetest;
using textest::Texels;
using zttest::NotifyCapture;

namespace {

struct Region {
    int s0, t0, s1, t1;
    long long area() const { return s1 > s0 && t1 > t0 ? (long long)(s1 - s0) * (t1 - t0) : 0; }
    Region meet(const Region &o) const
    {
        return {std::max(s0, o.s0), std::max(t0, o.t0), std::min(s1, o.s1), std::min(t1, o.t1)};
    }
    std::string text() const
    {
        return "[" + std::to_string(s0) + "," + std::to_string(t0) + ")..(" +
               std::to_string(s1) + "," + std::to_string(t1) + ")";
    }
};

Region curTexRegion(ztImageCache *c)
{
    int o[3], s[3];
    c->getCurTexRegionOrg(&o[0], &o[1], &o[2]);
    c->getCurTexRegionSize(&s[0], &s[1], &s[2]);
    return {o[0], o[1], o[0] + s[0], o[1] + s[1]};
}

class ImageCacheGL : public textest::TexGLTest {
protected:
    // A formatted w x h RGB texture of 8-bit texels, with the reference
    // the cache keeps.
    ztTexture *destination(int w, int h)
    {
        ztTexture *tex = ztNewTex(NULL);
        tex->ref();
        auto *block = (unsigned int *)ztMemory::calloc(1, (unsigned int)(w * h * 3));
        tex->setImage(block, 3, w, h, 1);
        nearest(tex);
        tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
        tex->format();
        return tex;
    }

    // A cache over the image loading into a new texW x texH texture.
    ztImageCache *cacheInto(const TileImage &img, int texW, int texH, int memS, int memT)
    {
        ztImageCache *c = cacheOver(img, memS, memT);
        c->setTexSize(texW, texH, 1);
        c->setTex(destination(texW, texH), 0, 0);
        return c;
    }

    static Texels held(ztImageCache *c)
    {
        glBindTexture(GL_TEXTURE_2D, (GLuint)c->getTex()->getGLHandle());
        return levelOf(0, 3);
    }

    // Centres the requested regions on (cx, cy).
    static void centre(ztImageCache *c, const TileImage &img, int cx, int cy, int regW, int regH,
                       int memS, int memT)
    {
        c->setTexRegionOrg(cx - regW / 2, cy - regH / 2, 0);
        c->setTexRegionSize(regW, regH, 1);
        c->setMemRegionOrg(cx / img.ts - memS / 2, cy / img.tt - memT / 2, 0);
    }

    // "" when every texel of the cache's current texture region is at its
    // toroidal place in the texture, else the first that is not.
    static std::string holdsRegion(ztImageCache *c, const TileImage &img)
    {
        int ts[3], is[3];
        c->getTexSize(&ts[0], &ts[1], &ts[2]);
        c->getImageSize(&is[0], &is[1], &is[2]);
        const int off[2] = {ts[0] < is[0] ? ts[0] / 2 : 0, ts[1] < is[1] ? ts[1] / 2 : 0};
        const Texels t = held(c);
        if (t.w != ts[0] || t.h != ts[1])
            return "texture of " + std::to_string(t.w) + "x" + std::to_string(t.h);
        const Region r = curTexRegion(c);
        for (int y = r.t0; y < r.t1; y++)
            for (int x = r.s0; x < r.s1; x++) {
                const int dx = (x + off[0]) % ts[0], dy = (y + off[1]) % ts[1];
                if (memcmp(&t.b[((size_t)dy * t.w + dx) * 3], img.texel(x, y), 3) != 0)
                    return "image texel " + std::to_string(x) + "," + std::to_string(y) +
                           " at texel " + std::to_string(dx) + "," + std::to_string(dy) +
                           " of region " + r.text();
            }
        return "";
    }
};

// Changes the texels of a region in the resident tiles (so that a load of
// them would show) and puts them back.
class Poison {
public:
    Poison(ztImageCache *c, const TileImage &img, const Region &r) : c_(c), img_(img)
    {
        for (int y = r.t0; y < r.t1; y++)
            for (int x = r.s0; x < r.s1; x++) {
                ztImageTile *tile = c->qv_getCurCacheTile(x / img.ts, y / img.tt, 0);
                auto *p = tile ? (unsigned char *)tile->getSubTile(x, y, 0) : nullptr;
                if (p == nullptr)
                    continue;
                for (int k = 0; k < 3; k++)
                    p[k] ^= 0x5a;
                changed_.push_back({tile, x, y});
            }
    }
    ~Poison()
    {
        // Tiles still resident at their place get their texels back.
        for (const auto &e : changed_) {
            ztImageTile *tile = c_->qv_getCurCacheTile(e.x / img_.ts, e.y / img_.tt, 0);
            if (tile != e.tile || !tile->isValid() || tile->getMem() == nullptr)
                continue;
            int o[3];
            tile->getOrigin(&o[0], &o[1], &o[2]);
            if (o[0] != e.x / img_.ts * img_.ts || o[1] != e.y / img_.tt * img_.tt)
                continue;
            memcpy(tile->getSubTile(e.x, e.y, 0), img_.texel(e.x, e.y), 3);
        }
    }

private:
    struct Entry {
        ztImageTile *tile;
        int x, y;
    };
    ztImageCache *c_;
    const TileImage &img_;
    std::vector<Entry> changed_;
};

TEST_F(ImageCacheGL, MovingCentreKeepsTheRegionLoaded)
{
    const struct {
        const char *name;
        int imgW, imgH, tileS, tileT, texW, texH, regW, regH, memS, memT;
        bool powerOfTwo; // else the consistency checks say so, and only that
    } configs[] = {
        {"texture smaller than the image", 128, 128, 16, 16, 64, 64, 64, 64, 6, 6, true},
        {"texture as large as the image", 64, 64, 16, 16, 64, 64, 48, 40, 4, 4, true},
        {"texture smaller in s only", 128, 64, 16, 16, 64, 64, 56, 48, 6, 4, true},
        // Its last texels in s are off the load alignment of 8.
        {"image of 100 x 60 texels", 100, 60, 20, 12, 64, 64, 56, 40, 5, 5, false},
    };
    std::vector<std::pair<int, int>> path = {{32, 32}, {33, 32}, {40, 32}, {47, 41},
                                             {64, 64}, {100, 100}, {100, 20}, {10, 120},
                                             {64, 64}, {-30, -30}, {64, 64}};
    std::mt19937 rng(35);
    int cx = 64, cy = 64;
    for (int i = 0; i < 40; i++) {
        cx = std::max(-16, std::min(144, cx + (int)(rng() % 49) - 24));
        cy = std::max(-16, std::min(144, cy + (int)(rng() % 49) - 24));
        path.push_back({cx, cy});
    }
    for (const auto &k : configs) {
        SCOPED_TRACE(k.name);
        imgtest::TempDir dir;
        const TileImage img = writeTiles(dir, k.imgW, k.imgH, k.tileS, k.tileT, 1, 1, 21);
        ztImageCache *c = cacheInto(img, k.texW, k.texH, k.memS, k.memT);
        Region before = {0, 0, 0, 0};
        for (size_t step = 0; step < path.size(); step++) {
            const auto &p = path[step];
            SCOPED_TRACE("step " + std::to_string(step) + ", centre " + std::to_string(p.first) +
                         "," + std::to_string(p.second));
            centre(c, img, p.first, p.second, k.regW, k.regH, k.memS, k.memT);
            NotifyCapture cap; // above Info: the consistency checks run too
            float texels;
            {
                Poison kept(c, img, before);
                texels = texelsLoaded([&] { EXPECT_EQ(c->apply(), -1.0f); });
                EXPECT_NO_GL_ERROR("apply");
                const Region now = curTexRegion(c);
                // The region: inside the image and the texture, its origin
                // on the load alignment, as large as asked where it fits.
                EXPECT_GE(now.s0, 0);
                EXPECT_GE(now.t0, 0);
                EXPECT_LE(now.s1, k.imgW);
                EXPECT_LE(now.t1, k.imgH);
                EXPECT_LE(now.s1 - now.s0, k.texW);
                EXPECT_LE(now.t1 - now.t0, k.texH);
                EXPECT_GE(now.s1 - now.s0, k.regW);
                EXPECT_GE(now.t1 - now.t0, k.regH);
                EXPECT_EQ(now.s0 % 8, 0);
                EXPECT_EQ(now.t0 % 8, 0);
                EXPECT_EQ(texels, (float)(now.area() - now.meet(before).area()))
                    << "only the texels that entered were loaded, once each";
                EXPECT_EQ(holdsRegion(c, img), "")
                    << "(a kept texel loaded again shows as changed)";
                // The texture region offset: where the region's origin
                // landed in the texture (an image a whole number of
                // textures wide; other images fold it by the image size).
                int off[3];
                c->getTexRegionOffset(&off[0], &off[1], &off[2]);
                if (k.powerOfTwo) {
                    EXPECT_EQ(off[0], (now.s0 + (k.texW < k.imgW ? k.texW / 2 : 0)) % k.texW);
                    EXPECT_EQ(off[1], (now.t0 + (k.texH < k.imgH ? k.texH / 2 : 0)) % k.texH);
                }
                before = now;
            }
            size_t warnings = 0;
            std::string first;
            for (const auto &m : cap.messages())
                if (m.severity == ZT_NFY_WARN &&
                    (k.powerOfTwo || m.text.find("power of two") == std::string::npos) &&
                    warnings++ == 0)
                    first = m.text;
            EXPECT_EQ(warnings, 0u) << first;
        }
        // Invalidated, the cache loads its whole region again.
        const Texels zero = [&] {
            Texels t = held(c);
            std::fill(t.b.begin(), t.b.end(), 0);
            return t;
        }();
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, zero.w, zero.h, GL_RGB, GL_UNSIGNED_BYTE,
                        zero.b.data());
        ztInvalidateImageCache(c);
        const float texels = texelsLoaded([&] { c->apply(); });
        EXPECT_EQ(texels, (float)curTexRegion(c).area());
        EXPECT_EQ(holdsRegion(c, img), "") << "after invalidation";
        EXPECT_NO_GL_ERROR("apply after invalidation");
        drop(c);
    }
}

// The image as its tile files hold it, read here without the cache.
TileImage readBack(const TileImage &written)
{
    TileImage img = written;
    std::fill(img.image.begin(), img.image.end(), 0);
    const size_t tileBytes = (size_t)img.ts * img.tt * 3;
    for (int t = 0; t < img.tilesT(); t++)
        for (int s = 0; s < img.tilesS(); s++) {
            FILE *f = fopen(img.fileOf(s, t).c_str(), "rb");
            EXPECT_NE(f, nullptr) << img.fileOf(s, t);
            if (f == nullptr)
                continue;
            // The tiles of a file one after another, s fastest.
            const long at = (long)(((t % img.ft) * img.fs + s % img.fs) * tileBytes);
            std::vector<unsigned char> b(tileBytes);
            EXPECT_EQ(fseek(f, at, SEEK_SET), 0);
            EXPECT_EQ(fread(b.data(), 1, b.size(), f), b.size());
            fclose(f);
            for (int y = 0; y < img.tt; y++)
                memcpy(&img.image[(((size_t)t * img.tt + y) * img.w + (size_t)s * img.ts) * 3],
                       &b[(size_t)y * img.ts * 3], (size_t)img.ts * 3);
        }
    return img;
}

// Random moves of both regions, each on its own: jumps larger than the
// regions, origins off the image on either side, the texture region
// wrapping round the texture, and steps where the texture region leaves
// the memory region (warned, its texels not loaded). After every update
// each texel of the current texture region is the image's texel, and a
// region left out of one update is loaded by a later one.
TEST_F(ImageCacheGL, RandomMovesKeepEveryLoadedTexelRight)
{
    const struct {
        const char *name;
        int imgW, imgH, tileS, tileT, filesS, filesT, texW, texH, memS, memT;
    } configs[] = {
        {"texture smaller than the image", 256, 128, 16, 16, 1, 1, 64, 64, 5, 4},
        {"two by two tiles a file", 128, 128, 16, 16, 2, 2, 64, 64, 4, 4},
        {"texture as large as the image", 64, 64, 16, 8, 1, 1, 64, 64, 3, 6},
    };
    for (const auto &k : configs) {
        SCOPED_TRACE(k.name);
        imgtest::TempDir dir;
        const TileImage written =
            writeTiles(dir, k.imgW, k.imgH, k.tileS, k.tileT, k.filesS, k.filesT, 41);
        const TileImage img = readBack(written);
        ztImageCache *c = cacheInto(written, k.texW, k.texH, k.memS, k.memT);
        const unsigned seed = 4100 + (unsigned)k.imgW + (unsigned)k.tileT;
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
        int warned = 0, regrown = 0;
        long long lastArea = 0;
        bool leftOut = false;
        for (int step = 0; step < 120; step++) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step));
            // Mostly the memory region around the texture region, as a
            // cache is driven; else each anywhere, off the image included.
            const int regW = pick(8, k.texW), regH = pick(8, k.texH);
            const int tx = pick(-k.imgW / 2, k.imgW + k.imgW / 2);
            const int ty = pick(-k.imgH / 2, k.imgH + k.imgH / 2);
            c->setTexRegionOrg(tx, ty, 0);
            c->setTexRegionSize(regW, regH, 1);
            if (rng() % 3 == 0)
                c->setMemRegionOrg(pick(-4, written.tilesS() + 2), pick(-4, written.tilesT() + 2), 0);
            else
                c->setMemRegionOrg((tx + regW / 2) / k.tileS - k.memS / 2,
                                   (ty + regH / 2) / k.tileT - k.memT / 2, 0);
            NotifyCapture cap;
            c->apply();
            EXPECT_NO_GL_ERROR("apply");
            const bool warnedNow =
                cap.contains("failed trying to load texregion outside of memregion");
            warned += warnedNow;
            EXPECT_EQ(holdsRegion(c, img), "") << (warnedNow ? "(a warned step)" : "");
            // Where the loaded region grew back after a step left texels out.
            const long long area = curTexRegion(c).area();
            regrown += leftOut && !warnedNow && area > lastArea;
            leftOut = warnedNow;
            lastArea = area;
        }
        EXPECT_GT(warned, 10) << "steps that left the memory region";
        EXPECT_GT(regrown, 0) << "steps that loaded what an earlier one left out";
        drop(c);
    }
}

TEST_F(ImageCacheGL, DynamicTextureResolutionShrinksTheRegion)
{
    imgtest::TempDir dir, dir2, dir3;
    std::vector<std::pair<int, int>> column6;
    for (int t = 0; t < 8; t++)
        column6.push_back({6, t});
    const TileImage holed = writeTiles(dir, 128, 128, 16, 16, 1, 1, 23, column6);

    // Resident tiles only: a region whose tiles are all valid is loaded
    // whole and the time comes back unchanged.
    ztImageCache *c = cacheInto(holed, 64, 64, 6, 6);
    c->setDTRMode(ZT_DTR_RESIDENT);
    centre(c, holed, 64, 64, 64, 64, 6, 6);
    EXPECT_EQ(c->apply(5.0f), 5.0f);
    EXPECT_EQ(c->isTexRegChanged(), 0);
    EXPECT_EQ(curTexRegion(c).text(), Region({32, 32, 96, 96}).text());
    EXPECT_EQ(holdsRegion(c, holed), "");
    // Moving onto a column of tiles that cannot be read: the leading edge
    // halves its way back until the region's tiles are valid.
    for (int again = 0; again < 2; again++) {
        centre(c, holed, 80, 64, 64, 64, 6, 6);
        float texels = texelsLoaded([&] { EXPECT_EQ(c->apply(5.0f), 5.0f); });
        EXPECT_EQ(c->isTexRegChanged(), 1);
        EXPECT_EQ(curTexRegion(c).text(), Region({48, 32, 96, 96}).text());
        EXPECT_EQ(texels, 0.0f);
        EXPECT_EQ(ztIsValidImageCache(c), 1);
        EXPECT_EQ(holdsRegion(c, holed), "");
    }
    drop(c);

    // Load time: the region passes when its loads fit the budget (no
    // cost table: texels x 3 bytes / 2,000,000), else its leading edge
    // halves back until they do.
    const TileImage img = writeTiles(dir2, 128, 128, 16, 16, 1, 1, 29);
    c = cacheInto(img, 64, 64, 6, 6);
    centre(c, img, 64, 64, 64, 64, 6, 6);
    c->apply();
    c->setDTRMode(ZT_DTR_LOADTIME);
    centre(c, img, 80, 64, 64, 64, 6, 6);
    // A budget of exactly the loads' time is enough: four pieces of
    // 16 x 16 texels (one per tile of the column that entered).
    float exact = 0.0f;
    for (int piece = 0; piece < 4; piece++)
        exact += 16 * 16 * 3 / 2e6f;
    float texels = texelsLoaded([&] { EXPECT_EQ(c->apply(exact), 0.0f); });
    EXPECT_NEAR(exact, 0.001536f, 1e-9);
    EXPECT_EQ(c->isTexRegChanged(), 0);
    EXPECT_EQ(texels, 16.0f * 64);
    centre(c, img, 96, 64, 64, 64, 6, 6);
    texels = texelsLoaded([&] { EXPECT_FLOAT_EQ(c->apply(0.001f), 0.001f - 0.000768f); });
    EXPECT_EQ(c->isTexRegChanged(), 1);
    EXPECT_EQ(curTexRegion(c).text(), Region({64, 32, 120, 96}).text());
    EXPECT_EQ(texels, 8.0f * 64);
    EXPECT_EQ(holdsRegion(c, img), "");
    // The next update starts again from the requested region.
    texels = texelsLoaded([&] { c->apply(1.0f); });
    EXPECT_EQ(c->isTexRegChanged(), 0);
    EXPECT_EQ(curTexRegion(c).text(), Region({64, 32, 128, 96}).text());
    EXPECT_EQ(texels, 8.0f * 64);
    EXPECT_EQ(holdsRegion(c, img), "");
    drop(c);

    // The edges move in turn (end t, origin t, end s, origin s), each
    // halving toward the texels already loaded, an end rounded down and an
    // origin up to the alignment of 8. An invalidated cache has nothing
    // loaded and counts its whole region; so does a jump past the region
    // loaded, and both shrink toward the region's centre, rounded down to
    // the alignment (a region of 40 has its centre off it). Budget 0.0018:
    // 1200 texels of 3 bytes.
    const struct {
        const char *name;
        int from[2], to[2], size;
        bool invalidate;
        Region want;
        float left;
    } shrinks[] = {
        {"both ends", {64, 64}, {88, 88}, 64, false, {56, 56, 104, 96},
         0.0018f - 320 * 3 / 2e6f},
        {"invalidated", {64, 64}, {64, 64}, 64, true, {48, 48, 80, 64},
         0.0018f - 512 * 3 / 2e6f},
        {"a jump", {32, 32}, {96, 96}, 64, false, {80, 80, 112, 96}, 0.0018f - 512 * 3 / 2e6f},
        {"a jump, centre off the alignment", {32, 32}, {100, 100}, 40, false, {88, 88, 104, 104},
         0.0018f - 256 * 3 / 2e6f},
    };
    for (const auto &k : shrinks) {
        SCOPED_TRACE(k.name);
        c = cacheInto(img, 64, 64, 6, 6);
        centre(c, img, k.from[0], k.from[1], k.size, k.size, 6, 6);
        c->apply();
        const Region before = k.invalidate ? Region{0, 0, 0, 0} : curTexRegion(c);
        if (k.invalidate)
            c->invalidate();
        c->setDTRMode(ZT_DTR_LOADTIME);
        centre(c, img, k.to[0], k.to[1], k.size, k.size, 6, 6);
        texels = texelsLoaded([&] { EXPECT_FLOAT_EQ(c->apply(0.0018f), k.left); });
        EXPECT_EQ(c->isTexRegChanged(), 1);
        const Region now = curTexRegion(c);
        EXPECT_EQ(now.text(), k.want.text());
        EXPECT_EQ(texels, (float)(now.area() - now.meet(before).area()));
        EXPECT_EQ(holdsRegion(c, img), "");
        drop(c);
    }

    // A texture 60 texels wide leaves the region's end off the load
    // alignment; with a tile of the kept region unreadable no candidate
    // passes, and the search still ends, at the texels already loaded.
    const TileImage hole = writeTiles(dir3, 128, 128, 16, 16, 1, 1, 31, {{1, 3}});
    {
        NotifyCapture cap; // a texture of 60 is no power of two
        c = cacheInto(hole, 60, 64, 6, 6);
    }
    c->setTexRegionOrg(0, 32, 0);
    c->setTexRegionSize(60, 64, 1);
    c->setMemRegionOrg(0, 0, 0);
    {
        NotifyCapture cap; // the unreadable tile gives no texels
        c->apply();
    }
    EXPECT_EQ(curTexRegion(c).text(), Region({0, 32, 60, 96}).text());
    c->setDTRMode(ZT_DTR_RESIDENT);
    c->setTexRegionOrg(8, 32, 0);
    {
        NotifyCapture cap;
        EXPECT_EQ(c->apply(1.0f), 1.0f);
    }
    EXPECT_EQ(c->isTexRegChanged(), 1);
    EXPECT_EQ(curTexRegion(c).text(), Region({8, 32, 60, 96}).text());
    EXPECT_NO_GL_ERROR("DTR");
    drop(c);
}

TEST_F(ImageCacheGL, RecordedLoadsWaitForTheirReplay)
{
    imgtest::TempDir dir;
    const TileImage img = writeTiles(dir, 128, 128, 16, 16, 1, 1, 37);
    ztImageCache *c = cacheInto(img, 64, 64, 6, 6);
    centre(c, img, 64, 64, 64, 64, 6, 6);
    c->apply();
    const Texels first = held(c);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        centre(c, img, 64 + 16 * (round + 1), 64, 64, 64, 6, 6);
        ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
        dl->open();
        c->apply();
        ztDispList::close();
        // Nothing loaded until the list is drawn.
        if (round == 0) {
            EXPECT_EQ(held(c).b, first.b);
        }
        NotifyCapture cap(ZT_NFY_WARN);
        dl->draw();
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);
        EXPECT_EQ(holdsRegion(c, img), "");
        EXPECT_NO_GL_ERROR("replay");
        delete dl;
    }
    // Two applies recorded before either list is drawn: the loads of the
    // first stay its own until its replay (none is taken back for the
    // second), and the two replays in order bring the region.
    ztDispList *lists[2];
    for (int i = 0; i < 2; i++) {
        centre(c, img, 96 - 16 * i, 64 + 16 * (i + 1), 64, 64, 6, 6);
        lists[i] = new ztDispList(ZTDL_FLAT, 100);
        lists[i]->open();
        c->apply();
        ztDispList::close();
    }
    for (ztDispList *l : lists) {
        l->draw();
        delete l;
    }
    EXPECT_EQ(holdsRegion(c, img), "") << "two recordings replayed in order";

    // A list replayed after the cache (and the texture it held) went
    // loads nothing and names nothing that is gone.
    centre(c, img, 64, 96, 64, 64, 6, 6);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    dl->open();
    c->apply();
    ztDispList::close();
    {
        NotifyCapture cap;
        drop(c);
        dl->draw();
        EXPECT_TRUE(cap.contains("Null destination for ztTexLoad"));
        EXPECT_FALSE(cap.contains("Illegal DEST")) << "a load still named the texture";
    }
    EXPECT_NO_GL_ERROR("replay after the cache");
    delete dl;
}

// Each GL name space holds its own copy of the destination (here the
// states of two name spaces, and later a third, in one context): an apply
// in a name space loads what its copy lacks, the texels that entered the
// region since the region the copy holds while the cache still knows that
// one, else the whole region; a copy in step loads nothing, unless a
// setting of the texture changed since (it is formatted again, without
// the region's texels).
TEST_F(ImageCacheGL, EachNameSpacesCopyGetsWhatItLacks)
{
    imgtest::TempDir dir;
    const TileImage img = writeTiles(dir, 128, 128, 16, 16, 1, 1, 43);
    ztImageCache *c = cacheInto(img, 64, 64, 6, 6);
    ztState *a = state_, *b = new ztState, *fresh = new ztState;
    Region lastIn[2] = {}; // the region each of a and b last took
    const struct {
        const char *what;
        ztState *in;
        int cx, cy;
        bool whole; // the copy holds none of the cache's last regions
        bool refilter = false; // the texture's filter set first
    } steps[] = {
        {"a: its first region", a, 64, 64, true},
        {"b: a copy of its own", b, 64, 64, true},
        {"b: in step", b, 64, 64, false},
        {"b: moved", b, 80, 64, false},
        {"a: one region behind", a, 80, 64, false},
        {"a: moved", a, 80, 72, false},
        {"a: moved", a, 88, 80, false},
        {"a: moved", a, 96, 80, false},
        {"b: three regions behind", b, 96, 80, false},
        {"a: moved", a, 40, 40, false},
        {"a: moved", a, 48, 40, false},
        {"a: moved", a, 56, 48, false},
        {"a: moved", a, 64, 56, false},
        {"b: too far behind", b, 64, 56, true},
        {"a third name space", fresh, 64, 56, true},
        {"a: in step, its texture's filter set", a, 64, 56, true, true},
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.what);
        st.in->select();
        if (st.refilter)
            c->getTex()->setFilter(ZTTEX_MAGFILTER, ZTTEX_BILINEAR);
        centre(c, img, st.cx, st.cy, 64, 64, 6, 6);
        const float texels = texelsLoaded([&] { c->apply(); });
        EXPECT_NO_GL_ERROR("apply");
        const Region now = curTexRegion(c);
        const int k = st.in == a ? 0 : 1;
        const long long lacked = st.whole ? now.area() : now.area() - now.meet(lastIn[k]).area();
        // A name space defines the texture (64 x 64 texels, counted as a
        // load) where the cache first loads into it.
        const bool defines =
            st.refilter || (st.in != a && (st.in == fresh || lastIn[k].area() == 0));
        EXPECT_EQ(texels, (float)(lacked + (defines ? 64 * 64 : 0)));
        EXPECT_EQ(holdsRegion(c, img), "");
        if (st.in != fresh)
            lastIn[k] = now;
    }
    a->select();
    delete b;
    delete fresh;
    drop(c);
}

TEST_F(ImageCacheGL, SlavesLoadTheirOwnTexturesFromTheirMastersTiles)
{
    imgtest::TempDir dir;
    const TileImage img = writeTiles(dir, 128, 128, 16, 16, 1, 1, 41);
    ztImageCache *master = cacheInto(img, 64, 64, 6, 6);
    // The master has a region of its own before the slave comes.
    centre(master, img, 40, 40, 64, 64, 6, 6);
    master->apply();
    ztImageCache *slave = new ztImageCache;
    slave->ref();
    slave->setMaster(master);
    slave->setTex(destination(32, 32), 0, 0);
    slave->setTexSize(32, 32, 1);
    const int path[][2] = {{64, 64}, {72, 64}, {90, 40}, {30, 100}};
    for (const auto &p : path) {
        SCOPED_TRACE("centre " + std::to_string(p[0]) + "," + std::to_string(p[1]));
        centre(master, img, p[0], p[1], 64, 64, 6, 6);
        master->apply();
        slave->setTexRegionOrg(p[0] - 16, p[1] - 16, 0);
        slave->setTexRegionSize(32, 32, 1);
        NotifyCapture cap(ZT_NFY_WARN);
        slave->apply();
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u)
            << (cap.messages().empty() ? "" : cap.messages()[0].text);
        EXPECT_EQ(holdsRegion(master, img), "") << "master";
        EXPECT_EQ(holdsRegion(slave, img), "") << "slave";
        EXPECT_EQ(curTexRegion(slave).area(), 32 * 32);
    }
    EXPECT_NO_GL_ERROR("slave loads");
    drop(slave);
    drop(master);
}

} // namespace
