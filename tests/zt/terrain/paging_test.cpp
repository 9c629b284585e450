// Tile paging over tiles written by Python's struct: the layout and its
// printed lines, the tile arithmetic, the initial window with and without
// ZTPAGELODS, requests that follow the eye (against the rule of the
// window, tile by tile) and their duplicate removal, a page queue the
// application drives, the residency checks, a paged terrain against the
// same forest given whole, and damaged tiles.
#include "forest.h"

#include <ztList.h>
#include <ztQueue.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <stdlib.h>

using namespace terraintest;
using zttest::NotifyCapture;

namespace {

// Per-LOD paging parameters kept alive for the terrain, which points
// into them.
struct Params {
    std::vector<short> page, total;
    std::vector<float> size;
    std::vector<ztVec3> origin;

    void add(short px, short py, short tx, short ty, float sx, float sy)
    {
        page.insert(page.end(), {px, py});
        total.insert(total.end(), {tx, ty});
        size.insert(size.end(), {sx, sy});
        origin.push_back(ztVec3(0.0f, 0.0f, 0.0f));
    }
    void apply(ztTerrain *t, int faces, int verts, const char *prefix)
    {
        t->setPageSize((short(*)[2])page.data());
        t->setTotalTiles((short(*)[2])total.data());
        t->setTileSize((float(*)[2])size.data());
        t->setOrigin(origin.data());
        t->setPageFname((char *)prefix);
        t->setMaxTileMemSize(faces, verts);
        std::vector<ztTerrainLODRange> lods(page.size() / 2, {10.0f, 1.0f});
        t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, (int)lods.size(), lods.data());
    }
};

// LOD 0: one tile; LOD 1: 4 by 4 tiles of 10 units, window 1 (cache 2 by
// 2); LOD 2: 8 by 8 of 5 units, window 2 (cache 4 by 4).
Params threeLODs()
{
    Params p;
    p.add(1, 1, 1, 1, 40, 40);
    p.add(1, 1, 4, 4, 10, 10);
    p.add(2, 2, 8, 8, 5, 5);
    return p;
}

// Empty tiles (no faces, no vertices) for every tile of every LOD.
void writeEmptyTiles(const Scratch &dir, const Params &p, const std::string &prefix)
{
    dump(dir, NULL, 0, NULL, 0);
    writeBytes(dir.path("keys.bin"), "", 0);
    std::ofstream table(dir.path("tiles.txt"));
    for (size_t lod = 0; lod < p.total.size() / 2; lod++)
        for (int x = 0; x < p.total[2 * lod]; x++)
            for (int y = 0; y < p.total[2 * lod + 1]; y++)
                table << lod << ' ' << x << ' ' << y << " 0 0 0 0\n";
    table.close();
    oracle("tiles " + dir.dir() + " 0 " + dir.dir() + " " + prefix);
}

// The tile each block of a LOD holds, as "x,y" or "-" for an empty block,
// cell by cell (column, then row).
std::string blocks(ztTerrain *t, int lod)
{
    unsigned short dim[2];
    t->getCacheDim(lod, dim);
    std::string out;
    for (int x = 0; x < dim[0]; x++)
        for (int y = 0; y < dim[1]; y++) {
            int faces = 0;
            t->getMaxTileMemSize(&faces, NULL);
            unsigned short tile[2];
            const int block = t->getFaceBase(lod, x, y) / faces;
            out += t->getBlockTile(block, tile)
                       ? std::to_string(tile[0]) + "," + std::to_string(tile[1])
                       : std::string("-");
            out += ' ';
        }
    return out;
}

// What blocks() gives when each cell of an n by n cache holds its own
// tile of an n by n grid.
std::string ownTiles(int n)
{
    std::string out;
    for (int x = 0; x < n; x++)
        for (int y = 0; y < n; y++)
            out += std::to_string(x) + "," + std::to_string(y) + " ";
    return out;
}

// The holders a call made, from its printed lines.
long long holderLines(const std::string &printed)
{
    long long lines = 0;
    for (size_t at = 0; (at = printed.find("Added tileHolder", at)) != std::string::npos; at++)
        lines++;
    return lines;
}

std::string captured()
{
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Lays the terrain out, its printed lines dropped.
void configure(ztTerrain *t)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(t->configPaging(), 1);
    captured();
}

// Empty tiles of threeLODs(), and terrains paging them.
struct EmptyTiles {
    Scratch dir;
    Params params = threeLODs();
    std::string prefix = dir.path("t");

    EmptyTiles() { writeEmptyTiles(dir, params, prefix); }
    TerrainPtr terrain(bool laidOut)
    {
        TerrainPtr t = newTerrain();
        params.apply(t.get(), 1, 1, prefix.c_str());
        if (laidOut)
            configure(t.get());
        return t;
    }
};

// Empty tiles of an n by n grid of 10-unit tiles at LOD 1, under one LOD
// 0 tile, and terrains paging them.
struct GridTiles {
    Scratch dir;
    std::string prefix = dir.path("t");
    short n;

    explicit GridTiles(short tiles) : n(tiles) { writeEmptyTiles(dir, params(1), prefix); }
    Params params(short page) const
    {
        Params p;
        p.add(1, 1, 1, 1, 10.0f * n, 10.0f * n);
        p.add(page, page, n, n, 10, 10);
        return p;
    }
    // A terrain paging them through p (which it points into), laid out and
    // after its initial load.
    TerrainPtr terrain(Params &p) const
    {
        TerrainPtr t = newTerrain();
        p.apply(t.get(), 1, 1, prefix.c_str());
        configure(t.get());
        t->initPaging(1);
        return t;
    }
};

} // namespace

TEST(TerrainPaging, LayoutAndItsLines)
{
    struct Case {
        const char *what;
        Params params;
        int faces, verts;
        const char *dims;
        const char *lines;
    };
    Params two, wide;
    two.add(1, 1, 1, 1, 1, 1);
    two.add(1, 2, 4, 3, 1, 1);
    wide.add(3, 3, 2, 5, 1, 1);
    const Case cases[] = {
        {"two LODs", two, 5, 7, "1x1 2x3",
         "fmem[0][0][0] = 0\nfmem[1][0][0] = 5\nfmem[1][0][1] = 10\nfmem[1][0][2] = 15\n"
         "fmem[1][1][0] = 20\nfmem[1][1][1] = 25\nfmem[1][1][2] = 30\n"
         "total 35 faces and 49 vertsin memory\n"},
        {"fewer tiles than the window", wide, 2, 3, "2x5",
         "fmem[0][0][0] = 0\nfmem[0][0][1] = 2\nfmem[0][0][2] = 4\nfmem[0][0][3] = 6\n"
         "fmem[0][0][4] = 8\nfmem[0][1][0] = 10\nfmem[0][1][1] = 12\nfmem[0][1][2] = 14\n"
         "fmem[0][1][3] = 16\nfmem[0][1][4] = 18\ntotal 20 faces and 30 vertsin memory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Params p = c.params;
        TerrainPtr t = newTerrain();
        p.apply(t.get(), c.faces, c.verts, "x");
        testing::internal::CaptureStdout();
        EXPECT_EQ(t->configPaging(), 1);
        EXPECT_EQ(captured(), c.lines);
        std::string dims;
        for (size_t lod = 0; lod < p.page.size() / 2; lod++) {
            unsigned short d[2];
            t->getCacheDim((int)lod, d);
            dims += (lod ? " " : "") + std::to_string(d[0]) + "x" + std::to_string(d[1]);
            for (int x = 0; x < d[0]; x++)
                for (int y = 0; y < d[1]; y++)
                    EXPECT_EQ(t->getVertBase((int)lod, x, y) / c.verts,
                              t->getFaceBase((int)lod, x, y) / c.faces);
        }
        EXPECT_EQ(dims, c.dims);
        // Every block empty, holding faces that draw nothing and lead
        // nowhere, empty boxes and unused keys.
        ztBox *boxes = t->getFaceBBoxes();
        for (int f = 0; f < t->numFaces; f++) {
            const ztTerrainFace &face = t->faces[f];
            EXPECT_EQ(face.m, ZTASD_FACE_NODRAW | ZTASD_FACE_NOQUERY);
            EXPECT_EQ(face.ref[1], -1);
            EXPECT_EQ(face.child[3], -1);
            EXPECT_GT(boxes[f].min[0], boxes[f].max[0]);
            EXPECT_EQ(t->getTileKeys()[f].child[1], 0xFFFF);
        }
        EXPECT_EQ(t->verts[t->numVerts - 1].nbr[1], -1);
        unsigned short tile[2];
        for (int b = 0; b < t->numFaces / c.faces; b++)
            EXPECT_EQ(t->getBlockTile(b, tile), 0);
        EXPECT_EQ(t->getFaceBase(0, 9, 0), -1);
        t->setNumBaseFaces(1);
        EXPECT_EQ(t->zt_checkForest(), 1);
    }
}

TEST(TerrainPaging, LayoutsThatAreRefused)
{
    struct Case {
        const char *what;
        short page, total;
        int faces, verts;
        bool installed; // faces of its own, fewer than the layout's
        const char *warning;
    };
    const Case cases[] = {
        {"no faces per tile", 1, 2, 0, 4, false,
         "ztTerrain::configPaging() a tile holds 0 faces and 4 vertices; both must be at least 1."},
        {"no vertices per tile", 1, 2, 4, -1, false,
         "ztTerrain::configPaging() a tile holds 4 faces and -1 vertices; both must be at least 1."},
        {"negative page size", -1, 2, 4, 4, false,
         "ztTerrain::configPaging() LOD 1 has page size (-1, -1) and (2, 2) tiles; none may be "
         "negative."},
        {"negative tile count", 1, -3, 4, 4, false,
         "ztTerrain::configPaging() LOD 1 has page size (1, 1) and (-3, -3) tiles; none may be "
         "negative."},
        {"beyond 32-bit ids", 16000, 32000, 3, 1, false,
         "ztTerrain::configPaging() the layout's 3072000003 faces and 1024000001 vertices are "
         "not 1 to 2147483647."},
        {"installed faces too few", 1, 2, 4, 4, true,
         "ztTerrain::configPaging() the terrain's 10 faces and 9 vertices do not hold the "
         "layout's 20 and 20."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Params p;
        p.add(1, 1, 1, 1, 1, 1);
        p.add(c.page, c.page, c.total, c.total, 1, 1);
        TerrainPtr t = newTerrain();
        if (c.installed)
            install(t.get(), buildGrid(Grid{1, 2}));
        p.apply(t.get(), c.faces, c.verts, "x");
        NotifyCapture notes(ZT_NFY_WARN);
        testing::internal::CaptureStdout();
        EXPECT_EQ(t->configPaging(), 0);
        EXPECT_EQ(captured(), "");
        ASSERT_EQ(notes.messages().size(), 1u);
        EXPECT_EQ(notes.messages()[0].text, c.warning);
        unsigned short d[2];
        t->getCacheDim(0, d);
        EXPECT_EQ(d[0], 0);
    }
    TerrainPtr bare = newTerrain();
    NotifyCapture notes(ZT_NFY_WARN);
    EXPECT_EQ(bare->configPaging(), 0);
    EXPECT_TRUE(notes.has("ztTerrain::configPaging() page sizes and tile counts must be set first."));
}

TEST(TerrainPaging, TileArithmetic)
{
    Params p = threeLODs();
    TerrainPtr t = newTerrain();
    p.apply(t.get(), 1, 1, "x");
    configure(t.get());

    // cachemap: the signed remainder by the cache dimension, the tile
    // itself where the dimension is 0 (LOD 3 is outside the layout).
    struct Map {
        int lod;
        short tile[2], cell[2];
    } maps[] = {{1, {7, 2}, {1, 0}}, {2, {7, 9}, {3, 1}}, {2, {-5, 4}, {-1, 0}},
                {3, {7, 15}, {7, 15}}, {0, {3, 0}, {0, 0}}};
    for (const Map &m : maps) {
        short cell[2];
        t->cachemap(m.tile, cell, m.lod);
        EXPECT_EQ(cell[0], m.cell[0]) << m.lod << " " << m.tile[0];
        EXPECT_EQ(cell[1], m.cell[1]) << m.lod << " " << m.tile[1];
    }

    // locateTile: (eye - origin) / size toward zero, -1 for a size of 0,
    // held to 16 bits.
    p.origin[1] = ztVec3(-20.0f, 5.0f, 0.0f);
    p.size[4] = 0.0f;
    struct Locate {
        ztVec3 eye;
        short tiles[3][2];
    } locates[] = {
        {ztVec3(12, 7, 0), {{0, 0}, {3, 0}, {-1, 1}}},
        {ztVec3(-24.5f, 4, 0), {{0, 0}, {0, 0}, {-1, 0}}},
        {ztVec3(-100, -100, 0), {{-2, -2}, {-8, -10}, {-1, -20}}},
        {ztVec3(1e9f, -1e9f, 0), {{32767, -32768}, {32767, -32768}, {-1, -32768}}},
    };
    for (const Locate &l : locates) {
        short tiles[ZTASD_MAX_LODS][2];
        t->locateTile(tiles, l.eye);
        for (int lod = 0; lod < 3; lod++)
            for (int a = 0; a < 2; a++)
                EXPECT_EQ(tiles[lod][a], l.tiles[lod][a])
                    << "eye " << l.eye[0] << " LOD " << lod << " axis " << a;
    }

    // tileInMemory: nothing to load outside the grid; a tile of the grid
    // outside the open window last +- page is not in memory.
    short eye[ZTASD_MAX_LODS][2] = {{0, 0}, {2, 2}, {4, 4}};
    short last[ZTASD_MAX_LODS][2] = {{0, 0}, {2, 2}, {4, 4}};
    struct InMemory {
        int lod, dx, dy;
        short last[2];
        int answer;
    } cases[] = {
        {1, 0, 0, {2, 2}, 1},    {1, -1, -1, {2, 2}, 0},  {1, 1, 0, {2, 2}, 0},
        {1, 2, 0, {2, 2}, 1},    {1, -3, 0, {2, 2}, 1},   {2, 1, 1, {4, 4}, 1},
        {2, -2, 1, {4, 4}, 0},   {2, 0, 0, {-30000, -30000}, 0}, {2, 4, 0, {4, 4}, 1},
    };
    for (const InMemory &c : cases) {
        last[c.lod][0] = c.last[0];
        last[c.lod][1] = c.last[1];
        EXPECT_EQ(t->tileInMemory(eye, c.dx, c.dy, last, c.lod), c.answer)
            << c.lod << " " << c.dx << " " << c.dy;
    }
    short moved[ZTASD_MAX_LODS][2] = {{0, 0}, {5, 9}, {9, 9}};
    EXPECT_EQ(t->pageOverlaps(moved, 2, 2, last, 3), 0);
    EXPECT_EQ(t->pageOverlaps(moved, 4, 2, last, 3), 1);
    short lastSeen[2];
    t->getLastTile(1, lastSeen);
    EXPECT_EQ(lastSeen[0], -30000);
}

TEST(TerrainPaging, InitialWindow)
{
    EmptyTiles tiles;
    struct Case {
        const char *env; // NULL: unset
        const char *lod1, *lod2;
        bool warned;
    };
    const Case cases[] = {
        {NULL, "- - - - ", "- - - - - - - - - - - - - - - - ", false},
        {"3", "0,0 0,1 1,0 1,1 ",
         "0,0 0,1 0,2 0,3 1,0 1,1 1,2 1,3 2,0 2,1 2,2 2,3 3,0 3,1 3,2 3,3 ", false},
        {"2", "0,0 0,1 1,0 1,1 ", "- - - - - - - - - - - - - - - - ", false},
        {"0", "- - - - ", "- - - - - - - - - - - - - - - - ", false},
        {"12", "0,0 0,1 1,0 1,1 ",
         "0,0 0,1 0,2 0,3 1,0 1,1 1,2 1,3 2,0 2,1 2,2 2,3 3,0 3,1 3,2 3,3 ", false},
        {"two", "- - - - ", "- - - - - - - - - - - - - - - - ", true},
        {"-2", "- - - - ", "- - - - - - - - - - - - - - - - ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.env ? c.env : "unset");
        if (c.env)
            setenv("ZTPAGELODS", c.env, 1);
        else
            unsetenv("ZTPAGELODS");
        TerrainPtr t = tiles.terrain(true);
        // The window of the smallest tiles, wherever the eye is.
        t->setEyePoint(ztVec3(35, 35, 0), ztVec3(0, 0, 0));
        NotifyCapture notes(ZT_NFY_WARN);
        t->initPaging(1);
        EXPECT_EQ(t->isPaging(), 1);
        EXPECT_EQ(blocks(t.get(), 0), c.env && !strcmp(c.env, "0") ? "- " : "0,0 ");
        EXPECT_EQ(blocks(t.get(), 1), c.lod1);
        EXPECT_EQ(blocks(t.get(), 2), c.lod2);
        EXPECT_EQ(notes.messages().size(), c.warned ? 1u : 0u);
        // With ZTPAGELODS set nothing is paged per frame.
        testing::internal::CaptureStdout();
        t->pageTiles();
        EXPECT_EQ(captured().empty(), c.env != NULL);
    }
    unsetenv("ZTPAGELODS");
    TerrainPtr off = newTerrain();
    off->initPaging(0);
    EXPECT_EQ(off->isPaging(), 1);
    EXPECT_EQ(off->getPageQ(), nullptr);
    testing::internal::CaptureStdout();
    off->pageTiles();
    EXPECT_EQ(captured(), "pageQ is NULL in readfile\n");
}

TEST(TerrainPaging, RequestsFollowTheEye)
{
    unsetenv("ZTPAGELODS");
    EmptyTiles tiles;
    TerrainPtr t = tiles.terrain(true);
    t->initPaging(1);
    const std::string none4 = "- - - - ", none16 = "- - - - - - - - - - - - - - - - ";
    EXPECT_EQ(blocks(t.get(), 1), none4);

    struct Step {
        float x, y;
        const char *printed;
        const char *lod1, *lod2;
        short last1[2], last2[2];
    };
    const Step steps[] = {
        // LOD 1 tile (0, 0): its window is that tile alone in the grid; LOD
        // 2 tile (1, 1): tiles 0 to 2 on each axis.
        {5, 5,
         "Added tileHolder: 1\nAdded tileHolder: 2\nAdded tileHolder: 3\nAdded tileHolder: 4\n"
         "Added tileHolder: 5\nAdded tileHolder: 6\nAdded tileHolder: 7\nAdded tileHolder: 8\n"
         "Added tileHolder: 9\nAdded tileHolder: 10\n",
         "0,0 - - - ", "0,0 0,1 0,2 - 1,0 1,1 1,2 - 2,0 2,1 2,2 - - - - - ", {0, 0}, {1, 1}},
        // The same tiles: nothing moves.
        {6, 6, "", "0,0 - - - ", "0,0 0,1 0,2 - 1,0 1,1 1,2 - 2,0 2,1 2,2 - - - - - ",
         {0, 0}, {1, 1}},
        // LOD 1 tile (2, 0): tiles (1, 0) and (2, 0) enter, (2, 0) in the
        // cell of (0, 0); LOD 2 tile (5, 1): columns 3 to 6 enter. The ten
        // holders come back and four more are made.
        {25, 5,
         "Added tileHolder: 11\nAdded tileHolder: 12\nAdded tileHolder: 13\n"
         "Added tileHolder: 14\n",
         "2,0 - 1,0 - ", "4,0 4,1 4,2 - 5,0 5,1 5,2 - 6,0 6,1 6,2 - 3,0 3,1 3,2 - ", {2, 0},
         {5, 1}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.x);
        t->setEyePoint(ztVec3(s.x, s.y, 0), ztVec3(0, 0, 0));
        testing::internal::CaptureStdout();
        t->pageTiles();
        EXPECT_EQ(captured(), s.printed);
        EXPECT_EQ(blocks(t.get(), 1), s.lod1);
        EXPECT_EQ(blocks(t.get(), 2), s.lod2);
        short last[2];
        t->getLastTile(1, last);
        EXPECT_EQ(last[0], s.last1[0]);
        EXPECT_EQ(last[1], s.last1[1]);
        t->getLastTile(2, last);
        EXPECT_EQ(last[0], s.last2[0]);
        EXPECT_EQ(last[1], s.last2[1]);
        // Every request was read and its holder is free again.
        EXPECT_EQ(t->getPageQ()->getNum(), 0);
    }
    EXPECT_EQ(t->getFreeHolderQ()->getNum(), 14);
    EXPECT_EQ(blocks(t.get(), 0), "0,0 ");
}

// A window far wider than the grid (page size 30,000 over 8 by 8 tiles):
// a change of tile looks at the tiles it requests, at most the 64 that
// exist, not at the window's area.
TEST(TerrainPaging, AWindowWiderThanTheGridCostsAtMostTheGridsTiles)
{
    unsetenv("ZTPAGELODS");
    const GridTiles grid(8);
    Params p = grid.params(30000);
    TerrainPtr t = grid.terrain(p);
    const std::string all = ownTiles(8);

    struct Step {
        float x, y;
        long long candidates; // looked at by this step
        int holders;          // requests made (each a new holder)
    };
    const Step steps[] = {
        {5, 5, 64, 64},    // the first tile: every tile enters
        {6, 6, 0, 0},      // the same tile
        {35, 55, 0, 0},    // tile (3, 5): all in the window already
        {79, 79, 0, 0},    // tile (7, 7)
        {-500, 900, 0, 0}, // tile (-50, 90): off the grid, the grid in reach
        {-3e5f, 5, 0, 0},  // beyond the window's reach on x
    };
    long long before = t->getPageCandidates();
    for (const Step &s : steps) {
        SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
        t->setEyePoint(ztVec3(s.x, s.y, 0), ztVec3(0, 0, 0));
        testing::internal::CaptureStdout();
        t->pageTiles();
        const std::string printed = captured();
        EXPECT_EQ(t->getPageCandidates() - before, s.candidates);
        before = t->getPageCandidates();
        EXPECT_EQ(holderLines(printed), s.holders);
        EXPECT_EQ(blocks(t.get(), 1), all);
    }
}

// Page sizes up to the largest a short holds, over 8 by 8 tiles. Before
// its first requests a LOD holds nothing, whatever its page size, so the
// first change of tile requests the whole window and every tile is held
// by its own cell; so it stays as the eye moves, leaves the window's reach
// and comes back. A layout made anew holds nothing again.
TEST(TerrainPaging, PageSizesPastThirtyThousandPageEveryTile)
{
    unsetenv("ZTPAGELODS");
    const GridTiles grid(8);
    const std::string all = ownTiles(8);
    for (short page : {(short)30000, (short)30001, (short)32767}) {
        SCOPED_TRACE(page);
        Params p = grid.params(page);
        TerrainPtr t = grid.terrain(p);
        short last[2];
        EXPECT_EQ(t->getLastTile(1, last), 0);
        EXPECT_EQ(last[0], -30000);

        struct Step {
            float x, y;
            long long holders; // requests made (each a new holder)
        };
        // A call that requests nothing keeps the last tile, (3, 3).
        const Step steps[] = {
            {35, 35, 64},     // tile (3, 3): every tile enters
            {65, 15, 0},      // tile (6, 1): all in the window already
            {-4e5f, -4e5f, 0}, // tile (-32768, -32768): no tile in reach
            {75, 75, 0},      // tile (7, 7), back in the grid
        };
        for (const Step &s : steps) {
            SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
            t->setEyePoint(ztVec3(s.x, s.y, 0), ztVec3(0, 0, 0));
            testing::internal::CaptureStdout();
            t->pageTiles();
            EXPECT_EQ(holderLines(captured()), s.holders);
            EXPECT_EQ(blocks(t.get(), 1), all);
            EXPECT_EQ(t->getLastTile(1, last), 1);
            EXPECT_EQ(last[0], 3);
            EXPECT_EQ(last[1], 3);
        }

        // The layout made anew: every block empty, and the same eye tile
        // requests them all again.
        configure(t.get());
        EXPECT_EQ(t->getLastTile(1, last), 0);
        EXPECT_EQ(last[0], -30000);
        EXPECT_EQ(last[1], -30000);
        EXPECT_EQ(blocks(t.get(), 1).find(','), std::string::npos);
        testing::internal::CaptureStdout();
        t->pageTiles();
        captured();
        EXPECT_EQ(blocks(t.get(), 1), all);
    }
}

// The eye put into grids of 32 by 32 and 64 by 64 tiles whose window
// covers them: the one change of tile requests every tile, and the call
// counts work (tiles looked at, serving steps) in proportion to its
// requests, the same per request at both sizes.
TEST(TerrainPaging, AChangeOfTileCostsWorkInProportionToItsRequests)
{
    unsetenv("ZTPAGELODS");
    struct Size {
        short tiles;
        long long requests, work;
    } sizes[] = {{32, 0, 0}, {64, 0, 0}};
    for (Size &s : sizes) {
        SCOPED_TRACE(s.tiles);
        const GridTiles grid(s.tiles);
        Params p = grid.params(s.tiles);
        TerrainPtr t = grid.terrain(p);
        const long long work = t->getPageWork();
        t->setEyePoint(ztVec3(5.0f * s.tiles + 5, 5.0f * s.tiles + 5, 0), ztVec3(0, 0, 0));
        NotifyCapture notes(ZT_NFY_WARN);
        testing::internal::CaptureStdout();
        t->pageTiles();
        s.requests = holderLines(captured());
        s.work = t->getPageWork() - work;
        EXPECT_EQ(s.requests, (long long)s.tiles * s.tiles);
        EXPECT_EQ(blocks(t.get(), 1), ownTiles(s.tiles));
        EXPECT_TRUE(notes.messages().empty());
        EXPECT_EQ(t->getPageQ()->getNum(), 0);
        EXPECT_EQ(t->getFreeHolderQ()->getNum(), s.requests);
        EXPECT_GE(s.work, s.requests);
        EXPECT_LE(s.work, 4 * s.requests);
    }
    // Four times the requests, four times the work.
    EXPECT_EQ(sizes[1].requests, 4 * sizes[0].requests);
    EXPECT_EQ(sizes[1].work, 4 * sizes[0].work);
}

namespace {

// What a model of the window says is missing: the tiles of LOD lod's
// window around tile (ex, ey), clipped to the grid, whose cell (the tile
// modulo the cache, as wide as the window or the grid) does not hold
// them, as "x,y " each.
std::string windowMisses(ztTerrain *t, int lod, int ex, int ey)
{
    const short *page = t->getPageSize()[lod], *total = t->getTotalTiles()[lod];
    const int cache[2] = {std::min<int>(total[0], 2 * page[0]),
                          std::min<int>(total[1], 2 * page[1])};
    int faces = 0;
    t->getMaxTileMemSize(&faces, NULL);
    std::string out;
    for (int x = std::max(ex - page[0], 0); x < std::min(ex + page[0], (int)total[0]); x++)
        for (int y = std::max(ey - page[1], 0); y < std::min(ey + page[1], (int)total[1]); y++) {
            unsigned short held[2];
            const int block = t->getFaceBase(lod, x % cache[0], y % cache[1]) / faces;
            if (!t->getBlockTile(block, held) || held[0] != x || held[1] != y)
                out += std::to_string(x) + "," + std::to_string(y) + " ";
        }
    return out;
}

// Moves the eye to the middle of tile (x, y) of 10-unit tiles and pages.
void pageAt(ztTerrain *t, int x, int y)
{
    t->setEyePoint(ztVec3(10.0f * x + 5, 10.0f * y + 5, 0), ztVec3(0, 0, 0));
    testing::internal::CaptureStdout();
    t->pageTiles();
    captured();
}

} // namespace

// An application drives the page queue itself, as its interface allows,
// between paging at eye tile (2, 2) and at (4, 4) (LOD 1: 8 by 8 tiles,
// page size 2, 4 by 4 cells), with a request of its own for tile (1, 5),
// which maps to the cell of the window's (5, 5). Whichever way, the call
// reads every request, the newest for a cell wins, every cell of the
// window holds its tile, the queue's settings stay the application's and
// every holder is free again, once.
TEST(TerrainPaging, TheApplicationDrivesThePageQueue)
{
    unsetenv("ZTPAGELODS");
    const GridTiles grid(8);
    struct Way {
        const char *what;
        std::function<void(ztQueue *, TerrainTile *)> drive;
        int sortMode, inLow, inHigh;
        size_t notices; // "Removing" and its continuation per request dropped
    };
    const Way ways[] = {
        {"the service asked to stop, a NULL element",
         [](ztQueue *q, TerrainTile *own) {
             EXPECT_EQ(ztSignalAllQueueServiceProcs(q, ztGetQueueNumServiceProcs(q), ZT_QUEUE_STOP), 1);
             ztInsertQueueElt(q, NULL);
             ztInsertQueueElt(q, own);
         },
         1, 0, 5, 2},
        {"a sort pass of the application's",
         [](ztQueue *q, TerrainTile *own) {
             ztInsertQueueElt(q, own);
             ztNotifyQueueSortProc(q);
             EXPECT_EQ(ztGetQueueNum(q), 0);
         },
         1, 0, 5, 0},
        {"the sort mode off, a NULL element",
         [](ztQueue *q, TerrainTile *own) {
             ztQueueSortMode(q, 0);
             ztInsertQueueElt(q, NULL);
             ztInsertQueueElt(q, own);
         },
         0, 0, 5, 0},
        {"the input range raised",
         [](ztQueue *q, TerrainTile *own) {
             ztQueueInputRange(q, 3, 5);
             ztInsertQueueElt(q, own);
         },
         1, 3, 5, 2},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        Params p = grid.params(2);
        TerrainPtr t = grid.terrain(p);
        pageAt(t.get(), 2, 2);
        ASSERT_EQ(windowMisses(t.get(), 1, 2, 2), "");
        ztQueue *q = t->getPageQ();
        TerrainTile *own = (TerrainTile *)ztMalloc(sizeof(TerrainTile), NULL);
        *own = {t.get(), 1, 5, 1, 1, 1};
        way.drive(q, own);

        NotifyCapture notes(ZT_NFY_WARN);
        pageAt(t.get(), 4, 4);
        EXPECT_EQ(windowMisses(t.get(), 1, 4, 4), "");
        short last[2];
        EXPECT_EQ(t->getLastTile(1, last), 1);
        EXPECT_EQ(last[0], 4);
        EXPECT_EQ(last[1], 4);
        EXPECT_EQ(notes.messages().size(), way.notices);
        // Nothing waits, in the queue or its output.
        EXPECT_EQ(q->getNum(), 0);
        EXPECT_EQ(q->remove(), nullptr);
        int low, high;
        EXPECT_EQ(q->getSortMode(), way.sortMode);
        q->getInputRange(&low, &high);
        EXPECT_EQ(low, way.inLow);
        EXPECT_EQ(high, way.inHigh);
        q->getOutputRange(&low, &high);
        EXPECT_EQ(low, 3);
        EXPECT_EQ(high, 10);
        // The 16 holders of the first window and the application's.
        EXPECT_EQ(t->getFreeHolderQ()->getNum(), 17);
    }
}

namespace {

// The requests each sort pass receives, as (LOD, x, y), recorded before
// the terrain's sort.
std::vector<std::array<int, 3>> sortedRequests;

void recordingSort(ztQueueSortFuncData *data)
{
    for (int k = 0; k < data->list->getNum(); k++) {
        const TerrainTile *tile = (const TerrainTile *)data->list->get(k);
        sortedRequests.push_back({tile->lod, tile->x, tile->y});
    }
    ztTerrain::sortPageQFunc(data);
}

} // namespace

// Requests against the rule they follow, tile by tile, over random layouts
// (two or three LODs, grids of 1 to 12 tiles a side, page sizes 0 to 6,
// 30,000 and 32,767), near steps, far jumps and layouts made anew: each
// call requests exactly the tiles of each moved LOD's window, clipped to
// the grid, that tileInMemory leaves out of the last window (all of them
// before a LOD's first requests), looks at no other tile, and leaves every
// cell of the last window holding its tile.
TEST(TerrainPaging, RequestsAreTheTilesTheLastWindowDoesNotHold)
{
    unsetenv("ZTPAGELODS");
    Scratch dir;
    const std::string prefix = dir.path("t");
    const int32_t empty[2] = {0, 0};
    char name[64];
    for (int lod = 0; lod < 3; lod++)
        for (int x = 0; x < (lod ? 12 : 1); x++)
            for (int y = 0; y < (lod ? 12 : 1); y++) {
                snprintf(name, sizeof name, "%02d%03d%03d.asd", lod, x, y);
                writeBytes(prefix + name, empty, sizeof empty);
            }
    std::mt19937 random(119);
    auto pick = [&](int lo, int hi) { return lo + (int)(random() % (unsigned)(hi - lo + 1)); };
    for (int layout = 0; layout < 40; layout++) {
        Params p;
        p.add(1, 1, 1, 1, 100, 100);
        const int lods = pick(2, 3);
        for (int i = 1; i < lods; i++) {
            short page[2];
            for (short &a : page)
                a = (short)(pick(0, 9) < 8 ? pick(0, 6) : pick(0, 1) ? 30000 : 32767);
            p.add(page[0], page[1], (short)pick(1, 12), (short)pick(1, 12), (float)pick(1, 4),
                  (float)pick(1, 4));
        }
        TerrainPtr t = newTerrain();
        p.apply(t.get(), 1, 1, prefix.c_str());
        configure(t.get());
        t->initPaging(1);
        t->getPageQ()->setSortFunc(recordingSort);
        float eye[2] = {(float)pick(-10, 50), (float)pick(-10, 50)};
        for (int step = 0; step < 30; step++) {
            SCOPED_TRACE("seed 119, layout " + std::to_string(layout) + ", step " +
                         std::to_string(step));
            const int kind = pick(0, 9);
            if (kind == 0) {
                configure(t.get()); // a new layout holds nothing
                for (int i = 1; i < lods; i++) {
                    short none[2];
                    EXPECT_EQ(t->getLastTile(i, none), 0);
                    EXPECT_EQ(none[0], -30000);
                    EXPECT_EQ(none[1], -30000);
                }
            }
            for (float &e : eye)
                e = kind < 4 ? (float)pick(-40, 90) : e + (float)pick(-6, 6);
            const ztVec3 at(eye[0] + 0.5f, eye[1] + 0.5f, 0);
            t->setEyePoint(at, ztVec3(0, 0, 0));

            // The rule, over every tile of each grid.
            short eyeTiles[ZTASD_MAX_LODS][2], last[ZTASD_MAX_LODS][2];
            int known[ZTASD_MAX_LODS];
            t->locateTile(eyeTiles, at);
            std::vector<std::array<int, 3>> want;
            for (int i = 1; i < lods; i++) {
                known[i] = t->getLastTile(i, last[i]);
                const int ex = eyeTiles[i][0], ey = eyeTiles[i][1];
                if (known[i] && ex == last[i][0] && ey == last[i][1])
                    continue;
                const short *page = &p.page[2 * i], *total = &p.total[2 * i];
                for (int x = 0; x < total[0]; x++)
                    for (int y = 0; y < total[1]; y++)
                        if (x >= ex - page[0] && x < ex + page[0] && y >= ey - page[1] &&
                            y < ey + page[1] &&
                            (!known[i] || !t->tileInMemory(eyeTiles, x - ex, y - ey, last, i)))
                            want.push_back({i, x, y});
            }

            sortedRequests.clear();
            const long long looked = t->getPageCandidates();
            testing::internal::CaptureStdout();
            t->pageTiles();
            captured();
            std::vector<std::array<int, 3>> got = sortedRequests;
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, want);
            EXPECT_EQ(t->getPageCandidates() - looked, (long long)want.size());
            EXPECT_EQ(t->getPageQ()->getNum(), 0);
            for (int i = 1; i < lods; i++) {
                short now[2];
                const int isKnown = t->getLastTile(i, now);
                const short *expect = want.empty() ? last[i] : eyeTiles[i];
                EXPECT_EQ(isKnown, want.empty() ? known[i] : 1) << "LOD " << i;
                EXPECT_EQ(now[0], expect[0]) << "LOD " << i;
                EXPECT_EQ(now[1], expect[1]) << "LOD " << i;
                if (isKnown) {
                    EXPECT_EQ(windowMisses(t.get(), i, now[0], now[1]), "") << "LOD " << i;
                }
            }
        }
    }
}

// A window of 2,048 by 1 tiles (page size 1,024 over a row of 4,096 tiles,
// none of them on disk): a step looks at the strip it brings in, and the
// call's work, counted, is in proportion to that strip; a jump costs the
// new window, clipped to the row.
TEST(TerrainPaging, AStepLooksOnlyAtTheStripItBringsIn)
{
    unsetenv("ZTPAGELODS");
    Scratch dir;
    const std::string prefix = dir.path("t");
    Params p;
    p.add(1, 1, 1, 1, 40960, 40960);
    p.add(1024, 1, 4096, 1, 10, 10);
    TerrainPtr t = newTerrain();
    p.apply(t.get(), 1, 1, prefix.c_str());
    configure(t.get());
    {
        NotifyCapture quiet(ZT_NFY_WARN);
        t->initPaging(1);
    }
    struct Step {
        int x;
        long long requests;
    } steps[] = {
        {2000, 2048}, // the first window
        {2001, 1},    // one column enters
        {2000, 2},    // and the last window's first column, by tileInMemory's rule
        {2006, 6},
        {3500, 1066}, // the window clipped to the row, less what it holds
        {100, 1124},  // nothing of the last window
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.x);
        const long long looked = t->getPageCandidates(), work = t->getPageWork();
        NotifyCapture notes(ZT_NFY_WARN);
        pageAt(t.get(), s.x, 0);
        // Each request read once: its file is missing.
        EXPECT_EQ((long long)notes.messages().size(), s.requests);
        EXPECT_EQ(t->getPageCandidates() - looked, s.requests);
        EXPECT_GE(t->getPageWork() - work, s.requests);
        EXPECT_LE(t->getPageWork() - work, 3 * s.requests);
    }
}

// Requests are read in the sorted order, the newest first: the warnings of
// the missing tiles come in the reverse of the order the requests were
// made in.
TEST(TerrainPaging, RequestsAreReadNewestFirst)
{
    unsetenv("ZTPAGELODS");
    EmptyTiles tiles;
    TerrainPtr t = tiles.terrain(true);
    t->initPaging(1);
    // LOD 2's tile (1, 1) asks for tiles 0 to 2 on each axis, x by x.
    std::vector<std::string> names;
    for (const char *tile : {"000001", "001000", "002002"}) {
        names.push_back(tiles.prefix + "02" + std::string(tile, 3) + std::string(tile + 3) + ".asd");
        remove(names.back().c_str());
    }
    t->setEyePoint(ztVec3(5, 5, 0), ztVec3(0, 0, 0));
    NotifyCapture notes(ZT_NFY_WARN);
    testing::internal::CaptureStdout();
    t->pageTiles();
    captured();
    ASSERT_EQ(notes.messages().size(), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(notes.messages()[i].text,
                  "ztTerrain: tile file " + names[2 - i] + " cannot be opened; the tile is not read.");
    EXPECT_EQ(blocks(t.get(), 2), "0,0 - 0,2 - - 1,1 1,2 - 2,0 2,1 - - - - - - ");
}

namespace {

// A terrain with its queues (and no layout), for lists of requests in
// holders of their own, as the sort receives them.
struct SortedRequests {
    TerrainPtr t = newTerrain();
    Params p = threeLODs();
    ztList *list = new ((void *)NULL) ztList(sizeof(void *), 2);

    SortedRequests()
    {
        t->initPaging(0);
        p.apply(t.get(), 1, 1, "x");
        t->initPaging(1);
    }
    ~SortedRequests() { clear(); delete list; }
    TerrainTile *add(const TerrainTile &request)
    {
        TerrainTile *holder = (TerrainTile *)ztMalloc(sizeof(TerrainTile), NULL);
        *holder = request;
        list->add(holder);
        return holder;
    }
    // Frees the holders the list keeps, once it has let them go.
    void clear()
    {
        std::vector<void *> held(list->array, list->array + list->getNum());
        list->setNum(0);
        for (void *h : held)
            ztFree(h);
    }
};

} // namespace

TEST(TerrainPaging, SortingKeepsTheNewestRequestOfACell)
{
    SortedRequests r;
    ztTerrain *t = r.t.get();
    ztList *list = r.list;
    // Requests in the order made: (LOD, tile, cell).
    for (const TerrainTile &m : {TerrainTile{t, 0, 0, 0, 0, 2}, TerrainTile{t, 4, 1, 0, 1, 2},
                                 TerrainTile{t, 1, 1, 1, 1, 1}, TerrainTile{t, 3, 1, 1, 1, 1},
                                 TerrainTile{t, 8, 1, 0, 1, 2}, TerrainTile{t, 1, 1, 1, 1, 2}})
        r.add(m);
    NotifyCapture notes(ZT_NFY_WARN);
    ztQueueSortFuncData data = {list, 0, 0, 5, 0, 3, 10};
    ztTerrain::sortPageQFunc(&data);
    // Newest first; the older requests for cells (1, 1) of LOD 1 and (0, 1)
    // of LOD 2 go back to the free holders.
    const short want[][2] = {{1, 1}, {8, 1}, {3, 1}, {0, 0}};
    ASSERT_EQ(list->getNum(), 4);
    for (int i = 0; i < 4; i++) {
        const TerrainTile *kept = (const TerrainTile *)list->get(i);
        EXPECT_EQ(kept->x, want[i][0]) << i;
        EXPECT_EQ(kept->y, want[i][1]) << i;
    }
    ASSERT_EQ(notes.messages().size(), 4u);
    EXPECT_EQ(notes.messages()[0].text, "Removing ztTerrain tile:4\n");
    EXPECT_EQ(notes.messages()[1].errorClass, ZT_NFY_MORE);
    EXPECT_EQ(notes.messages()[1].text, "c[0]:0 c[1]:1 lod:2");
    EXPECT_EQ(notes.messages()[2].text, "Removing ztTerrain tile:3\n");
    EXPECT_EQ(notes.messages()[3].text, "c[0]:1 c[1]:1 lod:1");
    EXPECT_EQ(t->getFreeHolderQ()->getNum(), 2);
    EXPECT_EQ(ztTerrain::TerrainPaging(NULL), 0);
}

// The sort against the walk it replaces, where every kept request meets
// every later one, over random lists with many requests for the same
// cells: the same requests kept in the same order, the same notices in the
// same order, and the dropped holders free again. Every other list holds
// a reference on each request: a dropped one is released once, a kept one
// keeps its reference.
TEST(TerrainPaging, SortingMatchesTheWalkOverEveryPair)
{
    SortedRequests r;
    ztTerrain *t = r.t.get();
    ztList *list = r.list;
    std::mt19937 random(29);
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE("seed 29, round " + std::to_string(round));
        const bool refs = round % 2 != 0;
        list->setHoldsRefs(refs);
        const int n = (int)(random() % 40);
        std::vector<const TerrainTile *> want;
        for (int i = 0; i < n; i++)
            want.insert(want.begin(),
                        r.add({t, (short)i, 0, (short)(random() % 3), (short)(random() % 2),
                               1 + (int)(random() % 2)}));
        const std::vector<const TerrainTile *> made = want;
        std::vector<std::string> notices;
        for (size_t i = 0; i < want.size(); i++)
            for (size_t j = i + 1; j < want.size();) {
                const TerrainTile *a = want[i], *b = want[j];
                if (a->lod != b->lod || a->cx != b->cx || a->cy != b->cy) {
                    j++;
                    continue;
                }
                notices.push_back("Removing ztTerrain tile:" + std::to_string(j) + "\n");
                notices.push_back("c[0]:" + std::to_string(b->cx) + " c[1]:" +
                                  std::to_string(b->cy) + " lod:" + std::to_string(b->lod));
                want.erase(want.begin() + (long)j);
            }
        const int free = t->getFreeHolderQ()->getNum();
        NotifyCapture notes(ZT_NFY_WARN);
        ztQueueSortFuncData data = {list, 0, 0, 5, 0, 3, 10};
        ztTerrain::sortPageQFunc(&data);
        ASSERT_EQ(list->getNum(), (int)want.size());
        for (int i = 0; i < list->getNum(); i++) {
            EXPECT_EQ(list->get(i), want[(size_t)i]) << i;
            EXPECT_EQ(ztGetRef(list->get(i)), refs ? 1 : 0) << i;
        }
        std::vector<std::string> got;
        for (const auto &m : notes.messages())
            got.push_back(m.text);
        EXPECT_EQ(got, notices);
        EXPECT_EQ(t->getFreeHolderQ()->getNum(), free + n - (int)want.size());
        for (const TerrainTile *m : made) {
            if (std::find(want.begin(), want.end(), m) == want.end()) {
                EXPECT_EQ(ztGetRef((void *)m), 0) << "dropped " << m->x;
            }
        }
        r.clear();
    }
}

TEST(TerrainPaging, PageTilesBeforeConfiguration)
{
    unsetenv("ZTPAGELODS");
    EmptyTiles tiles;
    TerrainPtr t = tiles.terrain(false);
    t->initPaging(1); // no layout yet: nothing is read
    NotifyCapture notes(ZT_NFY_WARN);
    testing::internal::CaptureStdout();
    t->pageTiles();
    const std::string printed = captured();
    EXPECT_TRUE(notes.has(
        "faces are NULL. call ztASDConfig() after all the attributes are specified.\n"));
    EXPECT_NE(printed.find("total 21 faces and 21 vertsin memory\n"), std::string::npos);
    EXPECT_EQ(blocks(t.get(), 1), "0,0 - - - ");
}

namespace {


} // namespace

TEST(TerrainPaging, FullyResidentIsTheForestGivenWhole)
{
    PagedForest pf;
    TerrainPtr paged = pf.load();
    TerrainPtr whole = pf.unpaged();
    ASSERT_EQ(whole->zt_checkForest(), 1);
    ASSERT_EQ(paged->zt_checkForest(), 1);
    ASSERT_EQ(paged->numFaces, whole->numFaces);
    ASSERT_EQ(paged->numVerts, whole->numVerts);
    for (int f = 0; f < whole->numFaces; f++)
        EXPECT_EQ(memcmp(&paged->faces[f], &whole->faces[f], sizeof(ztTerrainFace)), 0)
            << "face " << f;
    for (int v = 0; v < whole->numVerts; v++)
        EXPECT_EQ(memcmp(&paged->verts[v], &whole->verts[v], sizeof(ztTerrainVert)), 0)
            << "vertex " << v;
    const ztBox *a = paged->getFaceBBoxes(), *b = whole->getFaceBBoxes();
    for (const Tile &tile : pf.paged.tiles)
        for (int f = tile.faceBase; f < tile.faceBase + tile.numFaces; f++)
            EXPECT_EQ(memcmp(&a[f], &b[f], sizeof(ztBox)), 0) << "box " << f;
    ztBox boxA, boxB;
    paged->getBBox(&boxA);
    whole->getBBox(&boxB);
    EXPECT_EQ(memcmp(&boxA, &boxB, sizeof boxA), 0);
    // Neighbours come from the owners the tiles carry.
    for (int f = 0; f < whole->numFaces; f++) {
        int x[3], y[3];
        paged->getFaceNeighbors(f, x);
        whole->getFaceNeighbors(f, y);
        EXPECT_EQ(memcmp(x, y, sizeof x), 0) << f;
    }
}

TEST(TerrainPaging, ResidencyChecks)
{
    PagedForest pf;
    TerrainPtr t = pf.load();
    const int nf = t->numFaces, fpt = pf.paged.facesPerTile, vpt = pf.paged.vertsPerTile;
    // The forest's own view: a face needs the block of each refinement
    // vertex and of its children.
    auto expect = [&](int emptied) {
        for (int f = 0; f < nf; f++) {
            const ztTerrainFace &face = t->faces[f];
            int mask = 0;
            bool children = face.child[0] == -1 || face.child[0] / fpt != emptied;
            for (int i = 0; i < 3; i++)
                if (face.ref[i] == -1 || face.ref[i] / vpt != emptied)
                    mask |= ZTASD_FACE_VALID0 << i;
            t->faceFlags[f] = 0;
            EXPECT_EQ(t->pageFace(f), children ? 1 : 0) << f;
            EXPECT_EQ(t->faceFlags[f], mask) << f;
            EXPECT_EQ(t->areChildrenPagedIn(f), children && mask == 0x700 ? 1 : 0) << f;
        }
    };
    expect(-1);
    // LOD 2's tile (1, 2) leaves: what lies in its block is not resident.
    unsigned short dim[2];
    t->getCacheDim(2, dim);
    short cell[2];
    const short tile[2] = {1, 2};
    t->cachemap(tile, cell, 2);
    TerrainTile request = {t.get(), 1, 2, cell[0], cell[1], 2};
    t->invalidateTile(&request);
    const int block = t->getFaceBase(2, cell[0], cell[1]) / fpt;
    expect(block);
    int affected = 0;
    for (int f = 0; f < nf; f++)
        affected += !t->areChildrenPagedIn(f);
    EXPECT_GT(affected, 0);
    // Read again, it is back.
    EXPECT_EQ(t->readfile(&request), 1);
    expect(-1);
}

TEST(TerrainPaging, DamagedTilesLeaveTheirBlockEmpty)
{
    PagedForest pf;
    TerrainPtr t = pf.load();
    const Paged &pg = pf.paged;
    // LOD 1's tile (1, 0): its faces and vertices.
    const Tile *tile = NULL;
    for (const Tile &x : pg.tiles)
        if (x.lod == 1 && x.x == 1 && x.y == 0)
            tile = &x;
    ASSERT_NE(tile, nullptr);
    ASSERT_GT(tile->numFaces, 1);
    const std::string name = pf.prefix + "01001000.asd";
    const std::vector<unsigned char> good = readBytes(name);
    const int F = tile->numFaces, V = tile->numVerts, fb = tile->faceBase, vb = tile->vertBase;
    ASSERT_EQ(good.size(), 8u + 100u * F + 36u * V + 16u * F);
    const size_t faces = 8, boxes = 8 + 76 * F, verts = 8 + 100 * F, keys = 8 + 100 * F + 36 * V;
    auto put = [](std::vector<unsigned char> &b, size_t at, int32_t v) { memcpy(&b[at], &v, 4); };
    const int lastFace = (int)pg.forest.faces.size() - 1, lastVert = (int)pg.forest.verts.size() - 1;
    char text[160];
    struct Case {
        std::string what;
        std::function<void(std::vector<unsigned char> &)> damage; // empty: no file
        std::string why;
    };
    std::vector<Case> cases;
    cases.push_back({"missing", nullptr, "cannot be opened"});
    for (const auto &cut : {std::make_pair(size_t(5), "counts"), std::make_pair(faces + 70, "faces"),
                            std::make_pair(boxes + 24, "face boxes"),
                            std::make_pair(verts + 36 * V - 1, "vertices"),
                            std::make_pair(keys + 15, "tile keys")})
        cases.push_back({std::string("cut in its ") + cut.second,
                         [cut](std::vector<unsigned char> &b) { b.resize(cut.first); },
                         std::string("is cut short in its ") + cut.second});
    snprintf(text, sizeof text, "face count -1 is not in 0 to %d", pg.facesPerTile);
    cases.push_back({"negative face count", [&](auto &b) { put(b, 0, -1); }, text});
    snprintf(text, sizeof text, "face count %d is not in 0 to %d", pg.facesPerTile + 1,
             pg.facesPerTile);
    cases.push_back({"face count above capacity", [&](auto &b) { put(b, 0, pg.facesPerTile + 1); }, text});
    snprintf(text, sizeof text, "vertex count -7 is not in 0 to %d", pg.vertsPerTile);
    cases.push_back({"negative vertex count", [&](auto &b) { put(b, 4, -7); }, text});
    snprintf(text, sizeof text, "face %d vert[1] %d is not in 0 to %d", fb + 1, lastVert + 1,
             lastVert);
    cases.push_back({"corner outside the layout", [&](auto &b) { put(b, faces + 76 + 12, lastVert + 1); },
                     text});
    snprintf(text, sizeof text, "face %d ref[0] -5 is not -1 or in 0 to %d", fb, lastVert);
    cases.push_back({"refinement vertex -5", [&](auto &b) { put(b, faces + 32, -5); }, text});
    snprintf(text, sizeof text, "face %d child[2] %d is not -1 or in %d to %d", fb, fb - 1, fb + 1,
             lastFace);
    cases.push_back({"child before its parent", [&](auto &b) { put(b, faces + 56 + 8, fb - 1); },
                     text});
    snprintf(text, sizeof text, "face %d child[0] %d is not -1 or in %d to %d", fb, lastFace + 1,
             fb + 1, lastFace);
    cases.push_back({"child outside the layout", [&](auto &b) { put(b, faces + 56, lastFace + 1); },
                     text});
    snprintf(text, sizeof text, "face %d level 77 is not in 0 to 49", fb + F - 1);
    cases.push_back({"bad level", [&](auto &b) { put(b, faces + 76 * (F - 1), 77); }, text});
    snprintf(text, sizeof text, "face %d cornerAttr[2] -1 is not in 0 to %d", fb,
             (int)(pg.forest.records.size() / pg.forest.stride) - 1);
    cases.push_back({"record outside the records", [&](auto &b) { put(b, faces + 28, -1); }, text});
    snprintf(text, sizeof text, "vertex %d nbr[1] %d is not -1 or in 0 to %d", vb, lastFace + 1,
             lastFace);
    cases.push_back({"owner outside the layout", [&](auto &b) { put(b, verts + 28, lastFace + 1); },
                     text});

    const size_t nf = (size_t)t->numFaces, nv = (size_t)t->numVerts;
    short cell[2];
    const short at[2] = {1, 0};
    t->cachemap(at, cell, 1);
    TerrainTile request = {t.get(), 1, 0, cell[0], cell[1], 1};
    const int block = t->getFaceBase(1, cell[0], cell[1]) / pg.facesPerTile;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bad = good;
        if (c.damage) {
            c.damage(bad);
            writeBytes(name, bad.data(), bad.size());
        } else {
            remove(name.c_str());
        }
        const std::vector<ztTerrainFace> facesBefore(t->faces, t->faces + nf);
        const std::vector<ztTerrainVert> vertsBefore(t->verts, t->verts + nv);
        const std::vector<ztBox> boxesBefore(t->getFaceBBoxes(), t->getFaceBBoxes() + nf);
        const std::vector<ztTerrainTileKey> keysBefore(t->getTileKeys(), t->getTileKeys() + nf);
        NotifyCapture notes(ZT_NFY_WARN);
        EXPECT_EQ(t->readfile(&request), 0);
        ASSERT_EQ(notes.messages().size(), 1u);
        EXPECT_EQ(notes.messages()[0].text,
                  "ztTerrain: tile file " + name + " " + c.why + "; the tile is not read.");
        unsigned short holds[2];
        EXPECT_EQ(t->getBlockTile(block, holds), 0);
        EXPECT_EQ(memcmp(facesBefore.data(), t->faces, nf * sizeof(ztTerrainFace)), 0);
        EXPECT_EQ(memcmp(vertsBefore.data(), t->verts, nv * sizeof(ztTerrainVert)), 0);
        EXPECT_EQ(memcmp(boxesBefore.data(), t->getFaceBBoxes(), nf * sizeof(ztBox)), 0);
        EXPECT_EQ(memcmp(keysBefore.data(), t->getTileKeys(), nf * sizeof(ztTerrainTileKey)), 0);
        // The good file reads again.
        writeBytes(name, good.data(), good.size());
        EXPECT_EQ(t->readfile(&request), 1);
        EXPECT_EQ(t->getBlockTile(block, holds), 1);
    }

    // Names that do not fit, negative tiles and cells outside the layout
    // read nothing.
    NotifyCapture notes(ZT_NFY_WARN);
    const std::string longPrefix(1100, 'p');
    t->setPageFname((char *)longPrefix.c_str());
    EXPECT_EQ(t->readfile(&request), 0);
    EXPECT_TRUE(notes.has("ztTerrain::readfile() the file name of LOD 1 tile (1, 0) is longer than "
                          "1023 bytes; the tile is not read."));
    t->setPageFname((char *)pf.prefix.c_str());
    notes.clear();
    TerrainTile negative = {t.get(), -1, 0, 0, 0, 1}, outside = {t.get(), 1, 0, 5, 0, 1},
                noLOD = {t.get(), 0, 0, 0, 0, 7};
    EXPECT_EQ(t->readfile(&negative), 0);
    EXPECT_EQ(t->readfile(&outside), 0);
    EXPECT_EQ(t->readfile(&noLOD), 0);
    EXPECT_TRUE(notes.messages().empty());
}

TEST(TerrainPaging, EveryTileResidentGivesTheOutputOfTheWholeForest)
{
    PagedForest pf;
    TerrainPtr paged = pf.load();
    TerrainPtr whole = pf.unpaged();
    ASSERT_EQ(paged->isPaging(), 1);
    const View views[] = {{ztVec3(0.6f, 1.3f, 0.3f), {}, 0.05f},
                          {ztVec3(1.7f, 0.2f, 0.5f), {plane(-1, 0, 0, -0.5f)}, 0.04f}};
    for (const View &v : views) {
        evaluateFrame(paged.get(), {v});
        evaluateFrame(whole.get(), {v});
        const std::string a = outputBytes(paged.get()), b = outputBytes(whole.get());
        EXPECT_GT(a.size(), 1000u);
        EXPECT_TRUE(a == b);
        EXPECT_EQ(treeRecords(paged.get()), treeRecords(whole.get()));
    }
}

TEST(TerrainPaging, AMissingTileStopsRefinementWithoutCracks)
{
    PagedForest pf;
    TerrainPtr t = pf.load();
    const int fpt = pf.paged.facesPerTile, vpt = pf.paged.vertsPerTile;
    // LOD 2's tile (1, 0) leaves: the faces whose children or refinement
    // vertices lie in its block stay as they are; the rest refines around
    // them and the surface closes.
    short cell[2];
    const short tile[2] = {1, 0};
    t->cachemap(tile, cell, 2);
    TerrainTile request = {t.get(), 1, 0, cell[0], cell[1], 2};
    t->invalidateTile(&request);
    const int block = t->getFaceBase(2, cell[0], cell[1]) / fpt;
    const View view{ztVec3(0.9f, 0.4f, 0.2f), {}, 0.05f};
    evaluateFrame(t.get(), {view});
    int held = 0, refined = 0;
    for (int f = 0; f < t->numFaces; f++) {
        int out = 0, seen = 0;
        float w[3];
        t->getFaceState(f, &out, &seen, w);
        if (!seen)
            continue;
        const ztTerrainFace &face = t->faces[f];
        bool needs = face.child[0] != -1 && face.child[0] / fpt == block;
        for (int r : face.ref)
            needs |= r != -1 && r / vpt == block;
        if (needs) {
            EXPECT_EQ(out, 1) << "face " << f;
            held++;
        } else if (!out) {
            refined += face.level == 1;
        }
    }
    EXPECT_GT(held, 0);
    EXPECT_GT(refined, 0);
    checkSurface(t.get(), view, 0);
    // Read again, the tile's faces refine.
    EXPECT_EQ(t->readfile(&request), 1);
    evaluateFrame(t.get(), {view});
    TerrainPtr whole = pf.unpaged();
    evaluateFrame(whole.get(), {view});
    EXPECT_TRUE(outputBytes(t.get()) == outputBytes(whole.get()));
}
