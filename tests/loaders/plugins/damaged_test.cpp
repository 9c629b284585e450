// Damaged files through the fuzz target: every cut of each format's
// files (at every byte of the binary ones, every line of the text ones)
// and every byte of the binary ones overwritten, each loaded within a
// second under the sanitizers.
#include "loaders/plugins/plugins.h"
#include "loaders/toolkit.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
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
        const auto start = std::chrono::steady_clock::now();
        pluginFuzzOne(ext, (const uint8_t *)data.data(), data.size());
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
        for (size_t cut = 0; cut < data.size(); cut++)
            if (f.binary || data[cut] == '\n' || cut % 97 == 0)
                slowest.run(f.ext, data.substr(0, cut), "cut at " + std::to_string(cut));
        if (f.binary)
            for (size_t at = 0; at < data.size(); at++)
                for (unsigned char b : {0x00, 0x7f, 0x80, 0xff}) {
                    std::string bad = data;
                    bad[at] = (char)b;
                    slowest.run(f.ext, bad, "byte " + std::to_string(at) + " = " + std::to_string(b));
                }
        EXPECT_LT(slowest.seconds, 1.0) << slowest.what;
    }
}
