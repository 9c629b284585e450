// The vertex-array path: a packed set draws the same pixels as the same
// set drawn by the immediate routines, hidden strips included; sizes,
// client arrays and the forced-wireframe entries.
#include "drawfixture.h"
#include "geoset/drawtables.h"

#include <ztFlux.h>
#include <ztGeoState.h>
#include <ztModes.h>
#include <ztState.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using namespace drawtest;

// A packed array built from a scene: per vertex, the colour as bytes,
// the normal as shorts (formats 1 and 2), the texture coordinate and
// (format 1) the coordinate.
struct Packed {
    std::vector<unsigned char> bytes;
    std::vector<float> coords, normals, overallColor, overallNormal;
    std::vector<int> lengths;
    ztGeoSet *set = nullptr;
    ~Packed()
    {
        if (set)
            ztMemory::checkDelete(set);
    }
};

// Turns a scene with float colours and normals into a packed set, and
// rewrites the scene's per-vertex colours and normals to the values GL
// reads from the packed element, so that the scene's immediate set draws
// the same attributes.
std::unique_ptr<Packed> makePacked(Scene &s, int format)
{
    auto p = std::make_unique<Packed>();
    const int verts = vertexCount(s.shape);
    const bool pvColor = s.color == ZTGS_PER_VERTEX, pvNormal = s.normal == ZTGS_PER_VERTEX;
    std::vector<float> colors, normals;
    for (int k = 0; k < verts; ++k) {
        if (pvColor) {
            for (int i = 0; i < 4; ++i) {
                const auto b = static_cast<unsigned char>(std::lround(s.colors[4 * k + i] * 255));
                appendBytes(p->bytes, b);
                colors.push_back(arrayByte(b));
            }
        }
        if (pvNormal) {
            float *n = &s.normals[3 * k];
            if (format == 3) {
                normals.insert(normals.end(), n, n + 3);
            } else {
                short sh[4] = {static_cast<short>(std::lround(n[0] * 32767)),
                               static_cast<short>(std::lround(n[1] * 32767)),
                               static_cast<short>(std::lround(n[2] * 32767)), 0};
                for (short v : sh)
                    appendBytes(p->bytes, v);
                const float f[3] = {arrayShort(sh[0]), arrayShort(sh[1]), arrayShort(sh[2])};
                normals.insert(normals.end(), f, f + 3);
            }
        }
        if (s.tex) {
            appendBytes(p->bytes, s.texCoords[2 * k]);
            appendBytes(p->bytes, s.texCoords[2 * k + 1]);
        }
        if (format == 1)
            for (int i = 0; i < 3; ++i)
                appendBytes(p->bytes, s.coords[3 * k + i]);
    }
    if (pvColor)
        s.colors = colors;
    if (pvNormal)
        s.normals = normals;
    p->coords = s.coords;
    p->normals = s.normals;
    p->lengths = s.shape.lengths;
    if (p->bytes.empty())
        p->bytes.resize(1);

    ztGeoSet *g = ztNewGSet(nullptr);
    p->set = g;
    g->setPrimType(s.shape.type);
    g->setNumPrims(s.shape.numPrims);
    if (!p->lengths.empty())
        g->setPrimLengths(p->lengths.data());
    if (format != 1)
        g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, p->coords.data(), nullptr);
    if (s.color == ZTGS_OVERALL) {
        p->overallColor = s.colors;
        g->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, p->overallColor.data(), nullptr);
    } else if (pvColor) {
        g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, nullptr, nullptr);
    }
    if (s.normal == ZTGS_OVERALL) {
        p->overallNormal = s.normals;
        g->setAttr(ZTGS_NORMAL3, ZTGS_OVERALL, p->overallNormal.data(), nullptr);
    } else if (pvNormal) {
        g->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, format == 3 ? p->normals.data() : nullptr,
                   nullptr);
    }
    if (s.tex)
        g->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, nullptr, nullptr);
    g->setAttr(ZTGS_PACKED, format, p->bytes.data(), nullptr);
    g->setDrawMode(ZTGS_DRAW_PACKED, 1);
    return p;
}

class VertexArrays : public DrawTest {};

TEST_F(VertexArrays, DrawTheSamePixelsAsTheImmediateRoutines)
{
    const int types[] = {ZTGS_TRIS,    ZTGS_QUADS,          ZTGS_POLYS, ZTGS_TRISTRIPS,
                         ZTGS_TRIFANS, ZTGS_FLAT_TRISTRIPS};
    std::mt19937 rng(202);
    for (int type : types) {
        for (int format = 1; format <= 3; ++format) {
            for (int c : {ZTGS_OFF, ZTGS_OVERALL, ZTGS_PER_VERTEX}) {
                for (int n : {ZTGS_OFF, ZTGS_OVERALL, ZTGS_PER_VERTEX}) {
                    for (int t = 0; t < 2; ++t) {
                        // A quad drawn as GL_QUADS may be split on its
                        // other diagonal: only attributes that do not vary
                        // inside it draw the same pixels.
                        if (type == ZTGS_QUADS &&
                            (c == ZTGS_PER_VERTEX || n == ZTGS_PER_VERTEX || t))
                            continue;
                        const std::string name = std::string(typeName(type)) + " format " +
                                                 std::to_string(format) + " colour " +
                                                 std::to_string(c) + " normal " +
                                                 std::to_string(n) + (t ? " textured" : "");
                        SCOPED_TRACE(name);
                        // A FLAT type's packed element holds one colour per
                        // vertex: the scene's lists are per vertex first.
                        Scene scene = makeVertexScene(shapeFor(type), c, n, t, rng);
                        auto packed = makePacked(scene, format);
                        ztGeoSet *va = packed->set;
                        const bool strips = isStripType(type);
                        ASSERT_EQ(va->drawIndex, strips ? 1156 : 1155);

                        toFlatLists(scene);
                        auto immediate = makeSet(scene, false, rng);

                        resetState(n != ZTGS_OFF, t);
                        const auto got = drawn([&] { drawThroughTable(va); });
                        EXPECT_NO_GL_ERROR(name);
                        GLint vaModel = 0;
                        glGetIntegerv(GL_SHADE_MODEL, &vaModel);

                        resetState(n != ZTGS_OFF, t);
                        const auto want = drawn([&] { drawThroughTable(immediate->set); });
                        GLint model = 0;
                        glGetIntegerv(GL_SHADE_MODEL, &model);
                        EXPECT_EQ(vaModel, model);
                        EXPECT_GT(litPixels(want), 200);
                        EXPECT_EQ(differingPixels(got, want), 0);
                        for (GLenum a : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY,
                                         GL_TEXTURE_COORD_ARRAY})
                            EXPECT_FALSE(glIsEnabled(a)) << "client array left on";
                    }
                }
            }
        }
    }
}

TEST_F(VertexArrays, StrippedDrawsOnlyTheVisibleStripsFromTheirOwnVertices)
{
    // Strips {4, -3, 0, 5}: vertices 0-3 and 7-11 are drawn, 4-6 hidden.
    Shape shape = {ZTGS_TRISTRIPS, 4, {4, -3, 0, 5}};
    std::mt19937 rng(7);
    Scene scene = makeScene(shape, ZTGS_PER_VERTEX, ZTGS_OFF, false, rng);
    auto packed = makePacked(scene, 1);
    ASSERT_EQ(packed->set->drawIndex, 1156);
    resetState(false, false);
    const auto got = drawn([&] { drawThroughTable(packed->set); });
    resetState(false, false);
    const auto want = drawn([&] {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 16, packed->bytes.data() + 4);
        glColorPointer(4, GL_UNSIGNED_BYTE, 16, packed->bytes.data());
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDrawArrays(GL_TRIANGLE_STRIP, 7, 5);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    });
    EXPECT_GT(litPixels(want), 100);
    EXPECT_EQ(differingPixels(got, want), 0);
    EXPECT_NO_GL_ERROR("stripped vertex arrays");
}

// A packed array held in a flux is read from the flux's current data.
TEST_F(VertexArrays, PackedArrayInAFluxDrawsItsCurrentData)
{
    std::mt19937 rng(31);
    Scene scene = makeScene(shapeFor(ZTGS_TRISTRIPS), ZTGS_PER_VERTEX, ZTGS_OFF, false, rng);
    auto plain = makePacked(scene, 1);
    auto held = makePacked(scene, 1);
    ztFlux *flux = new ztFlux(static_cast<unsigned int>(held->bytes.size()), 1);
    flux->initData(held->bytes.data());
    std::fill(held->bytes.begin(), held->bytes.end(), 0); // the flux holds its own copy
    held->set->setAttr(ZTGS_PACKED, 1, flux, nullptr);
    EXPECT_EQ(held->set->directIndex, 1156);
    EXPECT_EQ(held->set->drawIndex, 1152) << "a buffered list takes the general path";

    resetState(false, false);
    const auto want = drawn([&] { drawThroughTable(plain->set); });
    resetState(false, false);
    const auto got = drawn([&] {
        vertArrayStrippedDrawGSet(held->set, nullptr, nullptr, nullptr, nullptr);
    });
    EXPECT_GT(litPixels(want), 200);
    EXPECT_EQ(differingPixels(got, want), 0);
    EXPECT_NO_GL_ERROR("a packed array in a flux");
}

// Points take the set's point size, line strips its line width, each
// times the pixel scale; nothing else sets them, nor a pixel scale of 0 or
// below.
TEST_F(VertexArrays, PointSizeAndLineWidthTimesThePixelScale)
{
    float coords[12 * 3] = {};
    for (int i = 0; i < 12; ++i) {
        coords[3 * i] = -0.8f + 0.13f * i;
        coords[3 * i + 1] = (i % 2) ? 0.5f : -0.5f;
    }
    int lengths[2] = {6, 6};
    char packedDummy[4] = {};
    struct Case {
        const char *name;
        int type;
        float size, scale;
        GLenum query;
        float expect;
    } cases[] = {
        {"points", ZTGS_POINTS, 2.0f, 1.5f, GL_POINT_SIZE, 3.0f},
        {"points of size 0", ZTGS_POINTS, 0.0f, 1.5f, GL_POINT_SIZE, 1.0f},
        {"points at pixel scale 0", ZTGS_POINTS, 2.0f, 0.0f, GL_POINT_SIZE, 1.0f},
        {"line strips", ZTGS_LINESTRIPS, 2.0f, 1.5f, GL_LINE_WIDTH, 3.0f},
        {"line strips at pixel scale -1", ZTGS_LINESTRIPS, 2.0f, -1.0f, GL_LINE_WIDTH, 1.0f},
        {"flat line strips", ZTGS_FLAT_LINESTRIPS, 2.0f, 1.5f, GL_LINE_WIDTH, 3.0f},
        {"lines set no width", ZTGS_LINES, 2.0f, 1.5f, GL_LINE_WIDTH, 1.0f},
        {"strips set no width", ZTGS_TRISTRIPS, 2.0f, 1.5f, GL_LINE_WIDTH, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ztCurState->pixScale = c.scale;
        glPointSize(1.0f);
        glLineWidth(1.0f);
        ztGeoSet *g = ztNewGSet(nullptr);
        g->setPrimType(c.type);
        g->setNumPrims(c.type == ZTGS_POINTS ? 12 : c.type == ZTGS_LINES ? 6 : 2);
        g->setPrimLengths(lengths);
        g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, nullptr);
        g->setAttr(ZTGS_PACKED, 2, packedDummy, nullptr);
        g->setDrawMode(ZTGS_DRAW_PACKED, 1);
        g->setPntSize(c.size);
        g->setLineWidth(c.size);
        drawThroughTable(g);
        float v = 0;
        glGetFloatv(c.query, &v);
        EXPECT_EQ(v, c.expect);
        EXPECT_NO_GL_ERROR(c.name);
        ztMemory::checkDelete(g);
    }
    ztCurState->pixScale = 1.0f;
}

ztGeoSet *gSpied = nullptr;
char *gSpiedCoords = nullptr;
void spy(ztGeoSet *g, char *coords, char *, char *, char *)
{
    gSpied = g;
    gSpiedCoords = coords;
}
void wrongEntry(ztGeoSet *, char *, char *, char *, char *) { ADD_FAILURE() << "wrong entry"; }

// Under forced wireframe a packed set whose own lists hold everything is
// drawn by the immediate routine of its block and slot; one whose
// attributes live only in the packed array by the vertex-array routine
// with the wireframe primitive.
TEST_F(VertexArrays, WireEntriesDrawThroughTheBlockRoutineOrTheArrays)
{
    std::mt19937 rng(23);
    Scene scene = makeScene(shapeFor(ZTGS_TRIS), ZTGS_PER_VERTEX, ZTGS_OFF, false, rng);
    auto packed = makePacked(scene, 2);
    ztGeoSet *g = packed->set;
    ASSERT_EQ(g->drawIndex, 1155);

    ztGeoSet::qv_setWFDrawMode(1);
    // Colours only in the packed array: the arrays, a line loop for each
    // triangle.
    resetState(false, false);
    const auto got = drawn([&] { drawThroughTable(g); });
    resetState(false, false);
    const auto want = drawn([&] {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, packed->coords.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, packed->bytes.data());
        glShadeModel(GL_SMOOTH);
        for (int first = 0; first < 18; first += 3)
            glDrawArrays(GL_LINE_LOOP, first, 3);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    });
    EXPECT_GT(litPixels(want), 50);
    EXPECT_EQ(differingPixels(got, want), 0);

    // With a colour list of its own: the direct table's entry baseIndex,
    // given the entry's own arguments.
    std::vector<float> colors(18 * 4, 0.5f);
    g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors.data(), nullptr);
    ASSERT_EQ(g->drawIndex, 1155);
    std::vector<ztGSetDrawFunc> table(QV_DRAW_TABLE_SIZE, &wrongEntry);
    table[g->baseIndex] = &spy;
    const ztGSetDrawFunc *direct = _ztGSetDirectDrawFuncs;
    _ztGSetDirectDrawFuncs = table.data();
    vertArrayWireDrawGSet(g, static_cast<char *>(g->coordList), nullptr,
                          static_cast<char *>(g->colorList), nullptr);
    EXPECT_EQ(gSpied, g);
    EXPECT_EQ(gSpiedCoords, static_cast<char *>(g->coordList));
    gSpied = nullptr;
    // The stripped form alike.
    g->setPrimType(ZTGS_TRISTRIPS);
    g->setNumPrims(1);
    int len = 18;
    g->setPrimLengths(&len);
    ASSERT_EQ(g->drawIndex, 1156);
    table[g->baseIndex] = &spy;
    vertArrayStrippedWireDrawGSet(g, static_cast<char *>(g->coordList), nullptr,
                                  static_cast<char *>(g->colorList), nullptr);
    EXPECT_EQ(gSpied, g);
    _ztGSetDirectDrawFuncs = direct;
    ztGeoSet::qv_setWFDrawMode(0);
    EXPECT_NO_GL_ERROR("wireframe vertex arrays");
}

// The general routine hands a packed set's packed array over in the
// colours argument, and its texture coordinates as the set stores them
// (here in a flux). Under forced wireframe, a packed set whose own lists
// hold everything is drawn by its block's immediate routine from those
// lists: the same pixels as that routine given them directly.
TEST_F(VertexArrays, WireEntryDrawsTheBlockRoutineFromTheSetsOwnLists)
{
    std::mt19937 rng(41);
    Scene scene = makeScene(shapeFor(ZTGS_TRIS), ZTGS_PER_VERTEX, ZTGS_OFF, true, rng);
    auto packed = makePacked(scene, 2);
    ztGeoSet *g = packed->set;
    std::vector<float> colors = scene.colors, texCoords = scene.texCoords;
    ztFlux *flux = new ztFlux(static_cast<unsigned int>(texCoords.size() * sizeof(float)), 1);
    flux->initData(texCoords.data());
    g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors.data(), nullptr);
    g->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, flux, nullptr);
    ASSERT_EQ(g->directIndex, 1155);
    char *coords = static_cast<char *>(g->coordList);
    char *packedData = reinterpret_cast<char *>(packed->bytes.data());

    ztGeoSet::qv_setWFDrawMode(1);
    resetState(false, true);
    const auto want = drawn([&] {
        _ztGSetDirectDrawFuncs[g->baseIndex](g, coords, nullptr,
                                             reinterpret_cast<char *>(colors.data()),
                                             static_cast<char *>(flux->getCurData()));
    });
    resetState(false, true);
    const auto got = drawn([&] {
        _ztGSetDirectDrawFuncs[g->directIndex](g, coords, nullptr, packedData,
                                               static_cast<char *>(g->texCoordList));
    });
    ztGeoSet::qv_setWFDrawMode(0);
    EXPECT_GT(litPixels(want), 50);
    EXPECT_EQ(differingPixels(got, want), 0);
    EXPECT_NO_GL_ERROR("the wire entry");
}

// Wireframe through vertex arrays, in the set's own wireframe mode, under
// forced wireframe or both: every primitive is its own outline (triangles,
// quads, polygons and fans a closed loop, strips an open line through
// their vertices), nothing joins one primitive to the next, and the
// picture is the same whichever way the wireframe comes. Plain OpenGL
// draws the reference outline by outline.
TEST_F(VertexArrays, WireframeDrawsEachPrimitiveItsOwnOutline)
{
    struct Type {
        int type, numPrims;
        std::vector<int> lengths; // strip types; negative: hidden
        GLenum outline;
    };
    const Type types[] = {
        {ZTGS_TRIS, 5, {}, GL_LINE_LOOP},
        {ZTGS_QUADS, 4, {}, GL_LINE_LOOP},
        {ZTGS_POLYS, 3, {5, -4, 6}, GL_LINE_LOOP},
        {ZTGS_TRISTRIPS, 4, {4, -3, 6, 5}, GL_LINE_STRIP},
        {ZTGS_FLAT_TRISTRIPS, 4, {4, -3, 6, 5}, GL_LINE_STRIP},
        {ZTGS_TRIFANS, 3, {5, 4, -4}, GL_LINE_LOOP},
        {ZTGS_FLAT_TRIFANS, 3, {5, 4, -4}, GL_LINE_LOOP},
    };
    struct Wire {
        const char *name;
        bool own, forced;
    };
    const Wire wires[] = {{"its own wireframe", true, false},
                          {"its own wireframe, forced too", true, true},
                          {"forced wireframe", false, true}};
    const float colour[4] = {0.2f, 1.0f, 0.6f, 1.0f};
    for (const Type &t : types) {
        // Primitive i in cell i of a 3 x 2 grid: a zigzag for strips, a
        // fan's centre then its rim, the others around a circle.
        const bool strips = !t.lengths.empty();
        std::vector<float> coords;
        std::vector<int> sizes;
        for (int i = 0; i < t.numPrims; ++i) {
            const int n = strips ? std::abs(t.lengths[i]) : t.type == ZTGS_TRIS ? 3 : 4;
            sizes.push_back(n);
            const float cx = -0.62f + 0.62f * (i % 3), cy = i < 3 ? 0.45f : -0.45f;
            for (int k = 0; k < n; ++k) {
                float x, y;
                if (t.type == ZTGS_TRISTRIPS || t.type == ZTGS_FLAT_TRISTRIPS) {
                    x = cx - 0.24f + 0.48f * k / (n - 1);
                    y = cy + (k % 2 ? 0.2f : -0.2f);
                } else if (k == 0 && (t.type == ZTGS_TRIFANS || t.type == ZTGS_FLAT_TRIFANS)) {
                    x = cx;
                    y = cy - 0.2f;
                } else {
                    const float a = 6.2832f * k / n + 0.3f;
                    x = cx + 0.25f * std::cos(a);
                    y = cy + 0.25f * std::sin(a);
                }
                coords.insert(coords.end(), {x, y, 0.0f});
            }
        }
        resetState(false, false);
        const auto want = drawn([&] {
            glColor4fv(colour);
            int first = 0;
            for (int i = 0; i < t.numPrims; ++i) {
                if (!strips || t.lengths[i] > 0) {
                    glBegin(t.outline);
                    for (int k = 0; k < sizes[i]; ++k)
                        glVertex3fv(&coords[3 * (first + k)]);
                    glEnd();
                }
                first += sizes[i];
            }
        });
        ASSERT_GT(litPixels(want), 50) << typeName(t.type);

        // Formats 1 and 4 hold the coordinates in the element: the
        // vertex-array routines and the general vertex-array routine.
        for (int format : {1, 4}) {
            std::vector<unsigned char> bytes;
            for (float c : coords)
                appendBytes(bytes, c);
            std::vector<int> lengths = t.lengths;
            ztGeoSet *g = ztNewGSet(nullptr);
            g->setPrimType(t.type);
            g->setNumPrims(t.numPrims);
            if (strips)
                g->setPrimLengths(lengths.data());
            g->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, const_cast<float *>(colour), nullptr);
            g->setAttr(ZTGS_PACKED, format, bytes.data(), nullptr);
            g->setDrawMode(ZTGS_DRAW_PACKED, 1);
            for (const Wire &w : wires) {
                const std::string what = std::string(typeName(t.type)) + " format " +
                                         std::to_string(format) + ", " + w.name;
                g->setDrawMode(ZTGS_DRAW_WIRE, w.own);
                if (w.forced)
                    ztEnable(ZTEN_WIREFRAME);
                resetState(false, false);
                const auto got = drawn([&] { drawThroughTable(g); });
                ztDisable(ZTEN_WIREFRAME);
                EXPECT_EQ(differingPixels(got, want), 0) << what;
                EXPECT_NO_GL_ERROR(what);
            }
            ztMemory::checkDelete(g);
        }
    }
}

} // namespace
