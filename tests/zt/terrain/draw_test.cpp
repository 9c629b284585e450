// The output geosets drawn through the geometry-set draw path give the
// pixels of their triangles drawn by plain OpenGL, in the same order.
#include "forest.h"

#include "support/toolkitwindow.h"

#include <ztGeoSet.h>
#include <ztList.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace terraintest;

namespace {

class TerrainDraw : public zttest::ToolkitWindowTest {
protected:
    void SetUp() override
    {
        ToolkitWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // The 4 by 4 terrain fills the window, seen from above.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 4, 0, 4, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    void reset(bool lit)
    {
        resetShading(lit);
        glColor4f(1, 1, 1, 1);
        glNormal3f(0, 0, 1);
    }

    std::vector<zttest::Rgba> drawn(const std::function<void()> &draw)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        return readAll();
    }
};

// One value of a geoset's kind for entry e: per vertex through its index
// list, or the overall one.
// The geoset's strips as plain triangles, triangle j of a strip its
// entries j, j + 1 and j + 2.
void drawPlain(ztGeoSet *g)
{
    glBegin(GL_TRIANGLES);
    int at = 0;
    for (int p = 0; p < g->getNumPrims(); p++) {
        const int n = g->getPrimLength(p);
        for (int j = 0; j + 2 < n; j++)
            for (int e = at + j; e < at + j + 3; e++) {
                if (const float *c = attrValue(g, ZTGS_COLOR4, 4, e))
                    glColor4fv(c);
                if (const float *m = attrValue(g, ZTGS_NORMAL3, 3, e))
                    glNormal3fv(m);
                glVertex3fv(attrValue(g, ZTGS_COORD3, 3, e));
            }
        at += n;
    }
    glEnd();
}

} // namespace

TEST_F(TerrainDraw, OutputGeosetsDrawTheirTriangles)
{
    struct Case {
        const char *name;
        int perVertex, overall, mask;
        bool lit;
    };
    const Case cases[] = {
        {"lit, normals per vertex", ZTASD_NORMALS, ZTASD_COLORS, ZTASD_NORMALS, true},
        {"unlit, colours per vertex", ZTASD_COLORS, ZTASD_NORMALS, ZTASD_COLORS, false},
        {"unlit, colours of the overall record", 0, ZTASD_NORMALS | ZTASD_COLORS, ZTASD_COLORS,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Forest fr = buildGrid(Grid{4, 4, 1.0f, 1, c.perVertex});
        fr.overallKinds = c.overall;
        fr.lods = {{3, 1}, {2, 1}, {1.2f, 0.6f}, {0.7f, 0.4f}};
        TerrainPtr t = newTerrain();
        install(t.get(), fr);
        t->reconfig();
        t->setMorphAttrs(c.mask);
        evaluateFrame(t.get(), {View{ztVec3(1.3f, 2.1f, 0.3f), {}, 1}});
        const ztASDDataList *entry = t->getOutputList();
        ASSERT_GT(entry->gsets->num, 0);
        for (int i = 0; i < entry->gsets->num; i++) {
            SCOPED_TRACE(testing::Message() << "geoset " << i);
            ztGeoSet *g = (ztGeoSet *)entry->gsets->array[i];
            reset(c.lit);
            const auto got = drawn([&] { g->draw(); });
            EXPECT_NO_GL_ERROR("ztGeoSet::draw");
            reset(c.lit);
            const auto want = drawn([&] { drawPlain(g); });
            EXPECT_NO_GL_ERROR("plain triangles");
            int lit = 0, differing = 0;
            for (size_t p = 0; p < want.size(); p++) {
                lit += want[p].r || want[p].g || want[p].b;
                differing += memcmp(&want[p], &got[p], sizeof want[p]) != 0;
            }
            EXPECT_GT(lit, 3000);
            EXPECT_EQ(differing, 0);
        }
    }
}
