// The tokens of a flat display list as cells, for tests that check what
// was recorded.
#ifndef ZT_TESTS_SUPPORT_DLCELLS_H
#define ZT_TESTS_SUPPORT_DLCELLS_H

#include <ztDispList.h>

#include <cstdint>
#include <vector>

namespace zttest {

// Each token: its opcode, then its argument cells as 64-bit values.
std::vector<std::vector<uint64_t>> dlCells(const ztDispList *dl);

} // namespace zttest

#endif
