/* Notification: the one reporting function of the toolkit.
 * Compiles as C and as C++. */
#ifndef ZT_NOTIFY_H
#define ZT_NOTIFY_H

#include <ztBase.h>

/* Severities: a message is shown when its severity is at or below the
 * threshold. */
#define ZT_NFY_PRINT          0
#define ZT_NFY_FATAL          1
#define ZT_NFY_WARN           2
#define ZT_NFY_NOTICE         3
#define ZT_NFY_INFO           4
#define ZT_NFY_DEBUG          5
#define ZT_NFY_FP_DEBUG       6
#define ZT_NFY_INTERNAL_DEBUG 7

/* Error classes. */
#define ZT_NFY_MORE        (-1) /* continuation of the previous message */
#define ZT_NFY_UNKNOWN     0
#define ZT_NFY_USAGE       1
#define ZT_NFY_RESOURCE    2
#define ZT_NFY_SYSERR      3
#define ZT_NFY_ASSERT      4
#define ZT_NFY_PRINTONLY   5 /* no class text; platform notes */
#define ZT_NFY_INTERNAL    6
#define ZT_NFY_FP_OVERFLOW 7
#define ZT_NFY_FP_DIVZERO  8
#define ZT_NFY_FP_INVALID  9
#define ZT_NFY_FP_UNDERFLOW 10

/* Size of the formatting buffer, terminator included. */
#define ZT_NFY_BUFSIZE 4096
/* Column the default handler pads its header to. */
#define ZT_NFY_HEADER_WIDTH 31

ZT_EXTERN_C_BEGIN

typedef struct ztNotifyData {
    int severity;
    int errorClass;  /* the error class */
    char *emsg;      /* formatted text, valid only during the handler call */
} ztNotifyData;

typedef void (*ztNotifyFuncType)(ztNotifyData *);

/* The threshold; -1 until first set, then 1..7. Read-only for callers. */
extern ZTDLLEXPORT int _zt_readonly_notifyLevel;
/* Lock word serialising the default handler's output; never made here. */
extern ZTDLLEXPORT void *NotifyLock;

extern ZTDLLEXPORT void ztNotify(int severity, int errorClass,
                                 const char *format, ...) ZT_PRINTF(3, 4);
extern ZTDLLEXPORT void ztNotifyLevel(int level);
extern ZTDLLEXPORT int ztGetNotifyLevel(void);
extern ZTDLLEXPORT ztNotifyFuncType ztNotifyHandler(ztNotifyFuncType handler);
extern ZTDLLEXPORT ztNotifyFuncType ztGetNotifyHandler(void);
extern ZTDLLEXPORT void ztDefaultNotifyHandler(ztNotifyData *data);
extern ZTDLLEXPORT int _ztNotifyMakeHeader(int severity, int errorClass,
                                           char *buf);
extern ZTDLLEXPORT void ztNotifyLock(void);
extern ZTDLLEXPORT void ztNotifyUnlock(void);

ZT_EXTERN_C_END

/* Internal consistency check: a failed one is Fatal/Internal. */
#define ZT_ASSERT(expr)                                                     \
    ((expr) ? (void)0                                                       \
            : ztNotify(ZT_NFY_FATAL, ZT_NFY_INTERNAL,                       \
                       "Assertion failed: %s in %s at line %d", #expr,      \
                       __FILE__, __LINE__))

#endif /* ZT_NOTIFY_H */
