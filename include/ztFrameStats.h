/* Frame statistics: the statistics of one channel over time. Which
 * statistics classes are enabled and open, the mode bits of every class,
 * four data blocks (current frame, previous frame, cumulative since the
 * last averaging, average of the last period), a short history of
 * per-stage time stamps and the period after which the cumulative block
 * is averaged.
 *
 * A class mask carries the low-level statistics classes of ztStats in
 * bits 0-15, the frame classes in bits 16-23 and a block select in bits
 * 28-31. Every channel owns one object; applications make others to
 * accumulate and average into.
 *
 * Compiles as C and as C++ (in C a ztFrameStats is an opaque struct). */
#ifndef ZT_FRAMESTATS_H
#define ZT_FRAMESTATS_H

#include <ztBase.h>
#include <ztGeoSet.h>
#include <ztNode.h>
#include <ztStats.h>
#include <ztType.h>
#include <ztUpdatable.h>

#include <stdio.h>

/* Frame classes (setClassMode, getClassMode). */
#define ZTFSTATS_CLASSES 100
#define ZTFSTATS_DB      101
#define ZTFSTATS_SPARE   102
#define ZTFSTATS_CULL    103
#define ZTFSTATS_TIMES   104
#define ZTFSTATS_CALLIG  105
#define ZTFSTATS_KAVEL   106

/* Their enable bits (setClass, getClass, getOpen, open). */
#define ZTFSTATS_ENDB     0x10000u
#define ZTFSTATS_ENCULL   0x40000u
#define ZTFSTATS_ENTIMES  0x80000u
#define ZTFSTATS_ENCALLIG 0x100080u
#define ZTFSTATS_ENKAVEL  0x200000u
#define ZTFSTATS_ENALL    0xffffffu

/* Mode bits. */
#define ZTFSTATS_DB_VISIBLE    0x10000u
#define ZTFSTATS_DB_EVAL       0x20000u
#define ZTFSTATS_DB_CLEAN      0x40000u
#define ZTFSTATS_DB_UPDATE     0x80000u
#define ZTFSTATS_CULL_TRAV     0x800000u
#define ZTFSTATS_TIMES_STAGE   0x1000000u
#define ZTFSTATS_TIMES_HIST    0x2000000u
#define ZTFSTATS_CALLIG_BOARD  0x2000000u
#define ZTFSTATS_KAVEL_STAMPS  0x10000000u

/* Block selects. */
#define ZTFSTATS_BUF_CUR  0x10000000u
#define ZTFSTATS_BUF_AVG  0x20000000u
#define ZTFSTATS_BUF_CUM  0x40000000u
#define ZTFSTATS_BUF_PREV 0x80000000u
#define ZTFSTATS_BUF_MASK 0xf0000000u

/* Attributes. */
#define ZTFSTATS_ATTR_8        8
#define ZTFSTATS_UPDATE_FRAMES 2000
#define ZTFSTATS_UPDATE_SECS   3000
#define ZTFSTATS_HIST_FRAMES   4000

/* Query tokens (ztQueryFStats, ztMQueryFStats): ZTFSTATS_QUERY_ALL
 * answers a whole block, 2 to 999999 go to the block's ztStats (the
 * ZTSTATS_ tokens of ztStats.h), and the ZTFSTATS_QUERY_ names from
 * 1000000 up answer parts of a block or of the history. A token reads the
 * current block; OR a block select into it (ZTFSTATS_BUF_AVG | token) to
 * read another. Each answer needs room for all of it: with less the query
 * answers 0 and writes nothing. Integers of a block answer as floats.
 *
 * ZTFSTATS_QUERY_ALL always answers the current block, whatever block
 * select it carries, in 7256 bytes laid out as below, not as the
 * _ztFrameStatsData struct further down is laid out. The gaps are not
 * written (clear the buffer first), the two integers stay integers, and
 * the doubles at 12 and 20 are not 8-byte aligned (copy them out with
 * memcpy). Groups of eight are by stage, in the order of ZTFSTATS_STAGE_.
 *     0 frame number (int32)          4 number of frames (int32)
 *     8 (4 bytes not written)        12 frame start (double, seconds)
 *    20 frame end, the pre-swap time (double, seconds)
 *    28 stage times (8 floats)       60 (64 bytes not written)
 *   124 stage misses (8 floats)
 *   156 the history region (_ztFStatsHistory, 2920 bytes, as stored)
 *  3076 visible node counts          3180 the evaluating process by node type
 *  3284 nodes evaluated in APP       3388 (104 bytes not written)
 *  3492 nodes evaluated in CULL      3596 evaluated record 4
 *  3700 evaluated record 5           3804 (104 bytes not written)
 *  3908 cull-traversed node counts   (node counts: 26 floats, ZTFSTATS_NODE_)
 *  4012 node cull results: tested, accepted, rejected, partly inside
 *  4028 geometry-set cull results: tested, accepted, rejected, partly
 *       inside, sorted               4048 (16 bytes not written)
 *  4064 the block's ztStats answer to ZTSTATS_ALL (3192 bytes) */
#define ZTFSTATS_QUERY_ALL       1
#define ZTFSTATS_QUERY_ALL_BYTES 7256

/* Tokens from 1000000 up, with the bytes each answers. */
#define ZTFSTATS_QUERY_FRAME       1001000 /* 4: the block's frame number */
#define ZTFSTATS_QUERY_NUM_FRAMES  1001020 /* 4: frames summed or averaged in the block */
/* 3064: frame start, frame end (doubles), stage times, 64 bytes not
 * written, stage misses, the history region. */
#define ZTFSTATS_QUERY_TIMES       1002000
#define ZTFSTATS_QUERY_FRAME_START 1002010 /* 8: double, seconds of ztGetTime */
#define ZTFSTATS_QUERY_FRAME_END   1002020 /* 8: double, the pre-swap time */
/* Groups of eight floats by stage; one stage's value is the group's token
 * plus a stage suffix (4 bytes). The frame counts and stamps have no
 * dbase value. */
#define ZTFSTATS_QUERY_STAGE_FRAMES 1002100 /* 32: frames that ran each stage */
#define ZTFSTATS_QUERY_STAGE_STAMPS 1003000 /* 32: the frame each stage last reported */
#define ZTFSTATS_QUERY_STAGE_TIMES  1003100 /* 32: seconds */
#define ZTFSTATS_QUERY_STAGE_MISSES 1003200 /* 32 */
#define ZTFSTATS_SUFFIX_TOTAL  10
#define ZTFSTATS_SUFFIX_APP    20
#define ZTFSTATS_SUFFIX_CULL   30
#define ZTFSTATS_SUFFIX_DRAW   40
#define ZTFSTATS_SUFFIX_ISECT  50
#define ZTFSTATS_SUFFIX_DBASE  60
#define ZTFSTATS_SUFFIX_LPOINT 70
/* The object's history, whatever block is selected. A ring answers room
 * for ZTFSTATS_HIST_ROOM entries: the N in use newest first, as stored
 * (ztFStatsAppHist and the like), then zeros. A latest entry is the one
 * before the ring's current entry. */
#define ZTFSTATS_QUERY_HISTORY        1003400 /* 2920: _ztFStatsHistory as stored */
#define ZTFSTATS_QUERY_HIST_FRAME     1003410 /* 4: the last synchronised frame */
#define ZTFSTATS_QUERY_HIST_ENTRIES   1003420 /* 4: N, the entries in use */
#define ZTFSTATS_QUERY_HIST_APP       1003440 /* 560 */
#define ZTFSTATS_QUERY_HIST_CULL      1003450 /* 560 */
#define ZTFSTATS_QUERY_HIST_DRAW      1003460 /* 800 */
#define ZTFSTATS_QUERY_HIST_ISECT     1003470 /* 240 */
#define ZTFSTATS_QUERY_HIST_DBASE     1003480 /* 240 */
#define ZTFSTATS_QUERY_HIST_LPOINT    1003490 /* 240 */
/* 292: the last synchronised frame (a float), then the latest APP, CULL,
 * DRAW and ISECT entries at 4, 60, 116 and 196, the LPOINT one at 244
 * (the 24 bytes at 220 and at 268 are not written). */
#define ZTFSTATS_QUERY_LATEST         1003500
#define ZTFSTATS_QUERY_LATEST_FRAME   1003510 /* 4: as ZTFSTATS_QUERY_HIST_FRAME */
#define ZTFSTATS_QUERY_LATEST_APP     1003520 /* 56 */
#define ZTFSTATS_QUERY_LATEST_CULL    1003530 /* 56 */
#define ZTFSTATS_QUERY_LATEST_DRAW    1003540 /* 80 */
#define ZTFSTATS_QUERY_LATEST_ISECT   1003550 /* 24 */
#define ZTFSTATS_QUERY_LATEST_DBASE   1003560 /* 24 */
#define ZTFSTATS_QUERY_LATEST_LPOINT  1003570 /* 24 */
/* Node counts: records of 26 floats (104 bytes) indexed by ZTFSTATS_NODE_.
 * One count is the record's token plus the index's suffix: index 0 +10,
 * 1 +11, 2 to 11 +20 to +110 by tens, 12 +115, 13 to 22 +120 to +210 by
 * tens, 24 +220, 25 +230 (23 has none); ZTFSTATS_QUERY_EVAL_5 has no
 * 18-21. ZTFSTATS_QUERY_EVAL_PROCESS: 0 +5, 1 +10, 2 on as the node
 * suffixes without 18-21; ZTFSTATS_QUERY_EVAL_2: 0 +10, 1 +20, 2 to 22
 * +40 to +240 by tens, 24 +250, 25 +260; ZTFSTATS_QUERY_CULL_TRAVERSED:
 * as the node suffixes to 17, then 18-22 +162 to +170 by twos, 24 +180,
 * 25 +190. */
/* 832: visible, the evaluating process, evaluated 1 (APP), 104 bytes not
 * written, evaluated 3 (CULL), 4 and 5, 104 bytes not written. */
#define ZTFSTATS_QUERY_NODE_RECORDS   1006000
#define ZTFSTATS_QUERY_VISIBLE        1007100 /* 104: nodes visible */
/* 728: the evaluating process, then evaluated records 1 to 6. */
#define ZTFSTATS_QUERY_EVAL_RECORDS   1008000
#define ZTFSTATS_QUERY_EVAL_PROCESS   1008100 /* 104: the process evaluating each type */
#define ZTFSTATS_QUERY_EVAL_APP       1008400 /* 104: evaluated record 1, APP */
#define ZTFSTATS_QUERY_EVAL_CULL      1008700 /* 104: evaluated record 3, CULL */
#define ZTFSTATS_QUERY_EVAL_4         1009000 /* 104 */
#define ZTFSTATS_QUERY_EVAL_5         1010000 /* 104 */
#define ZTFSTATS_QUERY_EVAL_6         1011000 /* 104 */
#define ZTFSTATS_QUERY_EVAL_2         1011300 /* 104 */
/* Cull results. 156: the cull-traversed counts, the node results (tested,
 * accepted, rejected, partly inside), the geometry-set results (the same
 * and sorted), 16 bytes not written. The two result groups answer 16
 * bytes; one value is the group's token plus 10, 20, 30 or 40 (for the
 * geometry sets +10 is the total, not the tested). */
#define ZTFSTATS_QUERY_CULL           1012000
#define ZTFSTATS_QUERY_CULL_TRAVERSED 1012100 /* 104 */
#define ZTFSTATS_QUERY_CULL_NODES     1012400 /* 16 */
#define ZTFSTATS_QUERY_CULL_GSETS     1012500 /* 16 */

/* The history: rings of ZTFSTATS_HIST_ROOM entries, of which the first
 * numHistFrames are used. */
#define ZTFSTATS_HIST_ROOM 10
#define ZTFSTATS_MAX_CLASS 107

/* Stage indices of the groups of eight (times, lastFrame, counts,
 * misses). */
#define ZTFSTATS_STAGE_TOTAL   0
#define ZTFSTATS_STAGE_APP     1
#define ZTFSTATS_STAGE_CULL    2
#define ZTFSTATS_STAGE_DRAW    3
#define ZTFSTATS_STAGE_ISECT   4
#define ZTFSTATS_STAGE_DBASE   5
#define ZTFSTATS_STAGE_LPOINT  6
#define ZTFSTATS_STAGE_COMPUTE 7

/* Counts by node type. */
#define ZTFSTATS_NODE_TYPES 26
typedef struct ztFStatsValNode {
    float w[ZTFSTATS_NODE_TYPES];
} ztFStatsValNode;
#define ZTFSTATS_NODES          0
#define ZTFSTATS_NODE_ASDS      1
#define ZTFSTATS_NODE_BBOARDS   2
#define ZTFSTATS_NODE_BBOARD_GSETS 3
#define ZTFSTATS_NODE_GEODES    4
#define ZTFSTATS_NODE_GROUPS    5
#define ZTFSTATS_NODE_SWITCHES  6
#define ZTFSTATS_NODE_LODS      7
#define ZTFSTATS_NODE_LOD_FADES 8
#define ZTFSTATS_NODE_SEQUENCES 9
#define ZTFSTATS_NODE_LAYERS    10
#define ZTFSTATS_NODE_DCSS      11
#define ZTFSTATS_NODE_FCSS      12
#define ZTFSTATS_NODE_SCSS      13
#define ZTFSTATS_NODE_LPOINTS   14
#define ZTFSTATS_NODE_LPOINTS_BY_MODE 15 /* 3 */
#define ZTFSTATS_NODE_LPOINT_PTS 18
#define ZTFSTATS_NODE_LPOINT_PTS_BY_MODE 19 /* 3 */
#define ZTFSTATS_NODE_LSOURCES  22
#define ZTFSTATS_NODE_CLEANED   23
#define ZTFSTATS_NODE_PARTITIONS 24
#define ZTFSTATS_NODE_TEXTS     25

/* One block of frame statistics. */
typedef struct _ztFrameStatsData {
    int frame;            /* the frame the data belongs to */
    int numFrames;        /* frames in the block */
    unsigned int calligData[8];
    /* [1] host wait, [2] busy, [3] fill wait, [4] total, [5]-[7] the
     * first three as percentages of [4], [8] samples; [0] carried. */
    float gfxPipe[9];
    /* 0 visible, 1 cleaned, 2 updated, 3 evaluated in APP, 5 evaluated
     * in CULL. */
    ztFStatsValNode nodeCounts[9];
    float numAppTraversed;
    float numCullCallbacks;
    float numDrawCallbacks;
    ztFStatsValNode cullTraversed;
    /* total, tested, under a transform (2), other under a transform,
     * accepted, rejected, partly inside */
    float nodeCull[7];
    float gsetCull[7];
    float numSortedGSets;
    float statsDrawTime;  /* overlay drawing time, summed */
    float swapTimeF;
    int numStatsDraws;    /* draws summed in statsDrawTime */
    double frameStart;
    double frameEnd;
    float framePeriod;
    float latencyPeriod;
    float times[8];       /* seconds, by stage */
    float lastFrame[8];   /* frame numbers, by stage */
    float counts[8];      /* frames that ran the stage */
    float gfxPipeTimeA;
    float gfxPipeTimeB;
    float gfxPipeDrawTime;
    int missFlags;        /* 1 the frame missed, 2 a stage missed */
    float misses[8];
    int numUpdates;       /* averagings made (average block) */
    ztStats *stats;
#ifdef __cplusplus

    /* The classes of mask (bits 16-23; 0xffffff everything but the
     * statistics pointer) zeroed. */
    void clear(unsigned int mask);
    void copy(const _ztFrameStatsData *src, unsigned int mask);
    void accumulate(const _ztFrameStatsData *src, unsigned int mask);
    /* This block = src averaged; count 0 takes the counts from src. */
    void average(const _ztFrameStatsData *src, unsigned int mask, int count);
#endif
} _ztFrameStatsData;

/* History entries: the frame number, then the stage's times. */
typedef struct ztFStatsAppHist {
    int frame;
    double appStart, syncStart, appEnd, aftSync, frameStart, frameEnd;
} ztFStatsAppHist;
typedef struct ztFStatsCullHist {
    int frame;
    double updateBegin, updateEnd, incBegin, incEnd, cullBegin, cullEnd;
} ztFStatsCullHist;
typedef struct ztFStatsDrawHist {
    int frame;
    double drawBegin, drawEnd, lpointBegin, lpointEnd, chanTimeA, chanTimeB, postLPoint,
        preSwap, swap;
} ztFStatsDrawHist;
typedef struct ztFStatsStageHist {
    int frame;
    double begin, end;
} ztFStatsStageHist;

/* Ring order. */
#define ZTFSTATS_HIST_APP     0
#define ZTFSTATS_HIST_CULL    1
#define ZTFSTATS_HIST_DRAW    2
#define ZTFSTATS_HIST_ISECT   3
#define ZTFSTATS_HIST_DBASE   4
#define ZTFSTATS_HIST_LPOINT  5
#define ZTFSTATS_HIST_COMPUTE 6
#define ZTFSTATS_NUM_HIST     7

/* The history region, answered as stored by the history queries. */
typedef struct _ztFStatsHistory {
    int frameNumber;      /* the frame being collected */
    int numHistFrames;    /* entries in use, 1-10 */
    int index[ZTFSTATS_NUM_HIST]; /* current entry of each ring, -1 empty */
    ztFStatsAppHist app[ZTFSTATS_HIST_ROOM];
    ztFStatsCullHist cull[ZTFSTATS_HIST_ROOM];
    ztFStatsDrawHist draw[ZTFSTATS_HIST_ROOM];
    ztFStatsStageHist isect[ZTFSTATS_HIST_ROOM];
    ztFStatsStageHist dbase[ZTFSTATS_HIST_ROOM];
    ztFStatsStageHist lpoint[ZTFSTATS_HIST_ROOM];
    ztFStatsStageHist compute[ZTFSTATS_HIST_ROOM];
} _ztFStatsHistory;

/* The layout of a statistics overlay's panel, in window pixels, handed
 * to the timing graph and the histograms drawn in it. Inside the panel x
 * and y run from 0 to 1; xUnit and yUnit are one pixel across and up. */
typedef struct _ztStatsGraph {
    unsigned int mask;   /* classes shown */
    int phase;           /* frame phase, 0-3 */
    int fieldsPerFrame;
    float frameRate;     /* Hz; 0 while unknown */
    int outWidth, outHeight;
    float left, right, bottom, top;
    float textX;         /* left margin of titles, panel units */
    float width, height;
    float xUnit, yUnit;
} _ztStatsGraph;

#ifdef __cplusplus

class ztChannel;
class _ztCuller;

/* What a channel's draw stage hands back to its application stage: the
 * draw side's statistics and load. The first word of the block, its
 * frame, is the record's stamp: -1 (or the complement of a buffer index)
 * once the application side took it, the frame number when filled. */
struct ztChanUpBuffer {
    int lock;
    int histIndex[ZTFSTATS_NUM_HIST];
    ztFStatsAppHist app[ZTFSTATS_HIST_ROOM];
    ztFStatsCullHist cull[ZTFSTATS_HIST_ROOM];
    ztFStatsDrawHist draw[ZTFSTATS_HIST_ROOM];
    ztFStatsStageHist isect[ZTFSTATS_HIST_ROOM];
    ztFStatsStageHist dbase[ZTFSTATS_HIST_ROOM];
    ztFStatsStageHist lpoint[ZTFSTATS_HIST_ROOM];
    ztFStatsStageHist compute[ZTFSTATS_HIST_ROOM];
    _ztFrameStatsData data;
    double swapTime;
    unsigned int clearMask;
    unsigned int dirty;
    unsigned int newStats;
    float load;
};

class ZTDLLEXPORT ztFrameStats : public ztUpdatable {
public:
    /* In the current buffer, entered in its list of objects updated every
     * frame: stage times with history enabled, nothing else. */
    ztFrameStats();
    /* The same in `buffer`, not entered in that list. */
    explicit ztFrameStats(ztBuffer *buffer);
    /* A buffer's copy of src: its id, its video rate and what the draw
     * copy takes. */
    ztFrameStats(const ztFrameStats *src, ztBuffer *buffer);
    /* Releases the blocks' statistics. */
    ~ztFrameStats() override;
    ztFrameStats(const ztFrameStats &) = delete;
    ztFrameStats &operator=(const ztFrameStats &) = delete;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- virtual operations ---- */
    using ztObject::copy;
    using ztObject::print;
    /* Another frame-statistics object's blocks, classes and history (as
     * zt_copy with every class and the basics); 1, or -1 for another
     * class. */
    int copy(const ztMemory *src) override;
    /* The blocks selected by which (block bits; none: the current) and
     * their classes. */
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    /* 0 while referenced; otherwise queued, once, for deferred deletion:
     * 1. */
    int checkDelete() override;
    void zt_copyToDraw(const ztUpdatable *src) override;
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void zt_updateBufferList(ztBuffer *buffer, int add) override;
    virtual int copy(const ztObject *src);

    /* ---- classes, modes and attributes ---- */
    /* val 0 OFF, 1 ON, 2 DEFAULT, 3 SET: the new enable word, 0 for a bad
     * value. */
    unsigned int nb_setClass(unsigned int mask, int val);
    unsigned int nb_getClass(unsigned int mask) const;
    /* The class's new mode word (for 0 and 100 the value); 0 on error. */
    unsigned int nb_setClassMode(int cls, unsigned int mask, int val);
    unsigned int nb_getClassMode(int cls) const;
    void nb_setAttr(int attr, float v);
    float nb_getAttr(int attr) const;
    unsigned int nb_getOpen(unsigned int mask) const;
    /* Opens low-level classes: the new open word, 0 when refused. */
    unsigned int nb_open(unsigned int mask);
    static void nb_close(unsigned int mask);
    void nb_reset();

    /* ---- blocks ---- */
    void nb_clear(unsigned int mask);
    /* The block of this object chosen by dstSel receives src's block of
     * srcSel for the classes of mask. */
    void nb_copy(const ztFrameStats *src, unsigned int dstSel, unsigned int srcSel,
                 unsigned int mask);
    void nb_accumulate(const ztFrameStats *src, unsigned int mask);
    void nb_average(const ztFrameStats *src, unsigned int mask, int count);

    /* ---- queries ---- */
    /* Bytes written into dst (at most size), 0 when refused. */
    int nb_query(unsigned int token, void *dst, int size) { return zt_query(token, dst, size); }
    int zt_query(unsigned int token, void *dst, int size);
    /* Tokens ended by 0, each written behind the previous; size 0 means
     * no limit. The total of bytes written. */
    int nb_mQuery(const unsigned int *tokens, void *dst, int size);
    int zt_queryStatsData(const _ztFrameStatsData *block, unsigned int token, void *dst,
                          int size) const;

    /* ---- printing ---- */
    int zt_print(unsigned int which, unsigned int verbose, const char *prefix, FILE *file) const;
    void zt_printData(const _ztFrameStatsData *block, unsigned int mask, unsigned int verbose,
                      const char *prefix, FILE *file) const;
    int zt_write(unsigned int which, unsigned int verbose, FILE *file) const
    {
        return zt_print(which, verbose, "", file);
    }

    /* ---- counting and stamps ---- */
    /* cls 101 (visible nodes, mode 0x10000) or 103 (cull traversal, mode
     * 0x800000). */
    void nb_countNode(int cls, unsigned int mode, ztNode *node);
    void zt_doNodeCount(ztFStatsValNode *record, ztNode *node);
    void nb_count(ztGeoSet *gset);
    int nb_KavelTStamp(unsigned int code);
    static int nb_KavelTStamp(unsigned int event, int pipe, int chan)
    {
        return zt_KavelTStamp(event, pipe, chan);
    }
    static int zt_KavelTStamp(unsigned int event, int pipe, int chan);
    /* Asks the channel to draw these statistics this frame. */
    void nb_draw(ztChannel *chan);
    /* Draws the statistics over the channel's viewport (NULL: the parent
     * channel) in the current GL context: the header line, the panel of
     * the enabled classes and the parent's load and stress. Channels too
     * small for the panel get nothing. */
    void zt_drawChannel(ztChannel *chan);
    /* The stage timing graph at the top of an overlay's panel, and its
     * two lines of average times and misses. */
    void zt_drawMPGraph(ztChannel *chan, const _ztStatsGraph *graph);

    /* ---- collection, stage by stage ----
     * The frame's order: zt_frameUpdate (in ztSync, closing the frame
     * before), zt_frameTimes (in ztFrame), then in the draw stage
     * zt_startDraw, the cull (zt_startCullStats, zt_updateCullStats), the
     * draw, zt_updateDrawPreSwap, the swap and zt_updateDrawPostSwap.
     * Times are seconds of ztGetTime. Nothing here allocates. */
    void zt_startCullStats();
    /* Takes the culler's counters (then resets them); a cullBegin of 0 or
     * less takes the counters without counting a cull. */
    void zt_updateCullStats(double updateBegin, double updateEnd, double cullBegin,
                            double cullEnd, _ztCuller *culler);
    void zt_updateCullIncStats(double incBegin, double incEnd);
    /* The nodes the channel's APP traversal visited, while the node
     * counts (ZTFSTATS_DB) are open. */
    void zt_appTravStats(int numNodes);
    void zt_frameUpdate(double appStart, double syncStart, double appEnd, int numSequences,
                        ztChanUpBuffer *upstream);
    void zt_frameTimes(double frameStart, double frameEnd, int isectFrame, double isectBegin,
                       double isectEnd, int computeFrame, double computeBegin, double computeEnd,
                       int dbaseFrame, double dbaseBegin, double dbaseEnd);
    void zt_startLPointStats() {}
    void zt_updateLPointStats(const ztFrameStats *source, double begin, double end);
    void zt_startDraw();
    void zt_updateDrawPreSwap(const ztFrameStats *source, double swap, double drawBegin,
                              double drawEnd, double chanTimeA, double chanTimeB,
                              double lpointBegin, double lpointEnd, double postLPoint);
    /* After the swap: swap is the pipe's after-swap time, the end of the
     * frame's swap interval (0 when not known). */
    void zt_updateDrawPostSwap(double swap);

    /* ---- accessors of the collection and display ---- */
    _ztFrameStatsData *zt_getAvg() { return &avg; }
    _ztFrameStatsData *zt_getCur() { return &cur; }
    _ztFrameStatsData *zt_getCum() { return &cum; }
    _ztFrameStatsData *zt_getPrev() { return &prev; }
    _ztFStatsHistory *zt_getHistory() { return &hist; }
    ztStats *zt_getQVStats() const { return cur.stats; }
    unsigned int zt_getEnable() const { return enable; }
    unsigned int zt_getNewStats() const { return newStats; }
    unsigned int zt_getClearFlag() const { return clearMask; }
    void zt_clearNewStats() { newStats = 0; }
    unsigned int zt_getEMode(int i) const { return classIndex(i) ? enabledMode[i] : 0; }
    unsigned int zt_getOMode(int i) const { return classIndex(i) ? openMode[i] : 0; }
    unsigned int zt_getMode(int i) const { return classIndex(i) ? mode[i] : 0; }
    int zt_KavelStatsEnabled() const { return (enable & ZTFSTATS_ENKAVEL) != 0; }
    /* The owning channel by id (NULL for none). */
    ztUpdatable *zt_getParent() const;
    void zt_setParent(const ztUpdatable *parent);
    void zt_setUpdate(int frames, float secs);
    void zt_updateAftSync(int frame, double time);
    void zt_drawPreSwapTime(double t);
    void zt_getDrawTimes(float *draw, float *pipe3, float *pipe1, float *pipe2) const;
    void zt_setCalligLock();
    void zt_unsetCalligLock();

    /* Enable, disable, open and close of class masks, as the collection
     * drives them: each answers the new word. */
    unsigned int zt_enable(unsigned int mask);
    unsigned int zt_disable(unsigned int mask);
    unsigned int zt_open(unsigned int mask);
    unsigned int zt_close(unsigned int mask);
    /* The blocks chosen by the mask's select bits cleared for its
     * classes; with `history` and class 104 also the history. */
    void zt_clear(unsigned int mask, int history);
    void zt_copy(const ztFrameStats *src, unsigned int dstSel, unsigned int srcSel,
                 unsigned int mask, int basics);
    void zt_copyBasics(const ztFrameStats *src, int replace);
    void zt_accumulate(const _ztFrameStatsData *src, unsigned int mask);
    void zt_average(const _ztFrameStatsData *src, unsigned int mask, int count);

    /* ---- the fields ---- */
    unsigned int enable;
    unsigned int open;
    unsigned int processModel;
    char processModelName[80];
    unsigned int dirty;
    unsigned int clearMask;
    unsigned int newStats;
    unsigned int openMode[ZTFSTATS_MAX_CLASS];
    unsigned int enabledMode[ZTFSTATS_MAX_CLASS];
    unsigned int mode[ZTFSTATS_MAX_CLASS];
    int parent;
    double lastAvgTime;
    /* The swap times given with the last two DRAW reports (the pipe's
     * after-swap time as the frame's draw began: the swap that ended the
     * frame before). */
    double swapTime;
    double prevSwapTime;
    /* The pipe's after-swap time given after the frame's own swap. */
    double frameSwapTime;
    float videoRate;
    _ztFStatsHistory hist;
    _ztFrameStatsData avg;
    _ztFrameStatsData cur;
    _ztFrameStatsData cum;
    _ztFrameStatsData prev;
    int updateFrames;
    float updateSecs;
    int calligLock;
    int calligAccum[5];

protected:
    static ztType *classType;

private:
    static bool classIndex(int i) { return i >= 0 && i < ZTFSTATS_MAX_CLASS; }
    void zt_construct();
    _ztFrameStatsData *zt_block(unsigned int select);
    const _ztFrameStatsData *zt_block(unsigned int select) const;
    void zt_copyHistory(const ztFrameStats *src, bool withDraw, bool withCull);
    void zt_copyEMode();
    void zt_postClassesUpdate();
};

#else
typedef struct ztFrameStats ztFrameStats;
#ifndef ZT_CHANNEL_TYPEDEF
#define ZT_CHANNEL_TYPEDEF
typedef struct ztChannel ztChannel;
#endif
#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztFrameStats *ztNewFStats(void);
extern ZTDLLEXPORT ztType *ztGetFStatsClassType(void);
extern ZTDLLEXPORT unsigned int ztFStatsClass(ztFrameStats *fstats, unsigned int mask, int val);
extern ZTDLLEXPORT unsigned int ztGetFStatsClass(ztFrameStats *fstats, unsigned int mask);
extern ZTDLLEXPORT unsigned int ztFStatsClassMode(ztFrameStats *fstats, int cls,
                                                  unsigned int mask, int val);
extern ZTDLLEXPORT unsigned int ztGetFStatsClassMode(ztFrameStats *fstats, int cls);
extern ZTDLLEXPORT void ztFStatsAttr(ztFrameStats *fstats, int attr, float val);
extern ZTDLLEXPORT float ztGetFStatsAttr(ztFrameStats *fstats, int attr);
extern ZTDLLEXPORT unsigned int ztGetOpenFStats(ztFrameStats *fstats, unsigned int mask);
extern ZTDLLEXPORT unsigned int ztOpenFStats(ztFrameStats *fstats, unsigned int mask);
extern ZTDLLEXPORT void ztCloseFStats(unsigned int mask);
extern ZTDLLEXPORT void ztResetFStats(ztFrameStats *fstats);
extern ZTDLLEXPORT void ztClearFStats(ztFrameStats *fstats, unsigned int mask);
extern ZTDLLEXPORT void ztAccumulateFStats(ztFrameStats *fstats, ztFrameStats *src,
                                           unsigned int mask);
extern ZTDLLEXPORT void ztAverageFStats(ztFrameStats *fstats, ztFrameStats *src,
                                        unsigned int mask, int count);
extern ZTDLLEXPORT void ztKavelTStampFStats(ztFrameStats *fstats, unsigned int code);
extern ZTDLLEXPORT int ztKavelTStamp(unsigned int event, int pipe, int chan);
extern ZTDLLEXPORT void ztFStatsCountGSet(ztFrameStats *fstats, ztGeoSet *gset);
extern ZTDLLEXPORT int ztQueryFStats(ztFrameStats *fstats, unsigned int token, void *dst,
                                     int size);
extern ZTDLLEXPORT int ztMQueryFStats(ztFrameStats *fstats, unsigned int *tokens, void *dst,
                                      int size);
extern ZTDLLEXPORT void ztDrawFStats(ztFrameStats *fstats, ztChannel *chan);
extern ZTDLLEXPORT void ztCopyFStats(ztFrameStats *fstats, const ztFrameStats *src,
                                     unsigned int dstSel, unsigned int srcSel,
                                     unsigned int mask);
extern ZTDLLEXPORT void ztFStatsCountNode(ztFrameStats *fstats, int cls, unsigned int mode,
                                          ztNode *node);
/* One bar histogram of percentages in an overlay's panel, in yellow: n
 * bins from class `first`, bin m holding data[m + index * stride] (data[m]
 * with stride 0) as a share of total; x, y, the full bar height and the
 * width in panel units. */
extern ZTDLLEXPORT void drawStatsHistogram(const _ztStatsGraph *graph, float x, float y,
                                           float barHeight, float width, const char *title,
                                           const char *caption, int first, int n, float total,
                                           const float *data, int stride, int index);
/* Whether statistics overlays draw in batches (1, the default: strings
 * collected and drawn together from the raster font's glyph texture,
 * lines and rectangles in few primitives) or every string from the raster
 * font's lists and every line and rectangle on its own (0), with the same
 * pixels; another value only asks. Answers the setting before the call. */
extern ZTDLLEXPORT int _ztStatsOverlayBatching(int on);

ZT_EXTERN_C_END

#endif /* ZT_FRAMESTATS_H */
