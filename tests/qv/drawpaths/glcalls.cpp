// Counts the OpenGL calls that build, call and issue geometry: this
// program defines them itself (its symbols come first when the library's
// calls are bound) and forwards each to OpenGL.
#include "pathfixture.h"

#include <GL/gl.h>
#include <dlfcn.h>

namespace pathtest {
GLCalls glCalls;
}

#define PT_COUNTED(name, counter, params, args)                             \
    extern "C" void name params                                             \
    {                                                                       \
        static void(*real) params = (void(*) params)dlsym(RTLD_NEXT, #name); \
        pathtest::glCalls.counter++;                                        \
        real args;                                                          \
    }

PT_COUNTED(glNewList, newList, (GLuint list, GLenum mode), (list, mode))
PT_COUNTED(glEndList, endList, (), ())
PT_COUNTED(glCallList, callList, (GLuint list), (list))
PT_COUNTED(glBegin, begin, (GLenum mode), (mode))
PT_COUNTED(glDrawArrays, drawArrays, (GLenum mode, GLint first, GLsizei count),
           (mode, first, count))
