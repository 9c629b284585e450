// The polygon splitter's fuzz target (split_fuzz.cpp): bytes to an
// outline of whole-number corners, and the exact check of its split.
#ifndef ZT_TESTS_LOADERS_DBUTIL_SPLIT_FUZZ_H
#define ZT_TESTS_LOADERS_DBUTIL_SPLIT_FUZZ_H

#include "loaders/polygons.h"

#include <stdint.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

// An outline in the plane of two axes (placement: xy, xy mirrored, yz,
// yz mirrored, zx, zx mirrored, at 3 along the third).
struct SplitFuzzOutline {
    polytest::Ring ring;
    int placement = 0;
};

// A splitter: the polygon's corners to its triangles, each three corners.
typedef std::function<std::vector<std::array<std::array<float, 3>, 3>>(
    const std::vector<std::array<float, 3>> &)>
    SplitFuzzSplitter;

struct SplitFuzzResult {
    int way = 0;       // how the outline winds (polytest::windingOf): 0 crosses itself
    std::string fault; // "" when split as it must be
};

SplitFuzzOutline splitFuzzOutline(const uint8_t *data, size_t size);
SplitFuzzResult splitFuzzCheck(const SplitFuzzOutline &outline, const SplitFuzzSplitter &split);

#endif
