// The terrain builder of the database-utility library: terrains over
// grids of several sizes, their levels, their finest faces on the grid's
// points, the mesh check, and their output from several eyes through the
// terrain oracle (every vertex where the distance rule puts it, triangles
// facing up, the domain covered once, every inner edge shared by two
// triangles with the same ends); grids it refuses; clip rings.
#include "loaders/toolkit.h"
#include "zt/terrain/forest.h"

#include <ztdu.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

using namespace terraintest;

namespace {

// A height field over an nx x ny grid, dx by dy apart.
std::vector<ztVec3> heightField(int nx, int ny, float dx = 1.0f, float dy = 1.0f)
{
    std::vector<ztVec3> p;
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            const float x = (float)i * dx, y = (float)j * dy;
            p.emplace_back(x, y, 0.3f * std::sin(0.7f * x) * std::cos(0.5f * y) + 0.02f * x);
        }
    return p;
}

int lodCount(ztASD *asd)
{
    int kinds = 0, n = 0;
    void *data = NULL;
    ztGetASDAttr(asd, ZTASD_ATTR_LOD_RANGES, &kinds, &n, &data);
    return n;
}

} // namespace

// Levels: the largest power of two dividing both sides' cells, at most
// those asked for; every point of the grid a vertex at its own position;
// the finest faces (those without children) use every point and tile the
// grid's cells, two to a cell; faces pass the mesh check.
TEST(BuildASD, LevelsVerticesAndFinestFacesOverGridsOfSeveralSizes)
{
    loadertest::configure();
    const struct {
        int nx, ny, levels, want;
    } cases[] = {{2, 2, 10, 1},  {3, 3, 10, 2},  {5, 9, 10, 3}, {9, 9, 2, 2},  {17, 33, 10, 5},
                 {7, 5, 10, 2},  {8, 6, 10, 1},  {33, 17, 4, 4}, {121, 121, 6, 4}, {4, 2, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny) + " levels " +
                     std::to_string(c.levels));
        const std::vector<ztVec3> p = heightField(c.nx, c.ny, 1.5f, 0.75f);
        ztASD *asd = ztdBuildASD(c.nx, c.ny, p.data(), 0, c.levels, 0, 0, 0, 0, 0);
        ASSERT_NE(asd, nullptr);
        EXPECT_EQ(lodCount(asd), c.want);
        ztTerrain *t = asd->zt_getTerrain();
        EXPECT_EQ(t->zt_checkForest(), 1);
        ASSERT_EQ(t->numVerts, c.nx * c.ny);
        for (int v = 0; v < t->numVerts; v++)
            ASSERT_TRUE(t->verts[v].v0 == p[(size_t)v]) << "vertex " << v;
        const long long cells = (long long)(c.nx - 1) * (c.ny - 1);
        std::set<int> corners;
        std::set<std::vector<int>> finest;
        long long base = 0;
        for (int f = 0; f < t->numFaces; f++) {
            const ztTerrainFace &face = t->faces[f];
            base += face.level == 0;
            if (face.child[0] >= 0)
                continue;
            EXPECT_EQ(face.level, c.want - 1) << "face " << f;
            std::vector<int> tri(face.vert, face.vert + 3);
            corners.insert(tri.begin(), tri.end());
            std::sort(tri.begin(), tri.end());
            finest.insert(tri);
        }
        EXPECT_EQ((int)corners.size(), c.nx * c.ny);
        EXPECT_EQ((long long)finest.size(), 2 * cells);
        EXPECT_EQ(t->getNumBaseFaces(), base);
        EXPECT_EQ(base * (1LL << (2 * (c.want - 1))), 2 * cells);
        ztDelete(asd);
    }
}

// What the evaluation outputs from several eyes, over grids of several
// shapes, at scales of a unit and of DTED posts (about 900 m apart).
TEST(BuildASD, OutputIsCrackFreeFromSeveralEyes)
{
    loadertest::configure();
    const struct {
        const char *name;
        int nx, ny, levels;
        float dx, dy;
        ztVec3 eye;
    } cases[] = {
        {"33 x 33, eye over a corner", 33, 33, 10, 1, 1, ztVec3(0.5f, 0.5f, 1)},
        {"33 x 33, eye over the middle", 33, 33, 10, 1, 1, ztVec3(16.2f, 15.7f, 0.5f)},
        {"33 x 33, eye far off", 33, 33, 10, 1, 1, ztVec3(-60, 80, 10)},
        {"25 x 13, eye over an edge", 25, 13, 10, 1, 1, ztVec3(12, 0, 2)},
        {"17 x 9, steps of 900 and 700 m", 17, 9, 6, 900, 700, ztVec3(3000, 2500, 400)},
        {"41 x 21, two levels", 41, 21, 2, 1, 1, ztVec3(5, 5, 1)},
    };
    SurfaceCheck check;
    std::vector<ztASD *> nodes;
    for (const auto &c : cases) {
        const std::vector<ztVec3> p = heightField(c.nx, c.ny, c.dx, c.dy);
        ztASD *asd = ztdBuildASD(c.nx, c.ny, p.data(), 0, c.levels, 0, 0, 0, 0, 0);
        ASSERT_NE(asd, nullptr) << c.name;
        ztTerrain *t = asd->zt_getTerrain();
        t->setEvalMethod(ZTASD_EVAL_DIST);
        const View v{c.eye, {}, 1.0f};
        evaluateFrame(t, {v});
        check.add(t, v, 0, c.name);
        nodes.push_back(asd);
    }
    const std::vector<std::string> summaries = check.run();
    ASSERT_EQ(summaries.size(), std::size(cases));
    for (size_t i = 0; i < summaries.size(); i++) {
        std::istringstream in(summaries[i]);
        std::string word;
        int faces = 0;
        while (in >> word)
            if (word == "faces")
                in >> faces;
        // Refined near the eye, coarse far off: more than the base faces.
        EXPECT_GT(faces, nodes[i]->zt_getTerrain()->getNumBaseFaces()) << cases[i].name << ": "
                                                                   << summaries[i];
    }
    for (ztASD *asd : nodes)
        ztDelete(asd);
}

// Grids the builder refuses, each with its message and NULL.
TEST(BuildASD, RefusesGridsItCannotBuild)
{
    loadertest::configure();
    std::vector<ztVec3> p = heightField(3, 3);
    std::vector<ztVec3> bad = p;
    bad[4][2] = NAN;
    std::vector<ztVec3> far = p;
    far[8][0] = -2e30f;
    const struct {
        int nx, ny;
        const ztVec3 *points;
        const char *message;
    } cases[] = {
        {1, 3, p.data(), "ztdBuildASD() needs a grid of at least 2 x 2 points, not 1 x 3."},
        {3, -2, p.data(), "ztdBuildASD() needs a grid of at least 2 x 2 points, not 3 x -2."},
        {3, 3, NULL, "ztdBuildASD() needs a grid of at least 2 x 2 points, not 3 x 3."},
        {3, 3, bad.data(),
         "ztdBuildASD() point 4 of the grid is not a finite point within 1e30 of the origin."},
        {3, 3, far.data(),
         "ztdBuildASD() point 8 of the grid is not a finite point within 1e30 of the origin."},
        {4097, 4097, p.data(),
         "ztdBuildASD() the grid of 4097 x 4097 points is larger than 16777216 points."},
        {65536, 65536, p.data(),
         "ztdBuildASD() the grid of 65536 x 65536 points is larger than 16777216 points."},
    };
    for (const auto &c : cases) {
        zttest::NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(ztdBuildASD(c.nx, c.ny, c.points, 0, 10, 0, 0, 0, 0, 0), nullptr) << c.message;
        EXPECT_EQ(cap.lines(), std::vector<std::string>{std::string("2/1 ") + c.message});
    }
}

// Clip rings: -1 one per LOD, a count as asked, 0 none.
TEST(BuildASD, ClipRings)
{
    loadertest::configure();
    const std::vector<ztVec3> p = heightField(17, 17);
    const struct {
        int n, rings;
    } cases[] = {{-1, 5}, {3, 3}, {0, 0}};
    for (const auto &c : cases) {
        ztASD *asd = ztdBuildASD(17, 17, p.data(), 0, 10, 0, 0, 0, 0, 0);
        ASSERT_NE(asd, nullptr);
        ztdASDClipring(asd, c.n);
        EXPECT_EQ(ztGetASDNumClipRings(asd), c.rings) << c.n;
        ztDelete(asd);
    }
    ztdASDClipring(NULL, -1);
}
