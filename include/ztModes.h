/* The global modes of the current graphics context (clearing, shading,
 * decals, transparency, alpha test, antialiasing, culling, the feature
 * enables, the GL overrides, normalisation, the multisample mask, colour
 * material, fog scale and offset) and the matrix functions acting on the
 * model-view stack.
 *
 * Each mode has a public function (records into the current display list
 * when one is open, else calls the internal one), an internal function
 * (leading underscore) that applies to OpenGL under the state protocol,
 * and a getter answering the global value.
 *
 * Compiles as C and as C++. */
#ifndef ZT_MODES_H
#define ZT_MODES_H

#include <ztBase.h>
#include <ztMatrix.h>
#include <ztPlane.h>
#include <ztVec4.h>
#include <ztGeoState.h>

/* Feature enables (ztEnable, ztDisable, ztGetEnable). */
#define ZTEN_LIGHTING     2
#define ZTEN_TEXTURE      3
#define ZTEN_FOG          4
#define ZTEN_WIREFRAME    5
#define ZTEN_COLORTABLE   6
#define ZTEN_HIGHLIGHTING 7
#define ZTEN_TEXGEN       8
#define ZTEN_LPOINTSTATE  9
#define ZTEN_TEXMAT       10
#define ZTEN_TEXLOD       11

/* ztClear flags. */
#define ZTCL_COLOR   0x01
#define ZTCL_DEPTH   0x02
#define ZTCL_MSDEPTH 0x04 /* multisample buffer (never in use here) */
#define ZTCL_STENCIL 0x08
#define ZTCL_DITHER  0x10 /* keep dithering on while clearing colour */

/* ztGLOverride modes and values. */
#define ZTGL_TRANSPARENCY          10
#define ZTGL_TRANSPARENCY_MSALPHA  11 /* multisample alpha, else off */
#define ZTGL_TRANSPARENCY_BLEND    12 /* blending */
#define ZTGL_DECAL                 20
#define ZTGL_DECAL_STENCIL         21 /* force the stencil methods */
#define ZTGL_DECAL_DISPLACE        22 /* force the displacement methods */

ZT_EXTERN_C_BEGIN

/* Polygon-offset factor per decal layer. */
extern ZTDLLEXPORT float _ztDisplaceScale;
/* Offset unit per decal layer when no window is current. */
extern ZTDLLEXPORT float _ztDisplaceOffset;
/* Set by the graphics-type determination; not read by the decal code. */
extern ZTDLLEXPORT float _ztDisplaceOGLfactor;
extern ZTDLLEXPORT float _ztDisplaceOGLunits;
/* Set while a light-point callback runs: ztGetEnable(ZTEN_FOG) then
 * answers whether fog is in force for the points. */
extern ZTDLLEXPORT int _ztLPointFogEnableBit;
/* Rows (1,0,0), (0,1,0), (0,0,1): the axes of ztRotate. */
extern ZTDLLEXPORT const float _ztAxisMap[3][3];

/* ---- public mode functions ---- */
/* NULL colour: black (0,0,0,1). */
extern ZTDLLEXPORT void ztClear(int flags, const ztVec4 *colour);
extern ZTDLLEXPORT void ztShadeModel(int model);
extern ZTDLLEXPORT void ztDecal(int mode);
extern ZTDLLEXPORT void ztApplyDecalPlane(ztPlane *plane);
extern ZTDLLEXPORT void ztTransparency(int mode);
extern ZTDLLEXPORT void ztAlphaFunc(float ref, int func);
extern ZTDLLEXPORT void ztAntialias(int mode);
extern ZTDLLEXPORT void ztCullFace(int mode);
extern ZTDLLEXPORT void ztEnable(unsigned long long token);
extern ZTDLLEXPORT void ztDisable(unsigned long long token);
extern ZTDLLEXPORT void ztGLOverride(int mode, float value);
extern ZTDLLEXPORT void _ztGLNormalize(int on);
/* A LOD fade's share of the samples: f covers that share, -f its
 * complement, 1 every sample (nothing changes without multisampling). */
extern ZTDLLEXPORT void _ztMSMask(float mask);
extern ZTDLLEXPORT void ztFogScale(float scale);
extern ZTDLLEXPORT void ztFogOffset(const float offset[4]);

/* ---- internal functions (act on OpenGL now) ---- */
extern ZTDLLEXPORT void _ztClear(int flags, const float colour[4]);
extern ZTDLLEXPORT void _ztShadeModel(int model);
extern ZTDLLEXPORT void _ztDecal(int mode);
/* The second argument has no effect. */
extern ZTDLLEXPORT void _ztApplyDecalPlane(ztPlane *plane, int applyGL);
extern ZTDLLEXPORT void _ztTransparency(int mode);
extern ZTDLLEXPORT void _ztAlphaFunc(float ref, int func);
extern ZTDLLEXPORT void _ztAntialias(int mode);
extern ZTDLLEXPORT void _ztCullFace(int mode);
extern ZTDLLEXPORT void _ztEnable(unsigned long long token);
extern ZTDLLEXPORT void _ztDisable(unsigned long long token);
extern ZTDLLEXPORT void _ztGLOverride(int mode, float value);
extern ZTDLLEXPORT void __ztGLNormalize(int on);
extern ZTDLLEXPORT void __ztMSMask(float mask);
extern ZTDLLEXPORT void _ztFogScale(float scale);
extern ZTDLLEXPORT void _ztFogOffset(const float offset[4]);
/* The enables on the state values alone (display-list preprocessing). */
extern ZTDLLEXPORT void _ztPreprocessEnable(unsigned long long token);
extern ZTDLLEXPORT void _ztPreprocessDisable(unsigned long long token);

/* ---- getters (the global values) ---- */
extern ZTDLLEXPORT int ztGetShadeModel(void);
/* The resolved decal method in force. */
extern ZTDLLEXPORT int ztGetDecal(void);
extern ZTDLLEXPORT ztPlane *ztGetCurDecalPlane(void);
/* The no-occlude flag plus 1 when a method is in force. */
extern ZTDLLEXPORT int ztGetTransparency(void);
/* The reference times 255 and the function. */
extern ZTDLLEXPORT void ztGetAlphaFunc(float *ref, int *func);
extern ZTDLLEXPORT int ztGetAntialias(void);
extern ZTDLLEXPORT int ztGetCullFace(void);
extern ZTDLLEXPORT int ztGetEnable(unsigned long long token);
extern ZTDLLEXPORT float ztGetGLOverride(int mode);
extern ZTDLLEXPORT float ztGetFogScale(void);
extern ZTDLLEXPORT void ztGetFogOffset(float offset[4]);

/* ---- method resolution and configuration ---- */
extern ZTDLLEXPORT int _ztResolveTransp(int type, int multisample, int override);
extern ZTDLLEXPORT int _ztResolveDecal(int value, int override);
extern ZTDLLEXPORT void _ztConfigColorMode(int gl);
extern ZTDLLEXPORT void _ztPolygonOffsetOGLglobals(float factor, float units);
extern ZTDLLEXPORT void _ztMultisample(void);
/* Multisampling is in use (1) where the current window has samples. */
extern ZTDLLEXPORT int _ztGetMultisample(void);

/* ---- matrix functions (the current GL matrix stack) ---- */
extern ZTDLLEXPORT void ztScale(float x, float y, float z);
extern ZTDLLEXPORT void ztTranslate(float x, float y, float z);
/* axis 0 (X), 1 (Y) or 2 (Z). */
extern ZTDLLEXPORT void ztRotate(int axis, float degrees);
extern ZTDLLEXPORT void ztPushMatrix(void);
extern ZTDLLEXPORT void ztPushIdentMatrix(void);
extern ZTDLLEXPORT void ztPopMatrix(void);
extern ZTDLLEXPORT void ztLoadMatrix(const ztMatrix *m);
extern ZTDLLEXPORT void ztMultMatrix(const ztMatrix *m);
/* Their immediate forms (also what display-list replay calls). */
extern ZTDLLEXPORT void _ztScale(float x, float y, float z);
extern ZTDLLEXPORT void _ztTranslate(float x, float y, float z);
extern ZTDLLEXPORT void _ztRotate(int axis, float degrees);
extern ZTDLLEXPORT void _ztPushMatrix(void);
extern ZTDLLEXPORT void _ztPushIdentMatrix(void);
extern ZTDLLEXPORT void _ztPopMatrix(void);
extern ZTDLLEXPORT void _ztLoadMatrix(const ztMatrix *m);
extern ZTDLLEXPORT void _ztMultMatrix(const ztMatrix *m);
/* A transform's level in one call, recorded or done now: with popFirst the
 * current level is popped, a level is pushed, m multiplied in and made the
 * model matrix (m NULL: nothing multiplied, the identity model matrix). */
extern ZTDLLEXPORT void _ztXformLevel(const ztMatrix *m, int popFirst);

ZT_EXTERN_C_END

#ifdef __cplusplus
inline void ztLoadMatrix(const ztMatrix &m) { ztLoadMatrix(&m); }
inline void ztMultMatrix(const ztMatrix &m) { ztMultMatrix(&m); }
inline void _ztLoadMatrix(const ztMatrix &m) { _ztLoadMatrix(&m); }
inline void _ztMultMatrix(const ztMatrix &m) { _ztMultMatrix(&m); }
#endif

#endif /* ZT_MODES_H */
