// A channel's sort bins: the defaults, sorts with and without tokens,
// draw orders, free bins, as one table of operation sequences on a new
// channel and the state each leaves; and the display list of a bin.
#include <zt.h>
#include <ztDispList.h>

#include "support/child.h"
#include "support/notifycapture.h"
#include "zt/runtime/updatables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

typedef std::vector<int> Ints;
typedef std::vector<uint64_t> Tokens;

// The terminator is kept as part of each expected token list, so a list that comes back without
// its end fails the comparison.
const uint64_t END = ZTSORT_END_OF_TOKENS;

Ints drawOrder(const ztChannel *chan)
{
    Ints bins;
    for (int i = 0; i < chan->zt_getNumBinsDrawn(); i++)
        bins.push_back(chan->zt_getBinDrawn(i));
    return bins;
}

// Returns the bin's tokens with their terminator and puts its sort in *sort. Without a sort the
// buffer is not read and the list is empty. The loop is bounded by the buffer, so a missing
// terminator gives a full list without END instead of a read past the array.
Tokens tokensOf(const ztChannel *chan, int bin, int *sort)
{
    uint64_t out[ZTSORT_MAX_TOKENS + 1];
    *sort = chan->nb_getBinSort(bin, out);
    Tokens t;
    if (*sort == ZTSORT_NO_SORT)
        return t;
    for (int i = 0; i <= ZTSORT_MAX_TOKENS; i++) {
        t.push_back(out[i]);
        if (out[i] == END)
            break;
    }
    return t;
}

// Makes n distinct tokens and the terminator: 70 gives 1000 to 1069 and END, 71 entries in all.
Tokens manyTokens(int n)
{
    Tokens t;
    for (int i = 0; i < n; i++)
        t.push_back(1000 + i);
    t.push_back(END);
    return t;
}

} // namespace

TEST(ChannelBins, SortsOrdersAndFreeBins)
{
    zttest::configure();
    const Tokens three = {7, 8, 9, END};
    const Tokens seventy = manyTokens(70);
    // The cut falls after 1061, the 62nd token. With END added that is 63 entries, exactly what
    // the buffer in tokensOf holds.
    Tokens first62(seventy.begin(), seventy.begin() + ZTSORT_MAX_TOKENS);
    first62.push_back(END);

    struct Row {
        const char *name;
        std::function<void(ztChannel *)> ops;
        // Bins sort by rising order, and a bin that is given an order goes behind those that
        // already have it. In the row of equal orders 7 joins after 1, then 3 after 7, and 0 moves
        // from the front to the end: 1, 7, 3, 0.
        Ints order;                    // the draw order afterwards
        std::vector<Ints> binOrders;   // {bin, order}
        std::vector<Ints> binSorts;    // {bin, sort}
        // The rows fit one rule: the number of bins drawn plus one, moved on past bins already
        // drawn. Two drawn bins give 3 and three give 4; with 0, 1, 4 and 5 drawn the count gives
        // 5, which is taken, so 6 is expected.
        int freeBin;
    } rows[] = {
        {"defaults", [](ztChannel *) {}, {0, 1},
         {{0, 0}, {1, 1}, {2, -1}, {3, -1}, {4, 0}, {-1, 0}},
         {{0, 2}, {1, 4}, {2, 0}, {3, 0}, {4, ZTSORT_NO_SORT}, {9, ZTSORT_NO_SORT}, {-1, ZTSORT_NO_SORT}},
         3},
        {"a bin beyond the list", [](ztChannel *c) { c->nb_setBinOrder(5, 2); }, {0, 1, 5},
         {{4, -1}, {5, 2}, {6, 0}}, {{4, ZTSORT_NO_SORT}, {5, 0}}, 4},
        {"moved behind a later bin",
         [](ztChannel *c) { c->nb_setBinOrder(1, 10); c->nb_setBinOrder(5, 5); }, {0, 5, 1},
         {{1, 10}, {5, 5}}, {{1, 4}}, 4},
        {"a negative order goes first", [](ztChannel *c) { c->nb_setBinOrder(1, -1); }, {1, 0},
         {{1, -1}}, {{1, 4}}, 3},
        {"equal orders: the later behind",
         [](ztChannel *c) { c->nb_setBinOrder(7, 1); c->nb_setBinOrder(3, 1); c->nb_setBinOrder(0, 1); },
         {1, 7, 3, 0}, {{0, 1}, {3, 1}, {7, 1}}, {{0, 2}, {7, 0}}, 5},
        {"a sort given before the order survives",
         [](ztChannel *c) { c->nb_setBinSort(6, 3, NULL); c->nb_setBinOrder(6, 4); }, {0, 1, 6},
         {{6, 4}}, {{6, 3}}, 4},
        {"reordered, not doubled", [](ztChannel *c) { c->nb_setBinOrder(1, 0); c->nb_setBinOrder(1, 0); },
         {0, 1}, {{1, 0}}, {{1, 4}}, 3},
        {"the free bin is never drawn already",
         [](ztChannel *c) { c->nb_setBinOrder(4, 3); c->nb_setBinOrder(5, 3); }, {0, 1, 4, 5},
         {{4, 3}}, {}, 6},
        {"a negative bin changes nothing",
         [](ztChannel *c) { c->nb_setBinOrder(-3, 1); c->nb_setBinSort(-3, 1, NULL); }, {0, 1},
         {{-3, 0}}, {{-3, ZTSORT_NO_SORT}}, 3},
    };
    for (const Row &row : rows) {
        zttest::NotifyCapture quiet(ZT_NFY_FATAL);
        // Each row starts from a new channel, so its expectations build on the defaults alone and
        // rows can be added or moved freely.
        ztChannel *chan = ztNewChan(ztGetPipe(0));
        row.ops(chan);
        EXPECT_EQ(drawOrder(chan), row.order) << row.name;
        for (const Ints &bo : row.binOrders)
            EXPECT_EQ(chan->nb_getBinOrder(bo[0]), bo[1]) << row.name << ": order of bin " << bo[0];
        for (const Ints &bs : row.binSorts)
            EXPECT_EQ(chan->nb_getBinSort(bs[0], NULL), bs[1]) << row.name << ": sort of bin " << bs[0];
        EXPECT_EQ(chan->nb_getFreeBin(), row.freeBin) << row.name;
        ztMemory::checkDelete(chan);
    }

    // Tokens: kept for the state sort (1) only, up to 62, always ended.
    struct TokenRow {
        const char *name;
        int sort;
        const Tokens *given; // NULL: none
        Tokens kept;
    } tokenRows[] = {
        {"state tokens", 1, &three, three},
        {"another sort drops them", 2, &three, {END}},
        {"no tokens", 1, NULL, {END}},
        {"at most 62", 1, &seventy, first62},
        {"a negative sort", -5, &three, {END}},
    };
    // One channel and one bin serve all the token rows, so each call has to replace what the row
    // before stored. The second row would show 7, 8 and 9 if the old tokens stayed, and the last
    // row the 62.
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    for (const TokenRow &row : tokenRows) {
        chan->nb_setBinSort(3, row.sort, row.given ? row.given->data() : NULL);
        int sort = 0;
        EXPECT_EQ(tokensOf(chan, 3, &sort), row.kept) << row.name;
        EXPECT_EQ(sort, row.sort) << row.name;
        const uint64_t *d = chan->zt_getBinSortOrders(3);
        ASSERT_NE(d, nullptr);
        // The first stored word is the sort itself, held unsigned. The cast brings a negative sort
        // back, so -5 compares as -5 and not as a huge number.
        EXPECT_EQ((int64_t)d[0], (int64_t)row.sort) << row.name << ": the sort word";
    }
    EXPECT_EQ(chan->zt_getBinSortOrders(40), nullptr);
}

// The culler records a bin into the bin's own display list: flat, of
// 2048-cell chunks, made on first use, emptied at each opening and ended
// with an end-of-frame command.
TEST(ChannelBins, BinDisplayLists)
{
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    EXPECT_EQ(chan->zt_getBinDList(1), nullptr);
    chan->zt_openBin(1);
    ztDispList *dl = chan->zt_getBinDList(1);
    ASSERT_NE(dl, nullptr);
    EXPECT_EQ(ztGetCurDList(), dl);
    EXPECT_EQ(dl->getDListType(), ZTDL_FLAT);
    EXPECT_EQ(dl->getSize(), 2048);
    chan->zt_closeBin();
    EXPECT_EQ(ztGetCurDList(), nullptr);
    // The printed text of the list after one empty recording, kept to compare with the second one.
    const std::string once = zttest::printed([dl](FILE *f) { dl->print(0, 1, "", f); });
    EXPECT_EQ(dl->draw(), ZTDL_END_OF_FRAME);
    chan->zt_openBin(1);
    // Opening a bin again must reuse its list, not make another, so the pointer taken above stays
    // good.
    EXPECT_EQ(chan->zt_getBinDList(1), dl);
    chan->zt_closeBin();
    // Equal text shows that the second opening emptied the list: had it appended, there would be
    // two end-of-frame commands.
    EXPECT_EQ(zttest::printed([dl](FILE *f) { dl->print(0, 1, "", f); }), once);
    chan->zt_openBin(7);
    chan->zt_closeBin();
    EXPECT_NE(chan->zt_getBinDList(7), nullptr);
    // Opening bin 7 makes a list for that bin alone; a lower bin that was not opened still has
    // none.
    EXPECT_EQ(chan->zt_getBinDList(5), nullptr);
    EXPECT_EQ(ztMemory::checkDelete(chan), 1);
}
