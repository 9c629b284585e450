/*
 * Runs part of a test in a forked child and turns its wait status into a string, and collects the
 * text that a print function or a shell command writes. The child reports through its exit status
 * alone: it counts the running test's failed parts before and after the body. Both text helpers
 * drain a stdio stream through the same read loop.
 */
#include "support/child.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zttest {

namespace {

// Failed expectations of the running test so far (the child inherits the
// parent's).
int failedParts()
{
    // current_test_info() is null outside a running test, so childOutcome must be called from
    // within one.
    const ::testing::TestResult *r =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < r->total_part_count(); i++)
        n += r->GetTestPartResult(i).failed();
    return n;
}

} // namespace

std::string childOutcome(const std::function<void()> &body)
{
    // Text still buffered at the fork would be copied into the child and printed twice.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        const int before = failedParts();
        body();
        // _exit does not flush stdio, so the body's buffered output has to go out here.
        fflush(stdout);
        // No leak check or exit handlers of the parent's in the child.
        _exit(failedParts() > before ? 1 : 0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return "lost the child";
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return WEXITSTATUS(status) == 0 ? "" : "failed (exit " + std::to_string(WEXITSTATUS(status)) + ")";
}

void setEnv(const char *name, const char *value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

namespace {

std::string readAll(FILE *f)
{
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

} // namespace

std::string printed(const std::function<void(FILE *)> &print)
{
    FILE *f = tmpfile();
    if (f == NULL)
        return "";
    print(f);
    fflush(f);
    rewind(f);
    const std::string s = readAll(f);
    fclose(f);
    return s;
}

std::string commandOutput(const std::string &command)
{
    FILE *f = popen(command.c_str(), "r");
    if (f == NULL)
        return "";
    const std::string s = readAll(f);
    pclose(f);
    return s;
}

} // namespace zttest
