// Preprocessing: the owners of refinement vertices, face neighbours and
// morph levels against a Python walk of the forest; child counts; the
// strip-id sort; face groups in blocks of 9000 by ring and geometry state;
// the printed face tree against Python's %-formatting.
#include "forest.h"

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>

using namespace terraintest;
using zttest::NotifyCapture;

namespace {

const char *const thirdOwner =
    "DFSCalcRefVertNeighbors:\n ref-vert point has more than 2 neighbors. some face must have "
    "listed the same child face more than once\n";

// Compares owners, neighbours and morph levels with the oracle's walk of
// the forest; answers the oracle's count of refused owners.
int expectWalkAgrees(ztTerrain *t, const Forest &fr)
{
    Scratch dir;
    dump(dir, fr.faces.data(), (int)fr.faces.size(), fr.verts.data(), (int)fr.verts.size());
    const auto lines = oracle("walk " + dir.dir() + " " + std::to_string(fr.baseFaces));
    const size_t nv = fr.verts.size(), nf = fr.faces.size();
    EXPECT_EQ(lines.size(), 1 + nv + nf + nv);
    if (lines.size() != 1 + nv + nf + nv)
        return -1;
    t->preprocessVertexMorphLevels();
    for (size_t v = 0; v < nv; v++) {
        std::istringstream in(lines[1 + v]);
        int a, b;
        in >> a >> b;
        EXPECT_EQ(t->verts[v].nbr[0], a) << "vertex " << v;
        EXPECT_EQ(t->verts[v].nbr[1], b) << "vertex " << v;
        const int level = atoi(lines[1 + nv + nf + v].c_str());
        EXPECT_EQ(t->getVertexMorphLevel((int)v), level) << "vertex " << v;
        EXPECT_EQ(t->vertMorphLevel[v], level) << "vertex " << v;
    }
    for (size_t f = 0; f < nf; f++) {
        int out[3];
        t->getFaceNeighbors((int)f, out);
        std::istringstream in(lines[1 + nv + f]);
        for (int i = 0; i < 3; i++) {
            int want;
            in >> want;
            EXPECT_EQ(out[i], want) << "face " << f << " edge " << i;
        }
    }
    return atoi(lines[0].c_str());
}

// Faces of level 0 over three shared vertices, as many as asked.
void flatFaces(ztTerrain *t, int n, int numGStates)
{
    ztTerrainFace *faces = (ztTerrainFace *)ztCalloc((unsigned)n, sizeof(ztTerrainFace), NULL);
    for (int f = 0; f < n; f++) {
        for (int i = 0; i < 3; i++) {
            faces[f].vert[i] = i;
            faces[f].ref[i] = -1;
        }
        for (int &c : faces[f].child)
            c = -1;
        faces[f].gsid = (uint16_t)(f % std::max(numGStates, 1));
    }
    t->setAttr(ZTASD_ATTR_VERTICES, 0, 3, ztCalloc(3, sizeof(ztTerrainVert), NULL));
    t->setAttr(ZTASD_ATTR_FACES, 0, n, faces);
    t->setNumBaseFaces(n);
    t->setNumGStates(numGStates);
}

std::vector<int> block(const ztTerrainFaceGroup &g, int b)
{
    std::vector<int> ids;
    for (const int *p = g.blocks[b]; *p != -1; p++)
        ids.push_back(*p);
    return ids;
}

} // namespace

TEST(TerrainPreprocess, NeighboursAndMorphLevelsAreThePythonWalks)
{
    const Forest fr = buildGrid(Grid{3, 4, 1.0f, 2});
    TerrainPtr t = newTerrain();
    install(t.get(), fr);
    NotifyCapture notes;
    t->reconfig();
    EXPECT_FALSE(notes.contains("DFSCalcRefVertNeighbors"));
    EXPECT_EQ(expectWalkAgrees(t.get(), fr), 0);
    // A border edge's vertex has one owner and no neighbour across it.
    EXPECT_EQ(t->verts[fr.faces[0].ref[0]].nbr[1], -1);
    int out[3];
    t->getFaceNeighbors(0, out);
    EXPECT_EQ(out[0], -1);
    EXPECT_NE(out[1], -1);
    for (size_t f = 0; f < fr.faces.size(); f++)
        EXPECT_EQ(t->faceChildCount[f], fr.faces[f].child[0] == -1 ? 0 : 4) << f;
    // Configured twice, the counts stay.
    t->reconfig();
    EXPECT_EQ(t->faceChildCount[0], 4);
}

TEST(TerrainPreprocess, AChildListedTwiceMakesAThirdOwner)
{
    Forest fr = buildGrid(Grid{2, 3});
    // Base face 1 lists its first child twice: that child's refinement
    // vertices are reached twice, and a neighbour becomes a third owner.
    fr.faces[1].child[3] = fr.faces[1].child[0];
    TerrainPtr t = newTerrain();
    install(t.get(), fr);
    NotifyCapture notes;
    t->reconfig();
    int refusals = 0;
    for (const auto &m : notes.messages())
        if (m.text == thirdOwner) {
            EXPECT_EQ(m.severity, ZT_NFY_INTERNAL_DEBUG);
            refusals++;
        }
    EXPECT_GT(refusals, 0);
    EXPECT_EQ(expectWalkAgrees(t.get(), fr), refusals);
}

TEST(TerrainPreprocess, WalksFollowOnlyLargerIdsAndStopAtTheDeepestLevel)
{
    // A chain of 60 faces, each the only child of the one before (levels
    // beyond 49 are refused by the check, so the walk is called directly),
    // and a face that lists a smaller id.
    const int n = 60;
    std::vector<ztTerrainFace> faces(n);
    for (int f = 0; f < n; f++) {
        faces[f] = {};
        for (int i = 0; i < 3; i++) {
            faces[f].vert[i] = i;
            faces[f].ref[i] = -1;
        }
        faces[f].ref[0] = 3 + f;
        faces[f].level = f;
        for (int &c : faces[f].child)
            c = -1;
        faces[f].child[0] = f + 1 < n ? f + 1 : 0;
    }
    TerrainPtr t = newTerrain();
    t->setAttr(ZTASD_ATTR_VERTICES, 0, 3 + n, ztCalloc(3 + n, sizeof(ztTerrainVert), NULL));
    t->setAttr(ZTASD_ATTR_FACES, 0, n,
               ztMalloc((unsigned)(n * sizeof(ztTerrainFace)), NULL));
    memcpy(t->faces, faces.data(), n * sizeof(ztTerrainFace));
    t->setNumBaseFaces(1);
    t->preprocessFaceNeighbors();
    t->preprocessVertexMorphLevels();
    for (int f = 0; f < n; f++) {
        const bool reached = f < ZTASD_MAX_LODS;
        EXPECT_EQ(t->verts[3 + f].nbr[0], reached ? f : -1) << f;
        EXPECT_EQ(t->vertMorphLevel[3 + f], reached ? f + 1 : 0) << f;
    }
    char *text = NULL;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    t->printTree(out, 0, 0);
    fclose(out);
    int lines = 0;
    for (char *p = text; *p; p++)
        lines += *p == '\n';
    EXPECT_EQ(lines, ZTASD_MAX_LODS);
    free(text);
}

TEST(TerrainPreprocess, SortByStripIdComparesWithoutSubtracting)
{
    TerrainPtr t = newTerrain();
    flatFaces(t.get(), 8, 0);
    const int tsids[8] = {9, INT_MIN, 7, INT_MAX, -5, 3, INT_MIN + 1, 2};
    for (int f = 0; f < 8; f++)
        t->faces[f].tsid = tsids[f];
    // Two faces already sorted, five added since; the last entry is not
    // an output face yet.
    const int list[8] = {7, 5, 0, 1, 3, 4, 6, 2};
    memcpy(t->faceList, list, sizeof list);
    t->cursor.sortedTo = 2;
    t->cursor.numOut = 7;
    t->SortFacesForTStripping();
    const int want[8] = {7, 5, 1, 6, 4, 0, 3, 2};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(t->faceList[i], want[i]) << i;
    EXPECT_EQ(t->cursor.sortedTo, 7);
}

TEST(TerrainPreprocess, GroupsHoldBlocksOf9000)
{
    for (int n : {9000, 9001, 18001}) {
        SCOPED_TRACE(n);
        TerrainPtr t = newTerrain();
        flatFaces(t.get(), n, 0);
        for (int f = 0; f < n; f++)
            t->faceList[f] = f;
        t->faceList[n] = -1;
        t->groupFaces();
        int count = 0;
        const ztTerrainFaceGroup *g = t->getFaceGroups(&count);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(g[0].numBlocks, (n + 8999) / 9000);
        EXPECT_EQ(g[0].lastCount, n - 9000 * (g[0].numBlocks - 1));
        for (int b = 0; b < g[0].numBlocks; b++) {
            const std::vector<int> ids = block(g[0], b);
            ASSERT_EQ(ids.size(), (size_t)(b + 1 < g[0].numBlocks ? 9000 : g[0].lastCount));
            EXPECT_EQ(ids.front(), 9000 * b);
            EXPECT_EQ(ids.back(), 9000 * b + (int)ids.size() - 1);
        }
        // Grouped again, the blocks are reused.
        int *first = g[0].blocks[0];
        t->faceList[1] = -1;
        t->groupFaces();
        EXPECT_EQ(t->getFaceGroups(&count)[0].blocks[0], first);
        EXPECT_EQ(block(g[0], 0), (std::vector<int>{0}));
    }
}

TEST(TerrainPreprocess, GroupsByRingAndState)
{
    TerrainPtr t = newTerrain();
    flatFaces(t.get(), 6, 2);
    // Ranges squared 400, 100, 25: a leaf face whose farthest corner is
    // closer than a finer ring's range goes to that ring.
    const float sq[4] = {900, 400, 100, 25};
    for (int i = 0; i < 4; i++)
        t->lodSq[i].range = sq[i];
    ztTerrainLODRange lods[4] = {{30, 1}, {20, 1}, {10, 1}, {5, 1}};
    t->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 4, lods);
    t->zt_takeSnapshot();
    t->setNumClipRings(3);
    const float dist2[3] = {50, 150, 20};
    memcpy(t->vertDist2, dist2, sizeof dist2);
    struct Face {
        int level, gsid, children;
        int group; // ring * 2 + state
    };
    const Face faces[] = {
        {0, 0, 0, 2 * 1 + 0},  // farthest corner 150: inside ring 1's 400, not ring 2's 100
        {0, 1, 4, 0 * 2 + 1},  // has children: the ring of its level
        {1, 1, 4, 1 * 2 + 1},
        {2, 0, 0, 2 * 2 + 0},  // level 2 of 4 LODs: below LOD count - 1, stays in ring 2
        {7, 1, 4, 2 * 2 + 1},  // deeper than the rings: the last ring
        {0, 5, 0, 2 * 1 + 0},  // a state past the count: state 0, warned once
    };
    for (int f = 0; f < 6; f++) {
        t->faces[f].level = faces[f].level;
        t->faces[f].gsid = (uint16_t)faces[f].gsid;
        t->faceChildCount[f] = (unsigned short)faces[f].children;
        t->faceList[f] = f;
    }
    t->faceList[6] = -1;
    t->setNumBaseFaces(2);
    NotifyCapture notes(ZT_NFY_WARN);
    t->groupFaces();
    t->groupFaces();
    ASSERT_EQ(notes.messages().size(), 1u);
    EXPECT_EQ(notes.messages()[0].text,
              "ztTerrain::groupFaces() face 5 gsid 5 is not below the 2 geometry states; state 0 "
              "is used.");
    int count = 0;
    const ztTerrainFaceGroup *g = t->getFaceGroups(&count);
    ASSERT_EQ(count, 6);
    std::vector<std::vector<int>> want(6);
    for (int f = 0; f < 6; f++)
        want[faces[f].group].push_back(f);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(g[i].numBlocks ? block(g[i], 0) : std::vector<int>(), want[i]) << "group " << i;
    EXPECT_EQ(t->locateRing(0, t->vertDist2, 4, t->lodSq), 1);
    EXPECT_EQ(t->locateRing(0, t->vertDist2, 2, t->lodSq), 1);
    EXPECT_EQ(t->locateRing(0, t->vertDist2, 1, t->lodSq), 0);

    // A change of the ring count makes new groups.
    t->setNumClipRings(1);
    t->groupFaces();
    t->getFaceGroups(&count);
    EXPECT_EQ(count, 2);
}

TEST(TerrainPreprocess, PrintIsPythonsFormatting)
{
    const Forest fr = buildGrid(Grid{1, 3, 1.0f, 2});
    TerrainPtr t = newTerrain();
    install(t.get(), fr);
    t->faces[3].m = ZTASD_FACE_NODRAW;
    char *text = NULL;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    EXPECT_EQ(t->print(0, 1, "> ", out), 1);
    fclose(out);

    Scratch dir;
    dump(dir, t->faces, t->numFaces, t->verts, t->numVerts);
    char head[64];
    snprintf(head, sizeof head, "'> ztTerrain: %p'", (void *)t.get());
    std::string want;
    for (const std::string &line :
         oracle("print " + dir.dir() + " " + std::to_string(fr.baseFaces) + " " + head))
        want += line + "\n";
    EXPECT_EQ(std::string(text), want);
    free(text);

    testing::internal::CaptureStdout();
    ztTerrain::printFace(&t->faces[0]);
    ztTerrain::printVert(&t->verts[4]);
    fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    char expect[512];
    const ztTerrainFace &f = t->faces[0];
    const ztTerrainVert &v = t->verts[4];
    snprintf(expect, sizeof expect,
             "print face %p\n\tverts: %d %d %d\n\tsplits: %d %d %d\n\tchild: %d %d %d %d\n"
             "print vert %p\n\t v0 (%f, %f %f)\n\t vd (%f, %f %f)\n",
             (const void *)&f, f.vert[0], f.vert[1], f.vert[2], f.ref[0], f.ref[1], f.ref[2],
             f.child[0], f.child[1], f.child[2], f.child[3], (const void *)&v, v.v0[0], v.v0[1],
             v.v0[2], v.vd[0], v.vd[1], v.vd[2]);
    EXPECT_EQ(printed, expect);
}
