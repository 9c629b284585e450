// The flat interface of geodes and the node intersection: each function
// with a NULL object reports it and answers its neutral value, and every
// function is in libzt's dynamic symbol table.
#include "walks.h"
#include "xtools.h"

#include <functional>

using walktest::Lines;
using zttest::NotifyCapture;

// Exercises the flat zt functions from the outside, through return values, notifications and the
// library's symbol table. Null objects go through a table of lambdas whose neutral answer and
// message are compared, while a real geode is taken through a short sequence of list edits. The
// creator test needs a process where the library is still unconfigured, whereas the two tests
// above it call configure() first.
TEST(WalksCapi, NullObjects)
{
    walktest::configure();
    ztGeode *g = NULL;
    ztNode *n = NULL;
    ztGeoSet *gs = walktest::boxSet(ztVec3(0, 0, 0), ztVec3(1, 1, 1));
    ztSegSet set;
    memset(&set, 0, sizeof set);
    ztHit **hits[ZT_MAX_SEGS];
    const struct {
        const char *name;
        const char *cls;
        std::function<bool()> neutral;
    } calls[] = {
        {"ztAddGSet", "ztGeode", [&] { return ztAddGSet(g, gs) == -1; }},
        {"ztInsertGSet", "ztGeode", [&] { return ztInsertGSet(g, 0, gs) == -1; }},
        {"ztReplaceGSet", "ztGeode", [&] { return ztReplaceGSet(g, gs, gs) == -1; }},
        {"ztRemoveGSet", "ztGeode", [&] { return ztRemoveGSet(g, gs) == -1; }},
        {"ztGetGSet", "ztGeode", [&] { return ztGetGSet(g, 0) == NULL; }},
        {"ztGetNumGSets", "ztGeode", [&] { return ztGetNumGSets(g) == -1; }},
        {"ztNodeIsectSegs", "ztNode", [&] { return ztNodeIsectSegs(n, &set, hits) == -1; }},
    };
    // A new capture per call keeps earlier messages out of the comparison.
    for (const auto &c : calls) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(c.name) + "() NULL " + c.cls + "*."})
            << c.name;
    }
    // The set was handed to four of the refused calls, and a refusal must not leave a reference on
    // it.
    EXPECT_EQ(gs->getRef(), 0);
}

TEST(WalksCapi, GeodeFunctions)
{
    walktest::configure();
    ztGeode *g = ztNewGeode();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ztGetGeodeClassType(), ztGeode::getClassType());
    EXPECT_STREQ(ztGetGeodeClassType()->getName(), "ztGeode");
    ztGeoSet *a = walktest::boxSet(ztVec3(0, 0, 0), ztVec3(1, 1, 1));
    ztGeoSet *b = walktest::boxSet(ztVec3(0, 0, 0), ztVec3(1, 1, 1));
    EXPECT_EQ(ztAddGSet(g, a), 1);
    EXPECT_EQ(ztInsertGSet(g, 0, b), 1);
    EXPECT_EQ(ztGetNumGSets(g), 2);
    EXPECT_EQ(ztGetGSet(g, 0), b);
    EXPECT_EQ(ztGetGSet(g, 2), nullptr);
    // The list is b, a by now, since b went in at index 0. Replacing b makes it a, a, and removing
    // a then takes out one entry, which leaves a count of 1.
    EXPECT_EQ(ztReplaceGSet(g, b, a), 1);
    EXPECT_EQ(ztRemoveGSet(g, a), 1);
    EXPECT_EQ(ztGetNumGSets(g), 1);
}

TEST(WalksCapi, CreatorBeforeConfiguration)
{
    NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(ztNewGeode(), nullptr);
    EXPECT_EQ(cap.lines(), Lines{"2/1 Cannot create libzt object before ztConfig."});
}

TEST(WalksCapi, FlatFunctionsAreExported)
{
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    ASSERT_FALSE(table.empty());
    // The type letter before and the newline after pin the whole name, so ztGetGSet cannot be
    // matched by a longer symbol.
    for (const char *n : {"ztNewGeode", "ztGetGeodeClassType", "ztAddGSet", "ztInsertGSet",
                          "ztReplaceGSet", "ztRemoveGSet", "ztGetGSet", "ztGetNumGSets",
                          "ztNodeIsectSegs"})
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
    for (const char *n : {"_ztHitPIDList", "_ztHitList", "_ztHitListList"})
        EXPECT_NE(table.find(std::string(" B ") + n + "\n"), std::string::npos) << n;
}
