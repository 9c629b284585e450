// The flat interface of switches, layers, sequences, billboards, text
// nodes and morphs: each function with a NULL object reports it and
// answers its neutral value, and every function is in libzt's dynamic
// symbol table.
#include "kinds.h"
#include "xtools.h"

#include <zt.h>

#include <functional>

using walktest::Lines;
using zttest::NotifyCapture;

// Each table entry wraps one call on a NULL object in a lambda that answers whether the neutral
// value came back. The loop then runs the lambdas one at a time and compares the reports with a
// line built from the entry's name and class. A new flat function that takes an object needs an
// entry here and its name in the export list of the next test.
TEST(KindsCapi, NullObjects)
{
    walktest::configure();
    // The lambdas capture these by reference, so they must stay in scope and NULL until the loop
    // below has run; building the table calls nothing.
    ztSwitch *sw = NULL;
    ztLayer *layer = NULL;
    ztSequence *seq = NULL;
    ztBillboard *bb = NULL;
    ztText *text = NULL;
    ztMorph *morph = NULL;
    // Real storage for the arguments and results of the calls, so that in calls such as
    // ztGetSeqInterval the object is the one NULL pointer and the report can only be about it.
    ztVec3 v(1, 2, 3);
    float f = 0, w[2] = {0, 0};
    int i = 0, j = 0, k = 0;
    float *src = NULL;
    unsigned short *list = NULL;
    // Where a function returns a value, the lambda compares it with the neutral one, which differs
    // by function: 0, -1 or NULL. Where there is no result to compare, the comma operator runs the
    // call and then yields true, so for those entries the report is the real check.
    const struct {
        const char *name;
        const char *cls;
        // Every lambda has a type of its own; std::function gives them a common one, so they can
        // sit in one array.
        std::function<bool()> neutral;
    } calls[] = {
        {"ztSwitchVal", "ztSwitch", [&] { return ztSwitchVal(sw, 1) == 0; }},
        {"ztGetSwitchVal", "ztSwitch", [&] { return ztGetSwitchVal(sw) == -1.0f; }},
        {"ztSwitchValFlux", "ztSwitch", [&] { return ztSwitchValFlux(sw, NULL) == 0; }},
        {"ztGetSwitchValFlux", "ztSwitch", [&] { return ztGetSwitchValFlux(sw) == NULL; }},
        {"ztLayerBase", "ztLayer", [&] { return ztLayerBase(layer, NULL), true; }},
        {"ztGetLayerBase", "ztLayer", [&] { return ztGetLayerBase(layer) == NULL; }},
        {"ztLayerDecal", "ztLayer", [&] { return ztLayerDecal(layer, NULL), true; }},
        {"ztGetLayerDecal", "ztLayer", [&] { return ztGetLayerDecal(layer) == NULL; }},
        {"ztLayerMode", "ztLayer", [&] { return ztLayerMode(layer, 3), true; }},
        {"ztGetLayerMode", "ztLayer", [&] { return ztGetLayerMode(layer) == -1; }},
        {"ztLayerPlane", "ztLayer", [&] { return ztLayerPlane(layer, NULL), true; }},
        {"ztGetLayerPlane", "ztLayer", [&] { return ztGetLayerPlane(layer) == NULL; }},
        {"ztSeqDuration", "ztSequence", [&] { return ztSeqDuration(seq, 1, 1), true; }},
        {"ztGetSeqDuration", "ztSequence", [&] { return ztGetSeqDuration(seq, &f, &i), true; }},
        {"ztSeqInterval", "ztSequence", [&] { return ztSeqInterval(seq, 0, 0, 1), true; }},
        {"ztGetSeqInterval", "ztSequence",
         [&] { return ztGetSeqInterval(seq, &i, &j, &k), true; }},
        {"ztSeqMode", "ztSequence", [&] { return ztSeqMode(seq, 1), true; }},
        {"ztGetSeqMode", "ztSequence", [&] { return ztGetSeqMode(seq) == -1; }},
        {"ztSeqTime", "ztSequence", [&] { return ztSeqTime(seq, 0, 1.0), true; }},
        {"ztGetSeqTime", "ztSequence", [&] { return ztGetSeqTime(seq, 0) == -1.0; }},
        {"ztGetSeqFrame", "ztSequence", [&] { return ztGetSeqFrame(seq, &i) == -1; }},
        {"ztBboardAxis", "ztBillboard", [&] { return ztBboardAxis(bb, &v), true; }},
        {"ztGetBboardAxis", "ztBillboard", [&] { return ztGetBboardAxis(bb, &v), true; }},
        {"ztBboardMode", "ztBillboard", [&] { return ztBboardMode(bb, 0, 1), true; }},
        {"ztGetBboardMode", "ztBillboard", [&] { return ztGetBboardMode(bb, 0) == -1; }},
        {"ztBboardPos", "ztBillboard", [&] { return ztBboardPos(bb, 0, &v), true; }},
        {"ztGetBboardPos", "ztBillboard", [&] { return ztGetBboardPos(bb, 0, &v), true; }},
        {"ztBboardPosFlux", "ztBillboard", [&] { return ztBboardPosFlux(bb, NULL), true; }},
        {"ztGetBboardPosFlux", "ztBillboard", [&] { return ztGetBboardPosFlux(bb) == NULL; }},
        {"ztAddString", "ztText", [&] { return ztAddString(text, NULL) == -1; }},
        {"ztInsertString", "ztText", [&] { return ztInsertString(text, 0, NULL) == -1; }},
        {"ztReplaceString", "ztText", [&] { return ztReplaceString(text, NULL, NULL) == -1; }},
        {"ztRemoveString", "ztText", [&] { return ztRemoveString(text, NULL) == -1; }},
        {"ztGetString", "ztText", [&] { return ztGetString(text, 0) == NULL; }},
        {"ztGetNumStrings", "ztText", [&] { return ztGetNumStrings(text) == -1; }},
        {"ztMorphAttr", "ztMorph",
         [&] { return ztMorphAttr(morph, 0, 3, 1, NULL, 0, NULL, NULL, NULL) == 0; }},
        {"ztGetMorphNumAttrs", "ztMorph", [&] { return ztGetMorphNumAttrs(morph) == -1; }},
        {"ztGetMorphSrc", "ztMorph",
         [&] { return ztGetMorphSrc(morph, 0, 0, &src, &list, &i) == -1; }},
        {"ztGetMorphNumSrcs", "ztMorph", [&] { return ztGetMorphNumSrcs(morph, 0) == -1; }},
        {"ztGetMorphDst", "ztMorph", [&] { return ztGetMorphDst(morph, 0) == NULL; }},
        {"ztMorphWeights", "ztMorph", [&] { return ztMorphWeights(morph, 0, w) == 0; }},
        {"ztGetMorphWeights", "ztMorph", [&] { return ztGetMorphWeights(morph, 0, w) == -1; }},
        {"ztEvaluateMorph", "ztMorph", [&] { return ztEvaluateMorph(morph), true; }},
    };
    // The capture lives for one turn of the loop, so a report from one call can't be counted for
    // the next.
    for (const auto &call : calls) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        // The call happens here, so this check has to come before the captured lines are read.
        EXPECT_TRUE(call.neutral()) << call.name;
        // The whole list is compared, so a missing report fails and so does a second one. For the
        // first entry the expected line is "2/1 ztSwitchVal() NULL ztSwitch*.", which means that
        // name and cls must match the library's spelling exactly.
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(call.name) + "() NULL " + call.cls + "*."})
            << call.name;
    }
    // Creators and class types take no object.
    NotifyCapture cap(ZT_NFY_WARN);
    // The && chain stops at the first creator that answers NULL, so a failure here doesn't tell
    // which one it was, and the creators after it are not run.
    EXPECT_TRUE(ztNewSwitch() && ztNewLayer() && ztNewSeq() && ztNewBboard() && ztNewText() &&
                ztNewMorph());
    // The flat getter must hand back the very type object of the class, not merely an equal
    // description, as the pointers or values are compared directly.
    EXPECT_EQ(ztGetSwitchClassType(), ztSwitch::getClassType());
    EXPECT_EQ(ztGetLayerClassType(), ztLayer::getClassType());
    EXPECT_EQ(ztGetSeqClassType(), ztSequence::getClassType());
    EXPECT_EQ(ztGetBboardClassType(), ztBillboard::getClassType());
    EXPECT_EQ(ztGetTextClassType(), ztText::getClassType());
    EXPECT_EQ(ztGetMorphClassType(), ztMorph::getClassType());
    // Checked last, so that it covers the creators as well as the class type getters.
    EXPECT_TRUE(cap.lines().empty());
}

// The names are searched as plain text in what nm prints, so this also proves C linkage: a C++
// build of ztNewSwitch would be listed under a mangled name such as _Z11ztNewSwitchv and not be
// found.
TEST(KindsCapi, FlatFunctionsAreExported)
{
    // With -D nm reads the dynamic table, the one other programs link against, and --defined-only
    // drops symbols the library merely imports. Each line ends in the type letter and the name.
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    // Stops here when nm gave nothing, for example because the library is not at that path;
    // otherwise every name below would be reported as missing.
    ASSERT_FALSE(table.empty());
    // The " T " in front asks for a global symbol in the code section and marks where the name
    // starts. The newline behind it marks the end, so ztSwitchValFlux can't stand in for a missing
    // ztSwitchVal.
    for (const char *n :
         {"ztNewSwitch",     "ztGetSwitchClassType", "ztSwitchVal",        "ztGetSwitchVal",
          "ztSwitchValFlux", "ztGetSwitchValFlux",   "ztNewLayer",         "ztGetLayerClassType",
          "ztLayerBase",     "ztGetLayerBase",       "ztLayerDecal",       "ztGetLayerDecal",
          "ztLayerMode",     "ztGetLayerMode",       "ztLayerPlane",       "ztGetLayerPlane",
          "ztNewSeq",        "ztGetSeqClassType",    "ztSeqDuration",      "ztGetSeqDuration",
          "ztSeqInterval",   "ztGetSeqInterval",     "ztSeqMode",          "ztGetSeqMode",
          "ztSeqTime",       "ztGetSeqTime",         "ztGetSeqFrame",      "ztNewBboard",
          "ztGetBboardClassType", "ztBboardAxis",    "ztGetBboardAxis",    "ztBboardMode",
          "ztGetBboardMode", "ztBboardPos",          "ztGetBboardPos",     "ztBboardPosFlux",
          "ztGetBboardPosFlux", "ztNewText",         "ztGetTextClassType", "ztAddString",
          "ztInsertString",  "ztReplaceString",      "ztRemoveString",     "ztGetString",
          "ztGetNumStrings", "ztNewMorph",           "ztGetMorphClassType", "ztMorphAttr",
          "ztGetMorphNumAttrs", "ztGetMorphSrc",     "ztGetMorphNumSrcs",  "ztGetMorphDst",
          "ztMorphWeights",  "ztGetMorphWeights",    "ztEvaluateMorph"})
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
}
