// Deferred deletion: the requests and the records they leave, the life of
// a deleted object across frames, a group's release of its subgraph, and
// asynchronous deletion.
#include "zt/delete/frames.h"

#include <ztChannel.h>
#include <ztList.h>

#include "support/child.h"

#include <stdlib.h>

using zttest::frame;
using zttest::held;
using zttest::Leaf;
using zttest::Lines;
using zttest::NotifyCapture;

namespace {

int staticWord;

// The objects of the application buffer's delete records, in order.
std::vector<ztMemory *> records()
{
    std::vector<ztMemory *> out;
    for (int i = 0; i < _ztAppBuffer->deleteList.count; i++)
        out.push_back(_ztAppBuffer->deleteList[i].object);
    return out;
}

bool freeNodeId(int id) { return _ztFreeNodeIdList.search(id) >= 0; }

} // namespace

TEST(Deletion, RequestsAndTheirRecords)
{
    zttest::configure();
    NotifyCapture cap(ZT_NFY_WARN);
    int local = 0;
    EXPECT_EQ(ztDelete(NULL), 0);
    EXPECT_EQ(ztUnrefDelete(NULL), 0);
    EXPECT_EQ(ztDelete(&local), -1);
    EXPECT_EQ(ztUnrefDelete(&local), 0);

    // Referenced: nothing happens. Unreferenced: one record, made once
    // however often it is asked for, with the frame and every pipe.
    ztGroup *parent = ztNewGroup();
    Leaf *leaf = new Leaf;
    parent->nb_addChild(leaf);
    EXPECT_EQ(ztDelete(leaf), 0);
    EXPECT_EQ(records(), std::vector<ztMemory *>{});
    ztGetPipe(0)->zt_setFrameCount(7);
    EXPECT_EQ(ztDelete(parent), 1);
    EXPECT_EQ(ztDelete(parent), 1);
    EXPECT_EQ(parent->checkDelete(), 1);
    ASSERT_EQ(records(), (std::vector<ztMemory *>{parent, leaf}));
    EXPECT_EQ(_ztAppBuffer->deleteList[0].frame, 7);
    EXPECT_EQ(_ztAppBuffer->deleteList[0].pipeMask, -1);
    EXPECT_TRUE(held(parent, parent->zt_getztId())) << "alive until its frame has been drawn";
    EXPECT_EQ(parent->flags & ztNode::NEEDS_UPDATE, 0u);

    // unrefDelete: the last reference hands the object over, an earlier
    // one only goes.
    Leaf *one = new Leaf, *two = new Leaf;
    one->ref();
    two->ref();
    two->ref();
    EXPECT_EQ(ztUnrefDelete(one), 1);
    EXPECT_EQ(ztUnrefDelete(two), 0);
    EXPECT_EQ(two->getRef(), 1);
    EXPECT_EQ(records().back(), one);
    EXPECT_TRUE(held(one, one->zt_getztId()));

    // A block of libqv on the heap goes before the call returns; so does a
    // user buffer, through its destructor.
    ztList *list = new ztList(4, 1);
    EXPECT_EQ(ztDelete(list), 1);
    EXPECT_EQ(ztMemory::getMemory(list), nullptr);
    ztBuffer *user = ztNewBuffer();
    ASSERT_EQ(_ztAppBuffer->registeredBuffers.count, 1);
    ztSelectBuffer(user);
    EXPECT_EQ(ztDelete(user), 1);
    EXPECT_EQ(_ztAppBuffer->registeredBuffers.count, 0);
    EXPECT_EQ(ztGetCurBuffer(), _ztAppBuffer);
    EXPECT_EQ(cap.lines(), Lines{});

    // The application buffer and the pipe live as long as the process.
    EXPECT_EQ(ztDelete(_ztAppBuffer), 0);
    EXPECT_EQ(ztUnrefDelete(_ztAppBuffer), 0);
    EXPECT_EQ(cap.lines(), Lines(2, "2/1 ztBuffer::zt_deleteMem() Cannot delete the APP buffer."));
    EXPECT_EQ(ztDelete(ztGetPipe(0)), 0);
    EXPECT_NE(ztMemory::getMemory(ztGetPipe(0)), nullptr);
}

// ZTMEMDEBUG, read at the first pointer that is no block, makes the
// requests warn.
TEST(Deletion, MemoryDebugging)
{
    zttest::configure();
    int local = 0;
    EXPECT_EQ(zttest::childOutcome([&] {
                  NotifyCapture cap(ZT_NFY_WARN);
                  zttest::setEnv("ZTMEMDEBUG", NULL);
                  EXPECT_EQ(ztDelete(&local), -1);
                  zttest::setEnv("ZTMEMDEBUG", "1");
                  EXPECT_EQ(ztDelete(&local), -1);
                  EXPECT_EQ(cap.lines(), Lines{});
              }),
              "");
    zttest::setEnv("ZTMEMDEBUG", "");
    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztDelete(&local), -1);
    EXPECT_EQ(ztUnrefDelete(&local), 0);
    EXPECT_EQ(cap.lines(), (Lines{"2/1 ztBuffer::checkDelete() " + zttest::ptr(&local) +
                                      " is not a ztMemory*.",
                                  "2/1 ztBuffer::unrefDelete() " + zttest::ptr(&local) +
                                      " is not a ztMemory*."}));
}

// Deleted in a frame that creates nothing, a node lives through the next
// two frames and goes in the database stage of the third; its id is free
// then and only then.
TEST(Deletion, TheRecordAgesThroughThreeFrames)
{
    zttest::configure();
    Leaf *node = new Leaf;
    const int id = node->zt_getztId();
    frame();
    const int f = frame([&] { EXPECT_EQ(ztDelete(node), 1); });
    EXPECT_TRUE(held(node, id));
    EXPECT_EQ(_ztAppBuffer->deleteList[0].pipeMask, 1);
    EXPECT_EQ(frame(), f + 1);
    EXPECT_TRUE(held(node, id));
    EXPECT_FALSE(freeNodeId(id));
    frame();
    EXPECT_TRUE(held(node, id));
    EXPECT_EQ(_ztAppBuffer->deleteList[0].pipeMask, 0);
    frame();
    EXPECT_EQ(_ztIdLookup(_ztAppBuffer, id), nullptr);
    EXPECT_TRUE(freeNodeId(id));
    EXPECT_EQ(records(), std::vector<ztMemory *>{});
    EXPECT_EQ((new Leaf)->zt_getztId(), id);
}

// A deletion followed by a creation goes at the next preparation pass,
// when the object exists nowhere else; one that other buffers copy waits
// for the database stage.
TEST(Deletion, TheNextPreparationTakesUncopiedObjects)
{
    zttest::configure();
    Leaf *node = new Leaf, *copied = new Leaf;
    const int id = node->zt_getztId();
    copied->flags |= ztNode::BUFFER_CLONED;
    frame([&] {
        ztDelete(node);
        ztDelete(copied);
        new Leaf;
    });
    EXPECT_TRUE(held(node, id));
    _ztAppBuffer->zt_prepareNewUpdatables(0);
    EXPECT_TRUE(freeNodeId(id));
    EXPECT_EQ(records(), std::vector<ztMemory *>{copied});
    // A node made and deleted between two passes goes before its own
    // preparation would reach it.
    Leaf *brief = new Leaf;
    ztDelete(brief);
    _ztAppBuffer->zt_prepareNewUpdatables(0);
    EXPECT_EQ(records(), std::vector<ztMemory *>{copied});
}

// A group releases its children in order; those referenced elsewhere stay
// (a shared child), the others go with it, whatever the depth.
TEST(Deletion, AGroupTakesItsSubgraph)
{
    zttest::configure();
    ztGroup *top = new ztGroup, *other = new ztGroup, *mid = new ztGroup;
    Leaf *shared = new Leaf, *own = new Leaf, *twice = new Leaf;
    top->nb_addChild(mid);
    top->nb_addChild(shared);
    top->nb_addChild(twice);
    top->nb_addChild(twice);
    other->nb_addChild(shared);
    mid->nb_addChild(own);
    mid->nb_addChild(top); // a cycle
    ztGroup *cycleTop = top;
    EXPECT_EQ(ztDelete(top), 0) << "held by mid";
    mid->nb_removeChild(cycleTop);
    EXPECT_EQ(ztDelete(top), 1);
    EXPECT_EQ(records(), (std::vector<ztMemory *>{top, mid, own, twice}));
    EXPECT_EQ(top->nb_getNumChildren(), 0);
    EXPECT_EQ(shared->nb_getNumParents(), 1);
    EXPECT_EQ(shared->getRef(), 1);
    EXPECT_EQ(twice->getRef(), 0);
    for (int i = 0; i < 4; i++)
        frame();
    EXPECT_EQ(records(), std::vector<ztMemory *>{});
    EXPECT_TRUE(held(shared, shared->zt_getztId()));

    // A chain too deep for a recursion under the sanitizers.
    const int depth = 50000;
    ztGroup *root = new ztGroup;
    ztGroup *g = root;
    for (int i = 1; i < depth; i++) {
        ztGroup *below = new ztGroup;
        g->nb_addChild(below);
        g = below;
    }
    const int freeBefore = _ztFreeNodeIdList.count;
    EXPECT_EQ(ztDelete(root), 1);
    EXPECT_EQ(_ztAppBuffer->deleteList.count, depth);
    for (int i = 0; i < 4; i++)
        frame();
    EXPECT_EQ(_ztFreeNodeIdList.count, freeBefore + depth);
}

// A group destroyed with children (added after its deletion) gives them
// up; a queued object referenced again lives on; one destroyed meanwhile
// leaves nothing behind for the database stage.
TEST(Deletion, ObjectsTakenAgainOrDestroyedMeanwhile)
{
    zttest::configure();
    ztGroup *g = new ztGroup, *keeper = new ztGroup;
    Leaf *late = new Leaf, *again = new Leaf, *gone = new Leaf;
    frame();
    ztDelete(g);
    g->nb_addChild(late);
    for (int i = 0; i < 4; i++)
        frame();
    EXPECT_EQ(late->nb_getNumParents(), 0);
    EXPECT_EQ(records(), std::vector<ztMemory *>{late});

    ztDelete(again);
    keeper->nb_addChild(again);
    for (int i = 0; i < 4; i++)
        frame();
    EXPECT_TRUE(held(again, again->zt_getztId()));
    EXPECT_FALSE(again->zt_isDeletionQueued());
    keeper->nb_removeChild(again);
    EXPECT_EQ(ztDelete(again), 1);
    EXPECT_EQ(records().back(), again);

    ztDelete(gone);
    _ztAppBuffer->zt_destroyUpdatable(gone, 1);
    EXPECT_EQ(records().back(), nullptr);
    for (int i = 0; i < 4; i++)
        frame();
    EXPECT_EQ(records(), std::vector<ztMemory *>{});
}

// A channel keeps the plain deletion: unreferenced, it goes at once and
// its id is free again; the LOD state it held goes through deferred
// deletion.
TEST(Deletion, ChannelsGoAtOnceTheirLODStatesAndStatisticsLater)
{
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    frame();
    const int id = ztGetId(chan);
    ASSERT_GE(id, 0);
    // The channel's own LOD state, made just after it.
    ztUpdatable *state = _ztIdLookup(_ztAppBuffer, id + 1);
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(state->isExactType(ztGetLODStateClassType()));
    EXPECT_EQ(ztDelete(state), 0) << "held by the channel";
    ztFrameStats *stats = ztGetChanFStats(chan);
    ztMemory::ref(chan);
    EXPECT_EQ(ztDelete(chan), 0);
    EXPECT_EQ(ztUnrefDelete(chan), 1);
    EXPECT_EQ(ztMemory::getMemory(chan), nullptr);
    EXPECT_EQ(_ztIdLookup(_ztAppBuffer, id), nullptr);
    EXPECT_GE(_ztFreeMiscIdList.search(id), 0);
    EXPECT_EQ(ztGetPipe(0)->nb_getNumChans(), 0);
    // Its LOD state and its frame statistics wait for the database stage.
    EXPECT_EQ(records(), (std::vector<ztMemory *>{state, stats}));
    for (int i = 0; i < 4; i++)
        frame();
    EXPECT_EQ(records(), std::vector<ztMemory *>{});
}

TEST(Deletion, Asynchronous)
{
    zttest::configure();
    {
        NotifyCapture cap(ZT_NFY_DEBUG);
        int *loose = (int *)malloc(sizeof(int));
        EXPECT_EQ(ztAsyncDelete(NULL), -1);
        EXPECT_EQ(ztAsyncDelete(loose), -1);
        EXPECT_EQ(ztAsyncDelete(&staticWord), -1);
        EXPECT_EQ(cap.linesWith({"ztAsyncDelete"}),
                  (Lines{"5/1 ztAsyncDelete() NULL pointer.",
                         "5/1 ztAsyncDelete() " + zttest::ptr(loose) + " Unknown type."}));
        free(loose);
    }

    // Held twice, the node waits; the first database stage after its
    // release hands it over, and its record then ages.
    Leaf *node = new Leaf, *both = new Leaf;
    ztGroup *root = new ztGroup;
    frame();
    node->ref();
    node->ref();
    EXPECT_EQ(ztAsyncDelete(node), 1);
    frame();
    frame();
    EXPECT_EQ(zt::runtime.deleteList->count, 1);
    node->unref();
    frame();
    EXPECT_EQ(zt::runtime.deleteList->count, 1);
    node->unref();
    const int f = frame();
    EXPECT_EQ(zt::runtime.deleteList->count, 0);
    ASSERT_EQ(records(), std::vector<ztMemory *>{node});
    EXPECT_EQ(_ztAppBuffer->deleteList[0].frame, f);

    // Asked both ways, an object is recorded once; an object destroyed
    // before the stage leaves nothing to hand over.
    ztAsyncDelete(both);
    ztDelete(both);
    ztAsyncDelete(root);
    _ztAppBuffer->zt_destroyUpdatable(root, 1);
    ztList *list = new ztList(4, 1);
    ztAsyncDelete(list);
    frame();
    EXPECT_EQ(records(), (std::vector<ztMemory *>{node, both}));
    EXPECT_EQ(ztMemory::getMemory(list), nullptr);
    EXPECT_EQ(zt::runtime.deleteList->count, 0);
    for (int i = 0; i < 4; i++)
        frame();
    EXPECT_EQ(records(), std::vector<ztMemory *>{});
}
