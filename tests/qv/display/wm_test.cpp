// Window paths that depend on a window manager, under a real one (openbox)
// on a private server: reparenting frames, decorations switched through
// the Motif hints, the delete protocol.
#include <gtest/gtest.h>

#include <qv.h>

#include "xtools.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <memory>
#include <stdlib.h>
#include <unistd.h>

namespace {

class UnderWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::unique_ptr<zttest::PrivateServer> server(
            new zttest::PrivateServer("-screen 0 800x600x24"));
        ASSERT_TRUE(server->ok());
        setenv("DISPLAY", server->name().c_str(), 1);
        static std::unique_ptr<zttest::WindowManager> wm(new zttest::WindowManager());
        if (!wm->ok())
            GTEST_SKIP() << "openbox is not installed (scripts/setup.sh installs it)";
        qvInit();
        dpy_ = ztGetCurWSConnection();
        ASSERT_NE(dpy_, nullptr);
    }

    // The frame extents the window manager reports (left, right, top,
    // bottom), waiting for it to act; all -1 when it never reports.
    std::vector<long> frameExtents(Window w, bool wantDecorated)
    {
        Atom a = XInternAtom(dpy_, "_NET_FRAME_EXTENTS", False);
        std::vector<long> e(4, -1);
        // Waits up to ten seconds: the window manager runs as its own
        // process, which a busy machine may keep waiting.
        for (int i = 0; i < 200; i++) {
            Atom type;
            int format;
            unsigned long n = 0, after;
            unsigned char *data = NULL;
            XSync(dpy_, False);
            if (XGetWindowProperty(dpy_, w, a, 0, 4, False, XA_CARDINAL, &type, &format, &n,
                                   &after, &data) == Success &&
                data && n == 4) {
                long *l = (long *)data;
                e.assign(l, l + 4);
                XFree(data);
                bool decorated = e[2] > 0;
                if (decorated == wantDecorated)
                    return e;
            } else if (data) {
                XFree(data);
            }
            usleep(50000);
        }
        return e;
    }

    Window parentOf(Window w)
    {
        Window root, parent, *kids = NULL;
        unsigned int n = 0;
        XQueryTree(dpy_, w, &root, &parent, &kids, &n);
        if (kids)
            XFree(kids);
        return parent;
    }

    Display *dpy_ = nullptr;
};

} // namespace

TEST_F(UnderWindowManager, FramedWindowReportsWhereItIsOnTheScreen)
{
    ztWindow *w = new ztWindow();
    w->setName("zt-wm-framed");
    w->setOriginSize(100, 50, 200, 150);
    w->open();
    ASSERT_TRUE(w->isOpen());
    std::vector<long> e = frameExtents(w->getWSWindow(), true);
    EXPECT_GT(e[2], 0) << "decorated: a title bar";
    EXPECT_NE(parentOf(w->getWSWindow()), RootWindow(dpy_, 0)) << "reparented into a frame";

    // The origin read back is where the window sits on the screen (lower
    // left origin), not its place inside the frame.
    int x, y, sw, sh;
    w->getCurOriginSize(&x, &y, &sw, &sh);
    int ax = zttest::xwininfoField(w->getWSWindow(), "Absolute upper-left X");
    int ay = zttest::xwininfoField(w->getWSWindow(), "Absolute upper-left Y");
    EXPECT_EQ(x, ax);
    EXPECT_EQ(y, 600 - ay - sh);
    EXPECT_EQ(sw, 200);
    EXPECT_EQ(sh, 150);
    int sx, sy;
    w->getCurScreenOriginSize(&sx, &sy, &sw, &sh);
    EXPECT_EQ(sx, ax);
    EXPECT_EQ(sy, 600 - ay - sh);

    // A move through select lands the window where asked, seen by X once
    // the window manager has placed its frame (up to ten seconds).
    w->setOrigin(300, 200);
    w->select();
    for (int i = 0; i < 100; i++) {
        XSync(dpy_, False);
        w->getCurOriginSize(&x, &y, &sw, &sh);
        if (x == zttest::xwininfoField(w->getWSWindow(), "Absolute upper-left X"))
            break;
        usleep(100000);
    }
    EXPECT_EQ(x, zttest::xwininfoField(w->getWSWindow(), "Absolute upper-left X"));
    qvDelete(w);
}

TEST_F(UnderWindowManager, DecorationFollowsBorderModeAndSize)
{
    ztWindow *plain = new ztWindow();
    plain->setName("zt-wm-noborder");
    plain->setMode(ZTWIN_NOBORDER, 1);
    plain->setOriginSize(10, 10, 120, 80);
    plain->open();
    ASSERT_TRUE(plain->isOpen());
    std::vector<long> e = frameExtents(plain->getWSWindow(), false);
    EXPECT_EQ(e, std::vector<long>({0, 0, 0, 0}));

    // Screen-wide: undecorated; a smaller size gives the border back.
    ztWindow *wide = new ztWindow();
    wide->setName("zt-wm-wide");
    wide->setOriginSize(0, 0, 800, 100);
    wide->open();
    ASSERT_TRUE(wide->isOpen());
    e = frameExtents(wide->getWSWindow(), false);
    EXPECT_EQ(e[2], 0);
    wide->setSize(300, 100);
    wide->select();
    e = frameExtents(wide->getWSWindow(), true);
    EXPECT_GT(e[2], 0);
    qvDelete(plain);
    qvDelete(wide);
}

TEST_F(UnderWindowManager, CloseRequestIsADeleteMessageInExitMode)
{
    ztWindow *w = new ztWindow();
    w->setName("zt-wm-exit");
    w->setMode(ZTWIN_EXIT, 1);
    w->setOriginSize(20, 20, 100, 100);
    w->open();
    ASSERT_TRUE(w->isOpen());
    frameExtents(w->getWSWindow(), true); // managed by now

    // Ask the window manager to close the window, as its close button does.
    Display *other = XOpenDisplay(NULL);
    ASSERT_NE(other, nullptr);
    XEvent req = {};
    req.xclient.type = ClientMessage;
    req.xclient.window = w->getWSWindow();
    req.xclient.message_type = XInternAtom(other, "_NET_CLOSE_WINDOW", False);
    req.xclient.format = 32;
    req.xclient.data.l[0] = CurrentTime;
    req.xclient.data.l[1] = 2;
    XSendEvent(other, RootWindow(other, 0), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &req);
    XSync(other, False);
    XCloseDisplay(other);

    Atom protocols = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    bool seen = false;
    for (int i = 0; i < 500 && !seen; i++) { // up to ten seconds
        XSync(dpy_, False);
        while (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == protocols &&
                (Atom)ev.xclient.data.l[0] == del)
                seen = true;
        }
        usleep(20000);
    }
    EXPECT_TRUE(seen);
    // The program goes on: the window still works.
    EXPECT_EQ(w->select(), w);
    qvDelete(w);
}
