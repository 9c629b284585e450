// Arena configuration, the temporary directory and header-less allocation.
#include <ztArena.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARENA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ARENA_TEST_ASAN 1
#endif

TEST(Arena, ConfigurationIsRecordedNotCreated)
{
    EXPECT_EQ(ztSharedArenaSize(100), 4096u);
    EXPECT_EQ(ztSharedArenaSize(1 << 20), 1u << 20);
    EXPECT_EQ(ztGetSharedArenaSize(), 0);
    int x;
    EXPECT_EQ(ztSharedArenaBase(&x), &x);
    EXPECT_EQ(ztGetSharedArenaBase(), &x);
    EXPECT_EQ(ztGetSemaArenaBase(), (void *)~(uintptr_t)0);
    EXPECT_EQ(ztSemaArenaBase(&x), &x);
    EXPECT_EQ(ztGetSemaArenaBase(), &x);
    EXPECT_EQ(ztSemaArenaSize(300), 300);
    EXPECT_EQ(ztGetSemaArenaSize(), 0);
    EXPECT_EQ(ztGetSharedArena(), nullptr);
    EXPECT_EQ(ztGetSemaArena(), nullptr);
}

TEST(Arena, InitCreatesNothingAndFreeWarns)
{
    zttest::NotifyCapture capture;
    EXPECT_EQ(ztInitArenas(), 0);
    EXPECT_EQ(ztGetSharedArena(), nullptr);
    EXPECT_EQ(_ztSemaArena, nullptr);
    EXPECT_EQ(ztFreeArenas(), -1);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_WARN);
    EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_SYSERR);
    EXPECT_EQ(capture.messages()[0].text, "ztFreeArenas() Could not unmap arena file.");
}

TEST(Arena, FileNamesFollowTheTemporaryDirectory)
{
    unsetenv("ZTTMPDIR");
    EXPECT_STREQ(_ztArenaFileName(0), "");
    ztInitArenas();
    EXPECT_STREQ(_ztArenaFileName(0), "/dev/zero");
    EXPECT_STREQ(_ztArenaFileName(1), "/usr/tmp/ztSemaFile.XXXXXX");

    ztTmpDir("/var/scratch");
    EXPECT_STREQ(ztGetTmpDir(), "/var/scratch");
    ztInitArenas();
    EXPECT_STREQ(_ztArenaFileName(0), "/var/scratch/ztShmemFile.XXXXXX");
    EXPECT_STREQ(_ztArenaFileName(1), "/var/scratch/ztSemaFile.XXXXXX");

    // The environment wins over ztTmpDir, and any length is composed.
    std::string longDir(5000, 'd');
    setenv("ZTTMPDIR", longDir.c_str(), 1);
    ztInitArenas();
    EXPECT_EQ(std::string(_ztArenaFileName(1)), longDir + "/ztSemaFile.XXXXXX");

    ztTmpDir(nullptr);
    EXPECT_EQ(ztGetTmpDir(), nullptr);
    EXPECT_STREQ(_ztArenaFileName(7), "");
}

// The heap keeps what the frame loop frees: a block of a few megabytes is
// taken from the heap, not mapped on its own, and its pages stay with the
// process once freed. An application that sets the allocator's thresholds
// in the environment keeps its own: the same block is mapped and unmapped.
TEST(Arena, InitKeepsTheHeapUnlessTheEnvironmentSetsIt)
{
#ifdef ARENA_TEST_ASAN
    GTEST_SKIP() << "the sanitizer's allocator stands in for the heap";
#else
    for (const bool own : {false, true}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (own)
                setenv("MALLOC_MMAP_THRESHOLD_", "131072", 1);
            ztInitArenas();
            const size_t n = 6u << 20;
            const size_t mapped = mallinfo2().hblkhd;
            char *p = static_cast<char *>(malloc(n));
            memset(p, 1, n);
            asm volatile("" : : "r"(p) : "memory"); // the block is really taken
            const bool fromHeap = mallinfo2().hblkhd == mapped;
            free(p);
            const bool kept = mallinfo2().arena >= n; // the heap's break
            // Left to the allocator's own rule, a block this size is
            // mapped on its own and unmapped when freed.
            _exit(own ? (!fromHeap && !kept ? 0 : 1) : (fromHeap && kept ? 0 : 2));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << (own ? "thresholds of its own" : "the toolkit's");
    }
#endif
}

namespace {
void *remadeWith = (void *)1;
int remakeCalls = 0;
void remake(void *arena)
{
    remakeCalls++;
    remadeWith = arena;
}
} // namespace

TEST(Arena, InitRebuildsRegisteredTablesOnTheHeap)
{
    _ztAddArenaRemakeFunc(remake);
    EXPECT_EQ(ztInitArenas(), 0);
    EXPECT_EQ(remakeCalls, 1);
    EXPECT_EQ(remadeWith, nullptr);
}

TEST(Struct, AllocationFromHeapAndArena)
{
    zttest::NotifyCapture capture;
    EXPECT_EQ(ztStruct::malloc(0, (void *)1), nullptr);
    EXPECT_EQ(ztStruct::malloc(0), nullptr);
    EXPECT_TRUE(capture.messages().empty());

    auto *p = static_cast<unsigned char *>(ztStruct::calloc(64, (void *)1));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(p[i], 0);
    ztStruct::free(p);

    char *s = ztStruct::strdup("terrain", nullptr);
    EXPECT_STREQ(s, "terrain");
    ztStruct::free(s);
    EXPECT_EQ(ztStruct::strdup(nullptr, nullptr), nullptr);

    struct Record : ztStruct {
        int a = 3;
    };
    Record *r = new Record;
    EXPECT_EQ(r->a, 3);
    delete r;
}

TEST(Struct, FailureIsFatalButAnInstalledHandlerGetsNull)
{
    zttest::NotifyCapture capture;
    size_t huge = ~(size_t)0 >> 1;
    EXPECT_EQ(ztStruct::malloc(huge), nullptr);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].severity, ZT_NFY_FATAL);
    EXPECT_EQ(capture.messages()[0].errorClass, ZT_NFY_RESOURCE);
    EXPECT_EQ(capture.messages()[0].text,
              "libzt: Unable to allocate " + std::to_string(huge) +
                  " bytes from the heap.\n");
}
