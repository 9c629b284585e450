// Deferred deletion: the requests and the records they leave, the life of
// a deleted object across frames, a group's release of its subgraph (as
// removing each child in turn would leave things, at a cost that follows
// the nodes however wide the groups), and asynchronous deletion.
#include "zt/delete/frames.h"

#include <ztChannel.h>
#include <ztList.h>
#include <ztSequence.h>

#include "support/child.h"
#include "support/cost.h"

#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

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

namespace {

// A graph built from a seed, alike every time: a group or a sequence `top`
// over random entries of ten leaves and a group holding leaf 0 (node 10),
// some entries twice, and a keeper holding some of the same. Leaf 1 is
// listed widely and leaf 2 often held 20 times by the keeper, so that
// their parent lists are long; leaves 8 and 9 are in no buffer. A sequence gets times of its own, and entries without times.
struct Graph {
    ztGroup *top, *keeper;
    std::vector<ztNode *> nodes;

    Graph(unsigned seed, bool sequence)
    {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
        for (int i = 0; i < 10; i++)
            nodes.push_back(new Leaf);
        ztGroup *sub = new ztGroup;
        sub->nb_addChild(nodes[0]);
        nodes.push_back(sub);
        top = sequence ? new ztSequence : new ztGroup;
        keeper = new ztGroup;
        auto any = [&] { return nodes[(size_t)(pick(3) == 0 ? 1 : pick(11))]; };
        for (int j = pick(2) * 20; j > 0; j--)
            keeper->nb_addChild(nodes[2]);
        const int entries = 1 + pick(40);
        for (int k = 0; k < entries; k++) {
            if (sequence && pick(5) == 0)
                top->nb_setChild(top->nb_getNumChildren(), any());
            else
                top->nb_addChild(any());
            for (int j = pick(3); j > 0; j--)
                keeper->nb_addChild(any());
        }
        if (sequence)
            for (int j = pick(6); j > 0; j--)
                static_cast<ztSequence *>(top)->nb_setTime(pick(entries + 4), 0.25 * j);
        for (ztNode *n : nodes)
            n->flags |= ztNode::NEEDS_UPDATE;
        setHeld(false);
    }

    void setHeld(bool held)
    {
        for (size_t i : {8, 9})
            _ztAppBuffer->zt_setId(nodes[i]->zt_getztId(), held ? nodes[i] : NULL);
    }

    std::string name(const void *obj) const
    {
        if (obj == top)
            return "top";
        if (obj == keeper)
            return "keeper";
        for (size_t i = 0; i < nodes.size(); i++)
            if (obj == nodes[i])
                return "n" + std::to_string(i);
        return "?";
    }

    std::string nameOfId(int id) const
    {
        if (id == top->zt_getztId())
            return "top";
        if (id == keeper->zt_getztId())
            return "keeper";
        for (size_t i = 0; i < nodes.size(); i++)
            if (id == nodes[i]->zt_getztId())
                return "n" + std::to_string(i);
        return "?";
    }

    // Everything the release may change, by name: the lists of top and
    // every node, references, the update bit and the queue.
    std::vector<std::string> state() const
    {
        std::vector<std::string> out;
        std::string line = "top:";
        for (int i = 0; i < top->nb_getNumChildren(); i++)
            line += " " + nameOfId(top->children.getId(i));
        out.push_back(line);
        if (ztIsOfType(top, ztSequence::getClassType())) {
            line = "times:";
            const ztSequence *seq = static_cast<const ztSequence *>(top);
            for (int i = 0; i < seq->times.count; i++)
                line += " " + std::to_string(seq->times.elements[i]);
            out.push_back(line);
        }
        for (size_t i = 0; i < nodes.size(); i++) {
            const ztNode *n = nodes[i];
            line = "n" + std::to_string(i) + " ref " + std::to_string(n->getRef()) +
                   (n->flags & ztNode::NEEDS_UPDATE ? " updates" : "") +
                   (n->zt_isDeletionQueued() ? " queued" : "") + ", parents:";
            for (int k = 0; k < n->nb_getNumParents(); k++)
                line += " " + nameOfId(n->parents.getId(k));
            out.push_back(line);
        }
        return out;
    }

    // The names of the delete records from `from` on.
    std::vector<std::string> recordsFrom(int from) const
    {
        std::vector<std::string> out;
        for (int i = from; i < _ztAppBuffer->deleteList.count; i++)
            out.push_back(name(_ztAppBuffer->deleteList[i].object));
        return out;
    }
};

// What the release stands for: each child that resolves, first to last,
// removed by its group's own nb_removeChild and asked to delete itself.
void releaseOneByOne(ztGroup *g)
{
    for (int i = 0; i < g->nb_getNumChildren();) {
        ztNode *child = g->zt_child(i);
        if (child == NULL) {
            i++;
            continue;
        }
        if (child->nb_getNumParents() == 1 && child->getRef() <= 1)
            child->flags &= ~ztNode::NEEDS_UPDATE;
        ASSERT_EQ(g->nb_removeChild(child), 1);
        child->checkDelete();
    }
}

} // namespace

// A deletion leaves what removing the children one at a time, in order,
// leaves: the entries no buffer holds in order, a sequence's times, the
// parent lists of shared children in order (long ones too), references,
// update bits and the delete records in order.
TEST(Deletion, AReleaseIsTheChildrenRemovedInTurn)
{
    zttest::configure();
    for (unsigned seed = 1; seed <= 150; seed++)
        for (bool sequence : {false, true}) {
            Graph released(seed, sequence), removed(seed, sequence);
            const int before = _ztAppBuffer->deleteList.count;
            ASSERT_EQ(ztDelete(released.top), 1);
            std::vector<std::string> records = released.recordsFrom(before);
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records.front(), "top");
            records.erase(records.begin());
            const int middle = _ztAppBuffer->deleteList.count;
            releaseOneByOne(removed.top);
            EXPECT_EQ(released.state(), removed.state())
                << "seed " << seed << (sequence ? ", a sequence" : ", a group");
            EXPECT_EQ(records, removed.recordsFrom(middle))
                << "seed " << seed << (sequence ? ", a sequence" : ", a group");
            released.setHeld(true);
            removed.setHeld(true);
        }
    for (int i = 0; i < 4; i++)
        frame();
}

namespace {

// The list entries that work() on a graph build() makes looks at or
// moves, the frames that destroy what is deleted included; building not
// counted.
unsigned long long listCost(const std::function<ztGroup *()> &build,
                            const std::function<void(ztGroup *)> &work)
{
    ztGroup *root = build();
    frame();
    const unsigned long long before = zttest::listWork();
    work(root);
    if (root->getRef() == 0)
        ztDelete(root);
    for (int i = 0; i < 3; i++)
        frame();
    return zttest::listWork() - before;
}

// n groups under blocks of 16 (under the root); each block's groups share
// one leaf, or every group in the graph shares the same one.
ztGroup *sharingLeaves(int n, bool oneLeaf)
{
    ztGroup *root = new ztGroup, *block = NULL;
    Leaf *leaf = new Leaf;
    for (int k = 0; k < n; k++) {
        if (k % 16 == 0) {
            block = new ztGroup;
            root->nb_addChild(block);
            if (!oneLeaf && k > 0)
                leaf = new Leaf;
        }
        ztGroup *g = new ztGroup;
        g->nb_addChild(leaf);
        block->nb_addChild(g);
    }
    return root;
}

// n leaves under the root, or under blocks of 16 under it.
ztGroup *leaves(int n, bool wide)
{
    ztGroup *root = new ztGroup, *block = root;
    for (int k = 0; k < n; k++) {
        if (!wide && k % 16 == 0) {
            block = new ztGroup;
            root->nb_addChild(block);
        }
        block->nb_addChild(new Leaf);
    }
    return root;
}

// Every child of g removed from the back by ztRemoveChild, and deleted;
// the root's children first (blocks of 16), when `blocks`.
void emptyFromTheBack(ztGroup *g, bool blocks)
{
    for (int left = ztGetNumChildren(g); left > 0; left--) {
        ztNode *child = ztGetChild(g, left - 1);
        if (blocks)
            emptyFromTheBack((ztGroup *)child, false);
        ztRemoveChild(g, child);
        ztDelete(child);
    }
}

} // namespace

// Taking apart a group of n children looks at or moves as many list
// entries as taking apart the same nodes in blocks of 16 does, within a
// generous factor (taken one at a time from the front of the list, each
// cost the entries after it, and found from the front, the entries before
// it: a quadratic cost, thousands of times that of the blocks at this
// size): deleting it, deleting groups that all share one leaf (whose
// parent list is n long), and removing the children from the back of the
// list, or one sharing group after another from the back.
TEST(Deletion, WideGroupsCostWhatBlocksOfTheSameNodesDo)
{
    zttest::configure();
    const int n = 40000;
    struct Case {
        const char *name;
        std::function<ztGroup *(bool wide)> build;
        std::function<void(ztGroup *, bool wide)> work;
    } const cases[] = {
        {"deleting a group of n leaves", [&](bool wide) { return leaves(n, wide); },
         [](ztGroup *root, bool) { ztDelete(root); }},
        {"deleting n groups sharing a leaf", [&](bool wide) { return sharingLeaves(n, wide); },
         [](ztGroup *root, bool) { ztDelete(root); }},
        {"removing n leaves from the back", [&](bool wide) { return leaves(n, wide); },
         [](ztGroup *root, bool wide) { emptyFromTheBack(root, !wide); }},
        {"removing n groups sharing a leaf from the back",
         [&](bool wide) { return sharingLeaves(n, wide); },
         [](ztGroup *root, bool) { emptyFromTheBack(root, true); }},
    };
    for (const Case &c : cases) {
        unsigned long long cost[2];
        for (bool wide : {false, true})
            cost[wide] = listCost([&] { return c.build(wide); }, [&](ztGroup *r) { c.work(r, wide); });
        EXPECT_LE(cost[1], 5 * cost[0])
            << c.name << ": " << cost[1] << " entries, in blocks of 16 " << cost[0];
    }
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
