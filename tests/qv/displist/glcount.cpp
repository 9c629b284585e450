// Counts the OpenGL state calls the library makes: this program defines
// the state functions itself (its symbols come first when the library's
// calls are bound) and forwards each to OpenGL.
#include "qv/displist/glcount.h"

#include <GL/gl.h>
#include <dlfcn.h>

namespace dltest {
long glStateCalls = 0;
}

#define ZT_COUNTED(name, params, args)                                      \
    extern "C" void name params                                             \
    {                                                                       \
        static void(*real) params = (void(*) params)dlsym(RTLD_NEXT, #name); \
        dltest::glStateCalls++;                                             \
        real args;                                                          \
    }

ZT_COUNTED(glEnable, (GLenum cap), (cap))
ZT_COUNTED(glDisable, (GLenum cap), (cap))
ZT_COUNTED(glShadeModel, (GLenum mode), (mode))
ZT_COUNTED(glCullFace, (GLenum mode), (mode))
ZT_COUNTED(glAlphaFunc, (GLenum func, GLclampf ref), (func, ref))
ZT_COUNTED(glBlendFunc, (GLenum s, GLenum d), (s, d))
ZT_COUNTED(glDepthMask, (GLboolean flag), (flag))
ZT_COUNTED(glDepthFunc, (GLenum func), (func))
ZT_COUNTED(glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units))
ZT_COUNTED(glHint, (GLenum target, GLenum mode), (target, mode))
ZT_COUNTED(glStencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))
ZT_COUNTED(glStencilOp, (GLenum f, GLenum zf, GLenum zp), (f, zf, zp))
ZT_COUNTED(glColorMaterial, (GLenum face, GLenum mode), (face, mode))
ZT_COUNTED(glNewList, (GLuint list, GLenum mode), (list, mode))
ZT_COUNTED(glCallList, (GLuint list), (list))
