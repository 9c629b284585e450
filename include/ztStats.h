/* ztStats: the statistics gathered over one interval of drawing.
 *
 * What an object gathers is chosen per class: a class is switched on in
 * the object's enable word, and each class has a word of mode bits that
 * selects its details. At most one object in the process is open at a
 * time; while it is open, the draw paths of geometry sets, graphics
 * state, transforms and display lists count into its value blocks through
 * the process-wide current-statistics pointers below, and fill depth
 * complexity (through the stencil buffer), graphics-pipe time stamps and
 * CPU figures are collected around the drawing.
 *
 * The value blocks are arrays of 32-bit floats whose word order is an
 * external format: the answers of the block queries copy them as they
 * are. Word names are the ZTSG_ (geometry), ZTSM_ (mode), ZTSS_ (state),
 * ZTSX_ (transform), ZTSF_ (fill), ZTSC_ (calligraphic), ZTSU_ (CPU),
 * ZTST_ (texture load) and ZTSP_ (graphics pipe) constants.
 *
 * Compiles as C and as C++ (in C a ztStats is an opaque struct). */
#ifndef ZT_STATS_H
#define ZT_STATS_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztState.h>
#include <ztGeoSet.h>

#include <stdio.h>

#ifdef __cplusplus
class ztStats;
#else
typedef struct ztStats ztStats;
#endif

/* ---- classes ----
 * Class bits: the enable, open and hardware words and every mask
 * argument. ZTSTATS_ALL_CLASSES (0xffff) means every class. */
#define ZTSTATS_GEOMETRY    0x1
#define ZTSTATS_FILL        0x2
#define ZTSTATS_GFXPIPE     0x4
#define ZTSTATS_CPU         0x10
#define ZTSTATS_TEXLOAD     0x20
#define ZTSTATS_CALLIG      0x40
#define ZTSTATS_AUX         0x80
#define ZTSTATS_ALL_CLASSES 0xffff

/* Class indices: the mode words (setClassMode, getClassMode, qv_get*Mode).
 * Index 0 is the meta class of every class. */
#define ZTSTATS_CLASSES        0
#define ZTSTATS_CLASS_GEOMETRY 1
#define ZTSTATS_CLASS_FILL     2
#define ZTSTATS_CLASS_GFXPIPE  3
#define ZTSTATS_CLASS_CPU      4
#define ZTSTATS_CLASS_TEXLOAD  5
#define ZTSTATS_CLASS_CALLIG   6
#define ZTSTATS_CLASS_AUX      7
#define ZTSTATS_NUM_CLASSES    8

/* Values of setClassMode and setClass. */
#define ZTSTATS_OFF     0
#define ZTSTATS_ON      1
#define ZTSTATS_DEFAULT 2
#define ZTSTATS_SET     3

/* Mode bits. Geometry: */
#define ZTSTATS_GEOM_GSETS         0x1  /* the geoset and geometry lines of the print */
#define ZTSTATS_GEOM_TSTRIP_LENGTHS 0x2 /* the strip-length histogram */
#define ZTSTATS_GEOM_ATTR_BYTES    0x4  /* attribute bytes at close */
#define ZTSTATS_GEOM_MODES         0x10 /* mode, state and transform counts */
#define ZTSTATS_GEOM_XFORMS        0x20 /* the transform lines of the print */
/* Fill: */
#define ZTSTATS_FILL_DCPAINT       0x1  /* paint the depth-complexity image */
#define ZTSTATS_FILL_DCCOUNT       0x2  /* compute the fill counts */
#define ZTSTATS_FILL_DEPTHCMP      0x4  /* count depth-compared pixels */
#define ZTSTATS_FILL_TRANSPARENT   0x8  /* draw fully transparent */
/* Graphics pipe: */
#define ZTSTATS_GFXPIPE_TIMES      0x1
#define ZTSTATS_GFXPIPE_PERCENT    0x2  /* bottleneck percentages */
#define ZTSTATS_GFXPIPE_BTLNCK     0x4  /* bottleneck collection at close */
/* CPU: */
#define ZTSTATS_CPU_SYS            0x1000 /* system-wide figures */
#define ZTSTATS_CPU_IND            0x2000 /* per-processor figures */
/* Texture loads, calligraphic, auxiliary: */
#define ZTSTATS_TEXLOAD_SIZES      0x1  /* tables by load size */
#define ZTSTATS_CALLIG_COUNTS      0x1
#define ZTSTATS_AUX_DEFAULT        0x4000

/* Attributes: setAttr/getAttr (accepted, reads 32), setHwAttr/getHwAttr
 * (stencil bits of depth complexity). */
#define ZTSTATS_ATTR_8          8
#define ZTSTATS_HW_DC_BITS      1
#define ZTSTATS_MAX_DC_BITS     4

/* ---- value blocks ---- */

/* Geometry block: 87 words. */
#define ZTSG_WORDS            87
#define ZTSG_GSETS            0
#define ZTSG_FLAT             1
#define ZTSG_HLIGHT           2
#define ZTSG_TRANSP           3
#define ZTSG_COLOR_BIND       4  /* 4 words: OFF, OVERALL, PER_PRIM, PER_VERTEX */
#define ZTSG_NORMAL_BIND      8
#define ZTSG_TEXCOORD_BIND    12
#define ZTSG_PRIMS            20 /* 18 words, by primitive type */
#define ZTSG_GLPRIMS          38 /* 18 words, by primitive type */
#define ZTSG_TRIS             56
#define ZTSG_LINES            57
#define ZTSG_POINTS           58
#define ZTSG_TOTAL_GLPRIMS    59
#define ZTSG_PRIMS_PER_GSET   60
#define ZTSG_PRIMS_PER_GSTATE 61
#define ZTSG_GSETS_PER_GSTATE 62
#define ZTSG_ATTR_BYTES       63
#define ZTSG_VERTS            64
#define ZTSG_COLORS           65
#define ZTSG_NORMALS          66
#define ZTSG_TEXCOORDS        67
#define ZTSG_WORD68           68
#define ZTSG_DLISTS           69
#define ZTSG_STRIP_TRIS       70
#define ZTSG_TRIS_PER_STRIP   71
#define ZTSG_STRIP_HIST       72 /* 15 words: all, then lengths 1-13, 14+ */
#define ZTSG_STRIP_HIST_WORDS 15

/* Mode blocks (the mode-change and the mode-call block): 44 words. */
#define ZTSM_WORDS          44
#define ZTSM_TOTAL          0
#define ZTSM_LIGHTING       1
#define ZTSM_TEXTURING      2
#define ZTSM_FOG_ENABLES    3
#define ZTSM_CTAB_ENABLES   4
#define ZTSM_WIREFRAME      5
#define ZTSM_HLIGHTING      6
#define ZTSM_SHADEMODEL     7
#define ZTSM_CULLFACE       8
#define ZTSM_ALPHAFUNC      9
#define ZTSM_ANTIALIAS      10
#define ZTSM_TRANSPARENCY   11
#define ZTSM_DECAL          12
#define ZTSM_STENCIL_DECALS 13
#define ZTSM_DISPLACE_DECALS 14
#define ZTSM_DECAL_PLANES   15
#define ZTSM_TEXTURES       16
#define ZTSM_SHARPENED      17
#define ZTSM_DETAILED       18
#define ZTSM_DETAIL_TEXTURES 19
#define ZTSM_WORD20         20
#define ZTSM_TEXENVS        21
#define ZTSM_BLEND_TEXENVS  22
/* Texture downloads at a bind: counted for a texture that is not loaded
 * from its image or that the driver reports not resident. Mesa reports
 * every texture resident, so here these (and the overlay's "Texture
 * downloads" line) stay 0; the texture-load class (ZTSTATS_TEXLOAD)
 * counts every load. */
#define ZTSM_TEXLOADS       23
#define ZTSM_TEXBYTES       24
#define ZTSM_MATERIALS      25
#define ZTSM_LIGHTS         26
#define ZTSM_INF_LIGHTS     27
#define ZTSM_LOCAL_LIGHTS   28
#define ZTSM_LMODELS        29
#define ZTSM_TWOSIDED       30
#define ZTSM_LOCAL_VIEWER   31
#define ZTSM_FOGS           32
#define ZTSM_FOG_RAMPS      33
#define ZTSM_CTABS          34
#define ZTSM_HLIGHTS        35
#define ZTSM_LPSTATE_ENABLES 36
#define ZTSM_LPSTATES       37
#define ZTSM_TEXGEN_ENABLES 38
#define ZTSM_TEXGENS        39
#define ZTSM_TEXLOD_ENABLES 40
#define ZTSM_TEXLODS        41
#define ZTSM_TEXMAT_ENABLES 42
#define ZTSM_TEXMATS        43

/* State block: 6 words. */
#define ZTSS_WORDS    6
#define ZTSS_GSTATES  0
#define ZTSS_PUSHES   1
#define ZTSS_POPS     2
#define ZTSS_FLUSHES  3
#define ZTSS_BASICS   4
#define ZTSS_GSINDEXES 5

/* Transform block: 8 words. */
#define ZTSX_WORDS      8
#define ZTSX_TOTAL      0
#define ZTSX_TRANSLATES 1
#define ZTSX_SCALES     2
#define ZTSX_ROTATES    3
#define ZTSX_PUSHES     4
#define ZTSX_POPS       5
#define ZTSX_LOADS      6
#define ZTSX_MULTS      7

/* Fill block: 2 words. */
#define ZTSF_WORDS            2
#define ZTSF_PIXELS           0
#define ZTSF_DEPTH_COMPLEXITY 1

/* Calligraphic block: 5 words. */
#define ZTSC_WORDS     5
#define ZTSC_PROCESSED 0
#define ZTSC_SENT      1
#define ZTSC_DRAWN     2
#define ZTSC_MSECS     3
#define ZTSC_OVERRUNS  4

/* CPU block: 593 words. Words 1-9 are percentages of the collection's
 * time, from Linux's tick counts (/proc/stat): user (with nice), kernel,
 * interrupt (hard and soft), busy (the three), idle, wait (for input and
 * output, and time a hypervisor gave another guest), wait-CPU (that
 * hypervisor time alone); Linux keeps no wait-graphics or wait-swap share.
 * Word 10 counts the process's context switches, word 11 its read and
 * write system calls, word 591 the buffer swaps the toolkit made; the
 * graphics words 588-590 and 592 stay 0. */
#define ZTSU_WORDS        593
#define ZTSU_ELAPSED      0
#define ZTSU_USER         1 /* 1-9: the per-processor record order too */
#define ZTSU_KERNEL       2
#define ZTSU_INTR         3
#define ZTSU_BUSY         4
#define ZTSU_IDLE         5
#define ZTSU_WAIT         6
#define ZTSU_WAIT_CPU     7
#define ZTSU_WAIT_GFX     8
#define ZTSU_WAIT_SWAP    9
#define ZTSU_CXT_SWITCHES 10
#define ZTSU_WORD11       11
#define ZTSU_PER_CPU      12 /* 64 records of 9 words */
#define ZTSU_MAX_CPUS     64
#define ZTSU_CPU_WORDS    9
#define ZTSU_FIFO_NOWAIT  588
#define ZTSU_FIFO_WAIT    589
#define ZTSU_GFX_SWITCHES 590
#define ZTSU_SWAPS        591
#define ZTSU_GFX_IOCTLS   592

/* Texture-load block: 11 words, then three 66 x 66 tables indexed
 * [width bucket][height bucket]; row and column 0 hold totals. */
#define ZTST_WORDS       11
#define ZTST_LOADS       0
#define ZTST_TEXELS      1
#define ZTST_TIME        2
#define ZTST_WORD3       3
#define ZTST_MIN_TEXELS  4
#define ZTST_MIN_WIDTH   5
#define ZTST_MIN_HEIGHT  6
#define ZTST_MAX_TEXELS  7
#define ZTST_MAX_WIDTH   8
#define ZTST_MAX_HEIGHT  9
#define ZTST_RATE        10
#define ZTST_BUCKETS     66

/* Graphics-pipe block: 13 words. */
#define ZTSP_WORDS        13
#define ZTSP_BEGIN_TO_STAGE 0
#define ZTSP_FRAME_TIME   1 /* the common frame-time word */
#define ZTSP_BEGIN_TO_LAST 2
#define ZTSP_LAST_TO_END  3
#define ZTSP_WORD4        4
#define ZTSP_HOST         5
#define ZTSP_XFORM        6
#define ZTSP_FILL         7
#define ZTSP_TOTAL        8
#define ZTSP_HOST_PCT     9
#define ZTSP_XFORM_PCT    10
#define ZTSP_FILL_PCT     11
#define ZTSP_HUNDRED      12

typedef struct ztStatsValGeom { float w[ZTSG_WORDS]; } ztStatsValGeom;
typedef struct ztStatsValModes { float w[ZTSM_WORDS]; } ztStatsValModes;
typedef struct ztStatsValState { float w[ZTSS_WORDS]; } ztStatsValState;
typedef struct ztStatsValXforms { float w[ZTSX_WORDS]; } ztStatsValXforms;
typedef struct ztStatsValFill { float w[ZTSF_WORDS]; } ztStatsValFill;
typedef struct ztStatsValCalligraphic { float w[ZTSC_WORDS]; } ztStatsValCalligraphic;
typedef struct ztStatsValAux { float w[1]; } ztStatsValAux;
typedef struct ztStatsValCPU { float w[ZTSU_WORDS]; } ztStatsValCPU;
typedef struct ztStatsValTexLoads {
    float w[ZTST_WORDS];
    float counts[ZTST_BUCKETS][ZTST_BUCKETS]; /* loads */
    float texels[ZTST_BUCKETS][ZTST_BUCKETS]; /* texels loaded */
    float third[ZTST_BUCKETS][ZTST_BUCKETS];  /* not filled by this library */
} ztStatsValTexLoads;
typedef struct ztStatsValGfxPipe { float w[ZTSP_WORDS]; } ztStatsValGfxPipe;

/* The CPU system-information record (in memory only). */
typedef struct _ztCPUSysInfo {
    double start;
    double end;
    int numCPUs;
    int bufSize;  /* bytes of one buffer */
    int valid;
    int active;
    void *sysStart;
    void *sysEnd;
    void *cpuStart[ZTSU_MAX_CPUS];
    void *cpuEnd[ZTSU_MAX_CPUS];
} _ztCPUSysInfo;

/* Graphics-pipe time stamps of one object. */
#define ZTSTATS_MAX_TSTAMPS 32
typedef struct _ztStatsTStamp {
    float host, xform, fill, total; /* seconds */
    float reserved[4];
    unsigned int record[10];        /* the instrument's record */
    float reserved2[3];
} _ztStatsTStamp;
typedef struct _ztStatsTStampRec {
    int numStamps;                  /* stamps issued */
    unsigned int lastStatus;
    int inFrame;
    int reserved[3];
    _ztStatsTStamp stamps[ZTSTATS_MAX_TSTAMPS];
} _ztStatsTStampRec;

/* Marker kinds of graphics-pipe time stamps (high 16 bits; the low 16
 * bits are a statistics object's state id). */
#define ZTSTATS_TS_FRAME_BEGIN 0x10000000u
#define ZTSTATS_TS_STAGE1      0x10010000u
#define ZTSTATS_TS_STAGE2      0x10020000u
#define ZTSTATS_TS_LAST_STAGE  0x10100000u
#define ZTSTATS_TS_SWAP1       0xfffc0000u
#define ZTSTATS_TS_SWAP2       0xfffd0000u
#define ZTSTATS_TS_FLUSH       0xfffe0000u
#define ZTSTATS_TS_FRAME_END   0xffff0000u

/* ---- query tokens (each answer is a copy of 32-bit floats) ---- */
#define ZTSTATS_ALL              1
#define ZTSTATS_ALL_BYTES        3192
#define ZTSTATS_MAX_TOKEN        1000000
#define ZTSTATS_FILL_BLOCK       1010
#define ZTSTATS_FILL_PIXELS      1020
#define ZTSTATS_FILL_DC          1030
#define ZTSTATS_GEOM_STATE_BLOCKS 2000 /* 189 words from the geometry block */
#define ZTSTATS_GEOM_BLOCK       2010
#define ZTSTATS_GSETS            2020
#define ZTSTATS_GSETS_FLAT       2030
#define ZTSTATS_GSETS_HLIGHT     2040
#define ZTSTATS_GSETS_TRANSP     2050
#define ZTSTATS_GSETS_PV_COLOR   2060
#define ZTSTATS_GSETS_PV_NORMAL  2070
#define ZTSTATS_GSETS_PV_TEXCOORD 2080
#define ZTSTATS_PRIMS            2200 /* 18 words; 2210 + 10 x type for types 0-8 */
#define ZTSTATS_GLPRIMS          2300 /* 18 words; 2310 + 10 x type for types 0-8 */
#define ZTSTATS_GLPRIMS_TOTAL    2400
#define ZTSTATS_GL_TRIS          2420
#define ZTSTATS_GL_LINES         2430
#define ZTSTATS_GL_POINTS        2440
#define ZTSTATS_PRIMS_PER_GSET   2450
#define ZTSTATS_PRIMS_PER_GSTATE 2460
#define ZTSTATS_GSETS_PER_GSTATE 2470
#define ZTSTATS_ATTRS            2480 /* 5 words; 2481-2485 each */
#define ZTSTATS_ATTR_BYTES_Q     2481
#define ZTSTATS_VERTS            2482
#define ZTSTATS_COLORS           2483
#define ZTSTATS_NORMALS          2484
#define ZTSTATS_TEXCOORDS        2485
#define ZTSTATS_GEOM_WORD68      2486
#define ZTSTATS_DLISTS           2487
#define ZTSTATS_STRIP_TRIS       2488
#define ZTSTATS_TRIS_PER_STRIP   2489
#define ZTSTATS_STRIP_HIST       2490
#define ZTSTATS_STATE_BLOCK      2600
#define ZTSTATS_GSTATES          2610
#define ZTSTATS_PUSHES           2620
#define ZTSTATS_POPS             2630
#define ZTSTATS_FLUSHES          2640
#define ZTSTATS_BASICS           2650
#define ZTSTATS_GSINDEXES        2651
#define ZTSTATS_MODE_CHANGES     2800 /* block; single words 2810-3088 */
#define ZTSTATS_MODE_CALLS       3200 /* block; single words 3210-3548 */
#define ZTSTATS_XFORM_BLOCK      3600 /* block; 3610-3680 each word */
#define ZTSTATS_CALLIG_BLOCK     3800 /* block; 3810-3850 each word */
#define ZTSTATS_TEXLOAD_BLOCK    3900
#define ZTSTATS_TEXLOADS         3910
#define ZTSTATS_TEXLOAD_TEXELS   3920
#define ZTSTATS_TEXLOAD_TIME     3930
#define ZTSTATS_TEXLOAD_WORD3    3940
#define ZTSTATS_TEXLOAD_MIN_TEXELS 3950
#define ZTSTATS_TEXLOAD_MIN_WIDTH  3951
#define ZTSTATS_TEXLOAD_MIN_HEIGHT 3952
#define ZTSTATS_TEXLOAD_COUNTS   3960 /* dst: 66 pointers to rows of 66 floats */
#define ZTSTATS_TEXLOAD_TEXEL_TABLE 3970
#define ZTSTATS_TEXLOAD_THIRD    3980
#define ZTSTATS_CPU_BLOCK        6000
#define ZTSTATS_CPU_FIGURES      6100 /* words 1-11 */
#define ZTSTATS_CPU_CXT_SWITCHES 6110
#define ZTSTATS_CPU_WORD11       6120
#define ZTSTATS_CPU_USAGE        6200 /* words 1-9 */
#define ZTSTATS_CPU_BUSY         6210
#define ZTSTATS_CPU_USER         6211
#define ZTSTATS_CPU_KERNEL       6212
#define ZTSTATS_CPU_INTR         6213
#define ZTSTATS_CPU_IDLE         6220
#define ZTSTATS_CPU_WAIT         6230
#define ZTSTATS_CPU_WAIT_CPU     6231
#define ZTSTATS_CPU_WAIT_GFX     6232
#define ZTSTATS_CPU_WAIT_SWAP    6233
#define ZTSTATS_CPU_FIFO_NOWAIT  6310
#define ZTSTATS_CPU_FIFO_WAIT    6320
#define ZTSTATS_CPU_GFX_SWITCHES 6330
#define ZTSTATS_CPU_GFX_IOCTLS   6350
#define ZTSTATS_CPU_RECORDS      6700
#define ZTSTATS_CPU_RECORDS2     6800
#define ZTSTATS_CPUS_BUSY        6810 /* one figure of each of 64 processors */
#define ZTSTATS_CPUS_USER        6811
#define ZTSTATS_CPUS_KERNEL      6812
#define ZTSTATS_CPUS_INTR        6813
#define ZTSTATS_CPUS_IDLE        6820
#define ZTSTATS_CPUS_WAIT        6830
#define ZTSTATS_CPUS_WAIT_CPU    6831
#define ZTSTATS_CPUS_WAIT_GFX    6832
#define ZTSTATS_CPUS_WAIT_SWAP   6833
#define ZTSTATS_CPU_NOT_IMPL1    7000
#define ZTSTATS_CPU_NOT_IMPL2    7100
#define ZTSTATS_SYSINFO_SIZE     7101
#define ZTSTATS_SYSINFO_START    7102
#define ZTSTATS_SYSINFO_END      7103
#define ZTSTATS_SYSINFO_CPU_START 7104
#define ZTSTATS_SYSINFO_CPU_END  7105
#define ZTSTATS_GFXPIPE_TIMES_Q  8000 /* pipe words 4-12 */
#define ZTSTATS_GFXPIPE_WORD4    8001

/* ---- process-wide state ---- */

ZT_EXTERN_C_BEGIN

/* The open object, NULL when none is. */
extern ZTDLLEXPORT ztStats *ztCurStats;
/* Current value pointers: set while their class is open, else NULL.
 * The graphics-state counts go through ztCurStateStats (ztState.h), which
 * points at the open object's record of its mode, state and transform
 * blocks while the geometry class is open with ZTSTATS_GEOM_MODES. */
extern ZTDLLEXPORT ztStatsValGeom *ztCurGeomStats;
extern ZTDLLEXPORT float *ztCurTStripLengths;       /* the strip histogram */
extern ZTDLLEXPORT ztStatsValGeom *ztCurDLStats;    /* display lists count in word 69 */
extern ZTDLLEXPORT ztStats *ztCurTexLoadStats;
extern ZTDLLEXPORT ztStats *ztCurTexLoadBySizeStats;
extern ZTDLLEXPORT ztStats *ztCurCalligStats;
extern ZTDLLEXPORT ztStatsValFill *ztCurFillStats;
extern ZTDLLEXPORT ztStats *ztCurGfxPipeStats;
extern ZTDLLEXPORT _ztStatsTStampRec *ztCurGfxTStampBuf;
extern ZTDLLEXPORT ztStatsValCPU *ztCurCPUStats;
extern ZTDLLEXPORT _ztCPUSysInfo *ztCurCPUSysInfo;

ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztStats : public ztObject {
public:
    /* No class enabled or open, default modes, zero values. */
    ztStats();
    ~ztStats() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- classes and modes ---- */
    /* c 0-7 (0: every class); val ZTSTATS_OFF, _ON, _DEFAULT or _SET.
     * Answers the new mode word of c. */
    unsigned int setClassMode(int c, unsigned int mask, int val);
    unsigned int getClassMode(int c) const;
    void setAttr(int attr, float v);
    float getAttr(int attr) const;
    /* val 0 or 2 disables, 1 enables, 3 enables exactly m. Answers the
     * enable word. */
    unsigned int setClass(unsigned int m, int val);
    unsigned int getClass(unsigned int m) const;
    unsigned int getOpen(unsigned int m) const;

    /* ---- opening and closing (recorded while a display list is open) ---- */
    int open(unsigned int m);
    static int close(unsigned int m);
    int qv_open(unsigned int m);
    static int qv_close(unsigned int m);
    unsigned int qv_enable(unsigned int m);
    unsigned int qv_disable(unsigned int m);

    /* ---- hardware statistics ---- */
    static void enableHw(unsigned int m);
    static void disableHw(unsigned int m);
    static void qv_enableHw(unsigned int m);
    static void qv_disableHw(unsigned int m);
    static unsigned int getHwEnable(unsigned int m);
    static void setHwAttr(int attr, float v);
    static float getHwAttr(int attr);

    /* ---- value blocks by class mask ---- */
    void reset();
    void clear(unsigned int m);
    void accumulate(const ztStats *src, unsigned int m);
    /* n <= 0 is refused with a warning. */
    void average(const ztStats *src, unsigned int m, int n);
    int copy(const ztStats *src, unsigned int m) { return qv_copy(src, m); }
    int qv_copy(const ztStats *src, unsigned int m);
    void qv_copyModes(const ztStats *src);

    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    /* Prints the classes of which (0xffff every class). */
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

    /* ---- mode words ---- */
    int qv_getMode(int c, unsigned int *dst) const;
    int qv_getOMode(int c, unsigned int *dst) const;
    int qv_getEMode(int c, unsigned int *dst) const;
    static unsigned int qv_getClassEnableMask(int c);
    int qv_getIndex() const { return stateId; }

    /* ---- collection ---- */
    void count(ztGeoSet *g) { qv_count(g); }
    void qv_count(ztGeoSet *g);
    void qv_fullCount(ztGeoSet *g);
    void qv_addGeomCounts(const ztStatsValGeom *v);
    void qv_recordTexLoad(int w, int h, int d, float time);
    int collectGfxPipe(unsigned int m);
    void qv_collect(unsigned int m);
    int getNumGfxPipeTimestamps() const { return tstamps.numStamps; }
    unsigned int getGfxPipeTimestampStatus(unsigned int marker) const;
    void qv_collectHWStats();
    void qv_clearCPU();
    void qv_calcCPU(unsigned int mode);
    /* Reads the stamps of the frame before the one under way (they are
     * read a frame late, so that nothing waits for the pipe) and walks
     * them; 1 when every one was read. */
    int qv_getGfxPipeData(unsigned int id);
    /* Walks the instrument records from the read position: the times of
     * up to `expected` stamps of object `id` into the stamp entries and
     * the pipe block; 1 when all of them were there. */
    int qv_walkGfxPipeRecords(unsigned int id, int expected);
    /* The derived geometry values (at close). */
    void qv_calcGeomDerived();

    /* ---- queries ---- */
    /* Writes the answer of one token (at most size bytes) and answers the
     * bytes written, 0 when nothing was written. */
    int query(unsigned int token, void *dst, int size) { return qv_query(token, dst, size); }
    int qv_query(unsigned int token, void *dst, int size);
    /* Tokens ended by 0; size 0 means no limit. */
    int mQuery(const unsigned int *tokens, void *dst, int size);

    /* ---- the fields ---- */
    int stateId;
    unsigned int openMask;
    unsigned int enableMask;
    int cpuAvailable; /* Linux gives processor figures (/proc/stat) */
    unsigned int classMode[ZTSTATS_NUM_CLASSES];
    unsigned int openMode[ZTSTATS_NUM_CLASSES];
    unsigned int enabledMode[ZTSTATS_NUM_CLASSES];
    ztStatsValGeom geom;
    float gstateCounts[2];   /* geometry states applied; table indexes resolved */
    ztStatsValModes modeChange;
    ztStatsValModes modeCall;
    ztStatsValState state;
    ztStatsValXforms xform;
    ztStatsValFill fill;
    ztStatsValCalligraphic callig;
    ztStatsValAux aux;
    ztStatsValCPU cpu;
    ztStatsValTexLoads texLoads;
    _ztCPUSysInfo sysInfo;
    ztStatsValGfxPipe gfxPipe;
    _ztStatsTStampRec tstamps;
    void *stampBuffer;       /* the process's instrument buffer, once noted */
    /* What ztCurStateStats points at while the mode counts are open. */
    _ztStateCounters stateCounters;

protected:
    static ztType *classType;

private:
    void qv_totalCounts();
    void qv_blocks(unsigned int m, int op, const ztStats *src, float scale);
    void qv_printModeStats(const ztStatsValModes *b, const char *prefix, FILE *f) const;
    void qv_printTexLoadStats(unsigned int verbose, const char *prefix, FILE *f) const;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztStats *ztGetCurStats(void);

extern ZTDLLEXPORT ztStats *ztNewStats(void *arena);
extern ZTDLLEXPORT ztType *ztGetStatsClassType(void);
extern ZTDLLEXPORT unsigned int ztStatsClassMode(ztStats *s, int c, unsigned int mask, int val);
extern ZTDLLEXPORT unsigned int ztGetStatsClassMode(const ztStats *s, int c);
extern ZTDLLEXPORT void ztStatsAttr(ztStats *s, int attr, float v);
extern ZTDLLEXPORT float ztGetStatsAttr(const ztStats *s, int attr);
extern ZTDLLEXPORT unsigned int ztStatsClass(ztStats *s, unsigned int m, int val);
extern ZTDLLEXPORT unsigned int ztGetStatsClass(const ztStats *s, unsigned int m);
extern ZTDLLEXPORT unsigned int ztGetStatsGfxPipeTimestampStatus(const ztStats *s,
                                                                 unsigned int marker);
extern ZTDLLEXPORT int ztGetStatsNumGfxPipeTimestamp(const ztStats *s);
extern ZTDLLEXPORT unsigned int ztGetOpenStats(const ztStats *s, unsigned int m);
extern ZTDLLEXPORT int ztOpenStats(ztStats *s, unsigned int m);
extern ZTDLLEXPORT int ztCloseStats(unsigned int m);
extern ZTDLLEXPORT int ztCollectGfxPipeStats(ztStats *s, unsigned int m);
extern ZTDLLEXPORT void ztResetStats(ztStats *s);
extern ZTDLLEXPORT void ztClearStats(ztStats *s, unsigned int m);
extern ZTDLLEXPORT void ztAccumulateStats(ztStats *s, const ztStats *src, unsigned int m);
extern ZTDLLEXPORT void ztAverageStats(ztStats *s, const ztStats *src, unsigned int m, int n);
extern ZTDLLEXPORT void ztCopyStats(ztStats *s, const ztStats *src, unsigned int m);
extern ZTDLLEXPORT void ztStatsCountGSet(ztStats *s, ztGeoSet *g);
extern ZTDLLEXPORT int ztQueryStats(ztStats *s, unsigned int token, void *dst, int size);
extern ZTDLLEXPORT int ztMQueryStats(ztStats *s, const unsigned int *tokens, void *dst,
                                     int size);
extern ZTDLLEXPORT void ztStatsHwAttr(int attr, float v);
extern ZTDLLEXPORT float ztGetStatsHwAttr(int attr);
extern ZTDLLEXPORT void ztEnableStatsHw(unsigned int m);
extern ZTDLLEXPORT void ztDisableStatsHw(unsigned int m);
extern ZTDLLEXPORT unsigned int ztGetStatsHwEnable(unsigned int m);
/* Prints the object (which, verbose, prefix, file as the method takes). */
extern ZTDLLEXPORT int ztPrintStats(const ztStats *s, unsigned int which, unsigned int verbose,
                                    const char *prefix, FILE *file);

/* Graphics-pipe time stamps (GL timer queries, GL_TIMESTAMP): issues one
 * (answers the open object's time-stamp record, NULL when nothing was
 * issued); the first completed marker at or above marker, 0 when none;
 * the instruments emptied; the instruments off. */
extern ZTDLLEXPORT void *ztGfxPipeTimestamp(unsigned int marker);
extern ZTDLLEXPORT unsigned int _ztGetTimestampStatus(unsigned int marker);
extern ZTDLLEXPORT void _ztResetPipeStats(void);
extern ZTDLLEXPORT void _ztDisableGfxPipeStats(void);

ZT_EXTERN_C_END

#endif /* ZT_STATS_H */
