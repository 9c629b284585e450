// The dxf plug-in: drawings written by ezdxf (faces of every kind, block
// references rotated, scaled, extruded, nested and arrayed, polygon and
// polyface meshes, colours by index, layer, block and true colour) give
// the triangles and colours of ezdxf's own reading (numpy), and name the
// entities they do not draw; edge cases of the format written line by
// line.
#include <ztdplugins.h>
#include <ztdu.h>
#include <ztGroup.h>

#include "loaders/plugins/dxforacle.h"
#include "loaders/polygons.h"
#include "loaders/toolkit.h"
#include "support/cost.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace plugintest;
using zttest::NotifyCapture;

namespace {

// The statistics lines of a load of `file` with `tris` triangles.
std::vector<std::string> statistics(const std::string &file, long tris)
{
    char count[64];
    snprintf(count, sizeof count, "4/-1     Input triangles:    %8ld", tris);
    return {"3/5 ztdLoadFile_dxf: " + file, "4/-1   Input Data:", count};
}

// A drawing of the given entity lines in an ENTITIES section, after the
// given BLOCKS section lines.
std::string drawing(const std::string &entities, const std::string &blocks = "")
{
    return "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n" +
           (blocks.empty() ? "" : "  0\nSECTION\n  2\nBLOCKS\n" + blocks + "  0\nENDSEC\n") +
           "  0\nSECTION\n  2\nENTITIES\n" + entities + "  0\nENDSEC\n  0\nEOF\n";
}

// The drawing without its closing "EOF" pair.
std::string open(const std::string &drawing) { return drawing.substr(0, drawing.size() - 8); }

// An entity of the corners xyz (x y z of each) with extra pairs first.
std::string face(const char *kind, const std::vector<float> &xyz, int color = -1,
                 const std::string &pairs = "")
{
    std::ostringstream s;
    s << "  0\n" << kind << "\n  8\n0\n" << pairs;
    if (color >= 0)
        s << " 62\n" << color << "\n";
    for (size_t i = 0; i < xyz.size() / 3; i++)
        for (int j = 0; j < 3; j++)
            s << " " << 10 * (j + 1) + i << "\n" << xyz[3 * i + j] << "\n";
    return s.str();
}

// A face with 2D corners only (no group 30 to 33).
std::string flatFace(const char *kind, const std::vector<float> &xy)
{
    std::ostringstream s;
    s << "  0\n" << kind << "\n  8\n0\n";
    for (size_t i = 0; i < xy.size() / 2; i++)
        s << " " << 10 + i << "\n" << xy[2 * i] << "\n " << 20 + i << "\n" << xy[2 * i + 1] << "\n";
    return s.str();
}

std::string block(const std::string &name, const std::string &entities)
{
    return "  0\nBLOCK\n  8\n0\n  2\n" + name + "\n 70\n0\n 10\n0\n 20\n0\n 30\n0\n" + entities +
           "  0\nENDBLK\n  8\n0\n";
}

std::string insert(const std::string &name, const std::string &pairs = "")
{
    return "  0\nINSERT\n  8\n0\n  2\n" + name + "\n 10\n0\n 20\n0\n 30\n0\n" + pairs;
}

// The message lines of a load whose text mentions `path`.
std::vector<std::string> withPath(const std::vector<const char *> &formats,
                                  const std::string &path)
{
    std::vector<std::string> out;
    for (const char *f : formats) {
        char line[512];
        snprintf(line, sizeof line, f, path.c_str());
        out.push_back(line);
    }
    return out;
}

} // namespace

TEST(Dxf, EzdxfDrawingsGiveEzdxfFaces)
{
    loadertest::configure();
    zttest::TempDir dir;
    ezdxfWrite(dir.dir());
    // The fuzz target's seeds too: drawings without a header.
    ezdxfSeeds(dir.path("seeds"));
    const char *const tooDeep =
        "2/5 ztdLoadFile_dxf: %s: blocks nested deeper than 16 are left out";
    const char *const loop =
        "2/5 ztdLoadFile_dxf: %s: block \"Loop\" refers to itself: the reference is left out";
    const struct {
        const char *name;
        size_t least; // triangles at least
        std::vector<const char *> warnings;
    } files[] = {
        {"r12.dxf", 40, {}},
        {"r2000.dxf", 40, {}},
        {"blocks.dxf", 2400, {}},
        {"blocks12.dxf", 2400, {}},
        {"deep.dxf", 17, {tooDeep, loop}},
        {"seeds/faces.dxf", 20, {}},
        {"seeds/meshes.dxf", 20, {}},
        {"seeds/blocks.dxf", 40, {}},
        {"seeds/truecolours.dxf", 5, {}},
        {"seeds/deep.dxf", 2, {tooDeep, loop}},
        {"seeds/undrawn.dxf", 1, {}},
    };
    std::vector<std::string> paths;
    for (const auto &f : files)
        paths.push_back(dir.path(f.name));
    std::map<std::string, EzdxfReading> ezdxf = ezdxfRead(paths);
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.path(f.name);
        const std::vector<Tri> &want = ezdxf[path].triangles;
        ASSERT_GE(want.size(), f.least);
        NotifyCapture cap(ZT_NFY_INFO);
        ztNode *root = ztdLoadFile(path.c_str());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(compare(trianglesOf(root), want), "");
        EXPECT_STREQ(ztGetNodeName(root), path.c_str());
        for (const std::string &s : statesOf(root))
            EXPECT_EQ(s, "lighting 1 cull 1029 material 1");

        // The warnings, the kinds not drawn (in any order) and the
        // statistics, whose count is each polygon's corners less two.
        std::vector<std::string> lines = cap.lines(ZT_NFY_INFO);
        ASSERT_GE(lines.size(), 3u);
        const std::string prefix = "3/5 ztdLoadFile_dxf: " + path + ": ";
        std::vector<std::string> warnings, skipped;
        for (size_t i = 0; i + 3 < lines.size(); i++) {
            if (lines[i].rfind(prefix, 0) == 0)
                skipped.push_back(lines[i].substr(prefix.size()));
            else
                warnings.push_back(lines[i]);
        }
        EXPECT_EQ(warnings, withPath(f.warnings, path));
        std::vector<std::string> kinds;
        for (const std::string &k : ezdxf[path].skipped) {
            const size_t blank = k.rfind(' ');
            kinds.push_back(k.substr(0, blank) + " not drawn:" + k.substr(blank));
        }
        std::sort(skipped.begin(), skipped.end());
        EXPECT_EQ(skipped, kinds);
        const std::vector<std::string> stats(lines.end() - 3, lines.end());
        const long counted = atol(stats[2].substr(stats[2].rfind(' ')).c_str());
        EXPECT_EQ(stats, statistics(path, counted));
        EXPECT_GE((size_t)counted, want.size());
        ztDelete(root);
    }
}

// A drawing ezdxf writes whose only face has its corners in line (ezdxf
// reads no triangle from it either): no scene, and a warning that says
// why before the statistics of what was read.
TEST(Dxf, OnlyFaceInLineGivesNoSceneAndSaysWhy)
{
    loadertest::configure();
    zttest::TempDir dir;
    ezdxfWrite(dir.dir(), "degenerate");
    const std::string path = dir.path("degenerate.dxf");
    ASSERT_TRUE(ezdxfRead({path})[path].triangles.empty());
    NotifyCapture cap(ZT_NFY_INFO);
    EXPECT_EQ(ztdLoadFile(path.c_str()), nullptr);
    std::vector<std::string> want = {"2/5 ztdLoadFile_dxf: " + path +
                                     ": nothing to draw: every face is degenerate (no area)"};
    for (const std::string &line : statistics(path, 2))
        want.push_back(line);
    EXPECT_EQ(cap.lines(ZT_NFY_INFO), want);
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
    const char *const nothing =
        "2/5 ztdLoadFile_dxf: %s: nothing to draw: no faces, meshes or block references to "
        "them in its model";
    const char *const degenerate =
        "2/5 ztdLoadFile_dxf: %s: nothing to draw: every face is degenerate (no area)";
    struct Case {
        const char *name;
        std::string text;
        long tris;    // -1: NULL without statistics
        size_t drawn; // triangles in the scene (kAny: not counted)
        std::vector<const char *> messages; // before the statistics
        bool ezdxf = false; // the triangles are ezdxf's reading of the file
    } cases[] = {
        {"no ENTITIES section",
         "  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n",
         -1, 0,
         {"2/5 ztdLoadFile_dxf: %s: nothing to draw: no ENTITIES section"}},
        {"empty file", "", -1, 0, {"2/5 ztdLoadFile_dxf: %s: the file is empty"}},
        {"no faces", drawing("  0\nLINE\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n"), -1, 0,
         {"3/5 ztdLoadFile_dxf: %s: LINE not drawn: 1", nothing}},
        {"3DFACE with its fourth corner its third: a triangle",
         drawing(face("3DFACE", {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0})), 1, 1, {}},
        {"3DFACE of all one point", drawing(face("3DFACE", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})),
         1, 0, {degenerate}},
        {"SOLID and TRACE zig-zag",
         drawing(face("SOLID", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}) +
                 face("TRACE", {2, 0, 0, 3, 0, 0, 2, 1, 0, 3, 1, 0})),
         4, 4, {}, true},
        {"each entity starts from the defaults: three corners, no heights",
         drawing(face("3DFACE", {0, 0, 5, 1, 0, 5, 1, 1, 5, 0, 1, 5}) +
                 face("3DFACE", {5, 5, 5, 6, 5, 5, 6, 6, 5}) +
                 flatFace("SOLID", {7, 7, 8, 7, 7, 8})),
         4, 4, {}, true},
        {"a SOLID's corners lie in its object coordinate system",
         drawing(face("SOLID", {0, 0, 2, 1, 0, 2, 0, 1, 2}, 1, "210\n0.6\n220\n0\n230\n0.8\n") +
                 face("TRACE", {0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1}, 2, "210\n0\n220\n0.01\n230\n-1\n")),
         3, 3, {}, true},
        {"the last face before ENDSEC is added once", drawing(face("3DFACE", unit)), 2, 2, {}},
        {"faces after ENDSEC are read",
         open(drawing(face("3DFACE", unit))) + face("3DFACE", unit) + "  0\nEOF\n", 4, 4, {}},
        {"no EOF: what was read is drawn, with a warning", open(drawing(face("3DFACE", unit))), 2,
         2, {"2/5 ztdLoadFile_dxf: %s: the drawing ends early, after line 44 (no EOF group)"}},
        {"a byte-order mark and CR LF line ends", [&] {
             std::string crlf = "\xEF\xBB\xBF";
             for (char ch : drawing(face("3DFACE", unit)))
                 crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
             return crlf;
         }(),
         2, 2, {}},
        {"names are whole: 3DSOLID and LWPOLYLINE are not faces",
         drawing(face("3DFACE", unit) + face("3DSOLID", {}) + face("XSOLIDX", {}) +
                 "  0\nLWPOLYLINE\n 90\n2\n 10\n0\n 20\n0\n 10\n1\n 20\n1\n" +
                 faceRecord({1, 2, 3})),
         2, 2,
         {"3/5 ztdLoadFile_dxf: %s: 3DSOLID not drawn: 1",
          "3/5 ztdLoadFile_dxf: %s: XSOLIDX not drawn: 1",
          "3/5 ztdLoadFile_dxf: %s: LWPOLYLINE not drawn: 1"}},
        {"extended data codes 1000 to 1071 are not codes 100 to 107",
         drawing("  0\n3DFACE\n1010\n9\n1020\n9\n1030\n9\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n0\n"
                 " 31\n0\n 12\n1\n 22\n1\n 32\n0\n 13\n0\n 23\n1\n 33\n0\n1071\n5\n"),
         2, 2, {}},
        {"a value of 5000 characters keeps the pairs",
         drawing("  0\nTEXT\n" + longValue + face("3DFACE", unit)), 2, 2,
         {"3/5 ztdLoadFile_dxf: %s: TEXT not drawn: 1"}},
        {"a line of 10^5 characters refuses the file",
         drawing("  0\n" + longName + "\n" + face("3DFACE", unit)), -1, 0,
         {"2/5 ztdLoadFile_dxf: %s: line 16 is no text line of at most 65536 characters"}},
        {"a line that is no group code refuses the file, read no further",
         drawing(face("3DFACE", unit) + " 1O\n1\n" + face("3DFACE", unit)), -1, 0,
         {"2/5 ztdLoadFile_dxf: %s: line 43 holds no group code"}},
        {"a NUL byte refuses the file",
         drawing(face("3DFACE", unit) + "  0\nTE" + std::string(1, '\0') + "XT\n"), -1, 0,
         {"2/5 ztdLoadFile_dxf: %s: line 44 is no text line of at most 65536 characters"}},
        {"mesh of 2046 vertices is read",
         drawing(mesh(2046, faceRecord({1, 2, 3}) + faceRecord({2046, 2045, 2044}))), 2, 2, {}},
        {"mesh of 5000 vertices is read",
         drawing(mesh(5000, faceRecord({1, 2, 3}) + faceRecord({5000, 4999, 4998}))), 2, 2, {}},
        {"a face record of four corners",
         drawing(mesh(4, faceRecord({1, 2, 4, 3}) + faceRecord({1, 2, 3}))), 3, 3, {}, true},
        {"invisible edges and a chained record",
         drawing(mesh(6, faceRecord({-1, 2, -4}) + faceRecord({0, 3}) + faceRecord({5, -6, 4}))), 3,
         3, {}},
        // The first face's first record (line 66) names vertex 5: that face,
        // its record that goes on with it included, is left out whole.
        {"a face naming vertices outside the mesh is left out whole",
         drawing(mesh(4, faceRecord({1, 2, 5}) + faceRecord({0, 2, 3}) + faceRecord({1, 2, 4}) +
                         faceRecord({-2147483647, 1, 2}))),
         1, 1,
         {"2/5 ztdLoadFile_dxf: %s: 2 polyface faces name vertices outside their mesh and are "
          "left out (the first at line 66)"}},
        {"a polyface face of 10^6 corners is left out whole", [&] {
             std::string faces = faceRecord({1, 2, 4});
             for (int i = 0; i < 333333; i++)
                 faces += "  0\nVERTEX\n 72\n3\n 73\n4\n 74\n2\n"; // 71 left out: 0
             return drawing(mesh(4, faces + faceRecord({0, 3, 3, 3})));
         }(),
         -1, 0,
         {"2/5 ztdLoadFile_dxf: %s: 1 polyface faces of more than 65536 corners are left out "
          "(the first at line 66)",
          nothing}},
        {"a mesh without SEQEND ends at the next entity",
         drawing(mesh(4, faceRecord({1, 2, 4}), false) + face("3DFACE", unit)), 3, 3, {}},
        {"a polygon mesh missing vertices draws the quadrilaterals it has",
         drawing("  0\nPOLYLINE\n 66\n1\n 70\n16\n 71\n3\n 72\n30000\n"
                 "  0\nVERTEX\n 10\n0\n 20\n0\n 30\n0\n 70\n64\n"
                 "  0\nVERTEX\n 10\n0\n 20\n1\n 30\n0\n 70\n64\n  0\nSEQEND\n"),
         -1, 0, {nothing}},
        {"a reference to an undefined block",
         drawing(insert("NOPE") + insert("nope") + face("3DFACE", unit)), 2, 2,
         {"2/5 ztdLoadFile_dxf: %s: 2 references to undefined blocks are left out (the first to "
          "\"NOPE\")"}},
        {"block names and layers are compared without case; BYLAYER in a block",
         "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n  0\nLAYER\n  2\nRed\n 62\n1\n"
         "  0\nENDTAB\n  0\nENDSEC\n" +
             drawing(insert("tile", "  8\nred\n"),
                     block("TILE", face("3DFACE", unit) + face("3DFACE", {0, 0, 1, 1, 0, 1, 1, 1, 1},
                                                               256, "  8\nRED\n"))),
         3, 3, {}, true},
        {"a reference past 2^21 triangles is left out whole, and all after it, polyface "
         "faces too",
         drawing(face("3DFACE", unit) + insert("B1") + face("3DFACE", unit) +
                     mesh(4, faceRecord({1, 2, 4, 3})),
                 block("B1", insert("B2", " 70\n2000\n 71\n1000\n 44\n1\n 45\n1\n")) +
                     block("B2", face("3DFACE", unit))),
         2, 2,
         {"2/5 ztdLoadFile_dxf: %s: the drawing makes more than 2097152 triangles: the rest is "
          "left out"}},
        {"MINSERT with no spacing draws one copy",
         drawing(insert("B", " 70\n1000\n 71\n1000\n"), block("B", face("3DFACE", unit))), 2, 2,
         {}},
        {"paper space is not drawn",
         drawing(face("3DFACE", unit, -1, " 67\n1\n")), -1, 0,
         {"3/5 ztdLoadFile_dxf: %s: paper-space entities not drawn: 1", nothing}},
    };
    // Each case a file, those ezdxf reads in one run.
    std::vector<std::string> paths, read;
    for (const Case &c : cases) {
        paths.push_back(dir.path("edge" + std::to_string(paths.size()) + ".dxf"));
        std::ofstream(paths.back(), std::ios::binary) << c.text;
        if (c.ezdxf)
            read.push_back(paths.back());
    }
    std::map<std::string, EzdxfReading> ezdxf = ezdxfRead(read);
    // No case does more work than ten sound drawings of its size (of
    // 200 KB at least): no more memory asked for (in bytes), bytes
    // read or list entries looked at.
    auto quietly = [](const std::string &path) {
        NotifyCapture quiet(ZT_NFY_FATAL);
        ztNode *root = ztdLoadFile_dxf(path.c_str());
        if (root)
            ztDelete(root);
    };
    const std::string sound = drawing(mesh(5000, faceRecord({1, 2, 3}) + faceRecord({5, 4, 3})));
    std::ofstream(dir.path("sound.dxf"), std::ios::binary) << sound;
    quietly(dir.path("sound.dxf")); // the first load's own set-up left out
    const zttest::Work yardstick = zttest::workOf([&] { quietly(dir.path("sound.dxf")); });
    for (size_t i = 0; i < paths.size(); i++) {
        const Case &c = cases[i];
        const std::string &path = paths[i];
        SCOPED_TRACE(c.name);
        NotifyCapture cap(ZT_NFY_INFO);
        ztNode *root = NULL;
        const zttest::Work work =
            zttest::workOf([&] { root = ztdLoadFile_dxf(path.c_str()); });
        const zttest::Work allowed = yardstick.times(
            10 * std::max<long long>(1, ((long long)c.text.size() + (long long)sound.size() - 1) /
                                            (long long)sound.size()));
        EXPECT_TRUE(work.within(allowed)) << work << "; allowed " << allowed;
        std::vector<std::string> want = withPath(c.messages, path);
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
        if (c.ezdxf) {
            EXPECT_EQ(compare(trianglesOf(root), ezdxf[path].triangles), "");
        }
        if (root)
            ztDelete(root);
    }
}

// A drawing ezdxf writes (two 3DFACEs, then a polyface mesh of four
// faces, in an R2000 file whose BLOCKS section comes before them and its
// OBJECTS section after) cut short at line ends: what was read whole
// before the cut is drawn, as ezdxf reads those faces, and one warning
// names the file and where it ends. An entity is whole once the group 0
// line after it is read; a polyface face once the record after it that
// starts another face is whole, or the mesh ends. The whole drawing, with
// or without its last line end, gives no warning.
TEST(Dxf, DrawingsCutShortKeepWhatWasReadWhole)
{
    loadertest::configure();
    zttest::TempDir dir;
    ezdxfWrite(dir.dir(), "cut");
    const std::string whole = dir.path("cut.dxf");
    const std::vector<Tri> faces = ezdxfRead({whole})[whole].triangles;
    ASSERT_EQ(faces.size(), 12u); // two triangles a face, in the drawing's order
    std::vector<std::string> lines;
    {
        std::istringstream in(slurp(whole));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    ASSERT_EQ(lines.back(), "EOF");
    // The lines up to the value line naming the n-th entity of a kind (from
    // 0), and `more` after it.
    auto upTo = [&](const std::string &name, int n, size_t more) {
        for (size_t i = 1; i < lines.size(); i++)
            if (lines[i] == name && lines[i - 1] == "  0" && n-- == 0)
                return i + 1 + more;
        ADD_FAILURE() << "no " << name;
        return (size_t)0;
    };
    const struct {
        const char *what;
        size_t keep;     // lines
        size_t drawn;    // faces of the drawing's, from its first
        bool warned;
    } cases[] = {
        {"the whole drawing", lines.size(), 6, false},
        {"inside the BLOCKS section", upTo("BLOCK", 0, 4), 0, true},
        // Six pairs (handle, owner, classes, layer and colour), then two
        // corners.
        {"inside the first face, after two of its corners", upTo("3DFACE", 0, 2 * (6 + 6)), 0,
         true},
        {"after the first face, at the name of the second", upTo("3DFACE", 1, 0), 1, true},
        {"inside the second face, after three of its corners", upTo("3DFACE", 1, 2 * (6 + 9)), 1,
         true},
        {"among the mesh's stored vertices", upTo("VERTEX", 4, 6), 2, true},
        // Its ten stored vertices, two face records, the third begun: that
        // one might go on with the second face.
        {"among the mesh's face records", upTo("VERTEX", 12, 0), 3, true},
        {"at the mesh's SEQEND", upTo("SEQEND", 0, 0), 6, true},
        {"inside the OBJECTS section, after all the faces", upTo("DICTIONARY", 1, 4), 6, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path("cut" + std::to_string(c.keep) + ".dxf");
        std::string text;
        for (size_t i = 0; i < c.keep; i++)
            text += lines[i] + "\n";
        std::ofstream(path, std::ios::binary) << text;
        const std::vector<Tri> want(faces.begin(), faces.begin() + 2 * (long)c.drawn);
        std::vector<std::string> messages;
        if (c.warned)
            messages.push_back("2/5 ztdLoadFile_dxf: " + path + ": the drawing ends early, after line " +
                               std::to_string(c.keep) + " (no EOF group)");
        if (c.drawn > 0)
            for (const std::string &line : statistics(path, (long)want.size()))
                messages.push_back(line);
        NotifyCapture cap(ZT_NFY_INFO);
        ztNode *root = ztdLoadFile_dxf(path.c_str());
        EXPECT_EQ(cap.lines(ZT_NFY_INFO), messages);
        EXPECT_EQ(root != nullptr, c.drawn > 0);
        EXPECT_EQ(compare(trianglesOf(root), want), "");
        if (root)
            ztDelete(root);
        if (!c.warned) {
            // Without its last line end.
            text.pop_back();
            std::ofstream(path, std::ios::binary) << text;
            cap.clear();
            root = ztdLoadFile_dxf(path.c_str());
            EXPECT_EQ(cap.lines(ZT_NFY_INFO), messages);
            EXPECT_EQ(compare(trianglesOf(root), want), "");
            if (root)
                ztDelete(root);
        }
    }
}

// An ezdxf drawing (two 3DFACEs, a polyface mesh of a quadrilateral, a
// pentagon of two face records and a triangle, then two more 3DFACEs;
// each face of its own colour) cut at every byte from its first entity
// to its end: every cut short gives one warning, naming the file and its
// last whole line, and draws the drawing's first faces, each as the
// whole drawing draws it; never fewer as the cut moves later, and at
// least each face read whole before the cut. A 3DFACE is whole once the
// name line of the entity after it is read to its end; a polyface face
// once that of the entity after the record that starts the next face is
// (the record read whole: a record whose first index is 0 goes on with
// the face before it), the last once SEQEND is named. The drawing cut
// after its "EOF", before the line end, is whole.
TEST(Dxf, DrawingsCutAtAnyByteKeepWhatWasReadWhole)
{
    loadertest::configure();
    zttest::TempDir dir;
    ezdxfWrite(dir.dir(), "cutbytes");
    const std::string text = slurp(dir.path("cutbytes.dxf"));
    ASSERT_EQ(text.substr(text.size() - 8), "  0\nEOF\n");
    // The entities from the first of the ENTITIES section: where each
    // starts, where its name line ends, and its codes 70 and 71.
    struct Entity {
        std::string name;
        size_t start, end;
        long flags = 0, first = 0;
    };
    std::vector<Entity> ents;
    bool inEntities = false;
    for (size_t at = 0; at < text.size();) {
        const size_t a = text.find('\n', at), b = text.find('\n', a + 1);
        ASSERT_NE(b, std::string::npos);
        const long code = atol(text.substr(at, a - at).c_str());
        const std::string value = text.substr(a + 1, b - a - 1);
        if (code == 2 && value == "ENTITIES")
            inEntities = true;
        else if (inEntities && code == 0)
            ents.push_back({value, at, b + 1});
        else if (inEntities && (code == 70 || code == 71))
            (code == 70 ? ents.back().flags : ents.back().first) = atol(value.c_str());
        at = b + 1;
    }
    // The cut each face is whole after, in the drawing's order.
    std::vector<size_t> wholeAt;
    for (size_t k = 0; k + 1 < ents.size(); k++) {
        const Entity &e = ents[k];
        if (e.name == "3DFACE") {
            wholeAt.push_back(ents[k + 1].end);
        } else if (e.name == "VERTEX" && (e.flags & 192) == 128 && e.first != 0) {
            size_t next = k + 1; // the record that starts the next face, or SEQEND
            while (ents[next].name == "VERTEX" && ents[next].first == 0)
                next++;
            wholeAt.push_back(ents[next].name == "VERTEX" ? ents[next + 1].end : ents[next].end);
        }
    }
    ASSERT_EQ(wholeAt.size(), 7u);

    // The triangles of each face, by its colour (indices 1 to 7); the
    // last list those of no face's colour.
    const float kColours[7][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}};
    auto byFace = [&](ztNode *root) {
        std::vector<std::vector<Tri>> faces(8);
        for (const Tri &t : trianglesOf(root)) {
            size_t f = 0;
            while (f < 7 && !std::equal(kColours[f], kColours[f] + 3, t[0].v + 6))
                f++;
            faces[f].push_back(t);
        }
        return faces;
    };
    ztNode *root = ztdLoadFile_dxf(dir.path("cutbytes.dxf").c_str());
    const std::vector<std::vector<Tri>> whole = byFace(root);
    ztDelete(root);
    const size_t tris[8] = {2, 1, 2, 3, 1, 2, 1, 0};
    for (size_t f = 0; f < 8; f++)
        ASSERT_EQ(whole[f].size(), tris[f]) << "face " << f;

    size_t before = 0; // faces drawn by the cut a byte shorter
    for (size_t cut = ents[0].start; cut <= text.size(); cut++) {
        const std::string path = dir.path("cut" + std::to_string(cut) + ".dxf");
        std::ofstream(path, std::ios::binary) << text.substr(0, cut);
        NotifyCapture cap(ZT_NFY_WARN);
        root = ztdLoadFile_dxf(path.c_str());
        const std::vector<std::vector<Tri>> faces = byFace(root);
        if (root)
            ztDelete(root);
        unlink(path.c_str());
        std::vector<std::string> want;
        if (cut + 1 < text.size())
            want.push_back("2/5 ztdLoadFile_dxf: " + path + ": the drawing ends early, after line " +
                           std::to_string(std::count(text.begin(), text.begin() + (long)cut, '\n')) +
                           " (no EOF group)");
        ASSERT_EQ(cap.lines(ZT_NFY_WARN), want) << "cut after byte " << cut;
        size_t drawn = 0;
        while (drawn < 7 && !faces[drawn].empty())
            drawn++;
        size_t due = 0;
        for (size_t at : wholeAt)
            due += at <= cut;
        ASSERT_GE(drawn, std::max(before, due)) << "cut after byte " << cut;
        ASSERT_EQ(root != nullptr, drawn > 0) << "cut after byte " << cut;
        for (size_t f = 0; f < 8; f++)
            ASSERT_EQ(compare(faces[f], f < drawn ? whole[f] : std::vector<Tri>()), "")
                << "face " << f << ", cut after byte " << cut;
        before = drawn;
    }
    EXPECT_EQ(before, 7u);
}

// An empty file and files of other kinds named .dxf (a text, a text of
// numbers whose pairs run out, an image, a binary drawing) give no scene
// and one warning naming the file.
TEST(Dxf, EmptyAndForeignFilesGiveOneWarning)
{
    loadertest::configure();
    zttest::TempDir dir;
    // The start of a PNG image of 16 x 16 pixels.
    const char image[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0"
                         "\x90\x91\x68\x36\0\0\0\x0cIDAT\x78\x9c\x63\x60\0\0\0\x02\0\x01";
    const std::string png(image, sizeof image - 1);
    ezdxfWrite(dir.dir(), "binary");
    const struct {
        const char *what;
        std::string text;
        const char *warning;
    } cases[] = {
        {"empty", "", "%s: the file is empty"},
        {"a letter", "Dear reader,\nthis is no drawing.\n", "%s: line 1 holds no group code"},
        {"numbers", "10\n20\n30\n", "%s: the drawing ends early, after line 3 (no EOF group)"},
        {"an image", png, "%s: line 1 holds no group code"},
        {"a binary drawing ezdxf writes", slurp(dir.path("binary.dxf")),
         "%s: a binary drawing; only ASCII DXF is read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path("foreign.dxf");
        std::ofstream(path, std::ios::binary) << c.text;
        NotifyCapture cap(ZT_NFY_INFO);
        EXPECT_EQ(ztdLoadFile_dxf(path.c_str()), nullptr);
        EXPECT_EQ(cap.lines(ZT_NFY_INFO),
                  withPath({(std::string("2/5 ztdLoadFile_dxf: ") + c.warning).c_str()}, path));
    }
}

// The copies of a block (an array of 2 x 3, rotated, scaled and mirrored,
// then three INSERTs, one mirrored the other way and one extruded along a
// tilted axis, the block holding references to another block) draw the
// triangles its polygons, concave ones of the same corner count among
// them, give when drawn without blocks at each copy's place (ezdxf's own
// mapping of each copy), those of the copies that mirror turned to face
// as in the block, while each polygon of a block is split once, not once
// a copy nor once a reference: the drawing's splitting is that of its
// first reference alone.
TEST(Dxf, BlockCopiesDrawAsTheBlockAtTheirPlace)
{
    loadertest::configure();
    zttest::TempDir dir;
    ezdxfWrite(dir.dir(), "copies placed arrayonly placedturned");
    NotifyCapture quiet(ZT_NFY_WARN);
    const char *names[4] = {"copies.dxf", "placed.dxf", "arrayonly.dxf", "placedturned.dxf"};
    std::vector<Tri> tris[4];
    unsigned long long work[4];
    for (int i = 0; i < 4; i++) {
        const std::string path = dir.path(names[i]);
        const unsigned long long before = _ztdGetSplitWork();
        ztNode *root = ztdLoadFile_dxf(path.c_str());
        work[i] = _ztdGetSplitWork() - before;
        ASSERT_NE(root, nullptr) << path;
        tris[i] = trianglesOf(root);
        ztDelete(root);
    }
    EXPECT_EQ(quiet.count(ZT_NFY_WARN), 0u);
    // The copies that mirror, drawn without blocks, face away from where
    // their block faces: turned, they face as the copies do.
    ASSERT_FALSE(tris[3].empty());
    for (Tri t : tris[3]) {
        std::swap(t[1], t[2]);
        for (Corner &c : t)
            for (int i = 3; i < 6; i++)
                c.v[i] = -c.v[i];
        tris[1].push_back(t);
    }
    // Two polygons of 40 corners, a face and two combs of 24 in each copy.
    EXPECT_EQ(tris[1].size(), 9u * (2 * 38 + 2 + 2 * 22));
    EXPECT_EQ(compare(tris[0], tris[1]), "");
    EXPECT_LT(work[0] * 4, work[1] + work[3]);
    EXPECT_EQ(work[0], work[2]);
}

namespace {

// The triangles that the ezdxf drawing `name` (dxf_oracle.py) draws,
// loaded without a warning.
std::vector<Tri> drawnWithoutWarnings(const std::string &name)
{
    zttest::TempDir dir;
    ezdxfWrite(dir.dir(), name);
    NotifyCapture cap(ZT_NFY_WARN);
    ztNode *root = ztdLoadFile_dxf(dir.path(name + ".dxf").c_str());
    EXPECT_NE(root, nullptr) << name;
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u) << name;
    std::vector<Tri> tris;
    if (root != nullptr) {
        tris = trianglesOf(root);
        ztDelete(root);
    }
    return tris;
}

} // namespace

// Faces whose outline passes one place twice, written by ezdxf as
// polyface faces whose records after the first go on with the face: a
// keyhole (its corners named twice by index), the same in a block, a U
// with a corner given twice in a row, a triangle with a bent tail of no
// width and spikes of no width in line through a corner, the last two
// flat and in a tilted plane. Each is drawn with its area, its triangles
// facing as the face does, every point of its region covered once and
// none outside it (exactly for the flat faces, whose corners are whole
// numbers).
TEST(Dxf, FacesThatPassOnePlaceTwice)
{
    loadertest::configure();
    const std::vector<polytest::LayeredFace> faces = polytest::keyholeFixtureFaces();
    std::map<int, std::vector<polytest::Tri2>> byFace;
    for (const Tri &t : drawnWithoutWarnings("keyhole")) {
        polytest::Tri2 flat;
        int f = -1;
        for (int k = 0; k < 3; k++) {
            const double p[3] = {t[(size_t)k].v[0], t[(size_t)k].v[1], t[(size_t)k].v[2]};
            f = polytest::fixtureFaceAt(faces, p, flat[(size_t)k]);
        }
        byFace[f].push_back(flat);
    }
    EXPECT_EQ(byFace.count(-1), 0u) << "triangles off every face";
    for (size_t k = 0; k < faces.size(); k++) {
        const polytest::LayeredFace &f = faces[k];
        SCOPED_TRACE("the face at height " + std::to_string(f.z) + (f.tilted ? ", tilted" : ""));
        EXPECT_NEAR(fabs(polytest::area(f.outline)), f.area, 1e-12);
        EXPECT_NEAR(polytest::area(byFace[(int)k]), f.area, 1e-5);
        EXPECT_EQ(polytest::splitsFixtureFace(f, byFace[(int)k], 11), "");
    }
}

// Polyface faces past 2,048 corners (each a face of records that go on
// with it), written by ezdxf: a comb of 3,060 corners (drawn from its
// first 2,048 as a comb covering three quarters of its area) and a spiral
// band of 3,000 (drawn with triangles turned back) are each split whole:
// every triangle facing as the face does, its region covered once and
// nothing outside it, the comb exactly.
TEST(Dxf, FacesPastTwoThousandCornersSplitWhole)
{
    loadertest::configure();
    std::map<int, std::vector<polytest::Tri2>> byHeight;
    for (const Tri &t : drawnWithoutWarnings("bigfaces")) {
        polytest::Tri2 flat;
        for (int k = 0; k < 3; k++)
            flat[(size_t)k] = {t[(size_t)k].v[0], t[(size_t)k].v[1]};
        byHeight[(int)lround(t[0].v[2])].push_back(flat);
    }
    // Both turn clockwise.
    EXPECT_EQ(polytest::splitsWhole(polytest::comb(3060), -1, byHeight[0]), "");
    const polytest::Ring spiral = polytest::spiral(3000);
    ASSERT_LT(polytest::area(spiral), 0.0);
    for (const polytest::Tri2 &t : byHeight[1])
        ASSERT_LT(polytest::cross(t[0], t[1], t[2]), 0.0) << "a triangle turned back";
    EXPECT_EQ(polytest::covers(spiral, byHeight[1], 20000, 5, 1e-5), "");
}

// A block of one polygon of 700 corners (a polyface face of many
// records) inserted as an array of 100 copies, then as one of 4,000
// (about 2.8 million triangles, past the load's budget), then a polyface
// square: the second reference is left out whole, with one warning,
// before any of its copies is drawn, and the square after it; the first
// is drawn whole. A reference whose copies draw nothing is no reference
// past the budget.
TEST(Dxf, BlockArrayPastTheBudgetLeftOutWhole)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::string path = dir.path("array.dxf");
    run("/usr/bin/python3 " ZT_DXF_ORACLE " array " + path + " 700 80 50 10 10 1");
    NotifyCapture cap(ZT_NFY_INFO);
    ztNode *root = ztdLoadFile_dxf(path.c_str());
    ASSERT_NE(root, nullptr);
    const std::vector<Tri> tris = trianglesOf(root);
    ztDelete(root);
    EXPECT_EQ(tris.size(), 100u * 698);
    for (const Tri &t : tris)
        ASSERT_LT(t[0].v[1], -500.0f) << "a triangle of the array past the budget or after it";
    std::vector<std::string> want = withPath(
        {"2/5 ztdLoadFile_dxf: %s: the drawing makes more than 2097152 triangles: the rest is "
         "left out"},
        path);
    const std::vector<std::string> stats = statistics(path, 100 * 698);
    want.insert(want.end(), stats.begin(), stats.end());
    EXPECT_EQ(cap.lines(ZT_NFY_INFO), want);

    // A polygon mesh counts the quadrilaterals it draws: one of a single
    // row draws none, however many copies an array makes of it.
    const std::string row = dir.path("row.dxf");
    std::ofstream(row) << drawing(
        face("3DFACE", {0, 0, 0, 1, 0, 0, 1, 1, 0}) +
            insert("R", " 70\n2000\n 71\n1000\n 44\n1\n 45\n1\n"),
        block("R", "  0\nPOLYLINE\n 66\n1\n 70\n16\n 71\n1\n 72\n3\n"
                   "  0\nVERTEX\n 10\n0\n 20\n0\n 30\n0\n  0\nVERTEX\n 10\n1\n 20\n0\n 30\n0\n"
                   "  0\nVERTEX\n 10\n2\n 20\n0\n 30\n0\n  0\nSEQEND\n"));
    cap.clear();
    root = ztdLoadFile_dxf(row.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(trianglesOf(root).size(), 1u);
    ztDelete(root);
    EXPECT_EQ(cap.lines(ZT_NFY_WARN), std::vector<std::string>());
}

// A block of one 3DFACE of three corners (its fourth corner its third),
// written by ezdxf, counts one triangle a copy against the load's budget:
// a MINSERT of 2,048 x 513 copies (more than half the budget) is drawn
// whole, without a warning; followed by a MINSERT of 1,023 x 1,023 copies
// (together one triangle past the budget), the second is left out whole,
// with the warning. The statistics count what is drawn.
TEST(Dxf, BlockOfATriangleCountsOneTriangleACopy)
{
    loadertest::configure();
    zttest::TempDir dir;
    const long copies = 2048L * 513;
    ASSERT_GT(2 * copies, ZTD_LOAD_TRIANGLES);
    ASSERT_EQ(copies + 1023L * 1023, ZTD_LOAD_TRIANGLES + 1);
    const struct {
        const char *name, *arrays;
        bool warned;
    } cases[] = {{"fits.dxf", "2048 513", false}, {"past.dxf", "2048 513 1023 1023", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(c.name);
        run("/usr/bin/python3 " ZT_DXF_ORACLE " minsert " + path + " " + c.arrays);
        NotifyCapture cap(ZT_NFY_INFO);
        ztNode *root = ztdLoadFile_dxf(path.c_str());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(triangleCount(root), copies);
        ztDelete(root);
        std::vector<std::string> want;
        if (c.warned)
            want.push_back("2/5 ztdLoadFile_dxf: " + path +
                           ": the drawing makes more than 2097152 triangles: the rest is left out");
        for (const std::string &line : statistics(path, copies))
            want.push_back(line);
        EXPECT_EQ(cap.lines(ZT_NFY_INFO), want);
    }
}

// Every colour index, BYBLOCK and BYLAYER outside a block, and true
// colours over an index, as ezdxf resolves them; indices outside the
// format's are white.
TEST(Dxf, Colours)
{
    loadertest::configure();
    zttest::TempDir dir;
    std::string faces;
    for (int i = 0; i <= 257; i++) {
        const float x = (float)(i % 16), y = (float)(i / 16);
        faces += face("3DFACE", {x, y, 0, x + 0.5f, y, 0, x, y + 0.5f, 0}, i);
    }
    for (int rgb : {0x000000, 0x123456, 0xfedcba})
        faces += face("3DFACE", {20, (float)rgb / 1e6f, 0, 21, 0, 0, 20, 1, 0}, 3,
                      "420\n" + std::to_string(rgb) + "\n");
    const std::string path = dir.path("c.dxf");
    std::ofstream(path) << drawing(faces);
    NotifyCapture quiet(ZT_NFY_FATAL);
    ztNode *root = ztdLoadFile_dxf(path.c_str());
    EXPECT_EQ(compare(trianglesOf(root), ezdxfRead({path})[path].triangles), "");
    ztDelete(root);

    for (int index : {-1, -300, 999999}) {
        SCOPED_TRACE(index);
        std::ofstream(path) << drawing(face("3DFACE", {0, 0, 0, 1, 0, 0, 1, 1, 0}, index));
        root = ztdLoadFile_dxf(path.c_str());
        const std::vector<Tri> tris = trianglesOf(root);
        ASSERT_EQ(tris.size(), 1u);
        for (const Corner &c : tris[0])
            EXPECT_EQ(std::vector<float>(c.v + 6, c.v + 10), std::vector<float>({1, 1, 1, 1}));
        ztDelete(root);
    }

    // A face record's own colour index over its mesh's true colour, and a
    // layer whose colour is past any integer.
    const struct {
        const char *what;
        std::string text;
        std::vector<float> rgba;
    } own[] = {
        {"a face record's index over the mesh's true colour",
         drawing("  0\nPOLYLINE\n 66\n1\n 70\n64\n 71\n3\n 72\n1\n420\n65280\n"
                 "  0\nVERTEX\n 10\n0\n 20\n0\n 30\n0\n 70\n192\n"
                 "  0\nVERTEX\n 10\n1\n 20\n0\n 30\n0\n 70\n192\n"
                 "  0\nVERTEX\n 10\n0\n 20\n1\n 30\n0\n 70\n192\n"
                 "  0\nVERTEX\n 62\n1\n 10\n0\n 20\n0\n 30\n0\n 70\n128\n 71\n1\n 72\n2\n"
                 " 73\n3\n  0\nSEQEND\n"),
         {1, 0, 0, 1}},
        {"a layer colour past any integer",
         "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n  0\nLAYER\n  2\nL\n"
         " 62\n-99999999999\n  0\nENDTAB\n  0\nENDSEC\n" +
             drawing(face("3DFACE", {0, 0, 0, 1, 0, 0, 1, 1, 0}, 256, "  8\nL\n")),
         {1, 1, 1, 1}},
    };
    for (const auto &o : own) {
        SCOPED_TRACE(o.what);
        std::ofstream(path) << o.text;
        root = ztdLoadFile_dxf(path.c_str());
        const std::vector<Tri> tris = trianglesOf(root);
        ASSERT_EQ(tris.size(), 1u);
        for (const Corner &c : tris[0])
            EXPECT_EQ(std::vector<float>(c.v + 6, c.v + 10), o.rgba);
        ztDelete(root);
    }
}
