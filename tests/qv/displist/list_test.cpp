// Display lists without OpenGL: chunks, the recording protocol, the flat
// and ring interpreters, nesting, append, copy, scratch memory, the
// references tokens hold and the refusals with their warnings.
#include <qv.h>

#include "qv/displist/dltest.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using dltest::chunkCount;
using dltest::drawLog;
using dltest::mark;
using V = std::vector<int>;

namespace {

// Shared set-up of these tests. The recording list is process-wide state (ztCurDList), and a
// failed ASSERT_ leaves a test before its own close. TearDown therefore closes whatever is still
// recording, or the next test's tokens would land in the old list instead of running at once. With
// nothing open the close answers nullptr and does no harm.
class DispList : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
    void TearDown() override { ztDispList::close(); }
};

TEST_F(DispList, ConstructionClampsTheChunkSizeAndRefusesUnknownTypes)
{
    ztDispList *small = new ztDispList(ZTDL_FLAT, 10);
    // A request for 10 cells is raised to 68, which is also the length of the largest callback
    // token: opcode, function and count, then 520 / 8 = 65 data cells.
    EXPECT_EQ(small->getSize(), 68);
    EXPECT_EQ(small->getDListType(), ZTDL_FLAT);
    EXPECT_EQ(small->tailChunk->end - small->tailChunk->cells, 68);
    EXPECT_TRUE(small->isOfType(ztDispList::getClassType()));
    EXPECT_STREQ(ztDispList::getClassType()->getName(), "ztDispList");
    EXPECT_EQ(small->getMode(ZTDL_MODE_COMPILE_GL), 0);
    // A mode is kept as a flag: any value but 0 reads back as 1, while a mode the list does not
    // know reads as -1, so -1 cannot be mistaken for a setting.
    small->setMode(ZTDL_MODE_COMPILE_GL, 5);
    EXPECT_EQ(small->getMode(ZTDL_MODE_COMPILE_GL), 1);
    EXPECT_EQ(small->getMode(7), -1);
    EXPECT_EQ(small->getGLHandle(), -1) << "no GL object id yet";
    delete small;

    zttest::NotifyCapture cap;
    ztDispList *odd = new ztDispList(7, 100);
    EXPECT_EQ(odd->getDListType(), ZTDL_FLAT);
    EXPECT_TRUE(cap.has("ztDispList::ztDispList() Unknown list type 7; the list is flat."));
    delete odd;
}

TEST_F(DispList, TwoListsNeverCompareEqual)
{
    ztDispList *a = new ztDispList(ZTDL_FLAT, 100), *b = new ztDispList(ZTDL_FLAT, 100);
    EXPECT_EQ(a->compare(a), 0);
    EXPECT_NE(a->compare(b), 0);
    // Swapping the operands negates the answer, so two different lists have a fixed order between
    // them and not just an unequal result.
    EXPECT_EQ(a->compare(b), -b->compare(a));
    delete a;
    delete b;
}

TEST_F(DispList, FlatListsReplayFromTheStartAndStopAtFramesAndReturns)
{
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    int r = 0;
    EXPECT_EQ(drawLog(dl, &r), V{});
    EXPECT_EQ(r, ZTDL_END_OF_LIST) << "a new list";

    dl->open();
    EXPECT_EQ(ztCurDList, dl);
    mark(1);
    mark(2);
    EXPECT_EQ(ztDispList::close(), dl);
    EXPECT_EQ(ztCurDList, nullptr);
    EXPECT_EQ(ztDispList::close(), nullptr) << "nothing left to close";
    EXPECT_EQ(drawLog(dl, &r), (V{1, 2}));
    EXPECT_EQ(r, ZTDL_END_OF_LIST);
    EXPECT_EQ(drawLog(dl), (V{1, 2})) << "drawn to its end, a flat list replays from its start";

    // Recording continues behind what is there.
    dl->open();
    // The answer is the list's token count after the command: marks 1 and 2 were recorded before
    // the list was closed, so this one is the third. Opening again did not restart the count.
    EXPECT_EQ(ztDispList::addCmd(ZTDL_END_OF_FRAME), 3);
    mark(3);
    ztDispList::addCmd(ZTDL_RETURN);
    mark(4);
    ztDispList::addCmd(ZTDL_END_OF_FRAME);
    ztDispList::close();
    // The list now holds 1, 2, ENDFRAME, 3, RETURN, 4, ENDFRAME. A draw resumes behind the token
    // that stopped the one before, so it takes three draws to reach the end and the fourth begins
    // again at 1.
    EXPECT_EQ(drawLog(dl, &r), (V{1, 2}));
    EXPECT_EQ(r, ZTDL_END_OF_FRAME);
    EXPECT_EQ(drawLog(dl, &r), V{3});
    EXPECT_EQ(r, ZTDL_RETURN);
    EXPECT_EQ(drawLog(dl, &r), V{4});
    EXPECT_EQ(r, ZTDL_END_OF_FRAME) << "a last ENDFRAME";
    EXPECT_EQ(drawLog(dl, &r), (V{1, 2})) << "after a last ENDFRAME the next draw starts over";

    // reset empties the list.
    dl->reset();
    EXPECT_EQ(dl->writeCount, 0);
    EXPECT_EQ(drawLog(dl, &r), V{});
    EXPECT_EQ(r, ZTDL_END_OF_LIST);
    delete dl;
}

TEST_F(DispList, AddCmdClosesOnEndOfListAndRefusesTheRest)
{
    zttest::NotifyCapture cap;
    EXPECT_EQ(ztDispList::addCmd(ZTDL_END_OF_FRAME), -1);
    EXPECT_TRUE(cap.has("ztDispList::addCmd() - Not in display list mode."));

    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    dl->open();
    mark(1);
    // The answer 1 is the unchanged token count (mark 1), not the number of a new token.
    EXPECT_EQ(ztDispList::addCmd(ZTDL_END_OF_LIST), 1);
    EXPECT_EQ(ztCurDList, nullptr) << "END_OF_LIST closes";
    EXPECT_EQ(dl->writeCount, 1) << "and records nothing";

    dl->open();
    cap.clear();
    // The list is recording here, so these refusals come from the value itself and not from the
    // missing list that caused the first one above.
    for (int bad : {0, 4, -1}) {
        EXPECT_EQ(ztDispList::addCmd(bad), -1) << bad;
        EXPECT_TRUE(cap.has("ztDispList::addCmd() - Unknown command " + std::to_string(bad) + "."));
    }
    EXPECT_EQ(dl->writeCount, 1) << "no undefined opcode is recorded";
    ztDispList::close();
    delete dl;
}

TEST_F(DispList, TokensRunIntoTheSpareAreaAndTheNextStartsInTheNextChunk)
{
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 68);
    dl->open();
    // Fill the chunk up to its last cell.
    while (dltest::cellsLeft(dl) > 4)
        mark(0); // 4 cells each
    // In a chunk of 68 cells, 16 marks leave 4 free and three RETURNs leave 1. The marks stop at 4
    // because one more would use up the chunk, and the one-cell command is what allows stopping
    // exactly one short of the end.
    while (dltest::cellsLeft(dl) > 1)
        ztDispList::addCmd(ZTDL_RETURN); // one cell each
    ASSERT_EQ(dltest::cellsLeft(dl), 1);
    // Both are saved before the long token is recorded, since finishing it moves tailChunk and
    // writePos on to the next chunk.
    ztDLChunk *first = dl->tailChunk;
    DLElt *at = dl->writePos;
    // The token is 3 + 48 / 8 = 9 cells long and one cell is left, so 8 of its cells lie behind
    // the nominal end, in the spare area. A token is never split between chunks, which lets its
    // handler read the arguments as one run of cells.
    mark(7, 48); // opcode, function, count and 6 data cells: 8 argument cells
    EXPECT_EQ(dl->tailChunk, first->next) << "the chunk changed after the token";
    EXPECT_EQ(at[0].i, DL_CALLBACK) << "the token was written whole into the first chunk";
    EXPECT_EQ(at[2].i, 6);
    mark(8);
    EXPECT_EQ(dl->tailChunk->cells[0].i, DL_CALLBACK) << "the next token starts the next chunk";
    ztDispList::close();

    // Replay: skip the returns, then both tokens.
    std::vector<int> all;
    // Draws stop at the RETURNs used as filler: the first three answer ZTDL_RETURN, and the fourth
    // logs 7 and 8 and reaches the end. The bound of 200 keeps the test finite should the end
    // never be answered.
    for (int k = 0; k < 200; k++) {
        int r = 0;
        V got = drawLog(dl, &r);
        all.insert(all.end(), got.begin(), got.end());
        if (r == ZTDL_END_OF_LIST)
            break;
    }
    // The index size() - 2 below is unsigned and would wrap with fewer than two entries, so this
    // has to stop the test.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], 7);
    EXPECT_EQ(all.back(), 8);
    delete dl;
}

TEST_F(DispList, ForceCmdFitIsStrictAndResetReusesTheChunks)
{
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 68);
    dl->open();
    mark(1, 8); // 4 cells
    long left = dltest::cellsLeft(dl);
    // After a 4-cell mark, 64 of the 68 cells are left. Asking for 63 fits with one cell to spare
    // and changes nothing; asking for 64 would fill the chunk exactly and counts as not fitting.
    dl->qv_forceCmdFit((int)left - 1);
    EXPECT_EQ(dltest::cellsLeft(dl), left) << "room for n cells plus one: nothing happens";
    dl->qv_forceCmdFit((int)left);
    EXPECT_EQ(chunkCount(dl), 2) << "exactly n cells left: the next chunk";
    EXPECT_EQ(dl->writePos, dl->tailChunk->cells);
    // The filler goes directly behind the mark in cells 0 to 3. Without it the replay would read
    // on into cells that were never written in this chunk.
    EXPECT_EQ(dl->headChunk->cells[4].i, DL_SKIPWORDS);
    mark(2);
    for (int k = 0; k < 40; k++)
        mark(3 + k);
    int chunks = chunkCount(dl);
    ztDispList::close();
    V first = drawLog(dl);
    ASSERT_EQ(first.size(), 42u);
    EXPECT_EQ(first[1], 2) << "SKIPWORDS moves the replay to the next chunk";

    dl->reset();
    dl->open();
    // These 42 marks take 168 cells and would need just three chunks, fewer than the first
    // recording, which left most of its first chunk empty. The count must still match the earlier
    // one: reset keeps the chain, and recording goes through it again from the head.
    for (int k = 0; k < 42; k++)
        mark(k);
    EXPECT_EQ(chunkCount(dl), chunks) << "recording after reset reuses the chain";
    mark(99);
    ztDispList::close();
    EXPECT_EQ(drawLog(dl).size(), 43u);
    delete dl;
}

TEST_F(DispList, CallbacksCarryAtMost520BytesAndRefuseHostileArguments)
{
    zttest::NotifyCapture cap;
    int calls = 0;
    // The lambda captures nothing, so that it converts to the plain function pointer a callback
    // token holds. Its counter has to reach it through the data pointer.
    auto count = [](void *d) { ++*(int *)d; };
    // No list: the callback runs at once.
    EXPECT_EQ(ztDispList::callback(count, 4, &calls), 0);
    // Run at once, the callback is handed the caller's own pointer: calls itself went up, not a
    // copy in a token.
    EXPECT_EQ(calls, 1);

    // In chunks of 200 cells the tokens recorded here (68 + 3 cells) share one chunk, which the
    // pointer differences below depend on.
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 200);
    dl->open();
    DLElt *at = dl->writePos;
    EXPECT_EQ(mark(5, 520), 1);
    EXPECT_EQ(dl->writePos - at, 68) << "520 bytes: 68 cells in all";
    EXPECT_EQ(at[2].i, 65);

    // A negative size, and a NULL pointer with a size above 0, are reported with the same "too
    // large" text as 521 bytes. NULL data is accepted only together with size 0, as the case after
    // the loop shows.
    struct Bad {
        const char *what;
        ztDListFuncType fn;
        int bytes;
        bool nullData;
        const char *message;
    } cases[] = {
        {"521 bytes", dltest::logMark, 521, false,
         "ztDispList::callback() Callback data size is too large 521.\n"},
        {"negative size", dltest::logMark, -8, false,
         "ztDispList::callback() Callback data size is too large -8.\n"},
        {"NULL data", dltest::logMark, 16, true,
         "ztDispList::callback() Callback data size is too large 16.\n"},
        {"NULL function", nullptr, 4, false, "ztDispList::callback() NULL callback function."},
    };
    // Larger than the 521 bytes of the worst case, so that a missing check would show up as a
    // failed expectation and not as a read past this buffer.
    unsigned char data[600] = {};
    for (const Bad &b : cases) {
        cap.clear();
        // A refusal has to come before the first cell is written. The list goes on recording, and
        // a token left half written would make the replay take its remains for opcodes.
        DLElt *before = dl->writePos;
        int count0 = dl->writeCount;
        EXPECT_EQ(ztDispList::callback(b.fn, b.bytes, b.nullData ? nullptr : data), -1) << b.what;
        EXPECT_TRUE(cap.has(b.message)) << b.what;
        EXPECT_EQ(dl->writePos, before) << b.what << ": nothing written";
        EXPECT_EQ(dl->writeCount, count0) << b.what;
    }
    // No data at all: n = 0, the handler answers 2.
    at = dl->writePos;
    // This 2 is the list's token count: the 520-byte mark was the first token, and the four
    // refused calls added none.
    EXPECT_EQ(ztDispList::callback(count, 0, nullptr), 2);
    EXPECT_EQ(dl->writePos - at, 3);
    EXPECT_EQ(at[2].i, 0);
    // This 2 has another meaning: the handler answers how many argument cells the token took, here
    // the function and the count with no data behind them. It is passed at + 1 because the opcode
    // cell is not part of the arguments.
    EXPECT_EQ(ztDispList::qv_caseDL_CALLBACK(at + 1), 2);
    ztDispList::close();
    EXPECT_EQ(drawLog(dl), V{5});
    delete dl;
}

// A variable-length token whose count no token can hold (written by hand,
// or damaged): its handler runs nothing, warns, and the draw ends there,
// in a flat list, a ring and a preprocessing pass alike.
TEST_F(DispList, AVariableLengthTokenOfAnImpossibleCountEndsTheDraw)
{
    zttest::NotifyCapture cap;
    const int ops[] = {DL_CALLBACK, DL_BEGINSPRITE_SINCOS, DL_BEGINSPRITE_MAT};
    // One count below zero, one just above the limit and one far above it, so that both ends of
    // the range check are tried.
    const int counts[] = {-10, ZTDL_MAX_DATA_CELLS + 1, 1 << 20};
    const char *kinds[] = {"flat", "ring", "preprocessed"};
    for (int op : ops) {
        for (int n : counts) {
            for (const char *kind : kinds) {
                const std::string what = std::string(kind) + " " +
                                         ztDLTokenTable[op].name + " n=" + std::to_string(n);
                // Comparing the pointers is enough, because kind is itself taken from the kinds
                // array.
                const bool ring = kind == kinds[1];
                ztDispList *dl = new ztDispList(ring ? ZTDL_RING : ZTDL_FLAT, 100);
                dl->open();
                mark(1);
                // The token is put together cell by cell since callback() checks its size and
                // would not record such a count. qv_cmd starts the token, the appends add its
                // arguments and qv_endCmd finishes it.
                dl->qv_cmd(op);
                dl->qv_appendPointer(op == DL_CALLBACK ? (void *)dltest::logMark : nullptr);
                dl->qv_appendI32(n);
                dl->qv_appendI32(99); // what a callback would log
                dl->qv_appendUI64(0);
                dl->qv_endCmd();
                // This mark must not be logged. The length of such a token follows from its count,
                // so with an impossible count there is no way to tell where the next token starts.
                mark(2);
                ztDispList::close();
                // Cleared before the preprocessing pass, so a warning given during that pass is
                // accepted as well as one given by the draw.
                cap.clear();
                ztDispList *run = dl;
                if (kind == kinds[2]) {
                    run = new ztDispList(ZTDL_FLAT, 100);
                    run->open();
                    // Preprocessing dl while run records puts the result into run, and run is then
                    // the list that is drawn. It must hold mark 1 and nothing from the bad token
                    // on.
                    dl->preprocess(0);
                    ztDispList::close();
                }
                int r = 0;
                EXPECT_EQ(drawLog(run, &r), V{1}) << what;
                EXPECT_EQ(r, ZTDL_END_OF_LIST) << what;
                const std::string warning = "ztDispList::draw() Bad DL Command: " +
                                            std::to_string(op) + " (" + std::to_string(n) +
                                            " data cells)";
                EXPECT_TRUE(cap.has(warning)) << what;
                if (ring) {
                    // The ring counts mark 2 as read although it never ran; otherwise the next
                    // draw would start in the middle of the damaged token. A flat list keeps its
                    // cells and stops at the same place each time.
                    EXPECT_EQ(dl->readCount, dl->writeCount) << what << ": nothing left unread";
                } else {
                    EXPECT_EQ(drawLog(run), V{1}) << what << ": a second draw the same";
                }
                if (run != dl)
                    delete run;
                delete dl;
            }
        }
    }
}

TEST_F(DispList, NestedListsReplayFromTheirOwnPositionAndCyclesAreSkipped)
{
    zttest::NotifyCapture cap;
    ztDispList *outer = new ztDispList(ZTDL_FLAT, 100), *inner = new ztDispList(ZTDL_FLAT, 100);
    inner->open();
    mark(10);
    ztDispList::addCmd(ZTDL_END_OF_FRAME);
    mark(11);
    ztDispList::close();

    outer->open();
    mark(1);
    // Recording the nested draw answers -1, and so do the two refusals below. The answer cannot
    // tell them apart, which is why the warnings and the final writeCount are checked too.
    EXPECT_EQ(inner->draw(), -1) << "drawn while a list records: recorded";
    EXPECT_EQ(outer->draw(), -1);
    EXPECT_TRUE(cap.has("ztDispList::draw() - Recursive display list"));
    ztDispList *ring = new ztDispList(ZTDL_RING, 100);
    EXPECT_EQ(ring->draw(), -1);
    EXPECT_TRUE(cap.has("ztDispList::draw() - Can't add ring display list to another display list."));
    mark(2);
    ztDispList::close();
    EXPECT_EQ(outer->writeCount, 3) << "mark, DRAWDL, mark";

    // ENDFRAME inside inner ends inner's part and not the draw of outer, so mark 2 still follows.
    // The read position is inner's own and lasts from one draw of outer to the next.
    EXPECT_EQ(drawLog(outer), (V{1, 10, 2})) << "the nested list stops at its frame";
    EXPECT_EQ(drawLog(outer), (V{1, 11, 2})) << "and continues from there";

    // inner draws outer: a cycle, skipped with the warning.
    inner->open();
    outer->draw();
    ztDispList::close();
    EXPECT_EQ(drawLog(outer), (V{1, 10, 2}));
    // The same warning was already captured when outer was drawn into itself above; without the
    // clear the check below would pass on that old message.
    cap.clear();
    EXPECT_EQ(drawLog(outer), (V{1, 11, 2})) << "inner reaches its DRAWDL of outer";
    EXPECT_TRUE(cap.has("ztDispList::draw() - Recursive display list"));
    // Each holds the other: the cycle is broken before they go.
    EXPECT_EQ(outer->getRef(), 1);
    EXPECT_EQ(inner->getRef(), 1);
    // Each list holds one reference on the other through its DRAWDL token, so neither could go
    // first. Emptying inner lets go of outer, and deleting outer then releases the last reference
    // on inner, so outer has to be deleted before inner.
    inner->reset();
    delete ring;
    delete outer;
    delete inner;
}

// A list drawn by another is held while the other holds its token:
// deleting it is refused (before, the next draw of the outer list read the
// freed list), and the reference goes when the outer list is reset, copied
// over or destroyed, or when its ring reads the token or drops it unread.
// The owner's list survives every release: only its owner deletes it.
TEST_F(DispList, NestedListsAreHeldWhileTheirTokensAre)
{
    zttest::NotifyCapture cap;
    const char *const ways[] = {"reset", "copied over", "destroyed", "read by its ring",
                                "dropped by its ring", "ring destroyed"};
    for (const char *way : ways) {
        SCOPED_TRACE(way);
        const std::string w = way;
        const bool ring = w.find("ring") != std::string::npos;
        ztDispList *inner = new ztDispList(ZTDL_FLAT, 100);
        inner->ref(); // its owner
        inner->open();
        mark(7);
        ztDispList::close();

        // The limit is the byte size of 100 cells plus the spare area. Blocks up to that size
        // still pass, so the ring itself can be made, and the larger block it needs to grow is
        // refused. It has to be set before the ring starts recording.
        if (w == "dropped by its ring")
            dltest::refuseBlocksAbove = (100 + ZTDL_SPARE_CELLS) * sizeof(DLElt);
        ztDispList *outer = new ztDispList(ring ? ZTDL_RING : ZTDL_FLAT, 100);
        outer->open();
        inner->draw();
        inner->draw();
        // A ring that cannot grow drops its unread tokens, these among them.
        for (int k = 0; w == "dropped by its ring" && k < 40; k++)
            mark(1);
        ztDispList::close();
        // The limit is global to the program, so it is lifted as soon as recording is over; left
        // in place, it would also refuse the large blocks of later steps and tests.
        dltest::refuseBlocksAbove = 0;
        if (w == "dropped by its ring") {
            EXPECT_TRUE(cap.contains("cells is full; its unread tokens are dropped."));
            EXPECT_EQ(inner->getRef(), 1) << "the dropped tokens let it go";
        } else {
            EXPECT_EQ(inner->getRef(), 3) << "one reference per token";
            EXPECT_EQ(qvDelete(inner), 0) << "refused while held";
            // The owner's reference is really dropped here, from 3 to 2, though the delete is
            // refused. It is taken again below so that the branches all start from 3.
            EXPECT_EQ(qvUnrefDelete(inner), 0) << "the owner lets go; the list stays";
            EXPECT_EQ(inner->getRef(), 2);
            inner->ref(); // the owner again
        }

        if (w == "reset") {
            EXPECT_EQ(drawLog(outer), (V{7, 7})) << "replayed from the held list";
            EXPECT_EQ(drawLog(outer), (V{7, 7}));
            EXPECT_EQ(inner->getRef(), 3) << "a flat list keeps its tokens after replay";
            outer->reset();
        } else if (w == "copied over") {
            ztDispList *copy = new ztDispList(ZTDL_FLAT, 68);
            ztDispList *appended = new ztDispList(ZTDL_RING, 100);
            copy->copy(outer);
            appended->append(outer);
            // One for the owner, then two each for outer, copy and appended: 1 + 2 + 2 + 2 = 7.
            // Drawing the ring gives back its two (5), deleting the flat copy another two (3), and
            // copying the empty list over outer the last two (1).
            EXPECT_EQ(inner->getRef(), 7) << "copies hold their own";
            EXPECT_EQ(drawLog(copy), (V{7, 7}));
            EXPECT_EQ(drawLog(appended), (V{7, 7}));
            EXPECT_EQ(inner->getRef(), 5) << "the ring read its tokens";
            delete appended;
            delete copy;
            EXPECT_EQ(inner->getRef(), 3);
            ztDispList *empty = new ztDispList(ZTDL_FLAT, 100);
            outer->copy(empty);
            delete empty;
        } else if (w == "destroyed" || w == "ring destroyed") {
            delete outer;
            // Marks outer as gone, so the checks and the delete at the end of the loop are left
            // out.
            outer = nullptr;
        } else if (w == "read by its ring") {
            EXPECT_EQ(drawLog(outer), (V{7, 7}));
        }
        EXPECT_EQ(inner->getRef(), 1) << "only the owner holds it";
        EXPECT_EQ(inner->getType(), ztDispList::getClassType()) << "and it is still there";
        if (outer != nullptr) {
            const V left = drawLog(outer);
            // The 7s are counted instead of expecting an empty log, because the ring that dropped
            // its tokens may still hold later marks of id 1.
            EXPECT_EQ(std::count(left.begin(), left.end(), 7), 0) << "nothing of it left";
            delete outer;
        }
        EXPECT_EQ(inner->getRef(), 1);
        EXPECT_EQ(qvUnrefDelete(inner), 1) << "its owner deletes it";
    }
}

TEST_F(DispList, AppendCopiesWrittenCellsOrWholeChunks)
{
    zttest::NotifyCapture cap;
    ztDispList *dst = new ztDispList(ZTDL_FLAT, 100), *src = new ztDispList(ZTDL_FLAT, 100);
    dst->open();
    mark(1);
    ztDispList::close();

    // An empty source changes nothing.
    DLElt *before = dst->writePos;
    // Append answers 1 here and also for the refused sources further down, so the test looks at
    // writePos to see whether anything was copied.
    EXPECT_EQ(dst->append(src), 1);
    EXPECT_EQ(dst->writePos, before);

    // A one-chunk source: exactly its written cells.
    src->open();
    mark(2);
    // 30 bytes are rounded up to 4 data cells, which makes this token 7 cells long and the source
    // 4 + 7 = 11 cells in all.
    mark(3, 30);
    ztDispList::close();
    long srcCells = src->writePos - src->headChunk->cells;
    EXPECT_EQ(dst->append(src), 1);
    // The difference is meaningful because dst stays within its first chunk: 4 cells of mark 1 and
    // 11 appended are well below 100.
    EXPECT_EQ(dst->writePos - before, srcCells);
    EXPECT_EQ(dst->writeCount, 3);
    EXPECT_EQ(drawLog(dst), (V{1, 2, 3}));

    // A source of several chunks: whole chunks.
    src->open();
    for (int k = 0; k < 60; k++)
        mark(100 + k);
    ztDispList::close();
    // This is the precondition of the case: a source that fits into one chunk would take the path
    // already tested above.
    ASSERT_GT(chunkCount(src), 1);
    dst->append(src);
    V want{1, 2, 3, 2, 3};
    for (int k = 0; k < 60; k++)
        want.push_back(100 + k);
    EXPECT_EQ(drawLog(dst), want);
    EXPECT_EQ(drawLog(src).size(), 62u) << "the source is unchanged";

    // A list appended to itself doubles.
    ztDispList *self = new ztDispList(ZTDL_FLAT, 100);
    self->open();
    mark(1);
    mark(2);
    ztDispList::close();
    // Source and destination are the same chain here, so the end of the source has to be fixed
    // before copying starts; reading up to the moving write position would never finish.
    self->append(self);
    EXPECT_EQ(drawLog(self), (V{1, 2, 1, 2}));

    // Refusals.
    ztDispList *ring = new ztDispList(ZTDL_RING, 100), *other = new ztDispList(ZTDL_FLAT, 300);
    other->open();
    mark(9);
    ztDispList::close();
    before = dst->writePos;
    EXPECT_EQ(dst->append(ring), 1);
    EXPECT_TRUE(cap.has("Unsupported: Failed attempt to append RING type ztDispList"));
    EXPECT_EQ(dst->append(other), 1);
    EXPECT_TRUE(cap.has("Failed attempt to append ztDispLists of different chunk sizes"));
    EXPECT_EQ(dst->writePos, before);

    // Into a ring, token by token.
    ring->append(src);
    // The source holds 2 + 60 tokens in 11 + 240 = 251 cells and nothing is read meanwhile, so the
    // ring of 100 has to grow during the append to keep all 62.
    EXPECT_EQ(drawLog(ring).size(), 62u);
    delete ring;
    delete other;
    delete self;
    delete src;
    delete dst;
}

TEST_F(DispList, CopyReplaysTheSourceTokensAcrossChunkSizes)
{
    zttest::NotifyCapture cap;
    ztDispList *src = new ztDispList(ZTDL_FLAT, 90), *dst = new ztDispList(ZTDL_FLAT, 68);
    src->open();
    V want;
    for (int k = 0; k < 50; k++) {
        // The data runs from 4 to 68 bytes, giving tokens of 4 to 12 cells. With chunks of 90 and
        // 68 cells, the same tokens meet the chunk ends at different places in the two lists.
        mark(k, 8 * (k % 9) + 4);
        want.push_back(k);
    }
    ztDispList::addCmd(ZTDL_END_OF_FRAME);
    ztDispList::close();
    src->setMode(ZTDL_MODE_COMPILE_GL, 1);

    dst->open();
    mark(-1);
    ztDispList::close();
    int stamp = dst->stamp;
    EXPECT_EQ(dst->copy(src), 1);
    EXPECT_EQ(dst->stamp, stamp + 2) << "copy (and the reset within it) changes the stamp";
    EXPECT_EQ(dst->getMode(ZTDL_MODE_COMPILE_GL), 1) << "the mode is copied";
    // Both lists leave GL mode again before they are drawn, so that the draws below replay the
    // recorded cells and need no OpenGL.
    dst->setMode(ZTDL_MODE_COMPILE_GL, 0);
    src->setMode(ZTDL_MODE_COMPILE_GL, 0);
    int r = 0;
    EXPECT_EQ(drawLog(dst, &r), want) << "the old tokens are gone";
    EXPECT_EQ(r, ZTDL_END_OF_FRAME);
    EXPECT_EQ(drawLog(src), want);

    ztDispList *ring = new ztDispList(ZTDL_RING, 100);
    EXPECT_EQ(dst->copy(ring), 1);
    EXPECT_TRUE(cap.has("ztDispList::copy() = Ring not implemented."));
    delete ring;
    delete dst;
    delete src;
}

TEST_F(DispList, RingListsNeverWaitInOneProcess)
{
    zttest::NotifyCapture cap;
    // Frames of 21 cells in a ring of 100: a token never comes within 68
    // cells of unread ones.
    ztDispList *ring = new ztDispList(ZTDL_RING, 100);
    EXPECT_EQ(ring->tailChunk, ring->headChunk);
    int r = 0;
    EXPECT_EQ(drawLog(ring, &r), V{});
    EXPECT_EQ(r, ZTDL_END_OF_LIST) << "nothing unread: the consumer does not wait";

    // Produce and consume frames; the ring wraps.
    V all;
    // Ten frames of 21 cells make 210 cells, so a ring of 100 has to wrap. Reading each frame
    // before the next is written is what lets it do so without growing.
    for (int frame = 0; frame < 10; frame++) {
        ring->open();
        for (int k = 0; k < 5; k++)
            mark(frame * 10 + k);
        ztDispList::addCmd(ZTDL_END_OF_FRAME);
        ztDispList::close();
        EXPECT_EQ(drawLog(ring, &r), (V{frame * 10, frame * 10 + 1, frame * 10 + 2, frame * 10 + 3,
                                        frame * 10 + 4}));
        EXPECT_EQ(r, ZTDL_END_OF_FRAME);
        EXPECT_EQ(ring->readCount, ring->writeCount);
        EXPECT_EQ(ring->readPos, ring->writePos) << "all read: the writer may write at the reader";
    }
    EXPECT_EQ(ring->getSize(), 100) << "a ring that keeps up never grows";
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);

    // A frame larger than the ring: it grows and nothing is lost.
    ring->open();
    V want;
    for (int k = 0; k < 100; k++) {
        // Tokens of 4 to 8 cells, 6 on average, come to 600 cells without a draw in between, six
        // times the size of the ring.
        mark(k, 8 * (k % 5) + 4);
        want.push_back(k);
    }
    ztDispList::close();
    EXPECT_GT(ring->getSize(), 100);
    EXPECT_TRUE(cap.contains("Ring display list of 100 cells is full; grown to"));
    EXPECT_EQ(drawLog(ring, &r), want);
    EXPECT_EQ(r, ZTDL_END_OF_LIST);

    ring->reset();
    EXPECT_EQ(ring->writeCount, 0);
    EXPECT_EQ(drawLog(ring), V{});
    delete ring;
}

TEST_F(DispList, ScratchMemoryLivesUntilTheListIsReopenedEmpty)
{
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    EXPECT_EQ(dl->_getTmpMemory(0), nullptr);
    EXPECT_EQ(dl->_getTmpMemory(-3), nullptr);
    dl->open();
    char *a = (char *)dl->_getTmpMemory(10);
    char *b = (char *)dl->_getTmpMemory(3);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ((uintptr_t)a % 16, 0u);
    EXPECT_EQ((uintptr_t)b % 16, 0u);
    // The first request was for 10 bytes, so the second may not start earlier; with both addresses
    // multiples of 16, the real distance is at least 16.
    EXPECT_GE(b - a, 10);
    memset(a, 1, 10);
    memset(b, 2, 3);
    // A large request takes a block of its own.
    char *big = (char *)dl->_getTmpMemory(100000);
    ASSERT_NE(big, nullptr);
    memset(big, 3, 100000);
    EXPECT_EQ(a[9], 1) << "earlier scratch memory stays";
    mark(1);
    ztDispList::close();

    // Reopened with tokens in it: the scratch memory is kept.
    dl->open();
    char *c = (char *)dl->_getTmpMemory(8);
    // Memory handed out before the close is not handed out again while the list still has tokens,
    // as those may refer to it.
    EXPECT_NE(c, a);
    EXPECT_EQ(a[0], 1);
    ztDispList::close();

    // Reopened empty: it restarts in one block as large as all of them
    // (16 KB and 400 KB), which serves more than the largest one held.
    dl->reset();
    dl->open();
    void *merged = dl->scratchBlocks;
    // 410000 bytes are more than the 400 KB block alone (409600) but fit the merged 416 KB
    // (425984), with room for the 16 bytes asked for next. Being a multiple of 16, the size needs
    // no padding, so e must start exactly 410000 bytes behind d.
    char *d = (char *)dl->_getTmpMemory(410000);
    ASSERT_NE(d, nullptr);
    memset(d, 4, 410000);
    char *e = (char *)dl->_getTmpMemory(16);
    EXPECT_EQ(e - d, 410000) << "served from the merged block";
    EXPECT_EQ(dl->scratchBlocks, merged) << "no new block";
    ztDispList::close();
    delete dl;
}

TEST_F(DispList, ReferencedTokensReleaseOnceAndCopiesTakeTheirOwn)
{
    ztList *load = new ztList(sizeof(void *), 1);
    load->ref(); // its owner
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    dl->open();
    dl->qv_recordReferenced(DL_APPLYTLOAD, load, 0);
    dl->qv_recordReferenced(DL_APPLYTLOAD_PARTIAL, load, 500);
    ztDispList::close();
    EXPECT_EQ(load->getRef(), 3);
    // The first token takes cells 0 and 1 (opcode, object) and the second cells 2 to 4 (opcode,
    // object, budget).
    EXPECT_EQ(dl->headChunk->cells[4].i, 500) << "the texel budget";

    ztDispList *cp = new ztDispList(ZTDL_FLAT, 68), *ap = new ztDispList(ZTDL_FLAT, 100);
    cp->copy(dl);
    ap->append(dl);
    // The owner's one, plus two tokens in each of dl, cp and ap: 1 + 3 * 2 = 7.
    EXPECT_EQ(load->getRef(), 7) << "copy and append take their own references";

    dl->draw();
    EXPECT_EQ(load->getRef(), 5) << "the first replay releases";
    dl->draw();
    EXPECT_EQ(load->getRef(), 5) << "later replays do not";
    // A replayed token still names its object but no longer holds it. Here the owner's reference
    // keeps the object alive; the pointer alone would not.
    EXPECT_EQ(ztDispList::qv_referencedObject(&dl->headChunk->cells[1]), (void *)load);

    ap->reset();
    EXPECT_EQ(load->getRef(), 3) << "reset releases what was never replayed";
    delete cp;
    EXPECT_EQ(load->getRef(), 1) << "so does the destructor";
    delete ap;
    delete dl;
    EXPECT_EQ(load->getRef(), 1);

    // A ring: what was read is released, what is unread goes with it.
    ztDispList *ring = new ztDispList(ZTDL_RING, 100);
    ring->open();
    ring->qv_recordReferenced(DL_APPLYTLOAD, load, 0);
    ztDispList::addCmd(ZTDL_END_OF_FRAME);
    ring->qv_recordReferenced(DL_APPLYTLOAD, load, 0);
    ztDispList::close();
    EXPECT_EQ(load->getRef(), 3);
    // The draw stops at ENDFRAME, so it reads and releases the first token and leaves the second
    // unread. That one is released by the destructor, which takes the count from 2 to 1.
    ring->draw();
    EXPECT_EQ(load->getRef(), 2);
    delete ring;
    EXPECT_EQ(load->getRef(), 1);
    load->unrefDelete();
}

// References held by a ring's unread texture-load tokens: moved with the
// tokens when the ring grows, released when it cannot grow and drops them;
// each released exactly once either way.
TEST_F(DispList, ARingThatGrowsOrDropsItsTokensKeepsTheirReferencesRight)
{
    ztList *load = new ztList(sizeof(void *), 1);
    load->ref(); // its owner
    for (bool refused : {false, true}) {
        const char *what = refused ? "dropped" : "grown";
        zttest::NotifyCapture cap;
        ztDispList *ring = new ztDispList(ZTDL_RING, 100);
        if (refused)
            dltest::refuseBlocksAbove = (100 + ZTDL_SPARE_CELLS) * sizeof(DLElt);
        ring->open();
        // Each token is two cells, opcode and object, so 60 of them need 120 cells and cannot fit
        // into a ring of 100 that nobody reads.
        for (int k = 0; k < 60; k++)
            ring->qv_recordReferenced(DL_APPLYTLOAD, load, 0);
        ztDispList::close();
        dltest::refuseBlocksAbove = 0;
        // Worked out from the counters, as the number of tokens dropped depends on when the ring
        // filled up. The reference count must agree with it in both rounds.
        const int unread = ring->writeCount - ring->readCount;
        EXPECT_EQ(load->getRef(), 1 + unread) << what << ": one reference per unread token";
        if (refused) {
            EXPECT_LT(unread, 60) << what;
            EXPECT_TRUE(cap.contains("cells is full; its unread tokens are dropped.")) << what;
        } else {
            EXPECT_EQ(unread, 60) << what;
            EXPECT_GT(ring->getSize(), 100) << what;
        }
        ring->draw();
        EXPECT_EQ(load->getRef(), 1) << what << ": the replay releases the rest";
        delete ring;
        EXPECT_EQ(load->getRef(), 1) << what;
    }
    load->unrefDelete();
}

TEST_F(DispList, TheTokenTableHoldsEveryOpcodeInOrder)
{
    // The print names are the token names but two.
    for (int op = 0; op < DL_NUM_OPCODES; op++) {
        // The table is indexed directly by opcode, so an entry added out of order would give the
        // following opcodes the wrong name and cell count.
        EXPECT_EQ(ztDLTokenTable[op].opcode, op);
        if (op != DL_APPLYTEXMAT && op != DL_FOGSCALE) {
            EXPECT_STREQ(ztDispList::qv_getCmdString(op), ztDLTokenTable[op].name);
        }
    }
    EXPECT_STREQ(ztDispList::qv_getCmdString(DL_APPLYTEXMAT), "DL_APPLYTEXMAT");
    EXPECT_STREQ(ztDispList::qv_getCmdString(DL_FOGSCALE), "FOG_SCALE");
    EXPECT_STREQ(ztDispList::qv_getCmdString(DL_APPLYFRUST), "APPLYFRUST");
    EXPECT_STREQ(ztDispList::qv_getCmdString(DL_FOGOFFSET), "FOGOFFSET");
    EXPECT_STREQ(ztDispList::qv_getCmdString(DL_RETURN), "RETURN");
    EXPECT_STREQ(ztDispList::qv_getCmdString(101),
                 "(ERROR5: add new token to dlCmdStr in ztDispList)");
    EXPECT_EQ(ztDispList::qv_getCmdString(102), nullptr);
    EXPECT_EQ(ztDispList::qv_getCmdString(-1), nullptr);
    // The cell counts the recorders and handlers agree on.
    struct Row {
        // The counts leave out the opcode: DL_APPLYTLOAD_PARTIAL has 2, the object and its budget,
        // and takes 3 cells in the list. A callback has no fixed number, as its length comes from
        // the count cell in the token.
        int op, cells;
    } rows[] = {{DL_APPLYTLOAD_PARTIAL, 2}, {DL_APPLYCLIPTEX, 10}, {DL_CLEAR, 3},
                {DL_ROT, 2},               {DL_MULTMAT, 8},      {DL_FILL_TEX, 14},
                {DL_CALLIGRAPHIC, 5},      {DL_FOGOFFSET, 2},    {DL_CALLBACK, ZTDL_VAR_CELLS}};
    for (const Row &r : rows)
        EXPECT_EQ(ztDLTokenTable[r.op].cells, r.cells) << ztDLTokenTable[r.op].name;
}

TEST_F(DispList, TheCInterfaceChecksItsList)
{
    zttest::NotifyCapture cap;
    EXPECT_EQ(ztGetDListSize(nullptr), -1);
    EXPECT_TRUE(cap.has("ztGetDListSize() NULL ztDispList*."));
    EXPECT_EQ(ztDrawDList(nullptr), -1);
    EXPECT_EQ(ztAppendDList(nullptr, nullptr), -1);
    ztOpenDList(nullptr);
    EXPECT_TRUE(cap.has("ztOpenDList() NULL ztDispList*."));
    // Opening NULL must leave no list current, so that later calls are not taken for recording.
    EXPECT_EQ(ztCurDList, nullptr);

    ztDispList *dl = ztNewDList(ZTDL_RING, 100, nullptr);
    EXPECT_EQ(ztGetDListType(dl), ZTDL_RING);
    EXPECT_EQ(ztGetDListSize(dl), 100);
    ztOpenDList(dl);
    EXPECT_EQ(ztGetCurDList(), dl);
    EXPECT_EQ(ztCloseDList(), dl);
    ztMemory::unrefDelete(dl);
}

} // namespace
