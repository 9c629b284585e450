// The display list's readable dump: a small list of the token shapes the
// dump formats differently, with a nested list, a set and a frame end,
// against the expected text; the walk's other stops and the name tables.
#include <qv.h>
#include <ztDispList.h>

#include "qv/isect/dumptext.h"
#include "support/notifycapture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class DListDump : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
    // close() is static and ends whatever list is recording, so no list stays open to take in the
    // next test's commands.
    void TearDown() override { ztDispList::close(); }
};

using dumptest::capture;
using dumptest::named;

std::string dump(const ztDispList *dl, const char *prefix)
{
    return capture([&](FILE *f) { EXPECT_EQ(dl->print(0, 1, prefix, f), 0); });
}

// Only its address matters: the dump prints the pointer, which named() turns into "<callback>".
void noop(void *) {}

TEST_F(DListDump, SmallListAsExpected)
{
    static float coords[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ztGeoSet *tri = ztNewGSet(NULL);
    tri->setPrimType(ZTGS_TRIS);
    tri->setNumPrims(1);
    tri->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
    // This list is recorded and closed before dl opens, because the ztXxx calls record into
    // whichever list is open.
    ztDispList *nested = new ztDispList(ZTDL_FLAT, 68);
    nested->open();
    ztCullFace(ZTCF_BACK);
    ztDispList::close();

    ztDispList *dl = new ztDispList(ZTDL_FLAT, 68);
    dl->open();
    ztVec4 grey;
    grey.set(0.5f, 0.5f, 0.5f, 1);
    ztClear(ZTCL_COLOR | ZTCL_DEPTH, &grey);
    ztPushMatrix();
    ztTranslate(1, 2, 3);
    ztRotate(1, 90);
    ztMatrix m;
    m.makeIdent();
    // One element off the identity shows in the dump where mat[3][0] is printed.
    m.mat[3][0] = 5;
    ztLoadMatrix(&m);
    ztEnable(ZTEN_FOG);
    ztShadeModel(ZTSM_FLAT);
    ztAlphaFunc(0.25f, GL_GREATER);
    ztOverride(ZTSTATE_CULLFACE | ZTSTATE_DECAL, 1);
    ztGLOverride(ZTGL_TRANSPARENCY, 0);
    // The qv_record calls write a token straight into the open list, without the public call that
    // would normally produce it.
    ztCurDList->qv_recordF32(DL_MSMASK, 0.5f);
    ztPixScale(2);
    int data = 7;
    ztDispList::callback(noop, sizeof data, &data);
    nested->draw();
    ztCurDList->qv_recordPointer(DL_DRAW_GSET, tri);
    ztCurDList->qv_recordF32(DL_FOGSCALE, 2); // printed as a bad command
    ztPopMatrix();
    ztDispList::addCmd(ZTDL_END_OF_FRAME);
    ztTranslate(9, 9, 9); // after the frame end: not printed
    ztDispList::close();

    // Addresses change from run to run, so each one becomes a fixed name before the text is
    // compared with the fixture.
    std::string text = named(dump(dl, "| "), {{dl, "<list>"},
                                              {nested, "<nested>"},
                                              {tri, "<set>"},
                                              {(void *)noop, "<callback>"}});
    EXPECT_EQ(text, dumptest::fixture("dlist.txt", text));
    std::string second = dump(dl, "| ");
    EXPECT_EQ(second, dump(dl, "| ")) << "printing changes nothing";
    // The walk must use its own position: readPos still stands at the first cell of the first
    // chunk after three dumps.
    EXPECT_EQ(dl->readPos, dl->headChunk->cells);
    // dl refers to nested and tri by address and its dump goes into nested, so both must live
    // until the last dump is done.
    delete dl;
    delete nested;
    tri->checkDelete();
}

// The token lines the small list leaves out, one list of them in a row:
// each prints its own line and the walk steps over exactly its cells.
TEST_F(DListDump, TokenLines)
{
    // Puts a float's four bytes at the start of a 64-bit cell and leaves the rest zero, the form
    // in which these rows hand floats to the list.
    auto f = [](float a) {
        uint64_t c = 0;
        memcpy(&c, &a, 4);
        return c;
    };
    const uint64_t p = 0x1230, marked = 0x1231; // marked: the load's reference bit
    // An opcode, the cells that follow it, and its line in the dump. The cell count must be the
    // one the walk expects for that opcode, or every later row is read from the wrong place.
    struct Row {
        int op;
        std::vector<uint64_t> cells;
        const char *line;
    } rows[] = {
        {DL_APPLYTEX, {p}, "~DL Command APPLYTEX: 0x1230"},
        {DL_APPLYFOG, {0}, "~DL Command APPLYFOG: NULL"},
        {DL_APPLYTLOAD, {marked}, "~DL Command APPLYTLOAD: 0x1230"},
        {DL_APPLYTLOAD_PARTIAL, {marked, 500}, "~DL Command APPLYTLOAD_PARTIAL: p=0x1230,  ntexels=500"},
        {DL_APPLYCLIPTEX, {p, 1, 2, 3, 4, 0, 0, 0, 0, 0},
         "~DL Command APPLYCLIPTEX: p=0x1230 s=1 t=2 r=3 invalid=4"},
        {DL_APPLYVIRTUALCLIP, {p, 2, 5}, "~DL Command APPLYVIRTUALCLIP: p=0x1230, offset=2 levels=5"},
        {DL_APPLYCLIPCENTER, {p, 1, 2, 3}, "Bad DL Command: 19"},
        {DL_DRAWGLOBJ, {7}, "~DL Command DRAWGLOBJ: 7"},
        {DL_DRAW_GSET_GSTATE, {0}, "~DL Command DRAW_GSET_GSTATE:"},
        {DL_SPRITETRANS, {0, 0, 0}, "Bad DL Command: 37"},
        {DL_BEGINSPRITE_SINCOS, {p, 3, 1, 2, 3}, "Bad DL Command: 38"},
        {DL_DISABLE, {ZTEN_TEXMAT}, "~DL Command DISABLE: (10) ZTEN_TEXMAT"},
        {DL_ENABLE, {40}, "~DL Command ENABLE: (40) (ERROR0: add new token to dlEnaStr in ztDispList)"},
        {DL_GSETFILTER, {0xab}, "~DL Command GSETFILTER: 0xab"},
        {DL_FILL_TEX, std::vector<uint64_t>(14, 0), "Bad DL Command: 72"},
        {DL_APPLY_TEX_LOD_BIAS, {p, f(0.5f), f(1), f(2)},
         "~DL Command APPLY_TEX_LOD_BIAS: s=0.500000 t=1.000000 r=2.000000"},
        {DL_APPLY_TEX_MIN_LOD, {p, f(1)}, "~DL Command APPLY_TEX_MIN_LOD: p=0x1230, min=1.000000"},
        {DL_APPLY_TEX_MAX_LOD, {p, f(3)}, "~DL Command APPLY_TEX_MAX_LOD: p=0x1230, max=3.000000"},
        {DL_RASTER, {0, 0, 0}, "~DL Command RASTER:"},
        {DL_CALLIGRAPHIC, {0, 0, 0, 0, 0}, "~DL Command CALLIGRAPHIC:"},
        {DL_SELECT_CALLIGRAPHIC, {p}, "~DL Command SELECT_CALLIGRAPHIC:"},
        {DL_NPDIST, {f(1500)}, "~DL Command NPDIST: 1500.000000"},
        {DL_APPLYTEXMAT, {p}, "~DL Command DL_APPLYTEXMAT: 0x1230"},
        {DL_IDLETEX, {p}, "Bad DL Command: 89"},
        {DL_FOGOFFSET, {0, 0}, "Bad DL Command: 93"},
        {DL_BASICSTATE, {}, "~DL Command BASICSTATE"},
    };
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 68);
    dl->open();
    std::string want;
    for (const Row &r : rows) {
        // Rows that expect "Bad DL Command" carry their cells too. The walk has no text for them
        // but knows their size: after the three cells of DL_SPRITETRANS it must land on
        // DL_BEGINSPRITE_SINCOS.
        ztCurDList->qv_cmd(r.op);
        for (uint64_t c : r.cells)
            ztCurDList->qv_appendUI64(c);
        ztCurDList->qv_endCmd();
        want += std::string(r.line) + "\n";
    }
    ztDispList::close();
    // Only the list's own address needs a name, as the pointers in the rows are constants.
    std::string text = named(dump(dl, "~"), {{dl, "<list>"}});
    EXPECT_EQ(text, "~ztDispList (Flat): <list> {\n" + want +
                        "~    DL End: ZTDL_END_OF_LIST\n~} ztDispList (Flat): <list>\n");
    delete dl;
}

TEST_F(DListDump, WalkStopsAndPrefixes)
{
    // A ring prints its unread tokens; the end line's prefix is indented
    // only while that fits.
    ztDispList *ring = new ztDispList(ZTDL_RING, 68);
    ring->open();
    ztCullFace(ZTCF_FRONT);
    ztDispList::addCmd(ZTDL_RETURN);
    // This token lies behind the RETURN. Front is 1028 and back 1029 in OpenGL, so finding "1029"
    // in the text would mean the walk ran on.
    ztCullFace(ZTCF_BACK);
    ztDispList::close();
    char head[64];
    snprintf(head, sizeof head, "ztDispList (Ring): %p {\n", (void *)ring);
    std::string r = dump(ring, "");
    EXPECT_EQ(r.find(head), 0u) << r;
    EXPECT_NE(r.find("DL Command CULLFACE: 1028\nDL Command RETURN\n    DL End: ZTDL_RETURN\n"),
              std::string::npos)
        << r;
    EXPECT_EQ(r.find("1029"), std::string::npos) << "nothing after RETURN";
    // With 300 characters the end line loses its four spaces but keeps the whole prefix. The 250
    // characters further down still leave room for them, 254 in all.
    std::string longPrefix(300, '>');
    std::string l = dump(ring, longPrefix.c_str());
    EXPECT_NE(l.find("\n" + longPrefix + "DL End: ZTDL_RETURN\n"), std::string::npos);
    std::string edge(250, '-');
    EXPECT_NE(dump(ring, edge.c_str()).find(edge + "    DL End:"), std::string::npos);

    // A list drawn inside itself is named, not printed again; an opcode
    // outside the table ends the walk.
    ztDispList *a = new ztDispList(ZTDL_FLAT, 68), *b = new ztDispList(ZTDL_FLAT, 68);
    // b draws a while a is still empty, and a draws b afterwards, which closes the circle. The
    // dump of a goes into b, meets a again and must print the one-line note there instead of
    // descending without end.
    b->open();
    a->draw();
    ztDispList::close();
    a->open();
    b->draw();
    // Unlike the bad commands in TokenLines, 120 has no known size, so the walk can't find the
    // next token. It ends with ERROR, and the CULLFACE recorded next stays unprinted.
    ztCurDList->qv_recordOp(120);
    ztCullFace(ZTCF_BACK);
    ztDispList::close();
    std::string c = dump(a, "");
    char again[64];
    snprintf(again, sizeof again, "(ztDispList %p is printed above)\n", (void *)a);
    EXPECT_NE(c.find(again), std::string::npos) << c;
    EXPECT_NE(c.find("Bad DL Command: 120\n    DL End: ERROR\n"), std::string::npos) << c;
    EXPECT_EQ(c.find("CULLFACE"), std::string::npos);
    delete a;
    delete b;
    delete ring;

    EXPECT_STREQ(dlEndStr[ZTDL_END_OF_FRAME], "ZTDL_END_OF_FRAME");
    EXPECT_STREQ(dlEnaStr[ZTEN_TEXLOD], "ZTEN_TEXLOD");
    // An index without a token holds a placeholder text, so looking it up still gives a printable
    // string.
    EXPECT_STREQ(dlEnaStr[17], "(ERROR6: add new token to dlEnaStr in ztDispList)");
    EXPECT_STREQ(dlCmdStr[DL_SKIPWORDS], "SKIPWORDS");
}

} // namespace
