// Video channels: their answers with and without video channels and video
// resize in the graphics type, the output area on screens of three sizes
// (the test display, and two screens of a private server), the screen of
// an X window, modes, the current and real-time channels, binding and
// applying, the calligraphic channel of the screen's board, copying.
#include <gtest/gtest.h>

#include <qv.h>

#include "support/notifycapture.h"
#include "xtools.h"

#include <X11/Xlib.h>
#include <functional>
#include <math.h>
#include <memory>
#include <stdlib.h>
#include <string>

using zttest::NotifyCapture;

namespace {

// What the graphics type reports: video channels, video resize.
void features(int channels, int resize)
{
    ztFeature(ZTFTR_VIDEO_CHANNELS, channels);
    ztFeature(ZTFTR_VIDEO_RESIZE, resize);
}

class VChan : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("ZT_LPOINT_BOARD");
        qvInit();
        ASSERT_NE(ztGetCurWSConnection(), nullptr);
        W = DisplayWidth(ztCurXDisplay, 0);
        H = DisplayHeight(ztCurXDisplay, 0);
        _ztGetGlxType(); // the graphics type is determined now, not in a test
    }
    void TearDown() override { EXPECT_EQ(cap.count(ZT_NFY_FATAL), 0u); }
    NotifyCapture cap;
    int W = 0, H = 0;
};

// The output area of a channel on screen `screen` (W x H) through a
// sequence of settings, each checked against the size it must give; the
// scales, area scale and aspect follow from the size.
void sweepOutputArea(int screen, int W, int H)
{
    SCOPED_TRACE("screen " + std::to_string(screen) + " " + std::to_string(W) + "x" +
                 std::to_string(H));
    ztVideoChannel *v = ztNewVChan(NULL);
    v->setScreen(screen);
    auto part = [](float s, int size) { return (int)(s * (float)size); };
    struct Step {
        const char *what;
        std::function<void()> act;
        int w, h;
    };
    const Step steps[] = {
        {"a new channel", [] {}, W, H},
        {"setScale(0.5, 0.5)", [&] { v->setScale(0.5f, 0.5f); }, part(0.5f, W), part(0.5f, H)},
        {"setScale(0.1, 0.1), raised to the minimum", [&] { v->setScale(0.1f, 0.1f); },
         part(0.25f, W), part(0.25f, H)},
        {"setScale(2, 0.5), lowered to the maximum", [&] { v->setScale(2.0f, 0.5f); }, W,
         part(0.5f, H)},
        {"setScale(0, 1), refused", [&] { v->setScale(0.0f, 1.0f); }, W, part(0.5f, H)},
        {"setScale(1, NaN), refused", [&] { v->setScale(1.0f, NAN); }, W, part(0.5f, H)},
        {"setOutputSize(2W, 10), clamped", [&] { v->setOutputSize(2 * W, 10); }, W,
         part(0.25f, H)},
        {"setOutputSize(W/3, H/3)", [&] { v->setOutputSize(W / 3, H / 3); }, W / 3, H / 3},
        {"setAreaScale(0.25)", [&] { v->setAreaScale(0.25f); }, part(0.5f, W), part(0.5f, H)},
        {"setAreaScale(4), lowered to 1", [&] { v->setAreaScale(4.0f); }, W, H},
        {"setAreaScale(0.01), raised to 0.25", [&] { v->setAreaScale(0.01f); }, part(0.5f, W),
         part(0.5f, H)},
        {"setAreaScale(-1), refused", [&] { v->setAreaScale(-1.0f); }, part(0.5f, W),
         part(0.5f, H)},
        {"setFullRect()", [&] { v->setFullRect(); }, W, H},
        {"setScale(0.5, 0.5) then setMinScale(0.5, 0.5): limit 1, scale moved to it",
         [&] {
             v->setScale(0.5f, 0.5f);
             v->setMinScale(0.5f, 0.5f);
         },
         W, H},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        int w = -9, h = -9;
        float sx, sy;
        v->getOutputSize(&w, &h);
        v->getScale(&sx, &sy);
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
        EXPECT_EQ(sx, (float)s.w / (float)W);
        EXPECT_EQ(sy, (float)s.h / (float)H);
        EXPECT_EQ(v->getAreaScale(), ((float)s.w * (float)s.h) / ((float)W * (float)H));
        EXPECT_EQ(v->qv_getAspect(), (float)s.w / (float)s.h);
    }
    int x = -9, y = -9, cw = 0, ch = 0;
    v->getSize(&cw, &ch);
    EXPECT_EQ(cw, W);
    EXPECT_EQ(ch, H);
    v->getOrigin(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    v->setOutputOrigin(-5, 7);
    v->getOutputOrigin(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 7);
    x = y = -9;
    v->getScreenOutputOrigin(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    float mx, my;
    v->getMinScale(&mx, &my);
    EXPECT_EQ(mx, 1.0f);
    EXPECT_EQ(my, 1.0f);
    v->setMaxScale(0.5f, 2.0f);
    v->getMaxScale(&mx, &my);
    EXPECT_EQ(mx, 1.0f);
    EXPECT_EQ(my, 1.0f);
    qvDelete(v);
}

} // namespace

// Without video channels in the graphics type (this platform's answer)
// a channel keeps its constructed values and nothing changes its output.
TEST_F(VChan, WithoutVideoChannels)
{
    features(0, 0);
    EXPECT_EQ(ztGetNumScreenVChans(), -1);
    ztVideoChannel *v = ztNewVChan(NULL);
    float x, y;
    v->getScale(&x, &y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);
    v->getMinScale(&x, &y);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(y, 0.25f);
    v->getMaxScale(&x, &y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(v->getAreaScale(), 0.0f);
    EXPECT_EQ(v->getScreen(), 0);
    EXPECT_EQ(v->getId(), 0);
    EXPECT_EQ(v->isActive(), 0);
    EXPECT_EQ(v->isBound(), 0);
    EXPECT_EQ(v->getMode(ZTVCHAN_SYNC), 1);
    EXPECT_EQ(v->getMode(ZTVCHAN_AUTO_APPLY), 0);
    EXPECT_EQ(v->getCallig(), nullptr);
    ASSERT_NE(v->getInfo(), nullptr);
    EXPECT_EQ(*(uint32_t *)v->getInfo(), 0u);
    int w, h;
    v->getSize(&w, &h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(v->qv_updateChanInfo(), -1);

    v->setScale(0.5f, 0.5f);
    v->setOutputSize(10, 10);
    v->setAreaScale(0.25f);
    v->setFullRect();
    v->getScale(&x, &y);
    EXPECT_EQ(x, 1.0f);
    v->getOutputSize(&w, &h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(v->getAreaScale(), 0.0f);
    // The limits are no output setting: they are stored, as 1 on axes
    // without a size granularity.
    v->setMinScale(0.5f, 0.5f);
    v->getMinScale(&x, &y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);

    cap.clear();
    v->bind();
    EXPECT_TRUE(cap.has("ztVideoChannel::bind - do not have complete ztVideoChannel."));
    v->apply();
    EXPECT_TRUE(cap.has("ztVideoChannel::apply - do not have complete ztVideoChannel."));
    v->setId(-1);
    EXPECT_EQ(v->qv_updateChanInfo(), -1);
    EXPECT_TRUE(cap.has("ztVideoChannel::qv_updateChanInfo() - video channel Id still unknown - "
                        "can't get info"));
    v->setScreen(-1);
    EXPECT_EQ(v->qv_updateChanInfo(), -1);
    EXPECT_TRUE(cap.has("ztVideoChannel::qv_updateChanInfo() - screen is still unknown - can't "
                        "get info"));
    qvDelete(v);
}

// Video channels without video resize: the channel follows the screen,
// its output area stays the whole channel.
TEST_F(VChan, ChannelsWithoutResize)
{
    features(1, 0);
    cap.clear();
    EXPECT_EQ(ztGetNumScreenVChans(), 1);
    ASSERT_EQ(cap.messages().size(), 1u);
    EXPECT_EQ(cap.messages()[0].severity, ZT_NFY_WARN);
    EXPECT_EQ(cap.messages()[0].errorClass, ZT_NFY_PRINTONLY);
    EXPECT_EQ(cap.messages()[0].text.rfind("Linux: ztGetNumScreenVChans forced to return 1 "
                                           "[ztVideoChannel:", 0),
              0u);

    ztVideoChannel v;
    int w, h, x = -9, y = -9;
    v.getSize(&w, &h);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    v.setScale(0.5f, 0.5f);
    v.setOutputSize(10, 10);
    v.setAreaScale(0.25f);
    v.setOutputOrigin(3, 3);
    v.getOutputSize(&w, &h);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    EXPECT_EQ(v.getAreaScale(), 1.0f);
    v.getOutputOrigin(&x, &y); // not answered without video resize
    EXPECT_EQ(x, -9);
    EXPECT_EQ(y, -9);
    v.setMinScale(0.5f, 0.5f);
    float mx, my;
    v.getMinScale(&mx, &my);
    EXPECT_EQ(mx, 1.0f);
    EXPECT_EQ(my, 1.0f);
}

// With video resize, on the test display's screen.
TEST_F(VChan, OutputAreaOnTheTestScreen)
{
    features(1, 1);
    sweepOutputArea(0, W, H);
    if (W == 1280 && H == 1024) {
        ztVideoChannel v;
        v.setScale(0.5f, 0.5f);
        int w, h;
        v.getOutputSize(&w, &h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 512);
        EXPECT_EQ(v.getAreaScale(), 0.25f);
        EXPECT_EQ(v.qv_getAspect(), 1.25f);
        v.setScale(0.1f, 0.1f);
        v.getOutputSize(&w, &h);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 256);
    }
    // The same area over the same output changes nothing.
    ztVideoChannel v;
    v.setAreaScale(0.25f);
    v.qv_setModified(0);
    v.setAreaScale(0.25f);
    EXPECT_EQ(v.qv_getModified(), 0u);
    v.setAreaScale(0.5f);
    EXPECT_EQ(v.qv_getModified(), (unsigned)(ZTVCHAN_CHANGED | ZTVCHAN_DIRTY_SIZE));
}

// With video resize, on both screens of a private server of other sizes;
// an X window's screen becomes the channel's.
TEST(VChanTwoScreens, OutputAreaAndWindowScreens)
{
    // The server lives until the process ends, as the connection to it.
    static std::unique_ptr<zttest::PrivateServer> server(
        new zttest::PrivateServer("-screen 0 800x600x24 -screen 1 640x480x24"));
    ASSERT_TRUE(server->ok());
    setenv("DISPLAY", server->name().c_str(), 1);
    qvInit();
    ASSERT_NE(ztGetCurWSConnection(), nullptr);
    ASSERT_EQ(ScreenCount(ztCurXDisplay), 2);
    NotifyCapture cap;
    features(1, 1);
    sweepOutputArea(0, 800, 600);
    sweepOutputArea(1, 640, 480);

    Display *d = ztCurXDisplay;
    Window win = XCreateSimpleWindow(d, RootWindow(d, 1), 0, 0, 50, 40, 0, 0, 0);
    ztVideoChannel *v = ztNewVChan(NULL);
    v->setWSWindow(win);
    EXPECT_EQ(v->getWSWindow(), win);
    EXPECT_EQ(v->getScreen(), 1);
    int w, h;
    v->getSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // A window id the server does not know leaves the screen alone; the X
    // error is caught.
    v->setWSWindow(0x3fffff0);
    EXPECT_EQ(v->getScreen(), 1);
    // A screen the display does not have gives no channel information.
    v->setScreen(2);
    v->getSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_TRUE(v->qv_getDirty() & ZTVCHAN_DIRTY_INFO);
    // An output size set meanwhile is kept, and its scales are derived
    // once the screen is known.
    v->setOutputSize(320, 240);
    v->setScreen(1);
    v->getOutputSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    float sx, sy;
    v->getScale(&sx, &sy);
    EXPECT_EQ(sx, 0.5f);
    EXPECT_EQ(sy, 0.5f);
    EXPECT_EQ(v->getAreaScale(), 0.25f);
    EXPECT_EQ(cap.count(ZT_NFY_FATAL), 0u);
    qvDelete(v);
    XDestroyWindow(d, win);
    XSync(d, False);
}

TEST_F(VChan, ModesAndTheCurrentChannels)
{
    features(1, 1);
    ztVideoChannel *v = ztNewVChan(NULL);
    ztVideoChannel *other = ztNewVChan(NULL);
    const struct {
        int mode, on, sync, autoApply;
    } modes[] = {{ZTVCHAN_SYNC, 0, 0, 0}, {ZTVCHAN_AUTO_APPLY, 1, 0, 1},
                 {ZTVCHAN_SYNC, 1, 1, 1}, {ZTVCHAN_AUTO_APPLY, 0, 1, 0}};
    for (const auto &m : modes) {
        v->setMode(m.mode, m.on);
        EXPECT_EQ(v->getMode(ZTVCHAN_SYNC), m.sync);
        EXPECT_EQ(v->getMode(ZTVCHAN_AUTO_APPLY), m.autoApply);
        EXPECT_EQ(v->qv_isSyncOnField(), !m.sync);
    }
    cap.clear();
    v->setMode(2, 1);
    EXPECT_TRUE(cap.has("ztVideoChannel::setMode() - bad mode 2"));
    EXPECT_EQ(v->getMode(2), -1);
    EXPECT_TRUE(cap.has("ztVideoChannel::getMode() - - bad mode 2"));

    v->select();
    EXPECT_EQ(ztGetCurVChan(), v);
    EXPECT_EQ(ztCurRTVideoChannel, nullptr);
    v->setMode(ZTVCHAN_AUTO_APPLY, 1);
    EXPECT_EQ(ztCurRTVideoChannel, v);
    other->setMode(ZTVCHAN_AUTO_APPLY, 0); // not the current channel
    EXPECT_EQ(ztCurRTVideoChannel, v);
    other->setMode(ZTVCHAN_AUTO_APPLY, 1);
    other->select();
    EXPECT_EQ(ztCurVideoChannel, other);
    EXPECT_EQ(ztCurRTVideoChannel, other);
    qvDelete(other);
    EXPECT_EQ(ztCurVideoChannel, nullptr);
    EXPECT_EQ(ztCurRTVideoChannel, nullptr);
    v->select();
    EXPECT_EQ(ztCurRTVideoChannel, v);
    v->setMode(ZTVCHAN_AUTO_APPLY, 0);
    EXPECT_EQ(ztCurVideoChannel, v);
    EXPECT_EQ(ztCurRTVideoChannel, nullptr);
    qvDelete(v);
    EXPECT_EQ(ztCurVideoChannel, nullptr);
}

// Binding never takes here (no channel is active); applying clears what
// it can and binds when the id, window or screen changed.
TEST_F(VChan, BindAndApply)
{
    features(1, 1);
    ztVideoChannel v;
    v.setId(3);
    v.bind(); // no window: left alone
    EXPECT_EQ(v.qv_getDirty() & ZTVCHAN_DIRTY_ID, (unsigned)ZTVCHAN_DIRTY_ID);

    Display *d = ztCurXDisplay;
    Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 20, 20, 0, 0, 0);
    v.setWSWindow(win);
    v.qv_setModified(0);
    cap.clear();
    v.bind();
    EXPECT_TRUE(cap.has("ztVideoChannel::bind - bound to inactive channel 3."));
    EXPECT_EQ(v.isBound(), 0);
    EXPECT_EQ(v.qv_getDirty() & 0x7, 0u);
    EXPECT_EQ(v.qv_getModified(), (unsigned)(ZTVCHAN_CHANGED | ZTVCHAN_CHANGED_MODES));
    v.unbind(); // not bound: nothing
    EXPECT_EQ(v.qv_getDirty() & 0x7, 0u);

    // apply: a changed id binds again; a mode change is taken.
    v.setId(4);
    v.setMode(ZTVCHAN_SYNC, 0);
    cap.clear();
    v.apply();
    EXPECT_TRUE(cap.has("ztVideoChannel::bind - bound to inactive channel 4."));
    EXPECT_EQ(v.qv_getDirty() & (0x7 | ZTVCHAN_DIRTY_MODE | ZTVCHAN_DIRTY_INFO), 0u);
    // Output changes stay pending: the channel is never active.
    v.setScale(0.5f, 0.5f);
    v.apply();
    EXPECT_TRUE(v.qv_getDirty() & ZTVCHAN_DIRTY_SIZE);
    EXPECT_TRUE(v.qv_isDirty());

    // A screen the display lacks: the apply stops incomplete.
    v.setScreen(ScreenCount(d));
    cap.clear();
    v.apply();
    EXPECT_TRUE(cap.has("ztVideoChannel::apply - do not have complete ztVideoChannel."));
    v.setScreen(0);
    v.apply();
    EXPECT_EQ(v.qv_getDirty() & (ZTVCHAN_DIRTY_SCREEN | ZTVCHAN_DIRTY_INFO), 0u);
    XDestroyWindow(d, win);
}

// Selecting a window applies the current real-time channel when it has
// changes pending.
TEST_F(VChan, WindowSelectAppliesTheRealTimeChannel)
{
    features(1, 1);
    ztWindow *win = ztNewWin(NULL);
    win->setOriginSize(0, 0, 32, 32);
    win->open();
    ASSERT_TRUE(win->isOpen());
    ztVideoChannel *v = ztNewVChan(NULL);
    v->select();
    v->setMode(ZTVCHAN_SYNC, 0);
    ASSERT_TRUE(v->qv_getDirty() & ZTVCHAN_DIRTY_MODE);
    win->select();
    EXPECT_TRUE(v->qv_getDirty() & ZTVCHAN_DIRTY_MODE); // no automatic apply
    v->setMode(ZTVCHAN_AUTO_APPLY, 1);
    win->select();
    EXPECT_FALSE(v->qv_getDirty() & ZTVCHAN_DIRTY_MODE);

    // So does a geometry set drawn from a display list.
    static float point[3] = {0, 0, 0};
    ztGeoSet *gs = new ztGeoSet;
    gs->setPrimType(ZTGS_POINTS);
    gs->setNumPrims(1);
    gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, point, NULL);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    dl->open();
    dl->qv_recordPointer(DL_DRAW_GSET, gs);
    ztDispList::close();
    v->setMode(ZTVCHAN_SYNC, 1);
    ASSERT_TRUE(v->qv_getDirty() & ZTVCHAN_DIRTY_MODE);
    dl->draw();
    EXPECT_FALSE(v->qv_getDirty() & ZTVCHAN_DIRTY_MODE);
    delete dl;
    delete gs;
    qvDelete(v);
    win->select(); // no current channel any more
    qvDelete(win);
}

// A board initialised for the channel's screen gives the channel the
// board's calligraphic channel of the same number.
TEST_F(VChan, CalligraphicChannelOfTheScreensBoard)
{
    setenv("ZT_LPOINT_BOARD", "1", 1);
    features(1, 0);
    ztVideoChannel *v = ztNewVChan(NULL);
    v->setId(2);
    int w, h;
    v->getSize(&w, &h);
    EXPECT_EQ(v->getCallig(), nullptr); // no board yet

    ASSERT_EQ(ztCalligraphic::initBoard(0), 1);
    v->setId(1);
    v->getSize(&w, &h);
    ztCalligraphic *c = v->getCallig();
    ASSERT_NE(c, nullptr);
    int b = -1, ch = -1;
    EXPECT_EQ(c->getChannel(&b, &ch), 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(ch, 1);
    EXPECT_EQ(c->getRef(), 1);
    v->setId(2);
    v->getSize(&w, &h);
    EXPECT_EQ(v->getCallig(), c);
    c->getChannel(&b, &ch);
    EXPECT_EQ(ch, 2);
    // No such channel on the board: the channel goes.
    v->setId(9);
    cap.clear();
    v->getSize(&w, &h);
    EXPECT_EQ(v->getCallig(), nullptr);
    EXPECT_TRUE(cap.has("ztCalligraphic::setChannel() - board supports 8 channels, cannot "
                        "initialize channel 9"));

    // One the application holds is set up and shared; copies reference it.
    ztCalligraphic *mine = ztNewCallig(NULL);
    mine->ref();
    v->setCallig(mine);
    v->setId(3);
    v->getSize(&w, &h);
    EXPECT_EQ(v->getCallig(), mine);
    EXPECT_EQ(mine->isInited(), 1);
    ztVideoChannel *copy = ztNewVChan(NULL);
    EXPECT_EQ(copy->copy(v), 1);
    EXPECT_EQ(copy->getCallig(), mine);
    EXPECT_EQ(mine->getRef(), 3);
    qvDelete(copy);
    qvDelete(v);
    EXPECT_EQ(mine->getRef(), 1);
    v = ztNewVChan(NULL);
    v->setCallig(mine);
    v->setCallig(NULL); // released, not deleted
    EXPECT_EQ(mine->getRef(), 1);
    qvDelete(v);
    mine->unrefDelete();
}

TEST_F(VChan, CopyCompareModifiedAndPrint)
{
    features(1, 1);
    ztVideoChannel a, b;
    EXPECT_EQ(a.compare(&b), 0);
    b.setId(4);
    EXPECT_EQ(a.compare(&b), -1);
    EXPECT_EQ(b.compare(&a), 1);
    b.setScale(0.5f, 0.5f);
    b.setMode(ZTVCHAN_AUTO_APPLY, 1);
    EXPECT_EQ(a.copy(&b), 1);
    EXPECT_EQ(a.compare(&b), 0);
    EXPECT_EQ(a.getId(), 4);
    EXPECT_EQ(a.getMode(ZTVCHAN_AUTO_APPLY), 1);
    EXPECT_EQ(a.qv_getDirty(), b.qv_getDirty());

    // The groups named by the mask or by the source's pending bits.
    ztVideoChannel src, dst;
    src.setId(5);
    src.setMode(ZTVCHAN_AUTO_APPLY, 1);
    unsigned int before = dst.qv_getDirty();
    dst.qv_copyModified(&src, 0);
    EXPECT_EQ(dst.getId(), 5);
    EXPECT_EQ(dst.getMode(ZTVCHAN_AUTO_APPLY), 0);
    EXPECT_EQ(dst.qv_getDirty(), before);
    dst.qv_copyModified(&src, ZTVCHAN_CHANGED_MODES | ZTVCHAN_CHANGED);
    EXPECT_EQ(dst.getMode(ZTVCHAN_AUTO_APPLY), 1);
    EXPECT_EQ(dst.qv_getDirty(), src.qv_getDirty());
    int w, h;
    src.getOutputSize(&w, &h); // src's information is now current
    src.setOutputSize(W / 2, H / 2);
    dst.qv_copyModified(&src, 0);
    int dw, dh;
    dst.getOutputSize(&dw, &dh);
    EXPECT_EQ(dw, W / 2);
    EXPECT_EQ(dh, H / 2);
    // The scale limits alone; the channel information with the
    // calligraphic channel it carries.
    src.setMinScale(0.5f, 0.5f);
    dst.qv_copyModified(&src, ZTVCHAN_CHANGED_LIMITS);
    float mx, my;
    dst.getMinScale(&mx, &my);
    EXPECT_EQ(mx, 1.0f);
    EXPECT_EQ(my, 1.0f);
    ztCalligraphic *c = ztNewCallig(NULL);
    src.setCallig(c);
    dst.qv_copyModified(&src, ZTVCHAN_DIRTY_INFO);
    EXPECT_EQ(dst.getCallig(), c);
    EXPECT_EQ(c->getRef(), 2);

    FILE *f = tmpfile();
    a.print(0, 0, "# ", f);
    rewind(f);
    char line[128] = {0};
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    fclose(f);
    char want[128];
    snprintf(want, sizeof want, "# ztVideoChannel: %p(4)\n", (void *)&a);
    EXPECT_STREQ(line, want);
}

TEST_F(VChan, CInterfaceRefusesNull)
{
    int x, y;
    float fx, fy;
    EXPECT_EQ(ztGetVChanWSWindow(NULL), 0u);
    EXPECT_TRUE(cap.has("ztGetVChanWSWindow() NULL ztVideoChannel*."));
    EXPECT_EQ(ztGetVChanAreaScale(NULL), -1.0f);
    EXPECT_EQ(ztGetVChanScreen(NULL), -1);
    EXPECT_EQ(ztGetVChanId(NULL), -1);
    EXPECT_EQ(ztGetVChanMode(NULL, 0), -1);
    EXPECT_EQ(ztGetVChanCallig(NULL), nullptr);
    EXPECT_EQ(ztGetVChanInfo(NULL), nullptr);
    EXPECT_EQ(ztIsVChanBound(NULL), -1);
    EXPECT_EQ(ztIsVChanActive(NULL), -1);
    ztGetVChanOrigin(NULL, &x, &y);
    ztGetVChanScale(NULL, &fx, &fy);
    ztVChanScale(NULL, 0.5f, 0.5f);
    ztSelectVChan(NULL);
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 13u);
    EXPECT_EQ(ztGetCurVChan(), nullptr);
}
