// The texture feature word of the graphics type, for the texture tests:
// what this machine's driver reports, and a way to choose another.
#ifndef ZT_TESTS_QV_TEXTURE_FEATUREBITS_H
#define ZT_TESTS_QV_TEXTURE_FEATUREBITS_H

#include <ztGfxType.h>

namespace zttest {

// The word the graphics-type detection gives for this machine's driver
// (determined on the first call, before any test changes it).
inline int driverTexFeatures()
{
    static int word = _ztGetTexType();
    return word;
}

// Makes the texture code see `bits` as the texture feature word.
inline void setTexFeatures(int bits) { _ztSetTexType(bits); }

} // namespace zttest

#endif
