// The flat C interface's check-and-forward, written once: every C function
// tests its object arguments, reports "<function>() NULL <class>*." (or an
// object of another class) at Warning/Usage and answers its neutral value,
// then forwards. A C function reads
//
//     extern "C" void ztGSetGState(ztGeoSet *gset, ztGeoState *gstate)
//     {
//         ZT_CHECK_TYPE(gset, ztGeoSet);
//         ZT_CHECK_ARG(gstate, ztGeoState);
//         gset->setGState(gstate);
//     }
#ifndef QV_RUNTIME_CAPI_H
#define QV_RUNTIME_CAPI_H

#include <ztNotify.h>
#include <ztType.h>

extern "C" ZTDLLEXPORT void _ztNullObject(const char *function, const char *className);

// Whether obj (not NULL) is an object of `type` (1); otherwise the warning
// "<function>() <obj> ... is not a <className>*." and 0. A C caller's
// pointer of the wrong class (a cast gone astray) must never reach a
// method of the class it is not. With `orDead`, a pointer at which no
// object lives passes too: its resolution reports it as a deleted object.
extern "C" ZTDLLEXPORT int _ztCheckType(const void *obj, ztType *type, const char *function,
                                        const char *className, int orDead);

#ifdef QV_BUILDING_LIBRARY
#include <ztMemory.h>

#include "runtime/headerpages.h"

// Whether obj is an object of exactly `type`, in line: the word after its
// class operations is a live header's type word and holds `type`. The
// common case of libqv's class check (flat functions called per set or
// per frame); anything else takes _ztCheckType.
inline bool _qvIsExactly(const void *obj, const ztType *type)
{
    const uintptr_t t = (uintptr_t)obj + ztMemoryLayout::typeOffset;
    return qv::HeaderPages::has(t) &&
           __atomic_load_n((ztType *const *)t, __ATOMIC_RELAXED) == type;
}
#define ZT_IS_EXACTLY(obj, cls) _qvIsExactly((obj), cls::getClassType())
#else
#define ZT_IS_EXACTLY(obj, cls) false
#endif

// ZT_CHECK(obj, Class, neutral): leave the calling C function with
// `neutral` (empty for void functions) when obj is NULL.
#define ZT_CHECK(obj, cls, ...)                                             \
    do {                                                                    \
        if ((obj) == NULL) {                                                \
            _ztNullObject(__func__, #cls);                                  \
            return __VA_ARGS__;                                             \
        }                                                                   \
    } while (0)

// ZT_CHECK_TYPE(obj, Class, neutral): leave the calling C function with
// `neutral` when obj is NULL or is no Class.
#define ZT_CHECK_TYPE(obj, cls, ...)                                        \
    do {                                                                    \
        ZT_CHECK(obj, cls, __VA_ARGS__);                                    \
        if (!ZT_IS_EXACTLY(obj, cls) &&                                     \
            !_ztCheckType((obj), cls::getClassType(), __func__, #cls, 0))   \
            return __VA_ARGS__;                                             \
    } while (0)

// ZT_CHECK_ARG(arg, Class, neutral): a further object argument that may be
// NULL (the method answers for that: detaching, clearing) but is otherwise
// a Class.
#define ZT_CHECK_ARG(arg, cls, ...)                                         \
    do {                                                                    \
        if ((arg) != NULL &&                                                \
            !_ztCheckType((arg), cls::getClassType(), __func__, #cls, 0))   \
            return __VA_ARGS__;                                             \
    } while (0)

// ZT_CHECK_ARGS(array, n, Class, neutral): the first n entries of an array
// of object arguments, each NULL or a Class.
#define ZT_CHECK_ARGS(array, n, cls, ...)                                   \
    do {                                                                    \
        for (int zt_i_ = 0; (array) != NULL && zt_i_ < (n); zt_i_++)        \
            ZT_CHECK_ARG((array)[zt_i_], cls, __VA_ARGS__);                 \
    } while (0)

#endif
