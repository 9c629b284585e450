// Colour tables: entries and bounds, compare, copy and print; applying a
// table makes its colours the current colour array under the state
// protocol, in every context and through display lists; destroyed and
// copied tables leave the current array valid; and the colours of an
// indexed-colour set drawn through the current table are the table's.
#include "fogtest.h"
#include "geoset/drawtables.h"
#include "support/notifycapture.h"

#include <cstdio>
#include <string>
#include <vector>

using fogtest::Counters;
using zttest::NotifyCapture;

namespace {

ztVec4 entry(int i) { return ztVec4(i / 256.0f, 1 - i / 256.0f, (i % 7) / 7.0f, 1); }

void fill(ztColortable *t, int from = 0)
{
    for (int i = 0; i < t->getCtabSize(); i++)
        t->setColor(i, entry(i + from));
}

class Colortable : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!qvIsInited())
            qvInit();
    }
};

TEST_F(Colortable, EntriesAndTheirBounds)
{
    ztColortable *t = ztNewCtab(256, NULL);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isOfType(ztColortable::getClassType()));
    EXPECT_STREQ(t->getTypeName(), "ztColortable");
    EXPECT_EQ(ztGetCtabClassType(), ztColortable::getClassType());
    EXPECT_EQ(ztGetCtabSize(t), 256);
    EXPECT_EQ(ztGetCtabColors(t), t->getColors());
    EXPECT_GE(ztMemory::getSize(t->getColors()), 256u * 16);
    // A new table is zero-filled.
    for (int i = 0; i < 256; i++)
        for (int k = 0; k < 4; k++)
            ASSERT_EQ(t->getColors()[i][k], 0.0f) << "entry " << i;

    const ztVec4 c(0.1f, 0.2f, 0.3f, 0.4f);
    for (int i : {0, 17, 255}) {
        EXPECT_EQ(ztCtabColor(t, i, &c), 1) << i;
        ztVec4 out(9, 9, 9, 9);
        EXPECT_EQ(ztGetCtabColor(t, i, &out), 1) << i;
        EXPECT_TRUE(out.equal(c)) << i;
    }
    for (int i : {256, -1, 1 << 30}) {
        const ztVec4 bad(7, 7, 7, 7);
        EXPECT_EQ(t->setColor(i, bad), 0) << i;
        ztVec4 out(9, 9, 9, 9);
        EXPECT_EQ(t->getColor(i, out), 0) << i;
        EXPECT_TRUE(out.equal(ztVec4(9, 9, 9, 9))) << "nothing copied out for " << i;
    }
    EXPECT_EQ(t->getColors()[255][0], 0.1f);
    EXPECT_EQ(ztCtabColor(t, 0, nullptr), 0);
    qvDelete(t);

    ztColortable dflt, small(16);
    EXPECT_EQ(dflt.getCtabSize(), 256);
    EXPECT_EQ(small.getCtabSize(), 16);
    NotifyCapture notes;
    ztColortable *none = ztNewCtab(-3, NULL);
    EXPECT_TRUE(notes.has("ztColortable() Bad size -3."));
    EXPECT_EQ(none->getCtabSize(), 0);
    EXPECT_EQ(none->setColor(0, ztVec4(1, 1, 1, 1)), 0);
    qvDelete(none);
}

TEST_F(Colortable, CompareCopyAndPrint)
{
    ztColortable a(16), b(256), c(16);
    fill(&a);
    fill(&b, 3);
    fill(&c);
    EXPECT_EQ(a.compare(&c), 0);
    EXPECT_EQ(a.compare(&b), -1) << "the smaller table first";
    EXPECT_EQ(b.compare(&a), 1);
    c.setColor(9, ztVec4(entry(9)[0], entry(9)[1], 0.99f, 1));
    EXPECT_EQ(a.compare(&c), -1) << "then the entries, RGBA each";
    EXPECT_EQ(c.compare(&a), 1);

    // 16 entries into 256: 16 entries, in the block it had.
    ztVec4 *block = b.getColors();
    EXPECT_EQ(b.copy(&a), 1);
    EXPECT_EQ(b.getCtabSize(), 16);
    EXPECT_EQ(b.getColors(), block);
    EXPECT_EQ(b.compare(&a), 0);
    // 256 entries into 16: a new block of 256.
    ztColortable big(256), into(16);
    fill(&big, 5);
    EXPECT_EQ(into.copy(&big), 1);
    EXPECT_EQ(into.getCtabSize(), 256);
    EXPECT_GE(ztMemory::getSize(into.getColors()), 256u * 16);
    EXPECT_EQ(into.compare(&big), 0);
    EXPECT_EQ(into.copy(&into), 1);
    EXPECT_EQ(into.compare(&big), 0);

    EXPECT_EQ(fogtest::printedLine(a, "ab "), fogtest::nameLine("ab ", "ztColortable", &a));

    NotifyCapture notes;
    ztVec4 v;
    EXPECT_EQ(ztGetCtabSize(nullptr), -1);
    EXPECT_EQ(ztCtabColor(nullptr, 0, &v), 0);
    EXPECT_EQ(ztGetCtabColor(nullptr, 0, &v), 0);
    EXPECT_EQ(ztGetCtabColors(nullptr), nullptr);
    ztApplyCtab(nullptr);
    for (const char *fn :
         {"ztGetCtabSize", "ztCtabColor", "ztGetCtabColor", "ztGetCtabColors", "ztApplyCtab"})
        EXPECT_TRUE(notes.has(std::string(fn) + "() NULL ztColortable*.")) << fn;
}

// The graphics state's part: no OpenGL is needed, only a current state.
class ColortableState : public Colortable {
protected:
    void SetUp() override
    {
        Colortable::SetUp();
        state_ = ztNewState(NULL);
    }
    void TearDown() override
    {
        ztDispList::close();
        qvDelete(state_);
    }
    ztState *state_ = nullptr;
};

TEST_F(ColortableState, ApplyMakesItsColoursCurrent)
{
    Counters counters;
    ztColortable *a = new ztColortable(8), *b = new ztColortable(4);
    EXPECT_EQ(ztGetCurCtab(), nullptr);
    ztApplyCtab(a);
    EXPECT_EQ(ztCurCtab, a->getColors());
    EXPECT_EQ(ztGetCurCtab(), a);
    EXPECT_TRUE(ztCurGState->modifiedMask & ZTSTATE_COLORTABLE);
    a->apply(); // already current: no change
    EXPECT_EQ(counters.modeCall[34], 2.0f);
    EXPECT_EQ(counters.modeChange[34], 1.0f);
    b->apply();
    EXPECT_EQ(ztCurCtab, b->getColors());
    EXPECT_EQ(counters.modeChange[34], 2.0f);

    ztOverride(ZTSTATE_COLORTABLE, 1);
    a->apply();
    EXPECT_EQ(ztGetCurCtab(), b);
    EXPECT_EQ(ztCurCtab, b->getColors());
    EXPECT_EQ(counters.modeCall[34], 4.0f);
    EXPECT_EQ(counters.modeChange[34], 2.0f);
    ztOverride(ZTSTATE_COLORTABLE, 0);

    // Each context state has its own current table; selecting one makes
    // its colours current.
    ztState *other = ztNewState(NULL);
    EXPECT_EQ(ztCurCtab, nullptr);
    a->apply();
    state_->select();
    EXPECT_EQ(ztCurCtab, b->getColors());
    other->select();
    EXPECT_EQ(ztCurCtab, a->getColors());
    state_->select();
    qvDelete(other);
    qvDelete(a);
    qvDelete(b);
}

// A geometry state with a colour table and colour-table mode makes its
// colours current and selects the general draw table; the next state
// restores both.
TEST_F(ColortableState, GeometryStateSwitchesTheColourTableMode)
{
    ztColortable *t = new ztColortable(4);
    ztGeoState *g = ztNewGState(NULL), *plain = ztNewGState(NULL);
    g->setAttr(ZTSTATE_COLORTABLE, t);
    g->setMode(ZTSTATE_ENCOLORTABLE, 1);
    plain->setMode(ZTSTATE_CULLFACE, GL_BACK);
    ztGeoSet::qv_selectDrawFuncs();
    g->apply();
    EXPECT_EQ(ztCurCtab, t->getColors());
    EXPECT_TRUE(ztGeoSet::activeModeMask & 0x2);
    EXPECT_EQ(_ztGSetDrawFuncs, _ztGSetGenDrawFuncs);
    plain->apply();
    EXPECT_FALSE(ztGeoSet::activeModeMask & 0x2);
    EXPECT_EQ(_ztGSetDrawFuncs, _ztGSetDirectDrawFuncs);
    qvDelete(t);
    qvDelete(g);
    qvDelete(plain);
}

// Copying into the current table moves the current colour array with
// the table's block; destroying the current table clears it and every
// level's pointer to the table.
TEST_F(ColortableState, CurrentColourArrayStaysValid)
{
    ztColortable *cur = new ztColortable(16);
    ztColortable big(256);
    fill(&big);
    cur->apply();
    EXPECT_EQ(cur->copy(&big), 1);
    ASSERT_EQ(ztCurCtab, cur->getColors());
    EXPECT_TRUE(ztCurCtab[255].equal(entry(255)));

    ztPushState();
    ASSERT_EQ(state_->geoStack[1].colortable, cur);
    qvDelete(cur);
    EXPECT_EQ(ztCurCtab, nullptr);
    EXPECT_EQ(state_->geoStack[0].colortable, nullptr);
    EXPECT_EQ(state_->geoStack[1].colortable, nullptr);
    EXPECT_EQ(ztGetCurCtab(), nullptr);
    ztPopState();

    // Saved by a geometry state's apply, then destroyed.
    ztColortable *global = new ztColortable(2), *own = new ztColortable(3);
    ztGeoState *g = ztNewGState(NULL);
    g->setAttr(ZTSTATE_COLORTABLE, own);
    global->apply();
    g->apply();
    ASSERT_EQ(ztSaveGState->colortable, global);
    qvDelete(global);
    EXPECT_EQ(ztSaveGState->colortable, nullptr);
    EXPECT_EQ(ztCurCtab, own->getColors()) << "only the destroyed table's colours are cleared";
    ztFlushState();
    qvDelete(own);
    qvDelete(g);
}

// Recorded, a table is one APPLYCTAB token, and a table the list's
// shadow holds an ORFLAG; replay makes its colours current.
TEST_F(ColortableState, RecordedTableReplaysAsApplied)
{
    ztColortable *t = new ztColortable(4);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    dl->open();
    t->apply();
    t->apply();
    ztDispList::close();
    EXPECT_EQ(ztCurCtab, nullptr) << "recording applies nothing";
    const DLElt *cells = dl->headChunk->cells;
    EXPECT_EQ(cells[0].i, DL_APPLYCTAB);
    EXPECT_EQ(cells[1].p, (void *)t);
    EXPECT_EQ(cells[2].i, DL_ORFLAG);
    EXPECT_EQ(cells[3].u64, (uint64_t)ZTSTATE_COLORTABLE);
    dl->draw();
    EXPECT_EQ(ztCurCtab, t->getColors());
    EXPECT_EQ(ztGetCurCtab(), t);
    qvDelete(dl);
    qvDelete(t);
}

// An indexed-colour set drawn with the current table in place of its
// colours, as the colour-table draw mode hands it to the draw routine,
// has the pixels of the same triangles drawn by plain OpenGL in the
// table's colours; its own colours appear nowhere.
class ColortableGL : public fogtest::StateGL {};

TEST_F(ColortableGL, IndexedColourSetDrawsTheTableColours)
{
    static float coords[] = {-0.9f, -0.9f, 0, 0.9f, -0.9f, 0, -0.9f, 0.9f, 0,
                             0.9f,  -0.8f, 0, 0.9f, 0.9f,  0, -0.8f, 0.9f, 0};
    // An indexed set: its coordinates in order, its colours through the
    // colour index list.
    static unsigned short coordIndex[] = {0, 1, 2, 3, 4, 5};
    static unsigned short index[] = {5, 2, 7, 1, 6, 3};
    // The set's own colours: grey everywhere, never drawn.
    static float own[8 * 4];
    for (float &v : own)
        v = 0.5f;
    ztColortable *table = new ztColortable(8);
    const float rgba[8][4] = {{1, 0, 0, 1},       {0, 1, 0, 1}, {0, 0, 1, 1},
                              {1, 1, 0, 1},       {0, 1, 1, 1}, {1, 0, 1, 1},
                              {0.2f, 0.4f, 0.6f, 1}, {0.9f, 0.7f, 0.1f, 1}};
    for (int i = 0; i < 8; i++)
        table->setColor(i, ztVec4(rgba[i][0], rgba[i][1], rgba[i][2], rgba[i][3]));
    table->apply();

    const struct {
        const char *name;
        int binding;
        int colours; // colours drawn: one overall, per triangle or per vertex
    } bindings[] = {{"overall", ZTGS_OVERALL, 1},
                    {"per primitive", ZTGS_PER_PRIM, 2},
                    {"per vertex", ZTGS_PER_VERTEX, 6}};
    glDisable(GL_DEPTH_TEST);
    for (const auto &b : bindings) {
        SCOPED_TRACE(b.name);
        ztGeoSet *gs = ztNewGSet(NULL);
        gs->setPrimType(ZTGS_TRIS);
        gs->setNumPrims(2);
        gs->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, coordIndex);
        gs->setAttr(ZTGS_COLOR4, b.binding, own, index);

        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(gs->qv_isIndexed());
        _ztGSetDirectDrawFuncs[gs->directIndex](gs, (char *)gs->coordList, NULL,
                                                (char *)ztCurCtab, NULL);
        std::vector<unsigned char> toolkit(kWidth * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, toolkit.data());

        glClear(GL_COLOR_BUFFER_BIT);
        glShadeModel(b.binding == ZTGS_PER_VERTEX ? GL_SMOOTH : GL_FLAT);
        glBegin(GL_TRIANGLES);
        for (int v = 0; v < 6; v++) {
            int k = b.colours == 1 ? 0 : (b.colours == 2 ? v / 3 : v);
            glColor4fv(rgba[index[k]]);
            glVertex3fv(&coords[3 * v]);
        }
        glEnd();
        std::vector<unsigned char> plain(kWidth * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, plain.data());
        EXPECT_NO_GL_ERROR("the two draws");

        int differing = 0, grey = 0, lit = 0;
        for (int p = 0; p < kWidth * kHeight; p++) {
            const unsigned char *t = &toolkit[4 * p], *q = &plain[4 * p];
            differing += t[0] != q[0] || t[1] != q[1] || t[2] != q[2];
            grey += t[0] == 128 && t[1] == 128 && t[2] == 128;
            lit += t[0] || t[1] || t[2];
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(grey, 0);
        EXPECT_GT(lit, kWidth * kHeight / 2);
        qvDelete(gs);
    }
    qvDelete(table);
}

} // namespace
