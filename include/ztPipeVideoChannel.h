/* Pipe video channels: the pipeline's form of a video output channel. One
 * belongs to a pipe, is attached to at most one pipe window, and owns the
 * ztVideoChannel that does the video-output work. Every pipe window
 * starts with one, at position 0 of its list.
 *
 * Here: construction and copies, the owning pipe and the attached pipe
 * window, the video channel's screen, id and X window, its binding, and
 * the settings dynamic video resolution reads (not run here).
 *
 * Compiles as C and as C++ (in C a ztPipeVideoChannel is an opaque
 * struct). */
#ifndef ZT_PIPEVIDEOCHANNEL_H
#define ZT_PIPEVIDEOCHANNEL_H

#include <ztBase.h>
#include <ztUpdatable.h>
#include <ztWSConnection.h>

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
    ~ztPipeVideoChannel() override;
    ztPipeVideoChannel(const ztPipeVideoChannel &) = delete;
    ztPipeVideoChannel &operator=(const ztPipeVideoChannel &) = delete;

    static void init();
    static ztType *getClassType() { return classType; }

    /* ---- virtual operations ---- */
    ztUpdatable *zt_bufferClone(ztBuffer *buffer) override;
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
    void nb_setId(int id);
    int nb_getId() const;
    int nb_getScreen() const;
    void zt_setScreen(int screen);
    int nb_isActive();
    /* Binding to the pipe window's X window, only while that window is
     * open. */
    void nb_bind();
    void nb_unbind();
    int nb_isBound() const;
    int nb_getDVRMode() const { return dvrMode; }
    /* The application side's share of what the draw side handed back:
     * nothing while cull and draw run in the application's process. */
    void zt_updateApp() {}

protected:
    static ztType *classType;

private:
    void construct(ztPipe *pipe);
    void stamp();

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
};

#else
typedef struct ztPipeVideoChannel ztPipeVideoChannel;
#endif /* __cplusplus */

#endif /* ZT_PIPEVIDEOCHANNEL_H */
