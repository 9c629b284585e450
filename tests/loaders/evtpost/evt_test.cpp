// The evt loader: files packed big-endian with numpy give terrain nodes
// whose LOD, vertex, face and colour arrays equal numpy's reading of the
// same bytes; the clip-ring environment; damaged files, each refused with
// its message at no more cost than loading the sound file a hundred times.
#include <ztdplugins.h>
#include <ztASD.h>
#include <ztdu.h>

#include "loaders/cliprings.h"
#include "loaders/evtpost/evtpost.h"
#include "loaders/plugins/plugins.h"
#include "loaders/toolkit.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

using namespace evtposttest;
using zttest::NotifyCapture;

namespace {

std::string word(int32_t v)
{
    std::string out;
    for (int s = 24; s >= 0; s -= 8)
        out.push_back((char)((uint32_t)v >> s));
    return out;
}

int32_t wordAt(const std::string &data, size_t at)
{
    uint32_t w = 0;
    for (int i = 0; i < 4; i++)
        w = w << 8 | (unsigned char)data[at + (size_t)i];
    return (int32_t)w;
}

void put(std::string &data, size_t at, int32_t v) { data.replace(at, 4, word(v)); }

// Byte offsets of the counts of an evt file.
struct Counts {
    size_t lods, verts, discard, faces, base, firstFace;
    explicit Counts(const std::string &d)
    {
        lods = 0;
        verts = 4 + 8 * (size_t)wordAt(d, lods);
        discard = verts + 4 + 24 * (size_t)wordAt(d, verts);
        faces = discard + 4 + 24 * (size_t)wordAt(d, discard);
        base = faces + 4;
        firstFace = base + 4;
    }
};

} // namespace

TEST(Evt, FilesGiveTheArraysNumpyReads)
{
    loadertest::configure();
    zttest::TempDir dir;
    oracle("evt " + dir.dir());
    // mesh: two base faces split in four; regen: ranges regenerated from
    // a first switch range of 0; keep: 0.05 kept; deep: a chain of 14
    // levels, whose levels 12 and 13 take colour record 12.
    const struct {
        const char *name, *out;
    } files[] = {{"mesh", "numverts 9\nnumfaces 10 numfaces0 2\n"},
                 {"regen", "numverts 9\nnumfaces 10 numfaces0 2\n"},
                 {"keep", "numverts 9\nnumfaces 10 numfaces0 2\n"},
                 {"deep", "numverts 3\nnumfaces 14 numfaces0 1\n"}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        NotifyCapture cap(ZT_NFY_WARN);
        std::string out;
        ztNode *asd = loadQuietly(ztdLoadFile_evt, dir.path(std::string(f.name) + ".evt"), &out);
        EXPECT_EQ(out, f.out);
        ASSERT_NE(asd, nullptr);
        EXPECT_TRUE(ztIsOfType(asd, ztGetASDClassType()));
        EXPECT_EQ(dumpTerrain(asd), slurp(dir.path(std::string(f.name) + ".want")));
        EXPECT_EQ(ztGetASDMorphAttrs((ztASD *)asd), ZTASD_COLORS);
        EXPECT_EQ(ztGetASDNumClipRings((ztASD *)asd), 0);
        EXPECT_TRUE(cap.lines().empty()) << cap.lines()[0];
        ztDelete(asd);
    }
    // The database-utility library finds the plug-in by extension.
    ztNode *asd = loadQuietly(ztdLoadFile, dir.path("mesh.evt"));
    ASSERT_NE(asd, nullptr);
    EXPECT_EQ(dumpTerrain(asd), slurp(dir.path("mesh.want")));
    ztDelete(asd);
}

// _ZTASD_CLIPRINGS read as the OpenFlight loader's terrain set-up reads
// it.
TEST(Evt, ClipRingEnvironment)
{
    loadertest::configure();
    zttest::TempDir dir;
    oracle("evt " + dir.dir());
    const int levels = 2;
    for (const loadertest::ClipRingCase &c : loadertest::kClipRingCases) {
        SCOPED_TRACE(loadertest::setClipRings(c));
        NotifyCapture cap(ZT_NFY_WARN);
        ztNode *asd = loadQuietly(ztdLoadFile_evt, dir.path("mesh.evt"));
        ASSERT_NE(asd, nullptr);
        EXPECT_EQ(ztGetASDNumClipRings((ztASD *)asd), c.rings < 0 ? levels : c.rings);
        EXPECT_EQ(cap.lines().size(), c.warns ? 1u : 0u);
        EXPECT_EQ(cap.linesWith({"_ZTASD_CLIPRINGS"}, ZT_NFY_WARN).size(), c.warns ? 1u : 0u);
        ztDelete(asd);
    }
    unsetenv("_ZTASD_CLIPRINGS");
}

TEST(Evt, DamagedFilesAreRefusedWithTheirMessage)
{
    loadertest::configure();
    zttest::TempDir dir;
    oracle("evt " + dir.dir());
    const std::string good = slurp(dir.path("mesh.evt"));
    const Counts at(good);
    const std::string path = dir.path("bad.evt");
    struct Case {
        const char *name;
        std::string data;
        std::string message; // %s: the file
    };
    auto with = [&](size_t offset, int32_t v) {
        std::string d = good;
        put(d, offset, v);
        return d;
    };
    const size_t face2 = at.firstFace + 19 * 4 * 2;
    std::vector<Case> cases = {
        {"empty", "", "2/5 ztdLoadFile_evt: %s ends inside the LOD count"},
        {"negative LOD count", with(at.lods, -1),
         "2/5 ztdLoadFile_evt: LOD count -1 does not fit in %s"},
        {"LOD count past the limit", with(at.lods, 51),
         "2/5 ztdLoadFile_evt: %s: LOD count 51 is above the terrain's 50"},
        {"lying LOD count", with(at.lods, 0x10000000),
         "2/5 ztdLoadFile_evt: %s: LOD count 268435456 is above the terrain's 50"},
        {"negative vertex count", with(at.verts, -5),
         "2/5 ztdLoadFile_evt: vertex count -5 does not fit in %s"},
        {"huge vertex count", with(at.verts, 0x7fffffff),
         "2/5 ztdLoadFile_evt: vertex count 2147483647 does not fit in %s"},
        {"negative unused count", with(at.discard, INT32_MIN),
         "2/5 ztdLoadFile_evt: count of unused vectors -2147483648 does not fit in %s"},
        {"lying face count", with(at.faces, 11),
         "2/5 ztdLoadFile_evt: face count 11 does not fit in %s"},
        {"negative face count", with(at.faces, -1),
         "2/5 ztdLoadFile_evt: face count -1 does not fit in %s"},
        {"no faces", with(at.faces, 0).substr(0, at.firstFace),
         "2/5 ztdLoadFile_evt: %s holds no faces"},
        {"corner past the vertices", with(face2 + 8, 9),
         "2/1 ztTerrain: face 2 vert[0] 9 is not in 0 to 8; the terrain is refused."},
        {"base count past the faces", with(at.base, 11),
         "2/1 ztTerrain: base face count 11 is not in 1 to 10; the terrain is refused."},
        {"child before its parent", with(face2 - 19 * 4 + 14 * 4, 0),
         "2/1 ztTerrain: face 1 child[0] 0 is not -1 or in 2 to 9; the terrain is refused."},
        {"negative level", with(at.firstFace, -3),
         "2/1 ztTerrain: face 0 level -3 is not in 0 to 49; the terrain is refused."},
    };
    // Cut inside every item: inside a count the read comes short, inside
    // an array the count before it does not fit.
    const struct {
        size_t end;
        const char *message;
    } cuts[] = {{at.lods + 3, "ends inside the LOD count"},
                {at.verts - 1, "LOD count 2 does not fit in"},
                {at.verts + 2, "ends inside the vertex count"},
                {at.discard - 40, "vertex count 9 does not fit in"},
                {at.discard + 2, "ends inside the count of unused vectors"},
                {at.faces - 1, "count of unused vectors 2 does not fit in"},
                {at.faces + 2, "ends inside the face count"},
                {at.base + 1, "ends inside the base face count"},
                {good.size() - 1, "face count 10 does not fit in"}};
    for (const auto &c : cuts) {
        const bool short_ = strncmp(c.message, "ends", 4) == 0;
        cases.push_back({c.message, good.substr(0, c.end),
                         std::string("2/5 ztdLoadFile_evt: ") +
                             (short_ ? std::string("%s ") + c.message : std::string(c.message) + " %s")});
    }
    // Each within the work of a hundred loads of the sound file.
    const zttest::Work within = loadCost(ztdLoadFile_evt, dir.path("mesh.evt"), 100);
    for (const Case &c : cases)
        EXPECT_EQ(refused(ztdLoadFile_evt, path, c.data, c.message, within), "") << c.name;
    // A file that cannot be opened, or a folder: its one Warning, and
    // nothing written past the handler.
    ASSERT_EQ(mkdir(dir.path("folder.evt").c_str(), 0755), 0);
    for (const char *name : {"none.evt", "folder.evt"}) {
        NotifyCapture cap(ZT_NFY_INFO);
        std::string out, err;
        EXPECT_EQ(loadQuietly(ztdLoadFile_evt, dir.path(name), &out, &err), nullptr);
        EXPECT_EQ(out + err, "");
        EXPECT_EQ(cap.lines(ZT_NFY_INFO),
                  std::vector<std::string>{"2/2 can't open inputfile " + dir.path(name)});
    }
}

TEST(Evt, CutAndOverwrittenWordsThroughTheFuzzTarget)
{
    loadertest::configure();
    zttest::TempDir dir;
    oracle("evt " + dir.dir());
    for (const char *name : {"mesh.evt", "deep.evt"})
        EXPECT_EQ(damagedOverIntact("evt", slurp(dir.path(name)), SIZE_MAX, 4), "") << name;
}
