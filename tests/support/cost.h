// What a piece of work costs, in counts that other work on the machine
// does not change, so that a test holds one piece of work against another
// (never against a time, nor one time against another, which a busy
// machine decides): the memory it asks for, the bytes it reads, and the
// entries the runtime's lists and tables look at or move.
#ifndef ZT_TESTS_SUPPORT_COST_H
#define ZT_TESTS_SUPPORT_COST_H

#include <functional>
#include <ostream>
#include <string>

namespace zttest {

struct Work {
    long long allocations = 0; // calls of malloc, calloc and realloc (new included)
    long long allocated = 0;   // the bytes they asked for
    long long bytesRead = 0;   // bytes read through read calls
    long long listWork = 0;    // _ztListWork: list and table entries looked at or moved

    // Each count times k.
    Work times(long long k) const;
    // The bytes asked for, the bytes read and the list entries of this
    // piece of work each at most those of `limit`. (The allocations it
    // makes are not held to a limit's: a few more or less, messages
    // formatted for instance, say nothing of a cost that a file could
    // make grow; those that it could grow ask for bytes too.)
    bool within(const Work &limit) const;
};

std::ostream &operator<<(std::ostream &out, const Work &w);

// The list and table entries counted so far (_ztListWork), counting on
// from the first call.
unsigned long long listWork();

// The work fn() does. The allocations are those of every thread while fn
// runs; the reads those of the process.
Work workOf(const std::function<void()> &fn);

// Pieces of work held one after another against one limit: the first
// that passes it is kept, described, for the failure message.
class WorkLimit {
public:
    // `name` says what the limit is, as "a hundred loads of the file".
    WorkLimit(const Work &limit, const std::string &name) : limit_(limit), name_(name) {}
    // Measures fn(), which `what` names; false when its work passed the
    // limit.
    bool check(const std::string &what, const std::function<void()> &fn);
    // "" while no piece of work passed the limit; else the first that did,
    // with its work and the limit's.
    const std::string &firstOver() const { return firstOver_; }

private:
    Work limit_;
    std::string name_, firstOver_;
};

// The bytes the process has read through read calls so far.
long long bytesRead();

} // namespace zttest

#endif
