// The tolerance globals and their configuration calls.
#include <ztTolerance.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

TEST(Tolerance, DefaultsAreTheDocumentedValues)
{
    // The globals and the getters are both read, so a getter that answered from a copy of its own
    // would show up here. The comparisons are exact because each literal has the precision of the
    // value it checks: float for the first pair, double for the second.
    EXPECT_EQ(ztEpsilon, 1e-5f);
    EXPECT_EQ(ztEta, 1e-15f);
    EXPECT_EQ(ztEpsilond, 1e-10);
    EXPECT_EQ(ztEtad, 1e-30);
    EXPECT_EQ(ztGetFPConfig(ZTFP_EPSILON), 1e-5f);
    EXPECT_EQ(ztGetFPConfig(ZTFP_ETA), 1e-15f);
    EXPECT_EQ(ztGetFPConfig(ZTFP_TRAPS), 0.0f);
    EXPECT_EQ(ztGetDPConfig(ZTFP_EPSILON), 1e-10);
    EXPECT_EQ(ztGetDPConfig(ZTFP_ETA), 1e-30);
    EXPECT_EQ(ztGetDPConfig(ZTFP_TRAPS), 0.0);
}

TEST(Tolerance, ConfigSetsEachPrecisionOnItsOwn)
{
    ztFPConfig(ZTFP_EPSILON, 0.25f);
    ztFPConfig(ZTFP_ETA, 1e-7f);
    EXPECT_EQ(ztEpsilon, 0.25f);
    EXPECT_EQ(ztEta, 1e-7f);
    EXPECT_EQ(ztEpsilond, 1e-10);
    EXPECT_EQ(ztEtad, 1e-30);

    // The float values are already changed when the double ones are set, so the last check shows
    // that the double call leaves ztEpsilon at 0.25.
    ztDPConfig(ZTFP_EPSILON, 1e-3);
    ztDPConfig(ZTFP_ETA, 1e-20);
    EXPECT_EQ(ztGetDPConfig(ZTFP_EPSILON), 1e-3);
    EXPECT_EQ(ztGetDPConfig(ZTFP_ETA), 1e-20);
    EXPECT_EQ(ztEpsilon, 0.25f);
}

TEST(Tolerance, TrapFlagsFollowTheValueAndStaySeparate)
{
    // A trap setting reads back as a flag, not as the number given: 2.0 here and -1.0 below both
    // answer 1, and 0 turns it off.
    ztFPConfig(ZTFP_TRAPS, 2.0f);
    EXPECT_EQ(ztGetFPConfig(ZTFP_TRAPS), 1.0f);
    EXPECT_EQ(ztGetDPConfig(ZTFP_TRAPS), 0.0);
    ztFPConfig(ZTFP_TRAPS, 2.0f); // already on: stays 1
    EXPECT_EQ(ztGetFPConfig(ZTFP_TRAPS), 1.0f);
    ztFPConfig(ZTFP_TRAPS, 0.0f);
    EXPECT_EQ(ztGetFPConfig(ZTFP_TRAPS), 0.0f);

    ztDPConfig(ZTFP_TRAPS, -1.0);
    EXPECT_EQ(ztGetDPConfig(ZTFP_TRAPS), 1.0);
    EXPECT_EQ(ztGetFPConfig(ZTFP_TRAPS), 0.0f);
    ztDPConfig(ZTFP_TRAPS, 0.0);
    EXPECT_EQ(ztGetDPConfig(ZTFP_TRAPS), 0.0);
}

TEST(Tolerance, UnknownTypesWarnAndChangeNothing)
{
    zttest::NotifyCapture capture;
    ztFPConfig(7, 0.5f);
    ztDPConfig(0, 0.5);
    // An unknown type answers -1, which cannot be mistaken for a trap flag of 0 or 1 or for the
    // positive default tolerances.
    EXPECT_EQ(ztGetFPConfig(7), -1.0f);
    EXPECT_EQ(ztGetDPConfig(-2), -1.0);

    EXPECT_EQ(ztEpsilon, 1e-5f);
    EXPECT_EQ(ztEta, 1e-15f);
    EXPECT_EQ(ztEpsilond, 1e-10);
    EXPECT_EQ(ztEtad, 1e-30);
    EXPECT_EQ(ztGetFPConfig(ZTFP_TRAPS), 0.0f);
    EXPECT_EQ(ztGetDPConfig(ZTFP_TRAPS), 0.0);

    const char *expected[] = {"ztFPConfig: Unknown type 7\n", "ztDPConfig: Unknown type 0\n",
                              "ztGetFPConfig: Unknown type 7\n",
                              "ztGetDPConfig: Unknown type -2\n"};
    // The count is asserted first because the loop indexes four messages, in the order of the
    // calls above.
    ASSERT_EQ(capture.messages().size(), 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(capture.messages()[i].text, expected[i]);
        EXPECT_EQ(capture.messages()[i].severity, ZT_NFY_WARN);
        EXPECT_EQ(capture.messages()[i].errorClass, ZT_NFY_USAGE);
    }
}
