/* ztMatrix: 4x4 transformation matrix in single precision, row-major with
 * row vectors (see ztMatBase.h). A plain value. Compiles as C and as C++. */
#ifndef ZT_MATRIX_H
#define ZT_MATRIX_H

#include <ztMathTypes.h>
#include <ztMatBase.h>
#include <ztVec3.h>

#ifdef __cplusplus
class ZTDLLEXPORT ztMatrix : public ztMatBase<ztMatrix, float, ztVec3> {
public:
    ztMatrix() = default;
    using ztMatBase<ztMatrix, float, ztVec3>::ztMatBase;

    /* this = the rotation matrix of q (any length; a zero q gives the
     * identity). */
    void makeQuat(const ztQuat &q);
    /* q = the unit quaternion of the upper 3x3, which should be
     * orthonormal. */
    void getOrthoQuat(ztQuat &q) const;
    /* this = the orientation of c with its position in row 3. */
    void makeCoord(const ztCoord *c);
    /* c = the position and heading, pitch, roll of this orthonormal
     * matrix. */
    void getOrthoCoord(ztCoord *c) const;
};
#else
struct ztMatrix { float mat[4][4]; };
#endif

ZT_EXTERN_C_BEGIN

/* The identity matrix, for callers that keep a pointer to "no transform". */
extern ZTDLLEXPORT const ztMatrix ztIdentMat;

extern ZTDLLEXPORT void ztSetMat(ztMatrix *dst, float m[4][4]);
extern ZTDLLEXPORT int ztGetMatType(const ztMatrix *m);
extern ZTDLLEXPORT void ztSetMatRowVec3(ztMatrix *m, int row, const ztVec3 *v);
extern ZTDLLEXPORT void ztSetMatRow(ztMatrix *m, int row, float x, float y, float z, float w);
extern ZTDLLEXPORT void ztGetMatRowVec3(const ztMatrix *m, int row, ztVec3 *v);
extern ZTDLLEXPORT void ztGetMatRow(const ztMatrix *m, int row, float *x, float *y, float *z, float *w);
extern ZTDLLEXPORT void ztSetMatColVec3(ztMatrix *m, int col, const ztVec3 *v);
extern ZTDLLEXPORT void ztSetMatCol(ztMatrix *m, int col, float x, float y, float z, float w);
extern ZTDLLEXPORT void ztGetMatColVec3(const ztMatrix *m, int col, ztVec3 *v);
extern ZTDLLEXPORT void ztGetMatCol(const ztMatrix *m, int col, float *x, float *y, float *z, float *w);
extern ZTDLLEXPORT void ztMakeIdentMat(ztMatrix *m);
extern ZTDLLEXPORT void ztMakeEulerMat(ztMatrix *m, float h, float p, float r);
extern ZTDLLEXPORT void ztMakeRotMat(ztMatrix *m, float degrees, float x, float y, float z);
extern ZTDLLEXPORT void ztMakeTransMat(ztMatrix *m, float x, float y, float z);
extern ZTDLLEXPORT void ztMakeScaleMat(ztMatrix *m, float x, float y, float z);
extern ZTDLLEXPORT void ztMakeVecRotVecMat(ztMatrix *m, const ztVec3 *from, const ztVec3 *to);
extern ZTDLLEXPORT void ztCopyMat(ztMatrix *dst, const ztMatrix *src);
extern ZTDLLEXPORT int ztEqualMat(const ztMatrix *a, const ztMatrix *b);
extern ZTDLLEXPORT int ztAlmostEqualMat(const ztMatrix *a, const ztMatrix *b, float tol);
extern ZTDLLEXPORT void ztTransposeMat(ztMatrix *dst, const ztMatrix *src);
extern ZTDLLEXPORT void ztMultMat(ztMatrix *dst, const ztMatrix *a, const ztMatrix *b);
extern ZTDLLEXPORT void ztAddMat(ztMatrix *dst, const ztMatrix *a, const ztMatrix *b);
extern ZTDLLEXPORT void ztSubMat(ztMatrix *dst, const ztMatrix *a, const ztMatrix *b);
extern ZTDLLEXPORT void ztScaleMat(ztMatrix *dst, float s, const ztMatrix *m);
extern ZTDLLEXPORT void ztPostMultMat(ztMatrix *m, const ztMatrix *b);
extern ZTDLLEXPORT void ztPreMultMat(ztMatrix *m, const ztMatrix *a);
extern ZTDLLEXPORT int ztInvertFullMat(ztMatrix *dst, const ztMatrix *src);
extern ZTDLLEXPORT void ztInvertAffMat(ztMatrix *dst, const ztMatrix *src);
extern ZTDLLEXPORT void ztInvertOrthoMat(ztMatrix *dst, const ztMatrix *src);
extern ZTDLLEXPORT void ztInvertOrthoNMat(ztMatrix *dst, const ztMatrix *src);
extern ZTDLLEXPORT void ztInvertIdentMat(ztMatrix *dst, const ztMatrix *src);
extern ZTDLLEXPORT void ztPreTransMat(ztMatrix *dst, float x, float y, float z, const ztMatrix *src);
extern ZTDLLEXPORT void ztPostTransMat(ztMatrix *dst, const ztMatrix *src, float x, float y, float z);
extern ZTDLLEXPORT void ztPreRotMat(ztMatrix *dst, float degrees, float x, float y, float z, const ztMatrix *src);
extern ZTDLLEXPORT void ztPostRotMat(ztMatrix *dst, const ztMatrix *src, float degrees, float x, float y, float z);
extern ZTDLLEXPORT void ztPreScaleMat(ztMatrix *dst, float x, float y, float z, const ztMatrix *src);
extern ZTDLLEXPORT void ztPostScaleMat(ztMatrix *dst, const ztMatrix *src, float x, float y, float z);

ZT_EXTERN_C_END

#endif /* ZT_MATRIX_H */
