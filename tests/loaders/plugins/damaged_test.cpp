// Damaged files through the fuzz target: each format's files cut (at
// every byte of a binary file's first 128 and of every fifth word after,
// at every line of a text) and those bytes of the binary ones
// overwritten, each loaded within a second under the sanitizers. Hostile
// files are refused whole with a Warning, within a second and without a
// large allocation.
#include <ztdplugins.h>

#include "loaders/plugins/plugins.h"
#include "loaders/toolkit.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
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

// The process's peak resident size, in KiB.
long peakKiB()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A planar DEM of one profile of 4000 elevations and 1999 profiles of one
// each, spread over its rows: 70 KB that would make a grid of 8 M posts.
std::string sparseDem()
{
    std::string h(1024, ' ');
    auto put = [&h](size_t at, const std::string &field) {
        h.replace(at + 6 - field.size(), field.size(), field);
    };
    put(528, "2");
    put(534, "2");
    h.replace(786 + 21, 3, "0.0");
    h.replace(828, 12, "         1.0");
    h.replace(840, 12, "         1.0");
    put(852, "1");
    put(858, "2000");
    std::string out = h + "1 1 4000 1 0.0 0.0 0.0 0.0 0.0";
    for (int k = 0; k < 4000; k++)
        out += " 7";
    for (int i = 2; i <= 2000; i++)
        out += " 1 " + std::to_string(i) + " 1 1 " + std::to_string(i) + ".0 " +
               std::to_string(i * 2 % 4000) + ".0 0.0 0.0 0.0 7";
    return out;
}

} // namespace

TEST(Damaged, CutsAndOverwrittenBytes)
{
    loadertest::configure();
    zttest::TempDir dir;
    run("/usr/bin/python3 " ZT_FORMATS_ORACLE " " + dir.dir());
    run("/usr/bin/python3 " ZT_DXF_ORACLE " write " + dir.dir());
    std::ofstream(dir.path("sparse.dem")) << sparseDem();
    const struct {
        const char *file, *ext;
        bool binary;
        bool hostile = false; // refused whole, not cut
    } files[] = {{"mesh16.bpoly", "bpoly", true}, {"mesh32.bpoly", "bpoly", true},
                 {"records.kvo", "kvo", true},    {"quads.bin", "bin", true},
                 {"points.poly", "poly", false},  {"strips.lsa", "lsa", false},
                 {"draw.dxf", "dxf", false},
                 // The DEM plug-in's.
                 {"sparse.dem", "dem", false, true}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.file);
        if (f.hostile) {
            static const struct {
                const char *ext;
                ztNode *(*load)(const char *);
            } entries[] = {{"dem", ztdLoadFile_dem}};
            for (const auto &e : entries) {
                if (strcmp(e.ext, f.ext) != 0)
                    continue;
                zttest::NotifyCapture cap(ZT_NFY_WARN);
                const long peak = peakKiB();
                const std::clock_t start = std::clock(); // processor time: the machine is busy
                ztNode *root = e.load(dir.path(f.file).c_str());
                EXPECT_LT((double)(std::clock() - start) / CLOCKS_PER_SEC, 1.0);
                EXPECT_LT(peakKiB() - peak, 64 * 1024);
                EXPECT_EQ(root, nullptr);
                EXPECT_GE(cap.count(ZT_NFY_WARN), 1u);
            }
            continue;
        }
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
