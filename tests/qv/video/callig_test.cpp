// Calligraphic light-point boards and channels: what a machine without a
// board answers, the debug board, a fake board device behind the device
// interface (requests, busy boards, failures), gamma and slew tables on
// the VME bus, the channel object.
#include <gtest/gtest.h>

#include <qv.h>

#include "fakelpb.h"
#include "support/child.h"
#include "support/notifycapture.h"

#include <errno.h>
#include <functional>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using zttest::FakeBoard;
using zttest::NotifyCapture;

namespace {

// The plain quotient is 131063; clearing the low three bits gives 131056. Eight such partitions
// after the 72-byte header end at byte 1048520, which leaves 56 bytes of the 0x100000 unused.
constexpr int partitionBytes = 131056; // (0x100000 - 72) / 8, a multiple of 8

// Hands print() the FILE that zttest::printed supplies and returns the text written to it. The
// indent is 0 and the prefix "> ", which is why the expected lines in the tests start with that
// prefix.
std::string printed(const ztCalligraphic *c, unsigned int level)
{
    return zttest::printed([&](FILE *f) { c->print(level, 0, "> ", f); });
}

// Joins the 32-bit words 2c and 2c + 1 into one 64-bit value, low word first: words {72, 0} give
// 72. The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// The request must hold at least 2c + 2 words.
int64_t partitionWord(const zttest::LPBRequest &r, int c)
{
    return (int64_t)((uint64_t)r.words[2 * c] | ((uint64_t)r.words[2 * c + 1] << 32));
}

// Every test runs in its own process, so the board table starts absent.
class Callig : public ::testing::Test {
protected:
    // A ZT_LPOINT_BOARD inherited from the environment would switch on the debug board and change
    // what these tests see.
    void SetUp() override { unsetenv("ZT_LPOINT_BOARD"); }
    // Whatever a test provokes, no message of fatal severity may come out. The check covers what
    // is still in the capture, so messages dropped by cap.clear() are outside it.
    void TearDown() override { EXPECT_EQ(cap.count(ZT_NFY_FATAL), 0u); }
    NotifyCapture cap;
};

// Replaces the base SetUp instead of calling it, because that one removes the variable needed
// here. The variable has to be set before initBoard(), which chooses the debug board by it. The
// ASSERT keeps a test from running on a board that is not there.
class DebugBoard : public Callig {
protected:
    void SetUp() override
    {
        setenv("ZT_LPOINT_BOARD", "1", 1);
        ASSERT_EQ(ztCalligraphic::initBoard(0), 1);
    }
};

} // namespace

// Without a board device (none exists here) every board call answers as a
// machine without a board does, and the system query answers 0.
TEST_F(Callig, NoBoardAnswers)
{
    ztCalligraphic *c = new ztCalligraphic();
    // A slew table takes 65536 floats and a gamma table 1024; the buffers passed to the table
    // calls must be that long.
    std::vector<float> slew(65536, 100.0f), gamma(1024, 0.5f);
    // Before any board set-up there is no board table.
    EXPECT_EQ(c->downLoadSlewTable(ZTCALLIG_SLEW_TABLE_0, slew.data()), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::downLoadSlewTable() - Board not initialized"));
    EXPECT_EQ(c->upLoadSlewTable(ZTCALLIG_SLEW_TABLE_0, slew.data()), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::upLoadSlewTable() - board not initialized"));
    EXPECT_EQ(c->upLoadGammaTable(ZTCALLIG_GAMMA_TABLE_0, gamma.data()), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::upLoadGammaTable() - board not initialized"));
    // With no board table the selection does not take, and the current object stays null. The same
    // call near the end of this test does take, once a table exists.
    _ztSelectCallig(c);
    EXPECT_EQ(ztGetCurCallig(), nullptr);

    // The attempt fails for want of a device but still creates the board table. That is why the
    // slew table call further down reports an uninitialized channel instead of an uninitialized
    // board.
    EXPECT_EQ(ztCalligraphic::initBoard(0), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::initBoard(0) Cannot open /dev/lpb0"));
    EXPECT_EQ(ztCalligraphic::isBoardInited(0), 0);
    EXPECT_EQ(ztCalligraphic::getInfo(0), nullptr);
    EXPECT_TRUE(cap.has("ztCalligraphic::getInfo(0) Board is not initialized"));
    EXPECT_EQ(ztCalligraphic::getDeviceId(0), 0);
    EXPECT_EQ(ztCalligraphic::getBoardMemSize(0), 0);
    // Both waits answer 1 here: with no board there is nothing to wait for, and that does not
    // count as a failure.
    EXPECT_EQ(ztCalligraphic::waitForVME(0), 1);
    EXPECT_EQ(ztCalligraphic::waitForVISI(0), 1);
    ztCalligraphic::swapVME(0);
    EXPECT_EQ(ztCalligraphic::closeBoard(0), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::closeBoard(0) Board is not initialized !"));

    // The level is noted so that the query can be shown to leave it as it was, even when no board
    // is found.
    int level = ztGetNotifyLevel();
    EXPECT_EQ(ztCalligraphic::queryBoard(3), 0);
    EXPECT_EQ(ztGetNotifyLevel(), level);
    EXPECT_EQ(ztCalligraphic::isBoardInited(3), 0);
    int v = -1;
    // The value arrives through v and the call itself answers 4. Starting v at -1 shows that the 0
    // was really stored.
    EXPECT_EQ(ztQuerySys(ZTQSYS_CALLIG_BOARD + 3, &v), 4);
    EXPECT_EQ(v, 0);

    cap.clear();
    EXPECT_EQ(c->setChannel(0, 0), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::setChannel() - pipe 0 has no board, or board not initialized"));
    EXPECT_EQ(c->isInited(), 0);
    int b = 5, ch = 5;
    EXPECT_EQ(c->getChannel(&b, &ch), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::getChannel() - channel not initialized"));
    EXPECT_EQ(c->downLoadSlewTable(ZTCALLIG_SLEW_TABLE_0, slew.data()), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::downLoadSlewTable() - channel not initialized"));
    EXPECT_NE(printed(c, 3).find(">   BOARD OR CHANNEL NOT INITIALIZED !\n"), std::string::npos);
    // A table exists now (made by the set-up attempt).
    _ztSelectCallig(c);
    EXPECT_EQ(ztGetCurCallig(), c);
    // Deleting the selected object must also clear the selection, or the current pointer would
    // dangle.
    qvDelete(c);
    EXPECT_EQ(ztGetCurCallig(), nullptr);
}

TEST_F(Callig, BoardNumbersOutsideTheTableAreRefused)
{
    // One row for each refused call. The calls return int, pointer or nothing, so each lambda
    // turns its result into a long, and a single loop can compare them all.
    struct Case {
        const char *text;
        int severity;
        std::function<long()> call;
        long answer;
    };
    // The numbers lie on both sides of the range 0 to 9. The severity differs by call: some
    // refusals are debug messages, others are warnings. partition() gets a null size list here, so
    // the board number has to be refused before the list is read.
    const Case cases[] = {
        {"ztCalligraphic::initBoard(10) Pipe should be between 0 and 9", ZT_NFY_DEBUG,
         [] { return (long)ztCalligraphic::initBoard(10); }, 0},
        {"ztCalligraphic::isBoardInit(12) Pipe should be between 0 and 9", ZT_NFY_DEBUG,
         [] { return (long)ztCalligraphic::isBoardInited(12); }, 0},
        {"ztCalligraphic::closeBoard(-1) Pipe should be between 0 and 9", ZT_NFY_DEBUG,
         [] { return (long)ztCalligraphic::closeBoard(-1); }, 0},
        {"ztCalligraphic::queryBoard(10) Pipe should be between 0 and 9", ZT_NFY_DEBUG,
         [] { return (long)ztCalligraphic::queryBoard(10); }, 0},
        {"ztCalligraphic::waitForVISI(10) Pipe should be between 0 and 9", ZT_NFY_DEBUG,
         [] { return (long)ztCalligraphic::waitForVISI(10); }, 0},
        {"ztCalligraphic::partition(10) Pipe should be between 0 and 9", ZT_NFY_WARN,
         [] { return (long)ztCalligraphic::partition(10, nullptr, 0); }, 0},
        {"ztCalligraphic::getInfo(-1) Pipe should be between 0 and 9", ZT_NFY_WARN,
         [] { return (long)(ztCalligraphic::getInfo(-1) != nullptr); }, 0},
        {"ztCalligraphic::getDeviceId(10) Pipe should be between 0 and 9", ZT_NFY_WARN,
         [] { return (long)ztCalligraphic::getDeviceId(10); }, 0},
        {"ztCalligraphic::swapVME(11) Pipe should be between 0 and 9", ZT_NFY_WARN,
         [] { ztCalligraphic::swapVME(11); return 0L; }, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        // Emptied for each row, so that the count of one message below belongs to this call alone.
        cap.clear();
        EXPECT_EQ(k.call(), k.answer);
        // An ASSERT, because the lines after it index the first message.
        ASSERT_EQ(cap.messages().size(), 1u);
        EXPECT_EQ(cap.messages()[0].text, k.text);
        EXPECT_EQ(cap.messages()[0].severity, k.severity);
        EXPECT_EQ(cap.messages()[0].errorClass, ZT_NFY_USAGE);
    }
}

// The debug board: made-up information, eight partitions of 131056
// bytes after the 72-byte header, a heap block for memory.
TEST_F(DebugBoard, SetUpQueryAndClose)
{
    // These two messages come from the initBoard() call in the fixture's SetUp, which the capture
    // member was already recording.
    EXPECT_TRUE(cap.has("ztCalligraphic::initBoard(0) DEBUG MODE ON"));
    EXPECT_TRUE(cap.has("ztCalligraphic::initBoard(0) successul"));
    const LPB_info *in = ztCalligraphic::getInfo(0);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->pipe, 0);
    EXPECT_EQ(in->nb_rms, 0);
    EXPECT_EQ(in->nbChannels, 8);
    EXPECT_EQ(in->max_lpoints, 8000);
    EXPECT_EQ(in->memSize, 0x100000);
    EXPECT_EQ(in->ChannelEnabled, 255);
    for (int c = 0; c < 8; c++)
        EXPECT_TRUE(in->channel[c].flags & ZTLPB_ENABLE) << c;
    // The debug board has no device behind it and answers -1, which differs from the 0 of a
    // machine without a board.
    EXPECT_EQ(ztCalligraphic::getDeviceId(0), -1);
    EXPECT_EQ(ztCalligraphic::getBoardMemSize(0), 0x100000);
    EXPECT_STREQ(_LPB[0].deviceName, "DEBUG 0");
    for (int c = 0; c < 8; c++) {
        // Partition 0 starts at byte 72, partition 1 at 131128, and partition 7 at 917464. Each
        // write pointer starts at the beginning of its partition, which means that nothing is
        // queued.
        const _ztLPBPartition &p = _LPB[0].part[c];
        EXPECT_EQ(p.start - _LPB[0].memory, 72 + c * partitionBytes) << c;
        EXPECT_EQ(p.end - p.start, partitionBytes) << c;
        EXPECT_EQ(p.write, p.start) << c;
    }
    // Set-up leaves the board inside a started frame: the same slot count and pending flag appear
    // after a swap in the next test.
    EXPECT_EQ(_LPB[0].slotCounter, 2);
    EXPECT_EQ(_LPB[0].visiPending, 1);

    cap.clear();
    // A second set-up succeeds and leaves the board in use; it adds only a message.
    EXPECT_EQ(ztCalligraphic::initBoard(0), 1);
    EXPECT_TRUE(cap.has("ztCalligraphic::initBoard(0) is already initialized"));
    EXPECT_EQ(ztCalligraphic::queryBoard(0), 255);

    // Querying a board not set up sets it up, reads it and closes it,
    // quietly but for warnings.
    int level = ztGetNotifyLevel();
    cap.clear();
    EXPECT_EQ(ztCalligraphic::queryBoard(1), 255);
    EXPECT_EQ(ztGetNotifyLevel(), level);
    EXPECT_FALSE(cap.has("ztCalligraphic::initBoard(1) DEBUG MODE ON"));
    EXPECT_EQ(ztCalligraphic::isBoardInited(1), 0);
    int v = 0;
    // The system query goes the same way as queryBoard(): board 2 is set up, gives its mask of
    // enabled channels, 255, and is closed again afterwards.
    EXPECT_EQ(ztQuerySys(ZTQSYS_CALLIG_BOARD + 2, &v), 4);
    EXPECT_EQ(v, 255);
    EXPECT_EQ(ztCalligraphic::isBoardInited(2), 0);

    // The partition checks.
    unsigned int sizes[9] = {1000, 1001, 0, 0, 0, 0, 0, 0, 0};
    // Sizes are rounded down to a multiple of 8, so 1001 becomes 1000. Partitions follow one
    // another without gaps, and a channel past the given count gets an empty partition.
    EXPECT_EQ(ztCalligraphic::partition(0, sizes, 2), 1);
    EXPECT_EQ(_LPB[0].part[0].end - _LPB[0].part[0].start, 1000);
    EXPECT_EQ(_LPB[0].part[1].start, _LPB[0].part[0].end);
    EXPECT_EQ(_LPB[0].part[1].end - _LPB[0].part[1].start, 1000);
    EXPECT_EQ(_LPB[0].part[2].end, _LPB[0].part[2].start);
    EXPECT_EQ(ztCalligraphic::partition(0, sizes, 9), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::partition(0) board have a maximum of 8 channels"));
    // The first size alone fills the memory exactly: 1048504 + 72 = 1048576. Eight more bytes make
    // 1048584, which is over the limit.
    sizes[0] = 0x100000 - 72;
    sizes[1] = 8;
    EXPECT_EQ(ztCalligraphic::partition(0, sizes, 2), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::partition(0) Cannot allocate more than 1048576 total "
                        "bytes, including 72 bytes of partition"));
    // In 32 bits 0xfffffff8 + 8 is 0, which would pass a check made on the wrapped sum.
    sizes[0] = 0xfffffff8u; // the sum may not wrap
    EXPECT_EQ(ztCalligraphic::partition(0, sizes, 2), 0);
    EXPECT_EQ(ztCalligraphic::partition(3, sizes, 1), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::partition(3) Board is not initialized"));

    EXPECT_EQ(ztCalligraphic::closeBoard(0), 1);
    EXPECT_EQ(ztCalligraphic::isBoardInited(0), 0);
    // Closing also clears the pointers into the memory, so nothing in the table refers to the
    // released block.
    EXPECT_EQ(_LPB[0].memory, nullptr);
    EXPECT_EQ(_LPB[0].part[0].start, nullptr);
}

TEST_F(DebugBoard, SwapTakesTheFrameStatisticsAndStartsAFrame)
{
    _ztLPBBoard &b = _LPB[0];
    float *n = b.counters[2];
    // The counters are kept per channel; this is the row of channel 2, filled as if a frame had
    // offered 10 points and written 6.
    n[QV_LPB_OFFERED] = 10;
    n[QV_LPB_WRITTEN] = 6;
    // The slot count, mask, write pointer and pending flag are all moved away from their
    // start-of-frame values, so that the resets checked after the swap can be seen.
    b.slotCounter = 40;
    b.channelMask = ___ChannelMask[2];
    b.part[2].write += 64;
    b.visiPending = 0;
    ztCalligraphic::swapVME(0);
    // The first two values are the counters set above. The other three stand where a device's
    // drawn points, draw time and overrun flag go; the debug board gives 10, 1 and 0 for them.
    const float want[5] = {10, 6, 10, 1, 0};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(b.stats[2][i], want[i]) << i;
    EXPECT_EQ(b.slotCounter, 2);
    EXPECT_EQ(b.channelMask, 0u);
    EXPECT_EQ(b.part[2].write, b.part[2].start);
    EXPECT_EQ(b.visiPending, 1);
    EXPECT_EQ(ztCalligraphic::waitForVISI(0), 1);

    ztCalligraphic c;
    ASSERT_EQ(c.setChannel(0, 2), 1);
    float acc[5] = {1, 1, 1, 1, 1};
    // Adds the channel's last frame to the caller's array instead of overwriting it: 1 + 10 = 11,
    // 1 + 6 = 7, and so on. The object finds the figures through its board and channel, so
    // setChannel() has to come first.
    c.qv_accumulateStats(acc);
    const float sum[5] = {11, 7, 11, 2, 1};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(acc[i], sum[i]) << i;
    // No statistics object exists to collect into: nothing happens.
    c.collectStats(nullptr);

    // The raster defocus lands in the board information as a byte.
    const struct {
        float d;
        int byte;
    } defocus[] = {{0.5f, 127}, {1.0f, 255}, {1.5f, 255}, {-1.0f, 0}, {NAN, 0}};
    // The byte is the value times 255, cut off and not rounded: 0.5 gives 127.5 and so 127. Values
    // above 1 stop at 255; negative values and NaN give 0.
    for (const auto &k : defocus) {
        c.setRasterDefocus(k.d);
        EXPECT_EQ(b.info.channel[2].raster_defocus, k.byte) << k.d;
    }
    // The debug information keeps it across a refresh.
    c.setRasterDefocus(0.2f);
    // 0.2 times 255 is 51. getInfo() refreshes the record before returning it, so the setting has
    // to survive that.
    EXPECT_EQ(ztCalligraphic::getInfo(0)->channel[2].raster_defocus, 51);

    // Chunks need no sending without a device.
    EXPECT_EQ(_ztLPBSendDMA(&b, 72, 32), 1);
}

TEST_F(DebugBoard, ChannelSettingsDefaultsAndClamps)
{
    ztCalligraphic *c = ztNewCallig(NULL);
    int fx, fy;
    float w[4];
    EXPECT_EQ(c->getStress(), 0.0f);
    EXPECT_EQ(c->getZFootPrintSize(), 4.0f);
    EXPECT_EQ(c->getMultisample(), 1);
    EXPECT_EQ(c->getDrawTime(), 300.0f);
    EXPECT_EQ(c->getExposureRatio(), 40.0f);
    EXPECT_EQ(c->getDefocus(), 0.0f);
    EXPECT_EQ(c->getXYSwap(), 0);
    c->getFilterSize(&fx, &fy);
    EXPECT_EQ(fx, 1);
    EXPECT_EQ(fy, 1);
    // The four values are xmin, ymin, width and height, in the order print() shows them; the last
    // two are not a far corner.
    c->getWin(&w[0], &w[1], &w[2], &w[3]);
    EXPECT_EQ(w[0], 8.0f);
    EXPECT_EQ(w[1], 8.0f);
    EXPECT_EQ(w[2], 65520.0f);
    EXPECT_EQ(w[3], 65520.0f);
    EXPECT_EQ(c->isInited(), 0);

    const struct {
        float in, out;
    } footprints[] = {
        {20.0f, 9.0f}, {0.1f, 0.25f}, {2.5f, 2.5f}, {NAN, 2.5f}, {-3.0f, 0.25f}};
    // Sizes are held between 0.25 and 9. The order of the rows matters: NaN is ignored, so its row
    // expects the 2.5 left by the row before it.
    cap.clear();
    for (const auto &k : footprints) {
        c->setZFootPrintSize(k.in);
        EXPECT_EQ(c->getZFootPrintSize(), k.out) << k.in;
    }
    // Only the NaN is reported; clamping a size that is out of range is silent.
    EXPECT_EQ(cap.messages().size(), 1u);
    EXPECT_TRUE(cap.has("ztCalligraphic::setZFootPrintSize() - size nan is not a number; ignored"));
    // The two sizes are raised to at least 1 separately, so a bad x leaves the y of 5 in place.
    c->setFilterSize(0, 5);
    c->getFilterSize(&fx, &fy);
    EXPECT_EQ(fx, 1);
    EXPECT_EQ(fy, 5);
    c->setFilterSize(-4, 1);
    c->getFilterSize(&fx, &fy);
    EXPECT_EQ(fx, 1);
    EXPECT_EQ(fy, 1);
    c->setMultisample(-2);
    EXPECT_EQ(c->getMultisample(), 1);
    c->setMultisample(4);
    EXPECT_EQ(ztGetCalligMultisample(c), 4);

    // The projection matrix lives in the board table, per channel.
    ztMatrix m, got;
    m.makeTrans(1, 2, 3);
    c->setProjMatrix(&m); // not a channel yet: nowhere to keep it
    // With no channel there is no stored matrix to read, and the answer is the identity.
    c->getProjMatrix(&got);
    EXPECT_TRUE(got.equal(ztIdentMat));
    ASSERT_EQ(c->setChannel(0, 5), 1);
    c->setProjMatrix(&m);
    c->getProjMatrix(&got);
    EXPECT_TRUE(got.equal(m));
    EXPECT_EQ(_LPB[0].matrixSet[5], 1);
    // A second object on the same board and channel reads the matrix set through the first one,
    // since the channel owns it and not the object.
    ztCalligraphic other;
    ASSERT_EQ(other.setChannel(0, 5), 1);
    other.getProjMatrix(&got);
    EXPECT_TRUE(got.equal(m));
    // NULL puts the channel back to the identity, as if no matrix had been set.
    c->setProjMatrix(NULL);
    c->getProjMatrix(&got);
    EXPECT_TRUE(got.equal(ztIdentMat));

    // The C interface refuses NULL objects with their neutral answers.
    cap.clear();
    EXPECT_EQ(ztGetCalligDrawTime(NULL), -1.0f);
    EXPECT_TRUE(cap.has("ztGetCalligDrawTime() NULL ztCalligraphic*."));
    EXPECT_EQ(ztCalligChannel(NULL, 0, 0), 0);
    EXPECT_EQ(ztGetCalligChannel(NULL, &fx, &fy), -1);
    EXPECT_EQ(ztCalligIsInited(NULL), -1);
    EXPECT_EQ(ztCalligDownLoadSlewTable(NULL, ZTCALLIG_SLEW_TABLE_0, NULL), -1);
    EXPECT_EQ(ztGetCalligStress(NULL), -1.0f);
    ztCalligWin(NULL, 0, 0, 1, 1);
    // One warning for each of the seven calls since the clear. The refusals answer -1, except
    // ztCalligChannel(), which answers 0 as a failed setChannel() does.
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 7u);
    qvDelete(c);
}

TEST_F(DebugBoard, PrintCompareCopyAndSelection)
{
    ztCalligraphic a, b;
    EXPECT_EQ(a.compare(&b), 0);
    // Order follows the settings: 300 sorts before 400, and swapping the operands flips the sign.
    // The draw time is set back afterwards so that the channel is the only difference in the next
    // comparison.
    b.setDrawTime(400);
    EXPECT_EQ(a.compare(&b), -1);
    EXPECT_EQ(b.compare(&a), 1);
    b.setDrawTime(300);
    ASSERT_EQ(b.setChannel(0, 1), 1);
    EXPECT_EQ(a.compare(&b), -1); // board -1 before 0
    cap.clear();
    EXPECT_EQ(a.copy(&b), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::copy() - unimplemented"));

    // Level 3 adds the board details and the filter sizes; level 1 has to leave them out but still
    // shows the channel settings.
    std::string p1 = printed(&b, 1), p3 = printed(&b, 3);
    char head[64];
    snprintf(head, sizeof head, "> Calligraphic: %p {\n>   Board[0] Channel[1]\n", (void *)&b);
    EXPECT_EQ(p3.rfind(head, 0), 0u) << p3;
    for (const char *line : {">   Board.deviceName:\tDEBUG 0\n", ">   Board.nbChannels:\t8\n",
                             ">   Board.ChannelEnabled:\tff\n", ">   Channel.enable:\t1\n",
                             ">   Channel.busy:\t0x\n",
                             ">   Win:\n>     xmin=8, ymin=8, width=65520, height=65520\n",
                             ">   Stress:\t0.000000\n", ">     sizeX=1, sizeY=1\n",
                             ">   DrawTime:\t300.000000\n"})
        EXPECT_NE(p3.find(line), std::string::npos) << line;
    EXPECT_EQ(p1.find("deviceName"), std::string::npos);
    EXPECT_EQ(p1.find("Filter"), std::string::npos);
    EXPECT_NE(p1.find(">   ZFootPrint:\t4.000000\n"), std::string::npos);
    char tail[64];
    snprintf(tail, sizeof tail, "> } Calligraphic: %p\n", (void *)&b);
    EXPECT_EQ(p1.substr(p1.size() - strlen(tail)), tail);

    ztSelectCallig(&b);
    EXPECT_EQ(ztGetCurCallig(), &b);
    // The underscore form selects at once. Clearing the selection first makes it visible whether
    // the recorded call below takes effect early.
    _ztSelectCallig(NULL);
    EXPECT_EQ(ztCurCalligraphic, nullptr);
    // Into an open display list the selection is recorded; the list
    // selects when replayed.
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 100);
    dl->open();
    ztSelectCallig(&b);
    ztDispList::close();
    // Still null after recording, so the call was stored and not carried out; draw() is what
    // carries it out.
    EXPECT_EQ(ztCurCalligraphic, nullptr);
    dl->draw();
    EXPECT_EQ(ztCurCalligraphic, &b);
    delete dl;
}

// A board reached through the device: the set-up sequence, partitions
// sent to the board, swaps and waits that retry while it is busy.
TEST_F(Callig, DeviceSetUpPartitionsSwapsAndWaits)
{
    // The fake has to exist before initBoard(), which opens, maps and queries the device through
    // it.
    FakeBoard fake;
    fake.info = zttest::boardInfo(4, 0xb); // channels 0, 1 and 3
    ASSERT_EQ(ztCalligraphic::initBoard(0), 1);
    EXPECT_EQ(fake.opened, std::vector<std::string>{"/dev/lpb0"});
    EXPECT_EQ(ztCalligraphic::getDeviceId(0), 50);
    // Set-up sends two swaps with an empty channel mask and then the partition table.
    ASSERT_EQ(fake.requests.size(), 3u);
    EXPECT_EQ(fake.requests[0].request, (unsigned long)QV_LPB_SWAP);
    EXPECT_EQ(fake.requests[0].words, std::vector<uint32_t>{0});
    EXPECT_EQ(fake.requests[1].words, std::vector<uint32_t>{0});
    ASSERT_EQ(fake.requests[2].request, (unsigned long)QV_LPB_PARTITION);
    // 1048504 / 3 is 349501, rounded down to 349496. Only the three enabled channels share the
    // memory. Channel 2 is disabled and gets an empty partition, so it has the same offset as
    // channel 3; channels 4 to 7 all sit at the end of the third share.
    const int64_t share = ((0x100000 - 72) / 3) & ~7;
    const int64_t offsets[8] = {72, 72 + share, 72 + 2 * share, 72 + 2 * share,
                                72 + 3 * share, 72 + 3 * share, 72 + 3 * share, 72 + 3 * share};
    for (int c = 0; c < 8; c++)
        EXPECT_EQ(partitionWord(fake.requests[2], c), offsets[c]) << c;
    EXPECT_EQ(_LPB[0].memory, fake.memory.data());
    EXPECT_EQ(_LPB[0].part[3].end - _LPB[0].part[3].start, share);

    // A swap passes the frame's channel mask and reads the board's own
    // statistics, retrying while the board is busy.
    fake.info.channel[1].pointsDrawn = 77;
    fake.info.channel[1].drawTime = 12;
    fake.info.channel[1].flags |= ZTLPB_OVERRUN;
    _LPB[0].counters[1][QV_LPB_OFFERED] = 30;
    _LPB[0].counters[1][QV_LPB_WRITTEN] = 20;
    _LPB[0].channelMask = ___ChannelMask[1];
    // The swap meets a busy board at first and has to repeat the request until it is taken.
    fake.busy[QV_LPB_SWAP] = 5;
    ztCalligraphic::swapVME(0);
    // The word sent is the mask of channel 1, which is bit 1 and so 2. It is taken before the mask
    // is cleared for the next frame.
    EXPECT_EQ(fake.requests.back().words, std::vector<uint32_t>{2});
    // Offered and written come from the program's own counters; 77, 12 and the overrun flag come
    // from the board's record.
    const float want[5] = {30, 20, 77, 12, 1};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(_LPB[0].stats[1][i], want[i]) << i;
    EXPECT_EQ(_LPB[0].channelMask, 0u);

    // Waits go to the board only while pending.
    fake.busy[QV_LPB_WAIT_VISI] = 3;
    EXPECT_EQ(ztCalligraphic::waitForVISI(0), 1);
    // The three busy answers are not in this count, which holds the request that was taken. The
    // second wait leaves it at 1, because the first one cleared the pending flag.
    EXPECT_EQ(fake.count(QV_LPB_WAIT_VISI), 1);
    EXPECT_EQ(ztCalligraphic::waitForVISI(0), 1);
    EXPECT_EQ(fake.count(QV_LPB_WAIT_VISI), 1);
    EXPECT_EQ(ztCalligraphic::waitForVME(0), 1);
    EXPECT_EQ(fake.count(QV_LPB_WAIT_VME), 0);

    // Chunks go to the board as (offset, length).
    fake.busy[QV_LPB_DMA] = 2;
    EXPECT_EQ(_ztLPBSendDMA(&_LPB[0], 72 + (uint32_t)share, 40), 1);
    EXPECT_EQ(fake.requests.back().words, (std::vector<uint32_t>{72 + (uint32_t)share, 40}));

    // The information is read into the board only when whole.
    fake.info.version = 99;
    fake.readSize = 100;
    EXPECT_EQ(ztCalligraphic::getInfo(0), nullptr);
    EXPECT_TRUE(cap.has("ztCalligraphic::getInfo(0) read returned size != LPB_info"));
    // The table keeps the old version 3, so a short read does not leave a half-filled record
    // behind.
    EXPECT_EQ(_LPB[0].info.version, 3);

    // The raster defocus goes to the board.
    ztCalligraphic c;
    ASSERT_EQ(c.setChannel(0, 3), 1);
    c.setRasterDefocus(0.5f);
    EXPECT_EQ(fake.requests.back().request, (unsigned long)QV_LPB_RASTER_DEFOCUS);
    // The request carries the channel and then the defocus byte, 0.5 * 255 cut to 127.
    EXPECT_EQ(fake.requests.back().words, (std::vector<uint32_t>{3, 127}));

    EXPECT_EQ(ztCalligraphic::closeBoard(0), 1);
    // Closing gives back both the open device file and the mapping of its memory.
    EXPECT_EQ(fake.openFiles, 0);
    EXPECT_EQ(fake.mapped, 0);
}

// Every failure of the device is a warning and a zero answer; the process
// goes on.
TEST_F(Callig, DeviceFailuresAreWarnings)
{
    FakeBoard fake;
    fake.info = zttest::boardInfo(8, 0xff);

    fake.noDevice = true;
    EXPECT_EQ(ztCalligraphic::initBoard(0), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::initBoard(0) Cannot open /dev/lpb0"));
    fake.noDevice = false;

    fake.noMmap = true;
    EXPECT_EQ(ztCalligraphic::initBoard(0), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::initBoard(0) Cannot mmap() driver"));
    // The device was already open when the mapping failed, so the failure path has to close it.
    EXPECT_EQ(fake.openFiles, 0);
    fake.noMmap = false;

    // A board without enabled channels gives its device back.
    fake.info = zttest::boardInfo(8, 0);
    EXPECT_EQ(ztCalligraphic::initBoard(0), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::initBoard -> found no enabled channel !\n"));
    EXPECT_EQ(ztCalligraphic::isBoardInited(0), 0);
    EXPECT_EQ(fake.openFiles, 0);
    EXPECT_EQ(fake.mapped, 0);

    // A partition the board refuses.
    fake.info = zttest::boardInfo(8, 0xff);
    fake.error[QV_LPB_PARTITION] = EIO;
    // A refused partition is only a warning: the board still counts as set up, and the steps below
    // go on using it.
    EXPECT_EQ(ztCalligraphic::initBoard(0), 1);
    EXPECT_TRUE(cap.has(std::string("ztCalligraphic::partition() ioctl error") + strerror(EIO)));
    fake.error[QV_LPB_PARTITION] = 0;

    // Swaps, waits and chunks the board refuses or never takes.
    _LPB[0].counters[0][QV_LPB_OFFERED] = 5;
    fake.error[QV_LPB_SWAP] = EIO;
    ztCalligraphic::swapVME(0);
    EXPECT_TRUE(cap.has(std::string("ztCalligraphic::SwapBuffer() ioctl error 5 - ") + strerror(EIO)));
    // A swap that fails takes no statistics, so the 5 points offered above do not show up here.
    EXPECT_EQ(_LPB[0].stats[0][QV_LPB_OFFERED], 0.0f);
    fake.error[QV_LPB_SWAP] = 0;
    // Twice the retry limit, so the loop gives up before the board would take the request. The
    // rest of the count is cleared below so that it cannot hold up later swaps.
    fake.busy[QV_LPB_SWAP] = 2 * QV_LPB_MAX_TRIES;
    ztCalligraphic::swapVME(0);
    EXPECT_TRUE(cap.has("ztCalligraphic::SwapBuffer() repeated 1000000 times with no succes"));
    fake.busy[QV_LPB_SWAP] = 0;

    // Set by hand, because a wait with nothing pending answers 1 without asking the board.
    _LPB[0].vmePending = 1;
    fake.error[QV_LPB_WAIT_VME] = EIO;
    EXPECT_EQ(ztCalligraphic::waitForVME(0), 0);
    EXPECT_TRUE(cap.has(std::string("ztCalligraphic::waitForVME() ioctl error - ") + strerror(EIO)));
    // The flag stays set after a failed wait, so a later wait asks the board again.
    EXPECT_EQ(_LPB[0].vmePending, 1);
    _LPB[0].visiPending = 1;
    fake.busy[QV_LPB_WAIT_VISI] = 2 * QV_LPB_MAX_TRIES;
    EXPECT_EQ(ztCalligraphic::waitForVISI(0), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::waitForVISI() repeated 1000000 times with no succes"));

    fake.error[QV_LPB_DMA] = EINVAL;
    EXPECT_EQ(_ztLPBSendDMA(&_LPB[0], 72, 8), 0);
    EXPECT_TRUE(cap.has(std::string("ztCalligraphic::SendDmaBuffer() ioctl error - ") +
                        strerror(EINVAL)));
    fake.error[QV_LPB_DMA] = 0;
    fake.busy[QV_LPB_DMA] = 2 * QV_LPB_MAX_TRIES;
    EXPECT_EQ(_ztLPBSendDMA(&_LPB[0], 72, 8), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::SendDmaBuffer() repeated 1000000 times with no succes"));

    ztCalligraphic c;
    ASSERT_EQ(c.setChannel(0, 0), 1);
    fake.error[QV_LPB_RASTER_DEFOCUS] = EIO;
    c.setRasterDefocus(0.3f);
    EXPECT_TRUE(cap.has("ztCalligraphic::setRasterDefocus() - Did not work"));
    // The object keeps the value asked for even though the board did not take it.
    EXPECT_EQ(c.getRasterDefocus(), 0.3f);

    fake.failMunmap = true;
    EXPECT_EQ(ztCalligraphic::closeBoard(0), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::closeBoard(0) Cannot UNmap driver"));
    // When the unmapping fails the board stays set up, which lets the second closeBoard() finish
    // the job once the fault is gone.
    EXPECT_EQ(ztCalligraphic::isBoardInited(0), 1);
    fake.failMunmap = false;
    EXPECT_EQ(ztCalligraphic::closeBoard(0), 1);
}

// Counts from the device bound the table's eight channels; a channel must
// be one of the board's and enabled.
TEST_F(Callig, DeviceCountsAreClampedAndChannelsChecked)
{
    FakeBoard fake;
    // The device claims 200 channels and enables 16 bits; the table has room for eight, and the
    // partitions are shared among those eight.
    fake.info = zttest::boardInfo(200, 0xffff);
    ASSERT_EQ(ztCalligraphic::initBoard(0), 1);
    EXPECT_EQ(ztCalligraphic::getInfo(0)->nbChannels, 8);
    for (int c = 0; c < 8; c++)
        EXPECT_EQ(_LPB[0].part[c].end - _LPB[0].part[c].start, partitionBytes) << c;

    ztCalligraphic c;
    EXPECT_EQ(c.setChannel(0, 8), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::setChannel() - board supports 8 channels, cannot "
                        "initialize channel 8"));
    EXPECT_EQ(c.setChannel(0, -1), 0);
    // The record is the caller's to write: a count written into it still
    // cannot take a channel past the table's eight.
    ztCalligraphic::getInfo(0)->nbChannels = 20;
    cap.clear();
    EXPECT_EQ(c.setChannel(0, 8), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::setChannel() - board supports 8 channels, cannot "
                        "initialize channel 8"));
    EXPECT_EQ(c.setChannel(0, 7), 1);
    int b, ch;
    EXPECT_EQ(c.getChannel(&b, &ch), 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(ch, 7);
    EXPECT_EQ(c.setChannel(1, 0), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::setChannel() - pipe 1 has no board, or board not initialized"));
    // The object was on channel 7 of board 0. A failed setChannel() does not fall back to that
    // channel; it leaves the object with none.
    EXPECT_EQ(c.isInited(), 0);
    EXPECT_EQ(c.setChannel(-3, 0), 0);
    EXPECT_EQ(ztCalligraphic::closeBoard(0), 1);

    // A channel of the board that is not enabled.
    fake.info = zttest::boardInfo(8, 0x5);
    // The mask 0x5 enables channels 0 and 2, so channel 3 exists on the board but is refused.
    ASSERT_EQ(ztCalligraphic::initBoard(0), 1);
    cap.clear();
    EXPECT_EQ(c.setChannel(0, 3), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::setChannel() - channel 3 is not enable "));
    EXPECT_EQ(c.isInited(), 0);
    EXPECT_EQ(c.setChannel(0, 2), 1);
    EXPECT_EQ(ztCalligraphic::closeBoard(0), 1);

    // Memory sizes outside the mapping: the partitions stay inside it.
    fake.info = zttest::boardInfo(2, 0x3);
    fake.info.memSize = 0x7fffffff;
    ASSERT_EQ(ztCalligraphic::initBoard(0), 1);
    // The oversized claim is cut to the 0x100000 bytes mapped. Each of the two shares is 524248
    // bytes, and the last one ends at 1048568, inside the mapping.
    EXPECT_EQ(_LPB[0].part[1].end - _LPB[0].memory, 72 + 2 * (((0x100000 - 72) / 2) & ~7));
    EXPECT_EQ(ztCalligraphic::closeBoard(0), 1);
    fake.info.memSize = 10;
    ASSERT_EQ(ztCalligraphic::initBoard(0), 1);
    // Ten bytes do not even hold the 72-byte header. The partition comes out empty instead of
    // negative, and set-up still succeeds.
    EXPECT_EQ(_LPB[0].part[0].end, _LPB[0].part[0].start);
    EXPECT_EQ(ztCalligraphic::closeBoard(0), 1);
    fake.info.nbChannels = -3;
    EXPECT_EQ(ztCalligraphic::initBoard(0), 0);
}

// Slew and gamma tables are written to and read from the board's VME bus
// window of the channel; a slew table read back gives values that encode
// to the same bytes.
TEST_F(Callig, SlewAndGammaTablesOnTheBus)
{
    const uint32_t base = 0x20000010; // not page-aligned
    const uint64_t page = (uint64_t)getpagesize();
    FakeBoard fake;
    fake.info = zttest::boardInfo(8, 0xff, 1, base);
    ASSERT_EQ(ztCalligraphic::initBoard(0), 1);
    ztCalligraphic c;
    ASSERT_EQ(c.setChannel(0, 3), 1);

    // Channel 3 is the odd half of the second pair: base + 0x1400000,
    // words from 0x80000, table t at t * 0x10000.
    std::vector<float> slew(65536);
    // A ramp from 0 to just under 24000 in steps of about 0.37, so it passes through all three
    // ranges of the encoding and beyond its top value.
    for (size_t j = 0; j < slew.size(); j++)
        slew[j] = (float)j * (24000.0f / 65536.0f);
    // Below 5120 the byte is value / 40, so 100 gives 2. From 5120 it is 0x80 + (value - 5120) /
    // 80, so 6000 gives 0x80 + 11 = 0x8b. From 10240 it is 0xc0 + (value - 10240) / 160. Fractions
    // are dropped, larger values stop at 0xff, and negative values and NaN give 0.
    const struct {
        size_t j;
        float value;
        uint32_t byte;
    } bytes[] = {{0, 6000, 0x8b}, {1, 30000, 0xff}, {2, -5, 0}, {3, 100, 2},
                 {4, 5119, 127}, {5, 5120, 0x80}, {6, 10239, 0xbf}, {7, 10240, 0xc0},
                 {8, 20479, 0xff}, {9, NAN, 0}, {10, INFINITY, 0xff}};
    for (const auto &k : bytes)
        slew[k.j] = k.value;
    const uint64_t slewAt = (uint64_t)base + 0x1400000;
    // A word index, not a byte offset: table 5 of the odd half starts at word 0xd0000.
    const size_t first = 5 * 0x10000 + 0x80000;
    size_t before = fake.requests.size();
    ASSERT_EQ(c.downLoadSlewTable(ZTCALLIG_SLEW_TABLE_5, slew.data()), 1);
    ASSERT_EQ(fake.vmeMaps.size(), 1u);
    const zttest::VMEMapping &m = fake.vmeMaps.back();
    // mmap() needs a page-aligned offset. With 4096-byte pages the window at 0x21400010 is mapped
    // from 0x21400000, and the length has to grow by the 16 bytes skipped.
    EXPECT_EQ(m.offset, (off_t)(slewAt & ~(page - 1)));
    EXPECT_GE(m.length, (size_t)0x400000 + (slewAt & (page - 1)));
    EXPECT_EQ(m.prot, PROT_READ | PROT_WRITE);
    // Shared, because writes to a private mapping would not reach the bus.
    EXPECT_EQ(m.flags, MAP_SHARED);
    EXPECT_EQ(fake.opened.back(), "/dev/vme/vme0a32s");
    ASSERT_EQ(fake.requests.size(), before + 2);
    // The transfer is bracketed by two table access requests: 1 opens the access before it and 0
    // ends it afterwards.
    EXPECT_EQ(fake.requests[before].words, std::vector<uint32_t>{1});
    EXPECT_EQ(fake.requests[before + 1].words, std::vector<uint32_t>{0});
    for (const auto &k : bytes)
        EXPECT_EQ(fake.vmeWord(slewAt, first + k.j), k.byte) << k.value;
    EXPECT_EQ(fake.vmeWord(slewAt, first - 1), 0u); // the even channel's half untouched
    EXPECT_EQ(fake.mapped, 1);                      // the board memory only
    EXPECT_EQ(fake.openFiles, 1);

    std::vector<float> back(65536, -1.0f);
    ASSERT_EQ(c.upLoadSlewTable(ZTCALLIG_SLEW_TABLE_5, back.data()), 1);
    // Decoding gives the lower edge of a step: 0x8b is 5120 + 11 * 80 = 6000. The top byte 0xff is
    // 10240 + 63 * 160 = 20320, which is what 30000 comes back as.
    EXPECT_EQ(back[0], 6000.0f);
    EXPECT_EQ(back[1], 508 * 40.0f);
    EXPECT_EQ(back[5], 5120.0f);
    // Starts at 11 because the entries before it hold the special values, NaN among them, which
    // would fail these comparisons.
    for (size_t j = 11; j < slew.size(); j++) {
        // Not above the value written, and within one step of it.
        ASSERT_LE(back[j], slew[j]) << j;
        float step = slew[j] < 5120 ? 40 : (slew[j] < 10240 ? 80 : 160);
        // From 20320 upward the encoding stays at 0xff, so the loss can be larger than one step
        // there.
        if (slew[j] < 20320) {
            ASSERT_LT(slew[j] - back[j], step) << j;
        }
    }
    // Written again, what was read back gives the same bytes.
    std::vector<uint32_t> words(65536);
    for (size_t j = 0; j < words.size(); j++)
        words[j] = fake.vmeWord(slewAt, first + j);
    ASSERT_EQ(c.downLoadSlewTable(ZTCALLIG_SLEW_TABLE_5, back.data()), 1);
    for (size_t j = 0; j < words.size(); j++)
        ASSERT_EQ(fake.vmeWord(slewAt, first + j), words[j]) << j;

    // Gamma: 16-bit fractions at base + 0x400000, word i + 1024 t + 4096 c.
    std::vector<float> gamma(1024);
    for (int i = 0; i < 1024; i++)
        gamma[i] = (float)i / 1023.0f;
    // Two entries outside 0 to 1, which have to be stored as 0 and 65535.
    gamma[1] = -0.2f;
    gamma[2] = 1.5f;
    ASSERT_EQ(c.downLoadGammaTable(ZTCALLIG_GAMMA_TABLE_2, gamma.data()), 1);
    const uint64_t gammaAt = (uint64_t)base + 0x400000;
    // Table 2 of channel 3 starts at word 2048 + 12288 = 14336.
    const size_t g0 = 2 * 1024 + 3 * 4096;
    EXPECT_EQ(fake.vmeWord(gammaAt, g0 + 0), 0u);
    EXPECT_EQ(fake.vmeWord(gammaAt, g0 + 1), 0u);
    EXPECT_EQ(fake.vmeWord(gammaAt, g0 + 2), 65535u);
    EXPECT_EQ(fake.vmeWord(gammaAt, g0 + 1023), 65535u);
    // The fraction is cut off: 512 / 1023 * 65535 is about 32799.5 and is stored as 32799.
    EXPECT_EQ(fake.vmeWord(gammaAt, g0 + 512), (uint32_t)(512.0f / 1023.0f * 65535.0f));
    std::vector<float> gback(1024);
    ASSERT_EQ(c.upLoadGammaTable(ZTCALLIG_GAMMA_TABLE_2, gback.data()), 1);
    // Skips the first three entries, since 1 and 2 were clamped and do not come back as written.
    // The others may lose up to one step of 1/65535 to the cut.
    for (int i = 3; i < 1024; i++)
        ASSERT_NEAR(gback[i], gamma[i], 1.0 / 65535) << i;

    // Refusals, and a board without tables.
    cap.clear();
    // The casts make values just outside the enums: slew tables run from 0 to 7 and gamma tables
    // from 0 to 2. These are refused before the bus is touched.
    EXPECT_EQ(c.downLoadSlewTable((ztCalligSlewTableEnum)8, slew.data()), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::downLoadSlewTable() - 8 is not a ztCalligSlewTableEnum value"));
    EXPECT_EQ(c.upLoadGammaTable((ztCalligGammaTableEnum)3, gback.data()), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::upLoadGammaTable() - 3 is not a ztCalligGammaTableEnum value"));
    EXPECT_EQ(c.downLoadGammaTable((ztCalligGammaTableEnum)-1, gamma.data()), 0);
    EXPECT_TRUE(cap.has("ztCalligraphic::downLoadGammaTable() - -1 is not a ztCalligGammaTableEnum value"));

    size_t maps = fake.vmeMaps.size();
    fake.error[QV_LPB_TABLE_ACCESS] = EPERM;
    EXPECT_EQ(c.downLoadSlewTable(ZTCALLIG_SLEW_TABLE_0, slew.data()), 0);
    EXPECT_TRUE(cap.has(std::string("ztCalligraphic::setSlewTable() - cannot dowload the slew "
                                    "table\n\tsystem says - ") + strerror(EPERM)));
    EXPECT_EQ(c.upLoadGammaTable(ZTCALLIG_GAMMA_TABLE_0, gback.data()), 0);
    EXPECT_TRUE(cap.has(std::string("ztCalligraphic::getGammaTable() - cannot access to the "
                                    "tables\n   system says - ") + strerror(EPERM)));
    // After refused accesses only the board's own mapping and file remain, so the failure paths
    // must release whatever they opened.
    EXPECT_EQ(fake.mapped, 1);
    EXPECT_EQ(fake.openFiles, 1);
    fake.error[QV_LPB_TABLE_ACCESS] = 0;
    fake.noVMEMmap = true;
    EXPECT_EQ(c.upLoadSlewTable(ZTCALLIG_SLEW_TABLE_0, back.data()), 0);
    EXPECT_TRUE(cap.has(std::string("ztCalligraphic : Cannot map the usrvme memory   system says - ") +
                        strerror(ENXIO)));
    // Here the bus device had been opened before its mapping failed, and it has to be closed
    // again.
    EXPECT_EQ(fake.openFiles, 1);
    fake.noVMEMmap = false;

    // With vendor 0 the download answers 1 without mapping the bus, so a caller need not treat
    // such a board as a failure. The field is changed in the table's copy, which is the one the
    // call looks at.
    _LPB[0].info.vendor = 0; // no tables on this board
    maps = fake.vmeMaps.size();
    EXPECT_EQ(c.downLoadSlewTable(ZTCALLIG_SLEW_TABLE_0, slew.data()), 1);
    EXPECT_EQ(fake.vmeMaps.size(), maps);
    EXPECT_EQ(ztCalligraphic::closeBoard(0), 1);
}
