// lodfix: the ranges and transitions of every LOD multiplied by the scale
// of the transforms above it, as numpy computes it, on a file written by
// OpenSceneGraph (under every flattening mode of the OpenFlight loader)
// and on graphs built here.
#include "loaders/pseudo/pseudo.h"
#include "loaders/toolkit.h"
#include "support/child.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <ztDoubleSCS.h>
#include <ztGroup.h>
#include <ztLOD.h>
#include <ztSCS.h>
#include <ztdplugins.h>
#include <ztflt.h>
#include <ztdu.h>

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Found {
    ztLOD *lod;
    std::vector<std::vector<double>> mats; // outermost first
};

// The LODs under node, depth first, each with the matrices above it.
void findLODs(ztNode *node, std::vector<std::vector<double>> &mats, std::vector<Found> &out)
{
    if (ztIsOfType(node, ztGetLODClassType()))
        out.push_back({(ztLOD *)node, mats});
    if (!ztIsOfType(node, ztGetGroupClassType()))
        return;
    std::vector<double> m;
    if (ztIsOfType(node, ztGetSCSClassType())) {
        ztMatrix f;
        ztGetSCSMat((ztSCS *)node, &f);
        m.assign(&f.mat[0][0], &f.mat[0][0] + 16);
    } else if (ztIsOfType(node, ztGetDoubleSCSClassType())) {
        ztMatrix4d d;
        ztGetDoubleSCSMat((ztDoubleSCS *)node, &d);
        m.assign(&d.mat[0][0], &d.mat[0][0] + 16);
    }
    if (!m.empty())
        mats.push_back(m);
    for (int i = 0; i < ztGetNumChildren((ztGroup *)node); i++)
        findLODs(ztGetChild((ztGroup *)node, i), mats, out);
    if (!m.empty())
        mats.pop_back();
}

std::vector<Found> findLODs(ztNode *root)
{
    std::vector<std::vector<double>> mats;
    std::vector<Found> out;
    findLODs(root, mats, out);
    return out;
}

// The oracle's input line of an LOD under mats.
std::string oracleLine(const std::vector<std::vector<double>> &mats, const std::vector<float> &r,
                       const std::vector<float> &t)
{
    std::ostringstream o;
    o.precision(17);
    o << mats.size();
    for (const auto &m : mats)
        for (double x : m)
            o << ' ' << x;
    o << " R";
    for (float x : r)
        o << ' ' << x;
    o << " T";
    for (float x : t)
        o << ' ' << x;
    return o.str();
}

// The same of an LOD as it is now.
std::string lodLine(const Found &f)
{
    std::vector<float> r, t;
    for (int i = 0; i < ztGetLODNumRanges(f.lod); i++)
        r.push_back(ztGetLODRange(f.lod, i));
    for (int i = 0; i < ztGetLODNumTransitions(f.lod); i++)
        t.push_back(ztGetLODTransition(f.lod, i));
    return oracleLine(f.mats, r, t);
}

// "s r0 r1 ... | t0 t1 ..." of an LOD now (s given).
std::vector<double> state(ztLOD *lod)
{
    std::vector<double> v;
    for (int i = 0; i < ztGetLODNumRanges(lod); i++)
        v.push_back(ztGetLODRange(lod, i));
    v.push_back(-1);
    for (int i = 0; i < ztGetLODNumTransitions(lod); i++)
        v.push_back(ztGetLODTransition(lod, i));
    return v;
}

// The oracle's answer per LOD: s, then the state with -1 for "|".
std::vector<std::vector<double>> expected(const std::string &answer)
{
    std::vector<std::vector<double>> out;
    std::istringstream lines(answer);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t bar = line.find('|');
        std::vector<double> v = pseudotest::numbers(line.substr(0, bar));
        v.push_back(-1);
        for (double x : pseudotest::numbers(line.substr(bar + 1)))
            v.push_back(x);
        out.push_back(v);
    }
    return out;
}

// Relative tolerance: float products of the stack against numpy's doubles.
void expectState(ztLOD *lod, const std::vector<double> &want, double tolerance = 2e-6)
{
    const std::vector<double> got = state(lod);
    ASSERT_EQ(got.size() + 1, want.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], want[i + 1], tolerance * (1 + fabs(want[i + 1]))) << "entry " << i;
}

ztSCS *scaleSCS(float s)
{
    ztMatrix m;
    m.makeScale(s, s, s);
    return ztNewSCS(&m);
}

ztLOD *newLOD(std::vector<float> ranges, std::vector<float> transitions)
{
    ztLOD *lod = ztNewLOD();
    for (size_t i = 0; i < ranges.size(); i++)
        ztLODRange(lod, (int)i, ranges[i]);
    for (size_t i = 0; i < transitions.size(); i++)
        ztLODTransition(lod, (int)i, transitions[i]);
    return lod;
}

} // namespace

TEST(LodFix, PeerFileUnderNestedScales)
{
    loadertest::configure();
    zttest::TempDir dir;
    const std::string flt = dir.path("lods.flt");
    zttest::commandOutput("ASAN_OPTIONS=detect_leaks=0 OSG_NOTIFY_LEVEL=FATAL " ZT_MAKE_FLT_LODS_OSG
                          " " + flt + " 16.1");
    // The loader flattens transforms into the geometry by default: the
    // ranges they call for are read with the transforms kept (set after
    // the first load, which starts the loader with its defaults).
    ztDelete(ztdLoadFile(flt.c_str()));
    ztdConverterMode_flt(ZTFLT_FLATTEN, 0);
    ztNode *plain = ztdLoadFile(flt.c_str());
    ztdConverterMode_flt(ZTFLT_FLATTEN, 1);
    ASSERT_NE(plain, nullptr);
    const std::vector<Found> before = findLODs(plain);
    std::string input;
    for (const Found &f : before)
        input += lodLine(f) + "\n";
    const std::vector<std::vector<double>> want = expected(pseudotest::oracle("lods", input));
    ASSERT_EQ(want.size(), before.size());
    // The writer's transforms: 2 then 3 (by volume), 3, none.
    std::vector<double> scales;
    for (const auto &w : want)
        scales.push_back(round(w[0] * 1e5) / 1e5);
    EXPECT_NE(std::find(scales.begin(), scales.end(), 6.0), scales.end());
    EXPECT_NE(std::find(scales.begin(), scales.end(), 3.0), scales.end());
    EXPECT_NE(std::find(scales.begin(), scales.end(), 1.0), scales.end());

    // The same ranges under the default modes and with flattening off;
    // the mode stays as it was.
    for (int flatten : {1, 0}) {
        SCOPED_TRACE("flatten " + std::to_string(flatten));
        ztdConverterMode_flt(ZTFLT_FLATTEN, flatten);
        ztNode *fixed = ztdLoadFile((flt + ".lodfix").c_str());
        EXPECT_EQ(ztdGetConverterMode_flt(ZTFLT_FLATTEN), flatten);
        ASSERT_NE(fixed, nullptr);
        const std::vector<Found> after = findLODs(fixed);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); i++) {
            SCOPED_TRACE("LOD " + std::to_string(i));
            expectState(after[i].lod, want[i]);
        }
        ztDelete(fixed);
    }
    ztDelete(plain);
}

// Built graphs: an LOD under scales 2 then 3 with 3 ranges and 1
// transition, reached again under a scale of 5; one under a double scale
// of 4 without transitions; one under a scale of 0 (left, with a notice);
// one under nothing; one under 250 scales of 1.01 (past the 32 levels of
// a short stack) and one deeper than the walk goes.
TEST(LodFix, BuiltGraphs)
{
    loadertest::configure();
    struct Graph {
        ztLOD *shared, *dbl, *zero, *top, *deep, *tooDeep;
        ztGroup *root;
    } g{};
    pseudotest::serveGraph("lods", [&g]() -> ztNode * {
        g.root = ztNewGroup();
        ztSCS *s2 = scaleSCS(2), *s3 = scaleSCS(3), *s5 = scaleSCS(5), *s0 = scaleSCS(0);
        g.shared = newLOD({10, 20, 40}, {2});
        ztAddChild((ztGroup *)s3, (ztNode *)g.shared);
        ztAddChild((ztGroup *)s2, (ztNode *)s3);
        ztAddChild((ztGroup *)s5, (ztNode *)g.shared);
        ztMatrix4d d;
        d.makeScale(4, 4, 4);
        ztDoubleSCS *d4 = ztNewDoubleSCS(&d);
        g.dbl = newLOD({0, 7}, {});
        ztAddChild((ztGroup *)d4, (ztNode *)g.dbl);
        g.zero = newLOD({0, 9}, {3});
        ztAddChild((ztGroup *)s0, (ztNode *)g.zero);
        g.top = newLOD({1, 2}, {0.5f});
        ztGroup *chain[2];
        ztLOD **ends[2] = {&g.deep, &g.tooDeep};
        for (int c = 0; c < 2; c++) {
            ztGroup *parent = chain[c] = ztNewGroup();
            for (int i = 0; i < (c == 0 ? 250 : 300); i++) {
                ztGroup *x = (ztGroup *)scaleSCS(1.01f);
                ztAddChild(parent, (ztNode *)x);
                parent = x;
            }
            *ends[c] = newLOD({100, 200}, {10});
            ztAddChild(parent, (ztNode *)*ends[c]);
        }
        for (ztNode *n : {(ztNode *)s2, (ztNode *)s5, (ztNode *)d4, (ztNode *)s0, (ztNode *)g.top,
                          (ztNode *)chain[0], (ztNode *)chain[1]})
            ztAddChild(g.root, n);
        return (ztNode *)g.root;
    });

    zttest::NotifyCapture capture;
    ztNode *root = ztdLoadFile("lods.zttgraph.lodfix");
    ASSERT_EQ(root, (ztNode *)g.root);

    // Each LOD against numpy's answer for the first path to it.
    struct Check {
        const char *what;
        ztLOD *lod;
        std::string line;
        double tolerance;
    };
    auto scale = [](double s) {
        return std::vector<double>{s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
    };
    std::vector<std::vector<double>> deepMats(250, scale((double)1.01f));
    const Check checks[] = {
        {"2 then 3", g.shared, oracleLine({scale(2), scale(3)}, {10, 20, 40}, {2}), 2e-6},
        {"double 4", g.dbl, oracleLine({scale(4)}, {0, 7}, {}), 2e-6},
        {"none", g.top, oracleLine({}, {1, 2}, {0.5f}), 2e-6},
        {"250 levels", g.deep, oracleLine(deepMats, {100, 200}, {10}), 1e-4},
    };
    for (const Check &c : checks) {
        SCOPED_TRACE(c.what);
        const auto want = expected(pseudotest::oracle("lods", c.line + "\n"));
        ASSERT_EQ(want.size(), 1u);
        expectState(c.lod, want[0], c.tolerance);
    }
    // Scaled by 2 x 3 once: [60 120 240 | 12 6 6].
    EXPECT_EQ(state(g.shared), (std::vector<double>{60, 120, 240, -1, 12, 6, 6}));
    EXPECT_EQ(state(g.zero), (std::vector<double>{0, 9, -1, 3}));
    EXPECT_EQ(state(g.tooDeep), (std::vector<double>{100, 200, -1, 10}));

    char fixing[64];
    snprintf(fixing, sizeof fixing, "Fixing LOD 0x%p: scaling by 6\n", (void *)g.shared);
    const std::vector<std::string> report = capture.linesWith(
        {fixing, "Range", "Transition", "    10 -> 60\n", "    2 -> 12\n", "    (1) -> 6\n"},
        ZT_NFY_INFO);
    ASSERT_GE(report.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(report.begin(), report.begin() + 6),
              (std::vector<std::string>{"4/5 " + std::string(fixing), "4/-1   3 Ranges:",
                                        "4/-1     10 -> 60\n", "4/-1   1 Transition:",
                                        "4/-1     2 -> 12\n", "4/-1     (1) -> 6\n"}));
    char leaving[96];
    snprintf(leaving, sizeof leaving,
             "Leaving LOD 0x%p unchanged: the transforms above it scale by 0\n", (void *)g.zero);
    EXPECT_TRUE(capture.has(leaving));
    EXPECT_TRUE(capture.has("ztuFixLODs() Scene deeper than 256 levels: LODs below are left "
                            "unchanged."));
    ztDelete(root);

    // Directly, and on nothing.
    ztuFixLODs(NULL);
}
