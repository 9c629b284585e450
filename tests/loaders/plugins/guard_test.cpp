// What the plug-in entries share around a load: a load's budget of its
// own, and an exception ending the load as a failure, with its warning
// and the global builder emptied.
#include "common/plugin.h"

#include "loaders/toolkit.h"
#include "support/notifycapture.h"

#include <ztdu.h>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using zttest::NotifyCapture;

TEST(PluginGuard, ExceptionsEndAsAFailedLoad)
{
    loadertest::configure();
    ztdGeom *g = ztdNewGeom(3);
    g->primtype = ZTD_POLYGON;
    g->numVerts = 3;
    g->coords[1].vec[0] = g->coords[2].vec[1] = 1.0f;
    ztNode *made = (ztNode *)ztNewGroup();
    const struct {
        const char *what;
        std::function<ztNode *(const char *)> load;
        ztNode *answer;
        const char *warning; // "" for none
    } cases[] = {
        // Inside a load's budget of its own: what the builder takes counts.
        {"a load",
         [&](const char *) {
             ztdAddBldrGeom(g, 1);
             EXPECT_EQ(ztdGetLoadTriangles(), 1);
             return made;
         },
         made, ""},
        {"memory runs out", [](const char *) -> ztNode * { throw std::bad_alloc(); }, nullptr,
         "2/2 e: out of memory loading f.x: not loaded"},
        {"another exception", [](const char *) -> ztNode * { throw std::runtime_error("?"); },
         nullptr, "2/2 e: loading f.x failed: not loaded"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ztdResetBldrGeometry();
        ztdAddBldrGeom(g, 1);
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(ztplugin::guarded("e", "f.x", c.load), c.answer);
        EXPECT_EQ(cap.lines(ZT_NFY_WARN),
                  c.warning[0] ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        EXPECT_EQ(ztdGetLoadTriangles(), 0);
        // What was collected before the failure is gone.
        ztNode *left = ztdBuild();
        EXPECT_EQ(left == nullptr, c.answer == nullptr);
        if (left != nullptr)
            ztDelete(left);
    }
    ztDelete(made);
    ztdDelGeom(g);
}
