// The palettes of OpenFlight files: colours decoded by revision over every
// palette size (against a numpy evaluation and OpenSceneGraph's reader),
// materials, textures, texture mappings, sounds and light sources, the
// colour cache, and damaged palette records.
#include "flt_files.h"
#include "flt_peer.h"
#include "flt_palettes.h"
#include "stream/stream.h"
#include "vkfile.h"

#include "../toolkit.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <ztLightSource.h>
#include <ztMemory.h>

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using flttest::Bytes;
using flttest::Rec;
using flttest::run;
using flttest::writeFile;
using zttest::NotifyCapture;

namespace {

std::vector<std::vector<float>> rows(const std::string &text, const std::string &tag)
{
    std::vector<std::vector<float>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string word;
        if (!tag.empty()) {
            l >> word;
            if (word != tag)
                continue;
        }
        std::vector<float> v;
        float x;
        while (l >> x)
            v.push_back(x);
        out.push_back(v);
    }
    return out;
}

// A colour palette of the given length with distinct colours.
Rec colourPalette(int length)
{
    Rec r(32, length);
    if (length == 532) {
        for (int k = 0; k < 32; k++)
            r.u16(4 + 6 * k, k * 8).u16(6 + 6 * k, 255 - k * 8).u16(8 + 6 * k, (k * 37) % 256);
        for (int e = 0; e < 56; e++)
            r.u16(196 + 6 * e, (e * 5) % 256)
                .u16(198 + 6 * e, (e * 11) % 256)
                .u16(200 + 6 * e, (e * 23) % 256);
    } else {
        for (int k = 0; 132 + 4 * k + 4 <= length; k++)
            r.u32(132 + 4 * k, 0xc8000000u | (k * 3 % 256) << 16 | (k * 7 % 256) << 8 |
                                   (k * 13 % 256));
    }
    return r;
}

// A face of colour index `index` (the 16-bit field at 20 for the older
// revisions, the 32-bit one at 68 for the newer), with its vertices.
std::vector<Rec> face(uint32_t index)
{
    Rec f(5, 80);
    f.put(4, 0x66000000, 4).u16(20, index & 0xffff).u16(28, 0xffff).u16(30, 0xffff);
    f.u16(64, 0xffff).u32(68, index);
    return {f, Rec(10, 4), Rec(72, 16).u32(4, 8).u32(8, 48).u32(12, 88), Rec(11, 4)};
}

// A file of the given revision: header, palettes, three vertices, and one
// face per colour index.
Bytes file(int revision, const std::vector<Rec> &palettes, const std::vector<uint32_t> &indices)
{
    std::vector<Rec> recs{Rec(1, 324).u32(12, revision).u32(16, 1)};
    recs.insert(recs.end(), palettes.begin(), palettes.end());
    recs.push_back(Rec(67, 8).u32(4, 8 + 40 * 3));
    const double xy[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (const auto &v : xy)
        recs.push_back(Rec(68, 40).u16(6, 0x2000).f64(8, v[0]).f64(16, v[1]));
    recs.push_back(Rec(10, 4));
    for (uint32_t i : indices) {
        std::vector<Rec> f = face(i);
        recs.insert(recs.end(), f.begin(), f.end());
    }
    recs.push_back(Rec(11, 4));
    return flttest::join(recs);
}

// A file read and converted with its palettes installed; the records are
// freed with it.
struct Installed {
    uint8_t *image = NULL;
    long long size = -1;
    VkFile *file = NULL;
    Installed(const std::string &path, VkFile *parent = NULL)
    {
        NotifyCapture quiet(ZT_NFY_FATAL);
        image = loadFltFile(path.c_str(), &size);
        if (image != NULL)
            file = flttest::installPalettes(image, size, path.c_str(), parent);
    }
    ~Installed()
    {
        if (parent == NULL)
            vkFreeFiles();
        if (image != NULL)
            ztFree(image);
    }
    VkFile *parent = NULL;
};

::testing::AssertionResult near(const std::vector<float> &a, const std::vector<float> &b,
                                size_t n, float tol)
{
    if (a.size() < n || b.size() < n)
        return ::testing::AssertionFailure() << "short row";
    for (size_t i = 0; i < n; i++)
        if (!(fabsf(a[i] - b[i]) <= tol * fmaxf(1.0f, fabsf(b[i]))))
            return ::testing::AssertionFailure()
                   << "component " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

const std::vector<uint32_t> kIndices = {
    0,     1,     127,   128,   129,   4095,  4096,  4096 + 55, 4096 + 56, 12799, 12800,
    65407, 65535, 65665, 98304, 131071, 131072, 0xffffffffu};

} // namespace

// Every revision over every palette size: the decoded colour of each face
// equals numpy's evaluation, and OpenSceneGraph's reader gives the same
// colours where it reads the palette the same way (revisions from 1420 on,
// over the 4-byte layouts; it reads 1400 and 1419 palettes as 4-byte
// colours too, and a 532-byte record's bytes in file order; it takes
// 16-bit indices as signed). A colour
// beyond the palette is white, reported once per file.
TEST(FltPalette, ColourDecodingByRevisionAndSize)
{
    loadertest::configure();
    zttest::TempDir dir;
    for (int revision : {1400, 1419, 1420, 1509, 1510, 1610}) {
        for (int length : {532, 2180, 4228}) {
            SCOPED_TRACE("revision " + std::to_string(revision) + ", palette " +
                         std::to_string(length));
            const std::string path = dir.path("c.flt");
            writeFile(path, file(revision, {colourPalette(length)}, kIndices));
            std::string args;
            for (uint32_t i : kIndices)
                args += " " + std::to_string(i);
            for (int mono : {0, 1}) {
                const auto oracle = rows(run("/usr/bin/python3 " ZT_TEST_PALETTE_ORACLE " " +
                                             path + " " + std::to_string(mono) + args),
                                         "");
                ASSERT_EQ(oracle.size(), kIndices.size());
                ztdConverterMode_flt(ZTFLT_MONOCHROME, mono);
                Installed in(path);
                ASSERT_NE(in.file, nullptr);
                NotifyCapture cap(ZT_NFY_DEBUG);
                std::vector<std::vector<float>> mine;
                for (size_t i = 0; i < kIndices.size(); i++) {
                    float rgba[4];
                    vkConvColor(rgba, 0, kIndices[i], 0.5f);
                    EXPECT_EQ(rgba[3], 0.5f);
                    EXPECT_TRUE(near(std::vector<float>(rgba, rgba + 3), oracle[i], 3, 1e-6f))
                        << "index " << kIndices[i] << (mono ? " monochrome" : "");
                    mine.push_back(std::vector<float>(rgba, rgba + 4));
                }
                // Every palette here misses some index of the list but the
                // 2180-byte one read by 16-bit indices.
                const bool beyond = !(length != 532 && revision >= 1420 && revision <= 1509);
                EXPECT_EQ(cap.linesWith({"beyond the colour palette"}).size(), beyond ? 1u : 0u);
                if (mono || revision < 1420 || length == 532)
                    continue;
                // The peer takes a 16-bit index as signed (32768 and above
                // give white), and joins faces of equal colour: it reads a
                // file of the other indices, compared as sorted lists.
                std::vector<uint32_t> same;
                std::vector<std::vector<float>> expect;
                for (size_t i = 0; i < kIndices.size(); i++)
                    if (revision >= 1510 || !(kIndices[i] & 0x8000u)) {
                        same.push_back(kIndices[i]);
                        expect.push_back({mine[i][0], mine[i][1], mine[i][2]});
                    }
                const std::string peerPath = dir.path("peer.flt");
                writeFile(peerPath, file(revision, {colourPalette(length)}, same));
                auto peer = rows(run(ZT_PEER_ENV ZT_READ_FLT_OSG " " + peerPath + " 2>/dev/null"), "geom");
                ASSERT_EQ(peer.size(), same.size());
                for (auto &p : peer)
                    p.resize(3);
                std::sort(peer.begin(), peer.end());
                std::sort(expect.begin(), expect.end());
                for (size_t i = 0; i < same.size(); i++)
                    EXPECT_TRUE(near(expect[i], peer[i], 3, 1e-6f)) << "colour " << i;
            }
        }
    }
    ztdConverterMode_flt(ZTFLT_MONOCHROME, 0);
}

// The decoders meet at 1419/1420 and 1509/1510; 4095 is colour 31 at
// full intensity and 4096 the first fixed-intensity colour in a 1400 file.
TEST(FltPalette, ColourEdges)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::string path = dir.path("e.flt");
    writeFile(path, file(1400, {colourPalette(532)}, {}));
    Installed in(path);
    float rgb[3];
    ASSERT_TRUE(in.file->colorFunc(fltRecord::at(in.file->colorTable, 0), 4095, rgb));
    EXPECT_FLOAT_EQ(rgb[0], 31 * 8 * 127 / 32385.0f);
    EXPECT_FLOAT_EQ(rgb[1], (255 - 31 * 8) * 127 / 32385.0f);
    ASSERT_TRUE(in.file->colorFunc(fltRecord::at(in.file->colorTable, 0), 4096, rgb));
    EXPECT_FLOAT_EQ(rgb[0], 0.0f);
    ASSERT_TRUE(in.file->colorFunc(fltRecord::at(in.file->colorTable, 0), 4097, rgb));
    EXPECT_FLOAT_EQ(rgb[1], 11 / 255.0f);
    EXPECT_EQ(in.file->colorFunc, convColorFrom14_1);

    for (auto c : {std::make_pair(1419, convColorFrom14_1), std::make_pair(1420, convColorFrom14_2),
                   std::make_pair(1509, convColorFrom14_2), std::make_pair(1510, convColorFrom15_1)}) {
        writeFile(path, file(c.first, {colourPalette(4228)}, {}));
        Installed f(path);
        EXPECT_EQ(f.file->colorFunc, c.second) << c.first;
    }
}

// The same index twice decodes once (the palette changed in between is not
// read again); a palette installed anew, and every load's end, clear the
// cache, so a later image at the same address gives its own colours.
TEST(FltPalette, ColourCache)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::string path = dir.path("k.flt");
    writeFile(path, file(1610, {colourPalette(4228)}, {}));
    Installed in(path);
    float a[4], b[4];
    vkConvColor(a, 0, 129, 1.0f);
    uint8_t *entry = const_cast<uint8_t *>(in.file->colorTable) + 132 + 4;
    const uint32_t white = 0xffffffffu;
    memcpy(entry, &white, 4);
    vkConvColor(b, 0, 129, 1.0f);
    EXPECT_EQ(memcmp(a, b, sizeof a), 0) << "decoded again";
    vkConvColorTable(in.file->colorTable);
    vkConvColor(b, 0, 129, 1.0f);
    EXPECT_FLOAT_EQ(b[0], 1.0f / 127);

    const uint8_t *table = in.file->colorTable;
    vkConvColor(a, 0, 129, 1.0f);
    vkFreeFiles();
    // The same record address, other colours, the next load's file.
    const uint32_t grey = 0xff808080u;
    memcpy(entry, &grey, 4);
    VkFile *f = vkNewFile("again", NULL);
    f->revision = 1610;
    CurVkFile = f;
    vkConvColorTable(table);
    vkConvColor(b, 0, 129, 1.0f);
    EXPECT_FLOAT_EQ(b[0], 128 / 255.0f / 127);
}

// Packed colours, the packing helpers and a file without a palette.
TEST(FltPalette, PackedAndNoPalette)
{
    loadertest::configure();
    float c[4];
    packed2rgba(c, 0x80402010u);
    EXPECT_FLOAT_EQ(c[0], 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(c[1], 0x20 / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 0x40 / 255.0f);
    EXPECT_FLOAT_EQ(c[3], 0x80 / 255.0f);
    EXPECT_EQ(rgb2packed(c), 0xff402010u);
    const float wild[3] = {2.0f, -1.0f, NAN};
    EXPECT_EQ(rgb2packed(wild), 0xff0000ffu);
    vkConvColor(c, 1, 0x7f0000ffu, 0.25f);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[3], 127 / 255.0f);

    VkFile *f = vkNewFile("bare.flt", NULL);
    CurVkFile = f;
    NotifyCapture cap(ZT_NFY_DEBUG);
    vkConvColor(c, 0, 129, 0.25f);
    vkConvColor(c, 0, 7, 0.25f);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[3], 0.25f);
    EXPECT_EQ(cap.linesWith({"without a colour palette"}),
              std::vector<std::string>{
                  "3/5   colour index 129 used without a colour palette in bare.flt, using white"});
    vkFreeFiles();
}

namespace {

Rec material(int index, float base)
{
    Rec m(113, 84);
    m.u32(4, index);
    for (int i = 0; i < 12; i++)
        m.f32(24 + 4 * i, base + 0.01f * i);
    m.f32(72, 40.0f + index).f32(76, 0.75f);
    return m;
}

Rec texture(int length, int pattern, const std::string &name)
{
    Rec t(64, length);
    for (size_t i = 0; i < name.size(); i++)
        t.b[4 + i] = (uint8_t)name[i];
    t.u32(length == 96 ? 84 : 204, pattern);
    return t;
}

} // namespace

// Material palette records are found by index (the record at that position
// first, else the first with the index); the old table by position below
// 64; missing ones give the four notices, -1 nothing; monochrome converts
// the colours in place.
TEST(FltPalette, Materials)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::string path = dir.path("m.flt");
    writeFile(path, file(1610, {material(0, 0.1f), material(5, 0.2f), material(2, 0.3f)}, {}));
    {
        Installed in(path);
        const float *m = fltGetMaterial(in.file, 2);
        ASSERT_NE(m, nullptr);
        EXPECT_FLOAT_EQ(m[0], 0.3f);
        EXPECT_FLOAT_EQ(m[11], 0.3f + 0.11f);
        EXPECT_FLOAT_EQ(m[12], 42.0f);
        EXPECT_FLOAT_EQ(m[13], 0.75f);
        EXPECT_FLOAT_EQ(fltGetMaterial(in.file, 5)[0], 0.2f);
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_EQ(fltGetMaterial(in.file, -1), nullptr);
        EXPECT_TRUE(cap.messages().empty());
        EXPECT_EQ(fltGetMaterial(in.file, 1), nullptr);
        EXPECT_EQ(cap.lines(ZT_NFY_NOTICE),
                  (std::vector<std::string>{"3/4   material indexing missing palette member",
                                            "3/-1     file    : " + path,
                                            "3/-1     use-file: " + path,
                                            "3/-1     material index 1"}));
    }
    // The old table, in a file of an older revision, and monochrome.
    Rec table(66, 11780);
    for (int e = 0; e < 64; e++)
        for (int i = 0; i < 14; i++)
            table.f32(4 + 184 * e + 4 * i, (float)e + 0.01f * i);
    writeFile(path, file(1500, {table, material(0, 0.5f)}, {}));
    ztdConverterMode_flt(ZTFLT_MONOCHROME, 1);
    {
        Installed in(path);
        const float *m = fltGetMaterial(in.file, 63);
        ASSERT_NE(m, nullptr);
        const float y = 0.3f * 63.03f + 0.59f * 63.04f + 0.11f * 63.05f;
        EXPECT_NEAR(m[3], y, 1e-4);
        EXPECT_NEAR(m[5], y, 1e-4);
        EXPECT_FLOAT_EQ(m[12], 63.12f);
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_EQ(fltGetMaterial(in.file, 64), nullptr);
        EXPECT_TRUE(cap.has("    material index 64"));
    }
    ztdConverterMode_flt(ZTFLT_MONOCHROME, 0);
}

// Texture palette records of both layouts are read by their length; a
// name that fills its field is bounded by it; the first of two records
// with one pattern index is found; the cache keeps the first entry of a
// slot, takes a path longer than 255 characters as not found, and the
// texture mappings are searched by index.
TEST(FltPalette, TexturesAndMappings)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::string path = dir.path("t.flt");
    Rec map(112, 168);
    map.u32(8, 3).u32(32, 4);
    writeFile(path, file(1400, {texture(96, 7, "old.rgb"), texture(216, 9, std::string(200, 'n')),
                                texture(96, 7, "second.rgb"), texture(96, 2, std::string(80, 'o')),
                                map},
                         {}));
    Installed in(path);
    EXPECT_STREQ(fltGetTexRefFile(in.file, 7), "old.rgb");
    EXPECT_EQ(std::string(fltGetTexRefFile(in.file, 9)), std::string(200, 'n'));
    EXPECT_EQ(std::string(fltGetTexRefFile(in.file, 2)), std::string(80, 'o'));
    EXPECT_EQ(FindTextureRefIndex(in.file, 2), 3);
    NotifyCapture cap(ZT_NFY_DEBUG);
    EXPECT_EQ(fltGetTexRefFile(in.file, 8), nullptr);
    EXPECT_TRUE(cap.has("  texture indexing missing palette member"));
    EXPECT_TRUE(cap.has("    texture index 8"));

    EXPECT_EQ(fltGetCacheTexEntry(in.file, 7), nullptr);
    std::vector<uint8_t> attr(1592, 0x5a);
    fltCacheTexEntry(in.file, 7, "/data/old.rgb", attr.data());
    cap.clear();
    fltCacheTexEntry(in.file, 7, "/other/old.rgb", NULL);
    EXPECT_EQ(cap.lines(ZT_NFY_NOTICE),
              (std::vector<std::string>{"3/4   duplicate texture path cache hit",
                                        "3/-1     file    : " + path,
                                        "3/-1     use-file: " + path,
                                        "3/-1     texture index 7, hit 0"}));
    vkTexCacheEntry *e = fltGetCacheTexEntry(in.file, 7);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->path, "/data/old.rgb");
    EXPECT_EQ(memcmp(e->attr, attr.data(), attr.size()), 0);
    fltCacheTexEntry(in.file, 2, std::string(256, 'p').c_str(), NULL);
    e = fltGetCacheTexEntry(in.file, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->path, VK_TEXTURE_NOTFOUND);
    EXPECT_EQ(e->attr, nullptr);
    fltCacheTexEntry(in.file, 9, std::string(255, 'q').c_str(), NULL);
    EXPECT_EQ(strlen(fltGetCacheTexEntry(in.file, 9)->path), 255u);
    fltCacheTexEntry(in.file, 8, "/absent", NULL);
    EXPECT_EQ(fltGetCacheTexEntry(in.file, 8), nullptr);

    const uint8_t *m = fltFindTexMap(in.file, 3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(fltRecord::at(m, 0).get<int32_t>(32, 0), 4);
    cap.clear();
    EXPECT_EQ(fltFindTexMap(in.file, -1), nullptr);
    EXPECT_TRUE(cap.messages().empty());
    EXPECT_EQ(fltFindTexMap(in.file, 4), nullptr);
    EXPECT_TRUE(cap.has("  tex. map indexing missing palette member"));
}

namespace {

Rec lightPalette(int index, int type)
{
    Rec p(102, 240);
    p.u32(4, index);
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < 4; i++)
            p.f32(40 + 16 * c + 4 * i, 0.1f * (c + 1) + 0.01f * i);
    p.u32(88, type).f32(132, 2.5f).f32(136, 30.0f);
    return p;
}

Rec lightSource(int index, uint32_t flags, float yaw, float pitch)
{
    Rec l(101, 64);
    l.b[4] = 'L';
    l.u32(16, index).u32(24, flags).f64(32, 1.0).f64(40, 2.0).f64(48, 3.0);
    l.f32(56, yaw).f32(60, pitch);
    return l;
}

// What the peer's light row says in this toolkit's terms: it keeps an
// infinite light's direction apart from its position (here the position,
// with w 0), and a light that is no spot keeps no cone (left out).
std::vector<float> peerLight(std::vector<float> row)
{
    if (row[12] == 0.0f)
        std::copy(row.begin() + 13, row.begin() + 16, row.begin() + 9);
    if (row[17] == 180.0f)
        row.resize(13);
    return row;
}

// Colours, position, spot direction and cone of a light source.
std::vector<float> lightRow(ztLightSource *ls)
{
    std::vector<float> row;
    for (int which : {ZTLT_AMBIENT, ZTLT_DIFFUSE, ZTLT_SPECULAR}) {
        float c[3];
        ztGetLSourceColor(ls, which, &c[0], &c[1], &c[2]);
        row.insert(row.end(), c, c + 3);
    }
    float p[4], d[3], cone[2];
    ztGetLSourcePos(ls, &p[0], &p[1], &p[2], &p[3]);
    ztGetSpotLSourceDir(ls, &d[0], &d[1], &d[2]);
    ztGetSpotLSourceCone(ls, &cone[0], &cone[1]);
    row.insert(row.end(), p, p + 4);
    row.insert(row.end(), d, d + 3);
    row.insert(row.end(), cone, cone + 2);
    return row;
}


} // namespace

// Light sources from their palette entries: colours, position, direction
// and spot cone as OpenSceneGraph's reader makes them; a missing entry
// gives a default light, off when the record's enabled flag is clear.
TEST(FltPalette, LightSources)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::string path = dir.path("l.flt");
    const std::vector<Rec> lights{lightSource(1, 0x80000000u, 30.0f, 20.0f),
                                  lightSource(2, 0xc0000000u, -45.0f, 10.0f),
                                  lightSource(3, 0x80000000u, 90.0f, -30.0f)};
    std::vector<Rec> recs{Rec(1, 324).u32(12, 1610).u32(16, 1), lightPalette(1, 0),
                          lightPalette(2, 1), lightPalette(3, 2), Rec(10, 4)};
    recs.insert(recs.end(), lights.begin(), lights.end());
    recs.push_back(Rec(11, 4));
    writeFile(path, flttest::join(recs));
    const auto peer = rows(run(ZT_PEER_ENV ZT_READ_FLT_OSG " " + path + " 2>/dev/null"), "light");
    ASSERT_EQ(peer.size(), 3u);
    Installed in(path);
    ASSERT_NE(in.file, nullptr);
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE("light " + std::to_string(i + 1));
        ztLightSource *ls = vkMakeLSource(in.file, in.image + 324 + 3 * 240 + 4 + 64 * i);
        ASSERT_NE(ls, nullptr);
        const std::vector<float> expect = peerLight(peer[i]);
        EXPECT_EQ(expect.size(), i == 2 ? 18u : 13u);
        EXPECT_TRUE(near(lightRow(ls), expect, expect.size(), 1e-5f));
        EXPECT_EQ(ztIsLSourceOn(ls), 1);
    }
    const uint8_t *second = in.image + 324 + 3 * 240 + 4 + 64;
    vkLightSrcCb *cb = vkSetLIGHTSRCcb(second, NULL);
    EXPECT_EQ(cb->paletteIndex, 2);
    EXPECT_EQ(cb->global, 1);
    EXPECT_EQ(cb->scs, nullptr);
    ztFree(cb);

    Rec lost = lightSource(9, 0, 0, 0);
    ASSERT_EQ(fltConvertImage(lost.b.data(), lost.b.size(), NULL), 1);
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztLightSource *def = vkMakeLSource(in.file, lost.b.data());
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(ztIsLSourceOn(def), 0);
    EXPECT_EQ(cap.lines(ZT_NFY_NOTICE),
              (std::vector<std::string>{"3/4   light source indexing missing palette member",
                                        "3/-1     creating default light for L"}));
}


// Files OpenSceneGraph's writer made (versions 15.7, 15.8 and 16.1): the
// materials its faces name, the texture file of the textured face and the
// light sources equal what its reader makes of the same file.
TEST(FltPalette, PeerWrittenPalettes)
{
    loadertest::configure();
    zttest::TempDir dir;
    for (const char *version : {"15.7", "15.8", "16.1"}) {
        SCOPED_TRACE(version);
        const std::string path = dir.path(std::string("p") + version + ".flt");
        ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " " + version +
                          " palettes >/dev/null 2>&1")
                             .c_str()),
                  0);
        const std::string peerText = run(ZT_PEER_ENV ZT_READ_FLT_OSG " " + path + " 2>/dev/null");
        Installed in(path);
        ASSERT_NE(in.file, nullptr);
        std::vector<std::vector<float>> materials, lights;
        std::vector<std::string> textures;
        for (long long at = 0; at < in.size;) {
            const fltRecord r = fltRecord::at(in.image, (size_t)at);
            if (r.opcode == 5) {
                const float *m = fltGetMaterial(in.file, r.get<int16_t>(30, -1));
                if (m != NULL)
                    materials.push_back(std::vector<float>(m, m + 14));
                const int tex = r.get<int16_t>(28, -1);
                if (tex >= 0)
                    textures.push_back(fltGetTexRefFile(in.file, tex));
            } else if (r.opcode == 101) {
                ztLightSource *ls = vkMakeLSource(in.file, in.image + at);
                ASSERT_NE(ls, nullptr);
                lights.push_back(lightRow(ls));
            }
            at += r.length;
        }
        auto peerMaterials = rows(peerText, "material");
        auto peerLights = rows(peerText, "light");
        ASSERT_EQ(materials.size(), 3u);
        ASSERT_EQ(peerMaterials.size(), 3u);
        std::sort(materials.begin(), materials.end());
        std::sort(peerMaterials.begin(), peerMaterials.end());
        for (size_t i = 0; i < 3; i++)
            EXPECT_TRUE(near(materials[i], peerMaterials[i], 14, 1e-6f)) << "material " << i;
        ASSERT_EQ(lights.size(), 2u);
        ASSERT_EQ(peerLights.size(), 2u);
        for (size_t i = 0; i < 2; i++) {
            const std::vector<float> expect = peerLight(peerLights[i]);
            EXPECT_TRUE(near(lights[i], expect, expect.size(), 1e-5f)) << "light " << i;
        }
        ASSERT_EQ(textures.size(), 1u);
        EXPECT_NE(peerText.find("texture " + textures[0] + "\n"), std::string::npos)
            << textures[0];
    }
}

int fltFuzzOne(const uint8_t *data, size_t size);

// A file with every kind of palette (colours, materials, textures of both
// layouts, a texture mapping, light sources, a sound palette), cut at every
// byte and with every byte corrupted in three ways, through the fuzz
// target, which installs and looks up every palette it meets: under the
// sanitizers, no read leaves a record and every refusal frees what it took.
TEST(FltPalette, DamagedPaletteFiles)
{
    Rec sound(93, 32 + 24);
    sound.u32(4, 1).u32(8, 2).u32(12, 2).u32(16, 16);
    sound.u32(32, 20).u32(40, 8).u32(44, 5);
    Rec data(93, 12 + 16);
    data.u32(4, 2).u32(8, 16);
    memcpy(&data.b[12], "a.wav\0\0\0bb.aif\0\0", 16);
    const std::vector<Rec> recs{
        colourPalette(2180), material(1, 0.5f), texture(96, 3, "t.rgb"), texture(216, 4, "u.rgb"),
        Rec(112, 168).u32(8, 0), lightPalette(1, 2), sound, data};
    Bytes raw = file(1610, recs, {129, 4096, 131072});
    const Bytes light = lightSource(1, 0x80000000u, 10.0f, 20.0f).b;
    raw.insert(raw.end(), light.begin(), light.end());
    for (size_t n = 0; n <= raw.size(); n++)
        fltFuzzOne(raw.data(), n);
    Bytes bad = raw;
    for (uint8_t pattern : {0xff, 0x80, 0x01})
        for (size_t i = 0; i < raw.size(); i++) {
            bad[i] ^= pattern;
            fltFuzzOne(bad.data(), bad.size());
            bad[i] = raw[i];
        }
}
