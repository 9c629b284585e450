// Fuzz target of the colour-cell (.icc) texture reader: any bytes are read
// as a file, and what loads is decoded as the texture would decode it.
#include "fuzzinput.h"

#include <ztColorCell.h>

extern "C" int iccFuzzOne(const uint8_t *data, size_t size)
{
    qvTexFileData d;
    if (!fuzzinput::load(qvReadIccFile, data, size, &d))
        return 0;
    const qvTexFileImage &im = d.images[0];
    fuzzinput::check(ztMemory::getSize(im.image) == ccc_datasize(im.s, im.t, im.components));
    auto *texels = static_cast<unsigned char *>(
        malloc_rgb(im.s, im.t, im.components, ZT_CCC_UNSIGNED_BYTE));
    if (texels != nullptr) {
        fromCCC(im.image, im.s, im.t, im.components, ZT_CCC_UNSIGNED_BYTE, texels);
        free(texels);
    }
    return 0;
}

#ifdef ZT_FUZZ_MAIN
ZT_FUZZ_ENTRY(iccFuzzOne)
#endif
