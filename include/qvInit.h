/* Start-up of the low-level library: every class registers its type
 * record, in one fixed order, and does its class-wide set-up.
 * Compiles as C and as C++. */
#ifndef QV_INIT_H
#define QV_INIT_H

#include <ztBase.h>

/* Classes libqv registers at start-up. */
#define QV_NUM_CLASS_TYPES 42

ZT_EXTERN_C_BEGIN

/* Registers the libqv classes (each once) and runs their set-up. */
extern ZTDLLEXPORT void _qvInitClasses(void);
/* Starts the library once; a second call warns and does nothing. */
extern ZTDLLEXPORT void qvInit(void);
/* 1 after qvInit, else 0. */
extern ZTDLLEXPORT int qvIsInited(void);
/* Ends the process with status 0. */
extern ZTDLLEXPORT void qvExit(void);

ZT_EXTERN_C_END

#endif /* QV_INIT_H */
