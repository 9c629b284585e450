// The playback reader's fuzz target over its seed files (written by
// playback_files.py), as an ordinary test: the target runs over each
// seed, every cut of it and every byte changed.
#include "support/tempdir.h"
#include "xtools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int playFuzzOne(const uint8_t *data, size_t size);
extern "C" int playFuzzTaken(const uint8_t *data, size_t size);

TEST(PlaybackFuzzTarget, RunsOverItsSeeds)
{
    zttest::TempDir dir;
    ASSERT_EQ(zttest::run("/usr/bin/python3 " ZT_PLAYBACK_FILES " write " + dir.dir()), "");
    std::vector<std::string> seeds;
    for (const auto &entry : std::filesystem::directory_iterator(dir.dir()))
        seeds.push_back(entry.path().string());
    ASSERT_GE(seeds.size(), 8u);
    for (const std::string &seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
        if (seed.find("every.rec") != std::string::npos) {
            EXPECT_EQ(playFuzzTaken(b.data(), b.size()), 3) << seed;
        }
        for (size_t n = 0; n < b.size(); n += 3)
            playFuzzOne(b.data(), n);
        for (size_t i = 0; i < b.size(); i++)
            for (unsigned char flip : {0x01, 0x80, 0xff}) {
                b[i] ^= flip;
                playFuzzOne(b.data(), b.size());
                b[i] ^= flip;
            }
    }
}
