// The matrix functions: the current OpenGL matrix stack changed now, or
// recorded into an open display list. Every immediate change but a plain
// push raises the current state's matrix version, so that geometry
// states with matrix-dependent attributes are applied again.
#include <ztModes.h>
#include <ztState.h>
#include <ztNotify.h>

#include "state/hooks.h"

#include <GL/gl.h>

extern "C" const float _ztAxisMap[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

namespace {

void matrixChanged()
{
    if (ztCurState)
        ztCurState->matrixVersion++;
}

} // namespace

extern "C" void _ztScale(float x, float y, float z)
{
    glScalef(x, y, z);
    matrixChanged();
    qvCountXform(QV_STAT_SCALE);
}

extern "C" void _ztTranslate(float x, float y, float z)
{
    glTranslatef(x, y, z);
    matrixChanged();
    qvCountXform(QV_STAT_TRANSLATE);
}

extern "C" void _ztRotate(int axis, float degrees)
{
    if (axis < 0 || axis > 2) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztRotate() Bad axis %d", axis);
        return;
    }
    const float *a = _ztAxisMap[axis];
    glRotatef(degrees, a[0], a[1], a[2]);
    matrixChanged();
    qvCountXform(QV_STAT_ROTATE);
}

extern "C" void _ztPushMatrix(void)
{
    glPushMatrix();
    qvCountXform(QV_STAT_MPUSH);
}

extern "C" void _ztPushIdentMatrix(void)
{
    glPushMatrix();
    glLoadMatrixf(&ztIdentMat.mat[0][0]);
    matrixChanged();
    qvCountXform(QV_STAT_MPUSH);
    qvCountXform(QV_STAT_LOAD);
}

extern "C" void _ztPopMatrix(void)
{
    glPopMatrix();
    matrixChanged();
    qvCountXform(QV_STAT_MPOP);
}

extern "C" void _ztLoadMatrix(const ztMatrix *m)
{
    glLoadMatrixf(&m->mat[0][0]);
    matrixChanged();
    qvCountXform(QV_STAT_LOAD);
}

extern "C" void _ztMultMatrix(const ztMatrix *m)
{
    glMultMatrixf(&m->mat[0][0]);
    matrixChanged();
    qvCountXform(QV_STAT_MULT);
}

extern "C" void ztScale(float x, float y, float z)
{
    if (qvListOpen()) {
        const float v[3] = {x, y, z};
        qvRecordMatrixOp(DL_SCALE, 3, v);
        return;
    }
    _ztScale(x, y, z);
}

extern "C" void ztTranslate(float x, float y, float z)
{
    if (qvListOpen()) {
        const float v[3] = {x, y, z};
        qvRecordMatrixOp(DL_TRANS, 3, v);
        return;
    }
    _ztTranslate(x, y, z);
}

extern "C" void ztRotate(int axis, float degrees)
{
    if (qvListOpen()) {
        qvRecordRotate(axis, degrees);
        return;
    }
    _ztRotate(axis, degrees);
}

extern "C" void ztPushMatrix(void)
{
    if (qvListOpen())
        qvRecordMatrixOp(DL_PUSHMAT, 0, NULL);
    else
        _ztPushMatrix();
}

extern "C" void ztPushIdentMatrix(void)
{
    if (qvListOpen())
        qvRecordMatrixOp(DL_PUSHMATID, 0, NULL);
    else
        _ztPushIdentMatrix();
}

extern "C" void ztPopMatrix(void)
{
    if (qvListOpen())
        qvRecordMatrixOp(DL_POPMAT, 0, NULL);
    else
        _ztPopMatrix();
}

extern "C" void ztLoadMatrix(const ztMatrix *m)
{
    if (qvListOpen())
        qvRecordMatrixOp(DL_LOADMAT, 16, &m->mat[0][0]);
    else
        _ztLoadMatrix(m);
}

extern "C" void ztMultMatrix(const ztMatrix *m)
{
    if (qvListOpen())
        qvRecordMatrixOp(DL_MULTMAT, 16, &m->mat[0][0]);
    else
        _ztMultMatrix(m);
}
