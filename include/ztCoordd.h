/* ztCoordd: a position with an orientation (heading, pitch, roll in
 * degrees) in double precision; see ztCoord.h. A plain value. Compiles as
 * C and as C++. */
#ifndef ZT_COORDD_H
#define ZT_COORDD_H

#include <ztMathTypes.h>
#include <ztVec3d.h>

#ifdef __cplusplus
class ZTDLLEXPORT ztCoordd {
public:
    ztVec3d xyz;
    ztVec3d hpr;
};
#else
struct ztCoordd { ztVec3d xyz; ztVec3d hpr; };
#endif

ZT_EXTERN_C_BEGIN

/* m = the orientation matrix with the position in row 3. */
extern ZTDLLEXPORT void ztMakeCoorddMat4d(ztMatrix4d *m, const ztCoordd *coord);
/* The position and heading, pitch, roll of an orthonormal matrix. */
extern ZTDLLEXPORT void ztGetOrthoMat4dCoordd(const ztMatrix4d *m, ztCoordd *coord);

ZT_EXTERN_C_END

#endif /* ZT_COORDD_H */
