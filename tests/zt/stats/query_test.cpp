// Query tokens of frame statistics: the size of every token's answer, the
// whole-block answer as Python's struct reads it, the history rings and
// the multiple query.
#include <zt.h>

#include "fstats.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string.h>
#include <vector>

using zttest::NotifyCapture;

namespace {

// A query token without buffer select bits, and the bytes its answer takes.
struct Sized {
    unsigned int token;
    int size;
};

// Every token from 1000000 up with its answer's size.
std::vector<Sized> tokenTable()
{
    // Starts with the tokens that are listed one by one; the loops below add the 4-byte tokens
    // that answer one float, formed as a family's base plus a suffix.
    std::vector<Sized> t = {
        {1001000, 4},   {1001020, 4},   {1002000, 3064}, {1002010, 8},   {1002020, 8},
        {1002100, 32},  {1003000, 32},  {1003100, 32},   {1003200, 32},  {1003400, 2920},
        {1003410, 4},   {1003510, 4},   {1003420, 4},    {1003440, 560}, {1003450, 560},
        {1003460, 800}, {1003470, 240}, {1003480, 240},  {1003490, 240}, {1003500, 292},
        {1003520, 56},  {1003530, 56},  {1003540, 80},   {1003550, 24},  {1003560, 24},
        {1003570, 24},  {1006000, 832}, {1007100, 104},  {1008000, 728}, {1008100, 104},
        {1008400, 104}, {1008700, 104}, {1009000, 104},  {1010000, 104}, {1011000, 104},
        {1011300, 104}, {1012000, 156}, {1012100, 104},  {1012400, 16},  {1012500, 16},
        {1, ZTFSTATS_QUERY_ALL_BYTES},
    };
    // Single values: stage suffixes (no dbase for counts and stamps).
    for (unsigned int family : {1002100u, 1003000u, 1003100u, 1003200u})
        for (unsigned int s = 10; s <= 70; s += 10)
            if (s != 60 || family == 1003100u || family == 1003200u)
                t.push_back({family + s, 4});
    // Four suffixes each, matching the 16 bytes, or four floats, that 1012400 and 1012500 answer
    // as a whole.
    for (unsigned int s = 10; s <= 40; s += 10) {
        t.push_back({1012400 + s, 4});
        t.push_back({1012500 + s, 4});
    }
    // Node suffixes of each record family.
    std::vector<unsigned int> node = {10, 11};
    // The order matters to a reader: a suffix's place in this list is the word it reads. 120 comes
    // after 10, 11, the ten from 20 to 110, and 115, so it is entry 13, the word
    // WholeBlockDecodedByPython expects from 1007220.
    for (unsigned int s = 20; s <= 110; s += 10)
        node.push_back(s);
    node.push_back(115);
    for (unsigned int s = 120; s <= 210; s += 10)
        node.push_back(s);
    node.push_back(220);
    node.push_back(230);
    // 1010000 has no suffixes 170 to 200; 1010170 is among the refused tokens further down.
    for (unsigned int family : {1007100u, 1008400u, 1008700u, 1009000u, 1010000u, 1011000u})
        for (unsigned int s : node)
            if (family != 1010000u || s < 170 || s > 200)
                t.push_back({family + s, 4});
    // This family has a suffix 5 but no 11, which is why 1008111 is expected to be refused.
    std::vector<unsigned int> process = {5, 10};
    for (unsigned int s = 20; s <= 110; s += 10)
        process.push_back(s);
    for (unsigned int s : {115u, 120u, 130u, 140u, 150u, 160u, 210u, 220u, 230u})
        process.push_back(s);
    for (unsigned int s : process)
        t.push_back({1008100 + s, 4});
    // Suffix 30 does not occur in this family. In ascending order 10, 20, 40 and so on, 240 is
    // entry 22, the word checked for 1011540.
    for (unsigned int s : {10u, 20u, 250u, 260u})
        t.push_back({1011300 + s, 4});
    for (unsigned int s = 40; s <= 240; s += 10)
        t.push_back({1011300 + s, 4});
    for (unsigned int s : node)
        if (s <= 160)
            t.push_back({1012100 + s, 4});
    // Above 160 this family moves to steps of 2. The 18 node suffixes up to 160 take entries 0 to
    // 17, so 162 is entry 18 and 164 entry 19.
    for (unsigned int s : {162u, 164u, 166u, 168u, 170u, 180u, 190u})
        t.push_back({1012100 + s, 4});
    return t;
}

} // namespace

// Each token answers exactly its size into a buffer of that size, writes
// nothing and answers 0 with one byte less, and writes no byte past its
// answer.
TEST(FrameStatsQuery, EveryTokenAnswersItsExactSize)
{
    zttest::configure();
    ztFrameStats *fs = new ztFrameStats();
    NotifyCapture cap;
    const std::vector<Sized> table = tokenTable();
    // The 64 spare bytes leave something to check behind the answer even for token 1, which fills
    // ZTFSTATS_QUERY_ALL_BYTES.
    std::vector<unsigned char> buf(ZTFSTATS_QUERY_ALL_BYTES + 64);
    for (const Sized &t : table) {
        for (unsigned int sel : {0u, ZTFSTATS_BUF_CUR, ZTFSTATS_BUF_AVG, ZTFSTATS_BUF_CUM,
                                 ZTFSTATS_BUF_PREV}) {
            // Filled again for each select, or bytes of the previous answer would look like writes
            // of the short query. The full query needs no second fill, because the short one must
            // leave the pattern whole.
            memset(buf.data(), 0xab, buf.size());
            EXPECT_EQ(fs->nb_query(t.token | sel, buf.data(), t.size - 1), 0)
                << t.token << " sel " << std::hex << sel;
            for (size_t i = 0; i < buf.size(); i++)
                if (buf[i] != 0xab) {
                    ADD_FAILURE() << t.token << ": byte " << i << " written with a short size";
                    break;
                }
            EXPECT_EQ(fs->nb_query(t.token | sel, buf.data(), t.size), t.size) << t.token;
            for (size_t i = t.size; i < buf.size(); i++)
                if (buf[i] != 0xab) {
                    ADD_FAILURE() << t.token << ": byte " << i << " written past the answer";
                    break;
                }
        }
    }
    // The short queries above count too: a buffer that is too small gets 0 from nb_query without a
    // warning.
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);
    // Unknown tokens, tokens outside the range and a bad block select.
    struct Refused {
        unsigned int token;
        // NULL means that no message of any level may appear.
        const char *warning;
    };
    // The unknown tokens are gaps in the table: 1002160 is the dbase suffix that counts lack, and
    // 215 falls between node suffixes 210 and 220. The bad select is reported by its upper 16
    // bits, so 0x30000000 reads 0x3000.
    const Refused refused[] = {
        {1003430, "ztFrameStats::query() - unknown query token 1003430. returning.\n"},
        {1002160, "ztFrameStats::query() - unknown query token 1002160. returning.\n"},
        {1007100 + 215, "ztFrameStats::query() - unknown query token 1007315. returning.\n"},
        {1010000 + 170, "ztFrameStats::query() - unknown query token 1010170. returning.\n"},
        {1008100 + 11, "ztFrameStats::query() - unknown query token 1008111. returning.\n"},
        {11000000, NULL},
        {0, NULL},
        {0x30000000 | 1001000, "ztFrameStats::query() - bad buffer select 0x3000."},
    };
    for (const Refused &r : refused) {
        // Without this, a message from an earlier entry could satisfy or fail the present one.
        cap.clear();
        // The buffer is offered at its full size, so a 0 here cannot come from a lack of room.
        EXPECT_EQ(fs->nb_query(r.token, buf.data(), (int)buf.size()), 0) << r.token;
        if (r.warning)
            EXPECT_TRUE(cap.has(r.warning)) << r.token;
        else
            EXPECT_EQ(cap.messages().size(), 0u) << r.token;
    }
}

// The whole-block answer, dumped and decoded by Python's struct.
TEST(FrameStatsQuery, WholeBlockDecodedByPython)
{
    zttest::configure();
    ztFrameStats *fs = new ztFrameStats();
    zttest::Values32 g(5);
    _ztFrameStatsData *b = &fs->cur;
    zttest::fillBlock(b, g);
    b->frame = 321;
    b->numFrames = -7;
    b->frameStart = 1234.0625;
    // 1e-3 has no exact binary form and the comparison below is exact, so this passes only if the
    // value travels as a double; a float on the way would change it.
    b->frameEnd = 1e-3;
    b->stats->geom.w[0] = 19;
    _ztFStatsHistory &h = fs->hist;
    h.frameNumber = 99;
    h.numHistFrames = 4;
    // Gives each ring a different index, -1, 0, 1 and so on, so swapped entries show in histHeader
    // after the two leading counts 99 and 4.
    for (int r = 0; r < ZTFSTATS_NUM_HIST; r++)
        h.index[r] = r - 1;
    h.app[0] = {55, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
    h.draw[0].frame = 56;
    h.draw[0].swap = 9.25;
    h.compute[0] = {57, 0.125, 0.25};

    std::vector<unsigned char> dump(ZTFSTATS_QUERY_ALL_BYTES);
    // Token 1 answers the current block whatever the select.
    ASSERT_EQ(fs->nb_query(1 | ZTFSTATS_BUF_AVG, dump.data(), (int)dump.size()),
              ZTFSTATS_QUERY_ALL_BYTES);
    zttest::TempDir dir;
    {
        // Binary mode keeps the bytes as they are, and the end of the scope flushes them before
        // the oracle reads the file.
        std::ofstream out(dir.path("all.bin"), std::ios::binary);
        out.write(reinterpret_cast<const char *>(dump.data()), dump.size());
    }
    zttest::Values v = zttest::parseValues(zttest::oracle("decode", dir.path("all.bin")));
    auto same = [&v](const char *name, const std::vector<double> &want) {
        EXPECT_EQ(v[name], want) << name;
    };
    // Widening a float to double loses nothing, so these can be compared for equality with the
    // decoded numbers.
    auto floats = [](const float *w, int n) { return std::vector<double>(w, w + n); };
    same("frame", {321});
    same("numFrames", {-7});
    same("frameStart", {1234.0625});
    same("frameEnd", {1e-3});
    same("times", floats(b->times, 8));
    same("misses", floats(b->misses, 8));
    same("histHeader", {99, 4, -1, 0, 1, 2, 3, 4, 5});
    same("app0", {55, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5});
    same("draw0", {56, 0, 0, 0, 0, 0, 0, 0, 0, 9.25});
    same("compute0", {57, 0.125, 0.25});
    same("visible", floats(b->nodeCounts[0].w, 26));
    // These are literals rather than fields of b. The leading -1 is also what the single query
    // 1008105 returns at the end of this test.
    same("evalProc", {-1, 2, 2, -1, -1, 2, 2, 2, 1, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0});
    same("eval1", floats(b->nodeCounts[3].w, 26));
    same("eval3", floats(b->nodeCounts[5].w, 26));
    same("eval4", floats(b->nodeCounts[6].w, 26));
    same("eval5", floats(b->nodeCounts[7].w, 26));
    same("cullTraversed", floats(b->cullTraversed.w, 26));
    // Of each cull array just words 1, 4, 5 and 6 are compared; gsetResults carries the sorted
    // geoset count as a fifth value.
    same("nodeResults", {b->nodeCull[1], b->nodeCull[4], b->nodeCull[5], b->nodeCull[6]});
    same("gsetResults",
         {b->gsetCull[1], b->gsetCull[4], b->gsetCull[5], b->gsetCull[6], b->numSortedGSets});
    same("statsGeom0", {19});

    // Single values read the same fields.
    float f = 0;
    // No select bits are given here, and the value expected is the current block's.
    ASSERT_EQ(fs->nb_query(1007100 + 120, &f, 4), 4);
    EXPECT_EQ(f, b->nodeCounts[0].w[13]);
    ASSERT_EQ(fs->nb_query(1011300 + 240, &f, 4), 4);
    EXPECT_EQ(f, b->nodeCounts[4].w[22]);
    ASSERT_EQ(fs->nb_query(1012100 + 164, &f, 4), 4);
    EXPECT_EQ(f, b->cullTraversed.w[19]);
    ASSERT_EQ(fs->nb_query(ZTFSTATS_BUF_CUR | 1003160, &f, 4), 4);
    EXPECT_EQ(f, b->times[ZTFSTATS_STAGE_DBASE]);
    // A single value comes back as a float even where the field is a whole number, as the frame
    // is.
    ASSERT_EQ(fs->nb_query(1001000, &f, 4), 4);
    EXPECT_EQ(f, 321.0f);
    ASSERT_EQ(fs->nb_query(1008100 + 5, &f, 4), 4);
    EXPECT_EQ(f, -1.0f);
}

// Rings answer N entries from the current index down, zeros after them;
// an empty ring answers zeros; the latest entry is the one below the
// current index.
TEST(FrameStatsQuery, HistoryRings)
{
    zttest::configure();
    ztFrameStats *fs = new ztFrameStats();
    fs->nb_setAttr(4000, 3);
    _ztFStatsHistory &h = fs->hist;
    // Fills every slot although the ring is used as one of three, so an entry read from beyond the
    // third would show a frame other than 0.
    for (int k = 0; k < ZTFSTATS_HIST_ROOM; k++) {
        h.app[k].frame = 100 + k;
        h.lpoint[k].frame = 200 + k;
    }
    // Reading goes down from slot 0 and wraps to 2 and then 1, hence frames 100, 102, 101.
    h.index[ZTFSTATS_HIST_APP] = 0;
    ztFStatsAppHist ring[ZTFSTATS_HIST_ROOM];
    // The pattern makes sure that the zeros after the third entry are written by the query and
    // were not there before.
    memset(ring, 0xab, sizeof ring);
    ASSERT_EQ(fs->nb_query(1003440, ring, sizeof ring), (int)sizeof ring);
    EXPECT_EQ(ring[0].frame, 100);
    EXPECT_EQ(ring[1].frame, 102);
    EXPECT_EQ(ring[2].frame, 101);
    for (int k = 3; k < ZTFSTATS_HIST_ROOM; k++)
        EXPECT_EQ(ring[k].frame, 0) << k;
    ztFStatsAppHist latest;
    // The slot below index 0 wraps to 2, the last of the three in use, so frame 102 is the latest.
    ASSERT_EQ(fs->nb_query(1003520, &latest, sizeof latest), (int)sizeof latest);
    EXPECT_EQ(latest.frame, 102);
    // Empty rings.
    ztFStatsStageHist lp[ZTFSTATS_HIST_ROOM];
    // The slots of this ring hold frames from 200 up, but its index was not set, so none of them
    // may appear in the answer.
    memset(lp, 0xab, sizeof lp);
    ASSERT_EQ(fs->nb_query(1003490, lp, sizeof lp), (int)sizeof lp);
    const std::vector<unsigned char> zeros(sizeof lp, 0);
    EXPECT_EQ(memcmp(lp, zeros.data(), sizeof lp), 0);
    memset(lp, 0xab, sizeof lp);
    ASSERT_EQ(fs->nb_query(1003570, lp, 24), 24);
    EXPECT_EQ(memcmp(lp, zeros.data(), 24), 0);
    // The combined latest entries: untouched words stay.
    float words[73];
    // 73 words are the 292 bytes of the answer; -5 marks those the query leaves alone.
    for (float &w : words)
        w = -5;
    h.index[ZTFSTATS_HIST_LPOINT] = 2;
    h.frameNumber = 8;
    ASSERT_EQ(fs->nb_query(1003500, words, sizeof words), 292);
    EXPECT_EQ(words[0], 8.0f);
    int frame;
    // The entries keep their integer frame numbers among the floats, so the bytes are copied out
    // instead of read as a float.
    memcpy(&frame, &words[1], 4);
    EXPECT_EQ(frame, 102);
    // The frame number takes one word, and the entries of 1003520 to 1003560 take 56, 56, 80, 24
    // and 24 bytes, or 14, 14, 20, 6 and 6 words. The lpoint entry therefore starts at word 61,
    // and index 2 makes slot 1, frame 201, its latest.
    memcpy(&frame, &words[61], 4);
    EXPECT_EQ(frame, 201);
    EXPECT_EQ(words[55], -5.0f);
    EXPECT_EQ(words[72], -5.0f);
}

TEST(FrameStatsQuery, MultipleQuery)
{
    zttest::configure();
    ztFrameStats *fs = new ztFrameStats();
    fs->cur.frame = 4;
    fs->cur.counts[ZTFSTATS_STAGE_DRAW] = 9;
    NotifyCapture cap;
    float out[16];
    // The answers are packed in token order, 4 + 4 + 32 = 40 bytes, and the 0 ends the list.
    unsigned int tokens[] = {1001000, 1002140, 1002100, 0};
    EXPECT_EQ(fs->nb_mQuery(tokens, out, sizeof out), 40);
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[1], 9.0f);
    // The eight counts start at out[2], so the draw stage, number 3, lands in out[5].
    EXPECT_EQ(out[5], 9.0f);
    // A size of 0 sets no limit: the whole 40 bytes are answered, without a warning.
    EXPECT_EQ(fs->nb_mQuery(tokens, out, 0), 40);
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);
    // Stops at the first token that writes nothing.
    EXPECT_EQ(fs->nb_mQuery(tokens, out, 20), 8);
    EXPECT_TRUE(cap.has("ztFrameStats::mQuery() encountered an error during query 2 token=1002100"));
    unsigned int bad[] = {1001000, 1003430, 1001000, 0};
    cap.clear();
    // The valid token after the bad one is not answered, so only the first 4 bytes count.
    EXPECT_EQ(fs->nb_mQuery(bad, out, sizeof out), 4);
    EXPECT_TRUE(cap.has("ztFrameStats::mQuery() encountered an error during query 1 token=1003430"));
    // Low-level tokens go to the block's statistics.
    float all[ZTSTATS_ALL_BYTES / 4];
    // Compares the byte counts the two calls return, not what they write, since both fill the same
    // array.
    EXPECT_EQ(fs->nb_query(ZTSTATS_GSETS, all, sizeof all), fs->cur.stats->qv_query(ZTSTATS_GSETS, all, sizeof all));
}
