// Fuzz target of the texture reader of run-length RGB image files: any
// bytes are read as a file; what loads is written again and must read back
// texel for texel.
#include "fuzzinput.h"

#include <cstring>

extern "C" int rgbtexFuzzOne(const uint8_t *data, size_t size)
{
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
