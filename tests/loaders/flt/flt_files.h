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

// A matrix record of the 16 floats, row by row.
inline Rec matrix(const float *m)
{
    Rec r(49, 68);
    for (int i = 0; i < 16; i++)
        r.f32(4 + 4 * i, m[i]);
    return r;
}

inline Rec translation(float x, float y, float z)
{
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    return matrix(m);
}

// ---- geometry ----

inline Rec named(Rec r, const char *name)
{
    for (int i = 0; name[i] && i < 7; i++)
        r.b[4 + i] = (uint8_t)name[i];
    return r;
}

// A face record of 80 bytes (revision 1510 and later): draw type, light
// mode, flags word, packed primary colour and transparency given; no
// colour index, texture, material or mapping.
inline Rec face(const char *name, int drawType = 1, int lightMode = 0, uint32_t flags = 0,
                uint32_t packed = 0xff0000ffu, int transparency = 0)
{
    Rec r(5, 80);
    r.put(18, (uint64_t)drawType, 1).u16(20, 0xffff).u16(22, 0xffff);
    r.u16(26, 0xffff).u16(28, 0xffff).u16(30, 0xffff).u32(36, 0xffffffffu);
    r.u16(40, (uint32_t)transparency).u32(44, flags | 0x10000000u).put(48, (uint64_t)lightMode, 1);
    r.u32(56, packed).u32(60, 0xffffffffu).u16(64, 0xffff).u32(68, 0xffffffffu).u32(72, 0xffffffffu);
    return named(r, name);
}

// One vertex of the palette: position, and optionally normal, texture
// coordinate and packed colour (the record kind follows from what is
// given).
struct Vtx {
    double x, y, z;
    bool hasN = false, hasT = false, hasC = false;
    float n[3] = {0, 0, 1};
    float t[2] = {0, 0};
    uint32_t packed = 0;
    Vtx(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    Vtx &normal(float a, float b, float c) { hasN = true, n[0] = a, n[1] = b, n[2] = c; return *this; }
    Vtx &tex(float s, float u) { hasT = true, t[0] = s, t[1] = u; return *this; }
    Vtx &color(uint32_t abgr) { hasC = true, packed = abgr; return *this; }
    Rec rec() const
    {
        const int op = hasN ? (hasT ? 70 : 69) : (hasT ? 71 : 68);
        const int len = op == 68 ? 40 : op == 69 ? 56 : op == 70 ? 64 : 48;
        Rec r(op, len);
        r.u16(6, hasC ? 0x1000 : 0x2000).f64(8, x).f64(16, y).f64(24, z);
        const int packedAt = op == 68 ? 32 : op == 69 ? 44 : op == 70 ? 52 : 40;
        if (hasN)
            r.f32(32, n[0]).f32(36, n[1]).f32(40, n[2]);
        if (hasT)
            r.f32(op == 70 ? 44 : 32, t[0]).f32(op == 70 ? 48 : 36, t[1]);
        r.u32(packedAt, packed).u32(packedAt + 4, 0xffffffffu);
        return r;
    }
};

// A vertex palette and the offsets of its vertices, for vertex lists.
struct VertexPalette {
    std::vector<Rec> recs{Rec(67, 8)};
    int size = 8;
    int add(const Vtx &v)
    {
        recs.push_back(v.rec());
        const int at = size;
        size += (int)recs.back().b.size();
        recs[0].u32(4, (uint32_t)size);
        return at;
    }
};

inline Rec vertexList(const std::vector<int> &offsets)
{
    Rec r(72, 4 + 4 * (int)offsets.size());
    for (size_t i = 0; i < offsets.size(); i++)
        r.u32(4 + 4 * (int)i, (uint32_t)offsets[i]);
    return r;
}

// ---- files other tools wrote ----

// The byte offsets of a file's records of `opcode`, in file order (the
// walk ends at a record shorter than its header).
inline std::vector<size_t> recordsOf(const Bytes &b, int opcode)
{
    std::vector<size_t> out;
    for (size_t at = 0; at + 4 <= b.size();) {
        const int op = b[at] << 8 | b[at + 1], length = b[at + 2] << 8 | b[at + 3];
        if (length < 4)
            break;
        if (op == opcode)
            out.push_back(at);
        at += (size_t)length;
    }
    return out;
}

// A big-endian word written into a file's bytes.
inline void putU32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + (size_t)i] = (uint8_t)(v >> (24 - 8 * i));
}

inline void putF32(Bytes &b, size_t at, float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    putU32(b, at, v);
}

inline void putF64(Bytes &b, size_t at, double d)
{
    uint64_t v;
    memcpy(&v, &d, 8);
    putU32(b, at, (uint32_t)(v >> 32));
    putU32(b, at + 4, (uint32_t)v);
}

inline void append(std::vector<Rec> &to, const std::vector<Rec> &recs)
{
    to.insert(to.end(), recs.begin(), recs.end());
}

} // namespace flttest

#endif
