// A bucket of sets drawn at once (ztGeoSet::qv_drawSets, no display list
// open) draws what draw() on each set in turn draws: runs of plain
// triangle sets go to GL as one array, and a set that differs in its
// routine, state, shading, overall colour or normal, or that has no
// primitives, ends the run. Overlapping triangles without depth test, so
// that order shows in the pixels as well.
#include "drawfixture.h"

#include <ztGeoState.h>
#include <ztMemory.h>

#include <string>

namespace {

using namespace drawtest;

// One set of a bucket: its colour binding and, overall, which of two
// colours; its normal binding and which of two normals; the flat draw
// mode; its state (0: none, 1: front faces culled, 2: back faces
// culled); its triangles.
struct SetRow {
    int color;
    int colorValue;
    int normal;
    int normalValue;
    bool flat;
    int state;
    int prims;
};

const float kColors[2][4] = {{0.9f, 0.3f, 0.2f, 1.0f}, {0.2f, 0.5f, 0.9f, 1.0f}};
const float kNormals[2][3] = {{0.0f, 0.0f, 1.0f}, {0.6f, 0.0f, 0.8f}};

class SetRuns : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        if (HasFatalFailure())
            return;
        states_[1] = new ztGeoState;
        states_[1]->setMode(ZTSTATE_CULLFACE, ZTCF_FRONT);
        states_[2] = new ztGeoState;
        states_[2]->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
        for (int i = 1; i < 3; ++i)
            ztMemory::ref(states_[i]);
    }
    void TearDown() override
    {
        for (int i = 1; i < 3; ++i)
            if (states_[i])
                ztMemory::unrefDelete(states_[i]);
        DrawTest::TearDown();
    }

    ztGeoState *states_[3] = {nullptr, nullptr, nullptr};
};

TEST_F(SetRuns, ABucketDrawsAsEachSetInTurn)
{
    const int O = ZTGS_OVERALL, V = ZTGS_PER_VERTEX, N = ZTGS_OFF;
    const struct {
        const char *name;
        bool lit;
        std::vector<SetRow> sets;
    } cases[] = {
        {"one colour", false, {{O, 0, N, 0, false, 0, 2}, {O, 0, N, 0, false, 0, 1},
                               {O, 0, N, 0, false, 0, 3}, {O, 0, N, 0, false, 0, 2}}},
        {"no colour", false, {{N, 0, N, 0, false, 0, 2}, {N, 0, N, 0, false, 0, 2}}},
        {"colours alternate", false, {{O, 0, N, 0, false, 0, 2}, {O, 1, N, 0, false, 0, 2},
                                      {O, 0, N, 0, false, 0, 2}, {O, 1, N, 0, false, 0, 2}}},
        {"runs around other routines", false,
         {{O, 0, N, 0, false, 0, 2}, {O, 0, N, 0, false, 0, 2}, {V, 0, N, 0, false, 0, 2},
          {O, 0, N, 0, false, 0, 2}, {O, 0, N, 0, false, 0, 2}, {N, 0, N, 0, false, 0, 2},
          {N, 0, N, 0, false, 0, 2}, {O, 1, N, 0, false, 0, 2}}},
        {"overall normals, lit", true,
         {{O, 0, O, 0, false, 0, 2}, {O, 0, O, 0, false, 0, 2}, {O, 0, O, 1, false, 0, 2},
          {O, 0, O, 1, false, 0, 2}, {O, 0, N, 0, false, 0, 2}}},
        {"flat draw mode", false, {{O, 0, N, 0, true, 0, 2}, {O, 0, N, 0, true, 0, 2},
                                   {O, 0, N, 0, false, 0, 2}, {O, 0, N, 0, false, 0, 2}}},
        {"states", false, {{O, 0, N, 0, false, 1, 3}, {O, 0, N, 0, false, 1, 3},
                           {O, 0, N, 0, false, 2, 3}, {O, 0, N, 0, false, 2, 3},
                           {O, 0, N, 0, false, 1, 3}}},
        {"an empty set", false, {{O, 0, N, 0, false, 0, 2}, {O, 0, N, 0, false, 0, 0},
                                 {O, 0, N, 0, false, 0, 2}}},
        {"one set", false, {{O, 1, N, 0, false, 0, 3}}},
    };
    std::mt19937 rng(53);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<SceneSet>> made;
        std::vector<ztGeoSet *> bucket;
        for (const SetRow &row : c.sets) {
            Scene scene = makeScene(Shape{ZTGS_TRIS, row.prims, {}}, row.color, row.normal,
                                    false, rng);
            if (row.color == ZTGS_OVERALL)
                scene.colors.assign(kColors[row.colorValue], kColors[row.colorValue] + 4);
            if (row.normal == ZTGS_OVERALL)
                scene.normals.assign(kNormals[row.normalValue], kNormals[row.normalValue] + 3);
            made.push_back(makeSet(scene, false, rng));
            ztGeoSet *g = made.back()->set;
            g->setDrawMode(ZTGS_DRAW_FLAT, row.flat);
            if (row.state)
                g->setGState(states_[row.state]);
            bucket.push_back(g);
        }
        // What each draws in turn, then the bucket at once; the colour,
        // normal and shade model they leave.
        struct Left {
            float color[4], normal[3];
            GLint shade;
        } left[2];
        std::vector<unsigned char> frames[2];
        for (int way = 0; way < 2; ++way) {
            resetState(c.lit, false);
            glDisable(GL_DEPTH_TEST);
            frames[way] = drawn([&] {
                if (way == 0)
                    for (ztGeoSet *g : bucket)
                        g->draw();
                else
                    ztGeoSet::qv_drawSets(reinterpret_cast<void *const *>(bucket.data()),
                                          sizeof(ztGeoSet *), (int)bucket.size());
            });
            EXPECT_NO_GL_ERROR(c.name);
            glGetFloatv(GL_CURRENT_COLOR, left[way].color);
            glGetFloatv(GL_CURRENT_NORMAL, left[way].normal);
            glGetIntegerv(GL_SHADE_MODEL, &left[way].shade);
            GLboolean vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
            EXPECT_FALSE(vertexArray);
        }
        EXPECT_GT(litPixels(frames[0]), 0);
        EXPECT_EQ(differingPixels(frames[0], frames[1]), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(left[0].color[i], left[1].color[i]) << "colour " << i;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(left[0].normal[i], left[1].normal[i]) << "normal " << i;
        EXPECT_EQ(left[0].shade, left[1].shade);
    }
}

} // namespace
