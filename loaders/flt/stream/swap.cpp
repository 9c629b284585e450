// Byte-order reversal in place, unit by unit.
#include "stream.h"

namespace {

// Reverses the bytes of each whole unit of type T in the first n bytes.
template <class T, T (*reverse)(T)> void reverseUnits(void *data, int n)
{
    uint8_t *p = static_cast<uint8_t *>(data);
    for (int i = 0; i + (int)sizeof(T) <= n; i += (int)sizeof(T)) {
        T v;
        memcpy(&v, p + i, sizeof v);
        v = reverse(v);
        memcpy(p + i, &v, sizeof v);
    }
}

uint16_t reverse16(uint16_t v) { return __builtin_bswap16(v); }
uint32_t reverse32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t reverse64(uint64_t v) { return __builtin_bswap64(v); }

} // namespace

extern "C" void kxSwapBytes(void *data, int n) { reverseUnits<uint16_t, reverse16>(data, n); }

extern "C" void kxSwapShorts(void *data, int n) { reverseUnits<uint32_t, reverse32>(data, n); }

extern "C" void kxSwapFloats(void *data, int n) { kxSwapShorts(data, n); }

extern "C" void kxSwapWords(void *data, int n) { reverseUnits<uint64_t, reverse64>(data, n); }

extern "C" void kxSwapDoubles(void *data, int n) { kxSwapWords(data, n); }
