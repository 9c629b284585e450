// The terrain's bounds and flattening against numpy: a face box holds
// every corner at its final and coarse positions and its descendants; the
// whole box holds the base faces' boxes; flattening moves positions,
// deltas, boxes and per-vertex normals as a matrix and its inverse
// transpose do.
#include "forest.h"

#include <ztMatrix.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace terraintest;
using zttest::NotifyCapture;

namespace {

void expectBox(const ztBox &box, const std::string &line, const std::string &what)
{
    const std::vector<float> want = floats(line);
    ASSERT_EQ(want.size(), 6u) << what;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(box.min[i], want[i]) << what << " min " << i;
        EXPECT_EQ(box.max[i], want[3 + i]) << what << " max " << i;
    }
}

void expectNear(const float *got, const std::vector<float> &want, const std::string &what)
{
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_NEAR(got[i], want[i], 2e-5f * (1.0f + std::fabs(want[i]))) << what << " " << i;
}

} // namespace

TEST(TerrainBounds, FaceBoxesAndTheWholeBoxAreNumpys)
{
    const Grid grid{3, 4, 1.5f, 2};
    Forest fr = buildGrid(grid);
    TerrainPtr t = newTerrain();
    install(t.get(), fr);
    ztBox whole;
    t->getBBox(&whole);
    ztBox *boxes = t->getFaceBBoxes();
    ASSERT_NE(boxes, nullptr);

    Scratch dir;
    dump(dir, fr.faces.data(), (int)fr.faces.size(), fr.verts.data(), (int)fr.verts.size());
    const auto lines = oracle("bounds " + dir.dir() + " " + std::to_string(fr.baseFaces));
    ASSERT_EQ(lines.size(), fr.faces.size() + 1);
    for (size_t f = 0; f < fr.faces.size(); f++)
        expectBox(boxes[f], lines[f], "face " + std::to_string(f));
    expectBox(whole, lines.back(), "whole");
    // A box is wider than its own corners: the deltas and children count.
    EXPECT_LT(boxes[0].min[2], fr.verts[fr.faces[0].vert[0]].v0[2] + 1e-6f);

    // Once computed, boxes stay until computed again.
    t->verts[0].v0[2] += 100.0f;
    ztBox again;
    t->getBBox(&again);
    EXPECT_EQ(again.max[2], whole.max[2]);
    t->setFaceBBoxes(NULL);
    t->setBBox(NULL);
    t->getBBox(&again);
    EXPECT_GE(again.max[2], t->verts[0].v0[2]);
}

TEST(TerrainBounds, BadFaceIdsAndMissingData)
{
    TerrainPtr t = newTerrain();
    NotifyCapture notes(ZT_NFY_WARN);
    t->setFaceBBoxes(NULL);
    ztBox box;
    box.makeEmpty();
    install(t.get(), buildGrid(Grid{1, 2}));
    const int n = t->numFaces;
    t->getFaceBBox(&box, -1);
    t->getFaceBBox(&box, n);
    t->setFaceBBox(&box, -2);
    t->setFaceBBox(&box, n);
    const char *want[] = {"Specify terrain data first, such as numfaces0.", "_faceid -1 is not valid.\n",
                          "_faceid 10 is not valid.\n", "_faceid -2 is not valid.\n",
                          "_faceid 10 is out of range. Terrain has 10 faces."};
    ASSERT_EQ(notes.messages().size(), 5u);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(notes.messages()[i].text, want[i]);
    // One box set before any are computed: the others stay empty, and
    // nothing computes over it.
    ztBox one;
    one.makeEmpty();
    one.extendBy(ztVec3(1, 2, 3));
    t->setFaceBBox(&one, 4);
    t->getFaceBBox(&box, 4);
    EXPECT_EQ(box.max[1], 2.0f);
    t->getFaceBBox(&box, 3);
    EXPECT_GT(box.min[0], box.max[0]);
}

TEST(TerrainBounds, FlattenMovesAsNumpy)
{
    Forest fr = buildGrid(Grid{2, 3, 1.0f, 1, ZTASD_NORMALS | ZTASD_COLORS});
    TerrainPtr t = newTerrain();
    install(t.get(), fr);
    ztBox *boxes = t->getFaceBBoxes();
    const int nv = t->numVerts, nf = t->numFaces, nr = t->numPerVertex;

    Scratch dir;
    dump(dir, t->faces, nf, t->verts, nv);
    writeBytes(dir.path("boxes.bin"), boxes, (size_t)nf * sizeof(ztBox));
    writeBytes(dir.path("records.bin"), t->perVertexAttrs, (size_t)nr * t->vertexStride * 4);
    // Rotation, unequal scale and translation: normals need the inverse
    // transpose.
    ztMatrix m;
    m.makeRot(30.0f, 0.2f, 0.3f, 0.9f);
    m.postScale(m, 2.0f, 0.5f, 3.0f);
    m.postTrans(m, 10.0f, -4.0f, 2.5f);
    std::string args = "flatten " + dir.dir() + " " + std::to_string(t->vertexStride);
    char number[32];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            snprintf(number, sizeof number, " %.9g", m[r][c]);
            args += number;
        }
    const auto lines = oracle(args);
    ASSERT_EQ(lines.size(), (size_t)(nv + nf + nr));

    t->flatten(m);
    for (int v = 0; v < nv; v++) {
        const float got[6] = {t->verts[v].v0[0], t->verts[v].v0[1], t->verts[v].v0[2],
                              t->verts[v].vd[0], t->verts[v].vd[1], t->verts[v].vd[2]};
        expectNear(got, floats(lines[v]), "vertex " + std::to_string(v));
    }
    for (int f = 0; f < nf; f++) {
        const float got[6] = {boxes[f].min[0], boxes[f].min[1], boxes[f].min[2],
                              boxes[f].max[0], boxes[f].max[1], boxes[f].max[2]};
        expectNear(got, floats(lines[nv + f]), "box " + std::to_string(f));
    }
    for (int r = 0; r < nr; r++)
        expectNear(t->perVertexAttrs + r * t->vertexStride, floats(lines[nv + nf + r]),
                   "normal " + std::to_string(r));
    // The colours that follow each normal pair are left alone.
    EXPECT_EQ(t->perVertexAttrs[6 + 2], 0.5f);
}
