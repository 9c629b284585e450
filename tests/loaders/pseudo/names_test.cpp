// The pseudo-loaders' file names: numbers and base names read as each
// entry reads them, and damaged names through the entries, each with its
// warning and NULL.
#include "loaders/pseudo/pseudo.h"
#include "loaders/toolkit.h"
#include "support/notifycapture.h"

#include "common/pseudoname.h"

#include <ztGroup.h>
#include <ztdplugins.h>
#include <ztdu.h>

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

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
        // The base name ends in a digit right before the numbers.
        {"tile7.0,0,0.trans", 3, false, false, "", {0, 0, 0}},
        {"tile7.flt.1,2,3.trans", 3, false, true, "tile7.flt", {1, 2, 3}},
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
                           "m.flt.1,2e+3,4x.rot", "0x1,.5,5e-50..proc"};
    for (const char *n : names) {
        const std::string s(n);
        for (size_t len = 0; len <= s.size(); len++)
            pseudotest::nameFuzzOne((const uint8_t *)s.data(), len);
    }
}
