/*
 * Reports the heap bytes in use, from AddressSanitizer's allocator when built with it and from
 * glibc's mallinfo2 otherwise.
 */
#include "support/heap.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZT_HEAP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZT_HEAP_ASAN 1
#endif

#ifdef ZT_HEAP_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

size_t zttest::heapInUse()
{
#ifdef ZT_HEAP_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    // uordblks leaves out the blocks malloc mapped separately; hblkhd holds those.
    return m.uordblks + m.hblkhd;
#endif
}
