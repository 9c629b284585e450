/* ztQuatd: quaternion in double precision (x, y, z, then the scalar w),
 * a ztVec4d with the quaternion operations. A plain value: copied by
 * value, no header. Compiles as C and as C++. */
#ifndef ZT_QUATD_H
#define ZT_QUATD_H

#include <ztMathTypes.h>
#include <ztQuatBase.h>
#include <ztVec4d.h>

#ifdef __cplusplus
class ZTDLLEXPORT ztQuatd : public ztQuatBase<ztQuatd, double, ztVec4d> {
public:
    ztQuatd() = default;
    ztQuatd(double x, double y, double z, double w) : ztQuatBase<ztQuatd, double, ztVec4d>(x, y, z, w) {}
};
#else
struct ztQuatd { double vec[4]; };
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztGetQuatdRot(const ztQuatd *q, double *degrees, double *x, double *y, double *z);
extern ZTDLLEXPORT void ztMakeRotQuatd(ztQuatd *dst, double degrees, double x, double y, double z);
/* dst = (-x, -y, -z, w) */
extern ZTDLLEXPORT void ztConjQuatd(ztQuatd *dst, const ztQuatd *q);
/* The squared norm x^2 + y^2 + z^2 + w^2 (no square root). */
extern ZTDLLEXPORT double ztLengthQuatd(const ztQuatd *q);
extern ZTDLLEXPORT void ztMultQuatd(ztQuatd *dst, const ztQuatd *a, const ztQuatd *b);
extern ZTDLLEXPORT void ztDivQuatd(ztQuatd *dst, const ztQuatd *a, const ztQuatd *b);
extern ZTDLLEXPORT void ztInvertQuatd(ztQuatd *dst, const ztQuatd *q);
extern ZTDLLEXPORT void ztExpQuatd(ztQuatd *dst, const ztQuatd *q);
extern ZTDLLEXPORT void ztLogQuatd(ztQuatd *dst, const ztQuatd *q);
extern ZTDLLEXPORT void ztSlerpQuatd(ztQuatd *dst, double t, const ztQuatd *a, const ztQuatd *b);
extern ZTDLLEXPORT void ztSquadQuatd(ztQuatd *dst, double t, const ztQuatd *a, const ztQuatd *b,
                                     const ztQuatd *c, const ztQuatd *d);
extern ZTDLLEXPORT void ztQuatdMeanTangent(ztQuatd *dst, const ztQuatd *a, const ztQuatd *b,
                                           const ztQuatd *c);
extern ZTDLLEXPORT void ztMakeQuatMat4d(ztMatrix4d *m, const ztQuatd *q);
extern ZTDLLEXPORT void ztGetOrthoMat4dQuatd(const ztMatrix4d *m, ztQuatd *q);

ZT_EXTERN_C_END

#endif /* ZT_QUATD_H */
