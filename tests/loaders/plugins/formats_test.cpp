// The poly, lsa, bpoly, kvo and bin plug-ins: files the tests write byte
// by byte from each format's layout (no other tool here writes these
// formats) give the triangles, normals, colours and texture coordinates
// numpy computes from the same data, with exact statistics lines; each
// format's edge cases form one table.
#include <ztdplugins.h>
#include <ztdu.h>

#include "loaders/plugins/plugins.h"
#include "loaders/toolkit.h"
#include "support/cost.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace plugintest;
using zttest::NotifyCapture;

namespace {

// Splits at newlines. The last newline adds no empty entry: "a\nb\n" and "a\nb" both give two
// lines, and an empty text gives none, so the result can be appended to a list of expected lines
// as it is.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// The statistics of a load: the header, then `counts` as continuation
// lines.
std::vector<std::string> statistics(const char *ext, const std::string &file,
                                    const std::vector<std::string> &counts)
{
    // The first entry names the plug-in by its extension. `file` may be a real path, or the "%s"
    // that stats() passes and sweep() fills in.
    std::vector<std::string> out = {"3/5 ztdLoadFile_" + std::string(ext) + ": " + file,
                                    "4/-1   Input Data:"};
    for (const std::string &c : counts)
        out.push_back("4/-1 " + c);
    return out;
}

// One row of a format's table. `data` is the whole file, byte for byte. `lines` is compared in
// order and in full, so a row that expects statistics after a warning must list both.
struct Edge {
    const char *name;
    std::string data;
    long tris;               // triangles drawn; -1: NULL
    std::vector<std::string> lines; // every message (%s: the file)
};

// Loads each case through the entry and checks the triangles and every
// message, and that no case does more work than a hundred loads of the
// first case that draws something (a larger case may read its own bytes).
void sweep(const char *ext, ztNode *(*load)(const char *), const std::vector<Edge> &cases)
{
    zttest::TempDir dir;
    // Loads once and drops the result, with its own capture at the FATAL level. Used for the loads
    // that are only measured, so that their messages stay out of the capture that sweep()
    // compares.
    auto quietly = [&](const std::string &path) {
        NotifyCapture quiet(ZT_NFY_FATAL);
        ztNode *root = load(path.c_str());
        if (root)
            ztDelete(root);
    };
    // The order of a table matters here: its first row with triangles becomes the yardstick. For
    // poly that is the very first row, for lsa it is "tm 4", since the rows before that one draw
    // nothing.
    const auto sound =
        std::find_if(cases.begin(), cases.end(), [](const Edge &c) { return c.tris > 0; });
    // A table in which no row draws would leave nothing to measure against. The assertion returns
    // from sweep() before `sound` is dereferenced.
    ASSERT_NE(sound, cases.end());
    const std::string soundPath = dir.path(std::string("sound.") + ext);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the load below opens it. The binary mode keeps bytes such as 0x0a unchanged.
    std::ofstream(soundPath, std::ios::binary) << sound->data;
    quietly(soundPath); // the first load's own set-up left out
    // A hundred loads give a limit with ample room for a damaged file, while a loader that trusts
    // a huge count and loops or allocates by it still goes over.
    const zttest::Work yardstick = zttest::workOf([&] {
        for (int k = 0; k < 100; k++)
            quietly(soundPath);
    });
    const std::string path = dir.path(std::string("edge.") + ext);
    for (const Edge &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row reuses the same path; opening the stream truncates the file, so nothing of a
        // longer earlier row is left behind.
        std::ofstream(path, std::ios::binary) << c.data;
        NotifyCapture cap(ZT_NFY_INFO);
        // Two loads per row: this one, under `cap`, for the triangles and messages, then a quiet
        // one for the work. Measuring in a load of its own keeps the capture's cost out of the
        // figure.
        ztNode *root = load(path.c_str());
        const zttest::Work work = zttest::workOf([&] { quietly(path); });
        // A case larger than a hundred sound files may be read whole, once.
        zttest::Work allowed = yardstick;
        // Only the limit on bytes read is raised, to twice the row's size where that is more. The
        // poly row with long lines has 150,070 bytes, so it may read 300,140, while a hundred
        // copies of its 49-byte yardstick come to just 4,900.
        allowed.bytesRead = std::max(allowed.bytesRead, 2 * (long long)c.data.size());
        EXPECT_TRUE(work.within(allowed))
            << work << "; " << sound->name << " a hundred times " << yardstick;
        // A negative `tris` asks for NULL, not for an empty scene. Should a node come back all the
        // same, the check fails and the node is still deleted at the end of the loop.
        if (c.tris < 0)
            EXPECT_EQ(root, nullptr);
        else
            EXPECT_EQ((long)trianglesOf(root).size(), c.tris);
        std::vector<std::string> want;
        for (const std::string &l : c.lines) {
            std::string line = l;
            // Only the first "%s" of a line is replaced, which is enough as long as a message
            // names the file once. Lines without it are compared as written.
            const size_t at = line.find("%s");
            if (at != std::string::npos)
                line.replace(at, 2, path);
            want.push_back(line);
        }
        // Whole lists are compared, so a missing, extra or reordered message fails the row.
        EXPECT_EQ(cap.lines(ZT_NFY_INFO), want);
        if (root)
            ztDelete(root);
    }
}

// Leaves "%s" where the path belongs, because the tables are built before sweep() has made its
// directory.
std::vector<std::string> stats(const char *ext, const std::vector<std::string> &counts)
{
    return statistics(ext, "%s", counts);
}

// The label is padded to 20 columns and the number right-aligned in 8: "Input vertices:" has 15
// letters, so five spaces follow it, then seven more and the 4. A longer label would push the
// number to the right and no longer match the loaders' lines.
std::string count(const char *label, long n)
{
    char b[64];
    snprintf(b, sizeof b, "    %-20s%8ld", label, n);
    return b;
}

// Words in big-endian order.
std::string be(const std::vector<uint32_t> &words)
{
    // Shifting from the top byte down gives the same file on any host: 21540 is 0x5424 and comes
    // out as the bytes 00 00 54 24.
    std::string out;
    for (uint32_t w : words)
        for (int s = 24; s >= 0; s -= 8)
            out.push_back((char)(w >> s));
    return out;
}

// The float's bit pattern as a word, so that be() can write floats and integers alike: 1.0f gives
// 0x3f800000. The copy through memcpy avoids reading a float through a pointer to another type.
uint32_t bits(float f)
{
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

// The value's bytes in the host's own order, unlike be(). The argument's type sets the field's
// width, so the casts at the callers matter: raw((int16_t)3) writes two bytes, raw((int32_t)3)
// four.
template <class T> std::string raw(T v) { return std::string((const char *)&v, sizeof v); }

} // namespace

// For each name the script leaves three files in the directory: the model, its expected triangles
// (.tris) and its count lines (.stats). The models are loaded through the general ztdLoadFile, so
// the statistics line with the extension also shows that the right plug-in was reached.
TEST(Formats, FilesGiveTheTrianglesNumpyComputes)
{
    loadertest::configure();
    zttest::TempDir dir;
    run("/usr/bin/python3 " ZT_FORMATS_ORACLE " " + dir.dir());
    const struct {
        // `state` must hold for every state found in the scene; `warning` is the one message
        // expected ahead of the statistics, or NULL. Only the lsa model is drawn without lighting
        // and material.
        const char *name, *ext, *state, *warning;
    } files[] = {
        {"points", "poly", "lighting 1 cull 1029 material 1", NULL},
        {"strips", "lsa", "lighting 0 cull 1029 material 0",
         "2/5 ztdLoadFile_lsa: unrecognized: x 1 2 3"},
        {"mesh16", "bpoly", "lighting 1 cull 1029 material 1", NULL},
        {"mesh32", "bpoly", "lighting 1 cull 1029 material 1", NULL},
        {"plain16", "bpoly", "lighting 1 cull 1029 material 1", NULL},
        {"records", "kvo", "lighting 1 cull 1029 material 1", NULL},
        {"quads", "bin", "lighting 1 cull 1029 material 1", NULL},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.path(std::string(f.name) + "." + f.ext);
        const std::vector<Tri> want = parseTriangles(slurp(dir.path(std::string(f.name) + ".tris")));
        // Guards the comparison below: with an empty or truncated .tris file, a loader that draws
        // next to nothing could otherwise agree with it.
        ASSERT_GT(want.size(), 5u);
        NotifyCapture cap(ZT_NFY_INFO);
        ztNode *root = ztdLoadFile(path.c_str());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(compare(trianglesOf(root), want), "");
        std::vector<std::string> lines =
            statistics(f.ext, path, linesOf(slurp(dir.path(std::string(f.name) + ".stats"))));
        // An unrecognized line is reported while the file is being read, the statistics after
        // that, so the warning goes in front.
        if (f.warning)
            lines.insert(lines.begin(), f.warning);
        EXPECT_EQ(cap.lines(ZT_NFY_INFO), lines);
        EXPECT_STREQ(ztGetNodeName(root), path.c_str());
        for (const std::string &s : statesOf(root))
            EXPECT_EQ(s, f.state);
        ztDelete(root);
    }
}

// The file counts points from 1 and the loader from 0, so the messages show one less than the
// file: with four points, index 5 is reported as 4, and the 4 that ends the range is itself not
// allowed. The huge index, 99999999999, must come back as 99999999998, which 32 bits could not
// hold. One bad index fails the whole load, even after a sound polygon.
TEST(Formats, PolyEdgeCases)
{
    loadertest::configure();
    const std::string pts = "points\n1: 0 0 0\n2: 1 0 0\n3: 1 1 0\n4: 0 1 0\n";
    // Shared by the rows that keep one polygon of the four points. Polygons of fewer than three
    // corners are not in the count: the row with three records, two of them too short, still
    // expects 1. The bpoly table differs in this.
    const std::vector<std::string> two = stats("poly", {count("Input vertices:", 4),
                                                        count("Input polygons:", 1)});
    const std::string noPoints = "2/5 ztdLoadFile_poly: %s does not begin with \"points\"",
                      noPolys = "2/5 ztdLoadFile_poly: %s: \"polys\" does not follow the points";
    sweep("poly", ztdLoadFile_poly,
          {{"keywords in any case", "POINTS\n1: 0 0 0\n2: 1 0 0\n3: 1 1 0\nPolys\n1: 1 2 3\n", 1,
            stats("poly", {count("Input vertices:", 3), count("Input polygons:", 1)})},
           {"no points keyword", "1: 0 0 0\npolys\n", -1, {noPoints}},
           {"no polys keyword", pts + "polygons\n1: 1 2 3\n", -1, {noPolys}},
           {"a word other than polys", pts + "faces\n1: 1 2 3\n", -1, {noPolys}},
           {"end of file before polys", pts, -1, {noPolys}},
           {"empty file", "", -1, {noPoints}},
           {"index above the points", pts + "polys\n1: 1 2 3\n2: 1 2 5\n", -1,
            {"2/5 ztdLoadFile_poly: index 4 out of range [0 .. 4]"}},
           {"index 0", pts + "polys\n1: 0 1 2\n", -1,
            {"2/5 ztdLoadFile_poly: index -1 out of range [0 .. 4]"}},
           {"a huge index", pts + "polys\n1: 1 2 99999999999\n", -1,
            {"2/5 ztdLoadFile_poly: index 99999999998 out of range [0 .. 4]"}},
           {"polygons of fewer than three are dropped", pts + "polys\n1: 1 2\n2:\n3: 1 3 4\n", 1,
            two},
           {"the only triangle has its corners in line",
            "points\n1: 0 0 0\n2: 1 1 1\n3: 2 2 2\npolys\n1: 1 2 3\n", -1, [] {
                // The points (0,0,0), (1,1,1) and (2,2,2) lie on one line, so the triangle has no
                // area and the load gives NULL. The file itself was read in full, which is why the
                // statistics still follow the warning and count the polygon.
                std::vector<std::string> lines = {
                    "2/5 ztdLoadFile_poly: %s: nothing to draw: every face is degenerate (no area)"};
                for (const std::string &l : stats("poly", {count("Input vertices:", 3),
                                                           count("Input polygons:", 1)}))
                    lines.push_back(l);
                return lines;
            }()},
           {"lines of any length", "# " + std::string(100000, 'c') + "\n" + pts +
                                       "polys\n1: 1 2 3" + std::string(50000, ' ') + "<c(1,0,0)\n",
            1, two},
           {"the polygons end at a line without a number", pts + "polys\n1: 1 2 3\nend\n2: 1 3 4\n",
            1, two}});
}

TEST(Formats, PolyAttributes)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::string path = dir.path("a.poly");
    // Polygon 1 has a colour of its own although point 1 has one too; each point of polygon 2 has
    // a colour; polygon 3 mixes points with and without colours and uses point 5, the only one
    // without a normal. Point 7 writes its attributes with a leading "<", which must read the
    // same.
    std::ofstream(path) << "points\n1: 0 0 0 c(0,0,1) n(0,0.6,0.8)\n2: 1 0 0 n(0,0.6,0.8)\n"
                           "3: 1 2 3 c(1,0,0) n(0,0.6,0.8)\n4: 0 1 0 n(0,0.6,0.8)\n"
                           "5: 0.5 1 0\n6: 2 2 3 c(0,0,1,0.5) n(0,0.6,0.8)\n"
                           "7: 2 3 3 <c(0,0,1) <n(0,0.6,0.8)\n"
                           "polys\n1: 1 2 4 c(0,1,0,1)\n2: 3 6 7\n3: 1 2 5\n";
    NotifyCapture quiet(ZT_NFY_FATAL);
    ztNode *root = ztdLoadFile_poly(path.c_str());
    const std::vector<Tri> tris = trianglesOf(root);
    ASSERT_EQ(tris.size(), 3u);
    typedef std::vector<float> V;
    // Cuts `n` floats out of a corner: the position starts at 0, the normal at 3 and the four
    // colour numbers at 6.
    auto at = [](const Corner &c, int from, int n) { return V(c.v + from, c.v + from + n); };
    // One bit for each polygon recognized: 1 for the second, 2 for the third, 4 for the first.
    // Triangles are told apart by their coordinates, so the test does not depend on the order in
    // which the loader draws them.
    int seen = 0;
    for (const Tri &t : tris) {
        for (const Corner &c : t) {
            // Only polygon 2 lies at z = 3. Its corners are told apart by x first, then y: x = 1
            // is point 3, which also has y = 2, so testing y first would take it for point 6. What
            // remains is point 7.
            if (t[0].v[2] == 3) {
                // Colours per corner: a red point with alpha 1, a colour
                // of four numbers, one of three.
                const V want = c.v[0] == 1   ? V{1, 0, 0, 1}
                               : c.v[1] == 2 ? V{0, 0, 1, 0.5f}
                                             : V{0, 0, 1, 1};
                EXPECT_EQ(at(c, 6, 4), want);
                EXPECT_EQ(at(c, 3, 3), (V{0, 0.6f, 0.8f}));
                seen |= 1;
            } else if (t[0].v[0] == 0.5f || t[1].v[0] == 0.5f || t[2].v[0] == 0.5f) {
                // A corner without a normal: facet normals; colours not at
                // every corner: the record's first, which point 1 wrote.
                EXPECT_EQ(at(c, 6, 4), (V{0, 0, 1, 1}));
                // One corner without a normal makes the loader ignore the normals of the other
                // two. The edges (1,0,0) and (0.5,1,0) have the cross product (0,0,1), which all
                // three corners get.
                EXPECT_EQ(at(c, 3, 3), (V{0, 0, 1}));
                seen |= 2;
            } else {
                // The polygon's own colour over its points'.
                EXPECT_EQ(at(c, 6, 4), (V{0, 1, 0, 1}));
                // The polygon's colour replaces only colours; the normals still come from the
                // points, all three of which have one.
                EXPECT_EQ(at(c, 3, 3), (V{0, 0.6f, 0.8f}));
                seen |= 4;
            }
        }
    }
    // Without this, three triangles that all came from one polygon would pass, since each would
    // satisfy its own branch.
    EXPECT_EQ(seen, 7);
    ztDelete(root);
}

TEST(Formats, LsaEdgeCases)
{
    loadertest::configure();
    // Five header lines, whose text does not matter here, then a command with three corners of x,
    // y, z and a packed colour.
    const std::string header = "h1\nh2\nh3\nh4\nh5\n", tri = "t 0 0 0 1 1 0 0 1 0 1 0 1\n";
    auto unknown = [](int n) {
        std::string lines;
        for (int i = 0; i < n; i++)
            lines += "x" + std::to_string(i) + "\n";
        return lines;
    };
    // The line for unknown commands is expected only when there were some. Vertices are counted as
    // drawn, three to a triangle: a strip of four makes two triangles and so counts 6, not 4.
    auto counts = [](long v, long p, long unknown = 0) {
        std::vector<std::string> c = {count("Input vertices:", v), count("Input polygons:", p)};
        if (unknown)
            c.push_back(count("Unknown commands:", unknown));
        return stats("lsa", c);
    };
    sweep("lsa", ztdLoadFile_lsa,
          {{"only the header", header, -1, counts(0, 0)},
           {"less than the header", "h1\nh2\n", -1,
            {"2/5 ztdLoadFile_lsa: %s ends inside the header"}},
           {"tm 4", header + "tm 4\n0 0 0 255\n1 0 0 255\n0 1 0 65280\n1 1 0 65280\n", 2,
            counts(6, 2)},
           {"qm 4", header + "qm 4\n0 0 0 1\n0 1 0 1\n1 0 0 1\n1 1 0 1\n", 2, counts(6, 2)},
           {"strip of 0 or less", header + "tm 0\nqm -5\ntm\n", -1, counts(0, 0)},
           {"strip cut short", header + "tm 9\n0 0 0 1\n1 0 0 1\n0 1 0 1\n1 1 0 1\n", 2,
            [&] {
                // The strip announces nine vertices and the file has four. Those four are still
                // drawn, as two triangles, after a warning that gives both numbers.
                std::vector<std::string> l = {
                    "2/5 ztdLoadFile_lsa: strip of 9 vertices ends after 4 at the end of the file"};
                for (const std::string &s : counts(6, 2))
                    l.push_back(s);
                return l;
            }()},
           {"a command word of 1000 letters", header + std::string(1000, 'w') + " 1 2 3\n" + tri,
            1,
            [&] {
                // The warning repeats the whole line, all 1000 letters of the word included, so a
                // buffer of fixed size would show here as a shortened message.
                std::vector<std::string> l = {"2/5 ztdLoadFile_lsa: unrecognized: " +
                                              std::string(1000, 'w') + " 1 2 3"};
                for (const std::string &s : counts(3, 1, 1))
                    l.push_back(s);
                return l;
            }()},
           // Unknown lines before the first command are reported when it
           // comes (the first hundred, then their count); without one the
           // file is not an lsa file.
           {"unknown lines, then a command", header + unknown(102) + tri + "y\n", 1,
            [&] {
                // Of the 102 lines x0 to x101 ahead of the command, x0 to x99 are reported one by
                // one and the last two as "2 more". The y after the command is reported directly,
                // and the total is 102 + 1 = 103.
                std::vector<std::string> l;
                for (int i = 0; i < 100; i++)
                    l.push_back("2/5 ztdLoadFile_lsa: unrecognized: x" + std::to_string(i));
                l.push_back(
                    "2/5 ztdLoadFile_lsa: %s: 2 more unrecognized lines before its first command");
                l.push_back("2/5 ztdLoadFile_lsa: unrecognized: y");
                for (const std::string &s : counts(3, 1, 103))
                    l.push_back(s);
                return l;
            }()},
           {"unknown lines alone", header + unknown(300), -1,
            {"2/5 ztdLoadFile_lsa: %s: no line after the header is an lsa command"}}});
    // Packed colours: 255 red, 65280 green.
    zttest::TempDir dir;
    const std::string path = dir.path("c.lsa");
    // 16711680 is 255 * 65536, so blue is the third byte from the bottom, above red and green. The
    // top byte is 0 in all three colours, yet the corners are expected with alpha 1.
    std::ofstream(path) << header << "t 0 0 0 255 1 0 0 65280 0 1 0 16711680\n";
    NotifyCapture quiet(ZT_NFY_FATAL);
    ztNode *root = ztdLoadFile_lsa(path.c_str());
    const std::vector<Tri> tris = trianglesOf(root);
    ASSERT_EQ(tris.size(), 1u);
    for (const Corner &c : tris[0]) {
        const float want[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
        // Picks the expected colour by position: x = 1 is the green corner, y = 1 the blue one,
        // the origin the red one. The order of the corners in the triangle is left open.
        const int k = c.v[0] == 1 ? 1 : c.v[1] == 1 ? 2 : 0;
        EXPECT_EQ(std::vector<float>(c.v + 6, c.v + 10), std::vector<float>(want[k], want[k] + 4));
    }
    ztDelete(root);
}

TEST(Formats, BpolyEdgeCases)
{
    loadertest::configure();
    // Only the magic 0x62706f32 takes 32-bit counts and a header of 14 bytes; any other gets
    // 16-bit counts and 10 bytes. The row that keeps 7 bytes therefore ends in the middle of the
    // polygon count.
    auto header = [](uint32_t magic, int32_t nv, int32_t np, uint16_t flags) {
        if (magic == 0x62706f32)
            return raw(magic) + raw(nv) + raw(np) + raw(flags);
        return raw(magic) + raw((int16_t)nv) + raw((int16_t)np) + raw(flags);
    };
    // Three points, (0,0,0), (1,0,0) and (0,1,0), in 36 bytes.
    const std::string tri = raw(0.0f) + raw(0.0f) + raw(0.0f) + raw(1.0f) + raw(0.0f) +
                            raw(0.0f) + raw(0.0f) + raw(1.0f) + raw(0.0f);
    // A polygon record is one byte, a 16-bit corner count and the indices from 1. For {1, 2, 3}
    // that makes 9 bytes; cut to 6, it holds one index and half of the next.
    auto poly16 = [](std::vector<uint16_t> idx) {
        std::string s = "x" + raw((int16_t)idx.size());
        for (uint16_t i : idx)
            s += raw(i);
        return s;
    };
    // `p` is the count in the file's header, so a polygon that is dropped for having two corners
    // is still in it.
    auto counts = [](long v, long p) {
        return stats("bpoly", {count("Input vertices:", v), count("Input polygons:", p)});
    };
    // The vertices are checked before the polygons: with flags 15 the 36 bytes are too few for
    // three vertices, so that message comes first, whatever the polygon count. A count of
    // 0x7fffffff at 12 bytes each would wrap to -12 in 32 bits and seem to fit. Two polygons
    // announced with one present fail only while the polygons are read, but 30000 fail at once.
    // The other magic has the bytes of 0x62706f6c reversed, so a file in the opposite byte order
    // is refused.
    sweep("bpoly", ztdLoadFile_bpoly,
          {{"16-bit", header(0x62706f6c, 3, 1, 0) + tri + poly16({1, 2, 3}), 1, counts(3, 1)},
           {"32-bit", header(0x62706f32, 3, 1, 0) + tri + "x" + raw((int32_t)3) +
                          raw((int32_t)3) + raw((int32_t)1) + raw((int32_t)2),
            1, counts(3, 1)},
           {"polygon colours read and unused",
            header(0x62706f6c, 3, 1, 2) + tri + "x" + raw(1.0f) + raw(0.0f) + raw(0.0f) +
                raw((int16_t)3) + raw((uint16_t)1) + raw((uint16_t)2) + raw((uint16_t)3),
            1, counts(3, 1)},
           {"a polygon of two is dropped", header(0x62706f6c, 3, 2, 0) + tri + poly16({1, 2}) +
                                               poly16({1, 2, 3}),
            1, counts(3, 2)},
           {"other magic", header(0x6c6f7062, 3, 1, 0) + tri + poly16({1, 2, 3}), -1,
            {"2/5 ztdLoadFile_bpoly: %s: wrong magic number 0x6c6f7062"}},
           {"header cut short", header(0x62706f6c, 3, 1, 0).substr(0, 7), -1,
            {"2/5 ztdLoadFile_bpoly: %s ends inside the header"}},
           {"second polygon missing", header(0x62706f6c, 3, 2, 0) + tri + poly16({1, 2, 3}), -1,
            {"2/5 ztdLoadFile_bpoly: %s ends inside the polygons"}},
           {"index out of range", header(0x62706f6c, 3, 1, 0) + tri + poly16({1, 2, 4}), -1,
            {"2/5 ztdLoadFile_bpoly: index 3 out of range [0 .. 3]"}},
           {"index 0", header(0x62706f6c, 3, 1, 0) + tri + poly16({0, 2, 3}), -1,
            {"2/5 ztdLoadFile_bpoly: index -1 out of range [0 .. 3]"}},
           {"indices cut short", header(0x62706f6c, 3, 1, 0) + tri + poly16({1, 2, 3}).substr(0, 6),
            -1, {"2/5 ztdLoadFile_bpoly: polygon vertex count 3 does not fit in %s"}},
           {"negative vertex count", header(0x62706f6c, -3, 1, 0) + tri + poly16({1, 2, 3}), -1,
            {"2/5 ztdLoadFile_bpoly: vertex count -3 does not fit in %s"}},
           {"vertex count past the file", header(0x62706f32, 0x7fffffff, 1, 0) + tri, -1,
            {"2/5 ztdLoadFile_bpoly: vertex count 2147483647 does not fit in %s"}},
           {"polygon count past the file", header(0x62706f32, 3, 0x40000000, 15) + tri, -1,
            {"2/5 ztdLoadFile_bpoly: vertex count 3 does not fit in %s"}},
           {"polygon count lying", header(0x62706f6c, 3, 30000, 0) + tri + poly16({1, 2, 3}), -1,
            {"2/5 ztdLoadFile_bpoly: polygon count 30000 does not fit in %s"}},
           {"negative polygon count", header(0x62706f6c, 3, -1, 0) + tri, -1,
            {"2/5 ztdLoadFile_bpoly: polygon count -1 does not fit in %s"}},
           {"polygon vertex count lying", header(0x62706f6c, 3, 1, 0) + tri + "x" +
                                              raw((int16_t)30000) + raw((uint16_t)1),
            -1, {"2/5 ztdLoadFile_bpoly: polygon vertex count 30000 does not fit in %s"}},
           {"negative polygon vertex count", header(0x62706f6c, 3, 1, 0) + tri + "x" +
                                                 raw((int16_t)-2) + raw((uint16_t)1),
            -1, {"2/5 ztdLoadFile_bpoly: polygon vertex count -2 does not fit in %s"}}});
}

TEST(Formats, KvoEdgeCases)
{
    loadertest::configure();
    // `count` primitives of `corners` unit-square corners, facing +z at
    // heights 0, 1, ...: normal, grey, position per corner.
    auto prims = [](int corners, int count) {
        const float sq[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        std::vector<uint32_t> w;
        // Each corner takes nine words, so a triangle takes 27 and a quad 36; the counts in the
        // records below are in these words. Three corners use the first three of the square.
        for (int p = 0; p < count; p++)
            for (int v = 0; v < corners; v++)
                for (float f : {0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f, sq[v][0], sq[v][1], (float)p})
                    w.push_back(bits(f));
        return w;
    };
    // Joins the parts into one big-endian file, so that a row can mix tokens, counts and
    // primitives.
    auto words = [](std::vector<std::vector<uint32_t>> parts) {
        std::vector<uint32_t> out;
        for (auto &p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return be(out);
    };
    const std::vector<std::string> none = stats("kvo", {});
    // Puts a row's warnings ahead of its statistics, in the order in which the loader reports
    // them.
    auto with = [&](std::vector<std::string> first, std::vector<std::string> counts) {
        for (const std::string &s : stats("kvo", counts))
            first.push_back(s);
        return first;
    };
    // Five words, less than one corner, to leave a primitive unfinished at the end of a file.
    const std::vector<uint32_t> rest = {bits(1.0f), bits(2.0f), bits(3.0f), bits(4.0f), bits(5.0f)};
    // A record is a token, a count of words and the data. The count is rounded down to whole
    // primitives: 53 words hold one triangle, and the next record starts after its 27 words, not
    // after 53. A record of 108 words with 77 left gives two quads, hence four triangles. Whatever
    // ends the reading early, such as a negative count or an unknown token, keeps what was read
    // before it; the sound record behind the negative count is not reached.
    sweep("kvo", ztdLoadFile_kvo,
          {{"magic and end", words({{21540, 4}}), -1, none},
           {"count 54: two triangles", words({{21540, 2, 54}, prims(3, 2), {4}}), 2,
            stats("kvo", {count("Input triangles:", 2)})},
           {"count 53: one, and the next record after it",
            words({{21540, 2, 53}, prims(3, 1), {1, 36}, prims(4, 1), {4}}), 3,
            stats("kvo", {count("Input triangles:", 1), count("Input quads:", 1)})},
           {"a record past the end keeps its whole primitives",
            words({{21540, 1, 36 * 3}, prims(4, 2), rest}), 4,
            stats("kvo", {count("Input quads:", 2)})},
           {"negative count ends the reading",
            words({{21540, 2, (uint32_t)-27}, prims(3, 1), {2, 27}, prims(3, 1)}), -1, none},
           {"OBJ_TRIMESH", words({{21540, 2, 27}, prims(3, 1), {3, 5}}), 1,
            with({"2/2 ztdLoadFile_kvo: OBJ_TRIMESH token encountered"},
                 {count("Input triangles:", 1)})},
           {"unknown token", words({{21540, 9, 0}}), -1,
            with({"2/2 ztdLoadFile_kvo: Invalid object token encountered"}, {})},
           {"no end token", words({{21540, 2, 27}, prims(3, 1)}), 1,
            stats("kvo", {count("Input triangles:", 1)})},
           {"other magic", words({{21539, 4}}), -1,
            {"2/2 ztdLoadFile_kvo: Invalid KVO magic number in file \"%s\""}},
           {"shorter than a word", std::string("\0\0", 2), -1,
            {"2/2 ztdLoadFile_kvo: Invalid KVO magic number in file \"%s\""}},
           {"empty", "", -1, {"2/2 ztdLoadFile_kvo: File \"%s\" is empty"}}});
}

TEST(Formats, BinEdgeCases)
{
    loadertest::configure();
    // Four corners, each a +z normal and a position: six words, or 24 bytes, a corner and 96 a
    // quadrilateral.
    auto quad = [](std::vector<float> xyz) {
        std::vector<uint32_t> w;
        for (int v = 0; v < 4; v++) {
            for (float n : {0.0f, 0.0f, 1.0f})
                w.push_back(bits(n));
            for (int j = 0; j < 3; j++)
                w.push_back(bits(xyz[(size_t)(3 * v + j)]));
        }
        return w;
    };
    // The header is three words, the second the number of vertices, not of quadrilaterals. It is
    // passed apart from the data so that a row can make the two disagree.
    auto file = [](uint32_t magic, uint32_t nv, std::vector<std::vector<uint32_t>> quads) {
        std::vector<uint32_t> out = {magic, nv, 0};
        for (auto &q : quads)
            out.insert(out.end(), q.begin(), q.end());
        return be(out);
    };
    const std::vector<uint32_t> square = quad({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    // Written out here because these labels are wider than the 20 columns of count() and their
    // numbers are not right-aligned.
    auto counts = [](long q, long t) {
        char a[64], b[64];
        snprintf(a, sizeof a, "    Raw quads:              %ld", q);
        snprintf(b, sizeof b, "    Triangles:              %ld", t);
        return stats("bin", {a, b});
    };
    // The raw count comes from the header: 12 vertices are 3 quadrilaterals even where the file
    // ends 50 bytes into the second, and only the first is drawn. Fewer than four vertices make
    // none and are refused, as is a negative number. A quadrilateral with two equal corners gives
    // one triangle, one with all four equal gives nothing. 21539 is the magic here and 21540 that
    // of kvo, so each table uses the other's as the wrong one.
    sweep("bin", ztdLoadFile_bin,
          {{"a square", file(21539, 4, {square}), 2, counts(1, 2)},
           {"third and fourth shared: a triangle",
            file(21539, 4, {quad({0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0})}), 1, counts(1, 1)},
           {"one point: nothing", file(21539, 8, {quad({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), square}),
            2, counts(2, 2)},
           {"a quadrilateral past the end ends the reading",
            file(21539, 12, {square, square}).substr(0, 12 + 4 * 24 + 50), 2, counts(3, 2)},
           {"vertex count 0", file(21539, 0, {square}), -1,
            {"2/2 LoadBin: Invalid quadrilateral count in file \"%s\""}},
           {"vertex count 3", file(21539, 3, {square}), -1,
            {"2/2 LoadBin: Invalid quadrilateral count in file \"%s\""}},
           {"negative vertex count", file(21539, (uint32_t)-8, {square}), -1,
            {"2/2 LoadBin: Invalid quadrilateral count in file \"%s\""}},
           {"other magic", file(21540, 4, {square}), -1,
            {"2/2 LoadBin: Invalid magic number in file \"%s\""}},
           {"empty", "", -1, {"2/2 readFile: File \"%s\" is empty"}}});
}

TEST(Formats, FilesNotFound)
{
    loadertest::configure();
    NotifyCapture cap(ZT_NFY_INFO);
    // These four report a missing file with the same line from ztdOpenFile(), so four equal lines
    // are expected. The kvo and bin loaders, below, word it themselves.
    for (auto load : {ztdLoadFile_dxf, ztdLoadFile_poly, ztdLoadFile_lsa, ztdLoadFile_bpoly})
        EXPECT_EQ(load("/nonexistent/file"), nullptr);
    EXPECT_EQ(cap.lines(ZT_NFY_INFO),
              std::vector<std::string>(4, "2/2 ztdOpenFile() Cannot find \"/nonexistent/file\"."));
    cap.clear();
    EXPECT_EQ(ztdLoadFile_kvo("/nonexistent/file.kvo"), nullptr);
    EXPECT_EQ(ztdLoadFile_bin("/nonexistent/file.bin"), nullptr);
    EXPECT_EQ(ztdLoadFile_bin(""), nullptr);
    // Neither this load nor the one above it leaves a message: five loads, but three lines in the
    // list below.
    EXPECT_EQ(ztdLoadFile_kvo(NULL), nullptr);
    zttest::TempDir dir;
    // A directory is found but cannot be read as a file, so the message differs from that for a
    // missing path.
    EXPECT_EQ(ztdLoadFile_kvo(dir.dir().c_str()), nullptr);
    EXPECT_EQ(cap.lines(ZT_NFY_INFO),
              (std::vector<std::string>{
                  "2/2 ztdLoadFile_kvo: Could not find \"/nonexistent/file.kvo\" in ZTPATH",
                  "2/2 readFile: Could not find \"/nonexistent/file.bin\" in ZTPATH",
                  "2/2 ztdLoadFile_kvo: Could not read file \"" + dir.dir() + "\""}));
}

// Before ztConfig no plug-in loads: each answers NULL with a usage
// Warning naming ztConfig.
TEST(Formats, BeforeConfig)
{
    // Unlike the tests above, this one does not call configure(). The messages are expected only
    // while ztConfig has not run, so the test cannot pass in a process where it already has.
    NotifyCapture cap(ZT_NFY_INFO);
    const struct {
        const char *name;
        ztNode *(*load)(const char *);
    } entries[] = {{"dxf", ztdLoadFile_dxf},   {"poly", ztdLoadFile_poly},
                   {"lsa", ztdLoadFile_lsa},   {"bpoly", ztdLoadFile_bpoly},
                   {"kvo", ztdLoadFile_kvo},   {"bin", ztdLoadFile_bin},
                   {"evt", ztdLoadFile_evt},   {"post", ztdLoadFile_post}};
    std::vector<std::string> want;
    for (const auto &e : entries) {
        // /dev/null exists and can be opened, so the NULL cannot be put down to a missing file.
        EXPECT_EQ(e.load("/dev/null"), nullptr);
        want.push_back(std::string("2/1 ztdLoadFile_") + e.name + "() Must call after ztConfig.");
    }
    // One line for each entry, in the table's order, and nothing else: a loader that went on to
    // open the file and complained about it would add a line and fail.
    EXPECT_EQ(cap.lines(ZT_NFY_INFO), want);
}
