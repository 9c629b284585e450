// Start-up: the settings ztInit leaves, a second ztInit, the process-model
// calls and their refusals before and after configuration, start-up
// without a display, the environment's semaphore scheme and the internal
// statistics switches.
#include <zt.h>
#include <ztHashTable.h>

#include "support/child.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>

#include <cmath>
#include <functional>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

using zttest::NotifyCapture;

namespace {

typedef std::vector<std::string> Lines;

// A call, what it answers, and the messages (Warning or more urgent) it
// gives, each "<severity>/<class> <text>".
struct Row {
    const char *name;
    // A double holds every int, float and process id exactly, so one type serves all rows.
    // Pointers are turned into 0 or 1 by a comparison with NULL.
    std::function<double()> call;
    double answer;
    Lines messages;
};

// Runs the rows in order, each under its own capture, so a message is charged to the call that
// gave it. An unexpected message fails a row just as a wrong answer does.
void sweep(const std::vector<Row> &rows)
{
    for (const Row &r : rows) {
        NotifyCapture cap(ZT_NFY_WARN);
        const double answer = r.call();
        // NaN is not equal even to itself, so an expected NaN needs a test of its own.
        if (std::isnan(r.answer))
            EXPECT_TRUE(std::isnan(answer)) << r.name;
        else
            EXPECT_EQ(answer, r.answer) << r.name;
        EXPECT_EQ(cap.lines(), r.messages) << r.name;
    }
}

// Empty callbacks: the rows using them look at refusals, so neither has anything to do.
void stageFunc(int, unsigned int) {}
void pipeFunc(ztPipe *) {}

const std::string warnUsage = "2/1 ";
const std::string warnPlatform = "2/5 ";

// What ztInit leaves, each as it reads; run right after ztInit and again
// after a refused second ztInit.
std::vector<Row> initialSettings()
{
    // Before any other process exists, the application stage runs in this one, so its id is what
    // ztGetPID must answer for APP.
    const double pid = (double)getpid();
    // The rows call getters and read variables but set nothing, which lets the same list run twice
    // in one test. A row that changed a setting would spoil the second pass.
    return {
        {"ztIsInited", [] { return ztIsInited(); }, 1, {}},
        {"ztIsConfiged", [] { return ztIsConfiged(); }, 0, {}},
        {"ztGetVideoRate", [] { return ztGetVideoRate(); }, -1,
         {warnUsage + "ztGetVideoRate() Field rate is unknown without VSYNC hardware."}},
        {"ztGetFrameRate", [] { return ztGetFrameRate(); }, -1,
         {warnUsage +
          "ztGetFrameRate() Actual frame rate is unknown until after graphics window is opened."}},
        {"ztGetFieldRate", [] { return ztGetFieldRate(); }, 2, {}},
        {"ztGetPhase", [] { return ztGetPhase(); }, ZTPHASE_FREE_RUN, {}},
        {"ztGetFrameCount", [] { return ztGetFrameCount(); }, 0, {}},
        {"_ztGetAppFrameCount", [] { return _ztGetAppFrameCount(); }, -1, {}},
        {"_ztIsVClockInited", [] { return _ztIsVClockInited(); }, 0, {}},
        {"ztGetMultiprocess", [] { return ztGetMultiprocess(); }, -1, {}},
        {"ztGetMPBitmask", [] { return ztGetMPBitmask(); }, -1, {}},
        {"ztGetMultipipe", [] { return ztGetMultipipe(); }, 1, {}},
        {"ztGetMultithread(0, CULL)", [] { return ztGetMultithread(0, ZTPROC_CULL); }, 0, {}},
        {"ztGetProcessMiscCPU", [] { return ztGetProcessMiscCPU(); }, -1, {}},
        {"ztGetCreateProcessFunc set", [] { return ztGetCreateProcessFunc() != NULL; }, 1, {}},
        {"ztGetOverloadResult(APP)", [] { return ztGetOverloadResult(ZTPROC_APP); }, 0, {}},
        {"ztGetPID(0, APP)", [] { return ztGetPID(0, ZTPROC_APP); }, pid, {}},
        {"ztGetPID(0, CLOCK)", [] { return ztGetPID(0, ZTPROC_CLOCK); }, 0, {}},
        {"ztGetPIDName(pid)", [] { return ztGetPIDName(getpid()) != NULL; }, 0, {}},
        {"_ztRingFlag", [] { return _ztRingFlag; }, 0, {}},
        {"_ztPlineConfig", [] { return _ztPlineConfig; }, -1, {}},
        {"_ztVideoRate", [] { return _ztVideoRate; }, -1, {}},
        {"_ztSwapRate", [] { return _ztSwapRate; }, -1, {}},
        {"_ztVideoBoundary", [] { return _ztVideoBoundary; }, -1, {}},
        {"_ztKavelStatsEnable", [] { return _ztKavelStatsEnable; }, 0, {}},
        {"_ztCleanCountPtr set", [] { return _ztCleanCountPtr != NULL; }, 0, {}},
        {"_ztUpdateCountPtr set", [] { return _ztUpdateCountPtr != NULL; }, 0, {}},
        {"_ztNodeNameTableSize", [] { return _ztNodeNameTableSize; }, 4091, {}},
        {"_ztLODStateNameTableSize", [] { return _ztLODStateNameTableSize; }, 1021, {}},
        {"_ztUpdateListSize", [] { return _ztUpdateListSize; }, 1021, {}},
        {"name tables made", [] { return _ztNameTable && _ztLODStateNameTable; }, 1, {}},
        {"_ztNodeIdCount", [] { return _ztNodeIdCount; }, 128, {}},
        {"_ztMiscIdCount", [] { return _ztMiscIdCount; }, 0, {}},
        {"_ztCurrentPipe", [] { return _ztCurrentPipe != NULL; }, 0, {}},
        {"_ztAppBuffer", [] { return _ztAppBuffer != NULL; }, 0, {}},
        {"ztPipe registered", [] { return ztGetPipeClassType() != NULL; }, 1, {}},
    };
}

} // namespace

TEST(Startup, SettingsAfterInitAndASecondInit)
{
    // Holds only in a process where ztInit has not run, so this test cannot follow another one in
    // the same process.
    ASSERT_EQ(ztIsInited(), 0);
    ASSERT_EQ(ztInit(), 1);
    {
        // The trace lasts to the end of its block, so failures in the later sweeps are not
        // labelled as coming from the first.
        SCOPED_TRACE("after ztInit");
        sweep(initialSettings());
    }
    // Settings changed since are kept by the refused second call.
    ztPhase(ZTPHASE_LOCK);
    sweep({{"ztInit again", [] { return ztInit(); }, -1,
            {warnUsage +
             "ztInit() Already initialized. Must call ztExit() before reinitialization."}},
           {"ztGetPhase", [] { return ztGetPhase(); }, ZTPHASE_LOCK, {}}});
    // The list expects the free-running phase, so the value changed for the check above has to be
    // put back first.
    ztPhase(ZTPHASE_FREE_RUN);
    SCOPED_TRACE("after a second ztInit");
    sweep(initialSettings());
}

TEST(Startup, ProcessModelCallsAndTheirRefusals)
{
    ztInit();
    // A marker value: the refused ztGetStage must leave it alone, and a later row reads it again
    // to prove that.
    int pipeOut = 7;
    {
        SCOPED_TRACE("before ztConfig");
        // Later rows read what earlier ones set. Mode 6 is accepted with a warning but stored as
        // ZTMP_APP_CULL_DRAW, while ztGetMultiprocess stays at -1 until ztConfig. The last
        // ztMultiprocess row chooses the mode that ztConfig then uses, read back as 0 in the
        // second sweep.
        sweep({
            {"ztMultiprocess(6)", [] { return ztMultiprocess(6); }, 1,
             {warnPlatform + "Linux:  ztMultiprocess(6) mode not supported.\n"}},
            {"_ztPlineConfig", [] { return _ztPlineConfig; }, ZTMP_APP_CULL_DRAW, {}},
            {"ztGetMultiprocess", [] { return ztGetMultiprocess(); }, -1, {}},
            {"ztMultiprocess(-1)", [] { return ztMultiprocess(ZTMP_DEFAULT); }, 1, {}},
            {"_ztPlineConfig", [] { return _ztPlineConfig; }, ZTMP_DEFAULT, {}},
            {"ztMultiprocess(0)", [] { return ztMultiprocess(ZTMP_APP_CULL_DRAW); }, 1, {}},
            {"ztMultipipe(2)", [] { return ztMultipipe(2); }, 0,
             {warnPlatform + "Linux: ztMultipipe(2) ignored - Not supported.\n",
              warnPlatform + "Linux: Use of ztPipes other than pipe 0 will fail\n"}},
            {"ztGetMultipipe", [] { return ztGetMultipipe(); }, 1, {}},
            {"ztMultipipe(0)", [] { return ztMultipipe(0); }, 0,
             {warnUsage + "ztMultipipe() Number of pipes must be > 0"}},
            {"ztMultipipe(1)", [] { return ztMultipipe(1); }, 1, {}},
            {"ztQuorbpipe(1)", [] { return ztQuorbpipe(1); }, 0,
             {warnUsage + "ztQuorbpipe() Number of pipes must be > 1"}},
            {"ztQuorbpipe(3)", [] { return ztQuorbpipe(3); }, 0,
             {warnPlatform + "Linux: ztQuorbpipe() ignored - Not supported.\n"}},
            {"ztGetQuorbpipe(NULL)", [] { return ztGetQuorbpipe(NULL); }, 0, {}},
            {"ztMultithread", [] { return ztMultithread(0, ZTPROC_CULL, 2); }, -1,
             {warnUsage + "Linux: ztMultithread() not supported."}},
            {"ztGetMultithread(0, LPOINT)", [] { return ztGetMultithread(0, ZTPROC_LPOINT); }, 0,
             {}},
            {"ztGetMultithread(0, DRAW)", [] { return ztGetMultithread(0, ZTPROC_DRAW); }, -1, {}},
            {"ztGetMultithread(32, CULL)", [] { return ztGetMultithread(32, ZTPROC_CULL); }, -1,
             {}},
            {"ztGetPID(0, CULL)", [] { return ztGetPID(0, ZTPROC_CULL); }, -1,
             {warnUsage + "ztGetPID() Must call after ztConfig."}},
            {"ztGetStage", [&] { return ztGetStage(0, &pipeOut); }, 0,
             {warnUsage + "ztGetStage() Must call after ztConfig."}},
            {"ztGetStage's pipe untouched", [&] { return pipeOut; }, 7, {}},
            {"ztGetStageName", [] { return ztGetStageName(0, ZTPROC_DRAW) != NULL; }, 0, {}},
            {"ztFieldRate(2)", [] { return ztFieldRate(2); }, -1,
             {warnUsage + "ztFieldRate() Must call after ztConfig."}},
            {"ztStageConfigFunc",
             [] {
                 // The call returns nothing, so the 0 is a filler and the message alone shows the
                 // refusal.
                 ztStageConfigFunc(-1, ZTPROC_APP, stageFunc);
                 return 0;
             },
             0, {warnUsage + "ztStageConfigFunc() Must call after ztConfig."}},
            {"ztGetStageConfigFunc",
             [] { return ztGetStageConfigFunc(-1, ZTPROC_APP) != NULL; }, 0,
             {warnUsage + "ztGetStageConfigFunc() Must call after ztConfig."}},
            {"ztConfigStage", [] { return ztConfigStage(-1, ZTPROC_APP); }, -1,
             {warnUsage + "ztConfigStage() Must call after ztConfig."}},
            {"ztInitPipe(NULL)", [] { return ztInitPipe(NULL, pipeFunc); }, -1,
             {warnUsage + "ztInitPipe is now obsolete - use ztStageConfigFunc/ztConfigStage()",
              warnUsage + "ztStageConfigFunc() Must call after ztConfig.",
              warnUsage + "ztConfigStage() Must call after ztConfig."}},
            {"ztGetPipe(0)", [] { return ztGetPipe(0) != NULL; }, 0,
             {warnUsage + "ztGetPipe() Must configure first."}},
            {"ztGetPipe(1)", [] { return ztGetPipe(1) != NULL; }, 0,
             {warnUsage + "ztGetPipe() Bad ztPipe identifier 1."}},
            {"ztPrintProcessState",
             [] {
                 ztPrintProcessState(NULL);
                 return 0;
             },
             0, {warnUsage + "ztPrintProcessState() Must call after ztConfig."}},
        });
    }
    {
        // This capture ends with the block, before the rows of the second sweep open their own.
        NotifyCapture quiet(ZT_NFY_FATAL);
        ASSERT_EQ(ztConfig(), 1);
    }
    SCOPED_TRACE("after ztConfig");
    // Calls that had to come before ztConfig are now refused, ztGetMultithread among them, though
    // it answered 0 for the same arguments earlier. ztGetPipe(1) gives the same message in both
    // sweeps: a bad number is reported ahead of a missing configuration.
    sweep({
        {"ztMultiprocess(0)", [] { return ztMultiprocess(0); }, -1,
         {warnUsage + "ztMultiprocess() Must call before ztConfig."}},
        {"ztMultipipe(1)", [] { return ztMultipipe(1); }, 0,
         {warnUsage + "ztMultipipe() Must be called before ztConfig."}},
        {"ztQuorbpipe(3)", [] { return ztQuorbpipe(3); }, 0,
         {warnUsage + "ztQuorbpipe() Must be called before ztConfig."}},
        {"ztGetMultithread(0, CULL)", [] { return ztGetMultithread(0, ZTPROC_CULL); }, -1,
         {warnUsage + "ztGetMultithread() Must call before ztConfig."}},
        {"ztConfig again", [] { return ztConfig(); }, -1,
         {warnUsage + "ztConfig() Cannot config more than once."}},
        {"ztGetMultiprocess", [] { return ztGetMultiprocess(); }, 0, {}},
        {"ztGetMPBitmask", [] { return ztGetMPBitmask(); }, 0, {}},
        {"ztGetMultipipe", [] { return ztGetMultipipe(); }, 1, {}},
        {"ztGetPipe(1)", [] { return ztGetPipe(1) != NULL; }, 0,
         {warnUsage + "ztGetPipe() Bad ztPipe identifier 1."}},
    });
}

// Writes `text` into the file at `path`; false when it cannot.
bool writeFile(const char *path, const std::string &text)
{
    // Opened without O_CREAT, so a missing file counts as a failure instead of being created.
    const int fd = open(path, O_WRONLY);
    if (fd < 0)
        return false;
    // The text goes out in a single write because the kernel takes a user namespace map in one
    // piece and only once. A short write is therefore a failure, not something to continue.
    const bool whole = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    // close stands first in the expression so that the descriptor is released even when the write
    // failed.
    return close(fd) == 0 && whole;
}

// Moves this process into network and mount namespaces of its own, where
// no X server is reachable: the new network namespace holds no server's
// abstract socket and reaches no TCP port, and an empty file system
// covers the socket files in /tmp/.X11-unix. Not root, the process is
// first made root of a user namespace of its own. Answers "" when done,
// else why not.
std::string hideXServers()
{
    // Tried without a user namespace first, which works for a process with enough privilege. A
    // failed unshare changes nothing, so the second attempt starts clean. Once it succeeds, the
    // process stays in the new namespaces until it ends.
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        // Read before the next unshare: inside a new user namespace that has no map yet, both
        // calls would answer the overflow id instead of the real one.
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        // With the flags combined, the kernel makes the user namespace first, and that gives the
        // process the rights needed for the other two. The call fails if the process has more than
        // one thread.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0)
            return std::string("unshare: ") + strerror(errno);
        // The order matters: without privilege, the kernel accepts a gid_map only after setgroups
        // has been denied. A map line reads "inside outside count", so for user 1000 "0 1000 1"
        // makes that one user root inside.
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return std::string("user namespace maps: ") + strerror(errno);
    }
    // The copied mounts may still be shared with the namespace they came from, and the mount below
    // would then show up there as well. Making the whole tree private comes first to prevent that.
    if (mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0)
        return std::string("private mounts: ") + strerror(errno);
    // Without the directory there are no socket files to cover, and the mount is skipped. The
    // small size is enough because nothing is written there.
    if (access("/tmp/.X11-unix", F_OK) == 0 &&
        mount("tmpfs", "/tmp/.X11-unix", "tmpfs", 0, "size=64k") != 0)
        return std::string("mount over /tmp/.X11-unix: ") + strerror(errno);
    return "";
}

TEST(Startup, WithoutADisplayTheGraphicsTypeWarnsAndStartUpGoesOn)
{
    // With no X server at the fallback display either: none is reachable
    // from private namespaces. Where the machine allows none, the test
    // runs only while no server answers on :0.
    const std::string hidden = hideXServers();
    // Skipped only when both hold: the namespaces were refused and a server answers. If hiding
    // failed but no server is running, the test can still go on.
    if (!hidden.empty() && XOpenDisplay(":0") != NULL)
        GTEST_SKIP() << "this machine allows no private namespace (" << hidden
                     << ") and an X server answers on :0";
    // When the namespaces were made, this also proves that they really hide the server.
    ASSERT_EQ(XOpenDisplay(":0"), nullptr) << "an X server answers on :0";
    // Done before ztInit, so that start-up has no display name from the environment and must use
    // the fallback.
    unsetenv("DISPLAY");
    NotifyCapture cap(ZT_NFY_WARN);
    ASSERT_EQ(ztInit(), 1);
    EXPECT_TRUE(cap.has("ztGetGfxType: couldn't get GL extesion from X. No OpenGL/X support."));
    ASSERT_EQ(ztConfig(), 1);
    // The missing display costs a warning only: configuration still ends with a video rate of 60
    // Hz and a usable pipe.
    EXPECT_EQ(ztGetVideoRate(), 60.0f);
    EXPECT_NE(ztGetPipe(0), nullptr);
}

TEST(Startup, SemaphoreSchemeFromTheEnvironment)
{
    // Severity 5 lies below the warnings the other tests collect, so this test captures at the
    // debug level to see these lines.
    const std::string on = "5/6 Using experimental new freeRunSema strategy";
    const std::string more = "5/-1     (setenv _ZT_SEMA_NEW_PARADIGM 0 to override)";
    const std::string off = "5/6 NOT using new freeRunSema strategy";
    const struct {
        // Only the value 0 turns the scheme off. A value that is not a number is reported and then
        // ignored, leaving the scheme on as if the variable were unset.
        const char *value; // NULL: unset
        Lines lines;
    } cases[] = {
        {NULL, {on, more}},
        {"", {on, more}},
        {"0", {off}},
        {"3", {on, more}},
        {"x", {"2/1 _ZT_SEMA_NEW_PARADIGM=\"x\" is not a number from -2147483648 to 2147483647; "
               "ignored",
               on, more}},
    };
    for (const auto &c : cases) {
        // Each case gets a child process because ztInit works once per process, and because the
        // variable set there cannot leak into the next case.
        const std::string outcome = zttest::childOutcome([&] {
            // Set ahead of ztInit, during which the choice is made and reported.
            zttest::setEnv("_ZT_SEMA_NEW_PARADIGM", c.value);
            NotifyCapture cap(ZT_NFY_DEBUG);
            ztInit();
            // Start-up gives other debug messages too, so only lines with either of these words
            // are kept. A failure here happens in the child and reaches the parent through the
            // outcome string, which is empty when all went well.
            EXPECT_EQ(cap.linesWith({"freeRunSema", "_ZT_SEMA_NEW_PARADIGM"}), c.lines);
        });
        EXPECT_EQ(outcome, "") << (c.value ? c.value : "(unset)");
    }
}

TEST(Startup, StatisticsSwitches)
{
    const struct {
        void (*enable)(int);
        // Points at the library's own pointer variable rather than holding its value, because the
        // switch changes that variable and each check must read it anew.
        float *const *pointer;
    } counters[] = {{_ztEnableCleanStats, &_ztCleanCountPtr},
                    {_ztEnableUpdateStats, &_ztUpdateCountPtr}};
    for (const auto &c : counters) {
        // Switching off at 0 must not count down to -1, or the single switch-on that follows would
        // reach only 0 and leave the pointer null.
        c.enable(0);
        EXPECT_EQ(*c.pointer, nullptr) << "off at 0 stays off";
        c.enable(1);
        ASSERT_NE(*c.pointer, nullptr);
        // Remembered so that the later checks can tell whether the same block is still in use.
        float *block = *c.pointer;
        for (int i = 0; i < ZT_NUM_STATS_COUNTERS; i++)
            block[i] = 1.0f;
        // The switches are counted: this makes two, the next line leaves one, and only the
        // switch-off after that brings the count to 0 and the pointer to null.
        c.enable(1);
        c.enable(0);
        EXPECT_EQ(*c.pointer, block) << "two on, one off: still counting";
        c.enable(0);
        EXPECT_EQ(*c.pointer, nullptr);
        c.enable(1);
        // Switching on again gives back the same block, still at its old address. The ones written
        // earlier make the zeros below meaningful: they show that the block is cleared at each new
        // start.
        ASSERT_EQ(*c.pointer, block);
        for (int i = 0; i < ZT_NUM_STATS_COUNTERS; i++)
            EXPECT_EQ(block[i], 0.0f) << "counters start at 0, counter " << i;
        // Leaves this counter off, as it was found.
        c.enable(0);
    }
    // Here the variable itself is the count, starting from 0: two on and one off leave 1, and two
    // more off lead to -1, where the counters above would have stopped at 0.
    _ztEnableKavelStats(1);
    _ztEnableKavelStats(1);
    _ztEnableKavelStats(0);
    EXPECT_EQ(_ztKavelStatsEnable, 1);
    _ztEnableKavelStats(0);
    _ztEnableKavelStats(0);
    EXPECT_EQ(_ztKavelStatsEnable, -1) << "no lower bound";
}
