/*
 * Reads big-endian items whole and then reverses the bytes of each in place, which assumes a
 * little-endian host. The caller's item size picks units of 2 or 4 bytes, and ztb_fread turns the
 * number of words read back into the caller's items.
 */
#include "common/bigendian.h"

#include <ztNotify.h>

namespace ztplugin {

namespace {

// Items of `width` bytes read whole, each reversed.
size_t swapped(void *buffer, size_t width, size_t items, FILE *f)
{
    // A partial item at the end of the file is neither counted nor reversed.
    const size_t got = fread(buffer, width, items, f);
    unsigned char *b = (unsigned char *)buffer;
    for (size_t i = 0; i < got; i++, b += width)
        for (size_t k = 0; k < width / 2; k++) {
            const unsigned char t = b[k];
            b[k] = b[width - 1 - k];
            b[width - 1 - k] = t;
        }
    return got;
}

} // namespace

size_t swapped_fread32(void *buffer, size_t size, size_t count, FILE *f)
{
    return swapped(buffer, 4, size == 4 ? count : size * count / 4, f);
}

size_t swapped_fread16(void *buffer, size_t size, size_t count, FILE *f)
{
    return swapped(buffer, 2, size == 2 ? count : size * count / 2, f);
}

size_t ztb_fread(void *buffer, size_t size, size_t count, FILE *f)
{
    if (size == 1)
        return fread(buffer, 1, count, f);
    if (size == 2)
        return swapped_fread16(buffer, 2, count, f);
    if (size == 0 || size % 4 != 0)
        return 0;
    // Five items of 12 bytes are 15 words; if only 14 arrive, 14 / 3 answers 4 whole items.
    return swapped_fread32(buffer, 4, size / 4 * count, f) / (size / 4);
}

bool readAll(const char *entry, const char *fileName, const char *what, void *buffer,
             size_t size, size_t count, FILE *f)
{
    if (ztb_fread(buffer, size, count, f) == count)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s ends before its %s", entry, fileName, what);
    return false;
}

} // namespace ztplugin
