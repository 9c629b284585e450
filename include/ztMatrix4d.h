/* ztMatrix4d: 4x4 transformation matrix in double precision, row-major with
 * row vectors (see ztMatBase.h). A plain value. Compiles as C and as C++. */
#ifndef ZT_MATRIX4D_H
#define ZT_MATRIX4D_H

#include <ztMathTypes.h>
#include <ztMatBase.h>
#include <ztVec3d.h>

#ifdef __cplusplus
/* Double-precision matrix value built by handing itself, its element type and its vector type to
   ztMatBase, which supplies the shared matrix operations. Only the conversions that need the
   double quaternion and coordinate types are declared here, and the C functions below work on the
   same object through pointers. */
class ZTDLLEXPORT ztMatrix4d : public ztMatBase<ztMatrix4d, double, ztVec3d> {
public:
    /* Inheriting the base's constructors does not bring in its default constructor, so it is
       declared separately. */
    ztMatrix4d() = default;
    using ztMatBase<ztMatrix4d, double, ztVec3d>::ztMatBase;

    /* The double forms of ztMatrix's quaternion and coordinate
     * conversions. */
    void makeQuat(const ztQuatd &q);
    /* The orthonormal condition of the float form applies here too: a matrix scaled by 2 does not
       qualify. */
    void getOrthoQuat(ztQuatd &q) const;
    /* With row vectors the translation sits in row 3, so a position of (5, 0, 0) puts 5 in
       mat[3][0]. */
    void makeCoordd(const ztCoordd *c);
    void getOrthoCoordd(ztCoordd *c) const;
};
#else
/* C callers see the bare 16 doubles, so the C++ class must keep this layout: a virtual function or
   another data member would break it. */
struct ztMatrix4d { double mat[4][4]; };
#endif

/* C linkage rules out overloading, hence names distinct from the float functions. */
ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztSetMat4d(ztMatrix4d *dst, double m[4][4]);
extern ZTDLLEXPORT int ztGetMat4dType(const ztMatrix4d *m);
extern ZTDLLEXPORT void ztSetMat4dRowVec3(ztMatrix4d *m, int row, const ztVec3d *v);
extern ZTDLLEXPORT void ztSetMat4dRow(ztMatrix4d *m, int row, double x, double y, double z, double w);
extern ZTDLLEXPORT void ztGetMat4dRowVec3d(const ztMatrix4d *m, int row, ztVec3d *v);
extern ZTDLLEXPORT void ztGetMat4dRow(const ztMatrix4d *m, int row, double *x, double *y, double *z, double *w);
extern ZTDLLEXPORT void ztSetMat4dColVec3d(ztMatrix4d *m, int col, const ztVec3d *v);
extern ZTDLLEXPORT void ztSetMat4dCol(ztMatrix4d *m, int col, double x, double y, double z, double w);
extern ZTDLLEXPORT void ztGetMat4dColVec3d(const ztMatrix4d *m, int col, ztVec3d *v);
extern ZTDLLEXPORT void ztGetMat4dCol(const ztMatrix4d *m, int col, double *x, double *y, double *z, double *w);
extern ZTDLLEXPORT void ztMakeIdentMat4d(ztMatrix4d *m);
extern ZTDLLEXPORT void ztMakeEulerMat4d(ztMatrix4d *m, double h, double p, double r);
extern ZTDLLEXPORT void ztMakeRotMat4d(ztMatrix4d *m, double degrees, double x, double y, double z);
extern ZTDLLEXPORT void ztMakeTransMat4d(ztMatrix4d *m, double x, double y, double z);
extern ZTDLLEXPORT void ztMakeScaleMat4d(ztMatrix4d *m, double x, double y, double z);
extern ZTDLLEXPORT void ztMakeVecRotVecMat4d(ztMatrix4d *m, const ztVec3d *from, const ztVec3d *to);
extern ZTDLLEXPORT void ztCopyMat4d(ztMatrix4d *dst, const ztMatrix4d *src);
extern ZTDLLEXPORT int ztEqualMat4d(const ztMatrix4d *a, const ztMatrix4d *b);
extern ZTDLLEXPORT int ztAlmostEqualMat4d(const ztMatrix4d *a, const ztMatrix4d *b, double tol);
extern ZTDLLEXPORT void ztTransposeMat4d(ztMatrix4d *dst, const ztMatrix4d *src);
/* With row vectors, the product a * b applies a first, then b. */
extern ZTDLLEXPORT void ztMultMat4d(ztMatrix4d *dst, const ztMatrix4d *a, const ztMatrix4d *b);
extern ZTDLLEXPORT void ztAddMat4d(ztMatrix4d *dst, const ztMatrix4d *a, const ztMatrix4d *b);
extern ZTDLLEXPORT void ztSubMat4d(ztMatrix4d *dst, const ztMatrix4d *a, const ztMatrix4d *b);
extern ZTDLLEXPORT void ztScaleMat4d(ztMatrix4d *dst, double s, const ztMatrix4d *m);
extern ZTDLLEXPORT void ztPostMultMat4d(ztMatrix4d *m, const ztMatrix4d *b);
extern ZTDLLEXPORT void ztPreMultMat4d(ztMatrix4d *m, const ztMatrix4d *a);
/* Returns a result because a general matrix can be singular, for instance with a zero scale on one
   axis. */
extern ZTDLLEXPORT int ztInvertFullMat4d(ztMatrix4d *dst, const ztMatrix4d *src);
extern ZTDLLEXPORT void ztInvertAffMat4d(ztMatrix4d *dst, const ztMatrix4d *src);
extern ZTDLLEXPORT void ztInvertOrthoMat4d(ztMatrix4d *dst, const ztMatrix4d *src);
extern ZTDLLEXPORT void ztInvertOrthoNMat4d(ztMatrix4d *dst, const ztMatrix4d *src);
extern ZTDLLEXPORT void ztInvertIdentMat4d(ztMatrix4d *dst, const ztMatrix4d *src);
/* The place of src in the arguments mirrors the product. If src scales by 2, pre-translating by
   (1, 0, 0) sends the origin to 2, post-translating to 1. */
extern ZTDLLEXPORT void ztPreTransMat4d(ztMatrix4d *dst, double x, double y, double z, const ztMatrix4d *src);
extern ZTDLLEXPORT void ztPostTransMat4d(ztMatrix4d *dst, const ztMatrix4d *src, double x, double y, double z);
extern ZTDLLEXPORT void ztPreRotMat4d(ztMatrix4d *dst, double degrees, double x, double y, double z, const ztMatrix4d *src);
extern ZTDLLEXPORT void ztPostRotMat4d(ztMatrix4d *dst, const ztMatrix4d *src, double degrees, double x, double y, double z);
extern ZTDLLEXPORT void ztPreScaleMat4d(ztMatrix4d *dst, double x, double y, double z, const ztMatrix4d *src);
/* Post-scaling also scales the translation: 5 in row 3 becomes 10 under a scale of 2, while
   pre-scaling leaves it at 5. */
extern ZTDLLEXPORT void ztPostScaleMat4d(ztMatrix4d *dst, const ztMatrix4d *src, double x, double y, double z);

ZT_EXTERN_C_END

#endif /* ZT_MATRIX4D_H */
