// The intersection, compute and database stages: their data blocks, the
// order they run in inside ztFrame, the pipe queries, deferred deletion
// across whole frames, and the exported names of the frame loop.
#include <gtest/gtest.h>

#include "frametest.h"

#include "runtime/frame.h"
#include "support/gltest.h"
#include "support/notifycapture.h"
#include "xtools.h"

#include <GL/gl.h>
#include <string.h>

#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

// The window of the frames of these tests, drawn by the channel's own
// DRAW callback into recorded display lists.
const int kW = 64, kH = 48;

void drawScene(ztChannel *chan, void *)
{
    ztClearChan(chan);
    ztDrawScene();
}

ztChannel *windowedChannel(ztScene *scene)
{
    return frametest::windowedChannel(scene, drawScene);
}

// The centre pixel of the last frame drawn.
uint32_t centre()
{
    return frametest::readPixels(GL_BACK, kW, kH)[(size_t)(kH / 2) * kW + kW / 2] & 0xffffff;
}

std::vector<std::string> order;
void *seenData[3];
void isectFunc(void *data)
{
    order.push_back("isect");
    seenData[0] = data;
}
void computeFunc(void *data)
{
    order.push_back("compute");
    seenData[1] = data;
}
void dbaseKeepsAll(void *data)
{
    order.push_back("dbase");
    seenData[2] = data;
}

} // namespace

// A data block is at least the size asked for, rounded up to a multiple
// of 4, and stays in place, contents and all, while the rounded size
// stays; 0 bytes gives none; a negative count is refused.
TEST(StageData, BlocksFollowTheirRoundedSize)
{
    frametest::startLibrary();
    zt::FrameLoop &fl = zt::frameLoop;
    NotifyCapture cap;
    EXPECT_EQ(ztAllocComputeData(0), nullptr);
    EXPECT_EQ(ztGetComputeData(), nullptr);
    EXPECT_EQ(fl.compute.size, 0);

    struct Row {
        const char *name;
        int bytes;
        int64_t size;
        bool same;   // the block before, contents kept
    } rows[] = {
        {"10 bytes: 12", 10, 12, false},
        {"10 again: the same block", 10, 12, true},
        {"12: the same block", 12, 12, true},
        {"9: still 12", 9, 12, true},
        {"16: a new block", 16, 16, false},
        {"13: 16, the same", 13, 16, true},
        {"0: none", 0, 0, false},
    };
    void *before = NULL;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        void *p = ztAllocIsectData(r.bytes);
        EXPECT_EQ(ztGetIsectData(), p);
        EXPECT_EQ(fl.isect.size, r.size);
        EXPECT_EQ(p == NULL, r.size == 0);
        if (r.same) {
            EXPECT_EQ(p, before);
            EXPECT_EQ(memcmp(p, "abcdefghijkl", 12), 0);
        }
        if (p && r.size >= 12)
            memcpy(p, "abcdefghijkl", 12);
        before = p;
    }
    EXPECT_TRUE(cap.messages().empty());

    void *db = ztAllocDBaseData(8);
    EXPECT_EQ(ztAllocDBaseData(-4), nullptr);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"2/1 ztAllocDBaseData() Bad byte count -4."});
    EXPECT_EQ(ztGetDBaseData(), db) << "a refusal changes nothing";

    ztPassIsectData();
    ztPassComputeData();
    ztPassDBaseData();
    EXPECT_EQ(fl.isect.pass + fl.compute.pass + fl.dbase.pass, 3);
}

// ISECT (only with a callback), COMPUTE and DBASE run in that order in
// every frame, each given its data block; the pipe queries follow the
// frames drawn, and refuse pipe numbers outside the configured pipe.
TEST(StageData, StagesRunInOrderAndPipeQueriesFollowTheFrames)
{
    frametest::startLibrary();
    windowedChannel(frametest::litScene({{-1, -1, 1, 1, 0}}));
    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztGetLastPipeFrameCount(-1), 0);
    EXPECT_EQ(ztGetLastPipeFrameCount(0), -1);
    EXPECT_EQ(ztGetPipeDrawCount(0), 0);
    EXPECT_EQ(ztGetPipeNum(), 0);
    EXPECT_EQ(ztGetLastPipeFrameCount(1), -1);
    EXPECT_EQ(ztGetPipeDrawCount(-1), -1);
    EXPECT_EQ(ztGetPipeDrawCount(7), -1);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                               "2/1 ztGetLastPipeFrameCount() Bad pipe number 1.",
                               "2/1 ztGetPipeDrawCount() Bad pipe number -1.",
                               "2/1 ztGetPipeDrawCount() Bad pipe number 7."}));

    // No ISECT callback: the stage does not run.
    ztFrame();
    EXPECT_EQ(zt::frameLoop.isectStats.reportFrame, -1);
    EXPECT_EQ(zt::frameLoop.dbaseStats.reportFrame, 0);

    void *blocks[3] = {ztAllocIsectData(4), ztAllocComputeData(8), ztAllocDBaseData(12)};
    ztIsectFunc(isectFunc);
    ztComputeFunc(computeFunc);
    ztDBaseFunc(dbaseKeepsAll);
    EXPECT_EQ(ztGetIsectFunc(), isectFunc);
    EXPECT_EQ(ztGetComputeFunc(), computeFunc);
    EXPECT_EQ(ztGetDBaseFunc(), dbaseKeepsAll);
    for (int f = 1; f <= 3; f++) {
        order.clear();
        EXPECT_EQ(ztFrame(), f);
        EXPECT_EQ(order, (std::vector<std::string>{"isect", "compute", "dbase"}));
        EXPECT_EQ(ztGetLastPipeFrameCount(0), f);
        EXPECT_EQ(ztGetLastPipeFrameCount(-1), f + 1);
        EXPECT_EQ(ztGetPipeDrawCount(0), f + 1);
        const zt::ProcStats &s = zt::frameLoop.isectStats;
        EXPECT_EQ(s.reportFrame, f);
        EXPECT_LE(s.beginTime, s.endTime);
    }
    EXPECT_EQ(std::vector<void *>(seenData, seenData + 3), std::vector<void *>(blocks, blocks + 3));
    ztIsectFunc(NULL);
    ztComputeFunc(NULL);
    ztDBaseFunc(NULL);
}

namespace {

int deletedId = -1;
ztGeode *toDelete = NULL;
ztGroup *parent = NULL;
int deleteAtFrame = -1;
// Per frame: whether the deleted geode was alive after the database
// stage.
std::vector<int> aliveAfterDBase;

void appDeletes(ztChannel *, void *)
{
    if (ztGetFrameCount() != deleteAtFrame)
        return;
    ztRemoveChild(parent, (ztNode *)toDelete);
    EXPECT_EQ(ztDelete(toDelete), 1);
}

void dbaseRecords(void *)
{
    ztDBase();
    aliveAfterDBase.push_back(_ztIdLookup(_ztAppBuffer, deletedId) != NULL);
}

} // namespace

// A geode deleted in the application stage of frame F lives through
// frames F+1 and F+2 and is destroyed in the database stage of F+3, its
// id free again; the lists recorded since never draw it. A database
// callback that does not call ztDBase keeps every deleted object; an
// object deleted asynchronously while still referenced waits for its
// references to go.
TEST(Deletion, DeletedNodeDiesInTheDatabaseStageThreeFramesOn)
{
    frametest::startLibrary();
    ztScene *scene = ztNewScene();
    parent = ztNewGroup();
    ztAddChild((ztGroup *)scene, (ztNode *)parent);
    toDelete = frametest::litGeode({-1, -1, 1, 1, 0});
    deletedId = toDelete->zt_getztId();
    ztAddChild(parent, (ztNode *)toDelete);
    ztChannel *chan = windowedChannel(scene);
    ztChanTravFunc(chan, ZTTRAV_APP, appDeletes);
    ztDBaseFunc(dbaseRecords);

    for (int i = 0; i < 2; i++)
        ztFrame();
    EXPECT_NE(centre(), 0u) << "the geode is drawn";
    const int F = ztGetFrameCount();
    deleteAtFrame = F;
    aliveAfterDBase.clear();
    for (int i = 0; i <= 4; i++) {
        ztFrame();
        EXPECT_EQ(centre(), 0u) << "frame F+" << i << " draws no deleted geode";
    }
    EXPECT_EQ(aliveAfterDBase, (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_GE(_ztFreeNodeIdList.search(deletedId), 0) << "the id is free again";
    EXPECT_NO_GL_ERROR("the frames");

    // Without ztDBase nothing is destroyed; with it back, the waiting
    // records die.
    ztDBaseFunc(dbaseKeepsAll);
    ztGroup *kept = ztNewGroup();
    const int keptId = kept->zt_getztId();
    ztFrame();
    EXPECT_EQ(ztDelete(kept), 1);
    for (int i = 0; i < 5; i++)
        ztFrame();
    EXPECT_NE(_ztIdLookup(_ztAppBuffer, keptId), nullptr);
    ztDBaseFunc(NULL);
    ztFrame();
    EXPECT_NE(_ztIdLookup(_ztAppBuffer, keptId), nullptr) << "its pipe bit clears first";
    ztFrame();
    EXPECT_EQ(_ztIdLookup(_ztAppBuffer, keptId), nullptr);

    // Deleted asynchronously with two references: it waits until they
    // are released, then ages as any deletion.
    ztGroup *held = ztNewGroup();
    const int heldId = held->zt_getztId();
    ztFrame();
    held->ref();
    held->ref();
    ztAsyncDelete(held);
    for (int i = 0; i < 4; i++)
        ztFrame();
    EXPECT_NE(_ztIdLookup(_ztAppBuffer, heldId), nullptr);
    held->unref();
    held->unref();
    for (int i = 0; i < 3; i++) {
        ztFrame();
        EXPECT_NE(_ztIdLookup(_ztAppBuffer, heldId), nullptr) << "frame " << i;
    }
    ztFrame();
    EXPECT_EQ(_ztIdLookup(_ztAppBuffer, heldId), nullptr);
}

// The frame loop's C functions are exported by libzt.
TEST(StageData, FrameLoopFunctionsAreExported)
{
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    ASSERT_FALSE(table.empty());
    const char *names[] = {
        "ztSync", "ztFrame", "ztAppFrame", "ztApp", "ztGetFrameTimeStamp", "ztFrameTimeStamp",
        "ztGetFrameTimeFlux", "_ztCalcVideoRate", "ztIsectFunc", "ztGetIsectFunc",
        "ztAllocIsectData", "ztGetIsectData", "ztPassIsectData", "ztComputeFunc",
        "ztGetComputeFunc", "ztAllocComputeData", "ztGetComputeData", "ztPassComputeData",
        "ztDBaseFunc", "ztGetDBaseFunc", "ztAllocDBaseData", "ztGetDBaseData", "ztPassDBaseData",
        "ztCompute", "ztDBase", "ztGetLastPipeFrameCount", "ztGetPipeDrawCount", "ztGetPipeNum",
    };
    for (const char *n : names)
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
}
