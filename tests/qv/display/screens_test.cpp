// Screens of a display with two of them (a private server): screen
// numbers in display names, clamping, connections for a screen, and
// windows of different screens.
#include <gtest/gtest.h>

#include <qv.h>

#include "support/notifycapture.h"
#include "xtools.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <memory>
#include <stdlib.h>

using zttest::NotifyCapture;

namespace {

// The server is a function-local static: the first SetUp() starts it, and later tests of the same
// process reuse it along with the library's state.
class TwoScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::unique_ptr<zttest::PrivateServer> server(
            new zttest::PrivateServer("-screen 0 320x240x24 -screen 1 200x100x24"));
        server_ = server.get();
        ASSERT_TRUE(server_->ok());
        // DISPLAY is set before qvInit() and the first connection, so that a connection without a
        // name reaches the private server.
        setenv("DISPLAY", server_->name().c_str(), 1);
        qvInit();
        ASSERT_NE(ztGetCurWSConnection(), nullptr);
        ASSERT_EQ(ScreenCount(ztCurXDisplay), 2);
    }
    // The server lives until the process ends, as the connection to it
    // does.
    zttest::PrivateServer *server_ = nullptr;
};

} // namespace

TEST_F(TwoScreens, ConnectionNamesClampTheScreen)
{
    NotifyCapture cap;
    ztWindow *w = new ztWindow();
    // Screens are numbered from 0, so with two of them 5 comes down to 2 - 1 = 1, in the stored
    // name as well.
    std::string name = server_->name() + ".5";
    w->setWSConnectionName(name.c_str());
    EXPECT_STREQ(w->getWSConnectionName(), (server_->name() + ".1").c_str());
    EXPECT_EQ(w->getScreen(), 1);
    EXPECT_TRUE(cap.has("ztWindow::setWSConnectionName - selected screen 5 istoo high - "
                        "clamping to max 1"));
    // A name without a screen suffix takes back the earlier choice: the screen is -1, unset.
    w->setWSConnectionName(server_->name().c_str());
    EXPECT_EQ(w->getScreen(), -1);
    // The answer is the server's highest screen, not the screen 0 that the name asks for.
    EXPECT_EQ(_ztGetMaxWSConnectionScreen((server_->name() + ".0").c_str()), 1);

    cap.clear();
    w->setScreen(7);
    EXPECT_EQ(w->getScreen(), 1);
    EXPECT_TRUE(cap.has("ztWindow::setScreen() - screen 7 too high - using max screen 1"));

    // A window opened on screen 1 takes that screen's size.
    w->setWSConnectionName((server_->name() + ".1").c_str());
    w->setFullScreen();
    w->open();
    ASSERT_TRUE(w->isOpen());
    int sw, sh;
    w->getSize(&sw, &sh);
    EXPECT_EQ(sw, 200);
    EXPECT_EQ(sh, 100);
    XWindowAttributes wa;
    XGetWindowAttributes(ztCurXDisplay, w->getWSWindow(), &wa);
    EXPECT_EQ(XScreenNumberOfScreen(wa.screen), 1);
    qvDelete(w);
}

TEST_F(TwoScreens, OpenScreenClampsAndKeepsTheServer)
{
    NotifyCapture cap;
    Display *d = ztOpenScreen(5, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(cap.has("ztOpenScreen - screen 5 too high - using max screen 1"));
    EXPECT_EQ(std::string(DisplayString(d)), server_->name() + ".1");
    EXPECT_EQ(DefaultScreen(d), 1);
    EXPECT_EQ(ztCurXDisplay, d);
    int w, h;
    // Screen -1 stands for the current connection's default, now screen 1: 200 wide, not the 320
    // of screen 0.
    ztGetScreenSize(-1, &w, &h);
    EXPECT_EQ(w, 200);
    cap.clear();
    // Screen 2 is one past the last. The sizes are overwritten with 0, so the 200 from the call
    // before does not linger.
    ztGetScreenSize(2, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_TRUE(cap.contains("ztGetScreenSize() - bad screen 2"));
}

TEST_F(TwoScreens, WindowsOfDifferentScreensDoNotShare)
{
    NotifyCapture cap;
    ztWindow *a = new ztWindow();
    ztWindow *b = new ztWindow();
    a->setScreen(0);
    b->setScreen(1);
    // The refusal comes before a group is made: a still has none afterwards.
    EXPECT_EQ(a->attach(b), -1);
    EXPECT_TRUE(cap.has("ztWindow::attach: window screens don't match: 0 1"));
    EXPECT_EQ(a->getShareGroup(), nullptr);
    qvDelete(a);
    qvDelete(b);
}

TEST_F(TwoScreens, WindowsNamingTwoConnectionsReopenOnTheirOwn)
{
    // Two connection names (the two screens): each reopen finds the
    // connection its window opened on, current or not.
    ztWindow *a = new ztWindow();
    ztWindow *b = new ztWindow();
    a->setWSConnectionName((server_->name() + ".1").c_str());
    b->setWSConnectionName(server_->name().c_str());
    a->setOriginSize(0, 0, 16, 16);
    b->setOriginSize(0, 0, 16, 16);
    a->open();
    b->open();
    ASSERT_TRUE(a->isOpen() && b->isOpen());
    ztXDisplay *da = a->qv_getDisplay(), *db = b->qv_getDisplay();
    ASSERT_NE(da, db);
    for (int i = 0; i < 3; i++) {
        for (ztWindow *w : {a, b}) {
            w->close();
            w->open();
            ASSERT_TRUE(w->isOpen());
        }
        EXPECT_EQ(a->qv_getDisplay(), da);
        EXPECT_EQ(b->qv_getDisplay(), db);
        // b is reopened last in each round, so its connection is the current one here.
        EXPECT_EQ(ztCurXDisplay, db);
    }
    // The current connection is b's at this point, so selecting a has to bring back a's own
    // context and drawable across connections.
    a->select();
    EXPECT_EQ(glXGetCurrentContext(), a->getGLCxt());
    EXPECT_EQ(glXGetCurrentDrawable(), a->getWSDrawable());
    qvDelete(a);
    qvDelete(b);
}
