// The transform pseudo-loaders over an OpenFlight file written by
// OpenSceneGraph: the loaded vertices where numpy's matrices put the
// plain load's.
#include "loaders/pseudo/pseudo.h"
#include "loaders/toolkit.h"
#include "support/child.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <ztDoubleSCS.h>
#include <ztGroup.h>
#include <ztSCS.h>
#include <ztdu.h>

#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

using pseudotest::numbers;

TEST(Transforms, PeerFileVerticesFollowNumpysMatrices)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::string flt = dir.path("scene.flt");
    // Leak checking is off in the child, where a leak report could make the writer's run count as
    // failed.
    zttest::commandOutput("ASAN_OPTIONS=detect_leaks=0 OSG_NOTIFY_LEVEL=FATAL " ZT_MAKE_FLT_OSG
                          " " + flt + " 16.1 scene");
    ztNode *plain = ztdLoadFile(flt.c_str());
    ASSERT_NE(plain, nullptr);
    // Taken once from the plain load: this text is the oracle's input in each case below.
    const std::string base = pseudotest::worldPoints(plain);
    // More than ten points must come out, or the comparisons below could pass on next to no
    // geometry.
    ASSERT_GT(numbers(base).size(), 30u);

    const struct {
        const char *suffix, *oracle, *report;
        bool precise;
        double tolerance; // relative to the coordinate's size; 0: exact
    } cases[] = {
        {".90,0,0.rot", "rot f 90 0 0", "Rotating scene by 90,0,0\n", false, 1e-6},
        {".30,-20,12.5.rot", "rot f 30 -20 12.5", "Rotating scene by 30,-20,12.5\n", false, 1e-6},
        {".-1.5,2,3.trans", "trans f -1.5 2 3", "Translating scene by -1.5,2,3\n", false, 0},
        {".2.scale", "scale f 2", "Scaling scene by 2\n", false, 0},
        {".-0.5.scale", "scale f -0.5", "Scaling scene by -0.5\n", false, 0},
        {".12.5,45,-30.doublerot", "rot d 12.5 45 -30", "Rotating scene by 12.5,45,-30\n", true,
         1e-12},
        {".10000000.25,-3,0.5.doubletrans", "trans d 10000000.25 -3 0.5",
         "Translating scene by 10000000.25,-3,0.5\n", true, 0},
        {".0.1.doublescale", "scale d 0.1", "Scaling scene by 0.1\n", true, 1e-15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.suffix);
        // A new capture for each case, so an earlier load's report cannot satisfy this one.
        zttest::NotifyCapture capture;
        ztNode *root = ztdLoadFile((flt + c.suffix).c_str());
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(capture.has(c.report));
        EXPECT_EQ(capture.count(ZT_NFY_WARN), 0u);
        EXPECT_TRUE(ztIsOfType(root, c.precise ? ztGetDoubleSCSClassType() : ztGetSCSClassType()));
        ASSERT_EQ(ztGetNumChildren((ztGroup *)root), 1);
        // The only child carries the plain file's path as its name: the suffix was cut off
        // exactly, even where the numbers hold points of their own, as in
        // ".12.5,45,-30.doublerot".
        EXPECT_EQ(ztGetNodeName(ztGetChild((ztGroup *)root, 0)), flt);

        const std::vector<double> got = numbers(pseudotest::worldPoints(root));
        // The first line gives the oracle its transform, such as "scale f 2"; the lines after it
        // are the untransformed points.
        const std::vector<double> want =
            numbers(pseudotest::oracle("points", std::string(c.oracle) + "\n" + base));
        // Equal sizes are required before the loop indexes both lists.
        ASSERT_EQ(got.size(), want.size());
        // The added 1 keeps the bound usable near zero: with 1e-6, a wanted 0 allows 1e-6 and a
        // wanted 99 allows 1e-4. A tolerance of 0 makes the bound 0, so the values must be equal.
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(got[i], want[i], c.tolerance * (1 + fabs(want[i]))) << "coordinate " << i;
        ztDelete(root);
    }
    ztDelete(plain);
}

// A base file that does not load gives NULL, with the load's own warning
// only.
TEST(Transforms, MissingBaseGivesNull)
{
    loadertest::configure();
    // Well-formed names of four kinds, three numbers, one number and two bare suffixes, so that
    // what fails is the load of the base and not the reading of the name.
    for (const char *name : {"nothere.flt.1,2,3.trans", "nothere.flt.2.doublescale",
                             "nothere.flt.lodfix", "nothere.flt.vct"}) {
        SCOPED_TRACE(name);
        zttest::NotifyCapture capture;
        EXPECT_EQ(ztdLoadFile(name), nullptr);
        EXPECT_FALSE(capture.contains("bad file name"));
        // These words are common to the rotate, translate and scale reports, so one check shows
        // that none was given for a base that did not load.
        EXPECT_FALSE(capture.contains("scene by"));
    }
}
