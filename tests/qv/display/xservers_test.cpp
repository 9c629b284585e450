// The private X servers of the scripts and of the tests, both started by
// scripts/xvfb.sh: servers started at once each take a display of their
// own from :99 up, never one of the first displays, and each stops with
// its owner.
#include "xtools.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Four servers started at the same moment all try the first free number:
// all but one pass over it, as over every number another server took
// first. Each answers on its own display with the screen it was asked
// for; stopped, its server process is gone.
TEST(PrivateServers, StartedAtOnceEachTakeADisplayOfTheirOwnFrom99Up)
{
    const int n = 4;
    std::vector<std::unique_ptr<zttest::PrivateServer>> servers(n);
    std::vector<std::thread> starts;
    for (int i = 0; i < n; i++)
        starts.emplace_back(
            [&servers, i] { servers[i].reset(new zttest::PrivateServer("-screen 0 64x48x24")); });
    for (std::thread &t : starts)
        t.join();
    std::set<int> numbers;
    std::vector<pid_t> pids;
    for (const auto &s : servers) {
        ASSERT_TRUE(s->ok());
        SCOPED_TRACE(s->name());
        ASSERT_EQ(s->name()[0], ':');
        const int number = atoi(s->name().c_str() + 1);
        EXPECT_GE(number, 99);
        numbers.insert(number);
        Display *d = XOpenDisplay(s->name().c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(DisplayWidth(d, 0), 64);
        EXPECT_EQ(DisplayHeight(d, 0), 48);
        XCloseDisplay(d);
        // The server's own lock names it.
        pid_t pid = 0;
        std::ifstream("/tmp/.X" + std::to_string(number) + "-lock") >> pid;
        EXPECT_GT(pid, 0);
        pids.push_back(pid);
    }
    EXPECT_EQ(numbers.size(), (size_t)n);
    servers.clear();
    for (pid_t pid : pids) {
        if (pid <= 0)
            continue;
        errno = 0;
        EXPECT_EQ(kill(pid, 0), -1) << "server " << pid << " still runs";
        EXPECT_EQ(errno, ESRCH);
    }
}
