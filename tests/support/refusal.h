// Calls that must be refused: each runs in a child process, so that one
// crash does not end the sweep, and must leave one usage warning and no
// other message.
#ifndef ZT_TESTS_SUPPORT_REFUSAL_H
#define ZT_TESTS_SUPPORT_REFUSAL_H

#include <functional>
#include <string>

namespace zttest {

struct RefusedCall {
    const char *name;
    std::function<void()> call;
};

// "" when the call, run in a child, gave exactly one Warning of the usage
// class; else what happened (a crash, no warning, other messages).
std::string refusalOutcome(const std::function<void()> &call);

} // namespace zttest

// A row of a table of refused calls, named by its text.
#define ZT_REFUSED(call) zttest::RefusedCall{#call, [&] { (void)(call); }}

#endif
