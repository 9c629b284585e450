// Polytopes: facet bookkeeping, containment of points, spheres, boxes and
// cylinders with known answers, and the polytope-against-polytope test
// against a brute-force oracle (a bounded set of half-spaces is non-empty
// exactly when some vertex, the meeting point of three planes, satisfies
// them all).
#include <qv.h>

#include "qv/math/volumes.h"
#include "qv/runtime/printed.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <vector>

using namespace zttest;

namespace {

// A stable pointer to a copy of v, for tables of test calls.
template <class T> const T *ptr(const T &v)
{
    // A deque leaves its existing elements where they are when push_back adds another, so pointers
    // handed out earlier stay valid; a vector could move them. There is one such store for each
    // type T, and it keeps its copies until the program ends, so callers must not delete what they
    // get.
    static std::deque<T> keep;
    keep.push_back(v);
    return &keep.back();
}

// SetUp runs before each test, so the library is initialised before a test makes its first
// polytope. The polytopes that cube() and unitCube() return belong to the test, which deletes them
// itself.
class Polytope : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }

    // The axis-aligned box [lo, hi] as six facets, turned by m.
    static ztPolytope *cube(const ztVec3 &lo, const ztVec3 &hi, const ztMatrix *m = nullptr)
    {
        // Axis k owns facet 2k for the low side and facet 2k+1 for the high side, so a cube fills
        // indices 0 to 5 and index 6 is the next free one. The random test below adds its extra
        // plane there.
        ztPolytope *p = new ztPolytope;
        for (int k = 0; k < 3; k++) {
            ztVec3 n(0, 0, 0);
            // A facet keeps the points with normal·x <= offset, so the low side is written with
            // both signs turned. For lo = 2 that is -x <= -2, which means x >= 2. Nothing checks
            // that lo is below hi; a test further down uses this to make an empty polytope.
            n[k] = -1;
            ztPlane f = plane(n, -lo[k]);
            if (m)
                f.orthoXform(&f, *m);
            // f is filled again for the high side straight after this, so the polytope has to take
            // over the values of the plane and not its address.
            p->setFacet(2 * k, &f);
            n[k] = 1;
            f = plane(n, hi[k]);
            if (m)
                f.orthoXform(&f, *m);
            p->setFacet(2 * k + 1, &f);
        }
        return p;
    }
    static ztPolytope *unitCube() { return cube(ztVec3(0, 0, 0), ztVec3(1, 1, 1)); }
};

TEST_F(Polytope, FacetsGrowAndShrinkByIndex)
{
    ztPolytope *p = new ztPolytope;
    EXPECT_TRUE(p->isOfType(ztPolytope::getClassType()));
    EXPECT_STREQ(ztPolytope::getClassType()->getName(), "ztPolytope");
    EXPECT_EQ(p->getNumFacets(), 0);

    ztPlane f = plane(ztVec3(0, 0, 1), 5), out;
    // Setting an index past the end makes the array long enough to hold it: index 10 on a polytope
    // without facets gives 11 facets, 0 to 10.
    EXPECT_EQ(p->setFacet(10, &f), 1);
    EXPECT_EQ(p->getNumFacets(), 11);
    // The facets below it are zero planes, which hold every point.
    ASSERT_EQ(p->getFacet(3, &out), 1);
    EXPECT_EQ(out.normal[0], 0);
    EXPECT_EQ(out.offset, 0);
    // A zero plane asks for 0 <= 0, which is true at any point, so facet 10 alone decides, with z
    // <= 5. The first point has z = 5 and lies on the plane, which counts as inside; the second is
    // 0.5 beyond it.
    EXPECT_EQ(p->contains(ztVec3(100, -100, 5)), 1);
    EXPECT_EQ(p->contains(ztVec3(0, 0, 5.5f)), 0);

    // Removing a facet closes the gap. After index 2 is taken out, the facets from 3 up move down
    // one place, so the plane set at index 10 is found at 9 and the count drops from 11 to 10. An
    // index remembered from before a removal may therefore name another facet.
    ztPlane g = plane(ztVec3(1, 0, 0), 2);
    p->setFacet(2, &g);
    EXPECT_EQ(p->removeFacet(2), 1);
    EXPECT_EQ(p->getNumFacets(), 10);
    ASSERT_EQ(p->getFacet(9, &out), 1);
    EXPECT_EQ(out.offset, 5); // moved down one place
    EXPECT_EQ(p->removeFacet(9), 1);
    EXPECT_EQ(p->getNumFacets(), 9);

    // Nine facets are left, so the valid indices are 0 to 8 and 9 is the first one outside. The
    // bad calls below return 0, and the messages quote both the index and the range in force, so
    // the expected texts depend on the removals made above.
    NotifyCapture capture;
    EXPECT_EQ(p->getFacet(9, &out), 0);
    EXPECT_TRUE(capture.has("ztPolytope::getFacet() Index out of bounds: 9, (0, 8)"));
    EXPECT_EQ(p->getFacet(0, nullptr), 0);
    EXPECT_EQ(p->removeFacet(-1), 0);
    EXPECT_TRUE(capture.has("ztPolytope::removeFacet() Index out of bounds: -1 out of (0, 8)"));
    EXPECT_EQ(p->setFacet(-2, &f), 0);
    EXPECT_TRUE(capture.has("ztPolytope::setFacet() Index out of bounds: -2 < 0"));
    // An index whose array could not be held in a block is refused, and the
    // polytope stays as it was.
    EXPECT_EQ(p->setFacet(0x7fffffff, &f), 0);
    // Index 2147483647 would need 2147483648 facets, one more than a 32-bit int can count, so the
    // refusal must come before the size is worked out by adding 1.
    EXPECT_TRUE(capture.contains("ztPolytope::setFacet() Index out of bounds: 2147483647"));
    EXPECT_EQ(p->getNumFacets(), 9);
    p->checkDelete();
}

TEST_F(Polytope, ContainmentWithKnownAnswers)
{
    ztPolytope *c = unitCube();
    ztPolytope *none = new ztPolytope;
    ztCylinder emptyCyl;
    emptyCyl.makeEmpty();
    ztBox empty = emptyBox();
    // The answers are computed while the table is being built, and the loop below only compares
    // them. A point gives 0 or 1. A volume gives 0 when it is apart, 1 when it touches or crosses,
    // and 7 when it is wholly inside. The limit differs by shape: a sphere of radius 0.5 in the
    // middle reaches the faces and gets 1, whereas a box equal to the cube reaches them too and
    // gets 7. Without facets, a sphere or box gets 7 but a cylinder gets 0.
    struct Case {
        const char *what;
        int answer, expected;
    } cases[] = {
        {"centre point", c->contains(ztVec3(0.5f, 0.5f, 0.5f)), 1},
        {"point on a face", c->contains(ztVec3(1, 0.5f, 0.5f)), 1},
        {"point beyond a face", c->contains(ztVec3(1.01f, 0.5f, 0.5f)), 0},
        {"sphere strictly inside", c->contains(ptr(sphere(0.5f, 0.5f, 0.5f, 0.4f))), 7},
        {"sphere touching a face from inside", c->contains(ptr(sphere(0.5f, 0.5f, 0.5f, 0.5f))), 1},
        {"sphere crossing a face", c->contains(ptr(sphere(1, 0.5f, 0.5f, 0.2f))), 1},
        {"sphere beyond a face", c->contains(ptr(sphere(1.3f, 0.5f, 0.5f, 0.2f))), 0},
        {"empty sphere", c->contains(ptr(sphere(0.5f, 0.5f, 0.5f, -1))), 0},
        {"box equal to the cube", c->contains(ptr(box(0, 0, 0, 1, 1, 1))), 7},
        {"box sharing a face from outside", c->contains(ptr(box(1, 0, 0, 2, 1, 1))), 1},
        {"box crossing", c->contains(ptr(box(0.5f, 0.5f, 0.5f, 2, 2, 2))), 1},
        {"box apart", c->contains(ptr(box(2, 2, 2, 3, 3, 3))), 0},
        {"empty box", c->contains(&empty), 0},
        {"cylinder inside",
         c->contains(ptr(cylinder(ztVec3(0.5f, 0.5f, 0.5f), 0.2f, ztVec3(0, 0, 1), 0.3f))), 7},
        {"cylinder crossing",
         c->contains(ptr(cylinder(ztVec3(0.5f, 0.5f, 0.5f), 0.3f, ztVec3(0, 0, 1), 2))), 1},
        {"cylinder apart",
         c->contains(ptr(cylinder(ztVec3(3, 0.5f, 0.5f), 0.3f, ztVec3(0, 0, 1), 2))), 0},
        {"empty cylinder", c->contains(&emptyCyl), 0},
        {"no facets: point", none->contains(ztVec3(1e6f, 0, 0)), 1},
        {"no facets: sphere", none->contains(ptr(sphere(1e6f, 0, 0, 1))), 7},
        {"no facets: box", none->contains(ptr(box(0, 0, 0, 1, 1, 1))), 7},
        {"no facets: cylinder",
         none->contains(ptr(cylinder(ztVec3(0, 0, 0), 1, ztVec3(0, 0, 1), 1))), 0},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.answer, k.expected) << k.what;
    c->checkDelete();
    none->checkDelete();
}

// The oracle: over every vertex of the combined half-spaces, the least
// of its largest violations (0 when they share a point, else above 0).
double bestVertexViolation(const std::vector<ztPlane> &h)
{
    // This start value is what comes back when no three planes meet in a point, and callers then
    // read it as a miss. The answer therefore means something only for a bounded set, such as one
    // that includes a whole cube. The work grows with the cube of the number of planes: 12 planes
    // give 220 triples, 13 give 286.
    double best = 1e30;
    int n = (int)h.size();
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            for (int k = j + 1; k < n; k++) {
                const ztPlane *p[3] = {&h[i], &h[j], &h[k]};
                // Each row holds one plane as normal and offset, which makes three equations
                // normal·x = offset. They are solved by Cramer's rule in double precision, so the
                // float inputs are taken over exactly and rounding stays far below the margins
                // used by the test.
                double m[3][4];
                for (int r = 0; r < 3; r++) {
                    for (int c = 0; c < 3; c++)
                        m[r][c] = p[r]->normal[c];
                    m[r][3] = p[r]->offset;
                }
                double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                             m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                             m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
                // A determinant near zero means that the three planes have no single common point.
                // It happens in each cube: facets 0 and 1 have opposite normals, so any triple
                // with both of them is passed over.
                if (std::fabs(det) < 1e-9)
                    continue;
                double x[3];
                for (int c = 0; c < 3; c++) {
                    // The matrix with column c replaced by the offsets; its determinant divided by
                    // det is coordinate c of the vertex.
                    double mc[3][3];
                    for (int r = 0; r < 3; r++)
                        for (int q = 0; q < 3; q++)
                            mc[r][q] = q == c ? m[r][3] : m[r][q];
                    x[c] = (mc[0][0] * (mc[1][1] * mc[2][2] - mc[1][2] * mc[2][1]) -
                            mc[0][1] * (mc[1][0] * mc[2][2] - mc[1][2] * mc[2][0]) +
                            mc[0][2] * (mc[1][0] * mc[2][1] - mc[1][1] * mc[2][0])) /
                           det;
                }
                // normal·x - offset is positive outside a plane, so the largest value over all
                // planes tells how far the vertex is from satisfying them all. The three planes
                // that define the vertex take part as well and give about 0, so a good vertex ends
                // near 0 and not clearly below it.
                double worst = -1e30;
                for (const ztPlane &q : h)
                    worst = std::max(worst, q.normal[0] * x[0] + q.normal[1] * x[1] +
                                                q.normal[2] * x[2] - (double)q.offset);
                best = std::min(best, worst);
            }
    return best;
}

TEST_F(Polytope, PolytopesMeetWhenTheirFacetsShareAPoint)
{
    ztPolytope *a = unitCube();
    // Between two polytopes the expected answer is 3 for any common point and 0 for none. Lying
    // inside gives no higher value, which is why both orders of the pair can share one
    // expectation. The flat rows have equal low and high z: z >= 1 together with z <= 1 leaves
    // just the plane z = 1, which still touches the top of the cube.
    struct Case {
        const char *what;
        ztVec3 lo, hi;
        int expected;
    } cases[] = {
        {"overlapping", ztVec3(0.5f, 0.5f, 0.5f), ztVec3(2, 2, 2), 3},
        {"apart", ztVec3(2, 2, 2), ztVec3(3, 3, 3), 0},
        {"sharing a face", ztVec3(1, 0, 0), ztVec3(2, 1, 1), 3},
        {"sharing an edge", ztVec3(1, 1, 0), ztVec3(2, 2, 1), 3},
        {"sharing a corner", ztVec3(1, 1, 1), ztVec3(2, 2, 2), 3},
        {"a hair apart", ztVec3(1.001f, 0, 0), ztVec3(2, 1, 1), 0},
        {"inside", ztVec3(0.2f, 0.2f, 0.2f), ztVec3(0.3f, 0.3f, 0.3f), 3},
        {"around", ztVec3(-5, -5, -5), ztVec3(5, 5, 5), 3},
        {"far and large", ztVec3(1000, 1000, 1000), ztVec3(2000, 2000, 2000), 0},
        {"flat, lying on a face", ztVec3(-1, -1, 1), ztVec3(2, 2, 1), 3},
        {"flat, just above", ztVec3(-1, -1, 1.01f), ztVec3(2, 2, 1.01f), 0},
        {"a line through the cube", ztVec3(0.5f, 0.5f, -9), ztVec3(0.5f, 0.5f, 9), 3},
    };
    for (const Case &k : cases) {
        ztPolytope *b = cube(k.lo, k.hi);
        EXPECT_EQ(a->contains(b), k.expected) << k.what;
        EXPECT_EQ(b->contains(a), k.expected) << k.what << " (reversed)";
        b->checkDelete();
    }
    EXPECT_EQ(a->contains(a), 3);
    // An inverted cube is empty, whatever it is tested against.
    ztPolytope *inverted = cube(ztVec3(1, 0, 0), ztVec3(0, 1, 1));
    // Its x facets ask for x >= 1 and x <= 0 at once, which no point satisfies, even though each
    // of the two planes on its own passes through a face of the unit cube.
    EXPECT_EQ(a->contains(inverted), 0);
    // A polytope without facets is everywhere.
    ztPolytope *none = new ztPolytope;
    EXPECT_EQ(a->contains(none), 3);
    EXPECT_EQ(none->contains(none), 3);
    a->checkDelete();
    inverted->checkDelete();
    none->checkDelete();
}

TEST_F(Polytope, PolytopeTestAgreesWithTheVertexOracle)
{
    // The fixed seed makes a failing trial repeatable with the same build. Other standard
    // libraries or compilers may draw different shapes, since neither the distribution's method
    // nor the order in which arguments are evaluated is laid down.
    std::mt19937 rng(5);
    auto uni = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    int meets = 0, misses = 0;
    for (int trial = 0; trial < 400; trial++) {
        ztMatrix ma, mb;
        // One component of each axis is drawn from 0.1 upwards, so the axis can never be the zero
        // vector. The sizes added below are at least 0.2, so neither box starts out inverted or
        // flat.
        ma.makeRot(uni(0, 360), uni(-1, 1), uni(-1, 1), uni(0.1f, 1));
        mb.makeRot(uni(0, 360), uni(-1, 1), uni(0.1f, 1), uni(-1, 1));
        ztVec3 la(uni(-2, 1), uni(-2, 1), uni(-2, 1)), lb(uni(-2, 1), uni(-2, 1), uni(-2, 1));
        ztPolytope *a = cube(la, la + ztVec3(uni(0.2f, 2), uni(0.2f, 2), uni(0.2f, 2)), &ma);
        ztPolytope *b = cube(lb, lb + ztVec3(uni(0.2f, 2), uni(0.2f, 2), uni(0.2f, 2)), &mb);
        // A cap that cuts a corner off one of them, sometimes.
        if (trial % 3 == 0) {
            // Index 6 comes right after the six cube facets, so the polytope grows to seven. The
            // plane may also miss the box or cut all of it away; the oracle judges the combined
            // planes and needs no special case for either.
            ztPlane cut = plane(ztVec3(uni(-1, 1), uni(-1, 1), uni(-1, 1)), uni(-1, 1));
            a->setFacet(6, &cut);
        }
        std::vector<ztPlane> all;
        for (ztPolytope *p : {a, b})
            for (int i = 0; i < p->getNumFacets(); i++) {
                ztPlane f;
                p->getFacet(i, &f);
                all.push_back(f);
            }
        // Clear of the touching band: the facets still meet when every one
        // is pulled in by 1e-3, or still miss when every one is pushed out.
        auto moved = [&all](float d) {
            // Works on a copy, because the inward and the outward shift must both start from the
            // original offsets.
            std::vector<ztPlane> out = all;
            for (ztPlane &f : out)
                f.offset += d;
            // The vertex's own three planes leave a rounding residue around 0, so a comparison
            // with exactly 0 would turn real meetings into misses.
            return bestVertexViolation(out) <= 1e-9;
        };
        // -1 marks a pair too close to call, and such a trial is skipped. Take two parallel faces
        // 0.0005 apart: pulled in they miss, but pushed out by 0.001 each they overlap, so neither
        // answer is firm. At a gap of 0.01 they still miss after the push, and 0 is expected.
        int expected = moved(-1e-3f) ? 3 : (!moved(1e-3f) ? 0 : -1);
        if (expected >= 0) {
            EXPECT_EQ(a->contains(b), expected) << "trial " << trial;
            (expected ? meets : misses)++;
        }
        a->checkDelete();
        b->checkDelete();
    }
    // Guards against a test that checks next to nothing, should a change to the ranges or the
    // margin leave nearly all trials on one side or skipped.
    EXPECT_GT(meets, 50);
    EXPECT_GT(misses, 50);
}

TEST_F(Polytope, TransformCopyCompareAndPrint)
{
    ztPolytope *a = unitCube();
    ztMatrix m;
    m.makeTrans(10, 0, 0);
    // The constructor argument is the number of facets to begin with, as the printout of small
    // shows further down. It is neither a minimum nor a limit: 2 grows to 6 here, and the copy
    // below shrinks from 9 to 6.
    ztPolytope *moved = new ztPolytope(2);
    moved->orthoXform(a, m);
    EXPECT_EQ(moved->getNumFacets(), 6);
    EXPECT_EQ(moved->contains(ztVec3(10.5f, 0.5f, 0.5f)), 1);
    EXPECT_EQ(moved->contains(ztVec3(0.5f, 0.5f, 0.5f)), 0);

    ztPolytope *copy = new ztPolytope(9);
    EXPECT_EQ(copy->copy(a), 1);
    EXPECT_EQ(copy->getNumFacets(), 6);
    EXPECT_EQ(copy->contains(ztVec3(0.5f, 0.5f, 0.5f)), 1);
    EXPECT_EQ(copy->contains(ztVec3(1.5f, 0.5f, 0.5f)), 0);
    // Equal facets in different arrays still compare unequal; fewer
    // facets order first.
    EXPECT_NE(copy->compare(a), 0);
    EXPECT_EQ(a->compare(a), 0);
    ztPolytope *small = new ztPolytope(2);
    EXPECT_EQ(small->compare(a), -1);
    EXPECT_EQ(a->compare(small), 1);

    ztPlane f = plane(ztVec3(0, 0, 1), 2);
    small->setFacet(0, &f);
    // print() writes to a FILE, and printed() collects that output as a string. The first line
    // contains the address of the object, so the expected text has to be put together at run time.
    // rfind(head, 0) can match only at position 0 and so tests for a prefix.
    std::string text = printed([small](FILE *out) { small->print(0, 0, "> ", out); });
    char head[64];
    snprintf(head, sizeof head, "> ztPolytope: %p 2 facets\n", (void *)small);
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find("_facets[1]\n"), std::string::npos);
    EXPECT_NE(text.find("ztPlane: normal 0 0 1\noffset 2\n"), std::string::npos) << text;

    for (ztPolytope *p : {a, moved, copy, small})
        p->checkDelete();
}

TEST_F(Polytope, CInterfaceForwardsAndChecks)
{
    ztPolytope *p = ztNewPtope(NULL);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ztGetPtopeClassType(), ztPolytope::getClassType());
    ztPlane f = plane(ztVec3(1, 0, 0), 1), out;
    EXPECT_EQ(ztPtopeFacet(p, 0, &f), 1);
    EXPECT_EQ(ztGetPtopeNumFacets(p), 1);
    EXPECT_EQ(ztGetPtopeFacet(p, 0, &out), 1);
    ztVec3 in(0, 0, 0);
    EXPECT_EQ(ztPtopeContainsPt(p, &in), 1);

    // With a null polytope the queries answer -1, which cannot be mistaken for a count or for 0
    // meaning outside, while the setter answers 0 for failure. In the call with two nulls the
    // message names the polytope, so that argument is checked ahead of the box.
    NotifyCapture capture;
    EXPECT_EQ(ztGetPtopeNumFacets(NULL), -1);
    EXPECT_EQ(ztPtopeContainsBox(NULL, NULL), -1);
    EXPECT_EQ(ztPtopeFacet(NULL, 0, &f), 0);
    ztOrthoXformPtope(NULL, p, &ztIdentMat);
    EXPECT_TRUE(capture.has("ztPtopeContainsBox() NULL ztPolytope*."));
    EXPECT_TRUE(capture.has("ztOrthoXformPtope() NULL ztPolytope*."));
    ztMemory::checkDelete(p);
}

} // namespace
