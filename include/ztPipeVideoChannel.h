/* Pipe video channels: the pipeline's form of a video output channel. One
 * belongs to a pipe, is attached to at most one pipe window, and owns the
 * ztVideoChannel that does the video-output work. Every pipe window
 * starts with one, at position 0 of its list.
 *
 * Dynamic video resolution: every frame the pipe hands the pipe video
 * channel the draw time of the channels drawn through it; from that it
 * derives a load and a stress and, in automatic mode, shrinks or grows
 * the video channel's output area so that drawing fits the frame. The
 * output area changes only where the graphics type offers video resize.
 *
 * Compiles as C and as C++ (in C a ztPipeVideoChannel is an opaque
 * struct). */
#ifndef ZT_PIPEVIDEOCHANNEL_H
#define ZT_PIPEVIDEOCHANNEL_H

#include <ztBase.h>
#include <ztCalligraphic.h>
#include <ztPipe.h>
#include <ztUpdatable.h>
#include <ztWSConnection.h>

#include <stdio.h>

/* Dynamic video resolution modes. */
#define ZTPVCHAN_DVR_OFF    0
#define ZTPVCHAN_DVR_MANUAL 1
#define ZTPVCHAN_DVR_AUTO   2

#ifdef __cplusplus

class ztPipe;
class ztPipeWindow;
class ztVideoChannel;

/* What the draw side of a pipe video channel hands back to its
 * application side: one record shared by every copy. */
struct _ztPVChanUpstream;

class ZTDLLEXPORT ztPipeVideoChannel : public ztUpdatable {
public:
    /* A pipe video channel of `pipe` in the current buffer, entered in its
     * list of objects updated every frame. */
    explicit ztPipeVideoChannel(ztPipe *pipe);
    /* The same in `buffer`, not entered in that list. */
    ztPipeVideoChannel(ztBuffer *buffer, ztPipe *pipe);
    /* A buffer's copy of src, with a copy of its video channel, sharing
     * its upstream record. */
    ztPipeVideoChannel(const ztPipeVideoChannel *src, ztBuffer *buffer);
    /* A new one on pwin's pipe, attached to pwin, with src's DVR settings
     * (mode, step limits, stress filter, stress, pipe-load blend). */
    ztPipeVideoChannel(const ztPipeVideoChannel *src, ztPipeWindow *pwin);
    ~ztPipeVideoChannel() override;
    ztPipeVideoChannel(const ztPipeVideoChannel &) = delete;
    ztPipeVideoChannel &operator=(const ztPipeVideoChannel &) = delete;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- virtual operations ---- */
    using ztObject::print;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    void zt_copyToDraw(const ztUpdatable *src) override;
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void zt_updateBufferList(ztBuffer *buffer, int add) override;

    /* ---- pipe and pipe window ---- */
    /* Attaches to a pipe window (NULL: detaches) and takes the window's X
     * window as the video channel's. */
    void zt_setPWin(ztPipeWindow *pwin);
    /* The pipe and pipe window, as the application buffer's copies when it
     * holds them; NULL for none. */
    ztPipe *nb_getPipe() const;
    ztPipeWindow *nb_getPWin() const;
    /* The same in the current buffer, and their ids. */
    ztPipe *zt_getParentPipe() const;
    ztPipeWindow *zt_getPWin() const;
    int zt_getParentPipeRef() const { return pipeId; }
    int zt_getPWinRef() const { return pwinId; }
    /* Position in its pipe window's list of pipe video channels (-1: no
     * pipe window). */
    int nb_getPWinIndex() const;

    /* ---- the video channel ---- */
    ztVideoChannel *zt_getVChan() const { return vchan; }
    /* The X window of the video channel, on the pipe's display. */
    void nb_setWSWindow(ztXID window);
    void zt_setWSWindow(ztXDisplay *dsp, ztXID window);
    ztXID nb_getWSWindow() const;
    /* The program's id: the window's numbering keeps it (an id below 0
     * leaves the numbering to the window again). */
    void nb_setId(int id);
    /* The window's numbering: an id the program has not set. */
    void zt_assignId(int id);
    int zt_hasGivenId() const { return idGiven; }
    int nb_getId() const;
    int nb_getScreen() const;
    void zt_setScreen(int screen);
    int nb_isActive();
    /* Binding to the pipe window's X window, only while that window is
     * open. */
    void nb_bind();
    void nb_unbind();
    int nb_isBound() const;
    void nb_setCallig(ztCalligraphic *callig);
    ztCalligraphic *nb_getCallig() const;
    void nb_setMode(int mode, int value);
    int nb_getMode(int mode) const;
    int zt_isAutoApply() const;
    void *nb_getInfo();

    /* ---- the output area (the video channel clamps and rounds) ---- */
    void nb_setOutputOrigin(int x, int y);
    void nb_setOutputSize(int w, int h);
    void nb_setAreaScale(float s);
    void nb_setScale(float x, float y);
    void nb_setFullRect();
    /* The pixel-scale limits: stored as 1.0 on this platform, whatever
     * is given (no size granularity; ztVideoChannel::setMinScale). A
     * minimum set, before ztFeature(ZTFTR_VIDEO_RESIZE, 1) or after,
     * keeps every later scale at 1.0: automatic dynamic resolution then
     * never shrinks the output area. Leave the minimum at its 0.25. */
    void nb_setMinScale(float x, float y);
    void nb_setMaxScale(float x, float y);
    /* Reads that first bring stale channel information up to date. */
    void nb_getOutputOrigin(int *x, int *y);
    void nb_getOrigin(int *x, int *y);
    void nb_getSize(int *w, int *h);
    void nb_getOutputSize(int *w, int *h);
    void nb_getScreenOutputOrigin(int *x, int *y);
    void nb_getMinDeltas(int *x, int *y) const;
    void nb_getScale(float *x, float *y) const;
    void nb_getMinScale(float *x, float *y) const;
    void nb_getMaxScale(float *x, float *y) const;
    float nb_getAreaScale() const;

    /* ---- drawing ---- */
    void nb_select();
    /* Before the pipe draws: the pending output changes reach the video
     * channel (mode 0 restores the full rectangle first). */
    void nb_apply();

    /* ---- dynamic video resolution ---- */
    /* 0 off, 1 manual, 2 automatic; the pipe follows the largest. */
    void nb_setDVRMode(int mode);
    int nb_getDVRMode() const { return dvrMode; }
    /* Steps of the pixel scale per frame: a maximum of -1 or less is no
     * limit. */
    void nb_setMinIncScale(float x, float y);
    void nb_getMinIncScale(float *x, float *y) const;
    void nb_setMaxIncScale(float x, float y);
    void nb_getMaxIncScale(float *x, float *y) const;
    void nb_setMinDecScale(float x, float y);
    void nb_getMinDecScale(float *x, float *y) const;
    void nb_setMaxDecScale(float x, float y);
    void nb_getMaxDecScale(float *x, float *y) const;
    /* The part of the frame the drawing may take (above 0; otherwise
     * refused with a warning), the stress band (ordered), the pull
     * towards the pipe's load, the stress step (0: no stress) and the
     * largest stress. */
    void nb_setStressFilter(float frac, float low, float high, float pipeLoadBlend, float scale,
                            float max);
    void nb_getStressFilter(float *frac, float *low, float *high, float *pipeLoadBlend,
                            float *scale, float *max) const;
    /* Kept through the next stress computation. */
    void nb_setStress(float stress);
    float nb_getStress() const { return stress; }
    float nb_getLoad() const { return load; }
    /* The frame's draw time: load, then stress. */
    void zt_setLoad(float drawTime);
    void zt_computeStress();
    /* In automatic mode, the area the load asks for, within the step
     * limits. A load that is not finite changes no scale. */
    void zt_computeDVR();
    int zt_getChangeFrame() const { return changeFrame; }
    /* The application side's share of what the draw side handed back:
     * nothing while cull and draw run in the application's process. */
    void zt_updateApp() {}

protected:
    static ztType *classType;

private:
    void construct(ztPipe *pipe);
    void stamp();
    // Runs a change of the video channel: the change frame and update 145
    // follow when its pending bits differ afterwards (`appOnly`: only on
    // the application buffer's copy).
    template <class F> void watched(F change, bool appOnly);
    // An output change, made again on the draw buffer's copy when the
    // video channel applies automatically.
    template <class F> void outputChange(F change);

    int pipeId;
    int pwinId;
    ztVideoChannel *vchan;
    int changeFrame;
    int dvrMode;
    int handBack;
    int pipeIndex;
    float minIncScale[2];
    float maxIncScale[2];
    float minDecScale[2];
    float maxDecScale[2];
    float load;
    float prevLoad;
    float drawTime;
    float stressLow, stressHigh;
    float stressMax;
    float loadFrac;
    float stressScale;
    float stress;
    int stressSet;
    float pipeLoadBlend;
    _ztPVChanUpstream *upstream;
    unsigned int pendingMask;
    // 1 while the video channel's id is the one the program set.
    int idGiven;
};

#else
typedef struct ztPipeVideoChannel ztPipeVideoChannel;
#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztPipeVideoChannel *ztNewPVChan(ztPipe *pipe);
extern ZTDLLEXPORT ztType *ztGetPVChanClassType(void);
extern ZTDLLEXPORT void ztPVChanMode(ztPipeVideoChannel *pvc, int mode, int value);
extern ZTDLLEXPORT int ztGetPVChanMode(ztPipeVideoChannel *pvc, int mode);
extern ZTDLLEXPORT void ztPVChanWSWindow(ztPipeVideoChannel *pvc, ztXID window);
extern ZTDLLEXPORT ztXID ztGetPVChanWSWindow(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT void ztPVChanCallig(ztPipeVideoChannel *pvc, ztCalligraphic *callig);
extern ZTDLLEXPORT ztCalligraphic *ztGetPVChanCallig(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT void ztGetPVChanOrigin(ztPipeVideoChannel *pvc, int *x, int *y);
extern ZTDLLEXPORT void ztGetPVChanSize(ztPipeVideoChannel *pvc, int *w, int *h);
extern ZTDLLEXPORT void ztGetPVChanMinDeltas(ztPipeVideoChannel *pvc, int *dx, int *dy);
extern ZTDLLEXPORT void ztGetPVChanScreenOutputOrigin(ztPipeVideoChannel *pvc, int *x, int *y);
extern ZTDLLEXPORT void ztPVChanOutputOrigin(ztPipeVideoChannel *pvc, int x, int y);
extern ZTDLLEXPORT void ztGetPVChanOutputOrigin(ztPipeVideoChannel *pvc, int *x, int *y);
extern ZTDLLEXPORT void ztPVChanOutputSize(ztPipeVideoChannel *pvc, int w, int h);
extern ZTDLLEXPORT void ztGetPVChanOutputSize(ztPipeVideoChannel *pvc, int *w, int *h);
extern ZTDLLEXPORT void ztPVChanAreaScale(ztPipeVideoChannel *pvc, float s);
extern ZTDLLEXPORT float ztGetPVChanAreaScale(ztPipeVideoChannel *pvc);
/* Store 1.0 here whatever they are given, and a minimum of 1.0 keeps
 * every later scale, dynamic resolution's included, at 1.0
 * (ztPipeVideoChannel::nb_setMinScale). */
extern ZTDLLEXPORT void ztPVChanMinScale(ztPipeVideoChannel *pvc, float x, float y);
extern ZTDLLEXPORT void ztGetPVChanMinScale(ztPipeVideoChannel *pvc, float *x, float *y);
extern ZTDLLEXPORT void ztPVChanMaxScale(ztPipeVideoChannel *pvc, float x, float y);
extern ZTDLLEXPORT void ztGetPVChanMaxScale(ztPipeVideoChannel *pvc, float *x, float *y);
extern ZTDLLEXPORT void ztPVChanScale(ztPipeVideoChannel *pvc, float x, float y);
extern ZTDLLEXPORT void ztGetPVChanScale(ztPipeVideoChannel *pvc, float *x, float *y);
extern ZTDLLEXPORT void ztPVChanFullRect(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT int ztGetPVChanScreen(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT void ztPVChanId(ztPipeVideoChannel *pvc, int id);
extern ZTDLLEXPORT int ztGetPVChanId(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT void *ztGetPVChanInfo(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT void ztPVChanDVRMode(ztPipeVideoChannel *pvc, int mode);
extern ZTDLLEXPORT int ztGetPVChanDVRMode(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT void ztPVChanStressFilter(ztPipeVideoChannel *pvc, float frac, float low,
                                             float high, float pipeLoadBlend, float scale,
                                             float max);
extern ZTDLLEXPORT void ztGetPVChanStressFilter(ztPipeVideoChannel *pvc, float *frac,
                                                float *low, float *high, float *pipeLoadBlend,
                                                float *scale, float *max);
extern ZTDLLEXPORT void ztPVChanStress(ztPipeVideoChannel *pvc, float stress);
extern ZTDLLEXPORT float ztGetPVChanStress(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT float ztGetPVChanLoad(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT void ztPVChanMinIncScale(ztPipeVideoChannel *pvc, float x, float y);
extern ZTDLLEXPORT void ztGetPVChanMinIncScale(ztPipeVideoChannel *pvc, float *x, float *y);
extern ZTDLLEXPORT void ztPVChanMaxIncScale(ztPipeVideoChannel *pvc, float x, float y);
extern ZTDLLEXPORT void ztGetPVChanMaxIncScale(ztPipeVideoChannel *pvc, float *x, float *y);
extern ZTDLLEXPORT void ztPVChanMinDecScale(ztPipeVideoChannel *pvc, float x, float y);
extern ZTDLLEXPORT void ztGetPVChanMinDecScale(ztPipeVideoChannel *pvc, float *x, float *y);
extern ZTDLLEXPORT void ztPVChanMaxDecScale(ztPipeVideoChannel *pvc, float x, float y);
extern ZTDLLEXPORT void ztGetPVChanMaxDecScale(ztPipeVideoChannel *pvc, float *x, float *y);
extern ZTDLLEXPORT void ztSelectPVChan(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT void ztApplyPVChan(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT void ztBindPVChan(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT void ztUnbindPVChan(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT int ztIsPVChanBound(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT int ztIsPVChanActive(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT ztPipe *ztGetPVChanPipe(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT ztPipeWindow *ztGetPVChanPWin(ztPipeVideoChannel *pvc);
extern ZTDLLEXPORT int ztGetPVChanPWinIndex(ztPipeVideoChannel *pvc);

ZT_EXTERN_C_END

#endif /* ZT_PIPEVIDEOCHANNEL_H */
