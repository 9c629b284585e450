// Image caches without drawing: requested regions clamped and aligned,
// the memory region following its request over tile files the test
// wrote (each resident tile holding the bytes of its place, tiles
// recycled), tile names from patterns (hostile ones refused), read queues
// served in the calling process (sorted, the ones a read-queue function
// gives too, cancelled, outliving their cache), slaves, stream servers,
// and the load set-up checked against a model of the texels a move
// exposes.
#include <ztImageCache.h>
#include <ztGfxType.h>
#include <ztMemory.h>
#include <ztQueue.h>
#include <qvInit.h>

#include "support/notifycapture.h"
#include "texture/tilename.h"
#include "tilefiles.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace cachetest;
using zttest::NotifyCapture;

namespace {

class ImageCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvInit();
        reads_ = 0;
    }
    imgtest::TempDir dir_;
    static int reads_;
    static int countingRead(ztImageTile *t, int n)
    {
        reads_++;
        return ztImageTile::ReadNormal(t, n);
    }
    // Tiles read without files: every texel present (their bytes are
    // whatever the memory held).
    static int fakeRead(ztImageTile *, int n) { return n; }
    // A new cache (referenced) over a size x size image in tiles of
    // `tile`, read without files.
    static ztImageCache *newCache(int size, int tile)
    {
        ztImageCache *c = new ztImageCache;
        c->ref();
        c->setImageSize(size, size, 1);
        ztImageTile *proto = new ztImageTile;
        proto->setSize(tile, tile, 1);
        proto->setReadFunc(fakeRead);
        c->setProtoTile(proto);
        delete proto;
        return c;
    }
    // A cache over a size x size image in tiles of `tile`, every tile
    // resident (read without files), its texture region not applied.
    static ztImageCache *residentCache(int size, int tile)
    {
        ztImageCache *c = newCache(size, tile);
        c->setMemRegionSize(size / tile, size / tile, 1);
        c->setApplyTexRegion(0);
        c->apply();
        return c;
    }
    // A cache (referenced) over the image with a memory region of 3 x 3
    // tiles, counting its reads, its texture region not applied.
    static ztImageCache *countingMaster(const TileImage &img)
    {
        ztImageCache *c = cacheOver(img, 3, 3);
        c->setApplyTexRegion(0);
        c->getProtoTile()->setReadFunc(countingRead);
        return c;
    }
    // A new slave (referenced) of the master, its texture region not
    // applied.
    static ztImageCache *slaveOf(ztImageCache *master)
    {
        ztImageCache *s = new ztImageCache;
        s->ref();
        s->setApplyTexRegion(0);
        s->setMaster(master);
        return s;
    }
};

int ImageCache::reads_ = 0;

// The next element the application serves: a sort-mode queue gets a sort
// pass when its output runs dry.
void *next(ztQueue *q, bool sorted)
{
    void *e = q->remove();
    if (e == nullptr && sorted) {
        q->notifySortProc();
        e = q->remove();
    }
    return e;
}

std::string where(const char *what, int s, int t)
{
    return std::string(what) + " at (" + std::to_string(s) + "," + std::to_string(t) + ")";
}

// ---------------------------------------------------------------- regions

TEST_F(ImageCache, RequestedRegionsAreClampedAndAligned)
{
    ztImageCache *c = new ztImageCache;
    c->ref();
    c->setImageSize(32768, 2048, 1); // 256 x 16 tiles of 128
    c->setTexSize(1024, 512, 1);
    const struct {
        const char *name;
        int org[3], size[3], wantOrg[3], wantSize[3];
        const char *warning;
    } mem[] = {
        {"200 x 10 x 1 tiles become 128 x 10 x 1", {0, 0, 0}, {200, 10, 1}, {0, 0, 0},
         {128, 10, 1},
         "Requested MemRegion Size (200, 10, 1) exceeds maximum allowed size (128, 128, 1)\n"
         "Clamping MemRegion size to maximum"},
        {"running off the image moves back", {250, 14, 0}, {10, 4, 1}, {246, 12, 0},
         {10, 4, 1}, nullptr},
        {"negative sizes become 0", {5, 5, 0}, {-3, 2, 1}, {5, 5, 0}, {0, 2, 1},
         "ztImageCache::calcMemRegion: negative size components (-3, 2, 1) clamping to zero."},
        {"a negative origin becomes 0", {-4, 3, 0}, {2, 2, 1}, {0, 3, 0}, {2, 2, 1}, nullptr},
        {"at most the image's tiles", {0, 0, 0}, {4, 20, 1}, {0, 0, 0}, {4, 16, 1}, nullptr},
        {"one tile deep", {0, 0, 0}, {1, 1, 5}, {0, 0, 0}, {1, 1, 1},
         "Requested MemRegion Size (1, 1, 5) exceeds maximum allowed size (128, 128, 1)\n"
         "Clamping MemRegion size to maximum"},
    };
    for (const auto &k : mem) {
        SCOPED_TRACE(k.name);
        int o[3] = {k.org[0], k.org[1], k.org[2]}, s[3] = {k.size[0], k.size[1], k.size[2]};
        NotifyCapture cap;
        c->calcMemRegion(&o[0], &o[1], &o[2], &s[0], &s[1], &s[2]);
        for (int a = 0; a < 3; a++) {
            EXPECT_EQ(o[a], k.wantOrg[a]) << "axis " << a;
            EXPECT_EQ(s[a], k.wantSize[a]) << "axis " << a;
        }
        if (k.warning)
            EXPECT_TRUE(cap.has(k.warning));
        else
            EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);
    }

    // Texture regions: at most the texture and the image, inside the
    // image, end rounded up and origin down to the load alignment (8, 8,
    // 1 here), the size clamped again.
    const struct {
        const char *name;
        int org[3], size[3], wantOrg[3], wantSize[3];
    } tex[] = {
        {"larger than the texture", {100, 100, 0}, {2000, 600, 1}, {96, 96, 0}, {1024, 512, 1}},
        {"running off the image", {32000, 2000, 0}, {1024, 100, 1}, {31744, 1944, 0},
         {1024, 104, 1}},
        {"unaligned", {13, 21, 0}, {30, 7, 1}, {8, 16, 0}, {40, 16, 1}},
        {"empty: the origin is only aligned", {13, 21, 0}, {0, 0, 0}, {8, 16, 0}, {0, 0, 0}},
        {"negative sizes hold nothing", {13, 21, 0}, {-1, -1, -1}, {8, 16, 0}, {0, 0, 0}},
    };
    for (const auto &k : tex) {
        SCOPED_TRACE(k.name);
        int o[3] = {k.org[0], k.org[1], k.org[2]}, s[3] = {k.size[0], k.size[1], k.size[2]};
        c->calcTexRegion(&o[0], &o[1], &o[2], &s[0], &s[1], &s[2]);
        for (int a = 0; a < 3; a++) {
            EXPECT_EQ(o[a], k.wantOrg[a]) << "axis " << a;
            EXPECT_EQ(s[a], k.wantSize[a]) << "axis " << a;
        }
    }
    int al[3];
    c->getAlignment(&al[0], &al[1], &al[2]);
    EXPECT_EQ(al[0], _ztCurGfxType.loadAlign[0]);
    EXPECT_EQ(al[2], 1);

    // A texture narrower than the load alignment aligns to its size.
    c->setTexSize(4, 512, 1);
    int o[3] = {7, 0, 0}, s[3] = {4, 4, 1};
    c->calcTexRegion(&o[0], &o[1], &o[2], &s[0], &s[1], &s[2]);
    EXPECT_EQ(o[0], 4);
    EXPECT_EQ(s[0], 4);
    drop(c);
}

TEST_F(ImageCache, ConsistencyChecksNameWhatIsWrong)
{
    // A sound set-up to start from: a 64 x 64 image in tiles of 8, a
    // texture of 32, a texture region of 16 at 0 and a memory region of
    // 4 x 4 tiles. Some changes are checked before the cache recomputes
    // its regions (`clean` false), as they stand at an update.
    const struct {
        const char *name;
        std::function<void(ztImageCache *)> change;
        bool clean;
        std::vector<std::string> want; // warnings, all of them
        const char *notice;            // a Debug notice
    } cases[] = {
        {"sound", [](ztImageCache *) {}, true, {}, nullptr},
        {"a proto tile without texels",
         [](ztImageCache *c) { c->getProtoTile()->setSize(0, 8, 1); }, false,
         {"preUpdateCheck: cache (64,64) uninitialized proto tile!",
          "preUpdateCheck: cache (64,64) image tiles (0, 8) do not have power of two dimensions",
          "preUpdateCheck: cache (64, 64) memRegion dimensions (4 , 4) too small to properly "
          "update a moving texRegion of this size (16, 16)"},
         nullptr},
        {"tiles of 12 x 8", [](ztImageCache *c) { c->getProtoTile()->setSize(12, 8, 1); }, false,
         {"preUpdateCheck: cache (64,64) image tiles (12, 8) do not have power of two dimensions",
          "preUpdateCheck: tilesize (12, 8) does not divide evenly into image cache size (64, "
          "64)"},
         nullptr},
        {"an image of 96 x 64", [](ztImageCache *c) { c->setImageSize(96, 64, 1); }, true,
         {"preUpdateCheck: image cache (96, 64) does not have power of two dimensions"}, nullptr},
        {"a texture made smaller", [](ztImageCache *c) { c->setTexSize(8, 8, 1); }, false,
         {"preUpdateCheck: cache (64, 64) texregion (16, 16) is larger than destination texture "
          "(8, 8)"},
         nullptr},
        {"an image made smaller", [](ztImageCache *c) { c->setImageSize(8, 8, 1); }, false,
         {"preUpdateCheck: cache (8, 8) texregion (16, 16) is larger than image cache (8, 8)",
          "preUpdateCheck: cache (8, 8) memRegion (32, 32) is bigger than icache (8, 8)"},
         nullptr},
        {"a memory region one tile wide", [](ztImageCache *c) { c->setMemRegionSize(1, 4, 1); },
         true,
         {"preUpdateCheck: cache (64, 64) a memRegion of size one in any dimension should span "
          "the image cache image in that dimension.",
          "memRegionSize (1, 4), image cache size (8, 8) tiles",
          "preUpdateCheck: cache (64, 64) memRegion dimensions (1 , 4) too small to properly "
          "update a moving texRegion of this size (16, 16)",
          "preUpdateCheck: cache (64,64) texRegion (0, 0)->(16, 16) not completely enclosed by "
          "memRegion (0, 0)->(8, 32)"},
         nullptr},
        {"no tile to spare beyond the texture region",
         [](ztImageCache *c) { c->setMemRegionSize(3, 3, 1); }, true, {},
         "preUpdateCheck: cache (64, 64) memRegion dimensions (3 , 3) too small (24, 24) for "
         "effective lookahead of texRegion (16, 16).Provide a minimum 2 tile boundary around "
         "texRegion"},
        {"a texture region outside a small memory region",
         [](ztImageCache *c) {
             c->setTexRegionOrg(40, 40, 0);
             c->setMemRegionSize(2, 2, 1);
         },
         true,
         {"preUpdateCheck: cache (64,64) texRegion (40, 40)->(56, 56) not completely enclosed by "
          "memRegion (0, 0)->(16, 16)",
          "preUpdateCheck: cache (64, 64) memRegion dimensions (2 , 2) too small to properly "
          "update a moving texRegion of this size (16, 16)"},
         nullptr},
        {"a texture region one alignment step past the memory region in t",
         [](ztImageCache *c) { c->setTexRegionOrg(16, 24, 0); }, true,
         {"preUpdateCheck: cache (64,64) texRegion (16, 24)->(32, 40) not completely enclosed by "
          "memRegion (0, 0)->(32, 32)"},
         nullptr},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ztImageCache *c = newCache(64, 8);
        c->setTexSize(32, 32, 1);
        c->setTexRegionOrg(0, 0, 0);
        c->setTexRegionSize(16, 16, 1);
        c->setMemRegionSize(4, 4, 1);
        c->qv_clean();
        k.change(c);
        if (k.clean)
            c->qv_clean();
        NotifyCapture cap;
        c->preUpdateCheck();
        for (const std::string &w : k.want)
            EXPECT_TRUE(cap.has(w)) << w;
        EXPECT_EQ(cap.count(ZT_NFY_WARN), k.want.size()) << [&] {
            std::string all;
            for (const auto &m : cap.messages())
                all += m.text + "\n";
            return all;
        }();
        if (k.notice) {
            EXPECT_TRUE(cap.has(k.notice));
        }
        c->getProtoTile()->setSize(8, 8, 1);
        drop(c);
    }

    // After an update, a slave whose grid holds other tiles than its
    // master's (the master moved twice, away and back, in between) is
    // named; so is one whose memory region is not its master's.
    imgtest::TempDir dir;
    const TileImage img = writeTiles(dir, 64, 64, 8, 8, 1, 1, 9);
    ztImageCache *master = cacheOver(img, 3, 3);
    master->setApplyTexRegion(0);
    ztImageCache *slave = slaveOf(master);
    master->apply();
    slave->apply();
    master->setMemRegionOrg(3, 0, 0);
    master->apply();
    {
        NotifyCapture cap;
        slave->postUpdateCheck();
        EXPECT_TRUE(cap.has("postUpdateCheck: cache (64, 64) slave's memReg org (0, 0) size (3, "
                            "3) doesn't match master's org (3, 0) size (3, 3)"));
    }
    master->setMemRegionOrg(0, 0, 0);
    master->apply();
    {
        NotifyCapture cap;
        slave->apply();
        EXPECT_TRUE(cap.has("postUpdateCheck: cache (64, 64) 9 of slave's image tiles didn't "
                            "match master's"));
    }
    drop(slave);
    drop(master);
}

TEST_F(ImageCache, NewImageSizesMoveBothRegions)
{
    ztImageCache *c = newCache(256, 16);
    c->setTexSize(64, 64, 1);
    c->setTexRegionOrg(160, 160, 0);
    c->setTexRegionSize(64, 64, 1);
    c->setMemRegionOrg(8, 8, 0);
    c->setMemRegionSize(6, 6, 1);
    c->setApplyTexRegion(0);
    c->apply();
    int org[3], size[3];
    c->getNewTexRegion(org, size);
    EXPECT_EQ(org[0], 160);
    c->setImageSize(128, 128, 1);
    c->apply();
    c->getNewTexRegion(org, size);
    EXPECT_EQ(org[0], 64) << "moved back inside the image";
    EXPECT_EQ(org[1], 64);
    EXPECT_EQ(size[0], 64);
    c->getNewMemRegion(org, size);
    EXPECT_EQ(org[0], 2);
    EXPECT_EQ(size[0], 6);
    drop(c);
}

TEST_F(ImageCache, ZeroProtoTileSizesAreRefused)
{
    ztImageCache *c = new ztImageCache;
    c->ref();
    ztImageTile *t = new ztImageTile;
    t->setSize(0, 64, 1);
    {
        NotifyCapture cap;
        c->setProtoTile(t);
        EXPECT_TRUE(cap.has("ztImageCache::setProtoTile() - tile size (0,64,1) has no texels; "
                            "refused"));
    }
    int s, tt, r;
    c->getProtoTile()->getSize(&s, &tt, &r);
    EXPECT_EQ(s, 128) << "the proto tile kept its size";

    // A proto tile made empty behind the cache's back: nothing divides by
    // its size, and apply does nothing.
    c->getProtoTile()->setSize(64, 0, 1);
    c->setImageSize(1024, 1024, 1);
    c->setMemRegionSize(2, 2, 1);
    {
        NotifyCapture cap;
        EXPECT_EQ(c->apply(2.5f), 2.5f);
        EXPECT_TRUE(cap.contains("proto tile size (64,0,1) has no texels"));
    }
    delete t;
    drop(c);
}

TEST_F(ImageCache, GridsTooLargeForMemoryAreRefused)
{
    // 4096 tiles a side in all three dimensions: 2^36 grid slots.
    _ztMaxMemRegSizeS = _ztMaxMemRegSizeT = _ztMaxMemRegSizeR = 4096;
    ztImageCache *c = new ztImageCache;
    c->ref();
    _ztMaxMemRegSizeS = _ztMaxMemRegSizeT = 128;
    _ztMaxMemRegSizeR = 1;
    c->setImageSize(64, 64, 64);
    ztImageTile *proto = new ztImageTile;
    proto->setSize(8, 8, 8);
    proto->setReadFunc(fakeRead);
    c->setProtoTile(proto);
    delete proto;
    c->setMemRegionOrg(0, 0, 4);
    c->setMemRegionSize(2, 2, 2);
    c->setApplyTexRegion(0);
    {
        NotifyCapture cap;
        c->apply();
        EXPECT_TRUE(cap.contains("no memory for a tile grid of 68719476736 slots"));
    }
    EXPECT_EQ(c->getTile(0, 0, 4), nullptr);
    (void)c->qv_getCurTileIndex(4095, 4095, 4095); // no overflow (UBSan watches)
    c->apply(); // nothing more to do, nothing written
    drop(c);
}

TEST_F(ImageCache, FirstApplyMakesTheRegionsTilesAndTheExtraOnes)
{
    _ztInitialNumTiles = 3;
    _ztInitialNumLoaders = 4;
    ztImageCache *c = newCache(64, 8);
    c->setMemRegionSize(2, 2, 1);
    c->setApplyTexRegion(0);
    {
        NotifyCapture cap;
        c->apply();
        int al = 0, lock = 0;
        c->getProtoTile()->getMemInfo(&al, &lock);
        const std::string size = std::to_string(8 * 8 * 3 + al);
        size_t prod = 0, initial = 0;
        for (const auto &m : cap.messages()) {
            prod += m.text == "Mallocing prod ImageTile Memory of size " + size;
            initial += m.text == "Mallocing initial ImageTile Memory of size " + size;
        }
        EXPECT_EQ(prod, 4u) << "one block per tile of the region";
        EXPECT_EQ(initial, 3u) << "and the extra ones";
        EXPECT_TRUE(cap.contains("Initially allocating 4 ztTexLoads for ImageCache"));
    }
    _ztInitialNumTiles = 0;
    _ztInitialNumLoaders = 10;
    // The resident tiles took theirs; the extra blocks wait in the queue.
    ztQueue *blocks = c->getProtoTile()->getMemQueue();
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(blocks->getNum(), 3);
    // A column leaves and one enters: the tiles that left give their
    // memory back at once, and the new ones take it.
    ztImageTile *left = c->getTile(0, 1, 0);
    c->setMemRegionOrg(1, 0, 0);
    c->apply();
    EXPECT_EQ(left->getMem(), nullptr);
    EXPECT_EQ(blocks->getNum(), 3);
    EXPECT_NE(c->getTile(2, 1, 0)->getMem(), nullptr);

    // A tile set into a slot that holds another: the one it replaces is
    // given up as if it had left the region.
    ztImageTile *was = c->getTile(2, 1, 0);
    ztImageTile *tile = c->qv_getUsedImageTile();
    c->qv_configureTile(tile, 2, 1, 0);
    {
        NotifyCapture cap;
        c->qv_setNewCachedTile(2, 1, 0, tile);
        EXPECT_TRUE(cap.contains("ztImageCache::qv_setNewCachedTile 64x64 level: tile was "
                                 "already set to"));
    }
    EXPECT_EQ(c->getTile(2, 1, 0), tile);
    EXPECT_EQ(was->getRef(), 1) << "only the cache's own";
    EXPECT_EQ(was->getMem(), nullptr);
    EXPECT_EQ(tile->getRef(), 2);
    drop(c);
}

// ---------------------------------------------------------------- the memory region

TEST_F(ImageCache, MemoryRegionFollowsItsRequest)
{
    const struct {
        const char *name;
        int fs, ft;
    } layouts[] = {{"a file per tile", 1, 1}, {"4 x 2 tiles per file", 4, 2}};
    // Origins requested in turn (tiles); the region is 3 x 3 of 8 x 8.
    const int moves[][2] = {{0, 0}, {1, 0}, {1, 1}, {3, 2}, {7, 7}, {5, 5}, {0, 0}, {2, 6}};
    for (const auto &layout : layouts) {
        SCOPED_TRACE(layout.name);
        imgtest::TempDir dir;
        const TileImage img = writeTiles(dir, 64, 64, 8, 8, layout.fs, layout.ft, 7);
        ztImageCache *c = cacheOver(img, 3, 3);
        c->getProtoTile()->setReadFunc(countingRead);
        c->setApplyTexRegion(0);
        std::set<ztImageTile *> firstCycle, allTiles;
        for (int cycle = 0; cycle < 2; cycle++) {
            std::set<std::pair<int, int>> resident;
            for (const auto &m : moves) {
                SCOPED_TRACE(where("origin", m[0], m[1]));
                c->setMemRegionOrg(m[0], m[1], 0);
                reads_ = 0;
                NotifyCapture cap(ZT_NFY_WARN);
                c->apply();
                EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u) << cap.messages()[0].text;
                const int os = std::min(m[0], 5), ot = std::min(m[1], 5);
                int o[3], s[3];
                c->getCurMemRegionOrg(&o[0], &o[1], &o[2]);
                c->getCurMemRegionSize(&s[0], &s[1], &s[2]);
                EXPECT_EQ(o[0], os);
                EXPECT_EQ(o[1], ot);
                EXPECT_EQ(s[0] * s[1] * s[2], 9);
                // Only the tiles that entered were read.
                std::set<std::pair<int, int>> now;
                int entered = 0;
                for (int t = ot; t < ot + 3; t++)
                    for (int u = os; u < os + 3; u++) {
                        now.insert({u, t});
                        entered += resident.count({u, t}) ? 0 : 1;
                    }
                EXPECT_EQ(reads_, entered);
                resident = now;
                // User data of a tile that leaves goes with it (the leak
                // checker sees a block left behind).
                if (cycle == 0 && m[0] == 0)
                    c->getTile(0, 0, 0)->setUserData(ztMemory::malloc(16));
                for (const auto &p : now) {
                    ztImageTile *tile = c->getTile(p.first, p.second, 0);
                    ASSERT_NE(tile, nullptr);
                    (cycle == 0 ? firstCycle : allTiles).insert(tile);
                    int v[3];
                    tile->getOrigin(&v[0], &v[1], &v[2]);
                    EXPECT_EQ(v[0], p.first * 8);
                    EXPECT_EQ(v[1], p.second * 8);
                    tile->getTileIndex(&v[0], &v[1], &v[2]);
                    EXPECT_EQ(v[0], p.first);
                    EXPECT_EQ(v[1], p.second);
                    tile->getFileTile(&v[0], &v[1], &v[2]);
                    EXPECT_EQ(v[0], p.first % layout.fs);
                    EXPECT_EQ(v[1], p.second % layout.ft);
                    EXPECT_EQ(tile->getFileName(), img.fileOf(p.first, p.second));
                    ASSERT_TRUE(tile->isValid()) << where("tile", p.first, p.second);
                    EXPECT_EQ(memcmp(tile->getMem(), img.tileBytes(p.first, p.second).data(),
                                     8 * 8 * 3),
                                  0)
                        << where("bytes of tile", p.first, p.second);
                }
            }
        }
        // The second cycle of the same moves made no tile: tiles that left
        // went back to the heap and came out again.
        for (ztImageTile *t : allTiles)
            EXPECT_TRUE(firstCycle.count(t)) << "a tile made in the second cycle";
        // Tiles 2-4 x 5-7 are resident: a region's origin past the image
        // is moved back inside it before its tiles are looked at.
        EXPECT_EQ(c->isValid(16, 1000, 0, 8, 8, 1), 1);
        EXPECT_EQ(c->isValid(8, 40, 0, 8, 8, 1), 0) << "tile (1,5) is not resident";
        // A tile in its slot but of another place, in t or in s, serves
        // nothing.
        for (int axis = 0; axis < 2; axis++) {
            ztImageTile *tile = c->getTile(3, 6, 0);
            tile->setOrigin(axis == 0 ? 0 : 24, axis == 1 ? 0 : 48, 0);
            EXPECT_EQ(c->isValid(16, 40, 0, 24, 24, 1), 0) << "axis " << axis;
            tile->setOrigin(24, 48, 0);
            EXPECT_EQ(c->isValid(16, 40, 0, 24, 24, 1), 1);
        }
        {
            NotifyCapture cap;
            EXPECT_EQ(c->getTile(0, 0, 0), nullptr);
            EXPECT_TRUE(cap.has("Attempt to get cache tile that isn't resident - (0,0,0)"));
        }
        drop(c);
    }
}

// ---------------------------------------------------------------- tile names

TEST_F(ImageCache, TileNamesComeFromParsedPatterns)
{
    ztImageCache *c = new ztImageCache;
    c->ref();
    c->setName("lvl");
    c->setImageSize(8192, 4096, 1);
    ztImageTile *tile = new ztImageTile;
    tile->ref();
    c->qv_configureTile(tile, 3, 5, 0);
    EXPECT_EQ(tile->getFileNameFunc(), &ztImageCache::autoConfigFileName);
    auto nameOf = [&]() {
        ztImageCache::autoConfigFileName(tile);
        return std::string(tile->getFileName());
    };
    EXPECT_EQ(nameOf(), "lvl.8192.r005.c003.raw888") << "the default pattern";

    const std::string longName = std::string(200, 'x');
    const struct {
        const char *name;
        const char *pattern;
        std::vector<int> codes;
        const char *want; // nullptr: refused
    } cases[] = {
        {"every integer code", "%d_%d_%d-%d_%d_%d-%d_%d_%d-%d_%d_%d",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13}, "8192_4096_1-3_5_0-384_640_0-3_5_0"},
        {"flags and widths", "%-6s|%+05d|% d|%#x|%#o|%X|%u|%i", {10, 3, 4, 0, 0, 0, 1, 6},
         "lvl   |+0003| 5|0x2000|020000|2000|4096|384"},
        {"a percent sign", "%s%%%d", {10, 3}, "lvl%3"},
        {"conversions past the codes take 0", "%s.%d.%x", {10}, "lvl.0.0"},
        {"no conversion", "fixed.raw", {}, "fixed.raw"},
        {"a string width", "%5s|%-5s|", {9, 10}, "     |lvl  |"},
        {"%n", "%s%n", {10, 3}, nullptr},
        {"a string at an integer code", "%s", {3}, nullptr},
        {"an integer at a string code", "%d", {10}, nullptr},
        {"a width from the arguments", "%*d", {3, 4}, nullptr},
        {"a precision", "%.3d", {3}, nullptr},
        {"a length modifier", "%ld", {3}, nullptr},
        {"a pointer", "%p", {3}, nullptr},
        {"a character", "%c", {3}, nullptr},
        {"a float", "%f", {3}, nullptr},
        {"17 conversions", "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", std::vector<int>(17, 0), nullptr},
        {"an unknown code", "%d", {14}, nullptr},
        {"a negative code", "%d", {-1}, nullptr},
        {"a string past the codes", "%s", {}, nullptr},
        {"a width above 255", "%256d", {3}, nullptr},
        {"a zero flag on a string", "%05s", {10}, nullptr},
        {"an alternative form of a decimal", "%x%#d", {3, 4}, nullptr},
        {"an alternative form of an unsigned decimal", "%0#5u", {3}, nullptr},
        {"the pattern ends in a conversion", "abc%", {}, nullptr},
        {"flags and nothing", "%-", {}, nullptr},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const char *before = nullptr;
        c->getTileFileNameFormat(&before, nullptr, nullptr);
        const std::string was = before ? before : "";
        const std::string nameBefore = nameOf();
        NotifyCapture cap;
        c->setTileFileNameFormat(k.pattern, (int)k.codes.size(),
                                 k.codes.empty() ? nullptr : k.codes.data());
        const char *now = nullptr;
        int nargs = -1;
        c->getTileFileNameFormat(&now, &nargs, nullptr);
        if (k.want != nullptr) {
            EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);
            EXPECT_STREQ(now, k.pattern);
            EXPECT_EQ(nameOf(), k.want);
        } else {
            EXPECT_TRUE(cap.contains("ztImageCache::setTileFileNameFormat() - pattern \"" +
                                     std::string(k.pattern) + "\" refused: "));
            EXPECT_EQ(std::string(now), was) << "the pattern before stays";
            EXPECT_EQ(nameOf(), nameBefore);
        }
    }

    // More argument codes than one block holds: refused before any is
    // copied (their size must not wrap to a small block).
    {
        const int codes[] = {3};
        const char *before = nullptr;
        c->getTileFileNameFormat(&before, nullptr, nullptr);
        const std::string was = before;
        NotifyCapture cap;
        c->setTileFileNameFormat("%d", 0x40000001, codes);
        EXPECT_TRUE(cap.has("ztImageCache::setTileFileNameFormat() - pattern \"%d\" refused: "
                            "more argument codes than one block holds"));
        c->getTileFileNameFormat(&before, nullptr, nullptr);
        EXPECT_EQ(std::string(before), was);
    }
    // A name longer than a tile holds is cleared with a warning.
    {
        const int codes[] = {3};
        c->setTileFileNameFormat((longName + "%255d").c_str(), 1, codes);
        NotifyCapture cap;
        EXPECT_EQ(nameOf(), "");
        EXPECT_TRUE(cap.has("ztImageCache::autoConfigFileName() - name of tile (3,5,0) is 455 "
                            "characters, longer than 255; file name cleared"));
    }
    // No pattern: no name.
    c->setTileFileNameFormat(nullptr, 0, nullptr);
    EXPECT_EQ(nameOf(), "");
    // A tile of no cache.
    {
        ztImageTile *lone = new ztImageTile;
        lone->setFileName("kept?");
        NotifyCapture cap;
        ztAutoConfigFileNameImageCache(lone);
        EXPECT_TRUE(cap.contains("image cache pointer in image tile"));
        EXPECT_STREQ(lone->getFileName(), "");
        ztAutoConfigFileNameImageCache(nullptr); // no warning, nothing done
        delete lone;
    }
    tile->unrefDelete();
    drop(c);
}

// ---------------------------------------------------------------- read queues

// The formatter asked without a buffer answers the length of the whole
// name, conversions included, as with one; with a buffer too small it
// writes what fits and still answers the whole length.
TEST(TileNameFormat, LengthWithoutABufferIsTheLengthWritten)
{
    qvTileName::Values v = {};
    for (int i = 0; i < 14; i++)
        v.ints[i] = 7 * i * i - 40 * i + 3;
    v.server = "server-a";
    v.cacheName = "level03";
    const struct {
        const char *pattern;
        std::vector<int> codes;
    } cases[] = {
        {"%s%s.%d.r%03d.c%03d.raw888", {9, 10, 0, 4, 3}},
        {"%d_%d_%d-%d_%d_%d-%d_%d_%d-%d_%d_%d", {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13}},
        {"%-12s|%+05d|% d|%#x|%#o|%X|%u|%i", {10, 3, 4, 0, 0, 0, 1, 6}},
        {"%s%%%d", {10, 3}},
        {"%s.%d.%x", {10}},
        {"fixed.raw", {}},
        {"%200s|%-5s|%255d", {9, 10, 2}},
        {"", {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.pattern);
        const int n = (int)k.codes.size();
        const int *codes = k.codes.empty() ? nullptr : k.codes.data();
        char buf[1024];
        const long written = qvTileName::format(k.pattern, n, codes, &v, buf, sizeof buf, nullptr);
        ASSERT_GE(written, 0);
        EXPECT_EQ(written, (long)strlen(buf));
        EXPECT_EQ(qvTileName::format(k.pattern, n, codes, &v, nullptr, 0, nullptr), written);
        char small[6];
        EXPECT_EQ(qvTileName::format(k.pattern, n, codes, &v, small, sizeof small, nullptr),
                  written);
        EXPECT_EQ(std::string(small), std::string(buf).substr(0, sizeof small - 1));
    }
}

// The read priority of tile (s, t) of 10 x 10 texels, centre (cs, ct).
int priorityOf(int s, int t, int cs, int ct, int level, bool depthFirst)
{
    const long ds = std::lround(std::fabs((s + 0.5) * 10 - cs) / 10);
    const long dt = std::lround(std::fabs((t + 0.5) * 10 - ct) / 10);
    const int d = (int)std::max(ds, dt);
    return depthFirst ? (d << 5 | (31 - level)) : (d | (31 - level) << 26);
}

TEST_F(ImageCache, ReadPrioritiesFollowTheCentre)
{
    imgtest::TempDir dir;
    const TileImage img = writeTiles(dir, 80, 80, 10, 10, 1, 1, 3);
    int depthFirst = 1;
    const struct {
        const char *name;
        int level;
        int *depth;
    } cases[] = {{"level 0, breadth first", 0, nullptr},
                 {"level 2, breadth first", 2, nullptr},
                 {"level 2, depth first", 2, &depthFirst}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        _ztsortqueue_depth_first = k.depth;
        ztImageCache *c = cacheOver(img, 8, 8);
        c->setApplyTexRegion(0);
        c->setTex(nullptr, k.level, 0);
        c->qv_setPriorityCenter(31, 25, 0);
        c->apply();
        for (int t = 0; t < 8; t++)
            for (int s = 0; s < 8; s++)
                EXPECT_EQ(c->getTile(s, t, 0)->getPriority(),
                          priorityOf(s, t, 31, 25, k.level, k.depth != nullptr))
                    << where("tile", s, t);
        if (k.level == 0) {
            EXPECT_EQ(c->getTile(5, 3, 0)->getPriority(), 2 | 31 << 26)
                << "2.4 tiles away in s, 1 in t";
        }
        drop(c);
    }
    // Without a centre set, the cache measures from the centre of the
    // memory region being loaded, in the first update too.
    _ztsortqueue_depth_first = nullptr;
    ztImageCache *c = cacheOver(img, 4, 4);
    c->setApplyTexRegion(0);
    c->apply(); // tiles 0-3: from (20, 20)
    EXPECT_EQ(c->getTile(3, 3, 0)->getPriority(), priorityOf(3, 3, 20, 20, 0, false));
    c->setMemRegionOrg(2, 2, 0);
    c->apply(); // tiles 2-5: from (40, 40)
    for (int t = 2; t < 6; t++)
        for (int s = 2; s < 6; s++)
            EXPECT_EQ(c->getTile(s, t, 0)->getPriority(), priorityOf(s, t, 40, 40, 0, false))
                << where("tile", s, t);
    drop(c);
    // A centre as far off as an int goes: the distance is capped.
    ztImageCache *far = residentCache(4, 1);
    far->qv_setPriorityCenter(INT_MIN, INT_MIN, 0);
    for (int *depth : {(int *)nullptr, &depthFirst}) {
        _ztsortqueue_depth_first = depth;
        far->apply();
        EXPECT_EQ(far->getTile(3, 3, 0)->getPriority(),
                  depth ? 0x3ffffff << 5 | 31 : 0x3ffffff | 31 << 26);
    }
    drop(far);
    _ztsortqueue_depth_first = nullptr;
}

TEST_F(ImageCache, ReadQueuesAreServedByTheApplication)
{
    imgtest::TempDir dir;
    const TileImage img = writeTiles(dir, 64, 64, 8, 8, 1, 1, 5);
    for (int sorted = 0; sorted < 2; sorted++) {
        SCOPED_TRACE(sorted ? "sorted reads" : "reads in queue order");
        ztQueue *q = new ztQueue;
        q->ref();
        ztImageCache *c = cacheOver(img, 4, 4);
        c->setApplyTexRegion(0);
        ztImageTile *proto = c->getProtoTile();
        proto->setReadFunc(countingRead);
        proto->setReadQueue(q);
        // Only the sort bit of the DTR mode reaches the queue.
        c->setDTRMode(ZT_DTR_LOADTIME | ZT_DTR_RESIDENT | (sorted ? ZT_DTR_SORTREADS : 0));
        EXPECT_EQ(q->getSortMode(), sorted ? ZT_DTR_SORTREADS : 0);
        c->qv_setPriorityCenter(12, 12, 0);
        reads_ = 0;
        c->apply();
        EXPECT_EQ(reads_, 0) << "nothing reads a queued tile behind the caller's back";
        for (int t = 0; t < 4; t++)
            for (int s = 0; s < 4; s++) {
                EXPECT_FALSE(c->getTile(s, t, 0)->isValid());
                EXPECT_EQ(c->getTile(s, t, 0)->isLoading(), 64);
            }

        // The whole region moves away before anything is served: the
        // queued reads of the tiles that left are dropped, but for a tile
        // someone else still holds (in queue order: the application).
        ztImageTile *kept = sorted ? nullptr : c->getTile(0, 0, 0);
        if (kept)
            kept->ref();
        c->setMemRegionOrg(4, 4, 0);
        c->apply();
        if (kept) {
            EXPECT_EQ(kept->isLoading(), 64) << "a tile held elsewhere keeps its read";
        }
        // Serve: a sort-mode queue hands its tiles out after a sort pass,
        // nearest the centre first.
        int cancelled = 0;
        std::vector<int> priorities;
        for (void *e; (e = next(q, sorted)) != nullptr;) {
            ztImageTile *tile = (ztImageTile *)e;
            if (tile->isLoading() == 0)
                cancelled++;
            else
                priorities.push_back(tile->getPriority());
            ztImageTile::ProcessOneRead(e);
        }
        EXPECT_EQ(reads_, kept ? 17 : 16) << "only the resident (and the kept) tiles were read";
        // Sorted, the sort drops the cancelled reads but the five its
        // first pass had already handed out.
        EXPECT_EQ(cancelled, sorted ? 5 : 15);
        ASSERT_EQ(priorities.size(), kept ? 17u : 16u);
        for (size_t i = 1; sorted && i < priorities.size(); i++)
            EXPECT_LE(priorities[i - 1], priorities[i]) << "read " << i;
        for (int t = 4; t < 8; t++)
            for (int s = 4; s < 8; s++) {
                ztImageTile *tile = c->getTile(s, t, 0);
                ASSERT_TRUE(tile->isValid()) << where("tile", s, t);
                EXPECT_EQ(memcmp(tile->getMem(), img.tileBytes(s, t).data(), 8 * 8 * 3), 0);
            }

        // A cache destroyed with reads still queued leaves its tiles to
        // the queue, cut loose: serving them reads nothing.
        c->setMemRegionOrg(0, 4, 0);
        c->apply();
        drop(c);
        reads_ = 0;
        int served = 0;
        for (void *e; (e = next(q, sorted)) != nullptr;) {
            ztImageTile *tile = (ztImageTile *)e;
            EXPECT_EQ(tile->getImageCache(), nullptr);
            EXPECT_EQ(tile->isLoading(), 0);
            served++;
            ztImageTile::ProcessOneRead(e);
        }
        EXPECT_EQ(reads_, 0);
        EXPECT_EQ(served, sorted ? 5 : 16) << "sorted, the sort drops the rest";
        if (kept) {
            EXPECT_TRUE(kept->isValid());
            EXPECT_EQ(kept->getImageCache(), nullptr) << "cut loose with the cache";
            kept->unrefDelete();
        }
        q->setSortMode(0);
        EXPECT_EQ(q->getNum(), 0);
        q->unrefDelete();
    }
}

// A queue the read-queue function gives is sorted as the DTR mode asks,
// like the proto tile's: with no priority centre given, the first
// update's reads come out nearest the centre of the region being loaded
// first; a DTR mode without the sort bit takes the queue out of sort
// mode, and reads come out in queue order.
TEST_F(ImageCache, AGivenReadQueueIsSortedAsAsked)
{
    static ztQueue *given;
    given = new ztQueue;
    given->ref();
    ztImageCache *c = newCache(64, 8); // 8 x 8 tiles
    c->setApplyTexRegion(0);
    c->setReadQueueFunc([](ztImageTile *t) { t->setReadQueue(given); });
    c->setDTRMode(ZT_DTR_SORTREADS);
    c->setMemRegionOrg(2, 2, 0);
    c->setMemRegionSize(4, 4, 1);
    c->apply();
    EXPECT_EQ(given->getSortMode(), ZT_DTR_SORTREADS);
    // The region's centre is texel (32, 32): its four middle tiles lie
    // one tile from it (rounded), the twelve around them two.
    auto serve = [](bool sorted) {
        std::vector<std::vector<int>> order;
        for (void *e; (e = next(given, sorted)) != nullptr;) {
            ztImageTile *tile = (ztImageTile *)e;
            int i[3];
            tile->getTileIndex(&i[0], &i[1], &i[2]);
            order.push_back({i[0], i[1], tile->getPriority() & 0x3ffffff});
            ztImageTile::ProcessOneRead(e);
        }
        return order;
    };
    const std::vector<std::vector<int>> sorted = serve(true);
    ASSERT_EQ(sorted.size(), 16u);
    std::set<std::vector<int>> nearest(sorted.begin(), sorted.begin() + 4);
    EXPECT_EQ(nearest, (std::set<std::vector<int>>{{3, 3, 1}, {4, 3, 1}, {3, 4, 1}, {4, 4, 1}}));
    std::vector<int> further;
    for (size_t i = 4; i < sorted.size(); i++)
        further.push_back(sorted[i][2]);
    EXPECT_EQ(further, std::vector<int>(12, 2));

    c->setDTRMode(ZT_DTR_LOADTIME | ZT_DTR_RESIDENT);
    EXPECT_EQ(given->getSortMode(), 0);
    c->setMemRegionOrg(2, 4, 0); // rows 6 and 7 enter
    c->apply();
    EXPECT_EQ(given->getSortMode(), 0);
    std::vector<std::vector<int>> queued;
    for (int t = 6; t < 8; t++)
        for (int s = 2; s < 6; s++)
            queued.push_back({s, t});
    std::vector<std::vector<int>> unsorted;
    for (const std::vector<int> &e : serve(false))
        unsorted.push_back({e[0], e[1]});
    EXPECT_EQ(unsorted, queued);
    c->setReadQueueFunc(nullptr);
    drop(c);
    given->unrefDelete();
}

TEST_F(ImageCache, SortModeQueuesGiveBackWhatTheyHoldWhenTurnedOff)
{
    ztQueue *q = new ztQueue;
    q->ref();
    ztImageTile *tiles[8];
    for (int i = 0; i < 8; i++) {
        tiles[i] = new ztImageTile;
        tiles[i]->ref();
        tiles[i]->setPriority((i * 5) % 8);
        tiles[i]->setReadQueue(q);
        tiles[i]->setReadFunc(fakeRead);
        tiles[i]->setSize(1, 1, 1);
        tiles[i]->load(); // queued, with the queue's reference
    }
    q->setSortMode(1);
    q->notifySortProc();
    EXPECT_EQ(q->getNum(), 0) << "the pass took every element in";
    EXPECT_EQ(((ztImageTile *)q->remove())->getPriority(), 0) << "lowest first";
    // Turned off: the output queue's elements, then the sort list's, come
    // back into the queue.
    q->setSortMode(0);
    EXPECT_EQ(q->getNum(), 7);
    std::multiset<int> left;
    for (void *e; (e = q->remove()) != nullptr;) {
        left.insert(((ztImageTile *)e)->getPriority());
        ztImageTile::ProcessOneRead(e);
    }
    EXPECT_EQ(left, (std::multiset<int>{1, 2, 3, 4, 5, 6, 7}));
    // The removed first element still holds the queue's reference.
    for (ztImageTile *t : tiles)
        if (t->getRef() == 2)
            ztImageTile::ProcessOneRead(t);
    for (ztImageTile *t : tiles)
        t->unrefDelete();
    q->unrefDelete();
}

// ---------------------------------------------------------------- slaves

TEST_F(ImageCache, SlavesUseTheirMastersTiles)
{
    imgtest::TempDir dir;
    const TileImage img = writeTiles(dir, 64, 64, 8, 8, 1, 1, 11);
    ztImageCache *master = countingMaster(img);
    ztImageCache *slave = slaveOf(master);
    EXPECT_EQ(slave->getMaster(), master);
    ASSERT_NE(master->getSlaves(), nullptr);
    EXPECT_EQ(master->getSlaves()->get(0), slave);
    EXPECT_EQ(slave->getProtoTile()->getReadFunc(), &countingRead) << "the proto tile copied";

    auto sameTiles = [&](const char *when) {
        int o[3], s[3];
        master->getCurMemRegionOrg(&o[0], &o[1], &o[2]);
        master->getCurMemRegionSize(&s[0], &s[1], &s[2]);
        int so[3], ss[3];
        slave->getCurMemRegionOrg(&so[0], &so[1], &so[2]);
        slave->getCurMemRegionSize(&ss[0], &ss[1], &ss[2]);
        for (int a = 0; a < 3; a++) {
            EXPECT_EQ(so[a], o[a]) << when;
            EXPECT_EQ(ss[a], s[a]) << when;
        }
        for (int t = o[1]; t < o[1] + s[1]; t++)
            for (int u = o[0]; u < o[0] + s[0]; u++)
                EXPECT_EQ(slave->getTile(u, t, 0), master->getTile(u, t, 0)) << when;
    };
    const int moves[][2] = {{0, 0}, {2, 1}, {5, 5}, {1, 4}};
    for (const auto &m : moves) {
        master->setMemRegionOrg(m[0], m[1], 0);
        master->apply();
        const int masterReads = reads_;
        NotifyCapture cap; // above Info: the consistency checks run
        slave->apply();
        EXPECT_EQ(reads_, masterReads) << "a slave reads nothing";
        EXPECT_FALSE(cap.contains("postUpdateCheck")) << cap.messages().size();
        sameTiles("after a move");
    }
    // Invalidated, a slave drops its memory region and takes it again.
    slave->invalidate();
    {
        NotifyCapture cap;
        slave->apply();
        EXPECT_TRUE(cap.has("CLEARING mem region of image cache 64x64"));
    }
    sameTiles("after invalidation");

    // A new proto tile of the master reaches its slaves at its next apply.
    ztImageTile *proto = new ztImageTile;
    for (int offset : {24, 0}) {
        proto->copy(master->getProtoTile());
        proto->setHeaderOffset(offset);
        master->setProtoTile(proto);
        master->apply();
        EXPECT_EQ(slave->getProtoTile()->getHeaderOffset(), offset);
    }
    proto->setMemQueue(nullptr); // a tile gives up its memory queue only so
    delete proto;

    // Refused uses.
    ztImageCache *other = new ztImageCache;
    other->ref();
    {
        NotifyCapture cap;
        other->setMaster(slave);
        EXPECT_TRUE(cap.has("Can't use a slave ztImageCache as a master\n"));
        master->setMaster(other);
        EXPECT_TRUE(cap.has("Can't use a master ztImageCache as a slave\n"));
        EXPECT_EQ(other->getMaster(), nullptr);
        EXPECT_EQ(master->getMaster(), nullptr);
        ztImageTile *t = new ztImageTile;
        slave->setProtoTile(t);
        slave->setTileFileNameFunc(ztImageCache::autoConfigFileName);
        slave->setFileStreamServer(0, 0, "server");
        slave->setStreamServerQueue(0, 0, nullptr);
        for (const char *what : {"setProtoTile", "setTileFileNameFunc", "setFileStreamServer",
                                 "setStreamServerQueue"})
            EXPECT_TRUE(cap.has(std::string("ztImageCache::") + what +
                                "(): operation not allowed for slave image caches"))
                << what;
        EXPECT_EQ(slave->getTileFileNameFunc(), nullptr);
        delete t;
    }
    drop(other);

    // A cache that was a master of its own becomes a slave: its own tiles
    // go, its grid takes its master's. Deleted while its master lives, it
    // gives back only its own references: the master's tiles stay held by
    // the master and its grid, with their memory queue.
    {
        ztImageCache *gone = cacheOver(img, 2, 2);
        gone->setApplyTexRegion(0);
        gone->apply();
        gone->setMaster(master);
        {
            NotifyCapture cap(ZT_NFY_WARN);
            gone->apply();
            EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u) << cap.messages()[0].text;
        }
        int o[3];
        master->getCurMemRegionOrg(&o[0], &o[1], &o[2]);
        EXPECT_EQ(gone->getTile(o[0] + 1, o[1] + 2, 0), master->getTile(o[0] + 1, o[1] + 2, 0));
        {
            NotifyCapture deleting; // it still held its master's reference
            delete gone;
            EXPECT_TRUE(deleting.contains("with non-zero ref count"));
        }
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(master->getSlaves()->getNum(), 1);
        ztImageTile *tile = master->getTile(1, 4, 0);
        EXPECT_EQ(tile->getRef(), 3) << "the cache's, its grid's and the other slave's";
        EXPECT_EQ(tile->getMemQueue(), master->getProtoTile()->getMemQueue());
        master->setMemRegionOrg(4, 4, 0);
        master->apply();
        slave->apply();
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u) << cap.messages()[0].text;
    }
    sameTiles("after a slave was deleted");

    // A slave someone else still holds (here the test) outlives its
    // master as a cache of its own, which reads its own tiles.
    drop(master);
    EXPECT_EQ(slave->getMaster(), nullptr);
    EXPECT_EQ(slave->getRef(), 1);
    slave->setName(img.name.c_str()); // a slave's tiles were never named by it
    slave->setMemRegionOrg(2, 2, 0);
    slave->setMemRegionSize(2, 2, 1);
    reads_ = 0;
    slave->apply();
    EXPECT_EQ(reads_, 4);
    ASSERT_NE(slave->getTile(3, 3, 0), nullptr);
    ASSERT_TRUE(slave->getTile(3, 3, 0)->isValid());
    EXPECT_EQ(memcmp(slave->getTile(3, 3, 0)->getMem(), img.tileBytes(3, 3).data(), 192), 0);
    slave->unrefDelete();
}

// ---------------------------------------------------------------- stream servers

TEST_F(ImageCache, StreamServersNameTilesAndLendTheirQueues)
{
    ztImageCache *c = new ztImageCache;
    c->ref();
    c->setName("lvl");
    c->setImageSize(8192, 4096, 1);
    // Naming a server makes its queue (mode 2); the same name shares it.
    c->setFileStreamServer(0, 0, "srvA/");
    c->setFileStreamServer(0, 1, "srvB/");
    c->setFileStreamServer(1, 0, "srvA/");
    ztQueue *qa = c->getStreamServerQueue(0, 0);
    ztQueue *qb = c->getStreamServerQueue(0, 1);
    ASSERT_NE(qa, nullptr);
    ASSERT_NE(qb, nullptr);
    EXPECT_NE(qa, qb);
    EXPECT_EQ(c->getStreamServerQueue(1, 0), qa);
    EXPECT_EQ(c->getStreamServerQueueByName("srvB/"), qb);
    EXPECT_EQ(c->getStreamServerQueueByName("none"), nullptr);
    EXPECT_EQ(c->getStreamServerQueueByName(nullptr), nullptr);
    EXPECT_STREQ(c->getFileStreamServer(0, 1), "srvB/");
    EXPECT_EQ(c->getFileStreamServer(0, 2), nullptr);
    EXPECT_EQ(c->getFileStreamServer(3, 0), nullptr);
    EXPECT_EQ(c->getNumStreamServers(0), 2);
    EXPECT_EQ(c->getNumStreamServers(1), 1);
    EXPECT_EQ(c->getNumStreamServers(2), 0);
    EXPECT_EQ(c->getNumStreamServers(-1), 0);
    EXPECT_EQ(qa->getNumServiceProcs(), 1);
    // A renamed slot gets the queue of its new name, not its old one.
    c->setFileStreamServer(1, 0, "srvB/");
    EXPECT_EQ(c->getStreamServerQueue(1, 0), qb);
    c->setFileStreamServer(1, 0, "srvC/");
    ztQueue *qc = c->getStreamServerQueue(1, 0);
    EXPECT_NE(qc, qa);
    EXPECT_NE(qc, qb);
    EXPECT_EQ(c->getStreamServerQueueByName("srvC/"), qc);
    c->setFileStreamServer(1, 0, "srvA/");
    EXPECT_EQ(c->getStreamServerQueue(1, 0), qa);
    EXPECT_EQ(c->getStreamServerQueueByName("srvC/"), nullptr) << "its queue went with it";

    // A tile takes the least-loaded queue of the servers serving its
    // index (ties: s before t) as its read queue (mode 4), and its server
    // name begins its file name.
    ztImageTile *tile = new ztImageTile;
    tile->ref();
    // The read-queue function sees each tile once it has its place.
    static std::vector<std::vector<int>> configured;
    configured.clear();
    c->setReadQueueFunc([](ztImageTile *t) {
        int i[3], o[3];
        t->getTileIndex(&i[0], &i[1], &i[2]);
        t->getOrigin(&o[0], &o[1], &o[2]);
        configured.push_back({i[0], i[1], i[2], o[0], o[1], o[2]});
    });
    c->getProtoTile()->setSize(128, 64, 1);
    c->qv_configureTile(tile, 3, 0, 0); // s server 3 mod 2 = 1 (srvB/), t server 0 (srvA/)
    c->setReadQueueFunc(nullptr);
    EXPECT_EQ(configured, (std::vector<std::vector<int>>{{3, 0, 0, 384, 0, 0}}));
    EXPECT_EQ(tile->getFileNameFunc(), &ztImageCache::autoConfigFileName) << "mode 3";
    {
        ztImageTile *plain = new ztImageTile;
        c->setMode(3, 0);
        c->qv_configureTile(plain, 1, 1, 0);
        EXPECT_EQ(plain->getFileNameFunc(), nullptr) << "mode 3 off";
        c->setMode(3, 1);
        delete plain;
    }
    ztImageCache::autoConfigFileName(tile);
    EXPECT_EQ(tile->getReadQueue(), qb) << "a tie goes to s";
    EXPECT_STREQ(tile->getFileName(), "srvB/lvl.8192.r000.c003.raw888");
    int dummy = 0;
    qb->insert(&dummy);
    ztImageCache::autoConfigFileName(tile);
    EXPECT_EQ(tile->getReadQueue(), qa);
    EXPECT_STREQ(tile->getFileName(), "srvA/lvl.8192.r000.c003.raw888");
    qb->remove();
    c->setMode(4, 0);
    tile->setReadQueue(nullptr);
    ztImageCache::autoConfigFileName(tile);
    EXPECT_EQ(tile->getReadQueue(), nullptr) << "mode 4 off: no read queue given";
    tile->unrefDelete();

    // Replacing a queue the cache made destroys it with its last slot;
    // replacing one the application gave only releases it.
    ztQueue *mine = new ztQueue;
    mine->ref();
    c->setStreamServerQueue(0, 0, mine);
    EXPECT_NE(ztMemory::getMemory(qa), nullptr) << "still in slot (1, 0)";
    c->setStreamServerQueue(1, 0, mine);
    EXPECT_EQ(ztMemory::getMemory(qa), nullptr) << "the cache's queue is gone";
    EXPECT_EQ(mine->getRef(), 3);
    c->setStreamServerQueue(0, 0, nullptr);
    c->setStreamServerQueue(1, 0, nullptr);
    EXPECT_EQ(mine->getRef(), 1);
    EXPECT_NE(ztMemory::getMemory(mine), nullptr);
    mine->unrefDelete();

    // A name in two dimensions: s is searched first, then t, then r.
    ztQueue *qs = new ztQueue, *qr = new ztQueue;
    qs->ref();
    qr->ref();
    c->setMode(2, 0);
    c->setFileStreamServer(2, 3, "twice");
    c->setStreamServerQueue(2, 3, qr);
    EXPECT_EQ(c->getStreamServerQueueByName("twice"), qr);
    c->setFileStreamServer(0, 3, "twice");
    c->setStreamServerQueue(0, 3, qs);
    EXPECT_EQ(c->getStreamServerQueueByName("twice"), qs);
    c->setStreamServerQueue(0, 3, nullptr);
    c->setStreamServerQueue(2, 3, nullptr);
    qs->unrefDelete();
    qr->unrefDelete();

    // Invalid modes.
    {
        NotifyCapture cap;
        c->setMode(5, 1);
        EXPECT_EQ(c->getMode(0), -1);
        EXPECT_TRUE(cap.has("Invalid ztImageCache mode set"));
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 2u);
    }
    drop(c);
}

// ---------------------------------------------------------------- load set-up

// The loads the cache set up, taken out of it.
struct Piece {
    ztImageTile *tile;
    int src[2], size[2], dst[2];
};

std::vector<Piece> takeLoads(ztImageCache *c)
{
    std::vector<Piece> pieces;
    ztList *l = c->getLoadUpdates();
    for (int i = 0; i < l->getNum(); i++) {
        ztTexLoad *load = (ztTexLoad *)l->get(i);
        Piece p;
        p.tile = (ztImageTile *)load->getSrc();
        int r;
        load->getSrcOrg(&p.src[0], &p.src[1], &r);
        load->getSize(&p.size[0], &p.size[1], &r);
        load->getDstOrg(&p.dst[0], &p.dst[1], &r);
        pieces.push_back(p);
        ztMemory::unref(p.tile); // the load's reference
        load->unrefDelete();     // the cache's
    }
    l->reset();
    return pieces;
}

TEST_F(ImageCache, LoadSetUpCoversExactlyTheExposedTexels)
{
    // 128 x 128 texels in 16 x 16 tiles of 8, all resident (their texels
    // are not read: the set-up only names them).
    ztImageCache *c = residentCache(128, 8);

    std::mt19937 rng(35);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int step = 0; step < 600; step++) {
        const int texS = 8 << pick(1, 4), texT = 8 << pick(1, 4);
        const int offS = pick(0, texS - 1), offT = pick(0, texT - 1);
        int n[4], o[4];
        n[0] = pick(0, 127);
        n[1] = pick(0, 127);
        n[2] = std::min(128, n[0] + pick(0, texS));
        n[3] = std::min(128, n[1] + pick(0, texT));
        const int kind = pick(0, 3);
        if (kind == 0) { // equal
            std::copy(n, n + 4, o);
        } else if (kind == 1) { // empty
            o[0] = o[2] = pick(0, 128);
            o[1] = o[3] = pick(0, 128);
        } else { // anywhere, overlapping or not
            o[0] = pick(0, 127);
            o[1] = pick(0, 127);
            o[2] = std::min(128, o[0] + pick(0, texS));
            o[3] = std::min(128, o[1] + pick(0, texT));
        }
        SCOPED_TRACE("step " + std::to_string(step));
        float cost = 0;
        c->setupLoads(1, &cost, o[0], o[1], o[2], o[3], n[0], n[1], n[2], n[3], 8, 8, offS, offT,
                      texS, texT);
        std::vector<int> covered(128 * 128, 0);
        double wantCost = 0;
        for (const Piece &p : takeLoads(c)) {
            int to[3];
            p.tile->getOrigin(&to[0], &to[1], &to[2]);
            ASSERT_GE(p.src[0], to[0]);
            ASSERT_GE(p.src[1], to[1]);
            ASSERT_LE(p.src[0] + p.size[0], to[0] + 8) << "a piece crosses a tile";
            ASSERT_LE(p.src[1] + p.size[1], to[1] + 8) << "a piece crosses a tile";
            EXPECT_EQ(p.dst[0], (p.src[0] + offS) % texS);
            EXPECT_EQ(p.dst[1], (p.src[1] + offT) % texT);
            EXPECT_LE(p.dst[0] + p.size[0], texS) << "a piece crosses the texture's edge";
            EXPECT_LE(p.dst[1] + p.size[1], texT) << "a piece crosses the texture's edge";
            for (int y = p.src[1]; y < p.src[1] + p.size[1]; y++)
                for (int x = p.src[0]; x < p.src[0] + p.size[0]; x++)
                    covered[y * 128 + x]++;
            wantCost += p.size[0] * p.size[1] * 3 / 2000000.0;
        }
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++) {
                const bool inNew = x >= n[0] && x < n[2] && y >= n[1] && y < n[3];
                const bool inOld = x >= o[0] && x < o[2] && y >= o[1] && y < o[3];
                ASSERT_EQ(covered[y * 128 + x], inNew && !inOld ? 1 : 0)
                    << "texel " << x << "," << y << " of new " << n[0] << "," << n[1] << ".."
                    << n[2] << "," << n[3] << " old " << o[0] << "," << o[1] << ".." << o[2]
                    << "," << o[3];
            }
        EXPECT_NEAR(cost, wantCost, 1e-6 + wantCost * 1e-5);
    }
    drop(c);

    // A 512 x 512 region of 128-texel tiles moved 128 texels in s, into a
    // texture of 1024 with offset 0: one 128 x 128 piece per tile of the
    // new column.
    c = residentCache(1024, 128);
    c->setupLoads(1, nullptr, 0, 0, 512, 512, 128, 0, 640, 512, 128, 128, 0, 0, 1024, 1024);
    std::vector<Piece> col = takeLoads(c);
    ASSERT_EQ(col.size(), 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(col[i].src[0], 512);
        EXPECT_EQ(col[i].src[1], 128 * i);
        EXPECT_EQ(col[i].size[0] * col[i].size[1], 16384);
        EXPECT_EQ(col[i].tile, c->getTile(4, i, 0));
    }
    // An old region equal to the new one: nothing.
    c->setupLoads(1, nullptr, 128, 0, 640, 512, 128, 0, 640, 512, 128, 128, 0, 0, 1024, 1024);
    EXPECT_TRUE(takeLoads(c).empty());
    // A texture of 1024 with offset 512 wraps at image s = 512 for a
    // region starting at 0: what lies below lands from 512 on.
    c->setupLoads(1, nullptr, 0, 0, 0, 0, 0, 0, 1024, 128, 128, 128, 512, 0, 1024, 1024);
    for (const Piece &p : takeLoads(c))
        EXPECT_EQ(p.dst[0], p.src[0] < 512 ? p.src[0] + 512 : p.src[0] - 512);

    // Called directly, any box is decomposed whole: one reaching left of
    // and below 0, or up to the largest int, counts all its texels (those
    // outside the image load nothing).
    {
        NotifyCapture cap;
        EXPECT_EQ(c->setupLoadsNoWrap(1, nullptr, 0, 0, 0, 0, -5, -5, 8, 8, 128, 128, 0, 0, 1024,
                                      1024),
                  13 * 13);
        const std::vector<Piece> inside = takeLoads(c);
        ASSERT_EQ(inside.size(), 1u);
        EXPECT_EQ(inside[0].size[0] * inside[0].size[1], 64);
        EXPECT_EQ(c->setupLoadsNoWrap(0, nullptr, 0, 0, 0, 0, INT_MAX - 10, 0, INT_MAX, 8, 128,
                                      128, 0, 0, 1024, 1024),
                  80);
        EXPECT_EQ(cap.count(ZT_NFY_FATAL), 0u);
    }

    // A piece whose tile is not resident loads nothing.
    c->setMemRegionSize(2, 2, 1);
    c->apply();
    {
        NotifyCapture cap;
        c->setupLoads(1, nullptr, 0, 0, 0, 0, 0, 0, 384, 128, 128, 128, 0, 0, 1024, 1024);
        EXPECT_EQ(takeLoads(c).size(), 2u);
        EXPECT_TRUE(cap.has("Warning: failed trying to load texregion outside of memregion. "
                            "Cache size 1024 X 1024\n"));
        EXPECT_TRUE(cap.has("load 256,0..384,128 from tile (2,0) - memregion: origin (0,0), "
                            "size (2,2) tiles\n"));
    }

    // Loads set up and never applied are given back when the cache goes.
    c->setupLoads(1, nullptr, 0, 0, 0, 0, 0, 0, 256, 256, 128, 128, 0, 0, 1024, 1024);
    EXPECT_EQ(c->getLoadUpdates()->getNum(), 4);
    NotifyCapture cap;
    drop(c);
    EXPECT_TRUE(cap.has("ztImageCache::~ztImageCache() failed; updates left"));
}

TEST_F(ImageCache, PieceCostsComeFromTheCostTable)
{
    ztImageCache *c = residentCache(1024, 128);
    ztImageTile *proto = new ztImageTile;
    proto->copy(c->getProtoTile());
    proto->setMemQueue(nullptr); // the copy's reference on the cache's queue
    auto costOf = [&](int w, int h) {
        float cost = 0;
        int texels = 0;
        c->setupLoad(0, &cost, 0, 0, 0, 0, w, h, 0, 0, 1024, 1024, &texels);
        EXPECT_EQ(texels, w * h);
        return cost;
    };
    {
        NotifyCapture cap;
        EXPECT_NEAR(costOf(64, 64), 0.006144f, 1e-9);
        EXPECT_TRUE(cap.has("ztImageCache::setupLoad(): no cost table for this machine"));
    }

    float one[16], three[16];
    for (int i = 0; i < 16; i++) {
        one[i] = 100.0f + i;
        three[i] = 1.0f + i;
    }
    ztTexSubloadCostTable table = {4, 4, 64, 64, 0, {one, nullptr, three, nullptr}};
    _ztTexSubloadCostTable = &table;
    EXPECT_EQ(costOf(128, 64), three[1]);
    EXPECT_EQ(costOf(64, 128), three[4]);
    EXPECT_EQ(costOf(1, 1), three[0]);
    EXPECT_EQ(costOf(512, 64), three[3] * 8 / 4) << "beyond the table: scaled linearly";
    EXPECT_EQ(costOf(512, 320), three[15] * 5 / 4 * 8 / 4);
    // Steps round up: 100 texels take two columns, 65 two rows.
    EXPECT_EQ(costOf(100, 65), three[1 + 1 * 4]);
    // Rows of numCols entries in a table wider than it is tall.
    ztTexSubloadCostTable wide = {4, 2, 64, 64, 0, {one, nullptr, three, nullptr}};
    _ztTexSubloadCostTable = &wide;
    EXPECT_EQ(costOf(64, 128), three[4]);
    EXPECT_EQ(costOf(192, 256), three[2 + 1 * 4] * 4 / 2) << "beyond in t only";
    _ztTexSubloadCostTable = &table;
    proto->setMemImageFormat(GL_LUMINANCE);
    c->setProtoTile(proto);
    EXPECT_EQ(costOf(64, 64), one[0]);
    {
        proto->setMemImageFormat(GL_LUMINANCE_ALPHA);
        c->setProtoTile(proto);
        NotifyCapture cap;
        EXPECT_NEAR(costOf(64, 64), 64 * 64 * 2 / 2e6f, 1e-9) << "the plain rate";
        EXPECT_TRUE(cap.has("ztImageCache::setupLoad(); null cost array!"));
        EXPECT_EQ(cap.count(ZT_NFY_FATAL), 0u);
    }
    {
        proto->setMemImageFormat(GL_RGB);
        proto->setMemImageType(GL_FLOAT);
        c->setProtoTile(proto);
        NotifyCapture cap;
        EXPECT_NEAR(costOf(64, 64), 64 * 64 * 12 / 2e6f, 1e-9);
        EXPECT_TRUE(cap.has("ztImageCache::setupLoad(); invalid texel size 12. Defaulting to 4"));
        EXPECT_TRUE(cap.has("ztImageCache::setupLoad(); null cost array!"));
    }
    _ztTexSubloadCostTable = nullptr;
    delete proto;
    drop(c);
}

// ---------------------------------------------------------------- object operations

TEST_F(ImageCache, CopiesShareTheirStructures)
{
    imgtest::TempDir dir;
    const TileImage img = writeTiles(dir, 64, 64, 8, 8, 1, 1, 13);
    ztImageCache *a = cacheOver(img, 2, 2);
    a->setApplyTexRegion(0);
    a->apply();
    ztImageCache *b = new ztImageCache;
    b->ref();
    EXPECT_EQ(b->copy(a), 1);
    EXPECT_EQ(b->compare(a), 0);
    EXPECT_EQ(b->getTile(1, 1, 0), a->getTile(1, 1, 0));
    EXPECT_STREQ(b->getName(), a->getName());
    EXPECT_EQ(b->getTex(), a->getTex());
    // The destination texture is shared too, with a reference of its own.
    ztTexture *tex = ztNewTex(nullptr);
    tex->ref();
    a->setTex(tex, 2, 0);
    ztImageCache *c2 = new ztImageCache;
    c2->ref();
    c2->copy(a);
    int level = -1;
    EXPECT_EQ(c2->getTex(&level, nullptr), tex);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(tex->getRef(), 2);
    drop(c2);
    EXPECT_EQ(tex->getRef(), 1);
    a->setTex(nullptr, 0, 0); // releases the caller's reference with the texture
    b->setImageSize(32, 64, 1);
    EXPECT_NE(b->compare(a), 0);
    b->setImageSize(64, 64, 1);
    // A pattern set on the copy leaves the original's.
    const char *was = nullptr, *now = nullptr;
    const int *codes = nullptr;
    int nargs = 0;
    a->getTileFileNameFormat(&was, &nargs, &codes);
    const std::string before = was;
    const std::vector<int> beforeCodes(codes, codes + nargs);
    const int nameCode[] = {ZTIC_ARG_NAME};
    b->setTileFileNameFormat("%s.x", 1, nameCode);
    a->getTileFileNameFormat(&now, nullptr, &codes);
    EXPECT_EQ(before, now);
    EXPECT_EQ(std::vector<int>(codes, codes + nargs), beforeCodes);
    b->setTileFileNameFormat(before.c_str(), nargs, beforeCodes.data());
    // The original goes; the copy keeps the tiles and moves on.
    drop(a);
    b->setMemRegionOrg(3, 3, 0);
    b->apply();
    ASSERT_NE(b->getTile(4, 4, 0), nullptr);
    EXPECT_EQ(memcmp(b->getTile(4, 4, 0)->getMem(), img.tileBytes(4, 4).data(), 192), 0);

    char *text = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&text, &len);
    b->print(0, 3, "> ", f);
    fclose(f);
    const std::string out(text, len);
    free(text);
    for (const char *line : {"> ztImageCache: memReg.Cur.Org (S,T,R) = (3,3,0)\n",
                             "> ztImageCache: tilesSize (S,T,R) = (128,128,1)\n",
                             "> ztImageCache: file name format string = "
                             "%s%s.%d.r%03d.c%03d.raw888\n",
                             "\n> ztImageCache: Tile(4, 4, 0)\n", "> ztImageCache: Proto Tile "
                                                                  "Contents\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    {
        NotifyCapture cap;
        b->update();
        EXPECT_TRUE(cap.has("don't call update() no more!\n"));
        EXPECT_EQ(cap.count(ZT_NFY_FATAL), 0u);
    }
    drop(b);
}

TEST_F(ImageCache, CopiesOfASlaveHoldTilesOfTheirOwn)
{
    imgtest::TempDir dir;
    const TileImage img = writeTiles(dir, 64, 64, 8, 8, 1, 1, 17);
    ztImageCache *master = countingMaster(img);
    master->apply();
    ztImageCache *slave = slaveOf(master);
    slave->apply();
    ztImageCache *copy = new ztImageCache;
    copy->ref();
    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(copy->copy(slave), 1);
    EXPECT_EQ(copy->getMaster(), nullptr);
    ztImageTile *tile = master->getTile(1, 1, 0);
    EXPECT_EQ(tile->getRef(), 3) << "the master's, its grid's and the slave's";
    // Applied, the copy reads the tiles of its region into tiles of its
    // own: it is no slave.
    copy->setName(img.name.c_str()); // a slave's tiles were never named by it
    reads_ = 0;
    copy->apply();
    EXPECT_EQ(reads_, 9);
    ASSERT_NE(copy->getTile(1, 1, 0), nullptr);
    EXPECT_NE(copy->getTile(1, 1, 0), tile);
    EXPECT_EQ(memcmp(copy->getTile(1, 1, 0)->getMem(), img.tileBytes(1, 1).data(), 192), 0);
    EXPECT_NE(copy->getTile(1, 1, 0)->getMemQueue(), tile->getMemQueue())
        << "its tiles' memory goes back to a queue of its own";
    EXPECT_EQ(tile->getRef(), 3);
    // The master goes first, with its slave; then the copy.
    slave->unref();
    drop(master);
    drop(copy);
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u) << cap.messages()[0].text;
}

TEST_F(ImageCache, FlatInterfaceChecksItsCache)
{
    NotifyCapture cap;
    EXPECT_EQ(ztGetImageCacheName(nullptr), nullptr);
    EXPECT_TRUE(cap.has("ztGetImageCacheName() NULL ztImageCache*."));
    EXPECT_EQ(ztGetImageCacheMode(nullptr, 1), -1);
    EXPECT_EQ(ztIsValidImageCache(nullptr), -1);
    EXPECT_EQ(ztDTRApplyImageCache(nullptr, 3.0f), -1.0f);
    EXPECT_EQ(ztGetImageCacheTile(nullptr, 0, 0, 0), nullptr);
    int s = 7;
    ztGetImageCacheTexSize(nullptr, &s, nullptr, nullptr);
    EXPECT_EQ(s, 7);
    ztImageCache *c = ztNewImageCache(nullptr);
    EXPECT_NE(ztIsOfType(c, ztGetImageCacheClassType()), 0);
    ztImageCacheMemRegionSize(c, 2, 3, 1);
    ztGetImageCacheMemRegionSize(c, &s, nullptr, nullptr);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(ztGetImageCacheDTRMode(c), 0);
    ztImageCacheDTRMode(c, ZT_DTR_LOADTIME);
    EXPECT_EQ(ztGetImageCacheDTRMode(c), ZT_DTR_LOADTIME);
    qvDelete(c);
}

} // namespace
