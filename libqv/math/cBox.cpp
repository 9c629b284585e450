// The flat C interface of boxes: checks the box, then forwards.
#include <ztBox.h>
#include <ztMatrix.h>

#include "runtime/capi.h"

// Gives C callers the operations of ztBox as plain functions. Pointers go through ZT_CHECK first,
// and the call is then passed to the method of the same purpose, with points and matrices handed
// on as references. The box being changed is the first argument, and nothing is stored between
// calls.
extern "C" void ztMakeEmptyBox(ztBox *box)
{
    ZT_CHECK(box, ztBox);
    box->makeEmpty();
}

// A rejected pointer answers -1, which counts as true in C, so callers should not treat any
// nonzero result as containment.
extern "C" int ztBoxContainsPt(const ztBox *box, const ztVec3 *p)
{
    ZT_CHECK(box, ztBox, -1);
    ZT_CHECK(p, ztVec3, -1);
    return box->contains(*p);
}

extern "C" int ztBoxContainsBox(ztBox *box, const ztBox *o)
{
    ZT_CHECK(box, ztBox, -1);
    ZT_CHECK(o, ztBox, -1);
    return box->contains(o);
}

extern "C" int ztBoxContainsSphere(const ztBox *box, const ztSphere *s)
{
    ZT_CHECK(box, ztBox, -1);
    ZT_CHECK(s, ztSphere, -1);
    return box->contains(s);
}

// The matrix is dereferenced only after its check, since the method takes it by reference.
extern "C" void ztXformBox(ztBox *dst, const ztBox *src, const ztMatrix *m)
{
    ZT_CHECK(dst, ztBox);
    ZT_CHECK(src, ztBox);
    ZT_CHECK(m, ztMatrix);
    dst->xform(src, *m);
}

extern "C" void ztBoxAroundPts(ztBox *box, const ztVec3 *pts, int n)
{
    ZT_CHECK(box, ztBox);
    // An empty set may come with a NULL array. around() is still called, so it decides what an
    // empty set makes of the box.
    if (n > 0)
        ZT_CHECK(pts, ztVec3);
    box->around(pts, n);
}

extern "C" void ztBoxAroundSpheres(ztBox *box, const ztSphere **spheres, int n)
{
    ZT_CHECK(box, ztBox);
    // Checks the array itself, not the n sphere pointers stored in it.
    if (n > 0)
        ZT_CHECK(spheres, ztSphere *);
    box->around(spheres, n);
}

extern "C" void ztBoxAroundBoxes(ztBox *box, const ztBox **boxes, int n)
{
    ZT_CHECK(box, ztBox);
    if (n > 0)
        ZT_CHECK(boxes, ztBox *);
    box->around(boxes, n);
}

extern "C" void ztBoxAroundCyls(ztBox *box, const ztCylinder **cyls, int n)
{
    ZT_CHECK(box, ztBox);
    if (n > 0)
        ZT_CHECK(cyls, ztCylinder *);
    box->around(cyls, n);
}

extern "C" void ztBoxExtendByPt(ztBox *box, const ztVec3 *p)
{
    ZT_CHECK(box, ztBox);
    ZT_CHECK(p, ztVec3);
    box->extendBy(*p);
}

extern "C" void ztBoxExtendByBox(ztBox *box, const ztBox *b)
{
    ZT_CHECK(box, ztBox);
    ZT_CHECK(b, ztBox);
    box->extendBy(b);
}

// d1 and d2 are passed on as given; what they must point to is up to isect().
extern "C" int ztBoxIsectSeg(const ztBox *box, const ztSeg *s, float *d1, float *d2)
{
    ZT_CHECK(box, ztBox, -1);
    ZT_CHECK(s, ztSeg, -1);
    return box->isect(s, d1, d2);
}
