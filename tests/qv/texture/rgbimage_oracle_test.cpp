// The run-length RGB image library against other tools on the machine:
// files that ImageMagick and the Python imaging library write are read
// pixel for pixel, and files this library writes are read back by them.
// Fixtures are made at test time in a scratch folder.
#include "imagetest.h"

#include <ztRGBImage.h>

#include <gtest/gtest.h>

#include <memory>

using namespace imgtest;

namespace {

// Reads a file with this library and compares it with the raw pixels;
// rows of the file run from the bottom of the picture up.
void expectReadsAs(const std::string &path, const Raw &raw, unsigned wantType,
                   const std::string &what)
{
    ImageErrors errors;
    image_t *image = iopen(path.c_str(), "r", 0, 0, 0, 0, 0);
    ASSERT_NE(image, nullptr) << what;
    std::unique_ptr<image_t, int (*)(image_t *)> closer(image, iclose);
    EXPECT_EQ(image->type, wantType) << what;
    ASSERT_EQ(image->xsize, raw.w) << what;
    ASSERT_EQ(image->ysize, raw.h) << what;
    ASSERT_EQ(image->zsize, raw.c) << what;
    std::vector<uint16_t> row(raw.w);
    size_t wrong = 0;
    for (unsigned z = 0; z < raw.c; z++) {
        for (unsigned y = 0; y < raw.h; y++) {
            ASSERT_EQ(getrow(image, row.data(), y, z), (int)raw.w) << what;
            for (unsigned x = 0; x < raw.w; x++)
                wrong += row[x] != raw.at(x, raw.h - 1 - y, z);
        }
    }
    EXPECT_EQ(wrong, 0u) << what;
    EXPECT_EQ(iclose(closer.release()), 0);
    EXPECT_TRUE(errors.messages().empty()) << what << ": " << errors.messages()[0];
}

class RGBImageOracle : public ToolTest {};

struct Layout {
    unsigned bpc;
    bool rle;
};

} // namespace

TEST_F(RGBImageOracle, ReadsWhatImageMagickWrites)
{
    eachImageMagickFile(10, expectReadsAs);
}

TEST_F(RGBImageOracle, ReadsWhatPythonImagingWrites)
{
    eachPythonImagingFile(40, expectReadsAs);
}

TEST_F(RGBImageOracle, OtherToolsReadWhatItWrites)
{
    const Layout layouts[] = {{1, true}, {1, false}, {2, true}, {2, false}};
    unsigned seed = 70;
    for (const Layout &l : layouts) {
        for (unsigned c : {1u, 3u, 4u}) {
            for (unsigned w : {3u, 131u}) {
                const Raw raw = makeRaw(w, 5, c, l.bpc, seed++);
                const std::string ours = dir.path("ours.img"), back = dir.path("back.raw");
                writeOurs(ours, raw, l.rle ? IMG_RLE(l.bpc) : IMG_VERBATIM(l.bpc));
                const std::string what = std::string(l.rle ? "run-length " : "verbatim ") +
                                         std::to_string(8 * l.bpc) + "-bit, " +
                                         std::to_string(c) + " channels, width " +
                                         std::to_string(w);

                const std::string cmd = kConvert + " " + ours + " -depth " +
                                        std::to_string(8 * l.bpc) + " -endian MSB " +
                                        imMap(c) + ":" + back;
                ASSERT_EQ(run(cmd), 0) << cmd;
                EXPECT_EQ(readFile(back), raw.bytes()) << "ImageMagick, " << what;

                // The imaging library keeps 8 bits per channel; a 16-bit
                // one-channel image stays 16-bit.
                std::string mode;
                ASSERT_EQ(run(kPython + " read " + ours + " " + back, &mode), 0) << what;
                const Bytes got = readFile(back);
                if (l.bpc == 1 || mode.rfind("I;16", 0) == 0) {
                    EXPECT_EQ(got, raw.bytes()) << "imaging library (" << mode << "), " << what;
                } else {
                    Raw high = raw;
                    for (uint16_t &s : high.v)
                        s >>= 8;
                    high.bpc = 1;
                    EXPECT_EQ(rawFromBytes(got, w, 5, c, 1).v, high.v)
                        << "imaging library (" << mode << "), " << what;
                }
            }
        }
    }
}
