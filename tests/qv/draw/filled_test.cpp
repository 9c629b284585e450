// The filled routines draw exactly the triangles their set describes:
// for every filled type and every binding of colours, normals and texture
// coordinates, indexed and not, the pixels equal those of the same
// triangles expanded here and drawn with plain OpenGL.
#include "drawfixture.h"
#include "geoset/drawtables.h"
#include "support/notifycapture.h"

#include <ztCycleBuffer.h>
#include <ztFlux.h>
#include <ztGeoState.h>

#include <cstring>
#include <string>

namespace {

using namespace drawtest;

class FilledDraw : public DrawTest {};

TEST_F(FilledDraw, EveryTypeAndBindingDrawsItsTriangles)
{
    const int types[] = {ZTGS_TRIS,    ZTGS_QUADS,          ZTGS_POLYS,       ZTGS_TRISTRIPS,
                         ZTGS_TRIFANS, ZTGS_FLAT_TRISTRIPS, ZTGS_FLAT_TRIFANS};
    std::mt19937 rng(20);
    int cases = 0;
    for (int type : types) {
        for (int indexed = 0; indexed < 2; ++indexed) {
            for (int c = 0; c < 4; ++c) {
                for (int n = 0; n < 4; ++n) {
                    for (int t = 0; t < 2; ++t) {
                        const bool varying = c == ZTGS_PER_VERTEX || n == ZTGS_PER_VERTEX;
                        const bool flatRoutine = isFlatType(type) && varying;
                        const std::string family =
                            std::string(flatRoutine ? "FLAT_" : "") +
                            (isFlatType(type) ? "TRISTRIPS"
                             : type == ZTGS_TRIFANS ? "TRISTRIPS"
                                                    : typeName(type));
                        const std::string routine = routineName(indexed, family, c, n, t);
                        const std::string name = std::string(typeName(type)) + " " + routine;
                        SCOPED_TRACE(name);

                        const Scene scene = makeScene(shapeFor(type), c, n, t, rng);
                        auto s = makeSet(scene, indexed, rng);
                        ztGeoSet *g = s->set;
                        const int slot = slotOf(indexed, c, n, t);
                        ASSERT_EQ(g->drawIndex, type * 64 + slot);
                        ASSERT_STREQ(_qvDrawRoutineName(_ztGSetDrawFuncs[g->drawIndex]),
                                     routine.c_str());

                        // Constant colours and normals are drawn flat
                        // (unless the lighting varies per vertex), varying
                        // ones smooth, FLAT routines flat.
                        const bool flat = flatRoutine || !varying;
                        resetState(n != ZTGS_OFF, t);
                        const auto got = drawn([&] { drawThroughTable(g); });
                        EXPECT_NO_GL_ERROR(name);
                        GLint model = 0;
                        glGetIntegerv(GL_SHADE_MODEL, &model);
                        EXPECT_EQ(model, flat ? GL_FLAT : GL_SMOOTH);

                        resetState(n != ZTGS_OFF, t);
                        glShadeModel(flat ? GL_FLAT : GL_SMOOTH);
                        const auto want =
                            drawn([&] { drawTriangles(expand(scene, flat), scene); });
                        EXPECT_GT(litPixels(want), 200) << "the reference draws little";
                        EXPECT_EQ(differingPixels(got, want), 0);
                        ++cases;
                    }
                }
            }
        }
    }
    EXPECT_EQ(cases, 7 * 2 * 4 * 4 * 2);
}

// Lists held in a flux or a cycle buffer send a set through the general
// entry, which draws their current data: the same pixels as the set with
// plain arrays.
TEST_F(FilledDraw, ListsHeldInFluxesAndCycleBuffersDrawTheirCurrentData)
{
    ztCycleBuffer::config(1);
    std::mt19937 rng(22);
    for (int indexed = 0; indexed < 2; ++indexed) {
        SCOPED_TRACE(indexed ? "indexed" : "in order");
        const Scene scene =
            makeScene(shapeFor(ZTGS_TRISTRIPS), ZTGS_PER_VERTEX, ZTGS_PER_PRIM, true, rng);
        auto plain = makeSet(scene, indexed, rng);
        ztGeoSet *g = plain->set;
        resetState(true, true);
        const auto want = drawn([&] { drawThroughTable(g); });

        // The same data, each list in a holder of its own; the arrays the
        // set had are cleared, so only the holders' data can draw it.
        auto inFlux = [](List &l) {
            ztFlux *f = new ztFlux(static_cast<unsigned int>(l.data.size() * sizeof(float)), 1);
            f->initData(l.data.data());
            std::fill(l.data.begin(), l.data.end(), 0.0f);
            return f;
        };
        auto inCycleBuffer = [](List &l) {
            const size_t bytes = l.data.size() * sizeof(float);
            ztCycleBuffer *c = new ztCycleBuffer(static_cast<unsigned int>(bytes));
            std::memcpy(c->getCurData(), l.data.data(), bytes);
            std::fill(l.data.begin(), l.data.end(), 0.0f);
            return c;
        };
        g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, inFlux(plain->coords), plain->coords.idx());
        g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, inCycleBuffer(plain->colors),
                   plain->colors.idx());
        g->setAttr(ZTGS_NORMAL3, ZTGS_PER_PRIM, inFlux(plain->normals), plain->normals.idx());
        g->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, inCycleBuffer(plain->texCoords),
                   plain->texCoords.idx());
        ASSERT_EQ(g->drawIndex, 1152);
        resetState(true, true);
        const auto got = drawn([&] { drawThroughTable(g); });
        EXPECT_NO_GL_ERROR("held lists");
        EXPECT_GT(litPixels(want), 200);
        EXPECT_EQ(differingPixels(got, want), 0);
    }
}

} // namespace
