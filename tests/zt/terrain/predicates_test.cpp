// The terrain queries' geometric predicates with their tolerance bands and
// degenerate input, and the per-face preparation of registered points:
// for random corner weights, every height evaluator and the inclusion
// test against numpy's intersection with the plane of the morphed corners
// and its sign test.
#include "forest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>

using namespace terraintest;

namespace {

// The two texts are kept apart because the predicates print some diagnostics to standard output
// and others to standard error, and the table checks which one each message went to.
struct Streams {
    std::string out, err;
};

// Runs f with both standard streams captured.
template <class F>
Streams capture(F f)
{
    // googletest allows one capturer per stream at a time, so f must not capture either stream
    // itself, and calls to this helper cannot be nested.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    // Text still in the C library's buffers is pushed into the redirected streams while the
    // capture is active, so that it counts as f's output and not as something printed later.
    fflush(stdout);
    fflush(stderr);
    Streams s;
    s.out = testing::internal::GetCapturedStdout();
    s.err = testing::internal::GetCapturedStderr();
    return s;
}

} // namespace

// Each row packs one call, or a few, into a single number and gives the exact text expected on
// both streams. Where a row checks two answers it puts them in separate digits: "in front along
// down" expects 10, which is 1 for the first call and 0 for the swapped one. "normalise" turns (3,
// 0, 4) into (0.6, 0, 0.8) and expects 0.6 * 10 + 0.8 = 6.8.
TEST(TerrainPredicates, Table)
{
    // With o, x and y as corners, the edge o to x has length 1, so a point's cross product with it
    // is simply its y. A y of -0.005 falls inside the 0.01 band and -0.05 outside it. The band is
    // absolute: in the row with one degenerate edge, the side of length 0.001 gives only 0.005 for
    // the point (5, 5), which therefore counts as inside.
    const float o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, up[3] = {0, 0, 1},
                down[3] = {0, 0, -1};
    struct Case {
        const char *name;
        // Returns double so that integer answers, heights and packed digits share one column. It
        // is called in the loop below, not while the table is being built.
        std::function<double()> run;
        double expected;
        // Compared exactly, so an empty string demands that nothing was printed on that stream.
        const char *out, *err;
    };
    // Output buffers that the rows capture by reference, so they have to be declared before the
    // table and outlive the loop. The hull holds x, y pairs, and 12 floats are room for the six
    // corners that two triangles can contribute at most.
    float v[9], s, t, hull[12];
    int n = 0;
    // Rows run in order and share the buffers, so a row that reads v must expect a value the
    // previous rows did not leave there. After "line meets plane" v is (3, 4, 2). The degenerate
    // plane row then expects v[1] to be 1, the y of its first corner, which shows that the result
    // was written despite the message.
    const Case cases[] = {
        // Inclusion in x, y: a band of 0.01 cross-product units counts as
        // inside (edge x -> y of the unit triangle has length sqrt 2).
        {"inside", [&] { const float p[3] = {0.2f, 0.2f, 9}; return isVertexInTriangle2D(o, x, y, p); }, 1, "", ""},
        {"0.005 outside an edge", [&] { const float p[3] = {0.5f, -0.005f, 0}; return isVertexInTriangle2D(o, x, y, p); }, 1, "", ""},
        {"clearly outside", [&] { const float p[3] = {0.5f, -0.05f, 0}; return isVertexInTriangle2D(o, x, y, p); }, 0, "", ""},
        {"either winding", [&] { const float p[3] = {0.2f, 0.2f, 0}; return isVertexInTriangle2D(o, y, x, p); }, 1, "", ""},
        {"corners coincide", [&] { const float p[3] = {0, 0, 0}; return isVertexInTriangle2D(x, x, x, p); }, 0, "", ""},
        // One degenerate edge: the other crosses are within the band.
        {"one degenerate edge", [&] { const float a[3] = {0, 0, 0}, b[3] = {0.001f, 0, 0}, p[3] = {5, 5, 0}; return isVertexInTriangle2D(a, a, b, p); }, 1, "", ""},
        {"convex face", [&] { const float sq[8] = {0, 0, 2, 0, 2, 2, 0, 2}, p[3] = {1.9f, 1.9f, 0}; return isVertexInFace2D(sq, 4, p); }, 1, "", ""},
        {"outside a convex face", [&] { const float sq[8] = {0, 0, 2, 0, 2, 2, 0, 2}, p[3] = {2.1f, 1, 0}; return isVertexInFace2D(sq, 4, p); }, 0, "", ""},
        {"turn left", [&] { return turnDirection2D(o, x, y); }, 1, "", ""},
        {"turn 3D", [&] { return turnDirection3D(o, x, y, up); }, 1, "", ""},
        {"line through a triangle", [&] { const float p[3] = {0.3f, 0.3f, 5}, d[3] = {-0.02f, -0.02f, -1}; return isLineIntersectsTriangle3D(o, x, y, p, d); }, 1, "", ""},
        {"line beside a triangle", [&] { const float p[3] = {0.9f, 0.9f, 5}; return isLineIntersectsTriangle3D(o, x, y, p, down); }, 0, "", ""},
        {"line hit with result", [&] { const float p[3] = {0.25f, 0.5f, 3}; const int r = isLineIntersectsTriangle3DwResult(o, x, y, p, down, v, 0); return r == 1 && v[0] == 0.25f && v[1] == 0.5f && v[2] == 0 ? 1 : 0; }, 1, "", ""},
        {"line hit behind the minimum", [&] { const float p[3] = {0.25f, 0.5f, 0.05f}; return isLineIntersectsTriangle3DwResult(o, x, y, p, down, v, 1); }, 0, "", ""},
        {"line hit of a degenerate triangle", [&] { const float p[3] = {0, 0, 1}; return isLineIntersectsTriangle3DwResult(o, x, x, p, down, v, 0); }, 0, "", "---->>> Degenerate triangle\n"},
        {"line parallel to a triangle", [&] { const float p[3] = {0, 0, 1}; return isLineIntersectsTriangle3DwResult(o, x, y, p, x, v, 0); }, 0, "", "---->>> Parallel\n"},
        {"plane height", [&] { const float a[3] = {0, 0, 1}, b[3] = {1, 0, 2}, c[3] = {0, 1, 3}, p[3] = {0.5f, 0.5f, 0}; return getPlanePointZ(a, b, c, p); }, 2.5, "", ""},
        {"plane height of a sliver", [&] { const float a[3] = {0, 0, 1}, b[3] = {2, 0, 3}, c[3] = {1, 0.01f, 2}, p[3] = {0.5f, 0, 0}; return getPlanePointZ(a, b, c, p); }, 1.5, "getPlanePointZ: normal too small (0.020000,0.000000,-0.020000).\n", ""},
        {"plane height of a vertical plane", [&] { const float a[3] = {0, 0, 0}, b[3] = {1, 0, 1}, c[3] = {0, 0, 1}, p[3] = {0.5f, 0, 0}; return getPlanePointZ(a, b, c, p); }, 0.5, "getPlanePointZ: normal too small (0.000000,1.000000,0.000000).\n", ""},
        {"plane height of a point", [&] { return getPlanePointZ(x, x, x, o); }, 0, "Singular triangle. \nSingular triangle. \ngetPlanePointZ: normal too small (0.000000,0.000000,0.000000).\n", ""},
        {"normal of collinear points", [&] { const float c[3] = {2, 0, 0}; return getPlaneNormal(o, x, c, v); }, 0, "", ""},
        // Legs 0.5: squared length 0.0625, made unit.
        {"normal with legs 0.5", [&] { const float a[3] = {0.5f, 0, 0}, c[3] = {0, 0.5f, 0}; return getPlaneNormal(a, o, c, v) == 1 && v[0] == 0 && v[1] == 0 && std::fabs(v[2] - 1) < 1e-6 ? 1 : 0; }, 1, "", ""},
        {"normal with legs 0.3", [&] { const float a[3] = {0.3f, 0, 0}, c[3] = {0, 0.3f, 0}; return getPlaneNormal(a, o, c, v); }, 0, "", ""},
        {"line meets plane", [&] { const float a[3] = {0, 0, 2}, b[3] = {1, 0, 2}, c[3] = {0, 1, 2}, p[3] = {3, 4, 9}; return calcLinePlaneIntersection3D(a, b, c, p, down, v) == 1 && v[0] == 3 && v[1] == 4 && v[2] == 2 ? 1 : 0; }, 1, "", ""},
        {"line meets a degenerate plane", [&] { const float p[3] = {3, 4, 9}; calcLinePlaneIntersection3D(y, y, x, p, down, v); return v[1]; }, 1, "calcLinePlaneIntersection3D: degenerate 3 points\n", ""},
        {"line along a plane", [&] { const float p[3] = {3, 4, 9}; calcLinePlaneIntersection3D(x, o, y, p, x, v); return v[0]; }, 1, "calcLinePlaneIntersection3D: parallel\n", ""},
        {"line in the hull of two triangles", [&] { const float b0[3] = {0, 0, 1}, b1[3] = {1, 0, 1}, b2[3] = {0, 1, 1}, p[3] = {-0.2f, 0.5f, 0.5f}, d[3] = {1, 0, 0}; return isLineIntersectsConvexHull3D(o, x, y, b0, b1, b2, p, d); }, 1, "", ""},
        {"line beside the hull", [&] { const float b0[3] = {0, 0, 1}, b1[3] = {1, 0, 1}, b2[3] = {0, 1, 1}, p[3] = {2, 2, 0}; return isLineIntersectsConvexHull3D(o, x, y, b0, b1, b2, p, down); }, 0, "", ""},
        // A hexagon's corners in two triangles, sorted by x.
        {"hull of six points", [&] { const float a[9] = {0, 0, 0, 3, 0, 0, 1, 2, 0}, b[9] = {1, -2, 0, 2, 2, 0, 2, -2, 0}; calcConvexHull2D(a, b, hull, &n); const float pin[3] = {1.5f, 1.9f, 0}, pout[3] = {3, 1, 0}; return n == 6 && isVertexInFace2D(hull, n, pin) && !isVertexInFace2D(hull, n, pout) ? 1 : 0; }, 1, "", ""},
        {"hull of a triangle and points inside", [&] { const float a[9] = {0, 0, 0, 4, 0, 0, 2, 4, 0}, b[9] = {2, 1, 0, 1.5f, 0.5f, 0, 2.5f, 1, 0}; calcConvexHull2D(a, b, hull, &n); return n; }, 3, "", ""},
        {"compare by x", [&] { return compare2D(x, y) * 10 + compare2D(y, o); }, 10, "", ""},
        {"collinear within 0.05", [&] { const float c[3] = {2, 0.02f, 0}; return isCollinear2D(o, x, c); }, 1, "", ""},
        {"not collinear", [&] { const float c[3] = {2, 0.2f, 0}; return isCollinear2D(o, x, c); }, 0, "", ""},
        {"inverse", [&] { const float m[9] = {0, 0, 1, 2, 0, 1, 0, 4, 1}; float r[9]; const int ok = invertMatrix3x3(r, m); float p[9] = {}; for (int i = 0; i < 3; i++) for (int j = 0; j < 3; j++) for (int k = 0; k < 3; k++) p[3 * i + j] += m[3 * i + k] * r[3 * k + j]; double e = 0; for (int i = 0; i < 9; i++) e += std::fabs(p[i] - (i % 4 == 0 ? 1 : 0)); return ok == 1 && e < 1e-6 ? 1 : 0; }, 1, "", ""},
        {"first column all zero", [&] { const float m[9] = {0.0005f, 1, 0, 0.0005f, 0, 1, 0.0005f, 1, 1}; float r[9]; return invertMatrix3x3(r, m); }, 0, "", "First column all zero\n"},
        {"second pivot", [&] { const float m[9] = {1, 1, 0, 1, 1, 1, 1, 1, 2}; float r[9]; return invertMatrix3x3(r, m); }, 0, "", "Second element of 2nd, 3rd rows is zero.\n"},
        {"third pivot", [&] { const float m[9] = {1, 0, 1, 0, 1, 1, 1, 1, 2}; float r[9]; return invertMatrix3x3(r, m); }, 0, "", "Third element of 3rd row is zero.\n"},
        {"lines 2D", [&] { const float p0[2] = {0, 0}, d0[2] = {0, 1}, p1[2] = {-2, 3}, d1[2] = {1, 0}; const int r = linesIntersect2D(p0, d0, p1, d1, &s, &t); return r == 1 && s == 3 && t == 2 ? 1 : 0; }, 1, "", ""},
        {"parallel lines 2D apart", [&] { const float p0[2] = {0, 0}, d[2] = {1, 0}, p1[2] = {0, 1}; return linesIntersect2D(p0, d, p1, d, &s, &t); }, 0, "", ""},
        {"lines 3D", [&] { const float p0[3] = {1, 2, 3}, d0[3] = {0, 0, -1}, p1[3] = {-1, 2, 1}, d1[3] = {1, 0, 0}; return isLinesIntersect3D(p0, d0, p1, d1, v) == 1 && std::fabs(v[0] - 1) < 1e-6 && v[1] == 2 && std::fabs(v[2] - 1) < 1e-6 ? 1 : 0; }, 1, "", ""},
        {"skew lines 3D", [&] { const float p0[3] = {1, 2, 3}, d0[3] = {0, 0, -1}, p1[3] = {-1, 3, 1}, d1[3] = {1, 0, 0}; return isLinesIntersect3D(p0, d0, p1, d1, v); }, 0, "", ""},
        {"parallel lines 3D together", [&] { const float p1[3] = {0.005f, 0, 0}; return isLinesIntersect3D(o, up, p1, down, v); }, 1, "", ""},
        {"vector parallel to a triangle", [&] { return isVectorParallelToTriangle(o, x, y, x); }, 1, "", ""},
        {"vector across a triangle", [&] { return isVectorParallelToTriangle(o, x, y, down); }, 0, "", ""},
        {"in front along down", [&] { const float a[3] = {0, 0, 5}, b[3] = {0, 0, 1}; return isVectorInFront(a, b, down) * 10 + isVectorInFront(b, a, down); }, 10, "", ""},
        // Ties of the largest component go to the later axis (z here).
        {"in front, tie", [&] { const float d[3] = {1, 0, -1}, a[3] = {0, 0, 0}, b[3] = {5, 0, 1}; return isVectorInFront(a, b, d); }, 0, "", ""},
        {"distance", [&] { const float a[3] = {1, 2, 3}, b[3] = {4, 6, 3}; return pointDistance3D(a, b); }, 5, "", ""},
        {"normalise", [&] { float w[3] = {3, 0, 4}; selfNormalize3D(w); return w[0] * 10 + w[2]; }, 6.8, "", ""},
        {"normalise within 1%", [&] { float w[3] = {1.004f, 0, 0}; selfNormalize3D(w); return w[0]; }, 1.004, "", ""},
    };
    for (const Case &c : cases) {
        double result = 0;
        // The capture ends before the checks, so that a failure report reaches the real output.
        // This s hides the float s above, while the rows still write to the outer one.
        const Streams s = capture([&] { result = c.run(); });
        // The tolerance is for the rows computed in float, such as 6.8 and 1.004. For rows with
        // whole-number answers it amounts to equality.
        EXPECT_NEAR(result, c.expected, 1e-5) << c.name;
        EXPECT_EQ(s.out, c.out) << c.name;
        EXPECT_EQ(s.err, c.err) << c.name;
    }
}

namespace {

// A terrain of one face, each corner moving by its delta.
TerrainPtr oneFace(const float q[3][3], const float d[3][3])
{
    Forest fr;
    for (int i = 0; i < 3; i++) {
        ztTerrainVert v = {};
        v.v0.set(q[i][0], q[i][1], q[i][2]);
        // The displacement at full morph: a corner with weight w stands at v0 + w * vd, and each
        // of the three corners has a weight of its own.
        v.vd.set(d[i][0], d[i][1], d[i][2]);
        v.nbr[0] = v.nbr[1] = -1;
        fr.verts.push_back(v);
    }
    // The last three arguments index the vertices in the order they were pushed, so corner i of
    // the face is row i of q and d, and weight i belongs to it.
    fr.faces.push_back(makeFace(0, 0, 0, 1, 2));
    fr.baseFaces = 1;
    fr.lods = {{10, 1}};
    TerrainPtr t = newTerrain();
    // The forest goes into the terrain before reconfig, and both steps are done before a caller
    // registers a point or prepares a node on face 0.
    install(t.get(), fr);
    t->reconfig();
    return t;
}

struct MorphCase {
    const char *name;
    // Corners at weight 0, and the displacement of each at weight 1.
    float q[3][3], d[3][3];
    float point[3], down[3];
    int code; // the optimisation code at scale 1
};

} // namespace

// Each case is registered on its own one-face terrain and evaluated for 40 weight triples. The
// inputs are collected as raw floats, and the oracle is run once per scale over all of them. Its
// answers are then matched by row index with the positions and inclusion results stored on the
// way.
TEST(TerrainPointPreparation, EvaluatorsFollowTheMorphedPlane)
{
    // An apex above the slanted line's point: deltas towards it meet the
    // query line in one point.
    const float P[3] = {3, 2, 5}, D[3] = {0.3f, 0.1f, -0.9486833f};
    // D has length 1, so this is the point two units back along the line from P, about (2.4, 1.8,
    // 6.897).
    const float O[3] = {P[0] - 2 * D[0], P[1] - 2 * D[1], P[2] - 2 * D[2]};
    const float Q[3][3] = {{0, 0, 0}, {9, 1, 1}, {1, 8, 2}};
    MorphCase pyramid = {"deltas towards an apex on the line", {}, {}, {}, {}, 3};
    // Fractions of the way to the apex that the corners cover at weight 1. Corner 0 starts at the
    // origin, so its delta is 0.3 * O, about (0.72, 0.54, 2.07). The fractions differ, so the face
    // tilts as it morphs instead of just shrinking towards O.
    const float k[3] = {0.3f, 0.2f, 0.25f};
    for (int i = 0; i < 3; i++)
        for (int a = 0; a < 3; a++) {
            pyramid.q[i][a] = Q[i][a];
            pyramid.d[i][a] = k[i] * (O[a] - Q[i][a]);
            pyramid.point[a] = P[a];
            pyramid.down[a] = D[a];
        }
    // The expected codes follow from how the deltas lie to the line: 1 for a vertical line with
    // deltas in z alone, 2 for a slanted line with deltas of zero or plus or minus the down
    // vector, 3 for deltas meeting in one point of the line, and 0 for the rest. Deltas of twice
    // the down vector already belong to 0.
    const MorphCase cases[] = {
        {"vertical, deltas in z", {{0, 0, 0}, {9, 1, 1}, {1, 8, 2}}, {{0, 0, 0.5f}, {0, 0, -1}, {0, 0, 2}},
         {3, 2, 9}, {0, 0, -1}, 1},
        {"vertical, no deltas", {{0, 0, 0}, {9, 1, 1}, {1, 8, 2}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
         {3, 2, 9}, {0, 0, -1}, 1},
        {"vertical, deltas across", {{0, 0, 0}, {9, 1, 1}, {1, 8, 2}}, {{0.5f, 0.2f, 0.5f}, {-1, 0.5f, -1}, {0.3f, -0.4f, 2}},
         {3, 2, 9}, {0, 0, -1}, 0},
        {"slanted, deltas along the line", {{0, 0, 0}, {9, 1, 1}, {1, 8, 2}},
         {{0.3f, 0.1f, -0.9486833f}, {0, 0, 0}, {-0.3f, -0.1f, 0.9486833f}}, {3, 2, 5}, {0.3f, 0.1f, -0.9486833f}, 2},
        {"slanted, deltas twice along the line", {{0, 0, 0}, {9, 1, 1}, {1, 8, 2}},
         {{0.6f, 0.2f, -1.8973666f}, {0, 0, 0}, {0, 0, 0}}, {3, 2, 5}, {0.3f, 0.1f, -0.9486833f}, 0},
        pyramid,
        {"slanted, deltas anywhere", {{0, 0, 0}, {9, 1, 1}, {1, 8, 2}}, {{0.5f, 0.2f, 0.5f}, {-1, 0.5f, -1}, {0.3f, -0.4f, 2}},
         {3, 2, 5}, {0.3f, 0.1f, -0.9486833f}, 0},
    };
    // The generator is not restarted between cases or scales, so adding a case or changing the
    // number of rows changes the weights of everything after it.
    std::mt19937 rng(66);
    std::uniform_real_distribution<float> weight(0.0f, 1.0f);
    for (const float scale : {1.0f, 1e5f}) {
        Scratch dir;
        std::string rows;
        std::vector<std::string> names;
        // positions, inside and names grow together, three floats or one entry per row. bands has
        // one entry per case, so row i belongs to case i / 40.
        std::vector<float> positions;
        std::vector<int> inside;
        std::vector<float> bands;
        for (const MorphCase &c : cases) {
            float q[3][3], d[3][3], p[3];
            for (int i = 0; i < 3; i++)
                for (int a = 0; a < 3; a++) {
                    q[i][a] = c.q[i][a] * scale;
                    // The deltas of the code 2 case keep their length of 1 at the large scale.
                    // Multiplied by 10^5 they would no longer equal the down vector, and the case
                    // would stop exercising that evaluator.
                    d[i][a] = c.d[i][a] * (c.code == 2 && scale != 1 ? 1 : scale);
                    p[a] = c.point[a] * scale;
                }
            TerrainPtr t = oneFace(q, d);
            _ztTerrainRegisteredVertex *rv = NULL;
            capture([&] { rv = t->registerVertex(p, c.down, 0); });
            // Everything below works on the root node as face 0. A root of -1 would mean that the
            // line met no face, leaving nothing to evaluate.
            ASSERT_EQ(rv->root.face, 0) << c.name;
            // At 10^5 the choice of evaluator is left open and only its results are compared.
            if (scale == 1.0f) {
                EXPECT_EQ(rv->root.optCode, c.code) << c.name;
            }
            // Has to run before the band is read and before the inclusion test, as it fills the
            // node's data for both.
            t->preprocessTriangle2DForInclusion(rv, &rv->root);
            bands.push_back(rv->root.band);
            for (int r = 0; r < 40; r++) {
                float w[3] = {weight(rng), weight(rng), weight(rng)};
                // The first row is the face without any morph. The draws above still happen, so
                // the later rows get the same weights either way.
                if (r == 0)
                    w[0] = w[1] = w[2] = 0.0f;
                float at[3];
                capture([&] { t->nodePosition(rv, &rv->root, w, at); });
                positions.insert(positions.end(), at, at + 3);
                // Recorded for slanted cases too, which keeps the indices aligned, although only
                // the vertical ones are compared below.
                inside.push_back(t->isVertexInPreprocessedTriangle2D(w, &rv->root));
                names.push_back(std::string(c.name) + " weights " + std::to_string(w[0]) + " " +
                                std::to_string(w[1]) + " " + std::to_string(w[2]));
                // One record is 27 floats: point, down, corners, deltas and weights. The file has
                // no header, so the reader depends on this order and these lengths. The direction
                // comes from the registered vertex, not from the case, because registration may
                // have normalised it. The explicit length in append keeps the zero bytes.
                const float *row[5] = {p, rv->down, &q[0][0], &d[0][0], w};
                const size_t len[5] = {3, 3, 9, 9, 3};
                for (int j = 0; j < 5; j++)
                    rows.append((const char *)row[j], len[j] * sizeof(float));
            }
            t->unregisterVertex(rv);
        }
        writeBytes(dir.path("morph.bin"), rows.data(), rows.size());
        const std::vector<std::string> lines = oracle("morph " + dir.dir());
        // Fatal on a mismatch, since the loop indexes the stored results by the oracle's line
        // number.
        ASSERT_EQ(lines.size(), names.size());
        for (size_t i = 0; i < lines.size(); i++) {
            const std::vector<float> want = floats(lines[i]);
            // The tolerance grows with the scale, to 20 units at 10^5. Coordinates there reach 9 *
            // 10^5, where neighbouring floats are already 0.0625 apart.
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(positions[3 * i + a], want[a], 2e-4f * scale)
                    << names[i] << " scale " << scale;
            // The vertical cases' sign test within the face's band, away
            // from its boundary.
            const float margin = want[4] + bands[i / 40];
            // Cross products grow with the square of the lengths, and so does the strip around the
            // boundary where rounding may decide the sign and no answer is demanded. The slanted
            // cases have a down x of 0.3 and are skipped here.
            if (std::fabs(margin) > 1e-3f * scale * scale && cases[i / 40].down[0] == 0) {
                EXPECT_EQ(inside[i], margin >= 0) << names[i] << " scale " << scale;
            }
        }
    }
}

TEST(TerrainPointPreparation, DegenerateFaces)
{
    // Corners collinear in x, y: singular barycentric weights, and a
    // near-degenerate node.
    const float q[3][3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 0}}, d[3][3] = {};
    TerrainPtr t = oneFace(q, d);
    const float p[3] = {1, 1, 5};
    // Node and point are filled by hand so that the preparation can be called directly, without
    // the search for a face that registration performs.
    _ztTerrainPtFaceTree node = {};
    node.face = 0;
    _ztTerrainRegisteredVertex rv = {};
    std::copy(p, p + 3, rv.point);
    rv.down[2] = -1;
    rv.vertical = 1;
    // Every corner has x equal to y, so the x and y columns of the matrix coincide and the
    // elimination finds no second pivot. That is the message expected on standard error.
    const Streams s = capture([&] { t->preprocessTriangle2DForZcalculation(&rv, &node); });
    EXPECT_EQ(node.optCode, 1);
    EXPECT_EQ(s.out, "Singular matrix\n");
    EXPECT_EQ(s.err, "Second element of 2nd, 3rd rows is zero.\n");
    // When the inversion fails, the three corners get equal weights in place of barycentric ones.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(node.zData[15 + i], 0.333f);
    EXPECT_EQ(t->checkMaybeCollinearFace(0), 1);

    // Morphed corners standing vertically: the general height warns.
    const float q2[3][3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}},
                d2[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, -4, 4}};
    // At weight 1 the third corner moves from (0, 4, 0) to (0, 0, 4), so all three corners lie in
    // the plane y = 0 and the face has no single height under a vertical line.
    TerrainPtr t2 = oneFace(q2, d2);
    const float p2[3] = {1, 1, 5};
    std::copy(p2, p2 + 3, rv.point);
    // Clears what the first preparation left. In rv only the point is replaced, so the line stays
    // vertical.
    node = {};
    node.face = 0;
    capture([&] { t2->preprocessTriangle2DForZcalculation(&rv, &node); });
    // The delta has a y component, which rules out the evaluator for deltas in z alone.
    EXPECT_EQ(node.optCode, 0);
    const float w[3] = {0, 0, 1};
    // The call takes no point: its x and y went into the node during preparation, so a node serves
    // only the point it was prepared for.
    const Streams h = capture([&] { t2->getPreprocessedTriangleZ(&node, w); });
    EXPECT_EQ(h.out, "getPreprocessedTriangleZ: down is too small.\n");
}

TEST(TerrainPointPreparation, InclusionBandFollowsTheFaceSize)
{
    // A right triangle with legs 4 (longest side squared 32) at three
    // scales: points below its first edge are inside within a band of
    // 10^-5 of its longest side squared, whatever the scale; a morphing
    // corner moves its sides with it.
    for (const float scale : {0.01f, 1.0f, 1000.0f}) {
        // The longest side runs from (4, 0) to (0, 4), 16 + 16 = 32 in x and y. Its height
        // difference would make that 33, so the band expected below leaves z out.
        const float q[3][3] = {{0, 0, 0}, {4 * scale, 0, scale}, {0, 4 * scale, 2 * scale}},
                    d[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, -2 * scale, 0}};
        TerrainPtr t = oneFace(q, d);
        // Below the first edge by y: its cross product is 4 scale y. Over
        // the moving side: on it halfway through the morph, outside at
        // its end.
        const struct {
            float x, y, w;
            // With the band at 32e-5, the limit below the first edge is y = -8e-5: at -4e-5 the
            // cross product is -1.6e-4, inside, and at -1.6e-4 it is -6.4e-4, outside. For the
            // point (2, 1.5) the third corner's y drops from 4 to 3 to 2, and x / 4 + y / corner
            // goes from 0.875 to 1 to 1.25, crossing the side at weight 0.5.
            int inside;
        } cases[] = {{2, 0, 0, 1},        {2, -4e-5f, 0, 1},   {2, -1.6e-4f, 0, 0},
                     {2, -4e-5f, 1, 1},   {2, -1.6e-4f, 1, 0}, {1, 1, 0.7f, 1},
                     {2, 1.5f, 0, 1},     {2, 1.5f, 0.5f, 1},  {2, 1.5f, 1, 0}};
        for (const auto &c : cases) {
            _ztTerrainPtFaceTree node = {};
            node.face = 0;
            _ztTerrainRegisteredVertex rv = {};
            rv.point[0] = c.x * scale;
            rv.point[1] = c.y * scale;
            rv.down[2] = -1;
            rv.vertical = 1;
            t->preprocessTriangle2DForInclusion(&rv, &node);
            // The preparation receives no weights, so the band comes from the corners before any
            // morph and stays the same for every weight tested on the node.
            EXPECT_FLOAT_EQ(node.band, 32e-5f * scale * scale) << scale;
            const float w[3] = {0, 0, c.w};
            EXPECT_EQ(t->isVertexInPreprocessedTriangle2D(w, &node), c.inside)
                << "scale " << scale << " at " << c.x << " " << c.y << " weight " << c.w;
        }
    }
}
