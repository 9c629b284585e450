// OpenGL 1.0 extension entry points forwarded to their OpenGL 1.1
// functions. They are libqv's own hidden names: the same-named functions
// that libGL exports are never interposed for the rest of the process.
// And the test of an extension string for one whole name.
#ifndef QV_RUNTIME_GLEXT_H
#define QV_RUNTIME_GLEXT_H

#include <ztBase.h>
#include <GL/gl.h>

ZT_EXTERN_C_BEGIN

ZT_HIDDEN GLboolean qvglAreTexturesResidentEXT(GLsizei n, const GLuint *textures,
                                               GLboolean *residences);
ZT_HIDDEN void qvglBindTextureEXT(GLenum target, GLuint texture);
ZT_HIDDEN void qvglDeleteTexturesEXT(GLsizei n, const GLuint *textures);
ZT_HIDDEN void qvglGenTexturesEXT(GLsizei n, GLuint *textures);
ZT_HIDDEN void qvglDrawArraysEXT(GLenum mode, GLint first, GLsizei count);
ZT_HIDDEN void qvglColorPointerEXT(GLint size, GLenum type, GLsizei stride,
                                   GLsizei count, const GLvoid *pointer);
ZT_HIDDEN void qvglNormalPointerEXT(GLenum type, GLsizei stride, GLsizei count,
                                    const GLvoid *pointer);
ZT_HIDDEN void qvglTexCoordPointerEXT(GLint size, GLenum type, GLsizei stride,
                                      GLsizei count, const GLvoid *pointer);
ZT_HIDDEN void qvglVertexPointerEXT(GLint size, GLenum type, GLsizei stride,
                                    GLsizei count, const GLvoid *pointer);
ZT_HIDDEN void qvglPolygonOffsetEXT(GLfloat factor, GLfloat bias);

// Whether `name` is one of the blank-separated names of `list` (NULL: no).
ZT_HIDDEN int qvHasExtension(const char *list, const char *name);

ZT_EXTERN_C_END

#endif
