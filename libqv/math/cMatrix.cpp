// The flat C interface of the matrices: destination first; each function
// checks its pointers (and a row or column index), then forwards to the
// method.
#include <ztMatrix.h>
#include <ztMatrix4d.h>

#include <cstring>

#include "math/capimath.h"
#include "math/matindex.h"

// S is the name part (Mat, Mat4d), M the class, T the element, V the
// 3-vector; GR, SC and GC are the vector suffixes of the row and column
// accessors, which differ between the two precisions.
#define ZT_MAT_CAPI(S, M, T, V, GR, SC, GC)                                              \
    extern "C" void ztSet##S(M *dst, T m[4][4])                                           \
    {                                                                                     \
        ZT_CHECK(dst, M);                                                                 \
        ZT_CHECK(m, T);                                                                   \
        memcpy(dst->mat, m, sizeof dst->mat);                                             \
    }                                                                                     \
    extern "C" int ztGet##S##Type(const M *m)                                             \
    {                                                                                     \
        ZT_CHECK(m, M, -1);                                                               \
        return m->getMatType();                                                           \
    }                                                                                     \
    extern "C" void ztSet##S##RowVec3(M *m, int row, const V *v)                          \
    {                                                                                     \
        ZT_CHECK(m, M);                                                                   \
        ZT_CHECK(v, V);                                                                   \
        if (qv::matIndexFits(row, __func__, "Row"))                                       \
            m->setRow(row, *v);                                                           \
    }                                                                                     \
    extern "C" void ztSet##S##Row(M *m, int row, T x, T y, T z, T w)                      \
    {                                                                                     \
        ZT_CHECK(m, M);                                                                   \
        if (!qv::matIndexFits(row, __func__, "Row"))                                      \
            return;                                                                       \
        T *r = m->mat[row];                                                               \
        r[0] = x, r[1] = y, r[2] = z, r[3] = w;                                           \
    }                                                                                     \
    extern "C" void ztGet##S##GR(const M *m, int row, V *v)                               \
    {                                                                                     \
        ZT_CHECK(m, M);                                                                   \
        ZT_CHECK(v, V);                                                                   \
        if (qv::matIndexFits(row, __func__, "Row"))                                       \
            m->getRow(row, *v);                                                           \
    }                                                                                     \
    extern "C" void ztGet##S##Row(const M *m, int row, T *x, T *y, T *z, T *w)            \
    {                                                                                     \
        ZT_CHECK(m, M);                                                                   \
        ZT_CHECK(x, T);                                                                   \
        ZT_CHECK(y, T);                                                                   \
        ZT_CHECK(z, T);                                                                   \
        ZT_CHECK(w, T);                                                                   \
        if (!qv::matIndexFits(row, __func__, "Row"))                                      \
            return;                                                                       \
        const T *r = m->mat[row];                                                         \
        *x = r[0], *y = r[1], *z = r[2], *w = r[3];                                       \
    }                                                                                     \
    extern "C" void ztSet##S##SC(M *m, int col, const V *v)                               \
    {                                                                                     \
        ZT_CHECK(m, M);                                                                   \
        ZT_CHECK(v, V);                                                                   \
        if (qv::matIndexFits(col, __func__, "Column"))                                    \
            m->setCol(col, *v);                                                           \
    }                                                                                     \
    extern "C" void ztSet##S##Col(M *m, int col, T x, T y, T z, T w)                      \
    {                                                                                     \
        ZT_CHECK(m, M);                                                                   \
        if (!qv::matIndexFits(col, __func__, "Column"))                                   \
            return;                                                                       \
        m->mat[0][col] = x, m->mat[1][col] = y, m->mat[2][col] = z, m->mat[3][col] = w;   \
    }                                                                                     \
    extern "C" void ztGet##S##GC(const M *m, int col, V *v)                               \
    {                                                                                     \
        ZT_CHECK(m, M);                                                                   \
        ZT_CHECK(v, V);                                                                   \
        if (qv::matIndexFits(col, __func__, "Column"))                                    \
            m->getCol(col, *v);                                                           \
    }                                                                                     \
    extern "C" void ztGet##S##Col(const M *m, int col, T *x, T *y, T *z, T *w)              \
    {                                                                                       \
        ZT_CHECK(m, M);                                                                     \
        ZT_CHECK(x, T);                                                                     \
        ZT_CHECK(y, T);                                                                     \
        ZT_CHECK(z, T);                                                                     \
        ZT_CHECK(w, T);                                                                     \
        if (!qv::matIndexFits(col, __func__, "Column"))                                     \
            return;                                                                         \
        *x = m->mat[0][col], *y = m->mat[1][col], *z = m->mat[2][col], *w = m->mat[3][col]; \
    }                                                                                       \
    extern "C" void ztMakeIdent##S(M *m)                                                  \
    {                                                                                     \
        ZT_CHECK(m, M);                                                                   \
        m->makeIdent();                                                                   \
    }                                                                                     \
    extern "C" void ztMakeEuler##S(M *m, T h, T p, T r)                                   \
    {                                                                                     \
        ZT_CHECK(m, M);                                                                   \
        m->makeEuler(h, p, r);                                                            \
    }                                                                                     \
    extern "C" void ztMakeRot##S(M *m, T degrees, T x, T y, T z)                          \
    {                                                                                     \
        ZT_CHECK(m, M);                                                                   \
        m->makeRot(degrees, x, y, z);                                                     \
    }                                                                                     \
    extern "C" void ztMakeTrans##S(M *m, T x, T y, T z)                                   \
    {                                                                                     \
        ZT_CHECK(m, M);                                                                   \
        m->makeTrans(x, y, z);                                                            \
    }                                                                                     \
    extern "C" void ztMakeScale##S(M *m, T x, T y, T z)                                   \
    {                                                                                     \
        ZT_CHECK(m, M);                                                                   \
        m->makeScale(x, y, z);                                                            \
    }                                                                                     \
    extern "C" void ztMakeVecRotVec##S(M *m, const V *from, const V *to)                  \
    {                                                                                     \
        ZT_CHECK(m, M);                                                                   \
        ZT_CHECK(from, V);                                                                \
        ZT_CHECK(to, V);                                                                  \
        m->makeVecRotVec(*from, *to);                                                     \
    }                                                                                     \
    ZT_CAPI_UNARY(ztCopy##S, M, copy)                                                     \
    extern "C" int ztEqual##S(const M *a, const M *b)                                     \
    {                                                                                     \
        ZT_CHECK(a, M, 0);                                                                \
        ZT_CHECK(b, M, 0);                                                                \
        return a->equal(*b);                                                              \
    }                                                                                     \
    extern "C" int ztAlmostEqual##S(const M *a, const M *b, T tol)                        \
    {                                                                                     \
        ZT_CHECK(a, M, 0);                                                                \
        ZT_CHECK(b, M, 0);                                                                \
        return a->almostEqual(*b, tol);                                                   \
    }                                                                                     \
    ZT_CAPI_UNARY(ztTranspose##S, M, transpose)                                           \
    ZT_CAPI_BINARY(ztMult##S, M, mult)                                                    \
    ZT_CAPI_BINARY(ztAdd##S, M, add)                                                      \
    ZT_CAPI_BINARY(ztSub##S, M, sub)                                                      \
    extern "C" void ztScale##S(M *dst, T s, const M *m)                                   \
    {                                                                                     \
        ZT_CHECK(dst, M);                                                                 \
        ZT_CHECK(m, M);                                                                   \
        dst->scale(s, *m);                                                                \
    }                                                                                     \
    ZT_CAPI_UNARY(ztPostMult##S, M, postMult)                                             \
    ZT_CAPI_UNARY(ztPreMult##S, M, preMult)                                               \
    extern "C" int ztInvertFull##S(M *dst, const M *src)                                  \
    {                                                                                     \
        ZT_CHECK(dst, M, 0);                                                              \
        ZT_CHECK(src, M, 0);                                                              \
        return dst->invertFull(*src);                                                     \
    }                                                                                     \
    ZT_CAPI_UNARY(ztInvertAff##S, M, invertAff)                                           \
    ZT_CAPI_UNARY(ztInvertOrtho##S, M, invertOrtho)                                       \
    ZT_CAPI_UNARY(ztInvertOrthoN##S, M, invertOrthoN)                                     \
    ZT_CAPI_UNARY(ztInvertIdent##S, M, invertIdent)                                       \
    extern "C" void ztPreTrans##S(M *dst, T x, T y, T z, const M *src)                    \
    {                                                                                     \
        ZT_CHECK(dst, M);                                                                 \
        ZT_CHECK(src, M);                                                                 \
        dst->preTrans(x, y, z, *src);                                                     \
    }                                                                                     \
    extern "C" void ztPostTrans##S(M *dst, const M *src, T x, T y, T z)                   \
    {                                                                                     \
        ZT_CHECK(dst, M);                                                                 \
        ZT_CHECK(src, M);                                                                 \
        dst->postTrans(*src, x, y, z);                                                    \
    }                                                                                     \
    extern "C" void ztPreRot##S(M *dst, T degrees, T x, T y, T z, const M *src)           \
    {                                                                                     \
        ZT_CHECK(dst, M);                                                                 \
        ZT_CHECK(src, M);                                                                 \
        dst->preRot(degrees, x, y, z, *src);                                              \
    }                                                                                     \
    extern "C" void ztPostRot##S(M *dst, const M *src, T degrees, T x, T y, T z)          \
    {                                                                                     \
        ZT_CHECK(dst, M);                                                                 \
        ZT_CHECK(src, M);                                                                 \
        dst->postRot(*src, degrees, x, y, z);                                             \
    }                                                                                     \
    extern "C" void ztPreScale##S(M *dst, T x, T y, T z, const M *src)                    \
    {                                                                                     \
        ZT_CHECK(dst, M);                                                                 \
        ZT_CHECK(src, M);                                                                 \
        dst->preScale(x, y, z, *src);                                                     \
    }                                                                                     \
    extern "C" void ztPostScale##S(M *dst, const M *src, T x, T y, T z)                   \
    {                                                                                     \
        ZT_CHECK(dst, M);                                                                 \
        ZT_CHECK(src, M);                                                                 \
        dst->postScale(*src, x, y, z);                                                    \
    }                                                                                     \

// Generates the whole C matrix interface, once in float and once in double, so a change to the
// macro alters both. S is pasted into the names, giving ztMakeRotMat and ztMakeRotMat4d. The
// suffixes keep the names uneven: the double row getter is ztGetMat4dRowVec3d, but its setter is
// ztSetMat4dRowVec3. A row or column index that matIndexFits() refuses leaves the matrix, or the
// caller's outputs, untouched. Column functions step through the rows: column 2 is mat[0][2] to
// mat[3][2]. Equality and full inversion answer 0 for a rejected pointer, the type query -1.
ZT_MAT_CAPI(Mat, ztMatrix, float, ztVec3, RowVec3, ColVec3, ColVec3)
ZT_MAT_CAPI(Mat4d, ztMatrix4d, double, ztVec3d, RowVec3d, ColVec3d, ColVec3d)
