// Damaged files through the fuzz target: each format's files cut (at
// every byte of a binary file's first 128 and of every fifth word after,
// at every line of a text) and those bytes of the binary ones
// overwritten, each loaded within a second under the sanitizers.
#include "loaders/plugins/plugins.h"
#include "loaders/toolkit.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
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

namespace {

// A polyface mesh of one face: a thin crescent of n corners (an arc of
// radius 10 over half a turn and back along radius 9.9), its face records
// going on with the face before (a first index of 0).
std::string crescentDxf(int n)
{
    std::ostringstream o;
    o << "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n8\n0\n66\n1\n70\n64\n71\n" << n
      << "\n72\n1\n";
    const int outer = (n + 1) / 2, inner = n - outer;
    for (int i = 0; i < n; i++) {
        const bool out = i < outer;
        const double a = M_PI * (out ? i : inner - 1 - (i - outer)) / ((out ? outer : inner) - 1);
        const double r = out ? 10 : 9.9;
        o << "0\nVERTEX\n8\n0\n10\n" << r * cos(a) << "\n20\n" << r * sin(a)
          << "\n30\n0\n70\n192\n";
    }
    for (int next = 1; next <= n;) {
        o << "0\nVERTEX\n8\n0\n10\n0\n20\n0\n30\n0\n70\n128\n";
        int code = 71;
        if (next > 1)
            o << code++ << "\n0\n";
        for (; code <= 74 && next <= n; code++)
            o << code << "\n" << next++ << "\n";
    }
    o << "0\nSEQEND\n0\nENDSEC\n0\nEOF\n";
    return o.str();
}

} // namespace

// Hostile drawings, each loaded within a second of processor time under
// the sanitizers: the work grows with the file, not with a power of it.
TEST(Damaged, HostileDrawings)
{
    loadertest::configure();
    const struct {
        const char *what, *ext;
        std::string data;
    } files[] = {
        {"crescent of 1,023 corners", "dxf", crescentDxf(1023)},
    };
    for (const auto &f : files) {
        Slowest slowest;
        slowest.run(f.ext, f.data, f.what);
        EXPECT_LT(slowest.seconds, 1.0) << f.what;
    }
}
