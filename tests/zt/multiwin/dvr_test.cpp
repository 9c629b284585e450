// Dynamic video resolution in every window: each window's pipe video
// channel gets the load of the channel shown through it, grows from a
// quarter of its area as it does with its window alone, and keeps the id
// the program gave it (the graphics type's feature word overridden to
// offer video channels and video resize, which Mesa lacks).
#include <gtest/gtest.h>

#include "frametest.h"
#include "multiwin.h"

#include <ztChannel.h>

#include <string>
#include <vector>

namespace {

// The part of the frame a channel's drawing may take: large, so that any
// draw time is a load far below the stress band and the area grows.
const float kLoadFraction = 1000.0f;
// The id the program gives the second window's video channel.
const int kGivenId = 3;

struct Window {
    ztPipeVideoChannel *first; // the window's own, shown through by no channel
    ztPipeVideoChannel *pv;    // the channel's
};

// A pipe video channel added to each window, in automatic mode from a
// scale of 0.5, its load its own (no blend with the pipe's), the
// window's channel shown through it.
std::vector<Window> addVideoChannels(multiwin::Rig &rig)
{
    std::vector<Window> out;
    for (int i = 0; i < rig.count(); i++) {
        ztPipeVideoChannel *pv = ztNewPVChan(ztGetPipe(0));
        if (i == 1)
            ztPVChanId(pv, kGivenId);
        EXPECT_EQ(ztPWinAddPVChan(rig.window(i), pv), 1);
        ztPVChanDVRMode(pv, ZTPVCHAN_DVR_AUTO);
        ztPVChanStressFilter(pv, kLoadFraction, 0.8f, 0.99f, 0.0f, 0.0f, 100.0f);
        ztPVChanScale(pv, 0.5f, 0.5f);
        ztChanPWinPVChanIndex(rig.channel(i), 1);
        out.push_back({ztGetPWinPVChan(rig.window(i), 0), pv});
    }
    return out;
}

TEST(MultiWindowDVR, EachWindowsVideoChannelGetsItsOwnLoadAndGrowsAsAlone)
{
    multiwin::startLibrary();
    ztFeature(ZTFTR_VIDEO_CHANNELS, 1);
    ztFeature(ZTFTR_VIDEO_RESIZE, 1);
    ztScene *scene = frametest::litScene({{-4, -3, 0, 3, 0}, {0.5f, -3, 4, 1, 3}});
    ztRef(scene);

    std::vector<uint32_t> alone;
    float aloneScale[2];
    {
        multiwin::Rig rig(multiwin::kAlone, scene);
        addVideoChannels(rig);
        rig.run(2, 2);
        ztGetPVChanScale(ztGetPWinPVChan(rig.window(0), 1), &aloneScale[0], &aloneScale[1]);
        alone = rig.pixels(0);
    }
    ASSERT_EQ(aloneScale[0], 1.0f) << "alone, the video channel grows to its full area";
    ASSERT_EQ(aloneScale[1], 1.0f);
    ASSERT_GT(multiwin::lit(alone), 500) << "the quads are in view";

    for (const multiwin::Setup &s : multiwin::kSetups) {
        if (s.windows < 3)
            continue;
        multiwin::Rig rig(s, scene);
        const std::vector<Window> wins = addVideoChannels(rig);
        rig.run(2, 2);
        for (int i = 0; i < rig.count(); i++) {
            const std::string name = std::string(s.name) + ": window " + std::to_string(i);
            ztPipeVideoChannel *pv = wins[(size_t)i].pv;
            EXPECT_EQ(ztGetPVChanId(wins[(size_t)i].first), 0) << name;
            EXPECT_EQ(ztGetPVChanId(pv), i == 1 ? kGivenId : 1) << name;
            // The load of the window's channel alone, present.
            const float drawTime = rig.channel(i)->zt_getDrawTime();
            EXPECT_GT(drawTime, 0.0f) << name;
            EXPECT_EQ(ztGetPVChanLoad(pv), drawTime * ztGetFrameRate() / kLoadFraction) << name;
            EXPECT_EQ(ztGetPVChanLoad(wins[(size_t)i].first), 0.0f) << name;
            float scale[2];
            ztGetPVChanScale(pv, &scale[0], &scale[1]);
            EXPECT_EQ(scale[0], aloneScale[0]) << name;
            EXPECT_EQ(scale[1], aloneScale[1]) << name;
        }
        multiwin::expectEveryWindowShows(rig, alone);
    }
    ztUnrefDelete(scene);
}

// Two windows, the first's video channel automatic, the second's manual:
// the first shrinks under load and grows back unloaded. Closed, while the
// second's dynamic video resolution goes off, and opened again, it
// shrinks under load as it does with the other window open all along.
TEST(MultiWindowDVR, AWindowOpenedAgainResizesAsBefore)
{
    multiwin::startLibrary();
    ztFeature(ZTFTR_VIDEO_CHANNELS, 1);
    ztFeature(ZTFTR_VIDEO_RESIZE, 1);
    ztScene *scene = frametest::litScene({{-4, -3, 0, 3, 0}, {0.5f, -3, 4, 1, 3}});
    ztRef(scene);
    const multiwin::Setup two = multiwin::kSetups[0];
    ASSERT_EQ(std::string(two.name), "two windows");
    multiwin::Rig rig(two, scene);
    const std::vector<Window> wins = addVideoChannels(rig);
    ztPipeVideoChannel *a = wins[0].pv, *b = wins[1].pv;
    ztPVChanDVRMode(b, ZTPVCHAN_DVR_MANUAL);
    ztPipe *pipe = ztGetPipe(0);

    // Loaded: whatever the draw time, a load far above the stress band
    // (the area goes down to its least, a quarter); unloaded, far below.
    const float kLoaded = 1e-9f;
    auto load = [a](float fraction) {
        ztPVChanStressFilter(a, fraction, 0.8f, 0.99f, 0.0f, 0.0f, 100.0f);
    };
    auto expectScale = [a](float want, const std::string &what) {
        float x = 0, y = 0;
        ztGetPVChanScale(a, &x, &y);
        EXPECT_EQ(x, want) << what;
        EXPECT_EQ(y, want) << what;
    };
    auto expectFreshLoad = [&](float fraction, const std::string &what) {
        const float drawTime = rig.channel(0)->zt_getDrawTime();
        EXPECT_GT(drawTime, 0.0f) << what;
        EXPECT_EQ(ztGetPVChanLoad(a), drawTime * ztGetFrameRate() / fraction) << what;
    };

    load(kLoaded);
    rig.run(2, 2);
    expectScale(0.5f, "loaded");
    expectFreshLoad(kLoaded, "loaded");
    load(kLoadFraction);
    rig.frames(4);
    expectScale(1.0f, "unloaded");
    EXPECT_EQ(pipe->zt_getDVRMode(), ZTPVCHAN_DVR_AUTO);

    ztClosePWin(rig.window(0));
    rig.frames(1);
    EXPECT_EQ(pipe->zt_getDVRMode(), ZTPVCHAN_DVR_MANUAL) << "the open window's";
    ztPVChanDVRMode(b, ZTPVCHAN_DVR_OFF);
    rig.frames(1);
    EXPECT_EQ(pipe->zt_getDVRMode(), ZTPVCHAN_DVR_OFF);
    ztOpenPWin(rig.window(0));
    EXPECT_EQ(pipe->zt_getDVRMode(), ZTPVCHAN_DVR_AUTO) << "opened again";
    load(kLoaded);
    rig.frames(4);
    expectScale(0.5f, "opened again, loaded");
    expectFreshLoad(kLoaded, "opened again, loaded");
    load(kLoadFraction);
    rig.frames(4);
    expectScale(1.0f, "opened again, unloaded");
    multiwin::expectNoGLError("opened again");
    ztUnrefDelete(scene);
}

} // namespace
