// The flat interface of channels and LOD states: every function refuses a
// NULL object with its exact message and neutral answer, forwards to the
// current buffer's copy, and is in libzt's dynamic symbol table.
#include <zt.h>

#include "support/notifycapture.h"
#include "xtools.h"
#include "zt/runtime/updatables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

typedef std::vector<std::string> Lines;

// One function and a check of its answer. The name is more than a label: the expected message is
// built from it, so it must be spelled exactly as the function reports itself.
struct NullCall {
    const char *name;
    // Makes the call as well as judging it. For a function that returns nothing, the comma
    // expression makes the call and then yields true, so only the message is tested.
    std::function<bool()> neutral; // true when the answer is the neutral one
};

} // namespace

TEST(ChannelCAPI, NullObjectsAreRefused)
{
    zttest::configure();
    // Real objects for the other arguments, so that the NULL channel is the one thing a call has
    // to refuse.
    ztVec3 v3;
    ztVec3d v3d;
    ztMatrix m;
    ztMatrix4d md;
    // Seeded with 7 so that a refused getter can be seen to leave its outputs alone: the rows that
    // look at them expect 7 after the call. The rows share these variables, so a getter that wrote
    // to one could also make a later row fail.
    float fl = 7, fl2 = 7, fl3 = 7, fl4 = 7, fl5 = 7;
    ztPolytope ptope;
    ztFrustum frust;
    ztSphere sphere;
    ztBox box;
    ztCylinder cyl;
    uint64_t tokens[ZTSORT_MAX_TOKENS + 1];
    // The lambdas hold references to the locals above and run only in the loop below, while those
    // still live. The neutral answers follow the return type for the most part: NULL for pointers,
    // -1 for numbers, but 0 for the share mask, the data size and the traversal mask. A new row
    // needs the answer its own function gives.
    const NullCall calls[] = {
        {"ztGetChanPipe", [&] { return ztGetChanPipe(NULL) == NULL; }},
        {"ztGetChanPWin", [&] { return ztGetChanPWin(NULL) == NULL; }},
        {"ztGetChanPWinIndex", [&] { return ztGetChanPWinIndex(NULL) == -1; }},
        {"ztGetChanPWinPVChanIndex", [&] { return ztGetChanPWinPVChanIndex(NULL) == -1; }},
        {"ztGetChanViewport", [&] { return ztGetChanViewport(NULL, &fl, &fl2, &fl3, &fl4), fl == 7; }},
        {"ztGetChanProjMode", [&] { return ztGetChanProjMode(NULL) == -1; }},
        {"ztGetChanPixScale", [&] { return ztGetChanPixScale(NULL) == -1.0f; }},
        {"ztGetChanMinPixScale", [&] { return ztGetChanMinPixScale(NULL) == -1.0f; }},
        {"ztGetChanMaxPixScale", [&] { return ztGetChanMaxPixScale(NULL) == -1.0f; }},
        {"ztGetChanCalligEnable", [&] { return ztGetChanCalligEnable(NULL) == -1; }},
        {"ztGetChanCallig", [&] { return ztGetChanCallig(NULL) == NULL; }},
        {"ztGetChanShare", [&] { return ztGetChanShare(NULL) == 0; }},
        {"ztChanView", [&] { return ztChanView(NULL, &v3, &v3), true; }},
        {"ztGetChanView", [&] { return ztGetChanView(NULL, &v3, &v3), true; }},
        {"ztChanViewD", [&] { return ztChanViewD(NULL, &v3d, &v3d), true; }},
        {"ztGetChanViewD", [&] { return ztGetChanViewD(NULL, &v3d, &v3d), true; }},
        {"ztChanViewMat", [&] { return ztChanViewMat(NULL, &m), true; }},
        {"ztGetChanViewMat", [&] { return ztGetChanViewMat(NULL, &m), true; }},
        {"ztChanViewMatD", [&] { return ztChanViewMatD(NULL, &md), true; }},
        {"ztGetChanViewMatD", [&] { return ztGetChanViewMatD(NULL, &md), true; }},
        {"ztGetChanOffsetViewMat", [&] { return ztGetChanOffsetViewMat(NULL, &m), true; }},
        {"ztChanViewOffsets", [&] { return ztChanViewOffsets(NULL, &v3, &v3), true; }},
        {"ztGetChanViewOffsets", [&] { return ztGetChanViewOffsets(NULL, &v3, &v3), true; }},
        {"ztChanFOV", [&] { return ztChanFOV(NULL, 45, 45), true; }},
        {"ztGetChanFOV", [&] { return ztGetChanFOV(NULL, &fl, &fl2), fl == 7 && fl2 == 7; }},
        {"ztChanNearFar", [&] { return ztChanNearFar(NULL, 1, 2), true; }},
        {"ztGetChanNearFar", [&] { return ztGetChanNearFar(NULL, &fl, &fl2), fl == 7; }},
        {"ztChanAspect", [&] { return ztChanAspect(NULL, 1, 1.5f), true; }},
        {"ztGetChanAspect", [&] { return ztGetChanAspect(NULL) == -1.0f; }},
        {"ztChanAutoAspect", [&] { return ztChanAutoAspect(NULL, 1), true; }},
        {"ztGetChanAutoAspect", [&] { return ztGetChanAutoAspect(NULL) == -1; }},
        {"ztMakePerspChan", [&] { return ztMakePerspChan(NULL, -1, 1, -1, 1), true; }},
        {"ztMakeOrthoChan", [&] { return ztMakeOrthoChan(NULL, -1, 1, -1, 1), true; }},
        {"ztMakeSimpleChan", [&] { return ztMakeSimpleChan(NULL, 45), true; }},
        {"ztOrthoXformChan", [&] { return ztOrthoXformChan(NULL, &frust, &m), true; }},
        {"ztGetChanFrustType", [&] { return ztGetChanFrustType(NULL) == -1; }},
        {"ztGetChanNear", [&] { return ztGetChanNear(NULL, &v3, &v3, &v3, &v3), true; }},
        {"ztGetChanFar", [&] { return ztGetChanFar(NULL, &v3, &v3, &v3, &v3), true; }},
        {"ztGetChanEye", [&] { return ztGetChanEye(NULL, &v3) == -1; }},
        {"ztGetChanPtope", [&] { return ztGetChanPtope(NULL, &ptope), true; }},
        {"ztGetChanBaseFrust", [&] { return ztGetChanBaseFrust(NULL, &frust), true; }},
        {"ztApplyChan", [&] { return ztApplyChan(NULL), true; }},
        {"ztChanCullPtope", [&] { return ztChanCullPtope(NULL, &ptope), true; }},
        {"ztGetChanCullPtope", [&] { return ztGetChanCullPtope(NULL, &ptope, 0) == -1; }},
        {"ztChanContainsPt", [&] { return ztChanContainsPt(NULL, &v3) == -1; }},
        {"ztChanContainsSphere", [&] { return ztChanContainsSphere(NULL, &sphere) == -1; }},
        {"ztChanContainsBox", [&] { return ztChanContainsBox(NULL, &box) == -1; }},
        {"ztChanContainsCyl", [&] { return ztChanContainsCyl(NULL, &cyl) == -1; }},
        {"ztAllocChanData", [&] { return ztAllocChanData(NULL, 8) == NULL; }},
        {"ztChanData", [&] { return ztChanData(NULL, &fl, 4), true; }},
        {"ztGetChanData", [&] { return ztGetChanData(NULL) == NULL; }},
        {"ztGetChanDataSize", [&] { return ztGetChanDataSize(NULL) == 0; }},
        {"ztPassChanData", [&] { return ztPassChanData(NULL), true; }},
        {"ztChanTravFunc", [&] { return ztChanTravFunc(NULL, ZTTRAV_APP, NULL), true; }},
        {"ztGetChanTravFunc", [&] { return ztGetChanTravFunc(NULL, ZTTRAV_APP) == NULL; }},
        {"ztChanTravMode", [&] { return ztChanTravMode(NULL, ZTTRAV_APP, 0), true; }},
        {"ztGetChanTravMode", [&] { return ztGetChanTravMode(NULL, ZTTRAV_APP) == -1; }},
        {"ztChanTravMask", [&] { return ztChanTravMask(NULL, ZTTRAV_APP, 0), true; }},
        {"ztGetChanTravMask", [&] { return ztGetChanTravMask(NULL, ZTTRAV_APP) == 0; }},
        {"ztChanScene", [&] { return ztChanScene(NULL, NULL), true; }},
        {"ztGetChanScene", [&] { return ztGetChanScene(NULL) == NULL; }},
        {"ztChanGState", [&] { return ztChanGState(NULL, NULL), true; }},
        {"ztGetChanGState", [&] { return ztGetChanGState(NULL) == NULL; }},
        {"ztChanGStateTable", [&] { return ztChanGStateTable(NULL, NULL), true; }},
        {"ztGetChanGStateTable", [&] { return ztGetChanGStateTable(NULL) == NULL; }},
        {"ztChanStressFilter", [&] { return ztChanStressFilter(NULL, 1, 0.6f, 0.8f, 0, 100), true; }},
        {"ztGetChanStressFilter",
         [&] { return ztGetChanStressFilter(NULL, &fl, &fl2, &fl3, &fl4, &fl5), fl5 == 7; }},
        {"ztChanStress", [&] { return ztChanStress(NULL, 2), true; }},
        {"ztGetChanStress", [&] { return ztGetChanStress(NULL) == -1.0f; }},
        {"ztGetChanLoad", [&] { return ztGetChanLoad(NULL) == -1.0f; }},
        {"ztChanBinSort", [&] { return ztChanBinSort(NULL, 3, 1, NULL), true; }},
        {"ztGetChanBinSort", [&] { return ztGetChanBinSort(NULL, 0, tokens) == -1; }},
        {"ztChanBinOrder", [&] { return ztChanBinOrder(NULL, 3, 1), true; }},
        {"ztGetChanBinOrder", [&] { return ztGetChanBinOrder(NULL, 0) == -1; }},
        {"ztGetChanFreeBin", [&] { return ztGetChanFreeBin(NULL) == -1; }},
    };
    for (const NullCall &c : calls) {
        // A new capture for each call, so that its lines are those of this call and not of the
        // ones before.
        NotifyCapture cap(ZT_NFY_DEBUG);
        // This has to come before the lines are read, since the call under test is made inside
        // neutral().
        EXPECT_TRUE(c.neutral()) << c.name;
        // The whole list is compared, so a second message fails as surely as a missing or
        // misspelled one. For the first row the one line expected is "2/1 ztGetChanPipe() NULL
        // ztChannel*."
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{"2/1 " + std::string(c.name) + "() NULL ztChannel*."})
            << c.name;
    }

    // A table of its own because the message names the type of the refused object, here
    // ztLODState. The neutral answers again differ: -1 for an attribute, NULL for a name and 0 for
    // setting a name.
    const NullCall stateCalls[] = {
        {"ztLODStateAttr", [&] { return ztLODStateAttr(NULL, 0, 1), true; }},
        {"ztGetLODStateAttr", [&] { return ztGetLODStateAttr(NULL, 0) == -1.0f; }},
        {"ztLODStateName", [&] { return ztLODStateName(NULL, "x") == 0; }},
        {"ztGetLODStateName", [&] { return ztGetLODStateName(NULL) == NULL; }},
    };
    for (const NullCall &c : stateCalls) {
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(c.neutral()) << c.name;
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{"2/1 " + std::string(c.name) + "() NULL ztLODState*."})
            << c.name;
    }

    // The creator refuses a NULL pipe.
    NotifyCapture cap(ZT_NFY_DEBUG);
    EXPECT_EQ(ztNewChan(NULL), nullptr);
    // The message names the type of the argument that was NULL, the pipe, and not the type that
    // was to be made.
    EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), Lines{"2/1 ztNewChan() NULL ztPipe*."});
}

// Before ztConfig nothing is made.
TEST(ChannelCAPI, CreatorsNeedConfiguration)
{
    NotifyCapture quiet(ZT_NFY_FATAL);
    // Initialises and configures by hand, where the other tests call zttest::configure(), because
    // the creator has to be tried between the two steps.
    ztInit();
    EXPECT_EQ(ztNewLODState(), nullptr);
    // Stops the test on failure, since the lines below use the class types and pipe 0, which are
    // asked for only once configuration has succeeded.
    ASSERT_EQ(ztConfig(), 1);
    EXPECT_NE(ztGetChanClassType(), nullptr);
    // The flat function and the static method must give the same type object, not just two of the
    // same name.
    EXPECT_EQ(ztGetChanClassType(), ztChannel::getClassType());
    EXPECT_STREQ(ztGetLODStateClassType()->getName(), "ztLODState");
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ASSERT_NE(chan, nullptr);
    // Besides the creator working now, the channel must remember the pipe it was made on.
    EXPECT_EQ(ztGetChanPipe(chan), ztGetPipe(0));
}

// A channel of another buffer is worked on through the current buffer's
// copy.
TEST(ChannelCAPI, CallsReachTheCurrentBuffersCopy)
{
    zttest::configure();
    ztChannel *chan = ztNewChan(ztGetPipe(0));
    ztBuffer *other = new ztBuffer();
    // The clone stands for the same channel in the other buffer. From here on there are two
    // objects, and which one a flat call works on depends on the selected buffer, not on the
    // pointer passed.
    ztChannel *copy = static_cast<ztChannel *>(chan->zt_bufferClone(other));
    ztSelectBuffer(other);
    // The original is passed while the other buffer is selected, so the value must land in the
    // copy.
    ztChanStress(chan, 4.0f);
    // The nb_ methods read the very object they are called on, which lets the test look at both
    // sides: the copy has 4 and the original still has its 1.
    EXPECT_EQ(copy->nb_getStress(), 4.0f);
    EXPECT_EQ(chan->nb_getStress(), 1.0f);
    // Reading through the flat function is redirected as well: the original's pointer answers with
    // the copy's 4.
    EXPECT_EQ(ztGetChanStress(chan), 4.0f);
    ztSelectBuffer(_ztAppBuffer);
    // The redirection works the other way too. With the application's buffer selected again, the
    // copy's pointer leads back to the original and its 1.
    EXPECT_EQ(ztGetChanStress(copy), 1.0f);
}

// Every flat function of channels and LOD states is exported.
TEST(ChannelCAPI, FlatFunctionsAreExported)
{
    // Lists the dynamic symbols that the library itself defines; those it merely imports are left
    // out, so a name that is only referenced does not count. The macro has to be a string literal,
    // as it is joined to the command at compile time.
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    // If nm fails or prints nothing, the test ends here with one failure instead of one for each
    // name.
    ASSERT_FALSE(table.empty());
    // Kept by hand, so a new flat function has to be added here as well as to the tables of NULL
    // calls. The creators, the class type getters and ztFindLODState appear here though those
    // tables leave them out.
    const char *names[] = {
        "ztNewChan", "ztGetChanClassType", "ztGetChanPipe", "ztGetChanPWin", "ztGetChanPWinIndex",
        "ztGetChanPWinPVChanIndex", "ztGetChanViewport", "ztGetChanProjMode", "ztGetChanPixScale",
        "ztGetChanMinPixScale", "ztGetChanMaxPixScale", "ztGetChanCalligEnable",
        "ztGetChanCallig", "ztGetChanShare", "ztChanView", "ztGetChanView", "ztChanViewD",
        "ztGetChanViewD", "ztChanViewMat", "ztGetChanViewMat", "ztChanViewMatD",
        "ztGetChanViewMatD", "ztGetChanOffsetViewMat", "ztChanViewOffsets",
        "ztGetChanViewOffsets", "ztChanFOV", "ztGetChanFOV", "ztChanNearFar", "ztGetChanNearFar",
        "ztChanAspect", "ztGetChanAspect", "ztChanAutoAspect", "ztGetChanAutoAspect",
        "ztMakePerspChan", "ztMakeOrthoChan", "ztMakeSimpleChan", "ztOrthoXformChan",
        "ztGetChanFrustType", "ztGetChanNear", "ztGetChanFar", "ztGetChanEye", "ztGetChanPtope",
        "ztGetChanBaseFrust", "ztApplyChan", "ztChanCullPtope", "ztGetChanCullPtope",
        "ztChanContainsPt", "ztChanContainsSphere", "ztChanContainsBox", "ztChanContainsCyl",
        "ztAllocChanData", "ztChanData", "ztGetChanData", "ztGetChanDataSize", "ztPassChanData",
        "ztChanTravFunc", "ztGetChanTravFunc", "ztChanTravMode", "ztGetChanTravMode",
        "ztChanTravMask", "ztGetChanTravMask", "ztChanScene", "ztGetChanScene", "ztChanGState",
        "ztGetChanGState", "ztChanGStateTable", "ztGetChanGStateTable", "ztChanStressFilter",
        "ztGetChanStressFilter", "ztChanStress", "ztGetChanStress", "ztGetChanLoad",
        "ztChanBinSort", "ztGetChanBinSort", "ztChanBinOrder", "ztGetChanBinOrder",
        "ztGetChanFreeBin", "ztNewLODState", "ztGetLODStateClassType", "ztLODStateAttr",
        "ztGetLODStateAttr", "ztLODStateName", "ztGetLODStateName", "ztFindLODState",
    };
    // Looks for a global code symbol with exactly this name. The " T " before it and the line end
    // after it matter: without them ztChanView would also be found inside ztChanViewD. A function
    // that lost its C linkage would be listed under a mangled name and so fail.
    for (const char *n : names)
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
}
