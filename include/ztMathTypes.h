/* Forward names of the math value types and primitive volumes, so that each header can name the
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
class ztQuat;
class ztQuatd;
class ztCoord;
class ztCoordd;
class ztGenericMatrix;
class ztSeg;
class ztPlane;
class ztBox;
class ztSphere;
class ztSpheredf;
class ztSpheredd;
class ztCylinder;
#else
typedef struct ztVec2 ztVec2;
typedef struct ztVec3 ztVec3;
typedef struct ztVec4 ztVec4;
typedef struct ztVec2d ztVec2d;
typedef struct ztVec3d ztVec3d;
typedef struct ztVec4d ztVec4d;
typedef struct ztMatrix ztMatrix;
typedef struct ztMatrix4d ztMatrix4d;
typedef struct ztQuat ztQuat;
typedef struct ztQuatd ztQuatd;
typedef struct ztCoord ztCoord;
typedef struct ztCoordd ztCoordd;
typedef struct ztGenericMatrix ztGenericMatrix;
typedef struct ztSeg ztSeg;
typedef struct ztPlane ztPlane;
typedef struct ztBox ztBox;
typedef struct ztSphere ztSphere;
typedef struct ztSpheredf ztSpheredf;
typedef struct ztSpheredd ztSpheredd;
typedef struct ztCylinder ztCylinder;
#endif

#endif /* ZT_MATHTYPES_H */
