#include "xtools.h"

#include "support/child.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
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
    // The server picks a free display number itself and writes it down a
    // pipe once it takes connections (-displayfd): servers started at once
    // by tests running side by side never take the same number.
    int fds[2];
    if (pipe(fds) != 0)
        return;
    std::string cmd = "Xvfb -displayfd " + std::to_string(fds[1]) + " " + screens + " -noreset";
    if (screens.find("-listen") == std::string::npos)
        cmd += " -nolisten tcp";
    std::vector<std::string> words;
    size_t at = 0;
    while (at < cmd.size()) {
        size_t sp = cmd.find(' ', at);
        if (sp == std::string::npos)
            sp = cmd.size();
        if (sp > at)
            words.push_back(cmd.substr(at, sp - at));
        at = sp + 1;
    }
    std::vector<const char *> argv;
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    argv.push_back(NULL);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    pid_ = spawn(argv.data());
    close(fds[1]);
    // Up to thirty seconds: a busy machine may start the server slowly.
    std::string number;
    for (int i = 0; i < 300 && number.find('\n') == std::string::npos; i++) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[16];
        const ssize_t got = read(fds[0], buf, sizeof buf);
        if (got <= 0)
            break; // the server ended
        number.append(buf, (size_t)got);
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        stop(pid_);
        pid_ = -1;
        return;
    }
    name_ = ":" + std::to_string(atoi(number.c_str()));
}

PrivateServer::~PrivateServer() { stop(pid_); }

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
