// The geometry set's readable dump: two small sets (strips with hidden
// strips and every binding kind; a packed triangle) against the expected
// text, and the layout rules around it.
#include <ztGeoSet.h>
#include <ztGeoState.h>
#include <qvInit.h>

#include "qv/isect/dumptext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

class GSetDump : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
};

using dumptest::capture;
using dumptest::named;

std::string dump(ztGeoSet *g, unsigned int verbose, const char *prefix)
{
    return capture([&](FILE *f) { EXPECT_EQ(g->print(0, verbose, prefix, f), 1); });
}

TEST_F(GSetDump, SmallSetsAsExpected)
{
    // Two strips, the second hidden: per-vertex colours and texture
    // coordinates, per-strip normals.
    int lengths[] = {4, -3};
    float coords[7 * 3], colors[7 * 4], texCoords[7 * 2];
    for (int v = 0; v < 7; v++) {
        coords[3 * v] = (float)(v / 2);
        coords[3 * v + 1] = (float)(v % 2);
        coords[3 * v + 2] = v < 4 ? 0.0f : 1.0f;
        for (int k = 0; k < 4; k++)
            colors[4 * v + k] = 0.125f * (float)(v + k);
        texCoords[2 * v] = 0.5f * (float)v;
        texCoords[2 * v + 1] = 1.0f - 0.25f * (float)v;
    }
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
    static_assert(sizeof(Element) == 32, "format 1 element");
    float triCoords[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    float triColors[] = {1, 0, 0, 1, 0, 1, 0, 0.5f, 0, 0, 1, 0};
    float triNormals[] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    ztGeoSet *tri = ztNewGSet(NULL);
    tri->setPrimType(ZTGS_TRIS);
    tri->setNumPrims(1);
    tri->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, triCoords, NULL);
    tri->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, triColors, NULL);
    tri->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, triNormals, NULL);
    tri->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, texCoords, NULL);
    tri->setAttr(ZTGS_PACKED, 1, packed, NULL);
    tri->setDrawMode(ZTGS_DRAW_PACKED, 1);
    ASSERT_EQ(tri->flags & ZTGS_F_VA_COORDS, (unsigned)ZTGS_F_VA_COORDS);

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

TEST_F(GSetDump, LayoutRules)
{
    float coords[30 * 3] = {0};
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
    snprintf(line, sizeof line, "  GeoState: %p\nztGeoState: %p\n", (void *)gs, (void *)gs);
    EXPECT_NE(dump(g, 1, "").find(line), std::string::npos);

    // No prefix and no stream: the standard error stream, unprefixed.
    fflush(stderr);
    int saved = dup(2);
    FILE *tmp = tmpfile();
    dup2(fileno(tmp), 2);
    g->print(0, 1, NULL, NULL);
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    rewind(tmp);
    char first[64] = {0};
    ASSERT_NE(fgets(first, sizeof first, tmp), nullptr);
    char expected[64];
    snprintf(expected, sizeof expected, "GeoSet: %p {\n", (void *)g);
    EXPECT_STREQ(first, expected);
    fclose(tmp);
    g->checkDelete();
}

} // namespace
