/* ztVec3d: 3-component vector in double precision (x, y, z).
 * A plain value: copied by value, no header. Compiles as C and as C++. */
#ifndef ZT_VEC3D_H
#define ZT_VEC3D_H

#include <ztMathTypes.h>
#include <ztVecBase.h>

#ifdef __cplusplus
/* Pairs double components with ztMatrix4d, where the single-precision class uses ztMatrix; the two
   precisions therefore do not mix in the transform functions. As the class has no members of its
   own, C and C++ callers can share pointers to it as long as the base holds just the three
   components. */
class ZTDLLEXPORT ztVec3d : public ztVec3Base<ztVec3d, double, ztMatrix4d> {
public:
    ztVec3d() = default;
    ztVec3d(double x, double y, double z) { this->set(x, y, z); }
};
#else
/* This declares the struct tag alone. The prototypes below write plain ztVec3d, so in C the
   typedef has to come from the headers included above. */
struct ztVec3d { double vec[3]; };
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztSetVec3d(ztVec3d *dst, double x, double y, double z);
extern ZTDLLEXPORT void ztCopyVec3d(ztVec3d *dst, const ztVec3d *v);
extern ZTDLLEXPORT int ztEqualVec3d(const ztVec3d *a, const ztVec3d *b);
/* tol has the component type, double, so a float tolerance is widened and keeps its float
   rounding. */
extern ZTDLLEXPORT int ztAlmostEqualVec3d(const ztVec3d *a, const ztVec3d *b, double tol);
extern ZTDLLEXPORT void ztNegateVec3d(ztVec3d *dst, const ztVec3d *v);
extern ZTDLLEXPORT double ztDotVec3d(const ztVec3d *a, const ztVec3d *b);
extern ZTDLLEXPORT void ztAddVec3d(ztVec3d *dst, const ztVec3d *a, const ztVec3d *b);
extern ZTDLLEXPORT void ztSubVec3d(ztVec3d *dst, const ztVec3d *a, const ztVec3d *b);
extern ZTDLLEXPORT void ztScaleVec3d(ztVec3d *dst, double s, const ztVec3d *v);
extern ZTDLLEXPORT void ztAddScaledVec3d(ztVec3d *dst, const ztVec3d *a, double s, const ztVec3d *b);
extern ZTDLLEXPORT void ztCombineVec3d(ztVec3d *dst, double s, const ztVec3d *a, double t, const ztVec3d *b);
extern ZTDLLEXPORT double ztSqrDistancePt3d(const ztVec3d *a, const ztVec3d *b);
extern ZTDLLEXPORT double ztNormalizeVec3d(ztVec3d *v);
extern ZTDLLEXPORT double ztLengthVec3d(const ztVec3d *v);
extern ZTDLLEXPORT double ztDistancePt3d(const ztVec3d *a, const ztVec3d *b);
extern ZTDLLEXPORT void ztCrossVec3d(ztVec3d *dst, const ztVec3d *a, const ztVec3d *b);
/* The matrix is passed by const pointer, so a declaration of ztMatrix4d is enough to compile these
   prototypes; its full definition is not needed here. */
extern ZTDLLEXPORT void ztXformVec3d(ztVec3d *dst, const ztVec3d *v, const ztMatrix4d *m);
extern ZTDLLEXPORT void ztXformPt3d(ztVec3d *dst, const ztVec3d *p, const ztMatrix4d *m);
extern ZTDLLEXPORT void ztFullXformPt3d(ztVec3d *dst, const ztVec3d *p, const ztMatrix4d *m);

ZT_EXTERN_C_END

#endif /* ZT_VEC3D_H */
