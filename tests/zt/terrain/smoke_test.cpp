/*
 * Refines one grid forest under five range and morph settings, each on a fresh terrain seen from
 * the same eye, and prints the surface check's result.
 */
#include "forest.h"
#include <ztGeoSet.h>
#include <ztList.h>
#include <ztPolytope.h>
#include "support/notifycapture.h"
#include <gtest/gtest.h>
using namespace terraintest;
TEST(Smoke, Runs)
{
    Forest fr = buildGrid(Grid{8, 5, 1.0f, 1});
    const float cfg[][3] = {{6, 1, 0}, {8, 1.5f, 1}, {8, 1, 1.5f}, {9, 2, 2}, {10, 1, 2}};
    for (auto &c : cfg) {
        // Row {8, 1, 1.5} gives level 2 a range of 8 - 2 * 1.5 = 5; every entry is overwritten, so
        // no setting carries over.
        for (size_t k = 0; k < fr.lods.size(); k++) fr.lods[k] = {c[0] - c[2] * k, c[1]};
        TerrainPtr t = newTerrain();
        install(t.get(), fr);
        t->reconfig();
        View v{ztVec3(4.3f, 3.7f, 0.5f), {}, 1.0f};
        evaluateFrame(t.get(), {v});
        ::testing::TestPartResultArray r;
        printf("%g %g %g: %s\n", c[0], c[1], c[2], checkSurface(t.get(), v, 0).c_str());
    }
}
