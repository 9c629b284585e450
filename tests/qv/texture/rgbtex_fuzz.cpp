// Fuzz target of the texture reader of run-length RGB image files: any
// bytes are read as a file; what loads is written again and must read back
// texel for texel.
#include "fuzzinput.h"

#include <cstring>

namespace {

// Whether an input's header (in whichever byte order its magic says)
// declares an image small enough to read and write quickly: a run-length
// file a few kilobytes long can describe one of many megabytes, and every
// row costs a read and a write.
bool quick(const uint8_t *data, size_t size)
{
    if (size < 12)
        return true;
    const bool big = data[0] == 0x01 && data[1] == 0xda;
    auto get = [&](size_t at) {
        return big ? (uint64_t)(data[at] << 8 | data[at + 1])
                   : (uint64_t)(data[at + 1] << 8 | data[at]);
    };
    const uint64_t x = get(6), y = get(8), z = get(10);
    return x * y * z <= (1u << 16) && y * z <= 256;
}

} // namespace

extern "C" int rgbtexFuzzOne(const uint8_t *data, size_t size)
{
    if (!quick(data, size))
        return 0;
    qvTexFileData d;
    if (!fuzzinput::load(qvReadRGBFile, data, size, &d))
        return 0;
    const qvTexFileImage &im = d.images[0];
    fuzzinput::MemFile out;
    fuzzinput::check(qvWriteRGBFile(out.path(), fuzzinput::sourceOf(im, d.externalType)) == 1);
    qvTexFileData back;
    fuzzinput::check(qvReadRGBFile(out.path(), nullptr, &back) == 1);
    const qvTexFileImage &b = back.images[0];
    fuzzinput::check(b.components == im.components && b.s == im.s && b.t == im.t &&
                     memcmp(b.image, im.image, (size_t)im.s * im.t * im.components) == 0);
    return 0;
}

#ifdef ZT_FUZZ_MAIN
ZT_FUZZ_ENTRY(rgbtexFuzzOne)
#endif
