// Byte-order reversal of whole 16-, 32- and 64-bit units in place, inlined
// where the pass knows its counts.
#ifndef ZTFLT_STREAM_UNITS_H
#define ZTFLT_STREAM_UNITS_H

#include <stdint.h>
#include <string.h>

inline uint16_t reverseUnit(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t reverseUnit(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t reverseUnit(uint64_t v) { return __builtin_bswap64(v); }

// Reverses the bytes of each of the n units of type T at p.
template <class T> inline void reverseUnits(uint8_t *p, int n)
{
#pragma GCC unroll 8
    for (int i = 0; i < n; i++) {
        T v;
        memcpy(&v, p + i * sizeof(T), sizeof v);
        v = reverseUnit(v);
        memcpy(p + i * sizeof(T), &v, sizeof v);
    }
}

#endif
