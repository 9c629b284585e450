/* Start-up of the scene and frame-pipeline library: libzt's classes
 * register their type records after libqv's, in one fixed order, and do
 * their class-wide set-up; configuration then allows libzt objects.
 * Compiles as C and as C++. */
#ifndef ZT_INIT_H
#define ZT_INIT_H

#include <ztBase.h>

/* Classes libzt registers at start-up. */
#define ZT_NUM_CLASS_TYPES 31

ZT_EXTERN_C_BEGIN

/* Registers libqv's classes, then libzt's (each once), and runs their
 * set-up. */
extern ZTDLLEXPORT void _ztInitClasses(void);
/* The configured flag: libzt objects and user buffers can be made only
 * once it is set. */
extern ZTDLLEXPORT int _ztConfiged;

ZT_EXTERN_C_END

#endif /* ZT_INIT_H */
