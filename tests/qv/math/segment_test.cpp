// Segment tests against planes, half-spaces, boxes, spheres, cylinders and
// triangles: the result bits with the entry and exit distances.
#include <qv.h>

#include "qv/math/volumes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

using namespace zttest;

namespace {

const ztVec3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1), kZero(0, 0, 0);

struct SegCase {
    const char *what;
    ztSeg s;
    int code;
    float d1, d2; // checked when code != 0
};

// Runs every case through test(s, &d1, &d2); a miss must leave the
// distances as they were.
void runCases(const char *volume, const std::vector<SegCase> &cases,
              const std::function<int(const ztSeg *, float *, float *)> &test)
{
    for (const SegCase &c : cases) {
        float d1 = -99, d2 = -99;
        int code = test(&c.s, &d1, &d2);
        std::string what = std::string(volume) + ": " + c.what;
        EXPECT_EQ(code, c.code) << what;
        if (c.code == 0) {
            EXPECT_EQ(d1, -99) << what;
            EXPECT_EQ(d2, -99) << what;
        } else {
            EXPECT_NEAR(d1, c.d1, 1e-5f) << what;
            EXPECT_NEAR(d2, c.d2, 1e-5f) << what;
        }
    }
}

} // namespace

TEST(SegmentTest, AgainstTheHalfSpace)
{
    ztPlane floor = plane(kZ, 0);
    runCases("half-space",
             {
                 {"wholly inside", seg(ztVec3(0, 0, -2), kX, 5), 31, 0, 5},
                 {"wholly outside", seg(ztVec3(0, 0, 1), kX, 5), 0, 0, 0},
                 {"going in", seg(ztVec3(0, 0, 3), ztVec3(0, 0, -1), 5), 19, 3, 5},
                 {"coming out", seg(ztVec3(0, 0, -1), kZ, 4), 11, 0, 1},
                 {"starting on the plane, going out", seg(kZero, kZ, 2), 11, 0, 0},
                 {"zero length inside", seg(ztVec3(0, 0, -1), kZ, 0), 31, 0, 0},
                 {"zero direction inside", seg(ztVec3(0, 0, -1), kZero, 3), 31, 0, 3},
             },
             [&](const ztSeg *s, float *d1, float *d2) { return floor.isect(s, d1, d2); });

    // Either output may be left out.
    ztSeg in = seg(ztVec3(0, 0, 3), ztVec3(0, 0, -1), 5);
    float d1 = -1;
    EXPECT_EQ(ztHalfSpaceIsectSeg(&floor, &in, &d1, nullptr), 19);
    EXPECT_EQ(d1, 3.0f);
    EXPECT_EQ(floor.isect(&in, nullptr, nullptr), 19);
}

TEST(SegmentTest, AgainstThePlaneWithOneDistance)
{
    ztPlane p = plane(kZ, 1);
    struct Case {
        const char *what;
        ztSeg s;
        int code;
        float t;
    } cases[] = {
        {"crossing", seg(ztVec3(0, 0, 3), ztVec3(0, 0, -1), 5), 1, 2},
        {"ending on the plane", seg(ztVec3(0, 0, 3), ztVec3(0, 0, -1), 2), 1, 2},
        {"short of the plane", seg(ztVec3(0, 0, 3), ztVec3(0, 0, -1), 1.5f), 0, 2},
        {"pointing away", seg(ztVec3(0, 0, 3), kZ, 5), 0, -2},
        {"lying in the plane", seg(ztVec3(0, 0, 1), kX, 5), 0, 0},
    };
    for (const Case &c : cases) {
        float t = -99;
        EXPECT_EQ(ztPlaneIsectSeg(&p, &c.s, &t), c.code) << c.what;
        EXPECT_FLOAT_EQ(t, c.t) << c.what;
    }
}

TEST(SegmentTest, AgainstTheBox)
{
    ztBox b = box(0, 0, 0, 2, 2, 2);
    runCases("box",
             {
                 {"wholly inside", seg(ztVec3(0.5f, 0.5f, 0.5f), ztVec3(1, 1, 0.5f), 1), 31, 0, 1},
                 {"entering", seg(ztVec3(-1, 1, 1), kX, 2), 19, 1, 2},
                 {"crossing", seg(ztVec3(-1, 1, 1), kX, 4), 3, 1, 3},
                 {"leaving", seg(ztVec3(1, 1, 1), kY, 3), 11, 0, 1},
                 {"crossing diagonally", seg(ztVec3(-1, -1, -1), ztVec3(1, 1, 1), 6), 3, 1.7320508f, 5.1961524f},
                 {"entering through y, leaving through x", seg(ztVec3(1, -1, 1), ztVec3(1, 1, 0), 5), 3, 1.4142135f, 1.4142135f},
                 {"missing past a corner", seg(ztVec3(-1, 1.5f, 1), ztVec3(1, 1, 0), 5), 0, 0, 0},
                 {"beside, parallel to x", seg(ztVec3(-1, 3, 1), kX, 5), 0, 0, 0},
                 {"beside, parallel to y", seg(ztVec3(3, -1, 1), kY, 5), 0, 0, 0},
                 {"beside, parallel to z", seg(ztVec3(1, 3, -1), kZ, 5), 0, 0, 0},
                 // Beside the box on the axis of the direction's smallest
                 // component (z for x and y, x for z).
                 {"beside in z, parallel to x", seg(ztVec3(-1, 1, 3), kX, 5), 0, 0, 0},
                 {"beside in z, parallel to y", seg(ztVec3(1, -1, -1), kY, 5), 0, 0, 0},
                 {"beside in x, parallel to z", seg(ztVec3(-1, 1, -1), kZ, 5), 0, 0, 0},
                 {"along a face", seg(ztVec3(-1, 2, 1), kX, 5), 3, 1, 3},
                 {"short of the box", seg(ztVec3(-3, 1, 1), kX, 2), 0, 0, 0},
                 {"behind the start", seg(ztVec3(3, 1, 1), kX, 2), 0, 0, 0},
                 {"zero length inside", seg(ztVec3(1, 1, 1), kX, 0), 0, 0, 0},
                 {"zero direction inside", seg(ztVec3(1, 1, 1), kZero, 2), 31, 0, 2},
                 {"zero direction outside", seg(ztVec3(3, 1, 1), kZero, 2), 0, 0, 0},
             },
             [&](const ztSeg *s, float *d1, float *d2) { return ztBoxIsectSeg(&b, s, d1, d2); });

    ztBox empty = emptyBox();
    ztSeg s = seg(ztVec3(-1, 1, 1), kX, 4);
    float d1, d2;
    EXPECT_EQ(empty.isect(&s, &d1, &d2), 0);
}

TEST(SegmentTest, AgainstTheSphere)
{
    ztSphere sph = sphere(0, 0, 0, 1);
    runCases("sphere",
             {
                 {"wholly inside", seg(ztVec3(-0.5f, 0, 0), kX, 1), 31, 0, 1},
                 {"entering", seg(ztVec3(-3, 0, 0), kX, 2.5f), 19, 2, 2.5f},
                 {"crossing", seg(ztVec3(-3, 0, 0), kX, 5), 3, 2, 4},
                 {"leaving", seg(kZero, kY, 3), 11, 0, 1},
                 {"touching", seg(ztVec3(-3, 1, 0), kX, 5), 3, 3, 3},
                 {"missing", seg(ztVec3(-3, 1.5f, 0), kX, 5), 0, 0, 0},
                 {"short of the sphere", seg(ztVec3(-3, 0, 0), kX, 1.5f), 0, 0, 0},
                 {"behind the start", seg(ztVec3(3, 0, 0), kX, 5), 0, 0, 0},
                 {"zero length inside", seg(kZero, kX, 0), 31, 0, 0},
                 {"zero direction inside", seg(ztVec3(0.5f, 0, 0), kZero, 4), 31, 0, 4},
                 {"zero direction outside", seg(ztVec3(2, 0, 0), kZero, 4), 0, 0, 0},
             },
             [&](const ztSeg *s, float *d1, float *d2) { return ztSphereIsectSeg(&sph, s, d1, d2); });

    ztSphere empty = sphere(0, 0, 0, -1);
    ztSeg through = seg(ztVec3(-3, 0, 0), kX, 5);
    EXPECT_EQ(empty.isect(&through, nullptr, nullptr), 0);
    EXPECT_EQ(sph.isect(&through, nullptr, nullptr), 3);
}

// Segments from near and far (up to 10^5 units) aimed through a unit
// sphere, or past it, answer as the closest approach in double precision
// says: whether they hit does not depend on where they start, and the
// entry lies where it is to single precision of the distance.
// ZT_RANDOM_STEPS sets the number of segments from each distance (200 by
// default; scripts/random.sh runs more in an optimised build).
TEST(SegmentTest, AgainstTheSphereFromAfar)
{
    const char *env = getenv("ZT_RANDOM_STEPS");
    const int perDistance = env ? atoi(env) : 200;
    std::mt19937 rng(96);
    std::uniform_real_distribution<double> u(-1, 1);
    auto unit = [&] {
        for (;;) {
            const double v[3] = {u(rng), u(rng), u(rng)};
            const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (n > 0.1 && n < 1)
                return std::array<double, 3>{v[0] / n, v[1] / n, v[2] / n};
        }
    };
    for (double far : {10.0, 1e3, 3e3, 1e4, 1e5}) {
        int wrong = 0;
        for (int k = 0; k < perDistance; k++) {
            const ztSphere sph = sphere((float)(100 * u(rng)), (float)(100 * u(rng)),
                                        (float)(100 * u(rng)), 1);
            // Aimed at a point off the centre by `miss` radii, across the
            // line of sight.
            const bool hit = k % 2 == 0;
            const double miss = hit ? 0.9 * std::fabs(u(rng)) : 1.1 + std::fabs(u(rng));
            const std::array<double, 3> d = unit(), w = unit();
            double across[3] = {w[1] * d[2] - w[2] * d[1], w[2] * d[0] - w[0] * d[2],
                                w[0] * d[1] - w[1] * d[0]};
            const double an = std::sqrt(across[0] * across[0] + across[1] * across[1] +
                                        across[2] * across[2]);
            double aim[3], start[3];
            for (int i = 0; i < 3; i++) {
                aim[i] = sph.center[i] + miss * across[i] / an;
                start[i] = aim[i] - far * d[i];
            }
            ztSeg s = seg(ztVec3((float)start[0], (float)start[1], (float)start[2]),
                          ztVec3((float)d[0], (float)d[1], (float)d[2]), (float)(2 * far));
            float d1 = -1, d2 = -1;
            const int code = sph.isect(&s, &d1, &d2);
            if ((code != 0) != hit) {
                wrong++;
                continue;
            }
            if (hit) {
                EXPECT_EQ(code, 3) << far << " case " << k;
                // The entry, from the segment as stored.
                const double chord = std::sqrt(1 - miss * miss);
                EXPECT_NEAR(d1, far - chord, 4e-6 * far + 1e-3) << far << " case " << k;
                EXPECT_NEAR(d2, far + chord, 4e-6 * far + 1e-3) << far << " case " << k;
            }
        }
        EXPECT_EQ(wrong, 0) << "segments from " << far << " units";
    }
}

TEST(SegmentTest, AgainstTheCylinder)
{
    ztCylinder cyl = cylinder(kZero, 1, kZ, 2); // z in [-2, 2], radius 1
    runCases("cylinder",
             {
                 {"along the axis, wholly inside", seg(ztVec3(0, 0, -1), kZ, 2), 31, 0, 2},
                 {"along the axis, through both caps", seg(ztVec3(0, 0, -5), kZ, 10), 3, 3, 7},
                 {"along the axis, entering the top", seg(ztVec3(0, 0, 5), ztVec3(0, 0, -1), 4), 19, 3, 4},
                 {"parallel, outside the radius", seg(ztVec3(2, 0, -5), kZ, 10), 0, 0, 0},
                 {"across the side", seg(ztVec3(-3, 0, 0), kX, 6), 3, 2, 4},
                 {"entering through the side", seg(ztVec3(-3, 0, 0), kX, 2.5f), 19, 2, 2.5f},
                 {"leaving through the side", seg(ztVec3(0, 0, 1), kY, 3), 11, 0, 1},
                 {"across, above the top", seg(ztVec3(-3, 0, 3), kX, 6), 0, 0, 0},
                 {"across, beside", seg(ztVec3(-3, 1.5f, 0), kX, 6), 0, 0, 0},
                 {"in through the top, out through the side", seg(ztVec3(-0.5f, 0, 3), ztVec3(1, 0, -1), 5), 3, 1.4142135f, 2.1213203f},
                 {"zero direction inside", seg(ztVec3(0.5f, 0, 0), kZero, 3), 31, 0, 3},
                 {"zero direction outside", seg(ztVec3(2, 0, 0), kZero, 3), 0, 0, 0},
             },
             [&](const ztSeg *s, float *d1, float *d2) { return ztCylIsectSeg(&cyl, s, d1, d2); });

    ztCylinder empty;
    empty.makeEmpty();
    ztSeg s = seg(ztVec3(0, 0, -5), kX, 10);
    EXPECT_EQ(empty.isect(&s, nullptr, nullptr), 0);
}

TEST(SegmentTest, AgainstTheTriangle)
{
    ztVec3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case {
        const char *what;
        ztSeg s;
        int code;
        float t;
    } cases[] = {
        {"through the middle", seg(ztVec3(0.5f, 0.5f, 3), ztVec3(0, 0, -1), 5), 1, 3},
        {"from below", seg(ztVec3(0.5f, 0.5f, -1), kZ, 5), 1, 1},
        {"through a vertex", seg(ztVec3(2, 0, 1), ztVec3(0, 0, -1), 5), 1, 1},
        {"through an edge", seg(ztVec3(1, 1, 1), ztVec3(0, 0, -1), 5), 1, 1},
        {"beside the hypotenuse", seg(ztVec3(1.1f, 1, 1), ztVec3(0, 0, -1), 5), 0, 1},
        {"short of the plane", seg(ztVec3(0.5f, 0.5f, 3), ztVec3(0, 0, -1), 2), 0, 3},
        {"slanted", seg(ztVec3(-0.5f, 0.5f, 1), ztVec3(1, 0, -1), 5), 1, 1.4142135f},
        {"parallel", seg(ztVec3(0.5f, 0.5f, 0), kX, 5), 0, 0},
    };
    for (const Case &cs : cases) {
        float t = -99;
        EXPECT_EQ(ztTriIsectSeg(a, b, c, &cs.s, &t), cs.code) << cs.what;
        EXPECT_NEAR(t, cs.t, 1e-6f) << cs.what;
    }
    // The projection drops the largest normal component whichever it is.
    ztVec3 ya(0, 0, 0), yb(0, 0, 2), yc(2, 0, 0), xa(0, 0, 0), xb(0, 2, 0), xc(0, 0, 2);
    ztSeg alongY = seg(ztVec3(0.5f, -1, 0.5f), kY, 2), alongX = seg(ztVec3(-1, 0.5f, 0.5f), kX, 2);
    float t;
    EXPECT_EQ(ztTriIsectSeg(ya, yb, yc, &alongY, &t), 1);
    EXPECT_EQ(ztTriIsectSeg(xa, xb, xc, &alongX, &t), 1);
    ztSeg besideY = seg(ztVec3(1.5f, -1, 1.5f), kY, 2);
    EXPECT_EQ(ztTriIsectSeg(ya, yb, yc, &besideY, &t), 0);
}

TEST(SegmentTest, TrianglesSharingEdgesAndCorners)
{
    // Eight steep triangles round a corner V, 10^4 from the origin: a
    // square of side 2 whose corners and side midpoints rise and fall by
    // up to 30 from V. Every line through V or a shared edge, and every
    // vertical line on the square's outer sides, meets at least one of
    // them, all at one point; a line just beside the outer side meets
    // none.
    const float o = 1e4f;
    const ztVec3 v(o, o, 3);
    const float rim[8][3] = {{1, 0, 17},  {1, 1, -12}, {0, 1, 9},  {-1, 1, -20},
                             {-1, 0, 14}, {-1, -1, 2}, {0, -1, 19}, {1, -1, -16}};
    ztVec3 r[8];
    for (int i = 0; i < 8; i++)
        r[i].set(o + rim[i][0], o + rim[i][1], rim[i][2]);
    auto hits = [&](const ztSeg &s, std::vector<ztVec3> &at) {
        at.clear();
        for (int i = 0; i < 8; i++) {
            float t = -1;
            if (ztTriIsectSeg(v, r[i], r[(i + 1) % 8], &s, &t)) {
                ztVec3 p;
                p.addScaled(s.pos, t, s.dir);
                at.push_back(p);
            }
        }
    };
    auto through = [](const ztVec3 &p, const ztVec3 &d) {
        ztVec3 unit = d;
        unit.normalize();
        ztVec3 start;
        start.addScaled(p, -50, unit);
        return seg(start, unit, 100);
    };
    // Vertical lines, and lines tilted just less than the steepest face,
    // so that the fan does not fold over itself along them.
    std::vector<ztVec3> lines = {ztVec3(0, 0, -1), ztVec3(0.01f, -0.02f, -1),
                                 ztVec3(-0.015f, 0.005f, -1), ztVec3(0.02f, 0.01f, -1)};
    std::vector<ztVec3> at;
    for (size_t l = 0; l < lines.size(); l++) {
        std::vector<ztVec3> onto = {v};
        for (int i = 0; i < 8; i++) {
            ztVec3 m;
            m.combine(0.5f, v, 0.5f, r[i]); // a shared edge
            onto.push_back(m);
            m.combine(0.25f, v, 0.75f, r[i]);
            onto.push_back(m);
        }
        for (size_t k = 0; k < onto.size(); k++) {
            hits(through(onto[k], lines[l]), at);
            ASSERT_FALSE(at.empty()) << "line " << l << " through point " << k;
            for (const ztVec3 &p : at)
                EXPECT_LT(p.distance(at[0]), 2e-3f) << "line " << l << " through point " << k;
        }
    }
    // Vertical lines on the outer sides, at corners and between them.
    for (int i = 0; i < 8; i++) {
        const ztVec3 &a = r[i], &b = r[(i + 1) % 8];
        for (const float k : {0.0f, 0.5f, 0.375f}) {
            ztVec3 p;
            p.combine(1 - k, a, k, b);
            hits(seg(ztVec3(p[0], p[1], 50), ztVec3(0, 0, -1), 100), at);
            EXPECT_FALSE(at.empty()) << "side " << i << " at " << k;
        }
    }
    ztSeg beside = seg(ztVec3(o + 1.001f, o + 0.5f, 50), ztVec3(0, 0, -1), 100);
    hits(beside, at);
    EXPECT_TRUE(at.empty());

    // A segment starting on a corner meets it at distance 0 exactly; the
    // distance is that of double precision, not of the float plane.
    float t = -1;
    ztSeg fromCorner = seg(r[1], ztVec3(0.6f, 0, -0.8f), 10);
    EXPECT_EQ(ztTriIsectSeg(v, r[0], r[1], &fromCorner, &t), 1);
    EXPECT_EQ(t, 0.0f);
    ztSeg down = seg(ztVec3(o + 0.6f, o + 0.3f, 40), ztVec3(0, 0, -1), 100);
    ASSERT_EQ(ztTriIsectSeg(v, r[0], r[1], &down, &t), 1);
    // The height of the plane of the corners over (0.6, 0.3), as far as
    // floats reach there.
    const double a[3] = {0, 0, 3}, b[3] = {1, 0, 17}, c[3] = {1, 1, -12};
    const double nx = (b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
                 ny = (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
                 nz = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    const double x = (double)down.pos[0] - o, y = (double)down.pos[1] - o;
    const double z = a[2] - (nx * (x - a[0]) + ny * (y - a[1])) / nz;
    EXPECT_NEAR(40.0 - t, z, 4e-6);
}
