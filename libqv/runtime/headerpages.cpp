// A two-level table of live-header counts per page: the root covers the
// user address space in 1 GiB spans, each leaf (made on first use, never
// freed) counts the headers on the 2^18 pages of one span.
#include "runtime/headerpages.h"

#include <sys/mman.h>

namespace qv {

uint16_t *HeaderPages::root[(size_t)1 << rootBits];

uint16_t *HeaderPages::counter(const void *p, bool make)
{
    uintptr_t page = (uintptr_t)p >> pageShift;
    uintptr_t r = page >> leafBits;
    if (r >= ((uintptr_t)1 << rootBits))
        return NULL;
    uint16_t *leaf = __atomic_load_n(&root[r], __ATOMIC_ACQUIRE);
    if (leaf == NULL) {
        if (!make)
            return NULL;
        // Anonymous pages read as zero and cost nothing until touched.
        size_t bytes = sizeof(uint16_t) << leafBits;
        void *m = mmap(NULL, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            return NULL;
        uint16_t *expected = NULL;
        if (__atomic_compare_exchange_n(&root[r], &expected, (uint16_t *)m, false,
                                        __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            leaf = (uint16_t *)m;
        } else {
            munmap(m, bytes);
            leaf = expected;
        }
    }
    return leaf + (page & (((uintptr_t)1 << leafBits) - 1));
}

void HeaderPages::add(const void *p)
{
    uint16_t *c = counter(p, true);
    if (c)
        __atomic_fetch_add(c, 1, __ATOMIC_RELEASE);
}

void HeaderPages::remove(const void *p)
{
    uint16_t *c = counter(p, false);
    if (c && __atomic_load_n(c, __ATOMIC_RELAXED) != 0)
        __atomic_fetch_sub(c, 1, __ATOMIC_RELEASE);
}

} // namespace qv
