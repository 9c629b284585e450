// Damaged files through the fuzz target: each format's files cut (at
// every byte of a binary file's first 128 and of every fifth word after,
// at every line of a text) and those bytes of the binary ones
// overwritten, none doing more work than a hundred loads of the intact
// file: no more memory asked for (in bytes), bytes read or list
// entries looked at. Hostile files, each answered with a Warning and no
// scene, doing no more work than a sound drawing of 10^4 faces, without a
// large allocation or reading much of the file.
#include <ztdplugins.h>

#include "loaders/plugins/plugins.h"
#include "loaders/toolkit.h"
#include "support/cost.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace plugintest;

TEST(Damaged, CutsAndOverwrittenBytes)
{
    loadertest::configure();
    zttest::TempDir dir;
    run("/usr/bin/python3 " ZT_FORMATS_ORACLE " " + dir.dir());
    run("/usr/bin/python3 " ZT_DXF_ORACLE " write " + dir.dir() + " draw");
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
        auto load = [&](const std::string &d) {
            pluginFuzzOne(f.ext, (const uint8_t *)d.data(), d.size());
        };
        load(data); // the first load's own set-up left out
        const zttest::Work intact = zttest::workOf([&] {
            for (int k = 0; k < 100; k++)
                load(data);
        });
        zttest::WorkLimit limit(intact, "a hundred loads of the intact file");
        auto run = [&](const std::string &d, const std::string &how) {
            limit.check(how, [&] { load(d); });
        };
        for (size_t at = 0; at < data.size(); at++) {
            // Every byte of the headers and of every fifth word after;
            // every line of a text.
            if (f.binary ? at >= 128 && at % 20 >= 4 : data[at] != '\n' && at % 97 != 0)
                continue;
            run(data.substr(0, at), "cut at " + std::to_string(at));
            if (!f.binary)
                continue;
            for (unsigned char b : {0x80, 0xff}) {
                std::string bad = data;
                bad[at] = (char)b;
                run(bad, "byte " + std::to_string(at) + " = " + std::to_string(b));
            }
        }
        EXPECT_EQ(limit.firstOver(), "");
    }
}

namespace {

// The process's peak resident size, in KiB.
long peakKiB()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// `head`, then zero bytes to `size` bytes, without writing them.
void sparse(const std::string &path, const std::string &head, off_t size)
{
    std::ofstream(path, std::ios::binary) << head;
    ASSERT_EQ(truncate(path.c_str(), size), 0);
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

TEST(Damaged, HostileFiles)
{
    loadertest::configure();
    zttest::TempDir dir;
    const off_t kHuge = (off_t)2 << 30;
    // Blocks B0 to B15, each an array of 100 x 100 copies of the next,
    // the last a face: 10^64 faces in 2 KB.
    std::string laughs = "  0\nSECTION\n  2\nBLOCKS\n";
    for (int b = 0; b < 16; b++) {
        laughs += "  0\nBLOCK\n  2\nB" + std::to_string(b) + "\n 10\n0\n 20\n0\n 30\n0\n";
        laughs += b < 15 ? "  0\nINSERT\n  2\nB" + std::to_string(b + 1) +
                               "\n 10\n0\n 20\n0\n 30\n0\n 70\n100\n 71\n100\n 44\n1\n 45\n1\n"
                         : "  0\n3DFACE\n 10\n0\n 20\n0\n 11\n1\n 21\n0\n 12\n1\n 22\n1\n";
        laughs += "  0\nENDBLK\n";
    }
    laughs += "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  2\nB0\n 10\n0\n 20\n0\n"
              "  0\nENDSEC\n  0\nEOF\n";
    // What each file is held against: a sound drawing of 10^4 faces.
    std::string sound = "  0\nSECTION\n  2\nENTITIES\n";
    for (int i = 0; i < 10000; i++) {
        const std::string x = std::to_string(i), x1 = std::to_string(i + 1);
        sound += "  0\n3DFACE\n 10\n" + x + "\n 20\n0\n 11\n" + x1 + "\n 21\n0\n 12\n" + x1 +
                 "\n 22\n1\n";
    }
    sound += "  0\nENDSEC\n  0\nEOF\n";
    std::ofstream(dir.path("sound.dxf")) << sound;
    auto quietly = [](ztNode *(*load)(const char *), const std::string &path) {
        zttest::NotifyCapture quiet(ZT_NFY_FATAL);
        ztNode *root = load(path.c_str());
        if (root != NULL)
            ztDelete(root);
    };
    quietly(ztdLoadFile_dxf, dir.path("sound.dxf")); // the first load's own set-up left out
    const zttest::Work yardstick =
        zttest::workOf([&] { quietly(ztdLoadFile_dxf, dir.path("sound.dxf")); });
    const struct {
        const char *name, *file;
        std::function<void(const std::string &)> make;
        ztNode *(*load)(const char *);
    } rows[] = {
        // The DXF plug-in's.
        {"a sparse file of 2 GiB of zero bytes named .dxf", "huge.dxf",
         [&](const std::string &p) { sparse(p, "", kHuge); }, ztdLoadFile_dxf},
        {"a DXF group code whose value is 2 GiB of zero bytes", "value.dxf",
         [&](const std::string &p) { sparse(p, "  0\n", kHuge); }, ztdLoadFile_dxf},
        {"DXF block references making 10^64 faces", "laughs.dxf",
         [&](const std::string &p) { std::ofstream(p) << laughs; }, ztdLoadFile_dxf},
        // The DEM plug-in's.
        {"a DEM of one long profile and many one-point ones", "sparse.dem",
         [](const std::string &p) { std::ofstream(p) << sparseDem(); }, ztdLoadFile_dem},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir.path(r.file);
        r.make(path);
        zttest::NotifyCapture cap(ZT_NFY_INFO);
        const long peak = peakKiB();
        ztNode *root = NULL;
        const zttest::Work work = zttest::workOf([&] { root = r.load(path.c_str()); });
        EXPECT_LT(peakKiB() - peak, 64 * 1024);
        EXPECT_LT(work.bytesRead, 64 << 20);
        EXPECT_TRUE(work.within(yardstick)) << work << "; the sound drawing's " << yardstick;
        EXPECT_EQ(root, nullptr);
        EXPECT_GE(cap.count(ZT_NFY_WARN), 1u);
        unlink(path.c_str());
    }
}

// A drawing of many entity kinds that are not drawn, each met twice:
// every kind is reported once, in the order first met, with its count,
// and 50,000 of them do no more work than eight drawings of 6,250 do
// three times (how the time follows the kinds is bench_dxfgrowth's).
TEST(Damaged, ManyKindsOfEntityNotDrawn)
{
    loadertest::configure();
    zttest::TempDir dir;
    auto kinds = [&](int n) {
        std::string d = "  0\nSECTION\n  2\nENTITIES\n";
        for (int twice = 0; twice < 2; twice++)
            for (int i = 0; i < n; i++)
                d += "  0\nK" + std::to_string(i) + "\n";
        const std::string path = dir.path("kinds" + std::to_string(n) + ".dxf");
        std::ofstream(path) << d + "  0\nENDSEC\n  0\nEOF\n";
        return path;
    };
    const std::string small = kinds(6250), large = kinds(50000);
    std::vector<std::string> reported;
    auto load = [&](const std::string &path) {
        zttest::NotifyCapture cap(ZT_NFY_NOTICE);
        ztNode *root = ztdLoadFile_dxf(path.c_str());
        if (root != NULL)
            ztDelete(root);
        reported = cap.linesWith({"not drawn"});
    };
    load(small); // the first load's own set-up left out
    const zttest::Work yardstick = zttest::workOf([&] {
        for (int k = 0; k < 8; k++)
            load(small);
    });
    const zttest::Work work = zttest::workOf([&] { load(large); });
    EXPECT_TRUE(work.within(yardstick.times(3))) << work << "; eight drawings of 6,250 kinds "
                                                 << yardstick;
    ASSERT_EQ(reported.size(), 50000u);
    for (int i : {0, 1, 9999, 49999})
        EXPECT_EQ(reported[(size_t)i], "3/5 ztdLoadFile_dxf: " + large + ": K" +
                                           std::to_string(i) + " not drawn: 2");
}
