// Textures in run-length RGB image files, through the image library: the
// channels of each row are interleaved into texels of one byte per
// component (rows of the file, bottom first, are rows of the texture), and
// written back the same way.
#include "texture/texfileio.h"
#include "texture/texfiles.h"

#include <ztNotify.h>

#include <memory>
#include <sys/stat.h>

namespace {

// Loads an image file into one block of interleaved 8-bit texels, and saves texels from memory as
// a run-length file. Loading opens the image, checks its sizes, allocates through the
// qvTexFileData and then merges the separate channel rows from getrow into texels; the image list
// is replaced only after the last row has been read. Saving splits texels into channel rows for
// putrow and has to end in iclose, which completes the file.
struct ImageCloser {
    void operator()(image_t *image) const { iclose(image); }
};
using Image = std::unique_ptr<image_t, ImageCloser>;

// A verbatim file must hold every row before its texels are allocated.
bool verbatimFits(const image_t *image)
{
    struct stat st;
    // Run-length files and descriptors that are not regular files, such as pipes, pass here; if
    // they are short, iopen or getrow fails instead.
    if (!IMG_ISVERBATIM(image->type) || fstat(image->file, &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    // For 64 x 32 x 3 one-byte values the file needs IMG_HEADER_SIZE + 6144 bytes. The cast comes
    // first so that the whole product is computed in 64 bits.
    return (uint64_t)st.st_size >= IMG_HEADER_SIZE + (uint64_t)image->xsize * image->ysize *
                                                         image->zsize * IMG_BPP(image->type);
}

} // namespace

int qvReadRGBFile(const char *path, void *arena, qvTexFileData *out)
{
    // Declared before the image and so destroyed after it: closing the image can still report
    // errors, and i_errhdlr ends the process when no handler is set.
    qvImageErrorsToNotify errors;
    Image image(iopen(path, "r", 0, 0, 0, 0, 0));
    if (!image)
        return 0;
    const unsigned xsize = image->xsize, ysize = image->ysize, zsize = image->zsize;
    const int dims = (xsize != 0) + (ysize != 0) + (zsize != 0);
    // getrow forces z to 0 when dim is below 3, so a header with 3 channels but a dim of 2 would
    // deliver the first channel three times. The count of nonzero sizes replaces the stored value.
    image->dim = (unsigned short)dims;
    if (dims < 3) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::loadFile() - bad texture dims for %s.\n",
                 path);
        ztNotify(ZT_NFY_WARN, ZT_NFY_MORE, "%d components %d x %d.", (int)zsize, (int)xsize,
                 (int)ysize);
    }
    if (zsize == qvTexFileValues::unset) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTexture::loadFile() - component value is ZTTEX_DEFAULT. ");
        return 0;
    }
    if (zsize < 1 || zsize > 4) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::loadFile() - bad component %d\n",
                 (int)zsize);
        return 0;
    }
    // Tested after the component checks so that their more specific messages still appear.
    if (dims < 3)
        return 0;
    if (!verbatimFits(image.get())) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztTexture::loadFile() - %s is too short for %u x %u x %u values.\n", path,
                 xsize, ysize, zsize);
        return 0;
    }

    const size_t rowBytes = (size_t)zsize * xsize;
    // The size rounds each row up to whole words, 15 bytes to 16 for five 3-component texels, but
    // the rows are stored back to back, so the spare bytes gather at the end of the block.
    unsigned char *texels = reinterpret_cast<unsigned char *>(
        out->newBlock((rowBytes + 3) / 4 * 4 * ysize, arena));
    if (texels == nullptr)
        return 0;
    // 16-bit values keep their high byte.
    const unsigned shift = IMG_BPP(image->type) == 2 ? 8 : 0;
    std::vector<unsigned short> rows((size_t)zsize * xsize);
    for (unsigned y = 0; y < ysize; y++) {
        // A row that does not read whole (a storage kind or value size the
        // library cannot read answers 0) fails the load.
        for (unsigned z = 0; z < zsize; z++)
            if (getrow(image.get(), rows.data() + (size_t)z * xsize, y, z) != (int)xsize)
                return 0;
        // The z-th group of xsize values in rows is channel z; taking one value from each group in
        // turn builds a texel.
        unsigned char *t = texels + (size_t)y * rowBytes;
        for (unsigned x = 0; x < xsize; x++)
            for (unsigned z = 0; z < zsize; z++)
                *t++ = (unsigned char)(rows[(size_t)z * xsize + x] >> shift);
    }
    qvTexFileImage result;
    result.image = reinterpret_cast<unsigned int *>(texels);
    result.components = (int)zsize;
    result.s = (int)xsize;
    result.t = (int)ysize;
    result.r = 1;
    // Reached only with every row read, so a failed load leaves the previous image list in place.
    out->images.clear();
    out->images.push_back(std::move(result));
    out->externalType = qvTexFileValues::unsignedByte;
    return 1;
}

int qvWriteRGBFile(const char *path, const qvTexFileSource &src)
{
    const int c = src.components;
    if (c < 1 || c > 4) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::qv_save_oru_image() - bad component %d",
                 c);
        return 0;
    }
    if (src.image == nullptr) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTexture::qv_save_oru_image() - no image in memory for this texture [%p]",
                 src.owner);
        return 0;
    }
    const bool wide = src.externalType == qvTexFileValues::signedShort ||
                      src.externalType == qvTexFileValues::unsignedShort;
    const size_t valueBytes = wide ? 2 : 1;
    uint64_t size;
    // The sizes must be positive before they are cast to unsigned. When blockSize cannot tell the
    // size of the block, the length test is skipped and the caller's sizes stand.
    if (src.s < 1 || src.t < 1 ||
        (qvTexFileIO::blockSize(src.image, &size) &&
         size < (uint64_t)src.s * (uint64_t)src.t * (uint64_t)c * valueBytes)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTexture::qv_save_oru_image() - image does not hold %d x %d texels", src.s,
                 src.t);
        return 0;
    }
    qvImageErrorsToNotify errors;
    image_t *image = iopen(path, "w", IMG_RLE(valueBytes), 3, (unsigned)src.s, (unsigned)src.t,
                           (unsigned)c);
    if (image == nullptr) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztTexture::qv_save_oru_image() - could not save image %s\n", path);
        return 0;
    }
    // Channel of each component: texels keep their component order,
    // except 3-component 16-bit texels, which are written last first.
    int channel[4] = {0, 1, 2, 3};
    // Component 0 goes to channel 2 and component 2 to channel 0; component 1 stays.
    if (wide && c == 3) {
        channel[0] = 2;
        channel[2] = 0;
    }
    const size_t w = (size_t)src.s;
    std::vector<unsigned short> rows((size_t)c * w);
    const auto *bytes = static_cast<const unsigned char *>(src.image);
    bool ok = true;
    for (int y = 0; y < src.t && ok; y++) {
        for (size_t x = 0; x < w; x++) {
            for (int k = 0; k < c; k++) {
                unsigned short v;
                if (wide)
                    memcpy(&v, bytes, 2);
                else
                    v = *bytes;
                bytes += valueBytes;
                rows[(size_t)channel[k] * w + x] = v;
            }
        }
        for (int z = 0; z < c && ok; z++)
            ok = putrow(image, rows.data() + (size_t)z * w, (unsigned)y, (unsigned)z) == src.s;
    }
    // iclose runs even after a failed row, to release the image, and its result counts because it
    // writes the final header and row tables.
    return iclose(image) == 0 && ok ? 1 : 0;
}
