/* ztCoord: a position with an orientation (heading, pitch, roll in
 * degrees) in single precision, the form in which applications place
 * transforms. Heading turns about Z, pitch about X, roll about Y; the
 * orientation's matrix applies roll first, then pitch, then heading.
 * A plain value. Compiles as C and as C++. */
#ifndef ZT_COORD_H
#define ZT_COORD_H

#include <ztMathTypes.h>
#include <ztVec3.h>

#ifdef __cplusplus
class ZTDLLEXPORT ztCoord {
public:
    ztVec3 xyz;
    ztVec3 hpr;
};
#else
struct ztCoord { ztVec3 xyz; ztVec3 hpr; };
#endif

ZT_EXTERN_C_BEGIN

/* m = the orientation matrix with the position in row 3. */
extern ZTDLLEXPORT void ztMakeCoordMat(ztMatrix *m, const ztCoord *coord);
/* The position and heading, pitch, roll of an orthonormal matrix. */
extern ZTDLLEXPORT void ztGetOrthoMatCoord(const ztMatrix *m, ztCoord *coord);

ZT_EXTERN_C_END

#endif /* ZT_COORD_H */
