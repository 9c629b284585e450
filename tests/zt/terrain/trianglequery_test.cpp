// Registered triangles draped over the displayed surface: after each
// evaluation for a moving eye, the pieces of every triangle (vertical and
// slanted down, with and without texture coordinates and colours) are
// numpy's clip of the cast triangle against every displayed triangle:
// areas, corners, planes and linearly interpolated values. Then the
// registration cases in one table.
#include "forest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

using namespace terraintest;

namespace {

// Writes the registered triangles and their answers for the oracle.
void writeDrape(const Scratch &dir, const std::vector<_ztTerrainRegisteredTriangle *> &tris,
                const std::vector<std::vector<std::vector<float>>> &answers)
{
    std::vector<float> rows;
    for (const _ztTerrainRegisteredTriangle *tri : tris) {
        rows.insert(rows.end(), &tri->projCorners[0][0], &tri->projCorners[0][0] + 9);
        rows.insert(rows.end(), tri->down, tri->down + 3);
        rows.insert(rows.end(), &tri->texCoords[0][0], &tri->texCoords[0][0] + 6);
        rows.insert(rows.end(), &tri->colors[0][0], &tri->colors[0][0] + 12);
    }
    writeBytes(dir.path("tris.bin"), rows.data(), rows.size() * sizeof(float));
    std::string bytes;
    auto put = [&](const void *p, size_t n) { bytes.append((const char *)p, n); };
    for (const auto &polys : answers) {
        const int32_t n = (int32_t)polys.size();
        put(&n, 4);
        for (const std::vector<float> &p : polys) {
            const int32_t count = (int32_t)(p.size() / 9);
            put(&count, 4);
            put(p.data(), p.size() * sizeof(float));
        }
    }
    writeBytes(dir.path("polys.bin"), bytes.data(), bytes.size());
}

// The result's polygons as rows of x, y, z, s, t, r, g, b, a.
std::vector<std::vector<float>> polygonsOf(const ztTerrainTriangleQueryResult &r)
{
    std::vector<std::vector<float>> out;
    for (int i = 0; i < r.count; i++) {
        const ztTerrainPolygon &p = r.polygons[i];
        std::vector<float> rows;
        for (int k = 0; k < p.count; k++) {
            rows.insert(rows.end(), p.points[k], p.points[k] + 3);
            rows.insert(rows.end(), p.texCoords[k], p.texCoords[k] + 2);
            rows.insert(rows.end(), p.pointColors[k], p.pointColors[k] + 4);
        }
        out.push_back(rows);
    }
    return out;
}

std::string printed(const std::function<void()> &f)
{
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(TerrainTriangleQuery, PiecesCoverTheCastTriangle)
{
    Forest fr = queryGrid(8);
    TerrainPtr t = terrainOf(fr);
    std::mt19937 rng(6701);
    std::uniform_real_distribution<float> at(8.0f, 56.0f), side(-6.0f, 6.0f);
    const float slant[3] = {0.2f, -0.15f, -1.0f};
    std::vector<_ztTerrainRegisteredTriangle *> tris;
    for (int i = 0; i < 12; i++) {
        const float cx = at(rng), cy = at(rng);
        float v[9];
        for (int c = 0; c < 3; c++) {
            v[c * 3] = cx + side(rng);
            v[c * 3 + 1] = cy + side(rng);
            v[c * 3 + 2] = 40.0f;
        }
        const float tex[6] = {0, 0, 1, 0, 0.5f, 1};
        const float col[12] = {1, 0, 0, 1, 0, 1, 0, 0.5f, 0, 0, 1, 0.25f};
        tris.push_back(t->registerTriangle(v, i % 2 ? tex : NULL, i % 3 ? col : NULL, NULL,
                                           i % 4 == 3 ? slant : NULL));
        ASSERT_GT(tris.back()->numRoots, 0) << i;
    }
    ztTerrainTriangleQueryResult result;
    ztTerrain::initTriangleQueryResult(&result);
    for (int frame = 0; frame < 3; frame++) {
        const View view{ztVec3(12.0f + 12.8f * frame, 16.0f + 8.0f * frame, 8.0f), {}};
        evaluateFrame(t.get(), {view});
        std::vector<std::vector<std::vector<float>>> answers;
        int morphing = 0;
        for (_ztTerrainRegisteredTriangle *tri : tris) {
            EXPECT_EQ(t->queryTriangle(tri, &result), 1) << "frame " << frame;
            answers.push_back(polygonsOf(result));
            for (int i = 0; i < result.count; i++)
                morphing += result.polygons[i].count > 0;
        }
        EXPECT_GT(morphing, 12) << "frame " << frame;
        Scratch dir;
        dumpGSets(dir, t.get(), 0);
        writeDrape(dir, tris, answers);
        const std::vector<std::string> verdicts = oracle("drape " + dir.dir());
        ASSERT_EQ(verdicts.size(), tris.size());
        for (size_t i = 0; i < tris.size(); i++)
            EXPECT_EQ(verdicts[i], "ok") << "frame " << frame << " triangle " << i;
    }
    ztTerrain::freeTriangleQueryResult(&result);
    for (_ztTerrainRegisteredTriangle *tri : tris)
        t->unregisterTriangle(tri);
}

// Seen from far away only the base faces are displayed, still: a quad of
// side 8 split along its diagonal into two base faces.
TEST(TerrainTriangleQuery, RegistrationCases)
{
    Forest fr = queryGrid(8);
    flatten(fr);
    TerrainPtr t = terrainOf(fr);
    const View far{ztVec3(-1e5f, -1e5f, 1e4f), {}};
    evaluateFrame(t.get(), {far});
    ztTerrainTriangleQueryResult result;

    struct Case {
        const char *name;
        float v[9];
        std::vector<float> projection; // empty: none
        int pieces;                    // polygons in the result
        int points;                    // points over all of them (-1: not counted)
        int capacity;                  // of a new result afterwards
        float corner0z;                // the first corner as registered
        const char *message;
    } cases[] = {
        {"inside one face", {41, 41.5f, 3, 43, 41.5f, 3, 43, 43.5f, 3}, {}, 2, 3, 2, 3, ""},
        {"below the surface: raised", {41, 41.5f, -3, 43, 41.5f, 3, 43, 43.5f, 3}, {}, 2, 3, 2,
         0, ""},
        {"over four quads", {36, 36, 1, 44, 36, 1, 36, 44, 1}, {}, 8, -1, 12, 1, ""},
        {"projection too small",
         {41, 41.5f, 3, 43, 41.5f, 3, 43, 43.5f, 3},
         {0, 0, 0.05f},
         2,
         3,
         2,
         3,
         "ztTerrain::registerTriangle : projection vector for query point is too small\n"},
    };
    for (const Case &c : cases) {
        ztTerrain::initTriangleQueryResult(&result);
        _ztTerrainRegisteredTriangle *tri = NULL;
        const std::string out = printed([&] {
            tri = t->registerTriangle(c.v, NULL, NULL,
                                      c.projection.empty() ? NULL : c.projection.data(), NULL);
        });
        ASSERT_NE(tri, nullptr) << c.name;
        EXPECT_EQ(out, c.message) << c.name;
        EXPECT_FLOAT_EQ(tri->corners[0][2], c.corner0z) << c.name;
        EXPECT_EQ(t->queryTriangle(tri, &result), 1) << c.name;
        EXPECT_EQ(result.count, c.pieces) << c.name;
        int points = 0;
        for (int i = 0; i < result.count; i++) {
            points += result.polygons[i].count;
            for (int k = 0; k < result.polygons[i].count; k++) {
                EXPECT_FLOAT_EQ(result.polygons[i].points[k][2], 0.0f) << c.name;
                EXPECT_EQ(result.polygons[i].texCoords[k][0], 0.0f) << c.name;
                EXPECT_EQ(result.polygons[i].pointColors[k][3], 1.0f) << c.name;
            }
        }
        if (c.points >= 0) {
            EXPECT_EQ(points, c.points) << c.name;
        }
        EXPECT_EQ(result.capacity, c.capacity) << c.name;
        t->unregisterTriangle(tri);
        ztTerrain::freeTriangleQueryResult(&result);
    }
    ztTerrain::initTriangleQueryResult(&result);
    // A triangle wholly inside one face: that face's piece is the cast
    // triangle itself, the other face of the quad (whose box it meets)
    // gives an empty piece.
    const float inside[9] = {41, 41.5f, 3, 43, 41.5f, 3, 43, 43.5f, 3};
    _ztTerrainRegisteredTriangle *tri = t->registerTriangle(inside, NULL, NULL, NULL, NULL);
    ASSERT_EQ(t->queryTriangle(tri, &result), 1);
    int full = -1;
    for (int i = 0; i < result.count; i++)
        if (result.polygons[i].count == 3)
            full = i;
    ASSERT_GE(full, 0);
    for (int k = 0; k < 3; k++) {
        const float *p = result.polygons[full].points[k];
        bool found = false;
        for (int c = 0; c < 3; c++)
            found |= p[0] == inside[c * 3] && p[1] == inside[c * 3 + 1] && p[2] == 0.0f;
        EXPECT_TRUE(found) << "point " << k;
    }
    t->unregisterTriangle(tri);
    ztTerrain::freeTriangleQueryResult(&result);
}
