// Raw texture image files (.zti): the header helpers, files written and
// read back for every type and component count, files made by hand in
// either byte order, with lists, alignment, offsets and flipped texels,
// and damaged files.
#include "imagetest.h"
#include "support/notifycapture.h"
#include "texture/texfiles.h"

#include <qvInit.h>
#include <ztNotify.h>
#include <ztTexImageFiles.h>

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <unistd.h>

using namespace imgtest;
using zttest::NotifyCapture;

namespace {

using Words = std::array<uint32_t, ZTI_HEADER_WORDS>;
// Each enumerator is the index of a 32-bit header word in file order, so the byte position is four
// times its value: kDataSize is word 3 at byte 12, kMips is word 10 at byte 40.
enum { kMagic, kVersion, kOffset, kDataSize, kS, kT, kR, kComps, kType, kFlip, kMips, kCount,
       kAlign };

// Texel sizes by type index, as the file format defines them.
int texelSize(int type, int comps)
{
    static const int perComponent[13] = {0, 1, 1, 2, 2, 4, 4, 4, 0, 0, 0, 0, 0};
    static const int packed[13] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 4, 4};
    // Types 1 to 7 grow with the component count, while types 8 to 12 pack a whole texel into one
    // unit and ignore it: type 6 with 3 components takes 12 bytes, type 9 takes 2 with any count.
    return type <= 7 ? perComponent[type] * comps : packed[type];
}

std::array<int, 3> dimsOf(int s, int t, int r) { return {s, t, r}; }

// Rounds up to a multiple of 4, the padding that follows a level's texels: 15 becomes 16, 16 stays
// 16 and 0 stays 0.
size_t pad4(size_t n) { return (n + 3) / 4 * 4; }

// The bytes depend on n and seed alone, so a failure repeats exactly, and different seeds let a
// test notice when one level or image is read in place of another.
Bytes pattern(size_t n, unsigned seed)
{
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 7;
    for (auto &v : b) {
        // The arithmetic is unsigned and wraps by definition. The top byte is taken because the
        // low bits of such a generator repeat with short periods.
        x = x * 1664525u + 1013904223u;
        v = (unsigned char)(x >> 24);
    }
    return b;
}

// The caller must make sure that at + 3 lies inside the buffer. The casts come before the shifts
// because a byte promotes to signed int, where a shift by 24 could reach the sign bit.
uint32_t be32(const Bytes &b, size_t at)
{
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 |
           b[at + 3];
}

// A file: the header words in the given byte order, then the data.
Bytes ztiBytes(const Words &w, const Bytes &data, bool little = false)
{
    Bytes b;
    // Only the header words follow the byte order: 0x01020304 becomes 04 03 02 01 when little and
    // 01 02 03 04 otherwise. The texel data is appended as given, so a caller with multi-byte
    // texels has to order those itself.
    for (uint32_t v : w)
        for (int i = 0; i < 4; i++)
            b.push_back((unsigned char)(little ? v >> (8 * i) : v >> (24 - 8 * i)));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Fills a valid header whose data starts right after its 13 words (13 * 4 = 52), with no flip and
// no alignment. The data size is that of one image with its padding, and the caller has to work it
// out.
Words header(uint32_t s, uint32_t t, uint32_t r, uint32_t comps, uint32_t type,
             uint32_t dataSize, uint32_t mips = 0, uint32_t count = 1)
{
    return {ZTI_MAGIC, 0, 52, dataSize, s, t, r, comps, type, 0, mips, count, 0};
}

// Level sizes (s, t, r) of an image down to 1 x 1 x 1.
std::vector<std::array<int, 3>> chain(int s, int t, int r)
{
    // Halves each extent with rounding down and holds it at 1 until all three are 1: 5 x 3 x 1
    // gives 5 x 3 x 1, 2 x 1 x 1 and 1 x 1 x 1. The first entry is the image itself, so the index
    // equals the level number.
    std::vector<std::array<int, 3>> v{{s, t, r}};
    while (s > 1 || t > 1 || r > 1) {
        s = s > 1 ? s / 2 : 1;
        t = t > 1 ? t / 2 : 1;
        r = r > 1 ? r / 2 : 1;
        v.push_back({s, t, r});
    }
    return v;
}

class Zti : public ScratchFiles {
protected:
    void SetUp() override { qvInit(); }
};

// The caller guarantees that want holds offset + n bytes; padding after the n bytes is left out of
// the comparison.
bool levelIs(const void *data, const Bytes &want, size_t offset, size_t n)
{
    return memcmp(data, want.data() + offset, n) == 0;
}

} // namespace

// ---- helpers -----------------------------------------------------------------

TEST_F(Zti, HeaderHelpersReadBigEndianWordsAndSwap)
{
    TempDir d;
    const std::string p = d.path("w");
    // Eleven bytes are two whole 32-bit words with three bytes over, or five 16-bit words with one
    // byte over, so both helpers meet an incomplete last item.
    writeFile(p, Bytes{0xdb, 0x0f, 0xdb, 0x00, 0x01, 0x02, 0x03, 0x04, 0xaa, 0xbb, 0xcc});
    FILE *f = fopen(p.c_str(), "rb");
    uint32_t w[3] = {0, 0, 0};
    EXPECT_EQ(fread32(w, 3, f), 2); // the third word is cut short
    EXPECT_EQ(w[0], 0xdb0fdb00u);
    EXPECT_EQ(w[1], 0x01020304u);
    rewind(f);
    uint16_t h[6] = {};
    EXPECT_EQ(fread16(h, 6, f), 5);
    EXPECT_EQ(h[0], 0xdb0f);
    EXPECT_EQ(h[4], 0xaabb);
    fclose(f);

    zti_header_t z;
    // The low byte carries the word index, which lands in the top byte after the swap: word 0
    // turns into 0x00030201 and word 12, the alignment, into 0x0c030201. A word that was skipped
    // or swapped twice would show.
    for (int i = 0; i < ZTI_HEADER_WORDS; i++)
        reinterpret_cast<uint32_t *>(&z)[i] = 0x01020300u + (uint32_t)i;
    swap_zti_header(&z);
    EXPECT_EQ(z.magic, 0x00030201u);
    EXPECT_EQ(z.alignment, 0x0c030201u);
    EXPECT_EQ(sizeof z, (size_t)ZTI_HEADER_SIZE);
}

TEST_F(Zti, TypeTableTexelSizesAndLookup)
{
    // The index into this table is the type word stored in a file, so reordering the entries would
    // change the meaning of existing files. Entry 0 is no usable type, which is why the loops over
    // types begin at 1.
    const int gl[13] = {12, 0x1401, 0x1400, 0x1403, 0x1402, 0x1405, 0x1404, 0x1406,
                        0x8032, 0x8033, 0x8034, 0x8035, 0x8036};
    for (int i = 0; i <= 12; i++)
        EXPECT_EQ(ztif_table[i], gl[i]) << i;
    for (int type = 1; type <= 12; type++) {
        for (int c = 1; c <= 4; c++)
            EXPECT_EQ(compute_texel_size(gl[type], c), texelSize(type, c)) << type << " " << c;
        // A fresh capture for each type ties a stray message to the lookup that caused it.
        NotifyCapture nc;
        EXPECT_EQ(find_in_table(ztif_table, gl[type]), type);
        EXPECT_TRUE(nc.messages().empty());
    }
    EXPECT_EQ(compute_texel_size(0x8466, 3), 0);
    EXPECT_EQ(compute_row_size(3, 7), 21u); // rows are not padded
    // The product is 8589934588, more than 32 bits can hold, so this fails if the row size is
    // computed in int.
    EXPECT_EQ(compute_row_size(4, INT_MAX), 4ull * INT_MAX);

    NotifyCapture nc;
    // An unknown value is not an error for the caller: the lookup warns and falls back to index 1.
    // The writer depends on this, and stores such an image as type 1.
    EXPECT_EQ(find_in_table(ztif_table, 0x8466), 1);
    ASSERT_EQ(nc.messages().size(), 1u);
    EXPECT_EQ(nc.messages()[0].text, "ztTexture::qv_save_zti_image:  find_in_table() could not "
                                     "find 33894 (0x8466) in ztif_table table.\n");
    EXPECT_EQ(nc.messages()[0].severity, ZT_NFY_WARN);
    EXPECT_EQ(nc.messages()[0].errorClass, ZT_NFY_INTERNAL);
}

// The order of components within a texel is reversed, while the bytes inside one component keep
// their order: with 2-byte components 1 2 3 4 5 6 becomes 5 6 3 4 1 2.
TEST_F(Zti, FlipReversesTheComponentsOfEveryTexel)
{
    struct Case {
        int comps, size;
        Bytes in, out;
    } cases[] = {
        {1, 1, {1, 2, 3}, {1, 2, 3}},
        {2, 1, {1, 2, 3, 4}, {2, 1, 4, 3}},
        {3, 1, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {4, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
        {3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {5, 6, 3, 4, 1, 2, 11, 12, 9, 10, 7, 8}},
        {2, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {5, 6, 7, 8, 1, 2, 3, 4, 13, 14, 15, 16, 9, 10, 11, 12}},
    };
    for (const Case &c : cases) {
        Bytes b = c.in;
        // Derived from the byte count, so 12 bytes of 3 components with 2 bytes each are 2 texels.
        // The one-component case has 3 texels and skips the row check below.
        const int texels = (int)b.size() / (c.comps * c.size);
        // The flip works in place and returns the pointer it was given, so the result is read from
        // b afterwards.
        EXPECT_EQ(_qv_flip_components(b.data(), texels, 1, c.comps, c.size), b.data());
        EXPECT_EQ(b, c.out) << c.comps << " components of " << c.size << " bytes";
        // s x t counts every texel: one row of two or two rows of one.
        Bytes rows = c.in;
        if (texels == 2) {
            _qv_flip_components(rows.data(), 1, 2, c.comps, c.size);
            EXPECT_EQ(rows, c.out);
        }
    }
}

// ---- written and read back ----------------------------------------------------

TEST_F(Zti, EveryTypeAndComponentCountRoundTrips)
{
    // Odd widths such as 5 and 3 give rows that are not multiples of 4 bytes for some types, which
    // would expose padding added per row instead of per level. The sizes with r above 1 cover
    // slices, both with and without stored levels.
    struct Size {
        int s, t, r;
        bool mips;
    } sizes[] = {{5, 3, 1, true}, {4, 4, 1, true}, {3, 2, 2, false}, {2, 1, 3, true},
                 {1, 1, 1, true}};
    // One capture spans the whole loop and ignores messages below warning level, so the final
    // check covers each write and read at once.
    NotifyCapture nc(ZT_NFY_WARN);
    unsigned seed = 1;
    for (int type = 1; type <= 12; type++) {
        for (int comps = 1; comps <= 4; comps++) {
            for (const Size &sz : sizes) {
                const std::string what = "type " + std::to_string(type) + ", " +
                                         std::to_string(comps) + " components, " +
                                         std::to_string(sz.s) + "x" + std::to_string(sz.t) +
                                         "x" + std::to_string(sz.r);
                const auto dims = chain(sz.s, sz.t, sz.r);
                // The chain is computed even for a size without mipmaps; then only its first entry
                // is expected in the file and after reading.
                const size_t levels = sz.mips ? dims.size() : 1;
                const size_t texel = (size_t)texelSize(type, comps);
                // Each level in a block of its own, exactly its texels.
                std::vector<unsigned char *> blocks;
                Bytes expected;
                for (size_t l = 0; l < dims.size(); l++) {
                    const size_t n = texel * dims[l][0] * dims[l][1] * dims[l][2];
                    const Bytes b = pattern(n, seed++);
                    // The writer refuses a block that is too small for its texels, so a block of
                    // exactly n bytes tests the limit that must still be accepted.
                    auto *block = static_cast<unsigned char *>(ztMemory::malloc((unsigned)n));
                    memcpy(block, b.data(), n);
                    blocks.push_back(block);
                    // Blocks exist for the whole chain, but only the stored levels enter the
                    // expected data.
                    if (l < levels) {
                        expected.insert(expected.end(), b.begin(), b.end());
                        // Padding is added after each level, not once at the end. A 5 x 3 image of
                        // single bytes grows 15 to 16, then 18 to 20, then 21 to 24, so its file
                        // has 76 bytes.
                        expected.resize(pad4(expected.size()), 0);
                    }
                }
                qvTexFileSource base;
                base.image = blocks[0];
                base.components = comps;
                base.s = sz.s;
                base.t = sz.t;
                base.r = sz.r;
                base.externalType = ztif_table[type];
                const std::string path = dir.path("rt.zti");
                ASSERT_EQ(qvWriteZtiFile(path.c_str(), base, !sz.mips,
                                         [&](int l, qvTexFileSource *out) {
                                             *out = base;
                                             // The level number indexes blocks and dims directly
                                             // because entry 0 of both is the base image.
                                             out->image = blocks[(size_t)l];
                                             out->s = dims[(size_t)l][0];
                                             out->t = dims[(size_t)l][1];
                                             out->r = dims[(size_t)l][2];
                                             return true;
                                         }),
                          1)
                    << what;
                const Bytes file = readFile(path);
                ASSERT_EQ(file.size(), 52 + expected.size()) << what;
                const Words want = {ZTI_MAGIC, 0, 52, (uint32_t)expected.size(),
                                    (uint32_t)sz.s, (uint32_t)sz.t, (uint32_t)sz.r,
                                    (uint32_t)comps, (uint32_t)type, 0, sz.mips ? 1u : 0u, 1, 0};
                // Words are compared one at a time in big-endian order, so a mismatch names the
                // header field and the check does not depend on the host's byte order.
                for (int i = 0; i < ZTI_HEADER_WORDS; i++)
                    EXPECT_EQ(be32(file, 4 * (size_t)i), want[(size_t)i]) << what << " word " << i;
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 52)) << what;

                qvTexFileData d;
                ASSERT_EQ(qvReadZtiFile(path.c_str(), nullptr, &d), 1) << what;
                ASSERT_EQ(d.images.size(), 1u);
                const qvTexFileImage &im = d.images[0];
                EXPECT_EQ(d.externalType, ztif_table[type]);
                EXPECT_EQ(d.mipmapLevels, sz.mips);
                EXPECT_FALSE(d.imageList);
                EXPECT_EQ(im.components, comps);
                EXPECT_EQ(dimsOf(im.s, im.t, im.r), dims[0]) << what;
                ASSERT_EQ(im.levels.size(), levels - 1) << what;
                size_t offset = 0;
                for (size_t l = 0; l < levels; l++) {
                    const size_t n = texel * dims[l][0] * dims[l][1] * dims[l][2];
                    // The reader keeps level 0 in the image itself and the smaller levels in a
                    // vector, so level l is found at levels[l - 1].
                    const void *data = l == 0 ? (const void *)im.image : im.levels[l - 1].image;
                    EXPECT_TRUE(levelIs(data, expected, offset, n)) << what << " level " << l;
                    // The block may be larger than the texels, but must not be smaller, or later
                    // users of the image would read past its end.
                    EXPECT_GE(ztMemory::getSize(data), n);
                    if (l > 0) {
                        const qvTexFileLevel &lv = im.levels[l - 1];
                        EXPECT_EQ(dimsOf(lv.s, lv.t, lv.r), dims[l]) << what;
                    }
                    // The position moves by the padded size although just n bytes were compared,
                    // because the next level starts on a multiple of 4 in the expected data.
                    offset += pad4(n);
                }
                for (unsigned char *b : blocks)
                    ztMemory::free(b);
            }
        }
    }
    // The streamed text is evaluated only when the expectation fails, so messages()[0] is not
    // touched while the list is empty.
    EXPECT_TRUE(nc.messages().empty()) << nc.messages()[0].text;
}

TEST_F(Zti, LevelSizesOfThePartsExamples)
{
    // 4 x 4 with 4 components stores 64, 16 and 4 bytes, already multiples of 4. 2 x 2 with 3
    // components is exactly 12 bytes, and 1 x 3 with 3 components is 9 bytes padded to 12.
    struct Case {
        int s, t, comps;
        bool mips;
        uint32_t dataSize;
    } cases[] = {{4, 4, 4, true, 64 + 16 + 4}, {2, 2, 3, false, 12}, {1, 3, 3, false, 12}};
    for (const Case &c : cases) {
        // The buffer is twice as long as the texels and holds pattern bytes beyond them, so
        // padding copied from the source instead of written as zeros would be noticed.
        Bytes texels = pattern((size_t)c.s * c.t * c.comps * 2, 3);
        qvTexFileSource base;
        base.image = texels.data();
        base.components = c.comps;
        base.s = c.s;
        base.t = c.t;
        const std::string path = dir.path("ex.zti");
        ASSERT_EQ(qvWriteZtiFile(path.c_str(), base, !c.mips,
                                 [&](int l, qvTexFileSource *out) {
                                     *out = base;
                                     // The same buffer serves every level because this test looks
                                     // at sizes, not at level contents. The shifts suffice without
                                     // a lower bound since the one case with levels is square.
                                     out->s = c.s >> l;
                                     out->t = c.t >> l;
                                     return true;
                                 }),
                  1);
        const Bytes file = readFile(path);
        EXPECT_EQ(be32(file, 12), c.dataSize) << c.s << "x" << c.t;
        EXPECT_EQ(file.size(), 52 + c.dataSize);
        // Padding is zeros, never bytes from past the texels.
        const size_t n = (size_t)c.s * c.t * c.comps;
        // Without levels all padding lies at the end of the file, from 52 + n on: bytes 61 to 63
        // for the 1 x 3 case, and none for the 2 x 2 case.
        if (!c.mips) {
            for (size_t i = 52 + n; i < file.size(); i++)
                EXPECT_EQ(file[i], 0) << i;
        }
    }
}

// ---- files made by hand ---------------------------------------------------------

TEST_F(Zti, BigEndianFilesGetTheEndianNoteLittleEndianFilesReadLittleEndian)
{
    // Type 1 has one-byte components, so the same texel bytes are right for both header orders and
    // must come back unchanged.
    const Bytes texels = pattern(2 * 3 * 2, 5); // 2 x 3 texels of 2 bytes
    const Words w = header(2, 3, 1, 2, 1, 12);
    for (bool little : {false, true}) {
        const std::string path = put(little ? "le.zti" : "be.zti", ztiBytes(w, texels, little));
        const Bytes file = readFile(path);
        if (!little) {
            EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0xdb, 0x0f, 0xdb, 0x00}));
        }
        // The capture has no severity limit here because the endian note is a debug message, which
        // a warning-level capture would drop.
        NotifyCapture nc;
        qvTexFileData d;
        ASSERT_EQ(qvReadZtiFile(path.c_str(), nullptr, &d), 1) << little;
        EXPECT_EQ(nc.has("zti file " + path + " : endian flip\n"), !little);
        EXPECT_EQ(nc.messages().size(), little ? 0u : 1u);
        if (!little) {
            EXPECT_EQ(nc.messages()[0].severity, ZT_NFY_DEBUG);
        }
        const qvTexFileImage &im = d.images[0];
        EXPECT_EQ(im.s, 2);
        EXPECT_EQ(im.t, 3);
        EXPECT_EQ(im.components, 2);
        EXPECT_TRUE(levelIs(im.image, texels, 0, texels.size()));
    }
}

TEST_F(Zti, NewerVersionWarnsAndLoads)
{
    Words w = header(1, 1, 1, 4, 1, 4);
    // Version 0 is what the writer produces, so 1 is the smallest number that counts as newer.
    w[kVersion] = 1;
    const std::string path = put("v1.zti", ztiBytes(w, {1, 2, 3, 4}));
    NotifyCapture nc(ZT_NFY_WARN);
    qvTexFileData d;
    EXPECT_EQ(qvReadZtiFile(path.c_str(), nullptr, &d), 1);
    ASSERT_EQ(nc.messages().size(), 2u);
    EXPECT_EQ(nc.messages()[0].text,
              "ztTexture::qv_load_zti_image:  \"" + path + "\" has a newer zti version number.\n");
    EXPECT_EQ(nc.messages()[0].errorClass, ZT_NFY_RESOURCE);
    // The second message carries the class ZT_NFY_MORE, which marks it as a continuation of the
    // warning before it.
    EXPECT_EQ(nc.messages()[1].text, "It may not load correctly.\n");
    EXPECT_EQ(nc.messages()[1].errorClass, ZT_NFY_MORE);
}

TEST_F(Zti, ListsSkipAlignmentOffsetAndUnusedData)
{
    // Three 3 x 1 one-component images with mipmaps (levels 3 + 1 bytes,
    // padded 4 + 4), each with 2 unused bytes (data size 10), aligned to 8:
    // 6 bytes of alignment between images. The data starts at 60.
    Words w = header(3, 1, 1, 1, 1, 10, 1, 3);
    // The offset is counted from the start of the file, so the 8 bytes between the header's end at
    // 52 and byte 60 have to be skipped.
    w[kOffset] = 60;
    w[kAlign] = 8;
    Bytes data(8, 0xee); // 52 .. 60
    std::vector<Bytes> images;
    for (int i = 0; i < 3; i++) {
        // The gap goes between images, not before the first. They start at bytes 60, 76 and 92: 16
        // apart, though 60 is no multiple of 8, so the alignment applies to the distance between
        // images and not to the position in the file.
        if (i > 0)
            data.insert(data.end(), 6, 0xaa);
        const Bytes img = pattern(10, 20 + (unsigned)i);
        images.push_back(img);
        data.insert(data.end(), img.begin(), img.end());
    }
    const std::string path = put("tex.zti", ztiBytes(w, data));
    NotifyCapture nc(ZT_NFY_WARN);
    qvTexFileData d;
    ASSERT_EQ(qvReadZtiFile(path.c_str(), nullptr, &d), 1);
    EXPECT_TRUE(nc.messages().empty());
    EXPECT_TRUE(d.imageList);
    ASSERT_EQ(d.images.size(), 3u);
    for (int i = 0; i < 3; i++) {
        const qvTexFileImage &im = d.images[(size_t)i];
        EXPECT_TRUE(levelIs(im.image, images[(size_t)i], 0, 3)) << i;
        ASSERT_EQ(im.levels.size(), 1u);
        EXPECT_EQ(im.levels[0].s, 1);
        // Level 1 begins at byte 4 of its image, after 3 texel bytes and 1 byte of padding. The 2
        // unused bytes behind it must not shift the next image.
        EXPECT_TRUE(levelIs(im.levels[0].image, images[(size_t)i], 4, 1)) << i;
    }
}

TEST_F(Zti, FlipWordReversesComponentsForEachType)
{
    struct Case {
        int type, comps;
        Bytes texel, flipped; // one texel (host order for packed units)
        // Set for the packed types whose fields differ in width, such as 3-3-2 bits: reversing
        // them would not fit the same layout, so the reader keeps the texels and warns.
        bool warns;
    } cases[] = {
        {1, 3, {1, 2, 3}, {3, 2, 1}, false},
        {2, 4, {1, 2, 3, 4}, {4, 3, 2, 1}, false},
        {3, 2, {1, 2, 3, 4}, {3, 4, 1, 2}, false},
        {4, 3, {1, 2, 3, 4, 5, 6}, {5, 6, 3, 4, 1, 2}, false},
        {7, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 1, 2, 3, 4}, false},
        {9, 4, {0x21, 0x43}, {0x34, 0x12}, false}, // 0x4321 -> 0x1234
        {11, 4, {1, 2, 3, 4}, {4, 3, 2, 1}, false},
        {8, 3, {0x5a}, {0x5a}, true},
        {10, 4, {1, 2}, {1, 2}, true},
        {12, 4, {1, 2, 3, 4}, {1, 2, 3, 4}, true},
    };
    for (const Case &c : cases) {
        // A 3 x 1 x 2 image with one mipmap chain: every texel of every
        // level and slice is flipped.
        const auto dims = chain(3, 1, 2);
        Bytes data, want;
        for (const auto &d : dims) {
            // Seven texels are built in all, 3 * 1 * 2 = 6 for level 0 and 1 for level 1. With
            // 3-byte texels that is 18 bytes padded to 20, then 3 more padded to 24.
            for (int i = 0; i < d[0] * d[1] * d[2]; i++) {
                data.insert(data.end(), c.texel.begin(), c.texel.end());
                want.insert(want.end(), c.flipped.begin(), c.flipped.end());
            }
            data.resize(pad4(data.size()), 0);
            want.resize(pad4(want.size()), 0);
        }
        Words w = header(3, 1, 2, (uint32_t)c.comps, (uint32_t)c.type, (uint32_t)data.size(), 1);
        w[kFlip] = 1;
        const std::string path = put("flip.zti", ztiBytes(w, data));
        NotifyCapture nc(ZT_NFY_WARN);
        qvTexFileData d;
        ASSERT_EQ(qvReadZtiFile(path.c_str(), nullptr, &d), 1) << c.type;
        // The chain has two levels, so a type that cannot be flipped gives two warnings for one
        // file.
        EXPECT_EQ(nc.messages().size(), c.warns ? dims.size() : 0u) << c.type; // once per level
        if (c.warns) {
            EXPECT_EQ(nc.messages()[0].text,
                      "ztTexture::qv_load_zti_image:  \"" + path + "\" texels of type " +
                          std::to_string(c.type) +
                          " cannot have their components reversed; they are loaded as stored.\n");
        }
        const qvTexFileImage &im = d.images[0];
        size_t offset = 0;
        for (size_t l = 0; l < dims.size(); l++) {
            const size_t n = c.texel.size() * dims[l][0] * dims[l][1] * dims[l][2];
            const void *p = l == 0 ? (const void *)im.image : im.levels[l - 1].image;
            EXPECT_TRUE(levelIs(p, want, offset, n)) << "type " << c.type << " level " << l;
            offset += pad4(n);
        }
    }
}

TEST_F(Zti, DamagedFilesAreRefusedWithTheirMessage)
{
    const Words good = header(2, 2, 1, 1, 1, 4);
    const Bytes texels = {1, 2, 3, 4};
    // Changes one word of a valid header, so the expected message can be traced to that word
    // alone.
    auto with = [&](int word, uint32_t v) {
        Words w = good;
        w[(size_t)word] = v;
        return w;
    };
    const std::string L = "ztTexture::qv_load_zti_image:  ";
    // The byte counts in the messages include level padding. A 2 x 2 image with mipmaps needs 4 +
    // 4 = 8 bytes, and a width of 0x7fffffff with height 2 gives 4294967294, reported as
    // 4294967296, which takes more than 32 bits to compute.
    struct Case {
        std::string name;
        Bytes file;
        std::string message; // after the prefix; %s is the path
    } cases[] = {
        {"empty", {}, "\"%s\" is not a .zti file\n"},
        {"three bytes", {0xdb, 0x0f, 0xdb}, "\"%s\" is not a .zti file\n"},
        {"wrong magic", ztiBytes(with(kMagic, 0xdb0fdb01), texels), "\"%s\" is not a .zti file\n"},
        {"rgb magic", Bytes{0x01, 0xda, 0x01, 0x01, 0, 3}, "\"%s\" is not a .zti file\n"},
        {"truncated header", [&] {
             Bytes b = ztiBytes(good, {});
             // Thirty bytes contain the whole magic number but not all 13 words, so the file
             // passes the magic check and must fail while the header is read.
             b.resize(30);
             return b;
         }(),
         "Could not read header for \"%s\"\n"},
        {"type 0", ztiBytes(with(kType, 0), texels), "\"%s\" has bad type 0\n"},
        {"type 13", ztiBytes(with(kType, 13), texels), "\"%s\" has bad type 13\n"},
        {"no components", ztiBytes(with(kComps, 0), texels), "\"%s\" has bad component count 0\n"},
        {"5 components", ztiBytes(with(kComps, 5), texels), "\"%s\" has bad component count 5\n"},
        {"width 0", ztiBytes(with(kS, 0), texels), "\"%s\" has bad size 0 x 2 x 1\n"},
        {"height past int", ztiBytes(with(kT, 0x80000000u), texels),
         "\"%s\" has bad size 2 x 2147483648 x 1\n"},
        {"no images", ztiBytes(with(kCount, 0), texels), "\"%s\" has bad image count 0\n"},
        {"offset in header", ztiBytes(with(kOffset, 8), texels), "\"%s\" has bad data offset 8\n"},
        {"data size short of level 0", ztiBytes(with(kDataSize, 3), texels),
         "\"%s\" data size 3 does not hold its texels (4 bytes)\n"},
        {"mipmaps not stored", ztiBytes(with(kMips, 1), texels),
         "\"%s\" data size 4 does not hold its texels (8 bytes)\n"},
        {"texels past 4 GiB", ztiBytes(with(kS, 0x7fffffff), texels),
         "\"%s\" data size 4 does not hold its texels (4294967296 bytes)\n"},
        {"texels past 2^64", [&] {
             // Three extents of 2^24 with 4-byte components need 2^74 bytes. Wrapped to 64 bits
             // that would be 0 and match the data size of 0, so the reader has to stop at the
             // largest 64-bit value, which the message shows.
             Words w = with(kS, 0x01000000);
             w[kT] = w[kR] = 0x01000000;
             w[kType] = 6;
             w[kDataSize] = 0;
             return ztiBytes(w, texels);
         }(),
         "\"%s\" data size 0 does not hold its texels (18446744073709551615 bytes)\n"},
        {"data past the end", ztiBytes(with(kDataSize, 8), texels),
         "\"%s\" is too short for its 1 images of 8 bytes\n"},
        {"offset past the end", ztiBytes(with(kOffset, 1000), texels),
         "\"%s\" is too short for its 1 images of 4 bytes\n"},
        {"too many images", ztiBytes(with(kCount, 0x7fffffff), texels),
         "\"%s\" is too short for its 2147483647 images of 4 bytes\n"},
        {"two packed images", ztiBytes(with(kCount, 2), [&] {
             // Two images of 4 bytes directly after each other are valid with alignment 0, which
             // shows that a count above 1 is not refused by itself.
             Bytes b = texels;
             b.insert(b.end(), texels.begin(), texels.end());
             return b;
         }()),
         ""}, // the control: loads
    };
    // The file written with this header below holds 8 bytes, enough for both images without a gap,
    // so its refusal comes from the alignment. The value is near 2^32, where a 32-bit position
    // could wrap back into the file.
    Words wa = with(kCount, 2);
    wa[kAlign] = 0xfffffff0u;
    for (const Case &c : cases) {
        const std::string path = put("bad.zti", c.file);
        NotifyCapture nc(ZT_NFY_WARN);
        qvTexFileData d;
        const int got = qvReadZtiFile(path.c_str(), nullptr, &d);
        // An empty message marks a case that must load. It leaves the loop here, before the search
        // for %s, which would find nothing in it.
        if (c.message.empty()) {
            EXPECT_EQ(got, 1) << c.name;
            continue;
        }
        EXPECT_EQ(got, 0) << c.name;
        std::string want = L + c.message;
        want.replace(want.find("%s"), 2, path);
        // Exactly one message is required, so reading has to stop at the first fault instead of
        // reporting further ones that follow from it.
        ASSERT_EQ(nc.messages().size(), 1u) << c.name;
        EXPECT_EQ(nc.messages()[0].text, want) << c.name;
        EXPECT_EQ(nc.messages()[0].severity, ZT_NFY_WARN) << c.name;
        EXPECT_EQ(nc.messages()[0].errorClass, ZT_NFY_RESOURCE) << c.name;
    }
    // The same two images with an alignment that puts the second far past
    // the end.
    const std::string path = put("align.zti", ztiBytes(wa, Bytes(8, 1)));
    NotifyCapture nc(ZT_NFY_WARN);
    qvTexFileData d;
    EXPECT_EQ(qvReadZtiFile(path.c_str(), nullptr, &d), 0);
    EXPECT_TRUE(nc.has(L + "\"" + path + "\" is too short for its 2 images of 4 bytes\n"));
    // A file that cannot be opened.
    nc.clear();
    EXPECT_EQ(qvReadZtiFile(dir.path("none.zti").c_str(), nullptr, &d), 0);
    EXPECT_TRUE(nc.has(L + "Could not open \"" + dir.path("none.zti") + "\" for reading\n"));
}

TEST_F(Zti, AShortStreamFailsWhereItsSizeIsUnknown)
{
    // A pipe has no size to check first: the short read itself fails.
    const Bytes file = ztiBytes(header(4, 4, 1, 1, 1, 16), Bytes(10, 7));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The header promises 16 bytes of texels but 10 follow. The 62 bytes fit into the pipe's
    // buffer, so this write does not block although nobody is reading yet.
    ASSERT_EQ(write(fds[1], file.data(), file.size()), (ssize_t)file.size());
    // The write end has to be closed before reading; otherwise the reader would wait for more data
    // instead of reaching the end.
    close(fds[1]);
    // The reader takes a path and not a descriptor, so the pipe is opened through /proc, which
    // ties this test to Linux. fds[0] must stay open until the read is done, or the path no longer
    // names the pipe.
    const std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
    NotifyCapture nc(ZT_NFY_WARN);
    qvTexFileData d;
    EXPECT_EQ(qvReadZtiFile(path.c_str(), nullptr, &d), 0);
    EXPECT_TRUE(nc.has("ztTexture::qv_load_zti_image:  Could not read image 0 of \"" + path +
                       "\"\n"));
    close(fds[0]);
}

// ---- the writer's choices ---------------------------------------------------------

TEST_F(Zti, WriterStoresLevelsOnlyWhenEveryOneFits)
{
    Bytes l0 = pattern(4 * 4, 1), l1 = pattern(4, 2), l2 = pattern(1, 3);
    qvTexFileSource base;
    base.image = l0.data();
    base.components = 1;
    base.s = base.t = 4;
    // Starts from base and replaces image, size and component count, so type and depth always
    // agree with level 0 and a case differs from it just where intended.
    auto level = [&](int s, const Bytes &b, int comps = 1) {
        qvTexFileSource src = base;
        src.image = b.data();
        src.s = src.t = s;
        src.components = comps;
        return src;
    };
    const std::string W = "zti_store_file:  ";
    struct Case {
        std::string name;
        bool builds;
        std::vector<int> present; // per level 1, 2: 0 missing, 1 right, 2 wrong size, 3 wrong comps
        std::string message;
        // With all levels the data is 16 + 4 + 4 bytes, the last level being 1 byte plus 3 of
        // padding. If one level is missing or wrong, the whole chain is dropped and 16 bytes
        // remain.
        uint32_t mips, dataSize;
    } cases[] = {
        {"all levels", false, {1, 1}, "", 1, 16 + 4 + 4},
        {"builds its own", true, {1, 1}, "", 0, 16},
        {"no levels", false, {0, 0}, "Not able to store levels because of missing level 1.\n", 0, 16},
        {"missing 2", false, {1, 0}, "Not able to store levels because of missing level 2.\n", 0, 16},
        {"wrong size", false, {2, 1}, "Not able to store levels because of bad level size 1.\n", 0, 16},
        {"wrong components", false, {1, 3}, "Not able to store levels because of bad level size 2.\n", 0, 16},
    };
    for (const Case &c : cases) {
        const std::string path = dir.path("w.zti");
        NotifyCapture nc(ZT_NFY_WARN);
        // A level that cannot be used does not make the write fail: the result is still 1, and the
        // loss shows in the header and the warning.
        ASSERT_EQ(qvWriteZtiFile(path.c_str(), base, c.builds,
                                 [&](int l, qvTexFileSource *out) {
                                     // Level 1 is entry 0. A 4 x 4 image has just the levels 2 x 2
                                     // and 1 x 1, so two entries are enough.
                                     const int kind = c.present[(size_t)l - 1];
                                     if (kind == 0)
                                         return false;
                                     *out = level(kind == 2 ? 3 : 4 >> l, l == 1 ? l1 : l2,
                                                  kind == 3 ? 2 : 1);
                                     // Kind 2 offers a size of 3, which is right for neither
                                     // level, and kind 3 offers 2 components where the base has 1.
                                     // Both report "bad level size".
                                     return true;
                                 }),
                  1)
            << c.name;
        const Bytes file = readFile(path);
        EXPECT_EQ(be32(file, 4 * kMips), c.mips) << c.name;
        EXPECT_EQ(be32(file, 4 * kDataSize), c.dataSize) << c.name;
        EXPECT_EQ(file.size(), 52 + c.dataSize) << c.name;
        if (c.message.empty()) {
            EXPECT_TRUE(nc.messages().empty()) << c.name;
        } else {
            ASSERT_EQ(nc.messages().size(), 1u) << c.name;
            EXPECT_EQ(nc.messages()[0].text, W + "\"" + path + "\" " + c.message) << c.name;
            EXPECT_EQ(nc.messages()[0].errorClass, ZT_NFY_PRINTONLY);
        }
    }
}

TEST_F(Zti, WriterRefusesWhatItCannotStore)
{
    // A block too small for its texels, no image, bad components, an
    // unknown external type (stored as bytes), a folder for a file.
    auto *small = static_cast<unsigned char *>(ztMemory::malloc(15));
    // This buffer holds the full 16 bytes, so once it replaces the small block, the later refusals
    // come from the field being changed.
    Bytes texels(16, 9);
    qvTexFileSource base;
    base.image = small;
    base.components = 1;
    base.s = base.t = 4;
    const auto noLevels = [](int, qvTexFileSource *) { return false; };
    const std::string path = dir.path("r.zti");
    NotifyCapture nc(ZT_NFY_WARN);
    EXPECT_EQ(qvWriteZtiFile(path.c_str(), base, true, noLevels), 0);
    EXPECT_TRUE(nc.has("zti_store_file:  \"" + path +
                       "\" image does not hold its 16 bytes of texels.\n"));
    base.image = nullptr;
    EXPECT_EQ(qvWriteZtiFile(path.c_str(), base, true, noLevels), 0);
    base.image = texels.data();
    base.components = 0;
    nc.clear();
    EXPECT_EQ(qvWriteZtiFile(path.c_str(), base, true, noLevels), 0);
    EXPECT_TRUE(nc.has("zti_store_file:  \"" + path +
                       "\" bad texture: 0 components, size 4 x 4.\n"));
    // The component count is restored first, so that the unknown type is the one unusual value in
    // the next write.
    base.components = 1;
    base.externalType = 0x8466;
    nc.clear();
    EXPECT_EQ(qvWriteZtiFile(path.c_str(), base, true, noLevels), 1);
    // The fallback index 1 of find_in_table ends up in the file as its type word.
    EXPECT_EQ(be32(readFile(path), 4 * kType), 1u);
    EXPECT_EQ(nc.messages().size(), 1u); // find_in_table's warning
    nc.clear();
    // An empty name makes the path that of the folder, which cannot be opened for writing.
    EXPECT_EQ(qvWriteZtiFile(dir.path("").c_str(), base, true, noLevels), 0);
    EXPECT_TRUE(nc.has("zti_store_file:  Could not open \"" + dir.path("") + "\" for writing.\n"));
    // The block came from ztMemory::malloc and is still owned by the test, since a refused write
    // does not take it over.
    ztMemory::free(small);
}
