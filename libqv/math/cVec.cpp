// The flat C interface of the vector types: destination first; each
// function checks its pointers, then forwards to the method.
#include <ztVec2.h>
#include <ztVec3.h>
#include <ztVec4.h>
#include <ztVec2d.h>
#include <ztVec3d.h>
#include <ztVec4d.h>
#include <ztMatrix.h>
#include <ztMatrix4d.h>

#include "math/capimath.h"

// The operations every size and precision shares. V and P are the name
// suffixes (Vec3, Pt3), C the class, T the element type.
#define ZT_VEC_CAPI(V, P, C, T)                                                          \
    ZT_CAPI_UNARY(ztCopy##V, C, copy)                                                     \
    extern "C" int ztEqual##V(const C *a, const C *b)                                     \
    {                                                                                     \
        ZT_CHECK(a, C, 0);                                                                \
        ZT_CHECK(b, C, 0);                                                                \
        return a->equal(*b);                                                              \
    }                                                                                     \
    extern "C" int ztAlmostEqual##V(const C *a, const C *b, T tol)                        \
    {                                                                                     \
        ZT_CHECK(a, C, 0);                                                                \
        ZT_CHECK(b, C, 0);                                                                \
        return a->almostEqual(*b, tol);                                                   \
    }                                                                                     \
    ZT_CAPI_UNARY(ztNegate##V, C, negate)                                                 \
    extern "C" T ztDot##V(const C *a, const C *b)                                         \
    {                                                                                     \
        ZT_CHECK(a, C, 0);                                                                \
        ZT_CHECK(b, C, 0);                                                                \
        return a->dot(*b);                                                                \
    }                                                                                     \
    ZT_CAPI_BINARY(ztAdd##V, C, add)                                                      \
    ZT_CAPI_BINARY(ztSub##V, C, sub)                                                      \
    extern "C" void ztScale##V(C *dst, T s, const C *v)                                   \
    {                                                                                     \
        ZT_CHECK(dst, C);                                                                 \
        ZT_CHECK(v, C);                                                                   \
        dst->scale(s, *v);                                                                \
    }                                                                                     \
    extern "C" void ztAddScaled##V(C *dst, const C *a, T s, const C *b)                   \
    {                                                                                     \
        ZT_CHECK(dst, C);                                                                 \
        ZT_CHECK(a, C);                                                                   \
        ZT_CHECK(b, C);                                                                   \
        dst->addScaled(*a, s, *b);                                                        \
    }                                                                                     \
    extern "C" void ztCombine##V(C *dst, T s, const C *a, T t, const C *b)                \
    {                                                                                     \
        ZT_CHECK(dst, C);                                                                 \
        ZT_CHECK(a, C);                                                                   \
        ZT_CHECK(b, C);                                                                   \
        dst->combine(s, *a, t, *b);                                                       \
    }                                                                                     \
    extern "C" T ztSqrDistance##P(const C *a, const C *b)                                 \
    {                                                                                     \
        ZT_CHECK(a, C, 0);                                                                \
        ZT_CHECK(b, C, 0);                                                                \
        return a->sqrDistance(*b);                                                        \
    }                                                                                     \
    extern "C" T ztNormalize##V(C *v)                                                     \
    {                                                                                     \
        ZT_CHECK(v, C, 0);                                                                \
        return v->normalize();                                                            \
    }                                                                                     \
    extern "C" T ztLength##V(const C *v)                                                  \
    {                                                                                     \
        ZT_CHECK(v, C, 0);                                                                \
        return v->length();                                                               \
    }                                                                                     \
    extern "C" T ztDistance##P(const C *a, const C *b)                                    \
    {                                                                                     \
        ZT_CHECK(a, C, 0);                                                                \
        ZT_CHECK(b, C, 0);                                                                \
        return a->distance(*b);                                                           \
    }

// The 3-vector extras: cross product and the transforms by a matrix M.
#define ZT_VEC3_CAPI(V, P, C, M)                                                         \
    ZT_CAPI_BINARY(ztCross##V, C, cross)                                                  \
    ZT_CAPI_XFORM(ztXform##V, C, M, xformVec)                                             \
    ZT_CAPI_XFORM(ztXform##P, C, M, xformPt)                                              \
    ZT_CAPI_XFORM(ztFullXform##P, C, M, fullXformPt)                                      \

// Each line expands to fourteen complete function definitions, so no semicolon follows. The first
// two arguments are pasted into names and the last two are types: Vec3, Pt3, ztVec3, float yields
// ztDotVec3 and ztLengthVec3 from V, but ztDistancePt3 and ztSqrDistancePt3 from P, with float as
// the type of scalars and results. An operation added to ZT_VEC_CAPI therefore needs a method of
// the same name in all six classes. The two ZT_VEC3_CAPI lines add the cross product and three
// transforms to the 3-vectors only, and pair each class with the matrix of its own precision.
ZT_VEC_CAPI(Vec2, Pt2, ztVec2, float)
ZT_VEC_CAPI(Vec3, Pt3, ztVec3, float)
ZT_VEC_CAPI(Vec4, Pt4, ztVec4, float)
ZT_VEC_CAPI(Vec2d, Pt2d, ztVec2d, double)
ZT_VEC_CAPI(Vec3d, Pt3d, ztVec3d, double)
ZT_VEC_CAPI(Vec4d, Pt4d, ztVec4d, double)
ZT_VEC3_CAPI(Vec3, Pt3, ztVec3, ztMatrix)
ZT_VEC3_CAPI(Vec3d, Pt3d, ztVec3d, ztMatrix4d)

extern "C" void ztSetVec2(ztVec2 *dst, float x, float y)
{
    // The check has to precede the member call, which dereferences dst. It takes no third argument
    // because this function returns nothing; the value-returning functions above pass 0 there.
    ZT_CHECK(dst, ztVec2);
    // The components are forwarded as given: nothing here tests them for infinities or NaN.
    dst->set(x, y);
}

// The setters are written out by hand because the parameter list grows with the size of the
// vector, which the shared macro cannot express. Arguments are single precision, so a C caller
// that passes the double 0.1 has it rounded to the nearest float before the call.
extern "C" void ztSetVec3(ztVec3 *dst, float x, float y, float z)
{
    // Only dst is a pointer here, so one check is enough; the components arrive by value.
    ZT_CHECK(dst, ztVec3);
    // The order must stay x, y, z. All three are floats, so a swapped pair would still compile.
    dst->set(x, y, z);
}

// The caller must supply w. This function substitutes no default for it, so a point and a
// direction differ only in what is passed here.
extern "C" void ztSetVec4(ztVec4 *dst, float x, float y, float z, float w)
{
    // The class named in the check matches the type of the parameter; keep the two in step when
    // adding a setter for another type.
    ZT_CHECK(dst, ztVec4);
    // w goes last, after the three spatial components, matching the order of the parameters.
    dst->set(x, y, z, w);
}

// The double-precision setter needs a name of its own: functions with C linkage cannot be
// overloaded, so ztSetVec2 could not also accept a ztVec2d.
extern "C" void ztSetVec2d(ztVec2d *dst, double x, double y)
{
    // ztVec2d is a separate class from ztVec2, so the check names the double-precision one.
    ZT_CHECK(dst, ztVec2d);
    // Both values stay double all the way to the method, with no narrowing to float in between.
    dst->set(x, y);
}

// A float argument is widened to double without regaining lost digits: 0.1f arrives as about
// 0.100000001490116, not as the double nearest 0.1. Callers who want full precision must hold the
// value as a double from the start.
extern "C" void ztSetVec3d(ztVec3d *dst, double x, double y, double z)
{
    ZT_CHECK(dst, ztVec3d);
    // As in the single-precision form, the method runs on the destination and the function reports
    // nothing back to the caller.
    dst->set(x, y, z);
}

// Four doubles follow the destination, w last, so a call has the same shape as one to ztSetVec4
// apart from the precision.
extern "C" void ztSetVec4d(ztVec4d *dst, double x, double y, double z, double w)
{
    ZT_CHECK(dst, ztVec4d);
    // The method is reached only after the check on dst, so this line can dereference it without
    // another test.
    dst->set(x, y, z, w);
}

// The 4-vectors get one transform each, in place of the separate vector, point and full-point
// forms of the 3-vectors, because w is already a component of the input. The first line defines
// ztXformVec4(dst, v, m), which checks the three pointers and then calls dst->xform(*v, *m).
// Nothing here compares dst with v, so whether a call may transform a vector in place depends on
// the method.
ZT_CAPI_XFORM(ztXformVec4, ztVec4, ztMatrix, xform)
ZT_CAPI_XFORM(ztXformVec4d, ztVec4d, ztMatrix4d, xform)
