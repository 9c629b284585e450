// The statistics overlay drawn over a 640 x 480 channel: its panel frame
// and separators against the layout computed independently, its header
// line against the same text drawn with the raster font; the timing
// graph's field ruling and bars; the overlay drawn in batches against the
// same overlay drawn a thing at a time; the exported names and the NULL
// record.
#include <gtest/gtest.h>

#include "fixedstats.h"
#include "frametest.h"

#include <ztFrameStats.h>

#include "support/notifycapture.h"
#include "xtools.h"

#include <GL/gl.h>
#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

const int W = 640, H = 480;

struct Pixel {
    unsigned char r, g, b;
    bool operator==(const Pixel &o) const { return r == o.r && g == o.g && b == o.b; }
};

void expectNoGLError(const char *what)
{
    const GLenum e = glGetError();
    EXPECT_EQ(e, (GLenum)GL_NO_ERROR) << what << ": GL error 0x" << std::hex << e;
}

std::vector<Pixel> readBack()
{
    std::vector<Pixel> p((size_t)W * H);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, p.data());
    return p;
}

Pixel at(const std::vector<Pixel> &p, int x, int y) { return p[(size_t)y * W + x]; }

// x and y from 0 to 1 across a viewport of w x h at the window's corner,
// unlit, without depth test.
void unitSquare(int w, int h)
{
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -0.1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
}

// A pipe window of W x H with one channel over all of it, selected, and
// the channel's statistics cleared to known values.
struct Fixture {
    ztPipeWindow *pwin;
    ztChannel *chan;
    ztFrameStats *fs;
};

Fixture openChannel()
{
    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    Fixture f;
    f.pwin = ztNewPWin(pipe);
    ztPWinName(f.pwin, "zt-overlay");
    ztPWinOriginSize(f.pwin, 0, 0, W, H);
    ztOpenPWin(f.pwin);
    f.chan = ztNewChan(pipe);
    ztAddChan(f.pwin, f.chan);
    ztSelectPWin(f.pwin);
    f.fs = ztGetChanFStats(f.chan);
    if (f.fs) {
        f.fs->videoRate = 0.0f;
        f.fs->avg.gfxPipeDrawTime = 0.0f;
        snprintf(f.fs->processModelName, sizeof f.fs->processModelName, "APPCULLDRAW");
    }
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    return f;
}

struct Layout {
    int left, bottom, width, height;
    std::vector<double> lines;
};

Layout oracle(const std::string &parts)
{
    std::istringstream out(zttest::run("/usr/bin/python3 " ZT_LAYOUT_ORACLE " 640 480 " + parts));
    Layout l{};
    std::string word;
    while (out >> word) {
        if (word == "panel")
            out >> l.left >> l.bottom >> l.width >> l.height;
        else if (word == "line") {
            double y;
            out >> y;
            l.lines.push_back(y);
        }
    }
    return l;
}

// Centres of the runs of pure green pixels in column x.
std::vector<double> greenRuns(const std::vector<Pixel> &p, int x)
{
    std::vector<double> runs;
    int start = -1;
    for (int y = 0; y <= H; y++) {
        const bool green = y < H && at(p, x, y) == Pixel{0, 255, 0};
        if (green && start < 0)
            start = y;
        if (!green && start >= 0) {
            runs.push_back((start + y) / 2.0);
            start = -1;
        }
    }
    return runs;
}

TEST(Overlay, PanelFrameAndSeparatorsLieWhereTheLayoutPutsThem)
{
    Fixture f = openChannel();
    ASSERT_NE(f.fs, nullptr);
    ztChanStatsMode(f.chan, 1, 0xffffffu);
    const unsigned int geomState = ZTSTATS_GEOM_GSETS | ZTSTATS_GEOM_MODES;
    struct Case {
        const char *name;
        unsigned int enable;
        unsigned int geomModes;
        bool hist;
        const char *parts;
    } cases[] = {
        {"times, fill, geometry with state, nodes",
         ZTFSTATS_ENTIMES | ZTSTATS_FILL | ZTSTATS_GEOMETRY | ZTFSTATS_ENDB, geomState, false,
         "times fill geom state nodes parent"},
        {"every class but the pipe and the board",
         ZTFSTATS_ENTIMES | ZTSTATS_CPU | ZTSTATS_FILL | ZTSTATS_GEOMETRY | ZTSTATS_TEXLOAD |
             ZTFSTATS_ENDB | ZTFSTATS_ENCULL,
         geomState | ZTSTATS_GEOM_XFORMS, true,
         "times hist cpu fill geom state xform texload nodes cull parent"},
        {"nodes only", ZTFSTATS_ENDB, 0, false, "nodes parent"},
    };
    for (const Case &c : cases) {
        f.fs->enable = c.enable;
        f.fs->enabledMode[ZTSTATS_CLASS_GEOMETRY] = c.geomModes;
        f.fs->enabledMode[ZTFSTATS_TIMES] = c.hist ? ZTFSTATS_TIMES_HIST : 0;
        glClear(GL_COLOR_BUFFER_BIT);
        f.fs->zt_drawChannel(f.chan);
        expectNoGLError(c.name);
        const std::vector<Pixel> p = readBack();
        const Layout l = oracle(c.parts);
        ASSERT_EQ(l.width, 596) << c.name;
        // The panel's left and right frame lines.
        EXPECT_EQ(at(p, l.left + 1, l.bottom + l.height / 2), (Pixel{0, 255, 0})) << c.name;
        EXPECT_EQ(at(p, l.left + l.width - 1, l.bottom + l.height / 2), (Pixel{0, 255, 0}))
            << c.name;
        // Horizontal lines seen in a column near the right edge.
        const std::vector<double> seen = greenRuns(p, l.left + l.width - 4);
        ASSERT_EQ(seen.size(), l.lines.size()) << c.name;
        for (size_t i = 0; i < seen.size(); i++)
            EXPECT_NEAR(seen[i], l.lines[i], 1.0) << c.name << ", line " << i;
    }
}

TEST(Overlay, HeaderLineIsTheTextOfTheStatistics)
{
    Fixture f = openChannel();
    ASSERT_NE(f.fs, nullptr);
    ztFrameStats *fs = f.fs;
    // Six DRAW entries 1/30 s apart, a swap rate of 60 Hz: 30 Hz achieved.
    fs->hist.numHistFrames = 6;
    fs->hist.index[ZTFSTATS_HIST_DRAW] = 2;
    for (int k = 0; k < 6; k++)
        fs->hist.draw[(3 + k) % 6].drawBegin = 10.0 + k / 30.0;
    fs->avg.times[3] = 0.0125f;
    fs->enable = ZTSTATS_GEOMETRY;
    fs->enabledMode[ZTSTATS_CLASS_GEOMETRY] = ZTSTATS_GEOM_GSETS;
    fs->avg.stats->geom.w[ZTSG_TRIS] = 1234.7f;
    fs->avg.stats->geom.w[ZTSG_VERTS] = 56.0f;
    ztChanStatsMode(f.chan, 1, 0); // the header alone
    _ztSwapRate = 60.0f;
    ztPhase(ZTPHASE_FLOAT);

    fs->zt_drawChannel(f.chan);
    expectNoGLError("overlay");
    const std::vector<Pixel> drawn = readBack();

    // The same text, drawn by the test where the header goes: 6 pixels of
    // the 596-pixel panel width in, 16 pixels of the 480 below the top of
    // the channel's viewport, which runs from pixel 0.5 to 640.5 (480.5)
    // and is set whole pixels wide from its truncated edges: 639 x 479.
    const char *expected =
        "30.0/0.0Hz   FLOAT    APPCULLDRAW Draw=12.5ms  tris=1234 verts=  56 ";
    glClear(GL_COLOR_BUFFER_BIT);
    unitSquare(W - 1, H - 1);
    glColor3ub(255, 255, 255);
    _ztDrawStringPos(expected, 6.0f / 596.0f, 1.0f - 16.0f / 480.0f, 0.0f);
    expectNoGLError("expected text");
    const std::vector<Pixel> wanted = readBack();

    int lit = 0, differ = 0;
    for (int y = H - 24; y < H; y++)
        for (int x = 0; x < W; x++) {
            lit += at(wanted, x, y) == Pixel{255, 255, 255};
            differ += !(at(drawn, x, y) == at(wanted, x, y));
        }
    EXPECT_GT(lit, 300);
    EXPECT_EQ(differ, 0);
}

TEST(Overlay, TimingGraphRulingAndBars)
{
    Fixture f = openChannel();
    ASSERT_NE(f.fs, nullptr);
    ztFrameStats *fs = f.fs;
    fs->processModel = 0;
    fs->enabledMode[ZTFSTATS_TIMES] = ZTFSTATS_TIMES_HIST;
    fs->hist.numHistFrames = 6;
    fs->hist.frameNumber = 20;
    for (int r = 0; r < ZTFSTATS_NUM_HIST; r++)
        fs->hist.index[r] = 5; // the oldest entry is 0
    // Frame j (slot k = 5 - j) at 30 Hz: APP from 1/30 j, sync 4 ms in,
    // APP work until 10 ms in, the wait until the next frame.
    const double period = 1.0 / 30.0;
    for (int j = 0; j < 6; j++) {
        ztFStatsAppHist &a = fs->hist.app[j];
        const double t = 100.0 + j * period;
        a = {15 + j, t, t + 0.004, t + 0.010, t + period, t + period + 0.001,
             t + period + 0.003};
        ztFStatsCullHist &c = fs->hist.cull[j];
        c = {15 + j, 0.0, 0.0, 0.0, 0.0, t + 0.012, t + 0.020};
    }
    _ztVideoBoundary = -1.0;

    _ztStatsGraph g = {};
    g.phase = 0;
    g.fieldsPerFrame = 2;
    g.frameRate = 30.0f;
    g.width = W;
    g.height = H;
    g.xUnit = 1.0f / W;
    g.yUnit = 1.0f / H;
    g.textX = 6.0f / W;
    unitSquare(W, H);
    fs->zt_drawMPGraph(f.chan, &g);
    expectNoGLError("graph");
    const std::vector<Pixel> p = readBack();

    // The ruling: 8 frame periods of 2 fields; a row between the DRAW
    // row and the text lines crosses nothing else.
    const int row = H - 119;
    std::vector<std::pair<int, Pixel>> ruling;
    for (int x = 0; x < W; x++) {
        const Pixel c = at(p, x, row);
        if (!(c == Pixel{0, 0, 0}))
            ruling.push_back({x, c});
    }
    ASSERT_EQ(ruling.size(), 15u);
    int green = 0, red = 0;
    for (size_t i = 0; i < ruling.size(); i++) {
        EXPECT_NEAR(ruling[i].first, (i + 1) * W / 16.0, 1.0) << "line " << i + 1;
        const bool even = (i + 1) % 2 == 0;
        EXPECT_EQ(ruling[i].second, even ? (Pixel{0, 255, 0}) : (Pixel{255, 0, 0}))
            << "line " << i + 1;
        green += ruling[i].second == Pixel{0, 255, 0};
        red += ruling[i].second == Pixel{255, 0, 0};
    }
    EXPECT_EQ(green, 7);
    EXPECT_EQ(red, 8);

    // Bars: x(t) = (1 + (t - T0) * 30) / 8, T0 the oldest aftSync. The
    // newest APP work (slot 0, cyan) on the APP row from syncStart to
    // appEnd; the newest cull (age 0, cyan) 1.5 pixels over its row.
    const double t0 = fs->hist.app[0].aftSync;
    auto px = [&](double t) { return (1.0 + (t - t0) * 30.0) / 8.0 * W; };
    const double h = 115.0;
    struct Bar {
        const char *name;
        double y, from, to;
    } bars[] = {
        {"app", H - 0.6 * h, fs->hist.app[5].syncStart, fs->hist.app[5].appEnd},
        {"cull", H - 0.8 * h + 1.5, fs->hist.cull[5].cullBegin, fs->hist.cull[5].cullEnd},
    };
    for (const Bar &b : bars) {
        const int y = (int)b.y;
        int first = -1, last = -1;
        for (int x = 0; x < W; x++)
            if (at(p, x, y) == Pixel{0, 255, 255}) {
                if (first < 0 || x > last + 1)
                    first = x; // the bar is the last run of the row
                last = x;
            }
        EXPECT_NEAR(first, px(b.from), 2.0) << b.name;
        EXPECT_NEAR(last + 1, px(b.to), 2.0) << b.name;
    }
}

TEST(Overlay, SmallChannelsAndMissingParentsAreRefused)
{
    Fixture f = openChannel();
    ASSERT_NE(f.fs, nullptr);
    // Channels 44 pixels wide or 33 high cannot hold the panel inside its
    // margins: nothing is drawn.
    f.fs->enable = ZTFSTATS_ENALL;
    ztChanStatsMode(f.chan, 1, 0xffffffu);
    const struct {
        const char *name;
        float r, t;
    } small[] = {{"44 wide", 44.0f / W, 1.0f}, {"33 high", 1.0f, 33.0f / H}};
    for (const auto &c : small) {
        ztChanViewport(f.chan, 0.0f, c.r, 0.0f, c.t);
        glClear(GL_COLOR_BUFFER_BIT);
        f.fs->zt_drawChannel(f.chan);
        expectNoGLError(c.name);
        int lit = 0;
        for (const Pixel &p : readBack())
            lit += !(p == Pixel{0, 0, 0});
        EXPECT_EQ(lit, 0) << c.name;
    }

    // Statistics of no channel warn and draw nothing without a channel.
    ztFrameStats *loose = ztNewFStats();
    NotifyCapture capture(ZT_NFY_WARN);
    loose->zt_drawChannel(NULL);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"2/2 ztFrameStats::draw(): stats has NULL parent channel.\n"});
}

TEST(Overlay, ExportedNamesAndTheNullRecord)
{
    const std::string names = zttest::run("nm -D --defined-only -C " ZT_LIBZT_PATH);
    for (const char *name : {"ztFrameStats::zt_drawChannel(ztChannel*)",
                             "ztFrameStats::zt_drawMPGraph(ztChannel*, _ztStatsGraph const*)",
                             " T drawStatsHistogram"})
        EXPECT_NE(names.find(name), std::string::npos) << name;

    frametest::startLibrary();
    NotifyCapture capture(ZT_NFY_WARN);
    const float data[4] = {1, 2, 3, 4};
    drawStatsHistogram(NULL, 0, 0, 1, 1, "t", "c", 0, 4, 10.0f, data, 0, 0);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"2/1 drawStatsHistogram() NULL _ztStatsGraph*."});
}

// What drawing the overlay leaves: its pixels and the GL state it ends
// with.
struct Drawn {
    std::vector<Pixel> pixels;
    GLfloat lineWidth, colour[4];
    GLint viewport[4], scissor[4], depthFunc;
    GLboolean stipple;
};

Drawn drawOverlay(ztFrameStats *fs, ztChannel *chan, int batching)
{
    _ztStatsOverlayBatching(batching);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fs->zt_drawChannel(chan);
    Drawn d;
    d.pixels = readBack();
    glGetFloatv(GL_LINE_WIDTH, &d.lineWidth);
    glGetFloatv(GL_CURRENT_COLOR, d.colour);
    glGetIntegerv(GL_VIEWPORT, d.viewport);
    glGetIntegerv(GL_SCISSOR_BOX, d.scissor);
    glGetIntegerv(GL_DEPTH_FUNC, &d.depthFunc);
    d.stipple = glIsEnabled(GL_LINE_STIPPLE);
    return d;
}

// The overlay drawn in batches (strings from the glyph texture, lines
// gathered by state) has every pixel of the overlay drawn a thing at a
// time, strings from the raster font's lists, and ends in the same state.
void expectSameOverlay(ztFrameStats *fs, ztChannel *chan, const std::string &what)
{
    const Drawn once = drawOverlay(fs, chan, 0);
    expectNoGLError(what.c_str());
    const Drawn batched = drawOverlay(fs, chan, 1);
    expectNoGLError(what.c_str());
    int lit = 0, differ = 0, first = -1;
    for (size_t i = 0; i < once.pixels.size(); i++) {
        lit += !(once.pixels[i] == Pixel{0, 0, 0});
        if (!(once.pixels[i] == batched.pixels[i])) {
            differ++;
            first = first < 0 ? (int)i : first;
        }
    }
    EXPECT_GT(lit, 2000) << what;
    EXPECT_EQ(differ, 0) << what << ": first at x " << first % W << ", y " << first / W;
    EXPECT_EQ(once.lineWidth, batched.lineWidth) << what;
    EXPECT_EQ(once.stipple, batched.stipple) << what;
    EXPECT_EQ(once.depthFunc, batched.depthFunc) << what;
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(once.colour[k], batched.colour[k]) << what;
        EXPECT_EQ(once.viewport[k], batched.viewport[k]) << what;
        EXPECT_EQ(once.scissor[k], batched.scissor[k]) << what;
    }
}

TEST(Overlay, DrawnInBatchesItLightsThePixelsOfTheOverlayDrawnAtOnce)
{
    Fixture f = openChannel();
    ASSERT_NE(f.fs, nullptr);
    ztFrameStats *fs = f.fs;
    overlaytest::fixStatistics(fs, f.chan);
    ztFrameRate(30.0f);
    _ztSwapRate = 60.0f;
    ztPhase(ZTPHASE_FLOAT);
    ztChanStatsMode(f.chan, 1, 0xffffffu);
    const struct {
        const char *what;
        float viewport[4];
        bool history, stress;
    } cases[] = {
        {"every class", {0.0f, 1.0f, 0.0f, 1.0f}, true, true},
        // Long lines run past the panel, sections out of the bottom.
        {"a channel in the middle, stage times without their graph",
         {0.15f, 0.85f, 0.1f, 0.9f}, false, true},
        {"a small channel without stress", {0.0f, 0.5f, 0.0f, 0.5f}, true, false},
    };
    for (const auto &c : cases) {
        ztChanViewport(f.chan, c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        fs->enabledMode[ZTFSTATS_TIMES] = c.history ? ZTFSTATS_TIMES_HIST : 0;
        ztChanStressFilter(f.chan, 1.0f, 0.8f, 0.9f, c.stress ? 2.0f : 0.0f, 3.0f);
        expectSameOverlay(fs, f.chan, c.what);
    }
    EXPECT_EQ(_ztStatsOverlayBatching(-1), 1);
}

// The same with the figures of running frames: the example viewer's
// classes, the graph crowded by frames far quicker than the frame rate.
TEST(Overlay, DrawnInBatchesOverRunningFrames)
{
    frametest::startLibrary();
    ztChannel *chan = frametest::windowChannel(W, H);
    ztPipeWindow *pwin = ztGetChanPWin(chan);
    ztChanScene(chan, ztNewScene());
    ztFrameStats *fs = ztGetChanFStats(chan);
    ASSERT_NE(fs, nullptr);
    const unsigned int shown = ZTFSTATS_ENTIMES | ZTSTATS_GEOMETRY | ZTFSTATS_ENDB;
    ztFStatsClass(fs, shown, ZTSTATS_ON);
    ztFStatsClassMode(fs, ZTSTATS_CLASS_GEOMETRY, ZTSTATS_GEOM_GSETS, ZTSTATS_SET);
    ztChanStatsMode(chan, 1, shown);
    ztFrameRate(60.0f);
    ztPhase(ZTPHASE_FREE_RUN);
    for (int i = 0; i < 40; i++) {
        ztDrawChanStats(chan);
        ztFrame();
    }
    ASSERT_TRUE(ztIsPWinOpen(pwin));
    ztSelectPWin(pwin);
    expectSameOverlay(fs, chan, "running frames");
}

} // namespace

namespace {

// The overlay's green pixels in the back buffer, as the DRAW callback and
// the pipe's swap function find them.
int greenInDraw = -1, greenInSwap = -1;

int greenInBack()
{
    int n = 0;
    for (const Pixel &p : readBack())
        n += p == Pixel{0, 255, 0};
    return n;
}

void drawAndLook(ztChannel *chan, void *)
{
    ztClearChan(chan);
    ztDraw();
    greenInDraw = greenInBack();
}

void lookAndSwap(ztPipe *, ztPipeWindow *pwin)
{
    greenInSwap = greenInBack();
    ztSwapPWinBuffers(pwin);
}

} // namespace

// A frame's finished picture, overlay included, is in the back buffer
// when the pipe's swap function runs: the DRAW callback runs before the
// overlay, and a frame that does not call ztDrawChanStats has none,
// whatever the statistics mode.
TEST(Overlay, TheSwapFunctionFindsTheFinishedPicture)
{
    frametest::startLibrary();
    ztChannel *chan = frametest::windowChannel(W, H);
    ztChanScene(chan, ztNewScene());
    ztChanTravFunc(chan, ZTTRAV_DRAW, drawAndLook);
    ztChanStatsMode(chan, 1, ZTFSTATS_ENTIMES);
    ztPipeSwapFunc(ztGetPipe(0), lookAndSwap);
    ztFrame();
    const struct {
        const char *what;
        bool asked;
    } frames[] = {{"the overlay asked for", true}, {"the statistics mode alone", false}};
    for (const auto &f : frames) {
        SCOPED_TRACE(f.what);
        if (f.asked)
            ztDrawChanStats(chan);
        ztFrame();
        expectNoGLError(f.what);
        EXPECT_EQ(greenInDraw, 0);
        if (f.asked)
            EXPECT_GT(greenInSwap, 400);
        else
            EXPECT_EQ(greenInSwap, 0);
    }
}
