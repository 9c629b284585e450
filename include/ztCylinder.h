/* ztCylinder: a finite cylinder about an axis through its centre; empty
 * when the radius is negative (the empty value: radius -1, half length -1,
 * axis (1, 0, 0), centre at the origin). A plain value. Compiles as C and
 * as C++. */
#ifndef ZT_CYLINDER_H
#define ZT_CYLINDER_H

#include <ztMathTypes.h>
#include <ztVec3.h>
#include <ztVolume.h>

#ifdef __cplusplus
class ZTDLLEXPORT ztCylinder {
public:
    ztVec3 center;    /* midpoint of the axis */
    float radius;
    ztVec3 axis;      /* unit axis direction */
    float halfLength; /* half the length along the axis */

    ztCylinder *makeEmpty();
    /* centre moved as a point, axis as a direction (normalised), radius
     * and half length scaled by the axis' former length. */
    void orthoXform(const ztCylinder *src, const ztMatrix &m);
    /* 1 when p lies within the cylinder, surface included. */
    int contains(const ztVec3 &p) const;
    /* o against the sphere around this cylinder: 0, 1 or 5. */
    int qv_contains(const ztCylinder *o) const;
    /* 0 when s misses, else the result bits with the entry and exit
     * distances (either output may be NULL). */
    int isect(const ztSeg *s, float *d1, float *d2) const;

    /* Bounds. Every `around` given no (non-empty) input gives the empty
     * cylinder; empty inputs never enlarge a bound, nor do points, boxes,
     * spheres and cylinders with a value that is infinite or not a
     * number. */
    /* The cylinder around the box around the points. */
    void around(const ztVec3 *pts, int n);
    /* Of the two cylinders around the boxes' combined bound, along its
     * longest or its shortest side, the one of smaller volume. */
    void around(const ztBox **boxes, int n);
    /* Each sphere as a cylinder along this cylinder's axis, merged. */
    void around(const ztSphere **spheres, int n);
    /* Along the main direction of the segments' end points. */
    void around(const ztSeg **segs, int n);
    void extendBy(const ztSphere *s);
    /* The axis blends both axes by size; the result holds both cylinders. */
    void extendBy(const ztCylinder *o);
    /* Grown just enough to hold p (an empty cylinder becomes p). */
    void extendBy(const ztVec3 &p);
};
#else
struct ztCylinder {
    ztVec3 center;
    float radius;
    ztVec3 axis;
    float halfLength;
};
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT void ztMakeEmptyCyl(ztCylinder *cyl);
extern ZTDLLEXPORT int ztCylContainsPt(const ztCylinder *cyl, const ztVec3 *p);
extern ZTDLLEXPORT void ztOrthoXformCyl(ztCylinder *dst, const ztCylinder *src, const ztMatrix *m);
extern ZTDLLEXPORT void ztCylAroundPts(ztCylinder *cyl, const ztVec3 *pts, int n);
extern ZTDLLEXPORT void ztCylAroundSegs(ztCylinder *cyl, const ztSeg **segs, int n);
extern ZTDLLEXPORT void ztCylAroundSpheres(ztCylinder *cyl, const ztSphere **spheres, int n);
extern ZTDLLEXPORT void ztCylAroundBoxes(ztCylinder *cyl, const ztBox **boxes, int n);
extern ZTDLLEXPORT void ztCylExtendBySphere(ztCylinder *cyl, const ztSphere *s);
extern ZTDLLEXPORT void ztCylExtendByCyl(ztCylinder *cyl, const ztCylinder *o);
/* Takes a point, despite its name. */
extern ZTDLLEXPORT void ztCylExtendByBox(ztCylinder *cyl, const ztVec3 *p);
extern ZTDLLEXPORT int ztCylIsectSeg(const ztCylinder *cyl, const ztSeg *s, float *d1, float *d2);

ZT_EXTERN_C_END

#endif /* ZT_CYLINDER_H */
