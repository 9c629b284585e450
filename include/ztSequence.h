/* Sequences: groups that show one child at a time and step through their
 * children by time. Each child has a display time; the children between a
 * first and a last index are shown in turn, cycling or swinging back and
 * forth, at an adjustable speed, for a number of repetitions. The frame
 * loop advances every running sequence once per frame to the frame time
 * stamp; the walks then show the current child.
 *
 * Compiles as C and as C++ (in C a ztSequence is an opaque struct). */
#ifndef ZT_SEQUENCE_H
#define ZT_SEQUENCE_H

#include <ztGroup.h>

/* Interval modes. */
#define ZTSEQ_LOOP     0
#define ZTSEQ_PINGPONG 1
/* Modes. */
#define ZTSEQ_HALT     0
#define ZTSEQ_RUN      1
#define ZTSEQ_HOLD     2
#define ZTSEQ_CONTINUE 3

/* Child choice of a traversal's mode word (bits 14-15); another value in
 * the field visits no child. */
#define ZTTRAV_SEQ_CUR  0x0000
#define ZTTRAV_SEQ_ALL  0x4000
#define ZTTRAV_SEQ_MASK 0xc000

#ifdef __cplusplus

#include <ztValueList.h>

class ZTDLLEXPORT ztSequence : public ztGroup {
public:
    /* Update codes: the state of the steps, the times, the interval, the
     * duration. */
    enum { UPDATE_STATE = 88, UPDATE_TIMES = 89, UPDATE_INTERVAL = 90, UPDATE_DURATION = 91 };
    /* The stored mode of a continue asked for during a hold. */
    enum { CONTINUE_PENDING = 999999 };

    /* A halted sequence in the current buffer, entered in its list of
     * sequences. */
    ztSequence();
    ztSequence(const ztSequence *src, ztBuffer *buffer);

    static void init();
    static ztType *getClassType() { return classType; }

    /* i >= 0: the display time of child i (seconds); a negative i: the
     * time of every child, and of children added later. */
    void nb_setTime(int i, double t);
    /* Child i's display time; an index outside the times: warning, -1.0. */
    float nb_getTime(int i) const;
    void nb_setInterval(int mode, int begin, int end);
    /* The interval in the current direction; a negative index answered as
     * the last child. Outputs may be NULL. */
    void nb_getInterval(int *mode, int *begin, int *end) const;
    /* speed 0 is taken as 1; reps: the repetitions to run, a negative
     * count repeating forever; 0 runs none and stops showing a child. */
    void nb_setDuration(float speed, int reps);
    void nb_getDuration(float *speed, int *reps) const;
    void nb_setMode(int mode);
    int nb_getMode() const;
    /* The child shown (-1: none); the repetitions done into *repsDone. */
    int nb_getFrame(int *repsDone) const;

    /* Repetitions to run (a negative count: forever) and a mode that
     * steps. */
    int zt_isRunning() const { return reps != 0 && mode != ZTSEQ_HALT && mode != ZTSEQ_HOLD; }
    /* Steps the sequence to time `now` (seconds). */
    void zt_doFrame(double now);

    /* Mode 1: the node part; both modes copy every field of the
     * sequence, the times included. */
    void zt_copy(const ztSequence *src, int mode);

    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void zt_updateBufferList(ztBuffer *buffer, int add) override;
    using ztGroup::nb_clone;
    ztNode *nb_clone() override;
    int app(ztTraverser *trav) override;
    int ASDtrav(ztTraverser *trav) override;
    int nb_traverse(ztTraverser *trav) override;
    int nb_cull(int mode, int parentResult, _ztCuller *culler) override;
    int nb_intersect(_ztIsector *isector) override;
    /* The times follow the children: a new child gets the default time,
     * a removed child's time goes with it. */
    int nb_addChild(ztNode *child) override;
    int nb_insertChild(int index, ztNode *child) override;
    int nb_removeChild(ztNode *child) override;

    int32_t begin, end;   /* the interval; negative: the last child */
    int32_t intervalMode;
    int32_t frame;        /* the child shown, -1 none */
    double startTime;     /* negative until the first step */
    double frameEnd;      /* when the shown child's time ends */
    double defaultTime;
    _ztFloatList times;   /* per child, seconds */
    float scale;          /* 1 / speed */
    float spare;
    int32_t repsDone;     /* in swing mode half cycles; bit 0 the direction;
                           * repeating forever, modulo 2^30 past INT32_MAX */
    int32_t reps;         /* negative: forever */
    int32_t mode;
    int32_t allSame;
    long long timesRead; /* child times the steps have looked up: their work */

protected:
    static ztType *classType;

private:
    /* Adds the shown child's time to frameEnd: 1; 0 when the time puts the
     * sequence on hold; -1 for a frame outside the children or times. */
    int zt_getFrameTime();
    /* Child f's display time as a step takes it (scaled); NaN for a frame
     * outside the children or the times. */
    double zt_childTime(int f);
    /* At the first child of a pass (b, e, dir its interval as stepped):
     * moves frameEnd and repsDone over the whole periods of the interval
     * that end by now, short of the last repetition, as stepping would.
     * `untimed`: the steps this frame has taken, all of zero time, or -1
     * once a step took time. Answers whether it moved them. */
    bool zt_skipPeriods(double now, int b, int e, int dir, bool swing, int untimed);
    /* Adds n to the repetitions done. */
    void zt_countReps(double n);
    int zt_last(int i) const { return i < 0 ? children.count - 1 : i; }
    int zt_walk(int (ztNode::*walk)(ztTraverser *), ztTraverser *trav);
};

#endif /* __cplusplus */

#ifndef __cplusplus
#ifndef ZT_SEQUENCE_TYPEDEF
#define ZT_SEQUENCE_TYPEDEF
typedef struct ztSequence ztSequence;
#endif
#endif

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztSequence *ztNewSeq(void);
extern ZTDLLEXPORT ztType *ztGetSeqClassType(void);
extern ZTDLLEXPORT void ztSeqDuration(ztSequence *seq, float speed, int reps);
extern ZTDLLEXPORT void ztGetSeqDuration(const ztSequence *seq, float *speed, int *reps);
extern ZTDLLEXPORT void ztSeqInterval(ztSequence *seq, int mode, int begin, int end);
extern ZTDLLEXPORT void ztGetSeqInterval(const ztSequence *seq, int *mode, int *begin, int *end);
extern ZTDLLEXPORT void ztSeqMode(ztSequence *seq, int mode);
extern ZTDLLEXPORT int ztGetSeqMode(const ztSequence *seq);
extern ZTDLLEXPORT void ztSeqTime(ztSequence *seq, int i, double time);
extern ZTDLLEXPORT double ztGetSeqTime(const ztSequence *seq, int i);
extern ZTDLLEXPORT int ztGetSeqFrame(const ztSequence *seq, int *repsDone);

ZT_EXTERN_C_END

#endif /* ZT_SEQUENCE_H */
