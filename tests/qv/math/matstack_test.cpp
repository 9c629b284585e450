// Matrix stacks: capacity and the recovery of an empty pop, the order of
// pre and post operations, copy, compare, print, storage that the stack
// or its caller owns, and the flat interface's NULL checks.
#include <qv.h>

#include "qv/math/mathprint.h"
#include "qv/runtime/printed.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// Fixture that initialises the library before each test and supplies exact matrices to compare
// with. The tests reach into entries and capacity directly, so they can tell where the top points
// as well as what it holds. Stacks made on the heap end with checkDelete; the one placed in a
// local buffer ends with a direct destructor call.
class MatStack : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }

    static ztMatrix ident()
    {
        ztMatrix m;
        m.makeIdent();
        return m;
    }
    // A turn about Z in degrees. The same angle gives the same floats each time, so loaded and
    // copied tops can be compared with == and need no tolerance.
    static ztMatrix rot(float deg)
    {
        ztMatrix m;
        m.makeRot(deg, 0, 0, 1);
        return m;
    }
    // Sends the point (0, 0, 0) through the top. A pure rotation leaves it there, so the result
    // shows whether a move was made before or after the turn.
    static ztVec3 origin(const ztMatStack *s)
    {
        ztVec3 p(0, 0, 0), r;
        r.xformPt(p, *s->getTop());
        return r;
    }
};

} // namespace

TEST_F(MatStack, IsARegisteredObject)
{
    ztMatStack *s = ztNewMStack(8, NULL);
    ASSERT_NE(s, nullptr);
    // Types are compared by address: the flat accessor and the class must hand out the same type
    // object.
    EXPECT_EQ(ztGetMStackClassType(), ztMatStack::getClassType());
    EXPECT_STREQ(ztMatStack::getClassType()->getName(), "ztMatStack");
    EXPECT_EQ(ztMatStack::getClassType()->getParent(), ztObject::getClassType());
    EXPECT_EQ(ztMatStack::getClassType()->getFastBit(), 0u);
    EXPECT_TRUE(ztMemory::isExactType(s, ztMatStack::getClassType()));
    EXPECT_NE(ztMemory::getMemory(s), nullptr);
    // Its array is a block of the memory system in the stack's arena.
    EXPECT_NE(ztMemory::getMemory(s->entries), nullptr);
    ztMemory::checkDelete(s);
}

TEST_F(MatStack, CapacityIsNeverFilledByAPush)
{
    ztMatStack *s = new ztMatStack;
    EXPECT_EQ(s->getDepth(), 1);
    EXPECT_EQ(s->capacity, 64);
    EXPECT_EQ(*s->getTop(), ident());
    // Depth starts at 1, so 62 pushes reach 63. One more would make the depth equal to the
    // capacity of 64, and that push is refused: the usable depth here is capacity - 1.
    for (int i = 0; i < 62; i++)
        ASSERT_EQ(s->push(), 1) << i;
    EXPECT_EQ(s->getDepth(), 63);
    ztMatrix *top = s->getTop();
    // Started after the successful pushes, so the single message counted below belongs to the
    // refused one.
    zttest::NotifyCapture capture;
    EXPECT_EQ(s->push(), 0);
    EXPECT_EQ(s->getDepth(), 63);
    EXPECT_EQ(s->getTop(), top);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "ztMatStack::push() - Matrix stack full");
    EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_WARN);
    EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_USAGE);
    ztMemory::checkDelete(s);

    // The smallest stack holds its one bottom entry; a smaller capacity is
    // taken as 1.
    for (int n : {1, 0, -5}) {
        // With a capacity of 1 the bottom entry already fills the array, so the very first push is
        // refused and the identity stays on top.
        ztMatStack *small = ztNewMStack(n, NULL);
        EXPECT_EQ(small->capacity, 1);
        EXPECT_EQ(small->push(), 0);
        EXPECT_EQ(*small->getTop(), ident());
        ztMemory::checkDelete(small);
    }
}

TEST_F(MatStack, PushCopiesThePopOfTheLastEntryResets)
{
    ztMatStack *s = new ztMatStack(4);
    s->load(rot(30));
    EXPECT_EQ(s->push(), 1);
    EXPECT_EQ(s->entries[0], rot(30));
    EXPECT_EQ(s->entries[1], rot(30));
    // Changes entry 1 alone. The pop must then uncover the untouched rotation in entry 0, by
    // moving the top pointer back and not by undoing the scale.
    s->postScale(2, 2, 2);
    EXPECT_EQ(s->pop(), 1);
    EXPECT_EQ(*s->getTop(), rot(30));
    EXPECT_EQ(s->getTop(), &s->entries[0]);

    // The last entry: warned, reset to the identity, answered 0.
    zttest::NotifyCapture capture;
    // A pop that answers 0 still changes the stack: the top was rot(30) before this call and is
    // the identity after it.
    EXPECT_EQ(s->pop(), 0);
    EXPECT_TRUE(capture.has("ztMatStack::pop() - Matrix stack empty"));
    EXPECT_EQ(s->getDepth(), 1);
    EXPECT_EQ(*s->getTop(), ident());

    s->push();
    s->load(rot(45));
    s->reset();
    EXPECT_EQ(s->getDepth(), 1);
    EXPECT_EQ(*s->getTop(), ident());
    ztMemory::checkDelete(s);
}

TEST_F(MatStack, PreOperationsComeFirstPostOperationsLast)
{
    ztMatStack *s = new ztMatStack(4);
    // Under a quarter turn about Z, a move along x made first ends up
    // along y; made last it stays along x.
    s->load(rot(90));
    // The move acts first: the origin goes to (1, 0, 0) and the quarter turn then carries it to
    // (0, 1, 0). The tolerance covers the cosine of 90 degrees, which is not exactly zero in
    // floats.
    s->preTrans(1, 0, 0);
    EXPECT_TRUE(origin(s).almostEqual(ztVec3(0, 1, 0), 1e-6f));
    // The preTrans changed the top in place, so the rotation has to be loaded again.
    s->load(rot(90));
    // Now the turn acts first and leaves the origin alone, and the move takes it to (1, 0, 0).
    s->postTrans(1, 0, 0);
    EXPECT_TRUE(origin(s).almostEqual(ztVec3(1, 0, 0), 1e-6f));

    // Each pre/post form is the matrix product on that side.
    ztMatrix t, e;
    // Scale, then move: the point (1, 1, 1) becomes (1, 2, 3) and then (5, 7, 9). Like the other
    // operands in the table it does not commute with a turn about Z, so a product taken on the
    // wrong side gives a different matrix.
    t.makeScale(1, 2, 3);
    t.postTrans(t, 4, 5, 6);
    const struct {
        const char *name;
        std::function<void(ztMatStack *)> op;
        // Built apart from the stack, so the expected product does not depend on the operation
        // under test.
        ztMatrix operand;
        bool pre;
    } cases[] = {
        {"preMult", [&](ztMatStack *m) { m->preMult(t); }, t, true},
        {"postMult", [&](ztMatStack *m) { m->postMult(t); }, t, false},
        {"preScale", [](ztMatStack *m) { m->preScale(2, 3, 4); }, [] { ztMatrix x; x.makeScale(2, 3, 4); return x; }(), true},
        {"postScale", [](ztMatStack *m) { m->postScale(2, 3, 4); }, [] { ztMatrix x; x.makeScale(2, 3, 4); return x; }(), false},
        {"preRot", [](ztMatStack *m) { m->preRot(30, 1, 1, 0); }, [] { ztMatrix x; x.makeRot(30, 1, 1, 0); return x; }(), true},
        {"postRot", [](ztMatStack *m) { m->postRot(30, 1, 1, 0); }, [] { ztMatrix x; x.makeRot(30, 1, 1, 0); return x; }(), false},
    };
    for (const auto &c : cases) {
        s->load(rot(40));
        c.op(s);
        // The left factor of a product acts first on a point, so a pre operand goes left of the
        // old top and a post operand right of it.
        if (c.pre)
            e.mult(c.operand, rot(40));
        else
            e.mult(rot(40), c.operand);
        EXPECT_TRUE(s->getTop()->almostEqual(e, 1e-6f)) << c.name;
    }
    ztMemory::checkDelete(s);
}

TEST_F(MatStack, CopyIntoOwnArrayCompareByAddress)
{
    ztMatStack *src = new ztMatStack(10), *same = new ztMatStack(10), *small = new ztMatStack(8);
    // Each push copies the top and the move adds to the copy, so the four entries hold x moves of
    // 0, 1, 3 and 6. All differ, and an entry copied to the wrong place would show.
    for (int i = 1; i < 4; i++) {
        src->push();
        src->postTrans((float)i, 0, 0);
    }
    EXPECT_EQ(same->copy(src), 1);
    EXPECT_EQ(same->getDepth(), 4);
    EXPECT_EQ(same->capacity, 10);
    // The entries are copied into the destination's own array, and its top must point into that
    // array. A top taken over from the source would dangle once the source is deleted.
    EXPECT_NE(same->entries, src->entries);
    EXPECT_EQ(same->getTop(), &same->entries[3]);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(same->entries[i], src->entries[i]) << i;

    {
        zttest::NotifyCapture capture;
        // Capacities decide, not depth: the source's four entries would fit into eight, yet a
        // source of capacity 10 is refused. The destination keeps its depth and its identity.
        EXPECT_EQ(small->copy(src), 0);
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].text,
                  "ztMatStack::copy() Destination ztMatStack is not big enough");
        EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_RESOURCE);
        EXPECT_EQ(small->getDepth(), 1);
        EXPECT_EQ(*small->getTop(), ident());

        // Not a stack: the base's refusal.
        ztList *list = new ztList;
        EXPECT_EQ(small->copy(list), 0);
        EXPECT_TRUE(capture.contains("is not a"));
        ztMemory::checkDelete(list);
    }
    EXPECT_EQ(src->copy(src), 1);

    // Equal contents or not, two stacks are never equal.
    EXPECT_EQ(src->compare(src), 0);
    // The order follows the objects' addresses, so swapping the operands flips the sign even
    // though both stacks hold the same entries.
    int ab = src->compare(same), ba = same->compare(src);
    EXPECT_NE(ab, 0);
    EXPECT_EQ(ab, -ba);
    EXPECT_EQ(ab, src < same ? -1 : 1);
    for (ztMatStack *s : {src, same, small})
        ztMemory::checkDelete(s);
}

TEST_F(MatStack, PrintsHeaderThenEachEntry)
{
    ztMatStack *s = new ztMatStack;
    std::string out = zttest::printed([&](FILE *f) { EXPECT_EQ(s->print(0, 0, "> ", f), 1); });
    char header[128];
    // The first number is the current depth, the second the capacity. The address is formatted at
    // run time because it changes from run to run.
    snprintf(header, sizeof header, "> ztMatStack: %p 1 mats of 64 depth\n> 0:\n> ztMatrix:",
             (void *)s);
    // rfind with position 0 can match only at the start, so this tests that the output begins with
    // the header.
    EXPECT_EQ(out.rfind(header, 0), 0u) << out;
    EXPECT_NE(out.find("\t   1.0000    0.0000    0.0000    0.0000\n"), std::string::npos) << out;
    ztMemory::checkDelete(s);
}

// Storage given by a caller stays the caller's: freeing it when the stack
// goes would free it twice. The sanitizers check the "once" half.
TEST_F(MatStack, CallerStorageIsNeverFreedOwnStorageOnce)
{
    // Taken from the library's own allocator so that getMemory can tell, after the stack is gone,
    // whether the block is still allocated.
    void *block = ztMemory::malloc((unsigned int)ztMatStack::getStackSize(5), NULL);
    ztMatrix local[3];
    ztMatStack *s = new ztMatStack(6);
    s->push();
    // New storage starts a new stack: the pushed entry is not carried over, the depth returns to 1
    // and an identity is written into the block's first entry.
    s->setStack(block, 5); // the 6 own entries go now
    EXPECT_EQ(s->getDepth(), 1);
    EXPECT_EQ(s->capacity, 5);
    EXPECT_EQ(s->getTop(), (ztMatrix *)block);
    EXPECT_EQ(*s->getTop(), ident());
    s->push();
    // Replaces one caller's storage with another's. The block must survive this switch, and the
    // local array must survive the deletion of the stack.
    s->setStack(local, 3);
    EXPECT_EQ(s->getTop(), &local[0]);
    ztMemory::checkDelete(s);
    // The block is still the caller's.
    EXPECT_NE(ztMemory::getMemory(block), nullptr);
    ztMemory::free(block);
    EXPECT_EQ(ztMatStack::getStackSize(5), 5 * sizeof(ztMatrix));
    // A negative count gives 0 bytes; multiplied out as an unsigned size it would become a huge
    // number.
    EXPECT_EQ(ztMatStack::getStackSize(-1), 0u);
}

TEST_F(MatStack, PlacedInCallerMemoryWithoutStorage)
{
    alignas(16) unsigned char memory[sizeof(ztMatStack)];
    // The global placement form constructs the object in the buffer and allocates nothing. This
    // constructor leaves the stack without entries: the top is null and the capacity 0, although
    // the depth already reads 1.
    ztMatStack *s = ::new (memory) ztMatStack(memory);
    EXPECT_EQ(s->getTop(), nullptr);
    EXPECT_EQ(s->capacity, 0);
    EXPECT_EQ(s->getDepth(), 1);
    EXPECT_EQ(s->getArena(), nullptr);
    EXPECT_EQ(s->getRef(), 0);
    EXPECT_TRUE(ztMemory::isExactType(s, ztMatStack::getClassType()));
    // Nothing to write to yet, and nothing breaks.
    ztMatrix m = rot(10);
    s->load(m);
    s->preTrans(1, 2, 3);
    // With no top there is nothing to copy out, so m must keep the rotation it had.
    s->get(m);
    EXPECT_EQ(m, rot(10));
    s->reset();
    {
        zttest::NotifyCapture capture;
        EXPECT_EQ(s->push(), 0);
        EXPECT_EQ(s->pop(), 0);
    }
    ztMatrix entries[4];
    // From here the stack works normally: the bottom is entries[0] and the push moves the top to
    // entries[1].
    s->setStack(entries, 4);
    EXPECT_EQ(s->push(), 1);
    EXPECT_EQ(s->getTop(), &entries[1]);
    // The buffer belongs to the test, so the destructor is run by hand and no memory is released.
    // The entries array is still in scope at this point.
    s->~ztMatStack();
}

TEST_F(MatStack, FlatInterfaceForwardsAndChecksTheStack)
{
    ztMatStack *s = ztNewMStack(4, NULL);
    ztMatrix m = rot(20), got;
    ztLoadMStack(s, &m);
    EXPECT_EQ(ztPushMStack(s), 1);
    ztPreTransMStack(s, 1, 0, 0);
    ztPostScaleMStack(s, 2, 2, 2);
    ztGetMStack(s, &got);
    ztMatrix e = rot(20);
    // Arguments stand in product order: preTrans takes the old matrix last, postScale takes it
    // first. Both write back into e, giving move x rotation x scale, which the stack must match
    // exactly.
    e.preTrans(1, 0, 0, e);
    e.postScale(e, 2, 2, 2);
    EXPECT_EQ(got, e);
    EXPECT_EQ(ztGetMStackTop(s), s->getTop());
    EXPECT_EQ(ztGetMStackDepth(s), 2);
    EXPECT_EQ(ztPopMStack(s), 1);
    ztResetMStack(s);
    EXPECT_EQ(ztGetMStackDepth(s), 1);

    zttest::NotifyCapture capture;
    struct {
        const char *name;
        std::function<long()> call;
        // What the call must return for a NULL stack. Depth uses -1, which cannot be mistaken for
        // a real depth, since that starts at 1. Wrappers of void functions return 0, so for them
        // the message is the real check.
        long neutral;
    } nulls[] = {
        {"ztGetMStack", [&] { ztGetMStack(NULL, &got); return 0L; }, 0},
        {"ztGetMStackTop", [] { return (long)(intptr_t)ztGetMStackTop(NULL); }, 0},
        {"ztGetMStackDepth", [] { return (long)ztGetMStackDepth(NULL); }, -1},
        {"ztResetMStack", [] { ztResetMStack(NULL); return 0L; }, 0},
        {"ztPushMStack", [] { return (long)ztPushMStack(NULL); }, 0},
        {"ztPopMStack", [] { return (long)ztPopMStack(NULL); }, 0},
        {"ztLoadMStack", [&] { ztLoadMStack(NULL, &m); return 0L; }, 0},
        {"ztPreMultMStack", [&] { ztPreMultMStack(NULL, &m); return 0L; }, 0},
        {"ztPostMultMStack", [&] { ztPostMultMStack(NULL, &m); return 0L; }, 0},
        {"ztPreTransMStack", [] { ztPreTransMStack(NULL, 1, 2, 3); return 0L; }, 0},
        {"ztPostTransMStack", [] { ztPostTransMStack(NULL, 1, 2, 3); return 0L; }, 0},
        {"ztPreRotMStack", [] { ztPreRotMStack(NULL, 1, 2, 3, 4); return 0L; }, 0},
        {"ztPostRotMStack", [] { ztPostRotMStack(NULL, 1, 2, 3, 4); return 0L; }, 0},
        {"ztPreScaleMStack", [] { ztPreScaleMStack(NULL, 1, 2, 3); return 0L; }, 0},
        {"ztPostScaleMStack", [] { ztPostScaleMStack(NULL, 1, 2, 3); return 0L; }, 0},
    };
    for (const auto &c : nulls) {
        // Drops the previous case's message, so each call is judged by its own.
        capture.clear();
        EXPECT_EQ(c.call(), c.neutral) << c.name;
        EXPECT_TRUE(capture.has(std::string(c.name) + "() NULL ztMatStack*.")) << c.name;
    }
    ztMemory::checkDelete(s);
}
