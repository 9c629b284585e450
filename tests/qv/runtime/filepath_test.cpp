// The file search path: the list, ZTPATH, the order of the search, the
// base-name fall-back, the access mode and the length limits.
#include <ztFilePath.h>

#include "qv/runtime/tmpdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using zttest::TmpDir;

// The buffer size callers must give ztFindFile, as its own heap block so
// that a write past it is caught.
constexpr size_t kFound = ZT_FILEPATH_MAX + 1;

class FilePath : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("ZTPATH");
        ASSERT_EQ(chdir(tmp.path().c_str()), 0);
        found.reset(new char[kFound]);
    }
    void TearDown() override
    {
        ztFilePath(NULL);
        unsetenv("ZTPATH");
    }

    // Runs ztFindFile; the path found, or "" with `ok` false.
    std::string find(const std::string &name, bool *ok = nullptr, int mode = R_OK)
    {
        int r = ztFindFile(name.c_str(), found.get(), mode);
        if (ok)
            *ok = r == 1;
        EXPECT_TRUE(r == 0 || r == 1);
        return r == 1 ? std::string(found.get()) : std::string();
    }

    TmpDir tmp;
    std::unique_ptr<char[]> found;
};

TEST_F(FilePath, ListKeepsTheStringAndItsNonEmptyParts)
{
    std::string a = tmp.dir("a"), b = tmp.dir("b");
    tmp.file("b/tex.rgb");
    std::string list = a + "::" + b + "/";
    ztFilePath(list.c_str());
    EXPECT_EQ(std::string(ztGetFilePath()), list);
    // Found in the second directory, joined without a doubled slash.
    EXPECT_EQ(find("tex.rgb"), b + "/tex.rgb");

    ztFilePath(NULL);
    EXPECT_EQ(ztGetFilePath(), nullptr);
    EXPECT_EQ(find("tex.rgb"), "");
    ztFilePath("");
    EXPECT_EQ(ztGetFilePath(), nullptr);
    // A list of nothing but colons holds no directory.
    ztFilePath(":::");
    EXPECT_STREQ(ztGetFilePath(), ":::");
    EXPECT_EQ(find("tex.rgb"), "");
}

TEST_F(FilePath, SearchOrderIsNameThenZtpathThenList)
{
    std::string env = tmp.dir("env"), lst = tmp.dir("lst");
    tmp.file("env/both");
    tmp.file("lst/both");
    tmp.file("lst/listonly");
    tmp.file("here");
    tmp.file("env/here");
    setenv("ZTPATH", (":" + env + "::").c_str(), 1);
    ztFilePath(lst.c_str());

    const struct {
        const char *name;
        std::string expected;
    } cases[] = {
        {"here", "here"},                 // relative to the current directory first
        {"both", env + "/both"},          // ZTPATH before the list
        {"listonly", lst + "/listonly"},  // the list last
        {"missing", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(find(c.name), c.expected) << c.name;
}

TEST_F(FilePath, BaseNameIsSearchedWhenTheFullNameIsNotFound)
{
    std::string d = tmp.dir("models");
    tmp.file("models/tank.flt");
    ztFilePath(d.c_str());
    EXPECT_EQ(find("nowhere/sub/tank.flt"), d + "//tank.flt");
    // A directory part that exists is kept.
    tmp.file("models/sub/jeep.flt");
    EXPECT_EQ(find("sub/jeep.flt"), d + "/sub/jeep.flt");
}

TEST_F(FilePath, AccessModeIsTested)
{
    std::string d = tmp.dir("bin");
    std::string plain = tmp.file("bin/data");
    std::string tool = tmp.file("bin/tool");
    chmod(plain.c_str(), 0644);
    chmod(tool.c_str(), 0755);
    ztFilePath(d.c_str());
    bool ok = true;
    EXPECT_EQ(find("data", &ok, X_OK), "");
    EXPECT_FALSE(ok);
    // found then holds the last path tried.
    EXPECT_EQ(std::string(found.get()), d + "/data");
    EXPECT_EQ(find("tool", &ok, X_OK), d + "/tool");
    EXPECT_EQ(find("data", &ok, F_OK), d + "/data");
}

TEST_F(FilePath, SuccessClearsTheErrorLeftByFailedTests)
{
    std::string d = tmp.dir("d");
    tmp.file("d/f");
    ztFilePath(d.c_str());
    errno = 0;
    ASSERT_EQ(ztFindFile("f", found.get(), R_OK), 1);
    EXPECT_EQ(errno, 0);
}

TEST_F(FilePath, DirectoryTooLongForTheNameEndsTheSearch)
{
    // A directory whose length with the name's passes 255 characters
    // ends the search of that name: the later directory is not tried.
    std::string good = tmp.dir("good");
    tmp.file("good/f");
    std::string longDir = "/" + std::string(254, 'x');
    ztFilePath((longDir + ":" + good).c_str());
    EXPECT_EQ(find("f"), "");
    ztFilePath((good + ":" + longDir).c_str());
    EXPECT_EQ(find("f"), good + "/f");
}

TEST_F(FilePath, PathsFillingTheBufferExactlyAreFoundAndLongerOnesAreNot)
{
    // A relative name of `n` characters below the scratch directory.
    auto nameOfLength = [&](size_t n) {
        std::string name;
        while (n - name.size() > 100)
            name += std::string(99, 'd') + "/";
        name += std::string(n - name.size(), 'f');
        tmp.file(name);
        return name;
    };

    // Joined: directory and name of 255 characters together give a path
    // of 256 characters, the most the buffer holds.
    size_t room = 255 - tmp.path().size();
    std::string fits = nameOfLength(room);
    ztFilePath(tmp.path().c_str());
    ASSERT_EQ(chdir("/"), 0);
    std::string path = find(fits);
    EXPECT_EQ(path.size(), 256u);
    EXPECT_EQ(path, tmp.path() + "/" + fits);
    std::string over = nameOfLength(room + 1);
    EXPECT_EQ(find(over), "");

    // The name itself: 256 characters fit, 257 do not (and nothing is
    // written past the buffer, which the address checker would catch).
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    ztFilePath(NULL);
    EXPECT_EQ(find(nameOfLength(256)).size(), 256u);
    EXPECT_EQ(find(nameOfLength(257)), "");
    EXPECT_EQ(find(std::string(5000, 'a')), "");

    // A name too long for the buffer whose base name is found is found
    // by the base name.
    tmp.file("near/target");
    ztFilePath((tmp.path() + "/near").c_str());
    EXPECT_EQ(find(std::string(400, 'q') + "/target"), tmp.path() + "/near//target");
}

} // namespace
