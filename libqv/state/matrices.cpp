// The current matrices of the draw side (view, projection, model, their
// inverses, texture) with their lazily derived forms, the pixel scale and
// the near-pixel distance. Storing a matrix makes no OpenGL call.
#include <ztState.h>
#include <ztVec3.h>

#include "runtime/capi.h"
#include "state/hooks.h"

#include <string.h>

namespace {
// Each setter stores its matrix, and some adjust the bits of _ztModelViewFlag, where a set bit
// means that the derived value is current. _ztEvalModelView computes the derived values a caller
// asks for (model type, inverses, eye point, full inverse) and sets their bits. A new model matrix
// clears the whole flag, so an inverse supplied by the caller has to be stored after the matrix it
// belongs to. The public setters record into an open display list or pass straight on to the
// underscored ones.
constexpr ztMatrix kIdent(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

ZT_EXTERN_C_BEGIN
ztMatrix _ztViewMat_ = kIdent;
ztMatrix _ztProjMat_ = kIdent;
ztMatrix _ztInvViewMat_ = kIdent;
ztMatrix _ztModelMat_ = kIdent;
ztMatrix _ztInvModelMat_ = kIdent;
ztMatrix _ztTexMat_ = kIdent;
ztMatrix _ztFullInvMat_ = kIdent;
float _ztInvViewPoint[3] = {0.0f, 0.0f, 0.0f};
int _ztModelMatType = 0;
unsigned int _ztModelViewFlag = 0;
float _ztNearPixDist_ = 1236.0f;
ZT_EXTERN_C_END

/* ---------------- storing ---------------- */

extern "C" void _ztViewMat(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    _ztViewMat_ = *m;
    // The eye point and the full inverse follow the view; the inverse
    // view is kept until it is asked for with a stale value or set.
    _ztModelViewFlag &= ~(unsigned int)(ZT_MV_EYE_POINT | ZT_MV_FULL_INV);
}

extern "C" void _ztInvViewMat(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    _ztInvViewMat_ = *m;
    _ztModelViewFlag |= ZT_MV_INV_VIEW;
}

extern "C" void _ztProjMat(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    _ztProjMat_ = *m;
}

extern "C" void _ztModelMat(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    _ztModelMat_ = *m;
    // Zero drops the inverse-view bit along with the model's own, so the next request for the
    // inverse view inverts the view matrix again, even if the caller had supplied one.
    _ztModelViewFlag = 0;
}

extern "C" void _ztInvModelMat(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    _ztInvModelMat_ = *m;
    // The supplied inverse holds as long as requests find their bits set. A request for the eye
    // point or the full inverse whose bit is clear works the inverse out again and overwrites this
    // one.
    _ztModelViewFlag |= ZT_MV_INV_MODEL;
}

extern "C" void _ztTexMat(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    _ztTexMat_ = *m;
}

namespace {

// With a list open the 16 floats go to the recorder and the current matrix is not touched here, so
// the getters go on returning the value stored before.
void publicMatrix(int op, const ztMatrix *m, void (*immediate)(const ztMatrix *))
{
    if (qvListOpen())
        qvRecordMatrixOp(op, 16, &m->mat[0][0]);
    else
        immediate(m);
}

} // namespace

extern "C" void ztViewMat(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    publicMatrix(DL_VIEWMAT, m, _ztViewMat);
}

extern "C" void ztInvViewMat(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    publicMatrix(DL_INVVIEWMAT, m, _ztInvViewMat);
}

extern "C" void ztProjMat(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    publicMatrix(DL_PROJMAT, m, _ztProjMat);
}

extern "C" void ztModelMat(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    publicMatrix(DL_MODELMAT, m, _ztModelMat);
}

extern "C" void ztInvModelMat(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    publicMatrix(DL_INVMODELMAT, m, _ztInvModelMat);
}

extern "C" void ztTexMat(const ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix);
    publicMatrix(DL_TEXMAT, m, _ztTexMat);
}

/* ---------------- reading ---------------- */

extern "C" ztMatrix *ztGetViewMat(ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix, NULL);
    *m = _ztViewMat_;
    return m;
}

extern "C" ztMatrix *ztGetProjMat(ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix, NULL);
    *m = _ztProjMat_;
    return m;
}

extern "C" ztMatrix *ztGetInvViewMat(ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix, NULL);
    *m = _ztInvViewMat_;
    return m;
}

extern "C" ztMatrix *ztGetModelMat(ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix, NULL);
    *m = _ztModelMat_;
    return m;
}

extern "C" ztMatrix *ztGetInvModelMat(ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix, NULL);
    // The inverse may be stale after a new model matrix; it is brought up to date before the copy.
    _ztEvalModelView(ZT_MV_INV_MODEL);
    *m = _ztInvModelMat_;
    return m;
}

extern "C" ztMatrix *ztGetTexMat(ztMatrix *m)
{
    ZT_CHECK(m, ztMatrix, NULL);
    *m = _ztTexMat_;
    return m;
}

// Returns at once when every requested bit is set, and otherwise recomputes each value asked for.
// The steps run in dependency order: the type selects how to invert, and the inverse feeds the eye
// point and the full inverse.
extern "C" void _ztEvalModelView(unsigned int bits)
{
    if ((bits & _ztModelViewFlag) == bits)
        return;
    bool typeDone = false;
    if (bits & ZT_MV_MODEL_TYPE) {
        _ztModelMatType = _ztModelMat_.getMatType();
        typeDone = true;
        _ztModelViewFlag |= ZT_MV_MODEL_TYPE;
    }
    if (bits & ZT_MV_INV_VIEW) {
        _ztInvViewMat_.invertAff(_ztViewMat_);
        _ztModelViewFlag |= ZT_MV_INV_VIEW;
    }
    if (bits & (ZT_MV_INV_MODEL | ZT_MV_FULL_INV | ZT_MV_EYE_POINT)) {
        if (!typeDone) {
            _ztModelMatType = _ztModelMat_.getMatType();
            _ztModelViewFlag |= ZT_MV_MODEL_TYPE;
        }
        // Type 0 is handled as the identity: the matrix serves as its own inverse, and the steps
        // below skip the multiplication.
        if (_ztModelMatType == 0)
            _ztInvModelMat_ = _ztModelMat_;
        else
            _ztInvModelMat_.invertAff(_ztModelMat_);
        _ztModelViewFlag |= ZT_MV_INV_MODEL;
    }
    if (bits & ZT_MV_EYE_POINT) {
        // Row 3 of the view matrix is the viewer's position. With the viewer at (10, 0, 5) and a
        // model moved by (4, 0, 0), the eye in model coordinates is (6, 0, 5).
        ztVec3 eye(_ztViewMat_.mat[3][0], _ztViewMat_.mat[3][1], _ztViewMat_.mat[3][2]);
        if (_ztModelMatType != 0)
            eye.xformPt(eye, _ztInvModelMat_);
        _ztInvViewPoint[0] = eye[0];
        _ztInvViewPoint[1] = eye[1];
        _ztInvViewPoint[2] = eye[2];
        _ztModelViewFlag |= ZT_MV_EYE_POINT;
    }
    if (bits & ZT_MV_FULL_INV) {
        if (_ztModelMatType == 0)
            _ztFullInvMat_ = _ztViewMat_;
        else
            _ztFullInvMat_.mult(_ztViewMat_, _ztInvModelMat_);
        _ztModelViewFlag |= ZT_MV_FULL_INV;
    }
}

/* ---------------- pixel scale and near-pixel distance ---------------- */

extern "C" void _ztPixScale(float scale)
{
    // The scale lives in the current state, so without one the value is dropped and ztGetPixScale
    // answers 1.
    if (ztCurState)
        ztCurState->pixScale = scale;
}

extern "C" void ztPixScale(float scale)
{
    if (qvListOpen())
        qvRecordFloats(DL_PIXSCALE, 1, &scale);
    else
        _ztPixScale(scale);
}

extern "C" float ztGetPixScale(void) { return ztCurState ? ztCurState->pixScale : 1.0f; }

extern "C" void _ztNearPixDist(float dist) { _ztNearPixDist_ = dist; }

extern "C" void ztNearPixDist(float dist)
{
    if (qvListOpen())
        qvRecordFloats(DL_NPDIST, 1, &dist);
    else
        _ztNearPixDist(dist);
}

extern "C" float ztGetNearPixDist(void) { return _ztNearPixDist_; }
