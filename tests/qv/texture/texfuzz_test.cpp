// The texture file readers' fuzz targets over their seed files, as an
// ordinary test: every seed loads, and the target runs over the seed,
// every cut of it and every header byte changed.
#include "imagetest.h"
#include "texture/texfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace imgtest;

extern "C" int ztiFuzzOne(const uint8_t *data, size_t size);
extern "C" int iccFuzzOne(const uint8_t *data, size_t size);
extern "C" int rgbtexFuzzOne(const uint8_t *data, size_t size);

namespace {

using Reader = int (*)(const char *, void *, qvTexFileData *);
using Target = int (*)(const uint8_t *, size_t);

void runOverSeeds(const std::string &folder, Reader reader, Target target)
{
    std::vector<std::string> seeds;
    for (const auto &entry : std::filesystem::directory_iterator(ZT_TEST_DATA_DIR "/" + folder))
        seeds.push_back(entry.path().string());
    ASSERT_FALSE(seeds.empty()) << folder;
    for (const std::string &seed : seeds) {
        {
            qvTexFileData d;
            EXPECT_EQ(reader(seed.c_str(), nullptr, &d), 1) << seed;
        }
        Bytes b = readFile(seed);
        EXPECT_EQ(target(b.data(), b.size()), 0) << seed;
        for (size_t n = 0; n < b.size(); n += 3)
            target(b.data(), n);
        for (size_t i = 0; i < std::min<size_t>(b.size(), 64); i++) {
            for (unsigned char flip : {0x01, 0x80, 0xff}) {
                b[i] ^= flip;
                target(b.data(), b.size());
                b[i] ^= flip;
            }
        }
    }
}

} // namespace

TEST(TexFileFuzzTargets, RunOverTheirSeeds)
{
    runOverSeeds("zti-seeds", qvReadZtiFile, ztiFuzzOne);
    runOverSeeds("icc-seeds", qvReadIccFile, iccFuzzOne);
    runOverSeeds("rgbimage-seeds", qvReadRGBFile, rgbtexFuzzOne);
}
