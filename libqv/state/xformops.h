// The matrix-stack operations done now: one OpenGL call each, then the
// current state's matrix version (every change but a plain push raises
// it, so that geometry states with matrix-dependent attributes are
// applied again) and the transform statistics. The immediate functions
// (_ztScale ...) and the display-list handlers both run them inline.
#ifndef QV_STATE_XFORMOPS_H
#define QV_STATE_XFORMOPS_H

#include <ztMatrix.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztState.h>

#include "state/hooks.h"

#include <GL/gl.h>

namespace qv {

inline void matrixChanged(int statWord)
{
    if (ztState *st = ztCurState)
        st->matrixVersion++;
    qvCountXform(statWord);
}

inline void scale(float x, float y, float z)
{
    glScalef(x, y, z);
    matrixChanged(QV_STAT_SCALE);
}

inline void translate(float x, float y, float z)
{
    glTranslatef(x, y, z);
    matrixChanged(QV_STAT_TRANSLATE);
}

// An axis outside 0..2 is refused with a warning.
inline void rotate(int axis, float degrees)
{
    if (axis < 0 || axis > 2) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztRotate() Bad axis %d", axis);
        return;
    }
    const float *a = _ztAxisMap[axis];
    glRotatef(degrees, a[0], a[1], a[2]);
    matrixChanged(QV_STAT_ROTATE);
}

inline void pushMatrix()
{
    glPushMatrix();
    qvCountXform(QV_STAT_MPUSH);
}

inline void pushIdentMatrix()
{
    glPushMatrix();
    glLoadMatrixf(&ztIdentMat.mat[0][0]);
    matrixChanged(QV_STAT_MPUSH);
    qvCountXform(QV_STAT_LOAD);
}

inline void popMatrix()
{
    glPopMatrix();
    matrixChanged(QV_STAT_MPOP);
}

inline void loadMatrix(const float *m)
{
    glLoadMatrixf(m);
    matrixChanged(QV_STAT_LOAD);
}

inline void multMatrix(const float *m)
{
    glMultMatrixf(m);
    matrixChanged(QV_STAT_MULT);
}

} // namespace qv

// The matrix tokens and what each does at draw time, `a` being its first
// argument cell: their handlers are made from this list, and the flat
// interpreter runs the same operations in place of a call through the
// handler table. An axis outside 0..2 is refused with a warning; sixteen
// floats packed two per cell lie as a ztMatrix does.
#define QV_DL_MATRIX_TOKENS(X)                                              \
    X(PUSHMATID, qv::pushIdentMatrix())                                     \
    X(SCALE, qv::scale(a[0].f, a[1].f, a[2].f))                             \
    X(TRANS, qv::translate(a[0].f, a[1].f, a[2].f))                         \
    X(ROT, qv::rotate(a[0].i, a[1].f))                                      \
    X(PUSHMAT, qv::pushMatrix())                                            \
    X(POPMAT, qv::popMatrix())                                              \
    X(MULTMAT, qv::multMatrix(&a[0].f))                                     \
    X(LOADMAT, qv::loadMatrix(&a[0].f))

#endif
