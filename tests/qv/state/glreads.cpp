// The matrices the library hands OpenGL are read here first, in code the
// sanitizers watch (OpenGL itself is not), so a matrix freed while the
// state still pointed at it is reported where it is loaded.
#include <GL/gl.h>
#include <dlfcn.h>

namespace {

void readMatrix(const GLfloat *m)
{
    volatile GLfloat sum = 0.0f;
    for (int i = 0; i < 16; i++)
        sum = sum + m[i];
}

} // namespace

extern "C" void glLoadMatrixf(const GLfloat *m)
{
    static void (*real)(const GLfloat *) = (void (*)(const GLfloat *))dlsym(RTLD_NEXT, "glLoadMatrixf");
    readMatrix(m);
    real(m);
}

extern "C" void glMultMatrixf(const GLfloat *m)
{
    static void (*real)(const GLfloat *) = (void (*)(const GLfloat *))dlsym(RTLD_NEXT, "glMultMatrixf");
    readMatrix(m);
    real(m);
}
