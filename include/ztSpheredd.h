/* ztSpheredd: a sphere with a double centre and radius (see
 * ztSphere.h). A plain value. Compiles as C and as C++. */
#ifndef ZT_SPHEREDD_H
#define ZT_SPHEREDD_H

#include <ztSphere.h>

#ifdef __cplusplus
/* Gives C and C++ one sphere type with double centre and radius. The class adds no members to the
   shared template, which supplies containment, bounding and transforms; C callers use the
   functions below, passing the sphere by pointer. Unlike ztSphere, it declares no segment
   intersection. */
class ZTDLLEXPORT ztSpheredd : public ztSphereBase<ztSpheredd, ztVec3d, double, ztMatrix4d> {};
#else
/* Must match the template's members in order and type, because both languages pass the same object
   by pointer. */
struct ztSpheredd {
    ztVec3d center;
    double radius;
};
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztMakeEmptySpheredd(ztSpheredd *sph);
extern ZTDLLEXPORT int ztSphereddContainsPt(const ztSpheredd *sph, const ztVec3d *p);
/* With sph of radius 5 at the origin and o of radius 1, o centred at x = 3 gives 7, at x = 5 gives
   3 and at x = 7 gives 0. */
extern ZTDLLEXPORT int ztSphereddContainsSpheredd(const ztSpheredd *sph, const ztSpheredd *o);
extern ZTDLLEXPORT int ztSphereddContainsCyl(const ztSpheredd *sph, const ztCylinder *c);
extern ZTDLLEXPORT int ztSphereddContainsBox(const ztSpheredd *sph, const ztBox *b);
extern ZTDLLEXPORT void ztOrthoXformSpheredd(ztSpheredd *dst, const ztSpheredd *src,
                                              const ztMatrix4d *m);

extern ZTDLLEXPORT void ztSphereddAroundPts(ztSpheredd *sph, const ztVec3d *pts, int n);
extern ZTDLLEXPORT void ztSphereddAroundSpheredds(ztSpheredd *sph, const ztSpheredd **spheres, int n);
extern ZTDLLEXPORT void ztSphereddAroundBoxes(ztSpheredd *sph, const ztBox **boxes, int n);
extern ZTDLLEXPORT void ztSphereddAroundCyls(ztSpheredd *sph, const ztCylinder **cyls, int n);
extern ZTDLLEXPORT void ztSphereddExtendByPt(ztSpheredd *sph, const ztVec3d *p);
extern ZTDLLEXPORT void ztSphereddExtendBySpheredd(ztSpheredd *sph, const ztSpheredd *s);
extern ZTDLLEXPORT void ztSphereddExtendByCyl(ztSpheredd *sph, const ztCylinder *c);

ZT_EXTERN_C_END

#endif /* ZT_SPHEREDD_H */
