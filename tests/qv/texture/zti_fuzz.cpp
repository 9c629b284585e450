// Fuzz target of the raw texture image (.zti) reader: any bytes are read
// as a file; what loads is written again and must read back texel for
// texel, levels included.
#include "fuzzinput.h"

#include <cstring>

namespace {

// The texel size is cast to size_t before multiplying, so the product is formed in size_t and
// large extents do not overflow int.
size_t levelBytes(const qvTexFileData &d, int components, int s, int t, int r)
{
    return (size_t)compute_texel_size(d.externalType, components) * (size_t)s * (size_t)t *
           (size_t)r;
}

// Shape and external type are compared first, since the byte counts of the later memcmp calls come
// from a alone and must fit both images.
bool sameTexels(const qvTexFileData &a, const qvTexFileData &b)
{
    const qvTexFileImage &x = a.images[0], &y = b.images[0];
    if (x.components != y.components || x.s != y.s || x.t != y.t || x.r != y.r ||
        x.levels.size() != y.levels.size() || a.externalType != b.externalType)
        return false;
    if (memcmp(x.image, y.image, levelBytes(a, x.components, x.s, x.t, x.r)) != 0)
        return false;
    for (size_t l = 0; l < x.levels.size(); l++) {
        const qvTexFileLevel &p = x.levels[l], &q = y.levels[l];
        // The level sizes are tested before the memcmp in the same condition, so bytes are
        // compared only once both levels have the same extent.
        if (p.s != q.s || p.t != q.t || p.r != q.r ||
            memcmp(p.image, q.image, levelBytes(a, x.components, p.s, p.t, p.r)) != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int ztiFuzzOne(const uint8_t *data, size_t size)
{
    qvTexFileData d;
    if (!fuzzinput::load(qvReadZtiFile, data, size, &d))
        return 0;
    const qvTexFileImage &im = d.images[0];
    const qvTexFileSource base = fuzzinput::sourceOf(im, d.externalType);
    fuzzinput::MemFile out;
    // Passing !d.mipmapLevels makes the writer store the base image alone when the input had no
    // levels; otherwise it asks the callback for them.
    fuzzinput::check(qvWriteZtiFile(out.path(), base, !d.mipmapLevels,
                                    [&](int level, qvTexFileSource *src) {
                                        if (level < 1 || (size_t)level > im.levels.size())
                                            return false;
                                        // Levels are numbered from 1 and the vector from 0, so
                                        // level 1 is levels[0]; the range check above keeps the
                                        // index valid.
                                        const qvTexFileLevel &l = im.levels[(size_t)level - 1];
                                        *src = base;
                                        src->image = l.image;
                                        src->s = l.s;
                                        src->t = l.t;
                                        src->r = l.r;
                                        return true;
                                    }) == 1);
    qvTexFileData back;
    fuzzinput::check(qvReadZtiFile(out.path(), nullptr, &back) == 1);
    // Just the first image was written, so a list is compared by its first image too.
    fuzzinput::check(sameTexels(d, back));
    return 0;
}

#ifdef ZT_FUZZ_MAIN
ZT_FUZZ_ENTRY(ztiFuzzOne)
#endif
