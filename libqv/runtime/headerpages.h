// The addresses of live block headers. getMemory accepts a candidate
// header only where a live header was marked: such a word is mapped, so
// the probe cannot fault whatever pointer it is given (an application
// array whose preceding page is unmapped, a destroyed block whose memory
// went back to the system, an address near the end of a mapping), and
// bytes that merely look like a header (a type pointer stored in a raw
// block's data) are never taken for one.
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
    // One bit per pointer-aligned word of a page.
    static constexpr unsigned wordShift = 3;
    static constexpr unsigned bitsPerPage = 1u << (pageShift - wordShift);
    static constexpr unsigned wordsPerPage = bitsPerPage / 64;

    // Marks (or clears) the live header whose type word is at p.
    static void add(const void *p);
    static void remove(const void *p);

    // Whether a live header's type word is at address a.
    static bool has(uintptr_t a)
    {
        if (a & ((1u << wordShift) - 1))
            return false;
        uintptr_t page = a >> pageShift;
        uintptr_t r = page >> leafBits;
        if (r >= ((uintptr_t)1 << rootBits))
            return false;
        uint64_t *leaf = __atomic_load_n(&root[r], __ATOMIC_ACQUIRE);
        if (leaf == NULL)
            return false;
        unsigned bit = (unsigned)((a >> wordShift) & (bitsPerPage - 1));
        uint64_t w = __atomic_load_n(
            &leaf[(page & (((uintptr_t)1 << leafBits) - 1)) * wordsPerPage + bit / 64],
            __ATOMIC_ACQUIRE);
        return (w >> (bit % 64)) & 1u;
    }

private:
    static uint64_t *word(const void *p, bool make);
    static uint64_t *root[(size_t)1 << rootBits];
};

} // namespace qv

#endif
