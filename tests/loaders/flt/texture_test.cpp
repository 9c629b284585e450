// Textures of OpenFlight faces: attribute files mapped through their
// tables, textures shared by path across files and loads, texture
// environments and generations, monochrome conversion, detail textures,
// and missing or damaged images and attribute files.
#include "flt_sharedstate.h"
#include "stream/stream.h"

#include "support/child.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <ztFilePath.h>
#include <ztGeoState.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>
#include <ztTexture.h>
#include <ztVec2.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using flttest::Bytes;
using flttest::CurrentPalette;
using flttest::MemFile;
using flttest::Rec;
using flttest::bindAndIndex;
using flttest::polyState;
using flttest::textureRecord;
using zttest::NotifyCapture;
using zttest::TempDir;

int fltAttrFuzzOne(const uint8_t *data, size_t size);

namespace {

// OpenSceneGraph's tools, built with the tests' sanitizers: its plug-in
// keeps memory to the end.
#define ZT_PEER_ENV "OSG_NOTIFY_LEVEL=FATAL ASAN_OPTIONS=detect_leaks=0 "

std::string oracle(const std::string &args)
{
    return zttest::commandOutput("/usr/bin/python3 " ZT_TEST_TEXTURE_ORACLE " " + args);
}

// The peer's writer's textured file at `path`, with an image and an
// attribute file per texture setting beside it.
::testing::AssertionResult writePeerFile(const std::string &path)
{
    if (system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " 16.1 attr >/dev/null").c_str()) != 0)
        return ::testing::AssertionFailure() << "the peer's writer failed";
    return ::testing::AssertionSuccess();
}

void writeBytes(const std::string &path, const Bytes &b)
{
    std::ofstream o(path, std::ios::binary);
    o.write((const char *)b.data(), (std::streamsize)b.size());
}

// An attribute block: big-endian 32-bit fields at the given offsets.
struct Attr {
    Bytes b = Bytes(1596, 0);
    Attr &i32(int off, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            b[(size_t)off + i] = (uint8_t)(v >> (24 - 8 * i));
        return *this;
    }
    Attr &f32(int off, float f)
    {
        uint32_t v;
        memcpy(&v, &f, 4);
        return i32(off, v);
    }
};

// An RGB image written by Pillow, with an attribute file when given.
std::string image(const TempDir &dir, const std::string &name, const Attr *attr = NULL,
                  int components = 3)
{
    const std::string path = dir.path(name);
    oracle("image " + path + " 4 4 " + std::to_string(components));
    if (attr != NULL)
        writeBytes(path + ".attr", attr->b);
    return path;
}

ztTexture *load(const std::string &path)
{
    ztTexture *t = NewTexture(path.c_str(), GetTextureAttr(path.c_str()), NULL, NULL);
    return t;
}

ztTexture *sharedTexture(int i)
{
    return static_cast<ztTexture *>(
        static_cast<fltSharedObj *>(fltGetSharedList(fltGetCurSharedPalette(), FLT_KEY_TEXTURE)->get(i))
            ->object);
}

} // namespace

// Every value of every table field maps as the tables say; values outside
// a table and "none" leave the texture's own setting.
TEST(FltTexture, AttributeTables)
{
    loadertest::configure();
    TempDir dir;
    const std::string plain = image(dir, "plain.rgb");
    ztTexture *fresh = load(plain);
    struct Field {
        const char *what;
        int offset;
        std::vector<int> table; // -1: none
        std::function<int(ztTexture *)> get;
    };
    const std::vector<Field> fields = {
        {"minification", 28,
         {0x1000, 0x4000, 0x10, 0x1010, 0x2010, 0x4010, 0x8010, -1, 0x80, 0x4800, 0x4400, 0x880,
          0x480},
         [](ztTexture *t) { return ztGetTexFilter(t, ZTTEX_MINFILTER); }},
        {"magnification", 32,
         {0x1000, 0x4000, -1, 0x80, 0x20, 0x240, 0x140, 0x4800, 0x4400, 0x880, 0x480},
         [](ztTexture *t) { return ztGetTexFilter(t, ZTTEX_MAGFILTER); }},
        {"alpha magnification", 244,
         {0x1000, 0x4000, -1, 0x80, 0x20, 0x240, 0x140, 0x4800, 0x4400, 0x880, 0x480},
         [](ztTexture *t) { return ztGetTexFilter(t, ZTTEX_MAGFILTER_B); }},
        {"colour magnification", 248,
         {0x1000, 0x4000, -1, 0x80, 0x20, 0x240, 0x140, 0x4800, 0x4400, 0x880, 0x480},
         [](ztTexture *t) { return ztGetTexFilter(t, ZTTEX_MAGFILTER_A); }},
        {"wrap s", 40, {GL_REPEAT, GL_CLAMP, 0x303},
         [](ztTexture *t) { return ztGetTexRepeat(t, GL_TEXTURE_WRAP_S); }},
        {"wrap t", 44, {GL_REPEAT, GL_CLAMP, 0x303},
         [](ztTexture *t) { return ztGetTexRepeat(t, GL_TEXTURE_WRAP_T); }},
        {"internal format", 128,
         {-1, GL_LUMINANCE12_ALPHA4, GL_LUMINANCE8_ALPHA8, GL_RGB5, GL_RGBA4,
          GL_LUMINANCE12_ALPHA12, GL_RGBA8, GL_RGBA12, GL_INTENSITY16, GL_RGB12},
         [](ztTexture *t) { return ztGetTexFormat(t, ZTTEX_INTERNAL_FORMAT); }},
        {"external format", 132, {-1, GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT},
         [](ztTexture *t) { return ztGetTexFormat(t, ZTTEX_EXTERNAL_TYPE); }},
    };
    // The table fields other than the one under test lie outside their
    // tables (the magnification filter would set the other two).
    const int offsets[] = {28, 32, 36, 40, 44, 128, 132, 244, 248};
    for (const Field &f : fields) {
        const int own = f.get(fresh);
        std::vector<int> values;
        for (int v = -1; v <= (int)f.table.size(); v++)
            values.push_back(v);
        values.push_back(0x7fffffff);
        for (int v : values) {
            Attr a;
            for (int o : offsets)
                a.i32(o, 77);
            a.i32(f.offset, (uint32_t)v);
            writeBytes(plain + ".attr", a.b);
            ztTexture *t = load(plain);
            const int want = v >= 0 && v < (int)f.table.size() && f.table[(size_t)v] != -1
                                 ? f.table[(size_t)v]
                                 : own;
            EXPECT_EQ(f.get(t), want) << f.what << " " << v;
            ztMemory::unrefDelete(t);
        }
    }
    // The wrap of both directions, then each direction's own.
    for (int v = 0; v < 3; v++) {
        Attr a;
        a.i32(36, (uint32_t)v).i32(40, 77).i32(44, 1);
        writeBytes(plain + ".attr", a.b);
        ztTexture *t = load(plain);
        const int want[3] = {GL_REPEAT, GL_CLAMP, 0x303};
        EXPECT_EQ(ztGetTexRepeat(t, GL_TEXTURE_WRAP_S), want[v]) << v;
        EXPECT_EQ(ztGetTexRepeat(t, GL_TEXTURE_WRAP_T), GL_CLAMP) << v;
        ztMemory::unrefDelete(t);
    }
    // Environments: 0 modulate, 1 blend, 2 decal, others modulate.
    const int envs[5][2] = {{0, GL_MODULATE}, {1, GL_BLEND}, {2, GL_DECAL}, {3, GL_MODULATE},
                            {-1, GL_MODULATE}};
    for (const auto &e : envs) {
        Attr a;
        a.i32(60, (uint32_t)e[0]);
        writeBytes(plain + ".attr", a.b);
        EXPECT_EQ(GetTexEnvMode(GetTextureAttr(plain.c_str())), e[1]) << e[0];
    }
    EXPECT_EQ(GetTexEnvMode(NULL), GL_MODULATE);
    ztMemory::unrefDelete(fresh);
}

// LOD-scale splines by the magnification filter's kind, and detail levels
// from the detail parameter.
TEST(FltTexture, SplinesAndDetailLevels)
{
    loadertest::configure();
    TempDir dir;
    struct Case {
        int mag;     // table index
        float lod3;  // third LOD
        int kind;    // expected spline kind, 0 none
    } cases[] = {{4, 0.0f, 2}, {4, 3.0f, 2}, {6, 3.0f, 3}, {0, 3.0f, 0}, {2, 3.0f, 0}};
    for (const Case &c : cases) {
        Attr a;
        a.i32(32, (uint32_t)c.mag).i32(172, 1).i32(244, 2).i32(248, 2);
        const float pts[4][2] = {{0.5f, 1.0f}, {1.5f, 2.0f}, {c.lod3, 3.0f}, {-1.0f, 4.0f}};
        for (int i = 0; i < 4; i++)
            a.f32(176 + 8 * i, pts[i][0]).f32(180 + 8 * i, pts[i][1]);
        a.f32(240, 0.25f);
        const std::string path = dir.path("s.rgb");
        if (c.mag == cases[0].mag && c.lod3 == cases[0].lod3)
            image(dir, "s.rgb");
        writeBytes(path + ".attr", a.b);
        ztTexture *t = load(path);
        if (c.kind != 0) {
            ztVec2 got[4];
            float clamp = 0;
            NotifyCapture quiet(ZT_NFY_FATAL);
            ztGetTexSpline(t, c.kind, got, &clamp);
            EXPECT_FLOAT_EQ(clamp, 0.25f) << c.mag;
            EXPECT_FLOAT_EQ(got[1][0], 1.5f) << c.mag;
            // Points whose LOD is not above 0 repeat the last one taken.
            const int last = c.lod3 > 0 ? 2 : 1;
            EXPECT_FLOAT_EQ(got[2][0], pts[last][0]) << c.mag;
            EXPECT_FLOAT_EQ(got[3][1], pts[last][1]) << c.mag;
        }
        ztMemory::unrefDelete(t);
    }
    const int levels[][2] = {{256, 2}, {0, 0}, {64, 0}, {100, 0}, {65, 0},
                             {63, 0}, {3, -4}, {1, -6}, {-5, -5}, {0x7fffffff, 24}};
    for (const auto &l : levels)
        EXPECT_EQ(vkDetailLevel(l[0]), l[1]) << l[0];
    Attr a;
    a.i32(340, 1).i32(352, 256);
    ztTexture *t = load(image(dir, "d.rgb", &a));
    // The texture keeps magnification levels negative.
    int level = -99;
    ztGetTexDetail(t, &level, NULL);
    EXPECT_EQ(level, -2);
    ztMemory::unrefDelete(t);
}

// Files naming one image share one texture, across files and loads;
// "//" in a path is collapsed; environments are shared by mode and blend
// colour.
TEST(FltTexture, SharedByPathAcrossFilesAndLoads)
{
    loadertest::configure();
    TempDir dir;
    Attr blend;
    blend.i32(60, 1);
    image(dir, "shared.rgb", &blend);
    CurrentPalette pal;
    ztFilePath(dir.dir().c_str());
    int first, whiteEnv;
    {
        MemFile a({textureRecord(3, dir.dir() + "//shared.rgb")}, "a.flt");
        vkPolyState p = polyState();
        p.textureIndex = 3;
        EXPECT_EQ(GetTextures(&p), 1);
        first = p.texture;
        whiteEnv = p.texEnv;
        EXPECT_STREQ(ztGetTexName(sharedTexture(first)), (dir.dir() + "/shared.rgb").c_str());
        EXPECT_STREQ(fltGetCacheTexEntry(a.file, 3)->path, (dir.dir() + "/shared.rgb").c_str());
    }
    {
        MemFile b({textureRecord(5, "shared.rgb")}, "b.flt");
        vkPolyState q = polyState();
        q.textureIndex = 5;
        q.flags |= VK_PS_COLOR2 | VK_PS_PACKED;
        q.color2 = 0xff0000ff;
        EXPECT_EQ(GetTextures(&q), 1);
        EXPECT_EQ(q.texture, first);
        const ztTexEnv *env = static_cast<const ztTexEnv *>(
            static_cast<fltSharedObj *>(fltGetSharedList(pal.palette, FLT_KEY_TEXENV)->get(q.texEnv))
                ->object);
        EXPECT_EQ(ztGetTEnvMode(env), GL_BLEND);
        float c[4];
        ztGetTEnvBlendColor(env, &c[0], &c[1], &c[2], &c[3]);
        EXPECT_FLOAT_EQ(c[0], 1.0f);
        EXPECT_FLOAT_EQ(c[1], 0.0f);
        EXPECT_NE(whiteEnv, q.texEnv);
    }
    MemFile again({textureRecord(0, "shared.rgb")}, "again.flt");
    vkPolyState r = polyState();
    r.textureIndex = 0;
    EXPECT_EQ(GetTextures(&r), 1);
    EXPECT_EQ(r.texture, first);
    EXPECT_EQ(r.texEnv, whiteEnv);
    EXPECT_EQ(fltGetSharedList(pal.palette, FLT_KEY_TEXTURE)->getNum(), 1);
    // Faces with that texture share a geostate.
    vkPolyState s = polyState(), u = polyState();
    s.textureIndex = u.textureIndex = 0;
    const int is = bindAndIndex(s);
    EXPECT_EQ(bindAndIndex(u), is);
    EXPECT_EQ(ztGetGStateAttr(static_cast<ztGeoState *>(GeoStateList->get(is)), ZTSTATE_TEXTURE),
              sharedTexture(first));
    ztFilePath(NULL);
}

// The path a found texture is shared by: relative and roundabout
// spellings, a linked folder and a link to a file of the same extension
// all give the file's canonical path; a link to a name of another
// extension keeps its own name (its reader goes by it) in its canonical
// folder; a missing file, or a path longer than the room, gives none.
TEST(FltTexture, CanonicalPathOfAFoundFile)
{
    TempDir dir;
    const std::string A = dir.path("A"), img = A + "/t.rgb";
    ASSERT_EQ(mkdir(A.c_str(), 0755), 0);
    writeBytes(img, Bytes(16, 1));
    ASSERT_EQ(symlink("A", dir.path("L").c_str()), 0);
    ASSERT_EQ(symlink("t.rgb", (A + "/same.rgb").c_str()), 0);
    ASSERT_EQ(symlink("t.rgb", (A + "/other.icc").c_str()), 0);
    char start[4096];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    ASSERT_EQ(chdir(dir.dir().c_str()), 0);
    const struct {
        std::string name, want;
    } cases[] = {{"A/t.rgb", img},
                 {img, img},
                 {"./A/../A//t.rgb", img},
                 {"L/t.rgb", img},
                 {"L/same.rgb", img},
                 {"L/other.icc", A + "/other.icc"},
                 {"A/missing.rgb", ""},
                 {"", ""}};
    for (const auto &c : cases) {
        char out[VK_TEXTURE_PATH_BYTES] = "untouched";
        EXPECT_EQ(vkCanonicalPath(c.name.c_str(), out, sizeof out), c.want.empty() ? 0 : 1)
            << c.name;
        if (!c.want.empty()) {
            EXPECT_EQ(out, c.want) << c.name;
        }
    }
    std::vector<char> room(img.size() + 1);
    EXPECT_EQ(vkCanonicalPath("A/t.rgb", room.data(), img.size()), 0);
    EXPECT_EQ(vkCanonicalPath("A/t.rgb", room.data(), room.size()), 1);
    EXPECT_EQ(std::string(room.data()), img);
    ASSERT_EQ(chdir(start), 0);
}

// Texture mappings: three- and four-point puts give planes of the matrix
// scaled by 1 / unit multiplier; type 1 only with converter mode 20;
// warped mappings are not used.
TEST(FltTexture, TextureMappings)
{
    loadertest::configure();
    CurrentPalette pal;
    auto mapping = [](int index, int type, int warped, double base) {
        Rec m(112, 168);
        m.u32(8, (uint32_t)index).u32(32, (uint32_t)type).u32(36, (uint32_t)warped);
        for (int i = 0; i < 16; i++)
            m.f64(40 + 8 * i, base + 0.37 * i * i - 1.5 * i);
        return m;
    };
    const double unit = 0.3048;
    MemFile f({mapping(0, 2, 0, 1.0), mapping(1, 1, 0, 2.0), mapping(2, 2, 1, 3.0),
               mapping(3, 2, 0, 1.0)},
              "map.flt", NULL, unit);
    auto texGen = [&](int index) {
        vkPolyState p = polyState();
        p.flags |= VK_PS_TEXMAP;
        p.texMapIndex = index;
        GetTexMap(&p);
        return p.texGen;
    };
    const int g0 = texGen(0);
    ASSERT_GE(g0, 0);
    EXPECT_EQ(texGen(3), g0);
    EXPECT_EQ(texGen(1), -1);
    EXPECT_EQ(texGen(2), -1);
    std::string args = "planes " + std::to_string(unit);
    for (int i = 0; i < 16; i++) {
        char v[64];
        snprintf(v, sizeof v, " %.17g", 1.0 + 0.37 * i * i - 1.5 * i);
        args += v;
    }
    std::istringstream want(oracle(args));
    const ztTexGen *tg = static_cast<const ztTexGen *>(
        static_cast<fltSharedObj *>(fltGetSharedList(pal.palette, FLT_KEY_TEXGEN)->get(g0))->object);
    for (int c = 0; c < 4; c++) {
        float p[4];
        ztGetTGenPlane(tg, c, &p[0], &p[1], &p[2], &p[3]);
        for (int k = 0; k < 4; k++) {
            float w = NAN;
            want >> w;
            EXPECT_EQ(p[k], w) << "plane " << c << " " << k;
        }
        EXPECT_EQ(ztGetTGenMode(tg, c), c == 2 ? 0 : GL_OBJECT_LINEAR) << c;
    }
    doTextureMap = 1;
    const int g1 = texGen(1);
    EXPECT_GE(g1, 0);
    const ztTexGen *t1 = static_cast<const ztTexGen *>(
        static_cast<fltSharedObj *>(fltGetSharedList(pal.palette, FLT_KEY_TEXGEN)->get(g1))->object);
    EXPECT_EQ(ztGetTGenMode(t1, 3), 0);
    doTextureMap = 0;
}

// Converter mode 8: RGB and RGBA images become luminance (and alpha)
// images equal to numpy's evaluation.
TEST(FltTexture, Monochrome)
{
    loadertest::configure();
    TempDir dir;
    ztdConverterMode_flt(ZTFLT_MONOCHROME, 1);
    for (int comp : {3, 4}) {
        const std::string path = dir.path("m" + std::to_string(comp) + ".rgb");
        oracle("image " + path + " 5 3 " + std::to_string(comp));
        NotifyCapture cap(ZT_NFY_DEBUG);
        ztTexture *t = load(path);
        EXPECT_TRUE(cap.has("    converted texture to monochrome.")) << comp;
        unsigned int *img = NULL;
        int c = 0, s = 0, h = 0, r = 0;
        ztGetTexImage(t, &img, &c, &s, &h, &r);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(c, comp - 2);
        std::istringstream want(oracle("mono " + path));
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(img);
        const size_t row = (size_t)s * c;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < s * c; x++) {
                int w = -1;
                want >> w;
                EXPECT_EQ(bytes[row * y + x], w) << comp << " row " << y << " byte " << x;
            }
        ztMemory::unrefDelete(t);
    }
    ztdConverterMode_flt(ZTFLT_MONOCHROME, 0);
}

// Detail textures: the base texture takes the detail texture at the
// detail's own level; the notices of a face without a detail index on a
// texture with a detail filter, and of a second detail texture.
TEST(FltTexture, DetailTextures)
{
    loadertest::configure();
    TempDir dir;
    Attr detailAttr, baseAttr;
    detailAttr.i32(340, 1).i32(352, 1024);
    baseAttr.i32(32, 5); // 0x240: a detail magnification filter
    image(dir, "detail.rgb", &detailAttr);
    image(dir, "other.rgb", &detailAttr);
    image(dir, "base.rgb", &baseAttr);
    CurrentPalette pal;
    ztFilePath(dir.dir().c_str());
    MemFile f({textureRecord(0, "base.rgb"), textureRecord(1, "detail.rgb"),
               textureRecord(2, "other.rgb")},
              "detail.flt");
    vkPolyState p = polyState(0, "p1");
    p.textureIndex = 0;
    p.detailIndex = 1;
    p.flags |= VK_PS_DETAIL;
    NotifyCapture cap(ZT_NFY_DEBUG);
    EXPECT_EQ(GetTextures(&p), 1);
    ztTexture *base = sharedTexture(p.texture);
    int level = 0;
    ztTexture *bound = NULL;
    ztGetTexDetail(base, &level, &bound);
    EXPECT_EQ(bound, sharedTexture(p.detail));
    EXPECT_EQ(level, -4);
    EXPECT_EQ(cap.count(ZT_NFY_NOTICE), 0u);

    vkPolyState q = polyState(0, "p2");
    q.textureIndex = 0;
    EXPECT_EQ(GetTextures(&q), 1);
    EXPECT_TRUE(cap.has("  polygon p2 missing detail texture index, but is using base texture "
                        "with detail filter."));
    EXPECT_TRUE(cap.has("    bound detail: " + dir.dir() + "/detail.rgb"));

    vkPolyState r = polyState(0, "p3");
    r.textureIndex = 0;
    r.detailIndex = 2;
    r.flags |= VK_PS_DETAIL;
    EXPECT_EQ(GetTextures(&r), 1);
    EXPECT_TRUE(cap.has("  polygon p3 attempting new detail texture on base texture, ignored."));
    EXPECT_TRUE(cap.has("    ignore detail: " + dir.dir() + "/other.rgb"));
    ztFilePath(NULL);
}

// Missing and damaged images and attribute files: each gets its notice
// and a texture with defaults, or none.
TEST(FltTexture, MissingAndDamaged)
{
    loadertest::configure();
    TempDir dir;
    CurrentPalette pal;
    ztFilePath(dir.dir().c_str());
    image(dir, "noattr.rgb");
    writeBytes(dir.path("junk.rgb"), Bytes(300, 0x41));
    writeBytes(dir.path("bad.ct"), Bytes(64, 0x13));
    // An image whose path on the search list is 300 characters long.
    const std::string longDir = dir.path(std::string(120, 'a')) + "/" + std::string(120, 'b');
    mkdir(dir.path(std::string(120, 'a')).c_str(), 0700);
    mkdir(longDir.c_str(), 0700);
    const std::string longName = std::string(300 - longDir.size() - 5, 'x') + ".rgb";
    image(dir, std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + longName);
    ztFilePath((dir.dir() + ":" + longDir).c_str());
    MemFile f({textureRecord(0, "missing.rgb"), textureRecord(1, "noattr.rgb"),
               textureRecord(2, "junk.rgb"), textureRecord(3, "bad.ct"),
               textureRecord(4, longName)},
              "damaged.flt");
    NotifyCapture cap(ZT_NFY_DEBUG);
    auto bind = [](int index) {
        vkPolyState p = polyState();
        p.textureIndex = index;
        return GetTextures(&p) == 1 ? p.texture : -1;
    };
    EXPECT_EQ(bind(0), -1);
    EXPECT_EQ(bind(0), -1);
    EXPECT_EQ(cap.linesWith({"could not find"}, ZT_NFY_NOTICE),
              (std::vector<std::string>{"3/2   could not find texture file missing.rgb"}));
    EXPECT_GE(bind(1), 0);
    EXPECT_TRUE(cap.has("  could not load attribute file for texture " + dir.dir() + "/noattr.rgb"));
    const int junk = bind(2);
    EXPECT_GE(junk, 0);
    EXPECT_TRUE(cap.has("  could not load texture file " + dir.dir() + "/junk.rgb"));
    unsigned int *img = (unsigned int *)1;
    int c, s, t, r;
    ztGetTexImage(sharedTexture(junk), &img, &c, &s, &t, &r);
    EXPECT_EQ(img, nullptr);
    EXPECT_EQ(bind(3), -1);
    EXPECT_TRUE(cap.has("  could not load texture file " + dir.dir() + "/bad.ct"));
    EXPECT_EQ(bind(4), -1);
    EXPECT_TRUE(cap.has("  could not find texture file " + longName));

    // Attribute files: empty and short ones are zero-filled, long ones read
    // to 1,592 bytes; wild values leave defaults or reach the texture
    // without harm.
    ztTexture *fresh = load(image(dir, "fresh.rgb"));
    struct Damaged {
        const char *what;
        Bytes bytes;
        int minFilter;
    };
    Attr wild;
    for (int off = 0; off + 4 <= 1592; off += 4)
        wild.i32(off, 0x7fc00000u); // NaN as a float, huge as an integer
    wild.i32(32, 4).f32(184, 1e38f).f32(240, INFINITY); // a sharpen spline of wild points
    Attr hundred;
    for (int off = 0; off < 100; off += 4)
        hundred.i32(off, 4);
    Bytes big(10u << 20, 0);
    big[31] = 5;
    const std::vector<Damaged> damaged = {
        {"empty", Bytes(), 0x1000},
        {"100 bytes", Bytes(hundred.b.begin(), hundred.b.begin() + 100), 0x2010},
        {"10 MB", big, 0x4010},
        {"NaN and huge", wild.b, ztGetTexFilter(fresh, ZTTEX_MINFILTER)},
    };
    const std::string path = image(dir, "dam.rgb");
    for (const Damaged &d : damaged) {
        writeBytes(path + ".attr", d.bytes);
        const uint8_t *attr = GetTextureAttr(path.c_str());
        ASSERT_NE(attr, nullptr) << d.what;
        if (d.bytes.size() == 100) {
            EXPECT_EQ(vkAttrInt(attr, 96), 4);
            EXPECT_EQ(vkAttrInt(attr, 100), 0);
            EXPECT_EQ(vkAttrInt(attr, 1588), 0);
        }
        ztTexture *tx = NewTexture(path.c_str(), attr, NULL, NULL);
        EXPECT_EQ(ztGetTexFilter(tx, ZTTEX_MINFILTER), d.minFilter) << d.what;
        ztMemory::unrefDelete(tx);
    }
    ztMemory::unrefDelete(fresh);
    EXPECT_EQ(GetTextureAttr(dir.path("none.rgb").c_str()), nullptr);
    ztFilePath(NULL);
}

// Textured files written by OpenSceneGraph's writer, with the attribute
// files it writes beside the images (every filter, wrap and environment
// it has): each texture carries the table's mapping of the values the
// peer's reader reads back from the same files, and the two readings
// mean the same filter, wrap and environment wherever the table has the
// value.
TEST(FltTexture, PeerWrittenAttributes)
{
    loadertest::configure();
    TempDir dir;
    const std::string path = dir.path("attr.flt");
    ASSERT_TRUE(writePeerFile(path));
    const std::string peer = zttest::commandOutput(ZT_PEER_ENV ZT_READ_FLT_OSG " " + path);
    long long size = 0;
    uint8_t *image = NULL;
    {
        NotifyCapture quiet(ZT_NFY_FATAL);
        image = loadFltFile(path.c_str(), &size);
    }
    ASSERT_NE(image, nullptr);
    CurrentPalette pal;
    VkFile *f = flttest::installPalettes(image, size, path.c_str());
    ASSERT_NE(f, nullptr);
    // The meaning of the toolkit's filter tokens in OpenGL's terms.
    const std::map<int, int> glFilter = {
        {0x1000, GL_NEAREST},
        {0x4000, GL_LINEAR},
        {0x1010, GL_NEAREST_MIPMAP_NEAREST},
        {0x4010, GL_LINEAR_MIPMAP_NEAREST},
        {0x2010, GL_NEAREST_MIPMAP_LINEAR},
        {0x8010, GL_LINEAR_MIPMAP_LINEAR}};
    std::istringstream lines(peer);
    std::string line;
    int seen = 0;
    std::set<int> envs, wraps;
    while (std::getline(lines, line)) {
        std::istringstream l(line);
        std::string tag, name;
        int pmin, pmag, pws, pwt, penv;
        if (!(l >> tag >> name >> pmin >> pmag >> pws >> pwt >> penv) || tag != "texattr")
            continue;
        int pattern = -1;
        for (int i = 0; i < f->textures->getNum(); i++) {
            const uint8_t *rec = static_cast<const uint8_t *>(f->textures->get(i));
            const char *file = fltGetTexRefFile(f, GetTexRefIndex(f, rec));
            if (file != NULL && name == file)
                pattern = GetTexRefIndex(f, rec);
        }
        ASSERT_GE(pattern, 0) << name;
        vkPolyState p = polyState();
        p.textureIndex = pattern;
        ASSERT_EQ(GetTextures(&p), 1) << name;
        ztTexture *t = sharedTexture(p.texture);
        const uint8_t *attr =
            static_cast<const uint8_t *>(fltGetCacheTexEntry(f, pattern)->attr);
        ASSERT_NE(attr, nullptr) << name;
        const int raw[4] = {vkAttrInt(attr, 28), vkAttrInt(attr, 32), vkAttrInt(attr, 40),
                            vkAttrInt(attr, 44)};
        const int min = ztGetTexFilter(t, ZTTEX_MINFILTER), mag = ztGetTexFilter(t, ZTTEX_MAGFILTER);
        EXPECT_TRUE(glFilter.count(min) && glFilter.at(min) == pmin) << name << " min " << raw[0];
        EXPECT_TRUE(glFilter.count(mag) && glFilter.at(mag) == pmag) << name << " mag " << raw[1];
        const int ws = ztGetTexRepeat(t, GL_TEXTURE_WRAP_S), wt = ztGetTexRepeat(t, GL_TEXTURE_WRAP_T);
        for (int k = 0; k < 2; k++) {
            const int ours = k == 0 ? ws : wt, theirs = k == 0 ? pws : pwt;
            if (raw[2 + k] == 0 || raw[2 + k] == 1)
                EXPECT_EQ(ours, theirs) << name << " wrap " << k;
            else
                EXPECT_TRUE(theirs != GL_REPEAT && theirs != GL_CLAMP) << name << " wrap " << k;
            wraps.insert(theirs);
        }
        const int env = GetTexEnvMode(attr);
        if (penv == GL_MODULATE || penv == GL_BLEND || penv == GL_DECAL)
            EXPECT_EQ(env, penv) << name;
        else
            EXPECT_EQ(env, GL_MODULATE) << name << " env " << penv;
        envs.insert(penv);
        seen++;
    }
    EXPECT_EQ(seen, 10);
    EXPECT_EQ(envs.size(), 5u);
    EXPECT_GE(wraps.size(), 3u);
    vkFreeFiles();
    ztFree(image);
}

// The attribute-file fuzz target over a peer's file cut at every length
// and corrupted at every byte, and over wild blocks.
TEST(FltTexture, AttributeFuzzInputs)
{
    loadertest::configure();
    TempDir dir;
    ASSERT_TRUE(writePeerFile(dir.path("f.flt")));
    std::ifstream in(dir.path("attr4.rgb.attr"), std::ios::binary);
    const Bytes seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(seed.size(), 1596u);
    for (size_t n = 0; n <= seed.size(); n++)
        EXPECT_EQ(fltAttrFuzzOne(seed.data(), n), 0);
    for (size_t at = 0; at < seed.size(); at++)
        for (uint8_t v : {0x00, 0x7f, 0x80, 0xff}) {
            Bytes b = seed;
            b[at] = v;
            EXPECT_EQ(fltAttrFuzzOne(b.data(), b.size()), 0);
        }
    Bytes wild(4000, 0xff);
    EXPECT_EQ(fltAttrFuzzOne(wild.data(), wild.size()), 0);
}
