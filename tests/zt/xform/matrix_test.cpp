// Each coordinate-system kind's matrix, inverse, bound and maximum scale
// for a table of translations, rotations, scales and setter sequences,
// against numpy (float32 for the single forms, float64 for the double
// ones).
#include "xformtest.h"

#include "support/notifycapture.h"

#include <cmath>
#include <sstream>

namespace {

const char *const cases[] = {
    // Static forms.
    "scs f mat T 0 0 0",
    "scs f mat T 3 -4 5",
    "scs f mat R 90 0 0",
    "scs f mat R 30 45 60 T 1 2 3",
    "scs f mat S 2 2 2",
    "scs f mat S 1 2 3",
    "scs f mat S 1 2 3 R 30 20 10",
    "scs f mat S 1.0005 1.0005 1.0005",
    "scs f mat R 0 -30 0 S 2 2 2 T 5 5 5",
    "scs d mat R 30 45 60 T 1 2 3",
    "scs d mat S 1 2 3 R 30 20 10 T -7 8 9",
    "far scs d mat T 10000000 0 0",
    "far scs d mat T 0 -10000000 10000000",
    // Rows of one length at other than right angles: they stretch more.
    "scs f mat H 0.6 0 0 S 1 1.25 1.25",
    "scs d mat H 0.6 0 0 S 1 1.25 1.25",
    // Dynamic forms: setter sequences.
    "dcs f rot 90 0 0",
    "dcs f rot 90 0 0 ; trans 1 2 3",
    "dcs f scale 2 ; rot 0 90 0",
    "dcs f trans 1 2 3 ; scalexyz 1 2 3",
    "dcs f coord 1 2 3 30 40 50 ; scalexyz 2 1 0.5",
    "dcs f mat S 2 2 2 R 30 0 0 ; scale 3",
    "dcs f mat R 10 20 30 T 4 5 6 ; trans 7 8 9",
    "dcs f mat S 2 2 2 R 30 0 0 T 1 1 1 ; rot 45 0 0",
    "dcs f mat S 1 2 3 R 30 20 10",
    "dcs f scale 0 ; rot 10 0 0 ; scale 2",
    "dcs f mat R 30 0 0 ; scalexyz 1 0 1 ; get ; scalexyz 1 2 1",
    "dcs f rot 10 20 30 ; trans -1 -2 -3 ; scale 0.5 ; rot 40 50 60",
    "dcs d rot 30 45 60 ; trans 1 2 3 ; scalexyz 2 3 4",
    // A whole matrix of any kind, then setters: each rebuilds from the
    // rows' real lengths (a uniform scale replaces them all, a rotation is
    // scaled by them), and the bound holds what is drawn, shears included.
    "dcs f mat S 5 1 1 ; scale 2",
    "dcs f mat S 5 1 1 ; rot 30 0 0",
    "dcs f mat S 5 1 1 R 10 20 30 ; scalexyz 1 2 3",
    "dcs f mat S 5 2 2 H 0 0 0.5 ; scale 2",
    "dcs f mat S 5 2 2 H 0 0 0.5 ; get",
    "dcs f mat H 0.6 0 0 ; trans 1 2 3",
    "dcs f mat R 30 0 0 S 1 3 1 ; rot 0 40 0 ; scale 0.5",
    "dcs d mat S 5 1 1 ; scale 2",
    "dcs d mat S 5 2 2 H 0 0 0.5 ; scalexyz 2 1 1",
    "dcs d mat S 2 2 2 R 30 0 0 ; scale 3",
    "dcs d coord 1e7 -1e7 5 10 20 30",
    // Flux forms: the flux's matrix (the radius is never scaled).
    "fcs f mat R 30 45 60 T 1 2 3",
    "fcs f mat S 2 2 2 T 1 0 0",
    "fcs d mat R 30 45 60 T 1 2 3",
};

bool close(double got, double want, double rel)
{
    return std::fabs(got - want) <= rel * std::fmax(1.0, std::fabs(want));
}

} // namespace

TEST(XformMatrices, AgainstNumpy)
{
    walktest::configure();
    walktest::Lines input(std::begin(cases), std::end(cases));
    const walktest::Lines expect = xformtest::oracle(input);
    ASSERT_EQ(expect.size(), input.size()) << "(python3-numpy: scripts/setup.sh)";
    zttest::NotifyCapture quiet(ZT_NFY_WARN);
    for (size_t k = 0; k < input.size(); k++) {
        std::string c = input[k];
        const bool far = c.rfind("far ", 0) == 0;
        if (far)
            c = c.substr(4);
        const bool d = c.compare(4, 1, "d") == 0;
        const bool flux = c.rfind("fcs", 0) == 0;
        const double rel = d ? 1e-12 : 4e-6;
        ztGroup *node = xformtest::make(c);
        ztGeode *child = far ? walktest::sphereGeode(ztVec3(0, 0, 0), 1)
                             : walktest::sphereGeode(ztVec3(1, 2, 3), 1);
        node->nb_addChild(child);
        ztSphere bound;
        node->nb_getBound(&bound);
        ztMatrix4d m, inv;
        double maxScale;
        xformtest::readBack(node, &m, &inv, &maxScale);

        std::istringstream e(expect[k]);
        double want[16 + 16 + 4 + 2];
        for (double &v : want)
            e >> v;
        bool singular = true;
        for (int i = 0; i < 16; i++)
            singular = singular && want[16 + i] == 0;
        for (int i = 0; i < 16; i++) {
            EXPECT_TRUE(close(m.mat[i / 4][i % 4], want[i], rel))
                << input[k] << ": matrix[" << i / 4 << "][" << i % 4 << "] "
                << m.mat[i / 4][i % 4] << " want " << want[i];
            if (!singular) {
                EXPECT_TRUE(close(inv.mat[i / 4][i % 4], want[16 + i], d ? 1e-9 : 5e-5))
                    << input[k] << ": inverse[" << i / 4 << "][" << i % 4 << "] "
                    << inv.mat[i / 4][i % 4] << " want " << want[16 + i];
            }
        }
        for (int i = 0; i < 3; i++)
            EXPECT_TRUE(close(bound.center[i], want[32 + i], 4e-6))
                << input[k] << ": centre " << i << " " << bound.center[i] << " want "
                << want[32 + i];
        EXPECT_TRUE(close(bound.radius, want[35], 4e-6))
            << input[k] << ": radius " << bound.radius << " want " << want[35];
        EXPECT_TRUE(close(maxScale, want[36], d ? 1e-12 : 4e-6))
            << input[k] << ": maximum scale " << maxScale << " want " << want[36];
        if (!flux) {
            EXPECT_EQ(want[37], 1) << input[k] << ": the bound does not hold the moved child";
        }
    }
}

TEST(XformMatrices, FarTranslationRadius)
{
    // A unit child 10^7 out: the stored centre's rounding widens the bound.
    walktest::configure();
    const ztMatrix4d m = xformtest::compose("T 10000000 0 0");
    ztDoubleSCS *scs = new ztDoubleSCS(&m);
    scs->nb_addChild(walktest::sphereGeode(ztVec3(0, 0, 0), 1));
    ztSphere b;
    scs->nb_getBound(&b);
    EXPECT_FLOAT_EQ(b.radius, (float)(1 + 1e7 * std::sqrt(3.0) * std::ldexp(1.0, -23)));
    EXPECT_NEAR(b.radius, 3.0647, 1e-4);
    EXPECT_EQ(b.center[0], 1e7f);
}
