// Data pools: creation, the block chain (carve, find, free, reuse, full),
// locks, release deleting nothing, attach, and pointers that are no block.
#include <ztDataPool.h>
#include <qvInit.h>

#include "support/notifycapture.h"
#include "qv/runtime/tmpdir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using zttest::NotifyCapture;
using zttest::TmpDir;

class DataPool : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvInit();
        setenv("ZTTMPDIR", tmp.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("ZTTMPDIR"); }

    TmpDir tmp;
};

unsigned char *at(ztDataPool *dp, size_t offset)
{
    return (unsigned char *)dp->getMemoryStart() + offset;
}

TEST_F(DataPool, CreateRaisesTheSizeAndNamesAPathButMakesNoFile)
{
    ztDataPool *dp = ztDataPool::create(100, "terrain");
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->getDPoolSize(), ZT_DPOOL_MIN_SIZE);
    EXPECT_STREQ(dp->getName(), "terrain");
    EXPECT_EQ(std::string(dp->getPath()), tmp / "terrain.ztdpool");
    EXPECT_FALSE(zttest::exists(tmp / "terrain.ztdpool"));
    EXPECT_NE(dp->isOfType(ztDataPool::getClassType()), 0);
    EXPECT_STREQ(dp->getTypeName(), "ztDataPool");
    dp->checkDelete();

    ztDataPool *big = ztDataPool::create(ZT_DPOOL_MIN_SIZE + 1, "big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->getDPoolSize(), ZT_DPOOL_MIN_SIZE + 1);
    big->checkDelete();

    unsetenv("ZTTMPDIR");
    ztDataPool *dflt = ztDataPool::create(0, "x");
    ASSERT_NE(dflt, nullptr);
    EXPECT_STREQ(dflt->getPath(), "/usr/tmp/x.ztdpool");
    dflt->checkDelete();
}

TEST_F(DataPool, ReleaseDeletesNoFile)
{
    // Files that sit where a pool's path points, inside and outside the
    // temporary directory, survive release and destruction.
    std::string victim = tmp.file("victim.ztdpool", "keep");
    std::string outside = tmp.file("other/secret.ztdpool", "keep");
    setenv("ZTTMPDIR", (tmp / "sub").c_str(), 1);
    tmp.dir("sub");
    const char *names[] = {"../victim", "../other/secret"};
    for (const char *name : names) {
        NotifyCapture cap;
        ztDataPool *dp = ztDataPool::create(0, name);
        ASSERT_NE(dp, nullptr);
        EXPECT_EQ(dp->release(), 0);
        ASSERT_EQ(cap.messages().size(), 1u);
        EXPECT_EQ(cap.messages()[0].text, "Linux: ztDataPool not supported\n");
        EXPECT_EQ(cap.messages()[0].severity, ZT_NFY_DEBUG);
        EXPECT_EQ(cap.messages()[0].errorClass, 5);
        EXPECT_EQ(dp->getPath(), nullptr);
        cap.clear();
        EXPECT_EQ(dp->release(), 0);
        EXPECT_TRUE(cap.messages().empty());
        dp->checkDelete();
    }
    // Destroying a pool that was never released deletes nothing either.
    ztDataPool *dp = ztDataPool::create(0, "../victim");
    dp->checkDelete();
    EXPECT_EQ(zttest::slurp(victim), "keep");
    EXPECT_EQ(zttest::slurp(outside), "keep");
}

TEST_F(DataPool, BlocksAreCarvedFoundFreedAndReused)
{
    ztDataPool *dp = ztDataPool::create(100, "blocks");
    ASSERT_NE(dp, nullptr);
    const size_t header = ztDataPoolLayout::blockHeader;
    EXPECT_EQ(header % 16, 0u);

    void *a = dp->alloc(56, 666);
    EXPECT_EQ(a, at(dp, header));
    EXPECT_EQ(dp->find(666), a);
    EXPECT_EQ(dp->find(1), nullptr);

    // The rest of the pool, to the last byte, in one block.
    size_t stride = ztDataPoolLayout::blockStride(56);
    EXPECT_EQ(stride, header + 64);
    unsigned int rest = (unsigned int)(ZT_DPOOL_MIN_SIZE - 64 - header);
    EXPECT_EQ(dp->alloc(rest + 1, 7), nullptr);
    void *b = dp->alloc(rest, 7);
    ASSERT_EQ(b, at(dp, stride + header));
    memset(b, 0xab, rest); // the address checker catches a block past the end
    memset(a, 0xcd, 56);
    EXPECT_EQ(dp->find(7), b);

    // Full: nothing fits and nothing is free.
    EXPECT_EQ(dp->alloc(1, 8), nullptr);

    EXPECT_EQ(dp->free(a), 1);
    EXPECT_EQ(dp->find(666), nullptr);
    EXPECT_EQ(dp->free(a), 0);
    EXPECT_EQ(dp->alloc(57, 9), nullptr); // the free block is too small
    EXPECT_EQ(dp->alloc(40, 9), a);       // reused, under its new id
    EXPECT_EQ(dp->find(9), a);
    EXPECT_EQ(dp->find(666), nullptr);

    // A second block under an id answers the first in chain order.
    ztDataPool *dup = ztDataPool::create(0, "dup");
    void *first = dup->alloc(8, 3);
    void *second = dup->alloc(8, 3);
    EXPECT_NE(first, second);
    EXPECT_EQ(dup->find(3), first);
    dup->free(first);
    EXPECT_EQ(dup->find(3), second);
    dup->checkDelete();
    dp->checkDelete();
}

// A record of no bytes carved into the last room of a pool has its data
// address at the pool's very end; it is a record like any other.
TEST_F(DataPool, AnEmptyRecordAtThePoolsEndIsFreedAndLocked)
{
    ztDataPool *dp = ztDataPool::create(0, "edge");
    ASSERT_NE(dp, nullptr);
    const size_t header = ztDataPoolLayout::blockHeader;
    void *all = dp->alloc((unsigned int)(ZT_DPOOL_MIN_SIZE - header), 1);
    ASSERT_EQ(all, at(dp, header));
    void *edge = dp->alloc(0, 2);
    ASSERT_EQ(edge, at(dp, ZT_DPOOL_MIN_SIZE + header)) << "one past the pool's last byte";
    EXPECT_EQ(dp->alloc(0, 3), nullptr) << "full";
    EXPECT_EQ(dp->find(2), edge);

    NotifyCapture cap;
    EXPECT_EQ(ztDataPool::lock(edge), 1);
    EXPECT_EQ(ztDataPool::test(edge), 1);
    EXPECT_EQ(ztDataPool::unlock(edge), 1);
    EXPECT_EQ(ztDataPool::test(edge), 0);
    EXPECT_EQ(ztDataPool::lock(edge), 1);
    EXPECT_EQ(dp->free(edge), 1) << "frees its lock too (the leak checker tells)";
    EXPECT_EQ(dp->find(2), nullptr);
    EXPECT_EQ(dp->free(edge), 0);
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);

    // Its id is free again and the block is reused.
    EXPECT_EQ(dp->alloc(0, 4), edge);
    EXPECT_EQ(dp->find(4), edge);
    EXPECT_EQ(ztDataPool::lock(edge), 1);
    dp->checkDelete();
}

// Long random sequences of carving, finding, freeing and locking, with
// records of no bytes and records that fill the pool to its last byte,
// against a model of the block chain.
TEST_F(DataPool, RandomSequencesFollowTheBlockChain)
{
    struct Block {
        size_t offset;
        unsigned int size;
        int id;
        bool inUse, hasLock, locked;
    };
    const size_t header = ztDataPoolLayout::blockHeader;
    const size_t end = ZT_DPOOL_MIN_SIZE + header;
    for (unsigned int seed = 1; seed <= 4; seed++) {
        std::mt19937 random(seed);
        ztDataPool *dp = ztDataPool::create(0, "random");
        ASSERT_NE(dp, nullptr);
        std::vector<Block> chain;
        size_t freePos = 0;
        auto data = [&](const Block &b) { return (void *)at(dp, b.offset + header); };
        NotifyCapture cap;
        for (int step = 0; step < 3000 && !HasFailure(); step++) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step));
            unsigned int op = random() % 10;
            int id = (int)(random() % 8);
            if (op < 4 || chain.empty()) {
                unsigned int size;
                size_t room = freePos + header <= end ? end - freePos - header : 0;
                switch (random() % 5) {
                case 0: size = 0; break;
                case 1: size = random() % 64; break;
                case 2: size = random() % 3000; break;
                case 3: // the room left, to the last byte
                    size = (unsigned int)room;
                    break;
                default: // leaves room for a record of no bytes at the very end
                    size = room >= header ? (unsigned int)((room - header) & ~(size_t)15) : 5;
                }
                Block *want = nullptr;
                if (freePos + header + size <= end) {
                    chain.push_back(Block{freePos, size, id, true, false, false});
                    freePos += ztDataPoolLayout::blockStride(size);
                    want = &chain.back();
                } else {
                    for (Block &b : chain)
                        if (!b.inUse && b.size >= size) {
                            want = &b;
                            break;
                        }
                }
                if (want) {
                    want->inUse = true;
                    want->id = id;
                }
                ASSERT_EQ(dp->alloc(size, id), want ? data(*want) : nullptr) << "size " << size;
                continue;
            }
            Block &b = chain[random() % chain.size()];
            switch (op) {
            case 4:
            case 5:
                EXPECT_EQ(dp->free(data(b)), b.inUse ? 1 : 0);
                b.inUse = b.hasLock = b.locked = false;
                break;
            case 6: {
                void *want = nullptr;
                for (const Block &c : chain)
                    if (c.inUse && c.id == id) {
                        want = data(c);
                        break;
                    }
                EXPECT_EQ(dp->find(id), want);
                break;
            }
            case 7:
                if (b.inUse) {
                    EXPECT_EQ(ztDataPool::lock(data(b)), 1);
                    b.hasLock = b.locked = true;
                }
                break;
            case 8:
                EXPECT_EQ(ztDataPool::unlock(data(b)), b.hasLock ? 1 : 0);
                b.locked = false;
                break;
            default:
                EXPECT_EQ(ztDataPool::test(data(b)), b.locked ? 1 : 0);
            }
        }
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 0u);
        dp->checkDelete(); // with the locks still held (the leak checker tells)
    }
}

TEST_F(DataPool, PointersThatAreNoBlockAreRefused)
{
    ztDataPool *dp = ztDataPool::create(0, "mine");
    ztDataPool *other = ztDataPool::create(0, "theirs");
    unsigned char *a = (unsigned char *)dp->alloc(64, 1);
    void *theirs = other->alloc(64, 1);
    int local = 0;
    void *foreign[] = {&local, a + 16, a - 8, theirs, at(dp, 8000)};
    for (void *p : foreign) {
        SCOPED_TRACE(p);
        NotifyCapture cap;
        EXPECT_EQ(dp->free(p), 0);
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 1u);
    }
    for (void *p : {(void *)&local, (void *)(a + 16)}) {
        NotifyCapture cap;
        EXPECT_EQ(ztDataPool::lock(p), -1);
        EXPECT_EQ(ztDataPool::unlock(p), -1);
        EXPECT_EQ(ztDataPool::test(p), -1);
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 3u);
    }
    // The other pool's block is still in use.
    EXPECT_EQ(other->find(1), theirs);
    other->checkDelete();
    // A block of a pool that is gone is no block any more.
    {
        NotifyCapture cap;
        EXPECT_EQ(ztDataPool::lock(theirs), -1);
    }
    dp->checkDelete();
}

TEST_F(DataPool, BlockLocks)
{
    ztDataPool *dp = ztDataPool::create(0, "locks");
    void *a = dp->alloc(32, 1);
    void *b = dp->alloc(32, 2);
    EXPECT_EQ(ztDataPool::lock(NULL), 1);
    EXPECT_EQ(ztDataPool::test(NULL), 0);
    EXPECT_EQ(ztDataPool::unlock(NULL), 0);

    EXPECT_EQ(ztDataPool::test(a), 0);   // no lock yet
    EXPECT_EQ(ztDataPool::unlock(a), 0);
    EXPECT_EQ(ztDataPool::lock(a), 1);
    EXPECT_EQ(ztDataPool::test(a), 1);
    EXPECT_EQ(ztDataPool::test(b), 0);
    EXPECT_EQ(ztDataPool::unlock(a), 1);
    EXPECT_EQ(ztDataPool::test(a), 0);
    EXPECT_EQ(ztDataPool::lock(b, 100, 0), 1);
    EXPECT_EQ(ztDPoolTest(b), 1);

    // Freeing drops the block's lock; a freed block cannot be locked.
    EXPECT_EQ(dp->free(b), 1);
    EXPECT_EQ(ztDataPool::test(b), 0);
    {
        NotifyCapture cap;
        EXPECT_EQ(ztDataPool::lock(b), -1);
    }
    // A pool goes with the locks of its blocks (the leak checker tells).
    EXPECT_EQ(ztDataPool::lock(a), 1);
    dp->checkDelete();
}

TEST_F(DataPool, AttachNeverSucceedsAndAttachAddress)
{
    tmp.file("present.ztdpool");
    EXPECT_EQ(ztDataPool::attach("present"), nullptr);
    EXPECT_EQ(ztDataPool::attach("absent"), nullptr);
    ztDataPool *dp = ztDataPool::create(0, "live");
    EXPECT_EQ(ztAttachDPool("live"), nullptr);
    dp->checkDelete();

    EXPECT_EQ(ztGetDPoolAttachAddr(), (void *)~(uintptr_t)0);
    int where = 0;
    ztDPoolAttachAddr(&where);
    EXPECT_EQ(ztGetDPoolAttachAddr(), &where);
}

TEST_F(DataPool, ObjectOperationsAndFlatInterface)
{
    ztDataPool *dp = ztCreateDPool(10, "flat");
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(ztGetDPoolSize(dp), (int)ZT_DPOOL_MIN_SIZE);
    EXPECT_STREQ(ztGetDPoolName(dp), "flat");
    void *a = ztDPoolAlloc(dp, 16, 4);
    EXPECT_EQ(ztDPoolFind(dp, 4), a);
    EXPECT_EQ(ztDPoolLock(a), 1);
    EXPECT_EQ(ztDPoolSpinLock(a, 10, 1), 1);
    EXPECT_EQ(ztDPoolUnlock(a), 1);
    EXPECT_EQ(ztDPoolFree(dp, a), 1);
    EXPECT_EQ(ztGetDPoolClassType(), ztDataPool::getClassType());

    char buf[256];
    FILE *f = fmemopen(buf, sizeof buf, "w");
    EXPECT_EQ(dp->print(0, 0, "> ", f), 1);
    fclose(f);
    char expect[256];
    snprintf(expect, sizeof expect, "> ztDataPool: %p (%s)\n", (void *)dp,
             (tmp / "flat.ztdpool").c_str());
    EXPECT_STREQ(buf, expect);

    ztDataPool *other = ztCreateDPool(10, "other");
    {
        NotifyCapture cap;
        EXPECT_EQ(dp->copy(other), 0);
        EXPECT_TRUE(cap.has("ztDataPool::copy() not implemented."));
    }
    EXPECT_EQ(dp->compare(dp), 0);
    EXPECT_EQ(dp->compare(other), dp < other ? -1 : 1);
    EXPECT_EQ(ztReleaseDPool(other), 0);
    other->checkDelete();

    NotifyCapture cap;
    EXPECT_EQ(ztGetDPoolName(NULL), nullptr);
    EXPECT_EQ(ztGetDPoolSize(NULL), -1);
    EXPECT_EQ(ztDPoolAlloc(NULL, 8, 1), nullptr);
    EXPECT_EQ(ztDPoolFind(NULL, 1), nullptr);
    EXPECT_EQ(ztDPoolFree(NULL, a), -1);
    EXPECT_EQ(ztReleaseDPool(NULL), -1);
    EXPECT_TRUE(cap.has("ztDPoolAlloc() NULL ztDataPool*."));
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 6u);
    dp->checkDelete();
}

} // namespace
