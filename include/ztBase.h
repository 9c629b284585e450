/* Common definitions shared by every public header of the toolkit.
 * Compiles as C and as C++. */
#ifndef ZT_BASE_H
#define ZT_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define ZT_EXTERN_C_BEGIN extern "C" {
#define ZT_EXTERN_C_END }
#else
#define ZT_EXTERN_C_BEGIN
#define ZT_EXTERN_C_END
#endif

/* Exported from the shared libraries. */
#define ZTDLLEXPORT __attribute__((visibility("default")))
/* Internal to one shared library: callable only by that library's code. */
#define ZT_HIDDEN __attribute__((visibility("hidden")))

/* Printf-style format checking for variadic reporting functions. */
#define ZT_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#endif /* ZT_BASE_H */
