/* Windows: one X window (the parent, managed by the window manager)
 * holding one GL drawable (a child X window, or a drawable the application
 * gives), one GLX context, one ztState (the graphics state of that context)
 * and one graphics-type record. Setters record values and mark pending and
 * change bits; open, close and select turn the recorded state into X
 * windows and a context.
 *
 * Compiles as C and as C++ (in C a ztWindow is an opaque struct). */
#ifndef ZT_WINDOW_H
#define ZT_WINDOW_H

#include <ztBase.h>
#include <ztObject.h>
#include <ztList.h>
#include <ztGfxType.h>
#include <ztWSConnection.h>

/* Window types (setWinType keeps ZTWIN_TYPE_MASK and adds ZTWIN_TYPE_X). */
#define ZTWIN_TYPE_NOPORT    0x100
#define ZTWIN_TYPE_X         0x200
#define ZTWIN_TYPE_OVERLAY   0x400
#define ZTWIN_TYPE_STATS     0x800
#define ZTWIN_TYPE_UNMANAGED 0x1000
#define ZTWIN_TYPE_PBUFFER   0x2000
#define ZTWIN_TYPE_10000     0x10000
/* The union of the type bits above: 0x100 to 0x2000 add up to 0x3f00, and 0x10000 makes 0x13f00. A
   new type bit has to be added here too, or setWinType drops it. */
#define ZTWIN_TYPE_MASK      0x13f00

/* Modes. */
#define ZTWIN_AUTO_RESIZE 1
/* Modes are plain numbers, not bits, and they do not follow the order of the status word: mode 3,
   ZTWIN_ORIGIN_LL, corresponds to status bit 0x10. Never pass a ZTWIN_ST value where a mode is
   expected, or the reverse. */
#define ZTWIN_EXIT        2
#define ZTWIN_ORIGIN_LL   3
#define ZTWIN_NOBORDER    4
#define ZTWIN_HAS_OVERLAY 5
#define ZTWIN_HAS_STATS   6

/* Status word. */
#define ZTWIN_ST_AUTO_RESIZE  0x01
#define ZTWIN_ST_EXIT         0x04
#define ZTWIN_ST_HAS_OVERLAY  0x08
#define ZTWIN_ST_ORIGIN_LL    0x10
#define ZTWIN_ST_FULLSCREEN   0x20
#define ZTWIN_ST_NOBORDER     0x40
#define ZTWIN_ST_HAS_STATS    0x80
/* The three bits form one field holding the open state. Mask first and compare the whole result,
   as isOpen does, rather than testing a single bit. */
#define ZTWIN_ST_OPEN_MASK    0x700
#define ZTWIN_ST_OPEN         0x100
#define ZTWIN_ST_GL_CLOSED    0x200
/* Contains the 0x200 of ZTWIN_ST_GL_CLOSED, so a bare bit test for that state also matches a
   closed window. Clear the field before storing a new state: OR-ing 0x600 onto an open 0x100 gives
   0x700, which is none of the three states. */
#define ZTWIN_ST_CLOSED       0x600
#define ZTWIN_ST_RAISE        0x20000
#define ZTWIN_ST_DECORATED    0x200000
#define ZTWIN_ST_CONN_NAME    0x1000000
#define ZTWIN_ST_FB_DATA      0x2000000
/* Covers the three kinds below. The X window and pixmap values equal the answers of
   _ztGetXWindowType for an X window and for another drawable, so neither set can be renumbered
   alone. */
#define ZTWIN_ST_KIND_MASK    0x70000000
#define ZTWIN_KIND_XWIN       0x10000000
#define ZTWIN_KIND_PIXMAP     0x20000000
#define ZTWIN_KIND_PBUFFER    0x40000000

/* Select indices. */
#define ZTWIN_INDEX_SELF      (-1)
/* The special indices are negative, so they cannot equal a zero-based list position. */
#define ZTWIN_INDEX_OVERLAY   (-2)
#define ZTWIN_INDEX_STATS     (-3)

/* Share mask bits. */
#define ZTWIN_SHARE_TYPE      0x1
/* Share values are independent bits to be OR-ed together: sharing the context and the state is
   0x80 | 0x100 = 0x180. */
#define ZTWIN_SHARE_MODE      0x2
#define ZTWIN_SHARE_WSWIN     0x10
#define ZTWIN_SHARE_FBCONFIG  0x20
#define ZTWIN_SHARE_WSDRAWABLE 0x40
#define ZTWIN_SHARE_GLCXT     0x80
#define ZTWIN_SHARE_STATE     0x100
#define ZTWIN_SHARE_GL_OBJS   0x200
#define ZTWIN_SHARE_FBCONFIG_ID 0x400
#define ZTWIN_SHARE_OVERLAY   0x1000
#define ZTWIN_SHARE_STATS     0x2000

/* Pending bits. */
#define ZTWIN_PEND_SIZE       0x1
/* Pending bits are kept in a 16-bit field, so a new one must not go above 0x8000. */
#define ZTWIN_PEND_ORIGIN     0x2
#define ZTWIN_PEND_MOVE       0x4
#define ZTWIN_PEND_SCREEN_ORIGIN 0x8
#define ZTWIN_PEND_VIEWPORT   0x10

/* Window queries. */
#define ZTQWIN_BLUE_SIZE        0x100101
/* The token values are not a gapless run: 0x10010c is not defined here, so name the tokens instead
   of counting through them. */
#define ZTQWIN_ALPHA_SIZE       0x100102
#define ZTQWIN_BUFFER_SIZE      0x100103
#define ZTQWIN_DEPTH_SIZE       0x100104
#define ZTQWIN_DEPTH_MIN        0x100105
#define ZTQWIN_DEPTH_MAX        0x100106
#define ZTQWIN_SAMPLE_COUNT     0x100107
#define ZTQWIN_STENCIL_SIZE     0x100108
#define ZTQWIN_DOUBLE_BUFFERED  0x100109
#define ZTQWIN_STEREO_BUFFERED  0x10010a
#define ZTQWIN_AUX_BUFFER_COUNT 0x10010b
#define ZTQWIN_ACCUM_BLUE_SIZE  0x10010d
#define ZTQWIN_ACCUM_ALPHA_SIZE 0x10010e

#ifdef __cplusplus

/* Windows hold the state by pointer, so a declaration is enough here; code that looks inside the
   state needs its full definition. */
class ztState;

/* Two sets of handles run side by side: those in use, which the application may have supplied, and
   those this window created. The status word, the pending bits and the change mask record separate
   things, so a setter may have to touch more than one of them. */
class ZTDLLEXPORT ztWindow : public ztObject {
public:
    ztWindow();
    ~ztWindow() override;

    static void init();
    /* Returns the static pointer as it stands and does not set it up on demand. */
    static ztType *getClassType() { return classType; }

    /* ---- names, modes, types ---- */
    void setName(const char *name);
    /* Points into the window itself: it is valid as long as the window is, and a later setName may
       change the text behind it. Copy the name to keep it. getWSConnectionName works the same way. */
    const char *getName() const { return name; }
    void setMode(int mode, int on);
    int getMode(int mode) const;
    void setWinType(unsigned int type);
    unsigned int getWinType() const { return winType; }

    /* ---- geometry ---- */
    void setOriginSize(int x, int y, int w, int h);
    void setOrigin(int x, int y);
    void setSize(int w, int h);
    void setFullScreen();
    void setAspect(int x, int y);
    void getAspect(int *x, int *y) const;
    void getOrigin(int *x, int *y) const;
    void getSize(int *w, int *h) const;
    void getScreenOrigin(int *x, int *y) const;
    /* Not const, unlike getOrigin and getSize, so it cannot be called through a pointer to a const
       window. */
    void getCurOriginSize(int *x, int *y, int *w, int *h);
    void getCurScreenOriginSize(int *x, int *y, int *w, int *h);
    void setScreen(int s);
    int getScreen() const { return screen; }
    void setWSConnectionName(const char *name);
    const char *getWSConnectionName() const { return connName; }

    /* ---- share groups and child windows ---- */
    void setShare(unsigned int mask);
    unsigned int getShare() const { return shareMask; }
    int attach(ztWindow *other);
    int detach(ztWindow *other);
    void setOverlayWin(ztWindow *w);
    ztWindow *getOverlayWin() const { return overlayWin; }
    void setStatsWin(ztWindow *w);
    ztWindow *getStatsWin() const { return statsWin; }
    void setWinList(ztList *list);
    ztList *getWinList() const { return winList; }
    void setIndex(int i);
    int getIndex() const { return index; }
    ztWindow *getSelect();
    ztList *getShareGroup() const { return shareGroup; }

    /* ---- adopted X resources ---- */
    void setWSWindow(ztXDisplay *dsp, ztXID w);
    ztXID getWSWindow() const { return xWin; }
    void setWSDrawable(ztXDisplay *dsp, ztXID d);
    ztXID getWSDrawable() const { return glDrawable; }
    ztXID getCurWSDrawable() const;
    void setGLCxt(ztGLXContext cxt);
    ztGLXContext getGLCxt() const { return glCxt; }
    void qv_sendRedraw(ztXDisplay *dsp);

    /* ---- frame-buffer configurations ---- */
    ztXVisualInfo *chooseFBConfig(int *attrs);
    void setFBConfigAttrs(int *attrs);
    int *getFBConfigAttrs() const;
    /* ztXVisualInfo is void, so a pointer of some other object type also converts to this overload
       without a diagnostic. */
    void setFBConfig(ztXVisualInfo *vi);
    /* Chosen when the argument has exactly this pointer type. A bare nullptr fits both overloads
       equally and does not compile; cast it to the form that is meant. */
    void setFBConfig(struct __GLXFBConfigRec *glxConfig);
    ztXVisualInfo *getFBConfig() const { return fbConfig; }
    void setFBConfigId(int id);
    int getFBConfigId() const { return visualId; }
    void setFBConfigData(void *data);
    void *getFBConfigData() const;
    void qv_createVInfo();

    /* ---- swap groups (no hardware support here) ---- */
    void attachSwapGroup(ztWindow *other);
    void detachSwapGroup();
    void setSwapBarrier(int b);
    int getSwapBarrier() const { return swapBarrier; }
    /* Decided by bit 0x4 of swapFlags, not by whether swapGroup is set, so code that changes the
       list has to keep the bit in step. */
    int inSwapGroup() const { return (swapFlags & 0x4) != 0; }
    void qv_attachSwapGroup();
    void qv_setSwapBarrier();
    void qv_detachSwapGroup();

    /* ---- open, close, select ---- */
    void open();
    void closeGL();
    void close();
    ztWindow *select();
    void qv_select();
    void swapBuffers();
    static ztWindow *openNewNoPort(const char *name, int screen);
    static ztWindow *qv_openNewNoPortNoGfxType(const char *name, int screen);
    void qv_openNewNoPort(int determineGfxType);

    /* geometry application */
    void qv_updateOriginSize();
    void qv_updateScreenOrigin(ztXDisplay *dsp);
    void qv_matchOriginSize(ztXDisplay *dsp, int x, int y, int w, int h);
    void qv_applyOriginSize(ztXDisplay *dsp);
    void qv_applyOrigin();
    void qv_applySize();
    int qv_getParentHeight(ztXDisplay *dsp);

    /* ---- queries ---- */
    int query(int token, int *dst);
    int mQuery(const int *tokens, int *dst);
    int qv_query(int token, int *dst);
    /* Other status bits do not disturb the answer: 0x20100, open with a raise flagged, masks to
       0x100 and gives 1, while 0x200, 0x600 and a zero field give 0. */
    int isOpen() const { return (status & ZTWIN_ST_OPEN_MASK) == ZTWIN_ST_OPEN; }
    int isManaged();
    ztState *getCurState() const { return curState; }

    /* ---- internal accessors ---- */
    unsigned int qv_getModified() const { return changeMask; }
    /* Replaces the whole mask. To add a bit, OR it with qv_getModified first, or the changes
       already recorded are lost. */
    void qv_setModified(unsigned int m) { changeMask = m; }
    void qv_copyModified(const ztWindow *src, unsigned int mask);
    /* Hands out the attrInUse pointer itself, not a copy and not attrBuf, so writing through it
       alters the list the window is using. */
    int *qv_GetGLData() const { return attrInUse; }
    int qv_getMS() const { return multisamples; }
    int qv_isWindow();
    /* Tests the type bit alone and asks nothing of the X server. Since setWinType adds that bit,
       the answer is 1 after any call to it. */
    int qv_isGLX() const { return (winType & ZTWIN_TYPE_X) != 0; }
    float qv_getDisplaceBias() const { return displaceBias; }
    /* Stores the value and marks no pending or change bit, so nothing in the window's record shows
       that it changed. */
    void qv_setDisplaceBias(float b) { displaceBias = b; }
    void qv_getZRange(int *zmin, int *zmax) const;
    void qv_setZRange(int zmin, int zmax, int bits);
    void qv_setGfxType(int t);
    void qv_setTexType(int t);
    void qv_setLocalHwType(int t);
    void qv_setMachType(int t);
    /* Without a graphics-type record this answers -1, whose bits are all set, so a bit test on it
       succeeds; qv_getGLTexExt answers 0 in the same case, where a bit test fails. Check
       qv_getGfxTypeRec first where the difference matters. */
    int64_t qv_getGLExt() const { return gfxType ? gfxType->glExt : -1; }
    int qv_getGLTexExt() const { return gfxType ? gfxType->glTexExt : 0; }
    /* May be NULL, which is why the two accessors above test the pointer before reading through
       it. */
    _ztGfxType *qv_getGfxTypeRec() const { return gfxType; }
    unsigned int qv_getStatus() const { return status; }
    unsigned int qv_getPending() const { return pending; }
    int qv_getDepthBits() const { return depthBits; }
    int qv_getStencilBits() const { return stencilBits; }
    void qv_refWin(void (*fn)(void *));
    void qv_applyShare(ztWindow *master);
    void qv_updateShareGroup(unsigned int flags);
    void qv_makeOverlay();
    void qv_makeStats();
    ztXDisplay *qv_getDisplay() const { return dpy; }
    unsigned int qv_getSwapFlags() const { return swapFlags; }

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    /* Declaring these overrides would hide the other overloads of the same names in ztObject; the
       using-declarations above keep them callable on a window. */
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;
    int getGLHandle() const override { return glHandle; }

protected:
    static ztType *classType;

private:
    /* These two structs reach the private fields directly, so a change to a field's meaning, or to
       the rules tying the fields together, has to be followed through in them as well. */
    friend struct ztWindowOps;
    friend struct ztWindowOpen;

    /* fields, in the design's order */
    int32_t glHandle;
    int32_t index;
    uint32_t winType;
    /* Modes, open state, drawable kind and ownership flags share this word. Change it by setting
       and clearing the bits concerned; a plain assignment would wipe out the rest. */
    uint32_t status;
    int32_t origin[2];
    int32_t size[2];
    int32_t screenOrigin[2];
    /* Sixteen bits each, although setAspect takes ints: both terms must stay within 32767. A ratio
       such as 16 to 9 fits. */
    int16_t aspect[2];
    int16_t screen;
    uint16_t pending;
    int32_t screenSize[2];
    uint32_t shareMask;
    uint32_t changeMask;
    int16_t swapBarrier;
    uint16_t swapFlags;
    int32_t visualId;
    int32_t multisamples;
    int32_t depthBits;
    int32_t stencilBits;
    int32_t zRange[2];
    float displaceBias;
    _ztGfxType *gfxType;
    ztGLXContext glCxt;
    ztXID xWin;
    ztXID glDrawable;
    ztState *curState;
    ztList *winList;
    ztXVisualInfo *fbConfig;
    void *glxFBConfig;
    ztWindow *overlayWin;
    ztWindow *statsWin;
    ztWindow *selectWin;
    ztList *shareGroup;
    ztList *swapGroup;
    int *attrBuf;
    int *attrInUse;
    char name[256];
    /* Holds 255 characters and the terminator. The screen-suffix functions of ztWSConnection.h
       rewrite such a buffer in place and need its full size, 256, to cut the result to fit. */
    char connName[256];

    /* bookkeeping of this implementation */
    ztXDisplay *dpy;          /* display the window's X resources live on */
    /* This and the next three fields stay apart from xWin, glDrawable and glCxt because those may
       name resources the application owns. Destruction has to go by these fields, or it would take
       away a window or context that is still the application's. */
    ztXID ownXWin;        /* parent this window created (destroyed with it) */
    ztXID ownDrawable;  /* GL child this window created */
    ztXID ownColormap;  /* colormap this window created */
    ztGLXContext ownCxt;     /* context this window created */
    /* Set this together with fbConfig. Memory from Xlib is released with XFree and other blocks by
       their own allocator, so a stale value would send the block to the wrong one. */
    unsigned char visualOwned; /* 1: fbConfig is a block we free, 2: Xlib's */
    unsigned char cxtFailed;   /* the last make-current at open failed */
};

#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztWindow *ztNewWin(void *arena);
extern ZTDLLEXPORT ztType *ztGetWinClassType(void);
extern ZTDLLEXPORT void ztWinName(ztWindow *win, const char *name);
extern ZTDLLEXPORT const char *ztGetWinName(ztWindow *win);
extern ZTDLLEXPORT void ztWinMode(ztWindow *win, int mode, int on);
extern ZTDLLEXPORT int ztGetWinMode(ztWindow *win, int mode);
extern ZTDLLEXPORT void ztWinType(ztWindow *win, unsigned int type);
extern ZTDLLEXPORT unsigned int ztGetWinType(ztWindow *win);
/* Returns void * because ztState is declared only in the C++ part of this header; C++ callers must
   cast it, or use getCurState. */
extern ZTDLLEXPORT void *ztGetWinCurState(ztWindow *win);
extern ZTDLLEXPORT void ztWinAspect(ztWindow *win, int x, int y);
extern ZTDLLEXPORT void ztGetWinAspect(ztWindow *win, int *x, int *y);
extern ZTDLLEXPORT void ztWinOriginSize(ztWindow *win, int x, int y, int w, int h);
extern ZTDLLEXPORT void ztWinOrigin(ztWindow *win, int x, int y);
extern ZTDLLEXPORT void ztGetWinOrigin(ztWindow *win, int *x, int *y);
extern ZTDLLEXPORT void ztWinSize(ztWindow *win, int w, int h);
extern ZTDLLEXPORT void ztGetWinSize(ztWindow *win, int *w, int *h);
extern ZTDLLEXPORT void ztGetWinScreenOrigin(ztWindow *win, int *x, int *y);
extern ZTDLLEXPORT void ztWinFullScreen(ztWindow *win);
extern ZTDLLEXPORT void ztGetWinCurOriginSize(ztWindow *win, int *x, int *y, int *w, int *h);
extern ZTDLLEXPORT void ztGetWinCurScreenOriginSize(ztWindow *win, int *x, int *y, int *w,
                                                    int *h);
extern ZTDLLEXPORT void ztWinOverlayWin(ztWindow *win, ztWindow *ow);
extern ZTDLLEXPORT ztWindow *ztGetWinOverlayWin(ztWindow *win);
extern ZTDLLEXPORT void ztWinStatsWin(ztWindow *win, ztWindow *sw);
extern ZTDLLEXPORT ztWindow *ztGetWinStatsWin(ztWindow *win);
extern ZTDLLEXPORT void ztWinScreen(ztWindow *win, int s);
extern ZTDLLEXPORT int ztGetWinScreen(ztWindow *win);
extern ZTDLLEXPORT void ztWinShare(ztWindow *win, unsigned int mask);
extern ZTDLLEXPORT unsigned int ztGetWinShare(ztWindow *win);
extern ZTDLLEXPORT void ztWinSwapBarrier(ztWindow *win, int b);
extern ZTDLLEXPORT int ztGetWinSwapBarrier(ztWindow *win);
extern ZTDLLEXPORT int ztWinInSwapGroup(ztWindow *win);
extern ZTDLLEXPORT void ztWinWSWindow(ztWindow *win, ztXDisplay *dsp, ztXID w);
extern ZTDLLEXPORT ztXID ztGetWinWSWindow(ztWindow *win);
extern ZTDLLEXPORT void ztWinWSDrawable(ztWindow *win, ztXDisplay *dsp, ztXID d);
extern ZTDLLEXPORT ztXID ztGetWinWSDrawable(ztWindow *win);
extern ZTDLLEXPORT ztXID ztGetWinCurWSDrawable(ztWindow *win);
extern ZTDLLEXPORT void ztWinWSConnectionName(ztWindow *win, const char *name);
extern ZTDLLEXPORT const char *ztGetWinWSConnectionName(ztWindow *win);
extern ZTDLLEXPORT void ztWinFBConfigData(ztWindow *win, void *data);
extern ZTDLLEXPORT void *ztGetWinFBConfigData(ztWindow *win);
extern ZTDLLEXPORT void ztWinFBConfigAttrs(ztWindow *win, int *attrs);
extern ZTDLLEXPORT int *ztGetWinFBConfigAttrs(ztWindow *win);
/* Corresponds to the visual-info overload of setFBConfig. Functions with C linkage cannot share a
   name, and the overload taking a GLX configuration has no counterpart in this list. */
extern ZTDLLEXPORT void ztWinFBConfig(ztWindow *win, ztXVisualInfo *vi);
extern ZTDLLEXPORT ztXVisualInfo *ztGetWinFBConfig(ztWindow *win);
extern ZTDLLEXPORT void ztWinFBConfigId(ztWindow *win, int id);
extern ZTDLLEXPORT int ztGetWinFBConfigId(ztWindow *win);
extern ZTDLLEXPORT ztXVisualInfo *ztChooseWinFBConfig(ztWindow *win, int *attrs);
extern ZTDLLEXPORT void ztWinIndex(ztWindow *win, int i);
extern ZTDLLEXPORT int ztGetWinIndex(ztWindow *win);
extern ZTDLLEXPORT ztWindow *ztGetWinSelect(ztWindow *win);
extern ZTDLLEXPORT void ztWinGLCxt(ztWindow *win, ztGLXContext cxt);
extern ZTDLLEXPORT ztGLXContext ztGetWinGLCxt(ztWindow *win);
extern ZTDLLEXPORT void ztWinList(ztWindow *win, ztList *list);
extern ZTDLLEXPORT ztList *ztGetWinList(ztWindow *win);
extern ZTDLLEXPORT void ztOpenWin(ztWindow *win);
extern ZTDLLEXPORT void ztCloseWin(ztWindow *win);
extern ZTDLLEXPORT void ztCloseWinGL(ztWindow *win);
extern ZTDLLEXPORT ztWindow *ztSelectWin(ztWindow *win);
extern ZTDLLEXPORT void ztSwapWinBuffers(ztWindow *win);
extern ZTDLLEXPORT int ztAttachWin(ztWindow *win, ztWindow *other);
extern ZTDLLEXPORT int ztDetachWin(ztWindow *win, ztWindow *other);
extern ZTDLLEXPORT void ztAttachWinSwapGroup(ztWindow *win, ztWindow *other);
extern ZTDLLEXPORT void ztDetachWinSwapGroup(ztWindow *win);
extern ZTDLLEXPORT int ztIsWinOpen(ztWindow *win);
extern ZTDLLEXPORT int ztIsManagedWin(ztWindow *win);
extern ZTDLLEXPORT int ztQueryWin(ztWindow *win, int token, int *dst);
extern ZTDLLEXPORT int ztMQueryWin(ztWindow *win, const int *tokens, int *dst);
extern ZTDLLEXPORT ztWindow *ztOpenNewNoPortWin(const char *name, int screen);

/* Default graphics modes of a new context, and GL initialisation of the
 * current window followed by them. */
extern ZTDLLEXPORT void _ztInitGfxModes(void);
/* Takes no window because it works on the current one, so the intended window has to be made
   current first. */
extern ZTDLLEXPORT void ztInitGfx(void);

ZT_EXTERN_C_END

#endif /* ZT_WINDOW_H */
