// What the texture file readers and writers share: the .zti header helpers
// and type table, the component flip, the record a reader fills and the
// routing of the image library's errors into ztNotify.
#include "texture/texfiles.h"
#include "texture/texfileio.h"

#include <ztNotify.h>

#include <sys/stat.h>

// ---- the record ------------------------------------------------------------

qvTexFileData::~qvTexFileData()
{
    // Each pass gives back the one reference newBlock took, so a block that something else still
    // references outlives the record.
    for (void *b : blocks_)
        ztMemory::unrefDelete(b);
}

// Answers null for zero bytes, for an oversized request and when allocation fails, so callers must
// test the result; only the oversized case is reported here.
unsigned int *qvTexFileData::newBlock(size_t n, void *arena)
{
    if (n == 0)
        return nullptr;
    // This test has to come before the cast to unsigned int below, which could cut a larger size_t
    // to its low bits and yield a block far smaller than asked for.
    if (n > ZT_MEMORY_MAX_SIZE) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "Texture image of %zu bytes is too large to allocate.", n);
        return nullptr;
    }
    void *b = ztMemory::malloc((unsigned int)n, arena);
    if (b == nullptr)
        return nullptr;
    ztMemory::ref(b);
    blocks_.push_back(b);
    return static_cast<unsigned int *>(b);
}

// ---- the image library's errors ---------------------------------------------

namespace {
void notifyImageError(char *message)
{
    // The message goes through "%s" so that a percent sign in it is not taken as a conversion.
    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s", message);
}
} // namespace

// With two of these objects nested, the inner one finds the outer one's handler, records false and
// leaves it in place when it ends.
qvImageErrorsToNotify::qvImageErrorsToNotify() : installed_(i_geterror() == nullptr)
{
    if (installed_)
        i_seterror(notifyImageError);
}

qvImageErrorsToNotify::~qvImageErrorsToNotify()
{
    if (installed_)
        i_seterror(nullptr);
}

// ---- shared helpers -----------------------------------------------------------

namespace qvTexFileIO {

bool fileSize(FILE *f, uint64_t *size)
{
    struct stat st;
    // Pipes, devices and directories are refused because their st_size does not tell how many
    // bytes can be read; size is then left unwritten.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = (uint64_t)st.st_size;
    return true;
}

bool blockSize(const void *p, uint64_t *size)
{
    const ztMemory *m = ztMemory::getMemory(p);
    // A pointer into the middle of a block fails too, since the block's size would overstate what
    // follows it. False therefore means the size is unknown, not zero.
    if (m == nullptr || m->getData() != p)
        return false;
    *size = m->getSize();
    return true;
}

// Reverses the order of components in each texel in place, so RGBA becomes ABGR, while the bytes
// inside a component keep their order. componentSize may be at most 4: four such components fill
// the 16-byte buffer.
void flipTexels(void *data, size_t texels, int components, int componentSize)
{
    if (components < 2 || components > 4)
        return;
    auto *b = static_cast<unsigned char *>(data);
    const size_t stride = (size_t)components * (size_t)componentSize;
    unsigned char t[16];
    for (size_t i = 0; i < texels; i++, b += stride) {
        // The texel is copied out first because writing the reversed components over it would
        // destroy ones still to be read.
        memcpy(t, b, stride);
        for (int c = 0; c < components; c++)
            memcpy(b + (size_t)c * componentSize,
                   t + (size_t)(components - 1 - c) * componentSize, (size_t)componentSize);
    }
}

void flipNibbles16(void *data, size_t texels)
{
    auto *b = static_cast<unsigned char *>(data);
    for (size_t i = 0; i < texels; i++, b += 2) {
        uint16_t v;
        memcpy(&v, b, 2);
        // Reverses the four nibbles: 0x1234 becomes 0x4321.
        v = (uint16_t)(((v & 0x000fu) << 12) | ((v & 0x00f0u) << 4) | ((v & 0x0f00u) >> 4) |
                       ((v & 0xf000u) >> 12));
        memcpy(b, &v, 2);
    }
}

} // namespace qvTexFileIO

// ---- the exported helpers ---------------------------------------------------

extern "C" {

// Entry 0 is the count and the types start at index 1, the layout find_in_table expects. It
// answers positions, so reordering entries changes its results: GL_FLOAT is 7.
const int ztif_table[ZTI_NUM_TYPES + 1] = {
    ZTI_NUM_TYPES,
    0x1401, // GL_UNSIGNED_BYTE
    0x1400, // GL_BYTE
    0x1403, // GL_UNSIGNED_SHORT
    0x1402, // GL_SHORT
    0x1405, // GL_UNSIGNED_INT
    0x1404, // GL_INT
    0x1406, // GL_FLOAT
    0x8032, // GL_UNSIGNED_BYTE_3_3_2
    0x8033, // GL_UNSIGNED_SHORT_4_4_4_4
    0x8034, // GL_UNSIGNED_SHORT_5_5_5_1
    0x8035, // GL_UNSIGNED_INT_8_8_8_8
    0x8036, // GL_UNSIGNED_INT_10_10_10_2
};

// Reverses the bytes of every header word whatever the host's order, 0x11223344 becoming
// 0x44332211; a second call restores the header.
void swap_zti_header(zti_header_t *header)
{
    uint32_t w[ZTI_HEADER_WORDS];
    memcpy(w, header, sizeof w);
    for (uint32_t &v : w)
        v = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
    memcpy(header, w, sizeof w);
}

// Reads big-endian words into host order on any machine: bytes 00 00 01 02 give 258. The result
// counts whole words, and a partial word at the end of the file is not stored.
int fread32(void *buffer, int count, FILE *file)
{
    auto *out = static_cast<unsigned char *>(buffer);
    int n = 0;
    unsigned char b[4];
    for (; n < count && fread(b, 1, 4, file) == 4; n++) {
        const uint32_t v = ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) |
                           ((uint32_t)b[2] << 8) | b[3];
        memcpy(out + (size_t)n * 4, &v, 4);
    }
    return n;
}

int fread16(void *buffer, int count, FILE *file)
{
    auto *out = static_cast<unsigned char *>(buffer);
    int n = 0;
    unsigned char b[2];
    for (; n < count && fread(b, 1, 2, file) == 2; n++) {
        const uint16_t v = (uint16_t)((b[0] << 8) | b[1]);
        memcpy(out + (size_t)n * 2, &v, 2);
    }
    return n;
}

// Packed types hold a whole texel in one value, so components is ignored for them. An unknown type
// gives 0, which compute_row_size passes on as an empty row.
int compute_texel_size(int type, int components)
{
    switch (type) {
    case 0x1401: case 0x1400: return components;     // bytes
    case 0x1403: case 0x1402: return 2 * components; // shorts
    case 0x1405: case 0x1404: case 0x1406: return 4 * components;
    case 0x8032: return 1;
    case 0x8033: case 0x8034: return 2;
    case 0x8035: case 0x8036: return 4;
    default: return 0;
    }
}

size_t compute_row_size(int texelSize, int width)
{
    if (texelSize <= 0 || width <= 0)
        return 0;
    // Widening before multiplying keeps the product out of int arithmetic, where a large row could
    // overflow.
    return (size_t)texelSize * (size_t)width;
}

int find_in_table(const int *table, int value)
{
    for (int i = 1; i <= table[0]; i++)
        if (table[i] == value)
            return i;
    ztNotify(ZT_NFY_WARN, ZT_NFY_INTERNAL,
             "%s:  find_in_table() could not find %d (0x%x) in %s table.\n",
             "ztTexture::qv_save_zti_image", value, (unsigned)value, "ztif_table");
    // The fallback is the first entry, GL_UNSIGNED_BYTE in ztif_table; the warning alone tells it
    // from a real match.
    return 1;
}

void *_qv_flip_components(void *data, int s, int t, int components, int componentSize)
{
    // Other component sizes are turned away here because flipTexels does not check them against
    // its buffer. The caller gets its own pointer back whether or not anything was flipped.
    if (data == nullptr || s <= 0 || t <= 0 ||
        (componentSize != 1 && componentSize != 2 && componentSize != 4))
        return data;
    qvTexFileIO::flipTexels(data, (size_t)s * (size_t)t, components, componentSize);
    return data;
}

} // extern "C"
