// Registered points against the surface actually displayed: after each
// evaluation for a moving eye, every point's position and normal equal
// numpy's brute-force crossing of its line with the triangles of the
// output geosets (vertical and slanted points, modes 0 and 1, scales 1
// and 10^5). Then the registration cases: down directions, points off the
// terrain, the last leaf, faces left out of queries, overlapping faces,
// the max morph depth, the finest position and the safe altitude.
#include "brute.h"
#include "forest.h"

#include <zt.h>
#include <ztASD.h>
#include <ztPolytope.h>
#include <ztdu.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

using namespace terraintest;

namespace {

// Writes the points' lines (point, unit down) for the oracle.
void writeLines(const Scratch &dir, const std::vector<_ztTerrainRegisteredVertex *> &points)
{
    std::vector<float> rows;
    for (const _ztTerrainRegisteredVertex *rv : points)
        rows.insert(rows.end(), {rv->point[0], rv->point[1], rv->point[2], rv->down[0],
                                 rv->down[1], rv->down[2]});
    writeBytes(dir.path("lines.bin"), rows.data(), rows.size() * sizeof(float));
}

// Runs f with the standard output captured; answers what it printed.
std::string printed(const std::function<void()> &f)
{
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Calls f for every node of the tree.
void eachNode(const _ztTerrainPtFaceTree *node,
              const std::function<void(const _ztTerrainPtFaceTree *)> &f)
{
    f(node);
    for (int i = 0; i < node->numChildren; i++)
        eachNode(&node->children[i], f);
}

// Points registered on a builder's terrain, queried after an evaluation
// from `eye` and checked against the crossing of their lines with the
// triangles displayed, in double: positions within a few units in the
// last place, normals among those of the faces there.
void expectDisplayedSurface(ztTerrain *t, const ztVec3 &eye,
                            const std::vector<_ztTerrainRegisteredVertex *> &points,
                            const std::vector<std::string> &names)
{
    evaluateFrame(t, {View{eye, {}}});
    const std::vector<Tri> shown = displayedTriangles(t, 0);
    for (size_t i = 0; i < points.size(); i++) {
        const std::string name = names[i] + " eye " + std::to_string(eye[0]) + " " +
                                 std::to_string(eye[1]);
        _ztAlignSupplierReport r;
        ASSERT_EQ(t->queryVertex(points[i], 3, &r), 1) << name;
        // The crossing nearest to the point, either way along its line.
        const D3 o = d3(points[i]->point), d = d3(points[i]->down);
        double t0 = HUGE_VAL;
        for (const Tri &tri : shown) {
            double at;
            if (crossing(tri, o, d, 1e-9, &at) && std::fabs(at) < std::fabs(t0))
                t0 = at;
        }
        ASSERT_NE(t0, HUGE_VAL) << name;
        const D3 want = o + d * t0;
        const double w[3] = {want.x, want.y, want.z};
        const double scale = std::max({std::fabs(w[0]), std::fabs(w[1]), std::fabs(w[2])});
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(r.position[k], w[k], 4 * std::ldexp(scale, -23) + 2e-6) << name;
        // Its normal is that of a face there.
        bool among = false;
        for (const Tri &tri : shown) {
            double at;
            if (!crossing(tri, o, d, 1e-4, &at) || std::fabs(at - t0) > 1e-3)
                continue;
            const D3 n = facing(tri, d);
            among = among || (std::fabs(r.normal[0] - n.x) < 1e-4 &&
                              std::fabs(r.normal[1] - n.y) < 1e-4 &&
                              std::fabs(r.normal[2] - n.z) < 1e-4);
        }
        EXPECT_TRUE(among) << name;
    }
}

} // namespace

TEST(TerrainPointQuery, PointsBesideARidgeAnswerTheFaceUnderThem)
{
    ASSERT_NO_FATAL_FAILURE(startToolkit());
    // A ridge of height 10 along x = 4, falling 10 per unit on both sides,
    // its middle row of posts 2 higher (so that the faces morph), at the
    // origin and 10^4 away. Points 0.001 and 0.005 to either side of the
    // ridge, on it and clear of it, between rows and on one, vertical and
    // slanted (registered where their line meets the finest surface there),
    // answer the displayed surface under them from eyes that leave the
    // faces still or morphing.
    for (const float x0 : {0.0f, 1e4f}) {
        std::vector<ztVec3> posts;
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 11; i++)
                posts.emplace_back(x0 + i, x0 + j,
                                   10.0f - 10.0f * std::fabs(i - 4.0f) + (j == 1 ? 2.0f : 0.0f));
        // Two levels: blocks of two cells, the finest faces morphing
        // towards them.
        ztASD *asd = ztdBuildASD(11, 3, posts.data(), 0, 2, 0, 0, 0, 0, 0);
        ASSERT_NE(asd, nullptr);
        ztTerrain *t = asd->zt_getTerrain();
        // Slanted less than the ridge's sides, so that each line crosses
        // the surface once at every level.
        const float slant[3] = {0.05f, 0.03f, -1.0f};
        std::vector<_ztTerrainRegisteredVertex *> points;
        std::vector<std::string> names;
        for (const float dx : {-0.005f, -0.001f, 0.0f, 0.001f, 0.005f, 0.3f})
            for (const float y : {0.3f, 1.0f, 1.7f})
                for (const bool slanted : {false, true}) {
                    float p[3] = {x0 + 4.0f + dx, x0 + y, 30.0f};
                    if (slanted) {
                        float pos[3], normal[3];
                        ASSERT_EQ(t->projectPointFinestPositionNormal(p, NULL, 0, pos, normal), 1);
                        const float n = std::sqrt(0.0025f + 0.0009f + 1.0f);
                        for (int k = 0; k < 3; k++)
                            p[k] = pos[k] - 2.0f * slant[k] / n;
                    }
                    points.push_back(t->registerVertex(p, slanted ? slant : NULL, 0));
                    names.push_back("origin " + std::to_string(x0) + " offset " +
                                    std::to_string(dx) + " y " + std::to_string(y) +
                                    (slanted ? " slanted" : " vertical"));
                }
        for (const float far : {0.0f, 20.0f, 27.0f, 30.0f})
            expectDisplayedSurface(t, ztVec3(x0 + 4 + far, x0 + 1, 12), points, names);
        for (_ztTerrainRegisteredVertex *rv : points)
            t->unregisterVertex(rv);
        ztDelete(asd);
    }
}

TEST(TerrainPointQuery, ReliefGridsFollowTheDisplayedMeshAsTheEyeMoves)
{
    ASSERT_NO_FATAL_FAILURE(startToolkit());
    // Random heights rising up to 20 per unit, at the origin and 10^4
    // away; vertical points over every post, every midpoint between
    // neighbouring posts (roads along grid lines and diagonals), 0.002
    // beside those lines, and at random places.
    std::mt19937 rng(9393);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (const float x0 : {0.0f, 1e4f}) {
        const int n = 9;
        std::vector<ztVec3> posts;
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++)
                posts.emplace_back(x0 + i, x0 + j, 20.0f * u(rng));
        ztASD *asd = ztdBuildASD(n, n, posts.data(), 0, 10, 0, 0, 0, 0, 0);
        ASSERT_NE(asd, nullptr);
        ztTerrain *t = asd->zt_getTerrain();
        std::vector<_ztTerrainRegisteredVertex *> points;
        std::vector<std::string> names;
        auto add = [&](float x, float y, const std::string &name) {
            const float p[3] = {x, y, 40};
            points.push_back(t->registerVertex(p, NULL, 0));
            names.push_back("origin " + std::to_string(x0) + " " + name);
        };
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                const float x = x0 + i, y = x0 + j;
                add(x, y, "post " + std::to_string(i) + " " + std::to_string(j));
                const std::string at = std::to_string(i) + " " + std::to_string(j);
                // Beside a line, towards the inside of the grid.
                const float bx = i + 1 < n ? 0.002f : -0.002f, by = j + 1 < n ? 0.002f : -0.002f;
                if (i + 1 < n) {
                    add(x + 0.5f, y, "road along x at " + at);
                    add(x + 0.5f, y + by, "beside the road along x at " + at);
                }
                if (j + 1 < n) {
                    add(x, y + 0.5f, "road along y at " + at);
                    add(x + bx, y + 0.5f, "beside the road along y at " + at);
                }
                if (i + 1 < n && j + 1 < n) {
                    add(x + 0.5f, y + 0.5f, "diagonal at " + at);
                    add(x + 0.502f, y + 0.502f, "beside the diagonal at " + at);
                }
            }
        for (int i = 0; i < 20; i++)
            add(x0 + (n - 1) * u(rng), x0 + (n - 1) * u(rng), "random " + std::to_string(i));
        for (int frame = 0; frame < 4; frame++)
            expectDisplayedSurface(t, ztVec3(x0 + 2 + 9 * frame, x0 + 3 + 4 * frame, 30), points,
                                   names);
        for (_ztTerrainRegisteredVertex *rv : points)
            t->unregisterVertex(rv);
        ztDelete(asd);
    }
}

TEST(TerrainPointQuery, FollowsTheDisplayedSurface)
{
    for (const float size : {8.0f, 8e5f}) {
        Forest fr = queryGrid(size);
        TerrainPtr t = terrainOf(fr);
        std::mt19937 rng(6603);
        std::uniform_real_distribution<float> u(0.2f, 0.8f);
        const float slant[3] = {0.3f, 0.2f, -1.0f};
        std::vector<_ztTerrainRegisteredVertex *> points;
        for (int i = 0; i < 120; i++) {
            const float p[3] = {64 * size / 8 * u(rng), 64 * size / 8 * u(rng), 20 * size / 8};
            points.push_back(t->registerVertex(p, i % 2 ? slant : NULL, (unsigned)(i / 2 % 2)));
            ASSERT_GE(points.back()->root.face, 0) << i;
        }
        for (int frame = 0; frame < 4; frame++) {
            const std::string name =
                "size " + std::to_string(size) + " frame " + std::to_string(frame);
            const View view{ztVec3(size * (1.5f + 1.6f * frame), size * (2.0f + frame), size), {}};
            evaluateFrame(t.get(), {view});
            std::vector<_ztAlignSupplierReport> reports(points.size());
            ztTerrain::frame();
            for (size_t i = 0; i < points.size(); i++)
                EXPECT_EQ(t->queryVertex(points[i], 3, &reports[i]), 1) << name << " point " << i;
            EXPECT_EQ(ztTerrain::getFullQuery(), frame == 0 ? (int)points.size()
                                                            : (int)points.size() -
                                                                  ztTerrain::getLastLeafHit());
            Scratch dir;
            dumpGSets(dir, t.get(), 0);
            writeLines(dir, points);
            const std::vector<std::string> want =
                oracle("lines " + dir.dir() + " " + std::to_string(fr.baseFaces) + " displayed line");
            ASSERT_EQ(want.size(), points.size());
            int morphing = 0;
            for (size_t i = 0; i < points.size(); i++) {
                ASSERT_NE(want[i], "miss") << name << " point " << i;
                const std::vector<float> v = floats(want[i].substr(4));
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(reports[i].position[k], v[k], 1e-4f * size)
                        << name << " point " << i << (i % 2 ? " slanted" : " vertical");
                EXPECT_TRUE(normalAmong(reports[i].normal, v, 3))
                    << name << " point " << i << (i % 2 ? " slanted" : " vertical");
                float w[3];
                t->getFaceState(points[i]->lastLeaf->face, NULL, NULL, w);
                morphing += w[0] + w[1] + w[2] > 0;
            }
            EXPECT_GT(morphing, 10) << name;
            // Unmoved points on an unchanged surface: the last leaves answer.
            ztTerrain::frame();
            for (size_t i = 0; i < points.size(); i++) {
                _ztAlignSupplierReport again;
                ASSERT_EQ(t->queryVertex(points[i], 3, &again), 1);
                EXPECT_EQ(memcmp(&again, &reports[i], sizeof again), 0) << name << " point " << i;
            }
            EXPECT_EQ(ztTerrain::getLastLeafHit(), (int)points.size()) << name;
            EXPECT_EQ(ztTerrain::getFullQuery(), 0) << name;
        }
        for (_ztTerrainRegisteredVertex *rv : points)
            t->unregisterVertex(rv);
    }
}

TEST(TerrainPointQuery, DownDirections)
{
    Forest fr = queryGrid(8);
    TerrainPtr t = terrainOf(fr);
    const float p[3] = {20, 30, 50};
    struct Case {
        const char *name;
        std::vector<float> down; // empty: NULL
        float stored[3];
        int vertical;
        const char *message;
    } cases[] = {
        {"NULL", {}, {0, 0, -1}, 1, ""},
        {"squared length 0.005", {0, 0.05f, -0.05f}, {0, 0, -1}, 1,
         "ztTerrain::registerVertex : down vector for query point is too small\n"},
        {"squared length 1.005", {0, 0, -std::sqrt(1.005f)}, {0, 0, -std::sqrt(1.005f)}, 1, ""},
        {"squared length 4", {0, 0, -2}, {0, 0, -1}, 1, ""},
        {"slanted, squared length 4", {1.2f, 0, -1.6f}, {0.6f, 0, -0.8f}, 0, ""},
    };
    for (const Case &c : cases) {
        _ztTerrainRegisteredVertex *rv = NULL;
        const std::string out = printed(
            [&] { rv = t->registerVertex(p, c.down.empty() ? NULL : c.down.data(), 0); });
        EXPECT_EQ(out, c.message) << c.name;
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(rv->down[k], c.stored[k], 1e-7f) << c.name;
        EXPECT_EQ(rv->vertical, c.vertical) << c.name;
        EXPECT_GE(rv->root.face, 0) << c.name;
        t->unregisterVertex(rv);
    }
}

TEST(TerrainPointQuery, PointsOffTheTerrain)
{
    Forest fr = queryGrid(8);
    TerrainPtr t = terrainOf(fr);
    evaluateFrame(t.get(), {View{ztVec3(20, 20, 8), {}}});
    const float p[3] = {-100, 37, 5};
    _ztTerrainRegisteredVertex *rv = t->registerVertex(p, NULL, 0);
    EXPECT_EQ(rv->root.face, -1);
    const ztBox zero = {};
    EXPECT_EQ(memcmp(&rv->span, &zero, sizeof zero), 0);
    // With the origin in view the query writes (x, y, 0).
    _ztAlignSupplierReport r;
    memset(&r, 0x55, sizeof r);
    EXPECT_EQ(t->queryVertex(rv, 3, &r), 0);
    EXPECT_EQ(r.position[0], -100);
    EXPECT_EQ(r.position[1], 37);
    EXPECT_EQ(r.position[2], 0);
    // Without it nothing is written.
    ztPolytope far;
    const ztPlane beyond = plane(-1, 0, 0, -1000);
    far.setFacet(0, &beyond);
    t->setPtope(&far);
    memset(&r, 0x55, sizeof r);
    EXPECT_EQ(t->queryVertex(rv, 3, &r), 0);
    _ztAlignSupplierReport untouched;
    memset(&untouched, 0x55, sizeof untouched);
    EXPECT_EQ(memcmp(&r, &untouched, sizeof r), 0);
    float pos[3], normal[3];
    EXPECT_EQ(t->getVertexFinestPositionNormal(rv, pos, normal), 0);
    EXPECT_EQ(pos[0], -100);
    EXPECT_EQ(pos[2], 0);
    EXPECT_EQ(normal[2], 1);
    float high = -1, below = -1;
    t->getSafeAltitude(p, 1000, 1, &high, &below);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(below, 0);
    t->unregisterVertex(rv);
}

TEST(TerrainPointQuery, FinestSurfaceAnswersTheRegisteredProjection)
{
    // Every face at the finest level, weights 0: the answer is the leaf's
    // projected point and normal exactly.
    Forest fr = queryGrid(8);
    for (ztTerrainLODRange &l : fr.lods)
        l = {5000, 1};
    TerrainPtr t = terrainOf(fr);
    evaluateFrame(t.get(), {View{ztVec3(30, 30, 8), {}}});
    const float slant[3] = {0.3f, 0.2f, -1.0f};
    for (int i = 0; i < 20; i++) {
        const float p[3] = {10.0f + 2.1f * i, 40.0f - 1.3f * i, 30};
        _ztTerrainRegisteredVertex *rv = t->registerVertex(p, i % 2 ? slant : NULL, 0);
        _ztAlignSupplierReport r;
        ASSERT_EQ(t->queryVertex(rv, 3, &r), 1) << i;
        const _ztTerrainPtFaceTree *leaf = rv->lastLeaf;
        EXPECT_EQ(leaf->depth, 3) << i;
        EXPECT_EQ(memcmp(r.position, leaf->proj, sizeof r.position), 0) << i;
        EXPECT_EQ(memcmp(r.normal, leaf->normal, sizeof r.normal), 0) << i;
        float pos[3], normal[3];
        EXPECT_EQ(t->getVertexFinestPositionNormal(rv, pos, normal), 1) << i;
        EXPECT_EQ(memcmp(pos, leaf->proj, sizeof pos), 0) << i;
        // The safe altitude over every level is the span's top.
        float high, below;
        t->getSafeAltitude(p, 1e9f, 0, &high, &below);
        if (i % 2 == 0) {
            EXPECT_EQ(high, rv->span.max[2]) << i;
            EXPECT_EQ(below, rv->span.max[2]) << i;
        }
        t->unregisterVertex(rv);
    }
}

TEST(TerrainPointQuery, FacesLeftOutAndTreeDepth)
{
    Forest fr = queryGrid(8);
    // Base face 0 and the first child of base face 5 are left out.
    fr.faces[0].m |= ZTASD_FACE_NOQUERY;
    const int child = fr.faces[5].child[0];
    fr.faces[child].m |= ZTASD_FACE_NOQUERY;
    TerrainPtr t = terrainOf(fr);
    auto centre = [&](int f, float z) {
        std::vector<float> c(3, 0.0f);
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 2; k++)
                c[k] += t->verts[t->faces[f].vert[i]].v0[k] / 3;
        c[2] = z;
        return c;
    };
    _ztTerrainRegisteredVertex *rv = t->registerVertex(centre(0, 30).data(), NULL, 0);
    EXPECT_EQ(rv->root.face, -1);
    t->unregisterVertex(rv);
    // A point inside the left-out child has only the root; one inside its
    // sibling has a tree, with nothing of the child's.
    std::vector<int> below;
    std::function<void(int)> walk = [&](int f) {
        below.push_back(f);
        for (int c : t->faces[f].child)
            if (c > f)
                walk(c);
    };
    walk(child);
    for (const int f : {child, fr.faces[5].child[1]}) {
        rv = t->registerVertex(centre(f, 30).data(), NULL, 0);
        EXPECT_EQ(rv->root.face, 5);
        int nodes = 0;
        eachNode(&rv->root, [&](const _ztTerrainPtFaceTree *n) {
            nodes++;
            EXPECT_EQ(std::count(below.begin(), below.end(), n->face), 0) << n->face;
        });
        if (f == child) {
            EXPECT_EQ(nodes, 1);
        } else {
            EXPECT_GE(nodes, 3);
        }
        t->unregisterVertex(rv);
    }

    // Max morph depth 1: the root and its level-1 candidates.
    t->setMaxMorphDepth(1, 0.0f);
    t->update();
    rv = t->registerVertex(centre(20, 30).data(), NULL, 0);
    int deepest = 0;
    eachNode(&rv->root, [&](const _ztTerrainPtFaceTree *n) { deepest = std::max(deepest, n->depth); });
    EXPECT_EQ(deepest, 1);
    t->unregisterVertex(rv);
}

TEST(TerrainPointQuery, OverlappingBaseFaces)
{
    // Two base faces over the same triangle, at heights 0 and 2.
    Forest fr;
    for (float z : {0.0f, 2.0f})
        for (const auto &xy : {std::array<float, 2>{0, 0}, {10, 0}, {0, 10}}) {
            ztTerrainVert v = {};
            v.v0.set(xy[0], xy[1], z);
            v.nbr[0] = v.nbr[1] = -1;
            fr.verts.push_back(v);
        }
    fr.faces = {makeFace(0, 0, 0, 1, 2), makeFace(0, 1, 3, 4, 5)};
    fr.baseFaces = 2;
    fr.lods = {{10, 1}};
    TerrainPtr t = terrainOf(fr);
    const float p[3] = {2, 2, 0.5f}, down[3] = {0.3f, 0.2f, -1.0f};
    // Mode 0: the first crossing along down (the upper face); mode 1: the
    // nearest to the point (the lower face).
    for (unsigned mode : {0u, 1u}) {
        _ztTerrainRegisteredVertex *rv = t->registerVertex(p, down, mode);
        EXPECT_EQ(rv->root.face, mode == 0 ? 1 : 0) << mode;
        t->unregisterVertex(rv);
    }
}

TEST(TerrainPointQuery, TreeGrowsWhenChildrenArrive)
{
    PagedForest pf(Grid{2, 3, 8.0f, 1});
    TerrainPtr t = pf.load();
    for (ztTerrainLODRange &l : pf.paged.forest.lods)
        l = {500, 1};
    t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, (int)pf.paged.forest.lods.size(),
               pf.paged.forest.lods.data());
    // LOD 2's tile (1, 1) leaves: x and y from 4 to 8.
    short cell[2];
    const short tile[2] = {1, 1};
    t->cachemap(tile, cell, 2);
    TerrainTile request = {t.get(), tile[0], tile[1], cell[0], cell[1], 2};
    t->invalidateTile(&request);
    const float p[3] = {6.1f, 5.3f, 40};
    _ztTerrainRegisteredVertex *rv = t->registerVertex(p, NULL, 0);
    ASSERT_GE(rv->root.face, 0);
    int waiting = 0;
    eachNode(&rv->root, [&](const _ztTerrainPtFaceTree *n) { waiting += n->needsPopulate; });
    EXPECT_GT(waiting, 0);
    evaluateFrame(t.get(), {View{ztVec3(6, 6, 4), {}}});
    _ztAlignSupplierReport r, active;
    ASSERT_EQ(t->queryVertex(rv, 3, &r), 1);
    EXPECT_EQ(rv->lastLeaf->depth, 1);
    // The tile is back: the next query fills the tree and answers the
    // finer face displayed now.
    ASSERT_EQ(t->readfile(&request), 1);
    evaluateFrame(t.get(), {View{ztVec3(6, 6, 4), {}}});
    ASSERT_EQ(t->queryVertex(rv, 3, &r), 1);
    EXPECT_EQ(rv->lastLeaf->depth, 2);
    waiting = 0;
    eachNode(&rv->root, [&](const _ztTerrainPtFaceTree *n) { waiting += n->needsPopulate; });
    EXPECT_EQ(waiting, 0);
    ASSERT_EQ(t->projectVertexOnActiveFaces(p, NULL, &active, 3, 1), 1);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(r.position[k], active.position[k], 1e-4f) << k;
    t->unregisterVertex(rv);
}

TEST(TerrainPointQuery, SharedChildrenStayBounded)
{
    // 40 levels of four copies of one triangle, every face listing all
    // four of the next level as its children: each level multiplies the
    // paths by four.
    Forest fr;
    for (const auto &xy : {std::array<float, 2>{0, 0}, {10, 0}, {0, 10}}) {
        ztTerrainVert v = {};
        v.v0.set(xy[0], xy[1], 0);
        v.nbr[0] = v.nbr[1] = -1;
        fr.verts.push_back(v);
    }
    const int levels = 40;
    for (int l = 0; l < levels; l++)
        for (int i = 0; i < 4; i++) {
            ztTerrainFace f = makeFace(l, 0, 0, 1, 2);
            for (int c = 0; c < 4; c++)
                f.child[c] = l + 1 < levels ? 4 * (l + 1) + c : -1;
            fr.faces.push_back(f);
        }
    fr.baseFaces = 4;
    fr.lods = std::vector<ztTerrainLODRange>(levels, {10, 1});
    TerrainPtr t = terrainOf(fr);
    ASSERT_EQ(t->zt_checkForest(), 1);
    const float p[3] = {2, 3, 5};
    _ztTerrainRegisteredVertex *rv = t->registerVertex(p, NULL, 0);
    int nodes = 0;
    eachNode(&rv->root, [&](const _ztTerrainPtFaceTree *) { nodes++; });
    EXPECT_GT(nodes, 100);
    EXPECT_LE(nodes, 4097);
    t->unregisterVertex(rv);
    // The searches hold each face once.
    float pos[3];
    EXPECT_EQ(t->projectPointFinestPosition(p, NULL, 0, pos), 1);
    EXPECT_EQ(pos[2], 0.0f);
    EXPECT_EQ(t->isContainsVertex(p, NULL), 2);
}
