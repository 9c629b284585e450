// The terrain builder of the database-utility library: terrains over
// grids of several sizes, their levels, their finest faces on the grid's
// points, the mesh check, and their output from several eyes through the
// terrain oracle (every vertex where the distance rule puts it, triangles
// facing up, the domain covered once, every inner edge shared by two
// triangles with the same ends); grids it refuses; clip rings.
#include "loaders/fuzzload.h"
#include "loaders/toolkit.h"
#include "loaders/terrain/elevation.h"
#include "zt/terrain/forest.h"

#include <ztdu.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <memory>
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

// Levels: those asked for, up to the first whose one block covers the
// shorter side (a thin grid gets the levels its width holds); every point of the grid a vertex at its own position, the
// padding's vertices where the grid's last row or column stands; the
// finest faces drawn are the grid's cells, two to a cell, and faces along
// its last row or column that have no area until their corners morph in
// from the padding; the faces whose corners stay on the last column (or
// row) at every weight are neither drawn nor queried and have no
// children; faces pass the mesh check.
TEST(BuildASD, LevelsVerticesAndFinestFacesOverGridsOfSeveralSizes)
{
    loadertest::configure();
    const struct {
        int nx, ny, levels, want;
    } cases[] = {{2, 2, 10, 1},    {3, 3, 10, 2},   {5, 9, 10, 3},     {9, 9, 2, 2},
                 {17, 33, 10, 5},  {7, 5, 10, 3},   {8, 6, 10, 4},     {33, 17, 4, 4},
                 {121, 121, 6, 6}, {4, 2, 0, 1},    {101, 101, 10, 8}, {101, 11, 10, 5},
                 {1025, 3, 10, 2}, {2, 40, 3, 1},   {65, 65, 10, 7},   {2, 300, 10, 1},
                 {6, 70, 10, 4},   {300, 4, 10, 3}, {18, 5, 10, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny) + " levels " +
                     std::to_string(c.levels));
        const std::vector<ztVec3> p = heightField(c.nx, c.ny, 1.5f, 0.75f);
        ztASD *asd = ztdBuildASD(c.nx, c.ny, p.data(), 0, c.levels, 0, 0, 0, 0, 0);
        ASSERT_NE(asd, nullptr);
        EXPECT_EQ(lodCount(asd), c.want);
        ztTerrain *t = asd->zt_getTerrain();
        EXPECT_EQ(t->zt_checkForest(), 1);
        const int real = c.nx * c.ny;
        ASSERT_GE(t->numVerts, real);
        for (int v = 0; v < real; v++)
            ASSERT_TRUE(t->verts[v].v0 == p[(size_t)v]) << "vertex " << v;
        const float lastX = p[(size_t)c.nx - 1][0], lastY = p[(size_t)real - 1][1];
        for (int v = real; v < t->numVerts; v++) {
            const ztVec3 &q = t->verts[v].v0;
            ASSERT_TRUE(q[0] == lastX || q[1] == lastY) << "padding vertex " << v;
        }
        const long long cells = (long long)(c.nx - 1) * (c.ny - 1);
        const long long block = 1LL << (c.want - 1);
        std::set<int> corners;
        std::set<std::vector<int>> finest;
        long long base = 0;
        for (int f = 0; f < t->numFaces; f++) {
            const ztTerrainFace &face = t->faces[f];
            base += face.level == 0;
            // Whether the corners stand (now, and at every weight) on the
            // last column or row.
            bool onX = true, onY = true, stayX = true, stayY = true, real3 = true;
            for (int v : face.vert) {
                const ztTerrainVert &q = t->verts[v];
                onX = onX && q.v0[0] == lastX;
                onY = onY && q.v0[1] == lastY;
                stayX = stayX && q.v0[0] == lastX && q.v0[0] + q.vd[0] == lastX;
                stayY = stayY && q.v0[1] == lastY && q.v0[1] + q.vd[1] == lastY;
                real3 = real3 && v < real;
            }
            if (face.m != 0) {
                EXPECT_EQ(face.m, ZTASD_FACE_NODRAW | ZTASD_FACE_NOQUERY) << "face " << f;
                EXPECT_TRUE(stayX || stayY) << "face " << f << " may cover some of the grid";
                EXPECT_EQ(face.child[0], -1) << "face " << f;
                EXPECT_EQ(face.ref[0] & face.ref[1] & face.ref[2], -1) << "face " << f;
                continue;
            }
            EXPECT_FALSE(stayX || stayY) << "face " << f << " never covers any of the grid";
            if (face.child[0] >= 0)
                continue;
            EXPECT_EQ(face.level, c.want - 1) << "face " << f;
            if (!real3) {
                EXPECT_TRUE(onX || onY) << "face " << f << " has area in the padding";
                continue;
            }
            std::vector<int> tri(face.vert, face.vert + 3);
            corners.insert(tri.begin(), tri.end());
            std::sort(tri.begin(), tri.end());
            finest.insert(tri);
        }
        EXPECT_EQ((int)corners.size(), real);
        EXPECT_EQ((long long)finest.size(), 2 * cells);
        EXPECT_EQ(t->getNumBaseFaces(), base);
        const long long blocks =
            ((c.nx - 2) / block + 1) * ((c.ny - 2) / block + 1); // whole blocks over the grid
        EXPECT_EQ(base, 2 * blocks);
        ztDelete(asd);
    }
}

// What the evaluation outputs from several eyes, over grids of several
// shapes that need no padding, at scales of a unit and of DTED posts
// (about 900 m apart).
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
        {"25 x 13, eye over an edge", 25, 13, 3, 1, 1, ztVec3(12, 0, 2)},
        {"17 x 9, steps of 900 and 700 m", 17, 9, 4, 900, 700, ztVec3(3000, 2500, 400)},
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

// Padded grids seen from eyes over their last rows and columns, their
// corners and beyond: the triangles drawn (the padding's morphing
// vertices move along the grid's edges) cover the grid once, facing up,
// every edge inside it shared by two triangles (elevation_oracle.py).
TEST(BuildASD, PaddedGridsDrawTheGridOnceFromSeveralEyes)
{
    loadertest::configure();
    const struct {
        int nx, ny;
        float dx, dy;
        std::vector<ztVec3> eyes;
    } cases[] = {
        {10, 10, 1, 1, {ztVec3(8.5f, 8.5f, 0.5f), ztVec3(9, 4, 1), ztVec3(12, 12, 3)}},
        {11, 7, 1, 1, {ztVec3(9.5f, 5.5f, 0.3f), ztVec3(2, 6, 0.5f)}},
        {37, 21, 1, 1, {ztVec3(36, 20, 1), ztVec3(30, 18, 4), ztVec3(40, 10, 2)}},
        {100, 3, 1, 1, {ztVec3(98, 1, 1), ztVec3(40, 2, 0.5f)}},
        {2, 300, 30, 30, {ztVec3(15, 4000, 40), ztVec3(-200, 8970, 300)}},
        {6, 120, 1, 1, {ztVec3(5, 60, 1), ztVec3(2.5f, 119, 0.5f), ztVec3(9, 30, 3)}},
        {34, 34, 1, 1, {ztVec3(33, 20, 2), ztVec3(31, 31, 6), ztVec3(33.5f, 33.5f, 0.3f)}},
        {18, 18, 900, 700, {ztVec3(15000, 11000, 300), ztVec3(16500, 2000, 900)}},
        {25, 13, 1, 1, {ztVec3(12, 0, 2), ztVec3(24, 12, 1)}},
        {17, 9, 900, 700, {ztVec3(3000, 2500, 400), ztVec3(14000, 5600, 500)}},
    };
    std::vector<std::unique_ptr<zttest::TempDir>> dirs;
    std::vector<std::string> names;
    std::string args = "drawn";
    for (const auto &c : cases) {
        const std::vector<ztVec3> p = heightField(c.nx, c.ny, c.dx, c.dy);
        ztASD *asd = ztdBuildASD(c.nx, c.ny, p.data(), 0, 10, 0, 0, 0, 0, 0);
        ASSERT_NE(asd, nullptr);
        ztTerrain *t = asd->zt_getTerrain();
        t->setEvalMethod(ZTASD_EVAL_DIST);
        for (const ztVec3 &eye : c.eyes) {
            evaluateFrame(t, {View{eye, {}, 1.0f}});
            dirs.push_back(std::make_unique<zttest::TempDir>());
            dumpGSets(*dirs.back(), t, 0);
            std::ofstream(dirs.back()->path("domain.txt"))
                << std::setprecision(9) << 0.0f << ' ' << 0.0f << ' ' << p.back()[0] << ' '
                << p.back()[1] << '\n';
            names.push_back(std::to_string(c.nx) + " x " + std::to_string(c.ny) + ", eye " +
                            std::to_string(eye[0]) + " " + std::to_string(eye[1]) + " " +
                            std::to_string(eye[2]));
            args += " " + dirs.back()->dir();
        }
        ztDelete(asd);
    }
    const std::vector<std::string> lines = elevationtest::oracle(args);
    size_t summaries = 0;
    for (const std::string &line : lines) {
        std::istringstream in(line.compare(0, 5, "FAIL ") == 0 ? line.substr(5) : line);
        size_t k = 0;
        in >> k;
        ASSERT_LT(k, names.size()) << line;
        if (line.compare(0, 5, "FAIL ") == 0)
            ADD_FAILURE() << names[k] << ": " << line;
        else
            summaries++;
    }
    EXPECT_EQ(summaries, names.size());
}

namespace {

// The grid's points and query points, as elevation_oracle.py's heights
// reads them.
std::string heightsFile(int nx, int ny, const std::vector<ztVec3> &p,
                        const std::vector<std::pair<float, float>> &q)
{
    std::string out;
    auto put = [&out](const void *data, size_t size) { out.append((const char *)data, size); };
    put(&nx, 4);
    put(&ny, 4);
    put(p.data(), p.size() * sizeof(ztVec3));
    const int n = (int)q.size();
    put(&n, 4);
    for (const auto &xy : q) {
        put(&xy.first, 4);
        put(&xy.second, 4);
    }
    return out;
}

} // namespace

// Heights along vertical lines through every post, the middles of the
// cells' sides, points just inside the grid's last row and column and
// random points answer the grid's own triangles (numpy), on grids padded
// to their blocks and on one that needs no padding; none of the padding
// answers.
TEST(BuildASD, HeightQueriesAnswerTheGridsOwnTriangles)
{
    loadertest::configure();
    const struct {
        int nx, ny;
        float dx, dy;
    } cases[] = {{37, 23, 1, 1}, {33, 33, 1, 1}, {20, 7, 900, 700}, {2, 9, 1, 1},
                 {2, 400, 30, 30}, {6, 150, 1, 1}};
    for (const auto &c : cases) {
        const std::string name = std::to_string(c.nx) + " x " + std::to_string(c.ny);
        // The unit grid's heights, relief to the spacing.
        std::vector<ztVec3> p = heightField(c.nx, c.ny);
        float top = 0;
        for (ztVec3 &v : p) {
            v = ztVec3(v[0] * c.dx, v[1] * c.dy, v[2] * 3.0f * c.dx);
            top = std::max(top, v[2]);
        }
        ztASD *asd = ztdBuildASD(c.nx, c.ny, p.data(), 0, 10, 0, 0, 0, 0, 0);
        ASSERT_NE(asd, nullptr) << name;
        std::vector<std::pair<float, float>> q;
        for (int j = 0; j < c.ny; j++)
            for (int i = 0; i < c.nx; i++) {
                const float x = (float)i * c.dx, y = (float)j * c.dy;
                q.emplace_back(x, y);
                if (i + 1 < c.nx)
                    q.emplace_back(x + 0.5f * c.dx, y);
                if (j + 1 < c.ny)
                    q.emplace_back(x, y + 0.5f * c.dy);
            }
        const float w = (float)(c.nx - 1) * c.dx, h = (float)(c.ny - 1) * c.dy;
        for (int k = 0; k < 40; k++) {
            q.emplace_back(w - 1e-3f * c.dx, h * (float)k / 40);
            q.emplace_back(w * (float)k / 40, h - 1e-3f * c.dy);
        }
        unsigned seed = 90;
        for (int k = 0; k < 300; k++) {
            seed = seed * 1103515245u + 12345u;
            const float u = (float)(seed >> 8 & 0xffff) / 65535.0f;
            seed = seed * 1103515245u + 12345u;
            const float v = (float)(seed >> 8 & 0xffff) / 65535.0f;
            q.emplace_back(u * w, v * h);
        }
        zttest::TempDir dir;
        const std::string file = dir.path("heights.bin");
        std::ofstream(file, std::ios::binary) << heightsFile(c.nx, c.ny, p, q);
        const std::vector<std::string> want = elevationtest::oracle("heights " + file);
        ASSERT_EQ(want.size(), q.size()) << name;
        int misses = 0;
        for (size_t k = 0; k < q.size(); k++) {
            // From just above the grid: the answer is the start less a
            // float distance.
            float point[3] = {q[k].first, q[k].second, top + 0.25f * c.dx}, down[3] = {0, 0, -1},
                  at[3] = {0, 0, 0};
            const int hit = ztASDProjectPointFinestPosition(asd, point, down, 1, at);
            const double z = std::stod(want[k]);
            if (!hit) {
                if (++misses <= 5)
                    ADD_FAILURE() << name << ": no height at " << q[k].first << ", "
                                  << q[k].second;
                continue;
            }
            EXPECT_NEAR(at[2], z, 2e-5 * c.dx)
                << name << " at " << q[k].first << ", " << q[k].second;
        }
        EXPECT_EQ(misses, 0) << name;
        ztDelete(asd);
    }
}

// A thin grid costs what a square grid of as many posts costs: the faces
// and vertices built over grids 2 to 34 posts wide are at most twice
// those over a square of about as many posts (blocks covering the longer
// side padded a thin grid to a square and refined the faces along its
// edge through every level: eight times the faces).
TEST(BuildASD, ThinGridsCostWhatASquareOfAsManyPostsCosts)
{
    loadertest::configure();
    const int side = 200, posts = side * side;
    auto work = [](int nx, int ny, long long &faces, long long &verts) {
        const std::vector<ztVec3> p = heightField(nx, ny, 30.0f, 30.0f);
        ztASD *asd = ztdBuildASD(nx, ny, p.data(), 0, 10, 0, 0, 0, 0, 0);
        ASSERT_NE(asd, nullptr) << nx << " x " << ny;
        faces = asd->zt_getTerrain()->numFaces;
        verts = asd->zt_getTerrain()->numVerts;
        ztDelete(asd);
    };
    long long squareFaces = 0, squareVerts = 0;
    work(side, side, squareFaces, squareVerts);
    for (const int width : {2, 3, 6, 10, 34}) {
        const int rows = posts / width;
        long long faces = 0, verts = 0;
        work(width, rows, faces, verts);
        EXPECT_LE(faces, 2 * squareFaces) << width << " x " << rows;
        EXPECT_LE(verts, 2 * squareVerts) << width << " x " << rows;
        // And the other way round.
        work(rows, width, faces, verts);
        EXPECT_LE(faces, 2 * squareFaces) << rows << " x " << width;
        EXPECT_LE(verts, 2 * squareVerts) << rows << " x " << width;
    }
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

// Clip rings: -1 one per LOD, a count as asked, 0 none. A terrain with
// rings deleted and built again, as an application that rebuilds its
// terrain does, gives its memory back once: no refused free (the node's
// ring boxes are the node's, not its terrain's).
TEST(BuildASD, ClipRings)
{
    loadertest::configure();
    const std::vector<ztVec3> p = heightField(17, 17);
    const struct {
        int n, rings;
    } cases[] = {{-1, 5}, {3, 3}, {0, 0}, {-1, 5}};
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    for (const auto &c : cases) {
        ztASD *asd = ztdBuildASD(17, 17, p.data(), 0, 10, 0, 0, 0, 0, 0);
        ASSERT_NE(asd, nullptr);
        ztdASDClipring(asd, c.n);
        EXPECT_EQ(ztGetASDNumClipRings(asd), c.rings) << c.n;
        const int id = asd->zt_getztId();
        ztDelete(asd);
        // The database stage destroys it in the third frame.
        for (int f = 0; f < 3; f++)
            loadertest::settle();
        EXPECT_EQ(_ztIdLookup(_ztAppBuffer, id), nullptr) << c.n << ": the node is destroyed";
    }
    ztdASDClipring(NULL, -1);
    EXPECT_EQ(cap.lines(), std::vector<std::string>());
}
