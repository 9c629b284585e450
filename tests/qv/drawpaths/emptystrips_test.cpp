// Strips, fans and polygons of no vertices send nothing. After an empty
// glBegin / glEnd pair Mesa drops the next strip of the same kind without
// an error, so a set with empty strips at its start, in its middle or at
// its end must draw, on every path, exactly what plain OpenGL draws for
// its other strips, and no routine that walks strip lengths may begin a
// primitive for an empty one.
#include "pathfixture.h"

#include <string>
#include <vector>

namespace {

using namespace drawtest;
using namespace pathtest;

const std::vector<int> kLengths[] = {{3, 0, 4}, {0, 3, 4}, {3, 4, 0}, {0, 0, 3}};

const Bindings kBindings[] = {{ZTGS_PER_VERTEX, ZTGS_PER_VERTEX, true},
                              {ZTGS_PER_PRIM, ZTGS_OVERALL, false},
                              {ZTGS_OVERALL, ZTGS_PER_PRIM, true},
                              {ZTGS_PER_VERTEX, ZTGS_OFF, false},
                              {ZTGS_OFF, ZTGS_OFF, false}};

std::string describe(int type, const std::vector<int> &lengths, const Bindings &b, bool indexed)
{
    return std::string(typeName(type)) + " " + lengthsText(lengths) + bindingsText(b, indexed);
}

int nonEmpty(const std::vector<int> &lengths)
{
    int n = 0;
    for (int l : lengths)
        n += l > 0;
    return n;
}

class EmptyStrips : public PathTest {};

// Filled strips, fans (smooth and flat) and polygons: drawn at once, from
// their compiled GL list and through the vertex arrays, the pixels are
// those of the other strips' triangles drawn with plain OpenGL in the
// same window.
TEST_F(EmptyStrips, DrawWhatPlainOpenGLDrawsForTheOtherStrips)
{
    const int types[] = {ZTGS_TRISTRIPS, ZTGS_TRIFANS, ZTGS_FLAT_TRISTRIPS, ZTGS_FLAT_TRIFANS,
                         ZTGS_POLYS};
    std::mt19937 rng(41);
    int caseNo = 0;
    for (const auto &lengths : kLengths) {
        for (int type : types) {
            for (const Bindings &b : kBindings) {
                for (bool indexed : {false, true}) {
                    const std::string what = describe(type, lengths, b, indexed);
                    const bool lit = b.normal != ZTGS_OFF;
                    const bool varying = b.color == ZTGS_PER_VERTEX || b.normal == ZTGS_PER_VERTEX;
                    const bool flat = !varying || isFlatType(type);
                    const Shape shape = {type, (int)lengths.size(), lengths};
                    // One colour and normal per vertex, as a packed element
                    // holds them; a FLAT type's own lists hold them per
                    // triangle.
                    Scene scene = makeVertexScene(shape, b.color, b.normal, b.tex, rng);
                    std::unique_ptr<PackedSet> packed;
                    if (!indexed)
                        packed = makePacked(scene, 1 + caseNo % 3);
                    ++caseNo;
                    Scene own = scene;
                    toFlatLists(own);

                    resetState(lit, b.tex);
                    glShadeModel(flat ? GL_FLAT : GL_SMOOTH);
                    const auto want = drawn([&] { drawTriangles(expand(scene, flat), scene); });
                    ASSERT_GT(litPixels(want), 0) << what;
                    EXPECT_NO_GL_ERROR(what + ", plain OpenGL");

                    auto set = makeSet(own, indexed, rng);
                    const GLCalls before = glCalls;
                    EXPECT_EQ(differingPixels(drawFrame(set->set, lit, b.tex), want), 0)
                        << what << ", at once";
                    EXPECT_EQ(glCalls.begin - before.begin, nonEmpty(lengths))
                        << what << ": one primitive per strip with vertices";
                    EXPECT_NO_GL_ERROR(what + ", at once");

                    set->set->setDrawMode(ZTGS_DRAW_COMPILE, 1);
                    for (int draw = 0; draw < 2; ++draw)
                        EXPECT_EQ(differingPixels(drawFrame(set->set, lit, b.tex), want), 0)
                            << what << ", compiled, draw " << draw;
                    EXPECT_NO_GL_ERROR(what + ", compiled");

                    if (packed) {
                        EXPECT_EQ(differingPixels(drawFrame(packed->set, lit, b.tex), want), 0)
                            << what << ", vertex arrays";
                        EXPECT_NO_GL_ERROR(what + ", vertex arrays");
                    }
                }
            }
        }
    }
}

// Line strips and every outline of strips, fans and polygons: no
// primitive begins for an empty strip; each strip with vertices has its
// own (an outlined strip three).
TEST_F(EmptyStrips, NoLineOrOutlineRoutineBeginsAnEmptyPrimitive)
{
    const int types[] = {ZTGS_LINESTRIPS,    ZTGS_FLAT_LINESTRIPS, ZTGS_POLYS,
                         ZTGS_TRISTRIPS,     ZTGS_TRIFANS,         ZTGS_FLAT_TRISTRIPS,
                         ZTGS_FLAT_TRIFANS};
    std::mt19937 rng(42);
    for (const auto &lengths : kLengths) {
        for (int type : types) {
            for (const Bindings &b : kBindings) {
                for (bool indexed : {false, true}) {
                    const std::string what = describe(type, lengths, b, indexed);
                    const Scene scene = makeScene({type, (int)lengths.size(), lengths}, b.color,
                                                  b.normal, b.tex, rng);
                    auto set = makeSet(scene, indexed, rng);
                    if (!isLineType(type))
                        set->set->setDrawMode(ZTGS_DRAW_WIRE, 1);
                    const int perStrip =
                        type == ZTGS_TRISTRIPS || type == ZTGS_FLAT_TRISTRIPS ? 3 : 1;
                    const GLCalls before = glCalls;
                    const auto got = drawFrame(set->set, b.normal != ZTGS_OFF, b.tex);
                    EXPECT_EQ(glCalls.begin - before.begin, perStrip * nonEmpty(lengths)) << what;
                    EXPECT_GT(litPixels(got), 0) << what;
                    EXPECT_NO_GL_ERROR(what);
                }
            }
        }
    }
}

} // namespace
