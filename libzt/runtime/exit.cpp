// The end of the library, and the application process's notes of its
// ended child processes. The SIGCHLD handler only notes; the frame loop
// reports, outside the handler. Nothing here collects a child the
// application started: its own waitpid or pclose gets the status.
#include <ztClock.h>
#include <ztInit.h>
#include <ztNotify.h>
#include <ztProcess.h>

#include "runtime/ids.h"
#include "runtime/process.h"

#include <atomic>
#include <dirent.h>
#include <errno.h>
#include <set>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Set by the handler, cleared by the report.
volatile sig_atomic_t childEnded = 0;
volatile sig_atomic_t exitAsked = 0;

// The pids the signals named, for children the application collects
// before the report runs; 0 in a slot not written. Signals arriving
// together name one child, so the report also looks for ended children
// of its own.
constexpr unsigned int ringSize = 64;
std::atomic<int> ring[ringSize];
std::atomic<unsigned int> ringHead{0};
unsigned int ringTail = 0;

// Ended children reported while they wait to be collected.
std::set<int> reported;

void noteChild(int signal, siginfo_t *info, void *)
{
    if ((int)getpid() == _ztAppPID && signal == SIGCHLD && info != NULL && info->si_pid > 0)
        ring[ringHead.fetch_add(1) % ringSize].store((int)info->si_pid);
    _ztParentExit(signal);
}

void setHandler(int signal, void (*handler)(int, siginfo_t *, void *))
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    if (handler) {
        sa.sa_sigaction = handler;
        sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
    } else {
        sa.sa_handler = SIG_DFL;
    }
    sigaction(signal, &sa, NULL);
}

// The pids the signals named since the last report.
void takeRing(std::vector<int> &pids)
{
    const unsigned int head = ringHead.load();
    if (head - ringTail > ringSize)
        ringTail = head - ringSize;
    for (; ringTail != head; ringTail++) {
        const int pid = ring[ringTail % ringSize].exchange(0);
        if (pid <= 0)
            break;
        pids.push_back(pid);
    }
}

// The children of every thread of this process.
void takeChildren(std::vector<int> &pids)
{
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == NULL)
        return;
    while (struct dirent *task = readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        char path[64];
        snprintf(path, sizeof path, "/proc/self/task/%.20s/children", task->d_name);
        FILE *f = fopen(path, "r");
        if (f == NULL)
            continue;
        int pid;
        while (fscanf(f, "%d", &pid) == 1)
            pids.push_back(pid);
        fclose(f);
    }
    closedir(tasks);
}

// Whether pid is a child of this process that has ended, without
// collecting it; *gone when it is no child (any more).
bool endedChild(int pid, bool *gone)
{
    siginfo_t info;
    memset(&info, 0, sizeof info);
    const int r = waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT);
    *gone = r < 0 && errno == ECHILD;
    return r == 0 && info.si_pid == pid;
}

// A registered stage process (not the application's, not the clock's).
bool stageProcess(int pid)
{
    const zt::Runtime &rt = zt::runtime;
    std::lock_guard<std::mutex> guard(zt::globalLock());
    for (size_t i = 1; i < rt.procs.size(); i++)
        if (rt.procs[i]->pid == pid)
            return pid != rt.clockPID;
    return false;
}

// Hangs up a registered process and waits for it: only a child of this
// process, so that a pid the registry outlived is never signalled.
void hangUp(int pid)
{
    bool gone = false;
    if (!endedChild(pid, &gone)) {
        if (gone)
            return;
        kill((pid_t)pid, SIGHUP);
    }
    waitpid((pid_t)pid, NULL, 0);
}

// Writes a decimal number to a buffer; answers its end.
char *putNumber(char *p, long n)
{
    char digits[24];
    int k = 0;
    unsigned long u = n < 0 ? 0ul - (unsigned long)n : (unsigned long)n;
    do {
        digits[k++] = (char)('0' + u % 10);
        u /= 10;
    } while (u > 0);
    if (n < 0)
        *p++ = '-';
    while (k > 0)
        *p++ = digits[--k];
    return p;
}

} // namespace

void zt::installChildExitHandler() { setHandler(SIGCHLD, noteChild); }

extern "C" void _ztParentExit(int signal)
{
    if ((int)getpid() != _ztAppPID)
        return;
    if (signal == SIGCHLD)
        childEnded = 1;
    else
        exitAsked = 1;
}

extern "C" void _ztChildExit(int signal)
{
    if (signal != SIGHUP) {
        // Only what a signal handler may call: the notice is written
        // directly.
        char text[96], *p = text;
        static const char head[] = "Child with pid ";
        static const char middle[] = " caught ";
        static const char tail[] = " signal. Exiting... \n";
        memcpy(p, head, sizeof head - 1);
        p = putNumber(p + sizeof head - 1, (long)getpid());
        memcpy(p, middle, sizeof middle - 1);
        p = putNumber(p + sizeof middle - 1, signal);
        memcpy(p, tail, sizeof tail - 1);
        p += sizeof tail - 1;
        if (write(STDERR_FILENO, text, (size_t)(p - text)) < 0)
            _exit(0);
    }
    _exit(0);
}

extern "C" void _ztReportChildExits(void)
{
    if ((int)getpid() != _ztAppPID)
        return;
    if (exitAsked)
        ztExit();
    if (!childEnded)
        return;
    childEnded = 0;
    std::vector<int> named, pids;
    takeRing(named);
    takeChildren(pids);
    std::set<int> seen, waiting;
    auto report = [&](int pid, bool fromSignal) {
        if (!seen.insert(pid).second)
            return;
        bool gone = false;
        const bool ended = endedChild(pid, &gone);
        if (ended)
            waiting.insert(pid);
        if ((!ended && !(gone && fromSignal)) || reported.count(pid))
            return;
        if (stageProcess(pid)) {
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY,
                     "Caught SIGCHLD. Exiting due to death of child with pid %d.\n", pid);
            ztExit();
        }
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "Caught SIGCHLD of process with pid %d\n", pid);
    };
    for (int pid : named)
        report(pid, true);
    for (int pid : pids)
        report(pid, false);
    reported.swap(waiting);
}

extern "C" void ztExit(void)
{
    zt::Runtime &rt = zt::runtime;
    setHandler(SIGCHLD, NULL);
    // Pipes form no quorbpipe groups here: there is none to dissolve.
    std::vector<int> others;
    int appPid = 0;
    {
        std::lock_guard<std::mutex> guard(zt::globalLock());
        if (!rt.procs.empty())
            appPid = rt.procs[0]->pid;
        for (size_t i = 1; i < rt.procs.size(); i++)
            if ((rt.procs[i]->stage & ZTPROC_THREAD_MASK) == 0)
                others.push_back(rt.procs[i]->pid);
    }
    if (appPid != 0) {
        if ((int)getpid() != appPid) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztExit() Called from process %d. Must call from APP process whose pid is "
                     "%d\n",
                     (int)getpid(), appPid);
            return;
        }
        rt.inited = 0;
        _ztConfiged = 0;
        rt.appVClockInited = 0;
        rt.vclockAvail = 1;
        for (int pid : others)
            hangUp(pid);
    }
    ztStopVClock();
    exit(0);
}
