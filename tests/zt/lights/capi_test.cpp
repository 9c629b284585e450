// The flat interface of light sources and light points: each function
// with a NULL object reports it and answers its neutral value, and every
// function is in libzt's dynamic symbol table.
#include "frametest.h"
#include "support/notifycapture.h"
#include "xtools.h"

#include <gtest/gtest.h>

#include <functional>

using zttest::NotifyCapture;
typedef std::vector<std::string> Lines;

// Each table entry makes one call on a NULL object; the loop below then checks the answer and the
// one notice it must leave.
TEST(LightsCapi, NullObjects)
{
    frametest::startLibrary();
    ztLightSource *ls = NULL;
    // The lambdas capture this variable by reference, so it has to stay NULL until the loop is
    // done; a real light point is assigned only afterwards.
    ztLightPoint *lp = NULL;
    // Room for the getters' results, with ztGetLSourcePos needing all four floats. Nothing reads
    // them back, as the test looks at return values and notices only.
    float f[4];
    int i;
    ztVec3 v;
    ztVec4 c;
    const char *s = "ztLightSource", *p = "ztLightPoint";
    const struct {
        // Serves as the label of a failure and as the function name expected in the notice, so it
        // must match the function called in the lambda exactly.
        const char *name;
        // The class named in the notice, without the star that the comparison adds.
        const char *cls;
        // Tells whether the call gave its neutral answer: -1 for integers, -1.0f for floats, NULL
        // for pointers. Functions without a result use the comma operator to yield true, so for
        // them only the notice is really tested.
        std::function<bool()> neutral;
    } calls[] = {
        {"ztLSourceColor", s, [&] { return ztLSourceColor(ls, ZTLT_DIFFUSE, 1, 1, 1), true; }},
        {"ztGetLSourceColor", s,
         [&] { return ztGetLSourceColor(ls, ZTLT_DIFFUSE, f, f + 1, f + 2), true; }},
        {"ztLSourceAmbient", s, [&] { return ztLSourceAmbient(ls, 1, 1, 1), true; }},
        {"ztGetLSourceAmbient", s, [&] { return ztGetLSourceAmbient(ls, f, f + 1, f + 2), true; }},
        {"ztLSourcePos", s, [&] { return ztLSourcePos(ls, 1, 2, 3, 1), true; }},
        {"ztGetLSourcePos", s, [&] { return ztGetLSourcePos(ls, f, f + 1, f + 2, f + 3), true; }},
        {"ztLSourceAtten", s, [&] { return ztLSourceAtten(ls, 1, 0, 0), true; }},
        {"ztGetLSourceAtten", s, [&] { return ztGetLSourceAtten(ls, f, f + 1, f + 2), true; }},
        {"ztSpotLSourceCutoffDelta", s, [&] { return ztSpotLSourceCutoffDelta(ls, 1), true; }},
        {"ztGetSpotLSourceCutoffDelta", s,
         [&] { return ztGetSpotLSourceCutoffDelta(ls) == -1.0f; }},
        {"ztSpotLSourceDir", s, [&] { return ztSpotLSourceDir(ls, 0, 1, 0), true; }},
        {"ztGetSpotLSourceDir", s, [&] { return ztGetSpotLSourceDir(ls, f, f + 1, f + 2), true; }},
        {"ztSpotLSourceCone", s, [&] { return ztSpotLSourceCone(ls, 1, 30), true; }},
        {"ztGetSpotLSourceCone", s, [&] { return ztGetSpotLSourceCone(ls, f, f + 1), true; }},
        {"ztLSourceOn", s, [&] { return ztLSourceOn(ls), true; }},
        {"ztLSourceOff", s, [&] { return ztLSourceOff(ls), true; }},
        {"ztIsLSourceOn", s, [&] { return ztIsLSourceOn(ls) == -1; }},
        {"ztLSourceMode", s, [&] { return ztLSourceMode(ls, 2, 1), true; }},
        {"ztGetLSourceMode", s, [&] { return ztGetLSourceMode(ls, 2) == -1; }},
        {"ztLSourceVal", s, [&] { return ztLSourceVal(ls, 13, 1), true; }},
        {"ztGetLSourceVal", s, [&] { return ztGetLSourceVal(ls, 13) == -1.0f; }},
        {"ztLSourceAttr", s, [&] { return ztLSourceAttr(ls, 21, NULL), true; }},
        {"ztGetLSourceAttr", s, [&] { return ztGetLSourceAttr(ls, 21) == NULL; }},
        {"ztGetNumLPoints", p, [&] { return ztGetNumLPoints(lp) == -1; }},
        {"ztLPointSize", p, [&] { return ztLPointSize(lp, 2), true; }},
        {"ztGetLPointSize", p, [&] { return ztGetLPointSize(lp) == -1.0f; }},
        {"ztLPointFogScale", p, [&] { return ztLPointFogScale(lp, 1, 2), true; }},
        {"ztGetLPointFogScale", p, [&] { return ztGetLPointFogScale(lp, f, f + 1), true; }},
        {"ztLPointRot", p, [&] { return ztLPointRot(lp, 1, 2, 3), true; }},
        {"ztGetLPointRot", p, [&] { return ztGetLPointRot(lp, f, f + 1, f + 2), true; }},
        {"ztLPointShape", p, [&] { return ztLPointShape(lp, 1, 10, 10, 1), true; }},
        {"ztGetLPointShape", p, [&] { return ztGetLPointShape(lp, &i, f, f + 1, f + 2), true; }},
        {"ztGetLPointGSet", p, [&] { return ztGetLPointGSet(lp) == NULL; }},
        {"ztLPointPos", p, [&] { return ztLPointPos(lp, 0, &v), true; }},
        {"ztGetLPointPos", p, [&] { return ztGetLPointPos(lp, 0, &v), true; }},
        {"ztLPointColor", p, [&] { return ztLPointColor(lp, 0, &c), true; }},
        {"ztGetLPointColor", p, [&] { return ztGetLPointColor(lp, 0, &c), true; }},
    };
    for (const auto &call : calls) {
        // A fresh capture for each call keeps one function's notice out of the next comparison. It
        // listens down to the debug level, so a stray debug line fails the test too.
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(call.neutral()) << call.name;
        // Exactly one line is accepted. For ztIsLSourceOn it reads "2/1 ztIsLSourceOn() NULL
        // ztLightSource*."
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(call.name) + "() NULL " + call.cls + "*."})
            << call.name;
    }
    // A NULL vector is refused as well.
    NotifyCapture quiet(ZT_NFY_WARN);
    // With one point, index 0 is valid, which leaves the NULL vector as the only reason to refuse
    // the calls below.
    lp = ztNewLPoint(1);
    // Drops whatever creating the light point may have reported, so the list compared holds just
    // the two refusals, in call order.
    quiet.clear();
    ztLPointPos(lp, 0, NULL);
    ztGetLPointColor(lp, 0, NULL);
    EXPECT_EQ(quiet.lines(), (Lines{"2/1 ztLPointPos() NULL ztVec3*.",
                                    "2/1 ztGetLPointColor() NULL ztVec4*."}));
}

// Looks the names up in the built library itself, since a function can compile and link inside it
// and still not be visible to programs that load it.
TEST(LightsCapi, FlatFunctionsAreExported)
{
    // The -D option reads the dynamic symbols, and --defined-only leaves out those the library
    // merely imports. The path is a string literal macro, joined to the command at compile time.
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    // Empty output means the listing itself failed; stopping here avoids a misleading failure for
    // every name below.
    ASSERT_FALSE(table.empty());
    // Besides the functions of the NULL table this covers the two creators and the two class type
    // getters. The search text is " T ", the name and a newline: T marks a global code symbol, and
    // the fixed ends keep ztLSourceColor from matching inside ztGetLSourceColor. A C++ mangled
    // name would not match, so the check also demands C linkage. A new flat function has to be
    // added to this list by hand.
    for (const char *n :
         {"ztNewLSource", "ztGetLSourceClassType", "ztLSourceColor", "ztGetLSourceColor",
          "ztLSourceAmbient", "ztGetLSourceAmbient", "ztLSourcePos", "ztGetLSourcePos",
          "ztLSourceAtten", "ztGetLSourceAtten", "ztSpotLSourceCutoffDelta",
          "ztGetSpotLSourceCutoffDelta", "ztSpotLSourceDir", "ztGetSpotLSourceDir",
          "ztSpotLSourceCone", "ztGetSpotLSourceCone", "ztLSourceOn", "ztLSourceOff",
          "ztIsLSourceOn", "ztLSourceMode", "ztGetLSourceMode", "ztLSourceVal",
          "ztGetLSourceVal", "ztLSourceAttr", "ztGetLSourceAttr", "ztNewLPoint",
          "ztGetLPointClassType", "ztGetNumLPoints", "ztLPointSize", "ztGetLPointSize",
          "ztLPointFogScale", "ztGetLPointFogScale", "ztLPointRot", "ztGetLPointRot",
          "ztLPointShape", "ztGetLPointShape", "ztGetLPointGSet", "ztLPointPos",
          "ztGetLPointPos", "ztLPointColor", "ztGetLPointColor"})
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
}
