// The flat C interface of the quaternions and coordinate records:
// destination first; each function checks its pointers, then forwards.
#include <ztCoord.h>
#include <ztCoordd.h>
#include <ztMatrix.h>
#include <ztMatrix4d.h>
#include <ztQuat.h>
#include <ztQuatd.h>

#include "math/capimath.h"

// Q is the quaternion class, T its element; GR, MR, CJ, LN, MU, DV, IV, EX,
// LG, SL, SQ and MT are the C names of its functions, which do not follow
// one pattern across the two precisions.
#define ZT_QUAT_CAPI(Q, T, GR, MR, CJ, LN, MU, DV, IV, EX, LG, SL, SQ, MT)                \
    extern "C" void GR(const Q *q, T *degrees, T *x, T *y, T *z)                          \
    {                                                                                     \
        ZT_CHECK(q, Q);                                                                   \
        ZT_CHECK(degrees, T);                                                             \
        ZT_CHECK(x, T);                                                                   \
        ZT_CHECK(y, T);                                                                   \
        ZT_CHECK(z, T);                                                                   \
        q->getRot(degrees, x, y, z);                                                      \
    }                                                                                     \
    extern "C" void MR(Q *dst, T degrees, T x, T y, T z)                                  \
    {                                                                                     \
        ZT_CHECK(dst, Q);                                                                 \
        dst->makeRot(degrees, x, y, z);                                                   \
    }                                                                                     \
    extern "C" void CJ(Q *dst, const Q *q)                                                \
    {                                                                                     \
        ZT_CHECK(dst, Q);                                                                 \
        ZT_CHECK(q, Q);                                                                   \
        dst->set(-q->vec[0], -q->vec[1], -q->vec[2], q->vec[3]);                          \
    }                                                                                     \
    extern "C" T LN(const Q *q)                                                           \
    {                                                                                     \
        ZT_CHECK(q, Q, 0);                                                                \
        return q->dot(*q);                                                                \
    }                                                                                     \
    ZT_CAPI_BINARY(MU, Q, mult)                                                           \
    ZT_CAPI_BINARY(DV, Q, div)                                                            \
    ZT_CAPI_UNARY(IV, Q, invert)                                                          \
    ZT_CAPI_UNARY(EX, Q, exp)                                                             \
    ZT_CAPI_UNARY(LG, Q, log)                                                             \
    extern "C" void SL(Q *dst, T t, const Q *a, const Q *b)                               \
    {                                                                                     \
        ZT_CHECK(dst, Q);                                                                 \
        ZT_CHECK(a, Q);                                                                   \
        ZT_CHECK(b, Q);                                                                   \
        dst->slerp(t, *a, *b);                                                            \
    }                                                                                     \
    extern "C" void SQ(Q *dst, T t, const Q *a, const Q *b, const Q *c, const Q *d)       \
    {                                                                                     \
        ZT_CHECK(dst, Q);                                                                 \
        ZT_CHECK(a, Q);                                                                   \
        ZT_CHECK(b, Q);                                                                   \
        ZT_CHECK(c, Q);                                                                   \
        ZT_CHECK(d, Q);                                                                   \
        dst->squad(t, *a, *b, *c, *d);                                                    \
    }                                                                                     \
    extern "C" void MT(Q *dst, const Q *a, const Q *b, const Q *c)                        \
    {                                                                                     \
        ZT_CHECK(dst, Q);                                                                 \
        ZT_CHECK(a, Q);                                                                   \
        ZT_CHECK(b, Q);                                                                   \
        ZT_CHECK(c, Q);                                                                   \
        dst->meanTangent(*a, *b, *c);                                                     \
    }

// Each use of the macro defines C functions for one precision under twelve names matched by
// position alone: ztMultQuat and ztDivQuat have the same parameters, so swapping them here still
// compiles and silently trades the operations. The function under LN returns q dotted with itself,
// so (1, 2, 2, 4) gives 1 + 4 + 4 + 16 = 25, with no square root; 0 is both its failure value and
// the result for a zero quaternion. Conjugation turns (1, 2, 3, 4) into (-1, -2, -3, 4), and dst
// may be q, since the negated values are computed before set runs.
ZT_QUAT_CAPI(ztQuat, float, ztGetQuatRot, ztMakeRotQuat, ztConjQuat, ztLengthQuat, ztMultQuat,
             ztDivQuat, ztInvertQuat, ztExpQuat, ztLogQuat, ztSlerpQuat, ztSquadQuat,
             ztQuatMeanTangent)
ZT_QUAT_CAPI(ztQuatd, double, ztGetQuatdRot, ztMakeRotQuatd, ztConjQuatd, ztLengthQuatd,
             ztMultQuatd, ztDivQuatd, ztInvertQuatd, ztExpQuatd, ztLogQuatd, ztSlerpQuatd,
             ztSquadQuatd, ztQuatdMeanTangent)

extern "C" void ztMakeQuatMat(ztMatrix *m, const ztQuat *q)
{
    // The matrix is the destination and comes first, as in the quaternion functions above; q is
    // const and only read.
    ZT_CHECK(m, ztMatrix);
    ZT_CHECK(q, ztQuat);
    m->makeQuat(*q);
}

// The argument order turns round here: the matrix is the source and still comes first, and the
// result is written through q, the last argument. The const on m is what makes a swapped reading
// visible. The same holds for the other functions that read a matrix.
extern "C" void ztGetOrthoMatQuat(const ztMatrix *m, ztQuat *q)
{
    ZT_CHECK(m, ztMatrix);
    ZT_CHECK(q, ztQuat);
    m->getOrthoQuat(*q);
}

extern "C" void ztMakeCoordMat(ztMatrix *m, const ztCoord *coord)
{
    ZT_CHECK(m, ztMatrix);
    ZT_CHECK(coord, ztCoord);
    // A coordinate record is passed on as a pointer, whereas a quaternion is dereferenced into a
    // reference. Each follows the parameter of its ztMatrix method, so the star cannot be added or
    // dropped to make the two look alike.
    m->makeCoord(coord);
}

extern "C" void ztGetOrthoMatCoord(const ztMatrix *m, ztCoord *coord)
{
    ZT_CHECK(m, ztMatrix);
    ZT_CHECK(coord, ztCoord);
    // The record is the output although it stands last. It must already exist, since the method
    // fills the caller's storage and nothing is allocated here.
    m->getOrthoCoord(coord);
}

extern "C" void ztMakeQuatMat4d(ztMatrix4d *m, const ztQuatd *q)
{
    ZT_CHECK(m, ztMatrix4d);
    ZT_CHECK(q, ztQuatd);
    // From here on the functions pair ztMatrix4d with ztQuatd and ztCoordd, the double-precision
    // types. The quaternion methods keep the names they have on ztMatrix, so only the types tell
    // the two sets apart.
    m->makeQuat(*q);
}

extern "C" void ztGetOrthoMat4dQuatd(const ztMatrix4d *m, ztQuatd *q)
{
    ZT_CHECK(m, ztMatrix4d);
    ZT_CHECK(q, ztQuatd);
    // Source first, destination last, as in ztGetOrthoMatQuat. Both types are the double ones, so
    // a ztQuat cannot be passed in place of q without a conversion by the caller.
    m->getOrthoQuat(*q);
}

extern "C" void ztMakeCoorddMat4d(ztMatrix4d *m, const ztCoordd *coord)
{
    ZT_CHECK(m, ztMatrix4d);
    ZT_CHECK(coord, ztCoordd);
    // Unlike the quaternion methods, the coordinate methods change name with the precision:
    // makeCoordd here, makeCoord on ztMatrix. Copying the single-precision body and changing only
    // the types would therefore not be enough.
    m->makeCoordd(coord);
}

extern "C" void ztGetOrthoMat4dCoordd(const ztMatrix4d *m, ztCoordd *coord)
{
    ZT_CHECK(m, ztMatrix4d);
    ZT_CHECK(coord, ztCoordd);
    // The counterpart of ztMakeCoorddMat4d, with source and destination exchanged: m is const and
    // coord receives the result.
    m->getOrthoCoordd(coord);
}
