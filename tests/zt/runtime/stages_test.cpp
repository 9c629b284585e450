// The stage table: which stages a pipe and mask name, the two forms of
// configuration callback, requests and their runs.
#include <zt.h>

#include "runtime/process.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

// Every callback run, as "<callback> <pipe> <stage>".
std::vector<std::string> runs;

// The stage is logged as its mask value in decimal: the expected runs below show APP as 1, CULL as
// 2, DRAW as 4 and DBASE as 16.
void record(const char *name, int pipe, unsigned int stage)
{
    runs.push_back(std::string(name) + " " + std::to_string(pipe) + " " + std::to_string(stage));
}

void f(int pipe, unsigned int stage) { record("f", pipe, stage); }
void g(int pipe, unsigned int stage) { record("g", pipe, stage); }
void h(int pipe, unsigned int stage) { record("h", pipe, stage); }
// This form gets no stage, so 0 is logged in its place, and -1 stands for a pipe other than pipe
// 0.
void p(ztPipe *pipe) { record("p", pipe == ztGetPipe(0) ? 0 : -1, 0); }

} // namespace

TEST(Stages, MatchingRequestsAndRuns)
{
    {
        NotifyCapture quiet(ZT_NFY_FATAL);
        ASSERT_EQ(ztInit(), 1);
        ASSERT_EQ(ztConfig(), 1);
    }
    // Moves the frame count by hand, so that requests can be tested against a frame without
    // drawing one.
    auto frame = [](int n) { zt::runtime.frameCount = n; };
    // Clears the log first and returns a copy, so two calls in one expression each report just
    // their own runs.
    auto runAll = [] {
        runs.clear();
        _ztRunStageConfigFuncs();
        return runs;
    };
    typedef std::vector<std::string> Runs;
    const struct {
        const char *name;
        // The step changes the table and the check then reads it, often changing it too. Callbacks
        // and requests carry over from row to row, so the order of the rows matters.
        std::function<void()> step;
        std::function<bool()> holds;
    } rows[] = {
        {"pipe -1 sets the draw stage of every pipe", [] { ztStageConfigFunc(-1, ZTPROC_DRAW, f); },
         [] {
             // The draw stage belongs to single pipes: setting it through -1 reaches pipe 0, yet
             // reading it through -1 finds nothing.
             return ztGetStageConfigFunc(0, ZTPROC_DRAW) == f &&
                    ztGetStageConfigFunc(-1, ZTPROC_DRAW) == NULL;
         }},
        {"the application stage has pipe -1 only", [] { ztStageConfigFunc(0, ZTPROC_APP, g); },
         [] { return ztGetStageConfigFunc(-1, ZTPROC_APP) == NULL; }},
        {"... and is set with it", [] { ztStageConfigFunc(-1, ZTPROC_APP, g); },
         [] { return ztGetStageConfigFunc(-1, ZTPROC_APP) == g; }},
        {"pipe 5 of one pipe is pipe -1", [] { ztStageConfigFunc(5, ZTPROC_CULL | ZTPROC_DBASE, h); },
         [] {
             return ztGetStageConfigFunc(0, ZTPROC_CULL) == h &&
                    ztGetStageConfigFunc(5, ZTPROC_DBASE) == h &&
                    ztGetStageConfigFunc(-1, ZTPROC_ISECT) == NULL;
         }},
        {"the getter takes one exact mask", [] {},
         [] { return ztGetStageConfigFunc(-1, ZTPROC_APP | ZTPROC_DBASE) == NULL; }},
        {"nothing runs unasked", [] {}, [&] { return runAll().empty(); }},
        {"a request, then one pending", [] {},
         [] { return ztConfigStage(0, ZTPROC_DRAW) == 1 && ztConfigStage(0, ZTPROC_DRAW) == 0; }},
        {"it runs once, with its pipe and stage", [] {},
         [&] { return runAll() == Runs{"f 0 4"} && runAll().empty(); }},
        {"a walk stops at the first pending stage, earlier ones marked",
         [] { ztConfigStage(0, ZTPROC_DRAW); },
         [&] {
             // DRAW is already pending, so the walk answers 0 there. APP and CULL come before it
             // and were marked on the way, so all three run. A walk that began with DRAW would
             // have marked neither.
             return ztConfigStage(-1, ZTPROC_APP | ZTPROC_DRAW | ZTPROC_CULL) == 0 &&
                    runAll() == Runs{"g -1 1", "h 0 2", "f 0 4"};
         }},
        {"a request waits for its frame", [&] { frame(3); },
         [&] {
             // Requested at frame 3, the stage must stay idle once the count is set back to 2 and
             // run when it is 3 again.
             ztConfigStage(-1, ZTPROC_DBASE);
             frame(2);
             const bool waits = runAll().empty();
             frame(3);
             return waits && runAll() == Runs{"h -1 16"};
         }},
        {"one stage run alone", [] { ztConfigStage(-1, ZTPROC_CULL | ZTPROC_APP); },
         [&] {
             runs.clear();
             // Only the stages in the mask are served: CULL runs now, while APP stays pending
             // until the full run that follows.
             _ztRunStageConfigFunc(0, ZTPROC_CULL | ZTPROC_LPOINT);
             return runs == Runs{"h 0 2"} && runAll() == Runs{"g -1 1"};
         }},
        {"a stage without a callback is served all the same",
         [] { ztConfigStage(0, ZTPROC_LPOINT); },
         [&] { return runAll().empty() && ztConfigStage(0, ZTPROC_LPOINT) == 1; }},
    };
    for (const auto &r : rows) {
        r.step();
        EXPECT_TRUE(r.holds()) << r.name;
    }
    // The last row leaves a request for LPOINT pending; this run serves it before the pipe form is
    // tested.
    runAll();

    // The pipe form, in its own slot: the callback receives the pipe.
    NotifyCapture cap(ZT_NFY_WARN);
    // Sets the callback and requests it in one call, which is why the run below needs no
    // ztConfigStage.
    EXPECT_EQ(ztInitPipe(ztGetPipe(0), p), 1);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                               "2/1 ztInitPipe is now obsolete - use "
                               "ztStageConfigFunc/ztConfigStage()"}));
    // Earlier rows left f on this stage. The pipe form has displaced it, and the getter reports
    // the stage form alone.
    EXPECT_EQ(ztGetStageConfigFunc(0, ZTPROC_DRAW), nullptr);
    EXPECT_EQ(runAll(), Runs{"p 0 0"});
    EXPECT_EQ(ztInitPipe(NULL, p), 1) << "every pipe";
    EXPECT_EQ(runAll(), Runs{"p 0 0"});
    EXPECT_EQ(ztInitPipe((ztPipe *)&cap, p), -1) << "not a configured pipe";
    ztStageConfigFunc(0, ZTPROC_DRAW, f);
    // Unlike ztInitPipe, setting a callback in the stage form requests nothing, so the request is
    // made separately.
    ztConfigStage(0, ZTPROC_DRAW);
    EXPECT_EQ(runAll(), Runs{"f 0 4"}) << "the stage form replaces the pipe form";
}
