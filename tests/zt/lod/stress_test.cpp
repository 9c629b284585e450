// A channel's LOD attributes and state, its load and stress over a history
// of draw times against numpy, the records, a manual stress, and the
// maxima of a group that shares LOD.
#include "zt/lod/lodtest.h"

#include "support/notifycapture.h"

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

typedef std::vector<std::string> Lines;

// Draws taking the given fractions of a frame: the stress after each,
// and the loads the channel measured.
std::vector<float> run(ztChannel *chan, const std::vector<float> &fractions, int *frame,
                       std::vector<float> *loads = NULL)
{
    const float rate = chan->nb_getPipe()->zt_getFrameRate();
    std::vector<float> stresses;
    for (float x : fractions) {
        chan->zt_setDrawTime(x / rate);
        chan->zt_computeLoad();
        if (loads)
            loads->push_back(chan->nb_getLoad());
        chan->zt_computeLODMult((*frame)++);
        stresses.push_back(chan->nb_getStress());
    }
    return stresses;
}

} // namespace

TEST(ChannelLOD, AttributesAndStates)
{
    zttest::startLibrary();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    EXPECT_EQ(ztGetChanLODAttr(chan, ZTCHANLOD_RANGE_SCALE), 1.0f);
    EXPECT_EQ(ztGetChanLODAttr(chan, ZTCHANLOD_FADE_RANGE), 0.0f);
    EXPECT_EQ(ztGetChanLODAttr(chan, ZTCHANLOD_STRESS_SIZE_LIMIT), 1.0f);
    EXPECT_EQ(ztGetChanLODAttr(chan, ZTCHANLOD_FOV_WEIGHT), 1.0f);
    for (int bad : {1, 6, -2}) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_EQ(ztGetChanLODAttr(chan, bad), -1.0f);
        ztChanLODAttr(chan, bad, 3.0f);
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  (Lines{"2/1 ztGetChanLODAttr() Bad attribute " + std::to_string(bad),
                         "2/1 ztChanLODAttr() Bad attribute " + std::to_string(bad)}));
    }
    ztChanLODAttr(chan, ZTCHANLOD_STRESS_SIZE_LIMIT, -3.0f);
    EXPECT_EQ(chan->zt_getLODStressPixLimitSq(), -9.0f);
    EXPECT_EQ(ztGetChanLODAttr(chan, ZTCHANLOD_STRESS_SIZE_LIMIT), 3.0f);
    ztChanLODAttr(chan, ZTCHANLOD_RANGE_SCALE, 3.0f);
    EXPECT_EQ(chan->zt_getLODRangeScaleSq(), 9.0f);

    // The fade range is kept only with multisampling.
    zttest::withMultisample(false);
    ztChanLODAttr(chan, ZTCHANLOD_FADE_RANGE, 100.0f);
    EXPECT_EQ(ztGetChanLODAttr(chan, ZTCHANLOD_FADE_RANGE), 0.0f);
    zttest::withMultisample(true);
    ztChanLODAttr(chan, ZTCHANLOD_FADE_RANGE, 100.0f);
    EXPECT_EQ(ztGetChanLODAttr(chan, ZTCHANLOD_FADE_RANGE), 100.0f);

    // The state: copied in and out, its activity in the flags; NULL is
    // ignored.
    ztLODState *s = ztNewLODState(), *out = ztNewLODState();
    ztLODStateAttr(s, ZTLODSTATE_TRANSITION_STRESS_OFFSET, 2.0f);
    ztChanLODState(chan, s);
    EXPECT_TRUE(chan->zt_getFlags() & ZTCHAN_F_LOD_STATE);
    ztChanLODState(chan, NULL);
    EXPECT_TRUE(chan->zt_getFlags() & ZTCHAN_F_LOD_STATE);
    ztGetChanLODState(chan, out);
    EXPECT_EQ(ztGetLODStateAttr(out, ZTLODSTATE_TRANSITION_STRESS_OFFSET), 2.0f);
    ztChanLODState(chan, ztNewLODState());
    EXPECT_FALSE(chan->zt_getFlags() & ZTCHAN_F_LOD_STATE);
    ztList *list = new ztList(4, 1);
    ztChanLODStateList(chan, list);
    EXPECT_EQ(ztGetChanLODStateList(chan), list);
}

// The Part's load histories and a longer mixed one against numpy; loads
// exactly at the limits leave the stress alone; a manual stress holds for
// one computation; the records keep the window's largest earlier value.
TEST(ChannelLOD, StressFollowsNumpy)
{
    zttest::startLibrary();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztChanStressFilter(chan, 1.0f, 0.6f, 0.8f, 0.1f, 4.0f);
    const std::vector<std::vector<float>> histories = {
        {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
        {0.7f, 0.95f, 0.3f, 0.79f, 0.61f, 0.3f},
        {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0.7f, 0.1f, 0.1f, 1.5f},
    };
    std::ostringstream in;
    std::vector<std::vector<float>> got;
    int frame = 0;
    for (const auto &h : histories) {
        ztChanStress(chan, 1.0f); // each history starts from 1
        chan->zt_computeLODMult(frame++);
        std::vector<float> loads;
        got.push_back(run(chan, h, &frame, &loads));
        in << "stress 1 0.6 0.8 0.1 4";
        for (float l : loads)
            in << ' ' << std::setprecision(9) << l;
        in << '\n';
    }
    std::istringstream out(zttest::oracle(in.str()));
    for (size_t i = 0; i < histories.size(); i++) {
        std::string word;
        out >> word;
        ASSERT_EQ(word, "stress");
        for (size_t k = 0; k < got[i].size(); k++) {
            float want;
            out >> want;
            EXPECT_NEAR(got[i][k], want, 1e-5) << "history " << i << " frame " << k;
        }
    }
    EXPECT_NEAR(got[0][4], 1.61051f, 1e-5);
    EXPECT_NEAR(got[0][5], 1.449459f, 1e-5);
    EXPECT_EQ(got[0][10], 1.0f);

    // The records: the newest first, the largest earlier one in front.
    const float *sr = chan->zt_getStressRecord(), *lr = chan->zt_getLoadRecord();
    EXPECT_EQ(sr[1], chan->nb_getStress());
    EXPECT_NEAR(lr[1], 1.5f, 1e-6);
    EXPECT_NEAR(lr[2], 0.1f, 1e-6);
    EXPECT_NEAR(lr[0], 2.0f, 1e-6);
    EXPECT_EQ(sr[0], 4.0f);

    // A load exactly at either limit leaves the stress as it is.
    const float before = chan->nb_getStress();
    for (int limit = 0; limit < 2; limit++) {
        const float load = chan->nb_getLoad();
        ztChanStressFilter(chan, 1.0f, limit ? load - 0.2f : load, limit ? load : load + 0.2f,
                           0.1f, 4.0f);
        chan->zt_computeLODMult(frame++);
        EXPECT_EQ(chan->nb_getStress(), before) << (limit ? "high" : "low");
    }
    ztChanStressFilter(chan, 1.0f, 0.6f, 0.8f, 0.1f, 4.0f);

    // A manual stress holds for one computation, whatever the load.
    ztChanStress(chan, 2.5f);
    chan->zt_computeLODMult(frame++);
    EXPECT_EQ(chan->zt_getLODStressMult(), 2.5f);
    EXPECT_EQ(chan->zt_getLODStressMultSq(), 6.25f);
    EXPECT_TRUE(chan->zt_getFlags() & ZTCHAN_F_STRESSED);
    run(chan, {0.7f}, &frame);
    EXPECT_EQ(chan->nb_getStress(), 2.5f);
    run(chan, {0.1f}, &frame);
    EXPECT_NEAR(chan->nb_getStress(), 2.25f, 1e-6);

    // No frame fraction: no load.
    ztChanStressFilter(chan, 0.0f, 0.6f, 0.8f, 0.1f, 4.0f);
    chan->zt_setDrawTime(1.0f);
    chan->zt_computeLoad();
    EXPECT_EQ(ztGetChanLoad(chan), 0.0f);
    EXPECT_TRUE(chan->zt_needsFinish()); // the stress may exceed 1
    ztChanStressFilter(chan, 1.0f, 0.6f, 0.8f, 0.1f, 1.0f);
    const unsigned int enabled = ztGetChanFStats(chan)->zt_getEnable();
    EXPECT_EQ(chan->zt_needsFinish(), (enabled & 0x80004u) ? 1 : 0);
}

// Two channels sharing LOD hold the larger multiplier once both computed
// in the frame; after only the first, each keeps its own.
TEST(ChannelLOD, GroupTakesTheMaxima)
{
    zttest::startLibrary();
    ztChannel *a = ztNewChan(ztGetPipe(0)), *b = ztNewChan(ztGetPipe(0));
    ASSERT_EQ(ztAttachChan(a, b), 1);
    ztChanLODAttr(b, ZTCHANLOD_RANGE_SCALE, 2.0f); // shared: both scale 2
    EXPECT_EQ(a->zt_getLODRangeScaleSq(), 4.0f);
    ztChanStress(a, 3.0f);
    ztChanStress(b, 1.5f);
    a->zt_computeLODMult(10);
    EXPECT_EQ(a->zt_getLODStressMult(), 3.0f);
    EXPECT_EQ(b->zt_getLODStressMult(), 1.0f);
    b->zt_computeLODMult(10);
    EXPECT_EQ(a->zt_getLODStressMult(), 3.0f);
    EXPECT_EQ(b->zt_getLODStressMult(), 3.0f);
    EXPECT_EQ(b->zt_getLODStressMultSq(), 9.0f);
    EXPECT_TRUE(b->zt_getFlags() & ZTCHAN_F_STRESSED);
    EXPECT_EQ(b->nb_getStress(), 1.5f); // its own stress is kept
}
