#include "xtools.h"

#include "support/child.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zttest {

std::string run(const std::string &cmd) { return commandOutput(cmd); }

std::string xwininfo(unsigned long id)
{
    char cmd[64];
    snprintf(cmd, sizeof cmd, "xwininfo -id 0x%lx 2>&1", id);
    return run(cmd);
}

int xwininfoField(unsigned long id, const std::string &field)
{
    std::string s = xwininfo(id);
    size_t at = s.find(field + ":");
    if (at == std::string::npos)
        return -99999;
    return atoi(s.c_str() + at + field.size() + 1);
}

std::string mapState(unsigned long id)
{
    std::string s = xwininfo(id);
    size_t at = s.find("Map State: ");
    if (at == std::string::npos)
        return "";
    size_t end = s.find('\n', at);
    return s.substr(at + 11, end - at - 11);
}

std::string xprop(unsigned long id, const std::string &props)
{
    char cmd[64];
    snprintf(cmd, sizeof cmd, "xprop -id 0x%lx ", id);
    return run(cmd + props + " 2>&1");
}

int countTreeWindows(const std::string &text)
{
    // The walk of the tree fails when another client (a test running
    // beside this one on the same server) destroys a window under it: the
    // walk is repeated until it goes through.
    std::string s;
    for (int tries = 0; tries < 50; tries++) {
        s = run("xwininfo -root -tree 2>&1");
        if (s.find("rror") == std::string::npos && s.find("Root window id:") != std::string::npos)
            break;
    }
    int n = 0;
    size_t at = 0;
    while ((at = s.find(text, at)) != std::string::npos) {
        n++;
        at += text.size();
    }
    return n;
}

namespace {

pid_t spawn(const char *const argv[])
{
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[0], (char *const *)argv);
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
}

} // namespace

PrivateServer::PrivateServer(const std::string &screens)
{
    // Through the scripts' own runner, which takes the first free display
    // from :99 up: its command reports the display down one pipe, then
    // holds the server until the other pipe closes (this object ends, or
    // the test's process does).
    int report[2], hold[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return;
    if (pipe2(hold, O_CLOEXEC) != 0) {
        close(report[0]);
        close(report[1]);
        return;
    }
    // Made before the fork: the child of a process with threads calls
    // nothing that allocates.
    std::vector<std::string> env{"ZT_XVFB_ARGS=" + screens};
    for (char **e = environ; *e != NULL; e++)
        if (strncmp(*e, "ZT_XVFB_ARGS=", 13) != 0 && strncmp(*e, "ZT_USE_DISPLAY=", 15) != 0)
            env.push_back(*e);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(&e[0]);
    envp.push_back(NULL);
    const char *argv[] = {"bash", ZT_XVFB_SCRIPT, "sh", "-c",
                          "echo \"$DISPLAY\" >&3 && exec 3>&- && exec cat >/dev/null", NULL};
    pid_ = fork();
    if (pid_ == 0) {
        dup2(hold[0], 0);
        dup2(report[1], 3);
        fcntl(3, F_SETFD, 0); // kept open across exec, also when it was 3
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
        // The runner learns that the server is up through SIGUSR1.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, NULL);
        signal(SIGUSR1, SIG_DFL);
        execve("/bin/bash", (char *const *)argv, envp.data());
        _exit(127);
    }
    close(hold[0]);
    close(report[1]);
    hold_ = hold[1];
    std::string number;
    char buf[32];
    ssize_t got;
    // Until the line, or the end when the runner gives up (it waits up to
    // thirty seconds for a server).
    while (number.find('\n') == std::string::npos &&
           ((got = read(report[0], buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR)))
        if (got > 0)
            number.append(buf, (size_t)got);
    close(report[0]);
    if (pid_ < 0 || number.empty() || number[0] != ':' || number.find('\n') == std::string::npos) {
        stop();
        return;
    }
    name_ = number.substr(0, number.find('\n'));
}

void PrivateServer::stop()
{
    if (hold_ >= 0)
        close(hold_);
    hold_ = -1;
    while (pid_ > 0 && waitpid(pid_, NULL, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

PrivateServer::~PrivateServer() { stop(); }

WindowManager::WindowManager()
{
    const char *argv[] = {"openbox", NULL};
    pid_ = spawn(argv);
    // Ready once it has claimed the screen's window-manager selection.
    Display *d = XOpenDisplay(NULL);
    if (d == NULL) {
        stop(pid_);
        pid_ = -1;
        return;
    }
    char sel[32];
    snprintf(sel, sizeof sel, "WM_S%d", DefaultScreen(d));
    Atom a = XInternAtom(d, sel, False);
    for (int i = 0; i < 300 && XGetSelectionOwner(d, a) == None; i++) // thirty seconds
        usleep(100000);
    bool owned = XGetSelectionOwner(d, a) != None;
    XCloseDisplay(d);
    if (!owned) {
        stop(pid_);
        pid_ = -1;
    }
}

WindowManager::~WindowManager() { stop(pid_); }

} // namespace zttest
