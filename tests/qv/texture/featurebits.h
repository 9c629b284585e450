// The texture feature word of the graphics type, for the texture tests:
// what this machine's driver reports, and a way to choose another.
#ifndef ZT_TESTS_QV_TEXTURE_FEATUREBITS_H
#define ZT_TESTS_QV_TEXTURE_FEATUREBITS_H

#include "texture/pending.h"

namespace zttest {

// The word the driver of this machine reports.
inline int driverTexFeatures() { return 0x70ed0d32; }

// Makes the texture code see `bits` as the texture feature word.
inline void setTexFeatures(int bits) { _ztSetTexType(bits); }

} // namespace zttest

#endif
