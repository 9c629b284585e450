// Frusta: shape, the culling tests against a sampling oracle that knows
// the frustum only by its window (x within the window scaled by the
// distance y, y between near and far), the edge refinement and masks of
// the sphere test, and the near recommendation.
#include <qv.h>

#include "qv/math/volumes.h"
#include "qv/runtime/printed.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace zttest;

namespace {

// Half the width of a 45 degree window at distance 1, about 0.41421. At distance y the default
// frustum's side planes stand at x = ±kH * y, so at 50 they are at about ±20.71.
const float kH = std::tan(22.5f * 3.1415927f / 180);

class Frustum : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvInit();
        f = new ztFrustum;
    }
    void TearDown() override
    {
        f->checkDelete();
        // _ztCull2 is a global that some tests switch off. Restoring it here rather than in the
        // tests also covers a body that a failed ASSERT leaves early.
        _ztCull2 = 1;
    }
    ztFrustum *f = nullptr;
};

// The tolerance is absolute. Floats near 414 are about 3e-5 apart and near 1000 about 6e-5, so for
// far corners 1e-5 amounts to asking for the same float.
void expectVec(const ztVec3 &v, float x, float y, float z, const char *what)
{
    EXPECT_NEAR(v[0], x, 1e-5) << what;
    EXPECT_NEAR(v[1], y, 1e-5) << what;
    EXPECT_NEAR(v[2], z, 1e-5) << what;
}

TEST_F(Frustum, NewFrustumAndItsCorners)
{
    EXPECT_STREQ(ztFrustum::getClassType()->getName(), "ztFrustum");
    EXPECT_TRUE(f->isOfType(ztPolytope::getClassType()));
    EXPECT_EQ(f->getFrustType(), ZTFRUST_SYMMETRIC);
    EXPECT_EQ(f->getNumFacets(), 6);
    float n, fa, h, v;
    f->getNearFar(&n, &fa);
    f->getFOV(&h, &v);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(fa, 1000);
    EXPECT_NEAR(h, 45, 1e-4);
    EXPECT_NEAR(v, 45, 1e-4);
    EXPECT_EQ(f->getAspect(), 1);
    ztVec3 ll, lr, ul, ur;
    f->getNear(ll, lr, ul, ur);
    expectVec(ll, -kH, 1, -kH, "near lower left");
    expectVec(lr, kH, 1, -kH, "near lower right");
    expectVec(ul, -kH, 1, kH, "near upper left");
    expectVec(ur, kH, 1, kH, "near upper right");
    f->getFar(ll, lr, ul, ur);
    expectVec(ul, -1000 * kH, 1000, 1000 * kH, "far upper left");
    // Starting from 9s shows that getEye() writes the point itself. Zeros that were there
    // beforehand would prove nothing.
    ztVec3 eye(9, 9, 9);
    EXPECT_EQ(f->getEye(eye), 1);
    expectVec(eye, 0, 0, 0, "eye");
}

// One frustum is carried through all the steps, so each call starts from the window, type and
// distances that the previous one left.
TEST_F(Frustum, ShapeChanges)
{
    ztVec3 ll, lr, ul, ur;
    f->makePersp(-1, 1, -1, 1);
    EXPECT_EQ(f->getFrustType(), ZTFRUST_SYMMETRIC);
    float h, v;
    f->getFOV(&h, &v);
    // The edges are given at the near distance, here 1, so a half width of 1 is a half angle of
    // atan(1) = 45 degrees.
    EXPECT_NEAR(h, 90, 1e-4);
    f->makePersp(-1, 2, -1, 1);
    EXPECT_EQ(f->getFrustType(), ZTFRUST_OFFCENTRE);
    f->makeOrtho(-1, 2, -1, 1);
    EXPECT_EQ(f->getFrustType(), ZTFRUST_ORTHO);
    f->getFOV(&h, &v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
    ztVec3 eye(9, 9, 9);
    // An orthographic frustum has no eye: the answer is 0, yet the point is still overwritten with
    // zeros.
    EXPECT_EQ(f->getEye(eye), 0);
    expectVec(eye, 0, 0, 0, "ortho eye");
    // Orthographic: the window stays as the near distance moves.
    f->setNearFar(2, 1000);
    f->getNear(ll, lr, ul, ur);
    expectVec(ll, -1, 2, -1, "ortho near corner");
    // The same edges made perspective again are recomputed.
    f->makePersp(-1, 2, -1, 1);
    EXPECT_EQ(f->getFrustType(), ZTFRUST_OFFCENTRE);
    f->getFOV(&h, &v);
    // The orthographic shape had reported an angle of 0, so a value above 0 shows that the angle
    // was worked out again.
    EXPECT_GT(h, 0);
    f->getFar(ll, lr, ul, ur);
    // The window belongs to near distance 2, so at 1000 it is 500 times larger: the right edge 2
    // becomes 1000 and the bottom edge -1 becomes -500.
    expectVec(lr, 1000, 1000, -500, "far corner after ortho");

    // Perspective: moving the near distance scales the window.
    f->makeSimple(45);
    f->setNearFar(2, 1000);
    f->getNear(ll, lr, ul, ur);
    expectVec(ur, 2 * kH, 2, 2 * kH, "near corner at near 2");
    f->getFOV(&h, &v);
    EXPECT_NEAR(h, 45, 1e-4);
}

TEST_F(Frustum, AspectModesAndRefusals)
{
    ztVec3 ll, lr, ul, ur;
    // The aspect is width over height. Setting the width keeps the height and doubles the width
    // for aspect 2, setting the height keeps the width and halves the height, and the last mode
    // records the ratio but leaves the window square.
    struct Case {
        int mode;
        float aspect, halfWidth, halfHeight;
    } cases[] = {
        {ZTFRUST_ASPECT_SETS_WIDTH, 2, 2 * kH, kH},
        {ZTFRUST_ASPECT_SETS_HEIGHT, 2, kH, kH / 2},
        {ZTFRUST_ASPECT_NONE, 2, kH, kH},
    };
    for (const Case &k : cases) {
        // Back to a square window, so that one mode's result doesn't feed into the next case.
        f->makeSimple(45);
        f->setAspect(k.mode, k.aspect);
        EXPECT_EQ(f->getAspect(), k.aspect);
        f->getNear(ll, lr, ul, ur);
        expectVec(ur, k.halfWidth, 1, k.halfHeight, "after setAspect");
    }

    f->makeSimple(45);
    NotifyCapture capture;
    f->setAspect(ZTFRUST_ASPECT_SETS_WIDTH, 0);
    EXPECT_TRUE(capture.has("ztFrust::setAspect() Bad width to height ratio 0"));
    // The 2 comes from the last case of the table. It outlives makeSimple(), and the refused 0
    // doesn't replace it.
    EXPECT_EQ(f->getAspect(), 2);
    // A perspective frustum refuses a near distance of 0 or less and a far
    // one not beyond it, and stays as it was.
    for (auto nf : {std::make_pair(0.0f, 10.0f), std::make_pair(-1.0f, 10.0f),
                    std::make_pair(5.0f, 5.0f), std::make_pair(5.0f, 2.0f)}) {
        // Cleared for each pair, so that the message found below must come from this call and not
        // from an earlier refusal.
        capture.clear();
        f->setNearFar(nf.first, nf.second);
        EXPECT_TRUE(capture.contains("ztFrustum::setNearFar() Bad near/far distances"))
            << nf.first << ", " << nf.second;
        float n, fa;
        f->getNearFar(&n, &fa);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(fa, 1000);
        f->getNear(ll, lr, ul, ur);
        expectVec(ur, kH, 1, kH, "after a refused setNearFar");
    }
    // An orthographic frustum may start behind the eye.
    f->makeOrtho(-1, 1, -1, 1);
    capture.clear();
    f->setNearFar(-5, 5);
    EXPECT_TRUE(capture.messages().empty());
}

// The oracle: inside the frustum by its window alone.
struct Window {
    int type;
    // The four edges are measured at distance n when the window is perspective, and hold at every
    // distance when it is orthographic.
    float l, r, b, t, n, f;
    // Scales the window to the point's distance and compares, with the boundary counted as inside.
    // With n = 2, r = 2 and y = 30 the scale is 15, so the right edge stands at x = 30. A
    // perspective window needs n above 0, since y is divided by it.
    bool inside(const ztVec3 &p) const
    {
        float y = p[1];
        if (y < n || y > f)
            return false;
        float s = type == ZTFRUST_ORTHO ? 1 : y / n;
        return p[0] >= l * s && p[0] <= r * s && p[2] >= b * s && p[2] <= t * s;
    }
};

// Random points and shapes from a fixed seed, so a failing trial can be repeated with the same
// build. Several draws stand as arguments of one call, whose order C++ leaves open, so another
// compiler may produce other shapes.
class Sampler {
public:
    explicit Sampler(unsigned seed) : rng_(seed) {}
    float uni(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    // Draws from the cube around the unit ball until a point falls in the ball. That keeps the
    // points uniform, and about 52 percent of the draws are kept.
    ztVec3 inBall()
    {
        ztVec3 v;
        do
            v.set(uni(-1, 1), uni(-1, 1), uni(-1, 1));
        while (v.dot(v) > 1);
        return v;
    }
    ztVec3 unit()
    {
        // Very short vectors are drawn again, because normalizing them would divide by almost zero
        // and magnify rounding.
        ztVec3 v = inBall();
        while (v.dot(v) < 1e-3f)
            v = inBall();
        v.normalize();
        return v;
    }
    // A point near a random corner, edge or face of the window volume.
    ztVec3 near(const Window &w)
    {
        // Three draws in ten lie exactly on the near or far distance, and below four in ten lie on
        // a side for x and for z. This crowds the points onto faces, edges and corners, where the
        // tests are hardest.
        float y = uni(0, 1) < 0.3f ? (uni(0, 1) < 0.5f ? w.n : w.f) : uni(w.n, w.f);
        float s = w.type == ZTFRUST_ORTHO ? 1 : y / w.n;
        float x = uni(0, 1) < 0.4f ? (uni(0, 1) < 0.5f ? w.l : w.r) * s : uni(w.l, w.r) * s;
        float z = uni(0, 1) < 0.4f ? (uni(0, 1) < 0.5f ? w.b : w.t) * s : uni(w.b, w.t) * s;
        // The scatter grows with distance as the window does: 1 up to y = 5, then a fifth of y, so
        // 4 at y = 20.
        float scale = std::max(1.0f, y * 0.2f);
        return ztVec3(x, y, z) + inBall() * scale;
    }
    std::mt19937 rng_;
};

// The checks run one way only. An answer of 0 must have no sample in the window and an answer with
// the inside bit must have all of them there. Anything between claims nothing, so a test that is
// merely cautious passes.
TEST_F(Frustum, CullingAnswersAgreeWithTheWindow)
{
    const int kTrials = 600, kSamples = 200;
    Window windows[] = {
        {ZTFRUST_SYMMETRIC, -1, 1, -1, 1, 1, 20},
        {ZTFRUST_OFFCENTRE, -0.5f, 2, -1, 0.3f, 2, 30},
        {ZTFRUST_ORTHO, -3, 4, -2, 2, 1, 15},
    };
    // The first index is cull2 * 2 plus 1 for orthographic windows, the second is the sphere's
    // answer. Row 2 therefore gathers both perspective windows with the edge refinement on.
    int counts[4][8] = {};
    for (int cull2 = 0; cull2 < 2; cull2++)
        for (const Window &w : windows) {
            _ztCull2 = cull2;
            // The distances go first because makePersp() takes its edges at the current near
            // distance. Moving the near distance afterwards would scale the window away from w.
            f->setNearFar(w.n, w.f);
            if (w.type == ZTFRUST_ORTHO)
                f->makeOrtho(w.l, w.r, w.b, w.t);
            else
                f->makePersp(w.l, w.r, w.b, w.t);
            // The same seed serves both settings of _ztCull2. No draw depends on an answer, so
            // both passes see the same volumes.
            Sampler rng(3 + w.type);
            for (int trial = 0; trial < kTrials; trial++) {
                ztVec3 c = rng.near(w);
                float size = rng.uni(0.05f, 2);
                ztSphere s = sphere(c[0], c[1], c[2], size);
                // The random point is the box's minimum corner, not its centre, so the box reaches
                // from there towards larger coordinates.
                ztBox b = box(c[0], c[1], c[2], c[0] + size, c[1] + rng.uni(0.05f, 2), c[2] + size);
                ztCylinder cyl = cylinder(c, size * 0.5f, rng.unit(), rng.uni(0.05f, 2));
                struct Answer {
                    const char *what;
                    int code;
                    // Draws one random point of the volume. The lambdas hold references to this
                    // trial's locals, so they must not outlive the trial.
                    std::function<ztVec3()> sample;
                } answers[] = {
                    {"point", f->contains(c) ? 7 : 0, [&] { return c; }},
                    {"sphere", f->contains(&s), [&] { return s.center + rng.inBall() * s.radius; }},
                    {"masked sphere", f->qv_contains(&s, 0) & 0xffffff,
                     [&] { return s.center + rng.inBall() * s.radius; }},
                    {"box", f->contains(&b),
                     [&] {
                         return ztVec3(rng.uni(b.min[0], b.max[0]), rng.uni(b.min[1], b.max[1]),
                                       rng.uni(b.min[2], b.max[2]));
                     }},
                };
                int cylCode = f->contains(&cyl);
                for (const Answer &a : answers) {
                    int shared = 0;
                    for (int i = 0; i < kSamples; i++)
                        shared += w.inside(a.sample());
                    if (a.code == 0) {
                        EXPECT_EQ(shared, 0) << a.what << " answered outside, trial " << trial;
                    }
                    if (a.code & ZTVOL_INSIDE) {
                        EXPECT_EQ(shared, kSamples) << a.what << " answered inside, trial " << trial;
                    }
                }
                // Cylinders: the answer against points of the cylinder.
                ztVec3 u, v, helper = std::fabs(cyl.axis[0]) < 0.9f ? ztVec3(1, 0, 0) : ztVec3(0, 1, 0);
                // Builds two directions across the axis. The helper is the x axis unless the
                // cylinder runs nearly along it, so the cross product stays well away from zero
                // length.
                u.cross(cyl.axis, helper);
                u.normalize();
                // No normalizing is needed here: the axis and u are unit vectors at right angles,
                // so their cross product has length 1 already.
                v.cross(cyl.axis, u);
                int shared = 0;
                for (int i = 0; i < kSamples; i++) {
                    // The square root spreads the points evenly over the disc. A draw of 0.25
                    // gives half the radius, and the disc within it holds a quarter of the area.
                    // Without it the points would crowd around the axis.
                    float a = rng.uni(0, 6.2831853f), rr = cyl.radius * std::sqrt(rng.uni(0, 1));
                    shared += w.inside(cyl.center + cyl.axis * rng.uni(-cyl.halfLength, cyl.halfLength) +
                                       u * (rr * std::cos(a)) + v * (rr * std::sin(a)));
                }
                if (cylCode == 0) {
                    EXPECT_EQ(shared, 0) << "cylinder answered outside, trial " << trial;
                }
                if (cylCode & ZTVOL_INSIDE) {
                    EXPECT_EQ(shared, kSamples) << "cylinder answered inside, trial " << trial;
                }
                counts[cull2 * 2 + (w.type == ZTFRUST_ORTHO)][f->contains(&s)]++;
            }
        }
    // Every answer of the sphere test turned up, the edge refinement's 0
    // among spheres whose centre lies outside two facets.
    for (int code : {0, 1, 3, 7})
        EXPECT_GT(counts[2][code], 0) << "perspective sphere answer " << code;
}

TEST_F(Frustum, SphereTestRefinesNearEdges)
{
    // Beyond the edge between the left and the top facets by more than
    // the radius, yet within the radius of each facet's plane.
    ztPlane left, top;
    f->getFacet(ZTFRUST_LEFT, &left);
    f->getFacet(ZTFRUST_TOP, &top);
    // A point on the left-top edge at distance 50, and a direction straight away from that edge.
    // Facet normals point out of the frustum, so their sum does too.
    ztVec3 edge(-50 * kH, 50, 50 * kH), out = left.normal + top.normal;
    out.normalize();
    ztSphere s;
    s.center = edge + out * 1.2f;
    s.radius = 1;
    // The premises of the test. A centre 1.2 out along the sum of the normals is only about 0.91
    // from each plane, less than the radius 1, though it is 1.2 from the edge. Neither plane alone
    // can reject the sphere.
    ASSERT_LE(left.normal.dot(s.center) - left.offset, 1);
    ASSERT_LE(top.normal.dot(s.center) - top.offset, 1);
    EXPECT_EQ(f->contains(&s), 0);
    EXPECT_EQ(f->qv_contains(&s, 0), 0);
    // With the refinement off, a centre outside two facets gives the cautious answer 1 instead of
    // 0.
    _ztCull2 = 0;
    EXPECT_EQ(f->contains(&s), 1);
    EXPECT_EQ(f->qv_contains(&s, 0) & 0xffffff, 1);
    _ztCull2 = 1;
    // Reaching across the edge: possibly (or certainly) in.
    s.center = edge + out * 0.5f;
    // The centre is 0.5 beyond the edge and the radius is 1, so the sphere reaches in and an
    // answer of 0 would cull something visible.
    EXPECT_NE(f->contains(&s), 0);

    // In the second case the centre lies on the near plane, so one facet is crossed and the answer
    // is 3. In the third the centre is 1.1 beyond the far plane, more than the radius. A negative
    // radius stands for an empty sphere and gives 0 even in the middle of the frustum.
    struct Case {
        const char *what;
        ztSphere s;
        int code;
    } cases[] = {
        {"wholly inside", sphere(0, 500, 0, 10), 7},
        {"crossing only the near plane", sphere(0, 1, 0, 0.1f), 3},
        {"just beyond the far plane", sphere(0, 1001.1f, 0, 1), 0},
        {"empty", sphere(0, 500, 0, -1), 0},
    };
    for (const Case &k : cases)
        EXPECT_EQ(f->contains(&k.s), k.code) << k.what;
}

TEST_F(Frustum, MaskedTestsSkipTheFacetsTheyAreTold)
{
    // One bit for each of the six facets. A set bit in the mask argument means that the facet is
    // not tested.
    const unsigned all = 63;
    ztSphere inside = sphere(0, 500, 0, 10);
    // The low 24 bits hold the answer and the top byte the facets that need no further test, so
    // the whole value is 0x3f000007.
    EXPECT_EQ(f->qv_contains(&inside, all), (int)(all << 24) | 7);
    // Inside every facet: all six bits come back.
    EXPECT_EQ(f->qv_contains(&inside, 0), (int)(all << 24) | 7);
    // Beyond the far plane only: outside, unless the far facet is skipped.
    ztSphere beyond = sphere(0, 1100, 0, 1);
    EXPECT_EQ(f->qv_contains(&beyond, 0), 0);
    unsigned farBit = 1u << ZTFRUST_FAR;
    // The skipped facet counts as passed and its bit comes back set, though the sphere is really
    // beyond it. The caller answers for the bits it passes in.
    EXPECT_EQ(f->qv_contains(&beyond, farBit), (int)(all << 24) | 7);
    // Crossing the near plane: its bit stays clear, the others are set.
    ztSphere nearS = sphere(0, 1, 0, 0.1f);
    int code = f->qv_contains(&nearS, 0);
    EXPECT_EQ(code & 0xffffff, 3);
    // The clear bit tells a caller that whatever lies within this sphere must still be tested
    // against the near plane.
    EXPECT_EQ((unsigned)code >> 24, all & ~(1u << ZTFRUST_NEAR));
    // The masked box test.
    ztBox far = box(-1, 1100, -1, 1, 1101, 1);
    EXPECT_EQ(f->qv_contains(&far, 0), 0);
    // The box test is compared as a whole value: unlike the sphere test, it returns no facet bits
    // in the top byte.
    EXPECT_EQ(f->qv_contains(&far, farBit), 7);
    ztBox across = box(-0.1f, 0.5f, -0.1f, 0.1f, 5, 0.1f);
    // The box runs from 0.5 to 5 in y and crosses the near plane at 1. At y = 0.5 the sides are
    // still about 0.21 out, beyond its 0.1, so the near facet is the only one in its way.
    EXPECT_EQ(f->qv_contains(&across, 0), 1);
    EXPECT_EQ(f->qv_contains(&across, 1u << ZTFRUST_NEAR), 7);
    ztBox empty = emptyBox();
    EXPECT_EQ(f->qv_contains(&empty, 0), 0);
    EXPECT_EQ(f->qv_contains(&empty, all), 0); // no facet tested: still empty
}

// The sphere test as a pass over the facets, one at a time, in the words
// of its definition: the answers of the inlined test must be these, bit
// for bit, whatever the sphere, the frustum and the mask.
int sphereByFacets(const ztFrustum *f, const ztSphere &s, unsigned mask, bool masked)
{
    // Indexed by the set of facets that have the centre outside. An entry is the index in corner[]
    // of a point on the edge those facets share, or -1 where there is no edge to refine against.
    static const signed char edgeStart[49] = {
        -1, -1, -1, -1, -1, 0,  1,  -1, -1, 4,  5,  -1, -1, -1, -1, -1, -1,
        0,  1,  -1, 0,  -1, -1, -1, 4,  -1, -1, -1, -1, -1, -1, -1, -1, 3,
        2,  -1, 3,  -1, -1, -1, 7,  -1, -1, -1, -1, -1, -1, -1, -1,
    };
    const ztPlane *facets = f->qv_getFacets();
    const float r = s.radius;
    // Touched facets have a plane that cuts the sphere, and listed ones also have the centre on
    // their outer side. With radius 1, a distance of 0.9 sets both, -0.5 sets touched only and -3
    // sets neither.
    unsigned touched = 0, listed = 0;
    for (int i = 0; i < 6; i++) {
        if (masked && (mask & (1u << i)))
            continue;
        float e = facets[i].normal.dot(s.center) - facets[i].offset;
        // Being wholly beyond one facet settles it. A distance of NaN fails this comparison and
        // the next, so such a facet counts as not touched.
        if (e > r)
            return 0;
        if (e > -r) {
            touched |= 1u << i;
            if (e > 0)
                listed |= 1u << i;
        }
    }
    // This has to stand apart from the loop: with all facets masked, or the centre deep inside,
    // nothing above rejects an empty sphere. A radius of -0.0 is not below zero and passes on as a
    // point.
    if (r < 0)
        return 0;
    int code = 7;
    if (touched) {
        code = 3;
        if (__builtin_popcount(listed) >= 2) {
            int k = listed < 49 ? edgeStart[listed] : -1;
            // Without a usable edge the answer falls back to 1. The bound of 49 keeps larger sets
            // from reading past the table.
            if (__builtin_popcount(listed) > 3 || !_ztCull2 || k < 0) {
                code = 1;
            } else {
                ztVec3 corner[8];
                // getNear() and getFar() hand out lower left, lower right, upper left, upper
                // right, while corner[] runs around the window. Hence the swapped 3 and 2, which
                // the table's indices rely on.
                f->getNear(corner[0], corner[1], corner[3], corner[2]);
                f->getFar(corner[4], corner[5], corner[7], corner[6]);
                // The two lowest facets of the set. Clearing the lowest bit exposes the next: for
                // 10, bits 1 and 3, it leaves 8. A third listed facet plays no part in the sum.
                int first = __builtin_ctz(listed), second = __builtin_ctz(listed & (listed - 1));
                ztVec3 g = facets[first].normal + facets[second].normal;
                // The plane through the edge across g has the whole frustum behind it. B is the
                // centre's distance from that plane times the length of g, and V is that length
                // squared, which avoids a square root.
                float B = g.dot(s.center - corner[k]), V = g.dot(g);
                // For the left-top edge V is about 2.29. With radius 1, a centre 0.5 out gives B =
                // 0.76 and answers 3; 0.8 out gives 1.21 and answers 1; 1.2 out gives 1.82, whose
                // square 3.3 exceeds V, so 0. A NaN fails all the comparisons and ends at 1.
                if (B < 0 || r * V > 2 * B)
                    code = 3;
                else if (V * r * r <= B * B)
                    return 0;
                else
                    code = 1;
            }
        }
    }
    if (masked)
        code |= (int)(((mask | ~touched) & 0x3fu) << ZTFRUST_MASK_SHIFT);
    return code;
}

TEST_F(Frustum, SphereTestAnswersAsAPassOverTheFacets)
{
    const float inf = INFINITY, nan = NAN;
    ztMatrix turn;
    turn.makeRot(30, 1, 2, 3);
    turn.postTrans(turn, 5, -7, 2);
    struct Shape {
        const char *what;
        // Shapes a fresh default frustum in place.
        std::function<void(ztFrustum *)> make;
        bool moved = false; // its spheres are moved as it was
    } shapes[] = {
        {"default", [](ztFrustum *) {}},
        {"off-centre", [](ztFrustum *g) { g->setNearFar(2, 60); g->makePersp(-0.5f, 2, -1, 0.3f); }},
        {"orthographic", [](ztFrustum *g) { g->setNearFar(1, 15); g->makeOrtho(-3, 4, -2, 2); }},
        {"moved to the world", [&turn](ztFrustum *g) {
             ztFrustum *src = new ztFrustum;
             src->setNearFar(0.5f, 80);
             // The result is worked out into g here, so the source can be released straight
             // afterwards.
             g->orthoXform(src, turn);
             src->checkDelete();
         }, true},
        {"a facet set apart", [](ztFrustum *g) {
             ztPlane tilted;
             tilted.normal.set(0.1f, 0.9f, 0.3f);
             tilted.normal.normalize();
             tilted.offset = 40;
             g->setFacet(ZTFRUST_FAR, &tilted);
         }},
        {"a facet of NaN", [nan](ztFrustum *g) {
             ztPlane broken;
             // The distance to this facet is NaN for any centre, so all comparisons with it are
             // false. A rewritten comparison such as !(e <= r) would answer differently and show
             // up here.
             broken.normal.set(nan, 0, 1);
             broken.offset = 3;
             g->setFacet(ZTFRUST_TOP, &broken);
         }},
    };
    std::mt19937 rng(42);
    auto uni = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    // All mismatches are counted but only the first ten are printed, since one wrong comparison
    // could fail in millions of places.
    int mismatches = 0;
    for (const Shape &shape : shapes) {
        ztFrustum *g = new ztFrustum;
        shape.make(g);
        const ztPlane *facets = g->qv_getFacets();
        ztVec3 corner[8];
        g->getNear(corner[0], corner[1], corner[3], corner[2]);
        g->getFar(corner[4], corner[5], corner[7], corner[6]);
        std::vector<ztSphere> spheres;
        for (int k = 0; k < 1500; k++) {
            // Around the frustum, many near its corners.
            ztVec3 c = k % 3 == 0 ? corner[k % 8] + ztVec3(uni(-2, 2), uni(-2, 2), uni(-2, 2))
                                  : ztVec3(uni(-60, 60), uni(-20, 100), uni(-60, 60));
            if (shape.moved)
                c.xformPt(c, turn);
            // Half of the radii stay below 3, to give spheres that cross few facets, and the other
            // half go up to 40, to cross several at once.
            spheres.push_back(sphere(c[0], c[1], c[2], uni(0, 1) < 0.5f ? uni(0, 3) : uni(0, 40)));
            // Radii exactly at a facet's distance, either side, and a hair
            // beyond: every comparison meets its boundary.
            float e = facets[k % 6].normal.dot(c) - facets[k % 6].offset;
            // With e = 2, radius 2 makes e > r just false, so the sphere touches and is not
            // rejected. With e = -3, radius 3 makes e > -r just false, so the facet is wholly
            // clear. Some of these radii are negative and add empty spheres.
            for (float r : {e, -e, std::nextafter(e, inf), std::nextafter(-e, -inf), std::fabs(e)})
                spheres.push_back(sphere(c[0], c[1], c[2], r));
        }
        for (int k = 0; k < 8; k++)
            for (float r : {0.0f, -0.0f, -1.0f, 1e-30f, 1e30f, inf, -inf, nan})
                spheres.push_back(sphere(corner[k][0], corner[k][1], corner[k][2], r));
        // Infinities breed NaN when subtracted, and the square of 3e38 overflows. The answers must
        // agree even there.
        for (float v : {nan, inf, -inf, 3e38f, -3e38f})
            for (int axis = 0; axis < 3; axis++) {
                ztVec3 c(0, 20, 0);
                c[axis] = v;
                spheres.push_back(sphere(c[0], c[1], c[2], 5));
                spheres.push_back(sphere(c[0], c[1], c[2], inf));
            }
        for (int cull2 = 0; cull2 < 2; cull2++) {
            _ztCull2 = cull2;
            for (size_t k = 0; k < spheres.size(); k++) {
                const ztSphere &s = spheres[k];
                // The reference reads _ztCull2 as well, so it has to be asked again under each
                // setting and can't be worked out once per sphere.
                int want = sphereByFacets(g, s, 0, false);
                int got[2] = {g->contains(&s), ztFrustContainsSphere(g, &s)};
                for (int answer : got)
                    if (answer != want && ++mismatches <= 10)
                        ADD_FAILURE() << shape.what << ", sphere " << k << " (" << s.center[0]
                                      << ", " << s.center[1] << ", " << s.center[2] << " r "
                                      << s.radius << "), cull2 " << cull2 << ": " << answer
                                      << ", a pass over the facets answers " << want;
                // All 64 masks for each sphere: with 9094 spheres, six shapes and two settings
                // that makes about seven million comparisons, which is what the test's running
                // time goes on.
                for (unsigned mask = 0; mask < 64; mask++) {
                    int wantMasked = sphereByFacets(g, s, mask, true);
                    int gotMasked = g->qv_contains(&s, mask);
                    if (gotMasked != wantMasked && ++mismatches <= 10)
                        ADD_FAILURE() << shape.what << ", sphere " << k << ", mask " << mask
                                      << ", cull2 " << cull2 << ": " << gotMasked
                                      << ", a pass over the facets answers " << wantMasked;
                }
            }
        }
        g->checkDelete();
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(Frustum, RecommendNear)
{
    ztVec3 p, far4, unused;
    // The far lower left corner is what recommendNear() gives as the point when it finds the
    // volume outside, so it is kept for the comparisons below.
    f->getFar(far4, unused, unused, unused);
    // Spheres.
    ztSphere in = sphere(0, 50, 0, 2);
    EXPECT_EQ(f->recommendNear(&in, p, 1), 1);
    // The point is the centre moved back by the radius along the view direction: 50 - 2 = 48.
    expectVec(p, 0, 48, 0, "sphere inside");
    ztSphere beyond = sphere(0, 1200, 0, 2);
    EXPECT_EQ(f->recommendNear(&beyond, p, 1), 0);
    expectVec(p, far4[0], far4[1], far4[2], "sphere beyond far");
    ztSphere aroundEye = sphere(0, 0.5f, 0, 2);
    EXPECT_EQ(f->recommendNear(&aroundEye, p, 1), 1);
    // The eye is 0.5 from the centre and the radius is 2, so the eye itself is recommended, even
    // though it lies before the near plane.
    expectVec(p, 0, 0, 0, "eye inside the sphere");
    ztSphere aside = sphere(-100, 50, 0, 2);
    EXPECT_EQ(f->recommendNear(&aside, p, 0), 0);
    // Wholly outside the left facet but within the cone around the
    // frustum: refused with the side test (switch 0), kept without it.
    ztSphere pastLeft = sphere(-kH * 500 - 3, 500, 0, 1);
    // The centre is 3 beyond the left plane in x, about 2.8 at right angles to it, more than the
    // radius 1. The cone through the corners is about 293 wide at 500, so it still holds the
    // centre at about -210.
    EXPECT_EQ(f->recommendNear(&pastLeft, p, 0), 0);
    expectVec(p, far4[0], far4[1], far4[2], "outside the left facet, side test on");
    EXPECT_EQ(f->recommendNear(&pastLeft, p, 1), 1);
    expectVec(p, -kH * 500 - 3, 499, 0, "outside the left facet, side test off");
    // Beside a corner edge, reaching into the cone around the frustum: a
    // point on the cone's edge inside the sphere.
    ztSphere edge = sphere(-kH * 50 - 1.2f, 50, -kH * 50 - 1.2f, 2);
    int r = f->recommendNear(&edge, p, 1);
    EXPECT_EQ(r, 0);
    // The answer is 0, yet the point is set and must lie in the sphere: 4 is the radius squared,
    // and the factor leaves room for rounding.
    EXPECT_LE(edge.center.sqrDistance(p), 4 * 1.0001f);

    // Polygons, with texture coordinates following the chosen vertex.
    ztVec3 tri[3] = {ztVec3(0, 30, 0), ztVec3(1, 20, 0), ztVec3(0, 40, 1)};
    ztVec2 tc[3], out;
    tc[0].set(0, 0);
    tc[1].set(1, 0);
    tc[2].set(0, 1);
    EXPECT_EQ(f->recommendNear(3, tri, p, tc, out), 1);
    expectVec(p, 1, 20, 0, "nearest vertex");
    // Vertex 1 has the least y, and its texture coordinate (1, 0) must come along with it.
    EXPECT_EQ(out[0], 1);
    ztVec3 farTri[3] = {ztVec3(0, 1300, 0), ztVec3(1, 1200, 0), ztVec3(0, 1400, 1)};
    EXPECT_EQ(f->recommendNear(3, farTri, p, nullptr, out), 0);
    expectVec(p, far4[0], far4[1], far4[2], "polygon beyond far");
    // A polygon crossing the left plane is cut there.
    ztVec3 cut[3] = {ztVec3(-100, 10, 0), ztVec3(0, 50, 0), ztVec3(0, 60, 1)};
    EXPECT_EQ(f->recommendNear(3, cut, p, nullptr, out), 1);
    EXPECT_LE(p[0], 0);
    // The edge from the first vertex to the second meets the left plane near (-17.8, 42.9, 0). The
    // check asks only that the point lies on that plane, where x = -kH * y.
    EXPECT_NEAR(p[0], -kH * p[1], 1e-3);

    NotifyCapture capture;
    // Crossed edges straddling the left facet: not a convex polygon.
    ztVec3 bowtie[4] = {ztVec3(-20, 20, -1), ztVec3(20, 20, -1), ztVec3(-20, 20, 1),
                        ztVec3(20, 20, 1)};
    // At y = 20 the left plane is at about x = -8.3, and all four edges run between -20 and 20, so
    // each crosses it. A convex polygon can cross a plane at most twice.
    EXPECT_EQ(f->recommendNear(4, bowtie, p, nullptr, out), 0);
    EXPECT_TRUE(capture.has("ztFrustum::recommendNear(): vertices don't seem to be a convex polygon"));
    expectVec(p, 0, 0, 0, "non-convex polygon");

    f->makeOrtho(-1, 1, -1, 1);
    ztSphere side = sphere(-3, 50, 0, 2.5f);
    // Drops the polygon message, so that the next check sees only what the orthographic call
    // reports.
    capture.clear();
    EXPECT_EQ(f->recommendNear(&side, p, 1), 1);
    EXPECT_TRUE(capture.has(
        "ztFrustum::recommendNear() called on a non-perspective frustum-- result will be crude\n"));
}

TEST_F(Frustum, TransformCopyCompareAndPrint)
{
    ztMatrix m;
    // A quarter turn about z takes the view direction +Y to -X, and the translation then puts the
    // eye at (10, 0, 0).
    m.makeRot(90, 0, 0, 1);
    m.postTrans(m, 10, 0, 0);
    ztFrustum *world = new ztFrustum;
    world->orthoXform(f, m);
    // Looking down -X from (10, 0, 0) after the turn.
    ztVec3 ahead(10 - 50, 0, 0), behind(10 + 50, 0, 0), eye;
    EXPECT_EQ(world->contains(ahead), 1);
    EXPECT_EQ(world->contains(behind), 0);
    world->getEye(eye);
    expectVec(eye, 10, 0, 0, "moved eye");

    ztFrustum *copy = new ztFrustum;
    // The target first gets a different type and window, so the checks after the copy can't pass
    // on leftover values.
    copy->makeOrtho(-2, 2, -2, 2);
    EXPECT_EQ(copy->copy(world), 1);
    EXPECT_EQ(copy->getFrustType(), ZTFRUST_SYMMETRIC);
    EXPECT_EQ(copy->contains(ahead), 1);
    EXPECT_EQ(copy->contains(behind), 0);

    ztPolytope *ptope = new ztPolytope;
    f->getPtope(ptope);
    EXPECT_EQ(ptope->getNumFacets(), 6);
    EXPECT_EQ(ptope->contains(ztVec3(0, 500, 0)), 1);
    // The point is before the near plane at 1, which shows that the near facet came over with the
    // others.
    EXPECT_EQ(ptope->contains(ztVec3(0, 0.5f, 0)), 0);
    // A plain polytope is no frustum to copy from.
    NotifyCapture capture;
    EXPECT_EQ(copy->copy(ptope), 0);

    ztFrustum *nearer = new ztFrustum;
    nearer->setNearFar(0.5f, 1000);
    EXPECT_EQ(nearer->compare(f), -1);
    EXPECT_EQ(f->compare(nearer), 1);
    EXPECT_EQ(f->compare(f), 0);

    std::string text = printed([this](FILE *out) { f->print(0, 0, "# ", out); });
    char head[64];
    snprintf(head, sizeof head, "# ztFrustum: %p, frustType 0\n", (void *)f);
    // A reverse search limited to position 0 is a test for how the text starts.
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find("near clip plane 1, far clip plane 1000\nFOV fovh 45"), std::string::npos)
        << text;
    EXPECT_NE(text.find("corners[7] ("), std::string::npos);

    for (ztMemory *o : {(ztMemory *)world, (ztMemory *)copy, (ztMemory *)ptope, (ztMemory *)nearer})
        o->checkDelete();
}

TEST_F(Frustum, CInterfaceForwardsAndChecks)
{
    ztFrustum *c = ztNewFrust(NULL);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ztGetFrustClassType(), ztFrustum::getClassType());
    ztMakePerspFrust(c, -1, 2, -1, 1);
    EXPECT_EQ(ztGetFrustType(c), ZTFRUST_OFFCENTRE);
    ztSphere s = sphere(0, 50, 0, 1);
    EXPECT_EQ(ztFrustContainsSphere(c, &s), 7);
    ztVec3 p;
    ztVec2 tc;
    // The capture has to exist before the table below, because the calls with NULL run while the
    // table is being filled in. By the time the loop starts, all the messages have been issued.
    NotifyCapture capture;
    // Each answer is brought to -1 so that one check serves all: the aspect is cast from float,
    // and ztGetFrustEye() answers 0 for NULL, so 1 is taken off.
    struct Case {
        int answer;
        const char *message;
    } cases[] = {
        {ztGetFrustType(NULL), "ztGetFrustType() NULL ztFrustum*."},
        {ztFrustContainsSphere(NULL, &s), "ztFrustContainsSphere() NULL ztFrustum*."},
        {ztFrustContainsPt(NULL, &p), "ztFrustContainsPt() NULL ztFrustum*."},
        {ztRecommendNearFrustPolygon(NULL, 0, NULL, &p, NULL, &tc),
         "ztRecommendNearFrustPolygon() NULL ztFrustum*."},
        {(int)ztGetFrustAspect(NULL), "ztGetFrustAspect() NULL ztFrustum*."},
        {ztGetFrustEye(NULL, &p) - 1, "ztGetFrustEye() NULL ztFrustum*."},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(k.answer, -1) << k.message;
        EXPECT_TRUE(capture.has(k.message)) << k.message;
    }
    ztApplyFrust(NULL);
    EXPECT_TRUE(capture.has("ztApplyFrust() NULL ztFrustum*."));
    qvDelete(c);
}

} // namespace
