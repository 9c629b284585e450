// The flat C interface of the matrices: destination first, no argument
// checks, each a one-line forward to the method.
#include <ztMatrix.h>
#include <ztMatrix4d.h>

#include <cstring>

// S is the name part (Mat, Mat4d), M the class, T the element, V the
// 3-vector; GR, SC and GC are the vector suffixes of the row and column
// accessors, which differ between the two precisions.
#define ZT_MAT_CAPI(S, M, T, V, GR, SC, GC)                                              \
    extern "C" void ztSet##S(M *dst, T m[4][4]) { memcpy(dst->mat, m, sizeof dst->mat); } \
    extern "C" int ztGet##S##Type(const M *m) { return m->getMatType(); }                 \
    extern "C" void ztSet##S##RowVec3(M *m, int row, const V *v) { m->setRow(row, *v); }  \
    extern "C" void ztSet##S##Row(M *m, int row, T x, T y, T z, T w)                      \
    {                                                                                     \
        T *r = m->mat[row];                                                               \
        r[0] = x, r[1] = y, r[2] = z, r[3] = w;                                           \
    }                                                                                     \
    extern "C" void ztGet##S##GR(const M *m, int row, V *v) { m->getRow(row, *v); }       \
    extern "C" void ztGet##S##Row(const M *m, int row, T *x, T *y, T *z, T *w)            \
    {                                                                                     \
        const T *r = m->mat[row];                                                         \
        *x = r[0], *y = r[1], *z = r[2], *w = r[3];                                       \
    }                                                                                     \
    extern "C" void ztSet##S##SC(M *m, int col, const V *v) { m->setCol(col, *v); }       \
    extern "C" void ztSet##S##Col(M *m, int col, T x, T y, T z, T w)                      \
    {                                                                                     \
        m->mat[0][col] = x, m->mat[1][col] = y, m->mat[2][col] = z, m->mat[3][col] = w;   \
    }                                                                                     \
    extern "C" void ztGet##S##GC(const M *m, int col, V *v) { m->getCol(col, *v); }       \
    extern "C" void ztGet##S##Col(const M *m, int col, T *x, T *y, T *z, T *w)            \
    {                                                                                     \
        *x = m->mat[0][col], *y = m->mat[1][col], *z = m->mat[2][col], *w = m->mat[3][col]; \
    }                                                                                     \
    extern "C" void ztMakeIdent##S(M *m) { m->makeIdent(); }                              \
    extern "C" void ztMakeEuler##S(M *m, T h, T p, T r) { m->makeEuler(h, p, r); }        \
    extern "C" void ztMakeRot##S(M *m, T degrees, T x, T y, T z)                          \
    {                                                                                     \
        m->makeRot(degrees, x, y, z);                                                     \
    }                                                                                     \
    extern "C" void ztMakeTrans##S(M *m, T x, T y, T z) { m->makeTrans(x, y, z); }        \
    extern "C" void ztMakeScale##S(M *m, T x, T y, T z) { m->makeScale(x, y, z); }        \
    extern "C" void ztMakeVecRotVec##S(M *m, const V *from, const V *to)                  \
    {                                                                                     \
        m->makeVecRotVec(*from, *to);                                                     \
    }                                                                                     \
    extern "C" void ztCopy##S(M *dst, const M *src) { dst->copy(*src); }                  \
    extern "C" int ztEqual##S(const M *a, const M *b) { return a->equal(*b); }            \
    extern "C" int ztAlmostEqual##S(const M *a, const M *b, T tol)                        \
    {                                                                                     \
        return a->almostEqual(*b, tol);                                                   \
    }                                                                                     \
    extern "C" void ztTranspose##S(M *dst, const M *src) { dst->transpose(*src); }        \
    extern "C" void ztMult##S(M *dst, const M *a, const M *b) { dst->mult(*a, *b); }      \
    extern "C" void ztAdd##S(M *dst, const M *a, const M *b) { dst->add(*a, *b); }        \
    extern "C" void ztSub##S(M *dst, const M *a, const M *b) { dst->sub(*a, *b); }        \
    extern "C" void ztScale##S(M *dst, T s, const M *m) { dst->scale(s, *m); }            \
    extern "C" void ztPostMult##S(M *m, const M *b) { m->postMult(*b); }                  \
    extern "C" void ztPreMult##S(M *m, const M *a) { m->preMult(*a); }                    \
    extern "C" int ztInvertFull##S(M *dst, const M *src) { return dst->invertFull(*src); } \
    extern "C" void ztInvertAff##S(M *dst, const M *src) { dst->invertAff(*src); }        \
    extern "C" void ztInvertOrtho##S(M *dst, const M *src) { dst->invertOrtho(*src); }    \
    extern "C" void ztInvertOrthoN##S(M *dst, const M *src) { dst->invertOrthoN(*src); }  \
    extern "C" void ztInvertIdent##S(M *dst, const M *src) { dst->invertIdent(*src); }    \
    extern "C" void ztPreTrans##S(M *dst, T x, T y, T z, const M *src)                    \
    {                                                                                     \
        dst->preTrans(x, y, z, *src);                                                     \
    }                                                                                     \
    extern "C" void ztPostTrans##S(M *dst, const M *src, T x, T y, T z)                   \
    {                                                                                     \
        dst->postTrans(*src, x, y, z);                                                    \
    }                                                                                     \
    extern "C" void ztPreRot##S(M *dst, T degrees, T x, T y, T z, const M *src)           \
    {                                                                                     \
        dst->preRot(degrees, x, y, z, *src);                                              \
    }                                                                                     \
    extern "C" void ztPostRot##S(M *dst, const M *src, T degrees, T x, T y, T z)          \
    {                                                                                     \
        dst->postRot(*src, degrees, x, y, z);                                             \
    }                                                                                     \
    extern "C" void ztPreScale##S(M *dst, T x, T y, T z, const M *src)                    \
    {                                                                                     \
        dst->preScale(x, y, z, *src);                                                     \
    }                                                                                     \
    extern "C" void ztPostScale##S(M *dst, const M *src, T x, T y, T z)                   \
    {                                                                                     \
        dst->postScale(*src, x, y, z);                                                    \
    }

ZT_MAT_CAPI(Mat, ztMatrix, float, ztVec3, RowVec3, ColVec3, ColVec3)
ZT_MAT_CAPI(Mat4d, ztMatrix4d, double, ztVec3d, RowVec3d, ColVec3d, ColVec3d)
