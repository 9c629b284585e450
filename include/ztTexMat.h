/* The texture matrix: a ztMatrix a geometry state carries (ZTSTATE_TEXMAT),
 * loaded into OpenGL's texture matrix while texture matrices are enabled.
 * Compiles as C and as C++. */
#ifndef ZT_TEXMAT_H
#define ZT_TEXMAT_H

#include <ztBase.h>
#include <ztMatrix.h>

ZT_EXTERN_C_BEGIN

/* Records into the open display list, or applies now. NULL stands for
 * the identity. */
extern ZTDLLEXPORT void ztApplyTMat(ztMatrix *m);
/* Applies now, under the state apply protocol. */
extern ZTDLLEXPORT void _ztApplyTMat(ztMatrix *m);
/* Loads the identity unless it is the texture matrix in force. */
extern ZTDLLEXPORT void _ztApplyIdentTMat(void);
/* Sends the default LOD range and bias where the platform has them. */
extern ZTDLLEXPORT void _ztApplyDftTLODSettings(void);

ZT_EXTERN_C_END

#endif /* ZT_TEXMAT_H */
