// The heap a soak watches: bytes in use, large blocks mapped on their own
// included (the sanitizer's count under AddressSanitizer).
#ifndef ZT_TESTS_SUPPORT_HEAP_H
#define ZT_TESTS_SUPPORT_HEAP_H

#include <stddef.h>

namespace zttest {

size_t heapInUse();

} // namespace zttest

#endif
