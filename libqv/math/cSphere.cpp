// The flat C interface of the three sphere types: checks the sphere, then
// forwards.
#include <ztSphere.h>
#include <ztSpheredd.h>
#include <ztSpheredf.h>

#include "runtime/capi.h"

// S is the type's name part (Sphere, Spheredf, Spheredd), C the class, V
// its point type and M its matrix.
#define ZT_SPHERE_CAPI(S, C, V, M)                                              \
    extern "C" void ztMakeEmpty##S(C *sph)                                      \
    {                                                                           \
        ZT_CHECK(sph, C);                                                       \
        sph->makeEmpty();                                                       \
    }                                                                           \
    extern "C" int zt##S##ContainsPt(const C *sph, const V *p)                  \
    {                                                                           \
        ZT_CHECK(sph, C, -1);                                                   \
        ZT_CHECK(p, V, -1);                                                     \
        return sph->contains(*p);                                               \
    }                                                                           \
    extern "C" int zt##S##Contains##S(const C *sph, const C *o)                 \
    {                                                                           \
        ZT_CHECK(sph, C, -1);                                                   \
        ZT_CHECK(o, C, -1);                                                     \
        return sph->contains(o);                                                \
    }                                                                           \
    extern "C" int zt##S##ContainsCyl(const C *sph, const ztCylinder *c)        \
    {                                                                           \
        ZT_CHECK(sph, C, -1);                                                   \
        ZT_CHECK(c, ztCylinder, -1);                                            \
        return sph->contains(c);                                                \
    }                                                                           \
    extern "C" int zt##S##ContainsBox(const C *sph, const ztBox *b)             \
    {                                                                           \
        ZT_CHECK(sph, C, -1);                                                   \
        ZT_CHECK(b, ztBox, -1);                                                 \
        return sph->contains(b);                                                \
    }                                                                           \
    extern "C" void ztOrthoXform##S(C *dst, const C *src, const M *m)           \
    {                                                                           \
        ZT_CHECK(dst, C);                                                       \
        ZT_CHECK(src, C);                                                       \
        ZT_CHECK(m, M);                                                         \
        dst->orthoXform(src, *m);                                               \
    }                                                                           \
    extern "C" void zt##S##AroundPts(C *sph, const V *pts, int n)               \
    {                                                                           \
        ZT_CHECK(sph, C);                                                       \
        if (n > 0) ZT_CHECK(pts, V);                                            \
        sph->around(pts, n);                                                    \
    }                                                                           \
    extern "C" void zt##S##Around##S##s(C *sph, const C **spheres, int n)       \
    {                                                                           \
        ZT_CHECK(sph, C);                                                       \
        if (n > 0) ZT_CHECK(spheres, C *);                                      \
        sph->around(spheres, n);                                                \
    }                                                                           \
    extern "C" void zt##S##AroundBoxes(C *sph, const ztBox **boxes, int n)      \
    {                                                                           \
        ZT_CHECK(sph, C);                                                       \
        if (n > 0) ZT_CHECK(boxes, ztBox *);                                    \
        sph->around(boxes, n);                                                  \
    }                                                                           \
    extern "C" void zt##S##AroundCyls(C *sph, const ztCylinder **cyls, int n)   \
    {                                                                           \
        ZT_CHECK(sph, C);                                                       \
        if (n > 0) ZT_CHECK(cyls, ztCylinder *);                                \
        sph->around(cyls, n);                                                   \
    }                                                                           \
    extern "C" void zt##S##ExtendByPt(C *sph, const V *p)                       \
    {                                                                           \
        ZT_CHECK(sph, C);                                                       \
        ZT_CHECK(p, V);                                                         \
        sph->extendBy(*p);                                                      \
    }                                                                           \
    extern "C" void zt##S##ExtendBy##S(C *sph, const C *s)                      \
    {                                                                           \
        ZT_CHECK(sph, C);                                                       \
        ZT_CHECK(s, C);                                                         \
        sph->extendBy(s);                                                       \
    }                                                                           \
    extern "C" void zt##S##ExtendByCyl(C *sph, const ztCylinder *c)             \
    {                                                                           \
        ZT_CHECK(sph, C);                                                       \
        ZT_CHECK(c, ztCylinder);                                                \
        sph->extendBy(c);                                                       \
    }

// Each use of the macro defines thirteen functions for one sphere type. S is pasted into the
// names, so Sphere yields ztMakeEmptySphere, ztSphereContainsSphere and ztSphereAroundSpheres;
// renaming it here renames exported symbols. Points and matrices follow V and M, but boxes and
// cylinders are ztBox and ztCylinder for all three types. The AroundPts, AroundBoxes and similar
// functions check the array only when n is above 0, so n = 0 may come with a null array, and
// around still runs. Where the array holds pointers, only the array itself is checked, not its
// entries.
ZT_SPHERE_CAPI(Sphere, ztSphere, ztVec3, ztMatrix)
ZT_SPHERE_CAPI(Spheredf, ztSpheredf, ztVec3d, ztMatrix4d)
ZT_SPHERE_CAPI(Spheredd, ztSpheredd, ztVec3d, ztMatrix4d)

extern "C" int ztSphereIsectSeg(const ztSphere *sph, const ztSeg *s, float *d1, float *d2)
{
    // This function stands outside the macro, so only ztSphere has it; the Spheredf and Spheredd
    // sets get no segment test. It takes -1 as the failure value, like the containment functions
    // of the macro. Because -1 counts as true in C, a caller must rule it out before reading the
    // result as a hit.
    ZT_CHECK(sph, ztSphere, -1);
    ZT_CHECK(s, ztSeg, -1);
    // The segment goes in as a pointer, and d1 and d2 are handed on as the caller gave them, so
    // isect alone decides what is written there. The int it returns comes back unchanged.
    return sph->isect(s, d1, d2);
}
