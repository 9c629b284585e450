// ztNotify: the toolkit's one reporting function, its threshold and its
// replaceable handler.
#include <ztNotify.h>
#include <ztShims.h>
#include <ztTolerance.h>

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Negative means no level has been chosen yet; the first message or query then chooses one through
// ztNotifyLevel, which keeps it from 1 to 7.
int _zt_readonly_notifyLevel = -1;
void *NotifyLock = NULL;

namespace {

ztNotifyFuncType handler = ztDefaultNotifyHandler;
// True once ZTNFYLEVEL was found: from then on the level set by the environment wins and later
// ztNotifyLevel calls change nothing.
bool levelFixed = false;
bool envRead = false;

// Indexed directly by severity, so the order must follow the ZT_NFY_ constants, and a new last
// constant needs both an entry here and a new bound in severityName.
const char *const severityNames[] = {
    "Print", "Fatal", "Warning", "Notice", "Info", "Debug", "FP Debug",
    "Internal Debug",
};

const char *const classTexts[] = {
    "/Unknown", "/Usage", "/Resource", "/SysErr", "/Assert", "",
    "/Internal", "/FP Overflow", "/FP Divide by 0", "/FP Invalid",
    "/FP Underflow",
};

const char *severityName(int severity)
{
    if (severity < 0 || severity > ZT_NFY_INTERNAL_DEBUG)
        return "";
    return severityNames[severity];
}

const char *classText(int errorClass)
{
    if (errorClass < 0 || errorClass > ZT_NFY_FP_UNDERFLOW)
        return classTexts[ZT_NFY_UNKNOWN];
    return classTexts[errorClass];
}

} // namespace

extern "C" void ztNotifyLevel(int level)
{
    if (levelFixed)
        return;
    if (!envRead) {
        envRead = true;
        const char *env = getenv("ZTNFYLEVEL");
        if (env) {
            levelFixed = true;
            // Base 0 takes decimal, octal or 0x text. Text with no number gives 0, which the clamp
            // below raises to 1.
            level = (int)strtol(env, NULL, 0);
        }
    }
    if (level < 1)
        level = 1;
    else if (level > 7)
        level = 7;

    int previous = _zt_readonly_notifyLevel;
    // Only entering or leaving the FP debug level touches the floating-point setup; setting the
    // same level again leaves it alone.
    if (level == ZT_NFY_FP_DEBUG && previous != ZT_NFY_FP_DEBUG)
        ztFPConfig(3, 1.0f);
    else if (level != ZT_NFY_FP_DEBUG && previous == ZT_NFY_FP_DEBUG)
        ztFPConfig(3, 0.0f);
    _zt_readonly_notifyLevel = level;

    // The level has to be stored before this message: while it is negative, ztNotify would call
    // back here, return at once and then drop the notice as above the threshold.
    if (levelFixed)
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY,
                 "level %s (%d) set by environment variable ZTNFYLEVEL",
                 severityName(level), level);
}

extern "C" int ztGetNotifyLevel(void)
{
    if (_zt_readonly_notifyLevel < 0)
        ztNotifyLevel(ZT_NFY_NOTICE);
    return _zt_readonly_notifyLevel;
}

// Returns the handler just installed, not the one replaced; a caller that means to restore the old
// one must ask ztGetNotifyHandler first. With NULL, messages are dropped, and a fatal one no
// longer ends the process, since the exit is in the default handler.
extern "C" ztNotifyFuncType ztNotifyHandler(ztNotifyFuncType h)
{
    handler = h;
    return h;
}

extern "C" ztNotifyFuncType ztGetNotifyHandler(void)
{
    return handler;
}

extern "C" void ztNotify(int severity, int errorClass, const char *format, ...)
{
    if (_zt_readonly_notifyLevel < 0)
        ztNotifyLevel(ZT_NFY_NOTICE);
    if (severity > _zt_readonly_notifyLevel)
        return;

    // The header shows the errno of the failure being reported, so keep
    // it safe from anything formatting might do to it.
    int savedErrno = errno;
    // Longer messages are cut to fit. The text lives in this call's frame, so a handler that keeps
    // a message must copy it.
    char text[ZT_NFY_BUFSIZE];
    text[0] = '\0';
    if (format) {
        va_list ap;
        va_start(ap, format);
        vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
    }
    errno = savedErrno;

    if (handler) {
        ztNotifyData data;
        data.severity = severity;
        data.errorClass = errorClass;
        data.emsg = text;
        handler(&data);
    }
}

// buf must hold 256 bytes. The result is the column width to pad the header to, not the number of
// characters written.
extern "C" int _ztNotifyMakeHeader(int severity, int errorClass, char *buf)
{
    const size_t cap = 256;
    size_t n = 0;
    if (_zt_readonly_notifyLevel > ZT_NFY_INFO)
        n = (size_t)snprintf(buf, cap, "%5d ", (int)getpid());
    if (n >= cap)
        n = cap - 1;
    if (errorClass == ZT_NFY_MORE)
        snprintf(buf + n, cap - n, "ZT");
    else if (errno != 0)
        snprintf(buf + n, cap - n, "ZT %s%s(%d):", severityName(severity),
                 classText(errorClass), errno);
    else
        snprintf(buf + n, cap - n, "ZT %s%s:", severityName(severity),
                 classText(errorClass));
    return ZT_NFY_HEADER_WIDTH;
}

extern "C" void ztDefaultNotifyHandler(ztNotifyData *data)
{
    if (data && data->severity <= _zt_readonly_notifyLevel) {
        char header[256];
        int width = _ztNotifyMakeHeader(data->severity, data->errorClass, header);
        const char *text = data->emsg ? data->emsg : "";
        size_t len = strlen(text);
        const char *newline = (len > 0 && text[len - 1] == '\n') ? "" : "\n";

        char line[ZT_NFY_BUFSIZE + 512];
        int n = snprintf(line, sizeof line, "%-*s%s%s", width, header, text,
                         newline);
        if (n < 0)
            n = 0;
        // snprintf returns the length it wanted, which can exceed the buffer, so the count written
        // is limited to what is really there.
        size_t out = (size_t)n < sizeof line ? (size_t)n : sizeof line - 1;

        ztNotifyLock();
        fwrite(line, 1, out, stderr);
        fflush(stderr);
        ztNotifyUnlock();

        if (data->severity == ZT_NFY_FATAL)
            exit(-1);
    }
    // Cleared even when the message was filtered out, so that the next header does not show an old
    // error number.
    errno = 0;
}

extern "C" void ztNotifyLock(void)
{
    if (NotifyLock)
        ussetlock(NotifyLock);
}

extern "C" void ztNotifyUnlock(void)
{
    if (NotifyLock)
        usunsetlock(NotifyLock);
}
