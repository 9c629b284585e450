// The dxf plug-in: drawings written by ezdxf (R12 and R2000) with every
// face kind, colours 0 to 9 and 256 and the entities it ignores give the
// triangles and colours of ezdxf's own reading (numpy); edge cases of
// the format written line by line.
#include <ztdplugins.h>
#include <ztdu.h>
#include <ztGroup.h>

#include "loaders/plugins/plugins.h"
#include "loaders/toolkit.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace plugintest;
using zttest::NotifyCapture;

namespace {

std::string oracle(const std::string &args)
{
    return run("/usr/bin/python3 " ZT_DXF_ORACLE " " + args);
}

// The statistics lines of a load of `file` with `tris` triangles.
std::vector<std::string> statistics(const std::string &file, long tris)
{
    char count[64];
    snprintf(count, sizeof count, "4/-1     Input triangles:    %8ld", tris);
    return {"3/5 ztdLoadFile_dxf: " + file, "4/-1   Input Data:", count};
}

// A drawing of the given entity lines in an ENTITIES section.
std::string drawing(const std::string &entities)
{
    return "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n"
           "  0\nSECTION\n  2\nENTITIES\n" +
           entities + "  0\nENDSEC\n  0\nEOF\n";
}

// The drawing without its closing "EOF" pair.
std::string open(const std::string &drawing) { return drawing.substr(0, drawing.size() - 8); }

std::string face(const char *kind, const std::vector<float> &xyz, int color = -1)
{
    std::ostringstream s;
    s << "  0\n" << kind << "\n  8\n0\n";
    if (color >= 0)
        s << " 62\n" << color << "\n";
    for (size_t i = 0; i < xyz.size() / 3; i++)
        for (int j = 0; j < 3; j++)
            s << " " << 10 * (j + 1) + i << "\n" << xyz[3 * i + j] << "\n";
    return s.str();
}

} // namespace

TEST(Dxf, EzdxfDrawingsGiveEzdxfFaces)
{
    loadertest::configure();
    zttest::TempDir dir;
    oracle("write " + dir.dir());
    for (const char *name : {"r12.dxf", "r2000.dxf"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.path(name);
        const std::vector<Tri> want = parseTriangles(oracle("faces " + path));
        ASSERT_GT(want.size(), 40u);
        NotifyCapture cap(ZT_NFY_INFO);
        ztNode *root = ztdLoadFile(path.c_str());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(compare(trianglesOf(root), want), "");
        // Every face counts its corners less two: 16 faces of four
        // corners (those of three among them), 6 of the box, 8 triangles
        // of the mesh.
        EXPECT_EQ(cap.lines(ZT_NFY_INFO), statistics(path, 52));
        EXPECT_STREQ(ztGetNodeName(root), path.c_str());
        for (const std::string &s : statesOf(root))
            EXPECT_EQ(s, "lighting 1 cull 1029 material 1");
    }
}

TEST(Dxf, EdgeCases)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::string longName(100000, 'X');
    std::string longValue = "  8\n" + std::string(5000, 'L') + "\n";
    // A mesh of M stored vertices (a fan about vertex 1) and its faces.
    auto mesh = [](int m, const std::string &faces, bool end = true) {
        std::ostringstream s;
        s << "  0\nPOLYLINE\n 66\n1\n 70\n64\n 71\n" << m << "\n 72\n1\n";
        for (int i = 0; i < m; i++)
            s << "  0\nVERTEX\n 10\n" << (i % 2) << "\n 20\n" << i / 2 << "\n 30\n0\n 70\n192\n";
        return s.str() + faces + (end ? "  0\nSEQEND\n" : "");
    };
    auto faceRecord = [](std::vector<int> idx, int color = -1) {
        std::ostringstream s;
        s << "  0\nVERTEX\n";
        if (color >= 0)
            s << " 62\n" << color << "\n";
        s << " 10\n0\n 20\n0\n 30\n0\n 70\n128\n";
        for (size_t i = 0; i < idx.size(); i++)
            s << " " << 71 + i << "\n" << idx[i] << "\n";
        return s.str();
    };
    const size_t kAny = (size_t)-1;
    const std::vector<float> unit = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    struct Case {
        const char *name;
        std::string text;
        long tris;    // -1: NULL without statistics
        size_t drawn; // triangles in the scene (kAny: not counted)
        const char *warning;
    } cases[] = {
        {"no ENTITIES section", "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n", -1, 0, ""},
        {"no faces", drawing("  0\nLINE\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n"), -1, 0, ""},
        {"empty file", "", -1, 0, ""},
        {"3DFACE with its fourth corner its third",
         drawing(face("3DFACE", {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0})), 2, 1, ""},
        {"3DFACE of all one point", drawing(face("3DFACE", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})),
         2, 0, ""},
        {"SOLID and TRACE zig-zag",
         drawing(face("SOLID", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}) +
                 face("TRACE", {2, 0, 0, 3, 0, 0, 2, 1, 0, 3, 1, 0})),
         4, 4, ""},
        {"a face takes the corners earlier entities left",
         drawing(face("3DFACE", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) +
                 face("3DFACE", {5, 5, 5, 6, 5, 5, 6, 6, 5})),
         4, 4, ""},
        {"the last face before ENDSEC is added once", drawing(face("3DFACE", unit)), 2, 2, ""},
        {"faces after ENDSEC are read",
         open(drawing(face("3DFACE", unit))) + face("3DFACE", unit) + "  0\nEOF\n", 4, 4, ""},
        {"no EOF", open(drawing(face("3DFACE", unit))), 2, 2, ""},
        {"names are whole: 3DSOLID and LWPOLYLINE are not faces",
         drawing(face("3DFACE", unit) + face("3DSOLID", {}) + face("XSOLIDX", {}) +
                 "  0\nLWPOLYLINE\n 90\n2\n 10\n0\n 20\n0\n 10\n1\n 20\n1\n" +
                 faceRecord({1, 2, 3})),
         2, 2, ""},
        {"extended data codes 1000 to 1071 are not codes 100 to 107",
         drawing("  0\n3DFACE\n1010\n9\n1020\n9\n1030\n9\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n0\n"
                 " 31\n0\n 12\n1\n 22\n1\n 32\n0\n 13\n0\n 23\n1\n 33\n0\n1071\n5\n"),
         2, 2, ""},
        {"an entity name of 10^5 characters", drawing("  0\n" + longName + "\n" + face("3DFACE", unit)),
         2, 2, ""},
        {"a value of 5000 characters keeps the pairs",
         drawing("  0\nTEXT\n" + longValue + face("3DFACE", unit)), 2, 2, ""},
        {"mesh of 2046 vertices is read", drawing(mesh(2046, faceRecord({1, 2, 3}) + faceRecord({2046, 2045, 2044}))),
         2, 2, ""},
        {"mesh of 2047 vertices is ignored", drawing(mesh(2047, faceRecord({1, 2, 3}))), -1, 0, ""},
        {"a face record of four corners",
         drawing(mesh(4, faceRecord({1, 2, 4, 3}) + faceRecord({1, 2, 3}))), 3, 3, ""},
        {"invisible edges and a chained record",
         drawing(mesh(6, faceRecord({-1, 2, -4}) + faceRecord({0, 3}) + faceRecord({5, -6, 4}))), 3,
         3, ""},
        {"a face record naming vertices outside the mesh is dropped",
         drawing(mesh(4, faceRecord({1, 2, 5}) + faceRecord({0, 2, 3}) + faceRecord({1, 2, 4}) +
                         faceRecord({-2147483647, 1, 2}))),
         1, 1,
         "2/5 ztdLoadFile_dxf: %s: 2 polyface face records name vertices outside their mesh, "
         "0 vertices past a polygon's 2048 left out"},
        {"a polyface chained to 10^6 vertices stops at 2048", [&] {
             std::string faces = faceRecord({1, 2, 4});
             for (int i = 0; i < 333333; i++)
                 faces += "  0\nVERTEX\n 72\n3\n 73\n4\n 74\n2\n"; // 71 left out: 0
             return drawing(mesh(4, faces + faceRecord({0, 3, 3, 3})));
         }(),
         2046, kAny,
         "2/5 ztdLoadFile_dxf: %s: 0 polyface face records name vertices outside their mesh, "
         "997957 vertices past a polygon's 2048 left out"},
        {"a mesh without SEQEND leaves its last polygon",
         drawing(mesh(4, faceRecord({1, 2, 4}), false) + face("3DFACE", unit)), 2, 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("edge.dxf");
        std::ofstream(path, std::ios::binary) << c.text;
        NotifyCapture cap(ZT_NFY_INFO);
        const std::clock_t start = std::clock(); // processor time: the machine may be busy
        ztNode *root = ztdLoadFile_dxf(path.c_str());
        EXPECT_LT((double)(std::clock() - start) / CLOCKS_PER_SEC, 1.0);
        std::vector<std::string> want;
        if (*c.warning) {
            char w[512];
            snprintf(w, sizeof w, c.warning, path.c_str());
            want.push_back(w);
        }
        if (c.tris < 0) {
            EXPECT_EQ(root, nullptr);
        } else {
            const std::vector<std::string> stats = statistics(path, c.tris);
            want.insert(want.end(), stats.begin(), stats.end());
            if (c.drawn != kAny) {
                EXPECT_EQ(trianglesOf(root).size(), c.drawn);
                EXPECT_EQ(root != nullptr, c.drawn > 0);
            }
        }
        EXPECT_EQ(cap.lines(ZT_NFY_INFO), want);
        if (root)
            ztDelete(root);
    }
}

TEST(Dxf, ColoursOfTheTable)
{
    loadertest::configure();
    zttest::TempDir dir;
    const float table[][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1},
                              {1, 0, 1}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.75f, 0.75f, 0.75f}};
    for (int index : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 256, -1, -300, 999999}) {
        SCOPED_TRACE(index);
        const std::string path = dir.path("c.dxf");
        std::ofstream(path) << drawing(face("3DFACE", {0, 0, 0, 1, 0, 0, 1, 1, 0}, index));
        NotifyCapture quiet(ZT_NFY_FATAL);
        ztNode *root = ztdLoadFile_dxf(path.c_str());
        const std::vector<Tri> tris = trianglesOf(root);
        ASSERT_EQ(tris.size(), 1u);
        const float *want = index >= 0 && index < 10 ? table[index] : table[7];
        for (const Corner &c : tris[0])
            EXPECT_EQ(std::vector<float>(c.v + 6, c.v + 10),
                      std::vector<float>({want[0], want[1], want[2], 1.0f}));
        ztDelete(root);
    }
}
