// The matrices that OpenGL builds itself are the oracle for rotation,
// translation, scale and products: our row-major memory is GL's
// column-major matrix, so the 16 floats read back compare one for one.
#include <qv.h>

#include "qv/math/mathprint.h"
#include "support/gltest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class MatrixGL : public zttest::GLWindowTest {
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        glMatrixMode(GL_MODELVIEW);
    }

    // The model-view matrix as GL holds it.
    ztMatrix current()
    {
        ztMatrix m;
        glGetFloatv(GL_MODELVIEW_MATRIX, &m.mat[0][0]);
        return m;
    }

    void load(const ztMatrix &m) { glLoadMatrixf(&m.mat[0][0]); }
};

const ztMatrix kSample(1, 2, 0, 0, -1, 3, 2, 0, 0, 1, 4, 0, 3, -2, 1, 1);
const ztMatrix kProjective(0.5f, 2, 0, 1, -1, 3, 2, 0, 0, 1, 4, 2, 3, -2, 1, 5);

struct Rotation {
    float degrees, x, y, z;
};
const Rotation kRotations[] = {
    {90, 0, 0, 1},  {-90, 1, 0, 0}, {30, 0, 1, 0},  {45, 1, 1, 0},   {123.5f, 1, 2, 3},
    {-17, 0, 0, 2}, {200, -3, 0.5f, 4}, {10, 0.6f, 0, 0.8f}, {0, 1, 1, 1}, {359, 0.1f, 0.2f, -0.3f},
};

} // namespace

TEST_F(MatrixGL, MakeRotMatchesGlRotate)
{
    for (const Rotation &r : kRotations) {
        glLoadIdentity();
        glRotatef(r.degrees, r.x, r.y, r.z);
        ztMatrix ours, ours4f;
        ztMakeRotMat(&ours, r.degrees, r.x, r.y, r.z);
        // Our single form takes radians in float: near 360 degrees the
        // angle carries an error of about 5e-7.
        EXPECT_TRUE(ours.almostEqual(current(), 1e-6f))
            << r.degrees << " about " << r.x << " " << r.y << " " << r.z << "\nours "
            << testing::PrintToString(ours) << "\ngl   " << testing::PrintToString(current());

        ztMatrix4d d;
        d.makeRot(r.degrees, r.x, r.y, r.z);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                ours4f.mat[i][j] = (float)d.mat[i][j];
        EXPECT_TRUE(ours4f.almostEqual(current(), 3e-7f)) << "double form, " << r.degrees;
    }
    EXPECT_NO_GL_ERROR("glRotatef");
}

TEST_F(MatrixGL, MakeTransAndMakeScaleMatchGlExactly)
{
    ztMatrix ours;
    glLoadIdentity();
    glTranslatef(1.5f, -2.25f, 1e6f);
    ours.makeTrans(1.5f, -2.25f, 1e6f);
    EXPECT_EQ(ours, current());

    glLoadIdentity();
    glScalef(-2, 0.5f, 3);
    ztMakeScaleMat(&ours, -2, 0.5f, 3);
    EXPECT_EQ(ours, current());
    EXPECT_NO_GL_ERROR("glTranslatef/glScalef");
}

TEST_F(MatrixGL, MultIsGlMultMatrixWithTheOperandsSwapped)
{
    // glLoadMatrixf(A); glMultMatrixf(B) leaves B A in our terms.
    ztMatrix rot;
    rot.makeRot(37, 1, -2, 0.5f);
    rot.postTrans(rot, 4, 5, -6);
    const ztMatrix *pairs[][2] = {
        {&kSample, &rot}, {&rot, &kSample}, {&kProjective, &rot}, {&rot, &kProjective},
        {&kProjective, &kSample},
    };
    for (const auto &p : pairs) {
        const ztMatrix &a = *p[0], &b = *p[1];
        load(a);
        glMultMatrixf(&b.mat[0][0]);
        ztMatrix ours;
        ztMultMat(&ours, &b, &a);
        EXPECT_TRUE(ours.almostEqual(current(), 2e-5f))
            << testing::PrintToString(ours) << "\n" << testing::PrintToString(current());
    }

    // Small integers: both sides are exact.
    load(kSample);
    glMultMatrixf(&kProjective.mat[0][0]);
    ztMatrix exact;
    exact.mult(kProjective, kSample);
    EXPECT_EQ(exact, current());
    EXPECT_NO_GL_ERROR("glMultMatrixf");
}

TEST_F(MatrixGL, PreTransformsMatchGlCallsOnTheLoadedMatrix)
{
    // A GL call on the current matrix applies its transform first (in the
    // local frame): our "pre" operations.
    ztMatrix ours;
    load(kProjective);
    glTranslatef(2, -3, 0.5f);
    ours.preTrans(2, -3, 0.5f, kProjective);
    EXPECT_EQ(ours, current());

    load(kProjective);
    glScalef(2, -1, 4);
    ztPreScaleMat(&ours, 2, -1, 4, &kProjective);
    EXPECT_EQ(ours, current());

    for (const Rotation &r : kRotations) {
        load(kSample);
        glRotatef(r.degrees, r.x, r.y, r.z);
        ours.preRot(r.degrees, r.x, r.y, r.z, kSample);
        EXPECT_TRUE(ours.almostEqual(current(), 3e-6f)) << r.degrees;
    }
    EXPECT_NO_GL_ERROR("glTranslatef/glScalef/glRotatef on a loaded matrix");
}

TEST_F(MatrixGL, MakeEulerIsGlHeadingThenPitchThenRoll)
{
    const float angles[][3] = {{30, 45, 60}, {-120, 10, 170}, {200, -80, -35}, {0, 90, 0}};
    for (const auto &a : angles) {
        glLoadIdentity();
        glRotatef(a[0], 0, 0, 1);
        glRotatef(a[1], 1, 0, 0);
        glRotatef(a[2], 0, 1, 0);
        ztMatrix ours;
        ours.makeEuler(a[0], a[1], a[2]);
        EXPECT_TRUE(ours.almostEqual(current(), 5e-7f)) << a[0] << " " << a[1] << " " << a[2];
    }
    EXPECT_NO_GL_ERROR("glRotatef");
}

TEST_F(MatrixGL, AMatrixLoadsIntoGlUnchanged)
{
    // A point transformed by our matrix lands where GL draws it.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    ztMatrix m;
    m.makeRot(90, 0, 0, 1);
    m.postTrans(m, -0.5f, 0.5f, 0);
    ztVec3 p(0.25f, 0, 0), q;
    q.xformPt(p, m); // turned to (0, 0.25), then moved to (-0.5, 0.75)
    EXPECT_TRUE(q.almostEqual(ztVec3(-0.5f, 0.75f, 0), 1e-6f));

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    load(m);
    glPointSize(3);
    glColor3f(1, 1, 1);
    glBegin(GL_POINTS);
    glVertex3f(p[0], p[1], p[2]);
    glEnd();
    glFinish();
    // NDC (-0.5, 0.75) is pixel (16, 56) of the 64 x 64 window.
    EXPECT_EQ(readPixel(16, 56).r, 255);
    EXPECT_EQ(readPixel(48, 8).r, 0);
    EXPECT_NO_GL_ERROR("drawing with a loaded matrix");
}
