// The geometry builders: polygons triangulated (convex, concave,
// degenerate, non-planar), lines and points, facet normals, auto-orient,
// the collapse of equal bindings, and the global builder's states on the
// geodes it builds. Areas, windings and normals are checked against an
// independent computation (numpy).
#include <ztdu.h>
#include <ztGeoState.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztInit.h>
#include <ztMaterial.h>
#include <zt.h>

#include "loaders/dbutil/split_fuzz.h"
#include "loaders/polygons.h"
#include "loaders/toolkit.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

using loadertest::configure;

struct Poly {
    const char *what;
    std::vector<float> xyz;
};

struct Expect {
    double area, n[3];
    int concave;
};

std::vector<Expect> oracle(const std::vector<Poly> &polys)
{
    zttest::TempDir dir;
    {
        std::ofstream out(dir.path("in.txt"));
        for (const Poly &p : polys) {
            for (float v : p.xyz)
                out << v << ' ';
            out << '\n';
        }
    }
    const std::string cmd =
        "/usr/bin/python3 " ZT_TEST_BUILDER_ORACLE " " + dir.path("in.txt");
    FILE *f = popen(cmd.c_str(), "r");
    std::vector<Expect> out;
    if (f == NULL)
        return out;
    Expect e;
    while (fscanf(f, "%lf %lf %lf %lf %d", &e.area, &e.n[0], &e.n[1], &e.n[2], &e.concave) == 5)
        out.push_back(e);
    pclose(f);
    return out;
}

ztdGeom *record(const std::vector<float> &xyz, int primtype)
{
    const int n = (int)xyz.size() / 3;
    ztdGeom *g = ztdNewGeom(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < 3; j++)
            g->coords[i].vec[j] = xyz[3 * i + j];
    g->numVerts = n;
    g->primtype = (short)primtype;
    return g;
}

struct Tri {
    double a[3], b[3], c[3];
    double cross[3];
};

std::vector<Tri> triangles(ztList *gsets)
{
    std::vector<Tri> out;
    for (int i = 0; i < ztGetNum(gsets); i++) {
        ztGeoSet *g = (ztGeoSet *)ztGet(gsets, i);
        if (ztGetGSetPrimType(g) != ZTGS_TRIS)
            continue;
        void *list;
        unsigned short *index;
        ztGetGSetAttrLists(g, ZTGS_COORD3, &list, &index);
        const ztVec3 *v = (const ztVec3 *)list;
        for (int k = 0; k < ztGetGSetNumPrims(g); k++) {
            Tri t;
            for (int j = 0; j < 3; j++) {
                t.a[j] = v[3 * k].vec[j];
                t.b[j] = v[3 * k + 1].vec[j];
                t.c[j] = v[3 * k + 2].vec[j];
            }
            const double u[3] = {t.b[0] - t.a[0], t.b[1] - t.a[1], t.b[2] - t.a[2]};
            const double w[3] = {t.c[0] - t.a[0], t.c[1] - t.a[1], t.c[2] - t.a[2]};
            t.cross[0] = u[1] * w[2] - u[2] * w[1];
            t.cross[1] = u[2] * w[0] - u[0] * w[2];
            t.cross[2] = u[0] * w[1] - u[1] * w[0];
            out.push_back(t);
        }
    }
    return out;
}

// The caller owns what the builder built: the sets and their list.
void freeGSets(ztList *gsets)
{
    for (int i = 0; i < ztGetNum(gsets); i++)
        qvDelete(ztGet(gsets, i));
    qvDelete(gsets);
}

double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

TEST(Builder, Polygons)
{
    configure();
    const std::vector<Poly> polys = {
        {"triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}},
        {"convex pentagon, tilted",
         {0, 0, 0, 2, 0, 1, 3, 1, 1.5f, 1.5f, 2.5f, 0.75f, -0.5f, 1, -0.25f}},
        {"concave L", {0, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 2, 0, 0, 2, 0}},
        {"concave arrow",
         {0, 0, 5, 2, 1, 5, 4, 0, 5, 2, 4, 5}},
        {"star", {0, 3, 0, 1, 1, 0, 3, 1, 0, 1.5f, -0.5f, 0, 2, -3, 0, 0, -1.5f, 0, -2, -3, 0,
                  -1.5f, -0.5f, 0, -3, 1, 0, -1, 1, 0}},
        {"repeated vertex", {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}},
        {"collinear", {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}},
        {"non-planar quad", {0, 0, 0, 1, 0, 0.2f, 1, 1, 0, 0, 1, 0.2f}},
        {"spike back on itself", {0, 0, 0, 2, 0, 0, 1, 0, 0, 1, 1, 0}},
    };
    const std::vector<Expect> expect = oracle(polys);
    ASSERT_EQ(expect.size(), polys.size());
    for (size_t i = 0; i < polys.size(); i++) {
        const Poly &p = polys[i];
        const Expect &e = expect[i];
        ztdGeoBldr *b = ztdNewGeoBldr();
        ztdGeoBldrMode(b, ZTD_COMPUTE_NORMALS, 1);
        ztdGeom *g = record(p.xyz, ZTD_POLYGON);
        const int kept = ztdAddGeom(b, g, 1);
        ztList *gsets = ztdBuildGSets(b);
        const std::vector<Tri> tris = triangles(gsets);
        EXPECT_EQ(kept, e.area > 1e-9 ? 1 : 0) << p.what;
        EXPECT_EQ(g->flags & ZTD_GEOM_CONCAVE, e.area > 1e-9 ? e.concave : 0) << p.what;
        // Every triangle faces along the polygon's normal and has area; the
        // areas seen along it add up to the polygon's.
        double projected = 0.0;
        for (const Tri &t : tris) {
            const double len = sqrt(dot(t.cross, t.cross));
            EXPECT_GT(len, 1e-6) << p.what;
            EXPECT_GT(dot(t.cross, e.n), 0.0) << p.what;
            projected += dot(t.cross, e.n) / 2.0;
        }
        EXPECT_NEAR(projected, e.area, 1e-5 * (1 + e.area)) << p.what;
        // Facet normals: one per triangle, its own unit normal.
        for (int k = 0; k < ztGetNum(gsets); k++) {
            ztGeoSet *gs = (ztGeoSet *)ztGet(gsets, k);
            EXPECT_EQ(ztGetGSetAttrBind(gs, ZTGS_NORMAL3), ZTGS_PER_PRIM) << p.what;
            void *list;
            unsigned short *index;
            ztGetGSetAttrLists(gs, ZTGS_NORMAL3, &list, &index);
            const ztVec3 *nv = (const ztVec3 *)list;
            for (size_t t = 0; t < tris.size(); t++) {
                const double len = sqrt(dot(tris[t].cross, tris[t].cross));
                for (int j = 0; j < 3; j++)
                    EXPECT_NEAR(nv[t].vec[j], tris[t].cross[j] / len, 1e-5) << p.what;
                if (e.concave || tris.size() == 1) { // planar: the polygon's normal
                    for (int j = 0; j < 3; j++)
                        EXPECT_NEAR(nv[t].vec[j], e.n[j], 1e-5) << p.what;
                }
            }
        }
        EXPECT_EQ(ztGetNum(gsets), e.area > 1e-9 ? 1 : 0) << p.what;
        freeGSets(gsets);
        ztdDelGeom(g);
        ztdDelGeoBldr(b);
    }
}

namespace {

// The splitting rule of polygons of up to 1,024 corners, written plainly:
// while more than three corners are left, clip the ear (a corner that
// turns left whose triangle holds no other corner left, on its edges
// included) of the smallest index; when none is left, fan what remains.
// Convex polygons are fanned from the first corner. Triangles of no area
// are dropped. Positions of the corners, in order.
std::vector<std::array<int, 3>> modelSplit(const std::vector<std::array<double, 3>> &p)
{
    const int n = (int)p.size();
    auto sub = [](const std::array<double, 3> &a, const std::array<double, 3> &b) {
        return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    auto cross = [](const std::array<double, 3> &a, const std::array<double, 3> &b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                     a[0] * b[1] - a[1] * b[0]};
    };
    std::array<double, 3> normal{0, 0, 0}; // Newell's
    for (int i = 0; i < n; i++) {
        const auto &a = p[i], &b = p[(i + 1) % n];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    auto turn = [&](int a, int b, int c) {
        const auto x = cross(sub(p[b], p[a]), sub(p[c], p[a]));
        return x[0] * normal[0] + x[1] * normal[1] + x[2] * normal[2];
    };
    std::vector<std::array<int, 3>> tris;
    bool concave = false;
    for (int i = 0; i < n; i++)
        concave = concave || turn((i + n - 1) % n, i, (i + 1) % n) < 0;
    std::vector<int> left(n);
    for (int i = 0; i < n; i++)
        left[i] = i;
    while (concave && left.size() > 3) {
        const int m = (int)left.size();
        int ear = -1;
        for (int i = 0; i < m && ear < 0; i++) {
            const int a = left[(i + m - 1) % m], b = left[i], c = left[(i + 1) % m];
            if (turn(a, b, c) <= 0)
                continue;
            bool empty = true;
            for (int q : left)
                if (q != a && q != b && q != c && turn(a, b, q) >= 0 && turn(b, c, q) >= 0 &&
                    turn(c, a, q) >= 0)
                    empty = false;
            if (empty)
                ear = i;
        }
        if (ear < 0)
            break;
        tris.push_back({left[(ear + m - 1) % m], left[ear], left[(ear + 1) % m]});
        left.erase(left.begin() + ear);
    }
    for (size_t k = 1; k + 1 < left.size(); k++)
        tris.push_back({left[0], left[k], left[k + 1]});
    // Only triangles of no area at all are left out.
    std::vector<std::array<int, 3>> kept;
    for (const auto &t : tris) {
        const auto x = cross(sub(p[t[1]], p[t[0]]), sub(p[t[2]], p[t[0]]));
        if (x[0] != 0 || x[1] != 0 || x[2] != 0)
            kept.push_back(t);
    }
    return kept;
}

// The builder's triangles of one polygon, as corner indices (found by
// position; the polygons here hold no corner twice): split afresh, or as
// a copy of `first` when given. With `up` every corner carries the normal
// (0, 0, 1) and the builder turns polygons to face their normals; with
// `turned` the polygon is marked to be drawn turned.
std::vector<std::array<int, 3>> builderSplit(const std::vector<float> &xyz,
                                            const std::vector<float> &first = {},
                                            bool up = false, bool turned = false)
{
    ztdGeoBldr *b = ztdNewGeoBldr();
    ztdGeoBldrMode(b, ZTD_AUTO_ORIENT, up);
    auto make = [&](const std::vector<float> &v) {
        ztdGeom *g = record(v, ZTD_POLYGON);
        if (up) {
            for (int i = 0; i < g->numVerts; i++)
                g->norms[i].vec[0] = g->norms[i].vec[1] = 0, g->norms[i].vec[2] = 1;
            g->nbind = ZTD_PER_VERTEX;
        }
        return g;
    };
    if (!first.empty()) {
        ztdGeom *g = make(first);
        ztdAddGeom(b, g, 1);
        ztdDelGeom(g);
        freeGSets(ztdBuildGSets(b));
    }
    ztdGeom *g = make(xyz);
    if (turned)
        g->flags |= ZTD_GEOM_TURNED;
    if (!first.empty())
        ztdAddGeomCopy(b, g);
    else
        ztdAddGeom(b, g, 1);
    ztList *gsets = ztdBuildGSets(b);
    std::vector<std::array<int, 3>> out;
    auto corner = [&](const double *v) {
        for (size_t i = 0; i < xyz.size() / 3; i++)
            if (xyz[3 * i] == (float)v[0] && xyz[3 * i + 1] == (float)v[1] &&
                xyz[3 * i + 2] == (float)v[2])
                return (int)i;
        return -1;
    };
    for (const Tri &t : triangles(gsets)) {
        out.push_back({corner(t.a), corner(t.b), corner(t.c)});
        if (up) {
            EXPECT_GT(t.cross[2], 0.0) << "a triangle faces away from its normals";
        }
    }
    freeGSets(gsets);
    ztdDelGeom(g);
    ztdDelGeoBldr(b);
    return out;
}

} // namespace

// Random polygons (star-shaped ones with deep spikes, some with corners in
// line, some crossing themselves) split by the builder into exactly the
// triangles of the plain rule, in its order: the clipping that keeps its
// ears up to date as it goes misses none and invents none.
TEST(Builder, EarClippingFollowsThePlainRule)
{
    configure();
    std::mt19937 gen(89);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 200; round++) {
        const int n = 4 + (int)(unit(gen) * 60);
        const int kind = round % 3;
        std::vector<double> angles(n);
        for (double &a : angles)
            a = unit(gen) * 2 * M_PI;
        if (kind != 2)
            std::sort(angles.begin(), angles.end()); // star-shaped, else crossing
        std::vector<float> xyz;
        std::vector<std::array<double, 3>> p;
        for (int i = 0; i < n; i++) {
            double r = 0.1 + unit(gen);
            if (kind == 1 && i % 3 == 0)
                r = 1.0; // corners on one circle, some in line after rounding
            const float v[3] = {(float)(r * cos(angles[i])), (float)(r * sin(angles[i])),
                                (float)(0.01 * r)};
            xyz.insert(xyz.end(), v, v + 3);
            p.push_back({v[0], v[1], v[2]});
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " corners");
        EXPECT_EQ(builderSplit(xyz), modelSplit(p));
    }
}

// A polygon's copies (moved, turned, mirrored) are split as the polygon
// was: the same corner triples as the first and as a fresh split; a
// mirrored copy whose normals still face up takes them the other way
// round to face its normals; a copy of another corner count is split
// afresh.
TEST(Builder, CopiesSplitAsTheFirst)
{
    configure();
    const std::vector<float> comb = {0, 0, 0, 6, 0, 0, 6, 3, 0, 5, 3, 0, 5, 1, 0, 4, 1, 0,
                                     4, 3, 0, 3, 3, 0, 3, 1, 0, 1, 1, 0, 1, 3, 0, 0, 3, 0};
    auto moved = [&](float c, float s, float sx, float dx) {
        std::vector<float> out;
        for (size_t i = 0; i < comb.size(); i += 3)
            out.insert(out.end(), {sx * (c * comb[i] - s * comb[i + 1]) + dx,
                                   s * comb[i] + c * comb[i + 1], comb[i + 2] + 1});
        return out;
    };
    const auto first = builderSplit(comb);
    ASSERT_EQ(first.size(), 10u);
    for (const auto &m : {moved(1, 0, 1, 5), moved(0.6f, 0.8f, 1, 0), moved(1, 0, -1, 2)}) {
        EXPECT_EQ(builderSplit(m, comb), first);
        EXPECT_EQ(builderSplit(m), first);
    }
    // Turned by its normals, or marked turned (split afresh, or copied,
    // mirrored or not): the same triangles, each the other way round.
    const auto mirrored = moved(1, 0, -1, 2);
    const std::vector<std::vector<std::array<int, 3>>> turns = {
        builderSplit(mirrored, comb, true), builderSplit(comb, {}, false, true),
        builderSplit(mirrored, comb, false, true), builderSplit(moved(1, 0, 1, 5), comb, false, true),
        builderSplit(mirrored, {}, false, true)};
    for (size_t t = 0; t < turns.size(); t++) {
        SCOPED_TRACE(t);
        ASSERT_EQ(turns[t].size(), first.size());
        for (size_t k = 0; k < first.size(); k++)
            EXPECT_EQ(turns[t][k], (std::array<int, 3>{first[k][0], first[k][2], first[k][1]}));
    }
    const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    EXPECT_EQ(builderSplit(square, comb).size(), 2u);
}

namespace {

// A plane: (x, y) lies at o + s (x u + y v).
struct Plane {
    const char *what;
    double o[3], u[3], v[3], s;

    polytest::P2 seen(const double *p) const
    {
        const double d[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
        return {dot(d, u) / s, dot(d, v) / s};
    }
};
const Plane kTilted = {"tilted", {3, -2, 5}, {0.6, 0, 0.8}, {-0.64, 0.6, 0.48}, 1};
const Plane kFlat = {"flat", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1};
// Where single precision moves the corners by about a 10^5th of the
// polygon's size.
const Plane kFar = {"tilted, far from the origin", {300, -200, 500}, {0.6, 0, 0.8},
                    {-0.64, 0.6, 0.48}, 30};

// The builder's split of the polygon laid in the plane, seen in the
// plane: the corners as the builder took them, and its triangles;
// answers how many of them turn against the polygon's normal (its
// corners' Newell normal).
int splitOn(const Plane &plane, const polytest::Ring &ring, polytest::Ring &took,
            std::vector<polytest::Tri2> &tris)
{
    const int n = (int)ring.size();
    ztdGeom *g = ztdNewGeom(n);
    took.clear();
    for (int i = 0; i < n; i++) {
        double p[3];
        for (int j = 0; j < 3; j++) {
            g->coords[i].vec[j] = (float)(plane.o[j] + plane.s * (ring[(size_t)i].x * plane.u[j] +
                                                                  ring[(size_t)i].y * plane.v[j]));
            p[j] = g->coords[i].vec[j];
        }
        took.push_back(plane.seen(p));
    }
    g->numVerts = n;
    double normal[3] = {0, 0, 0};
    for (int i = 0; i < n; i++) {
        const float *a = g->coords[i].vec, *b = g->coords[(i + 1) % n].vec;
        normal[0] += ((double)a[1] - b[1]) * ((double)a[2] + b[2]);
        normal[1] += ((double)a[2] - b[2]) * ((double)a[0] + b[0]);
        normal[2] += ((double)a[0] - b[0]) * ((double)a[1] + b[1]);
    }
    ztdGeoBldr *b = ztdNewGeoBldr();
    ztdAddGeom(b, g, 1);
    ztList *gsets = ztdBuildGSets(b);
    tris.clear();
    int against = 0;
    for (const Tri &t : triangles(gsets)) {
        tris.push_back({plane.seen(t.a), plane.seen(t.b), plane.seen(t.c)});
        against += !(dot(t.cross, normal) > 0);
    }
    freeGSets(gsets);
    ztdDelGeom(g);
    ztdDelGeoBldr(b);
    return against;
}

// The builder's split of the polygon laid in the tilted plane.
void splitInPlane(const polytest::Ring &ring, polytest::Ring &took,
                  std::vector<polytest::Tri2> &tris)
{
    splitOn(kTilted, ring, took, tris);
}

// "" when the builder splits the polygon laid in the plane into
// triangles that all face along its normal and cover its region exactly
// (points within a 10^5th of its size of a triangle's side or the
// polygon's left aside, or within four steps of a float at its largest
// coordinate where that is more: the rounding of its corners there; the
// area within that times its perimeter), never taking it for one that
// crosses itself; else the first fault.
std::string splitsExactly(const Plane &plane, const polytest::Ring &ring, int samples,
                          unsigned seed)
{
    polytest::Ring took;
    std::vector<polytest::Tri2> tris;
    const unsigned long long crossings = _ztdGetSplitCrossings();
    const int against = splitOn(plane, ring, took, tris);
    if (_ztdGetSplitCrossings() != crossings)
        return "taken for an outline that crosses itself";
    if (against > 0)
        return std::to_string(against) + " triangles turn against the normal";
    if (tris.size() + 2 > ring.size())
        return std::to_string(tris.size()) + " triangles of " + std::to_string(ring.size()) +
               " corners";
    double x0 = took[0].x, x1 = x0, y0 = took[0].y, y1 = y0, perimeter = 0, reach = 0;
    for (size_t i = 0; i < took.size(); i++) {
        const polytest::P2 &p = took[i], &q = took[(i + 1) % took.size()];
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
        y1 = std::max(y1, p.y);
        perimeter += hypot(q.x - p.x, q.y - p.y);
        for (int j = 0; j < 3; j++)
            reach = std::max(reach, fabs(plane.o[j] + plane.s * (p.x * plane.u[j] + p.y * plane.v[j])));
    }
    const double rounding = 4 * reach / 8388608.0 / plane.s;
    return polytest::covers(took, tris, samples, seed,
                            std::max(1e-5 * hypot(x1 - x0, y1 - y0), rounding),
                            rounding * perimeter);
}

// The work the builder spends on splitting the polygon.
unsigned long long splitWork(const polytest::Ring &ring)
{
    polytest::Ring took;
    std::vector<polytest::Tri2> tris;
    const unsigned long long before = _ztdGetSplitWork();
    splitInPlane(ring, took, tris);
    return _ztdGetSplitWork() - before;
}

} // namespace

// Simple concave polygons of more than 1,024 corners, laid in a tilted
// plane, are split into triangles that cover each once and nothing
// outside it: thin crescents (which a fan covered 3.6 times over), a
// comb, a spiral band and stars of random depths.
TEST(Builder, LargeConcavePolygonsSplitExactly)
{
    configure();
    const struct {
        const char *what;
        polytest::Ring ring;
    } cases[] = {
        {"crescent of 1,026 corners", polytest::crescent(1026)},
        {"crescent of 16,382 corners", polytest::crescent(16382)},
        {"comb of 4,000 corners", polytest::comb(4000)},
        {"spiral of 6,000 corners", polytest::spiral(6000)},
        {"star of 1,025 corners", polytest::star(1025, 7)},
        {"star of 3,000 corners", polytest::star(3000, 8)},
        {"1,000 wedges meeting at one corner", polytest::wedges(1000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        polytest::Ring took;
        std::vector<polytest::Tri2> tris;
        const unsigned long long crossings = _ztdGetSplitCrossings();
        splitInPlane(c.ring, took, tris);
        EXPECT_EQ(_ztdGetSplitCrossings(), crossings) << "taken for an outline that crosses itself";
        EXPECT_LE(tris.size(), c.ring.size() - 2);
        EXPECT_EQ(polytest::splits(took, tris, 20000, 5), "");
    }
}

namespace {

// n corners on a circle of radius r about the origin, counter-clockwise.
polytest::Ring circle(int n, double r)
{
    polytest::Ring out;
    for (int i = 0; i < n; i++)
        out.push_back({r * cos(2 * M_PI * i / n), r * sin(2 * M_PI * i / n)});
    return out;
}

// A square of side s whose top side carries a half-disc bump of radius r
// at its middle, in k corners from its right end to its left.
polytest::Ring squareWithBump(double s, double r, int k)
{
    polytest::Ring out = {{0, 0}, {s, 0}, {s, s}};
    for (int i = 0; i < k; i++)
        out.push_back({s / 2 + r * cos(M_PI * i / (k - 1)), s + r * sin(M_PI * i / (k - 1))});
    out.push_back({0, s});
    return out;
}

// A half ring between radii r and r - w, each side an arc of n corners:
// concave, so split by ear clipping.
polytest::Ring halfRing(int n, double r, double w)
{
    polytest::Ring out;
    for (int i = 0; i < n; i++)
        out.push_back({r * cos(M_PI * i / (n - 1)), r * sin(M_PI * i / (n - 1))});
    for (int i = n - 1; i >= 0; i--)
        out.push_back({(r - w) * cos(M_PI * i / (n - 1)), (r - w) * sin(M_PI * i / (n - 1))});
    return out;
}

} // namespace

// Outlines divided finely, whose triangles are thin beside the whole: a
// convex outline of 30,000 corners on a circle of radius 1 and of radius
// 1,000 (at either, single precision moves consecutive corners further
// out of line than they turn), and a 10,000 x 10,000 square whose top side
// carries a half-disc bump of radius 5 in 65 corners; and, concave and
// fine all along, a half ring of width 1 on a radius of 1,000. Every
// triangle that
// has area is drawn (those of a circle were dropped as small beside the
// whole circle, and stretches of it drawn as one chord; the bump was not
// drawn at all): none turned back, every corner a corner of a drawn
// triangle or within four float steps of one, and the triangles' areas
// adding up to the outline's own. Flat, the circles are their n - 2
// triangles; tilted, runs of their corners rounded into line give
// triangles of no area, left out.
TEST(Builder, FinelyDividedOutlinesKeepTheirThinTriangles)
{
    configure();
    const struct {
        const char *what;
        polytest::Ring ring;
        bool convex;
    } cases[] = {
        {"30,000 corners on a circle of radius 1", circle(30000, 1), true},
        {"30,000 corners on a circle of radius 1,000", circle(30000, 1000), true},
        {"10,000 square with a bump of radius 5", squareWithBump(10000, 5, 65), false},
        {"half ring of radius 1,000 and width 1, 2 x 10,000 corners", halfRing(10000, 1000, 1),
         false},
    };
    for (const auto &c : cases) {
        for (const Plane *plane : {&kFlat, &kTilted}) {
            SCOPED_TRACE(std::string(c.what) + ", " + plane->what);
            polytest::Ring took;
            std::vector<polytest::Tri2> tris;
            EXPECT_EQ(splitOn(*plane, c.ring, took, tris), 0) << "triangles turned back";
            if (c.convex && plane == &kFlat) {
                EXPECT_EQ(tris.size(), c.ring.size() - 2);
            }
            EXPECT_LE(tris.size(), c.ring.size() - 2);
            double x0 = took[0].x, x1 = x0, y0 = took[0].y, y1 = y0, reach = 0;
            for (const polytest::P2 &p : took) {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
                for (int j = 0; j < 3; j++)
                    reach = std::max(reach, fabs(plane->o[j] + plane->s * (p.x * plane->u[j] +
                                                                           p.y * plane->v[j])));
            }
            EXPECT_NEAR(polytest::area(tris), polytest::area(took), 1e-9 * (x1 - x0) * (y1 - y0));
            // The corners no triangle has, each within four float steps of
            // a drawn triangle (those that meet its cell of a grid).
            const double steps = 4 * reach / 8388608.0 / plane->s;
            std::vector<std::pair<double, double>> drawn;
            for (const polytest::Tri2 &t : tris)
                for (const polytest::P2 &p : t)
                    drawn.push_back({p.x, p.y});
            std::sort(drawn.begin(), drawn.end());
            const int g = 128;
            auto cell = [&](double v, double lo, double hi) {
                return std::min(g - 1, std::max(0, (int)((v - lo) / (hi - lo) * g)));
            };
            std::vector<std::vector<size_t>> grid(g * g);
            for (size_t k = 0; k < tris.size(); k++) {
                const polytest::Tri2 &t = tris[k];
                for (int i = cell(std::min({t[0].x, t[1].x, t[2].x}) - steps, x0, x1);
                     i <= cell(std::max({t[0].x, t[1].x, t[2].x}) + steps, x0, x1); i++)
                    for (int j = cell(std::min({t[0].y, t[1].y, t[2].y}) - steps, y0, y1);
                         j <= cell(std::max({t[0].y, t[1].y, t[2].y}) + steps, y0, y1); j++)
                        grid[(size_t)(j * g + i)].push_back(k);
            }
            int off = 0;
            double worst = 0;
            for (const polytest::P2 &p : took) {
                if (std::binary_search(drawn.begin(), drawn.end(), std::make_pair(p.x, p.y)))
                    continue;
                double d = HUGE_VAL;
                for (size_t k : grid[(size_t)(cell(p.y, y0, y1) * g + cell(p.x, x0, x1))]) {
                    const polytest::Tri2 &t = tris[k];
                    const double u = polytest::cross(t[0], t[1], p),
                                 v = polytest::cross(t[1], t[2], p),
                                 w = polytest::cross(t[2], t[0], p);
                    if ((u >= 0 && v >= 0 && w >= 0) || (u <= 0 && v <= 0 && w <= 0))
                        d = 0;
                    for (int e = 0; e < 3 && d > 0; e++)
                        d = std::min(d, polytest::distance(p, t[(size_t)e], t[(size_t)(e + 1) % 3]));
                }
                off += d > steps;
                worst = std::max(worst, std::min(d, 1e30) / steps * 4);
            }
            EXPECT_EQ(off, 0) << "corners off the drawn surface, the furthest by " << worst
                              << " float steps";
        }
    }
}

// The work of splitting grows about as n log n: from 8,191 to 16,382
// corners (the most an OpenFlight face holds) by a factor of at most
// 2^1.3 for crescents, combs and spirals, and for outlines that pass
// places twice (holes reached by slits, corners given twice). Polygons that cross themselves
// (random corners, a ring wound many times) end within work bounded by a
// multiple of n log n, in at most n - 2 triangles; so do degenerate ones
// (corners on a few points, corners of every magnitude a float holds).
TEST(Builder, SplittingWorkGrowsAsNLogN)
{
    configure();
    const struct {
        const char *what;
        polytest::Ring (*shape)(int);
    } shapes[] = {
        {"crescent", polytest::crescent},
        {"comb", polytest::comb},
        {"spiral", polytest::spiral},
        {"three holes reached one from another",
         [](int n) { return polytest::keyholes(n, 3, polytest::kChain, 5); }},
        {"comb with corners given twice and in line",
         [](int n) { return polytest::withRepeats(polytest::comb(n), 5); }},
        {"wedges meeting at one corner", [](int n) { return polytest::wedges(n / 3); }},
    };
    for (const auto &s : shapes) {
        SCOPED_TRACE(s.what);
        const double small = (double)splitWork(s.shape(8192)),
                     large = (double)splitWork(s.shape(16382));
        EXPECT_GT(small, 0.0);
        EXPECT_LE(log2(large / small), 1.3);
    }
    const int n = 16382;
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    polytest::Ring random, wound, few, spread;
    for (int i = 0; i < n; i++) {
        random.push_back(polytest::P2{unit(gen), unit(gen)});
        const double a = 2 * M_PI * 37.0 * i / n;
        wound.push_back(polytest::P2{cos(a) * (1 + 0.1 * (i % 3)), sin(a)});
        few.push_back(polytest::P2{(double)(i % 3 == 1), (double)((i * i) % 5 == 2)});
        spread.push_back(polytest::P2{(unit(gen) - 0.5) * pow(10.0, unit(gen) * 70 - 32),
                                      (unit(gen) - 0.5) * pow(10.0, unit(gen) * 70 - 32)});
    }
    for (const polytest::Ring *r : {&random, &wound, &few, &spread}) {
        polytest::Ring took;
        std::vector<polytest::Tri2> tris;
        const unsigned long long before = _ztdGetSplitWork();
        splitInPlane(*r, took, tris);
        EXPECT_LE(_ztdGetSplitWork() - before, 300ull * n * 16 + (1ull << 21));
        EXPECT_LE(tris.size(), (size_t)n - 2);
    }
}

// Outlines that cross themselves are found to, and split within a small
// bound on the work (16 n log2 n and a little; what is left then goes as
// a fan), where any other outline is allowed 256 n log2 n: corners drawn
// at random from 16 places (which took 0.9 of the larger bound, minutes
// for a million corners), random corners (whose long edges cost about
// n^1.5 to search for corners on them), and a walk round a 16-gon, whose
// edges cross none but which winds about its middle hundreds of times.
TEST(Builder, OutlinesThatCrossThemselvesSplitWithinASmallBound)
{
    configure();
    const int n = 16384;
    std::mt19937 gen(120);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    polytest::Ring random;
    for (int i = 0; i < n; i++)
        random.push_back(polytest::P2{unit(gen), unit(gen)});
    const struct {
        const char *what;
        polytest::Ring ring;
    } cases[] = {
        {"corners drawn at random from 16 places", polytest::fromPlaces(n, 16, 120)},
        {"random corners", polytest::rounded(random)},
        {"a walk round a 16-gon", polytest::walkRound(n, 16, 120)},
    };
    unsigned long long nlogn = n;
    for (int k = n; k > 1; k >>= 1)
        nlogn += n;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        polytest::Ring took;
        std::vector<polytest::Tri2> tris;
        const unsigned long long before = _ztdGetSplitWork(), crossings = _ztdGetSplitCrossings();
        splitInPlane(c.ring, took, tris);
        EXPECT_EQ(_ztdGetSplitCrossings() - crossings, 1u);
        EXPECT_LE(_ztdGetSplitWork() - before, 4096 + 16 * nlogn + n);
        EXPECT_LE(tris.size(), (size_t)n - 2);
    }
}

namespace {

// One to three holes, by the seed.
polytest::Ring holes(int n, unsigned seed, polytest::HoleWay way)
{
    return polytest::keyholes(n, 1 + (int)(seed % 3), way, seed);
}

} // namespace

// Outlines that pass one place twice, through the builder's C functions
// alone: each is split into triangles that face along its normal and
// cover exactly what it bounds, flat and in a tilted plane.
TEST(Builder, OutlinesThatPassOnePlaceTwice)
{
    configure();
    const struct {
        const char *what;
        polytest::Ring ring;
        double area;
    } cases[] = {
        {"keyhole: a square with a hole reached by a slit of no width", polytest::keyhole(), 12},
        {"U with a corner given twice in a row", polytest::repeatedU(), 7},
        {"triangles touching at corners on the closing side", polytest::touchingTeeth(9), 40},
        // A notch of the outside reaching down to the corner (0, 0) of an
        // ear from inside its triangle: the ear is no ear.
        {"notch touching a corner from inside its ear",
         {{-1, 4}, {0, 0}, {4, -1}, {7, -1}, {7, 7}, {3, 2}, {0, 0}, {2, 3}, {6, 7.5}, {-1, 7}},
         50.75},
        {"square with a slit of no width in from a side",
         {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {4, 2}, {4, 4}, {0, 4}},
         16},
        {"square with a spike of no width out from a side",
         {{0, 0}, {4, 0}, {4, 2}, {6, 2}, {4, 2}, {4, 4}, {0, 4}},
         16},
        {"hole touching the outline at one corner",
         {{0, 0}, {2, 0}, {1, 1}, {1.5f, 2}, {2.5f, 2}, {2, 0}, {4, 0}, {4, 4}, {0, 4}},
         14.25},
        {"keyhole with the slit's corners each given twice",
         {{0, 0}, {0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 1}, {1, 1}, {1, 3}, {3, 3}, {3, 1},
          {1, 1}},
         12},
        // Its triangle with the tail was drawn as four: the face and the
        // tail's turn, outside it, three times.
        {"triangle with a bent tail of no width", polytest::bentTail(), 8},
        {"spikes of no width in line through a corner", polytest::spikesThroughACorner(), 1.5},
        // A loop of no width round a triangle beside a square: its
        // triangle is outside, the corners there aside it turned so that
        // they go round it.
        {"square with a loop of no width hung from a corner",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {-2, -3}, {1, -3}, {0, 0}, {1, -3}, {-2, -3}},
         16},
        {"slit from one side meeting a notch from the other at its tip",
         {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {0, 1}, {1, 1}, {0, 1}},
         3},
        // Its second triangle was drawn turned back, and the first twice.
        {"triangles touching at a corner, a spike of no width in line with a side",
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 3}, {2, 3}, {1, 2}, {1, 3}, {0, 2}},
         1.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(fabs(polytest::area(c.ring)), c.area, 1e-9);
        for (const Plane *plane : {&kFlat, &kTilted}) {
            SCOPED_TRACE(plane->what);
            EXPECT_EQ(splitsExactly(*plane, c.ring, 20000, 19), "");
        }
    }
}

// Random outlines that pass places twice and run corners in line (holes
// reached by slits, chained, pinched to the outline or touching it;
// combs, spirals, crescents and touching triangles with corners given
// twice and added along their sides), below and above 1,024 corners,
// flat, tilted and far from the origin: every one is split into
// triangles that face along its normal and cover exactly what it
// bounds, by its area and by points sampled against the outline itself.
TEST(Builder, RandomOutlinesThatPassOnePlaceTwice)
{
    configure();
    using namespace polytest;
    const struct {
        const char *what;
        Ring (*make)(int n, unsigned seed);
    } shapes[] = {
        {"holes reached by slits", [](int n, unsigned s) { return holes(n, s, kSlits); }},
        {"holes reached one from another", [](int n, unsigned s) { return holes(n, s, kChain); }},
        {"holes, one pinched to the outline",
         [](int n, unsigned s) { return withRepeats(holes(n, s, kPinched), s); }},
        {"holes, one touching the outline",
         [](int n, unsigned s) { return withRepeats(holes(n, s, kTouching), s); }},
        {"comb", [](int n, unsigned s) { return withRepeats(comb(n & ~1), s); }},
        {"spiral", [](int n, unsigned s) { return withRepeats(spiral(std::max(n, 128)), s); }},
        {"crescent", [](int n, unsigned s) { return withRepeats(crescent(std::max(n, 64)), s); }},
        {"touching triangles",
         [](int n, unsigned s) { return withRepeats(touchingTeeth(n | 1), s); }},
        {"nested keyholes, slits meeting in line at corners",
         [](int, unsigned s) { return nestedKeyholes(s); }},
    };
    const Plane *planes[] = {&kFlat, &kTilted, &kFar};
    for (unsigned seed = 1; seed <= 12; seed++) {
        std::mt19937 gen(seed);
        // Below and above 1,024 corners in turn.
        const int n = seed % 2 ? 24 + (int)(gen() % 1000) : 1025 + (int)(gen() % 2500);
        for (const auto &shape : shapes) {
            const Ring ring = shape.make(n, seed);
            const Plane &plane = *planes[(seed + (unsigned)(&shape - shapes)) % 3];
            SCOPED_TRACE(std::string(shape.what) + ", seed " + std::to_string(seed) + ", " +
                         std::to_string(ring.size()) + " corners, " + plane.what);
            EXPECT_EQ(splitsExactly(plane, ring, 4000, seed), "");
        }
    }
}

// The splitter's fuzz target (split_fuzz.cpp) through the builder's C
// functions, over random bytes: outlines of whole-number corners on small
// grids, random walks and nested keyholes whose slits meet in line at
// corners, in each plane of the axes either way round (most of the first
// two cross themselves; the others pass places many times: along slits,
// spikes and loops of no width, through corners, corners given twice and
// in line). Every one that does not cross itself is split exactly: no
// triangle turned back, the triangles' sides adding up to its own, so
// that every point inside is covered once and none outside; the others
// within the bound on the work.
TEST(Builder, OutlinesThatDoNotCrossThemselvesSplitExactly)
{
    configure();
    const SplitFuzzSplitter builder = [](const std::vector<std::array<float, 3>> &corners) {
        std::vector<float> xyz;
        for (const auto &c : corners)
            xyz.insert(xyz.end(), c.begin(), c.end());
        ztdGeom *g = record(xyz, ZTD_POLYGON);
        ztdGeoBldr *b = ztdNewGeoBldr();
        ztdAddGeom(b, g, 1);
        ztList *gsets = ztdBuildGSets(b);
        std::vector<std::array<std::array<float, 3>, 3>> out;
        for (const Tri &t : triangles(gsets))
            out.push_back({{{(float)t.a[0], (float)t.a[1], (float)t.a[2]},
                            {(float)t.b[0], (float)t.b[1], (float)t.b[2]},
                            {(float)t.c[0], (float)t.c[1], (float)t.c[2]}}});
        freeGSets(gsets);
        ztdDelGeom(g);
        ztdDelGeoBldr(b);
        return out;
    };
    std::mt19937 gen(2024);
    int checked = 0;
    for (int round = 0; round < 8000; round++) {
        std::vector<uint8_t> bytes(2 + gen() % 48);
        for (uint8_t &v : bytes)
            v = (uint8_t)gen();
        const SplitFuzzOutline o = splitFuzzOutline(bytes.data(), bytes.size());
        const SplitFuzzResult r = splitFuzzCheck(o, builder);
        checked += r.way != 0;
        std::string corners;
        for (const polytest::P2 &c : o.ring)
            corners += " " + std::to_string((int)c.x) + " " + std::to_string((int)c.y);
        ASSERT_EQ(r.fault, "") << "round " << round << ", plane " << o.placement << ":" << corners;
    }
    EXPECT_GT(checked, 2000);
}

namespace {

// Planes 1.2 x 10^5 from the origin, where a float's step is 1/128.
const Plane kFarFlat = {"flat, 1.2e5 from the origin", {120000, 3000, 7}, {1, 0, 0}, {0, 1, 0}, 1};
const Plane kFarTilted = {"tilted, 1.2e5 from the origin", {120000, 3000, -40000}, {0.6, 0, 0.8},
                          {-0.64, 0.6, 0.48}, 1};

} // namespace

// Outlines that do not cross themselves placed 10^3 to 10^4 times their
// size from the origin, flat and tilted, where single precision moves
// their corners by up to a few thousandths of their size: a row of unit
// squares touching at their corners with corners added in line along
// their sides (drawn with up to 0.66 more area than its 12, slivers
// covering the diagonal twice, when the allowance for rounding was a
// millionth of the largest coordinate), nested keyholes whose slits meet
// in line at corners, and small random outlines. Each is split exactly
// but for that rounding: every triangle facing along its normal, its
// region covered once and nothing outside it, the area its own (points
// and area within four steps of a float there).
TEST(Builder, OutlinesFarFromTheOrigin)
{
    configure();
    std::mt19937 gen(7);
    for (unsigned seed = 0; seed < 60; seed++) {
        std::vector<polytest::Ring> rings = {polytest::squaresAtCorners(12, seed),
                                             polytest::nestedKeyholes(seed)};
        // Small random outlines that do not cross themselves, 2 units a
        // step.
        while (rings.size() < 4) {
            polytest::Ring r;
            const int k = 3 + (int)(gen() % 14), g = 2 + (int)(gen() % 4);
            for (int i = 0; i < k; i++)
                r.push_back({2.0 * (gen() % (unsigned)g), 2.0 * (gen() % (unsigned)g)});
            if (polytest::windingOf(r) == 1)
                rings.push_back(r);
        }
        for (size_t k = 0; k < rings.size(); k++)
            for (const Plane *plane : {&kFarFlat, &kFarTilted}) {
                SCOPED_TRACE("outline " + std::to_string(k) + " of seed " + std::to_string(seed) +
                             ", " + plane->what);
                EXPECT_EQ(splitsExactly(*plane, rings[k], 4000, seed), "");
            }
    }
}

TEST(Builder, LinesPointsOrientAndCollapse)
{
    configure();
    const struct {
        const char *what;
        int primtype;
        std::vector<float> xyz;
        int gsetType, prims;
    } cases[] = {
        {"line strip", ZTD_LINES, {0, 0, 0, 1, 0, 0, 1, 1, 0}, ZTGS_LINES, 2},
        {"two-vertex polygon", ZTD_POLYGON, {0, 0, 0, 1, 0, 0}, ZTGS_LINES, 1},
        {"points", ZTD_POINTS, {0, 0, 0, 1, 0, 0, 1, 1, 0, 5, 5, 5}, ZTGS_POINTS, 4},
    };
    for (const auto &c : cases) {
        ztdGeoBldr *b = ztdNewGeoBldr();
        ztdGeom *g = record(c.xyz, c.primtype);
        g->colors[0].vec[0] = 0.5f;
        g->cbind = ZTD_PER_PRIM;
        ASSERT_EQ(ztdAddGeom(b, g, 1), 1) << c.what;
        ztList *gsets = ztdBuildGSets(b);
        ASSERT_EQ(ztGetNum(gsets), 1) << c.what;
        ztGeoSet *gs = (ztGeoSet *)ztGet(gsets, 0);
        EXPECT_EQ(ztGetGSetPrimType(gs), c.gsetType) << c.what;
        EXPECT_EQ(ztGetGSetNumPrims(gs), c.prims) << c.what;
        EXPECT_EQ(ztGetGSetAttrBind(gs, ZTGS_COLOR4), ZTGS_PER_PRIM) << c.what;
        void *list;
        unsigned short *index;
        ztGetGSetAttrLists(gs, ZTGS_COLOR4, &list, &index);
        for (int k = 0; k < c.prims; k++)
            EXPECT_EQ(((ztVec4 *)list)[k].vec[0], 0.5f) << c.what;
        freeGSets(gsets);
        ztdDelGeom(g);
        ztdDelGeoBldr(b);
    }

    // Auto-orient: a clockwise square whose normals point up is reversed
    // (with its colours), one that agrees is kept; without the mode both
    // stay as given.
    for (int orient = 0; orient < 2; orient++) {
        ztdGeoBldr *b = ztdNewGeoBldr();
        ztdGeoBldrMode(b, ZTD_AUTO_ORIENT, orient);
        EXPECT_EQ(ztdGetGeoBldrMode(b, ZTD_AUTO_ORIENT), orient);
        ztdGeom *g = record({0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, ZTD_POLYGON);
        g->nbind = ZTD_PER_VERTEX;
        g->cbind = ZTD_PER_VERTEX;
        for (int i = 0; i < 4; i++) {
            g->norms[i].vec[2] = 1.0f;
            g->colors[i].vec[0] = (float)i;
        }
        ztdAddGeom(b, g, 1);
        ztList *gsets = ztdBuildGSets(b);
        const std::vector<Tri> tris = triangles(gsets);
        ASSERT_EQ(tris.size(), 2u);
        for (const Tri &t : tris)
            EXPECT_EQ(t.cross[2] > 0, orient == 1) << orient;
        void *list;
        unsigned short *index;
        ztGetGSetAttrLists((ztGeoSet *)ztGet(gsets, 0), ZTGS_COLOR4, &list, &index);
        EXPECT_EQ(((ztVec4 *)list)[0].vec[0], orient ? 3.0f : 0.0f);
        EXPECT_EQ(g->coords[1].vec[1], 1.0f); // the caller's record is untouched
        freeGSets(gsets);
        ztdDelGeom(g);
        ztdDelGeoBldr(b);
    }

    // Collapse: three bindings among five primitives.
    for (int collapse = 0; collapse < 2; collapse++) {
        ztdGeoBldr *b = ztdNewGeoBldr();
        ztdGeoBldrMode(b, ZTD_COLLAPSE, collapse);
        ztdGeom *g = record({0, 0, 0, 1, 0, 0, 0, 1, 0}, ZTD_POLYGON);
        for (int k = 0; k < 5; k++) {
            g->cbind = k < 3 ? ZTD_PER_VERTEX : ZTD_OFF;
            g->nbind = k == 4 ? ZTD_PER_PRIM : ZTD_OFF;
            ztdAddGeom(b, g, 1);
        }
        ztList *gsets = ztdBuildGSets(b);
        EXPECT_EQ(ztGetNum(gsets), collapse ? 3 : 5);
        EXPECT_EQ(ztGetGSetNumPrims((ztGeoSet *)ztGet(gsets, 0)), collapse ? 3 : 1);
        freeGSets(gsets);
        ztList *again = ztdBuildGSets(b);
        EXPECT_EQ(ztGetNum(again), 0); // the builder was left empty
        freeGSets(again);
        ztdDelGeom(g);
        ztdDelGeoBldr(b);
    }

    ztdMesherMode(0, 7);
    EXPECT_EQ(ztdGetMesherMode(0), 7);
}

TEST(Builder, GlobalBuilderStates)
{
    configure();
    ztdResetBldrGeometry();
    ztdResetBldrState();
    EXPECT_EQ(ztdBuild(), nullptr);
    EXPECT_EQ(ztdGetTemplateObject(ztGetGroupClassType()), nullptr);

    ztMaterial *mtl = (ztMaterial *)ztdGetTemplateObject(ztGetMtlClassType());
    ASSERT_NE(mtl, nullptr);
    ztMtlColor(mtl, ZTMTL_AMBIENT, 0.2f, 0.2f, 0.2f);
    ztMtlColor(mtl, ZTMTL_DIFFUSE, 0.8f, 0.8f, 0.8f);
    ztMtlColor(mtl, ZTMTL_SPECULAR, 1.0f, 1.0f, 1.0f);
    ztMtlShininess(mtl, 30.0f);
    ztMtlColorMode(mtl, ZTMTL_FRONT, ZTMTL_CMODE_AMBIENT_AND_DIFFUSE);
    ztdBldrStateAttr(ZTD_STATE_MATERIAL, mtl);
    ztdBldrStateMode(ZTD_STATE_LIGHTING, 1);
    ztdBldrStateMode(ZTD_STATE_CULLFACE, ZTCF_BACK);
    ztdBldrMode(ZTD_COMPUTE_NORMALS, 1);
    EXPECT_EQ(ztdGetBldrMode(ZTD_COMPUTE_NORMALS), 1);

    ztdGeom *g = record({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, ZTD_POLYGON);
    ztdAddBldrGeom(g, 1);
    ztdAddBldrGeom(g, 1);
    // The template changes after use: the first state keeps what it had.
    ztMtlShininess(mtl, 5.0f);
    ztdBldrStateAttr(ZTD_STATE_MATERIAL, mtl);
    ztdBldrStateMode(ZTD_STATE_CULLFACE, ZTCF_OFF);
    ztdAddBldrGeom(g, 1);

    ztNode *root = ztdBuild();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(ztIsOfType(root, ztGetGroupClassType()), 0);
    ASSERT_EQ(ztGetNumChildren((ztGroup *)root), 2);
    const struct {
        float shininess;
        int cull, gsets, tris;
    } expect[] = {{30.0f, ZTCF_BACK, 1, 4}, {5.0f, ZTCF_OFF, 1, 2}};
    for (int i = 0; i < 2; i++) {
        ztGeode *geode = (ztGeode *)ztGetChild((ztGroup *)root, i);
        ASSERT_NE(ztIsOfType(geode, ztGetGeodeClassType()), 0);
        ASSERT_EQ(ztGetNumGSets(geode), expect[i].gsets);
        ztGeoSet *gs = ztGetGSet(geode, 0);
        EXPECT_EQ(ztGetGSetNumPrims(gs), expect[i].tris);
        EXPECT_EQ(ztGetGSetAttrBind(gs, ZTGS_NORMAL3), ZTGS_PER_PRIM);
        ztGeoState *state = ztGetGSetGState(gs);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(ztGetGStateMode(state, ZTSTATE_ENLIGHTING), 1);
        EXPECT_EQ(ztGetGStateMode(state, ZTSTATE_CULLFACE), expect[i].cull);
        ztMaterial *m = (ztMaterial *)ztGetGStateAttr(state, ZTSTATE_FRONTMTL);
        ASSERT_NE(m, nullptr);
        EXPECT_NE(m, mtl);
        EXPECT_EQ(ztGetMtlShininess(m), expect[i].shininess);
        float r, gg, bb;
        ztGetMtlColor(m, ZTMTL_DIFFUSE, &r, &gg, &bb);
        EXPECT_EQ(r, 0.8f);
        ztGetMtlColor(m, ZTMTL_SPECULAR, &r, &gg, &bb);
        EXPECT_EQ(bb, 1.0f);
        EXPECT_EQ(ztGetMtlColorMode(m, ZTMTL_FRONT), ZTMTL_CMODE_AMBIENT_AND_DIFFUSE);
    }
    // The build took everything: the next is empty.
    EXPECT_EQ(ztdBuild(), nullptr);
    ztdDelGeom(g);
}
