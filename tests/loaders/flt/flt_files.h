// Writing OpenFlight records for the stream tests: big-endian fields at
// given offsets, records joined into files.
#ifndef ZT_TESTS_LOADERS_FLT_FILES_H
#define ZT_TESTS_LOADERS_FLT_FILES_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace flttest {

typedef std::vector<uint8_t> Bytes;

// One record: its opcode and length written, the rest zero until set.
struct Rec {
    Bytes b;
    Rec(int opcode, int length) : b((size_t)length, 0)
    {
        u16(0, opcode);
        u16(2, length);
    }
    Rec &put(int off, uint64_t v, int width)
    {
        for (int i = 0; i < width; i++)
            if (off + i < (int)b.size())
                b[off + i] = (uint8_t)(v >> (8 * (width - 1 - i)));
        return *this;
    }
    Rec &u16(int off, uint32_t v) { return put(off, v, 2); }
    Rec &u32(int off, uint32_t v) { return put(off, v, 4); }
    Rec &f32(int off, float f)
    {
        uint32_t v;
        memcpy(&v, &f, 4);
        return put(off, v, 4);
    }
    Rec &f64(int off, double d)
    {
        uint64_t v;
        memcpy(&v, &d, 8);
        return put(off, v, 8);
    }
    // Every byte from off on (to the record's end) set to a distinct value.
    Rec &fill(int off)
    {
        for (size_t i = (size_t)off; i < b.size(); i++)
            b[i] = (uint8_t)(i * 7 + 1);
        return *this;
    }
};

inline Rec header() { return Rec(1, 132).u32(12, 1570); }

inline Bytes join(const std::vector<Rec> &recs)
{
    Bytes out;
    for (const Rec &r : recs)
        out.insert(out.end(), r.b.begin(), r.b.end());
    return out;
}

} // namespace flttest

#endif
