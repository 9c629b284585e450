// The display list's readable dump: a small list of the token shapes the
// dump formats differently, with a nested list, a set and a frame end,
// against the expected text; the walk's other stops and the name tables.
#include <qv.h>
#include <ztDispList.h>

#include "qv/isect/dumptext.h"
#include "support/notifycapture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

class DListDump : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
    void TearDown() override { ztDispList::close(); }
};

using dumptest::capture;
using dumptest::named;

std::string dump(const ztDispList *dl, const char *prefix)
{
    return capture([&](FILE *f) { EXPECT_EQ(dl->print(0, 1, prefix, f), 0); });
}

void noop(void *) {}

TEST_F(DListDump, SmallListAsExpected)
{
    static float coords[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ztGeoSet *tri = ztNewGSet(NULL);
    tri->setPrimType(ZTGS_TRIS);
    tri->setNumPrims(1);
    tri->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);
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
    m.mat[3][0] = 5;
    ztLoadMatrix(&m);
    ztEnable(ZTEN_FOG);
    ztShadeModel(ZTSM_FLAT);
    ztAlphaFunc(0.25f, GL_GREATER);
    ztOverride(ZTSTATE_CULLFACE | ZTSTATE_DECAL, 1);
    ztGLOverride(ZTGL_TRANSPARENCY, 0);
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

    std::string text = named(dump(dl, "| "), {{dl, "<list>"},
                                              {nested, "<nested>"},
                                              {tri, "<set>"},
                                              {(void *)noop, "<callback>"}});
    EXPECT_EQ(text, dumptest::fixture("dlist.txt", text));
    std::string second = dump(dl, "| ");
    EXPECT_EQ(second, dump(dl, "| ")) << "printing changes nothing";
    EXPECT_EQ(dl->readPos, dl->headChunk->cells);
    delete dl;
    delete nested;
    tri->checkDelete();
}

TEST_F(DListDump, WalkStopsAndPrefixes)
{
    // A ring prints its unread tokens; the end line's prefix is indented
    // only while that fits.
    ztDispList *ring = new ztDispList(ZTDL_RING, 68);
    ring->open();
    ztCullFace(ZTCF_FRONT);
    ztDispList::addCmd(ZTDL_RETURN);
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
    std::string longPrefix(300, '>');
    std::string l = dump(ring, longPrefix.c_str());
    EXPECT_NE(l.find("\n" + longPrefix + "DL End: ZTDL_RETURN\n"), std::string::npos);
    std::string edge(250, '-');
    EXPECT_NE(dump(ring, edge.c_str()).find(edge + "    DL End:"), std::string::npos);

    // A list drawn inside itself is named, not printed again; an opcode
    // outside the table ends the walk.
    ztDispList *a = new ztDispList(ZTDL_FLAT, 68), *b = new ztDispList(ZTDL_FLAT, 68);
    b->open();
    a->draw();
    ztDispList::close();
    a->open();
    b->draw();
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
    EXPECT_STREQ(dlEnaStr[17], "(ERROR6: add new token to dlEnaStr in ztDispList)");
    EXPECT_STREQ(dlCmdStr[DL_SKIPWORDS], "SKIPWORDS");
}

} // namespace
