// The geometry set's readable dump: two small sets (strips with hidden
// strips and every binding kind; a packed triangle) against the expected
// text, and the layout rules around it.
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <qvInit.h>

#include "qv/isect/dumptext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class GSetDump : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
};

using dumptest::capture;
using dumptest::named;

// Returns what print writes at the given verbose level, and expects print to return 1, where the
// display list's print returns 0. The tests below use level 3 to get the vertex values and level 1
// for the head of the dump.
std::string dump(ztGeoSet *g, unsigned int verbose, const char *prefix)
{
    return capture([&](FILE *f) { EXPECT_EQ(g->print(0, verbose, prefix, f), 1); });
}

TEST_F(GSetDump, SmallSetsAsExpected)
{
    // Two strips, the second hidden: per-vertex colours and texture
    // coordinates, per-strip normals.
    int lengths[] = {4, -3};
    // The negative length hides the second strip, but its three vertices still take their place in
    // the arrays: 4 + 3 = 7.
    float coords[7 * 3], colors[7 * 4], texCoords[7 * 2];
    // Every vertex gets values of its own, so a value printed from the wrong place changes the
    // text. Vertex 5 has coordinates (2, 1, 1), colours from 0.625 up and texture coordinates
    // (2.5, -0.25). All are multiples of 1/8, which a float holds exactly.
    for (int v = 0; v < 7; v++) {
        coords[3 * v] = (float)(v / 2);
        coords[3 * v + 1] = (float)(v % 2);
        coords[3 * v + 2] = v < 4 ? 0.0f : 1.0f;
        for (int k = 0; k < 4; k++)
            colors[4 * v + k] = 0.125f * (float)(v + k);
        texCoords[2 * v] = 0.5f * (float)v;
        texCoords[2 * v + 1] = 1.0f - 0.25f * (float)v;
    }
    // Bound per primitive, so there are two normals, one for each strip, and the hidden strip has
    // one as well.
    float normals[] = {0, 0, 1, 0, 0, -1};
    ztGeoSet *strips = ztNewGSet(NULL);
    strips->setPrimType(ZTGS_TRISTRIPS);
    strips->setNumPrims(2);
    strips->setPrimLengths(lengths);
    strips->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    strips->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors, NULL);
    strips->setAttr(ZTGS_NORMAL3, ZTGS_PER_PRIM, normals, NULL);
    strips->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, texCoords, NULL);

    // One triangle drawn from a packed array of format 1 (colour bytes,
    // short normal, two float texture coordinates, coordinates); its
    // colours and normals also in lists, indexed overall.
    struct Element {
        unsigned char rgba[4];
        short n[3];
        short pad;
        float st[2];
        float xyz[3];
    } packed[3] = {{{255, 0, 0, 255}, {0, 0, 32767}, 0, {0, 0}, {0, 0, 0}},
                   {{0, 255, 0, 128}, {0, 32767, 0}, 0, {1, 0}, {1, 0, 0}},
                   {{0, 0, 255, 0}, {-32767, 0, 0}, 0, {0, 1}, {0, 1, 0}}};
    // The fields add up to 4 + 6 + 2 + 8 + 12 = 32 bytes, with pad filling the normal up to 8. The
    // set gets only an untyped pointer and the format number, so padding added by the compiler
    // would shift what it reads.
    static_assert(sizeof(Element) == 32, "format 1 element");
    // The lists repeat the packed triangle in floats: 255 becomes 1, 128 about 0.5, and 32767 in a
    // normal becomes 1.
    float triCoords[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    float triColors[] = {1, 0, 0, 1, 0, 1, 0, 0.5f, 0, 0, 1, 0};
    float triNormals[] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    ztGeoSet *tri = ztNewGSet(NULL);
    tri->setPrimType(ZTGS_TRIS);
    tri->setNumPrims(1);
    tri->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, triCoords, NULL);
    tri->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, triColors, NULL);
    tri->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, triNormals, NULL);
    // The texture coordinates are shared with the strips; the triangle uses the first three pairs.
    // Both dumps therefore show the same address, named "<texcoords>".
    tri->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, texCoords, NULL);
    // For ZTGS_PACKED the second argument is the format number, not a binding, and the draw mode
    // set next makes the set draw from this array.
    tri->setAttr(ZTGS_PACKED, 1, packed, NULL);
    tri->setDrawMode(ZTGS_DRAW_PACKED, 1);
    ASSERT_EQ(tri->flags & ZTGS_F_VA_COORDS, (unsigned)ZTGS_F_VA_COORDS);

    // Both dumps go into one fixture, and the different prefixes show which set a line belongs to.
    std::string text = named(dump(strips, 3, "> ") + dump(tri, 3, "  "),
                             {{strips, "<strips>"},
                              {coords, "<coords>"},
                              {colors, "<colors>"},
                              {normals, "<normals>"},
                              {texCoords, "<texcoords>"},
                              {tri, "<tri>"},
                              {triCoords, "<tricoords>"},
                              {triColors, "<tricolors>"},
                              {triNormals, "<trinormals>"},
                              {packed, "<packed>"}});
    EXPECT_EQ(text, dumptest::fixture("gset.txt", text));
    strips->checkDelete();
    tri->checkDelete();
}

// The heads of the value lines (each line up to its number or index),
// after the strip lengths.
std::vector<std::string> valueHeads(const std::string &text)
{
    std::vector<std::string> heads;
    // The shortest match wins, so a head ends at the first index or number with a colon: "Coord
    // 0: X: ..." is cut to "Coord    0:", and an indexed line ends after its index.
    const std::regex head(R"(^.*?(Index: +\d+|\d+:))");
    // Starts on the line after the strip lengths, so the search must not be used on a dump without
    // that line.
    size_t at = text.find('\n', text.find("Strip Lengths:")) + 1;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        std::smatch m;
        // The first line with neither form ends the list, such as the closing line of the set, so
        // heads from separate blocks can't run together.
        if (!std::regex_search(line, m, head))
            break;
        heads.push_back(m.str(0));
    }
    return heads;
}

// Flat strips carry no colour on the first two vertices of each strip;
// an overall value comes first, in the form of the set's indexing.
TEST_F(GSetDump, FlatStripsAndOverallValues)
{
    int lengths[] = {4, 3};
    // A flat strip of n vertices takes n - 2 colours, so lengths 4 and 3 need 2 + 1 = 3 colours
    // for 7 vertices.
    float coords[7 * 3] = {0}, colors[3 * 4] = {0}, normal[3] = {0, 0, 1};
    // The indices run backwards so that an index can't be mistaken for a running count: the first
    // vertex must print 6 and the first colour 2.
    unsigned short index[7] = {6, 5, 4, 3, 2, 1, 0}, colorIndex[3] = {2, 1, 0}, normalIndex[1] = {0};
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "not indexed");
        ztGeoSet *g = ztNewGSet(NULL);
        g->setPrimType(ZTGS_FLAT_TRISTRIPS);
        g->setNumPrims(2);
        g->setPrimLengths(lengths);
        g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, indexed ? index : NULL);
        g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors, indexed ? colorIndex : NULL);
        g->setAttr(ZTGS_NORMAL3, ZTGS_OVERALL, normal, indexed ? normalIndex : NULL);
        // The first colour follows the third vertex of a strip. In the plain form these are
        // vertices 2 and 3 of the first strip and vertex 6, the third of the second strip. The
        // comma before the indexed overall normal is part of the printed line.
        std::vector<std::string> want =
            indexed ? std::vector<std::string>{", Overall Normal Index:   0", "Coord Index:    6",
                                               "Coord Index:    5", "Coord Index:    4",
                                               "Color Index:    2", "Coord Index:    3",
                                               "Color Index:    1", "Coord Index:    2",
                                               "Coord Index:    1", "Coord Index:    0",
                                               "Color Index:    0"}
                    : std::vector<std::string>{"Overall Normal   0:", "Coord    0:", "Coord    1:",
                                               "Coord    2:", "Color    0:", "Coord    3:",
                                               "Color    1:", "Coord    4:", "Coord    5:",
                                               "Coord    6:", "Color    2:"};
        EXPECT_EQ(valueHeads(dump(g, 3, "")), want);
        g->checkDelete();
    }
}

// A flat strip set drawn from its packed array with its normals in the
// normal list (format 3) reads one list normal per vertex; its colours,
// and its normals when it is drawn from its lists, skip the first two
// vertices of each strip.
TEST_F(GSetDump, PackedFlatStripsListTheirNormalsPerVertex)
{
    int lengths[] = {4, 3};
    // There are seven normals for the packed case, which reads one per vertex. Drawn from its
    // lists, the set uses only the first three, in step with the three colours.
    float coords[7 * 3] = {0}, colors[3 * 4] = {0}, normals[7 * 3] = {0};
    unsigned char element[7 * 4] = {0};
    ztGeoSet *g = ztNewGSet(NULL);
    g->setPrimType(ZTGS_FLAT_TRISTRIPS);
    g->setNumPrims(2);
    g->setPrimLengths(lengths);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors, NULL);
    g->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, normals, NULL);
    g->setAttr(ZTGS_PACKED, 3, element, NULL);
    const struct {
        bool drawnPacked;
        std::vector<std::string> want;
    } cases[] = {
        {true,
         {"Coord    0:", "Normal   0:", "Coord    1:", "Normal   1:", "Coord    2:", "Color    0:",
          "Normal   2:", "Coord    3:", "Color    1:", "Normal   3:", "Coord    4:", "Normal   4:",
          "Coord    5:", "Normal   5:", "Coord    6:", "Color    2:", "Normal   6:"}},
        {false,
         {"Coord    0:", "Coord    1:", "Coord    2:", "Color    0:", "Normal   0:", "Coord    3:",
          "Color    1:", "Normal   1:", "Coord    4:", "Coord    5:", "Coord    6:", "Color    2:",
          "Normal   2:"}},
    };
    // The same set is dumped twice with only the draw mode changed, so a difference in the heads
    // comes from that switch alone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.drawnPacked ? "drawn packed" : "drawn from its lists");
        g->setDrawMode(ZTGS_DRAW_PACKED, c.drawnPacked);
        std::vector<std::string> heads = valueHeads(dump(g, 3, ""));
        // The packed listing follows the list values, and its "packed prim 0 vertex 0:" lines
        // match the head pattern too, so the heads are cut off at the first of them. Without such
        // a line find_if returns end() and the erase removes nothing.
        auto packed = std::find_if(heads.begin(), heads.end(), [](const std::string &h) {
            return h.find("packed prim") != std::string::npos;
        });
        heads.erase(packed, heads.end());
        EXPECT_EQ(heads, c.want);
    }
    g->checkDelete();
}

// The packed listing reads each element as its format lays it out: the
// texture coordinate's type and size, normals in the element or in the
// normal list, coordinates in the element or in the coordinate list.
TEST_F(GSetDump, PackedFormats)
{
    // The list values differ from those in the element, so the printed numbers tell the source: X
    // is 0.5 from the coordinate list and 7 from the element.
    float coordList[3] = {0.5f, 0.25f, 0.125f}, colorList[4] = {1, 1, 1, 1};
    float normalList[3] = {0, 0, 1}, texList[2] = {0, 0};
    // Three components and a filler, since a short normal takes 8 bytes in the element. The three
    // short texture coordinates in tex3s are filled up the same way.
    const short normal[4] = {10, -20, 30, 0};
    const float coord[3] = {7, 8, 9};
    const float tex2f[2] = {0.5f, 1.5f}, tex3f[3] = {1.5f, 2.5f, 3.5f};
    const short tex2s[2] = {11, -12}, tex3s[4] = {5, 6, 7, 0};
    const double tex2d[2] = {0.25, 0.75};
    // texBytes counts the filler as well. Where elementNormal or elementCoord is false, the
    // element has no such field, and the expected line holds the value from the list.
    struct Case {
        int format;
        const void *tex;
        size_t texBytes;
        bool elementNormal, elementCoord;
        const char *texLine, *normalLine, *coordLine;
    } cases[] = {
        {0, tex2f, 8, true, false, "texcoord 2f:  S: 0.500000\t  T: 1.500000",
         "norm     3s: NX: 10\t NY: -20\t NZ: 30", "X: 0.500000\t  Y: 0.250000\t  Z: 0.125000"},
        {4, tex2s, 4, true, true, "texcoord 2s:  S: 11\t  T: -12",
         "norm     3s: NX: 10\t NY: -20\t NZ: 30", "X: 7.000000\t  Y: 8.000000\t  Z: 9.000000"},
        {9, tex3f, 12, false, false, "texcoord 3f:  S: 1.500000\t  T: 2.500000\t  R: 3.500000",
         "norm    3f: NX: 0.000000\t NY: 0.000000\t NZ: 1.000000",
         "X: 0.500000\t  Y: 0.250000\t  Z: 0.125000"},
        {10, tex3s, 8, true, true, "texcoord 3s:  S; 5\t  T; 6\t  R: 7",
         "norm     3s: NX: 10\t NY: -20\t NZ: 30", "X: 7.000000\t  Y: 8.000000\t  Z: 9.000000"},
        {13, tex2d, 16, true, true, "texcoord 2d:  S: 0.25\t  T: 0.75",
         "norm     3s: NX: 10\t NY: -20\t NZ: 30", "X: 7.000000\t  Y: 8.000000\t  Z: 9.000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        // The fields are copied back to back in the order colour, normal, texture coordinate,
        // coordinate. The largest, format 13, takes 4 + 8 + 16 + 12 = 40 bytes. Its doubles start
        // at offset 12, where a struct could put padding before them.
        unsigned char element[64];
        size_t n = 0;
        // The dump prints the four bytes as one number. On a little-endian machine 1, 2, 3, 4
        // reads as 0x04030201, shown without the leading zero.
        const unsigned char rgba[4] = {1, 2, 3, 4};
        memcpy(element + n, rgba, 4), n += 4;
        // The comma makes the copy and the step of n one statement, so the if covers both and a
        // field left out takes no space.
        if (c.elementNormal)
            memcpy(element + n, normal, 8), n += 8;
        memcpy(element + n, c.tex, c.texBytes), n += c.texBytes;
        if (c.elementCoord)
            memcpy(element + n, coord, 12), n += 12;
        ztGeoSet *g = ztNewGSet(NULL);
        g->setPrimType(ZTGS_POINTS);
        g->setNumPrims(1);
        g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coordList, NULL);
        g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colorList, NULL);
        g->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, normalList, NULL);
        g->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, texList, NULL);
        g->setAttr(ZTGS_PACKED, c.format, element, NULL);
        g->setDrawMode(ZTGS_DRAW_PACKED, 1);
        std::string text = dump(g, 3, "");
        // The expected text runs on to the closing "} GeoSet", so an extra line after the
        // coordinates fails the comparison too.
        std::string want = std::string(" packed prim 0 vertex 0:\n") +
                           "    color4ub: 0x4030201\n    " + c.normalLine + "\n    " + c.texLine +
                           "\n    coord    3f:  " + c.coordLine + "\n} GeoSet";
        size_t at = text.find(" packed prim");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.substr(at, want.size()), want);
        g->checkDelete();
    }
}

TEST_F(GSetDump, LayoutRules)
{
    float coords[30 * 3] = {0};
    // The eighth fan is hidden: its length prints with the sign, yet it counts in the 10
    // primitives and the 30 vertices expected below.
    int ten[10] = {3, 3, 3, 3, 3, 3, 3, -3, 3, 3};
    ztGeoSet *g = ztNewGSet(NULL);
    g->setPrimType(ZTGS_TRIFANS);
    g->setNumPrims(10);
    g->setPrimLengths(ten);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);

    // Ten lengths break the line once, after the tenth, with nothing more.
    std::string v3 = dump(g, 3, "#");
    EXPECT_NE(v3.find("#  Strip Lengths: 3 3 3 3 3 3 3 -3 3 3\n#\t\t#Coord    0:"), std::string::npos)
        << v3;
    // Wireframe mode prints the public type.
    g->setDrawMode(ZTGS_DRAW_WIRE, 1);
    // Makes sure the set really stores the wireframe type; otherwise finding ZTGS_TRIFANS in the
    // text would prove nothing about the translation back.
    ASSERT_EQ(g->primType, ZTGS_WF_TRIFANS);
    std::string v1 = dump(g, 1, "");
    EXPECT_NE(v1.find("  Primitive: ZTGS_TRIFANS, NON-INDEXED, ztPrims=10, glPrims=10, verts=30\n"),
              std::string::npos)
        << v1;
    EXPECT_EQ(v1.find("Attribute List Pointers"), std::string::npos) << "only from verbose 2";
    // Without lengths; a colour binding without its list; an index list
    // missing on an indexed set: named, not read.
    g->setPrimLengths(NULL);
    unsigned short index[3] = {0, 1, 2};
    g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, NULL, NULL);
    g->setAttr(ZTGS_NORMAL3, ZTGS_OVERALL, coords, NULL);
    // The index on the coordinates makes the whole set count as indexed, so the overall normal,
    // set without an index, is now the one lacking its index list.
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, index);
    std::string bare = dump(g, 3, "");
    EXPECT_NE(bare.find("  Strip Lengths: NULL lengths array!\n"), std::string::npos) << bare;
    EXPECT_NE(bare.find("Color list: NULL\n"), std::string::npos) << bare;
    EXPECT_NE(bare.find("Normal index list: NULL\n"), std::string::npos) << bare;
    EXPECT_NE(bare.find(", INDEXED"), std::string::npos);

    // A GeoState prints itself after its line.
    ztGeoState *gs = new ztGeoState;
    g->setGState(gs);
    char line[64];
    // Both lines stand in one search string, so the state's own print must start right after the
    // set's line and show the same address.
    snprintf(line, sizeof line, "  GeoState: %p\nztGeoState: %p\n", (void *)gs, (void *)gs);
    EXPECT_NE(dump(g, 1, "").find(line), std::string::npos);

    // No prefix and no stream: the standard error stream, unprefixed.
    fflush(stderr);
    // The swap is made on descriptor 2 because print picks the stream itself. The copy in saved is
    // the way back to the real error stream.
    int saved = dup(2);
    FILE *tmp = tmpfile();
    dup2(fileno(tmp), 2);
    g->print(0, 1, NULL, NULL);
    // Flushed before descriptor 2 is put back, or buffered text would go to the real error stream
    // and not to tmp.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // After dup2 both descriptors share one file position, which print has moved to the end.
    rewind(tmp);
    char first[64] = {0};
    ASSERT_NE(fgets(first, sizeof first, tmp), nullptr);
    char expected[64];
    snprintf(expected, sizeof expected, "GeoSet: %p {\n", (void *)g);
    // fgets keeps the newline, so the expected line has one, and starting at "GeoSet" shows that a
    // null prefix adds nothing.
    EXPECT_STREQ(first, expected);
    fclose(tmp);
    g->checkDelete();
}

} // namespace
