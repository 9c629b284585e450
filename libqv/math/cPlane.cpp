// The flat C interface of planes and half-spaces: checks the plane, then
// forwards.
#include <ztPlane.h>
#include <ztMatrix.h>

#include "runtime/capi.h"

// Lets C callers build, move, test, clip and intersect planes without C++. Each function checks
// the plane and the pointers it is about to dereference, calls one ztPlane method and hands any
// result back unchanged. C linkage allows no overloading, so every operation has its own name
// here: the four containment functions all reach contains, and the type of the second argument
// picks the version. Functions that return int give their checks -1 as the failure value, while
// void functions give none.
extern "C" void ztMakePtsPlane(ztPlane *plane, const ztVec3 *p1, const ztVec3 *p2,
                               const ztVec3 *p3)
{
    ZT_CHECK(plane, ztPlane);
    ZT_CHECK(p1, ztVec3);
    ZT_CHECK(p2, ztVec3);
    ZT_CHECK(p3, ztVec3);
    plane->makePts(*p1, *p2, *p3);
}

extern "C" void ztMakeNormPtPlane(ztPlane *plane, const ztVec3 *n, const ztVec3 *p)
{
    ZT_CHECK(plane, ztPlane);
    ZT_CHECK(n, ztVec3);
    ZT_CHECK(p, ztVec3);
    plane->makeNormPt(*n, *p);
}

extern "C" void ztDisplacePlane(ztPlane *plane, float d)
{
    ZT_CHECK(plane, ztPlane);
    // Moves the caller's plane in place. There is no separate destination, so a caller that still
    // needs the old plane must copy it first.
    plane->displace(d);
}

extern "C" int ztHalfSpaceContainsBox(const ztPlane *plane, const ztBox *b)
{
    // As -1 is nonzero, a C caller that uses the result as a plain truth value would take a failed
    // check for a yes. It has to compare with -1 first, and the same goes for the other
    // containment tests.
    ZT_CHECK(plane, ztPlane, -1);
    ZT_CHECK(b, ztBox, -1);
    return plane->contains(b);
}

extern "C" int ztHalfSpaceContainsSphere(const ztPlane *plane, const ztSphere *s)
{
    ZT_CHECK(plane, ztPlane, -1);
    ZT_CHECK(s, ztSphere, -1);
    return plane->contains(s);
}

extern "C" int ztHalfSpaceContainsCyl(const ztPlane *plane, const ztCylinder *c)
{
    ZT_CHECK(plane, ztPlane, -1);
    ZT_CHECK(c, ztCylinder, -1);
    return plane->contains(c);
}

extern "C" int ztHalfSpaceContainsPt(const ztPlane *plane, const ztVec3 *p)
{
    ZT_CHECK(plane, ztPlane, -1);
    ZT_CHECK(p, ztVec3, -1);
    return plane->contains(*p);
}

extern "C" void ztOrthoXformPlane(ztPlane *dst, const ztPlane *src, const ztMatrix *m)
{
    ZT_CHECK(dst, ztPlane);
    ZT_CHECK(src, ztPlane);
    ZT_CHECK(m, ztMatrix);
    // The destination is the object the method runs on, so the result lands in dst, while src and
    // m are const and only read.
    dst->orthoXform(src, *m);
}

extern "C" void ztClosestPtOnPlane(const ztPlane *plane, const ztVec3 *p, ztVec3 *q)
{
    ZT_CHECK(plane, ztPlane);
    ZT_CHECK(p, ztVec3);
    ZT_CHECK(q, ztVec3);
    // The point is read through p and the answer written through q. Both become references in the
    // call, so both must point to real vectors.
    plane->closestPtOn(*p, *q);
}

extern "C" int ztPlaneIsectSeg(const ztPlane *plane, const ztSeg *s, float *t)
{
    ZT_CHECK(plane, ztPlane, -1);
    ZT_CHECK(s, ztSeg, -1);
    ZT_CHECK(t, float, -1);
    // Two arguments select the isect overload with a single output; ztHalfSpaceIsectSeg reaches
    // the other one by passing two output pointers. Adding or dropping an argument here would
    // therefore change the test, not just its outputs.
    return plane->isect(s, t);
}

extern "C" int ztHalfSpaceIsectSeg(const ztPlane *plane, const ztSeg *s, float *d1, float *d2)
{
    ZT_CHECK(plane, ztPlane, -1);
    ZT_CHECK(s, ztSeg, -1);
    return plane->isect(s, d1, d2);
}

extern "C" int ztClipConvexPolygonPlane(const ztPlane *plane, int n, ztVec3 *verts, int k,
                                        float *texc)
{
    ZT_CHECK(plane, ztPlane, -1);
    // With n at 0 or below there is no vertex to look at, so verts may be null and the call still
    // goes on to clipConvexPolygon. The unbraced if covers just the one macro, so ZT_CHECK has to
    // stay usable as a single statement; with n = 3 the check runs, with n = 0 it is skipped.
    if (n > 0)
        ZT_CHECK(verts, ztVec3, -1);
    // The vertices come first in the method but n comes first in the argument list, so n counts
    // verts, while k and texc are passed on as the caller gave them. Since verts is not const, the
    // method may write to the caller's array.
    return plane->clipConvexPolygon(n, verts, k, texc);
}
