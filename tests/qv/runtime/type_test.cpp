// Run-time types: the type tree, fast-test bits, the record array and its
// limits. Every test runs in a process of its own, so the type array
// starts empty in each.
#include <ztType.h>
#include <ztMemory.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(Type, TreeAncestryMasksAndDepth)
{
    // root(fast) <- a <- b(fast) <- c ; other(fast) beside root
    ztType *root = new ztType(NULL, "root", 1);
    ztType *other = new ztType(NULL, "other", 1);
    ztType *a = new ztType(root, "a");
    ztType *b = new ztType(a, "b", 1);
    ztType *c = new ztType(b, "c", 0);

    EXPECT_EQ(root->getDepth(), 0);
    EXPECT_EQ(c->getDepth(), 3);
    EXPECT_EQ(c->getParent(), b);
    EXPECT_STREQ(c->getName(), "c");
    // The ancestors are every one of them, sorted by address.
    std::vector<ztType *> anc;
    for (int i = 0; i < c->getDepth(); i++)
        anc.push_back(c->getAncestor(i));
    EXPECT_EQ(anc, (std::vector<ztType *>{root, a, b}));

    EXPECT_EQ(root->getFastBit(), 1u);
    EXPECT_EQ(other->getFastBit(), 2u);
    EXPECT_EQ(a->getFastBit(), 0u);
    EXPECT_EQ(b->getFastBit(), 4u);
    EXPECT_EQ(c->getMask(), 1u | 4u);
    EXPECT_EQ(a->getMask(), 1u);

    struct Case {
        ztType *type, *base;
        int expected;
    } cases[] = {
        {c, c, 1},     // own type, no fast bit: ancestor walk
        {c, b, 4},     // fast base: its bit
        {c, a, 1},     // walk
        {c, root, 1},  // fast base bit 1
        {c, other, 0}, // unrelated fast base
        {a, b, 0},     // a base below the type
        {root, c, 0},
        {b, b, 4},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(k.type->isDerivedFrom(k.base), k.expected)
            << k.type->getName() << " of " << k.base->getName();
        EXPECT_EQ(ztIsDerivedFrom(k.type, k.base), k.expected);
    }
    EXPECT_EQ(ztGetTypeParent(b), a);
    EXPECT_EQ(ztGetTypeParent(root), nullptr);
    EXPECT_EQ(ztType::findType("b"), b);
    EXPECT_EQ(ztType::getType(1), other);
    EXPECT_EQ(ztType::getNumTypes(), 5);
}

TEST(Type, RecordsLieInOneArrayWithTheMagic)
{
    ztType *first = new ztType(NULL, "first", 0);
    ztType *second = ztNewType(first, "second");
    EXPECT_EQ(ztType::firstMemoryType, first);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(ztType::lastMemoryType, first + (ZT_DEFAULT_MAX_TYPES - 1));
    EXPECT_EQ(second->getMagic(), ZT_TYPE_MAGIC);
    EXPECT_TRUE(ztType::isTypeRecord(second));
    EXPECT_FALSE(ztType::isTypeRecord((char *)second + 8));
    EXPECT_FALSE(ztType::isTypeRecord(&first));
    // getTypeName recognises a type record itself.
    EXPECT_STREQ(ztMemory::getTypeName(second), "second");
    EXPECT_EQ(second->getFastBit(), 0u);
}

TEST(Type, ThirtyTwoFastBitsTheLastIsTheSignBit)
{
    zttest::NotifyCapture capture;
    ztType *root = new ztType(NULL, "t0", 1);
    ztType *prev = root;
    for (int i = 1; i < 32; i++)
        prev = new ztType(prev, ("t" + std::to_string(i)).c_str(), 1);
    ztType *last = prev;
    EXPECT_EQ(last->getFastBit(), 0x80000000u);
    EXPECT_TRUE(capture.messages().empty());

    // A type under the last one answers the sign bit: nonzero, negative.
    ztType *leaf = new ztType(last, "leaf", 0);
    EXPECT_EQ(leaf->isDerivedFrom(last), INT_MIN);
    EXPECT_NE(ztIsDerivedFrom(leaf, last), 0);

    // The 33rd gets no bit, says so, and still answers through the walk.
    ztType *extra = new ztType(root, "extra", 1);
    EXPECT_EQ(extra->getFastBit(), 0u);
    EXPECT_TRUE(capture.has("Out of bits for fast class handling for type extra"));
    EXPECT_EQ(capture.messages().back().severity, ZT_NFY_WARN);
    EXPECT_EQ(capture.messages().back().errorClass, ZT_NFY_INTERNAL);
    ztType *under = new ztType(extra, "under", 0);
    EXPECT_EQ(under->isDerivedFrom(extra), 1);
    EXPECT_EQ(under->isDerivedFrom(root), 1);
    EXPECT_EQ(root->isDerivedFrom(extra), 0);
}

TEST(Type, MaxTypesBeforeAndAfterTheFirstRecord)
{
    zttest::NotifyCapture capture;
    EXPECT_EQ(ztMaxTypes(3), 3);
    ztType *t[3];
    for (int i = 0; i < 3; i++)
        t[i] = new ztType(NULL, "t", 0);
    EXPECT_EQ(ztType::lastMemoryType, t[2]);
    EXPECT_TRUE(capture.messages().empty());

    // The array is full: the next record is refused, nothing is written.
    ztType *more = new ztType(NULL, "more", 0);
    EXPECT_EQ(more, nullptr);
    EXPECT_EQ(capture.count(ZT_NFY_WARN), 1u);
    EXPECT_EQ(ztType::getNumTypes(), 3);

    capture.clear();
    EXPECT_EQ(ztType::setMaxTypes(10), 3);
    EXPECT_TRUE(
        capture.has("Cannot change maximum number of types after a type has been created"));
    EXPECT_EQ(ztType::getMaxTypes(), 3);
}

TEST(Type, FlatInterfaceRefusesNullTypes)
{
    zttest::NotifyCapture capture;
    ztType *base = ztNewType(NULL, "base");
    EXPECT_EQ(ztIsDerivedFrom(NULL, base), -1);
    EXPECT_TRUE(capture.has("ztIsDerivedFrom() NULL ztType*."));
    EXPECT_EQ(ztGetTypeParent(NULL), nullptr);
    EXPECT_TRUE(capture.has("ztGetTypeParent() NULL ztType*."));
    EXPECT_EQ(capture.messages().back().errorClass, ZT_NFY_USAGE);
    EXPECT_EQ(ztIsDerivedFrom(base, NULL), 0);
}

TEST(Type, RecordsCannotBeDeleted)
{
    zttest::NotifyCapture capture;
    ztType *t = new ztType(NULL, "kept", 1);
    delete t;
    EXPECT_TRUE(capture.has("ztTypes cannot be deleted"));
    EXPECT_EQ(capture.messages().back().severity, ZT_NFY_FATAL);
    // The record stays in the array; later records follow it.
    ztType *next = new ztType(NULL, "next", 0);
    EXPECT_EQ(next, t + 1);
    EXPECT_EQ(ztType::findType("kept"), t);
}

} // namespace
