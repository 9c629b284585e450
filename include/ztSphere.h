/* ztSphere: a sphere in single precision; empty when the radius is
 * negative (the empty value is radius -1 at the origin). ztSpheredf and
 * ztSpheredd share its body with a double centre. A plain value.
 * Compiles as C and as C++. */
#ifndef ZT_SPHERE_H
#define ZT_SPHERE_H

#include <ztMathTypes.h>
#include <ztMatrix.h>
#include <ztMatrix4d.h>
#include <ztVec3.h>
#include <ztVec3d.h>
#include <ztVolume.h>

#ifdef __cplusplus
/* D the concrete sphere, V its centre (and point) type, R its radius
 * type, M the matrix of the centre's precision. */
template <class D, class V, class R, class M> class ztSphereBase {
public:
    V center;
    R radius;

    D *makeEmpty();
    /* centre moved as a point, radius scaled by the length of row 0. */
    void orthoXform(const D *src, const M &m);
    /* 1 when p lies within the sphere, surface included. */
    int contains(const V &p) const;
    /* 0 apart (or either empty), 3 overlapping, 7 o wholly inside. */
    int contains(const D *o) const;
    int contains(const ztCylinder *c) const;
    int contains(const ztBox *b) const;

    /* Bounds. Every `around` given no (non-empty) input gives the empty
     * sphere; empty inputs never enlarge a bound, nor do inputs with a
     * coordinate or radius that is infinite or not a number. */
    /* The sphere around the box around the points. */
    void around(const V *pts, int n);
    /* Centred on the boxes' combined bound, radius its half diagonal. */
    void around(const ztBox **boxes, int n);
    void around(const D **spheres, int n);
    void around(const ztCylinder **cyls, int n);
    /* Grown just enough to hold p (an empty sphere becomes p, radius 0). */
    void extendBy(const V &p);
    /* Grown just enough to hold s (an empty s changes nothing). */
    void extendBy(const D *s);
    /* Grown by the sphere around c. */
    void extendBy(const ztCylinder *c);
};

class ZTDLLEXPORT ztSphere : public ztSphereBase<ztSphere, ztVec3, float, ztMatrix> {
public:
    /* 0 when s misses, else the result bits with the entry and exit
     * distances (either output may be NULL). */
    int isect(const ztSeg *s, float *d1, float *d2) const;
};
#else
struct ztSphere {
    ztVec3 center;
    float radius;
};
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztMakeEmptySphere(ztSphere *sph);
extern ZTDLLEXPORT int ztSphereContainsPt(const ztSphere *sph, const ztVec3 *p);
extern ZTDLLEXPORT int ztSphereContainsSphere(const ztSphere *sph, const ztSphere *o);
extern ZTDLLEXPORT int ztSphereContainsCyl(const ztSphere *sph, const ztCylinder *c);
extern ZTDLLEXPORT int ztSphereContainsBox(const ztSphere *sph, const ztBox *b);
extern ZTDLLEXPORT void ztOrthoXformSphere(ztSphere *dst, const ztSphere *src, const ztMatrix *m);
extern ZTDLLEXPORT void ztSphereAroundPts(ztSphere *sph, const ztVec3 *pts, int n);
extern ZTDLLEXPORT void ztSphereAroundSpheres(ztSphere *sph, const ztSphere **spheres, int n);
extern ZTDLLEXPORT void ztSphereAroundBoxes(ztSphere *sph, const ztBox **boxes, int n);
extern ZTDLLEXPORT void ztSphereAroundCyls(ztSphere *sph, const ztCylinder **cyls, int n);
extern ZTDLLEXPORT void ztSphereExtendByPt(ztSphere *sph, const ztVec3 *p);
extern ZTDLLEXPORT void ztSphereExtendBySphere(ztSphere *sph, const ztSphere *s);
extern ZTDLLEXPORT void ztSphereExtendByCyl(ztSphere *sph, const ztCylinder *c);
extern ZTDLLEXPORT int ztSphereIsectSeg(const ztSphere *sph, const ztSeg *s, float *d1, float *d2);

ZT_EXTERN_C_END

#endif /* ZT_SPHERE_H */
