// Randomized checks of every containment and segment test against brute
// force: points sampled inside the tested volume (or along the segment) are
// tried with the container's point test. A 0 answer must share no sample;
// an answer with the inside bit must hold every sample; a segment's entry
// and exit distances must bound the samples inside.
#include <qv.h>

#include "qv/math/volumes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>

using namespace zttest;

namespace {

// Half of these trials use the close placement and half the wide one. The count must stay high
// enough for the rarest answer code to turn up, because the checkers also fail when an expected
// code is never seen.
const int kTrials = 400;
const int kSamples = 300;

// Volumes, segments and sample points come from one random stream, so adding, removing or
// reordering a draw changes everything drawn after it in the same run.
class Sampler {
public:
    explicit Sampler(unsigned seed) : rng_(seed) {}

    // Every other trial places the tested volume small and close to the
    // origin, where the containers are likely to hold it wholly.
    void nextTrial() { close_ = !close_; }

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    // C++ leaves the evaluation order of these three arguments open, so one seed may give
    // different points under different compilers.
    ztVec3 point(float lo, float hi) { return ztVec3(uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)); }
    // Rejecting points outside the unit ball keeps directions evenly spread; normalising cube
    // points directly would favour the corners. The lower bound avoids normalising a vector too
    // short to have a reliable direction.
    ztVec3 unit()
    {
        ztVec3 v;
        do
            v = point(-1, 1);
        while (v.dot(v) > 1 || v.dot(v) < 1e-4f);
        v.normalize();
        return v;
    }

    // In a close trial the tested box stays within -0.5 to 1.5 on each axis, while a container
    // starts between -3 and -0.5 and is 2 to 5 long. Containment is likely but not certain: a
    // container from -3 with size 2 ends at -1 and misses.
    ztBox box(bool tested = false)
    {
        float range = tested && close_ ? 0.5f : 3, most = tested && close_ ? 1 : 3;
        ztVec3 lo = point(-range, range);
        ztVec3 size(uniform(0.1f, most), uniform(0.1f, most), uniform(0.1f, most));
        if (!tested && close_) { // a container around the origin
            // Replaces the corner and size drawn above, whose random numbers have already been
            // consumed.
            lo = point(-3, -0.5f);
            size = point(2, 5);
        }
        return zttest::box(lo[0], lo[1], lo[2], lo[0] + size[0], lo[1] + size[1], lo[2] + size[2]);
    }
    ztSphere sphere(float maxRadius = 3, bool tested = false)
    {
        float range = tested && close_ ? 0.5f : 3;
        // Overrides the caller's limit, so sphere(1.5f, true) draws radii up to 1 in close trials
        // and up to 1.5 in the others.
        if (tested && close_)
            maxRadius = 1;
        ztVec3 c = point(-range, range);
        return zttest::sphere(c[0], c[1], c[2], uniform(0.1f, maxRadius));
    }
    ztCylinder cylinder(float maxSize = 2, bool tested = false)
    {
        float range = tested && close_ ? 0.5f : 3;
        if (tested && close_)
            maxSize = 1;
        return zttest::cylinder(point(-range, range), uniform(0.1f, maxSize), unit(),
                                uniform(0.1f, maxSize));
    }
    ztPlane plane() { return zttest::plane(unit(), uniform(-2, 2)); }
    // Short segments starting near the origin often lie wholly inside a volume; the long ones from
    // farther out supply the misses and the crossings with both ends outside.
    ztSeg seg()
    {
        return close_ ? zttest::seg(point(-1, 1), unit(), uniform(0.1f, 2))
                      : zttest::seg(point(-4, 4), unit(), uniform(0.5f, 8));
    }

    // Points inside each kind of volume.
    ztVec3 in(const ztBox &b)
    {
        return ztVec3(uniform(b.min[0], b.max[0]), uniform(b.min[1], b.max[1]),
                      uniform(b.min[2], b.max[2]));
    }
    ztVec3 in(const ztSphere &s)
    {
        ztVec3 v;
        do
            v = point(-1, 1);
        while (v.dot(v) > 1);
        return s.center + v * s.radius;
    }
    ztVec3 in(const ztCylinder &c)
    {
        // A frame around the axis.
        ztVec3 u, w, helper = std::fabs(c.axis[0]) < 0.9f ? ztVec3(1, 0, 0) : ztVec3(0, 1, 0);
        // The helper is the X axis unless the cylinder axis is nearly parallel to it, which keeps
        // this cross product well away from zero. Its length is still below 1 in general, hence
        // the normalisation; w needs none, being the product of two perpendicular unit vectors.
        u.cross(c.axis, helper);
        u.normalize();
        w.cross(c.axis, u);
        float a, b;
        // Redraws until (a, b) falls in the unit disc, so points spread evenly over the round
        // cross-section.
        do {
            a = uniform(-1, 1);
            b = uniform(-1, 1);
        } while (a * a + b * b > 1);
        return c.center + c.axis * uniform(-c.halfLength, c.halfLength) + u * (a * c.radius) +
               w * (b * c.radius);
    }

private:
    std::mt19937 rng_;
    // The checkers call nextTrial() before drawing, so trial 0 is already a close one.
    bool close_ = false;
};

// Runs kTrials random pairs: answer() gives the test's code, inside(p)
// the container's point test, sample() a point of the tested volume.
// insideBit is the bit that claims "wholly inside" (4).
struct Trial {
    int answer;
    std::function<bool(const ztVec3 &)> inside;
    // May hold a reference to the Sampler that built the trial, so it must be called while that
    // sampler is alive.
    std::function<ztVec3()> sample;
};

// Each call starts from the same seed, so the result for one pair does not depend on which pairs
// ran before. The allowed set works both ways: a code outside it stops this pair at once, and a
// code in it that no trial produced fails at the end.
void checkContainment(const char *pair, const std::function<Trial(Sampler &)> &make,
                      const std::set<int> &allowed)
{
    Sampler sampler(12345);
    std::set<int> seen;
    for (int trial = 0; trial < kTrials; trial++) {
        sampler.nextTrial();
        Trial t = make(sampler);
        seen.insert(t.answer);
        ASSERT_TRUE(allowed.count(t.answer)) << pair << " answered " << t.answer;
        int shared = 0;
        for (int i = 0; i < kSamples; i++)
            shared += t.inside(t.sample());
        if (t.answer == ZTVOL_OUTSIDE) {
            EXPECT_EQ(shared, 0) << pair << " trial " << trial << ": answered outside";
        }
        // Tests the bit rather than a whole code, so both 7 and 5 are held to it. An answer of 3
        // puts no demand on the samples, since a thin overlap can escape all of them.
        if (t.answer & ZTVOL_INSIDE) {
            EXPECT_EQ(shared, kSamples) << pair << " trial " << trial << ": answered inside";
        }
    }
    // The random volumes reach every answer the test can give.
    EXPECT_EQ(seen, allowed) << pair;
}

} // namespace

namespace {

// The container's own containment and point tests against a tested volume.
template <class C, class V> Trial containTrial(Sampler &s, C container, const V &tested)
{
    // The pointer overload tests the whole volume and gives the answer; the point overload on the
    // next line is the independent judge. Both volumes are captured by value because the closures
    // outlive this call.
    return Trial{container.contains(&tested),
                 [container](const ztVec3 &q) { return container.contains(q) == 1; },
                 [&s, tested] { return s.in(tested); }};
}

} // namespace

TEST(Sampling, HalfSpaceContainment)
{
    checkContainment("half-space, box",
                     [](Sampler &s) { return containTrial(s, s.plane(), s.box(true)); }, {0, 3, 7});
    checkContainment("half-space, sphere",
                     [](Sampler &s) { return containTrial(s, s.plane(), s.sphere(3, true)); }, {0, 3, 7});
    checkContainment("half-space, cylinder",
                     [](Sampler &s) { return containTrial(s, s.plane(), s.cylinder(2, true)); }, {0, 3, 7});
}

TEST(Sampling, BoxContainment)
{
    checkContainment("box, box",
                     [](Sampler &s) { return containTrial(s, s.box(), s.box(true)); }, {0, 3, 7});
    checkContainment("box, sphere",
                     [](Sampler &s) { return containTrial(s, s.box(), s.sphere(1.5f, true)); }, {0, 3, 7});
}

TEST(Sampling, SphereContainment)
{
    checkContainment("sphere, sphere",
                     [](Sampler &s) { return containTrial(s, s.sphere(), s.sphere(3, true)); }, {0, 3, 7});
    // The larger radius limit gives the sphere room to hold a whole box, which the inside answer
    // needs.
    checkContainment("sphere, box",
                     [](Sampler &s) { return containTrial(s, s.sphere(4), s.box(true)); }, {0, 3, 7});
    checkContainment("sphere, cylinder",
                     [](Sampler &s) { return containTrial(s, s.sphere(4), s.cylinder(1.5f, true)); }, {0, 3, 7});
    // The spheres are drawn in single precision and widened, which is exact, so the
    // single-precision point test and samples describe the same spheres as the double ones.
    checkContainment("double sphere, double sphere", [](Sampler &s) {
        ztSphere fa = s.sphere(), fb = s.sphere(3, true);
        ztSpheredd a, b;
        a.center.set(fa.center[0], fa.center[1], fa.center[2]);
        a.radius = fa.radius;
        b.center.set(fb.center[0], fb.center[1], fb.center[2]);
        b.radius = fb.radius;
        Trial t = containTrial(s, fa, fb);
        // Discards the single-precision answer; only the double-precision one is checked here.
        t.answer = a.contains(&b);
        return t;
    }, {0, 3, 7});
}

TEST(Sampling, CylinderContainmentThroughItsBoundingSphere)
{
    checkContainment("cylinder, cylinder", [](Sampler &s) {
        ztCylinder a = s.cylinder(3), b = s.cylinder(1, true);
        // This sphere reaches the rims of the end caps: radius 1.5 and half length 2 give 2.5.
        // Samples of b are judged against it and not against a itself, so an answer of 5 only has
        // to mean that b lies within the sphere.
        ztSphere bound = sphere(a.center[0], a.center[1], a.center[2],
                                std::sqrt(a.radius * a.radius + a.halfLength * a.halfLength));
        return Trial{a.qv_contains(&b), [bound](const ztVec3 &q) { return bound.contains(q) == 1; },
                     [&s, b] { return s.in(b); }};
    }, {0, 1, 5});
}

namespace {

// Samples along random segments: the start and end bits match the
// container's point test, and the points between d1 and d2 (with a small
// margin) are inside, the others outside.
void checkSegments(const char *volume, const std::set<int> &codes, const std::function<int(Sampler &, const ztSeg &,
                                                                float *, float *,
                                                                std::function<bool(const ztVec3 &)> &)> &run)
{
    Sampler sampler(777);
    std::set<int> seen;
    for (int trial = 0; trial < kTrials; trial++) {
        sampler.nextTrial();
        ztSeg s = sampler.seg();
        // Starting at -1 keeps an unwritten d1 from passing as the exact 0 expected when the
        // segment begins inside.
        float d1 = -1, d2 = -1;
        std::function<bool(const ztVec3 &)> inside;
        // Besides returning the code, run draws the volume and fills in the point test, so inside
        // must not be called before this.
        int code = run(sampler, s, &d1, &d2, inside);
        seen.insert(code);
        std::string what = std::string(volume) + " trial " + std::to_string(trial);
        // Rounding grows with the segment, so the margin does too: 0.0081 for length 8, 0.0002 for
        // length 0.1. Samples closer than this to d1 or d2 are not judged.
        const float margin = 1e-3f * s.length + 1e-4f;
        ztVec3 end = s.pos + s.dir * s.length;
        // Inclusive, so both end points are sampled: 301 points for 300 steps.
        for (int i = 0; i <= kSamples; i++) {
            float t = s.length * i / kSamples;
            bool in = inside(s.pos + s.dir * t);
            if (code == 0) {
                EXPECT_FALSE(in) << what << ": answered a miss, inside at " << t;
            } else if (t < d1 - margin || t > d2 + margin) {
                EXPECT_FALSE(in) << what << ": inside at " << t << " outside [" << d1 << ", " << d2 << "]";
            } else if (t > d1 + margin && t < d2 - margin) {
                EXPECT_TRUE(in) << what << ": outside at " << t << " within [" << d1 << ", " << d2 << "]";
            }
        }
        if (code != 0) {
            EXPECT_EQ((code & ZTVOL_BEGIN_INSIDE) != 0, inside(s.pos)) << what;
            EXPECT_EQ((code & ZTVOL_END_INSIDE) != 0, inside(end)) << what;
            // 24 combines the two end bits. These volumes are convex, so both ends inside means
            // the whole segment is: 31 carries 7 in its low bits, while 11 and 19, with one end
            // inside, carry 3.
            EXPECT_EQ(code & 7, (code & 24) == 24 ? 7 : 3) << what;
            // Exact comparison: a segment that begins inside must report an entry distance of
            // precisely 0, and one that begins outside must not.
            EXPECT_EQ(d1 == 0, (code & ZTVOL_BEGIN_INSIDE) != 0) << what;
        }
    }
    EXPECT_EQ(seen, codes) << volume;
}

} // namespace

TEST(Sampling, SegmentTests)
{
    // In order: a miss, a crossing with both ends outside, one end inside (8 or 16 added to 3),
    // and the segment wholly inside.
    const std::set<int> kAllSegmentCodes = {0, 3, 11, 19, 31};
    // A line crosses a plane once: the half-space never answers 3.
    checkSegments("half-space", {0, 11, 19, 31}, [](Sampler &s, const ztSeg &seg, float *d1, float *d2,
                                   std::function<bool(const ztVec3 &)> &inside) {
        ztPlane p = s.plane();
        // The plane is copied into the closure because the checker keeps calling it after this
        // function has returned.
        inside = [p](const ztVec3 &q) { return p.contains(q) == 1; };
        return p.isect(&seg, d1, d2);
    });
    checkSegments("box", kAllSegmentCodes, [](Sampler &s, const ztSeg &seg, float *d1, float *d2,
                            std::function<bool(const ztVec3 &)> &inside) {
        ztBox b = s.box();
        inside = [b](const ztVec3 &q) { return b.contains(q) == 1; };
        return b.isect(&seg, d1, d2);
    });
    checkSegments("sphere", kAllSegmentCodes, [](Sampler &s, const ztSeg &seg, float *d1, float *d2,
                               std::function<bool(const ztVec3 &)> &inside) {
        ztSphere sp = s.sphere();
        inside = [sp](const ztVec3 &q) { return sp.contains(q) == 1; };
        return sp.isect(&seg, d1, d2);
    });
    checkSegments("cylinder", kAllSegmentCodes, [](Sampler &s, const ztSeg &seg, float *d1, float *d2,
                                 std::function<bool(const ztVec3 &)> &inside) {
        // Raises the size limit from 2 to 3 so that segments can fit wholly inside often enough
        // for 31 to appear.
        ztCylinder c = s.cylinder(3);
        inside = [c](const ztVec3 &q) { return c.contains(q) == 1; };
        return c.isect(&seg, d1, d2);
    });
}
