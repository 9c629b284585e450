/* ztVec2: 2-component vector in single precision (x, y).
 * A plain value: copied by value, no header. Compiles as C and as C++. */
#ifndef ZT_VEC2_H
#define ZT_VEC2_H

#include <ztMathTypes.h>
#include <ztVecBase.h>

#ifdef __cplusplus
/* Storage and operations come from ztVec2Base, which receives this class as its first argument so
   that its code can name the derived type. Constructors are all that is added here: a data member
   or virtual function would break the match with the C struct below. */
class ZTDLLEXPORT ztVec2 : public ztVec2Base<ztVec2, float> {
public:
    /* Needed because the two-argument constructor suppresses the implicit default one; without
       this line, arrays of ztVec2 would not compile. */
    ztVec2() = default;
    ztVec2(float x, float y) { this->set(x, y); }
};
#else
struct ztVec2 { float vec[2]; };
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztSetVec2(ztVec2 *dst, float x, float y);
extern ZTDLLEXPORT void ztCopyVec2(ztVec2 *dst, const ztVec2 *v);
extern ZTDLLEXPORT int ztEqualVec2(const ztVec2 *a, const ztVec2 *b);
extern ZTDLLEXPORT int ztAlmostEqualVec2(const ztVec2 *a, const ztVec2 *b, float tol);
extern ZTDLLEXPORT void ztNegateVec2(ztVec2 *dst, const ztVec2 *v);
extern ZTDLLEXPORT float ztDotVec2(const ztVec2 *a, const ztVec2 *b);
extern ZTDLLEXPORT void ztAddVec2(ztVec2 *dst, const ztVec2 *a, const ztVec2 *b);
extern ZTDLLEXPORT void ztSubVec2(ztVec2 *dst, const ztVec2 *a, const ztVec2 *b);
extern ZTDLLEXPORT void ztScaleVec2(ztVec2 *dst, float s, const ztVec2 *v);
extern ZTDLLEXPORT void ztAddScaledVec2(ztVec2 *dst, const ztVec2 *a, float s, const ztVec2 *b);
extern ZTDLLEXPORT void ztCombineVec2(ztVec2 *dst, float s, const ztVec2 *a, float t, const ztVec2 *b);
extern ZTDLLEXPORT float ztSqrDistancePt2(const ztVec2 *a, const ztVec2 *b);
/* No separate destination: v is the sole argument and is not const, so a caller that still needs
   the old value copies it first. */
extern ZTDLLEXPORT float ztNormalizeVec2(ztVec2 *v);
extern ZTDLLEXPORT float ztLengthVec2(const ztVec2 *v);
extern ZTDLLEXPORT float ztDistancePt2(const ztVec2 *a, const ztVec2 *b);

ZT_EXTERN_C_END

#endif /* ZT_VEC2_H */
