/* ztVec3: 3-component vector in single precision (x, y, z).
 * A plain value: copied by value, no header. Compiles as C and as C++. */
#ifndef ZT_VEC3_H
#define ZT_VEC3_H

#include <ztMathTypes.h>
#include <ztVecBase.h>

#ifdef __cplusplus
/* The third base argument is the matrix type this vector works with, here the single-precision
   ztMatrix, the same type the transform functions below take. The class adds constructors and no
   state, so its layout is the base's and has to stay equal to the C struct's. */
class ZTDLLEXPORT ztVec3 : public ztVec3Base<ztVec3, float, ztMatrix> {
public:
    ztVec3() = default;
    /* Double arguments in parentheses are converted to float without an error, losing precision
       beyond what a float holds. */
    ztVec3(float x, float y, float z) { this->set(x, y, z); }
};
#else
/* With 4-byte floats this takes 12 bytes, so element i of an array starts at byte 12 * i. */
struct ztVec3 { float vec[3]; };
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztSetVec3(ztVec3 *dst, float x, float y, float z);
extern ZTDLLEXPORT void ztCopyVec3(ztVec3 *dst, const ztVec3 *v);
extern ZTDLLEXPORT int ztEqualVec3(const ztVec3 *a, const ztVec3 *b);
extern ZTDLLEXPORT int ztAlmostEqualVec3(const ztVec3 *a, const ztVec3 *b, float tol);
extern ZTDLLEXPORT void ztNegateVec3(ztVec3 *dst, const ztVec3 *v);
extern ZTDLLEXPORT float ztDotVec3(const ztVec3 *a, const ztVec3 *b);
extern ZTDLLEXPORT void ztAddVec3(ztVec3 *dst, const ztVec3 *a, const ztVec3 *b);
extern ZTDLLEXPORT void ztSubVec3(ztVec3 *dst, const ztVec3 *a, const ztVec3 *b);
extern ZTDLLEXPORT void ztScaleVec3(ztVec3 *dst, float s, const ztVec3 *v);
extern ZTDLLEXPORT void ztAddScaledVec3(ztVec3 *dst, const ztVec3 *a, float s, const ztVec3 *b);
extern ZTDLLEXPORT void ztCombineVec3(ztVec3 *dst, float s, const ztVec3 *a, float t, const ztVec3 *b);
extern ZTDLLEXPORT float ztSqrDistancePt3(const ztVec3 *a, const ztVec3 *b);
extern ZTDLLEXPORT float ztNormalizeVec3(ztVec3 *v);
extern ZTDLLEXPORT float ztLengthVec3(const ztVec3 *v);
extern ZTDLLEXPORT float ztDistancePt3(const ztVec3 *a, const ztVec3 *b);
extern ZTDLLEXPORT void ztCrossVec3(ztVec3 *dst, const ztVec3 *a, const ztVec3 *b);
/* This function and the two point transforms after it have identical parameter types, so the
   compiler cannot notice when a direction is handed to a point transform or the reverse. */
extern ZTDLLEXPORT void ztXformVec3(ztVec3 *dst, const ztVec3 *v, const ztMatrix *m);
extern ZTDLLEXPORT void ztXformPt3(ztVec3 *dst, const ztVec3 *p, const ztMatrix *m);
extern ZTDLLEXPORT void ztFullXformPt3(ztVec3 *dst, const ztVec3 *p, const ztMatrix *m);

ZT_EXTERN_C_END

#endif /* ZT_VEC3_H */
