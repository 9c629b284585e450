// Fuzz target of the record stream, in memory: any bytes are a file
// image, converted by the swap pass in a block of exactly their size;
// when the pass accepts them, every field of every record is read back
// through the accessors (under the sanitizers, their bounds are the
// test). Built by scripts/fuzz.sh with ZT_FUZZ_MAIN set, it is the
// libFuzzer entry; the stream tests run it over the files they make.
#include "stream/stream.h"

#include <ztNotify.h>

#include <stdlib.h>

namespace {

void quiet(ztNotifyData *) {}

} // namespace

int fltFuzzOne(const uint8_t *data, size_t size)
{
    static bool once = (ztNotifyHandler(quiet), true);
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
