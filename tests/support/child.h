// Runs part of a test in a child process, for what a process does only
// once (start-up, configuration) or what must not touch the test's own.
#ifndef ZT_TESTS_SUPPORT_CHILD_H
#define ZT_TESTS_SUPPORT_CHILD_H

#include <functional>
#include <string>

namespace zttest {

// Runs `body` in a forked child; "" when it ended normally without a
// failed expectation (the child prints its failures), else what
// happened.
std::string childOutcome(const std::function<void()> &body);

} // namespace zttest

#endif
