/* Calligraphic light-point boards and their channels.
 *
 * A calligraphic display draws light points with a separate vector beam;
 * an external light-point board (one per graphics pipe, boards 0-9) takes
 * per-frame lists of points through DMA and draws them. ztCalligraphic is
 * one channel of such a board (board, channel, how its points are placed
 * and timed). The class also owns the process-wide board table and every
 * exchange with the boards: opening and mapping the board device,
 * partitioning its memory between the channels, swapping its buffers and
 * waiting for it each frame, reading its statistics, and loading gamma and
 * slew tables through the VME bus.
 *
 * With ZT_LPOINT_BOARD set in the environment a board runs in a debug mode
 * without any device: its memory is a heap block and its information is
 * made up, so that everything but the device requests runs.
 *
 * Compiles as C and as C++ (in C a ztCalligraphic is an opaque struct). */
#ifndef ZT_CALLIGRAPHIC_H
#define ZT_CALLIGRAPHIC_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztMatrix.h>
#include <ztVec3.h>
#include <ztGeoSet.h>
#include <ztLPointState.h>

#define ZTCALLIG_MAX_BOARDS   10
#define ZTCALLIG_MAX_CHANNELS 8
/* Bytes of board memory, and the bytes in front of the channel
 * partitions. */
#define ZTCALLIG_BOARD_MEMORY 0x100000
#define ZTCALLIG_BOARD_HEADER 72

/* Flags of a channel entry of the board information. */
#define ZTLPB_READY      0x01
#define ZTLPB_ENABLE     0x02
#define ZTLPB_NIGHT_MODE 0x04
#define ZTLPB_CALL_ONLY  0x08
#define ZTLPB_OVERRUN    0x10
#define ZTLPB_BUSY       0x20

ZT_EXTERN_C_BEGIN

/* One channel of the board information (10 bytes, the board's layout). */
typedef struct _ztLPBChannelInfo {
    uint8_t flags;          /* ZTLPB_* */
    uint8_t raster_defocus; /* 0-255 */
    uint16_t start_line;
    uint16_t end_line;
    uint16_t pointsDrawn;
    uint16_t drawTime;
} _ztLPBChannelInfo;

/* The board information record as the board driver answers it (124 bytes,
 * native byte order). */
typedef struct LPB_info {
    int32_t pipe;
    int32_t nb_rms;         /* non-zero: the board takes a raster pass */
    int32_t vendor;         /* gamma and slew tables exist for vendor 1 */
    int32_t version;
    int32_t nbChannels;
    int32_t max_lpoints;
    int32_t memSize;        /* bytes of board memory */
    int32_t swap_delay;
    int32_t swap_interval;
    int32_t ChannelEnabled; /* bit mask of the enabled channels */
    int32_t vmeBase;        /* VME address of the board's tables */
    _ztLPBChannelInfo channel[ZTCALLIG_MAX_CHANNELS];
} LPB_info;

/* Gamma tables 0-2 and slew tables 0-7 of a channel. */
typedef enum ztCalligGammaTableEnum {
    ZTCALLIG_GAMMA_TABLE_0 = 0,
    ZTCALLIG_GAMMA_TABLE_1 = 1,
    ZTCALLIG_GAMMA_TABLE_2 = 2
} ztCalligGammaTableEnum;

typedef enum ztCalligSlewTableEnum {
    ZTCALLIG_SLEW_TABLE_0 = 0,
    ZTCALLIG_SLEW_TABLE_1 = 1,
    ZTCALLIG_SLEW_TABLE_2 = 2,
    ZTCALLIG_SLEW_TABLE_3 = 3,
    ZTCALLIG_SLEW_TABLE_4 = 4,
    ZTCALLIG_SLEW_TABLE_5 = 5,
    ZTCALLIG_SLEW_TABLE_6 = 6,
    ZTCALLIG_SLEW_TABLE_7 = 7
} ztCalligSlewTableEnum;

#define ZTCALLIG_GAMMA_ENTRIES 1024
#define ZTCALLIG_SLEW_SIZE     256

/* What the light-point state's calligraphic callback receives (its
 * ztCalligFuncType argument) from the calligraphic pre-pass. Arrays "per
 * point" are indexed by the point's index in the geometry set. */
typedef struct ztCalligData {
    ztLPointState *lpstate;
    ztGeoSet *gset;
    void *data;                /* the calligraphic data given with the callback */
    unsigned short *visible;   /* the indices of the points sent, in order */
    int *count;                /* how many; the callback may lower it */
    ztVec3 *coords;            /* per point: x, y, z divided by w (-1..1) */
    float *intensity;          /* per point: -1..1; <= 0 takes the back colour */
    float **defocus;           /* the callback may store per-point defocus (0..1) */
    float **drawTime;          /* the callback may store per-point draw times */
} ztCalligData;

ZT_EXTERN_C_END

#ifdef __cplusplus

class ztStats;

class ZTDLLEXPORT ztCalligraphic : public ztObject {
public:
    ztCalligraphic();
    ~ztCalligraphic() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- boards (0-9) ---- */
    static int initBoard(int board);
    static int partition(int board, unsigned int *sizes, unsigned int count);
    static int closeBoard(int board);
    static int queryBoard(int board);
    static int isBoardInited(int board);
    static LPB_info *getInfo(int board);
    static int getDeviceId(int board);
    static int getBoardMemSize(int board);
    static int waitForVME(int board);
    static int waitForVISI(int board);
    static void swapVME(int board);

    /* ---- the channel ---- */
    int setChannel(int board, int channel);
    int getChannel(int *board, int *channel) const;
    int isInited() const { return board != -1 && channel != -1; }

    void setMultisample(int n);
    int getMultisample() const { return multisample; }
    void setDrawTime(float t) { drawTime = t; }
    float getDrawTime() const { return drawTime; }
    /* Held to 0.25 .. 9; a size that is not a number is refused with a
     * warning. */
    void setZFootPrintSize(float s);
    float getZFootPrintSize() const { return footprint; }
    void setFilterSize(int x, int y);
    void getFilterSize(int *x, int *y) const;
    void setDefocus(float d) { defocus = d; }
    float getDefocus() const { return defocus; }
    void setRasterDefocus(float d);
    float getRasterDefocus() const { return rasterDefocus; }
    void setStress(float s) { stress = s; }
    float getStress() const { return stress; }
    void setWin(float xmin, float ymin, float width, float height);
    void getWin(float *xmin, float *ymin, float *width, float *height) const;
    void setXYSwap(int i) { xySwap = i; }
    int getXYSwap() const { return xySwap; }
    void setExposureRatio(float r) { exposureRatio = r; }
    float getExposureRatio() const { return exposureRatio; }
    /* The projection matrix of the channel's raster pass, kept in the
     * board table; NULL forgets it (the identity is answered then). */
    void setProjMatrix(const ztMatrix *m);
    void getProjMatrix(ztMatrix *m) const;

    /* Gamma tables: 1024 values in 0..1; slew tables: 256 x 256 values. */
    int downLoadGammaTable(ztCalligGammaTableEnum table, const float *values);
    int upLoadGammaTable(ztCalligGammaTableEnum table, float *values);
    int downLoadSlewTable(ztCalligSlewTableEnum table, const float *values);
    int upLoadSlewTable(ztCalligSlewTableEnum table, float *values);

    /* ---- the light-point pre-pass ---- */
    /* Takes a light-point set from its light-point state while a display
     * list records: projects the points, keeps the visible ones, works out
     * their intensities, places them in the board's coordinate window,
     * merges close points, writes one record per point into the channel's
     * partition of board memory and sends the chunk to the board. Records
     * the raster side (a CALLIGRAPHIC command) for a board in the debug
     * mode or a board that takes a raster pass. 1 when the set was taken
     * (also when none of its points is visible); 0 when the board cannot
     * take it (no board, the partition full, the board refused the chunk):
     * the state then draws the points itself. */
    int qv_pre(ztLPointState *lps, ztGeoSet *gset);
    /* The raster side of a chunk, replayed from its CALLIGRAPHIC command:
     * the points at their clip coordinates, in the colours of their board
     * records (debug mode) or colour-coded by point slot (raster-pass
     * boards). */
    void qv_sendToGFX(const ztVec3 *coords, const uint16_t *indices, int firstSlot, int count);

    /* ---- statistics ---- */
    /* Copies the channel's statistics of the last swap (points offered,
     * records written, points drawn, draw time, overrun) into the
     * calligraphic block of a statistics object. */
    void collectStats(ztStats *stats) const;
    /* Adds the five statistics values to a record of five floats. */
    void qv_accumulateStats(float *values) const;

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    /* `which` is the level of detail (1-3). */
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

protected:
    static ztType *classType;

private:
    float stress;
    int32_t board;
    int32_t channel;
    float win[4]; /* x min, y min, width, height */
    int32_t xySwap;
    float footprint;
    int32_t multisample;
    float drawTime;
    uint32_t filter[2];
    float defocus;
    float rasterDefocus;
    float exposureRatio;
};

#else
typedef struct ztCalligraphic ztCalligraphic;
struct ztStats;
#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* The channel the light-point pre-pass sends to; NULL for none. */
extern ZTDLLEXPORT ztCalligraphic *ztCurCalligraphic;
/* Non-zero: the raster pass of raster-pass boards leaves the colour
 * buffer state alone. */
extern ZTDLLEXPORT int _backDoorCalligraphicState;

extern ZTDLLEXPORT ztCalligraphic *ztNewCallig(void *arena);
extern ZTDLLEXPORT ztType *ztGetCalligClassType(void);

/* Boards. */
extern ZTDLLEXPORT int ztCalligInitBoard(int board);
extern ZTDLLEXPORT int ztCalligQueryBoard(int board);
extern ZTDLLEXPORT int ztCalligCloseBoard(int board);
extern ZTDLLEXPORT int ztCalligIsBoardInited(int board);
extern ZTDLLEXPORT LPB_info *ztGetCalligInfo(int board);
extern ZTDLLEXPORT int ztGetCalligDeviceId(int board);
extern ZTDLLEXPORT int ztCalligPartition(int board, unsigned int *sizes, unsigned int count);
extern ZTDLLEXPORT int ztCalligWaitForVME(int board);
extern ZTDLLEXPORT int ztCalligWaitForVISI(int board);
extern ZTDLLEXPORT void ztCalligSwapVME(int board);
extern ZTDLLEXPORT int ztGetCalligBoardMemSize(int board);

/* Channels. */
extern ZTDLLEXPORT int ztCalligChannel(ztCalligraphic *c, int board, int channel);
extern ZTDLLEXPORT int ztGetCalligChannel(ztCalligraphic *c, int *board, int *channel);
extern ZTDLLEXPORT int ztCalligIsInited(ztCalligraphic *c);
extern ZTDLLEXPORT void ztCalligZFootPrintSize(ztCalligraphic *c, float s);
extern ZTDLLEXPORT float ztGetCalligZFootPrintSize(ztCalligraphic *c);
extern ZTDLLEXPORT void ztCalligDrawTime(ztCalligraphic *c, float t);
extern ZTDLLEXPORT float ztGetCalligDrawTime(ztCalligraphic *c);
extern ZTDLLEXPORT void ztCalligFilterSize(ztCalligraphic *c, int x, int y);
extern ZTDLLEXPORT void ztGetCalligFilterSize(ztCalligraphic *c, int *x, int *y);
extern ZTDLLEXPORT void ztCalligDefocus(ztCalligraphic *c, float d);
extern ZTDLLEXPORT float ztGetCalligDefocus(ztCalligraphic *c);
extern ZTDLLEXPORT void ztCalligRasterDefocus(ztCalligraphic *c, float d);
extern ZTDLLEXPORT float ztGetCalligRasterDefocus(ztCalligraphic *c);
extern ZTDLLEXPORT void ztCalligStress(ztCalligraphic *c, float s);
extern ZTDLLEXPORT float ztGetCalligStress(ztCalligraphic *c);
extern ZTDLLEXPORT void ztCalligWin(ztCalligraphic *c, float xmin, float ymin, float width,
                                    float height);
extern ZTDLLEXPORT void ztGetCalligWin(ztCalligraphic *c, float *xmin, float *ymin,
                                       float *width, float *height);
extern ZTDLLEXPORT void ztCalligMultisample(ztCalligraphic *c, int n);
extern ZTDLLEXPORT int ztGetCalligMultisample(ztCalligraphic *c);
extern ZTDLLEXPORT void ztCalligExposureRatio(ztCalligraphic *c, float r);
extern ZTDLLEXPORT float ztGetCalligExposureRatio(ztCalligraphic *c);
extern ZTDLLEXPORT void ztCalligXYSwap(ztCalligraphic *c, int i);
extern ZTDLLEXPORT int ztGetCalligXYSwap(ztCalligraphic *c);
extern ZTDLLEXPORT void ztCalligProjMatrix(ztCalligraphic *c, const ztMatrix *m);
extern ZTDLLEXPORT void ztGetCalligProjMatrix(ztCalligraphic *c, ztMatrix *m);
extern ZTDLLEXPORT int ztCalligDownLoadGammaTable(ztCalligraphic *c, ztCalligGammaTableEnum t,
                                                  const float *values);
extern ZTDLLEXPORT int ztCalligUpLoadGammaTable(ztCalligraphic *c, ztCalligGammaTableEnum t,
                                                float *values);
extern ZTDLLEXPORT int ztCalligDownLoadSlewTable(ztCalligraphic *c, ztCalligSlewTableEnum t,
                                                 const float *values);
extern ZTDLLEXPORT int ztCalligUpLoadSlewTable(ztCalligraphic *c, ztCalligSlewTableEnum t,
                                               float *values);
extern ZTDLLEXPORT void ztCollectCalligStats(ztCalligraphic *c, struct ztStats *stats);

/* The current channel: _ztSelectCallig selects at once (NULL while no
 * board was ever initialised); ztSelectCallig records the selection into
 * the open display list, or selects at once when none is open. */
extern ZTDLLEXPORT void _ztSelectCallig(ztCalligraphic *c);
extern ZTDLLEXPORT void ztSelectCallig(ztCalligraphic *c);
extern ZTDLLEXPORT ztCalligraphic *ztGetCurCallig(void);

ZT_EXTERN_C_END

#endif /* ZT_CALLIGRAPHIC_H */
