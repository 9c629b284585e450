// A terrain node's query arrays in the frame: point results decoded with
// Python's struct equal numpy's crossing with the displayed triangles for
// a moving eye; the changes made before and after the first traversal;
// triangle answers into float records and geometry sets; and the node's
// intersection against numpy's ray cast over the finest triangles, with
// hits recorded as a geode's are.
#include "../terrain/forest.h"

#include "support/notifycapture.h"

#include <zt.h>
#include <ztASD.h>
#include <ztFlux.h>
#include <ztGeoSet.h>
#include <ztGeode.h>
#include <ztHit.h>
#include <ztMemory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace terraintest;

namespace {

void startLibrary()
{
    zttest::NotifyCapture quiet(ZT_NFY_FATAL);
    ASSERT_EQ(ztInit(), 1);
    ASSERT_EQ(ztConfig(), 1);
}

struct Frame {
    ztASD *asd;
    ztChannel *chan;
    ztDCS *dcs;
};

// A channel over a scene holding a DCS over the node of the query grid.
Frame frameOf(float size = 8)
{
    ztPipe *pipe = ztGetPipe(0);
    Frame f;
    f.chan = ztNewChan(pipe);
    f.asd = nodeOf(queryGrid(size));
    ztScene *scene = ztNewScene();
    f.dcs = ztNewDCS();
    ztAddChild((ztGroup *)scene, (ztNode *)f.dcs);
    ztAddChild((ztGroup *)f.dcs, (ztNode *)f.asd);
    ztChanScene(f.chan, scene);
    ztChanNearFar(f.chan, 0.1f, 1000);
    return f;
}

void look(ztChannel *chan, float x, float y, float z)
{
    ztVec3 xyz(x, y, z), hpr(0, -45, 0);
    ztChanView(chan, &xyz, &hpr);
}

ztFlux *flux(unsigned int bytes)
{
    ztFlux *f = new ztFlux(bytes, ZTFLUX_DEFAULT_NUM_BUFFERS);
    ztMemory::ref(f);
    return f;
}

// The element fields the struct decoder read: header time, then per
// element time, position, normal (as the mask has them), and "end N".
std::vector<std::string> decoded(ztFlux *results, unsigned int mask, int n)
{
    Scratch dir;
    writeBytes(dir.path("record.bin"), results->getCurData(), results->getDataSize());
    const std::vector<std::string> lines = oracle("record " + dir.dir() + " " +
                                                  std::to_string(mask) + " " + std::to_string(n));
    std::vector<std::string> words;
    if (lines.size() == 1) {
        size_t at = 0;
        const std::string &l = lines[0];
        while (at < l.size()) {
            const size_t end = l.find(' ', at) == std::string::npos ? l.size() : l.find(' ', at);
            words.push_back(l.substr(at, end - at));
            at = end + 1;
        }
    }
    return words;
}

// The float of a decoded word.
float value(const std::string &w) { return std::stof(w); }

} // namespace

// Three arrays over the same points, three layouts: after each frame
// from the first evaluation on, the struct decoder finds every element
// at its place, its time the header's, its position and normal numpy's
// crossing of its line with the displayed triangles; the record never
// runs past the size the check asked for.
TEST(ASDQueryArray, PointResultsFollowTheDisplayedSurface)
{
    startLibrary();
    Frame f = frameOf();
    const int n = 10;
    std::mt19937 rng(6702);
    std::uniform_real_distribution<float> u(8, 56);
    std::vector<float> points, downs;
    for (int i = 0; i < n; i++) {
        points.insert(points.end(), {u(rng), u(rng), 30});
        downs.insert(downs.end(), {i % 2 ? 0.2f : 0.0f, i % 3 ? -0.1f : 0.0f, -1});
    }
    struct Layout {
        unsigned int mask;
        unsigned int bytes; // the size the check asks for
    } layouts[] = {
        {ZTASD_QUERY_POSITION, 120},
        {ZTASD_QUERY_POSITION | ZTASD_QUERY_TIME, 240},
        {ZTASD_QUERY_POSITION | ZTASD_QUERY_NORMAL | ZTASD_QUERY_TIME | ZTASD_QUERY_HEADER_TIME,
         328},
    };
    std::vector<ztFlux *> results;
    for (const Layout &l : layouts) {
        zttest::NotifyCapture warn(ZT_NFY_WARN);
        ztFlux *small = flux(l.bytes - 4);
        EXPECT_EQ(ztASDAddQueryArray(f.asd, points.data(), downs.data(), n, l.mask, small), -1);
        EXPECT_TRUE(warn.has("ztASD::addQueryArray results flux is too small (" +
                             std::to_string(l.bytes - 4) + " < " + std::to_string(l.bytes) +
                             ")\n"))
            << l.mask;
        ztMemory::unrefDelete(small);
        results.push_back(flux(l.bytes));
        EXPECT_EQ(ztASDAddQueryArray(f.asd, points.data(), downs.data(), n, l.mask,
                                     results.back()),
                  (int)results.size() - 1);
    }
    ztTerrain *t = f.asd->zt_getTerrain();
    double lastTime = -1;
    for (int frame = 0; frame < 7; frame++) {
        look(f.chan, 10.0f + 6.0f * frame, 12.0f + 4.0f * frame, 10);
        ztFrame();
        if (frame < 3)
            continue;
        Scratch dir;
        dumpGSets(dir, t, 0);
        std::vector<float> lines;
        for (int i = 0; i < n; i++) {
            float d[3] = {downs[i * 3], downs[i * 3 + 1], downs[i * 3 + 2]};
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            lines.insert(lines.end(), {points[i * 3], points[i * 3 + 1], points[i * 3 + 2],
                                       d[0] / len, d[1] / len, d[2] / len});
        }
        writeBytes(dir.path("lines.bin"), lines.data(), lines.size() * sizeof(float));
        const std::vector<std::string> want =
            oracle("lines " + dir.dir() + " 128 displayed line");
        ASSERT_EQ(want.size(), (size_t)n);
        for (size_t k = 0; k < results.size(); k++) {
            const unsigned int mask = layouts[k].mask;
            const std::string name = "frame " + std::to_string(frame) + " mask " +
                                     std::to_string(mask);
            const std::vector<std::string> w = decoded(results[k], mask, n);
            ASSERT_GE(w.size(), 3u) << name;
            size_t at = 0;
            const std::string header = w[at++];
            // One time stamp per pass, later each frame.
            std::string stamp = header;
            if (mask & ZTASD_QUERY_HEADER_TIME) {
                EXPECT_GT(std::stod(header), lastTime) << name;
                lastTime = std::stod(header);
            } else if (mask & ZTASD_QUERY_TIME) {
                stamp = w[at];
            }
            for (int i = 0; i < n; i++) {
                ASSERT_NE(want[(size_t)i], "miss") << name << " point " << i;
                const std::vector<float> v = floats(want[(size_t)i].substr(4));
                if (mask & ZTASD_QUERY_TIME) {
                    EXPECT_EQ(w[at++], stamp) << name << " point " << i;
                }
                for (int c = 0; c < 3; c++)
                    EXPECT_NEAR(value(w[at++]), v[(size_t)c], 1e-3f) << name << " point " << i;
                if (mask & ZTASD_QUERY_NORMAL) {
                    const float nrm[3] = {value(w[at]), value(w[at + 1]), value(w[at + 2])};
                    at += 3;
                    EXPECT_TRUE(normalAmong(nrm, v, 3)) << name << " point " << i;
                }
            }
            ASSERT_EQ(w.size(), at + 2) << name;
            EXPECT_EQ(w[at], "end") << name;
            EXPECT_LE(std::stoi(w[at + 1]), (int)layouts[k].bytes) << name;
        }
    }
}

namespace {

// The position a point array of `POSITION` answers for element i.
ztVec3 answered(ztFlux *results, int i)
{
    const float *p = static_cast<const float *>(results->getCurData()) + 3 * i;
    return ztVec3(p[0], p[1], p[2]);
}

ztBox spanOf(ztASD *asd, int index)
{
    ztBox b;
    b.min.set(1e9f, 1e9f, 1e9f);
    b.max.set(-1e9f, -1e9f, -1e9f);
    ztASDGetQueryArrayPositionSpan(asd, index, &b);
    return b;
}

} // namespace

// Additions, deletions and moves before the first traversal take effect
// at once, afterwards at the next evaluation; bad indices warn and change
// nothing; a NULL results flux gives an array the passes skip.
TEST(ASDQueryArray, ChangesIndicesAndContainment)
{
    startLibrary();
    Frame f = frameOf();
    look(f.chan, 32, 20, 20);
    const unsigned int P = ZTASD_QUERY_POSITION;
    ztFlux *r = flux(24);
    float pts[6] = {20, 20, 30, 40, 40, 30};
    float moved[3] = {30, 30, 30}, first[3] = {10, 10, 30}, second[3] = {50, 20, 30};
    float off[3] = {-50, -50, 30};

    struct Step {
        const char *name;
        std::function<void()> run;
        std::vector<std::string> warnings; // texts, exactly
    };
    int index = -2;
    const Step steps[] = {
        {"add", [&] { index = ztASDAddQueryArray(f.asd, pts, NULL, 2, P, r); }, {}},
        {"add with a NULL flux",
         [&] { EXPECT_EQ(ztASDAddQueryArray(f.asd, pts, NULL, 2, P, NULL), 1); },
         {"ztASD::addQueryArray results flux is NULL\n"}},
        {"delete 0 and add: 0 again",
         [&] {
             ztASDDeleteQueryArray(f.asd, 0);
             EXPECT_EQ(spanOf(f.asd, 0).min[0], 1e9f);
             index = ztASDAddQueryArray(f.asd, pts, NULL, 2, P, r);
         },
         {"ztASD::getQueryArrayPositionSpan() 0 is not the index of a query array."}},
        {"move before the first traversal",
         [&] { ztASDQueryArrayElement(f.asd, 0, 1, moved, NULL); },
         {}},
        {"bad indices",
         [&] {
             ztASDDeleteQueryArray(f.asd, -1);
             ztASDDeleteQueryArray(f.asd, 7);
             ztASDQueryArrayElement(f.asd, 5, 0, moved, NULL);
             ztASDQueryArrayElement(f.asd, 0, 2, moved, NULL);
             ztASDReplaceQueryGeoSet(f.asd, 0, NULL, NULL);
         },
         {"ztASD::deleteQueryArray() -1 is not the index of a query array.",
          "ztASD::deleteQueryArray() 7 is not the index of a query array.",
          "ztASD::setQueryArrayElement() 5 is not the index of a point query array.",
          "zt_setQueryArrayElement: elementIndex OOB (2)\n",
          "ztASD::replaceQueryGeoSet() 0 is not the index of a triangle query array."}},
    };
    for (const Step &s : steps) {
        zttest::NotifyCapture warn(ZT_NFY_WARN);
        s.run();
        std::vector<std::string> texts;
        for (const zttest::Message &m : warn.messages())
            texts.push_back(m.text);
        EXPECT_EQ(texts, s.warnings) << s.name;
    }
    ASSERT_EQ(index, 0);

    // The first evaluation answers both elements; the moved one where it
    // was moved to (by projection, then registered again).
    for (int i = 0; i < 4; i++)
        ztFrame();
    EXPECT_NEAR(answered(r, 0)[0], 20, 1e-4);
    EXPECT_NEAR(answered(r, 1)[0], 30, 1e-4);
    EXPECT_NEAR(answered(r, 1)[1], 30, 1e-4);
    // The span is made again when the moved element is registered again.
    EXPECT_NEAR(spanOf(f.asd, 0).max[0], 40, 1e-4);

    // After the first traversal: two moves before an evaluation leave the
    // second; it is answered from the next evaluation on, by projection
    // for two passes (the span still the old one), then registered.
    ztASDQueryArrayElement(f.asd, 0, 0, first, NULL);
    ztASDQueryArrayElement(f.asd, 0, 0, second, NULL);
    for (int pass = 1; pass <= 3; pass++) {
        ztFrame();
        EXPECT_NEAR(answered(r, 0)[0], 50, 1e-4) << "pass " << pass;
        EXPECT_NEAR(answered(r, 0)[1], 20, 1e-4) << "pass " << pass;
        EXPECT_EQ(spanOf(f.asd, 0).max[0] >= 49.999f, pass == 3) << "pass " << pass;
    }

    // After the first traversal a deleted index is reused by the next
    // addition, which the next evaluation answers.
    ztFlux *r2 = flux(24);
    ztASDDeleteQueryArray(f.asd, 1);
    EXPECT_EQ(ztASDAddQueryArray(f.asd, moved, NULL, 1, P, r2), 1);
    ztFrame();
    EXPECT_NEAR(answered(r2, 0)[0], 30, 1e-4);

    // Containment: no points, on the terrain, off it, both.
    float both[6] = {20, 20, 30, -50, -50, 30};
    struct Contains {
        const char *name;
        float *points;
        int n;
        int answer;
    } contains[] = {{"none", pts, 0, 0}, {"on", pts, 2, 7}, {"off", off, 1, 0},
                    {"on and off", both, 2, 3}};
    for (const Contains &c : contains)
        EXPECT_EQ(ztASDContainsQueryArray(f.asd, c.points, NULL, c.n), c.answer) << c.name;
}

// Points, directions and corners with a coordinate that is not finite lie
// nowhere: each call warns and answers its neutral result, a refused
// array takes no index, and an element asked to move there keeps its
// point and its answer.
TEST(ASDQueryArray, CoordinatesThatAreNotFinite)
{
    startLibrary();
    Frame f = frameOf();
    look(f.chan, 32, 20, 20);
    const unsigned int P = ZTASD_QUERY_POSITION;
    const float nan = NAN, inf = INFINITY;
    ztFlux *r = flux(24);
    float pts[6] = {20, 20, 30, 40, 40, 30};
    ASSERT_EQ(ztASDAddQueryArray(f.asd, pts, NULL, 2, P, r), 0);
    float nanPts[6] = {20, 20, 30, 40, nan, 30}, downs[6] = {0, 0, -1, 0, 0, -inf};
    float nanPoint[3] = {nan, 30, 30}, point[3] = {30, 30, 30}, infDown[3] = {0, inf, -1};
    float tris[18] = {20, 20, 25, 30, 20, 25, 30, 30, 25, 20, 20, 25, 30, 30, inf, 20, 30, 25};
    float base[3] = {25, 25, nan};
    float *corners = (float *)ztMalloc(9 * sizeof(float), NULL);
    const float nanCorner[9] = {20, 20, 25, 30, 20, 25, 30, nan, 25};
    memcpy(corners, nanCorner, sizeof nanCorner);
    ztGeoSet *g = ztNewGSet(NULL);
    ztGSetPrimType(g, ZTGS_TRIS);
    ztGSetNumPrims(g, 1);
    ztGSetAttr(g, ZTGS_COORD3, ZTGS_PER_VERTEX, corners, NULL);
    float position[3] = {-7, -7, -7}, normal[3] = {-7, -7, -7};
    ztFlux *tr = flux(400);

    struct Case {
        const char *name;
        std::function<int()> run;
        int answer;
        std::string warning;
    };
    const Case cases[] = {
        {"a point array with a NaN",
         [&] { return ztASDAddQueryArray(f.asd, nanPts, NULL, 2, P, r); }, -1,
         "ztASD::addQueryArray() point 1 is not finite: the array is refused."},
        {"a point array with an infinite down direction",
         [&] { return ztASDAddQueryArray(f.asd, pts, downs, 2, P, r); }, -1,
         "ztASD::addQueryArray() down direction 1 is not finite: the array is refused."},
        {"a move to a NaN point",
         [&] {
             ztASDQueryArrayElement(f.asd, 0, 1, nanPoint, NULL);
             return 0;
         },
         0, "ztASD::setQueryArrayElement() the point of element 1 is not finite: ignored."},
        {"a move along an infinite down direction",
         [&] {
             ztASDQueryArrayElement(f.asd, 0, 1, point, infDown);
             return 0;
         },
         0,
         "ztASD::setQueryArrayElement() the down direction of element 1 is not finite: "
         "ignored."},
        {"triangles with an infinite corner",
         [&] {
             return ztASDAddQueryTriangles(f.asd, tris, NULL, NULL, 2, NULL, NULL, NULL, NULL, 0,
                                           P, tr);
         },
         -1, "ztASD::addQueryTriangles() triangle 1 is not finite: the array is refused."},
        {"triangles placed at a NaN base point",
         [&] {
             return ztASDAddQueryTriangles(f.asd, tris, NULL, NULL, 1, base, NULL, NULL, NULL,
                                           ZTASD_PLACE_TRANSLATE, P, tr);
         },
         -1, "ztASD::addQueryTriangles() the base point is not finite: the array is refused."},
        {"a geometry set with a NaN corner",
         [&] { return ztASDAddQueryGeoSet(f.asd, g, NULL, P | ZTASD_QUERY_COORDS, tr); },
         1, "ztASD::addQueryGeoSet() triangle 0 is not finite: the set is refused."},
        {"containment of a NaN point",
         [&] { return ztASDContainsQueryArray(f.asd, nanPts, NULL, 2); }, 0,
         "ztASD::containsQueryArray() point 1 is not finite: 0 is answered."},
        {"a projection of a NaN point",
         [&] { return ztASDProjectPointFinestPosition(f.asd, nanPoint, NULL, 0, position); }, 0,
         "ztASD::projectPointFinestPosition() the point is not finite: no answer."},
        {"a projection along an infinite down direction",
         [&] {
             return ztASDProjectPointFinestPositionNormal(f.asd, point, infDown, 0, position,
                                                          normal);
         },
         0,
         "ztASD::projectPointFinestPositionNormal() the down direction is not finite: no "
         "answer."},
    };
    for (const Case &c : cases) {
        zttest::NotifyCapture warn(ZT_NFY_WARN);
        EXPECT_EQ(c.run(), c.answer) << c.name;
        EXPECT_EQ(warn.lines(), std::vector<std::string>{"2/1 " + c.warning}) << c.name;
    }
    EXPECT_EQ(position[0], -7.0f) << "no answer written";
    EXPECT_EQ(normal[0], -7.0f);

    // The refused set answers nothing; the point array answers both
    // elements where they were, the second never moved.
    for (int i = 0; i < 4; i++)
        ztFrame();
    EXPECT_NEAR(answered(r, 0)[0], 20, 1e-4);
    EXPECT_NEAR(answered(r, 1)[0], 40, 1e-4);
    EXPECT_NEAR(answered(r, 1)[1], 40, 1e-4);
    EXPECT_TRUE(std::isfinite(answered(r, 1)[2]));
    EXPECT_EQ(ztMemory::getRef(tr), 1) << "no refused array holds the flux";
    ztMemory::unrefDelete(tr);
    ztDelete(g);
}

namespace {

// Results sets for the triangles: ZTGS_TRIS, with a coordinate list of
// `room` triangles when room > 0 (buffers are made when first written).
template <int room>
int makeResultSet(ztFluxMemory *buffer)
{
    if (buffer == NULL)
        return (int)sizeof(ztGeoSet);
    ztGeoSet *g = new (buffer) ztGeoSet;
    g->setPrimType(ZTGS_TRIS);
    if (room > 0) {
        void *list = ztMalloc((unsigned int)(room * 9 * sizeof(float)), ztGetSharedArena());
        g->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, list, NULL);
    }
    return 0;
}

// The fan triangles (9 floats each) the terrain answers for v, in order.
std::vector<float> fans(ztTerrain *t, const float *v)
{
    _ztTerrainRegisteredTriangle *tri = t->registerTriangle(v, NULL, NULL, NULL, NULL);
    ztTerrainTriangleQueryResult r;
    ztTerrain::initTriangleQueryResult(&r);
    t->queryTriangle(tri, &r);
    std::vector<float> out;
    for (int p = 0; p < r.count; p++)
        for (int k = 1; k + 1 < r.polygons[p].count; k++)
            for (int c : {0, k, k + 1})
                out.insert(out.end(), r.polygons[p].points[c], r.polygons[p].points[c] + 3);
    ztTerrain::freeTriangleQueryResult(&r);
    t->unregisterTriangle(tri);
    return out;
}

} // namespace

// A record with room for 4 triangles keeps the first 4 fan triangles in
// order; a results set grows its lists by half again (10 to 19 and on),
// or gets lists for the array when it has none, bound per vertex.
TEST(ASDQueryArray, TriangleResults)
{
    startLibrary();
    Frame f = frameOf();
    look(f.chan, 32, -20, 30);
    float v[9] = {12, 12, 0, 44, 12, 0, 12, 44, 0};
    const unsigned int C = ZTASD_QUERY_COORDS | ZTASD_QUERY_NORMALS;
    ztFlux *small = flux(4 * (1 + 4 * 9));
    ASSERT_EQ(ztASDAddQueryTriangles(f.asd, v, NULL, NULL, 1, NULL, NULL, NULL, NULL, 0, 0,
                                     small),
              0);
    {
        zttest::NotifyCapture warn(ZT_NFY_WARN);
        ztFlux *tooSmall = flux(4 * (1 + 8));
        EXPECT_EQ(ztASDAddQueryTriangles(f.asd, v, NULL, NULL, 1, NULL, NULL, NULL, NULL, 0, 0,
                                         tooSmall),
                  -1);
        EXPECT_TRUE(warn.has("ztASD::addQueryArray results flux is too small (36)\n"));
        ztMemory::unrefDelete(tooSmall);
    }
    ztFlux *sets = new ztFlux(makeResultSet<10>, ZTFLUX_DEFAULT_NUM_BUFFERS);
    ztMemory::ref(sets);
    ztFlux *bare = new ztFlux(makeResultSet<0>, ZTFLUX_DEFAULT_NUM_BUFFERS);
    ztMemory::ref(bare);
    // Coordinates only: their list of 10 is the smallest room.
    ASSERT_EQ(ztASDAddQueryTriangles(f.asd, v, NULL, NULL, 1, NULL, NULL, NULL, NULL, 0,
                                     ZTASD_QUERY_COORDS, sets),
              1);
    ASSERT_EQ(ztASDAddQueryTriangles(f.asd, v, NULL, NULL, 1, NULL, NULL, NULL, NULL, 0, C, bare),
              2);
    for (int i = 0; i < 5; i++)
        ztFrame();

    const std::vector<float> want = fans(f.asd->zt_getTerrain(), v);
    const int total = (int)want.size() / 9;
    ASSERT_GT(total, 19);
    const char *rec = static_cast<const char *>(small->getCurData());
    int32_t count;
    memcpy(&count, rec, 4);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(memcmp(rec + 4, want.data(), 4 * 9 * sizeof(float)), 0);

    for (ztFlux *fl : {sets, bare}) {
        const char *name = fl == sets ? "lists of 10" : "no lists";
        ztGeoSet *g = static_cast<ztGeoSet *>(fl->getCurData());
        ASSERT_EQ(g->getNumPrims(), total) << name;
        int expectRoom = fl == sets ? 10 : 1;
        while (expectRoom < total)
            expectRoom = (3 * expectRoom + 9) / 2;
        void *coords = NULL, *normals = NULL;
        unsigned short *index = NULL;
        g->getAttrLists(ZTGS_COORD3, &coords, &index);
        EXPECT_EQ(index, nullptr) << name;
        g->getAttrLists(ZTGS_NORMAL3, &normals, &index);
        ASSERT_NE(coords, nullptr) << name;
        EXPECT_EQ(g->getAttrBind(ZTGS_COORD3), ZTGS_PER_VERTEX) << name;
        EXPECT_EQ(ztMemory::getSize(coords), (unsigned int)(expectRoom * 36)) << name;
        EXPECT_EQ(memcmp(coords, want.data(), want.size() * sizeof(float)), 0) << name;
        if (fl == sets) {
            EXPECT_EQ(normals, nullptr);
            continue;
        }
        ASSERT_NE(normals, nullptr) << name;
        EXPECT_EQ(g->getAttrBind(ZTGS_NORMAL3), ZTGS_PER_VERTEX) << name;
        // Normals: the face's, turned up (against down).
        const float *n = static_cast<const float *>(normals);
        for (int i = 0; i < total * 3; i++) {
            EXPECT_NEAR(n[i * 3] * n[i * 3] + n[i * 3 + 1] * n[i * 3 + 1] +
                            n[i * 3 + 2] * n[i * 3 + 2],
                        1.0f, 1e-5f)
                << name << " vertex " << i;
            EXPECT_GT(n[i * 3 + 2], 0.0f) << name << " vertex " << i;
        }
    }
}

namespace {

struct Judge {
    std::vector<int> answers; // by call; then ZTDISC_CLIP_END
    int calls = 0;
    ztNode *node = NULL;
};
Judge judge;
int judged(ztHit *hit)
{
    judge.node = static_cast<ztNode *>(hit->node);
    const int i = judge.calls++;
    return i < (int)judge.answers.size() ? judge.answers[(size_t)i] : ZTDISC_CLIP_END;
}

} // namespace

// Segments through a scene holding a roof geode and the terrain node
// under a DCS: each hits what numpy's ray cast over the moved finest
// triangles and the roof hits first, recorded with node, name, path and
// transform as a geode's hit is; the request's discriminator judges the
// terrain's hits as it judges a geode's.
TEST(ASDIntersect, SegmentsHitTheFinestSurfaceAsAGeode)
{
    startLibrary();
    ztASD *asd = nodeOf(queryGrid(8));
    asd->nb_setName("ground");
    ztGroup *root = ztNewGroup();
    ztDCS *dcs = ztNewDCS();
    ztDCSTrans(dcs, 5, -3, 2);
    ztDCSRot(dcs, 30, 0, 0);
    ztAddChild(root, (ztNode *)dcs);
    ztAddChild((ztGroup *)dcs, (ztNode *)asd);
    // The roof: two triangles at height 25 over [20, 30]^2 (DCS coordinates).
    float *roof = (float *)ztMalloc(18 * sizeof(float), NULL);
    const float corners[18] = {20, 20, 25, 30, 20, 25, 30, 30, 25,
                               20, 20, 25, 30, 30, 25, 20, 30, 25};
    memcpy(roof, corners, sizeof corners);
    ztGeoSet *g = ztNewGSet(NULL);
    ztGSetPrimType(g, ZTGS_TRIS);
    ztGSetNumPrims(g, 2);
    ztGSetAttr(g, ZTGS_COORD3, ZTGS_PER_VERTEX, roof, NULL);
    ztGeode *geode = new ztGeode;
    geode->nb_setName("roof");
    geode->nb_addGSet(g);
    ztAddChild((ztGroup *)dcs, (ztNode *)geode);

    ztMatrix m, inv;
    dcs->nb_getMat(m);
    inv.invertFull(m);
    std::mt19937 rng(6703);
    std::uniform_real_distribution<float> u(4, 60);
    ztSegSet set;
    memset(&set, 0, sizeof set);
    set.segMode = ZTSS_TRIS | ZTSS_NORMALS | ZTSS_PATHS;
    set.segIsectMask = 0xffffffffu;
    std::vector<float> local;
    bool onRoof[ZT_MAX_SEGS];
    for (int i = 0; i < ZT_MAX_SEGS; i++) {
        ztVec3 a(u(rng), u(rng), 0), b, wa, wb;
        a[2] = 60;
        b.set(a[0] + (i % 2 ? 6.0f : 0.0f), a[1] - (i % 3 ? 4.0f : 0.0f), -20);
        if (i < 4) { // through the roof
            a.set(24.0f + i, 26, 60);
            b.set(25.0f + i, 26, -20);
        }
        // Where the segment passes the roof's height.
        const float at = (a[2] - 25) / (a[2] - b[2]);
        const float rx = a[0] + at * (b[0] - a[0]), ry = a[1] + at * (b[1] - a[1]);
        onRoof[i] = rx >= 20 && rx <= 30 && ry >= 20 && ry <= 30;
        wa.xformPt(a, m);
        wb.xformPt(b, m);
        set.segments[i].makePts(wa, wb);
        set.activeSegs |= 1u << i;
        ztSeg s;
        s.makePts(a, b);
        local.insert(local.end(), {s.pos[0], s.pos[1], s.pos[2], s.dir[0], s.dir[1], s.dir[2],
                                   s.length});
    }
    Scratch dir;
    writeResidency(dir, asd->zt_getTerrain());
    writeBytes(dir.path("segs.bin"), local.data(), local.size() * sizeof(float));
    const std::vector<std::string> want = oracle("segments " + dir.dir() + " 128");
    ASSERT_EQ(want.size(), (size_t)ZT_MAX_SEGS);

    ztHit **h[ZT_MAX_SEGS];
    ASSERT_EQ(root->nb_isect(&set, h), ZT_MAX_SEGS);
    for (int i = 0; i < ZT_MAX_SEGS; i++) {
        ztHit *r = h[i][0];
        ASSERT_NE(want[(size_t)i], "miss") << i;
        EXPECT_EQ(r->node, onRoof[i] ? (ztNode *)geode : (ztNode *)asd) << i;
        EXPECT_STREQ(r->nodeName, onRoof[i] ? "roof" : "ground") << i;
        ASSERT_TRUE(r->status & ZTHITF_MATRIX) << i;
        EXPECT_TRUE(r->matrix.equal(m)) << i;
        ASSERT_NE(r->path, nullptr);
        ASSERT_EQ(r->path->getNum(), 3) << i;
        EXPECT_EQ((*r->path)[0], root) << i;
        EXPECT_EQ((*r->path)[1], dcs) << i;
        EXPECT_EQ((*r->path)[2], r->node) << i;
        const std::vector<float> v = floats(want[(size_t)i].substr(4));
        if (onRoof[i]) {
            EXPECT_NEAR(r->point[2], 25.0f, 1e-4f) << i;
            continue;
        }
        // "hit FACE x y z nx ny nz": the point in the node's coordinates.
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(r->point[k], v[(size_t)k + 1], 1e-3f) << i;
    }

    // The discriminator on terrain hits: 0x100 rejects (no record, nothing
    // clipped); a stop for all ends every segment at the first hit.
    struct Row {
        const char *name;
        std::vector<int> answers;
        int hits, calls;
    } rows[] = {
        {"reject every hit", {ZTDISC_IGNORE, ZTDISC_IGNORE, ZTDISC_IGNORE}, 0, 3},
        {"stop all", {ZTDISC_STOP | ZTDISC_ALL}, 1, 1},
        {"stop one", {ZTDISC_STOP, ZTDISC_STOP, ZTDISC_STOP}, 3, 3},
    };
    for (const Row &row : rows) {
        ztSegSet three = set;
        three.activeSegs = 0;
        for (int i = 4; i < ZT_MAX_SEGS && __builtin_popcount(three.activeSegs) < 3; i++)
            if (!onRoof[i])
                three.activeSegs |= 1u << i; // three that meet the terrain only
        three.discriminator = judged;
        judge = Judge();
        judge.answers = row.answers;
        EXPECT_EQ(root->nb_isect(&three, h), row.hits) << row.name;
        EXPECT_EQ(judge.calls, row.calls) << row.name;
        EXPECT_EQ(judge.node, (ztNode *)asd) << row.name;
    }
}
