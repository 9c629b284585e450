// The flat interface of frame statistics: every function refuses a NULL
// object with its exact message and neutral answer, forwards to the
// current buffer's copy, and is in libzt's dynamic symbol table.
#include <zt.h>

#include "fstats.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

// Calls the C functions of frame statistics directly and watches both their answers and the
// notifications they leave. A table of lambdas passes NULL objects; later tests create an object
// before and after ztConfig, then select a second buffer to see which copy a call reaches. The
// last test asks nm for the library's symbols instead of calling anything. NotifyCapture collects
// lines from its construction on, so it is made just before the calls it judges.
typedef std::vector<std::string> Lines;

struct NullCall {
    const char *name;
    std::function<bool()> neutral; // true when the answer is the neutral one
};

} // namespace

TEST(FrameStatsCAPI, NullObjectsAreRefused)
{
    zttest::configure();
    ztFrameStats *other = ztNewFStats();
    ASSERT_NE(other, nullptr);
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    unsigned int tokens[] = {1001000, 0};
    float out[8];
    // Rows written as a call, a comma and true drop the call's own answer: for them the
    // notification is the whole check. The lambdas capture by reference, so they must run while
    // other, chan and out are in scope.
    const NullCall calls[] = {
        {"ztFStatsClass", [&] { return ztFStatsClass(NULL, 0x80000, 1) == 0; }},
        {"ztGetFStatsClass", [&] { return ztGetFStatsClass(NULL, 0xffffff) == 0; }},
        {"ztFStatsClassMode", [&] { return ztFStatsClassMode(NULL, 104, 1, 1) == 0; }},
        {"ztGetFStatsClassMode", [&] { return ztGetFStatsClassMode(NULL, 104) == 0; }},
        {"ztFStatsAttr", [&] { return ztFStatsAttr(NULL, 3000, 1), true; }},
        {"ztGetFStatsAttr", [&] { return ztGetFStatsAttr(NULL, 3000) == -1.0f; }},
        {"ztGetOpenFStats", [&] { return ztGetOpenFStats(NULL, 0xffffff) == 0; }},
        {"ztOpenFStats", [&] { return ztOpenFStats(NULL, 1) == 0; }},
        {"ztResetFStats", [&] { return ztResetFStats(NULL), true; }},
        {"ztClearFStats", [&] { return ztClearFStats(NULL, 0xffffff), true; }},
        {"ztAccumulateFStats", [&] { return ztAccumulateFStats(NULL, other, 0), true; }},
        {"ztAverageFStats", [&] { return ztAverageFStats(NULL, other, 0, 0), true; }},
        {"ztKavelTStampFStats", [&] { return ztKavelTStampFStats(NULL, 0x100001), true; }},
        {"ztFStatsCountGSet", [&] { return ztFStatsCountGSet(NULL, NULL), true; }},
        {"ztQueryFStats", [&] { return ztQueryFStats(NULL, 1001000, out, 4) == -1; }},
        {"ztMQueryFStats", [&] { return ztMQueryFStats(NULL, tokens, out, 4) == -1; }},
        {"ztDrawFStats", [&] { return ztDrawFStats(NULL, chan), true; }},
        {"ztCopyFStats", [&] { return ztCopyFStats(NULL, other, 0, 0, 0xffffff), true; }},
        {"ztFStatsCountNode", [&] { return ztFStatsCountNode(NULL, 101, 0x10000, NULL), true; }},
    };
    for (const NullCall &c : calls) {
        // A fresh capture for each row keeps one function's message out of the next row's
        // comparison, which expects exactly one line.
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(c.name) + "() NULL ztFrameStats*."})
            << c.name;
    }
    // The functions without an object never warn about one.
    NotifyCapture cap(ZT_NFY_DEBUG);
    ztCloseFStats(0xffff);
    ztKavelTStamp(1210, -1, -1);
    // This check has to come before ztGetChanFStats(NULL), because the same capture then receives
    // that call's line.
    EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{});
    EXPECT_EQ(ztGetChanFStats(NULL), nullptr);
    EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{"2/1 ztGetChanFStats() NULL ztChannel*."});
}

TEST(FrameStatsCAPI, CreatorNeedsConfiguration)
{
    NotifyCapture cap(ZT_NFY_WARN);
    ztInit();
    // ztInit alone is not enough: here the creator answers nullptr with a warning, and the same
    // call succeeds once ztConfig has run. The test therefore makes both calls itself, with the
    // refusal in between.
    EXPECT_EQ(ztNewFStats(), nullptr);
    EXPECT_TRUE(cap.has("Cannot create libzt object before ztConfig."));
    ASSERT_EQ(ztConfig(), 1);
    EXPECT_STREQ(ztGetFStatsClassType()->getName(), "ztFrameStats");
    ztFrameStats *fs = ztNewFStats();
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(ztGetFStatsClass(fs, 0xffffff), 0x80000u);
}

// The functions forward to the current buffer's copy.
TEST(FrameStatsCAPI, CallsReachTheCurrentBuffersCopy)
{
    zttest::configure();
    ztFrameStats *fs = ztNewFStats();
    ztBuffer *other = new ztBuffer();
    ztFrameStats *copy = static_cast<ztFrameStats *>(fs->zt_bufferClone(other));
    EXPECT_EQ(copy->zt_getztId(), fs->zt_getztId());
    EXPECT_EQ(copy->enable, fs->enable);
    // With other selected, a flat call given fs works on copy: the 30 lands in copy while fs still
    // reads 0. The frame number 12 is likewise set in copy alone, so getting 12.0 from a query on
    // fs shows which copy answered.
    ztSelectBuffer(other);
    ztFStatsAttr(fs, ZTFSTATS_UPDATE_FRAMES, 30);
    EXPECT_EQ(copy->nb_getAttr(ZTFSTATS_UPDATE_FRAMES), 30.0f);
    EXPECT_EQ(fs->nb_getAttr(ZTFSTATS_UPDATE_FRAMES), 0.0f);
    copy->cur.frame = 12;
    float f = 0;
    EXPECT_EQ(ztQueryFStats(fs, 1001000, &f, 4), 4);
    EXPECT_EQ(f, 12.0f);
    // Back to the application's buffer before fs itself is updated and read.
    ztSelectBuffer(_ztAppBuffer);
    // An update carries a change from one copy to the other.
    fs->zt_applyUpdate(copy, 101);
    EXPECT_EQ(fs->nb_getAttr(ZTFSTATS_UPDATE_FRAMES), 30.0f);
    fs->zt_applyUpdate(copy, 107);
    EXPECT_EQ(fs->cur.frame, 12);
}

TEST(FrameStatsCAPI, FlatFunctionsAreExported)
{
    // The -D option reads the dynamic symbol table, and --defined-only leaves out symbols the
    // library merely imports.
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    ASSERT_FALSE(table.empty());
    const char *names[] = {
        "ztNewFStats",        "ztGetFStatsClassType", "ztFStatsClass",       "ztGetFStatsClass",
        "ztFStatsClassMode",  "ztGetFStatsClassMode", "ztFStatsAttr",        "ztGetFStatsAttr",
        "ztGetOpenFStats",    "ztOpenFStats",         "ztCloseFStats",       "ztResetFStats",
        "ztClearFStats",      "ztAccumulateFStats",   "ztAverageFStats",     "ztKavelTStampFStats",
        "ztKavelTStamp",      "ztFStatsCountGSet",    "ztQueryFStats",       "ztMQueryFStats",
        "ztDrawFStats",       "ztCopyFStats",         "ztFStatsCountNode",   "ztGetChanFStats",
    };
    // The T marks a global symbol in the code section. The newline after the name matters: without
    // it, ztFStatsClass would be found inside ztFStatsClassMode. A mangled C++ name does not match
    // either, so the functions need C linkage.
    for (const char *n : names)
        EXPECT_NE(table.find(" T " + std::string(n) + "\n"), std::string::npos) << n;
}
