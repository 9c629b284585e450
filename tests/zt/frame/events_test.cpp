// The frame loop's X-event pass with other clients at work: a window
// resized, destroyed or closed from outside, while frames go on; and an
// application child that ends.
#include <gtest/gtest.h>

#include "frametest.h"

#include "support/notifycapture.h"
#include "xtools.h"

#include <X11/Xlib.h>
#include <math.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// The vertical field of view an aspect of w:h gives a horizontal one of
// 45 degrees.
float verticalFOV(int w, int h)
{
    const double half = 22.5 * M_PI / 180.0;
    return (float)(2.0 * atan(tan(half) * h / w) * 180.0 / M_PI);
}

float channelVertical(ztChannel *chan)
{
    float h = 0, v = 0;
    ztGetChanFOV(chan, &h, &v);
    return v;
}

// Runs `body` on a connection of another client, then closes it.
template <class F>
void asAnotherClient(F body)
{
    Display *other = XOpenDisplay(NULL);
    ASSERT_NE(other, nullptr);
    body(other);
    XSync(other, False);
    XCloseDisplay(other);
}

// Frames until the window's open state is `open` (at most `most`).
bool framesUntil(ztPipeWindow *pw, bool open, int most = 20)
{
    for (int i = 0; i < most; i++) {
        if ((ztIsPWinOpen(pw) > 0) == open)
            return true;
        ztFrame();
    }
    return (ztIsPWinOpen(pw) > 0) == open;
}

// Frames until the window's queued events are all taken.
void settle()
{
    Display *dsp = ztGetPipe(0)->zt_getAppWSConnection();
    for (int i = 0; i < 20; i++) {
        XSync(dsp, False);
        if (XEventsQueued(dsp, QueuedAlready) == 0)
            break;
        ztFrame();
    }
}

} // namespace

// Resized by another client, the window's channel takes the new aspect
// in the next frame; destroyed by another client, or closed through the
// window-manager protocol, the pipe window closes, frames go on, and it
// opens again on request. Nothing ends the process.
TEST(FrameEvents, WindowResizedDestroyedAndClosedFromOutside)
{
    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinName(pw, "frame events");
    ztPWinOriginSize(pw, 0, 0, 200, 100);
    ztChannel *chan = ztNewChan(pipe);
    ztAddChan(pw, chan);
    ztChanFOV(chan, 45, -1);
    ztChanScene(chan, frametest::litScene({{-1, -1, 1, 1, 0}}));
    ztConfigPWin(pw);
    zttest::NotifyCapture notes(ZT_NFY_WARN);

    ASSERT_TRUE(framesUntil(pw, true));
    // The pass takes one event of the window a frame: the events of its
    // opening are taken by the frames that follow.
    settle();
    EXPECT_NEAR(channelVertical(chan), verticalFOV(200, 100), 1e-3);

    struct Step {
        const char *name;
        const char *how; // "resize", "destroy", "delete"
    } steps[] = {
        {"resized by xdotool", "resize"},
        {"destroyed by another client", "destroy"},
        {"closed through WM_DELETE_WINDOW", "delete"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        settle();
        const unsigned long id = ztGetPWinWSWindow(pw);
        ASSERT_NE(id, 0u);
        const std::string how = s.how;
        if (how == "resize") {
            zttest::run("xdotool windowsize " + std::to_string(id) + " 120 160");
            ztFrame();
            EXPECT_NEAR(channelVertical(chan), verticalFOV(120, 160), 1e-3);
            int w = 0, h = 0;
            ztGetPWinSize(pw, &w, &h);
            EXPECT_EQ(w, 120);
            EXPECT_EQ(h, 160);
            continue;
        }
        asAnotherClient([&](Display *other) {
            if (how == "destroy") {
                XDestroyWindow(other, id);
                return;
            }
            XEvent ev = {};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = id;
            ev.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = (long)XInternAtom(other, "WM_DELETE_WINDOW", False);
            ev.xclient.data.l[1] = CurrentTime;
            XSendEvent(other, id, False, NoEventMask, &ev);
        });
        ASSERT_TRUE(framesUntil(pw, false));
        if (how == "delete") {
            EXPECT_EQ(zttest::mapState(id), "IsUnMapped");
        }
        // Frames go on without the window.
        for (int i = 0; i < 3; i++)
            ztFrame();
        EXPECT_FALSE(ztIsPWinOpen(pw));
        ztOpenPWin(pw);
        ASSERT_TRUE(framesUntil(pw, true));
        ztFrame();
        const unsigned long again = ztGetPWinWSWindow(pw);
        ASSERT_NE(again, 0u);
        EXPECT_EQ(zttest::mapState(again), "IsViewable");
    }
    EXPECT_EQ(notes.count(ZT_NFY_FATAL), 0u);
}

// An application child that ends is reported once, and the application
// still collects its exit status.
TEST(FrameEvents, EndedChildIsReportedOnceAndKeepsItsStatus)
{
    frametest::startLibrary();
    zttest::NotifyCapture notes;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(7);
    const std::string report = "Caught SIGCHLD of process with pid " + std::to_string(child) + "\n";
    size_t reports = 0;
    for (int i = 0; i < 2000 && reports == 0; i++) { // ten seconds and more
        ztFrame();
        reports = 0;
        for (const auto &m : notes.messages())
            reports += m.text == report;
        if (reports == 0)
            usleep(5000);
    }
    for (int i = 0; i < 5; i++)
        ztFrame();
    reports = 0;
    for (const auto &m : notes.messages())
        reports += m.text == report;
    EXPECT_EQ(reports, 1u);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}
