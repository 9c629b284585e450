// Colour-cell compression: hand-made cells decode exactly, images
// round-trip within the format's loss, and bad arguments do nothing.
#include <ztColorCell.h>
#include <ztImageCodecHelpers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Bytes = std::vector<unsigned char>;
const int kByte = ZT_CCC_UNSIGNED_BYTE;

// Writes the low byte first by shifting, so the cell bytes are the same whatever the host's byte
// order.
void put32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (unsigned char)(v >> (8 * i));
}

void put16(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

// One cell: index word and ends, then (for 16-byte cells) the alpha ones.
Bytes cell(uint32_t word, unsigned end0, unsigned end1, uint32_t alphaWord = 0,
           unsigned alpha0 = 0, unsigned alpha1 = 0, bool withAlpha = false)
{
    // One- and three-channel cells take 8 bytes; two- and four-channel cells append a second
    // 8-byte half, laid out the same way, for alpha.
    Bytes c(withAlpha ? 16 : 8, 0);
    put32(&c[0], word);
    put16(&c[4], end0);
    put16(&c[6], end1);
    if (withAlpha) {
        put32(&c[8], alphaWord);
        put16(&c[12], alpha0);
        put16(&c[14], alpha1);
    }
    return c;
}

// Drops the low bits of each channel and packs red on top: (200, 100, 50) becomes 25, 25, 6, which
// is 0xCB26.
unsigned pack565(int r, int g, int b) { return (unsigned)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

// These give the 8-bit value expected after a trip through 5 or 6 bits. The top bits are repeated
// in the freed low bits, so 255 stays 255 and 0 stays 0; expand5(200) is 200 | 6 = 206 and
// expand6(100) is 100 | 1 = 101.
int expand5(int v) { return (v >> 3 << 3) | (v >> 5); }
int expand6(int v) { return (v >> 2 << 2) | (v >> 6); }

Bytes decode(const Bytes &cells, int w, int h, int channels, unsigned char fill = 0xEE)
{
    // The fill value marks texels the decoder never writes, which lets a test tell an untouched
    // texel from one decoded to zero.
    Bytes out((size_t)w * h * channels, fill);
    EXPECT_EQ(fromCCC(cells.data(), w, h, channels, kByte, out.data()), 0);
    return out;
}

Bytes encode(const Bytes &image, int w, int h, int channels)
{
    // The buffer is exactly as large as ccc_datasize reports, so the tests that call this also
    // rely on that size matching what toCCC writes.
    Bytes cells(ccc_datasize(w, h, channels), 0);
    EXPECT_EQ(toCCC(image.data(), w, h, channels, kByte, cells.data()), 0);
    return cells;
}

} // namespace

TEST(ColorCellDecode, PaletteSpreadsBetweenTheEndsWithItsOwnConstants)
{
    // Even thirds between 0 and 255 would be 85 and 170; the expected 84 and 171 pin the decoder's
    // own weights. Swapping the ends must mirror the palette, and equal ends must give one flat
    // value. In the last case the low bytes are 0x34 = 52 and 0x07 = 7, which step down by 15.
    const struct {
        unsigned e0, e1;
        int p[4];
    } cases[] = {
        {0, 255, {0, 84, 171, 255}},
        {255, 0, {255, 171, 84, 0}},
        {10, 20, {10, 13, 17, 20}},
        {100, 100, {100, 100, 100, 100}},
        {0x1234, 0xff07, {52, 37, 22, 7}}, // only the low bytes count
    };
    for (const auto &c : cases) {
        // 0x1B1B1B1B: every row of the cell holds indices 0, 1, 2, 3.
        const Bytes out = decode(cell(0x1B1B1B1B, c.e0, c.e1), 4, 4, 1);
        for (int k = 0; k < 16; k++)
            EXPECT_EQ(out[k], c.p[k % 4]) << c.e0 << "-" << c.e1 << " texel " << k;
    }
    // Texel 0 takes the top two bits, texel 15 the lowest two.
    const Bytes out = decode(cell(3u << 30 | 1u, 0, 255), 4, 4, 1);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[15], 84);
    for (int k = 1; k < 15; k++)
        EXPECT_EQ(out[k], 0) << k;
}

TEST(ColorCellDecode, ColourEndsExpandFrom565)
{
    // End 0 pure red (31, 0, 0); end 1 (16, 32, 31), which expands to
    // (132, 130, 255).
    const Bytes out = decode(cell(0x1B1B1B1B, 0xF800, 0x841F), 4, 4, 3);
    // Red falls by 41 a step, from 255 to 132. Blue shows that blending works on the expanded
    // 8-bit ends: 84 and 171 are not values that 5 bits can expand to.
    const int want[4][3] = {{255, 0, 0}, {214, 43, 84}, {173, 87, 171}, {132, 130, 255}};
    for (int k = 0; k < 16; k++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(out[k * 3 + c], want[k % 4][c]) << "texel " << k << " channel " << c;
}

TEST(ColorCellDecode, AlphaComesFromItsOwnHalfOfTheCell)
{
    // Colour or luminance all index 3; alpha 10, 13, 17, 20 along each row.
    const Bytes two = decode(cell(0xFFFFFFFF, 0, 200, 0x1B1B1B1B, 10, 20, true), 4, 4, 2);
    // 0x07E0 has all six green bits set and nothing else, so index 3 must decode to (0, 255, 0).
    // Alpha uses a different index pattern from the colour half, so mixing up the two halves would
    // fail.
    const Bytes four =
        decode(cell(0xFFFFFFFF, 0, 0x07E0, 0x1B1B1B1B, 10, 20, true), 4, 4, 4);
    const int alpha[4] = {10, 13, 17, 20};
    for (int k = 0; k < 16; k++) {
        EXPECT_EQ(two[k * 2], 200) << k;
        EXPECT_EQ(two[k * 2 + 1], alpha[k % 4]) << k;
        EXPECT_EQ(four[k * 4 + 0], 0) << k;
        EXPECT_EQ(four[k * 4 + 1], 255) << k;
        EXPECT_EQ(four[k * 4 + 2], 0) << k;
        EXPECT_EQ(four[k * 4 + 3], alpha[k % 4]) << k;
    }
}

TEST(ColorCellDecode, CellsTileTheImageAndPartialCellsAreLeftAlone)
{
    // 10 x 6: two whole cells across, one down; x >= 8 and y >= 4 untouched.
    Bytes cells = cell(0, 50, 0);
    // The first cell picks end 0 (50) everywhere and the second picks end 1 (90), so swapped cells
    // or swapped ends would be noticed.
    const Bytes second = cell(0xFFFFFFFF, 0, 90);
    cells.insert(cells.end(), second.begin(), second.end());
    const Bytes out = decode(cells, 10, 6, 1);
    for (int y = 0; y < 6; y++) {
        for (int x = 0; x < 10; x++) {
            const int want = y >= 4 || x >= 8 ? 0xEE : x < 4 ? 50 : 90;
            // Rows are 10 texels apart in the output although only 8 are decoded, so this also
            // checks that the decoder steps by the full image width.
            EXPECT_EQ(out[y * 10 + x], want) << x << "," << y;
        }
    }
}

TEST(ColorCellEncode, FlatCellsKeepTheirColour)
{
    // The unlisted texel entries are zero and unused, since only the first c.channels bytes are
    // copied into the image.
    const struct {
        int channels;
        unsigned char texel[4];
    } cases[] = {
        {1, {0}}, {1, {255}}, {1, {77}},
        {2, {130, 7}},
        {3, {200, 100, 50}}, {3, {0, 0, 0}}, {3, {255, 255, 255}}, {3, {9, 250, 131}},
        {4, {12, 34, 56, 78}},
    };
    for (const auto &c : cases) {
        Bytes image;
        for (int k = 0; k < 16; k++)
            image.insert(image.end(), c.texel, c.texel + c.channels);
        const Bytes cells = encode(image, 4, 4, c.channels);
        const Bytes out = decode(cells, 4, 4, c.channels);
        const bool colour = c.channels >= 3;
        // A flat cell must store the same value in both ends, so any index decodes to the same
        // colour. Luminance is kept as a plain 8-bit value with a zero high byte, while colour is
        // packed to 16 bits.
        const unsigned end = colour ? pack565(c.texel[0], c.texel[1], c.texel[2]) : c.texel[0];
        EXPECT_EQ(cells[4] | cells[5] << 8, (int)end) << c.channels;
        EXPECT_EQ(cells[6] | cells[7] << 8, (int)end) << c.channels;
        for (int k = 0; k < 16; k++) {
            const unsigned char *t = &out[k * c.channels];
            if (colour) {
                EXPECT_EQ(t[0], expand5(c.texel[0])) << k;
                EXPECT_EQ(t[1], expand6(c.texel[1])) << k;
                EXPECT_EQ(t[2], expand5(c.texel[2])) << k;
            } else {
                // Luminance, and alpha below, are stored in full 8 bits and must come back
                // exactly; only colour channels lose their low bits.
                EXPECT_EQ(t[0], c.texel[0]) << k;
            }
            if (c.channels == 2 || c.channels == 4) {
                EXPECT_EQ(t[c.channels - 1], c.texel[c.channels - 1]) << k;
            }
        }
    }
}

TEST(ColorCellEncode, ImagesRoundTripWithinTheFormatsLoss)
{
    // Per cell and channel, a decoded texel lies within a third of the
    // cell's range of that channel (four levels spread over the range)
    // plus the 5-6-5 step and one for truncation; two-value cells come
    // back to within the 5-6-5 step.
    const int w = 16, h = 12;
    for (int channels = 1; channels <= 4; channels++) {
        Bytes image((size_t)w * h * channels);
        // A fixed seed per channel count makes the noise repeat on every run; the unsigned
        // arithmetic wraps by definition.
        uint32_t state = 99u + channels;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                for (int c = 0; c < channels; c++) {
                    state = state * 1664525u + 1013904223u;
                    int v;
                    // These four rows are exactly the cells with cy == 0, which get the tighter
                    // bound below; change the two conditions together. Channel 0 alternates
                    // between 220 and 40, channel 1 between 190 and 90.
                    if (y < 4) // two values per cell in a checker
                        v = ((x ^ y) & 1) ? 40 + 50 * c : 220 - 30 * c;
                    else // gradients with noise
                        v = x * 12 + y * 5 * (c + 1) + (int)(state >> 28) - 8;
                    image[((size_t)y * w + x) * channels + c] = (unsigned char)std::clamp(v, 0, 255);
                }
            }
        }
        const Bytes out = decode(encode(image, w, h, channels), w, h, channels);
        for (int cy = 0; cy < h / 4; cy++) {
            for (int cx = 0; cx < w / 4; cx++) {
                for (int c = 0; c < channels; c++) {
                    int lo = 255, hi = 0;
                    for (int k = 0; k < 16; k++) {
                        // k counts the texels of a cell row by row: k / 4 is the row and k % 4 the
                        // column within it.
                        const int v = image[((size_t)(cy * 4 + k / 4) * w + cx * 4 + k % 4) * channels + c];
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                    const bool colour = channels >= 3 && c < 3;
                    // Green keeps six bits and so moves in steps of 4, red and blue keep five and
                    // move in steps of 8; luminance and alpha are not reduced.
                    const int step = colour ? (c == 1 ? 4 : 8) : 0;
                    // For a range of 60, red may be off by 20 + 8 + 1 = 29 and luminance by 20 + 0
                    // + 1 = 21. In the checker rows both values can be ends of the palette, so the
                    // range adds nothing and red gets 9.
                    const int bound = (cy == 0 ? 0 : (hi - lo) / 3) + step + 1;
                    for (int k = 0; k < 16; k++) {
                        const size_t at = ((size_t)(cy * 4 + k / 4) * w + cx * 4 + k % 4) * channels + c;
                        EXPECT_LE(std::abs(out[at] - image[at]), bound)
                            << channels << " channels, cell " << cx << "," << cy << " channel " << c
                            << " texel " << k;
                    }
                }
            }
        }
    }
}

TEST(ColorCellEncode, PartialCellsAreNotRead)
{
    // 6 x 6 holds one cell; texels outside it change nothing, and the
    // encoder writes exactly one cell into an exactly sized buffer.
    Bytes a(6 * 6 * 3), b;
    for (size_t i = 0; i < a.size(); i++)
        a[i] = (unsigned char)(i * 37);
    b = a;
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++)
            if (x >= 4 || y >= 4)
                b[(y * 6 + x) * 3] ^= 0x5A;
    // The buffers are released with free, passed here as the deleter, so they are freed even when
    // an assertion leaves the test early.
    std::unique_ptr<void, void (*)(void *)> ca(malloc_ccc(6, 6, 3, kByte), free),
        cb(malloc_ccc(6, 6, 3, kByte), free);
    ASSERT_EQ(toCCC(a.data(), 6, 6, 3, kByte, ca.get()), 0);
    ASSERT_EQ(toCCC(b.data(), 6, 6, 3, kByte, cb.get()), 0);
    EXPECT_EQ(memcmp(ca.get(), cb.get(), 8), 0);
}

TEST(ColorCellBuffers, SizesFollowTheCells)
{
    // Whole cells are counted in each direction and multiplied by 8 or 16 bytes: 8 x 8 with four
    // channels is 2 x 2 x 16 = 64. A side under 4, a negative side or an unsupported channel count
    // gives zero.
    const struct {
        int w, h, channels;
        size_t bytes;
    } cases[] = {
        {6, 6, 3, 8}, {8, 8, 4, 64}, {8, 8, 1, 32}, {8, 8, 2, 64}, {3, 9, 4, 0}, {4, 4, 5, 0},
        {-4, 4, 1, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ccc_datasize(c.w, c.h, c.channels), c.bytes) << c.w << "x" << c.h << "x" << c.channels;

    auto *ccc = static_cast<unsigned char *>(malloc_ccc(9, 8, 4, kByte));
    auto *rgb = static_cast<unsigned char *>(malloc_rgb(9, 8, 3, kByte));
    ASSERT_NE(ccc, nullptr);
    ASSERT_NE(rgb, nullptr);
    EXPECT_TRUE(std::all_of(ccc, ccc + 2 * 16, [](unsigned char v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(rgb, rgb + 9 * 8 * 3, [](unsigned char v) { return v == 0; }));
    free(ccc);
    free(rgb);
    // to565 clears the low 3, 2 and 3 bits of the channels but leaves them in their 24-bit places;
    // it does not pack them into 16 bits.
    EXPECT_EQ(to565(0xFFFFFFu), 0xF8FCF8u);
}

TEST(ColorCellErrors, BadTypeOrChannelsDoNothing)
{
    unsigned char image[4 * 4 * 4];
    memset(image, 0x11, sizeof image);
    unsigned char cells[16];
    const struct {
        int type, channels;
        const char *suffix;
    } bad[] = {
        {0x1406, 3, " unrecognized type 0x1406\n"},
        {kByte, 5, " unsupported number of channels 5\n"},
        {kByte, 0, " unsupported number of channels 0\n"},
    };
    for (const auto &b : bad) {
        // Both buffers hold known patterns, so the checks at the end of the loop prove that a
        // rejected call wrote to neither of them.
        memset(cells, 0x22, sizeof cells);
        testing::internal::CaptureStderr();
        EXPECT_EQ(fromCCC(cells, 4, 4, b.channels, b.type, image), -1);
        EXPECT_EQ(toCCC(image, 4, 4, b.channels, b.type, cells), -1);
        EXPECT_EQ(malloc_ccc(4, 4, b.channels, b.type), nullptr);
        EXPECT_EQ(malloc_rgb(4, 4, b.channels, b.type), nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        for (const char *who : {"fromCCC", "toCCC", "malloc_ccc", "malloc_rgb"})
            EXPECT_NE(err.find(std::string(who) + b.suffix), std::string::npos) << err;
        EXPECT_TRUE(std::all_of(image, image + sizeof image, [](unsigned char v) { return v == 0x11; }));
        EXPECT_TRUE(std::all_of(cells, cells + sizeof cells, [](unsigned char v) { return v == 0x22; }));
    }

    testing::internal::CaptureStderr();
    // The size is 2^30 x 2^30 x 4 = 2^62 bytes, far more than can be allocated. The exact number
    // in the message also proves that the product was not cut to 32 bits.
    EXPECT_EQ(malloc_rgb(1 << 30, 1 << 30, 4, kByte), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "malloc_rgb malloc 4611686018427387904 bytes failed\n"),
              std::string::npos);
}

TEST(ColorCellNumerics, JacobiFindsEigenvectorsAndSortsThem)
{
    // A symmetric matrix with eigenvalues 6, 3, 1 in known directions,
    // then a 4 x 4 one checked as A v = lambda v.
    float **a = matrix(3, 3), **v = matrix(3, 3);
    float *d = vector(3);
    ASSERT_TRUE(a && v && d);
    const float m[3][3] = {{2, 1, 1}, {1, 2, 1}, {1, 1, 2}}; // 4, 1, 1
    const float m2[3][3] = {{4, -2, 0}, {-2, 4, 0}, {0, 0, 9}}; // 9, 6, 2
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            a[i][j] = m[i][j];
    int rotations = 0;
    ASSERT_EQ(jacobi(a, 3, d, v, &rotations), 0);
    EXPECT_GT(rotations, 0);
    // eigsrt puts the largest eigenvalue first and moves the columns of v along with it; the
    // checks below depend on that order.
    eigsrt(d, v, 3);
    EXPECT_NEAR(d[0], 4.0f, 1e-5f);
    EXPECT_NEAR(d[1], 1.0f, 1e-5f);
    EXPECT_NEAR(d[2], 1.0f, 1e-5f);
    // Column 0 belongs to eigenvalue 4, along (1, 1, 1). An eigenvector's sign is arbitrary, hence
    // the absolute value. The other two columns share eigenvalue 1 and may be any basis of that
    // plane, so they are not checked.
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(std::fabs(v[i][0]), 1.0f / std::sqrt(3.0f), 1e-5f);

    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            a[i][j] = m2[i][j];
    // The rotation count is optional, and null is passed here to cover that.
    ASSERT_EQ(jacobi(a, 3, d, v, nullptr), 0);
    eigsrt(d, v, 3);
    EXPECT_NEAR(d[0], 9.0f, 1e-5f);
    EXPECT_NEAR(d[1], 6.0f, 1e-5f);
    EXPECT_NEAR(d[2], 2.0f, 1e-5f);
    // Eigenvalue 9 lies along the third axis and 6 along (1, -1, 0), so the first two entries of
    // column 1 must be opposite.
    EXPECT_NEAR(std::fabs(v[2][0]), 1.0f, 1e-5f);
    EXPECT_NEAR(v[0][1], -v[1][1], 1e-5f);
    free_matrix(a);
    free_matrix(v);
    free_vector(d);

    const float m4[4][4] = {{4, 1, -2, 2}, {1, 2, 0, 1}, {-2, 0, 3, -2}, {2, 1, -2, -1}};
    float **b = matrix(4, 4), **w = matrix(4, 4);
    float *e = vector(4);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            b[i][j] = m4[i][j];
    ASSERT_EQ(jacobi(b, 4, e, w, nullptr), 0);
    eigsrt(e, w, 4);
    for (int k = 0; k < 4; k++) {
        if (k > 0) {
            EXPECT_GE(e[k - 1], e[k]);
        }
        for (int i = 0; i < 4; i++) {
            float av = 0;
            // The product is taken from m4 rather than b, so the check does not depend on what
            // jacobi leaves in its input matrix.
            for (int j = 0; j < 4; j++)
                av += m4[i][j] * w[j][k];
            EXPECT_NEAR(av, e[k] * w[i][k], 1e-4f) << "vector " << k << " row " << i;
        }
    }
    free_matrix(b);
    free_matrix(w);
    free_vector(e);
}

TEST(ColorCellNumerics, RotationProjectsOntoTheAxisAndBack)
{
    // Only the projection on the axis is kept, and only (L, 0, 0) goes
    // back: forward must measure along the axis and back must lay L along
    // it.
    const float axes[][3] = {{0.6f, 0.0f, 0.8f}, {0.0f, 1.0f, 0.0f}, {0.48f, 0.6f, 0.64f},
                             {-0.36f, 0.8f, 0.48f}};
    for (const auto &axis : axes) {
        float fwd[3][3], back[3][3];
        // A sign of -1 builds the rotation that takes the axis onto x, and +1 the one that takes x
        // back onto the axis.
        findrot(axis, fwd, -1.0f);
        findrot(axis, back, 1.0f);
        // A point along the axis, one across it, and the sum of both.
        const float across[3] = {axis[1], -axis[0], 0.0f};
        float points[16][3] = {};
        for (int i = 0; i < 3; i++) {
            points[0][i] = 2.5f * axis[i];
            points[1][i] = across[i];
            points[2][i] = -axis[i] + across[i];
        }
        DoRotate(points, fwd);
        EXPECT_NEAR(points[0][0], 2.5f, 1e-5f) << axis[0];
        EXPECT_NEAR(points[1][0], 0.0f, 1e-5f) << axis[0];
        EXPECT_NEAR(points[2][0], -1.0f, 1e-5f) << axis[0];
        // The comparison is exact because DoRotate must leave true zeros in y and z, not small
        // rounding remainders.
        EXPECT_EQ(points[0][1], 0.0f);
        EXPECT_EQ(points[0][2], 0.0f);
        // Points multiply the matrix as row vectors, so (L, 0, 0) turns into L times row 0, and
        // that row must be the axis itself.
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(back[0][j], axis[j], 1e-5f) << axis[0] << " " << j;
    }
}
