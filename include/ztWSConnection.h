/* Window-system connections and frame-buffer configurations: the current,
 * shared X display connection, private connections, screens, the DISPLAY
 * variable, synchronous debugging; frame-buffer attribute lists (GLX
 * attribute tokens in the glXChooseVisual form, zero-terminated, at most
 * ZT_FB_ATTR_MAX ints) and the visual choosers; GL initialisation of a
 * newly opened window.
 *
 * Compiles as C and as C++. */
#ifndef ZT_WSCONNECTION_H
#define ZT_WSCONNECTION_H

#include <ztBase.h>

/* The X and GLX types of this interface, declared without the X headers
 * (which define macros such as None, Bool and Status that would reach every
 * program including the toolkit's headers). Each is the same type as its X
 * counterpart: ztXDisplay is Display, ztXID is XID (Window, Drawable,
 * GLXDrawable), ztGLXContext is GLXContext; a ztXVisualInfo* is an
 * XVisualInfo*. */
struct _XDisplay;
struct __GLXcontextRec;
typedef struct _XDisplay ztXDisplay;
typedef unsigned long ztXID;
typedef struct __GLXcontextRec *ztGLXContext;
typedef void ztXVisualInfo;

/* Ints in a frame-buffer attribute list, terminator included. */
#define ZT_FB_ATTR_MAX 256

/* Frame-buffer attribute tokens: GLX's values. */
#define ZTFB_USE_GL        1
#define ZTFB_BUFFER_SIZE   2
#define ZTFB_LEVEL         3
#define ZTFB_RGBA          4
#define ZTFB_DOUBLEBUFFER  5
#define ZTFB_STEREO        6
#define ZTFB_AUX_BUFFERS   7
#define ZTFB_RED_SIZE      8
#define ZTFB_GREEN_SIZE    9
#define ZTFB_BLUE_SIZE     10
#define ZTFB_ALPHA_SIZE    11
#define ZTFB_DEPTH_SIZE    12
#define ZTFB_STENCIL_SIZE  13
#define ZTFB_ACCUM_RED_SIZE   14
#define ZTFB_ACCUM_GREEN_SIZE 15
#define ZTFB_ACCUM_BLUE_SIZE  16
#define ZTFB_ACCUM_ALPHA_SIZE 17
#define ZTFB_SAMPLE_BUFFERS 100000
#define ZTFB_SAMPLES        100001

ZT_EXTERN_C_BEGIN

#ifdef __cplusplus
class ztWindow;
#else
typedef struct ztWindow ztWindow;
#endif

/* The current, shared display (NULL until the first shared open). */
extern ZTDLLEXPORT ztXDisplay *ztCurXDisplay;
/* The window whose context is current. */
extern ZTDLLEXPORT ztWindow *ztCurWindow;

extern ZTDLLEXPORT ztXVisualInfo *ztChooseFBConfig(ztXDisplay *dsp, int screen, int *attrs);
extern ZTDLLEXPORT ztXVisualInfo *ztChooseFBConfigData(void **data, ztXDisplay *dsp, int screen,
                                                     int *attrs, void *arena);
extern ZTDLLEXPORT ztXDisplay *ztOpenWSConnection(const char *name, int shared);
extern ZTDLLEXPORT void ztCloseWSConnection(ztXDisplay *dsp);
extern ZTDLLEXPORT void ztSelectWSConnection(ztXDisplay *dsp);
extern ZTDLLEXPORT ztXDisplay *ztGetCurWSConnection(void);
extern ZTDLLEXPORT const char *ztGetWSConnectionName(ztXDisplay *dsp);
extern ZTDLLEXPORT ztXDisplay *ztOpenScreen(int screen, int shared);
extern ZTDLLEXPORT void ztGetScreenSize(int screen, int *w, int *h);
extern ZTDLLEXPORT ztWindow *ztGetCurWin(void);
extern ZTDLLEXPORT void qvInitGfx(void);
extern ZTDLLEXPORT void _ztEnableWSDebug(void);
extern ZTDLLEXPORT void _ztDisableWSDebug(void);
extern ZTDLLEXPORT int _ztGetWSConnectionScreen(const char *name);
extern ZTDLLEXPORT int _ztGetMaxWSConnectionScreen(const char *name);
/* Rewrites the screen suffix of `name` in place; `size` is the size of the
 * buffer holding it (the result is cut to fit). */
extern ZTDLLEXPORT void _ztSetWSConnectionScreen(char *name, int screen, size_t size);
/* The screen the display name in `name` (a buffer of `size` bytes) then
 * carries (-1: none): one beyond the display's last screen is rewritten
 * to the last, with the Debug notice "<cls>::setWSConnectionName -
 * selected screen %d istoo high - clamping to max %d". `asked` (when not
 * NULL) receives the screen the name asked for. */
extern ZTDLLEXPORT int _ztClampWSConnectionScreen(const char *cls, char *name, size_t size,
                                                  int *asked);

/* Frame-buffer attribute list editing. */
extern ZTDLLEXPORT void _ztCopyFBConfigAttrs(int *dst, const int *src);
extern ZTDLLEXPORT int *_ztFindFBAttr(int *list, int token);
/* Answers 0, or -1 when the list has no room for a new entry. */
extern ZTDLLEXPORT int _ztSetFBAttr(int *list, int token, int value);

/* Unsupported GLX entry points of this platform. */
extern ZTDLLEXPORT void _ztglXJoinSwapGroupORUX(ztXDisplay *dsp, ztXID d, ztXID member);
extern ZTDLLEXPORT void _ztglXBindSwapBarrierORUX(ztXDisplay *dsp, ztXID d, int barrier);
extern ZTDLLEXPORT int _ztMSConfig(void);
extern ZTDLLEXPORT void _enableLumbrecVertexChecking(void);

/* The window-system record of the X error protection: the previous error
 * handler, the resource being probed, the serial number of the first
 * protected request, the last error code seen for it (0 = none), and an
 * attribute buffer. One process-wide record. */
typedef struct _ztWSThread _ztWSThread;
extern ZTDLLEXPORT _ztWSThread *ztCurWSThread;

/* X error protection around calls that may fail for one resource. */
extern ZTDLLEXPORT void _ztStartXErrorProtectedSection(ztXDisplay *dsp, ztXID id);
/* Answers the error code recorded for the resource (0 when none). */
extern ZTDLLEXPORT int _ztEndXErrorProtectedSection(ztXDisplay *dsp, int sync);
/* 0x10000000 an X window, 0x20000000 another drawable, 0 neither. */
extern ZTDLLEXPORT unsigned int _ztGetXWindowType(ztXDisplay *dsp, ztXID d, int screen);

ZT_EXTERN_C_END

#endif /* ZT_WSCONNECTION_H */
