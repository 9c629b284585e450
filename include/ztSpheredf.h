/* ztSpheredf: a sphere with a double centre, float radius (see
 * ztSphere.h). A plain value. Compiles as C and as C++. */
#ifndef ZT_SPHEREDF_H
#define ZT_SPHEREDF_H

#include <ztSphere.h>

#ifdef __cplusplus
class ZTDLLEXPORT ztSpheredf : public ztSphereBase<ztSpheredf, ztVec3d, float, ztMatrix4d> {};
#else
struct ztSpheredf {
    ztVec3d center;
    float radius;
};
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztMakeEmptySpheredf(ztSpheredf *sph);
extern ZTDLLEXPORT int ztSpheredfContainsPt(const ztSpheredf *sph, const ztVec3d *p);
extern ZTDLLEXPORT int ztSpheredfContainsSpheredf(const ztSpheredf *sph, const ztSpheredf *o);
extern ZTDLLEXPORT int ztSpheredfContainsCyl(const ztSpheredf *sph, const ztCylinder *c);
extern ZTDLLEXPORT int ztSpheredfContainsBox(const ztSpheredf *sph, const ztBox *b);
extern ZTDLLEXPORT void ztOrthoXformSpheredf(ztSpheredf *dst, const ztSpheredf *src,
                                              const ztMatrix4d *m);

ZT_EXTERN_C_END

#endif /* ZT_SPHEREDF_H */
