// What a piece of work costs, in measures that other work on the machine
// does not change: the processor time it takes, to be held against other
// work measured in the same run (never against a fixed number of seconds,
// which a slower or busier machine or the sanitizers would pass), and the
// bytes it reads.
#ifndef ZT_TESTS_SUPPORT_COST_H
#define ZT_TESTS_SUPPORT_COST_H

#include <functional>

namespace zttest {

// The processor time fn() takes, in seconds.
double cpuSeconds(const std::function<void()> &fn);

// The processor time of fn(), run again while it is not under `limit`,
// three runs at most: the least of the runs. A busy machine only adds to
// a time, now and then a lot (a page fault that waits for memory counts),
// while work out of proportion to its input takes as long every time. fn
// must leave things as it found them, or as its next run expects.
double cpuSecondsUnder(double limit, const std::function<void()> &fn);

// The bytes the process has read through read calls so far.
long long bytesRead();

} // namespace zttest

#endif
