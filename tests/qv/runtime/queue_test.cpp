// Queues: order and growth against a model, the documented growth steps,
// refused sizes, ranges, sort mode and service processes as they are on
// this platform.
#include <ztQueue.h>
#include <ztList.h>
#include <ztShims.h>
#include <qvInit.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace {

using zttest::NotifyCapture;

// Elements are opaque pointer-wide values to the queue, so the tests use small integers cast to
// pointers and compare them by value.
void *P(uintptr_t v) { return (void *)v; }

class Queue : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
};

// Removes everything; the elements in removal order.
std::vector<uintptr_t> drain(ztQueue *q)
{
    // The loop ends on the count, not on a null answer. In sort mode remove() answers null while
    // getNum() stays above zero, so a queue must have sort mode off before it is drained, or this
    // never ends.
    std::vector<uintptr_t> out;
    while (q->getNum() > 0)
        out.push_back((uintptr_t)q->remove());
    return out;
}

TEST_F(Queue, DefaultQueueFillsThenDoubles)
{
    ztQueue *q = new ztQueue;
    EXPECT_EQ(q->getNum(), 0);
    EXPECT_EQ(q->getArrayLen(), 4);
    EXPECT_EQ(q->getElementSize(), 4);
    EXPECT_EQ(q->remove(), nullptr);
    EXPECT_EQ(q->getNum(), 0);

    // A ring of 4 slots takes three elements. These inserts answer 0 because the tail moves to 1,
    // 2 and 3 without wrapping.
    EXPECT_EQ(q->insert(P(1)), 0);
    EXPECT_EQ(q->insert(P(2)), 0);
    EXPECT_EQ(q->insert(P(3)), 0);
    EXPECT_EQ(q->getNum(), 3);
    EXPECT_EQ(q->getArrayLen(), 4); // full: one slot stays free
    {
        // The fourth insert finds no slot to spare, so the ring goes from 4 to 8 and says so in a
        // notice. The drain below shows that the move to the larger array kept the order.
        NotifyCapture cap;
        q->insert(P(4));
        EXPECT_TRUE(cap.contains("Doubling Queue size of queue 0x"));
        EXPECT_TRUE(cap.contains(" to 8"));
    }
    EXPECT_EQ(q->getArrayLen(), 8);
    EXPECT_EQ(drain(q), (std::vector<uintptr_t>{1, 2, 3, 4}));
    EXPECT_EQ(q->remove(), nullptr);
    q->checkDelete();
}

TEST_F(Queue, InsertAnswersOneWhenTheTailWrapsToSlotZero)
{
    ztQueue *q = new ztQueue;
    q->insert(P(1));
    q->insert(P(2));
    // Freeing slot 0 is what lets the tail wrap: the head is now 1, so the fourth insert fits in
    // the old array. Without this remove() the ring would double instead.
    q->remove();
    EXPECT_EQ(q->insert(P(3)), 0); // tail 3
    EXPECT_EQ(q->insert(P(4)), 1); // tail wraps to 0
    EXPECT_EQ(q->getArrayLen(), 4);
    EXPECT_EQ(drain(q), (std::vector<uintptr_t>{2, 3, 4}));
    q->checkDelete();
}

TEST_F(Queue, InsertFrontOnAFullQueueGrowsByOne)
{
    ztQueue *q = new ztQueue;
    for (uintptr_t v = 1; v <= 3; v++)
        q->insert(P(v));
    {
        NotifyCapture cap;
        // Unlike insert(), which answers whether the tail wrapped, insertFront() answers the
        // element itself. It also grows a full ring by a single slot, 4 to 5, rather than doubling
        // it.
        EXPECT_EQ(q->insertFront(P(9)), P(9));
        EXPECT_TRUE(cap.contains("Incrementing Queue size of queue 0x"));
        EXPECT_TRUE(cap.contains(" to 5"));
    }
    EXPECT_EQ(q->getArrayLen(), 5);
    EXPECT_EQ(drain(q), (std::vector<uintptr_t>{9, 1, 2, 3}));
    q->checkDelete();
}

TEST_F(Queue, SetArrayLenKeepsTheElementsInOrder)
{
    ztQueue *q = new ztQueue;
    // Move the head off slot 0 so that the elements wrap round the ring.
    q->insert(P(7));
    q->insert(P(7));
    q->insert(P(7));
    q->remove();
    q->remove();
    q->remove();
    // Head and tail both stand at 3 here, so 1 goes into slot 3 and 2 into slot 0. Growing the
    // array without moving the elements would break their order, as slot 3 would no longer be
    // followed by slot 0.
    q->insert(P(1));
    q->insert(P(2));
    q->setArrayLen(16);
    EXPECT_EQ(q->getArrayLen(), 16);
    EXPECT_EQ(q->getNum(), 2);
    q->setArrayLen(3); // not above the length: nothing
    EXPECT_EQ(q->getArrayLen(), 16);
    EXPECT_EQ(drain(q), (std::vector<uintptr_t>{1, 2}));
    q->checkDelete();
}

TEST_F(Queue, MatchesADoubleEndedModelUnderRandomOperations)
{
    // The fixed seed makes a failure repeatable. The generator runs on across the starting sizes,
    // so each of them meets a different sequence of operations.
    std::mt19937 rng(12345);
    // Pairs of element size and array length. A length of 1 has no room for even one element, so
    // its first insertion must grow the ring; 3 gives a ring that is not a power of two.
    const int starts[][2] = {{4, 4}, {8, 1}, {1, 2}, {4, 3}};
    for (const auto &s : starts) {
        ztQueue *q = new ztQueue(s[0], s[1]);
        std::deque<uintptr_t> model;
        // Counting from 1 keeps null out of the model, so a null answer from remove() can only
        // mean an empty queue.
        uintptr_t next = 1;
        for (int step = 0; step < 4000; step++) {
            // Of ten draws, four insert at the back, two at the front, three remove and one
            // resizes. Insertions outnumber removals two to one, so the queue keeps growing and
            // passes through many array lengths.
            int op = (int)(rng() % 10);
            if (op < 4) {
                q->insert(P(next));
                model.push_back(next++);
            } else if (op < 6) {
                EXPECT_EQ(q->insertFront(P(next)), P(next));
                model.push_front(next++);
            } else if (op < 9) {
                void *e = q->remove();
                if (model.empty()) {
                    // Fatal checks are used here because once queue and model differ, every later
                    // step would fail as well.
                    ASSERT_EQ(e, nullptr);
                } else {
                    ASSERT_EQ((uintptr_t)e, model.front()) << "step " << step;
                    model.pop_front();
                }
            } else {
                // Adds 0, 1 or 2 slots. Adding 0 asks for the present length, which must change
                // nothing.
                q->setArrayLen(q->getArrayLen() + (int)(rng() % 3));
            }
            ASSERT_EQ(q->getNum(), (int)model.size()) << "step " << step;
            // One slot always stays free, so the count can never reach the array length.
            ASSERT_LT(q->getNum(), q->getArrayLen());
        }
        std::vector<uintptr_t> rest(model.begin(), model.end());
        EXPECT_EQ(drain(q), rest);
        q->checkDelete();
    }
}

TEST_F(Queue, SizesTheRingCannotHoldAreRefused)
{
    // A refused size or length gives one warning and the default of 4 in its place. Element sizes
    // from 1 to the width of a pointer are accepted, and so is a length of 1. The length 1 << 29
    // is refused because even 4-byte elements would need 2^31 bytes, one more than an int can
    // hold.
    const struct {
        int eltSize, arrayLen;
        int expectSize, expectLen;
        bool warned;
    } cases[] = {
        {1, 4, 1, 4, false},
        {2, 4, 2, 4, false},
        {(int)sizeof(void *), 2, (int)sizeof(void *), 2, false},
        {4, 1, 4, 1, false},
        {0, 4, 4, 4, true},
        {-4, 4, 4, 4, true},
        {(int)sizeof(void *) + 1, 4, 4, 4, true},
        {4, 0, 4, 4, true},
        {4, -8, 4, 4, true},
        {4, 1 << 29, 4, 4, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.eltSize) + " x " + std::to_string(c.arrayLen));
        NotifyCapture cap(ZT_NFY_WARN);
        ztQueue *q = ztNewQueue(c.eltSize, c.arrayLen, NULL);
        ASSERT_NE(q, nullptr);
        // Counted before the inserts below, which grow the ring and give notices of their own.
        EXPECT_EQ(cap.count(ZT_NFY_WARN), c.warned ? 1u : 0u);
        EXPECT_EQ(q->getElementSize(), c.expectSize);
        EXPECT_EQ(q->getArrayLen(), c.expectLen);
        // Whatever it was given, the queue holds pointer-wide elements.
        void *wide = (void *)(uintptr_t)0x123456789abcdef0ull;
        // Five elements exceed the room in every ring above, so the full width must survive growth
        // as well as storage, even with an element size of 1.
        for (int i = 0; i < 5; i++)
            q->insert(wide);
        EXPECT_EQ(q->getNum(), 5);
        EXPECT_EQ(q->remove(), wide);
        q->checkDelete();
    }

    // On a live queue a refused length falls back to nothing: the array and its element stay as
    // they were.
    ztQueue *q = new ztQueue;
    q->insert(P(1));
    NotifyCapture cap(ZT_NFY_WARN);
    q->setArrayLen(1 << 29);
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 1u);
    EXPECT_EQ(q->getArrayLen(), 4);
    EXPECT_EQ(drain(q), std::vector<uintptr_t>{1});
    q->checkDelete();
}

TEST_F(Queue, RangesRefuseIllegalValues)
{
    ztQueue *dflt = new ztQueue;
    ztQueue *sized = new ztQueue(4, 10);
    // Starting from -9 shows that both results are really written.
    int lo = -9, hi = -9;
    dflt->getInputRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3);
    // The constructor that takes sizes sets a different input high from the default one, 1 instead
    // of 3.
    sized->getInputRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1);
    dflt->getOutputRange(&lo, &hi);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 5);

    // Low above high, a negative low, and a negative high.
    const int illegal[][2] = {{3, 2}, {-1, 2}, {1, -1}};
    for (const auto &r : illegal) {
        NotifyCapture cap;
        dflt->setInputRange(r[0], r[1]);
        dflt->setOutputRange(r[0], r[1]);
        char text[128];
        snprintf(text, sizeof text,
                 "ztQueue::setInputRange: illegal low and/or high values low=%d, hi= %d", r[0],
                 r[1]);
        EXPECT_TRUE(cap.has(text));
        // Only the input setter's text is looked for; the count of two shows that the output
        // setter warned too.
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 2u);
    }
    dflt->getInputRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3);
    dflt->getOutputRange(&lo, &hi);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 5);

    // Equal limits are legal, and so is a low of 0.
    ztQueueInputRange(dflt, 2, 2);
    ztQueueOutputRange(dflt, 0, 7);
    ztGetQueueInputRange(dflt, &lo, &hi);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 2);
    ztGetQueueOutputRange(dflt, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 7);
    dflt->checkDelete();
    sized->checkDelete();
}

// The sort mode test expects this to be 0, so no sort pass may have called countingSort earlier in
// the same process.
int sortCalls = 0;
void countingSort(ztQueueSortFuncData *) { sortCalls++; }

TEST_F(Queue, SortModeAsOnThisPlatform)
{
    ztQueue *q = new ztQueue;
    {
        NotifyCapture cap;
        EXPECT_EQ(q->setSortMode(1), 0);
        EXPECT_TRUE(cap.has(
            "ztQueue::setSortMode: sort function must be provided before enabling sort mode"));
    }
    EXPECT_EQ(q->getSortMode(), 0);

    q->setSortFunc(countingSort);
    EXPECT_EQ(q->getSortFunc(), countingSort);
    {
        NotifyCapture cap;
        EXPECT_EQ(q->setSortMode(1), 1);
        EXPECT_TRUE(cap.has("Queue sortProc(0) started"));
    }
    EXPECT_EQ(q->getSortMode(), 1);
    EXPECT_EQ(q->getSortProcPID(), 0);
    // The mode is not replaced while sorting is on: the answer is the 1 already set, not 5.
    EXPECT_EQ(q->setSortMode(5), 1); // already on

    // No sort process runs: elements stay in the queue and removal looks
    // at the empty output queue.
    q->insert(P(1));
    q->insert(P(2));
    EXPECT_EQ(q->remove(), nullptr);
    EXPECT_EQ(q->getNum(), 2);
    EXPECT_EQ(sortCalls, 0);

    // Turning the mode off answers 1; a second call has nothing to turn off and answers 0. It must
    // be off before drain(), which would otherwise loop on null answers.
    EXPECT_EQ(q->setSortMode(0), 1);
    EXPECT_EQ(q->setSortMode(0), 0);
    EXPECT_EQ(drain(q), (std::vector<uintptr_t>{1, 2}));
    q->checkDelete();
}

// Orders the sort list by value, the largest last (served first).
void byValue(ztQueueSortFuncData *data)
{
    // Sorts the list's own array in place. The comparison goes through integers because ordering
    // unrelated pointers with < is unspecified.
    std::sort(data->list->getArray(), data->list->getArray() + data->list->getNum(),
              [](void *a, void *b) { return (uintptr_t)a < (uintptr_t)b; });
}

TEST_F(Queue, SortPassesMoveElementsWithinTheQueuesRanges)
{
    ztQueue *q = new ztQueue;
    q->setSortFunc(byValue);
    q->setInputRange(2, 4);
    q->setOutputRange(1, 3);
    ASSERT_EQ(q->setSortMode(1), 1);
    // The first pass takes 5, 3, 8, 1, 7 and 2 and leaves 6 and 4. Sorted, the largest three, 8, 7
    // and 5, go to the output, and 1, 2 and 3 stay in the sort list.
    for (uintptr_t v : {5, 3, 8, 1, 7, 2, 6, 4})
        q->insert(P(v));
    // The sort list is empty: all but input low move in; the largest go
    // out up to output high.
    q->notifySortProc();
    EXPECT_EQ(q->getNum(), 2);
    EXPECT_EQ(q->remove(), P(8));
    // Output holds 2, not below output low: nothing moves out.
    q->notifySortProc();
    // The queue holds no more than input high: nothing moves in...
    q->insert(P(9));
    q->insert(P(10));
    q->notifySortProc();
    EXPECT_EQ(q->getNum(), 4);
    // ...above it, down to input low.
    q->insert(P(11));
    // The queue holds 6, 4, 9, 10 and 11, five against a high of 4, so 6, 4 and 9 move to the sort
    // list. The output still holds 7 and 5, so nothing joins it.
    q->notifySortProc();
    EXPECT_EQ(q->getNum(), 2);
    // 7 comes before the larger 9 because the output was filled before 9 was sorted; a pass never
    // reorders what is already there.
    EXPECT_EQ(q->remove(), P(7));
    EXPECT_EQ(q->remove(), P(5));
    EXPECT_EQ(q->remove(), nullptr) << "the output held only what the first pass gave";
    // With the output empty, this pass moves out 9, 6 and 4, leaving 1, 2 and 3 in the sort list.
    q->notifySortProc();
    EXPECT_EQ(q->remove(), P(9));
    // Turned off: the output's elements, then the sort list's from its
    // end, go back behind what the queue held.
    q->setSortMode(0);
    EXPECT_EQ(drain(q), (std::vector<uintptr_t>{10, 11, 6, 4, 3, 2, 1}));
    q->checkDelete();
}

int served(void *) { return 0; }

TEST_F(Queue, ServiceProcessesAreRecordedButNotStarted)
{
    EXPECT_EQ(ztGetNumGlobalQueueServiceProcs(), 0);
    ztQueue *q = new ztQueue;
    {
        NotifyCapture cap;
        EXPECT_EQ(q->addServiceProc(served), 0);
        EXPECT_TRUE(cap.has("Queue proc(0) started"));
    }
    EXPECT_EQ(q->getNumServiceProcs(), 1);
    // Process id 0 means recorded but not started, while -1 means that there is no such entry.
    EXPECT_EQ(q->getServiceProcPID(0), 0);
    EXPECT_EQ(q->getServiceProcPID(1), -1);
    EXPECT_EQ(q->getServiceProcPID(-1), -1);
    EXPECT_EQ(ztGetNumGlobalQueueServiceProcs(), 1);
    EXPECT_EQ(ztGetGlobalQueueServiceProcPID(0), 0);
    EXPECT_EQ(ztGetGlobalQueueServiceProcQueue(0), q);
    EXPECT_EQ(ztGetGlobalQueueServiceProcPID(1), -1);
    EXPECT_EQ(ztGetGlobalQueueServiceProcQueue(1), nullptr);

    EXPECT_EQ(q->setProcBlockMode(0, 4, 1, 2), 0);
    EXPECT_EQ(q->setProcBlockMode(99, 1, 1, 2), -1);

    q->insert(P(5));
    EXPECT_EQ(q->signalAllServiceProcs(0, ZT_QUEUE_STOP), 0);
    // Two stop elements, each equal to -1, go in ahead of the waiting 5, so stopping does not wait
    // for the queue to empty. A count of 0 inserts nothing.
    EXPECT_EQ(q->signalAllServiceProcs(2, ZT_QUEUE_STOP), 2);
    EXPECT_EQ(drain(q), (std::vector<uintptr_t>{(uintptr_t)-1, (uintptr_t)-1, 5}));

    // A deleted queue leaves the process-wide table.
    ztQueue *other = new ztQueue;
    other->addServiceProc(served);
    q->checkDelete();
    EXPECT_EQ(ztGetNumGlobalQueueServiceProcs(), 1);
    // The table closes up: the second queue's entry moves from index 1 to 0, so an index is not a
    // lasting handle.
    EXPECT_EQ(ztGetGlobalQueueServiceProcQueue(0), other);
    other->checkDelete();
    EXPECT_EQ(ztGetNumGlobalQueueServiceProcs(), 0);
}

// Global because the service function is given only the element.
std::vector<uintptr_t> servedElements;
int record(void *e)
{
    servedElements.push_back((uintptr_t)e);
    return 0;
}

// Since this returns only when the body does, a stop element must already be in the queue: nothing
// else can insert one meanwhile. The 0 becomes the process id that addServiceProc() answers.
int runAtOnce(int, unsigned int, ztProcEntryFuncType entry, void *arg, void *, int)
{
    entry(arg);
    return 0;
}

TEST_F(Queue, ServiceLoopServesUntilTheStopElement)
{
    // A process-creation hook that runs the service body to its end in
    // the calling process.
    _qvInitSprocFunc(runAtOnce);
    ztQueue *q = new ztQueue;
    for (void *e : {P(1), (void *)NULL, P(2), ZT_QUEUE_STOP, P(3)})
        q->insert(e);
    EXPECT_EQ(q->addServiceProc(record), 0);
    // The hook is process-wide, so it is taken out as soon as it has served.
    _qvInitSprocFunc(NULL);
    // The null element is passed over without reaching record(), and 3, behind the stop element,
    // is left in the queue.
    EXPECT_EQ(servedElements, (std::vector<uintptr_t>{1, 2}));
    EXPECT_EQ(drain(q), std::vector<uintptr_t>{3});
    q->checkDelete();
}

TEST_F(Queue, CopyIsRefusedWithoutEndingTheProcess)
{
    ztQueue *a = new ztQueue;
    ztQueue *b = new ztQueue;
    a->insert(P(1));
    NotifyCapture cap;
    EXPECT_EQ(b->copy(a), 0);
    EXPECT_TRUE(cap.has("ztQueue::copy() - unimplemented"));
    EXPECT_EQ(b->getNum(), 0);
    EXPECT_EQ(a->compare(a), 0);
    EXPECT_EQ(a->compare(b), 1); // a's tail is further on
    a->checkDelete();
    b->checkDelete();
}

TEST_F(Queue, FlatInterface)
{
    ztQueue *q = ztNewQueue(4, 2, NULL);
    EXPECT_NE(ztIsOfType(q, ztGetQueueClassType()), 0);
    EXPECT_EQ(ztInsertQueueElt(q, P(1)), 0);
    EXPECT_EQ(ztInsertFrontQueueElt(q, P(2)), P(2));
    EXPECT_EQ(ztGetQueueNum(q), 2);
    // A length of 2 holds one element, so the insertion at the front grew the ring by one.
    EXPECT_EQ(ztGetQueueArrayLen(q), 3);
    ztQueueArrayLen(q, 10);
    EXPECT_EQ(ztGetQueueArrayLen(q), 10);
    EXPECT_EQ(ztGetQueueElementSize(q), 4);
    EXPECT_EQ(ztRemoveQueueElt(q), P(2));
    EXPECT_EQ(ztAttemptRemoveQueueElt(q), P(1));
    EXPECT_EQ(ztAttemptRemoveQueueElt(q), nullptr);
    ztQueueSortFunc(q, countingSort);
    EXPECT_EQ(ztGetQueueSortFunc(q), countingSort);
    // When sorting is first turned on, the mode is kept as given, here 2.
    EXPECT_EQ(ztQueueSortMode(q, 2), 2);
    EXPECT_EQ(ztGetQueueSortMode(q), 2);
    EXPECT_EQ(ztGetQueueSortProcPID(q), 0);
    ztNotifyQueueSortProc(q);
    EXPECT_EQ(ztAddQueueServiceProc(q, served), 0);
    EXPECT_EQ(ztGetQueueNumServiceProcs(q), 1);
    EXPECT_EQ(ztGetQueueServiceProcPID(q, 0), 0);
    EXPECT_EQ(ztSignalAllQueueServiceProcs(q, 1, ZT_QUEUE_STOP), 1);
    // Deletion is tried with a stop element, sort mode and a service entry all still in place.
    ztMemory::checkDelete(q);

    NotifyCapture cap;
    // For a null queue, functions with an integer answer give -1 and those with a pointer answer
    // give null.
    EXPECT_EQ(ztRemoveQueueElt(NULL), nullptr);
    EXPECT_TRUE(cap.has("ztRemoveQueueElt() NULL ztQueue*."));
    EXPECT_EQ(ztGetQueueNum(NULL), -1);
    EXPECT_EQ(ztInsertQueueElt(NULL, P(1)), -1);
    EXPECT_EQ(ztGetQueueSortFunc(NULL), nullptr);
}

} // namespace
