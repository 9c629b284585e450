// A two-level map of live header addresses: the root covers the user
// address space in 1 GiB spans, each leaf (made on first use, never
// freed) holds one bit per pointer-aligned word of the 2^18 pages of one
// span.
#include "runtime/headerpages.h"

#include <sys/mman.h>

namespace qv {

uint64_t *HeaderPages::root[(size_t)1 << rootBits];

uint64_t *HeaderPages::word(const void *p, bool make)
{
    uintptr_t a = (uintptr_t)p;
    uintptr_t page = a >> pageShift;
    uintptr_t r = page >> leafBits;
    if (r >= ((uintptr_t)1 << rootBits))
        return NULL;
    uint64_t *leaf = __atomic_load_n(&root[r], __ATOMIC_ACQUIRE);
    if (leaf == NULL) {
        if (!make)
            return NULL;
        // Anonymous pages read as zero and cost nothing until touched.
        size_t bytes = (sizeof(uint64_t) * wordsPerPage) << leafBits;
        void *m = mmap(NULL, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            return NULL;
        uint64_t *expected = NULL;
        if (__atomic_compare_exchange_n(&root[r], &expected, (uint64_t *)m, false,
                                        __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            leaf = (uint64_t *)m;
        } else {
            munmap(m, bytes);
            leaf = expected;
        }
    }
    unsigned bit = (unsigned)((a >> wordShift) & (bitsPerPage - 1));
    return leaf + (page & (((uintptr_t)1 << leafBits) - 1)) * wordsPerPage + bit / 64;
}

void HeaderPages::add(const void *p)
{
    uintptr_t a = (uintptr_t)p;
    if (a & ((1u << wordShift) - 1))
        return;
    if (uint64_t *w = word(p, true))
        __atomic_fetch_or(w, (uint64_t)1 << ((a >> wordShift) % 64), __ATOMIC_RELEASE);
}

void HeaderPages::remove(const void *p)
{
    uintptr_t a = (uintptr_t)p;
    if (a & ((1u << wordShift) - 1))
        return;
    if (uint64_t *w = word(p, false))
        __atomic_fetch_and(w, ~((uint64_t)1 << ((a >> wordShift) % 64)), __ATOMIC_RELEASE);
}

} // namespace qv
