// libzt's check-and-forward, written once: libqv's NULL and class checks
// (ZT_CHECK, ZT_CHECK_TYPE, ZT_CHECK_ARG), and for updatables the
// resolution to the calling stage's copy through the current buffer. A C
// function of libzt reads
//
//     extern "C" int ztGetGroupNumChildren(const ztGroup *group)
//     {
//         ZT_RESOLVE(group, ztGroup, -1);
//         return group->nb_getNumChildren();
//     }
//
// and checks each further object argument with ZT_CHECK_ARG (or
// ZT_CHECK_TYPE where NULL is no answer) before forwarding.
#ifndef ZT_RUNTIME_CAPI_H
#define ZT_RUNTIME_CAPI_H

#include "libqv/runtime/capi.h"

#include <ztBuffer.h>
#include <ztUpdatable.h>

// The current buffer's copy of obj (of obj's own type), falling back to
// the application buffer's; NULL, after "Attempt to access deleted
// object.", for an object already destroyed.
template <class T>
inline T *zt_currentCopy(T *obj)
{
    return static_cast<T *>(zt_indexUpdatable(_ztCurrentBuffer, obj));
}

// ZT_RESOLVE(obj, Class, neutral): leave the calling C function with
// `neutral` (empty for void functions) when obj is NULL ("<function>()
// NULL <Class>*."), an object of another class, or has no copy (deleted:
// "Attempt to access deleted object."); otherwise obj becomes the current
// buffer's copy.
#define ZT_RESOLVE(obj, cls, ...)                                           \
    do {                                                                    \
        ZT_CHECK(obj, cls, __VA_ARGS__);                                    \
        if (!_ztCheckType((obj), cls::getClassType(), __func__, #cls, 1))   \
            return __VA_ARGS__;                                             \
        if (((obj) = zt_currentCopy(obj)) == NULL)                          \
            return __VA_ARGS__;                                             \
    } while (0)

#endif
