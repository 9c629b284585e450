// The run-length RGB image library on its own: header layout, the
// run-length coder, row and sequential transfer, byte order, and damaged
// files.
#include "imagetest.h"

#include <ztRGBImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

using namespace imgtest;

namespace {

// The caller must know that at + 1 lies inside b, as the index is not checked.
uint16_t be16(const Bytes &b, size_t at) { return (uint16_t)(b[at] << 8 | b[at + 1]); }

uint32_t be32(const Bytes &b, size_t at)
{
    // Widened before the shift: a first byte of 0x80 or more would not fit a signed int when moved
    // up by 24.
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 |
           b[at + 3];
}

void setBe16(Bytes &b, size_t at, unsigned v)
{
    b[at] = (unsigned char)(v >> 8);
    b[at + 1] = (unsigned char)v;
}

void setBe32(Bytes &b, size_t at, uint32_t v)
{
    // The shift runs 24, 16, 8, 0, so 0x01020304 is stored as 01 02 03 04.
    for (int i = 0; i < 4; i++)
        b[at + i] = (unsigned char)(v >> (24 - 8 * i));
}

// Writes xs x ys x zs values (channel-major, then row, then x) with putrow.
void writeImage(const std::string &path, unsigned type, unsigned xs, unsigned ys,
                unsigned zs, const std::vector<uint16_t> &pixels)
{
    // Asks for three dimensions whatever the sizes are; the library lowers the count itself when
    // there is one channel or one row.
    image_t *image = iopen(path.c_str(), "w", type, 3, xs, ys, zs);
    ASSERT_NE(image, nullptr);
    for (unsigned z = 0; z < zs; z++)
        for (unsigned y = 0; y < ys; y++)
            ASSERT_EQ(putrow(image, &pixels[((size_t)z * ys + y) * xs], y, z), (int)xs);
    ASSERT_EQ(iclose(image), 0);
}

// Reads every row of an image; answers false when a row fails.
bool readImage(const std::string &path, std::vector<uint16_t> *pixels,
               image_t *header = nullptr)
{
    image_t *image = iopen(path.c_str(), "r", 0, 0, 0, 0, 0);
    if (image == nullptr)
        return false;
    // The copy outlives the image, which is closed before returning, so callers look at plain
    // fields such as type, min and max.
    if (header != nullptr)
        *header = *image;
    pixels->assign((size_t)image->xsize * image->ysize * image->zsize, 0);
    // A failed row stops both loops but still reaches iclose, so the image is released either way.
    // The rows after it stay zero.
    bool ok = true;
    for (unsigned z = 0; z < image->zsize && ok; z++)
        for (unsigned y = 0; y < image->ysize && ok; y++)
            ok = getrow(image, &(*pixels)[((size_t)z * image->ysize + y) * image->xsize],
                        y, z) == (int)image->xsize;
    iclose(image);
    return ok;
}

} // namespace

TEST(RGBImageHeader, WrittenBigEndianFieldByField)
{
    TempDir dir;
    ImageErrors errors;
    const std::string path = dir.path("h.img");
    const std::vector<uint16_t> pixels = testPixels(5 * 4 * 3, 1, 200);
    image_t *image = iopen(path.c_str(), "w", IMG_RLE(1), 3, 5, 4, 3);
    ASSERT_NE(image, nullptr);
    // The name and the colormap value are set after opening and before any row; they are expected
    // at offsets 24 and 104 once the image is closed.
    isetname(image, "a name");
    isetcolormap(image, 0x01020304);
    for (unsigned z = 0; z < 3; z++)
        for (unsigned y = 0; y < 4; y++)
            ASSERT_EQ(putrow(image, &pixels[(z * 4 + y) * 5], y, z), 5);
    ASSERT_EQ(iclose(image), 0);

    const Bytes b = readFile(path);
    // A 512-byte header, then two tables of 12 rows x 4 bytes, 608 bytes in all. Checked with
    // ASSERT because the lines below index into these bytes.
    ASSERT_GE(b.size(), 512u + 8 * 12);
    // The magic 474 is 0x01DA, high byte first.
    EXPECT_EQ(b[0], 0x01);
    EXPECT_EQ(b[1], 0xDA);
    // The high byte chooses run-length storage, the low byte is the number of bytes per value.
    EXPECT_EQ(be16(b, 2), 0x0101);
    EXPECT_EQ(be16(b, 4), 3);
    EXPECT_EQ(be16(b, 6), 5);
    EXPECT_EQ(be16(b, 8), 4);
    EXPECT_EQ(be16(b, 10), 3);
    // The minimum and maximum come from the values put, so they can be known only after the rows
    // have been written.
    EXPECT_EQ(be32(b, 12), *std::min_element(pixels.begin(), pixels.end()));
    EXPECT_EQ(be32(b, 16), *std::max_element(pixels.begin(), pixels.end()));
    // Counts the bytes of abandoned rows, none here because each row was put once.
    EXPECT_EQ(be32(b, 20), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&b[24])), "a name");
    EXPECT_EQ(be32(b, 104), 0x01020304u);
    for (size_t i = 108; i < 512; i++)
        ASSERT_EQ(b[i], 0) << "byte " << i;
    // Rows follow the tables in the order they were put.
    uint32_t expectedStart = 512 + 8 * 12;
    // Row starts are at 512 and row lengths 48 bytes later, both in file order. The first row must
    // start at 608 and each following one where the previous ends, so a gap or an overlap fails
    // here.
    for (unsigned r = 0; r < 12; r++) {
        EXPECT_EQ(be32(b, 512 + 4 * r), expectedStart) << "row " << r;
        expectedStart += be32(b, 512 + 48 + 4 * r);
    }
    // The last row must also end exactly at the end of the file.
    EXPECT_EQ(expectedStart, b.size());
    EXPECT_TRUE(errors.messages().empty());
}

TEST(RGBImageHeader, DimFollowsTheSizesAndEmptyImageKeepsMinMax)
{
    // The sizes go in as dim, rows and channels, and the want fields are what the header must
    // hold. For {1, 7, 9} the dim of 1 wins and both sizes become 1; for {3, 4, 1} the single
    // channel lowers dim to 2.
    struct Case {
        unsigned dim, ys, zs;
        unsigned wantDim, wantY, wantZ;
    } cases[] = {
        {3, 4, 1, 2, 4, 1},  // one channel: two dimensions
        {3, 1, 1, 1, 1, 1},  // one row: one dimension
        {1, 7, 9, 1, 1, 1},  // sizes beyond dim are not taken
        {2, 6, 9, 2, 6, 1},
        {3, 6, 2, 3, 6, 2},
    };
    TempDir dir;
    for (const Case &c : cases) {
        const std::string path = dir.path("d.img");
        image_t *image = iopen(path.c_str(), "w", IMG_VERBATIM(1), c.dim, 8, c.ys, c.zs);
        ASSERT_NE(image, nullptr);
        // Closed without a single row, so what is in the file comes from opening and closing
        // alone.
        ASSERT_EQ(iclose(image), 0);
        const Bytes b = readFile(path);
        // Verbatim files have no row tables, so just the 152 bytes of header fields are written,
        // without padding up to 512.
        ASSERT_EQ(b.size(), 152u);
        EXPECT_EQ(be16(b, 4), c.wantDim) << c.dim << " " << c.ys << " " << c.zs;
        EXPECT_EQ(be16(b, 8), c.wantY);
        EXPECT_EQ(be16(b, 10), c.wantZ);
        // The untouched starting values: the minimum begins above any 16-bit value and the maximum
        // at 0, so the first value put would replace them.
        EXPECT_EQ(be32(b, 12), 10000000u);
        EXPECT_EQ(be32(b, 16), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&b[24])), "no name");
    }
}

TEST(RGBImageCoder, CompactsIntoLiteralAndRepeatRuns)
{
    // A coded row is a series of runs closed by a 0. A plain count is followed by one value to
    // repeat; a count with 0x80 set is followed by that many literal values. A row that ends in
    // different values closes with runs of one, so {1, 2, 3} becomes 0x81 1, 1 2, 1 3, 0 and not a
    // literal run of three.
    struct Case {
        const char *what;
        std::vector<uint16_t> in;
        std::vector<unsigned> out;
    } cases[] = {
        {"one value", {9}, {1, 9, 0}},
        {"two equal", {9, 9}, {2, 9, 0}},
        {"two different", {9, 8}, {1, 9, 1, 8, 0}},
        {"three different", {1, 2, 3}, {0x81, 1, 1, 2, 1, 3, 0}},
        {"run then literal", {5, 5, 5, 1, 2, 3, 4}, {3, 5, 0x82, 1, 2, 1, 3, 1, 4, 0}},
        {"literal then run", {1, 2, 7, 7, 7, 7}, {0x82, 1, 2, 4, 7, 0}},
    };
    for (const Case &c : cases) {
        unsigned char out[64];
        // The 2 and the 1 are the bytes per element of input and output. The last argument is the
        // room in the output, counted in elements, and the result counts the closing 0 too.
        const int n = img_rle_compact(c.in.data(), 2, out, 1, (int)c.in.size(), sizeof out);
        ASSERT_EQ(n, (int)c.out.size()) << c.what;
        for (size_t i = 0; i < c.out.size(); i++)
            EXPECT_EQ(out[i], c.out[i]) << c.what << " element " << i;
    }

    // 300 equal values: runs of 126, 126 and 48; 300 distinct ones: literal
    // runs of at most 126.
    std::vector<uint16_t> same(300, 0x1234), distinct(300);
    // Neighbours always differ, by 7, so no repeat run can form before the end of the row.
    for (size_t i = 0; i < distinct.size(); i++)
        distinct[i] = (uint16_t)(i * 7);
    uint16_t out16[400];
    // Three count and value pairs plus the closing 0 make 7 elements.
    ASSERT_EQ(img_rle_compact(same.data(), 2, out16, 2, 300, 400), 7);
    const uint16_t expected[] = {126, 0x1234, 126, 0x1234, 48, 0x1234, 0};
    EXPECT_EQ(0, memcmp(out16, expected, sizeof expected));
    // The first 298 values go out as literals of 126, 126 and 46. Each count word is followed by
    // its values, which puts the counts at 0, 127 and 254.
    const int n = img_rle_compact(distinct.data(), 2, out16, 2, 300, 400);
    EXPECT_EQ(out16[0], 0x80 | 126);
    EXPECT_EQ(out16[127], 0x80 | 126);
    EXPECT_EQ(out16[254], 0x80 | 46);
    // Three count words, 298 literal values, two pairs for the last two values and the closing 0:
    // 306 elements, within the 400 of out16.
    EXPECT_EQ(n, 3 + 298 + 2 + 2 + 1); // two repeat runs of one end the row
}

TEST(RGBImageCoder, ExpandStopsAtTheRowAndRefusesRunsPastIt)
{
    ImageErrors errors;
    uint16_t out[4];
    // Two 7s and the literals 1 and 2 fill the row of 4. The 99 after the closing 0 must not be
    // taken as a run.
    const unsigned char good[] = {2, 7, 0x82, 1, 2, 0, 99};
    ASSERT_EQ(img_rle_expand(good, 1, out, 2, sizeof good, 4), 4);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], 2);

    // The row holds 4 values. Runs of 5 overrun it at once, while 3 + 2 = 5 does so only on the
    // second run, so the room left has to be tracked across runs. The two cases that end early
    // check the bounds of the input instead.
    const struct {
        const char *what;
        std::vector<unsigned char> in;
    } bad[] = {
        {"repeat past the row", {5, 7, 0}},
        {"literal past the row", {0x85, 1, 2, 3, 4, 5, 0}},
        {"literal cut off by the input", {0x83, 1, 2}},
        {"repeat without its value", {2}},
        {"runs adding up past the row", {3, 1, 2, 1, 0}},
    };
    for (const auto &c : bad) {
        // The expander is told the row has 4 values; the elements behind it show whether it wrote
        // further.
        uint16_t guarded[6] = {0, 0, 0, 0, 0xbeef, 0xbeef};
        EXPECT_EQ(img_rle_expand(c.in.data(), 1, guarded, 2, c.in.size(), 4), -1) << c.what;
        EXPECT_EQ(guarded[4], 0xbeef) << c.what;
    }
    EXPECT_EQ(img_rle_expand(good, 3, out, 2, sizeof good, 4), -1);
    EXPECT_TRUE(errors.has("rle_expand: bad bpp: 3 2\n"));
    // The two report failure differently: expand gives -1, compact gives 0, which no coded row can
    // have because its closing 0 counts as an element.
    EXPECT_EQ(img_rle_compact(out, 2, out, 4, 4, 8), 0);
    EXPECT_TRUE(errors.has("rle_compact: bad bpp: 2 4\n"));
}

TEST(RGBImageRows, EveryStorageRoundTrips)
{
    // Widths 1-3 hold 16-bit run-length rows whose runs outgrow the
    // classic row buffer; 131 needs more than one literal run.
    TempDir dir;
    ImageErrors errors;
    for (unsigned type : {IMG_RLE(1), IMG_RLE(2), IMG_VERBATIM(1), IMG_VERBATIM(2)}) {
        for (unsigned xs : {1u, 2u, 3u, 7u, 131u}) {
            const unsigned ys = 3, zs = 4;
            // One-byte storage can return only values up to 255 unchanged, so larger ones would
            // fail the comparison for no useful reason.
            const unsigned maxValue = IMG_BPP(type) == 1 ? 255 : 65535;
            const auto pixels = testPixels((size_t)xs * ys * zs, xs + type, maxValue);
            const std::string path = dir.path("r.img");
            writeImage(path, type, xs, ys, zs, pixels);
            std::vector<uint16_t> back;
            image_t header;
            ASSERT_TRUE(readImage(path, &back, &header)) << std::hex << type << " " << xs;
            EXPECT_EQ(back, pixels) << std::hex << type << std::dec << " width " << xs;
            EXPECT_EQ(header.type, type);
            // The minimum and maximum must survive the trip through the file's header, not just be
            // right in the writer.
            EXPECT_EQ(header.min, *std::min_element(pixels.begin(), pixels.end()));
            EXPECT_EQ(header.max, *std::max_element(pixels.begin(), pixels.end()));
        }
    }
    EXPECT_TRUE(errors.messages().empty());
}

TEST(RGBImageRows, RewrittenRowLeavesItsFirstCopyAsWaste)
{
    TempDir dir;
    const std::string path = dir.path("w.img");
    image_t *image = iopen(path.c_str(), "w", IMG_RLE(1), 2, 4, 2, 1);
    ASSERT_NE(image, nullptr);
    // The coded lengths matter below: first takes 8 bytes, and other takes 6 (0x82 5 5, 2 6, 0),
    // since a leading pair is kept as literals.
    const uint16_t first[] = {1, 2, 3, 4}, second[] = {9, 9, 9, 9}, other[] = {5, 5, 6, 6};
    ASSERT_EQ(putrow(image, first, 0, 0), 4);
    ASSERT_EQ(putrow(image, other, 1, 0), 4);
    // Putting row 0 again appends the new copy and points the row table at it. The first copy
    // stays in the file and is counted as waste.
    ASSERT_EQ(putrow(image, second, 0, 0), 4);
    ASSERT_EQ(iclose(image), 0);

    const Bytes b = readFile(path);
    const uint32_t firstLength = 8; // 0x82 1 2, 1 3, 1 4, 0
    EXPECT_EQ(be32(b, 20), firstLength);
    EXPECT_EQ(b[512 + 16], 0x82); // first copy still where it was written
    // Two tables of 2 rows x 4 bytes put the data at 528, so the second copy starts at 528 + 8 + 6
    // = 542.
    EXPECT_EQ(be32(b, 512), 512u + 16 + firstLength + 6); // after the other row
    std::vector<uint16_t> back;
    ASSERT_TRUE(readImage(path, &back));
    EXPECT_EQ(back, (std::vector<uint16_t>{9, 9, 9, 9, 5, 5, 6, 6}));
}

TEST(RGBImageRows, WrongDirectionAndBadArgumentsFail)
{
    TempDir dir;
    ImageErrors errors;
    const std::string path = dir.path("m.img");
    image_t *image = iopen(path.c_str(), "w", IMG_VERBATIM(1), 2, 3, 2, 1);
    ASSERT_NE(image, nullptr);
    uint16_t row[3] = {1, 2, 3};
    // The image is open for writing, so reading a row fails with a result alone.
    EXPECT_EQ(getrow(image, row, 0, 0), -1);
    EXPECT_TRUE(errors.messages().empty()); // no message for the wrong direction
    // Rows run from 0 to 1 here. The refused row leaves the image usable: both real rows are put
    // and the close succeeds afterwards.
    EXPECT_EQ(putrow(image, row, 2, 0), -1);
    EXPECT_TRUE(errors.has("img_seek: row number out of range\n"));
    ASSERT_EQ(putrow(image, row, 0, 0), 3);
    ASSERT_EQ(putrow(image, row, 1, 0), 3);
    ASSERT_EQ(iclose(image), 0);

    image = iopen(path.c_str(), "r", 0, 0, 0, 0, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(putrow(image, row, 0, 0), -1);
    ASSERT_EQ(iclose(image), 0);

    errors.clear();
    EXPECT_EQ(iopen(path.c_str(), "r+", 0, 0, 0, 0, 0), nullptr);
    EXPECT_TRUE(errors.has("iopen: read/write mode not supported\n"));
    EXPECT_EQ(iopen(dir.path("none.img").c_str(), "r", 0, 0, 0, 0, 0), nullptr);
    // The one message is still that of the "r+" attempt above, which is why the list was cleared
    // before it.
    EXPECT_EQ(errors.messages().size(), 1u); // a missing file says nothing
    const std::string unwritable = dir.path("no/such/dir.img");
    EXPECT_EQ(iopen(unwritable.c_str(), "w", IMG_RLE(1), 2, 4, 4, 1), nullptr);
    EXPECT_TRUE(errors.has("iopen: can't open output file " + unwritable + "\n"));
    // The header stores each size in 16 bits, so 70000 cannot be written and the open is refused.
    EXPECT_EQ(iopen(dir.path("big.img").c_str(), "w", IMG_RLE(1), 3, 70000, 2, 3), nullptr);
    EXPECT_TRUE(errors.has("iopen: image size 70000x2x3 too large\n"));
}

TEST(RGBImageRows, ByteOrderOfTheFileIsFoundFromTheMagic)
{
    // A 16-bit run-length file and a 16-bit verbatim file written with
    // little-endian words throughout.
    TempDir dir;
    ImageErrors errors;
    for (bool rle : {true, false}) {
        Bytes b(512, 0);
        // These helpers store the low byte first, the reverse of setBe16 and setBe32.
        auto le16 = [&](size_t at, unsigned v) {
            b[at] = (unsigned char)v;
            b[at + 1] = (unsigned char)(v >> 8);
        };
        auto le32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; i++)
                b[at + i] = (unsigned char)(v >> (8 * i));
        };
        le16(0, 474);
        // Two bytes per value in both layouts; the high byte alone tells run-length from verbatim.
        le16(2, rle ? 0x0102 : 0x0002);
        le16(4, 2);
        le16(6, 3);
        le16(8, 2);
        le16(10, 1);
        if (rle) {
            // Two tables of 2 rows x 4 bytes bring the data to 528. The rows are appended, so the
            // vector must have this size before the first push_back.
            b.resize(512 + 16);
            const std::vector<unsigned> row0 = {3, 0x1234, 0}, row1 = {0x83, 1, 0x8000, 0xfffe, 0};
            // Starts and lengths are in bytes, not in 16-bit words: row 0 has 3 words and takes 6
            // bytes, so row 1 starts at 534, and its 5 words take 10.
            le32(512, 528);
            le32(516, 528 + 6);
            le32(520, 6);
            le32(524, 10);
            for (unsigned v : row0) {
                b.push_back((unsigned char)v);
                b.push_back((unsigned char)(v >> 8));
            }
            for (unsigned v : row1) {
                b.push_back((unsigned char)v);
                b.push_back((unsigned char)(v >> 8));
            }
        } else {
            // The same six pixels with no tables, directly after the header; both layouts must
            // read back as the same image.
            for (unsigned v : {0x1234, 0x1234, 0x1234, 1, 0x8000, 0xfffe}) {
                b.push_back((unsigned char)v);
                b.push_back((unsigned char)(v >> 8));
            }
        }
        const std::string path = dir.path("le.img");
        writeFile(path, b);
        std::vector<uint16_t> back;
        image_t header;
        ASSERT_TRUE(readImage(path, &back, &header)) << rle;
        EXPECT_EQ(back, (std::vector<uint16_t>{0x1234, 0x1234, 0x1234, 1, 0x8000, 0xfffe}));
        // The magic reads as 474 without swapping, so dorev stays 0 and the words are taken as
        // they are.
        EXPECT_EQ(header.magic, 474);
        EXPECT_EQ(header.dorev, 0); // little-endian like this machine
    }
    EXPECT_TRUE(errors.messages().empty());
}

TEST(RGBImageSequential, PixelsGoOutAndComeBackInOrder)
{
    TempDir dir;
    ImageErrors errors;
    const std::string path = dir.path("s.img");
    const unsigned xs = 3, ys = 2, zs = 2;
    image_t *image = iopen(path.c_str(), "w", IMG_RLE(1), 3, xs, ys, zs);
    ASSERT_NE(image, nullptr);
    // x moves fastest, then the row, then the channel: 12 values from 10 to 21.
    for (unsigned v = 0; v < xs * ys * zs; v++)
        ASSERT_EQ(putpix(image, 10 + v), (int)(10 + v));
    // The refused pixel must not spoil the image, which still closes without error.
    EXPECT_EQ(putpix(image, 99), -1); // past the last row
    ASSERT_EQ(iclose(image), 0);

    image = iopen(path.c_str(), "r", 0, 0, 0, 0, 0);
    ASSERT_NE(image, nullptr);
    for (unsigned v = 0; v < xs * ys * zs; v++)
        ASSERT_EQ(getpix(image), (int)(10 + v)) << v; // the last row too
    // The flag is set once the last pixel has been handed out; that pixel itself was still
    // returned normally.
    EXPECT_TRUE(image->flags & IMG_EOF);
    EXPECT_EQ(getpix(image), -1);
    // Running off the end leaves z on the last channel rather than one past it.
    EXPECT_EQ(image->z, zs - 1);
    ASSERT_EQ(iclose(image), 0);

    // A partly filled row is written by iflush (the rest as zeros).
    image = iopen(path.c_str(), "w", IMG_VERBATIM(1), 2, 4, 2, 1);
    ASSERT_NE(image, nullptr);
    // Two of the four pixels of row 0. The flush writes the row as 7 8 0 0 and moves on, so the 5
    // put next lands at the start of row 1.
    putpix(image, 7);
    putpix(image, 8);
    ASSERT_EQ(iflush(image), 0);
    putpix(image, 5);
    ASSERT_EQ(iclose(image), 0); // flushes the second row
    std::vector<uint16_t> back;
    ASSERT_TRUE(readImage(path, &back));
    EXPECT_EQ(back, (std::vector<uint16_t>{7, 8, 0, 0, 5, 0, 0, 0}));
    EXPECT_TRUE(errors.messages().empty());
}

TEST(RGBImageFile, FailedTransferForcesTheNextSeek)
{
    // After a short read the remembered offset is unknown, so a seek to
    // offset 0 is performed rather than taken as already done.
    TempDir dir;
    const std::string path = dir.path("o.img");
    // Verbatim rows of 4 bytes start at 512, so the file ends at 520.
    writeImage(path, IMG_VERBATIM(1), 4, 2, 1, std::vector<uint16_t>(8, 1));
    image_t *image = iopen(path.c_str(), "r", 0, 0, 0, 0, 0);
    ASSERT_NE(image, nullptr);
    char scratch[64];
    // The second row starts at 516, so 4 bytes are left and the request for 64 must come up short.
    ASSERT_EQ(img_optseek(image, 516), 516);
    EXPECT_LT(img_read(image, scratch, sizeof scratch), (long)sizeof scratch);
    ASSERT_EQ(img_optseek(image, 0), 0);
    // Asks the system for the real position, because the result of img_optseek alone would look
    // the same if the seek had been skipped.
    EXPECT_EQ(lseek(image->file, 0, SEEK_CUR), 0);
    ASSERT_EQ(iclose(image), 0);
}

// ---- damaged files -------------------------------------------------------

namespace {

// A valid 3-channel, 5 x 4 run-length file to damage.
Bytes validRle(TempDir &dir)
{
    // With 12 rows the starts are at 512, the lengths at 560 and the coded rows from 608 on. The
    // offsets in the damage table rely on this layout.
    const std::string path = dir.path("valid.img");
    writeImage(path, IMG_RLE(1), 5, 4, 3, testPixels(60, 3, 255));
    return readFile(path);
}

Bytes validVerbatim(TempDir &dir)
{
    // 60 values of two bytes after the header make 632 bytes, with no tables. Losing one byte
    // therefore reaches into the last row.
    const std::string path = dir.path("validv.img");
    writeImage(path, IMG_VERBATIM(2), 5, 4, 3, testPixels(60, 4, 65535));
    return readFile(path);
}

struct Damage {
    const char *what;
    bool verbatim;
    // Edits a private copy of the valid file in place. The table's lambdas capture nothing, so
    // they convert to this plain pointer.
    void (*damage)(Bytes &);
    const char *message; // the message the damage must give
    // True when iopen itself must refuse the file; otherwise it opens and the damage shows when
    // rows are read.
    bool openFails;
};

// Never lengthens the file, even if n lies past its end.
void truncateTo(Bytes &b, size_t n) { b.resize(std::min(b.size(), n)); }

// Cuts at 512 + 20 and 512 + 60 fall inside the start table and the length table. The start at 512
// + 4 * 5 belongs to row 5 and the length at 512 + 48 + 4 * 2 to row 2. be32(b, 512) is where row
// 0 begins, so its first count becomes 127 repeats (0x7f) or 127 literals (0xff) in a row of 5.
// The magic bytes 12 34 are reported as 3412, as a little-endian machine reads them.
const Damage damages[] = {
    {"empty file", false, [](Bytes &b) { b.clear(); }, "iopen: error on read of image header\n", true},
    {"header cut short", false, [](Bytes &b) { truncateTo(b, 151); },
     "iopen: error on read of image header\n", true},
    {"bad magic", false, [](Bytes &b) { b[0] = 0x12; b[1] = 0x34; },
     "iopen: bad magic in image file 3412\n", true},
    {"row start table cut short", false, [](Bytes &b) { truncateTo(b, 512 + 20); },
     "iopen: error on read of rowstart\n", true},
    {"row length table cut short", false, [](Bytes &b) { truncateTo(b, 512 + 60); },
     "iopen: error on read of rowsize\n", true},
    {"tables larger than the file", false,
     [](Bytes &b) { setBe16(b, 8, 65535); setBe16(b, 10, 65535); },
     "iopen: error on read of rowstart\n", true},
    {"row data cut short", false, [](Bytes &b) { truncateTo(b, b.size() - 3); },
     "getrow: error on read of row\n", false},
    {"row start past the end", false, [](Bytes &b) { setBe32(b, 512 + 4 * 5, 0xfffffff0u); },
     "getrow: error on read of row\n", false},
    {"row length past the buffer", false, [](Bytes &b) { setBe32(b, 512 + 48 + 4 * 2, 0x7fffffffu); },
     "getrow: run-length row of 2147483647 bytes too long\n", false},
    {"negative row length", false, [](Bytes &b) { setBe32(b, 512 + 48 + 4 * 2, 0x80000000u); },
     "getrow: run-length row of -2147483648 bytes too long\n", false},
    {"repeat run past the row", false, [](Bytes &b) { b[be32(b, 512)] = 0x7f; },
     "getrow: bad run-length row\n", false},
    {"literal run past the row", false, [](Bytes &b) { b[be32(b, 512)] = 0xff; },
     "getrow: bad run-length row\n", false},
    {"no channels", false, [](Bytes &b) { setBe16(b, 10, 0); },
     "img_seek: row number out of range\n", false},
    {"weird storage", false, [](Bytes &b) { b[2] = 0x02; }, "getrow: weird image type\n", false},
    {"weird bytes per value", false, [](Bytes &b) { b[3] = 0x03; }, "getrow: weird bpp\n", false},
    {"weird dim", false, [](Bytes &b) { setBe16(b, 4, 7); }, "img_seek: weird dim\n", false},
    {"huge verbatim image", true,
     [](Bytes &b) { setBe16(b, 6, 65535); setBe16(b, 8, 65535); setBe16(b, 10, 65535); },
     "getrow: error on read of row\n", false},
    {"verbatim data cut short", true, [](Bytes &b) { truncateTo(b, b.size() - 1); },
     "getrow: error on read of row\n", false},
};

} // namespace

TEST(RGBImageDamaged, EachDamageFailsCleanly)
{
    TempDir dir;
    ImageErrors errors;
    const Bytes rle = validRle(dir), verbatim = validVerbatim(dir);
    for (const Damage &d : damages) {
        // A fresh copy each time, so one damage never adds to another.
        Bytes b = d.verbatim ? verbatim : rle;
        d.damage(b);
        const std::string path = dir.path("bad.img");
        writeFile(path, b);
        // Without this, a message left by an earlier damage could satisfy the check at the end of
        // the loop.
        errors.clear();
        image_t *image = iopen(path.c_str(), "r", 0, 0, 0, 0, 0);
        if (d.openFails) {
            EXPECT_EQ(image, nullptr) << d.what;
            if (image != nullptr)
                iclose(image);
        } else {
            ASSERT_NE(image, nullptr) << d.what;
            // Read every row (the first few of a huge image); the buffer is
            // exactly one row, so the sanitizers see any overrun.
            std::vector<uint16_t> row(image->xsize);
            bool failed = false;
            const unsigned ys = std::min<unsigned>(image->ysize, 8);
            // An image with no channels still gets one pass, since it is the attempt to read a row
            // that must give its message. The caps of 8 rows and 4 channels keep the 65535 x 65535
            // x 65535 case short.
            const unsigned zs = std::min<unsigned>(std::max<unsigned>(image->zsize, 1), 4);
            for (unsigned z = 0; z < zs; z++)
                for (unsigned y = 0; y < ys; y++)
                    failed |= getrow(image, row.data(), y, z) != (int)image->xsize;
            // At least one row must fail, not each one: damage to a single row leaves the others
            // readable, and reading goes on after a failure.
            EXPECT_TRUE(failed || image->ysize == 0) << d.what;
            // Failed reads must not keep the image from closing properly.
            EXPECT_EQ(iclose(image), 0) << d.what;
        }
        // Other messages may be present as well, because several rows can fail. The first one is
        // printed to help when the wanted text is absent.
        EXPECT_TRUE(errors.has(d.message)) << d.what << ": wanted " << d.message
                                           << (errors.messages().empty() ? "(nothing)"
                                                                         : errors.messages()[0]);
    }
}

TEST(RGBImageDamaged, WithoutAHandlerTheProcessEnds)
{
    TempDir dir;
    const std::string path = dir.path("magic.img");
    // Longer than the header, so the open gets as far as the magic instead of failing on a short
    // read.
    writeFile(path, Bytes(600, 0x55));
    // The open runs in a child process, which must exit with status 1 and print the message. It
    // depends on the default handler being in place, which is why ImageErrors puts it back when it
    // goes.
    EXPECT_EXIT(iopen(path.c_str(), "r", 0, 0, 0, 0, 0), testing::ExitedWithCode(1),
                "iopen: bad magic in image file 5555");
}

// ---- the fuzz target over its seeds --------------------------------------

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

TEST(RGBImageFuzzTarget, SeedsAreValidImagesAndTheTargetRunsOverThem)
{
    std::vector<std::string> seeds;
    for (const auto &entry : std::filesystem::directory_iterator(ZT_TEST_DATA_DIR "/rgbimage-seeds"))
        seeds.push_back(entry.path().string());
    // With no seeds the loop below would pass without testing anything.
    ASSERT_FALSE(seeds.empty());
    for (const std::string &seed : seeds) {
        {
            // Lives in its own block so that its handler is gone before the fuzz target installs a
            // silent one.
            ImageErrors errors;
            std::vector<uint16_t> pixels;
            EXPECT_TRUE(readImage(seed, &pixels)) << seed;
            EXPECT_TRUE(errors.messages().empty()) << seed;
        }
        // The seed is passed on as bytes, because the target builds its own in-memory file from
        // them.
        const Bytes b = readFile(seed);
        EXPECT_EQ(LLVMFuzzerTestOneInput(b.data(), b.size()), 0);
        // Every prefix too: each cut is a truncated file.
        for (size_t n = 0; n < b.size(); n += 7)
            LLVMFuzzerTestOneInput(b.data(), n);
    }
    // The target leaves its silent handler installed; putting the default back keeps later tests
    // from losing their messages.
    i_seterror(nullptr);
}
