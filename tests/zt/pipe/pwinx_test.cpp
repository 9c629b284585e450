// Pipe windows against a real X server: their requests served frame by
// frame, what xwininfo and xprop report of their X windows, what another
// client does to those windows (destroys, moves, resizes them), the
// default window of the first frame, and that open/close cycles leave
// nothing behind.
#include <gtest/gtest.h>

#include <zt.h>

#include "glxcontexts.h"
#include "pwinframe.h"
#include "support/notifycapture.h"
#include "xtools.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <functional>
#include <memory>
#include <regex>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

using zttest::NotifyCapture;

namespace {

typedef std::vector<std::string> Lines;

std::string uniqueName(const char *what)
{
    return std::string("zt-") + what + "-" + std::to_string(getpid());
}

// What xwininfo reports of a window: name, upper-left corner, size, map
// state.
struct XView {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
    std::string map;
};

XView xview(unsigned long id)
{
    XView v;
    const std::string s = zttest::xwininfo(id);
    std::smatch m;
    if (std::regex_search(s, m, std::regex("Window id: 0x[0-9a-f]+ \"([^\"]*)\"")))
        v.name = m[1];
    v.x = zttest::xwininfoField(id, "Absolute upper-left X");
    v.y = zttest::xwininfoField(id, "Absolute upper-left Y");
    v.w = zttest::xwininfoField(id, "Width");
    v.h = zttest::xwininfoField(id, "Height");
    v.map = zttest::mapState(id);
    return v;
}

// The window's origin as the pipe window gives it (lower-left, from the
// bottom of the screen) against xwininfo's upper-left corner.
void expectGeometry(ztPipeWindow *pw, const XView &v, const std::string &what)
{
    int x = -1, y = -1, w = -1, h = -1;
    ztGetPWinOrigin(pw, &x, &y);
    ztGetPWinSize(pw, &w, &h);
    const int screenHeight = DisplayHeight(ztCurXDisplay, 0);
    EXPECT_EQ(x, v.x) << what;
    EXPECT_EQ(y, screenHeight - v.y - v.h) << what;
    EXPECT_EQ(w, v.w) << what;
    EXPECT_EQ(h, v.h) << what;
    int cw = -1, ch = -1;
    pw->zt_getSize(&cw, &ch);
    EXPECT_EQ(cw, v.w) << what << " (the size channels read)";
    EXPECT_EQ(ch, v.h) << what << " (the size channels read)";
}

bool atomExists(Display *dsp, const char *name) { return XInternAtom(dsp, name, True) != None; }

int configCalls = 0;

void countingConfig(ztPipeWindow *pw)
{
    configCalls++;
    ztPipeWindow::dftInitFunc(pw);
}

} // namespace

// The requests of one window, row after row: configure requests wait for
// the draw stage, one a frame; open and close act at once; what X reports
// of the window follows.
TEST(PipeWindowX, RequestsOpenCloseAndConfigure)
{
    zttest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ASSERT_NE(pw, nullptr);
    const std::string name = uniqueName("requests");
    ztPWinName(pw, name.c_str());
    ztPWinOriginSize(pw, 40, 50, 120, 90);
    ztPWinConfigFunc(pw, countingConfig);
    ASSERT_EQ(ztGetPWinConfigFunc(pw), countingConfig);

    unsigned long xwin = 0;
    const struct {
        const char *what;
        std::function<void()> before; // the application's calls
        int frames;                   // frames run after them
        int calls;                    // configuration functions called in them
        int open;                     // ztIsPWinOpen afterwards
        const char *map;              // the X window's map state ("" none yet)
    } rows[] = {
        {"a new window", [] {}, 1, 0, 0, ""},
        {"two configures in one frame",
         [=] {
             ztConfigPWin(pw);
             ztConfigPWin(pw);
             EXPECT_EQ(ztIsPWinOpen(pw), 0) << "before its frame";
         },
         1, 1, 1, "IsViewable"},
        {"a third configure, in the next frame", [=] { ztConfigPWin(pw); }, 1, 1, 1,
         "IsViewable"},
        {"no request", [] {}, 2, 0, 1, "IsViewable"},
        {"close", [=] { ztClosePWin(pw); }, 1, 0, 0, "IsUnMapped"},
        {"close of a closed window", [=] { ztClosePWin(pw); }, 1, 0, 0, "IsUnMapped"},
        {"open, at once",
         [=] {
             ztOpenPWin(pw);
             EXPECT_EQ(ztIsPWinOpen(pw), 1) << "before any frame";
         },
         1, 0, 1, "IsViewable"},
        {"open of an open window", [=] { ztOpenPWin(pw); }, 1, 0, 1, "IsViewable"},
        {"close of the GL side, keeping the X window", [=] { ztClosePWinGL(pw); }, 1, 0, 0,
         "IsViewable"},
        {"open after closing the GL side", [=] { ztOpenPWin(pw); }, 1, 0, 1, "IsViewable"},
        {"a configuration function that does not open",
         [=] {
             ztClosePWin(pw);
             ztPWinConfigFunc(pw, [](ztPipeWindow *) { configCalls++; });
             ztConfigPWin(pw);
         },
         1, 1, 0, "IsUnMapped"},
        {"configure without a configuration function",
         [=] {
             ztPWinConfigFunc(pw, NULL);
             ztConfigPWin(pw);
         },
         1, 0, 1, "IsViewable"},
    };
    for (const auto &r : rows) {
        NotifyCapture cap(ZT_NFY_WARN);
        const int calls = configCalls;
        r.before();
        for (int i = 0; i < r.frames; i++)
            zttest::frame(pipe);
        zttest::settle(pipe);
        EXPECT_EQ(configCalls - calls, r.calls) << r.what;
        EXPECT_EQ(ztIsPWinOpen(pw), r.open) << r.what;
        EXPECT_EQ(pw->zt_isOpen(), r.open) << r.what;
        EXPECT_EQ(cap.lines(), Lines{}) << r.what;
        const unsigned long now = ztGetPWinWSWindow(pw);
        if (r.open || (xwin && strcmp(r.map, "IsViewable") == 0)) {
            ASSERT_NE(now, 0ul) << r.what;
            if (xwin) {
                EXPECT_EQ(now, xwin) << r.what << ": a reopened window keeps its X window";
            }
            xwin = now;
        } else {
            EXPECT_EQ(now, 0ul) << r.what;
        }
        if (xwin == 0) {
            EXPECT_STREQ(r.map, "") << r.what;
            continue;
        }
        const XView v = xview(xwin);
        EXPECT_EQ(v.map, r.map) << r.what;
        EXPECT_EQ(v.name, name) << r.what;
        if (r.open) {
            EXPECT_EQ(v.w, 120) << r.what;
            EXPECT_EQ(v.h, 90) << r.what;
            expectGeometry(pw, v, r.what);
        }
    }

    // An open that fails leaves the window closed; the next one opens it.
    ztPipeWindow *failing = ztNewPWin(pipe);
    ztPWinOriginSize(failing, 0, 0, 32, 32);
    ztPWinType(failing, ZTWIN_TYPE_PBUFFER);
    {
        NotifyCapture quiet(ZT_NFY_FATAL);
        ztOpenPWin(failing);
    }
    zttest::settle(pipe);
    EXPECT_EQ(ztIsPWinOpen(failing), 0);
    EXPECT_EQ(failing->zt_isOpen(), 0);
    ztPWinType(failing, ZTWIN_TYPE_X);
    ztOpenPWin(failing);
    zttest::settle(pipe);
    EXPECT_EQ(ztIsPWinOpen(failing), 1);
    ASSERT_NE(ztGetPWinWSWindow(failing), 0ul);
    EXPECT_EQ(zttest::mapState(ztGetPWinWSWindow(failing)), "IsViewable");
}

// The window-manager delete protocol is set on a pipe window's X window
// once the server knows the atoms it needs: a server without a window
// manager may know neither.
TEST(PipeWindowX, DeleteProtocolWhenTheAtomsExist)
{
    zttest::PrivateServer server("-screen 0 320x240x24");
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.name().c_str(), 1);
    zttest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    Display *other = XOpenDisplay(server.name().c_str());
    ASSERT_NE(other, nullptr);
    ASSERT_FALSE(atomExists(other, "WM_DELETE_WINDOW")) << "a fresh server";

    ztPipeWindow *first = ztNewPWin(pipe);
    ztPWinOriginSize(first, 0, 0, 32, 32);
    ztOpenPWin(first);
    zttest::settle(pipe);
    ASSERT_EQ(ztIsPWinOpen(first), 1);
    EXPECT_FALSE(atomExists(other, "WM_DELETE_WINDOW")) << "made by the pipe window";
    EXPECT_EQ(zttest::xprop(ztGetPWinWSWindow(first), "WM_PROTOCOLS").find("WM_DELETE_WINDOW"),
              std::string::npos);

    // A window manager makes them; the next window to set up its X window
    // gets the protocol.
    XInternAtom(other, "WM_PROTOCOLS", False);
    XInternAtom(other, "WM_DELETE_WINDOW", False);
    XSync(other, False);
    ztPipeWindow *second = ztNewPWin(pipe);
    ztPWinOriginSize(second, 40, 0, 32, 32);
    ztOpenPWin(second);
    zttest::settle(pipe);
    ASSERT_EQ(ztIsPWinOpen(second), 1);
    EXPECT_NE(zttest::xprop(ztGetPWinWSWindow(second), "WM_PROTOCOLS").find("WM_DELETE_WINDOW"),
              std::string::npos);
    XCloseDisplay(other);
}

// Another client destroys, moves and resizes a pipe window's X window: the
// window follows, counts as closed once its X window is gone, opens again,
// and no X error ends the process.
TEST(PipeWindowX, WhatAnotherClientDoesToTheWindow)
{
    zttest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    Display *other = XOpenDisplay(NULL);
    ASSERT_NE(other, nullptr);
    ztPipeWindow *pw = ztNewPWin(pipe);
    const std::string name = uniqueName("outside");
    ztPWinName(pw, name.c_str());
    ztPWinOriginSize(pw, 10, 20, 100, 80);
    ztOpenPWin(pw);
    zttest::settle(pipe);
    ASSERT_EQ(ztIsPWinOpen(pw), 1);

    auto destroyed = [&](const char *what) {
        NotifyCapture cap(ZT_NFY_WARN);
        const unsigned long xwin = ztGetPWinWSWindow(pw);
        ASSERT_NE(xwin, 0ul) << what;
        XDestroyWindow(other, xwin);
        XSync(other, False);
        zttest::settle(pipe);
        EXPECT_EQ(ztIsPWinOpen(pw), 0) << what;
        EXPECT_EQ(pw->zt_isOpen(), 0) << what;
        EXPECT_EQ(ztGetPWinWSWindow(pw), 0ul) << what;
        int w = 0, h = 0;
        pw->zt_getSize(&w, &h);
        EXPECT_EQ(w, -1) << what;
        EXPECT_EQ(h, -1) << what;
        EXPECT_EQ(cap.lines(), Lines{}) << what;
    };
    auto reopened = [&](const char *what) {
        NotifyCapture cap(ZT_NFY_WARN);
        zttest::settle(pipe);
        ASSERT_EQ(ztIsPWinOpen(pw), 1) << what;
        const unsigned long xwin = ztGetPWinWSWindow(pw);
        ASSERT_NE(xwin, 0ul) << what;
        const XView v = xview(xwin);
        EXPECT_EQ(v.name, name) << what;
        EXPECT_EQ(v.map, "IsViewable") << what;
        EXPECT_EQ(cap.lines(), Lines{}) << what;
    };

    // Moved and resized.
    const struct {
        int x, y, w, h;
    } moves[] = {{200, 100, 150, 60}, {0, 0, 64, 64}, {333, 222, 100, 80}};
    for (const auto &m : moves) {
        const std::string what = "moved to " + std::to_string(m.x) + "," + std::to_string(m.y);
        XMoveResizeWindow(other, ztGetPWinWSWindow(pw), m.x, m.y, (unsigned)m.w, (unsigned)m.h);
        XSync(other, False);
        zttest::settle(pipe);
        const XView v = xview(ztGetPWinWSWindow(pw));
        EXPECT_EQ(v.x, m.x) << what;
        EXPECT_EQ(v.w, m.w) << what;
        expectGeometry(pw, v, what);
    }

    destroyed("destroyed");
    ztOpenPWin(pw);
    reopened("opened after its destruction");

    destroyed("destroyed again");
    ztClosePWin(pw);
    ztOpenPWin(pw);
    reopened("closed and opened after its destruction");

    // A destruction that another client sends as an event is not believed.
    {
        XEvent ev = {};
        ev.xdestroywindow.type = DestroyNotify;
        ev.xdestroywindow.event = ztGetPWinWSWindow(pw);
        ev.xdestroywindow.window = ztGetPWinWSWindow(pw);
        XSendEvent(other, ztGetPWinWSWindow(pw), False, StructureNotifyMask, &ev);
        XSync(other, False);
        zttest::settle(pipe);
        EXPECT_EQ(ztIsPWinOpen(pw), 1) << "a sent DestroyNotify";
    }

    // Destroyed while the draw stage goes on using it: the X errors of the
    // swap and the geometry read are reported and close the window.
    {
        NotifyCapture cap(ZT_NFY_WARN);
        XDestroyWindow(other, ztGetPWinWSWindow(pw));
        XSync(other, False);
        ztSelectPWin(pw);
        ztSwapPWinBuffers(pw);
        pw->zt_orgSizeEvent();
        pw->zt_updateWindow();
        XSync(ztCurXDisplay, False);
        zttest::settle(pipe);
        EXPECT_EQ(ztIsPWinOpen(pw), 0);
        EXPECT_EQ(ztGetPWinWSWindow(pw), 0ul);
        const Lines lines = cap.lines();
        ASSERT_FALSE(lines.empty());
        for (const std::string &l : lines)
            EXPECT_NE(l.find("The window is closed."), std::string::npos) << l;
    }
    ztOpenPWin(pw);
    reopened("opened after X errors");
    XCloseDisplay(other);
}

// A pipe without windows gets one on its first frame: "Ondra Zentro", the
// size of its screen, open once its configure request is served.
TEST(PipeWindowX, TheDefaultWindowOfTheFirstFrame)
{
    zttest::PrivateServer server("-screen 0 320x240x24");
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.name().c_str(), 1);
    zttest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ASSERT_EQ(ztGetPipeNumPWins(pipe), 0);
    pipe->zt_appInit();
    ASSERT_EQ(ztGetPipeNumPWins(pipe), 1);
    ztPipeWindow *pw = ztGetPipePWin(pipe, 0);
    EXPECT_STREQ(ztGetPWinName(pw), "Ondra Zentro");
    EXPECT_EQ(ztIsPWinOpen(pw), 0) << "until its request is served";
    zttest::settle(pipe);
    ASSERT_EQ(ztIsPWinOpen(pw), 1);
    EXPECT_EQ(pipe->zt_getAppWSConnection(), ztCurXDisplay);

    const std::string tree = zttest::run("xwininfo -root -children 2>&1");
    size_t n = 0;
    for (size_t at = 0; (at = tree.find("\"Ondra Zentro\"", at)) != std::string::npos; at++)
        n++;
    EXPECT_EQ(n, 1u) << tree;
    const XView v = xview(ztGetPWinWSWindow(pw));
    EXPECT_EQ(v.map, "IsViewable");
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.w, 320);
    EXPECT_EQ(v.h, 240);
    expectGeometry(pw, v, "full screen");

    // A pipe that has a window gets no other one.
    pipe->zt_appInit();
    EXPECT_EQ(ztGetPipeNumPWins(pipe), 1);
}

// A hundred open/close cycles of a pipe window leave no X window or GL
// context behind.
TEST(PipeWindowX, AHundredOpenCloseCyclesLeaveNothingBehind)
{
    zttest::PrivateServer server("-screen 0 320x240x24");
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.name().c_str(), 1);
    zttest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *kept = ztNewPWin(pipe);
    ztPWinOriginSize(kept, 0, 0, 32, 32);
    ztOpenPWin(kept);
    zttest::settle(pipe);
    ztClosePWin(kept);
    zttest::settle(pipe);
    const int contexts = zttest::liveGLXContexts();
    const int windows = zttest::countTreeWindows("0x");
    for (int i = 0; i < 100; i++) {
        ztOpenPWin(kept);
        zttest::frame(pipe);
        ASSERT_EQ(ztIsPWinOpen(kept), 1) << "cycle " << i;
        ASSERT_EQ(zttest::liveGLXContexts(), contexts + 1) << "cycle " << i;
        ztClosePWin(kept);
        zttest::frame(pipe);
        ASSERT_EQ(ztIsPWinOpen(kept), 0) << "cycle " << i;
    }
    EXPECT_EQ(zttest::liveGLXContexts(), contexts);
    EXPECT_EQ(zttest::countTreeWindows("0x"), windows);
}
