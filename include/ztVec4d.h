/* ztVec4d: 4-component vector in double precision (x, y, z, w).
 * A plain value: copied by value, no header. Compiles as C and as C++. */
#ifndef ZT_VEC4D_H
#define ZT_VEC4D_H

#include <ztMathTypes.h>
#include <ztVecBase.h>

#ifdef __cplusplus
/* Passing the class itself to the base lets the inherited operators return ztVec4d and reach it by
   static_cast, with no virtual table. The matrix argument fixes the precision xform works in. */
class ZTDLLEXPORT ztVec4d : public ztVec4Base<ztVec4d, double, ztMatrix4d> {
public:
    /* Leaves the components unset in a plain declaration such as ztVec4d r; the base operators
       declare their result that way and then fill all four. ztVec4d r{} gives zeros instead. */
    ztVec4d() = default;
    ztVec4d(double x, double y, double z, double w) { this->set(x, y, z, w); }
};
#else
/* Must keep the layout of the C++ class, four doubles and nothing else, because the functions
   below pass pointers to either form across the language boundary. */
struct ztVec4d { double vec[4]; };
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztSetVec4d(ztVec4d *dst, double x, double y, double z, double w);
extern ZTDLLEXPORT void ztCopyVec4d(ztVec4d *dst, const ztVec4d *v);
extern ZTDLLEXPORT int ztEqualVec4d(const ztVec4d *a, const ztVec4d *b);
extern ZTDLLEXPORT int ztAlmostEqualVec4d(const ztVec4d *a, const ztVec4d *b, double tol);
extern ZTDLLEXPORT void ztNegateVec4d(ztVec4d *dst, const ztVec4d *v);
extern ZTDLLEXPORT double ztDotVec4d(const ztVec4d *a, const ztVec4d *b);
extern ZTDLLEXPORT void ztAddVec4d(ztVec4d *dst, const ztVec4d *a, const ztVec4d *b);
extern ZTDLLEXPORT void ztSubVec4d(ztVec4d *dst, const ztVec4d *a, const ztVec4d *b);
extern ZTDLLEXPORT void ztScaleVec4d(ztVec4d *dst, double s, const ztVec4d *v);
extern ZTDLLEXPORT void ztAddScaledVec4d(ztVec4d *dst, const ztVec4d *a, double s, const ztVec4d *b);
extern ZTDLLEXPORT void ztCombineVec4d(ztVec4d *dst, double s, const ztVec4d *a, double t, const ztVec4d *b);
extern ZTDLLEXPORT double ztSqrDistancePt4d(const ztVec4d *a, const ztVec4d *b);
extern ZTDLLEXPORT double ztNormalizeVec4d(ztVec4d *v);
extern ZTDLLEXPORT double ztLengthVec4d(const ztVec4d *v);
extern ZTDLLEXPORT double ztDistancePt4d(const ztVec4d *a, const ztVec4d *b);
extern ZTDLLEXPORT void ztXformVec4d(ztVec4d *dst, const ztVec4d *v, const ztMatrix4d *m);

ZT_EXTERN_C_END

#endif /* ZT_VEC4D_H */
