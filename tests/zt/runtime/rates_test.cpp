// Rates, phase and frame count at a 60 Hz video rate: frame rates become
// whole numbers of fields, refused rates change nothing, the pipe follows
// every change, and libqv finds the frame count.
#include <zt.h>
#include <ztShims.h>

#include "runtime/process.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

// NaN compares false with everything, so a check written as "rate <= 0" would let it through. That
// is why it has rows of its own next to 0 and infinity.
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

void configure()
{
    NotifyCapture quiet(ZT_NFY_FATAL);
    // Each test needs a process where ztInit has not run yet: a second call without ztExit answers
    // -1, and this assertion would fail.
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
    // The rows below count on exactly 60 Hz, since their field counts and frame rates are all
    // worked out from it.
    ASSERT_EQ(ztGetVideoRate(), 60.0f) << "no video clock here: 60 Hz assumed";
}

} // namespace

TEST(Rates, FrameRatesFieldsAndPhase)
{
    configure();
    ztPipe *pipe = ztGetPipe(0);
    ASSERT_NE(pipe, nullptr);
    const std::string warn = "2/1 ";
    // A call, its answer, and then the video rate, fields per frame, frame
    // rate and phase in force, with the messages of the call.
    const struct {
        // The rows run in order and share one state. Each expects what the rows before it left, so
        // moving or adding a row changes the values expected after it.
        const char *name;
        std::function<float()> call;
        // ztFrameRate answers the rate obtained, not the one asked for: 25 gives 30. ztFieldRate
        // answers the count in force before the call, so setting 3 answers 1, and a refusal
        // answers -1. Calls without a result get 0 from their lambda.
        float answer;
        float video;
        // The video rate over the requested rate, rounded to the nearest whole number and at least
        // 1: 60/25 = 2.4 gives 2, 60/24 = 2.5 gives 3, 60/100 = 0.6 gives 1. Requests of 0, -5,
        // NaN and infinity also end at 1.
        int fields;
        float frame;
        int phase;
        std::vector<std::string> messages;
    } rows[] = {
        {"ztFrameRate(30)", [] { return ztFrameRate(30); }, 30, 60, 2, 30, 2, {}},
        {"ztFrameRate(25)", [] { return ztFrameRate(25); }, 30, 60, 2, 30, 2, {}},
        {"ztFrameRate(24)", [] { return ztFrameRate(24); }, 20, 60, 3, 20, 2, {}},
        {"ztFrameRate(45)", [] { return ztFrameRate(45); }, 60, 60, 1, 60, 2, {}},
        {"ztFrameRate(100)", [] { return ztFrameRate(100); }, 60, 60, 1, 60, 2, {}},
        {"ztFrameRate(20)", [] { return ztFrameRate(20); }, 20, 60, 3, 20, 2, {}},
        {"ztFrameRate(0)", [] { return ztFrameRate(0); }, 60, 60, 1, 60, 2, {}},
        {"ztFrameRate(1)", [] { return ztFrameRate(1); }, 1, 60, 60, 1, 2, {}},
        {"ztFrameRate(-5)", [] { return ztFrameRate(-5); }, 60, 60, 1, 60, 2, {}},
        {"ztFrameRate(NaN)", [] { return ztFrameRate(notANumber); }, 60, 60, 1, 60, 2, {}},
        {"ztFrameRate(inf)", [] { return ztFrameRate(infinity); }, 60, 60, 1, 60, 2, {}},
        {"ztFieldRate(0)", [] { return (float)ztFieldRate(0); }, -1, 60, 1, 60, 2,
         {warn + "ztFieldRate() Fields must be > 0"}},
        {"ztFieldRate(3)", [] { return (float)ztFieldRate(3); }, 1, 60, 3, 20, 2, {}},
        {"ztVideoRate(50)",
         [] {
             // A new video rate keeps the fields per frame and moves the frame rate: 3 fields at
             // 50 Hz make 50/3, about 16.67, where 60 Hz gave 20.
             ztVideoRate(50);
             return 0.0f;
         },
         0, 50, 3, 50.0f / 3, 2, {}},
        {"ztVideoRate(0)",
         [] {
             ztVideoRate(0);
             return 0.0f;
         },
         0, 50, 3, 50.0f / 3, 2, {warn + "ztVideoRate() Bad video rate 0.000000."}},
        {"ztVideoRate(NaN)",
         [] {
             ztVideoRate(notANumber);
             return 0.0f;
         },
         0, 50, 3, 50.0f / 3, 2, {warn + "ztVideoRate() Bad video rate nan."}},
        {"ztVideoRate(inf)",
         [] {
             ztVideoRate(infinity);
             return 0.0f;
         },
         0, 50, 3, 50.0f / 3, 2, {warn + "ztVideoRate() Bad video rate inf."}},
        {"ztVideoRate(60)",
         [] {
             // Back at 60 Hz the same 3 fields give 20 again, which shows that the refused rates
             // in between left nothing behind.
             ztVideoRate(60);
             return 0.0f;
         },
         0, 60, 3, 20, 2, {}},
        {"ztPhase(5)",
         [] {
             ztPhase(5);
             return 0.0f;
         },
         0, 60, 3, 20, 2, {warn + "ztPhase() Bad phase value 5."}},
        {"ztPhase(0x12)",
         [] {
             ztPhase(0x12);
             return 0.0f;
         },
         0, 60, 3, 20, 0x12, {}},
        {"ztPhase(LOCK)",
         [] {
             ztPhase(ZTPHASE_LOCK);
             return 0.0f;
         },
         0, 60, 3, 20, ZTPHASE_LOCK, {}},
        {"ztOverload(DRAW, 1)",
         [] {
             // DRAW is refused by the setter and the getter alike, while CULL is accepted by the
             // getter without a message.
             ztOverload(ZTPROC_DRAW, 1);
             return 0.0f;
         },
         0, 60, 3, 20, ZTPHASE_LOCK, {warn + "ztOverload() Unknown process 4"}},
        {"ztGetOverloadResult(DRAW)", [] { return (float)ztGetOverloadResult(ZTPROC_DRAW); }, 0,
         60, 3, 20, ZTPHASE_LOCK, {warn + "ztGetOverloadResult() Unknown process 4"}},
        {"ztGetOverloadResult(CULL)", [] { return (float)ztGetOverloadResult(ZTPROC_CULL); }, 0,
         60, 3, 20, ZTPHASE_LOCK, {}},
    };
    for (const auto &r : rows) {
        // A fresh capture for each row, read before the getters below are called, so that the
        // lines compared come from this row's call alone.
        NotifyCapture cap(ZT_NFY_WARN);
        EXPECT_EQ(r.call(), r.answer) << r.name;
        EXPECT_EQ(cap.lines(), r.messages) << r.name;
        EXPECT_EQ(ztGetVideoRate(), r.video) << r.name;
        EXPECT_EQ(ztGetFieldRate(), r.fields) << r.name;
        // Compared with a tolerance because 50/3 has no exact float value.
        EXPECT_FLOAT_EQ(ztGetFrameRate(), r.frame) << r.name;
        EXPECT_EQ(ztGetPhase(), r.phase) << r.name;
        // The pipe keeps its own copy of each.
        EXPECT_EQ(pipe->zt_getFieldsPerFrame(), r.fields) << r.name;
        EXPECT_FLOAT_EQ(pipe->zt_getFrameRate(), r.frame) << r.name;
        EXPECT_EQ(pipe->zt_getPhase(), r.phase) << r.name;
        int args[2];
        pipe->zt_getVClockArgs(args);
        EXPECT_EQ(args[1], 0) << r.name << ": field offset";
    }
    // The two accepted processes land in different settings: APP's 7 is kept as it is in autoCull,
    // while CULL's 5 becomes 1 in extrapView.
    ztOverload(ZTPROC_APP, 7);
    ztOverload(ZTPROC_CULL, 5);
    EXPECT_EQ(zt::runtime.autoCull, 7);
    EXPECT_EQ(zt::runtime.extrapView, 1);
}

TEST(Rates, AnUnknownVideoRateKeepsTheFrameRateRequest)
{
    configure();
    // At 60 Hz this sets 2 fields per frame, the count that must still stand at the end of the
    // test.
    ztFrameRate(30);
    // The setter takes -1 as "unknown", whereas it refuses 0. The capture starts after this call,
    // so just the getters' messages are compared.
    ztVideoRate(-1);
    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztGetVideoRate(), -1.0f);
    EXPECT_EQ(ztGetFrameRate(), -1.0f);
    EXPECT_EQ(ztFrameRate(20), -1.0f);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                               "2/1 ztGetVideoRate() Field rate is unknown without VSYNC hardware.",
                               "2/1 ztGetFrameRate() Actual frame rate is unknown until after "
                               "graphics window is opened."}));
    // With no video rate to divide, the request for 20 is only stored. Carried out at 60 Hz it
    // would have made 3 fields, so the 2 read next shows that nothing was worked out yet.
    EXPECT_EQ(zt::runtime.delayedFrameRate, 20.0f);
    EXPECT_EQ(ztGetFieldRate(), 2) << "the request waits";
    EXPECT_EQ(ztGetPipe(0)->zt_getFrameRate(), 0.0f) << "no frame rate without a video rate";
    // A video rate of 0 set behind the setter's back is as unknown.
    _ztVideoRate = 0.0f;
    EXPECT_EQ(ztFrameRate(20), -1.0f);
}

TEST(Rates, LibqvFindsTheFrameCount)
{
    configure();
    // The lookup by name through the process's global symbols must find the very function linked
    // here; a function that is not exported would come back as null.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "ztGetFrameCount"), (void *)&ztGetFrameCount);
    EXPECT_EQ(_qvGetFrameCount(), 0u);
    // Written directly, so the test needs no frame to be run. Both getters must then follow the
    // same variable.
    zt::runtime.frameCount = 41;
    EXPECT_EQ(ztGetFrameCount(), 41);
    EXPECT_EQ(_qvGetFrameCount(), 41u);
    ztGetPipe(0)->zt_setFrameCount(41);
    EXPECT_EQ(_ztGetAppFrameCount(), 41);
}
