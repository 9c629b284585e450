// Update lists and update queues, driven directly: no buffer has client
// buffers in one process, so the tests make buffers with clients.
#include "zt/runtime/updatables.h"

#include <zt.h>
#include <ztUpdateList.h>
#include <ztUpdateQueue.h>

#include "support/child.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

using zttest::NotifyCapture;
using zttest::Thing;

namespace {

typedef std::vector<std::pair<int, int>> Pairs;

Pairs records(const _ztUpdateList &list)
{
    Pairs out;
    for (int i = 0; i < list.getNumRecords(); i++)
        out.push_back({list.getRecord(i).id, list.getRecord(i).code});
    return out;
}

// An updatable that logs the updates applied to it.
class Logged : public Thing {
public:
    explicit Logged(ztBuffer *buffer) : Thing(buffer) {}
    static Logged *make(ztBuffer *buffer) { return new ((void *)NULL) Logged(buffer); }
    void zt_applyUpdate(const ztUpdatable *src, int code) override
    {
        applied.push_back({src->zt_getztId(), code});
    }
    Pairs applied;
};

int chainLength(const ztUpdateQueue *q)
{
    int n = 0;
    for (const ztUpdateQueue::Chain *link = q->head; link; link = link->next)
        n++;
    return n;
}

int readyLength(const ztUpdateQueue *q)
{
    int n = 0;
    for (const ztUpdateQueue::Chain *link = q->ready; link; link = link->next)
        n++;
    return n;
}

} // namespace

TEST(UpdateList, OneRecordPerPairAndFrame)
{
    _ztUpdateList list;
    EXPECT_EQ(list.getNumBuckets(), 577);
    EXPECT_EQ(_ztUpdateList(1021).getNumBuckets(), 1021);
    EXPECT_EQ(list.append(5, 44), 1);
    EXPECT_EQ(list.append(5, 44), 0);
    EXPECT_EQ(list.append(5, 73), 1);
    EXPECT_EQ(list.append(6, 44), 1);
    EXPECT_EQ(records(list), (Pairs{{5, 44}, {5, 73}, {6, 44}}));
    const _ztUpdateList::Record *first = &list.getRecord(0);

    // A reset list takes the pair again, in the record it had.
    list.addNew(0, NULL);
    EXPECT_EQ(list.addDelete(17), 17);
    list.nb_reset();
    EXPECT_EQ(list.getNumRecords(), 0);
    EXPECT_EQ(list.newObjects.count, 0);
    EXPECT_EQ(list.deletedIds.count, 0);
    EXPECT_EQ(list.append(5, 44), 1);
    EXPECT_EQ(&list.getRecord(0), first);

    // Keys of ids from 2^23 on leave int, and ids 2^24 apart share one:
    // the pairs are still told apart.
    EXPECT_EQ(list.append(1 << 23, 255), 1);
    EXPECT_EQ(list.append((1 << 24) | 5, 44), 1);
    EXPECT_EQ(list.append((1 << 24) | 5, 44), 0);
    EXPECT_EQ(list.append(0x7fffffff, 1), 1);
    EXPECT_EQ(records(list),
              (Pairs{{5, 44}, {1 << 23, 255}, {(1 << 24) | 5, 44}, {0x7fffffff, 1}}));
}

TEST(UpdateList, MergeAndSummary)
{
    _ztUpdateList a, b;
    Thing *obj = reinterpret_cast<Thing *>(&a);
    a.append(1, 10);
    a.addDelete(3);
    b.append(2, 20);
    b.append(1, 10);
    b.append(1, 11);
    b.addNew(2, obj);
    b.addDelete(4);
    a.nb_merge(&b);
    EXPECT_EQ(records(a), (Pairs{{1, 10}, {2, 20}, {1, 11}}));
    ASSERT_EQ(a.newObjects.count, 2);
    EXPECT_EQ(a.newObjects[0], (ztUpdatable *)(intptr_t)2);
    EXPECT_EQ(a.newObjects[1], obj);
    EXPECT_EQ(a.deletedIds.count, 2);
    EXPECT_EQ(a.deletedIds[1], 4);

    NotifyCapture capture;
    a.print();
    ASSERT_EQ(capture.messages().size(), 4u);
    EXPECT_EQ(capture.messages()[0].text, "Update List Summary:\n");
    EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_DEBUG);
    EXPECT_EQ(capture.messages()[1].text, "\tNew = 2\n");
    EXPECT_EQ(capture.messages()[2].text, "\tDelete = 2\n");
    EXPECT_EQ(capture.messages()[3].text, "\tUpdate = 3\n");
}

TEST(UpdateQueue, ListsReachTheirClients)
{
    ztBuffer *app = zttest::configure();
    EXPECT_EQ(ztGetUpdateQueueClassType(), nullptr) << "registered only when asked for";
    ztUpdateQueue *q = ztNewUpdateQueue(2, NULL);
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(ztGetUpdateQueueClassType()->getName(), "ztUpdateQueue");
    EXPECT_TRUE(q->isExactType(ztGetUpdateQueueClassType()));
    EXPECT_EQ(q->getNumClients(), 2);
    EXPECT_EQ(q->cursors[0], q->getTail());
    EXPECT_EQ(q->cursors[1], q->getTail());
    EXPECT_EQ(q->getFirstUpdate(), q->getTail());
    {
        NotifyCapture capture;
        EXPECT_EQ(q->getCurrentUpdateList(), nullptr);
        q->endUpdate();
        ASSERT_EQ(capture.messages().size(), 2u);
        EXPECT_EQ(capture.messages()[0].text,
                  "\n\n\n### ERROR: ztUpdateQueue::getCurrentUpdateList - Returning NULL "
                  "!!!\n\n\n\n");
        EXPECT_EQ(capture.messages()[1].text, "ztUpdateQueue::endUpdate - No open update list.\n");
        EXPECT_EQ(capture.messages()[1].severity, ZT_NFY_WARN);
        EXPECT_EQ(capture.messages()[1].errorClass, ZT_NFY_PRINTONLY);
    }

    // Objects of the source and of a destination buffer under the same
    // ids: the destination's copies take the updates.
    ztBuffer *dst = new ((void *)NULL) ztBuffer(NULL, 0, 0, 1);
    Thing *a = Thing::make(app), *b = Thing::make(app);
    Logged *da = Logged::make(NULL), *db = Logged::make(NULL);
    dst->zt_setId(a->zt_getztId(), da);
    dst->zt_setId(b->zt_getztId(), db);
    const int ia = a->zt_getztId(), ib = b->zt_getztId();

    {
        NotifyCapture capture;
        q->startUpdate();
        EXPECT_TRUE(capture.has("######\tMalloc a new ztUpdateChain node.\n"));
        EXPECT_TRUE(capture.has("------------- UPDATE LIST Pointers\n"));
    }
    q->getCurrentUpdateList()->append(ia, 44);
    q->getCurrentUpdateList()->append(ib, 73);
    q->getCurrentUpdateList()->append(ia, 44);
    q->getCurrentUpdateList()->append(9999, 44); // no copy: skipped
    q->startUpdate();
    EXPECT_EQ(q->cursors[0], q->getFirstUpdate()) << "a client that had seen all sees the list";
    q->executeUpdates(0, dst, app);
    EXPECT_EQ(da->applied, (Pairs{{ia, 44}}));
    EXPECT_EQ(db->applied, (Pairs{{ib, 73}}));
    EXPECT_EQ(q->cursors[0], q->getTail());
    q->executeUpdates(0, dst, app);
    EXPECT_EQ(da->applied.size(), 1u) << "nothing new for client 0";

    // Client 1 has not taken the list: nothing is recycled; once it has,
    // the list goes to the ready links and is reused without allocating.
    q->cleanUpdates();
    EXPECT_EQ(readyLength(q), 0);
    q->skipClientUpdates(1);
    q->cleanUpdates();
    EXPECT_EQ(readyLength(q), 1);
    EXPECT_EQ(q->getFirstUpdate(), q->getTail());
    {
        NotifyCapture capture;
        q->startUpdate();
        EXPECT_FALSE(capture.has("######\tMalloc a new ztUpdateChain node.\n"));
        EXPECT_EQ(q->getCurrentUpdateList()->getNumRecords(), 0);
    }

    // A negative client takes every list still in the chain.
    q->getCurrentUpdateList()->append(ib, 45);
    q->startUpdate();
    da->applied.clear();
    db->applied.clear();
    q->executeUpdates(-1, dst, app);
    EXPECT_EQ(db->applied, (Pairs{{ib, 45}}));
    EXPECT_NE(q->cursors[1], q->getTail()) << "cursors stay";

    NotifyCapture capture;
    q->printUpdates();
    EXPECT_TRUE(capture.contains("<--- head, "));
    EXPECT_TRUE(capture.contains("<--- tail, \n"));
    EXPECT_TRUE(capture.contains("<--- ptr[0], ptr[1], \n"));
    EXPECT_TRUE(capture.has("------------- READY LIST\n"));
    q->destroy();
    da->destroy();
    db->destroy();
    delete dst;
}

// A client index outside the clients ends the process, reading no cursor
// past the array.
TEST(UpdateQueue, BadClientsAreFatal)
{
    zttest::configure();
    struct {
        const char *text;
        void (*call)(ztUpdateQueue *);
    } cases[] = {
        {"\n\n\n\n\n####### ztUpdateQueue::skipClientUpdates - Bad Client Id -1\n\n\n",
         [](ztUpdateQueue *q) { q->skipClientUpdates(-1); }},
        {"\n\n\n\n\n####### ztUpdateQueue::skipClientUpdates - Bad Client Id 1\n\n\n",
         [](ztUpdateQueue *q) { q->skipClientUpdates(1); }},
        {"\n\n\n\n\n####### ztUpdateQueue::executeUpdates - Bad Client Id 5\n\n\n",
         [](ztUpdateQueue *q) { q->executeUpdates(5, _ztAppBuffer, _ztAppBuffer); }},
    };
    for (const auto &c : cases) {
        ztUpdateQueue *q = ztNewUpdateQueue(1, NULL);
        {
            NotifyCapture capture(ZT_NFY_WARN);
            c.call(q);
            EXPECT_EQ(capture.lines(), std::vector<std::string>{"1/5 " + std::string(c.text)});
        }
        EXPECT_EQ(q->cursors[0], q->getTail()) << c.text;
        EXPECT_EQ(zttest::childOutcome([&] { c.call(q); }), "failed (exit 255)") << c.text;
        q->destroy();
    }
}

// A buffer with clients writes the changes of its objects into its queue
// once per pair, enters new objects into its clients (or, beyond a
// client's table, into the list for the client to enter) and its clients
// take both from the lists.
TEST(UpdateQueue, BuffersWithClients)
{
    ztBuffer *app = zttest::configure();
    ztBuffer *parent = new ((void *)NULL) ztBuffer(NULL, 1, 1021, 1);
    ztBuffer *client = new ((void *)NULL) ztBuffer(parent, 0, 0, 0);
    _ztBufferList->append(client);
    ASSERT_NE(parent->updateQueue, nullptr);
    EXPECT_EQ(app->updateQueue, nullptr);
    EXPECT_NE(parent->updateQueue->getCurrentUpdateList(), nullptr) << "opened at construction";

    ztSelectBuffer(parent);
    Thing *t = Thing::make();
    t->setUserData(0, NULL);
    t->setUserData(0, NULL);
    t->needsUpdate = 0;
    t->setUserData(0, NULL);
    _ztUpdateList *list = parent->updateQueue->getCurrentUpdateList();
    EXPECT_EQ(records(*list), (Pairs{{t->zt_getztId(), ZT_UPDATE_USER_DATA}}));

    // Cloned into the client; an object whose id lies beyond the client's
    // table waits in the list, shared when it is not cloned.
    parent->zt_prepareNewUpdatables(0);
    ztUpdatable *copy = client->idTable[t->zt_getztId()];
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, t);
    EXPECT_EQ(copy->zt_getztId(), t->zt_getztId());
    _ztNodeIdCount = 5000;
    Thing *far = Thing::makeNode();
    far->cloned = 0;
    parent->zt_prepareNewUpdatables(0);
    EXPECT_EQ(client->idTable.capacity, 1024);
    ASSERT_EQ(list->newObjects.count, 2);
    EXPECT_EQ(list->newObjects[0], (ztUpdatable *)(intptr_t)client->clientIndex);
    EXPECT_EQ(list->newObjects[1], far);

    parent->needsUpdateList.appendId(t->zt_getztId());
    parent->cycleBufferIndex = 2;
    parent->updateQueue->startUpdate();
    client->zt_propagateUpdatesFromQueue(NULL, 0);
    EXPECT_EQ(client->idTable[5000], far);
    EXPECT_EQ(client->cycleBufferIndex, 2);
    EXPECT_EQ(client->needsUpdateList.count, 1);
    EXPECT_EQ(parent->updateQueue->cursors[0], parent->updateQueue->getTail());

    ztSelectBuffer(app);
    _ztBufferList->count = 0;
    client->zt_destroyUpdatable(copy, 0);
    client->zt_destroyUpdatable(far, 1);
    delete client;
    delete parent;
}

// Long runs of appends, list changes, takes and recycling with three
// clients, against a model of the lists each client has taken and of the
// links the queue holds: every take applies exactly the records of the
// lists the client had not taken, and a new link is made only while no
// recycled one is ready.
TEST(UpdateQueue, FollowsTheModel)
{
    ztBuffer *app = zttest::configure();
    const int clients = 3;
    ztUpdateQueue *q = ztNewUpdateQueue(clients, NULL);
    ztBuffer *dst = new ((void *)NULL) ztBuffer(NULL, 0, 0, 1);
    std::vector<Logged *> copies;
    std::vector<int> ids;
    for (int i = 0; i < 8; i++) {
        ids.push_back(Thing::make(app)->zt_getztId());
        copies.push_back(Logged::make(NULL));
        dst->zt_setId(ids.back(), copies.back());
    }
    std::mt19937 rng(50);
    std::vector<Pairs> frames;            // closed lists, by frame
    std::vector<size_t> taken(clients, 0); // frames each client has taken
    size_t chainStart = 0;                // first frame still in the chain
    int ready = 0;                        // recycled links
    Pairs open;
    q->startUpdate();
    for (int step = 0; step < 4000; step++) {
        SCOPED_TRACE("seed 50, step " + std::to_string(step));
        const int op = (int)(rng() % 10);
        if (op < 5) {
            const std::pair<int, int> p{ids[rng() % 8], 40 + (int)(rng() % 3)};
            const bool fresh = std::find(open.begin(), open.end(), p) == open.end();
            ASSERT_EQ(q->getCurrentUpdateList()->append(p.first, p.second), fresh ? 1 : 0);
            if (fresh)
                open.push_back(p);
        } else if (op < 7) {
            q->startUpdate();
            frames.push_back(open);
            open.clear();
            ready = ready > 0 ? ready - 1 : 0;
        } else if (op < 9) {
            const int c = (int)(rng() % clients);
            for (Logged *l : copies)
                l->applied.clear();
            q->executeUpdates(c, dst, app);
            std::map<int, Pairs> expected;
            for (size_t f = taken[(size_t)c]; f < frames.size(); f++)
                for (const auto &p : frames[f])
                    expected[p.first].push_back(p);
            for (size_t i = 0; i < copies.size(); i++)
                ASSERT_EQ(copies[i]->applied, expected[ids[i]]);
            taken[(size_t)c] = frames.size();
        } else {
            q->cleanUpdates();
            const size_t oldest = *std::min_element(taken.begin(), taken.end());
            ready += (int)(oldest - chainStart);
            chainStart = oldest;
        }
        ASSERT_EQ(chainLength(q), (int)(frames.size() - chainStart) + 2);
        ASSERT_EQ(readyLength(q), ready);
    }
    q->destroy();
    for (Logged *l : copies)
        l->destroy();
    delete dst;
}
