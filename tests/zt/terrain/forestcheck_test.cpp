// The forest check: a forest whose ids, levels, base faces, attribute
// records or counts are out of bounds is refused with one warning naming
// the face and the field, and then reads as a terrain without data.
#include "forest.h"

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace terraintest;
using zttest::NotifyCapture;

// Each case spoils one field of a good forest, so the warning can be compared word for word and
// must be the single one. The terrain is then checked for the state a refusal leaves, and mended
// to show that the refusal is not final.
TEST(TerrainForestCheck, BadForestsAreRefused)
{
    // 2 base faces and 8 children, 9 vertices, one record per vertex.
    const Forest good = buildGrid(Grid{1, 2});
    // The limits quoted in the warnings below come from these counts: faces up to 9, vertices and
    // records up to 8.
    ASSERT_EQ(good.faces.size(), 10u);
    ASSERT_EQ(good.verts.size(), 9u);
    struct Case {
        const char *what;
        std::function<void(Forest &)> spoil;
        const char *warning;
    };
    // Values sit just outside their range where possible, such as 9 for a last vertex of 8. A
    // child's id must be greater than its parent's, which rules out cycles without a search: a
    // child of face 5 has to be in 6 to 9, so 2 is refused, and face 1 cannot name itself.
    const Case cases[] = {
        {"corner past the vertices", [](Forest &f) { f.faces[3].vert[1] = 9; },
         "face 3 vert[1] 9 is not in 0 to 8"},
        {"negative corner", [](Forest &f) { f.faces[0].vert[2] = -1; },
         "face 0 vert[2] -1 is not in 0 to 8"},
        {"refinement vertex past the vertices", [](Forest &f) { f.faces[1].ref[0] = 40; },
         "face 1 ref[0] 40 is not -1 or in 0 to 8"},
        {"refinement vertex -2", [](Forest &f) { f.faces[1].ref[2] = -2; },
         "face 1 ref[2] -2 is not -1 or in 0 to 8"},
        {"child before its parent", [](Forest &f) { f.faces[5].child[0] = 2; },
         "face 5 child[0] 2 is not -1 or in 6 to 9"},
        {"a face its own child", [](Forest &f) { f.faces[1].child[3] = 1; },
         "face 1 child[3] 1 is not -1 or in 2 to 9"},
        {"a cycle", [](Forest &f) { f.faces[2].child[0] = 0; },
         "face 2 child[0] 0 is not -1 or in 3 to 9"},
        {"child past the faces", [](Forest &f) { f.faces[0].child[2] = 10; },
         "face 0 child[2] 10 is not -1 or in 1 to 9"},
        {"level 50", [](Forest &f) { f.faces[7].level = 50; }, "face 7 level 50 is not in 0 to 49"},
        {"level -1", [](Forest &f) { f.faces[7].level = -1; }, "face 7 level -1 is not in 0 to 49"},
        {"base face of level 1", [](Forest &f) { f.faces[1].level = 1; },
         "base face 1 level 1 is not 0"},
        {"no base faces", [](Forest &f) { f.baseFaces = 0; }, "base face count 0 is not in 1 to 10"},
        {"more base faces than faces", [](Forest &f) { f.baseFaces = 11; },
         "base face count 11 is not in 1 to 10"},
        {"corner record past the records", [](Forest &f) { f.faces[4].cornerAttr[0] = 9; },
         "face 4 cornerAttr[0] 9 is not in 0 to 8"},
        {"refinement record negative", [](Forest &f) { f.faces[0].refAttr[1] = -3; },
         "face 0 refAttr[1] -3 is not in 0 to 8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Forest bad = good;
        c.spoil(bad);
        TerrainPtr t = newTerrain();
        install(t.get(), bad);
        // Capturing starts after install(), so the count below covers what reconfig() reports.
        NotifyCapture notes(ZT_NFY_WARN);
        t->reconfig();
        ASSERT_EQ(notes.messages().size(), 1u);
        EXPECT_EQ(notes.messages()[0].severity, ZT_NFY_WARN);
        EXPECT_EQ(notes.messages()[0].text,
                  std::string("ztTerrain: ") + c.warning + "; the terrain is refused.");
        // Refused once: no walk, no box, no second warning.
        EXPECT_EQ(t->verts[0].nbr[0], -1);
        EXPECT_EQ(t->faceChildCount[0], 0);
        ztBox box;
        // Clearing the box makes getBBox() answer from the forest. A minimum above the maximum is
        // an empty box, as the refused faces add nothing to it.
        t->setBBox(NULL);
        t->getBBox(&box);
        EXPECT_GT(box.min[0], box.max[0]);
        // Asking again gives the same answer, and the message count stays at 1 because the earlier
        // refusal is remembered.
        EXPECT_EQ(t->zt_checkForest(), 0);
        EXPECT_EQ(notes.messages().size(), 1u);
        // Mended and installed again, it is checked again.
        t->setAttr(ZTASD_ATTR_FACES, 0, (int)good.faces.size(),
                   ztMalloc((unsigned)(good.faces.size() * sizeof(ztTerrainFace)), NULL));
        // Faces and the base face count are all that the cases spoil, so restoring these two is
        // enough; the vertices and records installed earlier were good.
        memcpy(t->faces, good.faces.data(), good.faces.size() * sizeof(ztTerrainFace));
        t->setNumBaseFaces(good.baseFaces);
        EXPECT_EQ(t->zt_checkForest(), 1);
    }
}

TEST(TerrainForestCheck, RecordsCountOnlyForKindsBoundPerVertex)
{
    Forest fr = buildGrid(Grid{1, 2, 1.0f, 1, 0});
    // Both values lie far outside the records, and in the table above a 9 or a -3 in these fields
    // is refused. Here they must pass, since nothing would look them up.
    fr.faces[4].cornerAttr[0] = 1000; // no kind is bound per vertex
    fr.faces[4].refAttr[2] = -1000;
    TerrainPtr t = newTerrain();
    install(t.get(), fr);
    EXPECT_EQ(t->zt_checkForest(), 1);
}

TEST(TerrainForestCheck, NegativeCountsAndMissingArrays)
{
    NotifyCapture notes(ZT_NFY_WARN);
    struct Case {
        int which, size;
        bool array;
        const char *warning;
    };
    // Negative counts come with an array, so that the count is what gets reported. The missing
    // arrays come with the forest's true counts, 10 faces and 9 vertices, so that the null pointer
    // is the single thing wrong.
    const Case cases[] = {
        {ZTASD_ATTR_VERTICES, -3, true, "ztTerrain: vertex count -3 is negative; the terrain is refused."},
        {ZTASD_ATTR_FACES, -1, true, "ztTerrain: face count -1 is negative; the terrain is refused."},
        {ZTASD_ATTR_PER_VERTEX, -2, true,
         "ztTerrain: attribute record count -2 is negative; the terrain is refused."},
        {ZTASD_ATTR_FACES, 10, false, "ztTerrain: its face array is missing; the terrain is refused."},
        {ZTASD_ATTR_VERTICES, 9, false,
         "ztTerrain: its vertex array is missing; the terrain is refused."},
    };
    for (const Case &c : cases) {
        TerrainPtr t = newTerrain();
        install(t.get(), buildGrid(Grid{1, 2}));
        // Drops whatever earlier cases and install() have reported, so a match must come from this
        // case.
        notes.clear();
        // The kinds argument is the same for each case. One zeroed block of a face's size serves
        // as the array, since a negative count has to be refused before its contents matter.
        t->setAttr(c.which, ZTASD_NORMALS, c.size,
                   c.array ? ztCalloc(1, sizeof(ztTerrainFace), NULL) : NULL);
        EXPECT_EQ(t->zt_checkForest(), 0) << c.warning;
        EXPECT_TRUE(notes.has(c.warning)) << c.warning;
    }
    // No faces at all is no data, not a fault.
    TerrainPtr empty = newTerrain();
    notes.clear();
    // The answer is 0, as for a refused forest, so the empty message list is what tells the two
    // apart.
    EXPECT_EQ(empty->zt_checkForest(), 0);
    EXPECT_TRUE(notes.messages().empty());
}
