// Terrain set-up (level-of-detail tables from the largest terrain, clip
// rings from the environment) and clip-texture centring (clip-centre
// nodes placed above the geometry that uses a clip texture, in graphs and
// in loaded files; a pipe's clip texture centred on a point).
#include "flt_files.h"
#include "flt_peer.h"
#include "flt_sharedstate.h"
#include "hier.h"

#include "../cliprings.h"
#include "../toolkit.h"
#include "support/child.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <ztASD.h>
#include <ztChannel.h>
#include <ztClipTexture.h>
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztMPClipTexture.h>
#include <ztPipe.h>
#include <ztSwitch.h>
#include <ztTexGen.h>
#include <ztTexture.h>
#include <ztdu.h>
#include <ztflt.h>
#include <ztu.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace flttest;
using zttest::NotifyCapture;

namespace {

// ---- terrain nodes ----

// A configured terrain over a 5 x 5 grid spanning the box's x and y, its
// heights rising from the box's low z to its high z (three levels).
ztASD *gridTerrain(float sx, float sy, float sz, std::vector<ztVec3> &points)
{
    points.clear();
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++)
            points.push_back(ztVec3(sx * i / 4, sy * j / 4, sz * ((i + j) % 5) / 4));
    return ztdBuildASD(5, 5, points.data(), 0, 3, 0, 0, 0, 0, 0);
}

std::vector<ztTerrainLODRange> lodTable(ztASD *asd)
{
    int n = 0;
    void *data = NULL;
    ztGetASDAttr(asd, ZTASD_ATTR_LOD_RANGES, NULL, &n, &data);
    const ztTerrainLODRange *r = static_cast<const ztTerrainLODRange *>(data);
    return std::vector<ztTerrainLODRange>(r, r + n);
}

void setLevels(ztASD *asd, int n)
{
    std::vector<ztTerrainLODRange> lods((size_t)n, ztTerrainLODRange{7.0f, 3.0f});
    ztASDAttr(asd, ZTASD_ATTR_LOD_RANGES, 0, n, lods.data());
}

ztBox box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    ztBox b;
    b.min = ztVec3(x0, y0, z0);
    b.max = ztVec3(x1, y1, z1);
    return b;
}

ztBox box(float x, float y, float z) { return box(0, 0, 0, x, y, z); }

void expectTable(ztASD *asd, const std::vector<std::pair<float, float>> &want)
{
    const std::vector<ztTerrainLODRange> got = lodTable(asd);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].range, want[i].first) << "level " << i;
        EXPECT_EQ(got[i].morph, want[i].second) << "level " << i;
    }
}

} // namespace

// The table comes from the largest terrain met in the process (each case
// runs in a process of its own, so the first call starts from -1).
TEST(FltTerrain, LevelTablesScaleFromTheLargestTerrain)
{
    loadertest::configure();
    EXPECT_EQ(ztdGetNumTerrainLOD(NULL), 0);
    const ztBox b800 = box(800, 300, 50), b100 = box(100, 100, 10);
    EXPECT_EQ(ztdMaxDimensionOfBox(&b800), 800.0);
    const ztBox tall = box(-1, -2, -3, 1, 2, 997);
    EXPECT_EQ(ztdMaxDimensionOfBox(&tall), 1000.0);

    // An empty box and a table without levels change nothing.
    ztASD *none = ztdTerrainNode();
    ASSERT_NE(none, nullptr);
    const ztBox empty = box(1, 1, 1, 0.5f, 2, 2);
    setLevels(none, 2);
    {
        NotifyCapture cap(ZT_NFY_DEBUG);
        ztdSetTerrainLOD(none, &empty, 2.0);
        EXPECT_TRUE(cap.lines(ZT_NFY_DEBUG).empty());
    }
    expectTable(none, {{7, 3}, {7, 3}});

    ztASD *first = ztdTerrainNode(), *second = ztdTerrainNode(), *bare = ztdTerrainNode();
    setLevels(first, 5);
    setLevels(second, 3);
    EXPECT_EQ(ztdGetNumTerrainLOD(first), 5);
    {
        NotifyCapture cap(ZT_NFY_DEBUG);
        ztdSetTerrainLOD(first, &b800, 2.0);
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  std::vector<std::string>{
                      "5/5   Increasing ASD minimum LOD range from -1.000000 to 800.000000"});
    }
    expectTable(first, {{1600, 0}, {1600, 960}, {800, 480}, {400, 240}, {200, 120}});
    {
        NotifyCapture cap(ZT_NFY_DEBUG);
        ztdSetTerrainLOD(second, &b100, 2.0);
        ztdSetTerrainLOD(bare, &b100, 2.0);
        ztdSetTerrainLOD(none, &empty, 0.5);
        EXPECT_TRUE(cap.lines(ZT_NFY_DEBUG).empty());
    }
    expectTable(second, {{1600, 0}, {1600, 960}, {800, 480}});
    EXPECT_EQ(ztdGetNumTerrainLOD(bare), 0);
    // An empty box still takes the largest seen.
    expectTable(none, {{400, 0}, {400, 240}});
    for (ztASD *a : {none, first, second, bare})
        ztDelete(a);
}

// ztdConfigASDs over terrain nodes: configured, the table from each box
// (factor 2), and _ZTASD_CLIPRINGS read as the loader's resolution does
// (as the evt plug-in reads it too), once for the list.
TEST(FltTerrain, ConfigureTerrainsAndClipRingEnvironment)
{
    loadertest::configure();
    std::vector<ztVec3> p1, p2;
    for (const loadertest::ClipRingCase &c : loadertest::kClipRingCases) {
        SCOPED_TRACE(loadertest::setClipRings(c));
        ztASD *a = gridTerrain(800, 300, 50, p1), *b = gridTerrain(40, 40, 4, p2);
        ASSERT_TRUE(a != NULL && b != NULL);
        ztList *list = ztNewList(sizeof(void *), 2, NULL);
        ztAdd(list, a);
        ztAdd(list, b);
        NotifyCapture cap(ZT_NFY_WARN);
        ztdConfigASDs(list);
        EXPECT_EQ(cap.linesWith({"_ZTASD_CLIPRINGS"}, ZT_NFY_WARN).size(), c.warns ? 1u : 0u);
        for (ztASD *t : {a, b}) {
            ASSERT_EQ(ztdGetNumTerrainLOD(t), 3);
            expectTable(t, {{1600, 0}, {1600, 960}, {800, 480}});
            EXPECT_EQ(ztGetASDNumClipRings(t), c.rings < 0 ? 3 : c.rings);
        }
        ztDelete(list);
        ztDelete(a);
        ztDelete(b);
    }
    unsetenv("_ZTASD_CLIPRINGS");

    // The loader's resolution configures each file's terrain list.
    ztASD *t = gridTerrain(10, 20, 1, p1);
    setLevels(t, 2);
    VkFile *f = vkNewFile("terrain.flt", NULL);
    ASSERT_NE(f, nullptr);
    ztAdd(f->terrains, t);
    ResolveVkFiles(f);
    vkFreeFiles();
    expectTable(t, {{1600, 0}, {1600, 960}});
    ztDelete(t);
}

namespace {

// ---- clip-texture homes ----

// Geometry states of the home table: clip textures "a" and "b" with
// texture generation, "n" without, a plain texture "p".
struct States {
    ztClipTexture *ctA, *ctB, *ctN;
    ztTexGen *genA, *genB;
    ztGeoState *a, *b, *n, *p;
    ztList *table;
    States()
    {
        auto clip = [](const char *name) {
            ztClipTexture *ct = ztNewClipTexture(NULL);
            ztTexName((ztTexture *)ct, name);
            ztClipTextureVirtualSize(ct, 1024, 1024, 1);
            return ct;
        };
        ctA = clip("a"), ctB = clip("b"), ctN = clip("n");
        genA = ztNewTGen(NULL), genB = ztNewTGen(NULL);
        auto state = [](void *tex, ztTexGen *gen) {
            ztGeoState *gs = ztNewGState(NULL);
            ztGStateAttr(gs, ZTSTATE_TEXTURE, tex);
            if (gen != NULL)
                ztGStateAttr(gs, ZTSTATE_TEXGEN, gen);
            return gs;
        };
        a = state(ctA, genA), b = state(ctB, genB), n = state(ctN, NULL);
        ztTexture *plain = ztNewTex(NULL);
        ztTexName(plain, "p");
        p = state(plain, genA);
        // "a" twice and an empty entry: each state is placed once.
        table = ztNewList(sizeof(void *), 8, NULL);
        for (ztGeoState *gs : {a, b, a, n, p, (ztGeoState *)NULL})
            ztAdd(table, gs);
        for (ztGeoState *gs : {a, b, n, p})
            ztRef(gs);
    }
    ~States()
    {
        ztDelete(table);
        for (ztGeoState *gs : {a, b, n, p})
            ztUnrefDelete(gs);
    }
};

// A graph written as letters: G group, S switch, C<x> a clip-centre node
// centring texture x, X<x> a texture-generation centre node; leaves a, b,
// n, p are geodes using that state, i a geode whose geoset names state 0
// of the table by index, t a terrain node whose second state is "a".
struct Graph {
    const States &s;
    std::map<char, ztClipTexture *> textures;
    explicit Graph(const States &st) : s(st)
    {
        textures = {{'a', s.ctA}, {'b', s.ctB}, {'n', s.ctN}};
    }

    ztNode *leaf(char c) const
    {
        if (c == 't') {
            ztASD *asd = ztNewASD();
            ztGeoState *states[2] = {NULL, s.a};
            ztASDGStates(asd, states, 2);
            return (ztNode *)asd;
        }
        ztGeode *geode = ztNewGeode();
        ztGeoSet *gset = ztNewGSet(NULL);
        ztGSetPrimType(gset, ZTGS_POINTS);
        ztGSetNumPrims(gset, 1);
        ztVec3 *v = (ztVec3 *)ztMalloc(sizeof(ztVec3), NULL);
        v[0] = ztVec3(0, 0, 0);
        ztGSetAttr(gset, ZTGS_COORD3, ZTGS_PER_VERTEX, v, NULL);
        if (c == 'i')
            ztGSetGStateIndex(gset, 0);
        else
            ztGSetGState(gset, c == 'a' ? s.a : c == 'b' ? s.b : c == 'n' ? s.n : s.p);
        ztAddGSet(geode, gset);
        return (ztNode *)geode;
    }

    ztNode *parse(const char *&at) const
    {
        const char kind = *at++;
        ztNode *node;
        if (kind == 'G')
            node = (ztNode *)ztNewGroup();
        else if (kind == 'S')
            node = (ztNode *)ztNewSwitch();
        else if (kind == 'C') {
            ztuClipCenterNode *c = ztuNewClipCenterNode();
            ztuClipCenterNodeClipTexture(c, textures.at(*at++));
            node = (ztNode *)c;
        } else
            return leaf(kind);
        if (*at == '(') {
            do {
                at++;
                ztAddChild((ztGroup *)node, parse(at));
            } while (*at == ',');
            at++; // ')'
        }
        return node;
    }

    ztNode *build(const char *text) const { return parse(text); }

    std::string print(ztNode *node) const
    {
        std::string out;
        if (ztIsOfType(node, ztuGetClipCenterNodeClassType())) {
            ztuClipCenterNode *c = (ztuClipCenterNode *)node;
            const bool texGen = ztIsOfType(node, ztuGetTexGenClipCenterNodeClassType()) != 0;
            out = texGen ? "X" : "C";
            out += ztGetTexName((ztTexture *)ztuGetClipCenterNodeClipTexture(c));
            // A new node centres through the state's own generator.
            if (texGen && ztuGetTexGenClipCenterNodeTexGen(c) !=
                              ztGetGStateAttr(out[1] == 'a' ? s.a : s.b, ZTSTATE_TEXGEN))
                out += "?";
        } else if (ztIsOfType(node, ztGetSwitchClassType())) {
            out = "S";
        } else if (ztIsOfType(node, ztGetGroupClassType())) {
            out = "G";
        } else if (ztIsOfType(node, ztGetASDClassType())) {
            return "t";
        } else {
            ztGeoSet *g = ztGetGSet((ztGeode *)node, 0);
            if (ztGetGSetGStateIndex(g) >= 0)
                return "i";
            ztGeoState *gs = ztGetGSetGState(g);
            return gs == s.a ? "a" : gs == s.b ? "b" : gs == s.n ? "n" : "p";
        }
        const int n = ztGetNumChildren((ztGroup *)node);
        for (int i = 0; i < n; i++)
            out += (i == 0 ? "(" : ",") + print(ztGetChild((ztGroup *)node, i));
        return n > 0 ? out + ")" : out;
    }
};

// The Debug messages, as NotifyCapture::lines writes them.
std::vector<std::string> debugLines(const NotifyCapture &cap)
{
    std::vector<std::string> out;
    for (const zttest::Message &m : cap.messages())
        if (m.severity == ZT_NFY_DEBUG)
            out.push_back("5/" + std::to_string(m.errorClass) + " " + m.text);
    return out;
}

} // namespace

// Each graph, the graph after ztdFindClipTextureHome, and the messages at
// Notice and above (and the centring lines at Debug).
TEST(FltClipHome, PlacementsTable)
{
    loadertest::configure();
    States s;
    Graph g(s);
    const std::string notCentredA = "3/-1    clip texture a not centered";
    const struct Case {
        const char *what, *before, *after;
        std::vector<std::string> notices, debug;
    } cases[] = {
        {"geodes under one group", "G(G(a,p,a),p)", "G(Xa(G(a,p,a)),p)", {},
         {"5/5   ztuClipCenterNode centering clip texture a"}},
        {"one geode for each texture", "G(G(G(a)),b)", "G(G(G(Xa(a))),Xb(b))", {},
         {"5/5   ztuClipCenterNode centering clip texture a",
          "5/5   ztuClipCenterNode centering clip texture b"}},
        {"a terrain node and a geode", "G(G(G(t),G(a)),p)", "G(Xa(G(G(t),G(a))),p)", {},
         {"5/5   ztuClipCenterNode centering clip texture a"}},
        {"a state named by the table index", "G(G(i),p)", "G(G(Xa(i)),p)", {},
         {"5/5   ztuClipCenterNode centering clip texture a"}},
        {"the root as common ancestor", "G(a,p,G(a))", "G(Xa(a,p,G(a)))", {},
         {"5/5   ztuClipCenterNode centering clip texture a"}},
        {"a centre node for the texture is the ancestor", "G(Ca(a,a),p)", "G(Ca(a,a),p)", {},
         {"5/5   ztuClipCenterNode already centering clip texture a"}},
        {"a centre node for the texture further up", "G(Ca(G(G(a))),p)", "G(Ca(G(G(a))),p)",
         {}, {"5/5   ztuClipCenterNode already centering clip texture a"}},
        {"a centre node for another texture is the ancestor", "G(Cb(a,a),p)", "G(Cb(a,a),p)",
         {"3/4   ztuClipCenterNode already centering clip texture b", notCentredA}, {}},
        {"a centre node for another texture further up", "G(Cb(G(a,a)),p)",
         "G(Cb(Xa(G(a,a))),p)", {}, {"5/5   ztuClipCenterNode centering clip texture a"}},
        {"no texture generator", "G(G(n,n),p)", "G(G(n,n),p)",
         {"3/4   a ztTexGen is needed for clip texture centering",
          "3/-1    clip texture n not centered"},
         {}},
        {"no clip-textured geometry", "G(p,G(p))", "G(p,G(p))", {}, {}},
        {"a switch root holding the geometry", "S(a,p,a)", "S(a,p,a)",
         {"3/4   the root cannot hold a ztuClipCenterNode as its only child", notCentredA},
         {}},
        {"a geode root", "a", "a",
         {"3/4   the root cannot hold a ztuClipCenterNode as its only child", notCentredA},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ztNode *root = g.build(c.before);
        ASSERT_EQ(g.print(root), c.before);
        NotifyCapture cap(ZT_NFY_DEBUG);
        ztdFindClipTextureHome(root, s.table);
        EXPECT_EQ(g.print(root), c.after);
        EXPECT_EQ(cap.lines(ZT_NFY_NOTICE), c.notices);
        EXPECT_EQ(debugLines(cap), c.debug);
        // A second search finds every texture centred already.
        if (c.after != std::string(c.before)) {
            cap.clear();
            ztdFindClipTextureHome(root, s.table);
            EXPECT_EQ(g.print(root), c.after);
            EXPECT_TRUE(cap.lines(ZT_NFY_NOTICE).empty());
        }
        ztDelete(root);
    }
    // Missing arguments do nothing.
    ztdFindClipTextureHome(NULL, s.table);
    ztNode *root = g.build("G(a)");
    ztdFindClipTextureHome(root, NULL);
    EXPECT_EQ(g.print(root), "G(a)");
    ztDelete(root);
}

namespace {

// A clip texture's configuration: 64 x 64 texels clipped to 16, every
// level a whole-level file (the files need not exist to configure it).
void writeClipTexture(const std::string &path)
{
    std::ofstream o(path);
    o << "virtual_size 64 64\nclip_size 16\n";
    for (int l = 0; l <= 6; l++)
        o << "level " << l << " tile l" << l << ".rgb\n";
}

// The first node of `type` under node, depth first; NULL when none.
ztNode *findType(ztNode *node, ztType *type)
{
    if (node == NULL || ztIsOfType(node, type))
        return node;
    if (ztIsOfType(node, ztGetGroupClassType()))
        for (int i = 0; i < ztGetNumChildren((ztGroup *)node); i++)
            if (ztNode *n = findType(ztGetChild((ztGroup *)node, i), type))
                return n;
    return NULL;
}

// Every geode under node, in order.
void geodes(ztNode *node, std::vector<ztGeode *> &out)
{
    if (ztIsOfType(node, ztGetGeodeClassType()))
        out.push_back((ztGeode *)node);
    else if (ztIsOfType(node, ztGetGroupClassType()))
        for (int i = 0; i < ztGetNumChildren((ztGroup *)node); i++)
            geodes(ztGetChild((ztGroup *)node, i), out);
}

ztClipTexture *clipTextureOf(ztGeode *geode)
{
    ztGeoState *gs = ztGetGSetGState(ztGetGSet(geode, 0));
    void *tex = gs != NULL ? ztGetGStateAttr(gs, ZTSTATE_TEXTURE) : NULL;
    return tex != NULL && ztIsOfType(tex, ztGetClipTextureClassType()) ? (ztClipTexture *)tex
                                                                        : NULL;
}

// The geodes using a clip texture (`faces` triangles in all) under the
// first centre node of the scene, the other geodes outside it; the node
// centres that texture through the geodes' texture generation.
void expectCentred(ztNode *root, int faces)
{
    ztNode *centre = findType(root, ztuGetTexGenClipCenterNodeClassType());
    ASSERT_NE(centre, nullptr);
    std::vector<ztGeode *> all, inside;
    geodes(root, all);
    geodes(centre, inside);
    int prims = 0;
    for (ztGeode *g : inside)
        for (int i = 0; i < ztGetNumGSets(g); i++)
            prims += ztGetGSetNumPrims(ztGetGSet(g, i));
    EXPECT_EQ(prims, faces);
    for (ztGeode *g : inside) {
        ztClipTexture *ct = clipTextureOf(g);
        ASSERT_NE(ct, nullptr);
        EXPECT_EQ(ztuGetClipCenterNodeClipTexture((ztuClipCenterNode *)centre), ct);
        EXPECT_EQ((void *)ztuGetTexGenClipCenterNodeTexGen((ztuClipCenterNode *)centre),
                  ztGetGStateAttr(ztGetGSetGState(ztGetGSet(g, 0)), ZTSTATE_TEXGEN));
    }
    size_t plain = 0;
    for (ztGeode *g : all)
        plain += clipTextureOf(g) == NULL;
    EXPECT_EQ(plain + inside.size(), all.size());
}

// A face with texture `texture` and mapping `mapping` (-1: none) on a
// square at x.
std::vector<Rec> texturedSquare(VertexPalette &pal, const char *name, float x, int texture,
                                int mapping)
{
    Rec f = face(name);
    if (texture >= 0)
        f.u16(28, (uint32_t)texture);
    if (mapping >= 0)
        f.u16(64, (uint32_t)mapping);
    std::vector<int> v;
    for (int k = 0; k < 4; k++)
        v.push_back(pal.add(Vtx(x + 10 * (k == 1 || k == 2), 10 * (k >= 2), 0)));
    return {f, Rec(10, 4), vertexList(v), Rec(11, 4)};
}

} // namespace

// A hand-made file whose two patches use a clip texture through a
// four-point texture mapping: with converter mode 27 (the default) they
// load under a centre node holding their group; without it, or without the
// mapping, they do not.
TEST(FltClipHome, LoadedFileCentresItsClipTexture)
{
    loadertest::configure();
    ztdInitConverter_flt();
    zttest::TempDir dir;
    writeClipTexture(dir.path("terrain.ct"));
    auto file = [&](int mapping) {
        VertexPalette pal;
        std::vector<Rec> body;
        body.push_back(named(Rec(2, 44), "patch"));
        body.push_back(Rec(10, 4));
        for (int p = 0; p < 2; p++) {
            const std::string object = p == 0 ? "west" : "east";
            body.push_back(named(Rec(4, 28), object.c_str()));
            body.push_back(Rec(10, 4));
            append(body, texturedSquare(pal, "f", 10.0f * p, 0, mapping));
            body.push_back(Rec(11, 4));
        }
        body.push_back(Rec(11, 4));
        body.push_back(named(Rec(4, 28), "marker"));
        body.push_back(Rec(10, 4));
        append(body, texturedSquare(pal, "m", 40, -1, -1));
        body.push_back(Rec(11, 4));
        Rec map(112, 168);
        map.u32(8, 0).u32(32, 2).f64(40, 1.0 / 20).f64(40 + 8 * 5, 1.0 / 10).f64(40 + 8 * 15, 1);
        std::vector<Rec> recs{Rec(1, 132).u32(12, 1570).u16(60, 1),
                              textureRecord(0, dir.path("terrain.ct")), map};
        append(recs, pal.recs);
        recs.push_back(Rec(10, 4));
        append(recs, body);
        recs.push_back(Rec(11, 4));
        writeFile(dir.path("ct.flt"), join(recs));
        return dir.path("ct.flt");
    };
    const struct {
        int mode, mapping;
        bool centred;
        const char *notice;
    } cases[] = {{1, 0, true, NULL},
                 {0, 0, false, NULL},
                 {1, -1, false, "  a ztTexGen is needed for clip texture centering"}};
    for (const auto &c : cases) {
        SCOPED_TRACE("mode 27 " + std::to_string(c.mode) + ", mapping " +
                     std::to_string(c.mapping));
        ztdConverterMode_flt(ZTFLT_CENTER_CLIPTEX, c.mode);
        const std::string path = file(c.mapping);
        NotifyCapture cap(ZT_NFY_NOTICE);
        ztNode *root = ztdLoadFile_flt(path.c_str());
        ASSERT_NE(root, nullptr);
        if (c.centred) {
            expectCentred(root, 4); // two squares
            // The centre node holds the patches' group.
            ztNode *centre = findType(root, ztuGetClipCenterNodeClassType());
            ASSERT_EQ(ztGetNumChildren((ztGroup *)centre), 1);
            EXPECT_STREQ(ztGetNodeName(ztGetChild((ztGroup *)centre, 0)), "patch");
        } else {
            EXPECT_EQ(findType(root, ztuGetClipCenterNodeClassType()), nullptr);
        }
        EXPECT_EQ(cap.has(c.notice ? c.notice : "(none)"), c.notice != NULL);
        ztDelete(root);
    }
    ztdConverterMode_flt(ZTFLT_CENTER_CLIPTEX, 1);
}

namespace {

// Gives every clip-textured geostate the palette makes a texture
// generation (S and T from x and y over 20 units), as an application
// does for files whose writer stores no texture mapping.
void addTexGen(void *object, fltSharedKey *key, unsigned int, void *)
{
    if (key != NULL)
        return;
    ztGeoState *gs = (ztGeoState *)object;
    void *tex = ztGetGStateAttr(gs, ZTSTATE_TEXTURE);
    if (tex == NULL || !ztIsOfType(tex, ztGetClipTextureClassType()) ||
        ztGetGStateAttr(gs, ZTSTATE_TEXGEN) != NULL)
        return;
    ztTexGen *tg = ztNewTGen(NULL);
    ztTGenMode(tg, 0, GL_OBJECT_LINEAR);
    ztTGenMode(tg, 1, GL_OBJECT_LINEAR);
    ztTGenPlane(tg, 0, 0.05f, 0, 0, 0);
    ztTGenPlane(tg, 1, 0, 0.05f, 0, 0);
    ztGStateAttr(gs, ZTSTATE_TEXGEN, tg);
    ztGStateMode(gs, ZTSTATE_ENTEXGEN, 1);
}

} // namespace

// A file the peer's writer made, whose patches use the clip texture
// "terrain.ct": loaded with converter mode 27, they come under a centre node
// for that clip texture; the untextured marker stays outside.
TEST(FltClipHome, PeerFileLoadsUnderACentreNode)
{
    loadertest::configure();
    zttest::TempDir dir;
    for (const char *version : {"15.7", "16.1"}) {
        SCOPED_TRACE(version);
        const std::string path = dir.path(std::string("peer") + version + ".flt");
        ASSERT_EQ(system((ZT_PEER_ENV ZT_MAKE_FLT_OSG " " + path + " " + version +
                          " cliptex >/dev/null")
                             .c_str()),
                  0);
        writeClipTexture(dir.path("terrain.ct"));
        CurrentPalette pal(1, addTexGen);
        ztdConverterMode_flt(ZTFLT_CENTER_CLIPTEX, 1);
        NotifyCapture cap(ZT_NFY_DEBUG);
        ztNode *root = ztdLoadFile_flt(path.c_str());
        ASSERT_NE(root, nullptr);
        expectCentred(root, 4); // two squares
        EXPECT_TRUE(cap.has("  ztuClipCenterNode centering clip texture " + dir.path("terrain.ct")));
        ztDelete(root);
    }
}

// ztdDoClipTexture: the pipe's clip texture centred where numpy puts the
// point through the texture-generation planes, the clamp example among the
// cases; the pipe's copy made once, with the channel as its incremental-
// state channel; nothing without channel, generator or clip texture.
TEST(FltClipHome, DoClipTextureCentresAsNumpy)
{
    loadertest::configure();
    ztPipe *pipe = ztGetPipe(0);
    ztChannel *other = ztNewChan(pipe), *chan = ztNewChan(pipe);
    ASSERT_TRUE(other != NULL && chan != NULL);
    ztClipTexture *ct = ztNewClipTexture(NULL);
    ztTexName((ztTexture *)ct, "big.ct");
    ztTexGen *tg = ztNewTGen(NULL);
    ztGeoState *gs = ztNewGState(NULL);
    ztGStateAttr(gs, ZTSTATE_TEXTURE, ct);
    ztGStateAttr(gs, ZTSTATE_TEXGEN, tg);
    ztRef(gs);
    const int before = ztGetPipeNumMPClipTextures(pipe);

    std::istringstream cases(zttest::commandOutput(
        "/usr/bin/python3 " ZT_TEST_CLIPTEX_ORACLE));
    std::string line;
    int n = 0;
    while (std::getline(cases, line)) {
        std::istringstream in(line);
        float plane[4][4], p[3];
        int width, height, s, t;
        for (auto &row : plane)
            for (float &v : row)
                in >> v;
        in >> p[0] >> p[1] >> p[2] >> width >> height >> s >> t;
        ASSERT_FALSE(in.fail()) << line;
        SCOPED_TRACE(line);
        for (int c = 0; c < 4; c++)
            ztTGenPlane(tg, c, plane[c][0], plane[c][1], plane[c][2], plane[c][3]);
        ztClipTextureVirtualSize(ct, width, height, 1);
        const ztVec3 point(p[0], p[1], p[2]);
        ztdDoClipTexture(chan, gs, &point);
        ASSERT_EQ(ztGetPipeNumMPClipTextures(pipe), before + 1);
        ztMPClipTexture *mpct = ztGetPipeMPClipTexture(pipe, before);
        EXPECT_EQ(ztGetMPClipTextureClipTexture(mpct), ct);
        int cs = -1, ctt = -1, cr = -1;
        ztGetMPClipTextureCenter(mpct, &cs, &ctt, &cr);
        EXPECT_EQ(cs, s);
        EXPECT_EQ(ctt, t);
        EXPECT_EQ(cr, 0);
        n++;
    }
    EXPECT_EQ(n, 61);
    EXPECT_EQ(ztGetPipeIncrementalStateChanNum(pipe), 1);

    // A clip texture equal to the first (same name and settings) shares
    // its copy; refusals leave the centre.
    ztMPClipTexture *mpct = ztGetPipeMPClipTexture(pipe, before);
    ztMPClipTextureCenter(mpct, 5, 6, 0);
    ztTexture *plain = ztNewTex(NULL);
    ztGeoState *noGen = ztNewGState(NULL), *noTex = ztNewGState(NULL), *plainTex = ztNewGState(NULL);
    ztGStateAttr(noGen, ZTSTATE_TEXTURE, ct);
    ztGStateAttr(noTex, ZTSTATE_TEXGEN, tg);
    ztGStateAttr(plainTex, ZTSTATE_TEXTURE, plain);
    ztGStateAttr(plainTex, ZTSTATE_TEXGEN, tg);
    const ztVec3 origin(0, 0, 0);
    NotifyCapture cap(ZT_NFY_NOTICE);
    ztdDoClipTexture(NULL, gs, &origin);
    ztdDoClipTexture(chan, NULL, &origin);
    ztdDoClipTexture(chan, gs, NULL);
    for (ztGeoState *bad : {noGen, noTex, plainTex})
        ztdDoClipTexture(chan, bad, &origin);
    EXPECT_TRUE(cap.lines(ZT_NFY_NOTICE).empty());
    int cs, ctt, cr;
    ztGetMPClipTextureCenter(mpct, &cs, &ctt, &cr);
    EXPECT_EQ(cs, 5);
    EXPECT_EQ(ctt, 6);
    EXPECT_EQ(ztGetPipeNumMPClipTextures(pipe), before + 1);

    ztClipTexture *twin = ztNewClipTexture(NULL);
    ztTexName((ztTexture *)twin, "big.ct");
    int w, h, d;
    ztGetClipTextureVirtualSize(ct, &w, &h, &d);
    ztClipTextureVirtualSize(twin, w, h, d);
    ztGeoState *twinState = ztNewGState(NULL);
    ztGStateAttr(twinState, ZTSTATE_TEXTURE, twin);
    ztGStateAttr(twinState, ZTSTATE_TEXGEN, tg);
    ztTGenPlane(tg, 0, 0, 0, 0, 0.5f);
    ztTGenPlane(tg, 1, 0, 0, 0, 0.25f);
    ztTGenPlane(tg, 3, 0, 0, 0, 1);
    ztdDoClipTexture(other, twinState, &origin);
    EXPECT_EQ(ztGetPipeNumMPClipTextures(pipe), before + 1);
    ztGetMPClipTextureCenter(mpct, &cs, &ctt, &cr);
    EXPECT_EQ(cs, (int)(0.5 * w));
    EXPECT_EQ(ctt, (int)(0.25 * h));
    EXPECT_EQ(ztGetPipeIncrementalStateChanNum(pipe), 1);

    // A point that q sends to no finite texel changes nothing.
    ztTGenPlane(tg, 0, 1, 0, 0, 0);
    ztTGenPlane(tg, 3, 0, 0, 0, 0);
    const ztVec3 far(1e30f, 0, 0);
    ztdDoClipTexture(chan, gs, &far);
    ztGetMPClipTextureCenter(mpct, &cs, &ctt, &cr);
    EXPECT_EQ(cs, (int)(0.5 * w));
    for (ztGeoState *g : {noGen, noTex, plainTex, twinState})
        ztDelete(g);
    ztUnrefDelete(gs);
}
