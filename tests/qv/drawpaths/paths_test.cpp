// One set, every path: drawn at once through its routine, from its
// compiled GL list (the draw that compiles it and the draws after), through
// the general routine with its lists held in fluxes, and, packed, through
// the vertex-array routines and the general vertex-array routine. Every
// path leaves the same pixels.
#include "pathfixture.h"

#include "geoset/drawtables.h"

#include <ztModes.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using namespace drawtest;
using namespace pathtest;

std::string describe(int type, const Bindings &b, bool indexed)
{
    return typeName(type) + bindingsText(b, indexed);
}

// The largest difference of one channel between two frames.
int maxDifference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    int most = 0;
    for (size_t k = 0; k < a.size(); ++k)
        most = std::max(most, std::abs(int(a[k]) - int(b[k])));
    return most;
}

class Paths : public PathTest {};

// The GL primitive a plain OpenGL program draws a type with.
GLenum glPrimitive(int type)
{
    switch (type) {
    case ZTGS_LINES: return GL_LINES;
    case ZTGS_LINESTRIPS: return GL_LINE_STRIP;
    case ZTGS_TRIS: return GL_TRIANGLES;
    case ZTGS_QUADS: return GL_QUADS;
    case ZTGS_TRISTRIPS: return GL_TRIANGLE_STRIP;
    case ZTGS_TRIFANS: return GL_TRIANGLE_FAN;
    default: return GL_POLYGON;
    }
}

// The scene's colours drawn by plain OpenGL under flat shading: each
// visible primitive its own glBegin, its per-primitive colour ahead of it,
// per-vertex colours with their vertices.
void drawPlainFlat(const Scene &s)
{
    glShadeModel(GL_FLAT);
    int first = 0;
    for (int i = 0; i < s.shape.numPrims; ++i) {
        const int n = lengthOf(s.shape, i);
        if (n > 0) {
            if (s.color == ZTGS_PER_PRIM)
                glColor4fv(&s.colors[4 * i]);
            glBegin(glPrimitive(s.shape.type));
            for (int k = first; k < first + n; ++k) {
                if (s.color == ZTGS_PER_VERTEX)
                    glColor4fv(&s.colors[4 * k]);
                glVertex3fv(&s.coords[3 * k]);
            }
            glEnd();
        }
        first += std::abs(n);
    }
}

TEST_F(Paths, EveryPathDrawsTheSamePixels)
{
    const int types[] = {ZTGS_TRIS,   ZTGS_QUADS, ZTGS_TRISTRIPS, ZTGS_TRIFANS,
                         ZTGS_POLYS, ZTGS_LINES, ZTGS_LINESTRIPS};
    const Bindings bindings[] = {{ZTGS_PER_VERTEX, ZTGS_PER_VERTEX, true},
                                 {ZTGS_PER_PRIM, ZTGS_OVERALL, false},
                                 {ZTGS_OVERALL, ZTGS_PER_PRIM, true},
                                 {ZTGS_OFF, ZTGS_OFF, false}};
    std::mt19937 rng(22);
    int caseNo = 0;
    for (int type : types) {
        for (const Bindings &b : bindings) {
            for (bool indexed : {false, true}) {
                const std::string what = describe(type, b, indexed);
                const bool lit = b.normal != ZTGS_OFF;
                Scene scene = makeScene(shapeFor(type), b.color, b.normal, b.tex, rng);
                // Per-vertex attributes inside a quad interpolate along
                // another diagonal through GL_QUADS arrays.
                const bool packable = !indexed && !(type == ZTGS_QUADS && b.color == ZTGS_PER_VERTEX);
                // The vertex-array routines (formats 1-3) and the general
                // vertex-array routine (4-14, or a per-primitive binding).
                const int formats[2] = {1 + caseNo % 3, 4 + caseNo % 11};
                ++caseNo;
                // Whole texture coordinates, which every format holds.
                for (float &t : scene.texCoords)
                    t = std::round(t * 3);
                // Every format's values first, then the sets of them.
                std::unique_ptr<PackedSet> packed[2];
                for (int pass = 0; packable && pass < 2; ++pass)
                    for (int i = 0; i < 2; ++i)
                        packed[i] = makePacked(scene, formats[i]);

                auto plain = makeSet(scene, indexed, rng);
                const auto want = drawFrame(plain->set, lit, b.tex);
                ASSERT_GT(litPixels(want), 0) << what;
                EXPECT_NO_GL_ERROR(what);

                auto compiled = makeSet(scene, indexed, rng);
                compiled->set->setDrawMode(ZTGS_DRAW_COMPILE, 1);
                for (int draw = 0; draw < 2; ++draw) {
                    const GLCalls before = glCalls;
                    EXPECT_EQ(differingPixels(drawFrame(compiled->set, lit, b.tex), want), 0)
                        << what << ", compiled, draw " << draw;
                    EXPECT_EQ(glCalls.newList - before.newList, draw == 0 ? 1 : 0) << what;
                    EXPECT_EQ(glCalls.callList - before.callList, 1) << what;
                    if (draw > 0) {
                        EXPECT_EQ(glCalls.begin - before.begin, 0)
                            << what << ", compiled: drawn outside its list";
                    }
                }

                auto general = makeSet(scene, indexed, rng);
                holdInFluxes(general->set, scene, *general);
                // Indexed, a packed array does not change how it is drawn.
                std::vector<unsigned char> unused(4096, 0xff);
                if (indexed) {
                    general->set->setAttr(ZTGS_PACKED, 2, unused.data(), nullptr);
                    general->set->setDrawMode(ZTGS_DRAW_PACKED, 1);
                }
                ASSERT_EQ(general->set->drawIndex, QV_DRAW_GENERAL) << what;
                EXPECT_EQ(differingPixels(drawFrame(general->set, lit, b.tex), want), 0)
                    << what << ", general";

                for (int i = 0; packable && i < 2; ++i) {
                    ztGeoSet *g = packed[i]->set;
                    const std::string how = what + ", packed format " + std::to_string(formats[i]);
                    // (A set without any packed part keeps format 0.)
                    const bool general = g->packedFormat > 3 || b.color == ZTGS_PER_PRIM ||
                                         b.normal == ZTGS_PER_PRIM;
                    EXPECT_EQ(g->drawIndex == QV_DRAW_VA_GENERAL, general) << how;
                    EXPECT_EQ(differingPixels(drawFrame(g, lit, b.tex), want), 0) << how;
                    // Compiled, its list holds what the vertex arrays sent
                    // (Mesa converts normalised bytes and shorts once more
                    // when it compiles them: one level at most).
                    g->setDrawMode(ZTGS_DRAW_COMPILE, 1);
                    drawFrame(g, lit, b.tex);
                    EXPECT_LE(maxDifference(drawFrame(g, lit, b.tex), want), 1)
                        << how << ", compiled";
                    GLboolean arrays[4] = {glIsEnabled(GL_VERTEX_ARRAY), glIsEnabled(GL_COLOR_ARRAY),
                                           glIsEnabled(GL_NORMAL_ARRAY),
                                           glIsEnabled(GL_TEXTURE_COORD_ARRAY)};
                    for (GLboolean on : arrays)
                        EXPECT_FALSE(on) << how << ": client arrays left on";
                    EXPECT_NO_GL_ERROR(how);
                }
            }
        }
    }
}

// The flat draw mode: the set is drawn flat-shaded, each primitive in the
// colour OpenGL takes for it, whichever path draws it.
TEST_F(Paths, FlatModeIsOpenGLFlatShadingOnEveryPath)
{
    const int types[] = {ZTGS_LINES,   ZTGS_LINESTRIPS, ZTGS_TRIS,  ZTGS_QUADS,
                         ZTGS_TRISTRIPS, ZTGS_TRIFANS,   ZTGS_POLYS};
    std::mt19937 rng(31);
    for (int type : types) {
        // Hidden primitives and short ones, none empty.
        Shape shape = shapeFor(type);
        if (isStripType(type))
            shape = Shape{type, 7, {4, -3, 5, 3, -2, 6, 2}};
        for (int color : {ZTGS_PER_VERTEX, ZTGS_PER_PRIM}) {
            const std::string what = std::string(typeName(type)) +
                                     (color == ZTGS_PER_VERTEX ? " per vertex" : " per primitive");
            Scene scene = makeScene(shape, color, ZTGS_OFF, false, rng);
            auto packed = makePacked(scene, 1); // colours the packed bytes hold
            packed->set->setDrawMode(ZTGS_DRAW_FLAT, 1);

            resetState(false, false);
            const auto want = drawn([&] { drawPlainFlat(scene); });
            ASSERT_GT(litPixels(want), 0) << what;
            if (color == ZTGS_PER_VERTEX) {
                auto smooth = makeSet(scene, false, rng);
                ASSERT_GT(differingPixels(drawFrame(smooth->set, false, false), want), 0) << what;
            }

            for (bool indexed : {false, true}) {
                for (bool compiled : {false, true}) {
                    const std::string how = what + (indexed ? ", indexed" : ", in order") +
                                            (compiled ? ", compiled" : ", at once");
                    auto set = makeSet(scene, indexed, rng);
                    set->set->setDrawMode(ZTGS_DRAW_FLAT, 1);
                    if (compiled)
                        set->set->setDrawMode(ZTGS_DRAW_COMPILE, 1);
                    for (int draw = 0; draw < 2; ++draw)
                        EXPECT_EQ(differingPixels(drawFrame(set->set, false, false), want), 0)
                            << how << ", draw " << draw;
                    GLint model = 0;
                    glGetIntegerv(GL_SHADE_MODEL, &model);
                    EXPECT_EQ(model, GL_FLAT) << how;
                }
            }
            EXPECT_EQ(differingPixels(drawFrame(packed->set, false, false), want), 0)
                << what << ", vertex arrays";
            EXPECT_NO_GL_ERROR(what);
        }
    }
}

// A packed flat strip or fan set whose normals come from the normal list
// (formats 3, 6, 9, 12) reads one normal per vertex there on every path,
// and its range for the list says so. A list of exactly that many
// normals, then normals that face away, draws as the same set drawn at
// once with one normal per triangle.
TEST_F(Paths, PackedFlatSetsReadOneListNormalPerVertex)
{
    std::mt19937 rng(33);
    for (int type : {ZTGS_FLAT_TRISTRIPS, ZTGS_FLAT_TRIFANS}) {
        // Colours in the element, one per vertex (made what OpenGL reads
        // of them first).
        Scene scene = makeVertexScene(shapeFor(type), ZTGS_PER_VERTEX, ZTGS_PER_VERTEX, false, rng);
        makePacked(scene, 3);
        const int verts = vertexCount(scene.shape);
        Scene flat = scene;
        toFlatLists(flat);
        auto plain = makeSet(flat, false, rng);
        const auto want = drawFrame(plain->set, true, false);
        ASSERT_GT(litPixels(want), 0) << typeName(type);

        for (int format : {3, 6, 9, 12}) {
            const std::string what = std::string(typeName(type)) + " format " +
                                     std::to_string(format);
            auto packed = makePacked(scene, format);
            ztGeoSet *g = packed->set;
            const int range = g->getAttrRange(ZTGS_NORMAL3, nullptr, nullptr);
            EXPECT_EQ(range, verts) << what;
            std::vector<float> normals(3 * static_cast<size_t>(range + verts), 0.0f);
            for (int k = 0; k < range + verts; ++k)
                normals[3 * k + 2] = -1.0f;
            std::copy_n(scene.normals.begin(), 3 * std::min(range, verts), normals.begin());
            g->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, normals.data(), nullptr);
            ASSERT_EQ(g->drawIndex, format == 3 ? QV_DRAW_VA_STRIPPED : QV_DRAW_VA_GENERAL)
                << what;

            EXPECT_EQ(differingPixels(drawFrame(g, true, false), want), 0) << what;

            // Forced wireframe: as the set in its own wireframe mode.
            g->setDrawMode(ZTGS_DRAW_WIRE, 1);
            const auto wire = drawFrame(g, true, false);
            EXPECT_GT(litPixels(wire), 0) << what;
            g->setDrawMode(ZTGS_DRAW_WIRE, 0);
            ztEnable(ZTEN_WIREFRAME);
            EXPECT_EQ(differingPixels(drawFrame(g, true, false), wire), 0)
                << what << ", forced wireframe";
            ztDisable(ZTEN_WIREFRAME);

            // (Compiled, byte colours may differ by one level.)
            g->setDrawMode(ZTGS_DRAW_COMPILE, 1);
            for (int draw = 0; draw < 2; ++draw)
                EXPECT_LE(maxDifference(drawFrame(g, true, false), want), 1)
                    << what << ", compiled, draw " << draw;
            g->setDrawMode(ZTGS_DRAW_COMPILE, 0);

            // Coordinates in a flux: the general routine.
            ztFlux *f = fluxOf(packed->coords.data(), packed->coords.size() * sizeof(float));
            ztMemory::ref(f);
            fluxes_.push_back(f);
            g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, f, nullptr);
            ASSERT_EQ(g->drawIndex, QV_DRAW_GENERAL) << what;
            EXPECT_EQ(differingPixels(drawFrame(g, true, false), want), 0) << what << ", general";
            EXPECT_NO_GL_ERROR(what);
        }
    }
}

} // namespace
