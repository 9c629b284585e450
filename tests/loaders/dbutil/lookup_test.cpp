// Finding, opening and calling loader plug-ins by file extension: each
// step of the search, a copy already loaded, capitals, refused names and
// plug-ins, the converter's one initialisation and the nesting bound.
#include <ztdu.h>
#include <ztFilePath.h>
#include <ztGroup.h>
#include <ztInit.h>
#include <zt.h>

#include "support/child.h"
#include "loaders/toolkit.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

// Drives the plug-in search from outside and records what reaches the plug-ins. The loader picks a
// plug-in by extension, the plug-in calls back into the functions here, and these note the load or
// the initialisation and hand back an empty group, or one holding a nested load. Tests then
// compare the record with the captured warnings. The record, the environment, the file search list
// and the working folder belong to the whole process, so a test clears or restores what it depends
// on.
std::vector<std::string> loads;
// Counts by extension over the life of the process; no test resets it, so an expected 1 covers
// loads made by earlier tests too.
std::map<std::string, int> inits;

// Clears ZTPATH so that a value left by an earlier test cannot decide a search. The file search
// list is not touched here; tests that set it reset it themselves.
void configure()
{
    loadertest::configure();
    zttest::setEnv("ZTPATH", NULL);
}

// A string, so that subfolders can be added with +; the table in SearchSteps uses the macro
// itself, which joins with neighbouring literals.
const std::string plugins = ZT_TEST_PLUGINS;

} // namespace

// Called by the test plug-ins. A name whose stem still carries ".zttest"
// is loaded again without its last suffix (as a pseudo-loader does).
// What another test of this program does inside each plug-in load
// (nothing when empty): it may count output or throw.
std::function<void(const std::string &name)> zttestPluginWork;

extern "C" ztNode *zttestPluginLoad(const char *ext, const char *name)
{
    // Noted before the hook and any nested load, so the outermost load comes first and stays on
    // record even if the hook throws.
    loads.push_back(std::string(ext) + " " + name);
    // Calling an empty std::function would throw, hence the test.
    if (zttestPluginWork)
        zttestPluginWork(name);
    std::string stem(name);
    // Drops the last suffix: "base.zttest.zttest" becomes "base.zttest", whose last 7 characters
    // ask for another load, while "base.zttest" becomes "base" and ends the chain.
    stem = stem.substr(0, stem.rfind('.'));
    ztGroup *g = ztNewGroup();
    if (stem.size() > 7 && stem.compare(stem.size() - 7, 7, ".zttest") == 0) {
        ztNode *inner = ztdLoadFile(stem.c_str());
        // Passes a failure outwards, so one refused inner load makes the outermost call return
        // NULL as well.
        if (inner == NULL)
            return NULL;
        ztAddChild(g, inner);
    }
    return (ztNode *)g;
}

extern "C" void zttestPluginInit(const char *ext) { inits[ext]++; }

TEST(Lookup, SearchSteps)
{
    configure();
    // Extensions stand for the steps: the same file, x.zttlist, fails with no list and loads once
    // the list names its folder. The named files need not exist, as the test plug-ins do not open
    // them.
    const struct {
        const char *what;
        const char *file;
        const char *ztpath;   // ZTPATH, or NULL
        const char *filePath; // the search list, or NULL
        const char *loadedBy; // the plug-in that answers, or NULL
        const char *message;  // the Warning ("<severity>/<class> <text>"), or ""
    } cases[] = {
        {"own folder", "/no/such/dir/terrain.zttest", NULL, NULL, "zttest", ""},
        {"capitals fall back to lower case", "a.b/TERRAIN.ZTTEST", NULL, NULL, "zttest", ""},
        {"ZTPATH", "x.zttpath", "/nowhere:" ZT_TEST_PLUGINS "/path", NULL, "zttpath", ""},
        {"capitals as written", "x.ZTTCAP", ZT_TEST_PLUGINS "/path", NULL, "ZTTCAP", ""},
        {"not on any step", "x.zttlist", NULL, NULL, NULL,
         "2/2 ztdLoadFile() No loader libztzttlist.so for \"x.zttlist\"."},
        {"file search list", "x.zttlist", NULL, "/nowhere::" ZT_TEST_PLUGINS "/list", "zttlist",
         ""},
        {"no extension", "dir.d/name", NULL, NULL, NULL,
         "2/1 ztdLoadFile() No loadable extension in \"dir.d/name\"."},
        {"empty extension", "name.", NULL, NULL, NULL,
         "2/1 ztdLoadFile() No loadable extension in \"name.\"."},
        {"slash in extension", "a.zt/test", NULL, NULL, NULL,
         "2/1 ztdLoadFile() No loadable extension in \"a.zt/test\"."},
        {"dots in extension", "a...", NULL, NULL, NULL,
         "2/1 ztdLoadFile() No loadable extension in \"a...\"."},
        {"parent folder", "a./..", NULL, NULL, NULL,
         "2/1 ztdLoadFile() No loadable extension in \"a./..\"."},
        {"other characters", "a.z-t", NULL, NULL, NULL,
         "2/1 ztdLoadFile() No loadable extension in \"a.z-t\"."},
    };
    for (const auto &c : cases) {
        // Both paths are set for every row, NULL included, so that no row inherits the folders of
        // the one before.
        zttest::setEnv("ZTPATH", c.ztpath);
        ztFilePath(c.filePath);
        loads.clear();
        NotifyCapture cap(ZT_NFY_DEBUG);
        ztNode *n = ztdLoadFile(c.file);
        if (c.loadedBy != NULL) {
            EXPECT_NE(n, nullptr) << c.what;
            // The plug-in is given the file name as written, even where its extension was matched
            // in lower case: "zttest a.b/TERRAIN.ZTTEST".
            EXPECT_EQ(loads, std::vector<std::string>{std::string(c.loadedBy) + " " + c.file})
                << c.what;
            EXPECT_EQ(cap.lines(ZT_NFY_WARN), std::vector<std::string>{}) << c.what;
        } else {
            EXPECT_EQ(n, nullptr) << c.what;
            EXPECT_TRUE(loads.empty()) << c.what;
            EXPECT_EQ(cap.lines(ZT_NFY_WARN), std::vector<std::string>{c.message}) << c.what;
        }
    }
    ztFilePath(NULL);
    EXPECT_EQ(ztdLoadFile(NULL), nullptr);
}

TEST(Lookup, LoadedCopyIsReusedAndInitialisedOnce)
{
    configure();
    zttest::setEnv("ZTPATH", (plugins + "/path").c_str());
    ASSERT_NE(ztdLoadFile("one.zttpath"), nullptr);
    // With the path gone, two.zttpath can be served only by the copy that the first load brought
    // in.
    zttest::setEnv("ZTPATH", NULL);
    NotifyCapture cap(ZT_NFY_DEBUG);
    ASSERT_NE(ztdLoadFile("two.zttpath"), nullptr);
    ASSERT_NE(ztdLoadFile("three.zttest"), nullptr);
    ASSERT_NE(ztdLoadFile("four.zttest"), nullptr);
    EXPECT_EQ(cap.lines(ZT_NFY_WARN), std::vector<std::string>{});
    EXPECT_EQ(inits["zttpath"], 1);
    EXPECT_EQ(inits["zttest"], 1);
}

TEST(Lookup, RefusedPlugins)
{
    configure();
    zttest::setEnv("ZTPATH", (plugins + "/path").c_str());
    {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_EQ(ztdLoadFile("x.zttunres"), nullptr);
        const auto lines = cap.lines(ZT_NFY_WARN);
        ASSERT_EQ(lines.size(), 1u);
        // rfind from position 0 tests for a prefix. What follows is the dynamic loader's own
        // wording, so only the missing symbol's name is looked for in it.
        EXPECT_EQ(lines[0].rfind("2/2 ztdLoadFile() Cannot open libztzttunres.so: ", 0), 0u)
            << lines[0];
        EXPECT_NE(lines[0].find("zttestNothingDefinesThis"), std::string::npos) << lines[0];
    }
    {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_EQ(ztdLoadFile("x.zttnoentry"), nullptr);
        const auto lines = cap.lines(ZT_NFY_WARN);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("2/2 ztdLoadFile() libztzttnoentry.so has no ztdLoadFile_zttnoentry: ",
                                  0),
                  0u)
            << lines[0];
    }
    // count does not add a key, as inits[...] would. A sum of 0 shows that neither refused plug-in
    // had its initialisation run.
    EXPECT_EQ(inits.count("zttunres") + inits.count("zttnoentry"), 0u);
}

TEST(Lookup, NeverFromTheCurrentFolder)
{
    configure();
    char here[4096];
    // The old folder is saved first, since the change applies to the whole process.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir((plugins + "/cwd").c_str()), 0);
    NotifyCapture cap(ZT_NFY_DEBUG);
    EXPECT_EQ(ztdLoadFile("x.zttcwd"), nullptr);
    EXPECT_EQ(cap.lines(ZT_NFY_WARN),
              std::vector<std::string>{"2/2 ztdLoadFile() No loader libztzttcwd.so for \"x.zttcwd\"."});
    // Reached even if the checks above fail, because EXPECT, unlike ASSERT, does not leave the
    // test.
    ASSERT_EQ(chdir(here), 0);
}

// The dynamic loader's search reads LD_LIBRARY_PATH at start-up: the check
// runs in a fresh copy of this program started with it set.
TEST(Lookup, DynamicLoaderSearch)
{
    // Without the variable this is the parent, which starts the copy and judges it by exit status.
    // The copy finds the variable set and goes on to the real check, so it does not start another.
    if (getenv("ZT_TEST_SYS_STEP") == NULL) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("ZT_TEST_SYS_STEP", "1", 1);
            setenv("LD_LIBRARY_PATH", (plugins + "/sys").c_str(), 1);
            execl("/proc/self/exe", "lookup", "--gtest_filter=Lookup.DynamicLoaderSearch",
                  (char *)NULL);
            // Runs only if execl failed. _exit skips the exit handlers and buffered output copied
            // from the parent, and 127 fails the parent's status check.
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return;
    }
    configure();
    loads.clear();
    NotifyCapture cap(ZT_NFY_DEBUG);
    EXPECT_NE(ztdLoadFile("x.zttsys"), nullptr);
    EXPECT_EQ(loads, std::vector<std::string>{"zttsys x.zttsys"});
    EXPECT_EQ(cap.lines(ZT_NFY_WARN), std::vector<std::string>{});
}

// With 32 suffixes the last load has the stem "base" and the chain ends by itself. With 33, the
// 32nd load still finds "base.zttest" inside its name and asks for a 33rd, which is refused.
TEST(Lookup, NestingBound)
{
    configure();
    const struct {
        int suffixes;
        bool loads;
    } cases[] = {{32, true}, {33, false}};
    for (const auto &c : cases) {
        std::string name = "base";
        for (int i = 0; i < c.suffixes; i++)
            name += ".zttest";
        loads.clear();
        NotifyCapture cap(ZT_NFY_DEBUG);
        ztNode *n = ztdLoadFile(name.c_str());
        EXPECT_EQ(n != NULL, c.loads) << c.suffixes;
        // The same in both cases, as the refused load does not reach a plug-in.
        EXPECT_EQ(loads.size(), 32u) << c.suffixes;
        if (c.loads)
            EXPECT_EQ(cap.lines(ZT_NFY_WARN), std::vector<std::string>{}) << c.suffixes;
        else
            EXPECT_EQ(cap.lines(ZT_NFY_WARN),
                      std::vector<std::string>{"2/1 ztdLoadFile() Loads nested more than 32 "
                                               "deep: \"base.zttest\" refused."})
                << c.suffixes;
    }
}

TEST(Lookup, OpenFile)
{
    configure();
    zttest::TempDir dir;
    std::ofstream(dir.path("data.txt")) << "hello\n";
    // The name is given without a folder, so the file is found through this list.
    ztFilePath(dir.dir().c_str());
    FILE *f = ztdOpenFile("data.txt");
    ASSERT_NE(f, nullptr);
    char line[16] = {0};
    EXPECT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "hello\n");
    fclose(f);
    EXPECT_EQ(ztdOpenFile("missing.txt"), nullptr);
    EXPECT_EQ(ztdOpenFile(NULL), nullptr);
    ztFilePath(NULL);
}

// A folder of the name sought, early on the search path, does not hide the
// file further along: data files and plug-ins alike pass over it. A folder
// alone is found, and opening it says why it cannot be read.
TEST(Lookup, FoldersOnThePathArePassedOver)
{
    configure();
    zttest::TempDir dir;
    const std::string a = dir.path("a"), b = dir.path("b");
    // Parents come before the folders inside them, as mkdir creates one level at a time. Folder a
    // then holds folders named like a data file and like a plug-in.
    for (const std::string &d : {a, b, a + "/data.txt", a + "/libztzttpath.so"})
        ASSERT_EQ(mkdir(d.c_str(), 0755), 0) << d;
    std::ofstream(b + "/data.txt") << "found\n";
    const struct {
        const char *what;
        std::string ztpath, filePath, name;
        bool opens;
        std::string message;
    } cases[] = {
        {"folder first on ZTPATH", a + ":" + b, "", "data.txt", true, ""},
        {"folder on ZTPATH, file in the list", a, b, "data.txt", true, ""},
        {"base name past a folder", a + ":" + b, "", "x/data.txt", true, ""},
        {"a folder alone", a, "", "data.txt", false,
         "2/2 ztdOpenFile() Cannot open \"" + a + "/data.txt\": Is a directory."},
    };
    for (const auto &c : cases) {
        zttest::setEnv("ZTPATH", c.ztpath.c_str());
        // An empty entry stands for no list and is turned into NULL.
        ztFilePath(c.filePath.empty() ? NULL : c.filePath.c_str());
        NotifyCapture cap(ZT_NFY_DEBUG);
        FILE *f = ztdOpenFile(c.name.c_str());
        EXPECT_EQ(f != NULL, c.opens) << c.what;
        if (f != NULL) {
            char line[16] = {0};
            EXPECT_NE(fgets(line, sizeof line, f), nullptr) << c.what;
            EXPECT_STREQ(line, "found\n") << c.what;
            fclose(f);
        }
        // Checked for opened files too: passing over a folder must not give a warning.
        EXPECT_EQ(cap.lines(ZT_NFY_WARN),
                  c.message.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{c.message})
            << c.what;
    }
    // Dropped before the plug-in half, which then depends on ZTPATH alone.
    ztFilePath(NULL);

    // Puts the folder named libztzttpath.so ahead of the real plug-in on the path.
    zttest::setEnv("ZTPATH", (a + ":" + plugins + "/path").c_str());
    loads.clear();
    NotifyCapture cap(ZT_NFY_DEBUG);
    EXPECT_NE(ztdLoadFile("x.zttpath"), nullptr);
    EXPECT_EQ(loads, std::vector<std::string>{"zttpath x.zttpath"});
    EXPECT_EQ(cap.lines(ZT_NFY_WARN), std::vector<std::string>{});
}
