// The flat C interface of frusta: checks the frustum, then forwards.
#include <ztFrustum.h>
#include <ztMatrix.h>
#include <ztVec2.h>

#include "runtime/capi.h"

// Gives C callers frusta: creating them in an arena, setting their shape, reading it back, and
// testing points and volumes against them. Frusta and polytopes are checked with ZT_CHECK_TYPE, as
// objects that carry a class type, while vectors, matrices, boxes and plain floats get ZT_CHECK. A
// call that passes its checks goes straight to the method, so all state lives in the frustum. The
// value answered for a rejected argument differs by function: -1, -1.0f or 0.
extern "C" ztFrustum *ztNewFrust(void *arena) { return new (arena) ztFrustum(); }

extern "C" ztType *ztGetFrustClassType(void) { return ztFrustum::getClassType(); }

extern "C" int ztGetFrustType(const ztFrustum *frust)
{
    ZT_CHECK_TYPE(frust, ztFrustum, -1);
    return frust->getFrustType();
}

extern "C" void ztMakeSimpleFrust(ztFrustum *frust, float fov)
{
    ZT_CHECK_TYPE(frust, ztFrustum);
    frust->makeSimple(fov);
}

extern "C" void ztMakePerspFrust(ztFrustum *frust, float l, float r, float b, float t)
{
    ZT_CHECK_TYPE(frust, ztFrustum);
    frust->makePersp(l, r, b, t);
}

extern "C" void ztMakeOrthoFrust(ztFrustum *frust, float l, float r, float b, float t)
{
    ZT_CHECK_TYPE(frust, ztFrustum);
    frust->makeOrtho(l, r, b, t);
}

extern "C" void ztFrustNearFar(ztFrustum *frust, float n, float f)
{
    ZT_CHECK_TYPE(frust, ztFrustum);
    frust->setNearFar(n, f);
}

extern "C" void ztFrustAspect(ztFrustum *frust, int mode, float aspect)
{
    ZT_CHECK_TYPE(frust, ztFrustum);
    frust->setAspect(mode, aspect);
}

// Both outputs are checked before the method runs, so a bad second pointer does not leave the
// first one written.
extern "C" void ztGetFrustNearFar(const ztFrustum *frust, float *n, float *f)
{
    ZT_CHECK_TYPE(frust, ztFrustum);
    ZT_CHECK(n, float);
    ZT_CHECK(f, float);
    frust->getNearFar(n, f);
}

extern "C" void ztGetFrustFOV(const ztFrustum *frust, float *h, float *v)
{
    ZT_CHECK_TYPE(frust, ztFrustum);
    ZT_CHECK(h, float);
    ZT_CHECK(v, float);
    frust->getFOV(h, v);
}

// A rejected frustum answers -1.0f, in the function's own float type.
extern "C" float ztGetFrustAspect(const ztFrustum *frust)
{
    ZT_CHECK_TYPE(frust, ztFrustum, -1.0f);
    return frust->getAspect();
}

// The four corners are required together; there is no way to ask for some of them. They are passed
// on in the order ll, lr, ul, ur.
extern "C" void ztGetFrustNear(const ztFrustum *frust, ztVec3 *ll, ztVec3 *lr, ztVec3 *ul,
                               ztVec3 *ur)
{
    ZT_CHECK_TYPE(frust, ztFrustum);
    ZT_CHECK(ll, ztVec3);
    ZT_CHECK(lr, ztVec3);
    ZT_CHECK(ul, ztVec3);
    ZT_CHECK(ur, ztVec3);
    frust->getNear(*ll, *lr, *ul, *ur);
}

extern "C" void ztGetFrustFar(const ztFrustum *frust, ztVec3 *ll, ztVec3 *lr, ztVec3 *ul,
                              ztVec3 *ur)
{
    ZT_CHECK_TYPE(frust, ztFrustum);
    ZT_CHECK(ll, ztVec3);
    ZT_CHECK(lr, ztVec3);
    ZT_CHECK(ul, ztVec3);
    ZT_CHECK(ur, ztVec3);
    frust->getFar(*ll, *lr, *ul, *ur);
}

// Answers 0 for a rejected pointer, unlike the containment tests below, which answer -1.
extern "C" int ztGetFrustEye(const ztFrustum *frust, ztVec3 *eye)
{
    ZT_CHECK_TYPE(frust, ztFrustum, 0);
    ZT_CHECK(eye, ztVec3, 0);
    return frust->getEye(*eye);
}

extern "C" void ztGetFrustGLProjMat(const ztFrustum *frust, ztMatrix *m)
{
    ZT_CHECK_TYPE(frust, ztFrustum);
    ZT_CHECK(m, ztMatrix);
    frust->getGLProjMat(*m);
}

// The destination is a typed object too, so it has to be an existing ztPolytope; nothing is
// created here.
extern "C" void ztGetFrustPtope(const ztFrustum *frust, ztPolytope *dst)
{
    ZT_CHECK_TYPE(frust, ztFrustum);
    ZT_CHECK_TYPE(dst, ztPolytope);
    frust->getPtope(dst);
}

// Writes the result into dst and takes src as const; both must be existing frusta.
extern "C" void ztOrthoXformFrust(ztFrustum *dst, const ztFrustum *src, const ztMatrix *m)
{
    ZT_CHECK_TYPE(dst, ztFrustum);
    ZT_CHECK_TYPE(src, ztFrustum);
    ZT_CHECK(m, ztMatrix);
    dst->orthoXform(src, *m);
}

extern "C" void ztApplyFrust(const ztFrustum *frust)
{
    ZT_CHECK_TYPE(frust, ztFrustum);
    frust->apply();
}

// The containment tests answer -1 for a rejected argument. That is nonzero, so a plain truth test
// would read it as contained.
extern "C" int ztFrustContainsPt(const ztFrustum *frust, const ztVec3 *p)
{
    ZT_CHECK_TYPE(frust, ztFrustum, -1);
    ZT_CHECK(p, ztVec3, -1);
    return frust->contains(*p);
}

extern "C" int ztFrustContainsBox(const ztFrustum *frust, const ztBox *b)
{
    ZT_CHECK_TYPE(frust, ztFrustum, -1);
    ZT_CHECK(b, ztBox, -1);
    return frust->contains(b);
}

extern "C" int ztFrustContainsCyl(const ztFrustum *frust, const ztCylinder *c)
{
    ZT_CHECK_TYPE(frust, ztFrustum, -1);
    ZT_CHECK(c, ztCylinder, -1);
    return frust->contains(c);
}

extern "C" int ztFrustContainsSphere(const ztFrustum *frust, const ztSphere *s)
{
    ZT_CHECK_TYPE(frust, ztFrustum, -1);
    ZT_CHECK(s, ztSphere, -1);
    return frust->contains(s);
}

// The point p is an output and is required; sideTest is passed on unchanged.
extern "C" int ztRecommendNearFrustSphere(const ztFrustum *frust, const ztSphere *s, ztVec3 *p,
                                          int sideTest)
{
    ZT_CHECK_TYPE(frust, ztFrustum, -1);
    ZT_CHECK(s, ztSphere, -1);
    ZT_CHECK(p, ztVec3, -1);
    return frust->recommendNear(s, *p, sideTest);
}

// Takes a polygon of n vertices and writes the recommended point to p. The vertex array is checked
// only when n is above 0, and texCoords is passed on as given.
extern "C" int ztRecommendNearFrustPolygon(const ztFrustum *frust, int n, const ztVec3 *verts,
                                           ztVec3 *p, const ztVec2 *texCoords, ztVec2 *tc)
{
    ZT_CHECK_TYPE(frust, ztFrustum, -1);
    if (n > 0)
        ZT_CHECK(verts, ztVec3, -1);
    ZT_CHECK(p, ztVec3, -1);
    // Makes tc optional: the method needs a reference to write to, so a NULL tc is replaced by
    // this local, whose value is dropped on return.
    ztVec2 unused;
    return frust->recommendNear(n, verts, *p, texCoords, tc ? *tc : unused);
}
