// The flat interface of the coordinate systems: each function with a NULL
// object reports it and answers its neutral value, and every function is
// in libzt's dynamic symbol table.
#include "xformtest.h"
#include "xtools.h"

#include <functional>

using walktest::Lines;
using zttest::NotifyCapture;

// Each row pairs a flat function's name, and the class its message mentions, with a lambda that
// makes the call on a NULL object. The loop calls it once, checks the neutral answer, then checks
// the message built from the same two strings. To cover another function, add a row here and its
// name to the list in FlatFunctionsAreExported.
TEST(XformCapi, NullObjects)
{
    walktest::configure();
    ztSCS *scs = NULL;
    ztDCS *dcs = NULL;
    ztFCS *fcs = NULL;
    ztDoubleSCS *dscs = NULL;
    ztDoubleDCS *ddcs = NULL;
    ztDoubleFCS *dfcs = NULL;
    ztMatrix m;
    ztMatrix4d md;
    ztCoord c;
    ztCoordd cd;
    // A real flux leaves the NULL object as the only fault in the two flux setter rows. It is
    // sized for ztMatrix4d, the larger matrix, so one buffer suits both the single and the double
    // setter.
    ztFlux *flux = walktest::kept(new ztFlux(sizeof(ztMatrix4d), 1));
    // Rows ending in "true" use the comma operator to drop whatever the call gives, so for them
    // only the message is really tested; the others compare the answer with NULL or 0. The lambdas
    // capture by reference, so the pointers and matrices above must outlive the table.
    const struct {
        const char *name;
        const char *cls;
        std::function<bool()> neutral;
    } calls[] = {
        {"ztGetSCSMat", "ztSCS", [&] { return ztGetSCSMat(scs, &m), true; }},
        {"ztGetSCSMatPtr", "ztSCS", [&] { return ztGetSCSMatPtr(scs) == NULL; }},
        {"ztGetDCSMat", "ztDCS", [&] { return ztGetDCSMat(dcs, &m), true; }},
        {"ztGetDCSMatPtr", "ztDCS", [&] { return ztGetDCSMatPtr(dcs) == NULL; }},
        {"ztDCSMatType", "ztDCS", [&] { return ztDCSMatType(dcs, 4), true; }},
        {"ztGetDCSMatType", "ztDCS", [&] { return ztGetDCSMatType(dcs) == 0; }},
        {"ztDCSMat", "ztDCS", [&] { return ztDCSMat(dcs, &m), true; }},
        {"ztDCSCoord", "ztDCS", [&] { return ztDCSCoord(dcs, &c), true; }},
        {"ztDCSRot", "ztDCS", [&] { return ztDCSRot(dcs, 1, 2, 3), true; }},
        {"ztDCSTrans", "ztDCS", [&] { return ztDCSTrans(dcs, 1, 2, 3), true; }},
        {"ztDCSScale", "ztDCS", [&] { return ztDCSScale(dcs, 2), true; }},
        {"ztDCSScaleXYZ", "ztDCS", [&] { return ztDCSScaleXYZ(dcs, 1, 2, 3), true; }},
        {"ztGetFCSMat", "ztFCS", [&] { return ztGetFCSMat(fcs, &m), true; }},
        {"ztGetFCSMatPtr", "ztFCS", [&] { return ztGetFCSMatPtr(fcs) == NULL; }},
        {"ztFCSMatType", "ztFCS", [&] { return ztFCSMatType(fcs, 4), true; }},
        {"ztGetFCSMatType", "ztFCS", [&] { return ztGetFCSMatType(fcs) == 0; }},
        {"ztFCSFlux", "ztFCS", [&] { return ztFCSFlux(fcs, flux), true; }},
        {"ztGetFCSFlux", "ztFCS", [&] { return ztGetFCSFlux(fcs) == NULL; }},
        {"ztGetDoubleSCSMat", "ztDoubleSCS", [&] { return ztGetDoubleSCSMat(dscs, &md), true; }},
        {"ztGetDoubleSCSMatPtr", "ztDoubleSCS", [&] { return ztGetDoubleSCSMatPtr(dscs) == NULL; }},
        {"ztGetDoubleDCSMat", "ztDoubleDCS", [&] { return ztGetDoubleDCSMat(ddcs, &md), true; }},
        {"ztGetDoubleDCSMatPtr", "ztDoubleDCS", [&] { return ztGetDoubleDCSMatPtr(ddcs) == NULL; }},
        {"ztDoubleDCSMatType", "ztDoubleDCS", [&] { return ztDoubleDCSMatType(ddcs, 4), true; }},
        {"ztGetDoubleDCSMatType", "ztDoubleDCS", [&] { return ztGetDoubleDCSMatType(ddcs) == 0; }},
        {"ztDoubleDCSMat", "ztDoubleDCS", [&] { return ztDoubleDCSMat(ddcs, &md), true; }},
        {"ztDoubleDCSCoordd", "ztDoubleDCS", [&] { return ztDoubleDCSCoordd(ddcs, &cd), true; }},
        {"ztDoubleDCSRot", "ztDoubleDCS", [&] { return ztDoubleDCSRot(ddcs, 1, 2, 3), true; }},
        {"ztDoubleDCSTrans", "ztDoubleDCS", [&] { return ztDoubleDCSTrans(ddcs, 1, 2, 3), true; }},
        {"ztDoubleDCSScale", "ztDoubleDCS", [&] { return ztDoubleDCSScale(ddcs, 2), true; }},
        {"ztDoubleDCSScaleXYZ", "ztDoubleDCS",
         [&] { return ztDoubleDCSScaleXYZ(ddcs, 1, 2, 3), true; }},
        {"ztGetDoubleFCSMat", "ztDoubleFCS", [&] { return ztGetDoubleFCSMat(dfcs, &md), true; }},
        {"ztGetDoubleFCSMatPtr", "ztDoubleFCS", [&] { return ztGetDoubleFCSMatPtr(dfcs) == NULL; }},
        {"ztDoubleFCSMatType", "ztDoubleFCS", [&] { return ztDoubleFCSMatType(dfcs, 4), true; }},
        {"ztGetDoubleFCSMatType", "ztDoubleFCS", [&] { return ztGetDoubleFCSMatType(dfcs) == 0; }},
        {"ztDoubleFCSFlux", "ztDoubleFCS", [&] { return ztDoubleFCSFlux(dfcs, flux), true; }},
        {"ztGetDoubleFCSFlux", "ztDoubleFCS", [&] { return ztGetDoubleFCSFlux(dfcs) == NULL; }},
    };
    for (const auto &call : calls) {
        // Made inside the loop and before the call, so that one row's message is not counted
        // against the next.
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_TRUE(call.neutral()) << call.name;
        // The whole list is compared, so a missing message, a second one or other wording fails.
        // For the first row the expected line is "2/1 ztGetSCSMat() NULL ztSCS*."
        EXPECT_EQ(cap.lines(ZT_NFY_DEBUG),
                  Lines{"2/1 " + std::string(call.name) + "() NULL " + call.cls + "*."})
            << call.name;
    }
}

// The table covers faults at construction, through all four kinds that take a matrix or flux. The
// lines after the loop repeat the flux faults through the setter of a node that already exists,
// then show that it still accepts a good flux.
TEST(XformCapi, NullArgumentsAndFluxes)
{
    // A NULL matrix or flux makes an identity node, with a warning; a flux
    // too small for a matrix is refused.
    walktest::configure();
    // The casts to ztGroup* give the four node types one signature, so a single loop can build and
    // check them. The warnings field is the full list expected, not a sample.
    const struct {
        const char *what;
        std::function<ztGroup *()> make;
        Lines warnings;
    } cases[] = {
        {"SCS",
         [] { return (ztGroup *)ztNewSCS(NULL); },
         {"2/1 ztNewSCS() NULL matrix: the identity is used."}},
        {"double SCS",
         [] { return (ztGroup *)ztNewDoubleSCS(NULL); },
         {"2/1 ztNewDoubleSCS() NULL matrix: the identity is used."}},
        {"FCS", [] { return (ztGroup *)ztNewFCS(NULL); }, {"2/1 ztFCS::setFlux():  Null flux"}},
        {"double FCS",
         [] { return (ztGroup *)ztNewDoubleFCS(NULL); },
         {"2/1 ztDoubleFCS::setFlux():  Null flux"}},
        {"FCS on a small flux",
         [] { return (ztGroup *)ztNewFCS(walktest::kept(new ztFlux(32, 1))); },
         {"2/1 ztFCS::setFlux():  Flux data of 32 bytes holds no matrix of 64 bytes"}},
        {"double FCS on a single flux",
         [] {
             // A flux that holds a single matrix exactly, 64 bytes, is still only half of the 128
             // bytes the double node needs.
             return (ztGroup *)ztNewDoubleFCS(walktest::kept(new ztFlux(sizeof(ztMatrix), 1)));
         },
         {"2/1 ztDoubleFCS::setFlux():  Flux data of 64 bytes holds no matrix of 128 bytes"}},
    };
    for (const auto &c : cases) {
        // The capture has to exist before make() runs, because the warning comes while the node is
        // being built.
        NotifyCapture cap(ZT_NFY_WARN);
        ztGroup *node = c.make();
        // An assertion rather than an expectation, since readBack goes on to use the node.
        ASSERT_NE(node, nullptr) << c.what;
        EXPECT_EQ(cap.lines(), c.warnings) << c.what;
        ztMatrix4d m, inv;
        double ms;
        // Gives the matrix in double precision for either kind of node, so one comparison with the
        // identity serves every row. The inverse and scale are filled in by the same call but not
        // checked here.
        xformtest::readBack(node, &m, &inv, &ms);
        ztMatrix4d ident;
        ident.makeIdent();
        EXPECT_TRUE(m.equal(ident)) << c.what;
    }
    ztFCS *fcs = ztNewFCS(NULL);
    ztFlux *good = walktest::kept(new ztFlux(sizeof(ztMatrix), 1));
    // Starts only after ztNewFCS(NULL), which itself warns as the table shows; captured too, that
    // warning would make the count at the end 3 instead of 2.
    NotifyCapture cap(ZT_NFY_WARN);
    ztFCSFlux(fcs, NULL);
    // 8 bytes is short of the 64 a single matrix takes, so this is refused like the NULL before
    // it.
    ztFCSFlux(fcs, walktest::kept(new ztFlux(8, 1)));
    // Neither refused flux may be left attached to the node.
    EXPECT_EQ(ztGetFCSFlux(fcs), nullptr);
    ztFCSFlux(fcs, good);
    EXPECT_EQ(ztGetFCSFlux(fcs), good);
    // One warning for the NULL flux and one for the 8-byte flux; the good flux must add none.
    EXPECT_EQ(cap.lines().size(), 2u);
}

// Looks at the built library instead of calling it. The names are matched as plain C spellings, so
// a function that lost its C linkage would appear under a mangled name and fail here.
TEST(XformCapi, FlatFunctionsAreExported)
{
    // The -D option reads the dynamic symbol table, and --defined-only drops symbols the library
    // merely imports. The path macro must expand to a string literal, as it is joined to the
    // command at compile time.
    const std::string table = zttest::run("nm -D --defined-only " ZT_LIBZT_PATH);
    // Without output from nm every name below would fail, hiding the real cause.
    ASSERT_FALSE(table.empty());
    // The search text includes the " T " before the name, nm's mark for a global symbol in the
    // code section, and the newline after it. Without the newline, ztGetDCSMat would be found
    // inside ztGetDCSMatPtr even if it were missing itself.
    for (const char *n : {"ztNewSCS",           "ztGetSCSClassType",
                          "ztGetSCSMat",        "ztGetSCSMatPtr",
                          "ztNewDCS",           "ztGetDCSClassType",
                          "ztGetDCSMat",        "ztGetDCSMatPtr",
                          "ztDCSMatType",       "ztGetDCSMatType",
                          "ztDCSMat",           "ztDCSCoord",
                          "ztDCSRot",           "ztDCSTrans",
                          "ztDCSScale",         "ztDCSScaleXYZ",
                          "ztNewFCS",           "ztGetFCSClassType",
                          "ztGetFCSMat",        "ztGetFCSMatPtr",
                          "ztFCSMatType",       "ztGetFCSMatType",
                          "ztFCSFlux",          "ztGetFCSFlux",
                          "ztNewDoubleSCS",     "ztGetDoubleSCSClassType",
                          "ztGetDoubleSCSMat",  "ztGetDoubleSCSMatPtr",
                          "ztNewDoubleDCS",     "ztGetDoubleDCSClassType",
                          "ztGetDoubleDCSMat",  "ztGetDoubleDCSMatPtr",
                          "ztDoubleDCSMatType", "ztGetDoubleDCSMatType",
                          "ztDoubleDCSMat",     "ztDoubleDCSCoordd",
                          "ztDoubleDCSRot",     "ztDoubleDCSTrans",
                          "ztDoubleDCSScale",   "ztDoubleDCSScaleXYZ",
                          "ztNewDoubleFCS",     "ztGetDoubleFCSClassType",
                          "ztGetDoubleFCSMat",  "ztGetDoubleFCSMatPtr",
                          "ztDoubleFCSMatType", "ztGetDoubleFCSMatType",
                          "ztDoubleFCSFlux",    "ztGetDoubleFCSFlux"})
        EXPECT_NE(table.find(std::string(" T ") + n + "\n"), std::string::npos) << n;
}
