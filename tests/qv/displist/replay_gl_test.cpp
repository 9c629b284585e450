// Replayed tokens against the same calls made at once, in one window:
// matrices (GL_MODELVIEW_MATRIX), the frustum's projection
// (GL_PROJECTION_MATRIX), GL display lists, and geometry sets drawn
// through the draw table (pixels).
#include <qv.h>

#include "qv/displist/dltest.h"
#include "support/gltest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

class DispListGL : public zttest::GLWindowTest {
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        qvInit();
    }
    void TearDown() override
    {
        // A list still open would go on recording the calls made after it, so it is closed before
        // the base class takes over.
        ztDispList::close();
        GLWindowTest::TearDown();
    }

    std::vector<zttest::Rgba> readAll()
    {
        std::vector<zttest::Rgba> px(kWidth * kHeight);
        // Rows are packed without padding, so the image fills the kWidth * kHeight elements
        // exactly.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    static ztMatrix modelView()
    {
        ztMatrix m;
        // OpenGL writes its sixteen floats column by column, so its column i lands in mat[i] and
        // the translation in mat[3].
        glGetFloatv(GL_MODELVIEW_MATRIX, &m.mat[0][0]);
        return m;
    }
};

// A matrix sequence made through the toolkit's matrix functions
// (recorded into a list) and through plain OpenGL.
struct MatrixCase {
    const char *what;
    std::function<void()> toolkit;
    std::function<void()> direct;
};

TEST_F(DispListGL, MatrixTokensLeaveTheModelViewOfPlainOpenGL)
{
    // Static, so that the lambdas in the table can use the matrix and the array without capturing
    // them.
    static ztMatrix m;
    // A quarter turn about Z, Z doubled, then a move by (3, -4, 5). The matrix is not symmetric,
    // so a transposed load would show.
    static const float m16[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 3, -4, 5, 1};
    memcpy(&m.mat[0][0], m16, sizeof m16);
    MatrixCase cases[] = {
        {"translate", [] { ztTranslate(1, -2, 3.5f); }, [] { glTranslatef(1, -2, 3.5f); }},
        {"scale", [] { ztScale(2, 0.5f, -1); }, [] { glScalef(2, 0.5f, -1); }},
        {"rotate about Y", [] { ztRotate(1, 90); }, [] { glRotatef(90, 0, 1, 0); }},
        {"rotate about X and Z", [] { ztRotate(0, 30); ztRotate(2, -45); },
         [] { glRotatef(30, 1, 0, 0); glRotatef(-45, 0, 0, 1); }},
        {"multiply", [] { ztTranslate(1, 1, 1); ztMultMatrix(&m); },
         [] { glTranslatef(1, 1, 1); glMultMatrixf(m16); }},
        {"load", [] { ztTranslate(1, 1, 1); ztLoadMatrix(&m); },
         [] { glTranslatef(1, 1, 1); glLoadMatrixf(m16); }},
        {"push, change, pop",
         [] { ztTranslate(0, 0, -2); ztPushMatrix(); ztScale(3, 3, 3); ztPopMatrix(); },
         [] { glTranslatef(0, 0, -2); glPushMatrix(); glScalef(3, 3, 3); glPopMatrix(); }},
        {"push identity", [] { ztTranslate(0, 0, -2); ztPushIdentMatrix(); },
         [] { glTranslatef(0, 0, -2); glPushMatrix(); glLoadIdentity(); }},
    };
    glMatrixMode(GL_MODELVIEW);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    // Depth 1 is the bottom of the stack and must stay: at depth 3 the loop pops twice.
    auto popAll = [] {
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        while (depth-- > 1)
            glPopMatrix();
    };
    for (const MatrixCase &c : cases) {
        glLoadIdentity();
        // The plain calls go first and give the expected matrix and depth. The stack is then
        // emptied to its bottom, so that the replay starts from the same place.
        c.direct();
        ztMatrix want = modelView();
        GLint wantDepth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &wantDepth);
        popAll();

        glLoadIdentity();
        // One list serves all cases. Without the reset, recording would go on behind the tokens of
        // the case before.
        dl->reset();
        dl->open();
        c.toolkit();
        ztDispList::close();
        EXPECT_TRUE(modelView().equal(ztIdentMat)) << c.what << ": recording sends nothing";
        dl->draw();
        GLint gotDepth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &gotDepth);
        EXPECT_TRUE(modelView().equal(want)) << c.what;
        // The matrix alone would not tell "push identity" from a plain load of the identity; the
        // depth of 2 does.
        EXPECT_EQ(gotDepth, wantDepth) << c.what;
        popAll();
        EXPECT_NO_GL_ERROR(c.what);
    }
    delete dl;
}

TEST_F(DispListGL, AFrustumRecordedIsTheProjectionAtReplay)
{
    ztFrustum *f = new ztFrustum;
    f->makePersp(-1, 2, -0.5f, 1);
    f->setNearFar(0.5f, 40);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    glMatrixMode(GL_PROJECTION);
    // The identity is what the check after recording expects to find still loaded. The mode then
    // goes back to GL_MODELVIEW, which the replay has to leave current as well.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    dl->open();
    f->apply();
    ztDispList::close();
    EXPECT_EQ(dl->headChunk->cells[0].i, DL_APPLYFRUST);
    // The list holds the frustum's address, so f has to live until the last draw.
    EXPECT_EQ(dl->headChunk->cells[1].p, (void *)f) << "the pointer fills its cell";
    ztMatrix loaded;
    glGetFloatv(GL_PROJECTION_MATRIX, &loaded.mat[0][0]);
    ztMatrix ident;
    ident.makeIdent();
    EXPECT_TRUE(loaded.equal(ident)) << "recording sent nothing";

    dl->draw();
    ztMatrix want;
    // The expected matrix comes from the frustum itself and is compared with a tolerance, as the
    // values may be rounded on their way through OpenGL.
    f->getGLProjMat(want);
    glGetFloatv(GL_PROJECTION_MATRIX, &loaded.mat[0][0]);
    EXPECT_TRUE(loaded.almostEqual(want, 1e-5f));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_NO_GL_ERROR("frustum replay");
    delete dl;
    delete f;
}

TEST_F(DispListGL, GLObjectsAreCalledAtReplay)
{
    GLuint name = glGenLists(1);
    // GL_COMPILE stores the colour without setting it, so the current colour changes only when the
    // list is called.
    glNewList(name, GL_COMPILE);
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    glEndList();
    // Black differs from the stored colour in red, green and blue, so whichever component is read
    // tells whether the list was called.
    glColor4f(0, 0, 0, 1);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    dl->open();
    ztDrawGLObj((int)name);
    ztDispList::close();
    GLfloat c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_EQ(c[0], 0.0f) << "recorded, not called";
    dl->draw();
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
    // Back to black, or the colour left by the replay would pass for the effect of the direct
    // call.
    glColor4f(0, 0, 0, 1);
    ztDrawGLObj((int)name);
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(c[2], 0.75f) << "no list open: called at once";
    EXPECT_NO_GL_ERROR("GL objects");
    glDeleteLists(name, 1);
    delete dl;
}

TEST_F(DispListGL, GeometrySetsDrawTheSamePixelsReplayedAsAtOnce)
{
    // Six vertices of three floats: two separate triangles, or one strip in which each vertex
    // after the second adds a triangle, 6 - 2 = 4.
    static float coords[] = {-0.8f, -0.8f, 0, 0.8f, -0.6f, 0, 0, 0.9f, 0,
                             -0.9f, 0.2f, 0, -0.2f, 0.9f, 0, -0.9f, 0.9f, 0};
    // Six RGBA colours, enough for the binding that needs the most, one per vertex.
    static float colors[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1,
                             1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    struct Case {
        const char *what;
        int type, prims, colorBind;
    } cases[] = {
        {"two triangles, one colour", ZTGS_TRIS, 2, ZTGS_OVERALL},
        {"two triangles, a colour each", ZTGS_TRIS, 2, ZTGS_PER_PRIM},
        {"two triangles, smooth colours", ZTGS_TRIS, 2, ZTGS_PER_VERTEX},
        {"a strip of four triangles", ZTGS_TRISTRIPS, 1, ZTGS_PER_VERTEX},
    };
    // Only the colour buffer is cleared between the two draws. With the depth test on, depths left
    // by the direct draw could reject the replayed pixels.
    glDisable(GL_DEPTH_TEST);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    for (const Case &c : cases) {
        ztGeoSet *gs = new ztGeoSet;
        gs->setPrimType(c.type);
        gs->setNumPrims(c.prims);
        static int lengths[] = {6};
        // Only strips need lengths: here one strip of six vertices. For separate triangles the
        // number of primitives is enough.
        if (c.type == ZTGS_TRISTRIPS)
            gs->setPrimLengths(lengths);
        gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
        gs->setAttr(ZTGS_COLOR4, c.colorBind, colors, NULL);

        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The reference image is drawn with no list open, from the set's own attribute arrays.
        gs->qv_drawDirect((char *)gs->coordList, (char *)gs->normalList,
                          (char *)gs->colorList, (char *)gs->texCoordList);
        std::vector<zttest::Rgba> want = readAll();

        dl->reset();
        dl->open();
        // The token is written directly and holds the address of gs, so the set is deleted only
        // after the replay. The list is reset before it is drawn again.
        dl->qv_recordPointer(DL_DRAW_GSET, gs);
        ztDispList::close();
        glClear(GL_COLOR_BUFFER_BIT);
        dl->draw();
        std::vector<zttest::Rgba> got = readAll();
        // Counts the pixels that are not black. Without this check two empty images would compare
        // equal and the case would prove nothing.
        int lit = 0;
        for (const zttest::Rgba &p : want)
            lit += p.r + p.g + p.b > 0;
        EXPECT_GT(lit, 0) << c.what << ": the direct draw shows something";
        // The comparison is byte for byte: the same geometry drawn in the same window leaves no
        // room for a tolerance.
        EXPECT_EQ(0, memcmp(got.data(), want.data(), got.size() * sizeof got[0])) << c.what;
        EXPECT_NO_GL_ERROR(c.what);
        delete gs;
    }
    delete dl;
}

} // namespace
