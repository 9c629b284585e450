// The flat C interface of the quaternions and coordinate records:
// destination first, no argument checks, each a one-line forward.
#include <ztCoord.h>
#include <ztCoordd.h>
#include <ztMatrix.h>
#include <ztMatrix4d.h>
#include <ztQuat.h>
#include <ztQuatd.h>

// Q is the quaternion class, T its element; GR, MR, CJ, LN, MU, DV, IV, EX,
// LG, SL, SQ and MT are the C names of its functions, which do not follow
// one pattern across the two precisions.
#define ZT_QUAT_CAPI(Q, T, GR, MR, CJ, LN, MU, DV, IV, EX, LG, SL, SQ, MT)                \
    extern "C" void GR(const Q *q, T *degrees, T *x, T *y, T *z)                        \
    {                                                                                   \
        q->getRot(degrees, x, y, z);                                                    \
    }                                                                                   \
    extern "C" void MR(Q *dst, T degrees, T x, T y, T z) { dst->makeRot(degrees, x, y, z); } \
    extern "C" void CJ(Q *dst, const Q *q) { dst->set(-q->vec[0], -q->vec[1], -q->vec[2], q->vec[3]); } \
    extern "C" T LN(const Q *q) { return q->dot(*q); }                                  \
    extern "C" void MU(Q *dst, const Q *a, const Q *b) { dst->mult(*a, *b); }           \
    extern "C" void DV(Q *dst, const Q *a, const Q *b) { dst->div(*a, *b); }            \
    extern "C" void IV(Q *dst, const Q *q) { dst->invert(*q); }                         \
    extern "C" void EX(Q *dst, const Q *q) { dst->exp(*q); }                            \
    extern "C" void LG(Q *dst, const Q *q) { dst->log(*q); }                            \
    extern "C" void SL(Q *dst, T t, const Q *a, const Q *b) { dst->slerp(t, *a, *b); }  \
    extern "C" void SQ(Q *dst, T t, const Q *a, const Q *b, const Q *c, const Q *d)     \
    {                                                                                   \
        dst->squad(t, *a, *b, *c, *d);                                                  \
    }                                                                                   \
    extern "C" void MT(Q *dst, const Q *a, const Q *b, const Q *c) { dst->meanTangent(*a, *b, *c); }

ZT_QUAT_CAPI(ztQuat, float, ztGetQuatRot, ztMakeRotQuat, ztConjQuat, ztLengthQuat, ztMultQuat,
             ztDivQuat, ztInvertQuat, ztExpQuat, ztLogQuat, ztSlerpQuat, ztSquadQuat,
             ztQuatMeanTangent)
ZT_QUAT_CAPI(ztQuatd, double, ztGetQuatdRot, ztMakeRotQuatd, ztConjQuatd, ztLengthQuatd,
             ztMultQuatd, ztDivQuatd, ztInvertQuatd, ztExpQuatd, ztLogQuatd, ztSlerpQuatd,
             ztSquadQuatd, ztQuatdMeanTangent)

extern "C" void ztMakeQuatMat(ztMatrix *m, const ztQuat *q) { m->makeQuat(*q); }
extern "C" void ztGetOrthoMatQuat(const ztMatrix *m, ztQuat *q) { m->getOrthoQuat(*q); }
extern "C" void ztMakeCoordMat(ztMatrix *m, const ztCoord *coord) { m->makeCoord(coord); }
extern "C" void ztGetOrthoMatCoord(const ztMatrix *m, ztCoord *coord) { m->getOrthoCoord(coord); }

extern "C" void ztMakeQuatMat4d(ztMatrix4d *m, const ztQuatd *q) { m->makeQuat(*q); }
extern "C" void ztGetOrthoMat4dQuatd(const ztMatrix4d *m, ztQuatd *q) { m->getOrthoQuat(*q); }
extern "C" void ztMakeCoorddMat4d(ztMatrix4d *m, const ztCoordd *coord) { m->makeCoordd(coord); }
extern "C" void ztGetOrthoMat4dCoordd(const ztMatrix4d *m, ztCoordd *coord)
{
    m->getOrthoCoordd(coord);
}
