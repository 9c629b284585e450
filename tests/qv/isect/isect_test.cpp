// Geometry-set intersection: random segments against random sets of every
// triangle type, indexed or not, filled or wireframe, with the triangle
// cache on and off, checked against a ray-triangle computation written
// here in double precision; then the rules a caller relies on (culling,
// clipping, discriminator answers, box hits, slots and pools), the cache
// itself, and the flux set-up function.
#include <ztGeoSet.h>
#include <ztHit.h>
#include <ztFlux.h>
#include <qvInit.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

class Isect : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
};

// Double precision keeps the reference result well ahead of the single-precision code it is
// compared with.
struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double len(V3 a) { return std::sqrt(dot(a, a)); }

// One triangle of a set as the Part's table lays it out: its primitive,
// its index within the primitive, and its corners' vertex slots.
struct Tri {
    // The corners are positions in Shape::slots, that is, before any index list is applied. They
    // are not positions in the coordinate array.
    int prim, tri, a, b, c;
};

// Rebuilds the triangle list by walking the primitives in order, with first as the running start
// vertex. Triangles and quads have a fixed size and ignore lengths. For the other types a negative
// length marks a hidden primitive, which is walked like a visible one.
std::vector<Tri> trianglesOf(int type, int n, const std::vector<int> &lengths)
{
    std::vector<Tri> out;
    int first = 0;
    for (int i = 0; i < n; i++) {
        switch (type) {
        case ZTGS_TRIS:
            out.push_back({i, 0, 3 * i, 3 * i + 1, 3 * i + 2});
            break;
        case ZTGS_QUADS:
            // The quad is cut along the diagonal from corner 1 to corner 3. Quad 1 has slots 4 to
            // 7 and gives (4, 5, 7) and (7, 5, 6).
            out.push_back({i, 0, 4 * i, 4 * i + 1, 4 * i + 3});
            out.push_back({i, 1, 4 * i + 3, 4 * i + 1, 4 * i + 2});
            break;
        case ZTGS_TRISTRIPS:
        case ZTGS_FLAT_TRISTRIPS: {
            int l = std::abs(lengths[i]);
            // A length below 3 gives no triangle; a length of 5 gives three, with j from 0 to 2.
            for (int j = 0; j + 2 < l; j++) {
                int v = first + j;
                // Odd triangles swap their first two corners so that the whole strip faces one
                // way. In a strip starting at slot 7, triangle 1 is (9, 8, 10).
                if (j % 2)
                    out.push_back({i, j, v + 1, v, v + 2});
                else
                    out.push_back({i, j, v, v + 1, v + 2});
            }
            // The start moves on even when the strip was hidden or too short for a triangle,
            // otherwise every later primitive would read the wrong slots.
            first += l;
            break;
        }
        default: { // polygons and fans
            int l = std::abs(lengths[i]);
            // All triangles share the first vertex: a fan of 4 starting at slot 4 gives (4, 5, 6)
            // and (4, 6, 7).
            for (int j = 0; j + 2 < l; j++)
                out.push_back({i, j, first, first + j + 1, first + j + 2});
            first += l;
            break;
        }
        }
    }
    return out;
}

// A set's data, with the vertex slots the walk numbers behind an index
// list (shuffled, with unused coordinates in between) when indexed.
struct Shape {
    int type = ZTGS_TRIS;
    int numPrims = 0;
    // Stays empty for triangles and quads, in which case make sets no lengths.
    std::vector<int> lengths;
    std::vector<float> coords;
    // Entry k says where in coords, counted in vertices, the coordinate of slot k lies. Empty for
    // a shape without an index list.
    std::vector<unsigned short> index;
    std::vector<V3> slots; // the coordinate of every vertex slot

    ztGeoSet *make(bool indexed, bool wire) const
    {
        ztGeoSet *g = ztNewGSet(NULL);
        g->setPrimType(type);
        g->setNumPrims(numPrims);
        if (!lengths.empty())
            g->setPrimLengths(const_cast<int *>(lengths.data()));
        g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, const_cast<float *>(coords.data()),
                   indexed ? const_cast<unsigned short *>(index.data()) : NULL);
        if (wire)
            g->setDrawMode(ZTGS_DRAW_WIRE, 1);
        return g;
    }
};

// Draws 3 to 7 primitives, with lengths from 0 to 7 where the type uses them, so empty and too
// short primitives turn up as well. The result keeps the coordinates twice: in slot order for the
// reference computation, and laid out in coords for the set.
Shape randomShape(std::mt19937 &rng, int type, bool indexed)
{
    std::uniform_real_distribution<float> c(-1, 1);
    std::uniform_int_distribution<int> len(0, 7), prims(3, 7);
    Shape s;
    s.type = type;
    s.numPrims = prims(rng);
    int slots = 0;
    for (int i = 0; i < s.numPrims; i++) {
        if (type == ZTGS_TRIS)
            slots += 3;
        else if (type == ZTGS_QUADS)
            slots += 4;
        else {
            int l = len(rng);
            // About one length in four is negated. The slots are counted by the plain length,
            // because a hidden primitive still takes up its vertices.
            s.lengths.push_back(rng() % 4 == 0 ? -l : l); // some hidden
            slots += l;
        }
    }
    // The values are drawn as floats and only widened to double, so turning them back into floats
    // loses nothing. The sweep relies on that when it compares corners with tolerance 0.
    for (int k = 0; k < slots; k++)
        s.slots.push_back({c(rng), c(rng), c(rng)});
    if (!indexed) {
        for (const V3 &v : s.slots)
            s.coords.insert(s.coords.end(), {(float)v.x, (float)v.y, (float)v.z});
        return s;
    }
    // Coordinates at shuffled positions, a decoy between every two.
    std::vector<int> order(slots);
    // The used coordinates take the odd positions. With 3 slots there are 7 coordinates: 1, 3 and
    // 5 are used, in shuffled order, and 0, 2, 4 and 6 stay decoys.
    for (int k = 0; k < slots; k++)
        order[k] = 2 * k + 1;
    std::shuffle(order.begin(), order.end(), rng);
    // Decoys sit at 99, far outside the -1 to 1 range of real coordinates, so a walk that ignores
    // or misreads the index list gives visibly wrong corners.
    s.coords.assign((size_t)(2 * slots + 1) * 3, 99.0f);
    for (int k = 0; k < slots; k++) {
        s.index.push_back((unsigned short)order[k]);
        float *p = &s.coords[(size_t)order[k] * 3];
        p[0] = (float)s.slots[k].x;
        p[1] = (float)s.slots[k].y;
        p[2] = (float)s.slots[k].z;
    }
    return s;
}

// What the nearest accepted hit of one segment is, or that the case is
// too close to a boundary to call.
struct Expect {
    // When this is set the other fields decide nothing, and the caller skips the segment.
    bool ambiguous = false;
    bool hit = false;
    double t = 0;
    Tri tri{};
    V3 normal{};
};

// Tests the segment against each triangle in turn and keeps the smallest accepted distance. D has
// to be of unit length, since t is compared with the length L. A result that rounding could tip
// either way is flagged rather than decided.
Expect nearest(const Shape &s, const std::vector<Tri> &tris, V3 P, V3 D, double L, int mode)
{
    Expect e;
    const double eps = 1e-4;
    std::vector<double> ts;
    for (const Tri &tr : tris) {
        V3 A = s.slots[tr.a], B = s.slots[tr.b], C = s.slots[tr.c];
        V3 e1 = B - A, e2 = C - A, n = cross(e1, e2);
        double nl = len(n);
        if (nl < 1e-6)
            continue; // degenerate: nothing to hit
        // Negative when the segment runs against the normal, which means it meets the front of the
        // triangle.
        double cosine = dot(n, D) / nl;
        // Moller-Trumbore.
        V3 pv = cross(D, e2);
        // A determinant near zero means that the segment is parallel to the plane, so there is no
        // single crossing point to divide out.
        double det = dot(e1, pv);
        if (std::fabs(det) < 1e-12)
            continue;
        V3 tv = P - A;
        double u = dot(tv, pv) / det;
        V3 qv = cross(tv, e1);
        double w = dot(D, qv) / det;
        double t = dot(e2, qv) / det;
        // The smallest of the three barycentric weights: positive inside the triangle, zero on an
        // edge, negative outside.
        double margin = std::min({u, w, 1 - u - w});
        // The distance to the nearer end of the segment, scaled by its length. With L = 3 and t =
        // 2.8 it is 0.2 / 4 = 0.05, and beyond either end it is negative.
        double tMargin = std::min(t, L - t) / (1 + L);
        bool near = std::fabs(margin) < eps || std::fabs(tMargin) < eps;
        bool inside = margin >= 0 && tMargin >= 0;
        if (std::fabs(cosine) < 1e-3) {
            // A wider band than eps applies here, because at such a flat angle a small rounding
            // error moves the crossing point far. A grazing triangle well outside the band is
            // simply a miss.
            if (margin > -0.01 && tMargin > -0.01)
                e.ambiguous = true; // grazing: the plane distance is unstable
            continue;
        }
        // Culling the back keeps only negative cosines, culling the front only positive ones. The
        // sweep's modes do not combine the two bits; OneTriangle covers that case.
        bool facing = !(mode & ZTSS_CULL_BACK) || cosine < 0;
        facing = facing && (!(mode & ZTSS_CULL_FRONT) || (mode & ZTSS_CULL_BACK) || cosine > 0);
        if (!facing)
            continue;
        // This has to come before the inside test, since a crossing just outside an edge might
        // count as a hit in single precision. Being too careful here costs a comparison, not a
        // wrong verdict.
        if (near)
            e.ambiguous = true;
        if (!inside)
            continue;
        ts.push_back(t);
        if (!e.hit || t < e.t) {
            e.hit = true;
            e.t = t;
            e.tri = tr;
            e.normal = (1 / nl) * n;
        }
    }
    // Two hits at one distance: the walk's order decides.
    int close = 0;
    // The nearest hit counts itself, so one is the normal result. Two or more mean a tie, for
    // example on an edge shared by two triangles.
    for (double t : ts)
        close += std::fabs(t - e.t) < eps * (1 + L);
    if (close > 1)
        e.ambiguous = true;
    return e;
}

// Compares component by component, bounds included, so a tolerance of 0 asks for exact equality.
bool near3(const ztVec3 &a, V3 b, double tol)
{
    return std::fabs(a[0] - b.x) <= tol && std::fabs(a[1] - b.y) <= tol &&
           std::fabs(a[2] - b.z) <= tol;
}

V3 v3(const ztVec3 &a) { return {a[0], a[1], a[2]}; }

// The random sweep: every triangle type, indexed or not, filled or in
// wireframe mode, cache on or off; segments aimed at the set's triangles
// or anywhere, ending before or after their target.
TEST_F(Isect, RandomSegmentsAgainstRayTriangle)
{
    const int types[] = {ZTGS_TRIS,    ZTGS_QUADS,   ZTGS_TRISTRIPS,    ZTGS_FLAT_TRISTRIPS,
                         ZTGS_POLYS,   ZTGS_TRIFANS, ZTGS_FLAT_TRIFANS};
    const int modes[] = {ZTSS_TRIS, ZTSS_TRIS | ZTSS_NORMALS, ZTSS_TRIS | ZTSS_CULL_BACK,
                         ZTSS_TRIS | ZTSS_CULL_FRONT | ZTSS_NORMALS};
    // The fixed seed makes a run repeatable with a given library. Each draw moves the sequence on,
    // so adding or dropping one changes every later shape and segment.
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> u01(0, 1), wide(-2.5, 2.5);
    int compared = 0, hits = 0, ambiguous = 0;
    for (int type : types)
        for (int indexed = 0; indexed < 2; indexed++)
            for (int wire = 0; wire < 2; wire++)
                for (int cache = 0; cache < 2; cache++) {
                    Shape s = randomShape(rng, type, indexed);
                    std::vector<Tri> tris = trianglesOf(type, s.numPrims, s.lengths);
                    ztGeoSet *g = s.make(indexed, wire);
                    if (cache) {
                        // The cache is built from the finished geometry, so this follows make. The
                        // mask argument of 0 must not end up as the set's mask, because the cached
                        // rounds still expect hits.
                        g->setIsectMask(0, ZTTRAV_IS_CACHE, 0);
                        EXPECT_EQ(g->triCacheCount, (int)tris.size());
                        // A shape whose lengths are all below 3 has no triangles, and then no
                        // table is expected either.
                        EXPECT_EQ(g->triCache != NULL, !tris.empty());
                    }
                    for (int call = 0; call < 4; call++) {
                        const std::string where =
                            "type " + std::to_string(type) + (indexed ? " indexed" : "") +
                            (wire ? " wire" : "") + (cache ? " cached" : "") + " call " +
                            std::to_string(call);
                        ztSegSet ss;
                        memset(&ss, 0, sizeof ss);
                        ss.segMode = modes[rng() % 4];
                        ss.segIsectMask = 0xFFFFFFFFu;
                        // Joining two random words leaves each bit set three times out of four, so
                        // most calls mix active and inactive slots.
                        ss.activeSegs = (uint32_t)rng() | (uint32_t)rng();
                        for (int i = 0; i < 32; i++) {
                            V3 P = {wide(rng), wide(rng), wide(rng)}, target;
                            // Aimed segments make up about 70 percent, since random ones alone
                            // would seldom hit. A shape without triangles gets only random
                            // targets.
                            if (!tris.empty() && u01(rng) < 0.7) {
                                const Tri &tr = tris[rng() % tris.size()];
                                // b is scaled by 1 - a, so a + b stays at or below 1 and the
                                // target lies within the triangle.
                                double a = u01(rng), b = u01(rng) * (1 - a);
                                target = s.slots[tr.a] + a * (s.slots[tr.b] - s.slots[tr.a]) +
                                         b * (s.slots[tr.c] - s.slots[tr.a]);
                            } else {
                                target = {wide(rng), wide(rng), wide(rng)};
                            }
                            V3 d = target - P;
                            double l = len(d);
                            d = (1 / l) * d;
                            ztSeg &seg = ss.segments[i];
                            seg.pos.set((float)P.x, (float)P.y, (float)P.z);
                            seg.dir.set((float)d.x, (float)d.y, (float)d.z);
                            // The length is 0.6 to 1.6 times the distance to the target, so some
                            // segments stop short of it and others run past.
                            seg.length = (float)(l * (0.6 + u01(rng)));
                        }
                        ztSegSet before = ss;
                        ztHit **out[32];
                        // The address of before serves as a filler that isect would not produce,
                        // which makes any write to an inactive slot show.
                        for (auto &o : out)
                            o = (ztHit **)&before;
                        int answered = g->isect(&ss, out);
                        EXPECT_EQ(memcmp(&ss, &before, sizeof ss), 0)
                            << where << ": triangle hits never change the caller's segments";
                        int counted = 0;
                        for (int i = 0; i < 32; i++) {
                            if (!(ss.activeSegs & (1u << i))) {
                                // isect leaves inactive slots alone, whereas ztHits::reset puts
                                // NULL into those below the highest active segment.
                                EXPECT_EQ(out[i], (ztHit **)&before) << where << " slot " << i;
                                continue;
                            }
                            ASSERT_NE(out[i], nullptr);
                            ztHit *h = out[i][0];
                            EXPECT_EQ(out[i][1], nullptr);
                            // Counted ahead of the ambiguity check, because the answer of isect
                            // covers all active segments, the doubtful ones included.
                            counted += (h->status & ZTHITF_HIT) != 0;
                            const ztSeg &sg = ss.segments[i];
                            // Reads the rounded segment back from the request instead of reusing
                            // the doubles it was made from, so both computations work on the same
                            // input.
                            V3 P = v3(sg.pos), D = v3(sg.dir);
                            Expect e = nearest(s, tris, P, D, sg.length, ss.segMode);
                            if (e.ambiguous) {
                                ambiguous++;
                                continue;
                            }
                            compared++;
                            SCOPED_TRACE(where + " segment " + std::to_string(i));
                            EXPECT_EQ(h->segSet, &ss);
                            EXPECT_EQ(h->gset, g);
                            if (!e.hit) {
                                EXPECT_EQ(h->status, 0u);
                                continue;
                            }
                            hits++;
                            unsigned int status = 0x3B | ((ss.segMode & ZTSS_NORMALS) ? 0x4 : 0);
                            // Stops the test on a mismatch, as the fields below mean nothing
                            // without a matching hit.
                            ASSERT_EQ(h->status, status);
                            EXPECT_EQ(h->segIndex, i);
                            EXPECT_EQ(h->primIndex, e.tri.prim);
                            EXPECT_EQ(h->triIndex, e.tri.tri);
                            EXPECT_TRUE(near3(h->point, P + e.t * D, 1e-4)) << "distance " << e.t;
                            const int corner[3] = {e.tri.a, e.tri.b, e.tri.c};
                            // Tolerance 0 works because the corners are copies of the set's own
                            // floats; the computed point above needs 1e-4.
                            for (int k = 0; k < 3; k++)
                                EXPECT_TRUE(near3(h->triVerts[k], s.slots[corner[k]], 0))
                                    << "corner " << k;
                            if (status & ZTHITF_NORMAL) {
                                EXPECT_TRUE(near3(h->normal, e.normal, 1e-4));
                            }
                            // The segment as it stood: its start, at least as
                            // long as the hit's distance.
                            EXPECT_TRUE(near3(h->seg.pos, P, 0));
                            EXPECT_GE(h->seg.length, e.t - 1e-4);
                        }
                        EXPECT_EQ(answered, counted) << where;
                    }
                    g->checkDelete();
                }
    // Guards against a sweep that passes because it compared next to nothing. There are 56 sets
    // with 4 calls of 32 segments, 7168 slots, about three quarters of them active, so the limits
    // leave ample room for another library's random distributions.
    EXPECT_GT(compared, 2500);
    EXPECT_GT(hits, 800);
    EXPECT_LT(ambiguous, compared / 10);
}

// One set, one request: the pieces of the edge cases below.
struct Request {
    // The zeroed request has no discriminator and no user data. By default it holds one active
    // segment, number 0, and asks for triangle hits, and each test changes just what it needs.
    ztSegSet ss;
    ztHit **out[32];
    int answer = 0;

    Request()
    {
        memset(&ss, 0, sizeof ss);
        ss.segMode = ZTSS_TRIS;
        ss.segIsectMask = 0xFFFFFFFFu;
        ss.activeSegs = 1;
        // NULL slots let go report that isect wrote nothing at all, as opposed to a record with an
        // empty status.
        for (auto &o : out)
            o = NULL;
    }
    // d is expected to be of unit length, since l is a distance along it.
    void seg(int i, V3 p, V3 d, float l)
    {
        ss.segments[i].pos.set((float)p.x, (float)p.y, (float)p.z);
        ss.segments[i].dir.set((float)d.x, (float)d.y, (float)d.z);
        ss.segments[i].length = l;
    }
    // Returns the first record of slot i, or NULL if the slot was not filled. The records belong
    // to the process pool and are picked by segment number, so the next go on the same slot, even
    // from another Request, overwrites this one. Read it first.
    ztHit *go(ztGeoSet *g, int i = 0)
    {
        answer = g->isect(&ss, out);
        return out[i] ? out[i][0] : NULL;
    }
};

// Leave lengths NULL for types with a fixed number of vertices, and index NULL when the vertices
// are used in order.
ztGeoSet *setOf(int type, int n, float *coords, int *lengths = NULL,
                unsigned short *index = NULL)
{
    ztGeoSet *g = ztNewGSet(NULL);
    g->setPrimType(type);
    g->setNumPrims(n);
    g->setPrimLengths(lengths);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords, index);
    return g;
}

float unitTri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};

TEST_F(Isect, OneTriangle)
{
    ztGeoSet *g = setOf(ZTGS_TRIS, 1, unitTri);
    // The segment starts at z = 1 and runs down onto the triangle at z = 0, whose normal points
    // up, so it meets the front after a distance of 1. A length of 0.5 misses and a length of
    // exactly 1 still hits.
    struct Case {
        const char *name;
        int mode;
        float length;
        unsigned int status;
    } cases[] = {
        {"plain", ZTSS_TRIS, 2, 0x3B},
        {"normals", ZTSS_TRIS | ZTSS_NORMALS, 2, 0x3F},
        {"cull back keeps a front hit", ZTSS_TRIS | ZTSS_CULL_BACK, 2, 0x3B},
        {"cull front drops it", ZTSS_TRIS | ZTSS_CULL_FRONT, 2, 0},
        {"too short", ZTSS_TRIS, 0.5f, 0},
        {"exactly long enough", ZTSS_TRIS, 1, 0x3B},
        {"box only", ZTSS_BOX, 2, 0x03},
        {"neither tris nor box", ZTSS_NORMALS, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Request r;
        r.ss.segMode = c.mode;
        r.seg(0, {0.25, 0.25, 1}, {0, 0, -1}, c.length);
        ztHit *h = r.go(g);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->status, c.status);
        EXPECT_EQ(r.answer, c.status ? 1 : 0);
        if (c.status & ZTHITF_TRI) {
            EXPECT_EQ(h->point[0], 0.25f);
            EXPECT_EQ(h->point[1], 0.25f);
            EXPECT_EQ(h->point[2], 0.0f);
        }
        ztVec3 n;
        // The query answers 12 bytes whether or not a normal was recorded; without the flag they
        // are zeros.
        EXPECT_EQ(h->query(ZTQHIT_NORMAL, &n), 12);
        EXPECT_EQ(n[2], (c.status & ZTHITF_NORMAL) ? 1.0f : 0.0f);
    }
    // A segment in the triangle's plane is parallel to it.
    Request r;
    r.seg(0, {-1, 0.25, 0}, {1, 0, 0}, 3);
    EXPECT_EQ(r.go(g)->status, 0u);
    // Both cull bits: nothing happens at all.
    Request both;
    both.ss.segMode = ZTSS_TRIS | ZTSS_CULL_BACK | ZTSS_CULL_FRONT;
    both.seg(0, {0.25, 0.25, 1}, {0, 0, -1}, 2);
    // The slot keeps the NULL from the constructor, while an ordinary miss hands out a record with
    // status 0.
    EXPECT_EQ(both.go(g), nullptr);
    EXPECT_EQ(both.answer, 0);
    // A mask that shares no bit with the set's.
    g->setIsectMask(0x2, ZTGS_ISECT_SET_MASK, 1);
    Request masked;
    masked.ss.segIsectMask = 0x1;
    masked.seg(0, {0.25, 0.25, 1}, {0, 0, -1}, 2);
    EXPECT_EQ(masked.go(g)->status, 0u);
    g->checkDelete();
}

TEST_F(Isect, NearestOfTwoWhicheverComesFirst)
{
    // Both arrays hold triangles at z = 0 and z = 1, in opposite order. From z = 3 the nearer one
    // is z = 1, primitive 1 in below and primitive 0 in above, so picking the first or last one
    // found would fail one of the rounds.
    float below[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1};
    float above[] = {0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (float *coords : {below, above}) {
        ztGeoSet *g = setOf(ZTGS_TRIS, 2, coords);
        Request r;
        r.seg(0, {0.25, 0.25, 3}, {0, 0, -1}, 5);
        ztSeg caller = r.ss.segments[0];
        ztHit *h = r.go(g);
        EXPECT_EQ(h->point[2], 1.0f);
        EXPECT_EQ(h->primIndex, coords == below ? 1 : 0);
        EXPECT_EQ(memcmp(&r.ss.segments[0], &caller, sizeof caller), 0);
        g->checkDelete();
    }
}

TEST_F(Isect, QuadAndStripIndices)
{
    // The diagonal between corners 1 and 3 is the line x + y = 1. The first segment lies at 0.2 +
    // 0.5 = 0.7, in triangle 0, and the second at 0.8 + 0.5 = 1.3, in triangle 1.
    float quad[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    ztGeoSet *q = setOf(ZTGS_QUADS, 1, quad);
    Request a, b;
    a.seg(0, {0.2, 0.5, 1}, {0, 0, -1}, 2); // in (0, 1, 3)
    b.seg(0, {0.8, 0.5, 1}, {0, 0, -1}, 2); // in (3, 1, 2)
    EXPECT_EQ(a.go(q)->triIndex, 0);
    EXPECT_EQ(b.go(q)->triIndex, 1);
    q->checkDelete();

    // Strips {4, -3, 5}: the hidden strip is walked; strip 2 starts at
    // vertex 7. Each strip lies at its own height.
    int lengths[] = {4, -3, 5};
    std::vector<float> c;
    const int heights[] = {0, 1, 2};
    // Each strip zigzags between y = 0 and y = 1 while x grows by one every second vertex. Strip 2
    // runs (0,0), (0,1), (1,0), (1,1), (2,0).
    for (int s = 0; s < 3; s++)
        for (int v = 0; v < std::abs(lengths[s]); v++)
            c.insert(c.end(), {(float)(v / 2), (float)(v % 2), (float)heights[s]});
    // The list maps each vertex to itself, so the indexed walk has to give the same answers as the
    // plain one.
    std::vector<unsigned short> index(12);
    for (int k = 0; k < 12; k++)
        index[k] = (unsigned short)k;
    for (unsigned short *ix : {(unsigned short *)NULL, index.data()}) {
        ztGeoSet *g = setOf(ZTGS_TRISTRIPS, 3, c.data(), lengths, ix);
        Request r;
        r.ss.activeSegs = 0x3;
        // Runs from z = 1.5 to 0.5, so it crosses only the hidden strip at z = 1. The next segment
        // ends at z = 1.5 and reaches only strip 2.
        r.seg(0, {0.3, 0.3, 1.5}, {0, 0, -1}, 1); // down to the hidden strip
        r.seg(1, {1.3, 0.3, 3}, {0, 0, -1}, 1.5); // strip 2's third triangle
        ztHit *h0 = r.go(g, 0);
        // Both segments were answered by the one call above, so the second record is taken from
        // its slot without another go.
        ztHit *h1 = r.out[1][0];
        EXPECT_EQ(h0->primIndex, 1);
        EXPECT_EQ(h0->triIndex, 0);
        EXPECT_EQ(h1->primIndex, 2);
        EXPECT_EQ(h1->triIndex, 2);
        EXPECT_EQ(h1->triVerts[0][0], 1.0f) << "triangle 2 of strip 2 is vertices 9, 10, 11";
        EXPECT_EQ(h1->triVerts[2][0], 2.0f);
        g->checkDelete();
    }
}

// Slots, the candidate record, user data, and the box tests.
TEST_F(Isect, SlotsAndCandidate)
{
    ztGeoSet *g = setOf(ZTGS_TRIS, 1, unitTri);
    Request r;
    r.ss.activeSegs = 0x5;
    r.ss.segUserData = (void *)0x77;
    ztHit **untouched = (ztHit **)&r;
    r.out[1] = untouched;
    r.seg(0, {0.25, 0.25, 1}, {0, 0, -1}, 2);
    r.seg(2, {5, 5, 1}, {0, 0, -1}, 2);
    r.go(g);
    EXPECT_EQ(r.answer, 1);
    EXPECT_EQ(r.out[1], untouched);
    EXPECT_EQ(r.out[0][0], (ztHit *)(*_qvHitList)[0]);
    EXPECT_EQ(r.out[2][0], (ztHit *)(*_qvHitList)[2]);
    // User data reaches every record handed out, also that of segment 2, which missed.
    EXPECT_EQ(r.out[0][0]->getUserData(), (void *)0x77);
    EXPECT_EQ(r.out[2][0]->getUserData(), (void *)0x77);
    EXPECT_EQ(r.out[2][0]->status, 0u);
    // Candidates are built in the record after that of the highest active segment: 2 + 1 = 3 here,
    // and 32, the spare, for segment 31. Anything kept in that record is lost. Its status still
    // shows segment 0's hit because segment 2 found none.
    ztHit *candidate = (ztHit *)(*_qvHitList)[3];
    EXPECT_EQ(candidate->gset, g) << "record 3 built the candidates";
    EXPECT_EQ(candidate->status, 0x3Bu);
    // Segment 31 takes the spare record as its candidate.
    Request last;
    last.ss.activeSegs = 0x80000000u;
    last.seg(31, {0.25, 0.25, 1}, {0, 0, -1}, 2);
    EXPECT_EQ(last.go(g, 31)->status, 0x3Bu);
    EXPECT_EQ(ztHits::getSpareHitAtom()->gset, g);
    EXPECT_EQ(ztGSetIsectSegs(g, &last.ss, last.out), 1);
    {
        zttest::NotifyCapture cap;
        EXPECT_EQ(ztGSetIsectSegs(NULL, &last.ss, last.out), -1);
        EXPECT_TRUE(cap.has("ztGSetIsectSegs() NULL ztGeoSet*."));
    }
    g->checkDelete();
}

TEST_F(Isect, BoxHitsClipTheCallersSegment)
{
    // A line set: no triangles, only its box (0..2, 0..1, 0..1).
    float line[] = {0, 0, 0, 2, 1, 1};
    ztGeoSet *g = setOf(ZTGS_LINES, 1, line);
    Request r;
    r.ss.segMode = ZTSS_BOX | ZTSS_NORMALS;
    r.seg(0, {-1, 0.5, 0.5}, {1, 0, 0}, 5);
    ztHit *h = r.go(g);
    // 0x03 is the status of a box hit, and 0x04 is added for the normal the mode asks for.
    EXPECT_EQ(h->status, 0x07u);
    EXPECT_EQ(h->point[0], 0.0f);
    EXPECT_EQ(h->normal[0], -1.0f);
    // The start at x = -1 and the entry at x = 0 leave a length of 1. Box hits write this into the
    // caller's request even without a discriminator, so a request used again starts out shortened.
    EXPECT_EQ(r.ss.segments[0].length, 1.0f) << "the caller's segment ends at the entry";
    // Starting inside: only the exit, with CULL_BACK not even that.
    Request in;
    in.ss.segMode = ZTSS_BOX;
    in.seg(0, {1, 0.5, 0.5}, {1, 0, 0}, 5);
    // From x = 1 inside the box the first crossing is the exit at x = 2, one unit on.
    EXPECT_EQ(in.go(g)->point[0], 2.0f);
    EXPECT_EQ(in.ss.segments[0].length, 1.0f);
    Request culled;
    culled.ss.segMode = ZTSS_BOX | ZTSS_CULL_BACK;
    culled.seg(0, {1, 0.5, 0.5}, {1, 0, 0}, 5);
    // The exit counts as a back face, so culling backs leaves nothing to report.
    EXPECT_EQ(culled.go(g)->status, 0u);
    // From outside with CULL_FRONT: no entry, only the exit.
    Request back;
    back.ss.segMode = ZTSS_BOX | ZTSS_CULL_FRONT;
    back.seg(0, {-1, 0.5, 0.5}, {1, 0, 0}, 5);
    EXPECT_EQ(back.go(g)->point[0], 2.0f);
    // With the entry culled, the segment is cut at the exit instead, 2 - (-1) = 3 units from its
    // start.
    EXPECT_EQ(back.ss.segments[0].length, 3.0f);
    g->checkDelete();
}

// Discriminator answers, and what they do to the segment and the request.
int discAnswer = 0;
// disc receives nothing but the hit, so its answer and its records are kept in globals. Each case
// has to reset them before it calls go.
int discCalls = 0;
std::vector<float> discSeen;
int disc(ztHit *h)
{
    discCalls++;
    discSeen.push_back(h->point[2]);
    // User data must already be on the candidate when the discriminator runs, not just on the
    // recorded hit.
    EXPECT_EQ(h->getUserData(), (void *)0x55);
    return discAnswer;
}

TEST_F(Isect, DiscriminatorAnswers)
{
    // Three stacked triangles at z = 0, 1, 2 under a box from z 0 to 2.
    float stack[27];
    // Copies unitTri three times and replaces every third float, the z, with the number of the
    // copy.
    for (int t = 0; t < 3; t++)
        for (int k = 0; k < 9; k++)
            stack[9 * t + k] = k % 3 == 2 ? (float)t : unitTri[k];
    ztGeoSet *g = setOf(ZTGS_TRIS, 3, stack);
    // Both segments start at z = 3 with length 5 and pass all three triangles, which are walked
    // from z = 0 up. So each case can be followed by hand, and calls counts both segments
    // together.
    struct Case {
        const char *name;
        int mode;
        int answer;
        // Six is 2 segments times 3 triangles. Clipping the start at z = 0 leaves the other two
        // behind it, so one call each. Pruning alone on the box gives 2 x (2 box crossings + 3
        // triangles) = 10.
        int calls;           // discriminator calls
        float recorded;      // z of the recorded hit, -1: none
        int result;          // isect's answer
        // A 0 here means that segment 1 missed out, either because the request or the set ended
        // during segment 0 or because its hits were ignored.
        unsigned int status; // segment 1's status (it passes the same triangles)
        // Only box clips show up here. Clipping the start at the exit moves it from z = 3 to z = 0
        // and leaves 5 - 3 = 2; clipping the end at the entry, z = 2, leaves 1.
        float startZ, length; // the caller's segment 0 afterwards
    } cases[] = {
        {"go on, no clip: every triangle, the last wins", ZTSS_TRIS, ZTDISC_CONT, 6, 2, 2, 0x3B,
         3, 5},
        {"clip the end: nearest", ZTSS_TRIS, ZTDISC_CLIP_END, 6, 2, 2, 0x3B, 3, 5},
        {"clip the start: the rest lies past the others", ZTSS_TRIS, ZTDISC_CLIP_START, 2, 0, 2,
         0x3B, 3, 5},
        {"ignore and stop: stays active", ZTSS_TRIS, ZTDISC_IGNORE | ZTDISC_STOP, 6, -1, 0, 0, 3,
         5},
        {"stop: one hit each", ZTSS_TRIS, ZTDISC_STOP, 2, 0, 2, 0x3B, 3, 5},
        {"stop all: the request ends", ZTSS_TRIS, ZTDISC_STOP | ZTDISC_ALL, 1, 0, 1, 0, 3, 5},
        {"box, ignore and stop: stopped", ZTSS_BOX | ZTSS_TRIS, ZTDISC_IGNORE | ZTDISC_STOP, 2,
         -1, 0, 0, 3, 5},
        {"box, prune all: the set ends", ZTSS_BOX | ZTSS_TRIS, ZTDISC_PRUNE | ZTDISC_ALL, 1, 2, 1,
         0, 3, 5},
        {"box, prune alone: goes on", ZTSS_BOX | ZTSS_TRIS, ZTDISC_PRUNE, 10, 2, 2, 0x3B, 3, 5},
        {"box, go on: entry and exit", ZTSS_BOX, ZTDISC_CONT, 4, 0, 2, 0x03, 3, 5},
        // Entry at z 2, exit at z 0: the caller's segment starts at each.
        {"box, clip the start: from the exit on", ZTSS_BOX, ZTDISC_CLIP_START, 4, 0, 2, 0x03, 0,
         2},
        {"box, clip the end: to the entry", ZTSS_BOX, ZTDISC_CLIP_END, 2, 2, 2, 0x03, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        discAnswer = c.answer;
        discCalls = 0;
        discSeen.clear();
        Request r;
        r.ss.discriminator = disc;
        r.ss.segMode = c.mode;
        r.ss.segUserData = (void *)0x55;
        r.ss.activeSegs = 0x3;
        r.seg(0, {0.25, 0.25, 3}, {0, 0, -1}, 5);
        r.seg(1, {0.3, 0.3, 3}, {0, 0, -1}, 5);
        ztSeg caller = r.ss.segments[0];
        ztHit *h = r.go(g);
        EXPECT_EQ(discCalls, c.calls);
        EXPECT_EQ(r.answer, c.result);
        if (c.recorded < 0) {
            EXPECT_EQ(h->status, 0u);
        } else {
            EXPECT_EQ(h->point[2], c.recorded);
        }
        EXPECT_EQ(r.out[1][0]->status, c.status);
        // Box modes are left out, as their clips are written to the caller's segment; the two
        // checks below cover them.
        if (!(c.mode & ZTSS_BOX)) {
            EXPECT_EQ(memcmp(&r.ss.segments[0], &caller, sizeof caller), 0);
        }
        EXPECT_EQ(r.ss.segments[0].pos[2], c.startZ);
        EXPECT_EQ(r.ss.segments[0].length, c.length);
    }
    g->checkDelete();
}

// A bound never computed (or stale after new coordinates) is computed
// before it is used; a cache built for fewer triangles than the set now
// has is read only as far as it goes.
TEST_F(Isect, StaleBoundAndCache)
{
    float far[] = {10, 10, 10, 11, 10, 10, 10, 11, 10};
    ztGeoSet *g = setOf(ZTGS_TRIS, 1, far);
    ztBox box;
    // Computes the bound while the triangle is still out at 10. Had isect gone by that bound after
    // the coordinates changed, the segment near the origin would have been rejected.
    g->getBound(&box);
    g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, unitTri, NULL);
    Request r;
    r.seg(0, {0.25, 0.25, 1}, {0, 0, -1}, 2);
    EXPECT_EQ(r.go(g)->status, 0x3Bu);

    float two[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 5, 1, 0, 5, 0, 1, 5};
    ztGeoSet *s = setOf(ZTGS_TRIS, 1, two);
    s->setIsectMask(0, ZTTRAV_IS_CACHE, 0);
    EXPECT_EQ(s->triCacheCount, 1);
    // The cache still has one entry while the set now has two triangles. The segment runs from z =
    // 6 to 4 and can only meet the second, at z = 5, so its data has to come from the coordinates.
    s->setNumPrims(2);
    Request up;
    up.seg(0, {0.25, 0.25, 6}, {0, 0, -1}, 2);
    ztHit *h = up.go(s);
    EXPECT_EQ(h->status, 0x3Bu);
    EXPECT_EQ(h->primIndex, 1);
    s->setIsectMask(0, ZTGS_ISECT_FREE_CACHE, 0);
    EXPECT_EQ(s->triCache, nullptr);
    EXPECT_EQ(s->triCacheCount, 0);
    g->checkDelete();
    s->checkDelete();
}

TEST_F(Isect, CacheEntries)
{
    // The two axes are those left after dropping the one where the normal is largest, so the
    // triangle keeps the largest area when projected. In the last case all three components are
    // equally large, and z is dropped.
    struct Case {
        float c[9];
        unsigned short a0, a1;
    } cases[] = {
        {{0, 0, 0, 1, 0, 0, 0, 1, 0}, 0, 1}, // normal along z
        {{0, 0, 0, 0, 1, 0, 0, 0, 1}, 1, 2}, // along x
        {{0, 0, 0, 0, 0, 1, 1, 0, 0}, 0, 2}, // along y
        {{0, 0, 0, 1, 1, 0, 0, 1, 1}, 0, 1}, // (1, -1, 1): ties keep (0, 1)
    };
    for (const Case &c : cases) {
        ztVec3 T0, T1, T2;
        T0.set(c.c[0], c.c[1], c.c[2]);
        T1.set(c.c[3], c.c[4], c.c[5]);
        T2.set(c.c[6], c.c[7], c.c[8]);
        _ztTriCache e;
        cacheTri(&e, T0, T1, T2);
        EXPECT_EQ(e.axis0, c.a0);
        EXPECT_EQ(e.axis1, c.a1);
        EXPECT_NEAR(e.normal.length(), 1.0f, 1e-6);
        EXPECT_NEAR(e.offset, e.normal.dot(T1), 1e-6);
        // Twice the signed area of the projected triangle. In the third case, on axes 0 and 2, it
        // is 0 * 0 - 1 * 1 = -1, so invDet has to keep the sign.
        float det = (T1[c.a0] - T0[c.a0]) * (T2[c.a1] - T0[c.a1]) -
                    (T1[c.a1] - T0[c.a1]) * (T2[c.a0] - T0[c.a0]);
        EXPECT_FLOAT_EQ(e.invDet, 1 / det);
    }
    // A degenerate triangle: a zero normal and the determinant floor.
    ztVec3 p;
    p.set(1, 1, 1);
    _ztTriCache e;
    cacheTri(&e, p, p, p);
    EXPECT_EQ(e.normal[0], 0.0f);
    // Three equal corners give a determinant of 0. The floor ztEta takes its place, so the
    // division stays finite.
    EXPECT_FLOAT_EQ(e.invDet, 1 / ztEta);

    // Entry counts by type; points and lines get none.
    int lengths[] = {5, -4, 2, 0, 3};
    // All coordinates are equal, so every triangle is degenerate, yet each still gets an entry.
    // The count follows the lengths alone, which keeps entries in step with the walk.
    std::vector<float> coords(3 * 20, 0.5f);
    struct Count {
        int type, n, entries;
    } counts[] = {{ZTGS_TRIS, 4, 4},      {ZTGS_QUADS, 3, 6},   {ZTGS_TRISTRIPS, 5, 3 + 2 + 1},
                  {ZTGS_TRIFANS, 5, 6},   {ZTGS_POLYS, 2, 5},   {ZTGS_POINTS, 5, 0},
                  {ZTGS_LINESTRIPS, 5, 0}};
    for (const Count &c : counts) {
        ztGeoSet *g = setOf(c.type, c.n, coords.data(), lengths);
        g->setIsectMask(0, ZTTRAV_IS_CACHE, 0);
        EXPECT_EQ(g->triCacheCount, c.entries) << "type " << c.type;
        EXPECT_EQ(g->triCache != NULL, c.entries > 0);
        ztGeoSet *copy = ztNewGSet(NULL);
        copy->copy(g);
        EXPECT_EQ(copy->triCacheCount, c.entries);
        // The copy goes first, so the original must still be able to let go of its own cache
        // afterwards.
        copy->checkDelete();
        g->checkDelete();
    }
}

TEST_F(Isect, FluxOfSets)
{
    // Called with NULL the function builds nothing and answers how many bytes a set needs, which
    // tells the flux how large to make each buffer.
    EXPECT_EQ(ztFluxedGSetInit(NULL), (int)sizeof(ztGeoSet));
    ztFlux *f = new ztFlux(ztFluxedGSetInit, 2);
    ztGeoSet *g = (ztGeoSet *)f->getCurData();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isExactType(ztGeoSet::getClassType()));
    // A set built inside a flux buffer must come with the defaults checked here, such as a mask
    // with every bit set.
    EXPECT_EQ(g->getIsectMask(), 0xFFFFFFFFu);
    EXPECT_EQ(g->drawIndex, ZTGS_ERROR_DRAW_INDEX);
    f->checkDelete();
}

} // namespace
