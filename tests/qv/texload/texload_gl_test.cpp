// Texture loads under Xvfb: the box a load copies out of a tile (read from
// a tile file written by plain Python) is where glGetTexImage shows it,
// for loads at once, in parts, recorded and replayed, into a mipmap level
// and from a source box outside its tile; refused loads change nothing;
// recorded loads hold their reference until the replay.
#include <ztDispList.h>
#include <ztImageTile.h>
#include <ztStats.h>
#include <ztTexLoad.h>

#include "texfixture.h"
#include "tilegrid.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

using namespace tiletest;
using textest::Texels;
using zttest::NotifyCapture;

namespace {

class TexLoadGL : public textest::TexGLTest {
protected:
    void SetUp() override
    {
        TexGLTest::SetUp();
        // A 32 x 32 RGB image in 2 x 2 tiles of 16 x 16 behind a header.
        grid_ = makeGrid(dir_, "img", 16, 16, 1, 2, 2, 1, 3, 32, 11);
    }

    // A 32 x 32 RGB texture of a known pattern, 8-bit texels, formatted;
    // bordered: 34 x 34 texels counting a border of 1, which OpenGL here
    // holds as a level of 32 x 32.
    ztTexture *dest(bool mipmaps, bool bordered = false)
    {
        Texels t;
        t.w = t.h = bordered ? 34 : 32;
        t.c = 3;
        for (int i = 0; i < t.w * t.h * 3; i++)
            t.b.push_back((unsigned char)(i * 7 % 251));
        ztTexture *tex = texOf(t);
        nearest(tex);
        if (mipmaps)
            tex->setFilter(ZTTEX_MINFILTER, ZTTEX_MIPMAP | ZTTEX_POINT);
        if (bordered)
            tex->setBorderType(2);
        tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
        tex->format();
        return tex;
    }

    // A level of the texture as OpenGL holds it.
    Texels held(ztTexture *tex, int level)
    {
        glBindTexture(GL_TEXTURE_2D, (GLuint)tex->getGLHandle());
        return levelOf(level, 3);
    }

    // `before` with the first `count` texels of the box (row by row) taken
    // from the image.
    Texels placed(Texels before, const int src[2], const int dst[2], const int size[2],
                  int count)
    {
        for (int k = 0; k < count; k++) {
            const int x = k % size[0], y = k / size[0];
            memcpy(&before.b[((size_t)(dst[1] + y) * before.w + dst[0] + x) * 3],
                   grid_.texel(src[0] + x, src[1] + y, 0), 3);
        }
        return before;
    }

    // A tile of the grid, read (its memory format GL_RGB or the count 3).
    ztImageTile *tile(int fs, int ft, int format = GL_RGB)
    {
        ztImageTile *t = tileOf(grid_, fs, ft, 0, format, GL_UNSIGNED_BYTE);
        t->ref();
        EXPECT_EQ(t->load(), 256);
        tiles_.push_back(t);
        return t;
    }

    void TearDown() override
    {
        for (ztImageTile *t : tiles_)
            t->unrefDelete();
        TexGLTest::TearDown();
    }

    Grid grid_;
    std::vector<ztImageTile *> tiles_;
};

std::string differs(const Texels &a, const Texels &b)
{
    if (a.w != b.w || a.h != b.h)
        return "sizes " + std::to_string(a.w) + "x" + std::to_string(a.h) + " and " +
               std::to_string(b.w) + "x" + std::to_string(b.h);
    for (size_t i = 0; i < a.b.size(); i++)
        if (a.b[i] != b.b[i])
            return "texel " + std::to_string(i / 3 % a.w) + "," + std::to_string(i / 3 / a.w);
    return "";
}

std::string withLoad(const char *format, const ztTexLoad *load)
{
    char text[128];
    snprintf(text, sizeof text, format, (const void *)load);
    return text;
}

enum How { kNow, kInParts, kRecorded, kRecordedInParts };

TEST_F(TexLoadGL, LoadsPlaceTheirBoxWhereGLGetTexImageShowsIt)
{
    const struct {
        const char *name;
        int tile[2];
        int src[2], dst[2], size[2];
        int level;
        How how;
        int step;
        int format = 0; // of the tile's memory (0: GL_RGB)
    } cases[] = {
        {"the whole tile at once", {1, 0}, {16, 0}, {4, 8}, {-1, -1}, 0, kNow, 0},
        {"a box at once", {0, 1}, {3, 18}, {20, 1}, {7, 5}, 0, kNow, 0},
        {"a box ending at the texture's edge", {1, 1}, {16, 16}, {16, 16}, {16, 16}, 0, kNow, 0},
        {"37 texels at a time", {1, 1}, {18, 19}, {2, 3}, {9, 6}, 0, kInParts, 37},
        {"recorded and replayed", {0, 0}, {2, 2}, {10, 12}, {12, 11}, 0, kRecorded, 0},
        {"recorded in parts of 50", {1, 0}, {17, 1}, {0, 0}, {10, 10}, 0, kRecordedInParts, 50},
        {"into mipmap level 1", {0, 0}, {1, 3}, {4, 4}, {8, 8}, 1, kNow, 0},
        // Its source box lies in tile (1, 1), not in the tile given: the
        // load reads that tile itself.
        {"a source box outside its tile", {0, 0}, {20, 24}, {1, 2}, {8, 8}, 0, kNow, 0},
        {"a tile whose memory format is the count 3", {1, 0}, {19, 2}, {5, 6}, {9, 7}, 0, kNow,
         0, 3},
    };
    for (const auto &c : cases) {
        ztTexture *tex = dest(c.level > 0);
        const Texels before = held(tex, c.level);
        ztImageTile *src = tile(c.tile[0], c.tile[1], c.format ? c.format : GL_RGB);
        ztTexLoad *load = new ztTexLoad;
        load->ref();
        load->setSrc(src);
        load->setDst(tex);
        load->setSrcOrg(c.src[0], c.src[1], 0);
        load->setDstOrg(c.dst[0], c.dst[1], 0);
        load->setSize(c.size[0], c.size[1], 1);
        load->setDstLevel(c.level);
        EXPECT_EQ(load->getStatus(), 0) << c.name;
        int size[2];
        load->getSize(&size[0], &size[1], nullptr);
        const int box = size[0] * size[1];
        NotifyCapture cap(ZT_NFY_WARN);

        switch (c.how) {
        case kNow:
            load->apply();
            break;
        case kInParts:
            for (int done = 0; done < box;) {
                load->apply(c.step);
                done = std::min(box, done + c.step);
                EXPECT_EQ(load->getPrevLoadedTexels(), done) << c.name;
                EXPECT_EQ(load->getStatus(), done < box ? 2 : 1) << c.name;
                EXPECT_EQ(differs(held(tex, c.level), placed(before, c.src, c.dst, size, done)),
                          "")
                    << c.name << " after " << done;
            }
            break;
        case kRecorded:
        case kRecordedInParts: {
            ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
            dl->open();
            if (c.how == kRecorded) {
                load->apply();
            } else {
                load->apply(c.step);
                load->apply(c.step);
            }
            ztDispList::close();
            EXPECT_EQ(differs(held(tex, c.level), before), "") << c.name << ": not yet";
            dl->draw();
            delete dl;
            break;
        }
        }
        EXPECT_NO_GL_ERROR(c.name);
        EXPECT_EQ(load->getStatus(), 1) << c.name;
        EXPECT_EQ(load->getPrevLoadedTexels(), box) << c.name;
        EXPECT_EQ(differs(held(tex, c.level), placed(before, c.src, c.dst, size, box)), "")
            << c.name;
        const bool outside = c.src[0] / 16 != c.tile[0] || c.src[1] / 16 != c.tile[1];
        EXPECT_EQ(cap.contains("Attempting to clone tile and load data"), outside) << c.name;
        EXPECT_EQ(load->getRef(), 1) << c.name;
        load->unrefDelete();
    }
}

// Tiles whose file name function names the file by tile index: indices
// 0-1 in s lie in the fixture's file, 2-3 in a second one.
std::string gNamedFiles[2];
void nameByIndex(ztImageTile *t)
{
    int s = 0;
    t->getTileIndex(&s, nullptr, nullptr);
    t->setFileName(gNamedFiles[s / 2].c_str());
}

// A box outside a tile of such a file lies in the tile of that index,
// whose texels lie at its index modulo the tiles of a file.
TEST_F(TexLoadGL, ABoxOutsideANamedTileIsReadFromTheFileNamed)
{
    const Grid right = makeGrid(dir_, "right", 16, 16, 1, 2, 2, 1, 3, 32, 12);
    gNamedFiles[0] = grid_.tiles;
    gNamedFiles[1] = right.tiles;
    ztImageTile *src = tileOf(grid_, 1, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    src->ref();
    tiles_.push_back(src);
    src->setTileIndex(1, 0, 0);
    src->setFileNameFunc(nameByIndex);
    ASSERT_EQ(src->load(), 256);

    ztTexture *tex = dest(false);
    Texels want = held(tex, 0);
    ztTexLoad *load = new ztTexLoad;
    load->setSrc(src);
    load->setDst(tex);
    load->setSrcOrg(36, 20, 0); // tile index (2, 1): the second file's tile (0, 1)
    load->setDstOrg(3, 5, 0);
    load->setSize(8, 8, 1);
    load->apply();
    EXPECT_NO_GL_ERROR("a named tile");
    EXPECT_EQ(load->getStatus(), 1);
    for (int y = 0; y < 8; y++)
        memcpy(&want.b[((size_t)(5 + y) * want.w + 3) * 3], right.texel(4, 20 + y, 0), 8 * 3);
    EXPECT_EQ(differs(held(tex, 0), want), "");
    EXPECT_STREQ(src->getFileName(), grid_.tiles.c_str()) << "the source tile is as it was";
    delete load;
}

TEST_F(TexLoadGL, RefusedLoadsLeaveTheTextureAsItWas)
{
    ztImageTile *unread = tileOf(grid_, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    unread->ref();
    unread->setFileName(dir_.path("missing").c_str());
    tiles_.push_back(unread);
    // A tile read in part: its first 100 texels (6 rows and 4 texels).
    ztImageTile *partial = tileOf(grid_, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    partial->ref();
    ASSERT_EQ(partial->load(100), 100);
    tiles_.push_back(partial);
    const struct {
        const char *name;
        std::function<void(ztTexLoad *, ztTexture *)> set;
        std::string message; // %p: the load
        bool bordered = false;
    } cases[] = {
        {"one texel past the edge",
         [&](ztTexLoad *l, ztTexture *) { l->setDstOrg(17, 16, 0); },
         "Load (17,16,0) of size (16,16,1)\nInvalid Load Tile: tile dst (33,32,1)is larger than "
         "dst Texture size (32,32,1)"},
        {"an origin at the end of the int range",
         [&](ztTexLoad *l, ztTexture *) { l->setDstOrg(INT_MAX, 0, 0); },
         "Load (2147483647,0,0) of size (16,16,1)\nInvalid Load Tile: tile dst (2147483663,16,1)is "
         "larger than dst Texture size (32,32,1)"},
        {"a box of more texels than 64 bits count",
         [&](ztTexLoad *l, ztTexture *) { l->setSize(INT_MAX, INT_MAX, INT_MAX); },
         "Load (16,16,0) of size (2147483647,2147483647,2147483647)\nInvalid Load Tile: tile dst "
         "(2147483663,2147483663,2147483647)is larger than dst Texture size (32,32,1)"},
        {"a box past the end of the int range in a tile of the file",
         [&](ztTexLoad *l, ztTexture *) {
             ztImageTile *far = tile(0, 0);
             far->setNumFileTiles(INT_MAX, 1, 1);
             l->setSrc(far);
             l->setSrcOrg(INT_MAX - 4, 0, 0);
         },
         "Load (2147483643,0,0) of size (16,16,1)\nTile Org = (2147483632,0,0) size "
         "(16,16,1)Invalid Load Tile: tile src (2147483659,16,1)is larger than src image "
         "(16,16,1)"},
        {"a box in the tile after the last tile index",
         [&](ztTexLoad *l, ztTexture *) {
             ztImageTile *last = tile(0, 0);
             last->setTileIndex(INT_MAX, 0, 0);
             l->setSrc(last);
             l->setSrcOrg(16, 0, 0);
             l->setSize(4, 4, 1);
         },
         "ztTexLoad %p - texels at (16,0,0) lie in no tile of file "},
        {"no source", [](ztTexLoad *l, ztTexture *) { l->setSrc(nullptr); },
         "Null source for ztTexLoad - %p\n"},
        {"no destination", [](ztTexLoad *l, ztTexture *) { l->setDst(nullptr); },
         "Null destination for ztTexLoad - %p\n"},
        {"a texture as source", [](ztTexLoad *l, ztTexture *t) { l->setSrc(t); },
         "Illegal SOURCE on ztTexLoad - %p\n"},
        {"source type 2", [](ztTexLoad *l, ztTexture *) { l->setMode(ZTTLOAD_SOURCE_TYPE, 2); },
         "Illegal SOURCE on ztTexLoad - %p\n"},
        {"destination type 1", [](ztTexLoad *l, ztTexture *) { l->setMode(ZTTLOAD_DEST_TYPE, 1); },
         "Illegal DEST on ztTexLoad - %p\n"},
        {"a box across two tiles",
         [](ztTexLoad *l, ztTexture *) {
             l->setSrcOrg(10, 0, 0);
             l->setSize(16, 4, 1);
             l->setDstOrg(0, 0, 0);
         },
         "Load (10,0,0) of size (16,4,1)\nTile Org = (0,0,0) size (16,16,1)Invalid Load Tile: "
         "tile src (26,4,1)is larger than src image (16,16,1)"},
        {"a box beyond the file's tiles",
         [](ztTexLoad *l, ztTexture *) {
             l->setSrcOrg(40, 0, 0);
             l->setSize(4, 4, 1);
         },
         "ztTexLoad %p - texels at (40,0,0) lie in no tile of file "},
        {"a tile that holds no texels", [&](ztTexLoad *l, ztTexture *) { l->setSrc(unread); },
         "ztTexLoad %p - source tile " + dir_.path("missing") + " holds 0 bytes of texels"},
        {"a box past the texels a partly read tile holds",
         [&](ztTexLoad *l, ztTexture *) { l->setSrc(partial); },
         "ztTexLoad %p - source tile " + grid_.tiles +
             " holds 300 bytes of texels, fewer than the 768 the load reads; nothing loaded"},
        {"a level the texture does not have",
         [](ztTexLoad *l, ztTexture *) {
             l->setDstLevel(1);
             l->setDstOrg(0, 0, 0);
             l->setSize(8, 8, 1);
         },
         "ztTexLoad %p - level 1 of texture"},
        // Asking OpenGL about a level beyond those it can hold is an error.
        {"a level OpenGL cannot have",
         [](ztTexLoad *l, ztTexture *) {
             l->setDstLevel(20);
             l->setDstOrg(0, 0, 0);
             l->setSize(1, 1, 1);
         },
         "ztTexLoad %p - level 20 of texture"},
        // The box fits the texture's 34 x 34 texels but not the level as
        // OpenGL holds it.
        {"a box beyond the level OpenGL holds",
         [](ztTexLoad *l, ztTexture *) { l->setDstOrg(18, 0, 0); },
         "Load (18,0,0) of size (16,16,1)\nInvalid Load Tile: tile dst (34,16,1)is larger than "
         "dst Texture size (32,32,1)",
         true},
    };
    for (const auto &c : cases) {
        ztTexture *tex = dest(false, c.bordered);
        const Texels before = held(tex, 0);
        ztTexLoad *load = new ztTexLoad;
        load->setSrc(tile(0, 0));
        load->setDst(tex);
        load->setDstOrg(16, 16, 0);
        c.set(load, tex);
        NotifyCapture cap(ZT_NFY_WARN);
        load->apply();
        EXPECT_NO_GL_ERROR(c.name);
        EXPECT_TRUE(cap.contains(withLoad(c.message.c_str(), load)))
            << c.name << ": " << (cap.messages().empty() ? "" : cap.messages()[0].text);
        EXPECT_EQ(load->getStatus(), 0) << c.name;
        EXPECT_EQ(differs(held(tex, 0), before), "") << c.name;
        delete load;
    }

    // A completed load refused when applied again stays completed.
    ztTexture *tex = dest(false);
    ztTexLoad *load = new ztTexLoad;
    load->setSrc(tile(0, 0));
    load->setDst(tex);
    load->setDstOrg(16, 16, 0);
    load->apply();
    ASSERT_EQ(load->getStatus(), 1);
    tex->setBorderType(2); // OpenGL now holds 30 x 30 texels of it
    NotifyCapture cap(ZT_NFY_WARN);
    load->apply();
    EXPECT_NO_GL_ERROR("a completed load refused");
    EXPECT_TRUE(cap.contains("is larger than dst Texture size (30,30,1)"));
    EXPECT_EQ(load->getStatus(), 1);
    delete load;

    // The rows the partly read tile holds load.
    tex = dest(false);
    const Texels before = held(tex, 0);
    load = new ztTexLoad;
    load->setSrc(partial);
    load->setDst(tex);
    load->setDstOrg(16, 16, 0);
    load->setSize(16, 6, 1);
    load->apply();
    EXPECT_NO_GL_ERROR("the rows of a partly read tile");
    EXPECT_EQ(load->getStatus(), 1);
    const int src[2] = {0, 0}, dst[2] = {16, 16}, box[2] = {16, 6};
    EXPECT_EQ(differs(held(tex, 0), placed(before, src, dst, box, 96)), "");
    delete load;
}

TEST_F(TexLoadGL, RecordedLoadsHoldTheirReferenceUntilReplayed)
{
    ztTexture *tex = dest(false);
    ztImageTile *src = tile(0, 0);

    // A new load takes its size from the tile once cleaned.
    ztTexLoad *load = new ztTexLoad;
    int s = 0, t = 0, r = 0;
    load->setSrc(src);
    EXPECT_EQ(load->getStatus(), 0);
    load->getSize(&s, &t, &r);
    EXPECT_EQ(s * 1000 + t * 10 + r, 16 * 1000 + 16 * 10 + 1);
    load->setDst(tex);

    // Recorded with its reference: opcode, load, texels in one chunk; the
    // replay loads and releases, and the load only the list held goes.
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    dl->open();
    load->apply(100);
    ztDispList::close();
    EXPECT_EQ(dl->headChunk->cells[0].i, DL_APPLYTLOAD_PARTIAL);
    EXPECT_EQ(ztDispList::qv_referencedObject(&dl->headChunk->cells[1]), (void *)load);
    EXPECT_TRUE(ztDispList::qv_holdsReference(&dl->headChunk->cells[1]));
    EXPECT_EQ(dl->headChunk->cells[2].i, 100);
    EXPECT_EQ(load->getRef(), 1);
    dl->draw();
    EXPECT_EQ(dl->headChunk->cells[1].p, nullptr) << "the list's load went at its replay";
    dl->draw(); // nothing left to apply
    EXPECT_NO_GL_ERROR("replays");
    delete dl;

    // Without the reference mode the list names the load and holds nothing.
    load = new ztTexLoad;
    load->setSrc(src);
    load->setDst(tex);
    load->setMode(ZTTLOAD_REF_MODE, 0);
    dl = new ztDispList(ZTDL_FLAT, 100);
    dl->open();
    load->apply();
    ztDispList::close();
    EXPECT_EQ(load->getRef(), 0);
    EXPECT_FALSE(ztDispList::qv_holdsReference(&dl->headChunk->cells[1]));
    dl->draw();
    EXPECT_EQ(load->getStatus(), 1);
    // Replayed again, a completed load loads its box again.
    dl->draw();
    EXPECT_EQ(load->getStatus(), 1);
    EXPECT_EQ(load->getPrevLoadedTexels(), 256);
    delete dl;
    delete load;

    // Each apply counts in the texture-load statistics with the texels it
    // moved: the box, or rows of the box's width.
    ztStats *stats = ztNewStats(nullptr);
    stats->setClass(ZTSTATS_TEXLOAD, ZTSTATS_ON);
    stats->open(ZTSTATS_TEXLOAD);
    load = new ztTexLoad;
    load->setSrc(src);
    load->setDst(tex);
    load->setSize(10, 7, 1);
    load->apply();
    load->apply(25);
    ztStats::close(ZTSTATS_TEXLOAD);
    // A new source, destination or box starts it over.
    const std::function<void()> changes[] = {
        [&] { load->setSrcOrg(1, 0, 0); },
        [&] { load->setDstLevel(0); },
        [&] { load->setSize(10, 6, 1); },
    };
    for (const auto &change : changes) {
        load->apply(25);
        ASSERT_EQ(load->getStatus(), 2);
        change();
        EXPECT_EQ(load->getStatus(), 0);
        EXPECT_EQ(load->getPrevLoadedTexels(), 0);
    }
    EXPECT_EQ(stats->texLoads.w[ZTST_LOADS], 2.0f);
    EXPECT_EQ(stats->texLoads.w[ZTST_TEXELS], 70.0f + 10 * 3);
    EXPECT_EQ(stats->texLoads.w[ZTST_MAX_HEIGHT], 7.0f);
    EXPECT_EQ(stats->texLoads.w[ZTST_MIN_HEIGHT], 3.0f);
    delete load;
    qvDelete(stats);

    // An owner's load outlives the list.
    load = new ztTexLoad;
    load->ref();
    load->setSrc(src);
    load->setDst(tex);
    dl = new ztDispList(ZTDL_FLAT, 100);
    dl->open();
    load->apply();
    ztDispList::close();
    EXPECT_EQ(load->getRef(), 2);
    dl->draw();
    EXPECT_EQ(load->getRef(), 1);
    delete dl;
    load->unrefDelete();
}

} // namespace
