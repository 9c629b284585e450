// What the machine measures for the frame statistics: the graphics pipe's
// draw time from its time stamps, present where the class is on and 0
// where it is off, and the processor figures, which the overlay's CPU
// panel prints. How the times follow the drawing is bench_overlay's to
// show: under a software rasterizer they are the wall time of its
// threads, which other work on the machine decides as much as the draw.
#include <gtest/gtest.h>

#include "frametest.h"
#include "quads.h"

#include <ztFrameStats.h>
#include <ztClock.h>
#include <ztGfxType.h>

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

// Quads each channel draws over its whole viewport.
std::map<ztChannel *, int> quadsOf;

void drawQuads(ztChannel *chan, void *) { overlaytest::drawQuads(chan, quadsOf[chan]); }

// A channel's graphics-pipe draw time of the frame before.
float pipeTime(ztChannel *chan)
{
    float draw = 0, pipe = 0, a = 0, b = 0;
    ztGetChanFStats(chan)->zt_getDrawTimes(&draw, &pipe, &a, &b);
    return pipe;
}

ztPipeWindow *pipeWindow(int x, int w)
{
    ztPipeWindow *pw = ztNewPWin(ztGetPipe(0));
    ztPWinOriginSize(pw, x, 0, w, 48);
    ztConfigPWin(pw);
    return pw;
}

} // namespace

// With the class on, every frame after the first reads a graphics-pipe
// time (that of the frame before: the time stamps are read a frame
// late), for draws of every size; with the class off again, 0.
TEST(HardwareStats, GraphicsPipeDrawTimeOfEachFrame)
{
    frametest::startLibrary();
    ztChannel *chan = frametest::windowedChannel(ztNewScene(), drawQuads);
    ztFrameStats *fs = ztGetChanFStats(chan);
    ASSERT_NE(fs, nullptr);
    ztFrame(); // opens the window
    ASSERT_NE(_ztGetGfxType() & ZTGFX_INSTRUMENTS, 0) << "the driver has GL timer queries";
    ASSERT_NE(ztFStatsClass(fs, ZTSTATS_GFXPIPE, ZTSTATS_ON) & ZTSTATS_GFXPIPE, 0u);
    for (int n : {10, 150, 1200}) {
        quadsOf[chan] = n;
        for (int k = 0; k < 4; k++) {
            ztFrame();
            if (k >= 1 || n > 10) {
                EXPECT_GT(pipeTime(chan), 0.0f) << n << " quads, frame " << k;
            }
        }
    }
    ztFStatsClass(fs, ZTSTATS_GFXPIPE, ZTSTATS_OFF);
    for (int k = 0; k < 3; k++)
        ztFrame();
    EXPECT_EQ(pipeTime(chan), 0.0f) << "the class is off";
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Each channel whose pipe class is on reads a time of its own drawing,
// whether it shares its window, draws first or last, or has a window of
// its own; one whose class is off reads 0.
TEST(HardwareStats, GraphicsPipeTimesOfEveryChannel)
{
    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztChannel *a = ztNewChan(pipe), *b = ztNewChan(pipe);
    for (ztChannel *c : {a, b}) {
        ztChanScene(c, ztNewScene());
        ztChanTravFunc(c, ZTTRAV_DRAW, drawQuads);
    }
    quadsOf[a] = 200;
    quadsOf[b] = 25;
    ztPipeWindow *first = pipeWindow(0, 128), *second = NULL;
    ztAddChan(first, a);
    ztAddChan(first, b);
    ztChanViewport(a, 0, 0.5f, 0, 1);
    ztChanViewport(b, 0.5f, 1, 0, 1);
    ztFrame();
    ASSERT_NE(_ztGetGfxType() & ZTGFX_INSTRUMENTS, 0) << "the driver has GL timer queries";

    // Set-up steps, each followed by the channels whose class is on.
    struct Case {
        const char *name;
        std::function<void()> setUp;
        std::vector<ztChannel *> on;
    };
    const std::vector<Case> cases = {
        {"one window, a first", [] {}, {a, b}},
        {"one window, b first",
         [&] {
             ztRemoveChan(first, a);
             ztAddChan(first, a);
         },
         {a, b}},
        {"two windows, a in the first",
         [&] {
             second = pipeWindow(200, 64);
             ztRemoveChan(first, b);
             ztAddChan(second, b);
             for (ztChannel *c : {a, b})
                 ztChanViewport(c, 0, 1, 0, 1);
         },
         {a, b}},
        {"two windows, b in the first",
         [&] {
             ztRemoveChan(first, a);
             ztRemoveChan(second, b);
             ztAddChan(first, b);
             ztAddChan(second, a);
         },
         {a, b}},
        {"two windows, the class on the first window's channel only", [] {}, {b}},
        {"two windows, the class on the second window's channel only", [] {}, {a}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        for (ztChannel *ch : {a, b})
            ztFStatsClass(ztGetChanFStats(ch), ZTSTATS_GFXPIPE,
                          std::count(c.on.begin(), c.on.end(), ch) ? ZTSTATS_ON : ZTSTATS_OFF);
        for (int k = 0; k < 3; k++)
            ztFrame();
        for (int k = 0; k < 4; k++) {
            ztFrame();
            for (ztChannel *ch : {a, b}) {
                const char *name = ch == a ? "a" : "b";
                if (std::count(c.on.begin(), c.on.end(), ch)) {
                    EXPECT_GT(pipeTime(ch), 0.0f) << name << ", frame " << k;
                } else {
                    EXPECT_EQ(pipeTime(ch), 0.0f) << name << ": the class is off";
                }
            }
        }
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(HardwareStats, CPUPanelPrintsTheProcessorFigures)
{
    frametest::startLibrary();
    const int W = 320, H = 240;
    ztChannel *chan = frametest::windowChannel(W, H);
    ztChanScene(chan, ztNewScene());
    // The load graph below the panel rises with the channel's load, and
    // a draw longer than the frame period (a busy machine's) takes it past
    // 1, up through the CPU lines: a load fraction of 0 keeps the load,
    // and its graph, at 0.
    float filter[5];
    ztGetChanStressFilter(chan, &filter[0], &filter[1], &filter[2], &filter[3], &filter[4]);
    ztChanStressFilter(chan, 0.0f, filter[1], filter[2], filter[3], filter[4]);
    ztFrameStats *fs = ztGetChanFStats(chan);
    ASSERT_NE(fs, nullptr);
    ASSERT_NE(ztFStatsClass(fs, ZTSTATS_CPU, ZTSTATS_ON) & ZTSTATS_CPU, 0u);
    ztFStatsAttr(fs, ZTFSTATS_UPDATE_SECS, 0.2f);
    // The CPU class opens at the end of the first period and is collected
    // at the end of the next: the average block then holds its figures.
    const double start = ztGetTime();
    while (fs->avg.stats->cpu.w[ZTSU_ELAPSED] <= 0.0f && ztGetTime() - start < 60.0)
        ztFrame();
    const ztStatsValCPU &cpu = fs->avg.stats->cpu;
    ASSERT_GT(cpu.w[ZTSU_ELAPSED], 0.0f);
    EXPECT_NEAR(cpu.w[ZTSU_BUSY] + cpu.w[ZTSU_IDLE] + cpu.w[ZTSU_WAIT], 100.0f, 0.1f);
    EXPECT_GT(cpu.w[ZTSU_BUSY], 0.0f) << "the frame loop itself runs";
    EXPECT_GT(cpu.w[ZTSU_SWAPS], 0.0f) << "a swap each frame";

    // The panel at the top of the overlay, against the same lines drawn
    // where the panel puts them.
    ztChanStatsMode(chan, 1, ZTSTATS_CPU);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    fs->zt_drawChannel(chan);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    const std::vector<uint32_t> drawn = frametest::readPixels(GL_BACK, W, H);

    // The layout of a CPU panel over the channel: the viewport edges, 3.9
    // line units for the CPU section and 2 for the load.
    const float L = 0.5f, R = W + 0.5f, B = 0.5f, T = H + 0.5f;
    const float width = R - L - 44.0f;
    const float bottom = std::max(B + 11.0f, T - 22.0f * (5.9f + 1.0f));
    const float height = T - 22.0f - bottom;
    const float yu = 1.0f / height;
    const float secs = cpu.w[ZTSU_ELAPSED];
    char lines[7][256];
    snprintf(lines[0], 256, "CPU Stats: Frames=%d Secs=%.3g (avg per sec)", fs->avg.numFrames,
             secs);
    snprintf(lines[1], 256, "System Usage: busy=%2.1f%% user=%2.1f%% wait=%2.1f%% idle=%2.1f%%",
             cpu.w[ZTSU_BUSY], cpu.w[ZTSU_USER], cpu.w[ZTSU_WAIT], cpu.w[ZTSU_IDLE]);
    snprintf(lines[2], 256, "Wait on Pipe=%2.1f%% fifowaits=%2.0f fifonowaits=%3.0f",
             cpu.w[ZTSU_WAIT_GFX], cpu.w[ZTSU_FIFO_WAIT] / secs, cpu.w[ZTSU_FIFO_NOWAIT] / secs);
    snprintf(lines[3], 256, "CxtSwitches/Sec: process=%.0f gfx=%.0f",
             cpu.w[ZTSU_CXT_SWITCHES] / secs, cpu.w[ZTSU_GFX_SWITCHES] / secs);
    snprintf(lines[4], 256, "SwapBuffers=%2.0f gfxIOCtls=%3.0f", cpu.w[ZTSU_SWAPS] / secs,
             cpu.w[ZTSU_GFX_IOCTLS] / secs);
    snprintf(lines[5], 256, "SysCalls/sec=%.0f", cpu.w[ZTSU_WORD11] / secs);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport((int)(L + 22.0f), (int)bottom, (int)width, (int)height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -0.1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3ub(255, 255, 255);
    _ztDrawStringPos(lines[0], 6.0f / width, 1.0f - 12.0f * yu, 0.0f);
    glColor3ub(255, 0, 0);
    for (int i = 1; i < 6; i++)
        _ztDrawStringPos(lines[i], 0.08f, 1.0f - 12.0f * (float)(i + 1) * yu, 0.0f);
    const std::vector<uint32_t> wanted = frametest::readPixels(GL_BACK, W, H);
    // The rows of the text inside the panel, left of its right frame line.
    const int top = (int)bottom + (int)height - 3, low = (int)bottom + (int)height - 76;
    int lit = 0, differ = 0;
    for (int y = std::max(low, 0); y < std::min(top, H); y++)
        for (int x = (int)(L + 22.0f) + 2; x < (int)(L + 22.0f + width) - 2 && x < W; x++) {
            lit += (wanted[(size_t)y * W + x] & 0xffffff) != 0;
            differ += wanted[(size_t)y * W + x] != drawn[(size_t)y * W + x];
        }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(differ, 0);
}
