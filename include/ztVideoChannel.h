/* Video channels: one video output channel of an X screen (which screen
 * and channel, the channel's area on the screen) and the part of the frame
 * buffer scaled onto the output (output origin and size, the pixel scale
 * per axis with its limits, the area scale). A channel may carry a
 * calligraphic light-point channel for a calligraphic display on the same
 * output.
 *
 * A screen here has exactly one video channel, never active; channels are
 * described only when the graphics type reports video channels, and their
 * output area changes only when it reports video resize.
 *
 * Compiles as C and as C++ (in C a ztVideoChannel is an opaque struct). */
#ifndef ZT_VIDEOCHANNEL_H
#define ZT_VIDEOCHANNEL_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztCalligraphic.h>
#include <ztWSConnection.h>

/* Modes. */
#define ZTVCHAN_SYNC       0 /* on: synchronised to frames, off: to fields */
#define ZTVCHAN_AUTO_APPLY 1 /* changes are applied before each draw */

/* Pending-work bits, and the change mask's group bits (change mask bit
 * 0x100 is set by every change). */
#define ZTVCHAN_DIRTY_ID      0x01
#define ZTVCHAN_DIRTY_WINDOW  0x02
#define ZTVCHAN_DIRTY_SCREEN  0x04
#define ZTVCHAN_DIRTY_ORIGIN  0x10
#define ZTVCHAN_DIRTY_SIZE    0x20
#define ZTVCHAN_DIRTY_INFO    0x40
#define ZTVCHAN_DIRTY_MODE    0x800
#define ZTVCHAN_CHANGED       0x100
#define ZTVCHAN_CHANGED_MODES 0x200
#define ZTVCHAN_CHANGED_LIMITS 0x400

#ifdef __cplusplus

class ZTDLLEXPORT ztVideoChannel : public ztObject {
public:
    ztVideoChannel();
    ~ztVideoChannel() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* Video channels of a screen: 1, or -1 without video channels. */
    static int getNumScreenVChans();

    /* ---- which channel ---- */
    void setScreen(int s);
    int getScreen() const { return screen; }
    void setId(int id);
    int getId() const { return id; }
    void setWSWindow(ztXID w);
    void qv_setWSWindow(ztXDisplay *dsp, ztXID w);
    ztXID getWSWindow() const { return xWin; }
    void setCallig(ztCalligraphic *c);
    ztCalligraphic *getCallig() const { return callig; }
    void setMode(int mode, int on);
    int getMode(int mode) const;

    /* ---- reads that first bring stale channel information up to date ---- */
    void getOrigin(int *x, int *y);
    void getSize(int *w, int *h);
    void getOutputOrigin(int *x, int *y);
    void getOutputSize(int *w, int *h);
    void getScreenOutputOrigin(int *x, int *y);
    void *getInfo();
    int isActive();

    /* ---- plain reads ---- */
    void getScale(float *x, float *y) const;
    void getMinScale(float *x, float *y) const;
    void getMaxScale(float *x, float *y) const;
    float getAreaScale() const { return areaScale; }
    float qv_getAspect() const { return aspect; }
    void getMinDeltas(int *x, int *y) const;
    int isBound() const { return (modes & 0x1) != 0; }
    int qv_isAutoApply() const { return (modes & 0x4) != 0; }
    int qv_isSyncOnField() const { return (modes & 0x2) != 0; }
    int qv_isDirty() const { return (dirty & 0xfff) != 0; }
    int qv_needsAutoApply() const { return qv_isAutoApply() && qv_isDirty(); }

    /* ---- the output area (only with video resize) ---- */
    void setOutputOrigin(int x, int y);
    void setOutputSize(int w, int h);
    /* Each axis within the limits (0.25 to 1.0 on a new channel). */
    void setScale(float sx, float sy);
    /* The limits of the pixel scale. A limit above 1, or on an axis
     * without a size granularity, is stored as 1.0, and no screen here
     * has one: these store 1.0 whatever they are given (a value of 0 or
     * less warns). A minimum of 1.0 keeps every later scale at 1.0, from
     * setScale, setAreaScale and dynamic video resolution alike, for the
     * life of the channel: a program that wants the output area to shrink
     * leaves the minimum at its 0.25. */
    void setMinScale(float sx, float sy);
    void setMaxScale(float sx, float sy);
    void setAreaScale(float a);
    void setFullRect();

    /* ---- binding and applying ---- */
    void bind();
    void unbind();
    void select();
    void apply();
    /* Applies the current real-time channel when it has changes pending;
     * drawing and window selection call it first. */
    static void qv_applyCurRT();

    /* ---- internal ---- */
    /* Recomputes the channel's information from its screen: 1, or -1 when
     * the screen, the id or video channels are missing. */
    int qv_updateChanInfo();
    unsigned int qv_getDirty() const { return dirty; }
    unsigned int qv_getModified() const { return changeMask; }
    void qv_setModified(unsigned int m) { changeMask = (uint16_t)m; }
    /* Copies from src the groups named by mask or by src's pending bits. */
    void qv_copyModified(const ztVideoChannel *src, unsigned int mask);

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

protected:
    static ztType *classType;

private:
    void refresh();
    void setHeldCallig(ztCalligraphic *c);
    void recompute();
    void setOutput(int w, int h);
    void setLimits(float sx, float sy, bool lower);

    uint16_t dirty;
    uint16_t changeMask;
    uint16_t modes;
    int16_t screen;
    int32_t id;
    int32_t screenSize[2];
    ztXID xWin;
    int32_t originGran[2];
    int32_t sizeGran[2];
    int32_t chanOrigin[2];
    int32_t chanSize[2];
    int32_t outOrigin[2];
    int32_t outSize[2];
    float scale[2];
    float minScale[2];
    float maxScale[2];
    float areaScale;
    float aspect;
    uint32_t *info;
    ztCalligraphic *callig;
};

#else
typedef struct ztVideoChannel ztVideoChannel;
#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* The selected channel, and the same when its automatic apply is on. */
extern ZTDLLEXPORT ztVideoChannel *ztCurVideoChannel;
extern ZTDLLEXPORT ztVideoChannel *ztCurRTVideoChannel;

extern ZTDLLEXPORT ztVideoChannel *ztNewVChan(void *arena);
extern ZTDLLEXPORT ztType *ztGetVChanClassType(void);
extern ZTDLLEXPORT int ztGetNumScreenVChans(void);
extern ZTDLLEXPORT ztVideoChannel *ztGetCurVChan(void);
extern ZTDLLEXPORT void ztVChanWSWindow(ztVideoChannel *vc, ztXID w);
extern ZTDLLEXPORT ztXID ztGetVChanWSWindow(ztVideoChannel *vc);
extern ZTDLLEXPORT void ztGetVChanOrigin(ztVideoChannel *vc, int *x, int *y);
extern ZTDLLEXPORT void ztGetVChanSize(ztVideoChannel *vc, int *w, int *h);
extern ZTDLLEXPORT void ztGetVChanScreenOutputOrigin(ztVideoChannel *vc, int *x, int *y);
extern ZTDLLEXPORT void ztVChanOutputOrigin(ztVideoChannel *vc, int x, int y);
extern ZTDLLEXPORT void ztGetVChanOutputOrigin(ztVideoChannel *vc, int *x, int *y);
extern ZTDLLEXPORT void ztVChanOutputSize(ztVideoChannel *vc, int w, int h);
extern ZTDLLEXPORT void ztGetVChanOutputSize(ztVideoChannel *vc, int *w, int *h);
extern ZTDLLEXPORT void ztVChanAreaScale(ztVideoChannel *vc, float a);
extern ZTDLLEXPORT float ztGetVChanAreaScale(ztVideoChannel *vc);
extern ZTDLLEXPORT void ztVChanScale(ztVideoChannel *vc, float x, float y);
extern ZTDLLEXPORT void ztGetVChanScale(ztVideoChannel *vc, float *x, float *y);
/* Stores 1.0 here (no size granularity), after which every scale stays
 * 1.0: see ztVideoChannel::setMinScale. */
extern ZTDLLEXPORT void ztVChanMinScale(ztVideoChannel *vc, float x, float y);
extern ZTDLLEXPORT void ztGetVChanMinScale(ztVideoChannel *vc, float *x, float *y);
extern ZTDLLEXPORT void ztVChanMaxScale(ztVideoChannel *vc, float x, float y);
extern ZTDLLEXPORT void ztGetVChanMaxScale(ztVideoChannel *vc, float *x, float *y);
extern ZTDLLEXPORT void ztGetVChanMinDeltas(ztVideoChannel *vc, int *x, int *y);
extern ZTDLLEXPORT void ztVChanFullRect(ztVideoChannel *vc);
extern ZTDLLEXPORT void ztVChanScreen(ztVideoChannel *vc, int s);
extern ZTDLLEXPORT int ztGetVChanScreen(ztVideoChannel *vc);
extern ZTDLLEXPORT void ztVChanId(ztVideoChannel *vc, int id);
extern ZTDLLEXPORT int ztGetVChanId(ztVideoChannel *vc);
extern ZTDLLEXPORT void ztVChanMode(ztVideoChannel *vc, int mode, int on);
extern ZTDLLEXPORT int ztGetVChanMode(ztVideoChannel *vc, int mode);
extern ZTDLLEXPORT void ztVChanCallig(ztVideoChannel *vc, ztCalligraphic *c);
extern ZTDLLEXPORT ztCalligraphic *ztGetVChanCallig(ztVideoChannel *vc);
extern ZTDLLEXPORT void *ztGetVChanInfo(ztVideoChannel *vc);
extern ZTDLLEXPORT void ztSelectVChan(ztVideoChannel *vc);
extern ZTDLLEXPORT void ztApplyVChan(ztVideoChannel *vc);
extern ZTDLLEXPORT void ztBindVChan(ztVideoChannel *vc);
extern ZTDLLEXPORT void ztUnbindVChan(ztVideoChannel *vc);
extern ZTDLLEXPORT int ztIsVChanBound(ztVideoChannel *vc);
extern ZTDLLEXPORT int ztIsVChanActive(ztVideoChannel *vc);

ZT_EXTERN_C_END

#endif /* ZT_VIDEOCHANNEL_H */
