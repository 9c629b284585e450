// Fuzz target of the record stream, in memory: any bytes are a file
// image, converted by the swap pass in a block of exactly their size;
// when the pass accepts them, every field of every record is read back
// through the accessors, and every palette and key table of the image is
// installed and looked up (under the sanitizers, their bounds are the
// test). Built by scripts/fuzz.sh with ZT_FUZZ_MAIN set, it is the
// libFuzzer entry; the stream tests run it over the files they make.
#include "flt_palettes.h"
#include "stream/stream.h"

#include <zt.h>
#include <ztNotify.h>

#include <stdlib.h>

namespace {

void quiet(ztNotifyData *) {}

// Installs the image's palettes and asks each kind of lookup.
void palettes(uint8_t *image, size_t size)
{
    VkFile *f = flttest::installPalettes(image, (long long)size, "fuzz.flt");
    if (f == NULL)
        return;
    const uint32_t indices[] = {0, 1, 129, 4095, 4096, 4151, 4152, 65535, 131071, 131072,
                                0xffffffffu};
    float rgba[4];
    for (uint32_t i : indices)
        vkConvColor(rgba, 0, i, 1.0f);
    for (int m = -1; m < 4; m++)
        fltGetMaterial(f, m);
    for (size_t at = 0; at < size;) {
        const fltRecord r = fltRecord::at(image, at);
        if (r.opcode == 64) {
            const int pattern = GetTexRefIndex(f, image + at);
            fltGetTexRefFile(f, pattern);
            fltCacheTexEntry(f, pattern, "t.rgb", NULL);
            fltGetCacheTexEntry(f, pattern);
        } else if (r.opcode == 112) {
            fltFindTexMap(f, r.get<int32_t>(8, -1));
        } else if (r.opcode == 101) {
            findLtSrcPal(f, image + at);
        } else if (r.opcode == 93 && r.get<int32_t>(4, 0) == 1) {
            for (int k = 0; k < r.get<int32_t>(12, 0) && k < 64; k++)
                fltGetSoundFile(f, r.get<int32_t>(32 + 12 * k, -1));
        }
        at += (size_t)r.length;
    }
    vkFreeFiles();
}

} // namespace

int fltFuzzOne(const uint8_t *data, size_t size)
{
    static bool once = (ztNotifyHandler(quiet), ztInit(), ztConfig(), true);
    (void)once;
    uint8_t *image = static_cast<uint8_t *>(malloc(size ? size : 1));
    if (image == NULL)
        return 0;
    memcpy(image, data, size);
    const int r = fltConvertImage(image, size, NULL);
    if (r == 1) {
        unsigned sum = 0;
        for (size_t at = 0; at < size;) {
            const fltRecord rec = fltRecord::at(image, at);
            if (rec.length < 4 || at + (size_t)rec.length > size)
                abort(); // the pass accepted a record that leaves the image
            for (int off = 0; off < rec.length + 8; off++)
                sum += rec.get<uint32_t>(off, 1u) + (unsigned)rec.getBE<uint16_t>(off, 1);
            at += (size_t)rec.length;
        }
        if (sum == 0x5eed) // keeps the reads
            image[0] ^= 1;
        else if (size >= 4 && fltRecord::at(image, 0).opcode == 1)
            palettes(image, size);
    } else if (r != 0 && r != -1) {
        abort();
    }
    free(image);
    return 0;
}

#ifdef ZT_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fltFuzzOne(data, size);
}
#endif
