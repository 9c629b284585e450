// The filled routines draw exactly the triangles their set describes:
// for every filled type and every binding of colours, normals and texture
// coordinates, indexed and not, the pixels equal those of the same
// triangles expanded here and drawn with plain OpenGL.
#include "drawfixture.h"
#include "geoset/drawtables.h"
#include "support/notifycapture.h"

#include <ztGeoState.h>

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

} // namespace
