/* The common body of the 4x4 matrix value types ztMatrix and ztMatrix4d.
 * C++ only: the C view of each matrix is the plain struct in its own
 * header, with the same layout (16 elements, row-major, nothing else). */
#ifndef ZT_MATBASE_H
#define ZT_MATBASE_H

#include <ztBase.h>
#include <ztTolerance.h>

/* Classification bits answered by getMatType; 0 is the identity. */
#define ZTMTX_TRANSLATE   0x01
#define ZTMTX_ROTATE      0x02
#define ZTMTX_SCALE       0x04
#define ZTMTX_NONORTHO    0x08
#define ZTMTX_PROJECTIVE  0x10
#define ZTMTX_HOMOGENEOUS 0x20
#define ZTMTX_MIRROR      0x40

#ifdef __cplusplus

#include <stdio.h>

/* Row-major, element [row][column]; points are row vectors multiplied on
 * the left (p' = p M), rows 0-2 are the images of the axes, row 3 the
 * translation. A product a b applies a first. This memory layout is what
 * OpenGL reads as its column-major matrix, so it loads unchanged.
 * D is the concrete matrix class, T its element, V the 3-vector of the
 * same precision. Angles are in degrees. */
template <class D, class T, class V> class ztMatBase {
public:
    T mat[4][4];

    ztMatBase() = default;
    constexpr ztMatBase(T a00, T a01, T a02, T a03, T a10, T a11, T a12, T a13,
                        T a20, T a21, T a22, T a23, T a30, T a31, T a32, T a33)
        : mat{{a00, a01, a02, a03}, {a10, a11, a12, a13},
              {a20, a21, a22, a23}, {a30, a31, a32, a33}}
    {
    }

    T *operator[](int i) { return mat[i]; }
    const T *operator[](int i) const { return mat[i]; }

    void copy(const D &m) { *this = m; }
    /* 1 when all 16 elements are exactly equal, else 0. */
    int equal(const D &m) const;
    /* 1 when every element lies within [m - tol, m + tol], else 0. */
    int almostEqual(const D &m, T tol) const;
    int operator==(const D &m) const { return equal(m); }
    int operator!=(const D &m) const { return !equal(m); }

    void makeIdent();
    void makeTrans(T x, T y, T z);
    void makeScale(T x, T y, T z);
    /* Roll about Y, then pitch about X, then heading about Z. */
    void makeEuler(T h, T p, T r);
    void makeRot(T degrees, T x, T y, T z);
    /* Rotation turning the unit vector from onto the unit vector to. */
    void makeVecRotVec(const V &from, const V &to);

    /* Elements [i][0..2] of a row / [0..2][j] of a column. An index
     * outside 0..3 is refused with a warning: nothing is read or written. */
    void getRow(int i, V &v) const;
    void setRow(int i, const V &v);
    void getCol(int j, V &v) const;
    void setCol(int j, const V &v);

    void scale(T s, const D &m);
    void add(const D &a, const D &b);
    void sub(const D &a, const D &b);
    D &operator*=(T s);
    D &operator+=(const D &m);
    D &operator-=(const D &m);
    /* Multiplies every element by 1 / s. */
    D &operator/=(T s);

    void transpose(const D &m);
    /* this = a b; this may be a or b. */
    void mult(const D &a, const D &b);
    /* this = this m */
    void postMult(const D &m);
    /* this = m this */
    void preMult(const D &m);
    void preTrans(T x, T y, T z, const D &m);
    void postTrans(const D &m, T x, T y, T z);
    void preRot(T degrees, T x, T y, T z, const D &m);
    void postRot(const D &m, T degrees, T x, T y, T z);
    void preScale(T x, T y, T z, const D &m);
    void postScale(const D &m, T x, T y, T z);

    /* The ZTMTX_* bits, each tested against the epsilon tolerance. */
    int getMatType() const;

    /* General inverse; answers 1, or 0 and the identity when singular. */
    int invertFull(const D &m);
    /* Affine inverse (column 3 taken as 0 0 0 1). */
    void invertAff(const D &m);
    /* Inverse of a rotation with uniform scale. */
    void invertOrtho(const D &m);
    /* Inverse of a rotation with translation. */
    void invertOrthoN(const D &m);
    /* The identity, whatever m is. */
    void invertIdent(const D &m);

    /* Writes a header and the four rows to file (stderr when NULL);
     * the two unsigned values are not used. Answers 1. */
    int print(unsigned which, unsigned verbose, const char *prefix, FILE *file) const;

protected:
    D &self() { return static_cast<D &>(*this); }
    const D &self() const { return static_cast<const D &>(*this); }
};

#endif /* __cplusplus */

#endif /* ZT_MATBASE_H */
