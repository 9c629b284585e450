// Colour-cell texture files (.icc): what each format loads, cells that
// decode to what the encoder was given, and damaged files.
#include "imagetest.h"
#include "support/notifycapture.h"
#include "texture/texfiles.h"

#include <qvInit.h>
#include <ztColorCell.h>
#include <ztNotify.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace imgtest;
using zttest::NotifyCapture;

namespace {

// The declared dataSize is written as given and never compared with data.size(), so a caller can
// build a header that contradicts what follows it. The four words take 16 bytes, and the cells
// start right after them.
Bytes iccBytes(uint32_t w, uint32_t h, uint32_t format, uint32_t dataSize, const Bytes &data)
{
    const uint32_t head[4] = {w, h, format, dataSize};
    Bytes b(sizeof head + data.size());
    memcpy(b.data(), head, sizeof head); // host order
    std::copy(data.begin(), data.end(), b.begin() + sizeof head);
    return b;
}

class Icc : public ScratchFiles {
protected:
    // Runs before each test of the fixture, so a single test can be run alone and still finds the
    // library initialised.
    void SetUp() override { qvInit(); }
};

} // namespace

TEST_F(Icc, EachFormatLoadsItsComponentsAndCells)
{
    // Only whole 4 x 4 cells count towards the bytes: 5 x 5 holds one cell of 8 bytes, 8 x 4 in
    // 0x8467 two cells of 16, and 12 x 4 in 0x846a three of 8. The odd sizes check that s and t
    // keep the header's values even though the edge pixels have no cell.
    struct Case {
        uint32_t format, w, h;
        int comps;
        uint32_t bytes; // cells x cell size
    } cases[] = {
        {0x8466, 5, 5, 3, 8},    {0x8467, 8, 4, 4, 32},   {0x8468, 4, 8, 1, 16},
        {0x8469, 7, 7, 1, 8},    {0x846a, 12, 4, 1, 24},  {0x846b, 4, 4, 2, 16},
    };
    for (const Case &c : cases) {
        // The fill depends on the format as well as the position, so cells left from another case
        // or read from a shifted offset would not compare equal.
        Bytes data(c.bytes);
        for (size_t i = 0; i < data.size(); i++)
            data[i] = (unsigned char)(i * 37 + c.format);
        const std::string path = put("t.icc", iccBytes(c.w, c.h, c.format, c.bytes, data));
        NotifyCapture nc(ZT_NFY_WARN);
        qvTexFileData d;
        ASSERT_EQ(qvReadIccFile(path.c_str(), nullptr, &d), 1) << std::hex << c.format;
        EXPECT_TRUE(nc.messages().empty());
        ASSERT_EQ(d.images.size(), 1u);
        const qvTexFileImage &im = d.images[0];
        EXPECT_EQ(im.components, c.comps);
        EXPECT_EQ(im.s, (int)c.w);
        EXPECT_EQ(im.t, (int)c.h);
        EXPECT_EQ(im.r, 1);
        EXPECT_EQ(d.internalFormat, (int)c.format);
        EXPECT_EQ(d.externalFormat, (int)c.format);
        EXPECT_EQ(d.externalType, 0x1403);
        // The allocation must be exactly the cells, with nothing added for the partial ones; the
        // memcmp below also reads this many bytes.
        EXPECT_EQ(ztMemory::getSize(im.image), c.bytes);
        EXPECT_EQ(memcmp(im.image, data.data(), c.bytes), 0);
    }
}

TEST_F(Icc, CellsDecodeToWhatTheEncoderWasGiven)
{
    // A 3-channel image of flat 4 x 4 cells of full and empty channels
    // (colours 5-6-5 keeps exactly) survives the codec, through a file.
    const int w = 8, h = 8;
    // Each cell has one empty channel: the top left cell is (0, ff, ff), the one to its right (ff,
    // ff, 0), the one below it (ff, 0, ff). A swap of channels or of neighbouring cells therefore
    // shows.
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++)
                rgb[((size_t)y * w + x) * 3 + c] = ((x / 4 + 2 * (y / 4) + c) % 3) ? 0xff : 0;
    void *cells = malloc_ccc(w, h, 3, ZT_CCC_UNSIGNED_BYTE);
    ASSERT_EQ(toCCC(rgb.data(), w, h, 3, ZT_CCC_UNSIGNED_BYTE, cells), 0);
    const size_t n = ccc_datasize(w, h, 3);
    const std::string path = put("t.icc", iccBytes(w, h, 0x8466, (uint32_t)n,
                                          Bytes((unsigned char *)cells, (unsigned char *)cells + n)));
    // The file already has its own copy of the cells, so the decoding below works on what the
    // reader loaded and not on the encoder's buffer.
    free(cells);
    qvTexFileData d;
    ASSERT_EQ(qvReadIccFile(path.c_str(), nullptr, &d), 1);
    std::vector<unsigned char> back((size_t)w * h * 3);
    ASSERT_EQ(fromCCC(d.images[0].image, w, h, 3, ZT_CCC_UNSIGNED_BYTE, back.data()), 0);
    EXPECT_EQ(back, rgb);
}

TEST_F(Icc, DamagedFilesAreRefusedWithTheirMessage)
{
    const std::string L = "ztTexture::qv_load_icc_image: ";
    // The size cases differ in which number is wrong. "size lies" needs 8 bytes but declares 16,
    // "cells lie" needs 4 cells x 16 = 64 but declares 16, and "data cut short" declares the right
    // 16 with 15 present. A width of 3 gives 3 / 4 = 0 cells. The huge case needs close to 2^62
    // bytes, so the size has to be worked out in more than 32 bits to be seen as a mismatch.
    struct Case {
        std::string name;
        Bytes file;
        std::string message; // %s is the path
    } cases[] = {
        {"short header", Bytes(12, 0), "Could not read header for \"%s\"\n"},
        {"unsupported 0x8461", iccBytes(4, 4, 0x8461, 8, Bytes(8)), "\"%s\" unsupported format: 0x8461\n"},
        {"unsupported 0x8465", iccBytes(4, 4, 0x8465, 8, Bytes(8)), "\"%s\" unsupported format: 0x8465\n"},
        {"invalid 0x8470", iccBytes(4, 4, 0x8470, 8, Bytes(8)), "\"%s\" has invalid format: 0x8470\n"},
        {"invalid 0x845f", iccBytes(4, 4, 0x845f, 8, Bytes(8)), "\"%s\" has invalid format: 0x845f\n"},
        {"size lies", iccBytes(4, 4, 0x8466, 16, Bytes(16)), "size/format mismatch. Bad image :%s"},
        {"cells lie", iccBytes(8, 8, 0x8467, 16, Bytes(16)), "size/format mismatch. Bad image :%s"},
        {"data cut short", iccBytes(8, 4, 0x8466, 16, Bytes(15)), "Error reading image data :%s"},
        {"no whole cell", iccBytes(3, 8, 0x8466, 0, {}), "\"%s\" has bad size 3 x 8\n"},
        {"width past int", iccBytes(0x80000000u, 4, 0x8466, 0, {}),
         "\"%s\" has bad size 2147483648 x 4\n"},
        {"huge cells", iccBytes(0x7ffffffc, 0x7ffffffc, 0x8467, 0xfffffff0u, Bytes(64)),
         "size/format mismatch. Bad image :%s"},
    };
    for (const Case &c : cases) {
        const std::string path = put("t.icc", c.file);
        NotifyCapture nc(ZT_NFY_WARN);
        qvTexFileData d;
        EXPECT_EQ(qvReadIccFile(path.c_str(), nullptr, &d), 0) << c.name;
        std::string want = L + c.message;
        // Every message in the table holds exactly one %s; without it find would give npos and
        // replace would throw.
        want.replace(want.find("%s"), 2, path);
        // Exactly one message: the reader must stop at the first problem, and the indexing below
        // needs an element to look at.
        ASSERT_EQ(nc.messages().size(), 1u) << c.name;
        EXPECT_EQ(nc.messages()[0].text, want) << c.name;
        EXPECT_EQ(nc.messages()[0].severity, ZT_NFY_WARN);
        EXPECT_EQ(nc.messages()[0].errorClass, ZT_NFY_RESOURCE);
    }
    NotifyCapture nc(ZT_NFY_WARN);
    qvTexFileData d;
    EXPECT_EQ(qvReadIccFile(dir.path("none.icc").c_str(), nullptr, &d), 0);
    EXPECT_TRUE(nc.has(L + "Could not open \"" + dir.path("none.icc") + "\" for reading\n"));
}
