/* ztVec4: 4-component vector in single precision (x, y, z, w).
 * A plain value: copied by value, no header. Compiles as C and as C++. */
#ifndef ZT_VEC4_H
#define ZT_VEC4_H

#include <ztMathTypes.h>
#include <ztVecBase.h>

#ifdef __cplusplus
/* Uses the same ztMatrix as the three-component float vector, so one matrix serves both types. The
   constructors are the class's whole contribution; anything that changed its size would break C
   callers, which lay the vector out as four floats. */
class ZTDLLEXPORT ztVec4 : public ztVec4Base<ztVec4, float, ztMatrix> {
public:
    ztVec4() = default;
    ztVec4(float x, float y, float z, float w) { this->set(x, y, z, w); }
};
#else
/* With 4-byte floats this is 16 bytes, but its alignment is still that of a float: code that needs
   16-byte alignment has to arrange it for itself. */
struct ztVec4 { float vec[4]; };
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztSetVec4(ztVec4 *dst, float x, float y, float z, float w);
extern ZTDLLEXPORT void ztCopyVec4(ztVec4 *dst, const ztVec4 *v);
extern ZTDLLEXPORT int ztEqualVec4(const ztVec4 *a, const ztVec4 *b);
extern ZTDLLEXPORT int ztAlmostEqualVec4(const ztVec4 *a, const ztVec4 *b, float tol);
extern ZTDLLEXPORT void ztNegateVec4(ztVec4 *dst, const ztVec4 *v);
extern ZTDLLEXPORT float ztDotVec4(const ztVec4 *a, const ztVec4 *b);
extern ZTDLLEXPORT void ztAddVec4(ztVec4 *dst, const ztVec4 *a, const ztVec4 *b);
extern ZTDLLEXPORT void ztSubVec4(ztVec4 *dst, const ztVec4 *a, const ztVec4 *b);
extern ZTDLLEXPORT void ztScaleVec4(ztVec4 *dst, float s, const ztVec4 *v);
/* The scalar sits between the two vectors and goes with b, whereas the combining function below
   puts a scalar before each vector. */
extern ZTDLLEXPORT void ztAddScaledVec4(ztVec4 *dst, const ztVec4 *a, float s, const ztVec4 *b);
extern ZTDLLEXPORT void ztCombineVec4(ztVec4 *dst, float s, const ztVec4 *a, float t, const ztVec4 *b);
extern ZTDLLEXPORT float ztSqrDistancePt4(const ztVec4 *a, const ztVec4 *b);
extern ZTDLLEXPORT float ztNormalizeVec4(ztVec4 *v);
extern ZTDLLEXPORT float ztLengthVec4(const ztVec4 *v);
extern ZTDLLEXPORT float ztDistancePt4(const ztVec4 *a, const ztVec4 *b);
extern ZTDLLEXPORT void ztXformVec4(ztVec4 *dst, const ztVec4 *v, const ztMatrix *m);

ZT_EXTERN_C_END

#endif /* ZT_VEC4_H */
