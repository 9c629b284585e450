/* ztQuat: quaternion in single precision (x, y, z, then the scalar w),
 * a ztVec4 with the quaternion operations. A plain value: copied by
 * value, no header. Compiles as C and as C++. */
#ifndef ZT_QUAT_H
#define ZT_QUAT_H

#include <ztMathTypes.h>
#include <ztQuatBase.h>
#include <ztVec4.h>

#ifdef __cplusplus
class ZTDLLEXPORT ztQuat : public ztQuatBase<ztQuat, float, ztVec4> {
public:
    ztQuat() = default;
    ztQuat(float x, float y, float z, float w) : ztQuatBase<ztQuat, float, ztVec4>(x, y, z, w) {}
};
#else
struct ztQuat { float vec[4]; };
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztGetQuatRot(const ztQuat *q, float *degrees, float *x, float *y, float *z);
extern ZTDLLEXPORT void ztMakeRotQuat(ztQuat *dst, float degrees, float x, float y, float z);
/* dst = (-x, -y, -z, w) */
extern ZTDLLEXPORT void ztConjQuat(ztQuat *dst, const ztQuat *q);
/* The squared norm x^2 + y^2 + z^2 + w^2 (no square root). */
extern ZTDLLEXPORT float ztLengthQuat(const ztQuat *q);
extern ZTDLLEXPORT void ztMultQuat(ztQuat *dst, const ztQuat *a, const ztQuat *b);
extern ZTDLLEXPORT void ztDivQuat(ztQuat *dst, const ztQuat *a, const ztQuat *b);
extern ZTDLLEXPORT void ztInvertQuat(ztQuat *dst, const ztQuat *q);
extern ZTDLLEXPORT void ztExpQuat(ztQuat *dst, const ztQuat *q);
extern ZTDLLEXPORT void ztLogQuat(ztQuat *dst, const ztQuat *q);
extern ZTDLLEXPORT void ztSlerpQuat(ztQuat *dst, float t, const ztQuat *a, const ztQuat *b);
extern ZTDLLEXPORT void ztSquadQuat(ztQuat *dst, float t, const ztQuat *a, const ztQuat *b,
                                    const ztQuat *c, const ztQuat *d);
extern ZTDLLEXPORT void ztQuatMeanTangent(ztQuat *dst, const ztQuat *a, const ztQuat *b,
                                          const ztQuat *c);
extern ZTDLLEXPORT void ztMakeQuatMat(ztMatrix *m, const ztQuat *q);
extern ZTDLLEXPORT void ztGetOrthoMatQuat(const ztMatrix *m, ztQuat *q);

ZT_EXTERN_C_END

#endif /* ZT_QUAT_H */
