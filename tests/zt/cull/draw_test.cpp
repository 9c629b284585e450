// What the culler records, replayed in a window, against the same sets
// drawn by plain OpenGL under the same matrices in the expected order
// (every pixel, exactly): transforms with and without scale (lit, so that
// normals not renormalised would show), draw callbacks that draw, a decal
// layer and sort levels, sorted and not; and transparent quads of a range
// bin in the order numpy sorts them.
#include "zt/cull/cull.h"

#include <ztModes.h>
#include <ztState.h>

#include "support/gltest.h"

#include <GL/gl.h>

#include <sstream>

using namespace culltest;

namespace {

// Fixture for rendering one scene twice in a window, from replayed display lists and from
// drawReference. Each test calls fresh before either pass, so both start from the same matrices,
// lighting and background.
class CullDraw : public zttest::GLWindowTest {
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        configure();
    }
    void TearDown() override
    {
        ztDispList::close();
        delete state_;
        state_ = nullptr;
        GLWindowTest::TearDown();
    }

    // A new graphics state forced into OpenGL, an orthographic view of
    // [-1, 1]², no depth test, black; with `lit`, one white light from +Z
    // lighting the sets' colours.
    void fresh(bool lit)
    {
        delete state_;
        state_ = new ztState;
        state_->load();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // With no depth test, overlapping sets are resolved by draw order alone, so a wrong order
        // shows in the picture.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_NORMALIZE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (lit) {
            const GLfloat dir[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
            // A w of 0 makes the light directional. OpenGL transforms the position by the
            // modelview matrix at this call, so the identity must already be loaded.
            glLightfv(GL_LIGHT0, GL_POSITION, dir);
            glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
            glLightfv(GL_LIGHT0, GL_AMBIENT, none);
            // OpenGL's default global ambient of 0.2 would brighten every lit set, so it is set to
            // zero.
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
            glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
            glEnable(GL_COLOR_MATERIAL);
            glEnable(GL_LIGHT0);
            glEnable(GL_LIGHTING);
        }
        EXPECT_NO_GL_ERROR("the set-up");
    }

    ztState *state_ = nullptr;
};

// One thing drawn by the reference: a set or a callback, under a matrix,
// with normals renormalised or not, in a decal mode.
struct Step {
    ztMatrix m;
    bool normalize;
    int decal;
    ztGeoSet *gset;
    ztTravFuncType func;
    void *data;
};

// Draws the steps in the given order. Each one sets its own matrix, normalisation and decal mode,
// so nothing depends on the step before it; the decal mode is put back to 0 at the end.
void drawReference(const std::vector<Step> &steps)
{
    for (const Step &s : steps) {
        glPushMatrix();
        // The translation sits in row 3, which is elements 12 to 14 of the array, where OpenGL
        // expects it, so no transpose is needed.
        glMultMatrixf(&s.m.mat[0][0]);
        if (s.normalize)
            glEnable(GL_NORMALIZE);
        else
            glDisable(GL_NORMALIZE);
        ztDecal(s.decal);
        if (s.gset) {
            s.gset->draw();
        } else {
            // A bare traverser is enough, because the callbacks pass it on only while recording is
            // set.
            ztTraverser trav;
            s.func(&trav, s.data);
        }
        glPopMatrix();
    }
    ztDecal(0);
}

// Text for the first pixel that differs, with its position and both colours, so that a failing
// comparison prints the place. Alpha counts too. Index i is split by the width: with a width of
// 100, 250 is pixel (50, 2). want must hold at least as many pixels as got.
std::string firstDifference(const std::vector<zttest::Rgba> &got,
                            const std::vector<zttest::Rgba> &want, int width)
{
    for (size_t i = 0; i < got.size(); i++) {
        const zttest::Rgba &a = got[i], &b = want[i];
        if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) {
            std::ostringstream out;
            out << "pixel (" << i % width << ", " << i / width << "): got " << (int)a.r << ' '
                << (int)a.g << ' ' << (int)a.b << ", want " << (int)b.r << ' ' << (int)b.g << ' '
                << (int)b.b;
            return out.str();
        }
    }
    return "";
}

// Set only around the replay, so that the reference pass, which calls the same callbacks, adds
// nothing to seen.
bool recording = false;

// Draw callbacks that draw a small square of their own.
void square(float x, float y, float r, float g, float b)
{
    glColor3f(r, g, b);
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(x, y, 0);
    glVertex3f(x + 0.3f, y, 0);
    glVertex3f(x + 0.3f, y + 0.3f, 0);
    glVertex3f(x, y + 0.3f, 0);
    glEnd();
}

// Its square runs from -0.1 to 0.2 each way and lies within F, so it can show only if it is drawn
// after F.
int preSquare(ztTraverser *trav, void *data)
{
    if (recording)
        recordSeen(trav, data);
    square(-0.1f, -0.1f, 0.4f, 0.4f, 0.4f);
    return 0;
}

int postSquare(ztTraverser *trav, void *data)
{
    if (recording)
        recordSeen(trav, data);
    square(0.05f, 0.05f, 0.2f, 0.6f, 0.6f);
    return 0;
}

} // namespace

TEST_F(CullDraw, RecordedScenesDrawAsPlainOpenGL)
{
    const float red[4] = {0.8f, 0.1f, 0.1f, 1}, green[4] = {0.1f, 0.8f, 0.1f, 1},
                blue[4] = {0.2f, 0.2f, 0.9f, 1}, yellow[4] = {0.7f, 0.7f, 0.1f, 1},
                mid[4] = {0.4f, 0.3f, 0.2f, 1}, cyan[4] = {0.1f, 0.5f, 0.5f, 1},
                pink[4] = {0.9f, 0.4f, 0.6f, 1};
    // The two states are spread so that grouping by state gives another order than adding does: A,
    // D, G at the root level becomes A, G, D.
    std::vector<ztGeoState *> states = separate<ztGeoState>(2);
    ztGeoState *gsA = states[0], *gsB = states[1];
    // Once placed, the sets overlap: A, D and G, for one, all cover x and y from -0.2 to 0.1,
    // where the last one drawn shows.
    ztGeoSet *A = quad(-0.9f, -0.9f, 0.1f, 0.1f, 0, red, gsA);
    ztGeoSet *B = quad(-0.8f, -0.8f, 0.0f, 0.3f, 0, green, gsB);
    ztGeoSet *C = quad(-0.6f, -0.9f, 0.3f, 0.0f, 0, blue, gsA);
    ztGeoSet *D = quad(-0.2f, -0.4f, 0.5f, 0.2f, 0, yellow, gsB);
    ztGeoSet *E = quad(-0.8f, -0.8f, 0.8f, 0.8f, 0, mid, gsA);
    ztGeoSet *F = quad(-0.3f, -0.3f, 0.4f, 0.2f, 0, cyan, gsB);
    ztGeoSet *G = quad(-0.5f, -0.2f, 0.2f, 0.6f, 0, pink, gsA);

    ztMatrix I, T1, S, T3;
    I.makeIdent();
    T1.makeTrans(0.3f, 0.2f, 0);
    // Row 3 is the translation: x of E runs from -0.8 * 0.5 + 0.4 = 0 to 0.8. Without
    // renormalising, a unit normal would come out at length 2 and brighten E.
    S.makeScale(0.5f, 0.5f, 0.5f);
    S.setRow(3, ztVec3(0.4f, -0.4f, 0));
    T3.makeTrans(-0.2f, 0.5f, 0);
    int data = 0;
    Visit *child = new Visit([](_ztCuller *) { return 0; });

    // The same visit is culled in both modes. Mode 7 has bit 0x2, which allows sorting; mode 5
    // lacks it, so sets are drawn in the order they were added.
    struct Case {
        const char *name;
        int cullMode;
        std::vector<Step> order;
    } cases[] = {
        {"sorted", 7,
         {{T1, false, 0, B, NULL, NULL},
          {T1, false, 0, C, NULL, NULL},
          {S, true, 0, E, NULL, NULL},
          {T3, false, 0, NULL, preSquare, &data},
          {T3, false, 0, F, NULL, NULL},
          {T3, false, 0, NULL, postSquare, &data},
          // The decal's pop draws what the level collected, grouped.
          {I, false, ZTDECAL_LAYER, A, NULL, NULL},
          {I, false, ZTDECAL_LAYER, G, NULL, NULL},
          {I, false, ZTDECAL_LAYER, D, NULL, NULL}}},
        {"drawn at once", 5,
         {{I, false, 0, A, NULL, NULL},
          {T1, false, 0, B, NULL, NULL},
          {T1, false, 0, C, NULL, NULL},
          {I, false, 0, D, NULL, NULL},
          {S, true, 0, E, NULL, NULL},
          {T3, false, 0, NULL, preSquare, &data},
          {T3, false, 0, F, NULL, NULL},
          {T3, false, 0, NULL, postSquare, &data},
          {I, false, ZTDECAL_LAYER, G, NULL, NULL}}},
    };
    for (const Case &c : cases) {
        ztChannel *chan = newChannel();
        chan->nb_setTravMode(ZTTRAV_CULL, c.cullMode);
        fresh(true);
        ztDispList *dl = cullInto(chan, [&](_ztCuller *cu) {
            cu->add(A);
            cu->pushXform(T1, 1, 0, 0);
            cu->add(B);
            cu->add(C);
            cu->popXform();
            cu->add(D);
            cu->pushXform(S, 0.5f, 1, 0);
            cu->add(E);
            cu->popXform();
            cu->pushXform(T3, 1, 0, 0);
            ztNode *parent = cu->node;
            // A callback is recorded with the node and index current at its push, so both are
            // changed before pushFunc and put back after popFunc.
            cu->node = child;
            cu->index = 2;
            cu->pushFunc(preSquare, postSquare, &data);
            cu->add(F);
            cu->popFunc();
            cu->node = parent;
            cu->index = -1;
            cu->popXform();
            cu->pushDecal(ZTDECAL_LAYER, NULL);
            cu->add(G);
            cu->popDecal();
            return 0;
        });
        // Records the bins into their own lists, which the loop below replays after the cull's
        // list.
        chan->zt_getCuller()->nb_draw(1);
        seen.clear();
        recording = true;
        dl->draw();
        for (int p = 0; p < chan->zt_getNumBinsDrawn(); p++)
            chan->zt_getBinDList(chan->zt_getBinDrawn(p))->draw();
        recording = false;
        EXPECT_NO_GL_ERROR(c.name);
        const std::vector<zttest::Rgba> got = readAll();

        fresh(true);
        drawReference(c.order);
        EXPECT_NO_GL_ERROR(c.name);
        const std::vector<zttest::Rgba> want = readAll();
        EXPECT_EQ(firstDifference(got, want, kWidth), "") << c.name;

        ASSERT_EQ(seen.size(), 2u) << c.name;
        for (const Seen &s : seen) {
            EXPECT_EQ(s.chan, chan) << c.name;
            EXPECT_EQ(s.node, child) << c.name;
            EXPECT_EQ(s.data, &data) << c.name;
            EXPECT_EQ(s.index, 2) << c.name;
        }
    }
}

TEST_F(CullDraw, TransparentQuadsFarToNearAsNumpySortsThem)
{
    struct Quad {
        float x, y, z;
        int level; // 0, 1 (a translation with several), 2 (a translation with one)
    } quads[] = {{-0.5f, -0.4f, 0.4f, 0}, {-0.2f, -0.1f, -0.3f, 1}, {0.1f, -0.3f, 0.1f, 0},
                 {-0.4f, 0.0f, 0.6f, 1},  {0.0f, 0.1f, -0.6f, 2},  {-0.3f, -0.2f, 0.0f, 1},
                 {0.2f, 0.2f, 0.25f, 0}};
    const int n = sizeof quads / sizeof quads[0];
    const ztVec3 eye(0.3f, -0.6f, 2.5f);
    ztMatrix levelMat[3];
    levelMat[0].makeIdent();
    levelMat[1].makeTrans(0.15f, -0.1f, 0.2f);
    levelMat[2].makeTrans(-0.1f, 0.05f, -0.15f);
    const float colours[7][4] = {{1, 0, 0, 0.5f}, {0, 1, 0, 0.5f}, {0, 0, 1, 0.5f},
                                 {1, 1, 0, 0.6f}, {0, 1, 1, 0.4f}, {1, 0, 1, 0.5f},
                                 {1, 1, 1, 0.3f}};
    ztGeoState *tr = made(new ztGeoState);
    tr->setMode(ZTSTATE_TRANSPARENCY, ZTTR_BLEND_ALPHA);
    std::vector<ztGeoSet *> sets;
    std::ostringstream line;
    // Nine digits carry a float through text unchanged, so the oracle sorts the same values.
    line.precision(9);
    line << "quads " << eye[0] << ' ' << eye[1] << ' ' << eye[2] << ' ' << n;
    for (int i = 0; i < n; i++) {
        const Quad &q = quads[i];
        sets.push_back(quad(q.x, q.y, q.x + 0.7f, q.y + 0.6f, q.z, colours[i], tr));
        // Half of 0.7 and 0.6 is added to the corner. Quad 1 has its centre at (0.15, 0.2, -0.3),
        // and level 1 moves it to (0.3, 0.1, -0.1).
        ztVec3 centre(q.x + 0.35f, q.y + 0.3f, q.z);
        centre.xformPt(centre, levelMat[q.level]);
        line << ' ' << centre[0] << ' ' << centre[1] << ' ' << centre[2];
    }
    const std::vector<double> order = oracle("painter", {line.str()}).at("quads");
    ASSERT_EQ(order.size(), (size_t)n);

    ztChannel *chan = newChannel();
    ztMatrix view;
    view.makeTrans(eye[0], eye[1], eye[2]);
    // The view matters for sorting only: the reference applies no view matrix, so the replay must
    // not either.
    chan->nb_setViewMat(view);
    fresh(false);
    ztDispList *dl = cullInto(chan, [&](_ztCuller *cu) {
        // Added level by level, the quads arrive as 0, 2, 6, 1, 3, 5, 4, so the sort has to work
        // across transforms.
        for (int level = 0; level < 3; level++) {
            if (level)
                cu->pushXform(levelMat[level], 1, 0, 0);
            for (int i = 0; i < n; i++)
                if (quads[i].level == level)
                    cu->add(sets[i]);
            if (level)
                cu->popXform();
        }
        return 0;
    });
    chan->zt_getCuller()->nb_draw(1);
    // All the quads are transparent and wait in a bin, so the list open during the cull stays
    // empty and need not be replayed.
    EXPECT_EQ(tokens(dl), Names{});
    for (int p = 0; p < chan->zt_getNumBinsDrawn(); p++)
        chan->zt_getBinDList(chan->zt_getBinDrawn(p))->draw();
    EXPECT_NO_GL_ERROR("the replay");
    const std::vector<zttest::Rgba> got = readAll();

    fresh(false);
    std::vector<Step> steps;
    for (double i : order)
        steps.push_back({levelMat[quads[(int)i].level], false, 0, sets[(int)i], NULL, NULL});
    drawReference(steps);
    EXPECT_NO_GL_ERROR("the reference");
    EXPECT_EQ(firstDifference(got, readAll(), kWidth), "");
}
