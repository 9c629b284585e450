// The matrix functions: the current OpenGL matrix stack changed now, or
// recorded into an open display list. Every immediate change but a plain
// push raises the current state's matrix version, so that geometry
// states with matrix-dependent attributes are applied again.
#include <ztModes.h>
#include <ztState.h>
#include <ztNotify.h>

#include "runtime/capi.h"
#include "state/hooks.h"
#include "state/xformops.h"

#include <GL/gl.h>

// Row i is the unit vector of axis i, which qv::rotate hands to glRotatef: axis 1 gives (0, 1, 0).
// There are three rows, so an index must be checked against 0..2 first.
extern "C" const float _ztAxisMap[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

namespace {

// A matrix-stack operation without arguments, recorded or done now.
void publicStackOp(int op, void (*immediate)(void))
{
    // While a list is open the operation is only recorded: the OpenGL stack and the matrix version
    // stay as they are until the token is played back.
    if (qvListOpen())
        qvRecordMatrixOp(op, 0, NULL);
    else
        immediate();
}

} // namespace

// These wrappers give the inline operations of xformops.h C linkage and an address, which
// publicStackOp needs for its function pointer.
extern "C" void _ztScale(float x, float y, float z) { qv::scale(x, y, z); }
extern "C" void _ztTranslate(float x, float y, float z) { qv::translate(x, y, z); }
extern "C" void _ztRotate(int axis, float degrees) { qv::rotate(axis, degrees); }
extern "C" void _ztPushMatrix(void) { qv::pushMatrix(); }
extern "C" void _ztPushIdentMatrix(void) { qv::pushIdentMatrix(); }
extern "C" void _ztPopMatrix(void) { qv::popMatrix(); }
extern "C" void _ztLoadMatrix(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    qv::loadMatrix(&m->mat[0][0]);
}

extern "C" void _ztMultMatrix(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    // OpenGL multiplies on the right, so m acts on vertices before whatever the stack already
    // held.
    qv::multMatrix(&m->mat[0][0]);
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
        // Rotation has a recorder of its own because its axis is an int, read back as a[0].i,
        // while qvRecordMatrixOp takes floats.
        qvRecordRotate(axis, degrees);
        return;
    }
    _ztRotate(axis, degrees);
}

extern "C" void ztPushMatrix(void) { publicStackOp(DL_PUSHMAT, _ztPushMatrix); }

extern "C" void ztPushIdentMatrix(void) { publicStackOp(DL_PUSHMATID, _ztPushIdentMatrix); }

extern "C" void ztPopMatrix(void) { publicStackOp(DL_POPMAT, _ztPopMatrix); }

extern "C" void ztLoadMatrix(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    if (qvListOpen())
        qvRecordMatrixOp(DL_LOADMAT, 16, &m->mat[0][0]);
    else
        _ztLoadMatrix(m);
}

// Enters one matrix level, leaving a single push for the caller to pop later. With popFirst the
// previous sibling is left first: from P and P*A, the pop gives P, and the push and multiply give
// P*B. Without the pop the result would be P*A*B, one level deeper.
extern "C" void _ztXformLevel(const ztMatrix *m, int popFirst)
{
    // The model matrix is set even when m is NULL, so the identity replaces the one from an
    // earlier level.
    const ztMatrix *model = m ? m : &ztIdentMat;
    if (qvListOpen()) {
        if (popFirst)
            qvRecordMatrixOp(DL_POPMAT, 0, NULL);
        // The recorded tokens keep the order of the immediate calls below; the two sequences must
        // be changed together.
        qvRecordMatrixOp(DL_PUSHMAT, 0, NULL);
        if (m)
            qvRecordMatrixOp(DL_MULTMAT, 16, &m->mat[0][0]);
        qvRecordMatrixOp(DL_MODELMAT, 16, &model->mat[0][0]);
        return;
    }
    if (popFirst)
        qv::popMatrix();
    qv::pushMatrix();
    if (m)
        qv::multMatrix(&m->mat[0][0]);
    _ztModelMat(model);
}

extern "C" void ztMultMatrix(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    if (qvListOpen())
        qvRecordMatrixOp(DL_MULTMAT, 16, &m->mat[0][0]);
    else
        _ztMultMatrix(m);
}
