// Damaged files through the fuzz target: each format's files cut (at
// every byte of a binary file's first 128 and of every fifth word after,
// at every line of a text) and those bytes of the binary ones
// overwritten, each loaded within a second under the sanitizers.
#include "loaders/plugins/plugins.h"
#include "loaders/toolkit.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

using namespace plugintest;

namespace {

// The slowest of the inputs through the target, and which it was.
struct Slowest {
    double seconds = 0;
    std::string what;
    void run(const char *ext, const std::string &data, const std::string &what)
    {
        // Processor time: the machine may be busy.
        const std::clock_t start = std::clock();
        pluginFuzzOne(ext, (const uint8_t *)data.data(), data.size());
        const double s = (double)(std::clock() - start) / CLOCKS_PER_SEC;
        if (s > seconds) {
            seconds = s;
            this->what = what;
        }
    }
};

} // namespace

TEST(Damaged, CutsAndOverwrittenBytes)
{
    loadertest::configure();
    zttest::TempDir dir;
    run("/usr/bin/python3 " ZT_FORMATS_ORACLE " " + dir.dir());
    run("/usr/bin/python3 " ZT_DXF_ORACLE " write " + dir.dir());
    const struct {
        const char *file, *ext;
        bool binary;
    } files[] = {{"mesh16.bpoly", "bpoly", true}, {"mesh32.bpoly", "bpoly", true},
                 {"records.kvo", "kvo", true},    {"quads.bin", "bin", true},
                 {"points.poly", "poly", false},  {"strips.lsa", "lsa", false},
                 {"draw.dxf", "dxf", false}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.file);
        const std::string data = slurp(dir.path(f.file));
        ASSERT_GT(data.size(), 100u);
        Slowest slowest;
        for (size_t at = 0; at < data.size(); at++) {
            // Every byte of the headers and of every fifth word after;
            // every line of a text.
            if (f.binary ? at >= 128 && at % 20 >= 4 : data[at] != '\n' && at % 97 != 0)
                continue;
            slowest.run(f.ext, data.substr(0, at), "cut at " + std::to_string(at));
            if (!f.binary)
                continue;
            for (unsigned char b : {0x80, 0xff}) {
                std::string bad = data;
                bad[at] = (char)b;
                slowest.run(f.ext, bad, "byte " + std::to_string(at) + " = " + std::to_string(b));
            }
        }
        EXPECT_LT(slowest.seconds, 1.0) << slowest.what;
    }
}
