// Fuzz target of the texture reader of run-length RGB image files: any
// bytes are read as a file; what loads is written again and must read back
// texel for texel.
#include "fuzzinput.h"
#include "texture/texfiles.h"

#include <cstring>

extern "C" int rgbtexFuzzOne(const uint8_t *data, size_t size)
{
    fuzzinput::start();
    fuzzinput::MemFile in(data, size);
    qvTexFileData d;
    if (!in.ok() || !qvReadRGBFile(in.path(), nullptr, &d))
        return 0;
    const qvTexFileImage &im = d.images[0];
    qvTexFileSource src;
    src.image = im.image;
    src.components = im.components;
    src.s = im.s;
    src.t = im.t;
    fuzzinput::MemFile out;
    fuzzinput::check(qvWriteRGBFile(out.path(), src) == 1);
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
