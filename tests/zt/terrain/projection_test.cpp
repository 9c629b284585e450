// One-off projections onto the finest and the displayed surface against
// numpy's nearest crossing (ray and line modes, points above, below and
// beside the terrain), and containment (0, 1, 2) against numpy's walk of
// the levels over a forest whose children were displaced.
#include "forest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

using namespace terraintest;

namespace {

// Goes to lines.bin as raw bytes, so the layout is part of the format shared with the oracle: six
// packed floats, point then down, 24 bytes a line. A field added or moved here changes what the
// oracle reads.
struct Line {
    float point[3], down[3];
};

// Points over, under and beside the terrain with vertical and slanted
// directions.
std::vector<Line> randomLines(std::mt19937 &rng, float size)
{
    // Five draws are made for each line, whether or not its slant is used afterwards, so changing
    // which lines are vertical leaves the other values for a given seed as they were.
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<Line> lines;
    for (int i = 0; i < 60; i++) {
        Line l;
        // Every fifth line reaches from 0.05 to 1.45 times size * 8 in x and y, the others only to
        // 0.95.
        const float reach = i % 5 == 4 ? 1.4f : 0.9f; // some beside the terrain
        l.point[0] = size * 8 * (0.05f + reach * u(rng));
        l.point[1] = size * 8 * (0.05f + reach * u(rng));
        // Heights run from -size to 3 * size, which gives starting points below the surface as
        // well as above it.
        l.point[2] = size * (-1.0f + 4.0f * u(rng));
        const float d[3] = {0.3f * (u(rng) - 0.5f), 0.3f * (u(rng) - 0.5f), -1.0f};
        const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; k++)
            l.down[k] = i % 3 == 0 ? (k == 2 ? -1.0f : 0.0f) : d[k] / n;
        lines.push_back(l);
    }
    return lines;
}

// The terrain's state must already have been dumped into dir; only lines.bin is written here, and
// each call overwrites it. The answers are matched to the lines by index, and each is either
// "miss" or a four-character prefix followed by numbers.
std::vector<std::string> lineOracle(const Scratch &dir, const std::vector<Line> &lines,
                                    int base, const char *which, const char *mode)
{
    writeBytes(dir.path("lines.bin"), lines.data(), lines.size() * sizeof(Line));
    return oracle("lines " + dir.dir() + " " + std::to_string(base) + " " + which + " " + mode);
}

} // namespace

TEST(TerrainProjection, FinestAndDisplayedSurfaces)
{
    // The same geometry is tried small and very large. Tolerances grow with it: 1e-4f * size is
    // 0.0008 at size 8 and 80 at size 8e5.
    for (const float size : {8.0f, 8e5f}) {
        Forest fr = buildGrid(Grid{8, 4, 1.0f});
        // Ranges fall by 2 a level: 9, 7, 5 and so on.
        for (int k = 0; k < (int)fr.lods.size(); k++)
            fr.lods[k] = {9.0f - 2.0f * k, 2.0f};
        scale(fr, size);
        TerrainPtr t = terrainOf(fr);
        // The displayed surface exists only after a frame is evaluated, so this comes before the
        // dumps and before any query on active faces.
        evaluateFrame(t.get(), {View{ztVec3(3 * size, 2.5f * size, size), {}}});
        std::mt19937 rng(6604);
        const std::vector<Line> lines = randomLines(rng, size);
        Scratch dir;
        writeResidency(dir, t.get());
        dumpGSets(dir, t.get(), 0);
        for (const unsigned mode : {0u, 1u}) {
            const char *modeName = mode ? "ray" : "line";
            const std::vector<std::string> finest =
                lineOracle(dir, lines, fr.baseFaces, "finest", modeName);
            const std::vector<std::string> shown =
                lineOracle(dir, lines, fr.baseFaces, "displayed", modeName);
            // The loop indexes both answer lists by line number, so a short list has to end the
            // test here.
            ASSERT_EQ(finest.size(), lines.size());
            ASSERT_EQ(shown.size(), lines.size());
            int hits = 0, misses = 0;
            for (size_t i = 0; i < lines.size(); i++) {
                const Line &l = lines[i];
                const std::string name = "size " + std::to_string(size) + " " + modeName +
                                         " line " + std::to_string(i);
                float pos[3], normal[3];
                const int found = t->projectPointFinestPositionNormal(
                    l.point, i % 3 == 0 && i % 2 ? NULL : l.down, mode, pos, normal);
                EXPECT_EQ(found, finest[i] != "miss") << name;
                if (found) {
                    hits++;
                    // After the prefix the first three numbers are the position; those from index
                    // 3 on are for the normal.
                    const std::vector<float> v = floats(finest[i].substr(4));
                    for (int k = 0; k < 3; k++)
                        EXPECT_NEAR(pos[k], v[k], 1e-4f * size) << name;
                    EXPECT_TRUE(normalAmong(normal, v, 3)) << name;
                } else {
                    misses++;
                    // On a miss the project call hands back the query point bit for bit with an
                    // upward normal, while the search call clears its outputs. The array starts as
                    // ones so that outputs left untouched would be noticed.
                    EXPECT_EQ(memcmp(pos, l.point, sizeof pos), 0) << name;
                    EXPECT_EQ(normal[2], 1.0f) << name;
                    float zeros[6] = {1, 1, 1, 1, 1, 1};
                    EXPECT_EQ(t->searchPointFinestPositionNormal(l.point, l.down, zeros,
                                                                 zeros + 3, mode),
                              0);
                    for (float z : zeros)
                        EXPECT_EQ(z, 0.0f) << name;
                }
                _ztAlignSupplierReport r;
                const int active = t->projectVertexOnActiveFaces(l.point, l.down, &r, 3, mode);
                EXPECT_EQ(active, shown[i] != "miss") << name;
                if (active && shown[i] != "miss") {
                    const std::vector<float> v = floats(shown[i].substr(4));
                    for (int k = 0; k < 3; k++)
                        EXPECT_NEAR(r.position[k], v[k], 1e-4f * size) << name << " displayed";
                    EXPECT_TRUE(normalAmong(r.normal, v, 3)) << name << " displayed";
                }
            }
            // Agreement would prove little if nearly all lines hit or nearly all missed, so both
            // outcomes must occur in each mode. Only finest-surface results are counted.
            EXPECT_GT(hits, 20);
            EXPECT_GT(misses, 3);
        }
    }
}

TEST(TerrainProjection, ActiveSearchIgnoresFacesNotEvaluated)
{
    Forest fr = buildGrid(Grid{8, 4, 8.0f});
    TerrainPtr t = terrainOf(fr);
    const float p[3] = {30, 30, 40};
    _ztAlignSupplierReport r;
    // Before any evaluation nothing is displayed.
    EXPECT_EQ(t->projectVertexOnActiveFaces(p, NULL, &r, 3, 1), 0);
    evaluateFrame(t.get(), {View{ztVec3(30, 30, 8), {}}});
    EXPECT_EQ(t->projectVertexOnActiveFaces(p, NULL, &r, 3, 1), 1);
    // A view that drops the faces under the point.
    View away{ztVec3(30, 30, 8), {plane(1, 0, 0, 10.0f)}};
    // Evaluating again replaces the displayed set, so the same query that just succeeded now finds
    // nothing.
    evaluateFrame(t.get(), {away});
    EXPECT_EQ(t->projectVertexOnActiveFaces(p, NULL, &r, 3, 1), 0);
    // The finest surface is there all the same.
    float pos[3];
    EXPECT_EQ(t->projectPointFinestPosition(p, NULL, 1, pos), 1);
}

TEST(TerrainContainment, LevelsAgainstNumpy)
{
    Forest fr = buildGrid(Grid{4, 4, 8.0f});
    // The vertices made by refinement move aside: children no longer cover
    // their parents.
    std::mt19937 rng(6605);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // The 4 by 4 grid has 5 * 5 = 25 corner vertices, which come first and stay in place. Later
    // ones shift by up to 0.6 in x and y, with their height unchanged.
    for (size_t v = 25; v < fr.verts.size(); v++) {
        fr.verts[v].v0[0] += 0.6f * u(rng);
        fr.verts[v].v0[1] += 0.6f * u(rng);
    }
    // Set before the terrain is built and dumped, so the comparison also covers a face with this
    // flag.
    fr.faces[3].m |= ZTASD_FACE_NOQUERY;
    TerrainPtr t = terrainOf(fr);
    Scratch dir;
    writeResidency(dir, t.get());
    std::ostringstream text;
    std::vector<std::array<float, 3>> points;
    // The grid spans 0 to 32, so the margin of 2 on each side yields points outside it. Only x and
    // y are written for the oracle; the height of 5 plays no part in its answer.
    std::uniform_real_distribution<float> across(-2.0f, 34.0f);
    for (int i = 0; i < 300; i++) {
        points.push_back({across(rng), across(rng), 5.0f});
        text << points.back()[0] << ' ' << points.back()[1] << '\n';
    }
    writeBytes(dir.path("points.txt"), text.str().data(), text.str().size());
    const std::vector<std::string> want =
        oracle("contains " + dir.dir() + " " + std::to_string(fr.baseFaces));
    ASSERT_EQ(want.size(), points.size());
    int seen[3] = {0, 0, 0};
    for (size_t i = 0; i < points.size(); i++) {
        const int got = t->isContainsVertex(points[i].data(), NULL);
        EXPECT_EQ(got, std::stoi(want[i])) << "point " << i << " " << points[i][0] << ", "
                                           << points[i][1];
        // An answer outside 0 to 2 has already failed the comparison above and must not index
        // seen.
        if (got >= 0 && got <= 2)
            seen[got]++;
    }
    // Each of the three answers has to turn up more than 5 times among the 300 points, or the
    // comparison would leave a case nearly untested.
    for (int k = 0; k < 3; k++)
        EXPECT_GT(seen[k], 5) << "answer " << k;

    // A base face without children holds its points all the way down.
    Forest one = buildGrid(Grid{1, 1, 8.0f});
    TerrainPtr flat = terrainOf(one);
    const float inside[3] = {2, 3, 1};
    EXPECT_EQ(flat->isContainsVertex(inside, NULL), 2);
    testing::internal::CaptureStdout();
    // A direction only 0.05 long brings the message, yet the answer is still 2. Capture starts
    // after the NULL query, and the exact match means this call prints the message once and
    // nothing else.
    const float tiny[3] = {0, 0, -0.05f};
    EXPECT_EQ(flat->isContainsVertex(inside, tiny), 2);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ztTerrain::isContainsVertex : down vector for query point is too small\n");
}
