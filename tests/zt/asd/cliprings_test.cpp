// Terrain clip rings: the parameter calculation and the radii against
// numpy, the fudge exponent, the ring records and their refusals, hostile
// inputs, and two channels drawing a ring-split terrain whose clip
// texture moves each frame.
#include "../terrain/forest.h"
#include "../terrain/grid.h"
#include "zt/pipe/mpct.h"

#include "support/child.h"
#include "support/dlcells.h"
#include "support/gltest.h"
#include "support/notifycapture.h"

#include <zt.h>
#include <ztASD.h>
#include <ztASDClipRing.h>
#include <ztClipTexture.h>
#include <ztDispList.h>
#include <ztFlux.h>
#include <ztGeode.h>
#include <ztMPClipTexture.h>
#include <ztTexGen.h>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using terraintest::Forest;
using terraintest::Grid;
using terraintest::nodeOf;

namespace {

// The build passes the script's path as a string macro. ask() hands it to terraintest::python with
// a file of input lines, so the expected values are computed outside the library under test.
const std::string kOracle = ZT_CLIPRING_ORACLE;
// The pairs stand in the order limitsOf() reads them: LOD offset, effective levels, minimum LOD,
// maximum LOD, each as low then high. At plus and minus 1000 they do not narrow the small values
// these tests produce.
const float kWide[8] = {-1000, 1000, -1000, 1000, -1000, 1000, -1000, 1000};

// ASSERT_EQ returns only from this helper, so a failure here marks the test as failed but does not
// stop its body. The capture ends on return, and a test that checks warnings must open its own
// afterwards.
void startLibrary()
{
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}

// The first four numbers are truncated to int. Nothing is lost, because kWide and the sweep put
// whole numbers there.
ztVirtualClipTexLimits limitsOf(const float l[8])
{
    ztVirtualClipTexLimits v;
    v.lodOffset[0] = (int)l[0];
    v.lodOffset[1] = (int)l[1];
    v.numEffectiveLevels[0] = (int)l[2];
    v.numEffectiveLevels[1] = (int)l[3];
    v.minLOD[0] = l[4];
    v.minLOD[1] = l[5];
    v.maxLOD[0] = l[6];
    v.maxLOD[1] = l[7];
    return v;
}

// The oracle's answers, one line of numbers per input line ("none" is an
// empty line).
std::vector<std::vector<double>> ask(const std::vector<std::string> &lines)
{
    terraintest::Scratch dir;
    {
        // The inner block closes the file before Python starts; without the fclose, lines still in
        // the stdio buffer would be absent from the script's input.
        FILE *f = fopen(dir.path("in.txt").c_str(), "w");
        for (const std::string &l : lines)
            fprintf(f, "%s\n", l.c_str());
        fclose(f);
    }
    std::vector<std::vector<double>> out;
    for (const std::string &line : terraintest::python(kOracle, dir.path("in.txt"))) {
        std::istringstream words(line);
        std::string tag, word;
        // The first word of an answer is read and dropped, so "P 0 12 0 6" yields {0, 12, 0, 6}.
        // An answer of "none" leaves an empty vector, which callers compare with a refusal by the
        // library.
        words >> tag;
        std::vector<double> v;
        while (words >> word)
            if (word != "none")
                v.push_back(std::stod(word));
        out.push_back(v);
    }
    // This is EXPECT because ASSERT cannot be used in a function that returns a value. Callers
    // therefore assert the size again before they index the answers.
    EXPECT_EQ(out.size(), lines.size()) << "the oracle answers every line";
    return out;
}

std::string join(std::initializer_list<double> values, const std::string &tag)
{
    std::ostringstream s;
    // Nine significant digits carry a 32-bit float through text and back unchanged; the stream's
    // default of six would hand numpy slightly different inputs.
    s.precision(9);
    s << tag;
    for (double v : values)
        s << ' ' << v;
    return s.str();
}

// The planes map a point to s = 0.004x + 0.001y + 0.5 and t = -0.001x + 0.004y + 0.5, so (100, 0,
// 0) gives s = 0.9 and t = 0.4. The same values go to the oracle, so both sides change together.
const float kS[4] = {0.004f, 0.001f, 0.0f, 0.5f}, kT[4] = {-0.001f, 0.004f, 0.0f, 0.5f};

// A geometry state with the clip texture and S and T generated from the
// planes kS and kT in the given modes.
ztGeoState *ringState(ztTexture *tex, int sMode = GL_OBJECT_LINEAR, int tMode = GL_OBJECT_LINEAR)
{
    ztTexGen *gen = ztNewTGen(NULL);
    ztTGenMode(gen, 0, sMode);
    ztTGenMode(gen, 1, tMode);
    ztTGenPlane(gen, 0, kS[0], kS[1], kS[2], kS[3]);
    ztTGenPlane(gen, 1, kT[0], kT[1], kT[2], kT[3]);
    ztGeoState *gs = ztNewGState(NULL);
    // Without a texture the state still has texturing and generation switched on, so the "no
    // texture" refusal differs from a good state only in the absent attribute.
    if (tex)
        ztGStateAttr(gs, ZTSTATE_TEXTURE, tex);
    ztGStateAttr(gs, ZTSTATE_TEXGEN, gen);
    ztGStateMode(gs, ZTSTATE_ENTEXTURE, 1);
    ztGStateMode(gs, ZTSTATE_ENTEXGEN, 1);
    return gs;
}

// The frame test asserts four rings over this grid and derives each call's ring from that count,
// so a change to the levels has to be followed there.
Forest ringGrid()
{
    Grid g;
    g.quads = 8;
    g.levels = 4;
    g.size = 8.0f;
    g.kinds = ZTASD_COLORS;
    return terraintest::buildGrid(g);
}

// What a parameter function was given and answered.
struct Call {
    // recordingCalc() fills the members from here to limits by position, in the order of the
    // parameter function's inputs. Inserting or reordering a member would shift the values without
    // a compile error wherever the types still convert.
    int levels, clipSize, border;
    float floor, minDTR, ceiling, inner, outer, blend;
    ztVirtualClipTexLimits limits;
    int offset = INT_MIN, effective = 0;
    float minLOD = 0, maxLOD = 0;
};
// The list grows for the life of the process and no test clears it. The frame test cuts it into
// frames by its size before and after ztFrame(), and the fudge test counts entries inside a child
// process. The callback must run in the test's own process for its entries to be seen here.
std::vector<Call> calls;

// This has the signature of a parameter function, so it can be installed on a node. It forwards to
// the library's own calculation, which keeps the behaviour unchanged, and then notes inputs and
// answers.
void recordingCalc(int N, int Cs, int I, float F, float M, float H, float Ri, float Ro, float b,
                   const ztVirtualClipTexLimits *lim, int *off, int *eff, float *mn, float *mx)
{
    _ztuCalcVirtualClipTexParams(N, Cs, I, F, M, H, Ri, Ro, b, lim, off, eff, mn, mx);
    // The limits are copied by value, so the record does not depend on the caller's structure
    // staying alive or unchanged.
    Call c{N, Cs, I, F, M, H, Ri, Ro, b, *lim};
    c.offset = *off;
    c.effective = *eff;
    c.minLOD = *mn;
    c.maxLOD = *mx;
    calls.push_back(c);
}

} // namespace

// The worked cases, then a sweep of levels, clip sizes, borders, radii,
// blends and limits (crossed ones included) against numpy; the radius of
// spheres (some wholly to one side of the centre) and boxes likewise.
TEST(ClipRingMath, ParametersAndRadiiFollowTheFormulas)
{
    const ztVirtualClipTexLimits wide = limitsOf(kWide);
    struct Worked {
        float outer;
        int offset, effective;
        float minLOD, maxLOD;
    } worked[] = {{0.01f, 0, 12, 0, 6}, {0.5f, 0, 16, 0, 6}};
    // With 16 levels, a ring of outer radius 0.5 gets all 16 as effective levels, while one of
    // 0.01 gets 12. The offset and the LOD range are the same in both rows.
    for (const Worked &w : worked) {
        // No expected value is -1, so an output the function fails to write shows up as a
        // mismatch.
        int off = -1, eff = -1;
        float mn = -1, mx = -1;
        _ztuCalcVirtualClipTexParams(16, 1024, 8, -1000, 0, 15, 0, w.outer, 1, &wide, &off, &eff,
                                     &mn, &mx);
        EXPECT_EQ(off, w.offset) << "outer radius " << w.outer;
        EXPECT_EQ(eff, w.effective) << "outer radius " << w.outer;
        EXPECT_EQ(mn, w.minLOD) << "outer radius " << w.outer;
        EXPECT_EQ(mx, w.maxLOD) << "outer radius " << w.outer;
    }

    // A fixed seed repeats the same cases on every run, so a failing line can be reproduced.
    // Adding or moving a draw changes the cases that come after it.
    std::mt19937 rng(68);
    auto uni = [&](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(rng);
    };
    auto pick = [&](std::initializer_list<double> v) {
        // Both bounds of the distribution are inclusive, hence size() - 1; the list must not be
        // empty or that subtraction wraps around. All candidates are evaluated before one is
        // chosen, so a uni() in the list draws a number even when it is not picked.
        return *(v.begin() + std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng));
    };
    std::vector<std::string> lines;
    // mine[i] computes the library's answer for lines[i]. The two lists must grow in step, since
    // the comparison pairs them by index.
    std::vector<std::function<std::vector<double>()>> mine;
    for (int i = 0; i < 3000; i++) {
        const int N = (int)pick({1, 4, 7, 12, 16, 20, 24, 31});
        const int Cs = (int)pick({0, 1, 16, 512, 1024, 4096});
        const int I = (int)pick({-8, 0, 8, 16, 600});
        const float F = (float)pick({-1000, 0, 2.5});
        const float M = (float)uni(0, 6);
        // For N = 1 the candidates are 0, -0.5 and 3, so the ceiling also falls below zero and
        // above N - 1.
        const float H = (float)pick({N - 1.0, N - 1.5, 3});
        const float Ri = (float)pick({0, uni(0, 0.01), uni(0, 1)});
        // Drawing the exponent spreads the radii evenly over magnitudes, from 1e-7 to 10 and again
        // from 1e-3 to 1. The other four candidates are zero, negative, infinite and NaN.
        const float Ro = (float)pick({std::pow(10.0, uni(-7, 1)), std::pow(10.0, uni(-3, 0)), 0,
                                      -1, INFINITY, NAN});
        // The blend deliberately leaves the range 0 to 1 on both sides.
        const float b = (float)uni(-0.5, 1.5);
        float l[8];
        std::copy(kWide, kWide + 8, l);
        // Every third case keeps the wide limits, which leaves 1000 of the 3000 to show the
        // formulas without clamping by narrow ones.
        if (i % 3 != 0) {
            // Narrow limits, now and then a crossed pair.
            l[0] = (float)std::floor(uni(-3, 6)), l[1] = l[0] + (float)std::floor(uni(-1, 12));
            // The floor of uni(-1, 20) is -1 about once in 21 draws; a low limit of 12 then gets a
            // high limit of 11, and the pair is crossed.
            l[2] = (float)std::floor(uni(0, 30)), l[3] = l[2] + (float)std::floor(uni(-1, 20));
            l[4] = (float)uni(-2, 4), l[5] = l[4] + (float)uni(-0.5, 6);
            l[6] = (float)uni(0, 10), l[7] = l[6] + (float)uni(-0.5, 20);
        }
        lines.push_back(join({(double)N, (double)Cs, (double)I, F, M, H, Ri, Ro, b, l[0], l[1],
                              l[2], l[3], l[4], l[5], l[6], l[7]},
                             "P"));
        // The capture is by copy, the array l included, because the closure runs after the loop,
        // when these locals are gone.
        mine.push_back([=] {
            const ztVirtualClipTexLimits lim = limitsOf(l);
            // INT_MIN serves as a mark for "not written". If it is still there after the call, the
            // function refused the input, and the empty vector matches the oracle's "none".
            int off = INT_MIN, eff = 0;
            float mn = 0, mx = 0;
            _ztuCalcVirtualClipTexParams(N, Cs, I, F, M, H, Ri, Ro, b, &lim, &off, &eff, &mn, &mx);
            return off == INT_MIN ? std::vector<double>{}
                                  : std::vector<double>{(double)off, (double)eff, mn, mx};
        });
    }
    for (int i = 0; i < 600; i++) {
        float S[4], T[4];
        for (int k = 0; k < 4; k++)
            S[k] = (float)uni(-1, 1), T[k] = (float)uni(-1, 1);
        const float c[3] = {(float)uni(-5, 5), (float)uni(-5, 5), (float)uni(-5, 5)};
        // Every fourth (s, t) lies far off, beyond the whole image.
        const double far = i % 4 == 0 ? 50 : 1;
        // A multiple of four is also even, so the far centres all go to the sphere branch below:
        // 150 of the 600 cases.
        const float s = (float)uni(-far, far), t = (float)uni(-far, far);
        if (i % 2 == 0) {
            const float r = (float)uni(0, 3);
            lines.push_back(join({S[0], S[1], S[2], S[3], T[0], T[1], T[2], T[3], c[0], c[1], c[2],
                                  r, s, t},
                                 "S"));
            mine.push_back([=] {
                return std::vector<double>{calcBoundingTexSquareRadiusFromSphere(
                    S[0], S[1], S[2], S[3], T[0], T[1], T[2], T[3], c[0], c[1], c[2], r, s, t)};
            });
        } else {
            ztBox box;
            box.min.set(c[0], c[1], c[2]);
            // The extents added to the minimum are not negative, so the box is never inverted.
            box.max.set(c[0] + (float)uni(0, 4), c[1] + (float)uni(0, 4), c[2] + (float)uni(0, 4));
            lines.push_back(join({S[0], S[1], S[2], S[3], T[0], T[1], T[2], T[3], box.min[0],
                                  box.min[1], box.min[2], box.max[0], box.max[1], box.max[2], s, t},
                                 "B"));
            // The copied box lives in the closure, and &box points at that copy.
            mine.push_back([=] {
                return std::vector<double>{calcBoundingTexSquareRadiusFromBox(
                    S[0], S[1], S[2], S[3], T[0], T[1], T[2], T[3], &box, s, t)};
            });
        }
    }
    // One Python run answers all 3600 lines, which avoids starting an interpreter for each case.
    const std::vector<std::vector<double>> expected = ask(lines);
    ASSERT_EQ(expected.size(), lines.size());
    int refused = 0, oneSided = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::vector<double> got = mine[i]();
        // Comparing the sizes first makes a refusal count as equal only when both sides refuse,
        // and it keeps the indexing below within both vectors.
        ASSERT_EQ(got.size(), expected[i].size()) << lines[i];
        refused += got.empty();
        // The tolerance is absolute below 1 and relative above it: an expected 0.01 may differ by
        // 2e-5, an expected 50 by 0.001.
        for (size_t k = 0; k < got.size(); k++)
            ASSERT_NEAR(got[k], expected[i][k], 2e-5 * std::max(1.0, std::fabs(expected[i][k])))
                << lines[i] << " value " << k;
        oneSided += lines[i][0] != 'P' && !got.empty() && got[0] > 10;
    }
    // These two counts guard the sweep itself: if a change to the ranges stopped producing
    // refusals or distant centres, the comparisons above would still pass but prove less.
    EXPECT_GT(refused, 100) << "the sweep reaches refusals";
    EXPECT_GT(oneSided, 50) << "the sweep reaches centres beyond the image";
}

// The fudge exponent, read once per process: unset, empty, 2, and a value
// that is no number; each in its own process.
TEST(ClipRingCallbacks, FudgeDividesTheRadii)
{
    struct Case {
        const char *value;
        int exponent;
        const char *warning;
    } cases[] = {{NULL, 0, ""},
                 {"", 1, ""},
                 {"2", 2, ""},
                 {"two", 0, "_XXX_ZTASD_FUDGE=\"two\" is not a number from -126 to 126; ignored"}};
    for (const Case &c : cases) {
        const std::string outcome = zttest::childOutcome([&] {
            // The variable is set before the library starts and before the first callback runs,
            // since its value is read once and later changes are ignored.
            zttest::setEnv("_XXX_ZTASD_FUDGE", c.value);
            startLibrary();
            ztClipTexture *ct = zttest::clipTexture();
            ztClipTextureCenter(ct, 40, 24, 0);
            ztASD *asd = nodeOf(ringGrid());
            ztASDCalcVirtualClipTexParamsFunc(asd, recordingCalc);
            ztASDNumClipRings(asd, 2);
            // This is a reference into the node's own array, so the corners set here are what the
            // pre-APP callback finds.
            ztBox &ring = asd->zt_getRingBoxes()[1];
            ring.min.set(-3, 2, 0);
            ring.max.set(9, 12, 1);
            _ztASDClipRingUserData *rec = _ztASDCreateClipRingUserData(1, ringState(ct), asd);
            ASSERT_NE(rec, nullptr);
            zttest::NotifyCapture cap(ZT_NFY_WARN);
            // Pre-APP has to run first: it publishes the ring's box to the record, and pre-CULL
            // has no parameters to apply until that has happened.
            EXPECT_EQ(_ztASDClipRingPreApp(NULL, rec), 0);
            EXPECT_EQ(_ztASDClipRingPreCull(NULL, rec), 0);
            zttest::setEnv("_XXX_ZTASD_FUDGE", "5"); // read once: no effect now
            EXPECT_EQ(_ztASDClipRingPreCull(NULL, rec), 0);
            // Each pre-CULL makes one call and pre-APP makes none. The second call was made with
            // the variable at 5, and the loop below requires it to have the same radius as the
            // first.
            ASSERT_EQ(calls.size(), 2u);
            // The unscaled radius uses the centre as a fraction of the 64-texel virtual size: 40 /
            // 64 = 0.625 and 24 / 64 = 0.375.
            const float plain =
                calcBoundingTexSquareRadiusFromBox(kS[0], kS[1], kS[2], kS[3], kT[0], kT[1], kT[2],
                                                   kT[3], &ring, 40 / 64.0f, 24 / 64.0f);
            for (const Call &k : calls) {
                // ldexp with a negative exponent divides by a power of two: exponent 2 gives a
                // quarter of the plain radius, exponent 0 leaves it as it is.
                EXPECT_FLOAT_EQ(k.outer, std::ldexp(plain, -c.exponent));
                EXPECT_EQ(k.inner, 0.0f);
                // What the callback hands the function besides the radii.
                EXPECT_EQ(k.levels, 7);
                EXPECT_EQ(k.clipSize, 16);
                EXPECT_EQ(k.border, ct->getInvalidBorder());
                EXPECT_EQ(k.floor, -1000.0f);
                EXPECT_EQ(k.minDTR, ct->getMinDTRLOD());
                EXPECT_EQ(k.ceiling, 6.0f);
                EXPECT_EQ(k.blend, 1.0f);
            }
            const std::vector<std::string> expected =
                *c.warning ? std::vector<std::string>{std::string("2/1 ") + c.warning}
                           : std::vector<std::string>{};
            EXPECT_EQ(cap.lines(), expected);
        });
        EXPECT_EQ(outcome, "") << "_XXX_ZTASD_FUDGE=" << (c.value ? c.value : "(unset)");
    }
}

// Which geometry states give a ring record; and hostile inputs (a
// degenerate ring box, a clip size of 0, crossed limits, a ring past the
// boxes) run clean: what reaches the clip texture is read back from the
// display list the cull records into.
TEST(ClipRingCallbacks, RecordsRefusalsAndHostileInputs)
{
    startLibrary();
    ztASD *asd = nodeOf(ringGrid());
    ztASDNumClipRings(asd, 3);
    ztClipTexture *ct = zttest::clipTexture();
    ztClipTexture *bare = ztNewClipTexture(NULL); // no size, no levels
    ztClipTexture *sized = ztNewClipTexture(NULL); // a size, no levels
    ztClipTextureVirtualSize(sized, 64, 64, 1);
    ztClipTexture *flat = zttest::clipTexture(); // no virtual size
    ztClipTextureVirtualSize(flat, 0, 0, 0);
    ztTexture *plain = ztNewTex(NULL);
    // The cleanup at the end of the test deletes entries 1 to 7 by index and passes over the NULL
    // in entry 0, so a new row must be added there as well.
    struct Refusal {
        const char *name;
        ztGeoState *gs;
    } refusals[] = {{"no geometry state", NULL},
                    {"no texture", ringState(NULL)},
                    {"a plain texture", ringState(plain)},
                    {"eye-linear T", ringState(ct, GL_OBJECT_LINEAR, GL_EYE_LINEAR)},
                    {"no S generation", ringState(ct, 0, GL_OBJECT_LINEAR)},
                    {"a clip texture without levels", ringState(bare)},
                    {"a clip texture with a size but no levels", ringState(sized)},
                    {"a clip texture of virtual size 0", ringState(flat)}};
    for (const Refusal &r : refusals)
        EXPECT_EQ(_ztASDCreateClipRingUserData(0, r.gs, asd), nullptr) << r.name;

    ztGeoState *good = ringState(ct);
    _ztASDClipRingUserData *a = _ztASDCreateClipRingUserData(2, good, asd);
    // A ring number past the boxes is accepted when the record is made. It takes effect later,
    // when pre-APP finds no box to publish.
    _ztASDClipRingUserData *b = _ztASDCreateClipRingUserData(7, good, asd);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->id, a->id + 1);
    EXPECT_EQ(a->levels, 7);
    EXPECT_EQ(a->clipSize, 16);
    EXPECT_EQ(a->clipTex, ct);
    EXPECT_EQ(a->sPlane[0], kS[0]);
    EXPECT_EQ(a->tPlane[3], kT[3]);
    EXPECT_TRUE(ztIsOfType(a, _ztASDClipRingUserData::getClassType()));

    // The tokens one pre-CULL records: {offset, effective} of the virtual
    // parameters, or none.
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 1024);
    // With the list open, the callback's clip texture call is recorded as a token instead of going
    // to OpenGL, so the test can read what was applied. The reset drops the previous cull's
    // tokens, and an empty result means nothing was applied.
    auto cull = [&](_ztASDClipRingUserData *rec) {
        dl->reset();
        dl->open();
        EXPECT_EQ(_ztASDClipRingPreCull(NULL, rec), 0);
        ztDispList::close();
        std::vector<int> got;
        for (const std::vector<uint64_t> &tok : zttest::dlCells(dl))
            if (tok[0] == DL_APPLYVIRTUALCLIP)
                got = {(int)tok[2], (int)tok[3]};
        return got;
    };
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    EXPECT_EQ(cull(a), std::vector<int>{}) << "nothing published yet";
    ztBox *boxes = asd->zt_getRingBoxes();
    boxes[2].makeEmpty(); // degenerate: no finite radius
    _ztASDClipRingPreApp(NULL, a);
    _ztASDClipRingPreApp(NULL, b); // ring 7 is past the 4 boxes: nothing published
    EXPECT_EQ(cull(a), (std::vector<int>{0, 7})) << "a degenerate box counts as a small ring";
    EXPECT_EQ(cull(b), std::vector<int>{});
    boxes[2].min.set(0, 0, 0);
    boxes[2].max.set(1, 1, 1);
    // Changing the box alone does not reach the cull; pre-APP has to publish it again first.
    _ztASDClipRingPreApp(NULL, a);
    EXPECT_EQ(cull(a), (std::vector<int>{0, 7}));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{});

    const std::string refused = "2/1 _ztASDClipRingPreCull() The clip texture's clip size, levels "
                                "or limits give clip ring 2 no parameters; the clip texture "
                                "keeps its own.";
    // Each undo must restore the exact earlier value, because the same record and clip texture
    // serve the next row and the loop checks that {0, 7} comes back.
    struct Hostile {
        const char *name;
        std::function<void()> set, undo;
    } hostile[] = {{"clip size 0", [&] { a->clipSize = 0; }, [&] { a->clipSize = 16; }},
                   {"crossed LOD-offset limits", [&] { ztClipTextureLODOffsetLimit(ct, 3, 1); },
                    [&] { ztClipTextureLODOffsetLimit(ct, -1000, 1000); }},
                   {"crossed minimum-LOD limits", [&] { ztClipTextureMinLODLimit(ct, 2, -2); },
                    [&] { ztClipTextureMinLODLimit(ct, -1000, 1000); }}};
    for (const Hostile &h : hostile) {
        // Clearing before each row makes the count below cover that row alone. Three refused culls
        // give one warning, yet the next row warns again after the good cull that ends this one.
        cap.clear();
        h.set();
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(cull(a), std::vector<int>{}) << h.name;
        EXPECT_EQ(cap.lines(), std::vector<std::string>{refused}) << h.name << ": one warning";
        h.undo();
        EXPECT_EQ(cull(a), (std::vector<int>{0, 7})) << h.name;
    }
    a->checkDelete();
    b->checkDelete();
    delete dl;
    for (ztGeoState *gs : {refusals[1].gs, refusals[2].gs, refusals[3].gs, refusals[4].gs,
                           refusals[5].gs, refusals[6].gs, refusals[7].gs, good})
        ztDelete(gs);
}

namespace {

// What a channel's draw left in OpenGL for the clip texture.
struct Drawn {
    // The LOD values stay at -1 when there is no clip texture or it has no OpenGL handle yet.
    float minLOD = -1, maxLOD = -1;
    size_t calls = 0; // parameter calls made by then
    size_t lit = 0;   // pixels of the viewport that are not black
};
ztClipTexture *drawnTex = NULL;
// Nothing empties these lists, and the tests compare their sizes with their own number of frames,
// so each frame test needs to start in a process where they are empty.
std::vector<Drawn> drawn[2];
ztChannel *ringChans[2];

void drawAndRead(ztChannel *chan, void *)
{
    // This function takes the place of the channel's default draw, so it has to clear and draw
    // itself; the readings are taken after ztDraw() to see what the last ring left behind.
    ztClearChan(chan);
    ztDraw();
    Drawn d;
    // The count taken here marks the end of this channel's calls: entry d.calls - 1 is its last
    // ring, provided its cull and draw finish before the next channel culls.
    d.calls = calls.size();
    if (drawnTex != NULL && drawnTex->getGLHandle() > 0) {
        // The binding is saved and put back so that the reading leaves OpenGL as the draw left it.
        GLint was = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &was);
        glBindTexture(GL_TEXTURE_2D, (GLuint)drawnTex->getGLHandle());
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, &d.minLOD);
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, &d.maxLOD);
        glBindTexture(GL_TEXTURE_2D, (GLuint)was);
    }
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // One 32-bit word holds one RGBA pixel, so rows are multiples of four bytes and need no
    // padding under OpenGL's default pack alignment.
    std::vector<uint32_t> pixels((size_t)vp[2] * (size_t)vp[3]);
    glReadPixels(vp[0], vp[1], vp[2], vp[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The mask drops the alpha byte, which is the high one on a little-endian machine; opaque
    // black, 0xff000000, therefore counts as unlit.
    for (uint32_t p : pixels)
        d.lit += (p & 0xffffff) != 0;
    drawn[chan == ringChans[1]].push_back(d);
}

// Two channels side by side over the terrain node, which gets the state.
ztASD *ringScene(ztGeoState *gs)
{
    ztPipe *pipe = ztGetPipe(0);
    ztASD *asd = nodeOf(ringGrid());
    if (gs)
        ztASDGStates(asd, &gs, 1);
    ztASDEnableClipRings(asd);
    ztScene *scene = ztNewScene();
    ztAddChild((ztGroup *)scene, (ztNode *)asd);
    const ztVec3 eyes[2] = {ztVec3(10, 12, 20), ztVec3(40, 30, 12)};
    for (int i = 0; i < 2; i++) {
        // The channel is stored before its draw function can run, because drawAndRead() picks the
        // list to append to by comparing with ringChans[1].
        ringChans[i] = ztNewChan(pipe);
        ztChanScene(ringChans[i], scene);
        ztChanViewport(ringChans[i], 0.5f * (float)i, 0.5f * (float)(i + 1), 0, 1);
        ztChanFOV(ringChans[i], 70, -1);
        ztChanNearFar(ringChans[i], 0.5f, 2000);
        ztVec3 hpr(0, -90, 0);
        ztChanView(ringChans[i], &eyes[i], &hpr);
        ztChanTravFunc(ringChans[i], ZTTRAV_DRAW, drawAndRead);
    }
    return asd;
}

} // namespace

// Every frame, each ring geode of each channel has the parameters numpy
// computes from its ring's box as published during APP and the clip
// centre the multiprocess driver pushed; what OpenGL holds after each
// channel's draw is what its last ring applied.
TEST(ClipRingFrames, TwoChannelsFollowTheRingBoxesAndTheMovingCentre)
{
    startLibrary();
    ztClipTexture *ct = zttest::clipTexture();
    // This must be set before the first ztFrame(), or the early draws would not look at the
    // texture.
    drawnTex = ct;
    ztASD *asd = ringScene(ringState(ct));
    ztASDCalcVirtualClipTexParamsFunc(asd, recordingCalc);
    const int rings = ztGetASDNumClipRings(asd);
    ASSERT_EQ(rings, 4);
    ztMPClipTexture *mp = ztNewMPClipTexture();
    ztMPClipTextureClipTexture(mp, ct);
    ztAddMPClipTexture(ztGetPipe(0), mp);

    zttest::NotifyCapture cap(ZT_NFY_WARN);
    struct FrameSeen {
        std::vector<ztBox> boxes;
        int s, t;
        size_t firstCall, lastCall;
    };
    std::vector<FrameSeen> frames;
    for (int f = 1; f <= 10; f++) {
        ztSync();
        FrameSeen seen;
        const ztBox *boxes = asd->zt_getRingBoxes();
        // The boxes are copied before ztFrame(), because the evaluation during the frame rewrites
        // the node's array while the culls use what APP published from it.
        seen.boxes.assign(boxes, boxes + rings);
        // The centre moves from (13, 46) in frame 1 to (58, 10) in frame 10, so it differs in each
        // frame and stays inside the 64-texel image.
        seen.s = 8 + 5 * f;
        seen.t = 50 - 4 * f;
        ztMPClipTextureCenter(mp, seen.s, seen.t, 0);
        seen.firstCall = calls.size();
        ztFrame();
        // Entries from firstCall up to but not including lastCall belong to this frame, which
        // needs both culls to be finished when ztFrame() returns.
        seen.lastCall = calls.size();
        frames.push_back(seen);
    }
    EXPECT_NO_GL_ERROR("the frames");
    EXPECT_EQ(cap.linesWith({"clip ring", "clip-ring"}, ZT_NFY_WARN), std::vector<std::string>{});

    // Each channel's group holds one geode per ring, each with its record.
    ztGroup *group = asd->zt_getGroup();
    ASSERT_EQ(group->nb_getNumChildren(), 2);
    for (int c = 0; c < 2; c++) {
        ztGroup *chanGroup = (ztGroup *)group->nb_getChild(c);
        ASSERT_EQ(chanGroup->nb_getNumChildren(), rings);
        for (int r = 0; r < rings; r++) {
            ztNode *geode = chanGroup->nb_getChild(r);
            auto *rec = (_ztASDClipRingUserData *)geode->getUserData();
            ASSERT_NE(rec, nullptr) << "channel " << c << " ring " << r;
            EXPECT_EQ(rec->ring, r) << "channel " << c;
            EXPECT_EQ(geode->nb_getTravData(ZTTRAV_CULL), rec);
            EXPECT_EQ(geode->nb_getTravMode(ZTTRAV_CULL, ZTN_CULL_SORT), 1);
        }
    }

    // On this platform the first apply makes the clip texture a mipmap
    // pyramid of its clip size: the levels come from the size it has now.
    int width = 0;
    ct->getVirtualSize(&width, NULL, NULL);
    // For a width of 16 this is 4 + 1 = 5 levels. Adding 0.5 before the floor rounds to the
    // nearest whole number, so a logarithm slightly under 4 does not lose a level.
    const double levels = std::floor(std::log2((double)width) + 0.5) + 1;
    EXPECT_EQ(width, 16);

    // The geodes are built in the fourth frame's compute stage, after its
    // APP: from the fifth frame on both channels cull rings with a box.
    std::vector<std::string> lines;
    std::vector<std::pair<size_t, std::string>> where;
    ASSERT_EQ(frames[3].lastCall, frames[3].firstCall) << "frame 4: nothing published yet";
    for (size_t f = 4; f < frames.size(); f++) {
        const FrameSeen &fs = frames[f];
        // With four rings and two channels this is 8 calls. It is asserted because the ring index
        // below is only right when each channel calls once per ring, in ring order.
        ASSERT_EQ(fs.lastCall - fs.firstCall, (size_t)(2 * rings)) << "frame " << f + 1;
        for (size_t k = fs.firstCall; k < fs.lastCall; k++) {
            // Calls 0 to 3 are the first channel's rings and 4 to 7 the second's, so call 6 is
            // ring 2.
            const int ring = (int)(k - fs.firstCall) % rings;
            const ztBox &b = fs.boxes[(size_t)ring];
            const Call &c = calls[k];
            const ztVirtualClipTexLimits &l = c.limits;
            // The oracle gets the box, planes and centre instead of the radius the callback
            // computed, so the radius is checked too. The limits come from the recorded call and
            // are not checked independently.
            lines.push_back(join({levels, (double)ct->getClipSize(),
                                  (double)ct->getInvalidBorder(), ct->getMinDTRLOD(),
                                  (double)l.lodOffset[0], (double)l.lodOffset[1],
                                  (double)l.numEffectiveLevels[0], (double)l.numEffectiveLevels[1],
                                  l.minLOD[0], l.minLOD[1], l.maxLOD[0], l.maxLOD[1], kS[0], kS[1],
                                  kS[2], kS[3], kT[0], kT[1], kT[2], kT[3], b.min[0], b.min[1],
                                  b.min[2], b.max[0], b.max[1], b.max[2], (double)fs.s,
                                  (double)fs.t, 0.0},
                                 "R"));
            where.emplace_back(k, "frame " + std::to_string(f + 1) + " call " +
                                      std::to_string(k - fs.firstCall));
        }
    }
    const std::vector<std::vector<double>> expected = ask(lines);
    ASSERT_EQ(expected.size(), lines.size());
    std::set<float> radii;
    for (size_t i = 0; i < lines.size(); i++) {
        const Call &c = calls[where[i].first];
        ASSERT_EQ(expected[i].size(), 5u) << where[i].second;
        EXPECT_NEAR(c.outer, expected[i][0], 1e-5 * expected[i][0]) << where[i].second;
        EXPECT_EQ(c.offset, (int)expected[i][1]) << where[i].second;
        EXPECT_EQ(c.effective, (int)expected[i][2]) << where[i].second;
        EXPECT_FLOAT_EQ(c.minLOD, (float)expected[i][3]) << where[i].second;
        EXPECT_FLOAT_EQ(c.maxLOD, (float)expected[i][4]) << where[i].second;
        radii.insert(c.outer);
    }
    // Both channels read the node's one array of ring boxes, as the last
    // evaluation left it: rings and frames measure apart.
    EXPECT_EQ(radii.size(), lines.size() / 2);

    // After each channel's draw OpenGL holds the LOD range its last ring
    // applied.
    for (int c = 0; c < 2; c++) {
        ASSERT_EQ(drawn[c].size(), frames.size()) << "channel " << c;
        for (size_t f = 4; f < frames.size(); f++) {
            const Drawn &d = drawn[c][f];
            // Without this check a count of zero would wrap around in the subtraction below and
            // index far outside the list.
            ASSERT_GT(d.calls, 0u);
            const Call &last = calls[d.calls - 1];
            EXPECT_EQ(d.minLOD, last.minLOD) << "channel " << c << " frame " << f + 1;
            EXPECT_EQ(d.maxLOD, last.maxLOD) << "channel " << c << " frame " << f + 1;
        }
    }
}

// Rings switched on for a terrain without a clip texture: one warning for
// the node, ring geodes without callbacks, and the terrain drawn.
TEST(ClipRingFrames, WithoutAClipTextureWarnsOnceAndDraws)
{
    startLibrary();
    ztASD *asd = ringScene(NULL);
    // The capture opens after the scene is built, so the exact comparison below covers what the
    // frames report: one line, although there are two channels with several rings each.
    zttest::NotifyCapture cap(ZT_NFY_WARN);
    for (int f = 1; f <= 6; f++)
        ztFrame();
    EXPECT_NO_GL_ERROR("the frames");
    EXPECT_EQ(cap.lines(),
              std::vector<std::string>{
                  "2/1 ztASD::assignTree() The terrain's first geometry state has no clip texture "
                  "with levels and object-linear S and T generation; its rings are drawn without "
                  "clip-ring parameters."});
    ztGroup *group = asd->zt_getGroup();
    ASSERT_EQ(group->nb_getNumChildren(), 2);
    int gsets = 0;
    for (int c = 0; c < 2; c++) {
        ztGroup *chanGroup = (ztGroup *)group->nb_getChild(c);
        ASSERT_EQ(chanGroup->nb_getNumChildren(), ztGetASDNumClipRings(asd));
        for (int r = 0; r < chanGroup->nb_getNumChildren(); r++) {
            ztGeode *geode = (ztGeode *)chanGroup->nb_getChild(r);
            EXPECT_EQ(geode->getUserData(), nullptr);
            EXPECT_EQ(geode->nb_getTravData(ZTTRAV_CULL), nullptr);
            gsets += geode->nb_getNumGSets();
        }
    }
    EXPECT_GT(gsets, 0);
    for (int c = 0; c < 2; c++) {
        ASSERT_EQ(drawn[c].size(), 6u);
        // Only the last frame is judged, since the ring geodes do not exist yet in the first ones.
        EXPECT_GT(drawn[c].back().lit, 1000u) << "channel " << c << " shows the terrain";
    }
}
