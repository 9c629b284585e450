// Arena configuration, the temporary directory and header-less allocation.
#include <ztArena.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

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
