// The end of the library and the notes of ended child processes. Each
// case runs in a child process of its own: ztExit ends the process.
#include "zt/runtime/updatables.h"

#include <zt.h>

#include "support/child.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

using zttest::NotifyCapture;

namespace {

// Waits, without collecting it, until child pid has ended.
void awaitEnd(pid_t pid)
{
    siginfo_t info;
    waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT);
}

// Reports ended children until `lines` notices are captured (a signal
// may come after its child is seen to end), for at most ten seconds.
void reportUntil(const NotifyCapture &cap, size_t lines)
{
    for (int i = 0; i < 1000 && cap.linesWith({"Caught SIGCHLD"}).size() < lines; i++) {
        _ztReportChildExits();
        usleep(10000);
    }
}

std::string caught(pid_t pid)
{
    return "3/5 Caught SIGCHLD of process with pid " + std::to_string(pid) + "\n";
}

// What the exit handler checks: the state ztExit leaves.
int expectInited = 0;
void checkState()
{
    if (ztIsInited() != expectInited || ztIsConfiged() != 0)
        _exit(3);
}

std::string selfPath()
{
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    self[len > 0 ? len : 0] = '\0';
    return self;
}

} // namespace

// Right after ztInit, and after ztConfig (whose state it clears), ztExit
// ends the process with status 0.
TEST(Exit, EndsTheProcess)
{
    const struct {
        const char *name;
        int configure;
    } cases[] = {{"after ztInit", 0}, {"after ztConfig", 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(zttest::childOutcome([&] {
                      NotifyCapture quiet(ZT_NFY_FATAL);
                      ztInit();
                      if (c.configure)
                          ztConfig();
                      expectInited = c.configure ? 0 : 1;
                      atexit(checkState);
                      ztExit();
                      _exit(7);
                  }),
                  "")
            << c.name;
    }
}

// From a process other than the application's, ztExit warns and returns,
// no longer listening for ended children.
TEST(Exit, RefusedOutsideTheApplicationProcess)
{
    zttest::configure();
    const int app = (int)getpid();
    EXPECT_EQ(zttest::childOutcome([&] {
                  NotifyCapture cap(ZT_NFY_WARN);
                  ztExit();
                  EXPECT_EQ(cap.lines(), std::vector<std::string>{
                                             "2/1 ztExit() Called from process " +
                                             std::to_string(getpid()) +
                                             ". Must call from APP process whose pid is " +
                                             std::to_string(app) + "\n"});
                  struct sigaction sa;
                  sigaction(SIGCHLD, NULL, &sa);
                  EXPECT_EQ(sa.sa_handler, SIG_DFL);
              }),
              "");
}

// The traced order: SIGCHLD given back to its default, the registered
// stage process hung up and collected, then the exit with status 0.
TEST(Exit, TracedOrder)
{
    if (getenv("ZT_TRACED_RUN")) {
        zttest::configure();
        const int stage = _qvFork(0, ZTPROC_DBASE);
        if (stage == 0)
            for (;;)
                pause();
        printf("stage %d\n", stage);
        fflush(stdout);
        ztExit();
        return;
    }
    if (system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here";
    char trace[] = "/tmp/zt_exit_traceXXXXXX";
    const int fd = mkstemp(trace);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string cmd = "ZT_TRACED_RUN=1 ASAN_OPTIONS=detect_leaks=0 strace -f -qq "
                            "-e trace=rt_sigaction,kill,wait4,exit_group -o " +
                            std::string(trace) + " " + selfPath() +
                            " --gtest_filter=Exit.TracedOrder 2>/dev/null";
    const std::string out = zttest::printed([&](FILE *f) {
        FILE *p = popen(cmd.c_str(), "r");
        char buf[256];
        while (p && fgets(buf, sizeof buf, p))
            fputs(buf, f);
        if (p) {
            EXPECT_EQ(pclose(p), 0);
        }
    });
    const size_t at = out.find("stage ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string stage = std::to_string(atoi(out.c_str() + at + 6));
    std::ifstream in(trace);
    std::string line, all;
    std::vector<std::string> wanted = {"rt_sigaction(SIGCHLD, {sa_handler=SIG_DFL",
                                       "kill(" + stage + ", SIGHUP)", "wait4(" + stage + ",",
                                       "exit_group(0)"};
    size_t next = 0;
    while (std::getline(in, line)) {
        all += line + "\n";
        if (next < wanted.size() && line.find(wanted[next]) != std::string::npos &&
            line.rfind(stage + " ", 0) != 0)
            next++;
    }
    unlink(trace);
    EXPECT_EQ(next, wanted.size()) << "missing: " << (next < wanted.size() ? wanted[next] : "")
                                   << "\n" << all;
}

// The application's own children: each reported once when it ends, none
// collected, so the program's waitpid gets their status; one the program
// collects before the report is reported all the same.
TEST(Exit, EndedChildrenAreLeftToTheProgram)
{
    EXPECT_EQ(zttest::childOutcome([] {
                  zttest::configure();
                  NotifyCapture cap(ZT_NFY_NOTICE);
                  const pid_t a = fork();
                  if (a == 0)
                      _exit(7);
                  const pid_t b = fork();
                  if (b == 0)
                      _exit(9);
                  awaitEnd(a);
                  awaitEnd(b);
                  reportUntil(cap, 2);
                  _ztReportChildExits();
                  const pid_t c = fork();
                  if (c == 0)
                      _exit(3);
                  int status = 0;
                  EXPECT_EQ(waitpid(c, &status, 0), c);
                  reportUntil(cap, 3);
                  _ztReportChildExits();
                  std::vector<std::string> lines = cap.linesWith({"Caught SIGCHLD"});
                  std::sort(lines.begin(), lines.begin() + std::min<size_t>(2, lines.size()));
                  std::vector<std::string> ab = {caught(a), caught(b)};
                  std::sort(ab.begin(), ab.end());
                  EXPECT_EQ(lines, (std::vector<std::string>{ab[0], ab[1], caught(c)}));
                  EXPECT_EQ(waitpid(a, &status, 0), a);
                  EXPECT_EQ(WEXITSTATUS(status), 7);
                  EXPECT_EQ(waitpid(b, &status, 0), b);
                  EXPECT_EQ(WEXITSTATUS(status), 9);
              }),
              "");
}

// A registered stage process that ends ends the library.
TEST(Exit, AStageProcessEndingEndsTheLibrary)
{
    static bool noticed = false;
    EXPECT_EQ(zttest::childOutcome([] {
                  zttest::configure();
                  const int stage = _qvFork(0, ZTPROC_DBASE);
                  if (stage == 0)
                      _exit(0);
                  static std::string text =
                      "Caught SIGCHLD. Exiting due to death of child with pid " +
                      std::to_string(stage) + ".\n";
                  ztNotifyLevel(ZT_NFY_NOTICE);
                  ztNotifyHandler([](ztNotifyData *d) {
                      if (d->severity == ZT_NFY_NOTICE && text == d->emsg)
                          noticed = true;
                  });
                  atexit([] {
                      if (!noticed)
                          _exit(4);
                  });
                  awaitEnd(stage);
                  for (int i = 0; i < 1000; i++) {
                      _ztReportChildExits();
                      usleep(10000);
                  }
                  _exit(5);
              }),
              "");
}

// The handler a stage process would install for SIGHUP: quiet on a hang
// up, a notice on any other signal; the process ends with status 0.
TEST(Exit, TheStageProcessHandler)
{
    EXPECT_EQ(zttest::childOutcome([] {
                  signal(SIGHUP, _ztChildExit);
                  raise(SIGHUP);
                  _exit(5);
              }),
              "");
    char path[] = "/tmp/zt_childexitXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(zttest::childOutcome([&] {
                  dup2(fd, STDERR_FILENO);
                  signal(SIGTERM, _ztChildExit);
                  raise(SIGTERM);
                  _exit(5);
              }),
              "");
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    close(fd);
    unlink(path);
    const std::string head = "Child with pid ", tail = " caught 15 signal. Exiting... \n";
    ASSERT_GT(text.size(), head.size() + tail.size()) << text;
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_GT(atoi(text.c_str() + head.size()), 0);
}
