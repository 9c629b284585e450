// The pages that hold a live block header. getMemory reads a candidate
// header only on such a page: a page with a live header on it is mapped,
// so the probe cannot fault whatever pointer it is given (an application
// array whose preceding page is unmapped, a destroyed block whose memory
// went back to the system, an address near the end of a mapping).
#ifndef QV_RUNTIME_HEADERPAGES_H
#define QV_RUNTIME_HEADERPAGES_H

#include <ztBase.h>

#include <stddef.h>
#include <stdint.h>

namespace qv {

class ZT_HIDDEN HeaderPages {
public:
    static constexpr unsigned pageShift = 12;
    // Addresses below 2^48 are tracked (the x86-64 user address space).
    static constexpr unsigned addressBits = 48;
    static constexpr unsigned leafBits = 18;
    static constexpr unsigned rootBits = addressBits - pageShift - leafBits;

    // Counts one more (or one fewer) live header whose type word is at p.
    static void add(const void *p);
    static void remove(const void *p);

    // Whether the page holding address a has a live header on it.
    static bool has(uintptr_t a)
    {
        uintptr_t page = a >> pageShift;
        uintptr_t r = page >> leafBits;
        if (r >= ((uintptr_t)1 << rootBits))
            return false;
        uint16_t *leaf = __atomic_load_n(&root[r], __ATOMIC_ACQUIRE);
        if (leaf == NULL)
            return false;
        return __atomic_load_n(&leaf[page & (((uintptr_t)1 << leafBits) - 1)],
                               __ATOMIC_RELAXED) != 0;
    }

private:
    static uint16_t *counter(const void *p, bool make);
    static uint16_t *root[(size_t)1 << rootBits];
};

} // namespace qv

#endif
