// The geometry conversion on hand-made files: faces, their colours,
// normals and texture coordinates, draw types, templates, subfaces,
// hidden faces, light points, replicates, push attributes, statistics and
// damaged vertex lists.
#include "flt_files.h"
#include "flt_geometry.h"
#include "flt_peer.h"
#include "geometry.h"

#include "../toolkit.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <ztBillboard.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztLPointState.h>
#include <ztLayer.h>
#include <ztMemory.h>

#include <gtest/gtest.h>

#include <time.h>

#include <functional>
#include <string>
#include <vector>

using namespace flttest;
using zttest::NotifyCapture;

namespace {

Rec header(int revision = 1570) { return Rec(1, 132).u32(12, (uint32_t)revision).u16(60, 1); }
Rec push() { return Rec(10, 4); }
Rec pop() { return Rec(11, 4); }

// A file: header, vertex palette, then an object holding the body.
Bytes objectFile(const VertexPalette &pal, const std::vector<Rec> &body, int revision = 1570,
                 uint32_t objectFlags = 0)
{
    std::vector<Rec> recs{header(revision)};
    append(recs, pal.recs);
    recs.push_back(named(Rec(4, 28).u32(12, objectFlags), "obj"));
    recs.push_back(push());
    append(recs, body);
    recs.push_back(pop());
    return join(recs);
}

// The face's records: the face, its vertex list in a push level.
std::vector<Rec> faceWith(Rec f, const std::vector<int> &verts, std::vector<Rec> after = {})
{
    std::vector<Rec> out{f};
    append(out, after);
    out.push_back(push());
    out.push_back(vertexList(verts));
    out.push_back(pop());
    return out;
}

struct Loaded {
    zttest::TempDir dir;
    ztNode *root = NULL;
    explicit Loaded(const Bytes &bytes)
    {
        writeFile(dir.path("g.flt"), bytes);
        root = ztdLoadFile_flt(dir.path("g.flt").c_str());
    }
    ~Loaded()
    {
        if (root != NULL)
            ztDelete(root);
    }
};

template <class T> void findAll(ztNode *n, ztType *type, std::vector<T *> &out)
{
    if (n == NULL)
        return;
    if (ztIsOfType(n, type))
        out.push_back((T *)n);
    if (ztIsOfType(n, ztGetGroupClassType()))
        for (int i = 0; i < ztGetNumChildren((ztGroup *)n); i++)
            findAll(ztGetChild((ztGroup *)n, i), type, out);
}

int countType(const std::vector<Prim> &ps, int type)
{
    int n = 0;
    for (const Prim &p : ps)
        n += p.type == type;
    return n;
}

class FltGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadertest::configure();
        ztdInitConverter_flt();
    }
};

// The Part's edge cases and what each face draw type and record gives.
TEST_F(FltGeometry, FaceCasesTable)
{
    struct Case {
        const char *name;
        std::function<Bytes()> file;
        std::function<void(ztNode *, const std::vector<Prim> &, const NotifyCapture &)> check;
    };
    auto quad = [](VertexPalette &pal) {
        return std::vector<int>{pal.add(Vtx(0, 0, 0)), pal.add(Vtx(1, 0, 0)),
                                pal.add(Vtx(1, 1, 0)), pal.add(Vtx(0, 1, 0))};
    };
    const std::vector<Case> cases = {
        {"solid quad: two triangles, packed colour, unit scale",
         [&] {
             VertexPalette pal;
             return objectFile(pal, faceWith(face("q", 1, 0, 0, 0xff00ff00u), quad(pal)));
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &) {
             ASSERT_EQ(ps.size(), 2u);
             for (const Prim &p : ps) {
                 ASSERT_EQ(p.type, 3);
                 for (const Vert &v : p.v) {
                     // Green through the default material's diffuse 0.7.
                     ASSERT_TRUE(v.hasC);
                     EXPECT_FLOAT_EQ(v.c[0], 0.0f);
                     EXPECT_FLOAT_EQ(v.c[1], 0.7f);
                     EXPECT_FLOAT_EQ(v.c[3], 1.0f);
                     // Not lit: the builder's facet normal only.
                     ASSERT_TRUE(v.hasN);
                     EXPECT_FLOAT_EQ(v.n[2], 1.0f);
                 }
             }
         }},
        {"closed wireframe of four vertices: a strip of five, four lines",
         [&] {
             VertexPalette pal;
             return objectFile(pal, faceWith(face("w", 2), quad(pal)));
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &) {
             ASSERT_EQ(countType(ps, 2), 4);
             EXPECT_FLOAT_EQ(ps[3].v[1].p[0], 0.0f); // back to the first vertex
             EXPECT_FLOAT_EQ(ps[3].v[1].p[1], 0.0f);
         }},
        {"open wireframe: three lines",
         [&] {
             VertexPalette pal;
             return objectFile(pal, faceWith(face("o", 3), quad(pal)));
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &) {
             EXPECT_EQ(countType(ps, 2), 3);
             EXPECT_EQ(ps.size(), 3u);
         }},
        {"point draw type: every vertex a point",
         [&] {
             VertexPalette pal;
             return objectFile(pal, faceWith(face("p", 8), quad(pal)));
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &) {
             EXPECT_EQ(countType(ps, 1), 4);
         }},
        {"two-vertex solid face: a line and the notice",
         [&] {
             VertexPalette pal;
             return objectFile(pal, faceWith(face("two", 0),
                                             {pal.add(Vtx(0, 0, 0)), pal.add(Vtx(2, 0, 0))}));
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &cap) {
             EXPECT_EQ(countType(ps, 2), 1);
             EXPECT_TRUE(cap.has("  BindPolygon(two) solid polygon is a line"));
         }},
        {"point billboard template: billboard of rotation mode 2",
         [&] {
             VertexPalette pal;
             Rec f = face("bb", 1);
             f.put(25, 4, 1);
             return objectFile(pal, faceWith(f, quad(pal)));
         },
         [](ztNode *root, const std::vector<Prim> &ps, const NotifyCapture &) {
             std::vector<ztBillboard *> bbs;
             findAll(root, ztGetBboardClassType(), bbs);
             ASSERT_EQ(bbs.size(), 1u);
             EXPECT_EQ(ztGetBboardMode(bbs[0], ZTBB_ROT), 2);
             EXPECT_EQ(ps.size(), 2u);
         }},
        {"axial billboard template: billboard with its default rotation",
         [&] {
             VertexPalette pal;
             Rec f = face("ax", 1);
             f.put(25, 2, 1);
             return objectFile(pal, faceWith(f, quad(pal)));
         },
         [](ztNode *root, const std::vector<Prim> &, const NotifyCapture &) {
             std::vector<ztBillboard *> bbs;
             findAll(root, ztGetBboardClassType(), bbs);
             ASSERT_EQ(bbs.size(), 1u);
             ztBillboard *fresh = ztNewBboard();
             EXPECT_EQ(ztGetBboardMode(bbs[0], ZTBB_ROT), ztGetBboardMode(fresh, ZTBB_ROT));
             ztDelete(fresh);
         }},
        {"lit face with a normal on two of three vertices: no normals",
         [&] {
             VertexPalette pal;
             return objectFile(pal, faceWith(face("n", 1, 2),
                                             {pal.add(Vtx(0, 0, 0).normal(0, 0, 1)),
                                              pal.add(Vtx(1, 0, 0).normal(0, 0, 1)),
                                              pal.add(Vtx(0, 1, 0))}));
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &) {
             ASSERT_EQ(ps.size(), 1u);
             // The builder's facet normal, not the vertices'.
             for (const Vert &v : ps[0].v)
                 EXPECT_TRUE(!v.hasN || (v.n[2] > 0.99f));
         }},
        {"lit textured face: normals and texture coordinates per vertex",
         [&] {
             VertexPalette pal;
             return objectFile(pal, faceWith(face("nt", 1, 3),
                                             {pal.add(Vtx(0, 0, 0).normal(0, 0.6f, 0.8f).tex(0, 0)),
                                              pal.add(Vtx(1, 0, 0).normal(0, 0.6f, 0.8f).tex(1, 0)),
                                              pal.add(Vtx(0, 1, 0).normal(0, 0.6f, 0.8f).tex(0, 1))}));
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &) {
             ASSERT_EQ(ps.size(), 1u);
             for (const Vert &v : ps[0].v) {
                 ASSERT_TRUE(v.hasN);
                 EXPECT_FLOAT_EQ(v.n[1], 0.6f);
                 // No texture bound: the coordinates are not kept.
                 EXPECT_FALSE(v.hasT);
             }
         }},
        {"hidden face: no geometry, its vertices consumed",
         [&] {
             VertexPalette pal;
             std::vector<Rec> body = faceWith(face("h", 1, 0, 0x04000000u), quad(pal));
             append(body, faceWith(face("v", 1), {0 + 8, 40 + 8, 80 + 8}));
             return objectFile(pal, body);
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &) {
             EXPECT_EQ(ps.size(), 1u);
         }},
        {"draped and plain faces of one object: a group of two geodes",
         [&] {
             VertexPalette pal;
             std::vector<Rec> body{face("d", 1), Rec(122, 8), Rec(125, 80).u32(76, 1),
                                   Rec(123, 4), push()};
             body.push_back(vertexList(quad(pal)));
             body.push_back(pop());
             append(body, faceWith(face("u", 1), {8, 48, 88}));
             return objectFile(pal, body);
         },
         [](ztNode *root, const std::vector<Prim> &, const NotifyCapture &) {
             std::vector<ztGeode *> geodes;
             findAll(root, ztGetGeodeClassType(), geodes);
             ASSERT_EQ(geodes.size(), 2u);
             EXPECT_EQ(ztGetNumParents(geodes[0]), 1);
             EXPECT_EQ(ztGetParent(geodes[0], 0), ztGetParent(geodes[1], 0));
             // Released at the end of the load: no draping data stays.
             for (ztGeode *g : geodes)
                 EXPECT_EQ(fltGetNodeUserData(g, fltGetAdaptersClassType()), nullptr);
         }},
        {"matrix and replicate 3: four copies, copy k moved k times",
         [&] {
             VertexPalette pal;
             const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
             Rec mx(49, 68);
             for (int i = 0; i < 16; i++)
                 mx.f32(4 + 4 * i, m[i]);
             return objectFile(pal, faceWith(face("r", 1),
                                             {pal.add(Vtx(0, 0, 0)), pal.add(Vtx(1, 0, 0)),
                                              pal.add(Vtx(0, 1, 0))},
                                             {mx, Rec(60, 8).u16(4, 3)}));
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &) {
             ASSERT_EQ(ps.size(), 4u);
             std::vector<float> xs;
             for (const Prim &p : ps)
                 xs.push_back(std::min({p.v[0].p[0], p.v[1].p[0], p.v[2].p[0]}));
             std::sort(xs.begin(), xs.end());
             EXPECT_EQ(xs, (std::vector<float>{0, 10, 20, 30}));
         }},
        {"matrix without replicate: the face's coordinates transformed",
         [&] {
             VertexPalette pal;
             Rec mx(49, 68);
             const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
             for (int i = 0; i < 16; i++)
                 mx.f32(4 + 4 * i, m[i]);
             return objectFile(pal, faceWith(face("m", 1, 2),
                                             {pal.add(Vtx(1, 0, 0).normal(1, 0, 0)),
                                              pal.add(Vtx(1, 1, 0).normal(1, 0, 0)),
                                              pal.add(Vtx(0, 1, 0).normal(1, 0, 0))},
                                             {mx}));
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &) {
             ASSERT_EQ(ps.size(), 1u);
             bool found = false;
             for (const Vert &v : ps[0].v) {
                 EXPECT_FLOAT_EQ(v.p[2], 5.0f);
                 EXPECT_NEAR(v.n[1], 1.0f, 1e-6);
                 found = found || (fabsf(v.p[0]) < 1e-6f && fabsf(v.p[1] - 1.0f) < 1e-6f);
             }
             EXPECT_TRUE(found); // (1, 0, 0) turned to (0, 1, 5)
         }},
        {"flat-shaded object: vertex normals dropped",
         [&] {
             VertexPalette pal;
             return objectFile(pal,
                               faceWith(face("f", 1, 2),
                                        {pal.add(Vtx(0, 0, 0).normal(0, 0.6f, 0.8f)),
                                         pal.add(Vtx(1, 0, 0).normal(0, 0.6f, 0.8f)),
                                         pal.add(Vtx(0, 1, 0).normal(0, 0.6f, 0.8f))}),
                               1570, 0x08000000u);
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &) {
             ASSERT_EQ(ps.size(), 1u);
             for (const Vert &v : ps[0].v)
                 EXPECT_TRUE(!v.hasN || v.n[1] == 0.0f);
         }},
        {"shaded face: each vertex its own colour, missing ones the face's",
         [&] {
             VertexPalette pal;
             return objectFile(pal, faceWith(face("s", 1, 1, 0, 0xffff0000u),
                                             {pal.add(Vtx(0, 0, 0).color(0xff0000ffu)),
                                              pal.add(Vtx(1, 0, 0).color(0xff00ff00u)),
                                              pal.add(Vtx(0, 1, 0))}));
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &) {
             ASSERT_EQ(ps.size(), 1u);
             for (const Vert &v : ps[0].v) {
                 ASSERT_TRUE(v.hasC);
                 if (v.p[0] == 0 && v.p[1] == 0)
                     EXPECT_EQ(std::vector<float>(v.c, v.c + 3), (std::vector<float>{0.7f, 0, 0}));
                 else if (v.p[0] == 1)
                     EXPECT_EQ(std::vector<float>(v.c, v.c + 3), (std::vector<float>{0, 0.7f, 0}));
                 else
                     EXPECT_EQ(std::vector<float>(v.c, v.c + 3), (std::vector<float>{0, 0, 0.7f}));
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NotifyCapture cap;
        Loaded l(c.file());
        ASSERT_NE(l.root, nullptr);
        c.check(l.root, scenePrims(l.root), cap);
    }
}

// Subfaces: the base and each decal level are children of one layer; a
// hidden base suppresses its decals.
TEST_F(FltGeometry, SubfacesBecomeLayers)
{
    auto build = [](uint32_t baseFlags) {
        VertexPalette pal;
        const int a = pal.add(Vtx(0, 0, 0)), b = pal.add(Vtx(4, 0, 0)), c = pal.add(Vtx(0, 4, 0));
        std::vector<Rec> body = faceWith(face("base", 1, 0, baseFlags), {a, b, c});
        body.push_back(Rec(19, 4));
        append(body, faceWith(face("dec1", 1), {a, b, c}));
        body.push_back(Rec(19, 4));
        append(body, faceWith(face("dec2", 1), {a, b, c}));
        body.push_back(Rec(20, 4));
        body.push_back(Rec(20, 4));
        append(body, faceWith(face("after", 1), {a, b, c}));
        return objectFile(pal, body);
    };
    {
        Loaded l(build(0));
        std::vector<ztLayer *> layers;
        findAll(l.root, ztGetLayerClassType(), layers);
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_STREQ(ztGetNodeName(layers[0]), "base");
        EXPECT_EQ(layers[0]->nb_getNumChildren(), 3); // base, level 1, level 2
        EXPECT_EQ(ztGetLayerMode(layers[0]), ztdGetConverterMode_flt(ZTFLT_LAYER_MODE));
        EXPECT_EQ(scenePrims(l.root).size(), 4u);
    }
    {
        Loaded l(build(0x04000000u));
        std::vector<ztLayer *> layers;
        findAll(l.root, ztGetLayerClassType(), layers);
        EXPECT_TRUE(layers.empty());
        EXPECT_EQ(scenePrims(l.root).size(), 1u); // only the face after the block
    }
}

// Light points of each directionality: points with a light-point state
// whose values come from the record.
TEST_F(FltGeometry, LightPointsOfEachDirectionality)
{
    for (int dir = 0; dir < 3; dir++) {
        SCOPED_TRACE(dir);
        VertexPalette pal;
        const int a = pal.add(Vtx(1, 2, 3).color(0xff00ffffu)), b = pal.add(Vtx(4, 5, 6).color(0xff00ffffu));
        Rec lp(111, 156);
        named(lp, "lp");
        lp.u32(96, (uint32_t)dir).f32(24, 0.5f).f32(60, 7.0f).f32(64, 0.25f).f32(100, 45.0f)
            .f32(104, 30.0f).u32(140, 0x2);
        std::vector<Rec> body{lp};
        if (dir != 0)
            body.push_back(Rec(50, 16).f32(4, 0).f32(8, 1).f32(12, 0));
        body.push_back(push());
        body.push_back(vertexList({a, b}));
        body.push_back(pop());
        NotifyCapture cap(ZT_NFY_INFO);
        Loaded l(objectFile(pal, body));
        const std::vector<Prim> ps = scenePrims(l.root);
        ASSERT_EQ(ps.size(), 2u);
        for (const Prim &p : ps) {
            EXPECT_EQ(p.type, 1);
            EXPECT_EQ(p.v[0].hasN, dir != 0);
            ztGeoState *gs = ztGetGSetGState(p.gset);
            ASSERT_NE(gs, nullptr);
            ztLPointState *lps = (ztLPointState *)ztGetGStateAttr(gs, ZTSTATE_LPOINTSTATE);
            ASSERT_NE(lps, nullptr);
            EXPECT_FLOAT_EQ(ztGetLPStateVal(lps, ZTLPS_MAX_PIXELS), 7.0f);
            EXPECT_FLOAT_EQ(ztGetLPStateVal(lps, ZTLPS_REAL_SIZE), 0.25f);
        }
        const char *kind[] = {"      Omnidirectional:", "      Unidirectional:",
                              "      Bidirectional:"};
        char want[64];
        snprintf(want, sizeof want, "%-24s%8d", kind[dir], 2);
        EXPECT_TRUE(cap.has(want)) << want;
    }
}

// The statistics lines of a load of a triangle, a quad, a concave
// hexagon and a closed wireframe.
TEST_F(FltGeometry, StatisticsLines)
{
    VertexPalette pal;
    const std::vector<int> tri{pal.add(Vtx(0, 0, 0)), pal.add(Vtx(1, 0, 0)), pal.add(Vtx(0, 1, 0))};
    const std::vector<int> quad{pal.add(Vtx(0, 0, 1)), pal.add(Vtx(1, 0, 1)),
                                pal.add(Vtx(1, 1, 1)), pal.add(Vtx(0, 1, 1))};
    const std::vector<int> concave{pal.add(Vtx(0, 0, 2)), pal.add(Vtx(4, 0, 2)),
                                   pal.add(Vtx(4, 4, 2)), pal.add(Vtx(2, 1, 2)),
                                   pal.add(Vtx(0, 4, 2))};
    std::vector<Rec> body = faceWith(face("t", 1), tri);
    append(body, faceWith(face("q", 1), quad));
    append(body, faceWith(face("c", 1), concave));
    append(body, faceWith(face("w", 2), tri));
    NotifyCapture cap(ZT_NFY_INFO);
    Loaded l(objectFile(pal, body));
    ASSERT_NE(l.root, nullptr);
    const std::vector<std::string> want = {
        "  OpenFlight geometry:",
        "    Lines:",
        "        4 sided:               1", // closed: the first vertex again
        "      Total lines:             1",
        "    Polygons:",
        "        3 sided:               1",
        "        4 sided:               1",
        "        5 sided:               1",
        "      Concave:                 1",
        "      Total triangles:         6",
        "  Scene Graph geometry:",
        "    Libqv data:",
        "      Geosets:                 2",
        "      Geostates:               1",
        "      Materials:               2",
        "    Lines:",
        "      Independent:             3",
        "      Total lines:             3",
        "    Polygons:",
        "      Triangles:               6",
        "      Total triangles:         6",
        "      Tris per geoset:         3.00",
    };
    std::vector<std::string> got;
    bool in = false;
    for (const zttest::Message &m : cap.messages()) {
        if (m.text == "  OpenFlight geometry:")
            in = true;
        if (m.text == "  OpenFlight hierarchy:")
            in = false;
        if (in && !m.text.empty())
            got.push_back(m.text);
    }
    EXPECT_EQ(got, want);
}

// Old vertex records (7 to 9) and the colours of revisions below 1420
// and from 1420 to 1509: colour indices through the palette.
TEST_F(FltGeometry, OldRecordsAndRevisions)
{
    // Colour index i is entry i / 128 at intensity (i % 128) / 127: entry 0
    // red, entry 1 green, in the old palette (three shorts an entry) and
    // the newer one (ABGR words).
    Rec oldColors(32, 532);
    oldColors.u16(4, 255).u16(12, 255);
    Rec colors(32, 4228);
    colors.u32(132, 0xff0000ffu).u32(132 + 4, 0xff00ff00u);
    for (int rev : {1400, 1500}) {
        SCOPED_TRACE(rev);
        std::vector<Rec> recs{header(rev), rev < 1420 ? oldColors : colors,
                              named(Rec(4, 28), "obj"), push()};
        Rec f = face("old", 1, 0);
        f.u32(44, 0).u16(20, 127).u16(22, 0xffff); // unpacked: index 127 = red, full
        if (rev < 1420)
            f.put(48, 0, 1);
        recs.push_back(f);
        recs.push_back(push());
        recs.push_back(Rec(7, 24).u32(4, 0).u32(8, 0).u32(12, 0).f32(16, 0.5f).f32(20, 0.25f));
        recs.push_back(Rec(8, 20).u32(4, 2).u32(8, 0).u32(12, 0).u16(18, 255));
        recs.push_back(Rec(9, 32).u32(4, 0).u32(8, 2).u32(12, 0).u32(28, 1u << 30));
        recs.push_back(pop());
        recs.push_back(pop());
        Loaded l(join(recs));
        const std::vector<Prim> ps = scenePrims(l.root);
        ASSERT_EQ(ps.size(), 1u);
        for (const Vert &v : ps[0].v) {
            ASSERT_TRUE(v.hasC);
            // Scaled by the default material's diffuse 0.7 (no material).
            if (v.p[0] == 2) // record 8: its own colour, index 255 = green
                EXPECT_EQ(std::vector<float>(v.c, v.c + 3), (std::vector<float>{0, 0.7f, 0}));
            else
                EXPECT_EQ(std::vector<float>(v.c, v.c + 3), (std::vector<float>{0.7f, 0, 0}));
            // Record 7's texture coordinate is kept only with a texture.
            EXPECT_FALSE(v.hasT);
        }
    }
}

// Push attributes: the adapter of a draped face gets the position of the
// vertex its block names and goes with the draped geode; bad indices and
// short adapters write nothing.
TEST_F(FltGeometry, PushAttributesWriteAdapterPositions)
{
    struct Case {
        int32_t index;
        int adapterLength;
        bool written;
    };
    for (const Case &c : {Case{2, 80, true}, Case{0, 96, true}, Case{-1, 80, false},
                          Case{3, 80, false}, Case{1, 76, false}}) {
        SCOPED_TRACE(c.index);
        VertexPalette pal;
        const int a = pal.add(Vtx(0, 0, 0)), b = pal.add(Vtx(1, 0, 0)), d = pal.add(Vtx(7, 8, 9));
        std::vector<Rec> recs{header()};
        append(recs, pal.recs);
        recs.push_back(face("d", 1));
        recs.push_back(Rec(122, 8));
        recs.push_back(Rec(125, 80).u32(76, 1));
        recs.push_back(Rec(123, 4));
        recs.push_back(push());
        recs.push_back(vertexList({a, b, d}));
        recs.push_back(Rec(122, 8).u32(4, (uint32_t)c.index));
        recs.push_back(Rec(125, c.adapterLength));
        recs.push_back(Rec(123, 4));
        recs.push_back(pop());
        Bytes image = join(recs);
        ASSERT_EQ(fltConvertImage(image.data(), image.size(), NULL), 1);
        ztdInitConverter_flt();
        VkFile *f = vkNewFile("mem.flt", NULL);
        f->image = f->cursor = image.data();
        f->end = image.data() + image.size();
        f->revision = 1570;
        f->unitMult = 1.0;
        f->vertexPalette = image.data() + 132;
        CurVkFile = f;
        geomInit();
        NotifyCapture cap;
        const uint8_t *facePtr = f->vertexPalette + pal.size;
        const uint8_t *after = fltAddGeometry(f, facePtr, LookAhead(facePtr + 80, f->end), 0);
        EXPECT_EQ(after, f->end);
        const uint8_t *adapter = f->end - 4 - 4 - c.adapterLength;
        double pos[3];
        memcpy(pos, adapter + 16, sizeof pos);
        const double want[3] = {c.index == 2 ? 7.0 : 0.0, c.index == 2 ? 8.0 : 0.0,
                                c.index == 2 ? 9.0 : 0.0};
        EXPECT_EQ(std::vector<double>(pos, pos + 3), std::vector<double>(want, want + 3));
        EXPECT_EQ(cap.contains("nothing written"), !c.written);
        ztNode *geode = fltMakeGeometry(f);
        ASSERT_NE(geode, nullptr);
        fltAdapters *ad = (fltAdapters *)fltGetNodeUserData(geode, fltGetAdaptersClassType());
        ASSERT_NE(ad, nullptr);
        EXPECT_EQ(fltGetNum(ad), c.written ? 1 : 0);
        EXPECT_EQ(f->drapes->getNum(), 1);
        fltResolveAlignedGeodes(f);
        EXPECT_EQ(fltGetNodeUserData(geode, fltGetAdaptersClassType()), nullptr);
        ztDelete(geode);
        geomExit();
        vkFreeFiles();
    }
}

// Damaged vertex lists and faces: each load ends with its message, the
// vertices that exist converted.
TEST_F(FltGeometry, DamagedVertexLists)
{
    struct Case {
        const char *name;
        std::function<std::vector<int>(VertexPalette &)> offsets;
        size_t prims;
    };
    const std::vector<Case> cases = {
        {"offset 0 (the palette record)", [](VertexPalette &p) {
             return std::vector<int>{0, p.add(Vtx(0, 0, 0)), p.add(Vtx(1, 0, 0)), p.add(Vtx(0, 1, 0))};
         }, 1},
        {"odd offset", [](VertexPalette &p) {
             const int a = p.add(Vtx(0, 0, 0));
             return std::vector<int>{a + 1, a, p.add(Vtx(1, 0, 0)), p.add(Vtx(0, 1, 0))};
         }, 1},
        {"past the palette", [](VertexPalette &p) {
             return std::vector<int>{p.add(Vtx(0, 0, 0)), p.add(Vtx(1, 0, 0)), p.add(Vtx(0, 1, 0)), 1 << 20};
         }, 1},
        {"inside a vertex record", [](VertexPalette &p) {
             const int a = p.add(Vtx(0, 0, 0));
             return std::vector<int>{a + 8, a, p.add(Vtx(1, 0, 0)), p.add(Vtx(0, 1, 0))};
         }, 1},
        {"only two good vertices", [](VertexPalette &p) {
             return std::vector<int>{p.add(Vtx(0, 0, 0)), p.add(Vtx(1, 0, 0)), 3};
         }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VertexPalette pal;
        const std::vector<int> offs = c.offsets(pal);
        NotifyCapture cap;
        Loaded l(objectFile(pal, faceWith(face("bad", 1), offs)));
        ASSERT_NE(l.root, nullptr);
        EXPECT_EQ(scenePrims(l.root).size(), c.prims);
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 1u);
        EXPECT_TRUE(cap.contains("names no vertex of the palette"));
    }
}

// The process's processor time: what a load costs, whatever else the
// machine runs.
double seconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

// Damaged and outsized files: each load gives its message and a partial or
// failed load, within a second.
TEST_F(FltGeometry, DamagedFilesTable)
{
    struct Case {
        const char *name;
        std::function<Bytes()> file;
        const char *message;
        int prims; // -1: the load fails
    };
    auto tri = [](VertexPalette &pal) {
        return std::vector<int>{pal.add(Vtx(0, 0, 0)), pal.add(Vtx(1, 0, 0)), pal.add(Vtx(0, 1, 0))};
    };
    const std::vector<Case> cases = {
        {"face of 60 bytes",
         [&] {
             VertexPalette pal;
             Rec f(5, 60);
             f.put(18, 1, 1).u16(20, 0xffff).u16(28, 0xffff).u16(30, 0xffff);
             return objectFile(pal, faceWith(named(f, "short"), tri(pal)));
         },
         "  face of 60 bytes in", 1},
        {"face of 42 bytes",
         [&] {
             VertexPalette pal;
             Rec f(5, 42);
             f.put(18, 1, 1).u16(28, 0xffff).u16(30, 0xffff);
             return objectFile(pal, faceWith(named(f, "short"), tri(pal)));
         },
         "  face of 42 bytes in", 1},
        {"morph list of odd length",
         [&] {
             VertexPalette pal;
             const std::vector<int> v = tri(pal);
             Rec m(89, 4 + 8 * 3 + 4);
             for (int i = 0; i < 3; i++)
                 m.u32(4 + 8 * i, (uint32_t)v[(size_t)i]).u32(8 + 8 * i, (uint32_t)v[(size_t)i]);
             return objectFile(pal, {face("m", 1), push(), m, pop()});
         },
         "  morph vertex list of 32 bytes in", 1},
        {"vertex palette cut inside a vertex",
         [&] {
             VertexPalette pal;
             const std::vector<int> v = tri(pal);
             pal.recs[0].u32(4, (uint32_t)(pal.size - 8));
             return objectFile(pal, faceWith(face("c", 1), v));
         },
         "  bad vertex palette length at byte", -1},
        {"face of 16,000 vertices",
         [&] {
             VertexPalette pal;
             std::vector<int> v;
             for (int i = 0; i < 16000; i++) // a comb: concave
                 v.push_back(pal.add(Vtx(i, (i % 2) ? 10 : 1, 0)));
             v.push_back(pal.add(Vtx(15999, 0, 0)));
             v.push_back(pal.add(Vtx(0, 0, 0)));
             return objectFile(pal, faceWith(face("big", 1), v));
         },
         "", 16000},
        {"subfaces nested 10,000 deep",
         [&] {
             VertexPalette pal;
             const std::vector<int> v = tri(pal);
             std::vector<Rec> body;
             for (int i = 0; i < 10000; i++) {
                 append(body, faceWith(face("n", 1), v));
                 body.push_back(Rec(19, 4));
             }
             append(body, faceWith(face("n", 1), v));
             for (int i = 0; i < 10000; i++)
                 body.push_back(Rec(20, 4));
             return objectFile(pal, body);
         },
         "  decal levels beyond 256 of layer n dropped", 257},
        {"sibling levels of detail whose ranges are not numbers",
         [&] {
             VertexPalette pal;
             const std::vector<int> v = tri(pal);
             std::vector<Rec> recs{header()};
             append(recs, pal.recs);
             recs.push_back(named(Rec(2, 44), "g"));
             recs.push_back(push());
             for (int i = 0; i < 2; i++) {
                 recs.push_back(named(Rec(73, 80).f64(16, NAN).f64(24, 0), "lod"));
                 recs.push_back(push());
                 recs.push_back(named(Rec(4, 28), "o"));
                 recs.push_back(push());
                 append(recs, faceWith(face("f", 1), v));
                 recs.push_back(pop());
                 recs.push_back(pop());
             }
             recs.push_back(pop());
             return join(recs);
         },
         "", 2},
        {"replicate 32,767 on 10,000 faces",
         [&] {
             VertexPalette pal;
             const std::vector<int> v = tri(pal);
             std::vector<Rec> body;
             Rec mx(49, 68);
             const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
             for (int i = 0; i < 16; i++)
                 mx.f32(4 + 4 * i, m[i]);
             for (int i = 0; i < 10000; i++)
                 append(body, faceWith(face("r", 1), v, {mx, Rec(60, 8).u16(4, 32767)}));
             return objectFile(pal, body);
         },
         "  face replicates in", 10000 + (1 << 12)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.file();
        NotifyCapture cap(ZT_NFY_NOTICE);
        const double t0 = seconds();
        Loaded l(bytes);
        const double took = seconds() - t0;
        EXPECT_LT(took, 1.0);
        if (c.message[0] != '\0') {
            EXPECT_TRUE(cap.contains(c.message)) << c.message;
        }
        if (c.prims < 0) {
            EXPECT_EQ(l.root, nullptr);
            continue;
        }
        ASSERT_NE(l.root, nullptr);
        EXPECT_EQ((int)scenePrims(l.root).size(), c.prims);
    }
}

} // namespace
