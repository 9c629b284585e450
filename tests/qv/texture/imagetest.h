// Shared helpers of the image-file tests: a scratch folder, the image
// library's error messages, whole-file I/O and running other tools.
#ifndef ZT_TESTS_QV_TEXTURE_IMAGETEST_H
#define ZT_TESTS_QV_TEXTURE_IMAGETEST_H

#include <ztRGBImage.h>

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace imgtest {

using Bytes = std::vector<unsigned char>;

using TempDir = zttest::TempDir;

// Installs a handler that records the image library's messages, and
// restores the default when it goes.
class ImageErrors {
public:
    ImageErrors();
    ~ImageErrors();
    const std::vector<std::string> &messages() const;
    bool has(const std::string &text) const;
    void clear();
};

Bytes readFile(const std::string &path);
void writeFile(const std::string &path, const Bytes &data);

// Runs a shell command; answers its exit status and fills `out` with what
// it printed on standard output.
int run(const std::string &command, std::string *out = nullptr);

// Deterministic test pixels: noise with runs of equal values mixed in, so
// that run-length files hold both kinds of runs.
std::vector<uint16_t> testPixels(size_t count, unsigned seed, unsigned maxValue);

// ---- other tools on the machine -------------------------------------------

extern const std::string kConvert;  // ImageMagick
extern const std::string kIdentify;
extern const std::string kPython;   // the imaging library's helper script

// ImageMagick's raw pixel map and image type for a channel count (the type
// keeps it from storing fewer channels when the pixels allow it), and the
// imaging library's mode.
const char *imMap(unsigned channels);
const char *imType(unsigned channels);
const char *pilMode(unsigned channels);

// Pixels as the other tools exchange them: top row first, channels
// interleaved, 16-bit values big-endian.
struct Raw {
    unsigned w, h, c, bpc;
    std::vector<uint16_t> v; // (row from top, x, channel)

    uint16_t at(unsigned x, unsigned yFromTop, unsigned z) const
    {
        return v[((size_t)yFromTop * w + x) * c + z];
    }
    Bytes bytes() const;
};

Raw makeRaw(unsigned w, unsigned h, unsigned c, unsigned bpc, unsigned seed);
Raw rawFromBytes(const Bytes &b, unsigned w, unsigned h, unsigned c, unsigned bpc);

// Writes the raw pixels with the run-length image library.
void writeOurs(const std::string &path, const Raw &raw, unsigned type);

// A test that runs the other tools: a scratch folder and each tool's name
// for the run-length image format, asked of the tool with a file the
// library wrote (that is the name to write with).
class ToolTest : public testing::Test {
protected:
    void SetUp() override;

    // Each file is checked against the pixels it was written from, the
    // library's storage type it should have and the command that wrote it.
    using FileCheck = std::function<void(const std::string &path, const Raw &raw,
                                         unsigned type, const std::string &command)>;
    // Files ImageMagick writes: 8-bit run-length and verbatim, 16-bit
    // verbatim; 1, 3 and 4 channels; 5 rows of 7 or 131 pixels.
    void eachImageMagickFile(unsigned seed, const FileCheck &check);
    // Files the imaging library writes: 8-bit verbatim; 1, 3 and 4
    // channels; 4 rows of 1, 9 or 131 pixels.
    void eachPythonImagingFile(unsigned seed, const FileCheck &check);

    TempDir dir;
    std::string imFormat, pilFormat;
};

// A test with a scratch folder that holds the files it makes.
class ScratchFiles : public testing::Test {
protected:
    // Writes the bytes to a file of that name; answers its path.
    std::string put(const std::string &name, const Bytes &bytes);

    TempDir dir;
};

} // namespace imgtest

#endif
