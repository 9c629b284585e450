// The projection a frustum loads into OpenGL, read back from
// GL_PROJECTION_MATRIX: it must be the matrix getGLProjMat computes, for
// simple, perspective (symmetric and off-centre) and orthographic frusta.
#include <qv.h>

#include "qv/math/mathprint.h"
#include "support/gltest.h"

#include <gtest/gtest.h>

namespace {

class FrustumGL : public zttest::GLWindowTest {
protected:
    void SetUp() override
    {
        GLWindowTest::SetUp();
        qvInit();
    }
};

TEST_F(FrustumGL, ApplyLoadsTheProjectionOfGetGLProjMat)
{
    ztFrustum *f = new ztFrustum;
    struct Case {
        const char *what;
        int kind; // 0 simple, 1 perspective, 2 orthographic
        float a, b, c, d, n, far;
    } cases[] = {
        {"simple 45", 0, 45, 0, 0, 0, 1, 1000},
        {"simple 90 near 0.5", 0, 90, 0, 0, 0, 0.5f, 50},
        {"symmetric perspective", 1, -1, 1, -0.75f, 0.75f, 1, 100},
        {"off-centre perspective", 1, -0.2f, 1.3f, -1, 0.1f, 2, 30},
        {"orthographic", 2, -3, 4, -2, 2, 1, 15},
        {"orthographic off-centre, behind the eye", 2, 1, 5, -6, -2, -10, 10},
    };
    for (const Case &k : cases) {
        if (k.kind == 2)
            f->makeOrtho(k.a, k.b, k.c, k.d);
        else if (k.kind == 1)
            f->makePersp(k.a, k.b, k.c, k.d);
        f->setNearFar(k.n, k.far);
        if (k.kind == 0)
            f->makeSimple(k.a);

        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_TEXTURE);
        f->apply();
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW) << k.what;
        ztMatrix loaded, computed;
        glGetFloatv(GL_PROJECTION_MATRIX, &loaded.mat[0][0]);
        f->getGLProjMat(computed);
        EXPECT_TRUE(loaded.almostEqual(computed, 1e-5f))
            << k.what << "\nGL: " << ::testing::PrintToString(loaded)
            << "\ncomputed: " << ::testing::PrintToString(computed);
        EXPECT_NO_GL_ERROR(k.what);
    }
    // The C form takes the same path.
    ztApplyFrust(f);
    EXPECT_NO_GL_ERROR("ztApplyFrust");
    f->checkDelete();
}

} // namespace
