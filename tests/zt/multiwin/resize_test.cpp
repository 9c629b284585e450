// A program resizes or moves one of its open pipe windows (or closes it,
// sizes it and opens it again), or another X client does: within a few
// frames the X window, the window's size and origin and what its channel
// draws are those of a window made at that place and size, alone or
// beside two others.
#include <gtest/gtest.h>

#include "frametest.h"
#include "multiwin.h"
#include "xtools.h"

#include <X11/Xlib.h>
#include <functional>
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

// One way of changing an open window, and what it changes.
struct Change {
    const char *name;
    bool moves, sizes;
    std::function<void(ztPipeWindow *)> apply;
};

} // namespace

TEST(MultiWindow, AResizedOrMovedWindowShowsWhatWasAsked)
{
    multiwin::startLibrary();
    ztScene *scene = testScene();
    ztRef(scene);
    const std::vector<uint32_t> small = aloneAt(scene, 64, 48);
    const std::vector<uint32_t> large = aloneAt(scene, kW, kH);
    ASSERT_GT(multiwin::lit(large), 1000) << "the quads are in view";

    Display *other = XOpenDisplay(NULL);
    ASSERT_NE(other, nullptr);
    const std::vector<Change> changes = {
        {"ztPWinOriginSize", true, true,
         [](ztPipeWindow *pw) { ztPWinOriginSize(pw, kX, kY, kW, kH); }},
        {"ztPWinSize", false, true, [](ztPipeWindow *pw) { ztPWinSize(pw, kW, kH); }},
        {"ztPWinOriginSize and ztConfigPWin", true, true,
         [](ztPipeWindow *pw) {
             ztPWinOriginSize(pw, kX, kY, kW, kH);
             ztConfigPWin(pw);
         }},
        {"ztPWinOrigin", true, false, [](ztPipeWindow *pw) { ztPWinOrigin(pw, kX, kY); }},
        {"closed, ztPWinOriginSize, opened", true, true,
         [](ztPipeWindow *pw) {
             ztClosePWin(pw);
             ztFrame();
             ztPWinOriginSize(pw, kX, kY, kW, kH);
             ztOpenPWin(pw);
         }},
        {"another X client's XMoveResizeWindow", true, true,
         [other](ztPipeWindow *pw) {
             const int top = DisplayHeight(other, 0) - kY - kH;
             XMoveResizeWindow(other, ztGetPWinWSWindow(pw), kX, top, kW, kH);
             XSync(other, False);
         }},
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
            int x0 = 0, y0 = 0;
            ztGetPWinOrigin(pw, &x0, &y0);
            c.apply(pw);
            rig.frames(4);
            // A window only resized keeps its upper-left corner where X
            // has it, so its lower-left origin moves by the new height.
            const int y = c.moves ? kY : c.sizes ? y0 + 48 - kH : y0;
            expectGeometry(pw, {c.moves ? kX : x0, y, c.sizes ? kW : 64, c.sizes ? kH : 48},
                           what);
            EXPECT_EQ(multiwin::differing(rig.pixels(last), c.sizes ? large : small), 0)
                << what << ": the changed window's picture";
            for (int i = 0; i < last; i++)
                EXPECT_EQ(multiwin::differing(rig.pixels(i), small), 0)
                    << what << ": window " << i;
            multiwin::expectNoGLError(what);
        }
    XCloseDisplay(other);
}
