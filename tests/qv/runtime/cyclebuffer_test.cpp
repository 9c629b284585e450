// Cycle buffers: configuration, changes carried into every copy as the
// frame loop moves the index, and the bounds of the accessors.
#include <ztCycleBuffer.h>
#include <ztList.h>
#include <qvInit.h>

#include "support/notifycapture.h"
#include "qv/runtime/frameloop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fixture for tests that work on class-wide state: the copy count, the current index and the
// static and dynamic lists belong to ztCycleBuffer itself, not to one buffer. So a test calls
// config() before it creates its buffers and destroys them at its end.
class CycleBuffer : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }

    // Drives whole frames. The first callable runs as the application stage, the second in a later
    // stage of the same frame; the current index moves on from one frame() to the next.
    zttest::FrameLoop loop;
};

// Does no range check: getCMem() answers null outside 0 .. getNumCMems() - 1, so i must lie within
// it, and the buffer must hold at least an int.
int copyValue(ztCycleBuffer *b, int i) { return *(int *)b->getCMem(i)->getData(); }

// Reads the copies by number, whatever the current index is, so a test can see a change that has
// reached only some of them.
std::vector<int> values(ztCycleBuffer *b)
{
    std::vector<int> v;
    for (int i = 0; i < b->getNumCMems(); i++)
        v.push_back(copyValue(b, i));
    return v;
}

// search() answers a position, and a negative number when the buffer is absent.
bool listed(ztList *list, ztCycleBuffer *b) { return list->search(b) >= 0; }

TEST_F(CycleBuffer, MustBeConfiguredFirst)
{
    zttest::NotifyCapture capture;
    ztCycleBuffer *early = new ztCycleBuffer(16);
    EXPECT_TRUE(capture.has("ztCycleBuffer: Must first call ztCBuffer::config before creating "
                            "any ztCycleBuffers."));
    EXPECT_EQ(early->getNumCMems(), 0);
    EXPECT_EQ(early->getCurData(), nullptr);
    EXPECT_EQ(early->getCMem(0), nullptr);
    // With no copies there is nothing to stamp or fill. The source below is a single int although
    // 16 bytes were asked for, so init() must not read from it here.
    early->changed();
    int src = 1;
    early->init(&src);

    EXPECT_EQ(ztCycleBuffer::config(0), 0);
    EXPECT_TRUE(capture.has("ztCycleBuffer::config() Bad number of buffers 0"));
    EXPECT_EQ(ztCycleBuffer::getConfig(), 0);
    ztCycleBuffer::frame(); // nothing configured: nothing to do
    early->destroy();
}

// With one copy (the single-process case) the index never moves and
// nothing is ever copied; a changed buffer leaves the lists again.
TEST_F(CycleBuffer, OneCopyNeverCopies)
{
    ASSERT_EQ(ztCycleBuffer::config(1), 1);
    ztCycleBuffer *b = new ztCycleBuffer(sizeof(int));
    EXPECT_EQ(b->getCurData(), b->getCMem(0)->getData());
    ztList *stat = ztCycleBuffer::qv_getStaticList();
    ztList *dyn = ztCycleBuffer::qv_getDynamicList();
    EXPECT_TRUE(listed(stat, b)) << "new buffers start in the static list";
    loop.frame();
    EXPECT_FALSE(listed(stat, b)) << "all copies equal (-1): gone at the first frame()";

    loop.frame([&] {
        *(int *)b->getCurData() = 5;
        b->changed();
        b->changed();
        // Checked inside the application stage, because by the end of this frame the buffer has
        // left the dynamic list for the static one.
        EXPECT_EQ(dyn->num, 1) << "one listing per frame";
        EXPECT_EQ(b->getCMem(0)->getFrame(), ztCycleBuffer::getFrameCount());
    });
    EXPECT_TRUE(listed(stat, b));
    EXPECT_EQ(dyn->num, 0);
    loop.frame();
    EXPECT_FALSE(listed(stat, b));
    EXPECT_EQ(ztCycleBuffer::getCurIndex(), 0);
    EXPECT_EQ(*(int *)b->getCurData(), 5);
    b->destroy();
}

// With three copies a change reaches every copy once the index has
// visited each of them, and the buffer then leaves the static list.
TEST_F(CycleBuffer, ThreeCopiesCarryAChangeForward)
{
    ASSERT_EQ(ztCycleBuffer::config(3), 1);
    ztCycleBuffer *b = new ztCycleBuffer(sizeof(int));
    ztCycleBuffer *idle = new ztCycleBuffer(sizeof(int));
    ztList *stat = ztCycleBuffer::qv_getStaticList();
    // Uses up index 0, so the change below is made in copy 1.
    loop.frame();

    loop.frame([&] {
        EXPECT_EQ(ztCycleBuffer::getCurIndex(), 1);
        *(int *)b->getCurData() = 9;
        b->changed();
    });
    // Only the current copy was written. The index then goes 1, 2, 0, and each arrival fills one
    // more copy: {0, 9, 0}, {0, 9, 9}, {9, 9, 9}.
    EXPECT_EQ(values(b), (std::vector<int>{0, 9, 0}));
    // Carried by frame(), so the stages after the application see it.
    loop.frame(nullptr, [&] { EXPECT_EQ(*(int *)b->getCurData(), 9) << "carried into copy 2"; });
    EXPECT_EQ(values(b), (std::vector<int>{0, 9, 9}));
    EXPECT_TRUE(listed(stat, b));
    loop.frame(nullptr, [&] { EXPECT_EQ(*(int *)b->getCurData(), 9); });
    EXPECT_EQ(values(b), (std::vector<int>{9, 9, 9}));
    EXPECT_FALSE(listed(stat, b)) << "stops once every copy holds the change";
    EXPECT_FALSE(listed(stat, idle));

    // A later change overrides and propagates the same way.
    loop.frame([&] {
        *(int *)b->getCurData() = 4;
        b->changed();
    });
    // The 4 was written at index 1, leaving {9, 4, 9}; these two frames visit copies 2 and 0.
    loop.frame();
    loop.frame();
    EXPECT_EQ(values(b), (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(values(idle), (std::vector<int>{0, 0, 0}));
    b->destroy();
    idle->destroy();
}

TEST_F(CycleBuffer, OnlyTheFirstIndexChangeOfAFrameIsItsSource)
{
    ASSERT_EQ(ztCycleBuffer::config(3), 1);
    ztCycleBuffer *b = new ztCycleBuffer(sizeof(int));
    ztCycleBuffer::frame();
    *(int *)b->getCurData() = 6; // copy 0
    b->changed();
    ztCycleBuffer::frame();
    EXPECT_EQ(ztCycleBuffer::setCurIndex(1), 1);
    // Two moves in one frame, 0 to 1 to 2. The next frame() fills copy 2 from copy 0, where the
    // frame began; copy 1 was passed over and keeps its 0. Taking copy 1 as the source would give
    // {6, 0, 0}.
    EXPECT_EQ(ztCycleBuffer::setCurIndex(2), 2);
    ztCycleBuffer::frame();
    EXPECT_EQ(values(b), (std::vector<int>{6, 0, 6})) << "copied from 0, the first predecessor";
    b->destroy();
}

TEST_F(CycleBuffer, ChangedTwiceAcrossAnIndexMoveIsListedOnce)
{
    ASSERT_EQ(ztCycleBuffer::config(2), 1);
    ztCycleBuffer *b = new ztCycleBuffer(sizeof(int));
    ztCycleBuffer::frame();
    b->changed();
    ztCycleBuffer::setCurIndex(1);
    // The first call marked copy 0, this one marks copy 1, yet the list holds the buffer, not its
    // copies, so one entry is right.
    b->changed();
    EXPECT_EQ(ztCycleBuffer::qv_getDynamicList()->num, 1);
    // Destroyed while listed: frame() must not meet it again.
    b->destroy();
    ztCycleBuffer::frame();
    // A listed buffer passes from the dynamic to the static list in one frame and is looked at
    // there in the next, so two frames cover both lists.
    ztCycleBuffer::frame();
    EXPECT_EQ(ztCycleBuffer::qv_getStaticList()->num, 0);
}

TEST_F(CycleBuffer, AccessorsAndIndicesStayInRange)
{
    ASSERT_EQ(ztCycleBuffer::config(2), 1);
    ztCycleBuffer *b = new ztCycleBuffer(8);
    EXPECT_EQ(b->getCMem(-1), nullptr);
    EXPECT_EQ(b->getCMem(2), nullptr);
    EXPECT_EQ(ztGetCBufferCMem(b, 5), nullptr);
    zttest::NotifyCapture capture;
    EXPECT_EQ(ztCycleBuffer::setCurIndex(2), -1);
    EXPECT_EQ(ztCycleBuffer::setCurIndex(-1), -1);
    // The refused calls left the index where it was.
    EXPECT_EQ(ztCycleBuffer::getCurIndex(), 0);
    EXPECT_TRUE(capture.has("ztCycleBuffer::setCurIndex() index 2 outside 0 .. 1."));
    // The count cannot change under existing buffers.
    EXPECT_EQ(ztCycleBuffer::config(4), 0);
    EXPECT_EQ(ztCycleBuffer::getConfig(), 2);
    b->destroy();
    // With the last buffer destroyed the count may change again.
    EXPECT_EQ(ztCycleBuffer::config(4), 1);
}

TEST_F(CycleBuffer, DataFindsItsBufferAndInitFillsEveryCopy)
{
    ASSERT_EQ(ztCycleBuffer::config(3), 1);
    ztCycleBuffer *b = new ztCycleBuffer(2 * sizeof(int));
    int src[2] = {3, 4};
    b->init(src);
    for (int i = 0; i < 3; i++) {
        // The second int is compared, which shows that the full size was copied and not just the
        // first element.
        EXPECT_EQ(((int *)b->getCMem(i)->getData())[1], 4);
        EXPECT_EQ(ztCycleBuffer::getCBuffer(b->getCMem(i)->getData()), b);
        EXPECT_EQ(b->getCMem(i)->getCBuffer(), b);
        // Filling by init() is not a change: the copies stay equal at -1, so none counts as newer
        // than another.
        EXPECT_EQ(b->getCMem(i)->getFrame(), -1);
    }
    b->init(b->getCMem(1)->getData()); // its own copy is not copied onto itself
    // Neither a stack address nor a plain ztMemory block belongs to a cycle buffer; both must
    // answer null.
    EXPECT_EQ(ztCycleBuffer::getCBuffer(src), nullptr);
    void *raw = ztMemory::malloc(8);
    EXPECT_EQ(ztCycleBuffer::getCBuffer(raw), nullptr);
    ztMemory::free(raw);

    zttest::NotifyCapture capture;
    EXPECT_EQ(ztGetCMemFrame(NULL), -1);
    EXPECT_TRUE(capture.has("ztGetCMemFrame() NULL ztCycleMemory*."));
    EXPECT_EQ(ztGetCurCBufferData(NULL), nullptr);
    EXPECT_EQ(ztGetCurCBufferData(b), b->getCurData());
    // 2 is the highest index with three copies.
    EXPECT_EQ(ztCurCBufferIndex(2), 2);
    EXPECT_EQ(ztGetCurCBufferIndex(), 2);
    b->destroy();
}

} // namespace
