// Flat-shaded strips, fans and line strips whose colours or normals are
// bound per vertex, compiled into GL display lists: Mesa's list compiler
// overruns its vertex store when a colour or normal first comes in after a
// primitive's first vertex, so every GL list the toolkit defines around
// them must be compiled without that, list after list, and draw what the
// set draws at once.
#include "pathfixture.h"

#include <ztDispList.h>

#include <string>

namespace {

using namespace drawtest;
using namespace pathtest;

struct Kind {
    int type;
    bool wire;
};

class FlatLists : public PathTest {
protected:
    // A display list holding the set's draw: in GL mode its GL list is
    // defined while the set draws, else its cells are compiled into one.
    std::vector<unsigned char> drawnFromList(ztGeoSet *g, bool glMode, bool lit, bool textured)
    {
        ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
        dl->setMode(ZTDL_MODE_COMPILE_GL, glMode);
        resetState(lit, textured);
        dl->open();
        g->draw();
        ztDispList::close();
        if (!glMode)
            dl->compile();
        resetState(lit, textured);
        const auto got = drawn([&] { glCallList(static_cast<GLuint>(dl->getGLHandle())); });
        delete dl;
        return got;
    }
};

// The strips of a set: the shape every draw test uses for the type
// (hidden strips, strips too short for a triangle or a segment, outlined
// strips of two vertices before and after the last one with a triangle),
// then runs of one to three strips of 3 to 8 vertices. Which sizes the
// driver fault showed with depended on the length and on the attributes
// sent.
std::vector<Shape> shapesFor(int type)
{
    std::vector<Shape> shapes = {shapeFor(type)};
    for (int n = 3; n <= 8; ++n)
        for (int m = 1; m <= 3; ++m)
            shapes.push_back({type, m, std::vector<int>(m, n)});
    return shapes;
}

// Every flat family (filled strips and fans, their outlines, line strips)
// with each per-vertex binding, compiled through each way the toolkit
// defines a GL list, twice each: the pixels drawn at once, no GL error.
TEST_F(FlatLists, EveryGLListDrawsWhatTheSetDrawsAtOnce)
{
    const Kind kinds[] = {{ZTGS_FLAT_TRISTRIPS, false}, {ZTGS_FLAT_TRIFANS, false},
                          {ZTGS_FLAT_TRISTRIPS, true},  {ZTGS_FLAT_TRIFANS, true},
                          {ZTGS_FLAT_LINESTRIPS, false}};
    const Bindings bindings[] = {{ZTGS_PER_VERTEX, ZTGS_PER_VERTEX, true},
                                 {ZTGS_PER_VERTEX, ZTGS_PER_PRIM, false},
                                 {ZTGS_PER_PRIM, ZTGS_PER_VERTEX, true},
                                 {ZTGS_PER_VERTEX, ZTGS_OFF, false}};
    const char *ways[] = {"compiled set", "display list in GL mode", "compiled display list"};
    std::mt19937 rng(78);
    int caseNo = 0;
    for (const Kind &k : kinds) {
        for (const Bindings &b : bindings) {
            for (const Shape &shape : shapesFor(k.type)) {
                // Indexing changes which elements are read, not the calls.
                const bool indexed = caseNo++ % 2;
                const std::string what = std::string(typeName(k.type)) +
                                         (k.wire ? " outlined " : " ") +
                                         lengthsText(shape.lengths) + bindingsText(b, indexed);
                const bool lit = b.normal != ZTGS_OFF;
                const Scene scene = makeScene(shape, b.color, b.normal, b.tex, rng);
                auto once = makeSet(scene, indexed, rng);
                if (k.wire)
                    once->set->setDrawMode(ZTGS_DRAW_WIRE, 1);
                const auto want = drawFrame(once->set, lit, b.tex);
                ASSERT_GT(litPixels(want), 0) << what;
                EXPECT_NO_GL_ERROR(what + ", at once");

                for (int way = 0; way < 3; ++way) {
                    for (int round = 0; round < 2; ++round) {
                        const std::string how = what + ", " + ways[way] + ", list " +
                                                std::to_string(round);
                        auto set = makeSet(scene, indexed, rng);
                        if (k.wire)
                            set->set->setDrawMode(ZTGS_DRAW_WIRE, 1);
                        std::vector<unsigned char> got;
                        if (way == 0) {
                            // Compiled by the draw, which calls the list.
                            set->set->setDrawMode(ZTGS_DRAW_COMPILE, 1);
                            got = drawFrame(set->set, lit, b.tex);
                        } else {
                            got = drawnFromList(set->set, way == 1, lit, b.tex);
                        }
                        EXPECT_EQ(differingPixels(got, want), 0) << how;
                        EXPECT_NO_GL_ERROR(how);
                    }
                }
            }
        }
    }
}

} // namespace
