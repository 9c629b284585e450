// Value, id and record lists: long random runs of every operation,
// hostile indexes included, against a std::vector model, and the growth
// and refusal cases one by one.
#include "zt/runtime/updatables.h"

#include <ztIdList.h>
#include <ztRecordList.h>
#include <ztValueList.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using zttest::NotifyCapture;
using zttest::Thing;

namespace {

typedef std::mt19937 Rng;

// Both ends are included, and lo must not exceed hi.
int pick(Rng &rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Each family seen through one interface: its element as the model holds
// it, the empty value, and the operations whose forms differ.
template <class L, class E>
struct Ops {
    typedef L List;
    typedef E Elem;
    // `same` is the match that search is expected to use, while `equal` compares everything the
    // model must get back. They differ only for records, where two entries can match and still
    // carry different masks.
    static bool same(Elem a, Elem b) { return a == b; }
    static bool equal(Elem a, Elem b) { return a == b; }
    // An ignored element is one the list is expected to skip without changing and without a
    // warning, whatever the index. Only the id lists have one: the null object.
    static bool ignored(Elem) { return false; }
    // By default `set` answers with the value the slot held before, or the empty value when the
    // slot is new.
    static bool setAnswers(List &l, int i, Elem e, Elem previous) { return l.set(i, e) == previous; }
    static void insert(List &l, int i, Elem e) { l.insert(i, e); }
    static int move(List &l, int i, Elem e) { return l.move(i, e); }
    static int remove(List &l, Elem e) { return l.remove(e); }
    static int orderedRemove(List &l, Elem e) { return l.orderedRemove(e); }
    static void append(List &l, Elem e) { l.append(e); }
    static int search(const List &l, Elem e) { return l.search(e); }
};

struct Values : Ops<_ztIntList, int> {
    static constexpr const char *name = "ztList";
    static Elem empty() { return 0; }
    // The range leaves out 0, the empty value, so a gap slot can't be mistaken for a stored
    // element. Six values keep duplicates frequent, which exercises the first-match rule of
    // search, move and remove.
    static Elem make(Rng &rng) { return pick(rng, 1, 6); }
    static Elem at(const List &l, int i) { return l.elements[i]; }
};

struct Ids : Ops<_ztUpdatableList, ztUpdatable *> {
    static constexpr const char *name = "ztList";
    static std::vector<ztUpdatable *> pool; // objects of the application buffer
    static Elem empty() { return nullptr; }
    static Elem make(Rng &rng)
    {
        // The upper end is one past the last pool index and stands for null. With five objects,
        // one draw in six on average is the ignored element; with an empty pool every draw would
        // be.
        int k = pick(rng, 0, (int)pool.size());
        return k == (int)pool.size() ? nullptr : pool[k];
    }
    static bool ignored(Elem e) { return e == nullptr; }
    static Elem at(const List &l, int i)
    {
        Elem e = l.get(i);
        // Empty slots hold -1; filled ones resolve the same checked or not.
        if (e == nullptr)
            EXPECT_EQ(l.getId(i), -1);
        else
            EXPECT_EQ(l[i], e);
        return e;
    }
};
// Has to be filled before a run over Ids starts, with objects that stay alive and in the current
// buffer for the whole run, since the slots are read back by resolving ids.
std::vector<ztUpdatable *> Ids::pool;

struct Records : Ops<_ztDeleteList, _ztDelUp> {
    static constexpr const char *name = "SList";
    static Elem empty() { return _ztDelUp::empty(); }
    static Elem make(Rng &rng)
    {
        // Records that search takes as equal may differ in their mask.
        return {(ztMemory *)(uintptr_t)(16 * pick(rng, 1, 3)), pick(rng, 0, 1), pick(rng, 0, 2)};
    }
    static bool same(const Elem &a, const Elem &b) { return _ztDelUp::same(a, b); }
    static bool equal(const Elem &a, const Elem &b)
    {
        // Compares the mask as well, so a list that kept the wrong one of two matching records is
        // caught.
        return a.object == b.object && a.frame == b.frame && a.pipeMask == b.pipeMask;
    }
    static Elem at(const List &l, int i) { return l.elements[i]; }
    static bool setAnswers(List &l, int i, Elem e, Elem)
    {
        // The record form of `set` answers with the address of the stored record, not the previous
        // value. The elements pointer is read after the call because `set` may have grown the
        // array.
        _ztDelUp *stored = l.set(i, e);
        return stored == &l.elements[i];
    }
    static int remove(List &l, Elem e)
    {
        // Built from search and removeIndex so that it answers 1 or 0 like the other families.
        // removeIndex is expected to move the last record into the hole, as the model does.
        int i = l.search(e);
        if (i < 0)
            return 0;
        l.removeIndex(i);
        return 1;
    }
    // A failed search passes -1 on, which the record list's orderedRemove must answer with 0 and
    // no warning.
    static int orderedRemove(List &l, Elem e) { return l.orderedRemove(l.search(e)); }
};

// Applies each random operation to the list under test and to a std::vector, then compares the
// two. The model is written from the expected rules alone and takes nothing from the list's
// answers.
template <class F>
class ModelRun {
public:
    typedef typename F::Elem Elem;

    ModelRun(unsigned int seed) : rng(seed), list(pick(rng, 0, 3)) {}

    // One random operation; answers what it was, for the failure message.
    std::string step()
    {
        capture.clear();
        int refusals = 0;
        int n = (int)model.size();
        // Reaches two below zero and two past the count. With three elements the range is -2 to 5,
        // so negative, valid, append-position and gap-making indexes all turn up.
        int i = pick(rng, -2, n + 2);
        Elem e = F::make(rng);
        std::string what;
        switch (pick(rng, 0, 10)) {
        case 0: {
            what = "set " + std::to_string(i);
            // The null check comes before the index check: a null object at index -2 gives no
            // warning, so `refusals` stays 0.
            if (F::ignored(e)) {
                EXPECT_TRUE(F::setAnswers(list, i, e, F::empty()));
                break;
            }
            if (i < 0) {
                refusals = 1;
                F::setAnswers(list, i, e, F::empty());
                break;
            }
            // Read before the resize below, while i < n still tells an old slot from a new one.
            // Setting index 4 of a two-element list answers with the empty value, leaves slots 2
            // and 3 empty and makes the count 5.
            Elem previous = i < n ? model[i] : F::empty();
            if (i >= n)
                model.resize(i + 1, F::empty());
            model[i] = e;
            EXPECT_TRUE(F::setAnswers(list, i, e, previous));
            EXPECT_GT(list.capacity, i);
            break;
        }
        case 1:
            what = "setNum " + std::to_string(i);
            list.setNum(i);
            if (i < 0)
                refusals = 1;
            else
                model.resize(i, F::empty());
            break;
        case 2:
            what = "insert " + std::to_string(i);
            F::insert(list, i, e);
            if (F::ignored(e))
                break;
            // An index equal to the count is accepted and acts as an append.
            if (i < 0 || i > n)
                refusals = 1;
            else
                model.insert(model.begin() + i, e);
            break;
        case 3: {
            what = "move " + std::to_string(i);
            int answer = F::move(list, i, e);
            // Stays -1 for an ignored element, a refused index and an element that isn't in the
            // list; only the refused index warns.
            int expected = -1;
            if (F::ignored(e)) {
            } else if (i < 0 || i >= n) {
                refusals = 1;
            } else if (int p = find(e); p >= 0) {
                // Moving forward shifts the elements between down by one: with p = 0 and i = 2, a
                // b c becomes b c a. Moving back shifts them up: with p = 2 and i = 0 it becomes c
                // a b. When p equals i the second rotate does nothing, and the answer is still i.
                if (p < i)
                    std::rotate(model.begin() + p, model.begin() + p + 1, model.begin() + i + 1);
                else
                    std::rotate(model.begin() + i, model.begin() + p, model.begin() + p + 1);
                expected = i;
            }
            EXPECT_EQ(answer, expected);
            break;
        }
        case 4: {
            what = "remove";
            int p = F::ignored(e) ? -1 : find(e);
            EXPECT_EQ(F::remove(list, e), p >= 0 ? 1 : 0);
            if (p >= 0) {
                // Plain removal does not keep the order: the last element fills the hole. Removing
                // b from a b c d leaves a d c.
                model[p] = model.back();
                model.pop_back();
            }
            break;
        }
        case 5: {
            what = "orderedRemove";
            int p = F::ignored(e) ? -1 : find(e);
            EXPECT_EQ(F::orderedRemove(list, e), p >= 0 ? 1 : 0);
            if (p >= 0)
                model.erase(model.begin() + p);
            break;
        }
        case 6:
            what = "append one";
            F::append(list, e);
            if (!F::ignored(e))
                model.push_back(e);
            break;
        case 7: {
            what = "append a list";
            typename F::List other(pick(rng, 1, 4));
            std::vector<Elem> added;
            fill(other, added);
            // Taken before the append, as growth is expected only when the sum exceeds the old
            // capacity. Three elements in a capacity of 4 plus two more must give a capacity of 5,
            // not 8.
            int room = list.capacity;
            list.append(other);
            if (n + (int)added.size() > room) {
                EXPECT_EQ(list.capacity, n + (int)added.size()) << "grown to exactly the sum";
            }
            model.insert(model.end(), added.begin(), added.end());
            break;
        }
        case 8: {
            what = "swap";
            typename F::List other(pick(rng, 1, 4));
            std::vector<Elem> added;
            fill(other, added);
            list.swap(other);
            std::swap(model, added);
            // After the swaps `added` holds the old model, so this checks the half that went out;
            // the comparison at the end of the step checks the half that came in.
            expectSame(other, added);
            break;
        }
        case 9:
            what = "search";
            EXPECT_EQ(F::search(list, e), F::ignored(e) ? -1 : find(e));
            break;
        default: {
            what = "copy";
            // Starts with a capacity of 1, so assigning a longer list also has to make room.
            typename F::List copy(1);
            copy = list;
            expectSame(copy, model);
            break;
        }
        }
        // An exact count catches a missing warning as well as an unwanted one.
        EXPECT_EQ(capture.count(ZT_NFY_WARN), (size_t)refusals) << what;
        for (const zttest::Message &m : capture.messages())
            EXPECT_EQ(m.text.rfind(std::string(F::name) + "::", 0), 0u) << m.text;
        // Comparing everything after each step pins a fault to the operation that caused it, not
        // to a later one that happens to read the slot.
        expectSame(list, model);
        return what;
    }

    // Must stay declared before `list`: members are initialised in declaration order, and the
    // list's starting capacity is drawn from this generator.
    Rng rng;
    typename F::List list;
    std::vector<Elem> model;
    NotifyCapture capture;

private:
    // Gives the first match by `same`, which is also the one the list must pick among duplicates.
    int find(const Elem &e) const
    {
        for (size_t k = 0; k < model.size(); k++)
            if (F::same(model[k], e))
                return (int)k;
        return -1;
    }

    // Appends up to five elements and notes in `added` those the list should have kept. The
    // capacity is at most 4, so some of these lists grow while being filled.
    void fill(typename F::List &other, std::vector<Elem> &added)
    {
        for (int k = pick(rng, 0, 5); k > 0; k--) {
            Elem e = F::make(rng);
            F::append(other, e);
            if (!F::ignored(e))
                added.push_back(e);
        }
    }

    // A failed ASSERT returns from this function only, so the caller carries on and runModel stops
    // the run. The count is checked first, which keeps the indexing of the model in range.
    static void expectSame(const typename F::List &l, const std::vector<Elem> &m)
    {
        ASSERT_EQ(l.count, (int)m.size());
        ASSERT_GE(l.capacity, l.count);
        for (int k = 0; k < l.count; k++)
            ASSERT_TRUE(F::equal(F::at(l, k), m[k])) << "slot " << k;
    }
};

template <class F>
void runModel()
{
    // Fixed seeds let a failure be repeated from the seed and step in its message.
    for (unsigned int seed : {1u, 2u, 3u, 4u}) {
        ModelRun<F> run(seed);
        for (int s = 0; s < 3000; s++) {
            std::string what = run.step();
            // Stops at the first failure, because once list and model differ the later steps would
            // only report the same fault again.
            if (::testing::Test::HasFailure())
                FAIL() << F::name << " seed " << seed << " step " << s << ": " << what;
        }
    }
}

} // namespace

TEST(Lists, ValueListsFollowTheModel) { runModel<Values>(); }

TEST(Lists, RecordListsFollowTheModel) { runModel<Records>(); }

TEST(Lists, IdListsFollowTheModel)
{
    zttest::configure();
    // Alternates the two kinds, giving three misc objects and two nodes, so the lists hold ids
    // from both id spaces.
    for (int k = 0; k < 5; k++)
        Ids::pool.push_back(k % 2 ? Thing::makeNode() : Thing::make());
    runModel<Ids>();
}

TEST(Lists, GrowthAndTheGap)
{
    NotifyCapture capture;
    _ztVoidList v(1);
    int a, b, c;
    EXPECT_EQ(v.set(5, &a), nullptr);
    // Capacity doubles from 1 until it exceeds the index: 1, 2, 4, 8.
    EXPECT_EQ(v.capacity, 8);
    EXPECT_EQ(v.count, 6);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(v[i], nullptr);

    _ztIntList n(4);
    n.setNum(4);
    EXPECT_EQ(n.capacity, 8) << "the capacity ends above the count";
    _ztIntList zero(0);
    EXPECT_EQ(zero.capacity, 1) << "a capacity of 0 is taken as 1";
    zero.set(2, 9);
    EXPECT_EQ(zero.capacity, 4);

    // A set or setNum past the count never brings back what was removed.
    _ztIntList ids(4);
    for (int i = 1; i <= 4; i++)
        ids.append(i);
    // Drops 2, 3 and 4. The `set` that follows reopens slots 1 and 2, which must read 0 and not
    // the old 2 and 3.
    ids.setNum(1);
    ids.set(3, 7);
    EXPECT_EQ(std::vector<int>(ids.elements, ids.elements + ids.count),
              (std::vector<int>{1, 0, 0, 7}));
    ids.setNum(1);
    // Slot 3 held 7 before the list was cut back to one element, so growing over it must clear it.
    ids.setNum(4);
    EXPECT_EQ(ids[3], 0);

    // Appending a list grows to exactly the sum.
    _ztVoidList full(4), three(3);
    // Four appends fill the capacity of 4 exactly without growing it. Had they doubled it to 8,
    // the list appended next would fit and the capacity would not be 7.
    for (int i = 0; i < 4; i++)
        full.append(&a);
    for (int i = 0; i < 3; i++)
        three.append(&b);
    full.append(three);
    EXPECT_EQ(full.capacity, 7);
    EXPECT_EQ(full.count, 7);
    // Appending a list to itself must take the source count once, before it changes, and must
    // survive the growth of the array it reads from. Slot 13 is the second copy of slot 6.
    full.append(full);
    EXPECT_EQ(full.count, 14);
    EXPECT_EQ(full[13], &b);

    // The order of removals and moves.
    _ztVoidList l(1);
    auto fill = [&](std::vector<void *> e) {
        l.setNum(0);
        for (void *p : e)
            l.append(p);
    };
    auto now = [&] { return std::vector<void *>(l.elements, l.elements + l.count); };
    int d;
    fill({&a, &b, &c, &d});
    EXPECT_EQ(l.remove(&b), 1);
    EXPECT_EQ(now(), (std::vector<void *>{&a, &d, &c}));
    fill({&a, &b, &c, &d});
    EXPECT_EQ(l.orderedRemove(&b), 1);
    EXPECT_EQ(now(), (std::vector<void *>{&a, &c, &d}));
    fill({&a, &b, &c});
    EXPECT_EQ(l.move(0, &c), 0);
    EXPECT_EQ(now(), (std::vector<void *>{&c, &a, &b}));
    fill({&a, &b, &c});
    EXPECT_EQ(l.move(2, &a), 2);
    EXPECT_EQ(now(), (std::vector<void *>{&b, &c, &a}));
    EXPECT_EQ(l.orderedRemoveIndex(1), 1);
    // The list now has two elements, so index 2 is one past the end. That answers 0 without a
    // message, unlike a negative index, which warns.
    EXPECT_EQ(l.orderedRemoveIndex(2), 0);
    EXPECT_EQ(now(), (std::vector<void *>{&b, &a}));

    // Floats compare exactly.
    _ztFloatList f(2);
    f.append(NAN);
    f.append(1.5f);
    // NaN compares unequal to itself, so it can be stored but not found; a bytewise comparison
    // would find it.
    EXPECT_EQ(f.search(NAN), -1);
    EXPECT_EQ(f.search(1.5f), 1);
    EXPECT_TRUE(capture.messages().empty());
}

TEST(Lists, RefusalsAreWarned)
{
    struct Case {
        const char *name;
        std::function<void()> call;
        int severity;
        int errorClass;
        const char *text;
    };
    _ztVoidList v(2);
    _ztMergeUpdateList r(2);
    int a;
    // The two appends leave `v` full at a capacity of 2, and `r` holds one record. The limits in
    // the expected texts follow from this: `move` names the last index, 1 for `v` and 0 for `r`,
    // while `insert` names the count, 2.
    v.append(&a);
    v.append(&a);
    r.append({10, -1, &a, NULL, NULL});
    // The cases share the two lists and run in order, so each relies on the earlier ones having
    // changed nothing.
    const Case cases[] = {
        {"move beyond", [&] { v.move(2, &a); }, ZT_NFY_WARN, ZT_NFY_RESOURCE,
         "ztList::move() - index of 2 is beyond max of 1"},
        {"record move beyond", [&] { r.move(3, r[0]); }, ZT_NFY_WARN, ZT_NFY_RESOURCE,
         "SList::move() - index of 3 is beyond max of 0"},
        {"move negative", [&] { v.move(-1, &a); }, ZT_NFY_WARN, ZT_NFY_USAGE,
         "ztList::move() - index of -1 is negative"},
        {"set negative", [&] { v.set(-3, &a); }, ZT_NFY_WARN, ZT_NFY_USAGE,
         "ztList::set() - index of -3 is negative"},
        {"record set negative", [&] { r.set(-1, r[0]); }, ZT_NFY_WARN, ZT_NFY_USAGE,
         "SList::set() - index of -1 is negative"},
        {"setNum negative", [&] { v.setNum(-1); }, ZT_NFY_WARN, ZT_NFY_USAGE,
         "ztList::setNum() - index of -1 is negative"},
        {"insert past the count", [&] { v.insert(3, &a); }, ZT_NFY_WARN, ZT_NFY_USAGE,
         "ztList::insert() - index of 3 is beyond max of 2"},
        {"insert negative", [&] { r.insert(-1, r[0]); }, ZT_NFY_WARN, ZT_NFY_USAGE,
         "SList::insert() - index of -1 is negative"},
        {"ordered removal negative", [&] { v.orderedRemoveIndex(-1); }, ZT_NFY_WARN,
         ZT_NFY_USAGE, "ztList::orderedRemoveIndex() - index of -1 is negative"},
        // Growth is bounded before it doubles: nothing overflows, nothing
        // is allocated, and the list is left as it was.
        {"set past every capacity", [&] { v.set(INT_MAX, &a); }, ZT_NFY_FATAL,
         ZT_NFY_RESOURCE, "List grown out of bounds\n"},
        {"setNum past every capacity", [&] { v.setNum(INT_MAX); }, ZT_NFY_FATAL,
         ZT_NFY_RESOURCE, "List grown out of bounds\n"},
        {"setSize past every capacity", [&] { r.setSize(INT_MAX); }, ZT_NFY_FATAL,
         ZT_NFY_RESOURCE, "List grown out of bounds\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NotifyCapture capture;
        c.call();
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].severity, c.severity);
        EXPECT_EQ(capture.messages()[0].errorClass, c.errorClass);
        EXPECT_EQ(capture.messages()[0].text, c.text);
        // Checked after every case, the fatal ones included: control comes back to the test and
        // the lists must be as they were.
        EXPECT_EQ(v.count, 2);
        EXPECT_EQ(v.capacity, 2);
        EXPECT_EQ(r.count, 1);
        EXPECT_EQ(r.capacity, 2);
    }
    // Refusals of an id list's own forms answer quietly: a NULL object.
    _ztUpdatableList ids(1);
    // A typed variable selects the overloads that take an object. `remove` also accepts an integer
    // id, which a bare NULL could match instead.
    ztUpdatable *none = nullptr;
    NotifyCapture capture;
    EXPECT_EQ(ids.set(3, none), nullptr);
    EXPECT_EQ(ids.count, 0);
    // The list is empty, so index 0 is out of range too; the null object is noticed first and
    // nothing is reported.
    EXPECT_EQ(ids.move(0, none), -1);
    EXPECT_EQ(ids.remove(none), 0);
    EXPECT_EQ(ids.search(none), -1);
    EXPECT_TRUE(capture.messages().empty());
    // The record list's own ordered removal refuses quietly.
    EXPECT_EQ(r.orderedRemove(1), 0);
    EXPECT_EQ(r.orderedRemove(-1), 0);
    EXPECT_TRUE(capture.messages().empty());
}

TEST(Lists, IdListsResolveThroughTheBuffers)
{
    ztBuffer *app = zttest::configure();
    Thing *a = Thing::make(), *b = Thing::makeNode();
    _ztUpdatableList l(1);
    // Slots 0 to 2 are opened as a gap and hold the id -1, which resolves to null.
    EXPECT_EQ(l.set(3, a), nullptr);
    EXPECT_EQ(l.count, 4);
    EXPECT_EQ(l.getId(0), -1);
    EXPECT_EQ(l.get(1), nullptr);
    EXPECT_EQ(l.get(3), a);
    EXPECT_EQ(l.set(3, b), a) << "the object the slot held";
    EXPECT_EQ(l.getApp(4), nullptr);
    EXPECT_EQ(l.getApp(-1), nullptr);
    EXPECT_EQ(l.get(4), nullptr);

    // The same list reaches each buffer's copy: the current buffer's, or
    // the application buffer's first through getApp.
    ztBuffer *user = new ((void *)NULL) ztBuffer;
    // The clone keeps the id of `b`, so slot 3, which stores only that id, can reach either
    // object.
    ztUpdatable *copy = b->zt_bufferClone(user);
    user->select();
    EXPECT_EQ(l[3], copy);
    EXPECT_EQ(l.get(3), copy);
    EXPECT_EQ(l.getApp(3), b);
    // An object only the current buffer holds.
    Thing *own = Thing::make();
    // `own` was made while the user buffer was selected and belongs to it. getApp finds nothing in
    // the application buffer and falls back to the current one.
    l.append(own);
    EXPECT_EQ(l.getApp(4), own);
    app->select();
    EXPECT_EQ(l.get(4), nullptr);
    // Removal by id works even though the id no longer resolves from the current buffer. The count
    // goes from 5 to 4 here and to 3 once `b` is taken out, leaving the three empty slots.
    EXPECT_EQ(l.remove(own->zt_getztId()), 1);
    EXPECT_EQ(l.orderedRemove(b), 1);
    EXPECT_EQ(l.count, 3);
    // A destroyed object's id resolves to nothing.
    l.append(a);
    // Destroying the object does not take its id out of the list: slot 3 remains and resolves to
    // null.
    app->zt_destroyUpdatable(a, 0);
    EXPECT_EQ(l.get(3), nullptr);
}
