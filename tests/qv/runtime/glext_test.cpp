// The OpenGL 1.0 extension names reach OpenGL 1.1 with the right arguments.
#include "runtime/glext.h"
#include "support/gltest.h"

using zttest::GLWindowTest;

// Calls the EXT entry points in a real GL context and reads the result back through core OpenGL
// 1.1 queries, or from a pixel for the draw call. Each test sets its own state through the
// wrappers, then checks both the values and the GL error flag. The array test passes a count of
// 100 that the 1.1 calls have no parameter for, so a count landing in the stride would show up as
// 100 in the queries.
TEST_F(GLWindowTest, ArrayPointersDropTheCount)
{
    static GLfloat verts[12], norms[9], cols[16], tex[8];
    qvglVertexPointerEXT(3, GL_FLOAT, 0, 100, verts);
    qvglNormalPointerEXT(GL_FLOAT, 12, 100, norms);
    qvglColorPointerEXT(4, GL_FLOAT, 0, 100, cols);
    qvglTexCoordPointerEXT(2, GL_FLOAT, 8, 100, tex);
    EXPECT_NO_GL_ERROR("array pointers");

    GLvoid *p = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &p);
    EXPECT_EQ(p, verts);
    // Stride starts at -1 so that a query which writes nothing can't pass for the expected 0.
    GLint size = 0, stride = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &size);
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(stride, 0);
    glGetPointerv(GL_NORMAL_ARRAY_POINTER, &p);
    EXPECT_EQ(p, norms);
    glGetIntegerv(GL_NORMAL_ARRAY_STRIDE, &stride);
    EXPECT_EQ(stride, 12);
    glGetPointerv(GL_COLOR_ARRAY_POINTER, &p);
    EXPECT_EQ(p, cols);
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &p);
    EXPECT_EQ(p, tex);
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &size);
    EXPECT_EQ(size, 2);
    EXPECT_NO_GL_ERROR("array queries");
}

TEST_F(GLWindowTest, TextureObjectsAndPolygonOffset)
{
    GLuint ids[2] = {0, 0};
    qvglGenTexturesEXT(2, ids);
    EXPECT_NE(ids[0], 0u);
    EXPECT_NE(ids[0], ids[1]);
    // Binding turns the generated name into a texture object; glIsTexture is false for a name
    // never bound, so the check after deletion uses ids[1].
    qvglBindTextureEXT(GL_TEXTURE_2D, ids[1]);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, ids[1]);
    GLubyte texel[4] = {255, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    GLboolean res[2];
    qvglAreTexturesResidentEXT(2, ids, res); // answer is driver-dependent
    EXPECT_NO_GL_ERROR("texture objects");
    qvglDeleteTexturesEXT(2, ids);
    EXPECT_FALSE(glIsTexture(ids[1]));

    qvglPolygonOffsetEXT(1.5f, 4.0f);
    GLfloat factor = 0, units = 0;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    // 1.5 and 4.0 are exact in binary floating point, so plain equality holds.
    EXPECT_EQ(factor, 1.5f);
    EXPECT_EQ(units, 4.0f);
    EXPECT_NO_GL_ERROR("polygon offset");
}

TEST_F(GLWindowTest, DrawArraysDrawsTheGivenRange)
{
    static const GLfloat quad[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0, 1, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    qvglVertexPointerEXT(3, GL_FLOAT, 0, 4, quad);
    qvglDrawArraysEXT(GL_QUADS, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    EXPECT_NO_GL_ERROR("glDrawArraysEXT");
    // The quad spans -1 to 1 in x and y, so the centre pixel turns from cleared black to green.
    zttest::Rgba p = readPixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.g, 255);
}
