// A channel in its pipe windows (the moves themselves are swept with the
// pipe windows' own table): a new channel joins the pipe's first window,
// a destroyed one leaves its window and pipe; the frustum and pixel
// quantities follow the window's size, else the pipe's screen, else keep
// what they had; the board of the video channel it is shown on.
#include <zt.h>
#include <ztVideoChannel.h>

#include "support/notifycapture.h"
#include "zt/runtime/updatables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

typedef std::vector<ztChannel *> Chans;

Chans chansOf(ztPipeWindow *pw)
{
    Chans v;
    for (int i = 0; i < ztGetNumChans(pw); i++)
        v.push_back(ztGetChan(pw, i));
    return v;
}

const float ref = 1236.0773f; // 512 / tan(22.5 degrees)

} // namespace

TEST(ChannelWindows, NewChannelsJoinAndDestroyedOnesLeave)
{
    zttest::configure();
    ztPipe *pipe = ztGetPipe(0);
    ztChannel *early = ztNewChan(pipe);
    EXPECT_EQ(ztGetChanPWin(early), nullptr);
    ztPipeWindow *w = ztNewPWin(pipe), *v = ztNewPWin(pipe);
    ztChannel *a = ztNewChan(pipe), *b = ztNewChan(pipe);
    EXPECT_EQ(chansOf(w), (Chans{a, b}));
    EXPECT_EQ(chansOf(v), Chans{});
    EXPECT_EQ(ztGetChanPWinIndex(b), 1);
    EXPECT_EQ(ztGetChanPWin(early), nullptr);

    ASSERT_EQ(ztAddChan(v, early), 0);
    const int chans = ztGetPipeNumChans(pipe);
    EXPECT_EQ(ztMemory::checkDelete(a), 1);
    EXPECT_EQ(chansOf(w), Chans{b});
    EXPECT_EQ(ztGetChanPWinIndex(b), 0);
    EXPECT_EQ(ztGetPipeNumChans(pipe), chans - 1);
    EXPECT_EQ(ztMemory::checkDelete(early), 1);
    EXPECT_EQ(chansOf(v), Chans{});

    // Moved out of every window: no window, no frustum recomputed.
    ztPWinSize(w, 200, 100);
    EXPECT_EQ(ztGetChanAspect(b), 2.0f);
    EXPECT_EQ(ztRemoveChan(w, b), 1);
    EXPECT_EQ(ztGetChanPWin(b), nullptr);
    ztPWinSize(w, 300, 100);
    EXPECT_EQ(ztGetChanAspect(b), 2.0f);
}

// A channel 1024 pixels wide with 45 degrees across has the reference
// pixel distance, and a factor 1; half as wide, half the distance and a
// factor of 2 (squared 4).
TEST(ChannelWindows, PixelQuantitiesFollowTheWindow)
{
    zttest::configure();
    ztPipe *pipe = ztGetPipe(0);
    pipe->nb_setSize(-1, -1);
    ztPipeWindow *w = ztNewPWin(pipe);
    ztChannel *chan = ztNewChan(pipe);
    EXPECT_EQ(chan->zt_getNearPixDist(), ref) << "nothing known: a new channel's values";
    EXPECT_EQ(chan->zt_getLODFovFactorSq(), 1.0f);
    float fh, fv;
    chan->nb_getFOV(&fh, &fv);
    EXPECT_NEAR(fv, 45, 1e-4) << "no aspect to follow";

    // A window not sized yet follows the pipe's screen.
    pipe->nb_setSize(1024, 768);
    chan->zt_calcFrust();
    EXPECT_NEAR(chan->zt_getNearPixDist(), ref, 1e-3);
    EXPECT_NEAR(chan->zt_getLODFovFactorSq(), 1.0f, 1e-5);

    ztPWinSize(w, 512, 768);
    EXPECT_NEAR(chan->zt_getNearPixDist(), ref / 2, 1e-3);
    EXPECT_NEAR(chan->zt_getLODFovFactorSq(), 4.0f, 1e-4);
    EXPECT_NEAR(chan->zt_getLODRangeScaleSq(), 4.0f, 1e-4);
    EXPECT_NEAR(chan->zt_getNearPixDistSq(), (ref / 2) * (ref / 2), 0.5);
    chan->nb_getFOV(&fh, &fv);
    EXPECT_NEAR(fh, 45, 1e-4);
    EXPECT_NEAR(std::tan(fv * M_PI / 360), std::tan(22.5 * M_PI / 180) * 768 / 512, 1e-6);

    ztPWinSize(w, 1024, 768);
    EXPECT_NEAR(chan->zt_getNearPixDist(), ref, 1e-3);
    chan->nb_makeOrtho(-1, 1, -1, 1);
    EXPECT_EQ(chan->zt_getNearPixDist(), 1.0f);
    EXPECT_EQ(chan->zt_getLODFovFactorSq(), 1.0f);
}

// The board a channel draws its light points with: its own when set, else
// that of the video channel of the pipe video channel it is shown on.
TEST(ChannelWindows, CurrentBoardComesFromTheVideoChannel)
{
    zttest::configure();
    ztPipe *pipe = ztGetPipe(0);
    ztChannel *alone = ztNewChan(pipe);
    EXPECT_EQ(ztGetChanCurCallig(alone), nullptr);
    ztPipeWindow *w = ztNewPWin(pipe);
    ztChannel *chan = ztNewChan(pipe);
    EXPECT_EQ(ztGetChanCurCallig(chan), nullptr);
    ztPipeVideoChannel *pv = ztGetPWinPVChan(w, ztGetChanPWinPVChanIndex(chan));
    ASSERT_NE(pv, nullptr);
    ztCalligraphic *board = ztNewCallig(NULL);
    ASSERT_NE(board, nullptr);
    pv->zt_getVChan()->setCallig(board);
    EXPECT_EQ(ztGetChanCurCallig(chan), board);
    EXPECT_EQ(ztGetChanCallig(chan), nullptr);
}
