// Configuration: the single-process pipeline it builds (processes, stage
// masks and names, the printed process state, buffers and the pipe), the
// video rate without a video clock, the process-creation callback, and
// that no process is ever created.
#include <zt.h>
#include <ztCycleBuffer.h>
#include <ztFlux.h>

#include "runtime/process.h"
#include "support/child.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using zttest::NotifyCapture;

namespace {

// Runs ztInit and then ztConfig, and compares the notices, tables and getters they leave with
// expected values. Cases that each need a fresh library run through childOutcome in a child of
// their own, and an empty result means the child passed. NotifyCapture turns each notice into a
// line that starts with severity/class, so a warning of class ZT_NFY_PRINTONLY begins with 2/5. A
// test that looks at the library before configuration relies on starting in a process where ztInit
// has not yet run.
typedef std::vector<std::string> Lines;

// The stages with one process in all show pid, except CLOCK and SYNC, which show 0. The CULL, DRAW
// and LPOINT slots of pipe 0 also show 0, because the single process holds those stages under pipe
// -1 and not under pipe 0.
std::string processState(int pid)
{
    const std::string p = std::to_string(pid);
    return "----------- Zentro Process State --------\n"
           "Proc: APP\tpid:" + p + "\n"
           "Proc: ISECT\tpid:" + p + "\n"
           "Proc: DBASE\tpid:" + p + "\n"
           "Proc: CLOCK\tpid:0\n"
           "Proc: COMPUTE\tpid:" + p + "\n"
           "Proc: SYNC\tpid:0\n"
           "Pipe Proc: CULL\tPipes:1\n"
           "\tProc: CULL Pipe:0\tpid:0\n"
           "Pipe Proc: DRAW\tPipes:1\n"
           "\tProc: DRAW Pipe:0\tpid:0\n"
           "Pipe Proc: LPOINT\tPipes:1\n"
           "\tProc: LPOINT Pipe:0\tpid:0\n"
           "-------------------------------------------\n";
}

// Captured lines are compared whole, so the newline that ends this message, and its absence from
// the next one, both matter.
const std::string assume60 =
    "2/1 No hardware support for VSYNC, frame sync may vary.Assuming 60Hz.\n";
const std::string mustrun = "2/5 MUSTRUN of stage 1 on CPU -1 not available in Linux.";

} // namespace

// The order of the notices counts here: the process-creation warning comes first, then the assumed
// rate.
TEST(Config, BuildsTheSingleProcessPipeline)
{
    ASSERT_EQ(ztInit(), 1);
    NotifyCapture cap(ZT_NFY_WARN);
    ASSERT_EQ(ztConfig(), 1);
    EXPECT_EQ(cap.lines(), (Lines{mustrun, assume60}));

    const int pid = getpid();
    // The 5 is a marker that no answer uses, so reading -1 afterwards proves that the call wrote
    // to pipe.
    int pipe = 5;
    EXPECT_EQ(ztIsConfiged(), 1);
    EXPECT_EQ(_ztAppPID, pid);
    // 0x1df is the mask of all nine stages, 0x1ff, without 0x20. The name expected further down
    // lists eight stages and leaves out CLOCK. Pid 0 stands for the calling process, so asking
    // with pid gives the same mask.
    EXPECT_EQ(ztGetStage(0, &pipe), 0x1dfu);
    EXPECT_EQ(pipe, -1);
    EXPECT_EQ(ztGetStage(pid, nullptr), 0x1dfu);
    pipe = 5;
    EXPECT_EQ(ztGetStage(pid + 100000, &pipe), 0u) << "not registered";
    EXPECT_EQ(pipe, -1);
    // APP, ISECT and DBASE ignore the pipe number, so pipe 5 still finds APP. CULL, DRAW and
    // COMPUTE go by it: pipe -1 finds the process and pipe 0 gives -1. CLOCK and SYNC give 0,
    // which differs from the -1 of the unknown stage 0x400.
    const struct {
        int pipe;
        unsigned int stage;
        int pid;
    } pids[] = {{0, ZTPROC_APP, pid},     {5, ZTPROC_APP, pid},     {0, ZTPROC_CULL, -1},
                {-1, ZTPROC_CULL, pid},   {-1, ZTPROC_DRAW, pid},   {0, ZTPROC_DRAW, -1},
                {0, ZTPROC_ISECT, pid},   {0, ZTPROC_DBASE, pid},   {-1, ZTPROC_COMPUTE, pid},
                {0, ZTPROC_COMPUTE, -1},  {-1, ZTPROC_LPOINT, pid}, {3, ZTPROC_CLOCK, 0},
                {-1, ZTPROC_SYNC, 0},     {-1, 0x400, -1}};
    for (const auto &c : pids)
        EXPECT_EQ(ztGetPID(c.pipe, c.stage), c.pid) << "pipe " << c.pipe << " stage " << c.stage;
    EXPECT_STREQ(ztGetPIDName(pid), ("PID:" + std::to_string(pid) +
                                     " APP ISECT DBASE COMPUTE SYNC Pipe:-1 CULL LPOINT DRAW ")
                                        .c_str());
    EXPECT_EQ(ztGetPIDName(pid + 100000), nullptr);
    // No stage has a process of its own.
    const unsigned int stages[] = {ZTPROC_APP,  ZTPROC_ISECT,  ZTPROC_DBASE, ZTPROC_COMPUTE,
                                   ZTPROC_CLOCK, ZTPROC_DRAW,  ZTPROC_CULL,  ZTPROC_LPOINT,
                                   ZTPROC_SYNC, ZTPROC_LPOINT | 0x1000, 0};
    // A stage that shares the application's process has no name of its own, with or without a
    // thread number in the bits above the stage mask.
    for (unsigned int s : stages)
        EXPECT_EQ(ztGetStageName(0, s), nullptr) << s;
    EXPECT_EQ(zttest::printed([](FILE *f) { ztPrintProcessState(f); }), processState(pid));

    // The model in force, the buffers and the pipe.
    EXPECT_EQ(ztGetMPBitmask(), 0);
    EXPECT_EQ(ztGetMultiprocess(), 0);
    EXPECT_EQ(ztCycleBuffer::getConfig(), 1);
    EXPECT_EQ(ztFlux::getDefaultNumBuffers(), 1);
    ASSERT_NE(_ztAppBuffer, nullptr);
    EXPECT_EQ(_ztCurrentBuffer, _ztAppBuffer);
    EXPECT_EQ(_ztAppBuffer->clientCount, 0);
    ASSERT_NE(_ztBufferList, nullptr);
    EXPECT_EQ(_ztBufferList->count, 0);
    EXPECT_EQ(_ztCurDrawBuffer[0], _ztAppBuffer);
    ztPipe *p = ztGetPipe(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(_ztCurrentPipe, p);
    EXPECT_EQ(p->zt_getPhase(), ZTPHASE_FREE_RUN);
    EXPECT_EQ(p->zt_getFrameCount(), 0);
    EXPECT_EQ(_ztAppBuffer->needsUpdateList.search(p->zt_getztId()), 0);
    // Without a video clock the rate is taken as 60 Hz, and the default of two fields per frame
    // makes that 30 frames a second.
    EXPECT_EQ(ztGetVideoRate(), 60.0f);
    EXPECT_EQ(_ztSwapRate, 60.0f);
    EXPECT_EQ(ztGetFrameRate(), 30.0f);
    EXPECT_EQ(_ztIsVClockInited(), 1);
    // Each vector has one element because there is one pipe: no frame has been drawn yet, and its
    // draw counts as done.
    EXPECT_EQ(zt::runtime.lastPipeFrame, std::vector<int>{-1});
    EXPECT_EQ(zt::runtime.drawDone, std::vector<int>{1});

    // libqv's process creation now goes through libzt: nothing is made.
    cap.clear();
    // The capture was cleared just before, so the empty list checked below speaks of this call
    // alone. The process table also keeps its single entry.
    EXPECT_EQ(_qvSproc(-1, 0x400, [](void *) {}, nullptr, nullptr, 0), 0);
    EXPECT_EQ(zt::runtime.procs.size(), 1u);
    EXPECT_TRUE(cap.lines().empty());
}

// The state goes to the stderr descriptor itself, so the test points descriptor 2 at the file that
// printed hands it and puts the old one back afterwards.
TEST(Config, PrintsTheProcessStateAboveNotice)
{
    ztInit();
    ztNotifyLevel(ZT_NFY_INFO);
    const std::string err = zttest::printed([](FILE *f) {
        // Flushing before the switch keeps earlier output out of the file, and flushing again
        // before switching back makes sure that what ztConfig wrote lands in it.
        fflush(stderr);
        const int saved = dup(2);
        dup2(fileno(f), 2);
        ztConfig();
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
    });
    // Searching rather than comparing the whole text allows for other notices printed at this
    // level.
    EXPECT_NE(err.find(processState(getpid())), std::string::npos) << err;
}

// The refusal must leave nothing behind: once ztInit has run, the same call succeeds.
TEST(Config, RefusedBeforeInit)
{
    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztConfig(), -1);
    EXPECT_EQ(cap.lines(), Lines{"2/1 ztConfig() Must call after ztInit."});
    EXPECT_EQ(ztIsConfiged(), 0);
    ztInit();
    EXPECT_EQ(ztConfig(), 1);
}

TEST(Config, VideoRateWithoutAVideoClock)
{
    // The frame rate is the video rate divided by the fields per frame: 50 Hz with 2 fields gives
    // 25, and 60 Hz with 1 field gives 60. A refused ZTVIDEORATE adds its own warning and then
    // falls back to the assumed 60 Hz. The value 1e39 parses as a number but lies beyond the
    // largest float, about 3.4e38, so it gets the same message as 0 and -50, while nan is treated
    // like text.
    const struct {
        const char *name;
        const char *videoRate; // ZTVIDEORATE, NULL: unset
        std::function<void()> before;
        float video, frame;
        int fields, phase;
        Lines messages; // of ztConfig, after the process-creation warning
    } cases[] = {
        {"unset", NULL, [] {}, 60, 30, 2, ZTPHASE_FREE_RUN, {assume60}},
        {"50 Hz", "50", [] {}, 50, 25, 2, ZTPHASE_FREE_RUN,
         {"2/1 ZTVIDEORATE environment variable is set.  Overriding VSYNC to 50.000000Hz\n"}},
        {"0 Hz", "0", [] {}, 60, 30, 2, ZTPHASE_FREE_RUN,
         {"2/1 ZTVIDEORATE=\"0\" is not a video rate; ignored", assume60}},
        {"negative", "-50", [] {}, 60, 30, 2, ZTPHASE_FREE_RUN,
         {"2/1 ZTVIDEORATE=\"-50\" is not a video rate; ignored", assume60}},
        {"beyond a float", "1e39", [] {}, 60, 30, 2, ZTPHASE_FREE_RUN,
         {"2/1 ZTVIDEORATE=\"1e39\" is not a video rate; ignored", assume60}},
        {"text", "fast", [] {}, 60, 30, 2, ZTPHASE_FREE_RUN,
         {"2/1 ZTVIDEORATE=\"fast\" is not a number; ignored", assume60}},
        {"not a number", "nan", [] {}, 60, 30, 2, ZTPHASE_FREE_RUN,
         {"2/1 ZTVIDEORATE=\"nan\" is not a number; ignored", assume60}},
        {"a frame rate asked before", NULL, [] { EXPECT_EQ(ztFrameRate(60), -1.0f); }, 60, 60,
         1, ZTPHASE_FREE_RUN, {assume60}},
        {"a frame rate asked before, at 50 Hz", "50", [] { ztFrameRate(25); }, 50, 25, 2,
         ZTPHASE_FREE_RUN,
         {"2/1 ZTVIDEORATE environment variable is set.  Overriding VSYNC to 50.000000Hz\n"}},
        {"a phase chosen before", NULL, [] { ztPhase(ZTPHASE_LOCK); }, 60, 30, 2, ZTPHASE_LOCK,
         {assume60}},
    };
    for (const auto &c : cases) {
        const std::string outcome = zttest::childOutcome([&] {
            // The variable has to be in place before ztInit and ztConfig run, and a NULL value
            // removes one inherited from the caller.
            zttest::setEnv("ZTVIDEORATE", c.videoRate);
            ztInit();
            // This runs before the capture starts, so notices from the early ztFrameRate or
            // ztPhase call do not enter the comparison.
            c.before();
            NotifyCapture cap(ZT_NFY_WARN);
            ztConfig();
            Lines want{mustrun};
            want.insert(want.end(), c.messages.begin(), c.messages.end());
            EXPECT_EQ(cap.lines(), want);
            EXPECT_EQ(ztGetVideoRate(), c.video);
            EXPECT_EQ(ztGetFrameRate(), c.frame);
            EXPECT_EQ(ztGetFieldRate(), c.fields);
            EXPECT_EQ(ztGetPhase(), c.phase);
            EXPECT_EQ(ztGetPipe(0)->zt_getFieldsPerFrame(), c.fields);
        });
        EXPECT_EQ(outcome, "") << c.name;
    }
}

TEST(Config, OldFluxBufferCount)
{
    // The variable selects the old calculation. Both messages report 1, so in a single-process
    // pipeline the choice does not change the buffer count.
    setenv("_ZT_OLD_ZTFLUX_DEFAULT_NUM_BUFFERS", "", 1);
    ztInit();
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztConfig();
    EXPECT_TRUE(cap.has("Not using new ZTFLUX_DEFAULT_NUM_BUFFERS calculation: 1"));
    EXPECT_TRUE(cap.has("Using old ZTFLUX_DEFAULT_NUM_BUFFERS calculation: 1"));
    EXPECT_EQ(ztFlux::getDefaultNumBuffers(), 1);
}

TEST(Config, TheProcessCreationCallback)
{
    // Leaving the callback alone and setting it to NULL are different cases: the first keeps the
    // library's default, which gives the MUSTRUN warning, and the second leaves no callback, which
    // only a debug notice mentions.
    const struct {
        const char *name;
        bool set;
        ztProcessFuncType func;
        Lines messages; // Debug or more urgent, naming processes
    } cases[] = {
        {"the default one", false, NULL, {mustrun}},
        {"none", true, NULL, {"5/5 No createProcessCallback given."}},
        {"the application's", true,
         [](int pipe, unsigned int stage, int pid) {
             // The pid changes from run to run, so the message carries 1 when it equals the
             // caller's pid. The expected text then reads pipe 0, stage 1, own pid.
             ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "told of %d %u %d", pipe, stage,
                      pid == getpid() ? 1 : 0);
         },
         {"2/5 told of 0 1 1"}},
    };
    for (const auto &c : cases) {
        const std::string outcome = zttest::childOutcome([&] {
            ztInit();
            if (c.set)
                ztCreateProcessFunc(c.func);
            EXPECT_EQ(ztGetCreateProcessFunc() == NULL, c.set && c.func == NULL);
            NotifyCapture cap(ZT_NFY_DEBUG);
            ztConfig();
            EXPECT_EQ(cap.linesWith({"MUSTRUN", "createProcess", "told of"}), c.messages);
        });
        EXPECT_EQ(outcome, "") << c.name;
    }
}

// Forked by libqv's fork hook, a process is registered: its stages leave
// the application's, and it has its name and its slot in the process
// state.
TEST(Config, AForkedStageIsRegistered)
{
    ztInit();
    {
        // The capture lives only in this block, so it hides the notices of ztConfig and nothing
        // after it.
        NotifyCapture quiet(ZT_NFY_FATAL);
        ztConfig();
    }
    const int child = _qvFork(0, ZTPROC_DBASE);
    // _exit leaves at once, without running the exit handlers or flushing the buffers that the
    // child copied from the test process.
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    int pipe = 5;
    EXPECT_EQ(ztGetStage(child, &pipe), (unsigned int)ZTPROC_DBASE);
    EXPECT_EQ(pipe, 0);
    // The mask of the calling process loses exactly the stage that the fork gave away.
    EXPECT_EQ(ztGetStage(0, NULL), 0x1dfu & ~(unsigned int)ZTPROC_DBASE);
    EXPECT_STREQ(ztGetPIDName(child), ("PID:" + std::to_string(child) + " DBASE ").c_str());
    EXPECT_STREQ(ztGetStageName(0, ZTPROC_DBASE), ztGetPIDName(child));
    EXPECT_EQ(ztGetPID(-1, ZTPROC_DBASE), child);
    waitpid(child, NULL, 0);

    // A name that says every stage is cut to 79 characters.
    const int threads = _qvFork(INT_MIN, 0xf000 | 0x1ff);
    if (threads == 0)
        _exit(0);
    const std::string full = "PID:" + std::to_string(threads) +
                             " APP CLOCK ISECT DBASE COMPUTE SYNC Pipe:-2147483648 CULL Thread:15 "
                             "LPOINT Thread:15 DRAW ";
    EXPECT_EQ(std::string(ztGetPIDName(threads)), full.substr(0, 79));
    EXPECT_EQ(ztGetStage(0, NULL), 0u) << "the application process gave up every stage";
    waitpid(threads, NULL, 0);
}

// ztConfig and libqv's share-group process calls create no process: every
// clone the traced run makes is a thread (the GL driver's).
TEST(Config, CreatesNoProcess)
{
    // The test runs its own program again under strace. The variable marks that inner run, which
    // makes only the calls to be traced and returns before it could start another trace.
    if (getenv("ZT_TRACED_RUN")) {
        ztInit();
        ztConfig();
        _qvSproc(-1, 0x400, [](void *) {}, nullptr, nullptr, 0);
        return;
    }
    if (system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here";
    char self[4096];
    // readlink adds no terminating zero, so one byte is kept free for it.
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    self[len] = '\0';
    char trace[] = "/tmp/zt_config_traceXXXXXX";
    const int fd = mkstemp(trace);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed, because strace opens the file by itself.
    close(fd);
    // Leak detection is turned off because LeakSanitizer cannot work in a process that is being
    // traced.
    const std::string cmd =
        std::string("ZT_TRACED_RUN=1 ASAN_OPTIONS=detect_leaks=0 strace -f -qq "
                    "-e trace=fork,vfork,clone,clone3 -o ") +
        trace + " " + self + " --gtest_filter=Config.CreatesNoProcess >/dev/null 2>&1";
    // strace passes on the exit status of the program it runs, so zero also means that the inner
    // test passed.
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::ifstream in(trace);
    std::string line;
    int calls = 0;
    while (std::getline(in, line)) {
        // The search for "fork(" also finds vfork, and "clone" also finds clone3. Lines about
        // signals and exits match neither and are passed over.
        if (line.find("fork(") == std::string::npos && line.find("clone") == std::string::npos)
            continue;
        calls++;
        EXPECT_NE(line.find("CLONE_THREAD"), std::string::npos) << line;
    }
    unlink(trace);
    SUCCEED() << calls << " threads";
}
