// Flux: buffer counts, readable and writable buffers across frames, the
// modes, keep frames, sync groups, engines driven by fluxes, objects
// placed in flux buffers and the flat interface.
#include <ztFlux.h>
#include <ztEngine.h>
#include <ztArena.h>
#include <ztList.h>
#include <qvInit.h>

#include "support/notifycapture.h"
#include "qv/runtime/frameloop.h"
#include "qv/runtime/printed.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

class Flux : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvInit();
        ztFlux::setFrame(0);
    }

    zttest::FrameLoop loop;
};

void put(ztFlux *f, int v)
{
    int *p = (int *)f->getWritableData();
    ASSERT_NE(p, nullptr);
    *p = v;
    f->writeComplete();
}

int cur(ztFlux *f) { return *(int *)f->getCurData(); }

std::vector<int> frames(const ztFlux *f)
{
    std::vector<int> v;
    for (int i = 0; i < f->getNumBuffers(ZTFLUX_NUM_BUFFERS_ACTUAL); i++)
        v.push_back(f->getBufferFrame(i));
    return v;
}

const char *const noReadable = "ztFlux::getCurDate could not find readable buffer.";

// ---- construction ----

TEST_F(Flux, BufferCountsResolveAgainstTheDefault)
{
    struct Case {
        int requested, defaultCount, actual;
    } cases[] = {
        {1, 1, 1},
        {3, 1, 3},
        {ZTFLUX_DEFAULT_NUM_BUFFERS, 1, 1},
        {ZTFLUX_DEFAULT_NUM_BUFFERS + 2, 1, 3},
        {ZTFLUX_DEFAULT_NUM_BUFFERS, 4, 4},
        {ZTFLUX_DEFAULT_NUM_BUFFERS - 5, 1, 1},
        {0, 1, 1},
        {-7, 1, 1},
        {0x7fffffff, 1, 0xffff - 0}, // a wild count is held to 0xffff
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested);
        ASSERT_EQ(ztFlux::setDefaultNumBuffers(c.defaultCount), 1);
        ztFlux *f = new ztFlux(c.actual > 100 ? 4u : 8u, c.requested);
        EXPECT_EQ(f->getNumBuffers(ZTFLUX_NUM_BUFFERS_ACTUAL), c.actual);
        EXPECT_EQ(f->getNumBuffers(ZTFLUX_NUM_BUFFERS_REQUESTED), c.requested);
        f->destroy();
    }

    zttest::NotifyCapture capture;
    EXPECT_EQ(ztFlux::setDefaultNumBuffers(0), 0);
    EXPECT_TRUE(capture.has("ztFlux::config() Bad number of buffers 0"));
    EXPECT_EQ(ztFlux::getDefaultNumBuffers(), 1);
    ztFlux *f = new ztFlux(4u, 1);
    EXPECT_EQ(f->getNumBuffers(3), 0);
    EXPECT_TRUE(capture.has("ztFlux::getNumBuffers() Bad buffer type 3"));
    f->destroy();
}

TEST_F(Flux, NewFluxReadsItsZeroedFirstBufferSilently)
{
    zttest::NotifyCapture capture;
    ztFlux *f = new ztFlux(16u, 3);
    void *d = f->getCurData();
    EXPECT_EQ(d, f->getBufferData(0));
    EXPECT_EQ(d, f->getData());
    EXPECT_EQ(memcmp(d, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_EQ(frames(f), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(f->getBufferData(3), nullptr);
    EXPECT_EQ(ztFlux::getFlux(d), f);
    EXPECT_EQ(ztFluxMemory::getFluxMemory(d)->getFlux(), f);
    EXPECT_EQ(f->getMask(), 1u);
    for (int mode = 0; mode < 4; mode++)
        EXPECT_EQ(f->getMode(mode), 0);
    f->destroy();
}

// ---- one buffer: the single-process default ----

TEST_F(Flux, OneBufferRunsTheWholeProtocolEveryFrame)
{
    ztFlux *f = new ztFlux(sizeof(int), ZTFLUX_DEFAULT_NUM_BUFFERS);
    void *only = f->getBufferData(0);
    for (int n = 0; n < 3; n++) {
        loop.frame([&] {
            zttest::NotifyCapture capture;
            int *w = (int *)f->getWritableData();
            EXPECT_EQ(w, only);
            EXPECT_EQ(f->getBufferFrame(0), n);
            EXPECT_EQ(f->getBufferFlags(0), 0) << "claimed: not readable";
            EXPECT_EQ(f->getWritableData(), only) << "same buffer twice in one frame";
            *w = 100 + n;

            // A read between the write and its completion finds nothing
            // readable, says so, and answers the buffer being written.
            EXPECT_EQ(f->getCurData(), only);
            EXPECT_TRUE(capture.has(noReadable));
            EXPECT_TRUE(capture.has("Returning oldest buffer."));
            EXPECT_TRUE(capture.has("to handle multiprocessing model."));
            capture.clear();

            f->writeComplete();
            EXPECT_EQ(f->getBufferFlags(0), ZTFLUX_BUF_READABLE);
            EXPECT_EQ(cur(f), 100 + n);
            EXPECT_TRUE(capture.messages().empty());
        });
    }
    f->destroy();
}

// One buffer is claimed for each frame the same way whatever the flux's
// modes and group, by a write or by a change of its sources: restamped
// with the frame, its data left as it was (there is nothing older to copy).
TEST_F(Flux, OneBufferIsClaimedAlikeInEveryMode)
{
    const unsigned int g = ztFlux::getNamedSyncGroup("one buffer");
    ztFlux::enableSyncGroup(g);
    struct Case {
        const char *what;
        int mode;       // set on the flux, or -1
        bool grouped;
        bool bySources; // claimed by srcChanged rather than getWritableData
        int flags;      // of the claimed buffer
    } cases[] = {
        {"plain", -1, false, false, 0},
        {"copy previous", ZTFLUX_COPY_PREVIOUS, false, false, 0},
        {"grouped", -1, true, false, 0},
        {"grouped, copy previous", ZTFLUX_COPY_PREVIOUS, true, false, 0},
        {"sources changed", -1, false, true, ZTFLUX_BUF_DIRTY},
        {"grouped, sources changed", ZTFLUX_COPY_PREVIOUS, true, true, ZTFLUX_BUF_DIRTY},
    };
    for (const Case &c : cases) {
        ztFlux *f = new ztFlux(sizeof(int), 1);
        if (c.mode >= 0)
            f->setMode(c.mode, 1);
        if (c.grouped)
            f->setSyncGroup(g);
        void *only = f->getBufferData(0);
        *(int *)only = 5;
        for (int frame = 3; frame < 6; frame++) {
            ztFlux::setFrame(frame);
            if (c.bySources)
                f->srcChanged();
            else
                EXPECT_EQ(f->getWritableData(), only) << c.what;
            EXPECT_EQ(f->getNumBuffers(ZTFLUX_NUM_BUFFERS_ACTUAL), 1) << c.what;
            EXPECT_EQ(f->getBufferFrame(0), frame) << c.what;
            EXPECT_EQ(f->getBufferFlags(0), c.flags) << c.what;
            EXPECT_EQ(*(int *)only, 5) << c.what;
        }
        f->destroy();
    }
    ztFlux::disableSyncGroup(g);
}

TEST_F(Flux, SingleWriteRefusesASecondWriteAfterCompletion)
{
    ztFlux *f = new ztFlux(sizeof(int), 1);
    f->setMode(ZTFLUX_SINGLE_WRITE, 1);
    EXPECT_EQ(f->getMode(ZTFLUX_SINGLE_WRITE), 1);
    void *a = f->getWritableData();
    EXPECT_EQ(f->getWritableData(), a) << "not yet complete";
    f->writeComplete();
    EXPECT_EQ(f->getWritableData(), nullptr);
    loop.frame();
    EXPECT_EQ(f->getWritableData(), a) << "the next frame may write again";

    // Without the mode a write after completion is allowed again.
    f->writeComplete();
    f->setMode(ZTFLUX_SINGLE_WRITE, 0);
    EXPECT_EQ(f->getWritableData(), a);
    f->destroy();
}

// ---- several buffers ----

TEST_F(Flux, ThreeBuffersKeepTheLastFrameReadableWhileTheNextIsWritten)
{
    ztFlux *f = new ztFlux(sizeof(int), 3);
    for (int n = 0; n < 6; n++) {
        loop.frame([&] {
            int *w = (int *)f->getWritableData();
            *w = n;
            if (n > 0) {
                EXPECT_EQ(cur(f), n - 1) << "the previous frame's data, not the partial write";
            }
            f->writeComplete();
            EXPECT_EQ(cur(f), n);
        });
        // Newest first, idle buffers last; one process keeping no frame
        // reuses the oldest buffer each frame.
        std::vector<int> expect;
        for (int k = 0; k < 3; k++)
            expect.push_back(n - k >= 0 ? n - k : -1);
        EXPECT_EQ(frames(f), expect) << "after frame " << n;
    }
    EXPECT_EQ(f->getNumBuffers(ZTFLUX_NUM_BUFFERS_ACTUAL), 3);
    f->destroy();
}

TEST_F(Flux, FramesPastTheSignedRangeStillClaimABuffer)
{
    // The frame count is unsigned; past 2^31 frames the flux frame turns
    // negative, like the stamp of an idle buffer.
    for (int buffers : {1, 3}) {
        SCOPED_TRACE(buffers);
        ztFlux *f = new ztFlux(sizeof(int), buffers);
        for (int frame : {(int)0x80000000u, -3, -1}) {
            ztFlux::setFrame(frame);
            int *w = (int *)f->getWritableData();
            ASSERT_NE(w, nullptr);
            *w = 7;
            f->writeComplete();
            f->srcChanged();
        }
        f->destroy();
    }
}

TEST_F(Flux, ReadersSeeTheNewestBufferNotAfterTheirFrame)
{
    ztFlux *f = new ztFlux(sizeof(int), 3);
    ztFlux::setFrame(4);
    put(f, 40);
    ztFlux::setFrame(6);
    put(f, 60);
    ztFlux::setFrame(5);
    EXPECT_EQ(cur(f), 40) << "frame 6's data is newer than frame 5";
    ztFlux::setFrame(7);
    EXPECT_EQ(cur(f), 60);
    f->destroy();
}

TEST_F(Flux, CopyPreviousStartsAFrameFromTheLastData)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ztFlux *f = new ztFlux(2 * sizeof(int), 3);
        f->setMode(ZTFLUX_COPY_PREVIOUS, mode);
        ztFlux::setFrame(1);
        int *w = (int *)f->getWritableData();
        w[0] = 7;
        w[1] = 8;
        f->writeComplete();
        ztFlux::setFrame(2);
        w = (int *)f->getWritableData();
        EXPECT_EQ(w[0], mode ? 7 : 0);
        EXPECT_EQ(w[1], mode ? 8 : 0);
        w[1] = 9; // a partial update
        f->writeComplete();
        EXPECT_EQ(((int *)f->getCurData())[0], mode ? 7 : 0);
        f->destroy();
    }
}

TEST_F(Flux, AFrameStillKeptPreventsReuseAndAddsABuffer)
{
    ztFlux *f = new ztFlux(sizeof(int), 2);
    ztFlux::setFrame(1);
    put(f, 1);
    ztFlux::setFrame(2);
    put(f, 2);
    // Another process moved on to frame 2 while keeping frame 1.
    int other = (int)getpid() + 100000;
    ztFlux::shiftFrameByPID(other, 1);
    ztFlux::shiftFrameByPID(other, 2);

    zttest::NotifyCapture capture;
    ztFlux::setFrame(3);
    put(f, 3);
    EXPECT_EQ(f->getNumBuffers(ZTFLUX_NUM_BUFFERS_ACTUAL), 3);
    char text[64];
    snprintf(text, sizeof text, "Adding a buffer(3) to ztFlux(%p).", (void *)f);
    EXPECT_TRUE(capture.has(text));
    EXPECT_TRUE(capture.has("Perhaps numBuffers should have been higher"));
    EXPECT_TRUE(capture.contains("### qv_addBuffer: fluxFrame 3"));
    EXPECT_EQ(frames(f), (std::vector<int>{3, 2, 1}));

    // Once the other process keeps nothing, the oldest buffer is reused.
    ztFlux::shiftFrameByPID(other, 3); // keep 2
    ztFlux::shiftFrameByPID(other, 4); // keep 3
    capture.clear();
    ztFlux::setFrame(4);
    put(f, 4);
    EXPECT_EQ(f->getNumBuffers(ZTFLUX_NUM_BUFFERS_ACTUAL), 3);
    EXPECT_EQ(frames(f), (std::vector<int>{4, 3, 2}));
    EXPECT_FALSE(capture.contains("Adding a buffer"));
    f->destroy();
}

// ---- sync groups ----

class SyncGroups : public Flux {};

TEST_F(SyncGroups, NamesIndicesAndTheirWarnings)
{
    zttest::NotifyCapture capture;
    EXPECT_EQ(ztFlux::getNamedSyncGroup("Zentro"), 0u);
    EXPECT_EQ(ztFlux::getNumNamedSyncGroups(), 1);
    EXPECT_EQ(ztFlux::getNamedSyncGroup("terrain"), 1u);
    EXPECT_EQ(ztFlux::getNamedSyncGroup("lights"), 2u);
    EXPECT_EQ(ztFlux::getNamedSyncGroup("terrain"), 1u);
    EXPECT_EQ(ztFlux::getNamedSyncGroup("clouds"), 3u);
    EXPECT_EQ(ztFlux::getNamedSyncGroup("sea"), 4u) << "the array grows";
    EXPECT_EQ(ztFlux::getNumNamedSyncGroups(), 5);
    EXPECT_STREQ(ztFlux::getSyncGroupName(4), "sea");
    EXPECT_TRUE(capture.messages().empty());

    ztFlux *f = new ztFlux(4u, 1);
    f->setSyncGroup(2);
    f->setSyncGroup(5);
    EXPECT_TRUE(capture.has("ztFlux::setSyncGroup() - 5 is not a named sync group."));
    EXPECT_EQ(f->getSyncGroup(), 2u);
    f->destroy();

    EXPECT_EQ(ztFlux::getSyncGroupName(9), nullptr);
    EXPECT_TRUE(capture.has("ztFlux::getSyncGroupName() - 9 is not a named sync group."));
    ztFlux::enableSyncGroup(0);
    EXPECT_TRUE(capture.has("ztFlux::enableSyncGroup() SyncGroup 0 can never be enabled."));
    ztFlux::disableSyncGroup(7);
    EXPECT_TRUE(capture.has("ztFlux::disableSyncGroup() - 7 is not a named sync group."));
    EXPECT_EQ(ztFlux::getEnableSyncGroup(0), 0);
    EXPECT_TRUE(capture.has("ztFlux::getEnableSyncGroup() SyncGroup 0 can never be enabled."));
    ztFlux::syncGroupReady(0);
    EXPECT_TRUE(capture.has("syncGroupReady - zero id\n"));
    ztFlux::syncGroupReady(8);
    EXPECT_TRUE(capture.has("syncGroupReady - bad group\n"));
    EXPECT_TRUE(capture.has("ztFlux::syncGroupReady() - 8 is not a named sync group."));
}

// A grouped flux written in frame n becomes readable only at the sync
// completion after the group was declared ready, stamped with the frame
// then current; with the group disabled it is published at once.
TEST_F(SyncGroups, GroupedWritesBecomeReadableTogether)
{
    for (int count : {1, 3}) {
        SCOPED_TRACE(count);
        unsigned int g = ztFlux::getNamedSyncGroup("group");
        ztFlux *a = new ztFlux(sizeof(int), count);
        ztFlux *b = new ztFlux(sizeof(int), count);
        a->setSyncGroup(g);
        b->setSyncGroup(g);
        ztFlux::enableSyncGroup(g);
        EXPECT_EQ(ztFlux::getEnableSyncGroup(g), 1);

        loop.frame([&] {
            put(a, 1);
            put(b, 2);
        });
        loop.frame([&] {
            put(a, 11);
            EXPECT_EQ(a->getBufferFlags(0) & ZTFLUX_BUF_QUEUED, ZTFLUX_BUF_QUEUED);
            EXPECT_EQ(a->getBufferFlags(0) & ZTFLUX_BUF_READABLE, 0);
            put(b, 22);
            if (count > 1) {
                EXPECT_EQ(cur(a), 0) << "the initial data: nothing published yet";
            } else {
                zttest::NotifyCapture capture;
                EXPECT_EQ(cur(a), 11);
                EXPECT_TRUE(capture.has(noReadable));
            }
            ztFlux::syncGroupReady(g);
        });
        // The completion ran at the start of the frame just finished.
        EXPECT_EQ(cur(a), 11);
        EXPECT_EQ(cur(b), 22);
        EXPECT_EQ(a->getBufferFrame(0), loop.count - 1)
            << "stamped with the frame of the completion";
        EXPECT_EQ(a->getBufferFlags(0), ZTFLUX_BUF_READABLE);

        // Disabled: a write is published at once.
        ztFlux::disableSyncGroup(g);
        loop.frame([&] {
            put(a, 33);
            EXPECT_EQ(cur(a), 33);
        });
        a->destroy();
        b->destroy();
    }
}

TEST_F(SyncGroups, DisablingPublishesPendingWritesAndFreedFluxesLeaveTheGroup)
{
    unsigned int g = ztFlux::getNamedSyncGroup("group");
    ztFlux::enableSyncGroup(g);
    ztFlux *a = new ztFlux(sizeof(int), 2);
    ztFlux *gone = new ztFlux(sizeof(int), 2);
    a->setSyncGroup(g);
    gone->setSyncGroup(g);
    ztFlux::setFrame(1);
    put(a, 5);
    put(gone, 6);
    EXPECT_EQ(cur(a), 0);
    gone->destroy(); // must leave the pending list
    ztFlux::disableSyncGroup(g);
    EXPECT_EQ(cur(a), 5);

    ztFlux::enableSyncGroup(g);
    gone = new ztFlux(sizeof(int), 2);
    gone->setSyncGroup(g);
    ztFlux::setFrame(2);
    put(gone, 7);
    ztFlux::syncGroupReady(g);
    gone->destroy();
    ztFlux::syncComplete();
    a->destroy();
}

// ---- engines driven through fluxes ----

// A user-function engine copying the int of source 0 (plus 1000) into its
// destination, counting its evaluations.
int evaluations = 0;

void plus1000(ztEngine *e)
{
    evaluations++;
    void *src, *dst;
    e->getSrc(0, &src, NULL, NULL, NULL, NULL);
    e->getDst(&dst, NULL, NULL, NULL);
    int *in = (int *)((ztFlux *)src)->getCurData();
    int *out = (int *)((ztFlux *)dst)->getWritableData();
    if (in && out)
        *out = *in + 1000;
}

struct Chain {
    ztFlux *src, *dst;
    ztEngine *engine;
    explicit Chain(int buffers = 1)
    {
        src = new ztFlux(sizeof(int), buffers);
        dst = new ztFlux(sizeof(int), buffers);
        engine = new ztEngine(ZTENG_USER_FUNCTION);
        engine->setUserFunction(plus1000);
        engine->setSrc(0, src, NULL, 0, 0, 0);
        engine->setDst(dst, NULL, 0, 0);
        evaluations = 0;
    }
    ~Chain()
    {
        engine->setSrc(0, NULL, NULL, 0, 0, 0);
        src->destroy();
        dst->destroy(); // releases the engine
    }
};

TEST_F(Flux, EngineLinksAreListedOnBothFluxes)
{
    Chain c;
    EXPECT_EQ(c.src->getNumClientEngines(), 1);
    EXPECT_EQ(c.src->getClientEngine(0), c.engine);
    EXPECT_EQ(c.src->getClientEngine(1), nullptr);
    EXPECT_EQ(c.dst->getNumSrcEngines(), 1);
    EXPECT_EQ(c.dst->getSrcEngine(0), c.engine);
    EXPECT_EQ(c.dst->getSrcEngine(c.dst->getNumSrcEngines()), nullptr);
    EXPECT_EQ(c.engine->getRef(), 1) << "the destination flux holds the engine";
    EXPECT_EQ(c.src->getRef(), 1) << "the engine holds its source";

    // The same flux as two sources counts twice; leaving once keeps it.
    c.engine->setSrc(1, c.src, NULL, 0, 0, 0);
    EXPECT_EQ(c.src->getNumClientEngines(), 1);
    c.engine->setSrc(1, NULL, NULL, 0, 0, 0);
    EXPECT_EQ(c.src->getNumClientEngines(), 1);
}

TEST_F(Flux, EvaluateClientsRunsEnginesWhenTheSourceIsPublished)
{
    Chain c;
    c.src->setMode(ZTFLUX_EVALUATE_CLIENTS, 1);
    loop.frame([&] { put(c.src, 5); });
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(cur(c.dst), 1005);
}

TEST_F(Flux, EvaluateOnReadRunsStaleEnginesWhenRead)
{
    Chain c;
    loop.frame([&] {
        put(c.src, 6);
        EXPECT_EQ(evaluations, 0) << "only marked stale";
        EXPECT_NE(c.dst->getBufferFlags(0) & ZTFLUX_BUF_DIRTY, 0);

        // Without the mode the stale buffer is what there is.
        zttest::NotifyCapture capture;
        cur(c.dst);
        EXPECT_TRUE(capture.has(noReadable));
        EXPECT_EQ(evaluations, 0);

        c.dst->setMode(ZTFLUX_EVALUATE_ON_READ, 1);
        EXPECT_EQ(cur(c.dst), 1006);
        EXPECT_EQ(evaluations, 1);
        EXPECT_EQ(c.dst->getBufferFlags(0), ZTFLUX_BUF_READABLE);
        EXPECT_EQ(cur(c.dst), 1006);
        EXPECT_EQ(evaluations, 1) << "clean now: read without evaluating";
    });
}

// Reads that evaluation cannot make fresh end after one attempt.
TEST_F(Flux, EvaluateOnReadEndsWhenEvaluationCannotHelp)
{
    for (int blocker : {0, 1}) {
        SCOPED_TRACE(blocker ? "sync group" : "zero mask");
        Chain c;
        c.dst->setMode(ZTFLUX_EVALUATE_ON_READ, 1);
        unsigned int g = ztFlux::getNamedSyncGroup("held");
        if (blocker) {
            c.dst->setSyncGroup(g);
            ztFlux::enableSyncGroup(g);
        } else {
            c.dst->setMask(0);
        }
        loop.frame([&] {
            put(c.src, 7);
            zttest::NotifyCapture capture;
            void *d = c.dst->getCurData();
            EXPECT_EQ(d, c.dst->getBufferData(0));
            EXPECT_EQ(evaluations, blocker ? 1 : 0);
            EXPECT_EQ(*(int *)d, blocker ? 1007 : 0);
        });
        ztFlux::disableSyncGroup(g);
    }
}

TEST_F(Flux, EnginesThatFeedTheirOwnSourceStop)
{
    ztFlux *f = new ztFlux(sizeof(int), 1);
    f->setMode(ZTFLUX_EVALUATE_CLIENTS, 1);
    ztEngine *e = new ztEngine(ZTENG_USER_FUNCTION);
    e->setUserFunction(plus1000);
    e->setSrc(0, f, NULL, 0, 0, 0);
    e->setDst(f, NULL, 0, 0);
    evaluations = 0;
    put(f, 1);
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(cur(f), 1001);
    // Both hold each other: break the cycle, then free both.
    e->ref();
    e->setSrc(0, NULL, NULL, 0, 0, 0);
    f->destroy();
    EXPECT_EQ(e->unrefDelete(), 1);
}

// A graph of fluxes, each computed by one sum engine: from every flux
// before it (a dense graph without cycles), or from every other flux.
struct Graph {
    std::vector<ztFlux *> fluxes;

    Graph(int n, bool complete, bool evaluateClients)
    {
        for (int i = 0; i < n; i++) {
            fluxes.push_back(new ztFlux(sizeof(float), 1));
            fluxes.back()->setMode(ZTFLUX_EVALUATE_CLIENTS, evaluateClients);
        }
        // Engines made last first: a change reaches the last flux first.
        for (int j = n - 1; j >= 1 - complete; j--) {
            ztEngine *e = new ztEngine(ZTENG_SUM);
            int k = 0;
            for (int i = 0; i < (complete ? n : j); i++)
                if (i != j)
                    e->setSrc(k++, fluxes[i], NULL, 0, 0, 1);
            e->setDst(fluxes[j], NULL, 0, 1);
        }
    }
    ~Graph()
    {
        for (ztFlux *f : fluxes)
            if (ztEngine *e = f->getSrcEngine(0))
                for (int k = 0; k < e->getNumSrcs(); k++)
                    e->setSrc(k, NULL, NULL, 0, 0, 0);
        for (ztFlux *f : fluxes)
            f->destroy(); // releases its engine
    }
    float value(int i) const { return *(float *)fluxes[(size_t)i]->getCurData(); }

    // Writes the first flux; answers how often each flux told its client
    // engines of the change.
    std::vector<int> change()
    {
        zttest::NotifyCapture capture;
        *(float *)fluxes[0]->getWritableData() = 1;
        fluxes[0]->writeComplete();
        std::vector<int> visits;
        for (ztFlux *f : fluxes) {
            char text[64];
            snprintf(text, sizeof text, "ztFlux %p tells", (void *)f);
            int n = 0;
            for (const zttest::Message &m : capture.messages())
                n += m.text.compare(0, strlen(text), text) == 0;
            visits.push_back(n);
        }
        return visits;
    }
};

// One change visits each flux it reaches once, whether it marks the
// fluxes stale or evaluates their engines; an engine evaluates after the
// engines writing the fluxes it reads, though the change reaches it first.
TEST_F(Flux, AChangeVisitsEachFluxOnce)
{
    for (bool complete : {false, true})
        for (bool evaluateClients : {false, true}) {
            SCOPED_TRACE(std::string(complete ? "each from all others" : "each from all before") +
                         (evaluateClients ? ", evaluating clients" : ", marking stale"));
            int n = complete ? 7 : 12;
            Graph g(n, complete, evaluateClients);
            loop.frame([&] {
                std::vector<int> visits = g.change();
                for (int j = 0; j < n; j++) {
                    bool hasClients = g.fluxes[(size_t)j]->getNumClientEngines() > 0;
                    EXPECT_EQ(visits[(size_t)j], hasClients ? 1 : 0) << "flux " << j;
                    if (j == 0)
                        continue;
                    if (!evaluateClients) {
                        EXPECT_NE(g.fluxes[(size_t)j]->getBufferFlags(0) & ZTFLUX_BUF_DIRTY, 0)
                            << "flux " << j;
                    } else if (!complete) {
                        EXPECT_EQ(g.value(j), (float)(1 << (j - 1))) << "flux " << j;
                    }
                }
            });
        }
}

// A flux marked stale while it evaluates its clients (a cycle led back to
// it) marks them stale once it is done, though it stops later marks:
// whatever reads from a stale flux is stale too.
TEST_F(Flux, StaleFluxesLeaveTheirClientsStale)
{
    ztFlux *f = new ztFlux(sizeof(float), 1);
    ztFlux *d = new ztFlux(sizeof(float), 1);
    f->setMode(ZTFLUX_EVALUATE_CLIENTS, 1);
    ztEngine *toD = new ztEngine(ZTENG_SUM); // d := f
    toD->setSrc(0, f, NULL, 0, 0, 1);
    toD->setDst(d, NULL, 0, 1);
    ztEngine *toF = new ztEngine(ZTENG_SUM); // f := d
    toF->setSrc(0, d, NULL, 0, 0, 1);
    toF->setDst(f, NULL, 0, 1);
    loop.frame([&] {
        *(float *)f->getWritableData() = 1;
        f->writeComplete(); // evaluates d, which marks f stale
        EXPECT_EQ(*(float *)d->getCurData(), 1);
        EXPECT_NE(f->getBufferFlags(0) & ZTFLUX_BUF_DIRTY, 0);
        EXPECT_NE(d->getBufferFlags(0) & ZTFLUX_BUF_DIRTY, 0);
    });
    toD->setSrc(0, NULL, NULL, 0, 0, 0);
    toF->setSrc(0, NULL, NULL, 0, 0, 0);
    f->destroy();
    d->destroy();
}

// A user-function engine writing into its destination the sum of the
// first float of every source, recording its runs; the killer destroys a
// flux when it runs.
std::vector<ztEngine *> runOrder;
ztEngine *killer = nullptr;
ztFlux *destroyWhileRunning = nullptr;

void sumFirsts(ztEngine *e)
{
    runOrder.push_back(e);
    float total = 0;
    for (int k = 0; k < e->getNumSrcs(); k++) {
        void *s;
        e->getSrc(k, &s, NULL, NULL, NULL, NULL);
        total += *(float *)((ztFlux *)s)->getCurData();
    }
    void *d;
    e->getDst(&d, NULL, NULL, NULL);
    if (float *out = (float *)((ztFlux *)d)->getWritableData())
        *out = total;
    if (ztFlux *f = e == killer ? destroyWhileRunning : nullptr) {
        destroyWhileRunning = nullptr;
        f->destroy();
    }
}

int runsOf(const ztEngine *e) { return (int)std::count(runOrder.begin(), runOrder.end(), e); }

// Fluxes computed by sumFirsts engines; fluxes and engines by name.
struct Net {
    std::map<std::string, ztFlux *> fluxes;
    std::map<std::string, ztEngine *> engines;

    ztFlux *flux(const std::string &name, bool evaluateClients, bool onRead = false)
    {
        ztFlux *f = new ztFlux(sizeof(float), 1);
        f->setMode(ZTFLUX_EVALUATE_CLIENTS, evaluateClients);
        f->setMode(ZTFLUX_EVALUATE_ON_READ, onRead);
        return fluxes[name] = f;
    }
    // Engine `name` computes `dst` from `srcs`.
    ztEngine *engine(const std::string &name, const std::string &dst,
                     std::initializer_list<const char *> srcs)
    {
        ztEngine *e = new ztEngine(ZTENG_USER_FUNCTION);
        e->setUserFunction(sumFirsts);
        int k = 0;
        for (const char *s : srcs)
            e->setSrc(k++, fluxes.at(s), NULL, 0, 0, 0);
        e->setDst(fluxes.at(dst), NULL, 0, 0);
        return engines[name] = e;
    }
    float value(const std::string &name) { return *(float *)fluxes.at(name)->getCurData(); }
    void write(const std::string &name, float v)
    {
        runOrder.clear();
        *(float *)fluxes.at(name)->getWritableData() = v;
        fluxes.at(name)->writeComplete();
    }
    ~Net()
    {
        destroyWhileRunning = nullptr;
        for (auto &f : fluxes)
            for (int i = 0; i < f.second->getNumSrcEngines(); i++) {
                ztEngine *e = f.second->getSrcEngine(i);
                for (int k = 0; k < e->getNumSrcs(); k++)
                    e->setSrc(k, NULL, NULL, 0, 0, 0);
            }
        for (auto &f : fluxes)
            f.second->destroy(); // releases its engines
    }
};

// A change through fluxes that evaluate their clients reaches the end of
// a chain, and every engine of the change that reads a flux published
// meanwhile from outside the change (by a read that evaluated it) runs
// again with its new data.
TEST_F(Flux, EvaluatedChangesReachEveryEngineAfterItsSources)
{
    loop.frame([&] {
        SCOPED_TRACE("chain");
        Net n;
        for (const char *f : {"a", "b", "c", "d"})
            n.flux(f, true);
        n.engine("b", "b", {"a"});
        n.engine("c", "c", {"b"});
        n.engine("d", "d", {"c"});
        n.write("a", 5);
        EXPECT_EQ(n.value("d"), 5);
        EXPECT_EQ(runOrder, (std::vector<ztEngine *>{n.engines["b"], n.engines["c"],
                                                     n.engines["d"]}));
    });
    loop.frame([&] {
        SCOPED_TRACE("published outside the change");
        // s drives first e1 (d1 := s + g), then ep (p := s), then e2
        // (d2 := s + g). p marks g stale after e1 ran; e2's read of g
        // evaluates and publishes it, and g evaluates its clients.
        Net n;
        n.flux("s", true);
        for (const char *f : {"d1", "d2", "p"})
            n.flux(f, false);
        n.flux("g", true, true);
        n.engine("e2", "d2", {"s", "g"}); // made first: runs last
        n.engine("ep", "p", {"s"});
        n.engine("e1", "d1", {"s", "g"});
        n.engine("eg", "g", {"p"});
        n.write("s", 1);
        EXPECT_EQ(n.value("g"), 1);
        EXPECT_EQ(n.value("d2"), 2);
        EXPECT_EQ(n.value("d1"), 2) << "e1 runs again when g is published";
        EXPECT_EQ(runsOf(n.engines["e1"]), 2);
        EXPECT_EQ(runsOf(n.engines["e2"]), 1);
    });
    loop.frame([&] {
        SCOPED_TRACE("a dense graph outside the change");
        // e (d := s + g0) reads g0, stale: its read publishes g0, and the
        // change spreads from there through g1 .. g11, each the sum of
        // every g before it; each engine runs once, after its sources.
        const int count = 12;
        Net n;
        n.flux("s", true);
        n.flux("a", false);
        n.flux("d", false);
        for (int j = 0; j < count; j++)
            n.flux("g" + std::to_string(j), true, j == 0);
        n.engine("g0", "g0", {"a"});
        for (int j = count - 1; j >= 1; j--) {
            ztEngine *e = n.engine("g" + std::to_string(j), "g" + std::to_string(j), {});
            for (int i = 0; i < j; i++)
                e->setSrc(i, n.fluxes["g" + std::to_string(i)], NULL, 0, 0, 0);
        }
        // e2 (d2 := s + h) comes after e in the change from s, and h :=
        // g0 reaches it from the change inside: it runs once, in its turn.
        n.flux("h", true);
        n.flux("d2", false);
        n.engine("e2", "d2", {"s", "h"}); // made first: runs after e
        n.engine("h", "h", {"g0"});
        n.engine("e", "d", {"s", "g0"});
        n.write("a", 1); // marks g0 stale
        n.write("s", 1);
        EXPECT_EQ(n.value("d"), 2);
        EXPECT_EQ(n.value("d2"), 2);
        EXPECT_EQ(runsOf(n.engines["e2"]), 1);
        for (int j = 1; j < count; j++) {
            std::string g = "g" + std::to_string(j);
            EXPECT_EQ(n.value(g), (float)(1 << (j - 1))) << g;
            EXPECT_EQ(runsOf(n.engines[g]), 1) << g;
        }
    });
}

// An engine of a change never runs inside itself, and one destroyed by
// an earlier engine of the change is not run.
TEST_F(Flux, EvaluatedChangesSkipRunningAndDestroyedEngines)
{
    for (bool inChange : {false, true}) {
        SCOPED_TRACE(inChange ? "read during a change" : "read during a direct evaluation");
        loop.frame([&] {
            // e reads g, stale: its read evaluates g, which then evaluates
            // its clients, e among them, still running.
            Net n;
            n.flux("s", true);
            n.flux("a", false);
            n.flux("g", true, true);
            n.flux("d", false);
            n.engine("eg", "g", {"a"});
            n.engine("e", "d", {"s", "g"});
            n.write("a", 3); // marks g stale
            if (inChange) {
                n.write("s", 1);
            } else {
                runOrder.clear();
                n.engines["e"]->evaluate(-1);
            }
            EXPECT_EQ(runsOf(n.engines["e"]), 1);
            EXPECT_EQ(n.value("d"), 3 + (inChange ? 1 : 0));
        });
        loop.frame([&] {
            // The same, where g also reaches e through h := g: the change
            // that g's publication starts passes e by.
            Net n;
            n.flux("s", true);
            n.flux("a", false);
            n.flux("g", true, true);
            n.flux("h", true);
            n.flux("d", false);
            n.engine("eg", "g", {"a"});
            n.engine("e", "d", {"s", "g", "h"});
            n.engine("eh", "h", {"g"});
            n.write("a", 3);
            if (inChange) {
                n.write("s", 1);
            } else {
                runOrder.clear();
                n.engines["e"]->evaluate(-1);
            }
            EXPECT_EQ(runsOf(n.engines["e"]), 1);
            EXPECT_EQ(runsOf(n.engines["eh"]), 1);
            EXPECT_EQ(n.value("d"), 6 + (inChange ? 1 : 0));
        });
    }
    loop.frame([&] {
        SCOPED_TRACE("destroyed by an engine of a change inside");
        // From s: first e, then the victim. e's read of g, stale,
        // publishes g, whose client, the killer, destroys the victim.
        Net n;
        n.flux("s", true);
        n.flux("a", false);
        n.flux("g", true, true);
        for (const char *f : {"d", "k", "v"})
            n.flux(f, false);
        n.engine("eg", "g", {"a"});
        n.engine("victim", "v", {"s"});
        n.engine("e", "d", {"s", "g"});
        killer = n.engine("killer", "k", {"g"});
        destroyWhileRunning = n.fluxes["v"]; // releases the victim
        n.fluxes.erase("v");
        n.write("a", 2);
        n.write("s", 1);
        EXPECT_EQ(runOrder.size(), 3u) << "e, eg, the killer";
        EXPECT_EQ(n.value("k"), 2);
        killer = nullptr;
    });
    for (bool killerFirst : {true, false}) {
        SCOPED_TRACE(killerFirst ? "destroyed before its turn" : "destroyed after its turn");
        loop.frame([&] {
            Net n;
            n.flux("s", true);
            n.flux("k", false);
            n.flux("v", false);
            // Engines made later run earlier.
            if (killerFirst)
                n.engine("victim", "v", {"s"});
            killer = n.engine("killer", "k", {"s"});
            if (!killerFirst)
                n.engine("victim", "v", {"s"});
            destroyWhileRunning = n.fluxes["v"]; // releases the victim
            n.fluxes.erase("v");
            n.write("s", 1);
            EXPECT_EQ(runOrder.size(), killerFirst ? 1u : 2u);
            EXPECT_EQ(runOrder.back(), killer);
            EXPECT_EQ(n.value("k"), 1);
            EXPECT_EQ(n.fluxes["s"]->getNumClientEngines(), 1);
            killer = nullptr;
        });
    }
}

// Random graphs without cycles: flux j is computed from fluxes before it
// (engines made in random order). After a write of flux 0 every flux
// reads the sum of its sources, computed here in order; when every flux
// evaluates its clients, each engine the change reaches runs once.
TEST_F(Flux, RandomGraphsComputeWhatTheirSourcesSay)
{
    std::mt19937 random(37);
    for (int graph = 0; graph < 300; graph++) {
        const int n = 2 + (int)(random() % 10);
        const bool allEvaluate = graph % 2 == 0;
        SCOPED_TRACE("graph " + std::to_string(graph));
        std::vector<ztFlux *> fluxes;
        std::vector<std::vector<int>> sources((size_t)n);
        for (int j = 0; j < n; j++) {
            ztFlux *f = new ztFlux(sizeof(float), 1 + (int)(random() % 2));
            f->setMode(ZTFLUX_EVALUATE_CLIENTS, allEvaluate || random() % 3 != 0);
            f->setMode(ZTFLUX_EVALUATE_ON_READ, !allEvaluate);
            fluxes.push_back(f);
            for (int i = 0; i < j; i++)
                if (random() % 3 == 0)
                    sources[(size_t)j].push_back(i);
        }
        std::vector<int> made;
        for (int j = 1; j < n; j++)
            if (!sources[(size_t)j].empty())
                made.push_back(j);
        std::shuffle(made.begin(), made.end(), random);
        std::vector<ztEngine *> engineOf((size_t)n, nullptr);
        for (int j : made) {
            ztEngine *e = new ztEngine(ZTENG_USER_FUNCTION);
            e->setUserFunction(sumFirsts);
            int k = 0;
            for (int i : sources[(size_t)j])
                e->setSrc(k++, fluxes[(size_t)i], NULL, 0, 0, 0);
            e->setDst(fluxes[(size_t)j], NULL, 0, 0);
            engineOf[(size_t)j] = e;
        }
        // What every flux holds after flux 0 is written, and which
        // engines the change reaches.
        std::vector<float> want((size_t)n, 0.0f);
        std::vector<bool> reached((size_t)n, false);
        want[0] = 1.0f + (float)graph;
        reached[0] = true;
        for (int j = 1; j < n; j++)
            for (int i : sources[(size_t)j]) {
                want[(size_t)j] += want[(size_t)i];
                reached[(size_t)j] = reached[(size_t)j] || reached[(size_t)i];
            }
        loop.frame([&] {
            runOrder.clear();
            *(float *)fluxes[0]->getWritableData() = want[0];
            fluxes[0]->writeComplete();
            std::vector<ztEngine *> ran = runOrder;
            for (int j = 0; j < n; j++) {
                EXPECT_EQ(*(float *)fluxes[(size_t)j]->getCurData(), want[(size_t)j])
                    << "flux " << j;
                if (allEvaluate && engineOf[(size_t)j]) {
                    EXPECT_EQ(std::count(ran.begin(), ran.end(), engineOf[(size_t)j]),
                              reached[(size_t)j] ? 1 : 0)
                        << "runs of the engine of flux " << j;
                }
            }
        });
        for (ztEngine *e : engineOf)
            if (e)
                for (int k = 0; k < e->getNumSrcs(); k++)
                    e->setSrc(k, NULL, NULL, 0, 0, 0);
        for (ztFlux *f : fluxes)
            f->destroy();
        if (HasFailure())
            break;
    }
}

// Fluxes read in evaluate-on-read mode whose engines read them back: an
// integrator (pos := pos + vel) and two fluxes each computed from the
// other. A read made by a flux's own evaluation answers its last data,
// and the cycle is reported once.
struct Cycles {
    int buffers;
    ztFlux *pos, *vel, *a, *b;
    float *ten, *hundred;

    explicit Cycles(int n) : buffers(n)
    {
        pos = new ztFlux(sizeof(float), buffers);
        vel = new ztFlux(sizeof(float), buffers);
        a = new ztFlux(sizeof(float), buffers);
        b = new ztFlux(sizeof(float), buffers);
        ten = (float *)ztMemory::malloc(sizeof(float));
        hundred = (float *)ztMemory::malloc(sizeof(float));
        *ten = 10;
        *hundred = 100;
        link(pos, pos, vel);
        link(a, b, ten);     // a := b + 10
        link(b, a, hundred); // b := a + 100
        float v[] = {5, 1, 1, 2};
        ztFlux *all[] = {pos, vel, a, b};
        for (int i = 0; i < 4; i++) {
            all[i]->initData(&v[i]);
            all[i]->setMode(ZTFLUX_EVALUATE_ON_READ, 1);
        }
    }
    static void link(ztFlux *dst, void *s0, void *s1)
    {
        ztEngine *e = new ztEngine(ZTENG_SUM);
        e->setSrc(0, s0, NULL, 0, 0, 1);
        e->setSrc(1, s1, NULL, 0, 0, 1);
        e->setDst(dst, NULL, 0, 1);
    }
    static void unlink(ztFlux *f)
    {
        ztEngine *e = f->getSrcEngine(0);
        e->setSrc(0, NULL, NULL, 0, 0, 0);
        e->setSrc(1, NULL, NULL, 0, 0, 0);
    }
    ~Cycles()
    {
        for (ztFlux *f : {pos, a, b})
            unlink(f);
        for (ztFlux *f : {pos, vel, a, b})
            f->destroy(); // each releases its engine
        ztMemory::free(ten);
        ztMemory::free(hundred);
    }
    static float read(ztFlux *f) { return *(float *)f->getCurData(); }
    static void write(ztFlux *f, float v)
    {
        *(float *)f->getWritableData() = v;
        f->writeComplete();
    }

    // Frames of reads and evaluations with the values each must give.
    void run(zttest::FrameLoop &loop)
    {
        zttest::NotifyCapture capture(ZT_NFY_WARN);
        // The integrator: once per change of its velocity, however often
        // it is read; on evaluate at once.
        loop.frame([&] {
            EXPECT_EQ(read(pos), 5) << "nothing changed yet";
            write(vel, 2);
            EXPECT_EQ(read(pos), 7);
            EXPECT_EQ(read(pos), 7);
        });
        loop.frame([&] {
            write(vel, 3);
            EXPECT_EQ(read(pos), 10);
            // Evaluated again in the same frame: with one buffer the copy
            // being rewritten holds the last data; with several, the last
            // frame's copy stays readable while this frame's is rewritten.
            pos->evaluate(-1);
            EXPECT_EQ(read(pos), buffers == 1 ? 13 : 10);
        });
        // The pair: each read of a stale one evaluates it once, from the
        // other's data (brought up to date first when stale too).
        loop.frame([&] {
            a->srcChanged(); // marks both stale
            EXPECT_EQ(read(a), 111) << "b := 1 + 100 first, then a := 101 + 10";
            EXPECT_EQ(read(b), 211);
            EXPECT_EQ(read(a), 221);
            b->evaluate(-1);
            EXPECT_EQ(read(b), 321);
        });
        size_t warned = 0;
        for (const zttest::Message &m : capture.messages())
            warned += m.text.find("is read by its own evaluation") != std::string::npos;
        EXPECT_EQ(warned, 2u) << "one warning for each cycle";
        EXPECT_EQ(capture.count(ZT_NFY_WARN), 2u);
    }
};

TEST_F(Flux, EvaluateOnReadCyclesEndWithTheLastData)
{
    for (int buffers : {1, 3}) {
        SCOPED_TRACE(buffers);
        // A cycle that recursed without end would end a child with a stack
        // overflow: tried there first, then here where failures are told.
        ASSERT_EXIT(
            {
                Cycles c(buffers);
                c.run(loop);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        Cycles c(buffers);
        c.run(loop);
    }
}

// ---- objects placed in flux buffers ----

int placedDestroyed = 0;

class Placed : public ztObject {
public:
    int value = 42;
    ~Placed() override { placedDestroyed++; }
};

int makePlaced(ztFluxMemory *buffer)
{
    if (buffer == NULL)
        return (int)sizeof(Placed);
    new (buffer) Placed;
    return 0;
}

TEST_F(Flux, ObjectsPlacedInBuffersBelongToTheFlux)
{
    placedDestroyed = 0;
    ztFlux *f = new ztFlux(makePlaced, 2);
    EXPECT_EQ(f->getInitFunc(), makePlaced);
    EXPECT_EQ(f->getDataSize(), sizeof(Placed));
    Placed *p = (Placed *)f->getCurData();
    EXPECT_EQ(p->value, 42);
    EXPECT_TRUE(p->isFluxed());
    EXPECT_EQ(ztMemory::getMemory(p), p);
    EXPECT_EQ(ztFlux::getFlux(p), f);

    // Counting a placed object counts its flux.
    p->ref();
    EXPECT_EQ(f->getRef(), 1);
    EXPECT_EQ(ztMemory::getRef(p), 1);
    p->unref();
    EXPECT_EQ(f->getRef(), 0);

    // Its user data is released with it.
    ztList *data = new ztList(4, 1);
    p->setUserData(data);
    EXPECT_EQ(data->getRef(), 1);
    data->ref();

    // A buffer added later is made by the same function.
    int other = (int)getpid() + 200000;
    for (int n = 1; n <= 2; n++) {
        ztFlux::setFrame(n);
        f->getWritableData();
        f->writeComplete();
    }
    ztFlux::shiftFrameByPID(other, 1);
    ztFlux::shiftFrameByPID(other, 2);
    ztFlux::setFrame(3);
    {
        zttest::NotifyCapture quiet;
        Placed *q = (Placed *)f->getWritableData();
        EXPECT_EQ(f->getNumBuffers(ZTFLUX_NUM_BUFFERS_ACTUAL), 3);
        EXPECT_EQ(q->value, 42);
        EXPECT_EQ(ztFlux::getFlux(q), f);
    }

    EXPECT_EQ(f->checkDelete(), 1) << "count 0: destroyed";
    EXPECT_EQ(placedDestroyed, 3);
    EXPECT_EQ(data->getRef(), 1) << "the user data's reference was released";
    data->unrefDelete();
}

TEST_F(Flux, DataThatIsNoFluxBufferPassesThrough)
{
    int plain[16] = {0};
    void *block = ztMemory::malloc(64);
    EXPECT_EQ(ztFlux::getFlux(plain + 8), nullptr);
    EXPECT_EQ(ztFlux::getFlux(block), nullptr);
    EXPECT_EQ(ztFlux::getFlux(NULL), nullptr);
    EXPECT_EQ(ztFlux::getCurData(plain), (void *)plain);
    EXPECT_EQ(ztFlux::getWritableData(block), block);
    ztFlux::writeComplete(block);
    ztMemory::free(block);

    ztFlux *f = new ztFlux(sizeof(int), 1);
    void *d = f->getBufferData(0);
    int *w = (int *)ztFlux::getWritableData(d);
    *w = 3;
    ztFlux::writeComplete(d);
    EXPECT_EQ(*(int *)ztFlux::getCurData(d), 3);
    f->destroy();
}

// ---- the rest of the object ----

TEST_F(Flux, ModesMasksDataFunctionsAndObjectOperations)
{
    zttest::NotifyCapture capture;
    ztFlux *f = new ztFlux(sizeof(int), 3);
    f->setMode(4, 1);
    EXPECT_TRUE(capture.has("ztFlux::setMode() Unrecognized mode 4\n"));
    EXPECT_EQ(f->getMode(-1), -1);

    int seven = 7;
    f->initData(&seven);
    int sum = 0;
    f->callDataFunc([](void *d, void *u) { *(int *)u += *(int *)d; }, &sum);
    EXPECT_EQ(sum, 21);

    ztFlux *g = new ztFlux(sizeof(int), 1);
    capture.clear();
    EXPECT_EQ(f->copy(g), 0);
    EXPECT_TRUE(capture.has("ztFlux::copy() not implemented."));
    EXPECT_EQ(f->compare(f), 0);
    EXPECT_EQ(f->compare(g), f < g ? -1 : 1);
    std::string out = zttest::printed([f](FILE *file) { EXPECT_EQ(f->print(0, 0, "> ", file), 1); });
    char line[64];
    snprintf(line, sizeof line, "> ztFlux: %p\n", (void *)f);
    EXPECT_EQ(out, line);
    f->destroy();
    g->destroy();
}

TEST_F(Flux, TheSharedRecordSurvivesAnArenaMove)
{
    unsigned int g = ztFlux::getNamedSyncGroup("kept");
    ztFlux::enableSyncGroup(g);
    ztFlux::setDefaultNumBuffers(2);
    ztFlux::setFrame(9);
    ztFlux *f = new ztFlux(sizeof(int), 2);
    f->setSyncGroup(g);
    put(f, 4);
    ASSERT_EQ(ztInitArenas(), 0);
    EXPECT_EQ(ztFlux::getNamedSyncGroup("kept"), g);
    EXPECT_EQ(ztFlux::getEnableSyncGroup(g), 1);
    EXPECT_EQ(ztFlux::getDefaultNumBuffers(), 2);
    ztFlux::syncGroupReady(g);
    ztFlux::syncComplete();
    EXPECT_EQ(cur(f), 4) << "the pending write moved with the group";
    f->destroy();
}

TEST_F(Flux, FlatInterfaceChecksItsObject)
{
    zttest::NotifyCapture capture;
    EXPECT_EQ(ztGetFluxCurData(NULL), nullptr);
    EXPECT_TRUE(capture.has("ztGetFluxCurData() NULL ztFlux*."));
    EXPECT_EQ(ztGetFluxMode(NULL, 0), -1);
    EXPECT_EQ(ztGetFluxNumBuffers(NULL, 1), -1);
    EXPECT_EQ(ztGetFluxNumSrcEngines(NULL), -1);
    EXPECT_EQ(ztGetFluxNumClientEngines(NULL), -1);
    EXPECT_EQ(ztGetFluxMemoryFlux(NULL), nullptr);
    EXPECT_TRUE(capture.has("ztGetFluxMemoryFlux() NULL ztFluxMemory*."));

    ztFlux *f = ztNewFlux(sizeof(int), 1, NULL);
    EXPECT_TRUE(f->isOfType(ztGetFluxClassType()));
    int *w = (int *)ztGetFluxWritableData(f);
    *w = 12;
    ztFluxWriteComplete(f);
    EXPECT_EQ(*(int *)ztGetFluxCurData(f), 12);
    EXPECT_EQ(ztGetFluxMemoryFlux(ztGetFluxMemory(w)), f);
    EXPECT_EQ(ztGetFlux(w), f);
    ztFluxFrame(3);
    EXPECT_EQ(ztGetFluxFrame(), 3);
    f->destroy();
}

} // namespace
