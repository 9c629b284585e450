// _ZTASD_CLIPRINGS as both loaders that make terrain nodes from files read
// it (the evt plug-in, the OpenFlight loader's terrain set-up): the values
// of one table and the clip rings each asks for.
#ifndef ZT_TESTS_LOADERS_CLIPRINGS_H
#define ZT_TESTS_LOADERS_CLIPRINGS_H

#include <ztTerrain.h>

#include <stdlib.h>

#include <string>

namespace loadertest {

struct ClipRingCase {
    const char *value; // NULL: unset
    int rings;         // -1: one per level
    bool warns;        // one warning naming the variable, and no rings
};

// Unset and 0 ask for none; empty and every negative number for one ring
// per level; a count for as many, up to the terrain's limit; anything but
// a whole decimal int warns.
const ClipRingCase kClipRingCases[] = {
    {NULL, 0, false},        {"", -1, false},
    {"0", 0, false},         {"3", 3, false},
    {"+2", 2, false},        {"-1", -1, false},
    {"-5", -1, false},       {"-2147483648", -1, false},
    {"1000", ZTASD_MAX_LODS, false},
    {"two", 0, true},        {"3 ", 0, true},
    {"0x3", 0, true},        {"99999999999", 0, true},
    {"-2147483649", 0, true}};

// Sets the variable as the case asks; answers the case's name.
inline std::string setClipRings(const ClipRingCase &c)
{
    if (c.value == NULL) {
        unsetenv("_ZTASD_CLIPRINGS");
        return "unset";
    }
    setenv("_ZTASD_CLIPRINGS", c.value, 1);
    return std::string("\"") + c.value + "\"";
}

} // namespace loadertest

#endif
