// The post loader: grids packed big-endian with numpy give the tile trees,
// strips and vertex values numpy computes (7 x 7, 13 x 13, 6 x 2 and 2 x 6
// cells, with and without colours and normals); the converter settings;
// damaged files, each refused with its message at no more cost than
// loading the sound file a hundred times.
#include <ztdplugins.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztdu.h>

#include "loaders/evtpost/evtpost.h"
#include "loaders/plugins/plugins.h"
#include "loaders/toolkit.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

using namespace evtposttest;
using zttest::NotifyCapture;

namespace {

// The geostate of the first geoset under root.
ztGeoState *firstState(ztNode *node)
{
    // Follows first children down to a node that is not a group, which has to be a geode for the
    // casts below. A geode without geosets gives NULL.
    while (node != NULL && ztIsOfType(node, ztGetGroupClassType()))
        node = ztGetChild((ztGroup *)node, 0);
    if (node == NULL || ztGetNumGSets((ztGeode *)node) == 0)
        return NULL;
    return ztGetGSetGState(ztGetGSet((ztGeode *)node, 0));
}

// The most significant byte goes first, whatever the machine's own order. The unsigned cast makes
// the shifts work on the bit pattern, so -7 becomes ff ff ff f9.
std::string be(int32_t v)
{
    std::string out;
    for (int s = 24; s >= 0; s -= 8)
        out.push_back((char)((uint32_t)v >> s));
    return out;
}

} // namespace

TEST(Post, GridsGiveTheTilesNumpyComputes)
{
    loadertest::configure();
    zttest::TempDir dir;
    oracle("post " + dir.dir());
    // The path string is gone after this statement, so the later loads rely on the converter
    // having kept the characters and not the pointer.
    ztdConverterAttr_post(1, (void *)dir.path("tex.rgb").c_str());
    // g7: one geode of 6 strips along y; g13: a group of 2 x 2 geodes;
    // g6x2: 2 strips along x; g2x6: 2 strips along y. A z and a normal
    // component below 0.0001 are stored as 0.
    // With cell size 1 and branch 4, 13 x 13 is a group of 3 x 3 geodes;
    // with 1 and 2, 7 x 7 is a group of groups.
    const struct {
        const char *name;
        int colours, normals, cell, branch;
        const char *out;
    } cases[] = {{"g7", 1, 1, 2, 3, "nx=6 ny=6 nx*ny=36, numPosts=49\n"},
                 {"g13", 1, 1, 2, 3, "nx=12 ny=12 nx*ny=144, numPosts=169\n"},
                 {"g6x2", 1, 1, 2, 3, "nx=6 ny=2 nx*ny=12, numPosts=21\n"},
                 {"g2x6", 1, 1, 2, 3, "nx=2 ny=6 nx*ny=12, numPosts=21\n"},
                 {"g7", 0, 0, 2, 3, "nx=6 ny=6 nx*ny=36, numPosts=49\n"},
                 {"g13", 1, 0, 2, 3, "nx=12 ny=12 nx*ny=144, numPosts=169\n"},
                 {"g7", 0, 1, 2, 3, "nx=6 ny=6 nx*ny=36, numPosts=49\n"},
                 {"g13", 1, 1, 1, 4, "nx=12 ny=12 nx*ny=144, numPosts=169\n"},
                 {"g7", 1, 1, 1, 2, "nx=6 ny=6 nx*ny=36, numPosts=49\n"}};
    for (const auto &c : cases) {
        // Cell size 2 and branch 3 make a tile 2 * 3 = 6 cells wide, so the 6 cells of g7 fit in
        // one geode and the 12 of g13 need two each way.
        const bool defaults = c.cell == 2 && c.branch == 3;
        SCOPED_TRACE(std::string(c.name) + " colours " + std::to_string(c.colours) + " normals " +
                     std::to_string(c.normals) + " cell " + std::to_string(c.cell) + " branch " +
                     std::to_string(c.branch));
        // The modes stay set from one load to the next, so each round sets all four.
        ztdConverterMode_post(0, c.colours);
        ztdConverterMode_post(1, c.normals);
        ztdConverterMode_post(2, c.cell);
        ztdConverterMode_post(3, c.branch);
        NotifyCapture cap(ZT_NFY_WARN);
        std::string out, err;
        ztNode *root = loadQuietly(ztdLoadFile_post, dir.path(std::string(c.name) + ".post"), &out,
                                   &err);
        EXPECT_EQ(out, c.out);
        ASSERT_NE(root, nullptr);
        // The name carries the two flags, and the cell and branch only when they are not the
        // defaults: g13 with colours but no normals is g13.10.want, and with both, cell 1 and
        // branch 4 it is g13.11.c1b4.want.
        const std::string want =
            std::string(c.name) + "." + std::to_string(c.colours) + std::to_string(c.normals) +
            (defaults ? "" : ".c" + std::to_string(c.cell) + "b" + std::to_string(c.branch)) +
            ".want";
        EXPECT_EQ(dumpTiles(root), slurp(dir.path(want)));
        ztGeoState *gs = firstState(root);
        ASSERT_NE(gs, nullptr);
        // Lighting has to be on exactly when normals are, while texture, texture environment and
        // material are expected in every case.
        EXPECT_EQ(ztGetGStateMode(gs, ZTSTATE_ENLIGHTING), c.normals);
        EXPECT_NE(ztGetGStateAttr(gs, ZTSTATE_TEXTURE), nullptr);
        EXPECT_NE(ztGetGStateAttr(gs, ZTSTATE_TEXENV), nullptr);
        EXPECT_NE(ztGetGStateAttr(gs, ZTSTATE_FRONTMTL), nullptr);
        // The statistics are compared for g7 and g13 at the default tiling only; other cases pass
        // through without this check.
        if (!defaults) {
        } else if (strcmp(c.name, "g7") == 0) {
            // 36 cells of two triangles are 72. In 6 strips that is 12 triangles each, and a strip
            // of 12 has 14 vertices, hence 6 * 14 = 84. Colours and normals do not change these
            // numbers.
            EXPECT_EQ(err, "tile statistics:\n       0 groups\n       1 geodes\n       6 geosets\n"
                           "      72 triangles\n      84 vertices\n 12.00 tris/geoset");
        } else if (strcmp(c.name, "g13") == 0) {
            // Four geodes of 6 strips are 24 geosets, with 144 * 2 = 288 triangles and 24 * 14 =
            // 336 vertices. The one group is the parent of the geodes.
            EXPECT_EQ(err, "tile statistics:\n       1 groups\n       4 geodes\n      24 geosets\n"
                           "     288 triangles\n     336 vertices\n 12.00 tris/geoset");
        }
        EXPECT_TRUE(cap.lines().empty());
        ztDelete(root);
    }
    // Only the tiling needs putting back: the last case already left colours and normals on, which
    // is what g13.11.want below expects.
    ztdConverterMode_post(2, 2);
    ztdConverterMode_post(3, 3);
    // Through the database-utility library, by extension.
    ztNode *root = loadQuietly(ztdLoadFile, dir.path("g13.post"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(dumpTiles(root), slurp(dir.path("g13.11.want")));
    ztDelete(root);
}

TEST(Post, ConverterSettings)
{
    loadertest::configure();
    // The values checked next are the defaults, so the converter is initialised first.
    ztdInitConverter_post();
    EXPECT_EQ(ztdGetConverterMode_post(0), 1);
    EXPECT_EQ(ztdGetConverterMode_post(1), 1);
    EXPECT_EQ(ztdGetConverterMode_post(2), 2);
    EXPECT_EQ(ztdGetConverterMode_post(3), 3);
    EXPECT_STREQ((const char *)ztdGetConverterAttr_post(1), "tgen.rgb");
    const std::string longest(255, 'a'), tooLong(256, 'b');
    const struct {
        const char *name;
        // A plain function pointer, so the lambdas cannot capture anything and get the texture
        // name as their argument.
        void (*call)(const std::string &);
        const char *message; // NULL: none
    } cases[] = {
        {"mode 4", [](const std::string &) { ztdConverterMode_post(4, 1); },
         "2/1 ztdConverterMode_post: Unknown mode 4"},
        {"get mode -1",
         [](const std::string &) { EXPECT_EQ(ztdGetConverterMode_post(-1), -1); },
         "2/1 ztdGetConverterMode_post: Unknown mode -1"},
        {"cell size 0", [](const std::string &) { ztdConverterMode_post(2, 0); },
         "2/1 ztdConverterMode_post: mode 2 needs a value of at least 1, not 0"},
        {"branch 1", [](const std::string &) { ztdConverterMode_post(3, 1); },
         "2/1 ztdConverterMode_post: mode 3 needs a value of at least 2, not 1"},
        {"cell size 5", [](const std::string &) { ztdConverterMode_post(2, 5); }, NULL},
        {"which 2", [](const std::string &n) { ztdConverterAttr_post(2, (void *)n.c_str()); },
         "2/1 ztdConverterAttr_post: Unknown which 2"},
        {"get attr 0",
         [](const std::string &) { EXPECT_EQ(ztdGetConverterAttr_post(0), nullptr); },
         "2/1 ztdGetConverterAttr_post: Unknown attr 0"},
        {"NULL name", [](const std::string &) { ztdConverterAttr_post(1, NULL); }, NULL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NotifyCapture cap(ZT_NFY_WARN);
        c.call("x.rgb");
        // A case without a message must give no Warning at all, not merely a different one.
        EXPECT_EQ(cap.lines(), c.message ? std::vector<std::string>{c.message}
                                         : std::vector<std::string>{});
    }
    // Cell size 5 was the one accepted change. The refused branch of 1 left mode 3 at 3, and
    // neither the unknown attribute nor the NULL name replaced the texture name.
    EXPECT_EQ(ztdGetConverterMode_post(2), 5);
    EXPECT_EQ(ztdGetConverterMode_post(3), 3);
    EXPECT_STREQ((const char *)ztdGetConverterAttr_post(1), "tgen.rgb");
    ztdConverterAttr_post(1, (void *)longest.c_str());
    // With a std::string on one side this compares the characters, not the pointers.
    EXPECT_EQ((const char *)ztdGetConverterAttr_post(1), longest);
    NotifyCapture cap(ZT_NFY_WARN);
    ztdConverterAttr_post(1, (void *)tooLong.c_str());
    EXPECT_EQ(cap.lines(), std::vector<std::string>{
                               "2/1 ztdConverterAttr_post: texture name of 256 characters is "
                               "longer than 255"});
    // The refused name of 256 characters is not cut to fit: the earlier one of 255 stays in place
    // whole.
    EXPECT_EQ((const char *)ztdGetConverterAttr_post(1), longest);
}

TEST(Post, DamagedFilesAreRefusedWithTheirMessage)
{
    loadertest::configure();
    zttest::TempDir dir;
    oracle("post " + dir.dir());
    ztdConverterAttr_post(1, (void *)dir.path("tex.rgb").c_str());
    const std::string good = slurp(dir.path("g7.post"));
    const std::string path = dir.path("bad.post");
    // Replaces the row length, the row count and the post count, which are words 0, 1 and 3 of the
    // file. Word 2 and everything from byte 16 on stay those of the sound file, so a case differs
    // only in the counts it names.
    auto header = [&](int32_t nx, int32_t ny, int32_t posts) {
        return be(nx) + be(ny) + good.substr(8, 4) + be(posts) + good.substr(16);
    };
    const std::string grid = ": a grid needs at least 2 x 2 posts";
    const std::string rows = ": its rows need more posts than it holds";
    // The messages also fix the order of the checks: first at least 2 posts each way, then rows
    // times row length against the post count, and last the post count against the file's size. So
    // 7 x 8 = 56 is refused for its rows against 49 posts, while a count of 50 passes that and
    // fails on the size. The huge grid has 65536 * 65536 = 2^32 posts, which would wrap to 0 in 32
    // bits and seem to fit. The case with the header alone shows that the grid is refused before
    // posts are needed.
    const struct {
        const char *name;
        std::string data;
        std::string message; // %s: the file
    } cases[] = {
        {"empty", "", "2/5 ztdLoadFile_post: %s ends inside the header"},
        {"cut header", good.substr(0, 17), "2/5 ztdLoadFile_post: %s ends inside the header"},
        {"one post a row", header(1, 7, 49), "2/5 ztdLoadFile_post: %s: 1 x 7 posts, 49 given" + grid},
        {"no rows", header(7, 0, 49), "2/5 ztdLoadFile_post: %s: 7 x 0 posts, 49 given" + grid},
        {"negative row length", header(-7, 7, 49),
         "2/5 ztdLoadFile_post: %s: -7 x 7 posts, 49 given" + grid},
        {"rows past the posts", header(7, 8, 49),
         "2/5 ztdLoadFile_post: %s: 7 x 8 posts, 49 given" + rows},
        {"huge row", header(0x7fffffff, 7, 49),
         "2/5 ztdLoadFile_post: %s: 2147483647 x 7 posts, 49 given" + rows},
        {"huge grid", header(0x10000, 0x10000, 0x7fffffff),
         "2/5 ztdLoadFile_post: %s: 65536 x 65536 posts, 2147483647 given" + rows},
        {"row count 0x80000000, header alone", header(7, (int32_t)0x80000000u, 49).substr(0, 20),
         "2/5 ztdLoadFile_post: %s: 7 x -2147483648 posts, 49 given" + grid},
        {"row count 0x7fffffff", header(7, 0x7fffffff, 49),
         "2/5 ztdLoadFile_post: %s: 7 x 2147483647 posts, 49 given" + rows},
        {"row length 0x80000000", header((int32_t)0x80000000u, 7, 49),
         "2/5 ztdLoadFile_post: %s: -2147483648 x 7 posts, 49 given" + grid},
        {"negative post count", header(7, 7, -49),
         "2/5 ztdLoadFile_post: %s: 7 x 7 posts, -49 given" + rows},
        {"lying post count", header(7, 7, 50), "2/5 ztdLoadFile_post: post count 50 does not fit in %s"},
        {"cut posts", good.substr(0, good.size() - 3),
         "2/5 ztdLoadFile_post: post count 49 does not fit in %s"},
    };
    // Each within the work of a hundred loads of the sound file.
    const zttest::Work within = loadCost(ztdLoadFile_post, dir.path("g7.post"), 100);
    for (const auto &c : cases)
        EXPECT_EQ(refused(ztdLoadFile_post, path, c.data, c.message, within), "") << c.name;
    // Files that are not there or cannot be read: one Warning each, and
    // nothing written past the handler.
    ASSERT_EQ(mkdir(dir.path("folder.post").c_str(), 0755), 0);
    // The first two rows name a texture file that exists, so the message can only be about the
    // post file. The third has a sound grid and a missing texture, and named is the path its
    // message must quote.
    const struct {
        const char *file, *texture, *message, *named;
    } missing[] = {{"none.post", "g13.post", "unable to find post file", "none.post"},
                   {"folder.post", "g13.post", "error opening post file", "folder.post"},
                   {"g7.post", "none.rgb", "unable to find texture file", "none.rgb"}};
    std::string out, err;
    for (const auto &m : missing) {
        ztdConverterAttr_post(1, (void *)dir.path(m.texture).c_str());
        // Captured down to the Info level, so an extra message below a Warning would fail the
        // comparison too.
        NotifyCapture cap(ZT_NFY_INFO);
        EXPECT_EQ(loadQuietly(ztdLoadFile_post, dir.path(m.file), &out, &err), nullptr);
        EXPECT_EQ(out + err, "") << m.file;
        EXPECT_EQ(cap.lines(ZT_NFY_INFO),
                  std::vector<std::string>{"2/2 " + std::string(m.message) + " \"" +
                                           dir.path(m.named) + "\""});
    }
    // A texture that does not load is reported and the grid still loads.
    ztdConverterAttr_post(1, (void *)dir.path("g13.post").c_str());
    ztNode *root = loadQuietly(ztdLoadFile_post, dir.path("g7.post"), &out);
    EXPECT_EQ(out, "nx=6 ny=6 nx*ny=36, numPosts=49\nerror: unable to load texture \"" +
                       dir.path("g13.post") + "\"\n");
    ASSERT_NE(root, nullptr);
    // The dump shows geometry only and nothing of the geostate, so the expected text is the same
    // as with a sound texture.
    EXPECT_EQ(dumpTiles(root), slurp(dir.path("g7.11.want")));
    ztDelete(root);
}

TEST(Post, CutAndOverwrittenWordsThroughTheFuzzTarget)
{
    loadertest::configure();
    zttest::TempDir dir;
    oracle("post " + dir.dir());
    // Every word up to offset 64 is damaged, which covers the header, and after that one word in
    // every 44 bytes. Each offset costs four loads, so the posts are sampled rather than gone
    // through in full.
    EXPECT_EQ(damagedOverIntact("post", slurp(dir.path("g13.post")), 64, 44), "");
}
