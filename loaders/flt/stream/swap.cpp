// Byte-order reversal in place, unit by unit.
#include "stream.h"
#include "units.h"

// Each function turns its byte count into whole 2-, 4- or 8-byte units and reverses those in
// place: kxSwapShorts with n = 10 swaps two units, leaving 2 bytes.
extern "C" void kxSwapBytes(void *data, int n)
{
    reverseUnits<uint16_t>(static_cast<uint8_t *>(data), n / 2);
}

extern "C" void kxSwapShorts(void *data, int n)
{
    reverseUnits<uint32_t>(static_cast<uint8_t *>(data), n / 4);
}

extern "C" void kxSwapFloats(void *data, int n) { kxSwapShorts(data, n); }

extern "C" void kxSwapWords(void *data, int n)
{
    reverseUnits<uint64_t>(static_cast<uint8_t *>(data), n / 8);
}

extern "C" void kxSwapDoubles(void *data, int n) { kxSwapWords(data, n); }
