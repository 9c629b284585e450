// Reading statistics: every query token answers the words of its block,
// the composite answers keep their layout, too little room writes
// nothing, several tokens at once stop at the first failure; the print
// writes its layout (one expected text).
#include "statstest.h"
#include "qv/isect/dumptext.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

// Marks words a query has not written. The value has an exact float form, so tests can compare it
// with == instead of a tolerance.
const float kSentinel = -12345.0f;

// Each test starts with a freshly filled object. Most expected values are read back from that
// object, so the tests do not depend on which numbers the fill puts there.
class StatsQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The toolkit is initialised before the object is created and filled.
        statstest::initToolkit();
        s_ = ztNewStats(nullptr);
        statstest::fillDistinct(s_, 1.0f);
    }
    // Releases only s_. A test that creates another object has to delete it itself.
    void TearDown() override { ztMemory::checkDelete(s_); }
    ztStats *s_ = nullptr;
};

// One token's expected answer: n words of the object, stride apart.
struct Expect {
    unsigned int token;
    // Finds the first expected word in a given object. It is a function because the table is built
    // without an object, and because it must read the words after the query has refreshed the
    // totals.
    std::function<const float *(const ztStats *)> at;
    // Number of answered words. The answer takes n * 4 bytes.
    int n;
    // Step between words in the object only. The answer itself is packed, so word i of the buffer
    // is compared with source word i * stride.
    int stride;
};

// Builds the expectations in two parts: irregular tokens are written out, and families with a
// regular pattern are added by the loops below. Tokens and word numbers are literals, so a
// renumbering in the library shows up as a failure.
std::vector<Expect> tokenTable()
{
    using S = const ztStats *;
    // Takes a word number and returns a function that adds it to the block's start. The inner
    // lambda holds w by value, so it stays valid after this call has ended.
    auto geom = [](int w) { return [w](S s) { return s->geom.w + w; }; };
    auto cpu = [](int w) { return [w](S s) { return s->cpu.w + w; }; };
    auto tex = [](int w) { return [w](S s) { return s->texLoads.w + w; }; };
    // Rows are token, first word, word count, stride. The per-processor area starts at CPU word 12
    // and holds 64 groups of nine words, 576 in all, so it ends at word 587 and token 6310 follows
    // at 588. Token 6810 starts at word 12 + 3 with stride 9 and so expects words 15, 24, 33 and
    // so on up to 15 + 63 * 9 = 582.
    std::vector<Expect> t = {
        {1010, [](S s) { return s->fill.w; }, 2, 1},
        {1020, [](S s) { return s->fill.w; }, 1, 1},
        {1030, [](S s) { return s->fill.w + 1; }, 1, 1},
        {2010, geom(0), 87, 1},
        {2020, geom(0), 1, 1},
        {2030, geom(1), 1, 1},
        {2040, geom(2), 1, 1},
        {2050, geom(3), 1, 1},
        {2060, geom(7), 1, 1},
        {2070, geom(11), 1, 1},
        {2080, geom(15), 1, 1},
        {2200, geom(20), 18, 1},
        {2300, geom(38), 18, 1},
        {2400, geom(59), 1, 1},
        {2420, geom(56), 1, 1},
        {2430, geom(57), 1, 1},
        {2440, geom(58), 1, 1},
        {2450, geom(60), 1, 1},
        {2460, geom(61), 1, 1},
        {2470, geom(62), 1, 1},
        {2480, geom(63), 5, 1},
        {2490, geom(72), 15, 1},
        {2600, [](S s) { return s->state.w; }, 6, 1},
        {2800, [](S s) { return s->modeChange.w; }, 44, 1},
        {3200, [](S s) { return s->modeCall.w; }, 44, 1},
        {3600, [](S s) { return s->xform.w; }, 8, 1},
        {3800, [](S s) { return s->callig.w; }, 5, 1},
        {3900, tex(0), (int)(sizeof(ztStatsValTexLoads) / 4), 1},
        {3910, tex(0), 1, 1},
        {3920, tex(1), 1, 1},
        {3930, tex(2), 1, 1},
        {3940, tex(3), 1, 1},
        {3950, tex(4), 1, 1},
        {3951, tex(5), 1, 1},
        {3952, tex(6), 1, 1},
        {6000, cpu(0), 593, 1},
        {6100, cpu(1), 11, 1},
        {6110, cpu(10), 1, 1},
        {6120, cpu(11), 1, 1},
        {6200, cpu(1), 9, 1},
        {6210, cpu(4), 1, 1},
        {6211, cpu(1), 1, 1},
        {6212, cpu(2), 1, 1},
        {6213, cpu(3), 1, 1},
        {6220, cpu(5), 1, 1},
        {6230, cpu(6), 1, 1},
        {6231, cpu(7), 1, 1},
        {6232, cpu(8), 1, 1},
        {6233, cpu(9), 1, 1},
        {6310, cpu(588), 1, 1},
        {6320, cpu(589), 1, 1},
        {6330, cpu(590), 1, 1},
        {6350, cpu(592), 1, 1},
        {6700, cpu(12), 576, 1},
        {6800, cpu(12), 576, 1},
        {6810, cpu(12 + 3), 64, 9},
        {6811, cpu(12 + 0), 64, 9},
        {6812, cpu(12 + 1), 64, 9},
        {6813, cpu(12 + 2), 64, 9},
        {6820, cpu(12 + 4), 64, 9},
        {6830, cpu(12 + 5), 64, 9},
        {6831, cpu(12 + 6), 64, 9},
        {6832, cpu(12 + 7), 64, 9},
        {6833, cpu(12 + 8), 64, 9},
        {8000, [](S s) { return s->gfxPipe.w + 4; }, 9, 1},
        {8001, [](S s) { return s->gfxPipe.w + 4; }, 1, 1},
    };
    // Nine primitive types have two runs of tokens, ten apart, over two runs of consecutive words.
    // Type 8 gives token 2290 on word 28 and token 2390 on word 46.
    for (int type = 0; type <= 8; type++) {
        t.push_back({2210u + 10u * type, geom(20 + type), 1, 1});
        t.push_back({2310u + 10u * type, geom(38 + type), 1, 1});
    }
    // Tokens 2481 to 2489 follow these words one by one. Token 2480 answers just the first five,
    // 63 to 67, so from 2486 on the words lie outside that group's answer.
    const int attrWords[] = {63, 64, 65, 66, 67, 68, 69, 70, 71};
    for (int k = 0; k < 9; k++)
        t.push_back({2481u + k, geom(attrWords[k]), 1, 1});
    // Listed singly because the spacing is uneven: 2651 directly follows 2650, while the others
    // are ten apart.
    const int stateTokens[] = {2610, 2620, 2630, 2640, 2650, 2651};
    for (int k = 0; k < 6; k++)
        t.push_back({(unsigned int)stateTokens[k], [k](S s) { return s->state.w + k; }, 1, 1});
    // Tokens 3610 to 3680 in steps of ten answer transform words 0 to 7.
    for (int k = 0; k < 8; k++)
        t.push_back({3610u + 10u * k, [k](S s) { return s->xform.w + k; }, 1, 1});
    // Tokens 3810 to 3850 in steps of ten answer words 0 to 4 of this block.
    for (int k = 0; k < 5; k++)
        t.push_back({3810u + 10u * k, [k](S s) { return s->callig.w + k; }, 1, 1});
    // Mode words: word, change token, call token.
    const unsigned int modes[44][3] = {
        {0, 2810, 3210},  {1, 2880, 3280},  {2, 2890, 3290},  {3, 2900, 3300},
        {4, 2910, 3310},  {5, 2920, 3320},  {6, 2930, 3330},  {7, 2820, 3220},
        {8, 2830, 3230},  {9, 2840, 3240},  {10, 2850, 3250}, {11, 2860, 3260},
        {12, 2870, 3270}, {13, 2873, 3273}, {14, 2875, 3275}, {15, 2877, 3277},
        {16, 2940, 3400}, {17, 2942, 3402}, {18, 2941, 3401}, {19, 2950, 3410},
        {20, 2955, 3415}, {21, 2960, 3420}, {22, 2961, 3421}, {23, 2970, 3430},
        {24, 2980, 3435}, {25, 2990, 3440}, {26, 3000, 3450}, {27, 3001, 3451},
        {28, 3002, 3452}, {29, 3010, 3460}, {30, 3011, 3461}, {31, 3012, 3462},
        {32, 3020, 3470}, {33, 3021, 3475}, {34, 3030, 3480}, {35, 3040, 3490},
        {36, 3050, 3500}, {37, 3060, 3510}, {38, 3070, 3520}, {39, 3080, 3540},
        {40, 3082, 3542}, {41, 3084, 3544}, {42, 3086, 3546}, {43, 3088, 3548}};
    // Token order does not always follow word order: word 17 has change token 2942 and word 18 has
    // 2941. That is why the word number is part of the row and not taken from the loop.
    for (const auto &m : modes) {
        // Copied so that the lambdas can hold it by value. A reference into modes would dangle
        // once this function returns.
        int w = (int)m[0];
        t.push_back({m[1], [w](S s) { return s->modeChange.w + w; }, 1, 1});
        t.push_back({m[2], [w](S s) { return s->modeCall.w + w; }, 1, 1});
    }
    return t;
}

TEST_F(StatsQueryTest, EveryTokenAnswersTheWordsOfItsBlock)
{
    NotifyCapture notes;
    std::vector<float> buf;
    // Each token is queried twice: first with one byte too few, then with exactly enough. In the
    // second pass a single extra word behind the answer catches an overrun.
    for (const Expect &e : tokenTable()) {
        std::string name = "token " + std::to_string(e.token);
        const int bytes = e.n * 4;
        // One byte short: nothing written.
        buf.assign(e.n + 1, kSentinel);
        // Room is checked to the byte. Token 2010 needs 87 * 4 = 348 bytes, so 347 must answer 0.
        EXPECT_EQ(s_->query(e.token, buf.data(), bytes - 1), 0) << name;
        for (float v : buf)
            ASSERT_EQ(v, kSentinel) << name << " wrote with too little room";
        // A successful query returns the number of bytes it wrote.
        EXPECT_EQ(s_->query(e.token, buf.data(), bytes), bytes) << name;
        // The totals are recomputed by the query.
        const float *src = e.at(s_);
        // For token 6810, buf[1] must equal CPU word 24, since the source advances by nine while
        // the buffer advances by one.
        for (int i = 0; i < e.n; i++)
            ASSERT_EQ(buf[i], src[i * e.stride]) << name << " word " << i;
        EXPECT_EQ(buf[e.n], kSentinel) << name << " wrote past its answer";
    }
    // The message text is evaluated only if the expectation fails, so element 0 is not read from
    // an empty list.
    EXPECT_TRUE(notes.messages().empty()) << notes.messages()[0].text;
}

// Adds up the parts by hand and expects the single-word total tokens to answer those sums, without
// any earlier call that refreshes the totals.
TEST_F(StatsQueryTest, QueriesRecomputeTheTotals)
{
    float v = 0;
    // Mode totals: words 1-43 but the texture bytes; transform: words 1-7.
    float change = 0, call = 0, xf = 0;
    // Starts at 1 because word 0 is the total itself, the word that tokens 2810 and 3210 answer.
    // The sums are floats and compared exactly, so the order of addition can matter.
    for (int i = 1; i < 44; i++)
        if (i != ZTSM_TEXBYTES) {
            change += s_->modeChange.w[i];
            call += s_->modeCall.w[i];
        }
    // Word 0 of the transform block is again the total, answered by token 3610.
    for (int i = 1; i < 8; i++)
        xf += s_->xform.w[i];
    EXPECT_EQ(s_->query(2810, &v, 4), 4);
    EXPECT_EQ(v, change);
    EXPECT_EQ(s_->query(3210, &v, 4), 4);
    EXPECT_EQ(v, call);
    EXPECT_EQ(s_->query(3610, &v, 4), 4);
    EXPECT_EQ(v, xf);
}

// Compares whole answers with a list put together block by block, so a block that moves, grows or
// changes places is noticed.
TEST_F(StatsQueryTest, CompositeAnswersKeepTheirLayout)
{
    std::vector<float> buf(800, kSentinel);
    // One byte less than the 3192 the answer needs, so nothing may be written.
    EXPECT_EQ(s_->query(ZTSTATS_ALL, buf.data(), 3191), 0);
    EXPECT_EQ(buf[0], kSentinel);
    // 3192 bytes are 798 words, more than the words actually filled in: 191 words, a gap of five,
    // then 593 CPU words that end at word 788.
    EXPECT_EQ(s_->query(ZTSTATS_ALL, buf.data(), 3192), 3192);
    std::vector<float> want;
    // Appends n words to want. It refers to want itself, so it can be used again after want is
    // cleared for the next layout.
    auto add = [&want](const float *w, int n) { want.insert(want.end(), w, w + n); };
    add(s_->geom.w, 87);
    add(s_->modeChange.w, 44);
    add(s_->modeCall.w, 44);
    add(s_->state.w, 6);
    add(s_->xform.w, 8);
    add(s_->fill.w, 2);
    // 87 + 44 + 44 + 6 + 8 + 2 = 191. Checked with ASSERT because the loop below indexes want up
    // to that size.
    ASSERT_EQ(want.size(), 191u);
    for (int i = 0; i < 191; i++)
        ASSERT_EQ(buf[i], want[i]) << "word " << i;
    // Words 191 to 195 are a gap before the CPU block, which starts at word 196. The query leaves
    // the caller's values there.
    for (int i = 191; i < 196; i++)
        EXPECT_EQ(buf[i], kSentinel) << "word " << i << " is not written";
    for (int i = 0; i < 593; i++)
        ASSERT_EQ(buf[196 + i], s_->cpu.w[i]) << "CPU word " << i;
    // Words 789 to 797 count towards the 3192 bytes answered but keep the caller's values. The
    // last two words lie beyond the answer.
    for (int i = 196 + 593; i < 800; i++)
        EXPECT_EQ(buf[i], kSentinel) << "word " << i << " is not written";

    // 189 words from the geometry block: geometry, the geometry-state
    // counts, both mode blocks, the state block, six transform words.
    buf.assign(800, kSentinel);
    // 189 words are 756 bytes, so 755 is one byte short.
    EXPECT_EQ(s_->query(ZTSTATS_GEOM_STATE_BLOCKS, buf.data(), 755), 0);
    EXPECT_EQ(s_->query(ZTSTATS_GEOM_STATE_BLOCKS, buf.data(), 756), 756);
    want.clear();
    add(s_->geom.w, 87);
    add(s_->gstateCounts, 2);
    add(s_->modeChange.w, 44);
    add(s_->modeCall.w, 44);
    add(s_->state.w, 6);
    // Six of the eight transform words, which brings the sum to 87 + 2 + 44 + 44 + 6 + 6 = 189.
    add(s_->xform.w, 6);
    for (int i = 0; i < 189; i++)
        ASSERT_EQ(buf[i], want[i]) << "word " << i;
    EXPECT_EQ(buf[189], kSentinel);

    // The texture-load tables into rows of the caller's.
    std::vector<float> rows(66 * 66, kSentinel);
    // For these tokens the destination is an array of 66 row pointers, not one block of floats.
    float *ptrs[66];
    for (int i = 0; i < 66; i++)
        ptrs[i] = rows.data() + 66 * (65 - i); // rows anywhere, in any order
    const std::pair<unsigned int, const float(*)[66]> tables[] = {
        {ZTSTATS_TEXLOAD_COUNTS, s_->texLoads.counts},
        {ZTSTATS_TEXLOAD_TEXEL_TABLE, s_->texLoads.texels},
        {ZTSTATS_TEXLOAD_THIRD, s_->texLoads.third}};
    for (const auto &t : tables) {
        // The size counts the bytes of all the rows together: 66 * 66 * 4 = 17424. The pointer
        // array does not count.
        EXPECT_EQ(s_->query(t.first, ptrs, 17423), 0);
        EXPECT_EQ(s_->query(t.first, ptrs, 17424), 17424);
        for (int i = 0; i < 66; i++)
            ASSERT_EQ(memcmp(ptrs[i], t.second[i], 66 * 4), 0) << t.first << " row " << i;
    }

    // The system-information buffers: Linux's counters, sixteen 64-bit
    // words (zeros before a collection made them); with buffers, the
    // processors' in order, zeros for a missing one.
    float size = kSentinel;
    // The size is answered as a float, like other single words: sixteen words of eight bytes make
    // 128.
    EXPECT_EQ(s_->query(ZTSTATS_SYSINFO_SIZE, &size, 4), 4);
    EXPECT_EQ(size, 128.0f);
    EXPECT_EQ(s_->query(ZTSTATS_SYSINFO_START, buf.data(), 800), 128);
    // Set by hand, so that each buffer is now eight bytes long. cpuStart[0] is left unset and
    // plays the missing buffer.
    s_->sysInfo.bufSize = 8;
    s_->sysInfo.numCPUs = 2;
    s_->sysInfo.sysEnd = ztMemory::malloc(8, nullptr);
    s_->sysInfo.cpuStart[1] = ztMemory::malloc(8, nullptr);
    memset(s_->sysInfo.sysEnd, 0x11, 8);
    memset(s_->sysInfo.cpuStart[1], 0x22, 8);
    unsigned char bytes[32];
    // A filler unlike 0x11, 0x22 and 0, so a byte that was not written can be told apart.
    memset(bytes, 0x77, sizeof bytes);
    EXPECT_EQ(s_->query(ZTSTATS_SYSINFO_END, bytes, 7), 0);
    EXPECT_EQ(s_->query(ZTSTATS_SYSINFO_END, bytes, 8), 8);
    EXPECT_EQ(bytes[7], 0x11);
    EXPECT_EQ(bytes[8], 0x77);
    // Two processors at eight bytes each make 16, although there is room for 32. Bytes 0 to 7 held
    // 0x11 from the query before, so the zeros expected for processor 0 must really be written.
    EXPECT_EQ(s_->query(ZTSTATS_SYSINFO_CPU_START, bytes, 32), 16);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[7], 0);
    EXPECT_EQ(bytes[8], 0x22);
    EXPECT_EQ(bytes[15], 0x22);
}

// Covers the three kinds of refused token, each with its own message, and then a lack of room,
// which is refused without a message.
TEST_F(StatsQueryTest, RefusedTokens)
{
    NotifyCapture notes;
    float buf[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    struct Refusal {
        unsigned int token;
        const char *text;
        int errorClass;
    };
    // Both ends of the range are excluded: 0 and 1000000 (0xf4240) are refused as bad. The
    // messages show the token in hexadecimal, so 7000 appears as 0x1b58.
    const Refusal refusals[] = {
        {0, "ztStats::query() - bad stats token 0x0.  Must be ZTSTATS_ALL or in (0, 0xf4240).",
         ZT_NFY_USAGE},
        {1000000,
         "ztStats::query() - bad stats token 0xf4240.  Must be ZTSTATS_ALL or in (0, 0xf4240).",
         ZT_NFY_USAGE},
        {7000, "ztStats::query() - query token 0x1b58 not implemented - no data written.",
         ZT_NFY_PRINTONLY},
        {7100, "ztStats::query() - query token 0x1bbc not implemented - no data written.",
         ZT_NFY_PRINTONLY},
        {2011, "ztStats::query() - unknown query token 0x7db - no data written.", ZT_NFY_USAGE},
        {6340, "ztStats::query() - unknown query token 0x18c4 - no data written.", ZT_NFY_USAGE},
    };
    for (const Refusal &r : refusals) {
        // Emptied for each token, so that the count of one below belongs to this query alone.
        notes.clear();
        EXPECT_EQ(s_->query(r.token, buf, sizeof buf), 0) << r.token;
        ASSERT_EQ(notes.messages().size(), 1u) << r.token;
        EXPECT_EQ(notes.messages()[0].text, r.text);
        EXPECT_EQ(notes.messages()[0].severity, ZT_NFY_WARN);
        EXPECT_EQ(notes.messages()[0].errorClass, r.errorClass);
    }
    EXPECT_EQ(buf[0], kSentinel);
    // A block token with room for fewer bytes than its block.
    notes.clear();
    std::vector<float> b(44, kSentinel);
    // The block needs 44 * 4 = 176 bytes. With 100 the answer is 0 and not a partial copy.
    EXPECT_EQ(s_->query(2800, b.data(), 100), 0);
    EXPECT_EQ(b[0], kSentinel);
    EXPECT_TRUE(notes.messages().empty());
}

TEST_F(StatsQueryTest, NullDestinationsAreRefused)
{
    // No destination, or a texture-load row missing: nothing is written
    // and the caller is told.
    const char *text = "ztStats::query() - NULL destination - no data written.";
    std::vector<float> row(66, kSentinel);
    float *rows[66];
    // The loop variable is a reference to the pointer, so the assignment fills the array. All rows
    // share one buffer.
    for (float *&r : rows)
        r = row.data();
    // Rows 0 to 39 are usable. A query that looked for the missing row only while copying would
    // already have written into them.
    rows[40] = NULL;
    struct Case {
        const char *name;
        unsigned int token;
        void *dst;
    } cases[] = {
        {"all blocks", ZTSTATS_ALL, NULL},
        {"one block", 2010, NULL},
        {"one word", 2020, NULL},
        {"buffer size", ZTSTATS_SYSINFO_SIZE, NULL},
        {"texture-load table", ZTSTATS_TEXLOAD_COUNTS, NULL},
        {"texture-load table with a row missing", ZTSTATS_TEXLOAD_TEXEL_TABLE, rows},
    };
    NotifyCapture notes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        // A megabyte is ample for each of these tokens, so a refusal can only come from the
        // destination.
        EXPECT_EQ(s_->query(c.token, c.dst, 1 << 20), 0);
        ASSERT_EQ(notes.messages().size(), 1u);
        EXPECT_EQ(notes.messages()[0].text, text);
        EXPECT_EQ(notes.messages()[0].severity, ZT_NFY_WARN);
        EXPECT_EQ(notes.messages()[0].errorClass, ZT_NFY_USAGE);
    }
    EXPECT_EQ(row[0], kSentinel) << "no row written before the missing one";
    const unsigned int list[] = {2020, 2030, 0};
    notes.clear();
    // A size of 0 means no limit here, so the missing destination is the only reason to refuse.
    // One message is expected for the list, not one for each token.
    EXPECT_EQ(s_->mQuery(list, NULL, 0), 0);
    ASSERT_EQ(notes.messages().size(), 1u);
    EXPECT_EQ(notes.messages()[0].text, "ztStats::mQuery() - NULL destination - no data written.");
    EXPECT_EQ(notes.messages()[0].severity, ZT_NFY_WARN);
}

TEST_F(StatsQueryTest, SeveralTokensStopAtTheFirstFailure)
{
    NotifyCapture notes;
    std::vector<float> buf(100, kSentinel);
    const unsigned int list[] = {2020, 2010, 0};
    // The list ends at the 0. Answers are packed one after another: 4 bytes for token 2020 and 348
    // for token 2010.
    EXPECT_EQ(s_->mQuery(list, buf.data(), 352), 352);
    EXPECT_EQ(buf[0], s_->geom.w[0]);
    EXPECT_EQ(buf[1], s_->geom.w[0]);
    EXPECT_EQ(buf[87], s_->geom.w[86]);
    EXPECT_EQ(buf[88], kSentinel);
    EXPECT_TRUE(notes.messages().empty());

    buf.assign(100, kSentinel);
    // After the first answer 347 bytes are left, one too few for token 2010. The return value
    // counts the finished answers only, here 4 bytes.
    EXPECT_EQ(s_->mQuery(list, buf.data(), 351), 4);
    EXPECT_EQ(buf[1], kSentinel);
    // The single message comes from the list call, which numbers its queries from 0. The inner
    // query is silent about a lack of room.
    ASSERT_EQ(notes.messages().size(), 1u);
    EXPECT_EQ(notes.messages()[0].text,
              "ztStats::mQuery() encountered an error during query 1 token=2010");
    EXPECT_EQ(notes.messages()[0].errorClass, ZT_NFY_PRINTONLY);

    // No limit with size 0; the stop also after a refused token.
    buf.assign(100, kSentinel);
    const unsigned int three[] = {2020, 2030, 7000, 2040, 0};
    notes.clear();
    // Two words are answered before token 7000 is refused. Token 2040 behind it is valid but no
    // longer reached, so buf[2] stays as it was.
    EXPECT_EQ(s_->mQuery(three, buf.data(), 0), 8);
    EXPECT_EQ(buf[1], s_->geom.w[1]);
    EXPECT_EQ(buf[2], kSentinel);
    EXPECT_TRUE(notes.has("ztStats::mQuery() encountered an error during query 2 token=7000"));
    const unsigned int none[] = {0};
    EXPECT_EQ(s_->mQuery(none, buf.data(), 0), 0);
    EXPECT_EQ(ztMQueryStats(s_, list, buf.data(), 0), 352);
}

// The print of every class with every mode, verbose (texture-load tables
// bucket by bucket), then the texture loads alone, not verbose (buckets
// merged into powers of 2).
TEST_F(StatsQueryTest, PrintWritesItsLayout)
{
    // A separate object with values set by hand, because the expected text is fixed and must not
    // depend on what the fixture's fill produces.
    ztStats *s = ztNewStats(nullptr);
    s->setClassMode(ZTSTATS_CLASSES, 0xffffffff, ZTSTATS_SET);
    float *g = s->geom.w;
    for (int i = 0; i < ZTSG_WORDS; i++)
        g[i] = (float)(i * 3);
    g[ZTSG_PRIMS_PER_GSET] = 2.5f;
    g[ZTSG_PRIMS_PER_GSTATE] = -1.0f;
    g[ZTSG_TRIS_PER_STRIP] = 4.125f;
    // Change and call counts differ by 100 in every row, so exchanged columns would show in the
    // text.
    for (int i = 0; i < ZTSM_WORDS; i++) {
        s->modeChange.w[i] = (float)i;
        s->modeCall.w[i] = (float)(100 + i);
    }
    for (int i = 0; i < ZTSS_WORDS; i++)
        s->state.w[i] = (float)(10 + i);
    for (int i = 0; i < ZTSX_WORDS; i++)
        s->xform.w[i] = (float)(20 + i);
    s->fill.w[ZTSF_PIXELS] = 1234567.0f;
    s->fill.w[ZTSF_DEPTH_COMPLEXITY] = 1.875f;
    for (int i = 0; i < ZTSC_WORDS; i++)
        s->callig.w[i] = 30.0f + i;
    s->callig.w[ZTSC_MSECS] = 33.25f;
    // Quarters have exact float forms, so the printed digits do not depend on rounding.
    for (int i = 0; i < ZTSU_WORDS; i++)
        s->cpu.w[i] = (float)i / 4.0f;
    s->cpu.w[ZTSU_ELAPSED] = 2.0f;
    // Texture loads (the texture-load mode records the size tables).
    s->setClass(ZTSTATS_TEXLOAD, ZTSTATS_ON);
    s->open(ZTSTATS_TEXLOAD);
    const int loads[][3] = {{1, 1, 1},   {3, 4, 1},   {64, 32, 1},
                            {64, 32, 1}, {100, 7, 2}, {256, 256, 1}};
    // The sizes include the same one twice, one that is not made of powers of 2, and a smallest
    // and a largest, so that buckets are shared, merged and spread out.
    for (const auto &l : loads)
        s->qv_recordTexLoad(l[0], l[1], l[2], 0.5f);
    ztStats::close(ZTSTATS_TEXLOAD);
    std::string text = dumptest::capture([s](FILE *f) {
        EXPECT_EQ(s->print(0xffff, 2, "  ", f), 1);
        EXPECT_EQ(s->print(ZTSTATS_TEXLOAD, 1, "", f), 1);
    });
    EXPECT_EQ(text, dumptest::fixture("stats.txt", text));

    // The graphics-pipe lines only when asked for by their bit.
    EXPECT_EQ(text.find("GE Stats"), std::string::npos);
    // Set only now, after the full print has been compared with its expected text.
    s->gfxPipe.w[ZTSP_HOST] = 3.75f;
    s->gfxPipe.w[ZTSP_TOTAL] = 9.0f;
    std::string pipe = dumptest::capture([s](FILE *f) { s->print(ZTSTATS_GFXPIPE, 0, "> ", f); });
    // The indent string appears twice in this line. 3.75 prints as 3, so the count is cut off and
    // not rounded.
    EXPECT_EQ(pipe, "> GE Stats: mode = > Btlnck Counts host=3:xform=0 fill=0 total=9\n");
    // Not verbose: no per-type rows.
    std::string brief = dumptest::capture([s](FILE *f) { s->print(ZTSTATS_GEOMETRY, 1, "", f); });
    EXPECT_EQ(brief.find("ztprims"), std::string::npos);
    EXPECT_NE(brief.find("GL Primitives: total="), std::string::npos);
    // Loads of one size between two powers of 2: the printed range is
    // widened to the powers on each side.
    s->clear(ZTSTATS_TEXLOAD);
    // Clearing removed the six earlier loads but left the class enabled, so it can simply be
    // opened again.
    s->open(ZTSTATS_TEXLOAD);
    s->qv_recordTexLoad(3, 3, 1, 0.5f);
    ztStats::close(ZTSTATS_TEXLOAD);
    std::string one = dumptest::capture([s](FILE *f) { s->print(ZTSTATS_TEXLOAD, 2, "", f); });
    EXPECT_NE(one.find("\n       |  2 ..  4 | Totals\n"), std::string::npos) << one;
    EXPECT_NE(one.find("\n    .. |     1    |      1\n"), std::string::npos) << one;
    ztMemory::checkDelete(s);
}

} // namespace
