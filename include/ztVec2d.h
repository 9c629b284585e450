/* ztVec2d: 2-component vector in double precision (x, y).
 * A plain value: copied by value, no header. Compiles as C and as C++. */
#ifndef ZT_VEC2D_H
#define ZT_VEC2D_H

#include <ztMathTypes.h>
#include <ztVecBase.h>

#ifdef __cplusplus
/* The base is instantiated for double, which makes this a type unrelated to the single-precision
   vector: a pointer to one cannot stand in for a pointer to the other. Keep data members and
   virtual functions out, since C code sees the plain array struct below. */
class ZTDLLEXPORT ztVec2d : public ztVec2Base<ztVec2d, double> {
public:
    ztVec2d() = default;
    /* Not explicit, so a braced pair such as {1.0, 2.0} converts to a ztVec2d argument. The values
       are stored through the base's set. */
    ztVec2d(double x, double y) { this->set(x, y); }
};
#else
struct ztVec2d { double vec[2]; };
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztSetVec2d(ztVec2d *dst, double x, double y);
extern ZTDLLEXPORT void ztCopyVec2d(ztVec2d *dst, const ztVec2d *v);
extern ZTDLLEXPORT int ztEqualVec2d(const ztVec2d *a, const ztVec2d *b);
extern ZTDLLEXPORT int ztAlmostEqualVec2d(const ztVec2d *a, const ztVec2d *b, double tol);
extern ZTDLLEXPORT void ztNegateVec2d(ztVec2d *dst, const ztVec2d *v);
extern ZTDLLEXPORT double ztDotVec2d(const ztVec2d *a, const ztVec2d *b);
extern ZTDLLEXPORT void ztAddVec2d(ztVec2d *dst, const ztVec2d *a, const ztVec2d *b);
extern ZTDLLEXPORT void ztSubVec2d(ztVec2d *dst, const ztVec2d *a, const ztVec2d *b);
extern ZTDLLEXPORT void ztScaleVec2d(ztVec2d *dst, double s, const ztVec2d *v);
extern ZTDLLEXPORT void ztAddScaledVec2d(ztVec2d *dst, const ztVec2d *a, double s, const ztVec2d *b);
/* Each scalar stands directly before the vector it belongs to: s with a, t with b. */
extern ZTDLLEXPORT void ztCombineVec2d(ztVec2d *dst, double s, const ztVec2d *a, double t, const ztVec2d *b);
extern ZTDLLEXPORT double ztSqrDistancePt2d(const ztVec2d *a, const ztVec2d *b);
extern ZTDLLEXPORT double ztNormalizeVec2d(ztVec2d *v);
extern ZTDLLEXPORT double ztLengthVec2d(const ztVec2d *v);
extern ZTDLLEXPORT double ztDistancePt2d(const ztVec2d *a, const ztVec2d *b);

ZT_EXTERN_C_END

#endif /* ZT_VEC2D_H */
