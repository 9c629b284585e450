// Random height grids made by the terrain builder, queried along lines
// through random points and through every vertex and every edge midpoint
// of the finest faces, vertical and oblique: segment sets, and
// projections onto the finest surface from above (ray mode) and from the
// point itself (line mode), against a brute force in double over the same
// triangles. A line whose answer changes when it is moved 1e-5 aside (it
// grazes a crease or the outer boundary) may answer either way; every
// other answers as the brute force does, its point within a few units in
// the last place. Vertical lines through vertices and edge midpoints and
// projections from a vertex itself lie on the surface, its outer boundary
// included: they always meet it.
//
// Last, the outer posts of random terrains, through the node as through
// the terrain itself: the node's bound holds the whole finest surface.
//
// ZT_TERRAIN_SWEEP sets the random points per grid (64 by default) and,
// from 200 on, the random terrains (200 by default); scripts/sweep.sh runs
// 2000 of each in an optimised build and prints the counts.
#include "brute.h"
#include "forest.h"

#include <zt.h>
#include <ztASD.h>
#include <ztHit.h>
#include <ztSegSet.h>
#include <ztdu.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

using namespace terraintest;

namespace {

// The brute force over the finest faces the queries may use.
struct Surface {
    std::vector<Tri> tris;

    explicit Surface(const ztTerrain *t) : tris(finestTriangles(t)) {}

    // The triangles that may lie within `r` of the line through o along
    // d (u, v and d orthonormal): their boxes seen along the line.
    std::vector<int> near(const D3 &o, const D3 &u, const D3 &v, double r) const
    {
        std::vector<int> out;
        for (size_t i = 0; i < tris.size(); i++) {
            double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
            for (const D3 &c : tris[i]) {
                const double a[2] = {(c - o).dot(u), (c - o).dot(v)};
                for (int k = 0; k < 2; k++) {
                    lo[k] = std::min(lo[k], a[k]);
                    hi[k] = std::max(hi[k], a[k]);
                }
            }
            if (lo[0] <= r && hi[0] >= -r && lo[1] <= r && hi[1] >= -r)
                out.push_back((int)i);
        }
        return out;
    }

    // The crossing of the line o + t d nearest to o with t in [lo, hi]
    // (by |t|) among the triangles `ids`, edges widened by `slack` in
    // barycentric units.
    bool nearest(const std::vector<int> &ids, const D3 &o, const D3 &d, double lo, double hi,
                 double slack, double *t) const
    {
        bool found = false;
        for (const int i : ids) {
            double at;
            if (!crossing(tris[(size_t)i], o, d, slack, &at) || at < lo || at > hi)
                continue;
            if (!found || std::fabs(at) < std::fabs(*t))
                *t = at;
            found = true;
        }
        return found;
    }
};

// One query: the line the toolkit receives (float start and direction),
// the range of its parameter, and whether it lies on the surface.
struct Query {
    std::string what;
    float pos[3], dir[3];
    double lo, hi;
    bool onSurface;
};

struct Tally {
    long cases = 0, grazing = 0, misses = 0, falseHits = 0, wrongPoints = 0;
    std::vector<std::string> faults;
};

// Checks the toolkit's answer (hit, point) against the brute force.
void judge(const Surface &s, const Query &q, bool hit, const float *point, Tally &tally)
{
    tally.cases++;
    const D3 o = d3(q.pos), d = d3(q.dir);
    D3 u = std::fabs(d.z) < 0.9 ? D3{0, 0, 1}.cross(d) : D3{1, 0, 0}.cross(d);
    u = u * (1.0 / std::sqrt(u.dot(u)));
    const D3 v = d.cross(u);
    const std::vector<int> ids = s.near(o, u, v, 2e-5);
    double t0 = 0;
    const bool want = s.nearest(ids, o, d, q.lo, q.hi, 1e-9, &t0);
    // The same line moved 1e-5 aside, four ways.
    bool stable = true;
    for (int k = 0; k < 4 && stable; k++) {
        const double a = (30.0 + 90.0 * k) * M_PI / 180.0;
        const D3 moved = o + (u * std::cos(a) + v * std::sin(a)) * 1e-5;
        double t = 0;
        const bool h = s.nearest(ids, moved, d, q.lo, q.hi, 0.0, &t);
        stable = h == want && (!h || std::fabs(t - t0) <= 1e-3);
    }
    if (!stable && !q.onSurface) {
        tally.grazing++;
        return;
    }
    std::ostringstream why;
    why.precision(9);
    why << q.what << " from (" << q.pos[0] << ", " << q.pos[1] << ", " << q.pos[2] << ") along ("
        << q.dir[0] << ", " << q.dir[1] << ", " << q.dir[2] << ")";
    if (want && !hit) {
        tally.misses++;
        why << ": missed the surface at t = " << t0;
    } else if (!want && hit) {
        tally.falseHits++;
        why << ": met (" << point[0] << ", " << point[1] << ", " << point[2]
            << ") where nothing lies";
    } else if (want) {
        const D3 at = o + d * t0;
        const double w[3] = {at.x, at.y, at.z};
        double scale = 0;
        for (int k = 0; k < 3; k++)
            scale = std::max(scale, std::fabs(w[k]));
        const double tol = std::ldexp(4 * scale + 2 * std::fabs(t0), -23) + 1e-6;
        bool near = true;
        for (int k = 0; k < 3; k++)
            near = near && std::fabs(point[k] - w[k]) <= tol;
        if (near)
            return;
        tally.wrongPoints++;
        why << ": met (" << point[0] << ", " << point[1] << ", " << point[2] << "), not ("
            << w[0] << ", " << w[1] << ", " << w[2] << ")";
    } else {
        return;
    }
    if (tally.faults.size() < 12)
        tally.faults.push_back(why.str());
}

struct GridCase {
    const char *name;
    int nx, ny;
    float spacing, x0, y0, relief; // relief: the largest rise per unit of run
    int levels;
};

// The random points of a sweep: ZT_TERRAIN_SWEEP, else 64.
int randomPoints()
{
    const char *env = getenv("ZT_TERRAIN_SWEEP");
    return env != NULL ? std::max(0, atoi(env)) : 64;
}

// Sweeps one grid: every query kind through every point; the counts per
// kind.
std::map<std::string, Tally> sweep(const GridCase &g, std::mt19937 &rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<ztVec3> posts;
    for (int j = 0; j < g.ny; j++)
        for (int i = 0; i < g.nx; i++)
            posts.emplace_back(g.x0 + g.spacing * i, g.y0 + g.spacing * j,
                               g.relief * g.spacing * unit(rng));
    ztASD *asd = ztdBuildASD(g.nx, g.ny, posts.data(), 0, g.levels, 0, 0, 0, 0, 0);
    EXPECT_NE(asd, nullptr) << g.name;
    if (asd == nullptr)
        return {};
    ztTerrain *t = asd->zt_getTerrain();
    const Surface surface(t);
    ztBox box;
    t->getBBox(&box);
    const float reach = (box.max[0] - box.min[0]) + (box.max[1] - box.min[1]) +
                        (box.max[2] - box.min[2]) + 1.0f;

    // Points on the surface: the finest faces' corners and edge midpoints,
    // each with whether it is exact in x, y (a corner, or the midpoint of
    // a side along x or y).
    struct Point {
        ztVec3 p;
        const char *what;
        bool exactXY, corner;
    };
    std::vector<Point> points;
    std::set<int> corners;
    std::set<std::pair<int, int>> edges;
    for (int f = 0; f < t->numFaces; f++) {
        const ztTerrainFace &face = t->faces[f];
        if (face.child[0] > f || (face.m & ZTASD_FACE_NOQUERY))
            continue;
        for (int i = 0; i < 3; i++) {
            const int a = face.vert[i], b = face.vert[(i + 1) % 3];
            corners.insert(a);
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    }
    for (int v : corners)
        points.push_back({t->verts[v].v0, "vertex", true, true});
    for (const auto &e : edges) {
        const ztVec3 &a = t->verts[e.first].v0, &b = t->verts[e.second].v0;
        ztVec3 m;
        for (int k = 0; k < 3; k++)
            m[k] = (float)(((double)a[k] + b[k]) / 2);
        points.push_back({m, "edge midpoint", a[0] == b[0] || a[1] == b[1], false});
    }
    for (int n = randomPoints(), i = 0; i < n; i++) {
        ztVec3 p;
        for (int k = 0; k < 3; k++)
            p[k] = box.min[k] + (box.max[k] - box.min[k]) * (1.2f * unit(rng) - 0.1f);
        points.push_back({p, "random point", false, false});
    }

    std::map<std::string, Tally> tally;
    std::vector<std::pair<Query, bool>> segments; // through isect, 32 at a time
    auto runSegments = [&]() {
        ztSegSet ss = {};
        ss.segMode = ZTSS_TRIS;
        for (size_t i = 0; i < segments.size(); i++) {
            const Query &q = segments[i].first;
            ss.segments[i].pos.set(q.pos[0], q.pos[1], q.pos[2]);
            ss.segments[i].dir.set(q.dir[0], q.dir[1], q.dir[2]);
            ss.segments[i].length = (float)q.hi;
            ss.activeSegs |= 1u << i;
        }
        ztHit **hits[ZT_MAX_SEGS];
        t->isect(&ss, hits);
        for (size_t i = 0; i < segments.size(); i++) {
            const ztHit *h = hits[i][0];
            const Query &q = segments[i].first;
            judge(surface, q, (h->status & ZTHITF_HIT) != 0, h->point.vec,
                  tally[segments[i].second ? "vertical segment" : "oblique segment"]);
        }
        segments.clear();
    };
    for (const Point &pt : points) {
        float oblique[3] = {2.4f * unit(rng) - 1.2f, 2.4f * unit(rng) - 1.2f, -1.0f};
        const float n = std::sqrt(oblique[0] * oblique[0] + oblique[1] * oblique[1] + 1.0f);
        for (float &c : oblique)
            c /= n;
        const float vertical[3] = {0, 0, -1};
        for (const float *dir : {(const float *)vertical, (const float *)oblique}) {
            const bool down = dir == vertical;
            Query q;
            q.what = std::string(g.name) + " " + pt.what;
            std::copy(dir, dir + 3, q.dir);
            // A segment from above the terrain through the point.
            for (int k = 0; k < 3; k++)
                q.pos[k] = pt.p[k] - reach * dir[k];
            q.lo = 0;
            q.hi = 2 * reach;
            q.onSurface = down && pt.exactXY;
            segments.push_back({q, down});
            if (segments.size() == ZT_MAX_SEGS)
                runSegments();
            // The same start projected in ray mode.
            float at[3], normal[3];
            q.hi = HUGE_VAL;
            bool hit = t->projectPointFinestPositionNormal(q.pos, q.dir, 1, at, normal) != 0;
            judge(surface, q, hit, at, tally[down ? "vertical ray" : "oblique ray"]);
            // The point itself projected in line mode, both ways.
            std::copy(pt.p.vec, pt.p.vec + 3, q.pos);
            q.lo = -HUGE_VAL;
            q.onSurface = (down && pt.exactXY) || pt.corner;
            hit = t->projectPointFinestPositionNormal(q.pos, q.dir, 0, at, normal) != 0;
            judge(surface, q, hit, at, tally[down ? "vertical line" : "oblique line"]);
        }
    }
    if (!segments.empty())
        runSegments();
    ztDelete(asd);
    return tally;
}

const GridCase grids[] = {
    {"10 x 7, heights 0-5", 10, 7, 1.0f, 0.0f, 0.0f, 5.0f, 10},
    {"9 x 9 at 10^4, four levels", 9, 9, 1.0f, 1e4f, 1e4f, 20.0f, 10},
    {"13 x 11 at -10^4, two levels", 13, 11, 0.5f, -1e4f, 3000.0f, 20.0f, 10},
    {"17 x 6 of side 2.5", 17, 6, 2.5f, 5000.0f, -7000.0f, 8.0f, 10},
};

} // namespace

TEST(TerrainWatertight, RandomGridsAnswerAsTheBruteForce)
{
    ASSERT_NO_FATAL_FAILURE(startToolkit());
    std::mt19937 rng(93);
    for (const GridCase &g : grids) {
        for (const auto &[kind, tally] : sweep(g, rng)) {
            printf("%-34s %-17s %6ld cases %5ld grazing %ld missed %ld false %ld wrong\n",
                   g.name, kind.c_str(), tally.cases, tally.grazing, tally.misses,
                   tally.falseHits, tally.wrongPoints);
            EXPECT_EQ(tally.misses + tally.falseHits + tally.wrongPoints, 0)
                << g.name << ", " << kind;
            for (const std::string &f : tally.faults)
                ADD_FAILURE() << f;
            EXPECT_LT(tally.grazing * 2, tally.cases) << g.name << ", " << kind;
        }
    }
}

namespace {

// The random terrains whose outer posts are tried through the node: 200,
// or ZT_TERRAIN_SWEEP when that is more.
int randomTerrains() { return std::max(200, randomPoints()); }

// One random grid of the terrain builder: 2 to 16 posts a side, spacing
// 0.1 to 20, anywhere within 10^5 of the origin, flat for about a third
// of the seeds, else rising up to 5 per unit of run.
std::vector<ztVec3> randomPosts(std::mt19937 &rng, int *nx, int *ny)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    *nx = 2 + (int)(unit(rng) * 15);
    *ny = 2 + (int)(unit(rng) * 15);
    const float spacing = 0.1f + 20 * unit(rng);
    const float x0 = (unit(rng) - 0.5f) * 2e5f, y0 = (unit(rng) - 0.5f) * 2e5f;
    const float z0 = (unit(rng) - 0.5f) * 2e3f;
    const float relief = unit(rng) < 0.35f ? 0.0f : 5 * unit(rng);
    std::vector<ztVec3> posts;
    for (int j = 0; j < *ny; j++)
        for (int i = 0; i < *nx; i++)
            posts.emplace_back(x0 + spacing * i, y0 + spacing * j,
                               z0 + relief * spacing * unit(rng));
    return posts;
}

} // namespace

// The node's bound holds its whole finest surface: a vertical segment
// through any post of the outer boundary (the four corners, where a flat
// terrain meets its bounding sphere, among them) hits through the node as
// it hits the terrain itself; so does an oblique one whenever the terrain
// itself is hit.
TEST(TerrainWatertight, OuterPostsOfRandomTerrainsHitThroughTheNode)
{
    ASSERT_NO_FATAL_FAILURE(startToolkit());
    long tried = 0;
    for (int seed = 1; seed <= randomTerrains(); seed++) {
        std::mt19937 rng((unsigned)seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        int nx = 0, ny = 0;
        const std::vector<ztVec3> posts = randomPosts(rng, &nx, &ny);
        ztASD *asd;
        {
            zttest::NotifyCapture quiet(ZT_NFY_FATAL);
            asd = ztdBuildASD(nx, ny, posts.data(), 0, 10, 0, 0, 0, 0, 0);
        }
        ASSERT_NE(asd, nullptr) << "seed " << seed;
        ztTerrain *t = asd->zt_getTerrain();
        ztBox box;
        t->getBBox(&box);
        const float above = box.max[2] - box.min[2] + 10.0f;

        std::vector<int> outer; // post indices, corners first
        for (int c : {0, nx - 1, (ny - 1) * nx, ny * nx - 1})
            outer.push_back(c);
        for (int i = 1; i < nx - 1; i++)
            outer.insert(outer.end(), {i, (ny - 1) * nx + i});
        for (int j = 1; j < ny - 1; j++)
            outer.insert(outer.end(), {j * nx, j * nx + nx - 1});

        for (size_t first = 0; first < outer.size(); first += ZT_MAX_SEGS / 2) {
            // Each post: a vertical segment, then an oblique one.
            ztSegSet ss = {};
            ss.segMode = ZTSS_TRIS;
            ss.segIsectMask = 0xffffffffu;
            const size_t n = std::min(outer.size() - first, (size_t)ZT_MAX_SEGS / 2);
            for (size_t k = 0; k < 2 * n; k++) {
                const ztVec3 &p = posts[(size_t)outer[first + k / 2]];
                ztVec3 dir(0, 0, -1);
                if (k % 2) {
                    dir.set(unit(rng) - 0.5f, unit(rng) - 0.5f, -1);
                    dir.normalize();
                }
                ztSeg &s = ss.segments[k];
                s.pos = p - dir * (above / -dir[2]);
                s.dir = dir;
                s.length = 3 * above / -dir[2];
                ss.activeSegs |= 1u << k;
            }
            ztSegSet own = ss;
            ztHit **viaNode[ZT_MAX_SEGS], **viaTerrain[ZT_MAX_SEGS];
            ztNodeIsectSegs((ztNode *)asd, &ss, viaNode);
            t->isect(&own, viaTerrain);
            for (size_t k = 0; k < 2 * n; k++) {
                const int post = outer[first + k / 2];
                const bool node = (viaNode[k][0]->status & ZTHITF_HIT) != 0;
                const bool terrain = (viaTerrain[k][0]->status & ZTHITF_HIT) != 0;
                const ztSeg &s = ss.segments[k];
                const std::string what =
                    "seed " + std::to_string(seed) + ", " + (k % 2 ? "oblique" : "vertical") +
                    " segment through post " + std::to_string(post % nx) + ", " +
                    std::to_string(post / nx) + " of " + std::to_string(nx) + " x " +
                    std::to_string(ny) + " from (" + std::to_string(s.pos[0]) + ", " +
                    std::to_string(s.pos[1]) + ", " + std::to_string(s.pos[2]) + ")";
                if (k % 2 == 0) {
                    EXPECT_TRUE(terrain) << what << ": the terrain itself misses";
                }
                EXPECT_EQ(node, terrain) << what;
                tried++;
            }
        }
        ztDelete(asd);
        if (HasFailure())
            break;
    }
    printf("%ld segments through the outer posts of %d terrains\n", tried, randomTerrains());
}
