/* Pipes: one graphics pipe, that is one X display connection and screen,
 * the pipe windows drawn on it, the channels it culls and draws, the
 * multiprocess clip textures it applies once a frame, and its frame
 * timing (phase, fields per frame, frame rate, frame count, load).
 *
 * Configuration makes the pipes (one here); applications reach a pipe
 * through ztGetPipe. The pipe's lists hold ids, resolved through the
 * current buffer. Every change to a pipe is recorded as an update for
 * the buffers that copy it.
 *
 * Compiles as C and as C++ (in C a ztPipe is an opaque struct). */
#ifndef ZT_PIPE_H
#define ZT_PIPE_H

#include <ztBase.h>
#include <ztProcess.h>
#include <ztType.h>
#include <ztUpdatable.h>
#include <ztWSConnection.h>

/* Characters of a display name, terminator included. */
#define ZT_PIPE_NAME_SIZE 256

#ifdef __cplusplus

#include <ztIdList.h>
#include <ztValueList.h>

class ztPipeWindow;
class ztChannel;
class ztMPClipTexture;
class ztDispList;

#else
typedef struct ztPipeWindow ztPipeWindow;
#ifndef ZT_CHANNEL_TYPEDEF
#define ZT_CHANNEL_TYPEDEF
typedef struct ztChannel ztChannel;
#endif
typedef struct ztMPClipTexture ztMPClipTexture;
#endif

ZT_EXTERN_C_BEGIN
/* Replaces the buffer swap of each open pipe window of the pipe. */
typedef void (*ztPipeSwapFuncType)(ztPipe *pipe, ztPipeWindow *pwin);
ZT_EXTERN_C_END

#ifdef __cplusplus

/* What a pipe's draw stage hands back to its application stage: one
 * record shared by every copy of the pipe. */
struct _ztPipeUpstream;
/* Which GL name spaces replayed which of the pipe's incremental-state
 * records. */
struct _ztIncStateReplays;

class ZTDLLEXPORT ztPipe : public ztUpdatable {
public:
    /* A pipe with its defaults in `buffer`, entered in the current
     * buffer's list of objects updated every frame (configuration makes
     * the pipes). The arena is not used. */
    ztPipe(ztBuffer *buffer, void *arena);
    /* A buffer's copy of src: its settings and pipe-window list, sharing
     * src's upstream record; the other lists arrive as updates. */
    ztPipe(const ztPipe *src, ztBuffer *buffer);
    ~ztPipe() override;
    ztPipe(const ztPipe &) = delete;
    ztPipe &operator=(const ztPipe &) = delete;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- virtual operations ---- */
    void zt_copyToDraw(const ztUpdatable *src) override;
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
    void zt_applyUpdate(const ztUpdatable *src, int code) override;
    void zt_updateBufferList(ztBuffer *buffer, int add) override;

    /* ---- screen and display connection ---- */
    /* NULL or "" clears the name. A screen suffix beyond the display's
     * screens is rewritten to the last one, then the pipe takes the
     * screen the name asked for (clamped by nb_setScreen). A name that
     * does not fit ZT_PIPE_NAME_SIZE is refused with a warning. */
    void nb_setWSConnectionName(const char *name);
    const char *nb_getWSConnectionName() const { return wsName; }
    /* A negative screen changes nothing; one beyond the display's
     * screens is clamped with a warning. The pipe takes the screen's
     * pixel size. */
    void nb_setScreen(int screen);
    /* The screen, else the application buffer's copy's, else -1. */
    int nb_getScreen() const;
    /* The pixel size of the application buffer's copy. */
    void nb_getSize(int *w, int *h) const;
    int nb_getHeight() const;
    /* Stores the size without recording an update. */
    void nb_setSize(int w, int h);
    /* The first frame's set-up: the application's display connection, and
     * a full-screen default pipe window when the pipe has none. */
    void zt_appInit();
    ztXDisplay *zt_getAppWSConnection() const { return appDisplay; }
    /* The connection the pipe's windows live on becomes the application
     * connection, which the frame's X-event pass reads. */
    void zt_setAppWSConnection(ztXDisplay *dsp);
    /* The screen size for the pipe's first pipe window, asked when one is
     * to open (application side) and when it has opened (draw side). */
    void zt_initScreenApp();
    void zt_initScreenDraw();
    /* A pipe window has opened in the draw stage: the pipe takes its
     * screen. */
    void zt_addOpenPWin(ztPipeWindow *pwin);
    /* Whether a pipe window selected X input on the application
     * connection, so that the frame's X-event pass reads it; a pipe window
     * selecting raises the count. */
    int zt_haveXEvents() const { return eventWindows > 0; }
    void zt_selectXEvents();

    /* ---- pipe windows, channels ---- */
    void zt_addPWin(ztPipeWindow *pwin);
    /* Takes a pipe window out of the list (one being destroyed), the
     * windows after it moving up a place: 1, or 0 when absent. */
    int zt_removePWin(ztPipeWindow *pwin);
    /* Moves a pipe window to position `index` (the windows between shift
     * by one): the position, or -1 for a window not in the list or an
     * index outside it. */
    int zt_movePWin(int index, ztPipeWindow *pwin);
    int nb_movePWin(int index, ztPipeWindow *pwin);
    int nb_getNumPWins() const { return pwins.count; }
    ztPipeWindow *nb_getPWin(int i) const;
    /* The channel's position, appending it when new. */
    int zt_addChan(ztChannel *chan);
    /* 1 when the channel was removed (the last one takes its place). */
    int zt_removeChan(ztChannel *chan);
    int nb_getNumChans() const { return chans.count; }
    ztChannel *nb_getChan(int i) const;
    /* The id of channel i of the list; -1 outside it. */
    int zt_getChanRef(int i) const { return i >= 0 && i < chans.count ? chans.getId(i) : -1; }
    /* Binds or unbinds the video channels of every pipe window. */
    void nb_bindPVChans();
    void nb_unbindPVChans();

    /* ---- multiprocess clip textures ---- */
    /* Attaches a clip texture to be applied once a frame; one attached to
     * another pipe is attached through a new slave of it. */
    void nb_addMPClipTexture(ztMPClipTexture *mpct);
    /* 1 when it was attached (its slaves leave their pipes too). */
    int nb_removeMPClipTexture(ztMPClipTexture *mpct);
    int nb_getNumMPClipTextures() const { return mpcts.count; }
    ztMPClipTexture *nb_getMPClipTexture(int i) const;

    /* ---- incremental state: the clip textures' settings, recorded
     * before the first channel drawn and replayed before the channel at
     * the incremental-state channel number (the last when negative or
     * beyond), once a frame in every GL name space (a share group, or a
     * context that shares nothing) that draws the pipe's channels ---- */
    void zt_initDLists();
    /* Records the frame's incremental state (a new record). */
    void zt_applyIncrementalState();
    /* Replays the last record in the current context. A GL name space
     * that missed an earlier record (a context opened since, or one that
     * drew none of the pipe's channels for a while), or whose clip
     * texture is not defined in the context, first has every attached
     * clip texture's levels loaded whole. */
    void zt_drawIncrementalState();
    /* 1 while the current GL name space has not replayed the last record
     * (always before the first record). */
    int zt_incStateDue() const;
    void zt_applyIncrementalStateNoDList();
    void nb_setIncrementalStateChanNum(int num);
    int nb_getIncrementalStateChanNum() const { return incStateChanNum; }
    /* The position in the channel list of the channel the incremental
     * state is replayed before: the incremental-state channel number, or
     * the last channel's when it is negative or beyond (-1 without
     * channels). */
    int zt_getIncStateChanPos() const;
    int zt_hasIncState() const { return hasIncState; }

    /* ---- texture-load budget, shared among the clip textures whose own
     * load time is unset ---- */
    void nb_setTotalTexLoadTime(float t);
    float nb_getTotalTexLoadTime() const { return totalTexLoadTime; }
    void zt_dirtyTexLoadTimes();

    /* ---- the frame's end (draw side), and its hand-back ---- */
    /* Marks the pipe's video clock as set up: 1. */
    int zt_initVClock();
    /* The draw stage begins at t (now when t is not above 0). */
    void zt_preDraw(double t);
    /* The end of the draw stage: the phase wait (from video-clock count
     * `start`; none for 0, without a current context or without video
     * sync), the swap, the pipe's load and the hand-back; with `flag` the
     * current normal becomes (0, 1, 0). A wait ends early, with one
     * notice, when the video clock answers a negative count or stops for
     * two frame periods. */
    void zt_syncDraw(int start, int flag);
    /* Swaps every open pipe window (through the swap function when one
     * is set) and notes the after-swap time. */
    void zt_swapBuffers();
    /* The draw side's results for the application side, and their
     * taking at the end of the frame. */
    void zt_fillUpstreamBuffer();
    void zt_updatePipe();

    /* ---- dynamic video resolution: the pipe's mode is the largest of
     * its pipe video channels'; its sync flag is 0 while one of them
     * resizes on fields without automatic mode ---- */
    void zt_changeDVRSync(int on);
    void zt_computeDVRSync();
    void zt_changeDVRMode(int mode);
    void zt_computeDVRMode();
    /* A pipe window opened or closed: mode and sync flag are computed
     * again over the windows open now. */
    void zt_openPWinsChanged();
    /* Applies the field-synchronous pipe video channels of the open
     * windows; the second only while the sync flag is 0. */
    void zt__checkFieldDVR();
    void zt_checkFieldDVR();
    int zt_getDVRMode() const { return dvrMode; }
    int zt_getDVRSync() const { return dvrSync; }
    /* Whether the frame's draw times feed dynamic video resolution. */
    int zt_isDVRActive() const;
    /* After the swap: the draw times of each window's channels summed per
     * video channel id (0 to 31) of that window, each sum the load of the
     * window's first pipe video channel of that id, which in automatic
     * mode resizes. */
    void zt_feedDVR();
    /* Before drawing, where video resize exists: every pipe video channel
     * of the open windows applies its pending changes. */
    void zt_applyPVChans();

    /* ---- frame timing ---- */
    void zt_setPhase(int phase);
    int zt_getPhase() const { return phase; }
    /* Fields per frame (at least 1) and the frame rate they give. */
    void zt_setFieldsPerFrame(int fields);
    int zt_getFieldsPerFrame() const { return fieldsPerFrame; }
    float zt_getFrameRate();
    void zt_setFrameCount(int frame);
    int zt_getFrameCount() const { return frameCount; }
    int zt_isVClockInited() const { return vclockInited; }
    double zt_getAfterSwap() const;
    int zt_getVClockOffset() const { return (int)vclockPhase; }
    /* Fields per frame and field offset. */
    void zt_getVClockArgs(int args[2]) const;
    float nb_getLoad() const { return load; }

    /* ---- other settings ---- */
    void nb_setSwapFunc(ztPipeSwapFuncType func);
    ztPipeSwapFuncType nb_getSwapFunc() const { return swapFunc; }
    /* The quorbpipe slot (-1: none) and group size (0): quorbpipes are
     * never formed here. */
    int nb_getQuorbId() const { return quorbId; }
    int zt_getQuorbpipeCount() const { return quorbMembers.count; }

protected:
    static ztType *classType;

private:
    void zt_setScreenSize(int screen);
    void zt_renumberPWins(int from, int to);

    int screen;
    ztXDisplay *appDisplay;
    char wsName[ZT_PIPE_NAME_SIZE];
    int eventWindows;
    int vclockInited;
    double vclockPhase;
    _ztPipeWindowList pwins;
    _ztChannelList chans;
    int quorbId;
    _ztPipeList quorbMembers;
    void *quorbTurn;
    _ztPipePList lockedPipes;
    int swapGroupCapable;
    int width, height;
    float frameRate;
    int fieldsPerFrame;
    int fieldOffset;
    int phase;
    ztPipeSwapFuncType swapFunc;
    double afterSwap;
    int frameCount;
    double drawStart;
    int dvrMode;
    int dvrSync;
    float load;
    _ztPipeUpstream *upstream;
    _ztMPClipTextureList mpcts;
    float totalTexLoadTime;
    int hasIncState;
    ztDispList *incState;
    int incStateChanNum;
    _ztIncStateReplays *incReplays;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* The pipe being served (the first pipe here); NULL before ztConfig. */
extern ZTDLLEXPORT ztPipe *_ztCurrentPipe;

extern ZTDLLEXPORT ztType *ztGetPipeClassType(void);
extern ZTDLLEXPORT void ztPipeSwapFunc(ztPipe *pipe, ztPipeSwapFuncType func);
extern ZTDLLEXPORT ztPipeSwapFuncType ztGetPipeSwapFunc(const ztPipe *pipe);
extern ZTDLLEXPORT float ztGetPipeLoad(const ztPipe *pipe);
extern ZTDLLEXPORT void ztGetPipeSize(const ztPipe *pipe, int *w, int *h);
extern ZTDLLEXPORT void ztPipeScreen(ztPipe *pipe, int screen);
extern ZTDLLEXPORT int ztGetPipeScreen(const ztPipe *pipe);
extern ZTDLLEXPORT void ztPipeWSConnectionName(ztPipe *pipe, const char *name);
extern ZTDLLEXPORT const char *ztGetPipeWSConnectionName(const ztPipe *pipe);
extern ZTDLLEXPORT ztMPClipTexture *ztGetPipeMPClipTexture(const ztPipe *pipe, int i);
extern ZTDLLEXPORT int ztGetPipeNumMPClipTextures(const ztPipe *pipe);
extern ZTDLLEXPORT ztChannel *ztGetPipeChan(const ztPipe *pipe, int i);
extern ZTDLLEXPORT int ztGetPipeNumChans(const ztPipe *pipe);
extern ZTDLLEXPORT ztPipeWindow *ztGetPipePWin(const ztPipe *pipe, int i);
extern ZTDLLEXPORT int ztGetPipeNumPWins(const ztPipe *pipe);
extern ZTDLLEXPORT void ztPipeIncrementalStateChanNum(ztPipe *pipe, int num);
extern ZTDLLEXPORT int ztGetPipeIncrementalStateChanNum(const ztPipe *pipe);
extern ZTDLLEXPORT int ztGetPipeQuorbId(const ztPipe *pipe);
extern ZTDLLEXPORT void ztBindPipeVChans(ztPipe *pipe);
extern ZTDLLEXPORT void ztUnbindPipePVChans(ztPipe *pipe);
extern ZTDLLEXPORT int ztMovePWin(ztPipe *pipe, int index, ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztAddMPClipTexture(ztPipe *pipe, ztMPClipTexture *mpct);
extern ZTDLLEXPORT int ztRemoveMPClipTexturePipe(ztPipe *pipe, ztMPClipTexture *mpct);
extern ZTDLLEXPORT void ztPipeTotalTexLoadTime(ztPipe *pipe, float t);
extern ZTDLLEXPORT float ztGetPipeTotalTexLoadTime(const ztPipe *pipe);

ZT_EXTERN_C_END

#endif /* ZT_PIPE_H */
