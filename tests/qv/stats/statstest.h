// Shared by the statistics tests: start-up, the graphics feature word the
// statistics see, objects whose value blocks hold distinct values, and a
// clean process-wide state between cases.
#ifndef ZT_TESTS_QV_STATS_STATSTEST_H
#define ZT_TESTS_QV_STATS_STATSTEST_H

#include <qv.h>

#include "state/hooks.h"

#include <string>
#include <vector>

namespace statstest {

void initToolkit();

// The graphics feature word (_ztGetGfxType) that statistics read, for the
// scope's lifetime.
class Features {
public:
    explicit Features(unsigned int word);
    ~Features();

private:
    static unsigned int word_;
    static unsigned int answer() { return word_; }
    qvStateHooks saved_;
};

// Every float of every value block of s: a distinct whole number from
// base on (block by block, in a fixed order).
void fillDistinct(ztStats *s, float base);

// The floats of every value block of s, in the fixed order of
// fillDistinct, and their count.
std::vector<float> allValues(const ztStats *s);

// Closes what is open and switches the hardware statistics off.
void closeAll();

} // namespace statstest

#endif
