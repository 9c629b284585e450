// Notification: threshold, environment, headers and the default handler's
// exact output.
#include <ztNotify.h>
#include <ztTolerance.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Pads a header to the handler's 31 columns, the way a reader counts them.
std::string padded(const std::string &header)
{
    // A header already 31 characters or longer comes back unchanged. "ZT Warning/Usage:" has 17
    // characters, so it gets 14 spaces.
    std::string s = header;
    while (s.size() < 31)
        s += ' ';
    return s;
}

std::string pidPrefix()
{
    char buf[32];
    // The id is right-aligned in at least five columns, so 42 becomes "   42 ". Tests join this
    // prefix to the header before calling padded(), because it counts toward the 31 columns.
    snprintf(buf, sizeof buf, "%5d ", (int)getpid());
    return buf;
}

std::string emit(int severity, int cls, const char *text)
{
    CaptureStderr();
    // The text goes through "%s", so a percent sign in it is not read as a format. An empty result
    // means that nothing was shown.
    ztNotify(severity, cls, "%s", text);
    return GetCapturedStderr();
}

} // namespace

TEST(Notify, DefaultThresholdShowsNoticeNotInfo)
{
    // A level in the caller's environment would override the default, so it has to go before the
    // first call that looks at the level.
    unsetenv("ZTNFYLEVEL");
    // The expected line is spelled out without padded(), so a wrong width in that helper cannot
    // hide here.
    EXPECT_EQ(emit(ZT_NFY_NOTICE, ZT_NFY_USAGE, "seen"),
              "ZT Notice/Usage:               seen\n");
    EXPECT_EQ(emit(ZT_NFY_INFO, ZT_NFY_USAGE, "hidden"), "");
    EXPECT_EQ(ztGetNotifyLevel(), 3);
}

TEST(Notify, HeadersForEverySeverityAndClass)
{
    unsetenv("ZTNFYLEVEL");
    ztNotifyLevel(4);
    // Class 5 drops the class part, 42 falls back to "Unknown", and -1 leaves only "ZT". The
    // SysErr row carries no number, which holds only while errno is 0.
    struct Case {
        int severity, cls;
        const char *header;
    } cases[] = {
        {0, 0, "ZT Print/Unknown:"},
        {2, 1, "ZT Warning/Usage:"},
        {3, 2, "ZT Notice/Resource:"},
        {4, 3, "ZT Info/SysErr:"},
        {2, 4, "ZT Warning/Assert:"},
        {2, 5, "ZT Warning:"},
        {2, 6, "ZT Warning/Internal:"},
        {2, 7, "ZT Warning/FP Overflow:"},
        {2, 8, "ZT Warning/FP Divide by 0:"},
        {2, 9, "ZT Warning/FP Invalid:"},
        {2, 10, "ZT Warning/FP Underflow:"},
        {2, 42, "ZT Warning/Unknown:"},
        {2, -1, "ZT"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(emit(c.severity, c.cls, "text"), padded(c.header) + "text\n")
            << c.header;
    }
}

TEST(Notify, HigherThresholdsShowSeverityNamesAndProcessId)
{
    unsetenv("ZTNFYLEVEL");
    ztNotifyLevel(7);
    EXPECT_EQ(emit(5, 1, "x"), padded(pidPrefix() + "ZT Debug/Usage:") + "x\n");
    EXPECT_EQ(emit(6, 0, "x"), padded(pidPrefix() + "ZT FP Debug/Unknown:") + "x\n");
    // Longer than 31 columns: not cut, no padding.
    EXPECT_EQ(emit(7, 10, "x"), pidPrefix() + "ZT Internal Debug/FP Underflow:x\n");
    // Back at 4 the process id disappears from the header again.
    ztNotifyLevel(4);
    EXPECT_EQ(emit(4, 1, "x"), padded("ZT Info/Usage:") + "x\n");
}

TEST(Notify, TextEndingsAndEmptyText)
{
    unsetenv("ZTNFYLEVEL");
    // A final newline in the text is kept and not doubled; otherwise one is added, even after
    // empty text.
    EXPECT_EQ(emit(2, 1, "ends\n"), padded("ZT Warning/Usage:") + "ends\n");
    EXPECT_EQ(emit(2, 1, ""), padded("ZT Warning/Usage:") + "\n");
    CaptureStderr();
    // Called directly because emit() has a fixed format; a null format behaves like empty text.
    ztNotify(2, 1, NULL);
    EXPECT_EQ(GetCapturedStderr(), padded("ZT Warning/Usage:") + "\n");
    CaptureStderr();
    ztNotify(2, 1, "%d-%s", 7, "seven");
    EXPECT_EQ(GetCapturedStderr(), padded("ZT Warning/Usage:") + "7-seven\n");
}

TEST(Notify, ErrnoIsShownThenCleared)
{
    unsetenv("ZTNFYLEVEL");
    errno = ENOENT;
    // ENOENT is 2, hence "SysErr(2)". The capture starts between setting errno and the message, so
    // it must leave errno alone.
    EXPECT_EQ(emit(2, 3, "open"), padded("ZT Warning/SysErr(2):") + "open\n");
    EXPECT_EQ(errno, 0);
    // A message above the threshold leaves errno alone.
    errno = EINVAL;
    EXPECT_EQ(emit(5, 3, "quiet"), "");
    EXPECT_EQ(errno, EINVAL);
}

TEST(Notify, LevelIsClamped)
{
    unsetenv("ZTNFYLEVEL");
    ztNotifyLevel(0);
    EXPECT_EQ(ztGetNotifyLevel(), 1);
    // At the lowest level, 1, even a warning with severity 2 is held back.
    EXPECT_EQ(emit(2, 1, "hidden"), "");
    ztNotifyLevel(99);
    EXPECT_EQ(ztGetNotifyLevel(), 7);
    EXPECT_EQ(_zt_readonly_notifyLevel, 7);
}

TEST(Notify, EnvironmentFixesTheLevelOnce)
{
    setenv("ZTNFYLEVEL", "0x5", 1);
    // -1 means that no level has been settled yet. The test needs this fresh state, since the
    // variable counts only at the first look.
    EXPECT_EQ(_zt_readonly_notifyLevel, -1);
    CaptureStderr();
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE, "debug shown");
    std::string out = GetCapturedStderr();
    std::string prefix = pidPrefix();
    // The first message triggers the reading of the variable, so the notice about the level comes
    // out ahead of the message itself. "0x5" is accepted as hexadecimal.
    EXPECT_EQ(out, padded(prefix + "ZT Notice:") +
                       "level Debug (5) set by environment variable ZTNFYLEVEL\n" +
                       padded(prefix + "ZT Debug/Usage:") + "debug shown\n");
    ztNotifyLevel(2);
    // A level taken from the environment wins over later ztNotifyLevel() calls: 2 is ignored and 5
    // stays.
    EXPECT_EQ(ztGetNotifyLevel(), 5);
    setenv("ZTNFYLEVEL", "2", 1); // read once only
    ztNotifyLevel(3);
    EXPECT_EQ(ztGetNotifyLevel(), 5);
}

TEST(Notify, OctalEnvironmentValue)
{
    setenv("ZTNFYLEVEL", "04", 1);
    // No message is needed first; asking for the level is enough to read the variable.
    EXPECT_EQ(ztGetNotifyLevel(), 4);
}

TEST(Notify, FloatingPointDebugLevelSwitchesTraps)
{
    unsetenv("ZTNFYLEVEL");
    // This setting follows the threshold both ways: 0 at the default level, 1 at level 6, and 0
    // again at 5.
    EXPECT_EQ(ztGetFPConfig(3), 0.0f);
    ztNotifyLevel(6);
    EXPECT_EQ(ztGetFPConfig(3), 1.0f);
    ztNotifyLevel(5);
    EXPECT_EQ(ztGetFPConfig(3), 0.0f);
}

TEST(Notify, InstalledAndNullHandlers)
{
    unsetenv("ZTNFYLEVEL");
    EXPECT_EQ(ztGetNotifyHandler(), &ztDefaultNotifyHandler);
    {
        zttest::NotifyCapture capture(ZT_NFY_NOTICE);
        CaptureStderr();
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "a %s", "b");
        // Info lies above the Notice threshold, so the handler is not called and the count below
        // stays at one.
        ztNotify(ZT_NFY_INFO, ZT_NFY_RESOURCE, "not formatted");
        EXPECT_EQ(GetCapturedStderr(), "");
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_WARN);
        EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_RESOURCE);
        EXPECT_EQ(capture.messages()[0].text, "a b");
        // An installed handler decides for itself on a Fatal message.
        ztNotify(ZT_NFY_FATAL, ZT_NFY_INTERNAL, "still running");
        EXPECT_TRUE(capture.has("still running"));
    }
    // The capture puts the previous handler back.
    EXPECT_EQ(ztGetNotifyHandler(), &ztDefaultNotifyHandler);
    // The call answers the handler now in place, not the one it replaced, which was the default
    // handler.
    EXPECT_EQ(ztNotifyHandler(NULL), nullptr);
    CaptureStderr();
    // Ending the process on Fatal is the default handler's work, so without a handler the message
    // vanishes and the test runs on.
    ztNotify(ZT_NFY_FATAL, ZT_NFY_USAGE, "dropped");
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(Notify, LongMessageIsCutAtTheBuffer)
{
    unsetenv("ZTNFYLEVEL");
    zttest::NotifyCapture capture(ZT_NFY_NOTICE);
    std::string big(10000, 'x');
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s", big.c_str());
    ASSERT_EQ(capture.messages().size(), 1u);
    // The last byte of the buffer holds the terminator, so one character less than the buffer size
    // survives.
    EXPECT_EQ(capture.messages()[0].text.size(), (size_t)ZT_NFY_BUFSIZE - 1);
}

TEST(Notify, MakeHeaderAnswersWidth)
{
    unsetenv("ZTNFYLEVEL");
    ztNotifyLevel(3);
    char buf[256];
    errno = 0;
    // The answer is the column width to pad to, not the length written: buf holds only the 17
    // characters of the bare header.
    EXPECT_EQ(_ztNotifyMakeHeader(ZT_NFY_WARN, ZT_NFY_USAGE, buf), 31);
    EXPECT_STREQ(buf, "ZT Warning/Usage:");
}

TEST(NotifyDeathTest, FatalEndsTheProcessWithStatusMinusOne)
{
    unsetenv("ZTNFYLEVEL");
    // An exit status of -1 keeps only its low eight bits, which makes 255. In the pattern, " +"
    // matches the padding after the header.
    EXPECT_EXIT(ztNotify(ZT_NFY_FATAL, ZT_NFY_USAGE, "the end"),
                testing::ExitedWithCode(255), "ZT Fatal/Usage: +the end");
}

TEST(NotifyDeathTest, FailedAssertionIsFatal)
{
    unsetenv("ZTNFYLEVEL");
    // The ".*" lets any directory stand before the file name, since that depends on how the test
    // was built.
    EXPECT_EXIT(ZT_ASSERT(1 == 2), testing::ExitedWithCode(255),
                "Assertion failed: 1 == 2 in .*notify_test.cpp at line");
}
