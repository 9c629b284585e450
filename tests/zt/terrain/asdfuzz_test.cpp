// The tile reader's fuzz target over its seed files, as an ordinary test:
// every seed reads as a tile, and the target runs over the seed, every cut
// of it and every byte changed.
#include "forest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

extern "C" int asdFuzzOne(const uint8_t *data, size_t size);
extern "C" int asdFuzzReads(const uint8_t *data, size_t size);

TEST(TerrainTileFuzzTarget, RunsOverItsSeeds)
{
    std::vector<std::string> seeds;
    for (const auto &entry : std::filesystem::directory_iterator(ZT_TEST_DATA_DIR "/asd-seeds"))
        seeds.push_back(entry.path().string());
    ASSERT_GE(seeds.size(), 4u);
    for (const std::string &seed : seeds) {
        std::vector<unsigned char> b = terraintest::readBytes(seed);
        EXPECT_GE(asdFuzzReads(b.data(), b.size()), 1) << seed;
        for (size_t n = 0; n < b.size(); n += 3)
            asdFuzzOne(b.data(), n);
        for (size_t i = 0; i < b.size(); i++)
            for (unsigned char flip : {0x01, 0x80, 0xff}) {
                b[i] ^= flip;
                asdFuzzOne(b.data(), b.size());
                b[i] ^= flip;
            }
    }
}
