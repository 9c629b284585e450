/* Forward names of the math value types, so that each header can name the
 * others. Compiles as C and as C++; in C each is a struct of its
 * components, defined in the type's own header. */
#ifndef ZT_MATHTYPES_H
#define ZT_MATHTYPES_H

#include <ztBase.h>

#ifdef __cplusplus
class ztVec2;
class ztVec3;
class ztVec4;
class ztVec2d;
class ztVec3d;
class ztVec4d;
class ztMatrix;
class ztMatrix4d;
#else
typedef struct ztVec2 ztVec2;
typedef struct ztVec3 ztVec3;
typedef struct ztVec4 ztVec4;
typedef struct ztVec2d ztVec2d;
typedef struct ztVec3d ztVec3d;
typedef struct ztVec4d ztVec4d;
typedef struct ztMatrix ztMatrix;
typedef struct ztMatrix4d ztMatrix4d;
#endif

#endif /* ZT_MATHTYPES_H */
