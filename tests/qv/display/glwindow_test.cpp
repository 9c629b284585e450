// The test display, a GLX context and pixel read-back work: a coloured quad
// drawn with plain OpenGL lands where it should.
#include "support/gltest.h"

using zttest::GLWindowTest;

TEST_F(GLWindowTest, ColouredQuadIsReadBack)
{
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(32, 0);
    glVertex2f(32, 32);
    glVertex2f(0, 32);
    glEnd();
    EXPECT_NO_GL_ERROR("quad");

    zttest::Rgba inside = readPixel(10, 10);
    EXPECT_EQ(inside.r, 255);
    EXPECT_EQ(inside.g, 0);
    EXPECT_EQ(inside.b, 0);
    zttest::Rgba outside = readPixel(50, 50);
    EXPECT_EQ(outside.r, 0);
    EXPECT_EQ(outside.b, 255);
    EXPECT_NO_GL_ERROR("glReadPixels");
}
