// A program resizes or moves one of its open pipe windows (or closes it,
// sizes it and opens it again), or another X client does: within a few
// frames the X window, the window's size and origin and what its channel
// draws are those of a window made at that place and size, alone or
// beside two others.
#include <gtest/gtest.h>

#include "frametest.h"
#include "multiwin.h"
#include "support/notifycapture.h"
#include "xtools.h"

#include <X11/Xlib.h>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace {

// Where a changed window goes (lower-left origin, clear of the rig's row
// of windows along the bottom of the screen), and its new size, of
// another shape than the rig's 64 x 48.
const int kX = 400, kY = 300, kW = 120, kH = 72;

// A channel whose frustum follows its window's shape: a horizontal field
// of view, the vertical one from the window's aspect.
void followingView(ztChannel *chan)
{
    ztChanNearFar(chan, 1, 100);
    ztChanFOV(chan, 50, -1);
    ztVec3 xyz(0, -10, 0), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);
}

ztScene *testScene()
{
    return frametest::litScene({{-4, -3, 0, 3, 0}, {0.5f, -3, 4, 1, 3}});
}

// The picture of one window alone at w x h, after a few frames.
std::vector<uint32_t> aloneAt(ztScene *scene, int w, int h)
{
    multiwin::Rig rig(multiwin::kAlone, scene, w, h, followingView);
    rig.frames(3);
    return rig.pixels(0);
}

// The picture of a window alone at each size, made once.
class Pictures
{
public:
    explicit Pictures(ztScene *scene) : scene(scene) {}
    const std::vector<uint32_t> &operator()(int w, int h)
    {
        auto it = made.find({w, h});
        if (it == made.end())
            it = made.emplace(std::make_pair(w, h), aloneAt(scene, w, h)).first;
        return it->second;
    }

private:
    ztScene *scene;
    std::map<std::pair<int, int>, std::vector<uint32_t>> made;
};

struct Geometry {
    int x, y, w, h;
};

// Where X has the window's X window, with a lower-left origin.
Geometry xGeometry(ztPipeWindow *pw)
{
    XSync(ztCurXDisplay, False);
    const unsigned long id = ztGetPWinWSWindow(pw);
    Geometry g;
    g.w = zttest::xwininfoField(id, "Width");
    g.h = zttest::xwininfoField(id, "Height");
    g.x = zttest::xwininfoField(id, "Absolute upper-left X");
    g.y = DisplayHeight(ztCurXDisplay, 0) - zttest::xwininfoField(id, "Absolute upper-left Y") - g.h;
    return g;
}

void expectGeometry(ztPipeWindow *pw, const Geometry &want, const std::string &what)
{
    const Geometry x = xGeometry(pw);
    EXPECT_EQ(x.x, want.x) << what << ": X window";
    EXPECT_EQ(x.y, want.y) << what << ": X window";
    EXPECT_EQ(x.w, want.w) << what << ": X window";
    EXPECT_EQ(x.h, want.h) << what << ": X window";
    int ox = -1, oy = -1, w = -1, h = -1, cw = -1, ch = -1;
    ztGetPWinOrigin(pw, &ox, &oy);
    ztGetPWinSize(pw, &w, &h);
    pw->zt_getSize(&cw, &ch);
    EXPECT_EQ(ox, want.x) << what << ": ztGetPWinOrigin";
    EXPECT_EQ(oy, want.y) << what << ": ztGetPWinOrigin";
    EXPECT_EQ(w, want.w) << what << ": ztGetPWinSize";
    EXPECT_EQ(h, want.h) << what << ": ztGetPWinSize";
    EXPECT_EQ(cw, want.w) << what << ": the size its channels read";
    EXPECT_EQ(ch, want.h) << what << ": the size its channels read";
}

// One way of changing an open window, and where it leaves a window that
// was at `before`.
struct Change {
    const char *name;
    std::function<void(ztPipeWindow *)> apply;
    std::function<Geometry(const Geometry &before)> after;
};

// Moved and resized; only moved; only resized (the upper-left corner
// stays where X has it, so the lower-left origin moves by the height).
Geometry movedAndResized(const Geometry &) { return {kX, kY, kW, kH}; }
Geometry moved(const Geometry &g) { return {kX, kY, g.w, g.h}; }
Geometry resized(const Geometry &g) { return {g.x, g.y + g.h - kH, kW, kH}; }

} // namespace

TEST(MultiWindow, AResizedOrMovedWindowShowsWhatWasAsked)
{
    multiwin::startLibrary();
    ztScene *scene = testScene();
    ztRef(scene);
    Pictures pictureAt(scene);
    ASSERT_GT(multiwin::lit(pictureAt(kW, kH)), 1000) << "the quads are in view";

    Display *other = XOpenDisplay(NULL);
    ASSERT_NE(other, nullptr);
    const int screenW = DisplayWidth(other, 0), screenH = DisplayHeight(other, 0);
    const std::vector<Change> changes = {
        {"ztPWinOriginSize", [](ztPipeWindow *pw) { ztPWinOriginSize(pw, kX, kY, kW, kH); },
         movedAndResized},
        {"ztPWinSize", [](ztPipeWindow *pw) { ztPWinSize(pw, kW, kH); }, resized},
        {"ztPWinOriginSize and ztConfigPWin",
         [](ztPipeWindow *pw) {
             ztPWinOriginSize(pw, kX, kY, kW, kH);
             ztConfigPWin(pw);
         },
         movedAndResized},
        {"ztPWinOrigin", [](ztPipeWindow *pw) { ztPWinOrigin(pw, kX, kY); }, moved},
        {"ztPWinFullScreen", [](ztPipeWindow *pw) { ztPWinFullScreen(pw); },
         [=](const Geometry &) { return Geometry{0, 0, screenW, screenH}; }},
        {"closed, ztPWinSize, opened",
         [](ztPipeWindow *pw) {
             ztClosePWin(pw);
             ztFrame();
             ztPWinSize(pw, kW, kH);
             ztOpenPWin(pw);
         },
         resized},
        {"another X client's XMoveResizeWindow",
         [other](ztPipeWindow *pw) {
             const int top = DisplayHeight(other, 0) - kY - kH;
             XMoveResizeWindow(other, ztGetPWinWSWindow(pw), kX, top, kW, kH);
             XSync(other, False);
         },
         movedAndResized},
    };
    const multiwin::Setup setups[] = {multiwin::kAlone, multiwin::kSetups[1]};
    ASSERT_EQ(std::string(multiwin::kSetups[1].name), "three windows");
    for (const multiwin::Setup &s : setups)
        for (const Change &c : changes) {
            const std::string what = std::string(c.name) + ", " + s.name;
            multiwin::Rig rig(s, scene, 64, 48, followingView);
            rig.frames(2);
            const int last = rig.count() - 1;
            ztPipeWindow *pw = rig.window(last);
            Geometry before = {0, 0, 64, 48};
            ztGetPWinOrigin(pw, &before.x, &before.y);
            c.apply(pw);
            rig.frames(4);
            const Geometry want = c.after(before);
            expectGeometry(pw, want, what);
            EXPECT_EQ(multiwin::differing(rig.pixels(last), pictureAt(want.w, want.h)), 0)
                << what << ": the changed window's picture";
            for (int i = 0; i < last; i++)
                EXPECT_EQ(multiwin::differing(rig.pixels(i), pictureAt(64, 48)), 0)
                    << what << ": window " << i;
            multiwin::expectNoGLError(what);
        }
    XCloseDisplay(other);
}

// Under a window manager, which takes a top-level window's moves and
// resizes and carries them out later, as its own process: the window
// still takes the size asked (by the program or another client) once the
// manager has done so, and keeps it, and the origin given is where X has
// the window (inside the manager's frame).
TEST(MultiWindow, UnderAWindowManagerAResizedWindowTakesItsSize)
{
    static std::unique_ptr<zttest::PrivateServer> server(
        new zttest::PrivateServer("-screen 0 1024x768x24"));
    ASSERT_TRUE(server->ok());
    setenv("DISPLAY", server->name().c_str(), 1);
    static std::unique_ptr<zttest::WindowManager> wm(new zttest::WindowManager());
    if (!wm->ok())
        GTEST_SKIP() << "openbox is not installed (scripts/setup.sh installs it)";
    multiwin::startLibrary();
    ztScene *scene = testScene();
    ztRef(scene);
    Display *other = XOpenDisplay(NULL);
    ASSERT_NE(other, nullptr);

    // Frames until `done` (waiting up to twenty seconds for the manager),
    // then a few more.
    auto framesUntil = [](multiwin::Rig &rig, const std::function<bool()> &done) {
        for (int i = 0; i < 400 && !done(); i++) {
            rig.frames(1);
            usleep(50000);
        }
        rig.frames(4);
    };
    auto framed = [other](ztPipeWindow *pw) {
        Window root, parent = 0, *kids = NULL;
        unsigned int n = 0;
        XQueryTree(other, ztGetPWinWSWindow(pw), &root, &parent, &kids, &n);
        if (kids)
            XFree(kids);
        return parent != 0 && parent != root;
    };
    auto sized = [](ztPipeWindow *pw) {
        const Geometry x = xGeometry(pw);
        int w = 0, h = 0;
        ztGetPWinSize(pw, &w, &h);
        return x.w == kW && x.h == kH && w == kW && h == kH;
    };
    const std::vector<Change> changes = {
        {"ztPWinSize", [](ztPipeWindow *pw) { ztPWinSize(pw, kW, kH); }, resized},
        {"ztPWinOriginSize", [](ztPipeWindow *pw) { ztPWinOriginSize(pw, kX, kY, kW, kH); },
         movedAndResized},
        {"another X client's XResizeWindow",
         [other](ztPipeWindow *pw) {
             XResizeWindow(other, ztGetPWinWSWindow(pw), kW, kH);
             XSync(other, False);
         },
         resized},
    };
    for (const Change &c : changes) {
        multiwin::Rig rig(multiwin::kAlone, scene, 64, 48, followingView);
        ztPipeWindow *pw = rig.window(0);
        framesUntil(rig, [&] { return framed(pw); });
        ASSERT_TRUE(framed(pw)) << c.name << ": the manager frames the window";
        c.apply(pw);
        framesUntil(rig, [&] { return sized(pw); });
        const Geometry x = xGeometry(pw);
        expectGeometry(pw, {x.x, x.y, kW, kH}, c.name);
    }
    XCloseDisplay(other);
}

// Another X client moves or resizes an open window, and before the next
// frame the program asks for a size or place: what the program asked is
// where the window ends, also when it is the size or place the window had
// (which the window's record, not yet told of the other client's change,
// still holds), and a move made in the frame of an outside resize puts the
// lower-left corner where asked.
TEST(MultiWindow, ARequestAfterAnotherClientsChangeIsCarriedOut)
{
    multiwin::startLibrary();
    ztScene *scene = testScene();
    ztRef(scene);
    Pictures pictureAt(scene);
    Display *other = XOpenDisplay(NULL);
    ASSERT_NE(other, nullptr);
    // The other client's change, to a lower-left place (x < 0: stays where
    // it is) and a size.
    auto outside = [other](ztPipeWindow *pw, int x, int y, int w, int h) {
        const Window id = ztGetPWinWSWindow(pw);
        if (x < 0)
            XResizeWindow(other, id, (unsigned)w, (unsigned)h);
        else
            XMoveResizeWindow(other, id, x, DisplayHeight(other, 0) - y - h, (unsigned)w,
                              (unsigned)h);
        XSync(other, False);
    };
    const struct {
        const char *name;
        std::function<void(ztPipeWindow *, const Geometry &)> change;
        std::function<Geometry(const Geometry &before)> after;
    } cases[] = {
        {"resized by another client, ztPWinSize of the size it had",
         [&](ztPipeWindow *pw, const Geometry &) {
             outside(pw, -1, 0, kW, kH);
             ztPWinSize(pw, 64, 48);
         },
         [](const Geometry &g) { return g; }},
        {"resized by another client, ztPWinOriginSize of the place and size it had",
         [&](ztPipeWindow *pw, const Geometry &g) {
             outside(pw, -1, 0, kW, kH);
             ztPWinOriginSize(pw, g.x, g.y, 64, 48);
         },
         [](const Geometry &g) { return g; }},
        {"moved by another client, ztPWinOrigin of the place it had",
         [&](ztPipeWindow *pw, const Geometry &g) {
             outside(pw, kX, kY, g.w, g.h);
             ztPWinOrigin(pw, g.x, g.y);
         },
         [](const Geometry &g) { return g; }},
        {"resized by another client, ztPWinOrigin",
         [&](ztPipeWindow *pw, const Geometry &) {
             outside(pw, -1, 0, 64, 24);
             ztPWinOrigin(pw, kX, kY);
         },
         [](const Geometry &) { return Geometry{kX, kY, 64, 24}; }},
        {"resized by another client, ztPWinSize of another size",
         [&](ztPipeWindow *pw, const Geometry &) {
             outside(pw, -1, 0, 100, 30);
             ztPWinSize(pw, kW, kH);
         },
         resized},
    };
    for (const auto &c : cases) {
        multiwin::Rig rig(multiwin::kAlone, scene, 64, 48, followingView);
        rig.frames(2);
        ztPipeWindow *pw = rig.window(0);
        Geometry before = {0, 0, 64, 48};
        ztGetPWinOrigin(pw, &before.x, &before.y);
        c.change(pw, before);
        rig.frames(4);
        const Geometry want = c.after(before);
        expectGeometry(pw, want, c.name);
        EXPECT_EQ(multiwin::differing(rig.pixels(0), pictureAt(want.w, want.h)), 0)
            << c.name << ": the window's picture";
        multiwin::expectNoGLError(c.name);
    }
    XCloseDisplay(other);
}

// A size or place X's window geometry cannot hold, asked of an open pipe
// window, is refused with the window's warning: the window, its channel's
// viewport and what it draws stay as they were, and every frame returns.
TEST(MultiWindow, ASizeOrPlaceXCannotHoldIsRefused)
{
    multiwin::startLibrary();
    ztScene *scene = testScene();
    ztRef(scene);
    const std::vector<uint32_t> picture = aloneAt(scene, 64, 48);
    multiwin::Rig rig(multiwin::kAlone, scene, 64, 48, followingView);
    rig.frames(2);
    ztPipeWindow *pw = rig.window(0);
    Geometry before = {0, 0, 64, 48};
    ztGetPWinOrigin(pw, &before.x, &before.y);
    const struct {
        const char *name;
        std::function<void()> call;
        const char *warning;
    } cases[] = {
        {"ztPWinSize 65536 x 48", [=] { ztPWinSize(pw, 65536, 48); },
         "ztWindow::setSize() - Bad window size [65536, 48]"},
        {"ztPWinSize 100000 x 100000", [=] { ztPWinSize(pw, 100000, 100000); },
         "ztWindow::setSize() - Bad window size [100000, 100000]"},
        {"ztPWinSize INT_MAX x INT_MAX", [=] { ztPWinSize(pw, INT_MAX, INT_MAX); },
         "ztWindow::setSize() - Bad window size [2147483647, 2147483647]"},
        {"ztPWinSize 0 x 48", [=] { ztPWinSize(pw, 0, 48); },
         "ztWindow::setSize() - Bad window size [0, 48]"},
        {"ztPWinOriginSize 65536 x 48", [=] { ztPWinOriginSize(pw, 0, 0, 65536, 48); },
         "ztWindow::setOriginSize() - Bad window size [65536, 48]"},
        {"ztPWinOriginSize at (40000, -40000)",
         [=] { ztPWinOriginSize(pw, 40000, -40000, 64, 48); },
         "ztWindow::setOriginSize() - Bad window origin [40000, -40000]"},
        {"ztPWinOrigin (40000, -40000)", [=] { ztPWinOrigin(pw, 40000, -40000); },
         "ztWindow::setOrigin() - Bad window origin [40000, -40000]"},
        {"ztPWinOrigin (-32769, 0)", [=] { ztPWinOrigin(pw, -32769, 0); },
         "ztWindow::setOrigin() - Bad window origin [-32769, 0]"},
        // Lower-left origins whose upper-left y, the one X receives, does
        // not fit: far below the screen, and a window taller than X
        // places at an ordinary origin.
        {"ztPWinOrigin (10, -32768)", [=] { ztPWinOrigin(pw, 10, -32768); },
         "ztWindow::setOrigin() - Bad window origin [10, -32768]"},
        {"ztPWinOriginSize 64 x 40000 at (0, 100)",
         [=] { ztPWinOriginSize(pw, 0, 100, 64, 40000); },
         "ztWindow::setOriginSize() - Bad window origin [0, 100]"},
    };
    for (const auto &c : cases) {
        zttest::NotifyCapture cap(ZT_NFY_WARN);
        c.call();
        rig.frames(2);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"2/1 " + std::string(c.warning)})
            << c.name;
        expectGeometry(pw, before, c.name);
        int w = -1, h = -1;
        ztGetChanSize(rig.channel(0), &w, &h);
        EXPECT_EQ(w, 64) << c.name << ": the channel's size";
        EXPECT_EQ(h, 48) << c.name << ": the channel's size";
        EXPECT_EQ(multiwin::differing(rig.pixels(0), picture), 0) << c.name << ": the picture";
        multiwin::expectNoGLError(c.name);
    }

    // The lowest lower-left origin X holds (its upper-left y 32767) is
    // taken, and answered where X has the window.
    const int lowest = DisplayHeight(ztCurXDisplay, 0) - 48 - 32767;
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    ztPWinOrigin(pw, 10, lowest);
    rig.frames(2);
    EXPECT_TRUE(cap.lines().empty());
    expectGeometry(pw, {10, lowest, 64, 48}, "the lowest lower-left origin X holds");
}
