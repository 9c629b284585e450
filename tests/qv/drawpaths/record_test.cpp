// The entries: with a display list open a set is recorded (the bare draw
// token, or its geometry state's record, found in the list's own table in
// index mode) and nothing reaches OpenGL; without one its geometry state
// is applied and the set drawn; the culler's entry records into the list
// it is given. The raster light-point draw and its token.
#include "pathfixture.h"

#include "geoset/drawtables.h"
#include "support/notifycapture.h"

#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztList.h>

#include <string>
#include <vector>

namespace {

using namespace drawtest;
using namespace pathtest;
using zttest::NotifyCapture;

// Fixture for the draw-entry tests. It owns one triangle set, two geometry states that cull
// opposite faces, two tables of those states and a flat display list. Because the states differ
// only in the face they cull, a test can tell which one was used from the recorded pointer or from
// OpenGL's cull face.
class Entries : public PathTest {
protected:
    void SetUp() override
    {
        PathTest::SetUp();
        // The fixed seed gives every run the same scene.
        std::mt19937 rng(4);
        Scene scene = makeScene(shapeFor(ZTGS_TRIS), ZTGS_PER_VERTEX, ZTGS_OFF, false, rng);
        set_ = makeSet(scene, false, rng);
        // The reference frame is taken before any geometry state exists, so it shows the set
        // without culling from culling_ or other_.
        want_ = drawFrame(set_->set, false, false);
        culling_ = new ztGeoState;
        culling_->setMode(ZTSTATE_CULLFACE, ZTCF_FRONT);
        ztMemory::ref(culling_);
        other_ = new ztGeoState;
        other_->setMode(ZTSTATE_CULLFACE, ZTCF_BACK);
        ztMemory::ref(other_);
        // Both tables hold the same two states in opposite order. Index 1 therefore means culling_
        // in the first and other_ in the second, which reveals the table a lookup went through.
        for (ztList *&t : tables_)
            t = new ztList(ZTLIST_ELT_SIZE, 2);
        tables_[0]->set(0, other_);
        tables_[0]->set(1, culling_);
        tables_[1]->set(0, culling_);
        tables_[1]->set(1, other_);
        list_ = new ztDispList(ZTDL_FLAT, 256);
    }
    void TearDown() override
    {
        // The list is closed and the current table cleared before either is freed, so neither
        // stays current as a dangling pointer. The fixture's own references on the states are
        // given up last, after the set and the tables that use them.
        ztDispList::close();
        ztGeoState::qv_applyTable(nullptr);
        delete list_;
        set_.reset();
        for (ztList *t : tables_)
            delete t;
        ztMemory::unrefDelete(culling_);
        ztMemory::unrefDelete(other_);
        PathTest::TearDown();
    }
    // The opcodes recorded into list_, and the pointer argument of each.
    std::vector<int> opcodes(std::vector<const void *> *args = nullptr) const
    {
        std::vector<int> ops;
        const DLElt *t = list_->headChunk->cells;
        // writeCount is used as a number of tokens, not cells: each pass reads the opcode cell and
        // the argument cell after it, then skips the token's whole length. The walk stays in the
        // head chunk, so whatever a test records has to fit there.
        for (int i = 0; i < list_->writeCount; ++i) {
            ops.push_back(t->i);
            if (args)
                args->push_back(t[1].p);
            t += ztDispList::qv_tokenLength(t);
        }
        return ops;
    }

    std::unique_ptr<SceneSet> set_;
    std::vector<unsigned char> want_;
    ztGeoState *culling_ = nullptr, *other_ = nullptr;
    ztList *tables_[2] = {};
    ztDispList *list_ = nullptr;
};

TEST_F(Entries, DrawRecordsIntoTheOpenList)
{
    ztGeoSet *g = set_->set;
    struct Case {
        const char *name;
        ztGeoState *gstate; // pointer mode
        int index;          // index mode when >= 0
        int listTable;      // the table current when the list opens (-1 none)
        bool recordsState;  // SAVEGS ... DRAW_GSET_GSTATE, else DRAW_GSET
        ztGeoState *recorded;
    };
    // The table current at open decides. In the third case the list opens with tables_[0] and
    // tables_[1] is made current afterwards; index 1 must still give culling_, not other_. The
    // last case opens without a table, so index 1 finds nothing even though the table made current
    // later has such an entry. Index 2 is one past the two entries.
    const Case cases[] = {
        {"no geometry state", nullptr, -1, 0, false, nullptr},
        {"a geometry state", culling_, -1, 0, true, culling_},
        {"index 1 of the list's table", nullptr, 1, 0, true, culling_},
        {"index 1 of the list's other table", nullptr, 1, 1, true, other_},
        {"an index past the list's table", nullptr, 2, 0, false, nullptr},
        {"a list without a table", nullptr, 1, -1, false, nullptr},
    };
    for (const Case &c : cases) {
        g->setGState(c.gstate);
        if (c.index >= 0)
            g->setGStateIndex(c.index);
        list_->reset();
        // This has to come before open(), since the list keeps the table that is current at that
        // moment.
        ztGeoState::qv_applyTable(c.listTable >= 0 ? tables_[c.listTable] : nullptr);
        list_->open();
        // The current table may change while the list records: the
        // list's own table decides.
        ztCurGStateTable = tables_[c.listTable == 1 ? 0 : 1];
        resetState(false, false);
        const GLCalls before = glCalls;
        const auto got = drawn([&] { ztDrawGSet(g); });
        ztDispList::close();
        // No glBegin and no lit pixel: recording must not draw as a side effect.
        EXPECT_EQ(glCalls.begin - before.begin, 0) << c.name;
        EXPECT_EQ(litPixels(got), 0) << c.name;
        std::vector<const void *> args;
        const std::vector<int> ops = opcodes(&args);
        ASSERT_FALSE(ops.empty()) << c.name;
        // Only the first and last tokens are pinned, because the state's own tokens lie between
        // them. Either draw token has the set as its first argument, so args.back() is checked for
        // both forms.
        if (c.recordsState) {
            EXPECT_EQ(ops.front(), DL_SAVEGS) << c.name;
            EXPECT_EQ(args.front(), c.recorded) << c.name;
            EXPECT_EQ(ops.back(), DL_DRAW_GSET_GSTATE) << c.name;
        } else {
            EXPECT_EQ(ops, std::vector<int>{DL_DRAW_GSET}) << c.name;
        }
        EXPECT_EQ(args.back(), g) << c.name;
        // Replayed, the set is drawn.
        ztGeoState::qv_applyTable(nullptr);
        // Culling is switched off in the toolkit's record and in OpenGL together, so the two agree
        // and a bare DRAW_GSET, which brings no state of its own, inherits no culling.
        ztCurGState->cullFace = ZTCF_OFF;
        glDisable(GL_CULL_FACE);
        resetState(false, false);
        const auto replayed = drawn([&] { list_->draw(); });
        // Any lit pixel will do; a replayed state may cull some of the triangles, so the frame
        // need not equal want_.
        EXPECT_GT(litPixels(replayed), 0) << c.name;
        ztFlushState();
        // Back to pointer mode, or the next case's gstate could be passed over for this index.
        g->setGStateIndex(-1);
    }
}

// Three calls give three forms: without a state a bare DRAW_GSET, with a new state SAVEGS up to
// DRAW_GSET_GSTATE, and with the state repeated a bare DRAW_GSET again.
TEST_F(Entries, CullersEntryRecordsIntoItsList)
{
    ztGeoSet *g = set_->set;
    // No list is open: the one given records.
    g->qv_draw(nullptr, list_, nullptr);
    g->qv_draw(culling_, list_, nullptr);
    g->qv_draw(culling_, list_, nullptr); // the same state still in force
    std::vector<const void *> args;
    std::vector<int> ops = opcodes(&args);
    // The checks below index from both ends, so the four expected tokens must be there first.
    ASSERT_GE(ops.size(), 4u);
    EXPECT_EQ(ops.front(), DL_DRAW_GSET);
    EXPECT_EQ(ops[1], DL_SAVEGS);
    EXPECT_EQ(args[1], culling_);
    EXPECT_EQ(ops[ops.size() - 2], DL_DRAW_GSET_GSTATE);
    EXPECT_EQ(ops.back(), DL_DRAW_GSET);
    EXPECT_EQ(args.back(), g);
    // Recording into a list passed as an argument must not make it the current one.
    EXPECT_EQ(ztCurDList, nullptr);
}

TEST_F(Entries, DrawAppliesTheGeometryStateAtOnce)
{
    ztGeoSet *g = set_->set;
    // Asks OpenGL itself rather than the toolkit's record; 0 stands for culling disabled.
    auto cullFace = [] {
        GLint mode = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &mode);
        return glIsEnabled(GL_CULL_FACE) ? mode : 0;
    };
    struct Case {
        const char *name;
        ztGeoState *gstate;
        int index;
        GLint cull; // the cull face in force after the draw
    };
    const Case cases[] = {
        {"no geometry state", nullptr, -1, 0},
        {"a geometry state", culling_, -1, GL_FRONT},
        {"index 0 of the current table", nullptr, 0, GL_BACK},
        {"an index past the current table", nullptr, 5, 0},
    };
    ztGeoState::qv_applyTable(tables_[0]);
    for (const Case &c : cases) {
        g->setGState(c.gstate);
        if (c.index >= 0)
            g->setGStateIndex(c.index);
        resetState(false, false);
        drawn([&] { g->draw(); });
        EXPECT_EQ(cullFace(), c.cull) << c.name;
        ztFlushState();
        // The plain entry draws with the state as it is.
        glDisable(GL_CULL_FACE);
        resetState(false, false);
        // The set still carries the case's state or index here, so a full match with want_ and no
        // culling show that this entry ignores both.
        EXPECT_EQ(differingPixels(drawn([&] { g->qv_draw(); }), want_), 0) << c.name;
        EXPECT_EQ(cullFace(), 0) << c.name;
        g->setGStateIndex(-1);
    }
    // The culler's entry without a list applies the state it is given.
    g->setGState(nullptr);
    resetState(false, false);
    // The set has no state of its own now, so GL_FRONT can only come from the argument.
    drawn([&] { g->qv_draw(culling_, nullptr, nullptr); });
    EXPECT_EQ(cullFace(), GL_FRONT) << "the culler's entry";
    ztFlushState();
    EXPECT_NO_GL_ERROR("draws with geometry states");
}

TEST_F(Entries, RasterDrawReachesTheRasterTableOnly)
{
    ztGeoSet *g = ztNewGSet(nullptr);
    // Every list the last raster routine (drawX_RASTER_POINTS_CvNvTvVv)
    // reads.
    static float coords[] = {0, 0, 0}, colors[] = {1, 1, 1, 1}, normals[] = {0, 0, 1},
                 texCoords[] = {0, 0};
    g->setNumPrims(1);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, nullptr);
    g->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors, nullptr);
    g->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, normals, nullptr);
    g->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, texCoords, nullptr);
    float sizes[1] = {2}, alphas[1] = {1};
    struct Case {
        const char *name;
        unsigned short drawIndex, objIndex;
        bool illegal;
    };
    // 63 is the last index accepted and 64 the first refused. The general index is accepted with
    // either object index.
    const Case cases[] = {
        {"the last raster routine", 63, 63, false},
        {"past the raster table", 64, 32, true},
        {"general", QV_DRAW_GENERAL, 32, false},
        {"general, an object index past the table", QV_DRAW_GENERAL, QV_DRAW_VA, false},
        {"the error entry", QV_DRAW_ERROR, 32, true},
    };
    for (bool recorded : {false, true}) {
        for (const Case &c : cases) {
            const std::string what = std::string(c.name) + (recorded ? ", replayed" : "");
            g->drawIndex = c.drawIndex;
            g->objIndex = c.objIndex;
            // Cleared each time, since each case passes the same two arrays and a pointer left
            // from the previous one would satisfy the checks.
            _ztLPointRasterSizes = _ztLPointRasterAlphaFactors = nullptr;
            NotifyCapture capture;
            if (recorded) {
                list_->reset();
                list_->open();
                // The token is built by hand, with its arguments in the order set, sizes, alphas.
                ztCurDList->qv_cmd(DL_RASTER);
                ztCurDList->qv_appendPointer(g);
                ztCurDList->qv_appendPointer(sizes);
                ztCurDList->qv_appendPointer(alphas);
                ztCurDList->qv_endCmd();
                ztDispList::close();
                list_->draw();
            } else {
                g->qv_drawRaster(sizes, alphas);
            }
            // Both pointers are expected even for an illegal index: refusing the draw does not
            // keep them from being set.
            EXPECT_EQ(_ztLPointRasterSizes, sizes) << what;
            EXPECT_EQ(_ztLPointRasterAlphaFactors, alphas) << what;
            const std::string illegal =
                "Illegal drawIndex(" + std::to_string(c.drawIndex) + ") in qv_drawRaster()";
            EXPECT_EQ(capture.has(illegal), c.illegal) << what;
            if (c.illegal) {
                EXPECT_EQ(capture.count(ZT_NFY_DEBUG), 1u) << what;
                EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_INTERNAL) << what;
            }
        }
    }
    // list_ still holds this pointer from the last recording, so it must not be drawn again after
    // this.
    ztMemory::checkDelete(g);
}

} // namespace
