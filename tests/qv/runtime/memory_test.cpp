// Memory blocks: allocation, getMemory on every kind of pointer, the
// reference-count protocol in both counting modes, compare and copy.
// Every test runs in a process of its own, so the counting mode and the
// memory-debugging switch (each read once) start unchosen.
#include <qvInit.h>
#include <ztFlux.h>
#include <ztMemory.h>

#include "support/notifycapture.h"
#include "qv/runtime/printed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A class derived from ztMemory that reports its destruction.
class Probe : public ztMemory {
public:
    explicit Probe(int *destroyed) : destroyed_(destroyed) {}
    ~Probe() override { ++*destroyed_; }
    static Probe *make(int *destroyed) { return new (0u, (void *)NULL) Probe(destroyed); }

private:
    int *destroyed_;
};

class Memory : public ::testing::Test {
protected:
    void SetUp() override { ztMemory::init(); }
};

TEST_F(Memory, AllocationForms)
{
    zttest::NotifyCapture capture;
    EXPECT_EQ(ztMemory::malloc(0), nullptr);
    EXPECT_EQ(ztMemory::strdup(NULL), nullptr);
    EXPECT_EQ(ztMemory::strdup(NULL, NULL), nullptr);

    void *z = ztMemory::calloc(0, 4);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(ztMemory::getSize(z), 0u);
    EXPECT_EQ(ztMemory::getMemory(z)->getType(), ztMemory::getClassType());

    unsigned char *c = (unsigned char *)ztCalloc(7, 9, NULL);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ztGetSize(c), 63u);
    for (int i = 0; i < 63; i++)
        ASSERT_EQ(c[i], 0);
    EXPECT_EQ((uintptr_t)c % 16, 0u) << "data is 16-byte aligned";

    char *s = ztStrdup("runway", NULL);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "runway");
    EXPECT_EQ(ztGetSize(s), 7u);
    EXPECT_EQ(ztGetRef(s), 0);
    EXPECT_EQ(ztGetArena(s), nullptr);
    EXPECT_STREQ(ztGetTypeName(s), "ztMemory");
    EXPECT_TRUE(capture.messages().empty());

    ztFree(z);
    ztFree(c);
    ztFree(s);
    ztFree(NULL);
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(Memory, ImpossibleSizesAreRefused)
{
    zttest::NotifyCapture capture;
    struct Case {
        const char *what;
        void *(*alloc)();
    } cases[] = {
        {"calloc product beyond 32 bits",
         [] { return ztMemory::calloc(0x10000u, 0x10001u, NULL); }},
        {"calloc product reaching the fluxed bit",
         [] { return ztMemory::calloc(2u, 0x40000000u, NULL); }},
        {"malloc reaching the fluxed bit", [] { return ztMemory::malloc(0x80000000u); }},
        {"malloc of 4 GiB - 1", [] { return ztMemory::malloc(0xffffffffu); }},
    };
    for (const Case &k : cases) {
        capture.clear();
        EXPECT_EQ(k.alloc(), nullptr) << k.what;
        ASSERT_EQ(capture.messages().size(), 1u) << k.what;
        EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_WARN);
        EXPECT_EQ(capture.messages()[0].text.rfind("ztMemory::new() Unable to allocate ", 0), 0u)
            << capture.messages()[0].text;
        EXPECT_NE(capture.messages()[0].text.find(" bytes from the heap."), std::string::npos);
    }
}

TEST_F(Memory, ReallocKeepsCountAndData)
{
    zttest::NotifyCapture capture;
    char *p = (char *)ztMemory::malloc(10);
    memcpy(p, "0123456789", 10);
    ztRef(p);
    ztRef(p);
    ztRef(p);

    char *bigger = (char *)ztRealloc(p, 4000);
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(ztGetSize(bigger), 4000u);
    EXPECT_EQ(memcmp(bigger, "0123456789", 10), 0);
    EXPECT_EQ(ztGetRef(bigger), 3);

    char *smaller = (char *)ztRealloc(bigger, 4);
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(ztGetSize(smaller), 4u);
    EXPECT_EQ(memcmp(smaller, "0123", 4), 0);
    EXPECT_EQ(ztGetRef(smaller), 3);
    EXPECT_TRUE(capture.messages().empty());

    EXPECT_EQ(ztRealloc(NULL, 8), nullptr);
    EXPECT_TRUE(capture.has("ztMemory::realloc() can't realloc from NULL data"));
    EXPECT_EQ(capture.messages().back().severity, ZT_NFY_DEBUG);
    char local[64];
    EXPECT_EQ(ztRealloc(local + 16, 8), nullptr);
    EXPECT_TRUE(capture.has("ztMemory::realloc() can't realloc from non-ztMemory data"));
    EXPECT_EQ(capture.messages().back().severity, ZT_NFY_WARN);
    ztFree(smaller);
}

TEST_F(Memory, FreeRefusesForeignData)
{
    zttest::NotifyCapture capture;
    std::vector<double> plain(16);
    ztFree(plain.data());
    EXPECT_TRUE(capture.has("ztMemory::free() can't free() non-ztMemory data"));
}

TEST_F(Memory, AllocationWithoutLengthIsRefused)
{
    zttest::NotifyCapture capture;
    ztMemory *m = new ztMemory;
    EXPECT_EQ(m, nullptr);
    EXPECT_TRUE(capture.has("ztMemory::new of ztMemory lacks size specification"));
    EXPECT_EQ(capture.messages().back().severity, ZT_NFY_DEBUG);
}

// ---- getMemory ----

TEST_F(Memory, GetMemoryFindsBlocksFromObjectAndDataPointers)
{
    int destroyed = 0;
    Probe *obj = Probe::make(&destroyed);
    void *data = ztMemory::malloc(24);
    ztMemory *block = ztMemory::getMemory(data);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ztMemory::getMemory(obj), obj);
    EXPECT_EQ(block->getData(), data);
    EXPECT_EQ(ztMemory::getMemory(block), block) << "a block's own address";
    EXPECT_EQ(ztMemory::getData(block), data);
    EXPECT_EQ(ztGetMemory(data), block);
    // Addresses inside a block that are neither form are no block.
    EXPECT_EQ(ztMemory::getMemory((char *)data + 8), nullptr);
    EXPECT_EQ(ztMemory::getMemory((char *)data + 1), nullptr);
    ztFree(data);
    obj->destroy();
    EXPECT_EQ(destroyed, 1);
}

// A header in front of a pointer makes it a block only where that block's
// data starts: a raw block's data sits at the plain position, a flux
// buffer's at the extended one. An application's array that the heap puts
// right after a small block (the extended position of that block) is no
// block, whether the allocator placed it there or it lies inside a block's
// data at the same distance.
TEST_F(Memory, GetMemoryTakesABlockOnlyWhereItsDataStarts)
{
    qvInit();
    const size_t ext = ztMemoryLayout::extDataOffset - ztMemoryLayout::dataOffset;
    char *raw = (char *)ztMemory::malloc(64);
    ztFlux *flux = new ztFlux(64, 1);
    char *fluxData = (char *)flux->getCurData();
    ASSERT_NE(fluxData, nullptr);
    ztMemory *fluxBuffer = ztMemory::getMemory(fluxData);
    ASSERT_NE(fluxBuffer, nullptr);
    EXPECT_TRUE(fluxBuffer->isOfType(ztFluxMemory::getClassType()));
    EXPECT_EQ(fluxBuffer->getData(), (void *)fluxData);

    ztMemory::ref(raw);
    const void *notBlocks[] = {raw + ext, fluxData - ext};
    for (const void *p : notBlocks) {
        EXPECT_EQ(ztMemory::getMemory(p), nullptr) << p;
        EXPECT_EQ(ztMemory::ref((void *)p), 0) << p;
        EXPECT_EQ(ztMemory::unrefDelete((void *)p), 0) << p;
        EXPECT_EQ(ztMemory::getSize(p), 0u) << p;
    }
    EXPECT_EQ(ztMemory::getRef(raw), 1) << "the block in front keeps its count";

    // Arrays of the default allocator right after small blocks, wherever
    // it puts them there (the sanitizers' allocator never does).
    std::vector<void *> small, plain;
    for (int i = 0; i < 64; i++) {
        small.push_back(ztMemory::malloc(4));
        plain.push_back(malloc(24));
        if ((char *)plain.back() == (char *)ztMemory::getMemory(small.back()) +
                                           ztMemoryLayout::extDataOffset) {
            EXPECT_EQ(ztMemory::getMemory(plain.back()), nullptr) << i;
        }
    }
    for (size_t i = 0; i < small.size(); i++) {
        ztFree(small[i]);
        free(plain[i]);
    }
    ztMemory::unrefDelete(raw);
    flux->unrefDelete();
}

// Data that merely looks like a header (a table of type pointers, a copy
// of an object's bytes) is never taken for a block of its own.
TEST_F(Memory, GetMemoryIgnoresHeaderLookalikesInData)
{
    int destroyed = 0;
    Probe *obj = Probe::make(&destroyed);
    void **types = (void **)ztMemory::malloc(8 * sizeof(void *));
    for (int i = 0; i < 8; i++)
        types[i] = ztMemory::getClassType();
    void *copy = ztMemory::malloc(64);
    memcpy(copy, (void *)obj, sizeof(Probe));

    ztMemory *block = ztMemory::getMemory(types);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getData(), (void *)types) << "the block that holds the table";
    EXPECT_EQ(ztMemory::getMemory(types + 1), nullptr);
    EXPECT_EQ(ztMemory::getData(copy), copy);
    EXPECT_EQ(ztMemory::getMemory(copy)->getData(), copy);

    EXPECT_EQ(ztMemory::ref(types), 1);
    EXPECT_EQ(ztMemory::getRef(types), 1);
    EXPECT_EQ(types[2], (void *)ztMemory::getClassType()) << "the data is left alone";
    EXPECT_EQ(ztMemory::unrefDelete(types), 1);
    ztFree(copy);
    obj->destroy();
    EXPECT_EQ(destroyed, 1);
}

// Pointers an application may legitimately hold, none of them a block.
TEST_F(Memory, GetMemoryNeverFaultsOnForeignPointers)
{
    static double staticArray[64];
    double stackArray[64] = {};
    std::vector<double> heapArray(64);
    // A large array the C library maps on pages of its own.
    std::vector<char> bigArray(8 << 20);
    void *block = ztMemory::malloc(32); // some block is live meanwhile
    long page = sysconf(_SC_PAGESIZE);

    // A page whose neighbours on both sides are unmapped.
    char *area = (char *)mmap(NULL, 3 * page, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(munmap(area, page), 0);
    ASSERT_EQ(munmap(area + 2 * page, page), 0);
    char *lone = area + page;

    std::vector<const void *> pointers = {
        NULL,
        (const void *)1,
        (const void *)(uintptr_t)8,
        staticArray,
        staticArray + 4,
        stackArray,
        stackArray + 6,
        heapArray.data(),
        (char *)heapArray.data() + 3,
        bigArray.data(),
        bigArray.data() + 32,
        bigArray.data() + 48,
        lone,
        lone + 32,
        lone + 48,
        lone + page - 8,
        (const void *)ztMemory::getClassType(),
    };
    for (const void *p : pointers) {
        EXPECT_EQ(ztMemory::getMemory(p), nullptr) << p;
        EXPECT_EQ(ztMemory::getData(p), p);
        EXPECT_EQ(ztMemory::getSize(p), 0u);
        EXPECT_EQ(ztMemory::ref((void *)p), 0);
    }
    munmap(lone, page);
    ztFree(block);
}

TEST_F(Memory, GetMemoryRejectsDestroyedBlocks)
{
    // A small block (memory kept by the heap) and a large one (memory
    // handed back to the system at once).
    for (unsigned int n : {16u, 4u << 20}) {
        void *keep = ztMemory::malloc(16);
        void *p = ztMemory::malloc(n);
        ztMemory *m = ztMemory::getMemory(p);
        ASSERT_NE(m, nullptr);
        ztFree(p);
        EXPECT_EQ(ztMemory::getMemory(p), nullptr) << n;
        EXPECT_EQ(ztMemory::getMemory(m), nullptr) << n;
        ztFree(keep);
    }
}

// ---- reference counting ----

TEST_F(Memory, CountProtocolAtomicMode)
{
    zttest::NotifyCapture capture;
    int destroyed = 0;
    Probe *p = Probe::make(&destroyed);

    EXPECT_EQ(p->ref(), 1);
    EXPECT_EQ(ztMemory::ref(p), 1);
    EXPECT_EQ(p->getRef(), 2);
    EXPECT_EQ(p->unrefDelete(), 0) << "count 2 -> 1 keeps the block";
    EXPECT_EQ(p->getRef(), 1);
    EXPECT_EQ(p->checkDelete(), 0);
    EXPECT_EQ(ztMemory::unrefGetRef(p), 0);
    EXPECT_TRUE(capture.messages().empty());

    // Count 0: unref warns, keeps 0 and answers 1; unrefGetRef answers -1.
    EXPECT_EQ(p->unref(), 1);
    EXPECT_TRUE(capture.has(
        "ztMemory::unref() Attempt to unreference memory with 0 reference count."));
    EXPECT_EQ(p->getRef(), 0);
    EXPECT_EQ(p->unrefGetRef(), -1);
    EXPECT_TRUE(capture.has(
        "ztMemory::unrefGetRef() Attempt to unreference memory with 0 reference count."));
    EXPECT_EQ(p->getRef(), 0);
    EXPECT_EQ(p->getArenaIndex(), 0);
    EXPECT_EQ(destroyed, 0);

    // checkDelete at 0 destroys.
    EXPECT_EQ(ztMemory::checkDelete(p), 1);
    EXPECT_EQ(destroyed, 1);

    // unrefDelete from 1 destroys; from 0 destroys as well.
    Probe *q = Probe::make(&destroyed);
    q->ref();
    EXPECT_EQ(qvUnrefDelete(q), 1);
    EXPECT_EQ(destroyed, 2);
    Probe *r = Probe::make(&destroyed);
    EXPECT_EQ(ztMemory::unrefDelete(r), 1);
    EXPECT_EQ(destroyed, 3);
}

// Raises a fresh block's count to the maximum through the protocol.
void raiseToMax(void *p)
{
    ztMemory *m = ztMemory::getMemory(p);
    for (int i = 0; i < ZT_MEMORY_MAX_REF; i++)
        m->ref();
    ASSERT_EQ(m->getRef(), ZT_MEMORY_MAX_REF);
}

TEST_F(Memory, CountClampsAtItsMaximumAtomicMode)
{
    zttest::NotifyCapture capture;
    void *p = ztMemory::malloc(40);
    raiseToMax(p);
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_EQ(ztMemory::ref(p), 0);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text,
              "ztMemory::ref() Reference count has wrapped! Clamping to 16777215\n");
    EXPECT_EQ(ztGetRef(p), ZT_MEMORY_MAX_REF);
    EXPECT_EQ(ztGetSize(p), 40u);
    EXPECT_EQ(ztMemory::getMemory(p)->getArenaIndex(), 0);
    EXPECT_EQ(ztMemory::unrefGetRef(p), ZT_MEMORY_MAX_REF - 1);
    ztFree(p);
}

TEST_F(Memory, CountIsAtomicAcrossThreads)
{
    void *p = ztMemory::malloc(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([p] {
            for (int i = 0; i < 50000; i++)
                ztMemory::ref(p);
            for (int i = 0; i < 50000; i++)
                ztMemory::unref(p);
            for (int i = 0; i < 1000; i++)
                ztMemory::ref(p);
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(ztGetRef(p), 4000);
    ztFree(p);
}

// The counting mode chosen from _ZT_OLD_REFCOUNTING (read once).
struct ModeCase {
    const char *value; // NULL: unset
    bool lockMode;
};

void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << (c.value ? std::string("\"") + c.value + "\"" : std::string("unset"));
}

class CountingMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CountingMode, UnderflowAnswersTellTheMode)
{
    if (GetParam().value)
        setenv("_ZT_OLD_REFCOUNTING", GetParam().value, 1);
    else
        unsetenv("_ZT_OLD_REFCOUNTING");
    ztMemory::init();
    zttest::NotifyCapture capture;
    int destroyed = 0;
    Probe *p = Probe::make(&destroyed);

    if (GetParam().lockMode) {
        EXPECT_EQ(p->unref(), 0);
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].text,
                  "ztMemory::unref() Attempt to unreference memory with 0 reference "
                  "count. (not using lock)");
        EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_NOTICE);
        EXPECT_EQ(p->unrefGetRef(), 0);
    } else {
        EXPECT_EQ(p->unref(), 1);
        EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_WARN);
        EXPECT_EQ(p->unrefGetRef(), -1);
    }
    EXPECT_EQ(p->getRef(), 0);

    // The rest of the protocol answers alike in both modes.
    p->ref();
    p->ref();
    EXPECT_EQ(p->unrefGetRef(), 1);
    EXPECT_EQ(p->unrefDelete(), 1);
    EXPECT_EQ(destroyed, 1);
    Probe *q = Probe::make(&destroyed);
    EXPECT_EQ(q->unrefDelete(), 1) << "a block at count 0 is destroyed";
    EXPECT_EQ(destroyed, 2);
}

INSTANTIATE_TEST_SUITE_P(Env, CountingMode,
                         ::testing::Values(ModeCase{NULL, false}, ModeCase{"", true},
                                           ModeCase{"0", false}, ModeCase{"1", true},
                                           ModeCase{"7", true}),
                         [](const ::testing::TestParamInfo<ModeCase> &info) {
                             if (!info.param.value)
                                 return std::string("Unset");
                             if (!*info.param.value)
                                 return std::string("Empty");
                             return std::string("Value") + info.param.value;
                         });

TEST(MemoryLockMode, CountClampsAtItsMaximum)
{
    setenv("_ZT_OLD_REFCOUNTING", "", 1);
    ztMemory::init();
    zttest::NotifyCapture capture;
    void *p = ztMemory::malloc(8);
    raiseToMax(p);
    EXPECT_EQ(ztMemory::ref(p), 0);
    ASSERT_EQ(capture.messages().size(), 2u);
    EXPECT_EQ(capture.messages()[0].text, "ztMemory::ref() using old style\n");
    EXPECT_EQ(capture.messages()[1].text,
              "ztMemory::ref() Reference count has wrapped! Clamping to 16777215\n");
    EXPECT_EQ(ztGetRef(p), ZT_MEMORY_MAX_REF);
    ztFree(p);
}

// ---- static forms on pointers that are no block ----

struct StaticCase {
    const char *text; // the ZTMEMDEBUG warning, %p replaced by the pointer
    long (*call)(void *p);
    long neutral;
};

const StaticCase staticCases[] = {
    {"ztMemory::getArena() %p is not a ztMemory*.",
     [](void *p) { return (long)(intptr_t)ztMemory::getArena(p); }, 0},
    {"ztMemory::getType() %p is not a ztMemory*.",
     [](void *p) { return (long)(intptr_t)ztMemory::getType(p); }, 0},
    {"ztMemory::getTypeName() %p is not a ztMemory*.",
     [](void *p) { return (long)(intptr_t)ztMemory::getTypeName(p); }, 0},
    {"ztMemory::isOftype() %p is not a ztMemory*.",
     [](void *p) { return (long)ztMemory::isOfType(p, ztMemory::getClassType()); }, 0},
    {"ztMemory::isExacttype() %p is not a ztMemory*.",
     [](void *p) { return (long)ztMemory::isExactType(p, ztMemory::getClassType()); }, 0},
    {"ztMemory::isFluxed() %p is not a ztMemory*.",
     [](void *p) { return (long)ztMemory::isFluxed(p); }, 0},
    {"ztMemory::compare() %p is not a ztMemory*.",
     [](void *p) { return (long)ztMemory::compare(p, p); }, -9999},
    {"ztMemory::copy() %p is not a ztMemory*.",
     [](void *p) { return (long)ztMemory::copy(p, p); }, 0},
    {"ztMemory::print() %p is not a ztMemory*.",
     [](void *p) { return (long)ztMemory::print(p, 0, 0, stderr); }, 0},
    {"ztMemory::ref() %p is not a ztMemory*.", [](void *p) { return (long)ztRef(p); }, 0},
    {"ztMemory::unref() %p is not a ztMemory*.", [](void *p) { return (long)ztUnref(p); }, 0},
    {"ztMemory::unrefGetRef() %p is not a ztMemory*.",
     [](void *p) { return (long)qvUnrefGetRef(p); }, 0},
    {"ztMemory::unrefDelete() %p is not a ztMemory*.",
     [](void *p) { return (long)qvUnrefDelete(p); }, 0},
    {"ztMemory::delete() %p is not a ztMemory*.", [](void *p) { return (long)qvDelete(p); },
     0},
    {"ztMemory::getRef() %p is not a ztMemory*.", [](void *p) { return (long)ztGetRef(p); },
     0},
};

std::string withPointer(const char *text, const void *p)
{
    char buf[256];
    snprintf(buf, sizeof buf, text, p);
    return buf;
}

TEST(MemoryDebug, StaticFormsWarnOnlyWithZtMemDebug)
{
    setenv("ZTMEMDEBUG", "", 1); // set, even empty, turns it on
    ztMemory::init();
    zttest::NotifyCapture capture;
    double plain[8] = {};
    for (const StaticCase &k : staticCases) {
        capture.clear();
        EXPECT_EQ(k.call(plain), k.neutral) << k.text;
        EXPECT_TRUE(capture.has(withPointer(k.text, plain))) << k.text;
        EXPECT_EQ(capture.messages().back().severity, ZT_NFY_WARN);
    }
    // NULL to the ownership forms answers 0 without a word.
    capture.clear();
    EXPECT_EQ(ztRef(NULL) + ztUnref(NULL) + qvUnrefGetRef(NULL) + qvUnrefDelete(NULL) +
                  qvDelete(NULL) + ztGetRef(NULL),
              0);
    EXPECT_TRUE(capture.messages().empty());
}

TEST(MemoryDebug, StaticFormsAreSilentByDefault)
{
    unsetenv("ZTMEMDEBUG");
    ztMemory::init();
    zttest::NotifyCapture capture;
    double plain[8] = {};
    for (const StaticCase &k : staticCases)
        EXPECT_EQ(k.call(plain), k.neutral) << k.text;
    EXPECT_TRUE(capture.messages().empty());
}

// ---- compare, copy, print ----

void *block(const char *bytes, unsigned int n)
{
    void *p = ztMemory::malloc(n);
    memcpy(p, bytes, n);
    return p;
}

TEST_F(Memory, CompareRawBlocks)
{
    zttest::NotifyCapture capture;
    void *abc = block("abc", 3);
    void *abcde = block("abcde", 5);
    void *abd = block("abd", 3);
    void *high = block("a\xff", 2);
    struct Case {
        void *p, *q;
        int expected;
    } cases[] = {
        {abc, abc, 0},   {abc, abcde, 0}, {abcde, abc, 0}, // the common part decides
        {abc, abd, -1},  {abd, abc, 1},   {abc, high, -1}, // bytes compare unsigned
    };
    for (const Case &k : cases)
        EXPECT_EQ(ztCompare(k.p, k.q), k.expected)
            << (char *)k.p << " vs " << (char *)k.q;
    EXPECT_EQ(ztMemory::getMemory(abc)->compare(NULL), 1);
    EXPECT_TRUE(capture.messages().empty());

    // Different types: a warning and the order of the type records.
    int destroyed = 0;
    ztType *later = new ztType(ztMemory::getClassType(), "later", 0);
    Probe *obj = Probe::make(&destroyed);
    obj->setType(later);
    EXPECT_EQ(ztCompare(abc, obj), -1);
    EXPECT_TRUE(capture.has("ztMemory::compare() - later is not a ztMemory"));
    EXPECT_EQ(ztCompare(obj, abc), 1);
    obj->destroy();
    for (void *p : {abc, abcde, abd, high})
        ztFree(p);
}

TEST_F(Memory, CopyRawBlocks)
{
    zttest::NotifyCapture capture;
    void *big = block("xxxxxxxx", 8);
    void *small = block("abc", 3);
    EXPECT_EQ(qvCopy(big, small), 1);
    EXPECT_EQ(memcmp(big, "abcxxxxx", 8), 0);
    EXPECT_EQ(qvCopy(small, big), 0) << "a smaller destination is refused silently";
    EXPECT_EQ(memcmp(small, "abc", 3), 0);
    EXPECT_EQ(qvCopy(small, small), 1);
    EXPECT_TRUE(capture.messages().empty());

    ztMemory *m = ztMemory::getMemory(big);
    EXPECT_EQ(m->copy(NULL), 0);
    EXPECT_TRUE(capture.has("ztMemory::copy() - NULL source"));
    int destroyed = 0;
    Probe *obj = Probe::make(&destroyed);
    obj->setType(new ztType(ztMemory::getClassType(), "other", 0));
    EXPECT_EQ(m->copy(obj), 0);
    EXPECT_TRUE(capture.has("ztMemory::copy() - different memory types"));
    obj->destroy();
    ztFree(big);
    ztFree(small);
}

TEST_F(Memory, PrintWritesTheAddress)
{
    void *p = ztMemory::malloc(4);
    ztMemory *m = ztMemory::getMemory(p);
    std::string out = zttest::printed([m, p](FILE *f) {
        EXPECT_EQ(m->print(0, 0, "  ", f), 1);
        EXPECT_EQ(ztPrint(p, 0, 0, f), 1);
    });
    char line[128];
    snprintf(line, sizeof line, "ztMemory: %p\n", (void *)m);
    EXPECT_EQ(out, std::string("  ") + line + line);
    ztFree(p);
}

// ---- objects placed inside a flux buffer ----

// Stands for a flux buffer: a block with the two extra header words.
class FakeFluxBuffer : public ztMemory {
public:
    void *owner = nullptr;
    void *reserved = nullptr;
};
static_assert(ztMemoryLayout::trailingOffset(sizeof(FakeFluxBuffer)) ==
                  ztMemoryLayout::extDataOffset,
              "flux buffer data follows the two extra words");

ztMemory *ownerOfBuffer(const ztMemory *block)
{
    const FakeFluxBuffer *buffer =
        (const FakeFluxBuffer *)((const char *)block - ztMemoryLayout::extDataOffset);
    return (ztMemory *)buffer->owner;
}

TEST_F(Memory, FluxedBlocksForwardToTheirOwner)
{
    zttest::NotifyCapture capture;
    int destroyed = 0;
    unsigned int length = sizeof(Probe);
    FakeFluxBuffer *buffer = new (length, (void *)NULL) FakeFluxBuffer;
    // Of the kind whose data follows the two extra words.
    ztFluxMemory::init();
    buffer->setType(ztFluxMemory::getClassType());
    void *ownerData = ztMemory::malloc(8);
    buffer->owner = ztMemory::getMemory(ownerData);
    _qvFluxOwnerFunc = ownerOfBuffer;

    // A length that differs from the buffer's is refused.
    EXPECT_EQ(new (length + 8, (ztFluxMemory *)buffer) Probe(&destroyed), nullptr);
    EXPECT_TRUE(capture.contains("ztMemory::new() ztFluxMemory size"));

    Probe *placed = new (length, (ztFluxMemory *)buffer) Probe(&destroyed);
    ASSERT_EQ((void *)placed, (char *)buffer + ztMemoryLayout::extDataOffset);
    EXPECT_FALSE(placed->isFluxed()) << "a plain ztMemory is never fluxed";
    placed->setType(new ztType(ztMemory::getClassType(), "placed", 0));
    EXPECT_TRUE(placed->isFluxed());
    EXPECT_EQ(ztMemory::getMemory(placed), placed) << "the object itself comes first";
    EXPECT_EQ(placed->getSize(), length);

    EXPECT_EQ(ztMemory::ref(placed), 1);
    EXPECT_EQ(ztGetRef(ownerData), 1) << "the owner's count moves";
    EXPECT_EQ(ztGetRef(placed), 1);
    EXPECT_EQ(placed->unrefGetRef(), 0);

    // Destroying a fluxed object in place leaves the buffer's memory.
    _qvFluxOwnerFunc = NULL;
    placed->~Probe();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ztMemory::getMemory(placed), buffer) << "now only the buffer's data";
    buffer->destroy();
    ztFree(ownerData);
}

} // namespace
