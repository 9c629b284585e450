/* The graphics-type record: what the OpenGL implementation of the current
 * display can do. Three feature words (graphics, GLX, texture), the raw
 * extension words they were derived from, the machine type parsed from the
 * renderer name, the OpenGL version, the z range and fixed hardware
 * parameters. The record starts undetermined and is filled once per display
 * the first time a feature is asked for; every window keeps its own copy,
 * which becomes the current record when the window is selected.
 *
 * The record is a named structure with the meaning and order of the 38
 * words the design gives it; the 64-bit words (graphics, texture and
 * extension bits) hold 32-bit masks sign-extended. Undetermined: the
 * graphics word is -1 (both of its 32-bit halves -1).
 *
 * Compiles as C and as C++. */
#ifndef ZT_GFXTYPE_H
#define ZT_GFXTYPE_H

#include <ztBase.h>

ZT_EXTERN_C_BEGIN

typedef struct _ztGfxType {
    int64_t gfx;           /* words 0-1: graphics feature bits */
    int32_t glx;           /* word 2: GLX feature bits */
    int64_t tex;           /* words 3-4: texture feature bits */
    int64_t glExt;         /* words 5-6: GL extension bits; -1 = not scanned */
    int32_t glTexExt;      /* word 7: GL texture-extension bits */
    int32_t localHwType;   /* word 8 */
    int32_t machType;      /* word 9: row of _ztMachString */
    int32_t zMin;          /* word 10: system z minimum */
    int32_t zMax;          /* word 11: system z maximum */
    int32_t zBits;         /* word 12: depth bits */
    int32_t sysVal13;      /* words 13-15: values of system queries */
    int32_t sysVal14;
    int32_t sysVal15;
    int32_t texMem[4];     /* words 16-19: clip-texture memory, MB by components */
    int32_t statsDepthBits;/* word 20: depth request of statistics visuals */
    int32_t reserved21;    /* word 21 */
    float libRelease;      /* word 22: release of the graphics library */
    float glVersion;       /* word 23: OpenGL version */
    int32_t fogBits;       /* word 24: fog precision */
    float fogExpScale;     /* word 25 */
    float fogExp2Scale;    /* word 26 */
    int32_t loadAlign[3];  /* words 27-29: texel alignment of loads in s, t, r */
    const char *renderer;  /* word 30: GL_RENDERER (not owned; cleared in copies) */
    void *costTable;       /* word 31: the machine's texture-subload cost table */
    int32_t maxClipLevels; /* word 32 */
    int32_t reserved33;    /* word 33 */
    int32_t sysVal34;      /* words 34-37: values of system queries */
    int32_t sysVal35;
    int32_t sysVal36;
    int32_t sysVal37;
} _ztGfxType;

/* Graphics feature bits (word 0). */
#define ZTGFX_MULTISAMPLE      0x1
#define ZTGFX_FOG_FUNCTION     0x4
#define ZTGFX_ALPHA_FUNC       0x8
#define ZTGFX_DECAL_DISPLACE   0x10
#define ZTGFX_DECAL_STENCIL    0x20
#define ZTGFX_DECAL_FAST       0x40
#define ZTGFX_QUORBPIPE        0x80
#define ZTGFX_POINT_LINE_TEXGEN 0x100
#define ZTGFX_FRAMEZOOM        0x1000
#define ZTGFX_CLEAR_METHOD     0x4000
#define ZTGFX_SPRITE           0x10000
#define ZTGFX_POINT_PARAMETERS 0x20000
#define ZTGFX_REFERENCE_PLANE  0x80000
#define ZTGFX_INSTRUMENTS      0x100000 /* graphics-pipe time stamps (GL timer queries) */
#define ZTGFX_INSTRUMENTS2     0x200000
#define ZTGFX_TEXTURE_OBJECTS  0x400000
#define ZTGFX_FILL_STATS       0x800000
#define ZTGFX_INTERLACE        0x1000000
#define ZTGFX_POLYGON_OFFSET   0x2000000
#define ZTGFX_GL_1_2           ((int)0x80000000)

/* GLX feature bits (word 2). */
#define ZTGLX_VIDEO_SYNC       0x2
#define ZTGLX_SWAP_GROUP       0x8
#define ZTGLX_VIDEO_CHANNELS   0x10
#define ZTGLX_VIDEO_RESIZE     0x20
#define ZTGLX_PBUFFER          0x40

/* Texture feature bits (word 3). */
#define ZTTEXT_FAST            0x1
#define ZTTEXT_TEXTURE         0x2
#define ZTTEXT_DETAIL          0x4
#define ZTTEXT_SHARPEN         0x8
#define ZTTEXT_OBJECTS         0x10
#define ZTTEXT_SUBLOAD         0x400
#define ZTTEXT_3D              0x10000
#define ZTTEXT_4D              0x20000
#define ZTTEXT_EDGE_CLAMP      0x80000
#define ZTTEXT_CLIPMAP         0x100000
#define ZTTEXT_MIPMAP_SUBLOAD  0x200000
#define ZTTEXT_ENABLE_RULE     0x400000
#define ZTTEXT_DEPTH           0x2000000
#define ZTTEXT_LOD_RANGE       0x20000000
#define ZTTEXT_LOD_BIAS        0x40000000

/* Machine types (word 9), rows of _ztMachString. */
#define ZTMACH_MESA    23
#define ZTMACH_FENWAR  24
#define ZTMACH_GEFORCE 25
#define ZTMACH_QUADRO  26
#define ZTMACH_TNT2    27
#define ZTMACH_NUM     32

/* The record of the current display, and the application's overrides:
 * values set (_ztGfxTypeSet) and which bits or words were set
 * (_ztGfxTypeMod). */
extern ZTDLLEXPORT _ztGfxType _ztCurGfxType;
extern ZTDLLEXPORT _ztGfxType _ztGfxTypeSet;
extern ZTDLLEXPORT _ztGfxType _ztGfxTypeMod;
/* Machine-type names, indexed by machine type. */
extern ZTDLLEXPORT char _ztMachString[ZTMACH_NUM][256];
/* The texture-subload cost table in force, and the application's. */
extern ZTDLLEXPORT void *_ztTexSubloadCostTable;
extern ZTDLLEXPORT void *_ztUserCostTable;

/* Determination: each determines the record when undetermined. */
extern ZTDLLEXPORT int _ztGetGfxType(void);
extern ZTDLLEXPORT int _ztGetGlxType(void);
extern ZTDLLEXPORT int _ztGetTexType(void);
/* 1 when the current record is undetermined. */
extern ZTDLLEXPORT int _ztGfxTypeUndetermined(void);
/* Marks the current record undetermined. */
extern ZTDLLEXPORT void _ztResetGfxType(void);

/* Application settings (persist across determinations). */
extern ZTDLLEXPORT void _ztSetGfxType(int t);
extern ZTDLLEXPORT void _ztSetTexType(int t);
extern ZTDLLEXPORT void _ztSetLocalHwType(int t);
extern ZTDLLEXPORT void _ztSetMachType(int t);

/* Record copies. */
extern ZTDLLEXPORT void _ztCopyGfxType(_ztGfxType *dst, const _ztGfxType *src);
extern ZTDLLEXPORT void _ztGfxMachInfo(const _ztGfxType *rec);
/* Display is a Display*. */
extern ZTDLLEXPORT void _ztGetGfxMachInfo(void *display, int screen, _ztGfxType *rec);

/* Z range. */
extern ZTDLLEXPORT void _ztCalcZRange(void);
extern ZTDLLEXPORT void _ztGetZRange(int *zmin, int *zmax);
/* Displacement bias for a window of `depthBits` depth bits. */
extern ZTDLLEXPORT float _ztDepthBias(int depthBits);

/* Platform facts. */
extern ZTDLLEXPORT float _ztGetTAMODRelease(void);
extern ZTDLLEXPORT float ztGetTAMODRelease(void);
extern ZTDLLEXPORT int _ztGetGLXSupport(void *display);
extern ZTDLLEXPORT int _ztIsLocalWSConnection(void *display);
extern ZTDLLEXPORT int _ztGetLocalHwType(void);
extern ZTDLLEXPORT int _ztGetHwConfig(void);

/* Parsing helpers (exposed for tests): the machine type a renderer name
 * gives, and the OpenGL version and library release a version string
 * gives (0, 0 when it holds none). */
extern ZTDLLEXPORT int _ztParseMachType(const char *renderer);
extern ZTDLLEXPORT void _ztParseGLVersion(const char *version, float *glVersion,
                                          float *libRelease);
/* Extension bits of the GLX and GL extension strings (either may be NULL):
 * the GL-extension word (word 5) and the texture-extension word (word 7). */
extern ZTDLLEXPORT void _ztScanExtensions(const char *glxExt, const char *glExt,
                                          int64_t *extBits, int32_t *texExtBits);

/* Bit setters of the feature settings: change the current record when
 * determined, and the application's overrides. */
extern ZTDLLEXPORT void _ztSetGfxTypeBit(int mask, int on);
extern ZTDLLEXPORT void _ztSetGlxTypeBit(int mask, int on);
extern ZTDLLEXPORT void _ztSetTexTypeBit(int mask, int on);

ZT_EXTERN_C_END

#endif /* ZT_GFXTYPE_H */
