// The pseudo-loaders' file names: numbers and base names read as each
// entry reads them, and damaged names through the entries, each with its
// warning and NULL.
#include "loaders/pseudo/pseudo.h"
#include "loaders/toolkit.h"
#include "support/child.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include "common/pseudoname.h"

#include <ztASD.h>
#include <ztGroup.h>
#include <ztSCS.h>
#include <ztdplugins.h>
#include <ztdu.h>

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const double kNan = NAN;

} // namespace

TEST(Names, NumbersAndBaseNames)
{
    const std::string longBase(4095, 'a'), tooLong(4096, 'a');
    const struct {
        std::string name;
        int count;
        bool precise, ok;
        std::string base;
        double v[3];
    } cases[] = {
        {"model.flt.90,0,0.rot", 3, false, true, "model.flt", {90, 0, 0}},
        {"model.flt.-1.5,2,3.trans", 3, false, true, "model.flt", {-1.5, 2, 3}},
        {"base.flt.12.5,0,0.rot", 3, false, true, "base.flt", {12.5, 0, 0}},
        {"model.flt.+7,-0.25,1e2.trans", 3, false, true, "model.flt", {7, -0.25, 100}},
        {"/data/v1.2/m.flt.0.5,-2,3.rot", 3, false, true, "/data/v1.2/m.flt", {0.5, -2, 3}},
        {"m.flt.1,2,3.doublerot", 3, true, true, "m.flt", {1, 2, 3}},
        // The base name ends in a digit right before the numbers: read
        // as the first number's when the field then reads, else as the
        // end of the extension of the base name, which must have one.
        {"tile7.0,0,0.trans", 3, false, false, "", {0, 0, 0}},
        {"dir.d/tile7.0,0,0.trans", 3, false, false, "", {0, 0, 0}},
        {"tile7.flt.1,2,3.trans", 3, false, true, "tile7.flt", {1, 2, 3}},
        {"cell.dt0.90,0,0.rot", 3, false, true, "cell.dt0", {90, 0, 0}},
        {"cell.dt0.1.5,0,0.trans", 3, false, true, "cell.dt0", {1.5, 0, 0}},
        {"a.flt.tile7.0,0,0.trans", 3, false, true, "a.flt.tile7", {0, 0, 0}},
        {"cell.dt0.2.scale", 1, false, true, "cell.dt0", {2}},
        {"cell.dt0.2.5.scale", 1, false, true, "cell.dt0", {2.5}},
        {"cell.dt0.2x.scale", 1, false, false, "", {0}},
        {"cell.d-0.2.scale", 1, false, false, "", {0}},
        // A first number written as a sign and a point.
        {"f.dxf.-.5,0,0.trans", 3, false, true, "f.dxf", {-0.5, 0, 0}},
        {"f.dxf.+.5.scale", 1, false, true, "f.dxf", {0.5}},
        {"f.dxf.-.scale", 1, false, false, "", {0}},
        // Missing separators and numbers.
        {"model.flt.1,2.rot", 3, false, false, "", {0, 0, 0}},
        {"model.flt.1,,3.rot", 3, false, false, "", {0, 0, 0}},
        {"model.flt.a,2,3.rot", 3, false, false, "", {0, 0, 0}},
        {"model.flt.1,2,3", 3, false, false, "", {0, 0, 0}},
        {"1,2,3.rot", 3, false, false, "", {0, 0, 0}},
        {"rot", 3, false, false, "", {0, 0, 0}},
        {"", 3, false, false, "", {0, 0, 0}},
        // The field is read whole: no extra number, nothing after the
        // numbers, no blank, and numbers only as decimals.
        {"model.flt.1,2,3,4.rot", 3, false, false, "", {0, 0, 0}},
        {"model.flt.1,2,3junk.trans", 3, true, false, "", {0, 0, 0}},
        {"model.flt.1, 2,3.rot", 3, false, false, "", {0, 0, 0}},
        {"model.flt.0x10,0,0.trans", 3, false, false, "", {0, 0, 0}},
        {"model.flt.2e,0,0.trans", 3, false, false, "", {0, 0, 0}},
        {"m.flt.1.5e-3,-2E+2,.5.doublerot", 3, true, true, "m.flt", {0.0015, -200, 0.5}},
        // Numbers that are not finite, or overflow a float.
        {"model.flt.inf,0,0.rot", 3, false, false, "", {0, 0, 0}},
        {"model.flt.0,nan,0.trans", 3, true, false, "", {0, 0, 0}},
        {"model.flt.0,0,1e39.trans", 3, false, false, "", {0, 0, 0}},
        {"model.flt.0,0,1e39.doubletrans", 3, true, true, "model.flt", {0, 0, 1e39}},
        {"model.flt.0,0,1e309.doubletrans", 3, true, false, "", {0, 0, 0}},
        // Double precision keeps what a float rounds.
        {"m.flt.10000000.25,0,0.doubletrans", 3, true, true, "m.flt", {10000000.25, 0, 0}},
        {"m.flt.10000000.25,0,0.trans", 3, false, true, "m.flt", {10000000.0, 0, 0}},
        // One number.
        {"model.flt.2.scale", 1, false, true, "model.flt", {2}},
        {"model.flt.2.5.scale", 1, false, true, "model.flt", {2.5}},
        {"model.flt.-0.5.doublescale", 1, true, true, "model.flt", {-0.5}},
        {"model.flt.scale", 1, false, false, "", {0}},
        {"model.flt.2,3,4.scale", 1, false, false, "", {0}},
        {"model.flt.2x.scale", 1, false, false, "", {0}},
        {"model.flt.0x10.doublescale", 1, true, false, "", {0}},
        {"model.flt. 2.scale", 1, false, false, "", {0}},
        {"model.flt.infinity.doublescale", 1, true, false, "", {0}},
        {"model.flt..5.scale", 1, false, true, "model.flt", {0.5}},
        {"model.flt.5..scale", 1, false, true, "model.flt", {5}},
        // Too small for a float reads as zero: refused; a double holds it.
        {"model.flt.1e-50.scale", 1, false, false, "", {0}},
        {"model.flt.1e-50.doublescale", 1, true, true, "model.flt", {1e-50}},
        {"tile7.2.scale", 1, false, false, "", {0}},
        {"model.flt.inf.scale", 1, false, false, "", {0}},
        {"scale", 1, false, false, "", {0}},
        // The length of the base name.
        {longBase + ".1,2,3.rot", 3, false, true, longBase, {1, 2, 3}},
        {tooLong + ".1,2,3.rot", 3, false, false, "", {0, 0, 0}},
        {tooLong + ".2.scale", 1, false, false, "", {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.substr(0, 60));
        double v[3] = {kNan, kNan, kNan};
        std::string base = "untouched";
        const bool ok = ztplugin::parseNumbers(c.name.c_str(), c.count, c.precise, v, base);
        ASSERT_EQ(ok, c.ok);
        if (!ok)
            continue;
        EXPECT_EQ(base, c.base);
        for (int i = 0; i < c.count; i++)
            EXPECT_EQ(v[i], c.v[i]) << "number " << i;
    }
}

TEST(Names, ExtensionsTimesAndLastCharacter)
{
    std::string base;
    EXPECT_TRUE(ztplugin::stripExtension("dir.d/scene.flt.lodfix", base));
    EXPECT_EQ(base, "dir.d/scene.flt");
    EXPECT_FALSE(ztplugin::stripExtension("lodfix", base));
    EXPECT_TRUE(ztplugin::stripExtension((std::string(4095, 'b') + ".vct").c_str(), base));
    EXPECT_FALSE(ztplugin::stripExtension((std::string(4096, 'b') + ".vct").c_str(), base));

    const struct {
        const char *name;
        bool ok;
        float t[3];
    } times[] = {{"0.01,0,0.proc", true, {0.01f, 0, 0}},
                 {"0,0.5,2.proc", true, {0, 0.5f, 2}},
                 {"0.01,0.proc", false, {}},
                 {"inf,0,0.proc", false, {}},
                 {"0,0,nan.proc", false, {}},
                 {"/tmp/0.01,0,0.proc", false, {}},
                 {"0,0,0.5.proc", true, {0, 0, 0.5f}},
                 {"1,2,3junk.proc", false, {}},
                 {"1,2,3,4.proc", false, {}},
                 {"0x1,0,0.proc", false, {}},
                 {"0,0,0", false, {}},
                 {"", false, {}}};
    for (const auto &c : times) {
        SCOPED_TRACE(c.name);
        float t[3];
        ASSERT_EQ(ztplugin::parseTimes(c.name, t), c.ok);
        for (int i = 0; c.ok && i < 3; i++)
            EXPECT_EQ(t[i], c.t[i]);
    }

    const char *s = "a.b.c";
    EXPECT_EQ(ztplugin::strrnchr(s, 5, '.'), s + 3);
    EXPECT_EQ(ztplugin::strrnchr(s, 3, '.'), s + 1);
    EXPECT_EQ(ztplugin::strrnchr(s, 1000, '.'), s + 3); // stops at the end
    EXPECT_EQ(ztplugin::strrnchr(s, 1, '.'), nullptr);
    EXPECT_EQ(ztplugin::strrnchr(s, 5, ','), nullptr);
}

// Every entry refuses its damaged names with its own warning and NULL,
// and loads nothing; the names it reads stay good. A field is read whole:
// a number too many, or anything after the numbers, damages the name.
TEST(Names, ThroughTheEntries)
{
    loadertest::configure();
    pseudotest::serveGraph("unit", []() { return (ztNode *)ztNewGroup(); });
    const std::string huge(5000, 'x');
    const struct {
        ztNode *(*load)(const char *);
        const char *entry;
        std::string name;
        // A good name: the entry's report of what it read. None: damaged.
        const char *report;
    } cases[] = {
        {ztdLoadFile_rot, "ztdLoadFile_rot", "unit.zttgraph.90,0,0,45.rot", nullptr},
        {ztdLoadFile_trans, "ztdLoadFile_trans", "unit.zttgraph.1,2,3,4.trans", nullptr},
        {ztdLoadFile_trans, "ztdLoadFile_trans", "unit.zttgraph.1,2,3junk.trans", nullptr},
        {ztdLoadFile_scale, "ztdLoadFile_scale", "unit.zttgraph.2,3,4.scale", nullptr},
        {ztdLoadFile_scale, "ztdLoadFile_scale", "unit.zttgraph.2x.scale", nullptr},
        {ztdLoadFile_scale, "ztdLoadFile_scale", "unit.zttgraph.0x10.scale", nullptr},
        {ztdLoadFile_scale, "ztdLoadFile_scale", "unit.zttgraph.1e-50.scale", nullptr},
        {ztdLoadFile_doublerot, "ztdLoadFile_doublerot", "unit.zttgraph.1, 2,3.doublerot", nullptr},
        {ztdLoadFile_doubletrans, "ztdLoadFile_doubletrans", "unit.zttgraph.0x1p4,0,0.doubletrans",
         nullptr},
        {ztdLoadFile_doublescale, "ztdLoadFile_doublescale", "unit.zttgraph.2 .doublescale",
         nullptr},
        {ztdLoadFile_proc, "ztdLoadFile_proc", "1,2,3junk.proc", nullptr},
        {ztdLoadFile_proc, "ztdLoadFile_proc", "0.01,0,0,1.proc", nullptr},
        {ztdLoadFile_proc, "ztdLoadFile_proc", "0x1,0,0.proc", nullptr},
        {ztdLoadFile_scale, "ztdLoadFile_scale", "unit.zttgraph.2.scale", "Scaling scene by 2\n"},
        {ztdLoadFile_rot, "ztdLoadFile_rot", "unit.zttgraph.12.5,0,0.rot",
         "Rotating scene by 12.5,0,0\n"},
        {ztdLoadFile_trans, "ztdLoadFile_trans", "unit.zttgraph.-1.5,2,3.trans",
         "Translating scene by -1.5,2,3\n"},
        {ztdLoadFile_doublerot, "ztdLoadFile_doublerot", "unit.zttgraph.1.5e1,-2E+1,0.doublerot",
         "Rotating scene by 15,-20,0\n"},
        {ztdLoadFile_doubletrans, "ztdLoadFile_doubletrans",
         "unit.zttgraph.+7,-0.25,1e2.doubletrans", "Translating scene by 7,-0.25,100\n"},
        {ztdLoadFile_doublescale, "ztdLoadFile_doublescale", "unit.zttgraph..5.doublescale",
         "Scaling scene by 0.5\n"},
        {ztdLoadFile_proc, "ztdLoadFile_proc", "0.01,0,0.5.proc",
         "ztdLoadFile_proc: appTime=0.010000"},
        {ztdLoadFile_rot, "ztdLoadFile_rot", "model.flt.90,0.rot", nullptr},
        {ztdLoadFile_rot, "ztdLoadFile_rot", "model.flt.nan,0,0.rot", nullptr},
        {ztdLoadFile_trans, "ztdLoadFile_trans", "tile7.0,0,0.trans", nullptr},
        {ztdLoadFile_trans, "ztdLoadFile_trans", "model.flt.1,,2.trans", nullptr},
        {ztdLoadFile_trans, "ztdLoadFile_trans", huge + ".1,2,3.trans", nullptr},
        {ztdLoadFile_scale, "ztdLoadFile_scale", "model.flt.scale", nullptr},
        {ztdLoadFile_scale, "ztdLoadFile_scale", "model.flt.-inf.scale", nullptr},
        {ztdLoadFile_doublerot, "ztdLoadFile_doublerot", "m.flt.1,2.doublerot", nullptr},
        {ztdLoadFile_doubletrans, "ztdLoadFile_doubletrans", "m.flt.1,2,1e400.doubletrans",
         nullptr},
        {ztdLoadFile_doublescale, "ztdLoadFile_doublescale", huge + ".2.doublescale", nullptr},
        {ztdLoadFile_lodfix, "ztdLoadFile_lodfix", "lodfix", nullptr},
        {ztdLoadFile_lodfix, "ztdLoadFile_lodfix", huge + ".lodfix", nullptr},
        {ztdLoadFile_vct, "ztdLoadFile_vct", "vct", nullptr},
        {ztdLoadFile_vct, "ztdLoadFile_vct", huge + ".vct", nullptr},
        {ztdLoadFile_proc, "ztdLoadFile_proc", "0.01,0.proc", nullptr},
        {ztdLoadFile_proc, "ztdLoadFile_proc", "0.01,inf,0.proc", nullptr},
        {ztdLoadFile_proc, "ztdLoadFile_proc", huge + ".proc", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.substr(0, 60));
        zttest::NotifyCapture capture;
        ztNode *root = c.load(c.name.c_str());
        if (c.report != nullptr) {
            ASSERT_NE(root, nullptr);
            EXPECT_TRUE(capture.lines().empty());
            EXPECT_TRUE(capture.has(c.report));
            // A transform above the served group, or proc's empty group.
            const bool proc = strcmp(c.entry, "ztdLoadFile_proc") == 0;
            EXPECT_EQ(ztGetNumChildren((ztGroup *)root), proc ? 0 : 1);
            ztDelete(root);
            continue;
        }
        EXPECT_EQ(root, nullptr);
        // Long names reach the message as far as its buffer holds.
        const std::string text = std::string(c.entry) + ": bad file name " + c.name;
        EXPECT_EQ(capture.lines(),
                  std::vector<std::string>{"2/1 " + text.substr(0, ZT_NFY_BUFSIZE - 1)});
    }
}

// Names over files as they are named: a DTED cell GDAL wrote (cell.dt0,
// and the same cell as cell.dted) and a drawing of one face ezdxf wrote
// (f.dxf), each through ztdLoadFile with its result: an SCS whose matrix
// is numpy's for the numbers, above the loaded file, or NULL with the
// entry's warning. A digit that ends the extension is not taken for part
// of a first number without a point; a first number written as a sign
// and a point is that number.
TEST(Names, OverADtedCellAndADrawing)
{
    loadertest::configure();
    zttest::TempDir dir;
    zttest::commandOutput("/usr/bin/python3 " ZT_ELEVATION_ORACLE " gdal " + dir.dir());
    std::filesystem::copy_file(dir.path("cell.dt0"), dir.path("cell.dted"));
    zttest::commandOutput("/usr/bin/python3 -c 'import sys, ezdxf; d = ezdxf.new(\"R2000\"); "
                          "d.modelspace().add_3dface([(0, 0, 0), (4, 0, 0), (4, 3, 0)]); "
                          "d.saveas(sys.argv[1])' " +
                          dir.path("f.dxf"));
    const struct {
        std::string name;
        const char *kind; // the oracle's transform, "" when the name is bad
        const char *numbers;
        const char *report; // the entry's report, or its name when the name is bad
        std::string base;
    } cases[] = {
        {"cell.dt0.2.scale", "scale", "2", "Scaling scene by 2\n", "cell.dt0"},
        {"cell.dt0.90,0,0.rot", "rot", "90 0 0", "Rotating scene by 90,0,0\n", "cell.dt0"},
        {"cell.dt0.1,0,0.trans", "trans", "1 0 0", "Translating scene by 1,0,0\n", "cell.dt0"},
        {"cell.dted.2.scale", "scale", "2", "Scaling scene by 2\n", "cell.dted"},
        {"cell.dt0.2.5.scale", "scale", "2.5", "Scaling scene by 2.5\n", "cell.dt0"},
        {"f.dxf.12.5,0,0.trans", "trans", "12.5 0 0", "Translating scene by 12.5,0,0\n", "f.dxf"},
        {"f.dxf.-.5,0,0.trans", "trans", "-0.5 0 0", "Translating scene by -0.5,0,0\n",
         "f.dxf"},
        {"f.dxf.+.5.scale", "scale", "0.5", "Scaling scene by 0.5\n", "f.dxf"},
        {"f.dxf.-.25,1,2.rot", "rot", "-0.25 1 2", "Rotating scene by -0.25,1,2\n", "f.dxf"},
        {"tile7.0,0,0.trans", "", "", "ztdLoadFile_trans", ""},
        {"tile7.2.scale", "", "", "ztdLoadFile_scale", ""},
        {"cell.dt0.2x.scale", "", "", "ztdLoadFile_scale", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(c.name);
        zttest::NotifyCapture capture;
        ztNode *root = ztdLoadFile(path.c_str());
        if (*c.kind == '\0') {
            EXPECT_EQ(root, nullptr);
            EXPECT_EQ(capture.lines(),
                      std::vector<std::string>{"2/1 " + std::string(c.report) +
                                               ": bad file name " + path});
            continue;
        }
        EXPECT_TRUE(capture.lines().empty());
        EXPECT_TRUE(capture.has(c.report));
        if (root == nullptr || !ztIsOfType(root, ztGetSCSClassType())) {
            ADD_FAILURE() << "no SCS";
            if (root != nullptr)
                ztDelete(root);
            continue;
        }
        ASSERT_EQ(ztGetNumChildren((ztGroup *)root), 1);
        // The cell's terrain, or the drawing's face.
        EXPECT_EQ(ztIsOfType(ztGetChild((ztGroup *)root, 0), ztGetASDClassType()) != 0,
                  c.base.compare(0, 5, "cell.") == 0);
        // The matrix maps the unit points where numpy's does.
        const std::vector<double> want = pseudotest::numbers(pseudotest::oracle(
            "points", std::string(c.kind) + " f " + c.numbers + "\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"));
        ASSERT_EQ(want.size(), 12u);
        ztMatrix m;
        ztGetSCSMat((ztSCS *)root, &m);
        for (int p = 0; p < 4; p++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR((p < 3 ? m.mat[p][j] : 0) + m.mat[3][j], want[3 * p + j], 1e-6)
                    << "point " << p << " axis " << j;
        ztDelete(root);
    }
}

// 33 nested suffixes: the load nested past ztdLoadFile's 32 levels is
// refused, and every level above gives NULL in turn.
TEST(Names, NestedPastTheLoadDepth)
{
    loadertest::configure();
    std::string name = "missing.flt";
    for (int i = 0; i < 33; i++)
        name += i % 2 ? ".2.scale" : ".lodfix";
    zttest::NotifyCapture capture;
    EXPECT_EQ(ztdLoadFile(name.c_str()), nullptr);
    EXPECT_EQ(capture.count(ZT_NFY_WARN), 1u);
    EXPECT_TRUE(capture.contains("ztdLoadFile() Loads nested more than 32 deep"));
}

// The names the table reads, and each cut at every length, through the
// fuzz target.
TEST(Names, FuzzTargetOverCutNames)
{
    const char *names[] = {"model.flt.-1.5,2,3.trans", "base.flt.12.5,0,0.rot",
                           "m.flt.10000000.25,0,0.doubletrans", "model.flt.2.5.scale",
                           "0.01,0.5,0.proc", "a..,.,..b.x", "1e39,nan,-0x1p3.rot",
                           "m.flt.1,2e+3,4x.rot", "0x1,.5,5e-50..proc", "cell.dt0.2.scale",
                           "cell.dt0.90,0,0.rot", "f.dxf.-.5,0,0.trans", "f.dxf.+.5.scale"};
    for (const char *n : names) {
        const std::string s(n);
        for (size_t len = 0; len <= s.size(); len++)
            pseudotest::nameFuzzOne((const uint8_t *)s.data(), len);
    }
}
