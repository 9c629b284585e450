// The output budget of a load: what the builders count, copies refused
// past it, loads nested under one budget, and exceptions of a plug-in
// ending at ztdLoadFile.
#include <ztdu.h>
#include <ztGeoSet.h>
#include <zt.h>

#include "loaders/toolkit.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using zttest::NotifyCapture;

extern std::function<void(const std::string &name)> zttestPluginWork;

namespace {

// A record of n vertices of the kind: a regular polygon's corners.
void shape(ztdGeom *g, short type, int n)
{
    g->primtype = type;
    g->numVerts = n;
    g->nbind = g->cbind = g->tbind = ZTD_OFF;
    for (int i = 0; i < n; i++) {
        const double a = 2 * M_PI * i / n;
        g->coords[i].set((float)cos(a), (float)sin(a), 0.0f);
    }
}

int trianglesBuilt(ztdGeoBldr *b)
{
    ztList *sets = ztdBuildGSets(b);
    int n = 0;
    for (int i = 0; i < ztGetNum(sets); i++) {
        ztGeoSet *g = (ztGeoSet *)ztGet(sets, i);
        if (ztGetGSetPrimType(g) == ZTGS_TRIS)
            n += ztGetGSetNumPrims(g);
        ztDelete(g);
    }
    ztDelete(sets);
    return n;
}

} // namespace

// The builders count every primitive they take, and copies stop where
// the budget ends; outside a load nothing is counted or refused.
TEST(LoadBudget, BuildersCountAndCopiesStopAtTheBudget)
{
    loadertest::configure();
    ztdGeoBldr *b = ztdNewGeoBldr();
    ztdGeom *g = ztdNewGeom(8);
    shape(g, ZTD_POLYGON, 5);
    ASSERT_EQ(ztdAddGeom(b, g, 1), 1);
    EXPECT_EQ(ztdAddGeomCopy(b, g), 1);
    EXPECT_EQ(ztdGetLoadTriangles(), 0);
    EXPECT_EQ(ztdTakeLoadTriangles(3LL * ZTD_LOAD_TRIANGLES), 1);
    EXPECT_EQ(trianglesBuilt(b), 6);

    ztdBeginLoad();
    EXPECT_EQ(ztdGetLoadTriangles(), 0);
    const struct {
        short type;
        int n;
        long long counted;
    } kinds[] = {{ZTD_POLYGON, 5, 3}, {ZTD_POLYGON, 3, 1}, {ZTD_POLYGON, 2, 1},
                 {ZTD_LINES, 4, 3},   {ZTD_POINTS, 3, 3},  {ZTD_POLYGON, 0, 0}};
    long long total = 0;
    for (const auto &k : kinds) {
        shape(g, k.type, k.n);
        ztdAddGeom(b, g, 1);
        total += k.counted;
        EXPECT_EQ(ztdGetLoadTriangles(), total) << k.type << " of " << k.n;
    }
    trianglesBuilt(b);

    // With room for two more, a copy of a pentagon (three) is refused
    // whole, one of a quadrilateral (two) fits; then no copy is taken,
    // but what a file holds still is.
    shape(g, ZTD_POLYGON, 5);
    ztdAddGeom(b, g, 1);
    ASSERT_EQ(ztdTakeLoadTriangles(ZTD_LOAD_TRIANGLES - ztdGetLoadTriangles() - 2), 1);
    const long long before = ztdGetLoadTriangles();
    EXPECT_EQ(ztdAddGeomCopy(b, g), -1);
    EXPECT_EQ(ztdGetLoadTriangles(), before);
    shape(g, ZTD_POLYGON, 4);
    EXPECT_EQ(ztdAddGeomCopy(b, g), 1);
    EXPECT_EQ(ztdGetLoadTriangles(), ZTD_LOAD_TRIANGLES);
    EXPECT_EQ(ztdAddGeomCopy(b, g), -1);
    EXPECT_EQ(ztdTakeLoadTriangles(1), 0);
    EXPECT_EQ(ztdAddGeom(b, g, 1), 1);
    EXPECT_EQ(ztdGetLoadTriangles(), ZTD_LOAD_TRIANGLES + 2);
    EXPECT_EQ(trianglesBuilt(b), 3 + 2 + 2);

    // A nested load shares the count; the outermost one's end ends it and
    // the next load starts from nothing.
    ztdBeginLoad();
    EXPECT_EQ(ztdGetLoadTriangles(), ZTD_LOAD_TRIANGLES + 2);
    ztdEndLoad();
    EXPECT_EQ(ztdGetLoadTriangles(), ZTD_LOAD_TRIANGLES + 2);
    ztdEndLoad();
    EXPECT_EQ(ztdGetLoadTriangles(), 0);
    ztdEndLoad(); // one too many: nothing happens
    ztdBeginLoad();
    EXPECT_EQ(ztdGetLoadTriangles(), 0);
    EXPECT_EQ(ztdAddGeomCopy(b, g), 1);
    ztdEndLoad();
    ztdDelGeom(g);
    ztdDelGeoBldr(b);
}

// ztdLoadFile runs each load inside one budget, which its nested loads
// share; an exception of a plug-in ends there as a failed load, with the
// nesting and the budget undone.
TEST(LoadBudget, LoadFileSharesTheBudgetAndStopsExceptions)
{
    loadertest::configure();
    std::vector<long long> seen;
    zttestPluginWork = [&](const std::string &name) {
        if (name.find(".nomem.") != std::string::npos)
            throw std::bad_alloc();
        if (name.find(".odd.") != std::string::npos)
            throw std::runtime_error("odd");
        seen.push_back(ztdGetLoadTriangles());
        ztdTakeLoadTriangles(1000);
    };
    ztNode *n = ztdLoadFile("a.zttest.zttest.zttest");
    ASSERT_NE(n, nullptr);
    ztDelete(n);
    EXPECT_EQ(seen, (std::vector<long long>{0, 1000, 2000}));
    EXPECT_EQ(ztdGetLoadTriangles(), 0);

    const struct {
        const char *file;
        const char *warning;
    } cases[] = {
        {"b.nomem.zttest", "2/2 ztdLoadFile() Out of memory loading \"b.nomem.zttest\": not loaded."},
        {"b.odd.zttest", "2/2 ztdLoadFile() Loading \"b.odd.zttest\" failed: not loaded."},
        {"c.nomem.zttest.zttest",
         "2/2 ztdLoadFile() Out of memory loading \"c.nomem.zttest.zttest\": not loaded."},
    };
    for (const auto &c : cases) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_EQ(ztdLoadFile(c.file), nullptr) << c.file;
        EXPECT_EQ(cap.lines(ZT_NFY_WARN), std::vector<std::string>{c.warning}) << c.file;
        EXPECT_EQ(ztdGetLoadTriangles(), 0) << c.file;
    }
    // The nesting was undone: as deep a load as before still loads.
    std::string deep = "d";
    for (int i = 0; i < ZTD_MAX_NESTING; i++)
        deep += ".zttest";
    seen.clear();
    n = ztdLoadFile(deep.c_str());
    EXPECT_NE(n, nullptr);
    EXPECT_EQ(seen.size(), (size_t)ZTD_MAX_NESTING);
    if (n != NULL)
        ztDelete(n);
    zttestPluginWork = nullptr;
}
