// Colour-cell texture files (.icc): a 16-byte header of four 32-bit words
// in host byte order (width, height, format, data size), then the cells.
// The cells stay compressed: the texture decodes them when it is
// formatted. The data size must be exactly what the cells of the image
// take, so the decoder never reads past the block.
#include "texture/texfileio.h"
#include "texture/texfiles.h"

#include <ztColorCell.h>
#include <ztNotify.h>

#include <climits>
#include <memory>

namespace {

constexpr const char *kLoad = "ztTexture::qv_load_icc_image";

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};

} // namespace

int qvReadIccFile(const char *path, void *arena, qvTexFileData *out)
{
    std::unique_ptr<FILE, FileCloser> f(fopen(path, "rb"));
    if (!f) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: Could not open \"%s\" for reading\n",
                 kLoad, path);
        return 0;
    }
    uint32_t h[4]; // width, height, format, data size
    if (fread(h, 1, sizeof h, f.get()) != sizeof h) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: Could not read header for \"%s\"\n",
                 kLoad, path);
        return 0;
    }
    const uint32_t width = h[0], height = h[1], format = h[2], dataSize = h[3];
    if (format < (uint32_t)qvTexFileValues::cellFirst ||
        format > (uint32_t)qvTexFileValues::cellLast) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: \"%s\" has invalid format: 0x%x\n", kLoad,
                 path, format);
        return 0;
    }
    const int components = qvTexFileValues::cellChannels((int)format);
    if (components == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: \"%s\" unsupported format: 0x%x\n", kLoad,
                 path, format);
        return 0;
    }
    // A texture's sizes are ints; an image without one whole cell holds
    // nothing to decode.
    if (width < 4 || height < 4 || width > INT_MAX || height > INT_MAX) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: \"%s\" has bad size %u x %u\n", kLoad, path,
                 width, height);
        return 0;
    }
    if (ccc_datasize((int)width, (int)height, components) != dataSize) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: size/format mismatch. Bad image :%s", kLoad,
                 path);
        return 0;
    }
    uint64_t fileBytes;
    unsigned int *block = nullptr;
    if (!qvTexFileIO::fileSize(f.get(), &fileBytes) || fileBytes - sizeof h >= dataSize)
        block = out->newBlock(dataSize, arena);
    if (block == nullptr || fread(block, 1, dataSize, f.get()) != dataSize) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: Error reading image data :%s", kLoad, path);
        return 0;
    }
    qvTexFileImage image;
    image.image = block;
    image.components = components;
    image.s = (int)width;
    image.t = (int)height;
    image.r = 1;
    out->images.clear();
    out->images.push_back(std::move(image));
    out->internalFormat = out->externalFormat = (int)format;
    out->externalType = qvTexFileValues::unsignedShort;
    return 1;
}
