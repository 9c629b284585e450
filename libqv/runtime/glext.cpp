/*
 * The wrappers keep no state and pass their arguments to the OpenGL 1.1 functions, so they need a
 * current context just as those do. The extension test makes no OpenGL call and only scans the
 * text it is given.
 */
#include "runtime/glext.h"

#include <string.h>

extern "C" {

GLboolean qvglAreTexturesResidentEXT(GLsizei n, const GLuint *textures,
                                     GLboolean *residences)
{
    return glAreTexturesResident(n, textures, residences);
}

void qvglBindTextureEXT(GLenum target, GLuint texture) { glBindTexture(target, texture); }
void qvglDeleteTexturesEXT(GLsizei n, const GLuint *textures) { glDeleteTextures(n, textures); }
void qvglGenTexturesEXT(GLsizei n, GLuint *textures) { glGenTextures(n, textures); }
void qvglDrawArraysEXT(GLenum mode, GLint first, GLsizei count) { glDrawArrays(mode, first, count); }

// The unnamed argument is the extension's element count, which the 1.1 function has no parameter
// for; it is dropped here and in the three pointer wrappers below.
void qvglColorPointerEXT(GLint size, GLenum type, GLsizei stride, GLsizei,
                         const GLvoid *pointer)
{
    glColorPointer(size, type, stride, pointer);
}

void qvglNormalPointerEXT(GLenum type, GLsizei stride, GLsizei, const GLvoid *pointer)
{
    glNormalPointer(type, stride, pointer);
}

void qvglTexCoordPointerEXT(GLint size, GLenum type, GLsizei stride, GLsizei,
                            const GLvoid *pointer)
{
    glTexCoordPointer(size, type, stride, pointer);
}

void qvglVertexPointerEXT(GLint size, GLenum type, GLsizei stride, GLsizei,
                          const GLvoid *pointer)
{
    glVertexPointer(size, type, stride, pointer);
}

// The bias passes through unchanged as OpenGL 1.1's units.
void qvglPolygonOffsetEXT(GLfloat factor, GLfloat bias) { glPolygonOffset(factor, bias); }

// Lengths are compared before bytes, so GL_EXT_texture (14 characters) is not found inside
// GL_EXT_texture3D (16).
int qvHasExtension(const char *list, const char *name)
{
    const size_t n = strlen(name);
    for (const char *p = list; p && *p;) {
        // After trailing blanks p rests on the terminator, giving a length of 0 and ending the
        // loop.
        while (*p == ' ')
            p++;
        const char *end = strchr(p, ' ');
        const size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len == n && memcmp(p, name, n) == 0)
            return 1;
        p += len;
    }
    return 0;
}

} // extern "C"
