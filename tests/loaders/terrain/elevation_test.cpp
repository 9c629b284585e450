// The dem and dted plug-ins: files GDAL writes from numpy grids and
// hand-written files of the edge cases load as terrain nodes whose grid
// points are numpy's WGS84 (or planar) positions relative to the origin;
// the WGS84 formula against gdaltransform; damaged files, each with its
// message and NULL at no more cost than loading the sound file a hundred
// times.
#include "loaders/plugins/plugins.h"
#include "loaders/terrain/elevation.h"
#include "loaders/toolkit.h"
#include "support/cost.h"
#include "support/tempdir.h"

#include <ztdplugins.h>
#include <ztdu.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace elevationtest;

namespace {

// The grid points of a loaded terrain against numpy's, within what
// storing them as floats loses.
void expectPoints(ztNode *node, const Expected &want, const std::string &name)
{
    ASSERT_NE(node, nullptr) << name;
    ztASD *asd = (ztASD *)node;
    int kinds = 0, n = 0;
    void *data = NULL;
    ztGetASDAttr(asd, ZTASD_ATTR_VERTICES, &kinds, &n, &data);
    // The grid's posts come first; the padding's repeat them.
    ASSERT_GE(n, want.nx * want.ny) << name;
    const ztTerrainVert *v = (const ztTerrainVert *)data;
    for (int k = 0; k < want.nx * want.ny; k++) {
        const double *w = &want.points[3 * (size_t)k];
        const double norm = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        for (int c = 0; c < 3; c++)
            ASSERT_NEAR(v[k].v0[c], w[c], 1e-7 * norm + 1e-3)
                << name << ": point " << k % want.nx << ", " << k / want.nx << " axis " << c;
    }
}

std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &data)
{
    std::ofstream(path, std::ios::binary) << data;
}

} // namespace

// GDAL's USGS DEM (arc-seconds, UTM, and UTM 2 posts wide) and DTED
// level-0 files with void posts, loaded through ztdLoadFile, hold the
// grid GDAL reads back (the thin one in one level), each
// void the mean of its nearest valid neighbours along its row and column
// (none below the lowest valid height). A DTED cell loads under each name
// mapping tools give it as it does as .dted, and where its data-set
// identification record places it whatever its user header label says.
TEST(ElevationFiles, WrittenByGdal)
{
    loadertest::configure();
    zttest::TempDir dir;
    oracle("gdal " + dir.dir());
    const struct {
        const char *file;
        int levels;
    } files[] = {{"geo.dem", 4}, {"utm.dem", 3}, {"thin.dem", 1}, {"cell.dt0", 6}};
    for (const auto &f : files) {
        const std::string path = dir.path(f.file);
        const Expected want = points(path);
        ASSERT_GT(want.voids, 0) << f.file;
        zttest::NotifyCapture cap(ZT_NFY_INFO);
        ztNode *node = ztdLoadFile(path.c_str());
        expectPoints(node, want, f.file);
        const std::string entry = strstr(f.file, ".dem") ? "ztdLoadFile_dem" : "ztdLoadFile_dted";
        EXPECT_EQ(cap.lines(ZT_NFY_INFO),
                  (std::vector<std::string>{
                      "3/5 " + entry + ": " + path + ": " + std::to_string(want.voids) +
                          " void posts take the mean height of their nearest valid neighbours",
                      "3/5 " + entry + ": " + path,
                      "4/-1 Dimensions: " + std::to_string(want.nx) + " x " +
                          std::to_string(want.ny) + " vertices",
                      "4/-1 Levels of Detail: " + std::to_string(f.levels)}))
            << f.file;
        if (std::string(f.file) != "geo.dem" && strstr(f.file, ".dem")) {
            // In the plane a point's z is its height.
            const ztTerrain *t = ((ztASD *)node)->zt_getTerrain();
            for (int v = 0; v < t->numVerts; v++)
                ASSERT_GE(t->verts[v].v0[2], want.lowest) << "post " << v;
        }
        ztDelete(node);
    }
    const std::string cell = fileBytes(dir.path("cell.dt0"));
    ztNode *dt0 = ztdLoadFile(dir.path("cell.dt0").c_str());
    ASSERT_NE(dt0, nullptr);
    const ztTerrain *want = ((ztASD *)dt0)->zt_getTerrain();
    for (const char *name : {"cell.dted", "cell.dt1", "cell.dt2", "CELL.DT1"}) {
        writeFile(dir.path(name), cell);
        ztNode *node = ztdLoadFile(dir.path(name).c_str());
        ASSERT_NE(node, nullptr) << name;
        const ztTerrain *t = ((ztASD *)node)->zt_getTerrain();
        ASSERT_EQ(t->numVerts, want->numVerts) << name;
        EXPECT_EQ(memcmp(t->verts, want->verts, sizeof *t->verts * (size_t)t->numVerts), 0)
            << name;
        ztDelete(node);
    }
    // The cell's user header label is not read: with its origin moved a
    // degree north and east and its intervals halved, the cell is still
    // placed by its data-set identification record.
    std::string moved = cell;
    ASSERT_EQ(moved.compare(0, 28, "UHL11050000W0400000N03000300"), 0);
    moved.replace(4, 24, "1040000W0410000N01500150");
    writeFile(dir.path("moved.dt0"), moved);
    ztNode *node = ztdLoadFile(dir.path("moved.dt0").c_str());
    ASSERT_NE(node, nullptr);
    const ztTerrain *t = ((ztASD *)node)->zt_getTerrain();
    ASSERT_EQ(t->numVerts, want->numVerts);
    EXPECT_EQ(memcmp(t->verts, want->verts, sizeof *t->verts * (size_t)t->numVerts), 0);
    ztDelete(node);
    ztDelete(dt0);
}

// A DEM 2 posts wide (GDAL's, UTM metres) answers, along a vertical line
// through each of its posts, the height GDAL reads there (its voids the
// mean of their neighbours).
TEST(ElevationFiles, ThinDemAnswersTheFilesHeightAtEveryPost)
{
    loadertest::configure();
    zttest::TempDir dir;
    oracle("gdal " + dir.dir());
    const std::string path = dir.path("thin.dem");
    const Expected want = points(path);
    ASSERT_EQ(want.nx, 2);
    zttest::NotifyCapture quiet(ZT_NFY_INFO);
    ztASD *asd = (ztASD *)ztdLoadFile(path.c_str());
    ASSERT_NE(asd, nullptr);
    int misses = 0;
    for (int k = 0; k < want.nx * want.ny; k++) {
        const double *w = &want.points[3 * (size_t)k];
        float point[3] = {(float)w[0], (float)w[1], 2000}, down[3] = {0, 0, -1}, at[3] = {0, 0, 0};
        if (!ztASDProjectPointFinestPosition(asd, point, down, 1, at)) {
            EXPECT_LT(++misses, 5) << "no height at post " << k % 2 << ", " << k / 2;
            continue;
        }
        EXPECT_NEAR(at[2], w[2], 1e-3) << "post " << k % 2 << ", " << k / 2;
    }
    EXPECT_EQ(misses, 0);
    ztDelete(asd);
}

// A profile of 100,000 elevations or more: GDAL writes its count in its
// six-character field with no blank before it; it reads as the count.
TEST(ElevationFiles, ElevationCountsThatFillTheirField)
{
    loadertest::configure();
    zttest::TempDir dir;
    const Expected want = longDem(dir.dir());
    ASSERT_EQ(want.ny, 100000);
    zttest::NotifyCapture cap(ZT_NFY_INFO);
    ztNode *node = ztdLoadFile(dir.path("long.dem").c_str());
    expectPoints(node, want, "long.dem");
    const std::vector<std::string> lines = cap.lines(ZT_NFY_INFO);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "4/-1 Dimensions: 2 x 100000 vertices"),
              lines.end());
    ztDelete(node);
}

// The formula places points where gdaltransform (EPSG:4979 to EPSG:4978)
// does, to a micrometre.
TEST(ElevationFiles, Wgs84AgreesWithGdaltransform)
{
    const std::vector<std::string> lines = oracle("wgs84");
    ASSERT_EQ(lines.size(), 5u);
    for (const std::string &line : lines) {
        std::istringstream in(line);
        double lat, lon, h, want[3], got[3];
        in >> lat >> lon >> h >> want[0] >> want[1] >> want[2];
        WGS84_to_Cartesian(lat, lon, h, got);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(got[c], want[c], 1e-6) << line;
    }
}

// D exponents, rows from y, ragged profiles (the rows beyond a profile's
// ends void), signed elevations, feet, radians and arc-seconds, both
// hemispheres, DTED's sign and magnitude (every bit set a void), void
// posts and profiles.
TEST(ElevationFiles, EdgeCases)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::vector<Case> cases = edgeCases(dir.dir());
    ASSERT_EQ(cases.size(), 7u);
    for (const Case &c : cases) {
        zttest::NotifyCapture cap(ZT_NFY_WARN);
        ztNode *node = c.path.find(".dem") != std::string::npos ? ztdLoadFile_dem(c.path.c_str())
                                                                 : ztdLoadFile_dted(c.path.c_str());
        expectPoints(node, c.want, c.name);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{}) << c.name;
        ztDelete(node);
    }
}

namespace {

// A copy of data with `text` written at `at` (the file cut there when
// text is NULL).
std::string patched(const std::string &data, size_t at, const char *text)
{
    if (text == NULL)
        return data.substr(0, at);
    std::string out = data;
    out.replace(at, strlen(text), text);
    return out;
}

struct Damage {
    const char *name;
    size_t at;
    const char *text; // NULL: cut at `at`
    const char *message;
};

// Each damaged copy gets its message (after the file name where there
// is one) and NULL, within the work of a hundred loads of the sound file.
void expectRefused(const char *ext, const std::string &good, const std::vector<Damage> &table,
                   const zttest::TempDir &dir)
{
    ztNode *(*load)(const char *) = strcmp(ext, "dem") == 0 ? ztdLoadFile_dem : ztdLoadFile_dted;
    const std::string sound = dir.path(std::string("sound.") + ext);
    writeFile(sound, good);
    auto quietly = [&](const std::string &path) {
        zttest::NotifyCapture quiet(ZT_NFY_FATAL);
        ztNode *node = load(path.c_str());
        if (node != NULL)
            ztDelete(node);
    };
    quietly(sound); // the first load's own set-up left out
    const zttest::Work yardstick = zttest::workOf([&] {
        for (int k = 0; k < 100; k++)
            quietly(sound);
    });
    for (const Damage &d : table) {
        const std::string path = dir.path(std::string("damaged.") + ext);
        writeFile(path, patched(good, d.at, d.text));
        zttest::NotifyCapture cap(ZT_NFY_WARN);
        ztNode *node = load(path.c_str());
        const zttest::Work work = zttest::workOf([&] { quietly(path); });
        EXPECT_EQ(node, nullptr) << d.name;
        std::string message = d.message;
        const size_t file = message.find("%s");
        if (file != std::string::npos)
            message.replace(file, 2, path);
        ASSERT_FALSE(cap.lines().empty()) << d.name;
        EXPECT_EQ(cap.lines().back(), "2/5 " + message) << d.name;
        EXPECT_TRUE(work.within(yardstick))
            << d.name << ": " << work << "; the sound file's a hundred times " << yardstick;
        if (node)
            ztDelete(node);
    }
}

} // namespace

TEST(ElevationFiles, DamagedDem)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::vector<Case> cases = edgeCases(dir.dir());
    // Two profiles of three elevations, planar metres, y resolution 3.
    const std::string good = fileBytes(cases[0].path);
    ASSERT_EQ(good.size(), 3072u);
    const std::string profile2 = "     1     2     3     1";
    const size_t p2 = good.find(profile2);
    ASSERT_NE(p2, std::string::npos);
    const std::vector<Damage> table = {
        {"header cut short", 1023, NULL, "ztdLoadFile_dem:  Error reading DEM file header of %s"},
        {"empty", 0, NULL, "ztdLoadFile_dem:  Error reading DEM file header of %s"},
        {"planimetric code 4", 528, "     4",
         "ztdLoadFile_dem:  Unsupported ground planimetric coordinate unit code: 4 in %s"},
        {"planimetric code -1", 528, "    -1",
         "ztdLoadFile_dem:  Unsupported ground planimetric coordinate unit code: -1 in %s"},
        {"planimetric code blank", 528, "      ",
         "ztdLoadFile_dem: %s: the planimetric unit code is not a number"},
        {"elevation code 0", 534, "     0",
         "ztdLoadFile_dem:  Unsupported elevation coordinate unit code: 0 in %s"},
        {"elevation code 3", 534, "     3",
         "ztdLoadFile_dem:  Unsupported elevation coordinate unit code: 3 in %s"},
        {"y resolution 0", 828, "         0.0",
         "ztdLoadFile_dem: %s: the y resolution is not a number above 0"},
        {"y resolution -3", 828, "        -3.0",
         "ztdLoadFile_dem: %s: the y resolution is not a number above 0"},
        {"y resolution not a number", 828, "         nan",
         "ztdLoadFile_dem: %s: the y resolution is not a number above 0"},
        {"y resolution overflowing", 828, "    1.0D+999",
         "ztdLoadFile_dem: %s: the y resolution is not a number above 0"},
        {"z resolution infinite", 840, "         inf",
         "ztdLoadFile_dem: %s: the z resolution is not a finite number"},
        {"z resolution huge", 840, "    1.0D+300",
         "ztdLoadFile_dem: %s: a point lies beyond 1e30 of the origin"},
        {"orientation not a number", 786, "                     abc",
         "ztdLoadFile_dem: %s: the orientation angle is not a finite number"},
        {"negative column count", 858, "    -5",
         "ztdLoadFile_dem:  Unsupported dimensions for array of profiles: 1 x -5 in %s\n"},
        {"one column", 858, "     1",
         "ztdLoadFile_dem:  Unsupported dimensions for array of profiles: 1 x 1 in %s\n"},
        {"more columns than profiles", 858, "     3",
         "ztdLoadFile_dem: Error reading profile #3 in DEM file header of %s"},
        {"huge column count", 858, "999999",
         "ztdLoadFile_dem: Error reading profile #3 in DEM file header of %s"},
        {"count of elevations lying", p2 + 12, "   999",
         "ztdLoadFile_dem: %s: profile #2 ends after 3 elevations"},
        {"count of elevations negative", p2 + 12, "    -3",
         "ztdLoadFile_dem: %s: profile #2 has -3 elevations"},
        {"profile y far off", p2 + 38, "0.1D+300    ",
         "ztdLoadFile_dem: %s: profile #2 starts 9000000000000000000 resolutions away"},
        {"profile rows make a huge grid", p2 + 38, "0.1D+10     ",
         "ztdLoadFile_dem: %s: a grid of 2 x 333333331 points is larger than 16777216 points"},
        {"profile rows far apart", p2 + 38, "0.1D+04     ",
         "ztdLoadFile_dem: %s: 6 elevations for a grid of 2 x 331 posts; at least one post in "
         "16 must be read"},
        {"profile rows just too far apart", p2 + 38, "0.153D+03   ",
         "ztdLoadFile_dem: %s: 6 elevations for a grid of 2 x 49 posts; at least one post in "
         "16 must be read"},
        {"profile x not finite", p2 + 25, "nan         ",
         "ztdLoadFile_dem: %s: profile #2 has a coordinate that is not a finite number"},
        {"second profile cut", p2 + 3, NULL,
         "ztdLoadFile_dem: Error reading profile #2 in DEM file header of %s"},
    };
    expectRefused("dem", good, table, dir);
    // A turned grid, two rows of profiles, a profile out of sequence and
    // one of two columns only warn.
    std::string warned = patched(good, 786, "                     1.5");
    warned = patched(patched(patched(warned, 852, "     2"), p2 + 6, "     5"), p2 + 18, "     2");
    const std::string path = dir.path("warned.dem");
    writeFile(path, warned);
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    ztNode *node = ztdLoadFile_dem(path.c_str());
    EXPECT_NE(node, nullptr);
    EXPECT_EQ(cap.lines(),
              (std::vector<std::string>{
                  "2/5 ztdLoadFile_dem:  Unsupported orientation angle: 1.500000",
                  "2/5 ztdLoadFile_dem:  Unsupported dimensions for array of profiles: 2 x 2 in " +
                      path + "\n",
                  "2/5 ztdLoadFile_dem:  Encountered profile #5 out of sequence",
                  "2/5 ztdLoadFile_dem:  Unsupported number of columns (2) in profile 2"}));
    ztDelete(node);

    // Profiles holding one post in 16 of their grid load, the rest void;
    // profiles of voids only are refused.
    std::string every = good;
    for (const char *e : {"     1     2     3", "    -4     5    -6"}) {
        const size_t at = every.find(e, 1024);
        ASSERT_NE(at, std::string::npos) << e;
        every.replace(at, 18, "-32767-32767-32767");
    }
    const struct {
        const char *name;
        std::string data;
        const char *message; // NULL: a node
    } loads[] = {
        {"one post in 16", patched(good, p2 + 38, "0.150D+03   "),
         "3/5 ztdLoadFile_dem: %s: 90 void posts take the mean height of their nearest valid "
         "neighbours"},
        {"voids only", every, "2/5 ztdLoadFile_dem: %s: every post is void"},
    };
    for (const auto &l : loads) {
        writeFile(path, l.data);
        zttest::NotifyCapture notes(ZT_NFY_NOTICE);
        ztNode *n = ztdLoadFile_dem(path.c_str());
        EXPECT_EQ(n != nullptr, l.message[0] == '3') << l.name;
        std::string message = l.message;
        message.replace(message.find("%s"), 2, path);
        ASSERT_FALSE(notes.lines(ZT_NFY_NOTICE).empty()) << l.name;
        EXPECT_EQ(notes.lines(ZT_NFY_NOTICE)[0], message) << l.name;
        if (n)
            ztDelete(n);
    }
}

TEST(ElevationFiles, DamagedDted)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::vector<Case> cases = edgeCases(dir.dir());
    // Two longitude lines of three latitude lines.
    const std::string good = fileBytes(cases[4].path);
    ASSERT_EQ(good.size(), 3428u + 2 * 18);
    const char *size = "ztdLoadFile_dted: %s: 2 x 3 lines need 3464 bytes, the file has ";
    const std::string cut = std::string(size) + "3463", longer = std::string(size) + "3465";
    const std::vector<Damage> table = {
        {"header cut short", 727, NULL, "ztdLoadFile_dted: Error reading DTED file header of %s"},
        {"empty", 0, NULL, "ztdLoadFile_dted: Error reading DTED file header of %s"},
        {"cut in the skipped bytes", 2000, NULL,
         "ztdLoadFile_dted: %s: 2 x 3 lines need 3464 bytes, the file has 2000"},
        {"cut in the last record", 3463, NULL, cut.c_str()},
        {"latitude lines 1", 361, "0001",
         "ztdLoadFile_dted: %s: 2 x 1 lines 300 x 300 tenths of a second apart; at least 2 x 2 "
         "lines a non-zero interval apart are needed"},
        {"longitude lines 0", 365, "0000",
         "ztdLoadFile_dted: %s: 0 x 3 lines 300 x 300 tenths of a second apart; at least 2 x 2 "
         "lines a non-zero interval apart are needed"},
        {"latitude interval 0", 353, "0000",
         "ztdLoadFile_dted: %s: 2 x 3 lines 300 x 0 tenths of a second apart; at least 2 x 2 "
         "lines a non-zero interval apart are needed"},
        {"lines lying", 361, "0004",
         "ztdLoadFile_dted: %s: 2 x 4 lines need 3468 bytes, the file has 3464"},
        {"huge lines", 361, "99999999",
         "ztdLoadFile_dted: %s: 9999 x 9999 lines need 200083418 bytes, the file has 3464"},
        {"voids only", 3436, "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
                              "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff",
         "ztdLoadFile_dted: %s: every post is void"},
        {"lines not digits", 365, "00-2",
         "ztdLoadFile_dted: %s: the number of longitude lines is not a number"},
        {"latitude not digits", 265, "4A",
         "ztdLoadFile_dted: %s: the latitude of origin is not a number"},
        {"longitude tenths not a digit", 282, " ",
         "ztdLoadFile_dted: %s: the longitude of origin is not a number"},
        {"interval not digits", 357, "    ",
         "ztdLoadFile_dted: %s: the longitude interval is not a number"},
    };
    expectRefused("dted", good, table, dir);
    // A byte too many, and a wrong orientation, which only warns.
    const std::vector<Damage> more = {{"a byte too many", 0, "", longer.c_str()}};
    writeFile(dir.path("longer.dted"), good + "x");
    {
        zttest::NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(ztdLoadFile_dted(dir.path("longer.dted").c_str()), nullptr);
        std::string message = longer;
        message.replace(message.find("%s"), 2, dir.path("longer.dted"));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"2/5 " + message});
    }
    writeFile(dir.path("turned.dted"), patched(good, 344, "0000010.0"));
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    ztNode *node = ztdLoadFile_dted(dir.path("turned.dted").c_str());
    EXPECT_NE(node, nullptr);
    EXPECT_EQ(cap.lines(),
              std::vector<std::string>{"2/5 ztdLoadFile_dted: Unsupported orientation angle."});
    ztDelete(node);
}

// Cuts and overwritten bytes through the fuzz entry: every byte of the
// header fields read and of the first profile line or record, every
// 29th byte elsewhere; no fault, none doing more work than a thousand
// loads of the intact file (a damaged header may make a grid of sixteen
// times the posts the file holds).
TEST(ElevationFiles, CutsAndOverwrittenBytes)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::vector<Case> cases = edgeCases(dir.dir());
    // One dem and one dted file.
    for (const Case *c : {&cases[1], &cases[5]}) {
        const std::string data = fileBytes(c->path);
        const bool dem = c->path.find(".dem") != std::string::npos;
        const char *ext = dem ? "dem" : "dted";
        auto load = [ext](const std::string &d) {
            plugintest::pluginFuzzOne(ext, (const uint8_t *)d.data(), d.size());
        };
        load(data); // the first load's own set-up left out
        const zttest::Work intact = zttest::workOf([&] {
            for (int k = 0; k < 1000; k++)
                load(data);
        });
        // The fields read, and the first profile or record.
        const size_t from = dem ? 528 : 265, to = dem ? 1124 : 3470;
        zttest::WorkLimit limit(intact, "a thousand loads of the intact file");
        auto check = [&](const std::string &d, const std::string &how) {
            limit.check(how, [&] { load(d); });
        };
        for (size_t at = 0; at <= data.size(); at++) {
            if (!(at >= from && at < to && (dem || at < 369 || at >= 3428)) && at % 29 != 0)
                continue;
            check(data.substr(0, at), "cut at " + std::to_string(at));
            if (at < data.size())
                for (const char b : {'9', '-', '\xff'}) {
                    std::string d = data;
                    d[at] = b;
                    check(d, "byte " + std::to_string(at) + " = " + std::to_string((int)b));
                }
        }
        EXPECT_EQ(limit.firstOver(), "") << c->name;
    }
}
