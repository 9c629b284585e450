// Pipe video channels: dynamic video resolution's load, stress and
// requested area against a plain video channel given the same area (the
// graphics type's feature word overridden to offer video channels and
// video resize, which Mesa lacks), the stress filter's settings and
// refusals, the pipe's DVR mode, and the flat interface with its NULL
// checks.
#include <qv.h>
#include <zt.h>

#include "support/notifycapture.h"
#include "xtools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

// Captured notices are compared as whole lists, so an expectation of Lines{} means that no notice
// at all was caught.
typedef std::vector<std::string> Lines;

// The helper returns void because a failing ASSERT_EQ leaves its function through a plain return.
// The tests call it before ztGetPipe(0), as the library has to be initialised and configured
// before its pipe is used.
void configure()
{
    // The capture lives until the function returns, so it covers the notices of both calls below.
    NotifyCapture quiet(ZT_NFY_FATAL);
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}

// Video channels and video resize in the graphics type, and a frame rate
// of 64 Hz, so that draw times of n/64 s give loads of n exactly.
void offerVideoResize()
{
    // Both tests that need resizing call this after configure() and before they make their pipe
    // video channel.
    ztFeature(ZTFTR_VIDEO_CHANNELS, 1);
    ztFeature(ZTFTR_VIDEO_RESIZE, 1);
    ztVideoRate(64.0f);
    ztFrameRate(64.0f);
    // The exact comparison matters because the expected loads rest on this rate: a draw time of
    // 2/64 s is load 2 at 64 Hz, but would be 1.875 at 60 Hz.
    ASSERT_EQ(ztGetFrameRate(), 64.0f);
}

// A channel of screen 0 with id 0: its information comes from the screen.
ztVideoChannel *plainChannel()
{
    ztVideoChannel *v = ztNewVChan(NULL);
    // This reference belongs to the caller, who gives it back with unrefDelete(), as the table
    // test does at its end.
    v->ref();
    v->setScreen(0);
    v->setId(0);
    return v;
}

} // namespace

// Runs one dynamic resolution step per row on a pipe video channel, then gives a plain channel the
// area or scale the row predicts and compares the two. The plain channel does its own conversion
// from area to scale and pixels, so the table needs no expected sizes. A change to that conversion
// moves both sides alike; a change to the load, stress or step rules shows as a difference.
TEST(PVChan, DynamicVideoResolutionTable)
{
    configure();
    offerVideoResize();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeVideoChannel *pv = ztNewPVChan(pipe);
    ASSERT_NE(pv, nullptr);
    // Screen 0, id 0, as a pipe window's id assignment gives them.
    pv->zt_setScreen(0);
    // The id is set after the screen, in the same order as plainChannel() does it, so that both
    // channels describe the same video channel.
    ztPVChanId(pv, 0);
    ztVideoChannel *ref = plainChannel();

    // One load step: the state before it, the settings, the measured load and the expected result.
    // Rows share the two channels but reset what they depend on, so their order does not matter.
    struct Row {
        const char *what;
        float area0;                       // the area before the frame
        float filter[6];                   // frac, low, high, blend, scale, max
        // Step limits as x and y pairs, in units of scale and not of area. In the rows 0 switches
        // a minimum off and -1 switches a maximum off.
        float minDec[2], maxDec[2], minInc[2], maxInc[2];
        // A negative value makes the loop use up a stress of 1 first, so that the step under test
        // computes the stress itself.
        float presetStress;                // < 0: none
        float load;                        // in frame times
        float stress;                      // after the frame
        // The factor multiplies the area read back from the channel: with area 0.25 and load 0.5
        // it is 2, which asks for 0.5.
        float factor;                      // area asked = factor x area before; 0: none asked
        float scale[2];                    // >= 0: the step limits' scale
    };
    // With stress S and blended load L the area factor is 1/L when S is 0 and 1/(S^2 L) otherwise:
    // S = 2 and L = 2 give 1/8. Limited rows work on the scale: area 1 at load 4 asks for 0.25, a
    // scale of 0.5, but a maximum decrease of 0.125 in x stops it at 0.875. The boundary rows use
    // bounds such as 0.5 and 0.75, which a float holds exactly, so that the load falls precisely
    // on the bound and shows that the band excludes its ends.
    const Row rows[] = {
        {"default filter: stress 0, area 1/L", 1.0f, {1, 0.8f, 0.99f, 0, 0, 100},
         {0, 0}, {-1, -1}, {0, 0}, {-1, -1}, -1, 2.0f, 0.0f, 0.5f, {-1, -1}},
        {"load below the band grows the area", 0.25f, {1, 0.8f, 0.99f, 0, 0, 100},
         {0, 0}, {-1, -1}, {0, 0}, {-1, -1}, -1, 0.5f, 0.0f, 2.0f, {-1, -1}},
        {"load inside the band: stress 1, no area asked", 0.5f, {1, 0.5f, 1.5f, 0, 0, 100},
         {0, 0}, {-1, -1}, {0, 0}, {-1, -1}, -1, 1.0f, 1.0f, 0.0f, {-1, -1}},
        {"load at the low bound is outside the band", 0.5f, {1, 0.5f, 0.75f, 0, 0, 100},
         {0, 0}, {-1, -1}, {0, 0}, {-1, -1}, -1, 0.5f, 0.0f, 2.0f, {-1, -1}},
        {"load at the high bound is outside the band", 0.5f, {1, 0.5f, 0.75f, 0, 0, 100},
         {0, 0}, {-1, -1}, {0, 0}, {-1, -1}, -1, 0.75f, 0.0f, 1.0f / 0.75f, {-1, -1}},
        {"the bounds given high first are exchanged", 0.5f, {1, 0.75f, 0.5f, 0, 0, 100},
         {0, 0}, {-1, -1}, {0, 0}, {-1, -1}, -1, 0.625f, 1.0f, 0.0f, {-1, -1}},
        {"a draw time of 1/64 s over a fraction of 0.5 is load 2", 1.0f,
         {0.5f, 0.8f, 0.99f, 0, 0, 100}, {0, 0}, {-1, -1}, {0, 0}, {-1, -1}, -1, 2.0f, 0.0f, 0.5f,
         {-1, -1}},
        {"blend 1 with the pipe's load 0: the full area, no step limits", 0.25f,
         {1, 0.8f, 0.99f, 1, 0, 100}, {0, 0}, {-1, -1}, {0.5f, 0.5f}, {0.01f, 0.01f}, -1, 2.0f,
         0.0f, 4.0f, {-1, -1}},
        {"blend 0.5 halves the load towards the pipe's 0", 1.0f, {1, 0.8f, 0.99f, 0.5f, 0, 100},
         {0, 0}, {-1, -1}, {0, 0}, {-1, -1}, -1, 4.0f, 0.0f, 0.5f, {-1, -1}},
        {"under the band stress falls by its scale, held at 1", 1.0f,
         {1, 0.8f, 0.99f, 0, 0.5f, 100}, {0, 0}, {-1, -1}, {0, 0}, {-1, -1}, -1, 0.5f, 1.0f, 2.0f,
         {-1, -1}},
        {"over the band stress grows by its scale: area 1/(S^2 L)", 1.0f,
         {1, 0.8f, 0.99f, 0, 1.0f, 100}, {0, 0}, {-1, -1}, {0, 0}, {-1, -1}, -1, 2.0f, 2.0f,
         0.125f, {-1, -1}},
        {"stress held at its maximum", 1.0f, {1, 0.8f, 0.99f, 0, 3.0f, 2.0f}, {0, 0}, {-1, -1},
         {0, 0}, {-1, -1}, -1, 2.0f, 2.0f, 1.0f / 8.0f, {-1, -1}},
        {"a given stress survives one computation", 1.0f, {1, 0.8f, 0.99f, 0, 0, 100}, {0, 0},
         {-1, -1}, {0, 0}, {-1, -1}, 2.0f, 0.5f, 2.0f, 0.5f, {-1, -1}},
        {"maximum decrease step", 1.0f, {1, 0.8f, 0.99f, 0, 0, 100}, {0, 0}, {0.125f, 0.25f},
         {0, 0}, {-1, -1}, -1, 4.0f, 0.0f, 0.25f, {0.875f, 0.75f}},
        {"minimum decrease step", 1.0f, {1, 0.8f, 0.99f, 0, 0, 100}, {0.375f, 0.25f}, {-1, -1},
         {0, 0}, {-1, -1}, -1, 1.25f, 0.0f, 0.8f, {0.625f, 0.75f}},
        {"maximum increase step", 0.25f, {1, 0.8f, 0.99f, 0, 0, 100}, {0, 0}, {-1, -1}, {0, 0},
         {0.125f, 0.0625f}, -1, 0.25f, 0.0f, 4.0f, {0.625f, 0.5625f}},
        {"minimum increase step", 0.25f, {1, 0.8f, 0.99f, 0, 0, 100}, {0, 0}, {-1, -1},
         {0.375f, 0.25f}, {-1, -1}, -1, 0.75f, 0.0f, 4.0f / 3.0f, {0.875f, 0.75f}},
        {"steps of -1 and 0 limit nothing", 1.0f, {1, 0.8f, 0.99f, 0, 0, 100}, {0, 0}, {-1, -1},
         {0, 0}, {-1, -1}, -1, 4.0f, 0.0f, 0.25f, {-1, -1}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        pv->nb_setDVRMode(ZTPVCHAN_DVR_AUTO);
        // The rectangle goes back to full size before the area is applied, so a row starts from
        // its own area0 and not from the uneven x and y scales a limited row before it left
        // behind.
        ztPVChanFullRect(pv);
        ztPVChanAreaScale(pv, r.area0);
        ref->setFullRect();
        ref->setAreaScale(r.area0);
        // Both channels must start alike, or the comparisons after the step would measure the
        // setup instead of the step.
        ASSERT_EQ(ztGetPVChanAreaScale(pv), ref->getAreaScale());
        // The area is read back instead of taken from area0, so the expected result builds on what
        // the channel really holds.
        const float before = ref->getAreaScale();
        float x0, y0;
        ref->getScale(&x0, &y0);

        ztPVChanStressFilter(pv, r.filter[0], r.filter[1], r.filter[2], r.filter[3], r.filter[4],
                             r.filter[5]);
        ztPVChanMinDecScale(pv, r.minDec[0], r.minDec[1]);
        ztPVChanMaxDecScale(pv, r.maxDec[0], r.maxDec[1]);
        ztPVChanMinIncScale(pv, r.minInc[0], r.minInc[1]);
        ztPVChanMaxIncScale(pv, r.maxInc[0], r.maxInc[1]);
        // Each row starts from stress 1 (a stress given and computed once),
        // or holds the stress it gives.
        pv->nb_setStress(r.presetStress >= 0.0f ? r.presetStress : 1.0f);
        // This computation uses up the stress just given; the one inside zt_computeDVR() then
        // follows the filter. The row with a preset of 2 skips it, and so still has stress 2 after
        // the step, where its stress scale of 0 would otherwise have given 0.
        if (r.presetStress < 0.0f)
            pv->zt_computeStress();

        const int frame = pv->zt_getChangeFrame();
        // Inverts the load formula, load = time x 64 / fraction: for load 2 at a fraction of 0.5
        // the time is 2 x 0.5 / 64 = 1/64 s.
        pv->zt_setLoad(r.load * r.filter[0] / 64.0f);
        pv->zt_computeDVR();
        // The load read back is the channel's own, before blending: the row with blend 1 still
        // reports 2 although its area follows the pipe's load of 0. Exact equality holds because
        // the factors 64 and 0.5 are powers of two.
        EXPECT_EQ(ztGetPVChanLoad(pv), r.load);
        EXPECT_FLOAT_EQ(ztGetPVChanStress(pv), r.stress);
        EXPECT_GE(pv->zt_getChangeFrame(), frame);

        // A factor of 0 leaves the plain channel as it was, so the comparisons below then prove
        // that the pipe video channel did not move either.
        if (r.factor > 0.0f)
            ref->setAreaScale(r.factor * before);
        // The limited scale is set after the area and replaces it. In such rows the factor records
        // what the load asked for, and the scale what the limits let through.
        if (r.scale[0] >= 0.0f)
            ref->setScale(r.scale[0], r.scale[1]);
        float sx, sy, rx, ry;
        ztGetPVChanScale(pv, &sx, &sy);
        ref->getScale(&rx, &ry);
        EXPECT_EQ(sx, rx);
        EXPECT_EQ(sy, ry);
        EXPECT_EQ(ztGetPVChanAreaScale(pv), ref->getAreaScale());
        int w, h, rw, rh;
        // The size in pixels is compared as well as the scale, since it is what the scale finally
        // comes to on the screen.
        ztGetPVChanOutputSize(pv, &w, &h);
        ref->getOutputSize(&rw, &rh);
        EXPECT_EQ(w, rw);
        EXPECT_EQ(h, rh);
    }
    ref->unrefDelete();
}

// Shows that the OFF and MANUAL modes ignore a load that would shrink the area in AUTO mode, and
// that AUTO mode itself ignores a load that is no finite number.
TEST(PVChan, ModesWithoutAutomaticResizeChangeNothing)
{
    configure();
    // Resizing is offered here too, so that an unchanged area is the doing of the mode and not of
    // a missing feature.
    offerVideoResize();
    ztPipeVideoChannel *pv = ztNewPVChan(ztGetPipe(0));
    pv->zt_setScreen(0);
    ztPVChanId(pv, 0);
    for (int mode : {ZTPVCHAN_DVR_OFF, ZTPVCHAN_DVR_MANUAL}) {
        SCOPED_TRACE(mode);
        ztPVChanDVRMode(pv, mode);
        ztPVChanAreaScale(pv, 0.5f);
        const float area = ztGetPVChanAreaScale(pv);
        const int frame = pv->zt_getChangeFrame();
        // The frame count moves on by 7, so a change stamped now would differ from the frame
        // remembered above.
        ztGetPipe(0)->zt_setFrameCount(frame + 7);
        // Four frame times lie far above the default band of 0.8 to 0.99; with blend 0 and no
        // stress, AUTO mode would ask for a quarter of the area.
        pv->zt_setLoad(4.0f / 64.0f);
        pv->zt_computeDVR();
        EXPECT_EQ(ztGetPVChanAreaScale(pv), area);
        EXPECT_EQ(pv->zt_getChangeFrame(), frame) << "not even the change frame";
    }

    // A draw time that is not finite: its load asks for no area.
    ztPVChanDVRMode(pv, ZTPVCHAN_DVR_AUTO);
    // Blend 0 takes the pipe's load out of the sum, so the channel's own draw time alone decides.
    ztPVChanStressFilter(pv, 1.0f, 0.8f, 0.99f, 0.0f, 0.0f, 100.0f);
    const float area = ztGetPVChanAreaScale(pv);
    // NaN needs its own case because it fails every ordered comparison, so a plain range check can
    // let it through where it would stop an infinity.
    for (float t : {NAN, INFINITY, -INFINITY}) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        pv->zt_setLoad(t);
        pv->zt_computeDVR();
        EXPECT_EQ(ztGetPVChanAreaScale(pv), area) << t;
        // The step must also stay silent: an empty list at debug level means the bad time raises
        // no notice.
        EXPECT_EQ(cap.lines(), Lines{}) << t;
    }
}

TEST(PVChan, StressFilterAndModes)
{
    configure();
    ztPipe *pipe = ztGetPipe(0);
    ztPipeVideoChannel *pv = ztNewPVChan(pipe);
    float v[6];
    ztGetPVChanStressFilter(pv, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    // The default blend is 1, so a fresh channel follows the pipe's load and not its own; tests of
    // a channel's own load must set another blend first.
    EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float>{1.0f, 0.8f, 0.99f, 1.0f, 0.0f, 100.0f}));
    // The bounds are given high first, 0.9 then 0.7, and the setter stores them in order, which is
    // why 0.7 comes back as the low one.
    ztPVChanStressFilter(pv, 0.5f, 0.9f, 0.7f, 0.25f, 0.1f, 4.0f);
    ztGetPVChanStressFilter(pv, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float>{0.5f, 0.7f, 0.9f, 0.25f, 0.1f, 4.0f}));

    // A fraction at or below 0 (or NaN) is refused: the load would divide
    // by it.
    for (float frac : {0.0f, -1.0f, NAN}) {
        // A fresh capture for each fraction keeps the expected list at exactly one line.
        NotifyCapture cap(ZT_NFY_DEBUG);
        ztPVChanStressFilter(pv, frac, 0.1f, 0.2f, 0.0f, 0.0f, 1.0f);
        char expect[128];
        snprintf(expect, sizeof expect,
                 "2/1 ztPipeVideoChannel::setStressFilter() Bad load fraction %f.", (double)frac);
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{expect});
        // NULL is allowed for values the caller does not want. The fraction still being 0.5 shows
        // that a refused call keeps the earlier setting.
        ztGetPVChanStressFilter(pv, &v[0], NULL, NULL, NULL, NULL, NULL);
        EXPECT_EQ(v[0], 0.5f);
    }

    // The pipe's DVR mode follows the largest of its open windows'; a
    // pipe video channel not in an open window counts when raising.
    EXPECT_EQ(pipe->zt_getDVRMode(), 0);
    // The channel is in no window, yet raising its mode raises the pipe's at once, from 0 to AUTO.
    ztPVChanDVRMode(pv, ZTPVCHAN_DVR_AUTO);
    EXPECT_EQ(ztGetPVChanDVRMode(pv), ZTPVCHAN_DVR_AUTO);
    EXPECT_EQ(pipe->zt_getDVRMode(), ZTPVCHAN_DVR_AUTO);
    // MANUAL is lower than AUTO, so the pipe starts again from its open windows. There are none,
    // and it ends at 0 even though this channel still holds MANUAL.
    ztPVChanDVRMode(pv, ZTPVCHAN_DVR_MANUAL);
    EXPECT_EQ(pipe->zt_getDVRMode(), 0) << "recomputed over the open windows: none";
    EXPECT_EQ(pipe->zt_isDVRActive(), 0);

    // Field-synchronous mode 0 clears the pipe's sync flag; back on it is
    // recomputed.
    EXPECT_EQ(pipe->zt_getDVRSync(), 1);
    ztPVChanMode(pv, ZTVCHAN_SYNC, 0);
    EXPECT_EQ(ztGetPVChanMode(pv, ZTVCHAN_SYNC), 0);
    EXPECT_EQ(pipe->zt_getDVRSync(), 0);
    ztPVChanMode(pv, ZTVCHAN_SYNC, 1);
    EXPECT_EQ(pipe->zt_getDVRSync(), 1);

    EXPECT_EQ(ztGetPVChanPipe(pv), pipe);
    // A channel made directly on a pipe has no window; the answers for that are NULL and index -1.
    EXPECT_EQ(ztGetPVChanPWin(pv), nullptr);
    EXPECT_EQ(ztGetPVChanPWinIndex(pv), -1);
    EXPECT_EQ(ztGetPVChanClassType(), ztPipeVideoChannel::getClassType());
    EXPECT_TRUE(ztIsOfType(pv, ztUpdatable::getClassType()));
}

TEST(PVChan, FlatInterfaceRefusesNull)
{
    configure();
    // Marker values: a getter that stored anything through these pointers before noticing the NULL
    // channel would change them.
    int ix = 3, iy = 4;
    float fx = 3, fy = 4, f6[6] = {3, 3, 3, 3, 3, 3};
    auto untouched = [&] {
        return ix == 3 && iy == 4 && fx == 3 && fy == 4 && f6[0] == 3 && f6[5] == 3;
    };
    // Each entry calls one function with a NULL channel and says whether the answer was the
    // neutral one. Void functions use the comma operator: the call runs first, then true or
    // untouched() becomes the result.
    const struct {
        const char *name;
        std::function<bool()> neutral;
    } calls[] = {
        {"ztPVChanMode", [] { return ztPVChanMode(NULL, 0, 1), true; }},
        {"ztGetPVChanMode", [] { return ztGetPVChanMode(NULL, 0) == -1; }},
        {"ztPVChanWSWindow", [] { return ztPVChanWSWindow(NULL, 1), true; }},
        {"ztGetPVChanWSWindow", [] { return ztGetPVChanWSWindow(NULL) == 0; }},
        {"ztPVChanCallig", [] { return ztPVChanCallig(NULL, NULL), true; }},
        {"ztGetPVChanCallig", [] { return ztGetPVChanCallig(NULL) == NULL; }},
        {"ztGetPVChanOrigin", [&] { return ztGetPVChanOrigin(NULL, &ix, &iy), untouched(); }},
        {"ztGetPVChanSize", [&] { return ztGetPVChanSize(NULL, &ix, &iy), untouched(); }},
        {"ztGetPVChanMinDeltas", [&] { return ztGetPVChanMinDeltas(NULL, &ix, &iy), untouched(); }},
        {"ztGetPVChanScreenOutputOrigin",
         [&] { return ztGetPVChanScreenOutputOrigin(NULL, &ix, &iy), untouched(); }},
        {"ztPVChanOutputOrigin", [] { return ztPVChanOutputOrigin(NULL, 1, 1), true; }},
        {"ztGetPVChanOutputOrigin",
         [&] { return ztGetPVChanOutputOrigin(NULL, &ix, &iy), untouched(); }},
        {"ztPVChanOutputSize", [] { return ztPVChanOutputSize(NULL, 1, 1), true; }},
        {"ztGetPVChanOutputSize", [&] { return ztGetPVChanOutputSize(NULL, &ix, &iy), untouched(); }},
        {"ztPVChanAreaScale", [] { return ztPVChanAreaScale(NULL, 0.5f), true; }},
        {"ztGetPVChanAreaScale", [] { return ztGetPVChanAreaScale(NULL) == -1.0f; }},
        {"ztPVChanMinScale", [] { return ztPVChanMinScale(NULL, 0.5f, 0.5f), true; }},
        {"ztGetPVChanMinScale", [&] { return ztGetPVChanMinScale(NULL, &fx, &fy), untouched(); }},
        {"ztPVChanMaxScale", [] { return ztPVChanMaxScale(NULL, 0.5f, 0.5f), true; }},
        {"ztGetPVChanMaxScale", [&] { return ztGetPVChanMaxScale(NULL, &fx, &fy), untouched(); }},
        {"ztPVChanScale", [] { return ztPVChanScale(NULL, 0.5f, 0.5f), true; }},
        {"ztGetPVChanScale", [&] { return ztGetPVChanScale(NULL, &fx, &fy), untouched(); }},
        {"ztPVChanFullRect", [] { return ztPVChanFullRect(NULL), true; }},
        {"ztGetPVChanScreen", [] { return ztGetPVChanScreen(NULL) == -1; }},
        {"ztPVChanId", [] { return ztPVChanId(NULL, 0), true; }},
        {"ztGetPVChanId", [] { return ztGetPVChanId(NULL) == -1; }},
        {"ztGetPVChanInfo", [] { return ztGetPVChanInfo(NULL) == NULL; }},
        {"ztPVChanDVRMode", [] { return ztPVChanDVRMode(NULL, 2), true; }},
        {"ztGetPVChanDVRMode", [] { return ztGetPVChanDVRMode(NULL) == -1; }},
        {"ztPVChanStressFilter",
         [] { return ztPVChanStressFilter(NULL, 1, 0.8f, 0.9f, 0, 0, 1), true; }},
        {"ztGetPVChanStressFilter",
         [&] {
             return ztGetPVChanStressFilter(NULL, &f6[0], &f6[1], &f6[2], &f6[3], &f6[4], &f6[5]),
                    untouched();
         }},
        {"ztPVChanStress", [] { return ztPVChanStress(NULL, 1.0f), true; }},
        {"ztGetPVChanStress", [] { return ztGetPVChanStress(NULL) == -1.0f; }},
        {"ztGetPVChanLoad", [] { return ztGetPVChanLoad(NULL) == -1.0f; }},
        {"ztPVChanMinIncScale", [] { return ztPVChanMinIncScale(NULL, 0, 0), true; }},
        {"ztGetPVChanMinIncScale", [&] { return ztGetPVChanMinIncScale(NULL, &fx, &fy), untouched(); }},
        {"ztPVChanMaxIncScale", [] { return ztPVChanMaxIncScale(NULL, 0, 0), true; }},
        {"ztGetPVChanMaxIncScale", [&] { return ztGetPVChanMaxIncScale(NULL, &fx, &fy), untouched(); }},
        {"ztPVChanMinDecScale", [] { return ztPVChanMinDecScale(NULL, 0, 0), true; }},
        {"ztGetPVChanMinDecScale", [&] { return ztGetPVChanMinDecScale(NULL, &fx, &fy), untouched(); }},
        {"ztPVChanMaxDecScale", [] { return ztPVChanMaxDecScale(NULL, 0, 0), true; }},
        {"ztGetPVChanMaxDecScale", [&] { return ztGetPVChanMaxDecScale(NULL, &fx, &fy), untouched(); }},
        {"ztSelectPVChan", [] { return ztSelectPVChan(NULL), true; }},
        {"ztApplyPVChan", [] { return ztApplyPVChan(NULL), true; }},
        {"ztBindPVChan", [] { return ztBindPVChan(NULL), true; }},
        {"ztUnbindPVChan", [] { return ztUnbindPVChan(NULL), true; }},
        {"ztIsPVChanBound", [] { return ztIsPVChanBound(NULL) == -1; }},
        {"ztIsPVChanActive", [] { return ztIsPVChanActive(NULL) == -1; }},
        {"ztGetPVChanPipe", [] { return ztGetPVChanPipe(NULL) == NULL; }},
        {"ztGetPVChanPWin", [] { return ztGetPVChanPWin(NULL) == NULL; }},
        {"ztGetPVChanPWinIndex", [] { return ztGetPVChanPWinIndex(NULL) == -1; }},
    };
    for (const auto &c : calls) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        // Comparing the whole list demands exactly one notice carrying the called function's own
        // name, which catches a message copied from a neighbouring function.
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(c.name) + "() NULL ztPipeVideoChannel*."})
            << c.name;
    }
}

// Every flat function of pipe video channels and multiprocess clip
// textures is in libzt's dynamic symbol table.
TEST(PVChan, FlatFunctionsAreExported)
{
    // The macro must expand to a string literal, because it is joined to the command at compile
    // time. The -D option of nm reads the dynamic symbols, the ones other programs can link
    // against.
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    // Without this stop, a failed nm run would report every name in the list as absent.
    ASSERT_FALSE(table.empty());
    const char *names[] = {
        "ztNewPVChan", "ztGetPVChanClassType", "ztPVChanMode", "ztGetPVChanMode",
        "ztPVChanWSWindow", "ztGetPVChanWSWindow", "ztPVChanCallig", "ztGetPVChanCallig",
        "ztGetPVChanOrigin", "ztGetPVChanSize", "ztGetPVChanMinDeltas",
        "ztGetPVChanScreenOutputOrigin", "ztPVChanOutputOrigin", "ztGetPVChanOutputOrigin",
        "ztPVChanOutputSize", "ztGetPVChanOutputSize", "ztPVChanAreaScale",
        "ztGetPVChanAreaScale", "ztPVChanMinScale", "ztGetPVChanMinScale", "ztPVChanMaxScale",
        "ztGetPVChanMaxScale", "ztPVChanScale", "ztGetPVChanScale", "ztPVChanFullRect",
        "ztGetPVChanScreen", "ztPVChanId", "ztGetPVChanId", "ztGetPVChanInfo", "ztPVChanDVRMode",
        "ztGetPVChanDVRMode", "ztPVChanStressFilter", "ztGetPVChanStressFilter",
        "ztPVChanStress", "ztGetPVChanStress", "ztGetPVChanLoad", "ztPVChanMinIncScale",
        "ztGetPVChanMinIncScale", "ztPVChanMaxIncScale", "ztGetPVChanMaxIncScale",
        "ztPVChanMinDecScale", "ztGetPVChanMinDecScale", "ztPVChanMaxDecScale",
        "ztGetPVChanMaxDecScale", "ztSelectPVChan", "ztApplyPVChan", "ztBindPVChan",
        "ztUnbindPVChan", "ztIsPVChanBound", "ztIsPVChanActive", "ztGetPVChanPipe",
        "ztGetPVChanPWin", "ztGetPVChanPWinIndex",
        "ztNewMPClipTexture", "ztGetMPClipTextureClassType", "ztMPClipTextureClipTexture",
        "ztGetMPClipTextureClipTexture", "ztMPClipTextureCenter", "ztGetMPClipTextureCenter",
        "ztMPClipTextureInvalidBorder", "ztGetMPClipTextureInvalidBorder",
        "ztMPClipTextureVirtualLODOffset", "ztGetMPClipTextureVirtualLODOffset",
        "ztMPClipTextureNumEffectiveLevels", "ztGetMPClipTextureNumEffectiveLevels",
        "ztMPClipTextureMaster", "ztGetMPClipTextureMaster", "ztGetMPClipTextureSlaves",
        "ztMPClipTextureShareMask", "ztGetMPClipTextureShareMask", "ztMPClipTextureLODRange",
        "ztGetMPClipTextureLODRange", "ztGetMPClipTexturePipe", "ztMPClipTextureDTRMode",
        "ztGetMPClipTextureDTRMode", "ztMPClipTextureLODBias", "ztGetMPClipTextureLODBias",
        "ztMPClipTextureMagFilter", "ztGetMPClipTextureMagFilter",
        "ztMPClipTextureDTRFadeCount", "ztGetMPClipTextureDTRFadeCount",
        "ztMPClipTextureDTRBlurMargin", "ztGetMPClipTextureDTRBlurMargin",
        "ztMPClipTextureTexLoadTime", "ztGetMPClipTextureTexLoadTime",
        "ztMPClipTextureTexLoadTimeFrac", "ztGetMPClipTextureTexLoadTimeFrac",
        "ztGetMPClipTextureCurTexLoadTime", "ztMPClipTextureBeginRecord",
        "ztMPClipTextureEndRecord", "ztMPClipTextureIsRecording", "ztMPClipTextureBeginPlay",
        "ztMPClipTextureEndPlay", "ztMPClipTextureIsPlaying", "ztMPClipTextureLODOffsetLimit",
        "ztGetMPClipTextureLODOffsetLimit", "ztMPClipTextureNumEffectiveLevelsLimit",
        "ztGetMPClipTextureNumEffectiveLevelsLimit", "ztMPClipTextureMinLODLimit",
        "ztGetMPClipTextureMinLODLimit", "ztMPClipTextureMaxLODLimit",
        "ztGetMPClipTextureMaxLODLimit", "ztMPClipTextureLODBiasLimit",
        "ztGetMPClipTextureLODBiasLimit", "ztApplyMPClipTexture",
    };
    // The type letter and the newline around the name force a whole match: ztPVChanStress is not
    // satisfied by ztPVChanStressFilter. T marks a global code symbol, and the plain name is found
    // only if the function has C linkage.
    for (const char *n : names)
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
}
