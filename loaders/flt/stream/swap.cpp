// Byte-order reversal in place, unit by unit.
#include "stream.h"

extern "C" void kxSwapBytes(void *data, int n)
{
    uint8_t *p = static_cast<uint8_t *>(data);
    for (int i = 0; i + 1 < n; i += 2) {
        const uint8_t t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

extern "C" void kxSwapShorts(void *data, int n)
{
    uint8_t *p = static_cast<uint8_t *>(data);
    for (int i = 0; i + 3 < n; i += 4) {
        uint32_t v;
        memcpy(&v, p + i, 4);
        v = __builtin_bswap32(v);
        memcpy(p + i, &v, 4);
    }
}

extern "C" void kxSwapFloats(void *data, int n) { kxSwapShorts(data, n); }

extern "C" void kxSwapWords(void *data, int n)
{
    uint8_t *p = static_cast<uint8_t *>(data);
    for (int i = 0; i + 7 < n; i += 8) {
        uint64_t v;
        memcpy(&v, p + i, 8);
        v = __builtin_bswap64(v);
        memcpy(p + i, &v, 8);
    }
}

extern "C" void kxSwapDoubles(void *data, int n) { kxSwapWords(data, n); }
