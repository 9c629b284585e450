// The flat interface of LODs and of the channel's LOD and share-group
// functions: each refuses a NULL object with its exact message and neutral
// answer, forwards to the current buffer's copy, and is exported.
#include "zt/lod/lodtest.h"

#include "support/notifycapture.h"
#include "xtools.h"

#include <functional>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

typedef std::vector<std::string> Lines;

// One table row: a call made with one object argument NULL. The name and cls strings are spliced
// into the expected warning, so they must match the library's text letter for letter.
struct NullCall {
    const char *name;
    const char *cls;
    // Calls without a result use the comma operator to yield true, so for them the captured
    // warning is the real check.
    std::function<bool()> neutral; // true when the answer is the neutral one
};

// Serves only as a non-NULL function pointer to store and compare; neither test evaluates a LOD
// that carries it.
float evalFunc(ztLOD *, ztChannel *, ztMatrix *) { return 0.0f; }

} // namespace

TEST(LODCAPI, NullObjectsAreRefused)
{
    zttest::startLibrary();
    // The other arguments are real objects where a row needs them, so the warning can only come
    // from the NULL one.
    ztVec3 v3(1, 2, 3);
    // A marker value: the ztGetLODCenter row reads centre[0] back as 7 to show that a refused
    // getter leaves the caller's array alone.
    float centre[3] = {7, 7, 7};
    ztMatrix m;
    ztTraverser trav;
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztLOD *lod = ztNewLOD();
    // The lambdas capture the locals above by reference and run only in the loop below.
    // ztEvaluateLOD and ztPickChildLOD have two rows each, one per argument that may be NULL.
    const NullCall calls[] = {
        {"ztLODCenter", "ztLOD", [&] { return ztLODCenter(NULL, &v3), true; }},
        {"ztGetLODCenter", "ztLOD", [&] { return ztGetLODCenter(NULL, centre), centre[0] == 7; }},
        {"ztLODRange", "ztLOD", [&] { return ztLODRange(NULL, 0, 1), true; }},
        {"ztGetLODNumRanges", "ztLOD", [&] { return ztGetLODNumRanges(NULL) == -1; }},
        {"ztGetLODRange", "ztLOD", [&] { return ztGetLODRange(NULL, 0) == -1.0f; }},
        {"ztLODTransition", "ztLOD", [&] { return ztLODTransition(NULL, 0, 1), true; }},
        {"ztGetLODNumTransitions", "ztLOD", [&] { return ztGetLODNumTransitions(NULL) == -1; }},
        {"ztGetLODTransition", "ztLOD", [&] { return ztGetLODTransition(NULL, 0) == -1.0f; }},
        {"ztLODLODState", "ztLOD", [&] { return ztLODLODState(NULL, NULL), true; }},
        {"ztGetLODLODState", "ztLOD", [&] { return ztGetLODLODState(NULL) == NULL; }},
        {"ztLODLODStateIndex", "ztLOD", [&] { return ztLODLODStateIndex(NULL, 1), true; }},
        {"ztGetLODLODStateIndex", "ztLOD", [&] { return ztGetLODLODStateIndex(NULL) == -1; }},
        {"ztLODRangeFlux", "ztLOD", [&] { return ztLODRangeFlux(NULL, 0, NULL), true; }},
        {"ztGetLODNumRangeFluxes", "ztLOD", [&] { return ztGetLODNumRangeFluxes(NULL) == -1; }},
        {"ztGetLODRangeFlux", "ztLOD", [&] { return ztGetLODRangeFlux(NULL, 0) == NULL; }},
        {"ztLODUserEvalFunc", "ztLOD", [&] { return ztLODUserEvalFunc(NULL, evalFunc), true; }},
        {"ztGetLODUserEvalFunc", "ztLOD", [&] { return ztGetLODUserEvalFunc(NULL) == NULL; }},
        {"ztEvaluateLOD", "ztLOD", [&] { return ztEvaluateLOD(NULL, chan, &m) == -1.0f; }},
        {"ztEvaluateLOD", "ztChannel", [&] { return ztEvaluateLOD(lod, NULL, &m) == -1.0f; }},
        {"ztPickChildLOD", "ztLOD", [&] { return ztPickChildLOD(NULL, &trav) == -1.0f; }},
        {"ztPickChildLOD", "ztTraverser", [&] { return ztPickChildLOD(lod, NULL) == -1.0f; }},
        {"ztChanLODAttr", "ztChannel", [&] { return ztChanLODAttr(NULL, 2, 1), true; }},
        {"ztGetChanLODAttr", "ztChannel", [&] { return ztGetChanLODAttr(NULL, 2) == -1.0f; }},
        {"ztChanLODState", "ztChannel", [&] { return ztChanLODState(NULL, NULL), true; }},
        {"ztGetChanLODState", "ztChannel", [&] { return ztGetChanLODState(NULL, NULL), true; }},
        {"ztChanLODStateList", "ztChannel", [&] { return ztChanLODStateList(NULL, NULL), true; }},
        {"ztGetChanLODStateList", "ztChannel",
         [&] { return ztGetChanLODStateList(NULL) == NULL; }},
        {"ztChanShare", "ztChannel", [&] { return ztChanShare(NULL, 0), true; }},
        {"ztAttachChan", "ztChannel", [&] { return ztAttachChan(NULL, chan) == -1; }},
        {"ztDetachChan", "ztChannel", [&] { return ztDetachChan(NULL, chan) == -1; }},
        {"ztASDattachChan", "ztChannel", [&] { return ztASDattachChan(NULL, chan) == -1; }},
        {"ztASDdetachChan", "ztChannel", [&] { return ztASDdetachChan(NULL, chan) == -1; }},
    };
    for (const NullCall &c : calls) {
        // A fresh capture per row keeps one call's warning out of the next row's comparison.
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        // The whole list is compared, so a second warning fails as surely as a missing one. The
        // first row expects exactly "2/1 ztLODCenter() NULL ztLOD*."
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(c.name) + "() NULL " + c.cls + "*."})
            << c.name;
    }
    // The attach and detach rows passed this channel as their second argument; its group count
    // must still be 0.
    EXPECT_EQ(chan->zt_getNumGroup(), 0);
}

// Before ztConfig no LOD is made; after it the functions reach the
// current buffer's copy.
TEST(LODCAPI, CreatorNeedsConfigurationAndCallsForward)
{
    {
        NotifyCapture quiet(ZT_NFY_FATAL);
        ztInit();
        // ztInit and ztConfig are called separately here so that the creator can be tried between
        // them.
        EXPECT_EQ(ztNewLOD(), nullptr);
    }
    {
        NotifyCapture quiet(ZT_NFY_FATAL);
        ztConfig();
    }
    EXPECT_EQ(ztGetLODClassType(), ztLOD::getClassType());
    ztLOD *lod = ztNewLOD();
    // Stops the test here, since every call below needs a real LOD.
    ASSERT_NE(lod, nullptr);
    ztVec3 c(1, 2, 3);
    ztLODCenter(lod, &c);
    float got[3];
    ztGetLODCenter(lod, got);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[2], 3);
    // Only index 1 is set, yet the count becomes 2: it is the highest index plus one, and the
    // skipped entry 0 is filled in.
    ztLODRange(lod, 1, 5);
    EXPECT_EQ(ztGetLODNumRanges(lod), 2);
    EXPECT_EQ(ztGetLODRange(lod, 1), 5.0f);
    ztLODTransition(lod, 1, 2);
    EXPECT_EQ(ztGetLODNumTransitions(lod), 2);
    EXPECT_EQ(ztGetLODTransition(lod, 1), 2.0f);
    ztLODState *s = ztNewLODState();
    ztLODLODState(lod, s);
    EXPECT_EQ(ztGetLODLODState(lod), s);
    ztLODLODStateIndex(lod, 4);
    EXPECT_EQ(ztGetLODLODStateIndex(lod), 4);
    // Index 2 gives a count of 3 in the same way, with no flux set at 0 or 1.
    ztFlux *f = ztNewFlux(sizeof(float), 1, NULL);
    ztLODRangeFlux(lod, 2, f);
    EXPECT_EQ(ztGetLODNumRangeFluxes(lod), 3);
    EXPECT_EQ(ztGetLODRangeFlux(lod, 2), f);
    ztLODUserEvalFunc(lod, evalFunc);
    EXPECT_EQ(ztGetLODUserEvalFunc(lod), evalFunc);
}

// Every flat function of these classes is in libzt's dynamic symbols.
TEST(LODCAPI, FlatFunctionsAreExported)
{
    // ZT_LIBZT_PATH has to be a string literal, because it is joined to the command at compile
    // time.
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    // Without this stop, an empty listing would report every name below as missing.
    ASSERT_FALSE(table.empty());
    // Kept by hand: a new flat function must be added here. ztNewLOD, ztGetLODClassType and
    // ztGetChanShare appear here but have no row in the NULL table.
    const char *names[] = {
        "ztNewLOD", "ztGetLODClassType", "ztLODCenter", "ztGetLODCenter", "ztLODRange",
        "ztGetLODNumRanges", "ztGetLODRange", "ztLODTransition", "ztGetLODNumTransitions",
        "ztGetLODTransition", "ztLODLODState", "ztGetLODLODState", "ztLODLODStateIndex",
        "ztGetLODLODStateIndex", "ztLODRangeFlux", "ztGetLODNumRangeFluxes",
        "ztGetLODRangeFlux", "ztLODUserEvalFunc", "ztGetLODUserEvalFunc", "ztEvaluateLOD",
        "ztPickChildLOD", "ztChanLODAttr", "ztGetChanLODAttr", "ztChanLODState",
        "ztGetChanLODState", "ztChanLODStateList", "ztGetChanLODStateList", "ztChanShare",
        "ztGetChanShare", "ztAttachChan", "ztDetachChan", "ztASDattachChan", "ztASDdetachChan",
    };
    // The " T " marks a global code symbol, and the newline pins the end of the name: without it,
    // ztLODRange would be found inside ztLODRangeFlux. A C++-mangled name does not match either,
    // so C linkage is checked too.
    for (const char *n : names)
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
}
