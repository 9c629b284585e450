// The flat interface of deletion, merges, update queues, exit and the
// object utilities: each function with a NULL object answers its neutral
// value with its own report, and every function is in libzt's dynamic
// symbol table.
#include "zt/delete/frames.h"
#include "xtools.h"

#include <functional>

using zttest::Lines;
using zttest::NotifyCapture;

// Runs a table of calls: each entry pairs a lambda that checks the returned value with the exact
// lines the call must report. An empty list demands silence, as for ztDelete, ztUnrefDelete and
// ztGetId.
TEST(DeletionCapi, NullObjects)
{
    zttest::configure();
    // A real object for the other argument, so that ztCopy's two entries can tell a NULL
    // destination from a NULL source.
    zttest::Leaf *leaf = new zttest::Leaf;
    const struct {
        const char *name;
        std::function<bool()> neutral;
        Lines lines;
    } calls[] = {
        {"ztDelete", [] { return ztDelete(NULL) == 0; }, {}},
        {"ztUnrefDelete", [] { return ztUnrefDelete(NULL) == 0; }, {}},
        {"ztAsyncDelete", [] { return ztAsyncDelete(NULL) == -1; },
         {"5/1 ztAsyncDelete() NULL pointer."}},
        {"ztGetId", [] { return ztGetId(NULL) == -1; }, {}},
        {"ztCopy (destination)", [&] { return ztCopy(NULL, leaf) == -1; },
         {"5/1 ztCopy() NULL destination memory."}},
        {"ztCopy (source)", [&] { return ztCopy(leaf, NULL) == -1; },
         {"5/1 ztCopy() NULL source memory."}},
        {"ztBufferAdd", [&] { return ztBufferAdd(NULL, leaf) == -1; },
         {"2/1 ztBuffer::add() (nil) is not a ztMemory*."}},
        {"ztBufferInsert", [&] { return ztBufferInsert(NULL, 0, leaf) == -1; },
         {"2/1 ztBuffer::insert() (nil) is not a ztMemory*."}},
        {"ztBufferRemove", [&] { return ztBufferRemove(NULL, leaf) == -1; },
         {"2/1 ztBuffer::remove() (nil) is not a ztMemory*."}},
        {"ztBufferReplace", [&] { return ztBufferReplace(NULL, leaf, leaf) == -1; },
         {"2/1 ztBuffer::replace() (nil) is not a ztMemory*."}},
        {"ztBufferSet", [&] { return ztBufferSet(NULL, 0, leaf) == -1; },
         {"2/1 ztBuffer::set() (nil) is not a ztMemory*."}},
    };
    for (const auto &c : calls) {
        // A new capture for each entry keeps one call's report from counting towards the next.
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), c.lines) << c.name;
    }
    // The leaf was passed along in the failing calls, yet none may have queued a deletion.
    EXPECT_EQ(_ztAppBuffer->deleteList.count, 0);
}

TEST(DeletionCapi, FlatFunctionsAreExported)
{
    // The path macro must be a string literal, since it is joined to the command by adjacency.
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    ASSERT_FALSE(table.empty());
    const char *names[] = {
        "ztExit", "_ztParentExit", "_ztChildExit", "_ztReportChildExits", "ztGetId",
        "ztAsyncDelete", "ztCopy", "ztExerciseArena", "ztNewUpdateQueue",
        "ztGetUpdateQueueClassType", "ztMergeBuffer", "ztBufferAdd", "ztBufferInsert",
        "ztBufferRemove", "ztBufferReplace", "ztBufferSet", "ztDelete", "ztUnrefDelete",
        "_ztDBaseDeletions",
    };
    // The leading " T " (a global code symbol) and the closing newline force a whole-name match:
    // "ztDelete" is not satisfied by "ztUnrefDelete", nor by a C++ mangled name, so C linkage is
    // checked too.
    for (const char *n : names)
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
}
