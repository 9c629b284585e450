// Runs part of a test in a child process, for what a process does only
// once (start-up, configuration) or what must not touch the test's own;
// and the environment and output such parts set up and read.
#ifndef ZT_TESTS_SUPPORT_CHILD_H
#define ZT_TESTS_SUPPORT_CHILD_H

#include <stdio.h>

#include <functional>
#include <string>

namespace zttest {

// Runs `body` in a forked child; "" when it ended normally without a
// failed expectation (the child prints its failures), else what
// happened.
std::string childOutcome(const std::function<void()> &body);

// Sets environment variable `name` to `value`, or unsets it for NULL.
void setEnv(const char *name, const char *value);

// What `print` wrote into a temporary file.
std::string printed(const std::function<void(FILE *)> &print);

// What a shell command printed on its standard output.
std::string commandOutput(const std::string &command);

} // namespace zttest

#endif
