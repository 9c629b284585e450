// Fuzz target of the polygon splitter alone, with an exact check: any
// bytes are an outline of whole-number corners in one of the planes of
// the axes (splitFuzzOutline below). One that does not cross itself must
// be split exactly: no triangle turned back, and the triangles' sides,
// added up with their directions, the outline's own (so every point
// inside is covered once and none outside; tests/loaders/polygons.h), and
// never taken for one that crosses itself. One that crosses itself only
// within the bound on the splitter's work (the smaller one once it is
// found to cross itself). Built
// by scripts/fuzz.sh with ZT_FUZZ_MAIN set, with the splitter's source, it
// is the libFuzzer entry and stops at a fault; the builder's tests run the
// same check through the builder's C functions.
#include "split_fuzz.h"

#include <ztdu.h>

#include <stdio.h>
#include <stdlib.h>

namespace {

// The corner of the outline at (x, y) in the placement's plane.
std::array<float, 3> placed(polytest::P2 c, int placement)
{
    const float u = (float)c.x, v = (float)c.y, h = 3;
    switch (placement % 6) {
    case 0: return {u, v, h};
    case 1: return {v, u, h}; // mirrored: clockwise about +z
    case 2: return {h, u, v};
    case 3: return {h, v, u};
    case 4: return {v, h, u};
    default: return {u, h, v};
    }
}

// Back in the outline's plane.
polytest::P2 seen(const std::array<float, 3> &p, int placement)
{
    switch (placement % 6) {
    case 0: return {p[0], p[1]};
    case 1: return {p[1], p[0]};
    case 2: return {p[1], p[2]};
    case 3: return {p[2], p[1]};
    case 4: return {p[2], p[0]};
    default: return {p[0], p[2]};
    }
}

} // namespace

// The first byte: the kind of outline (its two low bits) and the plane
// (the rest, of six: xy, yz, zx, each either way round). Then: 0, each
// byte a corner of a grid 2 to 8 wide (the second byte its width), at
// most 20; 1, each byte a step to a neighbouring point or none, at most
// 48; 2, nested keyholes whose slits meet in line at corners, of the seed
// the next four bytes make (polytest::nestedKeyholes); 3, each two bytes
// a corner of a grid 32 wide, at most 48.
SplitFuzzOutline splitFuzzOutline(const uint8_t *data, size_t size)
{
    SplitFuzzOutline o;
    if (size == 0)
        return o;
    const int kind = data[0] & 3;
    o.placement = (data[0] >> 2) % 6;
    const size_t most = 48;
    if (kind == 0 && size >= 2) {
        const int g = 2 + data[1] % 7;
        for (size_t i = 2; i < size && o.ring.size() < 20; i++)
            o.ring.push_back({(double)(data[i] % g), (double)(data[i] / g % g)});
    } else if (kind == 1) {
        int x = 0, y = 0;
        for (size_t i = 1; i < size && o.ring.size() < most; i++) {
            o.ring.push_back({(double)x, (double)y});
            x += data[i] % 3 - 1, y += data[i] / 3 % 3 - 1;
        }
    } else if (kind == 2 && size >= 5) {
        o.ring = polytest::nestedKeyholes((unsigned)data[1] | (unsigned)data[2] << 8 |
                                          (unsigned)data[3] << 16 | (unsigned)data[4] << 24);
    } else if (kind == 3) {
        for (size_t i = 1; i + 1 < size && o.ring.size() < most; i += 2)
            o.ring.push_back({(double)(data[i] % 32), (double)(data[i + 1] % 32)});
    }
    return o;
}

SplitFuzzResult splitFuzzCheck(const SplitFuzzOutline &o, const SplitFuzzSplitter &split)
{
    SplitFuzzResult r;
    if (o.ring.size() < 3)
        return r;
    std::vector<std::array<float, 3>> corners;
    for (const polytest::P2 &c : o.ring)
        corners.push_back(placed(c, o.placement));
    const unsigned long long before = _ztdGetSplitWork(), crossings = _ztdGetSplitCrossings();
    const std::vector<std::array<std::array<float, 3>, 3>> drawn = split(corners);
    const unsigned long long work = _ztdGetSplitWork() - before;
    const bool crossing = _ztdGetSplitCrossings() != crossings;
    // Twice the splitter's bound, for what the last test it starts takes.
    const unsigned long long n = o.ring.size();
    unsigned long long log2n = 1;
    for (unsigned long long k = n; k > 1; k >>= 1)
        log2n++;
    const unsigned long long bound =
        crossing ? 4096 + 16 * n * log2n : (1ULL << 20) + 256 * n * log2n;
    if (work > 2 * bound)
        r.fault = "work " + std::to_string(work) + " past the bound";
    else if (drawn.size() + 2 > n)
        r.fault = std::to_string(drawn.size()) + " triangles of " + std::to_string(n) + " corners";
    r.way = polytest::windingOf(o.ring);
    if (r.way == 0 || !r.fault.empty())
        return r;
    if (crossing) {
        r.fault = "taken for an outline that crosses itself";
        return r;
    }
    std::vector<polytest::Tri2> tris;
    for (const auto &t : drawn)
        tris.push_back({seen(t[0], o.placement), seen(t[1], o.placement), seen(t[2], o.placement)});
    r.fault = polytest::splitsWhole(o.ring, r.way, tris);
    return r;
}

#ifdef ZT_FUZZ_MAIN
#include "triangulate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The splitter as the builder calls it: the corners along their own
    // (Newell) normal; every triangle kept.
    const SplitFuzzSplitter split = [](const std::vector<std::array<float, 3>> &c) {
        std::vector<ztdu::V3> p;
        for (const auto &v : c)
            p.push_back({v[0], v[1], v[2]});
        ztdu::V3 normal = {0, 0, 0};
        for (size_t i = 0; i < p.size(); i++) {
            const ztdu::V3 &a = p[i], &b = p[(i + 1) % p.size()];
            normal.x += (a.y - b.y) * (a.z + b.z);
            normal.y += (a.z - b.z) * (a.x + b.x);
            normal.z += (a.x - b.x) * (a.y + b.y);
        }
        std::vector<std::array<std::array<float, 3>, 3>> out;
        if (ztdu::len(normal) == 0)
            return out; // the builder draws nothing
        bool concave;
        const std::vector<int> t = ztdu::splitPolygon(p, normal, concave);
        for (size_t k = 0; k + 2 < t.size(); k += 3)
            out.push_back({c[(size_t)t[k]], c[(size_t)t[k + 1]], c[(size_t)t[k + 2]]});
        return out;
    };
    const SplitFuzzOutline o = splitFuzzOutline(data, size);
    const SplitFuzzResult r = splitFuzzCheck(o, split);
    if (!r.fault.empty()) {
        fprintf(stderr, "outline (plane %d):", o.placement);
        for (const polytest::P2 &c : o.ring)
            fprintf(stderr, " %g %g", c.x, c.y);
        fprintf(stderr, "\n%s\n", r.fault.c_str());
        abort();
    }
    return 0;
}
#endif
