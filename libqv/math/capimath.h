// The flat C forms shared by the value types' operations (vectors,
// matrices, quaternions): each checks its pointers, then forwards to the
// method of the destination.
#ifndef QV_MATH_CAPIMATH_H
#define QV_MATH_CAPIMATH_H

#include "runtime/capi.h"

// void NAME(C *dst, const C *src): dst->METHOD(*src).
#define ZT_CAPI_UNARY(NAME, C, METHOD)                                                   \
    extern "C" void NAME(C *dst, const C *src)                                           \
    {                                                                                    \
        ZT_CHECK(dst, C);                                                                \
        ZT_CHECK(src, C);                                                                \
        dst->METHOD(*src);                                                               \
    }

// void NAME(C *dst, const C *a, const C *b): dst->METHOD(*a, *b).
#define ZT_CAPI_BINARY(NAME, C, METHOD)                                                  \
    extern "C" void NAME(C *dst, const C *a, const C *b)                                 \
    {                                                                                    \
        ZT_CHECK(dst, C);                                                                \
        ZT_CHECK(a, C);                                                                  \
        ZT_CHECK(b, C);                                                                  \
        dst->METHOD(*a, *b);                                                             \
    }

// void NAME(C *dst, const C *v, const M *m): dst->METHOD(*v, *m).
#define ZT_CAPI_XFORM(NAME, C, M, METHOD)                                                \
    extern "C" void NAME(C *dst, const C *v, const M *m)                                 \
    {                                                                                    \
        ZT_CHECK(dst, C);                                                                \
        ZT_CHECK(v, C);                                                                  \
        ZT_CHECK(m, M);                                                                  \
        dst->METHOD(*v, *m);                                                             \
    }

#endif
