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
extern ZTDLLEXPORT int ztCylIsectSeg(const ztCylinder *cyl, const ztSeg *s, float *d1, float *d2);

ZT_EXTERN_C_END

#endif /* ZT_CYLINDER_H */
