// The flat interface of partitions and picking: each function with a NULL
// object reports it and answers its neutral value, and every function is
// in libzt's dynamic symbol table.
#include "isecttest.h"

#include "xtools.h"

#include <functional>

using walktest::Lines;
using zttest::NotifyCapture;

// A table pairs each call with the class its notice must name and a closure that makes the call
// and judges the answer. One loop runs the whole table, so a new entry gets the same check: a true
// result and exactly one debug line. The second test instead reads the output of nm for the built
// library.
TEST(IsectCapi, NullObjects)
{
    walktest::configure();
    ztPartition *part = NULL;
    ztChannel *chan = NULL;
    ztNode *node = walktest::kept(new ztGroup);
    float v[3] = {1, 2, 3};
    // A marker that is not NULL and is never dereferenced: the pick must leave it in place, which
    // a start value of NULL could not show.
    ztHit **picked = reinterpret_cast<ztHit **>(&v);
    ztSegSet segs = isecttest::request(ZTSS_TRIS);
    ztHit **hits[ZT_MAX_SEGS];
    // Functions without a result use the comma operator to yield true, so for them the notice
    // alone decides.
    const struct {
        const char *name;
        const char *cls;
        std::function<bool()> neutral;
    } calls[] = {
        {"ztPartVal", "ztPartition", [&] { return ztPartVal(part, 1, 2.0f), true; }},
        {"ztGetPartVal", "ztPartition", [&] { return ztGetPartVal(part, 1) == -1.0f; }},
        {"ztPartAttr", "ztPartition", [&] { return ztPartAttr(part, 1, v), true; }},
        {"ztGetPartAttr", "ztPartition", [&] { return ztGetPartAttr(part, 1) == NULL; }},
        {"ztBuildPart", "ztPartition", [&] { return ztBuildPart(part), true; }},
        {"ztUpdatePart", "ztPartition", [&] { return ztUpdatePart(part), true; }},
        {"ztChanPick", "ztChannel",
         [&] {
             return ztChanPick(chan, 0, 0.5f, 0.5f, 0, &picked) == -1 &&
                    picked == reinterpret_cast<ztHit **>(&v);
         }},
        {"ztChanNodeIsectSegs", "ztChannel",
         [&] { return ztChanNodeIsectSegs(chan, node, &segs, hits, NULL) == -1; }},
        {"ztNodePickSetup", "ztNode", [&] { return ztNodePickSetup(NULL), true; }},
    };
    for (const auto &call : calls) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(call.neutral()) << call.name;
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(call.name) + "() NULL " + call.cls + "*."})
            << call.name;
    }
}

TEST(IsectCapi, FlatFunctionsAreExported)
{
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    ASSERT_FALSE(table.empty());
    // The space, T and newline around the name demand a global code symbol spelt exactly so; a C++
    // mangled name does not match.
    for (const char *n : {"ztNewPart", "ztGetPartClassType", "ztPartVal", "ztGetPartVal",
                          "ztPartAttr", "ztGetPartAttr", "ztBuildPart", "ztUpdatePart",
                          "ztChanPick", "ztChanNodeIsectSegs", "ztNodePickSetup"})
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
}
