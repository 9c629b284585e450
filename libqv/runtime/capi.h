// The flat C interface's check-and-forward, written once: every C function
// tests its object argument, reports "<function>() NULL <class>*." at
// Warning/Usage and answers its neutral value, then forwards.
#ifndef QV_RUNTIME_CAPI_H
#define QV_RUNTIME_CAPI_H

#include <ztNotify.h>

extern "C" ZTDLLEXPORT void _ztNullObject(const char *function, const char *className);

// ZT_CHECK(obj, Class, neutral): leave the calling C function with
// `neutral` (empty for void functions) when obj is NULL.
#define ZT_CHECK(obj, cls, ...)                                             \
    do {                                                                    \
        if ((obj) == NULL) {                                                \
            _ztNullObject(__func__, #cls);                                  \
            return __VA_ARGS__;                                             \
        }                                                                   \
    } while (0)

#endif
