// Raw texture image files (.zti): a big-endian header of 13 words, then the
// texels of each image, level after level.
//
// Every word of the header is checked before anything is allocated from
// it: the type must be in the table, the data of each image must hold
// every level it declares, and a regular file must hold every image. A
// file whose magic is little-endian is read little-endian throughout.
#include "texture/texfileio.h"
#include "texture/texfiles.h"

#include <ztNotify.h>

#include <climits>
#include <memory>

namespace {

constexpr const char *kLoad = "ztTexture::qv_load_zti_image";

// Lets each early return close the file. unique_ptr does not call it for a null pointer, so a
// failed fopen() is fine.
struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// 64-bit sides, so that products of header values go through mul() without first overflowing an
// int.
struct Dims {
    uint64_t s, t, r;
};

// Sizes saturate at the largest value: no file or block holds that much.
uint64_t padded(uint64_t n) { return n >= UINT64_MAX - 3 ? UINT64_MAX : (n + 3) & ~(uint64_t)3; }

uint64_t add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The builtin returns true on overflow. The saturated value then fails the size comparisons
// instead of wrapping to a small number that would pass.
uint64_t mul(uint64_t a, uint64_t b)
{
    uint64_t p;
    return __builtin_mul_overflow(a, b, &p) ? UINT64_MAX : p;
}

// Level 0 and, with mipmaps, every next level down to 1 x 1 x 1.
std::vector<Dims> levelDims(uint64_t s, uint64_t t, uint64_t r, bool mipmaps)
{
    std::vector<Dims> v{{s, t, r}};
    // Sides are halved rounding down and stop at 1: 8x2x1 is followed by 4x1x1, 2x1x1 and 1x1x1.
    // The loop ends when all three are 1.
    while (mipmaps && (s > 1 || t > 1 || r > 1)) {
        s = s > 1 ? s / 2 : 1;
        t = t > 1 ? t / 2 : 1;
        r = r > 1 ? r / 2 : 1;
        v.push_back({s, t, r});
    }
    return v;
}

// Bytes of the texels alone; callers add the padding to a multiple of 4 with padded().
uint64_t levelBytes(uint64_t texel, const Dims &d)
{
    return mul(mul(mul(texel, d.s), d.t), d.r);
}

bool hostIsBig() { return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__; }

// Reverses the components of every texel of a level, as its type allows.
void flipLevel(void *data, size_t texels, int type, int components, const char *path)
{
    // The case labels are the type numbers stored in the file, not the values they map to in
    // ztif_table.
    switch (type) {
    case 1: case 2: qvTexFileIO::flipTexels(data, texels, components, 1); break;
    case 3: case 4: qvTexFileIO::flipTexels(data, texels, components, 2); break;
    case 5: case 6: case 7: qvTexFileIO::flipTexels(data, texels, components, 4); break;
    // One 16-bit unit of four 4-bit fields; one 32-bit unit of four bytes.
    case 9: qvTexFileIO::flipNibbles16(data, texels); break;
    // Four one-byte fields make up the texel whatever component count the header gives.
    case 11: qvTexFileIO::flipTexels(data, texels, 4, 1); break;
    default:
        // 3-3-2, 5-5-5-1 and 10-10-10-2 fields differ in width: reversed
        // components would not fit the type.
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "%s:  \"%s\" texels of type %d cannot have their components reversed; "
                 "they are loaded as stored.\n",
                 kLoad, path, type);
        break;
    }
}

bool skipBytes(FILE *f, uint64_t n)
{
    // fseeko() takes a signed offset, hence the limit. Skipping nothing does not seek, so it also
    // succeeds on a stream that cannot.
    return n == 0 || (n <= (uint64_t)LLONG_MAX && fseeko(f, (off_t)n, SEEK_CUR) == 0);
}

} // namespace

// Returns 1 with out filled, or 0 after a warning. Header errors leave out untouched; once reading
// of the images has begun, a failure can leave some of them in out, so its content counts only
// after a return of 1.
int qvReadZtiFile(const char *path, void *arena, qvTexFileData *out)
{
    File f(fopen(path, "rb"));
    if (!f) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s:  Could not open \"%s\" for reading\n",
                 kLoad, path);
        return 0;
    }
    zti_header_t h;
    // Reading single bytes gives the exact count, which tells a file too short for the magic from
    // one with a cut header.
    const size_t got = fread(&h, 1, sizeof h, f.get());
    // The magic is compared as raw bytes, before any swapping, so the test does not depend on the
    // byte order of the host.
    static const unsigned char big[4] = {0xdb, 0x0f, 0xdb, 0x00};
    static const unsigned char little[4] = {0x00, 0xdb, 0x0f, 0xdb};
    const bool fileBig = got >= 4 && memcmp(&h, big, 4) == 0;
    if (got < 4 || (!fileBig && memcmp(&h, little, 4) != 0)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s:  \"%s\" is not a .zti file\n", kLoad, path);
        return 0;
    }
    if (fileBig != hostIsBig())
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "zti file %s : endian flip\n", path);
    if (got < sizeof h) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s:  Could not read header for \"%s\"\n",
                 kLoad, path);
        return 0;
    }
    // The header fields have their real values only from here on, so no check on them may move
    // above this.
    if (fileBig != hostIsBig())
        swap_zti_header(&h);

    // A newer version is a warning and not a failure; the checks below still decide.
    if (h.version > ZTI_VERSION) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "%s:  \"%s\" has a newer zti version number.\n", kLoad, path);
        ztNotify(ZT_NFY_WARN, ZT_NFY_MORE, "It may not load correctly.\n");
    }
    // Returns 0 so that a check can report and leave in one statement.
    auto bad = [&](const char *what, uint32_t value) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s:  \"%s\" has bad %s %u\n", kLoad, path,
                 what, value);
        return 0;
    };
    // Must precede the lookup in ztif_table, which uses the type as index.
    if (h.type < 1 || h.type > ZTI_NUM_TYPES)
        return bad("type", h.type);
    if (h.components < 1 || h.components > 4)
        return bad("component count", h.components);
    // A depth of 0 is taken as 1; otherwise the level sizes would come out as 0 bytes.
    if (h.r == 0)
        h.r = 1;
    // The sides are stored as int in the image, so larger values are refused here.
    if (h.s < 1 || h.t < 1 || h.s > INT_MAX || h.t > INT_MAX || h.r > INT_MAX) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s:  \"%s\" has bad size %u x %u x %u\n",
                 kLoad, path, h.s, h.t, h.r);
        return 0;
    }
    if (h.numImages < 1 || h.numImages > INT_MAX)
        return bad("image count", h.numImages);
    // The texels may not begin inside the header.
    if (h.dataOffset < ZTI_HEADER_SIZE)
        return bad("data offset", h.dataOffset);

    const int glType = ztif_table[h.type];
    const int components = (int)h.components;
    const uint64_t texel = (uint64_t)compute_texel_size(glType, components);
    const std::vector<Dims> levels = levelDims(h.s, h.t, h.r, h.mipmaps != 0);
    uint64_t needed = 0;
    // Each level is padded on its own: a 5x5 image with mipmaps and 3-byte texels needs 76 + 12 +
    // 4 = 92 bytes.
    for (const Dims &d : levels)
        needed = add(needed, padded(levelBytes(texel, d)));
    // dataSize has 32 bits, so a saturated sum fails here too. Passing also keeps dataSize -
    // needed from going below zero in the skip after each image.
    if (needed > h.dataSize) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "%s:  \"%s\" data size %u does not hold its texels (%llu bytes)\n", kLoad,
                 path, h.dataSize, (unsigned long long)needed);
        return 0;
    }

    // Images after the first start past the padding that aligns them.
    const uint64_t gap =
        h.alignment != 0 && h.dataSize % h.alignment != 0 ? h.alignment - h.dataSize % h.alignment
                                                           : 0;
    uint64_t fileBytes;
    // If the size cannot be told the test is left out, and a short file shows up as a failed read
    // below.
    if (qvTexFileIO::fileSize(f.get(), &fileBytes)) {
        const uint64_t first = (uint64_t)h.dataOffset + h.dataSize;
        // Dividing the space left avoids a product that could overflow, and the first test keeps
        // the subtraction from wrapping. With the first image ending at 200, 456 bytes in the
        // file, dataSize 100 and gap 28, 256 / 128 leaves room for two more images.
        if (first > fileBytes ||
            h.numImages - 1u > (fileBytes - first) / (gap + h.dataSize)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "%s:  \"%s\" is too short for its %u images of %u bytes\n", kLoad, path,
                     h.numImages, h.dataSize);
            return 0;
        }
    }
    // In the usual layout the header read already ended where the texels begin, so no seek is made
    // and the stream need not support one.
    if (h.dataOffset != ZTI_HEADER_SIZE && fseeko(f.get(), (off_t)h.dataOffset, SEEK_SET) != 0)
        return bad("data offset", h.dataOffset);

    out->images.clear();
    for (uint32_t i = 0; i < h.numImages; i++) {
        // The gap fills dataSize up to the alignment: 100 bytes aligned to 64 leave 28. A failed
        // skip ends the loop, and the image count below reports it.
        if (i > 0 && !skipBytes(f.get(), gap))
            break;
        qvTexFileImage image;
        image.components = components;
        image.s = (int)h.s;
        image.t = (int)h.t;
        image.r = (int)h.r;
        bool ok = true;
        for (size_t l = 0; l < levels.size() && ok; l++) {
            // The padding is read into the block along with the texels, so that the next read
            // starts at the next level.
            const uint64_t n = padded(levelBytes(texel, levels[l]));
            unsigned int *block = out->newBlock(n, arena);
            ok = block != nullptr && fread(block, 1, n, f.get()) == n;
            if (!ok)
                break;
            // The texel count leaves out the padding, which is not reversed.
            if (h.flip)
                flipLevel(block, levels[l].s * levels[l].t * levels[l].r, (int)h.type,
                          components, path);
            // Level 0 belongs to the image itself; the list holds the mipmap levels with their
            // sizes.
            if (l == 0)
                image.image = block;
            else
                image.levels.push_back(
                    {block, (int)levels[l].s, (int)levels[l].t, (int)levels[l].r});
        }
        // dataSize may exceed what the levels need; the rest is skipped so that the next image
        // starts at the right place.
        if (!ok || !skipBytes(f.get(), h.dataSize - needed)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s:  Could not read image %u of \"%s\"\n",
                     kLoad, i, path);
            return 0;
        }
        out->images.push_back(std::move(image));
    }
    if (out->images.size() != h.numImages) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s:  Could not read image %zu of \"%s\"\n",
                 kLoad, out->images.size(), path);
        return 0;
    }
    out->imageList = h.numImages > 1;
    out->mipmapLevels = h.mipmaps != 0;
    out->externalType = glType;
    return 1;
}

// ---- writing -------------------------------------------------------------------

namespace {

constexpr const char *kStore = "zti_store_file";

// The texels of one level: its image must hold them when its size is known.
bool holds(const qvTexFileSource &src, uint64_t bytes)
{
    uint64_t size;
    // A null image is refused. A block whose size cannot be told is accepted, so there the caller
    // answers for its length.
    return src.image != nullptr && (!qvTexFileIO::blockSize(src.image, &size) || size >= bytes);
}

// Shifts instead of copying memory, so the header comes out big-endian on any host.
void putWord(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

} // namespace

// Writes one image, with its mipmaps if the complete chain can be had. A missing or unfit level is
// not an error: the base is then stored alone. With buildsMipmaps, levelOf is not called at all.
// Returns 1 on success and 0 after a warning.
int qvWriteZtiFile(const char *path, const qvTexFileSource &base, bool buildsMipmaps,
                   const qvTexFileLevelSource &levelOf)
{
    if (base.components < 1 || base.components > 4 || base.s < 1 || base.t < 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "%s:  \"%s\" bad texture: %d components, size %d x %d.\n", kStore, path,
                 base.components, base.s, base.t);
        return 0;
    }
    // The index in the table is what the header stores, and the reader turns it back with the same
    // table.
    const int type = find_in_table(ztif_table, base.externalType);
    const uint64_t texel = (uint64_t)compute_texel_size(ztif_table[type], base.components);
    const std::vector<Dims> dims = levelDims((uint64_t)base.s, (uint64_t)base.t,
                                             base.r > 1 ? (uint64_t)base.r : 1, true);
    const uint64_t bytes0 = levelBytes(texel, dims[0]);
    if (!holds(base, bytes0)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "%s:  \"%s\" image does not hold its %llu bytes of texels.\n", kStore, path,
                 (unsigned long long)bytes0);
        return 0;
    }

    std::vector<qvTexFileSource> levels{base};
    bool mipmaps = !buildsMipmaps;
    // Each level must have exactly the size levelDims() gives, and the component count of the
    // base, because the header records neither per level. The first one that fails ends the
    // search.
    for (size_t l = 1; mipmaps && l < dims.size(); l++) {
        qvTexFileSource src;
        if (!levelOf((int)l, &src)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "%s:  \"%s\" Not able to store levels because of missing level %d.\n",
                     kStore, path, (int)l);
            mipmaps = false;
        } else if ((uint64_t)src.s != dims[l].s || (uint64_t)src.t != dims[l].t ||
                   (uint64_t)(src.r > 1 ? src.r : 1) != dims[l].r ||
                   src.components != base.components || !holds(src, levelBytes(texel, dims[l]))) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "%s:  \"%s\" Not able to store levels because of bad level size %d.\n",
                     kStore, path, (int)l);
            mipmaps = false;
        } else {
            levels.push_back(src);
        }
    }
    // A partial chain is useless: the reader derives the levels from the base size and expects
    // them down to 1 x 1 x 1.
    if (!mipmaps)
        levels.resize(1);
    uint64_t dataSize = 0;
    for (size_t l = 0; l < levels.size(); l++)
        dataSize = add(dataSize, padded(levelBytes(texel, dims[l])));
    // The data size has one 32-bit word in the header. Testing it before fopen() means a refused
    // image does not truncate an existing file.
    if (dataSize > UINT32_MAX) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s:  \"%s\" image of %llu bytes is too large.\n",
                 kStore, path, (unsigned long long)dataSize);
        return 0;
    }

    File f(fopen(path, "wb"));
    if (!f) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s:  Could not open \"%s\" for writing.\n",
                 kStore, path);
        return 0;
    }
    // The data offset equals the header size, so the texels follow at once, and the size written
    // includes the padding of each level.
    const uint32_t words[ZTI_HEADER_WORDS] = {
        ZTI_MAGIC, ZTI_VERSION, ZTI_HEADER_SIZE, (uint32_t)dataSize,
        (uint32_t)base.s, (uint32_t)base.t, (uint32_t)dims[0].r,
        (uint32_t)base.components, (uint32_t)type, 0, mipmaps ? 1u : 0u, 1, 0};
    unsigned char header[ZTI_HEADER_SIZE];
    for (int i = 0; i < ZTI_HEADER_WORDS; i++)
        putWord(header + 4 * i, words[i]);
    bool ok = fwrite(header, 1, sizeof header, f.get()) == sizeof header;
    static const unsigned char zeros[4] = {0, 0, 0, 0};
    for (size_t l = 0; l < levels.size() && ok; l++) {
        const uint64_t n = levelBytes(texel, dims[l]);
        // Adds 0 to 3 zero bytes, one for 75 bytes of texels. They come from a separate array
        // because the source need not hold more than its texels.
        ok = fwrite(levels[l].image, 1, n, f.get()) == n &&
             fwrite(zeros, 1, padded(n) - n, f.get()) == padded(n) - n;
    }
    // Buffered data may fail to reach the disk only at the close, so its result counts. fclose()
    // stands first so that it runs even after a failed write, and release() keeps the file from
    // being closed twice.
    ok = fclose(f.release()) == 0 && ok;
    if (!ok) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s:  Could not write \"%s\".\n", kStore, path);
        return 0;
    }
    return 1;
}
