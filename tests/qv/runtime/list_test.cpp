// Lists: every operation over a table of cases, growth, fixed arrays,
// references held or not, combine, copy and the flat interface.
#include <ztList.h>
#include <qvInit.h>

#include "support/notifycapture.h"
#include "qv/runtime/printed.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

void *P(uintptr_t v) { return (void *)v; }

std::vector<uintptr_t> contents(const ztList *l)
{
    std::vector<uintptr_t> v;
    for (int i = 0; i < l->num; i++)
        v.push_back((uintptr_t)l->array[i]);
    return v;
}

ztList *listOf(const std::vector<uintptr_t> &v)
{
    ztList *l = new ztList(4, 0);
    for (uintptr_t e : v)
        l->add(P(e));
    return l;
}

class List : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
};

// One operation on a list made of `before`, and what it leaves.
struct OpCase {
    const char *name;
    std::vector<uintptr_t> before;
    std::function<long(ztList *)> op;
    long answer;
    std::vector<uintptr_t> after;
    const char *message; // text of the one message expected, or NULL
};

TEST_F(List, Operations)
{
    const OpCase cases[] = {
        {"add appends", {1, 2}, [](ztList *l) { l->add(P(3)); return 0L; }, 0, {1, 2, 3}, NULL},
        {"set within", {1, 2, 3}, [](ztList *l) { l->set(1, P(9)); return 0L; }, 0, {1, 9, 3},
         NULL},
        {"set beyond grows", {1}, [](ztList *l) { l->set(3, P(4)); return 0L; }, 0,
         {1, 0, 0, 4}, NULL},
        {"set negative", {1, 2}, [](ztList *l) { l->set(-1, P(9)); return 0L; }, 0, {1, 2},
         "ztList::set() negative index -1."},
        {"set huge", {1, 2}, [](ztList *l) { l->set(INT_MAX - 1, P(9)); return 0L; }, 0, {1, 2},
         "ztList::setNum()  List grown out of bounds\n"},
        {"insert at count appends", {1, 2}, [](ztList *l) { l->insert(2, P(3)); return 0L; },
         0, {1, 2, 3}, NULL},
        {"insert in front", {1, 2}, [](ztList *l) { l->insert(0, P(7)); return 0L; }, 0,
         {7, 1, 2}, NULL},
        {"insert past count", {1, 2}, [](ztList *l) { l->insert(3, P(3)); return 0L; }, 0,
         {1, 2}, "ztList::insert() can't insert before element 3 in a list of 2 elements"},
        {"insert negative", {1, 2}, [](ztList *l) { l->insert(-1, P(3)); return 0L; }, 0,
         {1, 2}, "ztList::insert() can't insert before element -1 in a list of 2 elements"},
        {"rem", {1, 2}, [](ztList *l) { return (long)(uintptr_t)l->rem(); }, 2, {1}, NULL},
        {"rem empty", {}, [](ztList *l) { return (long)(uintptr_t)l->rem(); }, 0, {}, NULL},
        {"search", {5, 6, 6}, [](ztList *l) { return (long)l->search(P(6)); }, 1, {5, 6, 6},
         NULL},
        {"search absent", {5}, [](ztList *l) { return (long)l->search(P(6)); }, -1, {5}, NULL},
        {"remove first occurrence", {1, 2, 3, 2},
         [](ztList *l) { return (long)l->remove(P(2)); }, 1, {1, 3, 2}, NULL},
        {"remove absent", {1}, [](ztList *l) { return (long)l->remove(P(2)); }, -1, {1}, NULL},
        {"removeIndex", {1, 2, 3}, [](ztList *l) { l->removeIndex(0); return 0L; }, 0, {2, 3},
         NULL},
        {"removeIndex beyond", {1, 2}, [](ztList *l) { l->removeIndex(2); return 0L; }, 0,
         {1, 2}, "ztList::removeIndex()  index of 2 is beyond max of 1."},
        {"removeIndex negative", {1, 2}, [](ztList *l) { l->removeIndex(-3); return 0L; }, 0,
         {1, 2}, "ztList::removeIndex()  index of -3 is beyond max of 1."},
        {"fastRemove first of three", {1, 2, 3},
         [](ztList *l) { return (long)l->fastRemove(P(1)); }, 0, {3, 2}, NULL},
        {"fastRemove absent", {1}, [](ztList *l) { return (long)l->fastRemove(P(2)); }, -1,
         {1}, NULL},
        {"fastRemoveIndex answers the moved element", {1, 2, 3},
         [](ztList *l) { return (long)(uintptr_t)l->fastRemoveIndex(0); }, 3, {3, 2}, NULL},
        {"fastRemoveIndex negative", {1, 2},
         [](ztList *l) { return (long)(uintptr_t)l->fastRemoveIndex(-1); }, 0, {1, 2},
         "ztList::fastRemoveIndex()  index of -1 is beyond max of 1."},
        {"replace", {1, 2, 3}, [](ztList *l) { return (long)l->replace(P(2), P(8)); }, 1,
         {1, 8, 3}, NULL},
        {"replace absent", {1}, [](ztList *l) { return (long)l->replace(P(2), P(8)); }, -1,
         {1}, NULL},
        {"move to front", {0, 1, 2, 3, 4}, [](ztList *l) { return (long)l->move(0, P(3)); }, 0,
         {3, 0, 1, 2, 4}, NULL},
        {"move to back", {0, 1, 2, 3}, [](ztList *l) { return (long)l->move(3, P(1)); }, 3,
         {0, 2, 3, 1}, NULL},
        {"move in place", {0, 1}, [](ztList *l) { return (long)l->move(1, P(1)); }, 1, {0, 1},
         NULL},
        {"move beyond", {0, 1}, [](ztList *l) { return (long)l->move(2, P(1)); }, -1, {0, 1},
         "ztList::move() - index of 2 is beyond max of 1"},
        {"move negative", {0, 1}, [](ztList *l) { return (long)l->move(-1, P(1)); }, -1,
         {0, 1}, "ztList::move() - index of -1 is beyond max of 1"},
        {"move absent", {0, 1}, [](ztList *l) { return (long)l->move(0, P(16)); }, -1, {0, 1},
         "ztList::move() - can't find elt 0x10 in list"},
        {"setNum lowers", {1, 2, 3}, [](ztList *l) { l->setNum(1); return 0L; }, 0, {1}, NULL},
        {"setNum negative", {1, 2}, [](ztList *l) { l->setNum(-1); return 0L; }, 0, {1, 2},
         "ztList::setNum() negative count -1."},
        {"setNum huge", {1}, [](ztList *l) { l->setNum(0x40000000); return 0L; }, 0, {1},
         "ztList::setNum()  List grown out of bounds\n"},
        {"reset", {1, 2}, [](ztList *l) { l->reset(); return (long)(uintptr_t)l->get(0); }, 0,
         {}, NULL},
        {"pop and push", {1, 2},
         [](ztList *l) { l->pop(); l->pop(); l->push(); return (long)(uintptr_t)l->get(1); },
         2, {1}, NULL},
        {"get bounds", {1, 2},
         [](ztList *l) {
             return (long)(uintptr_t)l->get(-1) + (long)(uintptr_t)l->get(l->arrayLen) +
                    (long)(uintptr_t)l->get(2);
         },
         0, {1, 2}, NULL},
    };
    for (const OpCase &k : cases) {
        SCOPED_TRACE(k.name);
        ztList *l = listOf(k.before);
        zttest::NotifyCapture capture;
        EXPECT_EQ(k.op(l), k.answer);
        EXPECT_EQ(contents(l), k.after);
        if (k.message) {
            ASSERT_EQ(capture.messages().size(), 1u);
            EXPECT_EQ(capture.messages()[0].text, k.message);
        } else {
            EXPECT_TRUE(capture.messages().empty()) << capture.messages()[0].text;
        }
        l->destroy();
    }
}

TEST_F(List, GrowthDoublesFromOne)
{
    ztList *l = new ztList(4, 0);
    EXPECT_EQ(l->arrayLen, 1);
    EXPECT_EQ(l->getEltSize(), (int)sizeof(void *));
    std::vector<int> caps;
    for (int i = 1; i <= 5; i++) {
        l->add(P(i));
        caps.push_back(l->arrayLen);
    }
    EXPECT_EQ(caps, (std::vector<int>{1, 2, 4, 4, 8}));

    ztList *s = new ztList(4, 4);
    s->setNum(5);
    EXPECT_EQ(s->arrayLen, 8);
    for (int i = 4; i < 8; i++)
        EXPECT_EQ(s->get(i), nullptr);
    s->setNum(1);
    EXPECT_EQ(s->arrayLen, 8);

    // From a capacity of 0.
    s->setArrayLen(0);
    EXPECT_EQ(s->arrayLen, 0);
    EXPECT_EQ(s->num, 0);
    s->add(P(1));
    s->add(P(2));
    EXPECT_EQ(contents(s), (std::vector<uintptr_t>{1, 2}));
    s->setArrayLen(3);
    EXPECT_EQ(s->arrayLen, 3);
    EXPECT_EQ(s->get(2), nullptr);
    l->destroy();
    s->destroy();
}

TEST_F(List, ElementSizesOtherThanAPointerAreRefused)
{
    zttest::NotifyCapture capture;
    ztList *l = new ztList(2, 4);
    EXPECT_TRUE(capture.has("ztList Element sizes!= 8 not yet supported."));
    EXPECT_EQ(l->array, nullptr);
    l->destroy();
}

TEST_F(List, FixedArrays)
{
    zttest::NotifyCapture capture;
    void *storage[3] = {};
    alignas(16) static unsigned char memory[sizeof(ztList)];
    ztList *l = ::new (memory) ztList(4, 0, memory);
    EXPECT_EQ(l->getArenaIndex(), ZT_ARENA_FIXED);
    EXPECT_EQ(ztMemory::getMemory(l), l);
    EXPECT_TRUE(ztMemory::isOfType(l, ztList::getClassType()));

    l->add(P(1)); // no array yet: a fixed list cannot grow
    char grow[64];
    snprintf(grow, sizeof grow, "ztList() Attempt to grow fixed-size list %p\n", (void *)l);
    EXPECT_TRUE(capture.has(grow));
    EXPECT_EQ(l->num, 0);

    l->setFixedArray(storage, 3);
    for (int i = 1; i <= 4; i++)
        l->add(P(i));
    EXPECT_EQ(contents(l), (std::vector<uintptr_t>{1, 2, 3}));
    EXPECT_EQ(storage[2], P(3));
    capture.clear();
    l->setNum(4);
    EXPECT_TRUE(capture.has("ztList::setNum()  6 exceeds fixed-size list length.\n"));
    EXPECT_EQ(l->num, 3);
    l->set(5, P(6));
    EXPECT_EQ(l->get(5), nullptr);
    l->setArrayLen(10); // ignored
    EXPECT_EQ(l->arrayLen, 3);

    // Combining into it beyond its capacity changes nothing.
    ztList *two = listOf({8, 9});
    capture.clear();
    l->combine(two, two);
    EXPECT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(contents(l), (std::vector<uintptr_t>{1, 2, 3}));

    // Destroying it frees neither the list's memory nor its array.
    l->destroy();
    EXPECT_EQ(ztMemory::getMemory(memory), nullptr);
    two->destroy();
}

// A fixed array shorter than the count cuts the count: no operation
// reaches past the array.
TEST_F(List, FixedArrayShorterThanTheCount)
{
    ztList *l = listOf({1, 2, 3, 4});
    void *storage[2] = {P(7), P(8)};
    l->setFixedArray(storage, 2);
    EXPECT_EQ(l->num, 2);
    EXPECT_EQ(l->search(P(9)), -1);
    l->set(1, P(5));
    EXPECT_EQ(contents(l), (std::vector<uintptr_t>{7, 5}));
    l->destroy();
}

TEST_F(List, CombineCases)
{
    struct Case {
        const char *name;
        int which; // 0: p separate, 1: p is a, 2: p is b, 3: p is a and b
        std::vector<uintptr_t> a, b, p;
        std::vector<uintptr_t> expected;
    } cases[] = {
        {"into a third list", 0, {1, 2}, {3}, {7, 7, 7, 7}, {1, 2, 3}},
        {"p is a", 1, {1, 2}, {3, 4}, {}, {1, 2, 3, 4}},
        {"p is b", 2, {1}, {3, 4}, {}, {1, 3, 4}},
        {"p is a and b", 3, {1, 2, 3}, {}, {}, {1, 2, 3, 1, 2, 3}},
        {"empty lists", 0, {}, {}, {5}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ztList *a = listOf(k.a), *b = listOf(k.b), *p = listOf(k.p);
        ztList *target = k.which == 0 ? p : (k.which == 2 ? b : a);
        const ztList *second = k.which == 3 ? a : b;
        target->combine(a, second);
        EXPECT_EQ(contents(target), k.expected);
        a->destroy();
        b->destroy();
        p->destroy();
    }
}

// Lists whose array was given back (setArrayLen(0)) combine and copy
// as empty lists.
TEST_F(List, CombineListsWithoutArrays)
{
    ztList *p = new ztList(4, 1), *a = new ztList(4, 1), *b = new ztList(4, 1);
    for (ztList *l : {p, a, b})
        l->setArrayLen(0);
    p->combine(a, b);
    p->combine(p, p);
    a->combine(b, a);
    EXPECT_EQ(p->copy(a), 1);
    EXPECT_EQ(p->num, 0);
    EXPECT_EQ(a->num, 0);
    for (ztList *l : {p, a, b})
        l->destroy();
}

// Counts of a few blocks, for lists that hold references.
struct Blocks {
    void *e[4];
    Blocks()
    {
        for (void *&p : e)
            p = ztMemory::malloc(8);
    }
    std::vector<int> counts() const
    {
        std::vector<int> v;
        for (void *p : e)
            v.push_back(ztMemory::getRef(p));
        return v;
    }
};

TEST_F(List, ReferencesHeld)
{
    Blocks b;
    ztList *l = new ztList(4, 1);
    l->setHoldsRefs(1);
    l->add(b.e[0]);
    l->add(b.e[1]);
    l->insert(0, b.e[2]);
    EXPECT_EQ(b.counts(), (std::vector<int>{1, 1, 1, 0}));
    l->set(0, b.e[3]); // e2 released, e3 taken
    EXPECT_EQ(b.counts(), (std::vector<int>{1, 1, 0, 1}));
    l->replace(b.e[1], b.e[2]);
    EXPECT_EQ(b.counts(), (std::vector<int>{1, 0, 1, 1}));
    l->remove(b.e[0]);
    EXPECT_EQ(b.counts(), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(l->move(0, b.e[2]), 0); // moves keep counts
    EXPECT_EQ(b.counts(), (std::vector<int>{0, 0, 1, 1}));
    l->rem();
    EXPECT_EQ(b.counts(), (std::vector<int>{0, 0, 1, 0}));
    l->add(b.e[0]);
    l->fastRemoveIndex(0);
    EXPECT_EQ(b.counts(), (std::vector<int>{1, 0, 0, 0}));
    l->reset();
    EXPECT_EQ(b.counts(), (std::vector<int>{0, 0, 0, 0}));

    // Combining references only what it adds and releases what it drops.
    ztList *a = new ztList(4, 1);
    a->add(b.e[0]);
    a->add(b.e[1]);
    ztList *c = new ztList(4, 1);
    c->add(b.e[2]);
    l->add(b.e[3]);
    EXPECT_EQ(b.counts(), (std::vector<int>{0, 0, 0, 1}));
    l->combine(a, c); // drops e3, adds e0 e1 e2
    EXPECT_EQ(b.counts(), (std::vector<int>{1, 1, 1, 0}));
    l->combine(l, l); // adds a second reference to each
    EXPECT_EQ(b.counts(), (std::vector<int>{2, 2, 2, 0}));

    // The destructor deletes what it held last.
    a->destroy();
    c->destroy();
    for (int i = 0; i < 3; i++)
        ztMemory::ref(b.e[i]);
    l->destroy(); // counts 3 -> 1
    EXPECT_EQ(b.counts(), (std::vector<int>{1, 1, 1, 0}));
    for (void *p : b.e)
        ztFree(p);
}

// A holder that needs the elements alive (a channel's table of indexed
// geometry states): from the first such holder until the last lets go the
// list references its elements, those stored meanwhile too; the last
// releases them, without deleting, unless the list holds them of its
// own. The count alone holds what it reveals and releases what it drops,
// and a removal leaves no released element past the count.
TEST_F(List, HoldersKeepTheElementsReferenced)
{
    Blocks b;
    using Counts = std::vector<int>;
    ztList *l = new ztList(4, 1);
    l->add(b.e[0]);
    EXPECT_EQ(b.counts(), (Counts{0, 0, 0, 0}));
    l->qv_holdElements();
    l->qv_holdElements();
    EXPECT_TRUE(l->holdsRefs());
    l->add(b.e[1]);
    EXPECT_EQ(b.counts(), (Counts{1, 1, 0, 0}));
    l->qv_releaseElements();
    EXPECT_EQ(b.counts(), (Counts{1, 1, 0, 0})) << "a holder is left";
    // The list's own references and its holders' are one.
    l->setHoldsRefs(1);
    l->qv_releaseElements();
    EXPECT_EQ(b.counts(), (Counts{1, 1, 0, 0}));
    l->qv_holdElements();
    l->setHoldsRefs(0);
    EXPECT_EQ(b.counts(), (Counts{1, 1, 0, 0})) << "the holder keeps them";
    l->qv_releaseElements();
    l->qv_releaseElements(); // one too many changes nothing
    EXPECT_FALSE(l->holdsRefs());
    EXPECT_EQ(b.counts(), (Counts{0, 0, 0, 0}));

    // The count: the elements it drops are released and forgotten, those
    // it reveals held.
    l->qv_holdElements();
    l->add(b.e[2]);
    EXPECT_EQ(b.counts(), (Counts{1, 1, 1, 0}));
    l->setNum(1);
    EXPECT_EQ(b.counts(), (Counts{1, 0, 0, 0}));
    l->setNum(3);
    EXPECT_EQ(contents(l), (std::vector<uintptr_t>{(uintptr_t)b.e[0], 0, 0}));
    l->set(4, b.e[3]); // reveals an empty slot 3
    EXPECT_EQ(b.counts(), (Counts{1, 0, 0, 1}));
    // Removals leave nothing past the count.
    l->removeIndex(0);
    l->rem();
    l->setNum(5);
    EXPECT_EQ(contents(l), (std::vector<uintptr_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(b.counts(), (Counts{0, 0, 0, 0}));

    // Copied into, the list keeps holding for its holder.
    ztList *src = listOf({(uintptr_t)b.e[1], (uintptr_t)b.e[2]});
    EXPECT_EQ(l->copy(src), 1);
    EXPECT_TRUE(l->holdsRefs());
    EXPECT_EQ(b.counts(), (Counts{0, 1, 1, 0}));
    l->qv_releaseElements();
    EXPECT_EQ(b.counts(), (Counts{0, 0, 0, 0}));
    l->destroy();
    src->destroy();
    for (void *p : b.e)
        ztFree(p);
}

TEST_F(List, HeldListsRevealNothingLeftFromBefore)
{
    // What a list left past its count before it held its elements, or
    // after a copy or a combination of fewer, may be freed since: a count
    // grown while held takes no reference on it (under the sanitizers a
    // freed block read here is a fault).
    for (int how = 0; how < 4; how++) {
        SCOPED_TRACE(how);
        void *gone = ztMemory::malloc(8);
        void *kept = ztMemory::malloc(8);
        ztList *l = new ztList(4, 1);
        l->add(kept);
        l->add(gone);
        if (how >= 2) {
            l->qv_holdElements();
            ztList *fewer = listOf({(uintptr_t)kept});
            if (how == 2) {
                EXPECT_EQ(l->copy(fewer), 1);
            } else {
                ztList *none = listOf({});
                l->combine(fewer, none);
                none->destroy();
            }
            fewer->destroy();
        } else {
            l->rem(); // a list that holds nothing leaves the slot as it was
        }
        ztFree(gone);
        if (how == 0)
            l->qv_holdElements();
        else if (how >= 2)
            EXPECT_EQ(ztMemory::getRef(kept), 1);
        else if (how == 1)
            l->setHoldsRefs(1);
        l->setNum(2);
        EXPECT_EQ(contents(l), (std::vector<uintptr_t>{(uintptr_t)kept, 0}));
        EXPECT_EQ(ztMemory::getRef(kept), 1);
        l->qv_releaseElements();
        l->setHoldsRefs(0);
        l->destroy();
        ztFree(kept);
    }
}

TEST_F(List, CopyAndCompare)
{
    Blocks b;
    ztList *src = new ztList(4, 1);
    src->setHoldsRefs(1);
    src->add(b.e[0]);
    src->add(b.e[1]);
    src->add(b.e[2]);
    ztList *dst = new ztList(4, 1);
    dst->add(b.e[3]);
    EXPECT_EQ(dst->copy(src), 1);
    EXPECT_EQ(contents(dst), contents(src));
    EXPECT_TRUE(dst->holdsRefs());
    EXPECT_EQ(b.counts(), (std::vector<int>{2, 2, 2, 0}));
    EXPECT_EQ(dst->compare(src), 0);

    // A fixed destination needs the same capacity.
    void *storage[2];
    ztList *fixed = new ztList(4, 1);
    fixed->setFixedArray(storage, 2);
    EXPECT_EQ(fixed->copy(src), 0);
    EXPECT_EQ(fixed->num, 0);

    struct Case {
        std::vector<uintptr_t> x, y;
        int expected;
    } cases[] = {
        {{1, 2}, {1, 3}, -1}, {{1, 2, 3}, {9}, 1}, {{9}, {1, 2}, -1},
        {{}, {}, 0},          {{4, 5}, {4, 5}, 0}, {{~(uintptr_t)0}, {1}, 1},
    };
    for (const Case &k : cases) {
        ztList *x = listOf(k.x), *y = listOf(k.y);
        EXPECT_EQ(x->compare(y), k.expected);
        x->destroy();
        y->destroy();
    }
    src->destroy();
    dst->destroy();
    fixed->destroy();
    EXPECT_EQ(b.counts(), (std::vector<int>{0, 0, 0, 0}));
    for (void *p : b.e)
        ztFree(p);
}

TEST_F(List, PrintListsElementsOnRequest)
{
    ztList *l = listOf({0x10, 0x20});
    std::string out = zttest::printed([l](FILE *f) {
        l->print(0x20, 0, "> ", f);
        l->print(0, 0, NULL, f);
    });
    char expected[512];
    snprintf(expected, sizeof expected,
             "> ztList: %p 2 elts of 8 bytes\n>       elt 0: 0x10\n>       elt 1: 0x20\n"
             "ztList: %p 2 elts of 8 bytes\n",
             (void *)l, (void *)l);
    EXPECT_EQ(out, expected);
    l->destroy();
}

TEST_F(List, FlatInterface)
{
    ztList *l = ztNewList(4, 2, NULL);
    ASSERT_NE(l, nullptr);
    ztAdd(l, P(1));
    ztAdd(l, P(2));
    ztInsert(l, 0, P(3));
    EXPECT_EQ(ztGetNum(l), 3);
    EXPECT_EQ(ztSearch(l, P(2)), 2);
    EXPECT_EQ(ztGet(l, 0), P(3));
    EXPECT_EQ(ztGetListArray(l)[1], P(1));
    EXPECT_EQ(ztGetListEltSize(l), (int)sizeof(void *));
    EXPECT_TRUE(ztIsOfType(l, ztGetListClassType()));
    EXPECT_TRUE(ztIsOfType(l, ztGetObjectClassType()));
    qvUnrefDelete(l);

    zttest::NotifyCapture capture;
    struct Case {
        const char *text;
        long (*call)();
        long neutral;
    } cases[] = {
        {"ztGetNum() NULL ztList*.", [] { return (long)ztGetNum(NULL); }, -1},
        {"ztGetListEltSize() NULL ztList*.", [] { return (long)ztGetListEltSize(NULL); }, -1},
        {"ztGetListArrayLen() NULL ztList*.", [] { return (long)ztGetListArrayLen(NULL); }, -1},
        {"ztSearch() NULL ztList*.", [] { return (long)ztSearch(NULL, NULL); }, -1},
        {"ztRemove() NULL ztList*.", [] { return (long)ztRemove(NULL, NULL); }, -1},
        {"ztMove() NULL ztList*.", [] { return (long)ztMove(NULL, 0, NULL); }, -1},
        {"ztFastRemove() NULL ztList*.", [] { return (long)ztFastRemove(NULL, NULL); }, -1},
        {"ztReplace() NULL ztList*.", [] { return (long)ztReplace(NULL, NULL, NULL); }, -1},
        {"ztGet() NULL ztList*.", [] { return (long)(intptr_t)ztGet(NULL, 0); }, 0},
        {"ztRem() NULL ztList*.", [] { return (long)(intptr_t)ztRem(NULL); }, 0},
        {"ztAdd() NULL ztList*.", [] { ztAdd(NULL, NULL); return 0L; }, 0},
    };
    for (const auto &k : cases) {
        capture.clear();
        EXPECT_EQ(k.call(), k.neutral) << k.text;
        EXPECT_TRUE(capture.has(k.text)) << k.text;
    }
}

} // namespace
