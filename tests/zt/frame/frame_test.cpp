// Whole frames: the first frame opens the default pipe window and draws
// the scene as plain OpenGL does; the frame loop's calls in their orders
// and the stage configuration callbacks they run.
#include <gtest/gtest.h>

#include "frametest.h"

#include <ztClock.h>

#include "runtime/frame.h"
#include "support/gltest.h"
#include "support/notifycapture.h"
#include "xtools.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <string>
#include <vector>

using frametest::Quad;

namespace {

const int kScreenW = 1280, kScreenH = 1024;

} // namespace

// A program that builds a scene, makes a channel and calls ztFrame gets
// the default full-screen window, whose pixels are those of the same
// quads lit and drawn by plain OpenGL with the channel's projection and
// view.
TEST(WholeFrame, FirstFrameDrawsTheSceneInTheDefaultWindow)
{
    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztChannel *chan = ztNewChan(pipe);
    const std::vector<Quad> quads = {{-3.0f, -2.0f, -0.5f, 1.5f, 0.0f},
                                     {0.5f, -2.5f, 2.5f, -0.2f, 2.0f},
                                     {0.2f, 0.4f, 3.5f, 2.4f, -1.0f}};
    ztChanScene(chan, frametest::litScene(quads));
    const float frustum[4] = {-0.8f, 0.8f, -0.64f, 0.64f};
    ztChanNearFar(chan, 1, 100);
    ztMakePerspChan(chan, frustum[0], frustum[1], frustum[2], frustum[3]);
    ztVec3 xyz(0.4f, -10, 0.3f), hpr(0, 0, 0);
    ztChanView(chan, &xyz, &hpr);

    EXPECT_EQ(ztGetFrameCount(), 0);
    EXPECT_EQ(ztFrame(), 0);
    EXPECT_EQ(ztGetFrameCount(), 1);
    EXPECT_NO_GL_ERROR("the first frame");

    // One window by that name, the size of the screen, on view.
    ASSERT_EQ(ztGetPipeNumPWins(pipe), 1);
    ztPipeWindow *pw = ztGetPipePWin(pipe, 0);
    ASSERT_TRUE(ztIsPWinOpen(pw));
    const unsigned long id = ztGetPWinWSWindow(pw);
    EXPECT_NE(zttest::xwininfo(id).find("\"Ondra Zentro\""), std::string::npos);
    EXPECT_EQ(zttest::xwininfoField(id, "Width"), kScreenW);
    EXPECT_EQ(zttest::xwininfoField(id, "Height"), kScreenH);
    EXPECT_EQ(zttest::mapState(id), "IsViewable");
    EXPECT_EQ(ztGetPipeChan(pipe, 0), chan);
    EXPECT_EQ(ztGetChan(pw, 0), chan);

    // What was swapped, read from the back buffer, which keeps it: the
    // window itself may lie under other windows of the test display.
    ASSERT_NE(glXGetCurrentContext(), nullptr);
    const std::vector<uint32_t> shown = frametest::readPixels(GL_BACK, kScreenW, kScreenH);
    const float eye[3] = {0.4f, -10, 0.3f};
    frametest::drawPlain(quads, eye, frustum, 1, 100, kScreenW, kScreenH);
    EXPECT_NO_GL_ERROR("the plain drawing");
    const std::vector<uint32_t> plain = frametest::readPixels(GL_BACK, kScreenW, kScreenH);
    size_t differ = 0, lit = 0, first = 0;
    for (size_t i = 0; i < plain.size(); i++) {
        if (shown[i] != plain[i] && differ++ == 0)
            first = i;
        lit += (plain[i] & 0xffffff) != 0;
    }
    EXPECT_EQ(differ, 0u) << "first at (" << first % kScreenW << ", " << first / kScreenW
                          << "): " << std::hex << shown[first] << " against " << plain[first];
    EXPECT_GT(lit, (size_t)kScreenW * kScreenH / 20) << "the quads are in view and lit";
}

namespace {

// What the callbacks of a frame saw.
struct Seen {
    int appCalls = 0;
    int appAtFrame = -1;
    int isectCalls = 0;
    std::vector<std::string> configRuns;
};
Seen seen;

void appFunc(ztChannel *, void *)
{
    seen.appCalls++;
    seen.appAtFrame = ztGetFrameCount();
}

void isectFunc(void *) { seen.isectCalls++; }

void stageConfig(int pipe, unsigned int stage)
{
    seen.configRuns.push_back("stage " + std::to_string(pipe) + " 0x" +
                              std::to_string(stage) + " at " + std::to_string(ztGetFrameCount()));
}

void pipeConfig(ztPipe *pipe)
{
    seen.configRuns.push_back(std::string(pipe == ztGetPipe(0) ? "pipe 0" : "another pipe") +
                              " at " + std::to_string(ztGetFrameCount()));
}

} // namespace

// ztFrame alone, ztSync then ztFrame, and ztAppFrame, ztSync, ztFrame
// each make one whole frame: the application stage runs once, where the
// first of the calls that runs it stands; ztSync answers the frame
// count, ztFrame the frame it finished. A stage configuration callback of
// either form runs once, in the frame its request reached.
TEST(WholeFrame, CallOrdersAndStageConfigCallbacks)
{
    frametest::startLibrary();
    ztPipe *pipe = ztGetPipe(0);
    ztChannel *chan = ztNewChan(pipe);
    ztChanTravFunc(chan, ZTTRAV_APP, appFunc);
    ztIsectFunc(isectFunc);
    ztStageConfigFunc(-1, ZTPROC_DBASE, stageConfig);
    zt::FrameLoop &fl = zt::frameLoop;
    // The pipe's first frame runs the channel's APP callback too.
    ztFrame();
    EXPECT_EQ(seen.appCalls, 1);

    struct Row {
        const char *name;
        const char *calls;      // A ztAppFrame, S ztSync, F ztFrame
        const char *request;    // "", "stage" (ztConfigStage), "pipe" (ztInitPipe)
    } rows[] = {
        {"ztFrame alone", "F", ""},
        {"ztSync, ztFrame", "SF", "stage"},
        {"ztAppFrame, ztSync, ztFrame", "ASF", "pipe"},
        {"ztAppFrame, ztFrame", "AF", "stage"},
        {"ztFrame alone again", "F", "pipe"},
    };
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const int frame = ztGetFrameCount();
        seen = Seen();
        if (std::string(r.request) == "stage") {
            EXPECT_EQ(ztConfigStage(-1, ZTPROC_DBASE), 1);
        } else if (std::string(r.request) == "pipe") {
            EXPECT_EQ(ztInitPipe(pipe, pipeConfig), 1);
        }
        for (const char *c = r.calls; *c; c++) {
            const int appBefore = seen.appCalls;
            switch (*c) {
            case 'A':
                ztAppFrame();
                EXPECT_EQ(fl.appFlag, 1);
                break;
            case 'S':
                EXPECT_EQ(ztSync(), frame);
                EXPECT_EQ(fl.syncFlag, 1);
                EXPECT_EQ(fl.appFlag, 0);
                break;
            case 'F':
                EXPECT_EQ(ztFrame(), frame);
                EXPECT_EQ(fl.syncFlag, 0);
                EXPECT_EQ(fl.appFlag, 0);
                break;
            }
            // The first call runs the application stage.
            EXPECT_EQ(seen.appCalls - appBefore, c == r.calls ? 1 : 0)
                << "APP callbacks in call " << *c;
        }
        EXPECT_EQ(ztGetFrameCount(), frame + 1);
        EXPECT_EQ(seen.appCalls, 1);
        EXPECT_EQ(seen.appAtFrame, frame);
        EXPECT_EQ(seen.isectCalls, 1);
        std::vector<std::string> want;
        const std::string at = " at " + std::to_string(frame);
        if (std::string(r.request) == "stage")
            want = {"stage -1 0x" + std::to_string(ZTPROC_DBASE) + at};
        else if (std::string(r.request) == "pipe")
            want = {"pipe 0" + at};
        EXPECT_EQ(seen.configRuns, want);
    }
    // A request stays single: the callbacks do not run again.
    seen = Seen();
    ztFrame();
    EXPECT_TRUE(seen.configRuns.empty());
}

// A stamp set with ztFrameTimeStamp is answered at once and goes on at
// clock speed from the previous frame's end; the flux made afterwards
// starts with it in every buffer and follows each frame.
TEST(WholeFrame, FrameTimeStampContinuesFromTheStampSet)
{
    frametest::startLibrary();
    ztFrame();
    const double previous = ztGetFrameTimeStamp();
    EXPECT_GT(previous, 0.0);
    ztFrameTimeStamp(100.0);
    EXPECT_EQ(ztGetFrameTimeStamp(), 100.0);
    ztFlux *flux = ztGetFrameTimeFlux();
    ASSERT_NE(flux, nullptr);
    EXPECT_EQ(ztGetFrameTimeFlux(), flux);
    for (int i = 0; i < flux->getNumBuffers(ZTFLUX_NUM_BUFFERS_ACTUAL); i++)
        EXPECT_EQ(*static_cast<float *>(flux->getBufferData(i)), 100.0f) << "buffer " << i;

    const double before = ztGetTime();
    ztFrame();
    const double after = ztGetTime();
    const double stamp = ztGetFrameTimeStamp();
    EXPECT_GE(stamp, 100.0 + before - previous);
    EXPECT_LE(stamp, 100.0 + after - previous);
    EXPECT_EQ(*static_cast<float *>(flux->getCurData()), (float)stamp);
}
