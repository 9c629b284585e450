// libzt's check-and-forward, written once: libqv's NULL-object check
// (ZT_CHECK), and for updatables the resolution to the calling stage's
// copy through the current buffer. A C function of libzt reads
//
//     extern "C" int ztGetGroupNumChildren(const ztGroup *group)
//     {
//         ZT_RESOLVE(group, ztGroup, -1);
//         return group->nb_getNumChildren();
//     }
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

// Whether obj (not NULL) is an object of `type` (1); otherwise the warning
// "<function>() <obj> ... is not a <className>*." and 0. A C caller's
// pointer of the wrong class (a cast gone astray) must never reach a
// method of the class it is not. With `orDead`, a pointer at which no
// object lives passes too: its resolution reports it as a deleted object.
extern "C" ZTDLLEXPORT int _ztCheckType(const void *obj, ztType *type, const char *function,
                                        const char *className, int orDead);

// ZT_CHECK_TYPE(obj, Class, neutral): leave the calling C function with
// `neutral` when obj is NULL or is no Class.
#define ZT_CHECK_TYPE(obj, cls, ...)                                        \
    do {                                                                    \
        ZT_CHECK(obj, cls, __VA_ARGS__);                                    \
        if (!_ztCheckType((obj), cls::getClassType(), __func__, #cls, 0))   \
            return __VA_ARGS__;                                             \
    } while (0)

// ZT_CHECK_ARG(arg, Class, neutral): a further object argument that may be
// NULL (the method answers for that) but is otherwise a Class.
#define ZT_CHECK_ARG(arg, cls, ...)                                         \
    do {                                                                    \
        if ((arg) != NULL &&                                                \
            !_ztCheckType((arg), cls::getClassType(), __func__, #cls, 0))   \
            return __VA_ARGS__;                                             \
    } while (0)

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
