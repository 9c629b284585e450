/* Feature, system and performance queries over the graphics-type record.
 * A query token carries its family in a class bit: 0x100000 window
 * queries (ZTQWIN_, ztWindow.h), 0x200000 system queries (ZTQSYS_),
 * 0x400000 feature settings (ZTFTR_), 0x800000 feature queries (ZTQFTR_).
 * A query writes one 32-bit answer and answers the bytes written (4); the
 * multi-query forms take a zero-terminated token list and write their
 * answers one after another (the caller's array must hold one int per
 * token).
 *
 * Feature answers: 0 absent, 1 present, 3 present and fast.
 *
 * Compiles as C and as C++. */
#ifndef ZT_QUERY_H
#define ZT_QUERY_H

#include <ztBase.h>

/* Each class bit lies above the 20 bits that number a token within its family, so masking a token
   with one of these four tells its family: 0x800310 & 0x800000 is non-zero, while 0x800310 &
   0x400000 is 0. The bit is also what separates tokens with equal low parts, such as 0x200110,
   0x400110 and 0x800110. It keeps every token non-zero as well, which leaves 0 free to end a token
   list. */
#define ZTQ_WIN_CLASS  0x100000
#define ZTQ_SYS_CLASS  0x200000
#define ZTQ_FTR_SET_CLASS 0x400000
#define ZTQ_FTR_CLASS  0x800000

#define ZTQFTR_FALSE   0
#define ZTQFTR_TRUE    1
/* Holds the bit of ZTQFTR_TRUE (3 & 1 is 1), so a test for presence has to be answer != 0 or
   answer & 1; comparing with ZTQFTR_TRUE would miss the features that are fast. */
#define ZTQFTR_FAST    3

/* Feature queries. */
#define ZTQFTR_VSYNC                0x800110
/* A query and a setting of like name do not share their low part, so one cannot be made from the
   other by swapping class bits: 0x800120 would become 0x400120, which is ZTFTR_VSYNC, while the
   query ZTQFTR_VSYNC is 0x800110. */
#define ZTQFTR_VSYNC_SET            0x800120
#define ZTQFTR_SWAP_GROUP           0x800210
#define ZTQFTR_SWAP_BARRIER         0x800220
#define ZTQFTR_QUORBPIPE            0x800230
#define ZTQFTR_STEREO               0x800310
#define ZTQFTR_CLEAR_METHOD         0x800320
#define ZTQFTR_VIDEO_CHANNELS       0x800330
#define ZTQFTR_PBUFFER              0x800340
#define ZTQFTR_GLX_80               0x800350
#define ZTQFTR_GLX_100              0x800360
#define ZTQFTR_INTERLACE            0x800370
/* The four multisample queries run from 0x800410 to 0x800440, but the settings have a single
   multisample token, ZTFTR_MULTISAMPLE. */
#define ZTQFTR_MULTISAMPLE          0x800410
#define ZTQFTR_MULTISAMPLE_TRANSP   0x800420
#define ZTQFTR_MULTISAMPLE_ROUND_POINTS 0x800430
#define ZTQFTR_MULTISAMPLE_STENCIL  0x800440
#define ZTQFTR_ABGR                 0x800510
#define ZTQFTR_DECAL                0x800610
#define ZTQFTR_ANTIALIAS_LINES      0x800710
#define ZTQFTR_GFX_800              0x800810
#define ZTQFTR_GFX_2000             0x800910
#define ZTQFTR_FOG_FUNCTION         0x800a10
#define ZTQFTR_FOG_SPLINE           0x800a20
#define ZTQFTR_ALPHA                0x800b10
#define ZTQFTR_ALPHA_FUNC           0x800b20
#define ZTQFTR_BLEND_COLOR          0x800c10
#define ZTQFTR_BLEND_SUBTRACT       0x800c20
#define ZTQFTR_BLEND_MINMAX         0x800c30
#define ZTQFTR_FRAMEZOOM            0x800d10
#define ZTQFTR_SPRITE               0x800d20
#define ZTQFTR_POINT_PARAMETERS     0x800d30
#define ZTQFTR_VIDEO_RESIZE         0x800d40
#define ZTQFTR_REFERENCE_PLANE      0x800d50
#define ZTQFTR_CALLIGRAPHIC_LEGACY  0x800e10
#define ZTQFTR_CALLIGRAPHIC         0x800e20
/* Not the same token as ZTQSYS_CALLIG_BOARD (0x200980): this one belongs to the feature family and
   gets a 0, 1 or 3 answer, the other goes through the system queries. */
#define ZTQFTR_CALLIGRAPHIC_BOARD   0x800e30
#define ZTQFTR_TEXTURE_FAST_FILTER  0x801110
#define ZTQFTR_TEXTURE              0x801210
#define ZTQFTR_TEXTURE_SUBLOAD      0x801310
#define ZTQFTR_TEXTURE_TRILINEAR    0x801410
#define ZTQFTR_TEXTURE_COLOR_CELL   0x801420
#define ZTQFTR_DETAIL_TEXTURE       0x801510
#define ZTQFTR_DETAIL_TEXTURE_MAG   0x801610
#define ZTQFTR_TEXTURE_3D           0x801710
#define ZTQFTR_TEXTURE_SHADOW       0x801810
#define ZTQFTR_TEXTURE_EDGE_CLAMP   0x801910
#define ZTQFTR_CLIPMAP              0x801920
#define ZTQFTR_TEXTURE_800000       0x801930
#define ZTQFTR_TEXTURE_80           0x801940
#define ZTQFTR_DEPTH_TEXTURE        0x801950
#define ZTQFTR_TEXTURE_LOD          0x801960
/* Differs from ZTQFTR_TEXTURE_LOD in the lowest hex digit alone, so tokens must be compared whole;
   dropping that digit would merge the two. */
#define ZTQFTR_TEXTURE_LOD_BIAS     0x801961
#define ZTQFTR_MACH_16_A            0x802110
#define ZTQFTR_MACH_16_B            0x802120
#define ZTQFTR_MACH_16_18_A         0x802210
#define ZTQFTR_MACH_16_18_B         0x802220
#define ZTQFTR_GFX_40000            0x803010
#define ZTQFTR_INSTRUMENTS          0x804010
/* This name and the next differ by one zero (40000000 and 4000000), and so do their settings
   0x404050 and 0x404060. Check the value when editing either. */
#define ZTQFTR_GFX_40000000         0x805000
#define ZTQFTR_GFX_4000000          0x805010
#define ZTQFTR_GFX_10000000_A       0x805020
#define ZTQFTR_GFX_10000000_B       0x805030
#define ZTQFTR_GL_VERSION_1_2       0x805040

/* Feature settings. */
#define ZTFTR_MACH_TYPE             0x400110
#define ZTFTR_VSYNC                 0x400120
#define ZTFTR_GLX_4                 0x400130
#define ZTFTR_MULTISAMPLE           0x400140
#define ZTFTR_GFX_2                 0x400150
#define ZTFTR_ALPHA_FUNC            0x400160
#define ZTFTR_DECAL_DISPLACE        0x400170
#define ZTFTR_GFX_400               0x400180
#define ZTFTR_FOG_FUNCTION          0x400190
/* Shares all but its last digit with ZTFTR_FOG_FUNCTION (0x400190), though the two settings are
   unrelated by name. */
#define ZTFTR_POINT_LINE_TEXGEN     0x400191
#define ZTFTR_SWAP_GROUP            0x4001a0
#define ZTFTR_QUORBPIPE             0x4001b0
#define ZTFTR_GFX_800               0x4001c0
#define ZTFTR_GFX_2000              0x4001d0
#define ZTFTR_PBUFFER               0x4001e0
#define ZTFTR_FAST_TEXTURE          0x401110
#define ZTFTR_TEXTURE               0x401120
#define ZTFTR_TEXTURE_SUBLOAD       0x401130
#define ZTFTR_TEXTURE_3D            0x401140
#define ZTFTR_DETAIL_TEXTURE        0x401150
#define ZTFTR_SHARPEN_TEXTURE       0x401160
#define ZTFTR_TEXTURE_OBJECT        0x401170
#define ZTFTR_TEXTURE_100           0x401180
#define ZTFTR_TEXTURE_40            0x401190
#define ZTFTR_TEXTURE_EDGE_CLAMP    0x4011a0
#define ZTFTR_CLIPMAP               0x4011b0
#define ZTFTR_TEXTURE_800000        0x4011c0
#define ZTFTR_TEXTURE_80            0x4011d0
#define ZTFTR_DEPTH_TEXTURE         0x4011e0
#define ZTFTR_TEXTURE_LOD           0x4011f0
#define ZTFTR_TEXTURE_LOD_BIAS      0x4011f1
#define ZTFTR_TEXTURE_COLOR_CELL    0x4011f2
#define ZTFTR_FRAMEZOOM             0x402100
#define ZTFTR_SPRITE                0x402110
#define ZTFTR_POINT_PARAMETERS      0x402120
#define ZTFTR_CLEAR_METHOD          0x402140
#define ZTFTR_REFERENCE_PLANE       0x402150
#define ZTFTR_VIDEO_CHANNELS        0x402210
#define ZTFTR_VIDEO_RESIZE          0x402220
#define ZTFTR_GFX_40000             0x403010
#define ZTFTR_INSTRUMENTS           0x404010
#define ZTFTR_GLX_80                0x404020
#define ZTFTR_GLX_100               0x404030
#define ZTFTR_INTERLACE             0x404040
#define ZTFTR_GFX_40000000          0x404050
#define ZTFTR_GFX_4000000           0x404060
#define ZTFTR_GL_VERSION_1_2        0x404070
/* The last two settings set bit 0x10000 as well, which is still below the class bits, so the
   family test with 0x400000 holds for them too. */
#define ZTFTR_TEXTURE_OBJECTS_IN_CODE 0x410110
#define ZTFTR_GFX_8000              0x410120

/* System queries. */
#define ZTQSYS_GL_TYPE_A            0x200101
#define ZTQSYS_GL_TYPE_B            0x200102
#define ZTQSYS_GL_TYPE_C            0x200103
#define ZTQSYS_GL_PRESENT           0x200110
#define ZTQSYS_LIB_RELEASE          0x200120
#define ZTQSYS_LIB_RELEASE_DIGIT    0x200121
#define ZTQSYS_SCREEN_COUNT         0x200310
#define ZTQSYS_SCREEN_WIDTH         0x200410
#define ZTQSYS_SCREEN_HEIGHT        0x200510
/* Red and alpha have tokens here, for single and for double; there is none for green or blue. */
#define ZTQSYS_RED_BITS_SINGLE      0x200610
#define ZTQSYS_ALPHA_BITS_SINGLE    0x200620
#define ZTQSYS_RED_BITS_DOUBLE      0x200630
#define ZTQSYS_ALPHA_BITS_DOUBLE    0x200640
#define ZTQSYS_INDEX_BITS_SINGLE    0x200650
#define ZTQSYS_INDEX_BITS_DOUBLE    0x200660
#define ZTQSYS_LEVEL_INDEX_BITS     0x200670
#define ZTQSYS_LEVEL_INDEX_BITS_DOUBLE 0x200680
#define ZTQSYS_DEPTH_BITS           0x200690
#define ZTQSYS_DEPTH_MIN            0x2006a0
#define ZTQSYS_DEPTH_MAX            0x2006b0
#define ZTQSYS_STENCIL_BITS         0x2006c0
#define ZTQSYS_SYS_VAL_13           0x2006d0
#define ZTQSYS_MS_DEPTH_BITS        0x2006e0
#define ZTQSYS_MS_STENCIL_BITS      0x2006f0
#define ZTQSYS_FOG_BITS             0x200810
#define ZTQSYS_SYS_VAL_14           0x200920
#define ZTQSYS_SYS_VAL_15           0x200930
#define ZTQSYS_CLIPMAP_SIZE         0x200940
#define ZTQSYS_CLIPMAP_LEVELS_A     0x200950
#define ZTQSYS_CLIPMAP_LEVELS_B     0x200960
/* The S, T and R tokens are consecutive, 0x200970 to 0x200972. */
#define ZTQSYS_LOAD_ALIGN_S         0x200970
#define ZTQSYS_LOAD_ALIGN_T         0x200971
#define ZTQSYS_LOAD_ALIGN_R         0x200972
#define ZTQSYS_CALLIG_BOARD         0x200980
/* The numbers in these four names do not follow the values: 36 and 37 come before 34 and 35. Rely
   on the values for order. */
#define ZTQSYS_SYS_VAL_36           0x201000
#define ZTQSYS_SYS_VAL_37           0x201001
#define ZTQSYS_SYS_VAL_34           0x201002
#define ZTQSYS_SYS_VAL_35           0x201003

/* Performance table types. */
#define ZTQPERF_MACHINE_TABLE 1
/* Spelled without the Q of its two neighbours, so a search for ZTQPERF_ passes over it. The three
   types are separate bits (1, 2, 4), not a running count; 3 is no type. */
#define ZTPERF_USER_TABLE     2
#define ZTQPERF_ACTIVE_TABLE  4

/* The declarations below have to compile as C, so they cannot use overloads, default arguments or
   references; the list forms therefore have names of their own, with an M. */
ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT int ztQueryFeature(int token, int *answer);
/* With the list {ZTQFTR_VSYNC, ZTQFTR_STEREO, 0} two ints are written, answers[0] for the first
   token and answers[1] for the second. Without the closing 0 the end of the list cannot be found,
   as no count is passed. */
extern ZTDLLEXPORT int ztMQueryFeature(const int *tokens, int *answers);
/* Takes a ZTFTR_ token, not a ZTQFTR_ one. Both are plain ints, so the compiler does not notice a
   token of the wrong family. */
extern ZTDLLEXPORT int ztFeature(int token, int value);
/* The return value is the byte count, not the answer, so it must not be tested as if it were the
   value asked for. As `answer` is a void pointer, its size goes unchecked: it must point to at
   least 4 writable bytes, and a short or a char is too small. */
extern ZTDLLEXPORT int ztQuerySys(int token, void *answer);
extern ZTDLLEXPORT int ztMQuerySys(const int *tokens, void *answers);
/* `table` receives a pointer (void **). */
extern ZTDLLEXPORT int ztQueryPerf(int type, void *table);
/* The table is untyped here as in ztQueryPerf, so a table pointer and the address of one both
   compile; the caller has to keep them apart. */
extern ZTDLLEXPORT int ztPerf(int type, void *table);
extern ZTDLLEXPORT const char *ztGetMachString(void);
extern ZTDLLEXPORT const char *ztGetRelString(void);

ZT_EXTERN_C_END

#endif /* ZT_QUERY_H */
