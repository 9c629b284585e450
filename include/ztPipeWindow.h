/* Pipe windows: a window drawn by a pipe. One wraps a ztWindow (the X
 * window with its GL context), belongs to one pipe at a position in the
 * pipe's window list, holds the channels drawn into it and the pipe video
 * channels of its screen, and carries its settings between the buffers'
 * copies of it.
 *
 * Opening and closing happen at once in the calling stage; a configure
 * request (ztConfigPWin) is served by the draw stage of the frame, at most
 * one request per window and frame. What the X server reports about the
 * window (destroyed, moved, resized, exposed) reaches it through the
 * frame's X-event pass: a pipe window whose X window is destroyed, or
 * whose X window raises an X error, counts as closed and can be opened
 * again; no X error ends the program.
 *
 * Compiles as C and as C++ (in C a ztPipeWindow is an opaque struct). */
#ifndef ZT_PIPEWINDOW_H
#define ZT_PIPEWINDOW_H

#include <ztBase.h>
#include <ztList.h>
#include <ztPipe.h>
#include <ztPipeVideoChannel.h>
#include <ztUpdatable.h>
#include <ztWindow.h>
#include <ztWSConnection.h>

/* Pipe-window type bits, beside the window types of ztWindow.h. */
#define ZTPWIN_TYPE_SHARE     0x10000 /* join the share group of the pipe's first window */
#define ZTPWIN_TYPE_NOXEVENTS 0x20000 /* no X event handling for this window */

#ifdef __cplusplus

#include <ztIdList.h>

/* Shared by every copy of a pipe window: its open state, the frame of the
 * last request served and the draw side's hand-back record. */
struct _ztPWinShared;

#endif

ZT_EXTERN_C_BEGIN
/* Called when a configure request is served; the default opens the
 * window. */
typedef void (*ztPWinConfigFuncType)(ztPipeWindow *pwin);
ZT_EXTERN_C_END

#ifdef __cplusplus

union _XEvent;

class ZTDLLEXPORT ztPipeWindow : public ztUpdatable {
public:
    /* A pipe window of `pipe` in the current buffer, entered in its list
     * of objects updated every frame; it holds one pipe video channel and
     * stands last in the pipe's window list. */
    explicit ztPipeWindow(ztPipe *pipe);
    ztPipeWindow(ztPipe *pipe, int);
    /* The same in `buffer`, not entered in that list. */
    ztPipeWindow(ztBuffer *buffer, ztPipe *pipe);
    /* A buffer's copy of src: its lists, requests and window settings,
     * sharing its open state. */
    ztPipeWindow(const ztPipeWindow *src, ztBuffer *buffer);
    ~ztPipeWindow() override;
    ztPipeWindow(const ztPipeWindow &) = delete;
    ztPipeWindow &operator=(const ztPipeWindow &) = delete;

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

    /* ---- attributes: each forwards to the window and stamps the change
     * with the pipe's frame count ---- */
    void nb_setName(const char *name);
    void nb_setMode(int mode, int value);
    /* The type gets ZTWIN_TYPE_X; bits outside 0x33f00 are ignored with a
     * notice. */
    void nb_setWinType(unsigned int type);
    void zt_setWinType(unsigned int type);
    unsigned int nb_getWinType() const;
    void nb_setAspect(int x, int y);
    void nb_setOrigin(int x, int y);
    void nb_setSize(int w, int h);
    void zt_setSize(int w, int h);
    void nb_setOriginSize(int x, int y, int w, int h);
    void zt_setOriginSize(int x, int y, int w, int h);
    void nb_setFullScreen();
    void nb_setIndex(int index);
    void nb_setConfigFunc(ztPWinConfigFuncType func);
    ztPWinConfigFuncType nb_getConfigFunc() const { return configFunc; }
    void nb_setShare(unsigned int mask);
    unsigned int nb_getShare() const { return shareMask & 0xffff; }
    /* The pipe's screen when it has one, else `screen`. */
    void nb_setScreen(int screen);
    void nb_setWSConnectionName(const char *name);
    void nb_setOverlayWin(ztWindow *win);
    void nb_setStatsWin(ztWindow *win);
    void nb_setWSWindow(ztXDisplay *dsp, ztXID window);
    void nb_setWSDrawable(ztXDisplay *dsp, ztXID drawable);
    void nb_setFBConfigData(void *data);
    void nb_setFBConfigAttrs(int *attrs);
    void nb_setFBConfig(ztXVisualInfo *vi);
    void nb_setFBConfig(struct __GLXFBConfigRec *config);
    void nb_setFBConfigId(int id);
    void nb_setGLCxt(ztGLXContext cxt);
    void nb_setWinList(ztList *list);
    ztXVisualInfo *nb_chooseFBConfig(int *attrs);
    void zt_setPipeIndex(int index) { pipeIndex = index; }

    /* ---- reads ---- */
    const char *nb_getName() const { return win->getName(); }
    const char *nb_getWSConnectionName() const { return win->getWSConnectionName(); }
    int nb_getMode(int mode) const { return win->getMode(mode); }
    void nb_getAspect(int *x, int *y) const { win->getAspect(x, y); }
    void nb_getCurOriginSize(int *x, int *y, int *w, int *h) { win->getCurOriginSize(x, y, w, h); }
    void nb_getCurScreenOriginSize(int *x, int *y, int *w, int *h)
    {
        win->getCurScreenOriginSize(x, y, w, h);
    }
    ztWindow *nb_getOverlayWin() const { return win->getOverlayWin(); }
    ztWindow *nb_getStatsWin() const { return win->getStatsWin(); }
    int nb_getScreen() const { return win->getScreen(); }
    ztXID nb_getWSDrawable() const { return win->getWSDrawable(); }
    ztXID nb_getCurWSDrawable() const { return win->getCurWSDrawable(); }
    void *nb_getFBConfigData() const { return win->getFBConfigData(); }
    int *nb_getFBConfigAttrs() const { return win->getFBConfigAttrs(); }
    ztXVisualInfo *nb_getFBConfig() const { return win->getFBConfig(); }
    int nb_getFBConfigId() const { return win->getFBConfigId(); }
    int nb_getIndex() const { return win->getIndex(); }
    ztWindow *nb_getSelect() const { return win->getSelect(); }
    ztGLXContext nb_getGLCxt() const { return win->getGLCxt(); }
    int nb_getSwapBarrier() const { return win->getSwapBarrier(); }
    ztList *nb_getWinList() const { return win->getWinList(); }
    void *nb_getCurState() const { return (void *)win->getCurState(); }
    int nb_query(int which, int *dst) { return win->query(which, dst); }
    int nb_mQuery(const int *which, int *dst) { return win->mQuery(which, dst); }
    /* Whether the window is open as a GLX window. */
    int nb_isOpen() const { return win->isOpen(); }
    int nb_inSwapGroup() const { return win->inSwapGroup(); }
    /* Neither the window nor its selected window is unmanaged. */
    int nb_isManaged() const { return win->isManaged(); }
    void nb_swapBuffers();
    ztXID nb_getWSWindow() const { return xWin; }
    unsigned int nb_getDirty() const { return changeBits; }
    int nb_getPipeIndex() const { return pipeIndex; }
    unsigned int zt_getShareMode() const { return shareMask; }
    ztXID zt_getEventWindow() const { return eventWin; }
    ztXID zt_getDrawWindow() const { return drawWin; }
    ztWindow *zt_getPRWin() const { return win; }
    int zt_getMS() const { return win->qv_getMS(); }
    int zt_isGLX() const { return (typeBits & ZTWIN_TYPE_X) != 0; }
    int zt_haveXEvents() const { return (typeBits & ZTPWIN_TYPE_NOXEVENTS) == 0; }
    /* Open as a pipe window: the window opened and no close since. */
    int zt_isOpen() const;
    int zt_getParentPipeRef() const { return pipeId; }
    ztPipe *zt_getParentPipe() const;
    /* The application buffer's copy of the pipe, else the current one's. */
    ztPipe *nb_getPipe() const;
    /* The window's size, origin and screen origin (the application
     * buffer's copy's while a share-group change is pending). */
    void nb_getSize(int *w, int *h) const;
    void nb_getOrigin(int *x, int *y) const;
    void nb_getScreenOrigin(int *x, int *y) const;
    /* The size the pipe window knows (-1 when closed), for channels. */
    void zt_getSize(int *w, int *h) const;

    /* ---- channels ---- */
    /* Moves a channel of the window's pipe here, last: its position; -1
     * for NULL or a channel of another pipe (which stays where it was). */
    int nb_addChan(ztChannel *chan);
    int zt_addChan(ztChannel *chan, int check);
    /* The same at position `index` (beyond the count or negative: last). */
    void nb_insertChan(int index, ztChannel *chan);
    void zt_insertChan(int index, ztChannel *chan, int check);
    /* Moves a channel of this window to `index`: the position or -1. */
    int nb_moveChan(int index, ztChannel *chan);
    int zt_moveChan(int index, ztChannel *chan, int check);
    /* Takes a channel out of whatever window holds it: 1 when it was this
     * one's. */
    int nb_removeChan(ztChannel *chan);
    /* Called by a channel leaving the window: 1 when it was here. */
    int zt_removeChan(ztChannel *chan);
    int nb_getNumChans() const { return chans.count; }
    ztChannel *nb_getChan(int index) const;
    int zt_getChanRef(int index) const;
    int nb_getChanIndex(ztChannel *chan) const;
    int zt_getChanIndex(const ztChannel *chan) const;

    /* ---- pipe video channels (slots may be empty) ---- */
    int nb_addPVChan(ztPipeVideoChannel *pvchan);
    void nb_setPVChan(int index, ztPipeVideoChannel *pvchan);
    void nb_removePVChan(ztPipeVideoChannel *pvchan);
    void nb_removePVChanIndex(int index);
    int nb_getNumPVChans() const { return pvchans.count; }
    ztPipeVideoChannel *nb_getPVChan(int index) const;
    ztPipeVideoChannel *zt_getPVChan(int index) const;
    int nb_getPVChanIndex(const ztPipeVideoChannel *pvchan) const;
    int zt_getPVChanIndex(const ztPipeVideoChannel *pvchan) const;
    ztPipeVideoChannel *nb_getPVChanId(int id) const;
    ztPipeVideoChannel *zt_getPVChanId(int id) const;
    ztPipeVideoChannel *nb_getPosPVChan(int x, int y) const;
    void nb_bindPVChans();
    void nb_unbindPVChans();
    /* Numbers the window's video channels from 0 on its screen; an id the
     * program set stays, and the numbering goes on after it. */
    void zt_assignPVChanIds();

    /* ---- requests: opening and closing are done at once here; a
     * configure request waits for the draw stage ---- */
    void nb_config();
    void nb_open();
    void nb_close();
    void nb_closeGL();
    void zt_config();
    void zt_open();
    void zt_close();
    void zt_closeGL();
    void zt_request(int request);
    /* The draw stage's step: serves the pending request made in an
     * earlier frame than the last one served. */
    void zt_updateOpenStatus();
    void zt_callConfigFunc();
    static void dftInitFunc(ztPipeWindow *pwin);
    void zt_openWin();
    void zt_closeWin();
    void zt_closeWinGL();

    /* ---- X events: the frame's X-event pass reads the pipe's
     * application connection and offers each event to the pipe's windows
     * in order until one takes it; then every window updates ---- */
    /* Acts on an event of this window: 1 when it took it. */
    int zt_handleXEvent(const union _XEvent *event);
    /* The window counts as not open from now on; its X ids are forgotten. */
    void zt_closeEvent();
    void zt_orgSizeEvent() { changeBits |= 0x100; }
    void zt_sendRedraw(ztXDisplay *dsp) { win->qv_sendRedraw(dsp); }
    /* The application stage's step: sets up the X ids and event
     * selection of a newly opened window and reads its geometry. */
    void zt_updateWindow();
    void zt_matchWinOriginSize(ztXDisplay *dsp, int x, int y, int w, int h);

    /* ---- selection ---- */
    ztWindow *nb_select();
    ztWindow *zt_fastSelect();
    void zt_preDraw() { win->select(); }

    /* ---- share groups: windows sharing GL objects ---- */
    int nb_attachWin(ztWindow *other);
    int zt_attachWin(ztWindow *other);
    int nb_attach(ztPipeWindow *other);
    int zt_attach(ztPipeWindow *other);
    int nb_detachWin(ztWindow *other) { return zt_detachWin(other); }
    int zt_detachWin(ztWindow *other);
    int nb_detach(ztPipeWindow *other) { return zt_detach(other); }
    int zt_detach(ztPipeWindow *other);
    void zt_syncShareLists(ztList *list);
    ztList *zt_getShareList() const { return shareList; }

    /* ---- swap groups: windows swapping together ---- */
    void nb_attachSwapGroup(ztPipeWindow *other);
    void zt_attachSwapGroup(ztPipeWindow *other);
    void nb_attachWinSwapGroup(ztWindow *other) { zt_attachWinSwapGroup(other); }
    void zt_attachWinSwapGroup(ztWindow *other);
    void nb_detachSwapGroup() { zt_detachSwapGroup(); }
    void zt_detachSwapGroup();
    void nb_setSwapBarrier(int barrier);
    void zt_syncSwapLists(ztList *list);
    ztList *zt_getSwapList() const { return swapList; }

    /* ---- copies between buffers ---- */
    void zt_mpCopy(const ztPipeWindow *src, int full);
    void zt_copyPRParams(const ztPipeWindow *src, unsigned int mask);
    /* The draw side's step after the swap: the open flag follows the
     * window. */
    void zt_fillUpstreamBuffer();

protected:
    static ztType *classType;

private:
    friend struct ztPWinOps;

    void zt_construct(ztPipe *pipe);
    void stamp();
    void catchUp();
    int pipeFrame() const;
    void zt_initWindowIds();
    void zt_updateWindowOriginSize();
    void calcChannelFrusta();
    void lostXWindow(ztXID gone);
    void checkXErrors();
    int state() const;
    void setState(int s);

    int pipeIndex;
    unsigned int typeBits;
    unsigned int shareMask;
    unsigned int changeBits;
    unsigned int pendingChanges;
    int width, height;
    unsigned int mpBits;
    int changeFrame;
    _ztPWinShared *shared; /* state, served-request frame, upstream record */
    int request;
    int requestFrame;
    int openFlag;
    ztXID xWin;
    ztXID eventWin;
    ztXID drawWin;
    ztWindow *win;
    int pipeId;
    _ztChannelList chans;
    _ztPipeVideoChannelList pvchans;
    ztPWinConfigFuncType configFunc;
    ztList *shareList;
    ztList *swapList;
    /* An X id of the window that an X error reported gone (0: none); the
     * window closes at its next step. */
    volatile ztXID lostId;
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztPipeWindow *ztNewPWin(ztPipe *pipe);
extern ZTDLLEXPORT ztType *ztGetPWinClassType(void);
extern ZTDLLEXPORT void ztPWinName(ztPipeWindow *pwin, const char *name);
extern ZTDLLEXPORT const char *ztGetPWinName(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinWSConnectionName(ztPipeWindow *pwin, const char *name);
extern ZTDLLEXPORT const char *ztGetPWinWSConnectionName(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinMode(ztPipeWindow *pwin, int mode, int value);
extern ZTDLLEXPORT int ztGetPWinMode(const ztPipeWindow *pwin, int mode);
extern ZTDLLEXPORT void ztPWinType(ztPipeWindow *pwin, unsigned int type);
extern ZTDLLEXPORT unsigned int ztGetPWinType(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void *ztGetPWinCurState(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinAspect(ztPipeWindow *pwin, int x, int y);
extern ZTDLLEXPORT void ztGetPWinAspect(const ztPipeWindow *pwin, int *x, int *y);
extern ZTDLLEXPORT void ztPWinOriginSize(ztPipeWindow *pwin, int x, int y, int w, int h);
extern ZTDLLEXPORT void ztPWinOrigin(ztPipeWindow *pwin, int x, int y);
extern ZTDLLEXPORT void ztGetPWinOrigin(const ztPipeWindow *pwin, int *x, int *y);
extern ZTDLLEXPORT void ztGetPWinScreenOrigin(const ztPipeWindow *pwin, int *x, int *y);
extern ZTDLLEXPORT void ztPWinSize(ztPipeWindow *pwin, int w, int h);
extern ZTDLLEXPORT void ztGetPWinSize(const ztPipeWindow *pwin, int *w, int *h);
extern ZTDLLEXPORT void ztPWinFullScreen(ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztGetPWinCurOriginSize(ztPipeWindow *pwin, int *x, int *y, int *w,
                                               int *h);
extern ZTDLLEXPORT void ztGetPWinCurScreenOriginSize(ztPipeWindow *pwin, int *x, int *y, int *w,
                                                     int *h);
extern ZTDLLEXPORT void ztPWinOverlayWin(ztPipeWindow *pwin, ztWindow *win);
extern ZTDLLEXPORT ztWindow *ztGetPWinOverlayWin(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinStatsWin(ztPipeWindow *pwin, ztWindow *win);
extern ZTDLLEXPORT ztWindow *ztGetPWinStatsWin(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinScreen(ztPipeWindow *pwin, int screen);
extern ZTDLLEXPORT int ztGetPWinScreen(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinShare(ztPipeWindow *pwin, unsigned int mask);
extern ZTDLLEXPORT unsigned int ztGetPWinShare(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinWSWindow(ztPipeWindow *pwin, ztXDisplay *dsp, ztXID window);
extern ZTDLLEXPORT ztXID ztGetPWinWSWindow(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinWSDrawable(ztPipeWindow *pwin, ztXDisplay *dsp, ztXID drawable);
extern ZTDLLEXPORT ztXID ztGetPWinWSDrawable(const ztPipeWindow *pwin);
extern ZTDLLEXPORT ztXID ztGetPWinCurWSDrawable(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinFBConfigData(ztPipeWindow *pwin, void *data);
extern ZTDLLEXPORT void *ztGetPWinFBConfigData(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinFBConfigAttrs(ztPipeWindow *pwin, int *attrs);
extern ZTDLLEXPORT int *ztGetPWinFBConfigAttrs(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinFBConfig(ztPipeWindow *pwin, ztXVisualInfo *vi);
extern ZTDLLEXPORT ztXVisualInfo *ztGetPWinFBConfig(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinFBConfigId(ztPipeWindow *pwin, int id);
extern ZTDLLEXPORT int ztGetPWinFBConfigId(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinIndex(ztPipeWindow *pwin, int index);
extern ZTDLLEXPORT int ztGetPWinIndex(const ztPipeWindow *pwin);
extern ZTDLLEXPORT ztWindow *ztGetPWinSelect(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinGLCxt(ztPipeWindow *pwin, ztGLXContext cxt);
extern ZTDLLEXPORT ztGLXContext ztGetPWinGLCxt(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinSwapBarrier(ztPipeWindow *pwin, int barrier);
extern ZTDLLEXPORT int ztGetPWinSwapBarrier(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinList(ztPipeWindow *pwin, ztList *list);
extern ZTDLLEXPORT ztList *ztGetPWinList(const ztPipeWindow *pwin);
extern ZTDLLEXPORT int ztAttachPWinWin(ztPipeWindow *pwin, ztWindow *win);
extern ZTDLLEXPORT int ztDetachPWinWin(ztPipeWindow *pwin, ztWindow *win);
extern ZTDLLEXPORT int ztAttachPWin(ztPipeWindow *pwin, ztPipeWindow *other);
extern ZTDLLEXPORT int ztDetachPWin(ztPipeWindow *pwin, ztPipeWindow *other);
extern ZTDLLEXPORT void ztAttachPWinSwapGroup(ztPipeWindow *pwin, ztPipeWindow *other);
extern ZTDLLEXPORT void ztAttachPWinWinSwapGroup(ztPipeWindow *pwin, ztWindow *win);
extern ZTDLLEXPORT void ztDetachPWinSwapGroup(ztPipeWindow *pwin);
extern ZTDLLEXPORT ztWindow *ztSelectPWin(ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztSwapPWinBuffers(ztPipeWindow *pwin);
extern ZTDLLEXPORT ztXVisualInfo *ztChoosePWinFBConfig(ztPipeWindow *pwin, int *attrs);
extern ZTDLLEXPORT int ztIsPWinOpen(const ztPipeWindow *pwin);
extern ZTDLLEXPORT int ztIsManagedPWin(const ztPipeWindow *pwin);
extern ZTDLLEXPORT int ztPWinInSwapGroup(const ztPipeWindow *pwin);
extern ZTDLLEXPORT int ztQueryPWin(ztPipeWindow *pwin, int which, int *dst);
extern ZTDLLEXPORT int ztMQueryPWin(ztPipeWindow *pwin, const int *which, int *dst);
extern ZTDLLEXPORT ztPipe *ztGetPWinPipe(const ztPipeWindow *pwin);
extern ZTDLLEXPORT int ztGetPWinPipeIndex(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztPWinConfigFunc(ztPipeWindow *pwin, ztPWinConfigFuncType func);
extern ZTDLLEXPORT ztPWinConfigFuncType ztGetPWinConfigFunc(const ztPipeWindow *pwin);
extern ZTDLLEXPORT int ztGetPWinChanIndex(ztPipeWindow *pwin, ztChannel *chan);
extern ZTDLLEXPORT void ztConfigPWin(ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztOpenPWin(ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztClosePWin(ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztClosePWinGL(ztPipeWindow *pwin);
extern ZTDLLEXPORT int ztRemoveChan(ztPipeWindow *pwin, ztChannel *chan);
extern ZTDLLEXPORT int ztAddChan(ztPipeWindow *pwin, ztChannel *chan);
extern ZTDLLEXPORT void ztInsertChan(ztPipeWindow *pwin, int index, ztChannel *chan);
extern ZTDLLEXPORT int ztMoveChan(ztPipeWindow *pwin, int index, ztChannel *chan);
extern ZTDLLEXPORT ztChannel *ztGetChan(const ztPipeWindow *pwin, int index);
extern ZTDLLEXPORT int ztGetNumChans(const ztPipeWindow *pwin);
extern ZTDLLEXPORT int ztPWinAddPVChan(ztPipeWindow *pwin, ztPipeVideoChannel *pvchan);
extern ZTDLLEXPORT void ztPWinPVChan(ztPipeWindow *pwin, int index, ztPipeVideoChannel *pvchan);
extern ZTDLLEXPORT void ztPWinRemovePVChan(ztPipeWindow *pwin, ztPipeVideoChannel *pvchan);
extern ZTDLLEXPORT void ztPWinRemovePVChanIndex(ztPipeWindow *pwin, int index);
extern ZTDLLEXPORT ztPipeVideoChannel *ztGetPWinPVChan(const ztPipeWindow *pwin, int index);
extern ZTDLLEXPORT ztPipeVideoChannel *ztGetPWinPVChanId(const ztPipeWindow *pwin, int id);
extern ZTDLLEXPORT ztPipeVideoChannel *ztGetPWinPosPVChan(const ztPipeWindow *pwin, int x, int y);
extern ZTDLLEXPORT int ztGetPWinPVChanIndex(const ztPipeWindow *pwin,
                                            const ztPipeVideoChannel *pvchan);
extern ZTDLLEXPORT int ztGetPWinNumPVChans(const ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztBindPWinPVChans(ztPipeWindow *pwin);
extern ZTDLLEXPORT void ztUnbindPWinPVChans(ztPipeWindow *pwin);

ZT_EXTERN_C_END

#endif /* ZT_PIPEWINDOW_H */
