// What a piece of work costs, in counts that other work on the machine
// does not change, so that a test holds one piece of work against another
// (never against a time, nor one time against another, which a busy
// machine decides): the memory it asks for, the bytes it reads, and the
// entries the runtime's lists and tables look at or move.
#ifndef ZT_TESTS_SUPPORT_COST_H
#define ZT_TESTS_SUPPORT_COST_H

#include <functional>
#include <ostream>

namespace zttest {

struct Work {
    long long allocations = 0; // calls of malloc, calloc and realloc (new included)
    long long allocated = 0;   // the bytes they asked for
    long long bytesRead = 0;   // bytes read through read calls
    long long listWork = 0;    // _ztListWork: list and table entries looked at or moved

    // Each count times k.
    Work times(long long k) const;
    // Each count of this piece of work at most the same count of `limit`.
    bool within(const Work &limit) const;
};

std::ostream &operator<<(std::ostream &out, const Work &w);

// The work fn() does. The allocations are those of every thread while fn
// runs; the reads those of the process.
Work workOf(const std::function<void()> &fn);

// The bytes the process has read through read calls so far.
long long bytesRead();

} // namespace zttest

#endif
