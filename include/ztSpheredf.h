/* ztSpheredf: a sphere with a double centre, float radius (see
 * ztSphere.h). A plain value. Compiles as C and as C++. */
#ifndef ZT_SPHEREDF_H
#define ZT_SPHEREDF_H

#include <ztSphere.h>

#ifdef __cplusplus
/* Pairs a double centre with a float radius, so a position far from the origin keeps its precision
   while the size stays single. All behaviour comes from the shared template, and the C functions
   below mirror its overloads under separate names. */
class ZTDLLEXPORT ztSpheredf : public ztSphereBase<ztSpheredf, ztVec3d, float, ztMatrix4d> {};
#else
/* Repeats the template's layout for C; a change to the members there has to be made here too. */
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
/* Only row 0 of m sets the scale: if its length is 2, radius 3 becomes 6, so a matrix scaling
   other axes more yields too small a sphere. */
extern ZTDLLEXPORT void ztOrthoXformSpheredf(ztSpheredf *dst, const ztSpheredf *src,
                                              const ztMatrix4d *m);

extern ZTDLLEXPORT void ztSpheredfAroundPts(ztSpheredf *sph, const ztVec3d *pts, int n);
/* Takes an array of n pointers, whereas the points version takes n consecutive values. */
extern ZTDLLEXPORT void ztSpheredfAroundSpheredfs(ztSpheredf *sph, const ztSpheredf **spheres, int n);
extern ZTDLLEXPORT void ztSpheredfAroundBoxes(ztSpheredf *sph, const ztBox **boxes, int n);
extern ZTDLLEXPORT void ztSpheredfAroundCyls(ztSpheredf *sph, const ztCylinder **cyls, int n);
extern ZTDLLEXPORT void ztSpheredfExtendByPt(ztSpheredf *sph, const ztVec3d *p);
extern ZTDLLEXPORT void ztSpheredfExtendBySpheredf(ztSpheredf *sph, const ztSpheredf *s);
extern ZTDLLEXPORT void ztSpheredfExtendByCyl(ztSpheredf *sph, const ztCylinder *c);

ZT_EXTERN_C_END

#endif /* ZT_SPHEREDF_H */
