// The hash table: long random runs against a std::unordered_multimap, where
// a table with an index and one without answer alike and hold the same
// entries in the same order; the bucket placements of the three rules,
// removal order, refusals, and resets that reuse what they emptied.
#include <ztHashTable.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

using zttest::NotifyCapture;

namespace {

// Checks the table in two ways: ModelRun applies random operations to a plain table, an indexed
// table and a standard multimap in step, and the other tests trace small tables by hand. The two
// functions here are the match tests handed to the table, which calls them with the caller's data
// first and the stored value second and takes nonzero as a match. The table stores bare pointers,
// so the addresses of cells serve as values, and bucketValues reads a bucket in its stored order.
int sameValue(void *data, void *value) { return data == value; }
int anyValue(void *, void *) { return 1; }

// Only the addresses matter. Having just eight makes random steps often repeat a value under the
// same key.
int cells[8];

std::vector<void *> bucketValues(_ztHashTable &t, int b)
{
    std::vector<void *> v;
    _ztHashBucket *bucket = t.getBucket(b);
    for (int i = 0; i < bucket->count; i++)
        v.push_back(bucket->elements[i].value);
    return v;
}

// The model knows which pairs exist but not the order in which the table keeps them. Answers that
// depend on order are therefore checked against the set of possible values, while the two tables
// are held to the same order as each other.
class ModelRun {
public:
    ModelRun(unsigned int seed, int buckets)
        : rng(seed), table(buckets), indexed(buckets, true), n(buckets)
    {
        // Keys that share buckets, the edges of 32 bits, negatives.
        for (long k : {0L, -1L, 7L, 7L + n, 7L + 2 * n, 0x7fffffffL, -7L, 123456789L,
                       (long)n - 1, 0x100000007L})
            keys.push_back(k);
    }

    void step(int s)
    {
        long key = keys[pick(0, (int)keys.size() - 1)];
        // The model is keyed by the same low 32 bits that the table uses, or 7 and 0x100000007
        // would count as two keys.
        uint32_t k = (uint32_t)key;
        void *data = &cells[pick(0, 7)];
        SCOPED_TRACE("step " + std::to_string(s) + " key " + std::to_string(key));
        // Both tables give one answer (and one value), each through its
        // own call where two are given.
        auto either = [this](auto plainCall, auto indexedCall) {
            // Both start as null, so a call that finds nothing and leaves its value alone still
            // compares equal. The pair returned comes from the plain table, after the checks that
            // the indexed one agrees.
            void *v1 = nullptr, *v2 = nullptr;
            int a1 = plainCall(table, v1), a2 = indexedCall(indexed, v2);
            EXPECT_EQ(a1, a2) << "with and without an index";
            EXPECT_EQ(v1, v2) << "with and without an index";
            return std::make_pair(a1, v1);
        };
        auto both = [&either](auto call) { return either(call, call); };
        // Eleven equally likely numbers choose the operation. Entering and removing an exact pair
        // have two numbers each, so they come up twice as often as the others.
        switch (pick(0, 10)) {
        case 0: {
            // Without a match test, an entry is refused as soon as its key is present, whatever
            // the value.
            int expected = model.count(k) ? 0 : 1;
            ASSERT_EQ(both([&](_ztHashTable &t, void *&) { return t.enter(key, data); }).first,
                      expected);
            if (expected)
                model.emplace(k, data);
            break;
        }
        case 1:
        case 9: {
            // With a test for the value, a key may hold several values and only an exact repeat of
            // the pair is refused.
            int expected = has(k, data) ? 0 : 1;
            auto viaTest = [&](_ztHashTable &t, void *&) { return t.enter(key, sameValue, data); };
            auto direct = [&](_ztHashTable &t, void *&) { return t.enterValue(key, data); };
            // A coin decides which table gets the call with a match test and which gets the direct
            // one, so each form is tried both with and without an index.
            ASSERT_EQ(pick(0, 1) ? either(viaTest, direct).first : either(direct, viaTest).first,
                      expected);
            if (expected)
                model.emplace(k, data);
            break;
        }
        case 2: {
            auto r = both([&](_ztHashTable &t, void *&v) { return t.find(key, v); });
            ASSERT_EQ(r.first, model.count(k) ? 1 : 0);
            if (r.first) {
                // When the key has several values, any one of them passes here, because the model
                // cannot say which the table holds first.
                EXPECT_TRUE(has(k, r.second));
            }
            break;
        }
        case 3:
            ASSERT_EQ(both([&](_ztHashTable &t, void *&v) {
                          return t.find(key, sameValue, data, v);
                      }).first,
                      has(k, data) ? 1 : 0);
            break;
        case 4: {
            // Unique among every value of the key, and among one value.
            int expected = model.count(k) == 1 ? 1 : 0;
            auto r = both([&](_ztHashTable &t, void *&v) {
                return t.findUnique(key, anyValue, nullptr, v);
            });
            ASSERT_EQ(r.first, expected);
            if (expected) {
                EXPECT_EQ(r.second, model.find(k)->second);
            }
            ASSERT_EQ(both([&](_ztHashTable &t, void *&v) {
                          return t.findUnique(key, sameValue, data, v);
                      }).first,
                      pairs(k, data) == 1);
            break;
        }
        case 5: {
            // The first entry of the key is the one find gives.
            void *value = nullptr;
            // Asking before the removal is the only way to learn which value will go, so that the
            // model can drop the same one.
            int expected = table.find(key, value);
            ASSERT_EQ(both([&](_ztHashTable &t, void *&) { return t.remove(key); }).first,
                      expected);
            if (expected)
                erase(k, value);
            break;
        }
        case 6:
        case 10: {
            int expected = has(k, data) ? 1 : 0;
            auto viaTest = [&](_ztHashTable &t, void *&) { return t.remove(key, sameValue, data); };
            auto direct = [&](_ztHashTable &t, void *&) { return t.removeValue(key, data); };
            ASSERT_EQ(pick(0, 1) ? either(viaTest, direct).first : either(direct, viaTest).first,
                      expected);
            if (expected)
                erase(k, data);
            break;
        }
        case 7:
            // A reset happens in about one step of 110, rare enough for the tables to fill up in
            // between.
            if (pick(0, 9) == 0) {
                table.reset();
                indexed.reset();
                model.clear();
            }
            break;
        default:
            // This is how exact duplicates get in: with no test there is nothing to refuse the
            // entry, so the same pair can be stored several times.
            ASSERT_EQ(both([&](_ztHashTable &t, void *&) { return t.enter(key, nullptr, data); })
                          .first,
                      1)
                << "a NULL test matches nothing";
            model.emplace(k, data);
            break;
        }
        // Comparing the whole contents after each step shows damage at the step that caused it,
        // even if that step's own answer was right.
        expectSame();
        expectAlike();
    }

    std::mt19937 rng;
    _ztHashTable table, indexed;
    int n;

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    int pairs(uint32_t k, void *v) const
    {
        auto range = model.equal_range(k);
        return (int)std::count_if(range.first, range.second,
                                  [v](auto &e) { return e.second == v; });
    }
    bool has(uint32_t k, void *v) const { return pairs(k, v) > 0; }

    void erase(uint32_t k, void *v)
    {
        // Only one matching pair may go, as in the table: of two {7, a} entries one must stay. The
        // return has to follow the erase at once, because the loop's iterator is no longer valid.
        auto range = model.equal_range(k);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == v) {
                model.erase(it);
                return;
            }
    }

    // The values in some order, the buckets in use listed exactly once,
    // each entry in its key's bucket.
    void expectSame()
    {
        // Values repeat, so they are counted in a multiset, while a bucket counts once however
        // many entries it has.
        std::multiset<void *> want, got;
        std::set<int> used;
        for (auto &e : model) {
            want.insert(e.second);
            // The remainder is taken on the unsigned key: with 11 buckets, key -1 is 4294967295
            // and belongs in bucket 3. A signed remainder would give -1.
            used.insert((int)(e.first % (uint32_t)n));
        }
        const _ztVoidList &values = table.getValues();
        got.insert(values.elements, values.elements + values.count);
        ASSERT_EQ(got, want);
        ASSERT_EQ(table.getNumNonEmpty(), (int)used.size());
        size_t entries = 0;
        for (int i = 0; i < table.getNumNonEmpty(); i++) {
            _ztHashBucket *b = table.getNonEmpty(i);
            // The subtraction gives the bucket's index because the buckets lie in one array that
            // starts at getBucket(0).
            int index = (int)(b - table.getBucket(0));
            ASSERT_TRUE(used.count(index)) << "bucket " << index;
            ASSERT_GT(b->count, 0);
            for (int j = 0; j < b->count; j++)
                ASSERT_EQ((uint32_t)b->elements[j].key % (uint32_t)n, (uint32_t)index);
            entries += b->count;
        }
        // Together with the checks above, the total rules out entries left over in or missing from
        // the listed buckets.
        ASSERT_EQ(entries, model.size());
    }

    // The two tables hold the same entries and values, in the same order.
    void expectAlike()
    {
        // The list of buckets in use must agree in order as well, so the position i is compared
        // and not only the set of buckets.
        ASSERT_EQ(table.getNumNonEmpty(), indexed.getNumNonEmpty());
        for (int i = 0; i < table.getNumNonEmpty(); i++) {
            _ztHashBucket *a = table.getNonEmpty(i), *b = indexed.getNonEmpty(i);
            ASSERT_EQ(a - table.getBucket(0), b - indexed.getBucket(0)) << "bucket in use " << i;
            ASSERT_EQ(a->count, b->count);
            for (int j = 0; j < a->count; j++) {
                ASSERT_EQ(a->elements[j].key, b->elements[j].key);
                ASSERT_EQ(a->elements[j].value, b->elements[j].value);
            }
        }
        const _ztVoidList &va = table.getValues(), &vb = indexed.getValues();
        ASSERT_EQ(std::vector<void *>(va.elements, va.elements + va.count),
                  std::vector<void *>(vb.elements, vb.elements + vb.count));
    }

    std::vector<long> keys;
    std::unordered_multimap<uint32_t, void *> model;
};

} // namespace

TEST(HashTable, FollowsTheModel)
{
    // One bucket makes every key collide, 11 makes some collide, and 577 is the default size,
    // where most of these keys stand alone.
    for (int buckets : {1, 11, 577}) {
        for (unsigned int seed : {1u, 2u, 3u}) {
            ModelRun run(seed, buckets);
            for (int s = 0; s < 3000; s++) {
                run.step(s);
                // The ASSERT checks only leave the function they stand in, so the loop has to stop
                // by itself. The step it reports is then the first that went wrong.
                if (::testing::Test::HasFailure())
                    FAIL() << buckets << " buckets, seed " << seed << " step " << s;
            }
        }
    }
}

TEST(HashTable, BucketPlacements)
{
    NotifyCapture capture;
    _ztHashTable t;
    ASSERT_EQ(t.getNumBuckets(), 577);
    void *a = &cells[0], *b = &cells[1], *c = &cells[2], *d = &cells[3], *e = &cells[4];

    // The plain rule: keys as unsigned 32-bit numbers.
    EXPECT_EQ(t.enter(0, a), 1);
    EXPECT_EQ(t.enter(-1, b), 1);
    EXPECT_EQ(t.enter(7, c), 1);
    // Key 7 already has an entry, so d is refused and the bucket still holds only c.
    EXPECT_EQ(t.enter(7, d), 0);
    EXPECT_EQ(bucketValues(t, 0), std::vector<void *>{a});
    EXPECT_EQ(bucketValues(t, 286), std::vector<void *>{b}) << "4294967295 mod 577";
    EXPECT_EQ(bucketValues(t, 7), std::vector<void *>{c});
    void *v = nullptr;
    EXPECT_EQ(t.find(7, v), 1);
    EXPECT_EQ(v, c);
    EXPECT_EQ(t.find(0x100000007L, v), 1) << "only the low 32 bits count";
    EXPECT_EQ(t.getValues().count, 3);

    // The direct rule: bucket 3 itself; the values do not change.
    t.add(3, d);
    // The entry also gets 3 as its key, and 3 mod 577 is 3, so a plain find reaches it. The value
    // list keeps its three values because add does not record there.
    EXPECT_EQ(bucketValues(t, 3), std::vector<void *>{d});
    EXPECT_EQ(t.find(3, v), 1);
    EXPECT_EQ(v, d);
    EXPECT_EQ(t.getValues().count, 3);

    // The mixed rule. Keys with four equal bytes mix to 0 and collect in
    // the first bucket of the range.
    EXPECT_EQ(_ztHashTable::_hashKey(0), 0u);
    EXPECT_EQ(_ztHashTable::_hashKey(-1), 0u);
    // This mixed value explains two placements below: 83952131 mod 577 is 362, its bucket in the
    // whole table, and 83952131 mod 50 is 31, which gives bucket 131 in the range that starts at
    // 100.
    EXPECT_EQ(_ztHashTable::_hashKey(0x01020304), 83952131u);
    _ztHashTable m;
    // The two numbers after the key are the first bucket and the number of buckets, so this range
    // is 10 to 29.
    m.merge(0, 10, 20, a);
    m.merge(-1, 10, 20, b);
    EXPECT_EQ(bucketValues(m, 10), (std::vector<void *>{a, b}));
    // A key stays in its first bucket while that bucket begins with it;
    // another key whose first bucket is taken goes to its second.
    m.merge(0x01020304, a);
    m.merge(0x01020304, b);
    m.merge(150, c);
    m.merge(150, d);
    // Key 150 also has 362 as its first bucket, as the _hashFunc call below shows. Key 0x01020304
    // got there first, so both entries of 150 go to bucket 65.
    EXPECT_EQ(bucketValues(m, 362), (std::vector<void *>{a, b}));
    EXPECT_EQ(bucketValues(m, 65), (std::vector<void *>{c, d}));
    EXPECT_EQ(_ztHashTable::_hashFunc(150, 0, 577), 362);
    // A range of no buckets gives -1, which is not a bucket index.
    EXPECT_EQ(_ztHashTable::_hashFunc(150, 7, 0), -1);
    // Within a sub-range.
    m.merge(0x01020304, 100, 50, e);
    m.merge(65545, 100, 50, a);
    EXPECT_EQ(bucketValues(m, 131), std::vector<void *>{e});
    EXPECT_EQ(bucketValues(m, 115), std::vector<void *>{a});
    EXPECT_EQ(m.getValues().count, 0);
    EXPECT_TRUE(capture.messages().empty());
}

// Removal moves the bucket's last entry and the last value into the
// places it frees, with an index and without; entries that merge and add
// place are found by the key of their bucket.
TEST(HashTable, RemovalMovesTheLast)
{
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        // With a single bucket, all entries sit in one array, so the order after each removal can
        // be read directly.
        _ztHashTable t(1, indexed);
        void *a = &cells[0], *b = &cells[1], *c = &cells[2], *d = &cells[3], *e = &cells[4];
        auto values = [&t] {
            const _ztVoidList &v = t.getValues();
            return std::vector<void *>(v.elements, v.elements + v.count);
        };
        auto keys = [&t] {
            std::vector<int> k;
            for (int i = 0; i < t.getBucket(0)->count; i++)
                k.push_back(t.getBucket(0)->elements[i].key);
            return k;
        };
        for (int k = 1; k <= 5; k++)
            ASSERT_EQ(t.enter(k, &cells[k - 1]), 1);
        // Of the keys 1 to 5, the last one, 5, moves into the place of 2, and its value e moves
        // into the place of b. Nothing else shifts.
        EXPECT_EQ(t.removeValue(2, b), 1);
        EXPECT_EQ(keys(), (std::vector<int>{1, 5, 3, 4}));
        EXPECT_EQ(values(), (std::vector<void *>{a, e, c, d}));
        EXPECT_EQ(t.removeValue(2, b), 0);
        // Now 4 is last, so it fills the first place and d goes with it, leaving 4, 5, 3.
        EXPECT_EQ(t.remove(1), 1);
        EXPECT_EQ(keys(), (std::vector<int>{4, 5, 3}));
        EXPECT_EQ(values(), (std::vector<void *>{d, e, c}));

        // Two entries {3, c}: the first goes, the other is still found.
        ASSERT_EQ(t.enter(3, nullptr, c), 1);
        void *v = nullptr;
        // Two equal pairs are two matches, so the search for a unique one fails until one of them
        // is removed.
        EXPECT_EQ(t.findUnique(3, sameValue, c, v), 0);
        EXPECT_EQ(t.removeValue(3, c), 1);
        EXPECT_EQ(keys(), (std::vector<int>{4, 5, 3}));
        EXPECT_EQ(values(), (std::vector<void *>{d, e, c}));
        EXPECT_EQ(t.findUnique(3, sameValue, c, v), 1);
        // The pair that remains still blocks a repeat, although the removal has just moved it to
        // another place.
        EXPECT_EQ(t.enterValue(3, c), 0);

        // Both calls store under key 0, the number of the only bucket. The bucket now holds 4, 5,
        // 3, 0, 0, while the value list stays at d, e, c.
        t.add(0, a);
        t.merge(0, b);
        EXPECT_EQ(t.findUnique(0, sameValue, a, v), 1);
        EXPECT_EQ(v, a);
        EXPECT_EQ(t.findUnique(0, anyValue, nullptr, v), 0);
        EXPECT_EQ(values(), (std::vector<void *>{d, e, c}));
        // Key 0 is listed twice because each call removes one entry, so five calls empty the
        // bucket.
        for (int k : {0, 0, 3, 4, 5})
            EXPECT_EQ(t.remove(k), 1) << k;
        EXPECT_EQ(t.getNumNonEmpty(), 0);
        EXPECT_EQ(t.getValues().count, 0);
        EXPECT_EQ(t.findUnique(3, anyValue, nullptr, v), 0);
    }
}

TEST(HashTable, SharedKeysAndRefusals)
{
    // Several entries share a key, told apart by their names.
    _ztHashTable t(11);
    auto sameName = [](void *data, void *value) {
        return (int)(strcmp((const char *)data, (const char *)value) == 0);
    };
    // The separate arrays give x and x2 equal text at different addresses, so a match between them
    // can only come from the name test.
    char x[] = "x", y[] = "y", x2[] = "x";
    EXPECT_EQ(t.enter(42, sameName, x), 1);
    EXPECT_EQ(t.enter(42, sameName, y), 1);
    EXPECT_EQ(t.enter(42, sameName, x2), 0);
    void *v = nullptr;
    EXPECT_EQ(t.findUnique(42, sameName, x2, v), 1);
    // The value handed back is the pointer that was stored, not the equal name used for the
    // search.
    EXPECT_EQ(v, x);
    EXPECT_EQ(t.findUnique(42, anyValue, nullptr, v), 0);
    // A null test matches nothing, even though x itself is stored under this key.
    EXPECT_EQ(t.find(42, nullptr, x, v), 0);
    EXPECT_EQ(t.remove(42, sameName, x2), 1);
    EXPECT_EQ(t.find(42, v), 1);
    EXPECT_EQ(v, y);

    struct Case {
        const char *name;
        std::function<void()> call;
        int errorClass;
        const char *text;
    };
    // Only y is left at this point, in bucket 9, since 42 mod 11 is 9. That makes bucket 0 one
    // that is not in use. The last bucket in a merge message is first + count - 1: 3 + 0 - 1 is 2,
    // and 9 + 4 - 1 is 12, beyond the last bucket, 10.
    const Case cases[] = {
        {"add before the table", [&] { t.add(-1, x); }, ZT_NFY_USAGE,
         "_ztHashTable::add() Bucket -1 is not within 0 to 10."},
        {"add past the table", [&] { t.add(11, x); }, ZT_NFY_USAGE,
         "_ztHashTable::add() Bucket 11 is not within 0 to 10."},
        {"merge over no bucket", [&] { t.merge(5, 3, 0, x); }, ZT_NFY_USAGE,
         "_ztHashTable::merge() Bucket range 3 to 2 is not within 0 to 10."},
        {"merge from before the table", [&] { t.merge(5, -1, 4, x); }, ZT_NFY_USAGE,
         "_ztHashTable::merge() Bucket range -1 to 2 is not within 0 to 10."},
        {"merge past the table", [&] { t.merge(5, 9, 4, x); }, ZT_NFY_USAGE,
         "_ztHashTable::merge() Bucket range 9 to 12 is not within 0 to 10."},
        {"empty a bucket not in use", [&] { t._emptyBucket(t.getBucket(0)); },
         ZT_NFY_INTERNAL, "Could not find empty bucket\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NotifyCapture capture;
        c.call();
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_WARN);
        EXPECT_EQ(capture.messages()[0].errorClass, c.errorClass);
        EXPECT_EQ(capture.messages()[0].text, c.text);
        // A refused call must change nothing, so the one bucket and one value of y are still there
        // after each case.
        EXPECT_EQ(t.getNumNonEmpty(), 1);
        EXPECT_EQ(t.getValues().count, 1);
    }
}

TEST(HashTable, ResetVisitsOnlyTheBucketsInUse)
{
    _ztHashTable t(40000);
    void *v = nullptr;
    EXPECT_EQ(t.enter(7, &cells[0]), 1);
    EXPECT_EQ(t.remove(7), 1);
    EXPECT_EQ(t.getNumNonEmpty(), 0) << "an emptied bucket leaves the list";

    // 7919 is prime and does not divide 40000, so these 500 keys fall into 500 different buckets
    // and spread over the table.
    for (int k = 0; k < 500; k++)
        t.enter(k * 7919, &cells[k % 8]);
    t.enter(3, &cells[0]);
    t.merge(3 * 7919, &cells[1]);
    std::vector<_ztHashElt *> arrays;
    // The array addresses of all buckets are kept, used or not, to be compared after the refill.
    for (int i = 0; i < t.getNumBuckets(); i++)
        arrays.push_back(t.getBucket(i)->elements);
    int used = t.getNumNonEmpty();
    t.reset();
    EXPECT_EQ(t.getNumNonEmpty(), 0);
    EXPECT_EQ(t.getValues().count, 0);
    // The entries are really gone, although their arrays stay for later use.
    EXPECT_EQ(t.find(7919, v), 0);
    // Refilled to the same shape, the table reuses every entry array.
    for (int k = 0; k < 500; k++)
        t.enter(k * 7919, &cells[k % 8]);
    t.enter(3, &cells[0]);
    t.merge(3 * 7919, &cells[1]);
    EXPECT_EQ(t.getNumNonEmpty(), used);
    // An array freed by the reset, or replaced during the refill, would most likely show up here
    // as a different address.
    for (int i = 0; i < t.getNumBuckets(); i++)
        ASSERT_EQ(t.getBucket(i)->elements, arrays[i]) << "bucket " << i;
}
