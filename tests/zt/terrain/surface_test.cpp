// The surface an evaluation outputs, checked by the oracle against the
// forest (numpy): every shown vertex where the distance rule puts it, or
// on the coarse edge where a coarser face holds it; the values of every
// kind; triangles facing up; with the whole terrain in view, the domain
// covered once and every inner edge shared by two triangles with the same
// ends in every geoset; the faces the view drops, with their descendants.
#include "forest.h"

#include <ztGeoSet.h>
#include <ztList.h>
#include <ztPolytope.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace terraintest;

namespace {

struct Case {
    const char *name;
    int quads, levels, gstates;
    float range, morph, step; // LOD k: range - k step, morph
    int method;
    bool rings;
    ztVec3 eye;
    std::vector<ztPlane> planes;
    float scale;
    int depth;
    float floor;
    int minFaces; // output faces the case must reach
    bool half;    // and at least half the faces of a plain distance walk
};

// A wedge of four planes around +x from the eye, as a channel's frustum
// cuts the terrain, and one plane cutting off y > 5.
std::vector<ztPlane> wedge(const ztVec3 &e)
{
    return {plane(-1, 1, 0, -e[0] + e[1]), plane(-1, -1, 0, -e[0] - e[1]),
            plane(0, 0, -1, 5.0f), plane(0, 1, 0, 5.0f)};
}

// Evaluates the case's frame and adds it to the check.
void add(SurfaceCheck &check, const Case &c)
{
    Forest fr = buildGrid(Grid{c.quads, c.levels, 1.0f, c.gstates});
    for (int k = 0; k < (int)fr.lods.size(); k++)
        fr.lods[k] = {c.range - c.step * k, c.morph};
    TerrainPtr t = newTerrain();
    install(t.get(), fr);
    t->reconfig();
    if (c.gstates > 1)
        giveStates(t.get(), c.gstates);
    t->setEvalMethod(c.method);
    t->setMaxMorphDepth(c.depth, c.floor);
    if (c.rings)
        t->enableClipRings();
    View v{c.eye, c.planes, c.scale};
    evaluateFrame(t.get(), {v});
    const int rings = c.rings ? (int)fr.lods.size() : 1;
    EXPECT_EQ(treeRecords(t.get()).size(), (size_t)(1 + 2 * rings)) << c.name;
    check.add(t.get(), v, 0, c.name);
}

// Runs the check; each case's output reaches its count of faces and,
// where it says so, half the faces a plain distance walk picks.
template <size_t N>
void run(SurfaceCheck &check, const Case (&cases)[N])
{
    const std::vector<std::string> summaries = check.run();
    for (size_t i = 0; i < N && i < summaries.size(); i++) {
        std::istringstream in(summaries[i]);
        std::string word;
        int faces = 0, plain = 0;
        while (in >> word)
            if (word == "faces")
                in >> faces;
            else if (word == "plain")
                in >> plain;
        EXPECT_GE(faces, cases[i].minFaces) << cases[i].name << ": " << summaries[i];
        if (cases[i].half) {
            EXPECT_GE(2 * faces, plain) << cases[i].name << ": " << summaries[i];
        }
    }
}

} // namespace

TEST(TerrainSurface, DistanceMethodsOverAHeightField)
{
    const ztVec3 eye(4.3f, 3.7f, 0.5f), corner(0.2f, 0.3f, 1.0f), middle(8.1f, 7.9f, 0.5f);
    const Case cases[] = {
        {"method 1, morphing everywhere", 8, 5, 1, 9, 2, 2, 1, false, eye, {}, 1, 99999999, 0,
         1500, true},
        // Morph ranges wider than the ranges: every vertex morphs, and a
        // morphing corner holds its face.
        {"method 2, morphing at every level", 8, 5, 1, 80, 30, 17, 2, false, eye, {}, 1,
         99999999, 0, 1500, false},
        {"method 1, scaled, three states", 8, 5, 3, 8, 1.5f, 1, 1, false, corner, {}, 1.4f,
         99999999, 0, 3000, true},
        {"method 1, depth 3 with a floor", 6, 5, 1, 9, 2, 2, 1, false, eye, {}, 1, 3, 0.25f,
         500, true},
        {"method 2, rings, three states", 8, 5, 3, 60, 20, 12, 2, true, eye, {}, 1, 99999999, 0,
         1500, true},
        {"method 1, every face at the finest level", 8, 5, 1, 64, 1, 0, 1, false, eye, {}, 1,
         99999999, 0, 32768, true},
        // The faces far from the eye come first in every level.
        {"method 1, the eye over the middle", 16, 4, 1, 6, 1, 1.5f, 1, false, middle, {}, 1,
         99999999, 0, 1000, true},
    };
    SurfaceCheck check;
    for (const Case &c : cases)
        add(check, c);
    run(check, cases);
}

TEST(TerrainSurface, ViewsDropFacesWithTheirDescendants)
{
    const ztVec3 eye(1.5f, 4.2f, 0.7f);
    const Case cases[] = {
        {"method 1 in a wedge", 8, 5, 1, 9, 1, 1.5f, 1, false, eye, wedge(eye), 1, 99999999, 0,
         800, true},
        {"method 2 in a wedge, rings, three states", 8, 5, 3, 60, 20, 12, 2, true, eye,
         wedge(eye), 1, 99999999, 0, 800, true},
        {"a plane off the whole terrain", 4, 3, 1, 9, 1, 1.5f, 1, false, eye,
         {plane(1, 0, 0, -1.0f)}, 1, 99999999, 0, 0, true},
        {"the whole terrain inside six planes", 4, 4, 1, 9, 1, 1.5f, 1, true, eye,
         {plane(1, 0, 0, 10), plane(-1, 0, 0, 10), plane(0, 1, 0, 10), plane(0, -1, 0, 10),
          plane(0, 0, 1, 10), plane(0, 0, -1, 10)},
         1, 99999999, 0, 100, true},
    };
    SurfaceCheck check;
    for (const Case &c : cases)
        add(check, c);
    run(check, cases);
}
