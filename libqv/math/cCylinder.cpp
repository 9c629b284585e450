// The flat C interface of cylinders: checks the cylinder, then forwards.
#include <ztCylinder.h>
#include <ztMatrix.h>

#include "runtime/capi.h"

// Gives C callers the operations of ztCylinder as plain functions. The pointers are checked, then
// the call goes to the matching method, whose overloads of around() and extendBy() are chosen by
// the argument's type. No state is kept here, and the cylinder being changed comes first.
extern "C" void ztMakeEmptyCyl(ztCylinder *cyl)
{
    ZT_CHECK(cyl, ztCylinder);
    cyl->makeEmpty();
}

// Answers -1 for a rejected pointer, apart from whatever contains() itself answers.
extern "C" int ztCylContainsPt(const ztCylinder *cyl, const ztVec3 *p)
{
    ZT_CHECK(cyl, ztCylinder, -1);
    ZT_CHECK(p, ztVec3, -1);
    return cyl->contains(*p);
}

extern "C" void ztOrthoXformCyl(ztCylinder *dst, const ztCylinder *src, const ztMatrix *m)
{
    ZT_CHECK(dst, ztCylinder);
    ZT_CHECK(src, ztCylinder);
    ZT_CHECK(m, ztMatrix);
    dst->orthoXform(src, *m);
}

extern "C" int ztCylIsectSeg(const ztCylinder *cyl, const ztSeg *s, float *d1, float *d2)
{
    ZT_CHECK(cyl, ztCylinder, -1);
    ZT_CHECK(s, ztSeg, -1);
    return cyl->isect(s, d1, d2);
}

extern "C" void ztCylAroundPts(ztCylinder *cyl, const ztVec3 *pts, int n)
{
    ZT_CHECK(cyl, ztCylinder);
    // The array is needed only when it has elements, so NULL with n of 0 is accepted and still
    // reaches around().
    if (n > 0)
        ZT_CHECK(pts, ztVec3);
    cyl->around(pts, n);
}

extern "C" void ztCylAroundSegs(ztCylinder *cyl, const ztSeg **segs, int n)
{
    ZT_CHECK(cyl, ztCylinder);
    // The check covers the array of pointers; the segments they point to are the caller's
    // responsibility.
    if (n > 0)
        ZT_CHECK(segs, ztSeg *);
    cyl->around(segs, n);
}

extern "C" void ztCylAroundSpheres(ztCylinder *cyl, const ztSphere **spheres, int n)
{
    ZT_CHECK(cyl, ztCylinder);
    if (n > 0)
        ZT_CHECK(spheres, ztSphere *);
    cyl->around(spheres, n);
}

extern "C" void ztCylAroundBoxes(ztCylinder *cyl, const ztBox **boxes, int n)
{
    ZT_CHECK(cyl, ztCylinder);
    if (n > 0)
        ZT_CHECK(boxes, ztBox *);
    cyl->around(boxes, n);
}

extern "C" void ztCylExtendBySphere(ztCylinder *cyl, const ztSphere *s)
{
    ZT_CHECK(cyl, ztCylinder);
    ZT_CHECK(s, ztSphere);
    cyl->extendBy(s);
}

extern "C" void ztCylExtendByCyl(ztCylinder *cyl, const ztCylinder *o)
{
    ZT_CHECK(cyl, ztCylinder);
    ZT_CHECK(o, ztCylinder);
    cyl->extendBy(o);
}

// Takes a single point and reaches the overload of extendBy() for a point.
extern "C" void ztCylExtendByBox(ztCylinder *cyl, const ztVec3 *p)
{
    ZT_CHECK(cyl, ztCylinder);
    ZT_CHECK(p, ztVec3);
    cyl->extendBy(*p);
}
