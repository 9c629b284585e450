// The geometry conversion on hand-made files: faces, their colours,
// normals and texture coordinates, draw types, templates, subfaces,
// hidden faces, light points, replicates, push attributes, statistics and
// damaged vertex lists.
#include "flt_files.h"
#include "flt_geometry.h"
#include "flt_peer.h"
#include "geometry.h"

#include "../polygons.h"
#include "../toolkit.h"
#include "support/child.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <ztBillboard.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztLPointState.h>
#include <ztLayer.h>
#include <ztMemory.h>
#include <ztdu.h>

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace flttest;
using zttest::NotifyCapture;

namespace {

// Gives a header record of 132 bytes. PushAttributesWriteAdapterPositions relies on that length
// when it sets the vertex palette at byte 132 of the image, so a change here has to be made there
// too.
Rec header(int revision = 1570) { return Rec(1, 132).u32(12, (uint32_t)revision).u16(60, 1); }
// A push is a bare 4-byte record: opcode and length with no fields. Each push in a body needs its
// own pop, because the builders below add levels around whatever they are given.
Rec push() { return Rec(10, 4); }
Rec pop() { return Rec(11, 4); }

// A file: header, vertex palette, then an object holding the body.
Bytes objectFile(const VertexPalette &pal, const std::vector<Rec> &body, int revision = 1570,
                 uint32_t objectFlags = 0)
{
    // The palette comes in by reference because callers often add vertices while building the
    // other argument, as in objectFile(pal, faceWith(face("q", 1), quad(pal))). C++ does not fix
    // the order in which arguments are evaluated, so a palette passed by value could be copied
    // before its vertices were added. Here the records are read only once both arguments are
    // complete.
    std::vector<Rec> recs{header(revision)};
    append(recs, pal.recs);
    // The object's flags sit at byte 12. The flat-shading case sets 0x08000000 there, and has to
    // pass the revision explicitly to reach this last parameter.
    recs.push_back(named(Rec(4, 28).u32(12, objectFlags), "obj"));
    recs.push_back(push());
    append(recs, body);
    recs.push_back(pop());
    return join(recs);
}

// The face's records: the face, its vertex list in a push level.
std::vector<Rec> faceWith(Rec f, const std::vector<int> &verts, std::vector<Rec> after = {})
{
    // The records in after go between the face and its push, which is where the tests put a face's
    // matrix, replicate count or texture layers. The vertex list has to stay inside the push level
    // to belong to the face.
    std::vector<Rec> out{f};
    append(out, after);
    out.push_back(push());
    out.push_back(vertexList(verts));
    out.push_back(pop());
    return out;
}

// Writes the bytes to a temporary file and loads it, holding the scene for one scope. A
// NotifyCapture that should see the load's messages must be constructed before this object, since
// the whole load runs in the constructor.
struct Loaded {
    zttest::TempDir dir;
    ztNode *root = NULL;
    explicit Loaded(const Bytes &bytes)
    {
        writeFile(dir.path("g.flt"), bytes);
        // The root stays NULL when the load fails, so callers check it before they walk the scene,
        // and the destructor skips the delete.
        root = ztdLoadFile_flt(dir.path("g.flt").c_str());
    }
    ~Loaded()
    {
        if (root != NULL)
            ztDelete(root);
    }
};

// Collects the nodes of a type in depth-first order, parents before children. A match does not end
// the descent, so a match below another match is found as well, and a node with two parents is
// listed once for each path to it.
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

// Primitive types are numbered by their vertex count in these tests: 1 a point, 2 a line, 3 a
// triangle.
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
        // The configuration and the converter's initialisation are repeated before each test, so a
        // test does not depend on which one ran before it.
        loadertest::configure();
        ztdInitConverter_flt();
    }
};

// The Part's edge cases and what each face draw type and record gives.
TEST_F(FltGeometry, FaceCasesTable)
{
    // The file is a function, not ready bytes, so it is built inside the loop under the case's
    // trace. The check receives the root for node searches, the flattened primitives for geometry,
    // and the capture for messages.
    struct Case {
        const char *name;
        std::function<Bytes()> file;
        std::function<void(ztNode *, const std::vector<Prim> &, const NotifyCapture &)> check;
    };
    // Adds the corners of a unit square counter-clockwise as seen from +z and returns their
    // palette offsets. On an empty palette these are 8, 48, 88 and 128: 8 bytes of palette header,
    // then 40 bytes for each plain vertex. The braces matter, since elements of a braced list are
    // evaluated from left to right, which keeps offsets and corners in step.
    auto quad = [](VertexPalette &pal) {
        return std::vector<int>{pal.add(Vtx(0, 0, 0)), pal.add(Vtx(1, 0, 0)),
                                pal.add(Vtx(1, 1, 0)), pal.add(Vtx(0, 1, 0))};
    };
    const std::vector<Case> cases = {
        {"solid quad: two triangles, packed colour, unit scale",
         [&] {
             VertexPalette pal;
             // The arguments after the name are draw type, light mode, flags and packed colour.
             // The colour is ordered alpha, blue, green, red from the high byte down, so
             // 0xff00ff00 is opaque green and the check expects 0.7 in the second component.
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
             // Four corners with the first one repeated give 0-1, 1-2, 2-3 and 3-0, so the last
             // line's second vertex must lie at the origin again.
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
             // Without the closing line the four corners give 0-1, 1-2 and 2-3. The total is
             // checked too, so that no triangle is drawn along with the outline.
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
             // Two corners cannot bound an area, so the solid face comes out as one line and the
             // message names the face by its identifier.
             EXPECT_EQ(countType(ps, 2), 1);
             EXPECT_TRUE(cap.has("  BindPolygon(two) solid polygon is a line"));
         }},
        {"point billboard template: billboard of rotation mode 2",
         [&] {
             VertexPalette pal;
             Rec f = face("bb", 1);
             // The template is the single byte at 25. The value 4 gives the point billboard here,
             // and 2 gives the axial one in the next case.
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
             // A new billboard supplies the expected rotation mode, so the check follows the
             // library's default and does not fix its number here.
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
             // The normals (0, 0.6, 0.8) have unit length and differ from the triangle's own facet
             // normal (0, 0, 1). A y component of 0.6 in the result therefore proves that the
             // vertices' normals were used.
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
             // The flag 0x04000000 hides the first face. The second face names three of the same
             // vertices by literal offset, 8, 48 and 88, so it must come after the quad call that
             // adds them. The single triangle expected is the second face's, which shows that
             // reading went on correctly after the hidden face's push level.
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
             // The adapter record stands between an attribute push (122) and pop (123), ahead of
             // the face's own push level. That placing is what makes this face draped, while the
             // face added below has no such block.
             std::vector<Rec> body{face("d", 1), Rec(122, 8), Rec(125, 80).u32(76, 1),
                                   Rec(123, 4), push()};
             body.push_back(vertexList(quad(pal)));
             body.push_back(pop());
             // The offsets 8, 48 and 88 are the first three corners of the quad already added, so
             // both faces share palette vertices and still end up in separate geodes.
             append(body, faceWith(face("u", 1), {8, 48, 88}));
             return objectFile(pal, body);
         },
         [](ztNode *root, const std::vector<Prim> &, const NotifyCapture &) {
             std::vector<ztGeode *> geodes;
             findAll(root, ztGetGeodeClassType(), geodes);
             ASSERT_EQ(geodes.size(), 2u);
             EXPECT_EQ(ztGetNumParents(geodes[0]), 1);
             // Both geodes must hang below the same parent. The single-parent check above makes it
             // certain that parent 0 is the one to compare.
             EXPECT_EQ(ztGetParent(geodes[0], 0), ztGetParent(geodes[1], 0));
             // Released at the end of the load: no draping data stays.
             for (ztGeode *g : geodes)
                 EXPECT_EQ(fltGetNodeUserData(g, fltGetAdaptersClassType()), nullptr);
         }},
        {"matrix and replicate 3: four copies, copy k moved k times",
         [&] {
             VertexPalette pal;
             return objectFile(pal, faceWith(face("r", 1),
                                             {pal.add(Vtx(0, 0, 0)), pal.add(Vtx(1, 0, 0)),
                                              pal.add(Vtx(0, 1, 0))},
                                             {translation(10, 0, 0), Rec(60, 8).u16(4, 3)}));
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &) {
             // A replicate count of 3 means three copies besides the face itself. Copy k has the
             // translation applied k times, so the left edges lie at 0, 10, 20 and 30.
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
             // The matrix acts on row vectors: x goes to y, y goes to -x, and the last row moves
             // by 5 along z. Thus (1, 0, 0) becomes (0, 1, 5), (1, 1, 0) becomes (-1, 1, 5) and
             // (0, 1, 0) becomes (-1, 0, 5). The normal (1, 0, 0) turns to (0, 1, 0) without the
             // move.
             const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
             return objectFile(pal, faceWith(face("m", 1, 2),
                                             {pal.add(Vtx(1, 0, 0).normal(1, 0, 0)),
                                              pal.add(Vtx(1, 1, 0).normal(1, 0, 0)),
                                              pal.add(Vtx(0, 1, 0).normal(1, 0, 0))},
                                             {matrix(m)}));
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
             // The facet normal has y equal to 0 and the dropped vertex normals had 0.6, so either
             // no normal or the facet's passes, and a kept vertex normal fails.
             for (const Vert &v : ps[0].v)
                 EXPECT_TRUE(!v.hasN || v.n[1] == 0.0f);
         }},
        {"shaded face: each vertex its own colour, missing ones the face's",
         [&] {
             VertexPalette pal;
             // In the packed order the vertices are red, green and one without a colour, and the
             // face is blue. The third corner must therefore come out blue, again scaled by 0.7.
             return objectFile(pal, faceWith(face("s", 1, 1, 0, 0xffff0000u),
                                             {pal.add(Vtx(0, 0, 0).color(0xff0000ffu)),
                                              pal.add(Vtx(1, 0, 0).color(0xff00ff00u)),
                                              pal.add(Vtx(0, 1, 0))}));
         },
         [](ztNode *, const std::vector<Prim> &ps, const NotifyCapture &) {
             ASSERT_EQ(ps.size(), 1u);
             for (const Vert &v : ps[0].v) {
                 ASSERT_TRUE(v.hasC);
                 // Vertices are recognised by position, not by index, so the check holds whichever
                 // corner the triangle starts with.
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
        // The capture is made before the load so that it records the load's messages. It ends with
        // the iteration, which keeps one case's notices out of the next.
        NotifyCapture cap;
        Loaded l(c.file());
        ASSERT_NE(l.root, nullptr);
        // An ASSERT inside a check leaves only that lambda. The failure is recorded under the
        // case's trace and the loop goes on with the remaining cases.
        c.check(l.root, scenePrims(l.root), cap);
    }
}

// Subfaces: the base and each decal level are children of one layer; a
// hidden base suppresses its decals.
TEST_F(FltGeometry, SubfacesBecomeLayers)
{
    // Builds a base with one decal, a second decal level inside the first, and a plain face after
    // the block. Records 19 and 20 open and close a subface level, so two of each must balance
    // before the last face, or that face would count as a decal as well.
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
        // The second decal level is nested inside the first in the file, yet in the scene it
        // becomes a third child beside base and level 1, not a layer within a layer.
        EXPECT_EQ(layers[0]->nb_getNumChildren(), 3); // base, level 1, level 2
        EXPECT_EQ(ztGetLayerMode(layers[0]), ztdGetConverterMode_flt(ZTFLT_LAYER_MODE));
        // Base, two decals and the face after the block give four triangles.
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
    // Direction 0 is omnidirectional, 1 unidirectional and 2 bidirectional, the same order as the
    // kind table below, which this loop variable indexes.
    for (int dir = 0; dir < 3; dir++) {
        SCOPED_TRACE(dir);
        VertexPalette pal;
        const int a = pal.add(Vtx(1, 2, 3).color(0xff00ffffu)), b = pal.add(Vtx(4, 5, 6).color(0xff00ffffu));
        Rec lp(111, 156);
        named(lp, "lp");
        // The checks below read two of these fields back: the 7.0 at byte 60 as the maximum pixel
        // size and the 0.25 at byte 64 as the real size. The body copies the record, so each field
        // must be set before that.
        lp.u32(96, (uint32_t)dir).f32(24, 0.5f).f32(60, 7.0f).f32(64, 0.25f).f32(100, 45.0f)
            .f32(104, 30.0f).u32(140, 0x40000000u); // no back colour
        std::vector<Rec> body{lp};
        // A directional light point gets its direction from this extra record, here (0, 1, 0),
        // placed before the push like a face's other attributes. An omnidirectional one has none,
        // and its points must then carry no normal.
        if (dir != 0)
            body.push_back(Rec(50, 16).f32(4, 0).f32(8, 1).f32(12, 0));
        body.push_back(push());
        body.push_back(vertexList({a, b}));
        body.push_back(pop());
        // The statistics lines checked at the end are given at the info level, so the capture is
        // opened at that level.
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
        // The label is padded to 24 characters and the count takes 8, as in the statistics output.
        // The count is 2 because the record's vertex list names two vertices.
        snprintf(want, sizeof want, "%-24s%8d", kind[dir], 2);
        EXPECT_TRUE(cap.has(want)) << want;
    }
}

// The statistics lines of a load of a triangle, a quad, a concave
// hexagon and a closed wireframe.
TEST_F(FltGeometry, StatisticsLines)
{
    // The three solid faces lie in the planes z = 0, 1 and 2, so they do not overlap. The
    // wireframe reuses the triangle's vertices.
    VertexPalette pal;
    const std::vector<int> tri{pal.add(Vtx(0, 0, 0)), pal.add(Vtx(1, 0, 0)), pal.add(Vtx(0, 1, 0))};
    const std::vector<int> quad{pal.add(Vtx(0, 0, 1)), pal.add(Vtx(1, 0, 1)),
                                pal.add(Vtx(1, 1, 1)), pal.add(Vtx(0, 1, 1))};
    // The fourth corner, (2, 1), is pulled in below the line between its neighbours (4, 4) and (0,
    // 4). That makes the face concave with five corners, so it is counted under "5 sided" and
    // under "Concave".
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
    // Triangles: 1 for the triangle, 2 for the quad and 5 - 2 = 3 for the concave face, which
    // makes 6. The closed wireframe of three corners is stored with four vertices, hence "4
    // sided", and draws three lines. Triangles and lines need a geometry set each, so 6 / 2 gives
    // 3.00 triangles per set.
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
    // Collects the lines from the geometry heading up to the hierarchy heading and drops empty
    // ones. The whole list is then compared, so an extra line or a changed order fails as well.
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
    // Old entries take 6 bytes from byte 4. Red of entry 0 is at 4, and green of entry 1 is at 4 +
    // 6 + 2 = 12.
    oldColors.u16(4, 255).u16(12, 255);
    Rec colors(32, 4228);
    // New entries are 4-byte words from byte 132, and 132 + 4 * 1024 gives the record's 4228
    // bytes. Entries 0 and 1 are set to the same red and green as in the old palette, so both
    // revisions share one set of expected colours.
    colors.u32(132, 0xff0000ffu).u32(132 + 4, 0xff00ff00u);
    for (int rev : {1400, 1500}) {
        SCOPED_TRACE(rev);
        std::vector<Rec> recs{header(rev), rev < 1420 ? oldColors : colors,
                              named(Rec(4, 28), "obj"), push()};
        Rec f = face("old", 1, 0);
        // Clearing the flags at byte 44 makes the face use its colour index, not a packed colour.
        // Index 127 is entry 127 / 128 = 0 at intensity 127 / 127, which is full red.
        f.u32(44, 0).u16(20, 127).u16(22, 0xffff); // unpacked: index 127 = red, full
        if (rev < 1420)
            f.put(48, 0, 1);
        recs.push_back(f);
        recs.push_back(push());
        // These records hold their coordinates as integers and stand directly in the push level,
        // with no vertex list or palette. Together they give the corners (0, 0, 0), (2, 0, 0) and
        // (0, 2, 0).
        recs.push_back(Rec(7, 24).u32(4, 0).u32(8, 0).u32(12, 0).f32(16, 0.5f).f32(20, 0.25f));
        // Colour index 255 is entry 255 / 128 = 1 at intensity 255 % 128 = 127, which is full
        // green. The corners from records 7 and 9 are expected to take the face's red.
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
    // The index is the vertex named by the attribute block, adapterLength the size of its adapter
    // record in bytes, and written tells whether the position should be stored.
    struct Case {
        int32_t index;
        int adapterLength;
        bool written;
    };
    // The face has vertices 0 to 2, so -1 and 3 lie just outside on either side. Index 1 is valid,
    // but its adapter of 76 bytes is too short. For index 0 the position written is (0, 0, 0), the
    // same as an untouched record, so that case is told apart by the notice and the adapter count.
    for (const Case &c : {Case{2, 80, true}, Case{0, 96, true}, Case{-1, 80, false},
                          Case{3, 80, false}, Case{1, 76, false}}) {
        SCOPED_TRACE(c.index);
        VertexPalette pal;
        const int a = pal.add(Vtx(0, 0, 0)), b = pal.add(Vtx(1, 0, 0)), d = pal.add(Vtx(7, 8, 9));
        // There is no object here: the face follows the palette directly, and the test calls the
        // geometry code on it without going through the file loader.
        std::vector<Rec> recs{header()};
        append(recs, pal.recs);
        recs.push_back(face("d", 1));
        recs.push_back(Rec(122, 8));
        recs.push_back(Rec(125, 80).u32(76, 1));
        recs.push_back(Rec(123, 4));
        recs.push_back(push());
        recs.push_back(vertexList({a, b, d}));
        // This second block lies inside the push level, after the vertex list, because it refers
        // to one of the face's vertices by its place in the list. The first block, before the
        // push, is the one that makes the face draped.
        recs.push_back(Rec(122, 8).u32(4, (uint32_t)c.index));
        recs.push_back(Rec(125, c.adapterLength));
        recs.push_back(Rec(123, 4));
        recs.push_back(pop());
        Bytes image = join(recs);
        // The image is converted in place before anything reads it. The geometry code and the
        // memcpy of doubles below both depend on this having been done.
        ASSERT_EQ(fltConvertImage(image.data(), image.size(), NULL), 1);
        ztdInitConverter_flt();
        // Sets by hand the fields of the file structure that the calls below work with. The
        // pointers go straight into the image vector, so the vector must not be resized and must
        // outlive their use.
        VkFile *f = vkNewFile("mem.flt", NULL);
        f->image = f->cursor = image.data();
        f->end = image.data() + image.size();
        f->revision = 1570;
        f->unitMult = 1.0;
        f->vertexPalette = image.data() + 132;
        // The current file is a global, set before geomInit and the geometry calls.
        CurVkFile = f;
        geomInit();
        NotifyCapture cap;
        // pal.size is the palette's full length with its header, so adding it to the palette's
        // start gives the face record. The record after the face starts 80 bytes further on, the
        // length of a face.
        const uint8_t *facePtr = f->vertexPalette + pal.size;
        const uint8_t *after = fltAddGeometry(f, facePtr, LookAhead(facePtr + 80, f->end), 0);
        // The returned pointer must be the end of the image, meaning that the call read the face's
        // whole push level, including the attribute block and the closing pop.
        EXPECT_EQ(after, f->end);
        // Counted back from the end: 4 bytes of pop, 4 of attribute pop, then the adapter itself.
        // The position is three doubles at byte 16 of that record, written into the image itself.
        const uint8_t *adapter = f->end - 4 - 4 - c.adapterLength;
        double pos[3];
        memcpy(pos, adapter + 16, sizeof pos);
        const double want[3] = {c.index == 2 ? 7.0 : 0.0, c.index == 2 ? 8.0 : 0.0,
                                c.index == 2 ? 9.0 : 0.0};
        EXPECT_EQ(std::vector<double>(pos, pos + 3), std::vector<double>(want, want + 3));
        EXPECT_EQ(cap.contains("nothing written"), !c.written);
        // The geode is made while the adapters are still attached, so they can be inspected here.
        // In a normal load they are gone by the end, as FaceCasesTable checks.
        ztNode *geode = fltMakeGeometry(f);
        ASSERT_NE(geode, nullptr);
        fltAdapters *ad = (fltAdapters *)fltGetNodeUserData(geode, fltGetAdaptersClassType());
        ASSERT_NE(ad, nullptr);
        EXPECT_EQ(fltGetNum(ad), c.written ? 1 : 0);
        // The draped geode is registered once even when its adapter was rejected. Resolving then
        // takes the adapter data off the node, which the check after it confirms.
        EXPECT_EQ(f->drapes->getNum(), 1);
        fltResolveAlignedGeodes(f);
        EXPECT_EQ(fltGetNodeUserData(geode, fltGetAdaptersClassType()), nullptr);
        ztDelete(geode);
        // The geometry state and the file list are shared between iterations, so both are torn
        // down here before the next case sets them up again.
        geomExit();
        vkFreeFiles();
    }
}

// A mesh record: a face's fields four bytes on after the identifier.
Rec mesh(const char *name, int drawType = 1, int lightMode = 0, uint32_t packed = 0xff0000ffu)
{
    // The face's bytes 4 to 11, its name, keep their place, and bytes 12 to 79 move to 16 to 83,
    // which fills the 84 bytes exactly. A field at byte 18 of a face is thus at byte 22 here. The
    // first four bytes are not copied, so the mesh keeps its own opcode and length.
    const Rec f = face(name, drawType, lightMode, 0, packed);
    Rec m(84, 84);
    std::copy(f.b.begin() + 4, f.b.begin() + 12, m.b.begin() + 4);
    std::copy(f.b.begin() + 12, f.b.end(), m.b.begin() + 16);
    return m;
}

// A local vertex pool of positions (and packed colours when given).
Rec pool(const std::vector<Vtx> &vs)
{
    // The first vertex decides for the whole pool, so callers give a colour to all vertices or to
    // none. A vertex takes 24 bytes for three doubles, or 28 with a packed colour.
    const bool colors = !vs.empty() && vs[0].hasC;
    const int size = colors ? 28 : 24;
    Rec r(85, 12 + size * (int)vs.size());
    // The word at 8 says what each vertex holds: 0x80000000 for a position, with 0x20000000 added
    // for a packed colour. It must agree with the size chosen above, since it is what describes
    // the vertex layout to the reader.
    r.u32(4, (uint32_t)vs.size()).u32(8, colors ? 0xa0000000u : 0x80000000u);
    for (size_t i = 0; i < vs.size(); i++) {
        const int at = 12 + size * (int)i;
        r.f64(at, vs[i].x).f64(at + 8, vs[i].y).f64(at + 16, vs[i].z);
        if (colors)
            r.u32(at + 24, vs[i].packed);
    }
    return r;
}

// A mesh primitive of the type (1 strip, 2 fan, 3 quad strip, 4 indexed
// polygon) with indices of `width` bytes.
Rec primitive(int type, int width, const std::vector<uint32_t> &idx)
{
    // The type, index width and index count fill the first 12 bytes, and the indices follow
    // without padding. Five one-byte indices make a record of 17 bytes, so the length need not be
    // a multiple of four.
    Rec r(86, 12 + width * (int)idx.size());
    r.u16(4, (uint32_t)type).u16(6, (uint32_t)width).u32(8, (uint32_t)idx.size());
    for (size_t i = 0; i < idx.size(); i++)
        r.put(12 + width * (int)i, idx[i], width);
    return r;
}

// A record's bytes after its header carried on by continuation records of
// at most `chunk` bytes each.
std::vector<Rec> carriedOn(const Rec &r, size_t chunk)
{
    std::vector<Rec> out;
    // The first piece has the 4-byte record header and at most chunk bytes after it. A record that
    // fits comes back as a single piece with no continuation.
    size_t first = std::min(r.b.size(), chunk + 4);
    // The opcode is read from the record's first two bytes, high byte first. The length is the
    // piece's own, not the original's, which is why copying starts at byte 4.
    Rec head(r.b[0] << 8 | r.b[1], (int)first);
    std::copy(r.b.begin() + 4, r.b.begin() + (long)first, head.b.begin() + 4);
    out.push_back(head);
    for (size_t at = first; at < r.b.size(); at += chunk) {
        const size_t n = std::min(chunk, r.b.size() - at);
        // Record 23 is the continuation. Its content is just the next bytes of the original, cut
        // wherever the chunk ends and not at a field boundary.
        Rec c(23, 4 + (int)n);
        std::copy(r.b.begin() + (long)at, r.b.begin() + (long)(at + n), c.b.begin() + 4);
        out.push_back(c);
    }
    return out;
}

// A file: header, then an object holding the body (the meshes need no
// vertex palette).
Bytes meshFile(const std::vector<Rec> &body)
{
    std::vector<Rec> recs{header(), named(Rec(4, 28), "obj"), push()};
    append(recs, body);
    recs.push_back(pop());
    return join(recs);
}

// Meshes: each primitive type and index width, as the triangles OpenGL
// draws; the pool's colours; damaged primitives skipped with a notice;
// records carried on by continuation records; and the base layer of
// multitextured faces.
TEST_F(FltGeometry, MeshesAndTextureLayers)
{
    // A row of 2n points zigzagging along x in the plane z = 0, which a
    // strip winds counter-clockwise seen from above; point i red 20 i.
    auto row = [](int n) {
        std::vector<Vtx> v;
        // Integer division gives x and the remainder gives y: points 0 to 3 are (0, 1), (0, 0),
        // (1, 1) and (1, 0). The red 20 i stays within one byte up to i = 12. The longer row of
        // the continuation case runs past that, but it checks no colours.
        for (int i = 0; i < 2 * n; i++)
            v.push_back(Vtx(i / 2, 1 - i % 2, 0).color(0xff000000u | (uint32_t)(20 * i)));
        return v;
    };
    // Counts the triangles whose facet normal points to +z. A triangle wound the wrong way would
    // point down and not be counted.
    auto upward = [](const std::vector<Prim> &ps) {
        int up = 0;
        for (const Prim &p : ps)
            up += p.v[0].hasN && p.v[0].n[2] > 0.99f;
        return up;
    };
    struct Case {
        const char *name;
        std::vector<Rec> body;
        std::function<void(const std::vector<Prim> &, const NotifyCapture &)> check;
    };
    const std::vector<Case> cases = {
        {"strip of six: four triangles, all facing up",
         {mesh("s"), pool(row(3)), push(), primitive(1, 4, {0, 1, 2, 3, 4, 5}), pop()},
         [&](const std::vector<Prim> &ps, const NotifyCapture &) {
             // A strip of six gives 6 - 2 = 4 triangles. Points 1, 2, 3 in that order run
             // clockwise, so the odd triangles must have two corners swapped to face up like the
             // others.
             ASSERT_EQ(ps.size(), 4u);
             EXPECT_EQ(upward(ps), 4) << "the odd triangles wound back";
         }},
        {"fan of byte indices, shaded: the pool's colours",
         {mesh("f", 1, 1), pool(row(3)), push(), primitive(2, 1, {1, 3, 4, 2, 0}), pop()},
         [&](const std::vector<Prim> &ps, const NotifyCapture &) {
             // The fan turns about point 1 at (0, 0) through (1, 0), (2, 1), (1, 1) and (0, 1),
             // which gives three triangles counter-clockwise.
             ASSERT_EQ(ps.size(), 3u);
             EXPECT_EQ(upward(ps), 3);
             for (const Prim &p : ps)
                 for (const Vert &v : p.v) {
                     ASSERT_TRUE(v.hasC);
                     // Recovers the point's index from its position, the inverse of row: (1, 0)
                     // gives 2 * 1 + 1 - 0 = 3. Its red is then 60 / 255 * 0.7, about 0.165.
                     const int i = 2 * (int)v.p[0] + 1 - (int)v.p[1];
                     EXPECT_NEAR(v.c[0], 20 * i / 255.0f * 0.7f, 1e-3) << i;
                 }
         }},
        {"quad strip of 16-bit indices: two triangles a quad, facing up",
         {mesh("q"), pool(row(4)), push(), primitive(3, 2, {0, 1, 2, 3, 4, 5, 6, 7}), pop()},
         [&](const std::vector<Prim> &ps, const NotifyCapture &) {
             // Eight points in pairs bound three quads, at two triangles each.
             ASSERT_EQ(ps.size(), 6u);
             EXPECT_EQ(upward(ps), 6);
         }},
        {"indexed concave polygon: split into n - 2",
         {mesh("p"), pool({Vtx(0, 0, 0), Vtx(4, 0, 0), Vtx(4, 4, 0), Vtx(2, 1, 0), Vtx(0, 4, 0)}),
          push(), primitive(4, 2, {0, 1, 2, 3, 4}), pop()},
         [&](const std::vector<Prim> &ps, const NotifyCapture &) {
             ASSERT_EQ(ps.size(), 3u);
             // Sums signed areas, so a triangle wound backwards would subtract and show up. The
             // face is the 4 by 4 square without the notch (4, 4), (2, 1), (0, 4), whose area is
             // 0.5 * 4 * 3 = 6, leaving 10.
             double area = 0;
             for (const Prim &p : ps)
                 area += 0.5 * ((p.v[1].p[0] - p.v[0].p[0]) * (p.v[2].p[1] - p.v[0].p[1]) -
                                (p.v[2].p[0] - p.v[0].p[0]) * (p.v[1].p[1] - p.v[0].p[1]));
             EXPECT_NEAR(area, 16 - 0.5 * 4 * 3, 1e-6);
         }},
        {"indexed keyhole: a square with a hole reached by a slit, its corners named twice",
         {mesh("k"),
          pool({Vtx(0, 0, 0), Vtx(4, 0, 0), Vtx(4, 4, 0), Vtx(0, 4, 0), Vtx(1, 1, 0), Vtx(1, 3, 0),
                Vtx(3, 3, 0), Vtx(3, 1, 0)}),
          push(), primitive(4, 2, {0, 1, 2, 3, 0, 4, 5, 6, 7, 4}), pop()},
         [&](const std::vector<Prim> &ps, const NotifyCapture &) {
             std::vector<polytest::Tri2> tris;
             for (const Prim &p : ps)
                 tris.push_back({polytest::P2{p.v[0].p[0], p.v[0].p[1]},
                                 polytest::P2{p.v[1].p[0], p.v[1].p[1]},
                                 polytest::P2{p.v[2].p[0], p.v[2].p[1]}});
             // The outline goes round the outer square, crosses from corner 0 to corner 4, goes
             // round the hole the other way and ends at 4 again. The result of splits is a text
             // that is empty when the triangles cover the polygon properly.
             EXPECT_EQ(polytest::splits(polytest::keyhole(), tris, 20000, 17), "");
         }},
        {"index past the pool, unknown type: skipped with one notice",
         {mesh("b"), pool(row(2)), push(), primitive(1, 4, {0, 1, 9}), primitive(7, 4, {0, 1, 2}),
          primitive(1, 4, {0, 1, 2}), pop()},
         [&](const std::vector<Prim> &ps, const NotifyCapture &cap) {
             // The pool has four points, so index 9 is out of range, and 7 is not one of the known
             // types. The last strip is valid and must still be drawn, and the two skipped
             // primitives share one notice for the mesh.
             EXPECT_EQ(ps.size(), 1u);
             EXPECT_EQ(cap.linesWith({"  mesh b in "}, ZT_NFY_NOTICE).size(), 1u);
         }},
        {"pool and primitive carried on by continuation records",
         [&] {
             std::vector<Rec> b{mesh("c")};
             // The cuts fall inside values on purpose. The first pool piece is 104 bytes long and
             // ends within vertex 3, since 12 + 3 * 28 = 96. The first primitive piece holds 22
             // bytes of indices and ends within the sixth.
             append(b, carriedOn(pool(row(40)), 100));
             b.push_back(push());
             std::vector<uint32_t> idx;
             for (uint32_t i = 0; i < 80; i++)
                 idx.push_back(i);
             append(b, carriedOn(primitive(1, 4, idx), 30));
             b.push_back(pop());
             return b;
         }(),
         [&](const std::vector<Prim> &ps, const NotifyCapture &) {
             ASSERT_EQ(ps.size(), 78u);
             EXPECT_EQ(upward(ps), 78);
             float far = 0;
             for (const Prim &p : ps)
                 for (const Vert &v : p.v)
                     far = std::max(far, v.p[0]);
             // Point 79, the last of the 80, has x = 79 / 2 = 39, so this shows that the end of
             // the pool and the end of the index list both arrived.
             EXPECT_EQ(far, 39.0f);
         }},
        {"faces of two layers: drawn with the base, one notice for the file",
         [&] {
             std::vector<Rec> b;
             for (int k = 0; k < 2; k++) {
                 b.push_back(face("t"));
                 // Record 52 declares a layer above the base, and record 53 inside the push level
                 // gives its coordinates for the vertices. Two faces do the same, so the check can
                 // tell a notice per file from a notice per face.
                 b.push_back(Rec(52, 16).u32(4, 0x80000000u).u16(8, 0).u16(12, 0xffff));
                 b.push_back(push());
                 b.push_back(vertexList({8, 48, 88}));
                 b.push_back(Rec(53, 32).u32(4, 0x80000000u));
                 b.push_back(pop());
             }
             return b;
         }(),
         [&](const std::vector<Prim> &ps, const NotifyCapture &cap) {
             EXPECT_EQ(ps.size(), 2u);
             EXPECT_EQ(cap.linesWith({"  texture layers above the base layer in "}, ZT_NFY_NOTICE).size(),
                       1u);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NotifyCapture cap(ZT_NFY_NOTICE);
        Bytes bytes;
        // The offsets 8, 48 and 88 in that case need a vertex palette, which the mesh files do not
        // have. The case is picked out by the start of its name, so renaming it would load it
        // without its vertices.
        if (strncmp(c.name, "faces", 5) == 0) {
            VertexPalette pal;
            pal.add(Vtx(0, 0, 0)), pal.add(Vtx(1, 0, 0)), pal.add(Vtx(0, 1, 0));
            bytes = objectFile(pal, c.body);
        } else {
            bytes = meshFile(c.body);
        }
        Loaded l(bytes);
        ASSERT_NE(l.root, nullptr);
        c.check(scenePrims(l.root), cap);
    }
}

// Damaged vertex lists and faces: each load ends with its message, the
// vertices that exist converted.
TEST_F(FltGeometry, DamagedVertexLists)
{
    // The offsets function fills the palette and returns the list to write, so a bad offset can be
    // derived from a good one, such as a + 8 for a place inside the vertex at a.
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
             // The bad offset comes first in the list, so the check also shows that the vertices
             // after it are still read.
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
             // With two usable vertices left the face becomes a line, so the expected count is
             // still one primitive.
             return std::vector<int>{p.add(Vtx(0, 0, 0)), p.add(Vtx(1, 0, 0)), 3};
         }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VertexPalette pal;
        // The offsets are computed in a statement of their own, so the palette is complete before
        // objectFile reads it.
        const std::vector<int> offs = c.offsets(pal);
        NotifyCapture cap;
        Loaded l(objectFile(pal, faceWith(face("bad", 1), offs)));
        ASSERT_NE(l.root, nullptr);
        EXPECT_EQ(scenePrims(l.root).size(), c.prims);
        // Each list holds a single bad offset, and the load must give exactly one warning for it.
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 1u);
        EXPECT_TRUE(cap.contains("names no vertex of the palette"));
    }
}

// The triangles, lines and points below a node (counted in its geometry
// sets, which a copy may share).
int countPrims(ztNode *n)
{
    // Reads the counts kept in the geometry sets and does not expand the primitives, which keeps
    // it cheap for scenes of millions of triangles. Sets of other types than these three add
    // nothing. A shared set is counted once for each place it appears in.
    int count = 0;
    if (ztIsOfType(n, ztGetGeodeClassType()))
        for (int i = 0; i < ztGetNumGSets((ztGeode *)n); i++) {
            const int t = ztGetGSetPrimType(ztGetGSet((ztGeode *)n, i));
            if (t == ZTGS_TRIS || t == ZTGS_LINES || t == ZTGS_POINTS)
                count += ztGetGSetNumPrims(ztGetGSet((ztGeode *)n, i));
        }
    if (ztIsOfType(n, ztGetGroupClassType()))
        for (int i = 0; i < ztGetNumChildren((ztGroup *)n); i++)
            count += countPrims(ztGetChild((ztGroup *)n, i));
    return count;
}

// A thin crescent of n corners: an arc of radius 10 over half a turn and
// back along radius 9.9.
std::vector<Vtx> crescent(int n)
{
    std::vector<Vtx> v;
    for (const polytest::P2 &p : polytest::crescent(n))
        v.push_back(Vtx(p.x, p.y, 0));
    return v;
}

// A crescent of 64 corners copied `copies` times along z.
Bytes crescentCopies(int copies)
{
    VertexPalette pal;
    std::vector<int> v;
    for (const Vtx &c : crescent(64))
        v.push_back(pal.add(c));
    // With no copies the face has neither matrix nor replicate record. This plain file is the
    // yardstick for the splitting work in DamagedFilesTable.
    if (copies == 0)
        return objectFile(pal, faceWith(face("c", 1), v));
    return objectFile(pal, faceWith(face("c", 1), v,
                                    {translation(0, 0, 0.5f), Rec(60, 8).u16(4, (uint32_t)copies)}));
}

// Sibling LODs of one centre: n records under a group, of the same ranges
// or of ranges one after the other.
Bytes siblingLODs(int n, bool sameRanges)
{
    std::vector<Rec> recs{header(), named(Rec(2, 44), "g"), push()};
    for (int i = 0; i < n; i++)
        recs.push_back(Rec(73, 80)
                           .f64(16, sameRanges ? 100.0 : 10.0 * (i + 1))
                           .f64(24, sameRanges ? 0.0 : 10.0 * i)
                           .f64(40, 5.0));
    recs.push_back(pop());
    return join(recs);
}

// Damaged, outsized and hostile files: each load gives its message and a
// partial or failed load. How the splitting of large polygons and the
// merging of many sibling LODs grow is held by their own tests of the work
// done; here the copies of a face are split once, not once a copy.
TEST_F(FltGeometry, DamagedFilesTable)
{
    struct Case {
        const char *name;
        std::function<Bytes()> file;
        const char *message;
        int prims; // -1: the load fails
        // When set, the splitting work may be at most twice that of this
        // file's loaded once (a face's copies reuse its split).
        std::function<Bytes()> splitOnce = nullptr;
    };
    auto tri = [](VertexPalette &pal) {
        return std::vector<int>{pal.add(Vtx(0, 0, 0)), pal.add(Vtx(1, 0, 0)), pal.add(Vtx(0, 1, 0))};
    };
    const std::vector<Case> cases = {
        {"face of 60 bytes",
         [&] {
             VertexPalette pal;
             Rec f(5, 60);
             // Built by hand because face gives the full 80 bytes. Such a short record cannot hold
             // the later fields, yet the triangle must still load along with the notice.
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
             // The length is 4 + 8 * 3 + 4 = 32: the header, three pairs of vertex offsets, and 4
             // bytes that do not make up a pair. The three whole pairs still give one triangle.
             // Both offsets of a pair name the same vertex.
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
             // The palette's stated length ends 8 bytes early, within the last vertex's 40 bytes.
             // Records after it can then no longer be found reliably, so the expected result is a
             // failed load and not a partial one.
             pal.recs[0].u32(4, (uint32_t)(pal.size - 8));
             return objectFile(pal, faceWith(face("c", 1), v));
         },
         "  bad vertex palette length at byte", -1},
        {"face of 16,000 vertices",
         [&] {
             VertexPalette pal;
             std::vector<int> v;
             // The top edge zigzags between y = 1 and y = 10, and two more corners close the shape
             // along y = 0. That makes 16,002 corners and so 16,000 triangles. The outline runs
             // clockwise seen from +z.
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
             // Each face opens a level for the next one, and the matching 10,000 closing records
             // follow the innermost face. The base and the first 256 levels are kept, hence 257
             // triangles.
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
                 // A comparison with NaN is false in either direction, so sibling levels cannot be
                 // ordered or matched by such ranges. Both must survive with their triangle, which
                 // gives the count of two.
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
        {"a crescent of 64 corners copied 4,095 times",
         [&] { return crescentCopies(4095); }, "", 4096 * 62,
         // Splitting each copy anew took ten times as long as building
         // the quarter million triangles.
         [&] { return crescentCopies(0); }},
        // Siblings of one range each make a set of their own (the square
        // of their number, the cube before).
        {"4,000 sibling LODs of one centre and one range",
         [&] { return siblingLODs(4000, true); }, "", 0},
        {"4,000 sibling LODs of one centre, ranges in a row",
         [&] { return siblingLODs(4000, false); }, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.file();
        unsigned long long once = 0;
        if (c.splitOnce) {
            // The work counter keeps running across loads, so a load's share is the difference
            // between two readings. This load is done before the capture is made, so its messages
            // are not taken for the case's own.
            const unsigned long long before = _ztdGetSplitWork();
            Loaded one(c.splitOnce());
            once = _ztdGetSplitWork() - before;
        }
        NotifyCapture cap(ZT_NFY_NOTICE);
        const unsigned long long before = _ztdGetSplitWork();
        Loaded l(bytes);
        if (c.splitOnce) {
            // One face and 4,095 copies make 4,096 * 62 = 253,952 triangles, but the splitting may
            // cost at most twice that of the face alone. Splitting each copy would cost thousands
            // of times as much.
            EXPECT_LE(_ztdGetSplitWork() - before, 2 * once);
        }
        // An empty message means that none is required, not that the load must be silent.
        if (c.message[0] != '\0') {
            EXPECT_TRUE(cap.contains(c.message)) << c.message;
        }
        if (c.prims < 0) {
            EXPECT_EQ(l.root, nullptr);
            continue;
        }
        ASSERT_NE(l.root, nullptr);
        EXPECT_EQ(countPrims(l.root), c.prims);
    }
}

// A face of a thin crescent of n corners, its vertices with normals as
// other writers store them, in one vertex list (16,382 corners fill one).
Bytes crescentFile(int n)
{
    VertexPalette pal;
    std::vector<int> v;
    // The copy is needed because c is const and normal changes the vertex it is called on. With 4
    // bytes an offset, 16,382 corners make a list of 4 + 65,528 = 65,532 bytes, and one more would
    // pass what a 16-bit record length can state.
    for (const Vtx &c : crescent(n))
        v.push_back(pal.add(Vtx(c).normal(0, 0, 1)));
    return objectFile(pal, faceWith(face("c", 1), v));
}

// A face copied count times along x.
std::vector<Rec> copiedFace(const char *name, const std::vector<int> &v, int count)
{
    return faceWith(face(name, 1), v, {translation(1, 0, 0), Rec(60, 8).u16(4, (uint32_t)count)});
}

// A face of 2,000 corners in a few bytes: a square's corners 500 times
// over, copied 4,095 times; `faces` of them make the file.
Bytes squaresFile(int faces, int copies)
{
    VertexPalette pal;
    // The palette holds just four vertices, and the list names them over and over. A face's 2,000
    // corners thus cost 4 bytes each in the file, while each copy in memory costs up to 1,998
    // triangles.
    const int sq[4] = {pal.add(Vtx(0, 0, 0)), pal.add(Vtx(1, 0, 0)), pal.add(Vtx(1, 1, 0)),
                       pal.add(Vtx(0, 1, 0))};
    std::vector<int> v;
    for (int i = 0; i < 2000; i++)
        v.push_back(sq[i % 4]);
    std::vector<Rec> body;
    for (int f = 0; f < faces; f++)
        append(body, copiedFace("sq", v, copies));
    return objectFile(pal, body);
}

// The number is the budget written out, 2^21, and must agree with ZTD_LOAD_TRIANGLES, from which
// the expected counts below are computed.
const char *const PastBudget = "would pass the load's 2097152 triangles: they are left out";

// Copies stop where the load's budget of triangles ends, with one
// warning: a face's copies counted by the triangles they may make (its
// corners less two), a group's by the triangles below it; what the file
// holds itself is always loaded.
TEST_F(FltGeometry, CopiesStopAtTheLoadBudget)
{
    VertexPalette triPal;
    const std::vector<int> tri{triPal.add(Vtx(0, 0, 0)), triPal.add(Vtx(1, 0, 0)),
                               triPal.add(Vtx(0, 1, 0))};
    // What one 2,000-corner face makes alone.
    int squareTris = 0;
    {
        // Measured and not assumed: corners that repeat a square need not give the 1,998 triangles
        // that the corner count allows. The budget is charged by corners, but countPrims sees what
        // was really built, so the two figures are kept apart.
        Loaded one(squaresFile(1, 0));
        ASSERT_NE(one.root, nullptr);
        squareTris = countPrims(one.root);
        ASSERT_GT(squareTris, 0);
    }
    // A group holding a round face of 1,026 corners, replicated.
    auto replicatedGroup = [](int count) {
        // A circle of 1,026 corners gives 1,024 triangles. The replicate record belongs to the
        // inner group r, so what is copied is a whole subtree of object and face, not a single
        // face as in copiedFace.
        VertexPalette pal;
        std::vector<int> v;
        for (int i = 0; i < 1026; i++)
            v.push_back(pal.add(Vtx(10 * cos(2 * M_PI * i / 1026), 10 * sin(2 * M_PI * i / 1026), 0)));
        std::vector<Rec> recs{header()};
        append(recs, pal.recs);
        recs.insert(recs.end(), {named(Rec(2, 44), "top"), push(), named(Rec(2, 44), "r")});
        recs.insert(recs.end(), {translation(0, 0, 1), Rec(60, 8).u16(4, (uint32_t)count), push(),
                                 named(Rec(4, 28), "o"), push()});
        append(recs, faceWith(face("c", 1), v));
        // One pop each for the object, the group r and the top group, in that order.
        recs.insert(recs.end(), {pop(), pop(), pop()});
        return join(recs);
    };
    int roundTris = 0;
    {
        Loaded one(replicatedGroup(0));
        ASSERT_NE(one.root, nullptr);
        roundTris = countPrims(one.root);
        ASSERT_GT(roundTris, 1000);
    }
    // Charged at 1,998 triangles each, the face itself goes first and leaves 2,095,154, which has
    // room for 1,048 copies. The scene then holds 1,049 times what one face makes, the figure
    // computed for the copied face below.
    const int perCopy = 2000 - 2;
    const struct {
        const char *name;
        std::function<Bytes()> file;
        long long prims;
        bool warned;
    } cases[] = {
        {"a triangle copied 1,000 times", [&] { return objectFile(triPal, copiedFace("t", tri, 1000)); },
         1001, false},
        // The first 64 faces' copies fill the budget; every face is kept.
        {"a triangle copied 32,767 times on 10,000 faces",
         [&] {
             std::vector<Rec> body;
             // Each face with its copies makes 32,768 triangles, and 64 of them make exactly
             // 2,097,152. The other 9,936 faces add one triangle each, since what the file holds
             // itself is loaded even when the budget is spent.
             for (int i = 0; i < 10000; i++)
                 append(body, copiedFace("r", tri, 32767));
             return objectFile(triPal, body);
         },
         ZTD_LOAD_TRIANGLES + 10000 - 64, true},
        {"a face of 2,000 corners copied 4,095 times", [&] { return squaresFile(1, 4095); },
         (1 + (ZTD_LOAD_TRIANGLES - perCopy) / perCopy) * (long long)squareTris, true},
        {"a group of 1,024 triangles replicated 3 times", [&] { return replicatedGroup(3); },
         4LL * roundTris, false},
        // All of a group's copies or none.
        {"a group of 1,024 triangles replicated 32,767 times",
         [&] { return replicatedGroup(32767); }, roundTris, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NotifyCapture cap(ZT_NFY_NOTICE);
        Loaded l(c.file());
        ASSERT_NE(l.root, nullptr);
        // Flattening made each group copy's triangles its own.
        EXPECT_EQ(countPrims(l.root), c.prims);
        // One warning is expected for the load however many faces lost their copies, and none when
        // everything fitted.
        EXPECT_EQ(cap.linesWith({PastBudget}).size(), c.warned ? 1u : 0u);
    }
}

// A file whose copies would take about 9 GB loads within the budget under
// an address-space limit of 2 GB: a node and the budget's warning, or no
// node and a warning, in a process that ends normally. (The sanitizers
// reserve more address space than the limit allows.)
TEST_F(FltGeometry, CopiesUnderAnAddressSpaceLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#else
    zttest::TempDir dir;
    const Bytes bytes = squaresFile(6, 4095);
    writeFile(dir.path("big.flt"), bytes);
    // Guards the point of the test: six vertex lists of 8,004 bytes each make up most of the file,
    // so the size of the input gives no hint of the memory its copies would need.
    EXPECT_LT(bytes.size(), 60000u);
    const std::string path = dir.path("big.flt");
    // The limit is set in a child process because it applies to the whole process, and a lowered
    // hard limit cannot be raised again without privilege. The file is written beforehand by the
    // parent. An empty outcome means that the child's checks passed and that it ended normally.
    EXPECT_EQ(zttest::childOutcome([&] {
                  const rlimit lim{2ull << 30, 2ull << 30};
                  ASSERT_EQ(setrlimit(RLIMIT_AS, &lim), 0);
                  NotifyCapture cap(ZT_NFY_NOTICE);
                  ztNode *root = ztdLoadFile_flt(path.c_str());
                  // Either ending is accepted because it depends on how much address space the
                  // process already uses. What is not accepted is a crash, or a failure without a
                  // message.
                  if (root != NULL)
                      EXPECT_EQ(cap.linesWith({PastBudget}).size(), 1u);
                  else
                      EXPECT_TRUE(cap.contains("out of memory"));
              }),
              "");
#endif
}

} // namespace

// Concave faces of any number of corners, up to the most a vertex list
// holds, load as triangles that cover the face once and nothing outside
// it (as a fan, a crescent of 1,026 corners covered 3.6 times its area);
// the work of splitting grows about as n log n (from 8,191 to 16,382
// corners by at most 2^1.3).
TEST_F(FltGeometry, ConcaveFacesOfAnySize)
{
    std::map<int, unsigned long long> work;
    for (int n : {1026, 8191, 16382}) {
        SCOPED_TRACE(n);
        const unsigned long long before = _ztdGetSplitWork();
        Loaded l(crescentFile(n));
        // The counter runs on across loads, so the reading from before the load is subtracted.
        // Only loading is measured, since the checks follow afterwards.
        work[n] = _ztdGetSplitWork() - before;
        ASSERT_NE(l.root, nullptr);
        std::vector<polytest::Tri2> tris;
        for (const Prim &p : scenePrims(l.root)) {
            ASSERT_EQ(p.type, 3);
            tris.push_back({polytest::P2{p.v[0].p[0], p.v[0].p[1]},
                            polytest::P2{p.v[1].p[0], p.v[1].p[1]},
                            polytest::P2{p.v[2].p[0], p.v[2].p[1]}});
        }
        // A loose lower bound that catches a load dropping much of the face. The exact test is the
        // coverage check after it.
        EXPECT_GE(tris.size(), (size_t)n / 2);
        EXPECT_EQ(polytest::splits(polytest::crescent(n), tris, 20000, 3), "");
    }
    // The corner count doubles, so the logarithm of the ratio is the exponent of growth. Work of n
    // log n gives 2 * 14 / 13, about 2.15, or an exponent near 1.11, which leaves some room below
    // 1.3. Quadratic work would give 2.
    EXPECT_LE(log2((double)work[16382] / (double)work[8191]), 1.3);
}
